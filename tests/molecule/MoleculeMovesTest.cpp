// A molecule in an optimisation: its restraint cost, its random moves under
// the three flexibility models, the temperature of the automatic model, the
// random start and the self-optimisation of its conformation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MoleculeTestSupport.h"
#include "molecule/Molecule.h"
#include "molecule/Polyhedron.h"
#include "refobj/Random.h"
#include "refobj/RefinablePar.h"
#include "refobj/optim/MonteCarloObj.h"

using namespace Marvane;
using MoleculeTest::Quiet;
using MoleculeTest::Rad;

namespace {

// Every parameter value and the orientation, for before-and-after comparisons.
struct Snapshot {
  // Copies plain floats out of the molecule, so a snapshot stays as it was while later moves
  // change the molecule. The tests compare snapshots with exact equality, not a tolerance.
  explicit Snapshot(const Molecule& m) {
    for (long i = 0; i < m.GetParCount(); ++i) values.push_back(m.GetPar(i).GetValue());
    const Quaternion& q = m.GetOrientation();
    orientation = {q.Q0(), q.Q1(), q.Q2(), q.Q3()};
  }
  std::vector<float> values;
  std::vector<float> orientation;
};

// Lays the atoms out as x, y, z in list order, so atom i starts at index 3 * i. The turn helper of
// the free-torsion test indexes into this layout directly.
std::vector<float> AtomCoordinates(const Molecule& m) {
  std::vector<float> xyz;
  for (const MolAtom* a : m.GetAtomList()) xyz.insert(xyz.end(), {a->GetX(), a->GetY(), a->GetZ()});
  return xyz;
}

// Atom positions relative to atom 0: unchanged by the re-centring.
std::vector<float> RelativeCoordinates(const Molecule& m) {
  // Subtracting atom 0 cancels any common shift. Subtraction rounds, so the tests that expect an
  // unchanged shape after real moves compare with a small tolerance.
  std::vector<float> xyz;
  const MolAtom& a0 = m.GetAtom(0);
  for (const MolAtom* a : m.GetAtomList())
    xyz.insert(xyz.end(), {a->GetX() - a0.GetX(), a->GetY() - a0.GetY(), a->GetZ() - a0.GetZ()});
  return xyz;
}

std::vector<float> Position(const Molecule& m) { return {m.GetX(), m.GetY(), m.GetZ()}; }

// Used to check that rotations leave the orientation a unit quaternion.
float Norm(const Quaternion& q) {
  return std::sqrt(q.Q0() * q.Q0() + q.Q1() * q.Q1() + q.Q2() * q.Q2() + q.Q3() * q.Q3());
}

// Every interatomic distance, in the molecule frame and between the
// scattering components in the crystal (Angstrom).
std::vector<float> Distances(const Molecule& m) {
  // Each pair adds two entries in turn, molecule frame then crystal. With 4 atoms there are 6
  // pairs and 12 entries, always in the same order, so two results can be compared index by index.
  std::vector<float> d;
  const ScatteringComponentList& list = m.GetScatteringComponentList();
  const long n = m.GetComponentCount();
  for (long i = 0; i < n; ++i)
    for (long j = i + 1; j < n; ++j) {
      d.push_back(ComputeAtomDistance(m.GetAtom(i), m.GetAtom(j)));
      // The conversion to orthogonal axes is linear, so it can be applied to the difference of two
      // fractional positions. FracToOrth overwrites x, y and z in place.
      float x = list(i).mX - list(j).mX, y = list(i).mY - list(j).mY, z = list(i).mZ - list(j).mZ;
      m.GetCrystal().FracToOrth(x, y, z);
      d.push_back(std::sqrt(x * x + y * y + z * z));
    }
  return d;
}

// googletest builds a new fixture for each test, so molecules added to the world in one test are
// not seen by the next. Within one test all molecules share one crystal, which is why the loops
// below give each a different name.
class MoleculeMoves : public testing::Test {
protected:
  // A fixed seed makes the moves of a test repeatable and independent of which tests ran before
  // it. The thresholds on random outcomes below rely on that.
  void SetUp() override { SeedRandom(12345); }

  // A CO3-like molecule with restraints at their current values.
  Molecule& Tetrahedron(const std::string& name = "SO4") {
    // Keeps the building messages out of the test's output. It ends with this function, so a test
    // that wants to capture or silence later output makes its own Quiet.
    Quiet quiet;
    Molecule* m = BuildTetrahedronMolecule(*world.crystal, name, world.carbon, world.oxygen, 1.5f);
    world.crystal->AddScatterer(m);
    return *m;
  }
  // One optimiser trial of the molecule alone.
  static void Trial(Molecule& m, float amplitude = 1, const RefParType* type = gParTypeRoot) {
    // RandomMove does nothing while the flag of the previous move is still set, as
    // ASecondMoveInOneTrialChangesNothing checks. Without this reset only the first call in a loop
    // of trials would move anything.
    m.ResetRandomMoveFlag();
    m.RandomMove(amplitude, type);
  }
  // Enters an optimisation as an optimiser does: the groups, then the free parameters.
  static void Enter(Molecule& m) {
    // Parameters must be fixed before this call, as the tests below do, so that the index of free
    // parameters is built from the final flags.
    m.EnterOptimization(true, false);
    m.BuildFreeParIndex();
  }

