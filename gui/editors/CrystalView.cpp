#include "gui/editors/CrystalView.h"

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>

#include <GL/gl.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "gui/editors/WXCrystal.h"

namespace Marvane {

int gGLFontListBase = 0;

namespace {

CrystalViewMaker& InstalledMaker() {
  static CrystalViewMaker maker = nullptr;
  return maker;
}

// The view "3D Display" opens while no real 3-D view is installed: a GL
// canvas that shows the structure list from a fixed point of view (60 A
// away, a 15 degree field of view), without labels, trackball or menus.
class PlaceholderCrystalView : public wxGLCanvas, public CrystalView {
public:
  PlaceholderCrystalView(WXCrystal& owner, wxFrame& frame)
      : wxGLCanvas(&frame, wxID_ANY, nullptr, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE,
                   "GLCanvas"),
        CrystalView(owner),
        mContext(new wxGLContext(this)),
        mSerial(NewGLContextSerial()) {
    Bind(wxEVT_PAINT, &PlaceholderCrystalView::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});  // the paint covers everything
  }

  wxWindow* GetViewWindow() override { return this; }

  bool ActivateGLContext() override {
    if (!mContext->IsOK() || !IsShownOnScreen() || !SetCurrent(*mContext)) return false;
    gGLFontListBase = 0;  // no glyph lists: labels are left out
    return true;
  }

  std::uint64_t GetGLContextSerial() const override { return mSerial; }
  FractionalBox GetAtomBox() const override { return {-0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f}; }
  void PostRedraw() override { Refresh(false); }

private:
  void OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    WXCrystal* owner = GetOwner();
    if (owner == nullptr || !ActivateGLContext()) return;
    const wxSize size = GetClientSize() * GetContentScaleFactor();
    glViewport(0, 0, size.x, size.y);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (size.x > 0 && size.y > 0) {
      const double top = std::tan(7.5 * M_PI / 180), side = top * size.x / size.y;
      glFrustum(-side, side, -top, top, 1, 120);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -60);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    {
      WXCrystal::GLListsLock lists(*owner);
      if (lists.IsHeld()) glCallList(lists.StructureList());
    }
    glFlush();
    SwapBuffers();
  }

  std::unique_ptr<wxGLContext> mContext;
  std::uint64_t mSerial;
};

} // namespace

CrystalView::~CrystalView() {
  if (mOwner != nullptr) mOwner->ForgetGLCanvas(this);
}

void InstallCrystalViewMaker(CrystalViewMaker maker) { InstalledMaker() = maker; }

CrystalView* MakeCrystalView(WXCrystal& owner, wxFrame& frame) {
  if (CrystalViewMaker maker = InstalledMaker()) return maker(owner, frame);
  return new PlaceholderCrystalView(owner, frame);
}

std::uint64_t NewGLContextSerial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

std::string TextInGlyphRange(const std::string& text) {
  std::string glyphs = text;
  for (char& c : glyphs) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 127) c = '?';
  }
  return glyphs;
}

void DrawGLTextWithGlyphLists(const std::string& text) {
  if (gGLFontListBase == 0 || text.empty()) return;
  const std::string glyphs = TextInGlyphRange(text);
  glPushAttrib(GL_LIST_BIT);
  glListBase(static_cast<GLuint>(gGLFontListBase - 32));
  glCallLists(static_cast<GLsizei>(glyphs.size()), GL_UNSIGNED_BYTE, glyphs.data());
  glPopAttrib();
}

} // namespace Marvane
