/*
 * Builds, chains and applies rotations held as four floats. RotationQuaternion and operator*= both
 * finish in Normalize, so rounding does not build up over many products. RotateVector uses the
 * components as they stand.
 */
#include "molecule/Quaternion.h"

#include <cmath>

namespace Marvane {

Quaternion::Quaternion(float q0, float q1, float q2, float q3, bool unit)
    : mQ0(q0), mQ1(q1), mQ2(q2), mQ3(q3), mIsUnit(unit) {
  if (mIsUnit) Normalize();
}

Quaternion Quaternion::RotationQuaternion(float angle, float vx, float vy, float vz) {
  const float n = std::sqrt(vx * vx + vy * vy + vz * vz);
  if (!(n > 0)) return Quaternion();
  const float s = std::sin(angle / 2);
  const float c = std::cos(angle / 2);
  return Quaternion(c, s * vx / n, s * vy / n, s * vz / n, true);
}

Quaternion& Quaternion::operator*=(const Quaternion& r) {
  const float a0 = mQ0, a1 = mQ1, a2 = mQ2, a3 = mQ3;
  mQ0 = a0 * r.mQ0 - a1 * r.mQ1 - a2 * r.mQ2 - a3 * r.mQ3;
  mQ1 = a0 * r.mQ1 + a1 * r.mQ0 + a2 * r.mQ3 - a3 * r.mQ2;
  mQ2 = a0 * r.mQ2 + a2 * r.mQ0 - a1 * r.mQ3 + a3 * r.mQ1;
  mQ3 = a0 * r.mQ3 + a3 * r.mQ0 + a1 * r.mQ2 - a2 * r.mQ1;
  Normalize();
  return *this;
}

// With q = (0.7071, 0, 0, 0.7071), a quarter turn about z, the vector (1, 0, 0) gives t = (0,
// 0.7071, 0.7071, 0) and ends as (0, 1, 0).
void Quaternion::RotateVector(float& x, float& y, float& z) const {
  // t = q (0, x, y, z), then the vector part of t q*.
  const float t0 = -mQ1 * x - mQ2 * y - mQ3 * z;
  const float t1 = mQ0 * x + mQ2 * z - mQ3 * y;
  const float t2 = mQ0 * y - mQ1 * z + mQ3 * x;
  const float t3 = mQ0 * z + mQ1 * y - mQ2 * x;
  x = -t0 * mQ1 + t1 * mQ0 - t2 * mQ3 + t3 * mQ2;
  y = -t0 * mQ2 + t2 * mQ0 + t1 * mQ3 - t3 * mQ1;
  z = -t0 * mQ3 + t3 * mQ0 - t1 * mQ2 + t2 * mQ1;
}

void Quaternion::Normalize() {
  const float m = std::sqrt(mQ0 * mQ0 + mQ1 * mQ1 + mQ2 * mQ2 + mQ3 * mQ3);
  // The negated test also catches a NaN norm. Components near 1e20 overflow when squared, so they
  // end as the identity too.
  if (!(m > 0) || std::isinf(m)) {
    mQ0 = 1;
    mQ1 = mQ2 = mQ3 = 0;
    return;
  }
  mQ0 /= m;
  mQ1 /= m;
  mQ2 /= m;
  mQ3 /= m;
}

} // namespace Marvane
