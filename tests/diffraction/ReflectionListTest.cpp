// The reflection list of ScatteringData: generation of the full sphere,
// grouping into equivalents with multiplicities, absences, the order of the
// list, sorting and cutting, sin(theta)/lambda and theta, the count below the
// limit, the crystal link, copies, printing and the error cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ScatteringDataTestSupport.h"
#include "TestSupport.h"
#include "diffraction/ScatteringData.h"
#include "refobj/MarvaneException.h"
#include "refobj/vector/NumericHelpers.h"

using namespace Marvane;
using namespace SfTest;
using HKL = std::array<int, 3>;

namespace {

// MakeSetup gives every setup this wavelength, so a maximum angle turns into a limit in
// sin(theta)/lambda by sin(maxTheta) / kLambda: 30 degrees gives 0.5 / 1.5406 = 0.3245 1/Angstrom.
// Some error cases replace it afterwards.
const float kLambda = 1.5406f;

// Shared by all recorders: constructing one empties the list, destroying one leaves it filled, so
// the text can still be read after the recorder has gone.
std::vector<std::string> gMessages;
void RecordMessage(const std::string& text) { gMessages.push_back(text); }

// Collects the user messages while alive (and keeps the console quiet).
class MessageRecorder {
public:
  // The old hook has to be saved in the initialiser list, before the body overwrites it. Recorders
  // that end in the reverse order of their creation therefore each put back the hook they found.
  MessageRecorder() : mOld(gUserMessageHook) {
    gMessages.clear();
    gUserMessageHook = RecordMessage;
  }
  ~MessageRecorder() { gUserMessageHook = mOld; }

private:
  MarvaneTest::CoutCapture mOut;
  UserMessageHook mOld;
};

// Members are destroyed in reverse order, so the data goes before the crystal it is bound to. Keep
// the crystal declared first.
struct Bound {
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<TestData> data;
};

// Angles are given in degrees and converted to radians here; lengths are in Angstrom. The data is
// bound to the crystal object on the heap, so returning or moving the Bound leaves that object at
// the same address.
Bound MakeSetup(const std::string& symbol, float a, float b, float c, float alpha = 90, float beta = 90,
                float gamma = 90) {
  Bound s;
  s.crystal = CrystalTest::MakeCrystal(a, b, c, CrystalTest::Rad(alpha), CrystalTest::Rad(beta),
                                       CrystalTest::Rad(gamma), symbol);
  s.data = std::make_unique<TestData>();
  s.data->Rad().SetWavelength(kLambda);
  s.data->SetCrystal(*s.crystal);
  return s;
}

// sin(theta)/lambda from the cell in double precision.
double Stol(const Crystal& crystal, int h, int k, int l) {
  // Works from the six cell parameters as they are at the time of the call and does not touch the
  // crystal's B matrix, which makes it an independent check. In a 10 Angstrom cube (1 0 0) gives 1
  // / (2 * 10) = 0.05.
  double p[6];
  for (int i = 0; i < 6; ++i) p[i] = crystal.LatticePar(i);
  return MarvaneTest::CellSinThetaOverLambda(p[0], p[1], p[2], p[3], p[4], p[5], h, k, l);
}

// The orbit of (h, k, l) under the group's rotations, with the Friedel mates
// when asked: the set of reflections one representative stands for.
std::set<HKL> Orbit(const SpaceGroup& group, const HKL& r, bool friedel) {
  // The set drops duplicates, so a reflection on a symmetry element gets a smaller orbit: (1 0 0)
  // in P m -3 m ends with 6 members, a general reflection with 48. Translations are left out
  // because they change the phase of a reflection but not its indices.
  std::set<HKL> orbit;
  const SymmetryOperationSet& set = group.GetOperationSet();
  for (int s = 0; s < set.mSeitzMatrixCount; ++s) {
    const auto& m = set.mSeitzMatrices[s].mRotation;
    // (h k l) R: row vector times the rotation matrix.
    const HKL e = {r[0] * m[0] + r[1] * m[3] + r[2] * m[6], r[0] * m[1] + r[1] * m[4] + r[2] * m[7],
                   r[0] * m[2] + r[1] * m[5] + r[2] * m[8]};
    orbit.insert(e);
    if (friedel) orbit.insert({-e[0], -e[1], -e[2]});
  }
  return orbit;
}

// Each index adds almost +1 or -1, and 0 adds 0; the 0.001 prevents 0/0 there. It also pulls
// positive terms just below 1 and negative ones just beyond -1, and the final truncation makes
// that visible: (1 1 1) sums to 2.997 and scores 2, (1 0 0) scores 0, (-1 0 0) scores -1, and (1 1
// -1) sums to 0.997 and scores 0. Rounding instead would choose other representatives.
int SignScore(const HKL& r) {
  float sum = 0;
  for (int v : r) sum += float(v) / std::fabs(float(v) + 0.001f);
  return int(sum);
}

// The member that represents an orbit: highest sign score, then largest h, k, l.
HKL BestRepresentative(const std::set<HKL>& orbit) {
  // The orbit must not be empty, since its first member is the starting value. Arrays compare
  // element by element, which settles ties: (1 0 0), (0 1 0) and (0 0 1) all score 0, and (1 0 0)
  // wins.
  HKL best = *orbit.begin();
  for (const HKL& r : orbit) {
    const int a = SignScore(r), b = SignScore(best);
    if (a > b || (a == b && r > best)) best = r;
  }
  return best;
}

using AllowedRule = std::function<bool(int, int, int)>;

// One row of the comparison with the directly enumerated sphere. Cell lengths are in Angstrom and
// angles in degrees; ignoreImag asks for Friedel mates to be merged even where the group has no
// inversion centre.
struct GroupCase {
  const char* symbol;
  float a, b, c, alpha, beta, gamma;
  AllowedRule allowed;  // the group's reflection conditions, written out
  bool ignoreImag;
  float maxThetaDegrees;
};

// Comparing with 0 also works for negative indices: -3 % 2 is -1 in C++, so a test for 1 would
// miss odd negative values.
bool Even(int v) { return v % 2 == 0; }

} // namespace

