// The connectivity table, rotor groups, free-torsion test and flip groups
// of small molecules, with their console reports, and the rotations and
// flips that the moves make.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MoleculeTestSupport.h"
#include "molecule/Molecule.h"

using namespace Marvane;
using MoleculeTest::Quiet;
using MoleculeTest::Rad;

namespace {

// The tests build small molecules whose restraints start at zero cost, let the molecule derive its
// groups from the bonds, and compare both the groups and the console report. Moved atoms are given
// as indices in the order of the AddAtom calls, so that order in the helpers is part of the
// expected results.
class MoleculeGroups : public testing::Test {
protected:
  // The chain W-X-Y-Z, zig-zag in the xy plane, bonds at their current length.
  Molecule& Chain(bool dihedral = false) {
    Molecule& m = world.NewMolecule("Chain");
    MolAtom& w = m.AddAtom(0, 0, 0, world.carbon, "W", false);
    MolAtom& x = m.AddAtom(1.5f, 0, 0, world.carbon, "X", false);
    MolAtom& y = m.AddAtom(2.25f, 1.3f, 0, world.carbon, "Y", false);
    MolAtom& z = m.AddAtom(3.75f, 1.3f, 0, world.carbon, "Z", false);
    // With ideal lengths equal to the current ones the starting cost is zero. A turn about X-Y
    // keeps all three lengths, so it changes the cost only when the dihedral restraint is present.
    AddBondAtCurrentLength(m, w, x);
    AddBondAtCurrentLength(m, x, y);
    AddBondAtCurrentLength(m, y, z);
    // W and Z lie on opposite sides of X-Y, so the restrained torsion is 180 degrees.
    if (dihedral) m.AddDihedralAngle(w, x, y, z, ComputeAtomDihedralAngle(w, x, y, z), 0.01f, 0.05f, false);
    return m;
  }
  // C with three single-atom substituents O1, O2, O3 (no restraint but the bonds).
  Molecule& Branched() {
    Molecule& m = world.NewMolecule("Branched");
    MolAtom& c = m.AddAtom(0, 0, 0, world.carbon, "C", false);
    // The three O atoms stand 120 degrees apart about the z axis and 0.5 below C, so C is not in
    // their plane. 0.866 is a rounded value, so their distances to C agree only nearly.
    const float r = 1.4f;
    MolAtom& o1 = m.AddAtom(r, 0, -0.5f, world.oxygen, "O1", false);
    MolAtom& o2 = m.AddAtom(-0.5f * r, 0.866f * r, -0.5f, world.oxygen, "O2", false);
    MolAtom& o3 = m.AddAtom(-0.5f * r, -0.866f * r, -0.5f, world.oxygen, "O3", false);
    for (MolAtom* o : {&o1, &o2, &o3}) AddBondAtCurrentLength(m, c, *o);
    return m;
  }
  static MolBond& AddBondAtCurrentLength(Molecule& m, MolAtom& a, MolAtom& b) {
    return m.AddBond(a, b, ComputeAtomDistance(a, b), 0.01f, 0.05f, 1, false);
  }
  // Keeps the order of the list, so comparing the result also checks the order in which the groups
  // were found.
  static std::vector<std::set<unsigned long>> Sets(const std::list<Molecule::RotorGroup>& groups) {
    std::vector<std::set<unsigned long>> sets;
    for (const auto& g : groups) sets.push_back(g.mMovedAtoms);
    return sets;
  }
  // The line ends are dropped, and text that ends with a newline gives no extra empty line, so the
  // size is the number of reported lines.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);) lines.push_back(line);
    return lines;
  }

  MoleculeTest::CrystalWithPowers world;
};

