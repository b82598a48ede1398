// The child list of a panel and the window ids.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXZynObj.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using WidgetListTest = GuiTest;

// Counts the calls it receives and does nothing else, so a test can tell whether the list reached
// a widget and how often.
class CountingWidget : public WXZynObjBasic {
public:
  explicit CountingWidget(wxWindow* parent) : WXZynObjBasic(parent) {}
  void UpdateFromObject() override { ++mUpdates; }
  void RefreshControls() override { ++mRefreshes; }
  int mUpdates = 0;
  int mRefreshes = 0;
};

} // namespace

TEST(WindowIds, TheCounterHandsOutConsecutiveIdsAboveTheFixedOnes) {
  // Declarators are initialised from left to right, so the three ids are drawn in the order of
  // their names.
  const UniqueWindowId first, second, third;
  EXPECT_GE(first.Value(), kFirstUniqueWindowId);
  EXPECT_EQ(first + 1, second.Value());
  EXPECT_EQ(second + 1, third.Value());
  EXPECT_EQ(6099, kFirstUniqueWindowId);
  // The fixed ids are compared with literal numbers, so renumbering one of them fails here. The
  // highest is 6010, below the counter's start at 6099, which keeps the two ranges apart.
  const std::pair<int, int> fixed[] = {{kIdOk, 5100},          {kIdCancel, 5101},          {kIdFirstMenu, 6000},
                                       {kIdParametersMenu, 6003}, {kIdFixAll, 6004},        {kIdUnfixAll, 6005},
                                       {kIdRandomize, 6006},    {kIdUpdateUI, 6007},        {kIdCollapseButton, 6008},
                                       {kIdNameField, 6009},    {kIdFieldControl, 6010}};
  for (const auto& id : fixed) EXPECT_EQ(id.second, id.first);
}

TEST_F(WidgetListTest, TheListGrowsBySixteenAndErasingPutsTheLastEntryInTheFreedPlace) {
  TestWindow window;
  WXZynObjBasicList list;
  EXPECT_EQ(32u, list.Capacity());
  std::vector<CountingWidget*> widgets;
  // The first 32 widgets fill the initial capacity; the 33rd forces the growth to 48.
  for (int i = 0; i < 33; ++i) {
    widgets.push_back(new CountingWidget(window));
    list.Append(widgets.back());
  }
  EXPECT_EQ(33u, list.Count());
  EXPECT_EQ(48u, list.Capacity());

  // Widget 32 moves from the end to place 5, so erasing does not keep the order and an index held
  // from before may name another widget. Widget 31 is then the last entry, and erasing it moves
  // nothing.
  list.Erase(widgets[5]);  // a middle entry: the last one moves there
  EXPECT_EQ(32u, list.Count());
  EXPECT_EQ(widgets[32], list.Get(5));
  list.Erase(widgets[31]);  // now the last entry
  EXPECT_EQ(31u, list.Count());
  EXPECT_EQ(widgets[30], list.Get(30));
  EXPECT_FALSE(list.Contains(widgets[5]));
  EXPECT_TRUE(list.Contains(widgets[32]));
}

TEST_F(WidgetListTest, UpdateAndRefreshReachEveryWidgetInListOrder) {
  TestWindow window;
  WXZynObjBasicList list;
  std::vector<CountingWidget*> widgets{new CountingWidget(window), new CountingWidget(window)};
  for (CountingWidget* w : widgets) list.Append(w);
  // Updating and refreshing are separate passes, and each must reach a widget exactly once.
  list.UpdateAllFromObjects();
  list.RefreshAllControls();
  list.EnableAll(false);
  for (CountingWidget* w : widgets) {
    EXPECT_EQ(1, w->mUpdates);
    EXPECT_EQ(1, w->mRefreshes);
    EXPECT_FALSE(w->IsThisEnabled());
  }
}

TEST_F(WidgetListTest, GetBeyondTheCountPrintsAndThrowsZero) {
  TestWindow window;
  WXZynObjBasicList list;
  list.Append(new CountingWidget(window));
  testing::internal::CaptureStdout();
  try {
    // With one entry only index 0 is valid, so 1 is the first index out of range.
    list.Get(1);
    // Without this line the test would pass if Get simply returned.
    ADD_FAILURE() << "no exception";
  } catch (int code) {
    EXPECT_EQ(0, code);
  }
  EXPECT_EQ("WXZynObjBasicList::Get(i): i out of range !\n", testing::internal::GetCapturedStdout());
}

TEST_F(WidgetListTest, ErasingAWidgetTheListDoesNotHoldPrintsTheListAndAborts) {
  // In this style the child process starts the test program afresh instead of continuing from a
  // fork of a process that may have threads. The stranger belongs to the same window but was never
  // appended, so only its absence from the list can cause the abort. The pattern also wants the
  // list's one entry, printed with index 0 and its address.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The message goes to stdout; the death test sees stderr, so the child
  // copies its stdout there before dying.
  EXPECT_DEATH(
      {
        TestWindow window;
        WXZynObjBasicList list;
        list.Append(new CountingWidget(window));
        CountingWidget stranger(window);
        std::cout.flush();
        dup2(2, 1);
        list.Erase(&stranger);
      },
      "Trying to remove a non-existing window...aborting\n0:0x[0-9a-f]+");
}

TEST_F(WidgetListTest, AWidgetDestroyedOnItsOwnLeavesTheListThatHoldsIt) {
  TestWindow window;
  WXZynObjBasicList list;
  auto* first = new CountingWidget(window);
  auto* second = new CountingWidget(window);
  list.Append(first);
  list.Append(second);
  delete first;  // as an object deletes its own twin
  // This check ends the test on failure, because Get(0) on an empty list would throw.
  ASSERT_EQ(1u, list.Count());
  EXPECT_EQ(second, list.Get(0));
  // An entry left behind for the deleted widget would be called through a dangling pointer here.
  list.UpdateAllFromObjects();  // reaches the survivor only
  EXPECT_EQ(1, second->mUpdates);
}
