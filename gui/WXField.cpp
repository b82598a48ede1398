#include "gui/WXField.h"

#include <wx/button.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiTrace.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXZynObj.h"
#include "gui/WxText.h"
#include "view/ClassicNumbers.h"

namespace Marvane {

// ------------------------------------------------------------ pending input

namespace {
// GUI thread only.
WXField* gPendingInputField = nullptr;
WXField* gFieldTakingFirstKey = nullptr;  // becomes pending once the field before is committed
bool gTypedTextRefused = false;  // by the commit under way
std::vector<UserEditFollower*> gUserEditFollowers;
bool gNotifyingUserEdit = false;
} // namespace

WXField* GetPendingInputField() { return gPendingInputField; }

bool CommitPendingUserInput() {
  if (gPendingInputField == nullptr) return true;
  WXField* const field = gPendingInputField;
  gPendingInputField = nullptr;
  TraceGui("commit", field->GetFieldName());
  gTypedTextRefused = false;
  field->CommitUserInput();  // may destroy the field (a row rebuilt)
  if (gTypedTextRefused) return false;
  NotifyUserEdit();
  return true;
}

void FollowUserEdits(UserEditFollower& follower) {
  if (std::find(gUserEditFollowers.begin(), gUserEditFollowers.end(), &follower) == gUserEditFollowers.end())
    gUserEditFollowers.push_back(&follower);
}

void StopFollowingUserEdits(UserEditFollower& follower) {
  gUserEditFollowers.erase(std::remove(gUserEditFollowers.begin(), gUserEditFollowers.end(), &follower),
                           gUserEditFollowers.end());
}

void NotifyUserEdit() {
  if (gNotifyingUserEdit || !IsGuiThread()) return;
  gNotifyingUserEdit = true;
  // A follower may make or drop others: each one still following is called.
  const std::vector<UserEditFollower*> followers = gUserEditFollowers;
  for (UserEditFollower* follower : followers)
    if (std::find(gUserEditFollowers.begin(), gUserEditFollowers.end(), follower) != gUserEditFollowers.end())
      follower->AfterUserEdit();
  gNotifyingUserEdit = false;
}

// ------------------------------------------------------------ typed numbers

bool ParseTypedNumber(const std::string& text, float& value) {
  double read;
  if (!ParseWholeDouble(text, read) || !std::isfinite(static_cast<float>(read))) return false;
  value = static_cast<float>(read);
  return true;
}

bool ParseTypedNumber(const std::string& text, long& value) { return ParseWholeLong(text, value); }

const char* KindOfTypedNumber(float) { return "a number (written like 1.5 or 2e-3)"; }
const char* KindOfTypedNumber(long) { return "a whole number"; }

// ------------------------------------------------------------ WXField

WXField::WXField(wxWindow* parent, const std::string& label, int id)
    : WXZynObjBasic(parent), mSizer(new wxBoxSizer(wxHORIZONTAL)), mFieldId(id), mFieldName(label) {
  mLabel = new wxStaticText(this, wxID_ANY, ToWx(label), wxDefaultPosition, wxDefaultSize, 0);
  mLabel->Bind(wxEVT_RIGHT_DOWN, &WXField::OnLabelRightDown, this);
  mSizer->Add(mLabel, 0, wxALIGN_CENTRE, 0);
  SetSizer(mSizer, true);
  SetAutoLayout(false);  // the field lays itself out when its content changes
  Layout();
}

WXField::~WXField() {
  if (gPendingInputField == this) gPendingInputField = nullptr;
  if (gFieldTakingFirstKey == this) gFieldTakingFirstKey = nullptr;
}

void WXField::SetLabel(const std::string& label) {
  if (!CheckGuiThread("WXField::SetLabel")) return;
  mLabel->SetLabel(ToWx(label));
  mLabel->InvalidateBestSize();
  RelayoutFrom(*this);  // the label takes the width of its new text
}

std::string WXField::GetLabelText() const { return FromWx(mLabel->GetLabel()); }

bool WXField::SetForegroundColour(const wxColour& colour) {
  if (!CheckGuiThread("WXField::SetForegroundColour")) return false;
  mLabel->SetForegroundColour(colour);
  return wxWindow::SetForegroundColour(colour);
}

bool WXField::Layout() {
  if (!CheckGuiThread("WXField::Layout")) return false;
  mSizer->Layout();
  mSizer->Fit(this);
  return wxWindow::Layout();
}

wxTextCtrl* WXField::AddTextControl(const std::string& initialText, int width, long style,
                                    TypedCharacters accepted, const std::string& startsWideFor) {
  mAccepted = accepted;
  mTextControl =
      new wxTextCtrl(this, kIdFieldControl, ToWx(initialText), wxDefaultPosition, wxSize(width, -1), style);
  mGivenWidth = width;
  // The width asked for is the least the box gets. Nothing holds the field
  // yet: its constructor's layout places the box.
  const int startWidth = std::max(
      {width, TextBoxWidthFor(*mTextControl, initialText), TextBoxWidthFor(*mTextControl, startsWideFor)});
  mTextControl->SetMinSize(wxSize(startWidth, -1));
  mTextControl->InvalidateBestSize();  // and the field's kept best size with it
  mSizer->Add(mTextControl, 0, wxALIGN_CENTRE, 0);
  // Typed text is shown whole too: it stays in the box after its commit.
  mTextControl->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    WidenTextControlFor(ReadControlText());
    event.Skip();  // on to the commit protocol
  });
  Bind(wxEVT_TEXT, &WXField::OnControlTextChanged, this, kIdFieldControl);
  Bind(wxEVT_TEXT_ENTER, &WXField::OnControlTextEnter, this, kIdFieldControl);
  mTextControl->Bind(wxEVT_KEY_DOWN, &WXField::OnControlKeyDown, this);
  mTextControl->Bind(wxEVT_CHAR, &WXField::OnControlChar, this);
  return mTextControl;
}

