// The powder-pattern editor: its rows and menus, simulation, imports, saves,
// components, radiation, excluded regions, scale fits, "Show Graph", and
// statistics that follow typed values.
#include <gtest/gtest.h>
#include <wx/filedlg.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "LayoutChecks.h"
#include "DiffractionTestSupport.h"
#include "GuiTestSupport.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/WXFieldBySetter.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternBackground.h"
#include "gui/WXPowderPatternDiffraction.h"
#include "gui/WXPowderPatternGraph.h"
#include "gui/WXRadiation.h"
#include "gui/WindowPlacement.h"
#include "gui/WxText.h"
#include "refobj/Units.h"
#include "view/ClassicNumbers.h"

using namespace Marvane;
using namespace MarvaneTest;
using namespace DiffractionGuiTest;

namespace {

using PowderPatternEditorTest = GuiTest;

// Creates the editor under parent and returns it with its own type. The panel belongs to the
// window's tree, so the tests declare the pattern before the window and the panel goes first.
WXPowderPattern& PanelOf(PowderPattern& pattern, wxWindow* parent) { return CreateEditor<WXPowderPattern>(pattern, parent); }

// A pattern named name on a grid of count points from first (degrees) in
// steps of step, observed intensities 100 + 10 (i mod 7).
std::unique_ptr<PowderPattern> Pattern(const std::string& name, double first = 10, double step = 0.1,
                                       long count = 401) {
  // Keeps the library's printing during the set-up out of the test output.
  Quiet quiet;
  auto pattern = std::make_unique<PowderPattern>();
  pattern->SetName(name);
  pattern->Set2ThetaRange(static_cast<float>(first * kDegToRadDouble), static_cast<float>(step * kDegToRadDouble), count);
  ZynVector<float> observed(count);
  // The intensities repeat 100, 110, ... 160; point 8, for example, gets 100 + 10 * 1 = 110. They
  // vary from point to point, so a replaced or shifted spectrum shows up in a comparison.
  for (long i = 0; i < count; ++i) observed(i) = 100.f + 10.f * static_cast<float>(i % 7);
  pattern->SetPowderPatternObs(observed);
  return pattern;
}

// The pattern with a copper tube and a crystalline phase of crystal.
std::unique_ptr<PowderPattern> PatternWithPhase(Crystal& crystal, const std::string& name) {
  // Pattern silences its own set-up only until it returns, so a second Quiet is needed for the
  // steps below.
  auto pattern = Pattern(name);
  Quiet quiet;
  pattern->SetWavelength("Cu", 0.5f);
  // The phase is handed to the pattern by reference and not deleted here. It also refers to the
  // crystal, which the caller must keep alive longer than the pattern.
  auto* phase = new PowderPatternDiffraction;
  phase->SetCrystal(crystal);
  pattern->AddPowderPatternComponent(*phase);
  return pattern;
}

// A snapshot of the grid and the observed data, taken before a command that must change nothing or
// used to compare two patterns.
struct GridState {
  unsigned long count;
  float first, step;
  std::vector<float> observed;
  // Exact float comparison is meant: an untouched pattern, or two patterns filled by the same
  // reader, must agree to the last bit.
  bool operator==(const GridState& o) const {
    return count == o.count && first == o.first && step == o.step && observed == o.observed;
  }
};
GridState StateOf(const PowderPattern& pattern) {
  const ZynVector<float>& obs = pattern.GetPowderPatternObs();
  // The intensities are copied out of the pattern's vector, so a snapshot keeps the old values
  // when the pattern changes later.
  return {pattern.GetPointCount(), pattern.Get2ThetaMin(), pattern.Get2ThetaStep(),
          std::vector<float>(obs.Data(), obs.Data() + obs.Size())};
}

// The order is that of the Data menu, where these items follow the save and simulation commands.
// The import test also picks them by index, so an item moved here must move there too.
const char* const kImportItems[] = {"Import Fullprof Pattern",
                                    "Import PSI(DMC) Pattern",
                                    "Import ILL(D1A-D1B) Pattern (D1A5)",
                                    "Import Xdd Pattern",
                                    "Import Sietronics CPI Pattern",
                                    "Import FullProf format #4",
                                    "Import Multi-Detector Format (LLB G42)",
                                    "Import 2Theta-Obs-Sigma Pattern",
                                    "Import 2Theta-Obs Pattern"};

} // namespace

