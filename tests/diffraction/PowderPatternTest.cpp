/*
 * Checks PowderPattern as a whole: its initial state and registries, parameters, grid, scale fits,
 * agreement factors, chi2 with its weight term, excluded regions, and what is recomputed after a
 * change. Most tests build a small pattern through the helpers, add components with fixed values,
 * and compare the results with sums worked out in the test. Others change a pattern that already
 * has results and compare it with a second one built directly in the final state, which shows up
 * stale values. Clocks are copied before a change and compared afterwards to tell whether
 * something was marked as changed or computed again. Several tests run in both full-profile and
 * integrated mode, as the two keep separate sums.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PowderTestSupport.h"
#include "TestSupport.h"
#include "diffraction/DiffractionParTypes.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "refobj/MarvaneException.h"
#include "refobj/Units.h"

using namespace Marvane;
using MarvaneTest::FixedComponent;
using MarvaneTest::MessageCapture;
using MarvaneTest::Vec;

namespace {
// These are choice numbers of the "Use Integrated Profiles" option, where choice 0 is "Yes
// (recommended)" and choice 1 is "No".
constexpr long kFullProfile = 1;
constexpr long kIntegrated = 0;

// n points from firstDeg in steps of stepDeg, observed obs (sigma = sqrt|obs|).
std::unique_ptr<PowderPattern> MakePattern(float firstDeg, float stepDeg, const std::vector<float>& obs,
                                           long mode = kFullProfile) {
  // The range has to be set before the data, since SetPowderPatternObs throws if the number of
  // values differs from the number of points. A new pattern uses integrated profiles, so the mode
  // is set explicitly here.
  auto pattern = std::make_unique<PowderPattern>();
  pattern->Set2ThetaRange(static_cast<float>(firstDeg * kDegToRadDouble), static_cast<float>(stepDeg * kDegToRadDouble),
                          static_cast<unsigned long>(obs.size()));
  MessageCapture quiet;
  pattern->SetPowderPatternObs(Vec(obs));
  pattern->GetIntegratedProfilesOption().SetChoice(mode);
  return pattern;
}

// The pattern takes over the component and deletes it, so the returned pointer is valid only as
// long as the pattern lives. Scale indices follow the order of these calls, and components that
// are not scalable count as well.
FixedComponent* AddFixed(PowderPattern& pattern, const std::string& name, bool scalable,
                         const std::vector<float>& values) {
  auto* component = new FixedComponent(name, scalable, values);
  pattern.AddPowderPatternComponent(*component);
  return component;
}

std::vector<float> Ones(size_t n) { return std::vector<float>(n, 1.f); }
} // namespace

TEST(PowderPattern, NewPattern) {
  PowderPattern pattern;
  EXPECT_EQ("PowderPattern", pattern.GetClassName());
  // With no points and no components the sums are empty, and the results have to be plain zeros
  // and not the NaN of 0 / 0.
  EXPECT_EQ(0.f, pattern.GetChi2());
  EXPECT_EQ(0.f, pattern.GetR());
  EXPECT_EQ(0.f, pattern.GetRw());
  EXPECT_EQ(0.f, pattern.EvalLogLikelihood());
  EXPECT_EQ(0u, pattern.GetPointCount());
  EXPECT_EQ(0, pattern.GetComponentCount());
  EXPECT_FLOAT_EQ(10.f, pattern.GetMaxSinThetaOvLambda());
  for (long i = 0; i < PowderPattern::kMaxComponentCount; ++i) EXPECT_EQ(1.f, pattern.GetScaleFactor(i));
  ASSERT_EQ(1, pattern.GetOptionCount());
  EXPECT_EQ("Use Integrated Profiles", pattern.GetOption(0).GetName());
  EXPECT_EQ(0, pattern.GetOption(0).GetChoice());
  EXPECT_EQ("Yes (recommended)", pattern.GetOption(0).GetChoiceName(0));
  EXPECT_EQ("No", pattern.GetOption(0).GetChoiceName(1));
  EXPECT_TRUE(pattern.IsUsingIntegratedProfiles());
  EXPECT_EQ("SubObjRegistry for a PowderPattern object", pattern.GetSubObjects().GetName());
  EXPECT_EQ("Powder Pattern Components", pattern.GetComponentRegistry().GetName());
  // Find gives the position in the registry or -1 when the object is absent, so a value of at
  // least 0 means that it is registered.
  EXPECT_GE(pattern.GetSubObjects().Find(&pattern.GetRadiation()), 0);
  EXPECT_GE(gPowderPatternList.Find(&pattern), 0);
  EXPECT_GE(gGlobalTopRefinableObjRegistry.Find(&pattern), 0);
  EXPECT_EQ(1, pattern.GetLSQFunctionCount());
}

TEST(PowderPattern, LeavesTheRegistriesAndDeletesItsComponents) {
  const long components = gPowderPatternComponentList.GetCount();
  auto pattern = std::make_unique<PowderPattern>();
  // Kept only as a key for the registry lookups after the pattern is gone; it is not dereferenced.
  const PowderPattern* raw = pattern.get();
  AddFixed(*pattern, "a", true, {});
  pattern->AddPowderPatternComponent(*new PowderPatternBackground);
  EXPECT_EQ(components + 2, gPowderPatternComponentList.GetCount());
  pattern.reset();
  EXPECT_EQ(components, gPowderPatternComponentList.GetCount());
  EXPECT_EQ(-1, gPowderPatternList.Find(raw));
  EXPECT_EQ(-1, gGlobalTopRefinableObjRegistry.Find(raw));
}

// The three 2theta corrections exist from construction on, fixed and limited to +-0.05 rad, which
// is about 2.9 deg. The display scale 57.29578 converts radians to degrees.
TEST(PowderPattern, CorrectionParameters) {
  PowderPattern pattern;
  ASSERT_EQ(3, pattern.GetParCount());
  const char* names[] = {"2Theta0", "2ThetaDispl", "2ThetaTransp"};
  for (long i = 0; i < 3; ++i) {
    RefinablePar& par = pattern.GetPar(i);
    EXPECT_EQ(names[i], par.GetName());
    EXPECT_FLOAT_EQ(-0.05f, par.GetMin());
    EXPECT_FLOAT_EQ(0.05f, par.GetMax());
    EXPECT_EQ(gParTypeReflectionsPositions, par.GetType());
    EXPECT_EQ(0, par.GetDerivStepModel());
    EXPECT_FLOAT_EQ(1e-6f, par.GetDerivativeStep());
    EXPECT_TRUE(par.IsLimited());
    EXPECT_TRUE(par.IsFixed());
    EXPECT_TRUE(par.IsUsed());
    EXPECT_FALSE(par.IsPeriodic());
    EXPECT_FLOAT_EQ(0.001f, par.GetMoveStep());
    EXPECT_FLOAT_EQ(57.29578f, par.GetDisplayScale());
    RefinableObjClock before;
    before = pattern.Get2ThetaCorrClock();
    // Setting the value through the parameter has to advance the correction clock, as results that
    // depend on the corrected angles rely on it to notice the change.
    par.SetValue(0.01f);
    EXPECT_TRUE(pattern.Get2ThetaCorrClock() > before) << names[i];
  }
  // Building the list again adds nothing.
  pattern.InitRefParList();
  EXPECT_EQ(3, pattern.GetParCount());
  EXPECT_EQ(1, pattern.GetOptionCount());
}

TEST(PowderPattern, ScaleParameterOnlyForScalableComponents) {
  PowderPattern pattern;
  AddFixed(pattern, "phase", true, {});
  pattern.AddPowderPatternComponent(*new PowderPatternBackground);
  // Three corrections plus one scale: the background adds no parameter, because it is not
  // scalable.
  ASSERT_EQ(4, pattern.GetParCount());
  RefinablePar* scale = pattern.GetPar("Scale_phase");
  ASSERT_NE(nullptr, scale);
  EXPECT_FLOAT_EQ(1e-10f, scale->GetMin());
  EXPECT_FLOAT_EQ(1e10f, scale->GetMax());
  EXPECT_EQ(gParTypeScaleFactor, scale->GetType());
  EXPECT_EQ(1, scale->GetDerivStepModel());
  EXPECT_FALSE(scale->IsLimited());
  EXPECT_TRUE(scale->IsFixed());
  EXPECT_EQ(0.f, scale->GetMoveStep());
  EXPECT_FLOAT_EQ(1.f, scale->GetDisplayScale());

  RefinableObjClock scaleBefore, masterBefore;
  scaleBefore = pattern.GetClockScaleFactor();
  masterBefore = pattern.GetMasterClock();
  // The parameter is tied to the scale factor held by the pattern, so setting one changes the
  // other. Only the scale clock advances and the master clock stays where it is, so code that
  // watches the master clock alone does not see a new scale.
  scale->SetValue(3.f);
  EXPECT_FLOAT_EQ(3.f, pattern.GetScaleFactor(0));
  EXPECT_TRUE(pattern.GetClockScaleFactor() > scaleBefore);
  EXPECT_EQ(masterBefore.GetTick(), pattern.GetMasterClock().GetTick());
}

TEST(PowderPattern, TwentyFirstComponentIsRefused) {
  PowderPattern pattern;
  for (int i = 0; i < 20; ++i) AddFixed(pattern, "c" + std::to_string(i), true, {});
  EXPECT_EQ(20, pattern.GetComponentCount());
  // Lives on the stack, which is right only because the pattern refuses it and so does not become
  // its owner.
  FixedComponent extra("c20", true);
  MarvaneTest::CoutCapture capture;
  EXPECT_THROW(pattern.AddPowderPatternComponent(extra), MarvaneException);
  EXPECT_EQ(20, pattern.GetComponentCount());
  // A refused component must leave no trace: no parent, no scale parameter and no entry among the
  // sub-objects. Otherwise the pattern would be left pointing at an object that dies with this
  // test.
  EXPECT_EQ(nullptr, extra.GetParentPowderPattern());
  EXPECT_EQ(-1, pattern.FindPar("Scale_c20"));
  EXPECT_EQ(-1, pattern.GetSubObjects().Find(&extra));
}

TEST(PowderPattern, AddingAComponentTwiceDoesNothing) {
  PowderPattern pattern;
  FixedComponent* component = AddFixed(pattern, "phase", true, {});
  // The second call must not register the component again; the four parameters are still the three
  // corrections and a single scale.
  pattern.AddPowderPatternComponent(*component);
  EXPECT_EQ(1, pattern.GetComponentCount());
  EXPECT_EQ(4, pattern.GetParCount());
}

TEST(PowderPattern, GridAndCorrections) {
  PowderPattern pattern;
  RefinableObjClock before;
  before = pattern.Get2ThetaRangeClock();
  pattern.Set2ThetaRange(0.2f, 0.001f, 100);
  EXPECT_TRUE(pattern.Get2ThetaRangeClock() > before);
  EXPECT_EQ(100u, pattern.GetPointCount());
  EXPECT_FLOAT_EQ(0.2f, pattern.Get2ThetaMin());
  EXPECT_FLOAT_EQ(0.001f, pattern.Get2ThetaStep());
  // The maximum is the first angle plus count times step, 0.2 + 100 * 0.001 = 0.3. That is one
  // step past the last point, which lies at 0.299.
  EXPECT_FLOAT_EQ(0.3f, pattern.Get2ThetaMax());

  EXPECT_FLOAT_EQ(0.25f, pattern.Get2ThetaCorr(0.25f));
  pattern.GetPar("2Theta0")->SetValue(0.002f);
  pattern.GetPar("2ThetaDispl")->SetValue(0.003f);
  pattern.GetPar("2ThetaTransp")->SetValue(0.004f);
  const float t = 0.5f;
  // The displacement term goes with 1 / cos(theta) and the transparency term with sin(2theta),
  // where t is 2theta. With the three corrections at zero the angle comes back unchanged, as
  // checked above.
  EXPECT_FLOAT_EQ(t + 0.002f + 0.003f / std::cos(t / 2) + 0.004f * std::sin(t), pattern.Get2ThetaCorr(t));
}

TEST(PowderPattern, PointIndexTruncatesTowardZero) {
  PowderPattern pattern;
  pattern.Set2ThetaRange(0.25f, 0.0078125f, 100);  // exact binary values
  struct Case {
    float steps;
    long index;
  };
  // Truncation toward zero makes the step before the grid special: -0.5 gives 0 and not -1, and
  // -1.5 gives -1. An index of 0 therefore does not prove that the angle is on the grid.
  const Case cases[] = {{0, 0}, {1.7f, 1}, {-0.5f, 0}, {-1.5f, -1}, {10.25f, 10}};
  for (const Case& c : cases)
    EXPECT_EQ(c.index, pattern.Get2ThetaCorrPointIndex(0.25f + c.steps * 0.0078125f)) << c.steps;
}

TEST(PowderPattern, PointsUsedBelowTheSinThetaOverLambdaLimit) {
  PowderPattern pattern;
  pattern.SetWavelength(1.5406f);
  pattern.Set2ThetaRange(static_cast<float>(5 * kDegToRadDouble), static_cast<float>(0.02 * kDegToRadDouble), 4000);
  EXPECT_EQ(4000u, pattern.GetNbPointUsed());
  RefinableObjClock before;
  before = pattern.GetClockNbPointUsed();
  pattern.SetMaxSinThetaOvLambda(0.25f);
  // sin(theta) = 0.25 * 1.5406 = 0.385 gives 2theta of about 45.31 deg, and (45.31 - 5) / 0.02 =
  // 2015.3 truncates to 2015.
  EXPECT_EQ(2015u, pattern.GetNbPointUsed());
  EXPECT_TRUE(pattern.GetClockNbPointUsed() > before);
  before = pattern.GetClockNbPointUsed();
  // Asking again without a change must leave the clock alone, or whatever depends on the number of
  // points would be computed again each time.
  EXPECT_EQ(2015u, pattern.GetNbPointUsed());
  EXPECT_EQ(before.GetTick(), pattern.GetClockNbPointUsed().GetTick());
  pattern.SetMaxSinThetaOvLambda(0.01f);  // below the first point
  // The limit now lies near 1.8 deg, below the start at 5 deg, so its position in steps is
  // negative. The count is unsigned and has to stop at 0 instead of wrapping round to a huge
  // number.
  EXPECT_EQ(0u, pattern.GetNbPointUsed());
}

TEST(PowderPattern, PointsBeyondTheLimitAreNotCounted) {
  // 6 points from 10 deg: with lambda 1 and sin(theta)/lambda 0.1 the limit is 11.48 deg.
  auto pattern = MakePattern(10, 0.5f, {1, 1, 1, 1, 100, 100});
  pattern->SetWavelength(1.f);
  AddFixed(*pattern, "phase", true, Ones(6));
  pattern->SetMaxSinThetaOvLambda(0.1f);
  // The limit lies (11.48 - 10) / 0.5 = 2.96 steps above the start, which truncates to two points,
  // 10.0 and 10.5 deg.
  EXPECT_EQ(2u, pattern->GetNbPointUsed());
  pattern->FitScaleFactorForR();
  // Over the two points used the mean observed value is 1, and so is the scale. If the last points
  // with 100 took part, it would be 204 / 6 = 34.
  EXPECT_FLOAT_EQ(1.f, pattern->GetScaleFactor(0));
  EXPECT_FLOAT_EQ(0.f, pattern->GetR());
  const ZynVector<float>& calc = pattern->GetPowderPatternCalc();
  for (long i = 2; i < 6; ++i) EXPECT_EQ(0.f, calc(i)) << i;
}

TEST(PowderPattern, RadiationSettersForward) {
  PowderPattern pattern;
  pattern.SetWavelength("Cu");
  EXPECT_EQ(Radiation::kXRayTube, pattern.GetRadiation().GetSpectrumType());
  EXPECT_FLOAT_EQ(pattern.GetRadiation().GetWavelength()(0), pattern.GetWavelength());
  pattern.SetRadiationType(Radiation::kNeutron);
  EXPECT_EQ(Radiation::kNeutron, pattern.GetRadiation().GetRadiationType());
  RefinableObjClock before;
  before = pattern.GetMasterClock();
  // The new wavelength goes to the radiation object, and the master clock of the pattern has to
  // advance with it so that results are computed again.
  pattern.SetWavelength(2.f);
  EXPECT_FLOAT_EQ(2.f, pattern.GetWavelength());
  EXPECT_TRUE(pattern.GetMasterClock() > before);
}

TEST(PowderPattern, ScaleFitForROneComponent) {
  const std::vector<float> obs = {2, 5, 7, 3};
  const std::vector<float> c = {1, 2, 3, 1};
  auto pattern = MakePattern(10, 0.5f, obs);
  AddFixed(*pattern, "phase", true, c);
  pattern->FitScaleFactorForR();
  double num = 0, den = 0;
  for (size_t i = 0; i < obs.size(); ++i) {
    num += obs[i] * c[i];
    den += c[i] * c[i];
  }
  // The unweighted least-squares scale is sum(obs * c) / sum(c^2) = 36 / 15 = 2.4.
  const float s = static_cast<float>(num / den);
  EXPECT_FLOAT_EQ(s, pattern->GetScaleFactor(0));
  const ZynVector<float>& calc = pattern->GetPowderPatternCalc();
  for (size_t i = 0; i < c.size(); ++i) EXPECT_FLOAT_EQ(s * c[i], calc(i));
  double d2 = 0, o2 = 0;
  for (size_t i = 0; i < obs.size(); ++i) {
    d2 += (s * c[i] - obs[i]) * (s * c[i] - obs[i]);
    o2 += obs[i] * obs[i];
  }
  // R is the root of the summed squared differences over the summed squared observations, here
  // sqrt(0.6 / 87), about 0.083.
  EXPECT_NEAR(std::sqrt(d2 / o2), pattern->GetR(), 1e-6);
}

TEST(PowderPattern, ScaleFitForRSubtractsTheBackground) {
  const std::vector<float> obs = {12, 25, 37, 13};
  const std::vector<float> c = {1, 2, 3, 1};
  const std::vector<float> b = {10, 10, 10, 10};
  auto pattern = MakePattern(10, 0.5f, obs);
  AddFixed(*pattern, "background", false, b);
  AddFixed(*pattern, "phase", true, c);
  pattern->FitScaleFactorForR();
  double num = 0, den = 0;
  for (size_t i = 0; i < obs.size(); ++i) {
    num += (obs[i] - b[i]) * c[i];
    den += c[i] * c[i];
  }
  // The fit uses what remains above the background: (2 * 1 + 15 * 2 + 27 * 3 + 3 * 1) / 15 = 116 /
  // 15, about 7.73. Without the subtraction it would be 186 / 15 = 12.4. The phase was added
  // second, so its scale has index 1.
  const float s = static_cast<float>(num / den);
  EXPECT_FLOAT_EQ(s, pattern->GetScaleFactor(1));
  EXPECT_FLOAT_EQ(1.f, pattern->GetScaleFactor(0));  // the background is never scaled
  const ZynVector<float>& calc = pattern->GetPowderPatternCalc();
  for (size_t i = 0; i < c.size(); ++i) EXPECT_FLOAT_EQ(s * c[i] + b[i], calc(i));
  const ZynVector<float>& background = pattern->GetPowderPatternBackground();
  ASSERT_EQ(4, background.Size());
  for (size_t i = 0; i < b.size(); ++i) EXPECT_FLOAT_EQ(b[i], background(i));
}

TEST(PowderPattern, ScaleFitForRwTwoComponents) {
  const std::vector<float> c1 = {1, 0, 2, 1, 0};
  const std::vector<float> c2 = {0, 1, 1, 3, 2};
  std::vector<float> obs;
  // The observed values are an exact mixture, 2 * c1 + 3 * c2 = {2, 3, 7, 11, 6}. The fit has to
  // recover 2 and 3 whatever the weights are, and Rw has to vanish.
  for (size_t i = 0; i < c1.size(); ++i) obs.push_back(2 * c1[i] + 3 * c2[i]);
  auto pattern = MakePattern(10, 0.5f, obs);
  AddFixed(*pattern, "one", true, c1);
  AddFixed(*pattern, "two", true, c2);
  pattern->FitScaleFactorForRw();
  EXPECT_NEAR(2.f, pattern->GetScaleFactor(0), 1e-5);
  EXPECT_NEAR(3.f, pattern->GetScaleFactor(1), 1e-5);
  EXPECT_NEAR(0.f, pattern->GetRw(), 1e-5);
}

TEST(PowderPattern, WeightedScaleFitAgainstHandValues) {
  // sigma = sqrt(obs): weights 1/4, 1/9, 1/16.
  const std::vector<float> obs = {4, 9, 16};
  auto pattern = MakePattern(10, 0.5f, obs);
  AddFixed(*pattern, "phase", true, Ones(3));
  pattern->FitScaleFactorForRw();
  const double w[] = {1. / 4, 1. / 9, 1. / 16};
  // Each weight is 1 / obs, so the numerator is 1 + 1 + 1 = 3 and s = 3 / 0.4236, about 7.08. An
  // unweighted fit would give the mean, 29 / 3.
  const double s = (w[0] * 4 + w[1] * 9 + w[2] * 16) / (w[0] + w[1] + w[2]);
  EXPECT_NEAR(s, pattern->GetScaleFactor(0), 1e-5);
  double chi2 = 0, num = 0, den = 0;
  for (int i = 0; i < 3; ++i) {
    chi2 += w[i] * (s - obs[i]) * (s - obs[i]);
    num += w[i] * (s - obs[i]) * (s - obs[i]);
    den += w[i] * obs[i] * obs[i];
  }
  EXPECT_NEAR(chi2, pattern->GetChi2(), 1e-4);
  EXPECT_NEAR(std::sqrt(num / den), pattern->GetRw(), 1e-6);
  // The cost is chi2 plus -0.5 * log(w) for each point. Here the second part is 0.5 * log(4 * 9 *
  // 16), about 3.18.
  const double weightTerm = -0.5 * (std::log(w[0]) + std::log(w[1]) + std::log(w[2]));
  EXPECT_NEAR(chi2 + weightTerm, pattern->EvalLogLikelihood(), 1e-4);
}

TEST(PowderPattern, SingularFitKeepsTheScaleFactors) {
  struct Case {
    const char* what;
    std::vector<std::vector<float>> components;
  };
  // In the first case the second phase is twice the first, so infinitely many pairs of scales fit
  // equally well and the equations have no unique solution. In the second a NaN gets into the
  // sums.
  const std::vector<Case> cases = {
      {"proportional phases", {{1, 2, 3}, {2, 4, 6}}},
      {"a non-finite phase", {{1, std::nanf(""), 3}}},
  };
  for (const Case& c : cases) {
    auto pattern = MakePattern(10, 0.5f, {3, 5, 8});
    for (size_t k = 0; k < c.components.size(); ++k) AddFixed(*pattern, "c" + std::to_string(k), true, c.components[k]);
    // Each component gets its own scale, 1.5 and 2.5, so that values that were swapped or reset to
    // 1 would be noticed.
    for (size_t k = 0; k < c.components.size(); ++k) pattern->SetScaleFactor(static_cast<long>(k), 1.5f + k);
    for (bool weighted : {false, true}) {
      // A new capture for each fit, so that the count below refers to a single call: a failed fit
      // reports itself in exactly one line and does not throw.
      MarvaneTest::CoutCapture capture;
      EXPECT_NO_THROW(weighted ? pattern->FitScaleFactorForRw() : pattern->FitScaleFactorForR()) << c.what;
      const std::string out = capture.str();
      EXPECT_NE(std::string::npos, out.find("the scale factors are kept")) << c.what;
      EXPECT_EQ(1, std::count(out.begin(), out.end(), '\n')) << c.what << ": " << out;
      for (size_t k = 0; k < c.components.size(); ++k)
        EXPECT_FLOAT_EQ(1.5f + k, pattern->GetScaleFactor(static_cast<long>(k))) << c.what;
    }
  }
}

TEST(PowderPattern, AnEmptyPhaseIsLeftOutOfTheFitWithoutAMessage) {
  // A phase with no reflection in range adds zeros: the others are fitted
  // as if it were not there, and it keeps its scale.
  for (const long mode : {kFullProfile, kIntegrated}) {
    for (bool emptyFirst : {true, false}) {
      SCOPED_TRACE(std::string(mode == kFullProfile ? "full profile" : "integrated") +
                   (emptyFirst ? ", empty phase first" : ", empty phase last"));
      auto pattern = MakePattern(10, 0.5f, {3, 6, 9, 12}, mode);
      // The observed values are 3 * line, so the phase that is not empty has to get scale 3 and
      // chi2 has to vanish. Both phases start from 7, which makes the empty one's kept scale
      // distinguishable from a reset to 1. Trying it in either position covers leaving out the
      // first and the last unknown of the fit.
      const std::vector<float> zeros(4, 0.f), line = {1, 2, 3, 4};
      FixedComponent* first = AddFixed(*pattern, "first", true, emptyFirst ? zeros : line);
      FixedComponent* second = AddFixed(*pattern, "second", true, emptyFirst ? line : zeros);
      for (FixedComponent* c : {first, second}) c->SetReflectionLimits({0, 2}, {1, 3});
      pattern->SetScaleFactor(0, 7.f);
      pattern->SetScaleFactor(1, 7.f);
      MarvaneTest::CoutCapture capture;
      FixedComponent* full = emptyFirst ? second : first;
      for (int call = 0; call < 2; ++call) {
        full->SetPattern(line);  // something to compute and fit again
        EXPECT_NEAR(0.f, pattern->GetChi2(), 1e-5f);
      }
      EXPECT_FLOAT_EQ(3.f, pattern->GetScaleFactor(emptyFirst ? 1 : 0));
      EXPECT_FLOAT_EQ(7.f, pattern->GetScaleFactor(emptyFirst ? 0 : 1));
      EXPECT_EQ("", capture.str());
    }
  }
}

TEST(PowderPattern, SingularIntegratedFitKeepsTheScaleFactors) {
  auto pattern = MakePattern(10, 0.5f, {3, 5, 8, 2}, kIntegrated);
  FixedComponent* a = AddFixed(*pattern, "a", true, {1, 2, 3, 1});
  // Every value of b is twice that of a, so their sums over the intervals are proportional too,
  // whatever the intervals are, and the two scales cannot be told apart.
  FixedComponent* b = AddFixed(*pattern, "b", true, {2, 4, 6, 2});
  a->SetReflectionLimits({0, 2}, {1, 3});
  b->SetReflectionLimits({0}, {0});
  pattern->SetScaleFactor(0, 2.5f);
  pattern->SetScaleFactor(1, 0.5f);
  MarvaneTest::CoutCapture capture;
  // In integrated mode GetChi2 itself runs the fit, so the message and the kept scales are checked
  // after this call.
  EXPECT_NO_THROW(pattern->GetChi2());
  EXPECT_NE(std::string::npos, capture.str().find("the scale factors are kept"));
  EXPECT_FLOAT_EQ(2.5f, pattern->GetScaleFactor(0));
  EXPECT_FLOAT_EQ(0.5f, pattern->GetScaleFactor(1));
}

TEST(PowderPattern, NoObservedIntensityGivesZeroAgreementFactors) {
  auto pattern = MakePattern(10, 0.5f, {0, 0, 0});
  AddFixed(*pattern, "phase", false, {1, 2, 3});
  // Both factors divide by a sum over squared observations, which is zero here; the result is
  // defined as 0 and not infinite.
  EXPECT_EQ(0.f, pattern->GetR());
  EXPECT_EQ(0.f, pattern->GetRw());
}

TEST(PowderPattern, ExcludedRegionsInTheFullProfileSums) {
  // 20 points from 5 deg in steps of 0.5 deg; obs(i) = i and a flat phase, so the
  // fitted scale is the mean index of the points that take part.
  std::vector<float> obs;
  for (int i = 0; i < 20; ++i) obs.push_back(static_cast<float>(i));
  struct Region {
    float min, max;
  };
  struct Case {
    const char* what;
    std::vector<Region> regions;
    std::vector<int> excluded;
  };
  // Point i lies at 5 + 0.5 * i deg. The bounds 10.2 and 11.8 are 10.4 and 13.6 steps from the
  // start: the lower one is rounded down, so point 10 at 10.0 deg goes out as well, and the upper
  // one takes out the points up to 13. A region that starts before the grid is cut at point 0, and
  // one past the last point excludes nothing.
  const std::vector<Case> cases = {
      {"inside the grid", {{10.2f, 11.8f}}, {10, 11, 12, 13}},
      {"before the first point", {{0.f, 5.8f}}, {0, 1}},
      {"both, given in reverse order", {{10.2f, 11.8f}, {0.f, 5.8f}}, {0, 1, 10, 11, 12, 13}},
      {"overlapping", {{6.1f, 7.4f}, {6.6f, 8.2f}}, {2, 3, 4, 5, 6}},
      {"beyond the points", {{20.f, 30.f}}, {}},
  };
  for (const Case& c : cases) {
    auto pattern = MakePattern(5, 0.5f, obs);
    AddFixed(*pattern, "phase", true, Ones(20));
    for (const Region& r : c.regions)
      pattern->AddExcluded2ThetaRegion(static_cast<float>(r.min * kDegToRadDouble), static_cast<float>(r.max * kDegToRadDouble));
    pattern->FitScaleFactorForR();
    double sum = 0;
    int n = 0;
    for (int i = 0; i < 20; ++i)
      if (std::find(c.excluded.begin(), c.excluded.end(), i) == c.excluded.end()) {
        // For the first case the points sum to 190 and the excluded ones to 46, which leaves 144
        // over 16 points and an expected scale of 9.
        sum += i;
        ++n;
      }
    EXPECT_NEAR(sum / n, pattern->GetScaleFactor(0), 1e-4) << c.what;
    // The fitted pattern covers every point, excluded ones included.
    const ZynVector<float>& calc = pattern->GetPowderPatternCalc();
    for (long i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(pattern->GetScaleFactor(0), calc(i)) << c.what;
  }
}

TEST(PowderPattern, ExcludedRegionsAreSortedByLowerBound) {
  PowderPattern pattern;
  pattern.AddExcluded2ThetaRegion(0.5f, 0.6f);
  pattern.AddExcluded2ThetaRegion(0.1f, 0.2f);
  pattern.AddExcluded2ThetaRegion(0.3f, 0.4f);
  // The two bounds are held in separate vectors, so sorting has to move them together; the pairs
  // are checked index by index for that reason.
  const float mins[] = {0.1f, 0.3f, 0.5f}, maxs[] = {0.2f, 0.4f, 0.6f};
  ASSERT_EQ(3, pattern.GetExcludedRegionMin().Size());
  for (long i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(mins[i], pattern.GetExcludedRegionMin()(i));
    EXPECT_FLOAT_EQ(maxs[i], pattern.GetExcludedRegionMax()(i));
  }
}

TEST(PowderPattern, Chi2AndWeightTermFullProfile) {
  // Weights 1 and 4 (sigma 1 and 0.5), calculated equal to observed.
  auto pattern = MakePattern(10, 0.5f, {1.f, 0.25f});
  AddFixed(*pattern, "background", false, {1.f, 0.25f});
  EXPECT_FLOAT_EQ(1.f, pattern->GetPowderPatternCalc()(0));
  EXPECT_EQ(0.f, pattern->GetChi2());
  // Chi2 is zero and there is no scale to fit, so the cost is the weight term alone: -0.5 *
  // (log(1) + log(4)), about -0.693.
  EXPECT_NEAR(-0.5 * std::log(4.), pattern->EvalLogLikelihood(), 1e-6);
  EXPECT_NEAR(-0.5 * std::log(4.), pattern->GetChi2WeightTerm(), 1e-6);
}

TEST(PowderPattern, Chi2IsCachedUntilSomethingChanges) {
  auto pattern = MakePattern(10, 0.5f, {4, 9, 16});
  FixedComponent* phase = AddFixed(*pattern, "phase", true, {1, 2, 3});
  const float first = pattern->GetChi2();
  // mCalcCount rises when the component calculates its pattern. It must not move on a repeated
  // GetChi2, and must rise by exactly one after new values are set.
  const int calcs = phase->mCalcCount;
  EXPECT_EQ(first, pattern->GetChi2());
  EXPECT_EQ(calcs, phase->mCalcCount);
  phase->SetPattern({3, 2, 1});
  const float second = pattern->GetChi2();
  EXPECT_EQ(calcs + 1, phase->mCalcCount);
  EXPECT_NE(first, second);

  // The first pattern started its second fit from the scale of the first one, while this one
  // starts from 1; both have to arrive at the same chi2.
  auto fresh = MakePattern(10, 0.5f, {4, 9, 16});
  AddFixed(*fresh, "phase", true, {3, 2, 1});
  EXPECT_FLOAT_EQ(fresh->GetChi2(), second);
}

TEST(PowderPattern, ComponentVarianceEntersTheWeights) {
  auto pattern = MakePattern(10, 0.5f, {4, 9, 16});
  FixedComponent* phase = AddFixed(*pattern, "phase", true, {1, 1, 1});
  phase->SetVariance({1, 2, 3});
  pattern->SetScaleFactor(0, 2.f);
  pattern->CalcPowderPattern();
  // The variance of a point is sigma^2 plus the squared scale times the component's variance. With
  // scale 2 the first point gives 4 + 4 * 1 = 8 and the weight 1 / 8. CalcPowderPattern does not
  // fit, so the scale stays at the value set.
  const float expected[] = {4 + 4 * 1.f, 9 + 4 * 2.f, 16 + 4 * 3.f};
  for (long i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(expected[i], pattern->GetPowderPatternVariance()(i));
    EXPECT_FLOAT_EQ(1 / expected[i], pattern->GetPowderPatternWeight()(i));
  }
}

TEST(PowderPattern, AfterAScaleFitTheResultsEqualAFreshComputation) {
  // A phase of large unscaled values with a background, fitted from scale 1
  // to about 1e-3, then again after a small change of the phase: the fitted
  // pattern and cost must not keep the rounding of the values held before
  // either fit.
  const long n = 40;
  std::vector<float> phase(n), changed(n), background(n), obs(n);
  for (long i = 0; i < n; ++i) {
    // Floats around 1e8 are 8 apart, while the scaled pattern is around 1e5. If the new pattern
    // were derived by correcting the one held at scale 1, errors of several units could remain,
    // far above the relative tolerance of 2e-6 used below.
    phase[i] = 1e8f * (1.5f + std::sin(0.7f * i));
    changed[i] = phase[i] * (1 + 0.003f * std::sin(1.3f * i));
    background[i] = 50 + 3.f * i;
    obs[i] = 1e-3f * phase[i] * (1 + 0.01f * std::cos(3.f * i)) + background[i];
  }
  std::vector<long> first, last;  // reflections of five points each
  for (long i = 0; i < n; i += 5) {
    first.push_back(i);
    last.push_back(i + 4);
  }
  for (const long mode : {kFullProfile, kIntegrated}) {
    auto pattern = MakePattern(10, 0.5f, obs, mode);
    FixedComponent* model = AddFixed(*pattern, "phase", true, phase);
    model->SetReflectionLimits(first, last);
    AddFixed(*pattern, "background", false, background);
    // Both passes use the same pattern, so the second starts from the scale fitted in the first.
    // This covers a large step of the scale as well as a tiny one.
    for (const std::vector<float>* values : {&phase, &changed}) {
      SCOPED_TRACE(std::string(mode == kFullProfile ? "full profile" : "integrated") +
                   (values == &phase ? ", from scale 1" : ", after a small change"));
      model->SetPattern(*values);
      // Evaluating the cost fits the scale and updates the calculated pattern, so it has to come
      // before either of them is read.
      const float cost = pattern->EvalLogLikelihood();
      const double s = pattern->GetScaleFactor(0);
      // Confirms that the scale really moved from 1 to about 1e-3; without that move the
      // comparison would say nothing about rounding.
      ASSERT_NEAR(1e-3, s, 1e-4);

      // The model and its cost, computed here from the fitted scale.
      std::vector<double> calc, observed, variance;
      // One loop serves both modes: in full profile each entry covers a single point, in
      // integrated mode the five points of a reflection. The variance is the sum of |obs|, because
      // sigma is the square root of it.
      for (size_t l = 0; l < (mode == kFullProfile ? size_t(n) : first.size()); ++l) {
        const long from = mode == kFullProfile ? long(l) : first[l];
        const long to = mode == kFullProfile ? long(l) : last[l];
        double c = 0, o = 0, v = 0;
        for (long i = from; i <= to; ++i) {
          c += s * (*values)[i] + background[i];
          o += obs[i];
          v += std::fabs(obs[i]);
        }
        calc.push_back(c);
        observed.push_back(o);
        variance.push_back(v);
      }
      const ZynVector<float>& held =
          mode == kFullProfile ? pattern->GetPowderPatternCalc() : pattern->GetPowderPatternIntegratedCalc();
      ASSERT_EQ(static_cast<long>(calc.size()), held.Size());
      double chi2 = 0, weightTerm = 0;
      for (size_t j = 0; j < calc.size(); ++j) {
        EXPECT_NEAR(calc[j], held(static_cast<long>(j)), 2e-6 * calc[j]) << j;
        chi2 += (calc[j] - observed[j]) * (calc[j] - observed[j]) / variance[j];
        // 0.5 * log(variance) equals -0.5 * log(weight), as the weight is the inverse of the
        // variance.
        weightTerm += 0.5 * std::log(variance[j]);
      }
      EXPECT_NEAR(chi2, pattern->GetChi2(), 1e-4 * chi2);
      EXPECT_NEAR(chi2 + weightTerm, cost, 1e-5 * (chi2 + weightTerm));
    }
  }
}

TEST(PowderPattern, AfterAScaleFitTheWeightsFollowTheFittedScale) {
  // A phase with a model variance: its share of the weights goes with the
  // square of the fitted scale, as a fresh computation would give it. In
  // integrated mode two intervals: points 0-1 and 2-3.
  const std::vector<double> obs = {40, 90, 160, 90}, variance = {1, 2, 4, 2};
  for (const long mode : {kFullProfile, kIntegrated}) {
    SCOPED_TRACE(mode == kFullProfile ? "full profile" : "integrated");
    auto pattern = MakePattern(10, 0.5f, {40, 90, 160, 90}, mode);
    FixedComponent* phase = AddFixed(*pattern, "phase", true, {1, 2, 3, 2});
    phase->SetVariance({1, 2, 4, 2});
    phase->SetReflectionLimits({0, 2}, {1, 3});
    // Starts far from the fitted value: at scale 100 the first point would have a variance of 40 +
    // 10000, so weights left over from before the fit would be clearly off.
    pattern->SetScaleFactor(0, 100.f);
    pattern->GetChi2();
    const double s = pattern->GetScaleFactor(0);
    // Keeps the fitted scale above 10, so that its squared share of the variance is at least 100
    // and matters beside observed values of 40 to 160.
    ASSERT_LT(std::fabs(s - 100), 90);
    std::vector<double> expected;
    if (mode == kFullProfile) {
      for (long i = 0; i < 4; ++i) expected.push_back(1 / (obs[i] + s * s * variance[i]));
    } else {
      // For an interval the observed variances and the model variances are summed first and the
      // sum is inverted, so the first weight is 1 / (130 + 3 * s^2).
      for (long i = 0; i < 4; i += 2)
        expected.push_back(1 / (obs[i] + obs[i + 1] + s * s * (variance[i] + variance[i + 1])));
    }
    const ZynVector<float>& weight =
        mode == kFullProfile ? pattern->GetPowderPatternWeight() : pattern->GetPowderPatternIntegratedWeight();
    ASSERT_EQ(static_cast<long>(expected.size()), weight.Size());
    for (long i = 0; i < weight.Size(); ++i) EXPECT_NEAR(expected[i], weight(i), 1e-6 * expected[i]) << i;
  }
}

TEST(PowderPattern, NewObservedDataAreNeverComparedWithOldResults) {
  for (long mode : {kFullProfile, kIntegrated}) {
    auto pattern = MakePattern(10, 0.5f, {4, 9, 16, 25}, mode);
    FixedComponent* phase = AddFixed(*pattern, "phase", true, {1, 2, 3, 4});
    phase->SetReflectionLimits({0, 2}, {1, 3});
    // Fills the results for the old data first, so that the new data meet calculated values,
    // weights and a fitted scale that already exist.
    const float before = pattern->GetChi2();
    RefinableObjClock obsClock;
    obsClock = pattern->GetObservedDataClock();
    {
      // The inner scope ends the capture right after the data are set, so that messages from the
      // evaluation below are not swallowed.
      MessageCapture quiet;
      pattern->SetPowderPatternObs(Vec({1, 1, 30, 2}));
    }
    EXPECT_TRUE(pattern->GetObservedDataClock() > obsClock);
    const float after = pattern->GetChi2();

    auto fresh = MakePattern(10, 0.5f, {1, 1, 30, 2}, mode);
    AddFixed(*fresh, "phase", true, {1, 2, 3, 4})->SetReflectionLimits({0, 2}, {1, 3});
    EXPECT_NE(before, after) << mode;
    EXPECT_FLOAT_EQ(fresh->GetChi2(), after) << mode;
    EXPECT_FLOAT_EQ(fresh->GetScaleFactor(0), pattern->GetScaleFactor(0)) << mode;
  }
}

TEST(PowderPattern, ExcludedRegionTakesEffectAtOnceInBothModes) {
  const std::vector<float> obs = {4, 9, 16, 25, 36, 49, 64, 81};
  const std::vector<float> c = {1, 3, 2, 5, 4, 6, 8, 7};
  for (long mode : {kFullProfile, kIntegrated}) {
    auto pattern = MakePattern(10, 0.5f, obs, mode);
    // The region added below takes out points 2 and 3. In integrated mode these make up the whole
    // second interval, which then disappears, while in full profile two terms drop out of the
    // sums.
    AddFixed(*pattern, "phase", true, c)->SetReflectionLimits({0, 2, 4, 6}, {1, 3, 5, 7});
    const float before = pattern->GetChi2();
    RefinableObjClock master;
    master = pattern->GetMasterClock();
    pattern->AddExcluded2ThetaRegion(static_cast<float>(11.1 * kDegToRadDouble), static_cast<float>(11.9 * kDegToRadDouble));
    EXPECT_TRUE(pattern->GetMasterClock() > master);
    const float after = pattern->GetChi2();

    auto fresh = MakePattern(10, 0.5f, obs, mode);
    // Here the region is added before the phase, the other way round than above, so the result
    // must not depend on that order.
    fresh->AddExcluded2ThetaRegion(static_cast<float>(11.1 * kDegToRadDouble), static_cast<float>(11.9 * kDegToRadDouble));
    AddFixed(*fresh, "phase", true, c)->SetReflectionLimits({0, 2, 4, 6}, {1, 3, 5, 7});
    EXPECT_NE(before, after) << mode;
    EXPECT_FLOAT_EQ(fresh->GetChi2(), after) << mode;
  }
}

TEST(PowderPattern, BothModesExcludeTheSamePoints) {
  // With one interval per point the integrated chi2 is the full-profile chi2.
  std::vector<float> obs, c;
  std::vector<long> points;
  for (int i = 0; i < 30; ++i) {
    obs.push_back(10.f + (i * 7) % 11);
    c.push_back(1.f + (i * 5) % 7);
    points.push_back(i);
  }
  std::vector<float> chi2;
  for (long mode : {kFullProfile, kIntegrated}) {
    auto pattern = MakePattern(5, 0.5f, obs, mode);
    AddFixed(*pattern, "phase", true, c)->SetReflectionLimits(points, points);
    // The regions are chosen for their edges: one has both bounds between points, one starts
    // before the grid and is added after it, and the last lies wholly between the points at 15.0
    // and 15.5 deg. Both modes have to round such bounds in the same way.
    pattern->AddExcluded2ThetaRegion(static_cast<float>(6.2 * kDegToRadDouble), static_cast<float>(7.9 * kDegToRadDouble));
    pattern->AddExcluded2ThetaRegion(static_cast<float>(0 * kDegToRadDouble), static_cast<float>(5.6 * kDegToRadDouble));
    pattern->AddExcluded2ThetaRegion(static_cast<float>(15.3 * kDegToRadDouble), static_cast<float>(15.4 * kDegToRadDouble));
    chi2.push_back(pattern->GetChi2());
  }
  // Makes sure that there is a misfit to compare, as two zeros would agree without showing
  // anything.
  EXPECT_GT(chi2[0], 0.f);
  EXPECT_NEAR(chi2[0], chi2[1], 1e-4 * chi2[0]);
}

namespace {
// What the weight term depends on, for building a pattern afresh in that state.
struct WeightState {
  std::vector<float> obs = {4, 9, 16, 25, 36, 49, 64, 81};
  std::vector<float> phase = {1, 3, 2, 5, 4, 6, 8, 7};
  std::vector<float> backgroundVariance;  // none: the background adds no variance
  bool excluded = false;
  long mode = kFullProfile;
};

// The two components belong to the pattern, so the pointers must not be used after the pattern is
// destroyed.
struct WeightPattern {
  std::unique_ptr<PowderPattern> pattern;
  FixedComponent* phase;
  FixedComponent* background;
};

// The bounds are 2.2 and 3.8 steps from the start at 10 deg, which takes out points 2 and 3.
void ExcludeTwoPoints(PowderPattern& pattern) {
  pattern.AddExcluded2ThetaRegion(static_cast<float>(11.1 * kDegToRadDouble), static_cast<float>(11.9 * kDegToRadDouble));
}

// Builds a pattern with no history from the given state, so that its cost can serve as the
// reference. An empty variance means that SetVariance is not called, which differs from setting a
// vector of zeros.
WeightPattern BuildWeightPattern(const WeightState& state) {
  WeightPattern w;
  w.pattern = MakePattern(10, 0.5f, state.obs, state.mode);
  if (state.excluded) ExcludeTwoPoints(*w.pattern);
  w.phase = AddFixed(*w.pattern, "phase", true, state.phase);
  w.phase->SetReflectionLimits({0, 2, 4, 6}, {1, 3, 5, 7});
  w.background = AddFixed(*w.pattern, "background", false, Ones(8));
  if (!state.backgroundVariance.empty()) w.background->SetVariance(state.backgroundVariance);
  return w;
}
} // namespace

// The logarithms of the weight term are taken when the weights or the points
// they cover change, not on every evaluation (and the variances and weights
// are summed again only when they can have changed); the cost always equals
// that of a pattern built afresh in the same state.
TEST(PowderPattern, TheWeightTermFollowsItsWeightsAndPointsOnly) {
  WeightState state;
  WeightPattern w = BuildWeightPattern(state);
  // Each change acts on the live pattern and records the same value in the state, so that both
  // describe the same situation. The lambdas refer to w and state, which therefore have to outlive
  // the steps.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool recomputes;
  };
  // The steps build on each other, so neither their order nor a single entry can be changed
  // without checking the flags that follow. The phase has no variance of its own, so new
  // intensities and the newly fitted scale leave the weights as they are; the background's
  // variance enters unscaled. An excluded region changes no weight, but it changes which weights
  // are summed, and so the term is computed again.
  const std::vector<Step> steps = {
      {"new intensities of the phase", [&] { w.phase->SetPattern(state.phase = {2, 2, 3, 1, 6, 5, 7, 9}); }, false},
      {"a variance of the background", [&] { w.background->SetVariance(state.backgroundVariance = Ones(8)); }, true},
      {"new intensities, same variance", [&] { w.phase->SetPattern(state.phase = {1, 3, 2, 5, 4, 6, 8, 7}); }, false},
      {"another variance", [&] { w.background->SetVariance(state.backgroundVariance = {1, 2, 3, 4, 5, 6, 7, 8}); },
       true},
      {"an excluded region", [&] { ExcludeTwoPoints(*w.pattern), state.excluded = true; }, true},
      {"integrated profiles", [&] { w.pattern->GetIntegratedProfilesOption().SetChoice(state.mode = kIntegrated); },
       true},
      {"new intensities, integrated", [&] { w.phase->SetPattern(state.phase = {2, 2, 3, 1, 6, 5, 7, 9}); }, false},
      {"a variance of the background, integrated",
       [&] { w.background->SetVariance(state.backgroundVariance = std::vector<float>(8, 2.f)); }, true},
      {"new intensities, integrated, same variance",
       [&] { w.phase->SetPattern(state.phase = {1, 3, 2, 5, 4, 6, 8, 7}); }, false},
      {"the background's variance back to zeros, integrated",
       [&] { w.background->SetVariance(state.backgroundVariance = std::vector<float>(8, 0.f)); }, true},
      {"new intensities, integrated, no variance",
       [&] { w.phase->SetPattern(state.phase = {2, 2, 3, 1, 6, 5, 7, 9}); }, false},
      {"the variance of before, integrated",
       [&] { w.background->SetVariance(state.backgroundVariance = {1, 2, 3, 4, 5, 6, 7, 8}); }, true},
      {"new observed data",
       [&] {
         MessageCapture quiet;
         w.pattern->SetPowderPatternObs(Vec(state.obs = {9, 4, 25, 16, 49, 36, 81, 64}));
       },
       true},
      {"full profile again", [&] { w.pattern->GetIntegratedProfilesOption().SetChoice(state.mode = kFullProfile); },
       true},
      {"the background's variance back to zeros",
       [&] { w.background->SetVariance(state.backgroundVariance = std::vector<float>(8, 0.f)); }, true},
      {"new intensities, no variance", [&] { w.phase->SetPattern(state.phase = {1, 3, 2, 5, 4, 6, 8, 7}); }, false},
      // The next calculation weighs by the variance again, as a fresh pattern does.
      {"weights set by hand, then new intensities",
       [&] {
         w.pattern->SetWeightToInvSigma2(0.5f);
         w.phase->SetPattern(state.phase = {2, 2, 3, 1, 6, 5, 7, 9});
       },
       true},
  };
  // Computes the term once before the first step; otherwise that step would see the clock advance
  // for the first evaluation and not for its own change.
  w.pattern->EvalLogLikelihood();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    RefinableObjClock before;
    before = w.pattern->GetWeightTermClock();
    step.change();
    const float cost = w.pattern->EvalLogLikelihood();
    // The clock advances only if the logarithms were taken again, so this checks both directions:
    // no needless work, and no term kept past its time.
    EXPECT_EQ(step.recomputes, w.pattern->GetWeightTermClock() > before);
    const WeightPattern fresh = BuildWeightPattern(state);
    EXPECT_FLOAT_EQ(fresh.pattern->EvalLogLikelihood(), cost);
    EXPECT_FLOAT_EQ(fresh.pattern->GetChi2WeightTerm(), w.pattern->GetChi2WeightTerm());
    // Guards the comparison above, which two terms left at zero would pass as well.
    EXPECT_NE(0.f, w.pattern->GetChi2WeightTerm());
  }
}

TEST(PowderPattern, CalculatedTailOutsideAndInsideAnOptimisation) {
  auto pattern = MakePattern(10, 0.5f, {1, 1, 1, 1, 1, 1});
  pattern->SetWavelength(1.f);
  FixedComponent* phase = AddFixed(*pattern, "phase", false, {5, 5, 5, 5, 5, 5});
  // Fills the six points with 5 while the default limit still covers the whole grid; the tail
  // checked below is what remains of these values.
  EXPECT_FLOAT_EQ(5.f, pattern->GetPowderPatternCalc()(5));
  pattern->EnterOptimization();
  pattern->SetMaxSinThetaOvLambda(0.1f);  // two points used
  phase->SetPattern({6, 6, 6, 6, 6, 6});
  const ZynVector<float>& during = pattern->GetPowderPatternCalc();
  EXPECT_FLOAT_EQ(6.f, during(1));
  // During an optimisation only the points in use are written, and the tail keeps whatever it held
  // before, here 5. Code that reads the calculated pattern in that phase must not take the tail
  // for a result.
  EXPECT_FLOAT_EQ(5.f, during(2));
  EXPECT_FLOAT_EQ(5.f, during(5));
  pattern->LeaveOptimization();
  phase->SetPattern({7, 7, 7, 7, 7, 7});
  const ZynVector<float>& after = pattern->GetPowderPatternCalc();
  EXPECT_FLOAT_EQ(7.f, after(1));
  // Outside an optimisation the points past the limit are set to zero, which clears the old values
  // left there.
  EXPECT_EQ(0.f, after(2));
  EXPECT_EQ(0.f, after(5));
}

TEST(PowderPattern, EnterOptimizationPreparesTheComponentsAndFits) {
  for (long mode : {kFullProfile, kIntegrated}) {
    auto pattern = MakePattern(10, 0.5f, {2, 4, 6, 8}, mode);
    FixedComponent* phase = AddFixed(*pattern, "phase", true, {1, 2, 3, 4});
    phase->SetReflectionLimits({0, 2}, {1, 3});
    pattern->SetMaxSinThetaOvLambda(0.7f);
    // Without any call to GetChi2, this has to pass the sin(theta)/lambda limit to the component,
    // prepare it and fit the scale. The observed values are twice the phase, hence the expected 2.
    pattern->EnterOptimization();
    EXPECT_TRUE(pattern->IsInOptimization());
    EXPECT_FLOAT_EQ(0.7f, phase->mMaxSinThetaOvLambda);
    EXPECT_GE(phase->mPrepareCount, 1);
    EXPECT_NEAR(2.f, pattern->GetScaleFactor(0), 1e-5) << mode;
    pattern->LeaveOptimization();
  }
}

TEST(PowderPattern, ParameterGroups) {
  PowderPattern pattern;
  AddFixed(pattern, "a", true, {});
  AddFixed(pattern, "b", true, {});
  RefinableObj list(true);
  list.AddPar(pattern);
  ZynVector<unsigned int> groups(list.GetParCount());
  // Zero stands for no group here, as the numbering starts at 1. The vector has one entry for each
  // parameter of the list, so it can be sized only after AddPar.
  groups = 0u;
  unsigned int next = 1;
  pattern.AssignParGroups(list, groups, next);
  // On return next is the first free number: the corrections share group 1 and the two scales
  // group 2, which leaves 3 for another object.
  EXPECT_EQ(3u, next);
  // The corrections come first in the list and so take group 1.
  for (long i = 0; i < 3; ++i) EXPECT_EQ(1u, groups(i));
  EXPECT_EQ(2u, groups(3));
  EXPECT_EQ(2u, groups(4));
}

TEST(PowderPattern, LeastSquaresInterface) {
  auto pattern = MakePattern(10, 0.5f, {4, 9});
  AddFixed(*pattern, "bg", false, {1, 2});
  // Function 0 hands out the calculated, observed and weight vectors. The background is not
  // scaled, so its second value 2 appears as it is, beside the observed 9 with weight 1 / 9.
  EXPECT_FLOAT_EQ(2.f, pattern->GetLSQCalc(0)(1));
  EXPECT_FLOAT_EQ(9.f, pattern->GetLSQObs(0)(1));
  EXPECT_FLOAT_EQ(1.f / 9, pattern->GetLSQWeight(0)(1));
}

TEST(PowderPattern, SetPowderPatternObs) {
  PowderPattern pattern;
  pattern.Set2ThetaRange(static_cast<float>(10 * kDegToRadDouble), static_cast<float>(0.5 * kDegToRadDouble), 3);
  MessageCapture messages;
  pattern.SetPowderPatternObs(Vec({100, 0, 400}));
  ASSERT_EQ(1u, messages.messages().size());
  // The message gives angles in degrees, and its upper one is the last point, 10 + 2 * 0.5 = 11,
  // unlike Get2ThetaMax, which lies one step further.
  EXPECT_EQ("Changed powder pattern: 3 points, 2theta= 10.000 ->  11.000, step= 0.500", messages.messages()[0]);
  const float sigma[] = {10, 0, 20};
  for (long i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(sigma[i], pattern.GetPowderPatternSigma()(i));
  // The zero sigma is floored at 0.001 of the largest.
  EXPECT_FLOAT_EQ(1.f / 100, pattern.GetPowderPatternWeight()(0));
  EXPECT_FLOAT_EQ(1.f / (0.02f * 0.02f), pattern.GetPowderPatternWeight()(1));

  MarvaneTest::CoutCapture capture;
  EXPECT_THROW(pattern.SetPowderPatternObs(Vec({1, 2})), MarvaneException);
  // The output starts with the number of values given and the number expected, followed by an
  // address, of which only the prefix can be compared.
  EXPECT_EQ(0u, capture.str().find("2 3 0x"));
  // A refused call must leave the earlier data in place, both the values and their number.
  EXPECT_FLOAT_EQ(100.f, pattern.GetPowderPatternObs()(0));
  EXPECT_EQ(3, pattern.GetPowderPatternObs().Size());
}

TEST(PowderPattern, SetObservedDataReplacesGridAndData) {
  PowderPattern pattern;
  RefinableObjClock grid, obs;
  grid = pattern.Get2ThetaRangeClock();
  obs = pattern.GetObservedDataClock();
  pattern.SetObservedData(0.2f, 0.01f, Vec({1, 2}), Vec({3, 4}), Vec({5, 6}));
  EXPECT_TRUE(pattern.Get2ThetaRangeClock() > grid);
  EXPECT_TRUE(pattern.GetObservedDataClock() > obs);
  EXPECT_EQ(2u, pattern.GetPointCount());
  EXPECT_FLOAT_EQ(0.2f, pattern.Get2ThetaMin());
  EXPECT_FLOAT_EQ(0.01f, pattern.Get2ThetaStep());
  EXPECT_FLOAT_EQ(4.f, pattern.GetPowderPatternSigma()(1));
  // The weights are stored as given: 6 is kept although 1 / sigma^2 would be 1 / 16.
  EXPECT_FLOAT_EQ(6.f, pattern.GetPowderPatternWeight()(1));
  MarvaneTest::CoutCapture capture;
  // One observed value with two sigmas is refused, and the count below shows that the grid was not
  // replaced halfway.
  EXPECT_THROW(pattern.SetObservedData(0.3f, 0.01f, Vec({1}), Vec({3, 4}), Vec({5})), MarvaneException);
  EXPECT_EQ(2u, pattern.GetPointCount());
}

TEST(PowderPattern, PrintObsCalc) {
  auto pattern = MakePattern(10, 0.5f, {100, 400});
  pattern->SetName("Sample");
  AddFixed(*pattern, "bg", false, {90, 410});
  // Has to run before printing, as PrintObsCalc writes the values that are held and calculates
  // nothing itself.
  pattern->CalcPowderPattern();
  std::ostringstream os;
  pattern->PrintObsCalc(os);
  // The layout is compared character by character, including the space at the end of each data
  // line. Angles are in degrees, and the weights are 1 / 100 and 1 / 400.
  EXPECT_EQ(
      "PowderPattern : Sample\n"
      "      2Theta      Obs          Sigma        Calc        Weight\n"
      "     10.0000     100.0000      10.0000      90.0000       0.0100 \n"
      "     10.5000     400.0000      20.0000     410.0000       0.0025 \n",
      os.str());
}

TEST(PowderPattern, PrintObsCalcDoesNotRecompute) {
  auto pattern = MakePattern(10, 0.5f, {100});
  FixedComponent* bg = AddFixed(*pattern, "bg", false, {90});
  std::ostringstream os;
  pattern->PrintObsCalc(os);  // nothing calculated yet: the column holds zeros
  EXPECT_NE(std::string::npos, os.str().find("      0.0000 "));
  // The count shows that printing did not trigger the component, even though its pattern had not
  // been calculated yet.
  EXPECT_EQ(0, bg->mCalcCount);
}
