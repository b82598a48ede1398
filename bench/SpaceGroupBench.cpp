// The symmetry kernels that the structure factors and the distance table call
// for every scattering component, and one whole group initialisation (with the
// box search).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <vector>

#include "structure/SpaceGroup.h"

namespace {
const char* const kSymbols[] = {"P 21/c", "F d -3 m :2", "P 63/m m c", "I a -3 d"};

// A group built without its console description.
Marvane::SpaceGroup QuietGroup(const char* symbol) {
  MarvaneBench::QuietConsole quiet;
  Marvane::SpaceGroup group;
  group.SetSymbol(symbol);
  return group;
}
} // namespace

static void BM_FillSymmetricPositions(benchmark::State& state) {
  const Marvane::SpaceGroup group = QuietGroup(kSymbols[state.range(0)]);
  std::vector<float> rows(3 * group.GetSymmetricPositionCount());
  float x = 0.1f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(group.FillSymmetricPositions(x, 0.2f, 0.3f, rows.data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * group.GetSymmetricPositionCount());
  state.SetLabel(kSymbols[state.range(0)]);
}
BENCHMARK(BM_FillSymmetricPositions)->DenseRange(0, 3);

static void BM_GetSymmetricPositions(benchmark::State& state) {
  const Marvane::SpaceGroup group = QuietGroup(kSymbols[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(group.GetSymmetricPositions(0.1f, 0.2f, 0.3f));
  state.SetLabel(kSymbols[state.range(0)]);
}
BENCHMARK(BM_GetSymmetricPositions)->DenseRange(0, 3);

static void BM_SpaceGroupInitialisation(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(QuietGroup(kSymbols[state.range(0)]).GetNumber());
  state.SetLabel(kSymbols[state.range(0)]);
}
BENCHMARK(BM_SpaceGroupInitialisation)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
