// The fields of refinable parameters and of options.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/WXFieldRefPar.h"
#include "refobj/MarvaneException.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using ParameterFieldTest = GuiTest;

// Brings a new field to the parameter's present state. The update takes the state over from the
// parameter and the refresh then puts it into the controls, so the order matters. The field
// belongs to its parent window, and the returned pointer is valid only as long as that window
// lives.
WXFieldRefPar* FieldFor(RefinablePar& par, wxWindow* parent) {
  auto* field = new WXFieldRefPar(parent, par.GetName(), &par);
  field->UpdateFromObject();
  field->RefreshControls();
  return field;
}

// Unlike FieldFor, this leaves the field without its first update, so that a test can look at the
// blank state. Callers that need the current choice shown must update and refresh it themselves.
WXFieldOption* OptionFieldFor(RefObjOpt& option, wxWindow* parent) { return new WXFieldOption(parent, -1, &option); }

// Plays a user's choice. SetSelection changes the control without sending an event, so the event
// is built by hand and processed before the function returns.
void Select(WXFieldOption& field, int index) {
  auto* choice = dynamic_cast<wxChoice*>(field.GetEditingControl());
  choice->SetSelection(index);
  wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
  event.SetInt(index);
  event.SetEventObject(choice);
  choice->GetEventHandler()->ProcessEvent(event);
}

// SetValue sends no event either, so the box is set first and the event follows with the same
// state. A handler then finds the same answer in the box and in the event.
void Click(wxCheckBox& box, bool checked) {
  box.SetValue(checked);
  wxCommandEvent event(wxEVT_CHECKBOX, box.GetId());
  event.SetInt(checked);
  event.SetEventObject(&box);
  box.GetEventHandler()->ProcessEvent(event);
}

} // namespace

TEST_F(ParameterFieldTest, TheRowReadsNameAndRThenTheRefineBoxLThenTheLimitBoxThenTheValue) {
  // The object is declared before the window here and in the tests below: locals are destroyed in
  // reverse order, so the fields go before the parameters they point to.
  SampleObject obj;
  TestWindow window;
  WXFieldRefPar& field = *FieldFor(obj.GetPar(0L), window);
  // A caption stands to the left of its box. The R ending the name label belongs to the refine
  // box, and the refine box's own label L belongs to the limit box, whose label is therefore
  // empty.
  EXPECT_EQ("LengthR", field.GetLabelText());
  EXPECT_EQ("Length", field.GetFieldName());
  EXPECT_EQ("L", field.GetRefineBox()->GetLabel().ToStdString());
  EXPECT_EQ("", field.GetLimitBox()->GetLabel().ToStdString());
  const int xs[] = {field.GetLabelControl()->GetPosition().x, field.GetRefineBox()->GetPosition().x,
                    field.GetLimitBox()->GetPosition().x, field.GetEditingControl()->GetPosition().x};
  for (int i = 1; i < 4; ++i) EXPECT_GT(xs[i], xs[i - 1]);
  EXPECT_EQ("right-click label to change limits", field.GetToolTipText().ToStdString());
  EXPECT_EQ("2.500000", field.GetControlText());
  EXPECT_TRUE(field.GetRefineBox()->GetValue());
  EXPECT_TRUE(field.GetLimitBox()->GetValue());

  // With both flags false there are no boxes, and the label is used as given, without an R. As a
  // local declared after the window, the field is destroyed first and takes itself off the
  // parent's list of children.
  WXFieldRefPar bare(window, "x:", &obj.GetPar(1L), 50, false, false);
  EXPECT_EQ("x:", bare.GetLabelText());
  EXPECT_EQ(nullptr, bare.GetRefineBox());
  EXPECT_EQ(nullptr, bare.GetLimitBox());
}

