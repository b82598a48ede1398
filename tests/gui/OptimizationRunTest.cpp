// Optimisation runs started from an optimiser's panel: the worker thread,
// the countdown, the goal-cost dialog, stopping, refusals, errors on the
// worker, the panels held disabled, and the save at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DiffractionTestSupport.h"
#include "GuiTestSupport.h"
#include "editors/EditorTestSupport.h"
#include "gui/editors/WXCrystal.h"
#include "QuadraticObject.h"
#include "TestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/DiffractionParTypes.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/CommandScript.h"
#include "gui/GuiDispatcher.h"
#include "gui/WXDiffractionSingleCrystal.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXOptimizationObj.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternGraph.h"
#include "gui/WXRefinableObj.h"
#include "refobj/RefinablePar.h"
#include "refobj/Units.h"
#include "refobj/optim/MonteCarloObj.h"
#include "structure/Crystal.h"
#include "structure/Scatterer.h"
#include "structure/UnitCell.h"
#include "view/ClassicNumbers.h"
#include "xml/SaveAll.h"

using namespace Marvane;
using namespace MarvaneTest;
namespace fs = std::filesystem;

namespace {

const char kStopFile[] = "Vesk-LastOptimizationStop.xml";

class OptimizationRunTest : public GuiTest {
protected:
  // Runs still going when a test ends are stopped before its objects go.
  void TearDown() override {
    StopRunsAndWait();
    GuiTest::TearDown();
  }
  static bool NoRun() { return !OptimizationRuns::Instance().AnyRunning(); }
  static void StopRunsAndWait() {
    OptimizationRuns::Instance().RequestStopAll();
    EXPECT_TRUE(PumpUntil(NoRun)) << "the runs did not end";
  }
};

// Declared after the window: whatever happens, the runs end before the
// panels and the objects are destroyed.
struct RunsEndFirst {
  ~RunsEndFirst() {
    OptimizationRuns::Instance().RequestStopAll();
    PumpUntil([] { return !OptimizationRuns::Instance().AnyRunning(); });
  }
};

WXMonteCarloObj& PanelOf(MonteCarloObj& optimiser, wxWindow* parent) {
  return *dynamic_cast<WXMonteCarloObj*>(optimiser.WXCreate(parent));
}

void Choose(WXOptimizationObj& panel, int itemId) {
  wxCommandEvent event(wxEVT_MENU, itemId);
  event.SetEventObject(panel.GetMenuBar());
  panel.GetMenuBar()->GetEventHandler()->ProcessEvent(event);
}

void SetTrials(WXMonteCarloObj& panel, long trials) { TypeInto(panel.GetTrialCountField(), FormatLong(trials)); }

// Starts a run and waits until the optimiser itself runs.
void RunAndWaitUntilRunning(WXMonteCarloObj& panel) {
  Choose(panel, WXOptimizationObj::RunItemId());
  EXPECT_TRUE(PumpUntil([&] { return panel.GetOptimizer().IsRunning(); }));
}

bool WaitForTheEnd() {
  return PumpUntil([] { return !OptimizationRuns::Instance().AnyRunning(); });
}

// A run of that many trials, waited for.
bool RunToTheEnd(WXMonteCarloObj& panel, long trials) {
  SetTrials(panel, trials);
  Choose(panel, WXOptimizationObj::RunItemId());
  return WaitForTheEnd();
}

// The trial count shown by the field.
long ShownTrials(WXMonteCarloObj& panel) { return ParseLeadingLong(panel.GetTrialCountField().GetControlText()); }

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Single-crystal data on crystal: the three reflections of the sigma fixture.
std::unique_ptr<DiffractionDataSingleCrystal> SingleCrystalDataOn(Crystal& crystal) {
  Quiet quiet;
  auto data = std::make_unique<DiffractionDataSingleCrystal>(crystal);
  data->SetName("Single");
  data->SetWavelength(1.5406f);
  data->ImportHklIobsSigma(DataPath("single/hkl_iobs_sigma.txt"), 3, 2);
  return data;
}

// An object, an optimiser of it, and their panels.
struct QuadraticRun {
  QuadraticObject object{"Target"};
  MonteCarloObj optimiser{"Runner"};
  QuadraticRun() { optimiser.AddRefinedObject(object); }
};

} // namespace

