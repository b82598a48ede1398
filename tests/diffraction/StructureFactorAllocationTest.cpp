// One optimisation trial moves an atom and recomputes F. Once the working
// storage has grown to size, that must allocate nothing, exact or tabulated.
// The allocations are counted by AllocationCounter.h, included here
// and nowhere else in this test binary.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "PowderSolutionExample.h"
#include "ScatteringDataTestSupport.h"

using namespace Marvane;
using namespace SfTest;

TEST(StructureFactorAllocation, CounterSeesAllocations) {
  gAllocations = 0;
  gCounting = true;
  std::vector<float>* v = new std::vector<float>(10);
  gCounting = false;
  delete v;
  EXPECT_EQ(2, gAllocations.load());
}

TEST(StructureFactorAllocation, AWarmTrialAllocatesNothing) {
  for (const char* symbol : {"P 1", "P 1 21/c 1", "I a -3 d", "P n n n :1"}) {
    for (bool tabulated : {false, true}) {
      SCOPED_TRACE(std::string(symbol) + (tabulated ? " tabulated" : " exact"));
      auto crystal = CrystalTest::MakeCrystal(10.5f, 10.5f, 10.5f, symbol);
      crystal->SetUseDynamicalOccupancyCorrection(0);
      std::vector<Atom*> atoms;
      {
        Quiet quiet;
        ScatteringPowerAtom* c = CrystalTest::AddPower(*crystal, "C", "C");
        ScatteringPowerAtom* o = CrystalTest::AddPower(*crystal, "O", "O");
        o->GetPar("ML Error")->SetValue(0.05f);  // the positional-error terms too
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0, 1);
        for (int i = 0; i < 12; ++i)
          atoms.push_back(CrystalTest::AddAtom(*crystal, "A" + std::to_string(i), i % 3 ? c : o, unit(random),
                                               unit(random), unit(random)));
      }
      TestData data;
      data.SetCrystal(*crystal);
      {
        Quiet quiet;
        data.GenHKLFullSpace(0.6f, false);
        if (tabulated) data.EnterOptimization(true);
        data.GetFhklSquared();
        data.GetFhklCalcVariance();
      }
      ASSERT_GT(data.GetReflectionCount(), 50);
      for (int warm = 0; warm < 3; ++warm) {
        atoms[0]->SetX(atoms[0]->GetX() + 0.01f);
        data.GetFhklSquared();
      }
      gAllocations = 0;
      gCounting = true;
      for (int t = 0; t < 50; ++t) {
        atoms[size_t(t) % atoms.size()]->SetX(0.01f * float(t));
        data.GetFhklSquared();
      }
      gCounting = false;
      EXPECT_EQ(0, gAllocations.load());
      EXPECT_GT(data.GetFhklCalcVariance().Size(), 0);
      Quiet quiet;
      if (tabulated) data.LeaveOptimization();
    }
  }
}

// The same for a whole powder trial: the crystalline phase's intensities and
// profile sums, and the pattern's scale fit and chi-squared, in both modes.
TEST(StructureFactorAllocation, AWarmPowderTrialAllocatesNothing) {
  MarvaneTest::PowderSolutionExample example = [] {
    Quiet quiet;
    return MarvaneTest::MakePowderSolutionExample();
  }();
  PowderPattern& pattern = *example.pattern;
  for (const long mode : {0L, 1L}) {
    SCOPED_TRACE(mode);
    pattern.GetIntegratedProfilesOption().SetChoice(mode);
    {
      Quiet quiet;
      pattern.EnterOptimization(true, false);
      for (int warm = 0; warm < 3; ++warm) {
        example.atoms[0]->SetX(example.atoms[0]->GetX() + 0.01f);
        pattern.EvalLogLikelihood();
      }
    }
    gAllocations = 0;
    gCounting = true;
    for (int t = 0; t < 50; ++t) {
      example.atoms[size_t(t) % example.atoms.size()]->SetY(0.01f * float(t));
      pattern.EvalLogLikelihood();
    }
    gCounting = false;
    EXPECT_EQ(0, gAllocations.load());
    Quiet quiet;
    pattern.LeaveOptimization();
  }
}
