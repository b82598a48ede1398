/*
 * Puts the program's modal questions through one replaceable provider. The public Ask and Show
 * methods check the thread and write a trace line, then call a virtual Do method, so the trace is
 * the same whoever answers. The base class opens the toolkit's dialogs, while ScriptedDialogs
 * takes its replies in order from a list or a growing file. Dialogs() creates the provider at
 * first use, choosing by an environment variable, unless SetDialogProvider installed one before.
 * On a cancelled question the caller's value is left alone, except that a refused scripted single
 * choice may already have changed the selection.
 */
#include "gui/DialogProvider.h"

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/colordlg.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>  // after msgdlg.h, which it builds on
#include <wx/textdlg.h>
#include <wx/textwrapper.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "gui/GuiDispatcher.h"
#include "gui/GuiTrace.h"
#include "gui/WxText.h"
#include "view/ClassicNumbers.h"

namespace Marvane {
namespace {

// Atomic, so the count can be read from another thread while dialogs are being answered.
std::atomic<long> gScriptedDialogErrors{0};
std::unique_ptr<DialogProvider> gProvider;

wxArrayString ToWxArray(const std::vector<std::string>& items) {
  wxArrayString array;
  for (const std::string& item : items) array.Add(ToWx(item));
  return array;
}

// Writes all items as one trace entry, such as "a | b | c"; an empty list gives an empty entry.
void TraceItems(const std::vector<std::string>& items) {
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? " | " : "") + items[i];
  TraceGui("items", joined);
}

// The text broken into lines no wider than width pixels in window's font,
// at blanks (a longer word keeps its own line).
class LineBreaker : public wxTextWrapper {
public:
  wxString Broken(wxWindow* window, const wxString& text, int width) {
    // Wrap delivers its result through the two callbacks below, which append to mText, so text
    // from an earlier call has to be cleared first.
    mText.clear();
    Wrap(window, text, width);
    return mText;
  }

protected:
  void OnOutputLine(const wxString& line) override { mText += line; }
  void OnNewLine() override { mText += '\n'; }

private:
  wxString mText;
};

// A message box's text in lines about as wide as GTK's own boxes make
// them: sixty average characters of the parent's font.
wxString BrokenForMessageBox(wxWindow* parent, const std::string& text) {
  // The width has to be measured in some window's font: the parent's, or the top window's when
  // there is no parent. With neither, the text stays unbroken. At an average character width of 8
  // pixels the lines are at most 480 pixels wide.
  wxWindow* const measuring = parent != nullptr ? parent : wxTheApp->GetTopWindow();
  if (measuring == nullptr) return ToWx(text);
  return LineBreaker().Broken(measuring, ToWx(text), 60 * measuring->GetCharWidth());
}

std::string Trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  // Only the end also drops a carriage return, which remains there when a line ending in CR LF is
  // cut at its newline: "ok\r" becomes "ok".
  const std::size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

} // namespace

// ------------------------------------------------------------ the traced front

bool DialogProvider::AskFile(wxWindow* parent, const std::string& message, const std::string& wildcard, long style,
                             std::string& path) {
  // Off the GUI thread the question counts as cancelled and nothing is traced. The trace comes
  // before the Do call because that call blocks while a modal dialog is open.
  if (!CheckGuiThread("AskFile")) return false;
  TraceGui("dialog", message);
  return DoAskFile(parent, message, wildcard, style, path);
}

bool DialogProvider::AskText(wxWindow* parent, const std::string& prompt, const std::string& title,
                             std::string& text) {
  if (!CheckGuiThread("AskText")) return false;
  TraceGui("dialog", title);
  return DoAskText(parent, prompt, title, text);
}

bool DialogProvider::AskSingleChoice(wxWindow* parent, const std::string& message, const std::string& title,
                                     const std::vector<std::string>& items, const wxSize& size, int& selection) {
  if (!CheckGuiThread("AskSingleChoice")) return false;
  TraceGui("dialog", title);
  TraceItems(items);
  return DoAskSingleChoice(parent, message, title, items, size, selection);
}

