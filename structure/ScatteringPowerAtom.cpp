// The factor operations of ScatteringPowerAtom: what the structure-factor
// calculation takes from an element for the reflections of one data set.
#include <string>

#include "refobj/MarvaneException.h"
#include "structure/ScatteringPower.h"

namespace Marvane {

float ScatteringPowerAtom::GetForwardScatteringFactor(int radiationType) const {
  switch (radiationType) {
    case kRadiationNeutron:
      return mNeutronLengthReal;
    case kRadiationXRay: {
      float f = mGaussianC;
      for (long i = 0; i < mGaussianA.Size(); ++i) f += mGaussianA(i);
      return f;
    }
    case kRadiationElectron:
      throw MarvaneException(
          "ScatteringPowerAtom::GetForwardScatteringFactor(data): Scattering factors not implemented for "
          "electrons yet !!!:");
    default:
      throw MarvaneException("ScatteringPowerAtom::GetForwardScatteringFactor(data): unknown radiation type " +
                             std::to_string(radiationType));
  }
}

// NOT IMPLEMENTED YET. The four operations below read the reflection list
// (sin(theta)/lambda, Miller indices, wavelength, radiation type) through
// ScatteringData, which does not exist yet. Until it does they refuse to
// run; they are replaced here when the reflection list is built.
namespace {
[[noreturn]] void ThrowNeedsReflectionList(const char* operation) {
  throw MarvaneException(std::string("ScatteringPowerAtom::") + operation +
                         "(data): needs the reflection list, which is not built yet");
}
} // namespace

ZynVector<float> ScatteringPowerAtom::GetScatteringFactor(const ScatteringData&) const {
  ThrowNeedsReflectionList("GetScatteringFactor");
}

ZynVector<float> ScatteringPowerAtom::GetTemperatureFactor(const ScatteringData&) const {
  ThrowNeedsReflectionList("GetTemperatureFactor");
}

ZynMatrix<float> ScatteringPowerAtom::GetResonantReal(const ScatteringData&) const {
  ThrowNeedsReflectionList("GetResonantReal");
}

ZynMatrix<float> ScatteringPowerAtom::GetResonantImag(const ScatteringData&) const {
  ThrowNeedsReflectionList("GetResonantImag");
}

} // namespace Marvane
