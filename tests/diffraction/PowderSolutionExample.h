// A small structure solution from a powder pattern, set up in code: a
// crystal in P 1 21/c 1 with three independent atoms, its simulated X-ray
// powder pattern (Cu K-alpha1, 5-60 degrees 2theta, integrated profiles), a
// background and a parallel-tempering optimiser that refines only the atomic
// coordinates; 100000 trials solve it.
//
// MakePowderSolutionExample builds everything at the known (true)
// structure; the observed pattern is the calculated one, so the cost is at
// its minimum there. ScrambleAtoms moves the atoms away, and
// MatchesTrueStructure tells whether the atoms are back on their sites up to
// the symmetry of the group and its permitted origin shifts.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refobj/optim/MonteCarloObj.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"

namespace MarvaneTest {

struct PowderSolutionExample {
  // Declared in this order so that they are destroyed optimiser first,
  // then the pattern (with its components), then the crystal.
  std::unique_ptr<Marvane::Crystal> crystal;
  std::unique_ptr<Marvane::PowderPattern> pattern;
  Marvane::PowderPatternDiffraction* phase = nullptr;  // owned by the pattern
  Marvane::PowderPatternBackground* background = nullptr;  // owned by the pattern
  std::unique_ptr<Marvane::MonteCarloObj> optimizer;
  std::vector<Marvane::Atom*> atoms;  // owned by the crystal
  std::vector<std::array<float, 3>> truePositions;
};

// Everything at the true structure, the observed pattern simulated from it.
PowderSolutionExample MakePowderSolutionExample();

// Puts every atom at a pseudo-random position drawn from seed.
void ScrambleAtoms(PowderSolutionExample& example, unsigned seed);

// Largest distance (Angstrom) between a true site and the nearest symmetric
// copy of the corresponding atom, minimised over the origin shifts that
// leave P 21/c unchanged (0 or 1/2 along each axis).
float DistanceToTrueStructure(const PowderSolutionExample& example);

} // namespace MarvaneTest
