/*
 * Checks the POV-Ray text written for a crystal view, from the three orientation angles up to
 * complete scenes. A test sets a view, writes the scene into a string and compares it with literal
 * text or with the pieces that the crystal and the map write on their own. Orientations are also
 * checked by geometry, by reading the angles back from the text and applying them in POV-Ray's
 * order. The map tests share a fixture that writes and reads a small density file first.
 */
#include "refobj/Units.h"
#include "view/POVRayScene.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

#include "MapFileSupport.h"
#include "structure/Crystal.h"
#include "view/UnitCellMapImport.h"

namespace Marvane {
namespace {

using MapTest::MessageRecorder;
using MarvaneTest::CoutCapture;
using MarvaneTest::ReadFile;

Quaternion AboutAxis(Vector3 axis, float degrees) { return AxisAngleToQuaternion(axis, degrees * kPi / 180); }

std::string Scene(const Crystal& crystal, const CrystalViewState& view,
                  const std::vector<POVRayMapSurface>& surfaces = {}) {
  std::ostringstream os;
  WritePOVRayScene(os, crystal, view, surfaces);
  return os.str();
}

// The scene text from the first line that starts with `from` up to (not
// including) the first later line that starts with `to` (to the end when
// `to` is empty).
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  // The added line break ties the pattern to the start of a line. It also means that the very
  // first line of the text cannot match.
  const size_t begin = text.find("\n" + from);
  if (begin == std::string::npos) return "";
  const size_t end = to.empty() ? std::string::npos : text.find("\n" + to, begin + 1);
  // Drops the line break found before the piece but keeps the one that closes it, so the result
  // ends with a complete line.
  return text.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin);
}

