// The single-crystal data set: construction, observed data, calculated
// intensities, groups of equivalent reflections, agreement figures, scale
// fits and the optimiser interface. Files and reports: SingleCrystalFiles.cpp.
#include "diffraction/DiffractionDataSingleCrystal.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "diffraction/AgreementSums.h"
#include "refobj/InitPriority.h"
#include "refobj/MarvaneException.h"
#include "refobj/vector/NumericHelpers.h"

namespace Marvane {

ObjRegistry<DiffractionDataSingleCrystal> gGlobalDiffractionDataSingleCrystalRegistry
    MARVANE_INIT_CLASS_REGISTRIES("Global DiffractionDataSingleCrystal Registry", RegistryGuard::Locked);

namespace {
const std::string& ClassName() {
  static const std::string name("DiffractionDataSingleCrystal");
  return name;
}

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

DiffractionDataSingleCrystal::DiffractionDataSingleCrystal(const DiffractionDataSingleCrystal& old)
    : RefinableObj(),
      ScatteringData(old),
      mHasObservedData(old.mHasObservedData),
      mIobs(old.mIobs),
      mSigma(old.mSigma),
      mWeight(old.mWeight),
      mIcalc(old.mIcalc),
      mScaleFactor(old.mScaleFactor),
      mRadiation(old.mRadiation) {
  Construct();
  mTwinningOption.SetChoice(old.mTwinningOption.GetChoice());
}

void DiffractionDataSingleCrystal::Construct() {
  InitOptions();
  gGlobalDiffractionDataSingleCrystalRegistry.Add(this);
  gGlobalTopRefinableObjRegistry.Add(this);
  GetMasterClock().AddChild(mClockScaleFactor);
  GetMasterClock().AddChild(mClockObs);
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
  if (!(wavelength.Size() > 0 && wavelength(0) > 0))
    throw MarvaneException("DiffractionDataSingleCrystal::" + operation + ": no wavelength set for " + GetName() +
                           ".");
}

void DiffractionDataSingleCrystal::ReplaceObservedData(const ZynVector<float>& h, const ZynVector<float>& k,
                                                       const ZynVector<float>& l, const ZynVector<float>& iobs,
                                                       const ZynVector<float>& sigma,
                                                       const ZynVector<float>& weight) {
  const long n = h.Size();
  mNbRefl = n;
  mH = h;
  mK = k;
  mL = l;
  mMultiplicity.Resize(n);
  mMultiplicity = 1;
  mIobs = iobs;
  mSigma = sigma;
  mWeight = weight;
  mHasObservedData = true;
  PrepareReflectionArrays();
  if (n > 0) CalcSinThetaLambda();
  mClockObs.Tick();
}

void DiffractionDataSingleCrystal::SetHklIobsSigma(const ZynVector<long>& h, const ZynVector<long>& k,
                                                   const ZynVector<long>& l, const ZynVector<float>& iobs,
                                                   const ZynVector<float>& sigma) {
  const long n = h.Size();
  if (k.Size() != n || l.Size() != n || iobs.Size() != n || sigma.Size() != n)
    throw MarvaneException("DiffractionDataSingleCrystal::SetHklIobsSigma(): the H, K, L, Iobs and sigma "
                           "vectors have different lengths.");
  if (n > 0) CheckCanComputeAngles("SetHklIobsSigma()");
  ZynVector<float> weight(n);
  weight = 0.f;
  ReplaceObservedData(ZynVector<float>(h), ZynVector<float>(k), ZynVector<float>(l), iobs, sigma, weight);
  InformUser(CountMessage("Changed HKL list, with %d reflections", mNbRefl));
}

void DiffractionDataSingleCrystal::ClearObservedData() {
  mHasObservedData = false;
  ZynVector<float>* observed[] = {&mIobs, &mSigma, &mWeight};
  for (ZynVector<float>* v : observed) {
    v->Resize(mNbRefl);
    *v = 0.f;
  }
  mClockObs.Tick();
}

void DiffractionDataSingleCrystal::CheckObservedData(const std::string& operation) const {
  if (!mHasObservedData) return;
  if (mIobs.Size() != mNbRefl || mSigma.Size() != mNbRefl || mWeight.Size() != mNbRefl)
    throw MarvaneException("DiffractionDataSingleCrystal::" + operation + ": the observed data of " + GetName() +
                           " no longer match its reflection list.");
}

void DiffractionDataSingleCrystal::SetHKL(const ZynVector<float>& h, const ZynVector<float>& k,
                                          const ZynVector<float>& l) {
  ScatteringData::SetHKL(h, k, l);
  ClearObservedData();
}

void DiffractionDataSingleCrystal::GenHKLFullSpace(float maxTheta, bool useMultiplicity) {
  ScatteringData::GenHKLFullSpace(maxTheta, useMultiplicity);
  ClearObservedData();
}

ZynVector<long> DiffractionDataSingleCrystal::SortReflections(float maxTheta) {
  CheckObservedData("SortReflections()");
  const bool observed = mHasObservedData;
  const ZynVector<long> index = ScatteringData::SortReflections(maxTheta);
  if (!observed) {
    ClearObservedData();
    return index;
  }
  const long n = index.Size();
  ZynVector<float> iobs(n), sigma(n), weight(n);
  for (long i = 0; i < n; ++i) {
    const long j = index(i);
    iobs(i) = mIobs(j);
    sigma(i) = mSigma(j);
    weight(i) = mWeight(j);
  }
  mIobs = iobs;
  mSigma = sigma;
  mWeight = weight;
  mClockObs.Tick();
  return index;
}

void DiffractionDataSingleCrystal::SetWeight(const ZynVector<float>& weight) {
  if (weight.Size() != mNbRefl)
    throw MarvaneException("DiffractionDataSingleCrystal::SetWeight(): " + std::to_string(weight.Size()) +
                           " weights for " + std::to_string(mNbRefl) + " reflections.");
  mWeight = weight;
  mClockObs.Tick();
}

void DiffractionDataSingleCrystal::SetSigmaToSqrtIobs() {
  mSigma.Resize(mIobs.Size());
  for (long i = 0; i < mIobs.Size(); ++i) mSigma(i) = std::sqrt(std::fabs(mIobs(i)));
  mClockObs.Tick();
  if (GetTwinningCorrection() != 0) mClockGroups.Reset();
}

void DiffractionDataSingleCrystal::SetWeightToInvSigma2(float minRelatSigma) {
  const float minSigma = minRelatSigma * LargestAbsValue(mSigma);
  mWeight.Resize(mSigma.Size());
  for (long i = 0; i < mSigma.Size(); ++i) {
    const float s = mSigma(i);
    const float w = (s >= minSigma && s > 0) ? 1 / (s * s) : 0.f;
    mWeight(i) = std::isfinite(w) ? w : FLT_MAX;
  }
  mClockObs.Tick();
  if (GetTwinningCorrection() != 0) mClockGroups.Reset();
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
  if (mNbRefl == 0) {
    if (mIcalc.Size() != 0 || mClockIcalc.GetTick() == 0) {
      mIcalc.Resize(0);
      mGroupIcalc.Resize(0);
      mClockIcalc.Tick();
    }
    return;
  }
  const ZynVector<float>& fsq = GetFhklSquared();
  const bool twinning = GetTwinningCorrection() != 0;
  if (twinning) CalcEquivalentGroups();
  if (mClockIcalc > GetFhklSquaredClock() && mClockIcalc > mClockScaleFactor &&
      mClockIcalc > mTwinningOption.GetClock() && (!twinning || mClockIcalc > mClockGroups) &&
      mIcalc.Size() == mNbRefl)
    return;
  mIcalc = fsq;
  mIcalc *= mScaleFactor;
  if (twinning) {
    const long groups = mGroupEnd.Size();
    mGroupIcalc.Resize(groups);
    mGroupIcalc = 0.f;
    long first = 0;
    for (long g = 0; g < groups; ++g) {
      for (long i = first; i < mGroupEnd(g); ++i) mGroupIcalc(g) += mIcalc(i);
      first = mGroupEnd(g);
    }
  }
  mClockIcalc.Tick();
}

const ZynVector<float>& DiffractionDataSingleCrystal::GetIcalc() const {
  CalcIcalc();
  return mIcalc;
}

void DiffractionDataSingleCrystal::EnsureIcalcHeld() const {
  const bool twinning = GetTwinningCorrection() != 0;
  if (mIcalc.Size() != mNbRefl || mClockIcalc < GetHKLClock() || mClockIcalc < mTwinningOption.GetClock() ||
      (twinning && (mGroupIcalc.Size() != mGroupEnd.Size() || mClockIcalc < mClockGroups)))
    CalcIcalc();
}

void DiffractionDataSingleCrystal::CalcEquivalentGroups() const {
  const long nb = CountReflectionsBelowMaxSinThetaOvLambda();
  const ZynVector<float>& stol = GetSinThetaOverLambda();
  if (mClockGroups > GetHKLClock() && mClockGroups > GetReflectionCountBelowLimitClock() &&
      mClockGroups > GetBraggAngleClock() && mClockGroups > mClockObs)
    return;
  CheckObservedData("CalcEquivalentGroups()");
  const bool observed = mHasObservedData;
  // Ends first, then the sums of each group.
  mGroupEnd.Resize(nb);
  long groups = 0;
  if (nb > 0) {
    float threshold = stol(0) + 0.0001f;
    for (long j = 1; j < nb; ++j) {
      if (!(stol(j) > threshold)) continue;
      mGroupEnd(groups++) = j;
      threshold = stol(j) + 0.0001f;
    }
    mGroupEnd(groups++) = nb;
  }
  mGroupEnd.ResizeKeepValues(groups);
  mGroupIobs.Resize(groups);
  mGroupWeight.Resize(groups);
  long first = 0;
  for (long g = 0; g < groups; ++g) {
    float sumIobs = 0, sumSigma2 = 0;
    for (long i = first; i < mGroupEnd(g); ++i) {
      if (!observed) continue;
      sumIobs += mIobs(i);
      sumSigma2 += mSigma(i) * mSigma(i);
    }
    mGroupIobs(g) = sumIobs;
    // A group without uncertainty has no usable weight.
    mGroupWeight(g) = sumSigma2 > 0 ? 1 / sumSigma2 : 0.f;
    first = mGroupEnd(g);
  }
  mClockGroups.Tick();
}

const ZynVector<long>& DiffractionDataSingleCrystal::GetGroupEnds() const {
  if (mNbRefl > 0) CalcEquivalentGroups();
  return mGroupEnd;
}

const ZynVector<float>& DiffractionDataSingleCrystal::GetGroupIobs() const {
  if (mNbRefl > 0) CalcEquivalentGroups();
  return mGroupIobs;
}

const ZynVector<float>& DiffractionDataSingleCrystal::GetGroupWeight() const {
  if (mNbRefl > 0) CalcEquivalentGroups();
  return mGroupWeight;
}

const ZynVector<float>& DiffractionDataSingleCrystal::GetGroupIcalc() const {
  CalcIcalc();
  return mGroupIcalc;
}

// ------------------------------------------------------ agreement and scale

DiffractionDataSingleCrystal::ComparedValues DiffractionDataSingleCrystal::GetComparedValues() const {
  if (GetTwinningCorrection() != 0)
    return {mGroupIcalc.Data(), mGroupIobs.Data(), mGroupWeight.Data(), mGroupEnd.Size()};
  return {mIcalc.Data(), mIobs.Data(), mWeight.Data(), mNbReflUsed};
}

float DiffractionDataSingleCrystal::GetR() const { return AgreementFactor(false, "GetR()"); }

float DiffractionDataSingleCrystal::GetRw() const { return AgreementFactor(true, "GetRw()"); }

float DiffractionDataSingleCrystal::AgreementFactor(bool weighted, const char* caller) const {
  if (!mHasObservedData || mNbRefl == 0) return 0;
  CheckObservedData(caller);
  EnsureIcalcHeld();
  const ComparedValues p = GetComparedValues();
  AgreementSums sums;
  if (weighted) AddAgreementTerms<true>(p.calc, p.obs, p.weight, 0, p.count, sums);
  else AddAgreementTerms<false>(p.calc, p.obs, p.weight, 0, p.count, sums);
  return sums.Factor();
}

float DiffractionDataSingleCrystal::GetChi2() const {
  if (!mHasObservedData || mNbRefl == 0) {
    mChi2 = 0;
    return 0;
  }
  CountReflectionsBelowMaxSinThetaOvLambda();
  if (mClockChi2 > GetMasterClock()) return mChi2;
  CheckObservedData("GetChi2()");
  CalcIcalc();
  if (mClockChi2 > mClockIcalc && mClockChi2 > mClockObs && mClockChi2 > GetReflectionCountBelowLimitClock())
    return mChi2;
  const ComparedValues p = GetComparedValues();
  float chi2 = 0;
  for (long i = 0; i < p.count; ++i) {
    const float d = p.calc[i] - p.obs[i];
    chi2 += p.weight[i] * d * d;
  }
  mChi2 = chi2;
  mClockChi2.Tick();
  return mChi2;
}

void DiffractionDataSingleCrystal::ApplyScaleFit(float numerator, float denominator) {
  if (!(denominator > 0) || !std::isfinite(denominator) || !std::isfinite(numerator)) return;
  const float s = numerator / denominator;
  const float scale = mScaleFactor * s;
  if (!(s > 0) || !std::isfinite(s) || !(scale > 0) || !std::isfinite(scale)) return;
  mScaleFactor = scale;
  mClockScaleFactor.Tick();
  mIcalc *= s;
  if (GetTwinningCorrection() != 0) mGroupIcalc *= s;
  mClockIcalc.Tick();
}

void DiffractionDataSingleCrystal::FitScaleFactorForRw() { FitScale(true, "FitScaleFactorForRw()"); }

void DiffractionDataSingleCrystal::FitScaleFactorForR() { FitScale(false, "FitScaleFactorForR()"); }

void DiffractionDataSingleCrystal::FitScale(bool weighted, const char* caller) {
  if (!mHasObservedData || mNbRefl == 0) return;
  CheckObservedData(caller);
  EnsureIcalcHeld();
  const ComparedValues p = GetComparedValues();
  // The one normal equation of the scale: s sum(w calc^2) = sum(w calc obs).
  const float numerator = AddProductTerms(weighted, p.calc, p.obs, p.weight, 0, p.count, 0.f);
  const float denominator = AddProductTerms(weighted, p.calc, p.calc, p.weight, 0, p.count, 0.f);
  ApplyScaleFit(numerator, denominator);
}

float DiffractionDataSingleCrystal::GetRAfterScaleFit() {
  FitScaleFactorForR();
  return GetR();
}

// ------------------------------------------------------------------ optimiser

void DiffractionDataSingleCrystal::RandomMove(float amplitude, const RefParType* type) {
  if (IsRandomlyMoved()) return;
  RefinableObj::RandomMove(amplitude, type);
  FitScaleFactorForRw();
}

float DiffractionDataSingleCrystal::EvalLogLikelihood() const { return GetChi2(); }

long DiffractionDataSingleCrystal::GetLSQFunctionCount() const { return 1; }

const ZynVector<float>& DiffractionDataSingleCrystal::GetLSQCalc(long) const { return GetIcalc(); }

const ZynVector<float>& DiffractionDataSingleCrystal::GetLSQObs(long) const { return mIobs; }

const ZynVector<float>& DiffractionDataSingleCrystal::GetLSQWeight(long) const { return mWeight; }

} // namespace Marvane
