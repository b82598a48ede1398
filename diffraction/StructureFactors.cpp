// The structure-factor calculation of ScatteringData: the clock-guarded
// partial terms (scattering, resonant and temperature factors per power,
// the geometrical sums over the symmetric positions, the global temperature
// factor, the positional-error factors) and their combination into F, |F|^2
// and the variance of F.
//
// The geometrical sums are the optimiser's hot loop. Per scattering power the
// symmetric positions of all its components are gathered into small
// contiguous arrays, then each position is added to every reflection below
// the limit by a loop over contiguous float (or int) arrays that holds no
// call, no allocation and no branch, so that the compiler vectorises it.
// This file is compiled with -O3 (see the root CMakeLists.txt) for that.
//
// Exact mode: the phase is formed in turns, t = h x + k y + l z, reduced to a
// quarter turn and its sine and cosine taken from short polynomials accurate
// to single precision. Tabulated mode (an optimisation that allows
// approximations): integer phases in 1/8192 turn index the shared tables.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <mutex>
#include <type_traits>

#include "diffraction/ScatteringData.h"
#include "refobj/MarvaneException.h"

namespace Marvane {

// ---------------------------------------------------------- tabulated phases

namespace {
float gTabulatedCos[kSinCosTableSize];
CosSinPair gTabulatedCosSin[kSinCosTableSize];
std::once_flag gSinCosTablesOnce;
std::atomic<bool> gSinCosTablesReady{false};
} // namespace

void InitSinCosTables() {
  std::call_once(gSinCosTablesOnce, [] {
    std::cout << "Init tabulated sin and cosine functions." << std::endl;
    for (int i = 0; i < kSinCosTableSize; ++i) {
      const float angle = float(i) / kSinCosTableStepFactor;
      gTabulatedCos[i] = std::cos(angle);
      gTabulatedCosSin[i].mCos = std::cos(angle);
      gTabulatedCosSin[i].mSin = std::sin(angle);
    }
    gSinCosTablesReady = true;
  });
}

bool SinCosTablesExist() { return gSinCosTablesReady; }
const float* GetTabulatedCos() { return gTabulatedCos; }
const CosSinPair* GetTabulatedCosSin() { return gTabulatedCosSin; }

// ------------------------------------------------------------------ kernels

namespace {

constexpr int kTableMask = kSinCosTableSize - 1;

// Nearest integer of |x| < 2^22 as a float, ties to even, without a library
// call (so that the loops that use it vectorise on every target).
inline float RoundToInteger(float x) {
  const float kShift = 12582912.0f;  // 1.5 * 2^23
  return (x + kShift) - kShift;
}

// cos and sin of 2 pi t. The quarter turn q nearest to t leaves
// |f| <= 1/8 turn, where the polynomials are good to about 1e-7; q mod 4
// then swaps and negates the two. The swap and the signs are products with
// 0, 1 and -1 (exact), not selects: the compiler would otherwise compute
// only the polynomial it needs behind a branch, which does not vectorise.
inline void CosSinOfTurns(float t, float& c, float& s) {
  const float quarters = 4.0f * t;
  const float q = RoundToInteger(quarters);
  const float x = (quarters - q) * 1.5707963267948966f;
  const int quadrant = int(q);
  const float z = x * x;
  const float sinX = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * x + x;
  const float cosX = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
                     0.5f * z + 1.0f;
  const float swap = float(quadrant & 1);
  const float keep = 1.0f - swap;
  const float sinSign = 1.0f - float(quadrant & 2);
  const float cosSign = 1.0f - float((quadrant + 1) & 2);
  s = sinSign * (keep * sinX + swap * cosX);
  c = cosSign * (keep * cosX + swap * sinX);
}

// R[i] += q cos(2 pi h.x) and, for an acentric group, I[i] += q sin(2 pi h.x)
// for every position and i < n. A centric group's sums are real: im is not
// touched. The choice is made at compile time, so each form stays one
// branch-free loop.
template <bool kAcentric>
void AccumulateExact(long positions, const float* px, const float* py, const float* pz, const float* pq, long n,
                     const float* __restrict h, const float* __restrict k, const float* __restrict l,
                     float* __restrict re, float* __restrict im) {
  for (long p = 0; p < positions; ++p) {
    const float x = px[p], y = py[p], z = pz[p], q = pq[p];
#pragma GCC ivdep
    for (long i = 0; i < n; ++i) {
      float c, s;
      CosSinOfTurns(h[i] * x + k[i] * y + l[i] * z, c, s);
      re[i] += q * c;
      if constexpr (kAcentric) im[i] += q * s;
    }
  }
}

// The same from the tables, the phase (h ix + k iy + l iz) in 1/8192 turn;
// unsigned arithmetic, so that negative sums wrap into the low 13 bits. The
// centric form reads the cosine-only table, which is half the size.
template <bool kAcentric>
void AccumulateTabulated(long positions, const int* pix, const int* piy, const int* piz, const float* pq, long n,
                         const int* __restrict h, const int* __restrict k, const int* __restrict l,
                         float* __restrict re, float* __restrict im) {
  const float* cosTable = gTabulatedCos;
  const CosSinPair* cosSinTable = gTabulatedCosSin;
  for (long p = 0; p < positions; ++p) {
    const std::uint32_t x = std::uint32_t(pix[p]), y = std::uint32_t(piy[p]), z = std::uint32_t(piz[p]);
    const float q = pq[p];
#pragma GCC ivdep
    for (long i = 0; i < n; ++i) {
      const std::uint32_t phase = std::uint32_t(h[i]) * x + std::uint32_t(k[i]) * y + std::uint32_t(l[i]) * z;
      if constexpr (kAcentric) {
        const CosSinPair& cs = cosSinTable[phase & kTableMask];
        re[i] += q * cs.mCos;
        im[i] += q * cs.mSin;
      } else {
        re[i] += q * cosTable[phase & kTableMask];
      }
    }
  }
}

// cos(2 pi m / 12) and, for the inversion centre, cos and sin of 2 pi m / 24:
// the group's translations are whole twelfths, so these phases are exact.
float CosTwelfth(long m) {
  static const float table[12] = {1.f,  0.8660254f,  0.5f,  0.f, -0.5f, -0.8660254f,
                                  -1.f, -0.8660254f, -0.5f, 0.f, 0.5f,  0.8660254f};
  return table[((m % 12) + 12) % 12];
}

void CosSinTwentyFourth(long m, float& c, float& s) {
  const long r = ((m % 24) + 24) % 24;
  const double angle = 2 * M_PI * double(r) / 24;
  c = float(std::cos(angle));
  s = float(std::sin(angle));
}

// The position of a coordinate within its cell, in [-1/2, 1/2]: the phase is
// the same and the rounding of h.x smaller.
inline float Centred(float x) { return x - RoundToInteger(x); }

// The first power that keys an entry of the per-power map and is not among
// powers (null when every key is).
template <class PowerMap, class Powers>
const ScatteringPower* FirstKeyNotIn(const PowerMap& map, const Powers& powers) {
  for (const auto& entry : map)
    if (std::find(std::begin(powers), std::end(powers), entry.first) == std::end(powers)) return entry.first;
  return nullptr;
}

[[noreturn]] void ThrowForeignPower(const ScatteringPower& power, const Crystal& crystal) {
  throw MarvaneException("ScatteringData::UpdateGeometricalStructureFactors(): the scattering power \"" +
                         power.GetName() + "\" of a component is not a scattering power of the crystal \"" +
                         crystal.GetName() + "\"");
}

} // namespace

// ------------------------------------------------------------------ driver

void ScatteringData::UpdateStructureFactors() const {
  const long n = CountReflectionsBelowMaxSinThetaOvLambda();
  if (mClockStructFactor > GetMasterClock() && IsNewerThanRadiation(mClockStructFactor)) return;
  CalcSinThetaLambda();
  UpdateGeometricalStructureFactors();
  UpdateScatteringFactors();
  CalcResonantScattFactor();
  UpdateTemperatureFactors();
  UpdateGlobalTemperatureFactor();
  UpdatePositionalErrorFactors();
  UpdateStructureFactorVariance();
  if (mClockStructFactor > mClockGlobalTemperatureFact && mClockStructFactor > mClockGeomStructFact &&
      mClockStructFactor > mClockScattFactorResonant && mClockStructFactor > mClockThermicFact &&
      mClockStructFactor > mClockScattFactor && mClockStructFactor > mClockLuzzatiFactor)
    return;

  mFhklCalcReal.Resize(mNbRefl);
  mFhklCalcImag.Resize(mNbRefl);
  mFhklCalcReal = 0.f;
  mFhklCalcImag = 0.f;
  float* __restrict re = mFhklCalcReal.Data();
  float* __restrict im = mFhklCalcImag.Data();
  for (const auto& entry : mGeomFhklCalcReal) {
    const ScatteringPower* power = entry.first;
    const ZynVector<float>* f = mScatteringFactor.Find(power);
    const ZynVector<float>* t = mTemperatureFactor.Find(power);
    const ZynVector<float>* geomImag = mGeomFhklCalcImag.Find(power);
    if (f == nullptr || t == nullptr || geomImag == nullptr)
      throw MarvaneException("ScatteringData::UpdateStructureFactors(): no scattering or temperature factor for \"" +
                             power->GetName() + "\"");
    const float* gr = entry.second.Data();
    const float* gi = geomImag->Data();
    const float* sf = f->Data();
    const float* tf = t->Data();
    const ZynVector<float>* d = mLuzzatiFactor.Find(power);
    const float* df = (d != nullptr && d->Size() > 0) ? d->Data() : nullptr;
    if (mIgnoreImagScattFact) {
      for (long i = 0; i < n; ++i) {
        const float w = sf[i] * tf[i] * (df != nullptr ? df[i] : 1.f);
        re[i] += gr[i] * w;
        im[i] += gi[i] * w;
      }
    } else {
      const float* fSecond = mFsecond.Find(power);
      const float f2 = fSecond != nullptr ? *fSecond : 0.f;
      for (long i = 0; i < n; ++i) {
        const float w = tf[i] * (df != nullptr ? df[i] : 1.f);
        re[i] += (gr[i] * sf[i] - gi[i] * f2) * w;
        im[i] += (gi[i] * sf[i] + gr[i] * f2) * w;
      }
    }
  }
  UpdateGlobalTemperatureFactor();
  if (mGlobalTemperatureFactor.Size() > 0) {
    const float* g = mGlobalTemperatureFactor.Data();
    for (long i = 0; i < n; ++i) {
      re[i] *= g[i];
      im[i] *= g[i];
    }
  }
  mClockStructFactor.Tick();
}

const ZynVector<float>& ScatteringData::GetFhklReal() const {
  UpdateStructureFactors();
  return mFhklCalcReal;
}

const ZynVector<float>& ScatteringData::GetFhklImag() const {
  UpdateStructureFactors();
  return mFhklCalcImag;
}

const ZynVector<float>& ScatteringData::GetFhklSquared() const {
  UpdateStructureFactors();
  if (mClockStructFactorSq > mClockStructFactor && mFhklCalcSq.Size() == mNbRefl) return mFhklCalcSq;
  const long n = mNbReflUsed;
  mFhklCalcSq.Resize(mNbRefl);
  const float* re = mFhklCalcReal.Data();
  const float* im = mFhklCalcImag.Data();
  float* sq = mFhklCalcSq.Data();
  for (long i = 0; i < n; ++i) sq[i] = re[i] * re[i] + im[i] * im[i];
  for (long i = n; i < mNbRefl; ++i) sq[i] = 0.f;
  mClockStructFactorSq.Tick();
  return mFhklCalcSq;
}

const ZynVector<float>& ScatteringData::GetFhklCalcVariance() const {
  UpdateStructureFactors();
  return mFhklCalcVariance;
}

// ---------------------------------------------------- geometrical structure factors

void ScatteringData::UpdateGeometricalStructureFactors() const {
  const Crystal& crystal = GetCrystal();
  const ScatteringComponentList& list = crystal.GetScatteringComponentList();
  const SpaceGroup& group = crystal.GetSpaceGroup();
  const long n = CountReflectionsBelowMaxSinThetaOvLambda();
  // The terms depend only on the components (with their occupancy
  // corrections, which the distances and so the lattice decide), the group
  // and the reflections.
  if (mClockGeomStructFact > crystal.GetComponentListClock() && mClockGeomStructFact > mClockHKL &&
      mClockGeomStructFact > mClockNbReflUsed && mClockGeomStructFact > group.GetClock() &&
      mClockGeomStructFact > crystal.GetLatticeParClock())
    return;
  const bool tabulated = mUseFastLessPreciseFunc;
  if (tabulated) InitSinCosTables();

  // The powers in use, in the order of the crystal's registry.
  const ObjRegistry<ScatteringPower>& registry = crystal.GetScatteringPowerRegistry();
  const long componentCount = list.GetComponentCount();
  for (long c = 0; c < componentCount; ++c) {
    const ScatteringPower* power = list(c).mpScattPow;
    if (power == nullptr) continue;
    bool known = false;
    for (const ScatteringPower* p : registry) known = known || p == power;
    if (!known) ThrowForeignPower(*power, crystal);
  }
  mPresentPowers.clear();
  for (const ScatteringPower* p : registry) {
    bool used = false;
    for (long c = 0; c < componentCount && !used; ++c) used = list(c).mpScattPow == p;
    if (used) {
      mPresentPowers.push_back(p);
    } else {
      mGeomFhklCalcReal.Erase(p);
      mGeomFhklCalcImag.Erase(p);
    }
  }
  // Entries of powers that left the registry.
  while (const ScatteringPower* gone = FirstKeyNotIn(mGeomFhklCalcReal, mPresentPowers)) {
    mGeomFhklCalcReal.Erase(gone);
    mGeomFhklCalcImag.Erase(gone);
  }

  const bool centric = group.HasInversionCentre();
  const bool offOrigin = centric && !group.IsInversionCentreAtOrigin();
  const SymmetryOperationSet& set = group.GetOperationSet();
  // Half the inversion translation: the positions are taken relative to the centre.
  const float tx = offOrigin ? set.mInversionTranslation[0] / 12.0f * 0.5f : 0.f;
  const float ty = offOrigin ? set.mInversionTranslation[1] / 12.0f * 0.5f : 0.f;
  const float tz = offOrigin ? set.mInversionTranslation[2] / 12.0f * 0.5f : 0.f;
  const int symmetryCount = group.GetSymmetricPositionCount(true, true);
  mWorkPositions.resize(3 * size_t(symmetryCount));

  for (const ScatteringPower* power : mPresentPowers) {
    ZynVector<float>& real = mGeomFhklCalcReal[power];
    ZynVector<float>& imag = mGeomFhklCalcImag[power];
    real.Resize(mNbRefl);
    imag.Resize(mNbRefl);
    real = 0.f;
    imag = 0.f;

    // Every symmetric position of this power's components.
    long positions = 0;
    for (long c = 0; c < componentCount; ++c) {
      const ScatteringComponent& component = list(c);
      if (component.mpScattPow != power) continue;
      float population = component.mOccupancy * component.mDynPopCorr;
      if (centric) population *= 2;
      if (population == 0) continue;
      const int rows =
          group.FillSymmetricPositions(component.mX, component.mY, component.mZ, mWorkPositions.data(), true, true);
      const size_t needed = size_t(positions + rows);
      if (mPosX.size() < needed) {
        const size_t grown = std::max(needed, 2 * mPosX.size());
        for (std::vector<float>* v : {&mPosX, &mPosY, &mPosZ, &mPosQ}) v->resize(grown);
        for (std::vector<int>* v : {&mPosIX, &mPosIY, &mPosIZ}) v->resize(grown);
      }
      for (int r = 0; r < rows; ++r, ++positions) {
        const float x = mWorkPositions[3 * r] - tx;
        const float y = mWorkPositions[3 * r + 1] - ty;
        const float z = mWorkPositions[3 * r + 2] - tz;
        mPosQ[positions] = population;
        if (tabulated) {
          // Rounded to the nearest step, not truncated: truncation shifts
          // every phase by half a step on average and doubles the error.
          mPosIX[positions] = int(std::lrint(kSinCosTableSize * x));
          mPosIY[positions] = int(std::lrint(kSinCosTableSize * y));
          mPosIZ[positions] = int(std::lrint(kSinCosTableSize * z));
        } else {
          mPosX[positions] = Centred(x);
          mPosY[positions] = Centred(y);
          mPosZ[positions] = Centred(z);
        }
      }
    }

    float* re = real.Data();
    float* im = imag.Data();
    // Direct calls, so that each kernel is inlined here as its own loop.
    const auto accumulate = [&](auto acentric) {
      constexpr bool kAcentric = decltype(acentric)::value;
      if (tabulated)
        AccumulateTabulated<kAcentric>(positions, mPosIX.data(), mPosIY.data(), mPosIZ.data(), mPosQ.data(), n,
                                       mIntH32.data(), mIntK32.data(), mIntL32.data(), re, im);
      else
        AccumulateExact<kAcentric>(positions, mPosX.data(), mPosY.data(), mPosZ.data(), mPosQ.data(), n, mH.Data(),
                                   mK.Data(), mL.Data(), re, im);
    };
    if (centric)
      accumulate(std::false_type{});
    else
      accumulate(std::true_type{});
  }

  // Lattice centring: the sum of the phases of the lattice translations, the
  // same for every setting (exact: the translations are whole twelfths).
  const int translations = set.mLatticeTranslationCount;
  if (translations > 1 && !mPresentPowers.empty()) {
    mCentringFactor.resize(size_t(n));
    for (long i = 0; i < n; ++i) {
      float factor = 1.f;
      for (int t = 1; t < translations; ++t) {
        const std::int32_t* lt = set.mLatticeTranslations[t];
        factor += CosTwelfth(mIntH32[i] * lt[0] + mIntK32[i] * lt[1] + mIntL32[i] * lt[2]);
      }
      mCentringFactor[i] = factor;
    }
    for (const ScatteringPower* power : mPresentPowers) {
      float* re = mGeomFhklCalcReal.Find(power)->Data();
      float* im = mGeomFhklCalcImag.Find(power)->Data();
      for (long i = 0; i < n; ++i) re[i] *= mCentringFactor[i];
      if (!centric)
        for (long i = 0; i < n; ++i) im[i] *= mCentringFactor[i];
    }
  }

  // An inversion centre off the origin: the sums are real about the centre,
  // F gains the phase of the centre's position.
  if (offOrigin) {
    const std::int32_t* c = set.mInversionTranslation;
    for (long i = 0; i < n; ++i) {
      float cosPsi, sinPsi;
      CosSinTwentyFourth(mIntH32[i] * c[0] + mIntK32[i] * c[1] + mIntL32[i] * c[2], cosPsi, sinPsi);
      for (const ScatteringPower* power : mPresentPowers) {
        float* re = mGeomFhklCalcReal.Find(power)->Data();
        float* im = mGeomFhklCalcImag.Find(power)->Data();
        im[i] = re[i] * sinPsi;
        re[i] = re[i] * cosPsi;
      }
    }
  }
  mClockGeomStructFact.Tick();
}

// ------------------------------------------------------ per-power factors

bool ScatteringData::IsNewerThanReflectionsAndPowers(const RefinableObjClock& clock) const {
  const Crystal& crystal = GetCrystal();
  return clock > mClockHKL && clock > crystal.GetLatticeParClock() && clock > crystal.GetScatteringPowerClock() &&
         clock > mClockTheta && IsNewerThanRadiation(clock);
}

void ScatteringData::UpdateScatteringFactors() const {
  const Crystal& crystal = GetCrystal();
  if (IsNewerThanReflectionsAndPowers(mClockScattFactor)) return;
  CalcResonantScattFactor();
  mScatteringFactor.Clear();
  for (const ScatteringPower* power : crystal.GetScatteringPowerRegistry()) {
    ZynVector<float>& f = mScatteringFactor[power];
    f = power->GetScatteringFactor(*this);
    const float* fPrime = mFprime.Find(power);
    if (fPrime != nullptr) f += *fPrime;
  }
  mClockScattFactor.Tick();
}

void ScatteringData::CalcResonantScattFactor() const {
  const Crystal& crystal = GetCrystal();
  if (mClockScattFactorResonant > crystal.GetScatteringPowerClock() && IsNewerThanRadiation(mClockScattFactorResonant))
    return;
  mFprime.Clear();
  mFsecond.Clear();
  const ZynVector<float>& wavelength = GetRadiation().GetWavelength();
  if (wavelength.Size() == 0 || wavelength(0) == 0) return;
  for (const ScatteringPower* power : crystal.GetScatteringPowerRegistry()) {
    mFprime[power] = power->GetResonantReal(*this)(0, 0);
    mFsecond[power] = power->GetResonantImag(*this)(0, 0);
  }
  mClockScattFactorResonant.Tick();
}

void ScatteringData::UpdateTemperatureFactors() const {
  const Crystal& crystal = GetCrystal();
  if (IsNewerThanReflectionsAndPowers(mClockThermicFact)) return;
  mTemperatureFactor.Clear();
  for (const ScatteringPower* power : crystal.GetScatteringPowerRegistry())
    mTemperatureFactor[power] = power->GetTemperatureFactor(*this);
  mClockThermicFact.Tick();
}

void ScatteringData::UpdateGlobalTemperatureFactor() const {
  const long n = CountReflectionsBelowMaxSinThetaOvLambda();
  if (mClockGlobalTemperatureFact > GetMasterClock() && IsNewerThanRadiation(mClockGlobalTemperatureFact)) return;
  if (mClockGlobalTemperatureFact > mClockGlobalBiso && mClockGlobalTemperatureFact > mClockTheta &&
      mClockGlobalTemperatureFact > mClockHKL && mClockGlobalTemperatureFact > mClockNbReflUsed)
    return;
  mGlobalTemperatureFactor.Resize(mNbRefl);
  const float* s = mSinThetaLambda.Data();
  float* g = mGlobalTemperatureFactor.Data();
  for (long i = 0; i < n; ++i) g[i] = std::exp(-mGlobalBiso * s[i] * s[i]);
  for (long i = n; i < mNbRefl; ++i) g[i] = 1.f;
  mClockGlobalTemperatureFact.Tick();
}

// ----------------------------------------------------- positional errors

void ScatteringData::UpdatePositionalErrorFactors() const {
  const Crystal& crystal = GetCrystal();
  bool anyError = false;
  for (const auto& entry : mGeomFhklCalcReal) anyError = anyError || entry.first->GetMLError() != 0;
  if (!anyError) {
    // Becoming empty is a change too: F must drop the old factors.
    if (!mLuzzatiFactor.Empty()) {
      mLuzzatiFactor.Clear();
      mClockLuzzatiFactor.Tick();
    }
    return;
  }
  bool changed = mClockTheta > mClockLuzzatiFactor || mClockGeomStructFact > mClockLuzzatiFactor ||
                 mClockNbReflUsed > mClockLuzzatiFactor;
  const ObjRegistry<ScatteringPower>& registry = crystal.GetScatteringPowerRegistry();
  for (const ScatteringPower* power : registry) changed = changed || power->GetMLErrorClock() > mClockLuzzatiFactor;
  if (!changed) return;

  const long n = mNbReflUsed;
  const float* s = mSinThetaLambda.Data();
  for (const ScatteringPower* power : registry) {
    ZynVector<float>& d = mLuzzatiFactor[power];
    const float e = power->GetMLError();
    if (e == 0) {
      d.Resize(0);
      continue;
    }
    d.Resize(mNbRefl);
    const float factor = float(-78.95683520871486 * e * e);
    for (long i = 0; i < n; ++i) d(i) = std::exp(s[i] * factor * s[i]);
    for (long i = n; i < mNbRefl; ++i) d(i) = 1.f;
  }
  // Powers that left the crystal.
  while (const ScatteringPower* gone = FirstKeyNotIn(mLuzzatiFactor, registry)) mLuzzatiFactor.Erase(gone);
  mClockLuzzatiFactor.Tick();
}

void ScatteringData::UpdateStructureFactorVariance() const {
  if (mClockFhklCalcVariance > mClockLuzzatiFactor && mClockFhklCalcVariance > mClockStructFactor) return;
  if (mLuzzatiFactor.Empty()) {
    if (mFhklCalcVariance.Size() > 0) {
      mFhklCalcVariance.Resize(0);
      mClockFhklCalcVariance.Tick();
    }
    return;
  }
  const Crystal& crystal = GetCrystal();
  const ScatteringComponentList& list = crystal.GetScatteringComponentList();
  const int positionCount = crystal.GetSpaceGroup().GetSymmetricPositionCount();
  const ZynVector<int>& epsilon = GetExpectedIntensityFactor();
  const long n = mNbReflUsed;
  bool contributed = false;
  for (const auto& entry : mLuzzatiFactor) {
    const ZynVector<float>& d = entry.second;
    if (d.Size() == 0) continue;
    const ZynVector<float>* f = mScatteringFactor.Find(entry.first);
    if (f == nullptr) continue;
    float population = 0;
    for (long c = 0; c < list.GetComponentCount(); ++c)
      if (list(c).mpScattPow == entry.first) population += list(c).mOccupancy * list(c).mDynPopCorr;
    population *= positionCount;
    if (!contributed) {
      mFhklCalcVariance.Resize(mNbRefl);
      mFhklCalcVariance = 0.f;
      contributed = true;
    }
    float* v = mFhklCalcVariance.Data();
    for (long i = 0; i < n; ++i) {
      const float fi = (*f)(i);
      v[i] += fi * (float(epsilon(i)) * population * fi) * (1 - d(i) * d(i));
    }
  }
  if (!contributed) mFhklCalcVariance.Resize(0);
  mClockFhklCalcVariance.Tick();
}

} // namespace Marvane
