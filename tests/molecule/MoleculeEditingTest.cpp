// Adding and removing atoms and restraints with their dependants, the
// look-ups, the automatic dihedral restraints and the restraint report.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "MoleculeTestSupport.h"
#include "molecule/Molecule.h"
#include "refobj/RefinablePar.h"

using namespace Marvane;
using MoleculeTest::CrystalWithPowers;
using MoleculeTest::Deg;
using MoleculeTest::Quiet;
using MoleculeTest::Rad;
using MoleculeTest::ThrownMessage;

namespace {

// Each test gets a fresh crystal with one empty molecule M, edits it, then checks that four things
// stay in step: the atom list, the flat parameter list, the scattering components and the
// restraints. The index checks rest on one layout: M has 8 parameters of its own, followed by x,
// y, z for each atom in list order, so atom i starts at index 8 + 3 * i.
class MoleculeEditing : public ::testing::Test {
protected:
  CrystalWithPowers world;
  // m is initialized from world, so it has to be declared after it; members are constructed in
  // declaration order.
  Molecule& m = world.NewMolecule("M");
};

// Counts the updates that reach a molecule's panel.
int gPanelUpdates = 0;
// The factory builds the panel and hands it over as a plain GuiTwin, so the test has no typed
// access to it. That is why the count lives in a global and not in the panel.
class CountingPanel : public GuiTwin {
public:
  explicit CountingPanel(Molecule& m) : mMolecule(m) {}
  // Detaching here makes the molecule forget the panel, so no pointer to the deleted object stays
  // behind.
  ~CountingPanel() override { mMolecule.WXDetach(); }
  void UpdateFromObject() override { ++gPanelUpdates; }

private:
  Molecule& mMolecule;
};

TEST_F(MoleculeEditing, AddAtomAppendsItsParametersAndComponent) {
  TwinFactory<Molecule>::Install([](wxWindow*, Molecule& mol) -> GuiTwin* { return new CountingPanel(mol); });
  ASSERT_NE(m.WXCreate(nullptr), nullptr);
  // The counter is zeroed after the panel is created, so that updates during creation do not
  // count. From here on only the last argument of AddAtom matters: false gives no update, the
  // later call with true gives exactly one.
  gPanelUpdates = 0;
  const RefinableObjClock scatterer = m.GetClock();
  MolAtom& d = m.AddAtom(0, 0, 0, nullptr, "D", false);
  EXPECT_EQ(gPanelUpdates, 0);
  EXPECT_TRUE(d.IsDummy());
  EXPECT_EQ(d.GetName(), "D");
  // A dummy atom has a null scattering power but still takes a slot in the component list, so
  // component index and atom index stay equal.
  EXPECT_EQ(m.GetComponentCount(), 1);
  EXPECT_EQ(m.GetScatteringComponentList().GetComponentCount(), 1);
  EXPECT_GT(m.GetClock(), scatterer);
  // 8 parameters of the molecule plus 3 coordinates of D make 11; the new ones are at 8, 9 and 10.
  ASSERT_EQ(m.GetParCount(), 11);
  const char* names[3] = {"D_x", "D_y", "D_z"};
  const RefParType* types[3] = {gParTypeOrthX, gParTypeOrthY, gParTypeOrthZ};
  const float* values[3] = {&d.X(), &d.Y(), &d.Z()};
  for (int i = 0; i < 3; ++i) {
    const RefinablePar& par = m.GetPar(8 + i);
    EXPECT_EQ(par.GetName(), names[i]);
    EXPECT_EQ(par.GetType(), types[i]);
    // The parameter holds the address of the atom's own coordinate, not a copy. Moving a parameter
    // therefore moves the atom, which the check after MoveTo relies on.
    EXPECT_EQ(par.GetPointer(), values[i]);
    EXPECT_FLOAT_EQ(par.GetMoveStep(), 0.05f);
    EXPECT_FALSE(par.IsLimited());
    EXPECT_FALSE(par.IsFixed());
    EXPECT_FALSE(par.IsPeriodic());
    EXPECT_TRUE(par.GetType()->IsInBranchOf(gParTypeConformation));
  }
  // The coordinate parameters tick the atom-coordinate clock.
  const RefinableObjClock coords = m.GetAtomCoordClock();
  // Index 9 is 8 + 1, so this moves D_y and the result shows up in d.GetY().
  m.GetPar(9).MoveTo(0.5f);
  EXPECT_GT(m.GetAtomCoordClock(), coords);
  EXPECT_EQ(d.GetY(), 0.5f);
  m.AddAtom(1, 0, 0, nullptr, "E", true);
  EXPECT_EQ(gPanelUpdates, 1);
  // The factory is installed through a static call and outlasts the fixture. The panel is deleted
  // first, then the factory is reset so that molecules of later tests do not get a counting panel.
  m.WXDelete();
  TwinFactory<Molecule>::Install(nullptr);
}

TEST_F(MoleculeEditing, ATakenAtomNameGetsASuffixAndOneMessage) {
  Quiet quiet;
  m.AddAtom(0, 0, 0, world.carbon, "C1", false);
  EXPECT_EQ(quiet.Output(), "");
  EXPECT_EQ(m.AddAtom(1, 0, 0, world.carbon, "C1", false).GetName(), "C1_2");
  const std::string message = quiet.Output();
  // The whole captured output is compared, so a second message or a message from the first,
  // unproblematic AddAtom would fail the test.
  EXPECT_EQ(message, "Molecule::AddAtom(): molecule M already has an atom named C1, the new atom is named C1_2\n");
  // The suffix counts up until the name is free: C1 and C1_2 are taken, so this atom becomes C1_3.
  // The suffix goes onto the requested name as it stands, so asking for C1_2 next gives C1_2_2 and
  // not C1_4.
  EXPECT_EQ(m.AddAtom(2, 0, 0, world.carbon, "C1", false).GetName(), "C1_3");
  EXPECT_EQ(m.AddAtom(3, 0, 0, world.carbon, "C1_2", false).GetName(), "C1_2_2");
  EXPECT_NE(m.GetPar(std::string("C1_3_x")), nullptr);
  // No two parameters share a name.
  for (long i = 0; i < m.GetParCount(); ++i) EXPECT_EQ(m.FindPar(m.GetPar(i).GetName()), i);
}

TEST_F(MoleculeEditing, RemovingTheMiddleAtomOfAChainRemovesEverythingOnIt) {
  MolAtom& p = m.AddAtom(0, 0, 0, world.carbon, "P", false);
  MolAtom& q = m.AddAtom(1.5f, 0, 0, world.carbon, "Q", false);
  // R is oxygen while P and Q are carbon, so the component list shows which entry was removed.
  // Dropping the last one instead of Q's would leave carbon at index 1.
  MolAtom& r = m.AddAtom(1.5f, 1.5f, 0, world.oxygen, "R", false);
  m.AddBond(p, q, 1.5f, 0.01f, 0.05f, 1, false);
  m.AddBond(q, r, 1.5f, 0.01f, 0.05f, 1, false);
  m.AddBondAngle(p, q, r, Rad(90), 0.01f, 0.05f, false);
  ASSERT_EQ(m.GetRestraintCount(), 3);
  const RefinableObjClock atomList = m.GetAtomListClock();
  // RemoveAtom returns the position after the removed atom in the shortened list. Both bonds and
  // the angle use Q, so all three restraints go with it, from the typed lists as well as from the
  // common restraint list.
  const auto next = m.RemoveAtom(q);
  ASSERT_EQ(m.GetAtomList().size(), 2u);
  EXPECT_EQ(*next, &r);
  EXPECT_EQ(&m.GetAtom(0), &p);
  EXPECT_EQ(&m.GetAtom(1), &r);
  EXPECT_TRUE(m.GetBondList().empty());
  EXPECT_TRUE(m.GetBondAngleList().empty());
  EXPECT_EQ(m.GetRestraintCount(), 0);
  EXPECT_EQ(m.GetComponentCount(), 2);
  const ScatteringComponentList& list = m.GetScatteringComponentList();
  ASSERT_EQ(list.GetComponentCount(), 2);
  EXPECT_EQ(list(1).mpScatteringPower, world.oxygen);
  EXPECT_GT(m.GetAtomListClock(), atomList);
  // 8 + 2 * 3 = 14 parameters remain. R_x moves down from index 14 to 11, so a parameter index
  // kept from before a removal is no longer valid.
  ASSERT_EQ(m.GetParCount(), 14);
  EXPECT_EQ(m.GetPar(8).GetName(), "P_x");
  EXPECT_EQ(m.GetPar(11).GetName(), "R_x");
  EXPECT_EQ(m.FindPar("Q_x"), -1);
  // The last atom removed returns the end.
  const auto last = m.RemoveAtom(r);
  EXPECT_EQ(last, m.GetAtomList().end());
}

// The zig-zag chain A0 to A4 has 4 bonds, 3 angles and 2 dihedrals, 9 restraints in all. A3 is an
// end in some of them and a middle atom in others, so the removal has to check every position of a
// restraint.
TEST_F(MoleculeEditing, RemovingAnAtomRemovesEveryRestraintThatUsesIt) {
  MolAtom* atoms[5];
  for (int i = 0; i < 5; ++i) atoms[i] = &m.AddAtom(1.5f * i, float(i % 2), 0, world.carbon, "A" + std::to_string(i), false);
  for (int i = 0; i + 1 < 5; ++i) m.AddBond(*atoms[i], *atoms[i + 1], 1.5f, 0.01f, 0.05f, 1, false);
  for (int i = 0; i + 2 < 5; ++i) m.AddBondAngle(*atoms[i], *atoms[i + 1], *atoms[i + 2], 2, 0.01f, 0.05f, false);
  for (int i = 0; i + 3 < 5; ++i)
    m.AddDihedralAngle(*atoms[i], *atoms[i + 1], *atoms[i + 2], *atoms[i + 3], 2, 0.01f, 0.05f, false);
  // Gone are bonds A2-A3 and A3-A4, angles A1-A2-A3 and A2-A3-A4, and both dihedrals, since
  // A0-A1-A2-A3 and A1-A2-A3-A4 each contain A3. That is 6 of 9, which leaves 3.
  m.RemoveAtom(*atoms[3]);
  // Left: bonds A0-A1, A1-A2; angle A0-A1-A2; no dihedral.
  ASSERT_EQ(m.GetBondList().size(), 2u);
  EXPECT_EQ(m.GetBondList()[1]->GetName(), "A1-A2");
  ASSERT_EQ(m.GetBondAngleList().size(), 1u);
  EXPECT_EQ(m.GetBondAngleList()[0]->GetName(), "A0-A1-A2");
  EXPECT_TRUE(m.GetDihedralAngleList().empty());
  EXPECT_EQ(m.GetRestraintCount(), 3);
}

// An atom's GUI row that notes, when it is deleted, whether the molecule
// still had the atom's coordinate parameters (which the row's fields show).
bool gRowSawItsParameters = false;
int gRowsDeleted = 0;
// The destructor records its findings in globals because the row no longer exists when the test
// looks at them.
class ParameterWatchingRow : public GuiTwin {
public:
  explicit ParameterWatchingRow(MolAtom& atom) : mAtom(atom) {}
  // This reads the atom, its molecule and the addresses of its coordinates, so the atom must still
  // be alive when its row is deleted. FindPar by address gives a negative index when the parameter
  // is gone.
  ~ParameterWatchingRow() override {
    gRowSawItsParameters = mAtom.GetMolecule().FindPar(&mAtom.X()) >= 0 &&
                           mAtom.GetMolecule().FindPar(&mAtom.Z()) >= 0;
    ++gRowsDeleted;
    // The row detaches itself only while the atom still points to it; if the atom has already let
    // go or holds another row, that pointer is left alone.
    if (mAtom.GetWXObj() == this) mAtom.WXDetach();
  }

private:
  MolAtom& mAtom;
};

// Required order inside RemoveAtom: delete the row, then drop the parameters, then the atom. A row
// deleted later would refer to parameters that no longer exist.
TEST_F(MoleculeEditing, RemovingAnAtomDeletesItsRowBeforeItsParameters) {
  TwinFactory<MolAtom>::Install([](wxWindow*, MolAtom& atom) -> GuiTwin* { return new ParameterWatchingRow(atom); });
  MolAtom& a = m.AddAtom(0, 0, 0, world.carbon, "A", false);
  MolAtom& b = m.AddAtom(1.5f, 0, 0, world.carbon, "B", false);
  m.AddBond(a, b, 1.5f, 0.01f, 0.05f, 1, false);
  // Only B gets a row, so exactly one deletion is expected. The flag is set to false below, so a
  // true value can come only from the row's destructor.
  ASSERT_NE(b.WXCreate(nullptr), nullptr);
  gRowsDeleted = 0;
  gRowSawItsParameters = false;
  m.RemoveAtom(b);
  EXPECT_EQ(gRowsDeleted, 1);
  EXPECT_TRUE(gRowSawItsParameters);
  TwinFactory<MolAtom>::Install(nullptr);
}

struct RenameCase {
  // Becomes part of the generated test name, so it must be unique and made of letters and digits.
  const char* name;
  const char* newName;
  // The expected return value of RenameAtom; when false, the atom and its parameters must keep the
  // old name.
  bool renamed;
};

// The fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second testing::Test base.
class RenameAtom : public MoleculeEditing, public ::testing::WithParamInterface<RenameCase> {};

// The atom's own name is not a clash: O2 to O2 returns true and changes nothing. Only a name held
// by a different atom, here C1, is refused.
TEST_P(RenameAtom, ANameTakenByAnotherAtomIsRefused) {
  const RenameCase& c = GetParam();
  m.AddAtom(0, 0, 0, world.carbon, "C1", false);
  MolAtom& o = m.AddAtom(1, 0, 0, world.oxygen, "O2", false);
  EXPECT_EQ(m.RenameAtom(o, c.newName), c.renamed);
  const std::string expected = c.renamed ? c.newName : "O2";
  EXPECT_EQ(o.GetName(), expected);
  const float* coordinates[3] = {&o.X(), &o.Y(), &o.Z()};
  const char* suffixes[3] = {"_x", "_y", "_z"};
  // The parameters are looked up by coordinate address, so they are found whatever they are called
  // and the name check is independent of the rename.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.GetPar(coordinates[i])->GetName(), expected + suffixes[i]);
  // No two parameters share a name.
  for (long i = 0; i < m.GetParCount(); ++i) EXPECT_EQ(m.FindPar(m.GetPar(i).GetName()), i);
}

INSTANTIATE_TEST_SUITE_P(Names, RenameAtom,
                         ::testing::Values(RenameCase{"free", "O7", true}, RenameCase{"own", "O2", true},
                                           RenameCase{"taken", "C1", false}),
                         [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

TEST_F(MoleculeEditing, RenamingAnAtomOfAnotherMoleculeThrows) {
  Quiet quiet;
  Molecule& other = world.NewMolecule("N");
  MolAtom& a = other.AddAtom(0, 0, 0, world.carbon, "C1", false);
  // The message names the atom first and then the molecule that was asked, not the one that owns
  // the atom.
  EXPECT_EQ(ThrownMessage([&] { m.RenameAtom(a, "C9"); }), "Molecule::RenameAtom():C1 is not in this Molecule:M");
  EXPECT_EQ(a.GetName(), "C1");
}

TEST_F(MoleculeEditing, RemovingWhatIsNotInTheMoleculeThrowsAndChangesNothing) {
  Quiet quiet;
  Molecule& other = world.NewMolecule("N");
  MolAtom& a = other.AddAtom(0, 0, 0, world.carbon, "C1", false);
  MolAtom& b = other.AddAtom(1, 0, 0, world.carbon, "O2", false);
  MolAtom& c = other.AddAtom(1, 1, 0, world.carbon, "N3", false);
  MolAtom& d = other.AddAtom(1, 1, 1, world.carbon, "H4", false);
  const MolBond& bond = other.AddBond(a, b, 1, 0.01f, 0.05f, 1, false);
  const MolBondAngle& angle = other.AddBondAngle(a, b, c, 1, 0.01f, 0.05f, false);
  const MolDihedralAngle& dihedral = other.AddDihedralAngle(a, b, c, d, 1, 0.01f, 0.05f, false);
  // M gets an atom of its own, so a removal that went by position and not by identity would have
  // something to take away and would show in the XML text.
  m.AddAtom(0, 0, 0, world.carbon, "X", false);
  // The complete XML text serves as a snapshot: equal text after the four failed calls means that
  // nothing stored in it changed. The parameter count of 11, 8 plus one atom, is checked
  // separately.
  const std::string before = MoleculeTest::XMLText(m);
  EXPECT_EQ(ThrownMessage([&] { m.RemoveBond(bond); }), "Molecule::RemoveBond():C1-O2 is not in this Molecule:M");
  EXPECT_EQ(ThrownMessage([&] { m.RemoveBondAngle(angle); }),
            "Molecule::RemoveBondAngle():C1-O2-N3 is not in this Molecule:M");
  EXPECT_EQ(ThrownMessage([&] { m.RemoveDihedralAngle(dihedral); }),
            "Molecule::RemoveDihedralAngle():C1-O2-N3-H4 is not in this Molecule:M");
  EXPECT_EQ(ThrownMessage([&] { m.RemoveAtom(a); }), "Molecule::RemoveAtom():C1 is not in this Molecule:M");
  EXPECT_EQ(MoleculeTest::XMLText(m), before);
  EXPECT_EQ(m.GetParCount(), 11);
  // The other molecule still has its bond, angle and dihedral, so the refused calls did not touch
  // the owner either.
  EXPECT_EQ(other.GetRestraintCount(), 3);
}

TEST_F(MoleculeEditing, RemoveRestraintsOneByOne) {
  MolAtom& a = m.AddAtom(0, 0, 0, world.carbon, "A", false);
  MolAtom& b = m.AddAtom(1, 0, 0, world.carbon, "B", false);
  MolAtom& c = m.AddAtom(1, 1, 0, world.carbon, "C", false);
  MolBond& ab = m.AddBond(a, b, 1, 0.01f, 0.05f, 1, false);
  MolBond& bc = m.AddBond(b, c, 1, 0.01f, 0.05f, 1, false);
  const RefinableObjClock bonds = m.GetBondListClock();
  // The returned iterator points to the bond that moved up into the place of ab. The common
  // restraint list closes its gap too, so bc becomes restraint 0.
  const auto next = m.RemoveBond(ab);
  EXPECT_EQ(*next, &bc);
  EXPECT_GT(m.GetBondListClock(), bonds);
  EXPECT_EQ(m.GetRestraintCount(), 1);
  EXPECT_EQ(&m.GetRestraint(0), &bc);
  MolBondAngle& angle = m.AddBondAngle(a, b, c, 1, 0.01f, 0.05f, false);
  const RefinableObjClock angles = m.GetBondAngleListClock();
  const auto afterAngle = m.RemoveBondAngle(angle);
  // Removing the last angle returns the end of the list as it is after the removal, so the end
  // iterator is fetched afresh here.
  EXPECT_EQ(afterAngle, m.GetBondAngleList().end());
  EXPECT_GT(m.GetBondAngleListClock(), angles);
  EXPECT_EQ(m.GetRestraintCount(), 1);
}

TEST_F(MoleculeEditing, FindMatchesByIdentityInEitherDirection) {
  MolAtom& a = m.AddAtom(0, 0, 0, world.carbon, "A", false);
  MolAtom& b = m.AddAtom(1, 0, 0, world.carbon, "B", false);
  MolAtom& c = m.AddAtom(1, 1, 0, world.carbon, "C", false);
  MolAtom& d = m.AddAtom(1, 1, 1, world.carbon, "D", false);
  MolBond& bond = m.AddBond(a, b, 1, 0.01f, 0.05f, 1, false);
  MolBondAngle& angle = m.AddBondAngle(a, b, c, 1, 0.01f, 0.05f, false);
  MolDihedralAngle& dihedral = m.AddDihedralAngle(a, b, c, d, 1, 0.01f, 0.05f, false);
  // References, not copies: the iterators that the Find methods return can be compared only with
  // end() of the same vector.
  const auto& bonds = m.GetBondList();
  const auto& angles = m.GetBondAngleList();
  const auto& dihedrals = m.GetDihedralAngleList();
  EXPECT_EQ(*m.FindBond(a, b), &bond);
  EXPECT_EQ(*m.FindBond(b, a), &bond);
  EXPECT_EQ(m.FindBond(a, c), bonds.end());
  EXPECT_EQ(*m.FindBondAngle(a, b, c), &angle);
  EXPECT_EQ(*m.FindBondAngle(c, b, a), &angle);
  // Reversal is the only permitted reordering. B-A-C has the same atoms but a different centre, so
  // it is another angle. The same holds for dihedrals: swapping just the middle pair or just the
  // end pair gives a different torsion and is not found.
  EXPECT_EQ(m.FindBondAngle(b, a, c), angles.end());
  EXPECT_EQ(*m.FindDihedralAngle(a, b, c, d), &dihedral);
  EXPECT_EQ(*m.FindDihedralAngle(d, c, b, a), &dihedral);
  EXPECT_EQ(m.FindDihedralAngle(a, c, b, d), dihedrals.end());
  EXPECT_EQ(m.FindDihedralAngle(d, b, c, a), dihedrals.end());
  // Identity, not names: an atom of another molecule with the same name does not match.
  Molecule& other = world.NewMolecule("N");
  MolAtom& otherA = other.AddAtom(0, 0, 0, world.carbon, "A", false);
  EXPECT_EQ(m.FindBond(otherA, b), bonds.end());
}

// A chain K1-K2-K3-K4 with bond angles of 109.5 degrees and a torsion of 60.
void Chain(Molecule& m, const ScatteringPower* pow, MolAtom* atoms[4]) {
  // With c about -0.334 and s about 0.943, K1 lies at (-0.50, 1.41, 0), K2 at the origin and K3 at
  // (1.5, 0, 0).
  const float s = std::sin(Rad(109.5)), c = std::cos(Rad(109.5));
  atoms[0] = &m.AddAtom(1.5f * c, 1.5f * s, 0, pow, "K1", false);
  atoms[1] = &m.AddAtom(0, 0, 0, pow, "K2", false);
  atoms[2] = &m.AddAtom(1.5f, 0, 0, pow, "K3", false);
  // K4 mirrors K1's offset along x and is turned 60 degrees about the K2-K3 axis, to about (2.00,
  // 0.71, 1.22). Each bond is 1.5 long.
  atoms[3] = &m.AddAtom(1.5f - 1.5f * c, 1.5f * s * std::cos(Rad(60)), 1.5f * s * std::sin(Rad(60)), pow, "K4",
                        false);
  for (int i = 0; i < 3; ++i) m.AddBond(*atoms[i], *atoms[i + 1], 1.5f, 0.01f, 0.05f, 1, false);
}

TEST_F(MoleculeEditing, AllDihedralAnglesOfAChainIsOneRestraintAtTheCurrentValue) {
  MolAtom* k[4];
  Chain(m, world.carbon, k);
  Quiet quiet;
  m.AddAllDihedralAngles();
  ASSERT_EQ(m.GetDihedralAngleList().size(), 1u);
  const MolDihedralAngle& d = *m.GetDihedralAngleList()[0];
  EXPECT_EQ(d.GetName(), "K1-K2-K3-K4");
  // Exact equality is right here: the ideal value is computed by the same function from the same,
  // unmoved coordinates. The restraint therefore starts at zero cost.
  EXPECT_EQ(d.IdealAngle(), ComputeAtomDihedralAngle(*k[0], *k[1], *k[2], *k[3]));
  EXPECT_NEAR(Deg(d.IdealAngle()), 60, 0.01);
  EXPECT_EQ(d.Sigma(), 0.01f);
  EXPECT_EQ(d.Delta(), 0.05f);
  EXPECT_EQ(d.EvalLogLikelihood(), 0.f);
  // Three bonds and the new dihedral. A repeated call finds the torsion already restrained, in
  // either direction, and adds nothing.
  EXPECT_EQ(m.GetRestraintCount(), 4);
  // The connectivity table was written out.
  EXPECT_NE(quiet.Output().find("Atom K2 is connected to atoms: K1  K3  \n"), std::string::npos) << quiet.Output();
  m.AddAllDihedralAngles();
  EXPECT_EQ(m.GetDihedralAngleList().size(), 1u);
  // A bond listed twice, once each way, still gives one restraint per torsion.
  m.AddBond(*k[2], *k[1], 1.5f, 0.01f, 0.05f, 1, false);
  m.AddAllDihedralAngles();
  EXPECT_EQ(m.GetDihedralAngleList().size(), 1u);
}

TEST_F(MoleculeEditing, AllDihedralAnglesSkipsStraightAndTinyBondAngles) {
  Quiet quiet;
  const float s = std::sin(Rad(109.5)), c = std::cos(Rad(109.5));
  // Straight at K2. With arms of 3 Angstrom the cosine reaches -1 in single
  // precision; shorter arms keep it just above because of the small term
  // under the root.
  MolAtom& k1 = m.AddAtom(-3, 0, 0, world.carbon, "K1", false);
  MolAtom& k2 = m.AddAtom(0, 0, 0, world.carbon, "K2", false);
  MolAtom& k3 = m.AddAtom(3, 0, 0, world.carbon, "K3", false);
  MolAtom& k4 = m.AddAtom(3 - 1.5f * c, 1.5f * s, 0, world.carbon, "K4", false);
  // This is a precondition, not the result: unless the angle is exactly the single-precision pi,
  // the empty list below would not show that straight angles are skipped.
  ASSERT_EQ(ComputeAtomAngle(k1, k2, k3), 3.1415927f);
  m.AddBond(k1, k2, 3, 0.01f, 0.05f, 1, false);
  m.AddBond(k2, k3, 3, 0.01f, 0.05f, 1, false);
  m.AddBond(k3, k4, 1.5f, 0.01f, 0.05f, 1, false);
  m.AddAllDihedralAngles();
  EXPECT_TRUE(m.GetDihedralAngleList().empty());
  // Folded back by 5 degrees at K3 (an ordinary angle at K2): nothing either.
  Molecule& folded = world.NewMolecule("Folded");
  MolAtom& f1 = folded.AddAtom(1.5f * c, 1.5f * s, 0, world.carbon, "F1", false);
  MolAtom& f2 = folded.AddAtom(0, 0, 0, world.carbon, "F2", false);
  MolAtom& f3 = folded.AddAtom(1.5f, 0, 0, world.carbon, "F3", false);
  // Seen from F3, F2 lies along -x and F4 only 5 degrees away from that direction, so the angle at
  // F3 is 5 degrees.
  MolAtom& f4 = folded.AddAtom(1.5f - 1.5f * std::cos(Rad(5)), 0, 1.5f * std::sin(Rad(5)), world.carbon, "F4", false);
  folded.AddBond(f1, f2, 1.5f, 0.01f, 0.05f, 1, false);
  folded.AddBond(f2, f3, 1.5f, 0.01f, 0.05f, 1, false);
  folded.AddBond(f3, f4, 1.5f, 0.01f, 0.05f, 1, false);
  // 0.17453292 rad is 10 degrees; 5 degrees is 0.0873 and 20 degrees is 0.349, so the two
  // positions of F4 lie on either side of it.
  ASSERT_LT(ComputeAtomAngle(f2, f3, f4), 0.17453292f);
  folded.AddAllDihedralAngles();
  EXPECT_TRUE(folded.GetDihedralAngleList().empty());
  // Opened to 20 degrees it counts.
  f4.X() = 1.5f - 1.5f * std::cos(Rad(20));
  // Only coordinates change here, no list does. The next call must therefore work out the angles
  // again and not reuse its earlier decision.
  f4.Z() = 1.5f * std::sin(Rad(20));
  folded.AddAllDihedralAngles();
  EXPECT_EQ(folded.GetDihedralAngleList().size(), 1u);
  // Without bonds there is nothing to add.
  Molecule& loose = world.NewMolecule("Loose");
  loose.AddAtom(0, 0, 0, world.carbon, "A", false);
  loose.AddAtom(1, 0, 0, world.carbon, "B", false);
  loose.AddAllDihedralAngles();
  EXPECT_TRUE(loose.GetDihedralAngleList().empty());
}

TEST_F(MoleculeEditing, AllDihedralAnglesOfABranchedAtom) {
  Quiet quiet;
  MolAtom* k[4];
  Chain(m, world.carbon, k);
  // A second substituent on K3: two torsions about K2-K3.
  const float s = std::sin(Rad(109.5)), c = std::cos(Rad(109.5));
  // H has no scattering power, so this also shows that dummy atoms take part in torsions. It
  // stands at a torsion of 180 degrees, opposite to K1.
  MolAtom& h = m.AddAtom(1.5f - 1.5f * c, 1.5f * s * std::cos(Rad(180)), 1.5f * s * std::sin(Rad(180)), nullptr,
                         "H", false);
  m.AddBond(*k[2], h, 1.1f, 0.01f, 0.05f, 1, false);
  m.AddAllDihedralAngles();
  // K2-K3 is the only bond with a further neighbour at both ends: K1 on one side, K4 and H on the
  // other, hence 1 * 2 torsions.
  ASSERT_EQ(m.GetDihedralAngleList().size(), 2u);
  EXPECT_EQ(m.GetDihedralAngleList()[0]->GetName(), "K1-K2-K3-K4");
  EXPECT_EQ(m.GetDihedralAngleList()[1]->GetName(), "K1-K2-K3-H");
}

TEST_F(MoleculeEditing, RestraintReportLines) {
  MolAtom& k1 = m.AddAtom(0, 0, 0, world.carbon, "K1", false);
  MolAtom& k2 = m.AddAtom(1.5f, 0, 0, world.carbon, "K2", false);
  MolAtom& k3 = m.AddAtom(1.5f, 1.5f, 0, world.carbon, "K3", false);
  MolAtom& k4 = m.AddAtom(1.5f, 1.5f, 1.5f, world.carbon, "K4", false);
  // The bond is 1.5 long against an ideal of 1.54. The deviation of 0.04 is within delta 0.05, so
  // it costs nothing.
  m.AddBond(k1, k2, 1.54f, 0.01f, 0.05f, 1, false);
  // The deviation is 0.25; minus delta 0.125 leaves 0.125, which is one sigma, so the cost is 1.
  // These numbers are exact in binary, so the line can be compared as text.
  m.AddBond(k2, k3, 1.25f, 0.125f, 0.125f, 1, false);
  m.AddBondAngle(k1, k2, k3, Rad(100), Rad(1), Rad(5), false);
  m.AddDihedralAngle(k1, k2, k3, k4, Rad(-90), Rad(2), 0, false);
  std::ostringstream os;
  m.PrintRestraintReport(os);
  std::istringstream lines(os.str());
  std::string line;
  // The report has one line per restraint: bonds, then bond angles, then dihedrals, each in list
  // order. Angles are stored in radians and printed in degrees.
  std::getline(lines, line);
  EXPECT_EQ(line, "Bond K1-K2IdealLength=1.54, Length=1.5, log(likelihood)=0");
  std::getline(lines, line);
  EXPECT_EQ(line, "Bond K2-K3IdealLength=1.25, Length=1.5, log(likelihood)=1");
  std::getline(lines, line);
  // 90 degrees against 100 +- 5 with sigma 1: cost 25.
  EXPECT_EQ(line.substr(0, 44), "Bond Angle K1-K2-K3IdealAngle=100, Angle=90,");
  // The 16 skips the length of "log(likelihood)=". The cost is compared with a tolerance because
  // the conversion between degrees and radians rounds.
  EXPECT_NEAR(std::stod(line.substr(line.find("log(likelihood)=") + 16)), 25, 1e-3);
  std::getline(lines, line);
  // The chain is perpendicular with u.s = 0: +90, which is 180 from the ideal -90.
  EXPECT_EQ(line.substr(0, 52), "Dihedral Angle K1-K2-K3-K4IdealAngle=-90, Angle=90, ");
  // With delta 0 the full 180 degrees count: 180 / 2 = 90 sigmas, squared 8100.
  EXPECT_NEAR(std::stod(line.substr(line.find("log(likelihood)=") + 16)), 90 * 90, 0.5);
  EXPECT_FALSE(std::getline(lines, line));
}

} // namespace
