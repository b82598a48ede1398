// The hand-over of a crystal's display lists: a worker's wait ends when the
// GUI thread has compiled the lists after the request, when the view
// closes, when the program abandons the wait, or at its bound; never on
// another crystal's lists or on a compilation that began before the request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "TestSupport.h"
#include "view/DisplayListHandOver.h"

using namespace Marvane;
using MarvaneTest::ScaledWait;
using namespace std::chrono;
using WaitEnd = DisplayListHandOver::WaitEnd;

namespace {

// What the GUI side does while a worker waits.
enum class GuiAction { Compile, CloseView, ReopenView, Abandon, Nothing };

struct WaitCase {
  const char* name;
  GuiAction action;
  WaitEnd expected;
};

class HandOverWaitTest : public testing::TestWithParam<WaitCase> {};

TEST_P(HandOverWaitTest, TheWaitEndsForTheRightReasonAndSoon) {
  const WaitCase& c = GetParam();
  DisplayListHandOver handOver;
  handOver.ViewOpened();
  std::atomic<bool> abandon{false};
  const DisplayListHandOver::Ticket ticket = handOver.Request();
  ASSERT_TRUE(ticket);
  const milliseconds bound = c.action == GuiAction::Nothing ? milliseconds(200) : milliseconds(20000);

  const auto start = steady_clock::now();
  auto worker = std::async(std::launch::async, [&] { return handOver.Wait(ticket, bound, [&] { return abandon.load(); }); });
  // The worker is waiting now or soon; nothing has ended its wait yet.
  EXPECT_EQ(std::future_status::timeout, worker.wait_for(milliseconds(50))) << c.name;
  switch (c.action) {
  case GuiAction::Compile: handOver.FinishCompile(handOver.BeginCompile()); break;
  case GuiAction::CloseView: handOver.ViewClosed(); break;
  case GuiAction::ReopenView: handOver.ViewClosed(); handOver.ViewOpened(); break;
  case GuiAction::Abandon: abandon = true; break;
  case GuiAction::Nothing: break;
  }
  ASSERT_EQ(std::future_status::ready, worker.wait_for(ScaledWait(1))) << c.name << ": the wait did not end";
  EXPECT_EQ(c.expected, worker.get()) << c.name;
  const auto waited = duration_cast<milliseconds>(steady_clock::now() - start);
  EXPECT_LT(waited.count(), ScaledWait(1).count()) << c.name;
  if (c.action == GuiAction::Nothing) {
    EXPECT_GE(waited.count(), 200) << c.name << ": ended before its bound";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HandOverWaitTest,
    testing::Values(WaitCase{"compiled", GuiAction::Compile, WaitEnd::Compiled},
                    WaitCase{"view closed", GuiAction::CloseView, WaitEnd::ViewClosed},
                    WaitCase{"view closed and another opened", GuiAction::ReopenView, WaitEnd::ViewClosed},
                    WaitCase{"abandoned", GuiAction::Abandon, WaitEnd::Abandoned},
                    WaitCase{"nobody answers", GuiAction::Nothing, WaitEnd::TimedOut}),
    [](const testing::TestParamInfo<WaitCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST(DisplayListHandOver, WithoutAnOpenViewThereIsNothingToWaitFor) {
  DisplayListHandOver handOver;
  EXPECT_FALSE(handOver.Request());
  handOver.ViewOpened();
  handOver.ViewClosed();
  const DisplayListHandOver::Ticket ticket = handOver.Request();
  EXPECT_FALSE(ticket);
  EXPECT_EQ(WaitEnd::Compiled, handOver.Wait(ticket, milliseconds(5000)));
}

TEST(DisplayListHandOver, ACompilationServesTheRequestsMadeBeforeItBeganOnly) {
  DisplayListHandOver handOver;
  handOver.ViewOpened();
  const auto first = handOver.Request();
  const std::uint64_t begun = handOver.BeginCompile();  // draws the crystal as the first worker left it
  const auto second = handOver.Request();               // made while that compilation runs
  handOver.FinishCompile(begun);
  EXPECT_TRUE(handOver.IsServed(first));
  EXPECT_FALSE(handOver.IsServed(second));
  EXPECT_EQ(WaitEnd::TimedOut, handOver.Wait(second, milliseconds(30)));
  handOver.FinishCompile(handOver.BeginCompile());
  EXPECT_TRUE(handOver.IsServed(second));
  EXPECT_EQ(WaitEnd::Compiled, handOver.Wait(second, milliseconds(5000)));
  EXPECT_EQ(2, handOver.CompileCount());
}

TEST(DisplayListHandOver, AnOlderCompilationFinishingLateTakesNothingBack) {
  DisplayListHandOver handOver;
  handOver.ViewOpened();
  handOver.Request();
  const std::uint64_t older = handOver.BeginCompile();
  const auto newer = handOver.Request();
  handOver.FinishCompile(handOver.BeginCompile());
  handOver.FinishCompile(older);
  EXPECT_TRUE(handOver.IsServed(newer));
}

TEST(DisplayListHandOver, OneCrystalsListsNeverEndTheWaitOfAnothersWorker) {
  DisplayListHandOver first, second;
  first.ViewOpened();
  second.ViewOpened();
  const auto ticket = second.Request();
  first.FinishCompile(first.BeginCompile());
  EXPECT_FALSE(second.IsServed(ticket));
  EXPECT_EQ(WaitEnd::TimedOut, second.Wait(ticket, milliseconds(30)));
}

TEST(DisplayListHandOver, ARequestForAClosedViewCountsAsServed) {
  // The GUI thread skips the compilation: the view the worker asked for is gone.
  DisplayListHandOver handOver;
  handOver.ViewOpened();
  const auto ticket = handOver.Request();
  EXPECT_FALSE(handOver.IsServed(ticket));
  handOver.ViewClosed();
  EXPECT_TRUE(handOver.IsServed(ticket));
  handOver.ViewOpened();
  EXPECT_TRUE(handOver.IsServed(ticket));
  EXPECT_FALSE(handOver.IsServed(handOver.Request()));
}

TEST(DisplayListHandOver, ManyWorkersEndTogetherWhenTheViewCloses) {
  DisplayListHandOver handOver;
  handOver.ViewOpened();
  std::vector<std::future<WaitEnd>> workers;
  for (int i = 0; i < 4; ++i)
    workers.push_back(std::async(std::launch::async, [&handOver] {
      return handOver.Wait(handOver.Request(), milliseconds(20000));
    }));
  std::this_thread::sleep_for(milliseconds(30));
  handOver.ViewClosed();
  for (auto& worker : workers) {
    ASSERT_EQ(std::future_status::ready, worker.wait_for(ScaledWait(1)));
    // A worker that came late found no view and had nothing to wait for.
    const WaitEnd end = worker.get();
    EXPECT_TRUE(end == WaitEnd::ViewClosed || end == WaitEnd::Compiled);
  }
}

} // namespace
