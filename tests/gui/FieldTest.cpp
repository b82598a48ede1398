// One-value fields: what they show, what typed text stores, when they
// refresh, and what restoring puts back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "LayoutChecks.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXField.h"
#include "gui/WXFieldBySetter.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXZynObj.h"
#include "refobj/RefinablePar.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using FieldTest = GuiTest;

// A panel that records which name-field commits reach it.
class RecordingPanel : public WXZynObj {
public:
  explicit RecordingPanel(wxWindow* parent) : WXZynObj(parent, wxHORIZONTAL, true) {}
  void UpdateFromObject() override {}
  // Records each id it is given, but claims only its own name field as handled.
  bool OnNameFieldChanged(int fieldId) override {
    mCommittedIds.push_back(fieldId);
    // Read during the callback, so a test can tell whether the field already holds the new text
    // when its owner is told.
    mCommittedTexts.push_back(mNameField->GetText());
    return fieldId == kIdNameField;
  }
  std::vector<int> mCommittedIds;
  std::vector<std::string> mCommittedTexts;
};

} // namespace

TEST_F(FieldTest, NumbersAreShownTimesTheScaleInTheClassicFormat) {
  struct Case {
    float value;
    float scale;
    const char* shown;
  };
  // Six decimals in each case, so 1 times 57.29578 shows as 57.295780. The last value has seven
  // digits before the point, which would reveal digit grouping or a switch to exponent notation.
  const Case cases[] = {
      {2.5f, 1.f, "2.500000"}, {1.f, 57.29578f, "57.295780"}, {-0.0001f, 1.f, "-0.000100"}, {1234567.f, 1.f, "1234567.000000"}};
  for (const Case& c : cases) {
    float value = c.value;
    TestWindow window;
    auto* field = new WXFieldPar<float>(window, "x:", -1, &value, 80);
    field->SetDisplayScale(c.scale);
    field->RefreshControls();  // the flag is set from construction
    EXPECT_EQ(c.shown, field->GetControlText()) << c.value << " x " << c.scale;
    EXPECT_FALSE(field->NeedsRefresh());
  }
  // A long takes another path: no decimals and no grouping, with the sign kept.
  long count = -100000;
  TestWindow window;
  auto* field = new WXFieldPar<long>(window, "n:", -1, &count, 80);
  field->RefreshControls();
  EXPECT_EQ("-100000", field->GetControlText());
}

TEST_F(FieldTest, TypedFloatTextIsStoredDividedByTheScaleAndKeptAsTyped) {
  struct Case {
    const char* typed;
    float scale;
    float stored;
  };
  // The typed number is in display units: 90 with scale 57.29578 stores about 1.5708, and -3.25
  // with scale 2 stores -1.625. Surrounding blanks, a plus sign, a missing leading zero and either
  // case of the exponent letter are accepted.
  const Case cases[] = {{"90", 57.29578f, 90.f / 57.29578f}, {"12.5", 1.f, 12.5f}, {"2e3", 1.f, 2000.f},
                        {" -3.25 ", 2.f, -1.625f},           {"+.5E1", 1.f, 5.f}};
  for (const Case& c : cases) {
    // Differs from all the expected results, so a commit that stores nothing cannot pass.
    float value = 7.f;
    TestWindow window;
    auto* field = new WXFieldPar<float>(window, "x:", -1, &value, 80);
    field->SetDisplayScale(c.scale);
    field->RefreshControls();
    TypeInto(*field, c.typed);
    EXPECT_EQ(7.f, value) << "typing alone stores nothing: " << c.typed;
    PressEnter(*field);
    EXPECT_FLOAT_EQ(c.stored, value) << c.typed;
    EXPECT_EQ(c.typed, field->GetControlText()) << "the text stays as typed until the next update";
    field->UpdateFromObject();
    // The update formats the stored value afresh, so a typed "12.5" becomes "12.500000". The
    // expected text comes from the stored float times the scale, which gives it the same rounding
    // as the field.
    EXPECT_EQ(FormatFixed(value * c.scale), field->GetControlText()) << c.typed;
  }
}

