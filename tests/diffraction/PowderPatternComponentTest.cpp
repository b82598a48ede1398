/*
 * Checks what PowderPatternComponent offers its derived classes, using a FixedComponent that
 * counts its calculations and, for the case without reflections, a background. Components enter a
 * global list on construction and leave it on destruction. Once attached to a pattern, a
 * component's master clock follows the pattern's clocks, and comparing it with the clock of the
 * last calculation tells whether the stored result is out of date.
 */
#include <gtest/gtest.h>

#include "PowderTestSupport.h"
#include "TestSupport.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"

using namespace Marvane;
using MarvaneTest::FixedComponent;

TEST(PowderPatternComponent, RegistriesExistWithTheirNames) {
  EXPECT_EQ("List of all PowderPattern Components", gPowderPatternComponentList.GetName());
  EXPECT_EQ("List of all PowderPattern objects", gPowderPatternList.GetName());
}

TEST(PowderPatternComponent, JoinsAndLeavesTheRegistry) {
  // Counts are compared with this starting value because the list is global and may already hold
  // other objects.
  const long before = gPowderPatternComponentList.GetCount();
  auto* component = new FixedComponent("phase", true);
  EXPECT_EQ(before + 1, gPowderPatternComponentList.GetCount());
  EXPECT_GE(gPowderPatternComponentList.Find(component), 0);
  // The qualified call bypasses virtual dispatch and so reaches the base class's own name.
  EXPECT_EQ("PowderPatternComponent", component->PowderPatternComponent::GetClassName());
  EXPECT_TRUE(component->IsScalable());
  EXPECT_EQ(nullptr, component->GetParentPowderPattern());
  EXPECT_TRUE(component->GetReflectionLabels().empty());
  // Deleting by hand is possible here because the component was never added to a pattern.
  delete component;
  EXPECT_EQ(before, gPowderPatternComponentList.GetCount());
}

TEST(PowderPatternComponent, ReflectionLimitsClockTicksTheMasterClock) {
  FixedComponent component("phase", true);
  RefinableObjClock before;
  before = component.GetMasterClock();
  component.SetReflectionLimits({1}, {2});
  EXPECT_TRUE(component.GetMasterClock() > before);
}

TEST(PowderPatternComponent, PatternChangesInvalidateTheComponent) {
  PowderPattern pattern;
  pattern.Set2ThetaRange(0.1f, 0.01f, 4);
  auto* component = new FixedComponent("phase", true, {1, 2, 3, 4});
  pattern.AddPowderPatternComponent(*component);
  EXPECT_EQ(&pattern, component->GetParentPowderPattern());

  struct Change {
    const char* what;
    void (*apply)(PowderPattern&);
  };
  const Change changes[] = {
      {"grid", [](PowderPattern& p) { p.Set2ThetaRange(0.1f, 0.02f, 4); }},
      {"2theta correction", [](PowderPattern& p) { p.GetPar("2Theta0")->SetValue(0.001f); }},
      {"integration intervals", [](PowderPattern& p) { p.GetIntegrationIntervalClock().Tick(); }},
  };
  for (const Change& change : changes) {
    component->CalcPowderPattern();
    // The count is read after a first call has brought the result up to date, so the repeated call
    // must leave it as it is.
    const int calcs = component->mCalcCount;
    component->CalcPowderPattern();
    EXPECT_EQ(calcs, component->mCalcCount) << change.what;
    change.apply(pattern);
    // The change must already show in the clocks before any recalculation is asked for.
    EXPECT_TRUE(component->GetMasterClock() > component->GetClockPowderPatternCalc()) << change.what;
    component->CalcPowderPattern();
    EXPECT_EQ(calcs + 1, component->mCalcCount) << change.what;
  }
}

TEST(PowderPatternComponent, MovingToAnotherPatternForgetsTheFormerOne) {
  // Declared before the component, so both patterns are destroyed after it.
  PowderPattern first, second;
  FixedComponent component("phase", true, {1});
  component.SetPowderPattern(first);
  component.SetPowderPattern(second);
  component.CalcPowderPattern();
  // Makes the same three kinds of change as the previous test, now on the pattern the component
  // has left; none may reach its master clock.
  first.Set2ThetaRange(0.2f, 0.01f, 1);
  first.GetPar("2Theta0")->SetValue(0.001f);
  first.GetIntegrationIntervalClock().Tick();
  EXPECT_TRUE(component.GetClockPowderPatternCalc() > component.GetMasterClock());
  // The link to the new pattern must still work, which rules out a component that simply dropped
  // all its links.
  second.Set2ThetaRange(0.2f, 0.01f, 1);
  EXPECT_TRUE(component.GetMasterClock() > component.GetClockPowderPatternCalc());
}

TEST(PowderPatternComponent, WithoutReflectionsBothLimitsAreNull) {
  PowderPatternBackground background;
  const ZynVector<long> dummy;
  // Both pointers start out non-null, so finding null afterwards proves that the call wrote to
  // them.
  const ZynVector<long>* first = &dummy;
  const ZynVector<long>* last = &dummy;
  background.GetReflectionPointLimits(first, last);
  EXPECT_EQ(nullptr, first);
  EXPECT_EQ(nullptr, last);
}
