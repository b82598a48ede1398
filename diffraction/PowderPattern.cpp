/*
 * Models a powder diffraction pattern on an evenly spaced 2theta grid: it sums its components'
 * profiles into a calculated pattern and compares this with observed intensities, point by point
 * or integrated over intervals around the reflections. Clocks drive the lazy updates: a setter
 * ticks or resets a clock, and the const calculation methods compare clocks, redo what is older
 * than its inputs and store it in mutable members. Data flow from the component patterns to the
 * scaled sums, then to variances and weights, then to a linear least-squares fit of the scale
 * factors, and last to chi2. Asking for chi2 therefore also changes the scale factors. Angles are
 * held in radians and become degrees only for import, messages and reports.
 */
#include "diffraction/PowderPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "diffraction/AgreementSums.h"
#include "diffraction/DiffractionParTypes.h"
#include "refobj/MarvaneException.h"
#include "refobj/Units.h"
#include "refobj/vector/Format.h"
#include "refobj/vector/NumericHelpers.h"

namespace Marvane {

namespace {
// The option is handed the address of this string, so it must outlive the pattern objects. A
// function-local static does, and it is built on first use, even when a pattern is constructed
// during static initialisation.
const std::string& IntegratedOptionName() {
  static const std::string name("Use Integrated Profiles");
  return name;
}
const std::string* IntegratedOptionChoices() {
  static const std::string names[] = {"Yes (recommended)", "No"};
  return names;
}

// A double converted to a grid index without overflow (NaN gives 0).
long ClampToLong(double v) {
  if (!(v == v)) return 0;
  const double limit = 1e15;
  return static_cast<long>(std::max(-limit, std::min(limit, v)));
}

// "<text>: N points, 2theta=  a ->   b, step= s" in degrees.
std::string GridSummary(const char* what, unsigned long count, float tthMin, float step) {
  const double first = tthMin * kRadToDegDouble;
  const double last = (static_cast<double>(tthMin) + (static_cast<double>(count) - 1) * step) * kRadToDegDouble;
  const double stepDeg = step * kRadToDegDouble;
  const char* format = "%s powder pattern: %d points, 2theta=%7.3f -> %7.3f, step=%6.3f";
  // The first call writes nothing and only measures the text. The buffer then gets one extra
  // character for the terminating zero that the second call writes, and the final resize drops it
  // again.
  const int length = std::snprintf(nullptr, 0, format, what, static_cast<int>(count), first, last, stepDeg);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, what, static_cast<int>(count), first, last, stepDeg);
  text.resize(static_cast<size_t>(length));
  return text;
}

// True when the first n values of v are all +0. A vector of zero bytes is
// equal to itself shifted by one byte, which memcmp checks far faster than
// a test per value (a phase without model variance gives such vectors).
bool IsAllZero(const ZynVector<float>& v, long n) {
  if (n <= 0) return true;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(v.Data());
  // The first byte is tested on its own, then n * 4 - 1 pairs of neighbouring bytes are compared.
  // A -0 has its sign bit set, so it makes the result false; callers then only do some extra work.
  return bytes[0] == 0 && std::memcmp(bytes, bytes + 1, n * sizeof(float) - 1) == 0;
}

// variance[i] += scale * v(i) for i < n; true when one of those v(i) is not 0.
bool AddScaledVariance(float* variance, const ZynVector<float>& v, long n, float scale) {
  const float* p = v.Data();
  for (long i = 0; i < n; ++i) variance[i] += scale * p[i];
  // The test looks at v itself and not at the scaled sum, so a non-zero variance counts even when
  // the scale is 0.
  return !IsAllZero(v, n);
}

// weight(i) = 1/variance(i) where the variance is > 0, else 0, for i < count.
// Returns whether any weight changed, so that what depends on the weights
// alone (the weight term of the cost) is recomputed only then.
bool SetInverseVarianceWeights(const float* variance, long count, float* weight) {
  bool changed = false;
  for (long i = 0; i < count; ++i) {
    const float w = variance[i] > 0 ? 1 / variance[i] : 0.f;
    // Written as a negated equality so that a stored NaN also counts as changed. A NaN variance
    // fails the > 0 test and gives weight 0.
    changed |= !(w == weight[i]);
    weight[i] = w;
  }
  return changed;
}

// The sum of ln w over the positive weights, in double precision and in index order.
double SumOfLogWeights(const float* weight, long first, long end) {
  double sum = 0;
  for (long i = first; i < end; ++i)
    if (weight[i] > 0) sum += std::log(double(weight[i]));
  return sum;
}
} // namespace

// ====================================================================== life

PowderPattern::PowderPattern() : mScaleFactor(kMaxComponentCount) {
  // The array has its full size from the start and is not resized in this code, because the scale
  // parameters made in AddPowderPatternComponent point straight at its elements. A reallocation
  // would leave them dangling.
  mScaleFactor = 1.f;
  GetSubObjects().SetName("SubObjRegistry for a PowderPattern object");
  mComponents.SetName("Powder Pattern Components");
  AddSubObject(mRadiation);
  InitRefParList();
  gPowderPatternList.Add(this);
  gGlobalTopRefinableObjRegistry.Add(this);
  // The calculation methods return at once while their result is newer than the master clock.
  // Changes to the grid, the number of used points, the data or the excluded regions must
  // therefore reach that clock, or stale results would be returned.
  GetMasterClock().AddChild(mGridClock);
  GetMasterClock().AddChild(mUsedPointCountClock);
  GetMasterClock().AddChild(mObservedDataClock);
  GetMasterClock().AddChild(mExcludedRegionsClock);
}

PowderPattern::~PowderPattern() {
  // The loop removes entries from mComponents, so it walks over a copy. The pattern owns its
  // components: one that has been added must not be deleted by the caller.
  const std::vector<PowderPatternComponent*> components(mComponents.begin(), mComponents.end());
  for (PowderPatternComponent* component : components) {
    component->RemoveClient(*this);
    RemoveSubObject(*component);
    mComponents.Remove(component);
    delete component;
  }
  // The radiation is a member: it must leave the sub-object list before it dies.
  RemoveSubObject(mRadiation);
  gPowderPatternList.Remove(this);
  gGlobalTopRefinableObjRegistry.Remove(this);
}

const std::string& PowderPattern::GetClassName() const {
  static const std::string name("PowderPattern");
  return name;
}

void PowderPattern::InitOptions() {
  // An option that is already registered is left alone, so a repeated call neither adds it twice
  // nor initialises it again.
  if (mOptionRegistry.Find(&mOptionIntegratedProfiles) >= 0) return;
  mOptionIntegratedProfiles.Init(2, &IntegratedOptionName(), IntegratedOptionChoices());
  AddOption(&mOptionIntegratedProfiles);
}

void PowderPattern::InitRefParList() {
  InitOptions();
  struct Correction {
    const char* name;
    float* value;
  };
  const Correction corrections[] = {{"2Theta0", &m2ThetaZero},
                                    {"2ThetaDispl", &m2ThetaDisplacement},
                                    {"2ThetaTransp", &m2ThetaTransparency}};
  for (const Correction& c : corrections) {
    // Parameters are recognised by the address of their value, which makes a second call harmless.
    if (FindPar(c.value) >= 0) continue;
    // The limits are in radians like the stored corrections: 0.05 is about 2.86 degrees either
    // way. The parameter ticks the clock of the 2theta corrections, so a change can be noticed by
    // whatever depends on peak positions.
    RefinablePar par(c.name, c.value, -0.05f, 0.05f, gParTypeReflectionsPositions, 0, true, true, true, false,
                     kRadToDeg, 1);
    par.SetDerivativeStep(1e-6f);
    par.AttachClock(m2ThetaCorrectionsClock);
    AddPar(par);
  }
}

// ================================================================ components

