// The POV-Ray and OpenGL output of Z-matrix scatterers.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <vector>

#include "refobj/vector/ZynMatrix.h"
#include "structure/Crystal.h"
#include "structure/DrawGLText.h"
#include "structure/ScatteringPower.h"
#include "structure/ZScatterer.h"

namespace Marvane {

namespace {

// The rows of one copy of the group: Cartesian coordinates, Angstrom.
struct RowPositions {
  // Dummy rows keep their entries, so a row index, or the bond index stored in a row, addresses
  // these vectors directly.
  std::vector<float> x, y, z;
};

// Draws every non-dummy row of one copy: a sphere and a rod to its bond
// atom, or its name. mirror is -1 for the enantiomer.
void DrawCopy(const ObjRegistry<ZAtom>& rows, const RowPositions& positions, float mirror, bool showNames,
              GLUquadric* sphereQuadric) {
  const GLfloat black[4] = {0, 0, 0, 0};
  const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1};
  for (long i = 0; i < rows.GetCount(); ++i) {
    const ZAtom& row = rows.Get(i);
    const ScatteringPower* power = row.GetScatteringPower();
    // Skipped before glPushMatrix, so that every push below meets its pop at the end of the loop
    // body.
    if (power == nullptr) continue;
    const float* rgb = power->GetColourRGB();
    glPushMatrix();
    glTranslatef(mirror * positions.x[i], positions.y[i], positions.z[i]);
    if (showNames) {
      // A power whose three channels all exceed 0.8 gets a grey label, any other a white one:
      // (0.9, 0.9, 0.9) gives 0.5, (0.9, 0.9, 0.2) gives 1.
      const bool pale = rgb[0] > 0.8f && rgb[1] > 0.8f && rgb[2] > 0.8f;
      const GLfloat label[4] = {pale ? 0.5f : 1.f, pale ? 0.5f : 1.f, pale ? 0.5f : 1.f, 1};
      glMaterialfv(GL_FRONT, GL_AMBIENT, black);
      glMaterialfv(GL_FRONT, GL_DIFFUSE, black);
      glMaterialfv(GL_FRONT, GL_SPECULAR, black);
      glMaterialfv(GL_FRONT, GL_EMISSION, label);
      glMaterialf(GL_FRONT, GL_SHININESS, 0);
      // Set after the materials, because OpenGL fixes the colour of raster text when the raster
      // position is set.
      glRasterPos3f(0, 0, 0);
      DrawGLText(row.GetName());
    } else {
      const GLfloat colour[4] = {rgb[0], rgb[1], rgb[2], 1};
      glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
      glMaterialfv(GL_FRONT, GL_SPECULAR, black);
      glMaterialfv(GL_FRONT, GL_EMISSION, black);
      glMaterialf(GL_FRONT, GL_SHININESS, 0);
      glPolygonMode(GL_FRONT, GL_FILL);
      gluSphere(sphereQuadric, power->GetRadius() / 3, 10, 10);
      const int bond = row.GetBondAtom();
      // Row 0 stores 0 as its missing bond atom, which would be a rod to itself. A row bonded to a
      // dummy gets a sphere but no rod.
      if (i > 0 && rows.Get(bond).GetScatteringPower() != nullptr) {
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, grey);
        GLUquadric* rodQuadric = gluNewQuadric();
        glColor3f(1, 1, 1);
        const float dx = positions.x[bond] - positions.x[i], dy = positions.y[bond] - positions.y[i],
                    dz = positions.z[bond] - positions.z[i];
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Half a turn about the bisector of z and the bond turns z onto the bond.
        glRotatef(180, mirror * dx, dy, dz + length);
        // The cylinder grows from the origin along z, so after the turn it runs from this row's
        // centre to the bond atom's. Unmirrored, a bond of length 1 along x gives the axis (1, 0,
        // 1), and half a turn about it takes (0, 0, 1) to (1, 0, 0).
        gluCylinder(rodQuadric, 0.1, 0.1, length, 10, 1);
        gluDeleteQuadric(rodQuadric);
      }
    }
    glPopMatrix();
  }
}

} // namespace

