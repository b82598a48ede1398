/*
 * Edits one set of single-crystal reflection data: menus to save, simulate and import reflections,
 * a button for the crystal, and a row of agreement statistics. The constructor builds the
 * controls, binds the commands to their handlers and then calls UpdateFromObject. That method
 * computes the statistics if the current thread may do so and leaves the rest to the base class,
 * while RefreshControls puts the crystal's name on its button. Commands that compute or import
 * reflections require a crystal first and run under RunShowingErrors.
 */
#include "gui/WXDiffractionSingleCrystal.h"

#include <wx/filedlg.h>

#include <iostream>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "gui/DialogProvider.h"
#include "gui/DiffractionEditors.h"
#include "gui/GuiDispatcher.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXFieldBySetter.h"
#include "gui/WXRadiation.h"
#include "gui/WXRegistry.h"
#include "refobj/Units.h"
#include "structure/Crystal.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {

// Static objects of one file are constructed in the order of their declarations, so the ids are
// drawn from the counter in this order.
const UniqueWindowId gSaveIobsIcalcId;
const UniqueWindowId gSaveFcalcId;
const UniqueWindowId gSimulateId;
const UniqueWindowId gImportIobsId;
const UniqueWindowId gImportIobsSigmaId;
const UniqueWindowId gImportJanaId;
const UniqueWindowId gRadiationMenuId;
const UniqueWindowId gCrystalFieldId;

} // namespace

WXDiffractionSingleCrystal::WXDiffractionSingleCrystal(wxWindow* parent, DiffractionDataSingleCrystal* data)
    : WXDiffractionDataPanel(parent, data), mData(data) {
  ShowNameAsTopLevelObject();

  mMenuBar->AppendMenu("File", kIdFirstMenu);
  mMenuBar->AppendMenuItem(kIdFirstMenu, gSaveIobsIcalcId, "Save HKL Iobs Icalc (text)");
  mMenuBar->AppendMenuItem(kIdFirstMenu, gSaveFcalcId, "Save HKL Fcalc (text)");
  mMenuBar->AppendMenuItem(kIdFirstMenu, gSimulateId, "Simulation mode (generate HKL list)");
  mMenuBar->AppendMenuItem(kIdFirstMenu, gImportIobsId, "Import HKL Iobs");
  mMenuBar->AppendMenuItem(kIdFirstMenu, gImportIobsSigmaId, "Import HKL Iobs Sigma");
  mMenuBar->AppendMenuItem(kIdFirstMenu, gImportJanaId, "Import Jana M91");
  AppendRadiationMenu(*mMenuBar, gRadiationMenuId);

  AddRadiationRow(data->GetRadiation());

  // RefreshControls uses mCrystalField without a null test, so the field has to exist before the
  // first refresh.
  mCrystalField = new WXFieldChoice(this, gCrystalFieldId, "Crystal:", 300);
  AddWidget(mCrystalField);

  AddMaxSinThetaOvLambdaField(*data);

  AddStatisticsRow();

  Bind(wxEVT_MENU, &WXDiffractionSingleCrystal::OnMenuSaveHKLIobsIcalc, this, gSaveIobsIcalcId);
  Bind(wxEVT_MENU, &WXDiffractionSingleCrystal::OnMenuSaveHKLFcalc, this, gSaveFcalcId);
  Bind(wxEVT_MENU, &WXDiffractionSingleCrystal::OnMenuSimulate, this, gSimulateId);
  // The three imports share one handler, which tells them apart by the event's id.
  for (int id : {gImportIobsId.Value(), gImportIobsSigmaId.Value(), gImportJanaId.Value()})
    Bind(wxEVT_MENU, &WXDiffractionSingleCrystal::OnMenuImport, this, id);
  // Binds a range of ids with both ends included, hence the count minus one.
  Bind(wxEVT_MENU, &WXDiffractionSingleCrystal::OnMenuSetRadiation, this, RadiationMenuItemId(0),
       RadiationMenuItemId(kRadiationMenuItemCount - 1));
  Bind(wxEVT_BUTTON, &WXDiffractionSingleCrystal::OnChooseCrystal, this, gCrystalFieldId);

  UpdateFromObject();
  Layout();
  FollowEdits();
}

void WXDiffractionSingleCrystal::ComputeStatistics() {
  // Filled separately and copied at the end: if a getter throws, mStatistics keeps its former
  // values.
  AgreementStatistics computed;
  // Without a crystal nothing can be computed: every statistic is 0.
  if (mData->HasCrystal()) {
    computed.chi2 = mData->GetChi2();
    const long observed = mData->GetIobs().Size();
    // Chi2 per observed reflection: 300 over 150 reflections gives 2. With none observed the
    // result is 0 instead of a division by zero.
    computed.goodnessOfFit = observed != 0 ? computed.chi2 / static_cast<float>(observed) : 0;
    computed.weightedR = mData->GetRw();
    computed.r = mData->GetR();
  }
  mStatistics = computed;
}

void WXDiffractionSingleCrystal::UpdateFromObject() {
  // Typed text still sits in the controls, which other threads must not touch, so only the GUI
  // thread commits it.
  if (IsGuiThread()) CommitPendingUserInput();
  // If this thread may not compute now, mStatistics keeps the result of the last computation.
  if (MayComputeOnThisThread(*mData))
    ComputeForDisplay("The single-crystal data's statistics", [this]() { ComputeStatistics(); });
  WXDiffractionDataPanel::UpdateFromObject();
}

