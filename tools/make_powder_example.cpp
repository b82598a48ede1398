// Writes the bundled powder example: a small P 1 21/c 1 structure (Br, S, O
// on general positions), its X-ray powder pattern simulated by this program
// (Cu K-alpha1, 5-60 degrees 2theta, strongest peak 20000 counts)
// with counting noise added, the atoms moved away from their sites, and a
// parallel-tempering optimiser that refines the atomic coordinates.
//
//   make_powder_example examples/powder/example.xml
#include <cmath>
#include <cstdint>
#include <iostream>

#include "PowderSolutionExample.h"
#include "refobj/InstructionSet.h"
#include "refobj/MarvaneException.h"
#include "xml/SaveAll.h"

namespace {
// Gaussian counting noise of standard deviation sqrt(I), from a fixed seed so
// that the example is the same at every generation.
ZynVector<float> WithCountingNoise(const ZynVector<float>& calc, uint32_t seed) {
  auto uniform = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return (double(seed >> 8) + 0.5) / double(1u << 24);
  };
  ZynVector<float> noisy(calc.Size());
  for (long i = 0; i < calc.Size(); ++i) {
    const double gauss = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
    noisy(i) = float(std::max(0.0, std::round(calc(i) + gauss * std::sqrt(std::max(0.f, calc(i))))));
  }
  return noisy;
}
} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_powder_example output.xml" << std::endl;
    return 2;
  }
  // The SSE2 forms of the hot loops, which every x86-64 processor has: the
  // wider forms may round a last bit differently, and a rounded count would
  // then make the file depend on the machine that generated it.
  Marvane::UseInstructionSet(Marvane::InstructionSet::kSse2);
  try {
    MarvaneTest::PowderSolutionExample example = MarvaneTest::MakePowderSolutionExample();
    example.pattern->SetPowderPatternObs(WithCountingNoise(example.pattern->GetPowderPatternCalc(), 2026));
    MarvaneTest::ScrambleAtoms(example, 21);
    Marvane::SaveAllToXMLFile(argv[1]);
  } catch (const Marvane::MarvaneException&) {
    return 1;
  }
  return 0;
}
