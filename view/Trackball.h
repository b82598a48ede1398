// The virtual trackball of the 3-D view: a pointer drag from one window
// position to another becomes the rotation that carries the first point of a
// virtual sphere (joined to a hyperbolic sheet away from the centre) onto the
// second, as a unit quaternion that is composed onto the view's orientation.
//
// Window positions are normalised: x from -1 (left) to +1 (right), y from -1
// (bottom) to +1 (top). Quaternions are (x, y, z, w), the scalar last.
#pragma once

#include <array>

namespace Marvane {

using Quaternion = std::array<float, 4>;
using Vector3 = std::array<float, 3>;
// Sixteen floats row after row (m[0][0], m[0][1], ... m[3][3]), handed
// unchanged to OpenGL's matrix multiplication.
using RotationMatrix = std::array<float, 16>;

constexpr Quaternion kIdentityRotation = {0, 0, 0, 1};
// Radius of the virtual sphere in normalised window units.
constexpr float kTrackballSize = 0.8f;

// Height of the trackball surface above (x, y): the sphere of the given
// radius near the centre, the hyperbolic sheet z = (radius^2 / 2) / d beyond
// d = radius / sqrt(2), where the two meet.
float ProjectToTrackball(float radius, float x, float y);

// The rotation for a drag from (p1x, p1y) to (p2x, p2y); exactly the identity
// when the two points are equal.
Quaternion TrackballRotation(float p1x, float p1y, float p2x, float p2y);

// The rotation by phi (radians) about axis (normalised first).
Quaternion AxisAngleToQuaternion(Vector3 axis, float phi);

// The rotation q1 followed by q2 (the quaternion product q2 q1). Float errors
// accumulate over many drags, so every 98th call in the whole program divides
// its result by its squared norm.
Quaternion ComposeRotations(const Quaternion& q1, const Quaternion& q2);

// The 4x4 rotation matrix of q, row-major.
RotationMatrix RotationMatrixFromQuaternion(const Quaternion& q);

} // namespace Marvane