TEST(ReflectionList, CubicCellOfTenAngstromGeneratesFifteenCubedTriplesBeforeSorting) {
  Bound s = MakeSetup("P 1", 10, 10, 10);
  MessageRecorder quiet;
  s.data->GenHKLFullSpace(CrystalTest::Rad(30), false);
  ASSERT_FALSE(s.data->mCountsBeforeSort.empty());
  // The index limit is int(2 * 10 * 0.3245 + 1) = int(7.49) = 7, so each index runs over the 15
  // values from -7 to 7 and 15 * 15 * 15 = 3375 triples exist before the origin and the corners
  // outside the sphere are removed.
  EXPECT_EQ(3375, s.data->mCountsBeforeSort.front());
  // P1 without multiplicities: every reflection of the sphere below the limit, (000) excepted.
  const double limit = std::sin(CrystalTest::Rad(30)) / kLambda;
  // Running to 7 is enough for the direct count, because an index below the limit stays under 2 *
  // 10 * 0.3245 = 6.49.
  long expected = 0;
  for (int h = -7; h <= 7; ++h)
    for (int k = -7; k <= 7; ++k)
      for (int l = -7; l <= 7; ++l)
        if ((h || k || l) && Stol(*s.crystal, h, k, l) < limit) ++expected;
  EXPECT_EQ(expected, s.data->GetReflectionCount());
  for (long i = 0; i < s.data->GetReflectionCount(); ++i) EXPECT_EQ(1, s.data->GetMultiplicity()(i));
}

// Counts, multiplicity sums, representatives and absences against a direct
// enumeration of the sphere, for cubic, monoclinic, body- and face-centred
// and acentric groups.
TEST(ReflectionList, GroupsOfEquivalentsMatchTheOrbitsOfTheSphere) {
  // The conditions are written by hand, so they do not depend on the space group code under test.
  // P 21 21 21 appears twice with the same cell: first with Friedel mates kept apart, then merged.
  const GroupCase cases[] = {
      {"P m -3 m", 7, 7, 7, 90, 90, 90, [](int, int, int) { return true; }, false, 40},
      {"F m -3 m", 9, 9, 9, 90, 90, 90,
       [](int h, int k, int l) { return (Even(h) == Even(k)) && (Even(k) == Even(l)); }, false, 40},
      {"I m m m", 5.5f, 6.5f, 7.5f, 90, 90, 90, [](int h, int k, int l) { return Even(h + k + l); }, false, 35},
      {"P 1 21/c 1", 6.1f, 7.3f, 8.2f, 90, 101, 90,
       [](int h, int k, int l) { return !(h == 0 && l == 0 && !Even(k)) && !(k == 0 && !Even(l)); }, false, 35},
      {"P 21 21 21", 5.2f, 6.3f, 7.4f, 90, 90, 90,
       [](int h, int k, int l) {
         return !(k == 0 && l == 0 && !Even(h)) && !(h == 0 && l == 0 && !Even(k)) && !(h == 0 && k == 0 && !Even(l));
       },
       false, 35},
      {"P 21 21 21", 5.2f, 6.3f, 7.4f, 90, 90, 90,
       [](int h, int k, int l) {
         return !(k == 0 && l == 0 && !Even(h)) && !(h == 0 && l == 0 && !Even(k)) && !(h == 0 && k == 0 && !Even(l));
       },
       true, 35},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + (c.ignoreImag ? " ignoring f''" : ""));
    Bound s = MakeSetup(c.symbol, c.a, c.b, c.c, c.alpha, c.beta, c.gamma);
    s.data->SetIgnoreImagScattFact(c.ignoreImag);
    const SpaceGroup& group = s.crystal->GetSpaceGroup();
    // Without f'' the mates (h k l) and (-h -k -l) have equal amplitudes, so they may share one
    // entry. With f'' they do so only if the group itself contains the inversion.
    const bool friedel = group.IsCentrosymmetric() || c.ignoreImag;
    const float maxTheta = CrystalTest::Rad(c.maxThetaDegrees);
    const double limit = std::sin(maxTheta) / kLambda;

    // The sphere, enumerated directly.
    std::set<HKL> allowed;
    std::map<HKL, std::set<HKL>> orbits;  // by representative
    // In any cell |h| cannot exceed 2 * a * sin(theta)/lambda, and likewise for k and l, so the
    // longest edge bounds all three. For the 9 Angstrom cube at 40 degrees that is int(7.51) + 2 =
    // 9; the added 2 is a margin that the limit below trims.
    const int range = int(2 * std::max({c.a, c.b, c.c}) * limit) + 2;
    for (int h = -range; h <= range; ++h)
      for (int k = -range; k <= range; ++k)
        for (int l = -range; l <= range; ++l) {
          if (!(h || k || l)) continue;
          const double stol = Stol(*s.crystal, h, k, l);
          // The list is built in single precision and this enumeration in double. A reflection
          // closer to the limit than this could fall on different sides in the two, so such a cell
          // or angle is rejected as test input.
          ASSERT_GT(std::fabs(stol - limit), 1e-5) << "a reflection sits on the limit";
          if (stol >= limit) continue;
          if (!c.allowed(h, k, l)) continue;
          allowed.insert({h, k, l});
          // All members of an orbit have the same length and the same absence condition, so an
          // orbit is taken whole or not at all. Each member writes the same map entry again,
          // leaving one entry per orbit.
          const std::set<HKL> orbit = Orbit(group, {h, k, l}, friedel);
          orbits[BestRepresentative(orbit)] = orbit;
        }

    {
      MessageRecorder quiet;
      s.data->GenHKLFullSpace(maxTheta, true);
    }
    const TestData& data = *s.data;
    ASSERT_EQ(long(orbits.size()), data.GetReflectionCount());
    long sum = 0;
    for (long i = 0; i < data.GetReflectionCount(); ++i) {
      const HKL r = data.Indices()[size_t(i)];
      sum += data.GetMultiplicity()(i);
      const auto found = orbits.find(r);
      ASSERT_NE(orbits.end(), found) << r[0] << " " << r[1] << " " << r[2] << " is no representative";
      // The multiplicity must be the number of distinct members, not the number of operations. The
      // sum after the loop then has to equal the number of allowed reflections, which would fail
      // if an orbit were split or counted twice.
      EXPECT_EQ(long(found->second.size()), data.GetMultiplicity()(i)) << r[0] << " " << r[1] << " " << r[2];
      EXPECT_TRUE(c.allowed(r[0], r[1], r[2])) << r[0] << " " << r[1] << " " << r[2] << " is absent";
    }
    EXPECT_EQ(long(allowed.size()), sum);

    // Without multiplicities: every allowed reflection once.
    {
      MessageRecorder quiet;
      // Generating again replaces the merged list; data refers to the same object and sees the new
      // one.
      s.data->GenHKLFullSpace(maxTheta, false);
    }
    EXPECT_EQ(long(allowed.size()), data.GetReflectionCount());
    for (const HKL& r : data.Indices()) EXPECT_EQ(1u, allowed.count(r)) << r[0] << " " << r[1] << " " << r[2];
  }
}

