/*
 * Checks what the crystal derives from interatomic distances: the neighbour table, the occupancy
 * correction, the minimal distance matrix and the anti-bump cost, followed by random moves and
 * parameter groups. Small cases have results worked out by hand. Larger ones use random atoms in
 * many cells and compare with brute-force helpers, which take symmetry copies from CopyOf and
 * distances from NearestImageDistance. Those helpers read the reference copy of each component
 * from the crystal's table, so the table must be built before they are used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CrystalTestSupport.h"
#include "TestSupport.h"
#include "refobj/InstructionSet.h"
#include "refobj/Random.h"
#include "refobj/RefinablePar.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"

using namespace Marvane;
using CrystalTest::AddAtom;
using CrystalTest::AddPower;
using CrystalTest::kRight;
using CrystalTest::MakeCrystal;
using CrystalTest::Quiet;

namespace {

// 1 / 16384 of this cell edge is 0.001 A: coordinates given in those steps
// (Steps) are exact in the fixed-point table, and so are their distances.
constexpr float kExactEdge = 16.384f;
// A fraction of the cell edge, exact in float because the divisor is a power of two. On
// kExactEdge, Steps(1000) is 1000 / 16384 * 16.384 = 1 A.
constexpr float Steps(int n) { return n / 16384.0f; }

// ------------------------------------------------- dynamical occupancy correction

struct WyckoffCase {
  const char* group;
  float a, b, c;
  // Fractional coordinates of the one atom placed in the cell.
  float x, y, z;
  int multiplicity;  // International Tables, Volume A
};

// Special and general positions with their multiplicities.
const WyckoffCase kWyckoffCases[] = {
    {"P -1", 10, 11, 12, 0, 0, 0, 1},                  // 1a
    {"P -1", 10, 11, 12, 0.5f, 0.5f, 0, 1},            // 1g
    {"P -1", 10, 11, 12, 0.1f, 0.2f, 0.3f, 2},         // 2i
    {"P 21/c", 10, 11, 12, 0, 0, 0, 2},                // 2a
    {"P 21/c", 10, 11, 12, 0.5f, 0, 0.5f, 2},          // 2d
    {"P 21/c", 10, 11, 12, 0.1f, 0.2f, 0.3f, 4},       // 4e
    {"P n m a", 10, 11, 12, 0, 0, 0, 4},               // 4a
    {"P n m a", 10, 11, 12, 0.1f, 0.25f, 0.2f, 4},     // 4c
    {"P n m a", 10, 11, 12, 0.1f, 0.1f, 0.2f, 8},      // 8d
    {"P m -3 m", 10, 10, 10, 0, 0, 0, 1},              // 1a
    {"P m -3 m", 10, 10, 10, 0.5f, 0.5f, 0.5f, 1},     // 1b
    {"P m -3 m", 10, 10, 10, 0, 0.5f, 0.5f, 3},        // 3c
    {"P m -3 m", 10, 10, 10, 0.3f, 0, 0, 6},           // 6e
    {"F m -3 m", 10, 10, 10, 0, 0, 0, 4},              // 4a
    {"F m -3 m", 10, 10, 10, 0.25f, 0.25f, 0.25f, 8},  // 8c
    {"F m -3 m", 10, 10, 10, 0, 0.25f, 0.25f, 24},     // 24d
    {"F m -3 m", 10, 10, 10, 0.3f, 0.3f, 0.3f, 32},    // 32f
    {"F d -3 m :2", 10, 10, 10, 0.125f, 0.125f, 0.125f, 8},  // 8a
    {"F d -3 m :2", 10, 10, 10, 0, 0, 0, 16},                // 16c
    {"F d -3 m :2", 10, 10, 10, 0.5f, 0.5f, 0.5f, 16},       // 16d
    {"F d -3 m :2", 10, 10, 10, 0.3f, 0.3f, 0.3f, 32},       // 32e
    {"P 63/m m c", 10, 10, 12, 0, 0, 0, 2},                      // 2a
    {"P 63/m m c", 10, 10, 12, 1.f / 3, 2.f / 3, 0.25f, 2},      // 2c
    {"P 63/m m c", 10, 10, 12, 1.f / 3, 2.f / 3, 0.1f, 4},       // 4f
    {"P 63/m m c", 10, 10, 12, 0.1f, 0.2f, 0.05f, 12},           // 12k (x, 2x, z)
    {"P 63/m m c", 10, 10, 12, 0.1f, 0.35f, 0.07f, 24},          // 24l
};

// An atom on a special position coincides with some of its own copies, and the correction divides
// its occupancy by the number that coincide. Correction times number of operations is then the
// multiplicity: at the origin of P n m a, 8 operations fall on 4 points, so 0.5 * 8 = 4.
TEST(CrystalOccupancyCorrectionTest, SpecialPositionsCountAsTheirMultiplicity) {
  for (const WyckoffCase& w : kWyckoffCases) {
    SCOPED_TRACE(std::string(w.group) + " at " + std::to_string(w.x) + "," + std::to_string(w.y) + "," +
                 std::to_string(w.z));
    auto crystal = MakeCrystal(w.a, w.b, w.c, w.group);
    const ScatteringPowerAtom* iron = AddPower(*crystal, "Fe", "Fe");
    AddAtom(*crystal, "Fe1", iron, w.x, w.y, w.z);
    const int copies = crystal->GetSpaceGroup().GetSymmetricPositionCount();
    // Asking for the component list is what brings the correction up to date.
    const float correction = crystal->GetScatteringComponentList()(0).mOccupancyCorrection;
    EXPECT_NEAR(correction * copies, w.multiplicity, 1e-3f) << "correction " << correction;
  }
}

// Two atoms in P1 at a given separation, and the correction both must get.
struct OverlapCase {
  const char* what;
  int separation;  // 0.001 A along x
  bool samePower;
  bool sameElement;
  float expected;
};

// Each close neighbour adds a weight s and the correction is 1 / (1 + s). The weight is 1 up to
// 0.1 A and falls in a straight line to 0 at 1 A: at 0.55 A it is 0.45 / 0.9 = 0.5, giving 1 /
// 1.5, and at 0.775 A it is 0.225 / 0.9 = 0.25, giving 1 / 1.25.
const OverlapCase kOverlapCases[] = {
    {"coinciding", 0, true, true, 0.5f},
    {"within the merge distance", 50, true, true, 0.5f},
    {"between merge and overlap", 550, true, true, 1 / 1.5f},
    {"at three quarters", 775, true, true, 1 / 1.25f},
    {"beyond the overlap distance", 1100, true, true, 1.0f},
    {"two powers of one element", 50, false, true, 0.5f},
    {"two elements", 50, false, false, 1.0f},
};

TEST(CrystalOccupancyCorrectionTest, OverlappingIdenticalAtomsShareTheirOccupancy) {
  for (const OverlapCase& o : kOverlapCases) {
    SCOPED_TRACE(o.what);
    auto crystal = MakeCrystal(kExactEdge, kExactEdge, kExactEdge, "P1");
    const ScatteringPowerAtom* first = AddPower(*crystal, "O", "O");
    // "O2-" is a different symbol of the same element as "O", while "N" is another element; the
    // element, not the power object, decides whether the atoms share their occupancy.
    const ScatteringPowerAtom* second =
        o.samePower ? first : AddPower(*crystal, "Other", o.sameElement ? "O2-" : "N");
    AddAtom(*crystal, "A", first, 0.25f, 0.5f, 0.5f);
    AddAtom(*crystal, "B", second, 0.25f + Steps(o.separation), 0.5f, 0.5f);
    const ScatteringComponentList& list = crystal->GetScatteringComponentList();
    // Seen from B the table's folding puts A one 14-bit step (0.001 A) closer.
    EXPECT_NEAR(list(0).mOccupancyCorrection, o.expected, 1e-3f);
    EXPECT_NEAR(list(1).mOccupancyCorrection, o.expected, 1e-3f);
  }
}

// The dummy sits exactly on the iron atom. If its copies counted as neighbours, the iron's
// correction would fall below the 0.5 that its own inverted copy causes.
TEST(CrystalOccupancyCorrectionTest, DummiesTakeNoPartAndCorrectionCanBeSwitchedOff) {
  auto crystal = MakeCrystal(10, 10, 10, "P -1");
  const ScatteringPowerAtom* iron = AddPower(*crystal, "Fe", "Fe");
  AddAtom(*crystal, "D1", nullptr, 0, 0, 0);
  AddAtom(*crystal, "Fe1", iron, 0, 0, 0);
  const ScatteringComponentList& list = crystal->GetScatteringComponentList();
  EXPECT_EQ(list(0).mOccupancyCorrection, 1.f);
  EXPECT_FLOAT_EQ(list(1).mOccupancyCorrection, 0.5f);  // its inverted copy, not the dummy
  crystal->SetUseDynamicalOccupancyCorrection(0);
  // The list has to be fetched again, since the switch takes effect when the components are next
  // brought up to date.
  EXPECT_EQ(crystal->GetScatteringComponentList()(1).mOccupancyCorrection, 1.f);
}

// ------------------------------------------------------------- distance matrix

TEST(CrystalDistanceTableTest, MinimalDistanceMatrixAgainstHandComputedDistances) {
  {
    auto crystal = MakeCrystal(10, 11, 12, "P1");
    const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
    AddAtom(*crystal, "O1", o, 0.1f, 0.2f, 0.3f);
    // With a minimum of -1 no distance is small enough to be skipped.
    const ZynMatrix<float> m = crystal->GetMinimalDistanceMatrix(-1);
    ASSERT_EQ(m.RowCount(), 1);
    ASSERT_EQ(m.ColCount(), 1);
    // In P1 the atom has no other copy to measure to, and the diagonal then reads 0.
    EXPECT_EQ(m(0, 0), 0.f);
  }
  {
    // O1 and its inverted copy: (0.2, 0.4, 0.4) apart after folding.
    auto crystal = MakeCrystal(10, 11, 12, "P -1");
    const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
    AddAtom(*crystal, "O1", o, 0.1f, 0.2f, 0.3f);
    // O2 at 1.2 A along a and 0.9 A along c from O1.
    AddAtom(*crystal, "O2", o, 0.22f, 0.2f, 0.375f);
    const ZynMatrix<float> m = crystal->GetMinimalDistanceMatrix(-1);
    ASSERT_EQ(m.RowCount(), 2);
    // The inverted copy differs by (0.2, 0.4, 0.6), and 0.6 folds to 0.4. With the edges this is
    // 2.0, 4.4 and 4.8 A, about 6.81 A in all.
    EXPECT_NEAR(m(0, 0), std::sqrt(2.0f * 2.0f + 4.4f * 4.4f + 4.8f * 4.8f), 2e-3f);
    // Sides of 1.2 and 0.9 A give 1.5 A.
    EXPECT_NEAR(m(1, 0), 1.5f, 2e-3f);
    EXPECT_EQ(m(0, 1), m(1, 0));
    // O2 and its inverted copy: 2 x (0.22, 0.2, 0.375) folded: (0.44, 0.4, 0.25).
    EXPECT_NEAR(m(1, 1), std::sqrt(4.4f * 4.4f + 4.4f * 4.4f + 3.0f * 3.0f), 2e-3f);
  }
  {
    // An oblique cell; every difference is positive, so the distance is the
    // length of the true difference vector through the metric tensor.
    const float alpha = CrystalTest::Rad(80), beta = CrystalTest::Rad(100), gamma = CrystalTest::Rad(110);
    auto crystal = MakeCrystal(9, 10, 11, alpha, beta, gamma, "P1");
    const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
    AddAtom(*crystal, "O1", o, 0.1f, 0.2f, 0.3f);
    AddAtom(*crystal, "O2", o, 0.2f, 0.3f, 0.35f);
    const double dx = 0.1 * 9, dy = 0.1 * 10, dz = 0.05 * 11;
    // The squared length of a vector on oblique axes: the three squares plus twice each product
    // times the cosine of the angle between its axes. With 0.9, 1.0 and 0.55 A it comes to about
    // 1.516, so the distance is about 1.231 A.
    const double expected = std::sqrt(dx * dx + dy * dy + dz * dz + 2 * dx * dy * std::cos(gamma) +
                                      2 * dx * dz * std::cos(beta) + 2 * dy * dz * std::cos(alpha));
    EXPECT_NEAR(crystal->GetMinimalDistanceMatrix(-1)(1, 0), expected, 2e-3);
  }
}

TEST(CrystalDistanceTableTest, MinimumDistanceSkipsOwnCopiesCloserThanIt) {
  // An atom 0.01 A from an inversion centre is 0.02 A from its own copy.
  auto crystal = MakeCrystal(kExactEdge, kExactEdge, kExactEdge, "P -1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "O1", o, Steps(10), 0, 0);
  EXPECT_NEAR(crystal->GetMinimalDistanceMatrix(-1)(0, 0), 0.02f, 2e-3f);
  // The copy at 0.02 A is under the minimum of 0.05 A and is passed over; no other is left, so the
  // entry is 0.
  EXPECT_EQ(crystal->GetMinimalDistanceMatrix(0.05f)(0, 0), 0.f);
}

// The table is kept as long as nothing it depends on has changed and its margin is at least the
// one asked for. The clock shows which happened: an unchanged tick means reuse, a larger one means
// a rebuild.
TEST(CrystalDistanceTableTest, TableIsRebuiltForALargerMargin) {
  auto crystal = MakeCrystal(10, 11, 12, "P 21/c");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "O1", o, 0.1f, 0.2f, 0.2f);
  crystal->GetScatteringComponentList();  // the occupancy correction builds it with 1 A
  EXPECT_EQ(crystal->GetDistanceTableMargin(), Crystal::kOccupancyCorrectionMargin);
  // Stored as a plain number, so that later ticks can be compared with it.
  const uint64_t small = crystal->GetDistanceTableClock().GetTick();
  crystal->ComputeDistanceTable(true, 1.0f);
  EXPECT_EQ(crystal->GetDistanceTableClock().GetTick(), small);  // nothing changed
  crystal->GetMinimalDistanceMatrix(-1);
  EXPECT_EQ(crystal->GetDistanceTableMargin(), Crystal::kMinimalDistanceMargin);
  EXPECT_GT(crystal->GetDistanceTableClock().GetTick(), small);
  const uint64_t large = crystal->GetDistanceTableClock().GetTick();
  crystal->ComputeDistanceTable(true, 3.0f);  // a smaller margin reuses the table
  EXPECT_EQ(crystal->GetDistanceTableClock().GetTick(), large);
  // A new cell makes it out of date.
  crystal->GetPar(std::string("a"))->SetFixed(false);
  crystal->GetPar(std::string("a"))->MoveTo(10.5f);
  crystal->ComputeDistanceTable(true, 3.0f);
  EXPECT_GT(crystal->GetDistanceTableClock().GetTick(), large);
}

// Whole cells added to a coordinate change no distance, however many (beyond
// 2^17 cells the fixed-point value does not fit an int unless wrapped first).
TEST(CrystalDistanceTableTest, CoordinatesFarOutsideTheCellAreWrappedFirst) {
  // 131072 is 2^17, and times the 2^14 steps per cell this is 2^31, one more than an int holds.
  // The shifts are powers of two so that 0.25 and 0.5 can still be added without rounding in
  // float.
  const float shifts[] = {0, 131072, -131072, 262144, -1048576};
  for (const float shift : shifts) {
    SCOPED_TRACE(shift);
    auto crystal = MakeCrystal(kExactEdge, kExactEdge, kExactEdge, "P1");
    const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
    AddAtom(*crystal, "A", o, 0.25f + shift, 0.5f - shift, 0.5f + shift);
    AddAtom(*crystal, "B", o, 0.25f + Steps(1000), 0.5f, 0.5f);
    // Confirms that the component keeps the unwrapped coordinate, so the wrapping under test
    // really happens in the distance table.
    ASSERT_EQ(crystal->GetScatteringComponentList()(0).mX, 0.25f + shift);
    EXPECT_NEAR(crystal->GetMinimalDistanceMatrix(-1)(1, 0), 1.0f, 1e-4f);
  }
}

TEST(CrystalDistanceTableTest, NormalModeAgreesWithTheFastMode) {
  auto crystal = MakeCrystal(9, 10, 11, "P n m a");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "O1", o, 0.11f, 0.25f, 0.31f);
  AddAtom(*crystal, "O2", o, 0.37f, 0.08f, 0.74f);
  AddAtom(*crystal, "O3", o, 0.62f, 0.43f, 0.12f);
  crystal->ComputeDistanceTable(true, 3.0f);
  // A copy, because the next call replaces the crystal's table.
  const std::vector<Crystal::NeighbourHood> fast = crystal->GetDistanceTable();
  const uint64_t fastClock = crystal->GetDistanceTableClock().GetTick();
  crystal->ComputeDistanceTable(false, 3.0f);
  EXPECT_GT(crystal->GetDistanceTableClock().GetTick(), fastClock);  // another mode: rebuilt
  const std::vector<Crystal::NeighbourHood>& normal = crystal->GetDistanceTable();
  ASSERT_EQ(normal.size(), fast.size());
  for (size_t i = 0; i < fast.size(); ++i) {
    EXPECT_EQ(normal[i].mUniquePosSymmetryIndex, fast[i].mUniquePosSymmetryIndex);
    // The sizes must agree before the lists are walked by one index; the walk also demands the
    // same order of neighbours in both modes.
    ASSERT_EQ(normal[i].mvNeighbour.size(), fast[i].mvNeighbour.size());
    for (size_t k = 0; k < fast[i].mvNeighbour.size(); ++k) {
      const Crystal::Neighbour& n = normal[i].mvNeighbour[k];
      const Crystal::Neighbour& f = fast[i].mvNeighbour[k];
      EXPECT_EQ(n.mNeighbourIndex, f.mNeighbourIndex);
      EXPECT_EQ(n.mNeighbourSymmetryIndex, f.mNeighbourSymmetryIndex);
      // Within two 14-bit steps of the longest edge.
      EXPECT_NEAR(std::sqrt(n.mDist2), std::sqrt(f.mDist2), 2 * 11 / 16384.f * 1.8f);
    }
  }
}

// Two atoms, O1 normal and O2 with no copy inside the fixed-point box.
TEST(CrystalDistanceTableTest, ComponentWithoutCopyInTheBoxUsesItsOwnNearestCopy) {
  auto crystal = MakeCrystal(10, 10, 10, "P 31 2 1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "O1", o, 0.3f, 0.1f, 0.1f);
  // z just above 5/6: every copy's z lies one fixed-point step above the box's 1/6.
  const float z = Steps(13653) + Steps(3) / 4;
  AddAtom(*crystal, "O2", o, 0.1f, 0.3f, z);
  const float zMax = crystal->GetSpaceGroup().GetAsymmetricUnit().GetZMax();
  // Guards the premise of the case: another choice of asymmetric unit would make the chosen z
  // pointless.
  ASSERT_NEAR(zMax, 1.f / 6, 1e-6f);
  crystal->ComputeDistanceTable(true, 3.0f);
  const std::vector<Crystal::NeighbourHood>& table = crystal->GetDistanceTable();
  ASSERT_EQ(table.size(), 2u);
  const ZynMatrix<float> copies = crystal->GetSpaceGroup().GetSymmetricPositions(0.1f, 0.3f, z);
  // Repeats the table's own conversion. The upper limit, 2730.67 steps, is cut to 2730, so a copy
  // at step 2731 is already outside.
  bool anyInBox = false;
  for (long j = 0; j < copies.RowCount(); ++j)
    anyInBox = anyInBox || (int(copies(j, 2) * 16384) & 0x3FFF) <= int(zMax * 16384);
  ASSERT_FALSE(anyInBox);
  // The reference is one of O2's copies at the box's edge.
  const int reference = table[1].mUniquePosSymmetryIndex;
  // Brings the copy's z into the range 0 to 1, since a symmetry operation may leave it outside the
  // cell.
  const float zRef = copies(reference, 2) - std::floor(copies(reference, 2));
  EXPECT_NEAR(zRef, 1.f / 6, 1e-3f);
  // Counts the neighbours of an entry that belong to one component. For O2 it also checks that the
  // reference copy is not listed as its own neighbour; the entry is recognised by address, so it
  // must be passed by reference.
  auto count = [&](const Crystal::NeighbourHood& entry, int component) {
    int n = 0;
    for (const Crystal::Neighbour& m : entry.mvNeighbour) {
      if (m.mNeighbourIndex == component) ++n;
      if (&entry == &table[1]) {
        EXPECT_FALSE(m.mNeighbourIndex == 1 && m.mNeighbourSymmetryIndex == reference);
      }
    }
    return n;
  };
  // O2 sees every kept copy of O1 and all of its own but its reference; O1
  // sees all of O2's.
  EXPECT_EQ(count(table[1], 0), count(table[0], 0) + 1);
  // O1 lists every copy of O2, while O2 leaves out the one it is measured from, hence the
  // difference of one.
  EXPECT_EQ(count(table[1], 1) + 1, count(table[0], 1));
}

// ------------------------------------------------------------- anti-bump cost

struct BumpCase {
  const char* what;
  int separation;  // 0.001 A
  // The distance in A below which the pair starts to cost.
  float pairDistance;
  // Chooses the form of the penalty: one that returns to zero when the atoms coincide, or one that
  // grows steeply as they approach.
  bool merge;
  // The sum over both atoms, as each sees the other.
  float expected;
  // Seen from B the table's folding puts A one 14-bit step (0.001 A) closer;
  // the cost may change by that much.
  float tolerance;
};

// With r the distance over the pair distance, a merging pair costs (5 sin(pi (1 - r)))^2 and
// another (10 tan(1.57076 (1 - r)))^2. At r = 0.5 these are 25 and about 99.99, doubled to 50 and
// 199.987. A merging pair costs nothing at r = 0 or r = 1 and most halfway.
TEST(CrystalAntiBumpTest, TwoAtomsOfOnePower) {
  const BumpCase cases[] = {
      {"merging, at half the distance", 1000, 2.0f, true, 50.0f, 1e-3f},
      {"not merging, at half the distance", 1000, 2.0f, false, 199.987f, 0.35f},
      {"merging, at a quarter", 500, 2.0f, true, 2 * 12.5f, 0.05f},
      {"not merging, at three quarters", 1500, 2.0f, false,
       float(2 * std::pow(10 * std::tan(1.5707649108683606 * 0.25), 2)), 0.1f},
      {"merging, at the distance", 2000, 2.0f, true, 0.0f, 1e-3f},
      {"not merging, at the distance", 2000, 2.0f, false, 0.0f, 1e-3f},
      {"beyond the distance", 2500, 2.0f, false, 0.0f, 1e-3f},
      {"merging, coinciding", 0, 2.0f, true, 0.0f, 1e-3f},
  };
  for (const BumpCase& b : cases) {
    SCOPED_TRACE(b.what);
    auto crystal = MakeCrystal(kExactEdge, kExactEdge, kExactEdge, "P1");
    const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
    AddAtom(*crystal, "A", o, 0.25f, 0.5f, 0.5f);
    AddAtom(*crystal, "B", o, 0.25f + Steps(b.separation), 0.5f, 0.5f);
    crystal->AddBumpMergeDistance(*o, *o, b.pairDistance, b.merge);
    EXPECT_NEAR(crystal->ComputeBumpMergeCost(), b.expected, b.tolerance);
    // With nothing but the anti-bump term in play, the crystal's likelihood must equal that cost.
    EXPECT_NEAR(crystal->EvalLogLikelihood(), b.expected, b.tolerance);
  }
}

TEST(CrystalAntiBumpTest, NoPairNoCostAndNoTable) {
  auto crystal = MakeCrystal(kExactEdge, kExactEdge, kExactEdge, "P1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "A", o, 0.25f, 0.5f, 0.5f);
  AddAtom(*crystal, "B", o, 0.26f, 0.5f, 0.5f);
  // The correction needs the distance table too and would build it, which would hide what the last
  // check looks for.
  crystal->SetUseDynamicalOccupancyCorrection(0);
  EXPECT_EQ(crystal->ComputeBumpMergeCost(), 0.f);
  // A tick of 0 means that the clock has never been set, so no table was built: without pairs the
  // cost returns early.
  EXPECT_EQ(crystal->GetDistanceTableClock().GetTick(), 0u);
}

// A pair (O, C) is applied only where an O atom looks at a C atom. Entering both orders counts the
// contact twice, and the two orders may have different distances.
TEST(CrystalAntiBumpTest, PairsAreDirectional) {
  auto crystal = MakeCrystal(kExactEdge, kExactEdge, kExactEdge, "P1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  const ScatteringPowerAtom* c = AddPower(*crystal, "C", "C");
  AddAtom(*crystal, "O1", o, 0.25f, 0.5f, 0.5f);
  AddAtom(*crystal, "C1", c, 0.25f + Steps(1000), 0.5f, 0.5f);
  crystal->AddBumpMergeDistance(*o, *c, 2.0f);  // different powers: no merging
  ASSERT_EQ(crystal->GetBumpMergeList().size(), 1u);
  EXPECT_FALSE(crystal->GetBumpMergeList()[0].second.mCanOverlap);
  // The list keeps the square, 2.0 * 2.0, which compares directly with the table's squared
  // distances.
  EXPECT_FLOAT_EQ(crystal->GetBumpMergeList()[0].second.mDist2, 4.0f);
  // From the O atom's entry only (the C atom sees O one step closer).
  const float one = crystal->ComputeBumpMergeCost();
  // Half the cost of two like atoms at the same separation, since only one of the two views
  // counts.
  EXPECT_NEAR(one, 199.987f / 2, 1e-3f);
  crystal->AddBumpMergeDistance(*c, *o, 2.0f);
  EXPECT_NEAR(crystal->ComputeBumpMergeCost(), 2 * one, 0.35f);
}

TEST(CrystalAntiBumpTest, LaterPairReplacesAnEarlierOneOfTheSameKey) {
  auto crystal = MakeCrystal(kExactEdge, kExactEdge, kExactEdge, "P1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "A", o, 0.25f, 0.5f, 0.5f);
  AddAtom(*crystal, "B", o, 0.25f + Steps(1000), 0.5f, 0.5f);
  crystal->AddBumpMergeDistance(*o, *o, 2.0f, false);
  EXPECT_NEAR(crystal->ComputeBumpMergeCost(), 199.987f, 0.35f);
  crystal->AddBumpMergeDistance(*o, *o, 2.0f, true);
  EXPECT_NEAR(crystal->ComputeBumpMergeCost(), 50.0f, 1e-3f);
  // Both entries stay in the list; the later one decides the cost.
  EXPECT_EQ(crystal->GetBumpMergeList().size(), 2u);
}

// The pair is entered for a power that no atom uses. It must still apply to atoms of another
// power, because pairs are matched by element and "O" and "O2-" are the same one.
TEST(CrystalAntiBumpTest, PowersOfOneElementShareTheirPairs) {
  auto crystal = MakeCrystal(kExactEdge, kExactEdge, kExactEdge, "P1");
  const ScatteringPowerAtom* used = AddPower(*crystal, "O1type", "O");
  const ScatteringPowerAtom* other = AddPower(*crystal, "O2type", "O2-");
  AddAtom(*crystal, "A", used, 0.25f, 0.5f, 0.5f);
  AddAtom(*crystal, "B", used, 0.25f + Steps(1000), 0.5f, 0.5f);
  crystal->AddBumpMergeDistance(*other, *other, 2.0f, true);
  EXPECT_NEAR(crystal->ComputeBumpMergeCost(), 50.0f, 1e-3f);
}

TEST(CrystalAntiBumpTest, CostIsScaledBySymmetryAndTheAntiBumpScale) {
  // In P -1 an atom 0.49 A from the inversion centre meets its copy at 0.98 A.
  auto crystal = MakeCrystal(kExactEdge, kExactEdge, kExactEdge, "P -1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "A", o, Steps(490), 0, 0);
  crystal->AddBumpMergeDistance(*o, *o, 2.0f);
  // The contact is at r = 0.98 / 2 = 0.49, so v is about 4.998 and v * v about 24.98.
  const double v = 5 * std::sin(M_PI * (1 - 0.98 / 2));
  // One atom sees one contact, and the factor of 2 is the number of symmetry copies in P -1,
  // giving about 49.95.
  EXPECT_NEAR(crystal->ComputeBumpMergeCost(), 2 * v * v, 1e-3);
  crystal->SetAntiBumpScale(0.5f);
  // The scale of 0.5 cancels the symmetry factor of 2.
  EXPECT_NEAR(crystal->ComputeBumpMergeCost(), v * v, 1e-3);
}

TEST(CrystalAntiBumpTest, CostIsCachedUntilSomethingMoves) {
  auto crystal = MakeCrystal(kExactEdge, kExactEdge, kExactEdge, "P1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  AddAtom(*crystal, "A", o, 0.25f, 0.5f, 0.5f);
  Atom* b = AddAtom(*crystal, "B", o, 0.25f + Steps(1000), 0.5f, 0.5f);
  crystal->AddBumpMergeDistance(*o, *o, 2.0f, true);
  EXPECT_NEAR(crystal->ComputeBumpMergeCost(), 50.0f, 1e-3f);
  const uint64_t table = crystal->GetDistanceTableClock().GetTick();
  EXPECT_NEAR(crystal->ComputeBumpMergeCost(), 50.0f, 1e-3f);
  // The second call found nothing changed and left the table alone.
  EXPECT_EQ(crystal->GetDistanceTableClock().GetTick(), table);
  // Moves B to 2.5 A from A, beyond the pair distance of 2 A, so a cost kept from before would
  // show up as 50.
  b->SetX(0.25f + Steps(2500));
  EXPECT_NEAR(crystal->ComputeBumpMergeCost(), 0.0f, 1e-4f);
}

// ------------------------------------------- independent nearest-image references

// A cell of the reference tests (angles in degrees).
struct CellCase {
  const char* symbol;
  float a, b, c, alpha, beta, gamma;
};

// Right-angled, monoclinic, triclinic, hexagonal and rhombohedral axes. The strongly oblique cells
// matter most, because there rounding each fractional difference on its own can miss the nearest
// image.
const CellCase kCellCases[] = {
    {"P -1", 7.5f, 8, 8.5f, 90, 90, 90},
    {"P 21/c", 7.5f, 8, 8.5f, 90, 90, 90},
    {"P n m a", 7.5f, 8, 8.5f, 90, 90, 90},
    {"C 2/c", 7.5f, 8, 8.5f, 90, 90, 90},
    {"P 4/m m m", 7.5f, 7.5f, 8.5f, 90, 90, 90},
    {"P 21 21 21", 7.5f, 8, 8.5f, 90, 90, 90},
    {"P -1", 7.5f, 8, 8.5f, 90, 105, 90},
    {"P -1", 7.5f, 8, 8.5f, 75, 105, 115},
    {"P 21/c", 7.5f, 8, 8.5f, 90, 110, 90},
    {"P 63/m", 8, 8, 7.5f, 90, 90, 120},
    {"R -3", 11, 11, 7.5f, 90, 90, 120},
    {"R -3 :R", 7.5f, 7.5f, 7.5f, 70, 70, 70},
    {"P 1", 10, 10, 10, 90, 120, 90},
};
// Up to 20 A the fixed-point table is good to 1e-3 A.
const CellCase kLargeCell = {"P 1", 18, 19, 20, 80, 120, 100};

std::string Describe(const CellCase& cell) {
  return std::string(cell.symbol) + " angles " + std::to_string(cell.alpha) + "," + std::to_string(cell.beta) +
         "," + std::to_string(cell.gamma);
}

// The cases give angles in degrees, while MakeCrystal takes radians.
std::unique_ptr<Crystal> MakeCellCrystal(const CellCase& cell) {
  return CrystalTest::MakeCrystal(cell.a, cell.b, cell.c, CrystalTest::Rad(cell.alpha), CrystalTest::Rad(cell.beta),
                                  CrystalTest::Rad(cell.gamma), cell.symbol);
}

// A coordinate as the fixed-point table holds it: wrapped into the cell and
// cut to 1/16384.
double Quantised(float v) { return (int((v - std::floor(v)) * 16384) & 0x3FFF) / 16384.0; }

// The distance from one point to the nearest image of another, found by
// trying every lattice translation up to two cells away, in double precision.
double NearestImageDistance(const Crystal& crystal, const double from[3], const double to[3]) {
  // Turns fractional differences into Cartesian ones in A, so that ordinary squares can be summed.
  const ZynMatrix<float>& m = crystal.GetOrthonormalisationMatrix();
  double f[3];
  // Folds each difference into -0.5 to 0.5 as a starting point for the search.
  for (int axis = 0; axis < 3; ++axis) f[axis] = to[axis] - from[axis] - std::round(to[axis] - from[axis]);
  double best = 1e300;
  // Folding is not enough on oblique axes. With edges of 10 A and beta 120, the difference (0.49,
  // 0, -0.49) is 8.49 A long, but one cell further along c it becomes (0.49, 0, 0.51), only 5.00
  // A.
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j)
      for (int k = -2; k <= 2; ++k) {
        const double g[3] = {f[0] + i, f[1] + j, f[2] + k};
        double d2 = 0;
        for (int r = 0; r < 3; ++r) {
          const double x = m(r, 0) * g[0] + m(r, 1) * g[1] + m(r, 2) * g[2];
          d2 += x * x;
        }
        best = std::min(best, d2);
      }
  return std::sqrt(best);
}

// Copy j of component c, quantised like the fast table or exact.
void CopyOf(const Crystal& crystal, long c, long j, bool quantised, double p[3]) {
  // The number j is the row in GetSymmetricPositions, the same numbering the table uses for its
  // symmetry indices, so the two can be compared directly.
  const ScatteringComponent& component = crystal.GetScatteringComponentList()(c);
  const ZynMatrix<float> copies = crystal.GetSpaceGroup().GetSymmetricPositions(component.mX, component.mY, component.mZ);
  // The fast table measures between cut coordinates, so a reference for it must cut them too;
  // otherwise the differences would exceed the tight tolerances.
  for (int axis = 0; axis < 3; ++axis) p[axis] = quantised ? Quantised(copies(j, axis)) : copies(j, axis);
}

// The shortest distance between any two copies of any two components.
double ShortestContact(const Crystal& crystal) {
  const long n = crystal.GetScatteringComponentList().GetComponentCount();
  const int copies = crystal.GetSpaceGroup().GetSymmetricPositionCount();
  // Returned unchanged when there is no pair at all, as for a single atom in P1, which
  // AddRandomAtoms takes as no contact.
  double best = 1e9;
  for (long c = 0; c < n; ++c) {
    double own[3];
    // Starting from copy 0 alone is enough: symmetry carries any contact between two copies to an
    // equal one that starts at copy 0.
    CopyOf(crystal, c, 0, false, own);
    for (long k = 0; k < n; ++k)
      for (int j = 0; j < copies; ++j) {
        if (k == c && j == 0) continue;
        double other[3];
        CopyOf(crystal, k, j, false, other);
        best = std::min(best, NearestImageDistance(crystal, own, other));
      }
  }
  return best;
}

// Adds count atoms of the given powers (in turn) at random positions, none
// closer than minContact to any copy of another (the steep part of the penalties).
std::vector<Atom*> AddRandomAtoms(Crystal& crystal, const std::vector<const ScatteringPowerAtom*>& powers, int count,
                                  double minContact, std::mt19937& random) {
  std::uniform_real_distribution<float> unit(0.f, 1.f);
  std::vector<Atom*> atoms;
  for (int i = 0; i < count; ++i) {
    // Powers are dealt out in turn, so with two of them the even atoms get the first and the odd
    // ones the second; callers rely on this.
    atoms.push_back(AddAtom(crystal, "A" + std::to_string(i), powers[i % powers.size()], unit(random), unit(random),
                            unit(random)));
    // Draws the newest atom again until it keeps its distance, also from its own copies. The
    // earlier atoms already do and stay put. The loop ends only if there is room, so count and
    // minContact must suit the cell.
    while (ShortestContact(crystal) < minContact) {
      atoms.back()->SetX(unit(random));
      atoms.back()->SetY(unit(random));
      atoms.back()->SetZ(unit(random));
    }
  }
  return atoms;
}

// Works in both directions: each listed distance must be that of the nearest image, and each copy
// clearly within the margin must be listed.
TEST(CrystalDistanceTableTest, EveryNeighbourIsItsNearestImageInEveryCell) {
  std::mt19937 random(11);
  std::vector<CellCase> cells(std::begin(kCellCases), std::end(kCellCases));
  cells.push_back(kLargeCell);
  for (const CellCase& cell : cells)
    for (const bool fast : {true, false}) {
      SCOPED_TRACE(Describe(cell) + (fast ? " fast" : " normal"));
      auto crystal = MakeCellCrystal(cell);
      const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
      AddRandomAtoms(*crystal, {o}, 4, 0.5, random);
      const float margin = 3.0f;
      crystal->ComputeDistanceTable(fast, margin);
      const int copies = crystal->GetSpaceGroup().GetSymmetricPositionCount();
      long checked = 0;
      for (const Crystal::NeighbourHood& entry : crystal->GetDistanceTable()) {
        double reference[3];
        // Distances are measured from the reference copy the table chose for this component, which
        // need not be copy 0.
        CopyOf(*crystal, entry.mIndex, entry.mUniquePosSymmetryIndex, fast, reference);
        // Pairs of component and symmetry index, collected for the check that nothing is missing.
        std::set<std::pair<int, int>> listed;
        for (const Crystal::Neighbour& neighbour : entry.mvNeighbour) {
          double other[3];
          CopyOf(*crystal, neighbour.mNeighbourIndex, neighbour.mNeighbourSymmetryIndex, fast, other);
          // Within the fixed-point resolution (or exact in the normal mode).
          EXPECT_NEAR(std::sqrt(neighbour.mDist2), NearestImageDistance(*crystal, reference, other), 1e-3)
              << "component " << entry.mIndex << " to " << neighbour.mNeighbourIndex << " copy "
              << neighbour.mNeighbourSymmetryIndex;
          listed.insert({neighbour.mNeighbourIndex, neighbour.mNeighbourSymmetryIndex});
          ++checked;
        }
        // Every copy within the margin is there, whatever the box keeps.
        for (long k = 0; k < long(crystal->GetDistanceTable().size()); ++k)
          for (int j = 0; j < copies; ++j) {
            if (k == entry.mIndex && j == entry.mUniquePosSymmetryIndex) continue;
            double other[3];
            CopyOf(*crystal, k, j, fast, other);
            // The last 0.01 A below the margin is left out, where rounding may decide either way.
            if (NearestImageDistance(*crystal, reference, other) < margin - 0.01) {
              EXPECT_EQ(listed.count({int(k), j}), 1u) << "component " << k << " copy " << j << " missing";
            }
          }
      }
      // An empty table would pass the loop above without comparing anything.
      EXPECT_GT(checked, 0);
    }
}

// The table in every vector form the processor has: the same neighbours in the
// same order as the SSE2 form, at the same distances to float rounding.
TEST(CrystalDistanceTableTest, EveryFormGivesTheSseTwoTableToFloatRounding) {
  const std::vector<InstructionSet> wider = MarvaneTest::WiderInstructionSets();
  if (wider.empty()) GTEST_SKIP() << "this processor has only the SSE2 form";
  MarvaneTest::RestoreInstructionSet restore;
  for (const CellCase& cell : kCellCases)
    for (const bool fast : {true, false}) {
      SCOPED_TRACE(Describe(cell) + (fast ? " fast" : " normal"));
      // Seeded anew for each case, so the fast and the normal mode see the same atoms.
      std::mt19937 random(5);
      auto crystal = MakeCellCrystal(cell);
      AddRandomAtoms(*crystal, {AddPower(*crystal, "O", "O")}, 5, 0.5, random);
      UseInstructionSet(InstructionSet::kSse2);
      crystal->ComputeDistanceTable(fast, 3.0f);
      // Copied, since the following calls rebuild the table in place.
      const std::vector<Crystal::NeighbourHood> reference = crystal->GetDistanceTable();
      for (InstructionSet set : wider) {
        SCOPED_TRACE(InstructionSetName(set));
        UseInstructionSet(set);
        // An unchanged crystal with the same mode and margin would return the SSE2 table again and
        // compare it with itself. Building the other mode in between forces a new computation with
        // the chosen instruction set.
        crystal->ComputeDistanceTable(!fast, 3.0f);  // so that the next one is built anew
        crystal->ComputeDistanceTable(fast, 3.0f);
        const std::vector<Crystal::NeighbourHood>& table = crystal->GetDistanceTable();
        ASSERT_EQ(reference.size(), table.size());
        for (size_t i = 0; i < table.size(); ++i) {
          ASSERT_EQ(reference[i].mvNeighbour.size(), table[i].mvNeighbour.size()) << i;
          for (size_t j = 0; j < table[i].mvNeighbour.size(); ++j) {
            const Crystal::Neighbour& a = reference[i].mvNeighbour[j];
            const Crystal::Neighbour& b = table[i].mvNeighbour[j];
            EXPECT_EQ(a.mNeighbourIndex, b.mNeighbourIndex);
            EXPECT_EQ(a.mNeighbourSymmetryIndex, b.mNeighbourSymmetryIndex);
            // A relative tolerance for ordinary distances, with a small absolute part so that
            // squares near zero do not demand exact equality.
            EXPECT_NEAR(a.mDist2, b.mDist2, 1e-5f * a.mDist2 + 1e-6f) << i << " " << j;
          }
        }
      }
    }
}

// Independent anti-bump cost: from the reference copy of every component,
// the nearest image of every other copy of every component, with the
// coordinates in the table's 14-bit steps.
struct PairRule {
  float distance;
  bool merge;
};

// The rules are keyed by the kind looked from and the kind looked at, in that order, and kinds
// holds the kind of each component by index.
double BruteForceCost(const Crystal& crystal, const std::map<std::pair<int, int>, PairRule>& rules,
                      const std::vector<int>& kinds) {
  const long n = crystal.GetScatteringComponentList().GetComponentCount();
  const int copies = crystal.GetSpaceGroup().GetSymmetricPositionCount();
  double cost = 0;
  for (long c = 0; c < n; ++c) {
    double own[3];
    // Needs an up-to-date distance table; the caller gets one by computing the crystal's cost
    // first.
    const int ownCopy = crystal.GetDistanceTable()[c].mUniquePosSymmetryIndex;
    CopyOf(crystal, c, ownCopy, true, own);
    for (long k = 0; k < n; ++k) {
      const auto rule = rules.find({kinds[c], kinds[k]});
      if (rule == rules.end()) continue;
      for (int j = 0; j < copies; ++j) {
        // The reference copy is not its own neighbour, but the other copies of the same atom are.
        if (k == c && j == ownCopy) continue;
        double other[3];
        CopyOf(crystal, k, j, true, other);
        const double d = NearestImageDistance(crystal, own, other);
        const double dmax = rule->second.distance;
        if (d > dmax) continue;
        const double r = d / dmax;
        // The same two penalties as the crystal's: for example 1.3 A against 2.6 A with merging
        // gives r = 0.5, v = 5 and a cost of 25. The factor in the tangent is just below pi / 2,
        // so the value stays finite even at r = 0.
        const double v = rule->second.merge ? 5 * std::sin(M_PI * (1 - r)) : 10 * std::tan(1.5707649108683606 * (1 - r));
        cost += v * v;
      }
    }
  }
  // Each component was counted from one copy only; the other copies have the same surroundings, so
  // the sum is multiplied by their number.
  return cost * copies;
}

TEST(CrystalAntiBumpTest, CostMatchesAnIndependentCountInSeveralGroups) {
  const std::map<std::pair<int, int>, PairRule> rules = {
      {{0, 0}, {2.6f, true}}, {{0, 1}, {2.3f, false}}, {{1, 0}, {2.1f, false}}, {{1, 1}, {2.9f, true}}};
  // One generator runs through all cells and trials, so each trial gets other positions.
  std::mt19937 random(7);
  for (const CellCase& cell : kCellCases) {
    for (int trial = 0; trial < 3; ++trial) {
      SCOPED_TRACE(Describe(cell) + " trial " + std::to_string(trial));
      auto crystal = MakeCellCrystal(cell);
      const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
      const ScatteringPowerAtom* c = AddPower(*crystal, "C", "C");
      crystal->AddBumpMergeDistance(*o, *o, 2.6f, true);
      crystal->AddBumpMergeDistance(*o, *c, 2.3f, false);
      crystal->AddBumpMergeDistance(*c, *o, 2.1f, false);
      crystal->AddBumpMergeDistance(*c, *c, 2.9f, true);
      // Enough atoms for contacts in the groups with few copies.
      const int count = std::max(5, 20 / crystal->GetSpaceGroup().GetSymmetricPositionCount());
      // The count is 20 divided by the number of copies but at least 5: 10 atoms in P -1, 5 in P n
      // m a, 20 in P 1. The contact limit of 1.2 A keeps the tangent away from its steep end,
      // where a rounding step would change the cost too much.
      const std::vector<Atom*> atoms = AddRandomAtoms(*crystal, {o, c}, count, 1.2, random);
      std::vector<int> kinds;
      // Follows the order in which AddRandomAtoms deals out the powers: 0 for O, 1 for C.
      for (int i = 0; i < count; ++i) kinds.push_back(i % 2);
      crystal->SetUseDynamicalOccupancyCorrection(0);
      // Must come before BruteForceCost, which reads the reference copies from the table built
      // here.
      const float without = crystal->ComputeBumpMergeCost();
      const double expected = BruteForceCost(*crystal, rules, kinds);
      EXPECT_NEAR(without, expected, 1e-3 * expected + 1e-3);
      // With the correction the table is first built for 1 A; the cost must not change.
      crystal->SetUseDynamicalOccupancyCorrection(1);
      atoms[0]->SetX(atoms[0]->GetX());  // unchanged position
      atoms[0]->SetOccupancy(1.f);       // a change that rebuilds the component list
      const float with = crystal->ComputeBumpMergeCost();
      // Equal to the last bit, as the same positions with a large enough margin must lead to the
      // same sum.
      EXPECT_EQ(with, without);
      EXPECT_GE(crystal->GetDistanceTableMargin(), Crystal::kAntiBumpMargin);
      EXPECT_GT(expected, 0) << "no contact within the pair distances: a weak case";
    }
  }
}

// Pairs of identical atoms 0.2 to 0.9 A apart in random directions, and the
// correction counted independently from each reference copy.
TEST(CrystalOccupancyCorrectionTest, MatchesAnIndependentCountInEveryCell) {
  // The distances at which the weight of a neighbour reaches 0 and 1.
  const double overlap = Crystal::kOccupancyCorrectionMargin, merge = 0.1;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(0.f, 1.f);
  for (const CellCase& cell : kCellCases) {
    SCOPED_TRACE(Describe(cell));
    auto crystal = MakeCellCrystal(cell);
    const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
    // Turns a Cartesian offset in A into a fractional one, as the pairs are laid out by true
    // distance whatever the shape of the cell.
    const ZynMatrix<float>& frac = crystal->GetInverseOrthonormalisationMatrix();
    for (int pair = 0; pair < 3; ++pair) {
      const float x = unit(random), y = unit(random), z = unit(random);
      AddAtom(*crystal, "P" + std::to_string(pair), o, x, y, z);
      float d[3] = {unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f};
      // Scales the random direction to a length between 0.2 and 0.9 A, so each partner lies within
      // the overlap distance but beyond the merge distance.
      const float scale = (0.2f + 0.7f * unit(random)) / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (float& v : d) v *= scale;
      float f[3];
      for (int r = 0; r < 3; ++r) f[r] = frac(r, 0) * d[0] + frac(r, 1) * d[1] + frac(r, 2) * d[2];
      // The partner may fall just outside the cell; the contact must then be found across its
      // face.
      AddAtom(*crystal, "Q" + std::to_string(pair), o, x + f[0], y + f[1], z + f[2]);
    }
    const ScatteringComponentList& list = crystal->GetScatteringComponentList();
    const int copies = crystal->GetSpaceGroup().GetSymmetricPositionCount();
    int corrected = 0;
    for (long c = 0; c < list.GetComponentCount(); ++c) {
      double own[3];
      const int ownCopy = crystal->GetDistanceTable()[c].mUniquePosSymmetryIndex;
      CopyOf(*crystal, c, ownCopy, true, own);
      // No element has to be compared, because all atoms share one power.
      double sum = 0;
      for (long k = 0; k < list.GetComponentCount(); ++k)
        for (int j = 0; j < copies; ++j) {
          if (k == c && j == ownCopy) continue;
          double other[3];
          CopyOf(*crystal, k, j, true, other);
          const double distance = NearestImageDistance(*crystal, own, other);
          // The weight from the merge distance to the overlap distance: at 0.4 A it is (1 - 0.3 -
          // 0.1) / 0.9 = 0.667, which alone would give a correction of 0.6.
          if (distance < overlap)
            sum += std::fabs((overlap - std::max(distance - merge, 0.0) - merge) / (overlap - merge));
        }
      EXPECT_NEAR(list(c).mOccupancyCorrection, 1 / (1 + sum), 1e-3) << "component " << c;
      corrected += sum > 0 ? 1 : 0;
    }
    // All six atoms have a partner within 0.9 A, so each must have been corrected; fewer would
    // mean that the case tests too little.
    EXPECT_GE(corrected, 6);
  }
}

// The two features share one table but ask for different margins. The table first built for the
// correction must be enlarged before the cost is taken from it, or the contact would be missed.
TEST(CrystalAntiBumpTest, CostIsTheSameWithTheCorrectionOnOrOffFromTheStart) {
  for (int correction = 0; correction < 2; ++correction) {
    SCOPED_TRACE(correction);
    auto crystal = MakeCrystal(10, 11, 12, "P 21/c");
    crystal->SetUseDynamicalOccupancyCorrection(correction);
    const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
    crystal->AddBumpMergeDistance(*o, *o, 2.8f, false);
    // O1 is inside the box (z up to 1/4), O2 2.5 A above it, more than 1 A
    // beyond the box: only a table with the full margin sees the contact
    // from O1; O2 sees it from its copy at z = 1/2 - z.
    AddAtom(*crystal, "O1", o, 0.1f, 0.15f, 0.2f);
    AddAtom(*crystal, "O2", o, 0.1f, 0.15f, 0.2f + 2.5f / 12);
    // The structure factors ask for the components first; with the
    // correction on that builds the table for 1 A only.
    crystal->GetScatteringComponentList();
    // Here 1 - 2.5 / 2.8 is 0.107, so v is about 1.70 and v * v about 2.89.
    const double v = 10 * std::tan(1.5707649108683606 * (1 - 2.5 / 2.8));
    // Four symmetry copies times the two views of the contact, about 23.1 in all.
    EXPECT_NEAR(crystal->ComputeBumpMergeCost(), 4 * 2 * v * v, 1e-2 * 4 * 2 * v * v);
  }
}

// -------------------------------------------------------------- random moves

struct Position {
  float x, y, z;
  // Exact equality is wanted: a swap hands over the very same floats, while an ordinary move would
  // hardly ever hit them.
  bool operator==(const Position& o) const { return x == o.x && y == o.y && z == o.z; }
};

Position Where(const Scatterer& s) { return {s.GetX(), s.GetY(), s.GetZ()}; }

TEST(CrystalRandomMoveTest, SwapsTwoFreeScatterersAboutOnceInFifty) {
  // A fixed seed makes the number of swaps the same on each run.
  SeedRandom(12345);
  auto crystal = MakeCrystal(10, 10, 10, "P1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  Atom* a = AddAtom(*crystal, "A", o, 0.1f, 0.2f, 0.3f);
  Atom* b = AddAtom(*crystal, "B", o, 0.6f, 0.7f, 0.8f);
  Atom* fixed = AddAtom(*crystal, "F", o, 0.4f, 0.4f, 0.4f);
  // One fixed coordinate is enough to keep this atom out of the swaps.
  fixed->GetPar(std::string("y"))->SetFixed(true);
  // Freed so that ordinary moves change the cell edge too, which gives the check that a swap
  // leaves it alone something to find.
  crystal->GetPar(std::string("a"))->SetFixed(false);
  // Comes after the fixed flags are set, so that the index of free parameters reflects them.
  crystal->BuildFreeParIndex();
  for (Atom* atom : {a, b, fixed}) atom->BuildFreeParIndex();

  const int trials = 20000;
  int swaps = 0;
  for (int t = 0; t < trials; ++t) {
    const Position pa = Where(*a), pb = Where(*b), pf = Where(*fixed);
    const float cell = crystal->GetPar(std::string("a"))->GetValue();
    // Without this reset the next RandomMove would do nothing, since a crystal moves once per
    // trial.
    crystal->ResetRandomMoveFlag();
    crystal->RandomMove(1.0f);
    if (Where(*a) == pb && Where(*b) == pa) {
      ++swaps;
      // Nothing else moves in a swap.
      EXPECT_EQ(Where(*fixed), pf);
      EXPECT_EQ(crystal->GetPar(std::string("a"))->GetValue(), cell);
    } else {
      EXPECT_FALSE(Where(*a) == pa) << "an ordinary move shifts every free coordinate";
    }
    // The scatterer with a fixed coordinate never takes part in a swap.
    EXPECT_EQ(fixed->GetY(), 0.4f);
  }
  // 2 % of 20000 trials: 400, with a standard deviation of 20.
  EXPECT_GT(swaps, 320);
  // Both bounds lie four standard deviations from 400, wide enough for chance but not for a rate
  // of 1 or 3 %.
  EXPECT_LT(swaps, 480);
}

// With B's z fixed, only A could take part in a swap. A must move in each trial, as a swap with
// itself would leave it in place, and B's z must stay. At 2 % per trial, 3000 trials would have
// shown about 60 swaps.
TEST(CrystalRandomMoveTest, NoSwapWithFewerThanTwoFreeScatterers) {
  SeedRandom(99);
  auto crystal = MakeCrystal(10, 10, 10, "P1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  Atom* a = AddAtom(*crystal, "A", o, 0.1f, 0.2f, 0.3f);
  Atom* b = AddAtom(*crystal, "B", o, 0.6f, 0.7f, 0.8f);
  b->GetPar(std::string("z"))->SetFixed(true);
  crystal->BuildFreeParIndex();
  a->BuildFreeParIndex();
  b->BuildFreeParIndex();
  for (int t = 0; t < 3000; ++t) {
    const Position pa = Where(*a);
    crystal->ResetRandomMoveFlag();
    crystal->RandomMove(1.0f);
    ASSERT_FALSE(Where(*a) == pa) << "trial " << t << ": a swap or no move";
    ASSERT_EQ(b->GetZ(), 0.8f);
  }
}

TEST(CrystalRandomMoveTest, MovesOnlyOncePerTrial) {
  SeedRandom(5);
  auto crystal = MakeCrystal(10, 10, 10, "P1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  Atom* a = AddAtom(*crystal, "A", o, 0.1f, 0.2f, 0.3f);
  crystal->BuildFreeParIndex();
  a->BuildFreeParIndex();
  crystal->ResetRandomMoveFlag();
  crystal->RandomMove(1.0f);
  const Position moved = Where(*a);
  // No reset in between, so this second call must leave everything as it is.
  crystal->RandomMove(1.0f);
  EXPECT_EQ(Where(*a), moved);
}

TEST(CrystalOptimizationTest, EnterOptimizationSetsTranslationStepsOfOneTenthAngstrom) {
  auto crystal = MakeCrystal(10, 20, 5, "P1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  Atom* a = AddAtom(*crystal, "A", o, 0.1f, 0.2f, 0.3f);
  crystal->EnterOptimization();
  EXPECT_TRUE(crystal->IsInOptimization());
  EXPECT_FLOAT_EQ(a->GetPar(std::string("x"))->GetMoveStep(), 0.01f);
  EXPECT_FLOAT_EQ(a->GetPar(std::string("y"))->GetMoveStep(), 0.005f);
  EXPECT_FLOAT_EQ(a->GetPar(std::string("z"))->GetMoveStep(), 0.02f);
  EXPECT_FLOAT_EQ(a->GetPar(std::string("Aoccup"))->GetMoveStep(), 0.2f);
  // Closes the EnterOptimization call above.
  crystal->LeaveOptimization();
}

TEST(CrystalOptimizationTest, LatticeParametersFormOneGroup) {
  auto crystal = MakeCrystal(10, 20, 5, "P1");
  const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
  Atom* a = AddAtom(*crystal, "A", o, 0.1f, 0.2f, 0.3f);
  RefinableObj list(true);
  // Put first, so the crystal's own parameters start at index 1.
  list.AddPar(a->GetPar(0));
  list.AddPar(*crystal);
  ZynVector<unsigned int> groups(list.GetParCount());
  groups = 0u;
  unsigned int next = 3;
  crystal->AssignParGroups(list, groups, next);
  EXPECT_EQ(groups(0), 0u);  // the atom's parameter is not the crystal's
  for (long i = 1; i < list.GetParCount(); ++i) EXPECT_EQ(groups(i), 3u);
  // One number was used for the whole lattice, so the counter moves from 3 to 4 however many
  // parameters there are.
  EXPECT_EQ(next, 4u);
}

} // namespace
