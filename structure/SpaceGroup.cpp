#include "structure/SpaceGroup.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "refobj/MarvaneException.h"
#include "refobj/vector/Format.h"

namespace Marvane {

namespace {

// Shown in place of a setting-name text when no tabulated setting matched.
const char* const kNotTabulated = "(not tabulated)";

const char* TextOrNotTabulated(const char* text) { return text != nullptr ? text : kNotTabulated; }

// (h, k, l) R: the row vector times the rotation.
inline void RowTimesRotation(const std::int32_t* r, float h, float k, float l, float& h2, float& k2,
                             float& l2) {
  h2 = r[0] * h + r[3] * k + r[6] * l;
  k2 = r[1] * h + r[4] * k + r[7] * l;
  l2 = r[2] * h + r[5] * k + r[8] * l;
}

inline float AbsDiffSum(float h1, float k1, float l1, float h2, float k2, float l2) {
  return std::fabs(h1 - h2) + std::fabs(k1 - k2) + std::fabs(l1 - l2);
}

inline float AbsSumSum(float h1, float k1, float l1, float h2, float k2, float l2) {
  return std::fabs(h1 + h2) + std::fabs(k1 + k2) + std::fabs(l1 + l2);
}

} // namespace

// ================================================================ SpaceGroup

SpaceGroup::SpaceGroup() { BuildFromSymbol(mSymbol); }

void SpaceGroup::SetSymbol(const std::string& symbol) { BuildFromSymbol(symbol); }

void SpaceGroup::BuildFromSymbol(const std::string& symbol) {
  InformUser("Initializing spacegroup: " + symbol);
  ResetOperationSetToP1(mOperationSet);
  if (LookUpTabulatedSymbol('A', symbol, mSettingName) > 0) {
    // The kit's own Hall texts always read.
    ReadHallSymbol(mSettingName.mHall, mOperationSet, true);
  } else if (ReadHallSymbol(symbol, mOperationSet, true) < 1) {
    std::cout << "An Error occured ! Cannot build SpaceGroup Info :";
    std::cout << "Cannot understand Spacegroup Symbol !";
    // The stored symbol was understood before; "P1" guards against a loop
    // should it ever fail now.
    BuildFromSymbol(symbol != mSymbol ? mSymbol : std::string("P1"));
    InformUser("Could not understand spacegroup symbol: " + symbol);
    return;
  } else {
    IdentifyTabulatedSetting(mOperationSet, mSettingName);
  }
  mSymbol = symbol;
  mIsCentrosymmetric = mOperationSet.mInversionFlag == 2;
  const std::int32_t* c = mOperationSet.mInversionTranslation;
  mIsInversionCentreAtOrigin = !mIsCentrosymmetric || (c[0] == 0 && c[1] == 0 && c[2] == 0);
  CacheFloatOperations();
  mAsymmetricUnit.FitToSpaceGroup(*this);
  mUniqueAxisIndex = FindUniqueAxisIndex();
  Print();
  mClock.Tick();
  InformUser("Initializing spacegroup: " + symbol + "... Done");
}

void SpaceGroup::CacheFloatOperations() {
  const SymmetryOperationSet& set = mOperationSet;
  for (int s = 0; s < set.mSeitzMatrixCount; ++s) {
    for (int k = 0; k < 9; ++k) mFloatOperations[s].mRotation[k] = float(set.mSeitzMatrices[s].mRotation[k]);
    for (int k = 0; k < 3; ++k) mFloatOperations[s].mTranslation[k] = set.mSeitzMatrices[s].mTranslation[k] / 12.0f;
  }
  for (int t = 0; t < set.mLatticeTranslationCount; ++t)
    for (int k = 0; k < 3; ++k) mFloatLatticeTranslations[t][k] = set.mLatticeTranslations[t][k] / 12.0f;
  for (int k = 0; k < 3; ++k) mFloatInversionTranslation[k] = set.mInversionTranslation[k] / 12.0f;
}

int SpaceGroup::FindUniqueAxisIndex() const {
  const int n = GetNumber();
  if (n < 3 || n > 15) return 0;
  // Monoclinic Hall symbols name their axis ("P 2y", "-C 2yc"); none means z.
  for (const char* p = mSettingName.mHall; p != nullptr && *p != 0; ++p) {
    if (*p == 'x') return 0;
    if (*p == 'y') return 1;
    if (*p == 'z') return 2;
  }
  return 2;
}

ZynMatrix<float> SpaceGroup::GetLatticeTranslations() const {
  const int n = mOperationSet.mLatticeTranslationCount;
  ZynMatrix<float> translations(n, 3);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < 3; ++j) translations(i, j) = mOperationSet.mLatticeTranslations[i][j] / 12.0f;
  return translations;
}

