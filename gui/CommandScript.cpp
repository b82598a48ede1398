/*
 * Runs text commands from a growing file against the live windows of the program. A timer picks up
 * what was appended, cuts it into lines and runs at most one command per tick; RunLine looks up
 * the first word in a map, hands the other words to the command found there and writes the outcome
 * as a test line. Commands find their targets by walking the window tree and comparing names,
 * titles and captions, and most then send the target the event a user's action would raise, so
 * that the ordinary handlers run. A command that cannot do its work throws CommandError, which
 * RunLine counts and reports.
 */
#include "gui/CommandScript.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toplevel.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <sstream>

#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiServices.h"
#include "gui/GuiTrace.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXZynObj.h"
#include "gui/WxText.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {

std::atomic<long> gCommandErrors{0};
constexpr int kCommandIntervalMs = 20;

void CollectWindows(wxWindow* window, std::vector<wxWindow*>& windows) {
  windows.push_back(window);
  // Skipping top-level children keeps each window in the list once. Otherwise a field in a frame
  // owned by a panel would turn up twice, and FindField would find its name ambiguous.
  for (wxWindow* child : window->GetChildren())
    if (!child->IsTopLevel()) CollectWindows(child, windows);  // a frame is visited as a top-level window
}

// Every window of the program once, each top-level window followed by its
// windows, depth first (a frame that belongs to a panel, a list window say,
// is one of the top-level windows).
std::vector<wxWindow*> AllWindows() {
  std::vector<wxWindow*> windows;
  for (wxWindow* top : wxTopLevelWindows) CollectWindows(top, windows);
  return windows;
}

// The panels around window, innermost first.
std::vector<WXZynObj*> PanelsAround(const wxWindow* window) {
  std::vector<WXZynObj*> panels;
  // The walk starts at the parent, so a panel does not count as being around itself. It does not
  // stop at a frame: a panel further up the parent chain also counts as around the fields of a
  // frame it opened.
  for (wxWindow* up = window->GetParent(); up != nullptr; up = up->GetParent())
    if (WXZynObj* panel = dynamic_cast<WXZynObj*>(up)) panels.push_back(panel);
  return panels;
}

std::string InnermostPanelTitle(const wxWindow* window) {
  const std::vector<WXZynObj*> panels = PanelsAround(window);
  return panels.empty() ? "" : panels.front()->GetPanelTitle();
}

bool FieldMatches(const WXField& field, const std::string& panel, const std::string& name) {
  if (field.GetFieldName() != name && field.GetLabelText() != name) return false;
  // An empty panel comes from reading the selector as a field name alone, and accepts the field
  // wherever it sits.
  if (panel.empty()) return true;
  for (const WXZynObj* around : PanelsAround(&field))
    if (around->GetPanelTitle() == panel) return true;
  return false;
}

// Checks the minimum only. Surplus words are not refused here, because commands that end in free
// text put them together again with JoinFrom.
void NeedArguments(const CommandScript::Arguments& arguments, std::size_t count, const char* usage) {
  if (arguments.size() < count) throw CommandError(std::string("usage: ") + usage);
}

// The words were already split, so a run of blanks between them comes back as one blank; blanks
// inside double quotes survive. With first past the end the result is empty.
std::string JoinFrom(const CommandScript::Arguments& arguments, std::size_t first) {
  std::string joined;
  for (std::size_t i = first; i < arguments.size(); ++i) joined += (i > first ? " " : "") + arguments[i];
  return joined;
}

// ProcessEvent calls the handlers before it returns, so the effects of the event are there when
// the command reports. If a handler opens a modal dialog, this call lasts until the dialog is
// closed.
template <class Event>
void SendCommandEvent(wxWindow& source, Event& event) {
  event.SetEventObject(&source);
  source.GetEventHandler()->ProcessEvent(event);
}

wxTextCtrl& TextControlOf(WXField& field) {
  wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(field.GetEditingControl());
  if (text == nullptr) throw CommandError("the field " + field.GetFieldName() + " has no text box");
  return *text;
}

