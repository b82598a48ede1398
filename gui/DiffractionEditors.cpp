/*
 * Fills the twin factories with the editor creators and carries the update path those editors
 * share. An update first brings the child caches up to date on the calling thread; the controls
 * are then refreshed directly on the GUI thread, or through a posted notice whose handler clears
 * the pending flag and refreshes. The data panel adds the radiation and statistics rows and
 * updates itself after user edits when computing is allowed on its thread. Failures of
 * computations made only for display become a message and a false result.
 */
#include "gui/DiffractionEditors.h"

#include <wx/msgdlg.h>

#include <exception>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "diffraction/Radiation.h"
#include "diffraction/TextureMarchDollase.h"
#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXDiffractionSingleCrystal.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternBackground.h"
#include "gui/WXPowderPatternDiffraction.h"
#include "gui/WXRadiation.h"
#include "gui/WXTextureMarchDollase.h"
#include "gui/WXZynObjBasic.h"
#include "refobj/GuiTwin.h"
#include "refobj/MarvaneException.h"

namespace Marvane {

namespace {
// A slot that holds a creator already (one installed before the start-up) keeps it.
template <class T>
void InstallIfEmpty(typename TwinFactory<T>::Function creator) {
  if (!TwinFactory<T>::IsInstalled()) TwinFactory<T>::Install(creator);
}
} // namespace

void InstallDiffractionEditors() {
  InstallIfEmpty<PowderPattern>(
      [](wxWindow* parent, PowderPattern& pattern) -> GuiTwin* { return new WXPowderPattern(parent, &pattern); });
  InstallIfEmpty<PowderPatternBackground>([](wxWindow* parent, PowderPatternBackground& background) -> GuiTwin* {
    return new WXPowderPatternBackground(parent, &background);
  });
  InstallIfEmpty<PowderPatternDiffraction>([](wxWindow* parent, PowderPatternDiffraction& phase) -> GuiTwin* {
    return new WXPowderPatternDiffraction(parent, &phase);
  });
  InstallIfEmpty<TexturePhaseMarchDollase>([](wxWindow* parent, TexturePhaseMarchDollase& phase) -> GuiTwin* {
    return new WXTexturePhaseMarchDollase(parent, &phase, &phase.GetOwner());
  });
  InstallIfEmpty<DiffractionDataSingleCrystal>(
      [](wxWindow* parent, DiffractionDataSingleCrystal& data) -> GuiTwin* {
        return new WXDiffractionSingleCrystal(parent, &data);
      });
  InstallIfEmpty<Radiation>(
      [](wxWindow* parent, Radiation& radiation) -> GuiTwin* { return new WXRadiation(parent, &radiation); });
}

void MergedUpdateNotice::RefreshOrPost(WXZynObjBasic& widget) {
  if (IsGuiThread()) {
    widget.RefreshControls();
    return;
  }
  // exchange returns the old flag, so testing and setting are one step: of three updates made
  // before the notice is handled, the first gets false and posts, the other two get true and post
  // nothing.
  if (!mPending.exchange(true)) GuiDispatcher::Instance().PostUpdateNotice(widget);
}

void WXRefinableObjWithMergedNotices::UpdateFromObject() {
  // The caches must be current before the next line, since a notice may be handled as soon as it
  // is posted.
  WXZynObj::UpdateFromObject();
  mUpdateNotice.RefreshOrPost(*this);
}

void WXRefinableObjWithMergedNotices::HandleUpdateUIEvent(wxUpdateUIEvent&) {
  // The flag is cleared before the refresh: an update arriving during the refresh then posts a new
  // notice. In the reverse order it would be dropped and the controls could stay stale.
  mUpdateNotice.Arrived();
  RefreshControls();
}

WXFieldRow::WXFieldRow(wxWindow* parent) : WXWidgetRow(parent) {
  SetSizer(mSizer, true);
  // Without this handler the pending flag would stay set after the first post, and later updates
  // from a worker would never reach the controls.
  Bind(wxEVT_UPDATE_UI, &WXFieldRow::OnUpdateNotice, this, kIdUpdateUI);
}

void WXFieldRow::AddField(WXZynObjBasic* field) {
  // The sizer only lays the field out; the child list is what updates and refreshes it, so a field
  // needs both.
  mSizer->Add(field, 0, 0, 0);
  mWidgets.Append(field);
}

void WXFieldRow::UpdateFromObject() {
  mWidgets.UpdateAllFromObjects();
  mUpdateNotice.RefreshOrPost(*this);
}

void WXFieldRow::RefreshControls() {
  if (!CheckGuiThread("WXFieldRow::RefreshControls")) return;
  mWidgets.RefreshAllControls();
}

void WXFieldRow::OnUpdateNotice(wxUpdateUIEvent&) {
  mUpdateNotice.Arrived();
  RefreshControls();
}

void WXDiffractionDataPanel::AddRadiationRow(Radiation& radiation) {
  radiation.WXCreate(this);
  // A twin that is null or no WXZynObjBasic makes the cast null, and no row is added.
  if (WXZynObjBasic* row = dynamic_cast<WXZynObjBasic*>(radiation.GetWXObj())) AddWidget(row);
}

// Following stops while the panel's members still exist, so no later edit reaches a half-destroyed
// panel.
WXDiffractionDataPanel::~WXDiffractionDataPanel() { StopFollowingUserEdits(*this); }

void WXDiffractionDataPanel::FollowEdits() { FollowUserEdits(*this); }

void WXDiffractionDataPanel::AfterUserEdit() {
  if (MayComputeOnThisThread(GetRefinableObj())) UpdateFromObject();
}

void WXDiffractionDataPanel::AddStatisticsRow() {
  wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
  const std::pair<const char*, float*> shown[] = {{"Chi^2", &mStatistics.chi2},
                                                  {"GoF", &mStatistics.goodnessOfFit},
                                                  {"Rwp", &mStatistics.weightedR},
                                                  {"Rp", &mStatistics.r}};
  for (const auto& [label, value] : shown) {
    // A plain copy, because C++17 lambdas cannot capture a structured binding; it points into
    // mStatistics, so it outlasts the local array.
    float* const shownValue = value;
    auto* field = new WXFieldBySetter(
        this, label, -1, [shownValue]() { return *shownValue; }, [shownValue](float v) { *shownValue = v; },
        value == &mStatistics.chi2 ? 100 : 70);
    row->Add(field, 0, wxALIGN_CENTER, 0);
    mWidgets.Append(field);
  }
  mInnerSizer->Add(row, 0, 0, 0);
}

bool MayComputeOnThisThread(const RefinableObj& obj) {
  // The runs are registered and finished on the GUI thread, before their
  // worker starts and after it has been joined: while none is registered
  // here, no other thread touches a library object. The object's own flag
  // covers one that takes part in an optimisation without a GUI run.
  if (!IsGuiThread()) return true;
  return !OptimizationRuns::Instance().AnyRunning() && !obj.IsInOptimization();
}

bool ComputeForDisplay(const char* what, const std::function<void()>& work) {
  std::string reason;
  try {
    work();
    return true;
  } catch (const MarvaneException& e) {
    reason = e.Message();
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "unknown error";
  }
  InformUser(std::string(what) + " could not be computed: " + reason);
  return false;
}

} // namespace Marvane