TEST_F(MoleculeGroups, CollectingStopsAtSeededAtomsAndIncludesTheStopAtom) {
  // 0-1-2-3-4, and 5 hanging from 2.
  const Molecule::ConnectivityTable table = {{0, {1}},    {1, {0, 2}}, {2, {1, 3, 5}},
                                             {3, {2, 4}}, {4, {3}},    {5, {2}}};
  std::set<unsigned long> all;
  // The set is both the result and the record of visited atoms. Starting empty, the walk from 0
  // reaches the whole tree, including the side branch 5.
  CollectBondedAtoms(0, table, all);
  EXPECT_EQ(all, (std::set<unsigned long>{0, 1, 2, 3, 4, 5}));
  std::set<unsigned long> blocked{2};
  // Atom 2 is in the set beforehand, so the walk from 3 does not go through it: 4 is added, but 1,
  // 0 and 5 are not reached. The seeded atom stays in the result, so a caller has to remove it if
  // it is not wanted.
  CollectBondedAtoms(3, table, blocked);
  EXPECT_EQ(blocked, (std::set<unsigned long>{2, 3, 4}));
  std::set<unsigned long> stopped;
  // The stop atom is added but not passed, so 3 and 5 beyond it stay out.
  CollectBondedAtoms(0, table, stopped, 2);
  EXPECT_EQ(stopped, (std::set<unsigned long>{0, 1, 2}));
  // A start atom that is already in the set counts as visited, so its neighbours are not followed.
  std::set<unsigned long> seededStart{1};
  CollectBondedAtoms(1, table, seededStart);
  EXPECT_EQ(seededStart, (std::set<unsigned long>{1}));
}

TEST_F(MoleculeGroups, ChainReportsItsConnectivityAndTwoFreeTorsionsAboutTheMiddleBond) {
  Quiet quiet;
  Molecule& m = Chain();
  m.UpdateRotorGroups();
  EXPECT_EQ(quiet.Output(),
            "Atom W is connected to atoms: X  \n"
            "Atom X is connected to atoms: W  Y  \n"
            "Atom Y is connected to atoms: X  Z  \n"
            "Atom Z is connected to atoms: Y  \n"
            "Rotation Group around bond :X-Y : W     <d(LLK)>=0 -> free torsion\n"
            "Rotation Group around bond :X-Y : Z     <d(LLK)>=0 -> free torsion\n");
  ASSERT_EQ(m.GetRotorGroupsAroundBond().size(), 2u);
  // The sets hold 0 for W and 3 for Z. The axis atoms 1 and 2 are left out because a turn about
  // their own bond does not move them.
  EXPECT_EQ(Sets(m.GetRotorGroupsAroundBond()), (std::vector<std::set<unsigned long>>{{0}, {3}}));
  for (const auto& g : m.GetRotorGroupsAroundBond()) {
    EXPECT_EQ(g.mAxisAtom1, &m.GetAtom(1));
    EXPECT_EQ(g.mAxisAtom2, &m.GetAtom(2));
  }
  EXPECT_TRUE(m.GetRotorGroupsSingleChain().empty());
  EXPECT_TRUE(m.GetRotorGroupsInternal().empty());
  const std::vector<MolBond*>& bonds = m.GetBondList();
  EXPECT_FALSE(bonds[0]->IsFreeTorsion());
  // Only the bond that keeps a free group is flagged; the two end bonds have no group.
  EXPECT_TRUE(bonds[1]->IsFreeTorsion());
  EXPECT_FALSE(bonds[2]->IsFreeTorsion());
  // The test put every atom back.
  EXPECT_EQ(m.GetAtom(0).GetX(), 0.f);
  // The coordinates are compared exactly, so the trial rotations must leave no rounding error
  // behind.
  EXPECT_EQ(m.GetAtom(3).GetX(), 3.75f);
  EXPECT_EQ(m.GetAtom(3).GetY(), 1.3f);
  EXPECT_EQ(m.GetAtom(3).GetZ(), 0.f);
}

