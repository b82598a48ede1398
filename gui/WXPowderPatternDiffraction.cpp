/*
 * Assembles the editor of one phase on top of the generic object panel and carries out its two
 * commands. The base constructors have already made the name field, menu bar and inner sizer, so
 * the constructor adds its own widgets to them and binds the handlers last. From then on
 * RefreshControls brings the phase's state to the screen, while the handlers work on mPhase
 * directly and first commit text still being typed.
 */
#include "gui/WXPowderPatternDiffraction.h"

#include <wx/filedlg.h>
#include <wx/sizer.h>

#include <fstream>

#include "diffraction/PowderPatternDiffraction.h"
#include "gui/DialogProvider.h"
#include "gui/DiffractionEditors.h"
#include "gui/GuiDispatcher.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRegistry.h"
#include "gui/WXTextureMarchDollase.h"
#include "refobj/MarvaneException.h"
#include "structure/Crystal.h"

namespace Marvane {
namespace {
const UniqueWindowId gCrystalFieldId;
const UniqueWindowId gSaveFcalcId;
} // namespace

WXPowderPatternDiffraction::WXPowderPatternDiffraction(wxWindow* parent, PowderPatternDiffraction* phase)
    : WXRefinableObjWithMergedNotices(parent, phase), mPhase(phase) {
  mNameField->SetForegroundColour(wxColour(0, 255, 0));
  mMenuBar->AppendMenu("Object", kIdFirstMenu);
  mMenuBar->AppendMenuItem(kIdFirstMenu, gSaveFcalcId, "Save HKL Fcalc");

  mCrystalField = new WXFieldChoice(this, gCrystalFieldId, "Crystal:", 300);
  AddWidget(mCrystalField);

  wxBoxSizer* profile = new wxBoxSizer(wxHORIZONTAL);
  const std::pair<const char*, int> profileFields[] = {{"U", 90}, {"V", 90}, {"W", 90}, {"Eta0", 50}, {"Eta1", 50}};
  for (const auto& [name, width] : profileFields) {
    RefinablePar* par = phase->GetPar(name);
    // A name for which the phase has no parameter gets no field; the remaining fields close up in
    // the same order.
    if (par == nullptr) continue;
    auto* field = new WXFieldRefPar(this, std::string(name) + ":", par, width, true, true);
    profile->Add(field, 0, 0, 0);
    // The sizer places the field in the row, while mWidgets makes it a child of the panel that
    // updates pass through. Both entries are needed.
    mWidgets.Append(field);
  }
  mInnerSizer->Add(profile, 0, 0, 0);

  // The cast also turns a null result of WXCreate into null, so AddWidget gets a real panel or is
  // not called.
  if (RefinablePar* biso = phase->GetPar("Global Biso"))
    if (WXZynObjBasic* field = dynamic_cast<WXZynObjBasic*>(biso->WXCreate(this))) AddWidget(field);

  AddWidget(new WXTextureMarchDollase(this, &phase->GetTexture()));

  Bind(wxEVT_BUTTON, &WXPowderPatternDiffraction::OnChooseCrystal, this, gCrystalFieldId);
  Bind(wxEVT_MENU, &WXPowderPatternDiffraction::OnMenuSaveHKLFcalc, this, gSaveFcalcId);
  // The base constructor made these calls before the widgets above existed, when a virtual call
  // could not yet reach this class's RefreshControls. They are therefore repeated here.
  UpdateFromObject();
  Layout();
}

void WXPowderPatternDiffraction::RefreshControls() {
  if (!CheckGuiThread("WXPowderPatternDiffraction::RefreshControls")) return;
  // Setting a button's label lays it out anew: only when it changes.
  const std::string shown = mPhase->HasCrystal() ? mPhase->GetCrystal().GetName() : "Crystal:";
  if (mCrystalField->GetControlText() != shown) mCrystalField->SetChoiceText(shown);
  WXRefinableObj::RefreshControls();
}

void WXPowderPatternDiffraction::OnChooseCrystal(wxCommandEvent&) {
  CommitPendingUserInput();
  int index = -1;
  Crystal* crystal = PickFromRegistry(gCrystalList, this, "Choose a Crystal Structure:", index);
  // Null means nothing was picked: the phase keeps its crystal and no edit is announced.
  if (crystal == nullptr) return;
  mPhase->SetCrystal(*crystal);
  UpdateFromObject();
  NotifyUserEdit();  // the pattern's statistics and graph
}

void WXPowderPatternDiffraction::OnMenuSaveHKLFcalc(wxCommandEvent&) {
  CommitPendingUserInput();
  std::string path;
  if (!Dialogs().AskFile(this, "Choose a file to save to", "*.txt", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, path)) return;
  RunShowingErrors(this, [&]() {
    const char* operation = "WXPowderPatternDiffraction::OnMenuSaveHKLFcalc()";
    // Opening empties an existing file at once; the dialog's overwrite prompt has been answered by
    // then.
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) throw MarvaneException(std::string(operation) + " : Error opening file for output:" + path);
    mPhase->PrintFhkl(out);
  });
}

} // namespace Marvane
