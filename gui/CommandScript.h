// Test commands: a way for tests to drive a GUI program without simulated
// mouse and keys.
//
// With MARVANE_GUI_COMMANDS naming a file, GuiApplication reads commands
// from it, one per line, and runs them one at a time on the GUI thread, one
// every 20 ms so that the event loop runs in between. The file is watched:
// a test may append commands while the program runs. After each command the
// program writes "ok: <command>" to stdout, or "failed: <command>" (and the
// reason on stderr; the run then ends with status 1). Words are separated by
// blanks; "double quotes" group words. Blank lines and '#' lines are skipped.
//
// A field is named "<field>" or "<panel>/<field>": <field> is the name the
// field was given (a parameter field's parameter name, "name:" for name
// fields, the label otherwise; the label shown also matches), <panel> the
// title of any panel around it (an object's name, a registry's caption),
// the innermost one winning when several fields match. Names and titles may
// hold "/" themselves ("Bond(w/C2)", "List of ZAtoms/Bond(w/C2)"). Every
// field is one field, also those of the frames a panel opens (its lists).
//
//   echo <text>                    writes "echo: <text>"
//   dump [<panel>]                 one line per field: "field <panel>/<field> = <text>"
//                                  (+ " refine=0|1 limit=0|1", " hidden", " disabled")
//   type <field> <text>            puts <text> into the field's text box as typing does
//   enter <field>                  Enter in the field's text box
//   commit                         CommitPendingUserInput
//   pending                        "pending: <field>" or "pending: none"
//   check <field> refine|limit 0|1 clicks a parameter field's box into that state
//   choose <field> <choice>        selects a choice in an option field
//   press <caption>                clicks the button with that caption
//   menu <panel> <item>            chooses an item of the panel's menu bar
//   menu <window title> <item>     ... or of a frame's own menu bar ("Exit" for "E&xit\tAlt-Q")
//   limits <field>                 chooses "Change Limits" for a parameter field
//   where field|label|control|refine|limit <field>, where button <caption>,
//   where window <title>           "where ...: <x> <y> <width> <height>" on the screen
//   problems                       "problems: asserts=<n> refused=<n> commands=<n> answers=<n>"
//   quit                           closes every top-level window
//
// Programs add their own commands with Register.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class wxWindow;

namespace Marvane {

class WXField;
class WXZynObj;

// Thrown by a command that cannot do what it was asked.
class CommandError : public std::runtime_error {
public:
  explicit CommandError(const std::string& what) : std::runtime_error(what) {}
};

class CommandScript : public wxEvtHandler {
public:
  using Arguments = std::vector<std::string>;
  using Command = std::function<void(const Arguments& arguments)>;

  static CommandScript& Instance();
  // Adds a command; arguments exclude the command's name.
  void Register(const std::string& name, Command command);
  void Start(const std::string& path);
  void Stop();
  // Runs one command line at once (GUI thread); false when it failed.
  bool RunLine(const std::string& line);
  static long ErrorCount();

  // What commands use to find things (GUI thread).
  static WXField& FindField(const std::string& selector);
  static WXZynObj& FindPanel(const std::string& title);
  static std::vector<WXField*> AllFields();
  // Splits a line into words; "double quotes" group words.
  static Arguments SplitWords(const std::string& line);

private:
  CommandScript();
  void OnTimer(wxTimerEvent& event);
  void ReadNewLines();
  void RegisterBuiltInCommands();

  std::map<std::string, Command> mCommands;
  wxTimer* mTimer = nullptr;
  std::string mPath;
  std::size_t mFileOffset = 0;
  std::string mPartialLine;
  std::deque<std::string> mQueued;
  bool mRunning = false;
};

} // namespace Marvane
