/*
 * Connects a refinable parameter and a choice option to their controls. Updates may come from a
 * worker thread, so they only compare the object with copies kept under mCacheLock and raise the
 * refresh flag; the refresh, on the GUI thread, takes the flag down and writes the controls. User
 * input goes the other way: the copies are set first and the object after them, with the lock
 * released. The parameter fields share one pop-up menu, whose command leads to the two limit
 * questions.
 */
#include "gui/WXFieldRefPar.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiServices.h"
#include "gui/UniqueWindowId.h"
#include "gui/WxText.h"
#include "refobj/RefObjOpt.h"
#include "refobj/RefinablePar.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {

// Shared by every parameter field; each field handles its own controls.
const UniqueWindowId gParameterFieldId;
const UniqueWindowId gRefineBoxId;
const UniqueWindowId gLimitBoxId;
const UniqueWindowId gChangeLimitsId;

// The one "Change Limits" pop-up of the program, built at the first
// right-click and deleted with the GUI services, before the toolkit goes.
wxMenu& ChangeLimitsMenu() {
  // A reference to the slot itself, so the assignment below fills it and the next call finds the
  // menu there.
  wxMenu*& menu = SharedMenuSlot("Change Limits");
  if (menu == nullptr) {
    menu = new wxMenu;
    menu->Append(gChangeLimitsId, "Change Limits", "");
  }
  return *menu;
}

} // namespace

// ------------------------------------------------------------ WXFieldRefPar

int WXFieldRefPar::ChangeLimitsId() { return gChangeLimitsId; }

WXFieldRefPar::WXFieldRefPar(wxWindow* parent, const std::string& label, RefinablePar* par, int width,
                             bool showRefineBox, bool showLimitBox)
    : WXField(parent, label, gParameterFieldId), mPar(par) {
  if (showRefineBox) {
    // The R ends up just before the refine box, and that box's own text L just before the limit
    // box, which has no text.
    SetLabel(label + "R");
    mRefineBox = new wxCheckBox(this, gRefineBoxId, "L", wxDefaultPosition, wxDefaultSize, 0);
    mSizer->Add(mRefineBox, 0, wxALIGN_CENTER, 0);
  }
  if (showLimitBox) {
    mLimitBox = new wxCheckBox(this, gLimitBoxId, "", wxDefaultPosition, wxSize(16, 20), 0);
    mSizer->Add(mLimitBox, 0, wxALIGN_CENTER, 0);
  }
  AddTextControl("", width, wxTE_PROCESS_ENTER, TypedCharacters::Number, kUsualFixedText);
  if (showRefineBox) SetToolTip("right-click label to change limits");

  // Checkbox events climb from the child boxes to this window, and the ids tell them apart. Each
  // handler is reached through its own box, so it uses the box pointer without a null check.
  Bind(wxEVT_CHECKBOX, &WXFieldRefPar::OnToggleRefine, this, gRefineBoxId);
  Bind(wxEVT_CHECKBOX, &WXFieldRefPar::OnToggleLimited, this, gLimitBoxId);
  Bind(wxEVT_RIGHT_DOWN, &WXFieldRefPar::OnRightDown, this);
  Bind(wxEVT_MENU, &WXFieldRefPar::OnMenuChangeLimits, this, gChangeLimitsId);
  Layout();
}

WXFieldRefPar::~WXFieldRefPar() {
  // The parameter may have been given another field meanwhile, and that link must stay.
  if (mPar->WXGet() == this) mPar->WXDetach();
}

void WXFieldRefPar::UpdateFromObject() {
  const bool used = mPar->IsUsed();
  const float value = mPar->GetDisplayValue();
  const bool fixed = mPar->IsFixed();
  const bool limited = mPar->IsLimited();
  // The owner panel refreshes the field after its update.
  std::lock_guard<std::mutex> lock(mCacheLock);
  // A change of use alone raises the flag but still returns below, so the cached and previous
  // values stay as they are.
  if (used != mFieldShown) SetNeedsRefresh();
  bool changed = value != mCachedValue;
  // mRefineShown holds free, the opposite of fixed, so equal values mean a mismatch: a checked box
  // (true) beside a parameter now fixed (true) needs a refresh.
  if (mRefineBox != nullptr && mRefineShown == fixed) changed = true;  // checked means free
  if (mLimitBox != nullptr && mLimitShown != limited) changed = true;
  if (!changed) return;
  mPreviousValue = mCachedValue;
  mCachedValue = value;
  SetNeedsRefresh();
}

void WXFieldRefPar::RefreshControls() {
  if (!CheckGuiThread("WXFieldRefPar::RefreshControls") || !TakeNeedsRefresh()) return;
  const bool used = mPar->IsUsed();
  const bool free = !mPar->IsFixed();
  const bool limited = mPar->IsLimited();
  float value;
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    value = mCachedValue;
    // Recorded under the lock because UpdateFromObject compares these copies on other threads,
    // where it may not ask the controls.
    mFieldShown = used;
    mRefineShown = free;
    mLimitShown = limited;
  }
  if (IsShown() != used) {
    Show(used);
    if (wxWindow* parent = GetParent()) RelayoutFrom(*parent);  // the row or panel closes or opens the gap
  }
  WriteControlText(FormatFixed(value));
  if (mRefineBox != nullptr) mRefineBox->SetValue(free);
  if (mLimitBox != nullptr) mLimitBox->SetValue(limited);
}

void WXFieldRefPar::RestorePreviousValue() {
  std::lock_guard<std::mutex> lock(mCacheLock);
  mCachedValue = mPreviousValue;
  SetNeedsRefresh();
}