  MoleculeTest::CrystalWithPowers world;
};

// ---------------------------------------------------------------------- cost

TEST_F(MoleculeMoves, CostIsTheSumOfTheRestraintsAndIsCachedUntilAClockTicks) {
  Molecule& m = Tetrahedron();
  // The restraints were built at the current geometry, so the starting cost is exactly zero. This
  // call also fills the cache that the next steps probe.
  EXPECT_EQ(m.EvalLogLikelihood(), 0.f);
  MolBond& bond = *m.GetBondList()[0];
  bond.IdealLength() = 1.0f;  // in place: no clock knows
  // Still the cached zero, although the bond is now violated: the cost is recomputed only after a
  // clock has ticked.
  EXPECT_EQ(m.EvalLogLikelihood(), 0.f);
  m.GetBondListClock().Tick();
  // Only this bond is off its target, so its own cost must equal the cost of the whole molecule.
  const float expected = bond.EvalLogLikelihood();
  EXPECT_GT(expected, 0.f);
  EXPECT_FLOAT_EQ(m.EvalLogLikelihood(), expected);
  m.GetPar(&m.GetAtom(1).Z())->MoveTo(1.6f);  // a coordinate parameter ticks the coordinate clock
  // Moving one atom disturbs several restraints at once, so here the total is compared with an
  // explicit sum over all of them.
  float sum = 0;
  for (long i = 0; i < m.GetRestraintCount(); ++i) sum += m.GetRestraint(i).EvalLogLikelihood();
  EXPECT_FLOAT_EQ(m.EvalLogLikelihood(), sum);
}

// With no restraints the cost is 0, which cannot exceed a threshold per restraint, so no tempering
// run starts. The option is switched to "No" all the same.
TEST_F(MoleculeMoves, AMoleculeWithoutRestraintsCostsNothingAndIsNotOptimised) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("Bare");
  m.AddAtom(0, 0, 0, world.carbon, "A", false);
  m.AddAtom(5, 0, 0, world.carbon, "B", false);
  EXPECT_EQ(m.EvalLogLikelihood(), 0.f);
  m.EnterOptimization();
  EXPECT_EQ(quiet.Output().find("Starting Parallel Tempering"), std::string::npos);
  EXPECT_EQ(m.GetOption(1).GetChoice(), 1);
}

// ------------------------------------------------------- entering a run

TEST_F(MoleculeMoves, CostOfExactly500PerRestraintIsNotOptimisedButTheOptionIsSwitched) {
  Quiet quiet;
  Molecule& m = world.NewMolecule("Edge");
  MolAtom& a = m.AddAtom(0, 0, 0, world.carbon, "A", false);
  MolAtom& b = m.AddAtom(6, 0, 0, world.carbon, "B", false);
  MolAtom& c = m.AddAtom(0, 16, 0, world.carbon, "C", false);
  m.AddBond(a, b, 1, 0.5f, 0, 1, false);  // (5 / 0.5)^2 = 100
  m.AddBond(a, c, 1, 0.5f, 0, 1, false);  // (15 / 0.5)^2 = 900
  // 100 + 900 = 1000 is exactly 500 for each of the two restraints. The comparison is strict, so a
  // cost equal to the limit does not start the optimisation. The distances were chosen to give
  // exact floats.
  ASSERT_EQ(m.EvalLogLikelihood(), 1000.f);
  const std::vector<float> before = AtomCoordinates(m);
  m.EnterOptimization();
  EXPECT_EQ(AtomCoordinates(m), before);
  EXPECT_EQ(quiet.Output().find("Starting Parallel Tempering"), std::string::npos);
  EXPECT_EQ(m.GetOption(1).GetChoice(), 1);  // "Auto Optimize Starting Conformation": "No"
}

TEST_F(MoleculeMoves, ADistortedTetrahedronOptimisesItsConformationOnlyWhenARunStarts) {
  Molecule& m = Tetrahedron();
  // Three atoms are pushed off by different amounts so that the cost clearly passes the limit of
  // 500 per restraint, which the ASSERT below confirms.
  m.GetAtom(1).Z() += 1.2f;
  m.GetAtom(3).X() -= 0.9f;
  m.GetAtom(2).Y() += 0.4f;
  // A non-trivial orientation and position are set first, so that the later checks can tell
  // whether the self-optimisation disturbed them.
  const Quaternion orientation = Quaternion::RotationQuaternion(0.7f, 1, 2, 3);
  MoleculeTest::SetOrientation(m, orientation);
  m.GetPar(m.GetPositionPointer())->MoveTo(0.3f);
  m.GetPar(m.GetPositionPointer() + 2)->MoveTo(0.8f);
  const float before = m.EvalLogLikelihood();
  ASSERT_GT(before, 500.f * m.GetRestraintCount());
  std::vector<std::string> messages;
  // The hook lambda captures nothing, so it reaches the local vector through this static pointer.
  // The pointer must be set before the hook can run.
  static std::vector<std::string>* sMessages;
  sMessages = &messages;
  {
    Quiet quiet;
    gUserMessageHook = [](const std::string& text) { sMessages->push_back(text); };
    m.EnterOptimization();
    EXPECT_NE(quiet.Output().find("Starting Parallel Tempering Optimization"), std::string::npos);
  }
  // Exactly two messages are expected: the announcement at the start, then an empty text.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Optimizing initial conformation of Molecule:SO4");
  EXPECT_EQ(messages[1], "");
  // Two separate demands: on average less than 1 per restraint at the end, and at least a
  // hundredfold drop from the start.
  EXPECT_LT(m.EvalLogLikelihood(), float(m.GetRestraintCount()));
  EXPECT_LT(m.EvalLogLikelihood(), before / 100);
  // Switching the option to "No" after the first run is what keeps a later run from optimising
  // again, as the end of this test shows.
  EXPECT_EQ(m.GetOption(1).GetChoice(), 1);
  // Only the conformation changed.
  const Quaternion& q = m.GetOrientation();
  EXPECT_FLOAT_EQ(Norm(q), 1);
  EXPECT_FLOAT_EQ(q.Q0(), orientation.Q0());
  EXPECT_FLOAT_EQ(q.Q1(), orientation.Q1());
  EXPECT_FLOAT_EQ(q.Q2(), orientation.Q2());
  EXPECT_FLOAT_EQ(q.Q3(), orientation.Q3());
  // Exact equality: the translation must not be touched at all, not merely come back close to its
  // value.
  EXPECT_EQ(Position(m), (std::vector<float>{0.3f, 0, 0.8f}));
  EXPECT_EQ(m.GetOccupancy(), 1.f);
  // The flags must also come out as they should be for the run that follows: position and
  // orientation free, occupancy fixed.
  EXPECT_FALSE(m.GetPar(m.GetPositionPointer())->IsFixed());
  EXPECT_FALSE(m.GetPar(&q.Q0())->IsFixed());
  EXPECT_TRUE(m.GetPar(std::string("SO4_Occ"))->IsFixed());
  // A second run does not optimise again.
  m.GetAtom(1).Z() += 1.2f;
  // The same displacement as at the start would call for an optimisation again, but the option is
  // now "No", so entering must leave the distorted atoms exactly where they are.
  const std::vector<float> distorted = AtomCoordinates(m);
  Quiet quiet;
  m.EnterOptimization();
  EXPECT_EQ(AtomCoordinates(m), distorted);
}

