/*
 * Computes three geometric intensity factors for each reflection from its Bragg angle, and caches
 * them. GetCorr calls the virtual ComputeCorrection, where each subclass fetches the angles,
 * compares clocks and list size, and refills the shared mCorrection only when needed. Ticking
 * mCorrectionClock after the refill marks the factors as newer than the angles and tells callers
 * to recombine.
 */
#include "diffraction/ScatteringCorr.h"

#include <cmath>

namespace Marvane {

namespace {
// The Bragg angles of data, brought up to date; null for an empty list
// (which has no angles to compute).
const ZynVector<float>* CurrentBraggAngles(const ScatteringData& data) {
  if (data.GetReflectionCount() == 0) return nullptr;
  return &data.GetBraggAngles();
}

// An empty list empties the factors (ticking once, so combiners notice).
void EmptyCorrection(ZynVector<float>& corr, RefinableObjClock& clock) {
  // A clock that has never ticked still gets its first tick, although the vector is already empty;
  // later calls on an empty list return here.
  if (corr.Size() == 0 && clock.GetTick() != 0) return;
  corr.Resize(0);
  clock.Tick();
}
} // namespace

// ------------------------------------------------------------ ScatteringCorr

ScatteringCorr::ScatteringCorr(const ScatteringData& data) : mpData(&data) {}

ScatteringCorr::~ScatteringCorr() = default;

const std::string& ScatteringCorr::GetName() const {
  static const std::string name("ScatteringCorr");
  return name;
}

const std::string& ScatteringCorr::GetClassName() const {
  static const std::string name("ScatteringCorr");
  return name;
}

// The reference is to the cached member, so a later recomputation changes what the caller sees.
const ZynVector<float>& ScatteringCorr::GetCorr() const {
  ComputeCorrection();
  return mCorrection;
}

// --------------------------------------------------------------- LorentzCorr

LorentzCorr::LorentzCorr(const ScatteringData& data) : ScatteringCorr(data) {}

const std::string& LorentzCorr::GetName() const {
  static const std::string name("LorentzCorr");
  return name;
}

// The qualified call bypasses virtual dispatch, so a subclass that overrides only GetName keeps
// this class name.
const std::string& LorentzCorr::GetClassName() const { return LorentzCorr::GetName(); }

void LorentzCorr::ComputeCorrection() const {
  // Fetch the angles before reading their clock: bringing them up to date may tick it.
  const ZynVector<float>* theta = CurrentBraggAngles(*mpData);
  if (theta == nullptr) return EmptyCorrection(mCorrection, mCorrectionClock);
  if (mpData->GetBraggAngleClock() < mCorrectionClock && mCorrection.Size() == theta->Size()) return;
  const long n = theta->Size();
  mCorrection.Resize(n);
  // The angles are in radians. A theta of 30 degrees gives 1 / sin(60 degrees), about 1.155; the
  // factor is finite and positive only for theta strictly between 0 and 90 degrees.
  for (long i = 0; i < n; ++i) mCorrection(i) = static_cast<float>(1.0 / std::sin(2.0 * (*theta)(i)));
  mCorrectionClock.Tick();
}

// ---------------------------------------------------------- PolarizationCorr

PolarizationCorr::PolarizationCorr(const ScatteringData& data) : ScatteringCorr(data) {}

const std::string& PolarizationCorr::GetName() const {
  static const std::string name("PolarizationCorr");
  return name;
}

const std::string& PolarizationCorr::GetClassName() const { return PolarizationCorr::GetName(); }

void PolarizationCorr::ComputeCorrection() const {
  const float rate = mpData->GetRadiation().GetLinearPolarRate();
  // A rate of 0 gives f = 1, 0.5 gives 1/3 and 1 gives 0. The rate must not be -1, which would
  // make the divisor zero.
  const float f = (1 - rate) / (1 + rate);
  const ZynVector<float>* theta = CurrentBraggAngles(*mpData);
  if (theta == nullptr) return EmptyCorrection(mCorrection, mCorrectionClock);
  // A relative change of f below 1e-4 is not worth a recomputation (<= so
  // that f = 0, a fully polarised beam, is not recomputed at every call).
  if (mpData->GetBraggAngleClock() < mCorrectionClock && mCorrection.Size() == theta->Size() &&
      std::fabs(mPolarizationFactor - f) <= 0.0001f * std::fabs(mPolarizationFactor))
    return;
  // Stored only on a recomputation, so the tolerance above is measured from the f that the held
  // factors were built with, and small drifts add up until they exceed it.
  mPolarizationFactor = f;
  const long n = theta->Size();
  mCorrection.Resize(n);
  // The scattering angle is 2 theta: the Thomson factor is in cos(2 theta).
  for (long i = 0; i < n; ++i) {
    const double c = std::cos(2.0 * (*theta)(i));
    // With theta at 30 degrees, c is 0.5: f = 1 gives 1.25 / 2 = 0.625, and f = 0 gives 1.
    mCorrection(i) = static_cast<float>((1.0 + f * c * c) / (1.0 + f));
  }
  mCorrectionClock.Tick();
}

// ---------------------------------------------------- PowderSlitApertureCorr

PowderSlitApertureCorr::PowderSlitApertureCorr(const ScatteringData& data) : ScatteringCorr(data) {}

const std::string& PowderSlitApertureCorr::GetName() const {
  static const std::string name("PowderSlitApertureCorr");
  return name;
}

const std::string& PowderSlitApertureCorr::GetClassName() const { return PowderSlitApertureCorr::GetName(); }

void PowderSlitApertureCorr::ComputeCorrection() const {
  const ZynVector<float>* theta = CurrentBraggAngles(*mpData);
  if (theta == nullptr) return EmptyCorrection(mCorrection, mCorrectionClock);
  // The size test also forces the first computation, when the vector is still empty.
  if (mpData->GetBraggAngleClock() < mCorrectionClock && mCorrection.Size() == theta->Size()) return;
  const long n = theta->Size();
  mCorrection.Resize(n);
  // At a theta of 30 degrees this is 2, which multiplies the Lorentz factor of 1.155 to about
  // 2.31.
  for (long i = 0; i < n; ++i) mCorrection(i) = static_cast<float>(1.0 / std::sin((*theta)(i)));
  mCorrectionClock.Tick();
}

} // namespace Marvane
