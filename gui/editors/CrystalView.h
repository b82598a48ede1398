// The 3-D view of a crystal as the crystal editor (WXCrystal) sees it, and
// the text hook of the library's OpenGL drawing.
//
// The crystal editor owns two display lists, the structure and its labels,
// compiled from the crystal's own OpenGL drawing; a view draws them. The
// editor's "3D Display" opens a view: it makes a 400 x 400 frame titled with
// the crystal's name (with a one-field status bar), asks the installed
// CrystalViewMaker for the view inside it (the 3-D view, WXGLCrystalCanvas,
// installs its maker with the GUI twins) and compiles the lists for the
// view's atom box.
//
// What a view implements (GUI thread unless said otherwise):
//   GetViewWindow      its window, a child of the frame it was made in;
//   ActivateGLContext  makes its GL context current and writes the base of
//                      its 96 glyph lists (characters 32-127) into
//                      gGLFontListBase, 0 while it has none; false when no
//                      context can be made current (not on screen yet);
//   GetGLContextSerial a number for the GL context the lists live in:
//                      views that share one context return the same number,
//                      each new context a new one (NewGLContextSerial), so
//                      the editor knows when list names must be made anew;
//   GetAtomBox         the fractional box of the displayed atoms;
//   PostRedraw         asks for a repaint soon (the editor calls it after
//                      each compilation).
// What a view calls on its owner (GetOwner(), null once the owner has
// forgotten the view: its frame is closing or the editor is gone; the view
// then draws nothing):
//   RebuildGLLists(false, box)  recompiles both lists now for box (the
//                      view's "Update", a change of its limits);
//   WXCrystal::GLListsLock      held while the view calls the lists; a paint
//                      that cannot take it (a compilation is under way)
//                      draws nothing and the next paint draws the lists.
// The CrystalView base destructor tells the owner to forget the view.
//
// Hand-over from an optimisation worker: the worker never touches a view.
// When it updates the crystal's display (WXCrystal::UpdateFromObject) while
// a view is open, it files a request with the editor's own
// DisplayListHandOver (view/DisplayListHandOver.h), posts the request
// through the GuiDispatcher to the editor panel (a notice that runs only if
// that panel still exists) and waits. On the GUI thread the notice compiles
// the lists for the then open view's atom box, unless a compilation since
// the request has already done so. The wait ends when the lists are
// compiled, when the view closes, when the GUI shuts down (the dispatcher
// stops) or after 5 s.
#pragma once

#include <cstdint>
#include <string>

#include "view/FractionalBox.h"

class wxFrame;
class wxWindow;

namespace Marvane {

class WXCrystal;

class CrystalView {
public:
  explicit CrystalView(WXCrystal& owner) : mOwner(&owner) {}
  // Tells the owner, if it still knows this view, to forget it.
  virtual ~CrystalView();
  CrystalView(const CrystalView&) = delete;
  CrystalView& operator=(const CrystalView&) = delete;

  virtual wxWindow* GetViewWindow() = 0;
  virtual bool ActivateGLContext() = 0;
  virtual std::uint64_t GetGLContextSerial() const = 0;
  virtual FractionalBox GetAtomBox() const = 0;
  virtual void PostRedraw() = 0;

  WXCrystal* GetOwner() const { return mOwner; }
  // The owner forgets the view (called by the owner only).
  void DetachFromOwner() { mOwner = nullptr; }

private:
  WXCrystal* mOwner;
};

// Makes the view of owner's crystal inside frame (the view's parent).
using CrystalViewMaker = CrystalView* (*)(WXCrystal& owner, wxFrame& frame);
// The kind of view "3D Display" opens; null: none (the command says so).
void InstallCrystalViewMaker(CrystalViewMaker maker);
// The installed maker's view; null while no maker is installed.
CrystalView* MakeCrystalView(WXCrystal& owner, wxFrame& frame);
// A number for a new GL context (from 1, never repeated).
std::uint64_t NewGLContextSerial();

// The display-list name of the glyph of character 32 of the view whose
// context was made current last; 0 while that view has no glyph lists.
extern int gGLFontListBase;

// The text as the glyph lists can draw it: bytes outside 32-127 become '?'.
std::string TextInGlyphRange(const std::string& text);
// Draws text at the current raster position with the glyph lists at
// gGLFontListBase (nothing while it is 0, or for an empty text). Installed
// as the library's text hook (structure/DrawGLText.h) with the editors.
void DrawGLTextWithGlyphLists(const std::string& text);

} // namespace Marvane
