// The molecule scatterer: parameters, options, clocks, scattering
// components, copies and destruction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "MoleculeTestSupport.h"
#include "molecule/Molecule.h"
#include "refobj/RefinablePar.h"

using namespace Marvane;
using MoleculeTest::CrystalWithPowers;
using MoleculeTest::Quiet;
using MoleculeTest::Rad;
using MoleculeTest::SetOrientation;
using MoleculeTest::XMLText;

namespace {

// Builds small molecules in a 10 Angstrom cubic P1 crystal and checks what Molecule exposes:
// parameters, options, clocks, scattering components, text output, copies and lifetime. The
// fixture gives each test a fresh world, whose NewMolecule() hands the molecule to the crystal, so
// the tests hold references and delete nothing made that way. The component tests set position and
// orientation first and then ask for the list, which is brought up to date on request. The copy
// tests share Populated(), which sets many non-default values, and ExpectSameMolecule(), which
// compares two molecules part by part.
class MoleculeTestBase : public ::testing::Test {
protected:
  CrystalWithPowers world;
};

using MoleculeScatterer = MoleculeTestBase;

// The table is in index order, because other code here reaches the parameters by number: 0 to 2
// are the position, 3 the occupancy and 4 to 7 the quaternion. The names are built from the
// molecule name, with an underscore for the first four and without one for the quaternion.
TEST_F(MoleculeScatterer, NewMoleculeHasItsParametersInOrder) {
  Molecule& m = world.NewMolecule("M");
  struct Expected {
    const char* name;
    const RefParType* type;
    bool limited, fixed, periodic;
    float step;
  };
  const Expected expected[8] = {
      {"M_x", gParTypeTranslationX, false, false, true, 0.01f}, {"M_y", gParTypeTranslationY, false, false, true, 0.01f},
      {"M_z", gParTypeTranslationZ, false, false, true, 0.01f}, {"M_Occ", gParTypeOccupancy, true, true, false, 0.01f},
      {"MQ0", gParTypeOrientation, false, false, false, 0.04f}, {"MQ1", gParTypeOrientation, false, false, false, 0.04f},
      {"MQ2", gParTypeOrientation, false, false, false, 0.04f}, {"MQ3", gParTypeOrientation, false, false, false, 0.04f},
  };
  // The assertion ends the test before the loop can index a parameter that does not exist.
  ASSERT_EQ(m.GetParCount(), 8);
  for (int i = 0; i < 8; ++i) {
    const RefinablePar& par = m.GetPar(i);
    EXPECT_EQ(par.GetName(), expected[i].name);
    EXPECT_EQ(par.GetType(), expected[i].type) << expected[i].name;
    EXPECT_EQ(par.IsLimited(), expected[i].limited) << expected[i].name;
    EXPECT_EQ(par.IsFixed(), expected[i].fixed) << expected[i].name;
    EXPECT_EQ(par.IsPeriodic(), expected[i].periodic) << expected[i].name;
    EXPECT_FLOAT_EQ(par.GetMoveStep(), expected[i].step) << expected[i].name;
    // The bounds are 0 and 1 for all eight parameters, including the seven that are not limited.
    EXPECT_EQ(par.GetMin(), 0.f);
    EXPECT_EQ(par.GetMax(), 1.f);
    EXPECT_EQ(par.GetDisplayScale(), 1.f);
    EXPECT_TRUE(par.IsUsed());
    // The parameters share the molecule's own clock by address, so a change made through one of
    // them is seen as a change of the molecule.
    EXPECT_EQ(par.GetClock(), &m.GetClock()) << expected[i].name;
  }
  // The parameters drive the position, occupancy and orientation.
  EXPECT_EQ(m.GetPar(0).GetPointer(), m.GetPositionPointer());
  // Addresses are compared, not values: the parameters write straight into the molecule's
  // quaternion, with no copy to keep in step.
  EXPECT_EQ(m.GetPar(4).GetPointer(), &m.GetOrientation().Q0());
  EXPECT_EQ(m.GetPar(7).GetPointer(), &m.GetOrientation().Q3());
  // Periodic x wraps once into the cell.
  m.GetPar(0).MoveTo(1.25f);
  EXPECT_FLOAT_EQ(m.GetX(), 0.25f);
  EXPECT_EQ(m.GetComponentCount(), 0);
  EXPECT_EQ(m.GetScatteringComponentList().GetComponentCount(), 0);
  EXPECT_EQ(m.GetClassName(), "Molecule");
  // The constructor has already saved one parameter set, with one value for each of the eight
  // parameters. Atoms added later are not part of this count.
  EXPECT_EQ(m.GetParamSetCount(), 1);
  EXPECT_EQ(m.GetParamSetName(m.GetMinimizationSetId()), "saved parameters for local minimization");
  EXPECT_EQ(m.GetParamSetValues(m.GetMinimizationSetId()).Size(), 8);
  EXPECT_EQ(&m.GetCrystal(), world.crystal.get());
}

TEST_F(MoleculeScatterer, OptionsAreRegisteredAtChoiceZero) {
  Molecule& m = world.NewMolecule("M");
  ASSERT_EQ(m.GetOptionCount(), 3);
  EXPECT_EQ(m.GetOption(0).GetName(), "Flexibility Model");
  EXPECT_EQ(m.GetOption(1).GetName(), "Auto Optimize Starting Conformation");
  EXPECT_EQ(m.GetOption(2).GetName(), "Optimize Orientation");
  ASSERT_EQ(m.GetOption(0).GetChoiceCount(), 3);
  // The text is compared exactly, including the two spaces after "from".
  EXPECT_EQ(m.GetOption(0).GetChoiceName(0), "Automatic from  Bond and Angle Restraints (recommended)");
  EXPECT_EQ(m.GetOption(0).GetChoiceName(1), "Rigid Body");
  EXPECT_EQ(m.GetOption(0).GetChoiceName(2), "User-Chosen Free Torsions");
  for (long i = 1; i < 3; ++i) {
    ASSERT_EQ(m.GetOption(i).GetChoiceCount(), 2);
    EXPECT_EQ(m.GetOption(i).GetChoiceName(0), "Yes");
    EXPECT_EQ(m.GetOption(i).GetChoiceName(1), "No");
  }
  for (long i = 0; i < 3; ++i) EXPECT_EQ(m.GetOption(i).GetChoice(), 0);
  // A change of option reaches the master clock.
  const RefinableObjClock master = m.GetMasterClock();
  // The snapshot above is a copy of the clock. A reference would move along with the master clock
  // and the comparison could not succeed.
  m.GetOption(2).SetChoice(1);
  EXPECT_GT(m.GetMasterClock(), master);
}

// Each step takes copies of the clocks, makes one change and checks that both the list's clock and
// the molecule's clock went forward. Code that watches the molecule's clock alone therefore still
// notices a new bond or a moved atom.
TEST_F(MoleculeScatterer, ListClocksAreChildrenOfTheScattererClock) {
  Molecule& m = world.NewMolecule("M");
  MolAtom& a = m.AddAtom(0, 0, 0, world.carbon, "A", false);
  MolAtom& b = m.AddAtom(1, 0, 0, world.carbon, "B", false);
  RefinableObjClock before = m.GetClock();
  const RefinableObjClock bonds = m.GetBondListClock();
  m.AddBond(a, b, 1, 0.01f, 0.05f, 1, false);
  EXPECT_GT(m.GetBondListClock(), bonds);
  EXPECT_GT(m.GetClock(), before);
  before = m.GetClock();
  const RefinableObjClock coords = m.GetAtomCoordClock();
  // The atom's parameters are named after the atom, here A, and not after the molecule.
  m.GetPar(std::string("A_x"))->MoveTo(0.5f);
  EXPECT_GT(m.GetAtomCoordClock(), coords);
  EXPECT_GT(m.GetClock(), before);
  // Adding an atom ticks the coordinate and atom-added clocks, not the atom-list clock.
  const RefinableObjClock atomList = m.GetAtomListClock();
  const RefinableObjClock added = m.GetAtomAddedClock();
  m.AddAtom(2, 0, 0, nullptr, "C", false);
  // Equal ticks are required here: code that depends on the atom-list clock is not told of an
  // addition and has to watch the atom-added clock as well.
  EXPECT_EQ(m.GetAtomListClock().GetTick(), atomList.GetTick());
  EXPECT_GT(m.GetAtomAddedClock(), added);
  // Index 2 is atom C, the last one added. Removal, unlike addition, does tick the atom-list
  // clock.
  m.RemoveAtom(m.GetAtom(2));
  EXPECT_GT(m.GetAtomListClock(), atomList);
}

// The atoms lie 1 Angstrom either side of their centre, which is 0.1 of the 10 Angstrom cell. With
// the position at 0.5 the fractional x values are 0.5 - 0.1 = 0.4 and 0.5 + 0.1 = 0.6.
TEST_F(MoleculeScatterer, TwoAtomsAreCentredOnThePosition) {
  Molecule& m = world.NewMolecule("M");
  m.AddAtom(-1, 0, 0, world.carbon, "C1", false);
  m.AddAtom(1, 0, 0, world.oxygen, "O1", false);
  m.SetX(0.5f);
  m.SetY(0.5f);
  m.SetZ(0.5f);
  const ScatteringComponentList& list = m.GetScatteringComponentList();
  ASSERT_EQ(list.GetComponentCount(), 2);
  EXPECT_FLOAT_EQ(list(0).mX, 0.4f);
  EXPECT_FLOAT_EQ(list(0).mY, 0.5f);
  EXPECT_FLOAT_EQ(list(0).mZ, 0.5f);
  EXPECT_FLOAT_EQ(list(1).mX, 0.6f);
  EXPECT_EQ(list(0).mpScatteringPower, world.carbon);
  EXPECT_EQ(list(1).mpScatteringPower, world.oxygen);
  EXPECT_EQ(m.GetComponentName(1), "O1");
  // A quarter turn about z puts them on the y axis.
  Quiet quiet;
  // The rotation takes (-1, 0, 0) to (0, -1, 0), so C1 moves from x = 0.4 to y = 0.4 and O1 to y =
  // 0.6. Sine and cosine bring rounding, hence the tolerance of 1e-6 in place of float equality.
  SetOrientation(m, Quaternion::RotationQuaternion(float(M_PI / 2), 0, 0, 1));
  const ScatteringComponentList& turned = m.GetScatteringComponentList();
  EXPECT_NEAR(turned(0).mX, 0.5, 1e-6);
  EXPECT_NEAR(turned(0).mY, 0.4, 1e-6);
  EXPECT_NEAR(turned(1).mY, 0.6, 1e-6);
  // The crystal sees the same components.
  const ScatteringComponentList& all = world.crystal->GetScatteringComponentList();
  // P1 has no symmetry copies, so the crystal's list has one entry per atom of its single
  // molecule.
  ASSERT_EQ(all.GetComponentCount(), 2);
  EXPECT_NEAR(all(1).mY, 0.6, 1e-6);
}

// The centre of a single atom is the atom itself, so its offset is zero and neither its
// coordinates nor the rotation can show in the component. The comparison is exact: even a rounding
// error left over from (3.5, -2, 7) would fail it.
TEST_F(MoleculeScatterer, OneAtomSitsAtThePositionWhateverTheOrientation) {
  Molecule& m = world.NewMolecule("M");
  m.AddAtom(3.5f, -2, 7, world.carbon, "C1", false);
  m.SetX(0.125f);
  m.SetY(0.25f);
  m.SetZ(0.75f);
  SetOrientation(m, Quaternion::RotationQuaternion(0.7f, 1, 2, 3));
  const ScatteringComponentList& list = m.GetScatteringComponentList();
  ASSERT_EQ(list.GetComponentCount(), 1);
  EXPECT_EQ(list(0).mX, 0.125f);
  EXPECT_EQ(list(0).mY, 0.25f);
  EXPECT_EQ(list(0).mZ, 0.75f);
}

// Component indices match atom indices because a dummy atom keeps its place in the list. Users of
// the list must therefore expect a null scattering power.
TEST_F(MoleculeScatterer, DummyAtomsGiveComponentsWithoutPowerButCountInTheCentre) {
  Molecule& m = world.NewMolecule("M");
  m.AddAtom(0, 0, 0, world.carbon, "C1", false);
  m.AddAtom(3, 0, 0, nullptr, "D", false);
  const ScatteringComponentList& list = m.GetScatteringComponentList();
  ASSERT_EQ(list.GetComponentCount(), 2);
  EXPECT_EQ(list(1).mpScatteringPower, nullptr);
  // Centre at x = 1.5 Angstrom, so C1 lies 0.15 below the position.
  EXPECT_FLOAT_EQ(list(0).mX, -0.15f);
  EXPECT_FLOAT_EQ(list(1).mX, 0.15f);
}

TEST_F(MoleculeScatterer, OccupanciesMultiply) {
  Molecule& m = world.NewMolecule("M");
  MolAtom& a = m.AddAtom(0, 0, 0, world.carbon, "C1", false);
  m.AddAtom(1, 0, 0, world.carbon, "C2", false);
  a.SetOccupancy(0.8f);
  m.SetOccupancy(0.5f);
  const ScatteringComponentList& list = m.GetScatteringComponentList();
  EXPECT_FLOAT_EQ(list(0).mOccupancy, 0.4f);
  EXPECT_FLOAT_EQ(list(1).mOccupancy, 0.5f);
}

TEST_F(MoleculeScatterer, ComponentsFollowTheCell) {
  Molecule& m = world.NewMolecule("M");
  m.AddAtom(-1, 0, 0, world.carbon, "C1", false);
  m.AddAtom(1, 0, 0, world.carbon, "C2", false);
  // This first call fills the list with the old cell, so the second one has to notice that the
  // crystal changed although nothing in the molecule did. The offset of 1 Angstrom is 1/10 = 0.1
  // before and 1/20 = 0.05 after.
  EXPECT_FLOAT_EQ(m.GetScatteringComponentList()(1).mX, 0.1f);
  Quiet quiet;
  world.crystal->GetPar(std::string("a"))->SetValue(20);  // lattice parameters start fixed
  EXPECT_FLOAT_EQ(m.GetScatteringComponentList()(1).mX, 0.05f);
}

// The tick of the component-list clock shows whether the list was filled again. The second call
// must leave it alone, and the call after the move must advance it.
TEST_F(MoleculeScatterer, AnUnchangedListIsNotRefilled) {
  Molecule& m = world.NewMolecule("M");
  m.AddAtom(0, 0, 0, world.carbon, "C1", false);
  m.GetScatteringComponentList();
  const uint64_t refreshed = m.GetComponentListClock().GetTick();
  m.GetScatteringComponentList();
  EXPECT_EQ(m.GetComponentListClock().GetTick(), refreshed);
  // Moving the only atom moves the centre with it, so the component keeps its place. The refill is
  // decided by the clocks and not by comparing results.
  m.GetPar(std::string("C1_x"))->MoveTo(0.5f);
  m.GetScatteringComponentList();
  EXPECT_GT(m.GetComponentListClock().GetTick(), refreshed);
}

TEST_F(MoleculeScatterer, GetAtomByNameTakesTheLastAndThrowsForNone) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("M");
  MolAtom& first = m.AddAtom(0, 0, 0, world.carbon, "C1", false);
  MolAtom& second = m.AddAtom(1, 0, 0, world.carbon, "N", false);
  // Names stay unique, so an edit in place is the way to make namesakes.
  second.GetName() = "C1";
  // Both atoms are now called C1 and the search by name gives the later one. The first can still
  // be reached by its index.
  EXPECT_EQ(&m.GetAtom(std::string("C1")), &second);
  EXPECT_EQ(m.FindLastAtomNamed("C1"), 1);
  EXPECT_EQ(&m.GetAtom(0), &first);
  // The two lookups treat an unknown name differently: FindLastAtomNamed() returns -1, while
  // GetAtom() throws a message naming the molecule and the atom.
  EXPECT_EQ(m.FindLastAtomNamed("X"), -1);
  const std::string message = MoleculeTest::ThrownMessage([&] { m.GetAtom(std::string("X")); });
  EXPECT_EQ(message, "Molecule::GetAtom(): molecule M has no atom named X");
}

