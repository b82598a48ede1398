// The reflection list of ScatteringData: construction, crystal binding,
// generation of the full sphere, sorting, grouping of equivalent
// reflections, absences, sin(theta)/lambda, the count below the limit and
// the printed tables. The structure factors are in StructureFactors.cpp.
#include "diffraction/ScatteringData.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"
#include "refobj/Units.h"
#include "refobj/vector/Format.h"
#include "refobj/vector/NumericHelpers.h"

namespace Marvane {

namespace {
// Generating the full sphere holds, per (h, k, l) triple, the index vectors
// and their copies, the sorted order, the reciprocal vectors, the angles and
// the structure-factor vectors: about this many bytes at the peak.
constexpr double kBytesPerGeneratedTriple = 130;
// The most memory a generation may ask for; a longer list means that the
// maximum angle or the cell is surely wrong.
constexpr double kMaxGenerationBytes = 512.0 * 1024 * 1024;
// The limit comes to about 4.13 million triples. With equal index ranges, a range of 79 passes
// (159 cubed is 4,019,679) and a range of 80 is refused (161 cubed is 4,173,281).
constexpr double kMaxGeneratedTriples = kMaxGenerationBytes / kBytesPerGeneratedTriple;
} // namespace

// ------------------------------------------------------------- construction

ScatteringData::ScatteringData() {
  InitGlobalBisoParameter();
  // As children of the master clock, these clocks make it newer when they tick, so the quick test
  // in CalcSinThetaLambda fails after a change of the list.
  GetMasterClock().AddChild(mHKLClock);
  GetMasterClock().AddChild(mGlobalBisoClock);
  GetMasterClock().AddChild(mReflectionCountBelowLimitClock);
  AddRefinableObjObserver(&mCrystalWatch);
}

// The base is default-constructed and not copied, so parameters, observers and clock links are
// built afresh for this object. Only plain values are taken in the initialiser list; the crystal
// and the list go through the normal setters.
ScatteringData::ScatteringData(const ScatteringData& old)
    : RefinableObj(),
      mGlobalBiso(old.mGlobalBiso),
      mUseApproximations(old.mUseApproximations),
      mIgnoreImaginaryScattering(old.mIgnoreImaginaryScattering),
      mMaxSinThetaOvLambda(old.mMaxSinThetaOvLambda) {
  GetMasterClock().AddChild(mHKLClock);
  GetMasterClock().AddChild(mGlobalBisoClock);
  GetMasterClock().AddChild(mReflectionCountBelowLimitClock);
  AddRefinableObjObserver(&mCrystalWatch);
  // Registering with the crystal keeps the copy's caches in step with it.
  if (old.mpCrystal != nullptr) ScatteringData::SetCrystal(*old.mpCrystal);
  // The crystal is bound by now, so the expected intensity factors prepared in this call are
  // counted with its space group. SetHKL also fills the multiplicities with 1, which is why the
  // source's values are copied only afterwards.
  ScatteringData::SetHKL(old.mH, old.mK, old.mL);
  if (old.mMultiplicity.Size() == mReflectionCount) mMultiplicity = old.mMultiplicity;
  InitGlobalBisoParameter();
}

// A crystal that died earlier has already been forgotten through mCrystalWatch, so ReleaseCrystal
// then returns at once. Otherwise it undoes the links while the crystal still exists.
ScatteringData::~ScatteringData() {
  RemoveRefinableObjObserver(&mCrystalWatch);
  ReleaseCrystal();
}

void ScatteringData::InitGlobalBisoParameter() {
  // The parameter is given the address of this object's own mGlobalBiso, so each object, copies
  // included, has to build its own.
  RefinablePar biso("Global Biso", &mGlobalBiso, -1.f, 1.f, gParTypeIsotropic, 0, true, true, true, false, 1, 1);
  biso.SetDerivativeStep(1e-4f);
  biso.AttachClock(mGlobalBisoClock);
  AddPar(biso);
}

void ScatteringData::CrystalWatch::OnRefinableObjDestroyed(RefinableObj& obj) {
  // The base-class address was stored when the crystal was bound, so this comparison needs no
  // pointer conversion from a Crystal that is already being destroyed.
  if (&obj == mOwner.mpCrystalObj) mOwner.ForgetCrystal();
}

// Calls nothing on the crystal, because it also runs while the crystal is being destroyed. The
// space group pointer was obtained from that crystal and is dropped with it.
void ScatteringData::ForgetCrystal() {
  mpCrystal = nullptr;
  mpCrystalObj = nullptr;
  mpExpectedIntensityGroup = nullptr;
  mGeometricalSumsClock.Reset();
  mStructureFactorClock.Reset();
  mBraggAngleClock.Reset();
}

// Takes back the links made by SetCrystal: clock child, sub-object and client. Does nothing when
// no crystal is bound, so it can be called twice.
void ScatteringData::ReleaseCrystal() {
  if (mpCrystal == nullptr) return;
  Crystal& old = *mpCrystal;
  GetMasterClock().RemoveChild(const_cast<RefinableObjClock&>(old.GetLatticeParClock()));
  RemoveSubObject(old);
  old.RemoveClient(*this);
  ForgetCrystal();
}

void ScatteringData::SetCrystal(Crystal& crystal) {
  // Binding the same crystal again must not add the links a second time, so only the geometrical
  // and structure-factor caches are invalidated. The angles need no reset: their own test compares
  // them with the lattice and space group clocks.
  if (mpCrystal == &crystal) {
    mGeometricalSumsClock.Reset();
    mStructureFactorClock.Reset();
    return;
  }
  // The former crystal has to be released before mpCrystal is overwritten, since ReleaseCrystal
  // finds it through that pointer.
  ReleaseCrystal();
  mpCrystal = &crystal;
  mpCrystalObj = &crystal;
  AddSubObject(crystal);
  crystal.AddClient(*this);
  // A change of the cell thereby reaches the master clock and ends the validity of angles that
  // were accepted by the quick test.
  GetMasterClock().AddChild(const_cast<RefinableObjClock&>(crystal.GetLatticeParClock()));
  mGeometricalSumsClock.Reset();
  mStructureFactorClock.Reset();
  mBraggAngleClock.Reset();
  mExpectedIntensityClock.Reset();
}

const Crystal& ScatteringData::GetCrystal() const {
  if (mpCrystal == nullptr)
    throw MarvaneException("ScatteringData::GetCrystal(): no crystal assigned yet to this ScatteringData object.");
  return *mpCrystal;
}

Crystal& ScatteringData::GetCrystal() {
  // Shares the null check of the const overload. Casting the const away is legitimate because
  // mpCrystal itself points to a non-const Crystal.
  return const_cast<Crystal&>(static_cast<const ScatteringData&>(*this).GetCrystal());
}

// ---------------------------------------------------------- reflection list

void ScatteringData::SetHKL(const ZynVector<float>& h, const ZynVector<float>& k, const ZynVector<float>& l) {
  // Checked before any member is written, so a refused call leaves the old list intact.
  if (k.Size() != h.Size() || l.Size() != h.Size())
    throw MarvaneException("ScatteringData::SetHKL(): the H, K and L vectors have different lengths (" +
                           std::to_string(h.Size()) + ", " + std::to_string(k.Size()) + ", " +
                           std::to_string(l.Size()) + ")");
  mReflectionCount = h.Size();
  mH = h;
  mK = k;
  mL = l;
  // A list given from outside carries no multiplicities.
  mMultiplicity.Resize(mReflectionCount);
  mMultiplicity = 1;
  mHKLClock.Tick();
  PrepareReflectionArrays();
}

// Rebuilds everything that is derived from mH, mK and mL for the current mReflectionCount. The
// three index vectors must already have that length, because the 32-bit copies read n elements
// from them.
void ScatteringData::PrepareReflectionArrays() {
  const long n = mReflectionCount;
  mStructureFactorReal.Resize(n);
  mStructureFactorImag.Resize(n);
  mStructureFactorSquared.Resize(n);
  // Reflections above the sin(theta)/lambda limit are not computed later, so the zeros written
  // here are what their structure factors show.
  mStructureFactorReal = 0.f;
  mStructureFactorImag = 0.f;
  mStructureFactorSquared = 0.f;
  mIntH = mH;
  mIntK = mK;
  mIntL = mL;
  mIntH32.assign(mIntH.Data(), mIntH.Data() + n);
  mIntK32.assign(mIntK.Data(), mIntK.Data() + n);
  mIntL32.assign(mIntL.Data(), mIntL.Data() + n);
  // The conversion to 16 bits wraps negative indices: -1 becomes 65535, whose low 13 bits are
  // 8191, the same as -1 modulo the 8192 steps of a turn.
  const auto lowBits = [n](const std::vector<int>& from, std::vector<std::uint16_t>& to) {
    to.resize(size_t(n));
    for (long i = 0; i < n; ++i) to[size_t(i)] = std::uint16_t(from[size_t(i)]);
  };
  lowBits(mIntH32, mIntH16);
  lowBits(mIntK32, mIntK16);
  lowBits(mIntL32, mIntL16);
  // Multiplicities of the right length are kept, which KeepReflections and SortReflections rely
  // on; they store theirs before calling this method. Any other length means that they belong to
  // another list, and they restart at 1.
  if (mMultiplicity.Size() != n) {
    mMultiplicity.Resize(n);
    mMultiplicity = 1;
  }
  // Only a starting guess: CountReflectionsBelowMaxSinThetaOvLambda checks it against the limit
  // before using it.
  mReflectionCountBelowLimit = n;
  // The reset forces a recount even if the indices were written directly and the HKL clock has not
  // ticked yet.
  mExpectedIntensityClock.Reset();
  GetExpectedIntensityFactor();
  mHKLClock.Tick();
}

const ZynVector<int>& ScatteringData::GetExpectedIntensityFactor() const {
  const SpaceGroup* group = mpCrystal != nullptr ? &mpCrystal->GetSpaceGroup() : nullptr;
  // The factors hold only for the same list and the same group. The pointer comparison catches a
  // different group, and the group's clock catches an edit of the same one. Without a crystal
  // there is no group, and every factor is 1.
  const bool current = mExpectedIntensityFactor.Size() == mReflectionCount && mExpectedIntensityClock > mHKLClock &&
                       group == mpExpectedIntensityGroup &&
                       (group == nullptr || mExpectedIntensityClock > group->GetClock());
  if (current) return mExpectedIntensityFactor;
  mExpectedIntensityFactor.Resize(mReflectionCount);
  for (long i = 0; i < mReflectionCount; ++i)
    mExpectedIntensityFactor(i) = group != nullptr ? group->CountInvariantOperations(mH(i), mK(i), mL(i)) : 1;
  mpExpectedIntensityGroup = group;
  mExpectedIntensityClock.Tick();
  return mExpectedIntensityFactor;
}

// The positions refer to the list as it is before the call and need not ascend; their order
// becomes the new order. Values are gathered in temporaries because each position must still find
// its old element.
void ScatteringData::KeepReflections(const ZynVector<long>& kept) {
  const long n = kept.Size();
  ZynVector<float> h(n), k(n), l(n);
  ZynVector<int> multiplicity(n);
  const bool hasMultiplicity = mMultiplicity.Size() == mReflectionCount;
  for (long i = 0; i < n; ++i) {
    const long j = kept(i);
    h(i) = mH(j);
    k(i) = mK(j);
    l(i) = mL(j);
    multiplicity(i) = hasMultiplicity ? mMultiplicity(j) : 1;
  }
  mH = h;
  mK = k;
  mL = l;
  // Must be stored before PrepareReflectionArrays, which would otherwise see a wrong length and
  // refill it with 1.
  mMultiplicity = multiplicity;
  mReflectionCount = n;
  mHKLClock.Tick();
  PrepareReflectionArrays();
}

// Works in two passes: first the whole list is reordered and (000) dropped, then the angles are
// recomputed and the tail beyond maxTheta is cut. The returned index is shortened together with
// the list, so it stays aligned with it.
ZynVector<long> ScatteringData::SortReflections(float maxTheta) {
  CalcSinThetaLambda();
  const ZynVector<long> sorted = SortedIndices(mSinThetaLambda);
  // The smallest sin(theta)/lambda can only be exactly 0 for (000).
  const long first = (mReflectionCount > 0 && mSinThetaLambda(sorted(0)) == 0) ? 1 : 0;
  const long n = mReflectionCount - first;
  ZynVector<long> index(n);
  ZynVector<float> h(n), k(n), l(n);
  ZynVector<int> multiplicity(n);
  const bool hasMultiplicity = mMultiplicity.Size() == mReflectionCount;
  for (long i = 0; i < n; ++i) {
    // For the list (1,0,0), (0,0,0), (2,0,0) the sorted positions are 1, 0, 2. With first = 1 the
    // position of (000) is skipped and index becomes 0, 2.
    const long j = sorted(i + first);
    index(i) = j;
    // Taken from the integer copies, so the indices come out of the sort as whole numbers.
    h(i) = float(mIntH(j));
    k(i) = float(mIntK(j));
    l(i) = float(mIntL(j));
    multiplicity(i) = hasMultiplicity ? mMultiplicity(j) : 1;
  }
  mH = h;
  mK = k;
  mL = l;
  mMultiplicity = multiplicity;
  mReflectionCount = n;
  mHKLClock.Tick();
  PrepareReflectionArrays();
  // Has to return before the next call, which throws for an empty list.
  if (n == 0) return index;
  // mSinThetaLambda still has the old order, and one element too many if (000) was dropped.
  CalcSinThetaLambda();

  if (maxTheta > 0) {
    // For maxTheta = 0.5236 (30 degrees) and a wavelength of 1.54 the limit is 0.5 / 1.54 = 0.325.
    // A reflection exactly at the limit is dropped. A maxTheta of zero or below skips the cut.
    const float limit = std::sin(maxTheta) / GetRadiation().GetWavelength()(0);
    long cut = 0;
    while (cut < n && mSinThetaLambda(cut) < limit) ++cut;
    if (cut == n) return index;
    // The list is sorted, so the kept reflections are the leading ones and shortening the vectors
    // is enough. The angles are not cut here; the HKL tick makes the next access recompute them.
    index.ResizeKeepValues(cut);
    mH.ResizeKeepValues(cut);
    mK.ResizeKeepValues(cut);
    mL.ResizeKeepValues(cut);
    mMultiplicity.ResizeKeepValues(cut);
    mReflectionCount = cut;
    mHKLClock.Tick();
    PrepareReflectionArrays();
  }
  return index;
}

// Keeps the relative order, so a sorted list stays sorted. It throws without a crystal, through
// GetCrystal, and may leave an empty list.
ZynVector<long> ScatteringData::RemoveAbsentReflections() {
  const SpaceGroup& group = GetCrystal().GetSpaceGroup();
  long kept = 0;
  ZynVector<long> positions(mReflectionCount);
  for (long i = 0; i < mReflectionCount; ++i)
    if (!group.IsSystematicallyAbsent(mH(i), mK(i), mL(i))) positions(kept++) = i;
  positions.ResizeKeepValues(kept);
  KeepReflections(positions);
  return positions;
}

namespace {
// h/|h+0.001| + k/|k+0.001| + l/|l+0.001|, truncated: (1,1,1) 2, (1,1,0) 1, (-1,-1,-1) -3.
int SignScore(float h, float k, float l) {
  // The shift of 0.001 avoids 0/0, so a zero index adds 0. A positive index adds slightly less
  // than 1 and a negative one slightly more than 1 in size. After truncation (1,0,0) therefore
  // scores 0 but (-1,0,0) scores -1.
  return int(h / std::fabs(h + 0.001f) + k / std::fabs(k + 0.001f) + l / std::fabs(l + 0.001f));
}

// True when (h1, k1, l1) represents a group of equivalents better than (h0, k0, l0).
bool IsBetterRepresentative(float h1, float k1, float l1, float h0, float k0, float l0) {
  // The sign score decides first, then the larger h, k and l in turn. (2,1,0) and (1,2,0) both
  // score 1, so h picks (2,1,0). Identical triples return false, which leaves the current choice
  // in place.
  const int s1 = SignScore(h1, k1, l1);
  const int s0 = SignScore(h0, k0, l0);
  if (s1 != s0) return s1 > s0;
  if (h1 != h0) return h1 > h0;
  if (k1 != k0) return k1 > k0;
  return l1 > l0;
}
} // namespace

// Fills a box of indices that encloses the sphere, lets SortReflections trim it, merges
// equivalents if asked and drops absences last. The input checks come before the first change to
// the list, so those exceptions leave it untouched.
void ScatteringData::GenHKLFullSpace(float maxTheta, bool useMultiplicity) {
  InformUser("Generating Full HKL list...");
  const ZynVector<float> wavelength = GetWavelength();
  // Written as a negation so that a NaN wavelength is refused too; the size is tested first
  // because element 0 may not exist.
  if (!(wavelength.Size() > 0 && wavelength(0) > 0.01f))
    throw MarvaneException(
        "ScatteringData::GenHKLFullSpace()       no wavelength assigned yet to this ScatteringData object.");
  if (mpCrystal == nullptr)
    throw MarvaneException(
        "ScatteringData::GenHKLFullSpace()       no crystal assigned yet to this ScatteringData object.");
  if (!(maxTheta > 0))
    throw MarvaneException("ScatteringData::GenHKLFullSpace(): the maximum theta (" + std::to_string(maxTheta) +
                           " rad) must be positive.");
  const float s = std::sin(maxTheta) / wavelength(0);
  const Crystal& crystal = *mpCrystal;
  // The index ranges and the count are checked in floating point before any
  // conversion: a huge cell length would overflow a long.
  double range[3];
  // An index cannot exceed the cell length times 1/d, which is 2 s. For a length of 5 and s =
  // 0.3333 that is 3.33; adding 1 and truncating gives 4, so the loop runs from 4 down to -4.
  for (int i = 0; i < 3; ++i) range[i] = std::trunc(2 * double(crystal.LatticePar(i)) * s + 1);
  const double triples = (2 * range[0] + 1) * (2 * range[1] + 1) * (2 * range[2] + 1);
  // A length that is not a positive number gives an empty range; the count would not say so.
  if (!(range[0] >= 1 && range[1] >= 1 && range[2] >= 1)) {
    std::ostringstream why;
    why << "ScatteringData::GenHKLFullSpace(): the cell a=" << crystal.LatticePar(0) << " b=" << crystal.LatticePar(1)
        << " c=" << crystal.LatticePar(2) << " Angstrom has a length that is not a positive number.";
    throw MarvaneException(why.str());
  }
  // An infinite cell length passes the range test above but gives an infinite count, so it is
  // stopped here, before the conversion to long.
  if (!(triples <= kMaxGeneratedTriples)) {
    std::ostringstream why;
    why << "ScatteringData::GenHKLFullSpace(): the full sphere up to theta=" << maxTheta << " rad (sin(theta)/lambda="
        << s << ") of the cell a=" << crystal.LatticePar(0) << " b=" << crystal.LatticePar(1)
        << " c=" << crystal.LatticePar(2) << " Angstrom would hold " << triples << " triples, needing about "
        << std::floor(triples * kBytesPerGeneratedTriple / 1048576) << " MB (at most "
        << kMaxGenerationBytes / 1048576 << " MB are allowed): check the cell, the wavelength and the maximum angle.";
    throw MarvaneException(why.str());
  }
  const long hMax = long(range[0]), kMax = long(range[1]), lMax = long(range[2]);
  // Exact, since whole numbers of this size are represented exactly in a double. The three loops
  // below fill precisely this many elements.
  const long count = long(triples);
  ZynVector<float> h(count), k(count), l(count);
  long i = 0;
  for (long ih = hMax; ih >= -hMax; --ih)
    for (long ik = kMax; ik >= -kMax; --ik)
      for (long il = lMax; il >= -lMax; --il) {
        h(i) = float(ih);
        k(i) = float(ik);
        l(i) = float(il);
        ++i;
      }
  SetHKL(h, k, l);
  // Removes (000) and the corners of the box outside the sphere. It also provides the ascending
  // order on which the early break in the grouping loop depends.
  SortReflections(maxTheta);

  // An empty list skips the grouping, because CalcSinThetaLambda would throw for it.
  if (useMultiplicity && mReflectionCount > 0) {
    // The cut in SortReflections may have left mTheta out of date, and the loop below reads it
    // directly.
    CalcSinThetaLambda();
    const SpaceGroup& group = crystal.GetSpaceGroup();
    const long n = mReflectionCount;
    std::vector<char> marked(n, 0);
    ZynVector<long> representatives(n);
    ZynVector<int> multiplicities(n);
    long groups = 0;
    for (long first = 0; first < n; ++first) {
      if (marked[first]) continue;
      marked[first] = 1;
      long best = first;
      int multiplicity = 1;
      for (long other = first + 1; other < n; ++other) {
        // Equivalent reflections have the same angle up to rounding, so the search ends at the
        // first one 0.002 rad or more away from first. With first at 0.3000, one at 0.3010 is
        // still compared and one at 0.3025 ends the group. The immediate neighbour is compared
        // whatever its angle.
        if (other > first + 1 && !(std::fabs(mTheta(first) - mTheta(other)) < 0.002f)) break;
        const int equivalence =
            group.GetReflectionEquivalence(mH(best), mK(best), mL(best), mH(other), mK(other), mL(other));
        // A result of 2 merges the pair only while the imaginary scattering is ignored; otherwise
        // the two stay separate entries.
        if (equivalence == 1 || (equivalence == 2 && mIgnoreImaginaryScattering)) {
          ++multiplicity;
          marked[other] = 1;
          // Later candidates are compared with the new best, while the angle window stays tied to
          // first.
          if (IsBetterRepresentative(mH(other), mK(other), mL(other), mH(best), mK(best), mL(best))) best = other;
        }
      }
      representatives(groups) = best;
      multiplicities(groups) = multiplicity;
      ++groups;
    }
    representatives.ResizeKeepValues(groups);
    multiplicities.ResizeKeepValues(groups);
    KeepReflections(representatives);
    // KeepReflections carries over the multiplicities of the single reflections, so the group
    // counts must be written after it.
    mMultiplicity = multiplicities;
  } else {
    mMultiplicity = 1;
  }
  // Running last, this carries the group counts along with the representatives that stay.
  RemoveAbsentReflections();
  mHKLClock.Tick();
  char message[128];
  std::snprintf(message, sizeof message, "Generating Full HKL list...Done (kept %d reflections)",
                int(mReflectionCount));
  InformUser(message);
}

// ------------------------------------------------------- sin(theta)/lambda

bool ScatteringData::IsNewerThanRadiation(const RefinableObjClock& clock) const {
  // Stricter than the test in CalcSinThetaLambda, which looks at the wavelength alone: here
  // whatever moves the radiation's master clock makes a cache stale.
  const Radiation& radiation = GetRadiation();
  return clock > radiation.GetMasterClock() && clock > radiation.GetWavelengthClock();
}

void ScatteringData::CalcSinThetaLambda() const {
  // Of the radiation only the wavelength moves the angles: an edit of the
  // polarisation rate or of the tube's figures leaves them (and every cache
  // built on them) as they are.
  const RefinableObjClock& wavelengthClock = GetRadiation().GetWavelengthClock();
  if (mBraggAngleClock > GetMasterClock() && mBraggAngleClock > wavelengthClock && mTheta.Size() == mReflectionCount)
    return;
  if (mpCrystal == nullptr)
    throw MarvaneException(
        "ScatteringData::CalcSinThetaLambda()       Cannot compute sin(theta)/lambda : there is no crystal affected "
        "to this       ScatteringData object yet.");
  if (mReflectionCount == 0)
    throw MarvaneException(
        "ScatteringData::CalcSinThetaLambda()       Cannot compute sin(theta)/lambda : there are no reflections !");
  const Crystal& crystal = *mpCrystal;
  // The master clock also moves for changes that leave the angles alone, such as a tick of the
  // Global Biso clock. This second test looks only at the real inputs and saves the recomputation.
  // It follows the null check because it dereferences the crystal.
  if (mBraggAngleClock > mHKLClock && mBraggAngleClock > crystal.GetLatticeParClock() &&
      mBraggAngleClock > crystal.GetSpaceGroup().GetClock() && mBraggAngleClock > wavelengthClock &&
      mTheta.Size() == mReflectionCount)
    return;
  // Checked before anything is written, so a bad wavelength leaves every vector as it was.
  const ZynVector<float>& wavelength = GetRadiation().GetWavelength();
  if (!(wavelength.Size() > 0 && wavelength(0) > 0))
    throw MarvaneException("Wavelength not given in ScatteringData::CalcSinThetaLambda() !");
  const float lambda = wavelength(0);
  const ZynMatrix<float>& b = crystal.GetBMatrix();
  const long n = mReflectionCount;
  mX.Resize(n);
  mY.Resize(n);
  mZ.Resize(n);
  mSinThetaLambda.Resize(n);
  mTheta.Resize(n);
  for (long i = 0; i < n; ++i) {
    const float h = mH(i), k = mK(i), l = mL(i);
    const float x = b(0, 0) * h + b(0, 1) * k + b(0, 2) * l;
    const float y = b(1, 0) * h + b(1, 1) * k + b(1, 2) * l;
    const float z = b(2, 0) * h + b(2, 1) * k + b(2, 2) * l;
    mX(i) = x;
    mY(i) = y;
    mZ(i) = z;
    // Half the length of the reciprocal vector, which is 1/(2d). For a cubic cell of 4 Angstrom,
    // (1,0,0) gives 0.25 / 2 = 0.125; with a wavelength of 1.54 sin(theta) is 0.1925 and theta
    // 0.1937 rad.
    const float sinThetaOverLambda = std::sqrt(x * x + y * y + z * z) / 2;
    mSinThetaLambda(i) = sinThetaOverLambda;
    const float sinTheta = lambda * sinThetaOverLambda;
    // A reflection that the wavelength cannot reach would make asin return NaN. Pi is above every
    // real Bragg angle, so theta still ascends in a sorted list.
    mTheta(i) = sinTheta > 1 ? 3.1415927f : std::asin(sinTheta);
  }
  // Ticked only after all vectors are filled, so an exception earlier on does not mark them as
  // current.
  mBraggAngleClock.Tick();
}

// Like the other getters below, this returns a reference to the cached vector, whose contents
// change when a later access recomputes it.
const ZynVector<float>& ScatteringData::GetOrthonormalX() const {
  CalcSinThetaLambda();
  return mX;
}

const ZynVector<float>& ScatteringData::GetOrthonormalY() const {
  CalcSinThetaLambda();
  return mY;
}

const ZynVector<float>& ScatteringData::GetOrthonormalZ() const {
  CalcSinThetaLambda();
  return mZ;
}

const ZynVector<float>& ScatteringData::GetSinThetaOverLambda() const {
  CalcSinThetaLambda();
  return mSinThetaLambda;
}

const ZynVector<float>& ScatteringData::GetBraggAngles() const {
  CalcSinThetaLambda();
  return mTheta;
}

// ------------------------------------------------------ the limit and count

void ScatteringData::SetMaxSinThetaOvLambda(float max) { mMaxSinThetaOvLambda = max; }

long ScatteringData::CountReflectionsBelowMaxSinThetaOvLambda() const {
  // Handled before CalcSinThetaLambda, which throws for an empty list.
  if (mReflectionCount == 0) {
    if (mReflectionCountBelowLimit != 0) {
      mReflectionCountBelowLimit = 0;
      mReflectionCountBelowLimitClock.Tick();
    }
    return 0;
  }
  CalcSinThetaLambda();
  const long n = mReflectionCount;
  const long cached = mReflectionCountBelowLimit;
  const float limit = mMaxSinThetaOvLambda;
  const float* s = mSinThetaLambda.Data();
  // In a sorted list the old count is still right if the limit falls just between its last counted
  // reflection and the next one. With values 0.1, 0.2, 0.3, 0.4 and limit 0.25, a count of 2 is
  // confirmed; raising the limit to 0.35 fails the test and the scan gives 3.
  if (cached > 0 && cached < n && s[cached] > limit && s[cached - 1] <= limit) return cached;
  if (cached == n && s[n - 1] <= limit) return cached;
  long count = 0;
  while (count < n && !(s[count] > limit)) ++count;
  // An unchanged count does not tick the clock, so results cached against it remain valid.
  if (count != cached) {
    mReflectionCountBelowLimit = count;
    mReflectionCountBelowLimitClock.Tick();
  }
  return count;
}

// ------------------------------------------------------------- options

void ScatteringData::SetIgnoreImagScattFact(bool ignore) {
  // Affects the merging of equivalents only at the next GenHKLFullSpace; the present list keeps
  // its grouping and multiplicities.
  mIgnoreImaginaryScattering = ignore;
  mGeometricalSumsClock.Reset();
  mStructureFactorClock.Reset();
}

void ScatteringData::EnterOptimization(bool allowApproximations, bool second) {
  // Compared before the flag is overwritten: tabulated and exact phase factors give slightly
  // different sums, so caches from the other mode cannot be reused.
  if (allowApproximations != mUseApproximations) {
    mGeometricalSumsClock.Reset();
    mStructureFactorClock.Reset();
  }
  mUseApproximations = allowApproximations;
  RefinableObj::EnterOptimization(allowApproximations, second);
}

void ScatteringData::LeaveOptimization() {
  // Sums made with the tables are discarded so that later results use exact phases; after an exact
  // run the caches are kept.
  if (mUseApproximations) {
    mGeometricalSumsClock.Reset();
    mStructureFactorClock.Reset();
  }
  mUseApproximations = false;
  RefinableObj::LeaveOptimization();
}

// ---------------------------------------------------------------- printing

void ScatteringData::PrintFhkl(std::ostream& os) const {
  // Called for its update alone: the members are read directly below and must be current by then.
  GetFhklSquared();
  os << " Number of reflections:" << mReflectionCount << std::endl;
  os << "       H        K        L     F(hkl)^2     Re(F)         Im(F)"
     << "        Theta       1/2d" << std::endl;
  // Converted in a copy, because the cached mTheta must stay in radians. An unreachable reflection
  // prints as 180 degrees.
  ZynVector<float> thetaDegrees = mTheta;
  thetaDegrees *= kRadToDeg;
  os << FormatVertVectorHKLFloats<float>(mH, mK, mL, mStructureFactorSquared, mStructureFactorReal,
                                         mStructureFactorImag, thetaDegrees, mSinThetaLambda, 12, 4);
}

void ScatteringData::PrintFhklDetail(std::ostream& os) const {
  GetFhklSquared();
  os << " Number of reflections:" << mReflectionCount << std::endl;
  os << "       H        K        L       1/2d        Theta       F(hkl)^2"
     << "     Re(F)         Im(F)       ";
  ZynVector<float> thetaDegrees = mTheta;
  thetaDegrees *= kRadToDeg;
  std::vector<ZynVector<float>> partial;
  partial.reserve(2 * mGeometricalSumsRealByPower.Size());
  // Headings and partial columns are produced in the same pass, so they stay in matching order.
  for (const auto& entry : mGeometricalSumsRealByPower) {
    const ScatteringPower* power = entry.first;
    os << FormatString("Re(F)_" + power->GetName(), 14) << FormatString("Im(F)_" + power->GetName(), 14);
    std::cout << power->GetName() << ":" << power->GetForwardScatteringFactor(kRadiationXRay) << std::endl;
    const ZynVector<float>* f = mScatteringFactorsByPower.Find(power);
    const ZynVector<float>* t = mTemperatureFactorsByPower.Find(power);
    const ZynVector<float>* imag = mGeometricalSumsImaginaryByPower.Find(power);
    // Copies, so that the multiplications below leave the cached sums unchanged. A missing factor
    // counts as 1: a sum of 2 with scattering factor 6 and temperature factor 0.5 prints as 6.
    ZynVector<float> re = entry.second;
    ZynVector<float> im = *imag;
    if (f != nullptr) {
      re *= *f;
      im *= *f;
    }
    if (t != nullptr) {
      re *= *t;
      im *= *t;
    }
    partial.push_back(re);
    partial.push_back(im);
  }
  os << std::endl;
  // The order must match the headings written above, with two columns for each power at the end.
  std::vector<const ZynVector<float>*> columns = {&mH, &mK, &mL, &mSinThetaLambda, &thetaDegrees,
                                                  &mStructureFactorSquared, &mStructureFactorReal,
                                                  &mStructureFactorImag};
  // The addresses are taken only once partial is complete, since growing it could move its
  // elements.
  for (const ZynVector<float>& v : partial) columns.push_back(&v);
  os << FormatVertVectorHKLFloats<float>(columns, 12, 4);
}

} // namespace Marvane
