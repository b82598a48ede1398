/*
 * Computes a multiplicative intensity correction for each reflection from a set of
 * preferred-orientation phases, and lets an optimiser vary those phases. AddPhase registers a
 * phase with five refinable parameters pointing straight into its fields, so phase and parameters
 * have to be created and destroyed in a fixed order. ComputeCorrection rebuilds the stored array
 * only when its clock is not newer than those of the phases and reflection data. During
 * optimisation, EnterOptimization records the length of each direction, OnNewBestConfig saves the
 * best values, and RandomMove draws new ones around them.
 */
#include "diffraction/TextureMarchDollase.h"

#include <cmath>
#include <iostream>

#include "diffraction/DiffractionParTypes.h"
#include "refobj/MarvaneException.h"
#include "refobj/Random.h"
#include "refobj/RefinablePar.h"
#include "refobj/Units.h"

namespace Marvane {

namespace {
const std::string kTextureElement = "TextureMarchDollase";
const std::string kPhaseElement = "TexturePhaseMarchDollase";

// A value drawn from a Lorentzian of width w centred on e0, restricted to
// the window [e - d, e + d] around the current value e (by drawing uniformly
// in the cumulative distribution between the window's ends).
float BoundedLorentzianDraw(float e, float e0, float d, float w) {
  // A zero, negative or NaN window or width leaves the value where it is; this also keeps the
  // division by w defined.
  if (!(d > 0) || !(w > 0)) return e;
  auto cumulative = [e0, w](double t) { return std::atan((t - e0) / w) / kPiDouble + 0.5; };
  const double lo = cumulative(double(e) - d);
  const double hi = cumulative(double(e) + d);
  const double u = lo + RandomUniform() * (hi - lo);
  // Inverse of the cumulative function above: u = 0.5 gives e0. With e = e0 and w = 8d, u runs
  // from about 0.46 to 0.54, so the draw is almost uniform over the window.
  return static_cast<float>(e0 + w * std::tan((u - 0.5) * kPiDouble));
}
} // namespace

// ================================================== TexturePhaseMarchDollase

TexturePhaseMarchDollase::TexturePhaseMarchDollase(float fraction, float marchCoeff, float h, float k, float l,
                                                   TextureMarchDollase& owner)
    : mFraction(fraction),
      mMarchCoefficient(marchCoeff),
      mH(h),
      mK(k),
      mL(l),
      mpOwner(&owner),
      // Until the first best configuration the moves centre on the starting values.
      mBestFraction(fraction),
      mBestMarchCoefficient(marchCoeff),
      mBestH(h),
      mBestK(k),
      mBestL(l) {}

TexturePhaseMarchDollase::~TexturePhaseMarchDollase() {
  GuiTwin* widget = mpGuiTwin;
  // Cleared before the delete, so code reading mpGuiTwin while the widget is being destroyed finds
  // null.
  mpGuiTwin = nullptr;
  delete widget;
}

const std::string& TexturePhaseMarchDollase::GetName() const { return GetClassName(); }

const std::string& TexturePhaseMarchDollase::GetClassName() const {
  static const std::string name(kPhaseElement);
  return name;
}

GuiTwin* TexturePhaseMarchDollase::WXCreate(wxWindow* parent) {
  mpGuiTwin = TwinFactory<TexturePhaseMarchDollase>::Create(parent, *this);
  return mpGuiTwin;
}

// ======================================================= TextureMarchDollase

TextureMarchDollase::TextureMarchDollase(const ScatteringData& data) : ScatteringCorr(data) {
  mPhaseRegistry.SetName("TextureMarchDollase phases");
  GetMasterClock().AddChild(mTextureClock);
}

TextureMarchDollase::~TextureMarchDollase() {
  // The parameters point into the phases: drop them first.
  ClearParList();
  // The pointers are copied first because the registry is emptied before the phases are deleted.
  const std::vector<TexturePhaseMarchDollase*> phases(mPhaseRegistry.begin(), mPhaseRegistry.end());
  mPhaseRegistry.RemoveAll();
  for (TexturePhaseMarchDollase* phase : phases) delete phase;
}

const std::string& TextureMarchDollase::GetName() const { return GetClassName(); }

const std::string& TextureMarchDollase::GetClassName() const {
  static const std::string name(kTextureElement);
  return name;
}

// Looks the parameter up by the address of the float it refines. The result is dereferenced
// unchecked, so the address must be that of a phase field registered by AddPhase.
RefinablePar& TextureMarchDollase::ParOf(const float* value) { return *GetPar(value); }

// Run when a phase is added and again before its values are used, since refinement can change them
// in between. A fraction above 1 is accepted here because ComputeCorrection normalises the sum.
void TextureMarchDollase::CheckPhase(const TexturePhaseMarchDollase& phase, const std::string& where) const {
  const float values[] = {phase.mFraction, phase.mMarchCoefficient, phase.mH, phase.mK, phase.mL};
  for (float v : values)
    if (!std::isfinite(v)) throw MarvaneException(where + ": a texture phase value is not a finite number.");
  if (phase.mFraction < 0) throw MarvaneException(where + ": the fraction of a texture phase cannot be negative.");
  // ComputeCorrection divides by this coefficient, and a positive value also keeps the base of its
  // power law positive.
  if (!(phase.mMarchCoefficient > 0))
    throw MarvaneException(where + ": the March coefficient of a texture phase must be positive.");
  if (phase.mH == 0 && phase.mK == 0 && phase.mL == 0)
    throw MarvaneException(where + ": a texture phase with H = K = L = 0 has no direction.");
}

void TextureMarchDollase::AddPhase(float fraction, float marchCoeff, float h, float k, float l) {
  TexturePhaseMarchDollase* phase = new TexturePhaseMarchDollase(fraction, marchCoeff, h, k, l, *this);
  // Checking happens before anything is registered, so a rejected phase leaves the object
  // unchanged.
  try {
    CheckPhase(*phase, "TextureMarchDollase::AddPhase()");
  } catch (...) {
    delete phase;
    throw;
  }
  RefinableObj::Print();
  // Taken before the phase joins the registry, so the first phase gets the suffix 0. Only the last
  // phase can be removed, so a reused number does not clash with a remaining one.
  const std::string n = std::to_string(GetPhaseCount());
  struct ParSpec {
    const char* name;
    float* value;
    float min, max;
    bool limited;
    float moveStep;
  };
  const ParSpec specs[] = {{"Fraction_", &phase->mFraction, 0.f, 1.f, true, 0.05f},
                           {"MarchCoeff_", &phase->mMarchCoefficient, 0.1f, 10.f, true, 0.1f},
                           {"H_", &phase->mH, -10.f, 10.f, false, 0.01f},
                           {"K_", &phase->mK, -10.f, 10.f, false, 0.01f},
                           {"L_", &phase->mL, -10.f, 10.f, false, 0.01f}};
  for (const ParSpec& s : specs) {
    RefinablePar* par = new RefinablePar(s.name + n, s.value, s.min, s.max, gParTypeIntensities, 0, s.limited,
                                         true, true, false, 1);
    par->AttachClock(mTextureClock);
    par->SetDerivativeStep(1e-7f);
    par->SetMoveStep(s.moveStep);
    AddPar(par);
  }
  mPhaseRegistry.Add(phase);
  // Makes the stored correction out of date, so the next ComputeCorrection includes the new phase.
  mTextureClock.Tick();
  RefinableObj::Print();
}

void TextureMarchDollase::RemoveLastPhase() {
  if (GetPhaseCount() == 0) return;
  TexturePhaseMarchDollase* phase = &mPhaseRegistry.Get(GetPhaseCount() - 1);
  // Parameters are found by field address and deleted before the phase, as they point into it.
  const float* values[] = {&phase->mFraction, &phase->mMarchCoefficient, &phase->mH, &phase->mK, &phase->mL};
  for (const float* v : values) {
    RefinablePar* par = GetPar(v);
    if (par == nullptr) continue;
    RemovePar(par);
    delete par;
  }
  mPhaseRegistry.Remove(phase);
  delete phase;
  mTextureClock.Tick();
}

// The indices are passed by value, so converting them in place leaves the caller's copies in
// Miller units.
float TextureMarchDollase::DirectionNorm(float h, float k, float l) const {
  mpData->GetCrystal().MillerToOrth(h, k, l);
  return std::sqrt(h * h + k * k + l * l);
}

// ----------------------------------------------------------------- correction

void TextureMarchDollase::ComputeCorrection() const {
  const ScatteringData& data = *mpData;
  const long reflectionCount = data.GetReflectionCount();
  if (reflectionCount == 0) {
    // Ticks only if the array was not already empty or the clock has never ticked, so repeated
    // calls without reflections do not signal a change.
    if (mCorrection.Size() != 0 || mCorrectionClock.GetTick() == 0) {
      mCorrection.Resize(0);
      mCorrectionClock.Tick();
    }
    return;
  }
  // Both bring their inputs up to date (and tick their clocks if they change).
  data.GetBraggAngles();
  const long usedCount = data.CountReflectionsBelowMaxSinThetaOvLambda();
  if (mCorrectionClock > mTextureClock && mCorrectionClock > data.GetReflectionCountBelowLimitClock() &&
      mCorrectionClock > data.GetHKLClock() && mCorrectionClock > data.GetBraggAngleClock() &&
      mCorrection.Size() == reflectionCount)
    return;

  float sum = 0;
  for (const TexturePhaseMarchDollase* phase : mPhaseRegistry) {
    CheckPhase(*phase, "TextureMarchDollase::ComputeCorrection()");
    sum += phase->mFraction;
  }
  // The weights always add up to 1. Fractions 0.3 and 0.5 leave 0.2 untextured; 0.9 and 0.6 sum to
  // 1.5, leave nothing untextured and are scaled to 0.6 and 0.4.
  const float untextured = sum >= 1 ? 0.f : 1 - sum;
  const float norm = sum >= 1 ? sum : 1.f;

  mCorrection.Resize(reflectionCount);
  // Entries from usedCount onwards keep just this untextured share, as the loops below stop at
  // usedCount.
  mCorrection = untextured;
  const float* x = data.GetOrthonormalX().Data();
  const float* y = data.GetOrthonormalY().Data();
  const float* z = data.GetOrthonormalZ().Data();
  mInverseReciprocalLength.Resize(usedCount);
  for (long i = 0; i < usedCount; ++i) {
    const float length = std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]);
    // Zero marks a reflection without length, which the inner loop tests for.
    mInverseReciprocalLength(i) = length > 0 ? 1 / length : 0.f;
  }

  const Crystal& crystal = data.GetCrystal();
  float* corr = mCorrection.Data();
  const float* invNorm = mInverseReciprocalLength.Data();
  for (const TexturePhaseMarchDollase* phase : mPhaseRegistry) {
    const float r = phase->mMarchCoefficient;
    const float invR = 1 / r;
    // With c the cosine between reflection and texture direction, t below equals r²c² + (1 -
    // c²)/r. For r = 0.5 the slope is -1.75: c = 1 gives t = 0.25 and a factor of 8, c = 0 gives t
    // = 2 and about 0.35. For r = 1 the factor is 1 everywhere.
    const float slope = r * r - invR;
    const ZynMatrix<float> directions =
        crystal.GetSpaceGroup().GetEquivalentReflections(phase->mH, phase->mK, phase->mL, true, false);
    const long m = directions.RowCount();
    // The phase's share is split evenly over its equivalent directions: a fraction of 0.6 with six
    // directions and norm 1 gives 0.1 each.
    const float weight = phase->mFraction / norm / m;
    for (long d = 0; d < m; ++d) {
      float dx = directions(d, 0), dy = directions(d, 1), dz = directions(d, 2);
      crystal.MillerToOrth(dx, dy, dz);
      const float dNorm = std::sqrt(dx * dx + dy * dy + dz * dz);
      dx /= dNorm;
      dy /= dNorm;
      dz /= dNorm;
      for (long i = 0; i < usedCount; ++i) {
        // The (000) "reflection" has no direction: it counts as untextured.
        if (!(invNorm[i] > 0)) {
          corr[i] += weight;
          continue;
        }
        const float c = (dx * x[i] + dy * y[i] + dz * z[i]) * invNorm[i];
        const float t = invR + c * c * slope;
        corr[i] += weight / (t * std::sqrt(t));
      }
    }
  }
  // Ticked last, so if CheckPhase throws, the correction still counts as out of date and the next
  // call tries again.
  mCorrectionClock.Tick();
}