// Returns the box itself, never null: a field that is no parameter field, a field without that box
// and a word other than "refine" or "limit" each end in a CommandError.
wxCheckBox& BoxOf(const std::string& which, const std::string& selector) {
  WXFieldRefPar* field = dynamic_cast<WXFieldRefPar*>(&CommandScript::FindField(selector));
  if (field == nullptr) throw CommandError(selector + " is not a parameter field");
  wxCheckBox* box = which == "refine" ? field->GetRefineBox() : which == "limit" ? field->GetLimitBox() : nullptr;
  if (box == nullptr) throw CommandError(selector + " has no " + which + " box");
  return *box;
}

// The first visible match in window order wins, without the check for several matches that
// FindField makes. IsShownOnScreen also looks at the parents, so a button on a hidden page is
// passed over.
wxButton& FindButton(const std::string& caption) {
  for (wxWindow* window : AllWindows())
    if (wxButton* button = dynamic_cast<wxButton*>(window))
      if (FromWx(button->GetLabel()) == caption && button->IsShownOnScreen()) return *button;
  throw CommandError("no button captioned " + caption);
}

wxWindow& FindTopLevelWindow(const std::string& title) {
  for (wxWindow* top : wxTopLevelWindows)
    if (FromWx(top->GetLabel()) == title) return *top;
  throw CommandError("no window titled " + title);
}

// Looks at direct children only, so the menu bar of a sub-panel is not mistaken for this panel's
// own.
WXZynMenuBar& MenuBarOf(WXZynObj& panel) {
  for (wxWindow* child : panel.GetChildren())
    if (WXZynMenuBar* bar = dynamic_cast<WXZynMenuBar*>(child)) return *bar;
  throw CommandError("the panel " + panel.GetPanelTitle() + " has no menu bar");
}

// Returns null rather than throwing, because the menu command goes on to try the same name as a
// window title.
WXZynObj* FindPanelIfAny(const std::string& title) {
  for (wxWindow* window : AllWindows())
    if (WXZynObj* panel = dynamic_cast<WXZynObj*>(window))
      if (panel->GetPanelTitle() == title) return panel;
  return nullptr;
}

std::string DescribeField(WXField& field) {
  std::string line = InnermostPanelTitle(&field) + "/" + field.GetFieldName() + " = " + field.GetControlText();
  if (WXFieldRefPar* parameter = dynamic_cast<WXFieldRefPar*>(&field)) {
    if (parameter->GetRefineBox() != nullptr) line += std::string(" refine=") + (parameter->GetRefineBox()->GetValue() ? "1" : "0");
    if (parameter->GetLimitBox() != nullptr) line += std::string(" limit=") + (parameter->GetLimitBox()->GetValue() ? "1" : "0");
  }
  // IsShown tells the field's own state only: a field that is shown inside a hidden panel gets no
  // " hidden".
  if (!field.IsShown()) line += " hidden";
  if (!field.IsEnabled()) line += " disabled";
  return line;
}

} // namespace

CommandScript& CommandScript::Instance() {
  static CommandScript* const script = new CommandScript;  // lives to the end, like the dispatcher
  return *script;
}

CommandScript::CommandScript() {
  Bind(wxEVT_TIMER, &CommandScript::OnTimer, this);
  RegisterBuiltInCommands();
}

// A name registered twice keeps the later command, so a program can replace a built-in one, which
// the constructor registered before.
void CommandScript::Register(const std::string& name, Command command) { mCommands[name] = std::move(command); }

// Reading begins again at the first byte of the file and an unfinished line is dropped, but lines
// already queued stay queued. A second Start reuses the timer.
void CommandScript::Start(const std::string& path) {
  mPath = path;
  mFileOffset = 0;
  mPartialLine.clear();
  if (mTimer == nullptr) mTimer = new wxTimer(this);
  mTimer->Start(kCommandIntervalMs);
}

// Deleting the timer also stops it. The read position and the queue are kept, but Start resets the
// position, so a restart on the same file runs its lines again.
void CommandScript::Stop() {
  delete mTimer;
  mTimer = nullptr;
}

long CommandScript::ErrorCount() { return gCommandErrors; }