size_t Occurrences(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(POVRayScene, IdentityViewGivesTheHeaderCameraAndLight) {
  auto crystal = CrystalTest::MakeCrystal(10, 10, 10, "P1", "Golden");
  CrystalViewState view;
  view.mShowCrystal = false;
  view.mShowMaps = false;
  // The camera and the light turn alike about the cell centre.
  const std::string turn =
      "    translate   <-5,-5,-5>\n"
      "    rotate  <OrientRoll,0,0>\n"
      "    rotate  <0,OrientPitch,0>\n"
      "    rotate  <0,0,OrientYaw>\n"
      "    translate   <5,5,5>\n";
  // The centre of the 10 Angstrom cube is (5, 5, 5), the camera stands 60 in front of it at z =
  // 65, and the view's angle of 15 is written as 15 * 1.2 = 18. The clock term adds one full turn
  // as POV-Ray's clock runs from 0 to 1, and nothing at 0. Any change of wording or spacing in the
  // writer has to be repeated here.
  const std::string expected =
      "// This File was created by VESK/Marvane (https://vesk.example.org)\n"
      "//\n"
      "// You can produce a ray-traced image using POV-Ray, freely available\n"
      "//from https://www.povray.org\n"
      "//\n"
      "// Example command line to produce an anti-aliase 640x480 image: \n"
      "//      povray +Ifile.pov +.pov +W640 +H480 +A +Q11\n"
      "//   You can add '+UA' at the end to have a transparent background\n"
      "//   You can add '+kff10' to generate 10 rotated images for an animation\n"
      "//   (see the 'clock' in the 'OrientPitch' definition below)\n"
      "//\n"
      "// Notes:\n"
      "//  - This POVRay file is written to produce a 4/3 image, e.g. 640x480\n"
      "//    If your image in the VESK 3D view was not 4/3, some parts may be cut\n"
      "//    You can then get the full structure by increasing the 'angle' \n"
      "//    (viewing angle) in the camera settings below.\n"
      "//    You can change the aspect ratio (e.g. to produce a square image)\n"
      "//    by changing the 'right  <-1.33,0,0>' statement in the camera definition\n"
      "//  - You can change the orientation of the view by changing the\n"
      "//    OrientRoll, OrientPitch and OrientYaw angles just below (in degrees)\n"
      "//  - You can change the aspects of atoms by altering the macros below.\n"
      "//    The radius of atoms is by default 1/3 of their tabulated atomic radius,\n"
      "//    i.e. as in the VESK/Marvane 3D Crystal view. To modify this you can\n"
      "//    change the second line of the 'MarvaneAtom' macro to (e.g. for full radius):\n"
      "//    '{ <atomx,atomy,atomz>,atomr*1.0'\n"
      "//  - The colour of atoms, bonds (free and non-free torsions) can be changed\n"
      "//    in the 'GLOBAL DECLARATIONS FOR ATOMS & BONDS' section\n"
      "//  - Just for fun, you can try getting *very close* to one of the atoms,\n"
      "//    and, in the 'MarvaneAtom' macro at the end of the 'finish'\n"
      "//    statement, change the 'reflection' value to 1.0, \n"
      "//    to get a mirror effect on the atoms...\n"
      "//\n"
      "// See https://www.povray.org/documentation/ for more options\n"
      "//\n"
      "\n"
      "// Description of Crystal :Golden\n"
      "global_settings { assumed_gamma 2.2 ambient_light rgb <1,1,1>}\n"
      "\n"
      "#declare OrientRoll=0;\n"
      "#declare OrientPitch=0+360*clock;\n"
      "#declare OrientYaw=0;\n"
      "\n"
      "camera\n"
      "{\n"
      "    location  <5,5,65>\n"
      "    look_at   <5,5,5>\n"
      "    angle   18\n"
      "    right  <-1.33,0,0> //change handedness as in OpenGL, aspect ratio=4/3\n" +
      turn +
      "}\n"
      "light_source\n"
      "{\n"
      "   <-1000,1000,1000>\n"
      "   colour rgb <1.0,1.0,1.0>\n"
      "   //shadowless\n" +
      turn +
      "}\n"
      "\n"
      "background { colour rgb <0.0, 0.0, 0.0> }\n"
      "\n";
  EXPECT_EQ(Scene(*crystal, view), expected);
}

TEST(POVRayScene, CameraFollowsTheViewTranslationDistanceAndAngle) {
  auto crystal = CrystalTest::MakeCrystal(10, 20, 30, "P1");
  CrystalViewState view;
  view.mShowCrystal = view.mShowMaps = false;
  // The camera moves against the translation: the cell centre (5, 10, 15) minus (1, -2, 3) is the
  // look-at point (4, 12, 12). The distance puts the camera at z = 12 + 40 = 52, and the angle
  // becomes 20 * 1.2 = 24.
  view.mViewTranslation = {1, -2, 3};
  view.mViewDistance = 40;
  view.mFieldOfView = 20;
  const std::string scene = Scene(*crystal, view);
  EXPECT_NE(scene.find("    location  <4,12,52>\n    look_at   <4,12,12>\n    angle   24\n"), std::string::npos)
      << scene;
  EXPECT_EQ(Occurrences(scene, "    translate   <-4,-12,-12>\n"), 2u);
}

TEST(POVRayScene, RotationsAboutOneAxisGiveThatAxisAngle) {
  // A turn about one axis must come out in that angle alone: x is roll, y pitch, z yaw. The z rows
  // cover several quadrants because the arctangent of a ratio spans just -90 to 90 degrees, and
  // 120 has the same tangent as -60.
  struct Case {
    Vector3 axis;
    float degrees;
    float roll, pitch, yaw;
  } cases[] = {
      {{0, 0, 1}, 30, 0, 0, 30},    // atan branch
      {{0, 0, 1}, 90, 0, 0, 90},    // A = 0: the fallback branch
      {{0, 0, 1}, 120, 0, 0, 120},  // atan gives -60, plus 180
      {{0, 0, 1}, 180, 0, 0, 180},
      {{0, 0, 1}, -45, 0, 0, -45},
      {{1, 0, 0}, 40, 40, 0, 0},
      {{0, 1, 0}, 25, 0, 25, 0},
  };
  for (const Case& c : cases) {
    const POVRayOrientationAngles angles = OrientationAngles(AboutAxis(c.axis, c.degrees));
    EXPECT_NEAR(angles.roll, c.roll, 2e-2) << c.degrees;
    EXPECT_NEAR(angles.pitch, c.pitch, 2e-2) << c.degrees;
    EXPECT_NEAR(angles.yaw, c.yaw, 2e-2) << c.degrees;
  }
  // The declarations in the scene carry the same numbers.
  auto crystal = CrystalTest::MakeCrystal(10, 10, 10, "P1");
  CrystalViewState view;
  view.mShowCrystal = view.mShowMaps = false;
  view.mOrientation = AboutAxis({0, 0, 1}, 90);
  const std::string scene = Scene(*crystal, view);
  EXPECT_NE(scene.find("#declare OrientRoll=0;\n#declare OrientPitch=0+360*clock;\n#declare OrientYaw=90;\n"),
            std::string::npos)
      << Between(scene, "#declare", "camera");
}

// The angles written into the scene, as POV-Ray applies them to the camera
// ("rotate <roll,0,0>", then pitch about y, then yaw about z, each a plain
// rotation), must turn it as the view turns the model: a model point ends up
// in the camera's frame where the view's matrix, as OpenGL applies it (the
// rows handed over are read as columns), puts it in the eye's frame.
TEST(POVRayScene, CombinedOrientationsPutModelPointsWhereTheViewDoes) {
  using Matrix = std::array<std::array<double, 3>, 3>;
  const auto product = [](const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
  };
  // Taking i and j as the next two axes in cyclic order gives the right signs for all three axes.
  // For axis 1 they are z and x, so +s lands in row x, column z.
  const auto about = [](int axis, double degrees) {
    const double c = std::cos(degrees * kPiDouble / 180), s = std::sin(degrees * kPiDouble / 180);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    Matrix m{};
    m[axis][axis] = 1;
    m[i][i] = m[j][j] = c;
    m[i][j] = -s;
    m[j][i] = s;
    return m;
  };
  // Yaw, pitch and roll in degrees as a quaternion.
  const auto quaternion = [](double yaw, double pitch, double roll) {
    // Dividing by 360 instead of 180 gives the half angles a quaternion needs. The components are
    // x, y, z, w; a yaw of 90 alone gives z = w = 0.7071.
    const double cy = std::cos(yaw * kPiDouble / 360), sy = std::sin(yaw * kPiDouble / 360);
    const double cp = std::cos(pitch * kPiDouble / 360), sp = std::sin(pitch * kPiDouble / 360);
    const double cr = std::cos(roll * kPiDouble / 360), sr = std::sin(roll * kPiDouble / 360);
    return Quaternion{float(sr * cp * cy - cr * sp * sy), float(cr * sp * cy + sr * cp * sy),
                      float(cr * cp * sy - sr * sp * cy), float(cr * cp * cy + sr * sp * sy)};
  };
  const auto declared = [](const std::string& scene, const std::string& name) {
    // The 10 skips "#declare " and the equals sign. atof stops where the number ends, so
    // "0+360*clock" reads as 0. A missing declaration gives NaN, which makes the comparison below
    // fail.
    const std::size_t at = scene.find("#declare " + name + "=");
    return at == std::string::npos ? std::nan("") : std::atof(scene.c_str() + at + name.size() + 10);
  };

  std::vector<Quaternion> orientations;
  std::mt19937 random(36);
  std::normal_distribution<float> normal;
  // Four normal numbers favour no direction, so the turns are spread evenly. Their length is
  // generally not 1, and the view receives them that way.
  for (int i = 0; i < 300; ++i) orientations.push_back({normal(random), normal(random), normal(random), normal(random)});
  // Around a quarter turn about z, where the yaw's denominator passes through 0.
  for (int k = -20; k <= 20; ++k) orientations.push_back(quaternion(90 + k * 1e-5, 0, 30));
  // A step of 1e-5 degrees changes the larger components by about one float step, so the 41 turns
  // cross the zero denominator about as finely as floats allow. k = 0 is the quarter turn itself.
  for (int k = -20; k <= 20; ++k) orientations.push_back(quaternion(-90 + k * 1e-5, 20, 0));
  // Pitched a quarter turn up or down, where yaw and roll turn about one axis.
  for (const double pitch : {90.0, -90.0, 89.99, -89.995})
    for (const double yaw : {0.0, 40.0, 135.0, -100.0})
      for (const double roll : {0.0, 25.0, -160.0}) orientations.push_back(quaternion(yaw, pitch, roll));

  auto crystal = CrystalTest::MakeCrystal(10, 10, 10, "P1");
  CrystalViewState view;
  view.mShowCrystal = view.mShowMaps = false;
  const std::vector<std::array<double, 3>> points = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3, -0.8, 0.5}};
  for (const Quaternion& q : orientations) {
    // The scene is written from the raw quaternion but the reference matrix from a normalized
    // copy, so the written angles must not depend on the length.
    view.mOrientation = q;
    const std::string scene = Scene(*crystal, view);
    const double roll = declared(scene, "OrientRoll"), pitch = declared(scene, "OrientPitch"),
                 yaw = declared(scene, "OrientYaw");
    // The rightmost matrix acts first, so roll stands last in the product, matching the order of
    // the rotate statements in the scene.
    const Matrix camera = product(about(2, yaw), product(about(1, pitch), about(0, roll)));
    float norm = 0;
    for (float c : q) norm += c * c;
    Quaternion unit = q;
    for (float& c : unit) c /= std::sqrt(norm);
    const RotationMatrix rows = RotationMatrixFromQuaternion(unit);
    for (const auto& p : points) {
      for (int i = 0; i < 3; ++i) {
        double inCamera = 0, inEye = 0;
        for (int j = 0; j < 3; ++j) {
          inCamera += camera[j][i] * p[j];  // the camera's turn undone: its transpose
          inEye += rows[4 * j + i] * p[j];  // OpenGL reads the rows as columns
        }
        // Points are compared, not angles, because several angle sets can mean one turn: at a
        // pitch of 90 degrees yaw and roll share an axis, and either may take the whole turn.
        ASSERT_NEAR(inCamera, inEye, 2e-3) << "q=(" << q[0] << "," << q[1] << "," << q[2] << "," << q[3]
                                           << ") roll=" << roll << " pitch=" << pitch << " yaw=" << yaw;
      }
    }
  }
}

