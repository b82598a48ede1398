// What the structure editors share: commands that show a library error
// instead of ending the program, the "Whooops" refusal, number and file
// dialogs, and parameter fields that are never built on a missing parameter.
#pragma once

#include <wx/event.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "gui/GuiServices.h"
#include "gui/WXField.h"

class wxWindow;

namespace Marvane {

class RefinableObj;

// Binds a command handler of panel so that an exception it throws (a
// library error: a file that cannot be opened, an addition the model
// refuses) is shown to the user and the program goes on. When the handler
// has returned (it may have destroyed the panel), what follows the user's
// edits is told (NotifyUserEdit): a command changes the objects as an edit
// does, and what is computed from them (a pattern's statistics and graph)
// shows them as they are now.
template <class Panel, class Event>
void BindCommand(Panel* panel, const wxEventTypeTag<Event>& type, int id, void (Panel::*handler)(Event&)) {
  panel->Bind(
      type,
      [panel, handler](Event& event) {
        try {
          (panel->*handler)(event);
        } catch (...) {
          ShowCaughtException(panel);
        }
        NotifyUserEdit();
      },
      id);
}
template <class Panel>
void BindMenuCommand(Panel* panel, int id, void (Panel::*handler)(wxCommandEvent&)) {
  BindCommand(panel, wxEVT_MENU, id, handler);
}

// Rejected input: a message box titled "Whooops" with OK and an exclamation icon.
void ShowRefusal(wxWindow* parent, const std::string& text);

// A text-entry dialog for a number. The text must be wholly a number that
// a float holds, blanks around it aside, as in a typed field ("1.5",
// "2e-3"); any other text ("abc", "0.3abc", "8,48", "") is refused in a
// "Whooops" box that names it, and the dialog comes back with that text to
// correct. False on Cancel, value untouched.
bool AskNumber(wxWindow* parent, const std::string& prompt, const std::string& title, const std::string& initial,
               double& value);

// A save command: the save dialog (message "Choose a file"), then write
// into the chosen file, which replaces an existing one. False on Cancel. A
// path that cannot be opened throws MarvaneException with
// "<operation> : Error opening file for output:<path>", a write that failed
// "<operation> : Error writing file:<path>".
bool SaveToChosenFile(wxWindow* parent, const std::string& wildcard, const std::string& operation,
                      const std::function<void(std::ostream&)>& write);
// Opens path for reading; a file that cannot be opened throws
// MarvaneException with "<operation> : Error opening file for input:<path>".
std::ifstream OpenFileForInput(const std::string& path, const std::string& operation);

// A read-only field that shows nothing: it stands where a value has no
// parameter (the occupancy of a dummy atom).
class WXFieldEmpty : public WXFieldText {
public:
  WXFieldEmpty(wxWindow* parent, const std::string& label, int width);
  void UpdateFromObject() override {}
  void CommitUserInput() override {}
};

// The field of the parameter of owner that drives the value at address: a
// WXFieldRefPar (with refine and limit boxes unless withBoxes is false), or
// a WXFieldEmpty when owner has no parameter for that value.
WXField* MakeParameterField(wxWindow* parent, RefinableObj& owner, const float* address, const std::string& label,
                            int width = 50, bool withBoxes = true);
// The same for owner's parameter of that name.
WXField* MakeParameterField(wxWindow* parent, RefinableObj& owner, const std::string& parameterName,
                            const std::string& label, int width = 50, bool withBoxes = true);

} // namespace Marvane
