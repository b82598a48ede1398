/*
 * Searches for the parameter values of lowest cost by random moves, with simulated annealing or
 * parallel tempering. RunTrials is the frame: it claims the run, enters the objects, prepares the
 * parameter list, calls the chosen algorithm and undoes the set-up in EndRun on success and
 * failure alike. Both algorithms change the live parameters through TrialCost, keep or undo the
 * move with saved parameter sets, and hold the best configuration in the set mBestSavedSetIndex.
 * History lines, autosaves and reports hang on the outcome of each trial. The parameters, the
 * saved sets and the best cost are shared state, so code that applies a set for its own use must
 * put the live parameters back.
 */
#include "refobj/optim/MonteCarloObj.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>

#include "refobj/MarvaneException.h"
#include "refobj/Random.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"
#include "xml/SaveAll.h"

namespace Marvane {

// ---------------------------------------------------------------- Chronometer

namespace {
// The steady clock gives fine intervals that don't jump when the system time is set; the wall
// clock gives whole seconds.
Chronometer::Clocks SystemClocks() {
  const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
  return {std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count(),
          static_cast<int64_t>(std::time(nullptr))};
}
std::atomic<Chronometer::Source> gChronometerSource{&SystemClocks};
} // namespace

// Null brings back the system clocks, so Read can call the source without a test.
void Chronometer::SetSource(Source source) { gChronometerSource = source != nullptr ? source : &SystemClocks; }

void Chronometer::Read() {
  const Clocks now = gChronometerSource.load()();
  mLastMilliseconds = now.milliseconds;
  mLastWallSeconds = now.wallSeconds;
}

void Chronometer::Start() {
  mPaused = false;
  Read();
  mStartMilliseconds = mLastMilliseconds;
  mStartWallSeconds = mLastWallSeconds;
}

// Up to 100 wall seconds the result comes from the milliseconds, so 2500 ms gives 2.5; beyond that
// it is whole wall seconds. While paused, it repeats the last reading.
float Chronometer::Seconds() {
  if (!mPaused) Read();
  const int64_t wall = mLastWallSeconds - mStartWallSeconds;
  if (wall > 100) return static_cast<float>(wall);
  return static_cast<float>(mLastMilliseconds - mStartMilliseconds) * 0.001f;
}

// ---------------------------------------------------------------- helpers

namespace {
// A schedule value that is not a usable temperature or amplitude (infinite,
// undefined, zero or negative) becomes the nearest limit.
float UsableValue(double value, float lowest, float highest) {
  // Only unusable values are replaced: a finite positive one passes unchanged even when it lies
  // outside lowest to highest. Callers that need the range kept use Clamp first.
  if (std::isnan(value) || value == std::numeric_limits<double>::infinity()) return highest;
  if (value <= 0) return lowest;
  return static_cast<float>(value);
}

// The lower limit is applied last, so it wins if the two limits are given the wrong way round.
float Clamp(float value, float lowest, float highest) {
  value = std::min(value, highest);
  return std::max(value, lowest);
}

// The value of a schedule at trial k of n between lowest and highest, the
// same for the temperature and the mutation amplitude; smart() gives the
// adaptive schedule's value, and an unknown schedule keeps current.
template <class Smart>
double ScheduledValue(long schedule, float current, float lowest, float highest, double k, double n,
                      Smart smart) {
  // With n = 1000, Boltzmann starts at k = 1 near 10 times lowest and reaches lowest at k = 999;
  // Cauchy starts at 1000 times lowest and reaches it at k = 1000. Exponential runs from highest
  // at k = 0 to lowest at k = n, passing their geometric mean halfway.
  switch (schedule) {
    case MonteCarloObj::kConstant: return lowest;
    case MonteCarloObj::kBoltzmann: return lowest * std::log(n) / std::log(k + 1);
    case MonteCarloObj::kCauchy: return lowest * n / k;
    case MonteCarloObj::kExponential: return highest * std::pow(static_cast<double>(lowest) / highest, k / n);
    case MonteCarloObj::kSmart: return smart();
    default: return current;
  }
}

// The Metropolis test of a cost not below the reference cost; a temperature
// that is not positive accepts nothing that is not an improvement.
bool MetropolisAccepts(float cost, float referenceCost, float temperature) {
  // The number is drawn before the temperature test, so the random sequence advances equally
  // whichever way the test goes.
  const double u = RandomUniformNonZero();
  // Written as a negation so that an undefined temperature is refused as well.
  if (!(temperature > 0)) return false;
  // A cost 0.02 higher at temperature 0.01 needs log(u) < -2, a chance of about 13.5%. An infinite
  // cost, as TrialCost gives for an impossible configuration, is rejected, because the logarithm
  // of a non-zero u is finite.
  return std::log(u) < -(static_cast<double>(cost) - static_cast<double>(referenceCost)) / temperature;
}

// Ends a console text with "Elapsed time : " and the seconds in fixed
// notation, 2 decimals. The text is a stream of its own, written whole when
// it goes: the notation needs no putting back.
void WriteElapsed(ConsoleText& out, float seconds) {
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(2);
  out << "Elapsed time : " << seconds << " s." << std::endl;
}

std::string LocalDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The reentrant form fills a local structure, since optimisers on other threads may ask for the
  // date at the same time.
  localtime_r(&now, &local);
  char text[41];
  std::strftime(text, sizeof(text), "%Y-%m-%d_%H-%M-%S", &local);
  return text;
}

bool IsFileNameSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("_.+-", c) != nullptr;
}

// Longest part of the optimiser's name kept in an autosave file name, so that
// the name with its date, cost and temporary suffix stays within file-system limits.
constexpr std::size_t kMaxNameInFileName = 150;
} // namespace