// The crystal asks its scatterers before it drops a power. The description that
// UsesScatteringPower() puts into its second argument turns up again in the message of the refused
// removal.
TEST_F(MoleculeScatterer, APowerInUseByAnAtomCannotBeRemoved) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("M");
  m.AddAtom(0, 0, 0, world.oxygen, "O1", false);
  std::string user;
  EXPECT_TRUE(m.UsesScatteringPower(*world.oxygen, user));
  EXPECT_EQ(user, "Molecule M (atom O1)");
  EXPECT_FALSE(m.UsesScatteringPower(*world.carbon, user));
  const std::string message =
      MoleculeTest::ThrownMessage([&] { world.crystal->RemoveScatteringPower(world.oxygen); });
  EXPECT_NE(message.find("Molecule M (atom O1)"), std::string::npos) << message;
  // The refused removal must leave the registry as it was, with both powers. Carbon has no user,
  // so the same call then succeeds and leaves one.
  EXPECT_EQ(world.crystal->GetScatteringPowerRegistry().GetCount(), 2);
  world.crystal->RemoveScatteringPower(world.carbon);
  EXPECT_EQ(world.crystal->GetScatteringPowerRegistry().GetCount(), 1);
}

TEST_F(MoleculeScatterer, PrintWritesTheElement) {
  Molecule& m = world.NewMolecule("M");
  m.AddAtom(0, 0, 0, world.carbon, "C1", false);
  MarvaneTest::CoutCapture out;
  m.Print();
  EXPECT_EQ(out.str(), XMLText(m));
}

