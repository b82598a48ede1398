// PowderPatternComponent: one contribution to a powder pattern (a crystalline
// phase or a background), computed on the pattern's 2theta grid.
//
// A component hands its pattern a calculated pattern, the same pattern summed
// over the pattern's integration intervals, optional model variances of both
// and, when it has reflections, the first and last grid point that each
// reflection touches; each result carries a clock. The pattern tells it which
// pattern it belongs to, the sin(theta)/lambda limit and the start of an
// optimisation.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "refobj/ObjRegistry.h"
#include "refobj/RefinableObj.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynVector.h"

namespace Marvane {

class PowderPattern;

// A result vector and the clock that tells when it was last computed.
using ClockedVector = std::pair<const ZynVector<float>*, const RefinableObjClock*>;
// A tick mark of the pattern plot: 2theta position (radians) and label.
using ReflectionLabel = std::pair<float, std::string>;

class PowderPatternComponent : virtual public RefinableObj {
public:
  // Registers the component in gPowderPatternComponentList.
  PowderPatternComponent();
  ~PowderPatternComponent() override;
  const std::string& GetClassName() const override;

  // Makes pattern the parent: its grid, 2theta-correction and integration-interval
  // clocks become children of this component's master clock. Called by
  // PowderPattern::AddPowderPatternComponent.
  virtual void SetPowderPattern(PowderPattern& pattern);
  // CalcPowderPattern, then the calculated pattern (one value per grid point).
  virtual const ZynVector<float>& GetPowderPatternCalc() const;
  // CalcPowderPatternIntegrated, then the integrated pattern and its clock.
  virtual ClockedVector GetPowderPatternIntegratedCalc() const;
  // CalcPowderPattern, then the model variance (empty when there is none).
  virtual const ZynVector<float>& GetPowderPatternCalcVariance() const;
  // CalcPowderPatternIntegrated, then the integrated variance and its clock.
  virtual ClockedVector GetPowderPatternIntegratedCalcVariance() const;
  virtual bool HasPowderPatternCalcVariance() const = 0;
  // Brings the calculated pattern up to date on the parent's grid; ticks the
  // calculated-pattern clock only when it recomputes.
  virtual void CalcPowderPattern() const = 0;
  // Sums the calculated pattern over the parent's integration intervals.
  virtual void CalcPowderPatternIntegrated() const = 0;
  // The first and last grid point of every reflection, or two nulls for a
  // component without reflections.
  virtual void GetReflectionPointLimits(const ZynVector<long>*& first, const ZynVector<long>*& last) const = 0;
  virtual void SetMaxSinThetaOvLambda(float max) = 0;
  void PrepareForOptimization() override = 0;

  // A scalable component is multiplied by a fitted scale factor in its pattern.
  bool IsScalable() const { return mIsScalable; }
  const RefinableObjClock& GetClockPowderPatternCalc() const { return mCalculatedPatternClock; }
  const RefinableObjClock& GetClockReflectionLimits() const { return mReflectionLimitsClock; }
  std::vector<ReflectionLabel>& GetReflectionLabels() { return mReflectionLabels; }
  const std::vector<ReflectionLabel>& GetReflectionLabels() const { return mReflectionLabels; }
  // The pattern this component belongs to (null before SetPowderPattern).
  PowderPattern* GetParentPowderPattern() { return mpParentPowderPattern; }
  const PowderPattern* GetParentPowderPattern() const { return mpParentPowderPattern; }

protected:
  mutable ZynVector<float> mPowderPatternCalc;
  mutable ZynVector<float> mPowderPatternIntegratedCalc;
  mutable ZynVector<float> mPowderPatternCalcVariance;
  mutable ZynVector<float> mPowderPatternIntegratedCalcVariance;
  bool mIsScalable = false;
  mutable RefinableObjClock mCalculatedPatternClock;
  mutable RefinableObjClock mIntegratedPatternClock;
  mutable RefinableObjClock mIntegratedVarianceClock;
  PowderPattern* mpParentPowderPattern = nullptr;
  // Ticked by the derived class whenever the reflection limits change.
  mutable RefinableObjClock mReflectionLimitsClock;
  // A cache of the reflection list, refilled by the (const) calculations.
  mutable std::vector<ReflectionLabel> mReflectionLabels;
};

// "List of all PowderPattern Components" and "List of all PowderPattern objects".
extern ObjRegistry<PowderPatternComponent> gPowderPatternComponentList;
extern ObjRegistry<PowderPattern> gPowderPatternList;

} // namespace Marvane
