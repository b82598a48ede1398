/*
 * Each test binds a RefinablePar to a float owned by the test, writes through the parameter or an
 * XML element, and checks what reaches the float. A RefinableObjClock attached to the parameter
 * shows which setters count as a change. The XML tests run writer and reader on string streams,
 * and check text, units and how much input is consumed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinablePar.h"
#include "refobj/vector/Format.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;

namespace {
// A limited, free, used, non-periodic parameter over [0, 1] that starts at 0.5. The parameter
// keeps the address of value, so a Fixture must stay in place while par is in use.
struct Fixture {
  float value = 0.5f;
  RefinableObjClock clock;
  RefinablePar par{"x", &value, 0, 1, gParTypeRoot, 0, true, false, true, false, 1, 1};
  Fixture() { par.AttachClock(clock); }
  uint64_t Ticks() const { return clock.GetTick(); }
};
} // namespace

TEST(RefinablePar, Defaults) {
  float v = 3;
  RefinablePar p("p", &v, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1);
  // The range 0 to 1 gives a move step of 0.01, and an empty range (2 to 2 below) gives 0.
  EXPECT_FLOAT_EQ(0.01f, p.GetMoveStep());
  EXPECT_FLOAT_EQ(1e-5f, p.GetDerivativeStep());
  EXPECT_EQ(3.f, v);  // the constructor does not touch the value
  RefinablePar flat("q", &v, 2, 2, gParTypeRoot, 0, false, false, true, false, 1, 1);
  EXPECT_EQ(0.f, flat.GetMoveStep());
}

TEST(RefinablePar, WriteRulesLimitsAndPeriodicity) {
  struct Case {
    bool limited, periodic;
    float written, stored;
  };
  // Limits win over periodicity: 1.25 with both is cut to 1, not wrapped to 0.25. Wrapping moves
  // by a single period, so 2.5 becomes 1.5, and the upper end 1.0 stays where it is. A NaN written
  // to a limited parameter becomes the maximum.
  const Case cases[] = {
      {true, false, 1.5f, 1.f},    {true, false, -0.5f, 0.f},   {true, false, NAN, 1.f},
      {false, true, 1.25f, 0.25f}, {false, true, -0.25f, 0.75f}, {false, true, 2.5f, 1.5f},
      {false, true, 1.0f, 1.0f},   {true, true, 1.25f, 1.f},     {false, false, 7.f, 7.f},
  };
  for (const Case& c : cases) {
    float v = 0.5f;
    RefinablePar p("p", &v, 0, 1, gParTypeRoot, 0, c.limited, false, true, c.periodic, 1, 1);
    p.SetValue(c.written);
    EXPECT_FLOAT_EQ(c.stored, v) << c.written << " limited " << c.limited << " periodic " << c.periodic;
    v = 0.5f;
    p.MoveTo(c.written);
    // MoveTo ignores NaN, so the stored value of that case holds for SetValue alone.
    if (!std::isnan(c.written)) {
      EXPECT_FLOAT_EQ(c.stored, v) << "MoveTo " << c.written;
    }
    // Starting from 0 makes the shift equal to the written value, so the same table applies.
    v = 0;
    p.ShiftBy(c.written);
    if (!std::isnan(c.written)) {
      EXPECT_FLOAT_EQ(c.stored, v) << "ShiftBy " << c.written;
    }
  }
}

// Fixing blocks the two move operations without a tick, while SetValue still writes and ticks.
TEST(RefinablePar, FixedParametersIgnoreMovesButNotSetValue) {
  Fixture f;
  f.par.SetFixed(true);
  const uint64_t t0 = f.Ticks();
  f.par.ShiftBy(0.1f);
  f.par.MoveTo(0.2f);
  EXPECT_EQ(0.5f, f.value);
  EXPECT_EQ(t0, f.Ticks());
  f.par.SetValue(0.25f);
  EXPECT_EQ(0.25f, f.value);
  EXPECT_GT(f.Ticks(), t0);
}

TEST(RefinablePar, TickRules) {
  Fixture f;
  uint64_t t = f.Ticks();
  // Reports whether the clock advanced since the last call, then takes the new tick as reference.
  // Each expectation therefore covers just the calls made after the previous one.
  auto ticked = [&]() {
    const bool changed = f.Ticks() != t;
    t = f.Ticks();
    return changed;
  };
  f.par.MoveTo(0.5f);
  EXPECT_FALSE(ticked()) << "MoveTo to the current value";
  f.par.MoveTo(NAN);
  EXPECT_FALSE(ticked()) << "MoveTo NaN";
  f.par.SetFixed(true);
  f.par.SetFixed(false);
  EXPECT_FALSE(ticked()) << "SetFixed";
  f.par.SetMoveStep(0.2f);
  EXPECT_FALSE(ticked()) << "SetMoveStep";
  f.par.SetName("y");
  EXPECT_FALSE(ticked()) << "SetName";
  // The parameter is already limited: this setter ticks even when nothing changes, unlike MoveTo
  // to the current value.
  f.par.SetLimited(true);
  EXPECT_TRUE(ticked()) << "SetLimited(true) again";
  f.par.SetUsed(true);
  EXPECT_TRUE(ticked()) << "SetUsed";
  f.par.SetPeriodic(false, 1);
  EXPECT_TRUE(ticked()) << "SetPeriodic";
  f.par.SetDisplayMin(0);
  EXPECT_TRUE(ticked()) << "SetDisplayMin";
  f.par.SetDisplayMax(1);
  EXPECT_TRUE(ticked()) << "SetDisplayMax";
  f.par.SetDerivativeStep(1e-4f);
  EXPECT_TRUE(ticked()) << "SetDerivativeStep";
  f.par.MoveTo(0.3f);
  EXPECT_TRUE(ticked()) << "MoveTo";
  f.par.ShiftBy(0.1f);
  EXPECT_TRUE(ticked()) << "ShiftBy";
  f.par.SetDisplayValue(0.3f);
  EXPECT_TRUE(ticked()) << "SetDisplayValue";
  // The limits are relative to the current value 0.3, set just above with a display scale of 1,
  // hence 0.2 and 0.4.
  f.par.SetRelativeLimits(-0.1f, 0.1f);
  EXPECT_TRUE(ticked()) << "SetRelativeLimits";
  EXPECT_FLOAT_EQ(0.2f, f.par.GetMin());
  EXPECT_FLOAT_EQ(0.4f, f.par.GetMax());
}

TEST(RefinablePar, DisplayScaleAndDerivativeStep) {
  float angle = float(M_PI / 2);
  RefinablePar p("a", &angle, 0, float(2 * M_PI), gParTypeRoot, 0, false, false, true, true, kRadToDeg,
                 float(2 * M_PI));
  EXPECT_NEAR(90.f, p.GetDisplayValue(), 1e-4f);
  // Display values are divided by the scale on the way in: 180 degrees is stored as pi.
  p.SetDisplayValue(180);
  EXPECT_NEAR(float(M_PI), angle, 1e-6f);
  EXPECT_NEAR(360.f, p.GetDisplayMax(), 1e-3f);

  // With step model 1 the derivative step follows the value: 2 gives 1e-5 * 2 = 2e-5. A value of 0
  // would give no step at all, so 1e-8 is used instead.
  float zero = 0, two = 2;
  RefinablePar relative("r", &zero, 0, 1, gParTypeRoot, 1, false, false, true, false, 1, 1);
  EXPECT_FLOAT_EQ(1e-8f, relative.GetDerivativeStep());
  RefinablePar relative2("r2", &two, 0, 10, gParTypeRoot, 1, false, false, true, false, 1, 1);
  EXPECT_FLOAT_EQ(2e-5f, relative2.GetDerivativeStep());
}

TEST(RefinablePar, CopyAndCopySettings) {
  Fixture f;
  f.par.SetMoveStep(0.3f);
  // The copy constructor shares the float and the clock with its source, so both objects then
  // drive one value.
  RefinablePar copy(f.par);
  EXPECT_EQ(f.par.GetPointer(), copy.GetPointer());
  EXPECT_EQ(&f.clock, copy.GetClock());
  EXPECT_FLOAT_EQ(0.3f, copy.GetMoveStep());
  float other = 5;
  RefinableObjClock otherClock;
  // Its settings differ from those of the source, so a setting that is not copied shows up.
  RefinablePar target("t", &other, -5, 5, gParTypeRoot, 1, false, true, false, true, 2, 3);
  target.AttachClock(otherClock);
  const uint64_t t0 = otherClock.GetTick();
  target.CopySettingsFrom(f.par);
  EXPECT_EQ("x", target.GetName());
  EXPECT_FLOAT_EQ(1.f, target.GetMax());
  EXPECT_FALSE(target.IsFixed());
  EXPECT_TRUE(target.IsUsed());
  EXPECT_EQ(0, target.GetDerivStepModel());
  EXPECT_FLOAT_EQ(1.f, target.GetDisplayScale());
  EXPECT_EQ(&other, target.GetPointer());
  EXPECT_EQ(&otherClock, target.GetClock());
  EXPECT_EQ(t0, otherClock.GetTick());
  // The value 5 stays although the copied maximum is 1: copying settings neither applies the new
  // limits nor ticks the clock.
  EXPECT_EQ(5.f, other);
}

TEST(RefinablePar, PrintLineInDefaultNotation) {
  Fixture f;
  f.par.SetFixed(true);
  MarvaneTest::CoutCapture out;
  std::cout << FormatFloat(1.f, 8, 3);  // leaves fixed notation on the stream
  out.clear();
  f.par.Print();
  EXPECT_EQ("x : 0.5 Fixed:1 Periodic:0 Limited:1 Min:0 Max:1 Step:0.01\n", out.str());
}

TEST(RefinablePar, XMLOutputExactText) {
  float v = 0.25f;
  RefinablePar p("x", &v, 0, 1, gParTypeRoot, 0, false, true, true, false, 1, 1);
  std::ostringstream os;
  p.XMLOutput(os, 2);
  // Refined is the inverse of the fixed flag, and an indent of 2 gives four spaces.
  EXPECT_EQ("    <Par Refined=\"0\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"x\">0.25</Par>", os.str());
  std::ostringstream renamed;
  v = 1234567;
  p.XMLOutput(renamed, "Occup", 0);
  EXPECT_EQ("<Par Refined=\"0\" Limited=\"0\" Min=\"0\" Max=\"1\" Name=\"Occup\">1.23457e+06</Par>", renamed.str());
}

TEST(RefinablePar, XMLInputAppliesAttributesThenValue) {
  struct Case {
    std::string text;
    float expected;
    bool fixed, limited, periodic;
    float period;
  };
  // The first value is cut to 1 only if Limited and Max take effect before the text is stored.
  // Periodic="1" replaces the constructor's period 6 by 1, so 1.25 becomes 0.25. Attribute names
  // are case-sensitive: refined="0" does not fix the parameter.
  const Case cases[] = {
      {"<Par Refined=\"1\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"x\">1.5</Par>", 1.f, false, true, false, 0},
      {"<Par Refined=\"0\" Limited=\"0\" Periodic=\"1\" Name=\"x\">1.25</Par>", 0.25f, true, false, true, 1},
      {"<Par Limited=\"0\" Name=\"x\">1234567</Par>", 1234567.f, false, false, false, 0},
      {"<Par Name=\"x\" refined=\"0\" Limited=\"0\">  -3 </Par>", -3.f, false, false, false, 0},
  };
  for (const Case& c : cases) {
    float v = 0;
    RefinablePar p("x", &v, -10, 10, gParTypeRoot, 0, false, false, true, false, 1, 6);
    // The extra element shows where reading stopped; it can be read as a tag only if the end tag
    // is gone.
    std::istringstream is(c.text + "<Next/>");
    XMLZynTag tag(is);
    p.XMLInput(is, tag);
    EXPECT_FLOAT_EQ(c.expected, v) << c.text;
    EXPECT_EQ(c.fixed, p.IsFixed()) << c.text;
    EXPECT_EQ(c.limited, p.IsLimited()) << c.text;
    EXPECT_EQ(c.periodic, p.IsPeriodic()) << c.text;
    if (c.periodic) {
      EXPECT_EQ(c.period, p.GetPeriod());
    }
    XMLZynTag next(is);
    EXPECT_EQ("Next", next.GetName()) << "the end tag was consumed";
  }
}

TEST(RefinablePar, XMLRoundTripInDisplayUnits) {
  float angle = 1.2345f;
  RefinablePar p("phi", &angle, 0.1f, 3.f, gParTypeRoot, 0, true, false, true, false, kRadToDeg, 1);
  std::ostringstream os;
  p.XMLOutput(os, 1);
  // The text holds degrees: 1.2345 * 57.29578 = 70.7316. Six digits are written, which is why the
  // values read back are compared with a tolerance.
  EXPECT_NE(std::string::npos, os.str().find(">70.7316<")) << os.str();
  float back = 0;
  RefinablePar q("phi", &back, 0, 0, gParTypeRoot, 0, false, true, true, false, kRadToDeg, 1);
  std::istringstream is(os.str());
  XMLZynTag tag(is);
  q.XMLInput(is, tag);
  EXPECT_NEAR(angle, back, 1e-5f);
  EXPECT_NEAR(0.1f, q.GetMin(), 1e-6f);
  EXPECT_NEAR(3.f, q.GetMax(), 1e-5f);
  EXPECT_TRUE(q.IsLimited());
  EXPECT_FALSE(q.IsFixed());
}

TEST(RefinablePar, XMLInputRejectsDamagedElements) {
  MarvaneTest::CoutCapture out;
  // In turn: text that is no number, input ending after the start tag, a limit that is no number,
  // and a missing end tag after a good value.
  const char* damaged[] = {
      "<Par Refined=\"1\" Name=\"x\">abc</Par>",
      "<Par Refined=\"1\" Name=\"x\">",
      "<Par Min=\"zero\" Name=\"x\">1</Par>",
      "<Par Name=\"x\">1",
  };
  for (const char* text : damaged) {
    float v = 0;
    RefinablePar p("x", &v, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1);
    std::istringstream is(text);
    XMLZynTag tag(is);
    EXPECT_THROW(p.XMLInput(is, tag), MarvaneException) << text;
  }
}
