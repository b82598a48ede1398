/*
 * Converts tags of the XML dialect to text and back. The writer escapes attribute values; the
 * reader takes one character at a time, decodes each value once its closing quote is found, and
 * stores it through AddAttribute. Reading discards text ahead of the next '<', so element text
 * must be extracted before another tag is read. An input that ends early shows only in the
 * stream's state, and the tag then keeps whatever was read so far.
 */
#include "xml/XMLZynTag.h"

#include <iostream>

#include "xml/XMLReading.h"

namespace Marvane {

XMLZynTag::XMLZynTag(std::istream& is) { is >> *this; }

XMLZynTag::XMLZynTag(const std::string& name, bool isEndTag, bool isEmptyTag)
    : mName(name), mIsEndTag(isEndTag), mIsEmptyTag(isEmptyTag) {}

void XMLZynTag::AddAttribute(const std::string& name, const std::string& value) {
  if (mAttributeCount >= kMaxAttributes) {
    std::cout << "XMLZynTag::AddAttribute(): tag <" << mName << "> already holds " << kMaxAttributes
              << " attributes, dropping attribute " << name << std::endl;
    return;
  }
  mAttributeNames[mAttributeCount] = name;
  mAttributeValues[mAttributeCount] = value;
  ++mAttributeCount;
}

const std::string* XMLZynTag::FindAttribute(const std::string& name) const {
  for (uint32_t i = 0; i < mAttributeCount; ++i)
    if (mAttributeNames[i] == name) return &mAttributeValues[i];
  return nullptr;
}

void XMLZynTag::Clear() {
  mName.clear();
  mIsEndTag = false;
  mIsEmptyTag = false;
  // Slots from mAttributeCount on are already empty, so clearing the used ones is enough; the
  // count must therefore be reset after this loop.
  for (uint32_t i = 0; i < mAttributeCount; ++i) {
    mAttributeNames[i].clear();
    mAttributeValues[i].clear();
  }
  mAttributeCount = 0;
}

std::string XMLEscape(const std::string& text) {
  // '>' needs no entity because the reader ends a value only at a double quote.
  if (text.find_first_of("&<\"") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string XMLUnescape(const std::string& text) {
  if (text.find('&') == std::string::npos) return text;
  static const struct { const char* entity; char c; } kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&quot;", '"'}, {"&gt;", '>'}, {"&apos;", '\''}};
  std::string out;
  out.reserve(text.size());
  // A single pass, so decoded text is never decoded again: "&amp;lt;" becomes "&lt;", not "<". An
  // '&' that starts no known entity is copied unchanged.
  for (size_t i = 0; i < text.size();) {
    bool decoded = false;
    if (text[i] == '&') {
      for (const auto& e : kEntities) {
        const std::string entity(e.entity);
        if (text.compare(i, entity.size(), entity) == 0) {
          out += e.c;
          i += entity.size();
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out += text[i++];
  }
  return out;
}

std::ostream& operator<<(std::ostream& os, const XMLZynTag& tag) {
  // End tags omit attributes, which lets a writer reuse its start tag after SetIsEndTag(true).
  if (tag.IsEndTag()) {
    os << "</" << tag.GetName() << ">";
    return os;
  }
  os << "<" << tag.GetName();
  for (uint32_t i = 0; i < tag.GetAttributeCount(); ++i)
    os << " " << tag.GetAttributeName(i) << "=\"" << XMLEscape(tag.GetAttributeValue(i)) << "\"";
  os << (tag.IsEmptyTag() ? "/>" : ">");
  return os;
}

namespace {
// Restores the stream's white-space skipping when the read ends.
class SkipWsGuard {
public:
  explicit SkipWsGuard(std::istream& is) : mIs(is), mFlags(is.flags()) { is.unsetf(std::ios::skipws); }
  // Runs on every early return of the reader, and also when a NUL byte makes it throw.
  ~SkipWsGuard() { mIs.flags(mFlags); }

private:
  std::istream& mIs;
  std::ios::fmtflags mFlags;
};
} // namespace

// Reads the next tag; at the end of the input (anywhere, also inside a tag)
// it returns with the stream at its end. Never loops on a stream that ends.
std::istream& operator>>(std::istream& is, XMLZynTag& tag) {
  SkipWsGuard guard(is);
  tag.Clear();
  char c = 0;
  auto next = [&]() -> bool {
    if (!is.get(c)) return false;
    if (c == '\0') XMLRefuseNulByte();
    return true;
  };

  do {
    if (!next()) return is;
  } while (c != '<');
  do {
    if (!next()) return is;
  } while (c == ' ' || c == '<');
  if (c == '/') {
    tag.mIsEndTag = true;
    do {
      if (!next()) return is;
    } while (c == ' ' || c == '/');
  }
  while (c != ' ' && c != '>' && c != '/') {
    tag.mName += c;
    if (!next()) return is;
  }
  // Each pass starts with c already read but not yet handled. After the name in <Par Name="a"/>, c
  // is the blank, then 'N', then the '/' behind the closing quote.
  for (;;) {
    if (c == ' ') {
      if (!next()) return is;
      continue;
    }
    if (c == '>') return is;
    if (c == '/') {
      // Consumes the '>' of "/>", so that following text starts right after the tag.
      next();
      tag.mIsEmptyTag = true;
      return is;
    }
    std::string name;
    while (c != ' ' && c != '=') {
      name += c;
      if (!next()) return is;
    }
    // Passes over the '=' and any blanks around it.
    do {
      if (!next()) return is;
    } while (c != '"');
    std::string value;
    for (;;) {
      if (!next()) return is;
      if (c == '"') break;
      value += c;
    }
    tag.AddAttribute(name, XMLUnescape(value));
    if (!next()) return is;
  }
}

} // namespace Marvane
