#include "gui/WXField.h"

#include <wx/button.h>
#include <wx/valtext.h>

#include <algorithm>
#include <cmath>

#include "gui/GuiDispatcher.h"
#include "gui/GuiTrace.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXZynObj.h"
#include "gui/WxText.h"
#include "view/ClassicNumbers.h"

namespace Marvane {

// ------------------------------------------------------------ pending input

namespace {
WXField* gPendingInputField = nullptr;  // GUI thread only
}

WXField* GetPendingInputField() { return gPendingInputField; }

void CommitPendingUserInput() {
  if (gPendingInputField == nullptr) return;
  WXField* const field = gPendingInputField;
  gPendingInputField = nullptr;
  TraceGui("commit", field->GetFieldName());
  field->CommitUserInput();
}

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
                                    const wxValidator& validator) {
  mTextControl = new wxTextCtrl(this, kIdFieldControl, ToWx(initialText), wxDefaultPosition, wxSize(width, -1),
                                style, validator);
  mGivenWidth = width;
  mTextControl->SetMinSize(wxSize(width, -1));  // the width asked for is the least the box gets
  mSizer->Add(mTextControl, 0, wxALIGN_CENTRE, 0);
  WidenTextControlFor(initialText);
  // Typed text is shown whole too: it stays in the box after its commit.
  mTextControl->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    WidenTextControlFor(ReadControlText());
    event.Skip();  // on to the commit protocol
  });
  Bind(wxEVT_TEXT, &WXField::OnControlTextChanged, this, kIdFieldControl);
  Bind(wxEVT_TEXT_ENTER, &WXField::OnControlTextEnter, this, kIdFieldControl);
  return mTextControl;
}

void WXField::WriteControlText(const std::string& text) {
  if (mTextControl == nullptr || !CheckGuiThread("WXField::WriteControlText")) return;
  mUpdating = true;
  mTextControl->ChangeValue(ToWx(text));
  mUpdating = false;
  WidenTextControlFor(text);
}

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
  CommitPendingUserInput();
  gPendingInputField = this;
}

void WXField::OnControlTextEnter(wxCommandEvent&) { CommitPendingUserInput(); }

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
  AddTextControl(initialText, width, editable ? wxTE_PROCESS_ENTER : wxTE_READONLY, wxTextValidator(wxFILTER_ASCII));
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

WXFieldParBase::WXFieldParBase(wxWindow* parent, const std::string& label, int id, int width)
    : WXField(parent, label, id) {
  AddTextControl("", width, wxTE_PROCESS_ENTER, wxTextValidator(wxFILTER_NUMERIC));
  Layout();
}

namespace {

std::string FormatFieldValue(float value) { return FormatFixed(value); }
std::string FormatFieldValue(long value) { return FormatLong(value); }

// A NaN next to a NaN is no change (a NaN never equals itself).
bool SameFieldValue(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool SameFieldValue(long a, long b) { return a == b; }

void ParseFieldValue(const std::string& text, float& value) { value = static_cast<float>(ParseLeadingDouble(text)); }
void ParseFieldValue(const std::string& text, long& value) { value = ParseLeadingLong(text); }

} // namespace

template <class T>
WXFieldPar<T>::WXFieldPar(wxWindow* parent, const std::string& label, int id, T* value, int width)
    : WXFieldPar(parent, label, id, [value]() { return *value; }, [value](T v) { *value = v; }, width) {}

template <class T>
WXFieldPar<T>::WXFieldPar(wxWindow* parent, const std::string& label, int id, Getter get, Setter set, int width)
    : WXFieldParBase(parent, label, id, width), mGet(std::move(get)), mSet(std::move(set)), mScale(1) {
  if (std::is_same<T, float>::value) WidenTextControlFor(kUsualFixedText);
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
  // The cache keeps the old value, so the text stays as typed until an
  // update finds the member changed and writes it in the field's format.
  T scale;
  {
    std::lock_guard<std::mutex> lock(mCacheLock);
    mPrevious = mGet();
    scale = mScale;
  }
  T typed;
  ParseFieldValue(ReadControlText(), typed);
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