// The groups depend on the conformation, so after a self-optimisation they have to be worked out
// again. The test sees this through the clocks: zero after OptimizeConformation, above zero after
// the next update.
TEST_F(MoleculeMoves, SelfOptimisationForcesNewGroupsAtTheirNextUpdate) {
  Molecule& m = Tetrahedron();
  Quiet quiet;
  m.UpdateRotorGroups();
  m.UpdateFlipGroups();
  // Shows that the clock had really ticked, so that the zero read further down comes from
  // OptimizeConformation and not from groups that were never built.
  ASSERT_GT(m.GetFlipGroupsClock().GetTick(), 0u);
  m.GetAtom(1).Z() += 1.0f;
  const float before = m.EvalLogLikelihood();
  m.OptimizeConformation(3000, 0);
  EXPECT_LT(m.EvalLogLikelihood(), before);
  EXPECT_EQ(m.GetRotorGroupsClock().GetTick(), 0u);
  EXPECT_EQ(m.GetFlipGroupsClock().GetTick(), 0u);
  // Drops what was printed so far, so that the text found next can only come from the new
  // UpdateRotorGroups call.
  quiet.Clear();
  m.UpdateRotorGroups();
  EXPECT_NE(quiet.Output().find("Rotation Group (single chain) around bond :C-O1 : O2     <d(LLK)>="),
            std::string::npos)
      << quiet.Output();
  EXPECT_GT(m.GetRotorGroupsClock().GetTick(), 0u);
}

TEST_F(MoleculeMoves, EnteringAnOptimisationResetsTheMoveStatistics) {
  Molecule& m = Tetrahedron();
  // Arbitrary values that differ from the expected 0, 0 and 1, so that a missing reset would show.
  m.SetRandomConformChangeStatistics(17, 3, 4.5f);
  Quiet quiet;
  m.EnterOptimization();
  EXPECT_EQ(m.GetRandomConformChangeTrials(), 0u);
  EXPECT_EQ(m.GetRandomConformChangeAccepted(), 0u);
  EXPECT_EQ(m.GetRandomConformChangeTemp(), 1.f);
  EXPECT_TRUE(m.IsInOptimization());
  EXPECT_NE(quiet.Output().find("Flip group with respect to: "), std::string::npos);
}

// ----------------------------------------------------------- random moves

TEST_F(MoleculeMoves, RigidBodyMovesKeepEveryDistance) {
  Molecule& m = Tetrahedron();
  m.GetOption(0).SetChoice(1);  // "Rigid Body"
  {
    Quiet quiet;
    Enter(m);
  }
  // The references are taken after entering the run, so only the trials themselves can change
  // them.
  const std::vector<float> distances = Distances(m);
  const std::vector<float> relative = RelativeCoordinates(m);
  const Snapshot start(m);
  for (int t = 0; t < 300; ++t) {
    // This must be a copy: the trial turns the molecule's own quaternion, and a reference would
    // follow it and always show a zero turn.
    const Quaternion q = m.GetOrientation();
    Trial(m, 2);
    // The orientation turns by at most 2 x 2 x 2 pi / 100 (amplitude 2, rigid body).
    const Quaternion& r = m.GetOrientation();
    // The dot product of two unit quaternions is the cosine of half the angle between them. The
    // absolute value is needed because q and -q describe the same rotation.
    const double cosHalf = std::fabs(q.Q0() * r.Q0() + q.Q1() * r.Q1() + q.Q2() * r.Q2() + q.Q3() * r.Q3());
    // The largest turn is 8 pi / 100 = 0.251 rad, or 14.4 degrees. Half of it is 0.126 rad, so the
    // cosine may not fall below about 0.992. A larger turn gives a smaller cosine, hence GE.
    EXPECT_GE(cosHalf, std::cos(2 * 2 * 2 * M_PI / 100 / 2) - 1e-6);
  }
  const std::vector<float> now = Distances(m);
  ASSERT_EQ(now.size(), distances.size());
  // The distances pass through many successive rotations in single precision, so they are allowed
  // a small drift.
  for (size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], distances[i], 2e-4) << i;
  const std::vector<float> rel = RelativeCoordinates(m);
  for (size_t i = 0; i < rel.size(); ++i) EXPECT_NEAR(rel[i], relative[i], 1e-5);
  EXPECT_NE(Position(m), (std::vector<float>{0, 0, 0}));
  EXPECT_NE(Snapshot(m).orientation, start.orientation);
  EXPECT_FLOAT_EQ(Norm(m.GetOrientation()), 1);
}

// The second RandomMove is called directly, without the flag reset that Trial does. Both the
// parameters and the quaternion must then be exactly as the first move left them.
TEST_F(MoleculeMoves, ASecondMoveInOneTrialChangesNothing) {
  Molecule& m = Tetrahedron();
  Quiet quiet;
  Enter(m);
  Trial(m);
  const Snapshot once(m);
  m.RandomMove(1, gParTypeRoot);
  const Snapshot twice(m);
  EXPECT_EQ(twice.values, once.values);
  EXPECT_EQ(twice.orientation, once.orientation);
}

TEST_F(MoleculeMoves, WithoutOrientationOptimisationTheQuaternionNeverChanges) {
  // The three choices of option 0: 0 is the automatic model, 1 the rigid body and 2 the
  // user-chosen free torsions.
  for (long model : {0L, 1L, 2L}) {
    SCOPED_TRACE(model);
    Molecule& m = Tetrahedron("M" + std::to_string(model));
    m.GetOption(0).SetChoice(model);
    m.GetOption(2).SetChoice(1);  // "Optimize Orientation": "No"
    MoleculeTest::SetOrientation(m, Quaternion::RotationQuaternion(0.4f, 0, 1, 0));
    const std::vector<float> start = Snapshot(m).orientation;
    Quiet quiet;
    Enter(m);
    for (int t = 0; t < 50; ++t) Trial(m);
    // The random start has its own way of changing the orientation, so it is checked along with
    // the moves.
    m.RandomizeParameters();
    EXPECT_EQ(Snapshot(m).orientation, start);
  }
}

