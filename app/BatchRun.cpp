/*
 * Spends one trial budget over the registered optimisation objects, saves the result as XML and
 * turns the outcome into an exit status. RunBatch installs the signal handling first, then hands
 * its own copy of the budget down by reference, so what is left afterwards tells how many trials
 * were made. Exceptions from the runs or the save go through ReportCaughtException, which yields a
 * message whatever type was thrown.
 */
#include "app/BatchRun.h"

#include <iostream>

#include "app/ProcessSignals.h"
#include "refobj/MarvaneException.h"
#include "refobj/optim/OptimizationObj.h"
#include "xml/SaveAll.h"

namespace Marvane {

// The pointer must hold an exception, since rethrowing a null one is undefined.
std::string ReportCaughtException(const std::exception_ptr& error) {
  std::string message;
  try {
    std::rethrow_exception(error);
  } catch (const MarvaneException& e) {
    return e.Message();  // reported and saved when it was built
  } catch (int code) {
    message = "error code " + std::to_string(code);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown error";
  }
  MarvaneException report(message);  // prints the message and saves the environment
  return report.Message();
}

void RunOptimizationObjects(long& budget, bool silent, float finalCost) {
  if (budget == 0) return;
  for (long i = 0; i < gOptimizationObjList.GetCount(); ++i)
    for (int run = 0; run < kRunsPerOptimizationObject; ++run) {
      if (OptimizationObj::IsStopOfEveryRunRequested()) return;  // the batch was interrupted
      gOptimizationObjList.Get(i).RunOptimization(budget, silent, finalCost, -1);
    }
}

void RandomizeOptimizationObjects() {
  for (long i = 0; i < gOptimizationObjList.GetCount(); ++i) gOptimizationObjList.Get(i).RandomizeParameters();
}

int RunBatch(const StartupSettings& settings) {
  // Lives until the function returns, so a first signal arriving during the save is noted instead
  // of ending the process in mid-write.
  const InterruptHandling interrupts(InterruptHandling::Reaction::kStopRuns);
  long budget = settings.mTrialCount;
  try {
    RunOptimizationObjects(budget, settings.mSilent, settings.mFinalCost);
  } catch (...) {
    const std::string message = ReportCaughtException(std::current_exception());
    std::cout << "Batch run failed: " << message << std::endl;
    return kExitFailure;
  }
  const int interruption = InterruptHandling::Signal();
  // With 1000000 trials allowed and 400000 left in budget, the line reports 600000.
  if (interruption != 0)
    std::cout << "Batch run interrupted by " << SignalName(interruption) << " after "
              << settings.mTrialCount - budget << " trials: the best configuration found is written to "
              << settings.mOutputFileName << std::endl;
  try {
    SaveAllToXMLFile(settings.mOutputFileName);
  } catch (...) {
    ReportCaughtException(std::current_exception());
    std::cout << "Batch run failed: cannot write the output file " << settings.mOutputFileName << std::endl;
    return kExitFailure;
  }
  std::cout << "End of Vesk execution. Bye !" << std::endl;
  // SIGINT is 2, so a batch it interrupted ends with 130 even though its file was saved.
  return interruption != 0 ? InterruptedExitStatus(interruption) : 0;
}

} // namespace Marvane
