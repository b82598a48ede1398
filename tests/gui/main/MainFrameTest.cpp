// The main window: its ids, menus, start-up state, pages, the "New ..."
// commands, Load and Save, tooltips, the status-bar hook, closing during a
// run, and the scrolled pages.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "GuiTestSupport.h"
#include "LayoutChecks.h"
#include "QuadraticObject.h"
#include "TestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "gui/CommandScript.h"
#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/ModalDialogs.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXOptimizationObj.h"
#include "gui/WXRegistry.h"
#include "gui/WindowPlacement.h"
#include "gui/WxText.h"
#include "gui/main/WXZynMainFrame.h"
#include "gui/main/WXZynScrolledWindow.h"
#include "refobj/optim/MonteCarloObj.h"
#include "structure/Crystal.h"
#include "xml/SaveAll.h"

using namespace Marvane;
using namespace MarvaneTest;
namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// A top-level window not destroyed nor waiting to be.
bool IsLiveTopLevel(wxWindow* window) {
  for (const wxWindow* top : wxTopLevelWindows)
    if (top == window) return !top->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(window);
  return false;
}

class MainFrameTest : public GuiTest {
protected:
  // The frame the test opened is closed, then the objects its commands made go.
  void TearDown() override {
    OptimizationRuns::Instance().RequestStopAll();
    PumpUntil([] { return !OptimizationRuns::Instance().AnyRunning(); });
    if (mFrame != nullptr && IsLiveTopLevel(mFrame)) mFrame->Destroy();
    PumpEvents();
    DeleteAllObjects();
    GuiTest::TearDown();
  }
  WXZynMainFrame& Open(bool showSplash = false) {
    mFrame = new WXZynMainFrame(ToWx(MainWindowTitle()), wxPoint(50, 50), wxSize(550, 400), showSplash);
    PumpEvents();
    return *mFrame;
  }
  void Choose(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(mFrame);
    mFrame->GetEventHandler()->ProcessEvent(event);
    PumpEvents();
  }
  const MainFrameCommandIds& Ids() const { return WXZynMainFrame::CommandIds(); }
  // The titles of the object panels shown on a page.
  Names PanelsOnPage(int page) const {
    auto* scrolled = dynamic_cast<WXZynScrolledWindow*>(mFrame->GetNotebook()->GetPage(page));
    Names titles;
    if (scrolled == nullptr || scrolled->GetChild() == nullptr) return titles;
    const WXZynObjBasicList& widgets = scrolled->GetChild()->GetWidgetList();
    for (unsigned i = 0; i < widgets.Count(); ++i)
      if (auto* panel = dynamic_cast<WXZynObj*>(widgets.Get(i))) titles.push_back(panel->GetPanelTitle());
    return titles;
  }
  std::string StatusText() const { return FromWx(mFrame->GetStatusBar()->GetStatusText(0)); }

  wxWeakRef<WXZynMainFrame> mFrame;
};

// The notebook's tabs the user can see (a tab hidden behind the scroll arrows
// is not found), in the notebook's client coordinates.
std::vector<wxRect> VisibleTabs(wxNotebook& notebook) {
  std::vector<wxRect> tabs(notebook.GetPageCount());
  const wxSize size = notebook.GetClientSize();
  for (int y = 0; y < std::min(size.y, 80); y += 2)
    for (int x = 0; x < size.x; ++x) {
      const int tab = notebook.HitTest(wxPoint(x, y));
      if (tab < 0 || tab >= static_cast<int>(tabs.size())) continue;
      wxRect& rect = tabs[static_cast<std::size_t>(tab)];
      rect = rect.IsEmpty() ? wxRect(x, y, 1, 1) : rect.Union(wxRect(x, y, 1, 1));
    }
  return tabs;
}

} // namespace

