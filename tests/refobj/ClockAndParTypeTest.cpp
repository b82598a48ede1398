/*
 * Checks two kinds of ancestry: parameter types that know their parent, and clocks linked into a
 * graph with several parents allowed. A clock's tick takes the next value of the global
 * gClockTickCounter and then climbs to the parents, so a parent ends up newer than the child that
 * changed. Copies of a clock serve as snapshots to compare with later. Counter checks are relative
 * to a value read at the start of the step, and hold as long as nothing else ticks meanwhile.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefParType.h"
#include "refobj/RefinableObjClock.h"

using namespace Marvane;

TEST(RefParType, BranchMembership) {
  // The test's own types live on its stack (NewParType's are never deleted).
  const RefParType temperature(gParTypeRoot, "T");
  // Each type points to its parent, so parents are declared first and outlive their children.
  // Membership climbs from a type towards the root, counting the type itself, and never goes down
  // or sideways.
  const RefParType isotropic(&temperature, "Iso");
  const RefParType anisotropic(&isotropic, "Aniso");
  const RefParType other(gParTypeRoot, "Other");
  EXPECT_EQ("Marvane", gParTypeRoot->GetName());
  EXPECT_TRUE(anisotropic.IsInBranchOf(&temperature));
  EXPECT_TRUE(anisotropic.IsInBranchOf(&isotropic));
  EXPECT_TRUE(anisotropic.IsInBranchOf(&anisotropic));
  EXPECT_FALSE(isotropic.IsInBranchOf(&anisotropic));
  EXPECT_FALSE(anisotropic.IsInBranchOf(&other));
  for (const RefParType* t : {&temperature, &isotropic, &anisotropic, &other, gParTypeRoot})
    EXPECT_TRUE(t->IsInBranchOf(gParTypeRoot));
}

TEST(RefinableObjClock, TicksPropagateToParents) {
  RefinableObjClock a, b, c, never;
  a.Tick();
  EXPECT_TRUE(never < a);
  a.AddChild(b);
  EXPECT_TRUE(a > b);  // adding ticks the parent
  b.Tick();
  EXPECT_TRUE(a > b);  // the parent ticks after the child
  b.AddChild(c);
  // The copy keeps a's tick of this moment; c's tick must then climb two levels, through b, to
  // make a newer.
  const RefinableObjClock before = a;
  c.Tick();
  EXPECT_TRUE(a > before);
  EXPECT_TRUE(a > c);
  EXPECT_TRUE(b.HasAncestor(a));
  EXPECT_TRUE(c.HasAncestor(a));
  EXPECT_FALSE(a.HasAncestor(c));
  const RefinableObjClock parentBeforeReset = b;
  c.Reset();
  // After Reset, c is no newer than a clock that never ticked, and b has not been told: a reset
  // does not propagate.
  EXPECT_TRUE(c < never || !(c > never));
  EXPECT_EQ(0u, c.GetTick());
  EXPECT_EQ(parentBeforeReset.GetTick(), b.GetTick());
}

TEST(RefinableObjClock, SelfLinkAndLoopsAreRefused) {
  MarvaneTest::CoutCapture out;
  RefinableObjClock a, b, c;
  try {
    a.AddChild(a);
    FAIL();
  } catch (const MarvaneException& e) {
    EXPECT_EQ("RefinableObjClock::AddParent(..) child == Parent !!", e.Message());
  }
  // A refused link must leave neither end recorded.
  EXPECT_TRUE(a.GetParents().empty());
  EXPECT_TRUE(a.GetChildren().empty());
  a.AddChild(b);
  b.AddChild(c);
  try {
    // With a above b above c, this link would close a ring, and a tick climbing through parents
    // would never come to an end.
    c.AddChild(a);
    FAIL();
  } catch (const MarvaneException& e) {
    EXPECT_EQ("RefinableObjClock::AddParent(..) Loop in clock tree !!", e.Message());
  }
  EXPECT_TRUE(c.GetChildren().empty());
  EXPECT_TRUE(a.GetParents().empty());
}

TEST(RefinableObjClock, DestructionTicksAndUnlinksEveryParent) {
  RefinableObjClock p1, p2, grandChild;
  // Held on the heap so that it can be destroyed while its parents and its own child live on.
  auto child = std::make_unique<RefinableObjClock>();
  p1.AddChild(*child);
  p2.AddChild(*child);
  child->AddChild(grandChild);
  const RefinableObjClock p1Before = p1, p2Before = p2;
  child.reset();
  EXPECT_TRUE(p1 > p1Before);
  EXPECT_TRUE(p2 > p2Before);
  EXPECT_TRUE(p1.GetChildren().empty());
  EXPECT_TRUE(p2.GetChildren().empty());
  EXPECT_TRUE(grandChild.GetParents().empty());
  const RefinableObjClock p1Now = p1;
  grandChild.Tick();
  EXPECT_EQ(p1Now.GetTick(), p1.GetTick());  // no longer linked
}

TEST(RefinableObjClock, RemoveChildTicksEvenWhenAbsent) {
  RefinableObjClock a, b;
  const RefinableObjClock before = a;
  a.RemoveChild(b);
  EXPECT_TRUE(a > before);
  a.AddChild(b);
  a.RemoveChild(b);
  EXPECT_TRUE(b.GetParents().empty());
  // Taken after the removal, which itself ticks a, so that any difference could come only from b's
  // tick.
  const RefinableObjClock aNow = a;
  b.Tick();
  EXPECT_EQ(aNow.GetTick(), a.GetTick());
}

// root <- a, b <- c <- d (c has the two parents a and b), e beside them.
struct Diamond {
  // Members are destroyed in reverse order, so each child goes while its parents, which its
  // destruction ticks, still exist.
  RefinableObjClock root, a, b, c, d, e;
  Diamond() {
    root.AddChild(a);
    root.AddChild(b);
    a.AddChild(c);
    b.AddChild(c);
    c.AddChild(d);
    root.AddChild(e);
  }
};

TEST(RefinableObjClock, ATickTicksAnAncestorOncePerPath) {
  Diamond g;
  const uint64_t counter = gClockTickCounter.load();
  g.d.Tick();
  // d, c, a, root, b, root: the root through a and again through b.
  EXPECT_EQ(counter + 6, gClockTickCounter.load());
  EXPECT_EQ(counter + 1, g.d.GetTick());
  EXPECT_EQ(counter + 2, g.c.GetTick());
  EXPECT_EQ(counter + 3, g.a.GetTick());
  // The climb is depth first, a's branch before b's: root gets +4 through a, b gets +5, and root
  // is ticked again to +6.
  EXPECT_EQ(counter + 5, g.b.GetTick());
  EXPECT_EQ(counter + 6, g.root.GetTick());
  EXPECT_GE(counter, g.e.GetTick());
}

TEST(RefinableObjClock, ABatchTicksEachCollectedClockAndAncestorOnce) {
  Diamond g;
  // Ticked after the diamond is built, so a clock newer than this one was ticked by the batch.
  RefinableObjClock earlier;
  earlier.Tick();
  const uint64_t counter = gClockTickCounter.load();
  ClockTickBatch batch;
  // Ticked one by one, these four calls would cost 5 + 6 + 6 + 2 = 19 ticks. The batch drops
  // repeats and orders children before ancestors, whatever the order of adding.
  batch.Add(g.c);  // an ancestor of d, collected before it
  batch.Add(g.d);
  batch.Add(g.d);
  batch.Add(g.b);
  EXPECT_EQ(counter, gClockTickCounter.load()) << "nothing ticks before TickAll";
  batch.TickAll();
  // d, c, a, b and the root, once each; e is no ancestor.
  EXPECT_EQ(counter + 5, gClockTickCounter.load());
  for (const RefinableObjClock* clock : {&g.d, &g.c, &g.a, &g.b, &g.root}) EXPECT_TRUE(*clock > earlier);
  EXPECT_FALSE(g.e > earlier);
  EXPECT_TRUE(g.c > g.d);
  EXPECT_TRUE(g.a > g.c);
  EXPECT_TRUE(g.b > g.c);
  EXPECT_TRUE(g.root > g.a);
  EXPECT_TRUE(g.root > g.b);
  // Forgotten once ticked: the next batch starts empty.
  batch.TickAll();
  EXPECT_EQ(counter + 5, gClockTickCounter.load());
  batch.Add(g.e);
  batch.TickAll();
  // Two more ticks, for e and the root, bring 5 to 7.
  EXPECT_EQ(counter + 7, gClockTickCounter.load());
  EXPECT_TRUE(g.root > g.e);
}

TEST(RefinableObjClock, CounterLosesNoTickAcrossThreads) {
  const uint64_t start = gClockTickCounter.load();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      // Each thread has its own clock without parents, so the counter is all they share; a lost
      // increment would leave the total below 4 * 10000.
      RefinableObjClock clock;
      for (int i = 0; i < 10000; ++i) clock.Tick();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(start + 40000, gClockTickCounter.load());
}
