/*
 * Turns a map's statistics into a starting contour value and dialog texts, and converts surface
 * colours between the view's 0 to 1 floats and the dialog's 0 to 255 integers. Nothing here keeps
 * state, so call order does not matter.
 */
#include "view/ContourSurfaceChoices.h"

#include "view/ClassicNumbers.h"
#include "view/UnitCellMapImport.h"

namespace Marvane {

float DefaultContourValue(float mean, float standardDeviation, float max) {
  const float contour = mean + 2 * standardDeviation;
  // With mean 0 and sigma 1, a maximum of 3 gives 2, but a maximum of 1.5 lies below 2 and gives
  // 0.75 * 1.5 = 1.125.
  return max < contour ? mean + 0.75f * (max - mean) : contour;
}

float DefaultContourValue(const UnitCellMapImport& map) {
  return DefaultContourValue(map.GetMean(), map.GetStandardDeviation(), map.GetMax());
}

SurfaceColour AttachedSurfaceColour(std::size_t surfaceCount) {
  // The count already includes the new surface, so 1 means the first; 0 is treated alike.
  if (surfaceCount <= 1) return {1, 0, 0, 1};
  if (surfaceCount == 2) return {0, 0, 1, 1};
  return {0, 1, 0, 1};
}

SurfaceColour ColourFromDialog(int red, int green, int blue) {
  return {float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f, 0.5f};
}

std::array<int, 3> ColourForDialog(const SurfaceColour& colour) {
  return {int(colour[0] * 255), int(colour[1] * 255), int(colour[2] * 255)};
}

std::string ContourSurfaceChoiceLine(const std::string& name, float contour, const SurfaceColour& colour) {
  return name + ":contour=" + FormatFixed(contour, 5, 3) + ",rgb=(" + FormatFixed(colour[0], 5, 3) + "," +
         FormatFixed(colour[1], 5, 3) + "," + FormatFixed(colour[2], 5, 3) + ")";
}

std::string ContourValueText(float contour) { return FormatFixed(contour); }

std::string AddContourPrompt(const UnitCellMapImport& map) {
  const float mean = map.GetMean(), sigma = map.GetStandardDeviation();
  // Width 6 leaves room for a minus sign, so 0.9 and -0.7 line up.
  auto number = [](float value) { return FormatFixed(value, 6, 3); };
  return "Add a new contour value\nFor this map: min  =" + number(map.GetMin()) +
         "\n              max  =" + number(map.GetMax()) + "\n              mean =" + number(mean) +
         "\n              sigma=" + number(sigma) + "\n\nRecommended values are mean + 2sigma\ni.e. " +
         number(mean + 2 * sigma) + " for a Fobs or Fcalc map\nor " + number(mean + 2 * sigma) + " and " +
         number(mean - 2 * sigma) + " for a Fobs-Fcalc map\n";
}

} // namespace Marvane