TEST_F(MoleculeGroups, GroupsAreRebuiltOnlyWhenAListChanged) {
  Quiet quiet;
  Molecule& m = Chain();
  m.UpdateRotorGroups();
  // The captured text accumulates, so it is cleared to show that the next calls write nothing. An
  // empty output stands for no rebuild, since a rebuild prints its groups.
  quiet.Clear();
  m.UpdateRotorGroups();
  EXPECT_EQ(quiet.Output(), "");
  m.GetAtom(0).X() += 0.3f;  // moving atoms does not make the groups stale
  m.UpdateRotorGroups();
  EXPECT_EQ(quiet.Output(), "");
  // A new restraint does make the groups stale, even with unchanged bonds, because whether a
  // torsion is free depends on the cost of all restraints.
  m.AddBondAngle(m.GetAtom(0), m.GetAtom(1), m.GetAtom(2), ComputeAtomAngle(m.GetAtom(0), m.GetAtom(1), m.GetAtom(2)),
                 0.01f, 0.05f, false);
  m.UpdateRotorGroups();
  EXPECT_NE(quiet.Output().find("Rotation Group around bond :X-Y : W  "), std::string::npos);
}

TEST_F(MoleculeGroups, ATorsionThatBreaksADihedralRestraintIsNoFreeTorsion) {
  Quiet quiet;
  Molecule& m = Chain(true);
  const float before = m.EvalLogLikelihood();
  m.UpdateRotorGroups();
  const std::vector<std::string> lines = Lines(quiet.Output());
  // Four connectivity lines and then two group lines, which are at indices 4 and 5.
  ASSERT_EQ(lines.size(), 6u);
  for (int i : {4, 5}) {
    const std::string prefix = i == 4 ? "Rotation Group around bond :X-Y : W     <d(LLK)>="
                                      : "Rotation Group around bond :X-Y : Z     <d(LLK)>=";
    EXPECT_EQ(lines[i].compare(0, prefix.size(), prefix), 0) << lines[i];
    const std::string suffix = " -> NOT a free torsion";
    // Makes sure that there is a number between prefix and suffix, and that taking the suffix
    // cannot start before the line does.
    ASSERT_GT(lines[i].size(), prefix.size() + suffix.size());
    EXPECT_EQ(lines[i].substr(lines[i].size() - suffix.size()), suffix);
    // stod reads the number and stops at the text behind it. 5000 / 36 is about 139. For scale, a
    // turn of 10 degrees (0.1745 rad) against delta 0.05 and sigma 0.01 costs about 12.45 squared,
    // or 155.
    EXPECT_GT(std::stod(lines[i].substr(prefix.size())), 5000.0 / 36);
  }
  EXPECT_TRUE(m.GetRotorGroupsAroundBond().empty());
  for (const MolBond* bond : m.GetBondList()) EXPECT_FALSE(bond->IsFreeTorsion());
  // Failing groups are dropped, but the trial turns must still be undone, so the cost is exactly
  // what it was.
  EXPECT_EQ(m.EvalLogLikelihood(), before);
}

TEST_F(MoleculeGroups, TheTestClearsUserChosenFreeTorsionsAndSaysSo) {
  Quiet quiet;
  Molecule& m = Chain(true);
  m.GetOption(0).SetChoice(2);  // "User-Chosen Free Torsions"
  // All three bonds are flagged, although only X-Y can give a group at all, so both ways of losing
  // the flag are covered.
  for (MolBond* bond : m.GetBondList()) bond->SetFreeTorsion(true);
  m.UpdateRotorGroups();
  // W-X and Y-Z give no group (one side holds half the atoms), X-Y fails the test.
  for (const MolBond* bond : m.GetBondList()) EXPECT_FALSE(bond->IsFreeTorsion());
  const std::string out = quiet.Output();
  for (const char* bond : {"W-X", "X-Y", "Y-Z"})
    EXPECT_NE(out.find(std::string("Free torsion of bond ") + bond + " cleared: it keeps no free torsion group\n"),
              std::string::npos)
        << out;
}

