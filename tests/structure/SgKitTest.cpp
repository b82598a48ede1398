/*
 * Checks the space-group kit against spglib's tables and against answers written out by hand.
 * ReadHallSymbol turns a Hall symbol into a compact SymmetryOperationSet, and ExpandSet unfolds
 * that into the full list of operations, which can be compared with spglib's whatever the order.
 * LookUpTabulatedSymbol goes from typed text to a tabulated setting, and IdentifyTabulatedSetting
 * goes from a set of operations back to one. Settings are numbered 1 to 530 in spglib's order, so
 * the same index serves both libraries. On failure, a strict read leaves the set as it was, while
 * a look-up or identification clears the name record.
 */
#include <gtest/gtest.h>

#include <spglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "structure/sgkit/SgKit.h"

using namespace Marvane;

namespace {

// One operation of a full group: rotation and translation in twelfths mod 12.
using FullOperation = std::array<int, 12>;

// In C++ the remainder takes the sign of the dividend, so -1 % 12 is -1; adding 12 and reducing
// again gives 11. Without this, equal translations could compare as different.
int Mod12(int n) { return ((n % 12) + 12) % 12; }

// The full group of a set, as the record defines it: every Seitz matrix with
// every lattice translation and, when centrosymmetric, the twin c - r.
std::vector<FullOperation> ExpandSet(const SymmetryOperationSet& set) {
  std::vector<FullOperation> ops;
  // The lattice loop is outside, so the operations for the zero translation come first.
  for (int l = 0; l < set.mLatticeTranslationCount; ++l)
    for (int s = 0; s < set.mSeitzMatrixCount; ++s) {
      const SeitzMatrix& m = set.mSeitzMatrices[s];
      FullOperation op;
      for (int k = 0; k < 9; ++k) op[k] = m.mRotation[k];
      // The sum can reach 12 or more, so it is reduced: 6 + 6 becomes 0.
      for (int k = 0; k < 3; ++k) op[9 + k] = Mod12(m.mTranslation[k] + set.mLatticeTranslations[l][k]);
      ops.push_back(op);
      // Only a flag of 2 means there is an inversion; otherwise the operation stands alone.
      if (set.mInversionFlag != 2) continue;
      // The inversion x to c - x applied after (R, r + l) gives (-R, c - r - l). For
      // -x,y+1/2,-z+1/2 with c = 0 the twin is x,-y+1/2,z+1/2, as -6 becomes 6 modulo 12.
      for (int k = 0; k < 9; ++k) op[k] = -m.mRotation[k];
      for (int k = 0; k < 3; ++k)
        op[9 + k] = Mod12(set.mInversionTranslation[k] - m.mTranslation[k] - set.mLatticeTranslations[l][k]);
      ops.push_back(op);
    }
  return ops;
}

std::vector<FullOperation> DatabaseOperations(int hallNumber) {
  // Room for 192 operations, the most a conventional cell has. The arrays are static and
  // overwritten by each call, so this helper must stay on one thread; the results are copied out
  // before it returns.
  static int rotations[192][3][3];
  static double translations[192][3];
  const int n = spg_get_symmetry_from_database(rotations, translations, hallNumber);
  std::vector<FullOperation> ops;
  for (int i = 0; i < n; ++i) {
    FullOperation op;
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) op[3 * a + b] = rotations[i][a][b];
      // spglib gives translations as fractions of the cell. They should be whole twelfths, 1/3
      // becoming 4, and are checked before rounding so that a value off the grid is reported
      // instead of being rounded away.
      const double twelfths = translations[i][a] * 12.0;
      EXPECT_NEAR(twelfths, std::round(twelfths), 1e-6) << "setting " << hallNumber;
      op[9 + a] = Mod12(int(std::lround(twelfths)));
    }
    ops.push_back(op);
  }
  return ops;
}

// Drops the order and also any repeats, so callers that care about repeats must compare sizes as
// well.
std::set<FullOperation> AsSet(const std::vector<FullOperation>& ops) { return {ops.begin(), ops.end()}; }

// Expansion along the first row. It gives 1 for a proper rotation and -1 for an inversion, mirror
// or rotoinversion.
int Determinant(const std::int32_t* r) {
  return r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
         r[2] * (r[3] * r[7] - r[4] * r[6]);
}

// Reads strictly. A failure is recorded without ending the test, and the caller then gets P 1,
// because a rejected symbol leaves the set as it was.
SymmetryOperationSet ReadHall(const std::string& hall) {
  SymmetryOperationSet set;
  ResetOperationSetToP1(set);
  EXPECT_EQ(1, ReadHallSymbol(hall, set, true)) << hall << ": " << SgKitErrorText();
  return set;
}

// Builds text such as "P 1 21/c 1 :b1". The extension is needed where several settings share one
// Hermann-Mauguin symbol.
std::string SymbolWithExtension(const TabulatedSettingName& name) {
  std::string text = name.mHermannMauguin;
  if (name.mExtension[0] != 0) text += std::string(" :") + name.mExtension;
  return text;
}

// A failed look-up leaves null texts, so they are tested before strcmp, which must not be given
// null. The extension is compared too, because some settings of group 68 share a Hall symbol.
bool SameSetting(const TabulatedSettingName& a, const TabulatedSettingName& b) {
  return a.mNumber == b.mNumber && a.mHall != nullptr && b.mHall != nullptr &&
         std::strcmp(a.mHall, b.mHall) == 0 && std::strcmp(a.mExtension, b.mExtension) == 0;
}

