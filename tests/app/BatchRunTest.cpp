// The batch run and the start-up, in process, on small synthetic objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "TestSupport.h"
#include "app/BatchRun.h"
#include "app/MyApp.h"
#include "refobj/MarvaneException.h"
#include "refobj/optim/MonteCarloObj.h"

using namespace Marvane;
namespace fs = std::filesystem;

namespace {

// One parameter in [0, 10]; counts the optimiser's trials (one random move
// each) and its entries into a run; the cost is constant unless a failure is
// asked for.
class TrialCounter : public RefinableObj {
public:
  // The parameter holds the address of mValue, so the optimiser's moves change this member
  // directly and a counter must stay where it was built.
  explicit TrialCounter(const std::string& name, float cost = 5) : mCost(cost) {
    SetName(name);
    RefinablePar par(name + "_x", &mValue, 0, 10, gParTypeRoot);
    par.AttachClock(GetMasterClock());
    AddPar(par);
  }
  // Counts the call, then leaves the move itself to the base class, so mValue still changes as it
  // would in a real object.
  void RandomMove(float amplitude, const RefParType* type) override {
    ++mTrials;
    RefinableObj::RandomMove(amplitude, type);
  }
  void EnterOptimization(bool allow, bool second) override {
    ++mRuns;
    RefinableObj::EnterOptimization(allow, second);
  }
  // The two flags are tested before the cost is returned, so a broken counter never yields a
  // value. The int stands for exceptions that carry no text.
  float EvalLogLikelihood() const override {
    if (mThrowMarvane) throw MarvaneException("TrialCounter::EvalLogLikelihood(): broken " + GetName());
    if (mThrowInt) throw 7;
    return mCost;
  }
  float mValue = 4;
  float mCost;
  long mTrials = 0;
  int mRuns = 0;
  bool mThrowMarvane = false;
  bool mThrowInt = false;
};

// Two optimisers, each refining its own counter; both are removed from the
// global registry when the test ends.
struct TwoOptimizers {
  // The counters are declared before the optimisers that refine them. Members are destroyed in
  // reverse order, so both optimisers are gone before the objects they refer to.
  TrialCounter a{"CounterA"}, b{"CounterB"};
  std::unique_ptr<MonteCarloObj> first, second;
  explicit TwoOptimizers(bool annealing) {
    // First is made before Second, and the tests below rely on that order: the shared budget is
    // offered to First, and so to counter a, before Second gets what is left.
    first = std::make_unique<MonteCarloObj>(std::string("First"));
    second = std::make_unique<MonteCarloObj>(std::string("Second"));
    // Without this call the optimisers keep their default algorithm, which the tests count on
    // being parallel tempering.
    for (MonteCarloObj* o : {first.get(), second.get()})
      if (annealing) o->SetSimulatedAnnealing(MonteCarloObj::kSmart, 1, 1e-6f, MonteCarloObj::kExponential, 8, 0.125f);
    first->AddRefinedObject(a);
    second->AddRefinedObject(b);
  }
};

} // namespace

