#include "app/GuiStartup.h"

#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "app/MyApp.h"
#include "app/ProcessSignals.h"
#include "gui/CommandScript.h"
#include "gui/GuiApplication.h"
#include "gui/GuiTrace.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/DialogProvider.h"
#include "gui/ModalDialogs.h"
#include "gui/WxText.h"
#include "gui/editors/WXCrystal.h"
#include "gui/main/WXZynMainFrame.h"
#include "gui/view3d/WXGLCrystalCanvas.h"
#include "refobj/MarvaneException.h"
#include "structure/Crystal.h"
#include "view/ClassicNumbers.h"
#include "view/UnitCellMapImport.h"

namespace Marvane {

namespace {

using Arguments = CommandScript::Arguments;

class VeskGuiApplication : public GuiApplication {
public:
  explicit VeskGuiApplication(const StartupSettings& settings) : mSettings(settings) {}

  int OnExit() override;

protected:
  bool CreateWindows() override;

private:
  // SIGINT, SIGTERM and SIGHUP act as closing the main window: the handler
  // only notes the signal, and a timer on the GUI thread takes the close
  // path (which, during a run, stops it and closes once it has ended).
  void WatchInterruptingSignals();
  void OnInterruptPoll(wxTimerEvent& event);
  // Fourier maps named on the command line are shown in the 3-D view of the
  // first crystal: GRD maps first, then DSN6 maps, each in command-line
  // order. False when a map cannot be read (the program then ends).
  bool ShowCommandLineMaps();
  // The 3-D view of the first crystal, opened for the maps; null (after a
  // message) when there is no crystal or it has no editor.
  WXGLCrystalCanvas* OpenViewForMaps();
  void RegisterTestCommands();