int SpaceGroup::GetSymmetricPositionCount(bool noCentre, bool noTranslation) const {
  const int nT = noTranslation ? 1 : mOperationSet.mLatticeTranslationCount;
  const int nI = (mIsCentrosymmetric && !noCentre) ? 2 : 1;
  return mOperationSet.mSeitzMatrixCount * nT * nI;
}

int SpaceGroup::FillSymmetricPositions(float x, float y, float z, float* rows, bool noCentre,
                                       bool noTranslation) const {
  const int nT = noTranslation ? 1 : mOperationSet.mLatticeTranslationCount;
  const int nS = mOperationSet.mSeitzMatrixCount;
  float* out = rows;
  for (int t = 0; t < nT; ++t) {
    const float* lt = mFloatLatticeTranslations[t];
    for (int s = 0; s < nS; ++s) {
      const float* r = mFloatOperations[s].mRotation;
      const float* tr = mFloatOperations[s].mTranslation;
      *out++ = r[0] * x + r[1] * y + r[2] * z + tr[0] + lt[0];
      *out++ = r[3] * x + r[4] * y + r[5] * z + tr[1] + lt[1];
      *out++ = r[6] * x + r[7] * y + r[8] * z + tr[2] + lt[2];
    }
  }
  const int direct = nT * nS;
  if (!mIsCentrosymmetric || noCentre) return direct;
  const float cx = mFloatInversionTranslation[0];
  const float cy = mFloatInversionTranslation[1];
  const float cz = mFloatInversionTranslation[2];
  for (int i = 0; i < direct; ++i) {
    *out++ = cx - rows[3 * i];
    *out++ = cy - rows[3 * i + 1];
    *out++ = cz - rows[3 * i + 2];
  }
  return 2 * direct;
}

ZynMatrix<float> SpaceGroup::GetSymmetricPositions(float x, float y, float z, bool noCentre,
                                                   bool noTranslation, bool uniqueOnly) const {
  ZynMatrix<float> all(GetSymmetricPositionCount(noCentre, noTranslation), 3);
  const int n = FillSymmetricPositions(x, y, z, all.Data(), noCentre, noTranslation);
  if (!uniqueOnly) return all;
  float* p = all.Data();
  for (int i = 0; i < 3 * n; ++i) p[i] = WrapIntoCell(p[i]);
  // A row is compared with every earlier row, kept or not; no wrap-around in the comparison.
  std::vector<int> kept;
  for (int i = 0; i < n; ++i) {
    bool repeated = false;
    for (int j = 0; j < i && !repeated; ++j)
      repeated = std::fabs(p[3 * i] - p[3 * j]) < 1e-5f && std::fabs(p[3 * i + 1] - p[3 * j + 1]) < 1e-5f &&
                 std::fabs(p[3 * i + 2] - p[3 * j + 2]) < 1e-5f;
    if (!repeated) kept.push_back(i);
  }
  ZynMatrix<float> unique(static_cast<long>(kept.size()), 3);
  for (size_t i = 0; i < kept.size(); ++i)
    for (int j = 0; j < 3; ++j) unique(static_cast<long>(i), j) = p[3 * kept[i] + j];
  return unique;
}