void PowderPattern::AddPowderPatternComponent(PowderPatternComponent& component) {
  // Adding a component twice does nothing. The capacity is checked before anything is modified, so
  // the exception leaves both the pattern and the component as they were.
  if (mComponents.Find(&component) >= 0) return;
  if (GetComponentCount() >= kMaxComponentCount) {
    throw MarvaneException("PowderPattern::AddPowderPatternComponent(): the powder pattern " + GetName() +
                           " already holds " + std::to_string(kMaxComponentCount) +
                           " components, the most it can hold; cannot add " + component.GetName());
  }
  component.SetPowderPattern(*this);
  AddSubObject(component);
  component.AddClient(*this);
  // Resetting makes both results older than any input: the pattern is summed again with the new
  // component, and the intervals are rebuilt with its reflections.
  mCalculatedPatternClock.Reset();
  mIntegrationIntervalsClock.Reset();
  mComponents.Add(&component);
  // Scale factors are addressed by the component's position in the list, so element k of
  // mScaleFactor belongs to component k throughout.
  const long index = GetComponentCount() - 1;
  mScaleFactor(index) = 1.f;
  mScaleFactorClock.Tick();
  // A component that is not scalable, such as a background, gets no parameter; the sums take it
  // with a factor of 1 whatever its array element holds.
  if (component.IsScalable()) {
    RefinablePar par("Scale_" + component.GetName(), mScaleFactor.Data() + index, 1e-10f, 1e10f,
                     gParTypeScaleFactor, 1, false, true, true, false, 1, 1);
    par.SetDerivativeStep(1e-4f);
    par.SetMoveStep(0);
    par.AttachClock(mScaleFactorClock);
    AddPar(par);
  }
  UpdateDisplay();
}

// i is the component's position in the list and is not checked here. The tick is what makes the
// next sums use the new value.
void PowderPattern::SetScaleFactor(long i, float scale) {
  mScaleFactor(i) = scale;
  mScaleFactorClock.Tick();
}

// ================================================================ grid

void PowderPattern::Set2ThetaRange(float twoThetaMin, float step, unsigned long pointCount) {
  // The angles are in radians. Observed data are not touched: if the number of points changes,
  // HasObservedData() turns false until matching data are supplied.
  m2ThetaMin = twoThetaMin;
  m2ThetaStep = step;
  mPointCount = pointCount;
  mGridClock.Tick();
}

// This is one step past the last point: with a start of 0.1, a step of 0.01 and 100 points it
// gives 1.1, while the last point lies at 1.09.
float PowderPattern::Get2ThetaMax() const { return m2ThetaMin + static_cast<float>(mPointCount) * m2ThetaStep; }

// Converts a theoretical angle to the place where it appears on the grid. The displacement term is
// divided by cos(theta) and so grows without limit as 2theta approaches 180 degrees.
float PowderPattern::Get2ThetaCorr(float twoTheta) const {
  return twoTheta + m2ThetaZero + m2ThetaDisplacement / std::cos(twoTheta / 2) +
         m2ThetaTransparency * std::sin(twoTheta);
}

long PowderPattern::Get2ThetaCorrPointIndex(float twoTheta) const {
  // With a grid start of 0.1 and a step of 0.01, a corrected angle of 0.1378 gives 3.78 and so
  // point 3. The result may be negative or beyond the last point; callers clamp it.
  const float index = (Get2ThetaCorr(twoTheta) - m2ThetaMin) / m2ThetaStep;
  return ClampToLong(index);  // truncation toward zero
}

// No clock is ticked here. The new limit takes effect when UpdateNbPointUsed() next runs, and
// results are redone only if the number of used points really changes. The components receive the
// limit in PrepareForOptimization().
void PowderPattern::SetMaxSinThetaOvLambda(float max) { mMaxSinThetaOvLambda = max; }

void PowderPattern::UpdateNbPointUsed() const {
  // The product is sin(theta) at the limit. A wavelength of 1.5 and a limit of 0.4 give 0.6, so
  // 2theta = 2 asin(0.6) = 1.287; with a grid start of 0.1, a step of 0.01 and no corrections that
  // is index 118, and points 0 to 117 are used.
  const float x = GetWavelength() * mMaxSinThetaOvLambda;
  unsigned long n = mPointCount;
  // From 1 upwards no angle reaches the limit and the whole pattern is used. A NaN passes this
  // negated test, becomes index 0 in ClampToLong() and leaves no point in use.
  if (!(std::fabs(x) >= 1)) {
    const long index = Get2ThetaCorrPointIndex(2 * std::asin(x));
    n = static_cast<unsigned long>(std::max(0L, std::min(index, static_cast<long>(mPointCount))));
  }
  // The clock ticks only on a real change; otherwise each call would invalidate the cached
  // patterns, sums and chi2.
  if (n != mUsedPointCount) {
    mUsedPointCount = n;
    mUsedPointCountClock.Tick();
  }
}

unsigned long PowderPattern::GetNbPointUsed() const {
  UpdateNbPointUsed();
  return mUsedPointCount;
}

// ================================================================ observed data

bool PowderPattern::HasObservedData() const {
  // The sizes can differ after Set2ThetaRange() has changed the grid. The data then count as
  // absent, which keeps the statistics and fits from reading past the end of the observed arrays.
  return mObservedIntensity.Size() > 0 && static_cast<unsigned long>(mObservedIntensity.Size()) == mPointCount;
}

void PowderPattern::SetSigmaToSqrtIobs() {
  // This is the counting-statistics estimate, where the variance equals the number of counts. The
  // absolute value admits negative intensities, and a zero intensity gets sigma 0, which
  // SetWeightToInvSigma2() has to deal with.
  mSigma.Resize(mObservedIntensity.Size());
  for (long i = 0; i < mObservedIntensity.Size(); ++i)
    mSigma(i) = static_cast<float>(std::sqrt(std::fabs(double(mObservedIntensity(i)))));
  mSigmaClock.Tick();
}

void PowderPattern::SetWeightToInvSigma2(float minRelativeSigma) {
  // Sigmas below this floor are raised to it, which bounds the weights. With a largest sigma of
  // 100 and a ratio of 0.001 the floor is 0.1, so a point with sigma 0 gets weight 100. mSigma
  // itself is unchanged, and the next variance sum replaces the weights of the used points with
  // 1/variance.
  const float minSigma = minRelativeSigma * LargestAbsValue(mSigma);
  mWeight.Resize(mSigma.Size());
  for (long i = 0; i < mSigma.Size(); ++i) {
    const float s = mSigma(i) >= minSigma ? mSigma(i) : minSigma;
    // All sigmas zero: no point carries information.
    mWeight(i) = s != 0 ? 1 / (s * s) : 0.f;
  }
  mWeightClock.Tick();
}

void PowderPattern::SetPowderPatternObs(const ZynVector<float>& obs) {
  // The grid must be set before the intensities, since the vector is checked against the current
  // number of points. Nothing is modified when the check fails.
  if (static_cast<unsigned long>(obs.Size()) != mPointCount) {
    std::cout << obs.Size() << " " << mPointCount << " " << static_cast<const void*>(this) << std::endl;
    throw MarvaneException(
        "PowderPattern::SetPowderPatternObs(vect): The supplied vector of observed intensities does not have the "
        "expected number of points!");
  }
  mObservedIntensity = obs;
  // Sigmas come from the intensities and weights from the sigmas, so this order is required.
  SetSigmaToSqrtIobs();
  SetWeightToInvSigma2(0.001f);
  // The intervals hold sums of the observed intensities and variances, so they must be rebuilt for
  // new data.
  mIntegrationIntervalsClock.Reset();
  mObservedDataClock.Tick();
  InformUser(GridSummary("Changed", mPointCount, m2ThetaMin, m2ThetaStep));
}

