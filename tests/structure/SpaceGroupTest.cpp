/*
 * Checks space groups built from symbols: their positions, asymmetric box, absences, equivalent
 * reflections, printed text and recovery from a bad symbol. Tests that only query a group build it
 * through QuietGroup, which swallows console text and user messages during construction; tests
 * about that output open their own captures after any QuietGroup is built. User messages pass
 * through a global hook into one vector, so two live captures share it. Expected values are
 * written by hand from the tables or come from spglib, and row comparisons are sensitive to order.
 */
#include <gtest/gtest.h>

#include <spglib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "structure/SpaceGroup.h"

using namespace Marvane;
using MarvaneTest::CoutCapture;

namespace {

// The hook receives only the text, with no object to store it in, so messages land in this one
// vector for whichever capture is active.
std::vector<std::string> gMessages;
void CollectMessage(const std::string& text) { gMessages.push_back(text); }

// Collects the user messages (and keeps them off the console) while alive.
class MessageCapture {
public:
  // The old hook is saved in the initialiser, before the body replaces it. Captures may nest if
  // they end in reverse order, but an inner one empties the shared vector and leaves its own
  // messages there, so build a QuietGroup before opening a capture whose messages matter.
  MessageCapture() : mOld(gUserMessageHook) {
    gMessages.clear();
    gUserMessageHook = CollectMessage;
  }
  ~MessageCapture() { gUserMessageHook = mOld; }
  // A copy would put the old hook back a second time, possibly while another capture is active, so
  // copying is ruled out.
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  // Returns the live vector, not a snapshot: later messages show up through the same reference,
  // and the next capture clears it.
  const std::vector<std::string>& Messages() const { return gMessages; }

private:
  UserMessageHook mOld;
};

// A group built quietly.
struct QuietGroup {
  explicit QuietGroup(const std::string& symbol) : group(Build(symbol)) {}
  // The captures are declared before the group because the default constructor already announces
  // P1. Both end when the function returns, so later calls on the finished group print normally.
  static SpaceGroup Build(const std::string& symbol) {
    CoutCapture out;
    MessageCapture messages;
    SpaceGroup g;
    g.SetSymbol(symbol);
    return g;
  }
  SpaceGroup group;
};

using Row = std::vector<float>;

// Rows must match in order as well as in value. A failed ASSERT leaves only this helper, not the
// calling test; here it stops the loops from indexing a matrix of the wrong shape.
void ExpectRowsNear(const std::vector<Row>& expected, const ZynMatrix<float>& actual, const std::string& what) {
  ASSERT_EQ(long(expected.size()), actual.RowCount()) << what;
  ASSERT_EQ(3, actual.ColCount()) << what;
  for (size_t i = 0; i < expected.size(); ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(expected[i][j], actual(long(i), j), 1e-6) << what << " row " << i;
}

} // namespace

TEST(SpaceGroupTest, DefaultIsP1WithOnePositionAndTheWholeCell) {
  CoutCapture out;
  MessageCapture messages;
  SpaceGroup group;
  EXPECT_EQ("P1", group.GetSymbol());
  EXPECT_EQ(1, group.GetNumber());
  EXPECT_FALSE(group.IsCentrosymmetric());
  EXPECT_FALSE(group.HasInversionCentre());
  EXPECT_TRUE(group.IsInversionCentreAtOrigin());
  EXPECT_EQ(1, group.GetSymmetricPositionCount());
  ExpectRowsNear({{0.1f, 0.2f, 0.3f}}, group.GetSymmetricPositions(0.1f, 0.2f, 0.3f), "P1");
  const AsymmetricUnit& box = group.GetAsymmetricUnit();
  EXPECT_EQ(0.0f, box.GetXMin());
  EXPECT_EQ(0.0f, box.GetYMin());
  EXPECT_EQ(0.0f, box.GetZMin());
  EXPECT_EQ(1.0f, box.GetXMax());
  EXPECT_EQ(1.0f, box.GetYMax());
  EXPECT_EQ(1.0f, box.GetZMax());
  // Index 0 stands both for an a axis and for a group with no unique axis, so it cannot tell the
  // two apart.
  EXPECT_EQ(0, group.GetUniqueAxisIndex());
  EXPECT_GT(group.GetClock().GetTick(), 0u);
  ASSERT_EQ(2u, messages.Messages().size());
  EXPECT_EQ("Initializing spacegroup: P1", messages.Messages()[0]);
  EXPECT_EQ("Initializing spacegroup: P1... Done", messages.Messages()[1]);
}

TEST(SpaceGroupTest, PMinusOneHasTwoPositionsAndHalfCellBox) {
  QuietGroup q("P -1");
  const SpaceGroup& g = q.group;
  EXPECT_EQ(2, g.GetNumber());
  EXPECT_TRUE(g.IsCentrosymmetric());
  EXPECT_TRUE(g.IsInversionCentreAtOrigin());
  EXPECT_EQ(2, g.GetSymmetricPositionCount());
  // The first flag leaves out the copies made by the inversion centre, so the count drops from 2
  // to 1.
  EXPECT_EQ(1, g.GetSymmetricPositionCount(true, false));
  ExpectRowsNear({{0.1f, 0.2f, 0.3f}, {-0.1f, -0.2f, -0.3f}}, g.GetSymmetricPositions(0.1f, 0.2f, 0.3f), "P -1");
  ExpectRowsNear({{0.1f, 0.2f, 0.3f}}, g.GetSymmetricPositions(0.1f, 0.2f, 0.3f, true), "P -1 no centre");
  // The last flag wraps each coordinate into the cell and drops duplicates: -0.1, -0.2, -0.3
  // become 0.9, 0.8, 0.7.
  ExpectRowsNear({{0.1f, 0.2f, 0.3f}, {0.9f, 0.8f, 0.7f}}, g.GetSymmetricPositions(0.1f, 0.2f, 0.3f, false, false, true),
                 "P -1 unique");
  // Three boxes of volume 1/2 pass (x, then y, then z halved); the last one found wins.
  const AsymmetricUnit& box = g.GetAsymmetricUnit();
  EXPECT_EQ(1.0f, box.GetXMax());
  EXPECT_EQ(1.0f, box.GetYMax());
  EXPECT_EQ(0.5f, box.GetZMax());
}

TEST(SpaceGroupTest, BoxOfP2OverMHalvesYAndZ) {
  // In P 1 2/m 1 the sign of y flips alone while x and z flip together, so a
  // half in x with a half in y passes first and the tie (1, 1/2, 1/2) comes last.
  QuietGroup q("P 2/m");
  // The mirror lets y stop at 1/2, and the 2-fold, which flips x and z together, lets z stop at
  // 1/2. The volume is 1/4, the least possible with four operations.
  const AsymmetricUnit& box = q.group.GetAsymmetricUnit();
  EXPECT_EQ(1.0f, box.GetXMax());
  EXPECT_EQ(0.5f, box.GetYMax());
  EXPECT_EQ(0.5f, box.GetZMax());
}

TEST(SpaceGroupTest, P21cPositionsComeInOperationOrderThenInverted) {
  QuietGroup q("P 21/c");
  const SpaceGroup& g = q.group;
  EXPECT_EQ(14, g.GetNumber());
  const float x = 0.1f, y = 0.2f, z = 0.3f;
  // x,y,z; -x,y+1/2,-z+1/2; then the inverted copies, not wrapped into the cell.
  ExpectRowsNear({{x, y, z}, {-x, y + 0.5f, -z + 0.5f}, {-x, -y, -z}, {x, -y - 0.5f, z - 0.5f}},
                 g.GetSymmetricPositions(x, y, z), "P 21/c");
  ExpectRowsNear({{x, y, z}, {-x, y + 0.5f, -z + 0.5f}}, g.GetSymmetricPositions(x, y, z, true), "P 21/c no centre");
  // Wrapping keeps the row order. The last row, x, -y-1/2, z-1/2, is 0.1, -0.7, -0.2 before
  // wrapping and 0.1, 0.3, 0.8 after.
  ExpectRowsNear({{x, y, z}, {0.9f, 0.7f, 0.2f}, {0.9f, 0.8f, 0.7f}, {0.1f, 0.3f, 0.8f}},
                 g.GetSymmetricPositions(x, y, z, false, false, true), "P 21/c unique");
}

TEST(SpaceGroupTest, CentredGroupLoopsTranslationsOutsideOperations) {
  QuietGroup q("C 2/c");
  const SpaceGroup& g = q.group;
  EXPECT_EQ(15, g.GetNumber());
  // The zero vector counts as a lattice translation, so a C-centred group has 2 and a primitive
  // one has 1.
  ASSERT_EQ(2, g.GetLatticeTranslationCount());
  ExpectRowsNear({{0, 0, 0}, {0.5f, 0.5f, 0}}, g.GetLatticeTranslations(), "C translations");
  const float x = 0.1f, y = 0.2f, z = 0.3f;
  // All operations run for the first translation, then again for the second. The inverted copies
  // follow as a block in the same order, which makes eight rows.
  const std::vector<Row> direct = {
      {x, y, z}, {-x, y, -z + 0.5f}, {x + 0.5f, y + 0.5f, z}, {-x + 0.5f, y + 0.5f, -z + 0.5f}};
  std::vector<Row> all = direct;
  for (const Row& r : direct) all.push_back({-r[0], -r[1], -r[2]});
  ExpectRowsNear(all, g.GetSymmetricPositions(x, y, z), "C 2/c");
  // Without translations, rows 0 and 1 remain, plus their inverses, which sit at 4 and 5 because
  // the four direct rows come first.
  ExpectRowsNear({direct[0], direct[1], all[4], all[5]}, g.GetSymmetricPositions(x, y, z, false, true),
                 "C 2/c no translation");
}

TEST(SpaceGroupTest, FillVariantWritesTheSameRows) {
  for (const char* symbol : {"P1", "P -1", "P 21/c", "C 2/c", "P n m a", "I a -3 d", "R -3 c", "P 63/m m c"}) {
    QuietGroup q(symbol);
    const SpaceGroup& g = q.group;
    // The four values cover both switches: bit 0 drops the centre and bit 1 drops the
    // translations, so 3 drops both.
    for (int flags = 0; flags < 4; ++flags) {
      const bool noCentre = flags & 1, noTranslation = flags & 2;
      const int n = g.GetSymmetricPositionCount(noCentre, noTranslation);
      // One spare triple filled with -99 follows the n rows. A write past the count would change
      // its first value, which no coordinate here can equal.
      std::vector<float> rows(3 * n + 3, -99.0f);
      EXPECT_EQ(n, g.FillSymmetricPositions(0.11f, 0.23f, 0.37f, rows.data(), noCentre, noTranslation));
      EXPECT_EQ(-99.0f, rows[3 * n]) << symbol << ": wrote past the count";
      const ZynMatrix<float> m = g.GetSymmetricPositions(0.11f, 0.23f, 0.37f, noCentre, noTranslation);
      ASSERT_EQ(n, m.RowCount()) << symbol;
      // Exact equality is intended, since both calls must do the same arithmetic. A single matrix
      // index has to run along the rows, x, y, z of the first position and then the next, to line
      // up with the flat buffer.
      for (int i = 0; i < 3 * n; ++i) EXPECT_EQ(m(i), rows[i]) << symbol << " flags " << flags;
    }
  }
}

// Multiplicities from International Tables, Volume A: the general position and
// the site at the origin.
struct MultiplicityCase {
  const char* symbol;
  int number;
  int general;
  // The count of Seitz matrices alone. For C 2/c the 8 general positions divide by 2 translations
  // and 2 for the centre, leaving 2.
  int generalNoCentreNoTranslation;
  // Distinct copies of 0,0,0 after wrapping. In C 2/c the c glide adds 0,0,1/2 and the centring
  // doubles the pair, giving 4.
  int origin;
};

class SpaceGroupMultiplicityTest : public ::testing::TestWithParam<MultiplicityCase> {};

TEST_P(SpaceGroupMultiplicityTest, CountsMatchTheTables) {
  const MultiplicityCase& c = GetParam();
  QuietGroup q(c.symbol);
  const SpaceGroup& g = q.group;
  EXPECT_EQ(c.number, g.GetNumber());
  const SymmetryOperationSet& set = g.GetOperationSet();
  // The count must be the plain product of its parts; for F m -3 m that is 24 matrices x 4
  // translations x 2 for the centre = 192.
  EXPECT_EQ(set.mSeitzMatrixCount * set.mLatticeTranslationCount * (g.IsCentrosymmetric() ? 2 : 1),
            g.GetSymmetricPositionCount());
  EXPECT_EQ(c.general, g.GetSymmetricPositionCount());
  EXPECT_EQ(c.generalNoCentreNoTranslation, g.GetSymmetricPositionCount(true, true));
  EXPECT_EQ(c.general, g.GetSymmetricPositions(0.123f, 0.234f, 0.345f, false, false, false).RowCount());
  // The chosen point lies on no symmetry element of these groups, so removing duplicates must not
  // lose a row. A smaller count would mean that distinct positions were merged.
  const ZynMatrix<float> unique = g.GetSymmetricPositions(0.123f, 0.234f, 0.345f, false, false, true);
  EXPECT_EQ(c.general, unique.RowCount());
  // Wrapped coordinates lie in a half-open range: 0 is allowed, but 1 must come back as 0, or the
  // same site could be listed twice.
  for (long i = 0; i < unique.Size(); ++i) {
    EXPECT_GE(unique(i), 0.0f);
    EXPECT_LT(unique(i), 1.0f);
  }
  EXPECT_EQ(c.origin, g.GetSymmetricPositions(0, 0, 0, false, false, true).RowCount());
}

// R -3 c without a suffix must give hexagonal axes: 6 matrices x 3 translations x 2 for the centre
// = 36. Primitive rhombohedral axes would give only 12.
INSTANTIATE_TEST_SUITE_P(
    Groups, SpaceGroupMultiplicityTest,
    ::testing::Values(MultiplicityCase{"P1", 1, 1, 1, 1}, MultiplicityCase{"P -1", 2, 2, 1, 1},
                      MultiplicityCase{"P 21/c", 14, 4, 2, 2}, MultiplicityCase{"C 2/c", 15, 8, 2, 4},
                      MultiplicityCase{"P n m a", 62, 8, 4, 4}, MultiplicityCase{"R -3 c", 167, 36, 6, 6},
                      MultiplicityCase{"P 63/m m c", 194, 24, 12, 2}, MultiplicityCase{"F m -3 m", 225, 192, 24, 4},
                      MultiplicityCase{"I a -3 d", 230, 96, 24, 16}));

TEST(SpaceGroupTest, EveryTabulatedSettingAgreesWithSpglib) {
  CoutCapture out;
  MessageCapture messages;
  // One object takes all the settings in turn, so anything left over from the previous symbol
  // would show up as a mismatch in the next.
  SpaceGroup g;
  // Room for the largest case, 48 point operations times 4 face-centring translations. The spglib
  // call fills these arrays, but only the count it returns is compared.
  int rotations[192][3][3];
  double translations[192][3];
  ASSERT_EQ(530, TabulatedSettingCount());
  for (int hall = 1; hall <= 530; ++hall) {
    TabulatedSettingName name;
    ASSERT_TRUE(GetTabulatedSetting(hall, name));
    std::string symbol = name.mHermannMauguin;
    // Settings that share a Hermann-Mauguin name differ by their extension, as in "P n n n :1" and
    // "P n n n :2"; without it the symbol would not say which one is meant.
    if (name.mExtension[0] != 0) symbol += std::string(" :") + name.mExtension;
    g.SetSymbol(symbol);
    // A rejected symbol leaves the previous group in place, so this comparison is what reveals a
    // rejection. It stops the test before the old group is checked against the new setting.
    ASSERT_EQ(symbol, g.GetSymbol());
    const SpglibSpacegroupType type = spg_get_spacegroup_type(hall);
    EXPECT_EQ(type.number, g.GetNumber()) << symbol;
    const int operations = spg_get_symmetry_from_database(rotations, translations, hall);
    EXPECT_EQ(operations, g.GetSymmetricPositionCount()) << symbol;
    EXPECT_EQ(operations, g.GetSymmetricPositions(0.0123f, 0.1234f, 0.2345f, false, false, true).RowCount())
        << symbol;
    // The unique axis is the letter of the monoclinic setting ("b", "-c1", "a2").
    int axis = 0;
    // Numbers 3 to 15 are the monoclinic groups. Outside that range the expected index stays 0.
    if (type.number >= 3 && type.number <= 15) {
      if (std::strchr(type.choice, 'a')) axis = 0;
      else if (std::strchr(type.choice, 'b')) axis = 1;
      else if (std::strchr(type.choice, 'c')) axis = 2;
      else ADD_FAILURE() << symbol << ": no axis in " << type.choice;
    }
    EXPECT_EQ(axis, g.GetUniqueAxisIndex()) << symbol;
    // The box cannot be smaller than the fraction of the cell that one copy of a general point needs.
    const AsymmetricUnit& box = g.GetAsymmetricUnit();
    // The product of the maxima is the volume because the box starts at zero. With 2 operations it
    // must reach 1/2; the small slack absorbs float rounding.
    EXPECT_GE(box.GetXMax() * box.GetYMax() * box.GetZMax(), 1.0f / operations - 1e-6f) << symbol;
  }
}

TEST(SpaceGroupTest, BoxHoldsACopyOfEveryTestPoint) {
  for (const char* symbol : {"P 21/c", "P n m a", "P 43 21 2", "R -3 c", "F d -3 m :2", "P 61 2 2"}) {
    QuietGroup q(symbol);
    const SpaceGroup& g = q.group;
    const AsymmetricUnit& box = g.GetAsymmetricUnit();
    // The whole cell would pass the search below trivially, so the box must first be shown to be
    // smaller.
    EXPECT_LT(box.GetXMax() * box.GetYMax() * box.GetZMax(), 1.0f) << symbol;
    for (int i = 0; i < 13; ++i)
      for (int j = 0; j < 13; ++j)
        for (int k = 0; k < 13; ++k) {
          // The grid of 13 steps shifted by 0.01 keeps the starting coordinates off simple
          // fractions such as 1/2 and 1/4, where box faces and symmetry elements lie.
          const ZynMatrix<float> p =
              g.GetSymmetricPositions(i / 13.0f + 0.01f, j / 13.0f + 0.01f, k / 13.0f + 0.01f);
          bool inside = false;
          for (long r = 0; r < p.RowCount() && !inside; ++r) {
            // Reduces each coordinate to its fractional part: -0.3 becomes 9.7 and then 0.7.
            // Adding 10 first also lets a tiny negative such as -1e-8 round to exactly 10 and give
            // 0; subtracting the floor directly would give 1, outside the box.
            const float x = p(r, 0) + 10 - std::floor(p(r, 0) + 10), y = p(r, 1) + 10 - std::floor(p(r, 1) + 10),
                        z = p(r, 2) + 10 - std::floor(p(r, 2) + 10);
            // The upper faces are excluded, so a copy lying exactly on a maximum does not count as
            // inside.
            inside = x < box.GetXMax() && y < box.GetYMax() && z < box.GetZMax();
          }
          EXPECT_TRUE(inside) << symbol << " point " << i << " " << j << " " << k;
        }
  }
}

TEST(SpaceGroupTest, InversionCentreOffTheOrigin) {
  // Origin choice 1 puts the centre at 1/4, 1/4, 1/4, while choice 2 moves the origin onto it.
  // Both settings are centrosymmetric.
  QuietGroup q("P n n n :1");
  EXPECT_TRUE(q.group.IsCentrosymmetric());
  EXPECT_FALSE(q.group.IsInversionCentreAtOrigin());
  QuietGroup q2("P n n n :2");
  EXPECT_TRUE(q2.group.IsInversionCentreAtOrigin());
  QuietGroup q3("P 21 21 21");
  EXPECT_FALSE(q3.group.IsCentrosymmetric());
  // A group with no centre also answers true here, so callers have to ask IsCentrosymmetric first
  // before reading anything into this result.
  EXPECT_TRUE(q3.group.IsInversionCentreAtOrigin());
}

// Reflection conditions from International Tables, Volume A.
struct AbsenceCase {
  const char* symbol;
  int h, k, l;
  bool absent;
};

class SpaceGroupAbsenceTest : public ::testing::TestWithParam<AbsenceCase> {};

TEST_P(SpaceGroupAbsenceTest, FollowsTheReflectionConditions) {
  const AbsenceCase& c = GetParam();
  QuietGroup q(c.symbol);
  EXPECT_EQ(c.absent, q.group.IsSystematicallyAbsent(float(c.h), float(c.k), float(c.l)))
      << c.symbol << " " << c.h << " " << c.k << " " << c.l;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, SpaceGroupAbsenceTest,
    ::testing::Values(
        // P 1 21/c 1: 0k0 k = 2n; h0l l = 2n.
        AbsenceCase{"P 21/c", 0, 1, 0, true}, AbsenceCase{"P 21/c", 0, 2, 0, false},
        AbsenceCase{"P 21/c", 0, -3, 0, true}, AbsenceCase{"P 21/c", 1, 0, 1, true},
        AbsenceCase{"P 21/c", 1, 0, 2, false}, AbsenceCase{"P 21/c", 0, 0, 1, true},
        AbsenceCase{"P 21/c", 1, 1, 1, false}, AbsenceCase{"P 21/c", -2, 0, -3, true},
        AbsenceCase{"P1", 0, 1, 0, false}, AbsenceCase{"P -1", 1, 0, 1, false},
        // C 1 2/c 1: hkl h + k = 2n; h0l l = 2n.
        AbsenceCase{"C 2/c", 1, 0, 0, true}, AbsenceCase{"C 2/c", 1, 1, 0, false},
        AbsenceCase{"C 2/c", 2, 0, 1, true}, AbsenceCase{"C 2/c", 2, 0, 2, false},
        AbsenceCase{"C 2/c", 1, 1, 1, false},
        // P 21 21 21: h00, 0k0, 00l even.
        AbsenceCase{"P 21 21 21", 0, 0, 1, true}, AbsenceCase{"P 21 21 21", 0, 0, 2, false},
        AbsenceCase{"P 21 21 21", 3, 0, 0, true}, AbsenceCase{"P 21 21 21", 1, 1, 0, false},
        // P n n n, both origins: 0kl k + l = 2n, h0l h + l = 2n, hk0 h + k = 2n.
        AbsenceCase{"P n n n :1", 0, 1, 2, true}, AbsenceCase{"P n n n :1", 0, 1, 1, false},
        AbsenceCase{"P n n n :1", 1, 0, 0, true}, AbsenceCase{"P n n n :1", 1, 1, 1, false},
        AbsenceCase{"P n n n :2", 0, 1, 2, true}, AbsenceCase{"P n n n :2", 0, 1, 1, false},
        AbsenceCase{"P n n n :2", 1, 0, 0, true}, AbsenceCase{"P n n n :2", 1, 1, 1, false},
        // F m -3 m: h, k, l all odd or all even.
        AbsenceCase{"F m -3 m", 1, 0, 0, true}, AbsenceCase{"F m -3 m", 1, 1, 0, true},
        AbsenceCase{"F m -3 m", 1, 1, 1, false}, AbsenceCase{"F m -3 m", 2, 0, 0, false},
        // I a -3 d: hkl h + k + l = 2n; 0kl k, l = 2n; hhl 2h + l = 4n; h00 h = 4n.
        AbsenceCase{"I a -3 d", 1, 1, 0, true}, AbsenceCase{"I a -3 d", 2, 1, 1, false},
        AbsenceCase{"I a -3 d", 2, 0, 0, true}, AbsenceCase{"I a -3 d", 4, 0, 0, false},
        AbsenceCase{"I a -3 d", 2, 2, 0, false}, AbsenceCase{"I a -3 d", 1, 1, 2, false},
        AbsenceCase{"I a -3 d", 1, 1, 4, true}, AbsenceCase{"I a -3 d", 0, 3, 1, true}));

TEST(SpaceGroupTest, UniqueAxisIndex) {
  // Short monoclinic symbols such as "P 21/c" must resolve to the b setting. The full symbols
  // place the axis by position: "P 1 1 2" gives 2 and "P 2 1 1" gives 0.
  const struct {
    const char* symbol;
    int axis;
  } cases[] = {{"P 21/c", 1}, {"P 1 2 1", 1},   {"P 1 1 2", 2},   {"P 2 1 1", 0}, {"C 2/c", 1},
               {"P 1 1 21/b", 2}, {"P n m a", 0}, {"P -1", 0}, {"P 6/m m m", 0}, {"F m -3 m", 0}};
  for (const auto& c : cases) {
    QuietGroup q(c.symbol);
    EXPECT_EQ(c.axis, q.group.GetUniqueAxisIndex()) << c.symbol;
  }
}

TEST(SpaceGroupTest, ReflectionEquivalence) {
  QuietGroup p2("P 2");
  QuietGroup p2m("P 2/m");
  // The result is 0 for unrelated reflections, 1 when an operation of the group relates them, and
  // 2 when only the added inversion of Friedel's law does. With a real centre, as in P 2/m, the
  // inverse pair counts as 1.
  EXPECT_EQ(2, p2.group.GetReflectionEquivalence(1, 2, 3, -1, -2, -3));
  EXPECT_EQ(1, p2m.group.GetReflectionEquivalence(1, 2, 3, -1, -2, -3));
  // The 2-fold along b maps (h, k, l) to (-h, k, -l).
  EXPECT_EQ(1, p2.group.GetReflectionEquivalence(1, 2, 3, -1, 2, -3));
  // (1, -2, 3) is the inverse of (-1, 2, -3), which the 2-fold gives, so P 2 relates it to the
  // start only through inversion.
  EXPECT_EQ(2, p2.group.GetReflectionEquivalence(1, 2, 3, 1, -2, 3));
  EXPECT_EQ(1, p2m.group.GetReflectionEquivalence(1, 2, 3, 1, -2, 3));
  EXPECT_EQ(0, p2.group.GetReflectionEquivalence(1, 2, 3, 3, 2, 1));
  EXPECT_EQ(0, p2m.group.GetReflectionEquivalence(1, 2, 3, 1, 2, -3));
  EXPECT_EQ(1, p2.group.GetReflectionEquivalence(1, 2, 3, 1, 2, 3));
}

TEST(SpaceGroupTest, EquivalentReflections) {
  QuietGroup p2("P 2");
  const std::vector<Row> p2Rows = {{1, 2, 3}, {-1, 2, -3}};
  ExpectRowsNear(p2Rows, p2.group.GetEquivalentReflections(1, 2, 3, false, false), "P 2");
  ExpectRowsNear(p2Rows, p2.group.GetEquivalentReflections(1, 2, 3, true, false), "P 2 excluded");
  // The first flag excludes inverted reflections and the second forces them in even without a
  // centre. When both are set, exclusion wins and two rows remain.
  ExpectRowsNear(p2Rows, p2.group.GetEquivalentReflections(1, 2, 3, true, true), "P 2 excluded and forced");
  ExpectRowsNear({{1, 2, 3}, {-1, 2, -3}, {-1, -2, -3}, {1, -2, 3}},
                 p2.group.GetEquivalentReflections(1, 2, 3, false, true), "P 2 forced");
  // (0 k 0) is its own image under the 2-fold.
  ExpectRowsNear({{0, 1, 0}}, p2.group.GetEquivalentReflections(0, 1, 0, false, false), "P 2 (010)");

  QuietGroup p2m("P 2/m");
  ExpectRowsNear({{1, 2, 3}, {-1, 2, -3}, {-1, -2, -3}, {1, -2, 3}},
                 p2m.group.GetEquivalentReflections(1, 2, 3, false, false), "P 2/m");
  // Exclusion applies to a real centre as well, leaving just the two rows that P 2 has.
  ExpectRowsNear(p2Rows, p2m.group.GetEquivalentReflections(1, 2, 3, true, false), "P 2/m excluded");

  // m-3m: 48 equivalents of a general reflection, 6 of (1 0 0), 8 of (1 1 1).
  QuietGroup fm3m("F m -3 m");
  EXPECT_EQ(48, fm3m.group.GetEquivalentReflections(1, 2, 3, false, false).RowCount());
  EXPECT_EQ(24, fm3m.group.GetEquivalentReflections(1, 2, 3, true, false).RowCount());
  // Centring translations do not move a reflection, so they add no rows. Images that coincide are
  // merged, which takes 48 down to 6 for (1 0 0).
  EXPECT_EQ(6, fm3m.group.GetEquivalentReflections(1, 0, 0, false, false).RowCount());
  EXPECT_EQ(8, fm3m.group.GetEquivalentReflections(1, 1, 1, false, false).RowCount());
}

TEST(SpaceGroupTest, CountInvariantOperations) {
  QuietGroup p2("P 2");
  EXPECT_EQ(2, p2.group.CountInvariantOperations(0, 1, 0));
  EXPECT_EQ(1, p2.group.CountInvariantOperations(1, 2, 3));
  QuietGroup fm3m("F m -3 m");
  // Only the 24 stored matrices count, without centre or translations. The result is 24 divided by
  // the number of equivalents: 24/6 = 4 here, 24/8 = 3 for (1 1 1) and 24/12 = 2 for (1 1 0).
  EXPECT_EQ(4, fm3m.group.CountInvariantOperations(1, 0, 0));
  EXPECT_EQ(3, fm3m.group.CountInvariantOperations(1, 1, 1));
  EXPECT_EQ(2, fm3m.group.CountInvariantOperations(1, 1, 0));
  EXPECT_EQ(1, fm3m.group.CountInvariantOperations(1, 2, 3));
}

TEST(SpaceGroupTest, PrintWritesTheDescription) {
  QuietGroup q("P -1");
  // Opened after the group is built, so it holds nothing but the text from Print, which is
  // compared character for character.
  CoutCapture out;
  q.group.Print();
  EXPECT_EQ("SpaceGroup:\n"
            "  Schoenflies symbol = Ci^1\n"
            "  Hermann-Maugin symbol = P -1\n"
            "  Hall symbol = -P 1\n"
            "  SgNumber = 2\n"
            "  Number of Seitz Matrix = 1\n"
            "  Number of Translation Vectors = 1\n"
            "  List of Seitz Matrices : \n"
            "    x,y,z\n"
            "  There is an inversion center at 0 0 0\n"
            "  List of Translation vectors :\n"
            "     0,0,0\n",
            out.str());
}

TEST(SpaceGroupTest, PrintShowsOffsetCentreAndCentringVectors) {
  QuietGroup nnn("P n n n :1");
  QuietGroup c2c("C 2/c");
  CoutCapture out;
  nnn.group.Print();
  EXPECT_NE(std::string::npos, out.str().find("\n  There is an inversion center at 0.25 0.25 0.25\n"));
  // Drops the first description, so the searches below can match only the C 2/c text.
  out.clear();
  c2c.group.Print();
  EXPECT_NE(std::string::npos, out.str().find("    x,y,z\n    -x,y,-z+1/2\n")) << out.str();
  EXPECT_NE(std::string::npos, out.str().find("  List of Translation vectors :\n     0,0,0\n     0.5,0.5,0\n"))
      << out.str();
}

TEST(SpaceGroupTest, InitialisationPrintsAndAnnounces) {
  // Build has closed its own captures by now, so the ones below record only the change of symbol,
  // not the P1 setup.
  SpaceGroup g = QuietGroup::Build("P1");
  CoutCapture out;
  MessageCapture messages;
  // Setting a symbol must advance the clock, which lets dependent code notice that the group has
  // changed.
  const uint64_t before = g.GetClock().GetTick();
  g.SetSymbol("C 2/c");
  EXPECT_GT(g.GetClock().GetTick(), before);
  // Position 0 means the output starts with the description: nothing may be printed before it on a
  // successful change.
  EXPECT_EQ(0u, out.str().find("SpaceGroup:\n  Schoenflies symbol = C2h^6\n"));
  ASSERT_EQ(2u, messages.Messages().size());
  EXPECT_EQ("Initializing spacegroup: C 2/c", messages.Messages()[0]);
  EXPECT_EQ("Initializing spacegroup: C 2/c... Done", messages.Messages()[1]);
}

TEST(SpaceGroupTest, HallSymbolsAreReadAndIdentified) {
  QuietGroup q("-P 2ybc");
  // The symbol is kept as it was typed, while the number and the setting name come from the
  // matching table entry.
  EXPECT_EQ("-P 2ybc", q.group.GetSymbol());
  EXPECT_EQ(14, q.group.GetNumber());
  EXPECT_STREQ("P 1 21/c 1", q.group.GetSettingName().mHermannMauguin);
  EXPECT_EQ(1, q.group.GetUniqueAxisIndex());
}

TEST(SpaceGroupTest, UntabulatedHallSymbolIsAcceptedWithoutName) {
  // A 2-fold axis through (1/12, 0, z): a valid group in no tabulated setting.
  QuietGroup q("P 2 (1 0 0)");
  const SpaceGroup& g = q.group;
  EXPECT_EQ("P 2 (1 0 0)", g.GetSymbol());
  EXPECT_EQ(0, g.GetNumber());
  // The name pointers are null for such a group, so code that prints or compares them must check
  // first. Print writes "(not tabulated)" instead.
  EXPECT_EQ(nullptr, g.GetSettingName().mHall);
  EXPECT_EQ(nullptr, g.GetSettingName().mHermannMauguin);
  EXPECT_EQ(0, g.GetUniqueAxisIndex());
  ExpectRowsNear({{0.1f, 0.2f, 0.3f}, {-0.1f + 1.0f / 6, -0.2f, 0.3f}}, g.GetSymmetricPositions(0.1f, 0.2f, 0.3f),
                 "P 2 (1 0 0)");
  CoutCapture out;
  g.Print();
  EXPECT_NE(std::string::npos, out.str().find("  Hall symbol = (not tabulated)\n  SgNumber = 0\n"));
}

TEST(SpaceGroupTest, RejectedSymbolRestoresThePreviousGroup) {
  for (const char* bad : {"P 7", "Q 1", "P 21/c junk", ""}) {
    // A fresh group for each bad symbol, built before the captures open, keeps one round from
    // affecting the next and its setup messages out of the list.
    QuietGroup q("P 21/c");
    SpaceGroup& g = q.group;
    CoutCapture out;
    MessageCapture messages;
    g.SetSymbol(bad);
    EXPECT_EQ("P 21/c", g.GetSymbol()) << bad;
    EXPECT_EQ(14, g.GetNumber()) << bad;
    EXPECT_EQ(4, g.GetSymmetricPositionCount()) << bad;
    EXPECT_EQ(1, g.GetUniqueAxisIndex()) << bad;
    // The error text ends without a newline, so the description of the restored group follows
    // directly on the same line.
    EXPECT_EQ(0u, out.str().find("An Error occured ! Cannot build SpaceGroup Info :"
                                 "Cannot understand Spacegroup Symbol !SpaceGroup:\n"))
        << out.str();
    EXPECT_NE(std::string::npos, out.str().find("  Hermann-Maugin symbol = P 1 21/c 1\n"));
    // The restore is a full initialisation of the old symbol, with its own start and Done
    // messages. The bad symbol never gets a Done, and its failure is reported last, once the old
    // group is back.
    const std::vector<std::string> expected = {"Initializing spacegroup: " + std::string(bad),
                                               "Initializing spacegroup: P 21/c",
                                               "Initializing spacegroup: P 21/c... Done",
                                               "Could not understand spacegroup symbol: " + std::string(bad)};
    EXPECT_EQ(expected, messages.Messages()) << bad;
  }
}

TEST(SpaceGroupTest, GroupsAreIndependentValues) {
  QuietGroup a("F m -3 m");
  QuietGroup b("P 21/c");
  // The copy is taken after a second group has been built. If groups shared their operation
  // tables, it would report P 21/c values instead of 225 and 192.
  SpaceGroup copy = a.group;
  EXPECT_EQ(225, copy.GetNumber());
  EXPECT_EQ(192, copy.GetSymmetricPositionCount());
  EXPECT_EQ(14, b.group.GetNumber());
}
