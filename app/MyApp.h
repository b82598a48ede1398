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
// command line and the start-up, run and exit operations. The entry routine
// RunApplication creates the application through the registered factory,
// calls OnInit and, when OnInit succeeds, OnRun (whose result is the exit
// status) and OnExit.
class ApplicationBase {
public:
  virtual ~ApplicationBase() = default;
  virtual bool OnInit() = 0;
  virtual int OnRun() { return 0; }
  virtual int OnExit() { return 0; }

  int mArgc = 0;
  char** mArgv = nullptr;
};

// The GUI start-up: runs the graphical interface until its main window is
// closed and returns the exit status. The GUI library registers it when it
// is linked into vesk; without it, GUI mode says so and ends with status 1.
using GuiStartup = int (*)(const StartupSettings& settings, int argc, char** argv);
void SetGuiStartup(GuiStartup startup);

using ApplicationFactory = ApplicationBase* (*)();
// The application-creation hook of the entry routine.
void SetApplicationFactory(ApplicationFactory factory);
// The program's entry routine; returns the process exit status.
int RunApplication(int argc, char** argv);

class MyApp : public ApplicationBase {
public:
  ~MyApp() override = default;
  // Returns true when GUI mode can start (the GUI is part of the program). In
  // batch mode, and after the usage text or the speed test, it ends the
  // process instead of returning.
  bool OnInit() override;
  // GUI mode: the graphical interface, until its main window is closed.
  int OnRun() override;
  int OnExit() override;

private:
  StartupSettings mSettings;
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
