/*
 * Builds a structure problem whose answer is known, disturbs it and measures how far it is from
 * that answer. The build runs from the crystal and its atoms to the pattern with phase and
 * background, then to observed data taken from the calculation, and last to the optimiser that
 * works on the pattern. The vectors atoms and truePositions are filled side by side, and the
 * distance check relies on equal indices meaning the same atom. Scrambling writes to the very Atom
 * objects the crystal holds, so nothing has to be rebuilt afterwards.
 */
#include "PowderSolutionExample.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "PowderTestSupport.h"
#include "diffraction/DiffractionParTypes.h"
#include "refobj/Units.h"
#include "refobj/vector/ZynVector.h"
#include "structure/ScatteringPower.h"
#include "structure/Scatterer.h"

namespace MarvaneTest {

using namespace Marvane;

namespace {
struct Site {
  const char* name;
  const char* element;
  float biso;
  float x, y, z;
};

// The known structure: three independent atoms on general positions.
const Site kSites[] = {
    {"Br1", "Br", 1.2f, 0.213f, 0.134f, 0.371f},
    {"S1", "S", 1.0f, 0.634f, 0.412f, 0.121f},
    {"O1", "O", 1.5f, 0.871f, 0.689f, 0.412f},
};
} // namespace

PowderSolutionExample MakePowderSolutionExample() {
  PowderSolutionExample e;
  e.crystal = std::make_unique<Crystal>(5.6f, 7.1f, 8.3f, float(90 * kDegToRadDouble), float(104 * kDegToRadDouble),
                                        float(90 * kDegToRadDouble), "P 1 21/c 1");
  e.crystal->SetName("Example");
  e.crystal->SetUseDynamicalOccupancyCorrection(0);
  for (const Site& s : kSites) {
    auto* power = new ScatteringPowerAtom(s.element, s.element, s.biso);
    e.crystal->AddScatteringPower(power);
    auto* atom = new Atom(s.x, s.y, s.z, s.name, power);
    e.crystal->AddScatterer(atom);
    e.atoms.push_back(atom);
    e.truePositions.push_back({s.x, s.y, s.z});
  }

  // Cu K-alpha1, 5 to 60 degrees in steps of 0.02 degree.
  e.pattern = std::make_unique<PowderPattern>();
  e.pattern->SetName("Example pattern");
  e.pattern->SetWavelength("CuA1");
  // (60 - 5) / 0.02 gives 2750 steps, and one more point closes the range at 60 degrees.
  const unsigned long points = 2751;
  e.pattern->Set2ThetaRange(float(5 * kDegToRadDouble), float(0.02 * kDegToRadDouble), points);

  e.phase = new PowderPatternDiffraction();
  e.phase->SetName("Example phase");
  // The phase is added before the background, so index 0 in the scale factor calls below means the
  // phase.
  e.pattern->AddPowderPatternComponent(*e.phase);
  e.phase->SetCrystal(*e.crystal);
  e.phase->SetProfileParameters(PowderPatternDiffraction::kPseudoVoigt, 1.5e-5f, 0, 0, 0.5f, 0);
  e.phase->GenHKLFullSpace();

  e.background = new PowderPatternBackground();
  e.background->SetName("Example background");
  e.background->SetInterpPoints(Vec({float(5 * kDegToRadDouble), float(30 * kDegToRadDouble), float(60 * kDegToRadDouble)}),
                                Vec({80.f, 50.f, 40.f}));
  e.pattern->AddPowderPatternComponent(*e.background);

  // The observed pattern: the calculated one, its strongest peak at 20000 counts.
  e.pattern->SetScaleFactor(0, 1.f);
  // Read from the phase alone, so that the background does not enter the search for the maximum.
  const ZynVector<float>& phaseOnly = e.phase->GetPowderPatternCalc();
  float strongest = 0;
  for (long i = 0; i < phaseOnly.Size(); ++i) strongest = std::max(strongest, phaseOnly(i));
  // A strongest value of 4, for example, gives a factor of 5000. The background of 40 to 80 counts
  // comes on top of the scaled peaks.
  e.pattern->SetScaleFactor(0, 20000.f / strongest);
  // Must follow the final scale factor: observed data taken earlier would not match the
  // calculation, and the true structure would no longer be the minimum.
  e.pattern->SetPowderPatternObs(e.pattern->GetPowderPatternCalc());

  // Only the atomic coordinates move.
  e.optimizer = std::make_unique<MonteCarloObj>("Example optimisation");
  e.optimizer->AddRefinedObject(*e.pattern);
  // Fix everything first, then free the translations; in the reverse order the coordinates would
  // end up fixed too.
  e.optimizer->FixAllParameters();
  e.optimizer->SetParametersFixed(gParTypeTranslation, false);
  // Chi-squared starts near 3e6 for scrambled atoms: the hottest world must
  // accept such steps, the coldest only refine.
  e.optimizer->SetParallelTempering(MonteCarloObj::kExponential, 1e6f, 0.01f, MonteCarloObj::kExponential, 8, 0.125f);
  // The unique_ptr members make the struct move-only. The raw pointers stay valid in the caller's
  // object because the heap objects they point to do not move.
  return e;
}

void ScrambleAtoms(PowderSolutionExample& example, unsigned seed) {
  for (Atom* atom : example.atoms) {
    // A linear congruential step that relies on unsigned wrap-around. Bits 8 to 23 become the
    // coordinate, since the lowest bits of such a generator repeat quickly. With 32-bit unsigned,
    // seed 21 gives 1698996010, then 17567 after shift and mask, so x is about 0.268. Results lie
    // in [0, 1), and the sequence runs on from atom to atom.
    seed = seed * 1103515245u + 12345u;
    atom->SetX(float((seed >> 8) & 0xffff) / 65536.f);
    seed = seed * 1103515245u + 12345u;
    atom->SetY(float((seed >> 8) & 0xffff) / 65536.f);
    seed = seed * 1103515245u + 12345u;
    atom->SetZ(float((seed >> 8) & 0xffff) / 65536.f);
  }
}

namespace {
// Distance (Angstrom) between two fractional positions, over the lattice translations.
float LatticeDistance(const Crystal& crystal, float dx, float dy, float dz) {
  // Drops whole cells from each difference, leaving -0.5 to 0.5: sites at 0.95 and 0.05 differ by
  // 0.9, which becomes -0.1.
  dx -= std::round(dx);
  dy -= std::round(dy);
  dz -= std::round(dz);
  // Converts the three values in place, from cell fractions to orthogonal lengths.
  crystal.FracToOrth(dx, dy, dz);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
} // namespace

float DistanceToTrueStructure(const PowderSolutionExample& example) {
  const Crystal& crystal = *example.crystal;
  const SpaceGroup& group = crystal.GetSpaceGroup();
  float best = std::numeric_limits<float>::max();
  // The three bits of shift select the half-cell moves: 5 is binary 101, so x and z move by 0.5
  // and y stays.
  for (int shift = 0; shift < 8; ++shift) {
    const float sx = (shift & 1) ? 0.5f : 0.f, sy = (shift & 2) ? 0.5f : 0.f, sz = (shift & 4) ? 0.5f : 0.f;
    // One shift has to serve the whole structure, so the worst atom decides. Letting each atom
    // choose its own shift would accept wrong relative positions.
    float worst = 0;
    for (size_t a = 0; a < example.atoms.size(); ++a) {
      const Atom& atom = *example.atoms[a];
      const ZynMatrix<float> copies = group.GetSymmetricPositions(atom.GetX(), atom.GetY(), atom.GetZ());
      float nearest = std::numeric_limits<float>::max();
      for (long r = 0; r < copies.RowCount(); ++r) {
        const std::array<float, 3>& t = example.truePositions[a];
        nearest = std::min(nearest, LatticeDistance(crystal, copies(r, 0) + sx - t[0], copies(r, 1) + sy - t[1],
                                                    copies(r, 2) + sz - t[2]));
      }
      worst = std::max(worst, nearest);
    }
    // If one shift leaves atoms 0.01 and 0.8 away and another 0.02 and 0.03, the results 0.8 and
    // 0.03 compete and 0.03 is kept.
    best = std::min(best, worst);
  }
  return best;
}

} // namespace MarvaneTest
