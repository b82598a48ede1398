#include "view/TriangulateIsoSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace Marvane {
namespace {

// ------------------------------------------------------------------ tables

std::vector<int> TableRow(int cubeIndex) {
  std::vector<int> row;
  for (int k = 0; kCubeTriangleTable[cubeIndex][k] != -1; ++k) row.push_back(kCubeTriangleTable[cubeIndex][k]);
  return row;
}

Point3 EdgeMidpoint(int edge) {
  const int* a = kCubeCornerOffsets[kCubeEdgeCorners[edge][0]];
  const int* b = kCubeCornerOffsets[kCubeEdgeCorners[edge][1]];
  return Point3((a[0] + b[0]) / 2.0f, (a[1] + b[1]) / 2.0f, (a[2] + b[2]) / 2.0f);
}

Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The faces of the cube that hold both edges (at most one for two edges).
bool ShareAFace(int e1, int e2) {
  const Point3 a = EdgeMidpoint(e1), b = EdgeMidpoint(e2);
  return (a.x == b.x && (a.x == 0 || a.x == 1)) || (a.y == b.y && (a.y == 0 || a.y == 1)) ||
         (a.z == b.z && (a.z == 0 || a.z == 1));
}

TEST(CubeTables, HoldThePublishedRows) {
  EXPECT_EQ(kCutEdgeTable[1], 0x109);
  EXPECT_EQ(kCutEdgeTable[0], 0);
  EXPECT_EQ(kCutEdgeTable[255], 0);
  const std::map<int, std::vector<int>> rows = {
      {0, {}}, {1, {0, 8, 3}}, {2, {0, 1, 9}}, {3, {1, 8, 3, 9, 8, 1}}, {254, {0, 3, 8}}, {255, {}}};
  for (const auto& [index, row] : rows) EXPECT_EQ(TableRow(index), row) << index;
}

TEST(CubeTables, EveryRowUsesExactlyTheCutEdgesInWholeTriangles) {
  for (int index = 0; index < 256; ++index) {
    const std::vector<int> row = TableRow(index);
    EXPECT_EQ(row.size() % 3, 0u) << index;
    EXPECT_LE(row.size(), 15u) << index;
    EXPECT_EQ(kCubeTriangleTable[index][15], -1) << index;
    int used = 0;
    for (int e : row) used |= 1 << e;
    EXPECT_EQ(used, kCutEdgeTable[index]) << "row " << index;
  }
}

// Within one cube the triangles form a surface whose border lies on the cube
// faces: a side between two points of one face is used once, every other side
// twice in opposite directions, and on every face the border joins up each
// cut edge once.
TEST(CubeTables, EveryRowIsAConsistentlyOrientedPatch) {
  for (int index = 0; index < 256; ++index) {
    const std::vector<int> row = TableRow(index);
    std::map<std::pair<int, int>, int> directedSides;
    for (size_t k = 0; k < row.size(); k += 3)
      for (int s = 0; s < 3; ++s) ++directedSides[{row[k + s], row[k + (s + 1) % 3]}];
    std::map<int, int> borderUse;  // cut edge -> border sides ending on it
    for (const auto& [side, count] : directedSides) {
      const auto [a, b] = side;
      const int reverse = directedSides.count({b, a}) ? directedSides.at({b, a}) : 0;
      if (ShareAFace(a, b)) {
        EXPECT_EQ(count + reverse, 1) << "row " << index << " side " << a << "-" << b;
        ++borderUse[a];
        ++borderUse[b];
      } else {
        EXPECT_EQ(count, 1) << "row " << index << " side " << a << "-" << b;
        EXPECT_EQ(reverse, 1) << "row " << index << " side " << a << "-" << b;
      }
    }
    // Each cut edge lies on two faces, so the border meets it twice.
    for (int e = 0; e < 12; ++e) {
      if (kCutEdgeTable[index] & (1 << e)) {
        EXPECT_EQ(borderUse[e], 2) << "row " << index << " edge " << e;
      }
    }
  }
}

// Each triangle, in the order the triangulation emits it (the reverse of the
// table's), faces the corners at or below the iso value: its winding normal
// points down the gradient of the cube's trilinear field (-1 at those
// corners, +1 at the others).
TEST(CubeTables, EmittedTrianglesFaceTheLowCorners) {
  for (int index = 1; index < 255; ++index) {
    const std::vector<int> row = TableRow(index);
    for (size_t k = 0; k < row.size(); k += 3) {
      const Point3 p0 = EdgeMidpoint(row[k + 2]), p1 = EdgeMidpoint(row[k + 1]), p2 = EdgeMidpoint(row[k]);
      const Point3 winding = Cross(p1 - p0, p2 - p0);
      const Point3 c = (1.0f / 3) * (p0 + p1 + p2);
      const float at[3] = {c.x, c.y, c.z};
      float gradient[3] = {0, 0, 0};
      for (int n = 0; n < 8; ++n) {
        const float value = (index >> n) & 1 ? -1.0f : 1.0f;
        for (int axis = 0; axis < 3; ++axis) {
          float term = kCubeCornerOffsets[n][axis] ? 1.0f : -1.0f;
          for (int other = 0; other < 3; ++other)
            if (other != axis) term *= kCubeCornerOffsets[n][other] ? at[other] : 1 - at[other];
          gradient[axis] += value * term;
        }
      }
      EXPECT_LT(Dot(winding, Point3(gradient[0], gradient[1], gradient[2])), 0) << "row " << index << " triangle "
                                                                                  << k / 3;
    }
  }
}

// ------------------------------------------------------------ the lattice

// A lattice of (nx + 1)(ny + 1)(nz + 1) samples at positions i * step.
struct Lattice {
  int nx, ny, nz;
  float stepX, stepY, stepZ;
  std::vector<GridPoint> samples;

