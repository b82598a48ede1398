// One-value fields: a label and one control that shows and edits a single
// value of an object, and the commit of typed input.
//
// Typed text reaches the object only when the field commits: on Enter, when
// the user starts typing in another field (the first keystroke there commits
// the field typed in before), or when a command calls CommitPendingUserInput
// first. The one field holding uncommitted text is the pending field. Moving
// the focus commits nothing. Text written by a refresh uses ChangeValue and
// never makes a field pending.
//
// A refresh never overwrites the text of the pending field: what the user
// is typing stays until it is committed (a run's progress reports refresh
// its panel every few thousand trials).
//
// Numbers are always shown and read in the classic "C" format (a point for
// decimals), whatever the user's locale: "%f" for floats, "%ld" for longs.
// A committed text must be wholly a number of the field's kind (blanks
// around it aside): any other text ("8,48", "0.3abc", "2e3" in a count) is
// refused with a message that names it, and the field shows its value
// again. Keys that cannot be part of the field's text are refused as they
// are typed, leaving the text and its selection as they were.
#pragma once

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <type_traits>

#include "gui/WXZynObjBasic.h"

class wxButton;
class wxValidator;

namespace Marvane {

class WXField;
class WXZynObj;

// The width a text box needs to show text whole: the text in the box's font
// with the theme's padding and border (GUI thread).
int TextBoxWidthFor(const wxTextCtrl& box, const std::string& text);
// The text a box of a float ("%f") starts out wide enough for, so that the
// fields of one column (one per row) keep one width for the usual values,
// from -99.999999 to 999.999999; a longer value widens its box.
extern const char* const kUsualFixedText;

// Commits the pending field, if any; the pointer is cleared before the
// commit, so a commit that causes other text changes cannot recurse. False
// when the field refused its text (the user has been told), true otherwise.
bool CommitPendingUserInput();
// The field with uncommitted text, or null.
WXField* GetPendingInputField();

// Editors that show results computed from the values of other objects (the
// statistics and the graph of a powder pattern) follow the user's edits:
// after each edit committed on the GUI thread (typed text stored, a choice
// made) every follower is called once, in the order they began to follow;
// so they are when the last optimisation run has ended.
class UserEditFollower {
public:
  virtual void AfterUserEdit() = 0;

protected:
  ~UserEditFollower() = default;
};
void FollowUserEdits(UserEditFollower& follower);
void StopFollowingUserEdits(UserEditFollower& follower);
// Calls the followers (GUI thread); an edit made by a follower calls none.
void NotifyUserEdit();

// Typed numbers: true when text is wholly a decimal number that a float
// holds, or a whole number that a long holds; the kinds name what a refusal
// asked for.
bool ParseTypedNumber(const std::string& text, float& value);
bool ParseTypedNumber(const std::string& text, long& value);
const char* KindOfTypedNumber(float);
const char* KindOfTypedNumber(long);

class WXField : public WXZynObjBasic {
public:
  WXField(wxWindow* parent, const std::string& label, int id);
  // A pending field being destroyed stops being pending.
  ~WXField() override;

  // Sets the label text and lays the field, and what holds it, out again.
  void SetLabel(const std::string& label);
  std::string GetLabelText() const;
  // The name tests find the field by: the label given to the constructor
  // (a parameter field's "R" suffix aside), else the label shown.
  std::string GetFieldName() const { return mFieldName.empty() ? GetLabelText() : mFieldName; }
  int GetFieldId() const { return mFieldId; }
  // Colours the label and the field.
  bool SetForegroundColour(const wxColour& colour) override;
  bool Layout() override;

  // Puts back the value held before the last change.
  virtual void RestorePreviousValue() = 0;
  // Reads the control and stores the value into the object.
  virtual void CommitUserInput() = 0;

  // What the editing control shows now (GUI thread; tests).
  virtual std::string GetControlText() const { return ""; }
  wxStaticText* GetLabelControl() const { return mLabel; }
  // The editing control (text box, choice list or button), or null.
  virtual wxWindow* GetEditingControl() const { return nullptr; }
  // The width the editing control was made with, the least it ever has
  // (-1 when the control takes its own size).
  int GetGivenWidth() const { return mGivenWidth; }

  // Whether this field holds uncommitted typed text.
  bool HoldsPendingInput() const { return GetPendingInputField() == this; }

protected:
  // The characters a text control takes as they are typed.
  enum class TypedCharacters { Ascii, Number };  // Number: digits . , e E + -
  // Creates the field's text control (id 6010), adds it to the sizer and
  // binds it to the commit protocol. The box is at least width wide and
  // starts wide enough for initialText and for startsWideFor (the usual
  // values of the fields of one column, see kUsualFixedText); the field's
  // constructor then lays the field out.
  wxTextCtrl* AddTextControl(const std::string& initialText, int width, long style, TypedCharacters accepted,
                             const std::string& startsWideFor = "");
  // Writes text into the text control without raising a text-changed event
  // and without making the field pending; the text of the pending field is
  // the user's and is not overwritten; the box widens when the text needs
  // more room than it has.
  void WriteControlText(const std::string& text);
  // Widens the text box so that it shows text whole (it keeps at least the
  // width it was made with and never shrinks), and lays out the field and
  // what holds it again.
  void WidenTextControlFor(const std::string& text);
  std::string ReadControlText() const;
  // The commit's typed number: true, with typed set, when the control's
  // text is wholly a number of T's kind (float or long). Otherwise the text
  // is refused: keptText, the field's own step, puts the object's value
  // into the field's cache and returns that value's text, which the field
  // shows again while the user is told (RefuseTypedText); false then.
  template <class T>
  bool ReadTypedNumber(T& typed, const std::function<std::string()>& keptText);

