// One trial of a powder structure solution, as the Monte-Carlo optimiser runs
// it: a random move of the 60 atomic coordinates, the cost (structure
// factors, intensities, the profile sums, the scale fit and chi-squared of
// the pattern) and the Metropolis test with its saved parameter sets.
//
// A crystal of 20 independent atoms (three elements) in P 21/c and in P n m a,
// a simulated X-ray pattern (Cu K-alpha1, 0.02 degree steps) whose 2theta
// range holds about 300 reflections, a background; integrated profiles
// ("Use Integrated Profiles" = yes, the default) and full profile; the hot
// loops in the widest vector form the processor has and in the SSE2 form.
// "trials/s" is the rate of trials. A trial that moves only atoms rebuilds no
// profile table (the tests check it); each run of 2000 trials rebuilds it
// once, when the approximations halve its half-width.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <algorithm>
#include <memory>
#include <string>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refobj/Random.h"
#include "refobj/Units.h"
#include "refobj/optim/MonteCarloObj.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"

namespace {
using namespace Marvane;

constexpr int kAtoms = 20;
constexpr long kTargetReflections = 300;
constexpr long kTrialsPerRun = 2000;

using MarvaneBench::QuietConsole;

struct GroupCase {
  const char* symbol;
  float a, b, c, beta;  // Angstrom, degrees
};

const GroupCase kGroups[] = {
    {"P 1 21/c 1", 9.5f, 11.0f, 12.3f, 105.f},
    {"P n m a", 10.5f, 7.2f, 13.8f, 90.f},
};

struct Setup {
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<PowderPattern> pattern;
  PowderPatternDiffraction* phase = nullptr;
  std::unique_ptr<MonteCarloObj> optimizer;
};

Setup MakeSetup(const GroupCase& g, bool integrated) {
  QuietConsole quiet;
  Setup s;
  s.crystal = std::make_unique<Crystal>(g.a, g.b, g.c, float(90 * kDegToRadDouble), float(g.beta * kDegToRadDouble),
                                        float(90 * kDegToRadDouble), g.symbol);
  s.crystal->SetUseDynamicalOccupancyCorrection(0);
  MarvaneBench::AddPseudoRandomAtoms(*s.crystal, kAtoms);

  s.pattern = std::make_unique<PowderPattern>();
  s.pattern->SetWavelength("CuA1");
  s.phase = new PowderPatternDiffraction();
  s.pattern->AddPowderPatternComponent(*s.phase);
  s.phase->SetCrystal(*s.crystal);
  // The 2theta range that holds about 300 reflections.
  const float first = float(5 * kDegToRadDouble), step = float(0.02 * kDegToRadDouble);
  for (double last = 20;; last += 1) {
    s.pattern->Set2ThetaRange(first, step, static_cast<unsigned long>((last - 5) / 0.02));
    s.phase->GenHKLFullSpace();
    if (s.phase->GetReflectionCount() >= kTargetReflections || last > 150) break;
  }
  auto* background = new PowderPatternBackground();
  ZynVector<float> tth(2), intensity(2);
  tth(0) = first;
  tth(1) = s.pattern->Get2ThetaMax();
  intensity = 100.f;
  background->SetInterpPoints(tth, intensity);
  s.pattern->AddPowderPatternComponent(*background);
  s.pattern->SetScaleFactor(0, 1e-3f);
  s.pattern->SetPowderPatternObs(s.pattern->GetPowderPatternCalc());
  s.pattern->GetIntegratedProfilesOption().SetChoice(integrated ? 0 : 1);

  s.optimizer = std::make_unique<MonteCarloObj>("bench");
  s.optimizer->AddRefinedObject(*s.pattern);
  s.optimizer->FixAllParameters();
  s.optimizer->SetParametersFixed(gParTypeTranslation, false);
  s.optimizer->SetSimulatedAnnealing(MonteCarloObj::kExponential, 1e5f, 1.f, MonteCarloObj::kExponential, 4, 0.5f);
  return s;
}

void PowderTrial(benchmark::State& state) {
  const GroupCase& g = kGroups[state.range(0)];
  const bool integrated = state.range(1) != 0;
  const MarvaneBench::InstructionSetChoice instructions(state.range(2) != 0);
  Setup s = MakeSetup(g, integrated);
  SeedRandom(1);
  long trialsDone = 0;
  for (auto _ : state) {
    QuietConsole quiet;
    long trials = kTrialsPerRun;
    s.optimizer->RunOptimization(trials, true);
    trialsDone += kTrialsPerRun - trials;
  }
  state.counters["trials/s"] = benchmark::Counter(double(trialsDone), benchmark::Counter::kIsRate);
  state.counters["reflections"] = double(s.phase->GetReflectionCount());
  state.counters["points"] = double(s.pattern->GetPointCount());
  state.SetLabel(std::string(g.symbol) + (integrated ? ", integrated, " : ", full profile, ") + instructions.Label());
}

// One rebuild of the profile table of the same phase (about 300
// reflections), as a change of a profile parameter or of the approximation
// mode asks for: monochromatic or with the two tube lines of Cu K-alpha.
void ProfileTableUpdate(benchmark::State& state) {
  const bool tube = state.range(0) != 0;
  Setup s = MakeSetup(kGroups[0], true);
  QuietConsole quiet;
  if (tube) s.pattern->SetWavelength("Cu");
  const float w = s.phase->GetW();
  long rebuilds = 0;
  for (auto _ : state) {
    s.phase->SetProfileParameters(s.phase->GetProfileType(), (rebuilds++ % 2 == 0) ? 1.01f * w : w, s.phase->GetU(),
                                  s.phase->GetV(), s.phase->GetEta0(), s.phase->GetEta1());
    s.phase->UpdateReflectionProfiles();
    benchmark::DoNotOptimize(s.phase->GetReflectionProfiles().Data());
  }
  state.counters["reflections"] = double(s.phase->GetReflectionCount());
  state.counters["columns"] = double(2 * s.phase->GetProfileHalfWidth() + 1);
  state.SetLabel(tube ? "Cu K-alpha1 and alpha2" : "Cu K-alpha1");
}

} // namespace

BENCHMARK(ProfileTableUpdate)->Arg(0)->Arg(1)->ArgNames({"tube"})->Unit(benchmark::kMicrosecond);

BENCHMARK(PowderTrial)
    ->ArgsProduct({{0, 1}, {1, 0}, {0, 1}})
    ->ArgNames({"group", "integrated", "sse2"})
    ->Unit(benchmark::kMillisecond);
