// The crystal's distance table and what is computed from it (the dynamical
// occupancy correction, the minimal-distance matrix, the anti-bump cost),
// and the crystal's own contributions to an optimisation: the scatterer
// swap, the translation move steps and the grouping of its parameters.
//
// The table and the cost are recomputed at every optimisation trial, so
// their loops reuse the crystal's working vectors and call nothing virtual.
#include <algorithm>
#include <cmath>

#include "refobj/InstructionSet.h"
#include "refobj/Random.h"
#include "refobj/RefinablePar.h"
#include "structure/Crystal.h"

namespace Marvane {

namespace {

// Fixed-point coordinates: 1.0 is 16384, a coordinate is wrapped into the
// cell by masking.
constexpr float kFixedOne = 16384.0f;
constexpr int kFixedMask = 0x3FFF;
constexpr int kFixedHalf = 0x2000;

// Fractional part, plus 1 when negative.
// WrapIntoCell without the library call, for the table loops (+0, not -0,
// for a whole negative number).
MARVANE_KERNEL_BODY float WrapIntoCellInline(float v) {
  const float f = v - std::trunc(v);
  return f < 0 ? f + 1 : f;
}

// Wrapped into the cell before the conversion: far outside it (|v| of 2^17
// or more) v x 16384 does not fit an int.
inline int ToFixed(float v) { return static_cast<int>(WrapIntoCellInline(v) * kFixedOne) & kFixedMask; }
inline int FixedLimit(float v) { return static_cast<int>(v * kFixedOne); }

// A fixed-point difference folded into [-1/2, 1/2) of the cell, its sign kept.
MARVANE_KERNEL_BODY int FoldFixed(int d) {
  d &= kFixedMask;
  return (d & kFixedHalf) ? d - (kFixedMask + 1) : d;
}

// A fractional difference folded into [-1/2, 1/2], its sign kept.
MARVANE_KERNEL_BODY float FoldFraction(float d) {
  d = WrapIntoCellInline(d);
  return d > 0.5f ? d - 1 : d;
}

// The lattice translations n with every component in {-1, 0, 1} (one of each
// pair n, -n) in orthonormal coordinates. With right angles the folded
// difference is the nearest image; in an oblique cell a translation may bring
// it closer, but only those that can shorten some difference of the folded
// cube [-1/2, 1/2]^3 are tried first (none in a cell with right angles).
class LatticeShortcuts {
public:
  explicit LatticeShortcuts(const ZynMatrix<float>& orth) {
    int useful = 0, other = kCount;
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j)
        for (int k = -1; k <= 1; ++k) {
          const int n[3] = {i, j, k};
          // One of each pair: the first non-zero component positive.
          if (i < 0 || (i == 0 && (j < 0 || (j == 0 && k <= 0)))) continue;
          double v[3];
          for (int r = 0; r < 3; ++r) v[r] = orth(r, 0) * n[0] + orth(r, 1) * n[1] + orth(r, 2) * n[2];
          const double squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
          // The largest shortening over the cube is sum |(G n)_r| - n.G.n, G the metric.
          double reach = 0;
          for (int r = 0; r < 3; ++r) {
            double g = 0;
            for (int c = 0; c < 3; ++c) g += (orth(0, r) * orth(0, c) + orth(1, r) * orth(1, c) + orth(2, r) * orth(2, c)) * n[c];
            reach += std::fabs(g);
          }
          float* slot = reach > squared * (1 + 1e-5) ? mSteps[useful++] : mSteps[--other];
          for (int r = 0; r < 3; ++r) slot[r] = float(v[r]);
          slot[3] = float(squared);
        }
    mUseful = useful;
  }

