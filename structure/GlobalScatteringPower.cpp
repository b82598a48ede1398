#include "structure/GlobalScatteringPower.h"

#include <memory>
#include <string>

#include "refobj/MarvaneException.h"
#include "structure/ZScatterer.h"

namespace Marvane {

GlobalScatteringPower::GlobalScatteringPower(const ZScatterer& scatterer) { Init(scatterer); }

GlobalScatteringPower::~GlobalScatteringPower() { delete mpZScatterer; }

void GlobalScatteringPower::Init(const ZScatterer& scatterer) {
  SetName(scatterer.GetName() + "_Global");
  // The copy replaces the previous one only once it is complete, so that a
  // failure (coincident atoms, no crystal) leaves no half-made copy behind.
  std::unique_ptr<ZScatterer> copy(new ZScatterer(scatterer));
  copy->UseGlobalScatteringPower(false);
  copy->SetName(scatterer.GetName() + "_GlobalCopy");
  int index = 0;
  const ScatteringComponentList& list = copy->GetScatteringComponentList();
  for (long i = 0; i < list.GetComponentCount(); ++i)
    if (list(i).mpScattPow != nullptr) index += list(i).mpScattPow->GetDynamicalOccupancyIndex();
  delete mpZScatterer;
  mpZScatterer = copy.release();
  mDynamicalOccupancyIndex = index;
}

float GlobalScatteringPower::GetForwardScatteringFactor(int radiationType) const {
  float sum = 0;
  const ScatteringComponentList& list = mpZScatterer->GetScatteringComponentList();
  for (long i = 0; i < list.GetComponentCount(); ++i)
    if (list(i).mpScattPow != nullptr) sum += list(i).mpScattPow->GetForwardScatteringFactor(radiationType);
  return sum;
}

ZynMatrix<float> GlobalScatteringPower::GetResonantReal(const ScatteringData&) const {
  ZynMatrix<float> zero(1, 1);
  zero = 0.0f;
  return zero;
}

ZynMatrix<float> GlobalScatteringPower::GetResonantImag(const ScatteringData&) const {
  ZynMatrix<float> zero(1, 1);
  zero = 0.0f;
  return zero;
}

float GlobalScatteringPower::GetRadius() const { return 3.0f; }

void GlobalScatteringPower::InitRefParList() {}

// NOT IMPLEMENTED YET. The two operations below need the reflection list
// and the structure-factor calculation (ScatteringData), which do not exist
// yet; until they do, they refuse to run.
namespace {
[[noreturn]] void ThrowNeedsReflectionList(const char* operation) {
  throw MarvaneException(std::string("GlobalScatteringPower::") + operation +
                         "(data): needs the reflection list, which is not built yet");
}
} // namespace

ZynVector<float> GlobalScatteringPower::GetScatteringFactor(const ScatteringData&) const {
  ThrowNeedsReflectionList("GetScatteringFactor");
}

ZynVector<float> GlobalScatteringPower::GetTemperatureFactor(const ScatteringData&) const {
  ThrowNeedsReflectionList("GetTemperatureFactor");
}

} // namespace Marvane
