// Every modal dialog of the GUI goes through the dialog provider.
//
// The provider itself shows the toolkit's dialogs. With the environment
// variable MARVANE_GUI_ANSWERS naming a file, a scripted provider answers
// instead, one line of that file per dialog, in order (the file is read
// again at each dialog, so a test may append answers as it goes):
//
//   ok                OK with the dialog's own default (text entry: the
//                     initial text; single choice: the initial selection)
//   cancel            Cancel (any dialog; a box with OK alone still says OK)
//   yes | no          the Yes or No button of a yes/no message box
//   text <text>       text entry: OK with <text> (the rest of the line)
//   file <path>       file dialog: OK with <path>
//   choice <i>        single choice: OK with item i (from 0; -1: no selection)
//   choices <i> ...   multiple choice: OK with these items (none: empty)
//   colour <r> <g> <b> colour dialog: OK with that colour
//   show              a dialog of the program's own (ShowDialog): show it for real
//
// Blank lines and lines starting with '#' are skipped. An answer that does
// not fit the dialog, or no answer left, is an error: it is written to
// stderr, counted (ScriptedDialogErrorCount) and the dialog is cancelled.
//
// Both providers trace each dialog before it is shown (GuiTrace.h):
// "dialog: <title>", "items: ..." for choices and "message: <caption>: <text>".
#pragma once

#include <wx/colour.h>
#include <wx/gdicmn.h>

#include <memory>
#include <string>
#include <vector>

class wxDialog;
class wxWindow;

namespace Marvane {

class DialogProvider {
public:
  DialogProvider() = default;
  virtual ~DialogProvider() = default;
  DialogProvider(const DialogProvider&) = delete;
  DialogProvider& operator=(const DialogProvider&) = delete;

  // A file dialog; style is the toolkit's (wxFD_OPEN | wxFD_FILE_MUST_EXIST, ...).
  // False on Cancel; path is set on OK.
  bool AskFile(wxWindow* parent, const std::string& message, const std::string& wildcard, long style,
               std::string& path);
  // A text-entry dialog: prompt inside, title on the window; text holds the
  // initial text and, on OK, the text entered. False on Cancel.
  bool AskText(wxWindow* parent, const std::string& prompt, const std::string& title, std::string& text);
  // A single choice. selection holds the initial item (-1: none) and, on OK,
  // the chosen one, -1 when nothing was selected. False on Cancel.
  bool AskSingleChoice(wxWindow* parent, const std::string& message, const std::string& title,
                       const std::vector<std::string>& items, const wxSize& size, int& selection);
  // A multiple choice; selections holds the chosen items on OK. False on Cancel.
  bool AskMultiChoice(wxWindow* parent, const std::string& message, const std::string& title,
                      const std::vector<std::string>& items, std::vector<int>& selections,
                      const wxSize& size = wxDefaultSize);
  // A colour chooser; colour holds the initial and, on OK, the chosen colour.
  bool AskColour(wxWindow* parent, const std::string& title, wxColour& colour);
  // A message box with the toolkit's style bits (wxOK, wxYES_NO, wxCANCEL,
  // icons); returns wxOK, wxYES, wxNO or wxCANCEL.
  int ShowMessage(wxWindow* parent, const std::string& text, const std::string& caption, long style);
  // A dialog of the program's own, shown modally; returns its end code
  // (wxID_OK, wxID_CANCEL, ...).
  int ShowDialog(wxDialog& dialog);

protected:
  // The toolkit's dialogs; the scripted provider answers instead.
  virtual bool DoAskFile(wxWindow* parent, const std::string& message, const std::string& wildcard, long style,
                 std::string& path);
  virtual bool DoAskText(wxWindow* parent, const std::string& prompt, const std::string& title, std::string& text);
  virtual bool DoAskSingleChoice(wxWindow* parent, const std::string& message, const std::string& title,
                                 const std::vector<std::string>& items, const wxSize& size, int& selection);
  virtual bool DoAskMultiChoice(wxWindow* parent, const std::string& message, const std::string& title,
                                const std::vector<std::string>& items, std::vector<int>& selections,
                                const wxSize& size);
  virtual bool DoAskColour(wxWindow* parent, const std::string& title, wxColour& colour);
  virtual int DoShowMessage(wxWindow* parent, const std::string& text, const std::string& caption, long style);
  virtual int DoShowDialog(wxDialog& dialog);
};

// Answers taken from a file, or from lines given directly (tests).
class ScriptedDialogs : public DialogProvider {
public:
  static std::unique_ptr<ScriptedDialogs> FromFile(const std::string& path);
  static std::unique_ptr<ScriptedDialogs> FromLines(const std::vector<std::string>& lines);
  // Answers not used yet.
  std::size_t RemainingAnswerCount();

protected:
  bool DoAskFile(wxWindow* parent, const std::string& message, const std::string& wildcard, long style,
                 std::string& path) override;
  bool DoAskText(wxWindow* parent, const std::string& prompt, const std::string& title, std::string& text) override;
  bool DoAskSingleChoice(wxWindow* parent, const std::string& message, const std::string& title,
                         const std::vector<std::string>& items, const wxSize& size, int& selection) override;
  bool DoAskMultiChoice(wxWindow* parent, const std::string& message, const std::string& title,
                        const std::vector<std::string>& items, std::vector<int>& selections,
                        const wxSize& size) override;
  bool DoAskColour(wxWindow* parent, const std::string& title, wxColour& colour) override;
  int DoShowMessage(wxWindow* parent, const std::string& text, const std::string& caption, long style) override;
  int DoShowDialog(wxDialog& dialog) override;

private:
  struct Answer {
    std::string keyword;  // "ok", "cancel", "text", ...
    std::string rest;     // what follows the keyword
  };
  ScriptedDialogs() = default;
  // Reads what the file gained since the last look.
  void ReadNewLines();
  void AddLine(const std::string& line);
  // The next answer if its keyword is one of accepted; else an error (and
  // the answer, if any, is used up all the same).
  bool TakeAnswer(const std::string& dialog, const std::vector<std::string>& accepted, Answer& answer);

  std::string mPath;
  std::size_t mFileOffset = 0;
  std::string mPartialLine;
  std::vector<Answer> mAnswers;
  std::size_t mNext = 0;
};

// The provider in use: scripted when MARVANE_GUI_ANSWERS names a file, the
// toolkit's dialogs otherwise (made on first use).
DialogProvider& Dialogs();
// Replaces the provider (tests); null goes back to the default choice.
void SetDialogProvider(std::unique_ptr<DialogProvider> provider);
// Errors of scripted answers since start-up.
long ScriptedDialogErrorCount();

} // namespace Marvane
