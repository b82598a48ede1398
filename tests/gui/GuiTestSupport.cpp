#include "GuiTestSupport.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <thread>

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
  bool OnInit() override { return true; }
};

wxGUIEventLoop* gEventLoop = nullptr;

class ToolkitEnvironment : public testing::Environment {
public:
  void SetUp() override {
    // The tests read what the GUI shows the user from its trace.
    setenv("MARVANE_GUI_TRACE", "1", 1);
    wxApp::SetInstance(new TestApplication);
    static char name[] = "test_gui";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start (is DISPLAY set? run under run-with-xvfb)";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    gEventLoop = new wxGUIEventLoop;
    wxEventLoopBase::SetActive(gEventLoop);
    StartGuiServices();
  }
  void TearDown() override {
    PumpEvents();
    StopGuiServices();
    wxEventLoopBase::SetActive(nullptr);
    delete gEventLoop;
    wxEntryCleanup();
  }
};

testing::Environment* const gToolkit = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

} // namespace

void PumpEvents() {
  for (int quiet = 0, round = 0; quiet < 3 && round < 1000; ++round) {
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

TestWindow::TestWindow(const wxSize& size)
    : mFrame(new wxFrame(nullptr, wxID_ANY, "GUI test", wxPoint(0, 0), size)),
      mPage(new wxWindow(mFrame, wxID_ANY)) {
  mFrame->Show();
  PumpEvents();
}

TestWindow::~TestWindow() {
  mFrame->DestroyChildren();
  mFrame->Destroy();
  PumpEvents();
}

void TypeInto(WXField& field, const std::string& text) {
  wxTextCtrl* control = dynamic_cast<wxTextCtrl*>(field.GetEditingControl());
  ASSERT_NE(nullptr, control);
  control->SetValue(ToWx(text));
}

void PressEnter(WXField& field) {
  wxTextCtrl* control = dynamic_cast<wxTextCtrl*>(field.GetEditingControl());
  ASSERT_NE(nullptr, control);
  wxCommandEvent enter(wxEVT_TEXT_ENTER, control->GetId());
  enter.SetEventObject(control);
  control->GetEventHandler()->ProcessEvent(enter);
}

void GuiTest::SetUp() {
  mAssertionsAtStart = GuiAssertionCount();
  mRefusedAtStart = RefusedGuiAccessCount();
}

void GuiTest::TearDown() {
  PumpEvents();
  SetDialogProvider(nullptr);
  EXPECT_EQ(mExpectedAssertions, GuiAssertionCount() - mAssertionsAtStart) << "toolkit assertions (see stderr)";
  EXPECT_EQ(mExpectedRefused, RefusedGuiAccessCount() - mRefusedAtStart) << "control accesses off the GUI thread";
}

void GuiTest::ScriptAnswers(const std::vector<std::string>& answers) {
  SetDialogProvider(ScriptedDialogs::FromLines(answers));
}

void GuiTest::ExpectProblems(long assertions, long refusedAccesses) {
  mExpectedAssertions = assertions;
  mExpectedRefused = refusedAccesses;
}

} // namespace MarvaneTest
