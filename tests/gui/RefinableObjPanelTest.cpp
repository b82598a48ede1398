// The panel of a refinable object: its rows, renaming, the "Parameters"
// commands, and updates from the GUI thread and from a worker thread.
#include <gtest/gtest.h>

#include <thread>

#include "GuiTestSupport.h"
#include "gui/GuiDispatcher.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRefinableObj.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using RefinableObjPanelTest = GuiTest;

// An editor the way derived editors are built: a "Parameters" menu and one
// parameter field per parameter of the object and of its sub-object.
class ParameterPanel : public WXRefinableObj {
public:
  // Builds the panel in a fixed order: the menu before its items, then the fields, and only then
  // the update and layout, so that both reach every field. The constructor connects no handlers,
  // so the commands run in the code behind WXRefinableObj and its menu bar.
  ParameterPanel(wxWindow* parent, SampleObject* obj) : WXRefinableObj(parent, obj) {
    mMenuBar->AppendMenu("Parameters", kIdParametersMenu);
    mMenuBar->AppendMenuItem(kIdParametersMenu, kIdFixAll, "Fix all");
    mMenuBar->AppendMenuItem(kIdParametersMenu, kIdUnfixAll, "Unfix all");
    mMenuBar->AppendMenuItem(kIdParametersMenu, kIdRandomize, "Randomize Configuration");
    // The object's own parameters come first and the sub-object's after them, so
    // mParameterFields[0] is the object's first parameter, the length. The cast gives both entries
    // the same pointer type, which a braced list in a range-for needs.
    for (RefinableObj* owner : {static_cast<RefinableObj*>(obj), &obj->mPart})
      for (long i = 0; i < owner->GetParCount(); ++i) {
        // The panel is the field's parent window and deletes it; the vector below only keeps a
        // pointer for the tests.
        auto* field = new WXFieldRefPar(this, owner->GetPar(i).GetName(), &owner->GetPar(i));
        mParameterFields.push_back(field);
        AddWidget(field);
      }
    UpdateFromObject();
    Layout();
  }
  // Sends the event a menu click would cause, through the menu bar. ProcessEvent() returns after
  // the handlers have run, so callers can check the effects at once.
  void Choose(int itemId) {
    wxCommandEvent chosen(wxEVT_MENU, itemId);
    chosen.SetEventObject(mMenuBar);
    mMenuBar->GetEventHandler()->ProcessEvent(chosen);
  }
  // Holds the fields in the order they were added. The pointers are not owned and are valid only
  // while the panel exists.
  std::vector<WXFieldRefPar*> mParameterFields;
};

// Prints something else than the base listing.
class OwnPrintObject : public SampleObject {
public:
  // Prints a text the base listing does not contain, so captured output tells which of the two
  // versions ran.
  void Print() const override { std::cout << "my own listing" << std::endl; }
};

// WXCreate() returns a more general twin type; the cast gives access to the name field, the menu
// bar and the widget list. The panel belongs to the parent window.
WXRefinableObj& PanelOf(RefinableObj& obj, wxWindow* parent) {
  return *dynamic_cast<WXRefinableObj*>(obj.WXCreate(parent));
}

} // namespace

TEST_F(RefinableObjPanelTest, AnObjectWithoutOptionsShowsItsClassNameItsNameAndAnEmptyMenuBar) {
  RefinableObj plain;
  plain.SetName("plain one");
  TestWindow window;
  WXRefinableObj& panel = PanelOf(plain, window);
  EXPECT_EQ(&panel, plain.GetWXObj());
  EXPECT_EQ("RefinableObj", panel.GetNameField()->GetLabelText());
  EXPECT_EQ("plain one", panel.GetNameField()->GetControlText());
  // The menu bar is the single entry in the list: the name field is reached by its own getter and
  // is not counted. In the other tests option fields therefore start at index 1.
  ASSERT_EQ(1u, panel.GetWidgetList().Count());
  EXPECT_EQ(panel.GetMenuBar(), panel.GetWidgetList().Get(0));
  EXPECT_EQ(0, panel.GetMenuBar()->GetMenuCount());
}

