// ScatteringData: a list of reflections (h, k, l) of one crystal seen with one
// radiation, with sin(theta)/lambda, the Bragg angles, multiplicities and the
// calculated structure factors. It is the abstract base of the single-crystal
// data set and of the crystalline-phase component of a powder pattern.
//
// Source files: ScatteringData.cpp (the reflection list: generation, sorting,
// grouping, absences, sin(theta)/lambda, printing) and StructureFactors.cpp
// (the structure-factor calculation and its partial terms).
//
// Every computed vector carries its own clock and is recomputed lazily, on
// access, only when one of its inputs changed; a result whose clock is newer
// than the object's master clock is returned at once. So one optimisation
// trial that moves an atom recomputes the geometrical terms and F, but not
// the scattering factors, temperature factors or sin(theta)/lambda.
//
// What a derived class must do:
//  - Return its radiation from GetRadiation() for the whole life of the
//    object. The caches compare their clocks with the radiation's master
//    clock themselves, but making the radiation a sub-object (AddSubObject)
//    also lets optimisers and the XML layer reach it.
//  - Change the reflection list only through SetHKL, GenHKLFullSpace or
//    SortReflections. A class that writes mH, mK, mL (and mMultiplicity)
//    itself must set mReflectionCount and then call PrepareReflectionArrays,
//    which ticks the HKL clock that every cached result depends on.
//  - An override of SortReflections must call this class's version first and
//    reorder its own per-reflection data with the index it returns (the old
//    position of every kept reflection, in the new order).
//  - Results computed from the structure factors should be cached against
//    GetStructureFactorClock() (or GetFhklSquaredClock()), the HKL clock and
//    GetReflectionCountBelowLimitClock(): only the first
//    CountReflectionsBelowMaxSinThetaOvLambda() reflections are computed, the
//    others hold 0.
//  - Overrides of EnterOptimization and LeaveOptimization must call these,
//    which switch the tabulated phase factors on and off.
#pragma once

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "diffraction/Radiation.h"
#include "refobj/RefinableObj.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/vector/ZynVector.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"

namespace Marvane {

// A small table keyed by scattering power that keeps its insertion order, so
// that sums over powers (and printed columns) come out in the same order in
// every run. Entries are updated in place: refreshing a vector of the same
// length allocates nothing.
template <class T>
class ScatteringPowerTable {
public:
  using Entry = std::pair<const ScatteringPower*, T>;

  T* Find(const ScatteringPower* power) {
    for (Entry& e : mEntries)
      if (e.first == power) return &e.second;
    return nullptr;
  }
  const T* Find(const ScatteringPower* power) const {
    for (const Entry& e : mEntries)
      if (e.first == power) return &e.second;
    return nullptr;
  }
  // The entry of power, appended (value-initialised) when missing.
  T& operator[](const ScatteringPower* power) {
    if (T* found = Find(power)) return *found;
    mEntries.emplace_back(power, T());
    return mEntries.back().second;
  }
  void Erase(const ScatteringPower* power) {
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
      if (it->first == power) {
        mEntries.erase(it);
        return;
      }
  }
  void Clear() { mEntries.clear(); }
  bool Empty() const { return mEntries.empty(); }
  long Size() const { return static_cast<long>(mEntries.size()); }
  typename std::vector<Entry>::iterator begin() { return mEntries.begin(); }
  typename std::vector<Entry>::iterator end() { return mEntries.end(); }
  typename std::vector<Entry>::const_iterator begin() const { return mEntries.begin(); }
  typename std::vector<Entry>::const_iterator end() const { return mEntries.end(); }

private:
  std::vector<Entry> mEntries;
};

// The tabulated phase factors shared by every data object: 8192 steps per
// turn. Built once, by the first structure-factor calculation that runs with
// approximations allowed (it prints "Init tabulated sin and cosine
// functions."), and kept until the program ends. Safe to call from several
// threads.
constexpr int kSinCosTableSize = 8192;
constexpr float kSinCosTableStepFactor = 1303.7972f;  // 8192 / (2 pi)
struct CosSinPair {
  float mCos;
  float mSin;
};
void InitSinCosTables();
bool SinCosTablesExist();
// Entry i: cos(i / 1303.7972); the pair table also holds the sine.
const float* GetTabulatedCos();
const CosSinPair* GetTabulatedCosSin();

class ScatteringData : virtual public RefinableObj {
public:
  // No reflections, no crystal, limit 10 1/Angstrom, the "Global Biso"
  // parameter (fixed) and the clock links.
  ScatteringData();
  // Takes the source's crystal (and registers with it, so that the copy's
  // results follow the crystal), flags, limit, "Global Biso" value and
  // reflection list with its multiplicities; clocks and parameter of its own.
  ScatteringData(const ScatteringData& old);
  ScatteringData& operator=(const ScatteringData&) = delete;
  ~ScatteringData() override;

