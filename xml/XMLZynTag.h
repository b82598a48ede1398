// One XML tag (start, end or empty-element) with up to 20 attributes, and the
// stream writer and reader of the program's small XML dialect. Element text is
// read and written around the tags with the ordinary stream operators.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace Marvane {

class XMLZynTag {
public:
  static constexpr unsigned kMaxAttributes = 20;

  XMLZynTag() = default;
  explicit XMLZynTag(std::istream& is);
  XMLZynTag(const std::string& name, bool isEndTag, bool isEmptyTag);

  const std::string& GetName() const { return mName; }
  uint32_t GetAttributeCount() const { return mAttributeCount; }
  // Appends an attribute; a 21st is dropped with a message.
  void AddAttribute(const std::string& name, const std::string& value);
  const std::string& GetAttributeName(unsigned i) const { return mAttributeNames[i]; }
  const std::string& GetAttributeValue(unsigned i) const { return mAttributeValues[i]; }
  // The value of the first attribute called name, or null.
  const std::string* FindAttribute(const std::string& name) const;
  void SetIsEndTag(bool isEndTag) { mIsEndTag = isEndTag; }
  bool IsEndTag() const { return mIsEndTag; }
  bool IsEmptyTag() const { return mIsEmptyTag; }
  void Clear();

  friend std::istream& operator>>(std::istream& is, XMLZynTag& tag);

private:
  std::string mName;
  bool mIsEndTag = false;
  bool mIsEmptyTag = false;
  uint32_t mAttributeCount = 0;
  std::array<std::string, kMaxAttributes> mAttributeNames;
  std::array<std::string, kMaxAttributes> mAttributeValues;
};

std::ostream& operator<<(std::ostream& os, const XMLZynTag& tag);
std::istream& operator>>(std::istream& is, XMLZynTag& tag);

// Attribute values are written with '&', '<' and '"' as entities and decoded
// on reading, so any object name survives a save and reload.
std::string XMLEscape(const std::string& text);
std::string XMLUnescape(const std::string& text);

// Two blanks per indentation level.
inline void XMLIndent(std::ostream& os, int level) {
  for (int i = 0; i < level; ++i) os << "  ";
}

// The tag on a line of its own at the indentation level.
inline void XMLWriteTagLine(std::ostream& os, int level, const XMLZynTag& tag) {
  XMLIndent(os, level);
  os << tag << '\n';
}

// <name>value</name> at the indentation level, with no line end: the
// one-number elements of the writers.
template <class T>
void XMLWriteValueElement(std::ostream& os, int level, const std::string& name, const T& value) {
  XMLIndent(os, level);
  os << XMLZynTag(name, false, false) << value << XMLZynTag(name, true, false);
}

} // namespace Marvane