// A molecule with a little of everything, for the copies.
Molecule& Populated(CrystalWithPowers& world) {
  // The name matters below, where the parameter is looked up as "Mol_x".
  Molecule& m = world.NewMolecule("Mol");
  // The coordinates have more digits than a short decimal form would keep, so a copy that passes
  // through text shows any loss of precision.
  MolAtom& a = m.AddAtom(0.123456789f, -1.1f, 0.3f, world.carbon, "C1", false);
  MolAtom& b = m.AddAtom(1.5f, 0.01f, -0.2f, world.oxygen, "O1", false);
  // The null power makes D a dummy atom, which still takes part in a bond, a bond angle and a
  // dihedral angle.
  MolAtom& c = m.AddAtom(2.1f, 1.3f, 0.4f, nullptr, "D", false);
  MolAtom& d = m.AddAtom(3.0f, 1.0f, 1.7f, world.carbon, "C2", false);
  b.SetOccupancy(0.75f);
  m.AddBond(a, b, 1.43f, 0.02f, 0.04f, 2, false).SetFreeTorsion(true);
  m.AddBond(b, c, 1.2f, 0.01f, 0.05f, 1, false);
  // Angles are in radians: Rad() converts 109.5 degrees, while the dihedral angle below is given
  // in radians already.
  m.AddBondAngle(a, b, c, Rad(109.5), 0.01f, 0.05f, false);
  m.AddDihedralAngle(a, b, c, d, -1.234567f, 0.013f, 0.06f, false);
  m.SetX(0.31f);
  m.SetY(0.777777f);
  m.SetZ(0.05f);
  m.SetOccupancy(0.9f);
  Quiet quiet;
  SetOrientation(m, Quaternion::RotationQuaternion(0.77f, 1, -2, 0.3f));
  // Choices 2 and 1 differ from the default 0, so a copy that left the options as constructed
  // would be caught. The fixed flag and the move step below serve the same end for the parameters.
  m.GetOption(0).SetChoice(2);
  m.GetOption(2).SetChoice(1);
  m.GetPar(std::string("Mol_x"))->SetFixed(true);
  m.GetPar(std::string("O1_y"))->SetMoveStep(0.3f);
  return m;
}

