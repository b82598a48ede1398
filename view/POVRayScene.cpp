/*
 * Writes the crystal and its contour surfaces as a POV-Ray scene that follows the 3-D view. The
 * view's quaternion becomes three angles, declared by name near the head of the scene and then
 * used to turn camera and light about the look-at point. Output order matters: the angles come
 * before the camera, and each surface's triangle macro comes before its mesh. Text goes straight
 * to the output stream, but a filled mesh is first collected in memory to see whether it has
 * triangles.
 */
#include "refobj/Units.h"
#include "view/POVRayScene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "refobj/MarvaneException.h"
#include "refobj/vector/Format.h"
#include "structure/Crystal.h"
#include "view/UnitCellMapImport.h"

namespace Marvane {
namespace {

const char* const kPOVRayHomePage = "https://www.povray.org";
const char* const kPOVRayDocumentation = "https://www.povray.org/documentation/";

// atan(numerator / denominator) in degrees over the full circle (180 added
// for a negative denominator); the right angle, of the numerator's sign,
// when the denominator vanishes: that one is already the angle over the full
// circle, whichever side of 0 the denominator's rounding fell.
float FullAngle(float numerator, float denominator) {
  if (std::fabs(denominator) <= 1e-6f) return numerator > 0 ? 90.0f : -90.0f;
  // The arctangent alone covers -90 to 90. With both arguments at -0.5 it gives 45, corrected to
  // 225; 0.5 over -0.5 gives -45, corrected to 135. Results therefore run from -90 to 270.
  float angle = std::atan(numerator / denominator) * kRadToDeg;
  if (denominator < 0) angle += 180;
  return angle + 0.0f;  // no "-0" in the file
}

// Below this cosine of the pitch, the yaw's and the roll's terms are mostly
// rounding: the camera is pitched a quarter turn, where yaw and roll turn
// about one axis (only their sum or difference counts).
constexpr float kQuarterTurnPitchCosine = 1e-3f;

// Each line is a POV-Ray comment, so the header does not alter the scene. The notes quote the
// angle names and the 'right' vector that WriteCameraAndLight() writes, so change the two
// together.
void WriteHeader(std::ostream& os) {
  const char* const notes[] = {
      "//",
      "// Example command line to produce an anti-aliase 640x480 image: ",
      "//      povray +Ifile.pov +.pov +W640 +H480 +A +Q11",
      "//   You can add '+UA' at the end to have a transparent background",
      "//   You can add '+kff10' to generate 10 rotated images for an animation",
      "//   (see the 'clock' in the 'OrientPitch' definition below)",
      "//",
      "// Notes:",
      "//  - This POVRay file is written to produce a 4/3 image, e.g. 640x480",
      "//    If your image in the VESK 3D view was not 4/3, some parts may be cut",
      "//    You can then get the full structure by increasing the 'angle' ",
      "//    (viewing angle) in the camera settings below.",
      "//    You can change the aspect ratio (e.g. to produce a square image)",
      "//    by changing the 'right  <-1.33,0,0>' statement in the camera definition",
      "//  - You can change the orientation of the view by changing the",
      "//    OrientRoll, OrientPitch and OrientYaw angles just below (in degrees)",
      "//  - You can change the aspects of atoms by altering the macros below.",
      "//    The radius of atoms is by default 1/3 of their tabulated atomic radius,",
      "//    i.e. as in the VESK/Marvane 3D Crystal view. To modify this you can",
      "//    change the second line of the 'MarvaneAtom' macro to (e.g. for full radius):",
      "//    '{ <atomx,atomy,atomz>,atomr*1.0'",
      "//  - The colour of atoms, bonds (free and non-free torsions) can be changed",
      "//    in the 'GLOBAL DECLARATIONS FOR ATOMS & BONDS' section",
      "//  - Just for fun, you can try getting *very close* to one of the atoms,",
      "//    and, in the 'MarvaneAtom' macro at the end of the 'finish'",
      "//    statement, change the 'reflection' value to 1.0, ",
      "//    to get a mirror effect on the atoms...",
      "//",
  };
  os << "// This File was created by VESK/Marvane (" << kVeskHomePage << ")" << std::endl
     << "//" << std::endl
     << "// You can produce a ray-traced image using POV-Ray, freely available" << std::endl
     << "//from " << kPOVRayHomePage << std::endl;
  for (const char* line : notes) os << line << std::endl;
  os << "// See " << kPOVRayDocumentation << " for more options" << std::endl << "//" << std::endl << std::endl;
}

// The camera and the light turn together about the look-at point c.
void WriteTurnAbout(std::ostream& os, const Vector3& c) {
  // POV-Ray applies transformations in the order written: c moves to the origin, the turns follow,
  // and c moves back, which leaves c itself fixed. The order of the three rotations must match the
  // one OrientationAngles() solves for.
  os << "    translate   <" << -c[0] << "," << -c[1] << "," << -c[2] << ">" << std::endl
     << "    rotate  <OrientRoll,0,0>" << std::endl
     << "    rotate  <0,OrientPitch,0>" << std::endl
     << "    rotate  <0,0,OrientYaw>" << std::endl
     << "    translate   <" << c[0] << "," << c[1] << "," << c[2] << ">" << std::endl;
}

void WriteCameraAndLight(std::ostream& os, const Crystal& crystal, const CrystalViewState& view) {
  const POVRayOrientationAngles angles = OrientationAngles(view.mOrientation);
  // Named angles let one edit in the file turn camera and light alike. In an animation POV-Ray's
  // clock runs from 0 to 1 by default, which adds a full turn to the pitch; in a still image it is
  // 0 by default.
  os << "#declare OrientRoll=" << angles.roll << ";" << std::endl
     << "#declare OrientPitch=" << angles.pitch << "+360*clock;" << std::endl
     << "#declare OrientYaw=" << angles.yaw << ";" << std::endl
     << std::endl;
  const Vector3 c = view.LookAtPoint(crystal);
  // Before the turn the eye sits on the +z side of the look-at point at the view distance, as in
  // the model-view transform. A viewing angle of 15 degrees is written as 18.
  os << "camera" << std::endl
     << "{" << std::endl
     << "    location  <" << c[0] << "," << c[1] << "," << c[2] + view.mViewDistance << ">" << std::endl
     << "    look_at   <" << c[0] << "," << c[1] << "," << c[2] << ">" << std::endl
     << "    angle   " << 1.2f * view.mFieldOfView << std::endl  // the vertical angle widened for 4:3
     << "    right  <-1.33,0,0> //change handedness as in OpenGL, aspect ratio=4/3" << std::endl;
  WriteTurnAbout(os, c);
  os << "}" << std::endl
     << "light_source" << std::endl
     << "{" << std::endl
     << "   <" << -1000 << "," << 1000 << "," << 1000 << ">" << std::endl
     << "   colour rgb <1.0,1.0,1.0>" << std::endl
     << "   //shadowless" << std::endl;
  WriteTurnAbout(os, c);
  os << "}" << std::endl << std::endl << "background { colour rgb <0.0, 0.0, 0.0> }" << std::endl << std::endl;
}

// Three corners come first, then their three normals. Both kinds of surface declare this
// signature, so one mesh writer serves either and only the macro body differs.
const char* const kTriangleMacro =
    "#macro MarvaneMeshTriangle(x1,y1,z1,x2,y2,z2,x3,y3,z3,nx1,ny1,nz1,nx2,ny2,nz2,nx3,ny3,nz3)";

std::string Pigment(const SurfaceColour& colour) {
  std::ostringstream text;
  // Alpha is left out, so a surface's transparency does not reach the file. The separate stream
  // gives the numbers default formatting, whatever the state of the output stream.
  text << "pigment { colour rgb<" << colour[0] << "," << colour[1] << "," << colour[2] << ">}";
  return text.str();
}

// Each triangle drawn as three thin rods in the surface's colour.
void WriteWireframeSurface(std::ostream& os, const POVRayMapSurface& surface, const FractionalBox& box) {
  os << kTriangleMacro << std::endl;
  // The normals go unused here, and an edge shared by two triangles gets a rod from each.
  const char* const rods[3][2] = {{"x1,y1,z1", "x2,y2,z2"}, {"x2,y2,z2", "x3,y3,z3"}, {"x1,y1,z1", "x3,y3,z3"}};
  for (const auto& rod : rods)
    os << "   cylinder" << std::endl
       << "   {  <" << rod[0] << ">," << std::endl
       << "      <" << rod[1] << ">," << std::endl
       << "      0.01" << std::endl
       << "      finish {ambient 0.5 diffuse 0.4}" << std::endl
       << "      " << Pigment(surface.colour) << std::endl
       << "      no_shadow" << std::endl
       << "   }" << std::endl;
  os << "#end" << std::endl << std::endl;
  // The macro above holds this surface's colour, so it has to be declared anew for each wireframe
  // surface.
  surface.map->WritePOVRayMesh(os, surface.contour, box);
}

// One smooth mesh. POV-Ray refuses a mesh without triangles, so a surface
// that has none (a contour beyond the map's values) writes no mesh.
void WriteFilledSurface(std::ostream& os, const POVRayMapSurface& surface, const FractionalBox& box) {
  os << kTriangleMacro << std::endl
     << "      smooth_triangle" << std::endl
     << "       {<x1,y1,z1>,<nx1,ny1,nz1>" << std::endl
     << "        <x2,y2,z2>,<nx2,ny2,nz2>" << std::endl
     << "        <x3,y3,z3>,<nx3,ny3,nz3>}" << std::endl
     << "#end" << std::endl
     << std::endl;
  // Whether the mesh has content must be known before its block is opened, so the triangles are
  // buffered; memory use grows with the mesh.
  std::ostringstream triangles;
  surface.map->WritePOVRayMesh(triangles, surface.contour, box);
  if (triangles.str().empty()) {
    os << "   // no triangles at this contour" << std::endl;
    return;
  }
  os << "   mesh" << std::endl << "   {" << std::endl << triangles.str();
  // The texture follows the triangles, as POV-Ray's mesh syntax wants, and covers the whole mesh,
  // so the macro body needs no colour.
  os << "      texture" << std::endl
     << "      {" << std::endl
     << "         finish {ambient 0.5 diffuse 0.4}" << std::endl
     << "         " << Pigment(surface.colour) << std::endl
     << "      }" << std::endl
     << "      no_shadow" << std::endl
     << "   }" << std::endl;
}

} // namespace

POVRayOrientationAngles OrientationAngles(const Quaternion& orientation) {
  Quaternion q = orientation;
  const float norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // A quaternion of zero length or with a NaN or infinite component cannot be normalised; the
  // identity keeps NaN out of the file.
  if (std::isfinite(norm) && norm > 0)
    for (float& c : q) c /= norm;
  else
    q = kIdentityRotation;
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  POVRayOrientationAngles angles;
  // These are rotation matrix entries for a turn about x by roll, then y by pitch, then z by yaw.
  // For x = y = 0 and z = w = 0.7071 the sine is 1 and the cosine 0: yaw 90, pitch 0, roll 0.
  const float yawSine = 2 * (x * y + w * z), yawCosine = w * w + x * x - y * y - z * z;  // both times cos(pitch)
  // Rounding can push the sine just past 1, where asin would give NaN.
  angles.pitch = std::asin(std::clamp(-2 * (x * z - w * y), -1.0f, 1.0f)) * kRadToDeg + 0.0f;
  // With x = z = 0 and y = w = 0.7071 the pitch is 90 and both terms are 0, so this branch gives
  // yaw 0. The limit is met within about 0.06 degrees of the quarter turn.
  if (std::hypot(yawSine, yawCosine) < kQuarterTurnPitchCosine) {
    // The whole turn about that axis goes to the yaw, read from where the
    // orientation takes the y axis; no roll.
    angles.roll = 0;
    angles.yaw = std::atan2(-2 * (x * y - z * w), 1 - 2 * (z * z + x * x)) * kRadToDeg + 0.0f;
    return angles;
  }
  angles.yaw = FullAngle(yawSine, yawCosine);
  angles.roll = FullAngle(2 * (w * x + y * z), w * w - x * x - y * y + z * z);
  return angles;
}

void WritePOVRayScene(std::ostream& os, const Crystal& crystal, const CrystalViewState& view,
                      const std::vector<POVRayMapSurface>& surfaces) {
  StreamFormatGuard guard(os);
  WriteHeader(os);
  os << "// Description of Crystal :" << crystal.GetName() << std::endl
     << "global_settings { assumed_gamma 2.2 ambient_light rgb <1,1,1>}" << std::endl
     << std::endl;
  WriteCameraAndLight(os, crystal, view);

  POVRayViewOptions options;
  options.mXMin = view.mAtomBox[0], options.mXMax = view.mAtomBox[1];
  options.mYMin = view.mAtomBox[2], options.mYMax = view.mAtomBox[3];
  options.mZMin = view.mAtomBox[4], options.mZMax = view.mAtomBox[5];
  options.mShowNames = view.mShowAtomLabels;
  // A hidden crystal is left out, but the camera is still written, and so are the maps if shown.
  if (view.mShowCrystal) crystal.WritePOVRay(os, options);
  if (!view.mShowMaps) return;

  const FractionalBox mapBox = view.ContourBox();
  os << "/////////////////// FOURIER MAPS///////////////////////////" << std::endl;
  for (const POVRayMapSurface& surface : surfaces) {
    if (surface.wireframe)
      WriteWireframeSurface(os, surface, mapBox);
    else
      WriteFilledSurface(os, surface, mapBox);
  }
}

bool WritePOVRaySceneFile(const std::string& path, const Crystal& crystal, const CrystalViewState& view,
                          const std::vector<POVRayMapSurface>& surfaces) {
  // Opening empties an existing file at once. If it fails, the user is told here, so a caller that
  // gets false need not report it again.
  std::ofstream out(path, std::ios::trunc);
  if (!out) {
    InformUser("Error opening file: " + path);
    return false;
  }
  WritePOVRayScene(out, crystal, view, surfaces);
  return true;
}

} // namespace Marvane
