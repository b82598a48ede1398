#include "structure/GlobalScatteringPower.h"

#include <string>

#include "refobj/MarvaneException.h"
#include "structure/ZScatterer.h"

namespace Marvane {

GlobalScatteringPower::GlobalScatteringPower(const ZScatterer& scatterer) { Init(scatterer); }

GlobalScatteringPower::~GlobalScatteringPower() { delete mpZScatterer; }

void GlobalScatteringPower::Init(const ZScatterer& scatterer) {
  SetName(scatterer.GetName() + "_Global");
  delete mpZScatterer;
  mpZScatterer = nullptr;
  mpZScatterer = new ZScatterer(scatterer);
  mpZScatterer->UseGlobalScatteringPower(false);
  mpZScatterer->SetName(scatterer.GetName() + "_GlobalCopy");
  int index = 0;
  const ScatteringComponentList& list = mpZScatterer->GetScatteringComponentList();
  for (long i = 0; i < list.GetComponentCount(); ++i)
    if (list(i).mpScattPow != nullptr) index += list(i).mpScattPow->GetDynamicalOccupancyIndex();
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
