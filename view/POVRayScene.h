// The POV-Ray scene of a crystal's 3-D view: a commented header, a camera and
// a light placed as the view's eye and light (turned by three editable angles
// taken from the view's orientation), the crystal's own scene body and the
// contour surfaces of the view's Fourier maps. Laid out for a 4:3 picture.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "view/ContourSurfaceChoices.h"
#include "view/CrystalViewState.h"

namespace Marvane {

class Crystal;
class UnitCellMapImport;

// One contour surface of the view as the scene draws it.
struct POVRayMapSurface {
  const UnitCellMapImport* map;
  float contour;
  SurfaceColour colour;
  bool wireframe;
};

// Rotations in degrees about x (roll), y (pitch) and z (yaw) whose product
// is the orientation. The quaternion is normalised first (a zero or
// non-finite one counts as the identity), so every angle is a number. When
// the pitch is a quarter turn up or down, yaw and roll turn about one axis:
// the roll is then 0 and the yaw carries the whole turn.
struct POVRayOrientationAngles {
  float roll, pitch, yaw;
};
POVRayOrientationAngles OrientationAngles(const Quaternion& orientation);

// Writes the scene: the crystal when the view shows it (through
// Crystal::WritePOVRay with the atom box and the labels flag), and the map
// section when the view shows its maps (each surface over the map box when
// set, else the atom box).
void WritePOVRayScene(std::ostream& os, const Crystal& crystal, const CrystalViewState& view,
                      const std::vector<POVRayMapSurface>& surfaces);
// The same into a file (replacing its content). A path that cannot be
// written sends "Error opening file: " and the path to the user-message
// hook and gives false.
bool WritePOVRaySceneFile(const std::string& path, const Crystal& crystal, const CrystalViewState& view,
                          const std::vector<POVRayMapSurface>& surfaces);

} // namespace Marvane