// Opens the file anew at each call and reads from the last offset to the end, so appended text is
// seen. A file that does not exist yet is simply tried again at the next tick.
void CommandScript::ReadNewLines() {
  std::ifstream in(mPath, std::ios::binary);
  if (!in) return;
  in.seekg(static_cast<std::streamoff>(mFileOffset));
  const std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  mFileOffset += chunk.size();
  mPartialLine += chunk;
  std::size_t newline;
  // Only lines ended by a newline are queued, since the writer may be halfway through one. After
  // reading "echo a\nech", "echo a" is queued and "ech" waits for its remainder.
  while ((newline = mPartialLine.find('\n')) != std::string::npos) {
    mQueued.push_back(mPartialLine.substr(0, newline));
    mPartialLine.erase(0, newline + 1);
  }
}

void CommandScript::OnTimer(wxTimerEvent&) {
  // The event loop of a modal dialog still delivers timer events. Without this check the next
  // command would start inside the one that opened the dialog.
  if (mRunning) return;  // a command is still running (a modal dialog is up)
  ReadNewLines();
  while (!mQueued.empty()) {
    // The line leaves the queue before it runs, so a command that throws is not run again at the
    // next tick. Blank and comment lines use up no tick.
    const std::string line = mQueued.front();
    mQueued.pop_front();
    const Arguments words = SplitWords(line);
    if (words.empty() || words[0][0] == '#') continue;
    RunLine(line);
    return;  // one command per tick: the event loop runs in between
  }
}

bool CommandScript::RunLine(const std::string& line) {
  const Arguments words = SplitWords(line);
  if (words.empty() || words[0][0] == '#') return true;
  // The destructor clears the flag on every way out, the rethrow below included. A flag left set
  // would make OnTimer return at once from then on.
  struct RunningFlag {
    bool& flag;
    explicit RunningFlag(bool& f) : flag(f) { flag = true; }
    ~RunningFlag() { flag = false; }
  } running(mRunning);
  try {
    const auto found = mCommands.find(words[0]);
    if (found == mCommands.end()) throw CommandError("unknown command " + words[0]);
    found->second(Arguments(words.begin() + 1, words.end()));
  } catch (const CommandError& error) {
    // Only a CommandError is counted here; an exception from the program itself is written as
    // "threw" and leaves this count as it is.
    ++gCommandErrors;
    std::cerr << "command failed: " << line << ": " << error.what() << std::endl;
    WriteTestLine("failed", line);
    return false;
  } catch (...) {
    // Any other exception is the program's own: it goes on to the event
    // loop's handler, as from a menu command.
    WriteTestLine("threw", line);
    throw;
  }
  WriteTestLine("ok", line);
  return true;
}

