// Workers never touch a control: they update caches and the dispatcher
// hands the rest to the GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "GuiTestSupport.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiTrace.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRefinableObj.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;

namespace {

using ThreadTest = GuiTest;

// The object's parameters, two plain numbers and its options, as an editor shows them.
class FullPanel : public WXRefinableObj {
public:
  // The fields are appended behind the menu bar and the options that the base class has already
  // added, which fixes the indices used by FieldAt. The two plain numbers are held by address and
  // have to outlive the panel.
  FullPanel(wxWindow* parent, SampleObject* obj, float* plain, long* count) : WXRefinableObj(parent, obj) {
    for (long i = 0; i < obj->GetParCount(); ++i) AddWidget(new WXFieldRefPar(this, obj->GetPar(i).GetName(), &obj->GetPar(i)));
    AddWidget(mPlain = new WXFieldPar<float>(this, "Plain:", -1, plain, 90));
    AddWidget(mCount = new WXFieldPar<long>(this, "Count:", -1, count, 90));
    UpdateFromObject();
    Layout();
  }
  // The index must be that of a field. Entry 0 is the menu bar, so callers start at 1.
  WXField& FieldAt(unsigned i) const { return *dynamic_cast<WXField*>(GetWidgetList().Get(i)); }
  WXFieldPar<float>* mPlain;
  WXFieldPar<long>* mCount;
};

// Runs work on a worker thread while the GUI thread keeps its event loop going.
void RunOnWorker(const std::function<void()>& work) {
  // The flag is atomic because the worker sets it while this thread reads it. Waiting in join
  // alone would leave the event loop standing still during the work.
  std::atomic<bool> done{false};
  std::thread worker([&]() {
    work();
    done = true;
  });
  while (!done) PumpEvents();
  worker.join();
  // Notices posted after the last round of the loop but before the flag was seen are handled here,
  // so callers can check the controls at once.
  PumpEvents();
}

} // namespace

TEST_F(ThreadTest, TenThousandUpdatesFromAWorkerLeaveTheControlsEqualToTheObject) {
  SampleObject obj;
  float plain = 0;
  long count = 0;
  TestWindow window;
  auto* panel = new FullPanel(window, &obj, &plain, &count);
  // This makes the hand-built panel the object's twin, so that UpdateDisplay on the object reaches
  // it.
  obj.AdoptTwin(panel);
  const long noticesBefore = GuiDispatcher::Instance().QueuedNoticeCount();
  RunOnWorker([&]() {
    // The last round decides what must be shown. For i = 10000 the first parameter is 0, the
    // second is 580 * 0.01 = 5.8, the plain number is 5000, the count is -10000 and the colour is
    // 10000 % 3 = 1, Green.
    for (long i = 1; i <= 10000; ++i) {
      obj.GetPar(0L).SetValue(static_cast<float>(i % 1000) * 0.01f);
      obj.GetPar(1L).SetValue(static_cast<float>(i % 628) * 0.01f);
      obj.GetPar(0L).SetFixed(i % 2 == 0);
      plain = static_cast<float>(i) * 0.5f;
      count = -i;
      obj.mColour.SetChoice(i % 3);
      obj.UpdateDisplay();
    }
  });
  // One UpdateDisplay queues one notice for the panel, however many values changed before it.
  EXPECT_EQ(noticesBefore + 10000, GuiDispatcher::Instance().QueuedNoticeCount());
  // widgets: menu bar, Colour, Mode, Length, Angle, Weight, Hidden, Plain, Count
  EXPECT_EQ("Green", panel->FieldAt(1).GetControlText());
  EXPECT_EQ(FormatFixed(obj.GetPar(0L).GetDisplayValue()), panel->FieldAt(3).GetControlText());
  EXPECT_EQ(FormatFixed(obj.GetPar(1L).GetDisplayValue()), panel->FieldAt(4).GetControlText());
  EXPECT_FALSE(dynamic_cast<WXFieldRefPar&>(panel->FieldAt(3)).GetRefineBox()->GetValue()) << "10000 is even: fixed, box clear";
  EXPECT_EQ("5000.000000", panel->mPlain->GetControlText());
  EXPECT_EQ("-10000", panel->mCount->GetControlText());
  // No field may still be waiting for a refresh once the events are handled. The loop leaves out
  // entry 0, the menu bar.
  for (unsigned i = 1; i < panel->GetWidgetList().Count(); ++i) EXPECT_FALSE(panel->GetWidgetList().Get(i)->NeedsRefresh());
}

