/*
 * Implements the settings, value changes and GUI field of a parameter that refers to a float
 * stored elsewhere. The value setters tick the attached clock, write through the pointer and then
 * let ApplyLimits clamp or wrap the result. Display values are the stored ones times the display
 * scale, so the display setters divide by it. Changing limits or flags ticks the clock but leaves
 * the value as it is, even when it lies outside the new range.
 */
#include "refobj/RefinablePar.h"

#include <iostream>

#include "refobj/MarvaneException.h"
#include "refobj/vector/ConsoleText.h"

namespace Marvane {

Restraint::Restraint() : mpType(gParTypeRoot) {}

Restraint::Restraint(const RefParType* type) : mpType(type) {}

// The move step starts as 1% of the range: limits 0 and 2 give 0.02. The starting value isn't
// clamped, and no clock is attached until AttachClock is called.
RefinablePar::RefinablePar(const std::string& name, float* value, float min, float max,
                           const RefParType* type, long derivativeStepModel, bool limited, bool fixed,
                           bool used, bool periodic, float displayScale, float period)
    : Restraint(type),
      mName(name),
      mpValue(value),
      mMin(min),
      mMax(max),
      mIsLimited(limited),
      mIsFixed(fixed),
      mIsUsed(used),
      mIsPeriodic(periodic),
      mPeriod(period),
      mMoveStep((max - min) * 0.01f),
      mDerivativeStepModel(derivativeStepModel),
      mDisplayScale(displayScale) {}

// The copy drives the same float and ticks the same clock as the original, so both must outlive
// it. Its GUI field starts as null, since a field shared by two parameters would be deleted twice.
RefinablePar::RefinablePar(const RefinablePar& other)
    : Restraint(other),
      mName(other.mName),
      mpValue(other.mpValue),
      mMin(other.mMin),
      mMax(other.mMax),
      mIsLimited(other.mIsLimited),
      mIsFixed(other.mIsFixed),
      mIsUsed(other.mIsUsed),
      mIsPeriodic(other.mIsPeriodic),
      mPeriod(other.mPeriod),
      mMoveStep(other.mMoveStep),
      mDerivativeStep(other.mDerivativeStep),
      mDerivativeStepModel(other.mDerivativeStepModel),
      mDisplayScale(other.mDisplayScale),
      mHasClock(other.mHasClock),
      mpClock(other.mpClock) {}

RefinablePar::~RefinablePar() { WXDelete(); }

void RefinablePar::CopySettingsFrom(const RefinablePar& other) {
  mName = other.mName;
  mMin = other.mMin;
  mMax = other.mMax;
  mIsLimited = other.mIsLimited;
  mIsFixed = other.mIsFixed;
  mIsUsed = other.mIsUsed;
  mIsPeriodic = other.mIsPeriodic;
  mPeriod = other.mPeriod;
  mMoveStep = other.mMoveStep;
  mDerivativeStep = other.mDerivativeStep;
  mDerivativeStepModel = other.mDerivativeStepModel;
  mDisplayScale = other.mDisplayScale;
}

// Works on fixed parameters too, unlike ShiftBy and MoveTo, and ticks even when the value stays
// the same.
void RefinablePar::SetValue(float value) {
  TickClock();
  *mpValue = value;
  ApplyLimits();
}

void RefinablePar::SetDisplayValue(const float& value) {
  TickClock();
  *mpValue = value / mDisplayScale;
  ApplyLimits();
}

void RefinablePar::SetLimited(bool limited) {
  mIsLimited = limited;
  TickClock();
}

void RefinablePar::SetUsed(bool used) {
  mIsUsed = used;
  TickClock();
}

void RefinablePar::SetPeriodic(bool periodic, float period) {
  mIsPeriodic = periodic;
  mPeriod = period;
  TickClock();
}

void RefinablePar::SetDisplayMin(float value) {
  mMin = value / mDisplayScale;
  TickClock();
}

void RefinablePar::SetDisplayMax(float value) {
  mMax = value / mDisplayScale;
  TickClock();
}

// The limits are taken around the present value: 1.5 with -0.5 and 0.5 gives 1 to 2. They are in
// internal units, and SetLimited does the tick.
void RefinablePar::SetRelativeLimits(float dmin, float dmax) {
  mMin = *mpValue + dmin;
  mMax = *mpValue + dmax;
  SetLimited(true);
}

// Model 0 uses the step as it is; other models scale it by the value, so 1e-5 at a value of 200
// gives 0.002. A product of zero is replaced, because a zero step can't give a finite difference.
float RefinablePar::GetDerivativeStep() const {
  if (mDerivativeStepModel == 0) return mDerivativeStep;
  const float step = mDerivativeStep * *mpValue;
  return step == 0 ? 1e-8f : step;
}

void RefinablePar::SetDerivativeStep(float step) {
  mDerivativeStep = step;
  TickClock();
}

void RefinablePar::Print() const {
  ConsoleText out;
  Print(out);
}

void RefinablePar::Print(ConsoleText& out) const {
  out << mName << " : " << GetDisplayValue() << " Fixed:" << mIsFixed << " Periodic:" << mIsPeriodic
      << " Limited:" << mIsLimited << " Min:" << GetDisplayMin() << " Max:" << GetDisplayMax()
      << " Step:" << mMoveStep << '\n';
}

GuiTwin* RefinablePar::WXCreate(wxWindow* parent) {
  if (mpGuiField != nullptr)
    throw MarvaneException("RefinablePar::WXCreate():" + mName + " WXFieldRefPar already exists !");
  mpGuiField = TwinFactory<RefinablePar>::Create(parent, *this);
  return mpGuiField;
}

// The pointer is cleared before the delete, so that a field whose destructor reaches back here
// finds none and isn't deleted again.
void RefinablePar::WXDelete() {
  GuiTwin* field = mpGuiField;
  mpGuiField = nullptr;
  delete field;
}

} // namespace Marvane
