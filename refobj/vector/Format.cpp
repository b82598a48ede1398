/*
 * Writes numbers and text in columns for reports; a width is only a minimum for numbers, while
 * FormatString pads or cuts its text at construction.
 */
#include "refobj/vector/Format.h"

#include <iomanip>

void WriteFormattedFloat(std::ostream& os, float value, int width, int precision) {
  // The width holds for the next output only, so it is set each time: 3.14159 with width 10 and
  // precision 4 gives four spaces and 3.1416.
  os << std::right << std::fixed << std::setprecision(precision) << std::showpoint << std::setw(width) << value;
}

std::ostream& operator<<(std::ostream& os, const FormatInt& f) {
  os << std::right << std::setw(f.mWidth) << f.mValue << " ";
  return os;
}

std::ostream& operator<<(std::ostream& os, const FormatFloat& f) {
  WriteFormattedFloat(os, f.mValue, f.mWidth, f.mPrecision);
  os << " ";
  return os;
}

FormatString::FormatString(const std::string& text, unsigned width) : mText(text), mWidth(width) {
  if (mText.size() < width) mText.append(width - mText.size(), ' ');
  else if (mText.size() > width) mText.resize(width);
}

std::ostream& operator<<(std::ostream& os, const FormatString& f) {
  os << f.mText;
  return os;
}
