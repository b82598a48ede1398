#include "xml/XMLReading.h"

namespace Marvane {

namespace {
[[noreturn]] void ThrowEndOfFile(const std::string& element) {
  throw MarvaneException("XML input: unexpected end of file inside <" + element + ">");
}

template <class T>
T ReadNumber(std::istream& is, const std::string& element) {
  T value{};
  is >> value;
  if (is.fail()) {
    if (is.eof()) ThrowEndOfFile(element);
    throw MarvaneException("XML input: expected a number inside <" + element + ">");
  }
  return value;
}
} // namespace

XMLZynTag XMLReadTag(std::istream& is, const std::string& element) {
  XMLZynTag tag;
  is >> tag;
  if (is.eof() || is.fail()) ThrowEndOfFile(element);
  return tag;
}

float XMLReadFloat(std::istream& is, const std::string& element) { return ReadNumber<float>(is, element); }

long XMLReadLong(std::istream& is, const std::string& element) { return ReadNumber<long>(is, element); }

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