// The 25 command ids are drawn first, whatever the link order: 6099 to 6123.
TEST_F(MainFrameTest, TheCommandIdsAreTheFirstOfTheProgram) {
  const MainFrameCommandIds& ids = WXZynMainFrame::CommandIds();
  std::vector<int> drawn = {ids.quit, ids.about, ids.toggleTooltips, ids.load, ids.loadWithoutMenu, ids.save,
                            ids.addCrystal, ids.addPowderPattern, ids.addSingleCrystalData, ids.addGlobalOptimObj,
                            ids.unused};
  for (const UniqueWindowId& id : ids.debugLevels) drawn.push_back(id);
  for (const UniqueWindowId& id : ids.debugTests) drawn.push_back(id);
  ASSERT_EQ(25u, drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(6099 + static_cast<int>(i), drawn[i]) << i;
  EXPECT_GE(UniqueWindowId().Value(), 6124);
}

TEST_F(MainFrameTest, TheMenusCarryTheirTextsHelpAndIds) {
  WXZynMainFrame& frame = Open();
  struct Item {
    std::string menu, text, help;
    int id;
  };
  const MainFrameCommandIds& ids = Ids();
  const std::vector<Item> items = {
      {"&File", "Load", "Load some objects", ids.load},
      {"&File", "Save", "Save Everything...", ids.save},
      {"&File", "E&xit\tAlt-Q", "Quit ", ids.quit},
      {"&Objects", "New Crystal", "Add a new Crystal structure", ids.addCrystal},
      {"&Objects", "New PowderPattern", "Add a new PowderPattern Object", ids.addPowderPattern},
      {"&Objects", "New Single Crystal Diffraction", "Add a new Single Crystal Diffraction Object",
       ids.addSingleCrystalData},
      {"&Objects", "New Monte-Carlo Object", "Add a new Monte-Carlo Object", ids.addGlobalOptimObj},
      {"&Help", "&About...", "About Marvane...", ids.about},
      {"&Help", "Toggle Tooltip", "Set Tooltips on/off", ids.toggleTooltips}};
  wxMenuBar* bar = frame.GetMenuBar();
  ASSERT_EQ(3u, bar->GetMenuCount());
  EXPECT_EQ((Names{"&File", "&Objects", "&Help"}),
            (Names{FromWx(bar->GetMenuLabel(0)), FromWx(bar->GetMenuLabel(1)), FromWx(bar->GetMenuLabel(2))}));
  for (const Item& item : items) {
    Names holders;
    for (std::size_t m = 0; m < bar->GetMenuCount(); ++m)
      if (wxMenuItem* found = bar->GetMenu(m)->FindItem(item.id)) {
        holders.push_back(FromWx(bar->GetMenuLabel(m)));
        EXPECT_EQ(item.text, FromWx(found->GetItemLabel()));
        EXPECT_EQ(item.help, FromWx(found->GetHelp()));
      }
    EXPECT_EQ(Names{item.menu}, holders) << item.text;
  }
}

TEST_F(MainFrameTest, AtStartTheCrystalsPageTheWelcomeAndTheAboutBox) {
  for (const bool splash : {true, false}) {
    RecordingDialogs& dialogs = RecordDialogs();
    WXZynMainFrame& frame = Open(splash);
    EXPECT_EQ(MainWindowTitle(), FromWx(frame.GetTitle()));
    EXPECT_EQ("VESK: Crystal Structures from Diffraction Data 1.0", MainWindowTitle());
    EXPECT_EQ(wxPoint(50, 50), frame.GetPosition());
    EXPECT_EQ("Welcome to Marvane!", StatusText());
    EXPECT_EQ(1, frame.GetStatusBar()->GetFieldsCount());
    wxNotebook& notebook = *frame.GetNotebook();
    Names pages;
    for (std::size_t i = 0; i < notebook.GetPageCount(); ++i) pages.push_back(FromWx(notebook.GetPageText(i)));
    EXPECT_EQ((Names{"Crystals", "Powder Diffraction", "Single Crystal Diffraction", "Global Optimization"}), pages);
    EXPECT_EQ(0, notebook.GetSelection());
    EXPECT_EQ(splash ? 1 : 0, dialogs.Count("message", "About Vesk"));
    if (splash) {
      EXPECT_NE(std::string::npos, dialogs.LastMessage().find("Vesk 1.0")) << dialogs.LastMessage();
    }
    EXPECT_TRUE(frame.GetIcon().IsOk());
    frame.Destroy();
    PumpEvents();
  }
}

// Each page shows its registry, with the objects there before the window.
TEST_F(MainFrameTest, EachPageShowsItsRegistry) {
  Crystal* crystal = new Crystal;
  crystal->SetName("Early crystal");
  new MonteCarloObj("Early optimiser");
  Open();
  EXPECT_EQ((Names{"Early crystal"}), PanelsOnPage(0));
  EXPECT_EQ(Names{}, PanelsOnPage(1));
  EXPECT_EQ(Names{}, PanelsOnPage(2));
  EXPECT_EQ((Names{"Early optimiser"}), PanelsOnPage(3));
  EXPECT_EQ(gCrystalList.WXGet()->GetWindow(), dynamic_cast<WXZynScrolledWindow*>(mFrame->GetNotebook()->GetPage(0))->GetChild());
  EXPECT_EQ(gOptimizationObjList.WXGet()->GetWindow(),
            dynamic_cast<WXZynScrolledWindow*>(mFrame->GetNotebook()->GetPage(3))->GetChild());
}

TEST_F(MainFrameTest, TheFourCreatorsMakeObjectsCalledChangeMe) {
  Open();
  RecordDialogs({"choice 0"});
  struct Case {
    int id;
    int page;
  };
  const std::vector<Case> cases = {{Ids().addCrystal, 0},
                                   {Ids().addPowderPattern, 1},
                                   {Ids().addSingleCrystalData, 2},  // the crystal just made is chosen
                                   {Ids().addGlobalOptimObj, 3}};
  for (const Case& c : cases) {
    Choose(c.id);
    EXPECT_EQ((Names{"Change Me!"}), PanelsOnPage(c.page)) << c.page;
  }
  EXPECT_EQ(1, gCrystalList.GetCount());
  ASSERT_EQ(1, gPowderPatternList.GetCount());
  EXPECT_FLOAT_EQ(0.4f, gPowderPatternList.Get(0).GetMaxSinThetaOvLambda());
  ASSERT_EQ(1, gGlobalDiffractionDataSingleCrystalRegistry.GetCount());
  DiffractionDataSingleCrystal& data = gGlobalDiffractionDataSingleCrystalRegistry.Get(0);
  EXPECT_EQ(&gCrystalList.Get(0), &data.GetCrystal());
  EXPECT_FLOAT_EQ(0.4f, data.GetMaxSinThetaOvLambda());
  ASSERT_EQ(1, gOptimizationObjList.GetCount());
  EXPECT_NE(nullptr, dynamic_cast<WXMonteCarloObj*>(gOptimizationObjList.Get(0).GetWXObj()));
}

// "New Single Crystal Diffraction" makes nothing unless a crystal is chosen.
TEST_F(MainFrameTest, SingleCrystalDataNeedsACrystalChosen) {
  struct Case {
    bool withCrystal;
    std::string answer;
  };
  const std::vector<Case> cases = {{false, "ok"}, {false, "cancel"}, {true, "cancel"}, {true, "ok"}};
  Open();
  for (const Case& c : cases) {
    if (c.withCrystal && gCrystalList.GetCount() == 0) Choose(Ids().addCrystal);
    RecordingDialogs& dialogs = RecordDialogs({c.answer});
    Choose(Ids().addSingleCrystalData);
    ASSERT_EQ(1, dialogs.Count("choice", "Choose")) << c.answer;
    EXPECT_EQ("Choose a Crystal Structure:", dialogs.GetShown()[0].text);
    EXPECT_EQ(c.withCrystal ? Names{"Crystal:Change Me!"} : Names{}, dialogs.GetShown()[0].items);
    EXPECT_EQ(0, gGlobalDiffractionDataSingleCrystalRegistry.GetCount()) << c.answer;
    EXPECT_EQ(Names{}, PanelsOnPage(2));
  }
}

// New data would hook into the clocks of a crystal that a run is ticking:
// refused for a crystal being optimised, made for any other.
TEST_F(MainFrameTest, NoSingleCrystalDataForACrystalBeingOptimised) {
  Crystal* busy = new Crystal;
  busy->SetName("Busy");
  Crystal* idle = new Crystal;
  idle->SetName("Idle");
  QuadraticObject target("Target");
  MonteCarloObj* optimiser = new MonteCarloObj("Runner");
  optimiser->AddRefinedObject(target);
  optimiser->AddRefinedObject(*busy);
  Open();
  wxCommandEvent run(wxEVT_MENU, WXOptimizationObj::RunItemId());
  optimiser->GetWXObj()->GetWindow()->GetEventHandler()->ProcessEvent(run);
  ASSERT_TRUE(PumpUntil([&] { return optimiser->IsRunning(); }));
  RecordingDialogs& dialogs = RecordDialogs({"choice 0", "choice 1"});
  Choose(Ids().addSingleCrystalData);
  EXPECT_EQ(1, dialogs.Count("message", "Whooops"));
  EXPECT_EQ("The crystal Busy is being optimized: new data can be made for it once the optimization has ended",
            dialogs.LastMessage());
  EXPECT_EQ(0, gGlobalDiffractionDataSingleCrystalRegistry.GetCount());
  Choose(Ids().addSingleCrystalData);
  ASSERT_EQ(1, gGlobalDiffractionDataSingleCrystalRegistry.GetCount());
  EXPECT_EQ(idle, &gGlobalDiffractionDataSingleCrystalRegistry.Get(0).GetCrystal());
  OptimizationRuns::Instance().RequestStopAll();
  ASSERT_TRUE(PumpUntil([] { return !OptimizationRuns::Instance().AnyRunning(); }));
  mFrame->Destroy();
  PumpEvents();
  delete optimiser;  // before the object it refines
}

TEST_F(MainFrameTest, ToggleTooltipTwiceLeavesThemOn) {
  Open();
  EXPECT_TRUE(WXZynMainFrame::AreTooltipsEnabled());
  Choose(Ids().toggleTooltips);
  EXPECT_FALSE(WXZynMainFrame::AreTooltipsEnabled());
  Choose(Ids().toggleTooltips);
  EXPECT_TRUE(WXZynMainFrame::AreTooltipsEnabled());
}

// Load adds the file's objects (optimisers show what they read); a file that
// cannot be read is reported, leaves nothing behind and the program goes on;
// Cancel does nothing; the id without a menu entry loads nothing.
TEST_F(MainFrameTest, LoadAddsTheObjectsOfTheFileOrReportsWhyNot) {
  {
    std::ofstream("broken.xml") << "<Marvane>\n  <Crystal Name=\"Half\" SpaceGroup=\"P 1\">\n    <Par Name=\"a\"";
  }
  const std::string example = std::string(MARVANE_SOURCE_DIR) + "/examples/powder/example.xml";
  Open();
  RecordingDialogs& dialogs = RecordDialogs({"cancel", "file broken.xml", "file " + example, "file absent.xml"});
  Choose(Ids().load);
  EXPECT_EQ(0, gCrystalList.GetCount());
  EXPECT_EQ("Choose File :", dialogs.GetShown()[0].text);
  Choose(Ids().load);
  EXPECT_EQ(1, dialogs.Count("message", "Error")) << "the malformed file is reported";
  EXPECT_TRUE(IsLiveTopLevel(mFrame));
  EXPECT_EQ(0, gCrystalList.GetCount()) << "nothing of the malformed file stays";
  EXPECT_EQ(Names{}, PanelsOnPage(0));
  Choose(Ids().load);
  EXPECT_EQ((Names{"Example optimisation"}), PanelsOnPage(3)) << "the optimiser's panel shows its name";
  EXPECT_EQ(1, gPowderPatternList.GetCount());
  WXMonteCarloObj* panel = dynamic_cast<WXMonteCarloObj*>(gOptimizationObjList.Get(0).GetWXObj());
  ASSERT_NE(nullptr, panel);
  EXPECT_EQ("Example optimisation", panel->GetNameField()->GetControlText());
  Choose(Ids().load);
  EXPECT_EQ(2, dialogs.Count("message", "Error")) << "a missing file too";
  const std::size_t shown = dialogs.GetShown().size();
  Choose(Ids().loadWithoutMenu);
  EXPECT_EQ(shown, dialogs.GetShown().size());
}

// A load that fails after others succeeded, retried: each try is reported
// and leaves the objects, their contents and the four pages as they were,
// however far into the file it got; the message names what is missing, the
// element that names it and the file.
TEST_F(MainFrameTest, AFailedLoadLeavesTheObjectsAndPagesAsTheyWere) {
  const std::string example = ReadFile(std::string(MARVANE_SOURCE_DIR) + "/examples/powder/example.xml");
  std::ofstream("good.xml") << example;
  std::ofstream("cut.xml") << example.substr(0, example.size() / 2);
  const std::string phaseCrystal = "Crystal=\"Example\"";
  ASSERT_NE(std::string::npos, example.find(phaseCrystal));
  std::ofstream("nope.xml") << example.substr(0, example.find(phaseCrystal)) << "Crystal=\"Nope\""
                            << example.substr(example.find(phaseCrystal) + phaseCrystal.size());
  Open();
  RecordingDialogs& dialogs =
      RecordDialogs({"file good.xml", "file cut.xml", "file cut.xml", "file cut.xml", "file nope.xml"});
  Choose(Ids().load);
  ASSERT_EQ(1, gCrystalList.GetCount());
  auto environment = [this] {
    std::ostringstream text;
    SaveAllToXMLStream(text);
    std::vector<long> counts = {gCrystalList.GetCount(), gPowderPatternList.GetCount(),
                                gPowderPatternComponentList.GetCount(), gOptimizationObjList.GetCount(),
                                gGlobalRefinableObjRegistry.GetCount()};
    std::vector<Names> pages;
    for (int page = 0; page < 4; ++page) pages.push_back(PanelsOnPage(page));
    return std::make_tuple(counts, pages, text.str().substr(text.str().find('\n')));
  };
  const auto before = environment();
  for (int attempt = 1; attempt <= 4; ++attempt) {
    Choose(Ids().load);
    EXPECT_EQ(attempt, dialogs.Count("message", "Error"));
    EXPECT_TRUE(before == environment()) << "attempt " << attempt << ": " << dialogs.LastMessage();
  }
  EXPECT_NE(std::string::npos, dialogs.LastMessage().find(
                                   "<PowderPatternCrystal Example phase> names crystal 'Nope', which is not loaded"))
      << dialogs.LastMessage();
  EXPECT_NE(std::string::npos, dialogs.LastMessage().find("(file nope.xml)")) << dialogs.LastMessage();
  EXPECT_TRUE(IsLiveTopLevel(mFrame));
}

// Save writes everything to the file chosen, or says that nothing was saved.
TEST_F(MainFrameTest, SaveWritesEverythingOrSaysWhyNot) {
  Open();
  Choose(Ids().addCrystal);
  TypeInto(*dynamic_cast<WXZynObj*>(gCrystalList.Get(0).GetWXObj())->GetNameField(), "Typed name");
  RecordingDialogs& dialogs = RecordDialogs({"cancel", "file saved.xml", "file no/such/folder/saved.xml"});
  Choose(Ids().save);
  EXPECT_FALSE(fs::exists("saved.xml"));
  EXPECT_EQ("Typed name", gCrystalList.Get(0).GetName()) << "the typed name was committed first";
  Choose(Ids().save);
  ASSERT_TRUE(fs::exists("saved.xml"));
  EXPECT_EQ("Everything saved to saved.xml", StatusText());
  EXPECT_EQ("Choose File to save all objects:", dialogs.GetShown()[1].text);
  Choose(Ids().save);
  ASSERT_EQ(1, dialogs.Count("message", "Save failed"));
  EXPECT_NE(std::string::npos, dialogs.LastMessage().find("Nothing was saved to no/such/folder/saved.xml"))
      << dialogs.LastMessage();
  EXPECT_EQ("Everything saved to saved.xml", StatusText()) << "no success told for the failed save";
  DeleteAllObjects();
  LoadAllFromXMLFile("saved.xml");
  EXPECT_EQ("Typed name", gCrystalList.Get(0).GetName());
}

// While a run goes, Load and Save are refused (the worker changes the
// objects); closing the window stops the run and closes once it has ended,
// with the objects and panels intact until then.
TEST_F(MainFrameTest, DuringARunLoadAndSaveAreRefusedAndClosingWaits) {
  for (const bool force : {false, true}) {
    QuadraticObject* object = new QuadraticObject("Target");  // deleted after the window
    object->mMicrosecondsPerCost = 100;  // the run takes a while to hear the stop
    MonteCarloObj* optimiser = new MonteCarloObj("Runner");
    optimiser->AddRefinedObject(*object);
    WXZynMainFrame& frame = Open();
    RecordingDialogs& dialogs = RecordDialogs();
    WXMonteCarloObj* panel = dynamic_cast<WXMonteCarloObj*>(optimiser->GetWXObj());
    ASSERT_NE(nullptr, panel);
    wxCommandEvent run(wxEVT_MENU, WXOptimizationObj::RunItemId());
    panel->GetEventHandler()->ProcessEvent(run);
    ASSERT_TRUE(PumpUntil([&] { return optimiser->IsRunning(); }));

    Choose(Ids().load);
    Choose(Ids().save);
    EXPECT_EQ(2, dialogs.Count("message", "Whooops"));
    EXPECT_EQ("Saving is not possible while an optimization is running: stop it first", dialogs.LastMessage());
    EXPECT_EQ(0, dialogs.Count("file", "")) << "no file was asked for";

    // Noted when the run has ended, before the window's own notice.
    bool intactAtTheEnd = false;
    OptimizationRuns::Instance().WhenAllEnded(
        [&] { intactAtTheEnd = IsLiveTopLevel(mFrame) && optimiser->GetWXObj() == panel; });
    frame.Close(force);
    EXPECT_TRUE(IsLiveTopLevel(mFrame)) << "not closed under the running worker: " << force;
    EXPECT_TRUE(optimiser->IsStopRequested() || !optimiser->IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return !IsLiveTopLevel(mFrame); })) << "the window closes once the run ended";
    EXPECT_TRUE(intactAtTheEnd) << "the window and the panels were there until the worker had ended";
    EXPECT_FALSE(OptimizationRuns::Instance().AnyRunning());
    EXPECT_FALSE(optimiser->IsRunning());
    EXPECT_EQ(nullptr, optimiser->GetWXObj()) << "the panel went with the window, and the optimiser knows it";
    EXPECT_TRUE(fs::exists("Vesk-LastOptimizationStop.xml"));
    PumpEvents();
    delete optimiser;
    delete object;
    fs::remove("Vesk-LastOptimizationStop.xml");
  }
}

