/*
 * Matches finished compilations to waiting workers by number: Request() hands out rising numbers,
 * BeginCompile() reads the newest, and FinishCompile() publishes it for Wait() and IsServed(). One
 * mutex guards all the counters.
 */
#include "view/DisplayListHandOver.h"

#include <algorithm>

namespace Marvane {

namespace {
// How often a waiting worker looks at its abandon test.
constexpr std::chrono::milliseconds kPollInterval(10);
} // namespace

void DisplayListHandOver::ViewOpened() {
  std::lock_guard<std::mutex> lock(mMutex);
  // The new number makes tickets of the previous view stale, even if the view reopens before their
  // worker wakes.
  ++mView;
  mViewOpen = true;
}

void DisplayListHandOver::ViewClosed() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mViewOpen = false;
  }
  mChanged.notify_all();
}

bool DisplayListHandOver::IsViewOpen() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mViewOpen;
}

DisplayListHandOver::Ticket DisplayListHandOver::Request() {
  std::lock_guard<std::mutex> lock(mMutex);
  // Sequence 0 is never above mServed, so Wait() on this ticket returns Compiled at once.
  if (!mViewOpen) return Ticket{};
  return Ticket{++mRequested, mView};
}

bool DisplayListHandOver::IsServedLocked(const Ticket& ticket) const {
  return mServed >= ticket.sequence || !mViewOpen || mView != ticket.view;
}

bool DisplayListHandOver::IsServed(const Ticket& ticket) const {
  std::lock_guard<std::mutex> lock(mMutex);
  return IsServedLocked(ticket);
}

std::uint64_t DisplayListHandOver::BeginCompile() const {
  std::lock_guard<std::mutex> lock(mMutex);
  // Read this before compiling. If it gives 5 and request 6 arrives meanwhile, FinishCompile(5)
  // leaves 6 waiting for the next compilation.
  return mRequested;
}

void DisplayListHandOver::FinishCompile(std::uint64_t served) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mServed = std::max(mServed, served);
    ++mCompileCount;
  }
  mChanged.notify_all();
}

long DisplayListHandOver::CompileCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCompileCount;
}

DisplayListHandOver::WaitEnd DisplayListHandOver::Wait(const Ticket& ticket, std::chrono::milliseconds bound,
                                                       const std::function<bool()>& abandoned) const {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    if (mServed >= ticket.sequence) return WaitEnd::Compiled;
    if (!mViewOpen || mView != ticket.view) return WaitEnd::ViewClosed;
    if (abandoned) {
      // The test may take locks of its own: never call it holding this one.
      lock.unlock();
      const bool giveUp = abandoned();
      lock.lock();
      if (giveUp) return WaitEnd::Abandoned;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return WaitEnd::TimedOut;
    // The short wait also bounds the delay when a notification arrives while the lock is released
    // for the abandon test.
    mChanged.wait_until(lock, std::min(deadline, now + kPollInterval));
  }
}

} // namespace Marvane
