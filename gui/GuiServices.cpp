/*
 * Starts and stops the GUI's shared services behind one flag, and turns a caught exception into a
 * message box. StartGuiServices sets the dispatcher going first and installs the twins last;
 * StopGuiServices waits for the optimisation runs before it removes the menus and the dispatcher.
 * The message helpers rethrow the current exception, so they work only while one is being handled.
 */
#include "gui/GuiServices.h"

#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <map>

#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiTrace.h"
#include "gui/GuiTwins.h"
#include "gui/ModalDialogs.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WxText.h"
#include "refobj/MarvaneException.h"

namespace Marvane {
namespace {

std::atomic<long> gAssertionCount{0};
bool gStarted = false;

std::map<std::string, wxMenu*>& SharedMenus() {
  static std::map<std::string, wxMenu*>* const menus = new std::map<std::string, wxMenu*>;
  return *menus;
}

void WriteAssertionToStderr(const wxString& file, int line, const wxString& function, const wxString& condition,
                            const wxString& message) {
  ++gAssertionCount;
  std::cerr << "GUI assertion failed: " << FromWx(file) << ":" << line << " in " << FromWx(function) << ": "
            << FromWx(condition) << (message.empty() ? "" : " (" + FromWx(message) + ")") << std::endl;
}

} // namespace

void StartGuiServices() {
  if (gStarted) return;
  gStarted = true;
  GuiDispatcher::Instance().Start();
  wxSetAssertHandler(&WriteAssertionToStderr);
  StartWatchingModalDialogs();
  // SetActiveTarget returns the previous log target, which then belongs to the caller, hence the
  // delete.
  if (IsGuiTraceOn()) delete wxLog::SetActiveTarget(new wxLogStderr);
  InstallGuiTwins();
}

void StopGuiServices() {
  if (!gStarted) return;
  // No optimisation worker may outlive the GUI it reports to.
  OptimizationRuns::Instance().StopAndWaitForAll();
  gStarted = false;
  for (auto& named : SharedMenus()) {
    delete named.second;
    // The entry stays in the map, set to null: references given out by SharedMenuSlot remain valid
    // and show that the menu has to be built again.
    named.second = nullptr;
  }
  StopWatchingModalDialogs();
  GuiDispatcher::Instance().Stop();
}

wxMenu*& SharedMenuSlot(const std::string& name) { return SharedMenus()[name]; }

long GuiAssertionCount() { return gAssertionCount; }

std::string MessageOfCaughtException() {
  try {
    // With no exception in flight this rethrow would end the program. A thrown int 3 becomes
    // "internal error 3".
    throw;
  } catch (const MarvaneException& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (int code) {
    return "internal error " + std::to_string(code);
  } catch (...) {
    return "unknown error";
  }
}

void ShowCaughtException(wxWindow* parent) {
  const std::string message = MessageOfCaughtException();
  std::cout << "Error: " << message << std::endl;
  Dialogs().ShowMessage(parent, message, "Error", wxOK | wxICON_ERROR);
}

} // namespace Marvane