void WXField::WriteControlText(const std::string& text) {
  if (mTextControl == nullptr || !CheckGuiThread("WXField::WriteControlText")) return;
  if (HoldsPendingInput() || gFieldTakingFirstKey == this) return;  // the user's text; a commit follows
  // A field the user is in keeps its selection: the whole new text when the
  // whole text was selected (about to be typed over), else the same place.
  const bool focused = wxWindow::FindFocus() == mTextControl;
  long from = 0, to = 0;
  if (focused) mTextControl->GetSelection(&from, &to);
  const bool allSelected = focused && from == 0 && to > 0 && to == mTextControl->GetLastPosition();
  mUpdating = true;
  mTextControl->ChangeValue(ToWx(text));
  mUpdating = false;
  WidenTextControlFor(text);
  if (!focused) return;
  const long last = mTextControl->GetLastPosition();
  if (allSelected) mTextControl->SelectAll();
  else mTextControl->SetSelection(std::min(from, last), std::min(to, last));
}

void WXField::RefuseTypedText(const std::string& typed, const std::string& what, const std::string& kept) {
  gTypedTextRefused = true;
  WriteControlText(kept);
  Dialogs().ShowMessage(this,
                        "The text \"" + typed + "\" is not " + what + ": \"" + GetFieldName() + "\" keeps " + kept,
                        "Whooops", wxOK | wxICON_EXCLAMATION);
}

template <class T>
bool WXField::ReadTypedNumber(T& typed, const std::function<std::string()>& keptText) {
  const std::string text = ReadControlText();
  if (ParseTypedNumber(text, typed)) return true;
  const std::string kept = keptText();
  RefuseTypedText(text, KindOfTypedNumber(T()), kept);
  return false;
}

template bool WXField::ReadTypedNumber(float& typed, const std::function<std::string()>& keptText);
template bool WXField::ReadTypedNumber(long& typed, const std::function<std::string()>& keptText);

const char* const kUsualFixedText = "-99.999999";

int TextBoxWidthFor(const wxTextCtrl& box, const std::string& text) {
  // The text's extent in the box's font, plus the theme's padding and
  // border around it, plus room for the cursor after the last character.
  const wxSize extent = box.GetTextExtent(ToWx(text) + " ");
  return box.GetSizeFromTextSize(extent.x).x;
}

void WXField::WidenTextControlFor(const std::string& text) {
  const int needed = TextBoxWidthFor(*mTextControl, text);
  if (needed <= mTextControl->GetMinSize().x) return;  // boxes never shrink: no jitter while values change
  mTextControl->SetMinSize(wxSize(needed, -1));
  mTextControl->InvalidateBestSize();
  RelayoutFrom(*this);
}

std::string WXField::ReadControlText() const { return mTextControl ? FromWx(mTextControl->GetValue()) : ""; }

void WXField::OnControlTextChanged(wxCommandEvent&) {
  if (mUpdating || gPendingInputField == this) return;
  // The commit of the field typed in before may refresh this one (the
  // editors follow every edit): its first typed character stays.
  gFieldTakingFirstKey = this;
  CommitPendingUserInput();
  const bool stillHere = gFieldTakingFirstKey == this;  // the commit may have rebuilt this field's row
  gFieldTakingFirstKey = nullptr;
  if (stillHere) gPendingInputField = this;
}

