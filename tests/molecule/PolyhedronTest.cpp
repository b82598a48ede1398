// The eight regular polyhedron builders: atoms, names, restraints and a
// restraint cost of zero as built.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "MoleculeTestSupport.h"
#include "molecule/Molecule.h"
#include "molecule/Polyhedron.h"

using namespace Marvane;
using MoleculeTest::Quiet;
using MoleculeTest::Rad;

namespace {

using Builder = Molecule* (*)(Crystal&, const std::string&, const ScatteringPower*, const ScatteringPower*, float);

// Runs the eight builders through one table of expected counts and then checks finer points of
// single shapes: corner coordinates, edge order, edge lengths and unusual input. Build() calls a
// builder with carbon at the centre and oxygen at the corners unless told otherwise, and the test
// owns the result. Atom 0 is the centre and the corners follow from 1. The bond list starts with
// the central bonds in corner order and the edges come after them, an order on which the index
// arithmetic in these tests rests.
struct Shape {
  const char* name;
  Builder build;
  // The centre is not counted in corners, but its bonds are counted in bonds: the cube has 8
  // central bonds and 12 edges, 20 in all. The icosahedron has 12 + 30 = 42.
  size_t corners, bonds, angles;
  double angle;  // degrees, for the shapes without edges
};

// Tests pick shapes by position, such as kShapes[3] for the cube and kShapes[6] for the
// icosahedron, so a new entry belongs at the end. Shapes with edge bonds have no angle restraints
// and give 0 for both angle fields.
const Shape kShapes[] = {
    {"tetrahedron", BuildTetrahedronMolecule, 4, 4, 6, 109.5},
    {"octahedron", BuildOctahedronMolecule, 6, 6, 12, 90},
    {"square plane", BuildSquarePlaneMolecule, 4, 4, 4, 90},
    {"cube", BuildCubeMolecule, 8, 20, 0, 0},
    {"square antiprism", BuildSquareAntiprismMolecule, 8, 24, 0, 0},
    {"trigonal prism", BuildTrigonalPrismMolecule, 6, 15, 0, 0},
    {"icosahedron", BuildIcosahedronMolecule, 12, 42, 0, 0},
    {"triangle", BuildTriangleMolecule, 3, 3, 3, 120},
};

class Polyhedron : public testing::Test {
protected:
  // A null power stands for the default here and does not reach the builder. A test of missing
  // powers has to call the builder itself.
  std::unique_ptr<Molecule> Build(const Shape& shape, float dist, const ScatteringPower* central = nullptr,
                                  const ScatteringPower* corner = nullptr) {
    Quiet quiet;
    return std::unique_ptr<Molecule>(shape.build(*world.crystal, "Poly", central ? central : world.carbon,
                                                 corner ? corner : world.oxygen, dist));
  }
  MoleculeTest::CrystalWithPowers world;
};

TEST_F(Polyhedron, EveryShapeHasItsAtomsRestraintsAndNoStrain) {
  for (const Shape& shape : kShapes)
    for (float dist : {1.5f, 2.5f, 0.8f, 80.f}) {
      SCOPED_TRACE(std::string(shape.name) + " at " + std::to_string(dist));
      std::unique_ptr<Molecule> m = Build(shape, dist);
      EXPECT_EQ(m->GetName(), "Poly");
      ASSERT_EQ(m->GetAtomList().size(), shape.corners + 1);
      ASSERT_EQ(m->GetBondList().size(), shape.bonds);
      ASSERT_EQ(m->GetBondAngleList().size(), shape.angles);
      EXPECT_TRUE(m->GetDihedralAngleList().empty());
      EXPECT_EQ(m->GetRestraintCount(), long(shape.bonds + shape.angles));
      // The cost must be exactly zero, also for the tetrahedron at 80 Angstrom, where a corner
      // 0.058 % off is about 0.046 Angstrom from its ideal distance, just under the Delta of 0.05.
      EXPECT_EQ(m->EvalLogLikelihood(), 0.f);
      const MolAtom& centre = m->GetAtom(0);
      EXPECT_EQ(centre.GetName(), "C");
      EXPECT_EQ(centre.GetScatteringPower(), world.carbon);
      EXPECT_EQ(centre.GetX(), 0.f);
      EXPECT_EQ(centre.GetY(), 0.f);
      EXPECT_EQ(centre.GetZ(), 0.f);
      for (size_t i = 1; i <= shape.corners; ++i) {
        const MolAtom& corner = m->GetAtom(long(i));
        EXPECT_EQ(corner.GetName(), "O" + std::to_string(i));
        EXPECT_EQ(corner.GetScatteringPower(), world.oxygen);
        // The tolerance grows with the distance, because the rounding of the corner coordinates is
        // scaled with it: 0.0009 at 1.5 Angstrom and 0.048 at 80.
        EXPECT_NEAR(ComputeAtomDistance(centre, corner), dist, 6e-4 * dist);
        // The central bonds come first, in corner order.
        const MolBond& bond = *m->GetBondList()[i - 1];
        EXPECT_EQ(&bond.GetAtom1(), &centre);
        EXPECT_EQ(&bond.GetAtom2(), &corner);
        EXPECT_EQ(bond.GetIdealLength(), dist);
      }
      for (const MolBond* bond : m->GetBondList()) {
        EXPECT_FLOAT_EQ(bond->Sigma(), 0.01f);
        EXPECT_FLOAT_EQ(bond->Delta(), 0.05f);
        EXPECT_EQ(bond->GetBondOrder(), 1.f);
        EXPECT_FALSE(bond->IsFreeTorsion());
        // The tetrahedron's three-decimal corners lie up to 0.058 % off.
        const double tolerance = shape.build == BuildTetrahedronMolecule ? 6e-4 : 1e-5;
        EXPECT_NEAR(bond->GetLength(), bond->GetIdealLength(), tolerance * dist + 1e-6);
      }
      // For shapes without angle restraints this loop is empty, so their table angle of 0 is not
      // compared with anything.
      for (const MolBondAngle* angle : m->GetBondAngleList()) {
        EXPECT_EQ(&angle->GetAtom2(), &centre);
        EXPECT_FLOAT_EQ(angle->IdealAngle(), Rad(shape.angle));
        EXPECT_FLOAT_EQ(angle->Sigma(), 0.01f);
        EXPECT_FLOAT_EQ(angle->Delta(), 0.05f);
        // The rounded tetrahedron corners need the slack: O1-C-O3 comes out near 109.44 degrees,
        // about 0.06 from the ideal 109.5.
        EXPECT_NEAR(angle->GetAngle(), angle->IdealAngle(), Rad(0.07));
      }
      // Position, occupancy, orientation and options as constructed.
      EXPECT_EQ(m->GetX(), 0.f);
      EXPECT_EQ(m->GetOccupancy(), 1.f);
      EXPECT_EQ(m->GetOrientation().Q0(), 1.f);
      for (long i = 0; i < m->GetOptionCount(); ++i) EXPECT_EQ(m->GetOption(i).GetChoice(), 0);
    }
}

TEST_F(Polyhedron, TetrahedronCornersAndAngles) {
  std::unique_ptr<Molecule> m = Build(kShapes[0], 1.5f);
  // These are three-decimal unit corners times 1.5: 0.943 * 1.5 = 1.4145, 0.333 * 1.5 = 0.4995,
  // 0.817 * 1.5 = 1.2255 and 0.472 * 1.5 = 0.708.
  const float expected[4][3] = {{0, 0, 1.5f}, {0, 1.4145f, -0.4995f}, {1.2255f, -0.708f, -0.4995f},
                                {-1.2255f, -0.708f, -0.4995f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(m->GetAtom(long(i + 1)).GetX(), expected[i][0]);
    EXPECT_FLOAT_EQ(m->GetAtom(long(i + 1)).GetY(), expected[i][1]);
    EXPECT_FLOAT_EQ(m->GetAtom(long(i + 1)).GetZ(), expected[i][2]);
  }
  const char* pairs[6] = {"O1-C-O2", "O1-C-O3", "O1-C-O4", "O2-C-O3", "O2-C-O4", "O3-C-O4"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m->GetBondAngleList()[i]->GetName(), pairs[i]);
  // 109.5 degrees in radians, as a float and compared exactly. The restraint holds the rounded
  // angle, not the one computed from the corners.
  EXPECT_EQ(m->GetBondAngleList()[0]->IdealAngle(), 1.9111355f);
}

TEST_F(Polyhedron, EdgeBondsInTheirOrderWithTheirIdealLengths) {
  struct Edges {
    int shape;
    double ratio;  // edge length / distance
    // Atom index pairs of the leading edge bonds, in list order. For the cube and the icosahedron
    // these are a part of the edges, not all of them.
    std::vector<std::pair<int, int>> first;
  };
  // The ratios follow from geometry. A cube of edge s has its corners at s * sqrt(3) / 2 from the
  // centre, so s = 2 / sqrt(3). A prism with all edges s has them at s * sqrt(7 / 12), which gives
  // s = 2 * sqrt(3 / 7).
  const Edges cases[] = {
      {3, 2 / std::sqrt(3.0), {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}}},
      {4, 2 / std::sqrt(3.0), {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7}, {7, 8}, {8, 5}}},
      {5, 2 * std::sqrt(3.0 / 7), {{1, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6}, {5, 6}, {1, 4}, {2, 5}, {3, 6}}},
      {6, 1.051462, {{1, 2}, {1, 11}, {1, 6}, {1, 5}, {1, 9}}},
  };
  for (const Edges& k : cases) {
    SCOPED_TRACE(kShapes[k.shape].name);
    std::unique_ptr<Molecule> m = Build(kShapes[k.shape], 2.5f);
    const long n = long(kShapes[k.shape].corners);
    for (size_t i = 0; i < k.first.size(); ++i) {
      // The first n bonds lead to the centre, one per corner, so edge i is found at n + i.
      const MolBond& bond = *m->GetBondList()[n + i];
      EXPECT_EQ(m->GetAtomIndex(bond.GetAtom1()), k.first[i].first);
      EXPECT_EQ(m->GetAtomIndex(bond.GetAtom2()), k.first[i].second);
      EXPECT_NEAR(bond.GetIdealLength(), k.ratio * 2.5, 1e-5);
    }
  }
  // The antiprism's lateral edges, 5-1 ... 8-1.
  std::unique_ptr<Molecule> antiprism = Build(kShapes[4], 2.5f);
  const int lateral[8][2] = {{5, 1}, {5, 2}, {6, 2}, {6, 3}, {7, 3}, {7, 4}, {8, 4}, {8, 1}};
  for (int i = 0; i < 8; ++i) {
    // The offset of 16 skips the 8 central bonds and the 8 edges of the two squares. The lateral
    // edges have their own ratio, 1.312958, longer than the 1.1547 of the squares.
    const MolBond& bond = *antiprism->GetBondList()[16 + i];
    EXPECT_EQ(antiprism->GetAtomIndex(bond.GetAtom1()), lateral[i][0]);
    EXPECT_EQ(antiprism->GetAtomIndex(bond.GetAtom2()), lateral[i][1]);
    EXPECT_NEAR(bond.GetIdealLength(), 1.312958 * 2.5, 1e-5);
    EXPECT_NEAR(bond.GetLength(), bond.GetIdealLength(), 1e-5);
  }
}

