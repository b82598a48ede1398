// The crystalline phase of a powder pattern: defaults and parameters, the
// profile shapes and table, peak positions, the tube's two lines,
// intensities, the calculated and integrated patterns, grid changes and
// what an optimisation trial recomputes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "PowderTestSupport.h"
#include "TestSupport.h"
#include "diffraction/DiffractionParTypes.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refobj/Units.h"
#include "structure/CrystalTestSupport.h"

namespace {
using namespace Marvane;
using namespace MarvaneTest;

// A Gaussian falls to one half at x = FWHM/2 when its exponent is -4 ln2 (x/FWHM)^2, since that
// gives exp(-ln2) there. Its unit-area height is then 2/FWHM sqrt(ln2/pi).
constexpr double kLn2 = 0.6931471805599453;

// CsCl (P m -3 m, a = 4.12 Angstrom) on a pattern of its own.
struct Phase {
  // The phase keeps a reference to this crystal, so the crystal must outlive the pattern. Members
  // are destroyed in reverse order of declaration: the pattern goes first, with the phase it owns,
  // then the crystal. Keep this order.
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<PowderPattern> pattern;
  PowderPatternDiffraction* phase = nullptr;  // owned by the pattern
};

// first and step in degrees; the radiation is set by the caller.
Phase MakePhase(double first, double step, unsigned long points, bool tube = false) {
  // Everything here is in a fixed order: radiation and grid, then the phase into the pattern, then
  // the crystal, and the reflection list last. GenHKLFullSpace throws for a phase that has no
  // pattern to take its radiation from.
  CrystalTest::Quiet quiet;
  Phase p;
  p.crystal = CrystalTest::MakeCrystal(4.12f, 4.12f, 4.12f, "P m -3 m");
  CrystalTest::AddAtom(*p.crystal, "Cs", CrystalTest::AddPower(*p.crystal, "Cs", "Cs", 1.0f), 0, 0, 0);
  // A second kind of atom at the body centre leaves the h+k+l odd reflections in place, weakened
  // but not extinct, so tests can rely on lines such as (100) and (111).
  CrystalTest::AddAtom(*p.crystal, "Cl", CrystalTest::AddPower(*p.crystal, "Cl", "Cl", 1.2f), 0.5f, 0.5f, 0.5f);
  p.pattern = std::make_unique<PowderPattern>();
  if (tube) p.pattern->SetWavelength("Cu", 0.5f);
  else p.pattern->SetWavelength(1.5406f);
  // Angles are radians from here on. The grid's last point lies at first + (points - 1) * step:
  // 10, 0.01 and 7000 end at 79.99 degrees.
  p.pattern->Set2ThetaRange(float(first * kDegToRadDouble), float(step * kDegToRadDouble), points);
  p.phase = new PowderPatternDiffraction();
  p.pattern->AddPowderPatternComponent(*p.phase);
  p.phase->SetCrystal(*p.crystal);
  p.phase->GenHKLFullSpace();
  return p;
}

// The reflection of the list with those indices (-1 when missing).
long FindReflection(const PowderPatternDiffraction& phase, int h, int k, int l) {
  // The comparison is exact, with no symmetry applied. The list keeps one reflection for a set of
  // equivalents (multiplicity 6 for the cubic 1 0 0), so ask for the indices the list holds.
  for (long i = 0; i < phase.GetReflectionCount(); ++i)
    if (phase.GetIntH()(i) == h && phase.GetIntK()(i) == k && phase.GetIntL()(i) == l) return i;
  return -1;
}

// Row i of the profile table, summed and times the step: the tabulated area.
double RowArea(const PowderPatternDiffraction& phase, long i, float step) {
  // The table holds densities per radian, so the step must be in radians too. With a step of 0.005
  // degree (8.727e-5 rad) a row of unit area sums to about 11459. The sum is a double because
  // hundreds of small floats are added to a growing total.
  const ZynMatrix<float>& table = phase.GetReflectionProfiles();
  double sum = 0;
  for (long c = 0; c < table.ColCount(); ++c) sum += table(i, c);
  return sum * step;
}

// ---------------------------------------------------------------- defaults

TEST(PowderPatternDiffraction, Defaults) {
  PowderPatternDiffraction phase;
  EXPECT_EQ(phase.GetClassName(), "PowderPatternDiffraction");
  EXPECT_TRUE(phase.IsScalable());
  EXPECT_TRUE(phase.GetIgnoreImagScattFact());
  EXPECT_TRUE(phase.HasPowderPatternCalcVariance());
  EXPECT_FALSE(phase.HasCrystal());
  EXPECT_EQ(phase.GetReflectionCount(), 0);
  EXPECT_EQ(phase.GetProfileType(), PowderPatternDiffraction::kPseudoVoigt);
  EXPECT_FLOAT_EQ(phase.GetProfileExtent(), 5.0f);
  EXPECT_FLOAT_EQ(phase.GetU(), 0);
  EXPECT_FLOAT_EQ(phase.GetV(), 0);
  // The width parameters are squares in rad^2: the root of 3e-5 is 0.00548 rad, a default FWHM of
  // about 0.31 degree.
  EXPECT_FLOAT_EQ(phase.GetW(), 3e-5f);
  EXPECT_FLOAT_EQ(phase.GetEta0(), 0.5f);
  EXPECT_FLOAT_EQ(phase.GetEta1(), 0);
  EXPECT_EQ(phase.GetTexture().GetPhaseCount(), 0);
  // The cast takes the address of the texture's RefinableObj base, which is the kind of pointer
  // the sub-object list is searched for.
  EXPECT_GE(phase.GetSubObjects().Find(&static_cast<RefinableObj&>(phase.GetTexture())), 0);
  // Construction alone enters the phase in the global component list; nothing in this test adds
  // it.
  EXPECT_GE(gPowderPatternComponentList.Find(&phase), 0);

  const RefObjOpt& option = phase.GetProfileTypeOption();
  EXPECT_EQ(option.GetName(), "Profile Type");
  // Stops here on a wrong count, so that the names below are not read past the end of the list.
  ASSERT_EQ(option.GetChoiceCount(), 3);
  EXPECT_EQ(option.GetChoiceName(0), "Gaussian");
  EXPECT_EQ(option.GetChoiceName(1), "Lorentzian");
  EXPECT_EQ(option.GetChoiceName(2), "Pseudo-Voigt");
  EXPECT_EQ(phase.GetOptionCount(), 1);
}

TEST(PowderPatternDiffraction, ProfileParametersAndTheirDisplayValues) {
  PowderPatternDiffraction phase;
  // One row for each profile parameter: the stored value and limits are in radians squared (or
  // plain numbers for the etas), the display columns are what a user sees.
  struct Expected {
    const char* name;
    float value, min, max;
    const RefParType* type;
    float displayScale, displayValue, displayMin, displayMax, derivativeStep;
  };
  // One square degree in rad^2, (pi/180)^2. The display scale 3282.8064 is its inverse, so the
  // limits show as -1 and 1, and W = 3e-5 shows as 3e-5 * 3282.8064 = 0.0985 square degrees.
  const float sq = 0.00030461742f;
  const Expected table[] = {
      {"U", 0, -sq, sq, gParTypeProfileWidth, 3282.8064f, 0, -1, 1, 1e-7f},
      {"V", 0, -sq, sq, gParTypeProfileWidth, 3282.8064f, 0, -1, 1, 1e-7f},
      {"W", 3e-5f, 0, sq, gParTypeProfileWidth, 3282.8064f, 0.098484192f, 0, 1, 1e-7f},
      {"Eta0", 0.5f, 0, 1, gParTypeProfileType, 1, 0.5f, 0, 1, 1e-4f},
      {"Eta1", 0, -1, 1, gParTypeProfileType, 1, 0, -1, 1, 1e-4f},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.name);
    const RefinablePar* par = phase.GetPar(e.name);
    // The pointer is dereferenced in all the checks that follow, so a missing name has to end the
    // test here.
    ASSERT_NE(par, nullptr);
    EXPECT_FLOAT_EQ(par->GetValue(), e.value);
    EXPECT_FLOAT_EQ(par->GetMin(), e.min);
    EXPECT_FLOAT_EQ(par->GetMax(), e.max);
    EXPECT_EQ(par->GetType(), e.type);
    EXPECT_FLOAT_EQ(par->GetDisplayScale(), e.displayScale);
    EXPECT_NEAR(par->GetDisplayValue(), e.displayValue, 1e-6f);
    EXPECT_NEAR(par->GetDisplayMin(), e.displayMin, 1e-5f);
    EXPECT_NEAR(par->GetDisplayMax(), e.displayMax, 1e-5f);
    EXPECT_FLOAT_EQ(par->GetDerivativeStep(), e.derivativeStep);
    EXPECT_EQ(par->GetDerivStepModel(), 0);  // absolute
    EXPECT_TRUE(par->IsFixed());
    EXPECT_TRUE(par->IsLimited());
    EXPECT_TRUE(par->IsUsed());
    EXPECT_FALSE(par->IsPeriodic());
    EXPECT_TRUE(par->GetType()->IsInBranchOf(gParTypeProfile));
  }
  EXPECT_NE(phase.GetPar("Global Biso"), nullptr);

  // A parameter drives its value and ticks the profile-parameter clock.
  const RefinableObjClock before = phase.GetProfileParClock();
  // Half a square degree is stored as 0.5 / 3282.8064 = 1.52e-4 rad^2. The earlier clock was
  // copied by value, so the tick caused here cannot move it too.
  phase.GetPar("W")->SetDisplayValue(0.5f);
  EXPECT_NEAR(phase.GetW(), 0.5f / 3282.8064f, 1e-10f);
  EXPECT_GT(phase.GetProfileParClock(), before);
  EXPECT_GT(phase.GetMasterClock(), before);
}