TEST_F(RefinableObjPanelTest, EveryOptionGetsAFieldInOptionOrderShowingItsChoice) {
  SampleObject obj;
  // Set before the panel exists, so the field must take its first text from the option and not
  // from a later update.
  obj.mMode.SetChoice(1);
  TestWindow window;
  WXRefinableObj& panel = PanelOf(obj, window);
  ASSERT_EQ(3u, panel.GetWidgetList().Count());
  auto* colour = dynamic_cast<WXFieldOption*>(panel.GetWidgetList().Get(1));
  auto* mode = dynamic_cast<WXFieldOption*>(panel.GetWidgetList().Get(2));
  ASSERT_TRUE(colour && mode);
  EXPECT_EQ("Colour", colour->GetLabelText());
  EXPECT_EQ("Red", colour->GetControlText());
  EXPECT_EQ("Careful", mode->GetControlText());
  // With no pointer from the option to the field, SetChoice() alone cannot reach the panel. That
  // is why the update tests call UpdateDisplay() on the object after changing an option.
  EXPECT_EQ(nullptr, obj.mColour.GetWXObj()) << "the option is not told about the panel's field";
}

TEST_F(RefinableObjPanelTest, CommittingTheNameFieldRenamesTheObjectAndItsSubObjectRegistry) {
  SampleObject obj("before");
  TestWindow window;
  WXRefinableObj& panel = PanelOf(obj, window);
  TypeInto(*panel.GetNameField(), "after");
  // Typing changes only the control; the object keeps its old name until Enter commits the text.
  EXPECT_EQ("before", obj.GetName());
  PressEnter(*panel.GetNameField());
  EXPECT_EQ("after", obj.GetName());
  // The registry's name is built from the object's name, so a rename has to carry over to it.
  EXPECT_EQ("Registry for sub-objects of after", obj.GetSubObjects().GetName());
  obj.SetName("renamed by the library");
  // Neither UpdateDisplay() nor UpdateFromObject() is called here: RefreshControls() alone must
  // bring the new name into the field.
  panel.RefreshControls();
  EXPECT_EQ("renamed by the library", panel.GetNameField()->GetControlText());
}

TEST_F(RefinableObjPanelTest, AnUpdateOnTheGuiThreadRefreshesAtOnceAndPostsNothing) {
  SampleObject obj;
  TestWindow window;
  WXRefinableObj& panel = PanelOf(obj, window);
  const long before = GuiDispatcher::Instance().QueuedNoticeCount();
  obj.mColour.SetChoice(2);
  obj.UpdateDisplay();
  // On the GUI thread the controls are written directly. The text is checked next without pumping
  // events, so a queued update would fail there as well.
  EXPECT_EQ(before, GuiDispatcher::Instance().QueuedNoticeCount());
  EXPECT_EQ("Blue", dynamic_cast<WXField*>(panel.GetWidgetList().Get(1))->GetControlText());
}

TEST_F(RefinableObjPanelTest, AnUpdateFromAWorkerPostsOneNoticeAndTheControlsChangeOnlyWhenItIsHandled) {
  SampleObject obj;
  TestWindow window;
  WXRefinableObj& panel = PanelOf(obj, window);
  auto* colour = dynamic_cast<WXField*>(panel.GetWidgetList().Get(1));
  // Read before the worker starts, so that the one notice it posts shows up as exactly one more.
  const long before = GuiDispatcher::Instance().QueuedNoticeCount();
  std::thread worker([&]() {
    obj.mColour.SetChoice(1);
    obj.UpdateDisplay();
  });
  worker.join();
  // Exactly one notice for one UpdateDisplay(), however many fields the panel has.
  EXPECT_EQ(before + 1, GuiDispatcher::Instance().QueuedNoticeCount());
  EXPECT_EQ("Red", colour->GetControlText()) << "no control changes off the GUI thread";
  // The worker's update marks the field as out of date but leaves the control alone. Handling the
  // notice on the GUI thread then writes the control and clears the mark.
  EXPECT_TRUE(colour->NeedsRefresh());
  PumpEvents();
  EXPECT_EQ("Green", colour->GetControlText());
  EXPECT_FALSE(colour->NeedsRefresh());
}

