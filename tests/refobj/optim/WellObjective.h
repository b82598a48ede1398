// Small synthetic objectives for the optimiser tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "refobj/RefinableObj.h"

namespace MarvaneTest {

// A quadratic well: cost = sum of (x_i - centre_i)^2 over n parameters in
// [0, 10] (move step 0.1), minimum 0 at the centres. Counts the calls the
// optimiser makes, and runs an optional probe at every cost evaluation.
class Well : public Marvane::RefinableObj {
public:
  explicit Well(const std::string& name, int n = 3, float start = 8.f) : mValues(n, start), mCentres(n) {
    SetName(name);
    for (int i = 0; i < n; ++i) {
      mCentres[i] = 2.f + 1.5f * i;
      Marvane::RefinablePar par(name + "_x" + std::to_string(i), &mValues[i], 0, 10, Marvane::gParTypeRoot);
      par.AttachClock(GetMasterClock());
      AddPar(par);
    }
  }
  const std::string& GetClassName() const override {
    static const std::string name("Well");
    return name;
  }
  float CostOf(const float* values) const {
    float sum = 0;
    for (std::size_t i = 0; i < mCentres.size(); ++i) sum += (values[i] - mCentres[i]) * (values[i] - mCentres[i]);
    return sum;
  }
  float EvalLogLikelihood() const override {
    ++mEvalCount;
    if (mProbe) mProbe();
    return CostOf(mValues.data());
  }
  void EnterOptimization(bool allow, bool second) override {
    ++mEnterCount;
    RefinableObj::EnterOptimization(allow, second);
  }
  void LeaveOptimization() override {
    ++mLeaveCount;
    RefinableObj::LeaveOptimization();
  }
  void OnNewBestConfig() override { ++mNewBestCount; }

  std::vector<float> mValues;
  std::vector<float> mCentres;
  mutable long mEvalCount = 0;
  int mEnterCount = 0;
  int mLeaveCount = 0;
  int mNewBestCount = 0;
  std::function<void()> mProbe;
};

// An object without parameters whose cost is whatever the test says.
class Constant : public Marvane::RefinableObj {
public:
  explicit Constant(const std::string& name, float cost = 5.f) : mCost(cost) { SetName(name); }
  float EvalLogLikelihood() const override {
    ++mEvalCount;
    if (mProbe) mProbe();
    return mCost;
  }
  float mCost;
  mutable long mEvalCount = 0;
  std::function<void()> mProbe;
};

} // namespace MarvaneTest
