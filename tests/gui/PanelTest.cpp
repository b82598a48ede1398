// The collapsible panel and its button menu bar.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXField.h"
#include "gui/WXZynObj.h"
#include "refobj/MarvaneException.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using PanelTest = GuiTest;

// A panel with a menu bar, a float field and a menu command handler that
// records the item ids that reach it.
class CommandPanel : public WXZynObj {
public:
  // Passing a null value leaves the field out: mField stays null and the menu bar is the only
  // widget added here.
  CommandPanel(wxWindow* parent, bool withName, float* value) : WXZynObj(parent, wxHORIZONTAL, withName) {
    mBar = new WXZynMenuBar(this, this);
    AddWidget(mBar);
    if (value != nullptr) {
      mField = new WXFieldPar<float>(this, "v:", -1, value, 60);
      AddWidget(mField);
    }
    // Bound without an id, so a menu command reaching the panel is recorded whatever its item. The
    // handler doesn't call Skip, so wxWidgets looks no further once it has run.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) { mCommands.push_back(event.GetId()); });
    Layout();
  }
  bool OnNameFieldChanged(int) override { return false; }
  // Lays out straight after adding, so that a caller can read sizes that already take the new
  // widget into account.
  void Add(WXZynObjBasic* widget) {
    AddWidget(widget);
    Layout();
  }
  WXZynMenuBar* mBar;
  WXFieldPar<float>* mField = nullptr;
  std::vector<int> mCommands;
};

} // namespace

TEST_F(PanelTest, APanelWithoutANameFieldRefreshesOnlyItsChildren) {
  float value = 2.f;
  TestWindow window;
  // Not deleted by the test, because a wxWidgets parent window destroys its children. The value is
  // declared before the window and so outlives the field that points to it.
  auto* panel = new CommandPanel(window, false, &value);
  EXPECT_EQ(nullptr, panel->GetNameField());
  // The two widgets are the menu bar and the float field.
  EXPECT_EQ(2u, panel->GetWidgetList().Count());
  panel->RefreshControls();
  EXPECT_EQ("2.000000", panel->mField->GetControlText());
  value = 3.f;
  panel->UpdateFromObject();  // reaches the children (on the GUI thread a field refreshes at once)
  EXPECT_EQ("3.000000", panel->mField->GetControlText());
}

TEST_F(PanelTest, DisablingAPanelDisablesEveryChildAndItsMenuBar) {
  float value = 1.f;
  TestWindow window;
  auto* panel = new CommandPanel(window, true, &value);
  // Only the panel is told. IsThisEnabled reads a window's own flag, whereas IsEnabled would also
  // be false merely because a parent is disabled, so the checks show that the call was passed
  // down.
  panel->Enable(false);
  EXPECT_FALSE(panel->IsThisEnabled());
  EXPECT_FALSE(panel->mBar->IsThisEnabled());
  EXPECT_FALSE(panel->mField->IsThisEnabled());
  panel->Enable(true);
  EXPECT_TRUE(panel->IsThisEnabled());
  EXPECT_TRUE(panel->mBar->IsThisEnabled());
  EXPECT_TRUE(panel->mField->IsThisEnabled());
}

