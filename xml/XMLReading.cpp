#include "xml/XMLReading.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <vector>

#include "structure/Crystal.h"

namespace Marvane {

namespace {
// No number the writer produces is longer; a longer token is not a number,
// and reading stops there instead of collecting a damaged file's text.
constexpr size_t kMaxNumberLength = 64;

[[noreturn]] void ThrowEndOfFile(const std::string& element) {
  XMLThrowInputError("unexpected end of file inside <" + element + ">");
}

// A tag as a message shows it: its kind, its name and its Name attribute
// ("</Crystal>", "<Par Name=\"b\">", "<Option/>").
std::string DescribeTag(const XMLZynTag& tag) {
  std::string text = (tag.IsEndTag() ? "</" : "<") + tag.GetName();
  if (!tag.IsEndTag())
    if (const std::string* name = tag.FindAttribute("Name")) text += " Name=\"" + *name + "\"";
  return text + (tag.IsEmptyTag() && !tag.IsEndTag() ? "/>" : ">");
}

// The one check of an expected end tag.
void CheckEndTag(const XMLZynTag& found, const std::string& name, const std::string& element) {
  if (found.IsEndTag() && found.GetName() == name) return;
  XMLThrowInputError("expected </" + name + "> to close <" + element + ">, found " + DescribeTag(found));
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
    if (c == '\0') XMLRefuseNulByte();
    if (token.size() == kMaxNumberLength)
      XMLThrowInputError("expected a number inside <" + element + ">, found \"" + token + "...\"");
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
bool IsNonFiniteText(const std::string& text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!lower.empty() && (lower[0] == '-' || lower[0] == '+')) lower.erase(0, 1);
  return lower == "nan" || lower == "inf" || lower == "infinity";
}

// A well-formed number that the stream refused because no double holds it.
bool IsTooLargeForADouble(std::string text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  const size_t last = text.find_last_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  text = text.substr(first, last - first + 1);
  if (text[0] == '+') text.erase(0, 1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc::result_out_of_range && result.ptr == text.data() + text.size();
}

// A number of the file as the program's single-precision numerics take it:
// not finite or beyond the float range is refused; closer to 0 than the
// smallest normal float it is 0, so that no denormal (whose square or
// inverse is 0 or infinite) enters a computation.
std::string FloatProblem(const std::string& text, double& value) {
  double parsed = 0;
  if (!ParseWhole(text, parsed)) {
    if (IsNonFiniteText(text)) return "is not a finite number";
    if (IsTooLargeForADouble(text)) return "is beyond the range of a single-precision number";
    return kXMLNotANumber;
  }
  if (!std::isfinite(parsed)) return "is not a finite number";
  if (std::fabs(parsed) > std::numeric_limits<float>::max()) return "is beyond the range of a single-precision number";
  if (std::fabs(parsed) < std::numeric_limits<float>::min()) parsed = 0;
  value = parsed;
  return std::string();
}

// "the occupancy -1e+30 of <Atom O1> is ", the start of a range message.
std::string Describe(float value, const std::string& what, const std::string& element) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os << "the " << what << " " << value << " of <" << element << "> is ";
  return os.str();
}

template <class T>
T ReadNumber(std::istream& is, const std::string& element) {
  const std::string token = ReadToken(is, element);
  if (token.empty()) {
    if (is.eof()) ThrowEndOfFile(element);
    XMLThrowInputError("expected a number inside <" + element + ">");
  }
  T value{};
  const std::string problem = XMLNumberProblem(token, value);
  // A number that runs into the end of the input ("1e-", or "0" of "0.5")
  // may have been cut: the file is truncated, since an end tag must follow.
  if (is.eof() && token.find_first_not_of("0123456789+-.eE") == std::string::npos) ThrowEndOfFile(element);
  if (problem == kXMLNotANumber)
    XMLThrowInputError("expected a number inside <" + element + ">, found \"" + token + "\"");
  if (!problem.empty()) XMLThrowInputError("the number \"" + token + "\" inside <" + element + "> " + problem);
  return value;
}
} // namespace

XMLSourceScope::XMLSourceScope(const std::string& sourceName) : mPrevious(ThreadSourceName()) {
  SetThreadSourceName(sourceName);
}

XMLSourceScope::~XMLSourceScope() { SetThreadSourceName(mPrevious); }

// The exception adds the file that is being read.
void XMLThrowInputError(const std::string& what) { throw MarvaneException("XML input: " + what); }

void XMLCheckRange(float value, float low, float high, const std::string& what, const std::string& element) {
  if (value >= low && value <= high) return;
  std::ostringstream bounds;
  bounds.imbue(std::locale::classic());
  if (std::isinf(high)) bounds << "below " << low;
  else bounds << "not between " << low << " and " << high;
  XMLThrowInputError(Describe(value, what, element) + bounds.str());
}

void XMLCheckPositive(float value, const std::string& what, const std::string& element) {
  if (value > 0) return;
  XMLThrowInputError(Describe(value, what, element) + "not positive");
}

std::string XMLNumberProblem(const std::string& text, double& value) { return FloatProblem(text, value); }

std::string XMLNumberProblem(const std::string& text, float& value) {
  double parsed = 0;
  const std::string problem = FloatProblem(text, parsed);
  if (problem.empty()) value = static_cast<float>(parsed);
  return problem;
}

bool XMLParseNumber(const std::string& text, float& value) { return XMLNumberProblem(text, value).empty(); }
bool XMLParseNumber(const std::string& text, double& value) { return XMLNumberProblem(text, value).empty(); }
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

void XMLReadEndTag(std::istream& is, const std::string& name, const std::string& element) {
  CheckEndTag(XMLReadTag(is, element), name, element);
}

bool XMLReadChildTag(std::istream& is, const std::string& element, XMLZynTag& tag) {
  tag = XMLReadTag(is, element);
  if (!tag.IsEndTag() && tag.GetName() != element) return true;
  CheckEndTag(tag, element, element);
  return false;
}

bool XMLAtTagOrEnd(std::istream& is) {
  is >> std::ws;
  return is.eof() || is.peek() == '<' || is.peek() == std::char_traits<char>::eof();
}

bool XMLSkipToTag(std::istream& is) {
  for (;;) {
    const int c = is.peek();
    if (c == std::char_traits<char>::eof()) return false;
    if (c == '<') return true;
    if (c == '\0') XMLRefuseNulByte();
    is.get();
  }
}

void XMLRefuseNulByte() { XMLThrowInputError("not an XML file: it holds a NUL byte"); }

void XMLExpectMarkupFirst(std::istream& is) {
  static const char kByteOrderMark[] = "\xEF\xBB\xBF";
  for (int i = 0; i < 3 && is.peek() == static_cast<unsigned char>(kByteOrderMark[i]); ++i) {
    is.get();
    if (i < 2 && is.peek() != static_cast<unsigned char>(kByteOrderMark[i + 1]))
      XMLThrowInputError("not an XML file: it does not begin with \"<\"");
  }
  for (int c = is.peek(); c != std::char_traits<char>::eof(); c = is.peek()) {
    if (c == '<') return;
    if (c == '\0') XMLRefuseNulByte();
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
      XMLThrowInputError("not an XML file: it does not begin with \"<\"");
    is.get();
  }
}

bool XMLParseBool(const std::string& value, const std::string& attribute, const std::string& element) {
  if (value == "1") return true;
  if (value == "0") return false;
  return XMLParseAttribute<int>(value, attribute, element) != 0;
}

void XMLSkipElement(std::istream& is, const XMLZynTag& start) {
  if (start.IsEmptyTag() || start.IsEndTag()) return;
  // The elements open inside the one passed over, innermost last.
  std::vector<std::string> open{start.GetName()};
  while (!open.empty()) {
    const XMLZynTag tag = XMLReadTag(is, open.back());
    if (tag.IsEmptyTag()) continue;
    if (!tag.IsEndTag()) {
      open.push_back(tag.GetName());
      continue;
    }
    CheckEndTag(tag, open.back(), open.back());
    open.pop_back();
  }
}

std::string XMLElementLabel(const std::string& kind, const std::string& name) {
  return name.empty() ? kind : kind + " " + name;
}

void XMLThrowMissing(const std::string& kind, const std::string& name, const std::string& element,
                     const std::string& absence) {
  XMLThrowInputError("<" + element + "> names " + kind + " '" + name + "', " + absence);
}

Crystal& XMLFindCrystal(const std::string& name, const std::string& element) {
  return XMLFindNamed(gCrystalList, name, "crystal", element, "which is not loaded");
}

} // namespace Marvane
