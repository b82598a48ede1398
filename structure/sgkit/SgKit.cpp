// Operation-set records: reset to P1, the "x,y,z" writer, the error state and
// the full-group key used to compare two sets.
#include "structure/sgkit/SgKit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "structure/sgkit/SgKitInternal.h"

namespace Marvane {

namespace {
// One text per thread, so calls on different threads do not overwrite each other's message.
// SgKitErrorText returns a reference to it, whose content changes with the thread's next SetError.
thread_local std::string tErrorText;

// Appends "+a/b" (or "-a/b", or an integer) for numerator/denominator, reduced; nothing for 0.
void AppendFraction(std::string& out, long numerator, long denominator, bool decimal, bool withSign) {
  // Writing nothing for zero lets RTMx2XYZ see from the text length whether a coordinate is still
  // empty.
  if (numerator == 0) return;
  const bool negative = (numerator < 0);
  if (negative) numerator = -numerator;
  if (negative)
    out += '-';
  else if (withSign)
    out += '+';
  if (decimal) {
    char text[32];
    // %g keeps six significant digits, so 4/12 is written as 0.333333.
    std::snprintf(text, sizeof(text), "%g", double(numerator) / double(denominator));
    out += text;
    return;
  }
  // 9/12 becomes 3/4 and 12/12 becomes a plain 1. The denominator must be positive, which RTMx2XYZ
  // checks beforehand.
  const long divisor = std::gcd(numerator, denominator);
  numerator /= divisor;
  denominator /= divisor;
  out += std::to_string(numerator);
  if (denominator != 1) out += "/" + std::to_string(denominator);
}

// One coordinate's rotation part: "x-y", "-z", "2x", "1/2y".
void AppendRotationTerms(std::string& out, const std::int32_t* row, int base, bool lowerCase,
                         bool firstTerm) {
  static const char kLower[] = "xyz", kUpper[] = "XYZ";
  for (int j = 0; j < 3; ++j) {
    long numerator = row[j];
    if (numerator == 0) continue;
    const bool negative = (numerator < 0);
    if (negative) numerator = -numerator;
    // The first term gets no plus sign, but a minus is always written: the row (-1, 1, 0) with
    // base 1 gives "-x+y".
    out += negative ? "-" : (firstTerm ? "" : "+");
    // An entry equal to the base is a coefficient of 1 and is left out; 1 with base 2 gives "1/2".
    if (numerator != base) {
      const long divisor = std::gcd(numerator, long(base));
      out += std::to_string(numerator / divisor);
      if (base / divisor != 1) out += "/" + std::to_string(base / divisor);
    }
    out += lowerCase ? kLower[j] : kUpper[j];
    firstTerm = false;
  }
}
} // namespace

namespace SgKitDetail {

void SetError(const std::string& text) { tErrorText = text; }

// Uses four bits per number: the rotation entries, raised by 8, fill bits 0 to 35 and the
// translations mod 12 fill bits 36 to 47. So -1, 0 and 1 are stored as 7, 8 and 9. An entry
// outside -8 to 7 does not fit; the result is then false and packed is incomplete.
bool PackOperation(const int rotation[9], const int translation[3], std::uint64_t& packed) {
  packed = 0;
  for (int k = 0; k < 9; ++k) {
    if (rotation[k] < -8 || rotation[k] > 7) return false;
    packed |= std::uint64_t(rotation[k] + 8) << (4 * k);
  }
  for (int k = 0; k < 3; ++k) packed |= std::uint64_t(Mod12(translation[k])) << (36 + 4 * k);
  return true;
}

// Expands the set to all its operations, packs each one and sorts them, so two descriptions of one
// group give equal keys whatever their order or choice of representatives. The counts are clamped
// to the array sizes. An empty key means that a rotation entry could not be packed.
std::vector<std::uint64_t> FullGroupKey(const SymmetryOperationSet& set) {
  std::vector<std::uint64_t> key;
  const int latticeCount = std::clamp(int(set.mLatticeTranslationCount), 0, kMaxLatticeTranslations);
  const int seitzCount = std::clamp(int(set.mSeitzMatrixCount), 0, kMaxSeitzMatrices);
  const bool centrosymmetric = (set.mInversionFlag == 2);
  key.reserve(size_t(latticeCount) * seitzCount * (centrosymmetric ? 2 : 1));
  for (int l = 0; l < latticeCount; ++l) {
    for (int s = 0; s < seitzCount; ++s) {
      const SeitzMatrix& matrix = set.mSeitzMatrices[s];
      int rotation[9], translation[3];
      for (int k = 0; k < 3; ++k) translation[k] = matrix.mTranslation[k] + set.mLatticeTranslations[l][k];
      std::copy(matrix.mRotation, matrix.mRotation + 9, rotation);
      std::uint64_t packed;
      if (!PackOperation(rotation, translation, packed)) return {};
      key.push_back(packed);
      if (!centrosymmetric) continue;
      // Composes the inversion (-1, ti) with (R, t), which gives (-R, ti - t). The difference may
      // be negative; PackOperation reduces it mod 12.
      for (int k = 0; k < 9; ++k) rotation[k] = -rotation[k];
      for (int k = 0; k < 3; ++k) translation[k] = set.mInversionTranslation[k] - translation[k];
      if (!PackOperation(rotation, translation, packed)) return {};
      key.push_back(packed);
    }
  }
  std::sort(key.begin(), key.end());
  return key;
}

} // namespace SgKitDetail

const std::string& SgKitErrorText() { return tErrorText; }

void ResetOperationSetToP1(SymmetryOperationSet& set) {
  set = SymmetryOperationSet();
  set.mOperationCount = 1;
  set.mOperationCountPerLatticePoint = 1;
  set.mLatticeTranslationCount = 1;
  set.mInversionFlag = 1;
  set.mSeitzMatrixCount = 1;
  SeitzMatrix& identity = set.mSeitzMatrices[0];
  // Elements 0, 4 and 8 are the diagonal of the row-by-row matrix.
  identity.mRotation[0] = identity.mRotation[4] = identity.mRotation[8] = 1;
}

// Builds the whole text first and copies it only if it fits, so a null result leaves the buffer
// untouched. Without a buffer the text goes into one owned by the calling thread, which the next
// such call overwrites; bufferSize still limits the length then.
const char* RTMx2XYZ(const SeitzMatrix& matrix, int rotationBase, int translationBase,
                     bool decimal, bool translationFirst, bool lowerCase, const char* separator,
                     char* buffer, int bufferSize) {
  static constexpr int kOwnBufferSize = 128;
  thread_local char ownBuffer[kOwnBufferSize];
  if (rotationBase <= 0 || translationBase <= 0) return nullptr;
  if (separator == nullptr) separator = ",";
  if (buffer == nullptr) {
    buffer = ownBuffer;
    bufferSize = std::min(bufferSize, kOwnBufferSize);
  }
  std::string text;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text += separator;
    const std::size_t start = text.size();
    const std::int32_t* row = matrix.mRotation + 3 * i;
    if (translationFirst) {
      AppendFraction(text, matrix.mTranslation[i], translationBase, decimal, false);
      // The rotation terms need a leading plus only if a translation was written before them, as
      // in "1/2+x"; in the other order the fraction takes it, as in "x+1/2".
      AppendRotationTerms(text, row, rotationBase, lowerCase, text.size() == start);
    } else {
      AppendRotationTerms(text, row, rotationBase, lowerCase, true);
      AppendFraction(text, matrix.mTranslation[i], translationBase, decimal, text.size() != start);
    }
    // A coordinate with neither rotation terms nor translation would otherwise leave nothing
    // between the separators.
    if (text.size() == start) text += '0';
  }
  // The extra character is the terminating zero, which is copied along with the text.
  if (bufferSize <= 0 || text.size() + 1 > std::size_t(bufferSize)) return nullptr;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

} // namespace Marvane
