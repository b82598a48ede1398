// The profile sums of a crystalline phase in every vector form the processor
// has: the same calculated and integrated patterns as the SSE2 form to float
// rounding, and rows added whole (with their padding) only where that leaves
// every sum as it is, infinite intensities included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PowderTestSupport.h"
#include "TestSupport.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "refobj/InstructionSet.h"
#include "structure/CrystalTestSupport.h"

namespace {
using namespace Marvane;
using namespace MarvaneTest;

struct Phase {
  std::unique_ptr<Crystal> crystal;
  std::unique_ptr<PowderPattern> pattern;
  PowderPatternDiffraction* phase = nullptr;  // owned by the pattern
};

// CsCl-type atoms in a larger orthorhombic cell (many reflections), on a
// pattern from 10 to 70 degrees, so that some rows cross its end; Cl's
// Biso is given.
Phase MakePhase(float chlorineBiso) {
  CrystalTest::Quiet quiet;
  Phase p;
  p.crystal = CrystalTest::MakeCrystal(7.9f, 8.6f, 9.3f, "P m m m");
  CrystalTest::AddAtom(*p.crystal, "Cs", CrystalTest::AddPower(*p.crystal, "Cs", "Cs", 1.0f), 0.1f, 0.2f, 0.3f);
  CrystalTest::AddAtom(*p.crystal, "Cl", CrystalTest::AddPower(*p.crystal, "Cl", "Cl", chlorineBiso), 0.5f, 0.5f,
                       0.5f);
  p.pattern = std::make_unique<PowderPattern>();
  p.pattern->SetWavelength(1.5406f);
  p.pattern->Set2ThetaRange(float(10 * kDeg), float(0.02 * kDeg), 3000);
  p.phase = new PowderPatternDiffraction();
  p.pattern->AddPowderPatternComponent(*p.phase);
  p.phase->SetCrystal(*p.crystal);
  p.phase->GenHKLFullSpace();
  p.pattern->SetPowderPatternObs(ZynVector<float>(3000) = 1.f);
  return p;
}

float LargestAbs(const ZynVector<float>& v) {
  float largest = 0;
  for (long i = 0; i < v.Size(); ++i) largest = std::max(largest, std::fabs(v(i)));
  return largest;
}

} // namespace

TEST(PowderPatternInstructionSets, EveryFormGivesTheSseTwoPatternsToFloatRounding) {
  const std::vector<InstructionSet> wider = WiderInstructionSets();
  if (wider.empty()) GTEST_SKIP() << "this processor has only the SSE2 form";
  RestoreInstructionSet restore;
  CoutCapture out;
  MessageCapture messages;
  UseInstructionSet(InstructionSet::kSse2);
  Phase reference = MakePhase(1.2f);
  const ZynVector<float> calc0 = reference.phase->GetPowderPatternCalc();
  const ZynVector<float> integrated0 = *reference.phase->GetPowderPatternIntegratedCalc().first;
  ASSERT_GT(reference.phase->GetReflectionCount(), 100);
  ASSERT_GT(integrated0.Size(), 50);
  for (InstructionSet set : wider) {
    UseInstructionSet(set);
    SCOPED_TRACE(InstructionSetName(set));
    Phase p = MakePhase(1.2f);
    const ZynVector<float>& calc = p.phase->GetPowderPatternCalc();
    const ZynVector<float>& integrated = *p.phase->GetPowderPatternIntegratedCalc().first;
    ASSERT_EQ(calc0.Size(), calc.Size());
    ASSERT_EQ(integrated0.Size(), integrated.Size());
    const float calcTolerance = 1e-5f * LargestAbs(calc0), integratedTolerance = 1e-5f * LargestAbs(integrated0);
    for (long q = 0; q < calc.Size(); ++q) EXPECT_NEAR(calc0(q), calc(q), calcTolerance) << q;
    for (long j = 0; j < integrated.Size(); ++j) EXPECT_NEAR(integrated0(j), integrated(j), integratedTolerance) << j;
  }
}

