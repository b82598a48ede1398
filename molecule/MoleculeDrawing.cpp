// The molecule in the 3-D view (OpenGL) and in the view's POV-Ray scene.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <ostream>

#include "molecule/Molecule.h"
#include "structure/Crystal.h"
#include "structure/DrawGLText.h"
#include "structure/ScatteringPower.h"
#include "structure/SpaceGroup.h"

namespace Marvane {

namespace {
// Bond cylinders, Angstrom.
constexpr float kBondRadius = 0.1f;
// This sets both the slices and the stacks of an atom's sphere as well as the facets round a bond,
// so the cost of the spheres grows with its square.
constexpr int kSlices = 10;
} // namespace

// Each returned vector is one copy in Cartesian coordinates, with atom i at 3*i, 3*i+1 and 3*i+2.
// The drawing methods index it by position in mAtomList, so the component list must have the same
// order and length. The limits are fractional and are tested against a copy's centre. With
// onlyIndependent they are ignored, and the single copy made by operation 0 is returned.
std::vector<std::vector<float>> Molecule::ShownCopies(bool onlyIndependent, float xMin, float xMax, float yMin,
                                                      float yMax, float zMin, float zMax) const {
  std::vector<std::vector<float>> copies;
  const long n = GetComponentCount();
  // Needed before positions[0] is read below; callers then simply loop over no copies.
  if (n == 0) return copies;
  const ScatteringComponentList& components = GetScatteringComponentList();
  const Crystal& crystal = GetCrystal();
  const SpaceGroup& group = crystal.GetSpaceGroup();
  // Row s of every atom's positions comes from the same operation: one rigid copy.
  std::vector<ZynMatrix<float>> positions;
  positions.reserve(n);
  for (long i = 0; i < n; ++i)
    positions.push_back(group.GetSymmetricPositions(components(i).mX, components(i).mY, components(i).mZ));
  const long copyCount = onlyIndependent ? 1 : positions[0].RowCount();
  std::vector<float> fractional(3 * n), moved(3 * n);
  // Converts a duplicate, because the caller's buffer must stay fractional and is overwritten for
  // the next translation.
  auto keepCartesianCopy = [&](const std::vector<float>& p) {
    std::vector<float> cartesian(p);
    for (long i = 0; i < n; ++i) crystal.FracToOrth(cartesian[3 * i], cartesian[3 * i + 1], cartesian[3 * i + 2]);
    copies.push_back(std::move(cartesian));
  };
  for (long s = 0; s < copyCount; ++s) {
    for (long i = 0; i < n; ++i)
      for (int axis = 0; axis < 3; ++axis) fractional[3 * i + axis] = positions[i](s, axis);
    // Atom 0 into the cell, the copy moving as a whole.
    for (int axis = 0; axis < 3; ++axis) {
      // fmod keeps the sign of its argument, so a negative remainder needs the extra 1. For -0.25
      // it gives -0.25, then 0.75, and the shift is +1; for 2.3 it gives 0.3 and the shift is -2.
      float inCell = std::fmod(fractional[axis], 1.f);
      if (inCell < 0) inCell += 1;
      const float shift = inCell - fractional[axis];
      // All atoms take atom 0's shift. Wrapping each atom by itself would tear apart a molecule
      // that crosses a cell face.
      for (long i = 0; i < n; ++i) fractional[3 * i + axis] += shift;
    }
    if (onlyIndependent) {
      keepCartesianCopy(fractional);
      break;
    }
    // Atom 0 now lies in the cell, so one step either way covers the cell and its neighbours, 27
    // candidates for each operation. Limits reaching further out find no more copies.
    for (int tx = -1; tx <= 1; ++tx)
      for (int ty = -1; ty <= 1; ++ty)
        for (int tz = -1; tz <= 1; ++tz) {
          const int t[3] = {tx, ty, tz};
          float centre[3] = {0, 0, 0};
          for (long i = 0; i < n; ++i)
            for (int axis = 0; axis < 3; ++axis) {
              moved[3 * i + axis] = fractional[3 * i + axis] + t[axis];
              centre[axis] += moved[3 * i + axis];
            }
          // The plain mean of the positions, without weights, decides for the whole copy. With
          // limits of 0 and 1, a copy centred at 0.9 is kept whole even if some of its atoms lie
          // beyond 1. The comparisons are strict, so a centre exactly on a limit is left out.
          for (float& c : centre) c /= n;
          if (xMin < centre[0] && centre[0] < xMax && yMin < centre[1] && centre[1] < yMax && zMin < centre[2] &&
              centre[2] < zMax)
            keepCartesianCopy(moved);
        }
  }
  return copies;
}

void Molecule::DrawOpenGL(bool onlyIndependent, float xMin, float xMax, float yMin, float yMax, float zMin,
                          float zMax, bool enantiomer, bool showNames) const {
  if (mAtomList.empty()) return;
  const std::vector<std::vector<float>> copies = ShownCopies(onlyIndependent, xMin, xMax, yMin, yMax, zMin, zMax);
  // The mirror image is made by negating x in each position and bond direction, not by a negative
  // scale in the matrix, which would also reverse the winding of the faces.
  const float mirrorX = enantiomer ? -1.f : 1.f;
  const GLfloat none[4] = {0, 0, 0, 0};
  const GLfloat freeBond[4] = {0.7f, 0.7f, 0.7f, 1}, otherBond[4] = {0.3f, 0.3f, 0.3f, 1};
  GLUquadric* sphere = gluNewQuadric();
  for (const std::vector<float>& p : copies) {
    for (size_t i = 0; i < mAtomList.size(); ++i) {
      const MolAtom& atom = *mAtomList[i];
      if (atom.IsDummy()) continue;
      const float* rgb = atom.GetScatteringPower()->GetColourRGB();
      glPushMatrix();
      if (showNames) {
        SetLabelMaterial(rgb);
        glRasterPos3f(mirrorX * p[3 * i], p[3 * i + 1], p[3 * i + 2]);
        DrawGLText(atom.GetName());
      } else {
        SetSphereMaterial(rgb);
        glTranslatef(mirrorX * p[3 * i], p[3 * i + 1], p[3 * i + 2]);
        gluSphere(sphere, atom.GetScatteringPower()->GetRadius() / 3, kSlices, kSlices);
      }
      glPopMatrix();
    }
    // With names shown, the labels stand in for the spheres and the bonds are left out too.
    if (showNames) continue;
    for (const MolBond* bond : mBondList) {
      if (bond->GetAtom1().IsDummy() || bond->GetAtom2().IsDummy()) continue;
      const long a = GetAtomIndex(bond->GetAtom1()), b = GetAtomIndex(bond->GetAtom2());
      // A negative index means the atom is not in mAtomList and has no coordinates in p.
      if (a < 0 || b < 0) continue;
      const float dx = p[3 * b] - p[3 * a], dy = p[3 * b + 1] - p[3 * a + 1], dz = p[3 * b + 2] - p[3 * a + 2];
      const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (!(length > 0)) continue;  // coincident atoms: no direction, nothing to see
      glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, bond->IsFreeTorsion() ? freeBond : otherBond);
      glMaterialfv(GL_FRONT, GL_SPECULAR, none);
      glMaterialfv(GL_FRONT, GL_EMISSION, none);
      glMaterialf(GL_FRONT, GL_SHININESS, 0);
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      glPushMatrix();
      glTranslatef(mirrorX * p[3 * a], p[3 * a + 1], p[3 * a + 2]);
      // A half turn about the bisector of z and the bond turns z onto the
      // bond; a bond along -z has no bisector and takes a half turn about x.
      const float ax = mirrorX * dx, ay = dy, az = dz + length;
      if (ax * ax + ay * ay + az * az > 1e-12f * length * length) glRotatef(180, ax, ay, az);
      else glRotatef(180, 1, 0, 0);
      GLUquadric* cylinder = gluNewQuadric();
      // gluCylinder builds from the origin along +z, which is why the translation to atom a and
      // the half turn are put on the matrix first.
      gluCylinder(cylinder, kBondRadius, kBondRadius, length, kSlices, 1);
      gluDeleteQuadric(cylinder);
      glPopMatrix();
    }
  }
  gluDeleteQuadric(sphere);
}