TEST_F(Polyhedron, EveryIcosahedronCornerHasFiveEdges) {
  std::unique_ptr<Molecule> m = Build(kShapes[6], 1.5f);
  std::map<long, int> edges;
  // Bonds 0 to 11 lead to the centre and are skipped. The 30 edges have 60 ends, which is 5 for
  // each of the 12 corners.
  for (size_t i = 12; i < m->GetBondList().size(); ++i) {
    const MolBond& bond = *m->GetBondList()[i];
    ++edges[m->GetAtomIndex(bond.GetAtom1())];
    ++edges[m->GetAtomIndex(bond.GetAtom2())];
  }
  // Twelve keys mean that each corner was met and that the centre, index 0, is not an end of any
  // edge.
  ASSERT_EQ(edges.size(), 12u);
  for (const auto& e : edges) EXPECT_EQ(e.second, 5) << e.first;
  // Each edge once.
  for (size_t i = 12; i < m->GetBondList().size(); ++i)
    EXPECT_EQ(size_t(m->FindBond(m->GetBondList()[i]->GetAtom1(), m->GetBondList()[i]->GetAtom2()) -
                     m->GetBondList().begin()),
              i);
}

TEST_F(Polyhedron, OneTypeForCentreAndCornersAndDegenerateDistances) {
  // With one power for both roles the names still differ, as corners carry a number and the centre
  // does not.
  std::unique_ptr<Molecule> m = Build(kShapes[1], 1.5f, world.oxygen, world.oxygen);
  const char* names[7] = {"O", "O1", "O2", "O3", "O4", "O5", "O6"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(m->GetAtom(long(i)).GetName(), names[i]);
  // Zero and negative distances are taken as they are.
  std::unique_ptr<Molecule> zero = Build(kShapes[3], 0);
  EXPECT_EQ(zero->GetAtom(5L).GetX(), 0.f);
  EXPECT_EQ(zero->GetBondList()[0]->GetIdealLength(), 0.f);
  std::unique_ptr<Molecule> negative = Build(kShapes[1], -1.5f);
  // The first octahedron corner lies on the z axis at the given distance, so a negative distance
  // puts it on the other side. The ideal length keeps the sign too.
  EXPECT_EQ(negative->GetAtom(1L).GetZ(), -1.5f);
  EXPECT_EQ(negative->GetBondList()[0]->GetIdealLength(), -1.5f);
}

// The builder is expected to throw before it returns, so the delete takes effect only if it does
// not. In that case the message is empty and the comparison fails.
TEST_F(Polyhedron, MissingScatteringPowersAreRefused) {
  Quiet quiet;
  const std::string message = MoleculeTest::ThrownMessage(
      [&] { delete BuildCubeMolecule(*world.crystal, "X", nullptr, world.oxygen, 1.5f); });
  EXPECT_EQ(message, "BuildCubeMolecule(): polyhedron X needs a central and a corner scattering power");
}

} // namespace
