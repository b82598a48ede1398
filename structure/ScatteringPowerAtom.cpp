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

// Ends the default branch of functions that return a value; being noreturn, it spares them a dummy
// return there.
[[noreturn]] void ThrowUnknownRadiation(const char* operation, long type) {
  throw MarvaneException(std::string("ScatteringPowerAtom::") + operation + "(data): unknown radiation type " +
                         std::to_string(type));
}

// Squares a copy element by element, leaving the list held by data alone: a value of 0.5 becomes
// 0.25.
ZynVector<float> SquaredSinThetaOverLambda(const ScatteringData& data) {
  ZynVector<float> squared = data.GetSinThetaOverLambda();
  squared *= squared;
  return squared;
}

ZynMatrix<float> OneByOne(float value) {
  ZynMatrix<float> matrix(1, 1);
  matrix(0, 0) = value;
  return matrix;
}
} // namespace

ZynVector<float> ScatteringPowerAtom::GetScatteringFactor(const ScatteringData& data) const {
  const long type = data.GetRadiationType();
  switch (type) {
    case kRadiationNeutron: {
      ZynVector<float> factors(data.GetReflectionCount());
      // The neutron length does not depend on the angle, so one real value fills the vector; the
      // imaginary part is delivered by GetResonantImag.
      factors = mNeutronLengthReal;
      return factors;
    }
    case kRadiationXRay: {
      const ZynVector<float> squaredS = SquaredSinThetaOverLambda(data);
      const long n = squaredS.Size();
      ZynVector<float> factors(n);
      // Starts every reflection at the constant c; each pass below then adds one Gaussian term to
      // all of them. The exponent takes s^2 directly, so it must not be squared again.
      factors = mGaussianC;
      float* out = factors.Data();
      const float* sSquared = squaredS.Data();
      for (long term = 0; term < mGaussianA.Size(); ++term) {
        const float a = mGaussianA(term), b = mGaussianB(term);
        for (long i = 0; i < n; ++i) out[i] += a * std::exp(-b * sSquared[i]);
      }
      return factors;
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
      float factor = mGaussianC;
      // At s = 0 each exponential is 1, so the sum reduces to c plus the a values. Five values of
      // 2 with c = 0.5 give 10.5, the same as GetScatteringFactor for a reflection at s = 0.
      for (long i = 0; i < mGaussianA.Size(); ++i) factor += mGaussianA(i);
      return factor;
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
  ZynVector<float> factors = SquaredSinThetaOverLambda(data);
  const long n = factors.Size();
  float* values = factors.Data();
  // Overwrites s^2 in place with the factor: Biso 1 and s^2 = 0.25 give exp(-0.25), about 0.78.
  for (long i = 0; i < n; ++i) values[i] = std::exp(-mBiso * values[i]);
  return factors;
}

namespace {
// f' and f'' of symbol at the first wavelength of data; both 0 where the
// anomalous table has no value.
void XRayResonantTerms(const std::string& symbol, const ScatteringData& data, float& fPrime, float& fSecond) {
  const ZynVector<float> wavelength = data.GetWavelength();
  fPrime = fSecond = 0;
  // Written as a negated comparison so that NaN is caught along with zero and negative
  // wavelengths. Both terms then stay 0 and the division below is not reached.
  if (wavelength.Size() == 0 || !(wavelength(0) > 0)) return;
  // The look-up wants an energy in eV: a wavelength of 1.54 Angstrom becomes 12398.4 / 1.54, about
  // 8051 eV.
  GetAnomalousTerms(symbol.c_str(), kEnergyOfOneAngstrom / wavelength(0), fPrime, fSecond);
  // A result below -9000 means that there is no value. One such term clears both, so the pair is
  // used whole or not at all.
  if (fPrime < -9000 || fSecond < -9000) fPrime = fSecond = 0;
}
} // namespace

ZynMatrix<float> ScatteringPowerAtom::GetResonantReal(const ScatteringData& data) const {
  // For neutrons the real length is already the scattering factor, so 0 here keeps it from being
  // counted twice.
  if (data.GetRadiationType() != kRadiationXRay) return OneByOne(0);
  float fPrime, fSecond;
  XRayResonantTerms(mSymbol, data, fPrime, fSecond);
  return OneByOne(fPrime);
}

// For neutrons the imaginary part of the length takes the place of f''. Other types, electrons
// included, give 0 here, whereas GetScatteringFactor throws for them.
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
