/*
 * Forwards label text to an installable function pointer and sets fixed-function OpenGL materials;
 * each setter writes the ambient, diffuse, specular, emission and shininess values of the front
 * face, so neither inherits what the other left there.
 */
#include "structure/DrawGLText.h"

#include <GL/gl.h>

namespace Marvane {

DrawGLTextHook gDrawGLTextHook = nullptr;

void DrawGLText(const std::string& text) {
  if (gDrawGLTextHook != nullptr) gDrawGLTextHook(text);
}

namespace {
const GLfloat kNoLight[4] = {0, 0, 0, 0};
} // namespace

void SetLabelMaterial(const float* rgb) {
  // All three channels must exceed 0.8: (0.9, 0.9, 0.9) gives emission 0.5, while (0.9, 0.9, 0.2)
  // gives 1.
  const bool pale = rgb[0] > 0.8f && rgb[1] > 0.8f && rgb[2] > 0.8f;
  const GLfloat emission[4] = {pale ? 0.5f : 1.f, pale ? 0.5f : 1.f, pale ? 0.5f : 1.f, 1};
  glMaterialfv(GL_FRONT, GL_AMBIENT, kNoLight);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, kNoLight);
  glMaterialfv(GL_FRONT, GL_SPECULAR, kNoLight);
  glMaterialfv(GL_FRONT, GL_EMISSION, emission);
  glMaterialf(GL_FRONT, GL_SHININESS, 0);
}

void SetSphereMaterial(const float* rgb, bool bothFaces) {
  const GLfloat colour[4] = {rgb[0], rgb[1], rgb[2], 1};
  glMaterialfv(bothFaces ? GL_FRONT_AND_BACK : GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
  glMaterialfv(GL_FRONT, GL_SPECULAR, kNoLight);
  glMaterialfv(GL_FRONT, GL_EMISSION, kNoLight);
  glMaterialf(GL_FRONT, GL_SHININESS, 0);
  glPolygonMode(GL_FRONT, GL_FILL);
}

} // namespace Marvane
