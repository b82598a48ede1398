/*
 * Keeps a cached copy of an object's value between the object's getter and setter and a text
 * control. An update fills the cache and raises the refresh flag; the refresh takes the flag down
 * and writes the text. A commit goes the other way, from the typed text through the setter and
 * back into the cache. mCacheLock covers both stored values and is released before the setter runs
 * or the control is written.
 */
#include "gui/WXFieldBySetter.h"

#include <cmath>
#include <utility>

#include "gui/GuiDispatcher.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {
// A NaN next to a NaN is no change (a NaN never equals itself).
bool SameValue(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
} // namespace

WXFieldBySetter::WXFieldBySetter(wxWindow* parent, const std::string& label, int id, Getter get, Setter set,
                                 int width)
    : WXFieldParBase(parent, label, id, width, kUsualFixedText), mGet(std::move(get)), mSet(std::move(set)) {
  mCached = mPrevious = mGet();
}

void WXFieldBySetter::UpdateFromObject() {
  const float value = mGet();
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    if (SameValue(value, mCached)) return;
    mCached = value;
    SetNeedsRefresh();
  }
  if (IsGuiThread()) RefreshControls();
}

void WXFieldBySetter::RefreshControls() {
  if (!CheckGuiThread("WXFieldBySetter::RefreshControls") || !TakeNeedsRefresh()) return;
  float value;
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    value = mCached;
  }
  WriteControlText(FormatFixed(value));
}

void WXFieldBySetter::RestorePreviousValue() {
  float previous;
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    previous = mPrevious;
  }
  mSet(previous);
  UpdateFromObject();
}

void WXFieldBySetter::ParseInputText() {
  float typed;
  const bool read = ReadTypedNumber(typed, [this]() {
    const float kept = mGet();
    std::lock_guard<std::mutex> lock(mCacheLock);
    mCached = kept;
    return FormatFixed(kept);
  });
  if (!read) return;
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    // Read before the setter runs, so that RestorePreviousValue can hand back the replaced value:
    // with 2 in the object and 3 typed, mPrevious becomes 2.
    mPrevious = mGet();
  }
  mSet(typed);
  // The field shows what the object holds now (a setter may keep another value).
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    mCached = mGet();
    SetNeedsRefresh();
  }
  RefreshControls();
}

} // namespace Marvane
