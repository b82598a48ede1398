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
MARVANE_KERNEL_BODY void ShortenByLatticeSteps(const NearestImageInputs& input) {
  float* __restrict x = input.work->x.data();
  float* __restrict y = input.work->y.data();
  float* __restrict z = input.work->z.data();
  int* __restrict active = input.work->active.data();
  int* __restrict moved = input.work->moved.data();
  int steps = input.shortcuts->UsefulCount();
  if (steps == 0) return;
  for (long l = 0; l < input.count; ++l) active[l] = 1;
  for (int pass = 0; pass < LatticeShortcuts::kMaxPasses; ++pass) {
    for (long l = 0; l < input.count; ++l) moved[l] = 0;
    for (int k = 0; k < steps; ++k) {
      const float* step = input.shortcuts->Step(k);
      const float stepX = step[0], stepY = step[1], stepZ = step[2], stepSquared = step[3];
      for (long l = 0; l < input.count; ++l) {
        const float projection = x[l] * stepX + y[l] * stepY + z[l] * stepZ;
        const bool take = active[l] != 0 && !(2 * std::fabs(projection) <= stepSquared);
        const float sign = projection > 0 ? -1.f : 1.f;
        x[l] = take ? x[l] + sign * stepX : x[l];
        y[l] = take ? y[l] + sign * stepY : y[l];
        z[l] = take ? z[l] + sign * stepZ : z[l];
        moved[l] |= int(take);
      }
    }
    int any = 0;
    for (long l = 0; l < input.count; ++l) {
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
  const NearestImageInputs& input = *inputs;
  const NearestImageWork& work = *input.work;
  const DistTableInternalPosition& reference = *input.reference;
  const float* matrix = input.matrix;
  float* __restrict x = input.work->x.data();
  float* __restrict y = input.work->y.data();
  float* __restrict z = input.work->z.data();
  for (long l = 0; l < input.count; ++l) {
    float dx, dy, dz;
    if constexpr (kFixedPoint) {
      dx = float(FoldFixed(work.fixedX[l] - reference.mFixedX));
      dy = float(FoldFixed(work.fixedY[l] - reference.mFixedY));
      dz = float(FoldFixed(work.fixedZ[l] - reference.mFixedZ));
    } else {
      dx = FoldFraction(work.fractionX[l] - reference.mX);
      dy = FoldFraction(work.fractionY[l] - reference.mY);
      dz = FoldFraction(work.fractionZ[l] - reference.mZ);
    }
    x[l] = matrix[0] * dx + matrix[1] * dy + matrix[2] * dz;
    y[l] = matrix[3] * dy + matrix[4] * dz;
    z[l] = matrix[5] * dz;
  }
  ShortenByLatticeSteps(input);
  float* __restrict squared = input.work->squared.data();
  for (long l = 0; l < input.count; ++l) squared[l] = x[l] * x[l] + y[l] * y[l] + z[l] * z[l];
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
  if (mDistanceTableClock > mComponentListClock && mDistanceTableClock > GetMatrixClock() &&
      fast == mDistanceTableIsFast && margin <= mDistanceTableMargin)
    return;
  margin = std::max(margin, mDistanceTableMarginFloor);

  const long n = list.GetComponentCount();
  const SpaceGroup& group = GetSpaceGroup();
  const int copies = group.GetSymmetricPositionCount();
  mDistanceTable.resize(n);
  for (long i = 0; i < n; ++i) {
    mDistanceTable[i].mIndex = int(i);
    mDistanceTable[i].mUniquePosSymmetryIndex = 0;
    mDistanceTable[i].mvNeighbour.clear();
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
  const int fixedXMax = FixedLimit(xMax), fixedYMax = FixedLimit(yMax), fixedZMax = FixedLimit(zMax);
  const int fixedXUpper = FixedLimit(xUpper), fixedYUpper = FixedLimit(yUpper), fixedZUpper = FixedLimit(zUpper);
  const int fixedXWrap = FixedLimit(xWrap), fixedYWrap = FixedLimit(yWrap), fixedZWrap = FixedLimit(zWrap);

  mSymmetricPositions.resize(3 * size_t(copies));
  mKeptCopies.clear();
  mReferenceCopy.assign(n, -1);

  for (long i = 0; i < n; ++i) {
    const ScatteringComponent& component = list(i);
    group.FillSymmetricPositions(component.mX, component.mY, component.mZ, mSymmetricPositions.data());
    // The copy nearest to the box, for a component with none inside it.
    int nearest = 0;
    float nearestDistance = 0;
    for (int j = 0; j < copies; ++j) {
      DistTableInternalPosition copy;
      copy.mIndex = int(i);
      copy.mSymmetryIndex = j;
      const float* v = &mSymmetricPositions[3 * size_t(j)];
      bool kept, inBox;
      if (fast) {
        copy.mFixedX = ToFixed(v[0]);
        copy.mFixedY = ToFixed(v[1]);
        copy.mFixedZ = ToFixed(v[2]);
        kept = !useBox || ((copy.mFixedX > fixedXWrap || copy.mFixedX < fixedXUpper) &&
                           (copy.mFixedY > fixedYWrap || copy.mFixedY < fixedYUpper) &&
                           (copy.mFixedZ > fixedZWrap || copy.mFixedZ < fixedZUpper));
        inBox = useBox ? (copy.mFixedX <= fixedXMax && copy.mFixedY <= fixedYMax && copy.mFixedZ <= fixedZMax)
                       : j == copies - 1;
        copy.mX = copy.mFixedX / kFixedOne;
        copy.mY = copy.mFixedY / kFixedOne;
        copy.mZ = copy.mFixedZ / kFixedOne;
      } else {
        copy.mX = WrapIntoCellInline(v[0]);
        copy.mY = WrapIntoCellInline(v[1]);
        copy.mZ = WrapIntoCellInline(v[2]);
        kept = !useBox || ((copy.mX > xWrap || copy.mX < xUpper) && (copy.mY > yWrap || copy.mY < yUpper) &&
                           (copy.mZ > zWrap || copy.mZ < zUpper));
        inBox = useBox ? (copy.mX <= xMax && copy.mY <= yMax && copy.mZ <= zMax) : j == copies - 1;
      }
      if (useBox) {
        const float ex = OutsideBox(copy.mX, xMax) * a, ey = OutsideBox(copy.mY, yMax) * b,
                    ez = OutsideBox(copy.mZ, zMax) * c;
        const float distance = ex * ex + ey * ey + ez * ez;
        if (j == 0 || distance <= nearestDistance) {
          nearest = j;
          nearestDistance = distance;
        }
      }
      if (!kept) continue;
      mKeptCopies.push_back(copy);
      if (inBox) {
        mReferenceCopy[i] = int(mKeptCopies.size()) - 1;
        mDistanceTable[i].mUniquePosSymmetryIndex = j;
      }
    }
    if (mReferenceCopy[i] >= 0) continue;
    // No copy inside the box (the box is fitted on a grid of test points):
    // the component's own copy nearest to it serves as its reference.
    int found = -1;
    for (int index = int(mKeptCopies.size()) - 1; index >= 0 && mKeptCopies[index].mIndex == int(i); --index)
      if (mKeptCopies[index].mSymmetryIndex == nearest) found = index;
    if (found < 0) {
      const float* v = &mSymmetricPositions[3 * size_t(nearest)];
      DistTableInternalPosition copy;
      copy.mIndex = int(i);
      copy.mSymmetryIndex = nearest;
      copy.mFixedX = ToFixed(v[0]);
      copy.mFixedY = ToFixed(v[1]);
      copy.mFixedZ = ToFixed(v[2]);
      copy.mX = fast ? copy.mFixedX / kFixedOne : WrapIntoCellInline(v[0]);
      copy.mY = fast ? copy.mFixedY / kFixedOne : WrapIntoCellInline(v[1]);
      copy.mZ = fast ? copy.mFixedZ / kFixedOne : WrapIntoCellInline(v[2]);
      mKeptCopies.push_back(copy);
      found = int(mKeptCopies.size()) - 1;
    }
    mReferenceCopy[i] = found;
    mDistanceTable[i].mUniquePosSymmetryIndex = nearest;
  }

  const long kept = long(mKeptCopies.size());
  const LatticeShortcuts shortcuts(orth);
  // The kept copies as arrays, and the working arrays of the distance loop,
  // as long as the list of kept copies can grow without allocating (so that
  // they grow as seldom as it does).
  NearestImageWork& work = mNearestImageWork;
  const size_t room = std::max(size_t(kept), mKeptCopies.capacity());
  for (std::vector<int>* v : {&work.fixedX, &work.fixedY, &work.fixedZ, &work.active, &work.moved})
    if (v->size() < room) v->resize(room);
  for (std::vector<float>* v :
       {&work.fractionX, &work.fractionY, &work.fractionZ, &work.x, &work.y, &work.z, &work.squared})
    if (v->size() < room) v->resize(room);
  for (long l = 0; l < kept; ++l) {
    const DistTableInternalPosition& copy = mKeptCopies[size_t(l)];
    work.fixedX[size_t(l)] = copy.mFixedX;
    work.fixedY[size_t(l)] = copy.mFixedY;
    work.fixedZ[size_t(l)] = copy.mFixedZ;
    work.fractionX[size_t(l)] = copy.mX;
    work.fractionY[size_t(l)] = copy.mY;
    work.fractionZ[size_t(l)] = copy.mZ;
  }
  // In fast mode the differences are in fixed-point units, which the matrix scales back.
  const float scale = fast ? 1 / kFixedOne : 1.f;
  const float upperTriangle[6] = {orth(0, 0) * scale, orth(0, 1) * scale, orth(0, 2) * scale,
                                  orth(1, 1) * scale, orth(1, 2) * scale, orth(2, 2) * scale};
  NearestImageInputs inputs{kept, &work, nullptr, upperTriangle, &shortcuts};
  // Every kept copy is a neighbour of every reference but itself, at the
  // distance of its nearest image.
  for (long k = 0; k < n; ++k) {
    const int reference = mReferenceCopy[k];
    inputs.reference = &mKeptCopies[reference];
    if (fast) RunVectorKernel<FixedPointDistanceKernel>(&inputs);
    else RunVectorKernel<FractionDistanceKernel>(&inputs);
    std::vector<Neighbour>& neighbours = mDistanceTable[k].mvNeighbour;
    for (long l = 0; l < kept; ++l) {
      if (l == reference) continue;
      const DistTableInternalPosition& copy = mKeptCopies[size_t(l)];
      neighbours.emplace_back(copy.mIndex, copy.mSymmetryIndex, work.squared[size_t(l)]);
    }
  }
  mDistanceTableMargin = margin;
  mDistanceTableIsFast = fast;
  mDistanceTableClock.Tick();
}

ZynMatrix<float> Crystal::GetMinimalDistanceMatrix(float minDistance) const {
  ComputeDistanceTable(true, kMinimalDistanceMargin);
  const long n = long(mDistanceTable.size());
  ZynMatrix<float> distances(n, n);
  for (long i = 0; i < distances.Size(); ++i) distances(i) = 10000;
  const float threshold = minDistance >= 0 ? minDistance * minDistance : -1;
  for (long i = 0; i < n; ++i) {
    const NeighbourHood& entry = mDistanceTable[i];
    for (const Neighbour& neighbour : entry.mvNeighbour) {
      const long j = neighbour.mNeighbourIndex;
      if (neighbour.mDist2 >= distances(i, j)) continue;
      if (neighbour.mDist2 > threshold ||
          (j != i && neighbour.mNeighbourSymmetryIndex != entry.mUniquePosSymmetryIndex))
        distances(i, j) = neighbour.mDist2;
    }
  }
  for (long j = 0; j < n; ++j)
    for (long k = 0; k <= j; ++k) {
      if (distances(j, k) > 9999) distances(j, k) = 0;
      distances(j, k) = std::sqrt(distances(j, k));
      distances(k, j) = distances(j, k);
    }
  return distances;
}

// ------------------------------------------------ dynamical occupancy correction

void Crystal::ComputeDynamicalOccupancyCorrection(float overlapDistance, float mergeDistance) const {
  ComputeDistanceTable(true, overlapDistance);
  if (mOccupancyCorrectionClock > mDistanceTableClock) return;
  const float overlapSquared = overlapDistance * overlapDistance;
  const long n = mComponentList.GetComponentCount();
  for (long i = 0; i < n; ++i) {
    ScatteringComponent& component = mComponentList(i);
    if (component.mpScatteringPower == nullptr) {
      component.mOccupancyCorrection = 1;
      continue;
    }
    const int index = component.mpScatteringPower->GetDynamicalOccupancyIndex();
    float sum = 0;
    for (const Neighbour& neighbour : mDistanceTable[i].mvNeighbour) {
      if (!(neighbour.mDist2 < overlapSquared)) continue;
      const ScatteringPower* other = mComponentList(neighbour.mNeighbourIndex).mpScatteringPower;
      if (other == nullptr || other->GetDynamicalOccupancyIndex() != index) continue;
      const float distance = std::sqrt(neighbour.mDist2);
      sum += std::fabs((overlapDistance - std::max(distance - mergeDistance, 0.f) - mergeDistance) /
                       (overlapDistance - mergeDistance));
    }
    component.mOccupancyCorrection = 1 / (1 + sum);
  }
  mOccupancyCorrectionClock.Tick();
}

void Crystal::ResetDynamicalOccupancyCorrection() const {
  mOccupancyCorrectionClock.Reset();
  for (long i = 0; i < mComponentList.GetComponentCount(); ++i) mComponentList(i).mOccupancyCorrection = 1;
}

// ------------------------------------------------------------- anti-bump cost

void Crystal::AddBumpMergeDistance(const ScatteringPower& first, const ScatteringPower& second, float distance) {
  AddBumpMergeDistance(first, second, distance, &first == &second);
}

void Crystal::AddBumpMergeDistance(const ScatteringPower& first, const ScatteringPower& second, float distance,
                                   bool allowMerge) {
  mAntiBumpPairs.emplace_back(BumpMergeKey(&first, &second), BumpMergePar(distance, allowMerge));
  mAntiBumpPairClock.Tick();
}

float Crystal::ComputeBumpMergeCost() const {
  if (mAntiBumpPairs.empty()) return 0;
  // Every neighbour closer than the longest pair distance must be in the table.
  float margin = kAntiBumpMargin;
  for (const auto& pair : mAntiBumpPairs) margin = std::max(margin, std::sqrt(pair.second.mDist2));
  mDistanceTableMarginFloor = margin;
  ComputeDistanceTable(true, margin);
  const RefinableObjClock& powerList = mScatteringPowerRegistry.GetListClock();
  if (mAntiBumpCostClock > mAntiBumpPairClock && mAntiBumpCostClock > mDistanceTableClock &&
      mAntiBumpCostClock > powerList && mAntiBumpCostClock > mMasterClockScatteringPower)
    return mAntiBumpCost * mAntiBumpScale;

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
  mAntiBumpPairTable.assign(size_t(powerCount * powerCount), -1);
  for (size_t pairIndex = 0; pairIndex < mAntiBumpPairs.size(); ++pairIndex) {
    const int firstPosition = positionOf(mAntiBumpPairs[pairIndex].first.first);
    const int secondPosition = positionOf(mAntiBumpPairs[pairIndex].first.second);
    if (firstPosition >= 0 && secondPosition >= 0)
      mAntiBumpPairTable[size_t(firstPosition * powerCount + secondPosition)] = int(pairIndex);
  }
  const long n = mComponentList.GetComponentCount();
  mComponentPosition.resize(n);
  for (long i = 0; i < n; ++i) mComponentPosition[i] = positionOf(mComponentList(i).mpScatteringPower);

  float cost = 0;
  for (const NeighbourHood& entry : mDistanceTable) {
    const int componentPosition = mComponentPosition[entry.mIndex];
    if (componentPosition < 0) continue;
    const int* row = &mAntiBumpPairTable[size_t(componentPosition * powerCount)];
    for (const Neighbour& neighbour : entry.mvNeighbour) {
      const int neighbourPosition = mComponentPosition[neighbour.mNeighbourIndex];
      if (neighbourPosition < 0) continue;
      const int pairIndex = row[neighbourPosition];
      if (pairIndex < 0) continue;
      const BumpMergePar& pair = mAntiBumpPairs[pairIndex].second;
      if (neighbour.mDist2 > pair.mDist2) continue;
      const float ratio = std::sqrt(neighbour.mDist2 / pair.mDist2);
      const float term = pair.mCanOverlap ? 5 * std::sin(float(M_PI) * (1 - ratio))
                                         : 10 * std::tan(1.5707649108683606f * (1 - ratio));
      cost += term * term;
    }
  }
  mAntiBumpCost = cost * GetSpaceGroup().GetSymmetricPositionCount();
  mAntiBumpCostClock.Tick();
  return mAntiBumpCost * mAntiBumpScale;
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
long IndexOfFreeScatterer(const ObjRegistry<Scatterer>& registry, long k) {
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
  const long firstChoice = RandomInt() % freeCount;
  const long secondChoice = (firstChoice + 1 + RandomInt() % (freeCount - 1)) % freeCount;
  Scatterer& first = mScattererRegistry.Get(IndexOfFreeScatterer(mScattererRegistry, firstChoice));
  Scatterer& second = mScattererRegistry.Get(IndexOfFreeScatterer(mScattererRegistry, secondChoice));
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
