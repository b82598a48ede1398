// What the editors of the diffraction data share, and their installation in
// the core's twin factories.
//
// InstallDiffractionEditors puts the creators of WXPowderPattern,
// WXPowderPatternBackground, WXPowderPatternDiffraction,
// WXTexturePhaseMarchDollase, WXDiffractionSingleCrystal and WXRadiation in
// the factories of their classes (InstallGuiTwins calls it first, so the
// base panels never take these slots; a slot that holds a creator already
// keeps it).
//
// During an optimisation the worker thread updates these editors at every
// new best configuration, which early in a run happens many times a second:
// each panel and row therefore posts one update notice at a time
// (MergedUpdateNotice), and a notice on its way covers every update made
// before the GUI thread handles it.
#pragma once

#include <wx/sizer.h>

#include <atomic>
#include <functional>
#include <string>

#include "gui/GuiServices.h"
#include "gui/WXFieldBySetter.h"
#include "gui/WXRefinableObj.h"
#include "gui/WXWidgetRow.h"
#include "gui/editors/EditorSupport.h"  // ShowRefusal, SaveToChosenFile

namespace Marvane {

class Radiation;
class RefinableObj;

void InstallDiffractionEditors();

// Whether a data object's results may be computed on the calling thread.
// On a run's worker (which updates the editors of its own objects at each
// new best configuration): always. On the GUI thread: only while no run is
// going and the object is not being optimised. The library objects carry no
// locks, and data that a run does not optimise may still share a crystal
// (its atoms, its caches) with data that it does.
bool MayComputeOnThisThread(const RefinableObj& obj);

// Runs a computation whose results are only shown (statistics, the graph's
// data), on whatever thread updates the editor. A failure must not escape
// an update (it would break the panel being built, or the optimisation that
// updates it): it is told through the user-message hook and false returned.
bool ComputeForDisplay(const char* what, const std::function<void()>& work);

// Runs a command's library call; a library (or any) exception is shown to
// the user ("Error" message box), whose program keeps running. True when it
// ran through.
template <class Work>
bool RunShowingErrors(wxWindow* parent, Work&& work) {
  try {
    work();
    return true;
  } catch (...) {
    ShowCaughtException(parent);
    return false;
  }
}

// ---------------------------------------------------------------- updates

class MergedUpdateNotice {
public:
  // After the widget's caches were updated: on the GUI thread the widget
  // refreshes at once; elsewhere its notice 6007 is posted unless one is
  // pending already.
  void RefreshOrPost(WXZynObjBasic& widget);
  // On the GUI thread, when the widget's notice arrives (before it refreshes).
  void Arrived() { mPending = false; }

private:
  std::atomic<bool> mPending{false};
};

// The refinable-object panel of the diffraction editors.
class WXRefinableObjWithMergedNotices : public WXRefinableObj {
public:
  using WXRefinableObj::WXRefinableObj;
  // Any thread: the children cache; then a refresh or the merged notice.
  void UpdateFromObject() override;
  void HandleUpdateUIEvent(wxUpdateUIEvent& event) override;

private:
  MergedUpdateNotice mUpdateNotice;
};

// A row of fields that is one widget (the radiation row, a texture-phase
// row): its own child list and horizontal sizer, refreshed as a whole.
class WXFieldRow : public WXWidgetRow {
public:
  explicit WXFieldRow(wxWindow* parent);
  // Any thread: the fields cache; then a refresh or the merged notice.
  void UpdateFromObject() override;
  // GUI thread: every field in order.
  void RefreshControls() override;

protected:
  // Appends a field at the right end (proportion 0, no flags, no border).
  void AddField(WXZynObjBasic* field);

private:
  void OnUpdateNotice(wxUpdateUIEvent& event);
  MergedUpdateNotice mUpdateNotice;
};

// ---------------------------------------------------------------- data panels

// The agreement statistics a data editor shows, as it last computed them.
struct AgreementStatistics {
  float chi2 = 0;
  float goodnessOfFit = 0;
  float weightedR = 0;
  float r = 0;
};

// What the powder-pattern and single-crystal editors have in common: the
// radiation row, the "Max Sin(theta)/lambda:" field and the row of the
// statistics "Chi^2", "GoF", "Rwp", "Rp". What they show is computed from
// the values of other objects too (the crystal, the components, the
// corrections): every edit the user commits anywhere updates them, as the
// graph's "&Update" does, except while a run goes (MayComputeOnThisThread;
// data being optimised are updated by their run, and all are updated once
// the last run has ended).
class WXDiffractionDataPanel : public WXRefinableObjWithMergedNotices, public UserEditFollower {
public:
  using WXRefinableObjWithMergedNotices::WXRefinableObjWithMergedNotices;
  ~WXDiffractionDataPanel() override;

protected:
  // The end of a derived constructor: from now on the panel follows the
  // user's edits.
  void FollowEdits();
  // The radiation's twin, made by its factory with this panel as parent.
  void AddRadiationRow(Radiation& radiation);
  // The limit is committed through the data's setter, so the next
  // calculation uses it; then (as after any edit) the panel shows the
  // statistics computed with it.
  template <class Data>
  void AddMaxSinThetaOvLambdaField(Data& data) {
    AddWidget(new WXFieldBySetter(
        this, "Max Sin(theta)/lambda:", -1, [&data]() { return data.GetMaxSinThetaOvLambda(); },
        [&data](float value) { data.SetMaxSinThetaOvLambda(value); }, 50));
  }
  // "Chi^2" (100 pixels wide), "GoF", "Rwp", "Rp" (70), centred in their
  // row. Text typed there changes only the shown copy, which the next
  // update replaces.
  void AddStatisticsRow();

  AgreementStatistics mStatistics;

private:
  void AfterUserEdit() override;
};

} // namespace Marvane
