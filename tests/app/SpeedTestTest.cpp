// The speed test: its rates, its table and index, and short runs of the
// whole driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/SpeedTest.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPatternComponent.h"
#include "refobj/MarvaneException.h"
#include "refobj/optim/OptimizationObj.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/Scatterer.h"

using namespace Marvane;
namespace fs = std::filesystem;

namespace {

// The driver test also uses the length of this text to find where the rows start, so the trailing
// newline is part of it.
const std::string kHeader =
    " Spacegroup NbAtoms NbAtType Radiation Type  NbRefl  BogoSPS     BogoMRAPS   BogoMRAPS(n)  relat\n";
const std::string kIndexPrefix = "Your VESK/Marvane speed index is ";
const std::string kIndexSuffix = "% (100% = Athlon 1.4GHz with Linux/gcc 3.3.1, november 2003)\n";
const std::string kClosing = " End of Crystallographic Speeding !\n";

// Atoms, atom types and reflections are fixed at 20, 4 and 100, so reports in the table and index
// tests differ only by the arguments.
SpeedTestReport Report(const std::string& group, long radiation, long data, float sps, float mraps, float mrapsn) {
  SpeedTestReport r;
  r.nbAtom = 20;
  r.nbAtomType = 4;
  r.spaceGroup = group;
  r.radiationType = radiation;
  r.nbReflections = 100;
  r.dataType = data;
  r.bogoSPS = sps;
  r.bogoMRAPS = mraps;
  r.bogoMRAPSn = mrapsn;
  return r;
}

// getline drops each newline and adds no empty entry for a final one: "a\n\nb\n" gives "a", "" and
// "b". The count of 19 lines in the driver test relies on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Symmetric positions of the four groups (all / without centring and lattice translations).
long AllPositions(const std::string& group) { return group == "P1" ? 1 : group == "P-1" ? 2 : group == "Pnma" ? 8 : 96; }
// Names other than Pnma and Ia3d give 1 here, while AllPositions takes an unlisted name for Ia3d,
// so a new group has to be added to both.
long RotationPositions(const std::string& group) { return group == "Pnma" ? 4 : group == "Ia3d" ? 24 : 1; }

// Sizes of the registries that a speed-test run fills while it lasts.
std::vector<long> RegistryCounts() {
  // Tests take this list before and after a run and compare the two: an object that outlives its
  // run shows as a larger count, and its place in the list tells which registry holds it. The
  // order must therefore stay fixed.
  return {gCrystalList.GetCount(),
          gGlobalDiffractionDataSingleCrystalRegistry.GetCount(),
          gPowderPatternList.GetCount(),
          gPowderPatternComponentList.GetCount(),
          gOptimizationObjList.GetCount(),
          gGlobalScattererRegistry.GetCount(),
          gGlobalScatteringPowerRegistry.GetCount(),
          gGlobalRefinableObjRegistry.GetCount()};
}

// A default-constructed directory_iterator is the end iterator, so equality means that the working
// directory has no entry at all.
bool DirectoryIsEmpty() { return fs::directory_iterator(".") == fs::directory_iterator(); }

// What the newest crystal held when the run's data announced its reflection list.
struct CrystalSeen {
  // -1 stands for "no reflection message seen"; a count read from a crystal cannot be mistaken for
  // it.
  long scatterers = -1;
  long powers = -1;
  std::string firstPowerSymbol;
};
// The hook is a free function with no object of its own, so it leaves its findings here for the
// test to read once the run is over.
CrystalSeen gCrystalSeen;

// The crystal has to be inspected from inside the run, because its objects are gone when SpeedTest
// returns. If several messages match, the last one decides what is recorded.
void WatchCrystalOnNewReflections(const std::string& text) {
  // rfind with position 0 can match only at the start of the text, which makes it a prefix test.
  if (text.rfind("Changed HKL list", 0) != 0 && text.rfind("Generating Full HKL list...Done", 0) != 0) return;
  const Crystal& crystal = gCrystalList.Get(gCrystalList.GetCount() - 1);
  gCrystalSeen.scatterers = crystal.GetScattererCount();
  gCrystalSeen.powers = crystal.GetScatteringPowerRegistry().GetCount();
  // The pointer form of dynamic_cast yields null for another kind of scattering power; the symbol
  // then stays empty and the comparison with "O" fails without a crash.
  const auto* power = dynamic_cast<const ScatteringPowerAtom*>(&crystal.GetScatteringPowerRegistry().Get(0));
  gCrystalSeen.firstPowerSymbol = power ? power->GetSymbol() : "";
}

// Routes the user messages to WatchCrystalOnNewReflections while it lives.
class CrystalWatch {
public:
  // The old hook is saved before the body replaces it, and the record is reset so that values from
  // an earlier case cannot satisfy the checks of this one.
  CrystalWatch() : mOld(gUserMessageHook) {
    gCrystalSeen = CrystalSeen();
    gUserMessageHook = &WatchCrystalOnNewReflections;
  }
  // Being in the destructor, the restoration also happens when the run throws.
  ~CrystalWatch() { gUserMessageHook = mOld; }
  CrystalWatch(const CrystalWatch&) = delete;
  CrystalWatch& operator=(const CrystalWatch&) = delete;

private:
  UserMessageHook mOld;
};

} // namespace