bool DialogProvider::AskMultiChoice(wxWindow* parent, const std::string& message, const std::string& title,
                                    const std::vector<std::string>& items, std::vector<int>& selections,
                                    const wxSize& size) {
  if (!CheckGuiThread("AskMultiChoice")) return false;
  TraceGui("dialog", title);
  TraceItems(items);
  return DoAskMultiChoice(parent, message, title, items, selections, size);
}

bool DialogProvider::AskColour(wxWindow* parent, const std::string& title, wxColour& colour) {
  if (!CheckGuiThread("AskColour")) return false;
  TraceGui("dialog", title);
  return DoAskColour(parent, title, colour);
}

int DialogProvider::ShowMessage(wxWindow* parent, const std::string& text, const std::string& caption, long style) {
  // The refusal is wxCANCEL even for a box that offers no Cancel, so callers should not take the
  // buttons they asked for as the only possible results.
  if (!CheckGuiThread("ShowMessage")) return wxCANCEL;
  TraceGui("message", caption + ": " + text);
  return DoShowMessage(parent, text, caption, style);
}

int DialogProvider::ShowDialog(wxDialog& dialog) {
  // Here the result is a window id such as wxID_OK, unlike ShowMessage, whose results are style
  // flags such as wxOK. The two sets must not be mixed.
  if (!CheckGuiThread("ShowDialog")) return wxID_CANCEL;
  TraceGui("dialog", FromWx(dialog.GetTitle()));
  return DoShowDialog(dialog);
}

// ------------------------------------------------------------ the toolkit's dialogs

bool DialogProvider::DoAskFile(wxWindow* parent, const std::string& message, const std::string& wildcard,
                               long style, std::string& path) {
  // The dialog starts with no folder or file name: the incoming value of path is not used, and it
  // is written only after OK.
  wxFileDialog dialog(parent, ToWx(message), "", "", ToWx(wildcard), style);
  if (dialog.ShowModal() != wxID_OK) return false;
  path = FromWx(dialog.GetPath());
  return true;
}

bool DialogProvider::DoAskText(wxWindow* parent, const std::string& prompt, const std::string& title,
                               std::string& text) {
  // The incoming text is shown as the initial entry, so the parameter serves as both default and
  // result.
  wxTextEntryDialog dialog(parent, ToWx(prompt), ToWx(title), ToWx(text), wxOK | wxCANCEL);
  if (dialog.ShowModal() != wxID_OK) return false;
  text = FromWx(dialog.GetValue());
  return true;
}

bool DialogProvider::DoAskSingleChoice(wxWindow* parent, const std::string& message, const std::string& title,
                                       const std::vector<std::string>& items, const wxSize& size, int& selection) {
  // wxCHOICEDLG_STYLE keeps the window decorations (OK and Cancel included).
  wxSingleChoiceDialog dialog(parent, ToWx(message), ToWx(title), ToWxArray(items), nullptr,
                              wxCHOICEDLG_STYLE);
  if (size != wxDefaultSize) dialog.SetSize(size);
  // Only a selection inside the list is preset; -1 or a stale index leaves the toolkit's own
  // starting choice.
  if (selection >= 0 && selection < static_cast<int>(items.size())) dialog.SetSelection(selection);
  if (dialog.ShowModal() != wxID_OK) return false;
  // An empty list can still be confirmed with OK, and then gives -1 instead of asking the dialog
  // for an index.
  selection = items.empty() ? -1 : dialog.GetSelection();
  return true;
}

bool DialogProvider::DoAskMultiChoice(wxWindow* parent, const std::string& message, const std::string& title,
                                      const std::vector<std::string>& items, std::vector<int>& selections,
                                      const wxSize& size) {
  wxMultiChoiceDialog dialog(parent, ToWx(message), ToWx(title), ToWxArray(items), wxCHOICEDLG_STYLE);
  if (size != wxDefaultSize) dialog.SetSize(size);
  if (dialog.ShowModal() != wxID_OK) return false;
  // The result replaces the caller's list. The incoming selections are not ticked in the dialog.
  selections.clear();
  for (int i : dialog.GetSelections()) selections.push_back(i);
  return true;
}