// A close the program makes (on a signal, or once the runs it waited for
// have ended) may come while a modal dialog is open: the dialog, on the
// stack of the code showing it, is a child of a panel of the window. It
// ends first, as its Cancel would, and the window closes after it, forced
// or not.
TEST_F(MainFrameTest, ACloseWhileAModalDialogIsOpenEndsTheDialogAsCancelFirst) {
  struct Case {
    const char* kind;
    // Shows the dialog for real; true when it ended as Cancel.
    std::function<bool(DialogProvider&, wxWindow*)> showCancelled;
  };
  const std::vector<std::string> items{"one", "two"};
  const Case cases[] = {
      {"message box",
       [](DialogProvider& d, wxWindow* p) { return d.ShowMessage(p, "Text", "Note", wxOK | wxICON_EXCLAMATION) == wxCANCEL; }},
      {"yes/no box", [](DialogProvider& d, wxWindow* p) { return d.ShowMessage(p, "Sure?", "Ask", wxYES_NO) == wxNO; }},
      {"text entry",
       [](DialogProvider& d, wxWindow* p) {
         std::string text = "1";
         return !d.AskText(p, "Prompt", "Title", text) && text == "1";
       }},
      {"single choice",
       [&items](DialogProvider& d, wxWindow* p) {
         int selection = 0;
         return !d.AskSingleChoice(p, "Pick", "Choose", items, wxSize(300, 300), selection);
       }},
      {"multiple choice",
       [&items](DialogProvider& d, wxWindow* p) {
         std::vector<int> selections;
         return !d.AskMultiChoice(p, "Pick", "Choose", items, selections);
       }},
      {"file", [](DialogProvider& d, wxWindow* p) {
         std::string path;
         return !d.AskFile(p, "Choose File :", "*.xml", wxFD_OPEN, path);
       }},
      {"colour", [](DialogProvider& d, wxWindow* p) {
         wxColour colour(1, 2, 3);
         return !d.AskColour(p, "Colour", colour);
       }},
      {"the program's own", [](DialogProvider& d, wxWindow* p) {
         wxDialog dialog(p, wxID_ANY, "Own dialog");
         return d.ShowDialog(dialog) == wxID_CANCEL;
       }},
  };
  DialogProvider real;
  for (const bool force : {false, true})
    for (const Case& c : cases) {
      const std::string what = std::string(c.kind) + (force ? ", forced close" : "");
      WXZynMainFrame& frame = Open();
      wxWindow* page = frame.GetNotebook()->GetPage(0);
      wxTheApp->CallAfter([this, force] {
        if (mFrame) mFrame->Close(force);
      });
      EXPECT_TRUE(c.showCancelled(real, page)) << what;
      EXPECT_EQ(0, OpenModalDialogCount()) << what;
      EXPECT_TRUE(IsLiveTopLevel(mFrame)) << what << ": the window outlives its dialog";
      EXPECT_TRUE(PumpUntil([&] { return !IsLiveTopLevel(mFrame); })) << what << ": then it closes";
      PumpEvents();
    }
}