// Second case by hand: 300000 trials in 5 s are 60000 per second; times 20 atoms, 100 reflections
// and 2 positions, that is 240 million per second, or 120 with the single position of the reduced
// count.
TEST(SpeedTestRates, ProductOfPositionsAtomsReflectionsAndTrialsPerSecond) {
  struct Case {
    long all, rot, atoms, reflections, trials;
    float seconds;
    float mraps, mrapsn, sps;
  };
  const Case cases[] = {
      {1, 1, 20, 100, 1000, 0.5f, 4, 4, 2000},
      {2, 1, 20, 100, 300000, 5, 240, 120, 60000},
      {8, 4, 20, 100, 300000, 5, 960, 480, 60000},
      {96, 24, 20, 100, 300000, 5, 11520, 2880, 60000},
      // A whole trial budget in Ia3d: 9.6e12 pairs, beyond 32-bit integers.
      {96, 24, 20, 100, 50000000, 5, 1.92e6f, 4.8e5f, 1e7f},
      {24, 24, 3, 7, 1200, 0.25f, 24 * 3 * 7 * 4800e-6f, 24 * 3 * 7 * 4800e-6f, 4800},
  };
  for (const Case& c : cases) {
    const SpeedTestRates r = ComputeSpeedTestRates(c.all, c.rot, c.atoms, c.reflections, c.trials, c.seconds);
    EXPECT_FLOAT_EQ(c.mraps, r.bogoMRAPS) << c.all << " " << c.trials;
    EXPECT_FLOAT_EQ(c.mrapsn, r.bogoMRAPSn) << c.all << " " << c.trials;
    EXPECT_FLOAT_EQ(c.sps, r.bogoSPS) << c.all << " " << c.trials;
  }
}

// Zero and negative times must give exactly zero, not an infinite or negative rate.
TEST(SpeedTestRates, ARunWithoutMeasurableTimeHasRatesOfZero) {
  for (float seconds : {0.f, -1.f}) {
    const SpeedTestRates r = ComputeSpeedTestRates(96, 24, 20, 100, 300, seconds);
    EXPECT_EQ(0.f, r.bogoMRAPS);
    EXPECT_EQ(0.f, r.bogoMRAPSn);
    EXPECT_EQ(0.f, r.bogoSPS);
  }
}

TEST(SpeedTestRuns, SixteenRunsInTableOrderWithTheirReferences) {
  ASSERT_EQ(16u, kSpeedTestRuns.size());
  ASSERT_EQ(16u, kSpeedTestReference.size());
  const char* groups[] = {"P1", "P-1", "Pnma", "Ia3d"};
  // The group changes fastest, then the radiation, then the data type. For i = 13: 13 % 4 = 1 is
  // P-1, 13 / 4 % 2 = 1 is X-ray, and 13 / 8 = 1 is powder.
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(groups[i % 4], std::string(kSpeedTestRuns[i].spaceGroup)) << i;
    EXPECT_EQ(long(i / 4 % 2), kSpeedTestRuns[i].radiationType) << i;  // neutron, X-ray, neutron, X-ray
    EXPECT_EQ(long(i / 8), kSpeedTestRuns[i].dataType) << i;            // single crystal, then powder
  }
  // References are matched to runs by index alone, so entries sampled across the table guard
  // against a shift or a swap.
  EXPECT_EQ(30.3593f, kSpeedTestReference[0]);
  EXPECT_EQ(66.6142f, kSpeedTestReference[3]);
  EXPECT_EQ(43.6581f, kSpeedTestReference[6]);
  EXPECT_EQ(12.1557f, kSpeedTestReference[8]);
  EXPECT_EQ(12.251f, kSpeedTestReference[13]);
  EXPECT_EQ(59.645f, kSpeedTestReference[15]);
}