TEST_F(MoleculeGroups, OnlyFlaggedBondsGiveTorsionsUnderTheUserModel) {
  Quiet quiet;
  Molecule& m = Chain();
  m.GetOption(0).SetChoice(2);
  m.UpdateRotorGroups();
  // Under this model an unflagged bond is not even tried, so there is neither a group nor a report
  // line for it.
  EXPECT_TRUE(m.GetRotorGroupsAroundBond().empty());
  EXPECT_EQ(quiet.Output().find("Rotation Group"), std::string::npos);
  m.GetBondList()[1]->SetFreeTorsion(true);  // ticks the bond list: a rebuild
  m.UpdateRotorGroups();
  EXPECT_EQ(m.GetRotorGroupsAroundBond().size(), 2u);
  EXPECT_TRUE(m.GetBondList()[1]->IsFreeTorsion());
  // The flag was confirmed by a free group, so no message about clearing it may appear.
  EXPECT_EQ(quiet.Output().find("Free torsion of bond"), std::string::npos);
}

TEST_F(MoleculeGroups, ABondEnteredTwiceGivesIdenticalGroupsOfWhichTheFirstStays) {
  Quiet quiet;
  Molecule& m = Chain();
  // The twin is appended as the fourth bond. X-Y is then examined twice and gives four groups, {0}
  // and {3} from each entry; the later copy of each pair is dropped.
  MolBond& twin = AddBondAtCurrentLength(m, m.GetAtom(1), m.GetAtom(2));
  m.UpdateRotorGroups();
  const std::string out = quiet.Output();
  EXPECT_NE(out.find("Identical groups:\n"
                     "    G1:X-Y : W  \n"
                     "    G2:X-Y : W  \n"
                     "Identical groups:\n"
                     "    G1:X-Y : Z  \n"
                     "    G2:X-Y : Z  \n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Sets(m.GetRotorGroupsAroundBond()), (std::vector<std::set<unsigned long>>{{0}, {3}}));
  EXPECT_TRUE(m.GetBondList()[1]->IsFreeTorsion());
  EXPECT_FALSE(twin.IsFreeTorsion());  // the flag goes to the first bond found
}

TEST_F(MoleculeGroups, BranchedCentreHasSingleChainGroupsAndThreeMirrorFlips) {
  Quiet quiet;
  Molecule& m = Branched();
  m.UpdateRotorGroups();
  m.UpdateFlipGroups();
  EXPECT_TRUE(m.GetRotorGroupsAroundBond().empty());
  EXPECT_TRUE(m.GetRotorGroupsInternal().empty());
  // In bond order: C-O1 turns O2 or O3, C-O2 turns O1 or O3, C-O3 turns O1 or O2. Each group moves
  // a single substituent, the other one stays where it is.
  EXPECT_EQ(Sets(m.GetRotorGroupsSingleChain()),
            (std::vector<std::set<unsigned long>>{{2}, {3}, {1}, {3}, {1}, {2}}));
  const std::string out = quiet.Output();
  EXPECT_NE(out.find("Rotation Group (single chain) around bond :C-O1 : O2     <d(LLK)>=0 -> free torsion\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Flip group with respect to: O1-C-O2 :     -O3:O3  \n"
                     "Flip group with respect to: O1-C-O3 :     -O2:O2  \n"
                     "Flip group with respect to: O2-C-O3 :     -O1:O1  \n"),
            std::string::npos)
      << out;
  // Three neighbours of C form three reference pairs, and each pair leaves one substituent to be
  // mirrored.
  ASSERT_EQ(m.GetFlipGroups().size(), 3u);
  const Molecule::FlipGroup& f = m.GetFlipGroups().front();
  EXPECT_EQ(f.mCentreAtom, &m.GetAtom(0));
  EXPECT_EQ(f.mRefAtom1, &m.GetAtom(1));
  EXPECT_EQ(f.mRefAtom2, &m.GetAtom(2));
  ASSERT_EQ(f.mMovedGroups.size(), 1u);
  // The moved group is headed by the atom where the branch starts, and its set holds the whole
  // branch, here just O3.
  EXPECT_EQ(f.mMovedGroups.front().first, &m.GetAtom(3));
  EXPECT_EQ(f.mMovedGroups.front().second, (std::set<unsigned long>{3}));
  EXPECT_EQ(f.mAcceptCount, 0u);
}

TEST_F(MoleculeGroups, RigidAndUserModelsGiveExchangeFlips) {
  for (long model : {1L, 2L}) {
    // Created anew for each model, so the text searched below belongs to this pass only.
    Quiet quiet;
    Molecule& m = Branched();
    m.GetOption(0).SetChoice(model);
    m.UpdateFlipGroups();
    // The degree sign is written as the single byte 0xB0. The space that follows ends the hex
    // escape, which would otherwise take in further hex digits.
    EXPECT_NE(quiet.Output().find("Flip group from atom C,exchanging bonds with O1 and O2, resulting in a 180\xb0 "
                                  "rotation of atoms O1  O2  \n"
                                  "Flip group from atom C,exchanging bonds with O1 and O3, resulting in a 180\xb0 "
                                  "rotation of atoms O1  O3  \n"
                                  "Flip group from atom C,exchanging bonds with O2 and O3, resulting in a 180\xb0 "
                                  "rotation of atoms O2  O3  \n"),
              std::string::npos)
        << quiet.Output();
    ASSERT_EQ(m.GetFlipGroups().size(), 3u);
    // In an exchange flip the moved group is headed by the centre C, whereas in a mirror flip it
    // is headed by the branch atom. This tells the two kinds apart.
    EXPECT_EQ(m.GetFlipGroups().back().mMovedGroups.front().first, &m.GetAtom(0));
  }
}

TEST_F(MoleculeGroups, FlipGroupsFollowTheConnectivityTable) {
  Quiet quiet;
  Molecule& m = Branched();
  m.UpdateFlipGroups();
  quiet.Clear();
  m.UpdateFlipGroups();
  // With an unchanged connectivity table the second call keeps the groups and prints nothing.
  EXPECT_EQ(quiet.Output(), "");
  // A ring C-O1-O2: a mirror flip whose moved branch runs into a reference atom is cyclic.
  AddBondAtCurrentLength(m, m.GetAtom(1), m.GetAtom(2));
  m.UpdateFlipGroups();
  // Only the pair O1, O2 is left, which moves O3. With O1, O3 as references the branch from O2
  // would run back into O1, and with O2, O3 the branch from O1 would run into O2.
  ASSERT_EQ(m.GetFlipGroups().size(), 1u);
  EXPECT_EQ(m.GetFlipGroups().front().mRefAtom1, &m.GetAtom(1));
  EXPECT_EQ(m.GetFlipGroups().front().mRefAtom2, &m.GetAtom(2));
  EXPECT_EQ(quiet.Output().find("O1-C-O3"), std::string::npos);
}

TEST_F(MoleculeGroups, AnIsolatedAtomIsNotReportedAndBelongsToNoGroup) {
  Quiet quiet;
  Molecule& m = Chain();
  m.AddAtom(9, 9, 9, world.oxygen, "Lone", false);
  m.UpdateRotorGroups();
  m.UpdateFlipGroups();
  EXPECT_EQ(quiet.Output().find("Lone"), std::string::npos);
  // Lone is the fifth atom, so its index is 4.
  for (const auto& g : m.GetRotorGroupsAroundBond()) EXPECT_EQ(g.mMovedAtoms.count(4), 0u);
}

TEST_F(MoleculeGroups, InternalGroupIsTheChainBetweenTwoAtoms) {
  // A chain of eight atoms: (0, 7) through 1 is {1..6}, too big; (0, 3) through 1 is {1, 2}.
  Quiet quiet;
  Molecule& m = world.NewMolecule("Long");
  std::vector<MolAtom*> atoms;
  for (int i = 0; i < 8; ++i)
    atoms.push_back(&m.AddAtom(1.5f * i, (i % 2) * 1.0f, 0, world.carbon, "A" + std::to_string(i), false));
  for (int i = 0; i + 1 < 8; ++i) AddBondAtCurrentLength(m, *atoms[i], *atoms[i + 1]);
  m.UpdateRotorGroups();
  // Kept when 3 <= size with both ends < 4: exactly the chains of one middle atom.
  for (const auto& g : m.GetRotorGroupsInternal()) {
    const long i = m.GetAtomIndex(*g.mAxisAtom1), j = m.GetAtomIndex(*g.mAxisAtom2);
    EXPECT_EQ(j - i, 2);
    // The set holds only the middle atom; the two ends define the axis and stay in place.
    EXPECT_EQ(g.mMovedAtoms, (std::set<unsigned long>{static_cast<unsigned long>(i + 1)}));
  }
  // The pairs run from A0-A2 to A5-A7, which makes six.
  EXPECT_EQ(m.GetRotorGroupsInternal().size(), 6u);
  EXPECT_NE(quiet.Output().find("Rotation Group (internal) between :A0-A2 : A1     <d(LLK)>=0 -> free torsion\n"),
            std::string::npos);
}

// ----------------------------------------------------------------- rotations

TEST_F(MoleculeGroups, QuarterTurnAboutZTakesXToY) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("Turn");
  MolAtom& c = m.AddAtom(1, 1, 1, world.carbon, "C", false);
  m.AddAtom(2, 1, 1, world.carbon, "A", false);
  m.AddAtom(1, 1, 3, world.carbon, "B", false);
  const uint64_t before = m.GetAtomCoordClock().GetTick();
  // The axis has length 2, so this also shows that it is normalized. A is at offset (1, 0, 0) from
  // C and goes to (0, 1, 0), that is to (1, 2, 1). The centre is in the set too and must not move.
  m.RotateAtomSet(c, 0, 0, 2, {0, 1, 2}, Rad(90));
  EXPECT_GT(m.GetAtomCoordClock().GetTick(), before);
  EXPECT_FLOAT_EQ(m.GetAtom(0).GetX(), 1);
  EXPECT_NEAR(m.GetAtom(1).GetX(), 1, 1e-6);
  EXPECT_NEAR(m.GetAtom(1).GetY(), 2, 1e-6);
  EXPECT_NEAR(m.GetAtom(2).GetZ(), 3, 1e-6);  // on the axis
  // The bond form: the axis from the first atom to the second.
  m.RotateAtomSet(m.GetAtom(0), m.GetAtom(2), {1}, Rad(-90));
  // The axis from C to B is +z again, so -90 degrees undoes the first turn and A is back at (2, 1,
  // 1).
  EXPECT_NEAR(m.GetAtom(1).GetX(), 2, 1e-6);
  EXPECT_NEAR(m.GetAtom(1).GetY(), 1, 1e-6);
}

TEST_F(MoleculeGroups, AZeroAxisMovesNothingAndTicksNothing) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("Still");
  MolAtom& c = m.AddAtom(1, 1, 1, world.carbon, "C", false);
  m.AddAtom(2, 1, 1, world.carbon, "A", false);
  const uint64_t before = m.GetAtomCoordClock().GetTick();
  // Components of a few 1e-7 count as zero, since such a short axis gives no reliable direction.
  // The next call reaches the same case with one atom as both ends of the axis.
  m.RotateAtomSet(c, 4e-7f, -4e-7f, 1e-7f, {1}, 1.f);
  m.RotateAtomSet(c, c, {1}, 1.f);
  // The clock must not advance either, or everything that depends on the coordinates would be
  // taken as changed although no atom moved.
  EXPECT_EQ(m.GetAtomCoordClock().GetTick(), before);
  EXPECT_EQ(m.GetAtom(1).GetX(), 2.f);
}

