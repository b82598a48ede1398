// PowderPatternDiffraction: the component itself (construction, parameters,
// pattern binding, reflection generation, optimisation hooks), the combined
// intensity correction, the intensities and the calculated and integrated
// patterns. The profile table and the integrated profiles are in
// ReflectionProfiles.cpp.
#include "diffraction/PowderPatternDiffraction.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "diffraction/DiffractionParTypes.h"
#include "diffraction/PowderPattern.h"
#include "refobj/InstructionSet.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"

namespace Marvane {

namespace {
constexpr float kSquareDegree = 0.00030461742f;      // (pi/180)^2, one square degree in rad^2
constexpr float kSquareDegreeScale = 3282.8064f;     // (180/pi)^2, rad^2 shown as deg^2
// In radians, and applied to theta rather than 2theta, so the tolerance is twice as wide on the
// pattern's own axis.
constexpr float kSameThetaTolerance = 0.00001f;      // reflections this close are added as one
// Largest theta a reflection can have, reached at 2theta = 180 degrees.
constexpr float kHalfPi = 1.5707964f;

const std::string& ProfileTypeOptionName() {
  static const std::string name("Profile Type");
  return name;
}
const std::string* ProfileTypeChoices() {
  static const std::string names[] = {"Gaussian", "Lorentzian", "Pseudo-Voigt"};
  return names;
}

// Bits of PowderPatternDiffraction::mCorrectionsTaken.
constexpr unsigned kTookPolarization = 1;
constexpr unsigned kTookTexture = 2;
// Set in every mask that UpdateCorrections builds, so a computed mask differs from 0 even when
// neither optional correction applies: 4 for neutrons without texture, 1 + 2 + 4 = 7 for X-rays
// with texture.
constexpr unsigned kCorrectionsComputed = 4;
} // namespace

// ====================================================================== life

namespace {
// Gives every parameter of to the settings of the parameter of the same name of from.
void CopyParameterSettings(const RefinableObj& from, RefinableObj& to) {
  // Matching is by name, so the two objects may list their parameters in different orders. A
  // parameter that the source lacks keeps the settings it has.
  for (long i = 0; i < to.GetParCount(); ++i) {
    const long j = from.FindPar(to.GetPar(i).GetName());
    if (j >= 0) to.GetPar(i).CopySettingsFrom(from.GetPar(j));
  }
}
} // namespace

PowderPatternDiffraction::PowderPatternDiffraction()
    : mLorentzCorrection(*this), mPolarizationCorrection(*this), mSlitApertureCorrection(*this), mTexture(*this) {
  // Unlike a background, a phase is multiplied by a fitted scale factor in its pattern.
  mIsScalable = true;
  InitOptions();
  mOptionProfileType.SetChoice(kPseudoVoigt);
  SetIgnoreImagScattFact(true);
  AddSubObject(mTexture);
  GetMasterClock().AddChild(mProfileParametersClock);
}

// Builds a phase with the same values but bindings of its own. RefinableObj and
// PowderPatternComponent are default-constructed because parameters point at members and clocks
// are linked by address, so options, parameters, sub-object and clock links are set up again for
// this object. The copy belongs to no pattern until SetPowderPattern is called on it.
PowderPatternDiffraction::PowderPatternDiffraction(const PowderPatternDiffraction& old)
    : RefinableObj(),
      PowderPatternComponent(),
      ScatteringData(old),
      mProfileHalfWidthFactor(old.mProfileHalfWidthFactor),
      mCagliotiU(old.mCagliotiU),
      mCagliotiV(old.mCagliotiV),
      mCagliotiW(old.mCagliotiW),
      mPseudoVoigtEta0(old.mPseudoVoigtEta0),
      mPseudoVoigtEta1(old.mPseudoVoigtEta1),
      mLorentzCorrection(*this),
      mPolarizationCorrection(*this),
      mSlitApertureCorrection(*this),
      mTexture(*this) {
  mIsScalable = true;
  InitOptions();
  mOptionProfileType.SetChoice(old.mOptionProfileType.GetChoice());
  SetIgnoreImagScattFact(old.GetIgnoreImagScattFact());
  AddSubObject(mTexture);
  GetMasterClock().AddChild(mProfileParametersClock);
  const TextureMarchDollase& texture = old.mTexture;
  for (long i = 0; i < texture.GetPhaseCount(); ++i)
    mTexture.AddPhase(texture.GetFraction(i), texture.GetMarchCoefficient(i), texture.GetPhaseH(i),
                      texture.GetPhaseK(i), texture.GetPhaseL(i));
  // The copy's parameters start with the source's settings (fixed, limits, steps).
  CopyParameterSettings(old, *this);
  // Comes after the loop over the phases because settings are matched by parameter name, and the
  // copy's texture needs its phases in place for that.
  CopyParameterSettings(texture, mTexture);
}

PowderPatternDiffraction::~PowderPatternDiffraction() {
  // The texture is a member: it must leave the sub-object list before it dies.
  RemoveSubObject(mTexture);
  // Takes back the link to the pattern's radiation that SetPowderPattern of this class made.
  if (mpParentPowderPattern != nullptr)
    GetMasterClock().RemoveChild(const_cast<RefinableObjClock&>(mpParentPowderPattern->GetRadiation().GetMasterClock()));
}

// The caller owns the returned object.
PowderPatternDiffraction* PowderPatternDiffraction::CreateCopy() const { return new PowderPatternDiffraction(*this); }

const std::string& PowderPatternDiffraction::GetClassName() const {
  static const std::string name("PowderPatternDiffraction");
  return name;
}

void PowderPatternDiffraction::InitOptions() {
  // A second call does nothing; without this test the option and the five profile parameters would
  // be registered twice.
  if (mOptionRegistry.Find(&mOptionProfileType) >= 0) return;
  mOptionProfileType.Init(3, &ProfileTypeOptionName(), ProfileTypeChoices());
  AddOption(&mOptionProfileType);
  struct Profile {
    const char* name;
    float* value;
    float min, max;
    const RefParType* type;
    float displayScale;
    float derivativeStep;
  };
  // U, V and W are held in rad^2 and shown in deg^2: the upper limit 0.00030461742 appears as 1. U
  // and V may be negative, W may not. The derivative steps are in internal units too, so 1e-7
  // corresponds to about 0.00033 deg^2.
  const Profile pars[] = {
      {"U", &mCagliotiU, -kSquareDegree, kSquareDegree, gParTypeProfileWidth, kSquareDegreeScale, 1e-7f},
      {"V", &mCagliotiV, -kSquareDegree, kSquareDegree, gParTypeProfileWidth, kSquareDegreeScale, 1e-7f},
      {"W", &mCagliotiW, 0, kSquareDegree, gParTypeProfileWidth, kSquareDegreeScale, 1e-7f},
      {"Eta0", &mPseudoVoigtEta0, 0, 1, gParTypeProfileType, 1, 1e-4f},
      {"Eta1", &mPseudoVoigtEta1, -1, 1, gParTypeProfileType, 1, 1e-4f},
  };
  for (const Profile& p : pars) {
    RefinablePar par(p.name, p.value, p.min, p.max, p.type, 0, true, true, true, false, p.displayScale, 1);
    par.SetDerivativeStep(p.derivativeStep);
    // A refined width or shape ticks this clock, and through it the master clock, which makes the
    // cached profiles and patterns outdated.
    par.AttachClock(mProfileParametersClock);
    AddPar(par);
  }
}

// W comes before U and V in the argument list. The widths are in rad^2, as stored, not in the
// displayed deg^2. The members are written directly rather than through their parameters, so the
// clock is ticked here once for all of them.
void PowderPatternDiffraction::SetProfileParameters(long type, float w, float u, float v, float eta0, float eta1) {
  mOptionProfileType.SetChoice(type);
  mCagliotiW = w;
  mCagliotiU = u;
  mCagliotiV = v;
  mPseudoVoigtEta0 = eta0;
  mPseudoVoigtEta1 = eta1;
  mProfileParametersClock.Tick();
}

float PowderPatternDiffraction::GetFWHM(float theta) const {
  float fwhm2 = mCagliotiU * theta * theta + mCagliotiV * theta + mCagliotiW;
  // Written as a negated comparison so that a NaN is caught as well as a negative or tiny value.
  // The width returned is therefore at least about 1e-5 rad, and code dividing by it does not meet
  // zero.
  if (!(fwhm2 >= 1e-10f)) fwhm2 = 1e-10f;
  return std::sqrt(fwhm2);
}

// ================================================================ the pattern

void PowderPatternDiffraction::SetPowderPattern(PowderPattern& pattern) {
  RefinableObjClock& master = GetMasterClock();
  // Has to run before the base class call, which replaces mpParentPowderPattern and with it the
  // way to the former radiation clock.
  if (mpParentPowderPattern != nullptr)
    master.RemoveChild(const_cast<RefinableObjClock&>(mpParentPowderPattern->GetRadiation().GetMasterClock()));
  PowderPatternComponent::SetPowderPattern(pattern);
  // The pattern's radiation is this phase's: any change of it (wavelength,
  // type, spectrum) must reach the results cached against the master clock.
  master.AddChild(pattern.GetRadiation().GetMasterClock());
}

// The phase has no radiation of its own, so whatever needs the wavelength or the radiation type
// needs a parent pattern first.
const Radiation& PowderPatternDiffraction::GetRadiation() const {
  if (mpParentPowderPattern == nullptr)
    throw MarvaneException("PowderPatternDiffraction::GetRadiation(): the crystalline phase " + GetName() +
                           " does not belong to a powder pattern yet");
  return mpParentPowderPattern->GetRadiation();
}

void PowderPatternDiffraction::GenHKLFullSpace() {
  if (mpParentPowderPattern == nullptr)
    throw MarvaneException("PowderPatternDiffraction::GenHKLFullSpace(): the crystalline phase " + GetName() +
                           " does not belong to a powder pattern yet");
  // The pattern stores 2theta and the generator takes theta. A grid up to 2.0 rad gives a limit of
  // 1.0, while one that runs past 180 degrees is capped at pi/2.
  const float maxTheta = std::min(mpParentPowderPattern->Get2ThetaMax() / 2, kHalfPi);
  ScatteringData::GenHKLFullSpace(maxTheta, true);
  // Remembers that the search ran and found nothing. Without this, each calculation would take the
  // zero count for a list not yet generated, search again and repeat the message below.
  mEmptyListIsCurrent = mReflectionCount == 0;
  if (mReflectionCount > 0) return;
  // Said once per generation: the phase then adds nothing until the crystal,
  // the wavelength or the grid changes.
  InformUser("PowderPatternDiffraction::GenHKLFullSpace(): the crystalline phase " + GetName() +
             " has no reflection below 2theta=" + std::to_string(2 * maxTheta * 57.29578f) +
             " degrees: it adds nothing to the powder pattern " + mpParentPowderPattern->GetName());
}

// Compares what the list depends on with the time it was made: space group, cell, wavelength and
// 2theta grid. It uses the crystal and the parent pattern without testing them, so callers have to
// check both beforehand.
bool PowderPatternDiffraction::ReflectionInputsChanged() const {
  const Crystal& crystal = GetCrystal();
  return crystal.GetSpaceGroup().GetClock() > mHKLClock || crystal.GetLatticeParClock() > mHKLClock ||
         GetRadiation().GetWavelengthClock() > mHKLClock || mpParentPowderPattern->Get2ThetaRangeClock() > mHKLClock;
}

// Tells a list that was generated and came out empty from one that was never generated;
// mReflectionCount is 0 in both cases. The order of the tests matters, because
// ReflectionInputsChanged needs the crystal and the pattern.
bool PowderPatternDiffraction::HasCurrentEmptyList() const {
  return mEmptyListIsCurrent && mReflectionCount == 0 && HasCrystal() && mpParentPowderPattern != nullptr &&
         !ReflectionInputsChanged();
}

void PowderPatternDiffraction::PrepareForOptimization() {
  if (HasCurrentEmptyList()) return;
  // ReflectionInputsChanged stands last so that it is reached only with a crystal and a pattern.
  // If there is no pattern, regeneration is requested and GenHKLFullSpace reports that by
  // throwing.
  const bool regenerate =
      mReflectionCount == 0 || !HasCrystal() || mpParentPowderPattern == nullptr || ReflectionInputsChanged();
  if (regenerate) GenHKLFullSpace();
}

// Lets the const calculations create a missing list on first use. A list that has reflections is
// left as it is even if its inputs have changed; PrepareForOptimization is what renews it then.
// Without crystal, pattern or grid points it returns quietly.
void PowderPatternDiffraction::GenerateReflectionsIfNone() const {
  if (mReflectionCount != 0 || !HasCrystal() || mpParentPowderPattern == nullptr ||
      mpParentPowderPattern->GetPointCount() == 0 || HasCurrentEmptyList())
    return;
  const_cast<PowderPatternDiffraction*>(this)->GenHKLFullSpace();
}

// Implements the component's pure virtual method with the limit kept by ScatteringData.
void PowderPatternDiffraction::SetMaxSinThetaOvLambda(float max) { ScatteringData::SetMaxSinThetaOvLambda(max); }

void PowderPatternDiffraction::SetCrystal(Crystal& crystal) {
  // Has to be worked out before the base class call, after which the old and the new crystal can
  // no longer be told apart.
  const bool another = !HasCrystal() || &GetCrystal() != &crystal;
  // The clocks of the new crystal may be older than mHKLClock, in which case
  // ReflectionInputsChanged would see no change and the empty result of the former crystal would
  // be kept.
  if (another) mEmptyListIsCurrent = false;
  ScatteringData::SetCrystal(crystal);
  // A list made for the previous crystal holds its cell's and space group's
  // reflections: the new crystal gets a list of its own at once.
  if (another && mReflectionCount > 0 && mpParentPowderPattern != nullptr && mpParentPowderPattern->GetPointCount() > 0)
    GenHKLFullSpace();
}

// ================================================================ corrections and intensities

void PowderPatternDiffraction::UpdateCorrections() const {
  // Comes first so that the Bragg angles and their clock are current before the corrections are
  // fetched and compared.
  CalcSinThetaLambda();
  // Records which optional factors go into the product. Comparing it with the previous mask
  // catches a factor that has dropped out: going from X-rays to neutrons without texture changes 5
  // to 4, even if no clock tested below has ticked.
  unsigned taken = kCorrectionsComputed;
  if (GetRadiationType() == Radiation::kXRay) taken |= kTookPolarization;
  if (mTexture.GetPhaseCount() > 0) taken |= kTookTexture;
  // The corrections are fetched before their clocks are read, so that the test below sees any
  // recalculation made by these calls.
  const ZynVector<float>& lorentz = mLorentzCorrection.GetCorr();
  const ZynVector<float>& slit = mSlitApertureCorrection.GetCorr();
  const ZynVector<float>* polar = (taken & kTookPolarization) ? &mPolarizationCorrection.GetCorr() : nullptr;
  const ZynVector<float>* texture = (taken & kTookTexture) ? &mTexture.GetCorr() : nullptr;
  bool changed = taken != mCorrectionsTaken || mCorrections.Size() != mReflectionCount ||
                 mCombinedCorrectionClock < mBraggAngleClock ||
                 mCombinedCorrectionClock < mLorentzCorrection.GetCorrClock() ||
                 mCombinedCorrectionClock < mSlitApertureCorrection.GetCorrClock();
  if (polar != nullptr && mCombinedCorrectionClock < mPolarizationCorrection.GetCorrClock()) changed = true;
  if (texture != nullptr && mCombinedCorrectionClock < mTexture.GetCorrClock()) changed = true;
  if (!changed) return;
  const long n = mReflectionCount;
  mCorrections.Resize(n);
  for (long i = 0; i < n; ++i) mCorrections(i) = lorentz(i) * slit(i);
  if (polar != nullptr)
    for (long i = 0; i < n; ++i) mCorrections(i) *= (*polar)(i);
  if (texture != nullptr)
    for (long i = 0; i < n; ++i) mCorrections(i) *= (*texture)(i);
  mCorrectionsTaken = taken;
  mCombinedCorrectionClock.Tick();
}

const ZynVector<float>& PowderPatternDiffraction::GetCorrections() const {
  UpdateCorrections();
  return mCorrections;
}

// Turns structure factors into intensities: squared modulus times multiplicity times combined
// correction. Both inputs are updated first, and the clocks then decide whether the stored
// intensities still hold. A moved sin(theta)/lambda limit also forces a new calculation, since it
// changes which entries are zero.
void PowderPatternDiffraction::CalcIntensity() const {
  UpdateStructureFactors();
  UpdateCorrections();
  if (mIntensityClock > mCombinedCorrectionClock && mIntensityClock > mStructureFactorClock &&
      mIntensityClock > mReflectionCountBelowLimitClock && mIntensity.Size() == mReflectionCount)
    return;
  const long count = mReflectionCount;
  // Reflections from n on lie beyond the limit. They keep their places with intensity 0, so that
  // the indices stay aligned with the other reflection arrays.
  const long n = std::min(mReflectionCountBelowLimit, count);
  const float* re = mStructureFactorReal.Data();
  const float* im = mStructureFactorImag.Data();
  const int* multiplicity = mMultiplicity.Data();
  const float* correction = mCorrections.Data();
  const ZynVector<float>& variance = mStructureFactorVariance;
  mIntensity.Resize(count);
  float* intensity = mIntensity.Data();
  // An empty variance vector means that the structure factors carry no model error.
  // mIntensityVariance is emptied as well, which GroupsOf later turns into a null pointer.
  if (variance.Size() == 0) {
    for (long i = 0; i < n; ++i)
      intensity[i] = (re[i] * re[i] + im[i] * im[i]) * float(multiplicity[i]) * correction[i];
    mIntensityVariance.Resize(0);
  } else {
    const float* fVariance = variance.Data();
    mIntensityVariance.Resize(count);
    float* intensityVariance = mIntensityVariance.Data();
    for (long i = 0; i < n; ++i) {
      const float factor = float(multiplicity[i]) * correction[i];
      // Mean of the squared modulus when the real and the imaginary part each have variance v:
      // |F|^2 + 2v. With |F|^2 = 9, v = 1 and factor 2 the intensity is 22.
      intensity[i] = (re[i] * re[i] + im[i] * im[i] + 2 * fVariance[i]) * factor;
      // Equals 4 * factor^2 * v * (|F|^2 + v), rewritten to reuse the intensity. For the numbers
      // above, (22 - 2) * (4 * 2 * 1) = 160. It needs the intensity assigned in the line before.
      intensityVariance[i] = (intensity[i] - factor * fVariance[i]) * (4 * factor * fVariance[i]);
    }
    for (long i = n; i < count; ++i) intensityVariance[i] = 0;
  }
  for (long i = n; i < count; ++i) intensity[i] = 0;
  mIntensityClock.Tick();
}

const ZynVector<float>& PowderPatternDiffraction::GetIntensity() const {
  CalcIntensity();
  return mIntensity;
}

const ZynVector<float>& PowderPatternDiffraction::GetIntensityVariance() const {
  CalcIntensity();
  return mIntensityVariance;
}

// ================================================================ patterns

namespace {
// v[first] + ... + v[end - 1], added in that order: the intensity (or
// variance) of a group of reflections at one angle.
MARVANE_KERNEL_BODY float SumOver(const float* v, long first, long end) {
  float sum = 0;
  for (long i = first; i < end; ++i) sum += v[i];
  return sum;
}

// target[p] += factor * row[p] for p < width.
MARVANE_KERNEL_BODY void AddScaledRow(float* __restrict target, const float* __restrict row, long width,
                                      float factor) {
  // The pointers are declared __restrict, so target and row must not overlap. A width of zero or
  // less adds nothing.
  for (long p = 0; p < width; ++p) target[p] += factor * row[p];
}

// A padded row may be added whole, zeros included, where it lies within the
// target and the factors are finite: a zero times a finite factor leaves a
// sum as it is (and a sum that starts at +0 never becomes -0).
MARVANE_KERNEL_BODY bool IsFinite(float x) { return x - x == 0; }

// The groups of reflections at one angle (AngleGroupEnds), the intensities
// and variances they sum, and the pattern and variance they are added to.
struct GroupScatter {
  // Index one past the last reflection of each group: ends {2, 3, 5} stand for reflections 0-1, 2
  // and 3-4.
  const long* groupEnds;
  long groups;
  const float* intensity;
  const float* variance;  // null without a variance
  float* calc;
  float* calcVariance;
};

// Collects raw pointers into the vectors, so the output vectors must already have their final size
// and none of them may be resized until the kernel has run.
GroupScatter GroupsOf(const std::vector<long>& groupEnds, const ZynVector<float>& intensity,
                      const ZynVector<float>& variance, ZynVector<float>& calc, ZynVector<float>& calcVariance) {
  return {groupEnds.data(), long(groupEnds.size()), intensity.Data(),
          variance.Size() > 0 ? variance.Data() : nullptr, calc.Data(), calcVariance.Data()};
}

// add(first reflection, end, intensity, variance) for every group in turn.
template <class AddGroup>
MARVANE_KERNEL_BODY void ForEachGroup(const GroupScatter& g, AddGroup&& add) {
  // The increment moves f to the end of the group just handled before k advances. With ends {2, 3,
  // 5}, f takes the values 0, 2 and 3.
  for (long k = 0, f = 0; k < g.groups; f = g.groupEnds[k++]) {
    const long end = g.groupEnds[k];
    add(f, end, SumOver(g.intensity, f, end), g.variance != nullptr ? SumOver(g.variance, f, end) : 0.f);
  }
}

// The full pattern: each group's intensity (and variance) times the profile
// row of its first reflection, over the row's points within the pattern.
struct ProfileScatter {
  GroupScatter groups;
  const long* centre;  // grid point of each reflection
  long halfWidth;
  const float* rows;  // padded rows of 2 halfWidth + 1 values
  long stride;
  long points;
};

MARVANE_KERNEL_BODY void ScatterProfiles(const ProfileScatter* scatter) {
  const ProfileScatter& s = *scatter;
  const long columns = 2 * s.halfWidth + 1;
  ForEachGroup(s.groups, [&](long f, long, float intensity, float variance) {
    const long start = s.centre[f] - s.halfWidth;  // grid point of column 0
    // Skips a profile that lies wholly above or wholly below the grid.
    if (start >= s.points || start + columns <= 0) return;
    // Cuts the row to the grid. With centre 3, half-width 5 and 100 points, start is -2 and there
    // are 11 columns, so points 0 to 8 receive columns 2 to 10.
    const long first = std::max(start, 0L);
    const long last = std::min(start + columns - 1, s.points - 1);
    const float* row = s.rows + f * s.stride + (first - start);
    long width = last - first + 1;
    // The zero padding is added along with the row only if the row is not cut on the left and the
    // full stride fits in the pattern. An infinite or NaN factor times the padding zeros would put
    // NaN into points outside the profile, so such a factor uses the exact width.
    if (first == start && start + s.stride <= s.points && IsFinite(intensity) && IsFinite(variance))
      width = s.stride;
    AddScaledRow(s.groups.calc + first, row, width, intensity);
    if (s.groups.variance != nullptr) AddScaledRow(s.groups.calcVariance + first, row, width, variance);
  });
}

// The integrated pattern: each group's intensity (and variance) times the
// integrated profile of its last reflection, added in turn.
struct IntegratedScatter {
  GroupScatter groups;
  // The profiles are packed one after another in values. A reflection with firstInterval 4, offset
  // 10 and count 3 contributes values[10], values[11] and values[12] to intervals 4, 5 and 6.
  const long* firstInterval;
  const long* offset;
  const long* count;
  const float* values;
  long intervals;
};

MARVANE_KERNEL_BODY void ScatterIntegratedProfiles(const IntegratedScatter* scatter) {
  const IntegratedScatter& s = *scatter;
  ForEachGroup(s.groups, [&](long, long end, float intensity, float variance) {
    const long last = end - 1;
    const long j0 = s.firstInterval[last];
    // Drops the values that would fall past the last interval; if the profile begins beyond it,
    // the count is not positive and nothing is added.
    const long count = std::min(s.count[last], s.intervals - j0);
    const float* values = s.values + s.offset[last];
    AddScaledRow(s.groups.calc + j0, values, count, intensity);
    if (s.groups.variance != nullptr) AddScaledRow(s.groups.calcVariance + j0, values, count, variance);
  });
}

MARVANE_VECTOR_KERNEL(ProfileScatterKernel, ScatterProfiles);
MARVANE_VECTOR_KERNEL(IntegratedScatterKernel, ScatterIntegratedProfiles);
} // namespace

// Splits the first count reflections into runs at practically the same angle, so that the kernels
// add one profile per run instead of one per reflection. This relies on mTheta being in ascending
// order.
const std::vector<long>& PowderPatternDiffraction::AngleGroupEnds(long count) const {
  // The count is part of the test because the full and the integrated pattern may ask for
  // different numbers of reflections.
  if (mAngleGroupsClock > mBraggAngleClock && mAngleGroupReflections == count) return mAngleGroupEnds;
  const float* theta = mTheta.Data();
  mAngleGroupEnds.clear();
  for (long first = 0; first < count;) {
    // The limit is set by the first member and does not move with later ones, so a chain of close
    // angles cannot grow without end. For 0.1, 0.100005 and 0.100012 the limit is 0.10001 and the
    // third angle starts a new group.
    const float limit = theta[first] + kSameThetaTolerance;
    long end = first + 1;
    while (end < count && theta[end] <= limit) ++end;
    mAngleGroupEnds.push_back(end);
    first = end;
  }
  mAngleGroupReflections = count;
  mAngleGroupsClock.Tick();
  return mAngleGroupEnds;
}

// Copies the profile table into rows of the padded length, with zeros after the real columns, as
// ScatterProfiles expects. The profiles are updated first because the half-width read next may
// change with them.
const std::vector<float>& PowderPatternDiffraction::GetPaddedProfileRows() const {
  UpdateReflectionProfiles();
  const long columns = 2 * mProfileHalfWidth + 1;
  const long stride = PaddedRowLength(columns);
  const long rows = mReflectionProfile.RowCount();
  if (mPaddedProfileRowsClock > mProfileClock && mPaddedProfileRows.size() == size_t(rows * stride))
    return mPaddedProfileRows;
  // Clears the whole table, since the copy below writes the real columns and leaves the padding
  // untouched.
  mPaddedProfileRows.assign(size_t(rows * stride), 0.f);
  for (long i = 0; i < rows; ++i)
    std::copy_n(mReflectionProfile.Data() + i * columns, columns, mPaddedProfileRows.data() + i * stride);
  mPaddedProfileRowsClock.Tick();
  return mPaddedProfileRows;
}

// Builds the full pattern in steps: reflections, intensities, profiles, then the sum over groups.
// The master clock gives the quick way out; a second test against the intensity and profile clocks
// avoids the sum when the change touched neither.
void PowderPatternDiffraction::CalcPowderPattern() const {
  GenerateReflectionsIfNone();
  const long n = CountReflectionsBelowMaxSinThetaOvLambda();
  if (mCalculatedPatternClock > GetMasterClock()) return;
  // A phase known to have no reflections gives a pattern of zeros of the right length, and the
  // tick marks it as a valid result.
  if (HasCurrentEmptyList()) {
    const long points = static_cast<long>(mpParentPowderPattern->GetPointCount());
    mPowderPatternCalc.Resize(points);
    mPowderPatternCalcVariance.Resize(points);
    mPowderPatternCalc = 0.f;
    mPowderPatternCalcVariance = 0.f;
    mCalculatedPatternClock.Tick();
    return;
  }
  CalcIntensity();
  UpdateReflectionProfiles();
  const long points = static_cast<long>(mpParentPowderPattern->GetPointCount());
  if (mCalculatedPatternClock > mIntensityClock && mCalculatedPatternClock > mProfileClock &&
      mPowderPatternCalc.Size() == points)
    return;
  // Sized from the grid as it is now: a new grid may have fewer points.
  mPowderPatternCalc.Resize(points);
  mPowderPatternCalcVariance.Resize(points);
  // The kernel adds to what is there, so both vectors have to start from zero. The variance stays
  // zero when the intensities carry none.
  mPowderPatternCalc = 0.f;
  mPowderPatternCalcVariance = 0.f;
  ProfileScatter scatter;
  // Reflections past n can be left out because CalcIntensity has given them intensity 0.
  scatter.groups = GroupsOf(AngleGroupEnds(std::min(n, mReflectionCount)), mIntensity, mIntensityVariance,
                            mPowderPatternCalc, mPowderPatternCalcVariance);
  scatter.centre = mProfileCentre.Data();
  scatter.halfWidth = mProfileHalfWidth;
  scatter.rows = GetPaddedProfileRows().data();
  scatter.stride = PaddedRowLength(2 * mProfileHalfWidth + 1);
  scatter.points = points;
  RunVectorKernel<ProfileScatterKernel>(&scatter);
  mCalculatedPatternClock.Tick();
}

// Works directly from the integrated profiles without computing the full pattern, so its cost
// follows the number of intervals a reflection touches rather than its grid points.
void PowderPatternDiffraction::CalcPowderPatternIntegrated() const {
  GenerateReflectionsIfNone();
  const long n = CountReflectionsBelowMaxSinThetaOvLambda();
  if (mIntegratedPatternClock > GetMasterClock()) return;
  if (HasCurrentEmptyList()) {
    const long intervals = mpParentPowderPattern->GetIntegrationIntervalFirst().Size();
    mPowderPatternIntegratedCalc.Resize(intervals);
    mPowderPatternIntegratedCalcVariance.Resize(intervals);
    mPowderPatternIntegratedCalc = 0.f;
    mPowderPatternIntegratedCalcVariance = 0.f;
    mIntegratedPatternClock.Tick();
    mIntegratedVarianceClock.Tick();
    return;
  }
  CalcIntensity();
  UpdateIntegratedProfiles();
  const PowderPattern& pattern = *mpParentPowderPattern;
  const long intervals = pattern.GetIntegrationIntervalFirst().Size();
  // The clock of the intervals is tested as well as their number, because intervals can move while
  // their count stays the same.
  if (mIntegratedPatternClock > mIntensityClock &&
      mIntegratedPatternClock > mIntegratedProfileClock &&
      mIntegratedPatternClock > pattern.GetIntegrationIntervalClock() &&
      mPowderPatternIntegratedCalc.Size() == intervals)
    return;
  mPowderPatternIntegratedCalc.Resize(intervals);
  mPowderPatternIntegratedCalcVariance.Resize(intervals);
  mPowderPatternIntegratedCalc = 0.f;
  mPowderPatternIntegratedCalcVariance = 0.f;
  IntegratedScatter scatter;
  // The count is also held to the number of integrated profiles stored, since the kernel indexes
  // their arrays with the last reflection of each group.
  scatter.groups = GroupsOf(AngleGroupEnds(std::min({n, mReflectionCount, GetIntegratedProfileCount()})), mIntensity,
                            mIntensityVariance, mPowderPatternIntegratedCalc, mPowderPatternIntegratedCalcVariance);
  scatter.firstInterval = mIntegratedProfileFirst.data();
  scatter.offset = mIntegratedProfileOffset.data();
  scatter.count = mIntegratedProfileCount.data();
  scatter.values = mIntegratedProfileValues.data();
  scatter.intervals = intervals;
  RunVectorKernel<IntegratedScatterKernel>(&scatter);
  mIntegratedPatternClock.Tick();
  // The two integrated results are written together, so both clocks are ticked together.
  mIntegratedVarianceClock.Tick();
}

void PowderPatternDiffraction::GetReflectionPointLimits(const ZynVector<long>*& first,
                                                        const ZynVector<long>*& last) const {
  GenerateReflectionsIfNone();
  // Null pointers tell the caller that there are no limits to use, which is also the answer of a
  // component without reflections.
  if (!HasCrystal() || mReflectionCount == 0 || mpParentPowderPattern == nullptr) {
    first = nullptr;  // no reflections (yet)
    last = nullptr;
    return;
  }
  UpdateReflectionProfiles();
  // The limits depend on the width of the profiles, so they are renewed when the profile table is
  // newer or the number of reflections differs. The pointers handed out below refer to members
  // that this rebuild overwrites.
  if (mProfileClock > mReflectionLimitsClock || mReflectionFirstPoint.Size() != mReflectionCount) {
    const PowderPattern& pattern = *mpParentPowderPattern;
    mReflectionFirstPoint.Resize(mReflectionCount);
    mReflectionLastPoint.Resize(mReflectionCount);
    for (long i = 0; i < mReflectionCount; ++i) {
      const float theta = mTheta(i);
      const float fwhm = GetFWHM(theta);
      // The width is measured in 2theta, so the window is two full widths on either side of 2 *
      // theta. With theta 0.25 and a width of 0.002 it runs from 0.496 to 0.504 rad.
      mReflectionFirstPoint(i) = pattern.Get2ThetaCorrPointIndex(2 * theta - 2 * fwhm);
      mReflectionLastPoint(i) = pattern.Get2ThetaCorrPointIndex(2 * theta + 2 * fwhm);
    }
    std::cout << " Integrated R/Rw-factors up to +/- 2*FWHM" << std::endl;
    mReflectionLimitsClock.Tick();
  }
  first = &mReflectionFirstPoint;
  last = &mReflectionLastPoint;
}

// ================================================================ optimisation and GUI

// The approximations change every result of this phase (the profile
// half-width and the phase factors): a change of the flag makes the profile
// table be rebuilt and, by ticking the master clock, tells the pattern that
// its cached results (calculated pattern, chi-squared) are out of date, so
// that the first calculation after a run is exact again.
void PowderPatternDiffraction::EnterOptimization(bool allowApproximations, bool second) {
  // The flag is read before the base class call, which switches it; afterwards the old and the new
  // state could not be compared.
  const bool changed = allowApproximations != IsUsingApproximations();
  if (changed) mProfileClock.Reset();
  ScatteringData::EnterOptimization(allowApproximations, second);
  // Ticked after the switch, so that a result computed under the former setting is older than the
  // master clock.
  if (changed) GetMasterClock().Tick();
}

void PowderPatternDiffraction::LeaveOptimization() {
  // Leaving matters to the caches only if approximations were in use; after an exact run the
  // stored results stay valid.
  const bool changed = IsUsingApproximations();
  if (changed) mProfileClock.Reset();
  ScatteringData::LeaveOptimization();
  if (changed) GetMasterClock().Tick();
}

void PowderPatternDiffraction::AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                                               unsigned int& nextGroup) const {
  AssignOwnParsToOneGroup(list, groupIndex, nextGroup);
}

GuiTwin* PowderPatternDiffraction::WXCreate(wxWindow* parent) {
  GuiTwin* twin = TwinFactory<PowderPatternDiffraction>::Create(parent, *this);
  SetWXObj(twin);
  return twin;
}

} // namespace Marvane