// Rotations count in ones and translations in twelfths, the units of the record. The text is
// copied into a string at once, since the kit reuses its buffer on the next call.
std::string Xyz(const SeitzMatrix& m) {
  const char* text = RTMx2XYZ(m, 1, 12, false, false, true, nullptr, nullptr, 80);
  return text ? text : "(null)";
}

// Lists the stored matrices only; centring translations and inversion twins do not appear.
std::vector<std::string> XyzList(const SymmetryOperationSet& set) {
  std::vector<std::string> list;
  for (int s = 0; s < set.mSeitzMatrixCount; ++s) list.push_back(Xyz(set.mSeitzMatrices[s]));
  return list;
}

// The values stay in twelfths, so {6, 6, 0} is the centring (1/2, 1/2, 0).
std::vector<std::array<int, 3>> LatticeList(const SymmetryOperationSet& set) {
  std::vector<std::array<int, 3>> list;
  for (int l = 0; l < set.mLatticeTranslationCount; ++l)
    list.push_back({set.mLatticeTranslations[l][0], set.mLatticeTranslations[l][1], set.mLatticeTranslations[l][2]});
  return list;
}

// The rotation is given row by row; both arrays are filled completely, so nothing in them is left
// unset.
SeitzMatrix Matrix(std::array<int, 9> r, std::array<int, 3> t) {
  SeitzMatrix m;
  std::copy(r.begin(), r.end(), m.mRotation);
  std::copy(t.begin(), t.end(), m.mTranslation);
  return m;
}

// Compares bytes and so also sees entries beyond the counts. It is stricter than comparing the
// groups and catches a failed read that scribbled into unused rows.
bool SameRecord(const SymmetryOperationSet& a, const SymmetryOperationSet& b) {
  return std::memcmp(&a, &b, sizeof(SymmetryOperationSet)) == 0;
}

} // namespace

// The reader gives spglib's operations for every tabulated Hall symbol, in the
// compact form of the record.
TEST(SgKit, HallReaderMatchesTheOperationDatabaseForAllSettings) {
  // Fatal, because the loops in these tests rely on 530 as the last index.
  ASSERT_EQ(530, TabulatedSettingCount());
  for (int i = 1; i <= 530; ++i) {
    TabulatedSettingName name;
    ASSERT_TRUE(GetTabulatedSetting(i, name));
    const SpglibSpacegroupType type = spg_get_spacegroup_type(i);
    // Makes sure that index i means the same setting in both tables before any operations are
    // compared.
    ASSERT_STREQ(type.hall_symbol, name.mHall);
    ASSERT_EQ(type.number, name.mNumber);
    const SymmetryOperationSet set = ReadHall(name.mHall);

    const std::vector<FullOperation> ours = ExpandSet(set);
    const std::vector<FullOperation> database = DatabaseOperations(i);
    // The set comparison below cannot see repeats, so the sizes are checked first against spglib
    // and then against the number of distinct operations.
    EXPECT_EQ(database.size(), ours.size()) << name.mHall;
    EXPECT_EQ(ours.size(), AsSet(ours).size()) << name.mHall << ": an operation is listed twice";
    EXPECT_EQ(AsSet(database), AsSet(ours)) << name.mHall;

    // Record invariants.
    EXPECT_EQ(0, set.mNoExpand);
    EXPECT_EQ(set.mOperationCount, int(ours.size()));
    // For -C 2yc there are two matrices, doubled by the inversion to 4 per lattice point, and two
    // lattice translations, which makes 8.
    EXPECT_EQ(set.mOperationCountPerLatticePoint * set.mLatticeTranslationCount, set.mOperationCount);
    // The zero translation must be in the first row. Or-ing the three numbers gives 0 only when
    // all of them are 0.
    const int rowZero[3] = {set.mLatticeTranslations[0][0], set.mLatticeTranslations[0][1], set.mLatticeTranslations[0][2]};
    EXPECT_EQ(0, rowZero[0] | rowZero[1] | rowZero[2]) << name.mHall;
    EXPECT_EQ("x,y,z", Xyz(set.mSeitzMatrices[0])) << name.mHall;
    // The translation entries are left at zero and not compared: only the nine rotation entries
    // count, so an inversion centre anywhere in the cell is found.
    const FullOperation inversion = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
    const bool centro = std::any_of(database.begin(), database.end(), [&](const FullOperation& op) {
      return std::equal(op.begin(), op.begin() + 9, inversion.begin());
    });
    EXPECT_EQ(centro ? 2 : 1, set.mInversionFlag) << name.mHall;
    for (int s = 0; s < set.mSeitzMatrixCount; ++s) {
      // With an inversion in the group, each improper operation is the twin of a proper one, so
      // only proper ones are stored. Without it, mirrors and rotoinversions appear in the list
      // themselves.
      if (centro) {
        EXPECT_EQ(1, Determinant(set.mSeitzMatrices[s].mRotation)) << name.mHall;
      }
      // Stored translations are already reduced to 0 to 11, so equal operations have equal
      // numbers.
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(set.mSeitzMatrices[s].mTranslation[k], 0);
        EXPECT_LT(set.mSeitzMatrices[s].mTranslation[k], 12);
      }
    }
    // A leading minus puts the inversion at the origin. Symbols with a shift in parentheses are
    // left out, because the shift can move it.
    if (name.mHall[0] == '-' && std::strchr(name.mHall, '(') == nullptr) {
      EXPECT_EQ(0, set.mInversionTranslation[0] | set.mInversionTranslation[1] | set.mInversionTranslation[2])
          << name.mHall;
    }
  }
}

