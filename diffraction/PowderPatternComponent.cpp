/*
 * Links a component to its parent pattern and hands out its cached results. The getters first run
 * the derived class's calculation, which decides by clocks whether anything needs recomputing, and
 * then return the member it filled. The constructor and destructor keep the global component list
 * in step with the living objects.
 */
#include "diffraction/PowderPatternComponent.h"

#include "diffraction/PowderPattern.h"
#include "refobj/InitPriority.h"

namespace Marvane {

ObjRegistry<PowderPatternComponent> gPowderPatternComponentList MARVANE_INIT_CLASS_REGISTRIES(
    "List of all PowderPattern Components", RegistryGuard::Locked);
ObjRegistry<PowderPattern> gPowderPatternList MARVANE_INIT_CLASS_REGISTRIES("List of all PowderPattern objects", RegistryGuard::Locked);

PowderPatternComponent::PowderPatternComponent() {
  gPowderPatternComponentList.Add(this);
  GetMasterClock().AddChild(mReflectionLimitsClock);
}

PowderPatternComponent::~PowderPatternComponent() { gPowderPatternComponentList.Remove(this); }

const std::string& PowderPatternComponent::GetClassName() const {
  static const std::string name("PowderPatternComponent");
  return name;
}

void PowderPatternComponent::SetPowderPattern(PowderPattern& pattern) {
  RefinableObjClock& master = GetMasterClock();
  // Unlinking comes before mpParentPowderPattern is overwritten, while the old clocks can still be
  // reached. Setting the same pattern again therefore removes its links before adding them anew.
  if (mpParentPowderPattern != nullptr) {
    // Forget every link to the former pattern, not only its intervals.
    master.RemoveChild(mpParentPowderPattern->GetIntegrationIntervalClock());
    master.RemoveChild(mpParentPowderPattern->Get2ThetaRangeClock());
    master.RemoveChild(mpParentPowderPattern->Get2ThetaCorrClock());
  }
  mpParentPowderPattern = &pattern;
  master.AddChild(pattern.GetIntegrationIntervalClock());
  master.AddChild(pattern.Get2ThetaRangeClock());
  master.AddChild(pattern.Get2ThetaCorrClock());
}

// The reference is to the cache itself, so a later calculation changes what the caller sees.
const ZynVector<float>& PowderPatternComponent::GetPowderPatternCalc() const {
  CalcPowderPattern();
  return mPowderPatternCalc;
}

ClockedVector PowderPatternComponent::GetPowderPatternIntegratedCalc() const {
  CalcPowderPatternIntegrated();
  return ClockedVector(&mPowderPatternIntegratedCalc, &mIntegratedPatternClock);
}

const ZynVector<float>& PowderPatternComponent::GetPowderPatternCalcVariance() const {
  CalcPowderPattern();
  return mPowderPatternCalcVariance;
}

// The variance has a clock of its own, separate from that of the integrated pattern.
ClockedVector PowderPatternComponent::GetPowderPatternIntegratedCalcVariance() const {
  CalcPowderPatternIntegrated();
  return ClockedVector(&mPowderPatternIntegratedCalcVariance, &mIntegratedVarianceClock);
}

} // namespace Marvane
