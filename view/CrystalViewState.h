// What the 3-D view of a crystal shows and from where, and how the pointer,
// the keys and the view commands change it: everything of the view that
// needs neither OpenGL nor the window toolkit. The OpenGL canvas holds one
// and draws from it.
//
// Model coordinates are Cartesian Angstrom with their origin at the centre
// of the atom box. The model-view transform is translate(0, 0, -distance),
// then the orientation's rotation, then translate(view translation), so the
// point shown at the centre of the view is minus the view translation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "view/FractionalBox.h"
#include "view/Trackball.h"

namespace Marvane {

class UnitCell;
class UnitCellMapImport;

// Near and far clipping planes of the perspective projection.
struct ProjectionPlanes {
  float nearPlane, farPlane;
};

// The three ways the projection is set, each with its own planes.
enum class ProjectionCause { Resize, ZoomKey, ZoomDrag };

// The keys the view answers (the toolkit's key codes map onto these).
enum class ViewKey {
  ZoomIn,          // "+"
  ZoomOut,         // "-"
  TurnUp,          // "8" or "R"
  TurnDown,        // "2" or "C"
  TurnLeft,        // "4" or "D"
  TurnRight,       // "6" or "F"
  ShiftUp,         // Insert: y + 0.1
  ShiftDown,       // Delete: y - 0.1
  ShiftRight,      // End: x + 0.1
  ShiftLeft,       // Home: x - 0.1
  ShiftNearer,     // Page Down: z + 0.1
  ShiftFarther,    // Page Up: z - 0.1
};

// The zoom keeps the eye in front of the model at a finite distance
// (Angstrom; not nearer than the near plane of 1 A, so the far plane stays
// beyond it) and the vertical viewing angle a perspective (degrees).
constexpr float kNearestViewDistance = 1.0f;
constexpr float kFarthestViewDistance = 1e5f;
constexpr float kNarrowestFieldOfView = 0.1f;
constexpr float kWidestFieldOfView = 170.0f;

// What the view has to do after a key.
enum class KeyResponse { Repaint, ReprojectAndRepaint };

// The key of a character or upper-case key-down code ("+", "-", digits and
// letters); none for any other code.
std::optional<ViewKey> ViewKeyFromCharacter(int code);

// The label of a show/hide menu item after its flag flips: the item always
// names the action it will perform next ("Show Crystal" once the crystal is
// hidden).
std::string LabelAfterToggle(bool shownBeforeToggle, const std::string& what);

struct CrystalViewState {
  Quaternion mOrientation = kIdentityRotation;
  float mViewDistance = 60;                 // eye to the centre of rotation, Angstrom
  Vector3 mViewTranslation = {0, 0, 0};     // Cartesian shift of the model, Angstrom
  float mFieldOfView = 15;                  // vertical, degrees
  bool mShowMaps = true;
  bool mShowCrystal = true;
  bool mShowAtomLabels = true;              // only while the crystal is shown
  bool mShowCursor = false;
  FractionalBox mAtomBox = {-0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f};
  FractionalBox mMapBox = {0, 0, 0, 1, 0, 1};  // not set while xmin equals xmax
  Vector3 mCursorPosition = {0, 0, 0};      // fractional

  // The Cartesian position of the atom box's centre: the map surfaces, drawn
  // in absolute coordinates, are shifted back by it.
  Vector3 AtomBoxCentreCartesian(const UnitCell& cell) const;
  // The Cartesian point the eye looks at: the atom box's centre minus the
  // view translation.
  Vector3 LookAtPoint(const UnitCell& cell) const;
  // The fractional point at the centre of the view.
  Vector3 ViewCentre(const UnitCell& cell) const;
  // "Center@(x,y,z)" of the view centre, then ", map(name)=densitye" for each
  // map in order.
  std::string StatusText(const UnitCell& cell, const std::vector<const UnitCellMapImport*>& maps) const;

  // The box the contour surfaces are sampled over: the map box when set,
  // else the atom box.
  FractionalBox ContourBox() const;
  // The map box as the limits dialog offers it (xmax = xmin + 1 while unset).
  FractionalBox MapBoxForDialog() const;

  ProjectionPlanes Planes(ProjectionCause cause) const;

  // A left-button drag from (x0, y0) to (x1, y1), window pixels (y downward)
  // of a width x height window, turns the model with the trackball.
  void TurnByDrag(float x0, float y0, float x1, float y1, int width, int height);
  // A middle-button drag: upward moves the eye away, sideways widens or
  // narrows the viewing angle and moves the eye the other way.
  void ZoomByDrag(float x0, float y0, float x1, float y1, int width, int height);
  // A shift-left drag between two model points under the pointer.
  void PanBetween(const Vector3& from, const Vector3& to);
  // The model point of a window point unprojected at the depth of the centre
  // of rotation (with only the distance translation applied): y negated,
  // then the rotation undone and the view translation taken off.
  Vector3 ModelPointFromUnprojected(const Vector3& unprojected) const;

  KeyResponse PressKey(ViewKey key);

  // Puts the fractional point at the centre of the view and the cursor there.
  void CentreOn(const UnitCell& cell, const Vector3& fractional);
};

} // namespace Marvane
