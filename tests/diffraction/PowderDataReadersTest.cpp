/*
 * Runs the powder pattern importers over fixture files and over small files written on the spot. A
 * table pairs each reader with the grid, intensities and sigmas its fixture must give, and with
 * damaged texts and the line its error must name. The tests walk this table, mostly on a pattern
 * that already holds other data, so that both replacement on success and preservation on failure
 * can be seen. Angles are in degrees in the files and in the table, and in radians in the pattern.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "PowderTestSupport.h"
#include "TestSupport.h"
#include "diffraction/PowderPattern.h"
#include "refobj/MarvaneException.h"
#include "refobj/Units.h"

using namespace Marvane;
using MarvaneTest::MessageCapture;
using MarvaneTest::Vec;

namespace {
using Reader = std::function<void(PowderPattern&, const std::string&)>;

// One broken input for a reader. The message must end with the given line, or with a note on the
// empty file when line is 0.
struct Damaged {
  const char* what;
  std::string text;
  long line;  // named by the message (0: the file is empty)
};

struct ReaderCase {
  const char* reader;  // the reader's name as its messages give it
  // Joins the reader's name to the rest of the message. The two column readers use a bare colon
  // and the others put spaces around it, and the tests compare the text exactly.
  const char* separator;
  const char* fixture;
  Reader read;
  std::vector<float> obs;
  std::vector<float> sigma;  // empty: sqrt(obs)
  double firstDeg;
  double stepDeg;
  std::vector<Damaged> damaged;
};

// Binary mode keeps line ends as they are written, which matters for the test with carriage
// returns. The temporary stream is closed at the end of the statement, so the file is complete
// before a reader opens it. An existing file of that name is overwritten.
void WriteFile(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

const std::string kFullprof4Good =
    "  10.000   0.500  15.500  title\n"
    "   100.0   200.0   300.0   400.0   500.0   600.0   700.0   800.0   900.0  1000.0\n"
    "    10.0    14.0    17.0    20.0    22.0    24.0    26.0    28.0    30.0    31.0\n"
    "  1100.0   -12.5\n"
    "    33.0     3.5\n";

std::vector<ReaderCase> ReaderCases() {
  // Five points fit the grid 10, 10.5, 11, 11.5, 12 shared by most of the formats.
  const std::vector<float> obs = {100, 200, 300, 400, 500};
  const std::vector<float> sigma = {10, 14, 17, 20, 22};
  // The third number is the step and the seventh the first angle. In the data lines a field has
  // two columns for the number of detectors and six for the intensity, so 02000100 means 100 from
  // 2 detectors. A line with -1 ends the data.
  const std::string llbHeader = "t\n 1 2 0.5 4 5 6 10 8 9 10 11\n";
  return {
      {"PowderPattern::ImportPowderPatternFullprof()", " : ", "fullprof.dat",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof(f); }, obs, {}, 10, 0.5,
       {{"empty", "", 0},
        {"header cut short", "10.0 0.5\n", 1},
        {"data cut short", "10.0 0.5 12.0\n100 200 300\n400\n", 3},
        {"a word among the data", "10.0 0.5 12.0\n100 200 x 400 500\n", 2},
        {"negative step", "10.0 -0.5 12.0\n100 200 300 400 500\n", 1},
        {"last below first", "12.0 0.5 10.0\n100 200 300 400 500\n", 1},
        {"absurd point count", "10 1e-30 12\n1 2\n", 1},
        {"a word in the header", "10.0 abc 12.0\n100 200 300 400 500\n", 1},
        {"more values than announced", "10.0 0.5 12.0\n100 200 300 400 500\n\n600\n", 4},
        {"a grid in centidegrees", "1000 50 1200\n100 200 300 400 500\n", 1},
        {"a negative first 2theta", "-1 0.5 1\n100 200 300 400 500\n", 1}}},
      {"PowderPattern::ImportPowderPatternPSI_DMC()", " : ", "psi_dmc.dat",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternPSI_DMC(f); }, obs, sigma, 10, 0.5,
       {{"empty", "", 0},
        {"header lines only", "h1\nh2\n", 2},
        {"sigmas cut short", "h1\nh2\n10 0.5 12\n100 200 300 400 500\n10 14 17\n", 5},
        {"a word among the sigmas", "h1\nh2\n10 0.5 12\n100 200 300 400 500\n10 14 s 20 22\n", 5},
        {"zero step", "h1\nh2\n10 0 12\n100 200 300 400 500\n10 14 17 20 22\n", 3},
        // Read as 3 intensities and 3 "sigmas", the rest left over.
        {"fewer points announced than held", "h1\nh2\n10 0.5 11\n100 200 300 400 500\n10 14 17 20 22\n", 5}}},
      {"PowderPattern::ImportPowderPatternILL_D1AD2B()", " : ", "ill_d1a.dat",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternILL_D1AD2B(f); }, obs, sigma, 10, 0.5,
       {{"empty", "", 0},
        {"no point count", "h\nh\nh\n", 3},
        {"zero points", "h\nh\nh\n 0\n10 0.5\n", 4},
        {"a word as point count", "h\nh\nh\n five\n10 0.5\n1 2 3 4 5\n1 1 1 1 1\n", 4},
        {"sigmas cut short", "h\nh\nh\n 5\n10 0.5\n100 200 300 400 500\n10 14\n", 7},
        {"negative step", "h\nh\nh\n 5\n10 -0.5\n100 200 300 400 500\n10 14 17 20 22\n", 5},
        {"a fractional point count", "h\nh\nh\n 4.5\n10 0.5\n100 200 300 400 500\n10 14 17 20 22\n", 4},
        {"fewer points announced than held", "h\nh\nh\n 4\n10 0.5\n100 200 300 400 500\n10 14 17 20 22\n", 7},
        {"a grid beyond 180 degrees", "h\nh\nh\n 5\n178.5 0.5\n100 200 300 400 500\n10 14 17 20 22\n", 5}}},
      {"PowderPattern::ImportPowderPatternXdd()", " : ", "pattern.xdd",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternXdd(f); }, obs, {}, 10, 0.5,
       {{"empty", "", 0},
        {"without the three extra numbers", "t\n10 0.5 12\n100 200 300 400 500\n", 3},
        {"data cut short", "t\n10 0.5 12 1 1 1\n100 200 300 400\n", 3},
        {"a word among the data", "t\n10 0.5 12 1 1 1\n100 200 300 400 five\n", 3},
        {"more values than announced", "t\n10 0.5 12 1 1 1\n100 200 300 400 500 600\n", 3}}},
      {"PowderPattern::ImportPowderPatternSietronicsCPI()", " : ", "pattern.cpi",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternSietronicsCPI(f); }, obs, {}, 10, 0.5,
       {{"empty", "", 0},
        {"no SCANDATA", "S\n10\n12\n0.5\nCu\n100\n200\n300\n400\n500\n", 10},
        {"data cut short", "S\n10\n12\n0.5\nSCANDATA\n100\n200\n300\n", 8},
        {"a word in the header", "S\n10\nabc\n0.5\nSCANDATA\n100\n200\n300\n400\n500\n", 3},
        {"first and last swapped", "S\n12\n10\n0.5\nSCANDATA\n100\n200\n300\n400\n500\n", 4},
        {"more values than announced", "S\n10\n12\n0.5\nSCANDATA\n100\n200\n300\n400\n500\n600\n", 11}}},
      {"PowderPattern::ImportPowderPattern2ThetaObsSigma()", ":", "xyz.dat",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObsSigma(f, 2); }, obs, sigma, 10,
       0.5,
       {{"empty", "", 0},
        {"header only", "# a\n# b\n", 2},
        {"fewer header lines than announced", "# a\n", 1},
        {"one point", "# a\n# b\n10 100 10\n", 3},
        {"last point without sigma", "# a\n# b\n10 100 10\n10.5 200 14\n11 300\n", 5},
        {"a word among the data", "# a\n# b\n10 100 10\n10.5 200 14\n11 three 17\n", 5},
        {"2theta not increasing", "# a\n# b\n10 100 10\n10 200 14\n", 4},
        {"a missing line", "# a\n# b\n10.0 100 10\n10.5 200 14\n11.5 300 17\n12.0 400 20\n", 4},
        {"unequal steps", "# a\n# b\n10 1 1\n10.3 2 1\n11 3 1\n", 4}}},
      {"PowderPattern::ImportPowderPattern2ThetaObs()", ":", "xy.dat",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f, 0); }, {5, 6, 7}, {}, 10,
       0.5,
       {{"empty", "", 0},
        {"one point", "10 5\n", 1},
        {"unpaired value", "10 5\n10.5\n", 2},
        {"a word among the data", "10 5\nten 6\n11 7\n", 2},
        {"2theta decreasing", "11 5\n10.5 6\n10 7\n", 3},
        {"two scans joined", "10 5\n10.5 6\n11 7\n10 5\n10.5 6\n11 7\n", 2},
        {"a 2theta beyond 180 degrees", "179.5 5\n180.5 6\n", 2},
        {"a file of centidegrees", "5000 5\n5050 6\n5100 7\n", 1}}},
      {"PowderPattern::ImportPowderPatternMultiDetectorLLBG42()", " : ", "llb_g42.dat",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternMultiDetectorLLBG42(f); },
       {100, 300, 400, 400, 50}, {std::sqrt(50.f), 10, 20, 10, 5}, 10, 0.5,
       {{"empty", "", 0},
        {"header cut short", "t\n 1 2 0.5 4 5\n", 2},
        {"no end-of-data line", llbHeader + "02000100\n", 3},
        {"a damaged field", llbHeader + "020001000200x100\n-1\n", 3},
        {"a field without detector", llbHeader + "02000100 0   100\n-1\n", 3},
        {"no data point", llbHeader + "-1\n", 3},
        {"a word as data line", llbHeader + "abcdefgh\n-1\n", 3},
        {"a tail shorter than a field", llbHeader + "0200010002000300020\n-1\n", 3},
        {"a point missing within a line", llbHeader + "02000100        02000300\n-1\n", 3},
        {"a point after a padded line", llbHeader + "02000100 0     0\n02000300\n-1\n", 4},
        {"a fractional detector count", llbHeader + ".5   100\n-1\n", 3}}},
      {"PowderPattern::ImportPowderPatternFullprof4()", " : ", "fullprof4.dat",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof4(f); },
       {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, -12.5f},
       {10, 14, 17, 20, 22, 24, 26, 28, 30, 31, 33, 3.5f}, 10, 0.5,
       {{"empty", "", 0},
        {"last sigma line missing", kFullprof4Good.substr(0, kFullprof4Good.rfind("    33.0")), 4},
        {"a line with too few fields", "  10.000   1.000  11.000\n   100.0\n     1.0     1.0\n", 2},
        {"a word in a field", "  10.000   1.000  11.000\n   100.0   x00.0\n     1.0     1.0\n", 2},
        {"more values on the last line", "  10.000   1.000  11.000\n   100.0   200.0   300.0\n     1.0     1.0\n",
         2},
        {"more lines than announced", "  10.000   1.000  11.000\n   100.0   200.0\n     1.0     1.0\n   300.0\n", 4}}},
  };
}

// Sigma and weight as the readers set them: weight = 1/sigma^2, sigma floored at 0.001 of the largest.
std::vector<float> Weights(const std::vector<float>& sigma) {
  // The largest magnitude sets the floor for the whole list. At least one sigma must differ from
  // zero, or the floor is zero too and the division below has no finite result.
  float largest = 0;
  for (float s : sigma) largest = std::max(largest, std::fabs(s));
  std::vector<float> w;
  for (float s : sigma) {
    const float floor = 0.001f * largest;
    // A sigma below the floor is raised to it instead of losing its weight. With sigmas 10 and
    // 0.001 the floor is 0.01, and the second weight becomes 10000 and not 1000000. The comparison
    // is written so that a negative value or a NaN also ends at the floor.
    const float x = s >= floor ? s : floor;
    w.push_back(1 / (x * x));
  }
  return w;
}

// Must match the import message character by character, padding included: a width of 7 turns 10
// into " 10.000", and a width of 6 turns 0.5 into " 0.500".
std::string Summary(unsigned long n, double first, double last, double step) {
  char text[200];
  std::snprintf(text, sizeof text, "Imported powder pattern: %d points, 2theta=%7.3f -> %7.3f, step=%6.3f",
                static_cast<int>(n), first, last, step);
  return text;
}

// A pattern holding three points of earlier data.
void LoadEarlierData(PowderPattern& pattern) {
  // The range goes first, since it fixes the number of points that the observed values have to
  // match.
  pattern.Set2ThetaRange(static_cast<float>(20 * kDegToRadDouble), static_cast<float>(0.1 * kDegToRadDouble), 3);
  MessageCapture quiet;
  pattern.SetPowderPatternObs(Vec({7, 8, 9}));
}
} // namespace

// The pattern starts with three unrelated points, so the checks also show that an import replaces
// the grid and the observations and leaves nothing of the old size behind.
TEST(PowderDataReaders, EachReaderOnItsFixture) {
  for (const ReaderCase& c : ReaderCases()) {
    PowderPattern pattern;
    LoadEarlierData(pattern);
    RefinableObjClock grid, obsClock;
    // The clocks are copied before the import; they serve as the earlier moment for the two
    // comparisons at the end of the loop.
    grid = pattern.Get2ThetaRangeClock();
    obsClock = pattern.GetObservedDataClock();
    // Opened after the earlier data are loaded, so that only the messages of the import are
    // counted.
    MessageCapture messages;
    c.read(pattern, MarvaneTest::DataPath(std::string("powder/") + c.fixture));
    const unsigned long n = c.obs.size();
    ASSERT_EQ(n, pattern.GetPointCount()) << c.reader;
    EXPECT_FLOAT_EQ(static_cast<float>(c.firstDeg * kDegToRadDouble), pattern.Get2ThetaMin()) << c.reader;
    EXPECT_FLOAT_EQ(static_cast<float>(c.stepDeg * kDegToRadDouble), pattern.Get2ThetaStep()) << c.reader;
    std::vector<float> sigma = c.sigma;
    // Formats without a sigma column get sqrt(|obs|), so an intensity of 400 has sigma 20.
    if (sigma.empty())
      for (float o : c.obs) sigma.push_back(std::sqrt(std::fabs(o)));
    const std::vector<float> weight = Weights(sigma);
    // The sizes are asserted before the loop because it indexes all three arrays up to n.
    ASSERT_EQ(static_cast<long>(n), pattern.GetPowderPatternObs().Size()) << c.reader;
    ASSERT_EQ(static_cast<long>(n), pattern.GetPowderPatternSigma().Size()) << c.reader;
    ASSERT_EQ(static_cast<long>(n), pattern.GetPowderPatternWeight().Size()) << c.reader;
    for (unsigned long i = 0; i < n; ++i) {
      EXPECT_FLOAT_EQ(c.obs[i], pattern.GetPowderPatternObs()(i)) << c.reader << " point " << i;
      EXPECT_FLOAT_EQ(sigma[i], pattern.GetPowderPatternSigma()(i)) << c.reader << " point " << i;
      EXPECT_FLOAT_EQ(weight[i], pattern.GetPowderPatternWeight()(i)) << c.reader << " point " << i;
    }
    EXPECT_TRUE(pattern.Get2ThetaRangeClock() > grid) << c.reader;
    EXPECT_TRUE(pattern.GetObservedDataClock() > obsClock) << c.reader;
    ASSERT_EQ(1u, messages.messages().size()) << c.reader;
    // The last angle is computed from the grid, 10 + 4 x 0.5 = 12 for five points, and not read
    // back from the pattern.
    EXPECT_EQ(Summary(n, c.firstDeg, c.firstDeg + (n - 1) * c.stepDeg, c.stepDeg), messages.messages()[0])
        << c.reader;
  }
}

// A reader has to parse and check the whole file before it changes the pattern. If it set the
// range as soon as it had the header, a file that fails in its data would leave the new grid with
// the old intensities.
TEST(PowderDataReaders, DamagedFilesLeaveThePatternUnchanged) {
  for (const ReaderCase& c : ReaderCases()) {
    for (const Damaged& d : c.damaged) {
      WriteFile("damaged.dat", d.text);
      PowderPattern pattern;
      LoadEarlierData(pattern);
      const float first = pattern.Get2ThetaMin();
      MessageCapture messages;
      MarvaneTest::CoutCapture capture;
      // A flag is used so that a file accepted by mistake is reported and the loop still goes on
      // to the remaining cases.
      bool thrown = false;
      try {
        c.read(pattern, "damaged.dat");
      } catch (const MarvaneException& e) {
        thrown = true;
        // Position 0 is required: the message has to start with the reader's name and separator,
        // not merely contain them.
        EXPECT_EQ(0u, e.Message().find(std::string(c.reader) + c.separator)) << c.reader << ": " << d.what;
        EXPECT_NE(std::string::npos, e.Message().find("damaged.dat")) << c.reader << ": " << d.what;
        const std::string where = d.line > 0 ? ", line " + std::to_string(d.line) : " (an empty file)";
        // Compares the end of the message. The minimum keeps the start position from wrapping
        // around, as the sizes are unsigned and a message may be shorter than the expected tail.
        EXPECT_EQ(where, e.Message().substr(e.Message().size() - std::min(e.Message().size(), where.size())))
            << c.reader << ": " << d.what << ": " << e.Message();
      }
      EXPECT_TRUE(thrown) << c.reader << ": " << d.what;
      EXPECT_EQ(3u, pattern.GetPointCount()) << c.reader << ": " << d.what;
      EXPECT_EQ(first, pattern.Get2ThetaMin()) << c.reader << ": " << d.what;
      ASSERT_EQ(3, pattern.GetPowderPatternObs().Size()) << c.reader << ": " << d.what;
      // The middle value of the earlier 7, 8, 9 must still be there.
      EXPECT_EQ(8.f, pattern.GetPowderPatternObs()(1)) << c.reader << ": " << d.what;
      // No import may be announced for a file that was rejected.
      EXPECT_TRUE(messages.messages().empty()) << c.reader << ": " << d.what;
    }
  }
}

// The pattern starts empty here and must remain so. The failure macro does not end the test, so
// the other readers are still tried after one that did not throw.
TEST(PowderDataReaders, MissingFile) {
  for (const ReaderCase& c : ReaderCases()) {
    PowderPattern pattern;
    MarvaneTest::CoutCapture capture;
    try {
      c.read(pattern, "no-such-file.dat");
      ADD_FAILURE() << c.reader;
    } catch (const MarvaneException& e) {
      EXPECT_EQ(std::string(c.reader) + c.separator + "Error opening file for input:no-such-file.dat", e.Message());
    }
    EXPECT_EQ(0u, pattern.GetPointCount());
  }
}

// The number of points comes from (20 - 10) / 0.02 + 1. Since 0.02 has no exact binary form, the
// quotient may fall just beside 500, and a reader that truncated it could lose the last point.
TEST(PowderDataReaders, GridOfTheHeaderFormats) {
  // First 10, step 0.02, last 20: 501 points for each header format.
  std::ostringstream data;
  // The values cycle through 1 to 7, ten to a line. The period of 7 does not divide the line
  // length, so a shift by a whole line would show up in the values checked below.
  for (int i = 0; i < 501; ++i) data << (i % 7) + 1 << ((i % 10 == 9) ? "\n" : " ");
  data << "\n";
  struct Case {
    const char* what;
    std::string text;
    Reader read;
  };
  // The PSI-DMC text holds the block twice, because that format expects as many sigmas after the
  // intensities.
  const Case cases[] = {
      {"Fullprof", "10 0.02 20\n" + data.str(),
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof(f); }},
      {"PSI-DMC", "h\nh\n10 0.02 20\n" + data.str() + data.str(),
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternPSI_DMC(f); }},
      {"Xdd", "h\n10 0.02 20 0 0 0\n" + data.str(),
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternXdd(f); }},
      {"Sietronics", "h\n10\n20\n0.02\nSCANDATA\n" + data.str(),
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternSietronicsCPI(f); }},
  };
  for (const Case& c : cases) {
    WriteFile("grid.dat", c.text);
    PowderPattern pattern;
    MessageCapture messages;
    c.read(pattern, "grid.dat");
    EXPECT_EQ(501u, pattern.GetPointCount()) << c.what;
    EXPECT_FLOAT_EQ(static_cast<float>(0.02 * kDegToRadDouble), pattern.Get2ThetaStep()) << c.what;
    ASSERT_EQ(1u, messages.messages().size());
    EXPECT_EQ("Imported powder pattern: 501 points, 2theta= 10.000 ->  20.000, step= 0.020", messages.messages()[0])
        << c.what;
    EXPECT_FLOAT_EQ(7.f, pattern.GetPowderPatternObs()(6)) << c.what;
    // 500 % 7 is 3, so the last value is 4. It stands alone on the last line of the block.
    EXPECT_FLOAT_EQ(float(500 % 7 + 1), pattern.GetPowderPatternObs()(500)) << c.what;
  }
}

// The counterpart of the damaged files: deviations that must not be taken for damage. Surplus zero
// fields are padding where a surplus 300 is an error, and steps may differ by the rounding of the
// printed angles but not by more.
TEST(PowderDataReaders, PaddingAndRoundedValuesAreAccepted) {
  struct Case {
    const char* what;
    std::string text;
    Reader read;
    std::vector<float> obs;
    double stepDeg;
  };
  // 2theta written with four decimals of a step that is not: 10.0000, 10.0167, 10.0333 ...
  std::ostringstream rounded;
  std::vector<float> ramp;
  for (int i = 0; i < 300; ++i) {
    char line[64];
    // Four decimals make the printed steps alternate between 0.0167 and 0.0166, although the true
    // step is 1/60 throughout.
    std::snprintf(line, sizeof line, "%.4f %d\n", 10 + i / 60.0, i + 1);
    rounded << line;
    ramp.push_back(float(i + 1));
  }
  // The expected step is the mean over the file as written: the last angle is printed as 14.9833,
  // and 4.9833 / 299 gives 0.0166666. Taking the first difference instead would give 0.0167.
  const double roundedStep = (std::round((10 + 299 / 60.0) * 1e4) / 1e4 - 10) / 299;
  const std::string llbHeader = "t\n 1 2 0.5 4 5 6 10 8 9 10 11\n";
  const Case cases[] = {
      {"multi-detector: blank and empty fields pad the last line", llbHeader + "02000100 0     0        \n  -1\n",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternMultiDetectorLLBG42(f); }, {100}, 0.5},
      {"fixed columns: zero fields pad the last lines",
       "  10.000   1.000  11.000\n   100.0   200.0     0.0     0.0\n     1.0     1.0     0.0\n\n",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof4(f); }, {100, 200}, 1},
      {"free format: blank lines after the data", "10.0 0.5 11.0\n100 200 300\n\n  \n",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof(f); }, {100, 200, 300}, 0.5},
      {"columns: a rounded step", rounded.str(),
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f); }, ramp, roundedStep},
      {"columns: whole 2theta values among decimals", "10 5\n10.5 6\n11 7\n11.5 8\n",
       [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f); }, {5, 6, 7, 8}, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("padded.dat", c.text);
    PowderPattern pattern;
    MessageCapture quiet;
    c.read(pattern, "padded.dat");
    ASSERT_EQ(c.obs.size(), pattern.GetPointCount());
    for (size_t i = 0; i < c.obs.size(); ++i) EXPECT_FLOAT_EQ(c.obs[i], pattern.GetPowderPatternObs()(long(i)));
    // The tolerance is one millionth of the step, tight enough to tell the mean step from a single
    // rounded one.
    EXPECT_NEAR(c.stepDeg * kDegToRadDouble, pattern.Get2ThetaStep(), 1e-6 * c.stepDeg * kDegToRadDouble);
  }
}

// A column file read in free format can fail far from its cause (a first
// line holding the wavelength shifts every later point); the message then
// names the first line that does not hold the numbers of one point.
TEST(PowderDataReaders, ColumnFilesNameTheFirstLineThatIsNotAPoint) {
  std::ostringstream dash;  // a DASH-style .xye: the wavelength, then 2751 points
  // This lone number shifts everything after it. In free format the first point would be read as
  // (1.54056, 5, 100) and the second as (10, 5.02, 101), so the failure appears far from its
  // cause.
  dash << "   1.54056\n";
  for (int i = 0; i < 2751; ++i) dash << 5 + i * 0.02 << " " << 100 + i % 7 << " " << 10 << "\n";
  const Reader withSigma = [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObsSigma(f, 0); };
  const Reader withoutSigma = [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f, 0); };
  struct Case {
    const char* what;
    std::string text;
    Reader read;
    std::string message;  // followed by ", in file:columns.dat, line " and the line
    long line;
  };
  const Case cases[] = {
      {"the wavelength on the first line", dash.str(), withSigma,
       "1 value, 3 expected (2theta, intensity and sigma): '1.54056'", 1},
      {"a column header", "2theta counts\n10 5\n10.5 6\n", withoutSigma,
       "'2theta' is not a finite number, 2 expected (2theta and intensity): '2theta counts'", 1},
      {"a sigma missing in the middle", "10 100 10\n10.5 200\n11 300 17\n11.5 400 20\n", withSigma,
       "2 values, 3 expected (2theta, intensity and sigma): '10.5 200'", 2},
      {"a point with a fourth column", "10 5\n10.5 6 1\n11 7\n11.5 8\n", withoutSigma,
       "3 values, 2 expected (2theta and intensity): '10.5 6 1'", 2},
      {"a word after the data", "10 5\n10.5 6\n11 7\nend of scan\n", withoutSigma,
       "'end' is not a finite number, 2 expected (2theta and intensity): 'end of scan'", 4},
      {"a third column on the line where reading fails", "10 5\n200 6 7\n11 7\n", withoutSigma,
       "3 values, 2 expected (2theta and intensity): '200 6 7'", 2},
      {"a line that is not a point after the failing line", "10 1 1\n10.3 2 1\n11 3 1\n11.5 4\n 1\n", withSigma,
       "the 2theta step 0.3 from 10 to 10.3 is not the mean step 0.5 of the file (a missing line, or scans joined?)", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("columns.dat", c.text);
    PowderPattern pattern;
    MarvaneTest::CoutCapture capture;
    try {
      c.read(pattern, "columns.dat");
      ADD_FAILURE() << "accepted";
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos,
                e.Message().find(":" + c.message + ", in file:columns.dat, line " + std::to_string(c.line)))
          << e.Message();
      EXPECT_EQ(e.Message().size(), e.Message().rfind(", line " + std::to_string(c.line)) +
                                        (", line " + std::to_string(c.line)).size())
          << e.Message();
    }
    // As with the other readers, a rejected file must not leave points behind.
    EXPECT_EQ(0u, pattern.GetPointCount());
  }
  // What the readers accept is unchanged: numbers in free format, a point may
  // run over a line end; and a file whose every line is a point keeps the
  // message of what is wrong with it.
  WriteFile("columns.dat", "10 100\n10 10.5 200 14\n11\n300 17\n");
  PowderPattern pattern;
  MessageCapture quiet;
  MarvaneTest::CoutCapture capture;
  pattern.ImportPowderPattern2ThetaObsSigma("columns.dat", 0);
  // Twelve numbers would make four points; here nine make three, (10, 100, 10), (10.5, 200, 14)
  // and (11, 300, 17), though not one of the four lines holds exactly one point.
  ASSERT_EQ(3u, pattern.GetPointCount());
  EXPECT_FLOAT_EQ(17, pattern.GetPowderPatternSigma()(2));
  // Each line is a proper point, so there is no malformed line to name. The mean step is 0.5 while
  // the first one is 0.3, and the complaint must be about that.
  WriteFile("columns.dat", "10 1 1\n10.3 2 1\n11 3 1\n");
  try {
    pattern.ImportPowderPattern2ThetaObsSigma("columns.dat", 0);
    ADD_FAILURE() << "unequal steps accepted";
  } catch (const MarvaneException& e) {
    EXPECT_NE(std::string::npos, e.Message().find("is not the mean step")) << e.Message();
  }
}

TEST(PowderDataReaders, FixedColumnFieldsAreRightJustified) {
  // The second field is "100" followed by five blanks, filling columns 9 to 16. The line ends are
  // carriage return and line feed, and the former must not count as part of a field.
  WriteFile("f4.dat", "10 1 11\r\n   100.0100     \r\n     1.0     2.0\r\n");
  PowderPattern pattern;
  MessageCapture quiet;
  pattern.ImportPowderPatternFullprof4("f4.dat");
  ASSERT_EQ(2u, pattern.GetPointCount());
  EXPECT_FLOAT_EQ(100.f, pattern.GetPowderPatternObs()(0));
  // Blanks to the right of the digits count as zeros, so 100 with five blanks reads as 10000000. A
  // reader that trimmed the field would return 100.
  EXPECT_FLOAT_EQ(10000000.f, pattern.GetPowderPatternObs()(1));
  EXPECT_FLOAT_EQ(2.f, pattern.GetPowderPatternSigma()(1));
}

// Both files have the same grid and the same values in opposite order, so only the observations
// change between the imports. A result kept from the first file would then go unnoticed unless it
// is compared with a pattern that has read just the second.
TEST(PowderDataReaders, ImportReplacesResultsOfTheOldData) {
  WriteFile("a.dat", "10 0.5 12\n4 9 16 25 36\n");
  WriteFile("b.dat", "10 0.5 12\n36 25 16 9 4\n");
  PowderPattern pattern;
  auto* phase = new MarvaneTest::FixedComponent("phase", true, {1, 2, 3, 4, 5});
  phase->SetReflectionLimits({0, 2}, {1, 4});
  pattern.AddPowderPatternComponent(*phase);
  MessageCapture quiet;
  pattern.ImportPowderPatternFullprof("a.dat");
  // This call is needed for the test: it makes the pattern compute its results for the first file,
  // so that there is something out of date when the second is read.
  const float chi2a = pattern.GetChi2();
  pattern.ImportPowderPatternFullprof("b.dat");
  const float chi2b = pattern.GetChi2();

  // The reference: an identical component on a pattern that has never seen the first file.
  PowderPattern fresh;
  auto* same = new MarvaneTest::FixedComponent("phase", true, {1, 2, 3, 4, 5});
  same->SetReflectionLimits({0, 2}, {1, 4});
  fresh.AddPowderPatternComponent(*same);
  fresh.ImportPowderPatternFullprof("b.dat");
  // Shows that the two files can be told apart by chi^2; if they gave the same value, the next
  // comparison would also pass with an old result.
  EXPECT_NE(chi2a, chi2b);
  EXPECT_FLOAT_EQ(fresh.GetChi2(), chi2b);
}