  static constexpr int kCount = 13;
  static constexpr int kMaxPasses = 8;
  // Steps 0 to UsefulCount() - 1 can shorten a difference of the folded cube.
  int UsefulCount() const { return mUseful; }
  // x, y, z and the squared length of step k.
  const float* Step(int k) const { return mSteps[k]; }

private:
  float mSteps[kCount][4];  // x, y, z, squared length; the useful ones first
  int mUseful = 0;
};

// Distance (in cell fractions along one axis) from v in [0, 1) to the box
// [0, max], going round the cell when that is shorter.
inline float OutsideBox(float v, float max) { return v <= max ? 0 : std::min(v - max, 1 - v); }

// What the distances from one reference copy to every kept copy are made of:
// the kept copies (fixed point in fast mode, fractions in normal mode) and the
// working arrays, whose squared receives the result.
struct NearestImageInputs {
  long count;  // kept copies
  NearestImageWork* work;
  const DistTableInternalPosition* reference;
  const float* matrix;  // the orthonormalisation's upper triangle, row by row
  const LatticeShortcuts* shortcuts;
};

// The lattice steps of LatticeShortcuts, applied to every difference at once:
// as for one difference, a pass tries each step in turn and takes it when it
// shortens the vector, the first pass with the useful steps only, the later
// ones with all steps for the differences that moved in the pass before, until
// none moves.
MARVANE_KERNEL_BODY void ShortenByLatticeSteps(const NearestImageInputs& s) {
  float* __restrict x = s.work->x.data();
  float* __restrict y = s.work->y.data();
  float* __restrict z = s.work->z.data();
  int* __restrict active = s.work->active.data();
  int* __restrict moved = s.work->moved.data();
  int steps = s.shortcuts->UsefulCount();
  if (steps == 0) return;
  for (long l = 0; l < s.count; ++l) active[l] = 1;
  for (int pass = 0; pass < LatticeShortcuts::kMaxPasses; ++pass) {
    for (long l = 0; l < s.count; ++l) moved[l] = 0;
    for (int k = 0; k < steps; ++k) {
      const float* step = s.shortcuts->Step(k);
      const float s0 = step[0], s1 = step[1], s2 = step[2], s3 = step[3];
      for (long l = 0; l < s.count; ++l) {
        const float t = x[l] * s0 + y[l] * s1 + z[l] * s2;
        const bool take = active[l] != 0 && !(2 * std::fabs(t) <= s3);
        const float sign = t > 0 ? -1.f : 1.f;
        x[l] = take ? x[l] + sign * s0 : x[l];
        y[l] = take ? y[l] + sign * s1 : y[l];
        z[l] = take ? z[l] + sign * s2 : z[l];
        moved[l] |= int(take);
      }
    }
    int any = 0;
    for (long l = 0; l < s.count; ++l) {
      active[l] = moved[l];
      any |= moved[l];
    }
    if (any == 0) break;
    steps = LatticeShortcuts::kCount;
  }
}

// The squared distance from the reference copy to every kept copy at its
// nearest image: the fractional difference folded into [-1/2, 1/2] (in
// fixed-point units in fast mode, which the matrix then scales back), made
// orthonormal, then shortened by lattice steps where the cell is oblique.
template <bool kFixedPoint>
MARVANE_KERNEL_BODY void NearestImageDistances(const NearestImageInputs* inputs) {
  const NearestImageInputs& s = *inputs;
  const NearestImageWork& w = *s.work;
  const DistTableInternalPosition& r = *s.reference;
  const float* m = s.matrix;
  float* __restrict x = s.work->x.data();
  float* __restrict y = s.work->y.data();
  float* __restrict z = s.work->z.data();
  for (long l = 0; l < s.count; ++l) {
    float dx, dy, dz;
    if constexpr (kFixedPoint) {
      dx = float(FoldFixed(w.ix[l] - r.mIX));
      dy = float(FoldFixed(w.iy[l] - r.mIY));
      dz = float(FoldFixed(w.iz[l] - r.mIZ));
    } else {
      dx = FoldFraction(w.fx[l] - r.mX);
      dy = FoldFraction(w.fy[l] - r.mY);
      dz = FoldFraction(w.fz[l] - r.mZ);
    }
    x[l] = m[0] * dx + m[1] * dy + m[2] * dz;
    y[l] = m[3] * dy + m[4] * dz;
    z[l] = m[5] * dz;
  }
  ShortenByLatticeSteps(s);
  float* __restrict squared = s.work->squared.data();
  for (long l = 0; l < s.count; ++l) squared[l] = x[l] * x[l] + y[l] * y[l] + z[l] * z[l];
}

MARVANE_VECTOR_KERNEL(FixedPointDistanceKernel, NearestImageDistances<true>);
MARVANE_VECTOR_KERNEL(FractionDistanceKernel, NearestImageDistances<false>);

} // namespace