TEST_F(MoleculeGroups, MirrorFlipPutsTheBranchAtomAtItsMirrorImage) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("Mirror");
  // P1 and P2 lie at plus and minus 54.75 degrees from the x axis, which gives a bond angle of
  // 109.5 degrees at C.
  const float r = 1.5f, half = Rad(109.5 / 2);
  MolAtom& c = m.AddAtom(0, 0, 0, world.carbon, "C", false);
  MolAtom& p1 = m.AddAtom(r * std::cos(half), r * std::sin(half), 0, world.oxygen, "P1", false);
  MolAtom& p2 = m.AddAtom(r * std::cos(half), -r * std::sin(half), 0, world.oxygen, "P2", false);
  MolAtom& x = m.AddAtom(-0.5f, 0.2f, 1.4f, world.carbon, "X", false);
  MolAtom& h = m.AddAtom(-0.9f, 0.6f, 2.3f, world.carbon, "H", false);
  for (MolAtom* a : {&p1, &p2, &x}) AddBondAtCurrentLength(m, c, *a);
  AddBondAtCurrentLength(m, x, h);
  m.UpdateFlipGroups();
  const Molecule::FlipGroup* flip = nullptr;
  // C has three neighbours and so several flips; the wanted one is picked by its reference atoms.
  // The pointer refers into the molecule's own list and holds as long as the groups are not
  // rebuilt.
  for (const auto& f : m.GetFlipGroups())
    if (f.mRefAtom1 == &p1 && f.mRefAtom2 == &p2) flip = &f;
  ASSERT_NE(flip, nullptr);
  const float xh = ComputeAtomDistance(x, h), ch = ComputeAtomDistance(c, h);
  m.ApplyFlip(*flip);
  // The plane of C, P1, P2 is z = 0.
  EXPECT_NEAR(x.GetX(), -0.5f, 1e-5);
  EXPECT_NEAR(x.GetY(), 0.2f, 1e-5);
  EXPECT_NEAR(x.GetZ(), -1.4f, 1e-5);
  // H is bonded to X and is carried along. Its distances to X and C are checked, which a rigid
  // turn about an axis through C preserves.
  EXPECT_NEAR(ComputeAtomDistance(x, h), xh, 1e-5);
  EXPECT_NEAR(ComputeAtomDistance(c, h), ch, 1e-5);
  EXPECT_EQ(c.GetX(), 0.f);
  EXPECT_EQ(p1.GetY(), r * std::sin(half));
  EXPECT_EQ(p2.GetY(), -r * std::sin(half));
}