// Writes the same copies as the 3-D view does for the whole cell, but without the mirror option.
// The scene must define MarvaneAtom, MarvaneBond and the two bond colours by these names.
std::ostream& Molecule::WritePOVRay(std::ostream& os, const POVRayViewOptions& options) const {
  if (mAtomList.empty()) return os;
  os << "// Description of Molecule :" << GetName() << std::endl;
  const std::vector<std::vector<float>> copies = ShownCopies(false, options.mXMin, options.mXMax, options.mYMin,
                                                             options.mYMax, options.mZMin, options.mZMax);
  const Crystal& crystal = GetCrystal();
  long k = 0;
  for (const std::vector<float>& p : copies) {
    os << "  //Symetric#" << ++k << std::endl;
    for (size_t i = 0; i < mAtomList.size(); ++i) {
      const MolAtom& atom = *mAtomList[i];
      if (atom.IsDummy()) continue;
      const ScatteringPower& power = *atom.GetScatteringPower();
      os << "    MarvaneAtom(" << p[3 * i] << "," << p[3 * i + 1] << "," << p[3 * i + 2] << "," << power.GetRadius()
         << "," << crystal.GetPOVRayColour(power) << ")" << std::endl;
    }
    for (const MolBond* bond : mBondList) {
      if (bond->GetAtom1().IsDummy() || bond->GetAtom2().IsDummy()) continue;
      const long a = GetAtomIndex(bond->GetAtom1()), b = GetAtomIndex(bond->GetAtom2());
      if (a < 0 || b < 0) continue;
      // The macro takes both end points, so no rotation is worked out here. The radius is written
      // as text and has to be changed together with kBondRadius to keep both pictures alike.
      os << "    MarvaneBond(" << p[3 * a] << "," << p[3 * a + 1] << "," << p[3 * a + 2] << "," << p[3 * b] << ","
         << p[3 * b + 1] << "," << p[3 * b + 2] << ","
         << "0.1," << (bond->IsFreeTorsion() ? "colour_freebond)" : "colour_nonfreebond)") << std::endl;
    }
  }
  return os;
}

} // namespace Marvane
