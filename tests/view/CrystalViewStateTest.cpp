/*
 * Drives the state of a 3D crystal view with keys, drags, boxes and centre points, and compares
 * the outcome with numbers worked out by hand. Each test starts from a fresh view, so the default
 * distance of 60 and angle of 15 underlie the zoom results. Case tables hold the inputs, and a new
 * case is usually one more row. Where the direction of a turn matters, a vector is carried through
 * the drawing convention instead of reading quaternion signs.
 */
#include "view/CrystalViewState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "MapFileSupport.h"
#include "view/UnitCellMapImport.h"

namespace Marvane {
namespace {

using MapTest::CubicCrystal;
using MapTest::DSN6File;
using MapTest::WriteGRD;
using MarvaneTest::CoutCapture;
using MarvaneTest::Rad;

// OpenGL reads the row-major matrix column by column: what it applies to a
// model vector is the transpose.
Vector3 AsDrawn(const Quaternion& q, const Vector3& v) {
  // The matrix is stored 4 x 4, so row j, column i is m[4 * j + i]. Summing over j gives the
  // transpose product; with the indices swapped the vector would turn the opposite way.
  const RotationMatrix m = RotationMatrixFromQuaternion(q);
  Vector3 out{};
  for (int i = 0; i < 3; ++i) out[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2];
  return out;
}

void ExpectNear(const Vector3& got, const Vector3& expected, float tolerance, const std::string& what = "") {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << what << " [" << i << "]";
}

// Later tests build on these values: the zoom results start from 60 and 15, and the status text
// shows the middle of this atom box, (-0.1 + 1.1) / 2 = 0.5.
TEST(CrystalViewState, StartsWithTheViewDefaults) {
  const CrystalViewState view;
  EXPECT_EQ(view.mOrientation, kIdentityRotation);
  EXPECT_EQ(view.mViewDistance, 60.0f);
  EXPECT_EQ(view.mFieldOfView, 15.0f);
  EXPECT_TRUE(view.mShowMaps && view.mShowCrystal && view.mShowAtomLabels);
  EXPECT_FALSE(view.mShowCursor);
  EXPECT_EQ(view.mAtomBox, (FractionalBox{-0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f}));
  EXPECT_FALSE(IsBoxSet(view.mMapBox));
}

// Resize puts the near plane at 1 and the far one at twice the distance. Both zooms take the
// distance minus and plus 100 but differ close to the model: a key falls back to 1 when the
// difference is negative, as for 57, and keeps 0.5 for 100.5, while a drag raises that 0.5 to 1.
TEST(CrystalViewState, ProjectionPlanesDependOnHowTheProjectionWasSet) {
  struct Case {
    float distance;
    ProjectionCause cause;
    float nearPlane, farPlane;
  } cases[] = {
      {60, ProjectionCause::Resize, 1, 120},      {57, ProjectionCause::ZoomKey, 1, 157},
      {150, ProjectionCause::ZoomKey, 50, 250},   {150, ProjectionCause::ZoomDrag, 50, 250},
      {100.5f, ProjectionCause::ZoomKey, 0.5f, 200.5f}, {100.5f, ProjectionCause::ZoomDrag, 1, 200.5f},
      {101.5f, ProjectionCause::ZoomKey, 1.5f, 201.5f}, {101.5f, ProjectionCause::ZoomDrag, 1.5f, 201.5f},
      {150, ProjectionCause::Resize, 1, 300},
  };
  for (const Case& c : cases) {
    CrystalViewState view;
    view.mViewDistance = c.distance;
    const ProjectionPlanes planes = view.Planes(c.cause);
    EXPECT_FLOAT_EQ(planes.nearPlane, c.nearPlane) << c.distance << " cause " << int(c.cause);
    EXPECT_FLOAT_EQ(planes.farPlane, c.farPlane) << c.distance << " cause " << int(c.cause);
  }
}

// A zoom key changes the distance by 5 percent, 60 * 0.95 = 57 or 60 * 1.05 = 63, and needs a new
// projection because the clipping planes depend on the distance. Turns and shifts just repaint.
// Each row also pins the values its key must leave alone.
TEST(CrystalViewState, KeysZoomTurnAndShift) {
  const float turn = 0.031265f;  // sin(phi / 2) of a 0.05 trackball step from the centre
  struct Case {
    ViewKey key;
    KeyResponse response;
    float distance;
    Vector3 translation;
    Quaternion orientation;
  } cases[] = {
      {ViewKey::ZoomIn, KeyResponse::ReprojectAndRepaint, 57, {0, 0, 0}, kIdentityRotation},
      {ViewKey::ZoomOut, KeyResponse::ReprojectAndRepaint, 63, {0, 0, 0}, kIdentityRotation},
      {ViewKey::TurnUp, KeyResponse::Repaint, 60, {0, 0, 0}, {turn, 0, 0, 0.999511f}},
      {ViewKey::TurnDown, KeyResponse::Repaint, 60, {0, 0, 0}, {-turn, 0, 0, 0.999511f}},
      {ViewKey::TurnLeft, KeyResponse::Repaint, 60, {0, 0, 0}, {0, turn, 0, 0.999511f}},
      {ViewKey::TurnRight, KeyResponse::Repaint, 60, {0, 0, 0}, {0, -turn, 0, 0.999511f}},
      {ViewKey::ShiftUp, KeyResponse::Repaint, 60, {0, 0.1f, 0}, kIdentityRotation},
      {ViewKey::ShiftDown, KeyResponse::Repaint, 60, {0, -0.1f, 0}, kIdentityRotation},
      {ViewKey::ShiftRight, KeyResponse::Repaint, 60, {0.1f, 0, 0}, kIdentityRotation},
      {ViewKey::ShiftLeft, KeyResponse::Repaint, 60, {-0.1f, 0, 0}, kIdentityRotation},
      {ViewKey::ShiftNearer, KeyResponse::Repaint, 60, {0, 0, 0.1f}, kIdentityRotation},
      {ViewKey::ShiftFarther, KeyResponse::Repaint, 60, {0, 0, -0.1f}, kIdentityRotation},
  };
  for (const Case& c : cases) {
    CrystalViewState view;
    EXPECT_EQ(view.PressKey(c.key), c.response) << int(c.key);
    EXPECT_FLOAT_EQ(view.mViewDistance, c.distance) << int(c.key);
    ExpectNear(view.mViewTranslation, c.translation, 1e-7f, "key " + std::to_string(int(c.key)));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(view.mOrientation[i], c.orientation[i], 2e-6) << int(c.key);
  }
}

// Case matters: 'R' turns up but 'r' selects nothing. Unassigned characters and code 0 give an
// empty optional, not some default key.
TEST(CrystalViewState, CharactersSelectTheirKeys) {
  struct Case {
    int code;
    std::optional<ViewKey> key;
  } cases[] = {{'+', ViewKey::ZoomIn},   {'-', ViewKey::ZoomOut},   {'8', ViewKey::TurnUp},
               {'R', ViewKey::TurnUp},   {'2', ViewKey::TurnDown},  {'C', ViewKey::TurnDown},
               {'4', ViewKey::TurnLeft}, {'D', ViewKey::TurnLeft},  {'6', ViewKey::TurnRight},
               {'F', ViewKey::TurnRight}, {'r', std::nullopt},      {'5', std::nullopt},
               {'X', std::nullopt},      {0, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ViewKeyFromCharacter(c.code), c.key) << char(c.code);
}

TEST(CrystalViewState, DraggingMovesTheFrontOfTheModelWithThePointer) {
  // Window pixels run downward; the drawn front point (0, 0, 1) follows.
  struct Case {
    float x1, y1;
    int xSign, ySign;
  } cases[] = {{220, 200, 1, 0}, {180, 200, -1, 0}, {200, 180, 0, 1}, {200, 220, 0, -1}};
  // Each pair of checks pins one sign: above 1e-3, below -1e-3, or between them when the expected
  // sign is 0. A sideways drag that also tilted the model would therefore fail.
  for (const Case& c : cases) {
    CrystalViewState view;
    view.TurnByDrag(200, 200, c.x1, c.y1, 400, 400);
    const Vector3 front = AsDrawn(view.mOrientation, {0, 0, 1});
    EXPECT_EQ(front[0] > 1e-3f, c.xSign > 0) << c.x1 << "," << c.y1;
    EXPECT_EQ(front[0] < -1e-3f, c.xSign < 0) << c.x1 << "," << c.y1;
    EXPECT_EQ(front[1] > 1e-3f, c.ySign > 0) << c.x1 << "," << c.y1;
    EXPECT_EQ(front[1] < -1e-3f, c.ySign < 0) << c.x1 << "," << c.y1;
  }
  // Equal start and end points define no turning axis, so the result must be exactly the identity,
  // neither NaN nor merely close.
  CrystalViewState still;
  still.TurnByDrag(50, 60, 50, 60, 400, 300);
  EXPECT_EQ(still.mOrientation, kIdentityRotation);
}

// A vertical drag multiplies the distance by 1 + (y0 - y1) / height, here 1 + 20 / 400 = 1.05. A
// horizontal one multiplies the angle by 1 - (x1 - x0) / width and divides the distance by the
// same factor, so their product stays 900 and the model keeps roughly its size.
TEST(CrystalViewState, MiddleDragZoomsDistanceAndAngle) {
  struct Case {
    float x1, y1;
    float distance, fieldOfView;
  } cases[] = {
      {100, 180, 60 * 1.05f, 15},             // 20 pixels up of 400: the eye moves away
      {100, 220, 60 * 0.95f, 15},             // down: nearer
      {120, 200, 60 / 0.95f, 15 * 0.95f},     // right: narrower angle, farther eye
      {80, 200, 60 / 1.05f, 15 * 1.05f},      // left: wider angle, nearer eye
  };
  for (const Case& c : cases) {
    CrystalViewState view;
    view.ZoomByDrag(100, 200, c.x1, c.y1, 400, 400);
    EXPECT_NEAR(view.mViewDistance, c.distance, 1e-4) << c.x1 << "," << c.y1;
    EXPECT_NEAR(view.mFieldOfView, c.fieldOfView, 1e-5) << c.x1 << "," << c.y1;
  }
}

// Drags far beyond the window and long runs of zoom keys: the eye stays in
// front of the model at a finite distance and the viewing angle stays a
// usable perspective (the projection needs 0 < angle < 180 and near < far).
TEST(CrystalViewState, ZoomingKeepsADistanceInFrontAndAnAngleBelow180Degrees) {
  // Without limits the drag factors fail here: 800 pixels down in a 400 pixel window gives 1 - 2 =
  // -1, an eye behind the model, and 800 to the right an angle of -15. Among the key runs, 60 *
  // 1.05^3000 overflows a float and 60 * 0.95^3000 underflows.
  struct Case {
    const char* name;
    float x1, y1;     // one drag from (200, 200) of a 400 x 400 window
    // Every drag starts again at (200, 200), so its factor compounds: 80 pixels left widens the
    // angle by 1.2 each time until the limit.
    int drags;
    ViewKey key;
    int presses;
  } cases[] = {
      {"drag down past twice the height", 200, 1000, 1, ViewKey::ZoomIn, 0},
      {"drag right past twice the width", 1000, 200, 1, ViewKey::ZoomIn, 0},
      {"drag down and right past the window", 1200, 1200, 3, ViewKey::ZoomIn, 0},
      {"many drags to the left", 120, 200, 200, ViewKey::ZoomIn, 0},
      {"many drags up", 200, 120, 400, ViewKey::ZoomIn, 0},
      {"many drags down", 200, 390, 400, ViewKey::ZoomIn, 0},
      {"many zoom-in keys", 200, 200, 0, ViewKey::ZoomIn, 3000},
      {"many zoom-out keys", 200, 200, 0, ViewKey::ZoomOut, 3000},
  };
  for (const Case& c : cases) {
    CrystalViewState view;
    for (int i = 0; i < c.drags; ++i) view.ZoomByDrag(200, 200, c.x1, c.y1, 400, 400);
    for (int i = 0; i < c.presses; ++i) view.PressKey(c.key);
    EXPECT_TRUE(std::isfinite(view.mViewDistance)) << c.name;
    EXPECT_GE(view.mViewDistance, kNearestViewDistance) << c.name;
    EXPECT_LE(view.mViewDistance, kFarthestViewDistance) << c.name;
    EXPECT_GE(view.mFieldOfView, kNarrowestFieldOfView) << c.name;
    EXPECT_LE(view.mFieldOfView, kWidestFieldOfView) << c.name;
    // Guards the constant itself: the range checks above would still pass if the widest angle were
    // raised to 180, where no perspective exists.
    EXPECT_LT(kWidestFieldOfView, 180.0f);
    for (ProjectionCause cause : {ProjectionCause::Resize, ProjectionCause::ZoomKey, ProjectionCause::ZoomDrag}) {
      const ProjectionPlanes planes = view.Planes(cause);
      EXPECT_GT(planes.nearPlane, 0) << c.name;
      EXPECT_LT(planes.nearPlane, planes.farPlane) << c.name;
    }
  }
  // A drag right past the window still makes the angle narrower and the eye farther.
  CrystalViewState view;
  // The raw factor is -1, so limiting it must keep the direction of the drag and not jump to the
  // wide or near end.
  view.ZoomByDrag(200, 200, 1000, 200, 400, 400);
  EXPECT_LT(view.mFieldOfView, 15);
  EXPECT_GT(view.mViewDistance, 60);
}

TEST(CrystalViewState, UnprojectedPointsGoBackToModelCoordinates) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> any(-5, 5);
  for (int trial = 0; trial < 20; ++trial) {
    CrystalViewState view;
    for (int i = 0; i < 10; ++i)
      view.TurnByDrag(any(random) + 200, any(random) + 200, any(random) + 200, any(random) + 200, 400, 400);
    view.mViewTranslation = {any(random), any(random), any(random)};
    const Vector3 model = {any(random), any(random), any(random)};
    // Drawn: translated, then rotated; the unprojection measures y downward.
    Vector3 o = AsDrawn(view.mOrientation, {model[0] + view.mViewTranslation[0], model[1] + view.mViewTranslation[1],
                                            model[2] + view.mViewTranslation[2]});
    // ModelPointFromUnprojected has to undo the steps in reverse: flip y, turn back, then subtract
    // the translation. Subtracting before turning back gives a wrong point for a general
    // orientation.
    o[1] = -o[1];
    ExpectNear(view.ModelPointFromUnprojected(o), model, 1e-4f, "trial " + std::to_string(trial));
  }
  CrystalViewState view;
  view.PanBetween({1, 2, 3}, {1.5f, 1, 5});
  ExpectNear(view.mViewTranslation, {0.5f, -1, 2}, 1e-6f);
}

TEST(CrystalViewState, StatusTextGivesTheCentreAndTheDensitiesThere) {
  auto crystal = CubicCrystal(10);
  // Constant maps make the expected density independent of grid and interpolation. The second one
  // decodes to (12 - 10) / 2 = 1, the divisor being 200 / 100.
  WriteGRD("a.grd", 4, 4, 4, [](int, int, int) { return 0.12f; });
  DSN6File dsn6;
  dsn6.rhoScaleWord = 200;  // density = (byte - 10) / 2
  dsn6.byteAt = [](int, int, int) { return std::uint8_t(12); };
  dsn6.Write("b.DN6");
  UnitCellMapImport a(*crystal), b(*crystal);
  {
    CoutCapture out;
    ASSERT_EQ(a.ReadGRDFile("a.grd"), 1);
    ASSERT_EQ(b.ReadDSN6File("b.DN6"), 1);
  }
  const CrystalViewState view;
  EXPECT_EQ(view.StatusText(*crystal, {}), "Center@(0.500,0.500,0.500)");
  EXPECT_EQ(view.StatusText(*crystal, {&a, &b}), "Center@(0.500,0.500,0.500), map(a.grd)= 0.12e, map(b.DN6)= 1.00e");
}

TEST(CrystalViewState, CentringOnAPointPutsItInTheMiddleOfTheView) {
  auto crystal = CrystalTest::MakeCrystal(8, 9, 11, Rad(80), Rad(100), Rad(110), "P1");
  const Vector3 points[] = {{0.25f, 0.75f, 0.1f}, {0.5f, 0.5f, 0.5f}, {-0.3f, 1.4f, 2.0f}};
  for (const Vector3& p : points) {
    CrystalViewState view;
    // The middle of this box, (0.5, 0.2, 0.2), is none of the points, so CentreOn has to shift the
    // view each time. The last point even lies outside the cell.
    view.mAtomBox = {0, 1, -0.2f, 0.6f, 0.1f, 0.3f};
    view.CentreOn(*crystal, p);
    EXPECT_EQ(view.mCursorPosition, p);
    ExpectNear(view.ViewCentre(*crystal), p, 1e-5f, "view centre");
    Vector3 cartesian = p;
    crystal->FracToOrth(cartesian[0], cartesian[1], cartesian[2]);
    ExpectNear(view.LookAtPoint(*crystal), cartesian, 1e-4f, "look-at point");
  }
  CrystalViewState view;
  view.CentreOn(*crystal, {0.25f, 0.75f, 0.125f});
  EXPECT_EQ(view.StatusText(*crystal, {}), "Center@(0.250,0.750,0.125)");
}

TEST(CrystalViewState, MapBoxStandsInForTheAtomBoxOnlyWhenSet) {
  CrystalViewState view;
  EXPECT_EQ(view.ContourBox(), view.mAtomBox);
  EXPECT_EQ(view.MapBoxForDialog(), (FractionalBox{0, 1, 0, 1, 0, 1}));
  // One empty axis leaves the whole box unset, so contouring falls back to the atom box. The
  // dialog still gets the y and z ranges as entered, and x widened to one full cell from its
  // minimum, 0.2 to 1.2.
  view.mMapBox = {0.2f, 0.2f, 0, 0.5f, 0.1f, 0.4f};  // xmin = xmax: still unset
  EXPECT_EQ(view.ContourBox(), view.mAtomBox);
  EXPECT_EQ(view.MapBoxForDialog(), (FractionalBox{0.2f, 1.2f, 0, 0.5f, 0.1f, 0.4f}));
  view.mMapBox = {0.2f, 0.7f, 0, 0.5f, 0.1f, 0.4f};
  EXPECT_EQ(view.ContourBox(), view.mMapBox);
  EXPECT_EQ(view.MapBoxForDialog(), view.mMapBox);
}

// The flag is the state before the toggle: something shown is about to be hidden, so true gives
// "Show", the action that the menu offers next.
TEST(CrystalViewState, ToggleLabelsNameTheNextAction) {
  struct Case {
    bool shown;
    const char* what;
    const char* label;
  } cases[] = {{true, "Crystal", "Show Crystal"},       {false, "Crystal", "Hide Crystal"},
               {true, "Atom Labels", "Show Atom Labels"}, {false, "Cursor", "Hide Cursor"},
               {true, "Fourier Map", "Show Fourier Map"}};
  for (const Case& c : cases) EXPECT_EQ(LabelAfterToggle(c.shown, c.what), c.label);
}

} // namespace
} // namespace Marvane
