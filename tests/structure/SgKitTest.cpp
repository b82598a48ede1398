#include <gtest/gtest.h>

#include <spglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "structure/sgkit/SgKit.h"

using namespace Marvane;

namespace {

// One operation of a full group: rotation and translation in twelfths mod 12.
using FullOperation = std::array<int, 12>;

int Mod12(int n) { return ((n % 12) + 12) % 12; }

// The full group of a set, as the record defines it: every Seitz matrix with
// every lattice translation and, when centrosymmetric, the twin c - r.
std::vector<FullOperation> ExpandSet(const SymmetryOperationSet& set) {
  std::vector<FullOperation> ops;
  for (int l = 0; l < set.mLatticeTranslationCount; ++l)
    for (int s = 0; s < set.mSeitzMatrixCount; ++s) {
      const SeitzMatrix& m = set.mSeitzMatrices[s];
      FullOperation op;
      for (int k = 0; k < 9; ++k) op[k] = m.mRotation[k];
      for (int k = 0; k < 3; ++k) op[9 + k] = Mod12(m.mTranslation[k] + set.mLatticeTranslations[l][k]);
      ops.push_back(op);
      if (set.mInversionFlag != 2) continue;
      for (int k = 0; k < 9; ++k) op[k] = -m.mRotation[k];
      for (int k = 0; k < 3; ++k)
        op[9 + k] = Mod12(set.mInversionTranslation[k] - m.mTranslation[k] - set.mLatticeTranslations[l][k]);
      ops.push_back(op);
    }
  return ops;
}

std::vector<FullOperation> DatabaseOperations(int hallNumber) {
  static int rotations[192][3][3];
  static double translations[192][3];
  const int n = spg_get_symmetry_from_database(rotations, translations, hallNumber);
  std::vector<FullOperation> ops;
  for (int i = 0; i < n; ++i) {
    FullOperation op;
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) op[3 * a + b] = rotations[i][a][b];
      const double twelfths = translations[i][a] * 12.0;
      EXPECT_NEAR(twelfths, std::round(twelfths), 1e-6) << "setting " << hallNumber;
      op[9 + a] = Mod12(int(std::lround(twelfths)));
    }
    ops.push_back(op);
  }
  return ops;
}

std::set<FullOperation> AsSet(const std::vector<FullOperation>& ops) { return {ops.begin(), ops.end()}; }

int Determinant(const std::int32_t* r) {
  return r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
         r[2] * (r[3] * r[7] - r[4] * r[6]);
}

SymmetryOperationSet ReadHall(const std::string& hall) {
  SymmetryOperationSet set;
  ResetOperationSetToP1(set);
  EXPECT_EQ(1, ReadHallSymbol(hall, set, true)) << hall << ": " << SgKitErrorText();
  return set;
}

std::string SymbolWithExtension(const TabulatedSettingName& name) {
  std::string text = name.mHermannMauguin;
  if (name.mExtension[0] != 0) text += std::string(" :") + name.mExtension;
  return text;
}

bool SameSetting(const TabulatedSettingName& a, const TabulatedSettingName& b) {
  return a.mNumber == b.mNumber && a.mHall != nullptr && b.mHall != nullptr &&
         std::strcmp(a.mHall, b.mHall) == 0 && std::strcmp(a.mExtension, b.mExtension) == 0;
}

std::string Xyz(const SeitzMatrix& m) {
  const char* text = RTMx2XYZ(m, 1, 12, false, false, true, nullptr, nullptr, 80);
  return text ? text : "(null)";
}

std::vector<std::string> XyzList(const SymmetryOperationSet& set) {
  std::vector<std::string> list;
  for (int s = 0; s < set.mSeitzMatrixCount; ++s) list.push_back(Xyz(set.mSeitzMatrices[s]));
  return list;
}

} // namespace

// The reader gives spglib's operations for every tabulated Hall symbol, in the
// compact form of the record.
TEST(SgKit, HallReaderMatchesTheOperationDatabaseForAllSettings) {
  ASSERT_EQ(530, TabulatedSettingCount());
  for (int i = 1; i <= 530; ++i) {
    TabulatedSettingName name;
    ASSERT_TRUE(GetTabulatedSetting(i, name));
    const SpglibSpacegroupType type = spg_get_spacegroup_type(i);
    ASSERT_STREQ(type.hall_symbol, name.mHall);
    ASSERT_EQ(type.number, name.mNumber);
    const SymmetryOperationSet set = ReadHall(name.mHall);

    const std::vector<FullOperation> ours = ExpandSet(set);
    const std::vector<FullOperation> database = DatabaseOperations(i);
    EXPECT_EQ(database.size(), ours.size()) << name.mHall;
    EXPECT_EQ(ours.size(), AsSet(ours).size()) << name.mHall << ": an operation is listed twice";
    EXPECT_EQ(AsSet(database), AsSet(ours)) << name.mHall;

    // Record invariants.
    EXPECT_EQ(0, set.mNoExpand);
    EXPECT_EQ(set.mOperationCount, int(ours.size()));
    EXPECT_EQ(set.mOperationCountPerLatticePoint * set.mLatticeTranslationCount, set.mOperationCount);
    const int rowZero[3] = {set.mLatticeTranslations[0][0], set.mLatticeTranslations[0][1], set.mLatticeTranslations[0][2]};
    EXPECT_EQ(0, rowZero[0] | rowZero[1] | rowZero[2]) << name.mHall;
    EXPECT_EQ("x,y,z", Xyz(set.mSeitzMatrices[0])) << name.mHall;
    const FullOperation inversion = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
    const bool centro = std::any_of(database.begin(), database.end(), [&](const FullOperation& op) {
      return std::equal(op.begin(), op.begin() + 9, inversion.begin());
    });
    EXPECT_EQ(centro ? 2 : 1, set.mInversionFlag) << name.mHall;
    for (int s = 0; s < set.mSeitzMatrixCount; ++s) {
      if (centro) {
        EXPECT_EQ(1, Determinant(set.mSeitzMatrices[s].mRotation)) << name.mHall;
      }
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(set.mSeitzMatrices[s].mTranslation[k], 0);
        EXPECT_LT(set.mSeitzMatrices[s].mTranslation[k], 12);
      }
    }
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
    const std::string text = SymbolWithExtension(expected);
    EXPECT_EQ(expected.mNumber, LookUpTabulatedSymbol('A', text, found)) << text;
    EXPECT_TRUE(SameSetting(expected, found)) << text << " gave " << (found.mHall ? found.mHall : "nothing");

    const SpglibSpacegroupType type = spg_get_spacegroup_type(i);
    const std::string extension = type.choice[0] ? std::string(":") + type.choice : std::string();
    for (std::string form : {std::string(type.international_short), std::string(type.international_full),
                             std::string(type.international)}) {
      form = form.substr(0, form.find(" ="));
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
    if (std::strcmp(expected.mExtension, found.mExtension) != 0) {
      // Only the doubled origin-choice-1 settings of 68 may differ.
      EXPECT_EQ(68, expected.mNumber) << expected.mHall;
      TabulatedSettingName first;
      ASSERT_TRUE(GetTabulatedSetting(i - 2, first));
      EXPECT_TRUE(SameSetting(first, found)) << expected.mHall;
    }
  }
}