TEST_F(PowderPatternEditorTest, ThePanelShowsItsRowsBelowItsRedNameAndFiveMenus) {
  auto pattern = Pattern("Pattern");
  TestWindow window;
  WXPowderPattern& panel = PanelOf(*pattern, window);
  EXPECT_EQ(&panel, pattern->GetWXObj());
  // The pattern's name is red, while the component panels show theirs in green.
  EXPECT_EQ(wxColour(255, 0, 0), panel.GetNameField()->GetLabelControl()->GetForegroundColour());
  EXPECT_EQ((std::vector<std::string>{"Data", "Parameters", "Components", "Radiation", "Pattern"}), MenuTitles(panel));
  // The two leading items and the nine imports make up the whole expected menu, in order.
  std::vector<std::string> data{"Save spectrum (text)", "Simulation mode (no obs. spectrum)"};
  data.insert(data.end(), std::begin(kImportItems), std::end(kImportItems));
  EXPECT_EQ(data, MenuItemTexts(panel, "Data"));
  EXPECT_EQ((std::vector<std::string>{"Fix all"}), MenuItemTexts(panel, "Parameters"));
  EXPECT_EQ((std::vector<std::string>{"Add Interpolated Background", "Add Crystalline Phase"}),
            MenuItemTexts(panel, "Components"));
  EXPECT_EQ(15u, MenuItemTexts(panel, "Radiation").size());
  // Index 8 is the ninth item; together with the count of 15 it pins the place of this tube in the
  // menu without listing the others.
  EXPECT_EQ("X-Ray Tube Cu Ka1", MenuItemTexts(panel, "Radiation")[8]);
  EXPECT_EQ((std::vector<std::string>{"Show Graph", "Fit Scale for R", "Fit Scale for Rw", "Add 2Theta excluded region"}),
            MenuItemTexts(panel, "Pattern"));

  // The field "Radiation" sits directly in the radiation's own editor, so its parent is that row.
  auto* radiationRow = dynamic_cast<WXRadiation*>(FieldOf(panel, "Radiation").GetParent());
  ASSERT_NE(nullptr, radiationRow);
  // Both sides are compared as GuiTwin pointers, the type GetWXObj deals in, and show that the row
  // in the panel is the radiation's registered editor.
  EXPECT_EQ(pattern->GetRadiation().GetWXObj(), static_cast<GuiTwin*>(radiationRow));
  // Lets pending layout happen before the field widths are measured.
  PumpEvents();
  const std::pair<const char*, const char*> corrections[] = {
      {"2theta zero:", "2Theta0"}, {"2theta displacement:", "2ThetaDispl"}, {"2theta transparency:", "2ThetaTransp"}};
  for (const auto& [label, parameter] : corrections) {
    auto* field = dynamic_cast<WXFieldRefPar*>(&FieldOf(panel, label));
    ASSERT_NE(nullptr, field) << label;
    // Comparing addresses shows that the label stands before the right parameter; the three values
    // could well be equal.
    EXPECT_EQ(pattern->GetPar(parameter), &field->GetParameter());
    EXPECT_EQ("", FieldWidthFault(*field, 90)) << label;
  }
  EXPECT_EQ(FormatFixed(pattern->GetMaxSinThetaOvLambda()), Shown(panel, "Max Sin(theta)/lambda:"));
  // The pattern has no components yet, and its statistics are shown as zero.
  for (const char* label : {"Chi^2", "GoF", "Rwp", "Rp"}) EXPECT_EQ("0.000000", Shown(panel, label)) << label;
}

TEST_F(PowderPatternEditorTest, TheDefaultSimulationGivesAThousandPointsFromZeroToAHundredDegreesAllOne) {
  PowderPattern pattern;
  TestWindow window;
  WXPowderPattern& panel = PanelOf(pattern, window);
  UserMessages messages;
  // Each "ok" accepts the default of one dialog: minimum, maximum and number of points.
  ScriptAnswers({"ok", "ok", "ok"});
  const std::string trace = StdoutOf([&]() { ChooseMenuItem(panel, "Simulation mode (no obs. spectrum)"); });
  for (const char* title : {"Enter minimum 2Theta (degrees)", "Enter maximum 2Theta (degrees)", "Enter the number of points"})
    EXPECT_NE(std::string::npos, trace.find(std::string("dialog: ") + title)) << trace;
  ASSERT_EQ(1000u, pattern.GetPointCount());
  EXPECT_EQ(0.f, pattern.Get2ThetaMin());
  // A thousand points have 999 steps between them, so the step is 100 / 999 = 0.1001 degrees,
  // which the message below rounds to 0.100.
  EXPECT_FLOAT_EQ(static_cast<float>(100.0 / 999 * kDegToRadDouble), pattern.Get2ThetaStep());
  for (long i = 0; i < 1000; ++i) ASSERT_EQ(1.f, pattern.GetPowderPatternObs()(i)) << i;
  EXPECT_EQ((std::vector<std::string>{"Changed powder pattern: 1000 points, 2theta=  0.000 -> 100.000, step= 0.100"}),
            messages.StartingWith("Changed powder pattern"));
}

