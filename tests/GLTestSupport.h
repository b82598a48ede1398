// The offscreen OpenGL context of all drawing tests: Mesa's EGL without a
// surface, drawing into a small framebuffer object. It is made once per test
// binary and shared by every suite that derives from OffscreenGLTest. What is drawn is read
// back in feedback mode, which returns every vertex after the modelview and
// projection transforms; the projection is an orthographic box of +-50 A on
// a 1000-pixel viewport, so window coordinates convert back to Angstrom
// exactly. Text labels drawn through the 3-D view's text hook are recorded
// with their raster position and emission.
#pragma once

#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "structure/DrawGLText.h"

namespace GLTest {

constexpr float kHalfBox = 50;      // Angstrom
constexpr float kViewport = 1000;   // pixels
constexpr int kPixels = 256;        // the framebuffer, for pictures

using Vec = std::array<float, 3>;

inline Vec FromWindow(const float* w) {
  return {(w[0] / kViewport * 2 - 1) * kHalfBox, (w[1] / kViewport * 2 - 1) * kHalfBox, -(w[2] * 2 - 1) * kHalfBox};
}

inline float Distance(const Vec& a, const Vec& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// What a drawing produced.
struct Drawing {
  std::vector<std::array<Vec, 2>> lines;
  std::vector<std::vector<Vec>> polygons;
};

// A text label drawn through the hook.
struct Label {
  std::string text;
  Vec position;   // Angstrom, from the raster position
  std::array<float, 4> emission;
};
inline std::vector<Label> gLabels;

inline void RecordLabel(const std::string& text) {
  float raster[4];
  glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
  Label label{text, FromWindow(raster), {}};
  glGetMaterialfv(GL_FRONT, GL_EMISSION, label.emission.data());
  gLabels.push_back(label);
}

class OffscreenGLTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    if (sReady) return;
    auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getDisplay == nullptr) return;
    EGLDisplay display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major, minor;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return;
    if (!eglBindAPI(EGL_OPENGL_API)) return;
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return;
    // Drawing needs a complete framebuffer, even in feedback mode.
    auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eglGetProcAddress("glGenFramebuffers"));
    auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
    auto genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(eglGetProcAddress("glGenRenderbuffers"));
    auto bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(eglGetProcAddress("glBindRenderbuffer"));
    auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(eglGetProcAddress("glRenderbufferStorage"));
    auto attach =
        reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(eglGetProcAddress("glFramebufferRenderbuffer"));
    auto status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(eglGetProcAddress("glCheckFramebufferStatus"));
    if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer || !storage || !attach ||
        !status)
      return;
    GLuint framebuffer, renderbuffer;
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    genRenderbuffers(1, &renderbuffer);
    bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    storage(GL_RENDERBUFFER, GL_RGBA8, kPixels, kPixels);
    attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    sDisplay = display;
    sContext = context;
    sReady = status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }

  void SetUp() override {
    ASSERT_TRUE(sReady) << "no offscreen OpenGL context: the tests need Mesa's EGL (Debian libegl-mesa0)";
    // The context is made once; make sure it is still the current one.
    eglMakeCurrent(sDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, sContext);
    glViewport(0, 0, GLsizei(kViewport), GLsizei(kViewport));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-kHalfBox, kHalfBox, -kHalfBox, kHalfBox, -kHalfBox, kHalfBox);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gLabels.clear();
    Marvane::gDrawGLTextHook = RecordLabel;
  }

  void TearDown() override { Marvane::gDrawGLTextHook = nullptr; }

  // Runs draw in feedback mode and collects its lines and polygons.
  static Drawing Feedback(const std::function<void()>& draw) {
    std::vector<float> buffer(4000000);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const int count = glRenderMode(GL_RENDER);
    EXPECT_GE(count, 0) << "feedback buffer overflow";
    Drawing drawing;
    for (int i = 0; i < count;) {
      const int token = int(buffer[i++]);
      switch (token) {
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
          drawing.lines.push_back({FromWindow(&buffer[i]), FromWindow(&buffer[i + 3])});
          i += 6;
          break;
        case GL_POLYGON_TOKEN: {
          const int n = int(buffer[i++]);
          std::vector<Vec> polygon;
          for (int k = 0; k < n; ++k, i += 3) polygon.push_back(FromWindow(&buffer[i]));
          drawing.polygons.push_back(polygon);
          break;
        }
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
          i += 3;
          break;
        case GL_PASS_THROUGH_TOKEN:
          i += 1;
          break;
        default:
          ADD_FAILURE() << "unknown feedback token " << token;
          return drawing;
      }
    }
    return drawing;
  }

  static inline bool sReady = false;
  static inline EGLDisplay sDisplay = EGL_NO_DISPLAY;
  static inline EGLContext sContext = EGL_NO_CONTEXT;
};


inline Vec Minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

inline void ExpectIdentityModelview() {
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i % 5 == 0) ? 1.f : 0.f) << "the matrix stack is unbalanced";
}

} // namespace GLTest
