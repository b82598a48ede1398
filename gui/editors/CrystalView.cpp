/*
 * Joins the crystal editor to a replaceable 3-D view and draws text from that view's glyph lists.
 * The installed maker sits in one process-wide slot, and gGLFontListBase is shared by the views
 * and the text drawing.
 */
#include "gui/editors/CrystalView.h"

#include <GL/gl.h>

#include <atomic>

#include "gui/editors/WXCrystal.h"

namespace Marvane {

int gGLFontListBase = 0;

namespace {

CrystalViewMaker& InstalledMaker() {
  static CrystalViewMaker maker = nullptr;
  return maker;
}

} // namespace

CrystalView::~CrystalView() {
  if (mOwner != nullptr) mOwner->ForgetGLCanvas(this);
}

void InstallCrystalViewMaker(CrystalViewMaker maker) { InstalledMaker() = maker; }

CrystalView* MakeCrystalView(WXCrystal& owner, wxFrame& frame) {
  CrystalViewMaker maker = InstalledMaker();
  return maker != nullptr ? maker(owner, frame) : nullptr;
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
  // Shifted by 32 so that a byte's own value selects its list: with base 1000, 'A' (65) calls list
  // 968 + 65 = 1033.
  glListBase(static_cast<GLuint>(gGLFontListBase - 32));
  glCallLists(static_cast<GLsizei>(glyphs.size()), GL_UNSIGNED_BYTE, glyphs.data());
  glPopAttrib();
}

} // namespace Marvane