void WXField::OnControlTextEnter(wxCommandEvent&) { CommitPendingUserInput(); }

void WXField::OnControlKeyDown(wxKeyEvent& event) {
  RestoreSelectionBeforeKey();  // a refused key just before: its selection first
  mBeforeKey.text = ReadControlText();
  mTextControl->GetSelection(&mBeforeKey.selectionFrom, &mBeforeKey.selectionTo);
  mBeforeKey.wasPending = HoldsPendingInput();
  event.Skip();
}

bool WXField::TakesCharacter(int character) const {
  if (mAccepted == TypedCharacters::Ascii) return character < 128;
  return (character >= '0' && character <= '9') || std::string(".,eE+-").find(static_cast<char>(character)) !=
                                                         std::string::npos;
}

void WXField::OnControlChar(wxKeyEvent& event) {
  const int character = static_cast<int>(event.GetUnicodeKey());
  // Control characters (Enter, Backspace, ctrl+a ...), Delete and keys
  // without a character (arrows) are the control's own.
  if (character == WXK_NONE || character < WXK_SPACE || character == WXK_DELETE || TakesCharacter(character)) {
    event.Skip();
    return;
  }
  // Refused: whatever GTK did to the text for this key is undone. GTK moves
  // the cursor once this handler returns, so the selection is put back
  // after that (or at the next key, whichever comes first).
  if (ReadControlText() != mBeforeKey.text) {
    mUpdating = true;
    mTextControl->ChangeValue(ToWx(mBeforeKey.text));
    mUpdating = false;
  }
  if (!mBeforeKey.wasPending && HoldsPendingInput()) gPendingInputField = nullptr;
  mSelectionRestoreDue = true;
  CallAfter([this]() { RestoreSelectionBeforeKey(); });
}

void WXField::RestoreSelectionBeforeKey() {
  if (!mSelectionRestoreDue) return;
  mSelectionRestoreDue = false;
  mTextControl->SetSelection(mBeforeKey.selectionFrom, mBeforeKey.selectionTo);
}

void WXField::OnLabelRightDown(wxMouseEvent& event) {
  wxMouseEvent forwarded(event);
  forwarded.SetEventObject(this);
  forwarded.SetId(GetId());
  forwarded.SetPosition(ScreenToClient(mLabel->ClientToScreen(event.GetPosition())));
  GetEventHandler()->ProcessEvent(forwarded);
}

// ------------------------------------------------------------ WXFieldText

WXFieldText::WXFieldText(wxWindow* parent, const std::string& label, int id, const std::string& initialText,
                         int width, bool editable)
    : WXField(parent, label, id), mCachedText(initialText) {
  AddTextControl(initialText, width, editable ? wxTE_PROCESS_ENTER : wxTE_READONLY, TypedCharacters::Ascii);
  Layout();
}

void WXFieldText::SetText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mCacheLock);
  if (text == mCachedText) return;
  mCachedText = text;
  SetNeedsRefresh();
}

std::string WXFieldText::GetText() const {
  std::lock_guard<std::mutex> lock(mCacheLock);
  return mCachedText;
}

void WXFieldText::RefreshControls() {
  if (!CheckGuiThread("WXFieldText::RefreshControls") || !TakeNeedsRefresh()) return;
  WriteControlText(GetText());
}

void WXFieldText::RestorePreviousValue() {
  std::lock_guard<std::mutex> lock(mCacheLock);
  mCachedText = mPreviousText;
  SetNeedsRefresh();
}

std::string WXFieldText::TakeTypedText() {
  const std::string typed = ReadControlText();
  std::lock_guard<std::mutex> lock(mCacheLock);
  mPreviousText = mCachedText;
  mCachedText = typed;
  return typed;
}

// ------------------------------------------------------------ WXFieldString

WXFieldString::WXFieldString(wxWindow* parent, std::string& value, int id, int width, bool editable)
    : WXFieldText(parent, "", id, value, width, editable), mValue(&value) {}

void WXFieldString::UpdateFromObject() {
  const std::string bound = *mValue;
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    if (bound == mCachedText) return;
    mPreviousText = mCachedText;
    mCachedText = bound;
    SetNeedsRefresh();
  }
  if (IsGuiThread()) RefreshControls();
}

void WXFieldString::CommitUserInput() { *mValue = TakeTypedText(); }

// ------------------------------------------------------------ WXFieldName

WXFieldName::WXFieldName(wxWindow* parent, const std::string& label, WXZynObj* owner, int id, int width,
                         bool editable)
    : WXFieldText(parent, label, id, "", width, editable), mOwner(owner) {}

void WXFieldName::CommitUserInput() {
  TakeTypedText();
  if (mOwner != nullptr) mOwner->OnNameFieldChanged(GetFieldId());
}

