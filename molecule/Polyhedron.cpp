/*
 * Builds molecules shaped as regular coordination polyhedra: a central atom, corner atoms at a
 * given distance, and the restraints that describe the shape. Each public builder works out corner
 * coordinates and lists either edges or angles, and one shared function turns that description
 * into atoms, bonds and bond angles. The pair lists refer to atoms by index, with the centre as
 * atom 0 and the corners from 1 in the order given, so reordering corners means renumbering the
 * pairs. The caller receives a pointer to a newly allocated molecule.
 */
#include "molecule/Polyhedron.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "molecule/Molecule.h"
#include "refobj/MarvaneException.h"
#include "structure/ScatteringPower.h"

namespace Marvane {

namespace {

// Corner pairs, numbered as atom indices (corner i is atom i).
using Pairs = std::vector<std::pair<long, long>>;

// One regular shape: its corners and either its edge bonds (groups of one
// ideal length) or its corner-centre-corner angles.
struct Shape {
  // Counted from 0 here but from 1 in the pairs, because the centre is atom 0: corners[0] becomes
  // atom 1.
  std::vector<std::array<double, 3>> corners;
  std::vector<std::pair<double, Pairs>> edges;
  // In radians, and shared by all of anglePairs; it has no effect while that list is empty.
  double angle = 0;
  Pairs anglePairs;
};

// The same two numbers serve for bond lengths and for angles in radians.
constexpr float kSigma = 0.01f;
constexpr float kDelta = 0.05f;

// Turns a shape into a molecule. The scattering powers are checked before anything is allocated or
// their names are read, and builder only serves to name the calling function in the error message.
Molecule* BuildShape(const char* builder, Crystal& crystal, const std::string& name, const ScatteringPower* central,
                     const ScatteringPower* corner, float distance, const Shape& shape) {
  if (central == nullptr || corner == nullptr)
    throw MarvaneException(std::string(builder) + "(): polyhedron " + name +
                           " needs a central and a corner scattering power");
  Molecule* m = new Molecule(crystal, name);
  try {
    // Has to be added first: the bonds and angles below take atom 0 as the centre.
    m->AddAtom(0, 0, 0, central, central->GetName());
    // The name suffix equals the atom index, so the corner with suffix 3 is atom 3.
    for (size_t i = 0; i < shape.corners.size(); ++i)
      m->AddAtom(float(shape.corners[i][0]), float(shape.corners[i][1]), float(shape.corners[i][2]), corner,
                 corner->GetName() + std::to_string(i + 1));
    // Each corner is bonded to the centre at the full distance, whichever kind of restraint the
    // shape uses for the rest.
    for (long i = 1; i <= long(shape.corners.size()); ++i)
      m->AddBond(m->GetAtom(0L), m->GetAtom(i), distance, kSigma, kDelta, 1);
    for (const auto& edges : shape.edges)
      for (const auto& pair : edges.second)
        m->AddBond(m->GetAtom(pair.first), m->GetAtom(pair.second), float(edges.first), kSigma, kDelta, 1);
    // The centre is passed as the middle atom, so the restraint is on the corner-centre-corner
    // angle.
    for (const auto& pair : shape.anglePairs)
      m->AddBondAngle(m->GetAtom(pair.first), m->GetAtom(0L), m->GetAtom(pair.second), float(shape.angle), kSigma,
                      kDelta);
  } catch (...) {
    // A failure while adding atoms or restraints frees the half-built molecule, then passes the
    // exception on to the caller.
    delete m;
    throw;
  }
  return m;
}

} // namespace

Molecule* BuildTetrahedronMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                   const ScatteringPower* corner, float distance) {
  // Three-decimal constants: the corners lie within 0.06 % of distance and the
  // angles within 0.07 degrees of the restraints' 109.5 degrees.
  const double d = distance;
  Shape shape;
  shape.corners = {{0, 0, d}, {0, 0.943 * d, -0.333 * d}, {0.817 * d, -0.472 * d, -0.333 * d},
                   {-0.817 * d, -0.472 * d, -0.333 * d}};
  shape.angle = 1.9111355f;  // 109.5 degrees
  // All six pairs of the four corners, since every two corners of a tetrahedron form the same
  // angle at the centre.
  shape.anglePairs = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  return BuildShape("BuildTetrahedronMolecule", crystal, name, central, corner, distance, shape);
}

Molecule* BuildOctahedronMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                  const ScatteringPower* corner, float distance) {
  const double d = distance;
  Shape shape;
  // Corner 1 is the top, 2 to 5 go round the equator and 6 is the bottom. The opposite pairs 1-6,
  // 2-4 and 3-5, at 180 degrees, are therefore the ones absent from the list below.
  shape.corners = {{0, 0, d}, {d, 0, 0}, {0, d, 0}, {-d, 0, 0}, {0, -d, 0}, {0, 0, -d}};
  // The cis angles only.
  shape.angle = M_PI / 2;
  shape.anglePairs = {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {2, 3}, {3, 4}, {4, 5}, {5, 2}};
  return BuildShape("BuildOctahedronMolecule", crystal, name, central, corner, distance, shape);
}

Molecule* BuildSquarePlaneMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                   const ScatteringPower* corner, float distance) {
  const double d = distance;
  Shape shape;
  shape.corners = {{d, 0, 0}, {0, d, 0}, {-d, 0, 0}, {0, -d, 0}};
  shape.angle = M_PI / 2;
  // Neighbours round the square, at 90 degrees; the opposite pairs 1-3 and 2-4 are not listed.
  shape.anglePairs = {{1, 2}, {2, 3}, {3, 4}, {4, 1}};
  return BuildShape("BuildSquarePlaneMolecule", crystal, name, central, corner, distance, shape);
}

