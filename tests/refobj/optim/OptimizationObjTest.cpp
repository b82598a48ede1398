/*
 * Pins down how a MonteCarloObj keeps the data it derives from its refined objects in step with
 * them. Objects added directly are expanded into a closure with their sub-objects, and
 * PrepareParameterList flattens the closure's parameters into one list. Cost evaluation adds up
 * the objects' costs and records statistics per context and object. The tests change or destroy
 * objects between these steps and check what is rebuilt, kept or dropped. Tests that depend on
 * random moves call SeedRandom first, so their draws repeat.
 */
#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "WellObjective.h"
#include "refobj/Random.h"
#include "refobj/optim/MonteCarloObj.h"

using namespace Marvane;
using MarvaneTest::Constant;
using MarvaneTest::Well;

TEST(OptimizationObj, RegistriesOptionAndNames) {
  MonteCarloObj opt("Opt");
  EXPECT_EQ("Opt", opt.GetName());
  EXPECT_EQ("OptimizationObj: Opt RefinableObj registry", opt.GetRefinedObjects().GetName());
  EXPECT_EQ("OptimizationObj: Opt recursive RefinableObj registry", opt.GetRecursiveObjects().GetName());
  // The registry names are built from the name given at construction; renaming leaves them as they
  // were.
  opt.SetName("Renamed");
  EXPECT_EQ("Renamed", opt.GetName());
  EXPECT_EQ("OptimizationObj: Opt RefinableObj registry", opt.GetRefinedObjects().GetName());
  EXPECT_EQ("", opt.GetParamList().GetName());
  // Find gives an index, so a value of 0 or more means the parameter list is registered globally.
  EXPECT_GE(gGlobalRefinableObjRegistry.Find(&opt.GetParamList()), 0);

  const RefObjOpt& save = opt.GetSaveOption();
  EXPECT_EQ("Save Best Config Regularly", save.GetName());
  ASSERT_EQ(5, save.GetChoiceCount());
  EXPECT_EQ(0, save.GetChoice());
  const char* choices[] = {"No", "Every day", "Every hour", "Every 10mn",
                           "Every new best config (a lot ! Not Recommended !)"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(choices[i], save.GetChoiceName(i));
  // Before a run, -1 stands for "no best yet" in both the cost and the set index.
  EXPECT_EQ(-1, opt.GetBestCost());
  EXPECT_EQ(-1, opt.GetBestParamSetIndex());
  EXPECT_EQ(0, opt.GetTrialCount());
  EXPECT_EQ(0, opt.GetLastRunSeconds());
}

TEST(OptimizationObj, AddingTwiceKeepsOneEntryAndTheClosureHoldsSubObjects) {
  MonteCarloObj opt("Opt");
  Well a("a"), b("b"), shared("shared");
  a.AddSubObject(shared);
  b.AddSubObject(shared);
  opt.AddRefinedObject(a);
  opt.AddRefinedObject(a);
  opt.AddRefinedObject(b);
  ASSERT_EQ(2, opt.GetRefinedObjects().GetCount());
  // The closure is ordered depth first: a, then its sub-object, then b. The second path to shared,
  // through b, adds no further entry.
  const ObjRegistry<RefinableObj>& rec = opt.GetRecursiveObjects();
  ASSERT_EQ(3, rec.GetCount());
  EXPECT_EQ(&a, &rec.Get(0));
  EXPECT_EQ(&shared, &rec.Get(1));
  EXPECT_EQ(&b, &rec.Get(2));
  opt.PrepareParameterList();
  // Each Well here brings three parameters, laid out in closure order: a takes 0 to 2, shared 3 to
  // 5 and b 6 to 8. Comparing addresses proves that the list refers to the objects' own parameters
  // and not to copies.
  EXPECT_EQ(9, opt.GetParamList().GetParCount());
  EXPECT_EQ(&a.GetPar(0), &opt.GetParamList().GetPar(0));
  EXPECT_EQ(&shared.GetPar(0), &opt.GetParamList().GetPar(3));
  EXPECT_EQ(&b.GetPar(2), &opt.GetParamList().GetPar(8));
}

TEST(OptimizationObj, NewSubObjectRebuildsBothListsAndErasesSavedSets) {
  MonteCarloObj opt("Opt");
  Well a("a", 2), late("late", 1);
  opt.AddRefinedObject(a);
  opt.PrepareParameterList();
  ASSERT_EQ(2, opt.GetParamList().GetParCount());
  const long set = opt.GetParamList().NewParamSet("kept?");
  opt.PrepareParameterList();  // nothing changed: the set survives
  EXPECT_NO_THROW(opt.GetParamList().GetParamSetValues(set));

  a.AddSubObject(late);
  // The sub-object was attached to a, not through opt, so the closure is refreshed before it is
  // inspected.
  opt.UpdateRecursiveObjectList();
  ASSERT_EQ(2, opt.GetRecursiveObjects().GetCount());
  EXPECT_EQ(&late, &opt.GetRecursiveObjects().Get(1));
  opt.PrepareParameterList();
  EXPECT_EQ(3, opt.GetParamList().GetParCount());
  // A set saved for two parameters cannot describe a list of three, so the rebuild discards it.
  EXPECT_EQ(0, opt.GetParamList().GetParamSetCount());
  EXPECT_EQ(3, opt.GetParamList().GetFreeParCount());
}

TEST(OptimizationObj, FreeIndexFollowsFixingOnEveryPreparation) {
  MonteCarloObj opt("Opt");
  Well a("a", 3);
  opt.AddRefinedObject(a);
  opt.PrepareParameterList();
  EXPECT_EQ(3, opt.GetParamList().GetFreeParCount());
  a.GetPar(1).SetFixed(true);
  opt.PrepareParameterList();
  EXPECT_EQ(2, opt.GetParamList().GetFreeParCount());
  EXPECT_EQ(2, a.GetFreeParCount());
  opt.FixAllParameters();
  opt.PrepareParameterList();
  EXPECT_EQ(0, opt.GetParamList().GetFreeParCount());
  // Releasing by type also frees parameter 1, which had been fixed individually, so the count
  // returns to 3.
  opt.SetParametersFixed(gParTypeRoot, false);
  opt.PrepareParameterList();
  EXPECT_EQ(3, opt.GetParamList().GetFreeParCount());
}

TEST(OptimizationObj, OverallCostStatisticsAndWeights) {
  MonteCarloObj opt("Opt");
  EXPECT_EQ(0, opt.ComputeOverallCost());
  Well a("a", 1, 4.f);  // cost (4 - 2)^2 = 4
  Constant zero("zero", 0.f), five("five", 5.f);
  opt.AddRefinedObject(a);
  opt.AddRefinedObject(zero);
  opt.AddRefinedObject(five);
  // 4 + 0 + 5 = 9; after the value changes to 5 the sum is 9 + 0 + 5 = 14.
  EXPECT_FLOAT_EQ(9.f, opt.ComputeOverallCost());
  a.mValues[0] = 5.f;  // cost 9
  EXPECT_FLOAT_EQ(14.f, opt.ComputeOverallCost());
  const auto* stats = opt.GetLogLikelihoodStats(0, &a);
  ASSERT_NE(nullptr, stats);
  EXPECT_FLOAT_EQ(9.f, stats->mLastLogLikelihood);
  EXPECT_FLOAT_EQ(13.f, stats->mTotalLogLikelihood);
  // Squares of the successive changes are summed, the first counted from zero: (4 - 0)^2 = 16,
  // then (9 - 4)^2 = 25.
  EXPECT_FLOAT_EQ(16.f + 25.f, stats->mTotalLogLikelihoodDeltaSq);
  // A zero log-likelihood leaves no statistics, but its weight entry exists.
  EXPECT_EQ(nullptr, opt.GetLogLikelihoodStats(0, &zero));
  ASSERT_NE(nullptr, opt.GetObjWeight(&zero));
  EXPECT_EQ(1.f, opt.GetObjWeight(&zero)->mWeight);
  // Statistics are kept per context, and only context 0 has been evaluated.
  EXPECT_EQ(nullptr, opt.GetLogLikelihoodStats(1, &a));
}

TEST(OptimizationObj, RandomizeParametersMovesOnlyFreeLimitedOrPeriodicOnes) {
  SeedRandom(7);
  MonteCarloObj opt("Opt");
  RefinableObj obj;
  float limited = 0.5f, periodic = 0.25f, plain = 3.f, fixed = 0.5f;
  obj.AddPar(RefinablePar("limited", &limited, -2, 2, gParTypeRoot));
  obj.AddPar(RefinablePar("periodic", &periodic, 0, 1, gParTypeRoot, 0, false, false, true, true, 1, 1));
  obj.AddPar(RefinablePar("plain", &plain, 0, 1, gParTypeRoot, 0, false));
  obj.AddPar(RefinablePar("fixed", &fixed, 0, 1, gParTypeRoot, 0, true, true));
  opt.AddRefinedObject(obj);
  bool limitedMoved = false, periodicMoved = false;
  for (int i = 0; i < 20; ++i) {
    // The periodic value is compared with the previous pass, whereas the limited one is compared
    // with its starting value.
    const float before = periodic;
    opt.RandomizeParameters();
    EXPECT_GE(limited, -2);
    EXPECT_LE(limited, 2);
    EXPECT_GE(periodic, 0);
    EXPECT_LE(periodic, 1);
    limitedMoved |= limited != 0.5f;
    periodicMoved |= periodic != before;
    EXPECT_EQ(3.f, plain);
    EXPECT_EQ(0.5f, fixed);
  }
  EXPECT_TRUE(limitedMoved);
  EXPECT_TRUE(periodicMoved);
  // A periodic parameter is shifted by r/32767 of its period, not set to it.
  SeedRandom(11);
  // Two draws are taken ahead, then the same seed replays them inside RandomizeParameters.
  // Parameters draw in the order they were added, so r1 belongs to limited and r2 to periodic.
  const float r1 = RandomUniform(), r2 = RandomUniform();
  SeedRandom(11);
  const float before = periodic;
  opt.RandomizeParameters();
  float expected = before + r2 * 1.f;
  // Past the upper end the value wraps by one period: 0.9 + 0.3 = 1.2 becomes 0.2.
  if (expected > 1) expected -= 1;
  // A limited parameter is redrawn across its whole range whatever its old value: r1 = 0.25 gives
  // -2 + 1 = -1.
  EXPECT_FLOAT_EQ(-2 + r1 * 4, limited);
  EXPECT_FLOAT_EQ(expected, periodic);
}

TEST(OptimizationObj, StopRequestWhileNotRunningIsLost) {
  MonteCarloObj opt("Opt");
  opt.RequestStop();
  EXPECT_FALSE(opt.IsStopRequested());
  EXPECT_FALSE(opt.IsRunning());
}

TEST(OptimizationObj, NotifyNewBestReachesEveryObjectOfTheClosure) {
  MonteCarloObj opt("Opt");
  Well a("a"), sub("sub");
  a.AddSubObject(sub);
  opt.AddRefinedObject(a);
  opt.NotifyNewBest();
  EXPECT_EQ(1, a.mNewBestCount);
  // The sub-object was never added to opt itself; it is notified once, through the closure.
  EXPECT_EQ(1, sub.mNewBestCount);
}

TEST(OptimizationObj, DestroyedObjectIsDroppedFromTheOptimiser) {
  SeedRandom(3);
  MonteCarloObj opt("Opt");
  Well keep("keep", 2);
  auto doomed = std::make_unique<Well>("doomed", 2);
  auto doomedSub = std::make_unique<Well>("doomedSub", 1);
  Well shared("shared", 1);
  keep.AddSubObject(*doomedSub);
  // Links are set in both directions, since AddSubObject is called on the parent and AddClient on
  // the child.
  doomedSub->AddClient(keep);
  doomed->AddSubObject(shared);
  shared.AddClient(*doomed);
  opt.AddRefinedObject(keep);
  opt.AddRefinedObject(*doomed);
  opt.SetParallelTempering(MonteCarloObj::kSmart, 1, 1e-6f, MonteCarloObj::kExponential, 8, 0.125f);
  // The run counts n down to 0, so it is a variable and must be refilled before another run.
  long n = 300;
  opt.RunOptimization(n, true);
  // The four are keep, doomedSub, doomed and shared. Running first ensures that statistics and a
  // filled parameter list exist when the objects are destroyed.
  ASSERT_EQ(4, opt.GetRecursiveObjects().GetCount());
  ASSERT_NE(nullptr, opt.GetLogLikelihoodStats(0, doomed.get()));

  doomed.reset();
  EXPECT_EQ(1, opt.GetRefinedObjects().GetCount());
  // The shared sub-object was reached only through the destroyed object.
  ASSERT_EQ(2, opt.GetRecursiveObjects().GetCount());
  // The whole list is emptied, including the parameters of keep, and stays so until the next run
  // prepares it again.
  EXPECT_EQ(0, opt.GetParamList().GetParCount());
  // This object is still a sub-object of keep when it dies, so it has to disappear from the
  // closure too.
  doomedSub.reset();
  ASSERT_EQ(1, opt.GetRecursiveObjects().GetCount());
  EXPECT_EQ(&keep, &opt.GetRecursiveObjects().Get(0));

  n = 300;
  opt.RunOptimization(n, true);
  EXPECT_EQ(0, n);
  // Only the two parameters of keep are left after the rebuild.
  EXPECT_EQ(2, opt.GetParamList().GetParCount());
  EXPECT_EQ(&keep.GetPar(0), &opt.GetParamList().GetPar(0));
}

TEST(OptimizationObj, StatisticsOfObjectsThatLeftTheClosureAreDroppedAtTheNextRun) {
  SeedRandom(5);
  MonteCarloObj opt("Opt");
  Well a("a", 1), sub("sub", 1);
  a.AddSubObject(sub);
  opt.AddRefinedObject(a);
  long n = 300;
  opt.RunOptimization(n, true);
  // World 29 is the last of the 30 checked below, so its entry shows that statistics reached the
  // end of that range.
  ASSERT_NE(nullptr, opt.GetLogLikelihoodStats(29, &sub));
  // The optimiser is not told of the removal; the following run has to notice it and drop the
  // entries of sub in every world, while those of a remain.
  a.RemoveSubObject(sub);
  n = 300;
  opt.RunOptimization(n, true);
  for (unsigned world = 0; world < 30; ++world) EXPECT_EQ(nullptr, opt.GetLogLikelihoodStats(world, &sub));
  EXPECT_NE(nullptr, opt.GetLogLikelihoodStats(29, &a));
}