bool DialogProvider::DoAskColour(wxWindow* parent, const std::string& title, wxColour& colour) {
  wxColourData data;
  // Presets the caller's colour, so pressing OK without a change gives the same colour back.
  data.SetColour(colour);
  wxColourDialog dialog(parent, &data);
  dialog.SetTitle(ToWx(title));
  if (dialog.ShowModal() != wxID_OK) return false;
  colour = dialog.GetColourData().GetColour();
  return true;
}

int DialogProvider::DoShowMessage(wxWindow* parent, const std::string& text, const std::string& caption,
                                  long style) {
  // The toolkit's generic box rather than GTK's own: it runs the toolkit's
  // modal loop, which the program can end as Cancel when it must close the
  // window under it (ModalDialogs.h); GTK's box only ends by its buttons.
  if ((style & wxICON_MASK) == 0) style |= (style & wxYES) ? wxICON_QUESTION : wxICON_INFORMATION;
  wxGenericMessageDialog dialog(parent, BrokenForMessageBox(parent, text), ToWx(caption), style);
  // ShowModal returns window ids, while callers of ShowMessage compare with style flags, so each
  // id is translated. A box with wxYES_NO closed without a button gives wxNO; with wxYES_NO and
  // wxCANCEL it gives wxCANCEL.
  switch (dialog.ShowModal()) {
    case wxID_OK: return wxOK;
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    default:
      // Closed without a button: a yes/no box without Cancel says No.
      return (style & wxYES_NO) != 0 && (style & wxCANCEL) == 0 ? wxNO : wxCANCEL;
  }
}

int DialogProvider::DoShowDialog(wxDialog& dialog) { return dialog.ShowModal(); }

// ------------------------------------------------------------ scripted answers

std::unique_ptr<ScriptedDialogs> ScriptedDialogs::FromFile(const std::string& path) {
  // Only the path is kept here. The file is first read when a question is asked or the answers are
  // counted, so it may be created later and grow while the program runs.
  std::unique_ptr<ScriptedDialogs> dialogs(new ScriptedDialogs);
  dialogs->mPath = path;
  return dialogs;
}

std::unique_ptr<ScriptedDialogs> ScriptedDialogs::FromLines(const std::vector<std::string>& lines) {
  std::unique_ptr<ScriptedDialogs> dialogs(new ScriptedDialogs);
  // No path is set, so ReadNewLines returns at once and these lines remain the only answers.
  for (const std::string& line : lines) dialogs->AddLine(line);
  return dialogs;
}

std::size_t ScriptedDialogs::RemainingAnswerCount() {
  // Reads the file first, so answers appended since the last dialog are counted too. Used answers
  // stay in the list; mNext alone marks how far it has been consumed.
  ReadNewLines();
  return mAnswers.size() - mNext;
}

void ScriptedDialogs::AddLine(const std::string& line) {
  const std::string trimmed = Trimmed(line);
  if (trimmed.empty() || trimmed[0] == '#') return;
  // Only the first blank separates, so a path with blanks stays whole: "file /tmp/my data.xml"
  // gives the keyword "file" and the rest "/tmp/my data.xml". Without a blank the whole line is
  // the keyword and the rest is empty.
  const std::size_t blank = trimmed.find_first_of(" \t");
  Answer answer;
  answer.keyword = trimmed.substr(0, blank);
  if (blank != std::string::npos) answer.rest = Trimmed(trimmed.substr(blank));
  mAnswers.push_back(answer);
}