TEST(SpeedIndex, MeanOfTheRatiosOfBogoMRAPSnToTheReferences) {
  std::vector<SpeedTestReport> reports;
  for (std::size_t i = 0; i < 16; ++i)
    reports.push_back(Report("P1", 0, 0, 1000, kSpeedTestReference[i], kSpeedTestReference[i]));
  EXPECT_FLOAT_EQ(1.f, SpeedIndex(reports, kSpeedTestReference));

  // Ratios 1/8, 2/8, ..., 16/8: mean 17/16. The other rates play no part.
  for (std::size_t i = 0; i < 16; ++i) {
    reports[i].bogoMRAPSn = kSpeedTestReference[i] * float(i + 1) / 8;
    reports[i].bogoMRAPS = 1e6f;
    reports[i].bogoSPS = 1e6f;
  }
  EXPECT_FLOAT_EQ(17.f / 16, SpeedIndex(reports, kSpeedTestReference));

  // Any references: the divisor is their number.
  const std::vector<float> reference = {2, 4, 8};
  const std::vector<SpeedTestReport> three = {Report("P1", 0, 0, 1, 1, 1), Report("P1", 0, 0, 1, 1, 1),
                                              Report("P1", 0, 0, 1, 1, 2)};
  // The three ratios are 1/2, 1/4 and 2/8.
  EXPECT_FLOAT_EQ((0.5f + 0.25f + 0.25f) / 3, SpeedIndex(three, reference));
}

TEST(SpeedIndex, EveryReportNeedsItsReference) {
  const std::vector<SpeedTestReport> two = {Report("P1", 0, 0, 1, 1, 1), Report("P1", 0, 0, 1, 1, 1)};
  std::ostringstream os;
  MarvaneTest::CoutCapture out;  // the exception prints its message
  EXPECT_THROW(SpeedIndex(two, {1}), MarvaneException);
  EXPECT_THROW(SpeedIndex(two, {1, 2, 3}), MarvaneException);
  // The sizes must be checked before anything is written: the stream is still empty after the
  // throw.
  EXPECT_THROW(WriteSpeedTestResults(os, two, {1}), MarvaneException);
  EXPECT_EQ("", os.str());
}

TEST(SpeedTestTable, HeaderRowsAndIndexLaidOutColumnByColumn) {
  const std::vector<SpeedTestReport> reports = {
      Report("P1", 0, 0, 1234.5f, 30.3593f, 30.3593f),
      Report("Ia3d", 1, 1, 98765.4321f, 237.5f, 59.375f),
      Report("P 21/c 1 (long)", 2, 0, 0.25f, 0.5f, 1.5f),  // cut to 8; "electron" cut to 7
      Report("Pnma", 3, 7, 10, 20, 10),                    // unknown radiation and data: nothing
  };
  const std::vector<float> reference = {30.3593f, 59.645f, 3, 40};
  std::ostringstream os;
  WriteSpeedTestResults(os, reports, reference);
  // relat: 100.00, 99.55, 50.00, 25.00; index (1 + 0.995473 + 0.5 + 0.25) / 4.
  const std::string expected =
      kHeader +
      "  P1          20       4      neutron Single   100   1234.5000     30.3593     30.3593    100.00 \n"
      "  Ia3d        20       4      X-ray   Powder   100  98765.4297    237.5000     59.3750     99.55 \n"
      "  P 21/c 1    20       4      electro Single   100      0.2500      0.5000      1.5000     50.00 \n"
      "  Pnma        20       4        100     10.0000     20.0000     10.0000     25.00 \n"
      "\n" +
      kIndexPrefix + "   68.64 " + kIndexSuffix + kClosing;
  // Two details of the expected text: 98765.4321 prints as 98765.4297 because floats of that size
  // are 1/128 apart, and the unknown codes of the last row leave out their columns without
  // padding, so that row is shorter.
  EXPECT_EQ(expected, os.str());
}

