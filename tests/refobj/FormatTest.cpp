/*
 * Pins down the exact text that the formatting helpers put into a stream. Whole strings are
 * compared, so a changed width, rounding or trailing blank fails a test.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "refobj/vector/Format.h"

using MarvaneTest::Vec;

namespace {
template <class F>
std::string Write(const F& f) {
  std::ostringstream os;
  os << f;
  return os.str();
}
} // namespace

TEST(Format, ExactLayouts) {
  struct Case {
    std::string written, expected;
  };
  // The width is a minimum for numbers but exact for strings: 1234567 in width 5 is written in
  // full, while Oxygen12 in width 4 is cut to Oxyg. Numbers end with one extra blank, and a float
  // without decimals keeps its point.
  const Case cases[] = {
      {Write(FormatString("Fe1", 6)), "Fe1   "},
      {Write(FormatString("Oxygen12", 4)), "Oxyg"},
      {Write(FormatString("Oxygen12", 0)), ""},
      {Write(FormatFloat(3.14159f, 8, 3)), "   3.142 "},
      {Write(FormatFloat(1234567.0f, 5, 2)), "1234567.00 "},
      {Write(FormatFloat(2.0f, 4, 0)), "  2. "},
      {Write(FormatInt(-15, 5)), "  -15 "},
      {Write(FormatInt(123456, 3)), "123456 "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.written);
}

TEST(Format, FloatFlagsStayOnTheStream) {
  std::ostringstream os;
  // Fixed notation and two decimals outlive the first value, so the plain 0.5 prints as 0.50.
  os << FormatFloat(1.f, 6, 2) << 0.5f;
  EXPECT_EQ("  1.00 0.50", os.str());
}

TEST(Format, VerticalVectors) {
  const ZynVector<float> a = Vec({1, 2}), b = Vec({3, 4});
  std::ostringstream os;
  os << FormatVertVector<float>(a, b, a, b, a, 6, 1);
  EXPECT_EQ("   1.0    3.0    1.0    3.0    1.0 \n   2.0    4.0    2.0    4.0    2.0 \n", os.str());

  const ZynVector<float> h = Vec({1, 2.9f}), k = Vec({0, -0.5f}), l = Vec({-2, 1}), v = Vec({12.5f, 1});
  std::ostringstream hkl;
  // The first three columns are cut toward zero, so 2.9 prints as 2 and -0.5 as 0.
  hkl << FormatVertVectorHKLFloats<float>(std::vector<const ZynVector<float>*>{&h, &k, &l, &v}, 12, 4);
  EXPECT_EQ("       1        0       -2      12.5000 \n"
            "       2        0        1       1.0000 \n",
            hkl.str());
  std::ostringstream none;
  const ZynVector<float> empty;
  none << FormatVertVectorHKLFloats<float>(std::vector<const ZynVector<float>*>{&empty, &empty, &empty}, 12, 4);
  EXPECT_EQ("", none.str());
}
