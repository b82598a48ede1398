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
// This file is compiled with -O3 (see the root CMakeLists.txt) for that, and
// each loop is built for SSE2, AVX2 and AVX-512, the form run being chosen at
// run time (refobj/InstructionSet.h).
//
// Exact mode: the phase is formed in turns, t = h x + k y + l z, reduced to a
// quarter turn and its sine and cosine taken from short polynomials accurate
// to single precision. Tabulated mode (an optimisation that allows
// approximations): integer phases in 1/8192 turn index the shared tables.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <iterator>
#include <mutex>
#include <type_traits>

#include "diffraction/ScatteringData.h"
#include "refobj/InstructionSet.h"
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
MARVANE_KERNEL_BODY float RoundToInteger(float x) {
  const float kShift = 12582912.0f;  // 1.5 * 2^23
  return (x + kShift) - kShift;
}

MARVANE_KERNEL_BODY std::uint32_t BitsOf(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

MARVANE_KERNEL_BODY float FloatOf(std::uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// cos and sin of 2 pi t. The quarter turn q nearest to t leaves
// |f| <= 1/8 turn, where the polynomials are good to about 1e-7; q mod 4
// then swaps and negates the two. The swap and the signs are bit operations
// (a mask, the sign bit), not selects: the compiler would otherwise compute
// only the polynomial it needs behind a branch, which does not vectorise.
MARVANE_KERNEL_BODY void CosSinOfTurns(float t, float& c, float& s) {
  const float quarters = 4.0f * t;
  const float q = RoundToInteger(quarters);
  const float x = (quarters - q) * 1.5707963267948966f;
  const std::uint32_t quadrant = std::uint32_t(int(q));
  const float z = x * x;
  const float sinX = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * x + x;
  const float cosX = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
                     0.5f * z + 1.0f;
  const std::uint32_t swap = 0u - (quadrant & 1u);  // every bit set in an odd quadrant
  const std::uint32_t sinBits = BitsOf(sinX), cosBits = BitsOf(cosX);
  s = FloatOf(((sinBits & ~swap) | (cosBits & swap)) ^ ((quadrant & 2u) << 30));
  c = FloatOf(((cosBits & ~swap) | (sinBits & swap)) ^ (((quadrant + 1u) & 2u) << 30));
}

// cos 2 pi t alone, for the centric sums, in about half the operations of
// CosSinOfTurns: the half turn m nearest to t leaves |f| <= 1/2 half turn,
// where one even polynomial in f (fitted to cos pi f, good to about 1e-7) gives
// cos pi f; an odd m negates it. The last bit of 2t + 1.5 * 2^23 is the
// parity of m.
MARVANE_KERNEL_BODY float CosOfTurns(float t) {
  const float kShift = 12582912.0f;  // 1.5 * 2^23
  const float shifted = 2.0f * t + kShift;
  const float f = 2.0f * t - (shifted - kShift);
  const float z = f * f;
  const float cosF =
      ((((-2.4396715685725212e-2f * z + 2.3493756353855133e-1f) * z - 1.3352121114730835f) * z + 4.058709144592285f) *
           z -
       4.934802055358887f) *
          z +
      1.0f;
  return FloatOf(BitsOf(cosF) ^ (BitsOf(shifted) << 31));
}

// R[i] += q cos(2 pi h.x) and, for an acentric group, I[i] += q sin(2 pi h.x)
// for every position and i < n. A centric group's sums are real: im is not
// touched. The choice is made at compile time, so each form stays one
// branch-free loop.
template <bool kAcentric>
MARVANE_KERNEL_BODY void AccumulateExact(long positions, const float* px, const float* py, const float* pz,
                                         const float* pq, long n, const float* __restrict h,
                                         const float* __restrict k, const float* __restrict l, float* __restrict re,
                                         float* __restrict im) {
  for (long p = 0; p < positions; ++p) {
    const float x = px[p], y = py[p], z = pz[p], q = pq[p];
#pragma GCC ivdep
    for (long i = 0; i < n; ++i) {
      const float t = h[i] * x + k[i] * y + l[i] * z;
      if constexpr (kAcentric) {
        float c, s;
        CosSinOfTurns(t, c, s);
        re[i] += q * c;
        im[i] += q * s;
      } else {
        re[i] += q * CosOfTurns(t);
      }
    }
  }
}

// The tabulated sums take a block of reflections at a time and several
// positions per pass over it: the table indices of the block are computed
// first (a vector loop), then the table values are read (scalar loads), then
// added (a vector loop). Blocks are small enough for all three to stay in the
// first-level cache.
constexpr long kTabulatedBlock = 256;

// The table index of every reflection of a block for one position: the phase
// h ix + k iy + l iz in 1/8192 turn, wrapped into the low 13 bits. Computed
// in 16-bit lanes, twice as many per vector as 32-bit ones: the low 13 bits
// of sums and products depend only on the low bits of their operands, so the
// index is the same, negative sums included. With kMirrored an index m of
// the second half turn becomes 8192 - m, whose cosine is the same: the reads
// then stay within the first half of the cosine table, which leaves more of
// the first-level cache to the rest of the loop's data.
template <bool kMirrored>
MARVANE_KERNEL_BODY void TableIndices(std::uint16_t x, std::uint16_t y, std::uint16_t z, long count,
                                      const std::uint16_t* __restrict h, const std::uint16_t* __restrict k,
                                      const std::uint16_t* __restrict l, std::uint16_t* __restrict index) {
  for (long j = 0; j < count; ++j) {
    const std::uint32_t phase = std::uint32_t(h[j]) * x + std::uint32_t(k[j]) * y + std::uint32_t(l[j]) * z;
    const std::int16_t wrapped = std::int16_t(phase & kTableMask);
    if constexpr (kMirrored) {
      // As signed 16-bit lanes (both lie in [0, 8192]): SSE2 has their
      // minimum, not the unsigned one.
      const std::int16_t mirror = std::int16_t(kSinCosTableSize - wrapped);
      index[j] = std::uint16_t(std::min(wrapped, mirror));
    } else {
      index[j] = std::uint16_t(wrapped);
    }
  }
}

// Eight entries, stored as one vector.
MARVANE_KERNEL_BODY void LookUpEight(const float* table, const std::uint16_t* __restrict index,
                                     float* __restrict values) {
  typedef float EightFloats __attribute__((vector_size(32)));
  float a = table[index[0]], b = table[index[1]], c = table[index[2]], d = table[index[3]];
  float e = table[index[4]], f = table[index[5]], g = table[index[6]], h = table[index[7]];
  asm("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d));
  asm("" : "+x"(e), "+x"(f), "+x"(g), "+x"(h));
  const EightFloats v = {a, b, c, d, e, f, g, h};
  std::memcpy(values, &v, sizeof v);
}

// The table entries at count indices (a multiple of 16), by scalar loads: on
// current processors these are faster than a gather instruction or the
// vectoriser's emulation of one, which the empty asm statements keep out.
// Each eight entries are put together and stored as one vector, which the
// adding loop then reads whole (a read that spans two narrower stores still
// in flight stalls until both have reached the cache).
MARVANE_KERNEL_BODY void LookUp(const float* table, const std::uint16_t* __restrict index, long count,
                                float* __restrict values) {
  for (long j = 0; j < count; j += 16) {
    LookUpEight(table, index + j, values + j);
    LookUpEight(table, index + j + 8, values + j + 8);
  }
}

// The same for the pairs, each read as one 64-bit word.
MARVANE_KERNEL_BODY void LookUp(const CosSinPair* table, const std::uint16_t* __restrict index, long count,
                                CosSinPair* __restrict values) {
  static_assert(sizeof(CosSinPair) == sizeof(std::uint64_t), "a pair is one 64-bit word");
  for (long j = 0; j < count; j += 4) {
    std::uint64_t a, b, c, d;
    std::memcpy(&a, table + index[j], sizeof a);
    std::memcpy(&b, table + index[j + 1], sizeof b);
    std::memcpy(&c, table + index[j + 2], sizeof c);
    std::memcpy(&d, table + index[j + 3], sizeof d);
    asm("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d));
    std::memcpy(values + j, &a, sizeof a);
    std::memcpy(values + j + 1, &b, sizeof b);
    std::memcpy(values + j + 2, &c, sizeof c);
    std::memcpy(values + j + 3, &d, sizeof d);
  }
}

// R[j] (and I[j]) += the terms of kTaken positions for j < count, in
// position order: R + q0 v0 + q1 v1 + ... as one expression, so that each
// sum is read and written once per pass.
template <int kTaken, class Entry>
MARVANE_KERNEL_BODY void AddTabulatedTerms(const float* q, const Entry (*values)[kTabulatedBlock], long count,
                                           float* __restrict r, float* __restrict m) {
  for (long j = 0; j < count; ++j) {
    if constexpr (std::is_same_v<Entry, CosSinPair>) {
      float sumRe = r[j], sumIm = m[j];
      for (int t = 0; t < kTaken; ++t) {
        sumRe = sumRe + q[t] * values[t][j].mCos;
        sumIm = sumIm + q[t] * values[t][j].mSin;
      }
      r[j] = sumRe;
      m[j] = sumIm;
    } else {
      float sum = r[j];
      for (int t = 0; t < kTaken; ++t) sum = sum + q[t] * values[t][j];
      r[j] = sum;
    }
  }
}

// The tabulated sums take up to this many positions per pass over a block.
constexpr int kTabulatedPositionsPerPass = 4;

// The same sums as AccumulateExact from the tables, the positions as whole
// 1/8192 steps. Each R[i] (and I[i]) receives the positions' terms in
// position order, as a plain loop over the positions would add them. The
// centric form reads the cosine-only table, which is half the size, and of
// that only the first half (mirrored indices).
template <bool kAcentric>
MARVANE_KERNEL_BODY void AccumulateTabulated(long positions, const int* pix, const int* piy, const int* piz,
                                             const float* pq, long n, const std::uint16_t* __restrict h,
                                             const std::uint16_t* __restrict k, const std::uint16_t* __restrict l,
                                             float* __restrict re, float* __restrict im) {
  using Entry = std::conditional_t<kAcentric, CosSinPair, float>;
  const Entry* table;
  if constexpr (kAcentric) table = gTabulatedCosSin;
  else table = gTabulatedCos;
  constexpr int kPass = kTabulatedPositionsPerPass;
  alignas(64) std::uint16_t index[kPass][kTabulatedBlock];
  alignas(64) Entry values[kPass][kTabulatedBlock];
  for (long first = 0; first < n; first += kTabulatedBlock) {
    const long count = std::min(kTabulatedBlock, n - first);
    const long padded = (count + 15) & ~15L;  // the look-ups take sixteen at a time
    float* __restrict r = re + first;
    float* __restrict m = im + first;
    for (long p = 0; p < positions; p += kPass) {
      const int taken = int(std::min<long>(kPass, positions - p));
      for (int t = 0; t < taken; ++t) {
        TableIndices<!kAcentric>(std::uint16_t(pix[p + t]), std::uint16_t(piy[p + t]), std::uint16_t(piz[p + t]),
                                 count, h + first, k + first, l + first, index[t]);
        for (long j = count; j < padded; ++j) index[t][j] = 0;
        LookUp(table, index[t], padded, values[t]);
      }
      static_assert(kPass == 4, "one case per number of positions taken");
      switch (taken) {
      case 4: AddTabulatedTerms<4>(pq + p, values, count, r, m); break;
      case 3: AddTabulatedTerms<3>(pq + p, values, count, r, m); break;
      case 2: AddTabulatedTerms<2>(pq + p, values, count, r, m); break;
      default: AddTabulatedTerms<1>(pq + p, values, count, r, m); break;
      }
    }
  }
}

MARVANE_VECTOR_KERNEL(ExactCentricKernel, AccumulateExact<false>);
MARVANE_VECTOR_KERNEL(ExactAcentricKernel, AccumulateExact<true>);
MARVANE_VECTOR_KERNEL_256(TabulatedCentricKernel, AccumulateTabulated<false>);
MARVANE_VECTOR_KERNEL_256(TabulatedAcentricKernel, AccumulateTabulated<true>);

// One scattering power's share of F: its geometrical sums times its
// scattering, temperature and positional-error factors (the last may be
// absent), with or without the resonant term fSecond.
struct PowerTerms {
  const float* geometricalRe;
  const float* geometricalIm;
  const float* scattering;
  const float* temperature;
  const float* positionalError;  // null: no positional error
  float fSecond;
};

template <bool kResonant, bool kPositionalError>
MARVANE_KERNEL_BODY void AddPowerTerms(const PowerTerms& t, long n, float* __restrict re, float* __restrict im) {
  const float* __restrict gRe = t.geometricalRe;
  const float* __restrict gIm = t.geometricalIm;
  const float* __restrict f = t.scattering;
  const float* __restrict b = t.temperature;
  const float* __restrict e = t.positionalError;
  const float fSecond = t.fSecond;
  for (long i = 0; i < n; ++i) {
    if constexpr (kResonant) {
      const float w = kPositionalError ? b[i] * e[i] : b[i];
      re[i] += (gRe[i] * f[i] - gIm[i] * fSecond) * w;
      im[i] += (gIm[i] * f[i] + gRe[i] * fSecond) * w;
    } else {
      const float w = kPositionalError ? f[i] * b[i] * e[i] : f[i] * b[i];
      re[i] += gRe[i] * w;
      im[i] += gIm[i] * w;
    }
  }
}

// The loop above with its two choices made once, outside it.
template <bool kResonant>
MARVANE_KERNEL_BODY void AddPower(const PowerTerms* terms, long n, float* re, float* im) {
  if (terms->positionalError != nullptr)
    AddPowerTerms<kResonant, true>(*terms, n, re, im);
  else
    AddPowerTerms<kResonant, false>(*terms, n, re, im);
}

MARVANE_VECTOR_KERNEL(AddPowerKernel, AddPower<false>);
MARVANE_VECTOR_KERNEL(AddResonantPowerKernel, AddPower<true>);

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
  if (mStructureFactorClock > GetMasterClock() && IsNewerThanRadiation(mStructureFactorClock)) return;
  CalcSinThetaLambda();
  UpdateGeometricalStructureFactors();
  UpdateScatteringFactors();
  CalcResonantScattFactor();
  UpdateTemperatureFactors();
  UpdateGlobalTemperatureFactor();
  UpdatePositionalErrorFactors();
  UpdateStructureFactorVariance();
  if (mStructureFactorClock > mGlobalTemperatureFactorClock && mStructureFactorClock > mGeometricalSumsClock &&
      mStructureFactorClock > mResonantTermsClock && mStructureFactorClock > mTemperatureFactorsClock &&
      mStructureFactorClock > mScatteringFactorsByPowerClock && mStructureFactorClock > mPositionalErrorFactorClock)
    return;

  mStructureFactorReal.Resize(mReflectionCount);
  mStructureFactorImag.Resize(mReflectionCount);
  mStructureFactorReal = 0.f;
  mStructureFactorImag = 0.f;
  float* __restrict re = mStructureFactorReal.Data();
  float* __restrict im = mStructureFactorImag.Data();
  for (const auto& entry : mGeometricalSumsRealByPower) {
    const ScatteringPower* power = entry.first;
    const ZynVector<float>* scatteringEntry = mScatteringFactorsByPower.Find(power);
    const ZynVector<float>* temperatureEntry = mTemperatureFactorsByPower.Find(power);
    const ZynVector<float>* imagTable = mGeometricalSumsImaginaryByPower.Find(power);
    if (scatteringEntry == nullptr || temperatureEntry == nullptr || imagTable == nullptr)
      throw MarvaneException("ScatteringData::UpdateStructureFactors(): no scattering or temperature factor for \"" +
                             power->GetName() + "\"");
    const float* geometricalRe = entry.second.Data();
    const float* geometricalIm = imagTable->Data();
    const float* scattering = scatteringEntry->Data();
    const float* temperature = temperatureEntry->Data();
    const ZynVector<float>* errorEntry = mPositionalErrorFactor.Find(power);
    const float* positionalError = (errorEntry != nullptr && errorEntry->Size() > 0) ? errorEntry->Data() : nullptr;
    const float* fSecondEntry = mIgnoreImaginaryScattering ? nullptr : mFsecond.Find(power);
    const float fSecond = fSecondEntry != nullptr ? *fSecondEntry : 0.f;
    const PowerTerms terms{geometricalRe, geometricalIm, scattering, temperature, positionalError, fSecond};
    if (mIgnoreImaginaryScattering)
      RunVectorKernel<AddPowerKernel>(&terms, n, re, im);
    else
      RunVectorKernel<AddResonantPowerKernel>(&terms, n, re, im);
  }
  UpdateGlobalTemperatureFactor();
  if (mGlobalTemperatureFactor.Size() > 0) {
    const float* g = mGlobalTemperatureFactor.Data();
    for (long i = 0; i < n; ++i) {
      re[i] *= g[i];
      im[i] *= g[i];
    }
  }
  mStructureFactorClock.Tick();
}

const ZynVector<float>& ScatteringData::GetFhklReal() const {
  UpdateStructureFactors();
  return mStructureFactorReal;
}

const ZynVector<float>& ScatteringData::GetFhklImag() const {
  UpdateStructureFactors();
  return mStructureFactorImag;
}

const ZynVector<float>& ScatteringData::GetFhklSquared() const {
  UpdateStructureFactors();
  if (mStructureFactorSquaredClock > mStructureFactorClock && mStructureFactorSquared.Size() == mReflectionCount)
    return mStructureFactorSquared;
  const long n = mReflectionCountBelowLimit;
  mStructureFactorSquared.Resize(mReflectionCount);
  const float* re = mStructureFactorReal.Data();
  const float* im = mStructureFactorImag.Data();
  float* sq = mStructureFactorSquared.Data();
  for (long i = 0; i < n; ++i) sq[i] = re[i] * re[i] + im[i] * im[i];
  for (long i = n; i < mReflectionCount; ++i) sq[i] = 0.f;
  mStructureFactorSquaredClock.Tick();
  return mStructureFactorSquared;
}

const ZynVector<float>& ScatteringData::GetFhklCalcVariance() const {
  UpdateStructureFactors();
  return mStructureFactorVariance;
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
  if (mGeometricalSumsClock > crystal.GetComponentListClock() && mGeometricalSumsClock > mHKLClock &&
      mGeometricalSumsClock > mReflectionCountBelowLimitClock && mGeometricalSumsClock > group.GetClock() &&
      mGeometricalSumsClock > crystal.GetLatticeParClock())
    return;
  const bool tabulated = mUseApproximations;
  if (tabulated) InitSinCosTables();

  // The powers in use, in the order of the crystal's registry.
  const ObjRegistry<ScatteringPower>& registry = crystal.GetScatteringPowerRegistry();
  const long componentCount = list.GetComponentCount();
  for (long c = 0; c < componentCount; ++c) {
    const ScatteringPower* power = list(c).mpScatteringPower;
    if (power == nullptr) continue;
    bool known = false;
    for (const ScatteringPower* p : registry) known = known || p == power;
    if (!known) ThrowForeignPower(*power, crystal);
  }
  mPresentPowers.clear();
  for (const ScatteringPower* p : registry) {
    bool used = false;
    for (long c = 0; c < componentCount && !used; ++c) used = list(c).mpScatteringPower == p;
    if (used) {
      mPresentPowers.push_back(p);
    } else {
      mGeometricalSumsRealByPower.Erase(p);
      mGeometricalSumsImaginaryByPower.Erase(p);
    }
  }
  // Entries of powers that left the registry.
  while (const ScatteringPower* gone = FirstKeyNotIn(mGeometricalSumsRealByPower, mPresentPowers)) {
    mGeometricalSumsRealByPower.Erase(gone);
    mGeometricalSumsImaginaryByPower.Erase(gone);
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
    ZynVector<float>& real = mGeometricalSumsRealByPower[power];
    ZynVector<float>& imag = mGeometricalSumsImaginaryByPower[power];
    real.Resize(mReflectionCount);
    imag.Resize(mReflectionCount);
    real = 0.f;
    imag = 0.f;

    // Every symmetric position of this power's components.
    long positions = 0;
    for (long c = 0; c < componentCount; ++c) {
      const ScatteringComponent& component = list(c);
      if (component.mpScatteringPower != power) continue;
      float population = component.mOccupancy * component.mOccupancyCorrection;
      if (centric) population *= 2;
      if (population == 0) continue;
      const int rows =
          group.FillSymmetricPositions(component.mX, component.mY, component.mZ, mWorkPositions.data(), true, true);
      const size_t needed = size_t(positions + rows);
      if (mPositionX.size() < needed) {
        const size_t grown = std::max(needed, 2 * mPositionX.size());
        for (std::vector<float>* v : {&mPositionX, &mPositionY, &mPositionZ, &mPositionPopulation}) v->resize(grown);
        for (std::vector<int>* v : {&mPositionStepsX, &mPositionStepsY, &mPositionStepsZ}) v->resize(grown);
      }
      for (int r = 0; r < rows; ++r, ++positions) {
        const float x = mWorkPositions[3 * r] - tx;
        const float y = mWorkPositions[3 * r + 1] - ty;
        const float z = mWorkPositions[3 * r + 2] - tz;
        mPositionPopulation[positions] = population;
        if (tabulated) {
          // Rounded to the nearest step, not truncated: truncation shifts
          // every phase by half a step on average and doubles the error.
          mPositionStepsX[positions] = int(std::lrint(kSinCosTableSize * x));
          mPositionStepsY[positions] = int(std::lrint(kSinCosTableSize * y));
          mPositionStepsZ[positions] = int(std::lrint(kSinCosTableSize * z));
        } else {
          mPositionX[positions] = Centred(x);
          mPositionY[positions] = Centred(y);
          mPositionZ[positions] = Centred(z);
        }
      }
    }

    float* re = real.Data();
    float* im = imag.Data();
    const int* ix = mPositionStepsX.data();
    const int* iy = mPositionStepsY.data();
    const int* iz = mPositionStepsZ.data();
    const float* x = mPositionX.data();
    const float* y = mPositionY.data();
    const float* z = mPositionZ.data();
    const float* q = mPositionPopulation.data();
    const std::uint16_t* ih = mIntH16.data();
    const std::uint16_t* ik = mIntK16.data();
    const std::uint16_t* il = mIntL16.data();
    const float* h = mH.Data();
    const float* k = mK.Data();
    const float* l = mL.Data();
    if (tabulated && centric)
      RunVectorKernel<TabulatedCentricKernel>(positions, ix, iy, iz, q, n, ih, ik, il, re, im);
    else if (tabulated)
      RunVectorKernel<TabulatedAcentricKernel>(positions, ix, iy, iz, q, n, ih, ik, il, re, im);
    else if (centric)
      RunVectorKernel<ExactCentricKernel>(positions, x, y, z, q, n, h, k, l, re, im);
    else
      RunVectorKernel<ExactAcentricKernel>(positions, x, y, z, q, n, h, k, l, re, im);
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
      float* re = mGeometricalSumsRealByPower.Find(power)->Data();
      float* im = mGeometricalSumsImaginaryByPower.Find(power)->Data();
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
        float* re = mGeometricalSumsRealByPower.Find(power)->Data();
        float* im = mGeometricalSumsImaginaryByPower.Find(power)->Data();
        im[i] = re[i] * sinPsi;
        re[i] = re[i] * cosPsi;
      }
    }
  }
  mGeometricalSumsClock.Tick();
}

// ------------------------------------------------------ per-power factors

bool ScatteringData::IsNewerThanReflectionsAndPowers(const RefinableObjClock& clock) const {
  const Crystal& crystal = GetCrystal();
  return clock > mHKLClock && clock > crystal.GetLatticeParClock() && clock > crystal.GetScatteringPowerClock() &&
         clock > mBraggAngleClock && IsNewerThanRadiation(clock);
}

void ScatteringData::UpdateScatteringFactors() const {
  const Crystal& crystal = GetCrystal();
  if (IsNewerThanReflectionsAndPowers(mScatteringFactorsByPowerClock)) return;
  CalcResonantScattFactor();
  mScatteringFactorsByPower.Clear();
  for (const ScatteringPower* power : crystal.GetScatteringPowerRegistry()) {
    ZynVector<float>& f = mScatteringFactorsByPower[power];
    f = power->GetScatteringFactor(*this);
    const float* fPrime = mFprime.Find(power);
    if (fPrime != nullptr) f += *fPrime;
  }
  mScatteringFactorsByPowerClock.Tick();
}

void ScatteringData::CalcResonantScattFactor() const {
  const Crystal& crystal = GetCrystal();
  if (mResonantTermsClock > crystal.GetScatteringPowerClock() && IsNewerThanRadiation(mResonantTermsClock)) return;
  mFprime.Clear();
  mFsecond.Clear();
  const ZynVector<float>& wavelength = GetRadiation().GetWavelength();
  if (wavelength.Size() == 0 || wavelength(0) == 0) return;
  for (const ScatteringPower* power : crystal.GetScatteringPowerRegistry()) {
    mFprime[power] = power->GetResonantReal(*this)(0, 0);
    mFsecond[power] = power->GetResonantImag(*this)(0, 0);
  }
  mResonantTermsClock.Tick();
}

void ScatteringData::UpdateTemperatureFactors() const {
  const Crystal& crystal = GetCrystal();
  if (IsNewerThanReflectionsAndPowers(mTemperatureFactorsClock)) return;
  mTemperatureFactorsByPower.Clear();
  for (const ScatteringPower* power : crystal.GetScatteringPowerRegistry())
    mTemperatureFactorsByPower[power] = power->GetTemperatureFactor(*this);
  mTemperatureFactorsClock.Tick();
}

void ScatteringData::UpdateGlobalTemperatureFactor() const {
  const long n = CountReflectionsBelowMaxSinThetaOvLambda();
  if (mGlobalTemperatureFactorClock > GetMasterClock() && IsNewerThanRadiation(mGlobalTemperatureFactorClock)) return;
  if (mGlobalTemperatureFactorClock > mGlobalBisoClock && mGlobalTemperatureFactorClock > mBraggAngleClock &&
      mGlobalTemperatureFactorClock > mHKLClock && mGlobalTemperatureFactorClock > mReflectionCountBelowLimitClock)
    return;
  mGlobalTemperatureFactor.Resize(mReflectionCount);
  const float* s = mSinThetaLambda.Data();
  float* g = mGlobalTemperatureFactor.Data();
  for (long i = 0; i < n; ++i) g[i] = std::exp(-mGlobalBiso * s[i] * s[i]);
  for (long i = n; i < mReflectionCount; ++i) g[i] = 1.f;
  mGlobalTemperatureFactorClock.Tick();
}

// ----------------------------------------------------- positional errors

void ScatteringData::UpdatePositionalErrorFactors() const {
  const Crystal& crystal = GetCrystal();
  bool anyError = false;
  for (const auto& entry : mGeometricalSumsRealByPower) anyError = anyError || entry.first->GetMLError() != 0;
  if (!anyError) {
    // Becoming empty is a change too: F must drop the old factors.
    if (!mPositionalErrorFactor.Empty()) {
      mPositionalErrorFactor.Clear();
      mPositionalErrorFactorClock.Tick();
    }
    return;
  }
  bool changed = mBraggAngleClock > mPositionalErrorFactorClock ||
                 mGeometricalSumsClock > mPositionalErrorFactorClock ||
                 mReflectionCountBelowLimitClock > mPositionalErrorFactorClock;
  const ObjRegistry<ScatteringPower>& registry = crystal.GetScatteringPowerRegistry();
  for (const ScatteringPower* power : registry)
    changed = changed || power->GetMLErrorClock() > mPositionalErrorFactorClock;
  if (!changed) return;

  const long n = mReflectionCountBelowLimit;
  const float* s = mSinThetaLambda.Data();
  for (const ScatteringPower* power : registry) {
    ZynVector<float>& errorFactor = mPositionalErrorFactor[power];
    const float error = power->GetMLError();
    if (error == 0) {
      errorFactor.Resize(0);
      continue;
    }
    errorFactor.Resize(mReflectionCount);
    const float factor = float(-78.95683520871486 * error * error);
    for (long i = 0; i < n; ++i) errorFactor(i) = std::exp(s[i] * factor * s[i]);
    for (long i = n; i < mReflectionCount; ++i) errorFactor(i) = 1.f;
  }
  // Powers that left the crystal.
  while (const ScatteringPower* gone = FirstKeyNotIn(mPositionalErrorFactor, registry))
    mPositionalErrorFactor.Erase(gone);
  mPositionalErrorFactorClock.Tick();
}

void ScatteringData::UpdateStructureFactorVariance() const {
  if (mStructureFactorVarianceClock > mPositionalErrorFactorClock &&
      mStructureFactorVarianceClock > mStructureFactorClock)
    return;
  if (mPositionalErrorFactor.Empty()) {
    if (mStructureFactorVariance.Size() > 0) {
      mStructureFactorVariance.Resize(0);
      mStructureFactorVarianceClock.Tick();
    }
    return;
  }
  const Crystal& crystal = GetCrystal();
  const ScatteringComponentList& list = crystal.GetScatteringComponentList();
  const int positionCount = crystal.GetSpaceGroup().GetSymmetricPositionCount();
  const ZynVector<int>& epsilon = GetExpectedIntensityFactor();
  const long n = mReflectionCountBelowLimit;
  bool contributed = false;
  for (const auto& entry : mPositionalErrorFactor) {
    const ZynVector<float>& errorFactor = entry.second;
    if (errorFactor.Size() == 0) continue;
    const ZynVector<float>* scattering = mScatteringFactorsByPower.Find(entry.first);
    if (scattering == nullptr) continue;
    float population = 0;
    for (long c = 0; c < list.GetComponentCount(); ++c)
      if (list(c).mpScatteringPower == entry.first) population += list(c).mOccupancy * list(c).mOccupancyCorrection;
    population *= positionCount;
    if (!contributed) {
      mStructureFactorVariance.Resize(mReflectionCount);
      mStructureFactorVariance = 0.f;
      contributed = true;
    }
    float* v = mStructureFactorVariance.Data();
    for (long i = 0; i < n; ++i) {
      const float fi = (*scattering)(i);
      v[i] += fi * (float(epsilon(i)) * population * fi) * (1 - errorFactor(i) * errorFactor(i));
    }
  }
  if (!contributed) mStructureFactorVariance.Resize(0);
  mStructureFactorVarianceClock.Tick();
}

} // namespace Marvane