CommandScript::Arguments CommandScript::SplitWords(const std::string& line) {
  Arguments words;
  std::string word;
  bool inQuotes = false, inWord = false;
  for (char c : line) {
    // A quote marks the word as begun even when nothing follows, so "" gives an empty word. Quotes
    // may also open inside a word: a"b c"d becomes the single word ab cd. A quote left open runs
    // to the end of the line.
    if (c == '"') {
      inQuotes = !inQuotes;
      inWord = true;
    } else if (!inQuotes && (c == ' ' || c == '\t' || c == '\r')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::vector<WXField*> CommandScript::AllFields() {
  std::vector<WXField*> fields;
  for (wxWindow* window : AllWindows())
    if (WXField* field = dynamic_cast<WXField*>(window)) fields.push_back(field);
  return fields;
}

WXField& CommandScript::FindField(const std::string& selector) {
  // A label or a title may hold "/" itself ("Bond(w/C2)"): every way of
  // reading the selector, as a field name alone or as "<panel>/<field>" cut
  // at any of its slashes, is tried.
  std::vector<std::pair<std::string, std::string>> readings{{"", selector}};
  // "List of ZAtoms/Bond(w/C2)" gives three readings: the whole text as a field name, "List of
  // ZAtoms" with "Bond(w/C2)", and "List of ZAtoms/Bond(w" with "C2)". Normally only the second
  // fits a field.
  for (std::size_t slash = selector.find('/'); slash != std::string::npos; slash = selector.find('/', slash + 1))
    readings.emplace_back(selector.substr(0, slash), selector.substr(slash + 1));
  std::vector<WXField*> matches, direct;
  for (WXField* field : AllFields()) {
    bool matched = false, inside = false;
    for (const auto& [panel, name] : readings) {
      if (!FieldMatches(*field, panel, name)) continue;
      matched = true;
      // "Panel/field" prefers the field right inside that panel to those of its sub-panels.
      inside = inside || (!panel.empty() && InnermostPanelTitle(field) == panel);
    }
    // A field is added once, however many readings fit it, so the sizes of both lists count fields
    // and not readings.
    if (matched) matches.push_back(field);
    if (inside) direct.push_back(field);
  }
  if (matches.empty()) throw CommandError("no field " + selector);
  // Several matches are settled only when exactly one lies directly in the named panel. With three
  // matches and two of them direct, the command fails and reports three.
  if (matches.size() > 1 && direct.size() == 1) return *direct.front();
  if (matches.size() > 1) throw CommandError(std::to_string(matches.size()) + " fields match " + selector);
  return *matches.front();
}

WXZynObj& CommandScript::FindPanel(const std::string& title) {
  if (WXZynObj* panel = FindPanelIfAny(title)) return *panel;
  throw CommandError("no panel " + title);
}

void CommandScript::RegisterBuiltInCommands() {
  Register("echo", [](const Arguments& a) { WriteTestLine("echo", JoinFrom(a, 0)); });

  Register("dump", [](const Arguments& a) {
    const std::string panel = a.empty() ? "" : a[0];
    for (WXField* field : AllFields()) {
      bool inside = panel.empty();
      for (const WXZynObj* around : PanelsAround(field)) inside = inside || around->GetPanelTitle() == panel;
      if (inside) WriteTestLine("field", DescribeField(*field));
    }
  });

  // Changes the text only; a handler that waits for Enter or for a commit needs the "enter" or
  // "commit" command after it.
  Register("type", [](const Arguments& a) {
    NeedArguments(a, 2, "type <field> <text>");
    wxTextCtrl& text = TextControlOf(FindField(a[0]));
    text.SetFocus();
    text.SetValue(ToWx(JoinFrom(a, 1)));  // raises the text-changed event, as typing does
  });

  Register("enter", [](const Arguments& a) {
    NeedArguments(a, 1, "enter <field>");
    wxTextCtrl& text = TextControlOf(FindField(a[0]));
    wxCommandEvent event(wxEVT_TEXT_ENTER, text.GetId());
    event.SetString(text.GetValue());
    SendCommandEvent(text, event);
  });

  Register("commit", [](const Arguments&) { CommitPendingUserInput(); });

  Register("pending", [](const Arguments&) {
    WXField* field = GetPendingInputField();
    WriteTestLine("pending", field ? InnermostPanelTitle(field) + "/" + field->GetFieldName() : "none");
  });

  Register("check", [](const Arguments& a) {
    NeedArguments(a, 3, "check <field> refine|limit 0|1");
    wxCheckBox& box = BoxOf(a[1], a[0]);
    const bool checked = a[2] == "1";
    // SetValue raises no event, so the click event is sent by hand, even when the box was already
    // in that state. Any third word other than "1" clears the box.
    box.SetValue(checked);
    wxCommandEvent event(wxEVT_CHECKBOX, box.GetId());
    event.SetInt(checked ? 1 : 0);
    SendCommandEvent(box, event);
  });

  Register("choose", [](const Arguments& a) {
    NeedArguments(a, 2, "choose <field> <choice>");
    wxChoice* choice = dynamic_cast<wxChoice*>(FindField(a[0]).GetEditingControl());
    if (choice == nullptr) throw CommandError(a[0] + " is not an option field");
    // The comparison is case-sensitive and takes the whole text of the choice. SetSelection is
    // silent like SetValue, hence the event below.
    const int index = choice->FindString(ToWx(JoinFrom(a, 1)), true);
    if (index == wxNOT_FOUND) throw CommandError(a[0] + " has no choice " + JoinFrom(a, 1));
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(index);
    SendCommandEvent(*choice, event);
  });

  Register("press", [](const Arguments& a) {
    NeedArguments(a, 1, "press <caption>");
    wxButton& button = FindButton(JoinFrom(a, 0));
    wxCommandEvent event(wxEVT_BUTTON, button.GetId());
    SendCommandEvent(button, event);
  });

  Register("menu", [](const Arguments& a) {
    NeedArguments(a, 2, "menu <panel>|<window title> <item>");
    const std::string item = JoinFrom(a, 1);
    // A panel goes before a window of the same title. Once a panel is found its menus alone are
    // searched, and a missing item is an error there.
    if (WXZynObj* panel = FindPanelIfAny(a[0])) {
      WXZynMenuBar& bar = MenuBarOf(*panel);
      for (int i = 0; i < bar.GetMenuCount(); ++i) {
        const int id = bar.GetMenu(i)->FindItem(ToWx(item));
        if (id == wxNOT_FOUND) continue;
        wxCommandEvent event(wxEVT_MENU, id);
        SendCommandEvent(bar, event);  // not handled by the bar: travels up to the panel
        return;
      }
      throw CommandError("the menu bar of " + a[0] + " has no item " + item);
    }
    // A frame's own menu bar.
    wxFrame* frame = dynamic_cast<wxFrame*>(&FindTopLevelWindow(a[0]));
    // A dialog or other window that is no frame leaves the pointer null and fails like a frame
    // without menus. A title that belongs to no window has already thrown in FindTopLevelWindow.
    wxMenuBar* menus = frame != nullptr ? frame->GetMenuBar() : nullptr;
    if (menus == nullptr) throw CommandError("no panel or window with a menu bar called " + a[0]);
    for (std::size_t i = 0; i < menus->GetMenuCount(); ++i) {
      const int id = menus->GetMenu(i)->FindItem(ToWx(item));
      if (id == wxNOT_FOUND) continue;
      wxCommandEvent event(wxEVT_MENU, id);
      SendCommandEvent(*frame, event);
      return;
    }
    throw CommandError("the menus of " + a[0] + " have no item " + item);
  });

  Register("limits", [](const Arguments& a) {
    NeedArguments(a, 1, "limits <field>");
    WXFieldRefPar* field = dynamic_cast<WXFieldRefPar*>(&FindField(a[0]));
    if (field == nullptr) throw CommandError(a[0] + " is not a parameter field");
    // Sends the field the menu choice directly, so no popup menu has to be opened first.
    wxCommandEvent event(wxEVT_MENU, WXFieldRefPar::ChangeLimitsId());
    SendCommandEvent(*field, event);
  });

  Register("where", [](const Arguments& a) {
    NeedArguments(a, 2, "where field|label|control|refine|limit <field> | button <caption> | window <title>");
    const std::string& what = a[0];
    const std::string target = JoinFrom(a, 1);
    wxWindow* window = nullptr;
    if (what == "button") window = &FindButton(target);
    else if (what == "window") window = &FindTopLevelWindow(target);
    else if (what == "refine" || what == "limit") window = &BoxOf(what, target);
    else if (what == "field") window = &FindField(target);
    else if (what == "label") window = FindField(target).GetLabelControl();
    else if (what == "control") window = FindField(target).GetEditingControl();
    // Reached with null for an unknown kind, and also for a field that has no label or editing
    // control of its own.
    if (window == nullptr) throw CommandError("nothing to find as " + what);
    const wxRect r = window->GetScreenRect();
    WriteTestLine("where " + what + " " + target,
                  FormatLong(r.x) + " " + FormatLong(r.y) + " " + FormatLong(r.width) + " " + FormatLong(r.height));
  });

  Register("problems", [](const Arguments&) {
    WriteTestLine("problems", "asserts=" + FormatLong(GuiAssertionCount()) +
                                  " refused=" + FormatLong(RefusedGuiAccessCount()) +
                                  " commands=" + FormatLong(CommandScript::ErrorCount()) +
                                  " answers=" + FormatLong(ScriptedDialogErrorCount()));
  });

  Register("quit", [](const Arguments&) {
    // Works on a copy, because closing windows can change the toolkit's list during the loop.
    // Close(true) tells the handlers that they cannot veto.
    const std::vector<wxWindow*> tops(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* top : tops) top->Close(true);
  });
}

} // namespace Marvane
