/*
 * Converts the texts of input fields into box limits or a position, and such values back into
 * texts. Both checks go through ReadDecimalField, which measures the number at the front of a text
 * and parses just that piece. They stop at the first field that fails and return a message and
 * caption for it, with the values read so far still in the result.
 */
#include "view/ViewLimitInput.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "refobj/vector/NumericHelpers.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {


// The length of the decimal number at text[start], 0 when there is none.
size_t DecimalNumberLength(const std::string& text, size_t start) {
  size_t i = start;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  // ".5" and "5." pass, while "-" or "." alone has no digit and counts as no number.
  if (digits == 0) return 0;
  // An exponent counts only when it has digits ("2e" reads as 2).
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i - start;
}

const char* const kAxisNames[3] = {"X", "Y", "Z"};

} // namespace

// Text after the number is ignored, so "0.5abc" reads as 0.5; on failure value keeps what it held.
bool ReadDecimalField(const std::string& text, float& value) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  const size_t length = DecimalNumberLength(text, start);
  if (length == 0) return false;
  const float read = static_cast<float>(ParseLeadingDouble(text.substr(start, length)));
  if (!std::isfinite(read)) return false;
  value = read;
  return true;
}

BoundingBoxInput CheckBoundingBoxFields(const std::array<std::string, 6>& fields) {
  BoundingBoxInput input;
  for (int axis = 0; axis < 3; ++axis) {
    const std::string name = kAxisNames[axis];
    float& low = input.box[2 * axis];
    float& high = input.box[2 * axis + 1];
    const bool lowRead = ReadDecimalField(fields[2 * axis], low);
    // The max field is read only after min succeeds, so when both are bad the message names min.
    const bool highRead = lowRead && ReadDecimalField(fields[2 * axis + 1], high);
    if (!lowRead || !highRead) {
      input.message = "Invalid value for " + name + (lowRead ? "max!" : "min!");
      input.caption = "Bounding volume error";
      return input;
    }
    // Compared as floats, so "1" and "1.00000001" are equal here.
    if (low == high) {
      input.message = "Sorry, " + name + "min must be less than " + name + "max!";
      input.caption = "Zero bounding volume";
      return input;
    }
    // A reversed pair is accepted: low and high refer into input.box, so 0.8 and 0.2 are stored as
    // 0.2 and 0.8.
    if (low > high) std::swap(low, high);
  }
  return input;
}

PositionInput CheckPositionFields(const std::array<std::string, 3>& fields) {
  PositionInput input;
  for (int axis = 0; axis < 3; ++axis) {
    if (!ReadDecimalField(fields[axis], input.position[axis])) {
      input.message = std::string("Invalid value for ") + kAxisNames[axis] + "!";
      input.caption = "Position error";
      return input;
    }
  }
  return input;
}

// Keeps the min, max order per axis that CheckBoundingBoxFields reads.
std::array<std::string, 6> BoundingBoxFieldTexts(const FractionalBox& box) {
  std::array<std::string, 6> texts;
  for (size_t i = 0; i < box.size(); ++i) texts[i] = FormatFixed(box[i]);
  return texts;
}

std::array<std::string, 3> PositionFieldTexts(const FractionalPosition& position) {
  std::array<std::string, 3> texts;
  for (size_t i = 0; i < position.size(); ++i) texts[i] = FormatFixed(position[i], 3);
  return texts;
}

} // namespace Marvane