  // ------------------------------------------------------- derived classes
  virtual ScatteringData* CreateCopy() const = 0;
  virtual const Radiation& GetRadiation() const = 0;

  // ----------------------------------------------------- reflection list
  // Replaces the list (multiplicities 1), ticks the HKL clock and prepares
  // the reflection arrays.
  virtual void SetHKL(const ZynVector<float>& h, const ZynVector<float>& k, const ZynVector<float>& l);
  // Every reflection up to maxTheta (radians, > 0) of the full sphere,
  // sorted by sin(theta)/lambda, without (000) and without the
  // systematically absent ones. With useMultiplicity the equivalent
  // reflections are merged into one representative (Friedel mates too when
  // the group is centrosymmetric or the imaginary part is ignored) carrying
  // the count. Throws MarvaneException without a wavelength (> 0.01) or a
  // crystal, and when the list would be unreasonably long.
  virtual void GenHKLFullSpace(float maxTheta, bool useMultiplicity);
  // Sorts by ascending sin(theta)/lambda, drops a leading (000) and, with
  // maxTheta > 0, every reflection from sin(maxTheta)/lambda on. Returns the
  // old position of every kept reflection, in the new order.
  virtual ZynVector<long> SortReflections(float maxTheta);
  // Drops the systematically absent reflections; returns the old positions
  // of the kept ones.
  ZynVector<long> RemoveAbsentReflections();
  // Integer and 2 pi copies of the indices, the expected intensity factors,
  // structure-factor vectors of the right length; ticks the HKL clock.
  virtual void PrepareReflectionArrays();

  long GetReflectionCount() const { return mReflectionCount; }
  const ZynVector<float>& GetH() const { return mH; }
  const ZynVector<float>& GetK() const { return mK; }
  const ZynVector<float>& GetL() const { return mL; }
  const ZynVector<long>& GetIntH() const { return mIntH; }
  const ZynVector<long>& GetIntK() const { return mIntK; }
  const ZynVector<long>& GetIntL() const { return mIntL; }
  // Number of reflections of the full sphere each listed one stands for.
  const ZynVector<int>& GetMultiplicity() const { return mMultiplicity; }
  // Per reflection, the number of rotation matrices of the group that leave
  // it unchanged (brought up to date with the space group first).
  const ZynVector<int>& GetExpectedIntensityFactor() const;
  const RefinableObjClock& GetHKLClock() const { return mHKLClock; }

  // ------------------------------------------------- crystal and radiation
  // Binds the data to crystal: a sub-object of this one, this one its client,
  // its lattice clock a child of the master clock; the geometrical and
  // structure-factor caches are invalidated. A previous crystal is released.
  virtual void SetCrystal(Crystal& crystal);
  bool HasCrystal() const { return mpCrystal != nullptr; }
  // Throws MarvaneException when no crystal is set.
  const Crystal& GetCrystal() const;
  Crystal& GetCrystal();
  ZynVector<float> GetWavelength() const { return GetRadiation().GetWavelength(); }
  long GetRadiationType() const { return GetRadiation().GetRadiationType(); }

  // ------------------------------------------------- sin(theta)/lambda, theta
  // Brings X, Y, Z, sin(theta)/lambda and theta up to date. Throws
  // MarvaneException without a crystal, without reflections or with a
  // wavelength that is not > 0 (then nothing is modified).
  virtual void CalcSinThetaLambda() const;
  // Orthonormal reciprocal-space coordinates B (h, k, l), 1/Angstrom.
  const ZynVector<float>& GetOrthonormalX() const;
  const ZynVector<float>& GetOrthonormalY() const;
  const ZynVector<float>& GetOrthonormalZ() const;
  // 1/(2d) in 1/Angstrom, and the Bragg angles in radians (pi where
  // lambda sin(theta)/lambda exceeds 1); both brought up to date first.
  const ZynVector<float>& GetSinThetaOverLambda() const;
  const ZynVector<float>& GetBraggAngles() const;
  const RefinableObjClock& GetBraggAngleClock() const { return mBraggAngleClock; }