// The state of one parallel-tempering run.
struct MonteCarloObj::TemperingWorlds {
  // The number of the world where the configuration now at this position started. It travels with
  // the configuration in exchanges, as the cost does, while temperature and amplitude stay with
  // the position.
  int index[kWorldCount];
  float cost[kWorldCount];
  float temperature[kWorldCount];
  float amplitude[kWorldCount];
  // The identifier of the saved set that holds this position's current configuration; exchanges
  // copy the contents and leave the identifiers in place.
  long set[kWorldCount];
  // Moves accepted at this position since the last report, from which the smart schedules get
  // their rate.
  int accepted[kWorldCount];
  // Scratch set for swapping two configurations.
  long exchangeSet = -1;
  // Also moved forward when all worlds are put back to the best configuration, so that they get a
  // full spell of trials before the next check acts.
  long trialOfLastBest = 0;
  int revertCount = 0;
  // The best cost from before a random restart; -1 means that there was none. The matching
  // parameters are in earlierBestSet.
  float earlierBestCost = -1;
  long earlierBestSet = -1;
  bool reportDue = false;
};

// ---------------------------------------------------------------- construction

MonteCarloObj::MonteCarloObj(const std::string& name) : OptimizationObj(name), mHistoryFileName("GlobalOptim_history.out") {
  Construct(true);
}

MonteCarloObj::MonteCarloObj(bool internalUseOnly)
    : OptimizationObj(std::string(), internalUseOnly), mHistoryFileName("GlobalOptim_history.out") {
  mTemperatureMax = 0.03f;
  mTemperatureMin = 0.003f;
  mMutationAmplitudeMax = 16;
  mMutationAmplitudeMin = 0.125f;
  Construct(!internalUseOnly);
}

void MonteCarloObj::Construct(bool addToList) {
  // The options need their lists of choices before a default can be chosen from them.
  InitOptions();
  mAlgorithmOption.SetChoice(kParallelTempering);
  mTemperatureScheduleOption.SetChoice(kSmart);
  mAmplitudeScheduleOption.SetChoice(kExponential);
  if (addToList) gOptimizationObjList.Add(this);
  // Seeded once per process: a later optimiser must not restart the sequence.
  SeedRandomOnceFromLocalTime();
}

MonteCarloObj::~MonteCarloObj() { gOptimizationObjList.Remove(this); }

const std::string& MonteCarloObj::GetClassName() const {
  static const std::string name("MonteCarloObj");
  return name;
}

void MonteCarloObj::InitOptions() {
  OptimizationObj::InitOptions();
  // Static, because Init is handed the addresses of these strings; they stay valid for every
  // optimiser in the process.
  static const std::string algorithmName("Algorithm");
  static const std::string algorithmChoices[2] = {"Simulated Annealing", "Parallel Tempering"};
  static const std::string temperatureName("Temperature Schedule");
  static const std::string amplitudeName("Displacement Amplitude Schedule");
  static const std::string scheduleChoices[5] = {"Constant", "Boltzmann", "Cauchy", "Exponential", "Smart"};
  static const std::string historyName("Save evolution of all parameters (for tests ONLY!!!)");
  // HistoryWants tests these by position: 1 is a new best, 2 an accepted trial, 3 each trial.
  // Position 0 keeps the file from being opened, so the order can't be changed here alone.
  static const std::string historyChoices[4] = {"No (highly recommended)", "Every new best configuration",
                                                "Every accepted configuration", "Every configuration"};
  mAlgorithmOption.Init(2, &algorithmName, algorithmChoices);
  mTemperatureScheduleOption.Init(5, &temperatureName, scheduleChoices);
  mAmplitudeScheduleOption.Init(5, &amplitudeName, scheduleChoices);
  mHistoryOption.Init(4, &historyName, historyChoices);
}

// Zero or less for retryAfterTrials turns the random restarts off, and for maxTrialsSinceBest the
// returns to the best configuration. The maximum comes before the minimum in both pairs of limits,
// and nothing checks their order.
void MonteCarloObj::SetSimulatedAnnealing(long temperatureSchedule, float tMax, float tMin, long amplitudeSchedule,
                                          float aMax, float aMin, long retryAfterTrials, float retryAboveCost,
                                          long maxTrialsSinceBest) {
  mAlgorithmOption.SetChoice(kSimulatedAnnealing);
  SetSchedules(temperatureSchedule, tMax, tMin, amplitudeSchedule, aMax, aMin);
  mRetryAfterTrials = retryAfterTrials;
  mRetryAboveCost = retryAboveCost;
  mMaxTrialsSinceBest = maxTrialsSinceBest;
}

// The retry settings and mMaxTrialsSinceBest keep their values; tempering still uses the latter in
// TemperingReport.
void MonteCarloObj::SetParallelTempering(long temperatureSchedule, float tMax, float tMin, long amplitudeSchedule,
                                         float aMax, float aMin) {
  mAlgorithmOption.SetChoice(kParallelTempering);
  SetSchedules(temperatureSchedule, tMax, tMin, amplitudeSchedule, aMax, aMin);
}

void MonteCarloObj::SetSchedules(long temperatureSchedule, float tMax, float tMin, long amplitudeSchedule, float aMax,
                                 float aMin) {
  mTemperatureMax = tMax;
  mTemperatureMin = tMin;
  mTemperatureScheduleOption.SetChoice(temperatureSchedule);
  mMutationAmplitudeMax = aMax;
  mMutationAmplitudeMin = aMin;
  mAmplitudeScheduleOption.SetChoice(amplitudeSchedule);
}

// All flags are cleared before the first move. In a single loop, clearing the flags for a later
// object could wipe the mark of something already moved in this trial.
void MonteCarloObj::MutateConfiguration(const RefParType* type) {
  for (RefinableObj* obj : mRefinedObjects) obj->ResetRandomMoveFlag();
  for (RefinableObj* obj : mRefinedObjects) obj->RandomMove(mMutationAmplitude, type);
}

