#include "gui/WXRefinableObj.h"

#include "gui/GuiDispatcher.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXFieldRefPar.h"
#include "gui/editors/EditorSupport.h"  // BindMenuCommand
#include "refobj/RefinableObj.h"

namespace Marvane {

WXRefinableObj::WXRefinableObj(wxWindow* parent, RefinableObj* obj)
    : WXZynObj(parent, wxHORIZONTAL, true), mObject(obj) {
  mNameField->SetLabel(mObject->GetClassName());

  mMenuBar = new WXZynMenuBar(this, this);
  AddWidget(mMenuBar);
  // The option fields follow their options through UpdateFromObject; the
  // options are not told about them.
  for (long i = 0; i < mObject->GetOptionCount(); ++i) AddWidget(new WXFieldOption(this, -1, &mObject->GetOption(i)));

  // Commands like those of the editors: a randomised structure, say, is
  // shown by what follows the user's edits.
  BindMenuCommand(this, kIdFixAll, &WXRefinableObj::OnMenuFixAll);
  BindMenuCommand(this, kIdUnfixAll, &WXRefinableObj::OnMenuUnfixAll);
  BindMenuCommand(this, kIdRandomize, &WXRefinableObj::OnMenuRandomize);
  Bind(wxEVT_UPDATE_UI, &WXRefinableObj::OnUpdateNotice, this, kIdUpdateUI);

  UpdateFromObject();
  Layout();
}

WXRefinableObj::~WXRefinableObj() {
  if (mObject->GetWXObj() == this) mObject->WXDetach();
}

void WXRefinableObj::UpdateFromObject() {
  WXZynObj::UpdateFromObject();
  RefreshNowOrPostNotice();
}

void WXRefinableObj::RefreshControls() {
  if (!CheckGuiThread("WXRefinableObj::RefreshControls")) return;
  mNameField->SetText(mObject->GetName());
  mNameField->RefreshControls();
  WXZynObj::RefreshControls();
}

bool WXRefinableObj::OnNameFieldChanged(int fieldId) {
  if (fieldId != kIdNameField) return false;
  mObject->SetName(mNameField->GetText());
  return true;
}

void WXRefinableObj::HandleUpdateUIEvent(wxUpdateUIEvent&) { RefreshControls(); }

bool WXRefinableObj::Layout() {
  if (!CheckGuiThread("WXRefinableObj::Layout")) return false;
  if (mMenuBar != nullptr) mMenuBar->Layout();  // null while the base is still being built
  return WXZynObj::Layout();
}

std::string WXRefinableObj::GetPanelTitle() const { return mObject->GetName(); }

void WXRefinableObj::OnMenuFixAll(wxCommandEvent&) {
  mObject->FixAllParameters();
  UpdateFromObject();
}

void WXRefinableObj::OnMenuUnfixAll(wxCommandEvent&) {
  mObject->FreeAllParameters();
  UpdateFromObject();
}

void WXRefinableObj::OnMenuRandomize(wxCommandEvent&) {
  mObject->RandomizeParameters();
  mObject->RefinableObj::Print();  // the base listing, whatever the class
  UpdateFromObject();
}

} // namespace Marvane
