// Random moves of Z-matrix scatterers, their conformation moves and the
// conformation minimiser. The moves are checked against the random draws
// they make: the tests replay the generator's sequence from the same seed.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "ZScattererTestSupport.h"
#include "refobj/Random.h"
#include "refobj/RefinablePar.h"
#include "refobj/Units.h"
#include "refobj/optim/OptimizationObj.h"
#include "structure/Crystal.h"
#include "structure/ZMoveMinimizer.h"
#include "structure/ZScatterer.h"

using namespace Marvane;
using namespace ZMatrixTest;
using CrystalTest::AddPower;
using CrystalTest::MakeCrystal;
using CrystalTest::Quiet;
using CrystalTest::Rad;

namespace {

// The first draws of the generator from a seed.
std::vector<int> Draws(unsigned seed, int count) {
  // Reseeding is a side effect on the shared generator, which is left count draws past the seed.
  // Callers must call SeedRandom again before the move they want to replay.
  SeedRandom(seed);
  std::vector<int> r;
  for (int i = 0; i < count; ++i) r.push_back(RandomInt());
  return r;
}

// The quotient lies from 0 to 1, both included, and is rounded to float before it is compared or
// scaled. A draw of 655 gives 0.01999 and passes the 0.02 test for a conformation move, while 656
// gives 0.02002 and does not.
float MoveDraw(int r) { return static_cast<float>(static_cast<long double>(r) / kRandomMax); }

// What RefinablePar::ShiftBy does to a free periodic, unlimited value.
float Wrapped(float value, float delta, float period) {
  // One period at most is taken off or added, so delta must stay within about one period. With a
  // period of 6.2831853, a value of 5 turned by 3.1415927 becomes 8.1415927 and ends at 1.8584074.
  // A result equal to the period is left there.
  float v = value + delta;
  if (v > period) v -= period;
  if (!(v >= 0)) v += period;
  return v;
}

// Rows: references, length, angle and dihedral in degrees.
struct RowSpec {
  // The references are zero-based row numbers. The first three rows have fewer than three
  // references, and the ones they lack are written as 0.
  int bond, angleAtom, dihedralAtom;
  float length, angle, dihedral;
};

// Each row refers to rows before it, so any leading part of the table is a valid Z-matrix and
// Build can stop after 9, 10 or 12 rows. Rows 7 and 9 branch off the main chain. Parameter names
// used in the tests follow these numbers: row 10 with references 8, 6 and 5 gives "Dihed10-8-6-5".
const std::vector<RowSpec> kTwelveRows = {
    {0, 0, 0, 0, 0, 0},         {0, 0, 0, 1.54f, 0, 0},      {1, 0, 0, 1.50f, 109.5f, 0},
    {2, 1, 0, 1.43f, 112, 300}, {3, 2, 1, 1.52f, 104, 285},  {4, 3, 2, 1.39f, 120, 179},
    {5, 4, 3, 1.39f, 120, 200}, {4, 3, 5, 1.09f, 108, 121},  {6, 5, 4, 1.20f, 95, 10},
    {2, 1, 3, 1.01f, 117, 236}, {8, 6, 5, 1.61f, 131, 200},  {10, 8, 9, 1.33f, 80, 300}};

class ZMoveTest : public testing::Test {
protected:
  void SetUp() override {
    crystal = MakeCrystal(9, 10, 11, Rad(80), Rad(95), Rad(105), "P1");
    carbon = AddPower(*crystal, "C", "C");
  }

  // The table is indexed without a check, so rows must be at most 12. Row 7 gets no scattering
  // power, which makes it a dummy that still takes part in the moves and still has a weight.
  ZScatterer* Build(int rows, const std::string& name = "Z") {
    Quiet quiet;
    ZScatterer* s = AddZScatterer(*crystal, name, 0.1f, 0.2f, 0.3f, 0.3f, 0.2f, 0.1f);
    for (int i = 0; i < rows; ++i) {
      const RowSpec& r = kTwelveRows[i];
      s->AddAtom("A" + std::to_string(i), i == 7 ? nullptr : carbon, r.bond, r.length, r.angleAtom, Rad(r.angle),
                 r.dihedralAtom, Rad(r.dihedral));
    }
    // The index of free parameters is built once the rows have been added. Tests that fix
    // parameters afterwards build it again before they move anything.
    s->BuildFreeParIndex();
    return s;
  }