void WXFieldRefPar::CommitUserInput() {
  float typed;
  const bool read = ReadTypedNumber(typed, [this]() {
    const float kept = mPar->GetDisplayValue();
    std::lock_guard<std::mutex> lock(mCacheLock);
    mCachedValue = kept;
    return FormatFixed(kept);
  });
  if (!read) return;
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    // Typing 5 over 2 leaves 2 as the previous value and 5 in the cache. If the parameter keeps 5
    // as typed, the next update finds no difference in value and the 2 stays available to
    // RestorePreviousValue.
    mPreviousValue = mCachedValue;
    mCachedValue = typed;
  }
  // A clamped or wrapped value differs from the cache, so the next update shows it.
  mPar->SetDisplayValue(typed);
}

void WXFieldRefPar::OnToggleRefine(wxCommandEvent&) {
  const bool free = mRefineBox->GetValue();
  {
    // The box already shows the click, so its copy must follow; otherwise the next update would
    // take the user's own change for a difference.
    std::lock_guard<std::mutex> lock(mCacheLock);
    mRefineShown = free;
  }
  mPar->SetFixed(!free);
  mPar->Print();
}

void WXFieldRefPar::OnToggleLimited(wxCommandEvent&) {
  const bool limited = mLimitBox->GetValue();
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    mLimitShown = limited;
  }
  mPar->SetLimited(limited);
  mPar->Print();
}

void WXFieldRefPar::OnRightDown(wxMouseEvent&) {
  if (!CheckGuiThread("WXFieldRefPar::OnRightDown")) return;
  PopupMenu(&ChangeLimitsMenu(), 0, 0);
}

void WXFieldRefPar::OnMenuChangeLimits(wxCommandEvent& event) {
  if (event.GetId() != gChangeLimitsId) return;
  DialogProvider& dialogs = Dialogs();
  // Both answers are collected before the parameter is touched, so cancelling either question
  // changes nothing. Equal limits are refused like reversed ones: 1.5 and 1.5 lead to the message.
  std::string text = FormatFixed(mPar->GetDisplayMin());
  if (!dialogs.AskText(this, "Enter the minimum value", "Minimum", text)) return;
  const double minimum = ParseLeadingDouble(text);
  text = FormatFixed(mPar->GetDisplayMax());
  if (!dialogs.AskText(this, "Enter the maximum value", "Maximum", text)) return;
  const double maximum = ParseLeadingDouble(text);
  if (maximum > minimum) {
    mPar->SetDisplayMin(static_cast<float>(minimum));
    mPar->SetDisplayMax(static_cast<float>(maximum));
    mPar->SetLimited(true);
    mPar->Print();
  } else {
    dialogs.ShowMessage(this, "max <= min !!!", "Whooops", wxOK | wxICON_EXCLAMATION);
  }
}

// ------------------------------------------------------------ WXFieldOption

WXFieldOption::WXFieldOption(wxWindow* parent, int fieldId, RefObjOpt* option)
    : WXField(parent, option->GetName(), fieldId), mOption(option) {
  wxArrayString names;
  // Names are added in the order of the option's choices, so a list position is also the choice
  // number; OnChoice and RefreshControls pass it on unconverted.
  for (long i = 0; i < mOption->GetChoiceCount(); ++i) names.Add(ToWx(mOption->GetChoiceName(i)));
  mChoice = new wxChoice(this, kIdFieldControl, wxDefaultPosition, wxDefaultSize, names, 0);
  mSizer->Add(mChoice, 0, wxALIGN_CENTER, 0);
  Bind(wxEVT_CHOICE, &WXFieldOption::OnChoice, this, kIdFieldControl);
  Layout();
}

WXFieldOption::~WXFieldOption() {
  if (mOption->GetWXObj() == this) mOption->WXDetach();
}

void WXFieldOption::UpdateFromObject() {
  const long choice = mOption->GetChoice();
  std::lock_guard<std::mutex> lock(mCacheLock);
  // The copy starts at -1, so the first update raises the flag even for choice 0.
  if (choice == mCurrentChoice) return;
  mCurrentChoice = choice;
  SetNeedsRefresh();
}

void WXFieldOption::RefreshControls() {
  if (!CheckGuiThread("WXFieldOption::RefreshControls") || !TakeNeedsRefresh()) return;
  long choice;
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    choice = mCurrentChoice;
  }
  // SetSelection sends no wxEVT_CHOICE, so writing the control does not come back through OnChoice
  // as a user's edit.
  mChoice->SetSelection(static_cast<int>(choice));
}

void WXFieldOption::RestorePreviousValue() {
  std::lock_guard<std::mutex> lock(mCacheLock);
  mCurrentChoice = mPreviousChoice;
  SetNeedsRefresh();
}

void WXFieldOption::OnChoice(wxCommandEvent&) {
  const long selection = mChoice->GetSelection();
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    // Picking the shown choice again must not overwrite mPreviousChoice, or there would be nothing
    // left to go back to.
    if (selection == mCurrentChoice) return;
    mPreviousChoice = mCurrentChoice;
    mCurrentChoice = selection;
  }
  // Called with the lock released: std::mutex is not recursive, and UpdateFromObject takes the
  // same one.
  mOption->SetChoice(selection);
  NotifyUserEdit();
}

std::string WXFieldOption::GetControlText() const {
  const int selection = mChoice->GetSelection();
  return selection == wxNOT_FOUND ? "" : FromWx(mChoice->GetString(selection));
}

} // namespace Marvane