// Each setting's own symbol with its extension finds that setting again, and
// spglib's short, full and setting symbols, typed without spaces, find the
// same group.
TEST(SgKit, EverySettingSymbolLooksUpItsSetting) {
  for (int i = 1; i <= 530; ++i) {
    TabulatedSettingName expected, found;
    ASSERT_TRUE(GetTabulatedSetting(i, expected));
    // The extension makes the text name one setting; the symbol alone may lead to the default
    // setting of the group.
    const std::string text = SymbolWithExtension(expected);
    EXPECT_EQ(expected.mNumber, LookUpTabulatedSymbol('A', text, found)) << text;
    EXPECT_TRUE(SameSetting(expected, found)) << text << " gave " << (found.mHall ? found.mHall : "nothing");

    const SpglibSpacegroupType type = spg_get_spacegroup_type(i);
    // spglib's choice, such as b1 or 2, is used as the extension here, which shows that both use
    // the same names for it.
    const std::string extension = type.choice[0] ? std::string(":") + type.choice : std::string();
    for (std::string form : {std::string(type.international_short), std::string(type.international_full),
                             std::string(type.international)}) {
      // Some of spglib's texts go on with " =" and another form; only the part before it is kept.
      // If there is no " =", find gives npos and substr keeps the whole text.
      form = form.substr(0, form.find(" ="));
      // Only the blanks go. Underscores, as in P2_1/c, stay and have to be understood by the
      // look-up.
      form.erase(std::remove(form.begin(), form.end(), ' '), form.end());
      EXPECT_EQ(type.number, LookUpTabulatedSymbol('A', form + extension, found)) << form + extension;
      EXPECT_TRUE(SameSetting(expected, found)) << form + extension;
    }
  }
}

// Identification finds the tabulated setting with the same operations: the
// setting itself, or for the three pairs that spglib tabulates twice with one
// Hall symbol, the first of the pair.
TEST(SgKit, IdentifyFindsTheSettingOfEveryParsedSet) {
  for (int i = 1; i <= 530; ++i) {
    TabulatedSettingName expected, found;
    ASSERT_TRUE(GetTabulatedSetting(i, expected));
    const SymmetryOperationSet set = ReadHall(expected.mHall);
    EXPECT_EQ(expected.mNumber, IdentifyTabulatedSetting(set, found)) << expected.mHall;
    ASSERT_NE(nullptr, found.mHall);
    EXPECT_STREQ(expected.mHall, found.mHall);
    // The Hall symbols already agree, so a different extension means that two settings share one
    // set of operations and the other one was found.
    if (std::strcmp(expected.mExtension, found.mExtension) != 0) {
      // Only the doubled origin-choice-1 settings of 68 may differ.
      EXPECT_EQ(68, expected.mNumber) << expected.mHall;
      TabulatedSettingName first;
      // The first of such a pair stands two places earlier in the table.
      ASSERT_TRUE(GetTabulatedSetting(i - 2, first));
      EXPECT_TRUE(SameSetting(first, found)) << expected.mHall;
    }
  }
}

// What users type and files hold, and the setting each one names.
TEST(SgKit, LooksUpUserTypedSymbols) {
  // The Hall symbol shows which setting was chosen; the number alone would not tell the settings
  // of one group apart.
  struct Case {
    const char* typed;
    int number;
    const char* hall;
  };
  // A bare symbol has to lead to a default: "P 21/c" to unique axis b with cell choice 1, "R -3 c"
  // to hexagonal axes, "Fd-3m" to origin choice 1. An extension overrides it. Different names can
  // meet in one setting: "P 21/b" and "14:c3" both give -P 2bc. Older names with a 3 for -3, or
  // from before the e glide, such as "Cmca", are understood too.
  const Case cases[] = {
      {"P 21/c", 14, "-P 2ybc"},
      {"p21/c", 14, "-P 2ybc"},
      {"P 1 21/c 1", 14, "-P 2ybc"},
      {"P2_1/c", 14, "-P 2ybc"},
      {"  P  1 2_1/C 1  ", 14, "-P 2ybc"},
      {"P 21/n", 14, "-P 2yn"},
      {"P 21/a", 14, "-P 2yab"},
      {"P 21/b", 14, "-P 2bc"},
      {"P 21/c :b2", 14, "-P 2yn"},
      {"P 21/c :c1", 14, "-P 2ac"},
      {"P 21/c:a", 14, "-P 2xab"},
      {"14", 14, "-P 2ybc"},
      {"14:c3", 14, "-P 2bc"},
      {"C 2/c", 15, "-C 2yc"},
      {"C 2/c :-b1", 15, "-A 2ya"},
      {"P 2", 3, "P 2y"},
      {"P 1 1 2", 3, "P 2"},
      {"P 2 :c", 3, "P 2"},
      {"Ia3d", 230, "-I 4bd 2c 3"},
      {"Fm3m", 225, "-F 4 2 3"},
      {"F m -3 m", 225, "-F 4 2 3"},
      {"F 4/m -3 2/m", 225, "-F 4 2 3"},
      {"Pm3", 200, "-P 2 2 3"},
      {"P 2 3", 195, "P 2 2 3"},
      {"Fd-3m", 227, "F 4d 2 3 -1d"},
      {"227:2", 227, "-F 4vw 2vw 3"},
      {"Fd3m:2", 227, "-F 4vw 2vw 3"},
      {"P n n n", 48, "P 2 2 -1n"},
      {"P n n n :2", 48, "-P 2ab 2bc"},
      {"P 4/n m m :2", 129, "-P 4a 2a"},
      {"I 41/a m d", 141, "I 4bw 2bw -1bw"},
      {"R -3 c", 167, "-R 3 2\"c"},
      {"R -3 c :H", 167, "-R 3 2\"c"},
      {"R -3 c :R", 167, "-P 3* 2n"},
      {"r-3c:r", 167, "-P 3* 2n"},
      {"R 3", 146, "R 3"},
      {"R 3 :R", 146, "P 3*"},
      {"P n m a", 62, "-P 2ac 2n"},
      {"P 21/n 21/m 21/a", 62, "-P 2ac 2n"},
      {"P b n m", 62, "-P 2c 2ab"},
      {"P n m a :cab", 62, "-P 2c 2ab"},
      {"P 21 21 21", 19, "P 2ac 2ab"},
      {"P2_12_12_1", 19, "P 2ac 2ab"},
      {"P 2 2 21", 17, "P 2c 2"},
      {"P 21 2 2", 17, "P 2a 2a"},
      {"Cmca", 64, "-C 2bc 2"},
      {"C m c e", 64, "-C 2bc 2"},
      {"Cmma", 67, "-C 2b 2"},
      {"Cmmb", 67, "-C 2b 2b"},
      {"Ccca :2", 68, "-C 2b 2bc"},
      {"C c c e :2ba-c", 68, "-C 2b 2c"},
      {"C c c e :ba-c2", 68, "-C 2b 2c"},
      {"A b a a :1", 68, "A 2 2 -1ac"},
      {"Abm2", 39, "A 2 -2c"},
      {"P 63/m m c", 194, "-P 6c 2c"},
      {"P6_3/mmc", 194, "-P 6c 2c"},
      {"P 61 2 2", 178, "P 61 2 (0 0 -1)"},
      {"P -1", 2, "-P 1"},
      {"P1", 1, "P 1"},
  };
  for (const Case& c : cases) {
    TabulatedSettingName name;
    EXPECT_EQ(c.number, LookUpTabulatedSymbol('A', c.typed, name)) << c.typed;
    // Ends the test on a failed look-up instead of comparing a null text.
    ASSERT_NE(nullptr, name.mHall) << c.typed;
    EXPECT_STREQ(c.hall, name.mHall) << c.typed;
  }
}