TEST(PowderPatternDiffraction, SetProfileParametersTakesTypeWUVThenTheEtas) {
  PowderPatternDiffraction phase;
  const RefinableObjClock before = phase.GetProfileParClock();
  // The order is W, U, V and not the usual U, V, W. All five numbers differ, so two swapped
  // arguments would show up in the getters below. At theta = 0.5 they give 5e-6 - 1.5e-5 + 1e-4 =
  // 9e-5, a FWHM of 0.0095 rad.
  phase.SetProfileParameters(PowderPatternDiffraction::kLorentzian, 1e-4f, 2e-5f, -3e-5f, 0.25f, 0.01f);
  EXPECT_EQ(phase.GetProfileType(), PowderPatternDiffraction::kLorentzian);
  EXPECT_FLOAT_EQ(phase.GetW(), 1e-4f);
  EXPECT_FLOAT_EQ(phase.GetU(), 2e-5f);
  EXPECT_FLOAT_EQ(phase.GetV(), -3e-5f);
  EXPECT_FLOAT_EQ(phase.GetEta0(), 0.25f);
  EXPECT_FLOAT_EQ(phase.GetEta1(), 0.01f);
  EXPECT_GT(phase.GetProfileParClock(), before);
  // FWHM^2 = U theta^2 + V theta + W with theta itself, floored at 1e-10.
  EXPECT_NEAR(phase.GetFWHM(0.5f), std::sqrt(2e-5 * 0.25 - 3e-5 * 0.5 + 1e-4), 1e-7);
  // Here V theta = -5e-5 would leave a negative square. The floor of 1e-10 takes over and the
  // width becomes 1e-5 rad instead of NaN.
  phase.SetProfileParameters(PowderPatternDiffraction::kGaussian, 0, 0, -1e-4f, 0.5f, 0);
  EXPECT_NEAR(phase.GetFWHM(0.5f), 1e-5f, 1e-9f);
}

TEST(PowderPatternDiffraction, NeedsAPatternForItsRadiation) {
  PowderPatternDiffraction phase;
  CoutCapture out;
  EXPECT_THROW(phase.GetRadiation(), MarvaneException);
  EXPECT_THROW(phase.GenHKLFullSpace(), MarvaneException);
  // Both pointers start at a real vector, so the null checks below prove that the call resets them
  // and does not merely leave them alone.
  const ZynVector<long> dummy;
  const ZynVector<long>* first = &dummy;
  const ZynVector<long>* last = &dummy;
  phase.GetReflectionPointLimits(first, last);
  EXPECT_EQ(first, nullptr);  // no reflections yet
  EXPECT_EQ(last, nullptr);
}

TEST(PowderPatternDiffraction, AllItsParametersFormOneGroup) {
  PowderPatternDiffraction phase;
  RefinableObj list(true);
  list.AddPar(phase);
  ZynVector<unsigned int> groups(list.GetParCount());
  groups = 0u;
  // The first free group number. The phase must use just this one for all its parameters and move
  // the counter on by one, to 5; starting at 4 tells an assigned group from the zeros the vector
  // was filled with.
  unsigned int next = 4;
  phase.AssignParGroups(list, groups, next);
  EXPECT_EQ(next, 5u);
  for (long i = 0; i < list.GetParCount(); ++i) EXPECT_EQ(groups(i), 4u) << list.GetPar(i).GetName();
}

// The GUI twin that a GUI library would install.
class FakeTwin : public GuiTwin {
public:
  explicit FakeTwin(PowderPatternDiffraction& phase) : mPhase(&phase) {}
  // Not owned: the twin itself is deleted with the phase, so it must not delete the phase in turn.
  PowderPatternDiffraction* mPhase;
};

TEST(PowderPatternDiffraction, TheGuiFactoryMakesTheTwinOfThePhase) {
  PowderPatternDiffraction phase;
  EXPECT_EQ(phase.WXCreate(nullptr), nullptr);  // no GUI installed
  TwinFactory<PowderPatternDiffraction>::Install(
      [](wxWindow*, PowderPatternDiffraction& p) -> GuiTwin* { return new FakeTwin(p); });
  GuiTwin* twin = phase.WXCreate(nullptr);
  // The installed factory is static state shared with the other tests of the program. It is taken
  // out before the first ASSERT, which could otherwise leave the test early with the factory still
  // in place.
  TwinFactory<PowderPatternDiffraction>::Install(nullptr);
  ASSERT_NE(twin, nullptr);
  // The cast is valid because the lambda installed above creates nothing but FakeTwin objects.
  EXPECT_EQ(static_cast<FakeTwin*>(twin)->mPhase, &phase);
  EXPECT_EQ(phase.GetWXObj(), twin);  // deleted with the phase
}

// ---------------------------------------------------------------- shapes

TEST(ProfileShapes, UnitAreaAndFullWidthAtHalfMaximum) {
  for (const float fwhm : {0.001f, 0.0054772f, 0.02f}) {
    SCOPED_TRACE(fwhm);
    // An odd count puts a point exactly at x = 0, index 20000, where the peak heights are read.
    // The 40000 intervals over 400 FWHM make a step of 0.01 FWHM, fine enough for a plain sum to
    // give the area.
    const long n = 40001;
    const float dx = 400 * fwhm / float(n - 1);  // -200 .. +200 FWHM
    ZynVector<float> x(n);
    for (long i = 0; i < n; ++i) x(i) = (float(i) - (n - 1) / 2) * dx;
    const ZynVector<float> g = GaussianProfile(x, fwhm);
    const ZynVector<float> l = LorentzianProfile(x, fwhm);
    double gaussArea = 0, lorentzArea = 0;
    for (long i = 0; i < n; ++i) {
      gaussArea += g(i) * dx;
      lorentzArea += l(i) * dx;
    }
    EXPECT_NEAR(gaussArea, 1.0, 1e-4);
    // A Lorentzian holds (2/pi) atan(2x/FWHM) of its area within +/- x. At x = 200 FWHM that is
    // 0.9984, so comparing with 1 would miss the tolerance of 1e-4.
    EXPECT_NEAR(lorentzArea, 2 / M_PI * std::atan(400.0), 1e-4);  // the tails beyond 200 FWHM are missing
    // The heights are about 0.939/FWHM for the Gaussian and 0.637/FWHM for the Lorentzian. The
    // tolerance is divided by the width as well, so that it stays relative for the three widths.
    EXPECT_NEAR(g((n - 1) / 2), 2 / fwhm * std::sqrt(kLn2 / M_PI), 1e-3 / fwhm);
    EXPECT_NEAR(l((n - 1) / 2), 2 / (M_PI * fwhm), 1e-3 / fwhm);
    ZynVector<float> half(2);
    half(0) = -fwhm / 2;
    half(1) = fwhm / 2;
    for (long i = 0; i < 2; ++i) {
      EXPECT_NEAR(GaussianProfile(half, fwhm)(i), g((n - 1) / 2) / 2, 1e-4 * g((n - 1) / 2));
      EXPECT_NEAR(LorentzianProfile(half, fwhm)(i), l((n - 1) / 2) / 2, 1e-4 * l((n - 1) / 2));
    }
  }
}

TEST(ProfileTable, EachShapeCarriesUnitAreaAndKeepsItsFormWithinItsWindow) {
  CoutCapture out;
  MessageCapture messages;
  // The fine step gives the 0.1 degree peaks 20 points per FWHM, and the grid runs from 10 to 80
  // degrees. The (100) line used below lies at 21.55 degrees.
  Phase p = MakePhase(10, 0.005, 14000);
  const float fwhm = float(0.1 * kDegToRadDouble);
  const float step = float(0.005 * kDegToRadDouble);
  const long i = FindReflection(*p.phase, 1, 0, 0);
  ASSERT_GE(i, 0);
  // Within +/- 5 FWHM lie all of a Gaussian and (2/pi) atan(10) of a
  // Lorentzian: the sampled shape is scaled up by the inverse of that share.
  const double gaussian = 1.0, lorentzian = 2 / M_PI * std::atan(10.0);
  // For the single shapes the share links table and formula: table * share = analytic. For the
  // Lorentzian it is 0.9365, so the tabulated peak stands about 6.8 % above the formula.
  struct Case {
    long type;
    float eta0, eta1;
    double share;  // of the analytic shape within the window; 0: a mixture
  };
  const Case cases[] = {
      {PowderPatternDiffraction::kGaussian, 0.5f, 0, gaussian},
      {PowderPatternDiffraction::kLorentzian, 0.5f, 0, lorentzian},
      {PowderPatternDiffraction::kPseudoVoigt, 0.5f, 0, 0},
      {PowderPatternDiffraction::kPseudoVoigt, 0.2f, 0.3f, 0},
  };
  const float t0 = p.pattern->Get2ThetaMin();
  // No 2theta correction is set in this test, so the profile is centred on twice the Bragg angle
  // itself.
  const float centre = 2 * p.phase->GetBraggAngles()(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // With U and V zero the width is the same at all angles, so the one fwhm serves for any row of
    // the table.
    p.phase->SetProfileParameters(c.type, fwhm * fwhm, 0, 0, c.eta0, c.eta1);
    p.phase->UpdateReflectionProfiles();
    const long g = p.phase->GetProfileHalfWidth();
    // The ratio is 100 on paper, but the cast truncates and float rounding may land just below it.
    // The expected number is therefore formed with the same float expression.
    EXPECT_EQ(g, long(5.0f * fwhm / step));
    EXPECT_NEAR(RowArea(*p.phase, i, step), 1.0, 1e-5);
    // A mixture has no single share, because its Gaussian and Lorentzian parts are scaled by
    // different factors. It is checked against the two pure tables further down.
    if (c.share == 0) continue;
    ZynVector<float> x(1);
    for (long col = 0; col < 2 * g + 1; col += 10) {
      // Column g of a row is the grid point GetProfileCentres, so column col lies at point centre
      // - g + col. That point is generally a fraction of a step away from the true position, so x
      // is seldom exactly 0 in the middle column.
      x(0) = t0 + float(p.phase->GetProfileCentres()(i) - g + col) * step - centre;
      if (std::fabs(x(0)) > 4.9f * fwhm) continue;  // the window's edge
      const float analytic = c.type == PowderPatternDiffraction::kGaussian ? GaussianProfile(x, fwhm)(0)
                                                                            : LorentzianProfile(x, fwhm)(0);
      // (The positions are floats: 1e-4 of relative difference in the slopes.)
      EXPECT_NEAR(p.phase->GetReflectionProfiles()(i, col) * c.share, analytic, 2e-3 * analytic) << col;
    }
  }

  // The pseudo-Voigt row is the eta-weighted mean of the two others.
  p.phase->SetProfileParameters(PowderPatternDiffraction::kGaussian, fwhm * fwhm, 0, 0, 0.2f, 0.3f);
  p.phase->UpdateReflectionProfiles();
  // Taken by value: the next UpdateReflectionProfiles rewrites the phase's table, and a reference
  // would then show the Lorentzian. Only the last of the three tables can be held by reference.
  const ZynMatrix<float> g = p.phase->GetReflectionProfiles();
  p.phase->SetProfileParameters(PowderPatternDiffraction::kLorentzian, fwhm * fwhm, 0, 0, 0.2f, 0.3f);
  p.phase->UpdateReflectionProfiles();
  const ZynMatrix<float> l = p.phase->GetReflectionProfiles();
  p.phase->SetProfileParameters(PowderPatternDiffraction::kPseudoVoigt, fwhm * fwhm, 0, 0, 0.2f, 0.3f);
  p.phase->UpdateReflectionProfiles();
  const ZynMatrix<float>& v = p.phase->GetReflectionProfiles();
  // The first angle and the last one, because eta changes with 2theta: at (100), 2theta = 0.376
  // rad and eta = 0.2 + 0.3 * 0.376 = 0.313. Using theta in place of 2theta, or a constant eta,
  // would fail here.
  for (long r : {i, p.phase->GetReflectionCount() - 1}) {
    const float e = 0.2f + 0.3f * 2 * p.phase->GetBraggAngles()(r);
    for (long c = 0; c < v.ColCount(); c += 7)
      EXPECT_NEAR(v(r, c), (1 - e) * g(r, c) + e * l(r, c), 1e-4f * g(r, g.ColCount() / 2));
  }
}

