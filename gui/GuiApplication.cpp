#include "gui/GuiApplication.h"

#include <wx/init.h>
#include <wx/log.h>
#include <wx/window.h>

#include <cstdlib>
#include <iostream>

#include "gui/CommandScript.h"
#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiServices.h"

namespace Marvane {
namespace {

bool gWindowsRefused = false;

} // namespace

bool GuiApplication::OnInit() {
  // The display is open: the toolkit's own log (its dialogs) may serve again.
  delete wxLog::SetActiveTarget(nullptr);
  StartGuiServices();
  if (!CreateWindows()) {
    // The toolkit will not run its loop nor call OnExit: the windows made so
    // far go now, before the services they use.
    gWindowsRefused = true;
    while (!wxTopLevelWindows.empty()) delete wxTopLevelWindows.GetFirst()->GetData();
    StopGuiServices();
    return false;
  }
  const char* commands = std::getenv("MARVANE_GUI_COMMANDS");
  if (commands != nullptr && *commands != '\0') CommandScript::Instance().Start(commands);
  return true;
}

int GuiApplication::OnRun() {
  const int status = wxApp::OnRun();
  return GuiProblemCount() > 0 ? 1 : status;
}

int GuiApplication::OnExit() {
  CommandScript::Instance().Stop();
  StopGuiServices();
  return wxApp::OnExit();
}

bool GuiApplication::OnExceptionInMainLoop() {
  ShowCaughtException(GetTopWindow());
  return true;
}

void GuiApplication::OnUnhandledException() {
  std::cerr << "GUI: an exception escaped the event loop" << std::endl;
}

long GuiProblemCount() {
  return GuiAssertionCount() + RefusedGuiAccessCount() + CommandScript::ErrorCount() + ScriptedDialogErrorCount();
}

int RunGuiApplication(GuiApplication* app, int argc, char** argv) {
  if (std::getenv("WAYLAND_DISPLAY") != nullptr) setenv("GDK_BACKEND", "x11", 0);
  wxApp::SetInstance(app);
  // Until the display is open, toolkit errors go to stderr: the toolkit's
  // log would show them in a dialog, which without a display ends the
  // program with a GTK error instead of the toolkit's message.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  const int status = wxEntry(argc, argv);
  return gWindowsRefused ? 1 : status;
}

} // namespace Marvane
