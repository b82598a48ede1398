// The choices the 3-D view makes for the contour surfaces of its Fourier
// maps, and the texts of its map dialogs: the contour value a map starts
// with, the colours of new surfaces, the lines of the surface chooser and the
// prompt for an added contour value.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace Marvane {

class UnitCellMapImport;

// Red, green, blue and alpha, 0 to 1.
using SurfaceColour = std::array<float, 4>;

// mean + 2 sigma, or mean + 0.75 (max - mean) when the map's maximum is
// below that, so that the first surface always encloses something.
float DefaultContourValue(float mean, float standardDeviation, float max);
float DefaultContourValue(const UnitCellMapImport& map);

// The colour of the surface a newly attached map gets, from the number of
// surfaces in the view with it: red for the first, blue for the second, green
// for any later one.
SurfaceColour AttachedSurfaceColour(std::size_t surfaceCount);

// A colour chosen in the colour dialog (components 0 to 255): alpha 0.5.
SurfaceColour ColourFromDialog(int red, int green, int blue);
// A surface's colour as the colour dialog preselects it (each component
// times 255, truncated).
std::array<int, 3> ColourForDialog(const SurfaceColour& colour);

// One line of the surface chooser: "name:contour=0.800,rgb=(1.000,0.000,0.000)".
std::string ContourSurfaceChoiceLine(const std::string& name, float contour, const SurfaceColour& colour);
// A contour value as the text-entry dialogs show it (six decimals).
std::string ContourValueText(float contour);
// The message of the "Add contour value" dialog, with the map's statistics
// and the recommended values.
std::string AddContourPrompt(const UnitCellMapImport& map);

} // namespace Marvane