TEST(POVRayScene, AnglesAreNumbersForEveryQuaternion) {
  std::mt19937 random(11);
  std::normal_distribution<float> normal;
  std::uniform_real_distribution<float> exponent(-30, 30);
  // Zero has no direction to normalize, 1e30 squared overflows a float and 1e-30 squared vanishes.
  // At y = 0.7071 or -0.7071 the pitch is a quarter turn, where yaw and roll are not separately
  // defined. NaN and infinity must still give finite angles.
  std::vector<Quaternion> quaternions = {
      {0, 0, 0, 0},          {0, 0, 0, 1e-30f},    {1e30f, 0, 0, 0},
      {0, 0.70710677f, 0, 0.70710677f}, {0, -0.70710677f, 0, 0.70710677f}, {0.5f, 0.5f, 0.5f, 0.5f},
      {std::nanf(""), 0, 0, 1}, {std::numeric_limits<float>::infinity(), 0, 0, 1}};
  while (quaternions.size() < 10000) {
    const float scale = std::pow(10.0f, exponent(random));
    quaternions.push_back(
        {normal(random) * scale, normal(random) * scale, normal(random) * scale, normal(random) * scale});
  }
  for (const Quaternion& q : quaternions) {
    const POVRayOrientationAngles a = OrientationAngles(q);
    ASSERT_TRUE(std::isfinite(a.roll) && std::isfinite(a.pitch) && std::isfinite(a.yaw))
        << q[0] << "," << q[1] << "," << q[2] << "," << q[3];
  }
  // Whatever orientation the view holds, no "nan" reaches the file.
  auto crystal = CrystalTest::MakeCrystal(10, 10, 10, "P1");
  CrystalViewState view;
  view.mShowMaps = false;
  // Every 97th quaternion makes 104 scenes, from the zero quaternion at index 0 up to index 9991.
  for (size_t i = 0; i < quaternions.size(); i += 97) {
    view.mOrientation = quaternions[i];
    const std::string scene = Scene(*crystal, view);
    // The search covers the header and the crystal section too, so a fixed phrase containing these
    // letters would also fail here.
    ASSERT_EQ(scene.find("nan"), std::string::npos) << i;
    ASSERT_EQ(scene.find("inf"), std::string::npos) << i;
  }
}

