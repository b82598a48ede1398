// The batch run of vesk: every optimisation object runs five times on one
// shared trial budget, then everything is written to the output file.
#pragma once

#include <exception>
#include <string>

#include "app/CommandLine.h"

namespace Marvane {

constexpr int kRunsPerOptimizationObject = 5;

// Five runs of every optimisation object, in registration order, each taking
// what is left of budget (by reference: each trial counts it down). A budget
// of 0 makes no run at all; exceptions pass through. Once the stop of every
// run is requested (an interrupting signal) no further run starts.
void RunOptimizationObjects(long& budget, bool silent, float finalCost);

// Sets every optimisation object's free parameters to random starting values.
void RandomizeOptimizationObjects();

// The whole batch run; returns the process exit status: 0 after writing the
// output file and "End of Vesk execution. Bye !", 1 (after one line saying
// why) when a run fails or the output file cannot be written. SIGINT, SIGTERM
// or SIGHUP during the runs stops them (ProcessSignals.h): the best
// configurations are still written, after a line saying so, and the status is
// 128 + the signal.
int RunBatch(const StartupSettings& settings);

// The message of a caught exception. A library exception has printed its
// message and saved the environment when it was built; any other exception
// (a plain integer, a standard exception) is given the same treatment here,
// so that no failure leaves the user's work unsaved.
std::string ReportCaughtException(const std::exception_ptr& error);

} // namespace Marvane