void PowderPattern::SetObservedData(float twoThetaMin, float step, const ZynVector<float>& obs,
                                    const ZynVector<float>& sigma, const ZynVector<float>& weight) {
  // Checked before the first assignment, so a mismatch leaves the old data and grid intact. Unlike
  // CommitImport() this takes radians, and it uses the caller's weights instead of deriving them.
  if (sigma.Size() != obs.Size() || weight.Size() != obs.Size()) {
    throw MarvaneException("PowderPattern::SetObservedData(): " + std::to_string(obs.Size()) + " intensities, " +
                           std::to_string(sigma.Size()) + " sigmas and " + std::to_string(weight.Size()) +
                           " weights for the powder pattern " + GetName());
  }
  mObservedIntensity = obs;
  mSigma = sigma;
  mWeight = weight;
  mSigmaClock.Tick();
  mWeightClock.Tick();
  m2ThetaMin = twoThetaMin;
  m2ThetaStep = step;
  mPointCount = static_cast<unsigned long>(obs.Size());
  mGridClock.Tick();
  mIntegrationIntervalsClock.Reset();
  mObservedDataClock.Tick();
}

void PowderPattern::CommitImport(float tthMinDeg, float stepDeg, const ZynVector<float>& obs,
                                 const ZynVector<float>* sigma) {
  // The angles arrive in degrees and are converted in double precision before being stored as
  // float radians. Without sigmas (a null pointer) the square root of the intensities is used. The
  // number of points follows from the data, so no grid has to be set beforehand.
  mObservedIntensity = obs;
  if (sigma != nullptr) mSigma = *sigma;
  else SetSigmaToSqrtIobs();
  mSigmaClock.Tick();
  SetWeightToInvSigma2(0.001f);
  m2ThetaMin = static_cast<float>(tthMinDeg * kDegToRadDouble);
  m2ThetaStep = static_cast<float>(stepDeg * kDegToRadDouble);
  mPointCount = static_cast<unsigned long>(obs.Size());
  mGridClock.Tick();
  mIntegrationIntervalsClock.Reset();
  mObservedDataClock.Tick();
  UpdateDisplay();
  InformUser(GridSummary("Imported", mPointCount, m2ThetaMin, m2ThetaStep));
}

// ================================================================ excluded regions

void PowderPattern::AddExcluded2ThetaRegion(float min, float max) {
  AddExcluded2ThetaRegions(std::vector<float>{min}, std::vector<float>{max});
}

void PowderPattern::AddExcluded2ThetaRegions(const std::vector<float>& min, const std::vector<float>& max) {
  // The bounds are in radians and pair up by position. The regions stay as given, overlaps
  // included; ExcludedPointRanges() merges them when they are turned into points.
  if (min.size() != max.size())
    throw MarvaneException("PowderPattern::AddExcluded2ThetaRegions(): " + std::to_string(min.size()) +
                           " lower and " + std::to_string(max.size()) + " upper bounds for the powder pattern " +
                           GetName());
  const long n = mExcludedRegionMin.Size();
  const long added = static_cast<long>(min.size());
  ZynVector<float> lower(n + added), upper(n + added);
  for (long i = 0; i < n; ++i) {
    lower(i) = mExcludedRegionMin(i);
    upper(i) = mExcludedRegionMax(i);
  }
  for (long i = 0; i < added; ++i) {
    lower(n + i) = min[size_t(i)];
    upper(n + i) = max[size_t(i)];
  }
  // Sorting an index rather than the values lets the same permutation move lower and upper bounds,
  // which keeps the pairs together.
  const ZynVector<long> order = SortedIndices(lower);
  mExcludedRegionMin.Resize(n + added);
  mExcludedRegionMax.Resize(n + added);
  for (long i = 0; i < n + added; ++i) {
    mExcludedRegionMin(i) = lower(order(i));
    mExcludedRegionMax(i) = upper(order(i));
  }
  mIntegrationIntervalsClock.Reset();
  mExcludedRegionsClock.Tick();
}

// Region k leaves out the points first_k <= i < end_k of the uncorrected grid,
// first_k = floor((min - 2theta0)/step), end_k = ceil((max - 2theta0)/step).
const std::vector<PowderPattern::PointRange>& PowderPattern::ExcludedPointRanges(long limit) const {
  // The result lives in a member that the next call overwrites, here or through
  // IncludedPointRanges(). A caller must finish with the reference before asking again with
  // another limit.
  mExcludedRanges.clear();
  // Without a positive step, angles cannot be mapped to points, so no region applies.
  if (!(m2ThetaStep > 0) || limit <= 0) return mExcludedRanges;
  for (long k = 0; k < mExcludedRegionMin.Size(); ++k) {
    const double lower = (double(mExcludedRegionMin(k)) - m2ThetaMin) / m2ThetaStep;
    const double upper = (double(mExcludedRegionMax(k)) - m2ThetaMin) / m2ThetaStep;
    // With a grid start of 0.1 and a step of 0.01, the region 0.123 to 0.151 gives 2.3 and 5.1,
    // hence first = 2 and end = 6: points 2 to 5 are left out. A region outside the points below
    // limit, or with reversed bounds, usually ends up with first >= end and is dropped.
    const long first = std::max(0L, ClampToLong(std::floor(lower)));
    const long end = std::min(limit, ClampToLong(std::ceil(upper)));
    if (first < end) mExcludedRanges.emplace_back(first, end);
  }
  std::sort(mExcludedRanges.begin(), mExcludedRanges.end());
  // Merge overlapping and touching ranges.
  size_t kept = 0;
  // Compacts in place: the first `kept` entries are the merged ranges so far. For example [2,6)
  // and [6,9) become [2,9). The maximum matters when a range lies inside the one before it.
  for (size_t i = 0; i < mExcludedRanges.size(); ++i) {
    if (kept > 0 && mExcludedRanges[i].first <= mExcludedRanges[kept - 1].second) {
      mExcludedRanges[kept - 1].second = std::max(mExcludedRanges[kept - 1].second, mExcludedRanges[i].second);
    } else {
      mExcludedRanges[kept++] = mExcludedRanges[i];
    }
  }
  mExcludedRanges.resize(kept);
  return mExcludedRanges;
}

const std::vector<PowderPattern::PointRange>& PowderPattern::IncludedPointRanges(long limit) const {
  const std::vector<PointRange>& excluded = ExcludedPointRanges(limit);
  mIncludedRanges.clear();
  long position = 0;
  // Walks over the gaps between the excluded ranges. With limit 10 and [2,6) excluded the result
  // is [0,2) and [6,10). This relies on the excluded ranges being sorted and ending at or before
  // limit.
  for (const PointRange& r : excluded) {
    if (r.first > position) mIncludedRanges.emplace_back(position, r.first);
    position = std::max(position, r.second);
  }
  if (position < limit) mIncludedRanges.emplace_back(position, limit);
  return mIncludedRanges;
}

// ================================================================ calculated pattern

void PowderPattern::ResetVarianceFromSigma() const {
  const long count = static_cast<long>(mPointCount);
  mVariance.Resize(count);
  // Points without a sigma get variance 0. Unless a component adds some variance their weight
  // becomes 0, so they do not count in the weighted sums.
  const long withSigma = std::min(count, mSigma.Size());
  for (long i = 0; i < withSigma; ++i) mVariance(i) = mSigma(i) * mSigma(i);
  for (long i = withSigma; i < count; ++i) mVariance(i) = 0;
}

