// The single-crystal data set: construction, observed data, calculated
// intensities, groups of equivalent reflections, agreement figures, scale
// fits and the optimiser interface. Files and reports: SingleCrystalFiles.cpp.
#include "diffraction/DiffractionDataSingleCrystal.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "refobj/InitPriority.h"
#include "refobj/MarvaneException.h"
#include "refobj/vector/NumericHelpers.h"

namespace Marvane {

// Construct() adds every new object here, copies included, and the destructor removes it.
ObjRegistry<DiffractionDataSingleCrystal> gGlobalDiffractionDataSingleCrystalRegistry
    MARVANE_INIT_CLASS_REGISTRIES("Global DiffractionDataSingleCrystal Registry", RegistryGuard::Locked);

namespace {
// A function-local static is built on first use, so the name is available even while other globals
// are being initialised.
const std::string& ClassName() {
  static const std::string name("DiffractionDataSingleCrystal");
  return name;
}

// The format must hold exactly one %d, matching the int passed. Text beyond 127 characters is cut
// off by snprintf.
std::string CountMessage(const char* format, long count) {
  char text[128];
  std::snprintf(text, sizeof text, format, static_cast<int>(count));
  return text;
}
} // namespace

// ---------------------------------------------------------------- life

DiffractionDataSingleCrystal::DiffractionDataSingleCrystal() {
  InitRefParList();
  Construct();
}

DiffractionDataSingleCrystal::DiffractionDataSingleCrystal(Crystal& crystal) {
  InitRefParList();
  SetCrystal(crystal);
  Construct();
}

// The groups, chi^2 and the clocks are not copied, so the copy works them out for itself.
// RefinableObj is default-constructed, which is why Construct() has to register the copy, its
// option and its radiation again.
DiffractionDataSingleCrystal::DiffractionDataSingleCrystal(const DiffractionDataSingleCrystal& old)
    : RefinableObj(),
      ScatteringData(old),
      mHasObservedData(old.mHasObservedData),
      mObservedIntensity(old.mObservedIntensity),
      mSigma(old.mSigma),
      mWeight(old.mWeight),
      mCalculatedIntensity(old.mCalculatedIntensity),
      mScaleFactor(old.mScaleFactor),
      mRadiation(old.mRadiation) {
  Construct();
  // Comes after Construct(), because InitOptions() must have set up the option before a choice can
  // be selected.
  mTwinningOption.SetChoice(old.mTwinningOption.GetChoice());
}

void DiffractionDataSingleCrystal::Construct() {
  InitOptions();
  gGlobalDiffractionDataSingleCrystalRegistry.Add(this);
  gGlobalTopRefinableObjRegistry.Add(this);
  // GetChi2() returns its stored value as long as the master clock is older, so changes of the
  // scale and of the observed data must both reach that clock.
  GetMasterClock().AddChild(mScaleFactorClock);
  GetMasterClock().AddChild(mObservedDataClock);
  AddSubObject(mRadiation);
}

DiffractionDataSingleCrystal::~DiffractionDataSingleCrystal() {
  gGlobalDiffractionDataSingleCrystalRegistry.Remove(this);
  gGlobalTopRefinableObjRegistry.Remove(this);
  // The radiation is a member: it must leave the sub-object list before it dies.
  RemoveSubObject(mRadiation);
}

ScatteringData* DiffractionDataSingleCrystal::CreateCopy() const { return new DiffractionDataSingleCrystal(*this); }

const std::string& DiffractionDataSingleCrystal::GetClassName() const { return ClassName(); }

void DiffractionDataSingleCrystal::InitRefParList() {
  std::cout << "DiffractionDataSingleCrystal::InitRefParList():no parameters !" << std::endl;
}

void DiffractionDataSingleCrystal::InitOptions() {
  static const std::string name("Twinning correction");
  // The order matters: choice 0 means no correction, and the rest of the class tests
  // GetTwinningCorrection() != 0.
  static const std::string choices[] = {"None", "Sum metrically equivalent reflections"};
  mTwinningOption.Init(2, &name, choices);
  AddOption(&mTwinningOption);
}

GuiTwin* DiffractionDataSingleCrystal::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<DiffractionDataSingleCrystal>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

// ---------------------------------------------------------------- data

void DiffractionDataSingleCrystal::CheckCanComputeAngles(const std::string& operation) const {
  if (!HasCrystal())
    throw MarvaneException("DiffractionDataSingleCrystal::" + operation + ": no crystal assigned yet to " +
                           GetName() + ".");
  const ZynVector<float>& wavelength = GetRadiation().GetWavelength();
  // Written as a negated comparison so that a NaN wavelength is refused too. The size is tested
  // first because the vector may be empty.
  if (!(wavelength.Size() > 0 && wavelength(0) > 0))
    throw MarvaneException("DiffractionDataSingleCrystal::" + operation + ": no wavelength set for " + GetName() +
                           ".");
}

void DiffractionDataSingleCrystal::ReplaceObservedData(const ZynVector<float>& h, const ZynVector<float>& k,
                                                       const ZynVector<float>& l, const ZynVector<float>& iobs,
                                                       const ZynVector<float>& sigma,
                                                       const ZynVector<float>& weight) {
  const long n = h.Size();
  mReflectionCount = n;
  // The indices are assigned directly instead of through SetHKL(), which would clear the observed
  // data.
  mH = h;
  mK = k;
  mL = l;
  mMultiplicity.Resize(n);
  mMultiplicity = 1;
  mObservedIntensity = iobs;
  mSigma = sigma;
  mWeight = weight;
  mHasObservedData = true;
  PrepareReflectionArrays();
  // An empty list skips the angles, since SetHklIobsSigma() accepts one without a crystal or a
  // wavelength.
  if (n > 0) CalcSinThetaLambda();
  mObservedDataClock.Tick();
}

void DiffractionDataSingleCrystal::SetHklIobsSigma(const ZynVector<long>& h, const ZynVector<long>& k,
                                                   const ZynVector<long>& l, const ZynVector<float>& iobs,
                                                   const ZynVector<float>& sigma) {
  const long n = h.Size();
  // All checks come before the first change, so a refused list leaves the old data untouched.
  if (k.Size() != n || l.Size() != n || iobs.Size() != n || sigma.Size() != n)
    throw MarvaneException("DiffractionDataSingleCrystal::SetHklIobsSigma(): the H, K, L, Iobs and sigma "
                           "vectors have different lengths.");
  if (n > 0) CheckCanComputeAngles("SetHklIobsSigma()");
  // Weights start at zero: without the twinning correction chi^2 stays 0 until SetWeight() or
  // SetWeightToInvSigma2() is called. With the correction, the group weights come from sigma
  // instead.
  ZynVector<float> weight(n);
  weight = 0.f;
  ReplaceObservedData(ZynVector<float>(h), ZynVector<float>(k), ZynVector<float>(l), iobs, sigma, weight);
  InformUser(CountMessage("Changed HKL list, with %d reflections", mReflectionCount));
}

// Leaves zero-filled arrays as long as the current reflection list, so callers must update that
// list first.
void DiffractionDataSingleCrystal::ClearObservedData() {
  mHasObservedData = false;
  ZynVector<float>* observed[] = {&mObservedIntensity, &mSigma, &mWeight};
  for (ZynVector<float>* v : observed) {
    v->Resize(mReflectionCount);
    *v = 0.f;
  }
  mObservedDataClock.Tick();
}

void DiffractionDataSingleCrystal::CheckObservedData(const std::string& operation) const {
  // Without observed data the lengths do not matter, and the check passes.
  if (!mHasObservedData) return;
  if (mObservedIntensity.Size() != mReflectionCount || mSigma.Size() != mReflectionCount ||
      mWeight.Size() != mReflectionCount)
    throw MarvaneException("DiffractionDataSingleCrystal::" + operation + ": the observed data of " + GetName() +
                           " no longer match its reflection list.");
}

void DiffractionDataSingleCrystal::SetHKL(const ZynVector<float>& h, const ZynVector<float>& k,
                                          const ZynVector<float>& l) {
  ScatteringData::SetHKL(h, k, l);
  // The old intensities belonged to the previous list, and the arrays must take the new length
  // that the base call has just set.
  ClearObservedData();
}

void DiffractionDataSingleCrystal::GenHKLFullSpace(float maxTheta, bool useMultiplicity) {
  ScatteringData::GenHKLFullSpace(maxTheta, useMultiplicity);
  ClearObservedData();
}

ZynVector<long> DiffractionDataSingleCrystal::SortReflections(float maxTheta) {
  // The index returned by the sort refers to old positions, so the observed arrays must still
  // match the old list at this point.
  CheckObservedData("SortReflections()");
  const bool observed = mHasObservedData;
  const ZynVector<long> index = ScatteringData::SortReflections(maxTheta);
  if (!observed) {
    ClearObservedData();
    return index;
  }
  const long n = index.Size();
  // index(i) is the old position of the reflection now at i: an index of 2, 0 makes the new list
  // old[2], old[0]. Separate vectors are needed, as writing in place would overwrite values still
  // to be read. A list shortened by maxTheta shortens these arrays as well.
  ZynVector<float> iobs(n), sigma(n), weight(n);
  for (long i = 0; i < n; ++i) {
    const long j = index(i);
    iobs(i) = mObservedIntensity(j);
    sigma(i) = mSigma(j);
    weight(i) = mWeight(j);
  }
  mObservedIntensity = iobs;
  mSigma = sigma;
  mWeight = weight;
  mObservedDataClock.Tick();
  return index;
}

void DiffractionDataSingleCrystal::SetWeight(const ZynVector<float>& weight) {
  if (weight.Size() != mReflectionCount)
    throw MarvaneException("DiffractionDataSingleCrystal::SetWeight(): " + std::to_string(weight.Size()) +
                           " weights for " + std::to_string(mReflectionCount) + " reflections.");
  mWeight = weight;
  mObservedDataClock.Tick();
}

void DiffractionDataSingleCrystal::SetSigmaToSqrtIobs() {
  mSigma.Resize(mObservedIntensity.Size());
  // The absolute value keeps a negative intensity from giving NaN: 400 gives a sigma of 20, and -9
  // gives 3.
  for (long i = 0; i < mObservedIntensity.Size(); ++i) mSigma(i) = std::sqrt(std::fabs(mObservedIntensity(i)));
  mObservedDataClock.Tick();
  // Group weights are built from sigma, so the groups have to be formed again before their next
  // use.
  if (GetTwinningCorrection() != 0) mGroupsClock.Reset();
}

void DiffractionDataSingleCrystal::SetWeightToInvSigma2(float minRelativeSigma) {
  // The cut-off is relative to the largest sigma: with minRelativeSigma 0.01 and a largest sigma
  // of 50 it is 0.5, so a sigma of 0.4 gets weight 0 and a sigma of 2 gets 0.25. With 0 passed in,
  // only sigmas that are not positive lose their weight.
  const float minSigma = minRelativeSigma * LargestAbsValue(mSigma);
  mWeight.Resize(mSigma.Size());
  for (long i = 0; i < mSigma.Size(); ++i) {
    const float s = mSigma(i);
    const float w = (s >= minSigma && s > 0) ? 1 / (s * s) : 0.f;
    // For a tiny sigma such as 1e-30 the square underflows to 0 and the quotient becomes infinite;
    // the largest float replaces it.
    mWeight(i) = std::isfinite(w) ? w : FLT_MAX;
  }
  mObservedDataClock.Tick();
  if (GetTwinningCorrection() != 0) mGroupsClock.Reset();
}

void DiffractionDataSingleCrystal::SetRadiationType(long type) { mRadiation.SetRadiationType(type); }

void DiffractionDataSingleCrystal::SetWavelength(float lambda) { mRadiation.SetWavelength(lambda); }

void DiffractionDataSingleCrystal::SetWavelength(const std::string& lineOrTube, float alpha2Alpha1Ratio) {
  mRadiation.SetWavelength(lineOrTube, alpha2Alpha1Ratio);
}

void DiffractionDataSingleCrystal::SetUseOnlyLowAngleData(bool, float) {
  throw MarvaneException(
      "DiffractionDataSingleCrystal::SetUseOnlyLowAngleData() : not yet implemented for "
      "DiffractionDataSingleCrystal.");
}

// ------------------------------------------------------ calculated intensities

void DiffractionDataSingleCrystal::CalcIcalc() const {
  if (mReflectionCount == 0) {
    // Ticks only when something is emptied or on the first call, so repeated requests on an empty
    // list do not make dependent results look out of date.
    if (mCalculatedIntensity.Size() != 0 || mCalculatedIntensityClock.GetTick() == 0) {
      mCalculatedIntensity.Resize(0);
      mGroupCalculatedIntensity.Resize(0);
      mCalculatedIntensityClock.Tick();
    }
    return;
  }
  // Must run before the clock test, because this call brings the squared structure factors, and
  // with them their clock, up to date.
  const ZynVector<float>& squared = GetFhklSquared();
  const bool twinning = GetTwinningCorrection() != 0;
  if (twinning) CalcEquivalentGroups();
  if (mCalculatedIntensityClock > GetFhklSquaredClock() && mCalculatedIntensityClock > mScaleFactorClock &&
      mCalculatedIntensityClock > mTwinningOption.GetClock() &&
      (!twinning || mCalculatedIntensityClock > mGroupsClock) && mCalculatedIntensity.Size() == mReflectionCount)
    return;
  mCalculatedIntensity = squared;
  mCalculatedIntensity *= mScaleFactor;
  if (twinning) {
    const long groups = mGroupEnd.Size();
    mGroupCalculatedIntensity.Resize(groups);
    mGroupCalculatedIntensity = 0.f;
    long first = 0;
    // Group g runs from the end of the previous group up to, but not including, mGroupEnd(g): ends
    // of 2 and 5 sum reflections 0 to 1, then 2 to 4.
    for (long g = 0; g < groups; ++g) {
      for (long i = first; i < mGroupEnd(g); ++i) mGroupCalculatedIntensity(g) += mCalculatedIntensity(i);
      first = mGroupEnd(g);
    }
  }
  mCalculatedIntensityClock.Tick();
}

const ZynVector<float>& DiffractionDataSingleCrystal::GetIcalc() const {
  CalcIcalc();
  return mCalculatedIntensity;
}

void DiffractionDataSingleCrystal::EnsureCalculatedIntensityHeld() const {
  // Only the list, the option and the groups are checked, not the structure factors or the scale.
  // After an atom has moved, R, Rw and the scale fits therefore still work on the intensities held
  // from before, which spares a structure factor calculation.
  const bool twinning = GetTwinningCorrection() != 0;
  if (mCalculatedIntensity.Size() != mReflectionCount || mCalculatedIntensityClock < GetHKLClock() ||
      mCalculatedIntensityClock < mTwinningOption.GetClock() ||
      (twinning && (mGroupCalculatedIntensity.Size() != mGroupEnd.Size() || mCalculatedIntensityClock < mGroupsClock)))
    CalcIcalc();
}

void DiffractionDataSingleCrystal::CalcEquivalentGroups() const {
  // Called before the clock test so that a changed limit is noticed there.
  const long usedCount = CountReflectionsBelowMaxSinThetaOvLambda();
  const ZynVector<float>& sinThetaOverLambda = GetSinThetaOverLambda();
  if (mGroupsClock > GetHKLClock() && mGroupsClock > GetReflectionCountBelowLimitClock() &&
      mGroupsClock > GetBraggAngleClock() && mGroupsClock > mObservedDataClock)
    return;
  CheckObservedData("CalcEquivalentGroups()");
  const bool observed = mHasObservedData;
  // Ends first, then the sums of each group.
  mGroupEnd.Resize(usedCount);
  long groups = 0;
  if (usedCount > 0) {
    // The threshold is set from the first member of a group, not from the previous reflection.
    // Values 0.10000, 0.10006 and 0.10012 give ends 2 and 3: the second lies within 0.0001 of the
    // first, the third does not. Only neighbours in the list are compared, so equivalent
    // reflections have to be adjacent, in ascending order.
    float threshold = sinThetaOverLambda(0) + 0.0001f;
    for (long j = 1; j < usedCount; ++j) {
      if (!(sinThetaOverLambda(j) > threshold)) continue;
      mGroupEnd(groups++) = j;
      threshold = sinThetaOverLambda(j) + 0.0001f;
    }
    // The loop writes an end only when it meets the start of another group, so the last group is
    // closed here.
    mGroupEnd(groups++) = usedCount;
  }
  // The array was sized for the extreme case of one group per reflection and is now cut to the
  // number found.
  mGroupEnd.ResizeKeepValues(groups);
  mGroupObservedIntensity.Resize(groups);
  mGroupWeight.Resize(groups);
  long first = 0;
  for (long g = 0; g < groups; ++g) {
    // Variances add up, so sigmas of 3 and 4 give 25 and a group weight of 0.04. Without observed
    // data both sums stay 0, and so does the weight.
    float sumIobs = 0, sumSigma2 = 0;
    for (long i = first; i < mGroupEnd(g); ++i) {
      if (!observed) continue;
      sumIobs += mObservedIntensity(i);
      sumSigma2 += mSigma(i) * mSigma(i);
    }
    mGroupObservedIntensity(g) = sumIobs;
    // A group without uncertainty has no usable weight.
    mGroupWeight(g) = sumSigma2 > 0 ? 1 / sumSigma2 : 0.f;
    first = mGroupEnd(g);
  }
  mGroupsClock.Tick();
}

const ZynVector<long>& DiffractionDataSingleCrystal::GetGroupEnds() const {
  if (mReflectionCount > 0) CalcEquivalentGroups();
  return mGroupEnd;
}

const ZynVector<float>& DiffractionDataSingleCrystal::GetGroupIobs() const {
  if (mReflectionCount > 0) CalcEquivalentGroups();
  return mGroupObservedIntensity;
}

const ZynVector<float>& DiffractionDataSingleCrystal::GetGroupWeight() const {
  if (mReflectionCount > 0) CalcEquivalentGroups();
  return mGroupWeight;
}

// The group sums are refreshed only while the twinning correction is on; otherwise the vector
// keeps what it last held.
const ZynVector<float>& DiffractionDataSingleCrystal::GetGroupIcalc() const {
  CalcIcalc();
  return mGroupCalculatedIntensity;
}

// ------------------------------------------------------ agreement and scale

DiffractionDataSingleCrystal::ComparedValues DiffractionDataSingleCrystal::GetComparedValues() const {
  // Computes nothing: the pointers lead straight into the member vectors, so callers must bring
  // these up to date first and not resize them while reading. Reflections beyond the
  // sin(theta)/lambda limit are left out in both modes, as the groups stop there too.
  if (GetTwinningCorrection() != 0)
    return {mGroupCalculatedIntensity.Data(), mGroupObservedIntensity.Data(), mGroupWeight.Data(), mGroupEnd.Size()};
  return {mCalculatedIntensity.Data(), mObservedIntensity.Data(), mWeight.Data(), mReflectionCountBelowLimit};
}

float DiffractionDataSingleCrystal::GetR() const {
  if (!mHasObservedData || mReflectionCount == 0) return 0;
  CheckObservedData("GetR()");
  EnsureCalculatedIntensityHeld();
  const ComparedValues p = GetComparedValues();
  float num = 0, den = 0;
  for (long i = 0; i < p.count; ++i) {
    const float d = p.calc[i] - p.obs[i];
    num += d * d;
    den += p.obs[i] * p.obs[i];
  }
  // For calculated values 11 and 18 against observed 10 and 20 this is sqrt(5 / 500) = 0.1.
  return den > 0 ? std::sqrt(num / den) : 0.f;
}

float DiffractionDataSingleCrystal::GetRw() const {
  if (!mHasObservedData || mReflectionCount == 0) return 0;
  CheckObservedData("GetRw()");
  EnsureCalculatedIntensityHeld();
  const ComparedValues p = GetComparedValues();
  float num = 0, den = 0;
  for (long i = 0; i < p.count; ++i) {
    const float d = p.calc[i] - p.obs[i];
    num += p.weight[i] * d * d;
    den += p.weight[i] * p.obs[i] * p.obs[i];
  }
  // The denominator is 0 when all weights are 0, and the result is then 0 instead of NaN.
  return den > 0 ? std::sqrt(num / den) : 0.f;
}

float DiffractionDataSingleCrystal::GetChi2() const {
  if (!mHasObservedData || mReflectionCount == 0) {
    mChi2 = 0;
    return 0;
  }
  // Precedes the master clock test so that a new limit is taken into account before the stored
  // value is trusted.
  CountReflectionsBelowMaxSinThetaOvLambda();
  // The cheap exit for a repeated request: no structure factor work is started.
  if (mChi2Clock > GetMasterClock()) return mChi2;
  CheckObservedData("GetChi2()");
  CalcIcalc();
  // The master clock may have moved for a change that left the intensities, the observed data and
  // the limit alone; the stored sum then still holds.
  if (mChi2Clock > mCalculatedIntensityClock && mChi2Clock > mObservedDataClock &&
      mChi2Clock > GetReflectionCountBelowLimitClock())
    return mChi2;
  const ComparedValues p = GetComparedValues();
  float chi2 = 0;
  for (long i = 0; i < p.count; ++i) {
    const float d = p.calc[i] - p.obs[i];
    // A plain weighted sum, not divided by the number of terms: a difference of 5 with weight 0.04
    // adds 1.
    chi2 += p.weight[i] * d * d;
  }
  mChi2 = chi2;
  mChi2Clock.Tick();
  return mChi2;
}

void DiffractionDataSingleCrystal::ApplyScaleFit(float numerator, float denominator) {
  if (!(denominator > 0) || !std::isfinite(denominator) || !std::isfinite(numerator)) return;
  // The calculated values already contain the current scale, so s is a correction to it: sums of
  // 300 and 200 give s = 1.5 and turn a scale of 2 into 3.
  const float s = numerator / denominator;
  const float scale = mScaleFactor * s;
  // A zero, negative or non-finite scale is refused, and the previous scale and intensities stay
  // as they are.
  if (!(s > 0) || !std::isfinite(s) || !(scale > 0) || !std::isfinite(scale)) return;
  mScaleFactor = scale;
  mScaleFactorClock.Tick();
  // Multiplying the held intensities keeps them consistent with the new scale without a
  // recalculation. Their clock ticks after the scale clock, otherwise CalcIcalc() would take them
  // for outdated.
  mCalculatedIntensity *= s;
  if (GetTwinningCorrection() != 0) mGroupCalculatedIntensity *= s;
  mCalculatedIntensityClock.Tick();
}

void DiffractionDataSingleCrystal::FitScaleFactorForRw() {
  if (!mHasObservedData || mReflectionCount == 0) return;
  CheckObservedData("FitScaleFactorForRw()");
  EnsureCalculatedIntensityHeld();
  const ComparedValues p = GetComparedValues();
  float num = 0, den = 0;
  for (long i = 0; i < p.count; ++i) {
    // Least squares on w (s calc - obs)^2 gives s = sum(w calc obs) / sum(w calc^2): with unit
    // weights, calculated 1 and 2 against observed 2 and 4 give 10 / 5 = 2.
    num += p.weight[i] * p.calc[i] * p.obs[i];
    den += p.weight[i] * p.calc[i] * p.calc[i];
  }
  ApplyScaleFit(num, den);
}

void DiffractionDataSingleCrystal::FitScaleFactorForR() {
  if (!mHasObservedData || mReflectionCount == 0) return;
  CheckObservedData("FitScaleFactorForR()");
  EnsureCalculatedIntensityHeld();
  const ComparedValues p = GetComparedValues();
  float num = 0, den = 0;
  for (long i = 0; i < p.count; ++i) {
    // The same fit with unit weights, which minimises the numerator of GetR().
    num += p.calc[i] * p.obs[i];
    den += p.calc[i] * p.calc[i];
  }
  ApplyScaleFit(num, den);
}

float DiffractionDataSingleCrystal::GetRAfterScaleFit() {
  // The fitted scale stays in force after the call, so this is more than a query.
  FitScaleFactorForR();
  return GetR();
}

// ------------------------------------------------------------------ optimiser

void DiffractionDataSingleCrystal::RandomMove(float amplitude, const RefParType* type) {
  // An object already moved in this trial must not be moved a second time.
  if (IsRandomlyMoved()) return;
  RefinableObj::RandomMove(amplitude, type);
  // Uses the intensities held from before the move; the next GetChi2() then computes the new ones
  // with this scale.
  FitScaleFactorForRw();
}

float DiffractionDataSingleCrystal::EvalLogLikelihood() const { return GetChi2(); }

long DiffractionDataSingleCrystal::GetLSQFunctionCount() const { return 1; }

// Gives one value per reflection, in line with the observed values and weights below. Groups are
// not used here, even with the twinning correction on, and reflections beyond the limit are
// included.
const ZynVector<float>& DiffractionDataSingleCrystal::GetLSQCalc(long) const { return GetIcalc(); }

const ZynVector<float>& DiffractionDataSingleCrystal::GetLSQObs(long) const { return mObservedIntensity; }

const ZynVector<float>& DiffractionDataSingleCrystal::GetLSQWeight(long) const { return mWeight; }

} // namespace Marvane
