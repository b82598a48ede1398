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
  start.SetIsEndTag(true);
  EXPECT_EQ("</Par>", Write(start));
  XMLZynTag empty("Option", false, true);
  empty.AddAttribute("Name", "");
  EXPECT_EQ("<Option Name=\"\"/>", Write(empty));
  XMLZynTag escaped("Atom", false, true);
  escaped.AddAttribute("Name", "a&b<\"c\">");
  EXPECT_EQ("<Atom Name=\"a&amp;b&lt;&quot;c&quot;>\"/>", Write(escaped));
}

TEST(XMLZynTag, RoundTripOfEveryAttributeCount) {
  for (unsigned n = 0; n <= 20; ++n) {
    for (int kind = 0; kind < 3; ++kind) {
      XMLZynTag tag("Elem", kind == 1, kind == 2);
      if (kind != 1)
        for (unsigned i = 0; i < n; ++i)
          tag.AddAttribute("a" + std::to_string(i), i % 3 == 0 ? "" : "v <x> & \"q\" " + std::to_string(i));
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
  float value = 0;
  is >> value;
  XMLZynTag end(is);
  EXPECT_FLOAT_EQ(0.25f, value);
  EXPECT_TRUE(end.IsEndTag());
  EXPECT_EQ("Par", end.GetName());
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
  EXPECT_EQ("19", t.GetAttributeValue(19));
  EXPECT_NE(std::string::npos, out.str().find("dropping attribute a20"));
}