TEST(SpeedTestTable, StreamFormatIsLeftAsItWas) {
  std::ostringstream os;
  os.precision(3);
  WriteSpeedTestResults(os, {Report("P1", 0, 0, 1, 2, 3)}, {3});
  // str("") empties the text but keeps the format settings, so the next output shows whether
  // precision 3 and the default notation survived.
  os.str("");
  os << 1.23456f << " " << 2.0f;
  EXPECT_EQ("1.23 2", os.str());
}

TEST(SpeedTestRun, RefusesAnUnknownDataTypeAndATimeThatIsNotPositive) {
  const std::vector<long> before = RegistryCounts();
  MarvaneTest::CoutCapture out;
  EXPECT_THROW(SpeedTest(20, 4, "P1", 0, 100, 2, 0.05f), MarvaneException);
  EXPECT_THROW(SpeedTest(20, 4, "P1", 0, 100, -1, 0.05f), MarvaneException);
  EXPECT_THROW(SpeedTest(20, 4, "P1", 0, 100, 0, 0), MarvaneException);
  EXPECT_THROW(SpeedTest(20, 4, "P1", 1, 100, 1, -5), MarvaneException);
  EXPECT_NE(std::string::npos, out.str().find("SpeedTest(): unknown data type 2"));
  EXPECT_NE(std::string::npos, out.str().find("SpeedTest(): the time of a run must be positive"));
  // A refused call must leave no object behind in the registries.
  EXPECT_EQ(before, RegistryCounts());
}

TEST(SpeedTestRun, OneRunReportsItsSettingsAndConsistentRates) {
  struct Case {
    const char* group;
    long radiation, data, atoms, types, reflections;
  };
  // The third case uses other sizes than 20, 4 and 100, so a run that ignored its arguments would
  // be noticed.
  const Case cases[] = {{"Pnma", 1, 0, 20, 4, 100}, {"Ia3d", 0, 1, 20, 4, 100}, {"P-1", 1, 1, 7, 2, 30}};
  for (const Case& c : cases) {
    const std::vector<long> before = RegistryCounts();
    SpeedTestReport r;
    {
      MarvaneTest::CoutCapture out;
      CrystalWatch watch;
      r = SpeedTest(c.atoms, c.types, c.group, c.radiation, c.reflections, c.data, 0.05f);
    }
    EXPECT_EQ(before, RegistryCounts()) << c.group;  // every object of the run is gone
    // One oxygen atom per type, whatever the nominal number of atoms.
    EXPECT_EQ(c.types, gCrystalSeen.scatterers) << c.group;
    EXPECT_EQ(c.types, gCrystalSeen.powers) << c.group;
    EXPECT_EQ("O", gCrystalSeen.firstPowerSymbol) << c.group;
    EXPECT_EQ(c.atoms, r.nbAtom);
    EXPECT_EQ(c.types, r.nbAtomType);
    EXPECT_EQ(c.group, r.spaceGroup);
    EXPECT_EQ(c.radiation, r.radiationType);
    EXPECT_EQ(c.reflections, r.nbReflections);
    EXPECT_EQ(c.data, r.dataType);
    // The next check divides by this rate. For Pnma the divisor is 4 * 20 * 100 * 1e-6 = 0.008
    // times the trials per second.
    EXPECT_GT(r.bogoSPS, 0) << c.group;
    // Both rates count every trial over the nominal atoms and the reflections.
    EXPECT_NEAR(1, r.bogoMRAPSn / (RotationPositions(c.group) * c.atoms * c.reflections * r.bogoSPS * 1e-6), 1e-5)
        << c.group;
    // Time and trials cancel out in this ratio, so it is exact however fast the machine is: 2 for
    // Pnma and P-1, 4 for Ia3d.
    EXPECT_FLOAT_EQ(float(AllPositions(c.group)) / float(RotationPositions(c.group)), r.bogoMRAPS / r.bogoMRAPSn)
        << c.group;
  }
  EXPECT_TRUE(DirectoryIsEmpty());  // nothing saved
}