TEST_F(MoleculeGroups, MirrorFlipWithoutAPlaneMovesNothing) {
  Quiet quiet;
  // In each case X must stay where it is. The perpendicular pair is held to the same result as the
  // collinear, coincident and zero-length ones.
  struct Case {
    const char* what;
    float p1[3], p2[3];
  };
  const Case cases[] = {
      {"perpendicular reference bonds", {1.5f, 0, 0}, {0, 1.5f, 0}},
      {"collinear, opposite sides", {1.5f, 0, 0}, {-1.5f, 0, 0}},
      {"collinear, same side", {1.5f, 0, 0}, {3, 0, 0}},
      {"coincident references", {1.5f, 0, 0}, {1.5f, 0, 0}},
      {"reference on the centre", {0, 0, 0}, {1.5f, 0.5f, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Molecule& m = world.NewMolecule(k.what);
    MolAtom& c = m.AddAtom(0, 0, 0, world.carbon, "C", false);
    MolAtom& p1 = m.AddAtom(k.p1[0], k.p1[1], k.p1[2], world.oxygen, "P1", false);
    MolAtom& p2 = m.AddAtom(k.p2[0], k.p2[1], k.p2[2], world.oxygen, "P2", false);
    MolAtom& x = m.AddAtom(-0.5f, 0.3f, 1.4f, world.carbon, "X", false);
    // The flip is built by hand, so the molecule needs no bonds and the degenerate positions go
    // straight to ApplyFlip. Index 3 is X, the fourth atom added.
    Molecule::FlipGroup flip(c, p1, p2);
    flip.mMovedGroups.emplace_back(&x, std::set<unsigned long>{3});
    m.ApplyFlip(flip);
    // Compared exactly: X must not be moved at all, not even by a turn of almost zero.
    EXPECT_EQ(x.GetX(), -0.5f);
    EXPECT_EQ(x.GetY(), 0.3f);
    EXPECT_EQ(x.GetZ(), 1.4f);
  }
}

TEST_F(MoleculeGroups, MirrorFlipOfAnAtomOnTheAxisStaysFinite) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("Axis");
  MolAtom& c = m.AddAtom(0, 0, 0, world.carbon, "C", false);
  MolAtom& p1 = m.AddAtom(1, 1, 0, world.oxygen, "P1", false);
  // The -1.2 keeps the references from being perpendicular: the dot product of the two bonds is 1
  // - 1.2 = -0.2, so the flip is really carried out.
  MolAtom& p2 = m.AddAtom(1, -1.2f, 0, world.oxygen, "P2", false);
  MolAtom& x = m.AddAtom(0, 2, 0, world.carbon, "X", false);  // on the line through C along P2 - P1
  MolAtom& h = m.AddAtom(0.5f, 2, 1, world.carbon, "H", false);
  Molecule::FlipGroup flip(c, p1, p2);
  flip.mMovedGroups.emplace_back(&x, std::set<unsigned long>{3, 4});
  m.ApplyFlip(flip);
  for (const MolAtom* a : {&x, &h}) {
    EXPECT_TRUE(std::isfinite(a->GetX()) && std::isfinite(a->GetY()) && std::isfinite(a->GetZ()));
  }
  // X lies in the mirror plane z = 0 and is its own mirror image. Its distance from the axis is
  // zero, so a turn angle derived from that distance would not be defined.
  EXPECT_NEAR(x.GetY(), 2, 1e-5);
}

TEST_F(MoleculeGroups, ExchangeFlipSwapsTwoEquidistantBranches) {
  Quiet quiet;
  Molecule& m = Branched();
  m.GetOption(0).SetChoice(1);
  m.UpdateFlipGroups();
  const Molecule::FlipGroup& flip = m.GetFlipGroups().front();  // O1 and O2
  // The positions are copied first because ApplyFlip overwrites them.
  const float o1[3] = {m.GetAtom(1).GetX(), m.GetAtom(1).GetY(), m.GetAtom(1).GetZ()};
  const float o2[3] = {m.GetAtom(2).GetX(), m.GetAtom(2).GetY(), m.GetAtom(2).GetZ()};
  m.ApplyFlip(flip);
  // A half turn about the line midway between the two bonds carries each O to the other's place.
  // The match is not exact because 0.866 is rounded, so the tolerance is wider than in the
  // rotation tests.
  EXPECT_NEAR(m.GetAtom(1).GetX(), o2[0], 2e-3);
  EXPECT_NEAR(m.GetAtom(1).GetY(), o2[1], 2e-3);
  EXPECT_NEAR(m.GetAtom(1).GetZ(), o2[2], 2e-3);
  EXPECT_NEAR(m.GetAtom(2).GetX(), o1[0], 2e-3);
  EXPECT_NEAR(m.GetAtom(2).GetY(), o1[1], 2e-3);
  EXPECT_NEAR(m.GetAtom(2).GetZ(), o1[2], 2e-3);
  // O3 is not part of this flip and keeps its exact starting value.
  EXPECT_EQ(m.GetAtom(3).GetX(), -0.5f * 1.4f);
}

} // namespace