// The bundled example (a crystal, its simulated powder pattern and an
// optimiser) runs 20,000 trials on the worker: the console shows the thread
// come and go, the count reaches 0, the nine non-structural types are fixed
// and stay so, and the file written at the end loads back.
TEST_F(OptimizationRunTest, AnExampleRunCountsDownAndSavesWhatLoadsBack) {
  LoadAllFromXMLFile(std::string(MARVANE_SOURCE_DIR) + "/examples/powder/example.xml");
  ASSERT_EQ(1, gOptimizationObjList.GetCount());
  MonteCarloObj& optimiser = dynamic_cast<MonteCarloObj&>(gOptimizationObjList.Get(0));
  Crystal& crystal = gCrystalList.Get(0);
  {
    TestWindow window;
    gCrystalList.WXCreate(window);
    WXMonteCarloObj& panel = PanelOf(optimiser, window);
    RunsEndFirst runsEndFirst;
    SetTrials(panel, 20000);
    testing::internal::CaptureStdout();
    Choose(panel, WXOptimizationObj::RunItemId());
    EXPECT_FALSE(crystal.GetWXObj()->GetWindow()->IsThisEnabled()) << "held disabled from the start";
    ASSERT_TRUE(WaitForTheEnd());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, Occurrences(out, "\nEntering refinement thread \n\n")) << out.substr(0, 2000);
    EXPECT_EQ(1, Occurrences(out, "\nExiting refinement thread \n\n"));
    EXPECT_LT(out.find("Entering refinement thread "), out.find("Exiting refinement thread "));
    EXPECT_EQ(0, panel.GetTrialCount());
    EXPECT_EQ("0", panel.GetTrialCountField().GetControlText());
    EXPECT_TRUE(crystal.GetWXObj()->GetWindow()->IsThisEnabled()) << "editable again after the end";
  }

  const std::vector<const RefParType*> fixedTypes = {
      gParTypeUnitCell,   gParTypeScaleFactor,  gParTypeProfile,    gParTypeAbsorption, gParTypePolarization,
      gParTypeExtinction, gParTypeReflectionsPositions, gParTypeBackground, gParTypeRadiation};
  long freeTranslations = 0, checked = 0;
  for (const RefinableObj* object : optimiser.GetRecursiveObjects())
    for (long i = 0; i < object->GetParCount(); ++i) {
      const RefinablePar& par = object->GetPar(i);
      for (const RefParType* type : fixedTypes)
        if (par.GetType()->IsInBranchOf(type)) {
          EXPECT_TRUE(par.IsFixed()) << par.GetName() << " of " << object->GetName();
          ++checked;
        }
      if (par.GetType()->IsInBranchOf(gParTypeTranslation) && !par.IsFixed()) ++freeTranslations;
    }
  EXPECT_GT(checked, 10);
  EXPECT_EQ(9, freeTranslations) << "the structure still moves";

  ASSERT_TRUE(fs::exists(kStopFile));
  LoadAllFromXMLFile(kStopFile);
  EXPECT_EQ(2, gCrystalList.GetCount());
  EXPECT_EQ(2, gPowderPatternList.GetCount());
  EXPECT_EQ(2, gOptimizationObjList.GetCount());
  EXPECT_EQ(crystal.GetName(), gCrystalList.Get(1).GetName());
  DeleteAllObjects();
}