  Lattice(int cx, int cy, int cz, const std::function<float(int, int, int)>& density, float sx = 1, float sy = 1,
          float sz = 1)
      : nx(cx), ny(cy), nz(cz), stepX(sx), stepY(sy), stepZ(sz) {
    for (int ix = 0; ix <= nx; ++ix)
      for (int iy = 0; iy <= ny; ++iy)
        for (int iz = 0; iz <= nz; ++iz) samples.emplace_back(ix * sx, iy * sy, iz * sz, density(ix, iy, iz));
  }
  std::vector<MapTriangle> Triangulate(float iso) const {
    return TriangulateIsoSurface(nx, ny, nz, stepX, stepY, stepZ, iso, samples.data());
  }
};

// One cell whose corner n has value 0 when bit n of the index is set, else 1.
Lattice OneCell(int cubeIndex, float stepX = 1, float stepY = 1, float stepZ = 1) {
  return Lattice(
      1, 1, 1,
      [cubeIndex](int ix, int iy, int iz) {
        for (int n = 0; n < 8; ++n)
          if (kCubeCornerOffsets[n][0] == ix && kCubeCornerOffsets[n][1] == iy && kCubeCornerOffsets[n][2] == iz)
            return (cubeIndex >> n) & 1 ? 0.0f : 1.0f;
        return 1.0f;
      },
      stepX, stepY, stepZ);
}

void ExpectNear(const Point3& got, const Point3& expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, expected.x, tolerance) << what;
  EXPECT_NEAR(got.y, expected.y, tolerance) << what;
  EXPECT_NEAR(got.z, expected.z, tolerance) << what;
}