void PowderPattern::CalcPowderPattern() const {
  // Must come before the clock test: a changed angular limit ticks the clock of the used points
  // only here, and the test would otherwise miss it.
  UpdateNbPointUsed();
  if (mCalculatedPatternClock > GetMasterClock()) return;
  const long count = static_cast<long>(mPointCount);
  // Without components the pattern is zero and the weights are those of the observations alone.
  // The clock of the calculated pattern is not ticked, so this branch runs again until a component
  // is added.
  if (GetComponentCount() == 0) {
    mPowderPatternCalc.Resize(count);
    mPowderPatternCalc = 0.f;
    ResetVarianceFromSigma();
    if (mWeight.Size() != count) {
      mWeight.Resize(count);
      mWeightClock.Tick();
    }
    if (SetInverseVarianceWeights(mVariance.Data(), count, mWeight.Data())) mWeightClock.Tick();
    return;
  }
  // The components calculate first, because their clocks are compared below and must already show
  // any recalculation. The master clock test above is the cheap exit; these comparisons find out
  // whether something that matters to the sums changed.
  for (const PowderPatternComponent* component : mComponents) component->CalcPowderPattern();
  bool changed = mCalculatedPatternClock < mScaleFactorClock || mCalculatedPatternClock < mObservedDataClock ||
                 mCalculatedPatternClock < mGridClock || mCalculatedPatternClock < mUsedPointCountClock;
  for (const PowderPatternComponent* component : mComponents)
    if (mCalculatedPatternClock < component->GetClockPowderPatternCalc()) changed = true;
  if (!changed) return;

  UpdateNbPointUsed();
  // The patterns are summed before the variances, and the clock ticks last, so that the result
  // counts as newer than everything it was made from.
  SumComponentPatterns();
  SumVariancesAndWeights();
  mCalculatedPatternClock.Tick();
}

void PowderPattern::SumComponentPatterns() const {
  const long count = static_cast<long>(mPointCount);
  const long used = static_cast<long>(mUsedPointCount);
  // During an optimisation the points beyond the used ones are not cleared, which saves time on
  // each step. They may hold old values then, so only the first mUsedPointCount points are
  // meaningful.
  const bool clearTail = !IsInOptimization();
  if (mPowderPatternCalc.Size() != count) {
    mPowderPatternCalc.Resize(count);
    mPowderPatternCalc = 0.f;
  }
  float* calc = mPowderPatternCalc.Data();
  bool firstComponent = true;
  bool firstBackground = true;
  for (long k = 0; k < GetComponentCount(); ++k) {
    const PowderPatternComponent& component = mComponents.Get(k);
    const ZynVector<float>& pattern = component.GetPowderPatternCalc();
    const float* values = pattern.Data();
    const long n = std::min(used, pattern.Size());
    const float scale = component.IsScalable() ? mScaleFactor(k) : 1.f;
    // The first component overwrites the old sum instead of adding to it, which spares a separate
    // clearing pass. A pattern shorter than the used range is treated as zero beyond its end.
    if (firstComponent) {
      for (long i = 0; i < n; ++i) calc[i] = scale * values[i];
      for (long i = n; i < used; ++i) calc[i] = 0;
      if (clearTail)
        for (long i = used; i < count; ++i) calc[i] = 0;
      firstComponent = false;
    } else {
      for (long i = 0; i < n; ++i) calc[i] += scale * values[i];
    }
    // The components without a scale factor are also summed on their own. The fits subtract this
    // background from the observations, since only the remainder can be explained by the scale
    // factors.
    if (component.IsScalable()) continue;
    if (firstBackground) {
      if (mPowderPatternBackground.Size() != count) {
        mPowderPatternBackground.Resize(count);
        mPowderPatternBackground = 0.f;
      }
      float* background = mPowderPatternBackground.Data();
      for (long i = 0; i < n; ++i) background[i] = values[i];
      for (long i = n; i < used; ++i) background[i] = 0;
      if (clearTail)
        for (long i = used; i < count; ++i) background[i] = 0;
      firstBackground = false;
    } else {
      float* background = mPowderPatternBackground.Data();
      for (long i = 0; i < n; ++i) background[i] += values[i];
    }
  }
  // An empty vector tells the fits that there is no background to subtract.
  if (firstBackground) mPowderPatternBackground.Resize(0);
}

bool PowderPattern::ComponentsAddNoVariance(bool integrated) const {
  const long count = static_cast<long>(integrated ? mIntervalCount : mUsedPointCount);
  for (long k = 0; k < GetComponentCount(); ++k) {
    const PowderPatternComponent& component = mComponents.Get(k);
    if (!component.HasPowderPatternCalcVariance()) continue;
    const ZynVector<float>& variance = integrated ? *component.GetPowderPatternIntegratedCalcVariance().first
                                                  : component.GetPowderPatternCalcVariance();
    // The loop ends at the first empty variance, just as the summing loops do, so the answer
    // covers exactly the components whose variance would be added.
    if (variance.Size() == 0) break;
    // An infinite scale times a zero variance is not a number.
    if (!IsAllZero(variance, std::min(count, variance.Size())) ||
        (component.IsScalable() && !std::isfinite(mScaleFactor(k))))
      return false;
  }
  return true;
}

void PowderPattern::SumVariancesAndWeights() const {
  const long count = static_cast<long>(mPointCount);
  const long used = static_cast<long>(mUsedPointCount);
  // Without a variance from the components the sums are sigma^2 and its
  // inverse: as last computed unless sigma, the points or the weights changed.
  const bool observedOnly = ComponentsAddNoVariance(false);
  // Sigma is not among the inputs that trigger the pattern sums, so it is compared here by its own
  // clock. The weight clock is included because setters may replace the weights without touching
  // sigma.
  if (observedOnly && mVarianceIsObservedOnly && mVarianceSumsClock > mSigmaClock && mVarianceSumsClock > mGridClock &&
      mVarianceSumsClock > mUsedPointCountClock && mVarianceSumsClock > mWeightClock && mVariance.Size() == count &&
      mWeight.Size() == count) {
    mWeightsFollowScaleFactors = false;
    return;
  }
  ResetVarianceFromSigma();
  mWeightsFollowScaleFactors = false;
  for (long k = 0; k < GetComponentCount(); ++k) {
    const PowderPatternComponent& component = mComponents.Get(k);
    if (!component.HasPowderPatternCalcVariance()) continue;
    const ZynVector<float>& variance = component.GetPowderPatternCalcVariance();
    if (variance.Size() == 0) break;
    // A pattern multiplied by s has its variance multiplied by s squared: scale 3 and variance 2
    // add 18.
    const float scale = component.IsScalable() ? mScaleFactor(k) * mScaleFactor(k) : 1.f;
    const bool nonZero = AddScaledVariance(mVariance.Data(), variance, std::min(used, variance.Size()), scale);
    // Remembers that the weights depend on the scale factors, so that a fit that changes the
    // factors also renews the variances and weights.
    if (component.IsScalable() && nonZero) mWeightsFollowScaleFactors = true;
  }

  const long oldWeights = mWeight.Size();
  if (oldWeights != count) {
    // The existing weights are kept so that the comparison in SetInverseVarianceWeights() still
    // means something for them. New points start at 0.
    mWeight.ResizeKeepValues(count);
    for (long i = oldWeights; i < count; ++i) mWeight(i) = 0;
    mWeightClock.Tick();
  }
  // Only the used points are updated; weights beyond them keep their earlier values.
  if (SetInverseVarianceWeights(mVariance.Data(), used, mWeight.Data())) mWeightClock.Tick();
  mVarianceIsObservedOnly = observedOnly;
  // This must follow the ticks of the weight clock above. If the weight clock were the newer one,
  // the shortcut at the top would never apply.
  mVarianceSumsClock.Tick();
}

const ZynVector<float>& PowderPattern::GetPowderPatternCalc() const {
  CalcPowderPattern();
  return mPowderPatternCalc;
}

// ================================================================ statistics

float PowderPattern::GetR() const { return AgreementFactor(false); }

float PowderPattern::GetRw() const { return AgreementFactor(true); }

float PowderPattern::AgreementFactor(bool weighted) const {
  // Returns 0, not an error, when there is nothing to compare. The scale factors are taken as they
  // stand; no fit is made here.
  if (!HasObservedData() || GetComponentCount() == 0) return 0;
  CalcPowderPattern();
  // The data pointers are taken after the calculation, which may resize these vectors and move
  // their storage.
  const float* calc = mPowderPatternCalc.Data();
  const float* obs = mObservedIntensity.Data();
  const float* w = mWeight.Data();
  AgreementSums sums;
  for (const PointRange& r : IncludedPointRanges(static_cast<long>(mUsedPointCount))) {
    if (weighted) AddAgreementTerms<true>(calc, obs, w, r.first, r.second, sums);
    else AddAgreementTerms<false>(calc, obs, w, r.first, r.second, sums);
  }
  return sums.Factor();
}