TEST_F(PowderPatternEditorTest, ASimulationOfTooFewOrTooManyPointsOrOfAnEmptyRangeIsRefusedWithAMessage) {
  // The answers are minimum, maximum and number of points. The first five fail by the number: 1,
  // 0, a negative one, one above ten million, and a text that is no number. The last two fail by
  // the range, which is empty in one and reversed in the other.
  const std::vector<std::string> cases[] = {
      {"text 0", "text 100", "text 1"},        {"text 0", "text 100", "text 0"},
      {"text 0", "text 100", "text -5"},       {"text 0", "text 100", "text 10000001"},
      {"text 0", "text 100", "text many"},     {"text 50", "text 50", "text 100"},
      {"text 60", "text 50", "text 100"},
  };
  for (const std::vector<std::string>& answers : cases) {
    // A new pattern for each case keeps a change made by one case from hiding in the next.
    auto pattern = Pattern("Pattern");
    const GridState before = StateOf(*pattern);
    TestWindow window;
    WXPowderPattern& panel = PanelOf(*pattern, window);
    std::vector<std::string> withOk = answers;
    // The extra "ok" closes the message box that the refusal opens.
    withOk.push_back("ok");
    ScriptAnswers(withOk);
    const std::vector<std::string> boxes =
        MessageBoxes(StdoutOf([&]() { ChooseMenuItem(panel, "Simulation mode (no obs. spectrum)"); }));
    ASSERT_EQ(1u, boxes.size()) << answers[2];
    EXPECT_EQ(0u, boxes[0].find("Whooops: ")) << boxes[0];
    // The refusal must come before anything is written: the grid and the observed data are still
    // those of the snapshot.
    EXPECT_TRUE(before == StateOf(*pattern)) << answers[0] << " " << answers[1] << " " << answers[2];
  }
}

TEST_F(PowderPatternEditorTest, ACancelInAnyDialogOfTheSimulationChangesNothing) {
  // One cancel for each of the three dialogs, after the earlier ones were accepted. Values already
  // accepted must not reach the pattern before the last dialog is answered.
  const std::vector<std::string> cases[] = {{"cancel"}, {"ok", "cancel"}, {"ok", "ok", "cancel"}};
  for (const std::vector<std::string>& answers : cases) {
    auto pattern = Pattern("Pattern");
    const GridState before = StateOf(*pattern);
    TestWindow window;
    WXPowderPattern& panel = PanelOf(*pattern, window);
    ScriptAnswers(answers);
    ChooseMenuItem(panel, "Simulation mode (no obs. spectrum)");
    EXPECT_TRUE(before == StateOf(*pattern)) << answers.size();
  }
}

TEST_F(PowderPatternEditorTest, EveryImportOfAMissingFileSaysSoWithItsNameAndLeavesThePattern) {
  const std::string missing = UnreachablePath("pattern.dat");
  for (const char* item : kImportItems) {
    auto pattern = Pattern("Pattern");
    const GridState before = StateOf(*pattern);
    TestWindow window;
    WXPowderPattern& panel = PanelOf(*pattern, window);
    // The file dialog is answered by script with a path that cannot be opened, so the failure
    // arises in the import itself; "ok" closes its message box.
    ScriptAnswers({"file " + missing, "ok"});
    const std::vector<std::string> boxes = MessageBoxes(StdoutOf([&]() { ChooseMenuItem(panel, item); }));
    ASSERT_EQ(1u, boxes.size()) << item;
    EXPECT_EQ(0u, boxes[0].find("Error: ")) << boxes[0];
    EXPECT_NE(std::string::npos, boxes[0].find(missing)) << boxes[0];
    // No reader may clear or resize the data before it knows that the file can be read.
    EXPECT_TRUE(before == StateOf(*pattern)) << item;
  }
}

