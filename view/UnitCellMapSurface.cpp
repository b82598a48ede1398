// The contour surfaces of a map: sampling the periodic map over a box of
// fractional coordinates, triangulating it and writing it for POV-Ray.
#include <cmath>
#include <iostream>
#include <utility>

#include "refobj/MarvaneException.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"
#include "structure/Crystal.h"
#include "view/UnitCellMapImport.h"

namespace Marvane {
namespace {

// More samples than this (16 bytes each) are not worth a contour surface.
constexpr long long kMaxSamples = 1LL << 26;

// The lattice indices ix0 .. ix1 along one axis of count grid points that
// cover [min, max]: both ends truncated toward zero.
struct AxisRange {
  long long first = 0, last = -1;
  long long Count() const { return last - first + 1; }
};

// False when the box edges are not finite or lie absurdly far out.
bool TruncatedRange(float min, float max, long count, AxisRange& range) {
  // Truncation moves a negative end inward: with count 10, min -0.25 and max 1.25 give -2.5 and
  // 12.5, so the range is -2 .. 12 and holds 15 points.
  const float low = float(count) * min, high = float(count) * max;
  constexpr float kFarthest = float(1LL << 40);
  // This test must come before the casts, because converting NaN, infinity or a value beyond long
  // long's range to an integer is undefined.
  if (!std::isfinite(low) || !std::isfinite(high) || std::fabs(low) > kFarthest || std::fabs(high) > kFarthest)
    return false;
  range.first = static_cast<long long>(low);
  range.last = static_cast<long long>(high);
  return true;
}

// Sum of the absolute coordinate differences, which is never less than the straight-line distance:
// an offset of (0.02, 0.02, 0.02) counts as 0.06.
float CornerSeparation(const Point3& a, const Point3& b) {
  return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

} // namespace

bool UnitCellMapImport::SampleOverBox(const FractionalBox& box, MapSampleLattice& out) const {
  out = MapSampleLattice();
  if (mGrid.Size() == 0) return true;
  const long gridCounts[3] = {mGrid.ColCount(), mGrid.RowCount(), mGrid.LayerCount()};
  AxisRange ranges[3];
  long long total = 1;
  for (int axis = 0; axis < 3; ++axis) {
    // A refused range keeps its default 0 .. -1, which counts as zero points, so the refusal has
    // to be read from this flag and not from the count.
    const bool finite = TruncatedRange(box[2 * axis], box[2 * axis + 1], gridCounts[axis], ranges[axis]);
    // An axis with max well below min has a negative count; without the clamp two such axes would
    // multiply to a positive total.
    out.counts[axis] = std::max(0LL, ranges[axis].Count());
    out.steps[axis] = 1.0f / float(gridCounts[axis]);
    // Checked factor by factor (each at most 2^26), so the product cannot overflow.
    if (!finite || out.counts[axis] > kMaxSamples || (total *= out.counts[axis]) > kMaxSamples) {
      InformUser("Fourier map box too large");
      return false;
    }
  }
  if (total == 0) return true;
  out.samples.resize(size_t(total));
  const long long ny = out.counts[1], nz = out.counts[2];
  for (long long ix = ranges[0].first; ix <= ranges[0].last; ++ix)
    for (long long iy = ranges[1].first; iy <= ranges[1].last; ++iy)
      for (long long iz = ranges[2].first; iz <= ranges[2].last; ++iz) {
        // The position uses the unwrapped index and the density below the wrapped one, so repeats
        // of the cell land side by side: with 10 points along a, ix = 12 lies at x = 1.2 but reads
        // column 2.
        float x = float(ix) * out.steps[0], y = float(iy) * out.steps[1], z = float(iz) * out.steps[2];
        mCrystal->FracToOrth(x, y, z);
        const float value = mGrid(WrapGridIndex(iz, gridCounts[2]), WrapGridIndex(iy, gridCounts[1]),
                                  WrapGridIndex(ix, gridCounts[0]));
        // Offsets from the range starts make the index begin at 0 even for negative ix. The order
        // is the one TriangulateIsoSurface expects: with ny = 3 and nz = 4, offsets (1, 2, 3) give
        // 12 + 8 + 3 = 23.
        const long long index = (ix - ranges[0].first) * ny * nz + (iy - ranges[1].first) * nz + (iz - ranges[2].first);
        out.samples[size_t(index)] = GridPoint(x, y, z, value);
      }
  return true;
}

std::vector<MapTriangle> UnitCellMapImport::TriangulateContour(float contour, const FractionalBox& box) const {
  MapSampleLattice sampled;
  if (!SampleOverBox(box, sampled) || sampled.samples.empty()) return {};
  // n samples along an axis bound n - 1 cells, so an axis with a single sample yields no
  // triangles. SampleOverBox keeps each count at or below 2^26, which fits an int.
  return TriangulateIsoSurface(int(sampled.counts[0] - 1), int(sampled.counts[1] - 1), int(sampled.counts[2] - 1),
                               sampled.steps[0], sampled.steps[1], sampled.steps[2], contour,
                               sampled.samples.data());
}

std::vector<MapTriangle> UnitCellMapImport::ContourTrianglesForDrawing(float contour,
                                                                      const FractionalBox& box) const {
  ConsoleText() << "Generating OpenGL Triangles for Fourier map:" << mName << ", contour=" << contour << '\n';
  std::vector<MapTriangle> triangles = TriangulateContour(contour, box);
  if (contour <= 0)
    for (MapTriangle& t : triangles) {
      // Exchanging two corners reverses the winding; their normals must move with them, because
      // normal i belongs to vertex i.
      std::swap(t.vertex[0], t.vertex[2]);
      std::swap(t.normal[0], t.normal[2]);
      for (Point3& n : t.normal) n = -1.0f * n;
    }
  return triangles;
}

void UnitCellMapImport::WritePOVRayMesh(std::ostream& os, float contour, const FractionalBox& box) const {
  StreamFormatGuard guard(os);
  // Takes the triangles straight from TriangulateContour, so contours of 0 or below are not turned
  // round here as they are for drawing.
  for (const MapTriangle& t : TriangulateContour(contour, box)) {
    if (CornerSeparation(t.vertex[0], t.vertex[1]) < 0.05f || CornerSeparation(t.vertex[1], t.vertex[2]) < 0.05f ||
        CornerSeparation(t.vertex[0], t.vertex[2]) < 0.05f)
      continue;
    os << "      MarvaneMeshTriangle(";
    // Empty only before the first point, so the 18 numbers are separated by commas with none
    // leading.
    const char* separator = "";
    for (const Point3* points : {t.vertex, t.normal})
      for (int i = 0; i < 3; ++i) {
        os << separator << points[i].x << "," << points[i].y << "," << points[i].z;
        separator = ",";
      }
    os << ")" << std::endl;
  }
}

} // namespace Marvane