TEST_F(ParameterFieldTest, TheBoxesFixFreeAndLimitTheParameterAndPrintIt) {
  SampleObject obj;
  TestWindow window;
  WXFieldRefPar& field = *FieldFor(obj.GetPar(1L), window);  // Angle: free, not limited
  testing::internal::CaptureStdout();
  // The refine box has the opposite sense to the fixed flag: checked means free, so clearing it
  // fixes the parameter.
  Click(*field.GetRefineBox(), false);
  EXPECT_TRUE(obj.GetPar(1L).IsFixed());
  Click(*field.GetLimitBox(), true);
  EXPECT_TRUE(obj.GetPar(1L).IsLimited());
  Click(*field.GetRefineBox(), true);
  EXPECT_FALSE(obj.GetPar(1L).IsFixed());
  const std::string out = testing::internal::GetCapturedStdout();
  // The printed value is in display units: the stored angle of 1 radian appears as 57.2958
  // degrees.
  EXPECT_NE(std::string::npos, out.find("Angle : 57.2958 Fixed:1")) << out;
  EXPECT_NE(std::string::npos, out.find("Limited:1")) << out;
  // What the user clicked is what the field takes as shown: no spurious refresh.
  field.UpdateFromObject();
  EXPECT_FALSE(field.NeedsRefresh());
}

TEST_F(ParameterFieldTest, TypedValuesAreDisplayValuesThatTheParameterLimitsOrWraps) {
  struct Case {
    long parameter;  // 0: Length (limited 0..10, scale 1); 1: Angle (periodic, degrees)
    const char* typed;
    float stored;  // internal units
    const char* shownAfterUpdate;  // a value the parameter kept stays as typed
  };
  // Length is clamped to its limits, so 12.5 becomes 10 and -3 becomes 0. Angle is divided by
  // 57.29578 and wrapped by a full turn: 400 degrees gives 6.98 radians, less 6.28 leaves 0.698,
  // which is 40 degrees. That last case has no fixed text, so the expected one is formatted from
  // the parameter's display value.
  const Case cases[] = {{0, "12.5", 10.f, "10.000000"},
                        {0, "4.25", 4.25f, "4.25"},
                        {0, "-3", 0.f, "0.000000"},
                        {1, "12.5", 12.5f / 57.29578f, "12.5"},
                        {1, "90", 90.f / 57.29578f, "90"},
                        {1, "400", 400.f / 57.29578f - 6.2831855f, nullptr}};
  for (const Case& c : cases) {
    SampleObject obj;
    TestWindow window;
    WXFieldRefPar& field = *FieldFor(obj.GetPar(c.parameter), window);
    TypeInto(field, c.typed);
    PressEnter(field);
    EXPECT_FLOAT_EQ(c.stored, obj.GetPar(c.parameter).GetValue()) << c.typed;
    EXPECT_EQ(c.typed, field.GetControlText()) << "kept as typed until the next update";
    // A clamped or wrapped value replaces the typed text only now. If the parameter kept the
    // value, the text stays as it was, so 4.25 doesn't turn into 4.250000.
    field.UpdateFromObject();
    field.RefreshControls();
    const std::string shown = c.shownAfterUpdate ? c.shownAfterUpdate : FormatFixed(obj.GetPar(c.parameter).GetDisplayValue());
    EXPECT_EQ(shown, field.GetControlText()) << c.typed;
  }
}

TEST_F(ParameterFieldTest, AnUnusedParameterIsHiddenAtTheNextRefreshAndShownAgainOnceUsed) {
  SampleObject obj;
  TestWindow window;
  WXFieldRefPar& hidden = *FieldFor(obj.GetPar(3L), window);
  EXPECT_FALSE(hidden.IsShown());
  obj.GetPar(3L).SetUsed(true);
  // SetUsed changes the parameter alone. The field learns of it in the update and appears with the
  // refresh.
  EXPECT_FALSE(hidden.IsShown());
  hidden.UpdateFromObject();
  hidden.RefreshControls();
  EXPECT_TRUE(hidden.IsShown());
}

TEST_F(ParameterFieldTest, TypingInASecondParameterFieldCommitsTheFirst) {
  SampleObject obj;
  TestWindow window;
  WXFieldRefPar& length = *FieldFor(obj.GetPar(0L), window);
  WXFieldRefPar& angle = *FieldFor(obj.GetPar(1L), window);
  TypeInto(length, "3");
  TypeInto(angle, "1");
  // No Enter was pressed: starting to type in the angle field committed the 3. The angle itself is
  // still pending, so mAngle keeps its 1 radian; a committed 1 would be one degree, about 0.01745.
  EXPECT_EQ(3.f, obj.mLength);
  EXPECT_EQ(&angle, GetPendingInputField());
  EXPECT_EQ(1.f, obj.mAngle);
}

