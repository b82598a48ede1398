#include "view/TriangulateIsoSurface.h"

#include <cmath>

namespace Marvane {

Point3 InterpolateEdge(float iso, const GridPoint& p1, const GridPoint& p2) {
  const Point3 start(p1);
  if (std::fabs(p1.value - p2.value) <= 0.00001f) return start;
  return start + (iso - p1.value) * ((Point3(p2) - start) / (p2.value - p1.value));
}

namespace {

// Read access to the sample lattice by lattice indices.
class SampleLattice {
public:
  SampleLattice(int nx, int ny, int nz, const GridPoint* samples)
      : mCells{nx, ny, nz}, mStrideX(long(ny + 1) * (nz + 1)), mStrideY(nz + 1), mSamples(samples) {}

  const GridPoint& At(long ix, long iy, long iz) const { return mSamples[ix * mStrideX + iy * mStrideY + iz]; }

  // The density gradient record of a lattice point: the differences of its
  // neighbours' values along each axis (lower minus upper) and its own value;
  // (1, 1, 1, 1) where a neighbour lies outside the lattice.
  GridPoint Gradient(long ix, long iy, long iz) const {
    if (!HasBothNeighbours(ix, 0) || !HasBothNeighbours(iy, 1) || !HasBothNeighbours(iz, 2))
      return GridPoint(1, 1, 1, 1);
    return GridPoint(At(ix - 1, iy, iz).value - At(ix + 1, iy, iz).value,
                     At(ix, iy - 1, iz).value - At(ix, iy + 1, iz).value,
                     At(ix, iy, iz - 1).value - At(ix, iy, iz + 1).value, At(ix, iy, iz).value);
  }

private:
  bool HasBothNeighbours(long index, int axis) const { return index >= 1 && index <= mCells[axis] - 1; }

  int mCells[3];
  long mStrideX, mStrideY;
  const GridPoint* mSamples;
};

// Bit n is set when corner n of the cell at (ix, iy, iz) lies at or below iso.
int CubeIndex(const SampleLattice& lattice, int ix, int iy, int iz, float iso) {
  int index = 0;
  for (int n = 0; n < 8; ++n)
    if (lattice.At(ix + kCubeCornerOffsets[n][0], iy + kCubeCornerOffsets[n][1], iz + kCubeCornerOffsets[n][2]).value <=
        iso)
      index |= 1 << n;
  return index;
}

// One cell of the lattice: its corners, their gradients (formed when an edge
// first needs them) and the surface's vertices and normals on its cut edges.
class CubeCell {
public:
  CubeCell(const SampleLattice& lattice, int ix, int iy, int iz) : mLattice(lattice) {
    for (int n = 0; n < 8; ++n) {
      mCorner[n][0] = ix + kCubeCornerOffsets[n][0];
      mCorner[n][1] = iy + kCubeCornerOffsets[n][1];
      mCorner[n][2] = iz + kCubeCornerOffsets[n][2];
    }
  }

  // Vertex and normal of every cut edge of the cube.
  void CutEdges(int cutEdges, float iso, const Point3& normalScale) {
    for (int e = 0; e < 12; ++e) {
      if ((cutEdges & (1 << e)) == 0) continue;
      const int a = kCubeEdgeCorners[e][0], b = kCubeEdgeCorners[e][1];
      mVertex[e] = InterpolateEdge(iso, Sample(a), Sample(b));
      const Point3 g = InterpolateEdge(iso, Gradient(a), Gradient(b));
      mNormal[e] = Point3(g.x * normalScale.x, g.y * normalScale.y, g.z * normalScale.z);
    }
  }

  // The triangle on three cut edges, in the reverse of the table's order.
  MapTriangle Triangle(int e0, int e1, int e2) const {
    MapTriangle t;
    const int order[3] = {e2, e1, e0};
    for (int i = 0; i < 3; ++i) {
      t.vertex[i] = mVertex[order[i]];
      t.normal[i] = mNormal[order[i]];
    }
    return t;
  }

private:
  const GridPoint& Sample(int n) const { return mLattice.At(mCorner[n][0], mCorner[n][1], mCorner[n][2]); }
  const GridPoint& Gradient(int n) {
    if (!mHasGradient[n]) {
      mGradient[n] = mLattice.Gradient(mCorner[n][0], mCorner[n][1], mCorner[n][2]);
      mHasGradient[n] = true;
    }
    return mGradient[n];
  }

  const SampleLattice& mLattice;
  long mCorner[8][3];
  GridPoint mGradient[8];
  bool mHasGradient[8] = {};
  Point3 mVertex[12];
  Point3 mNormal[12];
};

} // namespace

std::vector<MapTriangle> TriangulateIsoSurface(int nx, int ny, int nz, float stepX, float stepY, float stepZ,
                                               float iso, const GridPoint* samples) {
  std::vector<MapTriangle> triangles;
  if (nx <= 0 || ny <= 0 || nz <= 0 || samples == nullptr) return triangles;
  const SampleLattice lattice(nx, ny, nz, samples);
  const Point3 normalScale(1 / (2 * stepX), 1 / (2 * stepY), 1 / (2 * stepZ));
  for (int ix = 0; ix < nx; ++ix)
    for (int iy = 0; iy < ny; ++iy)
      for (int iz = 0; iz < nz; ++iz) {
        const int cubeIndex = CubeIndex(lattice, ix, iy, iz, iso);
        const int cutEdges = kCutEdgeTable[cubeIndex];
        if (cutEdges == 0) continue;
        CubeCell cube(lattice, ix, iy, iz);
        cube.CutEdges(cutEdges, iso, normalScale);
        const std::int8_t* row = kCubeTriangleTable[cubeIndex];
        for (int k = 0; row[k] != -1; k += 3) triangles.push_back(cube.Triangle(row[k], row[k + 1], row[k + 2]));
      }
  triangles.shrink_to_fit();
  return triangles;
}

} // namespace Marvane
