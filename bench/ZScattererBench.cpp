// Z-matrix scatterers in an optimisation trial: the coordinates and
// components recomputed after one dihedral angle moved, and a whole random
// move (mostly ordinary moves, 2 % conformation moves with their inner
// minimisation). A 20-row chain in P 21/c.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <memory>
#include <string>

#include "refobj/Random.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"

namespace {

// The crystal is owned here; z only points to the scatterer handed to it and is not deleted by
// Chain.
struct Chain {
  std::unique_ptr<Marvane::Crystal> crystal;
  Marvane::ZScatterer* z = nullptr;
};

Chain MakeChain() {
  MarvaneBench::QuietConsole quiet;
  Chain chain;
  chain.crystal = std::make_unique<Marvane::Crystal>(10.5f, 11.5f, 12.5f, "P 21/c");
  auto* carbon = new Marvane::ScatteringPowerAtom("C", "C", 1.0f);
  chain.crystal->AddScatteringPower(carbon);
  chain.z = new Marvane::ZScatterer("Chain", chain.crystal.get(), 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f);
  chain.crystal->AddScatterer(chain.z);
  // Each row refers to the three rows before it, clamped to 0 at the start: row 1 uses 0, 0, 0 and
  // row 10 uses 9, 8, 7. Moving one dihedral angle therefore carries all later rows along.
  for (int i = 0; i < 20; ++i)
    chain.z->AddAtom("C" + std::to_string(i), carbon, std::max(i - 1, 0), 1.54f, std::max(i - 2, 0), 1.91f,
                     std::max(i - 3, 0), 1.0f + 0.7f * i);
  // Done here so that the first evaluation and the index stay out of the timed loops.
  chain.crystal->GetScatteringComponentList();
  chain.z->BuildFreeParIndex();
  return chain;
}

} // namespace

static void BM_ZScattererComponentsAfterOneDihedral(benchmark::State& state) {
  Chain chain = MakeChain();
  // The name has to match the references of row 10 set in MakeChain().
  Marvane::RefinablePar& dihedral = *chain.z->GetPar("Dihed10-9-8-7");
  long trial = 0;
  for (auto _ : state) {
    // Alternates -0.01 and +0.01, so the angle returns to its start every second pass instead of
    // drifting.
    dihedral.ShiftBy((trial++ & 1) ? 0.01f : -0.01f);
    benchmark::DoNotOptimize(chain.crystal->GetScatteringComponentList()(19).mX);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZScattererComponentsAfterOneDihedral);

static void BM_ZScattererRandomMove(benchmark::State& state) {
  Chain chain = MakeChain();
  Marvane::SeedRandom(5);
  for (auto _ : state) {
    // A move flag left set can turn the next RandomMove() into a no-op, as it does in the
    // single-crystal data.
    chain.z->ResetRandomMoveFlag();
    chain.z->RandomMove(0.5f);
    benchmark::DoNotOptimize(chain.crystal->GetScatteringComponentList()(19).mX);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZScattererRandomMove);