  wxBoxSizer* mSizer;
  wxStaticText* mLabel;
  int mFieldId;
  wxTextCtrl* mTextControl = nullptr;
  int mGivenWidth = -1;

private:
  void OnControlTextChanged(wxCommandEvent& event);
  void OnControlTextEnter(wxCommandEvent& event);
  void OnControlKeyDown(wxKeyEvent& event);
  void OnControlChar(wxKeyEvent& event);
  bool TakesCharacter(int character) const;
  // A commit that cannot take its text: the field shows kept, its value,
  // again and the user is told that typed is not what (e.g. "a number"),
  // in a "Whooops" message box. CommitPendingUserInput then returns false.
  void RefuseTypedText(const std::string& typed, const std::string& what, const std::string& kept);
  void RestoreSelectionBeforeKey();
  // GTK gives a click on a label to the label alone; the field wants it.
  void OnLabelRightDown(wxMouseEvent& event);

  std::string mFieldName;
  bool mUpdating = false;  // set while the field writes its own control
  TypedCharacters mAccepted = TypedCharacters::Ascii;
  // The control as a key found it. GTK replaces a selection by the typed
  // character before the character reaches the field: a character the
  // field refuses puts this back.
  struct BeforeKey {
    std::string text;
    long selectionFrom = 0;
    long selectionTo = 0;
    bool wasPending = false;
  } mBeforeKey;
  bool mSelectionRestoreDue = false;
};

// A field whose value is one line of text with a cached copy: the common
// part of the string and name fields.
class WXFieldText : public WXField {
public:
  // Caches text and flags the field when it differs from the cache (no refresh).
  void SetText(const std::string& text);
  // A copy of the cached text (after a commit, the text committed).
  std::string GetText() const;
  void RefreshControls() override;
  void RestorePreviousValue() override;
  std::string GetControlText() const override { return ReadControlText(); }
  wxWindow* GetEditingControl() const override { return mTextControl; }

protected:
  WXFieldText(wxWindow* parent, const std::string& label, int id, const std::string& initialText, int width,
              bool editable);
  // previous <- cached; cached <- the control's text. Returns the new text.
  std::string TakeTypedText();

  std::string mCachedText;
  std::string mPreviousText;
};

// A text bound to a string member of the shown object.
class WXFieldString : public WXFieldText {
public:
  WXFieldString(wxWindow* parent, std::string& value, int id, int width, bool editable = true);
  void UpdateFromObject() override;
  // Stores the typed text into the bound string; nothing else is told.
  void CommitUserInput() override;

private:
  std::string* mValue;
};

// A text whose commit is handed to the owning panel (OnNameFieldChanged with
// the field id); the owner pushes the shown text with SetText.
class WXFieldName : public WXFieldText {
public:
  WXFieldName(wxWindow* parent, const std::string& label, WXZynObj* owner, int id, int width, bool editable = true);
  void UpdateFromObject() override {}
  void CommitUserInput() override;

private:
  WXZynObj* mOwner;
};

// A number typed in a text box (digits, '.', ',', 'e', 'E', '+', '-').
class WXFieldParBase : public WXField {
public:
  // The box starts wide enough for startsWideFor (see AddTextControl).
  WXFieldParBase(wxWindow* parent, const std::string& label, int id, int width,
                 const std::string& startsWideFor = "");
  void CommitUserInput() override { ParseInputText(); }
  virtual void ParseInputText() = 0;
  std::string GetControlText() const override { return ReadControlText(); }
  wxWindow* GetEditingControl() const override { return mTextControl; }
};

// A number bound to a float or long member of the shown object, shown as
// value x scale; typed text is stored as text / scale. The commit writes the
// member directly: no clock ticks, nobody is told. A value the object keeps
// behind a getter and a setter (an atomic member, say) is bound through the
// two functions instead; they are called as the member would be read and
// written, the getter on any thread.
template <class T>
class WXFieldPar : public WXFieldParBase {
  static_assert(std::is_same<T, float>::value || std::is_same<T, long>::value, "float or long fields only");

public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(T)>;

  WXFieldPar(wxWindow* parent, const std::string& label, int id, T* value, int width);
  WXFieldPar(wxWindow* parent, const std::string& label, int id, Getter get, Setter set, int width);
  // Float fields only (angles kept in radians are shown in degrees with 57.29578).
  template <class U = T, class = std::enable_if_t<std::is_same<U, float>::value>>
  void SetDisplayScale(float scale) {
    std::lock_guard<std::mutex> lock(mCacheLock);
    mScale = scale;
    SetNeedsRefresh();
  }
  void UpdateFromObject() override;
  void RefreshControls() override;
  void RestorePreviousValue() override;
  void ParseInputText() override;

private:
  Getter mGet;
  Setter mSet;
  T mCached;
  T mPrevious;
  T mScale;
};

extern template class WXFieldPar<float>;
extern template class WXFieldPar<long>;

// A button that shows the current choice of something and opens the owner's
// chooser: a click is a button event with the field id, which travels to the
// owner panel. The owner writes the choice into the caption; the button is
// at least as wide as asked for, and wider when its caption needs it.
class WXFieldChoice : public WXField {
public:
  WXFieldChoice(wxWindow* parent, int id, const std::string& label, int width);
  void SetChoiceText(const std::string& text);
  bool Layout() override;
  void UpdateFromObject() override {}
  void RefreshControls() override {}
  void RestorePreviousValue() override {}
  void CommitUserInput() override {}
  std::string GetControlText() const override;
  wxWindow* GetEditingControl() const override;

private:
  // At least the width asked for, and as wide as the caption needs.
  void FitButtonToCaption();

  wxButton* mButton;
};

} // namespace Marvane