  // The position in the result is the parameter's index in the object, so before[i] can be
  // compared directly with GetPar(i).
  static std::vector<float> Values(const RefinableObj& obj) {
    std::vector<float> v;
    for (long i = 0; i < obj.GetParCount(); ++i) v.push_back(obj.GetPar(i).GetValue());
    return v;
  }

  // The ordinary move of the free parameters of type, from the draws r
  // starting at first: returns the index of the next unused draw.
  static size_t ExpectOrdinaryMove(const ZScatterer& s, const std::vector<float>& before, const std::vector<int>& r,
                                   size_t first, float amplitude, const RefParType* type) {
    size_t next = first;
    for (long i = 0; i < s.GetParCount(); ++i) {
      const RefinablePar& p = s.GetPar(i);
      SCOPED_TRACE(p.GetName());
      // A parameter that is fixed, unused or of another type must keep its exact value and must
      // not use up a draw. Otherwise each later parameter would be compared with the wrong draw.
      if (p.IsFixed() || !p.IsUsed() || !p.GetType()->IsInBranchOf(type)) {
        EXPECT_EQ(p.GetValue(), before[i]);
        continue;
      }
      // The draw is centred on zero, so the shift runs from minus to plus step times amplitude.
      // With a step of 0.1 and an amplitude of 2, draw 0 gives -0.2 and draw 32767 gives +0.2.
      const float delta = (MoveDraw(r[next++]) - 0.5f) * (2 * p.GetMoveStep()) * amplitude;
      float expected = before[i] + delta;
      // Limits take precedence over the period: a limited parameter is clamped to its range even
      // if it is periodic too.
      if (p.IsLimited()) expected = std::min(std::max(expected, p.GetMin()), p.GetMax());
      else if (p.IsPeriodic()) expected = Wrapped(before[i], delta, p.GetPeriod());
      EXPECT_FLOAT_EQ(p.GetValue(), expected);
    }
    return next;
  }