TEST_F(ThreadTest, ARefreshAskedForOffTheGuiThreadIsRefusedAndCounted) {
  // One refused access is expected and no assertion.
  ExpectProblems(0, 1);
  float value = 1.f;
  TestWindow window;
  auto* field = new WXFieldPar<float>(window, "x:", -1, &value, 80);
  const long before = RefusedGuiAccessCount();
  testing::internal::CaptureStderr();
  // The thread is joined within the statement, so the refused call is over before the counter and
  // the captured text are read.
  std::thread([&]() { field->RefreshControls(); }).join();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(before + 1, RefusedGuiAccessCount());
  EXPECT_NE(std::string::npos, err.find("GUI control access off the GUI thread refused: WXFieldPar::RefreshControls"));
  EXPECT_EQ("", field->GetControlText()) << "the control was not touched";
  // The refusal must not lose the request: the field stays marked, so a later refresh on the GUI
  // thread can still serve it.
  EXPECT_TRUE(field->NeedsRefresh());
}

TEST_F(ThreadTest, AnOptimisationDisablesAndEnablesThePanelThroughTheGuiThread) {
  SampleObject obj;
  TestWindow window;
  auto* panel = dynamic_cast<WXRefinableObj*>(obj.WXCreate(window));
  // The worker has ended before any event is handled, so the change seen after PumpEvents can only
  // come from the queued notice.
  std::thread([&]() { obj.EnterOptimization(); }).join();
  EXPECT_TRUE(panel->IsThisEnabled()) << "nothing happens off the GUI thread";
  PumpEvents();
  EXPECT_FALSE(panel->IsThisEnabled());
  EXPECT_FALSE(panel->GetMenuBar()->IsThisEnabled());
  std::thread([&]() { obj.LeaveOptimization(); }).join();
  PumpEvents();
  EXPECT_TRUE(panel->IsThisEnabled());
  EXPECT_TRUE(panel->GetMenuBar()->IsThisEnabled());
}

TEST_F(ThreadTest, StatusBarTextsFromAWorkerReachTheStatusBar) {
  TestWindow window;
  window.Frame()->CreateStatusBar(1);
  testing::internal::CaptureStdout();
  RunOnWorker([&]() { SetStatusBarText(*window.Frame(), "from the worker"); });
  // The text is traced once, although the call starts on one thread and is completed on another.
  EXPECT_EQ("status: from the worker\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ("from the worker", window.Frame()->GetStatusBar()->GetStatusText(0).ToStdString());
}

TEST_F(ThreadTest, NoticesForAWidgetDestroyedMeanwhileAreDropped) {
  SampleObject obj;
  TestWindow window;
  obj.WXCreate(window);
  int ran = 0;
  // The join is not followed by a pump, so both notices are still in the queue when the panel is
  // deleted. Pumping before WXDelete would run them and miss the case.
  std::thread([&]() {
    obj.mColour.SetChoice(1);
    obj.UpdateDisplay();  // the panel posts its notice
    GuiDispatcher::Instance().PostToWidget(*dynamic_cast<WXZynObjBasic*>(obj.GetWXObj()), [&]() { ++ran; });
  }).join();
  obj.WXDelete();
  PumpEvents();
  // The counter shows that the posted work was dropped; running it would have meant work for a
  // widget that no longer exists.
  EXPECT_EQ(0, ran);
}

TEST_F(ThreadTest, WorkQueuedWhileTheDispatcherIsStoppedIsDropped) {
  int ran = 0;
  GuiDispatcher::Instance().Stop();
  std::thread([&]() { GuiDispatcher::Instance().RunOnGuiThread([&]() { ++ran; }); }).join();
  // Starting again does not bring back what was queued during the stop: the pump below finds
  // nothing to run.
  GuiDispatcher::Instance().Start();
  PumpEvents();
  EXPECT_EQ(0, ran);
  std::thread([&]() { GuiDispatcher::Instance().RunOnGuiThread([&]() { ++ran; }); }).join();
  // Still 0 after the join: the work does not run on the worker but waits for the GUI thread's
  // pump.
  EXPECT_EQ(0, ran);
  PumpEvents();
  EXPECT_EQ(1, ran);
}
