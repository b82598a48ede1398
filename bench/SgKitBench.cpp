// What one space-group initialisation costs in the kit: the symbol look-up,
// the Hall-symbol reading (group generation) and the identification.
#include <benchmark/benchmark.h>

#include "structure/sgkit/SgKit.h"

static void BM_SgKitLookUpAndRead(benchmark::State& state) {
  const char* symbols[] = {"P 21/c", "F d -3 m :2", "P 63/m m c", "I a -3 d"};
  const char* symbol = symbols[state.range(0)];
  Marvane::TabulatedSettingName name;
  Marvane::SymmetryOperationSet set;
  for (auto _ : state) {
    Marvane::LookUpTabulatedSymbol('A', symbol, name);
    benchmark::DoNotOptimize(Marvane::ReadHallSymbol(name.mHall, set, true));
  }
  state.SetLabel(symbol);
}
BENCHMARK(BM_SgKitLookUpAndRead)->DenseRange(0, 3);

static void BM_SgKitIdentify(benchmark::State& state) {
  Marvane::SymmetryOperationSet set;
  Marvane::ReadHallSymbol("-F 4vw 2vw 3", set, true);
  Marvane::TabulatedSettingName name;
  for (auto _ : state) benchmark::DoNotOptimize(Marvane::IdentifyTabulatedSetting(set, name));
}
BENCHMARK(BM_SgKitIdentify);