TEST(ReflectionList, SixCubicAxisReflectionsBecomeOneWithMultiplicitySix) {
  Bound s = MakeSetup("P m -3 m", 10, 10, 10);
  // GenHKLFullSpace takes an angle, so the wanted limit of 0.06 is converted first: asin(0.06 *
  // 1.5406) is about 5.3 degrees.
  MessageRecorder quiet;
  // Between (1 0 0) at 0.05 and (1 1 0) at 0.0707 1/Angstrom.
  s.data->GenHKLFullSpace(std::asin(0.06f * kLambda), true);
  ASSERT_EQ(1, s.data->GetReflectionCount());
  EXPECT_EQ((HKL{1, 0, 0}), s.data->Indices()[0]);
  EXPECT_EQ(6, s.data->GetMultiplicity()(0));
}

TEST(ReflectionList, FriedelMatesStaySeparateInAnAcentricGroupUnlessTheImaginaryPartIsIgnored) {
  Bound s = MakeSetup("P 21 21 21", 5.2f, 6.3f, 7.4f);
  MessageRecorder quiet;
  s.data->GenHKLFullSpace(CrystalTest::Rad(30), true);
  // A copy is needed here, because the second generation below replaces the object's own list.
  const auto separate = s.data->Indices();
  // The point group 222 turns (1 1 1) into (-1 -1 1), (1 -1 -1) and (-1 1 -1). The mates of these
  // four are (-1 -1 -1), (1 1 -1), (-1 1 1) and (1 -1 1), a separate orbit as long as f'' counts.
  auto has = [](const std::vector<HKL>& list, const HKL& r) {
    return std::find(list.begin(), list.end(), r) != list.end();
  };
  // The Friedel mates of (1 1 1) are represented by (1 1 -1): sign score 0, then largest h and k.
  EXPECT_TRUE(has(separate, {1, 1, 1}));
  EXPECT_TRUE(has(separate, {1, 1, -1}));
  s.data->SetIgnoreImagScattFact(true);
  s.data->GenHKLFullSpace(CrystalTest::Rad(30), true);
  const auto merged = s.data->Indices();
  EXPECT_TRUE(has(merged, {1, 1, 1}));
  EXPECT_FALSE(has(merged, {1, 1, -1}));
  EXPECT_LT(merged.size(), separate.size());
  // The position is valid because (1 1 1) was just found in the merged list. Its multiplicity is
  // the 4 rotations plus their 4 mates.
  const long i = std::find(merged.begin(), merged.end(), HKL{1, 1, 1}) - merged.begin();
  EXPECT_EQ(8, s.data->GetMultiplicity()(i));
}

