// Text between the library (UTF-8 std::string) and the toolkit (wxString).
//
// The toolkit's implicit conversions use the C library's locale, which turns
// any byte above 127 (a degree sign, an accented name) into an empty string;
// every GUI text therefore crosses over through these two functions.
#pragma once

#include <wx/string.h>

#include <string>

namespace Marvane {

inline wxString ToWx(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

inline std::string FromWx(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

} // namespace Marvane
