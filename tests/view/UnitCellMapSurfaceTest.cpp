/*
 * Checks how a density map on a periodic grid is sampled over a fractional box and turned into
 * contour triangles. ReadMap writes a small GRD file from a formula and reads it back, so the
 * tests know the value at each grid point. SampleOverBox is checked for index range, sample order
 * and refusals; TriangulateContour then gives the reference for the mesh text and the drawing
 * list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "MapFileSupport.h"
#include "view/UnitCellMapImport.h"

namespace Marvane {
namespace {

using MapTest::CubicCrystal;
using MapTest::MessageRecorder;
using MapTest::WriteGRD;
using MarvaneTest::CoutCapture;

// A map read from a GRD file written with the given values.
std::unique_ptr<UnitCellMapImport> ReadMap(const Crystal& crystal, int na, int nb, int nc,
                                           const std::function<float(int, int, int)>& value) {
  WriteGRD("surface.grd", na, nb, nc, value);
  auto map = std::make_unique<UnitCellMapImport>(crystal);
  CoutCapture out;
  EXPECT_EQ(map->ReadGRDFile("surface.grd"), 1);
  return map;
}

// An index is the box edge times the grid size with the fraction cut off: -0.11 x 40 = -4.4 gives
// -4, where rounding down would give -5. Both end indices are sampled, so equal edges still give
// one column.
TEST(MapSampling, BoxEdgesTruncateTowardZeroAndTheMapRepeats) {
  auto crystal = CubicCrystal(10);
  auto map = ReadMap(*crystal, 40, 2, 2, [](int ix, int, int) { return float(ix); });  // value = column
  struct Case {
    float xmin, xmax;
    long long first, last;
  } cases[] = {{-0.1f, 1.1f, -4, 44}, {-0.11f, 0.99f, -4, 39}, {0, 1, 0, 40}, {0.5f, 0.5f, 20, 20}};
  for (const Case& c : cases) {
    MapSampleLattice lattice;
    ASSERT_TRUE(map->SampleOverBox({c.xmin, c.xmax, 0, 0.5f, 0, 1}, lattice)) << c.xmin;
    ASSERT_EQ(lattice.counts[0], c.last - c.first + 1) << c.xmin;
    ASSERT_EQ(lattice.counts[1], 2);  // rows 0 and 1 (0.5 x 2 = 1)
    ASSERT_EQ(lattice.counts[2], 3);  // layers 0, 1 and 2, which is layer 0 again
    EXPECT_FLOAT_EQ(lattice.steps[0], 1.0f / 40);
    EXPECT_FLOAT_EQ(lattice.steps[1], 0.5f);
    ASSERT_EQ(lattice.samples.size(), size_t(lattice.counts[0] * 2 * 3));
    for (long long ix = c.first; ix <= c.last; ++ix) {
      // x runs slowest: one column holds 2 rows of 3 layers, so columns start 6 samples apart.
      const GridPoint& p = lattice.samples[size_t((ix - c.first) * 2 * 3)];
      // The remainder of a negative number is negative in C++, so 40 is added before the second
      // remainder: -4 becomes 36, and 44 becomes 4.
      EXPECT_EQ(p.value, float(((ix % 40) + 40) % 40)) << "x index " << ix;
      float x = float(ix) / 40, y = 0, z = 0;
      crystal->FracToOrth(x, y, z);
      EXPECT_NEAR(p.x, x, 1e-5f) << "x index " << ix;
    }
    // z innermost: the next sample is one layer up.
    float x = float(c.first) / 40, y = 0, z = 0.5f;
    crystal->FracToOrth(x, y, z);
    EXPECT_NEAR(lattice.samples[1].z, z, 1e-5f);
  }
}

// The limit applies to the product of all three axes. With 4 grid points per cell, 101.5 x 4 = 406
// gives indices 0 to 406, and 407^3 = 67419143 exceeds 2^26 = 67108864. NaN and infinity have no
// defined conversion to an integer, so they must be caught as floats.
TEST(MapSampling, BoxesBeyondTheBoundAreRefusedBeforeAllocating) {
  auto crystal = CubicCrystal(10);
  auto map = ReadMap(*crystal, 4, 4, 4, [](int ix, int iy, int iz) { return float(ix + iy + iz); });
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    FractionalBox box;
  } cases[] = {
      {"407^3 samples, just over 2^26", {0, 101.5f, 0, 101.5f, 0, 101.5f}},
      {"one axis far too long", {0, 1e12f, 0, 1, 0, 1}},
      {"not a number", {std::nanf(""), 1, 0, 1, 0, 1}},
      {"infinite", {0, 1, -inf, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    MessageRecorder messages;
    MapSampleLattice lattice;
    lattice.samples.resize(3);  // a lattice of an earlier box is dropped
    EXPECT_FALSE(map->SampleOverBox(c.box, lattice)) << c.what;
    // clear() would keep the memory, so zero capacity shows that the old samples were released and
    // none reserved for the refused box.
    EXPECT_EQ(lattice.samples.capacity(), 0u) << c.what;
    ASSERT_EQ(MessageRecorder::Messages().size(), 1u) << c.what;
    EXPECT_EQ(MessageRecorder::Messages()[0], "Fourier map box too large");
    EXPECT_TRUE(map->TriangulateContour(1.5f, c.box).empty()) << c.what;
  }
  // 406^3 samples are allowed (only counted here, not triangulated).
  MessageRecorder messages;
  MapSampleLattice lattice;
  // 101.25 x 4 = 405 gives 406 columns; y and z reach index 2, so only 406 x 3 x 3 = 3654 samples
  // are stored.
  EXPECT_TRUE(map->SampleOverBox({0, 101.25f, 0, 0.5f, 0, 0.5f}, lattice));
  EXPECT_EQ(lattice.counts[0], 406);
  EXPECT_TRUE(MessageRecorder::Messages().empty());
}

TEST(MapSampling, EmptyBoxesAndEmptyMapsGiveNoSamples) {
  auto crystal = CubicCrystal(10);
  auto map = ReadMap(*crystal, 4, 4, 4, [](int, int, int) { return 1.0f; });
  MessageRecorder messages;
  MapSampleLattice lattice;
  // Rows 3 to 1 would count as -1; the call still succeeds, as an empty box is no error and must
  // not raise a message.
  EXPECT_TRUE(map->SampleOverBox({0, 1, 0.75f, 0.25f, 0, 1}, lattice));  // ymax below ymin
  EXPECT_TRUE(lattice.samples.empty());
  const UnitCellMapImport empty(*crystal);
  EXPECT_TRUE(empty.SampleOverBox({0, 1, 0, 1, 0, 1}, lattice));
  EXPECT_TRUE(lattice.samples.empty());
  EXPECT_TRUE(empty.TriangulateContour(0.5f, {0, 1, 0, 1, 0, 1}).empty());
  EXPECT_TRUE(MessageRecorder::Messages().empty());
}

// A cell of 40 Angstrom on a 4^3 grid (10 Angstrom apart), density 1 except
// 0 at grid point (1, 1, 1): the contour at t is a small octahedron of eight
// triangles whose corners lie 10 t from that point along the axes.
std::unique_ptr<UnitCellMapImport> PitMap(const Crystal& crystal) {
  // The point is a corner of eight grid cubes, and each gives one triangle. Over the box 0 to 1
  // the indices run from 0 to 4, so the pit's next repeat at 5 stays outside.
  return ReadMap(crystal, 4, 4, 4, [](int ix, int iy, int iz) { return ix == 1 && iy == 1 && iz == 1 ? 0.0f : 1.0f; });
}

// Turns each output line into its numbers by stripping the fixed head and the closing bracket and
// splitting at commas. A wrong head or ending is recorded as a failure.
std::vector<std::vector<float>> NumbersOfMeshLines(const std::string& text) {
  std::vector<std::vector<float>> lines;
  std::istringstream in(text);
  const std::string head = "      MarvaneMeshTriangle(";
  for (std::string line; std::getline(in, line);) {
    EXPECT_EQ(line.compare(0, head.size(), head), 0) << line;
    EXPECT_EQ(line.back(), ')') << line;
    std::istringstream numbers(line.substr(head.size(), line.size() - head.size() - 1));
    std::vector<float> values;
    for (std::string item; std::getline(numbers, item, ',');) values.push_back(std::stof(item));
    lines.push_back(values);
  }
  return lines;
}

// A triangle's corners lie on three different axes, so its sides are equal and all eight triangles
// stay or drop together. The sum is 0.048 at contour 0.0024 and 0.052 at 0.0026. The straight
// distance at 0.0026 is only about 0.037, so that case tells the two measures apart.
TEST(MapPOVRayMesh, TrianglesWithCornersCloserThanFiveHundredthsAreLeftOut) {
  auto crystal = CubicCrystal(40);
  auto map = PitMap(*crystal);
  const FractionalBox cell = {0, 1, 0, 1, 0, 1};
  // Two corners on different axes are 2 x 10 t apart (|dx| + |dy| + |dz|).
  struct Case {
    float contour;
    size_t lines;
  } cases[] = {{0.0015f, 0}, {0.0024f, 0}, {0.0026f, 8}, {0.015f, 8}, {0.5f, 8}};
  for (const Case& c : cases) {
    std::ostringstream os;
    map->WritePOVRayMesh(os, c.contour, cell);
    EXPECT_EQ(NumbersOfMeshLines(os.str()).size(), c.lines) << c.contour;
    EXPECT_EQ(map->TriangulateContour(c.contour, cell).size(), 8u);
  }
}

TEST(MapPOVRayMesh, EachLineCarriesTheCornersThenTheirOwnNormals) {
  auto crystal = CubicCrystal(40);
  auto map = PitMap(*crystal);
  const FractionalBox cell = {0, 1, 0, 1, 0, 1};
  std::ostringstream os;
  // At 0.3 the corners are 6 apart by the sum measure, so no triangle is left out and line t
  // matches triangle t.
  map->WritePOVRayMesh(os, 0.3f, cell);
  const std::vector<MapTriangle> triangles = map->TriangulateContour(0.3f, cell);
  const std::vector<std::vector<float>> lines = NumbersOfMeshLines(os.str());
  ASSERT_EQ(lines.size(), triangles.size());
  for (size_t t = 0; t < lines.size(); ++t) {
    ASSERT_EQ(lines[t].size(), 18u);
    for (int i = 0; i < 3; ++i) {
      const Point3& v = triangles[t].vertex[i];
      const Point3& n = triangles[t].normal[i];
      const float expected[6] = {v.x, v.y, v.z, n.x, n.y, n.z};
      for (int k = 0; k < 3; ++k) {
        // The values have passed through decimal text, so the tolerance grows with their size:
        // 0.0011 for 10, 0.0001 near 0.
        EXPECT_NEAR(lines[t][3 * i + k], expected[k], 1e-4f * (1 + std::fabs(expected[k])));
        EXPECT_NEAR(lines[t][9 + 3 * i + k], expected[3 + k], 1e-4f * (1 + std::fabs(expected[3 + k])));
      }
    }
  }
}

// Exchanging the first and last corner reverses the winding, and negating the normals keeps them
// in step with it. Moving and negating floats is exact, so equality is tested without a tolerance.
TEST(MapContourDrawing, ContoursOfZeroAndBelowFaceTheOtherWay) {
  auto crystal = CubicCrystal(40);
  // Density -1 at grid point (1, 1, 1), else 0.5: contours on either side of 0.
  auto map = ReadMap(*crystal, 4, 4, 4,
                     [](int ix, int iy, int iz) { return ix == 1 && iy == 1 && iz == 1 ? -1.0f : 0.5f; });
  const FractionalBox cell = {0, 1, 0, 1, 0, 1};
  struct Case {
    float contour;
    bool reversed;
  } cases[] = {{0.25f, false}, {0.0f, true}, {-0.5f, true}};
  for (const Case& c : cases) {
    CoutCapture out;
    const std::vector<MapTriangle> plain = map->TriangulateContour(c.contour, cell);
    const std::vector<MapTriangle> drawn = map->ContourTrianglesForDrawing(c.contour, cell);
    std::ostringstream announced;
    announced << "Generating OpenGL Triangles for Fourier map:surface.grd, contour=" << c.contour << "\n";
    EXPECT_EQ(out.str(), announced.str());
    ASSERT_EQ(drawn.size(), plain.size());
    ASSERT_FALSE(plain.empty());
    for (size_t t = 0; t < plain.size(); ++t)
      for (int i = 0; i < 3; ++i) {
        const int from = c.reversed ? 2 - i : i;
        const float sign = c.reversed ? -1.0f : 1.0f;
        EXPECT_EQ(drawn[t].vertex[i].x, plain[t].vertex[from].x);
        EXPECT_EQ(drawn[t].vertex[i].y, plain[t].vertex[from].y);
        EXPECT_EQ(drawn[t].vertex[i].z, plain[t].vertex[from].z);
        EXPECT_EQ(drawn[t].normal[i].x, sign * plain[t].normal[from].x);
        EXPECT_EQ(drawn[t].normal[i].y, sign * plain[t].normal[from].y);
        EXPECT_EQ(drawn[t].normal[i].z, sign * plain[t].normal[from].z);
      }
  }
}

} // namespace
} // namespace Marvane