// The list is the generation order (h, then k, then l from +max down to
// -max) sorted by the index sort of the numeric helpers, without (000) and
// cut at the limit: equal sin(theta)/lambda values keep that sort's order.
TEST(ReflectionList, OrderIsTheIndexSortOfTheGenerationOrder) {
  Bound s = MakeSetup("P 1", 6.1f, 7.3f, 8.2f, 80, 95, 100);
  const float maxTheta = CrystalTest::Rad(28);
  {
    MessageRecorder quiet;
    s.data->GenHKLFullSpace(maxTheta, false);
  }
  const float limit = std::sin(maxTheta) / kLambda;
  // The bounds must be computed exactly as the generator does, since extra or missing triples
  // would shift the positions the sort works on. For a: int(2 * 6.1 * 0.3047 + 1) = int(4.72) = 4.
  const int hMax = int(2 * s.crystal->LatticePar(0) * limit + 1);
  const int kMax = int(2 * s.crystal->LatticePar(1) * limit + 1);
  const int lMax = int(2 * s.crystal->LatticePar(2) * limit + 1);
  std::vector<HKL> generated;
  for (int h = hMax; h >= -hMax; --h)
    for (int k = kMax; k >= -kMax; --k)
      for (int l = lMax; l >= -lMax; --l) generated.push_back({h, k, l});
  // Uses the B matrix in single precision rather than Stol. (h k l) and (-h -k -l) then give
  // exactly equal values, and the order within such a tie is part of what is compared; rounding
  // differences from another formula could reverse it.
  const ZynMatrix<float>& b = s.crystal->GetBMatrix();
  ZynVector<float> stol(long(generated.size()));
  for (size_t i = 0; i < generated.size(); ++i) {
    const float h = float(generated[i][0]), k = float(generated[i][1]), l = float(generated[i][2]);
    const float x = b(0, 0) * h + b(0, 1) * k + b(0, 2) * l;
    const float y = b(1, 0) * h + b(1, 1) * k + b(1, 2) * l;
    const float z = b(2, 0) * h + b(2, 1) * k + b(2, 2) * l;
    stol(long(i)) = std::sqrt(x * x + y * y + z * z) / 2;
  }
  const ZynVector<long> order = SortedIndices(stol);
  std::vector<HKL> expected;
  // Position 0 is skipped because the origin, the one triple of length zero, sorts first. The
  // comparison is strict, so a reflection exactly on the limit is left out.
  for (long i = 1; i < order.Size() && stol(order(i)) < limit; ++i) expected.push_back(generated[size_t(order(i))]);
  ASSERT_EQ(0.f, stol(order(0)));
  EXPECT_EQ(expected, s.data->Indices());
  const ZynVector<float>& ours = s.data->GetSinThetaOverLambda();
  for (long i = 1; i < ours.Size(); ++i) EXPECT_LE(ours(i - 1), ours(i));
  EXPECT_GT(ours(0), 0.f);
}

TEST(ReflectionList, SortDropsTheOriginAndCutsAtTheAngleReturningOldPositions) {
  Bound s = MakeSetup("P 1", 10, 10, 10);
  // The origin sits in the middle and two pairs have equal lengths, (1 0 0) with (0 1 0) and (2 0
  // 0) with (0 0 2), so neither its position nor distinct values can be relied on.
  const std::vector<HKL> list = {{2, 0, 0}, {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 1, 0}, {0, 0, 2}};
  SetList(*s.data, list);
  // A negative angle means no cut: only the origin goes, and 5 of the 6 entries stay. Element i of
  // the result is the old position of the reflection now at i, which lets callers reorder data of
  // their own. The checks go through this index and so do not prescribe the order within ties.
  ZynVector<long> index = s.data->SortReflections(-1);
  ASSERT_EQ(5, s.data->GetReflectionCount());
  ASSERT_EQ(5, index.Size());
  for (long i = 0; i < 5; ++i) EXPECT_EQ(list[size_t(index(i))], s.data->Indices()[size_t(i)]) << i;
  const ZynVector<float>& stol = s.data->GetSinThetaOverLambda();
  for (long i = 1; i < 5; ++i) EXPECT_LE(stol(i - 1), stol(i));
  EXPECT_FLOAT_EQ(0.15f, stol(4));

  // A maximum angle between 0.1 and 0.15 1/Angstrom keeps the four below.
  SetList(*s.data, list);
  // The list has to be set again because the first sort already reordered it and dropped the
  // origin. The limit 0.125 lies between (2 0 0) at 0.1 and (3 0 0) at 0.15, so origin and (3 0 0)
  // both go.
  index = s.data->SortReflections(std::asin(0.125f * kLambda));
  ASSERT_EQ(4, s.data->GetReflectionCount());
  ASSERT_EQ(4, index.Size());
  for (long i = 0; i < 4; ++i) EXPECT_EQ(list[size_t(index(i))], s.data->Indices()[size_t(i)]);
  // Indices, multiplicities and structure factors must shrink together, as they are addressed by
  // the same reflection number.
  EXPECT_EQ(4, s.data->GetH().Size());
  EXPECT_EQ(4, s.data->GetMultiplicity().Size());
  EXPECT_EQ(4, s.data->GetFhklSquared().Size());
}

TEST(ReflectionList, SinThetaOverLambdaAndBraggAngles) {
  Bound s = MakeSetup("P 1", 2, 4, 5);
  // Along an axis the value is h / (2a): 1/4 for (1 0 0), 1/8 for (0 1 0), 3/4 for (3 0 0). The
  // last has no Bragg angle, since 0.75 * 1.5406 = 1.155 is above 1, and theta is then set to pi
  // instead of the NaN that asin would return.
  SetList(*s.data, {{1, 0, 0}, {0, 1, 0}, {3, 0, 0}, {1, 1, 1}});
  const ZynVector<float>& stol = s.data->GetSinThetaOverLambda();
  const ZynVector<float>& theta = s.data->GetBraggAngles();
  EXPECT_FLOAT_EQ(0.25f, stol(0));
  EXPECT_FLOAT_EQ(0.125f, stol(1));
  EXPECT_FLOAT_EQ(0.75f, stol(2));
  EXPECT_NEAR(std::sqrt(1 / 4.0 + 1 / 16.0 + 1 / 25.0) / 2, stol(3), 1e-6);
  EXPECT_FLOAT_EQ(std::asin(0.25f * kLambda), theta(0));
  EXPECT_FLOAT_EQ(std::asin(0.125f * kLambda), theta(1));
  EXPECT_EQ(3.1415927f, theta(2)) << "lambda sin(theta)/lambda > 1";
  // The orthonormal reciprocal vector of (1 1 1) in a right-angled cell.
  EXPECT_FLOAT_EQ(0.5f, s.data->GetOrthonormalX()(3));
  EXPECT_FLOAT_EQ(0.25f, s.data->GetOrthonormalY()(3));
  EXPECT_FLOAT_EQ(0.2f, s.data->GetOrthonormalZ()(3));
  // A new lattice parameter reaches sin(theta)/lambda without being told.
  s.crystal->GetPar("a")->SetValue(4.f);
  EXPECT_FLOAT_EQ(0.125f, s.data->GetSinThetaOverLambda()(0));
}