TEST_F(PowderPatternEditorTest, EveryImportOfAValidFileReplacesTheDataAsTheLibrarysReaderDoesAndReportsIt) {
  // One import: the menu item, the fixture file, the filter its dialog must offer, and the direct
  // library call that gives the expected result.
  struct Case {
    const char* item;
    const char* file;
    const char* filter;
    std::function<void(PowderPattern&, const std::string&)> read;
  };
  // The index into kImportItems ties each reader to its menu text. The last two readers take a
  // second argument, which is 0 here to match what the menu command does.
  const Case cases[] = {
      {kImportItems[0], "powder/fullprof.dat", "*.*", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof(f); }},
      {kImportItems[1], "powder/psi_dmc.dat", "*.*", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternPSI_DMC(f); }},
      {kImportItems[2], "powder/ill_d1a.dat", "*.*", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternILL_D1AD2B(f); }},
      {kImportItems[3], "powder/pattern.xdd", "*.xdd", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternXdd(f); }},
      {kImportItems[4], "powder/pattern.cpi", "*.cpi", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternSietronicsCPI(f); }},
      {kImportItems[5], "powder/fullprof4.dat", "*.*", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternFullprof4(f); }},
      {kImportItems[6], "powder/llb_g42.dat", "*.*", [](PowderPattern& p, const std::string& f) { p.ImportPowderPatternMultiDetectorLLBG42(f); }},
      {kImportItems[7], "xyz-without-header.dat", "*.*", [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObsSigma(f, 0); }},
      {kImportItems[8], "powder/xy.dat", "*.*", [](PowderPattern& p, const std::string& f) { p.ImportPowderPattern2ThetaObs(f, 0); }},
  };
  // The command skips no header line: the fixture's two comment lines go.
  {
    // The copy goes to a relative path, and the loop below finds it again under TestDir.
    std::ofstream out("xyz-without-header.dat");
    std::istringstream in(ReadFile(DataPath("powder/xyz.dat")));
    // The call rfind("#", 0) looks only at position 0, so it tests whether the line starts with
    // "#". A "#" further on does not drop a line.
    for (std::string line; std::getline(in, line);)
      if (line.rfind("#", 0) != 0) out << line << "\n";
  }
  for (const Case& c : cases) {
    // Names under "powder/" are stored fixtures; the one file written above is taken from the
    // test's own directory.
    const std::string path = std::string(c.file).rfind("powder/", 0) == 0 ? DataPath(c.file) : TestDir() + "/" + c.file;
    // This pattern starts with the same data as the one the panel imports into, so a difference
    // afterwards comes from the import.
    auto library = Pattern("Library");
    std::vector<std::string> libraryReport;
    {
      // This recorder lives only in the inner block, so it is gone before the one that listens to
      // the panel's import begins.
      UserMessages messages;
      c.read(*library, path);
      libraryReport = messages.StartingWith("Imported powder pattern");
    }
    // Without exactly one report here, the comparison further down could succeed on two empty
    // lists.
    ASSERT_EQ(1u, libraryReport.size()) << c.file;

    auto pattern = Pattern("Pattern");
    TestWindow window;
    WXPowderPattern& panel = PanelOf(*pattern, window);
    UserMessages messages;
    // The recording dialogs also keep the filter and style of each dialog, which the printed trace
    // used elsewhere is not asked for here.
    RecordingDialogs& dialogs = RecordDialogs({"file " + path});
    ChooseMenuItem(panel, c.item);
    const std::vector<RecordingDialogs::Shown> files = dialogs.ShownOf("file");
    ASSERT_EQ(1u, files.size()) << c.item;
    EXPECT_EQ("Choose a file", files[0].text);
    EXPECT_EQ(c.filter, files[0].wildcard) << c.item;
    EXPECT_EQ(wxFD_OPEN | wxFD_FILE_MUST_EXIST, files[0].style);
    // A successful import must not open a message box; the script holds no answer for one either.
    EXPECT_TRUE(dialogs.TextsOf("message").empty()) << c.item;
    // The two patterns have different names, so the reports can only agree if they describe the
    // data alone.
    EXPECT_EQ(libraryReport, messages.StartingWith("Imported powder pattern")) << c.item;
    EXPECT_TRUE(StateOf(*library) == StateOf(*pattern)) << c.item;
  }
}

TEST_F(PowderPatternEditorTest, SaveSpectrumWritesTheLibrarysTableOrSaysThatTheFileCannotBeOpened) {
  auto pattern = Pattern("Pattern", 10, 0.5, 20);
  TestWindow window;
  WXPowderPattern& panel = PanelOf(*pattern, window);
  const std::string unreachable = UnreachablePath("spectrum.txt");
  // The first command uses the unreachable file and the "ok" for its message box. The last answer
  // waits for the second command, which must succeed without a box.
  ScriptAnswers({"file " + unreachable, "ok", "file spectrum.txt"});
  const std::vector<std::string> boxes =
      MessageBoxes(StdoutOf([&]() { ChooseMenuItem(panel, "Save spectrum (text)"); }));
  ASSERT_EQ(1u, boxes.size());
  EXPECT_NE(std::string::npos, boxes[0].find(unreachable)) << boxes[0];
  EXPECT_TRUE(MessageBoxes(StdoutOf([&]() { ChooseMenuItem(panel, "Save spectrum (text)"); })).empty());
  {
    std::ofstream out("library.txt");
    // The pattern's own writer gives the expected text, so a change of the table's format does not
    // break this test.
    pattern->PrintObsCalc(out);
  }
  EXPECT_EQ(ReadFile("library.txt"), ReadFile("spectrum.txt"));
  // Two empty files would pass the comparison above.
  EXPECT_FALSE(ReadFile("spectrum.txt").empty());
}