// MainFrameInformUser: from any thread the text reaches field 0 of the
// status bar, written on the GUI thread; without a window, the console.
TEST_F(MainFrameTest, UserMessagesReachTheStatusBarFromAnyThread) {
  WXZynMainFrame& frame = Open();
  gMainFrame = &frame;
  MainFrameInformUser("From the GUI thread");
  EXPECT_EQ("From the GUI thread", StatusText());
  std::thread([] { MainFrameInformUser("From a worker"); }).join();
  EXPECT_EQ("From the GUI thread", StatusText()) << "not written by the worker itself";
  PumpEvents();
  EXPECT_EQ("From a worker", StatusText());
  frame.Destroy();
  PumpEvents();
  EXPECT_EQ(nullptr, gMainFrame.load()) << "the window forgets itself";
  testing::internal::CaptureStdout();
  std::thread([] { MainFrameInformUser("After the window"); }).join();
  PumpEvents();
  EXPECT_EQ("After the window\n", testing::internal::GetCapturedStdout());
}

// A page scrolls back to its top-left corner at every layout of its panel
// and fits its scroll bars (40 pixels a unit, size / 40 + 1 units).
TEST_F(MainFrameTest, APageFitsItsScrollBarsToItsPanel) {
  ObjRegistry<Crystal> registry("Page test");
  TestWindow window;
  auto* page = new WXZynScrolledWindow(window);
  page->SetSize(200, 30);  // smaller than any panel: the virtual size is the scrolled one
  EXPECT_TRUE(page->Layout()) << "no panel yet";
  auto* panel = dynamic_cast<WXZynObj*>(registry.WXCreate(page)->GetWindow());
  page->SetChild(panel);
  struct Case {
    int height;
    int units;
  };
  for (const Case& c : std::vector<Case>{{390, 10}, {410, 11}, {39, 1}, {40, 2}, {800, 21}}) {
    panel->SetSize(100, c.height);
    page->Scroll(0, 3);
    page->Layout();
    int unitX = 0, unitY = 0;
    page->GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_EQ(40, unitY);
    EXPECT_EQ(c.units * 40, page->GetVirtualSize().y) << c.height;
    EXPECT_EQ(wxPoint(0, 0), page->GetViewStart()) << c.height;
  }
  // An object added to a scrolled page brings the view back to the top.
  panel->SetSize(100, 800);
  page->Layout();
  page->Scroll(0, 5);
  Crystal added;
  registry.Add(&added);
  EXPECT_EQ(wxPoint(0, 0), page->GetViewStart());
}

