// Per-reflection intensity corrections. A calculated intensity is |F|^2 times
// the product of a few factors that depend only on the geometry of each
// reflection (its Bragg angle) and of the measurement: the Lorentz factor,
// the slit-aperture factor of a powder measurement and the polarisation
// factor. Each correction is bound to one ScatteringData, keeps one factor per
// reflection in a vector of its own and recomputes it lazily: GetCorr() costs
// a clock comparison unless the reflections' angles (or the beam's
// polarisation) changed. A caller combining several corrections compares its
// own clock with each GetCorrClock() to decide whether to recombine.
#pragma once

#include <string>

#include "diffraction/ScatteringData.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynVector.h"

namespace Marvane {

class ScatteringCorr {
public:
  // data must outlive the correction (the data object owns its corrections).
  explicit ScatteringCorr(const ScatteringData& data);
  ScatteringCorr(const ScatteringCorr&) = delete;
  ScatteringCorr& operator=(const ScatteringCorr&) = delete;
  virtual ~ScatteringCorr();

  virtual const std::string& GetName() const;
  virtual const std::string& GetClassName() const;

  // The factors, one per reflection (all of them, in list order), brought up
  // to date first.
  const ZynVector<float>& GetCorr() const;
  // Ticked each time the factors are recomputed.
  const RefinableObjClock& GetCorrClock() const { return mCorrectionClock; }
  const ScatteringData& GetData() const { return *mpData; }

protected:
  // Recomputes the factors when their inputs changed.
  virtual void ComputeCorrection() const = 0;

  const ScatteringData* mpData;
  mutable ZynVector<float> mCorrection;
  mutable RefinableObjClock mCorrectionClock;
};

// 1 / sin(2 theta).
class LorentzCorr : public ScatteringCorr {
public:
  explicit LorentzCorr(const ScatteringData& data);
  const std::string& GetName() const override;
  const std::string& GetClassName() const override;

protected:
  void ComputeCorrection() const override;
};

// The Thomson factor (1 + f cos^2(2 theta)) / (1 + f), with
// f = (1 - A) / (1 + A) from the linear polarisation rate A of the data's
// radiation: (1 + cos^2 2theta) / 2 for an unpolarised beam, 1 for a beam
// fully polarised perpendicular to the scattering plane.
class PolarizationCorr : public ScatteringCorr {
public:
  explicit PolarizationCorr(const ScatteringData& data);
  const std::string& GetName() const override;
  const std::string& GetClassName() const override;
  // The f of the factors now held.
  float GetPolarizationFactor() const { return mPolarizationFactor; }

protected:
  void ComputeCorrection() const override;

private:
  mutable float mPolarizationFactor = 1.0f;
};

// 1 / sin(theta); with the Lorentz factor it makes the powder Lorentz factor
// 1 / (sin 2theta sin theta).
class PowderSlitApertureCorr : public ScatteringCorr {
public:
  explicit PowderSlitApertureCorr(const ScatteringData& data);
  const std::string& GetName() const override;
  const std::string& GetClassName() const override;

protected:
  void ComputeCorrection() const override;
};

} // namespace Marvane
