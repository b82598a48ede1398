// An optimisation trial rebuilds the crystal's component list, distance
// table, occupancy correction and anti-bump cost; once the working storage
// has grown to size, a trial must allocate nothing. The allocations are
// counted by AllocationCounter.h, included here and nowhere else in this
// test binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "CrystalTestSupport.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"

using namespace Marvane;
using CrystalTest::AddAtom;
using CrystalTest::AddPower;
using CrystalTest::MakeCrystal;

namespace {

TEST(CrystalAllocationTest, CounterSeesAllocations) {
  gAllocations = 0;
  gCounting = true;
  std::vector<int>* v = new std::vector<int>(10);
  gCounting = false;
  delete v;
  EXPECT_EQ(gAllocations.load(), 2);
}

TEST(CrystalAllocationTest, TrialsAllocateNothingOnceWarm) {
  for (int correction = 0; correction < 2; ++correction) {
    SCOPED_TRACE(correction);
    auto crystal = MakeCrystal(10.5f, 11.5f, 12.5f, "P 21/c");
    crystal->SetUseDynamicalOccupancyCorrection(correction);
    const ScatteringPowerAtom* c = AddPower(*crystal, "C", "C");
    const ScatteringPowerAtom* o = AddPower(*crystal, "O", "O");
    crystal->AddBumpMergeDistance(*c, *c, 2.5f);
    crystal->AddBumpMergeDistance(*c, *o, 2.3f);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Atom*> atoms;
    for (int i = 0; i < 20; ++i)
      atoms.push_back(AddAtom(*crystal, "A" + std::to_string(i), i % 3 ? c : o, unit(random), unit(random),
                              unit(random)));
    // Warm up: every atom visits a few places, so the storage reaches its size.
    for (int round = 0; round < 20; ++round)
      for (Atom* a : atoms) {
        a->SetX(unit(random));
        crystal->ComputeBumpMergeCost();
      }
    std::vector<float> xs;
    for (int t = 0; t < 200; ++t) xs.push_back(unit(random));
    gAllocations = 0;
    gCounting = true;
    float sum = 0;
    for (int t = 0; t < 200; ++t) {
      atoms[t % atoms.size()]->SetX(xs[t]);
      sum += crystal->ComputeBumpMergeCost();
      sum += crystal->GetScatteringComponentList()(0).mOccupancyCorrection;
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_GT(sum, 0.f);
  }
}

// A Z-matrix scatterer recomputes its coordinates and components after
// each move of an internal coordinate without allocating.
TEST(CrystalAllocationTest, ZScattererTrialsAllocateNothingOnceWarm) {
  auto crystal = MakeCrystal(10.5f, 11.5f, 12.5f, "P 21/c");
  const ScatteringPowerAtom* c = AddPower(*crystal, "C", "C");
  ZScatterer* z = nullptr;
  {
    CrystalTest::Quiet quiet;
    z = new ZScatterer("Chain", crystal.get(), 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f);
    crystal->AddScatterer(z);
    for (int i = 0; i < 12; ++i)
      z->AddAtom("C" + std::to_string(i), i == 5 ? nullptr : c, std::max(i - 1, 0), 1.5f, std::max(i - 2, 0),
                 1.9f, std::max(i - 3, 0), 1.0f + 0.3f * i);
  }
  RefinablePar& dihedral = *z->GetPar("Dihed8-7-6-5");
  RefinablePar& x = *z->GetPar("x");
  crystal->GetScatteringComponentList();
  gAllocations = 0;
  gCounting = true;
  float sum = 0;
  for (int t = 0; t < 200; ++t) {
    (t % 2 ? dihedral : x).ShiftBy(0.01f);
    sum += crystal->GetScatteringComponentList()(10).mX;
  }
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_NE(sum, 0.f);
}

} // namespace