float PowderPattern::GetChi2() const {
  // The weight term is cleared along with chi2, so the log-likelihood is 0 as well.
  if (!HasObservedData() || GetComponentCount() == 0) {
    mChi2 = 0;
    mChi2WeightTerm = 0;
    mWeightTermClock.Reset();  // computed afresh once there is something to weigh
    return 0;
  }
  UpdateNbPointUsed();
  if (mChi2Clock > GetMasterClock()) return mChi2;
  const bool integrated = IsUsingIntegratedProfiles();
  // Points at the clock of whichever pattern, full or integrated, chi2 is computed from, so that
  // one test below serves both modes.
  const RefinableObjClock* result = &mCalculatedPatternClock;
  if (integrated) {
    CalcPowderPatternIntegrated();
    result = &mIntegratedPatternClock;
  } else {
    CalcPowderPattern();
  }
  // The master clock may have moved for something that does not affect chi2. If none of the actual
  // inputs is newer, the stored value still holds and the fit is skipped too.
  if (mChi2Clock > mGridClock && mChi2Clock > mScaleFactorClock && mChi2Clock > *result &&
      mChi2Clock > mObservedDataClock && mChi2Clock > mExcludedRegionsClock &&
      mChi2Clock > mOptionIntegratedProfiles.GetClock())
    return mChi2;

  float chi2 = 0;
  if (integrated) {
    // The fit comes before the pointers are taken, because it changes the calculated values and
    // possibly the weights.
    FitScaleFactorForIntegratedRw();
    const long m = static_cast<long>(mIntervalCount);
    const float* calc = mPowderPatternIntegratedCalc.Data();
    const float* obs = mIntegratedObservedIntensity.Data();
    const float* w = mIntegratedWeight.Data();
    for (long l = 0; l < m; ++l) {
      // The term of an interval is w * (calc - obs)^2: calc 12, obs 10 and weight 0.25 add 1. The
      // excluded regions were already cut out of the intervals, so no ranges are needed here.
      const float d = calc[l] - obs[l];
      chi2 += w[l] * d * d;
    }
  } else {
    FitScaleFactorForRw();
    const float* calc = mPowderPatternCalc.Data();
    const float* obs = mObservedIntensity.Data();
    const float* w = mWeight.Data();
    for (const PointRange& r : IncludedPointRanges(static_cast<long>(mUsedPointCount)))
      for (long i = r.first; i < r.second; ++i) {
        const float d = calc[i] - obs[i];
        chi2 += w[i] * d * d;
      }
  }
  mChi2 = chi2;
  // Updated after the fit, since the weights may have followed the new scale factors.
  UpdateWeightTerm(integrated);
  // The fit ticks the clocks of the scale factors and of the pattern. Ticking this one afterwards
  // is what lets the next call find chi2 up to date.
  mChi2Clock.Tick();
  return mChi2;
}

void PowderPattern::UpdateWeightTerm(bool integrated) const {
  const RefinableObjClock& weights = integrated ? mIntegratedWeightClock : mWeightClock;
  // The term depends only on the weights and on which points or intervals count, so it often
  // survives a change of the pattern. The stored mode must match too, because both modes share the
  // one value.
  if (integrated == mWeightTermIsIntegrated && mWeightTermClock > weights && mWeightTermClock > mUsedPointCountClock &&
      mWeightTermClock > mExcludedRegionsClock && mWeightTermClock > mGridClock &&
      mWeightTermClock > mIntegrationIntervalsClock)
    return;
  double logWeights = 0;
  if (integrated) {
    logWeights = SumOfLogWeights(mIntegratedWeight.Data(), 0, static_cast<long>(mIntervalCount));
  } else {
    for (const PointRange& r : IncludedPointRanges(static_cast<long>(mUsedPointCount)))
      logWeights += SumOfLogWeights(mWeight.Data(), r.first, r.second);
  }
  // Computes -1/2 of the sum of ln w: two points of weight 0.25 give -0.5 * 2 * (-1.386) = 1.386.
  // Larger variances thus raise the cost and offset the lower chi2 they bring. Points with weight
  // 0 are left out, as their logarithm is not finite.
  mChi2WeightTerm = static_cast<float>(-0.5 * logWeights);
  mWeightTermIsIntegrated = integrated;
  mWeightTermClock.Tick();
}

float PowderPattern::EvalLogLikelihood() const { return GetChi2() + mChi2WeightTerm; }

// ================================================================ scale fits

long PowderPattern::ListScalableComponents() const {
  // Fills mScalableIndex with the list positions of the scalable components and returns how many
  // there are. With a scalable, a background and a scalable component it holds 0 and 2, and n is
  // 2; elements from n on carry no meaning.
  long n = 0;
  mScalableIndex.Resize(GetComponentCount());
  for (long k = 0; k < GetComponentCount(); ++k)
    if (mComponents.Get(k).IsScalable()) mScalableIndex(n++) = static_cast<int>(k);
  return n;
}

long PowderPattern::LeaveOutEmptyComponents(long n) const {
  long empty = 0;
  // A zero diagonal element means that the component contributes nothing at the fitted points. Its
  // zero row would make the matrix singular and spoil the fit for the others. A component left out
  // keeps its scale factor.
  for (long j = 0; j < n; ++j)
    if (mFitMatrix(j, j) == 0) ++empty;
  if (empty == 0) return n;  // the usual case, without any allocation
  std::vector<long> kept;
  for (long j = 0; j < n; ++j)
    if (mFitMatrix(j, j) != 0) kept.push_back(j);
  const long m = static_cast<long>(kept.size());
  // The originals are copied because the members are resized and refilled below. The index list
  // can be compacted in place, as kept[a] is never smaller than a.
  const ZynMatrix<float> matrix = mFitMatrix;
  const ZynMatrix<float> rhs = mFitRightHandSide;
  mFitMatrix.Resize(m, m);
  mFitRightHandSide.Resize(m, 1);
  for (long a = 0; a < m; ++a) {
    for (long b = 0; b < m; ++b) mFitMatrix(a, b) = matrix(kept[a], kept[b]);
    mFitRightHandSide(a, 0) = rhs(kept[a], 0);
    mScalableIndex(a) = mScalableIndex(kept[a]);
  }
  return m;
}

bool PowderPattern::SolveScaleFactors(const char* fitName) const {
  const long n = mFitMatrix.RowCount();
  mFitSolution.Resize(n, 1);
  bool solved = true;
  // A single scale factor is a plain division, which avoids the general matrix inversion.
  if (n == 1) {
    const float m = mFitMatrix(0, 0);
    mFitSolution(0, 0) = mFitRightHandSide(0, 0) / m;
    solved = m != 0 && std::isfinite(m);
  } else {
    try {
      mFitSolution = MatrixProduct(MatrixInverse(mFitMatrix), mFitRightHandSide);
    } catch (int) {
      solved = false;
    } catch (long) {
      solved = false;
    }
  }
  // A nearly singular matrix can be inverted and still give infinities or NaN, so the solution is
  // checked as well. The scale factors are not written in this method, which lets the caller
  // simply keep the old ones.
  for (long j = 0; solved && j < n; ++j) solved = std::isfinite(mFitSolution(j, 0));
  if (!solved) {
    std::cout << "PowderPattern::" << fitName << "(): the normal equations of " << GetName()
              << " have no solution (singular or not finite): the scale factors are kept" << std::endl;
  }
  return solved;
}

