// The checked reading layer shared by every element reader: reading past the
// end of the input, or a number that does not parse, throws MarvaneException
// naming the element being read (and the file, while a file is being
// loaded), so no reader can loop on a truncated or damaged file.
#pragma once

#include <istream>
#include <iterator>
#include <string>

#include "refobj/MarvaneException.h"
#include "xml/XMLZynTag.h"

namespace Marvane {

class Crystal;

// While one is alive on a thread, the exceptions raised on that thread (the
// failures of this layer and any other) name the file being read: "...
// (file name.xml)" (through ThreadSourceName). Scopes nest; the innermost
// names the file.
class XMLSourceScope {
public:
  explicit XMLSourceScope(const std::string& sourceName);
  ~XMLSourceScope();
  XMLSourceScope(const XMLSourceScope&) = delete;
  XMLSourceScope& operator=(const XMLSourceScope&) = delete;

private:
  std::string mPrevious;
};

// Throws MarvaneException "XML input: " + what, followed by the file being
// read when an XMLSourceScope names one. Every failure of this layer, and the
// range checks of the element readers, go through it.
[[noreturn]] void XMLThrowInputError(const std::string& what);

// The range checks of the element readers, for values whose meaning bounds
// them (an occupancy, a rate, a step): a value read for what inside element
// outside [low, high] (high may be infinite), or not above 0, is refused
// through XMLThrowInputError ("the occupancy -1e+30 of <Atom O1> is not
// between 0 and 1").
void XMLCheckRange(float value, float low, float high, const std::string& what, const std::string& element);
void XMLCheckPositive(float value, const std::string& what, const std::string& element);

// Reads the next tag; throws "XML input: unexpected end of file inside <element>"
// when the input ends first (or inside the tag).
XMLZynTag XMLReadTag(std::istream& is, const std::string& element);

// Reads the next tag, which must be the end tag </name> of the element that
// is being read (element names it in the message, "Par a"); anything else is
// refused: "expected </Par> to close <Par a>, found <Par Name="b">". Every
// expected end tag is checked by this one test, also inside XMLReadChildTag
// and XMLSkipElement, so that an element left open never takes the next
// element's tag as its end.
void XMLReadEndTag(std::istream& is, const std::string& name, const std::string& element);
inline void XMLReadEndTag(std::istream& is, const std::string& name) { XMLReadEndTag(is, name, name); }

// Reads the next child start (or empty-element) tag of element into tag;
// false at the end tag of element itself. Every child that a reader takes
// is read whole, its end tag included, and every other one is passed over
// whole (XMLSkipElement), so any other end tag, and a start tag of element
// itself (elements do not nest in their own kind), mean that element was
// left open: refused as by XMLReadEndTag. The child loop of every element
// reader:
//   XMLZynTag tag;
//   while (XMLReadChildTag(is, kElement, tag)) { ... }
// Throws as XMLReadTag when the input ends first.
bool XMLReadChildTag(std::istream& is, const std::string& element, XMLZynTag& tag);

// The value that a "Par" child names among (name, value) pairs: the first
// Name attribute that matches one decides; null when none matches.
template <class NamedValues>
auto XMLFindNamedValue(const XMLZynTag& tag, const NamedValues& pairs) -> decltype(std::begin(pairs)->second) {
  for (unsigned i = 0; i < tag.GetAttributeCount(); ++i) {
    if (tag.GetAttributeName(i) != "Name") continue;
    for (const auto& p : pairs)
      if (tag.GetAttributeValue(i) == p.first) return p.second;
  }
  return nullptr;
}

// Reads the element text number that follows a start tag: after any white
// space, one token that ends at white space, at the next '<' or at the end of
// the input, and that must be a whole number of the type. Throws naming the
// element at the end of the input and on any other text. For a float, also
// when the number is not finite ("nan", "inf") or lies beyond the range of a
// float; a number closer to 0 than the smallest normal float is read as 0.
float XMLReadFloat(std::istream& is, const std::string& element);
long XMLReadLong(std::istream& is, const std::string& element);

// True when the next non-blank character starts a tag (or the input ends):
// list readers stop there.
bool XMLAtTagOrEnd(std::istream& is);

// Passes over the text before the next tag: true with the stream at its '<',
// false when the input ends first (the text before a tag is never an error).
bool XMLSkipToTag(std::istream& is);

// Refuses at once what cannot be an XML file, before anything is read from
// it (a device that never ends, such as /dev/zero, would otherwise be read
// for ever): its first character after blanks, and after a UTF-8 byte-order
// mark, must be '<'. Leaves the stream at that '<' (or at the end of an
// empty input). Every reading function of this layer, and the tag reader,
// refuse a NUL byte the same way: no text file of this format holds one.
void XMLExpectMarkupFirst(std::istream& is);
[[noreturn]] void XMLRefuseNulByte();

// Parses a whole text as a number in the "C" notation; false when the text
// holds anything else (also trailing characters, or a value out of range).
// Floating-point values follow the rules of XMLReadFloat (the program
// computes in single precision, so doubles obey the float range too).
bool XMLParseNumber(const std::string& text, float& value);
bool XMLParseNumber(const std::string& text, double& value);
bool XMLParseNumber(const std::string& text, long& value);
bool XMLParseNumber(const std::string& text, int& value);
bool XMLParseNumber(const std::string& text, unsigned& value);

// Why text is no acceptable number of the type: "" when it is one (then
// stored in value), else the end of a sentence: kXMLNotANumber when the text
// is no number at all, or "is not a finite number", ...
inline const std::string kXMLNotANumber = "is not a valid number";
std::string XMLNumberProblem(const std::string& text, float& value);
std::string XMLNumberProblem(const std::string& text, double& value);
template <class T>
std::string XMLNumberProblem(const std::string& text, T& value) {
  return XMLParseNumber(text, value) ? std::string() : kXMLNotANumber;
}

// Parses a whole attribute value as a number; throws naming the attribute and element.
template <class T>
T XMLParseAttribute(const std::string& value, const std::string& attribute, const std::string& element) {
  T result{};
  const std::string problem = XMLNumberProblem(value, result);
  if (!problem.empty()) XMLThrowInputError("attribute " + attribute + "=\"" + value + "\" of <" + element + "> " + problem);
  return result;
}

// Parses a "0"/"1" attribute (any other integer counts as true when not 0).
bool XMLParseBool(const std::string& value, const std::string& attribute, const std::string& element);

// Reads tags up to and including the end tag of element (skipping nested
// content, whose end tags are checked as by XMLReadEndTag), for readers that
// pass over an element they do not know; nothing for an empty-element tag,
// so that a reader that takes an element from its tag alone calls it too.
void XMLSkipElement(std::istream& is, const XMLZynTag& start);

// "kind name", or kind alone for an unnamed object: how messages name the
// element an object is read from ("Atom O1").
std::string XMLElementLabel(const std::string& kind, const std::string& name);

// Refuses the load: "<element> names kind 'name', absence".
[[noreturn]] void XMLThrowMissing(const std::string& kind, const std::string& name, const std::string& element,
                                  const std::string& absence);

// The last object of registry called name. When there is none, the load is
// refused naming what is missing, the element that names it and why:
// "<PowderPatternCrystal Phase> names crystal 'Nope', which is not loaded".
template <class Registry>
auto XMLFindNamed(Registry& registry, const std::string& name, const std::string& kind, const std::string& element,
                  const std::string& absence) -> decltype(registry.Get(0L)) {
  const long i = registry.LastIndexOf(name);
  if (i < 0) XMLThrowMissing(kind, name, element, absence);
  return registry.Get(i);
}

// The last loaded crystal called name, for the element that names it.
Crystal& XMLFindCrystal(const std::string& name, const std::string& element);

// The scattering power called name that crystal holds, for the element that
// names it: powers come before what names them.
template <class CrystalType>
auto XMLFindScatteringPower(const CrystalType& crystal, const std::string& name, const std::string& element)
    -> decltype(crystal.GetScatteringPowerRegistry().Get(0L)) {
  return XMLFindNamed(crystal.GetScatteringPowerRegistry(), name, "scattering power", element,
                      "which crystal '" + crystal.GetName() + "' does not hold at that point");
}

// Reads an "Option" child into the option of the registry that its (first)
// Name attribute names, then passes over the rest of the element; an element
// without a name is passed over. An unknown name refuses the load, absence
// saying who has no such option: "<Option> names option 'X', which <Crystal
// C> does not have" (XMLOptionAbsence builds that clause from the owner).
template <class OptionRegistry>
void XMLReadOption(std::istream& is, const XMLZynTag& tag, OptionRegistry& options, const std::string& absence) {
  const std::string* name = tag.FindAttribute("Name");
  if (name != nullptr) XMLFindNamed(options, *name, "option", "Option", absence).XMLInput(is, tag);
  else XMLSkipElement(is, tag);
}
// "which <owner> does not have", owner as XMLElementLabel names it.
inline std::string XMLOptionAbsence(const std::string& owner) { return "which <" + owner + "> does not have"; }

} // namespace Marvane