// "Optimize Orientation" on but the orientation parameters fixed: the moves
// and the random start leave the quaternion alone, so a rejected trial
// (which puts back only free parameters) leaves no rotation behind.
TEST_F(MoleculeMoves, FixedOrientationParametersAreNotRotated) {
  // A unit quaternion, and one of a file written with six digits (not quite
  // of unit length: the automatic model must not normalise it either).
  const Quaternion orientations[2] = {Quaternion::RotationQuaternion(0.4f, 0, 1, 0),
                                      Quaternion(0.980067f, 0, 0.198669f, 0, false)};
  for (long model : {0L, 1L, 2L}) {
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(std::to_string(model) + " orientation " + std::to_string(k));
      Molecule& m = Tetrahedron("F" + std::to_string(model) + std::to_string(k));
      m.GetOption(0).SetChoice(model);
      MoleculeTest::SetOrientation(m, orientations[k]);
      // Fixed before Enter, so the orientation is missing from the free parameters. The option
      // "Optimize Orientation" keeps its default here, unlike in the test above.
      m.SetParametersFixed(gParTypeOrientation, true);
      const std::vector<float> start = Snapshot(m).orientation;
      Quiet quiet;
      Enter(m);
      const long saved = m.NewParamSet("before");
      // ApplyParamSet puts back free parameters only. A rotation applied in spite of the fixed
      // flags would therefore survive each rejection and build up over the 50 trials.
      for (int t = 0; t < 50; ++t) {
        Trial(m);
        m.ApplyParamSet(saved);  // every trial rejected
      }
      EXPECT_EQ(Snapshot(m).orientation, start);
      m.RandomizeParameters();  // a restart puts back the best set, free parameters only
      EXPECT_EQ(Snapshot(m).orientation, start);
    }
  }
}

// The coordinates of the given atoms, in order.
std::vector<float> CoordinatesOf(const Molecule& m, const std::vector<int>& atoms) {
  // Meant for exact before-and-after comparison, so the coordinates are taken as they are, without
  // subtracting a reference atom.
  std::vector<float> xyz;
  for (int i : atoms) xyz.insert(xyz.end(), {m.GetAtom(i).GetX(), m.GetAtom(i).GetY(), m.GetAtom(i).GetZ()});
  return xyz;
}

// GetPar finds a parameter by the address of its value. All three coordinates are fixed, so the
// atom is held completely.
void FixCoordinates(Molecule& m, const std::vector<int>& atoms) {
  for (int i : atoms)
    for (const float* p : {&m.GetAtom(i).X(), &m.GetAtom(i).Y(), &m.GetAtom(i).Z()}) m.GetPar(p)->SetFixed(true);
}

// A zigzag chain A0-A1-...-A5 whose only free torsion, about A1-A2, turns
// the group {A0}: the other side holds half of the atoms and has no group.
Molecule& ChainWithOneTorsion(MoleculeTest::CrystalWithPowers& world, const std::string& name) {
  Molecule& m = world.NewMolecule(name);
  std::vector<MolAtom*> a;
  // Atoms step 1.25 in x while y alternates between 0 and 0.8, which makes every bond sqrt(1.25^2
  // + 0.8^2), about 1.48 long, and the chain flat.
  for (int i = 0; i < 6; ++i)
    a.push_back(&m.AddAtom(1.25f * i, i % 2 == 1 ? 0.8f : 0, 0, world.carbon, "A" + std::to_string(i), false));
  for (int i = 0; i + 1 < 6; ++i)
    m.AddBond(*a[i], *a[i + 1], ComputeAtomDistance(*a[i], *a[i + 1]), 0.01f, 0.05f, 1, false);
  // Bonds are listed in the order they were added, so index 1 is A1-A2.
  m.GetBondList()[1]->SetFreeTorsion(true);
  m.GetOption(0).SetChoice(2);  // "User-Chosen Free Torsions"
  return m;
}