TEST_F(FieldTest, TypedLongTextIsAWholeNumberInBaseTen) {
  // The text "+010" must give 10; a conversion that guesses the base from a leading zero would
  // read it as octal and give 8.
  const std::pair<const char*, long> cases[] = {{"42", 42}, {"-17", -17}, {"  8 ", 8}, {"+010", 10}};
  for (const auto& c : cases) {
    long value = 5;
    TestWindow window;
    auto* field = new WXFieldPar<long>(window, "n:", -1, &value, 80);
    TypeInto(*field, c.first);
    PressEnter(*field);
    EXPECT_EQ(c.second, value) << c.first;
  }
}

// Every number field refuses a committed text that is not wholly a number
// of its kind: nothing is stored, the field shows its value again, and a
// "Whooops" message names the text and the field.
TEST_F(FieldTest, ATextThatIsNotWhollyANumberIsRefusedAndTheValueShownAgain) {
  struct Kind {
    const char* what;
    std::function<WXField*(wxWindow*, SampleObject&)> make;
    // Reads the object directly and unscaled, so the check for an unchanged value does not depend
    // on the field's own formatting.
    std::function<float(const SampleObject&)> value;
    const char* shown;  // the value in the field's format
  };
  // The kinds differ in how they reach the value: a bound pointer with or without a scale, a
  // refinable parameter, or a getter and setter pair. A stored 1 in the degrees case must come
  // back as 57.295780.
  const Kind kinds[] = {
      {"float", [](wxWindow* w, SampleObject& o) { return new WXFieldPar<float>(w, "Plain:", -1, &o.mPlain, 80); },
       [](const SampleObject& o) { return o.mPlain; }, "2.500000"},
      {"float in degrees",
       [](wxWindow* w, SampleObject& o) {
         auto* field = new WXFieldPar<float>(w, "Degrees:", -1, &o.mDegrees, 80);
         field->SetDisplayScale(57.29578f);
         return field;
       },
       [](const SampleObject& o) { return o.mDegrees; }, "57.295780"},
      {"long", [](wxWindow* w, SampleObject& o) { return new WXFieldPar<long>(w, "Count:", -1, &o.mCount, 80); },
       [](const SampleObject& o) { return float(o.mCount); }, "-100000"},
      {"parameter", [](wxWindow* w, SampleObject& o) { return new WXFieldRefPar(w, "Length", &o.GetPar(0L)); },
       [](const SampleObject& o) { return o.mLength; }, "2.500000"},
      {"by setter",
       [](wxWindow* w, SampleObject& o) {
         return new WXFieldBySetter(w, "Weight:", -1, [&o]() { return o.mWeight; }, [&o](float v) { o.mWeight = v; },
                                    80);
       },
       [](const SampleObject& o) { return o.mWeight; }, "0.500000"},
  };
  // Several of these begin with a valid number, so a parser that stops at the first bad character
  // would store 8 for "8,48" or 0.3 for "0.3abc". The text "1e99" is well formed but beyond the
  // range of a float, and "inf" is refused although C library parsers accept it.
  const std::vector<std::string> everywhere = {"8,48", "0.3abc", "", "  ", "abc", "1e", "-", "1.2.3", "inf", "1e99"};
  // Refused by whole-number fields only: "2e3" and "42.7" are good floats, so adding them to the
  // common list would break the other kinds. The twenty nines exceed even a 64-bit long.
  const std::vector<std::string> inCounts = {"2e3", "42.7", "5000x", "99999999999999999999"};
  for (const Kind& kind : kinds) {
    std::vector<std::string> refused = everywhere;
    if (std::string(kind.what) == "long") refused.insert(refused.end(), inCounts.begin(), inCounts.end());
    for (const std::string& typed : refused) {
      SampleObject obj;
      TestWindow window;
      WXField* field = kind.make(window, obj);
      // Brings the control to the stored value first, so the text expected after the refusal is
      // one the field has already shown.
      field->UpdateFromObject();
      field->RefreshControls();
      const float before = kind.value(obj);
      // Asked for again with each text, because the count of exactly one message below concerns
      // this refusal alone.
      RecordingDialogs& dialogs = RecordDialogs();
      TypeInto(*field, typed);
      // Commits as a command would instead of with Enter, because the returned false is how a
      // command learns that the input was refused.
      EXPECT_FALSE(CommitPendingUserInput()) << kind.what << " \"" << typed << "\"";
      EXPECT_EQ(before, kind.value(obj)) << kind.what << " \"" << typed << "\": nothing stored";
      // Checked before any further update, so the refusal itself must replace the bad text.
      EXPECT_EQ(kind.shown, field->GetControlText()) << kind.what << " \"" << typed << "\": shown again";
      EXPECT_EQ(nullptr, GetPendingInputField());
      // Stops the test here on failure, since the checks below read the text of that message.
      ASSERT_EQ(1, dialogs.Count("message", "Whooops")) << kind.what << " \"" << typed << "\"";
      const std::string message = dialogs.LastMessage();
      EXPECT_NE(std::string::npos, message.find("\"" + typed + "\"")) << message;
      EXPECT_NE(std::string::npos, message.find(field->GetFieldName())) << message;
      // The message quotes the value as displayed: the degrees field says it keeps 57.295780, not
      // the stored 1.
      EXPECT_NE(std::string::npos, message.find(" keeps " + std::string(kind.shown))) << message;
      // A later refresh must not bring the refused text back.
      field->UpdateFromObject();
      field->RefreshControls();
      EXPECT_EQ(kind.shown, field->GetControlText()) << kind.what << " \"" << typed << "\"";
    }
  }
}