// The budget is passed by reference and shared by all runs of all optimisers. With 500 trials and
// tempering, the first run needs two cycles of 300, so a makes 600 trials, 500 - 600 = -100 is
// left, and b makes none.
TEST(RunOptimizationObjects, OneBudgetForFiveRunsOfEveryObject) {
  struct Case {
    bool annealing;
    long budget;
    long trialsOfA, trialsOfB, left;
  };
  // Parallel tempering rounds up to whole cycles of 300; annealing is exact.
  const Case cases[] = {
      {false, 500, 600, 0, -100},
      {false, 300, 300, 0, 0},
      {true, 500, 500, 0, 0},
      {true, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    MarvaneTest::CoutCapture quiet;
    TwoOptimizers setup(c.annealing);
    long budget = c.budget;
    // A final cost of 0 is never reached by the constant cost 5, so only the budget limits the
    // trials here.
    RunOptimizationObjects(budget, true, 0);
    EXPECT_EQ(c.trialsOfA, setup.a.mTrials) << c.budget;
    EXPECT_EQ(c.trialsOfB, setup.b.mTrials) << c.budget;
    EXPECT_EQ(c.left, budget) << c.budget;
    // Every object is entered five times even when the budget was used up in the first run; those
    // later runs just make no trials.
    EXPECT_EQ(5, setup.a.mRuns);
    EXPECT_EQ(5, setup.b.mRuns);
  }
}

TEST(RunOptimizationObjects, FinalCostEndsRunsEarlySoLaterRunsGetTheRest) {
  MarvaneTest::CoutCapture quiet;
  {
    // The inner block takes these two optimisers out of the global registry before the annealing
    // pair is made. Otherwise the second call would run them as well and spend part of its budget
    // on them.
    TwoOptimizers tempering(false);
    long budget = 1000;
    // The constant cost 5 is below the final cost from the start: one cycle a run.
    RunOptimizationObjects(budget, true, 10);
    // Each run stops after one cycle of 300, so the budget goes 1000, 700, 400, 100, -200: four
    // runs make 1200 trials and the fifth makes none.
    EXPECT_EQ(1200, tempering.a.mTrials);
    EXPECT_EQ(0, tempering.b.mTrials);
    EXPECT_EQ(-200, budget);
  }
  TwoOptimizers annealing(true);
  long budget = 7;
  RunOptimizationObjects(budget, true, 10);
  EXPECT_EQ(5, annealing.a.mTrials);  // one trial a run
  EXPECT_EQ(2, annealing.b.mTrials);  // what the first object left
  EXPECT_EQ(0, budget);
}

// Only a budget that is 0 at the call skips the runs. One that falls to 0 on the way, as in the
// 300-trial case above, still lets the remaining runs be entered.
TEST(RunOptimizationObjects, ZeroBudgetMakesNoRunNegativeBudgetRunsWithoutTrials) {
  MarvaneTest::CoutCapture quiet;
  TwoOptimizers setup(false);
  long budget = 0;
  RunOptimizationObjects(budget, true, 0);
  EXPECT_EQ(0, setup.a.mRuns);
  EXPECT_EQ(0, setup.b.mRuns);
  // The first call left all counters at 0, so the same objects serve again and the five runs
  // counted below all belong to this call.
  budget = -5;
  RunOptimizationObjects(budget, true, 0);
  EXPECT_EQ(5, setup.a.mRuns);
  EXPECT_EQ(5, setup.b.mRuns);
  EXPECT_EQ(0, setup.a.mTrials + setup.b.mTrials);
  EXPECT_EQ(-5, budget);
}

TEST(RunBatch, WritesTheOutputFileAndSaysBye) {
  TwoOptimizers setup(false);
  StartupSettings settings;
  // Exactly one tempering cycle, so a makes 300 trials with nothing rounded up.
  settings.mTrialCount = 300;
  settings.mSilent = true;
  settings.mOutputFileName = "result.xml";
  // The capture starts after the optimisers are built, so the exact comparison below sees only
  // what RunBatch prints.
  MarvaneTest::CoutCapture out;
  EXPECT_EQ(0, RunBatch(settings));
  EXPECT_EQ("End of Vesk execution. Bye !\n", out.str());
  EXPECT_EQ(300, setup.a.mTrials);
  const std::string saved = MarvaneTest::ReadFile("result.xml");
  EXPECT_NE(std::string::npos, saved.find("<GlobalOptimObj Name=\"First\">"));
  EXPECT_NE(std::string::npos, saved.find("<GlobalOptimObj Name=\"Second\">"));
}

// Kinds 0 and 1 break the cost of b, kind 2 the output path. First uses up the 300 trials, yet the
// error of CounterB still surfaces, because Second's runs are entered and its cost is evaluated
// without any trial.
TEST(RunBatch, AFailingRunEndsWithOneLineAndStatus1) {
  for (int kind = 0; kind < 3; ++kind) {
    TwoOptimizers setup(false);
    if (kind == 0) setup.b.mThrowMarvane = true;
    if (kind == 1) setup.b.mThrowInt = true;
    StartupSettings settings;
    settings.mTrialCount = 300;
    settings.mSilent = true;
    settings.mOutputFileName = "result.xml";
    if (kind == 2) settings.mOutputFileName = "missing/dir/result.xml";
    MarvaneTest::CoutCapture out;
    EXPECT_EQ(1, RunBatch(settings)) << kind;
    const std::string text = out.str();
    EXPECT_EQ(std::string::npos, text.find("Bye")) << kind;
    EXPECT_FALSE(fs::exists("result.xml")) << kind;
    const char* expectedEnd[] = {"Batch run failed: TrialCounter::EvalLogLikelihood(): broken CounterB\n",
                                 "Batch run failed: error code 7\n",
                                 "Batch run failed: cannot write the output file missing/dir/result.xml\n"};
    // Stops the test when the output is too short; the unsigned subtraction in the next line would
    // otherwise wrap around and substr would throw.
    ASSERT_GE(text.size(), std::string(expectedEnd[kind]).size());
    EXPECT_EQ(expectedEnd[kind], text.substr(text.size() - std::string(expectedEnd[kind]).size())) << text;
    // Every failure printed its message and saved the environment first.
    EXPECT_NE(std::string::npos, text.find("Attempting to save Marvane environment to file:")) << kind;
    // The three kinds share one working directory, so the saved environment and any other file are
    // removed before the next kind checks what exists.
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
  }
}

TEST(RunBatch, StandardExceptionsAreReportedLikeTheLibrarysOwn) {
  MarvaneTest::CoutCapture out;
  const std::string message = ReportCaughtException(std::make_exception_ptr(std::runtime_error("disk on fire")));
  EXPECT_EQ("disk on fire", message);
  EXPECT_NE(std::string::npos, out.str().find("  Message: disk on fire\n"));
}

// With -n 0 no run can move the parameter, so a changed value can only come from --randomize.
// Without that option the loop goes through all 20 start-ups, and each must leave the value at 4.
TEST(RunStartup, RandomizeSetsStartingValuesBeforeTheRuns) {
  for (bool randomize : {false, true}) {
    TrialCounter counter("Randomized");
    counter.mValue = 4;
    MonteCarloObj optimizer(std::string("Shaker"));
    optimizer.AddRefinedObject(counter);
    std::vector<const char*> argv = {"vesk", "--nogui", "-n", "0", "--silent"};
    if (randomize) argv.push_back("--randomize");
    StartupSettings settings;
    MarvaneTest::CoutCapture out;
    // Random starting values: one of 20 draws at most may hit 4 itself.
    bool moved = false;
    for (int attempt = 0; attempt < 20 && !moved; ++attempt) {
      const StartupOutcome outcome = RunStartup(static_cast<int>(argv.size()), argv.data(), settings);
      EXPECT_TRUE(outcome.mEndProcess);
      EXPECT_EQ(0, outcome.mExitCode);
      EXPECT_EQ(0, counter.mRuns);  // a budget of 0 makes no run
      moved = counter.mValue != 4;
      EXPECT_GE(counter.mValue, 0);
      EXPECT_LE(counter.mValue, 10);
    }
    EXPECT_EQ(randomize, moved);
    EXPECT_EQ(randomize, settings.mRandomize);
  }
}

// Without --nogui the process is to go on, but the settings are filled all the same and no output
// file is written. The last argument, which is no option, does not end the start-up.
TEST(RunStartup, GuiModeGoesOnToTheGuiStartUp) {
  const char* argv[] = {"vesk", "-o", "out.xml", "-n", "5", "bare"};
  StartupSettings settings;
  MarvaneTest::CoutCapture out;
  const StartupOutcome outcome = RunStartup(6, argv, settings);
  EXPECT_FALSE(outcome.mEndProcess);
  EXPECT_TRUE(settings.mGuiMode);
  EXPECT_EQ(5, settings.mTrialCount);
  EXPECT_EQ("out.xml", settings.mOutputFileName);
  EXPECT_FALSE(fs::exists("out.xml"));
}

TEST(CreateApplication, MakesTheApplicationObject) {
  // The caller owns the returned object, and the unique_ptr deletes it.
  std::unique_ptr<MyApp> app(CreateApplication());
  ASSERT_NE(nullptr, app);
  EXPECT_EQ(0, app->OnExit());
}
