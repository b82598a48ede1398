// A small thing to optimise in the run tests: two parameters limited to
// 0..10, starting at (9, 9), whose cost is the squared distance from (3, 4).
// It can be made slow (a pause at each cost) or made to fail (a library
// exception at the n-th cost), and it counts its costs.
#pragma once

#include <atomic>
#include <string>

#include "refobj/RefinableObj.h"

namespace MarvaneTest {

class QuadraticObject : public Marvane::RefinableObj {
public:
  explicit QuadraticObject(const std::string& name);
  const std::string& GetClassName() const override;
  float EvalLogLikelihood() const override;

  float mX = 9;
  float mY = 9;
  mutable std::atomic<long> mEvaluations{0};
  std::atomic<long> mFailAtEvaluation{-1};  // -1: never
  std::atomic<int> mMicrosecondsPerCost{0};
};

} // namespace MarvaneTest
