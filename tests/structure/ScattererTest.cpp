/*
 * Checks what the scatterer base class does by itself, mostly through a probe subclass that adds
 * no components and no parameters. The probe shows the defaults, the registration in the global
 * registry, the colour lookup, the copy and the error for a missing crystal. Setting a position
 * needs real parameters, so that test uses a dummy Atom instead. Clocks are copied by value before
 * an action and compared afterwards, which is how the tests tell a change from a call without
 * effect. The last test checks the names and parents of the parameter types.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CrystalTestSupport.h"
#include "refobj/RefinablePar.h"
#include "structure/Atom.h"
#include "structure/Scatterer.h"

using namespace Marvane;
using CrystalTest::Quiet;
using MarvaneTest::CoutCapture;

namespace {

// The least a scatterer must be: shows what the base does by itself.
class ProbeScatterer : public Scatterer {
public:
  ProbeScatterer() = default;
  // RefinableObj is a virtual base and must be constructed by this most derived class. The call is
  // to its default constructor, so whatever the copy shares with old comes from Scatterer's copy
  // constructor.
  ProbeScatterer(const ProbeScatterer& old) : RefinableObj(), Scatterer(old) {}
  ProbeScatterer* Clone() const override { return new ProbeScatterer(*this); }
  long GetComponentCount() const override { return 0; }
  const ScatteringComponentList& GetScatteringComponentList() const override { return mList; }
  std::string GetComponentName(long) const override { return GetName(); }
  void Print() const override {}
  std::ostream& WritePOVRay(std::ostream& os, const POVRayViewOptions&) const override { return os; }
  void DrawOpenGL(bool, float, float, float, float, float, float, bool, bool) const override {}
  // Adds no parameters, so the values the tests see are those the base keeps without any.
  void InitRefParList() override {}
  void SetColourName(const std::string& name) {
    mColourName = name;
    // The RGB values are derived from the name; assigning the name alone would leave the old
    // colour in place.
    UpdateColourRGB();
  }

private:
  ScatteringComponentList mList;
};

TEST(ScattererTest, NewScattererHasTheDefaultsAndJoinsTheGlobalRegistry) {
  // The registry is global and may hold other scatterers already, so the checks are relative to
  // this count.
  const long before = gGlobalScattererRegistry.GetCount();
  {
    // The inner block ends the probe's life before the last check, which shows that destruction
    // takes it out of the registry again.
    ProbeScatterer s;
    EXPECT_EQ(s.GetColourName(), "White");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.GetColourRGB()[i], 1.f);
    EXPECT_EQ(s.GetOccupancy(), 1.f);
    EXPECT_EQ(s.GetX(), 0.f);
    EXPECT_EQ(s.GetY(), 0.f);
    EXPECT_EQ(s.GetZ(), 0.f);
    EXPECT_FALSE(s.HasCrystal());
    EXPECT_EQ(s.GetClassName(), "Scatterer");
    EXPECT_EQ(gCrystalList.GetName(), "List of all Crystals");
    EXPECT_EQ(gGlobalScattererRegistry.GetName(), "Global Scatterer Registry");
    ASSERT_EQ(gGlobalScattererRegistry.GetCount(), before + 1);
    // Entries are appended, so the index of the newest one equals the earlier count.
    EXPECT_EQ(&gGlobalScattererRegistry.Get(before), &s);
    // The scatterer clock is below the master clock.
    const RefinableObjClock master = s.GetMasterClock();
    // Changing the occupancy ticks the scatterer's own clock, and the master clock has to follow
    // it.
    s.SetOccupancy(0.5f);
    EXPECT_GT(s.GetMasterClock(), master);
  }
  EXPECT_EQ(gGlobalScattererRegistry.GetCount(), before);
}

TEST(ScattererTest, ColourNamesGoThroughTheColourTable) {
  ProbeScatterer s;
  s.SetName("probe");
  s.SetColourName("DarkGreen");
  EXPECT_FLOAT_EQ(s.GetColourRGB()[0], 0.184314f);
  EXPECT_FLOAT_EQ(s.GetColourRGB()[1], 0.309804f);
  EXPECT_FLOAT_EQ(s.GetColourRGB()[2], 0.184314f);
  CoutCapture out;
  // The lookup is case-sensitive: this name differs from the known one only in its capitals. The
  // failure is reported on the console without an exception.
  s.SetColourName("darkgreen");
  EXPECT_EQ(out.str(), "Could not find colour:darkgreen for scaterrer probe\n");
  // An unknown name falls back to white and does not keep the previous green.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.GetColourRGB()[i], 1.f);
}

TEST(ScattererTest, SetXMovesThroughTheParameter) {
  Atom atom;  // a dummy with free, periodic x, y and z
  RefinableObjClock before = atom.GetClock();
  atom.SetX(1.25f);
  // The parameter is periodic with period 1, so 1.25 is stored as 0.25.
  EXPECT_FLOAT_EQ(atom.GetX(), 0.25f);
  EXPECT_GT(atom.GetClock(), before);

  // A fixed parameter ignores the move: the value stays 0 and the clock does not tick.
  atom.GetPar(std::string("y"))->SetFixed(true);
  before = atom.GetClock();
  atom.SetY(0.5f);
  EXPECT_EQ(atom.GetY(), 0.f);
  EXPECT_EQ(atom.GetClock().GetTick(), before.GetTick());

  // Moving to the current value changes nothing either.
  before = atom.GetClock();
  atom.SetZ(0.f);
  EXPECT_EQ(atom.GetClock().GetTick(), before.GetTick());
  atom.SetZ(-0.25f);
  // Negative values wrap upwards: -0.25 + 1 = 0.75.
  EXPECT_FLOAT_EQ(atom.GetZ(), 0.75f);
}

// Unlike the coordinates above, the occupancy is set without comparing it to the old value, so the
// clock ticks even for 1 to 1.
TEST(ScattererTest, SetOccupancyTicksEvenWhenUnchanged) {
  ProbeScatterer s;
  s.SetOccupancy(1.f);
  const RefinableObjClock before = s.GetClock();
  s.SetOccupancy(1.f);
  EXPECT_GT(s.GetClock(), before);
  EXPECT_EQ(s.GetOccupancy(), 1.f);
  // Both accessors return the same clock object, not two clocks with equal ticks.
  EXPECT_EQ(&s.GetScattererClock(), &s.GetClock());
}

TEST(ScattererTest, CopyTakesPositionOccupancyColourCrystalAndName) {
  // Declared before the scatterers, so the crystal outlives both of those that point to it.
  auto crystal = CrystalTest::MakeCrystal(5, 6, 7, "P1");
  ProbeScatterer s;
  s.SetName("original");
  s.SetColourName("Red");
  s.SetOccupancy(0.25f);
  s.SetCrystal(crystal.get());
  ProbeScatterer copy(s);
  EXPECT_EQ(copy.GetName(), "original");
  EXPECT_EQ(copy.GetColourName(), "Red");
  EXPECT_EQ(copy.GetColourRGB()[0], 1.f);
  EXPECT_EQ(copy.GetColourRGB()[1], 0.f);
  EXPECT_EQ(copy.GetOccupancy(), 0.25f);
  EXPECT_EQ(&copy.GetCrystal(), crystal.get());
  // The copy has a clock of its own, so later changes to one scatterer do not tick the other.
  EXPECT_NE(&copy.GetClock(), &s.GetClock());
}

TEST(ScattererTest, AskingForAMissingCrystalThrows) {
  ProbeScatterer s;
  s.SetName("lonely");
  Quiet quiet;
  try {
    s.GetCrystal();
    // Reached only if GetCrystal returns. FAIL leaves the test by a return, so the handler below
    // does not catch it.
    FAIL() << "no exception";
  } catch (const MarvaneException& e) {
    // The message has to contain the scatterer's name, so that the user can tell which one lacks a
    // crystal.
    EXPECT_NE(e.Message().find("lonely"), std::string::npos);
  }
}

TEST(ScattererTest, ParameterTypesFormTheScattererBranch) {
  struct Case {
    const RefParType* type;
    const char* name;
    const RefParType* parent;
  };
  // The table is local, so the global type pointers are read while the test runs, after their
  // initialisation. Names are compared exactly, including the trailing blank of the dihedral type.
  const Case cases[] = {
      {gParTypeScatterer, "Scatterer", gParTypeRoot},
      {gParTypeTranslation, "Translation", gParTypeScatterer},
      {gParTypeTranslationX, "Translation along X", gParTypeTranslation},
      {gParTypeTranslationY, "Translation along Y", gParTypeTranslation},
      {gParTypeTranslationZ, "Translation along Z", gParTypeTranslation},
      {gParTypeOrientation, "Orientation", gParTypeScatterer},
      {gParTypeConformation, "Conformation", gParTypeScatterer},
      {gParTypeBondLengths, "BondLengths", gParTypeConformation},
      {gParTypeBondAngles, "Bond Angles", gParTypeConformation},
      {gParTypeDihedralAngles, "Dihedral Angles ", gParTypeConformation},
      {gParTypeOrthX, "Orth. X coordinates", gParTypeConformation},
      {gParTypeOrthY, "Orth. Y coordinates", gParTypeConformation},
      {gParTypeOrthZ, "Orth. Z coordinates", gParTypeConformation},
      {gParTypeOccupancy, "Occupancy", gParTypeScatterer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops before the null pointer would be dereferenced in the next lines.
    ASSERT_NE(c.type, nullptr);
    EXPECT_EQ(c.type->GetName(), c.name);
    EXPECT_EQ(c.type->GetParent(), c.parent);
  }
}

} // namespace
