// A small component with a fixed pattern, for the powder-pattern tests, and a
// capture of the user-message hook.
#pragma once

#include <string>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternComponent.h"
#include "tests/VecSupport.h"
#include "refobj/MarvaneException.h"
#include "refobj/Units.h"

namespace MarvaneTest {

// The setters store data and tick a clock, and the Calc methods copy or sum that data only when
// their result is out of date. Public counters and the recorded limit let a test see which calls
// the pattern made.
class FixedComponent : public Marvane::PowderPatternComponent {
public:
  FixedComponent(const std::string& name, bool scalable, const std::vector<float>& pattern = {}) {
    SetName(name);
    mIsScalable = scalable;
    // Linked before the first SetPattern, so that ticks of the input clock reach the master clock
    // that the Calc methods compare with.
    GetMasterClock().AddChild(mClockInput);
    SetPattern(pattern);
  }
  void SetPattern(const std::vector<float>& pattern) {
    mPattern.Resize(static_cast<long>(pattern.size()));
    for (long i = 0; i < mPattern.Size(); ++i) mPattern(i) = pattern[i];
    mClockInput.Tick();
  }
  void SetVariance(const std::vector<float>& variance) {
    mVariance.Resize(static_cast<long>(variance.size()));
    for (long i = 0; i < mVariance.Size(); ++i) mVariance(i) = variance[i];
    // The call itself sets the flag, even for an empty vector, whereas the integration below goes
    // by the size of mVariance.
    mHasVariance = true;
    mClockInput.Tick();
  }
  void SetReflectionLimits(const std::vector<long>& first, const std::vector<long>& last) {
    mFirst.Resize(static_cast<long>(first.size()));
    mLast.Resize(static_cast<long>(last.size()));
    for (long i = 0; i < mFirst.Size(); ++i) mFirst(i) = first[i];
    for (long i = 0; i < mLast.Size(); ++i) mLast(i) = last[i];
    mHasLimits = true;
    // Ticks the limits clock and not the input clock, so new limits do not make the calculated
    // pattern out of date.
    mReflectionLimitsClock.Tick();
  }

  bool HasPowderPatternCalcVariance() const override { return mHasVariance; }
  void CalcPowderPattern() const override {
    // Strictly newer is required, so equal clocks lead to a recalculation. The count below
    // therefore rises only for real work, not for cached results.
    if (mCalculatedPatternClock > GetMasterClock()) return;
    ++mCalcCount;
    mPowderPatternCalc = mPattern;
    mPowderPatternCalcVariance = mVariance;
    mCalculatedPatternClock.Tick();
  }
  void CalcPowderPatternIntegrated() const override {
    if (mIntegratedPatternClock > GetMasterClock()) return;
    // Brings the point-by-point result up to date as well; it may return at once, as it has its
    // own clock.
    CalcPowderPattern();
    // The component must already belong to a pattern, because the intervals come from the parent.
    const Marvane::PowderPattern& pattern = *GetParentPowderPattern();
    const ZynVector<long>& first = pattern.GetIntegrationIntervalFirst();
    const ZynVector<long>& last = pattern.GetIntegrationIntervalLast();
    mPowderPatternIntegratedCalc.Resize(first.Size());
    // Without a variance the integrated one is emptied, so no old values remain from an earlier
    // run.
    mPowderPatternIntegratedCalcVariance.Resize(mVariance.Size() > 0 ? first.Size() : 0);
    for (long l = 0; l < first.Size(); ++l) {
      float sum = 0, variance = 0;
      // Both ends are included: an interval from 10 to 12 over the values 1, 2 and 4 sums to 7.
      // The ends must lie inside mPattern, and a last below first gives 0.
      for (long i = first(l); i <= last(l); ++i) {
        sum += mPattern(i);
        if (mVariance.Size() > 0) variance += mVariance(i);
      }
      mPowderPatternIntegratedCalc(l) = sum;
      if (mVariance.Size() > 0) mPowderPatternIntegratedCalcVariance(l) = variance;
    }
    mIntegratedPatternClock.Tick();
    mIntegratedVarianceClock.Tick();
  }
  void GetReflectionPointLimits(const ZynVector<long>*& first, const ZynVector<long>*& last) const override {
    // Null tells the caller that no limits were set. Otherwise the pointers lead to members, valid
    // only as long as this component.
    first = mHasLimits ? &mFirst : nullptr;
    last = mHasLimits ? &mLast : nullptr;
  }
  void SetMaxSinThetaOvLambda(float max) override { mMaxSinThetaOvLambda = max; }
  void PrepareForOptimization() override { ++mPrepareCount; }

  // Mutable because the const CalcPowderPattern increments it.
  mutable int mCalcCount = 0;
  int mPrepareCount = 0;
  // Stays at -1 until SetMaxSinThetaOvLambda is called.
  float mMaxSinThetaOvLambda = -1;

private:
  ZynVector<float> mPattern;
  ZynVector<float> mVariance;
  bool mHasVariance = false;
  ZynVector<long> mFirst;
  ZynVector<long> mLast;
  bool mHasLimits = false;
  Marvane::RefinableObjClock mClockInput;
};

// Collects the texts passed to the user-message hook while it lives.
class MessageCapture {
public:
  MessageCapture() : mOld(Marvane::gUserMessageHook) {
    // The store is shared by all captures, so starting a new one also discards the texts of one
    // that is still alive.
    Messages().clear();
    Marvane::gUserMessageHook = &Store;
  }
  // Puts back the hook found at construction, so nested captures must end in reverse order, as
  // local variables do.
  ~MessageCapture() { Marvane::gUserMessageHook = mOld; }
  // A copy would restore the hook a second time, possibly over a newer one.
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  const std::vector<std::string>& messages() const { return Messages(); }

private:
  // Store is static and has no object to write to, so the texts are kept in a function-local
  // static.
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }
  static void Store(const std::string& text) { Messages().push_back(text); }
  Marvane::UserMessageHook mOld;
};

} // namespace MarvaneTest
