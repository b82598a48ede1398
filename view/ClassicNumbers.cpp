/*
 * Converts numbers to and from text under the "C" locale, so that the decimal separator is a point
 * whatever locale the program runs in. Parsing either passes the shared locale handle to strtod_l
 * or switches the thread's locale for the call, and all formatting goes through PrintfClassic,
 * which does the latter.
 */
#include "view/ClassicNumbers.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "refobj/vector/NumericHelpers.h"

namespace Marvane {
namespace {

// One "C" locale handle for the whole process, made on first use.
locale_t ClassicLocale() {
  // Initialised once even when several threads arrive together, and never freed, so the handle
  // stays valid until the program ends.
  static const locale_t handle = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return handle;
}

// Switches the calling thread to the classic locale for the scope's life
// (uselocale is per thread, so other threads are not affected).
class ClassicLocaleScope {
public:
  ClassicLocaleScope() : mPrevious(uselocale(ClassicLocale())) {}
  ~ClassicLocaleScope() { uselocale(mPrevious); }
  ClassicLocaleScope(const ClassicLocaleScope&) = delete;
  ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

private:
  locale_t mPrevious;
};

std::string PrintfClassic(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string PrintfClassic(const char* format, ...) {
  ClassicLocaleScope classic;
  char small[64];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  // Returns the full length needed, without the terminator, even when the text was cut: up to 63
  // characters fit in the buffer.
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  if (length < 0) {
    va_end(again);
    return text;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    text.assign(small, static_cast<size_t>(length));
  } else {  // "%f" of a huge value needs more than the small buffer
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(&text[0], text.size(), format, again);
    text.resize(static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

} // namespace

// Trailing text is ignored and text without a number gives 0: "1.5abc" gives 1.5. StartsWithNumber
// tells a real 0 from no number.
double ParseLeadingDouble(const std::string& text) {
  return strtod_l(text.c_str(), nullptr, ClassicLocale());
}

long ParseLeadingLong(const std::string& text) {
  ClassicLocaleScope classic;
  return std::strtol(text.c_str(), nullptr, 10);
}

bool StartsWithNumber(const std::string& text) {
  char* end = nullptr;
  strtod_l(text.c_str(), &end, ClassicLocale());
  return end != text.c_str();
}

bool ParseWholeDouble(const std::string& text, double& value) { return ParseFiniteNumber(TrimBlanks(text), value); }

bool ParseWholeLong(const std::string& text, long& value) { return ParseWholeNumber(TrimBlanks(text), value); }

std::string FormatFixed(double value) { return PrintfClassic("%f", value); }

std::string FormatFixed(double value, int decimals) {
  return PrintfClassic("%.*f", decimals, value);
}

// The width is a minimum, filled with blanks on the left: 3.14159 with width 8 and 3 decimals
// gives three blanks and "3.142".
std::string FormatFixed(double value, int width, int decimals) {
  return PrintfClassic("%*.*f", width, decimals, value);
}

std::string FormatGeneral(double value) { return PrintfClassic("%g", value); }

std::string FormatLong(long value) { return PrintfClassic("%ld", value); }

} // namespace Marvane
