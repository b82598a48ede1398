/*
 * Builds the program's main window, turns menu commands into new objects, loads and saves, and
 * decides when the window may really close. The constructor fills the menus, the status bar and
 * one notebook page per registry, then binds the command ids to their handlers. Loading, saving,
 * adding single-crystal data and closing ask OptimizationRuns first, since workers may still be
 * using the objects concerned. Closing can take several passes through OnClose: some to cancel
 * modal dialogs, one to stop the runs, and a last one that lets the frame's default handler
 * destroy the window.
 */
#include "gui/main/WXZynMainFrame.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>

#include <cctype>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "gui/DialogProvider.h"
#include "gui/GuiServices.h"
#include "gui/GuiTrace.h"
#include "gui/ModalDialogs.h"
#include "gui/WXField.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXRegistry.h"
#include "gui/WindowPlacement.h"
#include "gui/WxText.h"
#include "gui/main/WXZynScrolledWindow.h"
#include "refobj/optim/MonteCarloObj.h"
#include "structure/Crystal.h"
#include "xml/SaveAll.h"

namespace Marvane {

const char* const kProgramName = "Vesk";
const char* const kProgramLongTitle = "Crystal Structures from Diffraction Data";
const char* const kProgramVersion = "1.0";

std::string MainWindowTitle() {
  std::string upper = kProgramName;
  // std::toupper is undefined for negative values other than EOF, which a plain char can hold, so
  // each character goes through unsigned char first. The loop works on a copy: kProgramName keeps
  // its mixed case for the about box.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper + ": " + kProgramLongTitle + " " + kProgramVersion;
}

std::atomic<WXZynMainFrame*> gMainFrame{nullptr};

void MainFrameInformUser(const std::string& text) {
  WXZynMainFrame* const frame = gMainFrame;
  if (frame == nullptr) WriteMessageToConsole(text);
  else SetStatusBarText(*frame, text, 0);  // handed to the GUI thread from any other
}

namespace {

const MainFrameCommandIds gCommandIds MARVANE_INIT_FIRST_WINDOW_IDS;

// Kept outside the class instances so that the static AreTooltipsEnabled can answer without a
// window. It must change together with wxToolTip::Enable, as OnToggleTooltips does.
bool gTooltipsEnabled = true;

const char kNewObjectName[] = "Change Me!";
constexpr int kNotebookBorder = 2;  // pixels between the frame and the notebook
constexpr int kCloseRetryMilliseconds = 100;
// By Bragg's law sin(theta)/lambda = 1 / (2d), so a limit of 0.4 keeps reflections with a d
// spacing down to 1 / 0.8 = 1.25, in the unit of lambda.
constexpr float kNewDataMaxSinThetaOvLambda = 0.4f;

std::string AboutText() {
  return std::string(kProgramName) + " " + kProgramVersion + " - " + kProgramLongTitle +
         "\n\nSolves crystal structures from powder and single-crystal diffraction data by Monte-Carlo "
         "global optimisation (simulated annealing or parallel tempering) in direct space.";
}

// A unit cell with three atoms, drawn rather than loaded: icon resources
// exist only on some systems.
wxIcon MakeProgramIcon() {
  wxBitmap bitmap(32, 32);
  {
    // The inner block ends the life of the DC before the bitmap is converted: a bitmap still
    // selected into a memory DC must not be used elsewhere.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(wxColour(0, 0, 160), 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Front face of the cell. The three slanted lines that follow shift its corners by (6, -5),
    // for example (4, 8) to (10, 3); the last two lines join the shifted points into the visible
    // back edges.
    dc.DrawRectangle(4, 8, 20, 20);
    dc.DrawLine(4, 8, 10, 3);
    dc.DrawLine(24, 8, 30, 3);
    dc.DrawLine(24, 28, 30, 23);
    dc.DrawLine(10, 3, 30, 3);
    dc.DrawLine(30, 3, 30, 23);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(wxColour(220, 0, 0)));
    dc.DrawCircle(11, 15, 4);
    dc.SetBrush(wxBrush(wxColour(0, 170, 0)));
    dc.DrawCircle(20, 22, 4);
    dc.SetBrush(wxBrush(wxColour(230, 200, 0)));
    dc.DrawCircle(22, 12, 3);
  }
  wxIcon icon;
  icon.CopyFromBitmap(bitmap);
  return icon;
}

// One page: a scrolled window holding the registry's panel.
template <class T>
void AddRegistryPage(wxNotebook& notebook, ObjRegistry<T>& registry, const char* title) {
  // The notebook is the page's parent and deletes it with its other children, so nothing here
  // keeps or frees the pointer.
  auto* page = new WXZynScrolledWindow(&notebook);
  // The panel must be set before Layout, because a page without a child skips its layout. A panel
  // that is not a WXZynObj casts to null and leaves the page in that state.
  page->SetChild(dynamic_cast<WXZynObj*>(WindowOf(registry.WXCreate(page))));
  page->Layout();
  // The last argument selects the page as it is added, so after four calls the last tab is in
  // front until the constructor selects page 0.
  notebook.AddPage(page, ToWx(title), true);
}

} // namespace