void PowderPattern::FitScaleFactorFullProfile(bool weighted, const char* fitName) const {
  // Solves the normal equations M s = b with M(j,k) = sum of w c_j c_k and b(j) = sum of w (obs -
  // background) c_j. For one component (1, 2), observations (3, 6), unit weights and no
  // background, M = 5, b = 15 and s = 3. Without weighting, w is 1.
  if (!HasObservedData() || GetComponentCount() == 0) return;
  CalcPowderPattern();
  const long n = ListScalableComponents();
  if (n == 0) return;
  const long used = static_cast<long>(mUsedPointCount);
  std::vector<const float*>& c = mFitColumns;
  c.resize(n);
  for (long j = 0; j < n; ++j) {
    const ZynVector<float>& v = mComponents.Get(mScalableIndex(j)).GetPowderPatternCalc();
    // The sums run up to the number of used points, so a shorter pattern would be read past its
    // end.
    if (v.Size() < used) {
      std::cout << "PowderPattern::" << fitName << "(): component " << mComponents.Get(mScalableIndex(j)).GetName()
                << " has fewer points than the pattern: the scale factors are kept" << std::endl;
      return;
    }
    c[j] = v.Data();
  }
  const float* obs = mObservedIntensity.Data();
  const float* w = mWeight.Data();
  const bool withBackground = mPowderPatternBackground.Size() > 1;
  const float* background = mPowderPatternBackground.Data();
  const std::vector<PointRange>& ranges = IncludedPointRanges(used);
  mFitMatrix.Resize(n, n);
  mFitRightHandSide.Resize(n, 1);
  for (long j = 0; j < n; ++j) {
    // The matrix is symmetric, so only the upper half is summed and then mirrored.
    for (long k = j; k < n; ++k) {
      float sum = 0;
      // The running sum is passed in and returned, which carries it across the gaps left by the
      // excluded regions.
      for (const PointRange& r : ranges) sum = AddProductTerms(weighted, c[j], c[k], w, r.first, r.second, sum);
      mFitMatrix(j, k) = sum;
      mFitMatrix(k, j) = sum;
    }
    float sum = 0;
    for (const PointRange& r : ranges)
      for (long i = r.first; i < r.second; ++i) {
        const float y = withBackground ? obs[i] - background[i] : obs[i];
        sum += (weighted ? w[i] : 1.f) * y * c[j][i];
      }
    mFitRightHandSide(j, 0) = sum;
  }
  // Shrinks the matrix, the right-hand side and mScalableIndex together; from here on only the
  // first `fitted` entries count.
  const long fitted = LeaveOutEmptyComponents(n);
  if (fitted == 0 || !SolveScaleFactors(fitName)) return;
  // Decided before the loop, because the test compares the solution with the old scale factors
  // that the loop overwrites.
  const bool inPlace = FittedScalesMovedLittle(fitted);
  for (long j = 0; j < fitted; ++j) {
    const long k = mScalableIndex(j);
    const float s = mFitSolution(j, 0);
    if (inPlace) {
      const float* c = mComponents.Get(k).GetPowderPatternCalc().Data();
      // Corrects the summed pattern by the change alone: going from scale 2 to 2.5 adds 0.5 times
      // the component, so a value of 4 raises its share from 8 to 10. The old factor must be read
      // before it is replaced below.
      const float delta = s - mScaleFactor(k);
      float* calc = mPowderPatternCalc.Data();
      for (long i = 0; i < used; ++i) calc[i] += c[i] * delta;
    }
    mScaleFactor(k) = s;
  }
  // After a large change the correction would leave rounding errors on the scale of the old,
  // possibly much larger, values. The pattern is then summed afresh with the new factors.
  if (!inPlace) SumComponentPatterns();
  if (mWeightsFollowScaleFactors) SumVariancesAndWeights();
  // The scale clock ticks first and the pattern clock after it, so the pattern counts as up to
  // date with the factors just fitted and is not summed again.
  mScaleFactorClock.Tick();
  mCalculatedPatternClock.Tick();
}

bool PowderPattern::FittedScalesMovedLittle(long fitted) const {
  for (long j = 0; j < fitted; ++j) {
    const float before = mScaleFactor(mScalableIndex(j));
    const float after = mFitSolution(j, 0);
    // Accepts new factors between half and twice the old ones: from 1, that is 0.5 to 2. The
    // negated form also rejects NaN, and a negative old factor never passes.
    if (!(after >= 0.5f * before && after <= 2 * before)) return false;
  }
  return true;
}

void PowderPattern::FitScaleFactorForR() const { FitScaleFactorFullProfile(false, "FitScaleFactorForR"); }

void PowderPattern::FitScaleFactorForRw() const { FitScaleFactorFullProfile(true, "FitScaleFactorForRw"); }

// ================================================================ integrated profiles

void PowderPattern::PrepareIntegrationIntervals() const {
  // A reset clock (new component, new data, new region) always rebuilds.
  bool rebuild = mIntegrationIntervalsClock.GetTick() == 0;
  for (long k = 0; !rebuild && k < GetComponentCount(); ++k) {
    const PowderPatternComponent& component = mComponents.Get(k);
    const ZynVector<long>* first = nullptr;
    const ZynVector<long>* last = nullptr;
    // The limits are not used here; the call comes first so that any update made in it shows in
    // the clock read next.
    component.GetReflectionPointLimits(first, last);
    if (component.GetClockReflectionLimits() > mIntegrationIntervalsClock) rebuild = true;
  }
  // Run before the clocks are compared, since it may tick the clock of the used points.
  UpdateNbPointUsed();
  if (mIntegrationIntervalsClock < mUsedPointCountClock || mIntegrationIntervalsClock < mObservedDataClock ||
      mIntegrationIntervalsClock < mExcludedRegionsClock || mIntegrationIntervalsClock < mGridClock)
    rebuild = true;
  if (!rebuild) return;
  const long used = static_cast<long>(mUsedPointCount);

  // Collect every reflection's limits.
  std::vector<long> firsts;
  std::vector<long> lasts;
  for (const PowderPatternComponent* component : mComponents) {
    const ZynVector<long>* first = nullptr;
    const ZynVector<long>* last = nullptr;
    component->GetReflectionPointLimits(first, last);
    // A component that supplies no limits leaves the pointers null and adds no intervals.
    if (first == nullptr || last == nullptr) continue;
    const long n = std::min(first->Size(), last->Size());
    for (long i = 0; i < n; ++i) {
      firsts.push_back((*first)(i));
      lasts.push_back((*last)(i));
    }
  }

  // Sort by first point, clamp to the points used, drop what is left empty.
  std::vector<PointRange> intervals;  // inclusive [first, last]
  if (!firsts.empty()) {
    ZynVector<long> key(static_cast<long>(firsts.size()));
    for (long i = 0; i < key.Size(); ++i) key(i) = firsts[i];
    // The sort uses the unclamped first points. Raising negative ones to 0 afterwards does not
    // disturb the order, which the steps below depend on.
    const ZynVector<long> order = SortedIndices(key);
    for (long i = 0; i < order.Size(); ++i) {
      long first = firsts[order(i)];
      long last = lasts[order(i)];
      if (first < 0) first = 0;
      // With 100 used points, [-3, 5] becomes [0, 5] and [90, 120] becomes [90, 99], while [100,
      // 110] is dropped.
      if (first >= used || last < 0) continue;
      if (last >= used) last = used - 1;
      if (first > last) continue;
      intervals.emplace_back(first, last);
    }
  }

  // Overlapping neighbours meet half-way.
  const long intervalCount = static_cast<long>(intervals.size());
  std::vector<bool> dropped(intervals.size(), false);
  for (long j = 0; j + 1 < intervalCount; ++j) {
    if (dropped[j]) continue;
    if (intervals[j].second >= intervals[j + 1].first) {
      // Intervals [10, 20] and [16, 30] meet at (20 + 16) / 2 = 18 and become [10, 18] and [19,
      // 30], so no point is counted twice.
      intervals[j].second = (intervals[j].second + intervals[j + 1].first) / 2;
      // More than one later interval may start inside the shortened one, so all of these are moved
      // behind it. A short one can vanish: [10, 30] and [12, 14] meet at 21, and the second would
      // have to start at 22.
      for (long k = j + 1; k < intervalCount && intervals[k].first <= intervals[j].second; ++k) {
        intervals[k].first = intervals[j].second + 1;
        if (intervals[k].first > intervals[k].second) dropped[k] = true;
      }
    }
    if (intervals[j].first > intervals[j].second) dropped[j] = true;
  }

  // Take the excluded points out: an interval is dropped, trimmed or split.
  const std::vector<PointRange>& excluded = ExcludedPointRanges(used);
  // Intervals include their last point, while the excluded ranges end before their second value;
  // the -1 below converts between the two.
  std::vector<PointRange> kept;
  size_t nextExcluded = 0;
  for (long j = 0; j < intervalCount; ++j) {
    if (dropped[j]) continue;
    // Both lists are sorted, so an excluded range that ends at or before this start cannot affect
    // later intervals either, and the search never has to go back.
    long first = intervals[j].first;
    const long last = intervals[j].second;
    while (nextExcluded < excluded.size() && excluded[nextExcluded].second <= first) ++nextExcluded;
    // Cutting [15, 18) out of [10, 30] keeps [10, 14] and leaves first at 18, so [18, 30] follows
    // after the loop. If the range reaches past the end, first exceeds last and no remainder is
    // kept.
    for (size_t cut = nextExcluded; cut < excluded.size() && excluded[cut].first <= last; ++cut) {
      if (excluded[cut].first > first) kept.emplace_back(first, excluded[cut].first - 1);
      first = std::max(first, excluded[cut].second);
    }
    if (first <= last) kept.emplace_back(first, last);
  }

  const long keptCount = static_cast<long>(kept.size());
  mIntervalFirst.Resize(keptCount);
  mIntervalLast.Resize(keptCount);
  mIntegratedObservedIntensity.Resize(keptCount);
  mIntegratedObservedVariance.Resize(keptCount);
  mIntegratedWeight.Resize(keptCount);
  // Points without both an intensity and a sigma add nothing. An interval made only of such points
  // gets variance 0 and hence weight 0.
  const long withObserved = std::min(mObservedIntensity.Size(), mSigma.Size());
  for (long l = 0; l < keptCount; ++l) {
    mIntervalFirst(l) = kept[l].first;
    mIntervalLast(l) = kept[l].second;
    float observed = 0;
    float variance = 0;
    for (long i = kept[l].first; i <= kept[l].second && i < withObserved; ++i) {
      observed += mObservedIntensity(i);
      // The variances of the points add up, treating their errors as independent. Sigmas 3 and 4
      // give 25 and a weight of 0.04. The components' own variance is added later, in
      // SumIntegratedVariancesAndWeights().
      variance += mSigma(i) * mSigma(i);
    }
    mIntegratedObservedIntensity(l) = observed;
    mIntegratedObservedVariance(l) = variance;
    mIntegratedWeight(l) = variance > 0 ? 1 / variance : 0.f;
  }
  mIntegratedWeightClock.Tick();
  mIntervalCount = static_cast<unsigned long>(keptCount);
  mIntegrationIntervalsClock.Tick();
}