// Beside the window of its editor, inside the screen's work area, with the
// pointer's text whole in its status bar; asked for again while it is open
// but out of sight, the graph comes to the front.
TEST_F(PowderPatternEditorTest, TheGraphOpensBesideItsWindowShowsThePointerTextWholeAndComesBackWhenAskedAgain) {
  // A lab pattern: 12001 points, counts up to a million.
  std::unique_ptr<PowderPattern> pattern = Pattern("Lab scan", 5, 0.005, 12001);
  // Works on a copy and sets it back, because the getter gives read-only access.
  ZynVector<float> observed = pattern->GetPowderPatternObs();
  // The factor runs from 0 to 96 / 96 = 1 and starts again after 97 points, so the counts reach
  // exactly 1000000 at point 96.
  for (long i = 0; i < observed.Size(); ++i) observed(i) = 1e6f * static_cast<float>(i % 97) / 96.f;
  pattern->SetPowderPatternObs(observed);
  TestWindow window(wxSize(600, 500));
  WXPowderPattern& panel = PanelOf(*pattern, window);
  ChooseMenuItem(panel, "Show Graph");
  ASSERT_NE(nullptr, panel.GetGraph());
  WXPowderPatternGraph& graph = *panel.GetGraph();
  wxFrame& frame = graph.GetFrame();
  PumpEvents();
  const wxRect workArea = WorkAreaOf(&frame);
  // Contains is true only if the whole frame, with its borders, lies in the work area.
  EXPECT_TRUE(workArea.Contains(frame.GetScreenRect()));
  EXPECT_FALSE(frame.GetScreenRect().Intersects(window.Frame()->GetScreenRect())) << "beside the window, not on it";

  // The pointer near the top right corner: the highest 2theta and intensity.
  const wxSize client = graph.GetClientSize();
  wxMouseEvent motion(wxEVT_MOTION);
  // Two pixels from the right edge gives a 2theta close to the end of the grid, where the index
  // has the most digits and the status text is long.
  motion.SetPosition(wxPoint(client.x - 2, 51));
  motion.SetEventObject(&graph);
  // The event is handled before this call returns, so the status text is already set; pumping then
  // lets the frame take up any new size.
  graph.ProcessWindowEvent(motion);
  PumpEvents();
  const std::string text = FromWx(frame.GetStatusBar()->GetStatusText(0));
  // The grid ends at index 12000, so an index that starts with 119, such as 11950, shows that the
  // pointer was placed near the right end.
  EXPECT_NE(std::string::npos, text.find("pixel=#119")) << text;
  // The window system gives the frame its new width when it gets to it.
  PumpUntil([&frame]() { return StatusTextFault(frame).empty(); }, 5);
  // Asked once more after the wait, so that a failure prints what is wrong with the text instead
  // of a bare timeout.
  EXPECT_EQ("", StatusTextFault(frame));

  // The first pass hides the frame and the second minimises it; Show Graph has to undo both, and
  // with the same graph object.
  for (const bool minimise : {false, true}) {
    if (minimise) frame.Iconize(true);
    else frame.Hide();
    PumpEvents();
    ChooseMenuItem(panel, "Show Graph");
    PumpEvents();
    EXPECT_EQ(&graph, panel.GetGraph()) << "the same graph";
    EXPECT_TRUE(frame.IsShown());
    EXPECT_FALSE(frame.IsIconized());
  }
  // Closed by the user and asked for again before the closed frame is gone:
  // a new graph, which stays when the old one goes.
  frame.Close(true);
  ChooseMenuItem(panel, "Show Graph");
  // This is read before events are pumped, while the closed frame still exists. The address
  // comparison below relies on that: two live frames cannot share an address.
  WXPowderPatternGraph* again = panel.GetGraph();
  ASSERT_NE(nullptr, again);
  EXPECT_NE(&frame, &again->GetFrame());
  PumpEvents();
  // When the old graph goes, it must not clear the panel's pointer, which already refers to the
  // new one.
  EXPECT_EQ(again, panel.GetGraph());
  EXPECT_TRUE(again->GetFrame().IsShown());
}