// The example's optimiser refines only the powder pattern; its crystal is
// moved through the pattern. The crystal's panel and 3-D view follow the run
// all the same: the view's lists are compiled again during the run, and the
// atoms' fields show where the run left them.
TEST_F(OptimizationRunTest, TheCrystalOfARefinedPatternFollowsTheRun) {
  LoadAllFromXMLFile(std::string(MARVANE_SOURCE_DIR) + "/examples/powder/example.xml");
  MonteCarloObj& optimiser = dynamic_cast<MonteCarloObj&>(gOptimizationObjList.Get(0));
  Crystal& crystal = gCrystalList.Get(0);
  ASSERT_LT(optimiser.GetRefinedObjects().Find(&crystal), 0) << "the crystal is not refined directly";
  {
    TestWindow window;
    gCrystalList.WXCreate(window);
    auto* editor = dynamic_cast<WXCrystal*>(crystal.GetWXObj());
    ASSERT_NE(nullptr, editor);
    wxCommandEvent none(wxEVT_NULL, 0);
    editor->OnMenuShow3DView(none);
    PumpEvents();
    const long compiledAtOpening = editor->GetListHandOver().CompileCount();
    WXMonteCarloObj& panel = PanelOf(optimiser, window);
    RunsEndFirst runsEndFirst;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(RunToTheEnd(panel, 20000));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GT(editor->GetListHandOver().CompileCount(), compiledAtOpening + 3)
        << "the view was not redrawn during the run";
    EXPECT_EQ(std::string::npos, out.find("was not redrawn in time"));
    PumpEvents();
    const Scatterer& first = crystal.GetScattererRegistry().Get(0);
    EXPECT_EQ(FormatFixed(first.GetX()), ShownText(first.GetName() + "/x:")) << "the atom's field follows the run";
  }
  DeleteAllObjects();
}

TEST_F(OptimizationRunTest, TheTrialFieldCountsDownEveryThreeThousandTrials) {
  QuadraticRun setup;
  // Nothing moves, so no new best configuration refreshes the panel: what
  // the field shows comes from the progress reports alone.
  setup.object.GetPar(0L).SetFixed(true);
  setup.object.GetPar(1L).SetFixed(true);
  setup.object.mMicrosecondsPerCost = 2;
  TestWindow window;
  WXMonteCarloObj& panel = PanelOf(setup.optimiser, window);
  RunsEndFirst runsEndFirst;
  RunAndWaitUntilRunning(panel);
  std::vector<long> shown{ShownTrials(panel)};
  EXPECT_EQ(100000000, shown.front());
  ASSERT_TRUE(PumpUntil([&] {
    const long now = ShownTrials(panel);
    if (now != shown.back()) shown.push_back(now);
    return shown.size() >= 4;
  }));
  for (std::size_t i = 1; i < shown.size(); ++i) {
    EXPECT_LT(shown[i], shown[i - 1]);
    EXPECT_EQ(0, (100000000 - shown[i]) % 3000) << "shown at the progress reports: " << shown[i];
  }
  StopRunsAndWait();
  EXPECT_EQ(panel.GetTrialCount(), ShownTrials(panel)) << "the end shows the trials left";
}

// A second "Run Optimization" is refused while the run goes, also when it
// comes before the worker's run has begun.
TEST_F(OptimizationRunTest, ASecondRunIsRefusedAndStartsNoWorker) {
  for (const bool waitForTheWorker : {true, false}) {
    QuadraticRun setup;
    TestWindow window;
    WXMonteCarloObj& panel = PanelOf(setup.optimiser, window);
    RunsEndFirst runsEndFirst;
    RecordingDialogs& dialogs = RecordDialogs();
    testing::internal::CaptureStdout();
    Choose(panel, WXOptimizationObj::RunItemId());
    if (waitForTheWorker) PumpUntil([&] { return setup.optimiser.IsRunning(); });
    Choose(panel, WXOptimizationObj::RunItemId());
    EXPECT_EQ(1, dialogs.Count("message", "Huh ?")) << waitForTheWorker;
    EXPECT_EQ("The optimization is already running !", dialogs.LastMessage());
    EXPECT_EQ(1, OptimizationRuns::Instance().Count());
    StopRunsAndWait();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, Occurrences(out, "Entering refinement thread ")) << waitForTheWorker;
  }
}

