// Text labels, and the materials of labels and atom spheres, in the OpenGL
// drawing of crystals and scatterers.
//
// The labels are drawn with the bitmap font of the 3-D view, which only the
// GUI has. The view installs a writer here when it creates its font; without
// one (batch mode, tests without a view) labels are skipped and the rest of
// the drawing is unchanged.
#pragma once

#include <string>

namespace Marvane {

// Draws text at the current raster position, in the current colour and
// material; called with the view's GL context current.
using DrawGLTextHook = void (*)(const std::string& text);

// Null until the 3-D view installs its writer.
extern DrawGLTextHook gDrawGLTextHook;

// Draws text through the installed writer; does nothing without one.
void DrawGLText(const std::string& text);

// The front material of a name label on an atom of colour rgb: it reflects
// nothing and shines by itself, grey on a pale atom colour, white otherwise.
void SetLabelMaterial(const float* rgb);
// The material of an atom sphere of colour rgb (ambient and diffuse, on both
// faces when bothFaces, no highlight, no glow), filled front polygons.
void SetSphereMaterial(const float* rgb, bool bothFaces = false);

} // namespace Marvane