TEST_F(RefinableObjPanelTest, FixAllAndUnfixAllReachTheSubObjectsAndTheRefineBoxes) {
  SampleObject obj;
  TestWindow window;
  auto* panel = new ParameterPanel(window, &obj);
  panel->Choose(kIdFixAll);
  // The L suffix selects the overload that takes an index. GetPar() also accepts a name or an
  // address, and a plain 0 could be taken as a null pointer as well.
  EXPECT_TRUE(obj.GetPar(0L).IsFixed());
  EXPECT_TRUE(obj.mPart.GetPar(0L).IsFixed()) << "sub-objects too";
  // The box means "refine", the opposite of the fixed flag, so fixing everything leaves all boxes
  // unticked.
  for (WXFieldRefPar* field : panel->mParameterFields) EXPECT_FALSE(field->GetRefineBox()->GetValue());
  panel->Choose(kIdUnfixAll);
  EXPECT_FALSE(obj.GetPar(1L).IsFixed());
  EXPECT_FALSE(obj.mPart.GetPar(0L).IsFixed());
  for (WXFieldRefPar* field : panel->mParameterFields) {
    // Only used parameters are expected to have a ticked box after "Unfix all"; for unused ones
    // the test makes no claim.
    if (field->GetParameter().IsUsed()) {
      EXPECT_TRUE(field->GetRefineBox()->GetValue()) << field->GetFieldName();
    }
  }
}

TEST_F(RefinableObjPanelTest, RandomizePrintsTheBaseListingAndLeavesFixedParametersAlone) {
  OwnPrintObject obj;
  obj.GetPar(1L).SetFixed(true);  // the angle stays
  TestWindow window;
  auto* panel = new ParameterPanel(window, &obj);
  // The listing goes to standard output, so capturing must start before the command and end right
  // after it.
  testing::internal::CaptureStdout();
  panel->Choose(kIdRandomize);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("Refinable Object:Gallery, with 4 parameters")) << out;
  // The object overrides Print(), yet the command must give the base class's listing, so a virtual
  // call would fail here.
  EXPECT_EQ(std::string::npos, out.find("my own listing"));
  // The angle was fixed above, so it must keep its value of 1 while the free length may land
  // anywhere from 0 to 10.
  EXPECT_EQ(1.0f, obj.mAngle);
  EXPECT_GE(obj.mLength, 0.f);
  EXPECT_LE(obj.mLength, 10.f);
  // No update is requested by the test, so the command itself must have refreshed the field to the
  // new random value.
  EXPECT_EQ(FormatFixed(obj.mLength), panel->mParameterFields[0]->GetControlText()) << "the panel follows";
}

TEST_F(RefinableObjPanelTest, ACommandDoesNotCommitTypedTextAndItsRefreshKeepsIt) {
  SampleObject obj;
  TestWindow window;
  auto* panel = new ParameterPanel(window, &obj);
  WXFieldRefPar& length = *panel->mParameterFields[0];
  // The text is typed but not committed, which makes this the pending input field while the
  // command runs.
  TypeInto(length, "9");
  panel->Choose(kIdFixAll);
  EXPECT_EQ(2.5f, obj.mLength) << "the typed 9 is not committed";
  EXPECT_FALSE(length.GetRefineBox()->GetValue()) << "the fixed flag changed: the refresh shows it";
  EXPECT_EQ("9", length.GetControlText()) << "but leaves the text being typed";
  // The field is still registered as pending after the command, so the Enter that follows commits
  // the 9 that was kept.
  EXPECT_EQ(&length, GetPendingInputField());
  PressEnter(length);
  EXPECT_EQ(9.f, obj.mLength);
}