// A crystal with two atoms and a map with a pit of low density at (0.5,
// 0.5, 0.5) that the contour surfaces enclose.
class POVRaySceneWithMap : public testing::Test {
protected:
  void SetUp() override {
    crystal = CrystalTest::MakeCrystal(8, 8, 8, "P1", "Pit");
    auto* carbon = CrystalTest::AddPower(*crystal, "C", "C");
    CrystalTest::AddAtom(*crystal, "C1", carbon, 0.1f, 0.2f, 0.3f);
    CrystalTest::AddAtom(*crystal, "C2", carbon, 0.25f, 0.2f, 0.3f);
    MapTest::WriteGRD("pit.grd", 8, 8, 8, [](int ix, int iy, int iz) {
      // The density is a quarter of the squared distance from grid point (4, 4, 4) in grid steps.
      // Contour 1 thus lies 2 steps out and contour 2 about 2.83, and the highest value, at grid
      // point (0, 0, 0), is 48 / 4 = 12.
      const float d2 = float((ix - 4) * (ix - 4) + (iy - 4) * (iy - 4) + (iz - 4) * (iz - 4));
      return d2 / 4.0f;
    });
    map = std::make_unique<UnitCellMapImport>(*crystal);
    CoutCapture out;
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // the map without checking it.
    ASSERT_EQ(map->ReadGRDFile("pit.grd"), 1);
  }