void ScriptedDialogs::ReadNewLines() {
  if (mPath.empty()) return;
  std::ifstream in(mPath, std::ios::binary);
  if (!in) return;
  // Continues at the byte where the last read ended. Text after the last newline waits in
  // mPartialLine, so an answer counts only once its line is finished.
  in.seekg(static_cast<std::streamoff>(mFileOffset));
  std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  mFileOffset += chunk.size();
  mPartialLine += chunk;
  std::size_t newline;
  while ((newline = mPartialLine.find('\n')) != std::string::npos) {
    AddLine(mPartialLine.substr(0, newline));
    mPartialLine.erase(0, newline + 1);
  }
}

bool ScriptedDialogs::TakeAnswer(const std::string& dialog, const std::vector<std::string>& accepted,
                                 Answer& answer) {
  // Looks for new answers once and does not wait: an answer has to be in the file before its
  // dialog opens, or the dialog is cancelled as having none left.
  ReadNewLines();
  std::string problem;
  if (mNext >= mAnswers.size()) {
    problem = "no answer left";
  } else {
    // The answer is used up even when it does not fit, so one wrong line costs one dialog. With
    // the answers "yes" and "text abc", a file dialog is cancelled by the first and a following
    // text entry still gets "abc". The caller must check the result, since answer is filled in
    // either way.
    answer = mAnswers[mNext++];
    for (const std::string& keyword : accepted)
      if (answer.keyword == keyword) {
        TraceGui("answer", answer.keyword + (answer.rest.empty() ? "" : " " + answer.rest));
        return true;
      }
    problem = "the answer \"" + answer.keyword + "\" does not fit";
  }
  ++gScriptedDialogErrors;
  std::cerr << "scripted dialog error: " << dialog << ": " << problem << "; the dialog is cancelled" << std::endl;
  return false;
}

bool ScriptedDialogs::DoAskFile(wxWindow*, const std::string& message, const std::string&, long,
                                std::string& path) {
  Answer answer;
  if (!TakeAnswer("file dialog \"" + message + "\"", {"file", "cancel"}, answer) || answer.keyword == "cancel")
    return false;
  path = answer.rest;
  return true;
}

bool ScriptedDialogs::DoAskText(wxWindow*, const std::string&, const std::string& title, std::string& text) {
  Answer answer;
  if (!TakeAnswer("text entry \"" + title + "\"", {"text", "ok", "cancel"}, answer) || answer.keyword == "cancel")
    return false;
  // "ok" accepts the text the program proposed, as pressing OK at once would. "text" with nothing
  // after it sets an empty text.
  if (answer.keyword == "text") text = answer.rest;
  return true;
}

bool ScriptedDialogs::DoAskSingleChoice(wxWindow*, const std::string&, const std::string& title,
                                        const std::vector<std::string>& items, const wxSize&, int& selection) {
  Answer answer;
  if (!TakeAnswer("single choice \"" + title + "\"", {"choice", "ok", "cancel"}, answer) ||
      answer.keyword == "cancel")
    return false;
  if (answer.keyword == "choice") selection = static_cast<int>(ParseLeadingLong(answer.rest));
  // The check also covers "ok", which keeps the caller's selection. With three items -1 to 2 pass,
  // -1 meaning no selection, while 3 is counted as an error and cancels. TakeAnswer had accepted
  // the keyword, so this error is counted separately.
  if (selection >= static_cast<int>(items.size()) || selection < -1) {
    ++gScriptedDialogErrors;
    std::cerr << "scripted dialog error: single choice \"" << title << "\": item " << selection
              << " does not exist; the dialog is cancelled" << std::endl;
    return false;
  }
  return true;
}

bool ScriptedDialogs::DoAskMultiChoice(wxWindow*, const std::string&, const std::string& title,
                                       const std::vector<std::string>& items, std::vector<int>& selections,
                                       const wxSize&) {
  Answer answer;
  if (!TakeAnswer("multiple choice \"" + title + "\"", {"choices", "ok", "cancel"}, answer) ||
      answer.keyword == "cancel")
    return false;
  // "ok" gives an empty selection unless numbers follow it. An index outside the list is left out
  // without being counted as an error: with three items, "choices 0 5 2" selects 0 and 2.
  selections.clear();
  std::istringstream in(answer.rest);
  std::string word;
  while (in >> word) {
    const int index = static_cast<int>(ParseLeadingLong(word));
    if (index >= 0 && index < static_cast<int>(items.size())) selections.push_back(index);
  }
  return true;
}

