// One contour surface of a Fourier map as an OpenGL display list, with the
// colour and the drawing style (wireframe or filled) it is shown in. The 3-D
// view (WXGLCrystalCanvas) owns one per surface, pairs it with its map and
// contour value, and has its GL context current whenever it compiles, draws
// or deletes one. Colour and style are applied when the list is drawn, so
// changing them costs no recompilation.
#pragma once

#include <string>

#include "view/ContourSurfaceChoices.h"

namespace Marvane {

class UnitCellMapImport;
class WXGLCrystalCanvas;

class UnitCellMapGLList {
public:
  UnitCellMapGLList(bool wireframe, float red, float green, float blue, float alpha);
  // Deletes the display list (the view's context is current).
  ~UnitCellMapGLList();
  UnitCellMapGLList(const UnitCellMapGLList&) = delete;
  UnitCellMapGLList& operator=(const UnitCellMapGLList&) = delete;

  // (Re)compiles the surface of map at the contour value over the view's
  // contour box (its map box, or its atom box while that is not set), in
  // absolute Cartesian coordinates. The list's name is made once and reused.
  void CompileList(const UnitCellMapImport& map, const WXGLCrystalCanvas& view, float contour);
  // Draws the list in its colour and style; nothing before the first
  // compilation. The polygon mode and the materials it sets are restored
  // afterwards, so what is drawn next is not affected.
  void DrawList() const;
  // The list died with its context: forget its name without a GL call.
  void AbandonList() { mListId = 0; }

  void SetColour(float red, float green, float blue, float alpha);
  const SurfaceColour& GetColour() const { return mColour; }
  void ToggleWireframe() { mWireframe = !mWireframe; }
  bool IsWireframe() const { return mWireframe; }
  void SetName(const std::string& name) { mName = name; }
  const std::string& GetName() const { return mName; }
  unsigned GetListId() const { return mListId; }
  // Triangles in the list after the last compilation.
  long GetTriangleCount() const { return mTriangleCount; }

private:
  unsigned mListId = 0;
  SurfaceColour mColour;
  bool mWireframe;
  std::string mName;
  long mTriangleCount = 0;
};

} // namespace Marvane