  // Reference text straight from the map. Comparing against it checks the place, box and contour
  // used by the scene, not the contouring itself.
  std::string Mesh(float contour, const FractionalBox& box) const {
    std::ostringstream os;
    map->WritePOVRayMesh(os, contour, box);
    return os.str();
  }

  // Declared before the map because members are destroyed in reverse order: the map goes first,
  // while its crystal still exists.
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<UnitCellMapImport> map;
};

TEST_F(POVRaySceneWithMap, SectionsFollowTheShowFlags) {
  std::ostringstream body;
  POVRayViewOptions options;
  // These options must repeat the view's defaults, box and labels alike, or the reference text
  // would differ from the crystal section of the scene.
  options.mXMin = options.mYMin = options.mZMin = -0.1f;
  options.mXMax = options.mYMax = options.mZMax = 1.1f;
  options.mShowNames = true;
  crystal->WritePOVRay(body, options);
  const std::vector<POVRayMapSurface> surfaces = {{map.get(), 1.0f, {1, 0, 0, 1}, true}};
  const std::string mapTitle = "/////////////////// FOURIER MAPS///////////////////////////\n";
  struct Case {
    bool crystal, maps;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    CrystalViewState view;
    view.mShowCrystal = c.crystal;
    view.mShowMaps = c.maps;
    const std::string scene = Scene(*crystal, view, surfaces);
    const std::string background = "background { colour rgb <0.0, 0.0, 0.0> }\n\n";
    const std::string tail = scene.substr(scene.find(background) + background.size());
    const std::string expectedStart = (c.crystal ? body.str() : "") + (c.maps ? mapTitle : "");
    EXPECT_EQ(tail.compare(0, expectedStart.size(), expectedStart), 0) << c.crystal << c.maps;
    // With maps off nothing may follow the expected text, which is empty when both flags are off.
    // With maps on, the surface must follow the title.
    EXPECT_EQ(tail.size() == expectedStart.size(), !c.maps) << c.crystal << c.maps;
  }
  // Maps shown but none loaded: only the section's title.
  CrystalViewState view;
  view.mShowCrystal = false;
  const std::string scene = Scene(*crystal, view);
  EXPECT_EQ(scene.substr(scene.size() - mapTitle.size()), mapTitle);
}

TEST_F(POVRaySceneWithMap, EachSurfaceDefinesItsMacroJustBeforeItsTriangles) {
  CrystalViewState view;
  view.mShowCrystal = false;
  // Both surfaces define a macro of the same name, and POV-Ray expands the definition in force at
  // the call. Each definition therefore has to come after the previous surface's triangles and
  // before its own.
  const std::vector<POVRayMapSurface> surfaces = {{map.get(), 1.0f, {0, 0, 1, 0.5f}, true},
                                                  {map.get(), 2.0f, {1, 0, 0, 1}, false}};
  const std::string scene = Scene(*crystal, view, surfaces);
  const std::string wire = Mesh(1.0f, view.mAtomBox), filled = Mesh(2.0f, view.mAtomBox);
  ASSERT_FALSE(wire.empty());
  ASSERT_FALSE(filled.empty());
  const std::string macro =
      "#macro MarvaneMeshTriangle(x1,y1,z1,x2,y2,z2,x3,y3,z3,nx1,ny1,nz1,nx2,ny2,nz2,nx3,ny3,nz3)\n";
  // A wire triangle is drawn as three thin cylinders, one along each edge. The colour uses the
  // first three components; the fourth, 0.5, is not written.
  auto rod = [](const char* from, const char* to) {
    return std::string("   cylinder\n   {  <") + from + ">,\n      <" + to +
           ">,\n      0.01\n      finish {ambient 0.5 diffuse 0.4}\n      pigment { colour rgb<0,0,1>}\n"
           "      no_shadow\n   }\n";
  };
  // The wire triangles stay at the top level because a mesh block cannot hold cylinders. The
  // filled ones are wrapped in one, which states their texture once for all.
  const std::string expected =
      "/////////////////// FOURIER MAPS///////////////////////////\n" + macro + rod("x1,y1,z1", "x2,y2,z2") +
      rod("x2,y2,z2", "x3,y3,z3") + rod("x1,y1,z1", "x3,y3,z3") + "#end\n\n" + wire + macro +
      "      smooth_triangle\n"
      "       {<x1,y1,z1>,<nx1,ny1,nz1>\n"
      "        <x2,y2,z2>,<nx2,ny2,nz2>\n"
      "        <x3,y3,z3>,<nx3,ny3,nz3>}\n"
      "#end\n"
      "\n"
      "   mesh\n"
      "   {\n" +
      filled +
      "      texture\n"
      "      {\n"
      "         finish {ambient 0.5 diffuse 0.4}\n"
      "         pigment { colour rgb<1,0,0>}\n"
      "      }\n"
      "      no_shadow\n"
      "   }\n";
  EXPECT_EQ(scene.substr(scene.find("/////////////////// FOURIER MAPS")), expected);
}