// A Biso of -2000 makes the high-angle intensities infinite (or not a
// number). Each reflection then reaches the points of its own row and the
// intervals of its own integrated profile, and nothing beyond them.
TEST(PowderPatternInstructionSets, NonFiniteIntensitiesReachOnlyTheirOwnPointsAndIntervals) {
  SCOPED_TRACE(InstructionSetName(ActiveInstructionSet()));
  CoutCapture out;
  MessageCapture messages;
  Phase p = MakePhase(-2000.f);
  const ZynVector<float>& calc = p.phase->GetPowderPatternCalc();  // brings the table up to date
  const ZynVector<float>& intensity = p.phase->GetIntensity();
  long finite = 0, nonFinite = 0;
  for (long i = 0; i < intensity.Size(); ++i) (std::isfinite(intensity(i)) ? finite : nonFinite)++;
  ASSERT_GT(finite, 10);
  ASSERT_GT(nonFinite, 10);

  // Reflections at one angle share one row: each row is taken once, with the
  // group's summed intensity (the rows of one group are the same).
  const long points = long(p.pattern->GetPointCount());
  const ZynMatrix<float>& table = p.phase->GetReflectionProfiles();
  const long g = p.phase->GetProfileHalfWidth();
  const ZynVector<float>& theta = p.phase->GetBraggAngles();
  std::vector<double> expected(size_t(points), 0.0);
  std::vector<long> groupLast(size_t(p.phase->GetReflectionCount()));
  for (long f = 0; f < p.phase->GetReflectionCount();) {
    long end = f + 1;
    while (end < p.phase->GetReflectionCount() && theta(end) <= theta(f) + 0.00001f) ++end;
    float sum = 0;
    for (long i = f; i < end; ++i) sum += intensity(i);
    for (long c = 0; c < table.ColCount(); ++c) {
      const long q = p.phase->GetProfileCentres()(f) - g + c;
      if (q >= 0 && q < points) expected[size_t(q)] += double(sum) * table(f, c);
    }
    for (long i = f; i < end; ++i) groupLast[size_t(i)] = end - 1;
    f = end;
  }
  for (long q = 0; q < points; ++q) {
    const double e = expected[size_t(q)];
    if (std::isnan(e)) EXPECT_TRUE(std::isnan(calc(q))) << q;
    else if (std::isinf(e)) EXPECT_EQ(e, calc(q)) << q;
    else EXPECT_NEAR(e, calc(q), 1e-4 * std::fabs(e) + 1e-6) << q;
  }

  // The integrated pattern: each group through its last reflection's profile.
  const ZynVector<float>& integrated = *p.phase->GetPowderPatternIntegratedCalc().first;
  std::vector<double> expectedIntegrated(size_t(integrated.Size()), 0.0);
  for (long f = 0; f < p.phase->GetIntegratedProfileCount();) {
    const long last = groupLast[size_t(f)];
    float sum = 0;
    for (long i = f; i <= last; ++i) sum += intensity(i);
    const PowderPatternDiffraction::IntegratedProfile profile = p.phase->GetIntegratedProfile(last);
    for (long j = 0; j < profile.count && profile.firstInterval + j < integrated.Size(); ++j)
      expectedIntegrated[size_t(profile.firstInterval + j)] += double(sum) * profile.values[j];
    f = last + 1;
  }
  long nonFiniteIntervals = 0;
  for (long j = 0; j < integrated.Size(); ++j) {
    const double e = expectedIntegrated[size_t(j)];
    nonFiniteIntervals += !std::isfinite(e);
    if (std::isnan(e)) EXPECT_TRUE(std::isnan(integrated(j))) << j;
    else if (std::isinf(e)) EXPECT_EQ(e, integrated(j)) << j;
    else EXPECT_NEAR(e, integrated(j), 1e-4 * std::fabs(e) + 1e-6) << j;
  }
  EXPECT_GT(nonFiniteIntervals, 0);
  EXPECT_LT(nonFiniteIntervals, integrated.Size());
}