const ZynVector<long>& PowderPattern::GetIntegrationIntervalFirst() const {
  // The intervals are brought up to date first, so a caller may see the referenced vector change
  // after a later change to the data, the regions or the components.
  PrepareIntegrationIntervals();
  return mIntervalFirst;
}

const ZynVector<long>& PowderPattern::GetIntegrationIntervalLast() const {
  PrepareIntegrationIntervals();
  return mIntervalLast;
}

unsigned long PowderPattern::GetIntegrationIntervalCount() const {
  PrepareIntegrationIntervals();
  return mIntervalCount;
}

void PowderPattern::CalcPowderPatternIntegrated() const {
  UpdateNbPointUsed();
  if (mIntegratedPatternClock > GetMasterClock()) return;
  // The intervals must be current before the integrated patterns are requested and summed, as they
  // set the number of values.
  PrepareIntegrationIntervals();
  if (GetComponentCount() == 0) {
    mPowderPatternIntegratedCalc.Resize(0);
    mIntegratedVariance.Resize(0);
    return;
  }
  // Keeps the pointers to the values and clock of each component. The patterns are all requested
  // before the clocks are compared, so a recalculation is noticed.
  mComponentIntegrated.clear();
  for (const PowderPatternComponent* component : mComponents)
    mComponentIntegrated.push_back(component->GetPowderPatternIntegratedCalc());
  bool changed = mIntegratedPatternClock < mScaleFactorClock ||
                 mIntegratedPatternClock < mIntegrationIntervalsClock;
  for (const ClockedVector& v : mComponentIntegrated)
    if (mIntegratedPatternClock < *v.second) changed = true;
  if (!changed) return;

  SumIntegratedPatterns();
  SumIntegratedVariancesAndWeights();
  mIntegratedPatternClock.Tick();
}

void PowderPattern::SumIntegratedPatterns() const {
  const long m = static_cast<long>(mIntervalCount);
  // Unlike the full pattern there is no unused tail here: all m values are rewritten, also during
  // an optimisation.
  mPowderPatternIntegratedCalc.Resize(m);
  float* calc = mPowderPatternIntegratedCalc.Data();
  bool firstBackground = true;
  for (long k = 0; k < GetComponentCount(); ++k) {
    const PowderPatternComponent& component = mComponents.Get(k);
    const ZynVector<float>& integrated = *component.GetPowderPatternIntegratedCalc().first;
    const float* values = integrated.Data();
    const long n = std::min(m, integrated.Size());
    const float scale = component.IsScalable() ? mScaleFactor(k) : 1.f;
    if (k == 0) {
      for (long l = 0; l < n; ++l) calc[l] = scale * values[l];
      for (long l = n; l < m; ++l) calc[l] = 0;
    } else {
      for (long l = 0; l < n; ++l) calc[l] += scale * values[l];
    }
    if (component.IsScalable()) continue;
    if (firstBackground) {
      mPowderPatternIntegratedBackground.Resize(m);
      for (long l = 0; l < n; ++l) mPowderPatternIntegratedBackground(l) = values[l];
      for (long l = n; l < m; ++l) mPowderPatternIntegratedBackground(l) = 0;
      firstBackground = false;
    } else {
      for (long l = 0; l < n; ++l) mPowderPatternIntegratedBackground(l) += values[l];
    }
  }
  // Empty means no background, as for the full pattern.
  if (firstBackground) mPowderPatternIntegratedBackground.Resize(0);
}

void PowderPattern::SumIntegratedVariancesAndWeights() const {
  const long m = static_cast<long>(mIntervalCount);
  // As for the points: sigma^2 alone is summed and inverted once per change
  // of the intervals, sigma or the weights.
  const bool observedOnly = ComponentsAddNoVariance(true);
  if (observedOnly && mIntegratedVarianceIsObservedOnly && mIntegratedVarianceSumsClock > mIntegrationIntervalsClock &&
      mIntegratedVarianceSumsClock > mSigmaClock && mIntegratedVarianceSumsClock > mIntegratedWeightClock &&
      mIntegratedVariance.Size() == m && mIntegratedWeight.Size() == m) {
    mIntegratedWeightsFollowScaleFactors = false;
    return;
  }
  // Starts from the observed variance that was summed when the intervals were built, so the sigmas
  // need not be visited again.
  mIntegratedVariance = mIntegratedObservedVariance;
  mIntegratedWeightsFollowScaleFactors = false;
  for (long k = 0; k < GetComponentCount(); ++k) {
    const PowderPatternComponent& component = mComponents.Get(k);
    if (!component.HasPowderPatternCalcVariance()) continue;
    const ZynVector<float>& variance = *component.GetPowderPatternIntegratedCalcVariance().first;
    if (variance.Size() == 0) break;
    const float scale = component.IsScalable() ? mScaleFactor(k) * mScaleFactor(k) : 1.f;
    const bool nonZero = AddScaledVariance(mIntegratedVariance.Data(), variance, std::min(m, variance.Size()), scale);
    if (component.IsScalable() && nonZero) mIntegratedWeightsFollowScaleFactors = true;
  }
  if (mIntegratedWeight.Size() != m) {
    mIntegratedWeight.Resize(m);
    mIntegratedWeightClock.Tick();
  }
  if (SetInverseVarianceWeights(mIntegratedVariance.Data(), m, mIntegratedWeight.Data())) mIntegratedWeightClock.Tick();
  mIntegratedVarianceIsObservedOnly = observedOnly;
  // Ticks after the weight clock, as the shortcut above requires.
  mIntegratedVarianceSumsClock.Tick();
}