// Without a crystal the button keeps its present text. The thread check comes first because even
// reading the control's text is an access to it.
void WXDiffractionSingleCrystal::RefreshControls() {
  if (!CheckGuiThread("WXDiffractionSingleCrystal::RefreshControls")) return;
  // Setting a button's label lays it out anew: only when it changes.
  if (mData->HasCrystal() && mCrystalField->GetControlText() != mData->GetCrystal().GetName())
    mCrystalField->SetChoiceText(mData->GetCrystal().GetName());
  WXRefinableObj::RefreshControls();
}

// ---------------------------------------------------------------- commands

namespace {

// The commands that compute need the crystal; data read from a file may have none.
bool HasCrystalOrSay(const DiffractionDataSingleCrystal& data, wxWindow* parent) {
  // The refusal is shown here, so a caller that gets false has only to return.
  if (data.HasCrystal()) return true;
  ShowRefusal(parent, "These data have no crystal yet: choose one with the \"Crystal:\" button first.");
  return false;
}

} // namespace

void WXDiffractionSingleCrystal::OnMenuSaveHKLIobsIcalc(wxCommandEvent&) {
  CommitPendingUserInput();
  std::string path;
  if (!Dialogs().AskFile(this, "Choose a file", "*.txt", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, path)) return;
  // Checked after the file is chosen: without a crystal the path is dropped and nothing is
  // written.
  if (!HasCrystalOrSay(*mData, this)) return;
  RunShowingErrors(this, [&]() { mData->WriteHklIobsIcalcFile(path); });
}

void WXDiffractionSingleCrystal::OnMenuSaveHKLFcalc(wxCommandEvent&) {
  CommitPendingUserInput();
  if (!HasCrystalOrSay(*mData, this)) return;
  RunShowingErrors(this, [this]() {
    // The scattering components are printed only after SaveToChosenFile returns true.
    if (SaveToChosenFile(this, "*.txt", "WXDiffractionSingleCrystal::OnMenuSaveHKLFcalc()",
                         [this](std::ostream& out) { mData->PrintFhklDetail(out); }))
      mData->GetCrystal().GetScatteringComponentList().Print();
  });
}

void WXDiffractionSingleCrystal::OnMenuSimulate(wxCommandEvent&) {
  CommitPendingUserInput();
  std::string text = "50";
  if (!Dialogs().AskText(this, "Theta Max", "Enter maximum Theta (degrees)", text)) return;
  const double thetaMax = ParseLeadingDouble(text);
  const std::vector<std::string> methods = {"all reflections (keep Friedel&Bijvoet mates)", "only unique reflections"};
  int method = 0;
  if (!Dialogs().AskSingleChoice(this, "Choose method", "Choose method for Reflection generation", methods,
                                 wxDefaultSize, method) ||
      method < 0)
    return;
  if (!HasCrystalOrSay(*mData, this)) return;
  // The angle is converted from degrees to radians: an answer of 50 becomes about 0.873. Choice 1
  // in the list, the unique reflections, is passed as true.
  RunShowingErrors(this, [&]() { mData->GenHKLFullSpace(static_cast<float>(thetaMax * kDegToRadDouble), method == 1); });
}

void WXDiffractionSingleCrystal::OnMenuImport(wxCommandEvent& event) {
  // Ends with a notice before a file is asked for, so the code below deals with just the other two
  // imports.
  if (event.GetId() == gImportJanaId) {
    Dialogs().ShowMessage(this, "Jana M91 reflection files cannot be read: use \"Import HKL Iobs\" or \"Import HKL Iobs Sigma\".",
                          "Import Jana M91", wxOK | wxICON_INFORMATION);
    return;
  }
  std::string path;
  if (!Dialogs().AskFile(this, "Choose file to import from", "*.*", wxFD_OPEN | wxFD_FILE_MUST_EXIST, path)) return;
  std::string text = "50";
  if (!Dialogs().AskText(this, "Number of reflections", "Enter The number of reflections to import", text)) return;
  const long count = ParseLeadingLong(text);
  // An entry of 0 or -5 stops here, before the data are touched; the message quotes the text as
  // typed.
  if (count < 1) {
    ShowRefusal(this, "The number of reflections to import must be at least 1 (not \"" + text + "\").");
    return;
  }
  if (!HasCrystalOrSay(*mData, this)) return;
  const bool withSigma = event.GetId() == gImportIobsSigmaId;
  RunShowingErrors(this, [&]() {
    if (withSigma) mData->ImportHklIobsSigma(path, count, 0);
    else mData->ImportHklIobs(path, count, 0);
  });
}

void WXDiffractionSingleCrystal::OnMenuSetRadiation(wxCommandEvent& event) {
  CommitPendingUserInput();
  if (!ApplyRadiationMenuItem(event.GetId(), *mData, this)) return;
  UpdateFromObject();
}

void WXDiffractionSingleCrystal::OnChooseCrystal(wxCommandEvent&) {
  CommitPendingUserInput();
  int index = -1;
  Crystal* crystal = PickFromRegistry(gCrystalList, this, "Choose a Crystal Structure:", index);
  // Without a pick the data keep the crystal they had.
  if (crystal == nullptr) return;
  mData->SetCrystal(*crystal);
  // The statistics depend on the crystal, so they are brought up to date together with the
  // button's text.
  UpdateFromObject();
}

} // namespace Marvane