Crystal::BumpMergePar::BumpMergePar(float distance, bool allowMerge)
    : mDist2(distance * distance), mCanOverlap(allowMerge) {}

Crystal::Neighbour::Neighbour(int component, int symmetry, float squaredDistance)
    : mNeighbourIndex(component), mNeighbourSymmetryIndex(symmetry), mDist2(squaredDistance) {}

// --------------------------------------------------------------- distance table

void Crystal::ComputeDistanceTable(bool fast, float margin) const {
  const ScatteringComponentList& list = GetScatteringComponentList();
  // Brings the matrices, and so their clock, up to date.
  const ZynMatrix<float>& orth = GetOrthonormalisationMatrix();
  if (mDistTableClock > mClockScattCompList && mDistTableClock > GetMatrixClock() && fast == mDistTableFast &&
      margin <= mDistTableMargin)
    return;
  margin = std::max(margin, mDistTableMarginFloor);

  const long n = list.GetComponentCount();
  const SpaceGroup& group = GetSpaceGroup();
  const int copies = group.GetSymmetricPositionCount();
  mDistTable.resize(n);
  for (long i = 0; i < n; ++i) {
    mDistTable[i].mIndex = int(i);
    mDistTable[i].mUniquePosSymmetryIndex = 0;
    mDistTable[i].mvNeighbour.clear();
  }

  const AsymmetricUnit& box = group.GetAsymmetricUnit();
  const float xMax = box.GetXMax(), yMax = box.GetYMax(), zMax = box.GetZMax();
  const float a = LatticePar(0), b = LatticePar(1), c = LatticePar(2);
  // How far, in cell fractions along each axis, a point within the margin of
  // the box may lie: margin / a with right angles, more in an oblique cell.
  const ZynMatrix<float>& frac = GetInverseOrthonormalisationMatrix();
  float reach[3];
  for (int r = 0; r < 3; ++r)
    reach[r] = margin * std::sqrt(frac(r, 0) * frac(r, 0) + frac(r, 1) * frac(r, 1) + frac(r, 2) * frac(r, 2));
  const float xUpper = xMax + reach[0], yUpper = yMax + reach[1], zUpper = zMax + reach[2];
  const float xWrap = 1 - reach[0], yWrap = 1 - reach[1], zWrap = 1 - reach[2];
  const bool useBox = xMax * yMax * zMax < 0.6f;
  const int ixMax = FixedLimit(xMax), iyMax = FixedLimit(yMax), izMax = FixedLimit(zMax);
  const int ixUpper = FixedLimit(xUpper), iyUpper = FixedLimit(yUpper), izUpper = FixedLimit(zUpper);
  const int ixWrap = FixedLimit(xWrap), iyWrap = FixedLimit(yWrap), izWrap = FixedLimit(zWrap);

  mSymmetricPositions.resize(3 * size_t(copies));
  mDistTableWork.clear();
  mReferenceCopy.assign(n, -1);

  for (long i = 0; i < n; ++i) {
    const ScatteringComponent& component = list(i);
    group.FillSymmetricPositions(component.mX, component.mY, component.mZ, mSymmetricPositions.data());
    // The copy nearest to the box, for a component with none inside it.
    int nearest = 0;
    float nearestDistance = 0;
    for (int j = 0; j < copies; ++j) {
      DistTableInternalPosition p;
      p.mIndex = int(i);
      p.mSymmetryIndex = j;
      const float* v = &mSymmetricPositions[3 * size_t(j)];
      bool kept, inBox;
      if (fast) {
        p.mIX = ToFixed(v[0]);
        p.mIY = ToFixed(v[1]);
        p.mIZ = ToFixed(v[2]);
        kept = !useBox || ((p.mIX > ixWrap || p.mIX < ixUpper) && (p.mIY > iyWrap || p.mIY < iyUpper) &&
                           (p.mIZ > izWrap || p.mIZ < izUpper));
        inBox = useBox ? (p.mIX <= ixMax && p.mIY <= iyMax && p.mIZ <= izMax) : j == copies - 1;
        p.mX = p.mIX / kFixedOne;
        p.mY = p.mIY / kFixedOne;
        p.mZ = p.mIZ / kFixedOne;
      } else {
        p.mX = WrapIntoCellInline(v[0]);
        p.mY = WrapIntoCellInline(v[1]);
        p.mZ = WrapIntoCellInline(v[2]);
        kept = !useBox || ((p.mX > xWrap || p.mX < xUpper) && (p.mY > yWrap || p.mY < yUpper) &&
                           (p.mZ > zWrap || p.mZ < zUpper));
        inBox = useBox ? (p.mX <= xMax && p.mY <= yMax && p.mZ <= zMax) : j == copies - 1;
      }
      if (useBox) {
        const float ex = OutsideBox(p.mX, xMax) * a, ey = OutsideBox(p.mY, yMax) * b,
                    ez = OutsideBox(p.mZ, zMax) * c;
        const float distance = ex * ex + ey * ey + ez * ez;
        if (j == 0 || distance <= nearestDistance) {
          nearest = j;
          nearestDistance = distance;
        }
      }
      if (!kept) continue;
      mDistTableWork.push_back(p);
      if (inBox) {
        mReferenceCopy[i] = int(mDistTableWork.size()) - 1;
        mDistTable[i].mUniquePosSymmetryIndex = j;
      }
    }
    if (mReferenceCopy[i] >= 0) continue;
    // No copy inside the box (the box is fitted on a grid of test points):
    // the component's own copy nearest to it serves as its reference.
    int found = -1;
    for (int w = int(mDistTableWork.size()) - 1; w >= 0 && mDistTableWork[w].mIndex == int(i); --w)
      if (mDistTableWork[w].mSymmetryIndex == nearest) found = w;
    if (found < 0) {
      const float* v = &mSymmetricPositions[3 * size_t(nearest)];
      DistTableInternalPosition p;
      p.mIndex = int(i);
      p.mSymmetryIndex = nearest;
      p.mIX = ToFixed(v[0]);
      p.mIY = ToFixed(v[1]);
      p.mIZ = ToFixed(v[2]);
      p.mX = fast ? p.mIX / kFixedOne : WrapIntoCellInline(v[0]);
      p.mY = fast ? p.mIY / kFixedOne : WrapIntoCellInline(v[1]);
      p.mZ = fast ? p.mIZ / kFixedOne : WrapIntoCellInline(v[2]);
      mDistTableWork.push_back(p);
      found = int(mDistTableWork.size()) - 1;
    }
    mReferenceCopy[i] = found;
    mDistTable[i].mUniquePosSymmetryIndex = nearest;
  }

  const long kept = long(mDistTableWork.size());
  const LatticeShortcuts shortcuts(orth);
  // The kept copies as arrays, and the working arrays of the distance loop,
  // as long as the list of kept copies can grow without allocating (so that
  // they grow as seldom as it does).
  NearestImageWork& w = mNearestImageWork;
  const size_t room = std::max(size_t(kept), mDistTableWork.capacity());
  for (std::vector<int>* v : {&w.ix, &w.iy, &w.iz, &w.active, &w.moved})
    if (v->size() < room) v->resize(room);
  for (std::vector<float>* v : {&w.fx, &w.fy, &w.fz, &w.x, &w.y, &w.z, &w.squared})
    if (v->size() < room) v->resize(room);
  for (long l = 0; l < kept; ++l) {
    const DistTableInternalPosition& p = mDistTableWork[size_t(l)];
    w.ix[size_t(l)] = p.mIX;
    w.iy[size_t(l)] = p.mIY;
    w.iz[size_t(l)] = p.mIZ;
    w.fx[size_t(l)] = p.mX;
    w.fy[size_t(l)] = p.mY;
    w.fz[size_t(l)] = p.mZ;
  }
  // In fast mode the differences are in fixed-point units, which the matrix scales back.
  const float scale = fast ? 1 / kFixedOne : 1.f;
  const float m[6] = {orth(0, 0) * scale, orth(0, 1) * scale, orth(0, 2) * scale,
                      orth(1, 1) * scale, orth(1, 2) * scale, orth(2, 2) * scale};
  NearestImageInputs inputs{kept, &w, nullptr, m, &shortcuts};
  // Every kept copy is a neighbour of every reference but itself, at the
  // distance of its nearest image.
  for (long k = 0; k < n; ++k) {
    const int r = mReferenceCopy[k];
    inputs.reference = &mDistTableWork[r];
    if (fast) RunVectorKernel<FixedPointDistanceKernel>(&inputs);
    else RunVectorKernel<FractionDistanceKernel>(&inputs);
    std::vector<Neighbour>& neighbours = mDistTable[k].mvNeighbour;
    for (long l = 0; l < kept; ++l) {
      if (l == r) continue;
      const DistTableInternalPosition& p = mDistTableWork[size_t(l)];
      neighbours.emplace_back(p.mIndex, p.mSymmetryIndex, w.squared[size_t(l)]);
    }
  }
  mDistTableMargin = margin;
  mDistTableFast = fast;
  mDistTableClock.Tick();
}