// Values are compared for exact equality, without tolerance. A failing ASSERT in here returns from
// this function but does not stop the calling test, which goes on with its own checks.
void ExpectSameMolecule(const Molecule& copy, const Molecule& old) {
  EXPECT_EQ(copy.GetName(), old.GetName());
  EXPECT_EQ(&copy.GetCrystal(), &old.GetCrystal());
  EXPECT_EQ(copy.GetX(), old.GetX());
  EXPECT_EQ(copy.GetY(), old.GetY());
  EXPECT_EQ(copy.GetZ(), old.GetZ());
  EXPECT_EQ(copy.GetOccupancy(), old.GetOccupancy());
  EXPECT_EQ(copy.GetOrientation().Q0(), old.GetOrientation().Q0());
  EXPECT_EQ(copy.GetOrientation().Q1(), old.GetOrientation().Q1());
  EXPECT_EQ(copy.GetOrientation().Q2(), old.GetOrientation().Q2());
  EXPECT_EQ(copy.GetOrientation().Q3(), old.GetOrientation().Q3());
  for (long i = 0; i < 3; ++i) EXPECT_EQ(copy.GetOption(i).GetChoice(), old.GetOption(i).GetChoice());
  // The sizes are asserted before each loop because the loops index both lists with the old
  // molecule's count.
  ASSERT_EQ(copy.GetAtomList().size(), old.GetAtomList().size());
  for (size_t i = 0; i < old.GetAtomList().size(); ++i) {
    const MolAtom& a = *copy.GetAtomList()[i];
    const MolAtom& b = *old.GetAtomList()[i];
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetX(), b.GetX());
    EXPECT_EQ(a.GetY(), b.GetY());
    EXPECT_EQ(a.GetZ(), b.GetZ());
    EXPECT_EQ(a.GetOccupancy(), b.GetOccupancy());
    // Scattering powers are compared by address, as both molecules use those of the same crystal.
    // The next check is the opposite case: the copied atom must refer to the copy and not to the
    // source.
    EXPECT_EQ(a.GetScatteringPower(), b.GetScatteringPower());
    EXPECT_EQ(&a.GetMolecule(), &copy);
  }
  // Atoms of two molecules have different addresses, so the ends of bonds and angles are compared
  // by their index in the molecule that owns them.
  auto index = [](const Molecule& m, const MolAtom& a) { return m.GetAtomIndex(a); };
  ASSERT_EQ(copy.GetBondList().size(), old.GetBondList().size());
  for (size_t i = 0; i < old.GetBondList().size(); ++i) {
    const MolBond& a = *copy.GetBondList()[i];
    const MolBond& b = *old.GetBondList()[i];
    EXPECT_EQ(index(copy, a.GetAtom1()), index(old, b.GetAtom1()));
    EXPECT_EQ(index(copy, a.GetAtom2()), index(old, b.GetAtom2()));
    EXPECT_EQ(a.GetIdealLength(), b.GetIdealLength());
    EXPECT_EQ(a.Delta(), b.Delta());
    EXPECT_EQ(a.Sigma(), b.Sigma());
    EXPECT_EQ(a.GetBondOrder(), b.GetBondOrder());
    EXPECT_EQ(a.IsFreeTorsion(), b.IsFreeTorsion());
  }
  ASSERT_EQ(copy.GetBondAngleList().size(), old.GetBondAngleList().size());
  for (size_t i = 0; i < old.GetBondAngleList().size(); ++i) {
    const MolBondAngle& a = *copy.GetBondAngleList()[i];
    const MolBondAngle& b = *old.GetBondAngleList()[i];
    for (int k = 0; k < 3; ++k) EXPECT_EQ(index(copy, *a.GetAtomList()[k]), index(old, *b.GetAtomList()[k]));
    EXPECT_EQ(a.IdealAngle(), b.IdealAngle());
    EXPECT_EQ(a.Delta(), b.Delta());
    EXPECT_EQ(a.Sigma(), b.Sigma());
  }
  ASSERT_EQ(copy.GetDihedralAngleList().size(), old.GetDihedralAngleList().size());
  for (size_t i = 0; i < old.GetDihedralAngleList().size(); ++i) {
    const MolDihedralAngle& a = *copy.GetDihedralAngleList()[i];
    const MolDihedralAngle& b = *old.GetDihedralAngleList()[i];
    for (int k = 0; k < 4; ++k) EXPECT_EQ(index(copy, *a.GetAtomList()[k]), index(old, *b.GetAtomList()[k]));
    EXPECT_EQ(a.IdealAngle(), b.IdealAngle());
    EXPECT_EQ(a.Delta(), b.Delta());
    EXPECT_EQ(a.Sigma(), b.Sigma());
  }
  EXPECT_EQ(copy.GetRestraintCount(), old.GetRestraintCount());
  ASSERT_EQ(copy.GetParCount(), old.GetParCount());
  for (long i = 0; i < old.GetParCount(); ++i) {
    const RefinablePar& a = copy.GetPar(i);
    const RefinablePar& b = old.GetPar(i);
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetValue(), b.GetValue()) << b.GetName();
    EXPECT_EQ(a.IsFixed(), b.IsFixed()) << b.GetName();
    EXPECT_EQ(a.IsLimited(), b.IsLimited()) << b.GetName();
    EXPECT_EQ(a.IsPeriodic(), b.IsPeriodic()) << b.GetName();
    EXPECT_EQ(a.GetMoveStep(), b.GetMoveStep()) << b.GetName();
    EXPECT_EQ(a.GetType(), b.GetType()) << b.GetName();
    // Equal values are not enough: a parameter that still pointed into the source would pass the
    // checks above, and moving it would change the wrong molecule.
    EXPECT_NE(a.GetPointer(), b.GetPointer());
  }
}

