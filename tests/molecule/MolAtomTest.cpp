// Geometry functions, the flat-bottom restraint costs at their band edges,
// names, defaults, the free-torsion tick and the GUI-twin contract.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "MoleculeTestSupport.h"
#include "molecule/MolAtom.h"

using namespace Marvane;
using MoleculeTest::CrystalWithPowers;
using MoleculeTest::Deg;
using MoleculeTest::Quiet;
using MoleculeTest::Rad;

namespace {

// Places atoms at hand-worked coordinates and checks distances, angles and dihedral values, then
// the costs of restraints laid over them, and last the objects themselves: names, defaults, clock
// ticks, refused input and GUI twins. The tests build in the fixture's molecule, which hands back
// references to the atoms and restraints it keeps. Restraint arguments are the atoms, the ideal
// value, sigma and delta. The cost is zero within delta of the ideal; beyond that it is the excess
// over delta, divided by sigma and squared. Calls take radians, the tables hold degrees.
class MolAtomTest : public ::testing::Test {
protected:
  MolAtom& Atom(float x, float y, float z, const std::string& name) {
    return molecule.AddAtom(x, y, z, world.carbon, name, false);
  }
  // A chain a1-a2-a3-a4 with bonds of 1.5 Angstrom, bond angles near 109
  // degrees and the ordinary (handed) torsion phi about a2-a3.
  std::vector<MolAtom*> Chain(double phiDegrees, const std::string& prefix = "K") {
    const float phi = Rad(phiDegrees);
    MolAtom& a1 = Atom(-0.5f, 1.4f, 0, prefix + "1");
    MolAtom& a2 = Atom(0, 0, 0, prefix + "2");
    MolAtom& a3 = Atom(1.5f, 0, 0, prefix + "3");
    // The fourth atom lies 0.5 beyond a3 along the axis and 1.4 away from it, turned by phi. The
    // outer bonds are then (-0.5, 1.4, 0) from a2 to a1 and (0.5, 1.4 cos phi, 1.4 sin phi) from
    // a3 to a4.
    MolAtom& a4 = Atom(2.0f, 1.4f * std::cos(phi), 1.4f * std::sin(phi), prefix + "4");
    return {&a1, &a2, &a3, &a4};
  }