int SpaceGroup::GetReflectionEquivalence(float h1, float k1, float l1, float h2, float k2, float l2) const {
  int result = 0;
  for (int s = 0; s < mOperationSet.mSeitzMatrixCount; ++s) {
    float h, k, l;
    RowTimesRotation(mOperationSet.mSeitzMatrices[s].mRotation, h2, k2, l2, h, k, l);
    if (AbsDiffSum(h, k, l, h1, k1, l1) < 0.001f) return 1;
    if (AbsSumSum(h, k, l, h1, k1, l1) < 0.001f) result = 2;
  }
  if (result == 2 && mIsCentrosymmetric) result = 1;
  return result;
}

ZynMatrix<float> SpaceGroup::GetEquivalentReflections(float h, float k, float l, bool excludeFriedel,
                                                      bool forceFriedel) const {
  float list[kMaxSeitzMatrices][3];
  int n = 0;
  for (int s = 0; s < mOperationSet.mSeitzMatrixCount; ++s) {
    float h2, k2, l2;
    RowTimesRotation(mOperationSet.mSeitzMatrices[s].mRotation, h, k, l, h2, k2, l2);
    bool known = false;
    for (int i = 0; i < n && !known; ++i)
      known = AbsDiffSum(h2, k2, l2, list[i][0], list[i][1], list[i][2]) < 0.001f ||
              AbsSumSum(h2, k2, l2, list[i][0], list[i][1], list[i][2]) < 0.001f;
    if (known) continue;
    list[n][0] = h2;
    list[n][1] = k2;
    list[n][2] = l2;
    ++n;
  }
  const bool friedel = (mIsCentrosymmetric || forceFriedel) && !excludeFriedel;
  ZynMatrix<float> result(friedel ? 2 * n : n, 3);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < 3; ++j) {
      result(i, j) = list[i][j];
      if (friedel) result(n + i, j) = -list[i][j];
    }
  return result;
}

bool SpaceGroup::IsSystematicallyAbsent(float h, float k, float l) const {
  const SymmetryOperationSet& set = mOperationSet;
  // The whole turns added keep the argument positive for every phase that can occur.
  const float turns = 3 * (std::fabs(h) + std::fabs(k) + std::fabs(l));
  auto isExtinguishing = [&](float h2, float k2, float l2, float phase) {
    float f = turns + phase + 0.001f;
    f -= std::floor(f);
    return AbsDiffSum(h2, k2, l2, h, k, l) < 0.01f && f > 0.01f;
  };
  const std::int32_t* c = set.mInversionTranslation;
  for (int s = 0; s < set.mSeitzMatrixCount; ++s) {
    const SeitzMatrix& m = set.mSeitzMatrices[s];
    float h2, k2, l2;
    RowTimesRotation(m.mRotation, h, k, l, h2, k2, l2);
    const float p0 = h * m.mTranslation[0] + k * m.mTranslation[1] + l * m.mTranslation[2];
    for (int t = 0; t < set.mLatticeTranslationCount; ++t) {
      const std::int32_t* lt = set.mLatticeTranslations[t];
      const float p = p0 + h * lt[0] + k * lt[1] + l * lt[2];
      if (isExtinguishing(h2, k2, l2, p / 12)) return true;
      if (mIsCentrosymmetric &&
          isExtinguishing(-h2, -k2, -l2, (c[0] * -h2 + c[1] * -k2 + c[2] * -l2 - p) / 12))
        return true;
    }
  }
  return false;
}

int SpaceGroup::CountInvariantOperations(float h, float k, float l) const {
  int count = 0;
  for (int s = 0; s < mOperationSet.mSeitzMatrixCount; ++s) {
    float h2, k2, l2;
    RowTimesRotation(mOperationSet.mSeitzMatrices[s].mRotation, h, k, l, h2, k2, l2);
    if (AbsDiffSum(h, k, l, h2, k2, l2) < 0.001f) ++count;
  }
  return count;
}