// ---------------------------------------------------------------- GUI twin

OptimizerTwin* MonteCarloObj::WXCreate(wxWindow* parent) {
  mpOptimizerTwin = TwinFactory<MonteCarloObj, OptimizerTwin>::Create(parent, *this);
  return mpOptimizerTwin;
}

// Cleared before the delete, so that nothing reached from the twin's destructor finds a
// half-destroyed twin here.
void MonteCarloObj::WXDelete() {
  OptimizerTwin* twin = mpOptimizerTwin;
  mpOptimizerTwin = nullptr;
  delete twin;
}

// ---------------------------------------------------------------- run frame

void MonteCarloObj::RunTrials(TrialsToGo toGo, bool silent, float finalCost, float maxTime) {
  // Testing and setting the flag is one atomic step, so of two threads that start together only
  // one goes on. The refused call returns before the guard exists and therefore can't clear the
  // flag of the running one.
  if (mRunInProgress.exchange(true)) {
    InformUser("MonteCarloObj::RunOptimization(): the optimisation " + mName +
               " is already running; it cannot be started twice");
    return;
  }
  // Frees the flag on each way out, exceptions included, and only after EndRun has finished.
  struct RunGuard {
    std::atomic<bool>& flag;
    ~RunGuard() { flag = false; }
  } runGuard{mRunInProgress};

  // Counts the objects that were entered completely. One that throws while entering isn't counted,
  // so EndRun doesn't call LeaveOptimization on it.
  long entered = 0;
  try {
    for (; entered < mRefinedObjects.GetCount(); ++entered)
      mRefinedObjects.Get(entered).EnterOptimization(true, false);
    PrepareParameterList();
    DropStatisticsOfRemovedObjects();
    if (!silent) mParameterList.Print();
    mTrialCount = 0;
    mParameterList.ClearParamSets();
    // -1 means that no best configuration is saved yet: ApplyBestSoFar then does nothing, and
    // RunSimulatedAnnealing takes its first-start branch.
    mBestSavedSetIndex = -1;
    mLastSavedSetIndex = -1;
    // A stop asked for just as the previous run ended (after its end cleared
    // the flag) must not end this one.
    mStopRequested = false;
    mIsOptimizing = true;
    mAutoSaveFailed = false;
    // Comes after PrepareParameterList, because the header line names the free parameters.
    OpenHistoryFile();
    NotifyNewBest();
    {
      // The weights are also read in TemperingReport under this lock.
      const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
      mObjectWeights.clear();
    }
    mLastAutoSaveSeconds = 0;
    switch (mAlgorithmOption.GetChoice()) {
      case kSimulatedAnnealing: RunSimulatedAnnealing(toGo, silent, finalCost, maxTime); break;
      case kParallelTempering: RunParallelTempering(toGo, silent, finalCost, maxTime); break;
      default: break;
    }
  } catch (const ImpossibleConfiguration& impossible) {
    // Only a starting configuration can get here (trials reject theirs). An
    // internal optimiser passes it on to the trial of the run that called it.
    ApplyBestSoFar();
    EndRun(entered);
    // Rethrown with its own type, so that the calling run's CostOrInfinity or TrialCost can catch
    // it and reject just that trial.
    if (IsInternal()) throw;
    throw MarvaneException("MonteCarloObj::RunOptimization(): the optimisation " + mName +
                           " cannot start from this configuration: " + impossible.Reason());
  } catch (...) {
    ApplyBestSoFar();
    EndRun(entered);
    throw;
  }
  EndRun(entered);
}

void MonteCarloObj::ApplyBestSoFar() {
  if (mBestSavedSetIndex < 0) return;
  try {
    mParameterList.ApplyParamSet(mBestSavedSetIndex);
  } catch (...) {
    // The exception that ends the run is the one to report.
  }
}

// For configurations made at random, where an impossible one must not end the run: infinity loses
// against each finite cost. First starts call ComputeOverallCost directly instead, so that the
// user is told.
float MonteCarloObj::CostOrInfinity() {
  try {
    return ComputeOverallCost();
  } catch (const ImpossibleConfiguration&) {
    return std::numeric_limits<float>::infinity();
  }
}

// A move that throws may have changed some objects already. That does no harm as long as the
// caller restores its last saved set after a rejection, which infinity leads to.
float MonteCarloObj::TrialCost(const RefParType* type) {
  try {
    MutateConfiguration(type);
  } catch (const ImpossibleConfiguration&) {
    return std::numeric_limits<float>::infinity();
  }
  return CostOrInfinity();
}

void MonteCarloObj::EndRun(long enteredCount) {
  mIsOptimizing = false;
  mStopRequested = false;
  if (mHistoryFile.is_open()) mHistoryFile.close();
  // Resets the error flags of the stream, so that a failed write in this run doesn't carry over to
  // the next.
  mHistoryFile.clear();
  // The list may have become shorter during the run, so the count is limited to what is still
  // there.
  const long count = std::min(enteredCount, mRefinedObjects.GetCount());
  for (long i = 0; i < count; ++i) mRefinedObjects.Get(i).LeaveOptimization();
}

// The cost must fall strictly below finalCost, and a maxTime of zero or less means no time limit.
// An internal optimiser ignores the stop of every run and leaves it to the run that called it.
bool MonteCarloObj::StopRequested(float finalCost, float maxTime) {
  return mBestCost < finalCost || mStopRequested || (!IsInternal() && IsStopOfEveryRunRequested()) ||
         (maxTime > 0 && mChronometer.Seconds() > maxTime);
}

void MonteCarloObj::ShowElapsedTime() {
  ConsoleText out;
  WriteElapsed(out, mLastRunSeconds);
}

// ---------------------------------------------------------------- simulated annealing