// A Hall symbol is no tabulated symbol: it is read, then identified.
TEST(SgKit, HallSymbolTypedDirectlyIsReadAndIdentified) {
  TabulatedSettingName name;
  // The return value 0 tells the caller to try the text as a Hall symbol next.
  EXPECT_EQ(0, LookUpTabulatedSymbol('A', "-P 2ybc", name));
  SymmetryOperationSet set;
  ResetOperationSetToP1(set);
  ASSERT_EQ(1, ReadHallSymbol("-P 2ybc", set, true));
  EXPECT_EQ(14, IdentifyTabulatedSetting(set, name));
  EXPECT_STREQ("P 1 21/c 1", name.mHermannMauguin);
  EXPECT_STREQ("-P 2ybc", name.mHall);
  // Only two of the four operations are listed; the other two are inversion twins, implied by the
  // flag checked below.
  EXPECT_EQ((std::vector<std::string>{"x,y,z", "-x,y+1/2,-z+1/2"}), XyzList(set));
  EXPECT_EQ(2, set.mInversionFlag);
}

TEST(SgKit, FailedLookUpClearsTheRecord) {
  // Covers blank text, a lone lattice letter, numbers outside 1 to 230, extensions the group does
  // not have, and text after a complete symbol.
  const char* unknown[] = {"", "   ", "P", "X 1", "P 7", "0", "231", "1234", "P 21/c :q", "P 21/c :b4",
                           "P n m a :3", "P 1 :1", "P 2 :-b", "R 3 :X", "-P 2ybc", "P 21/c junk"};
  for (const char* text : unknown) {
    TabulatedSettingName name;
    // Fills the record with a good result first; otherwise the checks for null could not show that
    // the failed look-up cleared it.
    ASSERT_EQ(14, LookUpTabulatedSymbol('A', "P 21/c", name));
    EXPECT_EQ(0, LookUpTabulatedSymbol('A', text, name)) << text;
    EXPECT_EQ(0, name.mNumber) << text;
    EXPECT_EQ(nullptr, name.mHall) << text;
    EXPECT_EQ(nullptr, name.mHermannMauguin) << text;
    EXPECT_EQ(nullptr, name.mSchoenflies) << text;
    EXPECT_EQ(nullptr, name.mQualifier) << text;
    EXPECT_EQ(nullptr, name.mExtension) << text;
    EXPECT_NE("", SgKitErrorText()) << text;
  }
  TabulatedSettingName name;
  // The same symbol was found with 'A' above, so it is the letter that makes this look-up fail.
  EXPECT_EQ(0, LookUpTabulatedSymbol('B', "P 21/c", name));
  EXPECT_EQ(nullptr, name.mHall);
}

TEST(SgKit, NameRecordTexts) {
  // The qualifier and the extension can differ: "2cab" joins origin choice 2 to the axes "cab",
  // and the qualifier keeps only the axes. With a plain "2" the qualifier is empty.
  struct Case {
    const char* typed;
    const char* schoenflies;
    const char* hermannMauguin;
    const char* qualifier;
    const char* extension;
  };
  const Case cases[] = {
      {"P 21/c", "C2h^5", "P 1 21/c 1", "b1", "b1"},
      {"P b n m", "D2h^16", "P b n m", "cab", "cab"},
      {"A e a a :2cab", "D2h^22", "A e a a", "cab", "2cab"},
      {"F d -3 m :2", "Oh^7", "F d -3 m", "", "2"},
      {"R -3 c :R", "D3d^6", "R -3 c", "R", "R"},
      {"P 63/m m c", "D6h^4", "P 63/m m c", "", ""},
  };
  for (const Case& c : cases) {
    TabulatedSettingName name;
    ASSERT_GT(LookUpTabulatedSymbol('A', c.typed, name), 0) << c.typed;
    EXPECT_STREQ(c.schoenflies, name.mSchoenflies) << c.typed;
    EXPECT_STREQ(c.hermannMauguin, name.mHermannMauguin) << c.typed;
    EXPECT_STREQ(c.qualifier, name.mQualifier) << c.typed;
    EXPECT_STREQ(c.extension, name.mExtension) << c.typed;
  }
  TabulatedSettingName name;
  // The indices run from 1 to 530; 0 and 531 are the nearest ones outside.
  EXPECT_FALSE(GetTabulatedSetting(0, name));
  EXPECT_FALSE(GetTabulatedSetting(531, name));
  EXPECT_EQ(nullptr, name.mHall);
}

