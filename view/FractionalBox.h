// A box of fractional coordinates as the 3-D view keeps them: six floats
// xmin, xmax, ymin, ymax, zmin, zmax (the atom box, the map box, the limits of
// the contour surfaces).
#pragma once

#include <array>

namespace Marvane {

using FractionalBox = std::array<float, 6>;

// The map box counts as not set while its xmin equals its xmax.
inline bool IsBoxSet(const FractionalBox& box) { return box[0] != box[1]; }

// The fractional centre of the box.
inline std::array<float, 3> BoxCentre(const FractionalBox& box) {
  return {(box[0] + box[1]) / 2, (box[2] + box[3]) / 2, (box[4] + box[5]) / 2};
}

} // namespace Marvane