// Atoms whose coordinates are fixed stay where they are through every move
// and the random start, whether each trial is kept or undone as the
// optimiser undoes one (putting back the free parameters only).
TEST_F(MoleculeMoves, FixedAtomCoordinatesNeverMove) {
  // One molecule per case: the model, the atoms held fixed, and whether each trial is undone
  // before the next.
  struct Case {
    long model;
    std::vector<int> fixed;
    bool rejectEveryTrial;
  };
  const Case cases[] = {
      {0, {6}, true}, {0, {8, 3}, true}, {0, {5}, false},
      {1, {2}, true},  // rigid body: only the re-centring would move atoms
      {2, {6}, true}, {2, {7, 4}, true}, {2, {5}, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = "B" + std::to_string(index++);
    SCOPED_TRACE(name + " model " + std::to_string(c.model));
    Molecule& m = MoleculeTest::BranchedChain(world, name);
    m.GetOption(0).SetChoice(c.model);
    for (MolBond* bond : m.GetBondList()) bond->SetFreeTorsion(true);  // for the user-chosen model
    FixCoordinates(m, c.fixed);
    Quiet quiet;
    Enter(m);
    // Makes sure that flips are available as moves, otherwise the cases would say nothing about
    // them.
    ASSERT_FALSE(m.GetFlipGroups().empty());
    const std::vector<float> fixedStart = CoordinatesOf(m, c.fixed);
    const long saved = m.NewParamSet("before");
    // Violations are counted and checked once after the loop, so that a failure is reported once
    // per case and not up to 500 times.
    int fixedMoved = 0;
    bool shapeChanged = false;
    for (int t = 0; t < 500; ++t) {
      // Taken anew before each trial. With rejection the shape returns to the start each time, so
      // a comparison after the loop would miss the changes.
      const std::vector<float> before = RelativeCoordinates(m);
      Trial(m);
      shapeChanged = shapeChanged || RelativeCoordinates(m) != before;
      // Checked before the trial is undone, and with exact equality: a fixed atom may not move
      // even for the length of one trial.
      if (CoordinatesOf(m, c.fixed) != fixedStart) ++fixedMoved;
      if (c.rejectEveryTrial) m.ApplyParamSet(saved);
    }
    EXPECT_EQ(fixedMoved, 0);
    // Guards against passing for the wrong reason: models 0 and 2 must really have changed the
    // shape, while the rigid body must never do so.
    EXPECT_EQ(shapeChanged, c.model != 1);
    // The random start is a separate path through the torsions, so fixed atoms are checked once
    // more after it.
    m.RandomizeParameters();
    EXPECT_EQ(CoordinatesOf(m, c.fixed), fixedStart);
  }
}

// A torsion whose group holds a fixed atom turns the rest of the molecule
// the opposite way instead (the same change of shape); with fixed atoms on
// both sides it is left alone.
TEST_F(MoleculeMoves, ATorsionTurnsTheSideWithoutAFixedAtom) {
  // The fixed atoms and whether the torsion can still turn with them.
  struct Case {
    std::vector<int> fixed;
    bool turns;
  };
  // The group is {A0}. Fixing nothing or A4 leaves it free to turn; fixing A0 makes the other side
  // turn instead; fixing A0 and A5 blocks both sides.
  const Case cases[] = {{{}, true}, {{0}, true}, {{4}, true}, {{0, 5}, false}};
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = "C" + std::to_string(index++);
    SCOPED_TRACE(name);
    Molecule& m = ChainWithOneTorsion(world, name);
    FixCoordinates(m, c.fixed);
    Quiet quiet;
    Enter(m);
    // The cases only mean what they say if there is a single group and it holds atom 0 alone, so
    // both facts are asserted first.
    ASSERT_EQ(m.GetRotorGroupsAroundBond().size(), 1u);
    ASSERT_EQ(m.GetRotorGroupsAroundBond().front().mMovedAtoms, (std::set<unsigned long>{0}));
    const std::vector<float> fixedStart = CoordinatesOf(m, c.fixed);
    const std::vector<float> bonds = {ComputeAtomDistance(m.GetAtom(0), m.GetAtom(1)),
                                      ComputeAtomDistance(m.GetAtom(2), m.GetAtom(3))};
    // The torsion about A1-A2 is the only thing that changes A0-A3.
    const float across = ComputeAtomDistance(m.GetAtom(0), m.GetAtom(3));
    // A torsion can turn back towards its start, so the largest deviation over all trials is kept
    // rather than the last one.
    float largestChange = 0;
    for (int t = 0; t < 50; ++t) {
      Trial(m, 1, gParTypeConformation);
      largestChange = std::max(largestChange, std::fabs(ComputeAtomDistance(m.GetAtom(0), m.GetAtom(3)) - across));
    }
    EXPECT_EQ(CoordinatesOf(m, c.fixed), fixedStart);
    EXPECT_EQ(largestChange > 0.05f, c.turns) << largestChange;
    // When blocked, the distance must be exactly unchanged: turning both ways and rounding back
    // would not do.
    if (!c.turns) {
      EXPECT_EQ(largestChange, 0.f);
    }
    EXPECT_NEAR(ComputeAtomDistance(m.GetAtom(0), m.GetAtom(1)), bonds[0], 1e-4);
    EXPECT_NEAR(ComputeAtomDistance(m.GetAtom(2), m.GetAtom(3)), bonds[1], 1e-4);
  }
}

// A whole run with a fixed atom: it never moves, and the best configuration
// that the optimiser saved costs what it reported, also after a random start.
TEST_F(MoleculeMoves, ARunWithAFixedAtomPutsBackItsBestConfiguration) {
  // The rigid body is left out, since it cannot turn the torsion that the restraint asks for.
  for (long model : {0L, 2L}) {
    SCOPED_TRACE(model);
    Molecule& m = ChainWithOneTorsion(world, "Run" + std::to_string(model));
    m.GetOption(0).SetChoice(model);
    for (MolBond* bond : m.GetBondList()) bond->SetFreeTorsion(true);
    // A weak restraint that the torsions can satisfy (it passes the free-torsion test).
    m.AddDihedralAngle(m.GetAtom(0), m.GetAtom(1), m.GetAtom(2), m.GetAtom(3), float(Rad(-120)), 0.3f, 0, false);
    FixCoordinates(m, {0});
    const std::vector<float> fixedStart = CoordinatesOf(m, {0});
    const float startCost = m.EvalLogLikelihood();
    ASSERT_GT(startCost, 10.f);
    MonteCarloObj opt(true);
    opt.SetSimulatedAnnealing(MonteCarloObj::kExponential, 10, 0.01f, MonteCarloObj::kExponential, 4, 0.25f);
    opt.AddRefinedObject(m);
    // Reseeding starts both models from the same random sequence, whatever the previous pass of
    // the loop has used up.
    SeedRandom(99);
    long trials = 3000;
    {
      Quiet quiet;
      opt.RunOptimization(trials, true);
    }
    EXPECT_LT(opt.GetBestCost(), startCost / 2);
    EXPECT_EQ(CoordinatesOf(m, {0}), fixedStart);
    // When the run ends the molecule must already stand at the best configuration, not at the last
    // one tried.
    EXPECT_FLOAT_EQ(m.EvalLogLikelihood(), opt.GetBestCost());
    Quiet quiet;
    // The random start moves the molecule away, and the saved set then brings back only the free
    // parameters. The cost can match again only if the fixed atom never moved.
    m.RandomizeParameters();
    EXPECT_EQ(CoordinatesOf(m, {0}), fixedStart);
    opt.GetParamList().ApplyParamSet(opt.GetBestParamSetIndex());
    EXPECT_FLOAT_EQ(m.EvalLogLikelihood(), opt.GetBestCost());
  }
}

TEST_F(MoleculeMoves, TheRequestedTypeSelectsTranslationAndConformation) {
  struct Case {
    const RefParType* type;
    bool moves, translates, conforms;
  };
  // A type that covers the whole group, such as gParTypeScatterer or gParTypeRoot, selects both
  // kinds of move. A type below it, such as gParTypeTranslationX, selects neither, not even a move
  // along x alone.
  const Case cases[] = {
      {gParTypeTranslationX, true, false, false}, {gParTypeTranslation, true, true, false},
      {gParTypeConformation, true, false, true},  {gParTypeScatterer, true, true, true},
      {gParTypeRoot, true, true, true},           {gParTypeOrthX, true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type->GetName());
    Molecule& m = Tetrahedron("T" + k.type->GetName());
    Quiet quiet;
    Enter(m);
    const std::vector<float> orientation = Snapshot(m).orientation;
    const std::vector<float> position = Position(m);
    const std::vector<float> relative = RelativeCoordinates(m);
    for (int t = 0; t < 20; ++t) Trial(m, 1, k.type);
    EXPECT_NE(Snapshot(m).orientation, orientation);  // the orientation moves whatever the type
    EXPECT_EQ(Position(m) != position, k.translates);
    const std::vector<float> now = RelativeCoordinates(m);
    // The largest change of any coordinate. The limits of 1e-4 and 1e-5 leave a gap between a real
    // change of shape and the rounding left by re-centring.
    float change = 0;
    for (size_t i = 0; i < now.size(); ++i) change = std::max(change, std::fabs(now[i] - relative[i]));
    if (k.conforms) {
      EXPECT_GT(change, 1e-4f);
    } else {
      EXPECT_LT(change, 1e-5f);
    }
  }
}

