// The geometrical sums in every vector form the processor has: the same F as
// the SSE2 form to float rounding, and the tabulated sums equal to the table
// entries of the whole-step phases over several blocks of reflections, with
// negative indices and an odd number of positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ScatteringDataTestSupport.h"
#include "TestSupport.h"
#include "refobj/InstructionSet.h"

using namespace Marvane;
using namespace SfTest;
using MarvaneTest::RestoreInstructionSet;

namespace {


struct Computed {
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<TestData> data;
  std::vector<Atom*> atoms;
};

// The number of reflections: two whole blocks of 128 and a part of a third
// whose length is not a whole number of four-entry look-ups.
constexpr long kReflections = 301;

// Seven atoms of two elements at fixed pseudo-random positions, each with
// its own occupancy, the first
// kReflections reflections of the list up to theta = 0.8, computed in the set
// now in use.
Computed Compute(const std::string& symbol, bool tabulated) {
  Computed c;
  c.crystal = CrystalTest::MakeCrystal(9.1f, 10.3f, 11.7f, symbol);
  c.crystal->SetUseDynamicalOccupancyCorrection(0);
  Quiet quiet;
  ScatteringPowerAtom* carbon = CrystalTest::AddPower(*c.crystal, "C", "C", 1.1f);
  ScatteringPowerAtom* iron = CrystalTest::AddPower(*c.crystal, "Fe", "Fe", 0.7f);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.02f, 0.98f);
  for (int i = 0; i < 7; ++i)
    c.atoms.push_back(CrystalTest::AddAtom(*c.crystal, "A" + std::to_string(i), i % 3 == 0 ? iron : carbon,
                                           unit(random), unit(random), unit(random), 0.4f + 0.08f * float(i)));
  c.data = std::make_unique<TestData>();
  c.data->SetCrystal(*c.crystal);
  c.data->GenHKLFullSpace(0.8f, false);
  const std::vector<std::array<int, 3>> all = c.data->Indices();
  if (all.size() > size_t(kReflections))
    SetList(*c.data, std::vector<std::array<int, 3>>(all.begin(), all.begin() + kReflections));
  if (tabulated) c.data->EnterOptimization(true);
  c.data->GetFhklSquared();
  return c;
}

float LargestAbs(const ZynVector<float>& re, const ZynVector<float>& im) {
  float largest = 0;
  for (long i = 0; i < re.Size(); ++i) largest = std::max({largest, std::fabs(re(i)), std::fabs(im(i))});
  return largest;
}

} // namespace

TEST(StructureFactorInstructionSets, EveryFormGivesTheSseTwoResultToFloatRounding) {
  const std::vector<InstructionSet> wider = MarvaneTest::WiderInstructionSets();
  if (wider.empty()) GTEST_SKIP() << "this processor has only the SSE2 form";
  RestoreInstructionSet restore;
  // Centric and acentric, centred, and an inversion centre off the origin.
  for (const char* symbol : {"P 1", "P -1", "P 1 21/c 1", "P n m a", "I a -3 d", "P n n n :1"}) {
    for (bool tabulated : {false, true}) {
      SCOPED_TRACE(std::string(symbol) + (tabulated ? ", tabulated" : ", exact"));
      UseInstructionSet(InstructionSet::kSse2);
      const Computed reference = Compute(symbol, tabulated);
      const ZynVector<float>& re0 = reference.data->GetFhklReal();
      const ZynVector<float>& im0 = reference.data->GetFhklImag();
      ASSERT_EQ(kReflections, re0.Size());
      const float tolerance = 1e-5f * LargestAbs(re0, im0);
      for (InstructionSet set : wider) {
        UseInstructionSet(set);
        SCOPED_TRACE(InstructionSetName(set));
        const Computed c = Compute(symbol, tabulated);
        const ZynVector<float>& re = c.data->GetFhklReal();
        const ZynVector<float>& im = c.data->GetFhklImag();
        ASSERT_EQ(re0.Size(), re.Size());
        long differing = 0;
        for (long i = 0; i < re.Size(); ++i) {
          EXPECT_NEAR(re0(i), re(i), tolerance) << i;
          EXPECT_NEAR(im0(i), im(i), tolerance) << i;
          differing += re0(i) != re(i) || im0(i) != im(i);
        }
        RecordProperty(std::string(symbol) + (tabulated ? "_tabulated_" : "_exact_") + InstructionSetName(set) +
                           "_differing",
                       int(differing));
      }
    }
  }
}

// In whichever form this run uses (the binary also runs forced to SSE2).
TEST(StructureFactorInstructionSets, TabulatedSumsAreTheTableEntriesOfTheWholeStepPhases) {
  for (const char* symbol : {"P 1", "P -1"}) {
    SCOPED_TRACE(std::string(symbol) + ", " + InstructionSetName(ActiveInstructionSet()));
    const bool centric = std::string(symbol) == "P -1";
    const Computed c = Compute(symbol, true);
    const TestData& data = *c.data;
    const long n = data.GetReflectionCount();
    ASSERT_EQ(kReflections, n);
    for (const ScatteringPower* power : c.crystal->GetScatteringPowerRegistry()) {
      // This power's atoms: three iron (an odd count), four carbon.
      std::vector<const Atom*> atoms;
      for (const Atom* atom : c.atoms)
        if (atom->GetScatteringPower() == power) atoms.push_back(atom);
      SCOPED_TRACE(power->GetName() + ", " + std::to_string(atoms.size()) + " atoms");
      const ZynVector<float>& re = *data.GetGeometricalRealTable().Find(power);
      const ZynVector<float>& im = *data.GetGeometricalImagTable().Find(power);
      for (long i = 0; i < n; ++i) {
        double expectedRe = 0, expectedIm = 0;
        for (const Atom* atom : atoms) {
          const long step = kSinCosTableSize;
          const long phase = long(data.GetH()(i)) * std::lrint(step * atom->GetX()) +
                             long(data.GetK()(i)) * std::lrint(step * atom->GetY()) +
                             long(data.GetL()(i)) * std::lrint(step * atom->GetZ());
          const long index = ((phase % step) + step) % step;
          const double population = atom->GetOccupancy();
          if (centric) {
            expectedRe += 2 * population * GetTabulatedCos()[index];  // the inversion doubles the population
          } else {
            expectedRe += population * GetTabulatedCosSin()[index].mCos;
            expectedIm += population * GetTabulatedCosSin()[index].mSin;
          }
        }
        EXPECT_NEAR(expectedRe, re(i), 1e-6 * atoms.size()) << i;
        if (centric) EXPECT_EQ(0.f, im(i)) << i;
        else EXPECT_NEAR(expectedIm, im(i), 1e-6 * atoms.size()) << i;
      }
    }
  }
}
