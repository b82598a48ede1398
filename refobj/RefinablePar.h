// Restraints and refinable parameters.
//
// A RefinablePar points at a float inside the object that owns it and adds
// what an optimiser needs to move that float safely: a type, limits,
// periodicity, fixed/used flags, move and derivative steps, the display scale
// (degrees for angles) and a clock ticked on every change.
#pragma once

#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "refobj/GuiTwin.h"
#include "refobj/RefParType.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/Units.h"

class ConsoleText;

namespace Marvane {

class XMLZynTag;

// Anything that adds a penalty to an object's cost.
class Restraint {
public:
  Restraint();
  explicit Restraint(const RefParType* type);
  virtual ~Restraint() = default;
  virtual const RefParType* GetType() const { return mpType; }
  virtual void SetType(const RefParType* type) { mpType = type; }
  // The penalty (minus log-likelihood); 0 here.
  virtual float EvalLogLikelihood() const { return 0; }

protected:
  Restraint(const Restraint&) = default;
  Restraint& operator=(const Restraint&) = default;

private:
  const RefParType* mpType;
};

class RefinablePar : public Restraint {
public:
  RefinablePar(const std::string& name, float* value, float min, float max, const RefParType* type,
               long derivativeStepModel = 0, bool limited = true, bool fixed = false, bool used = true,
               bool periodic = false, float displayScale = 1, float period = 1);
  // Copies everything but the GUI field.
  RefinablePar(const RefinablePar& other);
  RefinablePar& operator=(const RefinablePar&) = delete;
  ~RefinablePar() override;

  // Copies the settings (not the type, value pointer, clock or GUI field); ticks nothing.
  void CopySettingsFrom(const RefinablePar& other);

  // Value access (internal units unless "Display").
  float GetValue() const { return *mpValue; }
  const float* GetPointer() const { return mpValue; }
  void SetValue(float value);
  float GetDisplayValue() const { return *mpValue * mDisplayScale; }
  void SetDisplayValue(const float& value);
  // Nothing when fixed; else tick, add delta, apply limits.
  void ShiftBy(float delta) {
    if (mIsFixed) return;
    TickClock();
    *mpValue += delta;
    ApplyLimits();
  }
  // ShiftBy, the clock collected in batch instead of ticked (ClockTickBatch).
  void ShiftBy(float delta, ClockTickBatch& batch) {
    if (mIsFixed) return;
    *mpValue += delta;
    ApplyLimits();
    if (mHasClock) batch.Add(*mpClock);
  }
  // SetValue, the clock collected in batch, and only when the value it leaves
  // differs from the one before (bit for bit): restoring a saved set then
  // ticks only what changed since it was saved.
  void SetValue(float value, ClockTickBatch& batch) {
    const float before = *mpValue;
    *mpValue = value;
    ApplyLimits();
    if (mHasClock && std::memcmp(&before, mpValue, sizeof before) != 0) batch.Add(*mpClock);
  }
  // Nothing when fixed or when value is the current value (or either is NaN).
  void MoveTo(float value) {
    if (mIsFixed || value == *mpValue || std::isnan(value) || std::isnan(*mpValue)) return;
    TickClock();
    *mpValue = value;
    ApplyLimits();
  }

  std::string GetName() const { return mName; }
  void SetName(const std::string& name) { mName = name; }
  bool IsFixed() const { return mIsFixed; }
  void SetFixed(bool fixed) { mIsFixed = fixed; }
  bool IsLimited() const { return mIsLimited; }
  void SetLimited(bool limited);
  bool IsUsed() const { return mIsUsed; }
  void SetUsed(bool used);
  bool IsPeriodic() const { return mIsPeriodic; }
  void SetPeriodic(bool periodic, float period = 1);
  float GetPeriod() const { return mPeriod; }
  float GetMin() const { return mMin; }
  float GetMax() const { return mMax; }
  float GetDisplayMin() const { return mMin * mDisplayScale; }
  float GetDisplayMax() const { return mMax * mDisplayScale; }
  void SetDisplayMin(float value);
  void SetDisplayMax(float value);
  void SetRelativeLimits(float dmin, float dmax);
  float GetMoveStep() const { return mMoveStep; }
  void SetMoveStep(float step) { mMoveStep = step; }
  float GetDerivativeStep() const;
  void SetDerivativeStep(float step);
  long GetDerivStepModel() const { return mDerivativeStepModel; }
  float GetDisplayScale() const { return mDisplayScale; }
  void SetDisplayScale(float scale) { mDisplayScale = scale; }
  void AttachClock(RefinableObjClock& clock) {
    mpClock = &clock;
    mHasClock = true;
  }
  RefinableObjClock* GetClock() const { return mpClock; }
  void TickClock() {
    if (mHasClock) mpClock->Tick();
  }

  // One line on standard output; or the line at the end of out, in the
  // notation out is in (a fresh ConsoleText's default one).
  void Print() const;
  void Print(ConsoleText& out) const;

  // The "Par" element, under the given name or the parameter's own.
  void XMLOutput(std::ostream& os, const std::string& name, int indent) const;
  void XMLOutput(std::ostream& os, int indent) const;
  // Applies a "Par" element whose start tag was just read, up to its end tag.
  // What reading does with a value outside the limits it read: clamp it, or
  // keep it and widen the limits to hold it.
  enum class ValueOutsideLimits { Clamp, WidenLimits };
  void XMLInput(std::istream& is, const XMLZynTag& tag, ValueOutsideLimits outside = ValueOutsideLimits::Clamp);

  // GUI field.
  GuiTwin* WXCreate(wxWindow* parent);
  GuiTwin* WXGet() const { return mpGuiField; }
  void WXDelete();
  void WXDetach() { mpGuiField = nullptr; }

private:
  // Clamp when limited; else wrap once into [0, period] when periodic.
  void ApplyLimits() {
    if (mIsLimited) {
      if (!(*mpValue <= mMax)) *mpValue = mMax;
      if (mMin > *mpValue) *mpValue = mMin;
    } else if (mIsPeriodic) {
      if (*mpValue > mPeriod) *mpValue -= mPeriod;
      if (!(*mpValue >= 0)) *mpValue += mPeriod;
    }
  }

  std::string mName;
  float* mpValue;
  float mMin;
  float mMax;
  bool mIsLimited;
  bool mIsFixed;
  bool mIsUsed;
  bool mIsPeriodic;
  float mPeriod;
  float mMoveStep;
  float mDerivativeStep = 1e-5f;
  long mDerivativeStepModel;
  float mDisplayScale;
  bool mHasClock = false;
  RefinableObjClock* mpClock = nullptr;
  GuiTwin* mpGuiField = nullptr;
};

} // namespace Marvane
