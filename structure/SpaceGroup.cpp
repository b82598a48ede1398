/*
 * Turns a space-group symbol into symmetry operations and works out from them equivalent
 * positions, equivalent and absent reflections, and a small box of the cell that still holds a
 * copy of each test point. Building comes first: BuildFromSymbol fills the integer operation set,
 * then the flags, then the float copies, and then fits the box, which itself asks the group for
 * positions. The position loops read the float copies, while the reflection methods read the
 * integer set, whose translations count in twelfths of a cell edge. A symbol that cannot be read
 * sends the build back to the previous one.
 */
#include "structure/SpaceGroup.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "refobj/MarvaneException.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"

namespace Marvane {

namespace {

// Shown in place of a setting-name text when no tabulated setting matched.
const char* const kNotTabulated = "(not tabulated)";

const char* TextOrNotTabulated(const char* text) { return text != nullptr ? text : kNotTabulated; }

// (h, k, l) R: the row vector times the rotation.
inline void RowTimesRotation(const std::int32_t* rotation, float h, float k, float l, float& h2, float& k2,
                             float& l2) {
  // The matrix is stored row by row, so a row vector meets its columns (0, 3, 6), whereas
  // positions use its rows. For -y, x-y, z the rows are (0 -1 0), (1 -1 0), (0 0 1), and (1, 0, 0)
  // becomes (0, -1, 0).
  h2 = rotation[0] * h + rotation[3] * k + rotation[6] * l;
  k2 = rotation[1] * h + rotation[4] * k + rotation[7] * l;
  l2 = rotation[2] * h + rotation[5] * k + rotation[8] * l;
}

inline float SumOfAbsoluteDifferences(float h1, float k1, float l1, float h2, float k2, float l2) {
  return std::fabs(h1 - h2) + std::fabs(k1 - k2) + std::fabs(l1 - l2);
}

// Near zero when one reflection is the negative of the other, which is how the callers recognise a
// Friedel mate.
inline float SumOfAbsoluteSums(float h1, float k1, float l1, float h2, float k2, float l2) {
  return std::fabs(h1 + h2) + std::fabs(k1 + k2) + std::fabs(l1 + l2);
}

} // namespace

// ================================================================ SpaceGroup

SpaceGroup::SpaceGroup() { BuildFromSymbol(mSymbol); }

void SpaceGroup::SetSymbol(const std::string& symbol) { BuildFromSymbol(symbol); }

void SpaceGroup::BuildFromSymbol(const std::string& symbol) {
  InformUser("Initializing spacegroup: " + symbol);
  // The set is rebuilt from P1 on each call, so no operation of the previous group can survive
  // into the new one.
  ResetOperationSetToP1(mOperationSet);
  // A tabulated match wins over reading the text as a Hall symbol; the Hall reading is tried on
  // the user's text when the table has no entry for it.
  if (LookUpTabulatedSymbol('A', symbol, mSettingName) > 0) {
    // The kit's own Hall texts always read.
    ReadHallSymbol(mSettingName.mHall, mOperationSet, true);
  } else if (ReadHallSymbol(symbol, mOperationSet, true) < 1) {
    std::cout << "An Error occured ! Cannot build SpaceGroup Info :";
    std::cout << "Cannot understand Spacegroup Symbol !";
    // The stored symbol was understood before; "P1" guards against a loop
    // should it ever fail now.
    BuildFromSymbol(symbol != mSymbol ? mSymbol : std::string("P1"));
    // The nested build has sent its own messages by now, so the failure is the last thing the user
    // is told.
    InformUser("Could not understand spacegroup symbol: " + symbol);
    // The nested build has already set every field. Going on from here would store the unreadable
    // symbol in mSymbol and lose the one to fall back on.
    return;
  } else {
    IdentifyTabulatedSetting(mOperationSet, mSettingName);
  }
  // Stored only once the operations are known to be good, because a failed build relies on mSymbol
  // still naming the previous group.
  mSymbol = symbol;
  mIsCentrosymmetric = mOperationSet.mInversionFlag == 2;
  const std::int32_t* centre = mOperationSet.mInversionTranslation;
  // The inversion x -> c - x leaves c/2 in place, so the centre is at the origin when c is zero. A
  // group without a centre also gets true here.
  mIsInversionCentreAtOrigin = !mIsCentrosymmetric || (centre[0] == 0 && centre[1] == 0 && centre[2] == 0);
  // Must come before the box is fitted: FitToSpaceGroup calls FillSymmetricPositions on this
  // object, which reads these floats and mIsCentrosymmetric.
  CacheFloatOperations();
  mAsymmetricUnit.FitToSpaceGroup(*this);
  mUniqueAxisIndex = FindUniqueAxisIndex();
  Print();
  // Whatever compares its own clock with this one, such as the matrices of UnitCell, now sees its
  // results as out of date.
  mClock.Tick();
  InformUser("Initializing spacegroup: " + symbol + "... Done");
}

// Entries beyond the current counts keep values from an earlier, larger group, so loops over the
// float arrays must stop at the counts held in mOperationSet.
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
  const int number = GetNumber();
  if (number < 3 || number > 15) return 0;
  // Monoclinic Hall symbols name their axis ("P 2y", "-C 2yc"); none means z.
  for (const char* character = mSettingName.mHall; character != nullptr && *character != 0; ++character) {
    // The first axis letter decides. In "-C 2yc" the characters '-', 'C', ' ' and '2' are passed
    // over and 'y' gives 1.
    if (*character == 'x') return 0;
    if (*character == 'y') return 1;
    if (*character == 'z') return 2;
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

// Must agree with the loops of FillSymmetricPositions, since callers size their buffers with it.
// With 2 Seitz matrices, 2 lattice translations and a centre it gives 8; noCentre halves that to
// 4, and noTranslation as well leaves 2.
int SpaceGroup::GetSymmetricPositionCount(bool noCentre, bool noTranslation) const {
  const int translationCount = noTranslation ? 1 : mOperationSet.mLatticeTranslationCount;
  const int inversionCount = (mIsCentrosymmetric && !noCentre) ? 2 : 1;
  return mOperationSet.mSeitzMatrixCount * translationCount * inversionCount;
}

int SpaceGroup::FillSymmetricPositions(float x, float y, float z, float* rows, bool noCentre,
                                       bool noTranslation) const {
  // With noTranslation the loop stops after entry 0, which is the zero translation, so the rows
  // are then R x + T alone.
  const int translationCount = noTranslation ? 1 : mOperationSet.mLatticeTranslationCount;
  const int seitzCount = mOperationSet.mSeitzMatrixCount;
  float* out = rows;
  for (int t = 0; t < translationCount; ++t) {
    const float* latticeTranslation = mFloatLatticeTranslations[t];
    for (int s = 0; s < seitzCount; ++s) {
      const float* rotation = mFloatOperations[s].mRotation;
      const float* translation = mFloatOperations[s].mTranslation;
      *out++ = rotation[0] * x + rotation[1] * y + rotation[2] * z + translation[0] + latticeTranslation[0];
      *out++ = rotation[3] * x + rotation[4] * y + rotation[5] * z + translation[1] + latticeTranslation[1];
      *out++ = rotation[6] * x + rotation[7] * y + rotation[8] * z + translation[2] + latticeTranslation[2];
    }
  }
  const int direct = translationCount * seitzCount;
  if (!mIsCentrosymmetric || noCentre) return direct;
  const float centreX = mFloatInversionTranslation[0];
  const float centreY = mFloatInversionTranslation[1];
  const float centreZ = mFloatInversionTranslation[2];
  // The second half is made from the rows just written, so row direct + i is the inverse of row i.
  // With c = 0.5, a coordinate of 0.1 gives 0.4.
  for (int i = 0; i < direct; ++i) {
    *out++ = centreX - rows[3 * i];
    *out++ = centreY - rows[3 * i + 1];
    *out++ = centreZ - rows[3 * i + 2];
  }
  return 2 * direct;
}

ZynMatrix<float> SpaceGroup::GetSymmetricPositions(float x, float y, float z, bool noCentre,
                                                   bool noTranslation, bool uniqueOnly) const {
  // Sized with the same two flags that are passed on below, because the fill writes through a bare
  // pointer and checks no bounds.
  ZynMatrix<float> all(GetSymmetricPositionCount(noCentre, noTranslation), 3);
  const int count = FillSymmetricPositions(x, y, z, all.Data(), noCentre, noTranslation);
  if (!uniqueOnly) return all;
  float* values = all.Data();
  for (int i = 0; i < 3 * count; ++i) values[i] = WrapIntoCell(values[i]);
  // A row is compared with every earlier row, kept or not; no wrap-around in the comparison.
  std::vector<int> kept;
  // Comparing with dropped rows too lets near-equal rows chain: coordinates 0, 0.8e-5 and 1.6e-5
  // leave only the first. Because the ends of the cell are not joined, 0.999999 and 0.000001 stay
  // two rows.
  for (int i = 0; i < count; ++i) {
    bool repeated = false;
    for (int j = 0; j < i && !repeated; ++j)
      repeated = std::fabs(values[3 * i] - values[3 * j]) < 1e-5f &&
                 std::fabs(values[3 * i + 1] - values[3 * j + 1]) < 1e-5f &&
                 std::fabs(values[3 * i + 2] - values[3 * j + 2]) < 1e-5f;
    if (!repeated) kept.push_back(i);
  }
  ZynMatrix<float> unique(static_cast<long>(kept.size()), 3);
  for (size_t i = 0; i < kept.size(); ++i)
    for (int j = 0; j < 3; ++j) unique(static_cast<long>(i), j) = values[3 * kept[i] + j];
  return unique;
}

int SpaceGroup::GetReflectionEquivalence(float h1, float k1, float l1, float h2, float k2, float l2) const {
  int result = 0;
  for (int s = 0; s < mOperationSet.mSeitzMatrixCount; ++s) {
    float h, k, l;
    RowTimesRotation(mOperationSet.mSeitzMatrices[s].mRotation, h2, k2, l2, h, k, l);
    // A direct match settles the answer at once, but a match with the negative is only noted,
    // since a later matrix may still give a direct one. In P1, (1, 2, 3) and (-1, -2, -3) differ
    // by 12 and sum to 0, so the result is 2.
    if (SumOfAbsoluteDifferences(h, k, l, h1, k1, l1) < 0.001f) return 1;
    if (SumOfAbsoluteSums(h, k, l, h1, k1, l1) < 0.001f) result = 2;
  }
  // A centre turns the Friedel mate into a true equivalent. Lattice translations play no part
  // here, as they shift phases and leave the indices alone.
  if (result == 2 && mIsCentrosymmetric) result = 1;
  return result;
}

ZynMatrix<float> SpaceGroup::GetEquivalentReflections(float h, float k, float l, bool excludeFriedel,
                                                      bool forceFriedel) const {
  // Each Seitz matrix adds at most one row, so this fixed size is enough.
  float list[kMaxSeitzMatrices][3];
  int n = 0;
  for (int s = 0; s < mOperationSet.mSeitzMatrixCount; ++s) {
    float h2, k2, l2;
    RowTimesRotation(mOperationSet.mSeitzMatrices[s].mRotation, h, k, l, h2, k2, l2);
    bool known = false;
    for (int i = 0; i < n && !known; ++i)
      known = SumOfAbsoluteDifferences(h2, k2, l2, list[i][0], list[i][1], list[i][2]) < 0.001f ||
              SumOfAbsoluteSums(h2, k2, l2, list[i][0], list[i][1], list[i][2]) < 0.001f;
    if (known) continue;
    list[n][0] = h2;
    list[n][1] = k2;
    list[n][2] = l2;
    ++n;
  }
  // excludeFriedel overrides both the centre and forceFriedel. When the mates are added, row n + i
  // is the negative of row i.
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
    // The 0.001 absorbs rounding: a phase that comes out just under a whole turn would otherwise
    // leave a fraction near 1 and count as absent. With it, a whole turn leaves about 0.001 and
    // half a turn about 0.501, on either side of the 0.01 limit.
    float fraction = turns + phase + 0.001f;
    fraction -= std::floor(fraction);
    return SumOfAbsoluteDifferences(h2, k2, l2, h, k, l) < 0.01f && fraction > 0.01f;
  };
  const std::int32_t* centre = set.mInversionTranslation;
  for (int s = 0; s < set.mSeitzMatrixCount; ++s) {
    const SeitzMatrix& operation = set.mSeitzMatrices[s];
    float h2, k2, l2;
    RowTimesRotation(operation.mRotation, h, k, l, h2, k2, l2);
    // Phases are summed in twelfths and divided by 12 in the test. For -x, -y, z+1/2 the
    // translation is (0, 0, 6): (0, 0, 3) gives 18/12, a turn and a half, and is absent; (0, 0, 2)
    // gives exactly one turn and is not.
    const float operationPhase =
        h * operation.mTranslation[0] + k * operation.mTranslation[1] + l * operation.mTranslation[2];
    // The identity combined with a centring translation yields the lattice absences: for (6, 6,
    // 0), the reflection (1, 0, 0) has phase 6/12 and is absent.
    for (int t = 0; t < set.mLatticeTranslationCount; ++t) {
      const std::int32_t* latticeTranslation = set.mLatticeTranslations[t];
      const float phase =
          operationPhase + h * latticeTranslation[0] + k * latticeTranslation[1] + l * latticeTranslation[2];
      if (isExtinguishing(h2, k2, l2, phase / 12)) return true;
      // The inverted operation has rotation -R and translation c - T - t. Its phase should use h .
      // c, and the negated row can stand in for h because the test accepts it only when the two
      // are equal.
      if (mIsCentrosymmetric &&
          isExtinguishing(-h2, -k2, -l2, (centre[0] * -h2 + centre[1] * -k2 + centre[2] * -l2 - phase) / 12))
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
    // Only the Seitz matrices are counted, not the centre or the lattice translations. The
    // reflection (0, 0, 0) is left unchanged by all of them.
    if (SumOfAbsoluteDifferences(h, k, l, h2, k2, l2) < 0.001f) ++count;
  }
  return count;
}

void SpaceGroup::Print() const {
  ConsoleText out;  // the whole description, written together
  const SymmetryOperationSet& set = mOperationSet;
  out << "SpaceGroup:" << '\n';
  out << "  Schoenflies symbol = " << TextOrNotTabulated(mSettingName.mSchoenflies) << '\n';
  out << "  Hermann-Maugin symbol = " << TextOrNotTabulated(mSettingName.mHermannMauguin) << '\n';
  out << "  Hall symbol = " << TextOrNotTabulated(mSettingName.mHall) << '\n';
  out << "  SgNumber = " << GetNumber() << '\n';
  out << "  Number of Seitz Matrix = " << set.mSeitzMatrixCount << '\n';
  out << "  Number of Translation Vectors = " << set.mLatticeTranslationCount << '\n';
  out << "  List of Seitz Matrices : " << '\n';
  for (int s = 0; s < set.mSeitzMatrixCount; ++s) {
    const char* text = RTMx2XYZ(set.mSeitzMatrices[s], 1, 12, false, false, true, nullptr, nullptr, 80);
    out << "    " << (text != nullptr ? text : "(operation too long to write)") << '\n';
  }
  if (mIsCentrosymmetric) {
    const std::int32_t* centre = set.mInversionTranslation;
    // The stored translation is c in x -> c - x, so the fixed point is half of it: (6, 0, 0) is
    // printed as 0.25 0 0.
    out << "  There is an inversion center at " << centre[0] / 12.0 * 0.5 << " " << centre[1] / 12.0 * 0.5 << " "
        << centre[2] / 12.0 * 0.5 << '\n';
  }
  if (set.mLatticeTranslationCount > 0) {
    out << "  List of Translation vectors :" << '\n';
    for (int t = 0; t < set.mLatticeTranslationCount; ++t) {
      const std::int32_t* translation = set.mLatticeTranslations[t];
      out << "     " << translation[0] / 12.0f << "," << translation[1] / 12.0f << "," << translation[2] / 12.0f
          << '\n';
    }
  }
}

// ============================================================ AsymmetricUnit

void AsymmetricUnit::FitToSpaceGroup(const SpaceGroup& group) {
  *this = AsymmetricUnit();
  // The reset above has already given the whole cell. A group with number 0 is not stopped here
  // and goes through the search.
  if (group.GetNumber() == 1) return;

  // All symmetric copies of the 13^3 test points, wrapped into the cell once.
  constexpr int kSteps = 13;
  // Counted with the default flags, like the fill below, so each test point owns exactly this many
  // rows and can be found by stride.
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
        for (int coordinate = 0; coordinate < 3 * n; ++coordinate) {
          // Adding a whole number leaves the fraction as it was: -0.3 becomes 9.7 and then 0.7.
          // The results are below 1, so the box with all limits at 1 passes for any group and the
          // search cannot come out empty.
          const float shifted = out[coordinate] + 10;
          out[coordinate] = shifted - std::floor(shifted);
        }
        out += 3 * n;
      }
  const size_t pointCount = copies.size() / (3 * static_cast<size_t>(perPoint));

  auto holdsEveryPoint = [&](float xLimit, float yLimit, float zLimit) {
    for (size_t point = 0; point < pointCount; ++point) {
      const float* pointCopies = copies.data() + 3 * perPoint * point;
      bool found = false;
      for (int copy = 0; copy < perPoint && !found; ++copy)
        found = pointCopies[3 * copy] < xLimit && pointCopies[3 * copy + 1] < yLimit &&
                pointCopies[3 * copy + 2] < zLimit;
      if (!found) return false;
    }
    return true;
  };

  // Must stay in rising order, because both breaks below assume that a further z limit only makes
  // the box larger.
  const float limits[] = {1.0f / 8, 1.0f / 6, 1.0f / 4, 1.0f / 3, 1.0f / 2, 2.0f / 3, 3.0f / 4, 1.0f};
  float bestVolume = 1;
  for (float xLimit : limits)
    for (float yLimit : limits)
      for (float zLimit : limits) {
        const float volume = xLimit * yLimit * zLimit;
        // The small margin lets boxes of equal volume through despite rounding. In P-1 the boxes
        // halved along x, y and z all have volume 1/2, and the one halved along z, tried last, is
        // kept.
        if (volume - 0.0001f > bestVolume) break;
        if (!holdsEveryPoint(xLimit, yLimit, zLimit)) continue;
        // Equal volumes are tested too, so the box found last wins a tie.
        mXMax = xLimit;
        mYMax = yLimit;
        mZMax = zLimit;
        bestVolume = volume;
        break;
      }
}

} // namespace Marvane
