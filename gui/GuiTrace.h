// What the user sees, written to standard output for tests.
//
// Status-bar texts, message boxes and window titles cannot be read from
// outside a GTK window. With the environment variable MARVANE_GUI_TRACE set
// (to anything but "" or "0") the GUI writes one line per event to stdout:
//
//   status: <text>              a status-bar text as it is written
//   message: <caption>: <text>  a message box, before it is shown
//   dialog: <title>             any other dialog, before it is shown
//   items: <a> | <b> | ...      the items of a choice dialog
//   title: <title>              a window title as it is set
//   commit: <field>             a field's typed text committed to its object
//   graph: <view>               a powder graph's view after an input changed it
//                               ("first=.. last=.. 2theta=..->.. I=..->.. labels=on|off")
//
// Line breaks inside a text are written as "\n", so one event is one line.
// The test commands (CommandScript.h) write their answers with the same
// writer, whether the trace is on or not.
#pragma once

#include <string>

class wxFrame;
class wxTopLevelWindow;

namespace Marvane {

// True when MARVANE_GUI_TRACE asks for the trace (read once).
bool IsGuiTraceOn();
// Writes "<kind>: <text>" when the trace is on.
void TraceGui(const std::string& kind, const std::string& text);
// Writes "<kind>: <text>" always (answers of test commands); thread-safe.
void WriteTestLine(const std::string& kind, const std::string& text);

// Writes text into a field of frame's status bar, from any thread: off the
// GUI thread the write is handed to it (and dropped if the frame is gone by
// then). Traced as "status: <text>" when written.
void SetStatusBarText(wxFrame& frame, const std::string& text, int field = 0);
// Sets a window's title (GUI thread), traced as "title: <title>".
void SetWindowTitle(wxTopLevelWindow& window, const std::string& title);

} // namespace Marvane
