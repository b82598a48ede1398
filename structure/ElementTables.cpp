#include "structure/ElementTables.h"

#include "refobj/vector/NumericHelpers.h"

namespace Marvane {

// Characteristic lines of the usual anodes: A1 and A2 are K-alpha1 and
// K-alpha2, the bare symbol the weighted mean K-alpha wavelength.
const XRayTubeEntry gXRayTubeTable[] = {
    {"CrA1", 2.2897f},  {"CrA2", 2.29361f}, {"Cr", 2.2909f},
    {"FeA1", 1.93604f}, {"FeA2", 1.93998f}, {"Fe", 1.9373f},
    {"CuA1", 1.54056f}, {"CuA2", 1.54439f}, {"Cu", 1.5418f},
    {"MoA1", 0.7093f},  {"MoA2", 0.71359f}, {"Mo", 0.7107f},
    {"AgA1", 0.55941f}, {"AgA2", 0.5638f},  {"Ag", 0.5608f},
    {nullptr, 0.f},
};

namespace {

// Room for the normalised whole label, used to tell its element.
constexpr int kFullLabelSize = 32;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Upper-cased element letters of a label: its leading letters, without the
// suffix "VAL" of the valence forms ("Cval" is carbon, "Sival" silicon).
// Writes at most size-1 characters.
void ElementLetters(const char* label, char* out, int size) {
  int length = 0;
  while (length < size - 1 && IsLetter(label[length])) {
    out[length] = ToUpper(label[length]);
    ++length;
  }
  if (length > 3 && out[length - 3] == 'V' && out[length - 2] == 'A' && out[length - 1] == 'L') length -= 3;
  out[length] = '\0';
}

bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

const char* RowLabel(const PeriodicTableEntry& row) { return row.mSymbol; }
const char* RowLabel(const FiveGaussianEntry& row) { return row.mLabel; }
const char* RowLabel(const AtomRadiusEntry& row) { return row.mLabel; }
const char* RowLabel(const NeutronLengthEntry& row) { return row.mLabel; }
const char* RowLabel(const AnomalousTableEntry& row) { return row.mLabel; }

// A five-Gaussian row of zeros stands for "no coefficients".
bool HoldsData(const FiveGaussianEntry& row) {
  if (row.mC != 0.f) return true;
  for (int i = 0; i < 5; ++i)
    if (row.mB[i] != 0.f || row.mA[i] != 0.f) return true;
  return false;
}
template <class Row>
bool HoldsData(const Row&) {
  return true;
}

struct SearchRules {
  int mSize;                  // normalisation buffer size, bounds the label length read
  bool mDigitMayEndPrefix;    // false: a partial match must not end on a digit (Fe2- is not Fe2+)
  bool mDeuteriumAsHydrogen;  // a bare D is looked up as H
};

// Walks the table in order: an exact match is returned at once, otherwise the
// longest agreeing prefix wins (the earliest row on a tie), provided the row
// belongs to the label's own element.
template <class Row>
const Row* BestMatch(const Row* table, const char* label, int exact, const SearchRules& rules) {
  char key[kFullLabelSize];
  NormaliseElementLabel(label, exact, key, rules.mSize);
  if (key[0] == '\0') return nullptr;
  if (rules.mDeuteriumAsHydrogen && key[0] == 'D' && key[1] == '\0') key[0] = 'H';

  char full[kFullLabelSize];
  NormaliseElementLabel(label, 0, full, kFullLabelSize);
  char element[kFullLabelSize];
  ElementLetters(full, element, kFullLabelSize);

  const Row* best = nullptr;
  int bestCount = 0;
  for (const Row* row = table; RowLabel(*row) != nullptr; ++row) {
    const char* rowLabel = RowLabel(*row);
    int count = 0;
    while (key[count] != '\0' && rowLabel[count] != '\0' && key[count] == ToUpper(rowLabel[count])) ++count;
    if (key[count] == '\0' && rowLabel[count] == '\0') return HoldsData(*row) ? row : nullptr;
    if (exact != 0 || count == 0) continue;
    if (count == 1 && IsLetter(rowLabel[1])) continue;  // "C" must not select "Ca"
    if (count <= bestCount) continue;
    if (!rules.mDigitMayEndPrefix && IsDigit(key[count - 1])) continue;
    char rowElement[kFullLabelSize];
    ElementLetters(rowLabel, rowElement, kFullLabelSize);
    if (!SameText(element, rowElement)) continue;  // never a shorter, different symbol
    best = row;
    bestCount = count;
  }
  if (exact != 0 || best == nullptr || !HoldsData(*best)) return nullptr;
  return best;
}

} // namespace

void NormaliseElementLabel(const char* label, int exact, char* out, int size) {
  if (out == nullptr || size <= 0) return;
  out[0] = '\0';
  if (label == nullptr) return;
  const int room = size - 1;
  const char* cursor = label;
  while (IsBlank(*cursor)) ++cursor;
  int written = 0;
  char digit = '\0';
  while (written < room && *cursor != '\0') {
    const char c = *cursor;
    if (IsBlank(c)) break;
    if (IsDigit(c)) {
      if (digit != '\0') break;
      digit = c;
      ++cursor;
      continue;
    }
    if (c == '+' || c == '-') {
      if (written + 1 < room) out[written++] = digit != '\0' ? digit : '1';
      out[written++] = c;
      ++cursor;
      break;
    }
    if (digit != '\0') break;
    out[written++] = ToUpper(c);
    ++cursor;
  }
  if (exact != 0 && *cursor != '\0' && !IsBlank(*cursor)) written = 0;
  out[written] = '\0';
}

const PeriodicTableEntry* FindElement(const char* label, int exact) {
  return BestMatch(gPeriodicTable, label, exact, SearchRules{3, true, false});
}

const FiveGaussianEntry* FindFiveGaussian(const char* label, int exact) {
  return BestMatch(gFiveGaussianTable, label, exact, SearchRules{6, false, false});
}

const AtomRadiusEntry* FindAtomRadius(const char* label, int exact) {
  return BestMatch(gAtomRadiusTable, label, exact, SearchRules{5, false, false});
}

const NeutronLengthEntry* FindNeutronLength(const char* label, int exact) {
  return BestMatch(gNeutronTable, label, exact, SearchRules{3, false, false});
}

const AnomalousTableEntry* FindAnomalousTable(const char* label, int exact) {
  return BestMatch(gAnomalousTable, label, exact, SearchRules{5, false, true});
}

const XRayTubeEntry* FindXRayTube(const char* name) {
  if (name == nullptr) return nullptr;
  for (const XRayTubeEntry* row = gXRayTubeTable; row->mName != nullptr; ++row) {
    int i = 0;
    while (name[i] != '\0' && ToUpper(name[i]) == ToUpper(row->mName[i])) ++i;
    if (name[i] == '\0' && row->mName[i] == '\0') return row;
  }
  return nullptr;
}

void GetAnomalousTerms(const char* label, float energy, float& fPrime, float& fSecond) {
  fPrime = kAnomalousNoValue;
  fSecond = kAnomalousNoValue;
  if (!(energy > 0.f)) return;  // also refuses NaN
  const AnomalousTableEntry* table = FindAnomalousTable(label, 0);
  const PeriodicTableEntry* element = FindElement(label, 0);
  if (table == nullptr || element == nullptr) return;
  const AnomalousPoint* points = table->mPoints;
  int upperPoint = 1;
  while (points[upperPoint].mEnergy > 0.1f && points[upperPoint].mEnergy < energy) ++upperPoint;
  if (!(points[upperPoint].mEnergy > 0.f)) return;  // above the last tabulated energy
  const AnomalousPoint& below = points[upperPoint - 1];
  const AnomalousPoint& above = points[upperPoint];
  const float fraction = (energy - below.mEnergy) / (above.mEnergy - below.mEnergy);
  fSecond = below.mF2 + fraction * (above.mF2 - below.mF2);
  // Interpolating towards the marker would give a plausible but meaningless f1.
  if (below.mF1 == kAnomalousNoValue || above.mF1 == kAnomalousNoValue) return;
  fPrime = below.mF1 + fraction * (above.mF1 - below.mF1) - static_cast<float>(element->mAtomicNumber);
}

} // namespace Marvane