TEST(ProfileTable, HalfWidthAndItsReductionWithApproximations) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 7000);
  // U = V = 0, W = 3e-5: FWHM 0.0054772 rad, 5 FWHM = 156.9 steps of 0.01 degree.
  p.phase->UpdateReflectionProfiles();
  // 156.9 is truncated, not rounded, and the row has the centre point plus 156 on each side, 313
  // columns.
  EXPECT_EQ(p.phase->GetProfileHalfWidth(), 156);
  EXPECT_EQ(p.phase->GetReflectionProfiles().RowCount(), p.phase->GetReflectionCount());
  EXPECT_EQ(p.phase->GetReflectionProfiles().ColCount(), 2 * 156 + 1);

  // The first argument switches the approximations on, which halves the window: 78.45 steps, cut
  // to 78. The table is resized at the next update, not by the switch itself.
  p.phase->EnterOptimization(true, false);
  p.phase->UpdateReflectionProfiles();
  EXPECT_EQ(p.phase->GetProfileHalfWidth(), 78);
  EXPECT_EQ(p.phase->GetReflectionProfiles().ColCount(), 2 * 78 + 1);
  p.phase->LeaveOptimization();
  p.phase->UpdateReflectionProfiles();
  EXPECT_EQ(p.phase->GetProfileHalfWidth(), 156);

  // Without approximations the half-width stays.
  p.phase->EnterOptimization(false, false);
  p.phase->UpdateReflectionProfiles();
  EXPECT_EQ(p.phase->GetProfileHalfWidth(), 156);
  p.phase->LeaveOptimization();

  // A width that rounds to no point still gets one point on each side.
  p.phase->SetProfileParameters(PowderPatternDiffraction::kGaussian, 1e-12f, 0, 0, 0.5f, 0);
  p.phase->UpdateReflectionProfiles();
  EXPECT_EQ(p.phase->GetProfileHalfWidth(), 1);
}

// Every rebuild of the table leaves one "h k l" label per reflection at its
// corrected 2theta: after a change of the corrections (same list) and after a
// new list of another length and order.
TEST(ProfileTable, LabelsFollowTheListAndTheCorrections) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 7000);
  // An ASSERT inside the lambda returns from the lambda only, so the later stages of the test
  // still run after one has failed.
  const auto expectLabels = [&](const char* when) {
    SCOPED_TRACE(when);
    const auto& labels = p.phase->GetReflectionLabels();
    ASSERT_EQ(long(labels.size()), p.phase->GetReflectionCount());
    for (long i = 0; i < p.phase->GetReflectionCount(); ++i) {
      EXPECT_EQ(std::to_string(p.phase->GetIntH()(i)) + " " + std::to_string(p.phase->GetIntK()(i)) + " " +
                    std::to_string(p.phase->GetIntL()(i)),
                labels[size_t(i)].second);
      // Exact equality is meant: the label must carry the very float that the pattern's correction
      // returns for this reflection.
      EXPECT_EQ(p.pattern->Get2ThetaCorr(2 * p.phase->GetBraggAngles()(i)), labels[size_t(i)].first);
    }
  };
  p.phase->UpdateReflectionProfiles();
  expectLabels("first table");
  // Moves the corrected positions while the reflection list stays as it is, so the labels must be
  // rebuilt even without a new list.
  p.pattern->GetPar("2Theta0")->SetValue(0.003f);
  p.phase->UpdateReflectionProfiles();
  expectLabels("a zero shift");
  // The list backwards, whole, then its first three.
  for (const long count : {p.phase->GetReflectionCount(), 3L}) {
    // Read again in each pass, as SetHKL has replaced the list in between. The second pass reads
    // the reversed list from its end, which gives the first three reflections of the starting list
    // in their starting order.
    const long n = p.phase->GetReflectionCount();
    ASSERT_GE(n, count);
    // The new indices are gathered in separate vectors first, because they are read from the list
    // that SetHKL is about to replace.
    ZynVector<float> h(count), k(count), l(count);
    for (long i = 0; i < count; ++i) {
      h(i) = p.phase->GetH()(n - 1 - i);
      k(i) = p.phase->GetK()(n - 1 - i);
      l(i) = p.phase->GetL()(n - 1 - i);
    }
    p.phase->SetHKL(h, k, l);
    p.phase->UpdateReflectionProfiles();
    expectLabels(count == 3 ? "a shorter list" : "the list backwards");
  }
}

TEST(ProfileTable, PeakPositionsFollowTheTwoThetaCorrections) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 7000);
  p.phase->SetProfileParameters(PowderPatternDiffraction::kGaussian, 4e-6f, 0, 0, 0.5f, 0);
  // Three different sizes and mixed signs, so that a wrong sign or a swapped term cannot cancel
  // out. For (100) the shifts are 0.003 - 0.00204 + 0.00147 = 0.00243 rad, about 14 steps.
  const float zero = 0.003f, displacement = -0.002f, transparency = 0.004f;
  p.pattern->GetPar("2Theta0")->SetValue(zero);
  p.pattern->GetPar("2ThetaDispl")->SetValue(displacement);
  p.pattern->GetPar("2ThetaTransp")->SetValue(transparency);
  p.phase->UpdateReflectionProfiles();
  const float t0 = p.pattern->Get2ThetaMin(), step = p.pattern->Get2ThetaStep();
  const long g = p.phase->GetProfileHalfWidth();
  const auto& labels = p.phase->GetReflectionLabels();
  ASSERT_EQ(long(labels.size()), p.phase->GetReflectionCount());
  for (const char* hkl : {"1 0 0", "1 1 0", "2 1 1", "3 1 0"}) {
    SCOPED_TRACE(hkl);
    long i = 0;
    while (i < long(labels.size()) && labels[i].second != hkl) ++i;
    // The search above runs to the end when a label is missing, and i is used as an index from
    // here on.
    ASSERT_LT(i, long(labels.size()));
    const float tth = 2 * p.phase->GetBraggAngles()(i);
    const float corrected = tth + zero + displacement / std::cos(tth / 2) + transparency * std::sin(tth);
    EXPECT_NEAR(labels[i].first, corrected, 1e-6f);
    // The centre is the grid point at or below the corrected position, since the cast cuts the
    // fraction off. The point nearest to the peak may therefore be the next one, which is why the
    // maximum is searched for below.
    EXPECT_EQ(p.phase->GetProfileCentres()(i), long((corrected - t0) / step));
    // The row's maximum lies at the grid point nearest to the corrected position.
    const ZynMatrix<float>& table = p.phase->GetReflectionProfiles();
    long best = 0;
    for (long c = 1; c < table.ColCount(); ++c)
      if (table(i, c) > table(i, best)) best = c;
    const float peak = t0 + float(p.phase->GetProfileCentres()(i) - g + best) * step;
    EXPECT_LE(std::fabs(peak - corrected), 0.5f * step + 1e-6f);
    // And so does the calculated pattern's centroid.
    const ZynVector<float>& calc = p.phase->GetPowderPatternCalc();
    // Forty points are 0.4 degree, about 3.5 FWHM of these Gaussians (0.115 degree): the whole
    // peak lies inside and its centroid is not pulled by a cut tail.
    const long k = p.phase->GetProfileCentres()(i);
    double sum = 0, moment = 0;
    for (long q = k - 40; q <= k + 40; ++q) {
      sum += calc(q);
      moment += calc(q) * (t0 + q * double(step));
    }
    EXPECT_NEAR(moment / sum, corrected, 0.05 * step);
  }
}

TEST(ProfileTable, TubeLinesAndTheirRatio) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 14000, true);
  const Radiation& radiation = p.pattern->GetRadiation();
  ASSERT_EQ(radiation.GetSpectrumType(), Radiation::kXRayTube);
  const float ratio = radiation.GetTubeAlpha2Alpha1Ratio();
  ASSERT_FLOAT_EQ(ratio, 0.5f);
  const float lambda = radiation.GetWavelength()(0);
  // The stored wavelength is the mean of the lines weighted 1 : ratio. With a ratio of 0.5, alpha1
  // lies a third of the separation below it and alpha2 two thirds above.
  const float lambda1 = lambda - radiation.GetTubeDeltaLambda() * ratio / (1 + ratio);
  const float lambda2 = lambda1 + radiation.GetTubeDeltaLambda();
  // Narrow Gaussian lines, resolved at high angle.
  const float fwhm = float(0.05 * kDegToRadDouble);
  p.phase->SetProfileParameters(PowderPatternDiffraction::kGaussian, fwhm * fwhm, 0, 0, 0.5f, 0);
  p.phase->UpdateReflectionProfiles();
  const float t0 = p.pattern->Get2ThetaMin(), step = p.pattern->Get2ThetaStep();
  const long g = p.phase->GetProfileHalfWidth();
  const ZynMatrix<float>& table = p.phase->GetReflectionProfiles();
  // The separation of the lines grows with tan(theta), so a reflection at high angle is taken. The
  // assertion below makes sure that they are more than 5 FWHM apart; otherwise the split into two
  // areas would mix the lines.
  const long i = FindReflection(*p.phase, 3, 2, 1);
  ASSERT_GE(i, 0);
  const float theta = p.phase->GetBraggAngles()(i);
  const float stl = p.phase->GetSinThetaOverLambda()(i);
  const float alpha1 = 2 * std::asin(lambda1 * stl), alpha2 = 2 * std::asin(lambda2 * stl);
  ASSERT_GT(alpha2 - alpha1, 5 * fwhm);
  EXPECT_LT(alpha1, 2 * theta);  // alpha1 below the mean-wavelength position, alpha2 above
  EXPECT_GT(alpha2, 2 * theta);

  // Split the row half-way between the lines; locate each maximum and area.
  const long k = p.phase->GetProfileCentres()(i);
  // Turns a 2theta into a column of row i: the nearest grid point, less the row's first point k -
  // g.
  auto pointOf = [&](float tth) { return long(std::floor((tth - t0) / step + 0.5f)) - (k - g); };
  const long split = pointOf((alpha1 + alpha2) / 2);
  ASSERT_GT(split, 0);
  ASSERT_LT(split, table.ColCount());
  // The second maximum starts at the split column, so it can never be reported on the alpha1 side.
  // The assertions above guarantee that this column exists.
  long max1 = 0, max2 = split;
  double area1 = 0, area2 = 0;
  for (long c = 0; c < table.ColCount(); ++c) {
    if (c < split) {
      area1 += table(i, c) * step;
      if (table(i, c) > table(i, max1)) max1 = c;
    } else {
      area2 += table(i, c) * step;
      if (table(i, c) > table(i, max2)) max2 = c;
    }
  }
  EXPECT_LE(std::abs(max1 - pointOf(alpha1)), 1);
  EXPECT_LE(std::abs(max2 - pointOf(alpha2)), 1);
  // The row has unit area in total, shared 1 : ratio by the lines. With a ratio of 0.5 that makes
  // 2/3 for alpha1 and 1/3 for alpha2.
  EXPECT_NEAR(area1, 1 / (1 + ratio), 2e-3);
  EXPECT_NEAR(area2, ratio / (1 + ratio), 2e-3);
  EXPECT_NEAR(area2 / area1, ratio, 5e-3);
}

