/*
 * Checks the table of named colours and the lookup by name. The first test walks the rows up to
 * the end mark and checks size, order at a few places and range of the components; the others
 * check that FindColour returns the matching row, or null when no name matches exactly.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "structure/ColourTable.h"

using namespace Marvane;

namespace {
// One lookup with the components its row must hold, each from 0 to 1.
struct Expected {
  const char* name;
  float r, g, b;
};
} // namespace

TEST(ColourTable, HoldsTheNamedColoursInOrder) {
  int n = 0;
  std::set<std::string> names;
  // The table carries no length: a row with an empty name ends it, so that row must stay last.
  for (const ColourEntry* row = gColourTable; row->mName[0] != '\0'; ++row, ++n) {
    names.insert(row->mName);
    for (float c : row->mRGB) {
      EXPECT_GE(c, 0.f) << row->mName;
      EXPECT_LE(c, 1.f) << row->mName;
    }
  }
  EXPECT_EQ(n, 130);
  EXPECT_EQ(names.size(), 130u);  // no name twice
  EXPECT_STREQ(gColourTable[0].mName, "Red");
  EXPECT_STREQ(gColourTable[7].mName, "White");
  // The last named row, as 130 rows end at index 129.
  EXPECT_STREQ(gColourTable[129].mName, "Very_Light_Purple");
}

TEST(FindColour, ExactNamesGiveTheirComponents) {
  const Expected cases[] = {
      {"Red", 1.f, 0.f, 0.f},
      {"White", 1.f, 1.f, 1.f},
      {"Clear", 1.f, 1.f, 1.f},
      {"Black", 0.f, 0.f, 0.f},
      {"Mica", 0.f, 0.f, 0.f},
      {"DarkGreen", 0.184314f, 0.309804f, 0.184314f},
      {"Gray", 0.752941f, 0.752941f, 0.752941f},
      {"Grey", 0.752941f, 0.752941f, 0.752941f},
      {"DimGrey", 0.329412f, 0.329412f, 0.329412f},
      {"Gray50", 0.5f, 0.5f, 0.5f},
      {"BlueViolet", 0.62352f, 0.372549f, 0.623529f},
      {"DarkSlateBlue", 0.119608f, 0.137255f, 0.556863f},
      {"MediumSlateBlue", 0.498039f, 1.f, 0.f},
      {"MediumSpringGreen", 0.498039f, 1.f, 0.f},
      {"Navy", 0.137255f, 0.137255f, 0.556863f},
      {"NavyBlue", 0.137255f, 0.137255f, 0.556863f},
      {"Orange", 1.f, 0.5f, 0.f},
      {"Copper", 0.72f, 0.45f, 0.2f},
      {"SeaGreen", 0.137255f, 0.556863f, 0.419608f},
      {"Med_Purple", 0.73f, 0.16f, 0.96f},
      {"Very_Light_Purple", 0.94f, 0.81f, 0.99f},
  };
  for (const Expected& c : cases) {
    const ColourEntry* row = FindColour(c.name);
    // Stops the test before a null row is read below.
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_STREQ(row->mName, c.name);
    EXPECT_EQ(row->mRGB[0], c.r) << c.name;
    EXPECT_EQ(row->mRGB[1], c.g) << c.name;
    EXPECT_EQ(row->mRGB[2], c.b) << c.name;
  }
}

TEST(FindColour, ComparesWholeNamesWithCase) {
  // "Gray5" and "Gray500" surround the real "Gray50", so neither a prefix nor a longer name may
  // match.
  for (const char* name : {"darkgreen", "white", "DARKGREEN", "Gray5", "Gray500", "Red ", " Red", "", "NoSuchColour"})
    EXPECT_EQ(FindColour(name), nullptr) << "'" << name << "'";
  EXPECT_EQ(FindColour(nullptr), nullptr);
}
