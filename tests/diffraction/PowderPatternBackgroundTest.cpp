/*
 * Checks PowderPatternBackground, which turns a list of (2theta, intensity) points into a
 * background curve over a pattern's 2theta grid, by straight segments or by a spline. Tests of the
 * curve follow one path: put a background into a PowderPattern, set the model and points, then
 * read the calculated vector, whose index i stands for the i-th grid angle. Angles go in as
 * radians, so degrees pass through Rad first. Other tests cover bad lists and files, which must
 * leave the old points in place, the refinable parameters built from the points, and the clocks
 * that decide when a cached curve is recalculated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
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
using MarvaneTest::MessageCapture;
using MarvaneTest::Vec;

namespace {
// Multiplies in double and rounds to float once at the end, so the same degree value gives the
// same float for grid and points.
float Rad(double degrees) { return static_cast<float>(degrees * kDegToRadDouble); }

// A pattern of count points from firstDeg in steps of stepDeg holding one background.
struct GridWithBackground {
  PowderPattern pattern;
  // Kept as a raw pointer so that tests can still set points and model after the pattern has
  // received the component.
  PowderPatternBackground* background = new PowderPatternBackground;
  GridWithBackground(double firstDeg, double stepDeg, unsigned long count) {
    // The last grid angle is firstDeg + (count - 1) * stepDeg: (5, 5, 5) gives 5, 10, 15, 20 and
    // 25 deg.
    pattern.Set2ThetaRange(Rad(firstDeg), Rad(stepDeg), count);
    pattern.AddPowderPatternComponent(*background);
  }
};

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a test reads it back. An existing file of that name is truncated.
void WriteFile(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
} // namespace

TEST(PowderPatternBackground, NewBackground) {
  PowderPatternBackground background;
  EXPECT_EQ("PowderPatternBackground", background.GetClassName());
  EXPECT_FALSE(background.IsScalable());
  EXPECT_FALSE(background.HasPowderPatternCalcVariance());
  EXPECT_EQ(0, background.GetInterpPointCount());
  EXPECT_EQ(0, background.GetParCount());
  EXPECT_FLOAT_EQ(10.f, background.GetMaxSinThetaOvLambda());
  ASSERT_EQ(1, background.GetOptionCount());
  EXPECT_EQ("Interpolation Model", background.GetOption(0).GetName());
  EXPECT_EQ("Linear", background.GetOption(0).GetChoiceName(0));
  EXPECT_EQ("Spline", background.GetOption(0).GetChoiceName(1));
  // Spline is the default although Linear is choice 0, so tests of the linear model must select it
  // explicitly.
  EXPECT_EQ(PowderPatternBackground::kSpline, background.GetOption(0).GetChoice());
  // Construction alone enters the object in the global list, even when it lives on the stack and
  // belongs to no pattern.
  EXPECT_GE(gPowderPatternComponentList.Find(&background), 0);
}

TEST(PowderPatternBackground, Parameters) {
  PowderPatternBackground background;
  background.SetInterpPoints(Vec({Rad(10), Rad(20), Rad(30)}), Vec({100, 200, 300}));
  ASSERT_EQ(3, background.GetParCount());
  for (long i = 0; i < 3; ++i) {
    const RefinablePar& par = background.GetPar(i);
    EXPECT_EQ("Background_Point_" + std::to_string(i), par.GetName());
    // The parameter points at the stored intensity itself, not at a copy, so a refinement step
    // writes straight into the data used for interpolation.
    EXPECT_EQ(background.GetInterpPointsIntensity().Data() + i, par.GetPointer());
    EXPECT_FLOAT_EQ(0.f, par.GetMin());
    EXPECT_FLOAT_EQ(1000.f, par.GetMax());
    EXPECT_EQ(gParTypeBackground, par.GetType());
    EXPECT_EQ(1, par.GetDerivStepModel());
    // The step scales with the current value: 0.1 for the point at 100, 0.3 for the one at 300.
    EXPECT_FLOAT_EQ(0.001f * par.GetValue(), par.GetDerivativeStep());
    EXPECT_FLOAT_EQ(10.f, par.GetMoveStep());
    // The range 0 to 1000 is recorded, but limiting is switched off, and the points start out
    // fixed until someone frees them.
    EXPECT_FALSE(par.IsLimited());
    EXPECT_TRUE(par.IsFixed());
    EXPECT_TRUE(par.IsUsed());
  }
  RefinableObjClock before;
  // Assignment takes a snapshot, so the later comparison is against the clock as it stood before
  // the change.
  before = background.GetInterpPointsClock();
  // Changing a point through its parameter must tick the points clock as well, since a cached
  // curve would otherwise look up to date.
  background.GetPar(1).SetValue(250.f);
  EXPECT_TRUE(background.GetInterpPointsClock() > before);
  EXPECT_FLOAT_EQ(250.f, background.GetInterpPointsIntensity()(1));
}

TEST(PowderPatternBackground, LinearModelExtendsBothEnds) {
  GridWithBackground s(5, 5, 5);
  s.background->GetInterpolationModelOption().SetChoice(PowderPatternBackground::kLinear);
  s.background->SetInterpPoints(Vec({Rad(10), Rad(20)}), Vec({100, 200}));
  const ZynVector<float>& calc = s.background->GetPowderPatternCalc();
  // The slope is 10 per degree, so 5 deg gives 100 - 5 * 10 = 50 and 25 deg gives 200 + 5 * 10 =
  // 250.
  const float expected[] = {50, 100, 150, 200, 250};
  ASSERT_EQ(5, calc.Size());
  for (long i = 0; i < 5; ++i) EXPECT_NEAR(expected[i], calc(i), 1e-3) << i;
}

TEST(PowderPatternBackground, LinearModelWithPointsCloserThanTheStep) {
  // Points at 10, 10.2, 10.4, 10.6, 11 deg on a grid in steps of 0.5 deg.
  GridWithBackground s(9.5, 0.5, 5);
  s.background->GetInterpolationModelOption().SetChoice(PowderPatternBackground::kLinear);
  s.background->SetInterpPoints(Vec({Rad(10), Rad(10.2), Rad(10.4), Rad(10.6), Rad(11)}),
                                Vec({100, 900, 100, 300, 500}));
  const ZynVector<float>& calc = s.background->GetPowderPatternCalc();
  // 9.5 extends the first segment; 10.5 lies on [10.4, 10.6]; 11.5 extends the last.
  const float expected[] = {-1900, 100, 200, 500, 750};
  // The tolerance is wider than in the previous test because steep slopes magnify the rounding of
  // the float angles.
  for (long i = 0; i < 5; ++i) EXPECT_NEAR(expected[i], calc(i), 0.5) << i;
}

// With no points there is no segment to extend, yet the result must still have one zero for each
// grid angle.
TEST(PowderPatternBackground, LinearModelWithoutPointsIsZero) {
  GridWithBackground s(5, 5, 4);
  s.background->GetInterpolationModelOption().SetChoice(PowderPatternBackground::kLinear);
  const ZynVector<float>& calc = s.background->GetPowderPatternCalc();
  ASSERT_EQ(4, calc.Size());
  for (long i = 0; i < 4; ++i) EXPECT_EQ(0.f, calc(i));
}

TEST(PowderPatternBackground, SplineModel) {
  GridWithBackground s(5, 5, 7);  // 5 .. 35 deg
  s.background->SetInterpPoints(Vec({Rad(10), Rad(20), Rad(30)}), Vec({100, 300, 200}));
  const ZynVector<float>& calc = s.background->GetPowderPatternCalc();
  // Unlike the linear model, the spline is not extrapolated: outside the points it holds the end
  // value.
  EXPECT_FLOAT_EQ(100.f, calc(0));  // flat before the first point
  EXPECT_NEAR(100.f, calc(1), 1e-3);
  EXPECT_NEAR(300.f, calc(3), 1e-2);
  EXPECT_NEAR(200.f, calc(5), 1e-2);
  EXPECT_FLOAT_EQ(200.f, calc(6));  // flat after the last point
  // A natural spline through three points: at 15 deg, halfway on the first segment,
  // y = (y0 + y1)/2 - h^2/16 * y''(1), with y''(1) = 3/(2h^2) * (y2 - 2 y1 + y0).
  const double h = 10 * kDegToRadDouble;
  const double second = 3.0 / (2 * h * h) * (200 - 2 * 300 + 100);
  // With these numbers second is -450 / h^2, so the expected value is 200 + 450 / 16 = 228.125,
  // above the straight-line midpoint of 200.
  EXPECT_NEAR(200 - h * h / 16 * second, calc(2), 0.05);
}

TEST(PowderPatternBackground, RecomputesOnlyAfterAChange) {
  GridWithBackground s(5, 5, 5);
  s.background->SetInterpPoints(Vec({Rad(10), Rad(20)}), Vec({100, 200}));
  s.background->CalcPowderPattern();
  RefinableObjClock computed;
  computed = s.background->GetClockPowderPatternCalc();
  s.background->CalcPowderPattern();
  // An unchanged tick shows that the second call reused the stored curve.
  EXPECT_EQ(computed.GetTick(), s.background->GetClockPowderPatternCalc().GetTick());

  struct Change {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*apply)(GridWithBackground&);
  };
  const Change changes[] = {
      {"a point parameter", [](GridWithBackground& x) { x.background->GetPar(0).SetValue(150.f); }},
      {"the model", [](GridWithBackground& x) { x.background->GetInterpolationModelOption().SetChoice(0); }},
      {"the grid", [](GridWithBackground& x) { x.pattern.Set2ThetaRange(Rad(6), Rad(5), 5); }},
  };
  // The changes build up on the same object, and the final value check after the loop depends on
  // all three having been applied.
  for (const Change& change : changes) {
    computed = s.background->GetClockPowderPatternCalc();
    change.apply(s);
    s.background->CalcPowderPattern();
    EXPECT_TRUE(s.background->GetClockPowderPatternCalc() > computed) << change.what;
  }
  // By now the points are 150 at 10 deg and 200 at 20 deg, the model is linear and the grid starts
  // at 6 deg.
  EXPECT_NEAR(130.f, s.background->GetPowderPatternCalc()(0), 1e-3);  // 150 - 4 deg * 5/deg
}

TEST(PowderPatternBackground, IntegratedPatternSumsOverTheIntervals) {
  PowderPattern pattern;
  pattern.Set2ThetaRange(Rad(5), Rad(5), 5);
  auto* background = new PowderPatternBackground;
  background->GetInterpolationModelOption().SetChoice(PowderPatternBackground::kLinear);
  background->SetInterpPoints(Vec({Rad(10), Rad(20)}), Vec({100, 200}));
  auto* phase = new MarvaneTest::FixedComponent("phase", true, {1, 1, 1, 1, 1});
  // The background has no reflections of its own, so the intervals come from this phase. Both ends
  // are inclusive: points 0 to 1 and points 3 to 4.
  phase->SetReflectionLimits({0, 3}, {1, 4});
  pattern.AddPowderPatternComponent(*background);
  pattern.AddPowderPatternComponent(*phase);
  const ClockedVector integrated = background->GetPowderPatternIntegratedCalc();
  ASSERT_EQ(2, integrated.first->Size());
  // The curve is 50, 100, 150, 200, 250, so the sums are 50 + 100 = 150 and 200 + 250 = 450. Point
  // 2 lies in neither interval and is left out.
  EXPECT_NEAR(150.f, (*integrated.first)(0), 1e-2);
  EXPECT_NEAR(450.f, (*integrated.first)(1), 1e-2);
}

TEST(PowderPatternBackground, SetInterpPointsRefusesBadLists) {
  PowderPatternBackground background;
  background.SetInterpPoints(Vec({0.1f, 0.2f}), Vec({1, 2}));
  // The error text is looked up in the captured standard output, so the capture must exist before
  // the throwing call.
  MarvaneTest::CoutCapture capture;
  EXPECT_THROW(background.SetInterpPoints(Vec({0.1f, 0.2f, 0.3f}), Vec({1, 2, 3, 4})), MarvaneException);
  EXPECT_NE(std::string::npos,
            capture.str().find(
                "PowderPatternBackground::SetInterpPoints() : number of points differ or less than 2 points !"));
  EXPECT_THROW(background.SetInterpPoints(Vec({0.1f}), Vec({1})), MarvaneException);
  // Two points at one angle would make a segment of zero width, for which no slope can be
  // computed.
  EXPECT_THROW(background.SetInterpPoints(Vec({0.1f, 0.1f}), Vec({1, 2})), MarvaneException);
  // The list must be checked before anything is stored: after three refused calls the first two
  // points and their parameters are still there.
  EXPECT_EQ(2, background.GetInterpPointCount());
  EXPECT_FLOAT_EQ(0.2f, background.GetInterpPoints2Theta()(1));
  EXPECT_EQ(2, background.GetParCount());
}

TEST(PowderPatternBackground, PointsAreSortedBy2Theta) {
  PowderPatternBackground background;
  // Each intensity has to move with its angle; here the intensity is ten times the angle, so a
  // mismatch would show.
  background.SetInterpPoints(Vec({0.3f, 0.1f, 0.2f}), Vec({3, 1, 2}));
  for (long i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(0.1f * (i + 1), background.GetInterpPoints2Theta()(i));
    EXPECT_FLOAT_EQ(float(i + 1), background.GetInterpPointsIntensity()(i));
  }
}

TEST(PowderPatternBackground, ImportUserBackground) {
  // Values are paired in reading order, whatever the line breaks: (10, 100), (20, 200), (30, 300).
  // Angles in the file are degrees and are stored as radians.
  WriteFile("bg.txt", "10 100\n20   200 30\n300\n");
  PowderPatternBackground background;
  MessageCapture messages;
  background.ImportUserBackground("bg.txt");
  ASSERT_EQ(3, background.GetInterpPointCount());
  EXPECT_FLOAT_EQ(Rad(20), background.GetInterpPoints2Theta()(1));
  EXPECT_FLOAT_EQ(300.f, background.GetInterpPointsIntensity()(2));
  EXPECT_EQ(3, background.GetParCount());
  ASSERT_EQ(1u, messages.messages().size());
  EXPECT_EQ("Imported 3 background points", messages.messages()[0]);
}

TEST(PowderPatternBackground, ImportReadsLongFilesCompletely) {
  std::ostringstream text;
  // Writes 250 points from 5 to 29.9 deg, with the index as intensity, so the last value proves
  // that the end of the file was reached.
  for (int i = 0; i < 250; ++i) text << 5 + 0.1 * i << " " << i << "\n";
  WriteFile("long.txt", text.str());
  PowderPatternBackground background;
  MessageCapture quiet;
  background.ImportUserBackground("long.txt");
  EXPECT_EQ(250, background.GetInterpPointCount());
  EXPECT_FLOAT_EQ(249.f, background.GetInterpPointsIntensity()(249));
}

TEST(PowderPatternBackground, DamagedFilesChangeNothing) {
  struct Case {
    const char* what;
    const char* text;
  };
  const Case cases[] = {
      {"one point", "10 100\n"},
      {"empty", ""},
      {"a word", "10 100\n20 abc\n30 300\n"},
      {"an unpaired value", "10 100\n20 200\n30\n"},
      {"two points at one 2theta", "10 100\n10 200\n"},
  };
  for (const Case& c : cases) {
    WriteFile("bad.txt", c.text);
    PowderPatternBackground background;
    // Known points are set first so that a partly applied import would be noticed.
    background.SetInterpPoints(Vec({0.1f, 0.2f}), Vec({5, 6}));
    MessageCapture messages;
    MarvaneTest::CoutCapture capture;
    EXPECT_THROW(background.ImportUserBackground("bad.txt"), MarvaneException) << c.what;
    // The error must name the file, whether the reading or the check of the points fails.
    EXPECT_NE(std::string::npos, capture.str().find("bad.txt")) << c.what;
    EXPECT_EQ(2, background.GetInterpPointCount()) << c.what;
    EXPECT_FLOAT_EQ(6.f, background.GetInterpPointsIntensity()(1)) << c.what;
    // The message about imported points may appear only once the whole import has succeeded.
    EXPECT_TRUE(messages.messages().empty()) << c.what;
  }
  PowderPatternBackground background;
  MarvaneTest::CoutCapture capture;
  EXPECT_THROW(background.ImportUserBackground("missing.txt"), MarvaneException);
  EXPECT_NE(std::string::npos,
            capture.str().find("PowderPatternBackground::ImportUserBackground() : Error opening file for input:"
                               "missing.txt"));
}

TEST(PowderPatternBackground, MaxSinThetaOverLambdaTicksTheMasterClock) {
  PowderPatternBackground background;
  RefinableObjClock before;
  before = background.GetMasterClock();
  background.SetMaxSinThetaOvLambda(0.3f);
  EXPECT_FLOAT_EQ(0.3f, background.GetMaxSinThetaOvLambda());
  EXPECT_TRUE(background.GetMasterClock() > before);
}

TEST(PowderPatternBackground, ParameterGroups) {
  PowderPatternBackground background;
  background.SetInterpPoints(Vec({0.1f, 0.2f, 0.3f}), Vec({1, 2, 3}));
  RefinableObj list(true);
  RefinableObj other(true);
  float x = 0;
  other.AddPar(RefinablePar("x", &x, 0, 1, gParTypeRoot));
  list.AddPar(other);
  list.AddPar(background);
  ZynVector<unsigned int> groups(list.GetParCount());
  // Zero marks a parameter that no object has put into a group yet.
  groups = 0u;
  unsigned int next = 1;
  background.AssignParGroups(list, groups, next);
  // All three background points share group 1 and the counter moves on by one, ready for the next
  // object. The foreign parameter x at index 0 keeps its zero.
  EXPECT_EQ(2u, next);
  EXPECT_EQ(0u, groups(0));
  for (long i = 1; i < 4; ++i) EXPECT_EQ(1u, groups(i));
}

TEST(PowderPatternBackground, AddsUnscaledToThePattern) {
  GridWithBackground s(5, 5, 5);
  {
    MessageCapture quiet;
    s.pattern.SetPowderPatternObs(Vec({1, 1, 1, 1, 1}));
  }
  s.background->GetInterpolationModelOption().SetChoice(PowderPatternBackground::kLinear);
  s.background->SetInterpPoints(Vec({Rad(10), Rad(20)}), Vec({100, 200}));
  // A background is not scalable, so this factor must have no effect: the value at 15 deg stays
  // 150 instead of becoming 1050.
  s.pattern.SetScaleFactor(0, 7.f);
  EXPECT_NEAR(150.f, s.pattern.GetPowderPatternCalc()(2), 1e-3);
}

TEST(PowderPatternBackground, ReaderOfThePatternRefreshesTheBackground) {
  GridWithBackground s(5, 5, 5);
  s.background->SetInterpPoints(Vec({Rad(10), Rad(20)}), Vec({100, 200}));
  // Calculates once on the first grid, so that a stored curve exists when the file replaces the
  // grid.
  EXPECT_EQ(5, s.background->GetPowderPatternCalc().Size());
  // The header gives start, step and end: 10 to 12 deg in steps of 0.5 makes 5 points, matching
  // the five intensities.
  WriteFile("pattern.dat", "10 0.5 12\n1 2 3 4 5\n");
  MessageCapture quiet;
  s.pattern.ImportPowderPatternFullprof("pattern.dat");
  EXPECT_EQ(5, s.background->GetPowderPatternCalc().Size());
  EXPECT_FLOAT_EQ(100.f, s.background->GetPowderPatternCalc()(0));  // 10 deg now
  EXPECT_NEAR(100.f, s.pattern.GetPowderPatternCalc()(0), 1e-3);
}
