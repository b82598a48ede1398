// A molecule's share of an optimisation trial: atoms or orientation moved
// (by its parameters or its own random moves), then its scattering
// components refreshed and its restraint cost evaluated. Once built, none of
// this may allocate. The allocations are counted by AllocationCounter.h,
// included here and nowhere else in this test binary.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "MoleculeTestSupport.h"
#include "molecule/Molecule.h"
#include "refobj/Random.h"

using namespace Marvane;

namespace {

TEST(MoleculeAllocation, CounterSeesAllocations) {
  gAllocations = 0;
  gCounting = true;
  std::string* s = new std::string(100, 'x');
  gCounting = false;
  delete s;
  EXPECT_EQ(gAllocations.load(), 2);
}

TEST(MoleculeAllocation, ComponentsAndCostAllocateNothing) {
  MoleculeTest::CrystalWithPowers world;
  Molecule& m = world.NewMolecule("Chain");
  std::vector<MolAtom*> atoms;
  for (int i = 0; i < 20; ++i)
    atoms.push_back(&m.AddAtom(1.3f * i, 0.8f * (i % 2), 0.1f * i, i % 5 ? world.carbon : nullptr,
                               "A" + std::to_string(i), false));
  for (int i = 0; i + 1 < 20; ++i) m.AddBond(*atoms[i], *atoms[i + 1], 1.5f, 0.01f, 0.05f, 1, false);
  for (int i = 0; i + 2 < 20; ++i) m.AddBondAngle(*atoms[i], *atoms[i + 1], *atoms[i + 2], 2, 0.02f, 0.05f, false);
  for (int i = 0; i + 3 < 20; ++i)
    m.AddDihedralAngle(*atoms[i], *atoms[i + 1], *atoms[i + 2], *atoms[i + 3], 3, 0.02f, 0.05f, false);
  m.GetScatteringComponentList();
  world.crystal->GetScatteringComponentList();
  RefinablePar& x5 = *m.GetPar(std::string("A5_x"));
  RefinablePar& q1 = *m.GetPar(std::string("ChainQ1"));
  gAllocations = 0;
  gCounting = true;
  float sum = 0;
  for (int t = 0; t < 100; ++t) {
    x5.MoveTo(6.5f + 0.01f * t);
    q1.MoveTo(0.001f * t);
    sum += m.GetScatteringComponentList()(5).mX;
    sum += m.EvalLogLikelihood();
  }
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_TRUE(std::isfinite(sum));
}

TEST(MoleculeAllocation, RandomMovesAllocateNothing) {
  SeedRandom(4321);
  MoleculeTest::CrystalWithPowers world;
  // With a fixed atom some groups turn their other side: chosen when the run
  // starts, not per trial.
  struct Case {
    long model;
    bool withFixedAtom;
  };
  for (const Case& c : {Case{0, false}, Case{2, false}, Case{0, true}, Case{2, true}}) {
    const long model = c.model;
    const std::string name = "Branched" + std::to_string(model) + (c.withFixedAtom ? "Fixed" : "");
    SCOPED_TRACE(name);
    Molecule& m = MoleculeTest::BranchedChain(world, name);
    m.GetOption(0).SetChoice(model);
    m.GetBondList()[4]->SetFreeTorsion(true);  // for the user-chosen model
    if (c.withFixedAtom) m.GetPar(&m.GetAtom(6).Y())->SetFixed(true);
    {
      MoleculeTest::Quiet quiet;
      m.EnterOptimization(true, false);
    }
    m.BuildFreeParIndex();
    ASSERT_FALSE(m.GetFlipGroups().empty());
    ASSERT_FALSE(m.GetRotorGroupsAroundBond().empty());
    for (int t = 0; t < 20; ++t) {
      m.ResetRandomMoveFlag();
      m.RandomMove(1, gParTypeRoot);
    }
    // Below the 1000 trials of a temperature report.
    m.SetRandomConformChangeStatistics(0, 0, 1);
    gAllocations = 0;
    gCounting = true;
    float sum = 0;
    for (int t = 0; t < 40; ++t) {
      m.ResetRandomMoveFlag();
      m.RandomMove(1, gParTypeRoot);
      sum += m.GetScatteringComponentList()(3).mX + m.EvalLogLikelihood();
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_TRUE(std::isfinite(sum));
    if (model == 0) {
      EXPECT_GT(m.GetRandomConformChangeTrials(), 40u);
    }
  }
}

} // namespace