TEST(RunSpeedTests, ShortRunsPrintTheTableOnceAfterAllRunsAndTheIndexOfItsRatios) {
  const std::vector<long> before = RegistryCounts();
  const std::ios::fmtflags flags = std::cout.flags();
  std::string text;
  {
    MarvaneTest::CoutCapture out;
    RunSpeedTests(0.05f);
    text = out.str();
  }
  EXPECT_EQ(before, RegistryCounts());
  EXPECT_EQ(flags, std::cout.flags());
  EXPECT_TRUE(DirectoryIsEmpty());

  ASSERT_EQ(0u, text.find(" Beginning Speed tests\n"));
  const std::size_t header = text.find(kHeader);
  ASSERT_NE(std::string::npos, header);
  // The first and last occurrence coincide, so the header is printed once.
  EXPECT_EQ(header, text.rfind(kHeader));
  // In a row, the 20 characters after the 10 of the group column hold the two atom counts. min
  // keeps substr from throwing on shorter lines.
  for (const std::string& line : Lines(text.substr(0, header)))
    EXPECT_NE("    20       4      ", line.substr(std::min<std::size_t>(10, line.size()), 20))
        << "a row before the header: " << line;
  const std::vector<std::string> lines = Lines(text.substr(header + kHeader.size()));
  ASSERT_EQ(19u, lines.size()) << text;  // 16 rows, an empty line, the index, the closing line
  EXPECT_EQ("", lines[16]);
  EXPECT_EQ(kClosing, lines[18] + "\n");

  const char* radiation[] = {"neutron", "X-ray  "};
  const char* data[] = {"Single", "Powder"};
  float relatSum = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    const SpeedTestRun& run = kSpeedTestRuns[i];
    const std::string group = run.spaceGroup;
    // Appending eight blanks and cutting to eight pads the group name to its column width.
    const std::string fixed = "  " + (group + "        ").substr(0, 8) + "    20       4      " +
                              radiation[run.radiationType] + " " + data[run.dataType] + "   100  ";
    const std::string& row = lines[i];
    // This has to be an ASSERT: the substr below needs a row at least as long as the fixed part.
    ASSERT_EQ(fixed, row.substr(0, fixed.size())) << "row " << i << ": " << row;
    std::istringstream numbers(row.substr(fixed.size()));
    float sps = 0, mraps = 0, mrapsn = 0, relat = 0;
    ASSERT_TRUE(numbers >> sps >> mraps >> mrapsn >> relat) << row;
    EXPECT_EQ(' ', row.back());
    EXPECT_GT(sps, 0) << row;
    // The printed mrapsn is off by up to 0.00005 through rounding, and the factor 4 of Ia3d
    // stretches that to 0.0002, the absolute part of the tolerance.
    EXPECT_NEAR(mrapsn * AllPositions(group) / RotationPositions(group), mraps, 1e-4f * mraps + 2e-4f) << row;
    EXPECT_NEAR(100 * mrapsn / kSpeedTestReference[i], relat, 0.006f + 1e-4f * relat) << row;
    relatSum += relat;
  }
  const std::string& indexLine = lines[17];
  ASSERT_EQ(kIndexPrefix, indexLine.substr(0, kIndexPrefix.size())) << indexLine;
  // Lines removed the newline that kIndexSuffix ends with, hence the + 1 in the position and the
  // newline added back.
  ASSERT_EQ(kIndexSuffix, indexLine.substr(indexLine.size() + 1 - kIndexSuffix.size()) + "\n") << indexLine;
  // stof skips the padding blanks and stops at the blank before the percent sign.
  const float index = std::stof(indexLine.substr(kIndexPrefix.size()));
  // Rounding to two decimals can shift the index and the mean of the relat column by 0.005 each,
  // which 0.011 just covers.
  EXPECT_NEAR(relatSum / 16, index, 0.011f + 1e-4f * index);
}
