/*
 * Holds the one OpenGL context of the member canvases and builds the label glyphs in it from a
 * toolkit font. Join makes the context with the first canvas and Leave deletes it with the last.
 * MakeCurrent has to succeed before a view issues GL calls, and it compiles the glyph lists when
 * they are missing. All of them work on the single ContextState behind State, whose serial and
 * glyph base are reset together with the context.
 */
#include "gui/view3d/SharedGLContext.h"

#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/glcanvas.h>
#include <wx/image.h>

#include <GL/gl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gui/editors/CrystalView.h"

namespace Marvane {
namespace {

constexpr int kFirstGlyph = 32;
constexpr int kGlyphCount = 96;  // characters 32 to 127

struct ContextState {
  std::unique_ptr<wxGLContext> context;
  std::uint64_t serial = 0;
  int glyphBase = 0;
  std::vector<wxGLCanvas*> views;
};

ContextState& State() {
  static ContextState state;
  return state;
}

wxFont LabelFont() {
  return wxFont(wxFontInfo(wxSize(0, 12)).Family(wxFONTFAMILY_SWISS).FaceName("Helvetica").Bold());
}

// One glyph as a bitmap for glBitmap: rows from the bottom up, each padded
// to whole bytes, the leftmost pixel in the highest bit.
std::vector<GLubyte> GlyphBits(const wxFont& font, const wxString& glyph, int width, int height) {
  wxBitmap bitmap(width, height, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(glyph, 0, 0);
  }
  const wxImage image = bitmap.ConvertToImage();
  // A glyph 10 pixels wide needs (10 + 7) / 8 = 2 bytes a row. Its pixel x = 9 lands in byte 9 / 8
  // = 1, under the mask 0x80 >> 1 = 0x40.
  const int rowBytes = (width + 7) / 8;
  std::vector<GLubyte> bits(static_cast<std::size_t>(rowBytes) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int brightness = image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y);
      // Smoothed edges give grey pixels: one counts as ink when its three channels sum to more
      // than 381, an average above 127.
      if (brightness > 3 * 127) bits[static_cast<std::size_t>((height - 1 - y) * rowBytes + x / 8)] |= 0x80 >> (x % 8);
    }
  return bits;
}

// The 96 glyph lists, drawn with the toolkit's own fonts (no X core font is
// needed): each list draws its glyph at the raster position and advances it
// by the glyph's width. Character 127 has no glyph and does not advance.
int BuildGlyphLists() {
  const GLuint base = glGenLists(kGlyphCount);
  if (base == 0) return 0;
  const wxFont font = LabelFont();
  wxBitmap probe(1, 1, 24);
  wxMemoryDC measure(probe);
  measure.SetFont(font);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // GlyphBits pads rows to single bytes, while GL's default expects multiples of 4 and would read
  // the rows askew. The previous value is put back after the loop.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int code = kFirstGlyph; code < kFirstGlyph + kGlyphCount; ++code) {
    const wxString glyph(static_cast<wxChar>(code));
    wxCoord width = 0, height = 0, descent = 0;
    if (code != 127) measure.GetTextExtent(glyph, &width, &height, &descent);
    std::vector<GLubyte> bits;
    if (width > 0 && height > 0) bits = GlyphBits(font, glyph, width, height);
    else width = height = descent = 0;
    glNewList(base + static_cast<GLuint>(code - kFirstGlyph), GL_COMPILE);
    // The origin lies descent rows above the bitmap's bottom, which puts the baseline at the
    // raster position.
    glBitmap(width, height, 0, static_cast<GLfloat>(descent), static_cast<GLfloat>(width), 0,
             bits.empty() ? nullptr : bits.data());
    glEndList();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  while (glGetError() != GL_NO_ERROR) {
  }
  return static_cast<int>(base);
}

bool IsMember(const wxGLCanvas& canvas) {
  const std::vector<wxGLCanvas*>& views = State().views;
  return std::find(views.begin(), views.end(), &canvas) != views.end();
}

} // namespace

void SharedGLContext::Join(wxGLCanvas& canvas) {
  ContextState& state = State();
  if (IsMember(canvas)) return;
  if (!state.context) {
    state.context.reset(new wxGLContext(&canvas));
    state.serial = NewGLContextSerial();
    state.glyphBase = 0;
  }
  state.views.push_back(&canvas);
}

void SharedGLContext::Leave(wxGLCanvas& canvas) {
  ContextState& state = State();
  state.views.erase(std::remove(state.views.begin(), state.views.end(), &canvas), state.views.end());
  if (!state.views.empty() || !state.context) return;
  // Its lists, the glyphs among them, go with it.
  if (gGLFontListBase == state.glyphBase) gGLFontListBase = 0;
  state.context.reset();
  state.serial = 0;
  state.glyphBase = 0;
}

bool SharedGLContext::MakeCurrent(wxGLCanvas& canvas) {
  ContextState& state = State();
  // The tests run left to right, so SetCurrent is reached only for a member on screen with a valid
  // context.
  if (!state.context || !state.context->IsOK() || !IsMember(canvas) || !canvas.IsShownOnScreen() ||
      !canvas.SetCurrent(*state.context))
    return false;
  // BuildGlyphLists returns 0 on failure, so the next call tries again.
  if (state.glyphBase == 0) state.glyphBase = BuildGlyphLists();
  gGLFontListBase = state.glyphBase;
  return true;
}

bool SharedGLContext::MakeCurrentOnAnyView() {
  for (wxGLCanvas* view : State().views)
    if (MakeCurrent(*view)) return true;
  return false;
}

std::uint64_t SharedGLContext::Serial() { return State().serial; }

int SharedGLContext::GlyphListBase() { return State().glyphBase; }

int SharedGLContext::ViewCount() { return static_cast<int>(State().views.size()); }

} // namespace Marvane
