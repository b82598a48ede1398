/*
 * Turns a pointer drag into a rotation, with quaternions stored as x, y, z, w. TrackballRotation
 * lifts both pointer positions onto a surface with ProjectToTrackball and derives an axis and an
 * angle from them. ComposeRotations joins two such turns, and RotationMatrixFromQuaternion expands
 * one into 16 numbers.
 */
#include "view/Trackball.h"

#include <algorithm>
#include <cmath>

namespace Marvane {
namespace {

// Compositions since the last renormalisation, shared by every view.
int gCompositionsSinceRenormalisation = 0;
constexpr int kRenormalisationPeriod = 97;

Vector3 Difference(const Vector3& a, const Vector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vector3 Sum(const Vector3& a, const Vector3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vector3 Scaled(const Vector3& v, float s) { return {v[0] * s, v[1] * s, v[2] * s}; }
float Dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(const Vector3& v) { return std::sqrt(Dot(v, v)); }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vector3 VectorPart(const Quaternion& q) { return {q[0], q[1], q[2]}; }

} // namespace

float ProjectToTrackball(float radius, float x, float y) {
  const float d = std::sqrt(x * x + y * y);
  // A sphere near the centre, a hyperbolic sheet outside. Both give radius / sqrt(2) where they
  // meet, so the depth does not jump. For radius 1, d = 0.6 gives 0.8 and d = 2 gives 0.25.
  if (d < radius * 0.70710678118654752440f) return std::sqrt(radius * radius - d * d);
  const float t = radius / 1.41421356237309504880f;
  return t * t / d;
}

Quaternion TrackballRotation(float p1x, float p1y, float p2x, float p2y) {
  if (p1x == p2x && p1y == p2y) return kIdentityRotation;
  const Vector3 p1 = {p1x, p1y, ProjectToTrackball(kTrackballSize, p1x, p1y)};
  const Vector3 p2 = {p2x, p2y, ProjectToTrackball(kTrackballSize, p2x, p2y)};
  const Vector3 axis = Cross(p2, p1);
  // Half the chord over the radius is the sine of half the angle: a chord of one radius gives 0.5,
  // hence 60 degrees. Points far out on the sheet can exceed 1, which asin does not accept.
  const float t = std::clamp(Length(Difference(p1, p2)) / (2.0f * kTrackballSize), -1.0f, 1.0f);
  return AxisAngleToQuaternion(axis, 2.0f * std::asin(t));
}

Quaternion AxisAngleToQuaternion(Vector3 axis, float phi) {
  // The axis must not have zero length; TrackballRotation returns early for equal points.
  axis = Scaled(axis, 1.0f / Length(axis));
  const Vector3 v = Scaled(axis, std::sin(phi / 2.0f));
  return {v[0], v[1], v[2], std::cos(phi / 2.0f)};
}

Quaternion ComposeRotations(const Quaternion& q1, const Quaternion& q2) {
  const Vector3 t1 = Scaled(VectorPart(q1), q2[3]);
  const Vector3 t2 = Scaled(VectorPart(q2), q1[3]);
  // The order in this cross product makes the result q2 * q1: q1 turns first, then q2.
  const Vector3 t3 = Cross(VectorPart(q2), VectorPart(q1));
  const Vector3 v = Sum(t3, Sum(t1, t2));
  Quaternion combined = {v[0], v[1], v[2], q1[3] * q2[3] - Dot(VectorPart(q1), VectorPart(q2))};
  if (++gCompositionsSinceRenormalisation > kRenormalisationPeriod) {
    gCompositionsSinceRenormalisation = 0;
    const float squaredNorm =
        combined[0] * combined[0] + combined[1] * combined[1] + combined[2] * combined[2] + combined[3] * combined[3];
    for (float& c : combined) c /= squaredNorm;
  }
  return combined;
}

RotationMatrix RotationMatrixFromQuaternion(const Quaternion& q) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // Expects a unit quaternion. Read by rows it turns column vectors by q; read by columns, as
  // OpenGL does, it is the inverse turn.
  return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (z * x + y * w), 0,
          2 * (x * y + z * w), 1 - 2 * (z * z + x * x), 2 * (y * z - x * w), 0,
          2 * (z * x - y * w), 2 * (y * z + x * w), 1 - 2 * (y * y + x * x), 0,
          0, 0, 0, 1};
}

} // namespace Marvane