void MonteCarloObj::ComputeAnnealingSchedules(long trial, long trialsAsked) {
  const float tMax = mTemperatureMax, tMin = mTemperatureMin;
  const float aMax = mMutationAmplitudeMax, aMin = mMutationAmplitudeMin;
  const long temperatureSchedule = mTemperatureScheduleOption.GetChoice();
  const long amplitudeSchedule = mAmplitudeScheduleOption.GetChoice();
  // One acceptance rate for both schedules, taken before either resets the counter.
  const double rate = mAcceptedSinceSchedule / static_cast<double>(kTrialsPerStep);
  const double k = static_cast<double>(trial), n = static_cast<double>(trialsAsked);

  // The adaptive schedules: the temperature falls when many trials are accepted and rises when few are;
  // the amplitude does the opposite.
  const auto smartTemperature = [&] {
    // A rate of 0.4 takes 0.012 down to 0.008 and a rate of 0.05 takes it up to 0.018, within the
    // limits. Rates from 0.10 to 0.30 leave it alone.
    float smart = mTemperature;
    if (rate > 0.30) smart = smart * 2.0f / 3.0f;
    if (rate < 0.10) smart *= 1.5f;
    return Clamp(smart, tMin, tMax);
  };
  const auto smartAmplitude = [&] {
    // Larger moves are accepted less often, so a high rate doubles the amplitude, 4 to 8, and a
    // low one halves it, 4 to 2.
    float smart = mMutationAmplitude;
    if (rate > 0.30) smart *= 2;
    if (rate < 0.10) smart *= 0.5f;
    return Clamp(smart, aMin, aMax);
  };
  mTemperature =
      UsableValue(ScheduledValue(temperatureSchedule, mTemperature, tMin, tMax, k, n, smartTemperature), tMin, tMax);
  mMutationAmplitude =
      UsableValue(ScheduledValue(amplitudeSchedule, mMutationAmplitude, aMin, aMax, k, n, smartAmplitude), aMin, aMax);

  // The next rate must cover the next step only. Without a smart schedule the rate isn't used, so
  // the counter may run on.
  if (temperatureSchedule == kSmart || amplitudeSchedule == kSmart) mAcceptedSinceSchedule = 0;
}

// Makes one pass of the outer loop per start, and further passes only after a random restart.
// Within a pass the last saved set follows each accepted configuration, and a rejected trial is
// undone from it.
void MonteCarloObj::RunSimulatedAnnealing(TrialsToGo& toGo, bool silent, float finalCost, float maxTime) {
  if (!silent) {
    WriteToConsole("Starting Simulated Annealing Optimization\n");
    ShowReport();
  }
  long acceptedSinceReport = 0;
  long trialsSinceBest = 0;
  // Kept across restarts, unlike mTrialCount, so that the total handed to the schedules stays the
  // number of trials asked for.
  long trialsMade = 0;
  bool restart = true;
  while (restart) {
    restart = false;
    // True only for the first start. ComputeOverallCost may throw here, which ends the run in
    // RunTrials.
    if (mBestSavedSetIndex < 0) {
      mParameterList.ClearParamSets();
      mCurrentCost = mBestCost = ComputeOverallCost();
      // Both sets may be applied before anything else is stored in them, so this relies on
      // NewParamSet saving the present values.
      mBestSavedSetIndex = mParameterList.NewParamSet("MonteCarloObj:Best parameters");
      mLastSavedSetIndex = mParameterList.NewParamSet("MonteCarloObj:Last parameters");
    } else {
      // A restart goes on from the random configuration but keeps the best
      // one of the whole run.
      mCurrentCost = CostOrInfinity();
      mParameterList.StoreParamSet(mLastSavedSetIndex);
      if (mCurrentCost < mBestCost) {
        mBestCost = mCurrentCost;
        mParameterList.StoreParamSet(mBestSavedSetIndex);
        NotifyNewBest();
      }
    }
    acceptedSinceReport = 0;
    mAcceptedSinceSchedule = 0;
    trialsSinceBest = 0;
    // Starts at the geometric mean of the limits: 0.003 and 0.03 give about 0.0095. A smart
    // schedule adapts from there, while the others overwrite it when they are first computed.
    mTemperature = static_cast<float>(std::sqrt(static_cast<double>(mTemperatureMin) * mTemperatureMax));
    mMutationAmplitude = static_cast<float>(std::sqrt(static_cast<double>(mMutationAmplitudeMin) * mMutationAmplitudeMax));
    mChronometer.Start();
    mTrialCount = 1;

    while (toGo.Get() > 0) {
      const long k = mTrialCount;
      // The schedules span the trials of the whole run: those made and those to go.
      if (k % kTrialsPerStep == 1) ComputeAnnealingSchedules(k, trialsMade + toGo.Get());
      const float cost = TrialCost(gParTypeRoot);
      int outcome = kRejected;
      if (cost < mCurrentCost) {
        outcome = kAccepted;
        mCurrentCost = cost;
        // Stored on acceptance, so a later rejection returns to this configuration.
        mParameterList.StoreParamSet(mLastSavedSetIndex);
        if (mCurrentCost < mBestCost) {
          outcome = kNewBest;
          mBestCost = mCurrentCost;
          NotifyNewBest();
          mParameterList.StoreParamSet(mBestSavedSetIndex);
          if (!silent)
            ConsoleText() << "Trial :" << k << " Temp=" << mTemperature << " Mutation Ampl.: " << mMutationAmplitude
                          << " NEW Best Cost=" << mBestCost << '\n';
          trialsSinceBest = 0;
          UpdateDisplay();
        }
        ++acceptedSinceReport;
        ++mAcceptedSinceSchedule;
      } else if (MetropolisAccepts(cost, mCurrentCost, mTemperature)) {
        outcome = kAccepted;
        mCurrentCost = cost;
        mParameterList.StoreParamSet(mLastSavedSetIndex);
        ++acceptedSinceReport;
        ++mAcceptedSinceSchedule;
      }
      // Written before a rejected move is undone, since the line describes the live parameters.
      if (HistoryWants(outcome)) WriteAnnealingHistoryLine(k, outcome);
      if (outcome == kRejected) mParameterList.ApplyParamSet(mLastSavedSetIndex);
      if (k % kReportInterval == 0) {
        if (!silent)
          ConsoleText() << "Trial :" << k << " Temp=" << mTemperature << " Mutation Ampl.: " << mMutationAmplitude
                        << " Best Cost=" << mBestCost << " Current Cost=" << mCurrentCost << " Accepting "
                        << acceptedSinceReport * 100 / kReportInterval << "% moves" << '\n';
        acceptedSinceReport = 0;
        if (mpOptimizerTwin != nullptr) mpOptimizerTwin->ShowRemainingTrials();
      }

      ++mTrialCount;
      toGo.CountOneDown();
      ++trialsMade;
      // Tested after the trial is counted, so at least one trial is made whenever any were asked
      // for.
      if (StopRequested(finalCost, maxTime)) {
        if (!silent) WriteToConsole("\n\nRefinement Stopped.\n");
        break;
      }
      if (mMaxTrialsSinceBest > 0 && trialsSinceBest > mMaxTrialsSinceBest) {
        if (!silent)
          ConsoleText() << trialsSinceBest << " trials since best configuration. Going back to Best config." << '\n';
        mParameterList.ApplyParamSet(mBestSavedSetIndex);
        // The current configuration is the best one now, in cost and saved set.
        mCurrentCost = mBestCost;
        // Without this the next rejected trial would bring back the configuration that was just
        // given up, while the current cost stayed that of the best.
        mParameterList.StoreParamSet(mLastSavedSetIndex);
        trialsSinceBest = 0;
      }
      // A restart counts its trials from 1 again; the count to go of the whole run still ends it.
      if (mRetryAfterTrials > 0 && mCurrentCost > mRetryAboveCost && mTrialCount > mRetryAfterTrials &&
          toGo.Get() > 0) {
        if (!silent)
          ConsoleText() << mTrialCount << " trials done and still above" << mRetryAboveCost
                        << "Randomizing and restarting" << '\n';
        // The best set survives, because the next pass sees a valid index and takes the restart
        // branch.
        RandomizeParameters();
        restart = true;
        break;
      }
      ++trialsSinceBest;
      // A rejected move has been undone by now, so the last saved set equals the live parameters
      // and is the right one to return to after a save.
      AutoSaveIfDue(outcome, mLastSavedSetIndex);
    }
  }

  mLastRunSeconds = mChronometer.Seconds();
  // The run ends on the best configuration, not the last one, and the cost is computed again from
  // the restored values.
  mParameterList.ApplyParamSet(mBestSavedSetIndex);
  mCurrentCost = ComputeOverallCost();
  if (!silent) {
    ShowReport();
    ShowElapsedTime();
  }
}