TEST(TriangulateIsoSurface, LatticesThatTheSurfaceDoesNotCrossGiveNoTriangles) {
  struct Case {
    const char* what;
    int cells;
    float value, iso;
  } cases[] = {
      {"all above", 3, 2.0f, 1.0f},
      {"all below", 3, 0.5f, 1.0f},
      {"all equal to iso (counts as below)", 3, 1.0f, 1.0f},
      {"one cell all above", 1, 5.0f, -1.0f},
      {"no cells along an axis", 0, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const Lattice lattice(c.cells, c.cells, c.cells, [&](int, int, int) { return c.value; });
    EXPECT_TRUE(lattice.Triangulate(c.iso).empty()) << c.what;
  }
  // A box one sample thick along one axis: a plane crossing it has no cubes.
  const Lattice flat(0, 3, 3, [](int, int iy, int) { return float(iy); });
  EXPECT_TRUE(flat.Triangulate(1.5f).empty());
}

TEST(TriangulateIsoSurface, OneLowCornerGivesOneTriangleOnEdgesThreeEightZero) {
  const Lattice cell = OneCell(1, 0.1f, 0.2f, 0.25f);  // corner 0 at 0, the others at 1
  const std::vector<MapTriangle> triangles = cell.Triangulate(0.25f);
  ASSERT_EQ(triangles.size(), 1u);
  // A quarter of the way from corner 0 along edges 3 (from corner 3), 8 and 0.
  ExpectNear(triangles[0].vertex[0], Point3(0, 0, 0.25f * 0.25f), 1e-6f, "edge 3");
  ExpectNear(triangles[0].vertex[1], Point3(0, 0.25f * 0.2f, 0), 1e-6f, "edge 8");
  ExpectNear(triangles[0].vertex[2], Point3(0.25f * 0.1f, 0, 0), 1e-6f, "edge 0");
  // Every corner is on the lattice boundary: each normal is (sX, sY, sZ).
  for (const Point3& n : triangles[0].normal) ExpectNear(n, Point3(5, 2.5f, 2), 1e-5f, "boundary normal");
}

TEST(TriangulateIsoSurface, NearlyEqualValuesPutTheVertexOnTheFirstCorner) {
  const GridPoint p1(1, 2, 3, 0.5f), p2(4, 5, 6, 0.500005f);
  ExpectNear(InterpolateEdge(0.5f, p1, p2), Point3(1, 2, 3), 0, "equal values");
  const GridPoint p3(4, 5, 6, 1.5f);
  ExpectNear(InterpolateEdge(1.0f, p1, p3), Point3(2.5f, 3.5f, 4.5f), 1e-6f, "halfway");
  ExpectNear(InterpolateEdge(0.5f, p1, p3), Point3(1, 2, 3), 1e-6f, "at the first corner's value");
}

TEST(TriangulateIsoSurface, OnlyInteriorSamplesGetCentralDifferenceNormals) {
  // A linear field on 2 cells per axis: only the centre sample (1, 1, 1) has
  // neighbours on all sides; its gradient record is (-2, -4, -6) for the
  // density i + 2j + 3k. The iso value is the centre's own value, so vertices
  // on edges leaving the centre sit on it and carry its scaled gradient.
  const float sx = 0.5f, sy = 0.25f, sz = 0.125f;
  const Lattice lattice(2, 2, 2, [](int i, int j, int k) { return float(i + 2 * j + 3 * k); }, sx, sy, sz);
  const std::vector<MapTriangle> triangles = lattice.Triangulate(6.0f);
  ASSERT_FALSE(triangles.empty());
  const Point3 centre(sx, sy, sz);
  const Point3 centreNormal(-2 / (2 * sx), -4 / (2 * sy), -6 / (2 * sz));
  const Point3 boundaryNormal(1 / (2 * sx), 1 / (2 * sy), 1 / (2 * sz));
  int atCentre = 0, boundaryOnly = 0;
  for (const MapTriangle& t : triangles)
    for (int i = 0; i < 3; ++i) {
      const Point3 d = t.vertex[i] - centre;
      const float fractionalDistance = std::sqrt(d.x * d.x / (sx * sx) + d.y * d.y / (sy * sy) + d.z * d.z / (sz * sz));
      if (fractionalDistance < 1e-4f) {
        ExpectNear(t.normal[i], centreNormal, 1e-3f, "centre vertex");
        ++atCentre;
      } else if (fractionalDistance > 1.001f) {  // on an edge between two boundary samples
        ExpectNear(t.normal[i], boundaryNormal, 1e-3f, "boundary vertex");
        ++boundaryOnly;
      }
    }
  EXPECT_GT(atCentre, 0);
  EXPECT_GT(boundaryOnly, 0);
}

// Vertices of neighbouring cubes are computed apart, so they are matched by
// rounded position.
using VertexKey = std::tuple<long, long, long>;
VertexKey KeyOf(const Point3& p) {
  return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
}

TEST(TriangulateIsoSurface, ASphereInsideTheLatticeIsClosedAndFacesOutward) {
  // A density peak at the centre of a 20^3 sample grid, contoured at radius 6.
  const float c = 9.5f;
  const Lattice lattice(19, 19, 19, [c](int i, int j, int k) {
    return -std::sqrt((i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c));
  });
  const std::vector<MapTriangle> triangles = lattice.Triangulate(-6.0f);
  ASSERT_GT(triangles.size(), 100u);
  std::map<std::pair<VertexKey, VertexKey>, int> directedSides;
  std::set<VertexKey> vertices;
  for (const MapTriangle& t : triangles) {
    for (int s = 0; s < 3; ++s) {
      ++directedSides[{KeyOf(t.vertex[s]), KeyOf(t.vertex[(s + 1) % 3])}];
      vertices.insert(KeyOf(t.vertex[s]));
    }
    // Winding, given normals and the outward direction agree.
    const Point3 winding = Cross(t.vertex[1] - t.vertex[0], t.vertex[2] - t.vertex[0]);
    const Point3 outward = t.vertex[0] - Point3(c, c, c);
    EXPECT_GT(Dot(winding, outward), 0);
    for (const Point3& n : t.normal) EXPECT_GT(Dot(n, outward), 0);
  }
  std::set<std::pair<VertexKey, VertexKey>> undirected;
  for (const auto& [side, count] : directedSides) {
    const std::pair<VertexKey, VertexKey> reverse = {side.second, side.first};
    EXPECT_EQ(count, 1);
    EXPECT_EQ(directedSides.count(reverse), 1u) << "an open side";
    undirected.insert(std::min(side, reverse));
  }
  // Every side in exactly two triangles, and the surface is a sphere.
  EXPECT_EQ(2 * undirected.size(), 3 * triangles.size());
  EXPECT_EQ(long(vertices.size()) - long(undirected.size()) + long(triangles.size()), 2);
}

TEST(TriangulateIsoSurface, ACheckerboardGivesFourTrianglesInEveryCell) {
  const int cells = 6;
  const Lattice lattice(cells, cells, cells, [](int i, int j, int k) { return (i + j + k) % 2 ? 1.0f : -1.0f; });
  const std::vector<MapTriangle> triangles = lattice.Triangulate(0.0f);
  EXPECT_EQ(triangles.size(), size_t(4 * cells * cells * cells));
  for (const MapTriangle& t : triangles)
    for (const Point3& v : t.vertex) {
      EXPECT_GE(std::min({v.x, v.y, v.z}), 0.0f);
      EXPECT_LE(std::max({v.x, v.y, v.z}), float(cells));
    }
}

TEST(TriangulateIsoSurface, CubesOfFiveTrianglesAreAllKept) {
  int fiveTriangleCases = 0;
  for (int index = 0; index < 256; ++index) {
    const size_t expected = TableRow(index).size() / 3;
    EXPECT_EQ(OneCell(index).Triangulate(0.5f).size(), expected) << "cube index " << index;
    if (expected == 5) ++fiveTriangleCases;
  }
  EXPECT_GT(fiveTriangleCases, 0);
}

} // namespace
} // namespace Marvane