  // ---------------------------------------------------- the sin(theta)/lambda limit
  // The limit of the reflections used in calculations; ticks nothing (the
  // count below notices the change).
  virtual void SetMaxSinThetaOvLambda(float max);
  float GetMaxSinThetaOvLambda() const { return mMaxSinThetaOvLambda; }
  // The number of leading reflections with sin(theta)/lambda not above the
  // limit (the list is sorted); ticks its clock when it changes.
  long CountReflectionsBelowMaxSinThetaOvLambda() const;
  const RefinableObjClock& GetReflectionCountBelowLimitClock() const { return mReflectionCountBelowLimitClock; }

  // ---------------------------------------------------- structure factors
  // Each brings the structure factors up to date first.
  const ZynVector<float>& GetFhklReal() const;
  const ZynVector<float>& GetFhklImag() const;
  const ZynVector<float>& GetFhklSquared() const;
  // The variance of F from the positional errors ("ML Error") of the
  // scattering powers; empty when no power has one.
  const ZynVector<float>& GetFhklCalcVariance() const;
  // The driver: recomputes only the partial terms whose inputs changed.
  void UpdateStructureFactors() const;
  // f' and f'' of every power of the crystal at the current wavelength;
  // nothing when the wavelength is exactly 0.
  virtual void CalcResonantScattFactor() const;

  void SetIgnoreImagScattFact(bool ignore);
  bool GetIgnoreImagScattFact() const { return mIgnoreImaginaryScattering; }
  float GetGlobalBiso() const { return mGlobalBiso; }
  // True between EnterOptimization(true) and LeaveOptimization: the phase
  // factors then come from the 8192-step tables.
  bool IsUsingApproximations() const { return mUseApproximations; }

  // The partial terms, keyed by scattering power (read-only, for derived
  // classes, reports and tests).
  const ScatteringPowerTable<float>& GetFPrimeTable() const { return mFprime; }
  const ScatteringPowerTable<float>& GetFSecondTable() const { return mFsecond; }
  const ScatteringPowerTable<ZynVector<float>>& GetScatteringFactorTable() const { return mScatteringFactorsByPower; }
  const ScatteringPowerTable<ZynVector<float>>& GetTemperatureFactorTable() const { return mTemperatureFactorsByPower; }
  const ScatteringPowerTable<ZynVector<float>>& GetGeometricalRealTable() const { return mGeometricalSumsRealByPower; }
  const ScatteringPowerTable<ZynVector<float>>& GetGeometricalImagTable() const { return mGeometricalSumsImaginaryByPower; }
  const ScatteringPowerTable<ZynVector<float>>& GetPositionalErrorTable() const { return mPositionalErrorFactor; }
  const ZynVector<float>& GetGlobalTemperatureFactor() const { return mGlobalTemperatureFactor; }

  const RefinableObjClock& GetStructureFactorClock() const { return mStructureFactorClock; }
  const RefinableObjClock& GetFhklSquaredClock() const { return mStructureFactorSquaredClock; }
  const RefinableObjClock& GetGeometricalStructureFactorClock() const { return mGeometricalSumsClock; }
  const RefinableObjClock& GetScatteringFactorClock() const { return mScatteringFactorsByPowerClock; }
  const RefinableObjClock& GetResonantTermClock() const { return mResonantTermsClock; }
  const RefinableObjClock& GetTemperatureFactorClock() const { return mTemperatureFactorsClock; }
  const RefinableObjClock& GetGlobalBisoClock() const { return mGlobalBisoClock; }
  const RefinableObjClock& GetGlobalTemperatureFactorClock() const { return mGlobalTemperatureFactorClock; }
  const RefinableObjClock& GetPositionalErrorClock() const { return mPositionalErrorFactorClock; }
  const RefinableObjClock& GetFhklVarianceClock() const { return mStructureFactorVarianceClock; }

  // ------------------------------------------------------------- printing
  // The reflection table: H K L |F|^2 Re(F) Im(F) theta (degrees) 1/2d.
  virtual void PrintFhkl(std::ostream& os) const;
  // The same with the contribution of every scattering power.
  virtual void PrintFhklDetail(std::ostream& os) const;

  // ---------------------------------------------------------- optimisation
  // allowApproximations switches the tabulated phase factors on for the run;
  // a change of the flag invalidates the geometrical and F caches.
  void EnterOptimization(bool allowApproximations = false, bool second = false) override;
  void LeaveOptimization() override;

protected:
  // The partial updates of the structure-factor driver, in its order.
  void UpdateGeometricalStructureFactors() const;
  void UpdateScatteringFactors() const;
  void UpdateTemperatureFactors() const;
  void UpdateGlobalTemperatureFactor() const;
  void UpdatePositionalErrorFactors() const;
  void UpdateStructureFactorVariance() const;
  // The clocks that every cache of the radiation depends on.
  bool IsNewerThanRadiation(const RefinableObjClock& clock) const;
  // The clocks of the per-power factors: the reflections, the lattice, the
  // powers, the angles and the radiation.
  bool IsNewerThanReflectionsAndPowers(const RefinableObjClock& clock) const;

