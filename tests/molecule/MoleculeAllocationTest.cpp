// A molecule's share of an optimisation trial: atoms or orientation moved,
// then its scattering components refreshed and its restraint cost
// evaluated. Once built, none of this may allocate. The global allocation
// functions of this test binary count the allocations made while a counter
// is armed.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "MoleculeTestSupport.h"
#include "molecule/Molecule.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* CountedAllocation(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
} // namespace

void* operator new(std::size_t size) { return CountedAllocation(size); }
void* operator new[](std::size_t size) { return CountedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace Marvane;

namespace {

TEST(MoleculeAllocation, CounterSeesAllocations) {
  gAllocations = 0;
  gCounting = true;
  std::string* s = new std::string(100, 'x');
  gCounting = false;
  delete s;
  EXPECT_EQ(gAllocations.load(), 2);
}

TEST(MoleculeAllocation, ComponentsAndCostAllocateNothing) {
  MoleculeTest::CrystalWithPowers world;
  Molecule& m = world.NewMolecule("Chain");
  std::vector<MolAtom*> atoms;
  for (int i = 0; i < 20; ++i)
    atoms.push_back(&m.AddAtom(1.3f * i, 0.8f * (i % 2), 0.1f * i, i % 5 ? world.carbon : nullptr,
                               "A" + std::to_string(i), false));
  for (int i = 0; i + 1 < 20; ++i) m.AddBond(*atoms[i], *atoms[i + 1], 1.5f, 0.01f, 0.05f, 1, false);
  for (int i = 0; i + 2 < 20; ++i) m.AddBondAngle(*atoms[i], *atoms[i + 1], *atoms[i + 2], 2, 0.02f, 0.05f, false);
  for (int i = 0; i + 3 < 20; ++i)
    m.AddDihedralAngle(*atoms[i], *atoms[i + 1], *atoms[i + 2], *atoms[i + 3], 3, 0.02f, 0.05f, false);
  m.GetScatteringComponentList();
  world.crystal->GetScatteringComponentList();
  RefinablePar& x5 = *m.GetPar(std::string("A5_x"));
  RefinablePar& q1 = *m.GetPar(std::string("ChainQ1"));
  gAllocations = 0;
  gCounting = true;
  float sum = 0;
  for (int t = 0; t < 100; ++t) {
    x5.MoveTo(6.5f + 0.01f * t);
    q1.MoveTo(0.001f * t);
    sum += m.GetScatteringComponentList()(5).mX;
    sum += m.EvalLogLikelihood();
  }
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_TRUE(std::isfinite(sum));
}

} // namespace