// ----------------------------------------------------------------- optimisation

void TextureMarchDollase::EnterOptimization(bool allowApproximations, bool second) {
  for (TexturePhaseMarchDollase* phase : mPhaseRegistry) {
    CheckPhase(*phase, "TextureMarchDollase::EnterOptimization()");
    RefinablePar& h = ParOf(&phase->mH);
    RefinablePar& k = ParOf(&phase->mK);
    RefinablePar& l = ParOf(&phase->mL);
    // The three indices make one direction: they move together.
    if (!h.IsFixed() || !k.IsFixed() || !l.IsFixed()) {
      h.SetFixed(false);
      k.SetFixed(false);
      l.SetFixed(false);
    }
    // RandomMove rescales every new direction to this length.
    phase->mDirectionNorm = DirectionNorm(phase->mH, phase->mK, phase->mL);
  }
  // Called after the loop so that the base class sees the final fixed flags.
  RefinableObj::EnterOptimization(allowApproximations, second);
}

// These copies are the centres of the draws in RandomMove, which pulls the moves towards the best
// configuration.
void TextureMarchDollase::OnNewBestConfig() {
  for (TexturePhaseMarchDollase* phase : mPhaseRegistry) {
    phase->mBestFraction = phase->mFraction;
    phase->mBestMarchCoefficient = phase->mMarchCoefficient;
    phase->mBestH = phase->mH;
    phase->mBestK = phase->mK;
    phase->mBestL = phase->mL;
  }
}

