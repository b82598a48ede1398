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

#include <string>
#include <vector>

#include "gallery/GalleryObject.h"

namespace Marvane {
class WXField;
}

namespace MarvaneTest {

// Runs the toolkit's event loop until no event is pending.
void PumpEvents();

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