Molecule* BuildCubeMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                            const ScatteringPower* corner, float distance) {
  // A corner at (q, q, q) lies sqrt(3) * q from the centre, which gives q. For a distance of 2, q
  // is about 1.155 and the edge 2q about 2.309.
  const double q = distance / std::sqrt(3.0);
  Shape shape;
  shape.corners = {{q, -q, q}, {q, q, q}, {-q, q, q}, {-q, -q, q}, {q, -q, -q}, {q, q, -q}, {-q, q, -q}, {-q, -q, -q}};
  // Four edges of the upper square, four of the lower one and four joining each upper corner to
  // the one beneath it.
  shape.edges = {{2 * q, {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7}, {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}}}};
  return BuildShape("BuildCubeMolecule", crystal, name, central, corner, distance, shape);
}

Molecule* BuildSquareAntiprismMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                       const ScatteringPower* corner, float distance) {
  const double q = distance / std::sqrt(3.0);
  // Puts the lower corners on the axes at the same distance from the centre: s * s + q * q = 3 * q
  // * q. The side of the lower square, sqrt(2) * s, is then 2q like the upper one.
  const double s = std::sqrt(2.0) * q;
  Shape shape;
  // An upper square and a lower square turned by 45 degrees.
  shape.corners = {{q, -q, q}, {q, q, q}, {-q, q, q}, {-q, -q, q}, {s, 0, -q}, {0, s, -q}, {-s, 0, -q}, {0, -s, -q}};
  // The second group joins each lower corner to its two nearest upper ones. From corner 5 to
  // corner 1 the squared length is (s - q)^2 + q^2 + (2q)^2 = (8 - 2 sqrt(2)) * q^2, a length of
  // about 2.274q.
  shape.edges = {{2 * q, {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7}, {7, 8}, {8, 5}}},
                 {q * std::sqrt(8 - 2 * std::sqrt(2.0)), {{5, 1}, {5, 2}, {6, 2}, {6, 3}, {7, 3}, {7, 4}, {8, 4}, {8, 1}}}};
  return BuildShape("BuildSquareAntiprismMolecule", crystal, name, central, corner, distance, shape);
}

Molecule* BuildTrigonalPrismMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                     const ScatteringPower* corner, float distance) {
  // Equilateral triangles of side 2q, 2q apart.
  const double q = std::sqrt(0.42857142857142855) * distance;
  // The circumradius of a triangle of side 2q. With r * r = 4/3 * q * q, a corner is at sqrt(7/3)
  // * q from the centre, hence the factor 3/7 under the root in q.
  const double r = 2 * q / std::sqrt(3.0);
  const double h = std::sqrt(3.0) / 2 * r;
  Shape shape;
  shape.corners = {{r, 0, q}, {-r / 2, h, q}, {-r / 2, -h, q}, {r, 0, -q}, {-r / 2, h, -q}, {-r / 2, -h, -q}};
  // Three edges in each triangle and three joining them, all of length 2q.
  shape.edges = {{2 * q, {{1, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6}, {5, 6}, {1, 4}, {2, 5}, {3, 6}}}};
  return BuildShape("BuildTrigonalPrismMolecule", crystal, name, central, corner, distance, shape);
}

Molecule* BuildIcosahedronMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                   const ScatteringPower* corner, float distance) {
  const double phi = (std::sqrt(5.0) + 1) * 0.5;
  // The corners are permutations of (0, p, q) with p = phi * q, so this choice of q puts each of
  // them at the given distance. For a distance of 2, q is about 1.051 and the edge 2q about 2.103.
  const double q = distance / std::sqrt(phi * phi + 1);
  const double p = phi * q;
  Shape shape;
  shape.corners = {{0, p, q},  {0, p, -q},  {0, -p, q},  {0, -p, -q}, {q, 0, p},   {-q, 0, p},
                   {q, 0, -p}, {-q, 0, -p}, {p, q, 0},   {p, -q, 0},  {-p, q, 0},  {-p, -q, 0}};
  // The 30 edges, five at each corner: first the cap round corner 1, then the cap round the
  // opposite corner 4, and last the ten edges that join the two rings.
  shape.edges = {{2 * q,
                  {{1, 2},  {1, 11},  {1, 6},  {1, 5},  {1, 9},  {2, 11}, {11, 6}, {6, 5},  {5, 9},  {9, 2},
                   {4, 3},  {4, 12},  {4, 8},  {4, 7},  {4, 10}, {3, 12}, {12, 8}, {8, 7},  {7, 10}, {10, 3},
                   {3, 5},  {3, 6},   {12, 6}, {12, 11}, {8, 11}, {8, 2},  {7, 2},  {7, 9},  {10, 9}, {10, 5}}}};
  return BuildShape("BuildIcosahedronMolecule", crystal, name, central, corner, distance, shape);
}

Molecule* BuildTriangleMolecule(Crystal& crystal, const std::string& name, const ScatteringPower* central,
                                const ScatteringPower* corner, float distance) {
  const double d = distance;
  // The height of a corner at 120 degrees, d * sin(120), so corners 2 and 3 are also at distance d
  // from the centre.
  const double h = 0.5 * std::sqrt(3.0) * d;
  Shape shape;
  shape.corners = {{d, 0, 0}, {-0.5 * d, h, 0}, {-0.5 * d, -h, 0}};
  shape.angle = 2 * M_PI / 3;
  shape.anglePairs = {{1, 2}, {1, 3}, {2, 3}};
  return BuildShape("BuildTriangleMolecule", crystal, name, central, corner, distance, shape);
}

} // namespace Marvane
