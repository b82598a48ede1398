// Iso-surfaces of a lattice of density samples by marching cubes: each cell
// of the lattice is classified by which of its eight corners lie at or below
// the iso value, and the classic published table gives the triangles that
// separate those corners from the others.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Marvane {

struct GridPoint;

// A position or a direction, single precision.
struct Point3 {
  float x = 0, y = 0, z = 0;
  Point3() = default;
  Point3(float px, float py, float pz) : x(px), y(py), z(pz) {}
  explicit Point3(const GridPoint& p);
};

inline Point3 operator-(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point3 operator+(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point3 operator/(const Point3& p, float s) { return {p.x / s, p.y / s, p.z / s}; }
inline Point3 operator*(float s, const Point3& p) { return {s * p.x, s * p.y, s * p.z}; }

// One lattice sample: Cartesian position (Angstrom) and density. At a cell
// corner the same record also carries the corner's density gradient.
struct GridPoint {
  float x = 0, y = 0, z = 0, value = 0;
  GridPoint() = default;
  GridPoint(float px, float py, float pz, float v) : x(px), y(py), z(pz), value(v) {}
};

inline Point3::Point3(const GridPoint& p) : x(p.x), y(p.y), z(p.z) {}

// Three vertices, each with its own normal (vertex i goes with normal i).
struct MapTriangle {
  Point3 vertex[3];
  Point3 normal[3];
};

// Corner n of the cell whose lowest sample is (ix, iy, iz) is the sample
// (ix, iy, iz) + kCubeCornerOffsets[n]: corners 0-3 go round the face y = 0,
// corners 4-7 lie above them at y = 1.
constexpr int kCubeCornerOffsets[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                          {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
// Cube edge e runs from corner kCubeEdgeCorners[e][0] to kCubeEdgeCorners[e][1].
constexpr int kCubeEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                         {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// The edges cut by the surface for each cube index (bit n of the index set
// when corner n lies at or below the iso value): bit e is set when edge e
// joins a corner whose bit is set to one whose bit is clear.
constexpr std::array<std::uint16_t, 256> MakeCutEdgeTable() {
  std::array<std::uint16_t, 256> table{};
  for (int index = 0; index < 256; ++index)
    for (int e = 0; e < 12; ++e)
      if (((index >> kCubeEdgeCorners[e][0]) & 1) != ((index >> kCubeEdgeCorners[e][1]) & 1))
        table[index] = std::uint16_t(table[index] | (1 << e));
  return table;
}
constexpr std::array<std::uint16_t, 256> kCutEdgeTable = MakeCutEdgeTable();

// For each cube index, the triangles as triples of edge numbers, ended by -1
// (at most five triangles per cube).
extern const std::int8_t kCubeTriangleTable[256][16];

// The point where the density along p1 -> p2 reaches iso (linear
// interpolation of position by value); p1's position when the two values
// differ by no more than 0.00001.
Point3 InterpolateEdge(float iso, const GridPoint& p1, const GridPoint& p2);

// The triangles of the iso-surface at iso over a lattice of nx * ny * nz
// cells: (nx + 1) * (ny + 1) * (nz + 1) samples, x index outermost, sample
// (ix, iy, iz) at ix * (ny + 1) * (nz + 1) + iy * (nz + 1) + iz. The steps are
// the lattice's fractional spacings; normals are central density differences
// per unit fractional coordinate, pointing toward lower density, not
// normalised. The result holds exactly the triangles found, any number per
// cell (one cube can give five).
std::vector<MapTriangle> TriangulateIsoSurface(int nx, int ny, int nz, float stepX, float stepY, float stepZ,
                                               float iso, const GridPoint* samples);

} // namespace Marvane