// A negative trial count: that many trials, and a goal cost asked for
// (initially ".20"). A text that is not wholly a number is refused, named,
// and asked for again; Cancel, at once or after a refusal, starts nothing
// and changes nothing.
TEST_F(OptimizationRunTest, ANegativeTrialCountAsksForAGoalCost) {
  struct Case {
    std::vector<std::string> answers;
    std::vector<std::string> refused;  // the texts refused, in order
    bool runs;
    bool endsEarly;  // the object starts at cost 0.09
  };
  const std::vector<Case> cases = {
      {{"ok"}, {}, true, true},
      {{"text 0.5"}, {}, true, true},
      {{"text junk", "text 0"}, {"junk"}, true, false},
      {{"text 0.3abc", "text 0.5"}, {"0.3abc"}, true, true},
      {{"text 0.3abc", "cancel"}, {"0.3abc"}, false, false},
      {{"cancel"}, {}, false, false}};
  for (const Case& c : cases) {
    const std::string what = c.answers.front() + (c.answers.size() > 1 ? ", " + c.answers.back() : "");
    float scale = 1;
    QuadraticRun setup;
    setup.object.mY = 4.3f;
    setup.object.GetPar(0L).SetFixed(true);
    setup.object.GetPar(1L).SetFixed(true);  // the cost stays at 0.09
    setup.object.mX = 3;
    // A parameter of a type a GUI run fixes: Cancel leaves it free.
    setup.object.AddPar(new RefinablePar("Scale", &scale, 0, 10, gParTypeScaleFactor, 0, false, false, true, false));
    TestWindow window;
    WXMonteCarloObj& panel = PanelOf(setup.optimiser, window);
    RunsEndFirst runsEndFirst;
    RecordingDialogs& dialogs = RecordDialogs(c.answers);
    testing::internal::CaptureStdout();
    SetTrials(panel, -5000);
    Choose(panel, WXOptimizationObj::RunItemId());
    const std::vector<RecordingDialogs::Shown> asked = dialogs.ShownOf("text");
    ASSERT_EQ(c.answers.size(), asked.size()) << what;
    for (const RecordingDialogs::Shown& goal : asked) {
      EXPECT_EQ("Goal Cost", goal.title);
      EXPECT_EQ("Enter desired cost for the optimization to stop", goal.text);
    }
    EXPECT_EQ(".20", asked[0].initial);
    std::vector<std::string> refusals;
    for (const std::string& text : c.refused)
      refusals.push_back("Whooops: The text \"" + text +
                         "\" is not a number (written like 1.5 or 2e-3): type a number, or Cancel");
    EXPECT_EQ(refusals, MessagesShown(dialogs)) << what;
    ASSERT_TRUE(WaitForTheEnd());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.runs ? 1 : 0, Occurrences(out, "Entering refinement thread ")) << what;
    EXPECT_EQ(c.runs, setup.object.GetPar("Scale")->IsFixed()) << what << ": the non-structural types fixed";
    if (!c.runs) {
      EXPECT_EQ(-5000, panel.GetTrialCount()) << what << ": the count is as it was";
      EXPECT_EQ("-5000", panel.GetTrialCountField().GetControlText());
    } else if (c.endsEarly) {
      EXPECT_GT(panel.GetTrialCount(), 4000) << what;
    } else {
      EXPECT_EQ(0, panel.GetTrialCount()) << what << ": 5000 trials, not -5000 nor 10^8";
    }
  }
}

// A count typed and refused at the command's commit starts no run: the
// user has just been told why, and the run would not be the one asked for.
TEST_F(OptimizationRunTest, ARefusedTypedCountStartsNoRun) {
  QuadraticRun setup;
  TestWindow window;
  WXMonteCarloObj& panel = PanelOf(setup.optimiser, window);
  RunsEndFirst runsEndFirst;
  RecordingDialogs& dialogs = RecordDialogs();
  TypeInto(panel.GetTrialCountField(), "5000x");
  Choose(panel, WXOptimizationObj::RunItemId());
  EXPECT_EQ(1, dialogs.Count("message", "Whooops"));
  EXPECT_EQ("The text \"5000x\" is not a whole number: \"Number of trials to go:\" keeps 100000000",
            dialogs.LastMessage());
  EXPECT_FALSE(OptimizationRuns::Instance().AnyRunning());
  EXPECT_EQ(100000000, panel.GetTrialCount());
  EXPECT_EQ("100000000", panel.GetTrialCountField().GetControlText());
}

