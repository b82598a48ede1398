// Quaternion: the orientation of a molecule, scalar component first. A unit
// quaternion (q0, q1, q2, q3) = (cos(a/2), sin(a/2) * axis) rotates by the
// angle a about the axis. The molecule's four orientation parameters point
// at the components, so a parameter move changes one component in place and
// no normalisation follows from it.
#pragma once

#include <istream>
#include <ostream>

namespace Marvane {

class XMLZynTag;

class Quaternion {
public:
  // The identity (1, 0, 0, 0), meant to stay a unit quaternion.
  Quaternion() = default;
  // Stores the components; normalises when unit is set.
  Quaternion(float q0, float q1, float q2, float q3, bool unit = true);

  // The unit quaternion of a right-handed rotation by angle (radians) about
  // (vx, vy, vz), which need not be of unit length. A zero axis gives the
  // identity: there is no axis to turn about.
  static Quaternion RotationQuaternion(float angle, float vx, float vy, float vz);

  // This becomes this x r (Hamilton product), then is normalised whatever
  // the unit flag: rotating with the result rotates by r first, then by the
  // old this.
  Quaternion& operator*=(const Quaternion& r);
  // Rotates (x, y, z) in place: the vector part of q (0, x, y, z) q*. There
  // is no division by |q|^2, so a quaternion of norm m also scales by m^2.
  void RotateVector(float& x, float& y, float& z) const;
  // Divides the components by the norm. A zero (or non-finite) quaternion,
  // which has no direction, becomes the identity.
  void Normalize();

  const float& Q0() const { return mQ0; }
  const float& Q1() const { return mQ1; }
  const float& Q2() const { return mQ2; }
  const float& Q3() const { return mQ3; }
  float& Q0() { return mQ0; }
  float& Q1() { return mQ1; }
  float& Q2() { return mQ2; }
  float& Q3() { return mQ3; }
  bool IsUnitQuaternion() const { return mIsUnit; }

  // The empty "Quaternion" element (Q0..Q3, IsUnitQuaternion) on its own
  // line, numbers in the stream's precision; and its reading from the tag
  // alone. With the unit flag set the reader normalises a quaternion whose
  // norm is off 1 by more than six-digit text explains (1e-5), so a saved
  // orientation reads back to the same text. The reader passes over the
  // rest of the element. Written in xml/MoleculeXML.cpp.
  void XMLOutput(std::ostream& os, int indent) const;
  void XMLInput(std::istream& is, const XMLZynTag& tag);

private:
  float mQ0 = 1;
  float mQ1 = 0;
  float mQ2 = 0;
  float mQ3 = 0;
  bool mIsUnit = true;
};

} // namespace Marvane
