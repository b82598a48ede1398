// A number field whose value is read through a getter and committed through
// a setter of the shown object, for values whose object must notice a change
// (its setter ticks a clock, so cached results are recomputed), where
// WXFieldPar would write the float behind the object's back.
//
// Shown with "%f"; typed text must be wholly a number, as in every number
// field (WXField.h). The setter may go on to tell the owning panel, which
// then shows what depends on the new value.
#pragma once

#include <functional>
#include <string>

#include "gui/WXField.h"

namespace Marvane {

class WXFieldBySetter : public WXFieldParBase {
public:
  using Getter = std::function<float()>;
  using Setter = std::function<void(float)>;

  WXFieldBySetter(wxWindow* parent, const std::string& label, int id, Getter get, Setter set, int width);

  // Any thread: caches the getter's value; on the GUI thread a change is shown at once.
  void UpdateFromObject() override;
  void RefreshControls() override;
  // Sets the value held before the last commit again.
  void RestorePreviousValue() override;
  // Reads the typed number and hands it to the setter.
  void ParseInputText() override;

private:
  Getter mGet;
  Setter mSet;
  float mCached;
  float mPrevious;
};

} // namespace Marvane
