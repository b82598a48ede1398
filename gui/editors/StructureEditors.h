// The structure editors' creators in the library's twin factories: crystals,
// scatterers, atoms, Z-matrix scatterers and their rows, and scattering
// powers get their editors, and the library's OpenGL labels are drawn with
// the 3-D view's glyph lists. InstallGuiTwins calls it first, so the base
// panels fill only the slots left empty (molecules keep the base panel); a
// slot that already holds a creator keeps it. It also registers the test
// command "display-lists <crystal>" (how often the crystal's editor compiled
// the 3-D view's lists, and whether a view is open).
#pragma once

#include <string>

namespace Marvane {

class WXCrystal;

void InstallStructureEditors();

// For test commands: the editor of the first crystal of that name; throws
// CommandError when there is none or it has no editor.
WXCrystal& CrystalEditorNamed(const std::string& name);

} // namespace Marvane