TEST_F(OptimizationRunTest, StopEndsTheRunEarlyAndItIsSaved) {
  QuadraticRun setup;
  TestWindow window;
  WXMonteCarloObj& panel = PanelOf(setup.optimiser, window);
  RunsEndFirst runsEndFirst;
  testing::internal::CaptureStdout();
  RunAndWaitUntilRunning(panel);
  PumpUntil([&] { return panel.GetTrialCount() < 100000000 - 10000; });
  Choose(panel, WXOptimizationObj::StopItemId());
  ASSERT_TRUE(WaitForTheEnd());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(1, Occurrences(out, "Exiting refinement thread "));
  EXPECT_GT(panel.GetTrialCount(), 0);
  EXPECT_EQ(FormatLong(panel.GetTrialCount()), panel.GetTrialCountField().GetControlText());
  EXPECT_TRUE(fs::exists(kStopFile));
  EXPECT_FALSE(setup.optimiser.IsStopRequested()) << "no stop left over for the next run";
}

// A stop chosen before the worker's run has begun is not lost: the run
// hears it at its first progress report.
TEST_F(OptimizationRunTest, AStopBeforeTheWorkerStartsStillStopsTheRun) {
  QuadraticRun setup;
  TestWindow window;
  WXMonteCarloObj& panel = PanelOf(setup.optimiser, window);
  RunsEndFirst runsEndFirst;
  Choose(panel, WXOptimizationObj::RunItemId());
  Choose(panel, WXOptimizationObj::StopItemId());
  ASSERT_TRUE(WaitForTheEnd());
  EXPECT_GE(panel.GetTrialCount(), 100000000 - 3000 - MonteCarloObj::kTrialsPerStep);
}

// Two optimisers that share an object cannot run together; the second may
// run once the first has ended, and optimisers of other objects run beside.
TEST_F(OptimizationRunTest, ARunOfAnObjectAlreadyBeingOptimisedIsRefused) {
  QuadraticObject shared("Shared"), alone("Alone");
  Crystal crystal;
  crystal.SetName("Holder");
  MonteCarloObj first("First"), second("Second"), third("Third");
  first.AddRefinedObject(shared);
  second.AddRefinedObject(alone);
  second.AddRefinedObject(shared);
  third.AddRefinedObject(alone);
  TestWindow window;
  WXMonteCarloObj& firstPanel = PanelOf(first, window);
  WXMonteCarloObj& secondPanel = PanelOf(second, window);
  WXMonteCarloObj& thirdPanel = PanelOf(third, window);
  RunsEndFirst runsEndFirst;
  RecordingDialogs& dialogs = RecordDialogs();
  RunAndWaitUntilRunning(firstPanel);
  Choose(secondPanel, WXOptimizationObj::RunItemId());
  EXPECT_EQ(1, dialogs.Count("message", "Whooops"));
  EXPECT_EQ("The optimization cannot start: QuadraticObject:Shared is already being optimized by First",
            dialogs.LastMessage());
  EXPECT_FALSE(OptimizationRuns::Instance().IsRunning(second));
  EXPECT_EQ(100000000, secondPanel.GetTrialCount()) << "nothing of the refused run was done";

  RunAndWaitUntilRunning(thirdPanel);  // "Alone" is in no run yet
  EXPECT_EQ(2, OptimizationRuns::Instance().Count());
  StopRunsAndWait();
  ASSERT_TRUE(RunToTheEnd(secondPanel, 3000));
  EXPECT_EQ(0, secondPanel.GetTrialCount());
  EXPECT_EQ(1, dialogs.Count("message", "Whooops"));
}

