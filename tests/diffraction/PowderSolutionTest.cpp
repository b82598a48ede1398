// End to end: a structure solved from its simulated powder pattern.
#include <gtest/gtest.h>

#include "PowderSolutionExample.h"
#include "PowderTestSupport.h"
#include "TestSupport.h"
#include "refobj/Random.h"

namespace {
using namespace Marvane;
using namespace MarvaneTest;

TEST(PowderSolution, TheExampleStartsAtItsMinimum) {
  MessageCapture messages;
  CoutCapture out;
  PowderSolutionExample example = MakePowderSolutionExample();
  EXPECT_EQ(example.phase->GetReflectionCount() > 50, true);
  EXPECT_TRUE(example.pattern->IsUsingIntegratedProfiles());
  // The observed data are a copy of the calculation, so only rounding may separate the two.
  EXPECT_LT(example.pattern->GetChi2(), 1e-3f);
  EXPECT_LT(example.pattern->GetRw(), 1e-4f);
  EXPECT_LT(DistanceToTrueStructure(example), 1e-4f);
  // Only the nine coordinates are free.
  example.optimizer->PrepareParameterList();
  // More parameters than nine must be listed, which shows that fixed ones are in the list and that
  // the count below really filters.
  EXPECT_EQ(example.optimizer->GetParamList().GetParCount() > 9, true);
  long free = 0;
  for (long i = 0; i < example.optimizer->GetParamList().GetParCount(); ++i)
    if (!example.optimizer->GetParamList().GetPar(i).IsFixed()) ++free;
  EXPECT_EQ(free, 9);
}

TEST(PowderSolution, RecoversTheStructureFromItsSimulatedPattern) {
  MessageCapture messages;
  CoutCapture out;
  PowderSolutionExample example = MakePowderSolutionExample();
  ScrambleAtoms(example, 21);
  // Read after the scramble, as the reference for the improvement demanded at the end.
  const float scrambledChi2 = example.pattern->GetChi2();
  // Fatal checks: if the atoms began near a solution, a good final result would prove nothing
  // about the search.
  ASSERT_GT(DistanceToTrueStructure(example), 1.0f);
  ASSERT_GT(scrambledChi2, 1e6f);

  // A fixed seed makes the random moves, and so the outcome, repeatable.
  SeedRandom(3);
  long trials = 100000;
  example.optimizer->RunOptimization(trials, true);
  // RunOptimization counts the variable down through a reference, so zero or less means that the
  // trials were used up.
  EXPECT_LE(trials, 0);

  // The run ends on its best configuration, computed exactly again.
  EXPECT_LT(example.pattern->GetChi2(), 1e-3f * scrambledChi2);
  // The limits differ in kind: chi-squared is relative, so a start of 3e6 must fall below 3000,
  // while Rw and the distance in Angstrom are absolute.
  EXPECT_LT(example.pattern->GetRw(), 0.03f);
  EXPECT_LT(DistanceToTrueStructure(example), 0.05f);
}

} // namespace
