#include "refobj/Units.h"
#include "view/Trackball.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace Marvane {
namespace {

// Applies a row-major 4x4 matrix to a column vector (the rotation part).
Vector3 Apply(const RotationMatrix& m, const Vector3& v) {
  Vector3 out{};
  for (int i = 0; i < 3; ++i) out[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2];
  return out;
}

Quaternion RandomUnitQuaternion(std::mt19937& random) {
  std::normal_distribution<float> normal;
  Quaternion q = {normal(random), normal(random), normal(random), normal(random)};
  const float norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (float& c : q) c /= norm;
  return q;
}

TEST(Trackball, EqualPointsGiveExactlyTheIdentity) {
  const float points[][2] = {{0, 0}, {0.3f, -0.2f}, {-0.9f, 0.9f}, {2.5f, 1.0f}};
  for (const auto& p : points) {
    const Quaternion q = TrackballRotation(p[0], p[1], p[0], p[1]);
    EXPECT_EQ(q, kIdentityRotation) << p[0] << "," << p[1];
  }
}

TEST(Trackball, SmallDragsFromTheCentreTurnAboutTheExpectedAxis) {
  // A step of 0.05 from the centre: sin(phi/2) = |P1 - P2| / 1.6 = 0.031265.
  struct Case {
    float endX, endY;
    Quaternion expected;
  } cases[] = {
      {0.05f, 0, {0, -0.031265f, 0, 0.999511f}},
      {-0.05f, 0, {0, 0.031265f, 0, 0.999511f}},
      {0, 0.05f, {0.031265f, 0, 0, 0.999511f}},
      {0, -0.05f, {-0.031265f, 0, 0, 0.999511f}},
  };
  for (const Case& c : cases) {
    const Quaternion q = TrackballRotation(0, 0, c.endX, c.endY);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], c.expected[i], 2e-6) << c.endX << "," << c.endY << " [" << i << "]";
  }
}

TEST(Trackball, ProjectsOntoTheSphereNearTheCentreAndTheSheetBeyond) {
  const float r = kTrackballSize;
  struct Case {
    float x, y, z;
  } cases[] = {
      {0, 0, r},
      {0.3f, 0.4f, std::sqrt(r * r - 0.25f)},   // d = 0.5, on the sphere
      {0.6f, 0.8f, 0.32f / 1.0f},               // d = 1, on the sheet
      {1.0f, 1.0f, 0.32f / std::sqrt(2.0f)},    // a window corner: still above 0
  };
  for (const Case& c : cases) EXPECT_NEAR(ProjectToTrackball(r, c.x, c.y), c.z, 1e-6) << c.x << "," << c.y;
  // The two surfaces meet where the sphere gives way to the sheet.
  const float edge = r * 0.70710678f;
  EXPECT_NEAR(ProjectToTrackball(r, edge - 1e-4f, 0), ProjectToTrackball(r, edge + 1e-4f, 0), 1e-3);
}

TEST(Trackball, FarApartPointsAreClampedToAHalfTurn) {
  const Quaternion q = TrackballRotation(-2.0f, 0, 2.0f, 0);
  EXPECT_NEAR(q[3], 0.0f, 1e-6);  // cos(90 degrees): the rotation is 180 degrees
  EXPECT_NEAR(std::fabs(q[1]), 1.0f, 1e-6);
}

TEST(Trackball, AxisAngleNormalisesTheAxis) {
  const Quaternion q = AxisAngleToQuaternion({0, 0, 5}, kPi / 2);
  EXPECT_NEAR(q[0], 0, 1e-7);
  EXPECT_NEAR(q[1], 0, 1e-7);
  EXPECT_NEAR(q[2], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(q[3], std::sqrt(0.5f), 1e-6);
}

TEST(Trackball, RotationMatrixTurnsVectorsAsTheQuaternionDoes) {
  // A quarter turn about z carries x onto y and y onto -x (column vectors).
  const RotationMatrix m = RotationMatrixFromQuaternion(AxisAngleToQuaternion({0, 0, 1}, kPi / 2));
  const Vector3 x = Apply(m, {1, 0, 0}), y = Apply(m, {0, 1, 0});
  EXPECT_NEAR(x[0], 0, 1e-6);
  EXPECT_NEAR(x[1], 1, 1e-6);
  EXPECT_NEAR(y[0], -1, 1e-6);
  EXPECT_NEAR(y[1], 0, 1e-6);
  // The last row and column are those of a pure rotation.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m[4 * i + 3], 0.0f);
    EXPECT_EQ(m[12 + i], 0.0f);
  }
  EXPECT_EQ(m[15], 1.0f);
}

TEST(Trackball, CompositionAppliesTheFirstRotationFirst) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 50; ++trial) {
    const Quaternion q1 = RandomUnitQuaternion(random), q2 = RandomUnitQuaternion(random);
    const RotationMatrix both = RotationMatrixFromQuaternion(ComposeRotations(q1, q2));
    const RotationMatrix m1 = RotationMatrixFromQuaternion(q1), m2 = RotationMatrixFromQuaternion(q2);
    const Vector3 v = {0.3f, -0.5f, 0.8f};
    const Vector3 expected = Apply(m2, Apply(m1, v)), got = Apply(both, v);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-5) << trial;
  }
}

TEST(Trackball, OnlyEveryNinetyEighthCompositionRenormalises) {
  // Composing the identity onto (0, 0, 0, 2) gives (0, 0, 0, 2) unless the
  // call renormalises, which divides by the squared norm 4. The counter is
  // shared by the whole program, so its phase is found, not assumed.
  const Quaternion doubled = {0, 0, 0, 2};
  std::vector<int> renormalisingCalls;
  for (int call = 0; call < 3 * 98; ++call) {
    const Quaternion q = ComposeRotations(kIdentityRotation, doubled);
    if (q[3] == 0.5f) {
      renormalisingCalls.push_back(call);
    } else {
      EXPECT_EQ(q, doubled) << call;
    }
  }
  ASSERT_EQ(renormalisingCalls.size(), 3u);
  EXPECT_EQ(renormalisingCalls[1] - renormalisingCalls[0], 98);
  EXPECT_EQ(renormalisingCalls[2] - renormalisingCalls[1], 98);
}

} // namespace
} // namespace Marvane