// Junk is rejected and leaves the set as it was.
TEST(SgKit, StrictReadingRejectsJunk) {
  const char* junk[] = {
      "",                      // nothing
      "P",                     // no matrix symbol
      "Q 1",                   // unknown lattice
      "P 7",                   // order 7
      "P 5",                   // order 5
      "P 2 2 2 2 2",           // more than four matrix symbols
      "P 2x 2y 2z -1 1",       // more than four, each valid
      "P 4 3x",                // generates no finite group
      "P 6 4x",                // generates no finite group
      "P 2 2 2",               // third two-fold without an axis
      "P 1x",                  // a one-fold with an axis
      "P 3'",                  // face diagonal needs a two-fold ...
      "P 2'",                  // ... and a preceding axis
      "P 4 2*",                // body diagonal needs a three-fold
      "P 22",                  // screw subscript not below the order
      "P -31",                 // screw on a rotoinversion
      "P 2xy",                 // two axes
      "P 2q",                  // unknown translation symbol
      "-P 2ybc junk",          // trailing junk
      "P 31 2c (0 0",          // unclosed origin shift
      "P 31 2c (0 0 a)",       // not an integer
      "P 31 2c (0 0 1) 2",     // text after the origin shift
      "P 31 2c (0 0 1 1)",     // four numbers
  };
  for (const char* text : junk) {
    SymmetryOperationSet set, before;
    // Starts from a centred group with an inversion, so that a reader which resets the set to P 1
    // before it fails would be caught.
    ASSERT_EQ(1, ReadHallSymbol("-C 2yc", set, true));
    // Copied before each bad symbol, to be compared byte for byte afterwards.
    before = set;
    EXPECT_EQ(0, ReadHallSymbol(text, set, true)) << "\"" << text << "\" was accepted";
    EXPECT_TRUE(SameRecord(before, set)) << text;
    EXPECT_NE("", SgKitErrorText()) << text;
  }
}

// Without strict reading, the reader keeps what it read before the first
// unreadable matrix symbol and takes more than four symbols.
TEST(SgKit, LenientReadingStopsAtTheFirstUnreadableSymbol) {
  // The second text is a valid symbol for the group that the first one should leave behind.
  struct Case {
    const char* text;
    const char* same;
  };
  // Where the first symbol is already unreadable, as in "P 7", only the identity is left, which is
  // P 1. The unclosed shift is ignored as a whole, so its group is that of the unshifted symbol.
  const Case cases[] = {
      {"P 2 7", "P 2"},
      {"-P 2ybc junk", "-P 2ybc"},
      {"P 7", "P 1"},
      {"P 2x 2y 2z -1 1", "-P 2 2"},
      {"P 31 2c (0 0", "P 31 2c"},
  };
  for (const Case& c : cases) {
    SymmetryOperationSet lenient, expected;
    ASSERT_EQ(1, ReadHallSymbol(c.text, lenient, false)) << c.text << ": " << SgKitErrorText();
    ASSERT_EQ(1, ReadHallSymbol(c.same, expected, true)) << c.same;
    // Compared as full groups, because the two texts may generate their operations in a different
    // order.
    EXPECT_EQ(AsSet(ExpandSet(expected)), AsSet(ExpandSet(lenient))) << c.text;
  }
  SymmetryOperationSet set;
  // Some faults still fail without strict reading: matrices that generate no finite group, and a
  // lattice letter that is not known.
  EXPECT_EQ(0, ReadHallSymbol("P 4 3x", set, false));
  EXPECT_EQ(0, ReadHallSymbol("Q 1", set, false));
}