TEST_F(MoleculeMoves, AutomaticModelLowersTheCostOfADistortedMolecule) {
  Molecule& m = Tetrahedron();
  // Entering the run could otherwise repair the distortion itself, and the test would not show
  // what the random moves do.
  m.GetOption(1).SetChoice(1);  // no self-optimisation
  m.GetAtom(1).Z() += 0.3f;
  m.GetAtom(2).X() += 0.2f;
  Quiet quiet;
  Enter(m);
  const float before = m.EvalLogLikelihood();
  // Restricted to the conformation, so a lower cost comes from changes of shape.
  for (int t = 0; t < 300; ++t) Trial(m, 1, gParTypeConformation);
  EXPECT_LT(m.EvalLogLikelihood(), before / 2);
}

TEST_F(MoleculeMoves, RejectedInnerTrialsLeaveTheConformationAsItWas) {
  // Six bonds at their exact lengths with a scale of 1e-5 A: every trial's
  // coordinate shifts cost far too much to be accepted.
  Molecule& m = world.NewMolecule("Stiff");
  // Four atoms that do not lie in one plane. All six pairs are bonded at their present length, so
  // any change of shape breaks at least one bond length.
  std::vector<MolAtom*> a;
  const float xyz[4][3] = {{0, 0, 0}, {1.5f, 0, 0}, {0, 1.5f, 0.2f}, {0.3f, 0.4f, 1.5f}};
  for (int i = 0; i < 4; ++i) a.push_back(&m.AddAtom(xyz[i][0], xyz[i][1], xyz[i][2], world.carbon, "A" + std::to_string(i), false));
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) m.AddBond(*a[i], *a[j], ComputeAtomDistance(*a[i], *a[j]), 1e-5f, 0, 1, false);
  // The cost starts at zero and the scale is tiny: a length off by only 0.001 already costs (1e-3
  // / 1e-5)^2 = 10000.
  ASSERT_EQ(m.EvalLogLikelihood(), 0.f);
  Quiet quiet;
  Enter(m);
  const std::vector<float> relative = RelativeCoordinates(m);
  for (int t = 0; t < 10; ++t) Trial(m, 1, gParTypeConformation);
  // 210 trials over 10 moves are 21 inner trials per move, and the 10 acceptances are one per
  // move. The other trials are rejected, and the shape below shows that they were undone.
  EXPECT_EQ(m.GetRandomConformChangeTrials(), 210u);
  EXPECT_EQ(m.GetRandomConformChangeAccepted(), 10u);
  const std::vector<float> now = RelativeCoordinates(m);
  for (size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], relative[i], 1e-6);
  EXPECT_LT(m.EvalLogLikelihood(), 1e-3f);
}

// ApplyParamSet restores free parameters only. If the test of the torsion groups relied on that
// alone, a molecule with a fixed conformation would be left at its last test angle, so both the
// coordinates and the cost are checked for an exact return.
TEST_F(MoleculeMoves, TheFreeTorsionTestPutsBackFixedCoordinatesToo) {
  Molecule& m = world.NewMolecule("Fixed");
  MolAtom& w = m.AddAtom(0, 0, 0, world.carbon, "W", false);
  MolAtom& x = m.AddAtom(1.5f, 0, 0, world.carbon, "X", false);
  MolAtom& y = m.AddAtom(2.25f, 1.3f, 0, world.carbon, "Y", false);
  MolAtom& z = m.AddAtom(3.75f, 1.3f, 0.4f, world.carbon, "Z", false);
  m.AddBond(w, x, ComputeAtomDistance(w, x), 0.01f, 0.05f, 1, false);
  m.AddBond(x, y, ComputeAtomDistance(x, y), 0.01f, 0.05f, 1, false);
  m.AddBond(y, z, ComputeAtomDistance(y, z), 0.01f, 0.05f, 1, false);
  // The dihedral is restrained at its present value, so the cost starts at zero and the torsions
  // tested have a restraint to violate.
  m.AddDihedralAngle(w, x, y, z, ComputeAtomDihedralAngle(w, x, y, z), 0.01f, 0.05f, false);
  m.SetParametersFixed(gParTypeConformation, true);
  const std::vector<float> start = AtomCoordinates(m);
  Quiet quiet;
  m.UpdateRotorGroups();  // turns each torsion group up to 175 degrees
  EXPECT_EQ(AtomCoordinates(m), start);
  EXPECT_EQ(m.EvalLogLikelihood(), 0.f);
}

