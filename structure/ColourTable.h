// Named colours of the 3-D view and of the POV-Ray scenes: the colour names
// that scatterers and scattering powers carry, turned into red, green and
// blue components in 0..1.
#pragma once

namespace Marvane {

struct ColourEntry {
  const char* mName;
  float mRGB[3];
};

// 130 colours, ended by a row whose name is the empty string. Some colours
// occur under two names ("Gray" and "Grey", "Navy" and "NavyBlue", ...).
extern const ColourEntry gColourTable[];

// The first row whose name equals name exactly (case-sensitive), or null; the
// empty name and a null name match no row.
const ColourEntry* FindColour(const char* name);

} // namespace Marvane