  StartupSettings mSettings;
  WXZynMainFrame* mMainFrame = nullptr;
  std::unique_ptr<InterruptHandling> mInterrupts;
  wxTimer mInterruptPoll;
  bool mSignalReported = false;
  bool mClosingOnSignal = false;
};

constexpr int kInterruptPollMilliseconds = 100;

bool VeskGuiApplication::CreateWindows() {
  // Watched from the start: the main window shows the about box while it is
  // being built.
  WatchInterruptingSignals();
  const bool mapNamed = !mSettings.mGRDMapFiles.empty() || !mSettings.mDSN6MapFiles.empty();
  mMainFrame = new WXZynMainFrame(ToWx(MainWindowTitle()), wxPoint(50, 50), wxSize(550, 400), !mapNamed);
  gMainFrame = mMainFrame;
  gUserMessageHook = &MainFrameInformUser;
  RegisterTestCommands();
  return ShowCommandLineMaps();
}

int VeskGuiApplication::OnExit() {
  mInterruptPoll.Stop();
  return GuiApplication::OnExit();
}

void VeskGuiApplication::WatchInterruptingSignals() {
  mInterrupts = std::make_unique<InterruptHandling>(InterruptHandling::Reaction::kNoteOnly);
  mInterruptPoll.SetOwner(this);
  Bind(wxEVT_TIMER, &VeskGuiApplication::OnInterruptPoll, this, mInterruptPoll.GetId());
  mInterruptPoll.Start(kInterruptPollMilliseconds);
}

void VeskGuiApplication::OnInterruptPoll(wxTimerEvent&) {
  const int signal = InterruptHandling::Signal();
  if (signal == 0 || mClosingOnSignal) return;
  if (!mSignalReported) {
    mSignalReported = true;
    std::cout << "Vesk interrupted by " << SignalName(signal) << ": closing the main window" << std::endl;
  }
  if (mMainFrame == nullptr) {
    // The window is still being built, under its about box: that ends as
    // its Cancel would, and the window closes at a later poll.
    CancelInnermostModalDialog();
    return;
  }
  mClosingOnSignal = true;
  // The window ends an open modal dialog before it closes (ModalDialogs.h).
  if (gMainFrame == mMainFrame) mMainFrame->Close();
}

bool VeskGuiApplication::ShowCommandLineMaps() {
  if (mSettings.mGRDMapFiles.empty() && mSettings.mDSN6MapFiles.empty()) return true;
  WXGLCrystalCanvas* view = OpenViewForMaps();
  if (view == nullptr) return true;  // the program goes on without the maps
  Crystal& crystal = view->GetOwner()->GetEditedCrystal();
  for (const bool grd : {true, false})
    for (const std::string& name : grd ? mSettings.mGRDMapFiles : mSettings.mDSN6MapFiles) {
      std::unique_ptr<UnitCellMapImport> map(new UnitCellMapImport(crystal));
      std::cout << "Reading Fourier file:" << name << std::endl;
      if ((grd ? map->ReadGRDFile(name) : map->ReadDSN6File(name)) == 0) {
        std::cout << "Error reading Fourier file:" << name << std::endl;
        return false;
      }
      view->AttachFourierMap(map.release());
    }
  return true;
}

WXGLCrystalCanvas* VeskGuiApplication::OpenViewForMaps() {
  std::string problem;
  WXCrystal* editor = nullptr;
  if (gCrystalList.GetCount() == 0) {
    problem = "no crystal is loaded (load one with -i file.xml)";
  } else {
    editor = dynamic_cast<WXCrystal*>(gCrystalList.Get(0).GetWXObj());
    if (editor == nullptr) problem = "the crystal " + gCrystalList.Get(0).GetName() + " has no editor";
  }
  if (editor != nullptr) {
    wxCommandEvent none(wxEVT_NULL, 0);
    editor->OnMenuShow3DView(none);
    if (auto* view = dynamic_cast<WXGLCrystalCanvas*>(editor->GetGLCanvas())) return view;
    problem = "the 3D view of " + editor->GetEditedCrystal().GetName() + " could not be opened";
  }
  const std::string message = "The Fourier maps named on the command line are not shown: " + problem;
  std::cout << message << std::endl;
  Dialogs().ShowMessage(mMainFrame, message, "Fourier maps", wxOK | wxICON_ERROR);
  return nullptr;
}

// The words of a command, joined by blanks (a text or title need no quotes).
std::string JoinWords(const Arguments& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

wxNotebook& NotebookOf(WXZynMainFrame* frame) {
  if (frame == nullptr || gMainFrame != frame) throw CommandError("the main window is closed");
  return *frame->GetNotebook();
}

// Test commands of the main window (see tests/gui/README.md).
void VeskGuiApplication::RegisterTestCommands() {
  CommandScript& script = CommandScript::Instance();
  WXZynMainFrame* const frame = mMainFrame;
  script.Register("pages", [frame](const Arguments&) {
    wxNotebook& notebook = NotebookOf(frame);
    std::string titles;
    for (std::size_t i = 0; i < notebook.GetPageCount(); ++i)
      titles += (i ? " | " : "") + FromWx(notebook.GetPageText(i));
    WriteTestLine("pages", titles + " selected=" + FormatLong(notebook.GetSelection()));
  });
  script.Register("page", [frame](const Arguments& words) {
    if (words.empty()) throw CommandError("usage: page <title>");
    wxNotebook& notebook = NotebookOf(frame);
    for (std::size_t i = 0; i < notebook.GetPageCount(); ++i)
      if (FromWx(notebook.GetPageText(i)) == JoinWords(words)) {
        notebook.SetSelection(i);
        return;
      }
    throw CommandError("no page " + JoinWords(words));
  });
  // "tab: <index> <x> <y> <width> <height>" on the screen, per tab the
  // notebook finds under the points of its top strip.
  script.Register("tabs", [frame](const Arguments&) {
    wxNotebook& notebook = NotebookOf(frame);
    std::vector<wxRect> tabs(notebook.GetPageCount());
    const wxSize size = notebook.GetClientSize();
    for (int y = 0; y < std::min(size.y, 80); ++y)
      for (int x = 0; x < size.x; ++x) {
        const int tab = notebook.HitTest(wxPoint(x, y));
        if (tab < 0 || tab >= static_cast<int>(tabs.size())) continue;
        wxRect& tabRect = tabs[static_cast<std::size_t>(tab)];
        tabRect = tabRect.IsEmpty() ? wxRect(x, y, 1, 1) : tabRect.Union(wxRect(x, y, 1, 1));
      }
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (tabs[i].IsEmpty()) continue;
      const wxPoint onScreen = notebook.ClientToScreen(tabs[i].GetTopLeft());
      WriteTestLine("tab", FormatLong(static_cast<long>(i)) + " " + FormatLong(onScreen.x) + " " +
                               FormatLong(onScreen.y) + " " + FormatLong(tabs[i].width) + " " +
                               FormatLong(tabs[i].height));
    }
  });
  script.Register("status", [frame](const Arguments&) {
    NotebookOf(frame);
    WriteTestLine("status-bar", FromWx(frame->GetStatusBar()->GetStatusText(0)));
  });
  script.Register("runs", [](const Arguments&) {
    WriteTestLine("runs", FormatLong(OptimizationRuns::Instance().Count()));
  });
  script.Register("tooltips", [](const Arguments&) {
    WriteTestLine("tooltips", WXZynMainFrame::AreTooltipsEnabled() ? "1" : "0");
  });
  script.Register("worker-message", [](const Arguments& words) {
    const std::string text = JoinWords(words);
    std::thread worker([text]() { InformUser(text); });
    worker.join();  // the hook hands the text over and returns at once
  });
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

struct GuiStartupRegistration {
  GuiStartupRegistration() { SetGuiStartup(&RunGuiStartup); }
} gGuiStartupRegistration;

} // namespace

int RunGuiStartup(const StartupSettings& settings, int argc, char** argv) {
  if (!HasDisplay()) {
    std::cout << "The graphical interface of Vesk needs a display, and DISPLAY is not set: "
                 "run it on a desktop, or with --nogui for a batch run"
              << std::endl;
    return kExitFailure;
  }
  // The toolkit sees only the program's name: the options were vesk's.
  int toolkitArgc = argc > 0 ? 1 : 0;
  const int status = RunGuiApplication(new VeskGuiApplication(settings), toolkitArgc, argv);
  if (status < 0) {
    std::cout << "Vesk could not open its graphical interface on the display: run it with --nogui for a batch run"
              << std::endl;
    return kExitFailure;
  }
  // A window closed on a signal ends the program as that signal would.
  const int interruption = InterruptHandling::Signal();
  if (status == 0 && interruption != 0) return InterruptedExitStatus(interruption);
  return status;
}

} // namespace Marvane