TEST(ReflectionList, CountBelowTheLimitTicksOnlyWhenItChanges) {
  Bound s = MakeSetup("P 1", 10, 10, 10);
  SetList(*s.data, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  // The four values are 0.05, 0.1, 0.15 and 0.2. Counting once before the clocks are read gives a
  // settled starting point, so a later tick can only come from a changed count.
  EXPECT_EQ(4, s.data->CountReflectionsBelowMaxSinThetaOvLambda());
  const uint64_t master = s.data->GetMasterClock().GetTick();
  const uint64_t count = s.data->GetReflectionCountBelowLimitClock().GetTick();
  // Setting the limit ticks neither clock. The count clock moves at the next count, and only if
  // the number differs, so results that depend on it are not recomputed for nothing.
  s.data->SetMaxSinThetaOvLambda(0.12f);
  EXPECT_EQ(master, s.data->GetMasterClock().GetTick());
  EXPECT_EQ(count, s.data->GetReflectionCountBelowLimitClock().GetTick());
  EXPECT_EQ(2, s.data->CountReflectionsBelowMaxSinThetaOvLambda());
  const uint64_t changed = s.data->GetReflectionCountBelowLimitClock().GetTick();
  EXPECT_GT(changed, count);
  EXPECT_EQ(2, s.data->CountReflectionsBelowMaxSinThetaOvLambda());
  EXPECT_EQ(changed, s.data->GetReflectionCountBelowLimitClock().GetTick());
  // The limit is inclusive here, unlike the cut during generation, which drops a reflection lying
  // exactly on it.
  s.data->SetMaxSinThetaOvLambda(0.1f);  // (2 0 0) sits on the limit and is kept
  EXPECT_EQ(2, s.data->CountReflectionsBelowMaxSinThetaOvLambda());
  s.data->SetMaxSinThetaOvLambda(0.01f);
  EXPECT_EQ(0, s.data->CountReflectionsBelowMaxSinThetaOvLambda());
  EXPECT_EQ(0.01f, s.data->GetMaxSinThetaOvLambda());
}

TEST(ReflectionList, GenerationTellsTheUserWhatItKept) {
  Bound s = MakeSetup("P 1 21/c 1", 6.1f, 7.3f, 8.2f, 90, 101, 90);
  {
    MessageRecorder recorder;
    s.data->GenHKLFullSpace(CrystalTest::Rad(20), true);
  }
  ASSERT_EQ(2u, gMessages.size());
  EXPECT_EQ("Generating Full HKL list...", gMessages[0]);
  EXPECT_EQ("Generating Full HKL list...Done (kept " + std::to_string(s.data->GetReflectionCount()) + " reflections)",
            gMessages[1]);
}

TEST(ReflectionList, ErrorsNameWhatIsMissingAndChangeNothing) {
  // Returns the text of the exception, or "no exception", which matches none of the expected
  // texts; a call that wrongly succeeds therefore fails its check.
  auto message = [](const std::function<void()>& f) {
    MessageRecorder quiet;
    try {
      f();
    } catch (const MarvaneException& e) {
      return e.Message();
    }
    return std::string("no exception");
  };
  TestData lonely;
  // A wavelength of 0.005 already counts as not assigned, so the threshold lies above zero. The
  // object lacks a crystal too, and the message shows that the wavelength is checked first.
  lonely.Rad().SetWavelength(0.005f);
  EXPECT_EQ("ScatteringData::GenHKLFullSpace()       no wavelength assigned yet to this ScatteringData object.",
            message([&] { lonely.GenHKLFullSpace(0.5f, true); }));
  lonely.Rad().SetWavelength(kLambda);
  EXPECT_EQ("ScatteringData::GenHKLFullSpace()       no crystal assigned yet to this ScatteringData object.",
            message([&] { lonely.GenHKLFullSpace(0.5f, true); }));
  SetList(lonely, {{1, 0, 0}});
  EXPECT_EQ(
      "ScatteringData::CalcSinThetaLambda()       Cannot compute sin(theta)/lambda : there is no crystal affected to "
      "this       ScatteringData object yet.",
      message([&] { lonely.CalcSinThetaLambda(); }));
  EXPECT_NE(std::string::npos, message([&] { lonely.GetCrystal(); }).find("no crystal"));

  Bound s = MakeSetup("P 1", 10, 10, 10);
  EXPECT_EQ("ScatteringData::CalcSinThetaLambda()       Cannot compute sin(theta)/lambda : there are no reflections !",
            message([&] { s.data->CalcSinThetaLambda(); }));
  EXPECT_NE(std::string::npos, message([&] { s.data->GenHKLFullSpace(0.f, true); }).find("must be positive"));

  // Mismatched index vectors and an absurdly long sphere leave the list alone.
  SetList(*s.data, {{1, 0, 0}, {1, 2, 3}});
  EXPECT_NE(std::string::npos,
            message([&] { s.data->SetHKL(Floats({1, 2}), Floats({0}), Floats({0, 0})); }).find("different lengths"));
  EXPECT_EQ(2, s.data->GetReflectionCount());
  // The sphere would reach index int(2 * 100 * 19.95 + 1) = 3990 in each direction, about 5e11
  // triples.
  Bound huge = MakeSetup("P 1", 100, 100, 100);
  SetList(*huge.data, {{1, 1, 1}});
  huge.data->Rad().SetWavelength(0.05f);
  EXPECT_NE(std::string::npos, message([&] { huge.data->GenHKLFullSpace(1.5f, false); }).find("would hold"));
  EXPECT_EQ(1, huge.data->GetReflectionCount());
}

// Lengths that a cell reached through its parameters (limits lifted) can
// hold: the index ranges and the count are refused before any conversion,
// and a sphere that would need too much memory is refused before allocating.
TEST(ReflectionList, HugeOrNonFiniteLengthsAndLargeSpheresAreRefusedBeforeAllocating) {
  // At 3e9 Angstrom each index range still fits a 64-bit integer, but the product of the three
  // does not; infinity fits no integer at all. The 200 Angstrom cell causes no overflow, with 261
  // values per index, and is refused for its memory alone.
  const struct {
    float length;
    float maxTheta;
  } cases[] = {
      {8e18f, 0.5f}, {3e9f, 0.5f}, {std::numeric_limits<float>::infinity(), 0.5f},
      {200, 0.52f},  // a 200 Angstrom cubic cell up to 2theta = 60 degrees: 1.8e7 triples
  };
  for (const auto& c : cases) {
    Bound s = MakeSetup("P m -3 m", 10, 10, 10);
    SetList(*s.data, {{1, 1, 1}});
    // In this cubic group b and c follow a, so one parameter enlarges all three index ranges. The
    // limits are lifted before the value is set so that they cannot hold it back.
    RefinablePar& a = *s.crystal->GetPar(std::string("a"));
    a.SetLimited(false);
    a.SetValue(c.length);
    MessageRecorder quiet;
    try {
      s.data->GenHKLFullSpace(c.maxTheta, true);
      ADD_FAILURE() << c.length << " accepted";
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("would hold")) << e.Message();
      EXPECT_NE(std::string::npos, e.Message().find("MB are allowed")) << e.Message();
    }
    EXPECT_EQ(1, s.data->GetReflectionCount()) << c.length;
  }
  // Lengths that are not positive numbers give empty index ranges, refused
  // as such (in P 1, where b and c do not follow a).
  for (const float length : {-10.f, -0.1f, std::numeric_limits<float>::quiet_NaN()}) {
    Bound s = MakeSetup("P 1", 10, 10, 10);
    SetList(*s.data, {{1, 1, 1}});
    RefinablePar& b = *s.crystal->GetPar(std::string("b"));
    b.SetLimited(false);
    // NaN compares false with everything, so a check written only as length <= 0 would let it
    // pass; it has to be covered separately from the negative lengths.
    b.SetValue(length);
    MessageRecorder quiet;
    try {
      s.data->GenHKLFullSpace(0.5f, false);
      ADD_FAILURE() << length << " accepted";
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("has a length that is not a positive number")) << e.Message();
    }
    EXPECT_EQ(1, s.data->GetReflectionCount()) << length;
  }
}