TEST_F(PanelTest, TheMenuButtonsStandInTheOrderOfTheirMenus) {
  TestWindow window;
  auto* panel = new CommandPanel(window, true, nullptr);
  const char* titles[] = {"One", "Two", "Three"};
  const int menuIds[] = {kIdFirstMenu, kIdParametersMenu, UniqueWindowId()};
  for (int i = 0; i < 3; ++i) panel->mBar->AppendMenu(titles[i], menuIds[i]);
  // Button positions mean something only once the layout has run, so this comes before the x
  // coordinates are compared.
  panel->Layout();
  PumpEvents();
  ASSERT_EQ(3, panel->mBar->GetMenuCount());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(titles[i], panel->mBar->GetButton(i)->GetLabel().ToStdString());
    // Button ids follow the order of appending and not the menu ids: the third button has
    // FirstButtonId() + 2 whatever id its menu was given.
    EXPECT_EQ(WXZynMenuBar::FirstButtonId() + i, panel->mBar->GetButton(i)->GetId());
    if (i > 0) {
      EXPECT_GT(panel->mBar->GetButton(i)->GetPosition().x, panel->mBar->GetButton(i - 1)->GetPosition().x);
    }
  }
  // Compares addresses: lookup by position and lookup by id must lead to the same menu object, not
  // to equal copies.
  EXPECT_EQ(panel->mBar->GetMenu(1), &panel->mBar->FindMenu(kIdParametersMenu));
  EXPECT_EQ(panel->mBar->GetMenu(0), &panel->mBar->FindMenu(kIdFirstMenu));
}

TEST_F(PanelTest, AChosenItemIsHandledByThePanelThatOwnsTheBar) {
  TestWindow window;
  auto* panel = new CommandPanel(window, true, nullptr);
  const UniqueWindowId item;
  panel->mBar->AppendMenu("Object", kIdFirstMenu);
  panel->mBar->AppendMenuItem(kIdFirstMenu, item, "Do it", "help text", false);
  ASSERT_NE(wxNOT_FOUND, panel->mBar->FindMenu(kIdFirstMenu).FindItem("Do it"));
  // Command events climb from a window to its parents until one handles them, so an event sent to
  // the bar ends in the panel's handler. ProcessEvent returns after the handling, so mCommands can
  // be read at once.
  wxCommandEvent chosen(wxEVT_MENU, item);
  chosen.SetEventObject(panel->mBar);
  panel->mBar->GetEventHandler()->ProcessEvent(chosen);
  ASSERT_EQ(1u, panel->mCommands.size());
  EXPECT_EQ(item.Value(), panel->mCommands[0]);
}

TEST_F(PanelTest, MenusAndItemsTheBarCannotTakeAreRefusedWithAMessage) {
  TestWindow window;
  auto* panel = new CommandPanel(window, false, nullptr);
  // Fills the bar to its limit with the ids from 7000 upwards, which makes the next append one too
  // many.
  for (int i = 0; i < WXZynMenuBar::kMaxMenuCount; ++i) panel->mBar->AppendMenu("M", 7000 + i);
  testing::internal::CaptureStdout();
  panel->mBar->AppendMenu("Seventeenth", 8000);
  panel->mBar->AppendMenuItem(9999, UniqueWindowId(), "lost item");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(WXZynMenuBar::kMaxMenuCount, panel->mBar->GetMenuCount());
  EXPECT_NE(std::string::npos, out.find("already holds 16 menus")) << out;
  EXPECT_NE(std::string::npos, out.find("no menu with id 9999")) << out;
  // The same unknown id only printed a message in AppendMenuItem, but FindMenu throws.
  EXPECT_THROW(panel->mBar->FindMenu(9999), MarvaneException);
}

TEST_F(PanelTest, AGrowingChildMakesEveryPanelAboveItGrow) {
  TestWindow window;
  auto* outer = new CommandPanel(window, true, nullptr);
  auto* inner = new CommandPanel(outer, true, nullptr);
  outer->Add(inner);
  // Taken after Add has laid out the inner panel, so later growth comes from the new menus alone.
  const wxSize before = outer->GetSize();
  inner->mBar->AppendMenu("A much longer menu title than before", kIdFirstMenu);
  for (int i = 0; i < 4; ++i) inner->mBar->AppendMenu("More", 7100 + i);
  inner->Layout();  // travels up to outer
  // A child's position is relative to its parent, so x plus width is the inner panel's right edge
  // measured inside the outer one.
  EXPECT_GE(outer->GetSize().GetWidth(), inner->GetPosition().x + inner->GetSize().GetWidth());
  EXPECT_GT(outer->GetSize().GetWidth(), before.GetWidth());
}
