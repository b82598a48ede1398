/*
 * Runs the GUI tests inside one process, where no main loop runs: the toolkit is started before
 * the first test, and events are handled when a test pumps them. PumpEvents is the base of the
 * rest; waiting, xdotool input, window creation and clean-up go through it. RecordingDialogs
 * stands in for the program's dialogs, noting each request in mShown before it takes an answer
 * from the list. GuiTest installs such a provider and, at the end of a test, compares two problem
 * counters with their values at its start.
 */
#include "GuiTestSupport.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <sstream>
#include <thread>

#include "TestSupport.h"

#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/GuiServices.h"
#include "gui/WXField.h"
#include "gui/WxText.h"

using namespace Marvane;

namespace MarvaneTest {
namespace {

class TestApplication : public wxApp {
public:
  // Does not call the base class, which would parse the command line, and makes no window; the
  // tests make their own.
  bool OnInit() override { return true; }
};

// Created and deleted by the test environment. PumpEvents uses it unchecked, so it may be called
// only between the environment's SetUp and TearDown.
wxGUIEventLoop* gEventLoop = nullptr;

class ToolkitEnvironment : public testing::Environment {
public:
  void SetUp() override {
    // The tests read what the GUI shows the user from its trace.
    setenv("MARVANE_GUI_TRACE", "1", 1);
    // Must come before wxEntryStart, which takes the instance set here. wxEntryCleanup deletes it.
    wxApp::SetInstance(new TestApplication);
    // Static and writable, since the toolkit takes non-const arguments and may hold them after
    // this function returns.
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start (is DISPLAY set? run under run-with-xvfb)";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    gEventLoop = new wxGUIEventLoop;
    // The loop is never run, only yielded to, so it has to be made the active one by hand for
    // toolkit code that asks for it.
    wxEventLoopBase::SetActive(gEventLoop);
    StartGuiServices();
  }
  void TearDown() override {
    // Pending events are handled while the services and the loop still exist; then things are
    // taken down in the reverse order of SetUp.
    PumpEvents();
    StopGuiServices();
    wxEventLoopBase::SetActive(nullptr);
    delete gEventLoop;
    wxEntryCleanup();
  }
};

// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest owns the environment and deletes it.
testing::Environment* const gToolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

} // namespace

void PumpEvents() {
  // Handling one event can post others, so three quiet rounds in a row are needed: quiet, quiet,
  // busy sets the count back to 0. The limit of 1000 rounds ends the loop when something keeps
  // posting events, so returning does not prove the queue is empty.
  for (int quiet = 0, round = 0; quiet < 3 && round < 1000; ++round) {
    // Asked before the events are handled, as afterwards a busy round would look quiet.
    const bool busy = wxTheApp->HasPendingEvents() || gEventLoop->Pending();
    gEventLoop->YieldFor(wxEVT_CATEGORY_ALL);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    if (busy) {
      quiet = 0;
    } else {
      ++quiet;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

bool PumpUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + ScaledWait(seconds);
  // The condition is tested before the clock, so one that already holds succeeds without pumping,
  // and one fulfilled by the last pump still counts. A pump in progress is not cut short, so the
  // wait can overrun its time.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    PumpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool RunXdotool(const std::string& arguments) {
  const std::string command = "xdotool " + arguments;
  // std::system blocks, so it runs on another thread while this one keeps the widgets answering.
  std::future<int> status = std::async(std::launch::async, [command]() { return std::system(command.c_str()); });
  // xdotool waits for nothing the program does, so its end is bound to come.
  while (status.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) PumpEvents();
  // The end of xdotool means its input was sent, not that the widgets have handled it.
  PumpEvents();
  return status.get() == 0;
}

std::string ScreenMiddleOf(const wxWindow& window) {
  const wxRect rect = window.GetScreenRect();
  return std::to_string(rect.x + rect.width / 2) + " " + std::to_string(rect.y + rect.height / 2);
}

int RecordingDialogs::Count(const std::string& kind, const std::string& title) const {
  int count = 0;
  for (const Shown& shown : mShown) count += shown.kind == kind && shown.title == title;
  return count;
}

std::string RecordingDialogs::LastMessage() const {
  for (auto it = mShown.rbegin(); it != mShown.rend(); ++it)
    if (it->kind == "message") return it->text;
  return "";
}

// Splits at the first blank only, so "file /tmp/a b" gives "file" and "/tmp/a b". With no answer
// left the test fails but the dialog counts as cancelled, so the program under test goes on.
std::pair<std::string, std::string> RecordingDialogs::NextAnswer(const std::string& dialog) {
  if (mNext >= mAnswers.size()) {
    ADD_FAILURE() << "no answer left for the dialog " << dialog;
    return {"cancel", ""};
  }
  const std::string& answer = mAnswers[mNext++];
  const std::size_t blank = answer.find(' ');
  if (blank == std::string::npos) return {answer, ""};
  return {answer.substr(0, blank), answer.substr(blank + 1)};
}

std::vector<std::string> RecordingDialogs::TextsOf(const std::string& kind) const {
  std::vector<std::string> texts;
  for (const Shown& shown : mShown)
    if (shown.kind == kind) texts.push_back(shown.text);
  return texts;
}

std::vector<RecordingDialogs::Shown> RecordingDialogs::ShownOf(const std::string& kind) const {
  std::vector<Shown> dialogs;
  for (const Shown& shown : mShown)
    if (shown.kind == kind) dialogs.push_back(shown);
  return dialogs;
}

bool RecordingDialogs::DoAskFile(wxWindow*, const std::string& message, const std::string& wildcard, long style,
                                 std::string& path) {
  mShown.push_back({"file", "", message, "", {}, style, wildcard});
  const auto answer = NextAnswer(message);
  if (answer.first != "file") return false;
  path = answer.second;
  return true;
}

bool RecordingDialogs::DoAskText(wxWindow*, const std::string& prompt, const std::string& title,
                                 std::string& text) {
  mShown.push_back({"text", title, prompt, text, {}, 0, ""});
  const auto answer = NextAnswer(title);
  // With "ok" the text stays as the caller passed it, which is the dialog's initial text.
  if (answer.first == "text") text = answer.second;
  return answer.first == "text" || answer.first == "ok";
}

bool RecordingDialogs::DoAskSingleChoice(wxWindow*, const std::string& message, const std::string& title,
                                         const std::vector<std::string>& items, const wxSize&, int& selection) {
  mShown.push_back({"choice", title, message, "", items, 0, ""});
  const auto answer = NextAnswer(title);
  // "ok" keeps the caller's selection, except that an empty list has nothing to select and gives
  // -1.
  if (answer.first == "choice") selection = std::atoi(answer.second.c_str());
  else if (answer.first == "ok" && items.empty()) selection = -1;
  return answer.first == "choice" || answer.first == "ok";
}

bool RecordingDialogs::DoAskMultiChoice(wxWindow*, const std::string& message, const std::string& title,
                                        const std::vector<std::string>& items, std::vector<int>& selections,
                                        const wxSize&) {
  mShown.push_back({"choices", title, message, "", items, 0, ""});
  const auto answer = NextAnswer(title);
  if (answer.first != "choices") return false;
  selections.clear();
  std::istringstream chosen(answer.second);
  // Stops at the first word that is not a number; "choices" alone accepts the dialog with nothing
  // selected.
  for (int i; chosen >> i;) selections.push_back(i);
  return true;
}

int RecordingDialogs::DoShowMessage(wxWindow*, const std::string& text, const std::string& caption, long style) {
  mShown.push_back({"message", caption, text, "", {}, 0, ""});
  return (style & wxYES_NO) != 0 ? mYesNoReply : wxOK;
}

bool RecordingDialogs::DoAskColour(wxWindow*, const std::string& title, wxColour& colour) {
  mShown.push_back({"colour", title, "", "", {}, 0, ""});
  const auto answer = NextAnswer(title);
  if (answer.first == "ok") return true;
  if (answer.first != "colour") return false;
  std::istringstream words(answer.second);
  // Numbers left out stay 0, so "colour 255 128" gives 255, 128, 0.
  int red = 0, green = 0, blue = 0;
  words >> red >> green >> blue;
  colour.Set(static_cast<unsigned char>(red), static_cast<unsigned char>(green), static_cast<unsigned char>(blue));
  return true;
}

int RecordingDialogs::DoShowDialog(wxDialog& dialog) {
  std::vector<wxTextCtrl*> boxes;
  // Looks at direct children only; a text box inside a panel is neither recorded nor filled in.
  for (wxWindow* child : dialog.GetChildren())
    if (auto* box = dynamic_cast<wxTextCtrl*>(child)) boxes.push_back(box);
  std::string initial;
  for (const wxTextCtrl* box : boxes) initial += (initial.empty() ? "" : " ") + FromWx(box->GetValue());
  const std::string title = FromWx(dialog.GetTitle());
  mShown.push_back({"dialog", title, "", initial, {}, 0, ""});
  const auto answer = NextAnswer(title);
  if (answer.first == "cancel") return wxID_CANCEL;
  if (answer.first == "fields") {
    std::istringstream words(answer.second);
    std::string word;
    // With fewer words than boxes, the remaining boxes keep their values. ChangeValue raises no
    // text-changed event, unlike the SetValue in TypeInto.
    for (wxTextCtrl* box : boxes)
      if (words >> word) box->ChangeValue(ToWx(word));
  }
  // The dialog is not run here, so no OK button moves the values from the controls into its data.
  dialog.TransferDataFromWindow();
  return wxID_OK;
}

TestWindow::TestWindow(const wxSize& size)
    : mFrame(new wxFrame(nullptr, wxID_ANY, "GUI test", wxPoint(0, 0), size)),
      mPage(new wxWindow(mFrame, wxID_ANY)) {
  mFrame->Show();
  PumpEvents();
}

TestWindow::~TestWindow() {
  // The widgets go at once, while Destroy may leave the frame to be deleted at idle time, which
  // the pump then provides.
  mFrame->DestroyChildren();
  mFrame->Destroy();
  PumpEvents();
}

void TypeInto(WXField& field, const std::string& text) {
  wxTextCtrl* control = dynamic_cast<wxTextCtrl*>(field.GetEditingControl());
  // Ends this function only; the calling test goes on after the failure.
  ASSERT_NE(nullptr, control);
  control->SetValue(ToWx(text));
}

void PressEnter(WXField& field) {
  wxTextCtrl* control = dynamic_cast<wxTextCtrl*>(field.GetEditingControl());
  ASSERT_NE(nullptr, control);
  // Handed straight to the control's handlers, so they have run when this function returns.
  wxCommandEvent enter(wxEVT_TEXT_ENTER, control->GetId());
  enter.SetEventObject(control);
  control->GetEventHandler()->ProcessEvent(enter);
}

void GuiTest::SetUp() {
  mAssertionsAtStart = GuiAssertionCount();
  mRefusedAtStart = RefusedGuiAccessCount();
}

void GuiTest::TearDown() {
  // Comes first so that late events still find the test's dialog provider, and the problems they
  // cause are counted.
  PumpEvents();
  SetDialogProvider(nullptr);
  EXPECT_EQ(mExpectedAssertions, GuiAssertionCount() - mAssertionsAtStart) << "toolkit assertions (see stderr)";
  EXPECT_EQ(mExpectedRefused, RefusedGuiAccessCount() - mRefusedAtStart) << "control accesses off the GUI thread";
}

void GuiTest::ScriptAnswers(const std::vector<std::string>& answers) {
  SetDialogProvider(ScriptedDialogs::FromLines(answers));
}

RecordingDialogs& GuiTest::RecordDialogs(const std::vector<std::string>& answers) {
  // The provider's ownership passes to SetDialogProvider, so the plain pointer is kept for the
  // return value. Do not use the reference once another provider is set.
  auto* dialogs = new RecordingDialogs(answers);
  SetDialogProvider(std::unique_ptr<DialogProvider>(dialogs));
  return *dialogs;
}

void GuiTest::ExpectProblems(long assertions, long refusedAccesses) {
  // Exact numbers, not limits: fewer problems than announced fail the test too. A second call
  // replaces the first.
  mExpectedAssertions = assertions;
  mExpectedRefused = refusedAccesses;
}

} // namespace MarvaneTest