const MainFrameCommandIds& WXZynMainFrame::CommandIds() { return gCommandIds; }

bool WXZynMainFrame::AreTooltipsEnabled() { return gTooltipsEnabled; }

// The pages are filled before the window is sized, because ClientSizeForPages measures the
// notebook's contents and tab titles. The window is shown once its size is settled, and the about
// box comes after that, over a window already laid out.
WXZynMainFrame::WXZynMainFrame(const wxString& title, const wxPoint& position, const wxSize& size, bool showSplash)
    : wxFrame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE) {
  SetWindowTitle(*this, FromWx(title));
  const MainFrameCommandIds& ids = gCommandIds;

  auto* fileMenu = new wxMenu;
  fileMenu->Append(ids.load, "Load", "Load some objects");
  fileMenu->Append(ids.save, "Save", "Save Everything...");
  fileMenu->Append(ids.quit, "E&xit\tAlt-Q", "Quit ");
  auto* objectsMenu = new wxMenu;  // the tear-off style is gone from GTK 3
  objectsMenu->Append(ids.addCrystal, "New Crystal", "Add a new Crystal structure");
  objectsMenu->Append(ids.addPowderPattern, "New PowderPattern", "Add a new PowderPattern Object");
  objectsMenu->Append(ids.addSingleCrystalData, "New Single Crystal Diffraction",
                      "Add a new Single Crystal Diffraction Object");
  objectsMenu->Append(ids.addGlobalOptimObj, "New Monte-Carlo Object", "Add a new Monte-Carlo Object");
  auto* helpMenu = new wxMenu;
  helpMenu->Append(ids.about, "&About...", "About Marvane...");
  helpMenu->Append(ids.toggleTooltips, "Toggle Tooltip", "Set Tooltips on/off");
  auto* menuBar = new wxMenuBar;
  menuBar->Append(fileMenu, "&File");
  menuBar->Append(objectsMenu, "&Objects");
  menuBar->Append(helpMenu, "&Help");
  SetMenuBar(menuBar);

  CreateStatusBar(1, wxSTB_SIZEGRIP, 0);
  SetStatusBarText(*this, "Welcome to Marvane!", 0);

  mNotebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(mNotebook, 1, wxEXPAND | wxALL, kNotebookBorder);
  SetSizer(sizer);
  AddRegistryPage(*mNotebook, gCrystalList, "Crystals");
  AddRegistryPage(*mNotebook, gPowderPatternList, "Powder Diffraction");
  AddRegistryPage(*mNotebook, gGlobalDiffractionDataSingleCrystalRegistry, "Single Crystal Diffraction");
  AddRegistryPage(*mNotebook, gOptimizationObjList, "Global Optimization");

  SetIcon(MakeProgramIcon());

  Bind(wxEVT_MENU, &WXZynMainFrame::OnQuit, this, ids.quit);
  Bind(wxEVT_MENU, &WXZynMainFrame::OnAbout, this, ids.about);
  Bind(wxEVT_MENU, &WXZynMainFrame::OnToggleTooltips, this, ids.toggleTooltips);
  Bind(wxEVT_MENU, &WXZynMainFrame::OnLoad, this, ids.load);
  Bind(wxEVT_MENU, &WXZynMainFrame::OnLoad, this, ids.loadWithoutMenu);
  Bind(wxEVT_MENU, &WXZynMainFrame::OnSave, this, ids.save);
  Bind(wxEVT_MENU, &WXZynMainFrame::OnAddCrystal, this, ids.addCrystal);
  Bind(wxEVT_MENU, &WXZynMainFrame::OnAddPowderPattern, this, ids.addPowderPattern);
  Bind(wxEVT_MENU, &WXZynMainFrame::OnAddSingleCrystalData, this, ids.addSingleCrystalData);
  Bind(wxEVT_MENU, &WXZynMainFrame::OnAddGlobalOptimObj, this, ids.addGlobalOptimObj);
  Bind(wxEVT_MENU, &WXZynMainFrame::OnUnusedCommand, this, ids.unused);
  // Binding a range relies on consecutive ids, which holds because the members of
  // MainFrameCommandIds are drawn in order. The last indexes, 10 and 2, must follow the array
  // lengths 11 and 3.
  Bind(wxEVT_MENU, &WXZynMainFrame::OnDebugLevel, this, ids.debugLevels[0], ids.debugLevels[10]);
  Bind(wxEVT_MENU, &WXZynMainFrame::OnDebugTest, this, ids.debugTests[0], ids.debugTests[2]);
  Bind(wxEVT_UPDATE_UI, &WXZynMainFrame::OnUpdateUI, this, kIdUpdateUI);
  Bind(wxEVT_CLOSE_WINDOW, &WXZynMainFrame::OnClose, this);
  // SetOwner comes first because it gives the timer the id that the binding below asks for. The
  // retry repeats the close as forced or not, according to the closes it stands for.
  mCloseRetry.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Close(mCloseRetryForced); }, mCloseRetry.GetId());

  // Large enough for the tabs and the editors, inside the work area.
  wxSize client = ClientSizeForPages();
  // Raised to the size the window was made with, then cut to the largest that fits, so the screen
  // wins a conflict: pages wanting 1400 pixels, with 1000 given and 1280 available, end at 1280.
  client.IncTo(GetClientSize());
  client.DecTo(LargestClientSize(*this));
  SetClientSize(client);
  KeepInsideWorkArea(*this);

  Show(true);
  Layout();
  mNotebook->SetSelection(0);
  if (showSplash) {
    // A hand-made event is enough here, since OnAbout reads nothing from it.
    wxCommandEvent about(wxEVT_MENU, ids.about);
    OnAbout(about);
  }
  wxToolTip::SetDelay(500);
}

