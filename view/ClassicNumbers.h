// Numbers as the user types and reads them, always in the classic ("C")
// numeric locale, whatever locale the process or the toolkit has set.
//
// Parsing follows strtod/strtol: leading blanks are skipped, the longest
// leading number is taken and the rest of the text is ignored; a text that
// does not start with a number reads as 0. Formatting matches printf's
// conversions of the same name.
#pragma once

#include <string>

namespace Marvane {

// The leading floating-point number of text ("1.5e3abc" -> 1500, "abc" -> 0).
double ParseLeadingDouble(const std::string& text);
// The leading base-10 integer of text ("42.7" -> 42, "abc" -> 0); values
// beyond the range of long saturate as strtol does.
long ParseLeadingLong(const std::string& text);
// True when text starts (after blanks) with a number that strtod accepts.
bool StartsWithNumber(const std::string& text);

// The number that text is as a whole, blanks around it aside: an optional
// sign, digits with an optional decimal point (at least one digit), and an
// optional exponent ("e" or "E", an optional sign, digits). False, value
// untouched, for any other text ("8,48", "0.3abc", "", "inf", "0x10") and
// for a number beyond the range of double (too large, or so small that it
// would read as 0: "1e999", "1e-400").
bool ParseWholeDouble(const std::string& text, double& value);
// The base-10 integer that text is as a whole, blanks around it aside: an
// optional sign and digits. False, value untouched, for any other text
// ("2e3", "42.7", "") and for a number beyond the range of long.
bool ParseWholeLong(const std::string& text, long& value);

// printf "%f" (six decimals).
std::string FormatFixed(double value);
// printf "%.<decimals>f".
std::string FormatFixed(double value, int decimals);
// printf "%<width>.<decimals>f" (blanks on the left up to width).
std::string FormatFixed(double value, int width, int decimals);
// printf "%g".
std::string FormatGeneral(double value);
// printf "%ld".
std::string FormatLong(long value);

} // namespace Marvane
