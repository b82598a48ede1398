// How vesk answers the signals that would end it.
//
// SIGXFSZ (a write beyond the file-size limit of `ulimit -f`) is ignored for
// the whole process: the write then fails with "File too large", and the save
// reports that like any failed save and removes its temporary file, instead
// of the process being killed half-way through the file.
//
// SIGINT (Ctrl-C), SIGTERM and SIGHUP interrupt the program while an
// InterruptHandling exists. The first of them is only noted: the handler
// stores the signal's number in a lock-free atomic and, in a batch run, asks
// every optimisation run to stop (another atomic); it takes no lock and
// prints nothing. The program then ends in its own time: the batch run stops
// its runs, writes its output file and ends with 128 + the signal; the GUI
// closes its main window as the user would. A second one of them ends the
// process at once, with the signal's own default action.
#pragma once

#include <signal.h>

#include <string>

namespace Marvane {

// Makes writes beyond the file-size limit fail instead of ending the process.
void IgnoreFileSizeLimitSignal();

class InterruptHandling {
public:
  enum class Reaction {
    kStopRuns,  // the first signal also asks every optimisation run to stop (batch run)
    kNoteOnly,  // the first signal is only noted (the GUI polls for it)
  };
  // Installs the handler of the three signals; no signal is noted yet.
  explicit InterruptHandling(Reaction reaction);
  // Puts back the earlier handling of the three signals and clears the
  // request to stop the runs. The signal noted stays readable.
  ~InterruptHandling();
  InterruptHandling(const InterruptHandling&) = delete;
  InterruptHandling& operator=(const InterruptHandling&) = delete;

  // The first interrupting signal received, 0 when none was.
  static int Signal();

private:
  struct sigaction mEarlier[3];
};

// The exit status of a program that a signal interrupted: 128 + the signal
// (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
int InterruptedExitStatus(int signal);

// "SIGINT", "SIGTERM", "SIGHUP" (or "signal N").
std::string SignalName(int signal);

} // namespace Marvane