  std::unique_ptr<Crystal> crystal;
  ScatteringPowerAtom* carbon = nullptr;
};

// Seeds whose first draw asks for a conformation move (r/32767 < 0.02).
std::vector<unsigned> ConformationSeeds(unsigned from, unsigned to) {
  // The range excludes its upper end. Searching reseeds the generator for each candidate, so its
  // state on return belongs to the last seed tried, not to a seed in the list.
  std::vector<unsigned> seeds;
  for (unsigned seed = from; seed < to; ++seed)
    if (MoveDraw(Draws(seed, 1)[0]) < 0.02f) seeds.push_back(seed);
  return seeds;
}

TEST_F(ZMoveTest, FewerThanTenRowsMakeTheOrdinaryMoveWithoutAnExtraDraw) {
  ZScatterer* s = Build(9);
  // With ten rows these seeds would start a conformation move. They show here that nine rows do
  // not even look at the first draw, since the replay begins at index 0.
  const std::vector<unsigned> seeds = ConformationSeeds(1, 400);
  ASSERT_FALSE(seeds.empty());
  for (unsigned seed : seeds) {
    SCOPED_TRACE(seed);
    const std::vector<float> before = Values(*s);
    const std::vector<int> r = Draws(seed, 64);
    SeedRandom(seed);
    // The flag has to be cleared on each pass, because a second RandomMove within one trial does
    // nothing.
    s->ResetRandomMoveFlag();
    s->RandomMove(2.0f, gParTypeRoot);
    const size_t used = ExpectOrdinaryMove(*s, before, r, 0, 2.0f, gParTypeRoot);
    // The generator's next value shows how many draws the move made: one draw too many or too few
    // and it would not be r[used].
    EXPECT_EQ(RandomInt(), r[used]);
    EXPECT_EQ(s->GetZMoveMinimizer(), nullptr);
  }
}

TEST_F(ZMoveTest, TenRowsDrawFirstWhetherToMakeAConformationMove) {
  ZScatterer* s = Build(10);
  // The search goes the other way here: it stops at the first seed whose first draw declines the
  // conformation move.
  unsigned seed = 1;
  while (MoveDraw(Draws(seed, 1)[0]) < 0.02f) ++seed;
  const std::vector<float> before = Values(*s);
  const std::vector<int> r = Draws(seed, 64);
  SeedRandom(seed);
  s->RandomMove(1.0f, gParTypeRoot);
  // Draw 0 was spent on the decision, so the first parameter takes draw 1.
  const size_t used = ExpectOrdinaryMove(*s, before, r, 1, 1.0f, gParTypeRoot);
  // This check itself consumes r[used], which is why the one after the second call expects r[used
  // + 1].
  EXPECT_EQ(RandomInt(), r[used]);
  // A second call in the same trial does nothing and draws nothing.
  const std::vector<float> moved = Values(*s);
  s->RandomMove(1.0f, gParTypeRoot);
  EXPECT_EQ(Values(*s), moved);
  EXPECT_EQ(RandomInt(), r[used + 1]);
}

TEST_F(ZMoveTest, ATypeOutsideConformationAlwaysGetsTheOrdinaryMoveOfThatType) {
  ZScatterer* s = Build(12);
  for (unsigned seed : ConformationSeeds(1, 2000)) {
    SCOPED_TRACE(seed);
    const std::vector<float> before = Values(*s);
    // Eight draws are enough, as the move needs one for the decision and one for each position
    // coordinate.
    const std::vector<int> r = Draws(seed, 8);
    SeedRandom(seed);
    s->ResetRandomMoveFlag();
    s->RandomMove(1.0f, gParTypeTranslation);
    ExpectOrdinaryMove(*s, before, r, 1, 1.0f, gParTypeTranslation);
    EXPECT_EQ(s->GetZMoveMinimizer(), nullptr);
  }
}

TEST_F(ZMoveTest, WithEveryDihedralFixedPsiAloneFallsBackToTheMoveOfEveryType) {
  ZScatterer* s = Build(12);
  // Rows from 3 on lose their dihedral as something to turn, which leaves Psi as the only
  // candidate. That is not enough for a conformation move.
  s->SetParametersFixed(gParTypeDihedralAngles, true);
  s->BuildFreeParIndex();
  const std::vector<unsigned> seeds = ConformationSeeds(1, 400);
  ASSERT_FALSE(seeds.empty());
  for (unsigned seed : seeds) {
    SCOPED_TRACE(seed);
    const std::vector<float> before = Values(*s);
    const std::vector<int> r = Draws(seed, 64);
    SeedRandom(seed);
    s->ResetRandomMoveFlag();
    // Asked for conformation parameters only, it moves the position too.
    s->RandomMove(1.0f, gParTypeConformation);
    // The replay starts at draw 1, so the fallback must not have drawn a candidate or a mode
    // before giving up.
    ExpectOrdinaryMove(*s, before, r, 1, 1.0f, gParTypeRoot);
    EXPECT_NE(s->GetPar("x")->GetValue(), before[0]);
    EXPECT_EQ(s->GetZMoveMinimizer(), nullptr);
  }
}

// What a conformation move from a seed is expected to do.
struct ExpectedMove {
  // The candidate is a row number, with 2 standing for Psi. Modes 0 and 1 minimise after the turn
  // and mode 2 leaves it bare. The turn delta is in radians, and jump tells whether it came from
  // the table of fixed angles.
  int candidate = 0;
  int mode = 0;
  float delta = 0;
  bool jump = false;
};

ExpectedMove Predict(unsigned seed, const std::vector<int>& candidates, float moveStep, float amplitude) {
  // The order of the draws is part of what is tested: decision, candidate, mode, jump or not, then
  // size of the turn.
  const std::vector<int> r = Draws(seed, 5);
  ExpectedMove e;
  // Dividing by 32768 rather than 32767 keeps the index below the size even for the largest draw.
  // With nine candidates, 32767 gives index 8 and 20000 gives index 5.
  e.candidate = candidates[size_t(r[1]) * candidates.size() / 32768];
  e.mode = r[2] % 3;
  const float jumps[5] = {-2.0943952f, -1.5707964f, 1.5707964f, 2.0943952f, 3.1415927f};
  // One residue in five selects a jump of 90, 120 or 180 degrees. Otherwise the same fifth draw is
  // scaled to a turn within 16 times the step times the amplitude. Either way five draws are used.
  e.jump = r[3] % 5 == 0;
  e.delta = e.jump ? jumps[r[4] % 5] : (MoveDraw(r[4]) - 0.5f) * 2 * moveStep * amplitude * 16;
  return e;
}

// The parameters a mode frees in the minimiser and the row weights it sets,
// from the rules of the move.
void ExpectedFreedAndWeights(const ZScatterer& s, int c, int mode, std::set<const float*>& freed,
                             std::vector<float>& weights) {
  // The set freed is only added to, so it must come in empty, while the weights are assigned
  // afresh. Mode 2 would free nothing and leave each weight at 1.
  const int n = s.GetAtomCount();
  const ObjRegistry<ZAtom>& rows = s.GetZAtomRegistry();
  // The first rows lack some internal coordinates, so the lookup may find no parameter. Those are
  // skipped, as are parameters fixed in the scatterer, which the minimiser must not free.
  auto freePar = [&](const float* p) {
    const RefinablePar* par = s.GetPar(p);
    if (par != nullptr && !par->IsFixed()) freed.insert(p);
  };
  auto freeRow = [&](const ZAtom& row) {
    freePar(&row.GetBondLength());
    freePar(&row.GetAngle());
    freePar(&row.GetDihedralAngle());
  };
  // When Psi is the parameter being turned it stays out, since a free Psi would let the minimiser
  // undo the turn.
  auto freeFrame = [&]() {
    for (const char* name : {"Phi", "Chi", "Psi", "x", "y", "z"})
      if (std::string(name) != "Psi" || c != 2) freePar(s.GetPar(name)->GetPointer());
  };
  const ZAtom& moved = rows.Get(c);
  weights.assign(n, 1.0f);
  if (mode == 0) {
    // Mode 0 lets the turned row go where it likes and holds the others near their old places. The
    // rows it refers to and the rows that refer to it are freed. For c = 3 these are rows 0, 1 and
    // 2, and rows 4, 5, 6, 7 and 9.
    weights[c] = 0;
    for (int k = 0; k < n; ++k) {
      const ZAtom& row = rows.Get(k);
      if (k == moved.GetBondAtom() || k == moved.GetAngleAtom() || k == moved.GetDihedralAtom() ||
          row.GetBondAtom() == c || row.GetAngleAtom() == c || row.GetDihedralAtom() == c)
        freeRow(row);
    }
    freeFrame();
  } else if (mode == 1) {
    weights.assign(n, 0.0f);
    weights[moved.GetBondAtom()] = 1;
    // One ascending pass is enough because a bond atom comes before the rows bonded to it. For c =
    // 8 the weight starts at row 6 and spreads to 8, 10 and 11.
    for (int k = 0; k < n; ++k)
      if (weights[rows.Get(k).GetBondAtom()] > 0.1f) weights[k] = 1;
    // The angle atom is weighted after the pass so that its own branches stay at 0. For c = 4,
    // setting row 2 earlier would also have given row 9 a weight, as it is bonded to row 2.
    weights[moved.GetAngleAtom()] = 1;
    for (int k = 0; k < n; ++k) {
      const ZAtom& row = rows.Get(k);
      // In this Z-matrix only c = 2 finds such rows, namely 0 and 1, whose absent references are
      // stored as 0.
      if (row.GetAngleAtom() == moved.GetAngleAtom() && row.GetBondAtom() != moved.GetBondAtom() && k != c)
        freeRow(row);
    }
    freeFrame();
    // The turned row may adjust its length and angle, but its dihedral is left out because that is
    // the turn to keep.
    freePar(&moved.GetBondLength());
    freePar(&moved.GetAngle());
  }
}

float WeightedDisplacement(const ZScatterer& s, const std::vector<Vec3>& reference, const std::vector<float>& w) {
  // At least one weight must be positive, or the division gives no number. Both minimising modes
  // meet this: mode 0 has eleven weights of 1 and mode 1 has at least one.
  double cost = 0, sum = 0;
  for (int i = 0; i < s.GetAtomCount(); ++i) {
    const Vec3 d = Sub(RowPosition(s, i), reference[i]);
    cost += w[i] * Dot(d, d);
    sum += w[i];
  }
  return float(cost / sum);
}

std::vector<Vec3> Positions(const ZScatterer& s) {
  std::vector<Vec3> p;
  for (int i = 0; i < s.GetAtomCount(); ++i) p.push_back(RowPosition(s, i));
  return p;
}

// Every mode, checked over many seeds: the turned parameter, the frozen and
// freed parameters of the minimiser, the weights, and the displacement left.
TEST_F(ZMoveTest, ConformationMovesFollowTheirRules) {
  ZScatterer* s = Build(12);
  s->GetPar("Dihed6-5-4-3")->SetFixed(true);  // not a candidate
  s->GetPar("Length4-3")->SetFixed(true);     // never freed
  s->GetPar("Chi")->SetFixed(true);
  s->BuildFreeParIndex();
  // The order matters, because Predict turns a draw into an index in this list. Row 6 is missing
  // because its dihedral was fixed above.
  std::vector<int> candidates = {2};
  for (int i = 3; i < 12; ++i)
    if (i != 6) candidates.push_back(i);

  int modesSeen[3] = {0, 0, 0};
  int wrappedPiJumps = 0;
  const std::vector<float> initial = Values(*s);
  for (unsigned seed : ConformationSeeds(1, 30000)) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Each move starts from the same conformation, with the pivot first or last.
    for (long i = 0; i < s->GetParCount(); ++i) s->GetPar(i).SetValue(initial[i]);
    // The pivot is set before the values and positions are recorded, so both describe the state
    // from which the move starts.
    s->SetPivotAtom(seed % 2 == 0 ? 11 : 0);
    const std::vector<float> before = Values(*s);
    const std::vector<Vec3> positions = Positions(*s);
    // The step of one dihedral serves for all candidates, so the prediction relies on Psi and the
    // other dihedrals sharing it.
    const float step = s->GetPar("Dihed3-2-1-0")->GetMoveStep();
    const ExpectedMove e = Predict(seed, candidates, step, 1.0f);
    RefinablePar* moved = e.candidate == 2 ? s->GetPar("Psi") : s->GetPar(&s->GetZAtomRegistry().Get(e.candidate).GetDihedralAngle());
    const long movedIndex = s->FindPar(moved->GetPointer());

    SeedRandom(seed);
    s->ResetRandomMoveFlag();
    s->RandomMove(1.0f, gParTypeRoot);
    ++modesSeen[e.mode];

    // The turned parameter is never freed, so it keeps its turn.
    EXPECT_FLOAT_EQ(moved->GetValue(), Wrapped(before[movedIndex], e.delta, kTwoPi));
    // A jump of pi that passes the period is rare but exercises the wrap: a dihedral at 200
    // degrees goes to 380 and must end at 20. The count makes sure the seeds include such a case.
    if (e.jump && std::fabs(e.delta - 3.1415927f) < 1e-6f && before[movedIndex] + e.delta > kTwoPi)
      ++wrappedPiJumps;

    if (e.mode == 2) {
      // No minimisation: nothing else moves, except the position that keeps
      // row 0 in place when the turn is at or before the pivot row.
      const bool corrected = e.candidate <= s->GetPivotAtom();
      // Candidates start at 2, so a pivot of 11 corrects each of them and a pivot of 0 none.
      // Alternating the pivot with the seed's parity covers both branches.
      for (long i = 0; i < s->GetParCount(); ++i) {
        if (i == movedIndex || (corrected && i < 3)) continue;
        EXPECT_EQ(s->GetPar(i).GetValue(), before[i]) << s->GetPar(i).GetName();
      }
      if (corrected) {
        // Row 0 is where it was, up to the lattice translation that wraps x, y, z.
        float dx = float(RowPosition(*s, 0)[0] - positions[0][0]), dy = float(RowPosition(*s, 0)[1] - positions[0][1]),
              dz = float(RowPosition(*s, 0)[2] - positions[0][2]);
        // The difference is converted in place to cell fractions, where a wrap of x, y or z
        // appears as a whole number that rounding removes.
        crystal->OrthToFrac(dx, dy, dz);
        for (float f : {dx, dy, dz}) EXPECT_NEAR(f - std::round(f), 0, 3e-5);
      }
      continue;
    }
    const ZMoveMinimizer* minimizer = s->GetZMoveMinimizer();
    ASSERT_NE(minimizer, nullptr);
    std::set<const float*> freed;
    std::vector<float> weights;
    ExpectedFreedAndWeights(*s, e.candidate, e.mode, freed, weights);
    std::set<const float*> free;
    // Parameters are matched by the address of their value, which the minimiser's parameters share
    // with those of the scatterer.
    for (long i = 0; i < minimizer->GetParCount(); ++i)
      if (!minimizer->GetPar(i).IsFixed()) free.insert(minimizer->GetPar(i).GetPointer());
    EXPECT_EQ(free, freed);
    ASSERT_EQ(minimizer->GetAtomWeights().Size(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(minimizer->GetAtomWeights()(i), weights[i]) << "row " << i;

    // Parameters the minimiser could not move are where the turn left them.
    for (long i = 0; i < s->GetParCount(); ++i)
      if (i != movedIndex && freed.count(s->GetPar(i).GetPointer()) == 0) {
        EXPECT_EQ(s->GetPar(i).GetValue(), before[i]) << s->GetPar(i).GetName();
      }
    EXPECT_NEAR(minimizer->EvalLogLikelihood(), WeightedDisplacement(*s, positions, weights), 1e-3);

    // The minimisation ends no worse than the bare turn.
    std::unique_ptr<ZScatterer> bare;
    {
      Quiet quiet;
      // The comparison uses a clone because s holds the minimised conformation, which must stay as
      // it is for the evaluation below.
      bare.reset(s->Clone());
    }
    for (long i = 0; i < bare->GetParCount(); ++i) bare->GetPar(i).SetValue(before[i]);
    bare->GetPar(movedIndex).SetValue(moved->GetValue());
    EXPECT_LE(minimizer->EvalLogLikelihood(), WeightedDisplacement(*bare, positions, weights) + 1e-5f);
  }
  EXPECT_GT(modesSeen[0], 2);
  EXPECT_GT(modesSeen[1], 2);
  EXPECT_GT(modesSeen[2], 2);
  EXPECT_GT(wrappedPiJumps, 0) << "no jump of pi past the period in these seeds";
  s->LeaveOptimization();
  EXPECT_EQ(s->GetZMoveMinimizer(), nullptr);
}

TEST_F(ZMoveTest, MinimiserCostIsTheWeightedMeanSquaredDisplacement) {
  ZScatterer* s = Build(12);
  ZMoveMinimizer minimizer(*s);
  // A new minimiser has no parameters until they are added, yet it can already evaluate its cost.
  EXPECT_EQ(minimizer.GetParCount(), 0);
  minimizer.StoreReferencePositions();
  ASSERT_EQ(minimizer.GetAtomWeights().Size(), 12);
  EXPECT_EQ(minimizer.GetAtomWeights().Min(), 1.0f);
  EXPECT_EQ(minimizer.EvalLogLikelihood(), 0.0f);
  const std::vector<Vec3> reference = Positions(*s);

  ZynVector<float> w(12);
  w = 0.0f;
  // Unequal weights show that the cost is divided by their sum: squared displacements of 4 for row
  // 11 and 1 for row 10 would give (2 * 4 + 1) / 3 = 3.
  w(11) = 2;
  w(10) = 1;
  minimizer.SetAtomWeights(w);
  s->GetPar("Dihed10-8-6-5")->SetValue(Rad(260));
  const Vec3 d11 = Sub(RowPosition(*s, 11), reference[11]), d10 = Sub(RowPosition(*s, 10), reference[10]);
  // This guards the next check, which would say little if the turn had hardly moved row 11.
  EXPECT_GT(Dot(d11, d11), 0.1);
  EXPECT_NEAR(minimizer.EvalLogLikelihood(), (2 * Dot(d11, d11) + Dot(d10, d10)) / 3, 1e-4);

  // A weight sum of zero must give a cost of 0, not the result of dividing by zero.
  w = 0.0f;
  minimizer.SetAtomWeights(w);
  EXPECT_EQ(minimizer.EvalLogLikelihood(), 0.0f);
  // A new row count gives one weight of 1 per row again.
  ZynVector<float> wrong(3);
  wrong = 5.0f;
  minimizer.SetAtomWeights(wrong);
  minimizer.StoreReferencePositions();
  EXPECT_EQ(minimizer.GetAtomWeights().Size(), 12);
  EXPECT_EQ(minimizer.GetAtomWeights().Max(), 1.0f);
}

TEST_F(ZMoveTest, MinimizeMovesOnlyFreedParametersAndOnlyWithWeights) {
  ZScatterer* s = Build(12);
  ZMoveMinimizer minimizer(*s);
  for (long i = 0; i < s->GetParCount(); ++i) minimizer.AddPar(s->GetPar(i));
  // The reference is stored before the dihedral is turned, so there is a displacement for the two
  // freed parameters to reduce.
  minimizer.StoreReferencePositions();
  s->GetPar("Dihed4-3-2-1")->SetValue(s->GetPar("Dihed4-3-2-1")->GetValue() + 0.6f);
  minimizer.FixAllParameters();
  minimizer.GetPar(minimizer.FindPar(s->GetPar("Dihed5-4-3-2")->GetPointer())).SetFixed(false);
  minimizer.GetPar(minimizer.FindPar(s->GetPar("Angle5-4-3")->GetPointer())).SetFixed(false);

  ZynVector<float> w(12);
  w = 0.0005f;
  minimizer.SetAtomWeights(w);
  const std::vector<float> before = Values(*s);
  const float cost = minimizer.EvalLogLikelihood();
  minimizer.Minimize(300);
  EXPECT_EQ(Values(*s), before) << "weights below 0.001 must not start a minimisation";

  w = 1.0f;
  minimizer.SetAtomWeights(w);
  // Scaling all the weights alike leaves a weighted mean unchanged, so the earlier refusal came
  // from the size of the weights and not from a different cost.
  EXPECT_NEAR(minimizer.EvalLogLikelihood(), cost, 1e-6);
  minimizer.Minimize(300);
  EXPECT_LT(minimizer.EvalLogLikelihood(), cost);
  for (long i = 0; i < s->GetParCount(); ++i) {
    const std::string name = s->GetPar(i).GetName();
    if (name != "Dihed5-4-3-2" && name != "Angle5-4-3") {
      EXPECT_EQ(s->GetPar(i).GetValue(), before[i]) << name;
    }
  }
}

TEST_F(ZMoveTest, MinimiserStaysOutOfTheRegistriesAndDoesNotReseed) {
  ZScatterer* s = Build(12);
  const long objects = gGlobalRefinableObjRegistry.GetCount();
  const long optimizers = gOptimizationObjList.GetCount();
  const std::vector<int> r = Draws(4242, 2);
  SeedRandom(4242);
  {
    ZMoveMinimizer minimizer(*s);
    // Getting r[0] after construction shows that the constructor neither drew nor reseeded. The
    // check after the block does the same for the rest of the minimiser's life, destruction
    // included.
    EXPECT_EQ(RandomInt(), r[0]);
    // Neither the minimiser nor its optimiser's parameter collection joins
    // the registry (a run on a worker thread then touches no program-wide list).
    EXPECT_EQ(gGlobalRefinableObjRegistry.Find(&minimizer), -1);
    EXPECT_EQ(gGlobalRefinableObjRegistry.Find(&minimizer.GetOptimizer().GetParamList()), -1);
    EXPECT_EQ(gGlobalRefinableObjRegistry.GetCount(), objects);
    EXPECT_EQ(gOptimizationObjList.GetCount(), optimizers);
    EXPECT_EQ(minimizer.GetOptimizer().GetAlgorithmOption().GetChoice(), MonteCarloObj::kSimulatedAnnealing);
    EXPECT_FLOAT_EQ(minimizer.GetOptimizer().GetTemperatureMax(), 0.1f);
    EXPECT_FLOAT_EQ(minimizer.GetOptimizer().GetTemperatureMin(), 0.001f);
    EXPECT_FLOAT_EQ(minimizer.GetOptimizer().GetAmplitudeMax(), 16);
    EXPECT_FLOAT_EQ(minimizer.GetOptimizer().GetAmplitudeMin(), 0.25f);
    EXPECT_EQ(minimizer.GetOptimizer().GetTemperatureScheduleOption().GetChoice(), MonteCarloObj::kExponential);
    EXPECT_EQ(minimizer.GetOptimizer().GetAmplitudeScheduleOption().GetChoice(), MonteCarloObj::kExponential);
    EXPECT_EQ(minimizer.GetOptimizer().GetRefinedObjects().GetCount(), 1);
    EXPECT_EQ(&minimizer.GetOptimizer().GetRefinedObjects().Get(0), &minimizer);
  }
  EXPECT_EQ(RandomInt(), r[1]);
}

// Looks at the scatterer at every cost evaluation of an outer run.
class MinimiserProbe : public RefinableObj {
public:
  // Only a reference is kept, so the scatterer must outlive the probe. The constant cost of 0
  // keeps the probe from influencing the run it watches, and the counter is mutable because the
  // evaluation is const.
  explicit MinimiserProbe(const ZScatterer& s) : mProbedScatterer(s) {}
  float EvalLogLikelihood() const override {
    if (mProbedScatterer.GetZMoveMinimizer() != nullptr) ++mEvaluationsWithMinimiser;
    return 0;
  }
  mutable int mEvaluationsWithMinimiser = 0;

private:
  const ZScatterer& mProbedScatterer;
};

// An outer optimisation of a crystal reaches the scatterer's conformation
// moves, and leaving it drops the minimiser.
TEST_F(ZMoveTest, OptimisationRunMakesConformationMovesAndLeavesNoMinimiserBehind) {
  ZScatterer* s = Build(12);
  MinimiserProbe probe(*s);
  MonteCarloObj optimizer(true);
  optimizer.SetSimulatedAnnealing(MonteCarloObj::kExponential, 1, 0.1f, MonteCarloObj::kExponential, 1, 0.1f);
  optimizer.AddRefinedObject(*crystal);
  optimizer.AddRefinedObject(probe);
  SeedRandom(7);
  // The run counts this variable down to 0. At about 2 conformation moves in 100 draws, 600 trials
  // leave room for several, and the fixed seed makes the outcome repeatable.
  long trials = 600;
  Quiet quiet;
  optimizer.RunOptimization(trials, true);
  EXPECT_EQ(trials, 0);
  EXPECT_GT(probe.mEvaluationsWithMinimiser, 0);
  EXPECT_EQ(s->GetZMoveMinimizer(), nullptr);
}

} // namespace