// Load refuses at once what is no XML file: a device without end such as
// /dev/zero (once read for ever) and a directory, each named in the error.
TEST_F(MainFrameTest, LoadRefusesWhatIsNoXMLFileAtOnce) {
  fs::create_directory("folder.xml");
  Open();
  RecordingDialogs& dialogs = RecordDialogs({"file /dev/zero", "file folder.xml"});
  const auto start = std::chrono::steady_clock::now();
  Choose(Ids().load);
  EXPECT_NE(std::string::npos, dialogs.LastMessage().find("not an XML file: it holds a NUL byte (file /dev/zero)"))
      << dialogs.LastMessage();
  Choose(Ids().load);
  EXPECT_NE(std::string::npos, dialogs.LastMessage().find("folder.xml: it is a directory, not an XML file"))
      << dialogs.LastMessage();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10);
  EXPECT_EQ(2, dialogs.Count("message", "Error"));
  EXPECT_TRUE(IsLiveTopLevel(mFrame));
}

// The window opens large enough for its four tabs and its editors (as far
// as the work area allows, and never below the size it is made with), and
// inside the work area; the optimiser's trial count shows whole at start.
TEST_F(MainFrameTest, TheWindowOpensShowingItsFourTabsAndItsEditorsInsideTheWorkArea) {
  for (const bool example : {false, true}) {
    if (example) LoadAllFromXMLFile(std::string(MARVANE_SOURCE_DIR) + "/examples/powder/example.xml");
    WXZynMainFrame& frame = Open();
    const wxRect workArea = WorkAreaOf(&frame);
    EXPECT_TRUE(workArea.Contains(frame.GetScreenRect())) << example;
    EXPECT_GE(frame.GetSize().x, 550);
    EXPECT_GE(frame.GetSize().y, 400);
    wxNotebook& notebook = *frame.GetNotebook();
    const std::vector<wxRect> tabs = VisibleTabs(notebook);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      EXPECT_FALSE(tabs[i].IsEmpty()) << "tab " << i << " is out of sight; example " << example;
      EXPECT_LE(tabs[i].GetRight(), notebook.GetClientSize().x) << i;
    }
    for (std::size_t i = 0; i < notebook.GetPageCount(); ++i) {
      notebook.SetSelection(i);
      PumpEvents();
      auto* page = dynamic_cast<WXZynScrolledWindow*>(notebook.GetPage(i));
      ASSERT_NE(nullptr, page);
      const wxSize panel = page->GetChild()->GetSize();
      const wxSize shown = page->GetClientSize();
      // Whole, unless the work area is too small for it.
      const bool fullWidth = frame.GetSize().x == workArea.width, fullHeight = frame.GetSize().y == workArea.height;
      EXPECT_TRUE(panel.x <= shown.x || fullWidth) << "page " << i << ": " << panel.x << " > " << shown.x;
      EXPECT_TRUE(panel.y <= shown.y || fullHeight) << "page " << i << ": " << panel.y << " > " << shown.y;
    }
    if (example) {
      notebook.SetSelection(3);
      PumpEvents();
      WXField& count = CommandScript::FindField("Number of trials to go:");
      EXPECT_EQ("100000000", count.GetControlText());
      auto* box = dynamic_cast<wxTextCtrl*>(count.GetEditingControl());
      ASSERT_NE(nullptr, box);
      std::string why;
      EXPECT_TRUE(TextBoxShowsItsWholeText(*box, &why)) << why;
      wxWindow& page = *notebook.GetPage(3);
      const wxRect onPage(page.ScreenToClient(box->GetScreenPosition()), box->GetSize());
      EXPECT_TRUE(wxRect(wxPoint(0, 0), page.GetClientSize()).Contains(onPage)) << "the count is in view";
    }
    mFrame->Destroy();
    PumpEvents();
  }
}
