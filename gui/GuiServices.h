// The GUI's program-wide services, started once the toolkit is up and
// stopped before it shuts down (GuiApplication does both):
//   - the dispatcher of cross-thread notices (GuiDispatcher.h);
//   - the library's GUI twins: every object gets its panel, every parameter
//     and option its field, every registry its panel (GuiTwins.h);
//   - an assert handler that writes toolkit assertions to stderr and counts
//     them, instead of the toolkit's modal dialog that would block a test;
//   - menus shared by many windows (the "Change Limits" pop-up), deleted
//     here rather than by a static destructor after the toolkit is gone;
//   - the watch of the open modal dialogs (ModalDialogs.h);
//   - with the trace on, toolkit log messages go to stderr, not to dialogs;
//   - at shut-down, optimisation runs still going are stopped and waited for.
#pragma once

#include <string>

class wxMenu;
class wxWindow;

namespace Marvane {

// GUI thread, after the toolkit has started; a second call does nothing.
void StartGuiServices();
// GUI thread, before the toolkit shuts down.
void StopGuiServices();

// A menu shared by many windows, by name; null until its user builds it.
// Deleted by StopGuiServices.
wxMenu*& SharedMenuSlot(const std::string& name);

// Toolkit assertions since start-up.
long GuiAssertionCount();

// Inside a catch block: the message of the exception being handled.
std::string MessageOfCaughtException();

// Inside a catch block (or with an exception in flight): shows the
// exception's message in a message box titled "Error" and writes it to
// stdout. A MarvaneException has printed and saved everything already.
void ShowCaughtException(wxWindow* parent);

} // namespace Marvane