void SpaceGroup::Print() const {
  StreamFormatGuard guard(std::cout);
  const SymmetryOperationSet& set = mOperationSet;
  std::cout << "SpaceGroup:" << std::endl;
  std::cout << "  Schoenflies symbol = " << TextOrNotTabulated(mSettingName.mSchoenflies) << std::endl;
  std::cout << "  Hermann-Maugin symbol = " << TextOrNotTabulated(mSettingName.mHermannMauguin) << std::endl;
  std::cout << "  Hall symbol = " << TextOrNotTabulated(mSettingName.mHall) << std::endl;
  std::cout << "  SgNumber = " << GetNumber() << std::endl;
  std::cout << "  Number of Seitz Matrix = " << set.mSeitzMatrixCount << std::endl;
  std::cout << "  Number of Translation Vectors = " << set.mLatticeTranslationCount << std::endl;
  std::cout << "  List of Seitz Matrices : " << std::endl;
  for (int s = 0; s < set.mSeitzMatrixCount; ++s) {
    const char* text = RTMx2XYZ(set.mSeitzMatrices[s], 1, 12, false, false, true, nullptr, nullptr, 80);
    std::cout << "    " << (text != nullptr ? text : "(operation too long to write)") << std::endl;
  }
  if (mIsCentrosymmetric) {
    const std::int32_t* c = set.mInversionTranslation;
    std::cout << "  There is an inversion center at " << c[0] / 12.0 * 0.5 << " " << c[1] / 12.0 * 0.5 << " "
              << c[2] / 12.0 * 0.5 << std::endl;
  }
  if (set.mLatticeTranslationCount > 0) {
    std::cout << "  List of Translation vectors :" << std::endl;
    for (int t = 0; t < set.mLatticeTranslationCount; ++t) {
      const std::int32_t* lt = set.mLatticeTranslations[t];
      std::cout << "     " << lt[0] / 12.0f << "," << lt[1] / 12.0f << "," << lt[2] / 12.0f << std::endl;
    }
  }
}

// ============================================================ AsymmetricUnit

void AsymmetricUnit::FitToSpaceGroup(const SpaceGroup& group) {
  *this = AsymmetricUnit();
  if (group.GetNumber() == 1) return;

  // All symmetric copies of the 13^3 test points, wrapped into the cell once.
  constexpr int kSteps = 13;
  const int perPoint = group.GetSymmetricPositionCount();
  std::vector<float> copies(static_cast<size_t>(kSteps * kSteps * kSteps) * perPoint * 3);
  float* out = copies.data();
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j)
      for (int k = 0; k < kSteps; ++k) {
        const float x = float(i) / kSteps + 0.01f;
        const float y = float(j) / kSteps + 0.01f;
        const float z = float(k) / kSteps + 0.01f;
        const int n = group.FillSymmetricPositions(x, y, z, out);
        for (int m = 0; m < 3 * n; ++m) {
          const float v = out[m] + 10;
          out[m] = v - std::floor(v);
        }
        out += 3 * n;
      }
  const size_t pointCount = copies.size() / (3 * static_cast<size_t>(perPoint));

  auto holdsEveryPoint = [&](float fx, float fy, float fz) {
    for (size_t p = 0; p < pointCount; ++p) {
      const float* c = copies.data() + 3 * perPoint * p;
      bool found = false;
      for (int m = 0; m < perPoint && !found; ++m)
        found = c[3 * m] < fx && c[3 * m + 1] < fy && c[3 * m + 2] < fz;
      if (!found) return false;
    }
    return true;
  };

  const float limits[] = {1.0f / 8, 1.0f / 6, 1.0f / 4, 1.0f / 3, 1.0f / 2, 2.0f / 3, 3.0f / 4, 1.0f};
  float bestVolume = 1;
  for (float fx : limits)
    for (float fy : limits)
      for (float fz : limits) {
        const float volume = fx * fy * fz;
        if (volume - 0.0001f > bestVolume) break;
        if (!holdsEveryPoint(fx, fy, fz)) continue;
        // Equal volumes are tested too, so the box found last wins a tie.
        mXMax = fx;
        mYMax = fy;
        mZMax = fz;
        bestVolume = volume;
        break;
      }
}

} // namespace Marvane
