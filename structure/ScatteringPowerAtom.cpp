// The factor operations of ScatteringPowerAtom: what the structure-factor
// calculation takes from an element for the reflections of one data set.
// Each works on the whole reflection list at once: one vector of s^2, then
// one pass per Gaussian term.
#include <cmath>
#include <string>

#include "diffraction/ScatteringData.h"
#include "refobj/MarvaneException.h"
#include "structure/ElementTables.h"
#include "structure/ScatteringPower.h"

namespace Marvane {

namespace {
// The photon energy (eV) of a wavelength in Angstrom.
constexpr float kEnergyOfOneAngstrom = 12398.4f;

[[noreturn]] void ThrowUnknownRadiation(const char* operation, long type) {
  throw MarvaneException(std::string("ScatteringPowerAtom::") + operation + "(data): unknown radiation type " +
                         std::to_string(type));
}

ZynVector<float> SquaredSinThetaOverLambda(const ScatteringData& data) {
  ZynVector<float> s2 = data.GetSinThetaOverLambda();
  s2 *= s2;
  return s2;
}

ZynMatrix<float> OneByOne(float value) {
  ZynMatrix<float> m(1, 1);
  m(0, 0) = value;
  return m;
}
} // namespace

ZynVector<float> ScatteringPowerAtom::GetScatteringFactor(const ScatteringData& data) const {
  const long type = data.GetRadiationType();
  switch (type) {
    case kRadiationNeutron: {
      ZynVector<float> f(data.GetReflectionCount());
      f = mNeutronLengthReal;
      return f;
    }
    case kRadiationXRay: {
      const ZynVector<float> s2 = SquaredSinThetaOverLambda(data);
      const long n = s2.Size();
      ZynVector<float> f(n);
      f = mGaussianC;
      float* out = f.Data();
      const float* s = s2.Data();
      for (long g = 0; g < mGaussianA.Size(); ++g) {
        const float a = mGaussianA(g), b = mGaussianB(g);
        for (long i = 0; i < n; ++i) out[i] += a * std::exp(-b * s[i]);
      }
      return f;
    }
    case kRadiationElectron:
      throw MarvaneException(
          "ScatteringPowerAtom::GetScatteringFactor(data): Scattering factors not implemented for electrons yet "
          "!!!:");
    default:
      ThrowUnknownRadiation("GetScatteringFactor", type);
  }
}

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
      ThrowUnknownRadiation("GetForwardScatteringFactor", radiationType);
  }
}

ZynVector<float> ScatteringPowerAtom::GetTemperatureFactor(const ScatteringData& data) const {
  ZynVector<float> t = SquaredSinThetaOverLambda(data);
  const long n = t.Size();
  float* v = t.Data();
  for (long i = 0; i < n; ++i) v[i] = std::exp(-mBiso * v[i]);
  return t;
}

namespace {
// f' and f'' of symbol at the first wavelength of data; both 0 where the
// anomalous table has no value.
void XRayResonantTerms(const std::string& symbol, const ScatteringData& data, float& fPrime, float& fSecond) {
  const ZynVector<float> wavelength = data.GetWavelength();
  fPrime = fSecond = 0;
  if (wavelength.Size() == 0 || !(wavelength(0) > 0)) return;
  GetAnomalousTerms(symbol.c_str(), kEnergyOfOneAngstrom / wavelength(0), fPrime, fSecond);
  if (fPrime < -9000 || fSecond < -9000) fPrime = fSecond = 0;
}
} // namespace

ZynMatrix<float> ScatteringPowerAtom::GetResonantReal(const ScatteringData& data) const {
  if (data.GetRadiationType() != kRadiationXRay) return OneByOne(0);
  float fPrime, fSecond;
  XRayResonantTerms(mSymbol, data, fPrime, fSecond);
  return OneByOne(fPrime);
}

ZynMatrix<float> ScatteringPowerAtom::GetResonantImag(const ScatteringData& data) const {
  switch (data.GetRadiationType()) {
    case kRadiationNeutron:
      return OneByOne(mNeutronLengthImag);
    case kRadiationXRay: {
      float fPrime, fSecond;
      XRayResonantTerms(mSymbol, data, fPrime, fSecond);
      return OneByOne(fSecond);
    }
    default:
      return OneByOne(0);
  }
}

} // namespace Marvane
