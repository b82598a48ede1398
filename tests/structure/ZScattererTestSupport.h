// Helpers of the Z-matrix scatterer tests: a reference construction of atoms
// from internal coordinates, in double precision and by another method than
// the library's (the natural-extension reference frame), and the geometric
// measures that check it.
#pragma once

#include <array>
#include <cmath>
#include <string>

#include "CrystalTestSupport.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"

namespace ZMatrixTest {

using Vec3 = std::array<double, 3>;

inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 Scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Unit(const Vec3& a) { return Scale(a, 1 / Norm(a)); }

inline double Distance(const Vec3& a, const Vec3& b) { return Norm(Sub(a, b)); }

// The angle at b between a and c, radians.
inline double Angle(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u = Sub(a, b), v = Sub(c, b);
  return std::atan2(Norm(Cross(u, v)), Dot(u, v));
}

// The dihedral angle p0-p1-p2-p3 in the usual (IUPAC) convention: positive
// when, looking along p1 -> p2, the bond to p0 turns clockwise onto the bond
// to p3. In (-pi, pi].
inline double Dihedral(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  const Vec3 b0 = Sub(p0, p1);
  const Vec3 b1 = Unit(Sub(p2, p1));
  const Vec3 b2 = Sub(p3, p2);
  const Vec3 v = Sub(b0, Scale(b1, Dot(b0, b1)));
  const Vec3 w = Sub(b2, Scale(b1, Dot(b2, b1)));
  return std::atan2(Dot(Cross(b1, v), w), Dot(v, w));
}

// The difference of two angles brought into (-pi, pi].
inline double AngleDifference(double a, double b) {
  double d = std::fmod(a - b, 2 * M_PI);
  if (d > M_PI) d -= 2 * M_PI;
  if (d <= -M_PI) d += 2 * M_PI;
  return d;
}

// The atom at distance length from bond, with the angle theta at bond to
// angleAtom and the dihedral tau (atom, bond, angleAtom, dihedralAtom):
// natural-extension reference frame.
inline Vec3 PlaceByNeRF(const Vec3& dihedralAtom, const Vec3& angleAtom, const Vec3& bond, double length,
                        double theta, double tau) {
  const Vec3 bc = Unit(Sub(bond, angleAtom));
  const Vec3 n = Unit(Cross(Sub(angleAtom, dihedralAtom), bc));
  const Vec3 m = Cross(n, bc);
  const Vec3 local = {-length * std::cos(theta), length * std::sin(theta) * std::cos(tau),
                      length * std::sin(theta) * std::sin(tau)};
  return Add(bond, Add(Scale(bc, local[0]), Add(Scale(m, local[1]), Scale(n, local[2]))));
}

// The orientation R_chi (R_phi R_psi) applied to v.
inline Vec3 Orient(double phi, double chi, double psi, const Vec3& v) {
  const Vec3 a = {v[0], std::cos(psi) * v[1] - std::sin(psi) * v[2], std::sin(psi) * v[1] + std::cos(psi) * v[2]};
  const Vec3 b = {std::cos(phi) * a[0] - std::sin(phi) * a[1], std::sin(phi) * a[0] + std::cos(phi) * a[1], a[2]};
  return {std::cos(chi) * b[0] - std::sin(chi) * b[2], b[1], std::sin(chi) * b[0] + std::cos(chi) * b[2]};
}

inline Vec3 RowPosition(const Marvane::ZScatterer& s, int i) {
  return {s.GetAtomOrthX(i), s.GetAtomOrthY(i), s.GetAtomOrthZ(i)};
}

inline Vec3 Orthonormal(const Marvane::Crystal& crystal, float x, float y, float z) {
  crystal.FracToOrth(x, y, z);
  return {x, y, z};
}

// A Z-matrix scatterer of the crystal (owned by it), built quietly.
inline Marvane::ZScatterer* AddZScatterer(Marvane::Crystal& crystal, const std::string& name, float x = 0,
                                          float y = 0, float z = 0, float phi = 0, float chi = 0, float psi = 0) {
  auto* s = new Marvane::ZScatterer(name, &crystal, x, y, z, phi, chi, psi);
  crystal.AddScatterer(s);
  return s;
}

} // namespace ZMatrixTest
