// The single-crystal cost as one optimiser trial sees it: one atom moves,
// the scale is fitted on the previous intensities, then chi^2 is evaluated
// (structure factors, Icalc, the sum). 12 atoms in P 21/c, about 2000
// reflections, with and without the twinning correction; and the cost of a
// repeated chi^2 request with nothing changed (a clock comparison).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <cmath>
#include <memory>
#include <string>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"

namespace {
using namespace Marvane;

using MarvaneBench::QuietConsole;

struct Setup {
  explicit Setup(long twinning) {
    QuietConsole quiet;
    const float deg = 3.14159265f / 180;
    crystal = std::make_unique<Crystal>(10.2f, 11.5f, 12.1f, 90 * deg, 103 * deg, 90 * deg, "P 1 21/c 1");
    const char* symbols[] = {"C", "N", "O"};
    for (const char* s : symbols) crystal->AddScatteringPower(new ScatteringPowerAtom(s, s, 1.f));
    for (int i = 0; i < 12; ++i) {
      const ScatteringPower* power = &crystal->GetScatteringPower(symbols[i % 3]);
      atoms.push_back(new Atom(0.05f + 0.071f * i, 0.13f + 0.057f * i, 0.21f + 0.043f * i,
                               "A" + std::to_string(i), power));
      crystal->AddScatterer(atoms.back());
    }
    data = std::make_unique<DiffractionDataSingleCrystal>(*crystal);
    data->SetWavelength(0.71073f);
    data->GenHKLFullSpace(0.42f, true);
    const long n = data->GetReflectionCount();
    const ZynVector<float>& fsq = data->GetFhklSquared();
    ZynVector<long> h(n), k(n), l(n);
    ZynVector<float> iobs(n), sigma(n);
    for (long i = 0; i < n; ++i) {
      h(i) = long(data->GetH()(i));
      k(i) = long(data->GetK()(i));
      l(i) = long(data->GetL()(i));
      iobs(i) = 2 * fsq(i) + 1;
      sigma(i) = std::sqrt(iobs(i));
    }
    data->SetHklIobsSigma(h, k, l, iobs, sigma);
    data->SetWeightToInvSigma2(0);
    data->GetTwinningOption().SetChoice(twinning);
    data->GetChi2();
  }
  std::unique_ptr<Crystal> crystal;
  std::vector<Atom*> atoms;
  std::unique_ptr<DiffractionDataSingleCrystal> data;
};

void BM_SingleCrystalTrial(benchmark::State& state) {
  Setup s(state.range(0));
  RefinablePar& x = *s.atoms[3]->GetPar("x");
  float step = 0.001f;
  for (auto _ : state) {
    x.SetValue(x.GetValue() + step);
    step = -step;
    s.data->FitScaleFactorForRw();
    benchmark::DoNotOptimize(s.data->GetChi2());
  }
  state.counters["reflections"] = double(s.data->GetReflectionCount());
  state.SetItemsProcessed(state.iterations() * s.data->GetReflectionCount());
}
BENCHMARK(BM_SingleCrystalTrial)->Arg(0)->Arg(1)->ArgName("twinning");

void BM_SingleCrystalCachedChi2(benchmark::State& state) {
  Setup s(0);
  for (auto _ : state) benchmark::DoNotOptimize(s.data->GetChi2());
}
BENCHMARK(BM_SingleCrystalCachedChi2);

} // namespace