TEST_F(PowderPatternEditorTest, ShowGraphOpensOneFrameTitledWithTheNameAndAnotherOnlyOnceThatOneIsClosed) {
  PowderPattern empty;
  auto pattern = Pattern("Quartz scan");
  TestWindow window;  // after the objects: their panels go first
  {
    // The pattern without points comes first: its command ends in a message box, which needs the
    // "ok", and no graph may be left registered in the panel.
    WXPowderPattern& panel = PanelOf(empty, window);
    ScriptAnswers({"ok"});
    const std::vector<std::string> boxes = MessageBoxes(StdoutOf([&]() { ChooseMenuItem(panel, "Show Graph"); }));
    EXPECT_EQ((std::vector<std::string>{"No observed pattern !: Import a powder pattern or use simulation"}), boxes);
    EXPECT_EQ(nullptr, panel.GetGraph());
  }
  WXPowderPattern& panel = PanelOf(*pattern, window);
  // Counted after the test window exists, so the difference later is the graph's frame alone.
  const std::size_t windowsBefore = wxTopLevelWindows.size();
  const std::string trace = StdoutOf([&]() { ChooseMenuItem(panel, "Show Graph"); });
  WXPowderPatternGraph* graph = panel.GetGraph();
  ASSERT_NE(nullptr, graph);
  EXPECT_EQ(windowsBefore + 1, wxTopLevelWindows.size());
  wxFrame& frame = graph->GetFrame();
  EXPECT_EQ("Quartz scan", FromWx(frame.GetTitle()));
  EXPECT_NE(std::string::npos, trace.find("title: Quartz scan"));
  EXPECT_EQ(wxSize(500, 300), frame.GetSize());
  ASSERT_NE(nullptr, frame.GetStatusBar());
  EXPECT_EQ(1, frame.GetStatusBar()->GetFieldsCount()) << "one field: the pointer's text is not cut by a second";
  // The graph must have received the pattern's data when it was opened, without waiting for a
  // later change.
  EXPECT_EQ(pattern->GetPointCount(), static_cast<unsigned long>(graph->GetModel().PointCount())) << "its first data";

  ChooseMenuItem(panel, "Show Graph");
  EXPECT_EQ(graph, panel.GetGraph());
  EXPECT_EQ(windowsBefore + 1, wxTopLevelWindows.size()) << "a second Show Graph opens nothing";

  pattern->SetName("Renamed scan");
  // The new name reaches the frame's title through the panel's refresh, not through SetName alone.
  panel.RefreshControls();
  EXPECT_EQ("Renamed scan", FromWx(frame.GetTitle()));

  frame.Close(true);
  // A closed frame is deleted only when events are processed, so the panel's pointer and the
  // window count are checked after this. From here on, graph and frame must not be used.
  PumpEvents();
  EXPECT_EQ(nullptr, panel.GetGraph()) << "the graph told the panel that it is gone";
  EXPECT_EQ(windowsBefore, wxTopLevelWindows.size());
  // A closed graph does not block the command: the panel opens another one.
  ChooseMenuItem(panel, "Show Graph");
  EXPECT_NE(nullptr, panel.GetGraph());
}

TEST_F(PowderPatternEditorTest, APanelDestroyedWithItsGraphOpenClosesTheGraphFirst) {
  auto pattern = Pattern("Pattern");
  // Counted before the test window is made, so equality after the block covers both that window
  // and the graph's frame.
  const std::size_t windowsBefore = wxTopLevelWindows.size();
  {
    TestWindow window;
    WXPowderPattern& panel = PanelOf(*pattern, window);
    ChooseMenuItem(panel, "Show Graph");
    ASSERT_NE(nullptr, panel.GetGraph());
  }
  // A graph that outlived its panel would leave the count one too high and would go on pointing to
  // a destroyed panel.
  EXPECT_EQ(windowsBefore, wxTopLevelWindows.size());
  EXPECT_EQ(nullptr, pattern->GetWXObj());
}

TEST_F(PowderPatternEditorTest, TheScaleFitsDoNothingWithoutAGraphAndAreRefusedDuringAnOptimisation) {
  auto crystal = SmallCrystal("Small");
  auto pattern = PatternWithPhase(*crystal, "Pattern");
  TestWindow window;
  WXPowderPattern& panel = PanelOf(*pattern, window);
  // The clock of the scale factors is the witness for a fit: as long as its tick stays the same,
  // no scale was set.
  const auto scaleTick = [&]() { return pattern->GetClockScaleFactor().GetTick(); };
  const auto before = scaleTick();
  // The text is typed but not entered, so it stays pending. A command that commits input before it
  // looks for the graph would be caught by the check below.
  TypeInto(FieldOf(panel, "2theta zero:"), "0.01");
  for (const char* item : {"Fit Scale for R", "Fit Scale for Rw"}) {
    const std::string trace = StdoutOf([&]() { ChooseMenuItem(panel, item); });
    EXPECT_EQ(before, scaleTick()) << item << ": no fit";
    EXPECT_EQ(&FieldOf(panel, "2theta zero:"), GetPendingInputField()) << item << ": not even the typed text commits";
    EXPECT_TRUE(MessageBoxes(trace).empty());
  }
  // Settles the typed zero shift now, so that it does not commit in the middle of the later parts.
  CommitPendingUserInput();

  ChooseMenuItem(panel, "Show Graph");
  ASSERT_NE(nullptr, panel.GetGraph());
  {
    Quiet quiet;
    pattern->EnterOptimization();
  }
  // The tick is read anew, because the committed value and the opened graph may have moved the
  // clock since the first reading.
  const auto optimising = scaleTick();
  for (const char* item : {"Fit Scale for R", "Fit Scale for Rw"}) {
    ScriptAnswers({"ok"});
    const std::vector<std::string> boxes = MessageBoxes(StdoutOf([&]() { ChooseMenuItem(panel, item); }));
    ASSERT_EQ(1u, boxes.size()) << item;
    EXPECT_EQ(0u, boxes[0].find("Whooops: ")) << boxes[0];
    // A refusal with a message is not enough; the scale must also have stayed as it was.
    EXPECT_EQ(optimising, scaleTick()) << item;
  }
  // The optimisation has to end before the last part, since the fits are refused while it runs.
  pattern->LeaveOptimization();
  PumpEvents();

  for (const char* item : {"Fit Scale for R", "Fit Scale for Rw"}) {
    // Read for each command, because the first fit moves the clock itself and would otherwise
    // vouch for the second.
    const auto previous = scaleTick();
    ChooseMenuItem(panel, item);
    EXPECT_GT(scaleTick(), previous) << item << ": with a graph the fit is made";
    // The field must hold the new value right after the command, without a refresh from the test.
    EXPECT_EQ(FormatFixed(pattern->GetRw()), Shown(panel, "Rwp")) << item << ": and shown";
  }
}