// Operations come out in generation order: powers of the first matrix, then
// their products with the next; lattice translations in the usual order.
TEST(SgKit, OperationOrderAndLatticeTranslations) {
  // The lists are compared in order, so this test pins down the sequence that the set comparisons
  // elsewhere ignore.
  struct Case {
    const char* hall;
    std::vector<std::string> operations;
    std::vector<std::array<int, 3>> lattice;
  };
  // Lattice rows are in twelfths: {8, 4, 4} is (2/3, 1/3, 1/3). In "P 61 2 (0 0 -1)" the shift v
  // is -1/12 along z and adds v - Rv to each translation. It cancels for the powers of the screw,
  // but the two-fold turns z over and gets -1/12 - 1/12 = -1/6, which is stored as 5/6.
  const Case cases[] = {
      {"P 6", {"x,y,z", "x-y,x,z", "-y,x-y,z", "-x,-y,z", "-x+y,-x,z", "y,-x+y,z"}, {{0, 0, 0}}},
      {"P 2 -2", {"x,y,z", "-x,-y,z", "-x,y,z", "x,-y,z"}, {{0, 0, 0}}},
      {"-P 2ybc", {"x,y,z", "-x,y+1/2,-z+1/2"}, {{0, 0, 0}}},
      {"-C 2yc", {"x,y,z", "-x,y,-z+1/2"}, {{0, 0, 0}, {6, 6, 0}}},
      {"F 2 2", {"x,y,z", "-x,-y,z", "x,-y,-z", "-x,y,-z"}, {{0, 0, 0}, {0, 6, 6}, {6, 0, 6}, {6, 6, 0}}},
      {"I 4", {"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z"}, {{0, 0, 0}, {6, 6, 6}}},
      {"R 3", {"x,y,z", "-y,x-y,z", "-x+y,-x,z"}, {{0, 0, 0}, {8, 4, 4}, {4, 8, 8}}},
      {"T 3", {"x,y,z", "-y,x-y,z", "-x+y,-x,z"}, {{0, 0, 0}, {4, 8, 4}, {8, 4, 8}}},
      {"S 3x", {"x,y,z", "x,-z,y-z", "x,-y+z,-y"}, {{0, 0, 0}, {4, 4, 8}, {8, 8, 4}}},
      {"P 3*", {"x,y,z", "z,x,y", "y,z,x"}, {{0, 0, 0}}},
      {"P 61 2 (0 0 -1)",
       {"x,y,z", "x-y,x,z+1/6", "-y,x-y,z+1/3", "-x,-y,z+1/2", "-x+y,-x,z+2/3", "y,-x+y,z+5/6",
        "-y,-x,-z+5/6", "x-y,-y,-z", "x,x-y,-z+1/6", "y,x,-z+1/3", "-x+y,y,-z+1/2", "-x,-x+y,-z+2/3"},
       {{0, 0, 0}}},
      // A pure translation among the products joins the lattice.
      {"P 1n", {"x,y,z"}, {{0, 0, 0}, {6, 6, 6}}},
      // A centring that the rotations do not keep is completed: A with a four-fold is F.
      {"A 4", {"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z"}, {{0, 0, 0}, {0, 6, 6}, {6, 0, 6}, {6, 6, 0}}},
  };
  for (const Case& c : cases) {
    const SymmetryOperationSet set = ReadHall(c.hall);
    EXPECT_EQ(c.operations, XyzList(set)) << c.hall;
    EXPECT_EQ(c.lattice, LatticeList(set)) << c.hall;
  }
}

TEST(SgKit, InversionFlagAndTranslation) {
  // The translation is the c of x to c - x in twelfths, so the centre itself lies at c/2: {6, 6,
  // 6} means a centre at (1/4, 1/4, 1/4).
  struct Case {
    const char* hall;
    int flag;
    std::array<int, 3> translation;
    int seitzCount;
  };
  // An origin shift moves the centre by v and so c by 2v: (1 2 3) gives {2, 4, 6}. In "I 4 -1n"
  // the c of {6, 6, 6} plus the body centring gives {12, 12, 12}, which is zero modulo 12. "P 4
  // -2" has mirrors but no inversion, so all eight operations are stored.
  const Case cases[] = {
      {"P 1", 1, {0, 0, 0}, 1},
      {"-P 1", 2, {0, 0, 0}, 1},
      {"P 2 2 -1n", 2, {6, 6, 6}, 4},
      {"F 4d 2 3 -1d", 2, {3, 3, 3}, 24},
      {"-P 2 (1 2 3)", 2, {2, 4, 6}, 2},
      {"-I 4 2", 2, {0, 0, 0}, 8},
      // The smallest of the centring-related translations is kept.
      {"I 4 -1n", 2, {0, 0, 0}, 4},
      {"P 4 -2", 1, {0, 0, 0}, 8},
  };
  for (const Case& c : cases) {
    const SymmetryOperationSet set = ReadHall(c.hall);
    EXPECT_EQ(c.flag, set.mInversionFlag) << c.hall;
    const std::array<int, 3> t = {set.mInversionTranslation[0], set.mInversionTranslation[1], set.mInversionTranslation[2]};
    EXPECT_EQ(c.translation, t) << c.hall;
    EXPECT_EQ(c.seitzCount, set.mSeitzMatrixCount) << c.hall;
  }
}

// The set of a setting is identified as that setting, not as another setting
// of the same group; a shifted or untabulated group matches nothing.
TEST(SgKit, IdentifyNeedsTheSameOperations) {
  // A number of 0 with a null Hall symbol stands for a group that matches no tabulated setting.
  struct Case {
    const char* hall;
    int number;
    const char* tabulatedHall;
  };
  // "P 2x 2y -1" is found under "-P 2 2", because operations are compared and not texts. A shift
  // of 3 twelfths along z moves the inversion to c = {0, 0, 6}, so that set no longer matches its
  // own group's setting. "P 1n" and "A 4" are valid groups in cells that the table does not use.
  const Case cases[] = {
      {"-P 2yn", 14, "-P 2yn"},
      {"-P 2yn (0 0 0)", 14, "-P 2yn"},
      {"P 2x 2y -1", 47, "-P 2 2"},
      {"P 1 -1", 2, "-P 1"},
      {"-P 2ybc (0 0 3)", 0, nullptr},
      {"P 1n", 0, nullptr},
      {"A 4", 0, nullptr},
  };
  for (const Case& c : cases) {
    TabulatedSettingName name;
    // Leaves a valid name in the record, so that the null checks below show it was cleared.
    ASSERT_EQ(14, LookUpTabulatedSymbol('A', "P 21/c", name));
    const SymmetryOperationSet set = ReadHall(c.hall);
    EXPECT_EQ(c.number, IdentifyTabulatedSetting(set, name)) << c.hall;
    if (c.tabulatedHall) {
      EXPECT_STREQ(c.tabulatedHall, name.mHall) << c.hall;
    } else {
      EXPECT_EQ(nullptr, name.mHall) << c.hall;
      EXPECT_EQ(nullptr, name.mHermannMauguin) << c.hall;
    }
  }
}

