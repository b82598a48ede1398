// Kernels of the numeric helpers: the index sort that orders reflection lists
// and the small matrix inverse of the scale fits.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "refobj/vector/NumericHelpers.h"

static void BM_SortedIndices(benchmark::State& state) {
  ZynVector<float> v(state.range(0));
  std::srand(1);
  for (long i = 0; i < v.Size(); ++i) v(i) = float(std::rand()) / RAND_MAX;
  for (auto _ : state) benchmark::DoNotOptimize(SortedIndices(v));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortedIndices)->Arg(1000)->Arg(5000);

static void BM_MatrixInverse(benchmark::State& state) {
  const long n = state.range(0);
  ZynMatrix<float> m(n, n);
  for (long i = 0; i < n; ++i)
    for (long j = 0; j < n; ++j) m(i, j) = (i == j) ? float(n) : 1.f / float(1 + i + j);
  for (auto _ : state) benchmark::DoNotOptimize(MatrixInverse(m));
}
BENCHMARK(BM_MatrixInverse)->Arg(3)->Arg(20);