wxSize WXZynMainFrame::ClientSizeForPages() const {
  // The notebook's own best size holds its widest and tallest page with
  // room for scroll bars; the tab strip is measured from the titles (GTK
  // would rather scroll the tabs than ask for their width).
  wxSize wanted = mNotebook->GetBestSize();
  const int titleMargin = 4 * mNotebook->GetCharWidth();  // a tab's padding and border
  // With a character width of 8, the strip starts at 16 pixels and each tab adds its text plus 32.
  // Four titles of 60, 130, 180 and 140 pixels then need 16 + 510 + 128 = 654.
  int tabs = 2 * mNotebook->GetCharWidth();
  for (std::size_t i = 0; i < mNotebook->GetPageCount(); ++i)
    tabs += mNotebook->GetTextExtent(mNotebook->GetPageText(i)).x + titleMargin;
  // IncTo only raises, so the height of 0 leaves the notebook's own height as it is.
  wanted.IncTo(wxSize(tabs, 0));
  return wanted + wxSize(2 * kNotebookBorder, 2 * kNotebookBorder);
}

WXZynMainFrame::~WXZynMainFrame() {
  // The global is cleared only if it still points to this window, so destroying one frame cannot
  // unregister another. The exchange writes the value it found into its first argument, hence the
  // local variable.
  WXZynMainFrame* self = this;
  gMainFrame.compare_exchange_strong(self, nullptr);
}

// A forced close cannot be vetoed, yet OnClose may still put it off: the window goes only when
// that handler skips the event.
void WXZynMainFrame::OnQuit(wxCommandEvent&) { Close(true); }

void WXZynMainFrame::OnAbout(wxCommandEvent&) {
  Dialogs().ShowMessage(this, AboutText(), "About Vesk", wxOK | wxICON_INFORMATION);
}

// The argument opens the sentence shown, so it needs a capital and must fit a singular verb:
// "Saving" gives "Saving is not possible while...". On true the user has been told already and the
// caller just returns.
bool WXZynMainFrame::RefuseDuringRun(const std::string& what) {
  if (!OptimizationRuns::Instance().AnyRunning()) return false;
  Dialogs().ShowMessage(this, what + " is not possible while an optimization is running: stop it first",
                        "Whooops", wxOK | wxICON_EXCLAMATION);
  return true;
}

void WXZynMainFrame::OnLoad(wxCommandEvent& event) {
  if (event.GetId() != gCommandIds.load) return;
  if (RefuseDuringRun("Loading objects")) return;
  std::string path;
  if (!Dialogs().AskFile(this, "Choose File :", "*.xml", wxFD_OPEN | wxFD_FILE_MUST_EXIST, path)) return;
  try {
    LoadAllFromXMLFile(path);
  } catch (...) {
    // The failed load has deleted what it built, panels included: the
    // objects loaded before are as they were.
    ShowCaughtException(this);
  }
}