// A wavelength of 0 or below is refused before anything is written.
TEST(ReflectionList, AWavelengthThatIsNotPositiveThrowsAndLeavesTheAnglesAsTheyWere) {
  Bound s = MakeSetup("P 1", 10, 10, 10);
  SetList(*s.data, {{1, 0, 0}, {1, 2, 3}});
  s.data->CalcSinThetaLambda();
  // Held by value, because the arrays inside the object are compared with these later.
  const ZynVector<float> stol = s.data->StoredSinThetaLambda();
  const ZynVector<float> theta = s.data->StoredTheta();
  const ZynVector<float> x = s.data->StoredX();
  const uint64_t clock = s.data->GetBraggAngleClock().GetTick();
  // Makes a recomputation visible: (1 0 0) would move from 0.05 to 0.1. Without the change, arrays
  // that had been overwritten would hold the same numbers and the comparison would prove nothing.
  s.crystal->GetPar("a")->SetValue(5.f);  // would change every one of them
  for (float bad : {0.f, -1.f}) {
    s.data->Rad().SetWavelength(bad);
    MessageRecorder quiet;
    try {
      s.data->CalcSinThetaLambda();
      ADD_FAILURE() << "no exception for " << bad;
    } catch (const MarvaneException& e) {
      EXPECT_EQ("Wavelength not given in ScatteringData::CalcSinThetaLambda() !", e.Message());
    }
    EXPECT_EQ(clock, s.data->GetBraggAngleClock().GetTick());
    for (long i = 0; i < 2; ++i) {
      EXPECT_EQ(stol(i), s.data->StoredSinThetaLambda()(i));
      EXPECT_EQ(theta(i), s.data->StoredTheta()(i));
      EXPECT_EQ(x(i), s.data->StoredX()(i));
    }
  }
  // The refused calls must not use up the pending change of the cell: with a valid wavelength
  // again, the new length gives 1 / (2 * 5) = 0.1.
  s.data->Rad().SetWavelength(kLambda);
  EXPECT_FLOAT_EQ(0.1f, s.data->GetSinThetaOverLambda()(0));
}