// The 2theta of the two tube lines of reflection i, from Bragg's law at the
// wavelength of each line (NaN for a line that does not diffract).
std::pair<double, double> TubeLines(const PowderPatternDiffraction& phase, const Radiation& radiation, long i) {
  const double r = radiation.GetTubeAlpha2Alpha1Ratio();
  const double lambda1 = radiation.GetWavelength()(0) - radiation.GetTubeDeltaLambda() * r / (1 + r);
  const double lambda2 = lambda1 + radiation.GetTubeDeltaLambda();
  // sin(theta)/lambda is fixed by the lattice spacing and is the same for both lines, so each
  // line's angle follows from its own wavelength. A product above 1 has no arcsine, which is where
  // the NaN comes from.
  const double stl = phase.GetSinThetaOverLambda()(i);
  return {2 * std::asin(lambda1 * stl), 2 * std::asin(lambda2 * stl)};
}

// The 2theta of the centre of gravity of row i of the table.
double RowCentroid(const PowderPatternDiffraction& phase, const PowderPattern& pattern, long i) {
  const ZynMatrix<float>& table = phase.GetReflectionProfiles();
  // May be negative, or run past the last grid point: a row keeps its full width even where it
  // leaves the grid, and its columns still stand for evenly spaced angles.
  const long start = phase.GetProfileCentres()(i) - phase.GetProfileHalfWidth();
  double sum = 0, moment = 0;
  for (long c = 0; c < table.ColCount(); ++c) {
    sum += table(i, c);
    moment += table(i, c) * (pattern.Get2ThetaMin() + double(start + c) * pattern.Get2ThetaStep());
  }
  return moment / sum;
}

TEST(ProfileTable, TheTubeDoubletKeepsItsIntensityAndPlaceUpToHighAngles) {
  // LaB6 and a copper tube, narrow peaks (FWHM 0.02 degree): the alpha2 line
  // of (333)/(511) at 148.7 degrees lies 0.68 degree above the mean
  // position. Grids that end below 180 degrees, just below it and (set in
  // code) beyond it.
  const double fwhmDeg = 0.02, stepDeg = 0.005, firstDeg = 20;
  for (const double lastDeg : {152.0, 179.9, 185.0}) {
    SCOPED_TRACE(lastDeg);
    CoutCapture out;
    MessageCapture messages;
    auto crystal = CrystalTest::MakeCrystal(4.15692f, 4.15692f, 4.15692f, "P m -3 m");
    CrystalTest::AddAtom(*crystal, "La", CrystalTest::AddPower(*crystal, "La", "La", 0.5f), 0, 0, 0);
    CrystalTest::AddAtom(*crystal, "B", CrystalTest::AddPower(*crystal, "B", "B", 0.5f), 0.1975f, 0.5f, 0.5f);
    PowderPattern pattern;
    pattern.SetWavelength("Cu", 0.5f);
    // Adding 0.5 before the cast rounds to the nearest count, as the quotient can come out just
    // below a whole number. For 152 degrees it is 26400 steps, hence 26401 points.
    const long points = long((lastDeg - firstDeg) / stepDeg + 0.5) + 1;
    pattern.Set2ThetaRange(float(firstDeg * kDegToRadDouble), float(stepDeg * kDegToRadDouble), points);
    auto* phase = new PowderPatternDiffraction();
    pattern.AddPowderPatternComponent(*phase);
    phase->SetCrystal(*crystal);
    const float fwhm = float(fwhmDeg * kDegToRadDouble);
    phase->SetProfileParameters(PowderPatternDiffraction::kPseudoVoigt, fwhm * fwhm, 0, 0, 0.5f, 0);
    phase->GenHKLFullSpace();
    // Asked for first, as this brings the profiles and intensities up to date; the half-width and
    // centres read below then belong to this pattern.
    const ZynVector<float>& calc = phase->GetPowderPatternCalc();
    const ZynVector<float>& intensity = phase->GetIntensity();
    const Radiation& radiation = pattern.GetRadiation();
    const double step = pattern.Get2ThetaStep(), r = radiation.GetTubeAlpha2Alpha1Ratio();
    const long g = phase->GetProfileHalfWidth();

    // The table is as wide as the farthest line of a reflection of the grid
    // needs, not more.
    double farthest = 0;
    for (long i = 0; i < phase->GetReflectionCount(); ++i) {
      // Near 180 degrees the alpha2 line, or both, may not diffract at all. Such a NaN is left
      // out, or it would spoil the largest distance.
      const std::pair<double, double> lines = TubeLines(*phase, radiation, i);
      const double mean = 2 * phase->GetBraggAngles()(i);
      for (const double line : {lines.first, lines.second})
        if (std::isfinite(line)) farthest = std::max(farthest, std::fabs(line - mean));
    }
    // Five FWHM for the shape, the offset of the farthest line, and two steps for rounding to
    // whole points. A table sized by a formula that diverges near 180 degrees would break this
    // bound.
    EXPECT_LE(g * step, 5 * fwhm + farthest + 2 * step);

    long checked = 0;
    for (long i = 0; i < phase->GetReflectionCount(); ++i) {
      // Leaving the loop here, and the comparison with the previous reflection below, both take
      // the list as sorted by rising angle.
      if (2 * phase->GetBraggAngles()(i) > 150 * kDegToRadDouble) break;
      // Reflections of equal spacing, such as (300) and (221) in a cubic cell, share one position.
      // Their doublet is examined once, through the first of them.
      if (i > 0 && phase->GetBraggAngles()(i) - phase->GetBraggAngles()(i - 1) < 1e-5f) continue;  // one group
      SCOPED_TRACE(i);
      const std::pair<double, double> lines = TubeLines(*phase, radiation, i);
      EXPECT_NEAR(RowArea(*phase, i, float(step)), 1.0, 1e-3);
      // The centre of gravity of two lines weighted 1 : r. It catches a doublet that has lost part
      // of a line, which the unit area alone would not if the rest had been scaled up.
      EXPECT_NEAR(RowCentroid(*phase, pattern, i), (lines.first + r * lines.second) / (1 + r), 0.03 * fwhm);
      // The calculated pattern around the doublet holds the intensity of the reflections there.
      const long a = std::max(0L, phase->GetProfileCentres()(i) - g);
      const long b = std::min(points - 1, phase->GetProfileCentres()(i) + g);
      double area = 0, expected = 0;
      for (long q = a; q <= b; ++q) area += calc(q) * step;
      // The window may hold neighbours as well, so the expected area adds the intensities of all
      // reflections centred in it, not that of reflection i alone.
      for (long j = 0; j < phase->GetReflectionCount(); ++j)
        if (phase->GetProfileCentres()(j) >= a && phase->GetProfileCentres()(j) <= b) expected += intensity(j);
      EXPECT_NEAR(area, expected, 1e-3 * expected);
      ++checked;
    }
    // Proves that the skips above have not left the loop with next to nothing to check.
    EXPECT_GT(checked, 20);
  }
}

TEST(ProfileTable, EveryReflectionCarriesItsIntensityAcrossThePattern) {
  // Widths that grow with the angle (U > 0) from under one step to tens of
  // steps; both tabulation modes.
  struct Case {
    const char* what;
    long type;
    float eta0;
    // W = 1e-4 is a FWHM of 0.01 degree, half a step. With U = 0.05 and theta in radians, the
    // width at 2theta = 150 degrees is sqrt(0.05 * 1.309^2 + 1e-4) = 0.29 degree, about 15 steps.
    float u, w;  // degrees^2
    bool approximated;
  };
  const Case cases[] = {
      {"Lorentzian", PowderPatternDiffraction::kLorentzian, 0.5f, 0.05f, 1e-4f, false},
      {"Lorentzian, approximations", PowderPatternDiffraction::kLorentzian, 0.5f, 0.05f, 1e-4f, true},
      {"pseudo-Voigt", PowderPatternDiffraction::kPseudoVoigt, 0.5f, 0.05f, 1e-4f, false},
      {"pseudo-Voigt, approximations", PowderPatternDiffraction::kPseudoVoigt, 0.5f, 0.05f, 1e-4f, true},
      {"Gaussian narrower than a step", PowderPatternDiffraction::kGaussian, 0.5f, 0, 1e-4f, false},
      {"pseudo-Voigt narrower than a step, approximations", PowderPatternDiffraction::kPseudoVoigt, 0.7f, 0, 4e-5f,
       true},
  };
  const float squareDegree = float(kDegToRadDouble * kDegToRadDouble);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoutCapture out;
    MessageCapture messages;
    Phase p = MakePhase(10, 0.02, 7000);
    p.phase->SetProfileParameters(c.type, c.w * squareDegree, c.u * squareDegree, 0, c.eta0, 0);
    if (c.approximated) p.phase->EnterOptimization(true, false);
    p.phase->UpdateReflectionProfiles();
    const float step = p.pattern->Get2ThetaStep();
    const long points = long(p.pattern->GetPointCount()), g = p.phase->GetProfileHalfWidth();
    const ZynVector<float>& calc = p.phase->GetPowderPatternCalc();
    const ZynVector<float>& intensity = p.phase->GetIntensity();
    double inside = 0, expected = 0;
    for (long i = 0; i < p.phase->GetReflectionCount(); ++i) {
      const long k = p.phase->GetProfileCentres()(i);
      // Such a row puts part of its area off the grid, so its intensity could not be found again
      // in the sum over the points.
      if (k - g < 0 || k + g >= points) continue;  // partly outside the grid
      EXPECT_NEAR(RowArea(*p.phase, i, step), 1.0, 1e-3) << i;
      expected += intensity(i);
    }
    for (long q = 0; q < points; ++q) inside += calc(q) * step;
    EXPECT_GT(expected, 0);
    // Only reflections wholly inside count on both sides, and they make up
    // the whole pattern here (the grid starts and ends between reflections).
    EXPECT_NEAR(inside, expected, 1e-3 * expected);
    if (c.approximated) p.phase->LeaveOptimization();
  }
}