TEST_F(ParameterFieldTest, ChangeLimitsAsksForMinimumAndMaximumAndRefusesAMaximumNotAboveTheMinimum) {
  struct Case {
    std::vector<std::string> answers;
    bool accepted;
    float min, max;  // display units, when accepted
    bool refused;    // "max <= min !!!" shown
  };
  // The maximum must be strictly greater, so 5 and 5 is refused just like 6 and 3. Cancelling the
  // second dialog also drops the minimum already entered.
  const Case cases[] = {{{"text 1", "text 2"}, true, 1.f, 2.f, false},
                        {{"text 5", "text 5"}, false, 0, 0, true},
                        {{"text 6", "text 3"}, false, 0, 0, true},
                        {{"cancel"}, false, 0, 0, false},
                        {{"text 1", "cancel"}, false, 0, 0, false},
                        {{"ok", "text 20"}, true, 0.f, 20.f, false}};  // OK keeps the shown minimum
  for (const Case& c : cases) {
    SampleObject obj;
    // Starts without limits, so that IsLimited afterwards tells whether the command was accepted.
    obj.GetPar(0L).SetLimited(false);
    TestWindow window;
    WXFieldRefPar& field = *FieldFor(obj.GetPar(0L), window);
    // Must come before the event, because the dialogs open and take their answers while
    // ProcessEvent is running.
    ScriptAnswers(c.answers);
    testing::internal::CaptureStdout();
    wxCommandEvent chosen(wxEVT_MENU, WXFieldRefPar::ChangeLimitsId());
    chosen.SetEventObject(&field);
    field.GetEventHandler()->ProcessEvent(chosen);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string what = c.answers.front() + (c.answers.size() > 1 ? " / " + c.answers[1] : "");
    EXPECT_NE(std::string::npos, out.find("dialog: Minimum\n")) << what;
    EXPECT_EQ(c.refused, out.find("message: Whooops: max <= min !!!\n") != std::string::npos) << what << out;
    const RefinablePar& par = obj.GetPar(0L);
    EXPECT_EQ(c.accepted, par.IsLimited()) << what;
    // After a refusal or a cancel the old range of 0 to 10 is still in place.
    EXPECT_EQ(c.accepted ? c.min : 0.f, par.GetDisplayMin()) << what;
    EXPECT_EQ(c.accepted ? c.max : 10.f, par.GetDisplayMax()) << what;
    EXPECT_FALSE(field.GetLimitBox()->GetValue()) << "not refreshed by the command itself";
    field.UpdateFromObject();
    field.RefreshControls();
    EXPECT_EQ(c.accepted, field.GetLimitBox()->GetValue()) << what;
  }
}

TEST_F(ParameterFieldTest, LimitsAreTypedInDisplayUnits) {
  SampleObject obj;
  TestWindow window;
  WXFieldRefPar& angle = *FieldFor(obj.GetPar(1L), window);
  ScriptAnswers({"text 10", "text 30"});
  wxCommandEvent chosen(wxEVT_MENU, WXFieldRefPar::ChangeLimitsId());
  angle.GetEventHandler()->ProcessEvent(chosen);
  // The typed 10 and 30 degrees are stored as about 0.1745 and 0.5236 radians.
  EXPECT_FLOAT_EQ(10.f / 57.29578f, obj.GetPar(1L).GetMin());
  EXPECT_FLOAT_EQ(30.f / 57.29578f, obj.GetPar(1L).GetMax());
}

TEST_F(ParameterFieldTest, AFieldDetachesFromItsParameterOnlyWhenItIsTheParametersOwnField) {
  SampleObject obj;
  TestWindow window;
  RefinablePar& par = obj.GetPar(0L);
  GuiTwin* own = par.WXCreate(window);
  ASSERT_NE(nullptr, dynamic_cast<WXFieldRefPar*>(own));
  // A parameter has at most one field of its own, so a second WXCreate throws while the first
  // still exists.
  EXPECT_THROW(par.WXCreate(window), MarvaneException);
  auto* extra = new WXFieldRefPar(window, "extra", &par);  // an editor's own field for the same parameter
  delete extra;
  // Deleting the extra field must leave the parameter's pointer alone, since that pointer refers
  // to another field.
  EXPECT_EQ(own, par.WXGet());
  par.WXDelete();
  EXPECT_EQ(nullptr, par.WXGet());
}

