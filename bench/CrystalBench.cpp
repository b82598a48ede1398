// The crystal's cost of one optimisation trial: one atom moved, then the
// component list, the distance table (and with the correction the occupancy
// correction) and the anti-bump cost brought up to date. 20 atoms in P 21/c,
// the distance loop in the widest vector form the processor has and in the
// SSE2 form.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "structure/Atom.h"
#include "structure/Crystal.h"

namespace {

struct BumpCrystal {
  std::unique_ptr<Marvane::Crystal> crystal;
  std::vector<Marvane::Atom*> atoms;
};

BumpCrystal MakeBumpCrystal(bool correction) {
  MarvaneBench::QuietConsole quiet;
  BumpCrystal b;
  b.crystal = std::make_unique<Marvane::Crystal>(10.5f, 11.5f, 12.5f, "P 21/c");
  b.crystal->SetUseDynamicalOccupancyCorrection(correction ? 1 : 0);
  auto* carbon = new Marvane::ScatteringPowerAtom("C", "C", 1.0f);
  auto* oxygen = new Marvane::ScatteringPowerAtom("O", "O", 1.0f);
  b.crystal->AddScatteringPower(carbon);
  b.crystal->AddScatteringPower(oxygen);
  b.crystal->AddBumpMergeDistance(*carbon, *carbon, 2.5f);
  b.crystal->AddBumpMergeDistance(*carbon, *oxygen, 2.3f);
  b.crystal->AddBumpMergeDistance(*oxygen, *oxygen, 2.6f);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int i = 0; i < 20; ++i) {
    auto* atom = new Marvane::Atom(unit(random), unit(random), unit(random), "A" + std::to_string(i),
                                   i % 4 == 0 ? oxygen : carbon);
    b.crystal->AddScatterer(atom);
    b.atoms.push_back(atom);
  }
  b.crystal->ComputeBumpMergeCost();
  return b;
}

} // namespace

static void BM_AntiBumpCostAfterMovingOneAtom(benchmark::State& state) {
  const MarvaneBench::InstructionSetChoice instructions(state.range(1) != 0);
  BumpCrystal b = MakeBumpCrystal(state.range(0) != 0);
  Marvane::Atom& moved = *b.atoms[7];
  const float x = moved.GetX();
  long trial = 0;
  for (auto _ : state) {
    moved.SetX(x + ((trial++ & 1) ? 0.01f : -0.01f));
    benchmark::DoNotOptimize(b.crystal->ComputeBumpMergeCost());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(instructions.Label());
}
BENCHMARK(BM_AntiBumpCostAfterMovingOneAtom)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"correction", "sse2"});

static void BM_AntiBumpCostCached(benchmark::State& state) {
  BumpCrystal b = MakeBumpCrystal(true);
  for (auto _ : state) benchmark::DoNotOptimize(b.crystal->ComputeBumpMergeCost());
}
BENCHMARK(BM_AntiBumpCostCached);