// ---------------------------------------------------------------- parallel tempering

void MonteCarloObj::InitTemperingWorlds(TemperingWorlds& worlds, float startCost) const {
  // Spreads temperatures and amplitudes over the positions, in general from hot and large at
  // position 0 to cold and small at the last. TemperingExchanges relies on neighbours being
  // ordered this way.
  const float tMax = mTemperatureMax, tMin = mTemperatureMin;
  const float aMax = mMutationAmplitudeMax, aMin = mMutationAmplitudeMin;
  const long temperatureSchedule = mTemperatureScheduleOption.GetChoice();
  const long amplitudeSchedule = mAmplitudeScheduleOption.GetChoice();
  for (int i = 0; i < kWorldCount; ++i) {
    const double x = i;
    double t = tMin;
    switch (temperatureSchedule) {
      case kConstant:
      // Scaled to the starting cost: with a cost of 50, position 0 gets 50 / 100 = 0.5 and
      // position 29 gets 50 / 970, about 0.052.
      case kSmart: t = startCost / (100 + 900 * x / 30); break;
      // At position 0 the logarithm is 0 and the quotient infinite, which UsableValue turns into
      // tMax; position 29 gets tMin.
      case kBoltzmann: t = tMin * std::log(30.0) / std::log(x + 1); break;
      case kCauchy: t = tMin * 30.0 / (x + 1); break;
      case kExponential: t = tMax * std::pow(static_cast<double>(tMin) / tMax, x / 29); break;
      default: break;
    }
    worlds.temperature[i] = UsableValue(t, tMin, tMax);
    double a = aMin;
    switch (amplitudeSchedule) {
      case kConstant:
      // All positions start with the geometric mean: limits 0.125 and 16 give about 1.41. With the
      // smart schedule TemperingReport then adapts each one separately.
      case kSmart: a = std::sqrt(static_cast<double>(aMin) * aMax); break;
      case kBoltzmann: a = aMin * std::log(29.0) / std::log(x + 1); break;
      // Position 0 divides by zero; the infinite result becomes aMax in UsableValue, and position
      // 29 gets aMin.
      case kCauchy: a = aMin * 29.0 / x; break;
      case kExponential: a = aMax * std::pow(static_cast<double>(aMin) / aMax, x / 29); break;
      default: break;
    }
    worlds.amplitude[i] = UsableValue(a, aMin, aMax);
  }
}

// Copies by way of the live parameters, which are left holding the values of from. The caller must
// apply or set what it needs next.
void MonteCarloObj::CopySavedSet(long from, long to) {
  mParameterList.ApplyParamSet(from);
  mParameterList.StoreParamSet(to);
}