  // Must stay above molecule: members are initialised in declaration order, and the reference
  // below is obtained from this object.
  CrystalWithPowers world;
  Molecule& molecule = world.NewMolecule("M");
};

TEST_F(MolAtomTest, DistanceOfAnAtomWithItselfIsZeroAndOtherwiseEuclidean) {
  MolAtom& a = Atom(1, 2, 3, "A");
  MolAtom& b = Atom(4, 6, 3, "B");
  EXPECT_EQ(ComputeAtomDistance(a, a), 0.f);
  // The offsets are 3, 4 and 0, so the distance is exactly 5 in float and plain equality is
  // enough.
  EXPECT_EQ(ComputeAtomDistance(a, b), 5.f);
  EXPECT_EQ(ComputeAtomDistance(b, a), 5.f);
}

TEST_F(MolAtomTest, AngleCases) {
  MolAtom& origin = Atom(0, 0, 0, "O0");
  MolAtom& onX = Atom(1, 0, 0, "X1");
  MolAtom& onY = Atom(0, 2, 0, "Y2");
  MolAtom& minusX = Atom(-3, 0, 0, "X-3");
  MolAtom& farX = Atom(2, 0, 0, "X2");
  MolAtom& diagonal = Atom(0.5f, std::sqrt(3.f) / 2, 0, "D60");
  // A zero-length arm: the vertex on top of an end atom gives a right angle.
  EXPECT_EQ(ComputeAtomAngle(origin, origin, onX), std::acos(0.f));
  EXPECT_FLOAT_EQ(ComputeAtomAngle(onX, origin, onY), float(M_PI / 2));
  EXPECT_NEAR(ComputeAtomAngle(onX, origin, diagonal), M_PI / 3, 1e-6);
  // Collinear: near pi with the vertex between the ends, near 0 otherwise.
  EXPECT_NEAR(ComputeAtomAngle(onX, origin, minusX), M_PI, 1e-3);
  // The wide tolerance is needed because acos is steep near 1: a cosine off by 6e-8, one float
  // rounding, already moves the angle by about 3.5e-4.
  EXPECT_NEAR(ComputeAtomAngle(onX, origin, farX), 0, 1e-3);
  // If rounding pushed the cosine just past -1, acos would return NaN, and a NaN fails both
  // comparisons below.
  const float angle = ComputeAtomAngle(minusX, origin, farX);
  EXPECT_GE(angle, 0.f);
  EXPECT_LE(angle, 3.1415927f);
}

// The size is that of the ordinary torsion, but the sign comes from the product of the two outer
// bonds. At 60 degrees the product is -0.25 + 0.98 = 0.73, so +60 and -60 both give +60; at 90 it
// is -0.25, so both give -90.
TEST_F(MolAtomTest, DihedralAngleCarriesTheSignOfTheOuterBondProduct) {
  struct Case {
    double phi;       // ordinary torsion of the chain, degrees
    double expected;  // this system's dihedral value, degrees
  };
  // u.s = -0.25 + 1.96 cos(phi): negative beyond about 82.7 degrees.
  const Case cases[] = {{0, 0}, {60, 60}, {-60, 60}, {90, -90}, {-90, -90}, {120, -120}, {180, -180}};
  int k = 0;
  for (const Case& c : cases) {
    // The chains pile up in one molecule, so each case gets its own prefix: C0_1 to C0_4, then
    // C1_1 and so on.
    const std::vector<MolAtom*> chain = Chain(c.phi, "C" + std::to_string(k++) + "_");
    const float value = ComputeAtomDihedralAngle(*chain[0], *chain[1], *chain[2], *chain[3]);
    EXPECT_NEAR(Deg(value), c.expected, 0.05) << "phi " << c.phi;
    EXPECT_GE(value, -3.1415927f);
    EXPECT_LE(value, 3.1415927f);
  }
}

// The outer bonds are (0, 1, 0) and (0, 0, 1) or (0, 0, -1), so their product is exactly 0. Zero
// takes the positive sign, which is why both mirror images give the same value.
TEST_F(MolAtomTest, MirrorChainsWithPerpendicularOuterBondsBothGivePlusHalfPi) {
  MolAtom& a1 = Atom(0, 1, 0, "A1");
  MolAtom& a2 = Atom(0, 0, 0, "A2");
  MolAtom& a3 = Atom(1, 0, 0, "A3");
  MolAtom& up = Atom(1, 0, 1, "Up");
  MolAtom& down = Atom(1, 0, -1, "Down");
  EXPECT_EQ(ComputeAtomDihedralAngle(a1, a2, a3, up), std::acos(0.f));
  EXPECT_EQ(ComputeAtomDihedralAngle(a1, a2, a3, down), std::acos(0.f));
  // Read backwards the chain has the same value.
  EXPECT_EQ(ComputeAtomDihedralAngle(up, a3, a2, a1), std::acos(0.f));
}

TEST_F(MolAtomTest, BondCostIsFlatInsideTheBandAndQuadraticOutside) {
  // Values exact in binary, so the band edges are hit exactly.
  struct Case {
    float length;
    float cost;
  };
  // Ideal 1.5 and delta 0.25 make a flat band from 1.25 to 1.75, edges included. At 1.875 the
  // excess is 0.125, one sigma, so the cost is 1; at 1.0 and 2.0 it is 0.25, two sigmas, so the
  // cost is 4.
  const Case cases[] = {{1.5f, 0}, {1.75f, 0}, {1.25f, 0}, {1.875f, 1}, {1.0f, 4}, {2.0f, 4}, {1.625f, 0}};
  MolAtom& origin = Atom(0, 0, 0, "O");
  int k = 0;
  for (const Case& c : cases) {
    MolAtom& end = Atom(c.length, 0, 0, "E" + std::to_string(k++));
    MolBond& bond = molecule.AddBond(origin, end, 1.5f, 0.125f, 0.25f, 1, false);
    ASSERT_EQ(bond.GetLength(), c.length);
    EXPECT_EQ(bond.EvalLogLikelihood(), c.cost) << "length " << c.length;
  }
  // The molecule's cost sums its restraints.
  EXPECT_EQ(molecule.EvalLogLikelihood(), 9.f);
}

TEST_F(MolAtomTest, BondAngleCostUsesTheSameBand) {
  MolAtom& vertex = Atom(0, 0, 0, "V");
  MolAtom& arm = Atom(1, 0, 0, "A");
  struct Case {
    double angle;  // degrees
    double cost;
  };
  // Ideal 90, delta 10, sigma 5 degrees.
  const Case cases[] = {{90, 0}, {99, 0}, {81, 0}, {110, 4}, {70, 4}, {105, 1}};
  int k = 0;
  for (const Case& c : cases) {
    MolAtom& other = Atom(std::cos(Rad(c.angle)), std::sin(Rad(c.angle)), 0, "B" + std::to_string(k++));
    MolBondAngle& angle = molecule.AddBondAngle(arm, vertex, other, Rad(90), Rad(5), Rad(10), false);
    EXPECT_NEAR(Deg(angle.GetAngle()), c.angle, 1e-3);
    EXPECT_NEAR(angle.EvalLogLikelihood(), c.cost, 1e-3) << "angle " << c.angle;
  }
}

TEST_F(MolAtomTest, DihedralCostFoldsAcrossPlusMinusPi) {
  // Ordinary torsion 175 gives this system's -175 degrees.
  const std::vector<MolAtom*> chain = Chain(175);
  MolAtom &a1 = *chain[0], &a2 = *chain[1], &a3 = *chain[2], &a4 = *chain[3];
  // Taken through pi, -175 is 185, which is 15 degrees from 170 and so inside the band of 20. A
  // plain difference would give 345 and a large cost.
  MolDihedralAngle& wide = molecule.AddDihedralAngle(a1, a2, a3, a4, Rad(170), Rad(1), Rad(20), false);
  ASSERT_NEAR(Deg(wide.GetAngle()), -175, 0.01);
  EXPECT_EQ(wide.EvalLogLikelihood(), 0.f);
  // Mirror band on the other side of pi.
  MolDihedralAngle& mirrored = molecule.AddDihedralAngle(a1, a2, a3, a4, Rad(-170), Rad(1), Rad(20), false);
  EXPECT_EQ(mirrored.EvalLogLikelihood(), 0.f);
  // Outside a narrow band: the distance through pi, 10 degrees, not 350.
  MolDihedralAngle& narrow = molecule.AddDihedralAngle(a1, a2, a3, a4, Rad(170), Rad(1), Rad(5), false);
  // 175 is the upper band edge, 170 + 5. The excess is worked out from the measured angle because
  // the cost rises by about 20 per degree here, so an angle error of 0.01 would already break the
  // tolerance.
  const double h = Deg(narrow.GetAngle()) + 360 - 175;
  EXPECT_NEAR(narrow.EvalLogLikelihood(), h * h, 0.05);
}

TEST_F(MolAtomTest, DihedralAt179AgainstMinus179CostsTwoDegrees) {
  const std::vector<MolAtom*> chain = Chain(179);
  // With delta 0 there is no flat band, so each deviation from the ideal costs something.
  MolDihedralAngle& d = molecule.AddDihedralAngle(*chain[0], *chain[1], *chain[2], *chain[3], Rad(179), Rad(1), 0, false);
  const double value = Deg(d.GetAngle());
  ASSERT_NEAR(value, -179, 0.01);
  const double expected = (value + 360 - 179) * (value + 360 - 179);  // (2 degrees / sigma)^2
  EXPECT_NEAR(d.EvalLogLikelihood(), expected, 0.01);
  EXPECT_NEAR(d.EvalLogLikelihood(), 4, 0.1);
}

TEST_F(MolAtomTest, NamesJoinTheAtomNames) {
  MolAtom& c1 = Atom(0, 0, 0, "C1");
  MolAtom& o2 = Atom(1, 0, 0, "O2");
  MolAtom& n3 = Atom(1, 1, 0, "N3");
  MolAtom& h4 = Atom(1, 1, 1, "H4");
  EXPECT_EQ(molecule.AddBond(c1, o2, 1, 0.01f, 0.05f, 1, false).GetName(), "C1-O2");
  EXPECT_EQ(molecule.AddBondAngle(c1, o2, n3, 1, 0.01f, 0.05f, false).GetName(), "C1-O2-N3");
  EXPECT_EQ(molecule.AddDihedralAngle(c1, o2, n3, h4, 1, 0.01f, 0.05f, false).GetName(), "C1-O2-N3-H4");
}

TEST_F(MolAtomTest, NewAtomsAndRestraintsHaveTheirDefaults) {
  MolAtom& a = molecule.AddAtom(1, 2, 3, nullptr, "A", false);
  MolAtom& b = Atom(4, 5, 6, "B");
  EXPECT_EQ(a.GetOccupancy(), 1.f);
  EXPECT_EQ(a.GetWXObj(), nullptr);
  EXPECT_TRUE(a.IsDummy());
  EXPECT_FALSE(b.IsDummy());
  EXPECT_EQ(b.GetScatteringPower(), world.carbon);
  EXPECT_EQ(&a.GetMolecule(), &molecule);
  EXPECT_EQ(&a.X(), &a.X());
  EXPECT_EQ(a.GetX(), 1.f);
  EXPECT_EQ(a.GetY(), 2.f);
  EXPECT_EQ(a.GetZ(), 3.f);
  // Arguments come sigma first, then delta.
  MolBond& bond = molecule.AddBond(a, b, 1.54f, 0.02f, 0.07f, 2, false);
  EXPECT_FALSE(bond.IsFreeTorsion());
  EXPECT_EQ(bond.GetWXObj(), nullptr);
  EXPECT_EQ(bond.GetIdealLength(), 1.54f);
  EXPECT_EQ(bond.Sigma(), 0.02f);
  EXPECT_EQ(bond.Delta(), 0.07f);
  EXPECT_EQ(bond.GetBondOrder(), 2.f);
  EXPECT_EQ(bond.GetType(), gParTypeRoot);
  // The same atom stands at both ends. The atom lists keep repeated entries, so the sizes below
  // are still 3 and 4.
  MolBondAngle& angle = molecule.AddBondAngle(a, b, a, 1.9f, 0.03f, 0.08f, false);
  EXPECT_EQ(angle.IdealAngle(), 1.9f);
  EXPECT_EQ(angle.Sigma(), 0.03f);
  EXPECT_EQ(angle.Delta(), 0.08f);
  EXPECT_EQ(angle.GetType(), gParTypeRoot);
  EXPECT_EQ(angle.GetAtomList().size(), 3u);
  MolDihedralAngle& dihedral = molecule.AddDihedralAngle(a, b, a, b, -1.2f, 0.04f, 0.09f, false);
  EXPECT_EQ(dihedral.IdealAngle(), -1.2f);
  EXPECT_EQ(dihedral.Sigma(), 0.04f);
  EXPECT_EQ(dihedral.Delta(), 0.09f);
  EXPECT_EQ(dihedral.GetAtomList().size(), 4u);
  EXPECT_EQ(dihedral.GetType(), gParTypeRoot);
}

TEST_F(MolAtomTest, SetFreeTorsionTicksTheBondListClockOnlyOnAChange) {
  MolBond& bond = molecule.AddBond(Atom(0, 0, 0, "A"), Atom(1, 0, 0, "B"), 1, 0.01f, 0.05f, 1, false);
  const uint64_t before = molecule.GetBondListClock().GetTick();
  bond.SetFreeTorsion(false);
  EXPECT_EQ(molecule.GetBondListClock().GetTick(), before);
  // Read just before the change: the new tick must be this value plus one, so the bond list's
  // clock takes the very next number from the shared counter.
  const uint64_t counter = gClockTickCounter.load();
  bond.SetFreeTorsion(true);
  EXPECT_TRUE(bond.IsFreeTorsion());
  EXPECT_GT(molecule.GetBondListClock().GetTick(), before);
  // One tick of the bond-list clock, which its parents follow.
  const uint64_t after = molecule.GetBondListClock().GetTick();
  EXPECT_EQ(after, counter + 1);
  bond.SetFreeTorsion(true);
  EXPECT_EQ(molecule.GetBondListClock().GetTick(), after);
  // The other setters tick nothing.
  const uint64_t quiet = gClockTickCounter.load();
  bond.SetDelta(0.3f);
  bond.SetBondOrder(2);
  bond.GetAtom1().SetOccupancy(0.5f);
  bond.GetAtom1().SetScatteringPower(nullptr);
  // Checking the shared counter rather than one clock also catches ticks of other clocks that draw
  // on it.
  EXPECT_EQ(gClockTickCounter.load(), quiet);
}

TEST_F(MolAtomTest, ASigmaNotAboveZeroIsRefusedAndAddsNothing) {
  Quiet quiet;
  MolAtom& a = Atom(0, 0, 0, "A");
  MolAtom& b = Atom(1, 0, 0, "B");
  MolAtom& c = Atom(1, 1, 0, "C");
  MolAtom& d = Atom(1, 1, 1, "D");
  // NaN is neither above nor below zero, so a test for sigma <= 0 would let it through; the
  // condition has to be that sigma is above 0.
  for (float sigma : {0.f, -0.01f, std::numeric_limits<float>::quiet_NaN()}) {
    const std::string bondMessage =
        MoleculeTest::ThrownMessage([&] { molecule.AddBond(a, b, 1.5f, sigma, 0.05f, 1, false); });
    EXPECT_NE(bondMessage.find("A-B"), std::string::npos) << bondMessage;
    EXPECT_NE(bondMessage.find("sigma must be above 0"), std::string::npos) << bondMessage;
    EXPECT_NE(MoleculeTest::ThrownMessage([&] { molecule.AddBondAngle(a, b, c, 1.5f, sigma, 0.05f, false); }), "");
    EXPECT_NE(MoleculeTest::ThrownMessage([&] { molecule.AddDihedralAngle(a, b, c, d, 1.5f, sigma, 0.05f, false); }),
              "");
  }
  // After nine refused calls the lists must still be empty: a refusal may not leave a half-added
  // restraint behind.
  EXPECT_TRUE(molecule.GetBondList().empty());
  EXPECT_TRUE(molecule.GetBondAngleList().empty());
  EXPECT_TRUE(molecule.GetDihedralAngleList().empty());
  EXPECT_EQ(molecule.GetRestraintCount(), 0);
}

// A row widget that tells its object when it goes, as the GUI's do.
template <class T>
class FakeRow : public GuiTwin {
public:
  FakeRow(T& object, int& deleted) : mObject(object), mDeleted(deleted) {}
  // Runs whether the row is deleted directly or by its object. In the second case WXDetach is
  // called while the object is itself being destroyed, so it must still be usable at that point.
  ~FakeRow() override {
    ++mDeleted;
    mObject.WXDetach();
  }

private:
  T& mObject;
  int& mDeleted;
};

// A global, since the lambda below captures nothing and a row left over by a failed test may be
// deleted after the test body has ended.
int gRowsDeleted = 0;

template <class T>
struct InstallFakeRow {
  InstallFakeRow() {
    TwinFactory<T>::Install([](wxWindow*, T& o) -> GuiTwin* { return new FakeRow<T>(o, gRowsDeleted); });
  }
  // Also runs when an ASSERT leaves the test early, so later tests find no factory installed.
  ~InstallFakeRow() { TwinFactory<T>::Install(nullptr); }
};

TEST_F(MolAtomTest, GuiTwinsBelongToTheirObjects) {
  // Without a GUI there is no twin.
  MolAtom& a = Atom(0, 0, 0, "A");
  MolAtom& b = Atom(1, 0, 0, "B");
  EXPECT_EQ(a.WXCreate(nullptr), nullptr);
  InstallFakeRow<MolAtom> atomRows;
  InstallFakeRow<MolBond> bondRows;
  InstallFakeRow<MolBondAngle> angleRows;
  InstallFakeRow<MolDihedralAngle> dihedralRows;
  gRowsDeleted = 0;
  GuiTwin* row = a.WXCreate(nullptr);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(a.GetWXObj(), row);
  // The twin destroyed first only makes the atom forget it.
  delete row;
  // Had the row not detached itself, the atom would keep a dangling pointer and delete the row a
  // second time.
  EXPECT_EQ(a.GetWXObj(), nullptr);
  EXPECT_EQ(gRowsDeleted, 1);
  // The object destroyed first deletes its twin.
  MolBond& bond = molecule.AddBond(a, b, 1, 0.01f, 0.05f, 1, false);
  MolBondAngle& angle = molecule.AddBondAngle(a, b, a, 1, 0.01f, 0.05f, false);
  MolDihedralAngle& dihedral = molecule.AddDihedralAngle(a, b, a, b, 1, 0.01f, 0.05f, false);
  EXPECT_NE(bond.WXCreate(nullptr), nullptr);
  EXPECT_NE(angle.WXCreate(nullptr), nullptr);
  EXPECT_NE(dihedral.WXCreate(nullptr), nullptr);
  EXPECT_NE(b.WXCreate(nullptr), nullptr);
  molecule.RemoveAtom(b);  // removes the three restraints too
  // Four more rows went with b: its own and those of the bond, the angle and the dihedral. With
  // the one deleted above that makes 5. The references to these four objects are dangling from
  // here on.
  EXPECT_EQ(gRowsDeleted, 5);
}

} // namespace