TEST_F(POVRaySceneWithMap, SurfacesUseTheMapBoxOnceItIsSet) {
  CrystalViewState view;
  view.mShowCrystal = false;
  // Starting x at 0.5 cuts through the middle of the pit, so the two boxes must give different
  // triangles. If they did not, the last check would prove nothing.
  view.mMapBox = {0.5f, 1, 0, 1, 0, 1};
  const std::vector<POVRayMapSurface> surfaces = {{map.get(), 1.0f, {0, 1, 0, 1}, true}};
  const std::string scene = Scene(*crystal, view, surfaces);
  const std::string inMapBox = Mesh(1.0f, view.mMapBox), inAtomBox = Mesh(1.0f, view.mAtomBox);
  ASSERT_NE(inMapBox, inAtomBox);
  EXPECT_EQ(scene.substr(scene.size() - inMapBox.size()), inMapBox);
}

TEST_F(POVRaySceneWithMap, AFilledSurfaceWithoutTrianglesWritesNoMesh) {
  CrystalViewState view;
  view.mShowCrystal = false;
  // The contour lies far above the map's highest density of 12, so there is nothing to enclose.
  const std::vector<POVRayMapSurface> surfaces = {{map.get(), 1e6f, {1, 0, 0, 1}, false}};
  const std::string scene = Scene(*crystal, view, surfaces);
  EXPECT_EQ(scene.find("   mesh"), std::string::npos);
  EXPECT_EQ(Occurrences(scene, "#macro MarvaneMeshTriangle"), 1u);
}

// The POV-Ray binary on the search path, or "" when there is none.
std::string FindPOVRay() {
  // getenv returns null when PATH is unset, and a string must not be built from a null pointer.
  const char* path = std::getenv("PATH");
  std::istringstream directories(path ? path : "");
  for (std::string directory; std::getline(directories, directory, ':');) {
    const std::string candidate = directory + "/povray";
    if (!directory.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

TEST_F(POVRaySceneWithMap, POVRayParsesAWrittenScene) {
  const std::string povray = FindPOVRay();
  if (povray.empty()) GTEST_SKIP() << "povray is not installed (scripts/setup installs it): the scene is not parsed";
  CrystalViewState view;
  view.mOrientation = AboutAxis({0.3f, 1, 0.2f}, 120);
  const std::vector<POVRayMapSurface> surfaces = {{map.get(), 1.0f, {0, 0, 1, 0.5f}, true},
                                                  {map.get(), 2.0f, {1, 0, 0, 1}, false},
                                                  {map.get(), 1e6f, {0, 1, 0, 1}, false}};
  ASSERT_TRUE(WritePOVRaySceneFile("scene.pov", *crystal, view, surfaces));
  // -D turns the preview off, and 32 x 24 keeps the 4/3 shape in a tiny image. Setting HOME to the
  // working directory keeps the user's own POV-Ray settings out. The quotes allow blanks in the
  // path, and the log feeds the failure message.
  const std::string command = "HOME=. '" + povray + "' -D +Iscene.pov +Oscene.png +W32 +H24 > povray.log 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile("povray.log");
}

TEST_F(POVRaySceneWithMap, AnUnwritablePathIsReported) {
  // Has to exist before the write: the constructor clears old messages and installs the recording
  // hook, and the destructor puts the previous hook back.
  MessageRecorder messages;
  EXPECT_FALSE(WritePOVRaySceneFile("no/such/directory/scene.pov", *crystal, CrystalViewState(), {}));
  ASSERT_EQ(MessageRecorder::Messages().size(), 1u);
  EXPECT_EQ(MessageRecorder::Messages()[0], "Error opening file: no/such/directory/scene.pov");
}

} // namespace
} // namespace Marvane
