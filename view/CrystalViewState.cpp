/*
 * Holds the camera of the 3-D view as an orientation, an eye distance, a viewing angle and a
 * Cartesian translation, and turns drags and keys into changes of these. The translation counts
 * from the centre of the atom box, so functions that report or set the viewed point combine it
 * with mAtomBox and convert between fractional and Cartesian coordinates. These methods change
 * state only: after a change of distance or angle the caller has to set the projection again.
 */
#include "view/CrystalViewState.h"

#include <algorithm>

#include "structure/UnitCell.h"
#include "view/ClassicNumbers.h"
#include "view/UnitCellMapImport.h"

namespace Marvane {
namespace {

// The trackball step of the rotation keys: about 3.58 degrees.
constexpr float kKeyTurnStep = 0.05f;
// The translation keys move the model by 0.1 Angstrom along its own axes.
constexpr float kKeyShiftStep = 0.1f;

// The near plane follows the eye once it is more than threshold away, so
// that depth precision is kept for a distant model.
ProjectionPlanes PlanesAround(float distance, float threshold) {
  // Both thresholds in use are at least 100, which keeps the near plane positive: at 60 the planes
  // are 1 and 160, at 250 they are 150 and 350.
  return {distance > threshold ? distance - 100 : 1.0f, distance + 100};
}

// One drag event scales by at most this much (a pointer jump of a window
// size or more would otherwise turn the eye round or the angle inside out).
constexpr float kSmallestZoomFactor = 0.05f;

// A NaN passes through std::max here and is caught by KeptInRange().
float ZoomFactor(float change) { return std::max(1 + change, kSmallestZoomFactor); }

float KeptInRange(float value, float lowest, float highest) {
  if (!(value >= lowest)) return lowest;  // NaN too
  return std::min(value, highest);
}

} // namespace

std::optional<ViewKey> ViewKeyFromCharacter(int code) {
  switch (code) {
    case '+': return ViewKey::ZoomIn;
    case '-': return ViewKey::ZoomOut;
    case '8': case 'R': return ViewKey::TurnUp;
    case '2': case 'C': return ViewKey::TurnDown;
    case '4': case 'D': return ViewKey::TurnLeft;
    case '6': case 'F': return ViewKey::TurnRight;
    default: return std::nullopt;
  }
}

std::string LabelAfterToggle(bool shownBeforeToggle, const std::string& what) {
  return (shownBeforeToggle ? "Show " : "Hide ") + what;
}

Vector3 CrystalViewState::AtomBoxCentreCartesian(const UnitCell& cell) const {
  Vector3 centre = BoxCentre(mAtomBox);
  cell.FracToOrth(centre[0], centre[1], centre[2]);
  return centre;
}

Vector3 CrystalViewState::LookAtPoint(const UnitCell& cell) const {
  const Vector3 centre = AtomBoxCentreCartesian(cell);
  return {centre[0] - mViewTranslation[0], centre[1] - mViewTranslation[1], centre[2] - mViewTranslation[2]};
}

Vector3 CrystalViewState::ViewCentre(const UnitCell& cell) const {
  Vector3 shift = mViewTranslation;
  // The translation is Cartesian, so it must become fractional before it is subtracted. In a
  // right-angled cell with a = 10, a shift of 1 along x moves the default centre from 0.5 to 0.4.
  cell.OrthToFrac(shift[0], shift[1], shift[2]);
  const Vector3 centre = BoxCentre(mAtomBox);
  return {centre[0] - shift[0], centre[1] - shift[1], centre[2] - shift[2]};
}

std::string CrystalViewState::StatusText(const UnitCell& cell,
                                         const std::vector<const UnitCellMapImport*>& maps) const {
  const Vector3 centre = ViewCentre(cell);
  std::string text = "Center@(" + FormatFixed(centre[0], 5, 3) + "," + FormatFixed(centre[1], 5, 3) + "," +
                     FormatFixed(centre[2], 5, 3) + ")";
  for (const UnitCellMapImport* map : maps)
    text += ", map(" + map->GetName() + ")=" +
            FormatFixed(map->GetDensityAt(centre[0], centre[1], centre[2]), 5, 2) + "e";
  return text;
}

FractionalBox CrystalViewState::ContourBox() const { return IsBoxSet(mMapBox) ? mMapBox : mAtomBox; }

FractionalBox CrystalViewState::MapBoxForDialog() const {
  FractionalBox box = mMapBox;
  // Only the copy is widened; mMapBox itself stays unset until the caller stores a box.
  if (!IsBoxSet(box)) box[1] = box[0] + 1;
  return box;
}

ProjectionPlanes CrystalViewState::Planes(ProjectionCause cause) const {
  switch (cause) {
    case ProjectionCause::ZoomKey: return PlanesAround(mViewDistance, 100);
    case ProjectionCause::ZoomDrag: return PlanesAround(mViewDistance, 101);
    case ProjectionCause::Resize: break;
  }
  // The default distance of 60 puts the far plane at 120; the smallest distance, 1, puts it at 2,
  // still beyond the near plane.
  return {1, 2 * mViewDistance};
}

void CrystalViewState::TurnByDrag(float x0, float y0, float x1, float y1, int width, int height) {
  const float w = float(width), h = float(height);
  // Pixels become roughly -1 to 1 with y upward: in a window 400 wide, x = 300 gives about 0.5.
  // The added 0.001 keeps the divisor above zero for a window without width or height.
  const Quaternion spin = TrackballRotation((2 * x0 - w) / (w + 0.001f), (h - 2 * y0) / (h + 0.001f),
                                            (2 * x1 - w) / (w + 0.001f), (h - 2 * y1) / (h + 0.001f));
  mOrientation = ComposeRotations(spin, mOrientation);
}

void CrystalViewState::ZoomByDrag(float x0, float y0, float x1, float y1, int width, int height) {
  const float dy = (y0 - y1) / float(height), dx = (x0 - x1) / float(width);
  // A drag up by a tenth of the height takes 60 to 66. A drag left by a tenth of the width takes
  // the angle from 15 to 16.5 and the distance from 60 to 54.5, so the model roughly keeps its
  // size while the perspective changes.
  mViewDistance = KeptInRange(mViewDistance * ZoomFactor(dy) / ZoomFactor(dx), kNearestViewDistance,
                              kFarthestViewDistance);
  mFieldOfView = KeptInRange(mFieldOfView * ZoomFactor(dx), kNarrowestFieldOfView, kWidestFieldOfView);
}

void CrystalViewState::PanBetween(const Vector3& from, const Vector3& to) {
  for (int i = 0; i < 3; ++i) mViewTranslation[i] += to[i] - from[i];
}

Vector3 CrystalViewState::ModelPointFromUnprojected(const Vector3& unprojected) const {
  // OpenGL applied the transpose of the row-major matrix, so the matrix
  // itself undoes the rotation.
  const Vector3 o = {unprojected[0], -unprojected[1], unprojected[2]};
  const RotationMatrix m = RotationMatrixFromQuaternion(mOrientation);
  Vector3 out{};
  for (int i = 0; i < 3; ++i)
    out[i] = m[4 * i] * o[0] + m[4 * i + 1] * o[1] + m[4 * i + 2] * o[2] - mViewTranslation[i];
  return out;
}

KeyResponse CrystalViewState::PressKey(ViewKey key) {
  auto turn = [this](float endX, float endY) {
    mOrientation = ComposeRotations(TrackballRotation(0, 0, endX, endY), mOrientation);
    return KeyResponse::Repaint;
  };
  auto shift = [this](int axis, float step) {
    mViewTranslation[axis] += step;
    return KeyResponse::Repaint;
  };
  switch (key) {
    case ViewKey::ZoomIn:
    case ViewKey::ZoomOut:
      // Zooming in takes 60 to 57 and zooming out again gives 59.85, so the two keys are not exact
      // inverses.
      mViewDistance = KeptInRange(mViewDistance * (key == ViewKey::ZoomIn ? 0.95f : 1.05f), kNearestViewDistance,
                                  kFarthestViewDistance);
      return KeyResponse::ReprojectAndRepaint;
    case ViewKey::TurnUp: return turn(0, kKeyTurnStep);
    case ViewKey::TurnDown: return turn(0, -kKeyTurnStep);
    case ViewKey::TurnLeft: return turn(-kKeyTurnStep, 0);
    case ViewKey::TurnRight: return turn(kKeyTurnStep, 0);
    case ViewKey::ShiftUp: return shift(1, kKeyShiftStep);
    case ViewKey::ShiftDown: return shift(1, -kKeyShiftStep);
    case ViewKey::ShiftRight: return shift(0, kKeyShiftStep);
    case ViewKey::ShiftLeft: return shift(0, -kKeyShiftStep);
    case ViewKey::ShiftNearer: return shift(2, kKeyShiftStep);
    case ViewKey::ShiftFarther: return shift(2, -kKeyShiftStep);
  }
  return KeyResponse::Repaint;
}

void CrystalViewState::CentreOn(const UnitCell& cell, const Vector3& fractional) {
  mCursorPosition = fractional;
  const Vector3 centre = BoxCentre(mAtomBox);
  // This is ViewCentre() solved for the translation: with the box centre at 0.5 and a target of
  // 0.25 the shift is 0.25, and 0.5 - 0.25 gives the target back. A later change of mAtomBox moves
  // the viewed point.
  Vector3 shift = {centre[0] - fractional[0], centre[1] - fractional[1], centre[2] - fractional[2]};
  cell.FracToOrth(shift[0], shift[1], shift[2]);
  mViewTranslation = shift;
}

} // namespace Marvane
