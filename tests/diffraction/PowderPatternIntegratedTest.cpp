/*
 * Checks how PowderPattern turns the reflection limits of its components into integration
 * intervals, and how observed sums, weights, the scale fit and chi2 are formed over them.
 * Components with fixed values and limits take the place of real phases, so that the expected
 * intervals and sums can be worked out by hand. The helpers build a flat pattern, add such a
 * component and copy the intervals out as pairs of first and last point, both inclusive. The
 * patterns stay in their initial mode, which uses integrated profiles. The grid is set before the
 * observed data, because the number of values has to match the number of points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PowderTestSupport.h"
#include "TestSupport.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"

using namespace Marvane;
using MarvaneTest::FixedComponent;
using MarvaneTest::MessageCapture;
using MarvaneTest::Vec;

namespace {
using Interval = std::pair<long, long>;

// A step that is exact in binary, so that region bounds fall on whole points.
constexpr float kStep = 0.0009765625f;

// A pattern of count points from 0 with observed values 1 (sigma 1), all used.
std::unique_ptr<PowderPattern> FlatPattern(long count) {
  auto pattern = std::make_unique<PowderPattern>();
  pattern->Set2ThetaRange(0.f, kStep, static_cast<unsigned long>(count));
  // Lives until the function returns, so that the message sent by SetPowderPatternObs stays out of
  // the test output.
  MessageCapture quiet;
  pattern->SetPowderPatternObs(Vec(std::vector<float>(count, 1.f)));
  return pattern;
}

// Copies the bounds into plain pairs, so that the result outlives the pattern; IntervalsOf depends
// on this, as its pattern is destroyed on return.
std::vector<Interval> Intervals(const PowderPattern& pattern) {
  const ZynVector<long>& first = pattern.GetIntegrationIntervalFirst();
  const ZynVector<long>& last = pattern.GetIntegrationIntervalLast();
  std::vector<Interval> intervals;
  for (long i = 0; i < first.Size(); ++i) intervals.emplace_back(first(i), last(i));
  return intervals;
}

// Gives the intervals of a 1000-point pattern with a single phase. The region is in point numbers,
// and a negative first value means no region. Since kStep is a power of two, 200 * kStep divided
// by the step is again exactly 200, and truncation cannot turn it into 199.
std::vector<Interval> IntervalsOf(const std::vector<Interval>& reflections, std::pair<long, long> region = {-1, -1}) {
  auto pattern = FlatPattern(1000);
  // The pattern deletes its components when it is destroyed, hence the new without a delete.
  auto* phase = new FixedComponent("phase", true, std::vector<float>(1000, 1.f));
  std::vector<long> first, last;
  for (const Interval& r : reflections) {
    first.push_back(r.first);
    last.push_back(r.second);
  }
  phase->SetReflectionLimits(first, last);
  pattern->AddPowderPatternComponent(*phase);
  if (region.first >= 0) pattern->AddExcluded2ThetaRegion(region.first * kStep, region.second * kStep);
  return Intervals(*pattern);
}
} // namespace

TEST(PowderPatternIntegrated, IntervalTable) {
  struct Case {
    const char* what;
    std::vector<Interval> reflections;
    std::vector<Interval> intervals;
  };
  // The overlap is split at its middle: (120 + 110) / 2 = 115 ends the first interval and 116
  // starts the second, so no point is summed twice. Limits outside the points 0 to 999 are cut to
  // that range, and an interval with nothing left is dropped. The contained reflections leave one
  // interval, which ends at 160 and not at 200.
  const std::vector<Case> cases = {
      {"overlapping neighbours meet half-way", {{100, 120}, {110, 130}}, {{100, 115}, {116, 130}}},
      {"sorted by first point", {{300, 310}, {100, 120}}, {{100, 120}, {300, 310}}},
      {"start below 0", {{-5, 10}}, {{0, 10}}},
      {"end beyond the points used", {{995, 1010}}, {{995, 999}}},
      {"start beyond the points used", {{1000, 1005}, {1200, 1300}}, {}},
      {"entirely below 0", {{-20, -3}, {5, 8}}, {{5, 8}}},
      {"contained in its neighbour", {{100, 200}, {120, 130}, {150, 160}}, {{100, 160}}},
      {"empty interval", {{50, 40}, {60, 70}}, {{60, 70}}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.intervals, IntervalsOf(c.reflections)) << c.what;
}

TEST(PowderPatternIntegrated, ExcludedRegionCutsTheIntervals) {
  // The region leaves out the points 200 to 299, as in the full-profile sums.
  struct Case {
    Interval reflection;
    std::vector<Interval> intervals;
  };
  // The point at the lower bound is taken out and the point at the upper bound is kept: [201, 300]
  // leaves the single point 300 and [200, 250] leaves nothing. A reflection that spans the region
  // is split, so there can be more intervals than reflections.
  const std::vector<Case> cases = {
      {{210, 290}, {}},
      {{150, 250}, {{150, 199}}},
      {{250, 350}, {{300, 350}}},
      {{150, 350}, {{150, 199}, {300, 350}}},
      {{201, 300}, {{300, 300}}},
      {{200, 250}, {}},
      {{150, 200}, {{150, 199}}},
      {{100, 150}, {{100, 150}}},
      {{300, 320}, {{300, 320}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.intervals, IntervalsOf({c.reflection}, {200, 300}))
        << "[" << c.reflection.first << ", " << c.reflection.second << "]";
}

TEST(PowderPatternIntegrated, SeveralRegionsEachApplyOnce) {
  auto pattern = FlatPattern(1000);
  auto* phase = new FixedComponent("phase", true, std::vector<float>(1000, 1.f));
  phase->SetReflectionLimits({100, 400, 600}, {399, 599, 900});
  pattern->AddPowderPatternComponent(*phase);
  // The regions are given out of order. The one from 380 to 420 crosses the border between two
  // reflections: the first then ends at 379 and the second starts at 420. The other two regions
  // each split one reflection.
  pattern->AddExcluded2ThetaRegion(650 * kStep, 700 * kStep);
  pattern->AddExcluded2ThetaRegion(150 * kStep, 160 * kStep);
  pattern->AddExcluded2ThetaRegion(380 * kStep, 420 * kStep);
  const std::vector<Interval> expected = {{100, 149}, {160, 379}, {420, 599}, {600, 649}, {700, 900}};
  EXPECT_EQ(expected, Intervals(*pattern));
}

TEST(PowderPatternIntegrated, IntervalsFollowThePointsUsed) {
  auto pattern = FlatPattern(1000);
  pattern->SetWavelength(1.f);
  auto* phase = new FixedComponent("phase", true, std::vector<float>(1000, 1.f));
  phase->SetReflectionLimits({100, 600}, {200, 700});
  pattern->AddPowderPatternComponent(*phase);
  // Builds the intervals for the full grid, so that the limit set next has to cause a second
  // build.
  EXPECT_EQ(2u, pattern->GetIntegrationIntervalCount());
  // sin(theta)/lambda such that 2theta = 650 steps.
  pattern->SetMaxSinThetaOvLambda(std::sin(650 * kStep / 2) + 1e-7f);
  // With wavelength 1 the limit is sin(theta) itself, and the added 1e-7 keeps rounding from
  // placing it just under 650 steps. The points used are then 0 to 649, which cuts the interval
  // 600-700 at 649.
  ASSERT_EQ(650u, pattern->GetNbPointUsed());
  const std::vector<Interval> expected = {{100, 200}, {600, 649}};
  EXPECT_EQ(expected, Intervals(*pattern));
}

TEST(PowderPatternIntegrated, IntervalsAreRebuiltOnlyWhenNeeded) {
  auto pattern = FlatPattern(100);
  auto* phase = new FixedComponent("phase", true, std::vector<float>(100, 1.f));
  phase->SetReflectionLimits({10}, {20});
  pattern->AddPowderPatternComponent(*phase);
  pattern->PrepareIntegrationIntervals();
  RefinableObjClock built;
  // Keeps the tick of the first build; if the clock still shows it later, nothing was rebuilt in
  // between.
  built = pattern->GetIntegrationIntervalClock();
  pattern->PrepareIntegrationIntervals();
  // New intensities leave the reflection limits alone, so the intervals stay valid. Only the new
  // limits set further down require a build.
  phase->SetPattern(std::vector<float>(100, 2.f));
  pattern->PrepareIntegrationIntervals();
  EXPECT_EQ(built.GetTick(), pattern->GetIntegrationIntervalClock().GetTick());
  phase->SetReflectionLimits({30}, {40});
  pattern->PrepareIntegrationIntervals();
  EXPECT_TRUE(pattern->GetIntegrationIntervalClock() > built);
  EXPECT_EQ(std::vector<Interval>({{30, 40}}), Intervals(*pattern));
}

TEST(PowderPatternIntegrated, IntegratedObservations) {
  auto pattern = std::make_unique<PowderPattern>();
  pattern->Set2ThetaRange(0.f, kStep, 6);
  {
    MessageCapture quiet;
    pattern->SetPowderPatternObs(Vec({4, 9, 16, 0, 25, 36}));
  }
  auto* phase = new FixedComponent("phase", true, {1, 1, 1, 1, 1, 1});
  phase->SetReflectionLimits({0, 3}, {2, 3});
  pattern->AddPowderPatternComponent(*phase);
  // This calculation does not fit the scale, which stays at 1: the calculated sum over points 0 to
  // 2 is 3, while the observed one is 4 + 9 + 16 = 29. The variance is the sum of sigma^2, here 29
  // as well. Points 4 and 5 belong to no interval.
  pattern->CalcPowderPatternIntegrated();
  const ZynVector<float>& obs = pattern->GetPowderPatternIntegratedObs();
  const ZynVector<float>& weight = pattern->GetPowderPatternIntegratedWeight();
  ASSERT_EQ(2, obs.Size());
  EXPECT_FLOAT_EQ(29.f, obs(0));
  EXPECT_FLOAT_EQ(1.f / 29, weight(0));
  EXPECT_FLOAT_EQ(0.f, obs(1));
  EXPECT_FLOAT_EQ(0.f, weight(1));  // no variance, no weight
  EXPECT_FLOAT_EQ(3.f, pattern->GetPowderPatternIntegratedCalc()(0));
}

TEST(PowderPatternIntegrated, ScaleFitAndChi2AgainstHandValues) {
  // Intervals [0,1], [2,4], [5,5]; observed sums 13, 36, 10; sigma^2 sums 13, 36, 10.
  auto pattern = std::make_unique<PowderPattern>();
  pattern->Set2ThetaRange(0.f, kStep, 6);
  {
    MessageCapture quiet;
    pattern->SetPowderPatternObs(Vec({4, 9, 16, 0, 20, 10}));
  }
  auto* bg = new FixedComponent("bg", false, {1, 1, 1, 1, 1, 1});
  auto* phase = new FixedComponent("phase", true, {1, 2, 3, 1, 2, 5});
  phase->SetReflectionLimits({0, 2, 5}, {1, 4, 5});
  pattern->AddPowderPatternComponent(*bg);
  pattern->AddPowderPatternComponent(*phase);
  // The phase sums are 1 + 2, 3 + 1 + 2 and 5. The weighted fit gives (11 * 3 / 13 + 33 * 6 / 36 +
  // 9 * 5 / 10) / (9 / 13 + 36 / 36 + 25 / 10) = 12.538 / 4.192, about 2.99.
  const double obs[] = {13, 36, 10}, background[] = {2, 3, 1}, calc[] = {3, 6, 5}, w[] = {1. / 13, 1. / 36, 1. / 10};
  double num = 0, den = 0;
  for (int l = 0; l < 3; ++l) {
    num += (obs[l] - background[l]) * calc[l] * w[l];
    den += calc[l] * calc[l] * w[l];
  }
  const double s = num / den;
  double chi2 = 0, logw = 0;
  for (int l = 0; l < 3; ++l) {
    chi2 += w[l] * (s * calc[l] + background[l] - obs[l]) * (s * calc[l] + background[l] - obs[l]);
    logw += std::log(w[l]);
  }
  // GetChi2 fits the scale on the way, so it has to come before the scale is read. The phase was
  // added second and therefore has scale index 1.
  EXPECT_NEAR(chi2, pattern->GetChi2(), 1e-5);
  EXPECT_NEAR(s, pattern->GetScaleFactor(1), 1e-5);
  EXPECT_NEAR(chi2 - 0.5 * logw, pattern->EvalLogLikelihood(), 1e-5);
  const ZynVector<float>& integrated = pattern->GetPowderPatternIntegratedCalc();
  for (int l = 0; l < 3; ++l) EXPECT_NEAR(s * calc[l] + background[l], integrated(l), 1e-4);
}

TEST(PowderPatternIntegrated, WeightTermOfManyIntervals) {
  // 70 one-point intervals of weight 2 (sigma^2 = 0.5), calculated equal to observed.
  auto pattern = std::make_unique<PowderPattern>();
  pattern->Set2ThetaRange(0.f, kStep, 70);
  {
    MessageCapture quiet;
    pattern->SetPowderPatternObs(Vec(std::vector<float>(70, 0.5f)));
  }
  auto* bg = new FixedComponent("bg", false, std::vector<float>(70, 0.5f));
  std::vector<long> points;
  for (long i = 0; i < 70; ++i) points.push_back(i);
  // A component that is not scalable can supply intervals too. With no scale to fit, calculated
  // and observed stay equal and only the weight term is left: -0.5 * 70 * log(2), about -24.26.
  bg->SetReflectionLimits(points, points);
  pattern->AddPowderPatternComponent(*bg);
  EXPECT_EQ(0.f, pattern->GetChi2());
  EXPECT_NEAR(-0.5 * 70 * std::log(2.), pattern->EvalLogLikelihood(), 1e-4);
}

TEST(PowderPatternIntegrated, ExtremeWeightsDoNotOverflowTheWeightTerm) {
  auto pattern = std::make_unique<PowderPattern>();
  pattern->Set2ThetaRange(0.f, kStep, 64);
  {
    MessageCapture quiet;
    pattern->SetPowderPatternObs(Vec(std::vector<float>(64, 1e-20f)));
  }
  auto* bg = new FixedComponent("bg", false, std::vector<float>(64, 1e-20f));
  std::vector<long> points;
  for (long i = 0; i < 64; ++i) points.push_back(i);
  bg->SetReflectionLimits(points, points);
  pattern->AddPowderPatternComponent(*bg);
  pattern->GetChi2();
  // Each weight is 1e20 (1/sigma^2): the product of 32 of them overflows a double.
  const double expected = -0.5 * 64 * std::log(1e20);
  // The logarithm of the whole product is moderate, 64 * 46.05, so the term is about -1473.7 even
  // though the product itself cannot be held. The tolerance is relative because of that size.
  EXPECT_TRUE(std::isfinite(pattern->GetChi2WeightTerm()));
  EXPECT_NEAR(expected, pattern->GetChi2WeightTerm(), 1e-4 * std::fabs(expected));
}

// A PowderPatternBackground brings no reflections, so in integrated mode there is nothing to sum,
// and chi2 and the weight term are plain zeros.
TEST(PowderPatternIntegrated, BackgroundOnlyHasNoInterval) {
  auto pattern = FlatPattern(50);
  auto* background = new PowderPatternBackground;
  background->SetInterpPoints(Vec({0.f, 50 * kStep}), Vec({1.f, 1.f}));
  pattern->AddPowderPatternComponent(*background);
  EXPECT_EQ(0.f, pattern->GetChi2());
  EXPECT_EQ(0.f, pattern->GetChi2WeightTerm());
  EXPECT_EQ(0u, pattern->GetIntegrationIntervalCount());
}

TEST(PowderPatternIntegrated, AddingAComponentRebuildsTheIntervals) {
  auto pattern = FlatPattern(100);
  auto* first = new FixedComponent("first", true, std::vector<float>(100, 1.f));
  first->SetReflectionLimits({10}, {20});
  pattern->AddPowderPatternComponent(*first);
  // Forces a first build with one component, so that the second one has to make the existing
  // intervals out of date.
  EXPECT_EQ(1u, pattern->GetIntegrationIntervalCount());
  auto* second = new FixedComponent("second", true, std::vector<float>(100, 1.f));
  second->SetReflectionLimits({50}, {60});
  pattern->AddPowderPatternComponent(*second);
  EXPECT_EQ(std::vector<Interval>({{10, 20}, {50, 60}}), Intervals(*pattern));
}