// A refresh never writes over what the user is typing, in any kind of
// field; once the text is committed the field follows its value again.
TEST_F(FieldTest, ARefreshKeepsTheTypedTextOfThePendingField) {
  struct Kind {
    const char* what;
    std::function<WXField*(wxWindow*, SampleObject&)> make;
    // Sets a value different from both the first one and the typed one, so the text shown
    // afterwards tells which of the three won.
    std::function<void(SampleObject&)> change;  // the object changes meanwhile
    const char* typed;
    const char* afterCommit;  // shown once committed and updated
  };
  const Kind kinds[] = {
      {"float", [](wxWindow* w, SampleObject& o) { return new WXFieldPar<float>(w, "Plain:", -1, &o.mPlain, 80); },
       [](SampleObject& o) { o.mPlain = 4; }, "6", "6.000000"},
      {"long", [](wxWindow* w, SampleObject& o) { return new WXFieldPar<long>(w, "Count:", -1, &o.mCount, 80); },
       [](SampleObject& o) { o.mCount = 12; }, "5000", "5000"},
      {"parameter", [](wxWindow* w, SampleObject& o) { return new WXFieldRefPar(w, "Length", &o.GetPar(0L)); },
       [](SampleObject& o) { o.GetPar(0L).SetValue(4); }, "6", "6"},  // its cache is what was typed
      {"by setter",
       [](wxWindow* w, SampleObject& o) {
         return new WXFieldBySetter(w, "Weight:", -1, [&o]() { return o.mWeight; }, [&o](float v) { o.mWeight = v; },
                                    80);
       },
       [](SampleObject& o) { o.mWeight = 4; }, "6", "6.000000"},
      {"string", [](wxWindow* w, SampleObject& o) { return new WXFieldString(w, o.mNote, -1, 100); },
       [](SampleObject& o) { o.mNote = "changed"; }, "typed", "typed"},
  };
  for (const Kind& kind : kinds) {
    SampleObject obj;
    TestWindow window;
    WXField* field = kind.make(window, obj);
    field->UpdateFromObject();
    field->RefreshControls();
    TypeInto(*field, kind.typed);
    // Must come after the typing: the field has to be pending when the changed value reaches it.
    kind.change(obj);
    field->UpdateFromObject();
    field->RefreshControls();
    EXPECT_EQ(kind.typed, field->GetControlText()) << kind.what << ": the typed text stays";
    EXPECT_EQ(field, GetPendingInputField()) << kind.what;
    // The typed text wins over the change made meanwhile: the plain float went to 4 while "6" was
    // pending, and after Enter it holds 6.
    PressEnter(*field);
    field->UpdateFromObject();
    field->RefreshControls();
    EXPECT_EQ(kind.afterCommit, field->GetControlText()) << kind.what << ": the committed value";
  }
}