TEST_F(MoleculeScatterer, CloneEqualsItsSource) {
  Molecule& old = Populated(world);
  Quiet quiet;
  // Clone() returns a new molecule that the caller has to delete. It shares the crystal but is not
  // owned by it, as the last check shows.
  std::unique_ptr<Molecule> copy(old.Clone());
  ExpectSameMolecule(*copy, old);
  EXPECT_EQ(XMLText(*copy), XMLText(old));
  // Components too, bit for bit.
  const ScatteringComponentList& a = copy->GetScatteringComponentList();
  const ScatteringComponentList& b = old.GetScatteringComponentList();
  ASSERT_EQ(a.GetComponentCount(), b.GetComponentCount());
  for (long i = 0; i < a.GetComponentCount(); ++i) {
    EXPECT_EQ(a(i).mX, b(i).mX);
    EXPECT_EQ(a(i).mY, b(i).mY);
    EXPECT_EQ(a(i).mZ, b(i).mZ);
    EXPECT_EQ(a(i).mOccupancy, b(i).mOccupancy);
    EXPECT_EQ(a(i).mpScatteringPower, b(i).mpScatteringPower);
  }
  EXPECT_EQ(copy->EvalLogLikelihood(), old.EvalLogLikelihood());
  // Its own saved set, taken before the text was read.
  EXPECT_EQ(copy->GetParamSetCount(), 1);
  // The copy is not one of the crystal's scatterers.
  EXPECT_EQ(world.crystal->GetScattererRegistry().Find(copy.get()), -1);
}

