// Quaternion products, rotations and normalisation.
#include <gtest/gtest.h>

#include <cmath>

#include "molecule/Quaternion.h"

using namespace Marvane;

namespace {

// A tolerance of 0 demands exact equality, which the tests use where the result must come out
// without rounding.
void ExpectComponents(const Quaternion& q, double q0, double q1, double q2, double q3, double tolerance = 1e-6) {
  EXPECT_NEAR(q.Q0(), q0, tolerance);
  EXPECT_NEAR(q.Q1(), q1, tolerance);
  EXPECT_NEAR(q.Q2(), q2, tolerance);
  EXPECT_NEAR(q.Q3(), q3, tolerance);
}

// RotateVector overwrites its arguments, so x, y and z are taken by value: the copies go in as the
// vector and come back as the result.
void ExpectRotated(const Quaternion& q, float x, float y, float z, double ex, double ey, double ez) {
  q.RotateVector(x, y, z);
  EXPECT_NEAR(x, ex, 1e-6);
  EXPECT_NEAR(y, ey, 1e-6);
  EXPECT_NEAR(z, ez, 1e-6);
}

TEST(Quaternion, DefaultIsTheUnitIdentity) {
  const Quaternion q;
  EXPECT_EQ(q.Q0(), 1.f);
  EXPECT_EQ(q.Q1(), 0.f);
  EXPECT_EQ(q.Q2(), 0.f);
  EXPECT_EQ(q.Q3(), 0.f);
  EXPECT_TRUE(q.IsUnitQuaternion());
  float x = 1.5f, y = -2.25f, z = 3.125f;
  q.RotateVector(x, y, z);
  // Exact comparison works because the identity must leave the vector untouched and all three
  // values are exact in binary.
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(y, -2.25f);
  EXPECT_EQ(z, 3.125f);
}

TEST(Quaternion, RotationIsRightHandedAndTheAxisNeedNotBeUnit) {
  const Quaternion q = Quaternion::RotationQuaternion(float(M_PI / 2), 0, 0, 1);
  // The components hold the half angle: for a quarter turn, cos 45 = sin 45 = sqrt(0.5).
  ExpectComponents(q, std::sqrt(0.5), 0, 0, std::sqrt(0.5));
  ExpectRotated(q, 1, 0, 0, 0, 1, 0);
  ExpectRotated(q, 0, 1, 0, -1, 0, 0);
  const Quaternion longAxis = Quaternion::RotationQuaternion(float(M_PI / 2), 0, 0, 2);
  // Doubling the axis must change neither the angle nor a single bit of the components.
  EXPECT_EQ(longAxis.Q0(), q.Q0());
  EXPECT_EQ(longAxis.Q1(), q.Q1());
  EXPECT_EQ(longAxis.Q2(), q.Q2());
  EXPECT_EQ(longAxis.Q3(), q.Q3());
}

TEST(Quaternion, RotationAgreesWithRodriguesFormula) {
  // The axis has length sqrt(5.25), about 2.29, so the formula needs it divided by n first, while
  // the quaternion gets it as it is.
  const double angle = 1.1, ax = 1, ay = -2, az = 0.5;
  const Quaternion q = Quaternion::RotationQuaternion(float(angle), float(ax), float(ay), float(az));
  const double n = std::sqrt(ax * ax + ay * ay + az * az);
  const double kx = ax / n, ky = ay / n, kz = az / n;
  const double vx = 0.3, vy = 1.7, vz = -2.2;
  // v cos a + (k x v) sin a + k (k.v)(1 - cos a)
  const double c = std::cos(angle), s = std::sin(angle), kv = kx * vx + ky * vy + kz * vz;
  const double ex = vx * c + (ky * vz - kz * vy) * s + kx * kv * (1 - c);
  const double ey = vy * c + (kz * vx - kx * vz) * s + ky * kv * (1 - c);
  const double ez = vz * c + (kx * vy - ky * vx) * s + kz * kv * (1 - c);
  float x = float(vx), y = float(vy), z = float(vz);
  q.RotateVector(x, y, z);
  EXPECT_NEAR(x, ex, 1e-5);
  EXPECT_NEAR(y, ey, 1e-5);
  EXPECT_NEAR(z, ez, 1e-5);
}

TEST(Quaternion, ProductRotatesByTheRightFactorFirst) {
  Quaternion q = Quaternion::RotationQuaternion(float(M_PI / 2), 0, 0, 1);
  q *= Quaternion::RotationQuaternion(float(M_PI / 2), 1, 0, 0);
  // About x first, (0, 1, 0) goes to (0, 0, 1), which the turn about z leaves alone. The opposite
  // order would end at (-1, 0, 0), so this tells the two apart.
  ExpectRotated(q, 0, 1, 0, 0, 0, 1);
  ExpectRotated(q, 1, 0, 0, 0, 1, 0);
}

TEST(Quaternion, ProductIsHamiltonsAndAlwaysNormalised) {
  // (1, 2, 3, 4) x (5, 6, 7, 8) = (-60, 12, 30, 24), norm sqrt(5220).
  Quaternion a(1, 2, 3, 4, false);
  const Quaternion b(5, 6, 7, 8, false);
  a *= b;
  const double n = std::sqrt(5220.0);
  ExpectComponents(a, -60 / n, 12 / n, 30 / n, 24 / n);
  // The product has norm 1 by now, yet the flag given at construction still stands: the answer is
  // not worked out from the components.
  EXPECT_FALSE(a.IsUnitQuaternion());
  // Not commutative: (5, 6, 7, 8) x (1, 2, 3, 4) = (-60, 20, 14, 32).
  Quaternion c(5, 6, 7, 8, false);
  c *= Quaternion(1, 2, 3, 4, false);
  ExpectComponents(c, -60 / n, 20 / n, 14 / n, 32 / n);
}

TEST(Quaternion, UnitFlagDecidesConstructionNormalisation) {
  const Quaternion unit(2, 0, 0, 0, true);
  ExpectComponents(unit, 1, 0, 0, 0, 0);
  const Quaternion scaled(2, 0, 0, 0, false);
  ExpectComponents(scaled, 2, 0, 0, 0, 0);
  EXPECT_FALSE(scaled.IsUnitQuaternion());
  // No division by the norm: a vector comes back four times longer.
  ExpectRotated(scaled, 1, -2, 3, 4, -8, 12);
  // The norm is sqrt(4) = 2, so each component becomes 1 / 2.
  Quaternion general(1, 1, 1, 1, true);
  ExpectComponents(general, 0.5, 0.5, 0.5, 0.5);
}

TEST(Quaternion, DegenerateInputsGiveTheIdentity) {
  const Quaternion noAxis = Quaternion::RotationQuaternion(1.0f, 0, 0, 0);
  ExpectComponents(noAxis, 1, 0, 0, 0, 0);
  // A zero norm cannot be divided by; both Normalize and the constructor with the unit flag fall
  // back to (1, 0, 0, 0).
  Quaternion zero(0, 0, 0, 0, false);
  zero.Normalize();
  ExpectComponents(zero, 1, 0, 0, 0, 0);
  const Quaternion zeroUnit(0, 0, 0, 0, true);
  ExpectComponents(zeroUnit, 1, 0, 0, 0, 0);
}

TEST(Quaternion, ComponentReferencesWriteInPlaceWithoutNormalising) {
  Quaternion q;
  // The default quaternion counts as unit, but writing through the references leaves the norm at 2
  // until something normalises it.
  q.Q0() = 0;
  q.Q3() = 2;
  ExpectComponents(q, 0, 0, 0, 2, 0);
  // A half turn about z scaled by 4.
  ExpectRotated(q, 1, 0, 0, -4, 0, 0);
}

} // namespace
