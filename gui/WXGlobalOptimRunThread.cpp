/*
 * Runs optimisers on worker threads and deals with each end on the GUI thread. Start registers a
 * run, holds the panels of its objects disabled and launches the worker. The worker's last act
 * sends the run's serial number through the dispatcher to Finish, which takes the run off the
 * list, joins the thread, saves, releases the panels and shows a failure. The list has no lock,
 * since it belongs to the GUI thread; the worker touches only its own thread object and the
 * optimiser. Once the list is empty, the waiting notices are called.
 */
#include "gui/WXGlobalOptimRunThread.h"

#include <wx/app.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <system_error>

#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiServices.h"
#include "gui/WXField.h"
#include "gui/WXOptimizationObj.h"
#include "gui/WXZynObjBasic.h"
#include "refobj/MarvaneException.h"
#include "refobj/optim/OptimizationObj.h"
#include "xml/SaveAll.h"

namespace Marvane {

namespace {

// One write per text, so that the lines of the worker and of the GUI
// thread's trace never cut into each other.
void WriteConsoleText(const std::string& text) { std::cout << text << std::flush; }

// An exception_ptr cannot be looked into directly, so the exception is thrown again and sorted by
// type, the library's own first.
std::string MessageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const MarvaneException& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

} // namespace

// ------------------------------------------------------------ WXGlobalOptimRunThread

WXGlobalOptimRunThread::WXGlobalOptimRunThread(OptimizationObj* optimiser, std::atomic<long>* trialCount,
                                               float finalCost)
    : mOptimizer(optimiser), mTrialCount(trialCount), mFinalCost(finalCost) {}

WXGlobalOptimRunThread::~WXGlobalOptimRunThread() { Join(); }

void WXGlobalOptimRunThread::Run(std::function<void()> whenEnded) {
  mThread = std::thread([this, whenEnded = std::move(whenEnded)]() {
    Entry();
    OnExit();
    // Set before the notice, so that StopAndWaitForAll can finish the run even when the notice is
    // never delivered.
    mEnded = true;
    whenEnded();
  });
}

void WXGlobalOptimRunThread::Join() {
  // False before Run and after a first join, so the destructor's call after Finish has joined does
  // nothing.
  if (mThread.joinable()) mThread.join();
}

int WXGlobalOptimRunThread::Entry() {
  WriteConsoleText("\nEntering refinement thread \n\n");
  try {
    mOptimizer->RunOptimization(*mTrialCount, false, mFinalCost, -1);
  } catch (...) {
    // The optimiser has put back its best configuration and its objects have
    // left the optimisation; a library exception has already printed itself
    // and saved everything. The GUI thread shows the message.
    mFailure = std::current_exception();
  }
  return 0;
}

void WXGlobalOptimRunThread::OnExit() { WriteConsoleText("\nExiting refinement thread \n\n"); }

// ------------------------------------------------------------ OptimizationRuns

struct OptimizationRuns::Run {
  // Names the run in its end notice. A pointer could outlive the run, whereas a number that is no
  // longer listed is simply not found.
  std::uint64_t serial;
  OptimizationObj* optimizer;
  wxWeakRef<WXOptimizationObj> panel;
  std::vector<RefinableObj*> objects;  // compared by address only
  // A panel closed during the run turns its reference null and is passed over at the release.
  std::vector<wxWeakRef<WXZynObjBasic>> heldPanels;
  std::unique_ptr<WXGlobalOptimRunThread> thread;
};

OptimizationRuns& OptimizationRuns::Instance() {
  static OptimizationRuns* const runs = new OptimizationRuns;
  return *runs;
}

bool OptimizationRuns::IsRunning(const OptimizationObj& optimiser) const {
  for (const auto& run : mRuns)
    if (run->optimizer == &optimiser) return true;
  return false;
}

const RefinableObj* OptimizationRuns::FindObjectInRun(const std::vector<RefinableObj*>& objects,
                                                      const OptimizationObj** by) const {
  // The order of objects decides which one is reported, and *by is written only on a match.
  for (const RefinableObj* object : objects)
    for (const auto& run : mRuns)
      if (std::find(run->objects.begin(), run->objects.end(), object) != run->objects.end()) {
        if (by != nullptr) *by = run->optimizer;
        return object;
      }
  return nullptr;
}

bool OptimizationRuns::Start(WXOptimizationObj& panel, OptimizationObj& optimiser,
                             const std::vector<RefinableObj*>& objects, std::atomic<long>& trialCount,
                             float finalCost) {
  std::unique_ptr<Run> run(new Run);
  run->serial = mNextSerial++;
  run->optimizer = &optimiser;
  run->panel = &panel;
  run->objects = objects;
  for (RefinableObj* object : objects)
    if (WXZynObjBasic* widget = dynamic_cast<WXZynObjBasic*>(object->GetWXObj())) {
      // Holds and entries in heldPanels go in pairs, so each hold taken here is released once, in
      // Finish or when the thread cannot be made.
      widget->HoldDisabled();
      run->heldPanels.emplace_back(widget);
    }
  run->thread.reset(new WXGlobalOptimRunThread(&optimiser, &trialCount, finalCost));
  panel.OnRunStarting();
  // Both are taken before the move empties run. The thread object itself does not move, because
  // the Run owns it through a pointer. Registering before the worker starts lets the end notice
  // find the run however soon it comes.
  const std::uint64_t serial = run->serial;
  WXGlobalOptimRunThread& thread = *run->thread;
  mRuns.push_back(std::move(run));
  try {
    thread.Run([serial]() {
      GuiDispatcher::Instance().RunOnGuiThread([serial]() { Instance().Finish(serial); });
    });
  } catch (const std::system_error&) {
    wxLogError("Can't create optimization thread");
    for (auto& held : mRuns.back()->heldPanels)
      if (held) held->ReleaseDisabledHold();
    mRuns.pop_back();
    return false;
  }
  return true;
}

void OptimizationRuns::RequestStopAll() {
  for (const auto& run : mRuns) {
    // The panel also remembers the wish to stop and can repeat it; without a panel the optimiser
    // is asked directly.
    if (run->panel) run->panel->RequestStopOfRun();
    else run->optimizer->RequestStop();
  }
}

void OptimizationRuns::WhenAllEnded(std::function<void()> notice) {
  if (mRuns.empty()) notice();
  else mWhenAllEnded.push_back(std::move(notice));
}

void OptimizationRuns::StopAndWaitForAll() {
  RequestStopAll();
  while (!mRuns.empty()) {
    // A run whose end notice cannot arrive any more (the dispatcher stopped)
    // is finished here.
    for (const auto& run : mRuns)
      if (run->thread->HasEnded()) {
        // Finish erases from mRuns, which invalidates this loop, so the loop is left at once and
        // the outer one looks again.
        Finish(run->serial);
        break;
      }
    if (mRuns.empty()) break;
    if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void OptimizationRuns::Finish(std::uint64_t serial) {
  const auto found =
      std::find_if(mRuns.begin(), mRuns.end(), [serial](const std::unique_ptr<Run>& r) { return r->serial == serial; });
  if (found == mRuns.end()) return;  // finished already
  // Taken off the list before the dialogs below, so that events handled while one is open cannot
  // finish the same run twice.
  std::unique_ptr<Run> run = std::move(*found);
  mRuns.erase(found);
  run->thread->Join();  // its end notice was its last act

  // Saved while the panels are still disabled, so the file holds the objects as the run left them.
  SaveAfterRun(*run);
  for (auto& held : run->heldPanels)
    if (held) held->ReleaseDisabledHold();
  if (run->panel) run->panel->OnRunEnded();
  if (const std::exception_ptr failure = run->thread->GetFailure()) {
    try {
      // Thrown again so that ShowCaughtException is called inside a handler, with the worker's
      // exception as the current one.
      std::rethrow_exception(failure);
    } catch (...) {
      ShowCaughtException(run->panel.get());
    }
  }
  if (!mRuns.empty()) return;
  // Nothing was computed for display on the GUI thread during the runs
  // (MayComputeOnThisThread): what follows the user's edits shows the
  // objects as the runs left them.
  NotifyUserEdit();
  std::vector<std::function<void()>> notices;
  // Swapped out first, so a notice may call WhenAllEnded again without disturbing the loop.
  notices.swap(mWhenAllEnded);
  for (auto& notice : notices) notice();
}

void OptimizationRuns::SaveAfterRun(const Run& run) {
  try {
    SaveAllToXMLFile(kStopFileName);
  } catch (...) {
    const std::string message = std::string("The optimization ") + run.optimizer->GetName() +
                                " has ended, but it could not be saved to " + kStopFileName + ": " +
                                MessageOf(std::current_exception());
    std::cout << message << std::endl;
    // The failure is reported and goes no further, so Finish still releases the panels.
    Dialogs().ShowMessage(run.panel.get(), message, "Save failed", wxOK | wxICON_ERROR);
    return;
  }
  InformUser("Optimization " + run.optimizer->GetName() + " ended: everything saved to " + kStopFileName);
}

} // namespace Marvane
