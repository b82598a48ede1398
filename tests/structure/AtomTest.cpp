/*
 * Checks the one-atom scatterer: its parameters, its single-component list, its printed line, its
 * place in the client list of a scattering power, copying, and the POV-Ray text it writes. The
 * earlier tests build atoms directly on a local power or on none. The POV-Ray tests need a
 * crystal, because the cell and the space group decide which copies appear. Where macros are
 * expected, the text goes through MacroLines into plain records, and ExpectSameMacros compares
 * these without regard to their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CrystalTestSupport.h"
#include "refobj/RefinablePar.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"

using namespace Marvane;
using CrystalTest::AddAtom;
using CrystalTest::AddPower;
using CrystalTest::MakeCrystal;
using CrystalTest::Quiet;
using MarvaneTest::CoutCapture;

namespace {

// Names come in index order, so comparing the result also fixes the order of the parameters, which
// other tests rely on when they use GetPar(0) or GetPar(3).
std::vector<std::string> ParNames(const RefinableObj& obj) {
  std::vector<std::string> names;
  for (long i = 0; i < obj.GetParCount(); ++i) names.push_back(obj.GetPar(i).GetName());
  return names;
}

// Find gives a position in the client list, so zero already means found and only a negative result
// means absent.
bool IsClientOf(const RefinableObj& client, const RefinableObj& of) {
  return of.GetClients().Find(&client) >= 0;
}

TEST(AtomTest, AtomWithPowerHasPositionAndOccupancyParameters) {
  // The power is declared before the atom and so is destroyed after it; the atom holds only its
  // address.
  const ScatteringPowerAtom oxygen("O", "O", 1.0f);
  Atom atom(0.1f, 0.2f, 0.3f, "O1", &oxygen);
  EXPECT_EQ(ParNames(atom), (std::vector<std::string>{"x", "y", "z", "O1occup"}));
  const RefParType* types[3] = {gParTypeTranslationX, gParTypeTranslationY, gParTypeTranslationZ};
  const float values[3] = {0.1f, 0.2f, 0.3f};
  for (int i = 0; i < 3; ++i) {
    const RefinablePar& p = atom.GetPar(i);
    EXPECT_EQ(p.GetType(), types[i]);
    // Exact comparison is right here: the value must be the very float that was passed in, with no
    // arithmetic in between.
    EXPECT_EQ(p.GetValue(), values[i]);
    EXPECT_FALSE(p.IsFixed());
    EXPECT_FALSE(p.IsLimited());
    EXPECT_TRUE(p.IsUsed());
    EXPECT_TRUE(p.IsPeriodic());
    EXPECT_EQ(p.GetPeriod(), 1.f);
    EXPECT_EQ(p.GetDisplayScale(), 1.f);
    EXPECT_EQ(p.GetDerivStepModel(), 0);
    // The parameter must point to the atom's own clock, not to a copy, so that moving the
    // parameter marks the atom as changed.
    EXPECT_EQ(p.GetClock(), &atom.GetClock());
  }
  const RefinablePar& occupancy = atom.GetPar(3);
  EXPECT_EQ(occupancy.GetType(), gParTypeOccupancy);
  // Unlike the coordinates, the occupancy starts fixed; a test that wants to move it frees it
  // first.
  EXPECT_TRUE(occupancy.IsFixed());
  EXPECT_TRUE(occupancy.IsLimited());
  EXPECT_FALSE(occupancy.IsPeriodic());
  EXPECT_FLOAT_EQ(occupancy.GetMin(), 0.01f);
  EXPECT_FLOAT_EQ(occupancy.GetMax(), 1.0f);
  EXPECT_FLOAT_EQ(occupancy.GetMoveStep(), 0.2f);
  EXPECT_EQ(occupancy.GetClock(), &atom.GetClock());
  EXPECT_EQ(atom.GetOccupancy(), 1.f);
  EXPECT_FALSE(atom.IsDummy());
  EXPECT_EQ(atom.GetRadius(), oxygen.GetRadius());
  EXPECT_EQ(atom.GetClassName(), "Atom");
  EXPECT_EQ(atom.GetComponentCount(), 1);
  // Index 7 lies beyond the single component, yet the answer is still the atom's name: the index
  // plays no part.
  EXPECT_EQ(atom.GetComponentName(7), "O1");
}

TEST(AtomTest, OccupancyParameterDrivesTheOccupancy) {
  const ScatteringPowerAtom iron("Fe", "Fe", 1.0f);
  Atom atom(0, 0, 0, "Fe1", &iron, 0.5f);
  EXPECT_EQ(atom.GetOccupancy(), 0.5f);
  RefinablePar* occupancy = atom.GetPar(std::string("Fe1occup"));
  ASSERT_NE(occupancy, nullptr);
  occupancy->SetFixed(false);
  // Held by value, so the later tick of the atom's clock leaves it behind and the two can be
  // compared.
  const RefinableObjClock before = atom.GetClock();
  occupancy->MoveTo(0.75f);
  EXPECT_EQ(atom.GetOccupancy(), 0.75f);
  EXPECT_GT(atom.GetClock(), before);
  occupancy->MoveTo(3.f);  // limited to 1
  EXPECT_EQ(atom.GetOccupancy(), 1.f);
}

// Two ways to a dummy differ in their parameters. The default constructor gives x, y and z at
// once, while construction with a null power gives none until InitRefParList is called. Neither
// has an occupancy parameter.
TEST(AtomTest, DummyAtoms) {
  Atom plain;
  EXPECT_TRUE(plain.IsDummy());
  EXPECT_EQ(plain.GetScatteringPower(), nullptr);
  EXPECT_EQ(ParNames(plain), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(plain.GetRadius(), 0.5f);

  Atom placed(0.1f, 0.2f, 0.3f, "D1", nullptr);
  EXPECT_TRUE(placed.IsDummy());
  EXPECT_EQ(placed.GetOccupancy(), 0.f);
  EXPECT_EQ(placed.GetParCount(), 0);
  EXPECT_EQ(placed.GetX(), 0.1f);
  // Adds the three coordinates; with no power there is still no "D1occup" entry.
  placed.InitRefParList();
  EXPECT_EQ(ParNames(placed), (std::vector<std::string>{"x", "y", "z"}));
  const ScatteringComponent& c = placed.GetScatteringComponentList()(0);
  EXPECT_EQ(c.mpScatteringPower, nullptr);
  EXPECT_EQ(c.mOccupancy, 0.f);
}

TEST(AtomTest, ComponentFollowsTheParameters) {
  const ScatteringPowerAtom oxygen("O", "O", 1.0f);
  Atom atom(0.1f, 0.2f, 0.3f, "O1", &oxygen, 0.6f);
  const ScatteringComponentList& list = atom.GetScatteringComponentList();
  ASSERT_EQ(list.GetComponentCount(), 1);
  EXPECT_EQ(list(0).mX, 0.1f);
  EXPECT_EQ(list(0).mY, 0.2f);
  EXPECT_EQ(list(0).mZ, 0.3f);
  EXPECT_EQ(list(0).mOccupancy, 0.6f);
  EXPECT_EQ(list(0).mpScatteringPower, &oxygen);
  // These setters go past the list already handed out. The next GetScatteringComponentList call
  // brings its entry up to date, so a caller must ask again after a change.
  atom.SetX(0.4f);
  atom.SetOccupancy(0.3f);
  const ScatteringComponentList& again = atom.GetScatteringComponentList();
  EXPECT_EQ(&again, &list);  // the same list, rewritten in place
  EXPECT_EQ(again(0).mX, 0.4f);
  EXPECT_EQ(again(0).mOccupancy, 0.3f);
}

TEST(AtomTest, PrintWritesOneLine) {
  // Name and symbol differ on purpose: the expected line shows "O" in the brackets, so it is the
  // symbol that gets printed.
  const ScatteringPowerAtom oxygen("Oxygen", "O", 1.5f);
  Atom atom(0.1f, 0.2f, 0.3f, "O1", &oxygen, 0.75f);
  Atom dummy(0.5f, -0.5f, 1.25f, "D1", nullptr);
  CoutCapture out;
  atom.Print();
  dummy.Print();
  EXPECT_EQ(out.str(),
            "Atom (O   ) :O1               at :     0.1000     0.2000     0.3000 , Biso=    1.5000 , "
            "Popu=    0.7500 \n"
            "Atom (    ) :D1               at :     0.5000    -0.5000     1.2500  DUMMY! \n");
}

TEST(AtomTest, CopyKeepsPowerPositionOccupancyAndParameterSettings) {
  const ScatteringPowerAtom oxygen("O", "O", 1.0f);
  Atom atom(0.1f, 0.2f, 0.3f, "O1", &oxygen, 0.6f);
  // All three settings are moved away from what a new atom has (x free, occupancy fixed), so a
  // copy that merely rebuilt its parameters would fail below.
  atom.GetPar(std::string("x"))->SetFixed(true);
  atom.GetPar(std::string("O1occup"))->SetFixed(false);
  atom.GetPar(std::string("z"))->SetMoveStep(0.125f);

  Atom copy(atom);
  EXPECT_EQ(copy.GetName(), "O1");
  EXPECT_EQ(copy.GetScatteringPower(), &oxygen);
  EXPECT_EQ(copy.GetX(), 0.1f);
  EXPECT_EQ(copy.GetOccupancy(), 0.6f);
  EXPECT_TRUE(copy.GetPar(std::string("x"))->IsFixed());
  EXPECT_FALSE(copy.GetPar(std::string("O1occup"))->IsFixed());
  EXPECT_EQ(copy.GetPar(std::string("z"))->GetMoveStep(), 0.125f);
  // The copy's parameters drive the copy.
  copy.SetY(0.7f);
  EXPECT_EQ(copy.GetY(), 0.7f);
  // If the copied y parameter still pointed at the source's coordinate, this value would have
  // become 0.7.
  EXPECT_EQ(atom.GetY(), 0.2f);
  // The copy has to register with the power in its own right, as the client list holds each atom
  // separately.
  EXPECT_TRUE(IsClientOf(copy, oxygen));

  // Clone hands over a new object that the caller must delete, hence the unique_ptr.
  std::unique_ptr<Scatterer> clone(atom.Clone());
  EXPECT_EQ(clone->GetClassName(), "Atom");
  EXPECT_EQ(clone->GetScatteringComponentList()(0).mpScatteringPower, &oxygen);

  // The target starts as a dummy with three parameters, so assignment has to bring in the power
  // and the occupancy parameter as well as the values.
  Atom assigned;
  assigned = atom;
  EXPECT_EQ(assigned.GetName(), "O1");
  EXPECT_EQ(assigned.GetZ(), 0.3f);
  EXPECT_EQ(assigned.GetScatteringComponentList().GetComponentCount(), 1);
  EXPECT_TRUE(assigned.GetPar(std::string("x"))->IsFixed());
}

// A dummy has no power from which its parameters could be rebuilt with an occupancy, so the copy
// must get exactly x, y and z, keep the fixed flag on y, and have an x bound to its own
// coordinate.
TEST(AtomTest, CopyOfADummyCanStillMove) {
  Atom dummy;
  dummy.SetName("D");
  dummy.GetPar(std::string("y"))->SetFixed(true);
  Atom copy(dummy);
  EXPECT_EQ(ParNames(copy), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_TRUE(copy.GetPar(std::string("y"))->IsFixed());
  copy.SetX(0.5f);
  EXPECT_EQ(copy.GetX(), 0.5f);
}

// Follows one atom through oxygen, carbon, no power and carbon again. After each Init only the
// current power may list it; a stale entry would leave the old power with a pointer to an atom
// that may be gone.
TEST(AtomTest, AtomLeavesTheClientListOfItsPreviousPower) {
  const ScatteringPowerAtom oxygen("O", "O", 1.0f);
  const ScatteringPowerAtom carbon("C", "C", 1.0f);
  {
    Atom atom(0, 0, 0, "A", &oxygen);
    EXPECT_TRUE(IsClientOf(atom, oxygen));
    atom.Init(0, 0, 0, "A", &carbon);
    EXPECT_FALSE(IsClientOf(atom, oxygen));
    EXPECT_TRUE(IsClientOf(atom, carbon));
    EXPECT_EQ(atom.GetScatteringComponentList()(0).mpScatteringPower, &carbon);
    atom.Init(0, 0, 0, "A", nullptr);
    EXPECT_FALSE(IsClientOf(atom, carbon));
    atom.Init(0, 0, 0, "A", &carbon);
    EXPECT_TRUE(IsClientOf(atom, carbon));
  }
  // The atom died at the end of the block while registered with carbon, so its destructor must
  // have removed the entry.
  EXPECT_EQ(carbon.GetClients().GetCount(), 0);
  EXPECT_EQ(oxygen.GetClients().GetCount(), 0);
}

// Reverses the usual lifetimes: the power goes first, and the atom's destructor must then not try
// to leave its client list. Reaching the end is the whole check.
TEST(AtomTest, AtomOutlivingItsPowerIsDestroyedSafely) {
  auto power = std::make_unique<ScatteringPowerAtom>("O", "O", 1.0f);
  auto atom = std::make_unique<Atom>(0, 0, 0, "A", power.get());
  power.reset();
  atom.reset();  // must not touch the destroyed power
  SUCCEED();
}

TEST(AtomTest, InitTicksTheClockAndRebuildsTheParameters) {
  const ScatteringPowerAtom oxygen("O", "O", 1.0f);
  Atom atom(0.1f, 0.2f, 0.3f, "O1", &oxygen);
  const RefinableObjClock before = atom.GetClock();
  atom.Init(0.4f, 0.5f, 0.6f, "O2", &oxygen, 0.5f);
  EXPECT_GT(atom.GetClock(), before);
  // The occupancy parameter carries the atom's name, so renaming through Init must drop "O1occup"
  // rather than leave it beside "O2occup".
  EXPECT_EQ(ParNames(atom), (std::vector<std::string>{"x", "y", "z", "O2occup"}));
  EXPECT_EQ(atom.GetPar(0).GetValue(), 0.4f);
  EXPECT_EQ(atom.GetOccupancy(), 0.5f);
}

// AssignParGroups numbers only the parameters it recognises as the atom's own and advances the
// counter past the numbers used. From 5, the coordinates at indices 1 to 3 share 5, the occupancy
// at 4 takes 6, and the counter ends at 7.
TEST(AtomTest, TranslationsFormOneGroupAndTheOccupancyAnother) {
  const ScatteringPowerAtom oxygen("O", "O", 1.0f);
  Atom atom(0.1f, 0.2f, 0.3f, "O1", &oxygen);
  Atom other(0.1f, 0.2f, 0.3f, "O2", &oxygen);
  RefinableObj list(true);
  list.AddPar(other.GetPar(0));  // not the atom's: left alone
  list.AddPar(atom);
  ZynVector<unsigned int> groups(list.GetParCount());
  // Zero serves as the mark for an entry nobody has assigned, which is how the foreign parameter
  // at index 0 is recognised.
  groups = 0u;
  unsigned int next = 5;
  atom.AssignParGroups(list, groups, next);
  EXPECT_EQ(groups(0), 0u);
  EXPECT_EQ(groups(1), 5u);
  EXPECT_EQ(groups(2), 5u);
  EXPECT_EQ(groups(3), 5u);
  EXPECT_EQ(groups(4), 6u);
  EXPECT_EQ(next, 7u);
}

TEST(AtomTest, UsesOnlyItsOwnPower) {
  const ScatteringPowerAtom oxygen("O", "O", 1.0f);
  const ScatteringPowerAtom carbon("C", "C", 1.0f);
  Atom atom(0, 0, 0, "O1", &oxygen);
  // Filled in with the class and name of the user when the answer is yes.
  std::string user;
  EXPECT_TRUE(atom.UsesScatteringPower(oxygen, user));
  EXPECT_EQ(user, "Atom O1");
  EXPECT_FALSE(atom.UsesScatteringPower(carbon, user));
}

// ------------------------------------------------------------------ POV-Ray

// The macro calls of a POV-Ray text: point, radius and colour of each.
struct Macro {
  // The position is Cartesian, in the units of the cell edges, not fractional.
  float x, y, z, radius;
  std::string colour;
};

// Takes the text between the brackets, turns commas into spaces and reads four numbers and a word.
// Lines with another beginning, such as the description line, are skipped.
std::vector<Macro> MacroLines(const std::string& text) {
  std::vector<Macro> macros;
  std::istringstream in(text);
  const std::string head = "   MarvaneAtom(";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(head, 0) != 0) continue;
    EXPECT_EQ(line.back(), ')') << line;
    std::string body = line.substr(head.size(), line.size() - head.size() - 1);
    std::replace(body.begin(), body.end(), ',', ' ');
    std::istringstream fields(body);
    Macro m;
    fields >> m.x >> m.y >> m.z >> m.radius >> m.colour;
    // Reading the last word must run into the end of the text, so a missing field fails the first
    // half and an extra one the second.
    EXPECT_TRUE(fields && fields.eof()) << line;
    macros.push_back(m);
  }
  return macros;
}

Macro Expected(float x, float y, float z, float radius, const std::string& colour) {
  return Macro{x, y, z, radius, colour};
}

// Every expected macro is found once among the written ones, and nothing else is written.
void ExpectSameMacros(const std::vector<Macro>& written, const std::vector<Macro>& expected) {
  // Leaves this helper only, not the calling test; it also means that once every expected macro
  // has found a partner, none is left over.
  ASSERT_EQ(written.size(), expected.size());
  std::vector<bool> used(written.size(), false);
  for (const Macro& e : expected) {
    bool found = false;
    for (size_t i = 0; i < written.size() && !found; ++i) {
      const Macro& w = written[i];
      // A macro already matched cannot serve again, so one written twice does not stand in for two
      // different ones.
      if (used[i] || w.colour != e.colour || std::fabs(w.radius - e.radius) > 1e-5f) continue;
      if (std::fabs(w.x - e.x) < 1e-4f && std::fabs(w.y - e.y) < 1e-4f && std::fabs(w.z - e.z) < 1e-4f)
        used[i] = found = true;
    }
    EXPECT_TRUE(found) << "missing " << e.x << "," << e.y << "," << e.z;
  }
}

// The limits are fractions of the cell, alike on all axes: -0.1 to 1.1 takes in both 0 and 1, and
// so shows a corner atom at all eight corners.
POVRayViewOptions Limits(float min, float max) {
  POVRayViewOptions options;
  options.mXMin = options.mYMin = options.mZMin = min;
  options.mXMax = options.mYMax = options.mZMax = max;
  return options;
}

TEST(AtomTest, POVRayWritesEveryCopyInsideTheLimits) {
  auto crystal = MakeCrystal(10, 11, 12, "P1");
  const ScatteringPowerAtom* oxygen = AddPower(*crystal, "O", "O");
  Atom* corner = AddAtom(*crystal, "O1", oxygen, 0, 0, 0);
  std::ostringstream os;
  corner->WritePOVRay(os, Limits(-0.1f, 1.1f));
  EXPECT_EQ(os.str().substr(0, os.str().find('\n') + 1), "// Description of Atom :O1\n");
  const float r = oxygen->GetRadius();
  std::vector<Macro> expected;
  for (float x : {0.f, 10.f})
    for (float y : {0.f, 11.f})
      for (float z : {0.f, 12.f}) expected.push_back(Expected(x, y, z, r, "colour_O"));
  ExpectSameMacros(MacroLines(os.str()), expected);

  Atom* centre = AddAtom(*crystal, "O2", oxygen, 0.5f, 0.5f, 0.5f);
  std::ostringstream one;
  centre->WritePOVRay(one, Limits(-0.1f, 1.1f));
  // Only 0.5 lies inside on each axis, as -0.5 and 1.5 are beyond the limits; times the edges 10,
  // 11 and 12 that gives 5, 5.5 and 6.
  ExpectSameMacros(MacroLines(one.str()), {Expected(5, 5.5f, 6, r, "colour_O")});

  // A point on a limit is not written.
  Atom* edge = AddAtom(*crystal, "O3", oxygen, 0.0f, 0.5f, 0.5f);
  std::ostringstream strict;
  // The x of this atom can only be 0 or 1, both exactly on a limit, so the description line stands
  // alone.
  edge->WritePOVRay(strict, Limits(0.0f, 1.0f));
  EXPECT_TRUE(MacroLines(strict.str()).empty());
  EXPECT_EQ(strict.str(), "// Description of Atom :O3\n");
}

TEST(AtomTest, POVRayWritesTheDistinctSymmetricCopies) {
  auto crystal = MakeCrystal(10, 10, 10, "P 21/c");
  const ScatteringPowerAtom* iron = AddPower(*crystal, "Fe", "Fe");
  Atom* general = AddAtom(*crystal, "Fe1", iron, 0.1f, 0.2f, 0.3f);
  Atom* special = AddAtom(*crystal, "Fe2", iron, 0.5f, 0.5f, 0.5f);  // on an inversion centre
  std::ostringstream os;
  general->WritePOVRay(os, Limits(0, 1));
  // x,y,z  -x,y+1/2,-z+1/2  -x,-y,-z  x,-y+1/2,z+1/2 in the cell.
  const float r = iron->GetRadius();
  // From (0.1, 0.2, 0.3) the second operation gives (-0.1, 0.7, 0.2), moved into the cell as (0.9,
  // 0.7, 0.2) and written as 9, 7, 2. The other two follow in the same way.
  ExpectSameMacros(MacroLines(os.str()), {Expected(1, 2, 3, r, "colour_Fe"), Expected(9, 7, 2, r, "colour_Fe"),
                                           Expected(9, 8, 7, r, "colour_Fe"), Expected(1, 3, 8, r, "colour_Fe")});
  // Two distinct copies, (1/2, 1/2, 1/2) and (1/2, 0, 0); the second shows
  // at the four cell edges y, z in {0, 1}.
  std::ostringstream two;
  special->WritePOVRay(two, Limits(-0.1f, 1.1f));
  ExpectSameMacros(MacroLines(two.str()),
                   {Expected(5, 5, 5, r, "colour_Fe"), Expected(5, 0, 0, r, "colour_Fe"),
                    Expected(5, 10, 0, r, "colour_Fe"), Expected(5, 0, 10, r, "colour_Fe"),
                    Expected(5, 10, 10, r, "colour_Fe")});
}

TEST(AtomTest, DummyWritesNothing) {
  auto crystal = MakeCrystal(10, 11, 12, "P1");
  Atom* dummy = AddAtom(*crystal, "D", nullptr, 0.5f, 0.5f, 0.5f);
  std::ostringstream os;
  dummy->WritePOVRay(os, Limits(-1, 2));
  // Not even the description line appears, unlike for a real atom with no copy inside the limits.
  EXPECT_EQ(os.str(), "");
}

} // namespace