TEST_F(FieldTest, AnUnchangedValueWritesNoControlAndAChangeRefreshesAtOnce) {
  struct Case {
    float first;  // a NaN that stays a NaN is no change either
    float changed;
    const char* shown;
  };
  // A NaN compares unequal to itself, so a field that tested for change with a plain comparison
  // would rewrite its control at each update and wipe out the sentinel below.
  const Case cases[] = {{2.5f, 4.f, "4.000000"}, {std::numeric_limits<float>::quiet_NaN(), 1.f, "1.000000"}};
  for (const Case& c : cases) {
    float value = c.first;
    TestWindow window;
    auto* field = new WXFieldPar<float>(window, "x:", -1, &value, 80);
    // Uses up the refresh still due from construction; otherwise the first update could write the
    // control although the value is unchanged.
    field->RefreshControls();
    // ChangeValue raises no text event, so the field does not become pending. The sentinel
    // therefore survives only if the field itself leaves the control alone.
    dynamic_cast<wxTextCtrl*>(field->GetEditingControl())->ChangeValue("sentinel");
    field->UpdateFromObject();
    EXPECT_FALSE(field->NeedsRefresh());
    EXPECT_EQ("sentinel", field->GetControlText()) << c.first;
    value = c.changed;
    field->UpdateFromObject();  // on the GUI thread: refreshed at once
    EXPECT_EQ(c.shown, field->GetControlText());
    EXPECT_FALSE(field->NeedsRefresh());
  }
}

// A number field bound to 1 and a string field bound to "first", whose
// object then changes to 2 and "second" and updates them.
struct UpdatedNumberAndString {
  // The values stand before the window and the fields because members are initialized in
  // declaration order and the fields bind to them. Destruction runs in reverse, so the window goes
  // before the values its fields refer to.
  float value = 1.f;
  std::string text = "first";
  TestWindow window;
  WXFieldPar<float>* number = new WXFieldPar<float>(window, "x:", -1, &value, 80);
  WXFieldString* string = new WXFieldString(window, text, -1, 100);
  // Call it on the GUI thread, where an update refreshes at once: both controls show the new text
  // on return. The fields then still know 1 and "first" as the values to restore.
  void Update() {
    value = 2.f;
    text = "second";
    number->UpdateFromObject();
    string->UpdateFromObject();
  }
};

// A refresh of the field the user is in keeps the selection: text selected
// whole to be typed over is still selected whole (a run refreshes its trial
// count between the user's ctrl+a and the first digit), a caret stays put.
TEST_F(FieldTest, ARefreshOfTheFocusedFieldKeepsItsSelection) {
  long count = 60000;
  TestWindow window;
  auto* field = new WXFieldPar<long>(window, "n:", -1, &count, 80);
  field->RefreshControls();
  auto* control = dynamic_cast<wxTextCtrl*>(field->GetEditingControl());
  // Keyboard focus is granted by the window system and may arrive late, so the frame is raised and
  // events are pumped until the control really has it. Without focus the test would not exercise
  // the case it is about.
  window.Frame()->Raise();
  control->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == control; }, 5)) << "no keyboard focus";
  control->SelectAll();
  // Both numbers have five digits, so a selection of the whole text is 0 to 5 before and after the
  // refresh.
  count = 57000;
  field->UpdateFromObject();
  EXPECT_EQ("57000", field->GetControlText());
  long from = -1, to = -1;
  control->GetSelection(&from, &to);
  EXPECT_EQ(0, from);
  EXPECT_EQ(5, to);
  // A caret is an empty selection, reported with both ends equal. The text shrinks from five
  // characters to four, and position 2 exists in both.
  control->SetInsertionPoint(2);
  count = 4000;
  field->UpdateFromObject();
  control->GetSelection(&from, &to);
  EXPECT_EQ(2, from);
  EXPECT_EQ(2, to);
}

TEST_F(FieldTest, ARefreshWritesItsTextWithoutRaisingATextChangedEvent) {
  UpdatedNumberAndString fields;
  int events = 0;
  for (WXField* field : std::initializer_list<WXField*>{fields.number, fields.string})
    field->GetEditingControl()->Bind(wxEVT_TEXT, [&](wxCommandEvent& event) {
      ++events;
      // Lets the event go on to the field's own handling, which a handler that consumed it would
      // cut off.
      event.Skip();
    });
  fields.Update();
  EXPECT_EQ("2.000000", fields.number->GetControlText());
  EXPECT_EQ("second", fields.string->GetControlText());
  EXPECT_EQ(0, events);
  // Shows that the counter works; without this, the zero above would also pass if the handlers
  // were never reached.
  TypeInto(*fields.number, "3");  // typing does raise it
  EXPECT_EQ(1, events);
}