void WXZynMainFrame::OnSave(wxCommandEvent&) {
  CommitPendingUserInput();
  if (RefuseDuringRun("Saving")) return;
  std::string path;
  if (!Dialogs().AskFile(this, "Choose File to save all objects:", "*.xml", wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                         path))
    return;
  try {
    // A MarvaneException leads to the error box and an early return, so the status bar reports
    // success only after SaveAllToXMLFile has returned normally.
    SaveAllToXMLFile(path);
  } catch (const MarvaneException& e) {
    Dialogs().ShowMessage(this, "Nothing was saved to " + path + ": " + e.Message(), "Save failed",
                          wxOK | wxICON_ERROR);
    return;
  }
  SetStatusBarText(*this, "Everything saved to " + path, 0);
}

void WXZynMainFrame::OnAddCrystal(wxCommandEvent&) {
  Crystal* crystal = new Crystal;  // registered in gCrystalList: its editor appears on "Crystals"
  crystal->SetName(kNewObjectName);
  crystal->UpdateDisplay();
}

void WXZynMainFrame::OnAddPowderPattern(wxCommandEvent&) {
  PowderPattern* pattern = new PowderPattern;
  pattern->SetName(kNewObjectName);
  pattern->SetMaxSinThetaOvLambda(kNewDataMaxSinThetaOvLambda);
  pattern->UpdateDisplay();
}

// Only a run that involves the chosen crystal stands in the way here, unlike RefuseDuringRun,
// which gives way to no run at all. With crystal A in a run, new data can still be made for
// crystal B.
void WXZynMainFrame::OnAddSingleCrystalData(wxCommandEvent&) {
  CommitPendingUserInput();
  int index = 0;
  Crystal* crystal = PickFromRegistry(gCrystalList, this, "Choose a Crystal Structure:", index);
  if (crystal == nullptr) return;
  // New data hook themselves into their crystal's clocks, which a run ticks.
  if (OptimizationRuns::Instance().FindObjectInRun({crystal}, nullptr) != nullptr) {
    Dialogs().ShowMessage(this, "The crystal " + crystal->GetName() +
                                    " is being optimized: new data can be made for it once the optimization has ended",
                          "Whooops", wxOK | wxICON_EXCLAMATION);
    return;
  }
  DiffractionDataSingleCrystal* data = new DiffractionDataSingleCrystal(*crystal);
  data->SetName(kNewObjectName);
  data->SetMaxSinThetaOvLambda(kNewDataMaxSinThetaOvLambda);
  data->UpdateDisplay();
}

void WXZynMainFrame::OnAddGlobalOptimObj(wxCommandEvent&) {
  new MonteCarloObj(std::string(kNewObjectName));  // registered in gOptimizationObjList
}

void WXZynMainFrame::OnToggleTooltips(wxCommandEvent&) {
  gTooltipsEnabled = !gTooltipsEnabled;
  wxToolTip::Enable(gTooltipsEnabled);
}

// Open dialogs are dealt with before the runs, and the event is skipped only when neither is left.
// Returning without Skip keeps the window alive even for a forced close, which is why Veto is
// called only where it is allowed.
void WXZynMainFrame::OnClose(wxCloseEvent& event) {
  if (OpenModalDialogCount() > 0) {
    // Only the program closes the window under a modal dialog (the toolkit
    // refuses the user's close then): the dialog, a child of one of the
    // window's panels, ends as Cancel first, and the close comes again.
    if (event.CanVeto()) event.Veto();
    // Once a forced close has come, the retry stays forced: a vetoable close after it gives true
    // || false = true.
    mCloseRetryForced = mCloseRetryForced || !event.CanVeto();
    CancelInnermostModalDialog();
    // Further closes during the wait do not restart it. Each pass cancels one dialog, so two
    // nested ones take two passes before a third can go on to the runs.
    if (!mCloseRetry.IsRunning()) mCloseRetry.StartOnce(kCloseRetryMilliseconds);
    return;
  }
  OptimizationRuns& runs = OptimizationRuns::Instance();
  if (!runs.AnyRunning()) {
    event.Skip();  // the frame's own handler destroys it
    return;
  }
  // The objects and panels stay until every worker has ended; the event
  // loop goes on meanwhile (a worker may wait for it).
  if (event.CanVeto()) event.Veto();
  // Each close attempt repeats the stop request, but the flag lets only the first one register a
  // callback; otherwise every further click on the close button would add another.
  runs.RequestStopAll();
  if (mCloseWaitsForRuns) return;
  mCloseWaitsForRuns = true;
  SetStatusBarText(*this, "Stopping the optimization before closing...", 0);
  // The window may be gone by the time the runs end. The weak reference then reads as null and the
  // callback does nothing, where a captured this would dangle. Otherwise Close leads back into
  // OnClose, which checks for dialogs and runs afresh.
  wxWeakRef<WXZynMainFrame> frame(this);
  runs.WhenAllEnded([frame]() {
    if (frame) frame->Close(true);
  });
}

} // namespace Marvane