ZynMatrix<float> Crystal::GetMinimalDistanceMatrix(float minDistance) const {
  ComputeDistanceTable(true, kMinimalDistanceMargin);
  const long n = long(mDistTable.size());
  ZynMatrix<float> m(n, n);
  for (long i = 0; i < m.Size(); ++i) m(i) = 10000;
  const float threshold = minDistance >= 0 ? minDistance * minDistance : -1;
  for (long i = 0; i < n; ++i) {
    const NeighbourHood& entry = mDistTable[i];
    for (const Neighbour& neighbour : entry.mvNeighbour) {
      const long j = neighbour.mNeighbourIndex;
      if (neighbour.mDist2 >= m(i, j)) continue;
      if (neighbour.mDist2 > threshold ||
          (j != i && neighbour.mNeighbourSymmetryIndex != entry.mUniquePosSymmetryIndex))
        m(i, j) = neighbour.mDist2;
    }
  }
  for (long j = 0; j < n; ++j)
    for (long k = 0; k <= j; ++k) {
      if (m(j, k) > 9999) m(j, k) = 0;
      m(j, k) = std::sqrt(m(j, k));
      m(k, j) = m(j, k);
    }
  return m;
}

// ------------------------------------------------ dynamical occupancy correction

void Crystal::ComputeDynamicalOccupancyCorrection(float overlapDistance, float mergeDistance) const {
  ComputeDistanceTable(true, overlapDistance);
  if (mClockDynPopCorr > mDistTableClock) return;
  const float overlap2 = overlapDistance * overlapDistance;
  const long n = mScattCompList.GetComponentCount();
  for (long i = 0; i < n; ++i) {
    ScatteringComponent& component = mScattCompList(i);
    if (component.mpScattPow == nullptr) {
      component.mDynPopCorr = 1;
      continue;
    }
    const int index = component.mpScattPow->GetDynamicalOccupancyIndex();
    float sum = 0;
    for (const Neighbour& neighbour : mDistTable[i].mvNeighbour) {
      if (!(neighbour.mDist2 < overlap2)) continue;
      const ScatteringPower* other = mScattCompList(neighbour.mNeighbourIndex).mpScattPow;
      if (other == nullptr || other->GetDynamicalOccupancyIndex() != index) continue;
      const float d = std::sqrt(neighbour.mDist2);
      sum += std::fabs((overlapDistance - std::max(d - mergeDistance, 0.f) - mergeDistance) /
                       (overlapDistance - mergeDistance));
    }
    component.mDynPopCorr = 1 / (1 + sum);
  }
  mClockDynPopCorr.Tick();
}