TEST(ProfileTable, ATubePatternEndingAtNinetyFiveDegrees) {
  // tan(2theta max) would be negative here (and infinite at 90 degrees):
  // the table holds every line's window of every reflection.
  for (const double last : {95.0, 90.0, 100.0}) {
    SCOPED_TRACE(last);
    CoutCapture out;
    MessageCapture messages;
    const unsigned long points = static_cast<unsigned long>((last - 10) / 0.02 + 0.5);
    Phase p = MakePhase(10, 0.02, points, true);
    const ZynVector<float>& calc = p.phase->GetPowderPatternCalc();
    ASSERT_EQ(calc.Size(), long(points));
    const Radiation& radiation = p.pattern->GetRadiation();
    const float step = p.pattern->Get2ThetaStep(), t0 = p.pattern->Get2ThetaMin();
    const long g = p.phase->GetProfileHalfWidth();
    EXPECT_LT(g, long(points));
    for (long i = 0; i < p.phase->GetReflectionCount(); ++i) {
      const std::pair<double, double> lines = TubeLines(*p.phase, radiation, i);
      // Both ends of the row must reach 5 FWHM beyond the outer line on that side: alpha1 below,
      // alpha2 above. One step of slack allows for the truncation to grid points.
      const double window = 5 * p.phase->GetFWHM(p.phase->GetBraggAngles()(i));
      const double rowStart = t0 + double(p.phase->GetProfileCentres()(i) - g) * step;
      const double rowEnd = t0 + double(p.phase->GetProfileCentres()(i) + g) * step;
      EXPECT_LE(rowStart, lines.first - window + step) << i;
      EXPECT_GE(rowEnd, lines.second + window - step) << i;
      EXPECT_NEAR(RowArea(*p.phase, i, step), 1.0, 1e-4) << i;
    }
    double total = 0;
    for (long q = 0; q < calc.Size(); ++q) {
      // Stops at the first bad point: a NaN would also spoil the total, and thousands of repeated
      // failures would say no more.
      ASSERT_TRUE(std::isfinite(calc(q)));
      ASSERT_GE(calc(q), 0);
      total += calc(q);
    }
    EXPECT_GT(total, 0);
    EXPECT_NO_THROW(p.phase->CalcPowderPatternIntegrated());
  }
}

TEST(ProfileTable, NarrowLinesKeepTheirTailsOverTheCommonHalfWidth) {
  // A lab-like pattern: copper tube, 0.02 degree steps, pseudo-Voigt with
  // eta 0.65, widths that grow from 0.07 degree at the (100) line to 0.4
  // degree at the end of the grid. Every line is drawn as the analytic shape
  // over at least the half-width that the end of the grid sets (5 FWHM
  // there, 2.5 with approximations), brought to unit area: the Gaussian
  // lies wholly inside, the Lorentzian is scaled up by at most the inverse
  // of its share within that half-width.
  struct Case {
    const char* what;
    bool narrow;  // the (100) line, else the last reflection of the list
    bool approximated;
  };
  const Case cases[] = {
      {"narrow", true, false},
      {"wide", false, false},
      {"narrow, approximations", true, true},
      {"wide, approximations", false, true},
  };
  CoutCapture out;
  MessageCapture messages;
  const double firstDeg = 10, stepDeg = 0.02, lastDeg = 105;
  Phase p = MakePhase(firstDeg, stepDeg, static_cast<unsigned long>((lastDeg - firstDeg) / stepDeg + 0.5), true);
  const Radiation& radiation = p.pattern->GetRadiation();
  const double r = radiation.GetTubeAlpha2Alpha1Ratio(), eta = 0.65;
  const double t0 = p.pattern->Get2ThetaMin(), step = p.pattern->Get2ThetaStep();
  // Half of the 2theta one step past the last point, 52.5 degrees. The width at this angle sets
  // the half-width that all the rows share.
  const double thetaEnd = (double(p.pattern->GetPointCount()) * step + t0) / 2;
  const long narrow = FindReflection(*p.phase, 1, 0, 0), wide = p.phase->GetReflectionCount() - 1;
  ASSERT_GE(narrow, 0);
  // FWHM^2 = W + U theta^2 through 0.07 degree at the narrow line and 0.4 at the end.
  const double narrowTheta = p.phase->GetBraggAngles()(narrow);
  const double h0 = 0.07 * kDegToRadDouble, h1 = 0.4 * kDegToRadDouble;
  // Two equations, W + U theta^2 = h^2 at the narrow line and at the end, solved for U; W follows
  // in the next call. In square degrees, U is about 0.193 and W about -0.002: slightly negative,
  // though the width is real at the reflections used.
  const double u = (h1 * h1 - h0 * h0) / (thetaEnd * thetaEnd - narrowTheta * narrowTheta);
  p.phase->SetProfileParameters(PowderPatternDiffraction::kPseudoVoigt, float(h0 * h0 - u * narrowTheta * narrowTheta),
                                float(u), 0, float(eta), 0);
  ASSERT_NEAR(p.phase->GetFWHM(float(thetaEnd)), h1, 1e-3 * h1);
  ASSERT_GT(2 * p.phase->GetBraggAngles()(wide), 100 * kDegToRadDouble);

  // One case, in the mode it names (a failed assertion ends only the case).
  auto check = [&](const Case& c) {
    p.phase->UpdateReflectionProfiles();
    const long i = c.narrow ? narrow : wide;
    const double fwhm = p.phase->GetFWHM(p.phase->GetBraggAngles()(i));
    // Five FWHM of 0.4 degree make 2 degrees, 100 steps on paper and 50 with approximations; the
    // cast may cut one off. For the narrow line, 0.07 degree wide, the same 2 degrees are nearly
    // 29 FWHM.
    const long common = long(5.0 * p.phase->GetFWHM(float(thetaEnd)) / step * (c.approximated ? 0.5 : 1));
    const double window = double(common) * step * (1 - 1e-6);  // clear of the rounding at the edge
    const std::pair<double, double> lines = TubeLines(*p.phase, radiation, i);
    const double centre[2] = {lines.first, lines.second}, weight[2] = {1 / (1 + r), r / (1 + r)};
    auto gaussian = [&](double x) {
      return 2 / fwhm * std::sqrt(kLn2 / M_PI) * std::exp(-4 * kLn2 * x * x / (fwhm * fwhm));
    };
    auto lorentzian = [&](double x) { return 2 / (M_PI * fwhm) / (1 + 4 * x * x / (fwhm * fwhm)); };

    const long g = p.phase->GetProfileHalfWidth();
    const double rowStart = t0 + double(p.phase->GetProfileCentres()(i) - g) * step;
    // No grid point within the half-width of a line lies beyond the row.
    ASSERT_LT(rowStart - step, centre[0] - window);
    ASSERT_GT(rowStart + double(2 * g + 1) * step, centre[1] + window);
    // The Gaussian and Lorentzian shares of column col, of the lines whose
    // half-width holds it (all: both lines).
    struct ShapeShares {
      double gaussian = 0, lorentzian = 0;
      bool inAll = true;
    };
    // With all set, both lines count at any distance. Without it, a line counts only where the
    // column lies in its own window. The two results bound what the table may hold where just one
    // window reaches.
    auto sharesAt = [&](long col, bool all) {
      ShapeShares s;
      for (int line = 0; line < 2; ++line) {
        const double x = rowStart + double(col) * step - centre[line];
        const bool inside = std::fabs(x) <= window;
        s.inAll = s.inAll && inside;
        if (!inside && !all) continue;
        s.gaussian += weight[line] * (1 - eta) * gaussian(x);
        s.lorentzian += weight[line] * eta * lorentzian(x);
      }
      return s;
    };
    const ZynMatrix<float>& table = p.phase->GetReflectionProfiles();
    // The Lorentzian's scale, fitted (relative least squares) where both lines are inside.
    double moment = 0, norm = 0;
    // Finds s that minimises the sum of ((table - G - s L) / (G + L))^2, which is s = sum((table -
    // G) L / t^2) / sum(L^2 / t^2) with t = G + L. Dividing by the total makes the faint tails
    // count as much as the peak.
    for (long col = 0; col < table.ColCount(); ++col) {
      const ShapeShares s = sharesAt(col, true);
      if (!s.inAll) continue;
      const double total = s.gaussian + s.lorentzian;
      moment += (table(i, col) - s.gaussian) * s.lorentzian / (total * total);
      norm += s.lorentzian * s.lorentzian / (total * total);
    }
    ASSERT_GT(norm, 0);
    const double scale = moment / norm;
    EXPECT_GE(scale, 1 - 1e-3);
    // The upper bound is the inverse of the Lorentzian's share in the window. For a window of 5
    // FWHM that is 1 / 0.9365 = 1.068, for 2.5 FWHM 1.144, and for the narrow line in the full
    // window about 1.011.
    EXPECT_LE(scale, (1 + 2e-3) / (2 / M_PI * std::atan(2 * window / fwhm)));

    long compared = 0, tails = 0, outside = 0;
    std::string firstOutside;
    for (long col = 0; col < table.ColCount(); ++col) {
      const ShapeShares inside = sharesAt(col, false), all = sharesAt(col, true);
      if (inside.gaussian + inside.lorentzian == 0) continue;  // beyond the half-width of both lines
      // Where one window has ended, the other line's tail may or may not have been added, so the
      // table must lie between the two sums. Inside both windows they are equal and the check is a
      // tight one.
      const double low = inside.gaussian + scale * inside.lorentzian, high = all.gaussian + scale * all.lorentzian;
      const double distance = std::min(std::fabs(rowStart + double(col) * step - centre[0]),
                                       std::fabs(rowStart + double(col) * step - centre[1]));
      ++compared;
      // Counts the columns farther out than the line's own 5 FWHM (2.5 with approximations). A
      // table cut at that distance would hold zeros there and fall below the lower bound.
      if (distance > 5 * fwhm * (c.approximated ? 0.5 : 1)) ++tails;
      if (table(i, col) >= low * (1 - 2e-3) && table(i, col) <= high * (1 + 2e-3)) continue;
      // Keeps the details of the first mismatch only; the count goes on and is reported once after
      // the loop.
      if (outside++ == 0)
        firstOutside = "column " + std::to_string(col) + ", " + std::to_string(distance / fwhm) + " FWHM from a line: " +
                       std::to_string(table(i, col)) + " not in [" + std::to_string(low) + ", " +
                       std::to_string(high) + "]";
    }
    EXPECT_EQ(outside, 0) << "first: " << firstOutside;
    EXPECT_GE(compared, 2 * common);
    if (c.narrow) {
      EXPECT_GT(tails, common);  // most of the window lies in the tails
    }

    double largest = 0;
    for (long j = 0; j < p.phase->GetReflectionCount(); ++j)
      largest = std::max(largest, std::fabs(RowArea(*p.phase, j, float(step)) - 1));
    EXPECT_LT(largest, 1e-5);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.approximated) p.phase->EnterOptimization(true, false);
    check(c);
    // Reached even when an ASSERT failed, since that returns from the lambda alone. The next case
    // would otherwise start with the approximations still on.
    if (c.approximated) p.phase->LeaveOptimization();
  }
}