TEST(SgKit, ResetToP1) {
  // Begins with a large group, with four lattice translations, 24 matrices and an inversion, so
  // that a count the reset forgot would show.
  SymmetryOperationSet set = ReadHall("-F 4 2 3");
  ResetOperationSetToP1(set);
  EXPECT_EQ(0, set.mNoExpand);
  EXPECT_EQ(1, set.mLatticeTranslationCount);
  EXPECT_EQ(1, set.mInversionFlag);
  EXPECT_EQ(1, set.mSeitzMatrixCount);
  EXPECT_EQ(1, set.mOperationCount);
  EXPECT_EQ(1, set.mOperationCountPerLatticePoint);
  EXPECT_EQ((std::vector<std::array<int, 3>>{{0, 0, 0}}), LatticeList(set));
  EXPECT_EQ(0, set.mInversionTranslation[0] | set.mInversionTranslation[1] | set.mInversionTranslation[2]);
  EXPECT_EQ((std::vector<std::string>{"x,y,z"}), XyzList(set));
  TabulatedSettingName name;
  // The reset record must be complete enough to be identified, not only have the right counts.
  EXPECT_EQ(1, IdentifyTabulatedSetting(set, name));
  EXPECT_STREQ("P 1", name.mHall);
}

TEST(SgKit, XyzTexts) {
  const SeitzMatrix screw = Matrix({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 6, 6});
  const SeitzMatrix sixFold = Matrix({1, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 2});
  const SeitzMatrix thirds = Matrix({0, -1, 0, 1, -1, 0, 0, 0, 1}, {4, 8, 9});
  // Rows without any letter: the translation is then written alone, even when it is 0, and 12
  // twelfths become 1.
  const SeitzMatrix zero = Matrix({0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 6, 12});
  // Used with two rotation bases. With base 1 the first row is 2x; with base 2 it is x and the
  // others become halves. The translation of -6 twelfths stays -1/2 either way.
  const SeitzMatrix scaled = Matrix({2, 0, 0, 0, -1, 0, 0, 0, 1}, {-6, 0, 0});
  char buffer[80];
  // The kit's own buffer is overwritten by the next call: copy each text.
  const auto text = [](const char* written) { return std::string(written ? written : "(null)"); };
  // The text is held as a string, not a pointer, because most of the cases are written into the
  // same buffer of the kit.
  struct Case {
    std::string text;
    const char* expected;
  };
  // The results show what the flags do: the first writes decimals, the second puts the translation
  // before the letter, and the third set to false gives capitals. After them come the separator,
  // the buffer and its size, where a null separator means a comma and a null buffer the kit's own.
  // The size of 16 is the exact fit for "-x,y+1/2,-z+1/2": 15 characters and the terminating zero.
  const Case cases[] = {
      {text(RTMx2XYZ(screw, 1, 12, false, false, true, nullptr, nullptr, 80)), "-x,y+1/2,-z+1/2"},
      {text(RTMx2XYZ(sixFold, 1, 12, false, false, true, nullptr, nullptr, 80)), "x-y,x,z+1/6"},
      {text(RTMx2XYZ(thirds, 1, 12, false, false, true, nullptr, nullptr, 80)), "-y+1/3,x-y+2/3,z+3/4"},
      {text(RTMx2XYZ(zero, 1, 12, false, false, true, nullptr, nullptr, 80)), "0,1/2,1"},
      {text(RTMx2XYZ(scaled, 1, 12, false, false, true, nullptr, nullptr, 80)), "2x-1/2,-y,z"},
      {text(RTMx2XYZ(scaled, 2, 12, false, false, true, nullptr, nullptr, 80)), "x-1/2,-1/2y,1/2z"},
      {text(RTMx2XYZ(screw, 1, 12, false, true, true, nullptr, nullptr, 80)), "-x,1/2+y,1/2-z"},
      {text(RTMx2XYZ(screw, 1, 12, true, false, true, nullptr, nullptr, 80)), "-x,y+0.5,-z+0.5"},
      {text(RTMx2XYZ(thirds, 1, 12, true, false, false, nullptr, nullptr, 80)), "-Y+0.333333,X-Y+0.666667,Z+0.75"},
      {text(RTMx2XYZ(screw, 1, 12, false, false, true, "; ", nullptr, 80)), "-x; y+1/2; -z+1/2"},
      {text(RTMx2XYZ(screw, 1, 12, false, false, true, nullptr, buffer, 16)), "-x,y+1/2,-z+1/2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.text);
  // The text must fit with its terminating zero.
  EXPECT_EQ(nullptr, RTMx2XYZ(screw, 1, 12, false, false, true, nullptr, buffer, 15));
  // The size limit also holds for the kit's own buffer.
  EXPECT_EQ(nullptr, RTMx2XYZ(screw, 1, 12, false, false, true, nullptr, nullptr, 10));
  // A rotation base of zero cannot be divided by and is refused.
  EXPECT_EQ(nullptr, RTMx2XYZ(screw, 0, 12, false, false, true, nullptr, nullptr, 80));
  // Into the caller's buffer, and the kit's own buffer is reused.
  EXPECT_EQ(buffer, RTMx2XYZ(screw, 1, 12, false, false, true, nullptr, buffer, 80));
  // The two pointers are equal, so after the second call the first one shows the second text.
  // Callers have to copy a text before they ask for the next.
  const char* first = RTMx2XYZ(screw, 1, 12, false, false, true, nullptr, nullptr, 80);
  const char* second = RTMx2XYZ(sixFold, 1, 12, false, false, true, nullptr, nullptr, 80);
  EXPECT_EQ(first, second);
  EXPECT_STREQ("x-y,x,z+1/6", second);
}

// Several threads using the kit at once, also for the first time (the table
// is built on first use): each gets the same answers as one thread alone.
TEST(SgKit, ConcurrentUseGivesTheSameAnswers) {
  constexpr int kThreads = 8;
  // Sized before the threads start, so each thread appends only to its own inner vector and no
  // lock is needed.
  std::vector<std::vector<std::string>> answers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &answers] {
      // Starts differ by one and steps are three, so threads 0, 3 and 6 share most of their
      // settings, and so do 1, 4 and 7. The same entries are thus read by several threads at about
      // the same time.
      for (int i = 1 + t; i <= 530; i += 3) {
        TabulatedSettingName name, identified;
        GetTabulatedSetting(i, name);
        TabulatedSettingName found;
        const int number = LookUpTabulatedSymbol('A', SymbolWithExtension(name), found);
        SymmetryOperationSet set;
        const int read = ReadHallSymbol(found.mHall ? found.mHall : "", set, true);
        const int id = IdentifyTabulatedSetting(set, identified);
        // Everything found is put into one text and checked after the join, so no assertion runs
        // inside a thread. The last matrix is included because it depends on the whole generation.
        answers[t].push_back(std::to_string(i) + " " + std::to_string(number) + " " + std::to_string(read) +
                             " " + std::to_string(id) + " " + (identified.mHall ? identified.mHall : "-") + " " +
                             Xyz(set.mSeitzMatrices[set.mSeitzMatrixCount - 1]));
      }
    });
  }
  // All threads must have ended before the answers are read below.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    // Position in this thread's answers; it advances together with i in the same steps of three.
    std::size_t k = 0;
    for (int i = 1 + t; i <= 530; i += 3, ++k) {
      TabulatedSettingName name, identified;
      GetTabulatedSetting(i, name);
      SymmetryOperationSet set;
      ASSERT_EQ(1, ReadHallSymbol(name.mHall, set, true));
      const int id = IdentifyTabulatedSetting(set, identified);
      // The tabulated number and a read result of 1 are written in as the expected values, so a
      // look-up or read that failed in a thread shows up as a difference.
      const std::string expected = std::to_string(i) + " " + std::to_string(name.mNumber) + " 1 " +
                                   std::to_string(id) + " " + identified.mHall + " " +
                                   Xyz(set.mSeitzMatrices[set.mSeitzMatrixCount - 1]);
      // Checked before indexing, in case a thread delivered fewer answers than expected.
      ASSERT_LT(k, answers[t].size());
      EXPECT_EQ(expected, answers[t][k]);
    }
  }
}