TEST_F(ParameterFieldTest, RestoringAParameterFieldPutsBackTheShownValueOnly) {
  SampleObject obj;
  TestWindow window;
  WXFieldRefPar& field = *FieldFor(obj.GetPar(0L), window);
  // Set behind the field's back: the update makes 4 the shown value and 2.5 the previous one,
  // which is what the restore brings back. The parameter stays at 4.
  obj.GetPar(0L).SetValue(4.f);
  field.UpdateFromObject();
  field.RefreshControls();
  field.RestorePreviousValue();
  field.RefreshControls();
  EXPECT_EQ("2.500000", field.GetControlText());
  EXPECT_EQ(4.f, obj.mLength);
}

TEST_F(ParameterFieldTest, AnOptionFieldShowsNoChoiceBeforeItsFirstUpdate) {
  SampleObject obj;
  TestWindow window;
  WXFieldOption& field = *OptionFieldFor(obj.mColour, window);
  EXPECT_EQ("Colour", field.GetLabelText());
  EXPECT_EQ("", field.GetControlText());
  field.UpdateFromObject();
  field.RefreshControls();
  EXPECT_EQ("Red", field.GetControlText());
}

TEST_F(ParameterFieldTest, SelectingTheCurrentChoiceTouchesNothingAndAnotherSetsTheOptionAtOnce) {
  SampleObject obj;
  TestWindow window;
  WXFieldOption& field = *OptionFieldFor(obj.mColour, window);
  field.UpdateFromObject();
  field.RefreshControls();
  // A copy, because the option's own clock moves on and the comparison needs its earlier state.
  RefinableObjClock before = obj.mColour.GetClock();
  // Index 0 is Red, the choice already set.
  Select(field, 0);
  EXPECT_FALSE(obj.mColour.GetClock() > before) << "the same choice ticks nothing";
  Select(field, 2);
  EXPECT_EQ(2, obj.mColour.GetChoice());
  EXPECT_TRUE(obj.mColour.GetClock() > before);
  field.RestorePreviousValue();
  field.RefreshControls();
  EXPECT_EQ("Red", field.GetControlText());
  EXPECT_EQ(2, obj.mColour.GetChoice()) << "restoring changes only what is shown";
}

TEST_F(ParameterFieldTest, AnOptionMadeByItsFactoryForgetsTheFieldWhenTheFieldGoes) {
  SampleObject obj;
  TestWindow window;
  GuiTwin* own = obj.mMode.WXCreate(window);
  ASSERT_NE(nullptr, dynamic_cast<WXFieldOption*>(own));
  delete OptionFieldFor(obj.mMode, window);  // another field of the same option
  EXPECT_EQ(own, obj.mMode.GetWXObj());
  // The field is deleted directly and not through the option, so the option's pointer can become
  // null only if the field's destruction clears it.
  delete own;
  EXPECT_EQ(nullptr, obj.mMode.GetWXObj());
}

TEST_F(ParameterFieldTest, AnOptionFieldShowsEveryChoiceOfALongList) {
  // Init gets the name and the choices by address; static storage keeps them alive longer than the
  // option.
  static const std::string name("Many");
  static std::string choices[25];
  for (int i = 0; i < 25; ++i) choices[i] = "choice " + std::to_string(i);
  RefObjOpt many;
  many.Init(25, &name, choices);
  // The last valid index of 25 choices, so a list cut short could not show it.
  many.SetChoice(24);
  TestWindow window;
  WXFieldOption& field = *OptionFieldFor(many, window);
  field.UpdateFromObject();
  field.RefreshControls();
  EXPECT_EQ(25u, dynamic_cast<wxChoice*>(field.GetEditingControl())->GetCount());
  EXPECT_EQ("choice 24", field.GetControlText());
}
