/*
 * Turns one contour of a unit cell map into a display list and draws it. CompileList fixes the
 * geometry alone; DrawList applies colour and wireframe mode at each call, so SetColour needs no
 * new compile. The list id is 0 until the first compile and is reused by later ones. Compiling,
 * drawing and destroying need the list's own context to be current.
 */
#include "gui/view3d/UnitCellMapGLList.h"

#include <GL/gl.h>

#include <vector>

#include "gui/view3d/WXGLCrystalCanvas.h"
#include "view/UnitCellMapImport.h"

namespace Marvane {

UnitCellMapGLList::UnitCellMapGLList(bool wireframe, float red, float green, float blue, float alpha)
    : mColour{red, green, blue, alpha}, mWireframe(wireframe) {}

UnitCellMapGLList::~UnitCellMapGLList() {
  if (mListId != 0) glDeleteLists(mListId, 1);
}

void UnitCellMapGLList::CompileList(const UnitCellMapImport& map, const WXGLCrystalCanvas& view, float contour) {
  // A box the map cannot be sampled over gives no triangles (and says so).
  const std::vector<MapTriangle> triangles = map.ContourTrianglesForDrawing(contour, view.GetViewState().ContourBox());
  if (mListId == 0) mListId = glGenLists(1);
  if (mListId == 0) return;
  glNewList(mListId, GL_COMPILE);
  glPushMatrix();
  glBegin(GL_TRIANGLES);
  for (const MapTriangle& triangle : triangles)
    for (int corner = 0; corner < 3; ++corner) {
      const Point3& normal = triangle.normal[corner];
      const Point3& vertex = triangle.vertex[corner];
      glNormal3f(normal.x, normal.y, normal.z);
      glVertex3f(vertex.x, vertex.y, vertex.z);
    }
  glEnd();
  glPopMatrix();
  glEndList();
  mTriangleCount = static_cast<long>(triangles.size());
}

void UnitCellMapGLList::DrawList() const {
  if (mListId == 0) return;
  // Saves the polygon mode and the materials, so the changes below do not reach what is drawn
  // next.
  glPushAttrib(GL_POLYGON_BIT | GL_LIGHTING_BIT);
  glPushMatrix();
  glPolygonMode(GL_FRONT_AND_BACK, mWireframe ? GL_LINE : GL_FILL);
  const GLfloat none[4] = {0, 0, 0, 0};
  glMaterialfv(GL_FRONT, GL_AMBIENT, mColour.data());
  glMaterialfv(GL_FRONT, GL_DIFFUSE, mColour.data());
  glMaterialfv(GL_FRONT, GL_SPECULAR, mColour.data());
  glMaterialfv(GL_FRONT, GL_EMISSION, none);
  glMaterialf(GL_FRONT, GL_SHININESS, 0);
  // Back faces get a third of the front colour, 0.9 becoming 0.3, and an alpha of 1 whatever the
  // front's.
  const GLfloat back[4] = {mColour[0] / 3, mColour[1] / 3, mColour[2] / 3, 1};
  glMaterialfv(GL_BACK, GL_AMBIENT, back);
  glMaterialfv(GL_BACK, GL_DIFFUSE, back);
  glMaterialfv(GL_BACK, GL_SPECULAR, back);
  glMaterialf(GL_BACK, GL_SHININESS, 0);
  glCallList(mListId);
  glPopMatrix();
  glPopAttrib();
}

void UnitCellMapGLList::SetColour(float red, float green, float blue, float alpha) {
  mColour = {red, green, blue, alpha};
}

} // namespace Marvane