// During a run: no object may be added; a new name waits for the end; the
// limits act on the running optimisation; and the trial count stays
// editable. Typed with real keys while the run's progress reports refresh
// the panel, the count stays as typed until Enter, and the count committed
// is the run's count to go: a larger one lengthens the run, a smaller one
// shortens it.
TEST_F(OptimizationRunTest, DuringARunTheOptimiserPanelStaysUsable) {
  QuadraticRun setup;
  // Some ten thousand trials a second: a progress report every few tenths of a second.
  setup.object.mMicrosecondsPerCost = 50;
  QuadraticObject extra("Extra");
  TestWindow window;
  WXMonteCarloObj& panel = PanelOf(setup.optimiser, window);
  RunsEndFirst runsEndFirst;
  RecordingDialogs& dialogs = RecordDialogs();
  const long asked = 60000;
  SetTrials(panel, asked);
  RunAndWaitUntilRunning(panel);
  EXPECT_TRUE(panel.IsThisEnabled());

  Choose(panel, WXOptimizationObj::AddObjectItemId());
  ASSERT_EQ(1, dialogs.Count("message", "Whooops"));
  EXPECT_EQ("The optimization is running: objects can be added once it has ended", dialogs.LastMessage());
  EXPECT_EQ(1, setup.optimiser.GetRefinedObjects().GetCount());

  TypeInto(*panel.GetNameField(), "Renamed");
  PressEnter(*panel.GetNameField());
  EXPECT_EQ("Runner", setup.optimiser.GetName()) << "not while the run reads it";
  PumpEvents();
  EXPECT_EQ("Renamed", panel.GetNameField()->GetControlText()) << "the refreshes keep showing the new name";

  WXField& temperature = CommandScript::FindField("Runner/Temperature Max:");
  TypeInto(temperature, "5");
  PressEnter(temperature);
  EXPECT_EQ(5.f, setup.optimiser.GetTemperatureMax());

  WXField& count = panel.GetTrialCountField();
  wxWindow& control = *count.GetEditingControl();
  long evaluationsAtEnter = -1;
  control.Bind(wxEVT_TEXT_ENTER, [&](wxCommandEvent& event) {
    evaluationsAtEnter = setup.object.mEvaluations;
    event.Skip();
  });
  const auto typeWithRealKeys = [&](const std::string& typed) {
    ASSERT_TRUE(RunXdotool("mousemove " + ScreenMiddleOf(control) + " click 1"));
    ASSERT_TRUE(RunXdotool("key ctrl+a"));
    ASSERT_TRUE(RunXdotool("type --delay 150 " + typed));
    // Two more progress reports while the text waits for Enter.
    const long seen = setup.object.mEvaluations;
    ASSERT_TRUE(PumpUntil([&] { return setup.object.mEvaluations > seen + 6000 || NoRun(); }));
    EXPECT_EQ(typed, count.GetControlText()) << "the refreshes left the text being typed";
    ASSERT_TRUE(RunXdotool("key Return"));
  };

  typeWithRealKeys("100000000");
  EXPECT_GT(panel.GetTrialCount(), 99000000) << "the count typed is the count to go";
  ASSERT_TRUE(PumpUntil([&] { return setup.object.mEvaluations > asked + 6000 || NoRun(); }));
  EXPECT_FALSE(NoRun()) << "lengthened: the run goes on past the " << asked << " trials first asked for";

  typeWithRealKeys("20000");
  ASSERT_TRUE(WaitForTheEnd()) << "shortened: the run ends by itself";
  EXPECT_NEAR(20000, setup.object.mEvaluations - evaluationsAtEnter, 2000) << "the trials made after Enter";
  EXPECT_EQ(0, panel.GetTrialCount());
  EXPECT_EQ("0", count.GetControlText());
  EXPECT_EQ("Renamed", setup.optimiser.GetName()) << "renamed at the end";
  EXPECT_EQ("Renamed", panel.GetNameField()->GetControlText());
}

