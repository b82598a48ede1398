/*
 * Tests the base class of refinable objects: its parameters, saved parameter sets, clocks, random
 * moves, restraints, least-squares derivatives and links to other objects. A parameter drives a
 * float that lives elsewhere, here a member or a local variable, so the tests read results
 * directly from those floats. Clock ticks come from one global counter, which lets a test count
 * the ticks that an operation makes. The random generator and the twin factories are global too,
 * so tests seed the one and uninstall the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/Random.h"
#include "refobj/GuiTwin.h"
#include "refobj/RefinableObj.h"
#include "refobj/vector/Format.h"

using namespace Marvane;

namespace {
// The type is made at the first call and then shared, so pointers to it stay comparable. TypeA and
// TypeB are siblings under the root: a setting for one leaves the other alone, while the root
// covers both.
const RefParType* TypeA() {
  static const RefParType* t = NewParType(gParTypeRoot, "TestTypeA");
  return t;
}
const RefParType* TypeB() {
  static const RefParType* t = NewParType(gParTypeRoot, "TestTypeB");
  return t;
}

// An object with three plain parameters.
class Obj : public RefinableObj {
public:
  // Parameters 0 and 1 get TypeA and parameter 2 gets TypeB. All are limited to 0..1, free and
  // used. Each name ends in the parameter's number, which one test uses to find the old value.
  explicit Obj(const std::string& name = "obj", bool internal = false) : RefinableObj(internal) {
    SetName(name);
    for (int i = 0; i < 3; ++i) {
      RefinablePar p(name + "_p" + std::to_string(i), &values[i], 0, 1, i == 2 ? TypeB() : TypeA(), 0, true,
                     false, true, false, 1, 1);
      // The parameters have no clock of their own but tick the object's master clock. It is
      // attached before AddPar because the list gets a copy of p, which takes the clock along.
      p.AttachClock(GetMasterClock());
      AddPar(p);
    }
  }
  // The parameters hold the addresses of these elements, so copying or moving an Obj would leave
  // them pointing into the old one.
  float values[3] = {0.5f, 0.5f, 0.5f};
};

class FixedRestraint : public Restraint {
public:
  explicit FixedRestraint(float penalty) : mPenalty(penalty) {}
  float EvalLogLikelihood() const override { return mPenalty; }

private:
  float mPenalty;
};

// f(par) = slope * par for every element: a least-squares function with a known derivative.
class Linear : public Obj {
public:
  long GetLSQFunctionCount() const override { return 1; }
  const ZynVector<float>& GetLSQCalc(long) const override {
    mCalc.Resize(4);
    // The added i makes the elements differ but cancels in the derivative, which is 3 for each
    // element.
    for (long i = 0; i < 4; ++i) mCalc(i) = 3.f * values[0] + float(i);
    return mCalc;
  }
  // Returned by reference and overwritten by the next call, so whoever compares two evaluations
  // has to copy the first.
  mutable ZynVector<float> mCalc;
};
} // namespace

TEST(RefinableObj, NewObjectState) {
  RefinableObj plain;
  // -1 means that the index of free parameters has not been built, unlike 0, which would mean that
  // none is free.
  EXPECT_EQ(-1, plain.GetFreeParCount());
  EXPECT_EQ(0, plain.GetParCount());
  EXPECT_EQ(0, plain.GetParamSetCount());
  EXPECT_EQ("Registry for sub-objects", plain.GetSubObjects().GetName());
  EXPECT_EQ("Registry for Clients", plain.GetClients().GetName());
  EXPECT_GE(gGlobalRefinableObjRegistry.Find(&plain), 0);
  RefinableObj internal(true);
  // An object constructed as internal stays out of the global registry.
  EXPECT_EQ(-1, gGlobalRefinableObjRegistry.Find(&internal));
  plain.SetName("Cu");
  EXPECT_EQ("Registry for sub-objects of Cu", plain.GetSubObjects().GetName());
  EXPECT_EQ("RefinableObj", plain.GetClassName());
}

TEST(RefinableObj, LeavesTheGlobalRegistryWhenDestroyed) {
  auto obj = std::make_unique<Obj>();
  const Obj* raw = obj.get();
  EXPECT_GE(gGlobalRefinableObjRegistry.Find(raw), 0);
  obj.reset();
  // The pointer is used only as an address here; the object behind it is gone.
  EXPECT_EQ(-1, gGlobalRefinableObjRegistry.Find(raw));
}

TEST(RefinableObj, ParameterLookUps) {
  MarvaneTest::CoutCapture out;
  RefinableObj o;
  o.SetName("o");
  float a = 0, b = 0, a2 = 0;
  o.AddPar(RefinablePar("a", &a, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1));
  o.AddPar(RefinablePar("b", &b, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1));
  EXPECT_EQ(0, o.FindPar("a"));
  EXPECT_EQ(-1, o.FindPar("c"));
  EXPECT_EQ(1, o.FindPar(&b));
  EXPECT_EQ(&o.GetPar(1), o.GetPar(&b));
  out.clear();
  EXPECT_EQ(nullptr, o.GetPar("c"));
  EXPECT_EQ(0u, out.str().find("RefinableObj::GetPar(name):Cannot find parameter :c\nRefinable Object:o, with 2 parameters\n"))
      << out.str();
  out.clear();
  EXPECT_EQ(nullptr, o.GetPar(&a2));
  EXPECT_EQ(0u, out.str().find("RefinableObj::GetPar(*f):Cannot find parameter :0x")) << out.str();

  o.AddPar(RefinablePar("a", &a2, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1));
  out.clear();
  // AddPar accepts a second parameter named a; the clash comes to light in the look-up by name,
  // which prints and throws an int.
  EXPECT_THROW(o.FindPar("a"), int);
  EXPECT_EQ("RefinableObj::FindPar(name) : found duplicate refinable variable name ! This *cannot* be !!a\n",
            out.str());
  EXPECT_EQ(3, o.GetParCount());
}

TEST(RefinableObj, RemoveAndClearParameters) {
  MarvaneTest::CoutCapture out;
  Obj o("o");
  float foreignValue = 0;
  RefinablePar foreign("f", &foreignValue, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1);
  try {
    o.RemovePar(&foreign);
    FAIL();
  } catch (const MarvaneException& e) {
    EXPECT_EQ("RefinableObj::RemovePar():fis not in this object:o", e.Message());
  }
  const RefinableObjClock before = o.GetParListClock();
  RefinablePar* removed = &o.GetPar(1);
  // Takes the parameter out of the list without deleting it. The caller owns it from here on,
  // hence the delete below.
  o.RemovePar(removed);
  EXPECT_TRUE(o.GetParListClock() > before);
  EXPECT_EQ(2, o.GetParCount());
  EXPECT_EQ("o_p2", o.GetPar(1).GetName());
  delete removed;

  const long set = o.NewParamSet("s");
  o.BuildFreeParIndex();
  o.ClearParList();
  EXPECT_EQ(0, o.GetParCount());
  EXPECT_EQ(-1, o.GetFreeParCount());
  // Clearing the list also dropped the saved sets, so the id from before is unknown now.
  EXPECT_THROW(o.ApplyParamSet(set), MarvaneException);
  EXPECT_NE(std::string::npos, out.str().find("RefinableObj::FindParamSet(long): Unknown saved set !\n"));
}

TEST(RefinableObj, FreeParameterIndex) {
  Obj o;
  o.GetPar(1).SetFixed(true);
  o.GetPar(2).SetUsed(false);
  o.BuildFreeParIndex();
  // Fixed and unused parameters are both left out, so only parameter 0 remains.
  EXPECT_EQ(1, o.GetFreeParCount());
  EXPECT_EQ(&o.GetPar(0), &o.GetFreePar(0));
}

// A change of the list after the index was built: the next move works on the
// list as it is (a removed parameter is never reached, an added one moves).
TEST(RefinableObj, MovesFollowAChangedParameterList) {
  struct Change {
    const char* what;
    bool remove;  // else add
  };
  for (const Change& change : {Change{"remove", true}, Change{"add", false}}) {
    SCOPED_TRACE(change.what);
    Obj o;
    o.BuildFreeParIndex();
    float extraValue = 0.5f;
    if (change.remove) {
      RefinablePar* removed = &o.GetPar(0);
      o.RemovePar(removed);
      delete removed;  // as Molecule::RemoveAtom does
    } else {
      o.AddPar(RefinablePar("extra", &extraValue, 0, 1, TypeA(), 0, true, false, true, false, 1, 1));
    }
    // Always four slots, picked by the digit at the end of the name, because the positions in the
    // list shift after a removal.
    const std::vector<float> before = {o.values[0], o.values[1], o.values[2], extraValue};
    o.RandomMove(1.0f, gParTypeRoot);
    // All parameters are free here, so equal counts show that the index was rebuilt: two after the
    // removal, four after the addition.
    EXPECT_EQ(o.GetFreeParCount(), o.GetParCount());
    for (long i = 0; i < o.GetParCount(); ++i)
      EXPECT_NE(o.GetPar(i).GetValue(), before[o.GetPar(i).GetName() == "extra" ? 3 : o.GetPar(i).GetName().back() - '0'])
          << o.GetPar(i).GetName() << " did not move";
  }
}

namespace {
// A parameter's GUI field, which tells when the parameter is deleted with it.
class DeletionWitness : public GuiTwin {
public:
  explicit DeletionWitness(int& deleted) : mDeleted(deleted) {}
  // Does not detach, since here it is the parameter that deletes its twin.
  ~DeletionWitness() override { ++mDeleted; }

private:
  int& mDeleted;
};
int gWitnessedDeletions = 0;
} // namespace

// Copies added to a collection are its own, whatever is collected after them.
TEST(RefinableObj, CollectingAnotherObjectKeepsTheOwnershipOfEarlierCopies) {
  TwinFactory<RefinablePar>::Install([](wxWindow*, RefinablePar&) -> GuiTwin* {
    return new DeletionWitness(gWitnessedDeletions);
  });
  gWitnessedDeletions = 0;
  auto a = std::make_unique<Obj>("a");
  float own = 0.5f;
  {
    RefinableObj list(true);
    list.AddPar(RefinablePar("copy", &own, 0, 1, TypeA(), 0, true, false, true, false, 1, 1));
    // A plain 0 could also be taken as a null pointer, so 0L selects the look-up by position.
    list.GetPar(0L).WXCreate(nullptr);
    // Collects a's parameters without taking them over. This must not change who owns the copy
    // that was added before.
    list.AddPar(*a);
    for (long i = 0; i < a->GetParCount(); ++i) a->GetPar(i).WXCreate(nullptr);
  }
  EXPECT_EQ(gWitnessedDeletions, 1);  // the copy, not a's parameters
  a.reset();
  // The three parameters of a are deleted together with it, and no sooner.
  EXPECT_EQ(gWitnessedDeletions, 4);
  TwinFactory<RefinablePar>::Install(nullptr);
}

namespace {
// An object's GUI twin, which looks at the object's parameters as it goes
// (as the fields of an editor panel do).
class ParameterWatcher : public GuiTwin {
public:
  ParameterWatcher(const RefinableObj& obj, long& seen) : mObj(obj), mSeen(seen) {}
  // The count must still be complete at this point. If the object had cleared its parameters
  // before deleting its twin, a real panel would look at deleted ones.
  ~ParameterWatcher() override { mSeen = mObj.GetParCount(); }

private:
  const RefinableObj& mObj;
  long& mSeen;
};
long gParametersSeenByTwin = -1;
} // namespace

TEST(RefinableObj, TheTwinGoesBeforeTheParametersItShows) {
  TwinFactory<RefinableObj>::Install([](wxWindow*, RefinableObj& obj) -> GuiTwin* {
    // The count goes to a global because it is read after both the object and the twin are gone.
    return new ParameterWatcher(obj, gParametersSeenByTwin);
  });
  auto o = std::make_unique<Obj>("shown");
  const long count = o->GetParCount();
  ASSERT_GT(count, 0);
  ASSERT_NE(nullptr, o->WXCreate(nullptr));
  o.reset();
  EXPECT_EQ(count, gParametersSeenByTwin);
  TwinFactory<RefinableObj>::Install(nullptr);
}

TEST(RefinableObj, SavedParameterSets) {
  MarvaneTest::CoutCapture out;
  Obj o;
  EXPECT_EQ(0, o.NewParamSet("a"));
  EXPECT_EQ(1, o.NewParamSet("b"));
  EXPECT_EQ(2, o.NewParamSet("c"));
  EXPECT_EQ(3, o.NewParamSet("d"));
  Obj gaps;
  gaps.NewParamSet();
  gaps.NewParamSet();
  gaps.NewParamSet();
  // Drop set 1 by clearing and rebuilding 0 and 2: ids are the lowest free ones.
  gaps.ClearParamSets();
  EXPECT_EQ(0, gaps.NewParamSet());
  EXPECT_EQ("b", o.GetParamSetName(1));

  o.values[0] = 0.9f;
  o.values[1] = 0.8f;
  o.values[2] = 0.7f;
  // Stores the current values in the existing set 1, for all three parameters. Fixing or not using
  // a parameter matters only when the set is applied: then just 0.9 goes back, into parameter 0.
  o.StoreParamSet(1);
  o.values[0] = o.values[1] = o.values[2] = 0.1f;
  o.GetPar(1).SetFixed(true);
  o.GetPar(2).SetUsed(false);
  o.ApplyParamSet(1);
  EXPECT_FLOAT_EQ(0.9f, o.values[0]);
  EXPECT_FLOAT_EQ(0.1f, o.values[1]) << "fixed parameters keep their value";
  EXPECT_FLOAT_EQ(0.1f, o.values[2]) << "unused parameters keep their value";
  // The set itself still holds 0.7, although applying it skipped that parameter.
  EXPECT_FLOAT_EQ(0.7f, o.GetParamSetValues(1)(2));

  // Saved values are clamped into the limits when applied.
  o.GetPar(0).SetDisplayMax(0.5f);
  o.ApplyParamSet(1);
  EXPECT_FLOAT_EQ(0.5f, o.values[0]);

  // A set stored for another parameter count is refused.
  float extra = 0;
  o.AddPar(RefinablePar("extra", &extra, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1));
  EXPECT_THROW(o.ApplyParamSet(1), MarvaneException);
  // No set has this id, and asking for it throws instead of returning an empty vector.
  EXPECT_THROW(o.GetParamSetValues(42), MarvaneException);
}

TEST(RefinableObj, BulkSettingsByTypeRecurse) {
  Obj top("top"), sub("sub");
  top.AddSubObject(sub);
  top.SetParametersFixed(TypeA(), true);
  EXPECT_TRUE(sub.GetPar(0).IsFixed());
  EXPECT_TRUE(top.GetPar(1).IsFixed());
  EXPECT_FALSE(sub.GetPar(2).IsFixed());
  top.FreeAllParameters();
  EXPECT_FALSE(sub.GetPar(0).IsFixed());
  top.FixAllParameters();
  EXPECT_TRUE(sub.GetPar(2).IsFixed());
  top.SetMoveStep(TypeB(), 0.25f);
  EXPECT_FLOAT_EQ(0.25f, sub.GetPar(2).GetMoveStep());
  // Keeps the default step of 0.01, because the new step was given for TypeB.
  EXPECT_FLOAT_EQ(0.01f, sub.GetPar(0).GetMoveStep());
  // The limits are taken around the current value: 0.5 - 0.1 = 0.4 and 0.5 + 0.2 = 0.7.
  top.SetRelativeLimits(TypeB(), -0.1f, 0.2f);
  EXPECT_FLOAT_EQ(0.4f, sub.GetPar(2).GetMin());
  EXPECT_FLOAT_EQ(0.7f, sub.GetPar(2).GetMax());
}

TEST(RefinableObj, SharedSubObjectMovesOncePerTrial) {
  Obj crystal("crystal"), data1("data1"), data2("data2");
  data1.AddSubObject(crystal);
  data2.AddSubObject(crystal);
  data1.FixAllParameters();  // also fixes the shared crystal's parameters
  data2.FixAllParameters();
  // The one free parameter of the three objects, so each tick counted below comes from it.
  crystal.GetPar(0).SetFixed(false);
  // Built after the parameters were fixed or freed, because the index records which are free at
  // that moment. Each object has its own index.
  crystal.BuildFreeParIndex();
  data1.BuildFreeParIndex();
  data2.BuildFreeParIndex();
  int shifts = 0;
  SeedRandom(7);
  for (int trial = 0; trial < 200; ++trial) {
    // Both flags are cleared before either object moves. Clearing them between the two moves would
    // also clear the shared crystal's flag and let it move twice in one trial.
    data1.ResetRandomMoveFlag();
    data2.ResetRandomMoveFlag();
    const RefinableObjClock before = crystal.GetMasterClock();
    const uint64_t counter = gClockTickCounter.load();
    data1.RandomMove(1.f);
    data2.RandomMove(1.f);
    // Counts the trials in which the crystal moved; it must move in each of the 200.
    if (crystal.GetMasterClock() > before) ++shifts;
    // one ShiftBy ticks the parameter's clock (the crystal's master) and its
    // two parents (the data objects' masters): three ticks exactly
    EXPECT_EQ(counter + 3, gClockTickCounter.load());
  }
  EXPECT_EQ(200, shifts);
}

// Restoring a saved set ticks the clocks of the parameters it changes, each
// clock and each ancestor once, and leaves the other clocks alone.
TEST(RefinableObj, RestoringASetTicksOnlyWhatItChangesOncePerClock) {
  Obj holder("holder");
  float values[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  RefinableObjClock own[4];
  for (int i = 0; i < 4; ++i) {
    // Each parameter gets its own clock below the master, so the test can see which parameter
    // ticked and that the tick reached the parent.
    holder.GetMasterClock().AddChild(own[i]);
    RefinablePar p("q" + std::to_string(i), &values[i], 0, 1, TypeA(), 0, true, false, true, false, 1, 1);
    p.AttachClock(own[i]);
    holder.AddPar(p);
  }
  const long set = holder.NewParamSet("saved");
  struct Case {
    const char* what;
    std::vector<int> changed;  // parameters (of the four) moved away from the set
  };
  // The numbers are positions in the holder, whose own three parameters come first. Position 3
  // therefore drives values[0], and position 6 drives values[3].
  const Case cases[] = {{"nothing moved", {}}, {"one", {4}}, {"two of four", {3, 5}}, {"all four", {3, 4, 5, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Done before the counters are read, so that the ticks of these changes are not counted as
    // part of the restoring.
    for (int i : c.changed) holder.GetPar(long(i)).SetValue(0.9f);
    std::vector<uint64_t> before;
    for (int i = 0; i < 4; ++i) before.push_back(own[i].GetTick());
    const RefinableObjClock master = holder.GetMasterClock();
    const uint64_t counter = gClockTickCounter.load();
    // With two of the four changed the counter rises by three: two own clocks and the master. With
    // nothing changed it must stand still, so that no one recalculates for nothing.
    holder.ApplyParamSet(set);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(0.1f * float(i + 1), values[i]);
    int ticked = 0;
    for (int i = 0; i < 4; ++i) {
      const bool moved = std::find(c.changed.begin(), c.changed.end(), i + 3) != c.changed.end();
      EXPECT_EQ(moved, own[i].GetTick() != before[size_t(i)]) << i;
      if (moved) {
        EXPECT_GT(own[i].GetTick(), counter) << i;
        // The parent gets its tick after its children, so it counts as newer than each of them.
        EXPECT_TRUE(holder.GetMasterClock() > own[i]) << i;
      }
      ticked += moved;
    }
    // One tick per changed clock and one for their common parent.
    EXPECT_EQ(counter + uint64_t(ticked + (ticked > 0)), gClockTickCounter.load());
    EXPECT_EQ(ticked > 0, holder.GetMasterClock() > master);
  }
}

// A random move of an object's parameters ticks their shared clock and its
// ancestors once, not once per parameter.
TEST(RefinableObj, ARandomMoveTicksASharedClockOnce) {
  Obj data("data"), crystal("crystal");
  data.AddSubObject(crystal);
  data.FixAllParameters();
  // Fixing the parameters of data reached the crystal as well, so its own have to be freed again.
  // After that only the crystal can move.
  crystal.FreeAllParameters();
  crystal.BuildFreeParIndex();
  data.BuildFreeParIndex();
  SeedRandom(3);
  for (int trial = 0; trial < 20; ++trial) {
    data.ResetRandomMoveFlag();
    // Read after the flags are reset, so that only ticks of the move itself are counted.
    const uint64_t counter = gClockTickCounter.load();
    const RefinableObjClock before = crystal.GetMasterClock();
    data.RandomMove(1.f);
    // The three parameters' clock (the crystal's master) and its parent.
    EXPECT_EQ(counter + 2, gClockTickCounter.load());
    EXPECT_TRUE(crystal.GetMasterClock() > before);
    EXPECT_TRUE(data.GetMasterClock() > crystal.GetMasterClock());
  }
}

TEST(RefinableObj, RandomMoveRespectsTypeFixedAndIndex) {
  Obj o;
  SeedRandom(3);
  o.RandomMove(1.f);  // no index built yet: nothing moves
  EXPECT_EQ(0.5f, o.values[0]);
  o.GetPar(1).SetFixed(true);
  o.BuildFreeParIndex();
  const RefinableObjClock before = o.GetMasterClock();
  for (int i = 0; i < 50; ++i) {
    // An object that has moved skips further moves until its flag is reset, so without this call
    // the later rounds would do nothing.
    o.ResetRandomMoveFlag();
    o.RandomMove(1.f, TypeB());
  }
  EXPECT_EQ(0.5f, o.values[0]) << "wrong type";
  EXPECT_EQ(0.5f, o.values[1]) << "fixed";
  EXPECT_NE(0.5f, o.values[2]);
  EXPECT_TRUE(o.GetMasterClock() > before);
  // Each shift lies within one move step times the amplitude.
  o.GetPar(2).SetLimited(false);
  for (int i = 0; i < 200; ++i) {
    const float old = o.values[2];
    o.ResetRandomMoveFlag();
    o.RandomMove(2.f, TypeB());
    // The default step of 0.01 times the amplitude 2 gives 0.02; the small addition allows for
    // rounding.
    EXPECT_LE(std::fabs(o.values[2] - old), 0.02f + 1e-6f);
  }
}

TEST(RefinableObj, RandomizeParametersBounds) {
  RefinableObj o;
  // The starting values tell the cases apart: limited starts outside its range 2..3 and must be
  // brought in, while 42 and 3 must stay as they are.
  float limited = 0, periodic = 0, free = 42, fixed = 3;
  o.AddPar(RefinablePar("l", &limited, 2, 3, gParTypeRoot, 0, true, false, true, false, 1, 1));
  o.AddPar(RefinablePar("p", &periodic, 0, 1, gParTypeRoot, 0, false, false, true, true, 1, 5));
  o.AddPar(RefinablePar("f", &free, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1));
  o.AddPar(RefinablePar("x", &fixed, 0, 1, gParTypeRoot, 0, true, true, true, false, 1, 1));
  SeedRandom(11);
  for (int i = 0; i < 100; ++i) {
    o.RandomizeParameters();
    EXPECT_GE(limited, 2.f);
    EXPECT_LE(limited, 3.f);
    EXPECT_GE(periodic, 0.f);
    EXPECT_LE(periodic, 5.f);
    // Neither limited nor periodic, so there is no range to draw from and the value is kept.
    EXPECT_EQ(42.f, free);
    EXPECT_EQ(3.f, fixed);
  }
  // The test never builds the index, so RandomizeParameters must have done it. The count leaves
  // out the fixed parameter but includes the one that was not drawn.
  EXPECT_EQ(3, o.GetFreeParCount());
}

TEST(RefinableObj, RandomizeSeedsOnlyOnce) {
  SeedRandom(5);  // an explicit seed counts: no later reseeding from the clock
  const int first = RandomInt();
  SeedRandom(5);
  RefinableObj o;
  // The object has no parameters and so draws no number. The next draw therefore equals the first
  // one after seeding, unless the generator was seeded again.
  o.RandomizeParameters();
  EXPECT_EQ(first, RandomInt());
  EXPECT_FALSE(gRandomizeNeedsSeed.load());
}

TEST(RefinableObj, RestraintSums) {
  RefinableObj o;
  // Without restraints the sum is zero.
  EXPECT_EQ(0.f, o.EvalLogLikelihood());
  FixedRestraint r1(1.5f), r2(2.f), absent(9.f);
  o.AddRestraint(&r1);
  o.AddRestraint(&r2);
  EXPECT_FLOAT_EQ(3.5f, o.EvalLogLikelihood());
  EXPECT_FLOAT_EQ(3.5f, o.GetRestraintPenalty());
  MarvaneTest::CoutCapture out;
  // Removing a restraint that was never added just prints a message and does not throw.
  o.RemoveRestraint(&absent);
  EXPECT_EQ("RefinableObj::RemoveRestraint(..) Whoops... tried to remove a Restraint which does not exist...\n",
            out.str());
  o.RemoveRestraint(&r1);
  EXPECT_FLOAT_EQ(2.f, o.EvalLogLikelihood());
}

TEST(RefinableObj, LSQDerivativeOfALinearFunction) {
  Linear f;
  for (long model : {0L, 1L}) {
    RefinablePar& par = f.GetPar(0);
    par.SetLimited(false);
    // Drives the same float as par but carries the model to test. Copying its settings changes the
    // model of the listed parameter without replacing it.
    RefinablePar changed(par.GetName(), f.values, 0, 1, TypeA(), model, false, false, true, false, 1, 1);
    par.CopySettingsFrom(changed);
    par.SetDerivativeStep(model == 0 ? 1e-3f : 1e-2f);
    const float start = f.values[0];
    const ZynVector<float>& d = f.GetLSQDerivative(0, par);
    // The tolerance is wide because the derivative comes from differences of floats over a small
    // step, which magnifies rounding.
    for (long i = 0; i < d.Size(); ++i) EXPECT_NEAR(3.f, d(i), 2e-2f) << "model " << model;
    // The parameter is shifted during the calculation and must be back at its start afterwards.
    EXPECT_NEAR(start, f.values[0], 1e-6f);
  }
  MarvaneTest::CoutCapture out;
  Obj none;
  EXPECT_EQ(0, none.GetLSQFunctionCount());
  try {
    // The derivative is worked out through GetLSQCalc, which the base class refuses, so the
    // message names that method and not the one called.
    none.GetLSQDerivative(0, none.GetPar(0));
    FAIL();
  } catch (const MarvaneException& e) {
    EXPECT_EQ("Error: called RefinableObj::GetLSQCalc()", e.Message());
  }
  EXPECT_THROW(none.GetLSQObs(0), MarvaneException);
  EXPECT_THROW(none.GetLSQWeight(0), MarvaneException);
}

namespace {
// The groups that owner gives the parameters of list, starting at first,
// and the next free group after them.
std::pair<std::vector<unsigned>, unsigned> GroupsOf(const RefinableObj& owner, const RefinableObj& list,
                                                    unsigned first) {
  ZynVector<unsigned int> groups(list.GetParCount());
  // Zero marks the parameters that no owner has claimed, because AssignParGroups writes just the
  // entries of its own parameters.
  groups = 0u;
  unsigned int next = first;
  // next goes in as the first free number and comes back moved past the groups handed out.
  owner.AssignParGroups(list, groups, next);
  return {std::vector<unsigned>(groups.Data(), groups.Data() + groups.Size()), next};
}
} // namespace

TEST(RefinableObj, AssignParGroupsGivesOwnParametersTheirGroups) {
  Obj a("a"), b("b");
  RefinableObj list;
  list.AddPar(a);
  list.AddPar(b);
  const auto groups = GroupsOf(b, list, 1);
  EXPECT_EQ(4u, groups.second);
  // The list holds a's three parameters, then b's. Starting at 1, b gives out 1, 2 and 3, which
  // leaves 4 as the next.
  EXPECT_EQ((std::vector<unsigned>{0, 0, 0, 1, 2, 3}), groups.first);
}

// Groups follow the list's order, whatever order the owner holds them in;
// parameters of other objects are left alone.
TEST(RefinableObj, AssignParGroupsFollowsTheListOrder) {
  Obj a("a"), b("b");
  RefinableObj list;
  // Set before the pointers are added. They belong to a and b, and a list that owned them would
  // delete them a second time.
  list.SetOwnsPars(false);
  for (RefinablePar* par : {&b.GetPar(2), &a.GetPar(0), &b.GetPar(0)}) list.AddPar(par);
  const auto groups = GroupsOf(b, list, 5);
  EXPECT_EQ(7u, groups.second);
  // b's third parameter comes first in the list and gets 5, its first parameter comes last and
  // gets 6. The zero in the middle belongs to a.
  EXPECT_EQ((std::vector<unsigned>{5, 0, 6}), groups.first);
}

// Finding a parameter by the value it drives stays right through additions,
// removals and clearing, and reports a second parameter of the same value.
TEST(RefinableObj, FindParByValueFollowsEveryChangeOfTheList) {
  Obj owner("o");
  float extra[2] = {0, 0};
  RefinablePar first("e0", &extra[0], 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1);
  RefinablePar second("e1", &extra[1], 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1);
  // The list stores a copy, so first itself is not in it. The look-up goes by the address of the
  // driven float, which the copy shares.
  owner.AddPar(first);
  owner.AddPar(second);
  EXPECT_EQ(3, owner.FindPar(&extra[0]));
  EXPECT_EQ(4, owner.FindPar(&extra[1]));
  // An address just past the array, which no parameter drives. It is compared but never read.
  EXPECT_EQ(-1, owner.FindPar(&extra[0] + 2));
  RefinablePar* removed = owner.GetPar(&owner.values[1]);
  owner.RemovePar(removed);
  delete removed;
  EXPECT_EQ(-1, owner.FindPar(&owner.values[1]));
  EXPECT_EQ(1, owner.FindPar(&owner.values[2]));  // the positions after it moved
  // Was 4 before the removal at position 1; any stored position behind it has to come down by one.
  EXPECT_EQ(3, owner.FindPar(&extra[1]));
  EXPECT_EQ("e1", owner.GetPar(&extra[1])->GetName());
  {
    MarvaneTest::CoutCapture out;
    RefinablePar again("again", &extra[0], 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1);
    owner.AddPar(again);
    // The first parameter on this float is now at 2 and the new one at 4. Unlike the look-up by
    // name, this one prints the clash and still returns a result.
    EXPECT_EQ(4, owner.FindPar(&extra[0]));  // the last of the two
    EXPECT_NE(std::string::npos, out.str().find("found duplicate refinable variable"));
  }
  owner.ClearParList();
  EXPECT_EQ(-1, owner.FindPar(&extra[0]));
  EXPECT_EQ(-1, owner.FindPar(&owner.values[0]));
  owner.AddPar(second);
  // Clearing must also forget the old positions: the same float is found at 0 now, no longer at 3.
  EXPECT_EQ(0, owner.FindPar(&extra[1]));
}

TEST(RefinableObj, CollectingParametersDoesNotOwnThem) {
  auto a = std::make_unique<Obj>("a");
  {
    RefinableObj list;
    // Adding a whole object lists its parameters themselves, not copies, and leaves them with that
    // object.
    list.AddPar(*a);
    EXPECT_EQ(3, list.GetParCount());
  }
  a->GetPar(0).SetValue(0.25f);  // still alive after the collection is gone
  EXPECT_EQ(0.25f, a->values[0]);
}

TEST(RefinableObj, PrintListing) {
  MarvaneTest::CoutCapture out;
  RefinableObj s;
  s.SetName("s");
  float angle = float(M_PI / 2), unused = 1, fixedValue = 0.5f;
  // Values and limits are listed in the displayed unit. The scale turns radians into degrees, so 2
  // pi appears as 360.
  s.AddPar(RefinablePar("p", &angle, 0, float(2 * M_PI), gParTypeRoot, 0, true, false, true, true, kRadToDeg,
                        float(2 * M_PI)));
  // Marked as not used and therefore missing from the listing, though the heading still counts it.
  // The numbers shown are positions in the list, so f stays #2.
  s.AddPar(RefinablePar("u", &unused, 0, 1, gParTypeRoot, 0, true, false, false, false, 1, 1));
  s.AddPar(RefinablePar("f", &fixedValue, 0, 1, gParTypeRoot, 0, true, true, true, false, 1, 1));
  std::cout << FormatFloat(1.f, 8, 3);  // sticky flags must not leak into the listing
  out.clear();
  s.Print();
  std::ostringstream value;
  // Built with the same formatter and not typed in, since twelve decimals show the rounding of the
  // float angle.
  value << FormatFloat(angle * kRadToDeg, 18, 12);
  EXPECT_EQ("Refinable Object:s, with 3 parameters\n#0#p: " + value.str() + " Limited (0,360),Periodic\n#2#f: " +
                "    0.500000000000  Fixed\n",
            out.str());
}

TEST(RefinableObj, DestructionUnlinksClientsAndSubObjects) {
  Obj client("client");
  auto sub = std::make_unique<Obj>("sub");
  // sub sits between two objects: client lists it as a sub-object, and used lists it as a client.
  // Its destruction has to remove both links.
  client.AddSubObject(*sub);
  sub->AddClient(client);
  Obj used("used");
  sub->AddSubObject(used);
  used.AddClient(*sub);
  const RefinableObjClock before = client.GetMasterClock();
  sub.reset();
  // Losing a sub-object is a change for the client, so its master clock must tick.
  EXPECT_TRUE(client.GetMasterClock() > before);
  EXPECT_EQ(0, client.GetSubObjects().GetCount()) << "no dangling sub-object";
  EXPECT_EQ(0, used.GetClients().GetCount()) << "no dangling client";
  client.ResetRandomMoveFlag();
  client.RandomMove(1.f);  // walks the sub-objects: must not touch the destroyed one
}

TEST(RefinableObj, ObserversHearOfDestruction) {
  struct Recorder : RefinableObjObserver {
    // Called while the object can still give its name, which is copied here because the object is
    // about to go.
    void OnRefinableObjDestroyed(RefinableObj& obj) override { names.push_back(obj.GetName()); }
    std::vector<std::string> names;
  } recorder;
  AddRefinableObjObserver(&recorder);
  { Obj gone("gone"); }
  // The observer list holds a pointer to a local variable, so it must be removed before the test
  // ends. The second object shows that it no longer hears anything.
  RemoveRefinableObjObserver(&recorder);
  { Obj unseen("unseen"); }
  EXPECT_EQ(std::vector<std::string>{"gone"}, recorder.names);
}

TEST(RefinableObj, ClockSearchesAndRecursiveRegistry) {
  Obj a("a"), b("b"), c("c");
  a.AddSubObject(b);
  b.AddSubObject(c);
  ObjRegistry<RefinableObj> reg;
  AddToRegistryRecursive(a, reg);
  // b and c are already listed through a, so nothing is added twice and the count stays 3. Parents
  // come before their sub-objects, which puts c at position 2.
  AddToRegistryRecursive(b, reg);
  ASSERT_EQ(3, reg.GetCount());
  EXPECT_EQ(&c, &reg.Get(2));
  float v = 0;
  // Gives c the newest parameter list. The search starts from a alone and must go down two levels
  // to find it.
  c.AddPar(RefinablePar("new", &v, 0, 1, gParTypeRoot, 0, false, false, true, false, 1, 1));
  RefinableObjClock newest;
  ObjRegistry<RefinableObj> top;
  top.Add(&a);
  FindNewestParListClock(top, newest);
  EXPECT_EQ(c.GetParListClock().GetTick(), newest.GetTick());
  Obj d("d");
  // Changes c's list of sub-objects, which has a clock apart from the one of its parameter list.
  c.AddSubObject(d);
  RefinableObjClock newestList;
  FindNewestSubObjListClock(top, newestList);
  EXPECT_EQ(c.GetSubObjects().GetListClock().GetTick(), newestList.GetTick());
}
