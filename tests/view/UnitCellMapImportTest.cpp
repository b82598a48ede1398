/*
 * Checks how density map files in a text format (GRD) and a binary brick format (DSN6) become a
 * sampled grid over the unit cell. The reading tests write a small file to the working directory,
 * read it into a map built on a cubic crystal, then compare the grid, statistics, name, printed
 * report or point lookup with values worked out from what was written. The output capture has to
 * exist before the read, because the report is printed during it. For DSN6 files the expected
 * densities come from a separate formula applied to the bytes of the test file. The last tests
 * feed in damaged files and require a single message, result 0 and an empty map.
 */
#include "view/UnitCellMapImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "MapFileSupport.h"

namespace Marvane {
namespace {

using MapTest::CubicCrystal;
using MapTest::DSN6File;
using MapTest::MessageRecorder;
using MapTest::WriteGRD;
using MarvaneTest::CoutCapture;

TEST(UnitCellMapImport, GRDValuesRunAlongCFastestThenBThenA) {
  auto crystal = CubicCrystal(10);
  // Each value encodes its own indices: a step in ix adds 12 (3 x 4 values), a step in iy adds 4
  // and a step in iz adds 1, so (1, 2, 3) holds 12 + 8 + 3 = 23. The three unequal sizes also make
  // a mix-up of axes show in the layer, row and column counts.
  WriteGRD("counts.grd", 2, 3, 4, [](int ix, int iy, int iz) { return float(ix * 12 + iy * 4 + iz); });
  UnitCellMapImport map(*crystal);
  CoutCapture out;
  ASSERT_EQ(map.ReadGRDFile("counts.grd"), 1);
  const ZynArray3D<float>& grid = map.GetGrid();
  ASSERT_EQ(grid.LayerCount(), 4);
  ASSERT_EQ(grid.RowCount(), 3);
  ASSERT_EQ(grid.ColCount(), 2);
  EXPECT_EQ(grid(1, 0, 0), 1.0f);   // column 0, row 0, layer 1
  EXPECT_EQ(grid(0, 0, 1), 12.0f);  // column 1, row 0, layer 0
  for (int ix = 0; ix < 2; ++ix)
    for (int iy = 0; iy < 3; ++iy)
      for (int iz = 0; iz < 4; ++iz) EXPECT_EQ(grid(iz, iy, ix), float(ix * 12 + iy * 4 + iz));
  // 0 ... 23: mean 11.5, population deviation sqrt((24^2 - 1) / 12).
  EXPECT_EQ(map.GetMin(), 0.0f);
  EXPECT_EQ(map.GetMax(), 23.0f);
  EXPECT_FLOAT_EQ(map.GetMean(), 11.5f);
  // sqrt(575 / 12) is about 6.922. Dividing by 23 instead of 24 would give sqrt(50), about 7.07,
  // far outside the tolerance.
  EXPECT_NEAR(map.GetStandardDeviation(), std::sqrt(575.0f / 12), 1e-5);
  // The expected text stops after 6.9, so the number of digits printed for the deviation is left
  // open, while the order of the four lines is fixed.
  EXPECT_NE(out.str().find("Min density value=0\nMax density value=23\nMean density=11.5\nStandard Deviation=6.9"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(map.GetName(), "counts.grd");
}

// A constant grid has no spread, and the exact comparisons also fail on NaN, which equals nothing.
TEST(UnitCellMapImport, AllZeroGridHasZeroStatistics) {
  auto crystal = CubicCrystal(10);
  WriteGRD("zero.grd", 3, 3, 3, [](int, int, int) { return 0.0f; });
  UnitCellMapImport map(*crystal);
  CoutCapture out;
  ASSERT_EQ(map.ReadGRDFile("zero.grd"), 1);
  EXPECT_EQ(map.GetMin(), 0.0f);
  EXPECT_EQ(map.GetMax(), 0.0f);
  EXPECT_EQ(map.GetMean(), 0.0f);
  EXPECT_EQ(map.GetStandardDeviation(), 0.0f);
}

// Slash, backslash and colon all count as separators, and the last one of any kind decides: the
// second path ends in a:b and gives b. The name line is printed only when a separator was found,
// so the bare file name is stored without being reported.
TEST(UnitCellMapImport, NameIsTheTextAfterTheLastSeparator) {
  std::filesystem::create_directories("maps/sub");
  struct Case {
    std::string path, name;
    bool printed;
  } cases[] = {
      {"maps/sub/test.grd", "test.grd", true},
      {"C:\\maps\\a:b", "b", true},  // a legal file name here
      {"bare.grd", "bare.grd", false},
  };
  auto crystal = CubicCrystal(10);
  for (const Case& c : cases) {
    WriteGRD(c.path, 2, 2, 2, [](int, int, int) { return 1.0f; });
    UnitCellMapImport map(*crystal);
    CoutCapture out;
    ASSERT_EQ(map.ReadGRDFile(c.path), 1) << c.path;
    EXPECT_EQ(map.GetName(), c.name);
    EXPECT_EQ(out.str().find("name=" + c.name + "\n") != std::string::npos, c.printed) << out.str();
    // The check above looks for the right name; this one also rules out a name line with some
    // other text when none is expected.
    EXPECT_EQ(out.str().find("name=") != std::string::npos, c.printed) << c.path;
  }
}

// A fractional coordinate is multiplied by the 10 columns, cut towards zero and then wrapped into
// 0 ... 9. So -0.05 gives -0.5 and column 0, where rounding down would give column 9; -0.15 gives
// -1 and wraps to 9; 2.35 gives 23 and wraps to 3; -1.25 gives -12 and wraps to 8. With a single
// row and layer, the y and z arguments can only land on index 0.
TEST(UnitCellMapImport, DensityLookupTruncatesAndWraps) {
  auto crystal = CubicCrystal(10);
  WriteGRD("row.grd", 10, 1, 1, [](int ix, int, int) { return float(ix); });  // value = column
  UnitCellMapImport map(*crystal);
  CoutCapture out;
  ASSERT_EQ(map.ReadGRDFile("row.grd"), 1);
  struct Case {
    float x;
    float column;
  } cases[] = {{0.0f, 0}, {0.25f, 2}, {0.99f, 9}, {1.0f, 0}, {-0.05f, 0}, {-0.15f, 9}, {2.35f, 3}, {-1.25f, 8}};
  for (const Case& c : cases) EXPECT_EQ(map.GetDensityAt(c.x, 0.7f, -3.2f), c.column) << c.x;
  // Coordinates beyond any integer index still land on the grid.
  for (float x : {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    // Converting such a float straight to an integer is undefined in C++, so the test asks only
    // for some value from the grid and does not fix which column it is.
    const float value = map.GetDensityAt(x, 0, 0);
    EXPECT_TRUE(value >= 0 && value <= 9) << x;
  }
}

TEST(UnitCellMapImport, EmptyMapReadsZeroEverywhere) {
  auto crystal = CubicCrystal(10);
  UnitCellMapImport map(*crystal);
  EXPECT_EQ(map.GetDensityAt(0.5f, 0.5f, 0.5f), 0.0f);
  EXPECT_EQ(map.GetName(), "");
}

// The bytes of the DSN6 test map that the reader keeps, as densities.
float ExpectedDSN6Density(const DSN6File& file, int x, int y, int z) {
  // The extent is rounded up to whole bricks of 8 samples: 20 becomes 3 bricks and covers x = 0
  // ... 23, while 16 is exactly 2 bricks. Grid points past the last brick are expected to be 0.
  const bool inBricks = x < 8 * ((file.extent[0] + 7) / 8) && y < 8 * ((file.extent[1] + 7) / 8) &&
                        z < 8 * ((file.extent[2] + 7) / 8);
  if (!inBricks) return 0;
  // The scale is the quotient of the two header words, and the density is (byte - zero) / scale:
  // with zero 10 and scale 2.5, a byte of 15 gives 2. Callers compare with ASSERT_EQ, so a change
  // in the order of these float operations can break them through rounding alone.
  return (float(file.byteAt(x, y, z)) - float(file.rhoZero)) / (float(file.rhoScaleWord) / float(file.marker));
}

TEST(UnitCellMapImport, DSN6BigAndLittleEndianFilesOfOneMapGiveTheSameGrid) {
  DSN6File file;
  file.extent[0] = 20, file.extent[1] = 20, file.extent[2] = 16;  // 3 x 3 x 2 bricks
  file.samplingRate[0] = 40, file.samplingRate[1] = 48, file.samplingRate[2] = 60;
  auto crystal = CubicCrystal(10);
  UnitCellMapImport little(*crystal), big(*crystal);
  file.Write("little.DN6");
  file.bigEndian = true;
  file.Write("big.DN6");
  CoutCapture out;
  ASSERT_EQ(little.ReadDSN6File("little.DN6"), 1);
  ASSERT_EQ(big.ReadDSN6File("big.DN6"), 1);

  const ZynArray3D<float>& a = little.GetGrid();
  const ZynArray3D<float>& b = big.GetGrid();
  // The grid takes its size from the sampling rates, not from the extent, with z as layers, y as
  // rows and x as columns.
  ASSERT_EQ(a.LayerCount(), 60);
  ASSERT_EQ(a.RowCount(), 48);
  ASSERT_EQ(a.ColCount(), 40);
  ASSERT_EQ(b.Size(), a.Size());
  for (int z = 0; z < 60; ++z)
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 40; ++x) {
        // x = 20 ... 23 come from the last, partly used brick; 24 ... 39 stay 0.
        ASSERT_EQ(a(z, y, x), ExpectedDSN6Density(file, x, y, z)) << x << "," << y << "," << z;
        ASSERT_EQ(b(z, y, x), a(z, y, x)) << x << "," << y << "," << z;
      }
  // Equal grids must give identical statistics, so no tolerance is used.
  EXPECT_EQ(big.GetMin(), little.GetMin());
  EXPECT_EQ(big.GetMax(), little.GetMax());
  EXPECT_EQ(big.GetMean(), little.GetMean());
  EXPECT_EQ(big.GetStandardDeviation(), little.GetStandardDeviation());
  // 0.5 x 40 columns is column 20, the first one past the extent but still inside the last brick.
  EXPECT_EQ(little.GetDensityAt(0.5f, 0, 0), a(0, 0, 20));
  // The header as read, for both files alike.
  const std::string header =
      "xstart=0\nystart=0\nzstart=0\nxextent=20\nyextent=20\nzextent=16\nxsamplingrate=40\n"
      "ysamplingrate=48\nzsamplingrate=60\ncelledgea=10\ncelledgeb=10\ncelledgec=10\nalpha=112.5\n"
      "beta=112.5\ngamma=112.5\nrhoscale=2.5\nrhozero=10\n";
  const std::string printed = out.str();
  // Both reads print into the same capture, so the header must occur twice; the second search
  // starts one character after the first match.
  const size_t first = printed.find(header);
  ASSERT_NE(first, std::string::npos) << printed;
  EXPECT_NE(printed.find(header, first + 1), std::string::npos);
}

// Word 18 is the byte-order marker only when it reads 25600; any other value
// but 0 leaves the bytes as they are and divides word 15 into the scale.
TEST(UnitCellMapImport, DSN6MarkerOtherThan100DividesTheDensityScale) {
  // 25600 is 100 x 256, which is how 100 reads with its two bytes exchanged. 25599 sits right
  // beside it and must still be taken as a plain divisor, and -100 reverses the sign of the scale.
  auto crystal = CubicCrystal(10);
  for (int marker : {99, 1, 7, -100, 250, 25599}) {
    DSN6File file;
    file.marker = marker;
    file.Write("marker.DN6");
    UnitCellMapImport map(*crystal);
    CoutCapture out;
    ASSERT_EQ(map.ReadDSN6File("marker.DN6"), 1) << marker;
    const ZynArray3D<float>& grid = map.GetGrid();
    ASSERT_EQ(grid.Size(), 8 * 8 * 8) << marker;
    for (int z = 0; z < 8; ++z)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          ASSERT_EQ(grid(z, y, x), ExpectedDSN6Density(file, x, y, z)) << marker << ": " << x << "," << y << "," << z;
    // The expected number goes through a stream with default formatting, so that quotients such as
    // a division by 7 are rounded to the same digits as in the report.
    std::ostringstream scale;
    scale << "rhoscale=" << float(file.rhoScaleWord) / float(marker) << "\n";
    EXPECT_NE(out.str().find(scale.str()), std::string::npos) << marker << "\n" << out.str();
  }
}

// An odd last byte has no partner and stays where it is: abcde becomes badce. Lengths 0 and 1
// leave the buffer unchanged.
TEST(UnitCellMapImport, SwapBytePairsExchangesWholeWordsOnly) {
  struct Case {
    std::string before, after;
  } cases[] = {{"", ""}, {"a", "a"}, {"ab", "ba"}, {"abcd", "badc"}, {"abcde", "badce"}};
  for (const Case& c : cases) {
    std::string bytes = c.before;
    SwapBytePairs(&bytes[0], unsigned(bytes.size()));
    EXPECT_EQ(bytes, c.after) << c.before;
  }
}

// Files that the readers must refuse, with the message, result 0 and an empty
// map, before allocating what their header asks for.
TEST(UnitCellMapImport, ReadersRefuseDamagedFiles) {
  enum Format { kGRD, kDSN6 };
  struct Case {
    const char* what;
    Format format;
    std::function<void(const std::string&)> write;
    const char* message;
  };
  auto grd = [](int na, int nb, int nc, const std::string& tail = "") {
    // The returned function is stored in the case table and runs after this helper has returned,
    // so it must hold copies of the counts and the tail, not references.
    return [=](const std::string& path) {
      std::ofstream out(path);
      out << "title\n1 1 1 90 90 90\n" << na << " " << nb << " " << nc << "\n" << tail;
    };
  };
  auto dsn6 = [](const std::function<void(DSN6File&)>& change) {
    return [=](const std::string& path) {
      DSN6File file;
      change(file);
      file.Write(path);
    };
  };
  // The size cases lie on both sides of the limit: 1024 x 1024 x 128 is exactly 2^27 points, with
  // three values to fill them, and 129 layers go beyond it.
  const std::vector<Case> cases = {
      {"missing GRD", kGRD, [](const std::string&) {}, "Error opening file: "},
      {"title of 100 characters", kGRD,
       [](const std::string& path) {
         // The counts 1 1 1 and the single value agree, which leaves the long title as the reason
         // to refuse the file.
         std::ofstream(path) << std::string(100, 't') << "\n1 1 1 90 90 90\n1 1 1\n5\n";
       },
       "Error reading file: "},
      {"no counts", kGRD, [](const std::string& path) { std::ofstream(path) << "title\n1 1 1 90 90 90\n"; },
       "Error reading file: "},
      {"cell not numbers", kGRD,
       [](const std::string& path) { std::ofstream(path) << "t\n1 1 x 90 90 90\n1 1 1\n5\n"; },
       "Error reading file: "},
      {"zero count", kGRD, grd(0, 2, 2, "1\n"), "Error reading file: "},
      {"negative count", kGRD, grd(2, -2, 2, "1 2 3 4\n"), "Error reading file: "},
      {"1025 points along c", kGRD, grd(1, 1, 1025, "1\n"), "Error reading file: "},
      {"more than 2^27 points", kGRD, grd(1024, 1024, 129, "1\n"), "Error reading file: "},
      {"2^27 points promised by a short file", kGRD, grd(1024, 1024, 128, "1 2 3\n"), "Error reading file: "},
      {"values missing at the end", kGRD, grd(2, 2, 2, "1 2 3 4 5 6 7\n"), "Error reading file: "},
      {"a value that is not a number", kGRD, grd(2, 2, 2, "1 2 3 4 x 6 7 8\n"), "Error reading file: "},
      {"missing DSN6", kDSN6, [](const std::string&) {}, "Error opening file: "},
      {"header cut short", kDSN6, [](const std::string& path) { std::ofstream(path) << std::string(300, '\1'); },
       "Error reading file: "},
      {"marker 0 (no divisor)", kDSN6, dsn6([](DSN6File& f) { f.marker = 0; }), "Error reading file: "},
      {"rhoscale 0", kDSN6, dsn6([](DSN6File& f) { f.rhoScaleWord = 0; }), "Error reading file: "},
      {"zero extent", kDSN6, dsn6([](DSN6File& f) { f.extent[1] = 0; }), "Error reading file: "},
      {"negative extent", kDSN6, dsn6([](DSN6File& f) { f.extent[2] = -8; }), "Error reading file: "},
      {"zero sampling rate", kDSN6, dsn6([](DSN6File& f) { f.samplingRate[0] = 0; }), "Error reading file: "},
      {"sampling rate 1025", kDSN6, dsn6([](DSN6File& f) { f.samplingRate[2] = 1025; }), "Error reading file: "},
      {"more than 2^27 grid points", kDSN6,
       dsn6([](DSN6File& f) { f.samplingRate[0] = f.samplingRate[1] = f.samplingRate[2] = 1024; }),
       "Error reading file: "},
      {"extent beyond the bricks in the file", kDSN6, dsn6([](DSN6File& f) { f.bytesCutFromTheEnd = 1; }),
       "Error reading file: "},
      {"big-endian with a bad marker", kDSN6,
       dsn6([](DSN6File& f) {
         f.bigEndian = true;
         f.rhoScaleWord = 0;
       }),
       "Error reading file: "},
  };
  auto crystal = CubicCrystal(10);
  for (const Case& c : cases) {
    const std::string path = c.format == kGRD ? "damaged.grd" : "damaged.DN6";
    // All cases of a format share one path, and the missing-file cases write nothing, so a file
    // left by the previous case would be opened in their place.
    std::filesystem::remove(path);
    c.write(path);
    UnitCellMapImport map(*crystal);
    // Starting at -1 keeps a result that was never assigned from passing as the expected 0.
    int result = -1;
    {
      MessageRecorder messages;
      CoutCapture out;
      result = c.format == kGRD ? map.ReadGRDFile(path) : map.ReadDSN6File(path);
      // Stopping here on a wrong count protects the access to element 0 below.
      ASSERT_EQ(MessageRecorder::Messages().size(), 1u) << c.what;
      EXPECT_EQ(MessageRecorder::Messages()[0], c.message + path) << c.what;
    }
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(map.GetGrid().Size(), 0) << c.what;
    EXPECT_EQ(map.GetName(), "") << c.what;
    EXPECT_EQ(map.GetDensityAt(0.3f, 0.3f, 0.3f), 0.0f) << c.what;
  }
}

TEST(UnitCellMapImport, AFailedReadEmptiesAMapReadBefore) {
  auto crystal = CubicCrystal(10);
  WriteGRD("good.grd", 2, 2, 2, [](int, int, int) { return 3.0f; });
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read. The header promises 8 values and only 3 follow.
  std::ofstream("bad.grd") << "title\n1 1 1 90 90 90\n2 2 2\n1 2 3\n";
  UnitCellMapImport map(*crystal);
  CoutCapture out;
  MessageRecorder messages;
  ASSERT_EQ(map.ReadGRDFile("good.grd"), 1);
  ASSERT_EQ(map.ReadGRDFile("bad.grd"), 0);
  // The grid and name from the good file must be gone too, so a caller never sees old data after a
  // result of 0.
  EXPECT_EQ(map.GetGrid().Size(), 0);
  EXPECT_EQ(map.GetName(), "");
}

} // namespace
} // namespace Marvane
