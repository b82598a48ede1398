/*
 * Tests reading single-crystal reflection files, writing calculated ones and printing reports, all
 * on a one-atom nickel crystal. An import is followed from the text through sorting by
 * sin(theta)/lambda to the stored intensities, sigmas and weights. A failed import must throw and
 * leave the reflections already held as they were. Written and printed rows are compared as exact
 * text with rows that Row formats from the object's own getters, so both values and column widths
 * are covered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "PowderTestSupport.h"
#include "SingleCrystalTestSupport.h"
#include "TestSupport.h"
#include "refobj/RefinablePar.h"

using namespace Marvane;
using MarvaneTest::DataPath;
using SingleTest::Floats;
using SingleTest::Longs;
using SingleTest::Quiet;

namespace {

// One nickel atom at the origin of a 5 Angstrom cubic cell, X-rays of 1 Angstrom:
// (100) at sin(theta)/lambda 0.1, (020) at 0.2.
struct Files : ::testing::Test {
  Files() {
    Quiet quiet;
    crystal = CrystalTest::MakeCrystal(5, 5, 5, "P1");
    ScatteringPowerAtom* ni = CrystalTest::AddPower(*crystal, "Ni", "Ni", 0.3f);
    CrystalTest::AddAtom(*crystal, "Ni1", ni, 0, 0, 0);
    data = SingleTest::DataOn(*crystal, 1.f);
    data->SetName("nickel");
  }
  // Binary mode writes the line ends exactly as given in the text. An existing file is replaced,
  // which lets one name serve for many cases.
  static void Write(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
  }
  // Splits at line feeds; a final line feed adds no empty entry, so the number of lines is the
  // heading plus one per reflection.
  std::vector<std::string> Lines(const std::string& file) {
    std::istringstream is(MarvaneTest::ReadFile(file));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(is, line)) lines.push_back(line);
    return lines;
  }
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<DiffractionDataSingleCrystal> data;
};

// Builds the text expected for one reflection: each index takes 9 characters (8 and a space), each
// value 13 (12 with four decimals and a space). The trailing space stays and no line end is added,
// so callers matching console output append their own.
std::string Row(const std::vector<float>& hkl, const std::vector<float>& values) {
  std::string row;
  char cell[64];
  for (float v : hkl) {
    std::snprintf(cell, sizeof cell, "%8d ", int(v));
    row += cell;
  }
  for (float v : values) {
    std::snprintf(cell, sizeof cell, "%12.4f ", double(v));
    row += cell;
  }
  return row;
}

} // namespace

TEST_F(Files, ImportHklIobs) {
  MarvaneTest::CoutCapture out;
  MarvaneTest::MessageCapture messages;
  const std::string file = DataPath("single/hkl_iobs.txt");
  // The second argument is the number of reflections to read, not a limit: asking for more than
  // the file holds is an error, as the damaged files below show.
  data->ImportHklIobs(file, 2);
  const std::string text = out.str();
  EXPECT_NE(std::string::npos, text.find("inputing reflections from file : " + file + "\n"));
  EXPECT_NE(std::string::npos, text.find("Number of reflections to import : 2\n"));
  EXPECT_NE(std::string::npos, text.find("Finished reading data>\n"));
  EXPECT_NE(std::string::npos, text.find("Finished storing data...\n"));
  // Stops the test here if the count is wrong, since the next line indexes the first message.
  ASSERT_EQ(1u, messages.messages().size());
  EXPECT_EQ("Imported HKLIobs, with 2 reflections", messages.messages()[0]);

  // Sorted by sin(theta)/lambda: (100) comes first although it is read second.
  ASSERT_EQ(2, data->GetReflectionCount());
  EXPECT_TRUE(data->HasObservedData());
  EXPECT_FLOAT_EQ(1.f, data->GetH()(0));
  EXPECT_FLOAT_EQ(2.f, data->GetK()(1));
  EXPECT_FLOAT_EQ(100.f, data->GetIobs()(0));
  EXPECT_FLOAT_EQ(0.00005f, data->GetIobs()(1));
  EXPECT_FLOAT_EQ(10.f, data->GetSigma()(0));
  // Without a given sigma the square root of the intensity is used: sqrt(0.00005) = 0.00707107.
  EXPECT_NEAR(0.00707107, data->GetSigma()(1), 1e-7);
  // Floor m = 1e-6 x 100: weights 1/100 and 1/m.
  EXPECT_FLOAT_EQ(0.01f, data->GetWeight()(0));
  // The intensity 0.00005 lies below the floor 0.0001, so the weight is 1 / 0.0001 = 10000 instead
  // of 20000.
  EXPECT_NEAR(10000, data->GetWeight()(1), 1e-2);
  EXPECT_EQ(1, data->GetMultiplicity()(0));
  EXPECT_GT(data->GetChi2(), 0.f);
}

TEST_F(Files, ImportHklIobsSigmaSkipsHeaderLinesAndIgnoresWhatFollows) {
  MarvaneTest::MessageCapture messages;
  {
    MarvaneTest::CoutCapture out;
    // Two reflections to read, after two header lines to skip.
    data->ImportHklIobsSigma(DataPath("single/hkl_iobs_sigma.txt"), 2, 2);
  }
  ASSERT_EQ(1u, messages.messages().size());
  EXPECT_EQ("Imported HKLIobsSigma, with 2 reflections", messages.messages()[0]);
  ASSERT_EQ(2, data->GetReflectionCount());  // the third reflection is not read
  EXPECT_FLOAT_EQ(1.f, data->GetH()(0));
  EXPECT_FLOAT_EQ(100.f, data->GetIobs()(0));
  EXPECT_FLOAT_EQ(10.f, data->GetSigma()(0));
  // The floor acts on the weight alone and the stored sigma stays 0.001. Squared, the floor of
  // 0.01 gives a weight of 10000, where the sigma itself would give 1000000.
  EXPECT_FLOAT_EQ(0.001f, data->GetSigma()(1));
  // Floor m = 0.001 x 10: weights 1/sigma^2 and 1/m^2.
  EXPECT_FLOAT_EQ(0.01f, data->GetWeight()(0));
  EXPECT_NEAR(10000, data->GetWeight()(1), 1e-2);
}

TEST_F(Files, ImportReadsCommentsBlankLinesSignsAndDosLineEnds) {
  {
    Quiet quiet;
    data->ImportHklIobs(DataPath("single/hkl_iobs_dos.txt"), 3);
  }
  ASSERT_EQ(3, data->GetReflectionCount());
  // (-110), (111), (300) by sin(theta)/lambda.
  EXPECT_FLOAT_EQ(-1.f, data->GetH()(0));
  EXPECT_FLOAT_EQ(400.f, data->GetIobs()(0));
  EXPECT_FLOAT_EQ(-3.f, data->GetIobs()(1));
  EXPECT_FLOAT_EQ(12.5f, data->GetIobs()(2));
  // A negative intensity has sigma sqrt(|I|) and weight 1/|I|.
  EXPECT_NEAR(std::sqrt(3.0), data->GetSigma()(1), 1e-6);
  // The absolute value is what keeps this usable: the square root of -3 would be NaN, and 1 / -3 a
  // negative weight.
  EXPECT_NEAR(1 / 3.0, data->GetWeight()(1), 1e-7);
  EXPECT_NEAR(1 / 400.0, data->GetWeight()(0), 1e-9);
}

// Loads a good list first, then runs every faulty import on the same object. The values checked
// after each failure are those of the good list, so an import that stored anything before finding
// the error would show up.
TEST_F(Files, DamagedFilesChangeNothing) {
  {
    Quiet quiet;
    data->ImportHklIobsSigma(DataPath("single/hkl_iobs_sigma.txt"), 2, 2);
  }
  struct Case {
    const char* what;
    std::string text;
    bool withSigma;
    long n;
    int skip;
    std::string expected;  // in the message, besides the file name
  };
  const Case cases[] = {
      {"not a number", "1 0 0 100\n0 1 0 abc\n", false, 2, 0, "line 2: 'abc' is not a number"},
      {"missing column", "1 0 0 100\n0 1 0\n", false, 2, 0, "line 2: expected 4 numbers (h k l Iobs), found 3"},
      {"extra column", "1 0 0 100 5\n", false, 1, 0, "line 1: expected 4 numbers (h k l Iobs), found 5"},
      {"fractional index", "1 0 0 100\n0 1.5 0 20\n", false, 2, 0, "line 2: the Miller index '1.5'"},
      {"huge index", "1e9 0 0 100\n", false, 1, 0, "line 1: the Miller index '1e9'"},
      {"not finite", "1 0 0 nan\n", false, 1, 0, "line 1: 'nan' is not a number"},
      {"out of range", "1 0 0 1e50\n", false, 1, 0, "line 1: '1e50' is not a number"},
      {"trailing garbage", "1 0 0 100x\n", false, 1, 0, "line 1: '100x' is not a number"},
      {"too short", "1 0 0 100\n\n0 1 0 20\n", false, 3, 0, "line 3: the file ends after 2 of the 3 reflections"},
      {"negative sigma", "1 0 0 100 -1\n", true, 1, 0, "line 1: the sigma '-1' is negative"},
      {"sigma missing", "# h k l I s\n1 0 0 100\n", true, 1, 0, "line 2: expected 5 numbers (h k l Iobs sigma)"},
      {"short header", "title\n", true, 1, 3, "line 1: the file ends within the 3 header lines to skip"},
      {"no reflection count", "1 0 0 100\n", false, 0, 0, "must be at least 1"},
  };
  const std::string file = "damaged.hkl";
  for (const Case& c : cases) {
    Write(file, c.text);
    Quiet quiet;
    try {
      if (c.withSigma) data->ImportHklIobsSigma(file, c.n, c.skip);
      else data->ImportHklIobs(file, c.n, c.skip);
      // Records the failure without leaving the loop, so the state checks below and the remaining
      // cases still run.
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const MarvaneException& e) {
      // The message must name the file as well as the fault.
      EXPECT_NE(std::string::npos, e.Message().find(file)) << c.what << ": " << e.Message();
      EXPECT_NE(std::string::npos, e.Message().find(c.expected)) << c.what << ": " << e.Message();
    }
    // A wrong count ends the whole test, because the lines below index the second reflection.
    ASSERT_EQ(2, data->GetReflectionCount()) << c.what;
    EXPECT_FLOAT_EQ(100.f, data->GetIobs()(0)) << c.what;
    EXPECT_FLOAT_EQ(0.001f, data->GetSigma()(1)) << c.what;
    EXPECT_NEAR(10000, data->GetWeight()(1), 1e-2) << c.what;
  }
}

TEST_F(Files, MissingFile) {
  Quiet quiet;
  // Indexed by the loop variable: 0 for the import without sigma, 1 for the one with it. Each
  // message must name the method that was called.
  const std::string messages[] = {"DiffractionDataSingleCrystal::ImportHklIobs() : Error opening file for input:nowhere.hkl",
                                  "DiffractionDataSingleCrystal::ImportHklIobsSigma() : Error opening file for input:nowhere.hkl"};
  for (int sigma = 0; sigma < 2; ++sigma) {
    try {
      if (sigma) data->ImportHklIobsSigma("nowhere.hkl", 2, 0);
      else data->ImportHklIobs("nowhere.hkl", 2, 0);
      ADD_FAILURE() << "no exception";
    } catch (const MarvaneException& e) {
      EXPECT_EQ(messages[sigma], e.Message());
    }
    // Nothing was loaded beforehand, so here unchanged means still empty and without observed
    // data.
    EXPECT_EQ(0, data->GetReflectionCount());
    EXPECT_FALSE(data->HasObservedData());
  }
}

TEST_F(Files, ImportWithoutCrystalChangesNothing) {
  Quiet quiet;
  DiffractionDataSingleCrystal orphan;
  // The same file and count import correctly in the first test, so the missing crystal is the only
  // reason left to throw.
  EXPECT_THROW(orphan.ImportHklIobs(DataPath("single/hkl_iobs.txt"), 2), MarvaneException);
  EXPECT_EQ(0, orphan.GetReflectionCount());
  EXPECT_FALSE(orphan.HasObservedData());
}

TEST_F(Files, WrittenFileWithObservedData) {
  {
    Quiet quiet;
    data->ImportHklIobs(DataPath("single/hkl_iobs_dos.txt"), 3);
  }
  // Chi-squared is evaluated and the scale fitted before writing; the expected rows are then built
  // from the getters, so the file has to agree with what the object reports after the fit.
  data->GetChi2();
  data->FitScaleFactorForRw();
  data->WriteHklIobsIcalcFile("out.txt");
  const std::vector<std::string> lines = Lines("out.txt");
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ("#    H        K        L      Iobs   Icalc    theta sin(theta)/lambda  Re(F)   Im(F)", lines[0]);
  const ZynVector<float>& icalc = data->GetIcalc();
  const ZynVector<float>& theta = data->GetBraggAngles();
  const ZynVector<float>& stol = data->GetSinThetaOverLambda();
  // The angles are held in radians but written in degrees, hence the kRadToDeg factor in the
  // expected row.
  for (long i = 0; i < 3; ++i) {
    const std::string expected =
        Row({data->GetH()(i), data->GetK()(i), data->GetL()(i)},
            {data->GetIobs()(i), icalc(i), theta(i) * kRadToDeg, stol(i), data->GetFhklReal()(i), data->GetFhklImag()(i)});
    EXPECT_EQ(expected, lines[1 + i]) << i;
  }
  // The lowest-angle reflection first, whatever the order of the input file.
  EXPECT_EQ(0u, lines[1].find("      -1        1        0 "));
  // Three indices and six values: 27 + 78 = 105 characters, including the trailing space.
  EXPECT_EQ(9u * 3 + 13u * 6, lines[1].size());
  EXPECT_NE(std::string::npos, lines[1].find("    400.0000 "));
}

TEST_F(Files, WrittenFileWithoutObservedData) {
  {
    Quiet quiet;
    // The reflections are generated, not imported, so there is no Iobs: the file then has its own
    // heading and one column fewer.
    data->GenHKLFullSpace(0.35f, true);
  }
  ASSERT_GT(data->GetReflectionCount(), 0);
  data->WriteHklIobsIcalcFile("calc.txt");
  const std::vector<std::string> lines = Lines("calc.txt");
  ASSERT_EQ(size_t(data->GetReflectionCount() + 1), lines.size());
  EXPECT_EQ("#    H        K        L      Icalc    theta  sin(theta)/lambda  Re(F)   Im(F)", lines[0]);
  // Comparing the last row also shows that the writer reaches the end of the list.
  const long last = data->GetReflectionCount() - 1;
  const std::string expected = Row(
      {data->GetH()(last), data->GetK()(last), data->GetL()(last)},
      {data->GetIcalc()(last), data->GetBraggAngles()(last) * kRadToDeg, data->GetSinThetaOverLambda()(last),
       data->GetFhklReal()(last), data->GetFhklImag()(last)});
  EXPECT_EQ(expected, lines.back());
  // Five values instead of six: 27 + 65 = 92 characters.
  EXPECT_EQ(9u * 3 + 13u * 5, lines.back().size());
}

TEST_F(Files, WriterThrowsWhenTheFileCannotBeCreated) {
  {
    Quiet quiet;
    // With valid data loaded, opening the output is what fails: an output stream does not create
    // missing directories.
    data->ImportHklIobs(DataPath("single/hkl_iobs.txt"), 2);
  }
  Quiet quiet;
  try {
    data->WriteHklIobsIcalcFile("no/such/directory/out.txt");
    ADD_FAILURE() << "no exception";
  } catch (const MarvaneException& e) {
    EXPECT_EQ("DiffractionDataSingleCrystal::WriteHklIobsIcalcFile() : Error opening file for output:"
              "no/such/directory/out.txt",
              e.Message());
  }
}

TEST_F(Files, ConsoleReports) {
  {
    Quiet quiet;
    data->ImportHklIobs(DataPath("single/hkl_iobs.txt"), 2);
  }
  MarvaneTest::CoutCapture out;
  data->PrintObs();
  const std::string obs = out.str();
  const std::string head =
      "DiffractionData : nickel\n"
      "Number of observed reflections : 2\n"
      "       H        K        L     Iobs        Sigma       sin(theta)/lambda)\n"
      "2\n2\n2\n2\n2\n2\n";
  // Position 0 means the report must begin with this text, with nothing printed ahead of it.
  EXPECT_EQ(0u, obs.find(head)) << obs;
  EXPECT_NE(std::string::npos,
            obs.find(Row({1, 0, 0}, {100, 10, data->GetSinThetaOverLambda()(0)}) + "\n"))
      << obs;

  // Drops the first report; otherwise the captured text would still begin with it and the position
  // 0 check below would fail.
  out.clear();
  // The scale is written with the stream's current formatting: the default one here.
  std::cout.flags(std::ios::dec | std::ios::skipws);
  // In this default format a scale of 1 prints as "1"; fixed notation would give "1.000000" and
  // break the heading comparison.
  std::cout.precision(6);
  data->PrintObsCalc();
  const std::string calc = out.str();
  EXPECT_EQ(0u, calc.find("DiffractionData : nickel\n Scale Factor : 1\nNumber of observed reflections : 2\n"
                          "       H        K        L     Iobs        Sigma       Icalc        multiplicity     Theta"
                          "      SiThSL       Re(F)     Im(F)    Weight\n"))
      << calc;
  // Checks the second reflection, (020), in all nine value columns. Its intensity is passed as the
  // same float the import stores, so rounding to four decimals comes out the same on both sides.
  const std::string row =
      Row({0, 2, 0}, {0.00005f, data->GetSigma()(1), data->GetIcalc()(1), 1, data->GetBraggAngles()(1) * kRadToDeg,
                      data->GetSinThetaOverLambda()(1), data->GetFhklReal()(1), data->GetFhklImag()(1),
                      data->GetWeight()(1)});
  EXPECT_NE(std::string::npos, calc.find(row + "\n")) << calc;
}
