/*
 * Puts single XML tags through string streams in both directions. Write sends a tag through
 * operator<< and Read takes one back through operator>>, so a test can check either direction
 * alone or compare a tag with its own round trip. Tests that care about what follows a tag or
 * about the end of the input keep the stream themselves, because its position and state carry over
 * from one read to the next.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;

namespace {
std::string Write(const XMLZynTag& tag) {
  std::ostringstream os;
  os << tag;
  return os.str();
}
XMLZynTag Read(const std::string& text) {
  std::istringstream is(text);
  XMLZynTag tag;
  is >> tag;
  return tag;
}
} // namespace

TEST(XMLZynTag, WriterForms) {
  XMLZynTag start("Par", false, false);
  start.AddAttribute("Refined", "1");
  start.AddAttribute("Name", "x");
  EXPECT_EQ("<Par Refined=\"1\" Name=\"x\">", Write(start));
  // Flipping the same tag to an end tag drops both attributes from the text, leaving only the
  // name.
  start.SetIsEndTag(true);
  EXPECT_EQ("</Par>", Write(start));
  XMLZynTag empty("Option", false, true);
  empty.AddAttribute("Name", "");
  EXPECT_EQ("<Option Name=\"\"/>", Write(empty));
  // The ampersand, '<' and quote are escaped, while '>' is written as it is. The reader can cope
  // with that because a '>' inside quotes does not end a tag.
  XMLZynTag escaped("Atom", false, true);
  escaped.AddAttribute("Name", "a&b<\"c\">");
  EXPECT_EQ("<Atom Name=\"a&amp;b&lt;&quot;c&quot;>\"/>", Write(escaped));
}

TEST(XMLZynTag, RoundTripOfEveryAttributeCount) {
  // Twenty attributes is the most a tag keeps. Kind 0 is a start tag, 1 an end tag and 2 an empty
  // element.
  for (unsigned n = 0; n <= 20; ++n) {
    for (int kind = 0; kind < 3; ++kind) {
      XMLZynTag tag("Elem", kind == 1, kind == 2);
      // The writer leaves attributes out of end tags, so giving them some would make the counts
      // differ after reading.
      if (kind != 1)
        for (unsigned i = 0; i < n; ++i)
          tag.AddAttribute("a" + std::to_string(i), i % 3 == 0 ? "" : "v <x> & \"q\" " + std::to_string(i));
      // The text in front must be skipped up to the first '<'.
      const XMLZynTag back = Read("  text 1.5 \n" + Write(tag));
      EXPECT_EQ("Elem", back.GetName());
      EXPECT_EQ(tag.IsEndTag(), back.IsEndTag());
      EXPECT_EQ(tag.IsEmptyTag(), back.IsEmptyTag());
      ASSERT_EQ(tag.GetAttributeCount(), back.GetAttributeCount());
      for (unsigned i = 0; i < tag.GetAttributeCount(); ++i) {
        EXPECT_EQ(tag.GetAttributeName(i), back.GetAttributeName(i));
        EXPECT_EQ(tag.GetAttributeValue(i), back.GetAttributeValue(i));
      }
    }
  }
}

TEST(XMLZynTag, ReaderLeniencies) {
  XMLZynTag t = Read("<  / /Par>");
  EXPECT_TRUE(t.IsEndTag());
  EXPECT_EQ("Par", t.GetName());
  t = Read("<Option/>");
  EXPECT_TRUE(t.IsEmptyTag());
  EXPECT_EQ("Option", t.GetName());
  t = Read("<A  x  =  \"1 > 2\"   y=\"\" >");
  ASSERT_EQ(2u, t.GetAttributeCount());
  EXPECT_EQ("x", t.GetAttributeName(0));
  EXPECT_EQ("1 > 2", t.GetAttributeValue(0));
  EXPECT_EQ("", t.GetAttributeValue(1));
  EXPECT_FALSE(t.IsEmptyTag());
  ASSERT_NE(nullptr, t.FindAttribute("y"));
  EXPECT_EQ(nullptr, t.FindAttribute("z"));
}

TEST(XMLZynTag, TextBetweenTagsIsLeftForTheCaller) {
  std::istringstream is("<Par Name=\"x\">0.25</Par>");
  XMLZynTag start(is);
  // The first tag stops right after its '>', so the number is next in the stream, and its
  // extraction stops at the '<' of the end tag.
  float value = 0;
  is >> value;
  XMLZynTag end(is);
  EXPECT_FLOAT_EQ(0.25f, value);
  EXPECT_TRUE(end.IsEndTag());
  EXPECT_EQ("Par", end.GetName());
  // Reading a tag must leave blank skipping switched on, or a later >> into a number would fail at
  // a leading blank.
  EXPECT_TRUE(is.flags() & std::ios::skipws);
}

TEST(XMLZynTag, EndOfInputAnywhereEndsTheRead) {
  const char* truncated[] = {"", "no tag at all", "<", "<Na", "<Name a", "<Name a=", "<Name a=\"val", "</"};
  for (const char* text : truncated) {
    std::istringstream is(text);
    XMLZynTag tag;
    is >> tag;
    EXPECT_TRUE(is.eof()) << text;
  }
  std::istringstream is("");
  XMLZynTag tag(is);
  EXPECT_EQ("", tag.GetName());
  EXPECT_EQ(0u, tag.GetAttributeCount());
}

TEST(XMLZynTag, TwentyFirstAttributeIsDropped) {
  MarvaneTest::CoutCapture out;
  std::string text = "<T";
  for (int i = 0; i < 21; ++i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  text += ">";
  const XMLZynTag t = Read(text);
  EXPECT_EQ(20u, t.GetAttributeCount());
  // Values equal their index, so "19" in the last place shows that the first twenty were kept in
  // order.
  EXPECT_EQ("19", t.GetAttributeValue(19));
  EXPECT_NE(std::string::npos, out.str().find("dropping attribute a20"));
}

TEST(XMLZynTag, EntitiesAreDecodedOnceAndUnknownOnesKept) {
  struct Case {
    const char* written;
    const char* read;
  };
  const Case cases[] = {
      {"a&amp;lt;b", "a&lt;b"},         // decoded once, not twice
      {"&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
      {"R&D", "R&D"},                   // a bare '&' stays
      {"&unknown; &#65;", "&unknown; &#65;"},
      {"tail&", "tail&"},
  };
  for (const Case& c : cases) {
    const XMLZynTag t = Read(std::string("<T v=\"") + c.written + "\"/>");
    ASSERT_EQ(1u, t.GetAttributeCount()) << c.written;
    EXPECT_EQ(c.read, t.GetAttributeValue(0)) << c.written;
  }
  // Whatever the value, writing and reading it gives it back.
  for (const char* value : {"&amp;", "a\"b\"", "<<&>>", "plain text 1.5"}) {
    // For example, the value "&amp;" is written as "&amp;amp;" and decoded once, back to "&amp;".
    XMLZynTag tag("T", false, true);
    tag.AddAttribute("v", value);
    EXPECT_EQ(value, Read(Write(tag)).GetAttributeValue(0));
  }
}

TEST(XMLZynTag, OnlyTheBlankSeparates) {
  // A tab or line break inside a tag belongs to the name it stands in.
  XMLZynTag t = Read("<Par\tName=\"x\">");
  EXPECT_EQ("Par\tName=\"x\"", t.GetName());
  t = Read("<A\nb=\"1\" c=\"2\">");
  EXPECT_EQ("A\nb=\"1\"", t.GetName());
  ASSERT_EQ(1u, t.GetAttributeCount());
  EXPECT_EQ("c", t.GetAttributeName(0));
  // "<<" and blanks before the name are passed over; "/" then ">" closes an empty element.
  t = Read("text < <Name/>");
  EXPECT_EQ("Name", t.GetName());
  EXPECT_TRUE(t.IsEmptyTag());
  EXPECT_FALSE(t.IsEndTag());
}