// ------------------------------------------------------------ numeric fields

WXFieldParBase::WXFieldParBase(wxWindow* parent, const std::string& label, int id, int width,
                               const std::string& startsWideFor)
    : WXField(parent, label, id) {
  AddTextControl("", width, wxTE_PROCESS_ENTER, TypedCharacters::Number, startsWideFor);
  Layout();
}

namespace {

std::string FormatFieldValue(float value) { return FormatFixed(value); }
std::string FormatFieldValue(long value) { return FormatLong(value); }

// A NaN next to a NaN is no change (a NaN never equals itself).
bool SameFieldValue(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool SameFieldValue(long a, long b) { return a == b; }


} // namespace

template <class T>
WXFieldPar<T>::WXFieldPar(wxWindow* parent, const std::string& label, int id, T* value, int width)
    : WXFieldPar(parent, label, id, [value]() { return *value; }, [value](T v) { *value = v; }, width) {}

template <class T>
WXFieldPar<T>::WXFieldPar(wxWindow* parent, const std::string& label, int id, Getter get, Setter set, int width)
    : WXFieldParBase(parent, label, id, width, std::is_same<T, float>::value ? kUsualFixedText : ""),
      mGet(std::move(get)),
      mSet(std::move(set)),
      mScale(1) {
  mCached = mPrevious = mGet();
  UpdateFromObject();  // nothing changed: needsRefresh stays set from construction
}

template <class T>
void WXFieldPar<T>::UpdateFromObject() {
  const T bound = mGet();
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    if (SameFieldValue(bound, mCached)) return;
    mPrevious = mCached;
    mCached = bound;
    SetNeedsRefresh();
  }
  if (IsGuiThread()) RefreshControls();
}

template <class T>
void WXFieldPar<T>::RefreshControls() {
  if (!CheckGuiThread("WXFieldPar::RefreshControls") || !TakeNeedsRefresh()) return;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    text = FormatFieldValue(static_cast<T>(mCached * mScale));
  }
  WriteControlText(text);
}

template <class T>
void WXFieldPar<T>::RestorePreviousValue() {
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    mSet(mPrevious);
    mCached = mPrevious;
    SetNeedsRefresh();
  }
  if (IsGuiThread()) RefreshControls();
}

template <class T>
void WXFieldPar<T>::ParseInputText() {
  T typed;
  const bool read = ReadTypedNumber(typed, [this]() {
    std::string kept;
    {
      std::lock_guard<std::mutex> lock(mCacheLock);
      mCached = mGet();
      kept = FormatFieldValue(static_cast<T>(mCached * mScale));
    }
    TakeNeedsRefresh();  // the refusal shows the value
    return kept;
  });
  if (!read) return;
  // The cache keeps the old value, so the text stays as typed until an
  // update finds the member changed and writes it in the field's format.
  T scale;
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    mPrevious = mGet();
    scale = mScale;
  }
  mSet(typed / scale);
}

template class WXFieldPar<float>;
template class WXFieldPar<long>;

// ------------------------------------------------------------ WXFieldChoice

WXFieldChoice::WXFieldChoice(wxWindow* parent, int id, const std::string& label, int width)
    : WXField(parent, label, id) {
  mGivenWidth = width;
  // Exact fit: the button's own best size is its caption's, so a caption
  // wider than the width asked for widens the button instead of being cut.
  mButton = new wxButton(this, id, ToWx(label), wxDefaultPosition, wxSize(width, -1), wxBU_EXACTFIT);
  mSizer->Add(mButton, 0, wxALIGN_CENTRE, 0);
  Layout();
}

void WXFieldChoice::SetChoiceText(const std::string& text) {
  if (!CheckGuiThread("WXFieldChoice::SetChoiceText")) return;
  if (FromWx(mButton->GetLabel()) == text) return;
  mButton->SetLabel(ToWx(text));
  FitButtonToCaption();
  RelayoutFrom(*this);
}

void WXFieldChoice::FitButtonToCaption() {
  mButton->SetMinSize(wxDefaultSize);
  mButton->InvalidateBestSize();
  mButton->SetMinSize(wxSize(std::max(mGivenWidth, mButton->GetBestSize().x), -1));
}

bool WXFieldChoice::Layout() {
  if (!CheckGuiThread("WXFieldChoice::Layout")) return false;
  FitButtonToCaption();
  return WXField::Layout();
}

std::string WXFieldChoice::GetControlText() const { return FromWx(mButton->GetLabel()); }

wxWindow* WXFieldChoice::GetEditingControl() const { return mButton; }

} // namespace Marvane