std::ostream& ZScatterer::WritePOVRay(std::ostream& os, const POVRayViewOptions&) const {
  UpdateComponentList();
  os << "// Description of ZScatterer :" << GetName() << std::endl;
  return os;
}

void ZScatterer::DrawOpenGL(bool onlyIndependent, float xMin, float xMax, float yMin, float yMax, float zMin,
                            float zMax, bool enantiomer, bool showNames) const {
  // The code below reads row 0 of the copies and of the cell, so an empty scatterer has to leave
  // here.
  if (mRowCount == 0) return;
  const float mirror = enantiomer ? -1.f : 1.f;
  UpdateComponentList();
  if (mUseGlobalScatteringPower) return;

  RowPositions placed{std::vector<float>(mCartesianX.Data(), mCartesianX.Data() + mRowCount),
                      std::vector<float>(mCartesianY.Data(), mCartesianY.Data() + mRowCount),
                      std::vector<float>(mCartesianZ.Data(), mCartesianZ.Data() + mRowCount)};
  GLUquadric* quadric = gluNewQuadric();
  // Draws the coordinates as they stand: no wrapping into the cell, and the x, y, z limits are not
  // applied.
  if (onlyIndependent) {
    DrawCopy(mZAtomRegistry, placed, mirror, showNames, quadric);
    gluDeleteQuadric(quadric);
    return;
  }

  // Every symmetric copy of every row, the same operations in the same order for each row.
  const Crystal& crystal = GetCrystal();
  // copies[i](l, k) is fractional coordinate k of row i under symmetry operation l, so one l picks
  // the same image of the whole group.
  std::vector<ZynMatrix<float>> copies;
  copies.reserve(mRowCount);
  for (int i = 0; i < mRowCount; ++i) {
    float x = placed.x[i], y = placed.y[i], z = placed.z[i];
    crystal.OrthToFrac(x, y, z);
    copies.push_back(crystal.GetSpaceGroup().GetSymmetricPositions(x, y, z, false, false, false));
  }
  RowPositions cell = placed, drawn = placed;
  for (long l = 0; l < copies[0].RowCount(); ++l) {
    // Row 0 of the copy goes into the cell; the other rows follow it.
    const float wrapShiftX = WrapIntoCell(copies[0](l, 0)) - copies[0](l, 0);
    const float wrapShiftY = WrapIntoCell(copies[0](l, 1)) - copies[0](l, 1);
    const float wrapShiftZ = WrapIntoCell(copies[0](l, 2)) - copies[0](l, 2);
    for (int i = 0; i < mRowCount; ++i) {
      // Each row takes row 0's shift instead of being wrapped by itself, which would tear bonds at
      // the cell border. If row 0 wraps from 1.2 to 0.2, a row at 0.9 goes to -0.1 and stays 0.3
      // away.
      cell.x[i] = copies[i](l, 0) + wrapShiftX;
      cell.y[i] = copies[i](l, 1) + wrapShiftY;
      cell.z[i] = copies[i](l, 2) + wrapShiftZ;
    }
    for (int shiftX = -1; shiftX <= 1; ++shiftX)
      for (int shiftY = -1; shiftY <= 1; ++shiftY)
        for (int shiftZ = -1; shiftZ <= 1; ++shiftZ) {
          const float x0 = cell.x[0] + shiftX, y0 = cell.y[0] + shiftY, z0 = cell.z[0] + shiftZ;
          // The limits are fractional and exclusive, and only row 0 is tested: the group is drawn
          // whole or not at all, and its other rows may lie outside.
          if (!(x0 > xMin && x0 < xMax && y0 > yMin && y0 < yMax && z0 > zMin && z0 < zMax)) continue;
          for (int i = 0; i < mRowCount; ++i) {
            drawn.x[i] = cell.x[i] + shiftX;
            drawn.y[i] = cell.y[i] + shiftY;
            drawn.z[i] = cell.z[i] + shiftZ;
            // Converts in place, so drawn is refilled from cell for each translation while cell
            // stays fractional.
            crystal.FracToOrth(drawn.x[i], drawn.y[i], drawn.z[i]);
          }
          DrawCopy(mZAtomRegistry, drawn, mirror, showNames, quadric);
        }
  }
  gluDeleteQuadric(quadric);
}

} // namespace Marvane
