// The editors of the diffraction data: their installation in the core's twin
// factories, and what their commands share.
//
// InstallDiffractionEditors puts the creators of WXPowderPattern,
// WXPowderPatternBackground, WXPowderPatternDiffraction,
// WXTexturePhaseMarchDollase, WXDiffractionSingleCrystal and WXRadiation in
// the factories of their classes (InstallGuiTwins calls it first, so the
// base panels never take these slots).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "gui/GuiServices.h"
#include "gui/WXRefinableObj.h"

class wxBoxSizer;
class wxWindow;

namespace Marvane {

class RefinableObj;
class WXZynObjBasic;

void InstallDiffractionEditors();

// Whether a data object's results may be computed on the calling thread:
// always, except on the GUI thread while an optimisation moves the object on
// its own thread (the library objects carry no locks; that thread updates
// the editors itself at each new best configuration).
bool MayComputeOnThisThread(const RefinableObj& obj);

// The agreement statistics a data editor shows, as it last computed them.
struct AgreementStatistics {
  float chi2 = 0;
  float goodnessOfFit = 0;
  float weightedR = 0;
  float r = 0;
};
// The row of a data editor's statistics: "Chi^2" (100 pixels wide), "GoF",
// "Rwp", "Rp" (70), centred in the row. Text typed there changes only the
// shown copy, which the next update replaces. The fields are appended to
// fields, for the panel's child list.
wxBoxSizer* MakeStatisticsRow(wxWindow* panel, AgreementStatistics& statistics, std::vector<WXZynObjBasic*>& fields);

// One update notice at a time for a widget that the optimisation thread
// updates: a notice on its way covers every update made before the GUI
// thread handles it, so a fast run never floods the event queue.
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

// The refinable-object panel of the diffraction editors: its updates from
// another thread post one merged notice (above) instead of one each.
class WXRefinableObjWithMergedNotices : public WXRefinableObj {
public:
  using WXRefinableObj::WXRefinableObj;
  // Any thread: the children cache; then a refresh or the merged notice.
  void UpdateFromObject() override;
  void HandleUpdateUIEvent(wxUpdateUIEvent& event) override;

private:
  MergedUpdateNotice mUpdateNotice;
};

// A message box titled "Error" saying that the file cannot be opened.
void ShowCannotOpenFile(wxWindow* parent, const std::string& path, bool forWriting);
// Rejected input: a message box titled "Whooops" with the exclamation icon.
void ShowRefusal(wxWindow* parent, const std::string& text);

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

// Runs a computation whose results are only shown (statistics, the graph's
// data), on whatever thread updates the editor. A failure must not escape
// an update (it would break the panel being built, or the optimisation that
// updates it): it is told through the user-message hook and false returned.
bool ComputeForDisplay(const char* what, const std::function<void()>& work);

} // namespace Marvane
