// One Fourier map: a density sampled on a regular grid over one unit cell of
// a crystal, read from a GRD text file or a DSN6 brick file, with its name
// and statistics; and the contour surfaces of the map over a box of
// fractional coordinates, where the map repeats periodically.
#pragma once

#include <ios>
#include <string>
#include <vector>

#include "refobj/vector/ZynArray3D.h"
#include "view/FractionalBox.h"
#include "view/TriangulateIsoSurface.h"

namespace Marvane {

class Crystal;

// A map sampled at the grid points inside a box: counts[0] * counts[1] *
// counts[2] samples (Cartesian position and density), x index outermost;
// steps are the fractional spacings of the grid along a, b and c.
struct MapSampleLattice {
  long long counts[3] = {0, 0, 0};
  float steps[3] = {0, 0, 0};
  std::vector<GridPoint> samples;
};

class UnitCellMapImport {
public:
  // The crystal (not owned) gives the cell for the fractional-to-Cartesian
  // conversion; it must outlive the map.
  explicit UnitCellMapImport(const Crystal& crystal);
  UnitCellMapImport(const UnitCellMapImport&) = delete;
  UnitCellMapImport& operator=(const UnitCellMapImport&) = delete;

  // Each reader returns 1 on success and 0 on failure. A failure sends
  // "Error opening file: " or "Error reading file: " with the path to the
  // user-message hook and leaves the grid and the name empty. The header is
  // checked before anything is allocated: at least 1 and at most 1024 points
  // per axis, at most 2^27 in all, and a file long enough for every value.
  int ReadGRDFile(const std::string& path);
  int ReadDSN6File(const std::string& path);

  // The file name without its directory; empty until a read succeeds.
  const std::string& GetName() const { return mName; }
  float GetMin() const { return mMin; }
  float GetMax() const { return mMax; }
  float GetMean() const { return mMean; }
  float GetStandardDeviation() const { return mStandardDeviation; }
  // Layers along c, rows along b, columns along a.
  const ZynArray3D<float>& GetGrid() const { return mGrid; }
  const Crystal& GetCrystal() const { return *mCrystal; }

  // The grid value at fractional (x, y, z): the grid point reached by
  // truncating (points per axis) * coordinate, wrapped into the cell. 0 while
  // the grid is empty.
  float GetDensityAt(float x, float y, float z) const;

  // The samples of the grid points from truncated (points per axis) * min to
  // truncated (points per axis) * max on each axis, the map repeating beyond
  // the cell. False, with "Fourier map box too large" to the user-message
  // hook and no samples, for more than 2^26 points or a box that is not
  // finite; an empty grid or an axis with max below min gives no samples.
  bool SampleOverBox(const FractionalBox& box, MapSampleLattice& lattice) const;

  // The triangles of the surface at the contour value over the box, in
  // absolute Cartesian coordinates, as the triangulation gives them (none
  // for a box that SampleOverBox refuses).
  std::vector<MapTriangle> TriangulateContour(float contour, const FractionalBox& box) const;
  // The same, announced on standard output and oriented for drawing: for a
  // contour of 0 or below each triangle's vertex order is reversed and its
  // normals negated, so that surfaces of negative contours face the other way.
  std::vector<MapTriangle> ContourTrianglesForDrawing(float contour, const FractionalBox& box) const;
  // One "MarvaneMeshTriangle(...)" line per triangle of the surface over the
  // box (the three corners, then the three normals), leaving out triangles
  // with two corners closer than 0.05 Angstrom.
  void WritePOVRayMesh(std::ostream& os, float contour, const FractionalBox& box) const;

private:
  // Opens the file, reads the grid with readGrid and reports a failure.
  int ReadMapFile(const std::string& path, std::ios::openmode mode, bool (UnitCellMapImport::*readGrid)(std::istream&));
  bool ReadGRDGrid(std::istream& in);
  bool ReadDSN6Grid(std::istream& in);
  void Clear();
  void ComputeStatistics();
  void TakeNameFrom(const std::string& path);
  int FinishRead(const std::string& path);

  const Crystal* mCrystal;
  ZynArray3D<float> mGrid;
  std::string mName;
  float mMin = 0, mMax = 0, mMean = 0, mStandardDeviation = 0;
};

// Exchanges the two bytes of every 16-bit word of the buffer (word starts 0,
// 2, 4, ... below byteCount - 1).
void SwapBytePairs(char* buffer, unsigned byteCount);

// The index in 0 .. count - 1 that a lattice index reaches on a periodic
// axis of count points (count >= 1), negative indices included.
long WrapGridIndex(long long index, long count);

} // namespace Marvane
