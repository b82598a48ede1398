// Trials per second of the Monte-Carlo optimiser on an objective that costs
// almost nothing (a quadratic well over a few parameters), so the figures
// measure the optimiser's own work per trial: the random move, the overall
// cost bookkeeping, the saved-set copies and the Metropolis test.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "refobj/Random.h"
#include "refobj/RefinableObj.h"
#include "refobj/optim/MonteCarloObj.h"

namespace {

class QuadraticWell : public Marvane::RefinableObj {
public:
  explicit QuadraticWell(int n) : mValues(n, 8.f), mCentres(n) {
    SetName("well");
    for (int i = 0; i < n; ++i) {
      mCentres[i] = 2.f + 0.5f * i;
      Marvane::RefinablePar par("x" + std::to_string(i), &mValues[i], 0, 10, Marvane::gParTypeRoot);
      par.AttachClock(GetMasterClock());
      AddPar(par);
    }
  }
  float EvalLogLikelihood() const override {
    float sum = 0;
    for (std::size_t i = 0; i < mValues.size(); ++i) sum += (mValues[i] - mCentres[i]) * (mValues[i] - mCentres[i]);
    return sum;
  }

private:
  std::vector<float> mValues;
  std::vector<float> mCentres;
};

constexpr long kTrialsPerRun = 30000;  // a multiple of the 300 trials of a tempering cycle

void RunTrials(benchmark::State& state, bool annealing) {
  QuadraticWell well(static_cast<int>(state.range(0)));
  Marvane::MonteCarloObj opt(std::string("bench"));
  if (annealing)
    opt.SetSimulatedAnnealing(Marvane::MonteCarloObj::kExponential, 10, 1e-3f, Marvane::MonteCarloObj::kExponential,
                              8, 0.125f);
  opt.AddRefinedObject(well);
  Marvane::SeedRandom(1);
  long trials = 0;
  for (auto _ : state) {
    long n = kTrialsPerRun;
    opt.RunOptimization(n, true);
    trials += kTrialsPerRun - n;
    benchmark::DoNotOptimize(opt.GetBestCost());
  }
  state.SetItemsProcessed(trials);
}

void BM_SimulatedAnnealingTrials(benchmark::State& state) { RunTrials(state, true); }
void BM_ParallelTemperingTrials(benchmark::State& state) { RunTrials(state, false); }

} // namespace

BENCHMARK(BM_SimulatedAnnealingTrials)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParallelTemperingTrials)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);