  long mReflectionCount = 0;
  ZynVector<float> mH, mK, mL;
  ZynVector<long> mIntH, mIntK, mIntL;
  mutable ZynVector<float> mX, mY, mZ;
  ZynVector<int> mMultiplicity;
  mutable ZynVector<int> mExpectedIntensityFactor;
  mutable ZynVector<float> mStructureFactorReal, mStructureFactorImag, mStructureFactorSquared;
  Crystal* mpCrystal = nullptr;
  float mGlobalBiso = 0;
  mutable ZynVector<float> mGlobalTemperatureFactor;
  bool mUseApproximations = false;
  mutable ZynVector<float> mSinThetaLambda;
  mutable ZynVector<float> mTheta;

  mutable ScatteringPowerTable<float> mFprime;
  mutable ScatteringPowerTable<float> mFsecond;
  mutable ScatteringPowerTable<ZynVector<float>> mTemperatureFactorsByPower;
  mutable ScatteringPowerTable<ZynVector<float>> mScatteringFactorsByPower;
  mutable ScatteringPowerTable<ZynVector<float>> mGeometricalSumsRealByPower;
  mutable ScatteringPowerTable<ZynVector<float>> mGeometricalSumsImaginaryByPower;

  RefinableObjClock mHKLClock;
  mutable RefinableObjClock mStructureFactorClock;
  mutable RefinableObjClock mStructureFactorSquaredClock;
  mutable RefinableObjClock mBraggAngleClock;
  mutable RefinableObjClock mScatteringFactorsByPowerClock;
  mutable RefinableObjClock mResonantTermsClock;
  mutable RefinableObjClock mGeometricalSumsClock;
  mutable RefinableObjClock mTemperatureFactorsClock;
  RefinableObjClock mGlobalBisoClock;
  mutable RefinableObjClock mGlobalTemperatureFactorClock;

  bool mIgnoreImaginaryScattering = false;
  float mMaxSinThetaOvLambda = 10;
  mutable long mReflectionCountBelowLimit = 0;
  mutable RefinableObjClock mReflectionCountBelowLimitClock;

  mutable ScatteringPowerTable<ZynVector<float>> mPositionalErrorFactor;
  mutable ZynVector<float> mStructureFactorVariance;
  mutable RefinableObjClock mPositionalErrorFactorClock;
  mutable RefinableObjClock mStructureFactorVarianceClock;

private:
  void InitGlobalBisoParameter();
  // Forgets the crystal without touching it (it is being destroyed).
  void ForgetCrystal();
  void ReleaseCrystal();
  // Cuts every per-reflection vector of the list to the given old positions.
  void KeepReflections(const ZynVector<long>& kept);

  // Told when any refinable object dies, so that a destroyed crystal is not used.
  class CrystalWatch : public RefinableObjObserver {
  public:
    explicit CrystalWatch(ScatteringData& owner) : mOwner(owner) {}
    void OnRefinableObjDestroyed(RefinableObj& obj) override;

  private:
    ScatteringData& mOwner;
  };
  CrystalWatch mCrystalWatch{*this};
  const RefinableObj* mpCrystalObj = nullptr;

  // Expected intensity factors follow the space group.
  mutable RefinableObjClock mExpectedIntensityClock;
  mutable const SpaceGroup* mpExpectedIntensityGroup = nullptr;

  // The index copies that the phase loops read (32-bit, contiguous), and the
  // same modulo 2^16 for the tabulated phases (whose 13-bit table index
  // depends only on the low bits).
  std::vector<int> mIntH32, mIntK32, mIntL32;
  std::vector<std::uint16_t> mIntH16, mIntK16, mIntL16;

  // Reused working storage of the geometrical loop: one power's symmetric
  // positions at a time (structure of arrays), so a trial allocates nothing.
  mutable std::vector<float> mWorkPositions;  // FillSymmetricPositions rows
  mutable std::vector<float> mPositionX, mPositionY, mPositionZ, mPositionPopulation;
  // The same positions in whole steps of the phase tables (tabulated mode).
  mutable std::vector<int> mPositionStepsX, mPositionStepsY, mPositionStepsZ;
  mutable std::vector<const ScatteringPower*> mPresentPowers;
  mutable std::vector<float> mCentringFactor;
};

} // namespace Marvane
