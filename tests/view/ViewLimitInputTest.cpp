// The bounding-box and position dialogs' checks of typed numbers.
#include "view/ViewLimitInput.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace Marvane {
namespace {

// Reading stops at the first character that no longer fits, so 2e gives 2 and 0x10 gives 0.
// Leading blanks are skipped, but a sign must touch its digits. The words nan and inf, which
// strtof would take, are refused, and so is 1e99, which is beyond a float's range of about 3.4e38.
TEST(ViewLimitInput, ReadsTheLeadingDecimalNumber) {
  struct Case {
    const char* text;
    bool valid;
    float value;
  } cases[] = {
      {"0.25", true, 0.25f},   {"0.25abc", true, 0.25f}, {"  -1.5", true, -1.5f}, {".5", true, 0.5f},
      {"5.", true, 5.f},       {"+3", true, 3.f},        {"2e-1x", true, 0.2f},   {"2e", true, 2.f},
      {"2E+1", true, 20.f},    {"0x10", true, 0.f},      {"\t7\n", true, 7.f},    {"abc", false, 0},
      {"", false, 0},          {"   ", false, 0},        {"-", false, 0},         {".", false, 0},
      {"e5", false, 0},        {"nan", false, 0},        {"inf", false, 0},       {"-infinity", false, 0},
      {"1e99", false, 0},      {"- 1", false, 0},
  };
  for (const Case& c : cases) {
    // 123 marks an untouched result: a refused text must leave the caller's value as it was.
    float value = 123.f;
    EXPECT_EQ(ReadDecimalField(c.text, value), c.valid) << '"' << c.text << '"';
    EXPECT_FLOAT_EQ(value, c.valid ? c.value : 123.f) << '"' << c.text << '"';
  }
}

// Fields come as minimum and maximum of x, then y, then z, so an axis has its pair at 2 * axis and
// 2 * axis + 1.
const std::array<std::string, 6> kGoodBox = {"0.1", "0.9", "0.2", "0.8", "0.3", "0.7"};

TEST(ViewLimitInput, AcceptsAValidBoxAsTyped) {
  const BoundingBoxInput input = CheckBoundingBoxFields(kGoodBox);
  ASSERT_TRUE(input.IsAccepted()) << input.message;
  EXPECT_TRUE(input.caption.empty());
  for (size_t i = 0; i < kGoodBox.size(); ++i) {
    float typed = 0;
    ASSERT_TRUE(ReadDecimalField(kGoodBox[i], typed));
    // Exact equality holds because both sides went through the same reader; the box check must not
    // round or rescale.
    EXPECT_EQ(input.box[i], typed) << i;
  }
}

// Mending one field after the other walks through the nine problems in
// the order the dialog reports them.
TEST(ViewLimitInput, ReportsTheNineBoxProblemsInOrder) {
  struct Step {
    int field;         // mended before the check (-1: none)
    const char* text;  // its new text
    const char* message;
    const char* caption;
  } steps[] = {
      {-1, "", "Invalid value for Xmin!", "Bounding volume error"},
      {0, "0.5", "Invalid value for Xmax!", "Bounding volume error"},
      {1, "0.5", "Sorry, Xmin must be less than Xmax!", "Zero bounding volume"},
      {1, "0.9", "Invalid value for Ymin!", "Bounding volume error"},
      {2, "0.5", "Invalid value for Ymax!", "Bounding volume error"},
      {3, "0.5", "Sorry, Ymin must be less than Ymax!", "Zero bounding volume"},
      {3, "0.8", "Invalid value for Zmin!", "Bounding volume error"},
      {4, "0.5", "Invalid value for Zmax!", "Bounding volume error"},
      {5, "0.5", "Sorry, Zmin must be less than Zmax!", "Zero bounding volume"},
      {5, "0.7", "", ""},
  };
  // Six unreadable texts, kept across the steps so that a mended field stays mended. The second
  // step thus finds Xmin readable and stops at Xmax. Each axis is finished, its ends compared,
  // before the next one is reported on.
  std::array<std::string, 6> fields = {"a", "b", "c", "d", "e", "f"};
  for (const Step& step : steps) {
    if (step.field >= 0) fields[step.field] = step.text;
    const BoundingBoxInput input = CheckBoundingBoxFields(fields);
    EXPECT_EQ(input.message, step.message);
    EXPECT_EQ(input.caption, step.caption);
  }
  EXPECT_TRUE(CheckBoundingBoxFields(fields).IsAccepted());
}

// A comparison on one axis outranks an unreadable field on a later one: with 0.1 typed twice for x
// and an unreadable Ymin, the message is about x.
TEST(ViewLimitInput, OnlyTheFirstProblemIsReported) {
  struct Case {
    std::array<std::string, 6> fields;
    const char* message;
  } cases[] = {
      {{"x", "0.9", "y", "0.8", "0.3", "0.7"}, "Invalid value for Xmin!"},
      {{"0.1", "0.1", "y", "0.8", "0.3", "0.7"}, "Sorry, Xmin must be less than Xmax!"},
      {{"0.1", "0.9", "0.5", "0.5", "z", "z"}, "Sorry, Ymin must be less than Ymax!"},
      {{"0.1", "0.9", "0.2", "  ", "0.3", "0.3"}, "Invalid value for Ymax!"},
      {{"0.1", "0.9", "0.2", "0.8", "0.3", "0.30"}, "Sorry, Zmin must be less than Zmax!"},
      // Equal once read, although typed differently.
      {{"0.5", "0.50abc", "0.2", "0.8", "0.3", "0.7"}, "Sorry, Xmin must be less than Xmax!"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckBoundingBoxFields(c.fields).message, c.message);
}

// Equal ends are an error, but ends typed the wrong way round are exchanged, so an accepted box
// has its minimum below its maximum and the caller need not sort it.
TEST(ViewLimitInput, SwapsAMinimumAboveItsMaximumSilently) {
  for (int axis = 0; axis < 3; ++axis) {
    std::array<std::string, 6> fields = kGoodBox;
    std::swap(fields[2 * axis], fields[2 * axis + 1]);
    const BoundingBoxInput swapped = CheckBoundingBoxFields(fields);
    const BoundingBoxInput straight = CheckBoundingBoxFields(kGoodBox);
    ASSERT_TRUE(swapped.IsAccepted()) << swapped.message;
    EXPECT_TRUE(swapped.caption.empty());
    // Comparing whole boxes also shows that the other two axes were left alone.
    EXPECT_EQ(swapped.box, straight.box) << "axis " << axis;
  }
  const BoundingBoxInput input = CheckBoundingBoxFields({"0.8", "0.2", "0", "1", "0", "1"});
  EXPECT_FLOAT_EQ(input.box[0], 0.2f);
  EXPECT_FLOAT_EQ(input.box[1], 0.8f);
}

// Positions are read like box fields, so the text after 17.25 is ignored, but there is no limit:
// -2 lies outside the cell and passes.
TEST(ViewLimitInput, ChecksPositionsInOrder) {
  struct Case {
    std::array<std::string, 3> fields;
    const char* message;
  } cases[] = {
      {{"q", "q", "q"}, "Invalid value for X!"},
      {{"0.5", "", "q"}, "Invalid value for Y!"},
      {{"0.5", "-2", "nan"}, "Invalid value for Z!"},
      {{"0.5", "-2", "17.25 A"}, ""},  // no range applies
  };
  for (const Case& c : cases) {
    const PositionInput input = CheckPositionFields(c.fields);
    EXPECT_EQ(input.message, c.message);
    // Message and caption go together: both are empty for accepted input.
    EXPECT_EQ(input.caption, input.IsAccepted() ? "" : "Position error");
  }
  const PositionInput input = CheckPositionFields({"0.5", "-2", "17.25 A"});
  EXPECT_EQ(input.position, (FractionalPosition{0.5f, -2.f, 17.25f}));
}

// Box values show six decimals and positions three, so 2/3 appears as 0.667 and does not read back
// as the same float. Showing and accepting a position can therefore change it slightly.
TEST(ViewLimitInput, FieldsStartWithTheirValuesInFixedNotation) {
  const std::array<std::string, 6> box = BoundingBoxFieldTexts({1.1f, -0.5f, 0, 1, 0.25f, 2});
  const std::array<std::string, 6> boxExpected = {"1.100000", "-0.500000", "0.000000",
                                                  "1.000000", "0.250000",  "2.000000"};
  EXPECT_EQ(box, boxExpected);
  const std::array<std::string, 3> position = PositionFieldTexts({0.5f, 2.0f / 3, -0.25f});
  const std::array<std::string, 3> positionExpected = {"0.500", "0.667", "-0.250"};
  EXPECT_EQ(position, positionExpected);
  // The shown texts read back as accepted input.
  EXPECT_TRUE(CheckBoundingBoxFields(BoundingBoxFieldTexts({0.1f, 0.9f, 0, 1, 0, 1})).IsAccepted());
}

} // namespace
} // namespace Marvane
