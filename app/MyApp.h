// The application object of vesk and the program's start-up.
//
// The start-up sets the "C" numeric locale, reads the command line and then
// either runs the batch optimisation and ends the process (--nogui), or hands
// over to the GUI start-up. The batch road never opens a window nor needs a
// display.
#pragma once

#include "app/CommandLine.h"

namespace Marvane {

// The part of a GUI toolkit's application class that the start-up uses: the
// command line and the start-up and exit operations. The entry routine
// RunApplication creates the application through the registered factory,
// calls OnInit and, when OnInit succeeds, runs the event loop (there is none
// until the GUI is built) and OnExit.
class ApplicationBase {
public:
  virtual ~ApplicationBase() = default;
  virtual bool OnInit() = 0;
  virtual int OnExit() { return 0; }

  int mArgc = 0;
  char** mArgv = nullptr;
};

using ApplicationFactory = ApplicationBase* (*)();
// The application-creation hook of the entry routine.
void SetApplicationFactory(ApplicationFactory factory);
// The program's entry routine; returns the process exit status.
int RunApplication(int argc, char** argv);

class MyApp : public ApplicationBase {
public:
  ~MyApp() override = default;
  // Returns true when the GUI is set up. In batch mode, and after the usage
  // text or the speed test, it ends the process instead of returning.
  bool OnInit() override;
  int OnExit() override;
};

// The application factory, registered from this file's static initialiser.
MyApp* CreateApplication();

// What the start-up decided: end the process with an exit status, or go on
// with the GUI start-up.
struct StartupOutcome {
  bool mEndProcess = false;
  int mExitCode = 0;
};

// OnInit's start-up up to the GUI, without ending the process: the locale,
// the command line, the randomisation and, in batch mode, the batch run.
StartupOutcome RunStartup(int argc, const char* const argv[], StartupSettings& settings);

} // namespace Marvane