TEST_F(FieldTest, RestoringANumberWritesTheBoundValueBackButRestoringAStringOnlyTheShownText) {
  UpdatedNumberAndString fields;
  fields.Update();
  // Update took the value from 1 to 2, so restoring must put 1 back in the variable as well as in
  // the control, with no refresh call in between.
  fields.number->RestorePreviousValue();
  EXPECT_EQ(1.f, fields.value);
  EXPECT_EQ("1.000000", fields.number->GetControlText());

  fields.string->RestorePreviousValue();
  EXPECT_EQ("second", fields.text) << "the bound string is not changed";
  EXPECT_EQ("second", fields.string->GetControlText()) << "only the next refresh shows it";
  // The refresh shows the field's own restored copy. From here the control says "first" while the
  // bound string still says "second".
  fields.string->RefreshControls();
  EXPECT_EQ("first", fields.string->GetControlText());
}

TEST_F(FieldTest, AStringFieldShowsAndStoresItsBoundString) {
  std::string text = "hello";
  TestWindow window;
  auto* field = new WXFieldString(window, text, -1, 120);
  // No refresh is needed first: the string is in the control from construction.
  EXPECT_EQ("hello", field->GetControlText());
  TypeInto(*field, "typed words");
  EXPECT_EQ("hello", text);
  PressEnter(*field);
  EXPECT_EQ("typed words", text);
  text = "changed by the object";
  // Reads the bound string again and, on the GUI thread, shows it at once.
  field->UpdateFromObject();
  EXPECT_EQ("changed by the object", field->GetControlText());
  // Changes the field's own text and marks it for refresh, leaving the control as it was until
  // RefreshControls runs.
  field->SetText("pushed");
  EXPECT_TRUE(field->NeedsRefresh());
  EXPECT_EQ("changed by the object", field->GetControlText()) << "SetText does not refresh";
}

TEST_F(FieldTest, ANameFieldCommitGoesToItsOwnerWithTheFieldIdEvenWhenUnchanged) {
  TestWindow window;
  auto* panel = new RecordingPanel(window);
  WXFieldName& name = *panel->GetNameField();
  name.SetText("old");
  name.RefreshControls();
  TypeInto(name, "new name");
  PressEnter(name);
  // Typing makes the field pending even when the text equals the current name, and the commit is
  // passed on without comparing the two. An owner must therefore expect to be told of a name it
  // already has.
  TypeInto(name, "new name");  // the same text again
  // The first commit came from Enter and this one comes as from a command; both must reach the
  // owner in the same way.
  CommitPendingUserInput();
  ASSERT_EQ(2u, panel->mCommittedIds.size());
  EXPECT_EQ(kIdNameField, panel->mCommittedIds[0]);
  EXPECT_EQ(kIdNameField, panel->mCommittedIds[1]);
  // This text was recorded inside the callback, so the field had taken the new name before it told
  // its owner.
  EXPECT_EQ("new name", panel->mCommittedTexts[1]);
  EXPECT_EQ("new name", name.GetText());
}

TEST_F(FieldTest, AChoiceFieldShowsItsLabelUntilTheOwnerSetsTheChoiceAndItsClickReachesTheParent) {
  TestWindow window;
  const UniqueWindowId choiceId;
  int clicks = 0;
  // Bound on the page, not on the button, and only for this id. A click counts only if the button
  // carries the id given to the field and the event climbs through the field to its parent.
  window.Page()->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; }, choiceId);
  auto* field = new WXFieldChoice(window, choiceId, "Crystal:", 150);
  EXPECT_EQ("Crystal:", field->GetControlText());
  // Writes the control at once, unlike SetText of a string field, which waits for a refresh.
  field->SetChoiceText("Quartz");
  EXPECT_EQ("Quartz", field->GetControlText());
  wxWindow* button = field->GetEditingControl();
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(1, clicks);
}

TEST_F(FieldTest, SetLabelChangesTheLabelButNotTheNameTestsFindTheFieldBy) {
  float value = 0;
  TestWindow window;
  auto* field = new WXFieldPar<float>(window, "Temperature Max:", -1, &value, 50);
  field->SetLabel("Global Optimization:");
  EXPECT_EQ("Global Optimization:", field->GetLabelText());
  EXPECT_EQ("Temperature Max:", field->GetFieldName());
  // The new caption is longer than the old one, so a label control that kept its first size would
  // cut it off.
  EXPECT_GE(field->GetLabelControl()->GetSize().GetWidth(), field->GetLabelControl()->GetBestSize().GetWidth());
}

