// The structure-factor calculation alone, as one optimiser trial sees it: one
// atom moves, then F is recomputed (the geometrical sums over every symmetric
// position and their combination with the per-power factors, which are not
// recomputed). 20 atoms of three elements in P 1, P -1, P 21/c, P n m a and
// I a -3 d, 100 to 5000 reflections, exact and with the tabulated phases, in
// the widest vector form the processor has and in the SSE2 form.
//
// "terms/s" counts reflection x atom x symmetric position terms, the
// positions being those the loop sums: one per rotation matrix of the group
// (the lattice translations and the inversion are handled by a factor per
// reflection and by doubling the population).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <memory>
#include <string>
#include <vector>

#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"

namespace {
using namespace Marvane;

constexpr int kAtoms = 20;

class BenchData : public ScatteringData {
public:
  BenchData() { mRadiation.SetWavelength(1.5406f); }
  ScatteringData* CreateCopy() const override { return nullptr; }
  const Radiation& GetRadiation() const override { return mRadiation; }

private:
  Radiation mRadiation;
};

struct GroupCase {
  const char* symbol;
  float a, b, c, alpha, beta, gamma;  // Angstrom, degrees
};

const GroupCase kGroups[] = {
    {"P 1", 11.0f, 12.5f, 13.0f, 95.f, 101.f, 107.f},
    {"P -1", 11.0f, 12.5f, 13.0f, 95.f, 101.f, 107.f},
    {"P 1 21/c 1", 9.5f, 11.0f, 12.3f, 90.f, 105.f, 90.f},
    {"P n m a", 10.5f, 7.2f, 13.8f, 90.f, 90.f, 90.f},
    {"I a -3 d", 12.0f, 12.0f, 12.0f, 90.f, 90.f, 90.f},
};

float Rad(float degrees) { return degrees * 3.14159265f / 180.f; }

// A crystal with kAtoms atoms at fixed pseudo-random general positions, the
// data object with exactly `reflections` reflections, and the atom that moves.
struct Setup {
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<BenchData> data;
  Atom* moving = nullptr;
  int positions = 0;  // symmetric positions summed per atom
};

Setup MakeSetup(const GroupCase& g, long reflections) {
  MarvaneBench::QuietConsole quiet;
  Setup s;
  s.crystal = std::make_unique<Crystal>(g.a, g.b, g.c, Rad(g.alpha), Rad(g.beta), Rad(g.gamma), g.symbol);
  s.crystal->SetUseDynamicalOccupancyCorrection(0);
  s.moving = MarvaneBench::AddPseudoRandomAtoms(*s.crystal, kAtoms).front();
  s.data = std::make_unique<BenchData>();
  s.data->SetCrystal(*s.crystal);
  float maxTheta = 0.3f;
  for (;;) {
    s.data->GenHKLFullSpace(maxTheta, false);
    if (s.data->GetReflectionCount() >= reflections || maxTheta > 1.5f) break;
    maxTheta += 0.1f;
  }
  ZynVector<float> h(reflections), k(reflections), l(reflections);
  for (long i = 0; i < reflections; ++i) {
    h(i) = s.data->GetH()(i);
    k(i) = s.data->GetK()(i);
    l(i) = s.data->GetL()(i);
  }
  s.data->SetHKL(h, k, l);
  s.positions = s.crystal->GetSpaceGroup().GetSymmetricPositionCount(true, true);
  return s;
}

void StructureFactorTrial(benchmark::State& state) {
  const GroupCase& g = kGroups[state.range(0)];
  const long reflections = state.range(1);
  const bool tabulated = state.range(2) != 0;
  const MarvaneBench::InstructionSetChoice instructions(state.range(3) != 0);
  Setup s = MakeSetup(g, reflections);
  {
    MarvaneBench::QuietConsole quiet;  // the tables announce themselves once
    if (tabulated) s.data->EnterOptimization(true);
    s.data->GetFhklSquared();
  }
  float step = 1e-4f;
  for (auto _ : state) {
    s.moving->SetX(s.moving->GetX() + step);
    step = -step;
    benchmark::DoNotOptimize(s.data->GetFhklSquared().Data());
  }
  if (tabulated) s.data->LeaveOptimization();
  const double terms = double(reflections) * kAtoms * s.positions;
  state.counters["terms/s"] = benchmark::Counter(terms * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(g.symbol) + (tabulated ? ", tabulated, " : ", exact, ") + instructions.Label());
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (long group = 0; group < long(sizeof kGroups / sizeof kGroups[0]); ++group)
    for (long reflections : {100L, 1000L, 5000L})
      for (long tabulated : {0L, 1L})
        for (long sse2 : {0L, 1L}) b->Args({group, reflections, tabulated, sse2});
}

} // namespace

BENCHMARK(StructureFactorTrial)->Apply(Arguments)->ArgNames({"group", "reflections", "tabulated", "sse2"});