namespace {

// The two raw pointers are for access only; WithAtom does not delete what they point to.
struct WithAtom {
  Bound bound;
  ScatteringPowerAtom* power = nullptr;
  Atom* atom = nullptr;
};

// The list may be empty when the caller generates the reflections afterwards.
WithAtom MakeWithAtom(const std::vector<HKL>& hkl) {
  WithAtom w;
  w.bound = MakeSetup("P 1 21/c 1", 6.1f, 7.3f, 8.2f, 90, 101, 90);
  Quiet quiet;
  w.power = CrystalTest::AddPower(*w.bound.crystal, "O1", "O", 1.2f);
  w.atom = CrystalTest::AddAtom(*w.bound.crystal, "O1", w.power, 0.1234f, 0.2345f, 0.3456f);
  SetList(*w.bound.data, hkl);
  return w;
}

// A final newline adds no empty element, so a table of n reflections under its two heading lines
// gives exactly n + 2 lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Reading stops at the first text that is not a number, so a row with a missing or unreadable
// column comes out short and fails the size check of the caller.
std::vector<double> Numbers(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (double x; in >> x;) v.push_back(x);
  return v;
}

} // namespace

TEST(ReflectionList, PrintFhklWritesTheTableOfStructureFactors) {
  WithAtom w = MakeWithAtom({{1, 0, 0}, {1, 2, 3}, {-2, 1, 1}});
  const TestData& data = *w.bound.data;
  std::ostringstream os;
  data.PrintFhkl(os);
  const auto lines = Lines(os.str());
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ(" Number of reflections:3", lines[0]);
  EXPECT_EQ("       H        K        L     F(hkl)^2     Re(F)         Im(F)        Theta       1/2d", lines[1]);
  for (long i = 0; i < 3; ++i) {
    const auto v = Numbers(lines[size_t(2 + i)]);
    ASSERT_EQ(8u, v.size()) << lines[size_t(2 + i)];
    EXPECT_EQ(data.GetH()(i), v[0]);
    EXPECT_EQ(data.GetK()(i), v[1]);
    EXPECT_EQ(data.GetL()(i), v[2]);
    // The tolerance leaves room for values printed with four decimals, where rounding alone can
    // shift a number by 5e-5.
    EXPECT_NEAR(data.GetFhklSquared()(i), v[3], 6e-5);
    EXPECT_NEAR(data.GetFhklReal()(i), v[4], 6e-5);
    EXPECT_NEAR(data.GetFhklImag()(i), v[5], 6e-5);
    // Angles are held in radians but printed in degrees.
    EXPECT_NEAR(data.GetBraggAngles()(i) * 57.29578, v[6], 6e-5);
    EXPECT_NEAR(data.GetSinThetaOverLambda()(i), v[7], 6e-5);
  }
}

TEST(ReflectionList, PrintFhklDetailAddsEveryPowerContribution) {
  WithAtom w = MakeWithAtom({{1, 0, 0}, {1, 2, 3}});
  Quiet quiet;
  auto* nitrogen = CrystalTest::AddPower(*w.bound.crystal, "N1", "N", 0.8f);
  CrystalTest::AddAtom(*w.bound.crystal, "N1", nitrogen, 0.4f, 0.1f, 0.2f);
  const TestData& data = *w.bound.data;
  std::ostringstream os;
  // The forward scattering factors go to standard output and not to the stream passed in, so the
  // two are captured and compared separately.
  MarvaneTest::CoutCapture console;
  data.PrintFhklDetail(os);
  const auto lines = Lines(os.str());
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ(" Number of reflections:2", lines[0]);
  EXPECT_EQ(
      "       H        K        L       1/2d        Theta       F(hkl)^2     Re(F)         Im(F)       "
      "Re(F)_O1      Im(F)_O1      Re(F)_N1      Im(F)_N1      ",
      lines[1]);
  std::ostringstream expectedConsole;
  expectedConsole << "O1:" << w.power->GetForwardScatteringFactor(1) << "\nN1:"
                  << nitrogen->GetForwardScatteringFactor(1) << "\n";
  EXPECT_EQ(expectedConsole.str(), console.str());
  // In the order in which the powers were added to the crystal, which is also the order of their
  // column pairs.
  const ScatteringPower* powers[2] = {w.power, nitrogen};
  for (long i = 0; i < 2; ++i) {
    const auto v = Numbers(lines[size_t(2 + i)]);
    // Eight common columns and two for each of the two powers. Here 1/2d comes before theta, the
    // reverse of the plain table.
    ASSERT_EQ(12u, v.size()) << lines[size_t(2 + i)];
    EXPECT_NEAR(data.GetSinThetaOverLambda()(i), v[3], 6e-5);
    EXPECT_NEAR(data.GetFhklSquared()(i), v[5], 6e-5);
    double sumRe = 0;
    for (int p = 0; p < 2; ++p) {
      const float f = (*data.GetScatteringFactorTable().Find(powers[p]))(i);
      const float t = (*data.GetTemperatureFactorTable().Find(powers[p]))(i);
      // A contribution is the geometrical sum over the atoms of one power, times its scattering
      // factor and its temperature factor. It is printed in columns 8 + 2p and 9 + 2p, so the
      // second power uses 10 and 11.
      const float re = (*data.GetGeometricalRealTable().Find(powers[p]))(i) * f * t;
      const float im = (*data.GetGeometricalImagTable().Find(powers[p]))(i) * f * t;
      EXPECT_NEAR(re, v[size_t(8 + 2 * p)], 6e-5);
      EXPECT_NEAR(im, v[size_t(9 + 2 * p)], 6e-5);
      sumRe += re;
    }
    // Without f'' the contributions add up to F.
    EXPECT_NEAR(data.GetFhklReal()(i), sumRe, 2e-3 + 1e-3 * std::fabs(sumRe));
  }
}