TEST_F(PowderPatternEditorTest, AnExcludedRegionIsAddedWhenItsMaximumIsNotBelowItsMinimum) {
  // Each case pairs the answers with the regions expected afterwards, in degrees. Two accepted
  // defaults give 0 to 5; a region from 30 to 30 is kept, since only a maximum below the minimum
  // is turned down. An empty list means that nothing is added.
  const std::pair<std::vector<std::string>, std::vector<std::pair<double, double>>> cases[] = {
      {{"ok", "ok"}, {{0, 5}}},
      {{"text 20", "text 25.5"}, {{20, 25.5}}},
      {{"text 30", "text 30"}, {{30, 30}}},
      {{"text 30", "text 29"}, {}},
      {{"ok", "cancel"}, {}},
      {{"cancel"}, {}},
      // A text that is no number is refused (the "ok" closes the message
      // box) and asked for again; Cancel then adds nothing.
      {{"text 1,5", "ok", "text 1.5", "text 3"}, {{1.5, 3}}},
      {{"text 2", "text 3x", "ok", "cancel"}, {}},
  };
  for (const auto& [answers, regions] : cases) {
    auto pattern = Pattern("Pattern");
    TestWindow window;
    WXPowderPattern& panel = PanelOf(*pattern, window);
    ScriptAnswers(answers);
    ChooseMenuItem(panel, "Add 2Theta excluded region");
    // The count must be right before the loop reads the regions by index; for the empty lists this
    // is the whole check.
    ASSERT_EQ(static_cast<long>(regions.size()), pattern->GetExcludedRegionMin().Size()) << answers[0];
    for (std::size_t i = 0; i < regions.size(); ++i) {
      // The pattern keeps the limits in radians, so the expected degrees are converted: 25.5
      // degrees become about 0.445.
      EXPECT_FLOAT_EQ(static_cast<float>(regions[i].first * kDegToRadDouble), pattern->GetExcludedRegionMin()(long(i)));
      EXPECT_FLOAT_EQ(static_cast<float>(regions[i].second * kDegToRadDouble), pattern->GetExcludedRegionMax()(long(i)));
    }
  }
}

TEST_F(PowderPatternEditorTest, TheComponentsMenuAddsABackgroundOrAPhaseOfTheChosenCrystalAndTheirEditors) {
  auto crystal = SmallCrystal("Small");
  auto pattern = Pattern("Pattern");
  TestWindow window;
  WXPowderPattern& panel = PanelOf(*pattern, window);
  ChooseMenuItem(panel, "Add Interpolated Background");
  ASSERT_EQ(1, pattern->GetComponentCount());
  // Adding a component while the panel is open must also create its editor, without the panel
  // being made again.
  EXPECT_NE(nullptr, dynamic_cast<WXPowderPatternBackground*>(pattern->GetComponent(0).GetWXObj()));

  ScriptAnswers({"cancel"});
  ChooseMenuItem(panel, "Add Crystalline Phase");
  EXPECT_EQ(1, pattern->GetComponentCount()) << "cancelled: no component left behind";

  // The dialog is answered by position, so the crystal's place is looked up in gCrystalList.
  ScriptAnswers({"choice " + std::to_string(gCrystalList.Find(crystal.get()))});
  ChooseMenuItem(panel, "Add Crystalline Phase");
  ASSERT_EQ(2, pattern->GetComponentCount());
  // A cast to a reference throws if the component has another class, so a wrong type cannot slip
  // through as a null pointer.
  auto& phase = dynamic_cast<PowderPatternDiffraction&>(pattern->GetComponent(1));
  // The phase must refer to the chosen crystal itself, not to an equal copy.
  EXPECT_EQ(crystal.get(), &phase.GetCrystal());
  auto* editor = dynamic_cast<WXPowderPatternDiffraction*>(phase.GetWXObj());
  ASSERT_NE(nullptr, editor);
  EXPECT_EQ("Small", editor->GetCrystalField().GetControlText());
}