// Every field is at least as wide as the width it was made with, and as wide
// as its value's text (in the field's format, with the theme's padding); it
// widens when a longer value, a longer typed text or a longer caption comes.
TEST_F(FieldTest, AFieldShowsItsWholeValueAndNeverLessThanTheWidthItWasMadeWith) {
  struct Case {
    const char* name;
    // The width passed to the constructor, which is the least the field may have. Most cases ask
    // for less than their text needs, while the last asks for 300 and must not shrink to fit
    // "0.500000".
    int width;
    std::function<WXField*(wxWindow*)> make;
    const char* shown;
  };
  // These values are declared ahead of the windows because the fields keep referring to them, and
  // the count is used again after the loop.
  long trials = 100000000;
  float temperature = 1e6f, length = 10.f, wavelength = 1.54056f, tiny = 0.5f;
  std::string group = "P 1 21/c 1";
  RefinablePar par("lambda", &wavelength, 0, 10, gParTypeRoot, 0, true, false, true, false, 1, 1);
  const Case cases[] = {
      {"trial count", 70, [&](wxWindow* w) { return new WXFieldPar<long>(w, "Number of trials to go:", -1, &trials, 70); },
       "100000000"},
      {"maximum temperature", 50, [&](wxWindow* w) { return new WXFieldPar<float>(w, "Temperature Max:", -1, &temperature, 50); },
       "1000000.000000"},
      {"cell length", 50, [&](wxWindow* w) { return new WXFieldPar<float>(w, "a:", -1, &length, 50); }, "10.000000"},
      {"space group", 50, [&](wxWindow* w) { return new WXFieldString(w, group, -1, 50); }, "P 1 21/c 1"},
      {"wavelength", 50, [&](wxWindow* w) { return new WXFieldRefPar(w, "Wavelength:", &par, 50); }, "1.540560"},
      {"a short value in a wide field", 300, [&](wxWindow* w) { return new WXFieldPar<float>(w, "x:", -1, &tiny, 300); },
       "0.500000"},
  };
  for (const Case& c : cases) {
    TestWindow window;
    WXField* field = c.make(window);
    field->UpdateFromObject();
    field->RefreshControls();
    // Lets outstanding window events be handled before any size is measured.
    PumpEvents();
    EXPECT_EQ(c.shown, field->GetControlText()) << c.name;
    EXPECT_EQ("", FieldWidthFault(*field, c.width)) << c.name;
    // Widening the box alone is not enough: a child reaching past its parent's client area is
    // clipped, so the field has to grow with it.
    EXPECT_TRUE(wxRect(wxPoint(0, 0), field->GetClientSize()).Contains(field->GetEditingControl()->GetRect()))
        << c.name << ": the box lies inside its field";
  }
  // Longer values, typed text and captions widen what shows them.
  TestWindow window;
  auto* count = new WXFieldPar<long>(window, "n:", -1, &trials, 50);
  auto* note = new WXFieldString(window, group, -1, 50);
  auto* choice = new WXFieldChoice(window, -1, "Type:", 60);
  // Places the three fields one below another by hand, so that they do not lie on top of each
  // other.
  note->Move(0, 40);
  choice->Move(0, 80);
  // A short count is shown first, so the eleven characters of -1234567890 have to widen a field
  // that is already in use, not one being built.
  trials = 12;
  count->UpdateFromObject();
  trials = -1234567890;
  count->UpdateFromObject();
  // Left uncommitted: the field must widen while the user is typing, before the bound string
  // changes.
  TypeInto(*note, "a space group symbol typed longer than the box");
  choice->SetChoiceText("ScatteringPowerWithALongName");
  PumpEvents();
  EXPECT_EQ("-1234567890", count->GetControlText());
  EXPECT_EQ("", FieldWidthFault(*count, 50));
  EXPECT_EQ("", FieldWidthFault(*note, 50)) << "the typed text is shown whole too";
  EXPECT_EQ("", FieldWidthFault(*choice, 60));
}
