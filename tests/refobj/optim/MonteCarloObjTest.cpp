/*
 * The tests run MonteCarloObj on small objects with known costs and check trial counts, printed
 * messages, files and the configuration left behind. Most runs follow one pattern: add objects,
 * seed the random generator, call RunOptimization with a count that it lowers in place, then
 * compare. Probes called during a cost evaluation record the temperature, amplitude and world in
 * use at that moment. Annealing is checked trial by trial, while tempering works in cycles of 300
 * trials, ten for each of 30 worlds. The runs share global state: the random generator, std::cout,
 * the chronometer source, the twin factory, the stop of every run and the working directory. Tests
 * that change such state put it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iomanip>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "TestSupport.h"
#include "WellObjective.h"
#include "refobj/MarvaneException.h"
#include "refobj/Random.h"
#include "refobj/optim/MonteCarloObj.h"
#include "xml/SaveAll.h"
#include "xml/XMLZynTag.h"

using namespace Marvane;
using MarvaneTest::Constant;
using MarvaneTest::CoutCapture;
using MarvaneTest::Well;
namespace fs = std::filesystem;

namespace {

// Splits at newlines and drops them. A final newline adds no empty line, so lines.back() is the
// last line with text, while a last line without a newline is still returned.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream is(text);
  for (std::string line; std::getline(is, line);) lines.push_back(line);
  return lines;
}

// The pattern must match a whole line, not a part of it, so trailing blanks in a message have to
// appear in the pattern too.
long CountMatches(const std::vector<std::string>& lines, const std::string& pattern) {
  const std::regex re(pattern);
  long n = 0;
  for (const std::string& line : lines) n += std::regex_match(line, re) ? 1 : 0;
  return n;
}

// Lists names in the current directory, where the runs write their files. The order is that of the
// directory iterator, so callers should not depend on which match comes first.
std::vector<std::string> FilesMatching(const std::string& pattern) {
  const std::regex re(pattern);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("."))
    if (std::regex_match(entry.path().filename().string(), re)) names.push_back(entry.path().filename().string());
  return names;
}

// A chronometer source that advances one second per reading.
std::atomic<int64_t> gFakeSeconds{0};
// The counter is raised before it is used, so the first reading after a reset is 1 s. The counter
// is atomic because the source may be read from whichever thread runs the optimiser.
Chronometer::Clocks FakeClocks() {
  const int64_t s = ++gFakeSeconds;
  return {s * 1000, s};
}
// Installs the fake source for one scope. The counter is reset first so that expected times can be
// written as plain numbers, and the destructor puts the normal source back even when an assertion
// leaves the test early.
struct FakeTime {
  FakeTime() {
    gFakeSeconds = 0;
    Chronometer::SetSource(&FakeClocks);
  }
  ~FakeTime() { Chronometer::SetSource(nullptr); }
};

// Gives up after 5000 waits of about 1 ms without reporting it, so that a run which never starts
// cannot hang the test. Callers find out through their own expectations.
void WaitUntilRunning(const OptimizationObj& opt) {
  for (int i = 0; i < 5000 && !opt.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Selects annealing with exponential schedules, temperature 10 to 0.001 and amplitude 8 to 0.125.
// It returns its argument so that a call can be chained, for instance to override the algorithm.
MonteCarloObj& Annealing(MonteCarloObj& opt) {
  opt.SetSimulatedAnnealing(MonteCarloObj::kExponential, 10, 1e-3f, MonteCarloObj::kExponential, 8, 0.125f);
  return opt;
}

} // namespace

// ---------------------------------------------------------------- set-up

TEST(MonteCarloObj, DefaultsOfBothConstructors) {
  // A named optimiser enters the global list. It defaults to tempering (choice 1) with a smart
  // temperature and an exponential amplitude schedule, and its current cost is -1 until a run sets
  // it.
  MonteCarloObj named("Named");
  EXPECT_EQ("MonteCarloObj", named.GetClassName());
  EXPECT_EQ(1.f, named.GetTemperatureMax());
  EXPECT_EQ(1e-6f, named.GetTemperatureMin());
  EXPECT_EQ(8.f, named.GetAmplitudeMax());
  EXPECT_EQ(0.125f, named.GetAmplitudeMin());
  EXPECT_EQ(1, named.GetAlgorithmOption().GetChoice());
  EXPECT_EQ(4, named.GetTemperatureScheduleOption().GetChoice());
  EXPECT_EQ(3, named.GetAmplitudeScheduleOption().GetChoice());
  EXPECT_EQ(0, named.GetHistoryOption().GetChoice());
  EXPECT_EQ(0, named.GetSaveOption().GetChoice());
  EXPECT_EQ(-1, named.GetCurrentCost());
  EXPECT_EQ(0, named.GetNbTrialRetry());
  EXPECT_EQ(0, named.GetMaxNbTrialSinceBest());
  EXPECT_EQ("GlobalOptim_history.out", named.GetHistoryFileName());
  EXPECT_GE(gOptimizationObjList.Find(&named), 0);

  // The flag true marks an optimiser for internal use: it has no name, narrower temperature
  // limits, and stays out of the global list. With false it is listed like a named one.
  MonteCarloObj internal(true);
  EXPECT_EQ("", internal.GetName());
  EXPECT_EQ(0.03f, internal.GetTemperatureMax());
  EXPECT_EQ(0.003f, internal.GetTemperatureMin());
  EXPECT_EQ(16.f, internal.GetAmplitudeMax());
  EXPECT_EQ(0.125f, internal.GetAmplitudeMin());
  EXPECT_EQ(1, internal.GetAlgorithmOption().GetChoice());
  EXPECT_EQ(-1, gOptimizationObjList.Find(&internal));
  MonteCarloObj listed(false);
  EXPECT_GE(gOptimizationObjList.Find(&listed), 0);
  {
    // C++ prefers converting a pointer to bool over building a std::string from it. Without a
    // constructor taking const char*, this call would choose the bool one and make an unnamed,
    // unlisted optimiser.
    MonteCarloObj literal("Literal");  // a string literal is a name, not the internal-use flag
    EXPECT_EQ("Literal", literal.GetName());
    EXPECT_GE(gOptimizationObjList.Find(&literal), 0);
  }
  // The block above has ended, so the destructor must have taken the optimiser off the list. An
  // entry left there would refer to a destroyed object.
  for (long i = 0; i < gOptimizationObjList.GetCount(); ++i)
    EXPECT_NE("Literal", gOptimizationObjList.Get(i).GetName());
}

// The XML element stores options by name together with the choice index and its text. Renaming an
// option or reordering its choices would therefore change what saved files mean, so both are
// pinned here.
TEST(MonteCarloObj, OptionNamesAndChoices) {
  MonteCarloObj opt("Opt");
  EXPECT_EQ("Algorithm", opt.GetAlgorithmOption().GetName());
  EXPECT_EQ("Simulated Annealing", opt.GetAlgorithmOption().GetChoiceName(0));
  EXPECT_EQ("Parallel Tempering", opt.GetAlgorithmOption().GetChoiceName(1));
  EXPECT_EQ("Temperature Schedule", opt.GetTemperatureScheduleOption().GetName());
  EXPECT_EQ("Displacement Amplitude Schedule", opt.GetAmplitudeScheduleOption().GetName());
  const char* schedules[] = {"Constant", "Boltzmann", "Cauchy", "Exponential", "Smart"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(schedules[i], opt.GetTemperatureScheduleOption().GetChoiceName(i));
    EXPECT_EQ(schedules[i], opt.GetAmplitudeScheduleOption().GetChoiceName(i));
  }
  EXPECT_EQ("Save evolution of all parameters (for tests ONLY!!!)", opt.GetHistoryOption().GetName());
  const char* history[] = {"No (highly recommended)", "Every new best configuration", "Every accepted configuration",
                           "Every configuration"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(history[i], opt.GetHistoryOption().GetChoiceName(i));
}

TEST(MonteCarloObj, SettingsOperations) {
  MonteCarloObj opt("Opt");
  // After the two schedules with their limits come the trials before a restart, the cost that
  // makes a restart needless, and the trials allowed since the last best.
  opt.SetSimulatedAnnealing(2, 5, 0.5f, 1, 4, 0.25f, 100, 2.5f, 50);
  EXPECT_EQ(0, opt.GetAlgorithmOption().GetChoice());
  EXPECT_EQ(2, opt.GetTemperatureScheduleOption().GetChoice());
  EXPECT_EQ(1, opt.GetAmplitudeScheduleOption().GetChoice());
  EXPECT_EQ(5.f, opt.GetTemperatureMax());
  EXPECT_EQ(0.5f, opt.GetTemperatureMin());
  EXPECT_EQ(4.f, opt.GetAmplitudeMax());
  EXPECT_EQ(0.25f, opt.GetAmplitudeMin());
  EXPECT_EQ(100, opt.GetNbTrialRetry());
  EXPECT_EQ(2.5f, opt.GetMinCostRetry());
  EXPECT_EQ(50, opt.GetMaxNbTrialSinceBest());
  // This call has no retry arguments, so the values 100 and 50 given to the annealing set-up must
  // survive the change of algorithm.
  opt.SetParallelTempering(3, 2, 0.1f, 4, 6, 0.5f);
  EXPECT_EQ(1, opt.GetAlgorithmOption().GetChoice());
  EXPECT_EQ(3, opt.GetTemperatureScheduleOption().GetChoice());
  EXPECT_EQ(4, opt.GetAmplitudeScheduleOption().GetChoice());
  EXPECT_EQ(2.f, opt.GetTemperatureMax());
  EXPECT_EQ(0.5f, opt.GetAmplitudeMin());
  EXPECT_EQ(100, opt.GetNbTrialRetry());  // kept
  EXPECT_EQ(50, opt.GetMaxNbTrialSinceBest());
  // Schedule choices run from 0 to 4, so 5 is the first value out of range.
  EXPECT_THROW(opt.SetParallelTempering(5, 2, 0.1f, 4, 6, 0.5f), MarvaneException);
}

namespace {
// Counts the moves actually made. A second visit within the same trial finds the object already
// marked as moved and is not counted.
class CountingWell : public Well {
public:
  using Well::Well;
  void RandomMove(float amplitude, const RefParType* type) override {
    if (!IsRandomlyMoved()) ++mMoves;
    RefinableObj::RandomMove(amplitude, type);
  }
  int mMoves = 0;
};
} // namespace

// The shared object can be reached through both a and b. Moving it once for each parent would
// double its displacement in a trial.
TEST(MonteCarloObj, MutateConfigurationMovesASharedSubObjectOncePerTrial) {
  MonteCarloObj opt("Opt");
  Well a("a"), b("b");
  CountingWell shared("shared", 1);
  a.AddSubObject(shared);
  b.AddSubObject(shared);
  opt.AddRefinedObject(a);
  opt.AddRefinedObject(b);
  Annealing(opt);
  long n = 0;
  // MutateConfiguration is called directly below and needs a prepared optimiser. A run of zero
  // trials does that preparation without moving anything.
  opt.RunOptimization(n, true);  // prepares the lists and sets the amplitude
  // Before the first trial the amplitude is the geometric mean of its limits: sqrt(0.125 * 8) = 1.
  EXPECT_FLOAT_EQ(std::sqrt(0.125f * 8), opt.GetCurrentAmplitude());
  shared.mMoves = 0;
  const float before = a.mValues[0];
  opt.MutateConfiguration();
  opt.MutateConfiguration();
  // Two trials give two moves. Four would mean that each parent had moved the shared object
  // separately.
  EXPECT_EQ(2, shared.mMoves);
  EXPECT_NE(before, a.mValues[0]);
}

// ---------------------------------------------------------------- trial counting

TEST(MonteCarloObj, AnnealingCountsTrialsDownInPlace) {
  // Each pair is the count asked for and the count left. A negative count is not touched: -5 stays
  // -5 and no trial is made.
  const long cases[][2] = {{1000, 0}, {1, 0}, {0, 0}, {-5, -5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    MonteCarloObj opt("Opt");
    Annealing(opt);
    Well a("a");
    opt.AddRefinedObject(a);
    SeedRandom(1);
    long n = c[0];
    opt.RunOptimization(n, true);
    EXPECT_EQ(c[1], n);
    const long made = std::max(0L, c[0]);
    // The annealing counter stands at the number of the next trial, so it ends one above the
    // trials made: 1001 after 1000 trials, and 1 when there were none.
    EXPECT_EQ(made + 1, opt.GetTrialCount());
    EXPECT_EQ(made + 2, a.mEvalCount);  // start, one per trial, end
    EXPECT_EQ(1, a.mEnterCount);
    EXPECT_EQ(1, a.mLeaveCount);
    EXPECT_FALSE(a.IsInOptimization());
    EXPECT_FALSE(opt.IsRunning());
  }
}

// Tempering does not stop inside a cycle of 300, so the remaining count can become negative: 1
// leaves 1 - 300 = -299, and 301 needs two cycles and leaves 301 - 600 = -299.
TEST(MonteCarloObj, TemperingMakesWholeCycles) {
  const long cases[][2] = {{1, -299}, {300, 0}, {301, -299}, {600, 0}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    MonteCarloObj opt("Opt");
    Well a("a");
    opt.AddRefinedObject(a);
    SeedRandom(1);
    long n = c[0];
    opt.RunOptimization(n, true);
    EXPECT_EQ(c[1], n);
    // The difference is the number of trials made. Unlike in annealing, the tempering counter
    // equals it exactly. The two further evaluations are those at the start and at the end.
    EXPECT_EQ(c[0] - c[1], opt.GetTrialCount());
    EXPECT_EQ(c[0] - c[1] + 2, a.mEvalCount);
  }
}

TEST(MonteCarloObj, NoTrialStillEndsWithTheStartingConfiguration) {
  MonteCarloObj opt("Opt");
  Annealing(opt);
  Well a("a", 2, 7.f);
  opt.AddRefinedObject(a);
  CoutCapture out;
  long n = 0;
  opt.RunOptimization(n, false);
  // With no trial the start is also the best configuration, so the object keeps 7 and the cost is
  // still evaluated. The elapsed time is printed even then.
  EXPECT_EQ(7.f, a.mValues[0]);
  EXPECT_FLOAT_EQ(a.CostOf(a.mValues.data()), opt.GetCurrentCost());
  const auto lines = Lines(out.str());
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex("Elapsed time : \\d+\\.\\d\\d s\\."))) << lines.back();
}

TEST(MonteCarloObj, StopRequestedFromAnotherThread) {
  for (long algorithm : {0L, 1L}) {
    SCOPED_TRACE(algorithm);
    MonteCarloObj opt("Opt");
    opt.GetAlgorithmOption().SetChoice(algorithm);
    Well a("a");
    opt.AddRefinedObject(a);
    SeedRandom(2);
    // Far more trials than can be made while the test waits, so the run can end only through the
    // stop request.
    const long asked = 2000000000L;
    long n = asked;
    std::thread run([&] { opt.RunOptimization(n, true); });
    WaitUntilRunning(opt);
    EXPECT_TRUE(opt.IsRunning());
    // Leaves time for some trials, since a stop right at the start might find too few of them
    // made.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    opt.RequestStop();
    run.join();
    // n belongs to the running thread, so it is read only after the join. The request has been
    // cleared by then, otherwise the next run would stop at once.
    EXPECT_FALSE(opt.IsRunning());
    EXPECT_FALSE(opt.IsStopRequested());
    const long made = asked - n;
    EXPECT_GT(made, 0);
    EXPECT_LT(made, asked);
    if (algorithm == 0) {
      EXPECT_EQ(made + 1, opt.GetTrialCount());
    } else {
      EXPECT_EQ(made, opt.GetTrialCount());
      // A stop is honoured between cycles, so tempering leaves a whole number of them.
      EXPECT_EQ(0, made % 300);
    }
    EXPECT_EQ(1, a.mLeaveCount);
  }
}

// The stop of every run (what an interrupting signal asks for) ends two runs
// going on at once, and every run started before it is cleared after its
// first trial (annealing) or cycle (tempering); an internal optimiser, part of
// one trial of another run, makes all of its trials.
TEST(MonteCarloObj, StopOfEveryRunEndsTheRunsGoingOnAndThoseStartedUntilItIsCleared) {
  // The stop is shared by the optimisers of the whole process and outlasts the runs it ends.
  // Clearing it in a destructor keeps a failed assertion here from cutting short the runs of later
  // tests.
  struct StopCleared {
    ~StopCleared() { OptimizationObj::ClearStopOfEveryRun(); }
  } cleared;
  // The first optimiser keeps the default tempering and the second uses annealing, so one request
  // has to end both kinds of run while they go on in parallel.
  MonteCarloObj first("First"), second("Second");
  Annealing(second);
  Well a("a"), b("b");
  first.AddRefinedObject(a);
  second.AddRefinedObject(b);
  const long asked = 2000000000L;
  long n1 = asked, n2 = asked;
  std::thread run1([&] { first.RunOptimization(n1, true); });
  std::thread run2([&] { second.RunOptimization(n2, true); });
  WaitUntilRunning(first);
  WaitUntilRunning(second);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(OptimizationObj::IsStopOfEveryRunRequested());
  OptimizationObj::RequestStopOfEveryRun();
  run1.join();
  run2.join();
  EXPECT_LT(asked - n1, asked);
  EXPECT_LT(asked - n2, asked);
  EXPECT_EQ(0, (asked - n1) % 300);
  EXPECT_TRUE(OptimizationObj::IsStopOfEveryRunRequested()) << "a run's end leaves it";

  for (long algorithm : {0L, 1L}) {
    MonteCarloObj later("Later");
    later.GetAlgorithmOption().SetChoice(algorithm);
    Well c("c");
    later.AddRefinedObject(c);
    long n = 100000;
    later.RunOptimization(n, true);
    // The stop is tested after the work, not before it: a run started while the stop is set still
    // makes one annealing trial or one cycle of 300.
    EXPECT_EQ(algorithm == 0 ? 1 : 300, 100000 - n) << algorithm;
  }
  MonteCarloObj internal(true);
  Annealing(internal);
  Well d("d");
  internal.AddRefinedObject(d);
  // All 5000 trials are made although the stop is still set. Ending early would leave the trial of
  // the enclosing run with a half-finished inner optimisation.
  long n = 5000;
  internal.RunOptimization(n, true);
  EXPECT_EQ(0, n) << "an internal optimiser goes on";

  OptimizationObj::ClearStopOfEveryRun();
  MonteCarloObj after("After");
  Annealing(after);
  Well e("e");
  after.AddRefinedObject(e);
  // Annealing with the same count as the internal run, now with the stop cleared: an ordinary
  // optimiser makes all of its trials again.
  n = 5000;
  after.RunOptimization(n, true);
  EXPECT_EQ(0, n);
}

TEST(MonteCarloObj, TargetCostEndsTheRun) {
  for (long algorithm : {0L, 1L}) {
    SCOPED_TRACE(algorithm);
    MonteCarloObj opt("Opt");
    // For tempering, the annealing set-up is replaced on the next line by a smart temperature
    // schedule with a maximum of 1.
    Annealing(opt).GetAlgorithmOption().SetChoice(algorithm);
    if (algorithm == 1) opt.SetParallelTempering(MonteCarloObj::kSmart, 1, 1e-6f, MonteCarloObj::kExponential, 8, 0.125f);
    Well a("a");
    opt.AddRefinedObject(a);
    SeedRandom(4);
    const long asked = 1000000;
    long n = asked;
    opt.RunOptimization(n, true, 0.5f);
    EXPECT_LT(opt.GetBestCost(), 0.5f);
    // The cost is computed again from the object's values, which shows that the run left the best
    // configuration applied and not merely the last one tried.
    EXPECT_FLOAT_EQ(opt.GetBestCost(), a.CostOf(a.mValues.data()));
    const long made = asked - n;
    EXPECT_LT(made, asked);
    if (algorithm == 1) {
      EXPECT_EQ(0, made % 300);
    }
  }
}

TEST(MonteCarloObj, TimeLimitAndLastRunDuration) {
  FakeTime fake;  // one second per reading of the run's chronometer
  MonteCarloObj opt("Opt");
  Annealing(opt);
  Well a("a");
  opt.AddRefinedObject(a);
  long n = 1000;
  // The fourth argument is the time limit in seconds. A target cost of 0 is passed before it.
  opt.RunOptimization(n, true, 0, 5.5f);
  // Start reads 1 s; each stop test reads once: the sixth trial sees 6 s.
  EXPECT_EQ(1000 - 6, n);
  // The end of the run takes one more reading after the stop test. That is reading 8, less the
  // first at 1 s, hence 7 s.
  EXPECT_FLOAT_EQ(7.f, opt.GetLastRunSeconds());

  gFakeSeconds = 0;
  opt.GetAlgorithmOption().SetChoice(1);
  n = 1000;
  // A limit passed in the middle of a cycle does not break it off: the time is compared after 300
  // trials, when at least 1 s has gone by.
  opt.RunOptimization(n, true, 0, 0.5f);
  EXPECT_EQ(1000 - 300, n);  // the first cycle's stop test already exceeds the limit
  n = 10;
  opt.RunOptimization(n, true, 0, 0);  // 0: no limit
  // The single cycle is completed: 10 - 300 = -290. Had 0 been taken as a real limit, this count
  // could not tell, because one cycle is made in either case.
  EXPECT_EQ(-290, n);
}

// ---------------------------------------------------------------- messages

TEST(MonteCarloObj, AnnealingMessages) {
  MonteCarloObj opt("Opt");
  Annealing(opt);
  Well a("a", 2);
  opt.AddRefinedObject(a);
  SeedRandom(9);
  CoutCapture out;
  // A progress line is printed every 3000 trials, so 6000 gives exactly two, at trials 3000 and
  // 6000.
  long n = 6000;
  opt.RunOptimization(n, false);
  const auto lines = Lines(out.str());
  ASSERT_GT(lines.size(), 6u);
  EXPECT_EQ("Refinable Object:, with 2 parameters", lines[0]);
  EXPECT_EQ(1, CountMatches(lines, "Starting Simulated Annealing Optimization"));
  // Accepts plain and exponent notation with an optional sign, because small temperatures may
  // print as 1e-05 in the default notation.
  const std::string num = "-?[0-9.]+(e[-+][0-9]+)?";
  EXPECT_GE(CountMatches(lines, "Trial :\\d+ Temp=" + num + " Mutation Ampl\\.: " + num + " NEW Best Cost=" + num), 1);
  EXPECT_EQ(1, CountMatches(lines, "Trial :3000 Temp=" + num + " Mutation Ampl\\.: " + num + " Best Cost=" + num +
                                       " Current Cost=" + num + " Accepting \\d+% moves"));
  EXPECT_EQ(1, CountMatches(lines, "Trial :6000 Temp=.*"));
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex("Elapsed time : \\d+\\.\\d\\d s\\.")));
}

TEST(MonteCarloObj, MessagesUseTheDefaultNotationAndLeaveTheStreamAsItWas) {
  MonteCarloObj opt("Opt");
  // Constant schedules use the minimum limit, set equal to the maximum here, so the printed
  // temperature and amplitude are known in advance: 0.5 and 1.
  opt.SetSimulatedAnnealing(MonteCarloObj::kConstant, 0.5f, 0.5f, MonteCarloObj::kConstant, 1, 1);
  Well a("a", 1);
  opt.AddRefinedObject(a);
  CoutCapture out;
  // In fixed notation with three decimals the temperature would print as 0.500. The message must
  // show 0.5 and still leave these settings in force for the caller.
  std::cout.setf(std::ios::fixed, std::ios::floatfield);
  std::cout.precision(3);
  long n = 3000;
  opt.RunOptimization(n, false);
  EXPECT_TRUE(std::cout.flags() & std::ios::fixed);
  EXPECT_EQ(3, std::cout.precision());
  // std::cout is shared by the tests in this process, so the settings made above are undone by
  // hand.
  std::cout.unsetf(std::ios::fixed);
  std::cout.precision(6);
  EXPECT_EQ(1, CountMatches(Lines(out.str()), "Trial :3000 Temp=0\\.5 Mutation Ampl\\.: 1 Best Cost=.*"));
}

TEST(MonteCarloObj, AnnealingStopMessage) {
  MonteCarloObj opt("Opt");
  Annealing(opt);
  Well a("a");
  opt.AddRefinedObject(a);
  CoutCapture out;
  long n = 100000;
  // The target is tested after a trial, not before the first one, so exactly one trial is made.
  opt.RunOptimization(n, false, 1000.f);  // the start is already below the target
  EXPECT_EQ(100000 - 1, n);
  EXPECT_NE(std::string::npos, out.str().find("\n\n\nRefinement Stopped.\n"));
}

TEST(MonteCarloObj, TemperingMessages) {
  MonteCarloObj opt("Opt");
  Well a("a", 2);
  opt.AddRefinedObject(a);
  SeedRandom(9);
  CoutCapture out;
  long n = 3000;
  // The messages expected at trial 3000 need all ten cycles, so with this seed the target 0.01
  // must not be reached in an earlier one.
  opt.RunOptimization(n, false, 0.01f);
  const auto lines = Lines(out.str());
  EXPECT_EQ(1, CountMatches(lines, "Starting Parallel Tempering Optimization"));
  // Each free parameter forms a gene group of its own here, numbered from 1 in the order of the
  // parameter list.
  EXPECT_EQ(1, CountMatches(lines, "Gene Group:1 :a_x0 : .*"));
  EXPECT_EQ(1, CountMatches(lines, "Gene Group:2 :a_x1 : .*"));
  const std::string num = "-?[0-9.]+(e[-+][0-9]+)?";
  EXPECT_GE(CountMatches(lines, "->Trial :\\d+ World=\\d+ Temp=" + num + " Mutation Ampl\\.: " + num +
                                    " NEW Best Cost=" + num),
            1);
  // The report covers the 30 worlds once each: one line with the costs per object, and one with
  // the state of the world.
  EXPECT_EQ(30, CountMatches(lines, "   World :\\d+:a\\(LLK=" + num + ", w=1\\)  "));
  EXPECT_EQ(30, CountMatches(lines, "   World :\\d+ Temp\\.: " + num + " Mutation Ampl\\.: " + num +
                                        " Current Cost=" + num + " Accepting \\d+% moves "));
  EXPECT_EQ(1, CountMatches(lines, "Trial :3000 Best Cost=" + num + " Elapsed time : \\d+\\.\\d\\d s\\."));
  EXPECT_EQ(1, CountMatches(lines, "Overall cost:" + num + "\\(" + num + "\\)"));
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex("Elapsed time : \\d+\\.\\d\\d s\\.")));
  // At the end the best configuration is applied and its cost becomes the current one.
  EXPECT_FLOAT_EQ(opt.GetBestCost(), opt.GetCurrentCost());
  // Each world index appears once among the state lines.
  std::set<int> worlds;
  const std::regex state("   World :(\\d+) Temp\\..*");
  for (const auto& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, state)) worlds.insert(std::stoi(m[1]));
  }
  EXPECT_EQ(30u, worlds.size());
}

TEST(MonteCarloObj, TemperingStopMessage) {
  MonteCarloObj opt("Opt");
  Well a("a");
  opt.AddRefinedObject(a);
  CoutCapture out;
  long n = 100000;
  opt.RunOptimization(n, false, 1000.f);
  // The target is tested once per cycle, so even a start far below it costs 300 trials.
  EXPECT_EQ(100000 - 300, n);
  std::ostringstream best;
  // The expected number is written through a fresh stream, so the message must use default
  // notation with six digits as well.
  best << opt.GetBestCost();
  EXPECT_NE(std::string::npos, out.str().find("\n\nRefinement Stopped:" + best.str() + "\n"));
}

TEST(MonteCarloObj, SilentRunsWriteNothing) {
  for (long algorithm : {0L, 1L}) {
    MonteCarloObj opt("Opt");
    opt.GetAlgorithmOption().SetChoice(algorithm);
    Well a("a");
    opt.AddRefinedObject(a);
    CoutCapture out;
    // The count passes the report at trial 3000, so silence is checked for progress lines too and
    // not just for the start and the end.
    long n = 3300;
    opt.RunOptimization(n, true);
    EXPECT_EQ("", out.str());
  }
}

// ---------------------------------------------------------------- schedules

namespace {
// What the optimiser uses while a trial's cost is evaluated.
struct TrialRecord {
  // Temperature and amplitude as the optimiser holds them while the cost of one trial is
  // evaluated.
  float temperature;
  float amplitude;
  unsigned context;
};
} // namespace

TEST(MonteCarloObj, AnnealingScheduleValuesAtKnownTrials) {
  const float tMax = 2, tMin = 0.01f, aMax = 8, aMin = 0.5f;
  const long n = 1000;
  const double N = n;
  struct Case {
    long schedule;
    std::function<double(double k, double lo, double hi)> value;
  };
  // k is the trial and N the number of trials in the run, and lo and hi are the limits. The result
  // is not cut to the limits: the Cauchy temperature at trial 1 is 0.01 * 1000 / 1 = 10, although
  // the maximum is 2.
  const Case cases[] = {
      {MonteCarloObj::kConstant, [](double, double lo, double) { return lo; }},
      {MonteCarloObj::kBoltzmann, [N](double k, double lo, double) { return lo * std::log(N) / std::log(k + 1); }},
      {MonteCarloObj::kCauchy, [N](double k, double lo, double) { return lo * N / k; }},
      {MonteCarloObj::kExponential, [N](double k, double lo, double hi) { return hi * std::pow(lo / hi, k / N); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schedule);
    MonteCarloObj opt("Opt");
    opt.SetSimulatedAnnealing(c.schedule, tMax, tMin, c.schedule, aMax, aMin);
    Well a("a");
    opt.AddRefinedObject(a);
    std::map<long, TrialRecord> seen;
    // The key is the trial under evaluation. The start is recorded under 0 and the final
    // evaluation under 1001, so neither overwrites a trial that is checked below.
    a.mProbe = [&] { seen[opt.GetTrialCount()] = {opt.GetCurrentTemperature(), opt.GetCurrentAmplitude(), 0}; };
    SeedRandom(3);
    long count = n;
    opt.RunOptimization(count, true);
    for (long k : {1L, 2L, 300L, 301L, 450L, 601L, 901L, 1000L}) {
      // Schedules are computed at the first trial of each block of 300 and then held. Integer
      // division finds that trial: 450 gives 449 / 300 * 300 + 1 = 301, and 1000 gives 901. The
      // exponential temperature at trial 450 is therefore 2 * 0.005^0.301, about 0.41.
      const double scheduleTrial = double((k - 1) / 300 * 300 + 1);
      EXPECT_FLOAT_EQ(float(c.value(scheduleTrial, tMin, tMax)), seen[k].temperature) << k;
      EXPECT_FLOAT_EQ(float(c.value(scheduleTrial, aMin, aMax)), seen[k].amplitude) << k;
    }
  }
}

TEST(MonteCarloObj, SmartAnnealingSchedulesShareOneAcceptanceRate) {
  // A flat cost: practically every move is accepted, so the rate is about 1.
  for (bool smartAmplitude : {true, false}) {
    SCOPED_TRACE(smartAmplitude);
    MonteCarloObj opt("Opt");
    // The second pass keeps the amplitude constant. The temperatures must be the same in both
    // passes, which would fail if the amplitude schedule used up the acceptance rate before the
    // temperature schedule had read it.
    const long amplitudeSchedule = smartAmplitude ? MonteCarloObj::kSmart : MonteCarloObj::kConstant;
    opt.SetSimulatedAnnealing(MonteCarloObj::kSmart, 2, 0.01f, amplitudeSchedule, 8, 0.5f);
    Constant flat("flat");
    opt.AddRefinedObject(flat);
    std::map<long, TrialRecord> seen;
    flat.mProbe = [&] { seen[opt.GetTrialCount()] = {opt.GetCurrentTemperature(), opt.GetCurrentAmplitude(), 0}; };
    SeedRandom(3);
    long count = 1000;
    opt.RunOptimization(count, true);
    // Trial 1: nothing accepted yet, the start value sqrt(Tmin Tmax) is multiplied by 1.5.
    float t = std::sqrt(0.01f * 2.f) * 1.5f;
    // sqrt(0.02) * 1.5 is about 0.212. Each later block accepts nearly everything, so the
    // temperature is multiplied by 2/3: about 0.141, 0.094 and 0.063.
    EXPECT_FLOAT_EQ(t, seen[1].temperature);
    for (long k : {301L, 601L, 901L}) {
      t = t * 2.f / 3.f;
      EXPECT_FLOAT_EQ(t, seen[k].temperature) << k;
      // 99 trials later the run is still in the same block, so the value must not have changed.
      EXPECT_FLOAT_EQ(t, seen[k + 99].temperature) << k;
    }
    if (smartAmplitude) {
      EXPECT_FLOAT_EQ(1.f, seen[1].amplitude);  // sqrt(0.5 * 8) * 0.5
      // A high acceptance rate calls for wider moves, so the amplitude doubles once per block and
      // arrives at its maximum of 8 at trial 901.
      EXPECT_FLOAT_EQ(2.f, seen[301].amplitude);
      EXPECT_FLOAT_EQ(4.f, seen[601].amplitude);
      EXPECT_FLOAT_EQ(8.f, seen[901].amplitude);
    } else {
      EXPECT_FLOAT_EQ(0.5f, seen[901].amplitude);
    }
  }
}

TEST(MonteCarloObj, UnusableAnnealingValuesBecomeTheNearestLimit) {
  // ln(N) = 0 with N = 1 makes the Boltzmann schedules 0: the minimum limits apply.
  MonteCarloObj opt("Opt");
  opt.SetSimulatedAnnealing(MonteCarloObj::kBoltzmann, 2, 0.01f, MonteCarloObj::kBoltzmann, 8, 0.5f);
  Well a("a");
  opt.AddRefinedObject(a);
  std::map<long, TrialRecord> seen;
  a.mProbe = [&] { seen[opt.GetTrialCount()] = {opt.GetCurrentTemperature(), opt.GetCurrentAmplitude(), 0}; };
  long count = 1;
  opt.RunOptimization(count, true);
  // The fallback stores the limit itself, so an exact comparison is right here.
  EXPECT_EQ(0.01f, seen[1].temperature);
  EXPECT_EQ(0.5f, seen[1].amplitude);
}

namespace {
// Temperatures and amplitudes of the 30 worlds in the first cycle.
std::map<unsigned, TrialRecord> FirstCycleWorlds(long tSchedule, long aSchedule, float startCost,
                                                 float tMax = 2, float tMin = 0.01f, float aMax = 8,
                                                 float aMin = 0.5f) {
  MonteCarloObj opt("Opt");
  opt.SetParallelTempering(tSchedule, tMax, tMin, aSchedule, aMax, aMin);
  Constant flat("flat", startCost);
  opt.AddRefinedObject(flat);
  std::map<unsigned, TrialRecord> worlds;
  // The statistics context is the index of the world being worked on. The ten trials of a world
  // write the same entry, which is harmless because its values do not change within the cycle.
  flat.mProbe = [&] {
    // The final evaluation comes at trial count 300 with the settings left at the end of the run.
    // The test on the count keeps it out of the map.
    if (opt.IsRunning() && opt.GetTrialCount() < 300)
      worlds[opt.GetStatisticsContext()] = {opt.GetCurrentTemperature(), opt.GetCurrentAmplitude(), 0};
  };
  SeedRandom(1);
  // A single cycle ends before a progress report could adapt the worlds, so these are the values
  // given at the start.
  long count = 300;
  opt.RunOptimization(count, true);
  return worlds;
}
} // namespace

TEST(MonteCarloObj, TemperingWorldTemperaturesAndAmplitudes) {
  const float tMax = 2, tMin = 0.01f, aMax = 8, aMin = 0.5f;
  {
    auto w = FirstCycleWorlds(MonteCarloObj::kExponential, MonteCarloObj::kExponential, 5);
    ASSERT_EQ(30u, w.size());
    // The worlds are ordered from hot to cold: world i gets max * (min / max)^(i / 29). World 0
    // has the maximum, world 29 the minimum, and world 10 a temperature of about 0.32.
    EXPECT_FLOAT_EQ(tMax, w[0].temperature);
    EXPECT_FLOAT_EQ(aMax, w[0].amplitude);
    EXPECT_FLOAT_EQ(tMin, w[29].temperature);
    EXPECT_FLOAT_EQ(aMin, w[29].amplitude);
    EXPECT_FLOAT_EQ(float(tMax * std::pow(double(tMin) / tMax, 10 / 29.)), w[10].temperature);
    EXPECT_FLOAT_EQ(float(aMax * std::pow(double(aMin) / aMax, 10 / 29.)), w[10].amplitude);
  }
  for (long schedule : {long(MonteCarloObj::kConstant), long(MonteCarloObj::kSmart)}) {
    auto w = FirstCycleWorlds(schedule, schedule, 50);
    // With the starting cost S, world i gets S / (100 + 30 i): 50 / 100 = 0.5 for world 0, 50 /
    // 400 for world 10 and 50 / 970 for world 29. The constant and smart schedules start from the
    // same values.
    EXPECT_FLOAT_EQ(0.5f, w[0].temperature);  // S / 100
    EXPECT_FLOAT_EQ(50.f / 970, w[29].temperature);
    EXPECT_FLOAT_EQ(50.f / 400, w[10].temperature);
    // The amplitude is the same for the worlds at the start: sqrt(0.5 * 8) = 2.
    EXPECT_FLOAT_EQ(2.f, w[7].amplitude);  // sqrt(Amin Amax)
  }
  {
    // World 0 has no Boltzmann or Cauchy amplitude value: it gets the widest moves.
    auto w = FirstCycleWorlds(MonteCarloObj::kBoltzmann, MonteCarloObj::kCauchy, 5);
    // The Boltzmann temperature of world i is min * ln 30 / ln(i + 1). For world 0 this divides by
    // ln 1 = 0, so the maximum is used instead.
    EXPECT_EQ(tMax, w[0].temperature);
    EXPECT_FLOAT_EQ(float(tMin * std::log(30.) / std::log(6.)), w[5].temperature);
    EXPECT_EQ(aMax, w[0].amplitude);
    // The Cauchy amplitude divides by i and not by i + 1: world 3 gets 0.5 * 29 / 3, about 4.8.
    EXPECT_FLOAT_EQ(float(aMin * 29. / 3), w[3].amplitude);
  }
  {
    auto w = FirstCycleWorlds(MonteCarloObj::kCauchy, MonteCarloObj::kBoltzmann, 5);
    // The Cauchy temperature divides by i + 1, so world 0 has an ordinary value, 0.01 * 30 = 0.3,
    // and needs no fallback.
    EXPECT_FLOAT_EQ(float(tMin * 30. / 1), w[0].temperature);
    EXPECT_FLOAT_EQ(float(tMin * 30. / 13), w[12].temperature);
    EXPECT_EQ(aMax, w[0].amplitude);
    // The Boltzmann amplitude uses ln 29 / ln(i + 1), so world 2 divides by ln 3 and world 0 again
    // falls back to the maximum.
    EXPECT_FLOAT_EQ(float(aMin * std::log(29.) / std::log(3.)), w[2].amplitude);
  }
  {
    // A starting cost of 0 (or below) gives no temperature: the minimum applies.
    for (float start : {0.f, -3.f}) {
      auto w = FirstCycleWorlds(MonteCarloObj::kSmart, MonteCarloObj::kSmart, start);
      for (unsigned i = 0; i < 30; ++i) EXPECT_EQ(tMin, w[i].temperature) << i;
    }
  }
}

namespace {
// An object whose every evaluation costs far more than the last: nothing is accepted.
class Rising : public RefinableObj {
public:
  float EvalLogLikelihood() const override {
    if (mProbe) mProbe();
    // The first evaluation costs 1000 and each later one a million more. The counter is mutable
    // because the evaluation is a const method.
    return 1000.f + 1e6f * float(mCount++);
  }
  mutable long mCount = 0;
  std::function<void()> mProbe;
};
} // namespace

TEST(MonteCarloObj, SmartTemperingAdaptsEachWorldAtTheReport) {
  for (bool acceptAll : {true, false}) {
    SCOPED_TRACE(acceptAll);
    MonteCarloObj opt("Opt");
    opt.SetParallelTempering(MonteCarloObj::kSmart, 2, 0.01f, MonteCarloObj::kSmart, 8, 0.5f);
    Constant flat("flat", 1000.f);
    Rising rising;
    // Indexed by cycle, then by world. The final evaluation at trial count 3300 falls under cycle
    // 11, outside the cycles compared below.
    std::map<long, std::map<unsigned, TrialRecord>> byCycle;
    auto probe = [&] {
      if (opt.IsRunning())
        byCycle[opt.GetTrialCount() / 300][opt.GetStatisticsContext()] = {opt.GetCurrentTemperature(),
                                                                         opt.GetCurrentAmplitude(), 0};
    };
    if (acceptAll) {
      flat.mProbe = probe;
      opt.AddRefinedObject(flat);
    } else {
      rising.mProbe = probe;
      opt.AddRefinedObject(rising);
    }
    SeedRandom(1);
    // Eleven cycles: the report after trial 3000 adapts the worlds, and cycle 10 is the first to
    // run with the new values.
    long count = 3300;
    opt.RunOptimization(count, true);
    for (unsigned i : {0u, 13u, 29u}) {
      const float before = byCycle[9][i].temperature;
      // The temperature is still the starting one in cycle 9, so nothing is adapted between
      // reports. World 0 has 1000 / 100 = 10, above the maximum of 2, which is not applied.
      EXPECT_FLOAT_EQ(1000.f / (100 + 30 * i), before);
      // The factors for an extreme acceptance rate add up to 1/12 when every move is accepted and
      // to 12 when none is: world 0 goes from 10 to about 0.83 or to 120. The amplitude goes from
      // 2 to 4 or to 1.
      const float expected = acceptAll ? before * 2.f / 3.f * 0.5f * 0.25f : before * 1.5f * 2 * 4;
      EXPECT_FLOAT_EQ(expected, byCycle[10][i].temperature) << i;
      EXPECT_FLOAT_EQ(acceptAll ? 4.f : 1.f, byCycle[10][i].amplitude) << i;
    }
  }
}

// ---------------------------------------------------------------- Metropolis test

TEST(MonteCarloObj, EqualCostIsAcceptedUnlessTheDrawIsAtTheTop) {
  const long n = 100000;
  SeedRandom(21);
  long expectedRejections = 0;
  // With equal costs a move is refused only when the draw is one of the topmost values. Counting
  // those draws beforehand gives the exact number of refusals to expect from the same seed.
  for (long i = 0; i < n; ++i) expectedRejections += RandomInt() >= 32766 ? 1 : 0;
  ASSERT_GT(expectedRejections, 0);

  MonteCarloObj opt("Opt");
  opt.SetSimulatedAnnealing(MonteCarloObj::kConstant, 1, 1, MonteCarloObj::kConstant, 1, 1);
  opt.GetHistoryOption().SetChoice(3);
  Constant flat("flat", 5.f);  // no parameter: each trial draws only its Metropolis number
  opt.AddRefinedObject(flat);
  // The same seed again, so trial i of the run uses draw i counted above. One additional draw
  // anywhere in the run would shift the sequence.
  SeedRandom(21);
  long count = n;
  opt.RunOptimization(count, true);
  std::ifstream history("GlobalOptim_history.out");
  std::string line;
  // Skips the header line.
  std::getline(history, line);
  long rejections = 0, lines = 0;
  while (std::getline(history, line)) {
    ++lines;
    // The trial number is followed by world 0 and outcome 0, a refused move.
    rejections += line.find(" 0 0 ") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(n, lines);
  EXPECT_EQ(expectedRejections, rejections);
}

// ---------------------------------------------------------------- reaching the minimum

TEST(MonteCarloObj, BothAlgorithmsFindTheBottomOfTheWell) {
  for (long algorithm : {0L, 1L}) {
    // Several seeds, so that the result does not rest on one lucky sequence.
    for (unsigned seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(std::to_string(algorithm) + " seed " + std::to_string(seed));
      MonteCarloObj opt("Opt");
      if (algorithm == 0) Annealing(opt);
      Well a("a", 4, 9.f);
      opt.AddRefinedObject(a);
      SeedRandom(seed);
      long n = 30000;
      opt.RunOptimization(n, true);
      EXPECT_LT(opt.GetBestCost(), 0.01f);
      // The object must be left in the best configuration found, not in the last one visited.
      EXPECT_FLOAT_EQ(opt.GetBestCost(), a.CostOf(a.mValues.data()));
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(a.mCentres[i], a.mValues[i], 0.1f);
    }
  }
}

TEST(MonteCarloObj, SameSeedSameRun) {
  float results[2][3];
  for (int run = 0; run < 2; ++run) {
    MonteCarloObj opt("Opt");
    Well a("a");
    opt.AddRefinedObject(a);
    SeedRandom(77);
    long n = 3000;
    opt.RunOptimization(n, true);
    for (int i = 0; i < 3; ++i) results[run][i] = a.mValues[i];
  }
  // Compared bit for bit: the seed alone must decide the run, with no influence from the time or
  // from the earlier optimiser.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(results[0][i], results[1][i]);
}

// ---------------------------------------------------------------- going back and restarting

TEST(MonteCarloObj, GoingBackToTheBestKeepsCurrentCostAndLastSetTogether) {
  MonteCarloObj opt("Opt");
  // A hot constant temperature: worse moves are often accepted, so the current
  // configuration drifts away from the best one between new bests.
  opt.SetSimulatedAnnealing(MonteCarloObj::kConstant, 50, 50, MonteCarloObj::kConstant, 4, 4, 0, 0, 40);
  Well a("a", 2);
  opt.AddRefinedObject(a);
  long checks = 0, mismatches = 0;
  // The probe fires while a new trial is being evaluated, before it is accepted or refused. At
  // that moment the last parameter set and the current cost must still describe one and the same
  // configuration, including just after a return to the best one.
  a.mProbe = [&] {
    const long last = opt.GetLastParamSetIndex();
    // Leaves out evaluations outside a run and those made before a parameter set or a trial
    // exists.
    if (!opt.IsRunning() || last < 0 || opt.GetTrialCount() < 1) return;
    const ZynVector<float>& values = opt.GetParamList().GetParamSetValues(last);
    ++checks;
    if (a.CostOf(values.Data()) != opt.GetCurrentCost()) ++mismatches;
  };
  SeedRandom(6);
  CoutCapture out;
  long n = 5000;
  opt.RunOptimization(n, false);
  const auto lines = Lines(out.str());
  // The limit of 40 is exceeded at 41 trials, which is the number printed.
  EXPECT_GE(CountMatches(lines, "41 trials since best configuration\\. Going back to Best config\\."), 1);
  // Shows that the filter in the probe let nearly all of the 5000 trials through; otherwise zero
  // mismatches would prove little.
  EXPECT_GT(checks, 4000);
  EXPECT_EQ(0, mismatches);
}

TEST(MonteCarloObj, AnnealingRestartsAndTheBudgetStillEndsTheRun) {
  MonteCarloObj opt("Opt");
  // A restart is due after 200 trials unless the cost has fallen below -1, which does not happen
  // here, so each stretch of 200 trials ends in one.
  opt.SetSimulatedAnnealing(MonteCarloObj::kExponential, 1, 0.01f, MonteCarloObj::kExponential, 8, 0.5f, 200, -1, 0);
  Well a("a");
  opt.AddRefinedObject(a);
  SeedRandom(6);
  CoutCapture out;
  long n = 1000;
  opt.RunOptimization(n, false);
  EXPECT_EQ(0, n);
  const auto lines = Lines(out.str());
  // 1000 trials make five stretches of 200. Four of them end in a restart, and the fifth ends with
  // the budget.
  EXPECT_EQ(4, CountMatches(lines, "201 trials done and still above-1Randomizing and restarting"));
  // The trial counter starts again with each restart, so it shows the last 200 trials and not
  // 1000. The budget n is counted separately, and that is what ends the run.
  EXPECT_EQ(201, opt.GetTrialCount());
}

TEST(MonteCarloObj, TemperingRevertsTwiceThenRestarts) {
  MonteCarloObj opt("Opt");
  // The tempering set-up takes no limit on trials since the best, so the value 100 is given
  // through the annealing set-up and the algorithm is switched afterwards.
  opt.SetSimulatedAnnealing(MonteCarloObj::kSmart, 1, 0.01f, MonteCarloObj::kSmart, 8, 0.5f, 0, 0, 100);
  opt.GetAlgorithmOption().SetChoice(MonteCarloObj::kParallelTempering);
  Constant flat("flat", 3.f);  // no new best ever
  opt.AddRefinedObject(flat);
  CoutCapture out;
  // The check belongs to the report made every 3000 trials. That gives four chances in this run,
  // although the limit of 100 is already passed in the first cycle.
  long n = 12000;
  opt.RunOptimization(n, false);
  const auto lines = Lines(out.str());
  EXPECT_EQ(2, CountMatches(lines, "More than 100trials since best!: reverting all worlds to best config"));
  EXPECT_EQ(2, CountMatches(lines, "More than 100trials since best!: Again!!! Restart from random config"));
  // The order matters as well as the counts: two returns to the best configuration come first,
  // then the random restarts.
  std::vector<std::string> order;
  for (const auto& line : lines)
    if (line.rfind("More than", 0) == 0) order.push_back(line);
  ASSERT_EQ(4u, order.size());
  EXPECT_NE(std::string::npos, order[0].find("reverting"));
  EXPECT_NE(std::string::npos, order[1].find("reverting"));
  EXPECT_NE(std::string::npos, order[2].find("Restart"));
  EXPECT_NE(std::string::npos, order[3].find("Restart"));
  // World costs follow the configurations: every state line shows the flat cost.
  EXPECT_EQ(4 * 30, CountMatches(lines, "   World :\\d+ Temp.*Current Cost=3 Accepting.*"));
}

// ---------------------------------------------------------------- history file

TEST(MonteCarloObj, AnnealingHistory) {
  struct Case {
    long option;
    std::string outcomes;  // the outcomes a line may carry
  };
  // The outcomes are 0 for a refused move, 1 for an accepted one and 2 for a new best. Option 1
  // writes only new bests, option 2 adds accepted moves, and option 3 writes each trial.
  for (const Case& c : {Case{1, "2"}, Case{2, "12"}, Case{3, "012"}}) {
    SCOPED_TRACE(c.option);
    MonteCarloObj opt("Opt");
    Annealing(opt);
    opt.GetHistoryOption().SetChoice(c.option);
    Well a("a", 3);
    // A fixed parameter gets no column, so a_x1 is absent from the header and from the rows.
    a.GetPar(1).SetFixed(true);
    opt.AddRefinedObject(a);
    SeedRandom(8);
    long n = 500;
    opt.RunOptimization(n, true);
    const auto lines = Lines(MarvaneTest::ReadFile("GlobalOptim_history.out"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Trial World origWorld Accept OverallCost a_x0 a_x2 ", lines[0]);
    // Trial, world 0, outcome and cost, then two blanks and the values of the two free parameters.
    const std::regex row("(\\d+) 0 ([012]) (\\S+)  (\\S+) (\\S+)");
    long previous = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[i], m, row)) << lines[i];
      // Trial numbers rise strictly, so a trial is not written twice.
      EXPECT_GT(std::stol(m[1]), previous);
      previous = std::stol(m[1]);
      EXPECT_NE(std::string::npos, c.outcomes.find(m[2].str())) << lines[i];
    }
    if (c.option == 3) {
      // The header and one row for each of the 500 trials.
      EXPECT_EQ(501u, lines.size());
    }
    // One line per new best (the run's start also notifies the objects once).
    if (c.option == 1) {
      EXPECT_EQ(std::size_t(a.mNewBestCount - 1), lines.size() - 1);
    }
  }
}

TEST(MonteCarloObj, TemperingHistory) {
  MonteCarloObj opt("Opt");
  opt.GetHistoryOption().SetChoice(3);
  Well a("a", 2);
  opt.AddRefinedObject(a);
  SeedRandom(8);
  long n = 300;
  opt.RunOptimization(n, true);
  const auto lines = Lines(MarvaneTest::ReadFile("GlobalOptim_history.out"));
  ASSERT_EQ(301u, lines.size());
  EXPECT_EQ("Trial World origWorld Accept OverallCost a_x0 a_x1 ", lines[0]);
  // A tempering row carries two world columns before the outcome and ends with the cost and one
  // blank.
  const std::regex row("(\\d+) (\\d+) (\\d+) ([012]) \\S+ ");
  for (long t = 0; t < 300; ++t) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[t + 1], m, row)) << lines[t + 1];
    EXPECT_EQ(t, std::stol(m[1]));
    // Trials are numbered from 0, and a world makes its ten trials in a row: trials 20 to 29
    // belong to world 2.
    EXPECT_EQ(t / 10, std::stol(m[2]));
    EXPECT_EQ(t / 10, std::stol(m[3]));  // no exchange before the end of the first cycle
  }
}

TEST(MonteCarloObj, NoHistoryFileUnlessAsked) {
  MonteCarloObj opt("Opt");
  Well a("a");
  opt.AddRefinedObject(a);
  long n = 300;
  opt.RunOptimization(n, true);
  // This relies on a working directory without a history file left over from another run.
  EXPECT_FALSE(fs::exists("GlobalOptim_history.out"));
}

TEST(MonteCarloObj, HistoryFileThatCannotBeOpenedWarnsOnceAndTheRunGoesOn) {
  // A directory with the name of the file makes opening it for writing fail.
  fs::create_directory("GlobalOptim_history.out");
  for (long algorithm : {0L, 1L}) {
    MonteCarloObj opt("Opt");
    opt.GetAlgorithmOption().SetChoice(algorithm);
    opt.GetHistoryOption().SetChoice(3);
    Well a("a");
    opt.AddRefinedObject(a);
    CoutCapture out;
    long n = 600;
    // The run is silent, yet the warning must appear, since silence covers progress and not a lost
    // file.
    opt.RunOptimization(n, true);
    EXPECT_EQ(0, n);
    // Comparing the whole output shows that the warning comes once, not once per trial.
    EXPECT_EQ("MonteCarloObj::RunOptimization(): cannot open the history file GlobalOptim_history.out; no history "
              "is written in this run\n",
              out.str());
  }
}

// ---------------------------------------------------------------- autosave

TEST(MonteCarloObj, AutoSaveFileName) {
  const std::string date = "2024-05-06_13-05-00";
  // Letters, digits and the characters + _ . - stay, and each other byte becomes an underscore. An
  // accented letter in UTF-8 has two bytes and so gives two underscores. Replacing the slashes
  // keeps a name such as ../up from placing the file in another directory.
  const std::pair<std::string, std::string> cases[] = {
      {"Opt", "Opt2024-05-06_13-05-00-Cost-12.500000.xml"},
      {"a+b_c.d-E9", "a+b_c.d-E9" + date + "-Cost-12.500000.xml"},
      {"../up/x y", ".._up_x_y" + date + "-Cost-12.500000.xml"},
      {"/abs\\olute:*?", "_abs_olute___" + date + "-Cost-12.500000.xml"},
      {"\xc3\xa9t\xc3\xa9", "__t__" + date + "-Cost-12.500000.xml"},
      {"", date + "-Cost-12.500000.xml"},
  };
  for (const auto& c : cases) {
    MonteCarloObj opt(c.first);
    EXPECT_EQ(c.second, opt.AutoSaveFileName(date, 12.5f));
    // Only the file name is altered; the optimiser keeps its own name.
    EXPECT_EQ(c.first, opt.GetName());
  }
  // Both parts are long here: 400 letters, and a cost of 1e30 that takes 38 characters with six
  // decimals. The name must be shortened so that the result fits in 240.
  MonteCarloObj longName(std::string(400, 'n'));
  EXPECT_LE(longName.AutoSaveFileName(date, 1e30f).size(), 240u);
}

TEST(MonteCarloObj, AutoSaveAtEveryNewBestDoesNotDisturbTheRun) {
  float values[2][3];
  float best[2];
  // The same seeded run is made without and with autosave. Equal results show that saving neither
  // draws random numbers nor changes the objects.
  for (int withSave = 0; withSave < 2; ++withSave) {
    MonteCarloObj opt("../Opt");
    Annealing(opt);
    if (withSave) opt.GetSaveOption().SetChoice(4);
    Well a("a");
    opt.AddRefinedObject(a);
    SeedRandom(12);
    long n = 2000;
    opt.RunOptimization(n, true);
    for (int i = 0; i < 3; ++i) values[withSave][i] = a.mValues[i];
    best[withSave] = opt.GetBestCost();
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(values[0][i], values[1][i]);
  EXPECT_EQ(best[0], best[1]);
  // The slash of ../Opt has become an underscore, so the file lies in the working directory. The
  // cost is written with six decimals.
  const auto files = FilesMatching("\\.\\._Opt\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-Cost-\\d+\\.\\d{6}\\.xml");
  ASSERT_GE(files.size(), 1u);
  const std::string content = MarvaneTest::ReadFile(files[0]);
  EXPECT_NE(std::string::npos, content.find("<Marvane Date="));
  // Inside the file the name is kept as it is, slash included.
  EXPECT_NE(std::string::npos, content.find("  <GlobalOptimObj Name=\"../Opt\">"));
  // Writing must leave no temporary file behind.
  EXPECT_TRUE(FilesMatching(".*\\.tmp.*").empty());
}

TEST(MonteCarloObj, NoNewBestNoAutoSave) {
  MonteCarloObj opt("Opt");
  opt.GetSaveOption().SetChoice(4);
  // With a flat cost no trial beats the start, and the start itself does not count as a new best
  // worth saving.
  Constant flat("flat");
  opt.AddRefinedObject(flat);
  long n = 600;
  opt.RunOptimization(n, true);
  EXPECT_TRUE(FilesMatching("Opt.*\\.xml").empty());
}

TEST(MonteCarloObj, TimedAutoSaveCarriesTheBestCost) {
  struct Case {
    long choice;
    std::size_t files;
  };
  // In about 1000 fake seconds choice 3 saves once, after 600 s, while the intervals of choices 1
  // and 2 have not passed or do not lead to a save.
  for (const Case& c : {Case{3, 1}, Case{2, 0}, Case{1, 0}}) {
    SCOPED_TRACE(c.choice);
    FakeTime fake;  // each reading of the chronometer advances one second
    // Removes the files of the previous case, which would otherwise be counted again.
    for (const auto& f : FilesMatching("Opt.*\\.xml")) fs::remove(f);
    MonteCarloObj opt("Opt");
    Annealing(opt);
    opt.GetSaveOption().SetChoice(c.choice);
    // The history of new bests gives the best cost at each trial, independently of the saved file.
    opt.GetHistoryOption().SetChoice(1);
    Well a("a");
    opt.AddRefinedObject(a);
    SeedRandom(13);
    long n = 1000;
    opt.RunOptimization(n, true);
    const auto files = FilesMatching("Opt.*-Cost-(\\S+)\\.xml");
    ASSERT_EQ(c.files, files.size());
    if (c.files == 0) continue;
    // The save came at trial 601 (the first reading beyond 600 s): its cost is
    // that of the best configuration of that moment.
    float bestAt601 = 0;
    for (const auto& line : Lines(MarvaneTest::ReadFile("GlobalOptim_history.out"))) {
      std::istringstream is(line);
      long trial;
      int world, outcome;
      float cost;
      // The header does not begin with a number, so reading it fails and it is skipped. The last
      // row up to trial 601 wins, and that is the best cost at the moment of the save.
      if ((is >> trial >> world >> outcome >> cost) && trial <= 601) bestAt601 = cost;
    }
    char expected[64];
    // Formats the cost with six decimals as the file name does, so the two texts can be compared
    // directly.
    std::snprintf(expected, sizeof(expected), "-Cost-%f.xml", bestAt601);
    EXPECT_NE(std::string::npos, files[0].find(expected)) << files[0];
  }
}

TEST(MonteCarloObj, AutoSaveThatCannotBeWrittenWarnsOnceAndTheRunGoesOn) {
  fs::create_directory("gone");
  fs::current_path("gone");
  // The working directory itself is removed, so creating a file in it fails whatever its name is.
  fs::remove(fs::current_path());
  MonteCarloObj opt("Opt");
  Annealing(opt);
  opt.GetSaveOption().SetChoice(4);
  Well a("a");
  opt.AddRefinedObject(a);
  SeedRandom(14);
  std::string output;
  long n = 2000;
  {
    CoutCapture out;
    opt.RunOptimization(n, true);
    output = out.str();
  }
  // Goes back to an existing directory before the checks, as later file operations need one.
  fs::current_path(MarvaneTest::TestDir());
  EXPECT_EQ(0, n);
  EXPECT_LT(opt.GetBestCost(), 1.f);
  const auto lines = Lines(output);
  // This well produces new bests again and again, so a single line shows that saving is given up
  // after the first failure.
  EXPECT_EQ(1, CountMatches(lines, "MonteCarloObj::RunOptimization\\(\\): cannot write the autosave file "
                                   "Opt.*\\.xml; no more autosaves in this run"));
}

// ---------------------------------------------------------------- XML element

TEST(MonteCarloObj, XMLElementOfADefaultOptimiser) {
  MonteCarloObj opt("Opt");
  Well a("pattern");
  opt.AddRefinedObject(a);
  std::ostringstream os;
  os << std::fixed << std::setprecision(3);  // the element uses the default notation anyway
  opt.XMLOutput(os, 1);
  // The order of the children is part of the format. The history option does not appear, and the
  // refined object is recorded by class and name only, not with its parameters.
  EXPECT_EQ(
      "  <GlobalOptimObj Name=\"Opt\">\n"
      "    <Option Name=\"Algorithm\" Choice=\"1\" ChoiceName=\"Parallel Tempering\"/>\n"
      "    <Option Name=\"Temperature Schedule\" Choice=\"4\" ChoiceName=\"Smart\"/>\n"
      "    <Option Name=\"Save Best Config Regularly\" Choice=\"0\" ChoiceName=\"No\"/>\n"
      "    <TempMaxMin>1 1e-06</TempMaxMin>\n"
      "    <Option Name=\"Displacement Amplitude Schedule\" Choice=\"3\" ChoiceName=\"Exponential\"/>\n"
      "    <MutationMaxMin>8 0.125</MutationMaxMin>\n"
      "    <RefinedObject ObjectType=\"Well\" ObjectName=\"pattern\"/>\n"
      "  </GlobalOptimObj>\n",
      os.str());
  EXPECT_EQ(9u, Lines(os.str()).size());
  CoutCapture out;
  opt.Print();
  // Print writes the same element without indentation, and from the very start of the output.
  EXPECT_EQ(0u, out.str().find("<GlobalOptimObj Name=\"Opt\">\n  <Option Name=\"Algorithm\""));
}

TEST(MonteCarloObj, XMLRoundTrip) {
  // The quotes, the ampersand and the angle brackets must be escaped on output and decoded on
  // input, or the object could not be found again.
  Well a("first"), b("second, \"quoted\" & <odd>");
  Constant c("first");  // same name, other class
  MonteCarloObj opt("My Opt");
  opt.SetSimulatedAnnealing(MonteCarloObj::kCauchy, 3.5f, 0.25f, MonteCarloObj::kBoltzmann, 12, 0.75f, 10, 1, 5);
  opt.GetSaveOption().SetChoice(2);
  opt.GetHistoryOption().SetChoice(3);
  opt.AddRefinedObject(a);
  opt.AddRefinedObject(b);
  std::ostringstream os;
  opt.XMLOutput(os, 0);

  // The reader looks the objects up among those alive at that moment, so a, b and c have to exist
  // while the element is read.
  MonteCarloObj back("");
  std::istringstream is(os.str());
  XMLZynTag start(is);
  ASSERT_EQ("GlobalOptimObj", start.GetName());
  back.XMLInput(is, start);
  EXPECT_EQ("My Opt", back.GetName());
  EXPECT_EQ(0, back.GetAlgorithmOption().GetChoice());
  EXPECT_EQ(2, back.GetTemperatureScheduleOption().GetChoice());
  EXPECT_EQ(1, back.GetAmplitudeScheduleOption().GetChoice());
  EXPECT_EQ(2, back.GetSaveOption().GetChoice());
  // The history choice was 3 but is not written, so a loaded optimiser starts without a history
  // file.
  EXPECT_EQ(0, back.GetHistoryOption().GetChoice());
  EXPECT_EQ(3.5f, back.GetTemperatureMax());
  EXPECT_EQ(0.25f, back.GetTemperatureMin());
  EXPECT_EQ(12.f, back.GetAmplitudeMax());
  EXPECT_EQ(0.75f, back.GetAmplitudeMin());
  ASSERT_EQ(2, back.GetRefinedObjects().GetCount());
  // The addresses are compared: the reader must pick the Well called first and not the Constant of
  // the same name.
  EXPECT_EQ(&a, &back.GetRefinedObjects().Get(0));
  EXPECT_EQ(&b, &back.GetRefinedObjects().Get(1));
  EXPECT_EQ(0, back.GetNbTrialRetry());  // not saved
  std::string rest;
  std::getline(is >> std::ws, rest);
  EXPECT_EQ("", rest);  // the end tag was consumed, nothing more
}

TEST(MonteCarloObj, XMLReaderTakesChildrenInAnyOrderAndSkipsOthers) {
  Well a("w");
  // The unknown element holds children that would matter if they were read: an object that does
  // not exist, which would raise an error, and other temperature limits. Skipping must therefore
  // cover the whole subtree.
  const std::string text =
      "<GlobalOptimObj Name=\"X\">\n"
      "<RefinedObject ObjectName=\"w\" ObjectType=\"Well\"/>\n"
      "<Unknown a=\"1\"><RefinedObject ObjectName=\"absent\" ObjectType=\"Well\"/><TempMaxMin>9 9</TempMaxMin></Unknown>\n"
      "<MutationMaxMin>4 0.5</MutationMaxMin>\n"
      "<Option Name=\"Save evolution of all parameters (for tests ONLY!!!)\" Choice=\"2\"/>\n"
      "<Option Choice=\"3\" Name=\"Temperature Schedule\"/>\n"
      "<TempMaxMin>\n 0.5\n 0.005 </TempMaxMin>\n"
      "<Empty/>\n"
      "</GlobalOptimObj>\n<After/>";
  std::istringstream is(text);
  XMLZynTag start(is);
  MonteCarloObj opt("");
  opt.XMLInput(is, start);
  EXPECT_EQ("X", opt.GetName());
  EXPECT_EQ(3, opt.GetTemperatureScheduleOption().GetChoice());
  // The history option is recognised but its choice of 2 is not taken over, in line with the
  // writer leaving it out.
  EXPECT_EQ(0, opt.GetHistoryOption().GetChoice());
  EXPECT_EQ(0.5f, opt.GetTemperatureMax());
  EXPECT_EQ(0.005f, opt.GetTemperatureMin());
  EXPECT_EQ(4.f, opt.GetAmplitudeMax());
  EXPECT_EQ(0.5f, opt.GetAmplitudeMin());
  ASSERT_EQ(1, opt.GetRefinedObjects().GetCount());
  // Reading must stop right after the end tag so that the next element can be read from the same
  // stream.
  XMLZynTag after(is);
  EXPECT_EQ("After", after.GetName());
}

TEST(MonteCarloObj, XMLReaderEndsAtTheEndOfATruncatedInput) {
  Well a("w");
  // The input ends between two children, inside the text of a number element, and inside a nested
  // unknown element. Each is read by a different part of the reader, and each must end with an
  // error instead of looping.
  const std::string cuts[] = {
      "<GlobalOptimObj Name=\"X\">\n<Option Name=\"Algorithm\" Choice=\"0\"/>\n<RefinedObject ObjectName=\"w\" "
      "ObjectType=\"Well\"/>\n",
      "<GlobalOptimObj Name=\"X\">\n<Option Name=\"Algorithm\" Choice=\"0\"/>\n<RefinedObject ObjectName=\"w\" "
      "ObjectType=\"Well\"/>\n<TempMaxMin>1",
      "<GlobalOptimObj Name=\"X\">\n<Option Name=\"Algorithm\" Choice=\"0\"/>\n<RefinedObject ObjectName=\"w\" "
      "ObjectType=\"Well\"/>\n<Unknown><Deeper>",
  };
  for (const std::string& cut : cuts) {
    std::istringstream is(cut);
    XMLZynTag start(is);
    MonteCarloObj opt("");
    CoutCapture out;
    try {
      opt.XMLInput(is, start);
      // Reaching this line means that XMLInput returned normally on a truncated element.
      ADD_FAILURE() << "no error for " << cut;
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find("end of file")) << e.Message();
    }
    // What was read before the end stays.
    EXPECT_EQ(0, opt.GetAlgorithmOption().GetChoice());
    EXPECT_EQ(1, opt.GetRefinedObjects().GetCount());
  }
}

TEST(MonteCarloObj, XMLReaderRejectsAnUnknownObjectAndBadNumbers) {
  Well a("w");
  {
    // An object called w exists, but it is a Well. The class has to match as well, and the message
    // names both.
    std::istringstream is("<GlobalOptimObj Name=\"X\"><RefinedObject ObjectName=\"w\" ObjectType=\"Crystal\"/>"
                          "</GlobalOptimObj>");
    XMLZynTag start(is);
    MonteCarloObj opt("");
    CoutCapture out;
    EXPECT_THROW(opt.XMLInput(is, start), MarvaneException);
    EXPECT_NE(std::string::npos, out.str().find("<RefinedObject> names Crystal 'w', which is not loaded"));
    EXPECT_EQ(0, opt.GetRefinedObjects().GetCount());
  }
  {
    std::istringstream is("<GlobalOptimObj><TempMaxMin>abc 1</TempMaxMin></GlobalOptimObj>");
    XMLZynTag start(is);
    MonteCarloObj opt("");
    CoutCapture out;
    EXPECT_THROW(opt.XMLInput(is, start), MarvaneException);
    // The default maximum is kept: values that cannot be read do not replace the limits.
    EXPECT_EQ(1.f, opt.GetTemperatureMax());
  }
  {
    std::istringstream is("<GlobalOptimObj><Option Name=\"Algorithm\" Choice=\"7\"/></GlobalOptimObj>");
    XMLZynTag start(is);
    MonteCarloObj opt("");
    CoutCapture out;
    EXPECT_THROW(opt.XMLInput(is, start), MarvaneException);
    // Choice 7 does not exist for this option, and the default remains after the error.
    EXPECT_EQ(1, opt.GetAlgorithmOption().GetChoice());
  }
}

TEST(MonteCarloObj, SaveAllWritesTheOptimisersLast) {
  MonteCarloObj first("First"), second("Second");
  std::ostringstream os;
  SaveAllToXMLStream(os);
  const std::string text = os.str();
  const auto a = text.find("\n  <GlobalOptimObj Name=\"First\">\n");
  const auto b = text.find("\n  <GlobalOptimObj Name=\"Second\">\n");
  ASSERT_NE(std::string::npos, a);
  ASSERT_NE(std::string::npos, b);
  EXPECT_LT(a, b);
  // The closing tag of the last optimiser must be followed directly by the end of the document, so
  // nothing is written after the optimisers.
  EXPECT_EQ(text.size() - std::string("  </GlobalOptimObj>\n</Marvane>").size(), text.rfind("  </GlobalOptimObj>\n"));
}

// ---------------------------------------------------------------- run frame

namespace {
// A Well that throws at a chosen evaluation, either the library's exception or a plain int. The
// throwing evaluation is counted too, so the object does not throw again at the next one.
class Throwing : public Well {
public:
  Throwing(long at, bool library) : Well("throwing"), mAt(at), mLibrary(library) {}
  float EvalLogLikelihood() const override {
    if (mEvalCount + 1 == mAt) {
      ++mEvalCount;
      if (mLibrary) throw MarvaneException("cost failed");
      throw 3;
    }
    return Well::EvalLogLikelihood();
  }
  long mAt;
  bool mLibrary;
};
} // namespace

TEST(MonteCarloObj, AnExceptionLeavesTheRunFrameCleanAndPropagates) {
  for (long algorithm : {0L, 1L}) {
    for (bool library : {true, false}) {
      SCOPED_TRACE(std::to_string(algorithm) + (library ? " library" : " int"));
      MonteCarloObj opt("Opt");
      // The remaining settings are the defaults of the named constructor, so annealing here runs
      // with the smart temperature schedule.
      opt.GetAlgorithmOption().SetChoice(algorithm);
      opt.GetHistoryOption().SetChoice(3);
      Throwing obj(50, library);
      opt.AddRefinedObject(obj);
      long n = 1000;
      CoutCapture out;
      if (library) {
        EXPECT_THROW(opt.RunOptimization(n, true), MarvaneException);
      } else {
        // An exception of a foreign type must come out unchanged, not wrapped in the library's own
        // type.
        EXPECT_THROW(opt.RunOptimization(n, true), int);
      }
      EXPECT_FALSE(opt.IsRunning());
      EXPECT_FALSE(opt.IsStopRequested());
      EXPECT_EQ(1, obj.mEnterCount);
      EXPECT_EQ(1, obj.mLeaveCount);
      EXPECT_FALSE(obj.IsInOptimization());
      // The history file was closed: its lines are complete on disk. The 50th
      // evaluation is trial 25 in annealing (whose history lines evaluate the
      // cost again) and trial 49 in tempering.
      const auto lines = Lines(MarvaneTest::ReadFile("GlobalOptim_history.out"));
      // Annealing evaluates once at the start and twice per trial, so evaluation 50 is the first
      // of trial 25: 24 rows and the header make 25 lines. Tempering evaluates once per trial, so
      // 48 rows and the header make 49.
      EXPECT_EQ(algorithm == 0 ? 25u : 49u, lines.size());
      // The optimiser can run again.
      obj.mAt = -1;
      // An evaluation number of -1 is never reached, so this second run goes through to its end.
      n = 300;
      opt.RunOptimization(n, true);
      EXPECT_EQ(0, n);
      EXPECT_EQ(2, obj.mLeaveCount);
    }
  }
}

TEST(MonteCarloObj, AnExceptionLeavesTheBestConfigurationApplied) {
  for (long algorithm : {0L, 1L}) {
    SCOPED_TRACE(algorithm);
    MonteCarloObj opt("Opt");
    Annealing(opt);
    opt.GetAlgorithmOption().SetChoice(algorithm);
    // Late enough for several new bests, and inside a trial (after its move).
    Throwing obj(700, false);
    opt.AddRefinedObject(obj);
    SeedRandom(3);
    long n = 5000;
    EXPECT_THROW(opt.RunOptimization(n, true), int);
    ASSERT_GE(opt.GetBestParamSetIndex(), 0);
    const ZynVector<float>& best = opt.GetParamList().GetParamSetValues(opt.GetBestParamSetIndex());
    // The exception comes after the trial has moved the object, so these values match only if the
    // run put the best set back before passing the exception on.
    for (size_t i = 0; i < obj.mValues.size(); ++i) EXPECT_EQ(obj.mValues[i], best(long(i))) << "parameter " << i;
    EXPECT_FLOAT_EQ(obj.CostOf(obj.mValues.data()), opt.GetBestCost());
  }
}

TEST(MonteCarloObj, AnnealingRestartsKeepTheBestOfTheWholeRun) {
  for (unsigned seed : {6u, 7u, 8u, 9u}) {
    SCOPED_TRACE(seed);
    MonteCarloObj opt("Opt");
    // A restart every 200 trials from a random configuration.
    opt.SetSimulatedAnnealing(MonteCarloObj::kExponential, 1, 0.01f, MonteCarloObj::kExponential, 8, 0.5f, 200, -1, 0);
    Well a("a");
    opt.AddRefinedObject(a);
    float lowest = std::numeric_limits<float>::infinity();
    // Keeps the lowest cost over all evaluations, including those of random configurations just
    // after a restart. The best cost of the run must not be higher than this.
    a.mProbe = [&] { lowest = std::min(lowest, a.CostOf(a.mValues.data())); };
    SeedRandom(seed);
    CoutCapture out;
    long n = 1000;
    opt.RunOptimization(n, false);
    EXPECT_EQ(4, CountMatches(Lines(out.str()), ".*Randomizing and restarting"));
    // Every configuration the run evaluated was a candidate.
    EXPECT_FLOAT_EQ(opt.GetBestCost(), lowest);
    // The object is left in the best configuration of the whole run and not in the best since the
    // last restart.
    EXPECT_FLOAT_EQ(a.CostOf(a.mValues.data()), lowest);
  }
}

namespace {
// Stands for an object that fails while the run is being set up, before the first trial.
class RefusesToEnter : public Well {
public:
  RefusesToEnter() : Well("refuses") {}
  void EnterOptimization(bool, bool) override { throw MarvaneException("cannot enter"); }
};
} // namespace

TEST(MonteCarloObj, OnlyEnteredObjectsLeave) {
  MonteCarloObj opt("Opt");
  Well first("first");
  RefusesToEnter second;
  // The order matters: the first object has entered when the second one throws, so exactly one of
  // them has to leave again.
  opt.AddRefinedObject(first);
  opt.AddRefinedObject(second);
  long n = 10;
  CoutCapture out;
  EXPECT_THROW(opt.RunOptimization(n, true), MarvaneException);
  EXPECT_EQ(1, first.mLeaveCount);
  EXPECT_EQ(0, second.mLeaveCount);
  // No trial was made, so the caller's count is unchanged.
  EXPECT_EQ(10, n);
}

TEST(MonteCarloObj, ASecondRunOfARunningOptimiserReturnsAtOnce) {
  MonteCarloObj opt("Busy");
  Well a("a");
  opt.AddRefinedObject(a);
  // Long enough for the run to be still going when the second call is made; RequestStop ends it.
  long n = 2000000000L;
  std::thread run([&] { opt.RunOptimization(n, true); });
  WaitUntilRunning(opt);
  long other = 100;
  std::string message;
  {
    // The first run is silent, so the text captured here can come only from the refused second
    // call.
    CoutCapture out;
    opt.RunOptimization(other, false);
    message = out.str();
  }
  EXPECT_EQ(100, other);
  EXPECT_EQ("MonteCarloObj::RunOptimization(): the optimisation Busy is already running; it cannot be started "
            "twice\n",
            message);
  // The refused call must neither stop the run in progress nor make its objects leave.
  EXPECT_TRUE(opt.IsRunning());
  opt.RequestStop();
  run.join();
  EXPECT_LT(n, 2000000000L);
  EXPECT_EQ(1, a.mLeaveCount);
}

// ---------------------------------------------------------------- GUI twin

namespace {
// The counters live outside the twin because its destruction is one of the things counted.
struct TwinLog {
  int created = 0, destroyed = 0, remaining = 0, rows = 0, updates = 0;
};
TwinLog gTwinLog;
class FakeOptimizerTwin : public OptimizerTwin {
public:
  ~FakeOptimizerTwin() override { ++gTwinLog.destroyed; }
  void UpdateFromObject() override { ++gTwinLog.updates; }
  void ShowRemainingTrials() override { ++gTwinLog.remaining; }
  void AddObjectRow(RefinableObj&) override { ++gTwinLog.rows; }
};
// Creates the twin with new. The optimiser destroys it in WXDelete, unless it has been detached
// first.
OptimizerTwin* MakeFakeTwin(wxWindow*, MonteCarloObj&) {
  ++gTwinLog.created;
  return new FakeOptimizerTwin;
}
// Resets the log and installs the fake factory for one scope. The destructor removes it, since the
// factory is shared by the whole process.
struct InstalledTwinFactory {
  InstalledTwinFactory() {
    gTwinLog = TwinLog();
    TwinFactory<MonteCarloObj, OptimizerTwin>::Install(&MakeFakeTwin);
  }
  ~InstalledTwinFactory() { TwinFactory<MonteCarloObj, OptimizerTwin>::Install(nullptr); }
};
} // namespace

TEST(MonteCarloObj, TwinCalls) {
  {
    MonteCarloObj opt("NoGui");
    // Without an installed factory no twin is made, and the optimiser works without a GUI.
    EXPECT_EQ(nullptr, opt.WXCreate(nullptr));
    EXPECT_EQ(nullptr, opt.GetWXObj());
  }
  InstalledTwinFactory installed;
  MonteCarloObj opt("Opt");
  Annealing(opt);
  Well a("a"), b("b");
  opt.AddRefinedObject(a);
  OptimizerTwin* twin = opt.WXCreate(nullptr);
  ASSERT_NE(nullptr, twin);
  EXPECT_EQ(twin, opt.GetWXObj());
  // The twin exists by now, so this add is reported to it. The earlier add of a came before the
  // twin and gives no row call.
  opt.AddRefinedObject(b);
  opt.AddRefinedObject(b);
  EXPECT_EQ(1, gTwinLog.rows);  // a second add of b makes no second row
  SeedRandom(3);
  long n = 9000;
  opt.RunOptimization(n, true);
  // The remaining count is shown at each progress report, so 9000 / 3000 gives three calls even in
  // a silent run.
  EXPECT_EQ(3, gTwinLog.remaining);
  EXPECT_GT(gTwinLog.updates, 0);
  opt.WXDelete();
  EXPECT_EQ(nullptr, opt.GetWXObj());
  EXPECT_EQ(1, gTwinLog.destroyed);
  // A detached twin belongs to the GUI, which destroys it.
  OptimizerTwin* detached = opt.WXCreate(nullptr);
  // After detaching, the optimiser forgets the twin without destroying it, so the count of
  // destroyed twins stays at 1 and the test deletes it itself.
  opt.WXDetach();
  EXPECT_EQ(nullptr, opt.GetWXObj());
  EXPECT_EQ(1, gTwinLog.destroyed);
  delete detached;
}

// A count to go changed during the run (as the GUI's "Number of trials to
// go:" is, from another thread, at any time) is the run's count from then
// on: a larger one lengthens the run, a smaller one shortens it, in both
// algorithms and whichever way the count is passed. The change is made at
// the first progress report (trial 3000) of a run asked for 6000 trials.
namespace {
// The action to take at a progress report. It is a global because the factory is a plain function
// pointer and cannot carry state into the twin it makes.
std::function<void()> gAtRemainingTrials;
class CallbackTwin : public OptimizerTwin {
public:
  void UpdateFromObject() override {}
  void ShowRemainingTrials() override {
    if (gAtRemainingTrials) gAtRemainingTrials();
  }
  void AddObjectRow(RefinableObj&) override {}
};
OptimizerTwin* MakeCallbackTwin(wxWindow*, MonteCarloObj&) { return new CallbackTwin; }
} // namespace

TEST(MonteCarloObj, ACountToGoChangedDuringTheRunIsTheRunsCount) {
  TwinFactory<MonteCarloObj, OptimizerTwin>::Install(&MakeCallbackTwin);
  const long asked = 6000;
  for (long algorithm : {MonteCarloObj::kSimulatedAnnealing, MonteCarloObj::kParallelTempering})
    for (bool shared : {false, true})
      for (long changedTo : {9000L, 1000L, 0L, 150L}) {
        SCOPED_TRACE(std::to_string(algorithm) + (shared ? " shared " : " plain ") + std::to_string(changedTo));
        MonteCarloObj opt("Opt");
        Annealing(opt).GetAlgorithmOption().SetChoice(algorithm);
        Well a("a");
        opt.AddRefinedObject(a);
        opt.WXCreate(nullptr);
        long plain = asked;
        // RunOptimization accepts a plain long or an atomic one, and both have to pick up a change
        // made during the run.
        std::atomic<long> atomic{asked};
        long countedBefore = -1;  // the trials counted down when the count changed
        gAtRemainingTrials = [&] {
          // Acts at the first report only. Setting the count again at each later report would keep
          // a lengthened run from ending.
          if (countedBefore >= 0) return;
          countedBefore = asked - (shared ? atomic.load() : plain);
          if (shared) atomic = changedTo;
          else plain = changedTo;
        };
        SeedRandom(6);
        if (shared) opt.RunOptimization(atomic, true);
        else opt.RunOptimization(plain, true);
        // The stored function refers to locals of this loop pass, so it must not outlive them.
        gAtRemainingTrials = nullptr;
        const long made = algorithm == MonteCarloObj::kSimulatedAnnealing ? opt.GetTrialCount() - 1 : opt.GetTrialCount();
        const long left = shared ? atomic.load() : plain;
        if (algorithm == MonteCarloObj::kSimulatedAnnealing) {
          // Annealing reports inside trial 3000, before counting it down; that trial is made in any case.
          EXPECT_EQ(2999, countedBefore);
          // The count is changed inside trial 3000, and that trial is then counted down from the
          // new value. Changing to 1000 gives 2999 + 1000 = 3999 trials. Changing to 0 still lets
          // the trial finish, giving 3000 and leaving -1.
          EXPECT_EQ(countedBefore + std::max(changedTo, 1L), made);
          EXPECT_EQ(std::min(changedTo - 1, 0L), left);
        } else {
          // Tempering reports after the cycle of trial 3000 and makes whole cycles of 300.
          EXPECT_EQ(3000, countedBefore);
          // Rounds up to whole cycles: 150 gives (150 + 299) / 300 = 1 cycle and leaves -150, 1000
          // gives 4 and leaves -200, and 0 gives none, so the run ends there.
          const long cycles = (changedTo + MonteCarloObj::kTrialsPerStep - 1) / MonteCarloObj::kTrialsPerStep;
          EXPECT_EQ(countedBefore + cycles * MonteCarloObj::kTrialsPerStep, made);
          EXPECT_EQ(changedTo - cycles * MonteCarloObj::kTrialsPerStep, left);
        }
        // Destroys the twin of this pass while its optimiser still exists.
        opt.WXDelete();
      }
  TwinFactory<MonteCarloObj, OptimizerTwin>::Install(nullptr);
}

// The annealing schedules span the run as it now is: trials made and to go.
TEST(MonteCarloObj, ALengthenedAnnealingRunStretchesItsSchedule) {
  TwinFactory<MonteCarloObj, OptimizerTwin>::Install(&MakeCallbackTwin);
  const float tMax = 2, tMin = 0.01f;
  MonteCarloObj opt("Opt");
  opt.SetSimulatedAnnealing(MonteCarloObj::kExponential, tMax, tMin, MonteCarloObj::kExponential, 8, 0.5f);
  Well a("a");
  opt.AddRefinedObject(a);
  opt.WXCreate(nullptr);
  long count = 6000;
  bool changed = false;
  gAtRemainingTrials = [&] {
    if (!changed) count = 9000;  // at trial 3000: 2999 made, 9000 to go with this one
    changed = true;
  };
  std::map<long, float> temperatures;
  a.mProbe = [&] { temperatures[opt.GetTrialCount()] = opt.GetCurrentTemperature(); };
  SeedRandom(3);
  opt.RunOptimization(count, true);
  gAtRemainingTrials = nullptr;
  // The new length is the 2999 trials counted down before the change plus the 9000 set then, 11999
  // in all.
  const double before = 6000, after = 2999 + 9000;
  // Each of these trials is the first of its block of 300, so its own number goes into the
  // formula. At 2701 the temperature is about 0.18. At 3001 it rises to about 0.53, because the
  // longer run is only a quarter done, where the old length would have given about 0.14.
  for (long k : {2701L, 3001L, 6001L, 11701L}) {
    const double n = k < 3000 ? before : after;
    EXPECT_FLOAT_EQ(float(tMax * std::pow(double(tMin) / tMax, double(k) / n)), temperatures[k]) << k;
  }
  for (const auto& [k, t] : temperatures)
    if (k >= 1) {
      // A schedule still based on 6000 trials would fall below the minimum in the second half of
      // the run.
      EXPECT_GE(t, tMin) << k;  // trial 0: the starting cost
    }
  opt.WXDelete();
  TwinFactory<MonteCarloObj, OptimizerTwin>::Install(nullptr);
}

// ---------------------------------------------------------------- costs that are not numbers

// A cost that becomes nan or infinite, at the start or during a run, stops
// the run with a message naming the object, in both algorithms; the caller's
// trial count shows where it stopped and the objects have left the run.
TEST(MonteCarloObj, ACostThatIsNotFiniteStopsTheRunNamingTheObject) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    bool annealing;
    float badCost;
    long badFromEvaluation;  // 1: the cost at the start of the run
    const char* printed;
  } cases[] = {
      {false, nan, 1, "nan"}, {false, inf, 500, "inf"}, {true, -inf, 1, "-inf"}, {true, nan, 1000, "nan"},
  };
  for (const auto& c : cases) {
    MonteCarloObj opt("Opt");
    if (c.annealing)
      opt.SetSimulatedAnnealing(MonteCarloObj::kExponential, 10, 0.1f, MonteCarloObj::kExponential, 1, 0.1f);
    else
      opt.SetParallelTempering(MonteCarloObj::kExponential, 10, 0.1f, MonteCarloObj::kExponential, 1, 0.1f);
    Constant cost("Broken", 3.f);
    cost.mProbe = [&] {
      // The evaluation in progress is already counted when the probe runs, so a value of 1 spoils
      // the very first cost, the one taken before any trial.
      if (cost.mEvalCount >= c.badFromEvaluation) cost.mCost = c.badCost;
    };
    opt.AddRefinedObject(cost);
    long count = 3000;
    CoutCapture out;
    gExceptionSaveInProgress = true;  // no environment file from this test
    try {
      opt.RunOptimization(count, true);
      // Reached only if the run accepted the bad cost and went on to its end.
      ADD_FAILURE() << c.printed << ": the run went on";
    } catch (const MarvaneException& e) {
      EXPECT_NE(std::string::npos, e.Message().find(std::string("the cost of RefinableObj \"Broken\" is ") + c.printed))
          << e.Message();
      EXPECT_NE(std::string::npos, e.Message().find("the optimisation \"Opt\" stops")) << e.Message();
    }
    // The flag is global, so it is lowered again for the tests that follow.
    gExceptionSaveInProgress = false;
    EXPECT_FALSE(opt.IsRunning());
    EXPECT_FALSE(cost.IsInOptimization());
    EXPECT_EQ(c.badFromEvaluation, cost.mEvalCount) << c.printed;  // no evaluation after the bad one
    // The bad cost comes at evaluation 1000 at the latest, well before 3000 trials are made, so
    // some of the count must be left.
    EXPECT_GT(count, 0);
  }
}