void Crystal::ResetDynamicalOccupancyCorrection() const {
  mClockDynPopCorr.Reset();
  for (long i = 0; i < mScattCompList.GetComponentCount(); ++i) mScattCompList(i).mDynPopCorr = 1;
}

// ------------------------------------------------------------- anti-bump cost

void Crystal::AddBumpMergeDistance(const ScatteringPower& first, const ScatteringPower& second, float distance) {
  AddBumpMergeDistance(first, second, distance, &first == &second);
}

void Crystal::AddBumpMergeDistance(const ScatteringPower& first, const ScatteringPower& second, float distance,
                                   bool allowMerge) {
  mBumpMergeList.emplace_back(BumpMergeKey(&first, &second), BumpMergePar(distance, allowMerge));
  mBumpMergeParClock.Tick();
}

float Crystal::ComputeBumpMergeCost() const {
  if (mBumpMergeList.empty()) return 0;
  // Every neighbour closer than the longest pair distance must be in the table.
  float margin = kAntiBumpMargin;
  for (const auto& pair : mBumpMergeList) margin = std::max(margin, std::sqrt(pair.second.mDist2));
  mDistTableMarginFloor = margin;
  ComputeDistanceTable(true, margin);
  const RefinableObjClock& powerList = mScatteringPowerRegistry.GetListClock();
  if (mBumpMergeCostClock > mBumpMergeParClock && mBumpMergeCostClock > mDistTableClock &&
      mBumpMergeCostClock > powerList && mBumpMergeCostClock > mMasterClockScatteringPower)
    return mBumpMergeCost * mBumpMergeScale;

  // Powers of one dynamical-occupancy index share the position of the last of them.
  const long powerCount = mScatteringPowerRegistry.GetCount();
  mPowerPosition.resize(powerCount);
  for (long k = 0; k < powerCount; ++k) {
    const int index = mScatteringPowerRegistry.Get(k).GetDynamicalOccupancyIndex();
    long position = k;
    for (long l = k + 1; l < powerCount; ++l)
      if (mScatteringPowerRegistry.Get(l).GetDynamicalOccupancyIndex() == index) position = l;
    mPowerPosition[k] = int(position);
  }
  auto positionOf = [&](const ScatteringPower* power) {
    const long k = power != nullptr ? mScatteringPowerRegistry.Find(power) : -1;
    return k < 0 ? -1 : mPowerPosition[k];
  };
  mBumpPairTable.assign(size_t(powerCount * powerCount), -1);
  for (size_t q = 0; q < mBumpMergeList.size(); ++q) {
    const int p1 = positionOf(mBumpMergeList[q].first.first);
    const int p2 = positionOf(mBumpMergeList[q].first.second);
    if (p1 >= 0 && p2 >= 0) mBumpPairTable[size_t(p1 * powerCount + p2)] = int(q);
  }
  const long n = mScattCompList.GetComponentCount();
  mComponentPosition.resize(n);
  for (long i = 0; i < n; ++i) mComponentPosition[i] = positionOf(mScattCompList(i).mpScattPow);

  float cost = 0;
  for (const NeighbourHood& entry : mDistTable) {
    const int pc = mComponentPosition[entry.mIndex];
    if (pc < 0) continue;
    const int* row = &mBumpPairTable[size_t(pc * powerCount)];
    for (const Neighbour& neighbour : entry.mvNeighbour) {
      const int pm = mComponentPosition[neighbour.mNeighbourIndex];
      if (pm < 0) continue;
      const int q = row[pm];
      if (q < 0) continue;
      const BumpMergePar& par = mBumpMergeList[q].second;
      if (neighbour.mDist2 > par.mDist2) continue;
      const float r = std::sqrt(neighbour.mDist2 / par.mDist2);
      const float v = par.mCanOverlap ? 5 * std::sin(float(M_PI) * (1 - r))
                                      : 10 * std::tan(1.5707649108683606f * (1 - r));
      cost += v * v;
    }
  }
  mBumpMergeCost = cost * GetSpaceGroup().GetSymmetricPositionCount();
  mBumpMergeCostClock.Tick();
  return mBumpMergeCost * mBumpMergeScale;
}

