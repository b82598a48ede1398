/*
 * Checks the starting values and texts offered when a contour surface is added to a map: the
 * default contour, the colours and the strings shown. The tests that need a map write a small GRD
 * file, read it back through UnitCellMapImport and work from the statistics of that map.
 */
#include "view/ContourSurfaceChoices.h"

#include <gtest/gtest.h>

#include "MapFileSupport.h"
#include "view/UnitCellMapImport.h"

namespace Marvane {
namespace {

using MarvaneTest::CoutCapture;

TEST(ContourSurfaceChoices, DefaultContourStaysBelowTheMapsMaximum) {
  struct Case {
    float mean, sigma, max, contour;
  } cases[] = {
      {0.2f, 0.3f, 1.5f, 0.8f},               // mean + 2 sigma
      {0.2f, 0.3f, 0.6f, 0.2f + 0.75f * 0.4f},  // max below it: three quarters up to the max
      {0.2f, 0.3f, 0.8f, 0.8f},               // max equal to mean + 2 sigma
      {0, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(DefaultContourValue(c.mean, c.sigma, c.max), c.contour, 1e-6)
        << c.mean << " " << c.sigma << " " << c.max;
}

TEST(ContourSurfaceChoices, DefaultContourOfAReadMapUsesItsStatistics) {
  auto crystal = MapTest::CubicCrystal(10);
  // One high point among zeros: mean + 2 sigma lies below the maximum.
  MapTest::WriteGRD("peak.grd", 4, 4, 4, [](int ix, int iy, int iz) { return ix + iy + iz == 0 ? 64.0f : 0.0f; });
  UnitCellMapImport map(*crystal);
  CoutCapture out;
  // A failed read ends the test here, since the statistics compared below would mean nothing.
  ASSERT_EQ(map.ReadGRDFile("peak.grd"), 1);
  EXPECT_FLOAT_EQ(DefaultContourValue(map), map.GetMean() + 2 * map.GetStandardDeviation());
  // A flat map with one dip: its maximum is below mean + 2 sigma.
  MapTest::WriteGRD("dip.grd", 4, 4, 4, [](int ix, int iy, int iz) { return ix + iy + iz == 0 ? -64.0f : 1.0f; });
  UnitCellMapImport dip(*crystal);
  ASSERT_EQ(dip.ReadGRDFile("dip.grd"), 1);
  EXPECT_FLOAT_EQ(DefaultContourValue(dip), dip.GetMean() + 0.75f * (dip.GetMax() - dip.GetMean()));
}

// The count n starts at 1, and every map from the third to the fifth gets green.
TEST(ContourSurfaceChoices, AttachedMapsGoRedBlueThenGreen) {
  const SurfaceColour red = {1, 0, 0, 1}, blue = {0, 0, 1, 1}, green = {0, 1, 0, 1};
  const SurfaceColour expected[] = {red, blue, green, green, green};
  for (size_t n = 1; n <= 5; ++n) EXPECT_EQ(AttachedSurfaceColour(n), expected[n - 1]) << n;
}

TEST(ContourSurfaceChoices, DialogColoursScaleBy255) {
  // The dialog supplies no opacity, so the fourth component is set to 0.5.
  const SurfaceColour chosen = ColourFromDialog(255, 0, 51);
  EXPECT_FLOAT_EQ(chosen[0], 1.0f);
  EXPECT_FLOAT_EQ(chosen[1], 0.0f);
  EXPECT_FLOAT_EQ(chosen[2], 0.2f);
  EXPECT_FLOAT_EQ(chosen[3], 0.5f);
  // 0.5 * 255 = 127.5 becomes 127, and the opacity is dropped.
  EXPECT_EQ(ColourForDialog({1, 0.5f, 0.2f, 1}), (std::array<int, 3>{255, 127, 51}));  // truncated
  EXPECT_EQ(ColourForDialog(ColourFromDialog(255, 0, 51)), (std::array<int, 3>{255, 0, 51}));
}

TEST(ContourSurfaceChoices, ChooserLinesAndDialogTexts) {
  // The chooser line has three decimals and leaves out the opacity, while the dialog text has six
  // decimals.
  EXPECT_EQ(ContourSurfaceChoiceLine("a.grd", 0.8f, {1, 0, 0, 1}), "a.grd:contour=0.800,rgb=(1.000,0.000,0.000)");
  EXPECT_EQ(ContourSurfaceChoiceLine("b.DN6", -12.25f, {0, 0.5f, 1, 0.5f}),
            "b.DN6:contour=-12.250,rgb=(0.000,0.500,1.000)");
  EXPECT_EQ(ContourValueText(0.8f), "0.800000");
  EXPECT_EQ(ContourValueText(-2.5f), "-2.500000");
}

// The recommendations are mean + 2 sigma = 1.75 + 2.291 = 4.041 and mean - 2 sigma = -0.541. The
// prompt prints them as they are, even though 4.041 lies above this map's maximum of 3.5;
// DefaultContourValue would fall back to 1.75 + 0.75 * 1.75 = 3.0625.
TEST(ContourSurfaceChoices, AddContourPromptShowsTheStatisticsAndTheRecommendations) {
  auto crystal = MapTest::CubicCrystal(10);
  MapTest::WriteGRD("ramp.grd", 2, 2, 2, [](int ix, int iy, int iz) { return float(ix * 4 + iy * 2 + iz) * 0.5f; });
  UnitCellMapImport map(*crystal);
  CoutCapture out;
  ASSERT_EQ(map.ReadGRDFile("ramp.grd"), 1);
  // Values 0, 0.5, ... 3.5: mean 1.75, sigma 0.5 sqrt(5.25) = 1.146.
  EXPECT_EQ(AddContourPrompt(map),
            "Add a new contour value\n"
            "For this map: min  = 0.000\n"
            "              max  = 3.500\n"
            "              mean = 1.750\n"
            "              sigma= 1.146\n"
            "\n"
            "Recommended values are mean + 2sigma\n"
            "i.e.  4.041 for a Fobs or Fcalc map\n"
            "or  4.041 and -0.541 for a Fobs-Fcalc map\n");
}

} // namespace
} // namespace Marvane
