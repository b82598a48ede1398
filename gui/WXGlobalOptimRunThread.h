// Optimisation runs started from the GUI, each on a worker thread of its own.
//
// WXGlobalOptimRunThread is one run. Its worker (Entry) prints "Entering
// refinement thread ", runs the optimiser with the panel's trial count,
// which the run counts down, and keeps whatever exception ends the run;
// OnExit prints "Exiting refinement thread " and hands the end of the run
// to the GUI thread. The worker is a joinable std::thread, so nothing it
// uses can be destroyed before it has been waited for.
//
// OptimizationRuns (GUI thread only) keeps the runs going. A run is going
// from the moment its command registers it until its end has been dealt
// with on the GUI thread: there the worker is joined, every object is saved
// to "Vesk-LastOptimizationStop.xml", the panels of the objects, which the
// run holds disabled, become editable again, and an error that ended the
// run is shown. The main window waits for the runs before it closes.
#pragma once

#include <type_traits>  // before the toolkit header, which needs it

#include <wx/weakref.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Marvane {

class OptimizationObj;
class RefinableObj;
class WXOptimizationObj;
class WXZynObjBasic;

class WXGlobalOptimRunThread {
public:
  WXGlobalOptimRunThread(OptimizationObj* optimiser, std::atomic<long>* trialCount, float finalCost);
  // Waits for a worker that was started and not joined yet.
  ~WXGlobalOptimRunThread();
  WXGlobalOptimRunThread(const WXGlobalOptimRunThread&) = delete;
  WXGlobalOptimRunThread& operator=(const WXGlobalOptimRunThread&) = delete;

  // Starts the worker; whenEnded is called on the worker once OnExit is
  // done. Throws std::system_error when no thread can be made.
  void Run(std::function<void()> whenEnded);
  // True once the worker has finished OnExit.
  bool HasEnded() const { return mEnded; }
  void Join();
  // The exception that ended the run early, or null.
  std::exception_ptr GetFailure() const { return mFailure; }
  float GetFinalCost() const { return mFinalCost; }

protected:
  int Entry();
  void OnExit();

private:
  OptimizationObj* mOptimizer;
  std::atomic<long>* mTrialCount;
  float mFinalCost;
  std::thread mThread;
  std::exception_ptr mFailure;  // written by the worker, read after the join
  std::atomic<bool> mEnded{false};
};

class OptimizationRuns {
public:
  static constexpr const char* kStopFileName = "Vesk-LastOptimizationStop.xml";

  // The program's runs (never destroyed, like the dispatcher).
  static OptimizationRuns& Instance();

  // A run of this optimiser is registered and its end not dealt with yet.
  bool IsRunning(const OptimizationObj& optimiser) const;
  bool AnyRunning() const { return !mRuns.empty(); }
  long Count() const { return static_cast<long>(mRuns.size()); }
  // The first of objects that a registered run optimises (its optimiser in
  // *by), or null.
  const RefinableObj* FindObjectInRun(const std::vector<RefinableObj*>& objects, const OptimizationObj** by) const;

  // Registers and starts a run of the panel's optimiser over these objects
  // (its whole recursive list), with the panel's trial count, which the run
  // counts down and the panel may change meanwhile. Returns false, after
  // logging "Can't create optimization thread", when the worker cannot be
  // made; then nothing is registered.
  bool Start(WXOptimizationObj& panel, OptimizationObj& optimiser, const std::vector<RefinableObj*>& objects,
             std::atomic<long>& trialCount, float finalCost);
  // Asks every run to stop after its current trial.
  void RequestStopAll();
  // Calls notice on the GUI thread once no run is going (at once when none is).
  void WhenAllEnded(std::function<void()> notice);
  // The last resort at shut-down: stops every run and waits for its end
  // (pending events are processed meanwhile, as a worker may wait for them).
  void StopAndWaitForAll();

private:
  struct Run;
  OptimizationRuns() = default;
  // GUI thread, once the run's worker has ended.
  void Finish(std::uint64_t serial);
  void SaveAfterRun(const Run& run);

  std::vector<std::unique_ptr<Run>> mRuns;
  std::vector<std::function<void()>> mWhenAllEnded;
  std::uint64_t mNextSerial = 1;
};

} // namespace Marvane