TEST_F(PowderPatternEditorTest, TheRadiationMenuEndsWithAnUpdateThatShowsTheNewRadiation) {
  auto pattern = Pattern("Pattern");
  TestWindow window;
  WXPowderPattern& panel = PanelOf(*pattern, window);
  // A Ka12 item gives the tube spectrum and a Ka1 item a monochromatic one. The cases switch
  // between the two and then to another element, so each step changes something that the fields
  // have to follow.
  const std::pair<const char*, const char*> cases[] = {
      {"X-Ray Tube Cu Ka12", "X-Ray Tube"}, {"X-Ray Tube Cu Ka1", "Monochromatic"}, {"X-Ray Tube Fe Ka12", "X-Ray Tube"}};
  for (const auto& [item, spectrum] : cases) {
    ChooseMenuItem(panel, item);
    EXPECT_EQ(spectrum, Shown(panel, "Spectrum")) << item;
    // The expected text is taken from the pattern after the command, so a field that was not
    // updated shows the old wavelength and fails.
    EXPECT_EQ(FormatFixed(pattern->GetWavelength()), Shown(panel, "Wavelength:")) << item;
  }
  const float wavelength = pattern->GetWavelength();
  // Cancel must leave the wavelength exactly as it was; the next command then proves that the same
  // dialog does set it.
  ScriptAnswers({"cancel"});
  ChooseMenuItem(panel, "Monochromatic Wavelength");
  EXPECT_EQ(wavelength, pattern->GetWavelength());
  ScriptAnswers({"text 0.7"});
  ChooseMenuItem(panel, "Monochromatic Wavelength");
  EXPECT_EQ("0.700000", Shown(panel, "Wavelength:"));
}

// The statistics shown after a value typed in a field and Enter equal those
// of a pattern that had the value before its first computation.
TEST_F(PowderPatternEditorTest, ATypedTubeFigureOrLimitGivesTheStatisticsOfAFreshComputation) {
  // Both patterns of each case share this crystal, which is declared first and so outlives them.
  auto crystal = SmallCrystal("Small");
  struct Case {
    const char* label;
    const char* typed;
    std::function<void(PowderPattern&)> set;
  };
  // Each case names the field, the text typed into it, and the call that sets the same value
  // directly on a pattern.
  const Case cases[] = {
      {"Tube-DeltaLambda:", "0.02", [](PowderPattern& p) { p.GetRadiation().SetTubeDeltaLambda(0.02f); }},
      {"Tube-Alpha2/Alpha1:", "0.9", [](PowderPattern& p) { p.GetRadiation().SetTubeAlpha2Alpha1Ratio(0.9f); }},
      {"Max Sin(theta)/lambda:", "0.2", [](PowderPattern& p) { p.SetMaxSinThetaOvLambda(0.2f); }},
  };
  for (const Case& c : cases) {
    auto pattern = PatternWithPhase(*crystal, "Pattern");
    TestWindow window;
    WXPowderPattern& panel = PanelOf(*pattern, window);
    // Read before the value is typed, for the check at the end of the loop.
    const std::string before = Shown(panel, "Chi^2");
    TypeAndEnter(panel, c.label, c.typed);

    auto fresh = PatternWithPhase(*crystal, "Fresh");
    // The value is set before PrepareForOptimization, so nothing computed with the old value can
    // linger in this pattern.
    c.set(*fresh);
    Quiet quiet;
    fresh->PrepareForOptimization();
    // The edited pattern refits its scale from the old one, so the sums
    // agree to float rounding, not to the last printed digit.
    const auto expectShown = [&](double value, const char* label) {
      // The tolerance has a relative part for large sums and a fixed part for values near zero,
      // where six printed decimals are the limit. For a value of 5000 it is 0.005 + 0.000001.
      EXPECT_NEAR(value, ParseLeadingDouble(Shown(panel, label)), 1e-6 * std::fabs(value) + 1e-6)
          << c.label << " " << label;
    };
    // These come from the fresh pattern; the lambda reads the matching text from the edited
    // pattern's panel and turns it back into a number.
    expectShown(fresh->GetChi2(), "Chi^2");
    expectShown(fresh->GetRw(), "Rwp");
    expectShown(fresh->GetR(), "Rp");
    // Without this, a typed value that has no effect on either pattern would pass the comparisons
    // above.
    EXPECT_NE(before, Shown(panel, "Chi^2")) << c.label << ": the value changes the pattern";
  }
}