void PowderPattern::FitScaleFactorForIntegratedRw() const {
  if (!HasObservedData() || GetComponentCount() == 0) return;
  CalcPowderPatternIntegrated();
  // The in-place correction below is only right for a pattern summed with the present scale
  // factors, so nothing is fitted while the factors are newer than the pattern.
  if (mScaleFactorClock > mIntegratedPatternClock) return;
  const long n = ListScalableComponents();
  if (n == 0) return;
  const long m = static_cast<long>(mIntervalCount);
  std::vector<const float*>& integrated = mFitColumns;
  integrated.resize(n);
  for (long j = 0; j < n; ++j) {
    const ZynVector<float>& v = *mComponents.Get(mScalableIndex(j)).GetPowderPatternIntegratedCalc().first;
    // The sums below run over all intervals, so a shorter vector would be read past its end.
    if (v.Size() < m) {
      std::cout << "PowderPattern::FitScaleFactorForIntegratedRw(): component "
                << mComponents.Get(mScalableIndex(j)).GetName()
                << " has fewer integrated values than the pattern has intervals: the scale factors are kept"
                << std::endl;
      return;
    }
    integrated[j] = v.Data();
  }
  const float* obs = mIntegratedObservedIntensity.Data();
  const float* w = mIntegratedWeight.Data();
  const bool withBackground = mPowderPatternIntegratedBackground.Size() > 1;
  const float* background = mPowderPatternIntegratedBackground.Data();
  // The same normal equations as for the full profile, with one term per interval instead of one
  // per point. The excluded regions need no attention, having been removed from the intervals.
  mFitMatrix.Resize(n, n);
  mFitRightHandSide.Resize(n, 1);
  for (long j = 0; j < n; ++j) {
    for (long k = j; k < n; ++k) {
      float sum = 0;
      for (long l = 0; l < m; ++l) sum += integrated[j][l] * integrated[k][l] * w[l];
      mFitMatrix(j, k) = sum;
      mFitMatrix(k, j) = sum;
    }
    float sum = 0;
    for (long l = 0; l < m; ++l) sum += (withBackground ? obs[l] - background[l] : obs[l]) * integrated[j][l] * w[l];
    mFitRightHandSide(j, 0) = sum;
  }
  const long fitted = LeaveOutEmptyComponents(n);
  if (fitted == 0 || !SolveScaleFactors("FitScaleFactorForIntegratedRw")) return;
  const bool inPlace = FittedScalesMovedLittle(fitted);  // as after the full-profile fits
  for (long j = 0; j < fitted; ++j) {
    const long k = mScalableIndex(j);
    const float s = mFitSolution(j, 0);
    if (inPlace) {
      const float* c = mComponents.Get(k).GetPowderPatternIntegratedCalc().first->Data();
      const float delta = s - mScaleFactor(k);
      float* calc = mPowderPatternIntegratedCalc.Data();
      for (long l = 0; l < m; ++l) calc[l] += c[l] * delta;
    }
    mScaleFactor(k) = s;
  }
  // The old factors entered the pattern through the sums, so after a large change it is summed
  // again; the weights follow only if a scaled component contributed variance.
  if (!inPlace) SumIntegratedPatterns();
  if (mIntegratedWeightsFollowScaleFactors) SumIntegratedVariancesAndWeights();
  mScaleFactorClock.Tick();
  mIntegratedPatternClock.Tick();
}

// ================================================================ optimisation

void PowderPattern::EnterOptimization(bool allowApproximations, bool second) {
  // The components must have the angular limit and be prepared before the fit asks for their
  // patterns. The optimisation then starts from fitted scale factors.
  PrepareForOptimization();
  if (IsUsingIntegratedProfiles()) FitScaleFactorForIntegratedRw();
  else FitScaleFactorForRw();
  RefinableObj::EnterOptimization(allowApproximations, second);
}

void PowderPattern::PrepareForOptimization() {
  for (PowderPatternComponent* component : mComponents) {
    component->SetMaxSinThetaOvLambda(mMaxSinThetaOvLambda);
    component->PrepareForOptimization();
  }
}

void PowderPattern::RandomMove(float amplitude, const RefParType* type) {
  // Keeps an object that is reached more than once in the same round of moves from being moved
  // again.
  if (IsRandomlyMoved()) return;
  RefinableObj::RandomMove(amplitude, type);
}

long PowderPattern::GetLSQFunctionCount() const { return 1; }

// Only this accessor triggers a calculation. The weights may change with it, so it should be
// called before GetLSQWeight() when current weights are needed.
const ZynVector<float>& PowderPattern::GetLSQCalc(long) const { return GetPowderPatternCalc(); }

const ZynVector<float>& PowderPattern::GetLSQObs(long) const { return mObservedIntensity; }

const ZynVector<float>& PowderPattern::GetLSQWeight(long) const { return mWeight; }

void PowderPattern::AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                                    unsigned int& nextGroup) const {
  // 0 stands for a group not yet numbered, so nextGroup has to be at least 1 on entry. Numbers are
  // drawn only when a matching parameter turns up, which leaves no unused group behind.
  unsigned int scaleGroup = 0;
  unsigned int otherGroup = 0;
  for (long i = 0; i < list.GetParCount(); ++i) {
    const RefinablePar* candidate = &list.GetPar(i);
    // Parameters of other objects keep their entry in groupIndex. With nextGroup = 3 and the
    // parameters 2Theta0, a scale, a foreign one and another scale, the groups are 3, 4, unchanged
    // and 4, and nextGroup ends at 5.
    if (!OwnsPar(candidate)) continue;
    unsigned int& group = candidate->GetType()->IsInBranchOf(gParTypeScaleFactor) ? scaleGroup : otherGroup;
    if (group == 0) group = nextGroup++;
    groupIndex(i) = group;
  }
}

GuiTwin* PowderPattern::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<PowderPattern>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

// ================================================================ report

void PowderPattern::PrintObsCalc(std::ostream& os) const {
  // Prints the state as it was last calculated and triggers no calculation itself.
  const long count = static_cast<long>(mPointCount);
  // Missing values (no data yet, nothing calculated) print as 0.
  auto column = [count](const ZynVector<float>& v) {
    ZynVector<float> c(count);
    // The columns are cut or padded to the number of points, since the formatter takes them side
    // by side and they can differ in length.
    for (long i = 0; i < count; ++i) c(i) = i < v.Size() ? v(i) : 0.f;
    return c;
  };
  ZynVector<float> tth(count);
  // These are the plain grid angles in degrees, without the zero, displacement and transparency
  // corrections.
  for (long i = 0; i < count; ++i) tth(i) = (m2ThetaMin + static_cast<float>(i) * m2ThetaStep) * kRadToDeg;
  const ZynVector<float> obs = column(mObservedIntensity);
  const ZynVector<float> sigma = column(mSigma);
  const ZynVector<float> calc = column(mPowderPatternCalc);
  const ZynVector<float> weight = column(mWeight);
  os << "PowderPattern : " << GetName() << std::endl;
  os << "      2Theta      Obs          Sigma        Calc        Weight" << std::endl;
  os << FormatVertVector<float>(tth, obs, sigma, calc, weight, 12, 4);
}

} // namespace Marvane
