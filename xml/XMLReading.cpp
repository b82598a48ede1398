#include "xml/XMLReading.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace Marvane {

namespace {
// No number the writer produces is longer; a longer token is not a number,
// and reading stops there instead of collecting a damaged file's text.
constexpr size_t kMaxNumberLength = 64;

[[noreturn]] void ThrowEndOfFile(const std::string& element) {
  throw MarvaneException("XML input: unexpected end of file inside <" + element + ">");
}

bool EndsToken(int c) { return c == '<' || std::isspace(static_cast<unsigned char>(c)); }

// The token after white space, up to (not including) white space, '<' or the
// end of the input. Empty at the end of the input.
std::string ReadToken(std::istream& is, const std::string& element) {
  std::string token;
  is >> std::ws;
  for (;;) {
    const int c = is.peek();
    if (c == std::char_traits<char>::eof() || EndsToken(c)) break;
    if (token.size() == kMaxNumberLength)
      throw MarvaneException("XML input: expected a number inside <" + element + ">, found \"" + token + "...\"");
    token += static_cast<char>(is.get());
  }
  // peek() at the end sets eofbit; the caller decides whether that is an error.
  return token;
}

template <class T>
bool ParseWhole(const std::string& text, T& value) {
  std::istringstream is(text);
  is.imbue(std::locale::classic());
  T parsed{};
  is >> parsed;
  if (is.fail()) return false;
  is >> std::ws;
  if (!is.eof()) return false;
  value = parsed;
  return true;
}

// What an output stream writes for values that are not finite numbers.
template <class T>
bool ParseSpecialFloat(const std::string& text, T& value) {
  if (text == "nan" || text == "-nan") {
    value = std::numeric_limits<T>::quiet_NaN();
    return true;
  }
  if (text == "inf" || text == "-inf") {
    value = text[0] == '-' ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    return true;
  }
  return false;
}

template <class T>
T ReadNumber(std::istream& is, const std::string& element) {
  const std::string token = ReadToken(is, element);
  if (token.empty()) {
    if (is.eof()) ThrowEndOfFile(element);
    throw MarvaneException("XML input: expected a number inside <" + element + ">");
  }
  T value{};
  if (!XMLParseNumber(token, value))
    throw MarvaneException("XML input: expected a number inside <" + element + ">, found \"" + token + "\"");
  return value;
}
} // namespace

bool XMLParseNumber(const std::string& text, float& value) {
  return ParseWhole(text, value) || ParseSpecialFloat(text, value);
}
bool XMLParseNumber(const std::string& text, double& value) {
  return ParseWhole(text, value) || ParseSpecialFloat(text, value);
}
bool XMLParseNumber(const std::string& text, long& value) { return ParseWhole(text, value); }
bool XMLParseNumber(const std::string& text, int& value) { return ParseWhole(text, value); }
bool XMLParseNumber(const std::string& text, unsigned& value) {
  // A minus sign would otherwise wrap around.
  return text.find('-') == std::string::npos && ParseWhole(text, value);
}

XMLZynTag XMLReadTag(std::istream& is, const std::string& element) {
  XMLZynTag tag;
  is >> tag;
  if (is.eof() || is.fail()) ThrowEndOfFile(element);
  return tag;
}

float XMLReadFloat(std::istream& is, const std::string& element) { return ReadNumber<float>(is, element); }

long XMLReadLong(std::istream& is, const std::string& element) { return ReadNumber<long>(is, element); }

bool XMLReadChildTag(std::istream& is, const std::string& element, XMLZynTag& tag) {
  for (;;) {
    tag = XMLReadTag(is, element);
    if (!tag.IsEndTag()) return true;
    if (tag.GetName() == element) return false;
  }
}

bool XMLAtTagOrEnd(std::istream& is) {
  is >> std::ws;
  return is.eof() || is.peek() == '<' || is.peek() == std::char_traits<char>::eof();
}

bool XMLParseBool(const std::string& value, const std::string& attribute, const std::string& element) {
  if (value == "1") return true;
  if (value == "0") return false;
  return XMLParseAttribute<int>(value, attribute, element) != 0;
}

void XMLSkipElement(std::istream& is, const XMLZynTag& start) {
  if (start.IsEmptyTag() || start.IsEndTag()) return;
  int depth = 1;
  while (depth > 0) {
    const XMLZynTag tag = XMLReadTag(is, start.GetName());
    if (tag.IsEmptyTag()) continue;
    if (tag.IsEndTag()) --depth;
    else ++depth;
  }
}

} // namespace Marvane
