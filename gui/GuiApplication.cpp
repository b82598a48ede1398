#include "gui/GuiApplication.h"

#include <wx/init.h>

#include <cstdlib>
#include <iostream>

#include "gui/CommandScript.h"
#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiServices.h"

namespace Marvane {

bool GuiApplication::OnInit() {
  StartGuiServices();
  if (!CreateWindows()) return false;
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
  return wxEntry(argc, argv);
}

} // namespace Marvane