// Offers each pair of neighbours one exchange, going from the hot end to the cold one. A
// configuration moved to k is compared with k + 1 next, so it can travel several positions in one
// pass. The live parameters are arbitrary afterwards; the main loop applies each world's own set
// before using it.
void MonteCarloObj::TemperingExchanges(TemperingWorlds& worlds) {
  for (int k = 1; k < kWorldCount; ++k) {
    const double u = RandomUniformNonZero();
    const double delta = static_cast<double>(worlds.cost[k]) - static_cast<double>(worlds.cost[k - 1]);
    // A temperature that is not positive exchanges only a worse configuration held by the colder world.
    const bool exchange = worlds.temperature[k] > 0 ? std::log(u) < delta / worlds.temperature[k] : delta > 0;
    if (!exchange) continue;
    // Three copies through the scratch set swap the contents. Cost and index are swapped with
    // them, or they would describe the other world's configuration.
    CopySavedSet(worlds.set[k], worlds.exchangeSet);
    CopySavedSet(worlds.set[k - 1], worlds.set[k]);
    CopySavedSet(worlds.exchangeSet, worlds.set[k - 1]);
    std::swap(worlds.cost[k], worlds.cost[k - 1]);
    std::swap(worlds.index[k], worlds.index[k - 1]);
  }
}

// Does more than print: it adapts the smart schedules, restarts the acceptance counts and deals
// with long spells without a new best. Those steps run when silent too.
void MonteCarloObj::TemperingReport(TemperingWorlds& worlds, bool silent) {
  worlds.reportDue = false;
  if (!silent) {
    // Held while the statistics and weights are read, and while the totals are reset.
    const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
    ConsoleText out;  // the whole report, written together
    for (int i = 0; i < kWorldCount; ++i) {
      out << "   World :" << worlds.index[i] << ":";
      const auto context = mLogLikelihoodStats.find(static_cast<unsigned>(i));
      if (context != mLogLikelihoodStats.end())
        for (const RefinableObj* obj : mRefinedObjectsWithSubObjects) {
          const auto entry = context->second.find(obj);
          if (entry == context->second.end()) continue;
          out << obj->GetName() << "(LLK=" << entry->second.mLastLogLikelihood << ", w=" << mObjectWeights[obj].mWeight
              << ")  ";
          // The totals begin again, so that the next report covers only its own period.
          entry->second.mTotalLogLikelihood = 0;
          entry->second.mTotalLogLikelihoodDeltaSq = 0;
        }
      out << '\n';
    }
    for (int i = 0; i < kWorldCount; ++i)
      out << "   World :" << worlds.index[i] << " Temp.: " << worlds.temperature[i]
          << " Mutation Ampl.: " << worlds.amplitude[i] << " Current Cost=" << worlds.cost[i] << " Accepting "
          << worlds.accepted[i] * kWorldCount * 100 / kReportInterval << "% moves " << '\n';
    out << "Trial :" << mTrialCount << " Best Cost=" << mBestCost << " ";
    WriteElapsed(out, mChronometer.Seconds());
  }

  const float tMax = mTemperatureMax, tMin = mTemperatureMin;
  const float aMax = mMutationAmplitudeMax, aMin = mMutationAmplitudeMin;
  const bool smartAmplitude = mAmplitudeScheduleOption.GetChoice() == kSmart;
  const bool smartTemperature = mTemperatureScheduleOption.GetChoice() == kSmart;
  for (int i = 0; i < kWorldCount; ++i) {
    // The interval counts the trials of all worlds, of which each makes one part in kWorldCount;
    // hence the multiplication.
    const double rate = worlds.accepted[i] * kWorldCount / static_cast<double>(kReportInterval);
    if (smartAmplitude) {
      float a = worlds.amplitude[i];
      if (rate > 0.30) a *= 2;
      if (rate < 0.10) a *= 0.5f;
      worlds.amplitude[i] = UsableValue(Clamp(a, aMin, aMax), aMin, aMax);
    }
    if (smartTemperature) {
      float t = worlds.temperature[i];
      // The factors add up by multiplication: a rate of 0.96 passes the first three tests and
      // divides the temperature by 12, and a rate of 0.005 passes the last three and multiplies it
      // by 12. Unlike the amplitude, the result isn't clamped to the limits.
      if (rate > 0.30) t = t * 2.0f / 3.0f;
      if (rate > 0.80) t *= 0.5f;
      if (rate > 0.95) t *= 0.25f;
      if (rate < 0.10) t *= 1.5f;
      if (rate < 0.04) t *= 2;
      if (rate < 0.01) t *= 4;
      worlds.temperature[i] = UsableValue(t, tMin, tMax);
    }
  }
  std::fill(worlds.accepted, worlds.accepted + kWorldCount, 0);

  if (mMaxTrialsSinceBest > 0 && mTrialCount - worlds.trialOfLastBest > mMaxTrialsSinceBest) {
    // The first two long spells without a new best send all worlds back to the best configuration;
    // later ones start from random values.
    if (worlds.revertCount < 2) {
      if (!silent)
        ConsoleText() << '\n' << "More than " << mMaxTrialsSinceBest << "trials since best!:"
                      << " reverting all worlds to best config" << '\n';
      mParameterList.ApplyParamSet(mBestSavedSetIndex);
      for (int i = 0; i < kWorldCount; ++i) {
        mParameterList.StoreParamSet(worlds.set[i]);
        worlds.cost[i] = mBestCost;
      }
      mCurrentCost = mBestCost;
      worlds.trialOfLastBest = mTrialCount;
      ++worlds.revertCount;
    } else {
      if (!silent)
        ConsoleText() << '\n' << "More than " << mMaxTrialsSinceBest << "trials since best!:"
                      << " Again!!! Restart from random config" << '\n';
      // Keeps the better of this start's best and that of earlier starts, before the best set is
      // overwritten below.
      if (worlds.earlierBestCost < 0 || (worlds.earlierBestCost > 0 && worlds.earlierBestCost > mBestCost)) {
        worlds.earlierBestCost = mBestCost;
        CopySavedSet(mBestSavedSetIndex, worlds.earlierBestSet);
      }
      RandomizeParameters();
      // The best cost starts afresh and may be worse than before. RunParallelTempering compares it
      // with earlierBestCost at the end.
      mCurrentCost = mBestCost = CostOrInfinity();
      for (int i = 0; i < kWorldCount; ++i) {
        worlds.cost[i] = mCurrentCost;
        mParameterList.StoreParamSet(worlds.set[i]);
      }
      mParameterList.StoreParamSet(mBestSavedSetIndex);
    }
  }
  if (mpOptimizerTwin != nullptr) mpOptimizerTwin->ShowRemainingTrials();
}