// ---------------------------------------------------------------- intensities

TEST(PowderPatternDiffraction, IntensitiesAreFSquaredTimesMultiplicityTimesCorrections) {
  for (const long type : {Radiation::kXRay, Radiation::kNeutron}) {
    SCOPED_TRACE(type);
    CoutCapture out;
    MessageCapture messages;
    Phase p = MakePhase(10, 0.01, 10000);
    p.pattern->SetRadiationType(type);
    const ZynVector<float>& intensity = p.phase->GetIntensity();
    const ZynVector<float>& f2 = p.phase->GetFhklSquared();
    const ZynVector<float>& theta = p.phase->GetBraggAngles();
    const ZynVector<float>& polar = p.phase->GetPolarizationCorr().GetCorr();
    ASSERT_EQ(intensity.Size(), p.phase->GetReflectionCount());
    for (long i = 0; i < intensity.Size(); ++i) {
      // The Lorentz factor of a powder, 1 / (sin 2theta sin theta). For (100) at theta = 10.77
      // degrees it is 1 / (0.3673 * 0.1870) = 14.6. The polarisation factor joins it for X-rays
      // but not for neutrons.
      double c = 1 / (std::sin(2.0 * theta(i)) * std::sin(double(theta(i))));
      if (type == Radiation::kXRay) c *= polar(i);
      EXPECT_NEAR(p.phase->GetCorrections()(i), c, 1e-5 * c);
      const double expected = f2(i) * p.phase->GetMultiplicity()(i) * c;
      EXPECT_NEAR(intensity(i), expected, 1e-5 * expected + 1e-6);
    }
    EXPECT_EQ(p.phase->GetIntensityVariance().Size(), 0);
    // The multiplicities of the cubic forms.
    EXPECT_EQ(p.phase->GetMultiplicity()(FindReflection(*p.phase, 1, 0, 0)), 6);
    EXPECT_EQ(p.phase->GetMultiplicity()(FindReflection(*p.phase, 1, 1, 0)), 12);
    EXPECT_EQ(p.phase->GetMultiplicity()(FindReflection(*p.phase, 1, 1, 1)), 8);
  }
}

TEST(PowderPatternDiffraction, ATextureWithAPhaseIsMultipliedIn) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 10000);
  // A copy, because the phase recomputes its corrections once a texture phase is added, and the
  // values without texture are needed for the comparison.
  const ZynVector<float> plain = p.phase->GetCorrections();
  p.phase->GetTexture().AddPhase(0.5f, 0.6f, 1, 0, 0);
  const ZynVector<float>& texture = p.phase->GetTexture().GetCorr();
  const ZynVector<float>& corrected = p.phase->GetCorrections();
  // With a texture correction of 1 everywhere the products would agree too, so at least one
  // reflection must really differ.
  bool changed = false;
  for (long i = 0; i < plain.Size(); ++i) {
    EXPECT_NEAR(corrected(i), plain(i) * texture(i), 1e-5f * corrected(i));
    if (std::fabs(texture(i) - 1) > 1e-3f) changed = true;
  }
  EXPECT_TRUE(changed);
  const ZynVector<float>& f2 = p.phase->GetFhklSquared();
  for (long i = 0; i < plain.Size(); ++i)
    EXPECT_NEAR(p.phase->GetIntensity()(i), f2(i) * p.phase->GetMultiplicity()(i) * corrected(i),
                1e-5f * p.phase->GetIntensity()(i));
}

TEST(PowderPatternDiffraction, NothingBeyondTheSinThetaOverLambdaLimit) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 10000);
  // For this cell sin(theta)/lambda = sqrt(h^2 + k^2 + l^2) / 8.24, so the limit 0.3 admits sums
  // up to 6: (100), (110), (111), (200), (210) and (211). The list keeps its length, and the
  // reflections past them get zero intensity.
  p.phase->SetMaxSinThetaOvLambda(0.3f);
  const long n = p.phase->CountReflectionsBelowMaxSinThetaOvLambda();
  ASSERT_GT(n, 2);
  ASSERT_LT(n, p.phase->GetReflectionCount());
  const ZynVector<float>& intensity = p.phase->GetIntensity();
  for (long i = 0; i < intensity.Size(); ++i) {
    if (i < n) EXPECT_GT(intensity(i), 0);
    else EXPECT_EQ(intensity(i), 0);
  }
  p.phase->CalcPowderPatternIntegrated();
  EXPECT_EQ(p.phase->GetIntegratedProfileCount(), n);
}

TEST(PowderPatternDiffraction, PositionalErrorsGiveIntensityVariances) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 10000);
  // An error on the chlorine position makes the structure factors uncertain, and that switches on
  // the variance terms checked below.
  p.crystal->GetScatteringPower("Cl").GetPar("ML Error")->SetValue(0.1f);
  const ZynVector<float>& variance = p.phase->GetFhklCalcVariance();
  ASSERT_EQ(variance.Size(), p.phase->GetReflectionCount());
  const ZynVector<float>& intensity = p.phase->GetIntensity();
  const ZynVector<float>& intensityVariance = p.phase->GetIntensityVariance();
  ASSERT_EQ(intensityVariance.Size(), intensity.Size());
  const ZynVector<float>& re = p.phase->GetFhklReal();
  const ZynVector<float>& im = p.phase->GetFhklImag();
  for (long i = 0; i < intensity.Size(); ++i) {
    const double mc = p.phase->GetMultiplicity()(i) * p.phase->GetCorrections()(i);
    // The uncertainty adds 2 * variance to F squared. With F squared = 100, variance = 2 and mc =
    // 3 the intensity is 104 * 3 = 312, and its variance below is (312 - 6) * 4 * 3 * 2 = 7344.
    const double expected = (re(i) * re(i) + im(i) * im(i) + 2 * variance(i)) * mc;
    EXPECT_NEAR(intensity(i), expected, 1e-5 * expected);
    const double v = (expected - mc * variance(i)) * 4 * mc * variance(i);
    EXPECT_NEAR(intensityVariance(i), v, 1e-4 * v + 1e-6);
  }
  // The calculated variance spreads them with the same profiles.
  const ZynVector<float>& calcVariance = p.phase->GetPowderPatternCalcVariance();
  double total = 0;
  for (long q = 0; q < calcVariance.Size(); ++q) total += calcVariance(q);
  EXPECT_GT(total, 0);
}

// ---------------------------------------------------------------- patterns

TEST(PowderPatternDiffraction, CalculatedPatternIsTheIntensitiesSpreadByTheTable) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.02, 3000);  // ends at 70 degrees: some profiles cross the end
  const ZynVector<float>& calc = p.phase->GetPowderPatternCalc();
  const long points = long(p.pattern->GetPointCount());
  ASSERT_EQ(calc.Size(), points);
  const ZynVector<float>& intensity = p.phase->GetIntensity();
  const ZynMatrix<float>& table = p.phase->GetReflectionProfiles();
  const long g = p.phase->GetProfileHalfWidth();
  // The same spreading done plainly in double: each intensity times its table row, added at the
  // grid points the row covers. Columns that fall off either end are dropped, not folded back.
  std::vector<double> expected(points, 0.0);
  for (long i = 0; i < p.phase->GetReflectionCount(); ++i)
    for (long c = 0; c < table.ColCount(); ++c) {
      const long q = p.phase->GetProfileCentres()(i) - g + c;
      if (q >= 0 && q < points) expected[q] += double(intensity(i)) * table(i, c);
    }
  double largest = 0;
  for (long q = 0; q < points; ++q) largest = std::max(largest, expected[q]);
  // The tolerance is relative to the strongest point, as the float sums carry rounding errors of
  // that order into points that are almost zero.
  for (long q = 0; q < points; ++q) EXPECT_NEAR(calc(q), expected[q], 1e-4 * largest) << q;
  // Without positional errors the variance is all zeros.
  const ZynVector<float>& variance = p.phase->GetPowderPatternCalcVariance();
  ASSERT_EQ(variance.Size(), points);
  for (long q = 0; q < points; ++q) EXPECT_EQ(variance(q), 0);
}

TEST(PowderPatternDiffraction, IntegratedPatternIsTheCalculatedPatternSummedOverTheIntervals) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.02, 3000);
  p.pattern->SetPowderPatternObs(ZynVector<float>(3000) = 1.f);
  const ZynVector<long>& first = p.pattern->GetIntegrationIntervalFirst();
  const ZynVector<long>& last = p.pattern->GetIntegrationIntervalLast();
  ASSERT_GT(first.Size(), 5);
  const ClockedVector integrated = p.phase->GetPowderPatternIntegratedCalc();
  ASSERT_EQ(integrated.first->Size(), first.Size());
  const ZynVector<float>& calc = p.phase->GetPowderPatternCalc();
  for (long j = 0; j < first.Size(); ++j) {
    double sum = 0;
    // Both ends of an interval belong to it. The integrated value is a plain sum of the points,
    // not multiplied by the step.
    for (long q = first(j); q <= last(j); ++q) sum += calc(q);
    EXPECT_NEAR((*integrated.first)(j), sum, 1e-4 * sum + 1e-3) << j;
  }
  // Each reflection's integrated profile starts at the first interval it overlaps.
  const long g = p.phase->GetProfileHalfWidth();
  for (long i = 0; i < p.phase->GetIntegratedProfileCount(); ++i) {
    const PowderPatternDiffraction::IntegratedProfile profile = p.phase->GetIntegratedProfile(i);
    // The profile's range is left unclipped, so it may start before the grid or end after it. A
    // reflection that overlaps no interval gets j = first.Size() and a count of 0.
    const long a = p.phase->GetProfileCentres()(i) - g, b = p.phase->GetProfileCentres()(i) + g;
    long j = 0;
    while (j < first.Size() && (last(j) < a || first(j) > b)) ++j;
    EXPECT_EQ(profile.firstInterval, j);
    if (j == first.Size()) {
      EXPECT_EQ(profile.count, 0);
    }
  }
}