bool ScriptedDialogs::DoAskColour(wxWindow*, const std::string& title, wxColour& colour) {
  Answer answer;
  if (!TakeAnswer("colour \"" + title + "\"", {"colour", "ok", "cancel"}, answer) || answer.keyword == "cancel")
    return false;
  // "ok" keeps the colour passed in. "colour" takes red, green and blue as three numbers meant to
  // lie in 0 to 255; the casts keep the low eight bits only.
  if (answer.keyword == "colour") {
    std::istringstream in(answer.rest);
    std::string red, green, blue;
    in >> red >> green >> blue;
    colour.Set(static_cast<unsigned char>(ParseLeadingLong(red)), static_cast<unsigned char>(ParseLeadingLong(green)),
               static_cast<unsigned char>(ParseLeadingLong(blue)));
  }
  return true;
}

int ScriptedDialogs::DoShowMessage(wxWindow*, const std::string&, const std::string& caption, long style) {
  const bool yesNo = (style & wxYES_NO) != 0;
  const bool canCancel = (style & wxCANCEL) != 0;
  // The accepted words follow the buttons of the box: yes and no, with cancel only if offered, or
  // else ok and cancel. An answer for a button that is not there is thus reported, except that
  // "cancel" is also taken for a box with OK alone.
  std::vector<std::string> accepted{"cancel"};
  if (yesNo) {
    accepted = {"yes", "no"};
    if (canCancel) accepted.push_back("cancel");
  } else {
    accepted.push_back("ok");
  }
  Answer answer;
  // A missing or unfitting answer does not return at once, because the result still has to suit
  // the box. It becomes wxNO for yes/no, wxOK for OK alone, and wxCANCEL wherever Cancel is
  // offered.
  const bool answered = TakeAnswer("message box \"" + caption + "\"", accepted, answer);
  if (answered && answer.keyword == "yes") return wxYES;
  if (answered && answer.keyword == "no") return wxNO;
  if (yesNo && !canCancel) return wxNO;  // closing such a box says No
  if (!yesNo && !canCancel) return wxOK; // a box with OK alone can only say OK
  return answered && answer.keyword == "ok" ? wxOK : wxCANCEL;
}

int ScriptedDialogs::DoShowDialog(wxDialog& dialog) {
  Answer answer;
  const std::string title = FromWx(dialog.GetTitle());
  if (!TakeAnswer("dialog \"" + title + "\"", {"ok", "cancel", "show"}, answer)) return wxID_CANCEL;
  // "show" opens the real dialog and waits until it is closed, for a test that works its controls
  // itself.
  if (answer.keyword == "show") return dialog.ShowModal();
  if (answer.keyword == "cancel") return wxID_CANCEL;
  // The dialog is never shown for "ok", so the values that its validators would fetch from the
  // controls are fetched here. A handler bound to its OK button does not run.
  dialog.TransferDataFromWindow();
  return wxID_OK;
}

// ------------------------------------------------------------ the provider in use

DialogProvider& Dialogs() {
  // The variable is read only while no provider is set, so changing it later has no effect. An
  // empty value counts as unset.
  if (!gProvider) {
    const char* answers = std::getenv("MARVANE_GUI_ANSWERS");
    if (answers != nullptr && *answers != '\0') gProvider = ScriptedDialogs::FromFile(answers);
    else gProvider.reset(new DialogProvider);
  }
  return *gProvider;
}

// Destroys the provider used before, so a reference obtained from Dialogs() must not be kept
// across this call. Passing null makes the next Dialogs() choose again from the environment,
// reading an answer file from its start.
void SetDialogProvider(std::unique_ptr<DialogProvider> provider) { gProvider = std::move(provider); }

long ScriptedDialogErrorCount() { return gScriptedDialogErrors; }

} // namespace Marvane