void TextureMarchDollase::RandomMove(float amplitude, const RefParType* type) {
  // The flag makes a second call return at once, and it is set even when the type test below
  // rejects the move.
  if (IsRandomlyMoved()) return;
  SetRandomlyMoved();
  if (!gParTypeIntensities->IsInBranchOf(type)) return;
  for (TexturePhaseMarchDollase* phase : mPhaseRegistry) {
    RefinablePar& fraction = ParOf(&phase->mFraction);
    if (!fraction.IsFixed()) {
      const float d = amplitude * fraction.GetMoveStep();
      // The window follows the current value while the Lorentzian is centred on the best one. At
      // amplitude 1 and a move step of 0.05, the draw stays within 0.05 of the current fraction.
      fraction.MoveTo(BoundedLorentzianDraw(phase->mFraction, phase->mBestFraction, d, 8 * d));
    }

    RefinablePar& h = ParOf(&phase->mH);
    RefinablePar& k = ParOf(&phase->mK);
    RefinablePar& l = ParOf(&phase->mL);
    if (!h.IsFixed() || !k.IsFixed() || !l.IsFixed()) {
      const Crystal& crystal = mpData->GetCrystal();
      // Covers a move made before EnterOptimization has stored a usable length.
      if (!(phase->mDirectionNorm > 0)) phase->mDirectionNorm = DirectionNorm(phase->mH, phase->mK, phase->mL);
      float current[3] = {phase->mH, phase->mK, phase->mL};
      float reference[3] = {phase->mBestH, phase->mBestK, phase->mBestL};
      // The step is taken in orthonormal axes, so its size does not depend on the shape of the
      // cell.
      crystal.MillerToOrth(current[0], current[1], current[2]);
      crystal.MillerToOrth(reference[0], reference[1], reference[2]);
      // The step scales with the length of the direction, and H's move step serves all three
      // components: length 2, amplitude 1 and step 0.01 give 0.02.
      const float delta = phase->mDirectionNorm * amplitude * h.GetMoveStep();
      float moved[3];
      for (int c = 0; c < 3; ++c) moved[c] = BoundedLorentzianDraw(current[c], reference[c], delta, 4 * delta);
      const float length = std::sqrt(moved[0] * moved[0] + moved[1] * moved[1] + moved[2] * moved[2]);
      // A zero or non-finite vector cannot be rescaled, so the old direction is kept.
      if (length > 0 && std::isfinite(length)) {
        // Only the direction affects the correction, so fixing the length stops the indices from
        // shrinking towards zero or growing without changing the result.
        for (float& v : moved) v *= phase->mDirectionNorm / length;
        crystal.OrthToMiller(moved[0], moved[1], moved[2]);
        h.MoveTo(moved[0]);
        k.MoveTo(moved[1]);
        l.MoveTo(moved[2]);
      }
    }

    RefinablePar& march = ParOf(&phase->mMarchCoefficient);
    if (!march.IsFixed()) {
      const float d = amplitude * march.GetMoveStep();
      // Moving the logarithm makes the step a ratio and keeps the coefficient positive. At
      // amplitude 1 and step 0.1, one move multiplies it by between about 0.905 and 1.105.
      const float e = std::log(phase->mMarchCoefficient);
      const float e0 = std::log(phase->mBestMarchCoefficient);
      march.MoveTo(std::exp(BoundedLorentzianDraw(e, e0, d, 4 * d)));
    }
  }
}

GuiTwin* TextureMarchDollase::WXCreate(wxWindow*) { return GetWXObj(); }

} // namespace Marvane