TEST(PowderPatternDiffraction, ReflectionPointLimitsAreTwoFwhmEachSide) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 7000);
  // A shift of 0.001 rad is nearly 6 steps, so limits taken from uncorrected positions would miss
  // the expected indices.
  p.pattern->GetPar("2Theta0")->SetValue(0.001f);
  const ZynVector<long>* first = nullptr;
  const ZynVector<long>* last = nullptr;
  out.clear();
  p.phase->GetReflectionPointLimits(first, last);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_NE(out.str().find(" Integrated R/Rw-factors up to +/- "), std::string::npos);
  EXPECT_NE(out.str().find("*FWHM"), std::string::npos);
  ASSERT_EQ(first->Size(), p.phase->GetReflectionCount());
  for (long i = 0; i < first->Size(); ++i) {
    const float tth = 2 * p.phase->GetBraggAngles()(i);
    const float fwhm = p.phase->GetFWHM(tth / 2);
    // The range is built around the uncorrected 2theta, and the index function applies the
    // corrections. Passing it a corrected angle would count the shift twice.
    EXPECT_EQ((*first)(i), p.pattern->Get2ThetaCorrPointIndex(tth - 2 * fwhm));
    EXPECT_EQ((*last)(i), p.pattern->Get2ThetaCorrPointIndex(tth + 2 * fwhm));
  }
  // Unchanged profiles: the limits are not recomputed.
  const RefinableObjClock clock = p.phase->GetClockReflectionLimits();
  // The capture is emptied so that silence proves the second call skipped the computation; the
  // equal clock tick below confirms it.
  out.clear();
  p.phase->GetReflectionPointLimits(first, last);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(p.phase->GetClockReflectionLimits().GetTick(), clock.GetTick());
}

TEST(PowderPatternDiffraction, AnotherCrystalGetsAReflectionListOfItsOwn) {
  CrystalTest::Quiet quiet;
  Phase p = MakePhase(10, 0.02, 3000);
  auto larger = CrystalTest::MakeCrystal(6.5f, 6.5f, 6.5f, "F m -3 m");
  CrystalTest::AddAtom(*larger, "Na", CrystalTest::AddPower(*larger, "Na", "Na", 1.0f), 0, 0, 0);
  const long before = p.phase->GetReflectionCount();
  // No GenHKLFullSpace follows for this phase. Its list must nevertheless equal that of the fresh
  // phase, where the call is made explicitly.
  p.phase->SetCrystal(*larger);
  Phase fresh = MakePhase(10, 0.02, 3000);
  fresh.phase->SetCrystal(*larger);
  fresh.phase->GenHKLFullSpace();
  ASSERT_EQ(p.phase->GetReflectionCount(), fresh.phase->GetReflectionCount());
  EXPECT_NE(p.phase->GetReflectionCount(), before);
  for (long i = 0; i < fresh.phase->GetReflectionCount(); ++i) {
    EXPECT_EQ(p.phase->GetIntH()(i), fresh.phase->GetIntH()(i));
    EXPECT_EQ(p.phase->GetIntK()(i), fresh.phase->GetIntK()(i));
    EXPECT_EQ(p.phase->GetIntL()(i), fresh.phase->GetIntL()(i));
  }
  for (long i = 0; i < 3000; i += 7)
    EXPECT_FLOAT_EQ(p.pattern->GetPowderPatternCalc()(i), fresh.pattern->GetPowderPatternCalc()(i)) << i;
}

TEST(PowderPatternDiffraction, ANewGridResizesEveryVector) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 7000);
  p.pattern->SetPowderPatternObs(ZynVector<float>(7000) = 1.f);
  // Fills the calculated, integrated and profile data for 7000 points, so that anything not
  // resized by the shorter grid below would still have its old length.
  p.pattern->GetChi2();
  ASSERT_EQ(p.phase->GetPowderPatternCalc().Size(), 7000);
  const RefinableObjClock profile = p.phase->GetProfileClock();
  // A shorter grid (as after reading a new file): nothing reads past its end.
  p.pattern->SetObservedData(float(20 * kDegToRadDouble), float(0.02 * kDegToRadDouble), ZynVector<float>(1500) = 1.f,
                             ZynVector<float>(1500) = 1.f, ZynVector<float>(1500) = 1.f);
  EXPECT_EQ(p.phase->GetPowderPatternCalc().Size(), 1500);
  EXPECT_EQ(p.phase->GetPowderPatternCalcVariance().Size(), 1500);
  EXPECT_GT(p.phase->GetProfileClock(), profile);
  // The step has doubled to 0.02 degree, so the same width covers half as many points: 78 where
  // the first grid gave 156.
  EXPECT_EQ(p.phase->GetProfileHalfWidth(), long(5.0f * p.phase->GetFWHM(p.pattern->Get2ThetaMax() / 2) /
                                                    p.pattern->Get2ThetaStep()));
  EXPECT_NO_THROW(p.pattern->GetChi2());
  EXPECT_EQ(p.phase->GetPowderPatternIntegratedCalc().first->Size(),
            long(p.pattern->GetIntegrationIntervalCount()));
  // The reflection list follows the grid at the next preparation.
  const long before = p.phase->GetReflectionCount();
  p.phase->PrepareForOptimization();
  EXPECT_LT(p.phase->GetReflectionCount(), before);  // 2theta max went from 80 to 50 degrees
}

TEST(PowderPatternDiffraction, FollowsTheRadiationOfItsPattern) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 7000);
  EXPECT_EQ(&p.phase->GetRadiation(), &p.pattern->GetRadiation());
  const ZynVector<float> before = p.phase->GetPowderPatternCalc();
  const long i = FindReflection(*p.phase, 1, 1, 0);
  const long centre = p.phase->GetProfileCentres()(i);
  // A longer wavelength moves every peak up, without a new reflection list.
  p.pattern->SetWavelength(1.6f);
  const ZynVector<float>& after = p.phase->GetPowderPatternCalc();
  // The reflection keeps its sin(theta)/lambda, so its new angle follows from the new wavelength
  // alone. The (110) line goes from 30.66 to 31.88 degrees, some 121 points up.
  EXPECT_EQ(p.phase->GetProfileCentres()(i),
            p.pattern->Get2ThetaCorrPointIndex(2 * std::asin(1.6f * p.phase->GetSinThetaOverLambda()(i))));
  EXPECT_GT(p.phase->GetProfileCentres()(i), centre);
  EXPECT_NE(after(centre), before(centre));
  // A tube: two lines, so the table gains the points of their separation.
  const long g = p.phase->GetProfileHalfWidth();
  p.pattern->SetWavelength("Cu", 0.5f);
  p.phase->GetPowderPatternCalc();
  EXPECT_GT(p.phase->GetProfileHalfWidth(), g);
}

TEST(PowderPatternDiffraction, AnEditOfTheTubeOrPolarisationIsSeenByTheCost) {
  struct Edit {
    const char* what;
    // A pointer to the Radiation setter under test, so one loop can make all three edits. The
    // pattern is built anew for each edit and mode, and edits do not add up.
    void (Radiation::*set)(float);
    float value;
  };
  const Edit edits[] = {
      {"alpha2/alpha1 ratio", &Radiation::SetTubeAlpha2Alpha1Ratio, 0.2f},
      {"line separation", &Radiation::SetTubeDeltaLambda, 0.006f},
      {"polarisation rate", &Radiation::SetLinearPolarRate, 0.9f},
  };
  for (const Edit& e : edits) {
    for (const long mode : {0L, 1L}) {  // integrated, full profile
      SCOPED_TRACE(std::string(e.what) + (mode == 0 ? ", integrated" : ", full profile"));
      CoutCapture out;
      MessageCapture messages;
      Phase p = MakePhase(10, 0.01, 9000, true);
      p.pattern->GetIntegratedProfilesOption().SetChoice(mode);
      // The pattern is its own observation, so the cost starts near zero and whatever the edit
      // changes shows up as misfit.
      p.pattern->SetPowderPatternObs(p.pattern->GetPowderPatternCalc());
      const float perfect = p.pattern->GetChi2();
      (p.pattern->GetRadiation().*e.set)(e.value);
      const float edited = p.pattern->GetChi2();
      // If the edit went unnoticed, the stale cost would equal the perfect one and fail. The added
      // 1e-3 keeps the bound above zero, at 0.1 or more, when the perfect cost is exactly 0.
      EXPECT_GT(edited, 100 * (perfect + 1e-3f));
    }
  }
}