// Runs rounds in which each world makes kTrialsPerWorld trials at its own temperature, followed by
// exchanges, a report if due and the test for stopping. The count to go is looked at only between
// rounds, so a started round is completed even if fewer trials were asked for.
void MonteCarloObj::RunParallelTempering(TrialsToGo& toGo, bool silent, float finalCost, float maxTime) {
  if (!silent) WriteToConsole("Starting Parallel Tempering Optimization\n");
  TemperingWorlds worlds;
  for (int i = 0; i < kWorldCount; ++i) worlds.index[i] = i;
  mCurrentCost = mBestCost = ComputeOverallCost();
  std::fill(worlds.cost, worlds.cost + kWorldCount, mCurrentCost);
  InitTemperingWorlds(worlds, mCurrentCost);
  // Each world starts from the same configuration, and the sets are applied without being stored
  // first, so NewParamSet has to save the present values.
  for (int i = 0; i < kWorldCount; ++i) worlds.set[i] = mParameterList.NewParamSet("");
  mBestSavedSetIndex = mParameterList.NewParamSet("MonteCarloObj:Best parameters");
  mLastSavedSetIndex = mParameterList.NewParamSet("MonteCarloObj:Last parameters");
  worlds.exchangeSet = mParameterList.NewParamSet("Tmp Par Set");
  std::fill(worlds.accepted, worlds.accepted + kWorldCount, 0);

  ZynVector<unsigned int> groups(mParameterList.GetParCount());
  // 0 marks a parameter without a group. The next number is passed from object to object, so that
  // their groups stay apart; here the groups are only printed.
  groups = 0u;
  unsigned int nextGroup = 1;
  for (const RefinableObj* obj : mRefinedObjectsWithSubObjects) obj->AssignParGroups(mParameterList, groups, nextGroup);
  if (!silent)
    for (long i = 0; i < mParameterList.GetParCount(); ++i) {
      ConsoleText out;
      out << "Gene Group:" << groups(i) << " :";
      mParameterList.GetPar(i).Print(out);
    }

  worlds.trialOfLastBest = 0;
  worlds.revertCount = 0;
  worlds.earlierBestCost = -1;
  worlds.earlierBestSet = mParameterList.NewParamSet("");
  worlds.reportDue = false;
  mChronometer.Start();

  while (toGo.Get() > 0) {
    for (int i = 0; i < kWorldCount; ++i) {
      // The statistics are kept by position, and TemperingReport looks them up by the same number.
      SetStatisticsContext(static_cast<unsigned>(i));
      mParameterList.ApplyParamSet(worlds.set[i]);
      mMutationAmplitude = worlds.amplitude[i];
      mTemperature = worlds.temperature[i];
      for (int trial = 0; trial < kTrialsPerWorld; ++trial) {
        // Taken before the move, so that a rejected trial can be undone exactly.
        mParameterList.StoreParamSet(mLastSavedSetIndex);
        const float cost = TrialCost(gParTypeRoot);
        int outcome = kRejected;
        if (cost < worlds.cost[i]) {
          outcome = kAccepted;
          worlds.cost[i] = cost;
          mParameterList.StoreParamSet(worlds.set[i]);
          if (cost < mBestCost) {
            outcome = kNewBest;
            mBestCost = cost;
            NotifyNewBest();
            mParameterList.StoreParamSet(mBestSavedSetIndex);
            if (!silent)
              ConsoleText() << "->Trial :" << mTrialCount << " World=" << worlds.index[i] << " Temp=" << mTemperature
                            << " Mutation Ampl.: " << mMutationAmplitude << " NEW Best Cost=" << mBestCost << '\n';
            worlds.trialOfLastBest = mTrialCount;
            if (!silent) ShowReport();
            UpdateDisplay();
          }
          ++worlds.accepted[i];
        } else if (MetropolisAccepts(cost, worlds.cost[i], mTemperature)) {
          outcome = kAccepted;
          worlds.cost[i] = cost;
          mParameterList.StoreParamSet(worlds.set[i]);
          ++worlds.accepted[i];
        }
        // Passes the cost the world holds after the decision; for a rejected trial that is the old
        // cost, not the one tried.
        if (HistoryWants(outcome)) WriteTemperingHistoryLine(mTrialCount, i, worlds.index[i], outcome, worlds.cost[i]);
        // Comes before the undo. A save ends by applying this world's set, which already holds the
        // accepted configuration, so the undo that follows a rejection changes nothing more.
        AutoSaveIfDue(outcome, worlds.set[i]);
        if (outcome == kRejected) mParameterList.ApplyParamSet(mLastSavedSetIndex);
        ++mTrialCount;
        toGo.CountOneDown();
        // Only noted here: the report has to wait until all worlds have finished the round and
        // exchanged.
        if (mTrialCount % kReportInterval == 0) worlds.reportDue = true;
      }
    }
    TemperingExchanges(worlds);
    if (worlds.reportDue) TemperingReport(worlds, silent);
    if (StopRequested(finalCost, maxTime)) {
      if (!silent) ConsoleText() << "\n\nRefinement Stopped:" << mBestCost << '\n';
      break;
    }
  }

  mLastRunSeconds = mChronometer.Seconds();
  if (!silent) ShowReport();
  // True only after a random restart whose best didn't reach that of an earlier start.
  if (worlds.earlierBestCost > 0 && worlds.earlierBestCost < mBestCost) {
    // The best configuration of an earlier start wins: it becomes the best set and cost.
    mParameterList.ApplyParamSet(worlds.earlierBestSet);
    mParameterList.StoreParamSet(mBestSavedSetIndex);
    mBestCost = worlds.earlierBestCost;
  } else {
    mParameterList.ApplyParamSet(mBestSavedSetIndex);
  }
  // Computed again from the restored parameters, so that the printed line shows it beside the best
  // cost recorded during the search.
  mCurrentCost = ComputeOverallCost();
  if (!silent) {
    ConsoleText out;
    out << "Overall cost:" << mCurrentCost << "(" << mBestCost << ")" << '\n';
    WriteElapsed(out, mLastRunSeconds);
  }
  UpdateDisplay();
}