TEST_F(MoleculeScatterer, CopiesAreIndependentOfTheirSource) {
  Molecule& old = Populated(world);
  Quiet quiet;
  // The text of the source serves as a snapshot of its state. The edits to the copy then cover a
  // coordinate, the position, a removal with the restraints on that atom, the name and an
  // addition.
  const std::string before = XMLText(old);
  Molecule copy(old);
  copy.GetAtom(0).X() = 5;
  copy.SetX(0.9f);
  copy.RemoveAtom(copy.GetAtom(1));
  copy.SetName("Other");
  copy.AddAtom(1, 1, 1, world.carbon, "C9", false);
  EXPECT_EQ(XMLText(old), before);
}

TEST_F(MoleculeScatterer, CopyOfEditedNamesakesKeepsItsRestraintsAndUniqueNames) {
  Molecule& old = world.NewMolecule("M");
  MolAtom& a = old.AddAtom(0, 0, 0, world.carbon, "A", false);
  MolAtom& b = old.AddAtom(1.5f, 0, 0, world.carbon, "B", false);
  MolAtom& c = old.AddAtom(1.5f, 1.5f, 0, world.carbon, "C", false);
  old.AddBond(a, b, 1.5f, 0.01f, 0.05f, 1, false);
  old.AddBond(b, c, 1.5f, 0.01f, 0.05f, 1, false);
  // The bonds were made before the renaming, so the second one must still lead to the third atom.
  // Resolving its end by the name "A" in the copy would give the wrong atom.
  c.GetName() = "A";  // two atoms named A, by an edit in place
  Quiet quiet;
  Molecule copy(old);
  EXPECT_EQ(copy.GetAtom(0).GetName(), "A");
  // The copy makes names unique again: the first A keeps its name and the later one gets a suffix.
  EXPECT_EQ(copy.GetAtom(2).GetName(), "A_2");
  EXPECT_EQ(&copy.GetBondList()[0]->GetAtom1(), &copy.GetAtom(0));
  EXPECT_EQ(&copy.GetBondList()[1]->GetAtom2(), &copy.GetAtom(2));
  // Index 14 is the x of the third atom: 8 parameters of the molecule come first, then x, y and z
  // of each atom, so 8 + 2 * 3 = 14. The parameter takes the new name too.
  EXPECT_EQ(copy.GetPar(14).GetName(), "A_2_x");
  // The renaming is not silent; the new name appears in the captured output.
  EXPECT_NE(quiet.Output().find("A_2"), std::string::npos);
}