TEST(PowderPatternDiffraction, APhaseWithNoReflectionInRangeAddsNothingAndSaysSoOnce) {
  // A 2 Angstrom cell reflects first at 2theta = 45 degrees, beyond this grid.
  for (const long mode : {0L, 1L}) {  // integrated, full profile
    SCOPED_TRACE(mode == 0 ? "integrated" : "full profile");
    CoutCapture out;
    MessageCapture messages;
    auto crystal = CrystalTest::MakeCrystal(2.f, 2.f, 2.f, "P m -3 m");
    CrystalTest::AddAtom(*crystal, "Cs", CrystalTest::AddPower(*crystal, "Cs", "Cs", 1.0f), 0, 0, 0);
    auto larger = CrystalTest::MakeCrystal(6.f, 6.f, 6.f, "P m -3 m");  // made before the empty list
    CrystalTest::AddAtom(*larger, "Cs", CrystalTest::AddPower(*larger, "Cs", "Cs", 1.0f), 0, 0, 0);
    PowderPattern pattern;
    pattern.SetWavelength(1.5406f);
    // The grid covers 5 to 20 degrees, well short of the first reflection at 45 degrees.
    pattern.Set2ThetaRange(float(5 * kDegToRadDouble), float(0.02 * kDegToRadDouble), 750);
    pattern.SetPowderPatternObs(ZynVector<float>(750) = 100.f);
    pattern.GetIntegratedProfilesOption().SetChoice(mode);
    auto* phase = new PowderPatternDiffraction();
    phase->SetName("empty phase");
    pattern.AddPowderPatternComponent(*phase);
    phase->SetCrystal(*crystal);
    // The number of entries in the working directory, compared again below to show that an empty
    // phase does not make the cost functions write a file.
    const size_t filesBefore = std::distance(std::filesystem::directory_iterator("."), {});

    for (int call = 0; call < 3; ++call) {
      EXPECT_NO_THROW(pattern.GetChi2()) << call;
      EXPECT_NO_THROW(pattern.GetRw()) << call;
      pattern.PrepareForOptimization();
      // A new width in each round makes the profiles out of date, so the later rounds go through
      // the computation again and would repeat the message if it were not held back.
      phase->GetPar("W")->SetValue(2e-5f + 1e-6f * call);  // something to recompute
    }
    EXPECT_EQ(phase->GetReflectionCount(), 0);
    const ZynVector<float>& calc = phase->GetPowderPatternCalc();
    ASSERT_EQ(calc.Size(), 750);
    for (long q = 0; q < calc.Size(); ++q) ASSERT_EQ(calc(q), 0) << q;
    EXPECT_EQ(phase->GetPowderPatternIntegratedCalc().first->Size(), long(pattern.GetIntegrationIntervalCount()));
    long told = 0;
    for (const std::string& m : messages.messages())
      if (m.find("empty phase") != std::string::npos && m.find("no reflection") != std::string::npos) ++told;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(out.str().find("scale factors are kept"), std::string::npos) << out.str();
    EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator("."), {})), filesBefore);

    // A larger cell, or a shorter wavelength, brings reflections into range.
    for (const int change : {0, 1}) {
      // The 6 Angstrom cell first reflects at 14.8 degrees with 1.5406 Angstrom; the 2 Angstrom
      // cell does so at 14.4 degrees with 0.5 Angstrom. Both lie inside the grid.
      if (change == 0) {
        phase->SetCrystal(*larger);
      } else {
        phase->SetCrystal(*crystal);
        phase->SetHKL(ZynVector<float>(), ZynVector<float>(), ZynVector<float>());  // empty again
        pattern.SetWavelength(0.5f);
      }
      // Regenerates the list: a phase that once came out empty must be tried again after its
      // crystal or the wavelength changes.
      pattern.PrepareForOptimization();
      EXPECT_GT(phase->GetReflectionCount(), 0) << change;
      double total = 0;
      for (long q = 0; q < 750; ++q) total += phase->GetPowderPatternCalc()(q);
      EXPECT_GT(total, 0) << change;
    }
  }
}

TEST(PowderPatternDiffraction, TheReflectionListIsRegeneratedOnlyWhenPreparedAfterAChange) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 7000);
  const RefinableObjClock hkl = p.phase->GetHKLClock();
  // Nothing has changed since the list was made, so this preparation must leave the list's clock
  // alone.
  p.phase->PrepareForOptimization();
  EXPECT_EQ(p.phase->GetHKLClock().GetTick(), hkl.GetTick());
  const long before = p.phase->GetReflectionCount();
  p.crystal->GetPar("a")->SetValue(5.0f);  // a larger cell: more reflections
  // The cell has changed, but the list keeps its length until the next preparation, so its size
  // cannot shift under a running optimisation.
  EXPECT_EQ(p.phase->GetReflectionCount(), before);
  p.phase->PrepareForOptimization();
  EXPECT_GT(p.phase->GetReflectionCount(), before);
  const long larger = p.phase->GetReflectionCount();
  p.pattern->SetWavelength(1.0f);  // a shorter wavelength: more still
  p.phase->PrepareForOptimization();
  EXPECT_GT(p.phase->GetReflectionCount(), larger);
}

TEST(PowderPatternDiffraction, ATrialThatMovesAtomsReusesTheProfileTable) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 7000);
  p.pattern->SetPowderPatternObs(ZynVector<float>(7000) = 1.f);
  p.pattern->EnterOptimization(true, false);
  // Brings the profiles and limits up to date in the approximate mode, so the ticks noted below
  // are compared with those of a trial in the same mode.
  p.pattern->GetChi2();
  const uint64_t profile = p.phase->GetProfileClock().GetTick();
  const uint64_t integratedProfile = p.phase->GetIntegratedProfileClock().GetTick();
  const uint64_t limits = p.phase->GetClockReflectionLimits().GetTick();
  const ZynVector<float> before = p.phase->GetIntensity();
  Scatterer& atom = p.crystal->GetScatterer(1);
  // Moves the chlorine off the body centre. Structure factors change, but cell and widths do not,
  // so the table, the integrated profiles and the limits must all be reused.
  atom.SetX(0.45f);
  for (const long mode : {0L, 1L}) {  // integrated, then full profile
    p.pattern->GetIntegratedProfilesOption().SetChoice(mode);
    p.pattern->GetChi2();
    EXPECT_EQ(p.phase->GetProfileClock().GetTick(), profile);
    EXPECT_EQ(p.phase->GetIntegratedProfileClock().GetTick(), integratedProfile);
    EXPECT_EQ(p.phase->GetClockReflectionLimits().GetTick(), limits);
  }
  EXPECT_NE(p.phase->GetIntensity()(0), before(0));
  // A profile parameter or the cell does rebuild it.
  p.phase->GetPar("W")->SetValue(4e-5f);
  p.pattern->GetChi2();
  EXPECT_GT(p.phase->GetProfileClock().GetTick(), profile);
  const uint64_t afterWidth = p.phase->GetProfileClock().GetTick();
  // The cell moves the peaks, which shifts the centres and the sampled shapes even though no
  // profile parameter was touched.
  p.crystal->GetPar("a")->SetValue(4.2f);
  p.pattern->GetChi2();
  EXPECT_GT(p.phase->GetProfileClock().GetTick(), afterWidth);
  p.pattern->LeaveOptimization();
}

TEST(PowderPatternDiffraction, ResultsAreExactAgainAfterAnOptimisation) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 7000);
  p.pattern->SetPowderPatternObs(ZynVector<float>(7000) = 10.f);
  p.pattern->GetIntegratedProfilesOption().SetChoice(1);  // full profile: the halved tails show
  p.pattern->GetChi2();
  // Once more with the fitted scale as the starting value (the fit's in-place
  // update from scale 1 loses digits).
  Scatterer& atom = p.crystal->GetScatterer(0);
  // The move there and back leaves the structure as it was but ticks its clocks, so the next cost
  // is computed afresh and not returned from the last result.
  atom.SetX(0.01f);
  atom.SetX(0);
  const float exact = p.pattern->GetChi2();
  p.pattern->EnterOptimization(true, false);
  const float approximate = p.pattern->GetChi2();
  // The two costs must differ noticeably. If they did not, the exact value found after leaving
  // would not show that anything had been recomputed.
  EXPECT_GT(std::fabs(approximate - exact), 1e-3f * exact);
  EXPECT_EQ(p.phase->GetProfileHalfWidth(), 78);
  // Leaving recomputes at once, although no parameter changed.
  p.pattern->LeaveOptimization();
  EXPECT_NEAR(p.pattern->GetChi2(), exact, 1e-5f * exact);
  EXPECT_EQ(p.phase->GetProfileHalfWidth(), 156);
}

TEST(PowderPatternDiffraction, ACopyTakesTheProfileAndTheTexture) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 7000);
  p.phase->SetProfileParameters(PowderPatternDiffraction::kLorentzian, 1e-4f, 2e-5f, -1e-5f, 0.3f, 0.02f);
  // One parameter is freed and the others stay fixed, to show that the copy takes over the flags
  // parameter by parameter.
  p.phase->GetPar("U")->SetFixed(false);
  p.phase->GetTexture().AddPhase(0.4f, 0.8f, 1, 1, 0);
  std::unique_ptr<PowderPatternDiffraction> copy(p.phase->CreateCopy());
  EXPECT_EQ(copy->GetProfileType(), PowderPatternDiffraction::kLorentzian);
  EXPECT_FLOAT_EQ(copy->GetW(), 1e-4f);
  EXPECT_FLOAT_EQ(copy->GetU(), 2e-5f);
  EXPECT_FLOAT_EQ(copy->GetV(), -1e-5f);
  EXPECT_FLOAT_EQ(copy->GetEta0(), 0.3f);
  EXPECT_FLOAT_EQ(copy->GetEta1(), 0.02f);
  EXPECT_FALSE(copy->GetPar("U")->IsFixed());
  EXPECT_TRUE(copy->GetPar("V")->IsFixed());
  // The copied parameter must drive the copy's own U. A pointer carried over from the source would
  // make a refinement of the copy alter the first phase.
  EXPECT_NE(copy->GetPar("U")->GetPointer(), p.phase->GetPar("U")->GetPointer());
  ASSERT_EQ(copy->GetTexture().GetPhaseCount(), 1);
  EXPECT_FLOAT_EQ(copy->GetTexture().GetFraction(0), 0.4f);
  EXPECT_FLOAT_EQ(copy->GetTexture().GetPhaseK(0), 1);
  // The crystal is shared and not duplicated, so it has to outlive the copy as well. The copy
  // belongs to no pattern, which is why this test holds it in a unique_ptr.
  EXPECT_EQ(&copy->GetCrystal(), p.crystal.get());
  EXPECT_EQ(copy->GetReflectionCount(), p.phase->GetReflectionCount());
  EXPECT_EQ(copy->GetParentPowderPattern(), nullptr);
}

TEST(PowderPatternDiffraction, ThePatternFitsItsScaleAndReachesZeroChi2) {
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(10, 0.01, 7000);
  // Simulated counts, the strongest point at 10000.
  const ZynVector<float>& phaseOnly = p.phase->GetPowderPatternCalc();
  float strongest = 0;
  for (long q = 0; q < phaseOnly.Size(); ++q) strongest = std::max(strongest, phaseOnly(q));
  const float scale = 1e4f / strongest;
  p.pattern->SetScaleFactor(0, scale);
  // Taken by value, since the pattern recomputes its own vector when the scale is changed below.
  const ZynVector<float> simulated = p.pattern->GetPowderPatternCalc();
  p.pattern->SetPowderPatternObs(simulated);
  for (const long mode : {0L, 1L}) {
    SCOPED_TRACE(mode);
    p.pattern->GetIntegratedProfilesOption().SetChoice(mode);
    // Starts from twice the right scale. GetChi2 has to fit the scale itself to reach zero, and
    // the fitted value must then be readable through GetScaleFactor.
    p.pattern->SetScaleFactor(0, 2 * scale);
    EXPECT_LT(p.pattern->GetChi2(), 1e-2f);
    EXPECT_NEAR(p.pattern->GetScaleFactor(0), scale, 1e-5f * scale);
    EXPECT_LT(p.pattern->GetRw(), 1e-4f);
  }
}

} // namespace