// With costly flips undone, the shape after 300 trials must match the start. Applying a flip by
// hand at the end shows that the groups were able to change it.
TEST_F(MoleculeMoves, UserModelUndoesACostlyFlip) {
  // A branched centre with angles of 90, 115 and 150 degrees, whose angle
  // restraints forbid exchanging any two branches.
  Molecule& m = world.NewMolecule("Branched");
  MolAtom& c = m.AddAtom(0, 0, 0, world.carbon, "C", false);
  MolAtom& o1 = m.AddAtom(1.4f, 0, 0, world.oxygen, "O1", false);
  MolAtom& o2 = m.AddAtom(0, 1.4f, 0, world.oxygen, "O2", false);
  // O1 lies on x and O2 on y, so the cosines of 115 and 150 degrees are the first two components
  // of the unit vector to O3. The third makes up the length: 1 - 0.179 - 0.75 = 0.071, whose root
  // is about 0.267.
  const double z3 = std::sqrt(1 - std::pow(std::cos(Rad(115)), 2) - std::pow(std::cos(Rad(150)), 2));
  MolAtom& o3 = m.AddAtom(1.4f * std::cos(Rad(115)), 1.4f * std::cos(Rad(150)), float(1.4 * z3), world.oxygen, "O3",
                          false);
  for (MolAtom* o : {&o1, &o2, &o3}) m.AddBond(c, *o, ComputeAtomDistance(c, *o), 0.01f, 0.05f, 1, false);
  m.AddBondAngle(o1, c, o2, ComputeAtomAngle(o1, c, o2), 0.01f, 0.01f, false);
  m.AddBondAngle(o1, c, o3, ComputeAtomAngle(o1, c, o3), 0.01f, 0.01f, false);
  m.AddBondAngle(o2, c, o3, ComputeAtomAngle(o2, c, o3), 0.01f, 0.01f, false);
  m.GetOption(0).SetChoice(2);
  Quiet quiet;
  Enter(m);
  // One group for each pair among the three branches. Without them the trials below would have no
  // flip to undo.
  ASSERT_EQ(m.GetFlipGroups().size(), 3u);
  const std::vector<float> relative = RelativeCoordinates(m);
  for (int t = 0; t < 300; ++t) Trial(m, 1, gParTypeConformation);
  const std::vector<float> now = RelativeCoordinates(m);
  for (size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], relative[i], 1e-5);
  // Without the cost check a flip stays: exchange O1 and O2 by hand.
  m.ApplyFlip(m.GetFlipGroups().front());
  // After the exchange, O1 and O2 trade their angles to O3, 115 against 150 degrees. An error of
  // 35 degrees is 0.61 rad against a scale of 0.01, so each of these two restraints costs
  // thousands.
  EXPECT_GT(m.EvalLogLikelihood(), 1000.f);
}

// Only the bond X-Y is marked as a free torsion. The test measures the turn of each end atom about
// that bond, checks it against the limit for a single trial, and checks that the outer bonds keep
// their length.
TEST_F(MoleculeMoves, UserModelTurnsTheFreeTorsionsWithinTheirRange) {
  Molecule& m = world.NewMolecule("Chain");
  MolAtom& w = m.AddAtom(0, 0, 0, world.carbon, "W", false);
  MolAtom& x = m.AddAtom(1.5f, 0, 0, world.carbon, "X", false);
  MolAtom& y = m.AddAtom(2.25f, 1.3f, 0, world.carbon, "Y", false);
  MolAtom& z = m.AddAtom(3.75f, 1.3f, 0, world.carbon, "Z", false);
  m.AddBond(w, x, ComputeAtomDistance(w, x), 0.01f, 0.05f, 1, false);
  m.AddBond(x, y, ComputeAtomDistance(x, y), 0.01f, 0.05f, 1, false).SetFreeTorsion(true);
  m.AddBond(y, z, ComputeAtomDistance(y, z), 0.01f, 0.05f, 1, false);
  m.GetOption(0).SetChoice(2);
  Quiet quiet;
  Enter(m);
  // The bond X-Y has one group on each side, W and Z, each with a single atom.
  ASSERT_EQ(m.GetRotorGroupsAroundBond().size(), 2u);
  // The angle by which atom a turned about the line x-y.
  auto turn = [&](const std::vector<float>& before, int a) {
    const std::vector<float> now = AtomCoordinates(m);
    double axis[3], u[3], v[3];
    // Atom 1 is X and atom 2 is Y, hence the offsets 3 and 6. A turn about this line leaves its
    // direction alone, so the new positions serve for the old ones as well.
    for (int k = 0; k < 3; ++k) axis[k] = now[6 + k] - now[3 + k];
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (double& c : axis) c /= n;
    double du = 0, dv = 0;
    for (int k = 0; k < 3; ++k) {
      // Measured from X in both sets of coordinates, so a re-centring between them cancels out.
      u[k] = before[3 * a + k] - before[3 + k];
      v[k] = now[3 * a + k] - now[3 + k];
      du += u[k] * axis[k];
      dv += v[k] * axis[k];
    }
    double uv = 0, uu = 0, vv = 0;
    for (int k = 0; k < 3; ++k) {
      // Removes the part along the axis. What remains lies in the plane across it, where the angle
      // between u and v is the torsion turn.
      u[k] -= du * axis[k];
      v[k] -= dv * axis[k];
      uv += u[k] * v[k];
      uu += u[k] * u[k];
      vv += v[k] * v[k];
    }
    // Rounding can push the cosine of a tiny turn just above 1, where acos would return NaN.
    return std::acos(std::min(1.0, uv / std::sqrt(uu * vv)));
  };
  double largest = 0;
  for (int t = 0; t < 200; ++t) {
    const std::vector<float> before = AtomCoordinates(m);
    Trial(m, 1, gParTypeConformation);
    // Each of the two groups turns by up to 14.4 degrees.
    for (int a : {0, 3}) {
      EXPECT_LE(turn(before, a), Rad(14.4) + 1e-3);
      largest = std::max(largest, turn(before, a));
    }
    // W-X and Y-Z both start at exactly 1.5. The two atom references stay valid through the moves
    // and show the current positions.
    EXPECT_NEAR(ComputeAtomDistance(w, x), 1.5f, 1e-4);
    EXPECT_NEAR(ComputeAtomDistance(y, z), 1.5f, 1e-4);
  }
  // Shows that the range is really used up to near its limit. An upper bound alone would also hold
  // if nothing turned.
  EXPECT_GT(largest, Rad(12));
  EXPECT_EQ(m.GetRandomConformChangeTrials(), 0u);  // no inner loop
}

// -------------------------------------------------- temperature adjustment

