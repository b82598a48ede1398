// The main window of vesk.
//
// Menus "&File" (Load, Save, Exit), "&Objects" (a new crystal, powder
// pattern, single-crystal data set or Monte-Carlo optimiser) and "&Help"
// (the about box, tooltips on/off); a status bar whose field 0 shows the
// library's messages to the user (MainFrameInformUser, the user-message
// hook of GUI mode); a notebook of four pages, "Crystals", "Powder
// Diffraction", "Single Crystal Diffraction" and "Global Optimization",
// each a WXZynScrolledWindow holding the panel of one program-wide registry,
// in which every registered object shows its own editor.
//
// Extension: the "New ..." commands only create library objects; the
// registries give them their panels through the twin factories
// (refobj/GuiTwin.h), so an editor installed with TwinFactory<T>::Install
// appears here with no change to this window.
//
// The window opens large enough for its four tabs and for the editors on
// its pages (the widest row of each shown whole), within the screen's work
// area and never smaller than the size it is made with.
//
// While an optimisation runs, Load and Save are refused, and closing the
// window asks every run to stop and closes it once they have all ended. A
// close while a modal dialog is open (only the program makes one) ends the
// dialog as Cancel first and closes after it (ModalDialogs.h).
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <atomic>
#include <string>

#include "gui/UniqueWindowId.h"

class wxNotebook;

namespace Marvane {

// The main window's 25 command ids, drawn before every other id of the
// program (6099 to 6123), in this order.
struct MainFrameCommandIds {
  UniqueWindowId quit;
  UniqueWindowId about;
  UniqueWindowId toggleTooltips;
  UniqueWindowId load;
  UniqueWindowId loadWithoutMenu;  // reaches OnLoad, which ignores it
  UniqueWindowId save;
  UniqueWindowId addCrystal;
  UniqueWindowId addPowderPattern;
  UniqueWindowId addSingleCrystalData;
  UniqueWindowId addGlobalOptimObj;
  UniqueWindowId unused;
  UniqueWindowId debugLevels[11];  // reserved, no menu entry
  UniqueWindowId debugTests[3];    // reserved, no menu entry
};

class WXZynMainFrame : public wxFrame {
public:
  WXZynMainFrame(const wxString& title, const wxPoint& position, const wxSize& size, bool showSplash);
  ~WXZynMainFrame() override;

  void OnQuit(wxCommandEvent& event);
  void OnAbout(wxCommandEvent& event);
  void OnLoad(wxCommandEvent& event);
  void OnSave(wxCommandEvent& event);
  void OnAddCrystal(wxCommandEvent& event);
  void OnAddPowderPattern(wxCommandEvent& event);
  void OnAddSingleCrystalData(wxCommandEvent& event);
  void OnAddGlobalOptimObj(wxCommandEvent& event);
  void OnToggleTooltips(wxCommandEvent& event);
  void OnUpdateUI(wxUpdateUIEvent& event) {}
  void OnUnusedCommand(wxCommandEvent& event) {}
  void OnDebugLevel(wxCommandEvent& event) {}
  void OnDebugTest(wxCommandEvent& event) {}

  wxNotebook* GetNotebook() const { return mNotebook; }
  static const MainFrameCommandIds& CommandIds();
  static bool AreTooltipsEnabled();

  // The client size that shows the four tabs and each page's panel whole.
  wxSize ClientSizeForPages() const;

private:
  void OnClose(wxCloseEvent& event);
  // "... refused while an optimization runs" in a message box; true when refused.
  bool RefuseDuringRun(const std::string& what);

  wxNotebook* mNotebook;
  bool mCloseWaitsForRuns = false;
  // A close that came while a modal dialog was open, tried again once the
  // dialog has had time to end.
  wxTimer mCloseRetry;
  bool mCloseRetryForced = false;
};

// The main window while it exists (set by the GUI start-up, cleared when the
// window is destroyed).
extern std::atomic<WXZynMainFrame*> gMainFrame;

// The user-message hook of GUI mode: the text goes to field 0 of the main
// window's status bar, on the GUI thread whatever thread calls (to standard
// output when there is no main window, before start-up or after closing).
void MainFrameInformUser(const std::string& text);

// The program's name, long title and version, as the window title and the
// about box show them.
extern const char* const kProgramName;
extern const char* const kProgramLongTitle;
extern const char* const kProgramVersion;
// "VESK: " + long title + " " + version.
std::string MainWindowTitle();

} // namespace Marvane
