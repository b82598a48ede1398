/*
 * Exercises a single-crystal data set through observed intensities whose agreement figures can be
 * worked out by hand. One fixture feeds a crystal's own squared structure factors back as
 * observations times a known factor; the other holds two reflections with a calculated ratio of
 * 1.5. The tests set a list and weights, read chi^2, R and Rw, fit the scale, and compare with
 * closed formulas. Others follow the clocks to see what is recomputed, and check sorting,
 * grouping, copying and rejected input. Weights start at zero, so a test that needs a non-zero
 * chi^2 must set them after the list.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PowderTestSupport.h"
#include "SingleCrystalTestSupport.h"
#include "diffraction/DiffractionParTypes.h"

using namespace Marvane;
using SingleTest::Floats;
using SingleTest::Longs;
using SingleTest::Quiet;

namespace {

// A data set whose observed intensities are factor x |F|^2 of its own
// crystal, with sigma = sqrt(Iobs) and weights 1 / sigma^2.
struct KnownIntensities {
  // The crystal's own list is handed back as an observed list, so Iobs / Icalc equals factor for
  // each reflection while the scale is 1. With w = 1 / (factor F^2), a reflection adds (factor -
  // 1)^2 F^2 / factor to chi^2.
  explicit KnownIntensities(float factor) {
    crystal = SingleTest::SmallStructure();
    data = SingleTest::DataOn(*crystal, 1.5406f);
    Quiet quiet;
    data->GenHKLFullSpace(0.6f, false);
    // Kept by value, because the list it was computed for is replaced below and the tests still
    // need the numbers.
    fsq = data->GetFhklSquared();
    const long n = data->GetReflectionCount();
    ZynVector<long> h(n), k(n), l(n);
    ZynVector<float> iobs(n), sigma(n);
    for (long i = 0; i < n; ++i) {
      h(i) = long(data->GetH()(i));
      k(i) = long(data->GetK()(i));
      l(i) = long(data->GetL()(i));
      iobs(i) = factor * fsq(i);
      // An extinct reflection gets Iobs = 0 and sigma = 0. Its weight then becomes 0 instead of
      // infinite, which is why the sums in the tests take only positive fsq.
      sigma(i) = std::sqrt(iobs(i));
    }
    data->SetHklIobsSigma(h, k, l, iobs, sigma);
    data->SetWeightToInvSigma2(0);
  }
  // Declared before data, so it is destroyed after it: the data set refers to this crystal and
  // does not hold a copy.
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<DiffractionDataSingleCrystal> data;
  ZynVector<float> fsq;
};

// The neutron nickel pair with Icalc(200) / Icalc(100) = 1.5.
struct TwoReflections {
  // Solves (1 + x)^2 / (1 - x)^2 = 1.5 for x. The root is 1.2247, so x = 0.2247 / 2.2247 = 0.1010,
  // and 1.1010 / 0.8990 gives back 1.2247.
  TwoReflections() {
    const double root = std::sqrt(1.5);
    x = float((root - 1) / (root + 1));
    crystal = SingleTest::NickelPair(x, &nickel);
    data = SingleTest::DataOn(*crystal, 1.f, Radiation::kNeutron);
    Quiet quiet;
    // (200) comes first, so index 0 is the stronger reflection in every test that uses this pair.
    // The unit intensities only fill the list until a test supplies its own.
    data->SetHklIobsSigma(Longs({2, 1}), Longs({0, 0}), Longs({0, 0}), Floats({1, 1}), Floats({1, 1}));
  }
  float x;
  ScatteringPowerAtom* nickel = nullptr;
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<DiffractionDataSingleCrystal> data;
};

} // namespace

// The amplitudes are b(1 + x) for (200) and b(1 - x) for (100). The scale must still be 1 here, as
// the expected values contain no scale factor.
TEST(DiffractionDataSingleCrystal, IcalcIsTheScaleTimesFSquared) {
  TwoReflections t;
  const double b = t.nickel->GetForwardScatteringFactor(kRadiationNeutron);
  const ZynVector<float>& icalc = t.data->GetIcalc();
  ASSERT_EQ(2, icalc.Size());
  EXPECT_NEAR(b * b * (1 + t.x) * (1 + t.x), icalc(0), 1e-4 * icalc(0));
  EXPECT_NEAR(b * b * (1 - t.x) * (1 - t.x), icalc(1), 1e-4 * icalc(1));
  EXPECT_NEAR(1.5, icalc(0) / icalc(1), 1e-5);
  EXPECT_FLOAT_EQ(1.f, t.data->GetScaleFactor());
}

TEST(DiffractionDataSingleCrystal, AgreementFiguresOfTwoReflections) {
  TwoReflections t;
  // Icalc = (90, 60) k and Iobs = (100, 50) k: the figures do not depend on k.
  const float k = t.data->GetIcalc()(0) / 90;
  {
    Quiet quiet;
    // Scaling the observations by k = Icalc(200) / 90 makes the calculated pair 90k and 60k,
    // whatever the scattering length of nickel is.
    t.data->SetHklIobsSigma(Longs({2, 1}), Longs({0, 0}), Longs({0, 0}), Floats({100 * k, 50 * k}),
                            Floats({1, 1}));
  }
  t.data->SetWeight(Floats({1, 1}));
  // The residuals are -10k and +10k, so with unit weights chi^2 is 100k^2 + 100k^2.
  EXPECT_NEAR(200 * k * k, t.data->GetChi2(), 1e-4 * 200 * k * k);
  // R is the root of the summed squared residuals over the summed squared Iobs, 200 / (10000 +
  // 2500), and not a ratio of absolute differences. Unit weights make Rw the same.
  EXPECT_NEAR(std::sqrt(200.0 / 12500), t.data->GetR(), 1e-5);
  EXPECT_NEAR(0.1265, t.data->GetR(), 1e-4);
  EXPECT_NEAR(t.data->GetR(), t.data->GetRw(), 1e-6);

  // Taken by value; a reference would move along with the clock and the comparison below could not
  // succeed.
  const RefinableObjClock scaleBefore = t.data->GetScaleClock();
  t.data->FitScaleFactorForR();
  // The least-squares scale is sum(Iobs Icalc) / sum(Icalc^2) = (9000 + 3000) / (8100 + 3600).
  EXPECT_NEAR(12000.0 / 11700, t.data->GetScaleFactor(), 1e-5);
  EXPECT_NEAR(1.0256, t.data->GetScaleFactor(), 1e-4);
  EXPECT_TRUE(t.data->GetScaleClock() > scaleBefore);
  // The held intensities follow the scale.
  EXPECT_NEAR(90 * k * 12000.0 / 11700, t.data->GetIcalc()(0), 1e-4 * 90 * k);
}

TEST(DiffractionDataSingleCrystal, WeightedFitUsesTheWeights) {
  TwoReflections t;
  const float k = t.data->GetIcalc()(0) / 90;
  {
    Quiet quiet;
    t.data->SetHklIobsSigma(Longs({2, 1}), Longs({0, 0}), Longs({0, 0}), Floats({100 * k, 50 * k}),
                            Floats({1, 1}));
  }
  // Tripling the weight of the weak reflection, whose Icalc is too high, pulls the scale below 1,
  // while the unweighted fit of the same data gives 1.0256.
  t.data->SetWeight(Floats({1, 3}));
  t.data->GetChi2();
  // s = (9000 + 3 x 3000) / (8100 + 3 x 3600)
  t.data->FitScaleFactorForRw();
  EXPECT_NEAR(18000.0 / 18900, t.data->GetScaleFactor(), 1e-5);
  const double s = 18000.0 / 18900;
  // With s = 0.9524 the residuals are -14.29 and 7.14, so Rw is the root of 357.1 / 17500, which
  // is 1/7. The common factor k cancels.
  const double rw = std::sqrt((std::pow(90 * s - 100, 2) + 3 * std::pow(60 * s - 50, 2)) / (10000 + 3 * 2500.0));
  EXPECT_NEAR(rw, t.data->GetRw(), 1e-5);
  // GetRAfterScaleFit fits for R and returns R.
  const float r = t.data->GetRAfterScaleFit();
  // The scale moves from 0.9524 back to the unweighted 1.0256, so this fit ignores the weights. R
  // is then the root of 192.3 / 12500, about 0.124.
  EXPECT_NEAR(12000.0 / 11700, t.data->GetScaleFactor(), 1e-5);
  EXPECT_NEAR(std::sqrt((std::pow(90 * 12000.0 / 11700 - 100, 2) + std::pow(60 * 12000.0 / 11700 - 50, 2)) / 12500),
              r, 1e-5);
}

// Before the fit each residual is -2.7 F^2 against an Iobs of 3.7 F^2. R and Rw are therefore both
// 2.7 / 3.7 = 0.73 whatever the structure, and after the fit both must vanish.
TEST(DiffractionDataSingleCrystal, KnownIntensitiesGiveZeroAfterTheFit) {
  KnownIntensities known(3.7f);
  DiffractionDataSingleCrystal& data = *known.data;
  // Guards against a nearly empty list, on which the figures below would prove little.
  ASSERT_GT(data.GetReflectionCount(), 50);
  const float chi2Before = data.GetChi2();
  double expected = 0;
  for (long i = 0; i < known.fsq.Size(); ++i)
    if (known.fsq(i) > 0) expected += 2.7 * 2.7 * known.fsq(i) / 3.7;
  EXPECT_NEAR(expected, chi2Before, 1e-4 * expected);
  EXPECT_NEAR(2.7 / 3.7, data.GetR(), 1e-5);
  EXPECT_NEAR(2.7 / 3.7, data.GetRw(), 1e-5);

  data.FitScaleFactorForRw();
  EXPECT_NEAR(3.7, data.GetScaleFactor(), 1e-5 * 3.7);
  EXPECT_LT(data.GetR(), 1e-5f);
  EXPECT_LT(data.GetRw(), 1e-5f);
  // The bound is relative to the starting value, because rounding in float leaves small residuals
  // even at the right scale.
  EXPECT_LT(data.GetChi2(), 1e-8f * chi2Before);
  EXPECT_FLOAT_EQ(data.GetChi2(), data.EvalLogLikelihood());
}

// Observed data and usable weights are separate conditions: the list counts as observed while
// chi^2 and Rw stay zero. Rw would be 0 / 0 here and must come out as 0.
TEST(DiffractionDataSingleCrystal, WeightsAreZeroUntilSet) {
  TwoReflections t;
  EXPECT_TRUE(t.data->HasObservedData());
  EXPECT_EQ(0.f, t.data->GetWeight()(0));
  EXPECT_EQ(0.f, t.data->GetWeight()(1));
  EXPECT_EQ(0.f, t.data->GetChi2());
  EXPECT_EQ(0.f, t.data->GetRw());
  // Nothing to fit for Rw: the scale stays, and is a number.
  t.data->FitScaleFactorForRw();
  EXPECT_FLOAT_EQ(1.f, t.data->GetScaleFactor());
}

// A fit is refused when its scale would not be a positive number. Zero intensities give a zero
// numerator, negative ones a negative numerator, and a crystal without atoms gives 0 / 0. In each
// case the previous scale of 1 stays.
TEST(DiffractionDataSingleCrystal, ScaleFitsThatCannotBeMadeKeepTheScale) {
  TwoReflections t;
  t.data->SetWeight(Floats({1, 1}));
  struct Case {
    const char* what;
    std::vector<float> iobs;
  };
  const Case cases[] = {{"no observed intensity", {0, 0}}, {"negative correlation", {-5, -3}}};
  for (const Case& c : cases) {
    {
      Quiet quiet;
      t.data->SetHklIobsSigma(Longs({2, 1}), Longs({0, 0}), Longs({0, 0}), Floats(c.iobs), Floats({1, 1}));
    }
    t.data->SetWeight(Floats({1, 1}));
    t.data->GetChi2();
    t.data->FitScaleFactorForRw();
    EXPECT_FLOAT_EQ(1.f, t.data->GetScaleFactor()) << c.what;
    t.data->FitScaleFactorForR();
    EXPECT_FLOAT_EQ(1.f, t.data->GetScaleFactor()) << c.what;
    EXPECT_TRUE(std::isfinite(t.data->GetChi2())) << c.what;
  }

  // A crystal without atoms: no calculated intensity.
  auto empty = CrystalTest::MakeCrystal(5, 5, 5, "P1");
  auto data = SingleTest::DataOn(*empty, 1.f);
  {
    Quiet quiet;
    data->SetHklIobsSigma(Longs({1, 2}), Longs({0, 0}), Longs({0, 0}), Floats({10, 20}), Floats({1, 1}));
  }
  data->SetWeight(Floats({1, 1}));
  // With Icalc = 0 the residuals are the observations themselves, 100 + 400 = 500, and R is the
  // root of 500 / 500.
  EXPECT_FLOAT_EQ(500.f, data->GetChi2());
  data->FitScaleFactorForRw();
  data->FitScaleFactorForR();
  EXPECT_FLOAT_EQ(1.f, data->GetScaleFactor());
  EXPECT_FLOAT_EQ(1.f, data->GetR());
}

TEST(DiffractionDataSingleCrystal, SigmasAndWeights) {
  auto crystal = CrystalTest::MakeCrystal(5, 5, 5, "P1");
  auto data = SingleTest::DataOn(*crystal, 1.f);
  {
    Quiet quiet;
    // The three reflections cover an ordinary one, one with a negative intensity and a tiny sigma,
    // and one with zero intensity.
    data->SetHklIobsSigma(Longs({1, 2, 3}), Longs({0, 0, 0}), Longs({0, 0, 0}), Floats({100, -4, 0}),
                          Floats({10, 0.001f, 2}));
  }
  // The argument is a fraction of the largest sigma: 0.001 x 10 gives the floor 0.01. The second
  // sigma, 0.001, lies below it and gets weight 0, while 10 and 2 give 1/100 and 1/4.
  data->SetWeightToInvSigma2(0.001f);  // m = 0.01
  EXPECT_FLOAT_EQ(0.01f, data->GetWeight()(0));
  EXPECT_FLOAT_EQ(0.f, data->GetWeight()(1));
  EXPECT_FLOAT_EQ(0.25f, data->GetWeight()(2));

  data->SetSigmaToSqrtIobs();
  EXPECT_FLOAT_EQ(10.f, data->GetSigma()(0));
  // The root is taken of the absolute value, so Iobs = -4 gives sigma 2 and not a NaN.
  EXPECT_FLOAT_EQ(2.f, data->GetSigma()(1));
  EXPECT_FLOAT_EQ(0.f, data->GetSigma()(2));
  // A zero sigma gives no weight rather than an infinite one.
  data->SetWeightToInvSigma2(0);
  EXPECT_FLOAT_EQ(0.01f, data->GetWeight()(0));
  EXPECT_FLOAT_EQ(0.25f, data->GetWeight()(1));
  EXPECT_FLOAT_EQ(0.f, data->GetWeight()(2));

  // One weight per reflection is required; two for a list of three are rejected.
  EXPECT_THROW(data->SetWeight(Floats({1, 2})), MarvaneException);
}

// The clocks show what was recomputed. A repeated call must leave both ticks alone, a change of
// weights may renew chi^2 but not the calculated intensities, and a moved atom must renew both.
TEST(DiffractionDataSingleCrystal, ChiSquaredIsCachedAndFollowsTheWeights) {
  KnownIntensities known(2.f);
  DiffractionDataSingleCrystal& data = *known.data;
  const float chi2 = data.GetChi2();
  const uint64_t tick = data.GetChi2Clock().GetTick();
  const uint64_t icalcTick = data.GetIcalcClock().GetTick();
  EXPECT_EQ(chi2, data.GetChi2());
  EXPECT_EQ(tick, data.GetChi2Clock().GetTick());
  EXPECT_EQ(icalcTick, data.GetIcalcClock().GetTick());

  ZynVector<float> doubled = data.GetWeight();
  doubled *= 2.f;
  data.SetWeight(doubled);
  // Chi^2 is linear in the weights, so doubling them all doubles it.
  EXPECT_NEAR(2 * chi2, data.GetChi2(), 1e-5 * chi2);
  EXPECT_EQ(icalcTick, data.GetIcalcClock().GetTick());

  data.SetWeightToInvSigma2(0);
  EXPECT_NEAR(chi2, data.GetChi2(), 1e-5 * chi2);

  // A structure change recomputes Icalc and chi^2.
  data.GetCrystal().GetScatterer(0).GetPar("x")->SetValue(0.2f);
  EXPECT_NE(chi2, data.GetChi2());
  EXPECT_GT(data.GetIcalcClock().GetTick(), icalcTick);
}

TEST(DiffractionDataSingleCrystal, ChiSquaredFollowsTheLimit) {
  KnownIntensities known(2.f);
  DiffractionDataSingleCrystal& data = *known.data;
  const float all = data.GetChi2();
  const ZynVector<float>& stol = data.GetSinThetaOverLambda();
  const long half = data.GetReflectionCount() / 2;
  // The limit lies midway between two neighbours, so that exactly the first half stays below it.
  // This relies on the list rising in sin(theta)/lambda and on the two neighbours having different
  // values.
  data.SetMaxSinThetaOvLambda((stol(half - 1) + stol(half)) / 2);
  double expected = 0;
  for (long i = 0; i < half; ++i)
    if (known.fsq(i) > 0) expected += known.fsq(i) / 2;  // w (2F^2 - F^2)^2 with w = 1 / (2 F^2)
  const float part = data.GetChi2();
  EXPECT_LT(part, all);
  EXPECT_NEAR(expected, part, 1e-4 * expected);
}

// With the option on, reflections close in sin(theta)/lambda are compared as one sum. Here a gap
// of 0.00005 joins (100) and (010), while the next gap, 0.00015, starts a new group.
TEST(DiffractionDataSingleCrystal, GroupsOfMetricallyEquivalentReflections) {
  // sin(theta)/lambda of (100), (010), (001), (300): 0.1, 0.10005, 0.1002, 0.3.
  Quiet quiet;
  auto crystal = CrystalTest::MakeCrystal(5, 4.9975f, 4.99002f, "P1");
  crystal->SetUseDynamicalOccupancyCorrection(0);
  ScatteringPowerAtom* ni = CrystalTest::AddPower(*crystal, "Ni", "Ni", 0.f);
  CrystalTest::AddAtom(*crystal, "Ni1", ni, 0, 0, 0);
  auto data = SingleTest::DataOn(*crystal, 1.f, Radiation::kNeutron);
  data->SetHklIobsSigma(Longs({1, 0, 0, 3}), Longs({0, 1, 0, 0}), Longs({0, 0, 1, 0}), Floats({10, 20, 30, 40}),
                        Floats({1, 2, 3, 4}));
  data->SetWeightToInvSigma2(0);
  const ZynVector<float>& stol = data->GetSinThetaOverLambda();
  EXPECT_NEAR(0.10005, stol(1), 1e-6);
  EXPECT_NEAR(0.10020, stol(2), 1e-6);
  const float single = data->GetChi2();

  data->GetTwinningOption().SetChoice(1);
  const ZynVector<long>& ends = data->GetGroupEnds();
  ASSERT_EQ(3, ends.Size());
  // Each entry is one past the last reflection of its group, so the groups are 0-1, 2 and 3.
  EXPECT_EQ(2, ends(0));
  EXPECT_EQ(3, ends(1));
  EXPECT_EQ(4, ends(2));
  EXPECT_FLOAT_EQ(30.f, data->GetGroupIobs()(0));
  // Variances add within a group: sigmas 1 and 2 give 1 + 4 = 5, and the weight is its inverse.
  EXPECT_FLOAT_EQ(1 / 5.f, data->GetGroupWeight()(0));
  EXPECT_FLOAT_EQ(1 / 9.f, data->GetGroupWeight()(1));

  // F = b for every reflection: the groups hold 2 b^2, b^2 and b^2.
  const double b = ni->GetForwardScatteringFactor(kRadiationNeutron);
  const double b2 = b * b;
  const double chi2 = std::pow(2 * b2 - 30, 2) / 5 + std::pow(b2 - 30, 2) / 9 + std::pow(b2 - 40, 2) / 16;
  EXPECT_NEAR(chi2, data->GetChi2(), 1e-4 * chi2);
  EXPECT_NEAR(2 * b2, data->GetGroupIcalc()(0), 1e-4 * b2);
  // The denominator is the sum of the squared group intensities, 900 + 900 + 1600.
  const double r = std::sqrt((std::pow(2 * b2 - 30, 2) + std::pow(b2 - 30, 2) + std::pow(b2 - 40, 2)) / 3400);
  EXPECT_NEAR(r, data->GetR(), 1e-5);

  // The group fit scales the group sums too.
  data->FitScaleFactorForR();
  const double s = (2 * b2 * 30 + b2 * 30 + b2 * 40) / (4 * b2 * b2 + 2 * b2 * b2);
  EXPECT_NEAR(s, data->GetScaleFactor(), 1e-5 * s);
  EXPECT_NEAR(2 * b2 * s, data->GetGroupIcalc()(0), 1e-4 * b2 * s);

  // New sigmas give new group weights.
  data->SetSigmaToSqrtIobs();
  // The variances are now the intensities themselves, 10 + 20. Group weights follow the sigmas at
  // once, whereas the weights per reflection wait for a call that sets them.
  EXPECT_FLOAT_EQ(1 / 30.f, data->GetGroupWeight()(0));

  data->GetTwinningOption().SetChoice(0);
  // Switching the option off does not bring back the first value, because the fit on the groups
  // has changed the scale.
  EXPECT_NE(single, data->GetChi2());
  const ZynVector<float>& icalc = data->GetIcalc();
  double perReflection = 0;
  // The weights are still those of the first sigmas (1, 2, 3, 4).
  const float iobs[] = {10, 20, 30, 40};
  for (int i = 0; i < 4; ++i) perReflection += std::pow(icalc(i) - iobs[i], 2) / ((i + 1) * (i + 1));
  EXPECT_NEAR(perReflection, data->GetChi2(), 1e-4 * perReflection);
}

TEST(DiffractionDataSingleCrystal, SortingKeepsTheObservedDataWithTheirReflections) {
  Quiet quiet;
  auto crystal = CrystalTest::MakeCrystal(5, 5, 5, "P1");
  auto data = SingleTest::DataOn(*crystal, 1.f);
  // The values carry their order: 1, 2 and 3 in each array mark the reflections as they should
  // come out, and the nines mark (000), which must go.
  data->SetHklIobsSigma(Longs({0, 0, 1, 0}), Longs({2, 0, 0, 0}), Longs({0, 0, 0, 3}), Floats({20, 99, 10, 30}),
                        Floats({2, 9, 1, 3}));
  data->SetWeight(Floats({0.2f, 0.9f, 0.1f, 0.3f}));
  const ZynVector<long> index = data->SortReflections(-1);
  // (000) dropped with its values; (100), (020), (003) in that order.
  ASSERT_EQ(3, data->GetReflectionCount());
  ASSERT_EQ(3, index.Size());
  // index(i) is the old position of the reflection now at i, so the new first one, (100), was at
  // 2.
  EXPECT_EQ(2, index(0));
  EXPECT_EQ(0, index(1));
  EXPECT_EQ(3, index(2));
  const float iobs[] = {10, 20, 30}, sigma[] = {1, 2, 3}, weight[] = {0.1f, 0.2f, 0.3f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(iobs[i], data->GetIobs()(i)) << i;
    EXPECT_FLOAT_EQ(sigma[i], data->GetSigma()(i)) << i;
    EXPECT_FLOAT_EQ(weight[i], data->GetWeight()(i)) << i;
  }
  EXPECT_TRUE(data->HasObservedData());

  // A maximum angle between (020) at 11.5 degrees and (003) at 17.5 keeps two.
  data->SortReflections(float(14 * M_PI / 180));
  // The limit is theta in radians, not 2theta: sin(theta) is 0.1, 0.2 and 0.3 for the three, and a
  // 2theta limit of 14 degrees would have left only (100), at theta 5.7 degrees.
  ASSERT_EQ(2, data->GetReflectionCount());
  EXPECT_EQ(2, data->GetIobs().Size());
  EXPECT_FLOAT_EQ(20.f, data->GetIobs()(1));
  EXPECT_FLOAT_EQ(0.2f, data->GetWeight()(1));
}

// A plain list drops the observations, but the arrays are still resized to the new count and
// zeroed, so indexing them stays valid, also after a sort.
TEST(DiffractionDataSingleCrystal, AListWithoutObservationsHasNoObservedData) {
  TwoReflections t;
  t.data->SetWeight(Floats({1, 1}));
  ZynVector<float> h = Floats({1, 2, 3}), k = Floats({0, 0, 0}), l = Floats({0, 0, 0});
  t.data->SetHKL(h, k, l);
  EXPECT_FALSE(t.data->HasObservedData());
  EXPECT_EQ(3, t.data->GetIobs().Size());
  EXPECT_EQ(0.f, t.data->GetChi2());
  EXPECT_EQ(0.f, t.data->GetR());
  t.data->SortReflections(-1);
  EXPECT_EQ(3, t.data->GetWeight().Size());
  EXPECT_EQ(0.f, t.data->GetWeight()(0));
  EXPECT_EQ(3, t.data->GetIcalc().Size());
}

TEST(DiffractionDataSingleCrystal, SetHklIobsSigmaChecksItsInput) {
  Quiet quiet;
  DiffractionDataSingleCrystal orphan;
  // Without a crystal the call must fail before it stores anything, so the object still has an
  // empty list afterwards.
  EXPECT_THROW(orphan.SetHklIobsSigma(Longs({1}), Longs({0}), Longs({0}), Floats({1}), Floats({1})),
               MarvaneException);
  EXPECT_EQ(0, orphan.GetReflectionCount());
  EXPECT_FALSE(orphan.HasObservedData());

  TwoReflections t;
  EXPECT_THROW(t.data->SetHklIobsSigma(Longs({1, 2}), Longs({0, 0}), Longs({0, 0}), Floats({1}), Floats({1, 1})),
               MarvaneException);
  EXPECT_EQ(2, t.data->GetReflectionCount());

  MarvaneTest::MessageCapture messages;
  t.data->SetHklIobsSigma(Longs({1, 2, 3}), Longs({0, 0, 0}), Longs({0, 0, 0}), Floats({1, 2, 3}),
                          Floats({1, 1, 1}));
  ASSERT_EQ(1u, messages.messages().size());
  EXPECT_EQ("Changed HKL list, with 3 reflections", messages.messages()[0]);
}

// The first move fits the scale to 3.7. The second leaves it alone although the atom has moved,
// and only after the flag is reset does the scale follow the new structure.
TEST(DiffractionDataSingleCrystal, RandomMoveFitsTheScale) {
  KnownIntensities known(3.7f);
  DiffractionDataSingleCrystal& data = *known.data;
  data.GetChi2();
  data.RandomMove(1, gParTypeRoot);
  EXPECT_NEAR(3.7, data.GetScaleFactor(), 1e-5 * 3.7);
  // Once per trial.
  data.GetCrystal().GetScatterer(0).GetPar("x")->SetValue(0.3f);
  data.GetChi2();
  data.RandomMove(1, gParTypeRoot);
  EXPECT_NEAR(3.7, data.GetScaleFactor(), 1e-5 * 3.7);
  data.ResetRandomMoveFlag();
  data.RandomMove(1, gParTypeRoot);
  EXPECT_NE(3.7f, data.GetScaleFactor());
}

TEST(DiffractionDataSingleCrystal, LeastSquaresInterface) {
  KnownIntensities known(2.f);
  DiffractionDataSingleCrystal& data = *known.data;
  EXPECT_EQ(1, data.GetLSQFunctionCount());
  // Addresses are compared, not values: the least-squares interface must hand out the held arrays
  // themselves and no copies.
  EXPECT_EQ(&data.GetIcalc(), &data.GetLSQCalc(0));
  EXPECT_EQ(&data.GetIobs(), &data.GetLSQObs(0));
  EXPECT_EQ(&data.GetWeight(), &data.GetLSQWeight(0));
  EXPECT_FLOAT_EQ(known.fsq(3), data.GetLSQCalc(0)(3));
}

TEST(DiffractionDataSingleCrystal, RegistriesNamesAndOption) {
  EXPECT_EQ("Global DiffractionDataSingleCrystal Registry", gGlobalDiffractionDataSingleCrystalRegistry.GetName());
  const long before = gGlobalDiffractionDataSingleCrystalRegistry.GetCount();
  const long topBefore = gGlobalTopRefinableObjRegistry.GetCount();
  {
    // Opened before the object is built, because the text is printed during construction.
    MarvaneTest::CoutCapture out;
    DiffractionDataSingleCrystal data;
    EXPECT_NE(std::string::npos, out.str().find("DiffractionDataSingleCrystal::InitRefParList():no parameters !\n"));
    EXPECT_EQ(before + 1, gGlobalDiffractionDataSingleCrystalRegistry.GetCount());
    EXPECT_EQ(topBefore + 1, gGlobalTopRefinableObjRegistry.GetCount());
    EXPECT_EQ("DiffractionDataSingleCrystal", data.GetClassName());
    EXPECT_FLOAT_EQ(1.f, data.GetScaleFactor());
    EXPECT_FALSE(data.HasObservedData());
    EXPECT_FALSE(data.HasCrystal());
    EXPECT_EQ(&data.GetRadiation(), &data.GetSubObjects().Get(0));
    ASSERT_EQ(1, data.GetOptionCount());
    const RefObjOpt& option = data.GetOption(0);
    EXPECT_EQ("Twinning correction", option.GetName());
    ASSERT_EQ(2, option.GetChoiceCount());
    EXPECT_EQ("None", option.GetChoiceName(0));
    EXPECT_EQ("Sum metrically equivalent reflections", option.GetChoiceName(1));
    EXPECT_EQ(0, option.GetChoice());
    EXPECT_EQ(0.f, data.GetChi2());
    EXPECT_EQ(0.f, data.GetR());
    EXPECT_EQ(0.f, data.GetRw());
  }
  // The inner block has ended, so the destructor must have taken the object out of both
  // registries.
  EXPECT_EQ(before, gGlobalDiffractionDataSingleCrystalRegistry.GetCount());
  EXPECT_EQ(topBefore, gGlobalTopRefinableObjRegistry.GetCount());
}

TEST(DiffractionDataSingleCrystal, CopyCarriesTheObservedData) {
  TwoReflections t;
  t.data->SetWeight(Floats({1, 2}));
  t.data->GetTwinningOption().SetChoice(1);
  t.data->GetChi2();
  // Declared after t and so destroyed first, while the crystal that the copy shares is still
  // alive.
  std::unique_ptr<ScatteringData> copy;
  {
    Quiet quiet;
    copy.reset(t.data->CreateCopy());
  }
  auto* single = dynamic_cast<DiffractionDataSingleCrystal*>(copy.get());
  ASSERT_NE(nullptr, single);
  EXPECT_GE(gGlobalDiffractionDataSingleCrystalRegistry.Find(single), 0);
  EXPECT_TRUE(single->HasObservedData());
  EXPECT_EQ(2, single->GetReflectionCount());
  EXPECT_FLOAT_EQ(2.f, single->GetWeight()(1));
  EXPECT_EQ(1, single->GetTwinningCorrection());
  EXPECT_EQ(Radiation::kNeutron, single->GetRadiationType());
  // The copy refers to the same crystal; copying the data does not clone the structure.
  EXPECT_EQ(&t.data->GetCrystal(), &single->GetCrystal());
  EXPECT_FLOAT_EQ(t.data->GetChi2(), single->GetChi2());
}

TEST(DiffractionDataSingleCrystal, RadiationSetters) {
  Quiet quiet;
  DiffractionDataSingleCrystal data;
  data.SetRadiationType(Radiation::kNeutron);
  EXPECT_EQ(Radiation::kNeutron, data.GetRadiationType());
  data.SetWavelength(1.234f);
  EXPECT_FLOAT_EQ(1.234f, data.GetWavelength()(0));
  // A tube name sets the radiation type as well as the wavelength: the neutron setting made above
  // turns into X-ray.
  data.SetWavelength("CoA1");
  EXPECT_FLOAT_EQ(1.78901f, data.GetWavelength()(0));
  EXPECT_EQ(Radiation::kXRay, data.GetRadiationType());
}

TEST(DiffractionDataSingleCrystal, LowAngleDataIsRefused) {
  Quiet quiet;
  DiffractionDataSingleCrystal data;
  try {
    data.SetUseOnlyLowAngleData(true, 0.5f);
    FAIL() << "no exception";
  } catch (const MarvaneException& e) {
    EXPECT_EQ("DiffractionDataSingleCrystal::SetUseOnlyLowAngleData() : not yet implemented for "
              "DiffractionDataSingleCrystal.",
              e.Message());
  }
}