// A run moves the crystal of the data it optimises. Other data on that
// crystal must not be computed on the GUI thread meanwhile: the library
// objects carry no locks, and the computation reads the atoms the worker
// moves and writes the crystal's caches the worker writes too. Whatever asks
// for it during the run (an edit committed in another panel, the graph's
// "&Update", a scale fit), those data are left as they are; once the run
// has ended they show the structure it left.
TEST_F(OptimizationRunTest, DuringARunNoDataOnTheMovedCrystalAreComputedOnTheGuiThread) {
  std::unique_ptr<Crystal> crystal = DiffractionGuiTest::SmallCrystal("Shared");
  std::unique_ptr<PowderPattern> refined = DiffractionGuiTest::PatternOnCrystal(*crystal, "Refined");
  std::unique_ptr<PowderPattern> other = DiffractionGuiTest::PatternOnCrystal(*crystal, "Other");
  std::unique_ptr<DiffractionDataSingleCrystal> single = SingleCrystalDataOn(*crystal);
  MonteCarloObj optimiser("Runner");
  optimiser.AddRefinedObject(*refined);
  TestWindow window;
  auto& otherPanel = DiffractionGuiTest::CreateEditor<WXPowderPattern>(*other, window);
  DiffractionGuiTest::ChooseMenuItem(otherPanel, "Show Graph");
  ASSERT_NE(nullptr, otherPanel.GetGraph());
  auto& singlePanel = DiffractionGuiTest::CreateEditor<WXDiffractionSingleCrystal>(*single, window);
  WXMonteCarloObj& panel = PanelOf(optimiser, window);
  RunsEndFirst runsEndFirst;
  RecordingDialogs& dialogs = RecordDialogs();
  PumpEvents();
  const auto computedTicks = [&] {
    return std::make_pair(other->GetClockPowderPatternCalc().GetTick(), single->GetIcalcClock().GetTick());
  };
  const auto before = computedTicks();
  const std::string otherChi2 = DiffractionGuiTest::Shown(otherPanel, "Chi^2");
  const std::string singleChi2 = DiffractionGuiTest::Shown(singlePanel, "Chi^2");

  SetTrials(panel, 100000000);
  RunAndWaitUntilRunning(panel);
  // A progress report or two: the worker has moved the crystal by now.
  ASSERT_TRUE(PumpUntil([&] { return panel.GetTrialCount() < 100000000 - 6000 || NoRun(); }));
  ASSERT_FALSE(NoRun());
  const struct {
    const char* what;
    std::function<void()> ask;
    const char* refusal;  // the message box, if any
  } asks[] = {
      {"an edit committed in the optimiser's panel",
       [&] {
         WXField& temperature = CommandScript::FindField("Runner/Temperature Max:");
         TypeInto(temperature, "5");
         PressEnter(temperature);
       },
       nullptr},
      {"the graph's Update",
       [&] {
         wxCommandEvent update(wxEVT_MENU, WXPowderPatternGraph::UpdateItemId());
         otherPanel.GetGraph()->GetEventHandler()->ProcessEvent(update);
       },
       "An optimization is running: the graph shows the pattern again once it has ended."},
      {"a scale fit",
       [&] { DiffractionGuiTest::ChooseMenuItem(otherPanel, "Fit Scale for R"); },
       "An optimization is running: the scale factors can be fitted once it has ended."},
  };
  for (const auto& ask : asks) {
    const int messagesBefore = dialogs.Count("message", "Whooops");
    ask.ask();
    PumpEvents();
    EXPECT_EQ(before, computedTicks()) << ask.what << ": nothing computed during the run";
    EXPECT_EQ(otherChi2, DiffractionGuiTest::Shown(otherPanel, "Chi^2")) << ask.what;
    EXPECT_EQ(singleChi2, DiffractionGuiTest::Shown(singlePanel, "Chi^2")) << ask.what;
    if (ask.refusal == nullptr) {
      EXPECT_EQ(messagesBefore, dialogs.Count("message", "Whooops")) << ask.what;
    } else {
      EXPECT_EQ(messagesBefore + 1, dialogs.Count("message", "Whooops")) << ask.what;
      EXPECT_EQ(ask.refusal, dialogs.LastMessage()) << ask.what;
    }
  }
  EXPECT_FALSE(NoRun()) << "the run went on meanwhile";

  StopRunsAndWait();
  PumpEvents();
  EXPECT_NE(before.first, computedTicks().first) << "after the run the pattern shows the structure it left";
  EXPECT_NE(before.second, computedTicks().second) << "and so do the single-crystal data";
  EXPECT_EQ(FormatFixed(other->GetChi2()), DiffractionGuiTest::Shown(otherPanel, "Chi^2"));
  EXPECT_EQ(FormatFixed(single->GetChi2()), DiffractionGuiTest::Shown(singlePanel, "Chi^2"));
}

