// Support of the in-process GUI tests (test_gui).
//
// The toolkit is started once per test process on the X display that
// run-with-xvfb set up, with the GUI services running and the trace on
// (MARVANE_GUI_TRACE), so tests read message boxes and the like from stdout. A test builds its
// widgets in a TestWindow declared after the library objects they show, so
// that the widgets are destroyed before the objects. PumpEvents runs the
// event loop until nothing is pending, which is when notices posted from
// other threads have been handled. A GuiTest fails when a toolkit assertion
// or a refused off-thread control access happened during it (unless it
// expects one and says so with ExpectProblems).
#pragma once

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <functional>
#include <string>
#include <vector>

#include "gallery/GalleryObject.h"
#include "gui/DialogProvider.h"

namespace Marvane {
class WXField;
}

namespace MarvaneTest {

// Runs the toolkit's event loop until no event is pending.
void PumpEvents();
// Runs the event loop until done() holds or the time is up (seconds on a
// quiet machine, scaled by TestTimeFactor); returns done().
bool PumpUntil(const std::function<bool()>& done, double seconds = 20);

// Real input on the test's X server: runs "xdotool <arguments>" while the
// event loop runs, so the widgets answer the keys and clicks as they come.
// True when xdotool ended with status 0.
bool RunXdotool(const std::string& arguments);
// "x y" of the middle of a window on the screen (for xdotool mousemove).
std::string ScreenMiddleOf(const wxWindow& window);

// A dialog provider that records every dialog it is asked for and answers
// from a list, one answer per dialog except message boxes, which are only
// recorded (and answered OK, or Yes unless SetYesNoReply says otherwise).
// Answers: "ok" (the dialog's own default), "cancel", "text <t>",
// "file <path>", "choice <i>", "choices <i> <j> ..." (a multiple choice),
// "colour <r> <g> <b>"; a dialog of the program's own (ShowDialog) takes
// "ok", "cancel" or "fields <t1> <t2> ...", which types the words into its
// text boxes in order before OK (its TransferDataFromWindow then reads them).
class RecordingDialogs : public Marvane::DialogProvider {
public:
  struct Shown {
    std::string kind;     // "message", "text", "file", "choice", "choices", "colour", "dialog"
    std::string title;    // the caption, or the window title
    std::string text;     // the message, prompt or file-dialog message
    std::string initial;  // a text entry's initial text; a dialog's text boxes, blank-separated
    std::vector<std::string> items;
    long style = 0;        // a file dialog's style (wxFD_SAVE, wxFD_OVERWRITE_PROMPT, ...)
    std::string wildcard;  // and its wildcard
  };
  explicit RecordingDialogs(std::vector<std::string> answers) : mAnswers(std::move(answers)) {}
  const std::vector<Shown>& GetShown() const { return mShown; }
  // The dialogs of that kind and title shown so far.
  int Count(const std::string& kind, const std::string& title) const;
  // The text of the last message box, "" when there was none.
  std::string LastMessage() const;
  // The texts (messages, prompts, file-dialog messages) of the dialogs of one kind, in order.
  std::vector<std::string> TextsOf(const std::string& kind) const;
  // The dialogs of one kind, in order.
  std::vector<Shown> ShownOf(const std::string& kind) const;
  // Answers not used yet.
  std::size_t UnusedAnswerCount() const { return mAnswers.size() - mNext; }
  // The button that yes/no message boxes answer with from now on (wxYES or wxNO).
  void SetYesNoReply(int reply) { mYesNoReply = reply; }

protected:
  bool DoAskFile(wxWindow*, const std::string& message, const std::string& wildcard, long style,
                 std::string& path) override;
  bool DoAskText(wxWindow*, const std::string& prompt, const std::string& title, std::string& text) override;
  bool DoAskSingleChoice(wxWindow*, const std::string& message, const std::string& title,
                         const std::vector<std::string>& items, const wxSize&, int& selection) override;
  bool DoAskMultiChoice(wxWindow*, const std::string& message, const std::string& title,
                        const std::vector<std::string>& items, std::vector<int>& selections,
                        const wxSize&) override;
  int DoShowMessage(wxWindow*, const std::string& text, const std::string& caption, long style) override;
  bool DoAskColour(wxWindow*, const std::string& title, wxColour& colour) override;
  int DoShowDialog(wxDialog& dialog) override;

private:
  // The next answer (failing the test when there is none); its keyword and rest.
  std::pair<std::string, std::string> NextAnswer(const std::string& dialog);
  std::vector<std::string> mAnswers;
  std::size_t mNext = 0;
  std::vector<Shown> mShown;
  int mYesNoReply = wxYES;
};

// Replaces the text of a field's text box the way typing does (the control
// raises its text-changed event), and presses Enter in it.
void TypeInto(Marvane::WXField& field, const std::string& text);
void PressEnter(Marvane::WXField& field);

// A shown frame at the screen's top-left corner with one page filling it
// (like a page of the main window: no sizer), on which the test builds its
// widgets; all of them are destroyed at the end of the scope.
class TestWindow {
public:
  explicit TestWindow(const wxSize& size = wxSize(900, 700));
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  wxFrame* Frame() const { return mFrame; }
  wxWindow* Page() const { return mPage; }
  operator wxWindow*() const { return mPage; }

private:
  wxFrame* mFrame;
  wxWindow* mPage;
};

class GuiTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Scripted dialog answers for this test (DialogProvider.h format).
  void ScriptAnswers(const std::vector<std::string>& answers);
  // Dialogs recorded and answered by a RecordingDialogs for this test.
  RecordingDialogs& RecordDialogs(const std::vector<std::string>& answers = {});
  // The test expects this many assertions / refused accesses of its own.
  void ExpectProblems(long assertions, long refusedAccesses);

private:
  long mAssertionsAtStart = 0;
  long mRefusedAtStart = 0;
  long mExpectedAssertions = 0;
  long mExpectedRefused = 0;
};

// The objects the tests show: the gallery's (four parameters, two options,
// a sub-object).
using SampleObject = Gallery::GalleryObject;

} // namespace MarvaneTest