TEST_F(MoleculeScatterer, CopyNeedsALivingCrystal) {
  Quiet quiet;
  auto crystal = std::make_unique<Crystal>(10.f, 10.f, 10.f, "P1");
  // The molecule is not handed to the crystal with AddScatterer(), so it outlives the reset below.
  // Copying needs the crystal and must throw instead of using the dead one.
  auto molecule = std::make_unique<Molecule>(*crystal, "Orphan");
  crystal.reset();
  const std::string message = MoleculeTest::ThrownMessage([&] { Molecule copy(*molecule); });
  EXPECT_EQ(message, "Molecule::Molecule(const Molecule&): the crystal of molecule Orphan no longer exists");
}

TEST_F(MoleculeScatterer, DestructionLeavesTheRegistriesAndDeletesItsParts) {
  // Counts are taken relative to this point, since the world's crystal and objects elsewhere in
  // the program may already be registered.
  const long objects = gGlobalRefinableObjRegistry.GetCount();
  const long scatterers = gGlobalScattererRegistry.GetCount();
  {
    // A local molecule, not owned by the crystal: the end of the block destroys it, together with
    // the atoms and the bond it was given.
    Molecule m(*world.crystal, "Temp");
    EXPECT_EQ(gGlobalRefinableObjRegistry.GetCount(), objects + 1);
    EXPECT_EQ(gGlobalScattererRegistry.GetCount(), scatterers + 1);
    MolAtom& a = m.AddAtom(0, 0, 0, world.carbon, "A", false);
    MolAtom& b = m.AddAtom(1, 0, 0, world.carbon, "B", false);
    m.AddBond(a, b, 1, 0.01f, 0.05f, 1, false);
  }
  EXPECT_EQ(gGlobalRefinableObjRegistry.GetCount(), objects);
  EXPECT_EQ(gGlobalScattererRegistry.GetCount(), scatterers);
  // A molecule of the crystal goes with it.
  Populated(world);
  // The molecule made by Populated() belongs to the crystal, so no separate delete is needed or
  // allowed. The count returning to its start shows that it was destroyed.
  world.crystal.reset();
  EXPECT_EQ(gGlobalScattererRegistry.GetCount(), scatterers);
}

} // namespace

namespace {
TEST_F(MoleculeScatterer, CrystalComponentsFollowACellChange) {
  Molecule& m = world.NewMolecule("M");
  m.AddAtom(1.5f, 0, 0, world.carbon, "C1", false);
  const ScatteringComponentList& before = world.crystal->GetScatteringComponentList();
  ASSERT_EQ(1, before.GetComponentCount());
  // The number is copied out because before is a reference to the crystal's list, which a later
  // call may fill again.
  const float x0 = before(0).mX;
  RefinablePar* a = world.crystal->GetPar("a");
  ASSERT_NE(nullptr, a);
  a->SetValue(a->GetValue() * 2);
  const ScatteringComponentList& after = world.crystal->GetScatteringComponentList();
  EXPECT_NEAR(x0 / 2, after(0).mX, 1e-5f) << "the fractional x of a Cartesian atom halves with a doubled";
}
} // namespace
