// Angles are kept in radians and shown in degrees (files, reports, the GUI).
// The one definition of pi and of the two conversions: float for float
// arithmetic, double where a conversion is done in double.
#pragma once

namespace Marvane {

constexpr double kPiDouble = 3.14159265358979323846;
constexpr double kTwoPiDouble = 2 * kPiDouble;
constexpr double kRadToDegDouble = 57.29577951308232;
constexpr double kDegToRadDouble = 0.017453292519943295;

constexpr float kPi = float(kPiDouble);
constexpr float kTwoPi = float(2 * kPiDouble);
// The display scale of angles: degrees shown for radians stored.
constexpr float kRadToDeg = float(kRadToDegDouble);
constexpr float kDegToRad = float(kDegToRadDouble);

// The float forms are the values files and tests have always seen.
static_assert(kPi == 3.1415927f && kTwoPi == 6.2831855f && kRadToDeg == 57.29578f, "angle constants changed");

} // namespace Marvane
