// The toolkit application of a GUI program built on this library.
//
// It starts the GUI services (GuiServices.h) before the program builds its
// windows and stops them when the toolkit's exit routine runs; an exception
// that escapes an event handler (a library error in a command) is shown to
// the user and the program goes on; with MARVANE_GUI_COMMANDS set it runs
// the test commands of that file (CommandScript.h). The exit status of the
// event loop is 1 when a toolkit assertion, a control access off the GUI
// thread, a failed test command or a scripted-dialog error happened, so a
// test sees them.
//
// A program derives from it, builds its windows in CreateWindows and calls
// RunGuiApplication from main.
#pragma once

#include <wx/app.h>

namespace Marvane {

class GuiApplication : public wxApp {
public:
  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;
  // Shows the message of the exception in flight; the program goes on.
  bool OnExceptionInMainLoop() override;
  void OnUnhandledException() override;

protected:
  // Builds and shows the program's windows; false ends the program (the
  // windows made so far are destroyed, the run's status is 1).
  virtual bool CreateWindows() = 0;
};

// Problems that make a GUI run fail (see GuiApplication): their count.
long GuiProblemCount();

// Hands app to the toolkit and runs it; returns the exit status: 1 when the
// program's CreateWindows refused to go on, -1 when the toolkit cannot start
// (no display: its message is on stderr). On a Wayland
// desktop the X11 backend is chosen first (the GL canvas needs GLX).
int RunGuiApplication(GuiApplication* app, int argc, char** argv);

} // namespace Marvane
