// The one OpenGL context of all 3-D views, and its glyph lists.
//
// Display lists belong to the context they were compiled in. The crystal
// editors keep their lists while views come and go, so every view draws
// with one context shared by all views of the program: it is made with the
// first view and deleted with the last one (its lists go with it; the next
// view gets a new context, with a new serial, and the editors compile their
// lists anew). All views use the same pixel format, so one context serves
// every one of them.
//
// The context also holds the 96 glyph lists of the labels (characters 32 to
// 127 of a bold sans-serif font 12 pixels high), built the first time the
// context is made current; MakeCurrent publishes their base in
// gGLFontListBase for the library's label drawing.
//
// GUI thread only.
#pragma once

#include <cstdint>

class wxGLCanvas;

namespace Marvane {

class SharedGLContext {
public:
  // A view joins when it is made and leaves when it is destroyed; the first
  // one makes the context, the last one deletes it.
  static void Join(wxGLCanvas& canvas);
  static void Leave(wxGLCanvas& canvas);

  // Makes the context current on a view that is shown on screen, builds the
  // glyph lists if they are missing and publishes their base; false when the
  // view is not on screen (or not a member).
  static bool MakeCurrent(wxGLCanvas& canvas);
  // The same on any member view that is on screen (for deleting lists while
  // the view that made them is being closed); false when none is.
  static bool MakeCurrentOnAnyView();

  // A number for the current context (CrystalView::GetGLContextSerial); 0
  // while there is none.
  static std::uint64_t Serial();
  // The name of the glyph of character 32; 0 until the lists are built.
  static int GlyphListBase();
  static int ViewCount();
};

} // namespace Marvane