// ---------------------------------------------------------------- history file

void MonteCarloObj::OpenHistoryFile() {
  if (mHistoryOption.GetChoice() == 0) return;
  mHistoryFile.clear();
  mHistoryFile.open(mHistoryFileName.c_str(), std::ios::out | std::ios::trunc);
  if (!mHistoryFile.is_open()) {
    // An unopened history isn't an error for the run: the stream stays closed, and HistoryWants
    // then refuses each line.
    mHistoryFile.clear();
    WriteToConsole("MonteCarloObj::RunOptimization(): cannot open the history file " + mHistoryFileName +
                   "; no history is written in this run\n");
    return;
  }
  mHistoryFile << "Trial World origWorld Accept OverallCost ";
  for (long i = 0; i < mParameterList.GetFreeParCount(); ++i)
    mHistoryFile << mParameterList.GetFreePar(i).GetName() << " ";
  mHistoryFile << '\n';
}

bool MonteCarloObj::HistoryWants(int outcome) const {
  if (!mHistoryFile.is_open()) return false;
  switch (mHistoryOption.GetChoice()) {
    case 1: return outcome == kNewBest;
    case 2: return outcome != kRejected;
    case 3: return true;
    default: return false;
  }
}

void MonteCarloObj::WriteAnnealingHistoryLine(long trial, int outcome) {
  // Computes the cost of the live configuration, which for a rejected trial is the one tried;
  // mCurrentCost would be that of the last accepted one.
  const float cost = ComputeOverallCost();
  mHistoryFile << trial << " 0 " << outcome << " " << cost << " ";
  for (long i = 0; i < mParameterList.GetFreeParCount(); ++i)
    mHistoryFile << " " << mParameterList.GetFreePar(i).GetDisplayValue();
  mHistoryFile << '\n';
}

// Position is the place in the temperature ladder, world the original number of the configuration
// now there.
void MonteCarloObj::WriteTemperingHistoryLine(long trial, int position, int world, int outcome, float worldCost) {
  mHistoryFile << trial << " " << position << " " << world << " " << outcome << " " << worldCost << " " << '\n';
}

// ---------------------------------------------------------------- autosave

std::string MonteCarloObj::AutoSaveFileName(const std::string& dateText, float cost) const {
  std::string name = mName.substr(0, kMaxNameInFileName);
  for (char& c : name)
    if (!IsFileNameSafe(c)) c = '_';
  char costText[64];
  // A cost of 12.5 gives -Cost-12.500000. Even the largest float needs 39 digits before the point
  // and fits the buffer.
  std::snprintf(costText, sizeof(costText), "-Cost-%f", static_cast<double>(cost));
  return name + dateText + costText + ".xml";
}

void MonteCarloObj::AutoSaveIfDue(int outcome, long restoreSet) {
  // After one failed write the rest of the run makes no further attempt; RunTrials clears the flag
  // for the next.
  if (mAutoSaveFailed) return;
  const long choice = mAutoSaveOption.GetChoice();
  if (choice == 4) {
    if (outcome == kNewBest) SaveBestConfiguration(outcome, restoreSet);
    return;
  }
  // Indexed by the option: 1 is a day, 2 an hour, 3 ten minutes. The test below keeps other
  // choices from reading outside the array.
  static const float kAutoSavePeriodSeconds[4] = {0, 86400, 3600, 600};
  if (choice < 1 || choice > 3) return;
  if (mChronometer.Seconds() - mLastAutoSaveSeconds > kAutoSavePeriodSeconds[choice])
    SaveBestConfiguration(outcome, restoreSet);
}

void MonteCarloObj::SaveBestConfiguration(int outcome, long restoreSet) {
  mLastAutoSaveSeconds = static_cast<long>(mChronometer.Seconds());
  const std::string date = LocalDateText();
  // After a new best the live parameters are already the best ones, so nothing has to be applied
  // here or restored at the end.
  if (outcome != kNewBest) mParameterList.ApplyParamSet(mBestSavedSetIndex);
  const float cost = ComputeOverallCost();
  const std::string fileName = AutoSaveFileName(date, cost);
  try {
    SaveAllToXMLFile(fileName);
  } catch (...) {
    // One warning for the run; the optimisation itself goes on.
    mAutoSaveFailed = true;
    WriteToConsole("MonteCarloObj::RunOptimization(): cannot write the autosave file " + fileName +
                   "; no more autosaves in this run\n");
  }
  // Reached after a failed write as well, since the exception stops above; otherwise the search
  // would go on from the best configuration while its cost belonged to another.
  if (outcome != kNewBest) mParameterList.ApplyParamSet(restoreSet);
}

} // namespace Marvane
