// A molecule's share of one optimisation trial: one atom moved, then the
// scattering components refreshed and the restraint cost evaluated. A chain
// of 30 atoms with its bonds, bond angles and dihedral angles.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <memory>
#include <string>
#include <vector>

#include "molecule/Molecule.h"
#include "structure/Crystal.h"

namespace {

struct ChainMolecule {
  std::unique_ptr<Marvane::Crystal> crystal;
  // Points to an object handed to the crystal, so it is usable only while the crystal lives.
  Marvane::Molecule* molecule = nullptr;
};

ChainMolecule MakeChain() {
  MarvaneBench::QuietConsole quiet;
  ChainMolecule c;
  c.crystal = std::make_unique<Marvane::Crystal>(12.f, 13.f, 14.f, "P 21/c");
  auto* carbon = new Marvane::ScatteringPowerAtom("C", "C", 1.0f);
  c.crystal->AddScatteringPower(carbon);
  c.molecule = new Marvane::Molecule(*c.crystal, "Chain");
  c.crystal->AddScatterer(c.molecule);
  std::vector<Marvane::MolAtom*> atoms;
  // A zigzag whose neighbours are sqrt(1.25^2 + 0.8^2 + 0.05^2) = 1.485 apart, close to the 1.5 of
  // the bonds below.
  for (int i = 0; i < 30; ++i)
    atoms.push_back(&c.molecule->AddAtom(1.25f * i, 0.8f * (i % 2), 0.05f * i, carbon, "C" + std::to_string(i), false));
  // The loop bounds give 29 bonds, 28 bond angles and 27 dihedral angles for the 30 atoms.
  for (int i = 0; i + 1 < 30; ++i) c.molecule->AddBond(*atoms[i], *atoms[i + 1], 1.5f, 0.01f, 0.05f, 1, false);
  for (int i = 0; i + 2 < 30; ++i)
    c.molecule->AddBondAngle(*atoms[i], *atoms[i + 1], *atoms[i + 2], 2, 0.02f, 0.05f, false);
  for (int i = 0; i + 3 < 30; ++i)
    c.molecule->AddDihedralAngle(*atoms[i], *atoms[i + 1], *atoms[i + 2], *atoms[i + 3], 3, 0.02f, 0.05f, false);
  // Computes the component list once here, outside the timed loop and while the console is still
  // quiet.
  c.molecule->GetScatteringComponentList();
  return c;
}

} // namespace

static void BM_MoleculeComponentsAndCostAfterMovingOneAtom(benchmark::State& state) {
  ChainMolecule c = MakeChain();
  // The name comes from the atom name "C12" given in MakeChain; the loop reads component 12 to
  // match.
  Marvane::RefinablePar& x = *c.molecule->GetPar(std::string("C12_x"));
  const float x0 = x.GetValue();
  int t = 0;
  for (auto _ : state) {
    // The offset runs from 0.001 to 0.099 and back to 0, so each trial really moves the atom, yet
    // it never drifts away.
    x.MoveTo(x0 + 0.001f * (++t % 100));
    benchmark::DoNotOptimize(c.molecule->GetScatteringComponentList()(12).mX);
    benchmark::DoNotOptimize(c.molecule->EvalLogLikelihood());
  }
}
BENCHMARK(BM_MoleculeComponentsAndCostAfterMovingOneAtom);