float Crystal::EvalLogLikelihood() const { return ComputeBumpMergeCost(); }

// ------------------------------------------------------------------ optimisation

namespace {
// True when x, y and z each have a parameter that is not fixed.
bool HasFreePosition(const Scatterer& s) {
  for (int axis = 0; axis < 3; ++axis) {
    const float* coordinate = s.GetPositionPointer() + axis;
    const long i = s.FindPar(coordinate);
    if (i < 0 || s.GetPar(i).IsFixed()) return false;
  }
  return true;
}

// The index of the k-th scatterer with a free position.
long FreeScatterer(const ObjRegistry<Scatterer>& registry, long k) {
  for (long i = 0; i < registry.GetCount(); ++i)
    if (HasFreePosition(registry.Get(i)) && k-- == 0) return i;
  return -1;
}
} // namespace

void Crystal::RandomMove(float amplitude, const RefParType* type) {
  if (IsRandomlyMoved()) return;
  const float draw = RandomUniform();
  long freeCount = 0;
  if (draw < 0.02f)
    for (const Scatterer* s : mScattererRegistry) freeCount += HasFreePosition(*s) ? 1 : 0;
  if (draw >= 0.02f || freeCount < 2) {
    RefinableObj::RandomMove(amplitude, type);
    return;
  }
  const long c = RandomInt() % freeCount;
  const long d = (c + 1 + RandomInt() % (freeCount - 1)) % freeCount;
  Scatterer& first = mScattererRegistry.Get(FreeScatterer(mScattererRegistry, c));
  Scatterer& second = mScattererRegistry.Get(FreeScatterer(mScattererRegistry, d));
  const float x = first.GetX(), y = first.GetY(), z = first.GetZ();
  first.SetX(second.GetX());
  first.SetY(second.GetY());
  first.SetZ(second.GetZ());
  second.SetX(x);
  second.SetY(y);
  second.SetZ(z);
  SetRandomlyMoved();
}

void Crystal::EnterOptimization(bool allowApproximations, bool second) {
  const float a = LatticePar(0), b = LatticePar(1), c = LatticePar(2);
  for (Scatterer* s : mScattererRegistry) {
    s->SetMoveStep(gParTypeTranslationX, 0.1f / a);
    s->SetMoveStep(gParTypeTranslationY, 0.1f / b);
    s->SetMoveStep(gParTypeTranslationZ, 0.1f / c);
  }
  UnitCell::EnterOptimization(allowApproximations, second);
}

void Crystal::AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                              unsigned int& nextGroup) const {
  AssignOwnParsToOneGroup(list, groupIndex, nextGroup);
}

} // namespace Marvane