// An exception on the worker ends the run: it is shown, the objects leave
// the optimisation, nothing is left running, and the next run works.
TEST_F(OptimizationRunTest, AnErrorOnTheWorkerIsShownAndLeavesNothingRunning) {
  QuadraticRun setup;
  setup.object.mFailAtEvaluation = 2000;
  TestWindow window;
  GuiTwin* objectPanel = setup.object.WXCreate(window);
  WXMonteCarloObj& panel = PanelOf(setup.optimiser, window);
  RunsEndFirst runsEndFirst;
  RecordingDialogs& dialogs = RecordDialogs();
  testing::internal::CaptureStdout();
  Choose(panel, WXOptimizationObj::RunItemId());
  ASSERT_TRUE(WaitForTheEnd());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(1, dialogs.Count("message", "Error"));
  EXPECT_EQ("QuadraticObject: the cost failed on request", dialogs.LastMessage());
  EXPECT_EQ(1, Occurrences(out, "Exiting refinement thread "));
  EXPECT_FALSE(setup.object.IsInOptimization());
  EXPECT_FALSE(setup.optimiser.IsRunning());
  EXPECT_TRUE(objectPanel->GetWindow()->IsThisEnabled());
  EXPECT_TRUE(fs::exists(kStopFile));

  setup.object.mFailAtEvaluation = -1;
  ASSERT_TRUE(RunToTheEnd(panel, 3000));
  EXPECT_EQ(0, panel.GetTrialCount());
  EXPECT_EQ(1, dialogs.Count("message", "Error"));
}

// The panels of the objects stay disabled until the end of the run has been
// dealt with on the GUI thread, whoever asks to enable them meanwhile.
TEST_F(OptimizationRunTest, AHeldPanelStaysDisabledUntilReleased) {
  for (const bool fromWorker : {false, true}) {
    QuadraticObject object("Held");
    TestWindow window;
    WXZynObjBasic& widget = *dynamic_cast<WXZynObjBasic*>(object.WXCreate(window));
    widget.HoldDisabled();
    widget.HoldDisabled();
    EXPECT_FALSE(widget.IsThisEnabled());
    if (fromWorker) std::thread([&] { widget.Enable(true); }).join();
    else widget.Enable(true);
    PumpEvents();
    EXPECT_FALSE(widget.IsThisEnabled()) << fromWorker;
    widget.ReleaseDisabledHold();
    EXPECT_FALSE(widget.IsThisEnabled()) << "one hold left";
    widget.ReleaseDisabledHold();
    EXPECT_TRUE(widget.IsThisEnabled());
    widget.ReleaseDisabledHold();  // no hold: nothing happens
    widget.Enable(false);
    EXPECT_FALSE(widget.IsThisEnabled());
  }
}

// The end-of-run save that fails says so, with the file's name.
TEST_F(OptimizationRunTest, AFailedEndOfRunSaveTellsTheUser) {
  fs::create_directory(kStopFile);  // the file cannot be written
  QuadraticRun setup;
  TestWindow window;
  WXMonteCarloObj& panel = PanelOf(setup.optimiser, window);
  RunsEndFirst runsEndFirst;
  RecordingDialogs& dialogs = RecordDialogs();
  ASSERT_TRUE(RunToTheEnd(panel, 300));
  ASSERT_EQ(1, dialogs.Count("message", "Save failed"));
  EXPECT_NE(std::string::npos, dialogs.LastMessage().find("could not be saved to Vesk-LastOptimizationStop.xml"))
      << dialogs.LastMessage();
  EXPECT_TRUE(fs::is_directory(kStopFile));
}