TEST(ReflectionList, TheCrystalIsASubObjectAndItsDestructionIsNoticed) {
  WithAtom w = MakeWithAtom({{1, 0, 0}, {1, 2, 3}});
  TestData& data = *w.bound.data;
  Crystal& crystal = *w.bound.crystal;
  EXPECT_TRUE(data.HasCrystal());
  EXPECT_EQ(&crystal, &data.GetCrystal());
  // The link is kept on both sides: the crystal is a sub-object of the data and the data a client
  // of the crystal. Both entries must exist exactly once, and both must go when another crystal is
  // bound.
  EXPECT_EQ(1u, std::count(data.GetSubObjects().begin(), data.GetSubObjects().end(), &crystal));
  EXPECT_EQ(1u, std::count(crystal.GetClients().begin(), crystal.GetClients().end(), &data));
  // A change in the crystal makes the data's master clock newer.
  const uint64_t master = data.GetMasterClock().GetTick();
  // Nothing is called on the data: the tick has to travel from the atom through the crystal to
  // reach it.
  w.atom->SetX(0.2f);
  EXPECT_GT(data.GetMasterClock().GetTick(), master);

  // Binding another crystal releases the first.
  auto other = CrystalTest::MakeCrystal(5, 6, 7, "P 1");
  data.SetCrystal(*other);
  EXPECT_EQ(0u, std::count(crystal.GetClients().begin(), crystal.GetClients().end(), &data));
  EXPECT_EQ(0u, std::count(data.GetSubObjects().begin(), data.GetSubObjects().end(), &crystal));
  EXPECT_EQ(other.get(), &data.GetCrystal());

  // Destroys the crystal while the data is still bound to it. The first crystal is still alive,
  // yet the data must not fall back to it; asking for structure factors has to throw rather than
  // follow the old pointer.
  other.reset();
  EXPECT_FALSE(data.HasCrystal());
  EXPECT_EQ(1, data.GetSubObjects().GetCount()) << "only the radiation is left";
  Quiet quiet;
  EXPECT_THROW(data.GetFhklSquared(), MarvaneException);
}

TEST(ReflectionList, ACopyHasTheListAndFollowsTheCrystal) {
  WithAtom w = MakeWithAtom({});
  {
    Quiet quiet;
    w.bound.data->GenHKLFullSpace(CrystalTest::Rad(25), true);
  }
  w.bound.data->GetPar("Global Biso")->SetValue(0.3f);
  w.bound.data->SetMaxSinThetaOvLambda(0.25f);
  // CreateCopy hands over ownership of the new object. The crystal is shared, as the equal
  // addresses show, while the parameters belong to the copy, so refining one "Global Biso" leaves
  // the other alone.
  std::unique_ptr<ScatteringData> copy(w.bound.data->CreateCopy());
  ASSERT_EQ(w.bound.data->GetReflectionCount(), copy->GetReflectionCount());
  for (long i = 0; i < copy->GetReflectionCount(); ++i) {
    EXPECT_EQ(w.bound.data->GetH()(i), copy->GetH()(i));
    EXPECT_EQ(w.bound.data->GetMultiplicity()(i), copy->GetMultiplicity()(i));
  }
  EXPECT_EQ(&w.bound.data->GetCrystal(), &copy->GetCrystal());
  EXPECT_EQ(0.3f, copy->GetGlobalBiso());
  EXPECT_EQ(0.25f, copy->GetMaxSinThetaOvLambda());
  EXPECT_NE(w.bound.data->GetPar("Global Biso"), copy->GetPar("Global Biso"));
  // Stored by value, since the second call below asks the same object again after the atom has
  // moved and the two results are compared.
  const ZynVector<float> before = copy->GetFhklSquared();
  for (long i = 0; i < before.Size(); ++i) EXPECT_EQ(w.bound.data->GetFhklSquared()(i), before(i));
  w.atom->SetX(0.3f);
  const ZynVector<float>& after = copy->GetFhklSquared();
  for (long i = 0; i < after.Size(); ++i) EXPECT_EQ(w.bound.data->GetFhklSquared()(i), after(i));
  // Equal values in original and copy would also result if neither had noticed the moved atom, so
  // at least one must differ from before.
  bool changed = false;
  for (long i = 0; i < after.Size(); ++i) changed = changed || after(i) != before(i);
  EXPECT_TRUE(changed);
}

TEST(ReflectionList, OptimisationSwitchesTheApproximationsOnAndOff) {
  WithAtom w = MakeWithAtom({{1, 0, 0}, {1, 2, 3}});
  TestData& data = *w.bound.data;
  Quiet quiet;
  data.EnterOptimization(false);
  EXPECT_FALSE(data.IsUsingApproximations());
  EXPECT_TRUE(data.IsInOptimization());
  data.LeaveOptimization();
  data.EnterOptimization(true);
  EXPECT_TRUE(data.IsUsingApproximations());
  // Forces a calculation inside the optimisation, so that the clock is above zero first; otherwise
  // finding it at zero after leaving would show nothing.
  data.GetFhklSquared();
  EXPECT_GT(data.GetStructureFactorClock().GetTick(), 0u);
  data.LeaveOptimization();
  EXPECT_FALSE(data.IsUsingApproximations());
  EXPECT_FALSE(data.IsInOptimization());
  // A clock at zero is older than any that has ticked, so results computed with approximations
  // cannot be taken for current ones once the optimisation is over.
  EXPECT_EQ(0u, data.GetStructureFactorClock().GetTick()) << "leaving must force an exact recomputation";
  EXPECT_EQ(0u, data.GetGeometricalStructureFactorClock().GetTick());
}
