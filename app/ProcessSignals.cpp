#include "app/ProcessSignals.h"

#include <atomic>

#include "refobj/optim/OptimizationObj.h"

namespace Marvane {

namespace {

const int kInterruptingSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, which may run on any thread: lock-free atomics only.
std::atomic<int> gInterruptSignal{0};
std::atomic<bool> gStopRunsOnInterrupt{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the interrupt handler stores into atomics");

// Async-signal-safe: atomics, signal() and raise() only.
extern "C" void OnInterruptingSignal(int signal) {
  int none = 0;
  if (!gInterruptSignal.compare_exchange_strong(none, signal)) {
    // A second signal: the default action (the end of the process) follows
    // as soon as this handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  if (gStopRunsOnInterrupt.load()) OptimizationObj::RequestStopOfEveryRun();
}

} // namespace

void IgnoreFileSizeLimitSignal() { ::signal(SIGXFSZ, SIG_IGN); }

InterruptHandling::InterruptHandling(Reaction reaction) {
  gInterruptSignal = 0;
  gStopRunsOnInterrupt = reaction == Reaction::kStopRuns;
  OptimizationObj::ClearStopOfEveryRun();
  struct sigaction action {};
  action.sa_handler = &OnInterruptingSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kInterruptingSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;  // reads and writes that a signal interrupts go on
  for (int i = 0; i < 3; ++i) sigaction(kInterruptingSignals[i], &action, &mEarlier[i]);
}

InterruptHandling::~InterruptHandling() {
  for (int i = 0; i < 3; ++i) sigaction(kInterruptingSignals[i], &mEarlier[i], nullptr);
  gStopRunsOnInterrupt = false;
  OptimizationObj::ClearStopOfEveryRun();
}

int InterruptHandling::Signal() { return gInterruptSignal.load(); }

int InterruptedExitStatus(int signal) { return 128 + signal; }

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}

} // namespace Marvane