namespace {
// Applies b first and then a: the rotation is Ra Rb and the translation ta + Ra tb. The screw
// -x,y+1/2,-z+1/2 with itself gives (0, 6 + 6, 6 - 6), which is zero modulo 12, so its square is
// the identity.
FullOperation Compose(const FullOperation& a, const FullOperation& b) {
  // Zeroed, because the rotation entries are summed up in place.
  FullOperation c{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    int t = a[9 + i];
    for (int k = 0; k < 3; ++k) t += a[3 * i + k] * b[9 + k];
    c[9 + i] = Mod12(t);
  }
  return c;
}
} // namespace

// Random symbols made of Hall-symbol pieces: whatever the reader accepts is a
// group (closed, without repeats) that fits the record.
TEST(SgKit, AcceptedRandomSymbolsAreGroups) {
  // "Q" and some of the pieces are invalid on purpose, so that rejection is exercised as well. The
  // blank is listed several times so that it is drawn more often and separates the pieces into
  // several matrix symbols.
  const std::vector<std::string> lattices = {"P", "-P", "A", "-B", "C", "I", "-R", "S", "T", "F", "-F", "Q"};
  const std::vector<std::string> pieces = {"1", "-1", "2", "-2", "3", "-3", "4", "-4", "6", "-6", "21", "31", "41",
                                           "61", "65", "7", "x", "y", "z", "'", "\"", "*", "a", "b", "c", "n",
                                           "u", "v", "w", "d", " ", " ", " ", "(0 0 1)", "(1 2 3)", "e"};
  // The seed is fixed and the standard defines the sequence of mt19937, so a failing symbol comes
  // up again in every run.
  std::mt19937 random(12345);
  int accepted = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    std::string text = lattices[random() % lattices.size()] + " ";
    const int length = 1 + int(random() % 8);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    SymmetryOperationSet set;
    // Even trials read strictly and odd ones leniently. A rejected symbol is simply skipped.
    if (ReadHallSymbol(text, set, trial % 2 == 0) != 1) continue;
    ++accepted;
    // The limits are checked before ExpandSet uses the counts to index the arrays.
    ASSERT_LE(set.mSeitzMatrixCount, kMaxSeitzMatrices) << text;
    ASSERT_LE(set.mLatticeTranslationCount, kMaxLatticeTranslations) << text;
    const std::vector<FullOperation> ops = ExpandSet(set);
    const std::set<FullOperation> group = AsSet(ops);
    ASSERT_EQ(ops.size(), group.size()) << text << ": an operation is listed twice";
    ASSERT_EQ(set.mOperationCount, int(ops.size())) << text;
    // Closure is enough: in a finite set of invertible operations, the powers of each one come
    // back to the identity and so pass through its inverse.
    for (const FullOperation& a : group)
      for (const FullOperation& b : group) ASSERT_EQ(1u, group.count(Compose(a, b))) << text;
  }
  // Guards against a reader that turns down nearly everything, for which the loop above would
  // check almost nothing.
  EXPECT_GT(accepted, 200);
}