TEST_F(MoleculeMoves, TemperatureFollowsTheShareOfSuccessfulMoves) {
  Molecule& m = Tetrahedron();
  m.GetAtom(1).Z() += 0.2f;
  // The adjustment prints the restraint report between its temperature lines, so the report is
  // taken beforehand and placed in the expected texts.
  std::ostringstream reportText;
  m.PrintRestraintReport(reportText);
  const std::string report = reportText.str();
  // The displaced atom is needed to give the report some content; an empty one could not show
  // where it is printed.
  ASSERT_FALSE(report.empty());
  // Here calls is passed on as the number of accepted trials, t is the temperature before the
  // adjustment and after the one expected from it.
  struct Case {
    unsigned long trials, calls;
    float t, after;
    std::string out;
  };
  // As a float this is about 0.1000000015, slightly above 0.1, and it is still lowered, whereas
  // 0.05 in the case before is not.
  const float nearestTenth = 0.1f;
  // 15% accepted gives 1 x 2 x 1.3 = 2.6 and 50% gives 1.3; 70% changes nothing; 80% gives 1 / 1.3
  // = 0.769 and 95% halves that to 0.385. When heating, the old temperature is printed before each
  // step; when cooling, the new one after it.
  const Case cases[] = {
      {1000, 150, 1, 2.6f,
       "mRandomConformChangeTemp=1\n" + report + "mRandomConformChangeTemp=2\n" + report},
      {1000, 500, 1, 1.3f, "mRandomConformChangeTemp=1\n" + report},
      {1000, 700, 1, 1, ""},
      {1000, 800, 1, 0.7692308f, report + "mRandomConformChangeTemp=0.769231\n"},
      {1000, 950, 1, 0.3846154f,
       report + "mRandomConformChangeTemp=0.769231\n" + report + "mRandomConformChangeTemp=0.384615\n"},
      {1000, 950, 0.05f, 0.05f, ""},
      {1000, 800, nearestTenth, nearestTenth * 0.7692307692307692f, report + "mRandomConformChangeTemp=0.0769231\n"},
      {2000, 300, 1, 2.6f,
       "mRandomConformChangeTemp=1\n" + report + "mRandomConformChangeTemp=2\n" + report},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.trials) + " trials, " + std::to_string(k.calls) + " calls, T=" + std::to_string(k.t));
    m.SetRandomConformChangeStatistics(k.trials, k.calls, k.t);
    Quiet quiet;
    m.AdjustRandomConformChangeTemp();
    EXPECT_EQ(quiet.Output(), k.out);
    EXPECT_FLOAT_EQ(m.GetRandomConformChangeTemp(), k.after);
    // The counters start again after every full batch, even when the temperature was left alone,
    // so each adjustment judges only the trials since the last one.
    EXPECT_EQ(m.GetRandomConformChangeTrials(), 0u);
    EXPECT_EQ(m.GetRandomConformChangeAccepted(), 0u);
  }
  // Fewer than 1000 trials: nothing happens.
  m.SetRandomConformChangeStatistics(999, 10, 1);
  Quiet quiet;
  m.AdjustRandomConformChangeTemp();
  EXPECT_EQ(quiet.Output(), "");
  // With too few trials the counters are kept as well, so that they can go on growing to a full
  // batch.
  EXPECT_EQ(m.GetRandomConformChangeTrials(), 999u);
  EXPECT_EQ(m.GetRandomConformChangeTemp(), 1.f);
}

TEST_F(MoleculeMoves, AnEasyMoleculeCoolsItsConformationModelAfterAThousandTrials) {
  // Without restraints nearly every first trial is accepted.
  Molecule& m = world.NewMolecule("Free");
  m.AddAtom(0, 0, 0, world.carbon, "A", false);
  m.AddAtom(1.5f, 0, 0, world.carbon, "B", false);
  Quiet quiet;
  Enter(m);
  while (m.GetRandomConformChangeTemp() == 1.f && m.GetRandomConformChangeAccepted() < 2000) Trial(m);
  // Compares everything printed from the first temperature line on. Acceptance above the upper
  // limit cools twice in one adjustment, 1 / 1.3 = 0.769231 and then half of it, 0.384615. No
  // report stands between the lines, as there are no restraints.
  EXPECT_EQ(quiet.Output().substr(quiet.Output().find("mRandomConformChangeTemp")),
            "mRandomConformChangeTemp=0.769231\nmRandomConformChangeTemp=0.384615\n");
  EXPECT_EQ(m.GetRandomConformChangeTrials(), 0u);
}

// ------------------------------------------------------------ random start

TEST_F(MoleculeMoves, RandomStartTurnsTheTorsionsAndTheOrientationAndKeepsTheBonds) {
  Molecule& m = world.NewMolecule("Chain");
  MolAtom& w = m.AddAtom(0, 0, 0, world.carbon, "W", false);
  MolAtom& x = m.AddAtom(1.5f, 0, 0, world.carbon, "X", false);
  MolAtom& y = m.AddAtom(2.25f, 1.3f, 0, world.carbon, "Y", false);
  MolAtom& z = m.AddAtom(3.75f, 1.3f, 0, world.carbon, "Z", false);
  m.AddBond(w, x, ComputeAtomDistance(w, x), 0.01f, 0.05f, 1, false);
  m.AddBond(x, y, ComputeAtomDistance(x, y), 0.01f, 0.05f, 1, false);
  m.AddBond(y, z, ComputeAtomDistance(y, z), 0.01f, 0.05f, 1, false);
  Quiet quiet;
  // A dihedral does not depend on how the molecule is oriented, so a change in it can only come
  // from a torsion.
  const float dihedral = ComputeAtomDihedralAngle(w, x, y, z);
  const std::vector<float> orientation = Snapshot(m).orientation;
  m.RandomizeParameters();
  EXPECT_NE(ComputeAtomDihedralAngle(w, x, y, z), dihedral);
  EXPECT_NE(Snapshot(m).orientation, orientation);
  EXPECT_FLOAT_EQ(Norm(m.GetOrientation()), 1);
  EXPECT_NEAR(ComputeAtomDistance(w, x), 1.5f, 1e-4);
  EXPECT_NEAR(ComputeAtomDistance(y, z), 1.5f, 1e-4);
  // Unlike entering an optimisation, which sets this option to "No", the random start must leave
  // the choice for the next run untouched.
  EXPECT_EQ(m.GetOption(1).GetChoice(), 0);  // the random start does not switch the option
  // Rigid body: no torsion.
  m.GetOption(0).SetChoice(1);
  // The reference is the already randomised angle, not the flat start. It has to survive a second
  // random start while the model is rigid.
  const float now = ComputeAtomDihedralAngle(w, x, y, z);
  m.RandomizeParameters();
  EXPECT_NEAR(ComputeAtomDihedralAngle(w, x, y, z), now, 1e-5);
}

} // namespace
