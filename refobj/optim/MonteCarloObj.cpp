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
#include "refobj/vector/Format.h"
#include "xml/SaveAll.h"

namespace Marvane {

// ---------------------------------------------------------------- Chronometer

namespace {
Chronometer::Clocks SystemClocks() {
  const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
  return {std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count(),
          static_cast<int64_t>(std::time(nullptr))};
}
std::atomic<Chronometer::Source> gChronometerSource{&SystemClocks};
} // namespace

void Chronometer::SetSource(Source source) { gChronometerSource = source != nullptr ? source : &SystemClocks; }

void Chronometer::Read() {
  const Clocks now = gChronometerSource.load()();
  mLastMs = now.milliseconds;
  mLastWall = now.wallSeconds;
}

void Chronometer::Start() {
  mPaused = false;
  Read();
  mStartMs = mLastMs;
  mStartWall = mLastWall;
}

float Chronometer::Seconds() {
  if (!mPaused) Read();
  const int64_t wall = mLastWall - mStartWall;
  if (wall > 100) return static_cast<float>(wall);
  return static_cast<float>(mLastMs - mStartMs) * 0.001f;
}

// ---------------------------------------------------------------- helpers

namespace {
// A schedule value that is not a usable temperature or amplitude (infinite,
// undefined, zero or negative) becomes the nearest limit.
float UsableValue(double value, float lowest, float highest) {
  if (std::isnan(value) || value == std::numeric_limits<double>::infinity()) return highest;
  if (value <= 0) return lowest;
  return static_cast<float>(value);
}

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
  const double u = RandomUniformNonZero();
  if (!(temperature > 0)) return false;
  return std::log(u) < -(static_cast<double>(cost) - static_cast<double>(referenceCost)) / temperature;
}

// Writes "Elapsed time : " with the seconds in fixed notation, 2 decimals.
void WriteElapsed(std::ostream& os, float seconds) {
  const std::streamsize precision = os.precision();
  os.setf(std::ios::fixed, std::ios::floatfield);
  os.precision(2);
  os << "Elapsed time : " << seconds << " s." << std::endl;
  os.precision(precision);
  os.unsetf(std::ios::fixed);
}

std::string LocalDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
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
  int index[kWorldCount];
  float cost[kWorldCount];
  float temperature[kWorldCount];
  float amplitude[kWorldCount];
  long set[kWorldCount];
  int accepted[kWorldCount];
  long exchangeSet = -1;
  long trialOfLastBest = 0;
  int revertCount = 0;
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
  InitOptions();
  mGlobalOptimType.SetChoice(kParallelTempering);
  mAnnealingScheduleTemp.SetChoice(kSmart);
  mAnnealingScheduleMutation.SetChoice(kExponential);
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
  static const std::string algorithmName("Algorithm");
  static const std::string algorithmChoices[2] = {"Simulated Annealing", "Parallel Tempering"};
  static const std::string temperatureName("Temperature Schedule");
  static const std::string amplitudeName("Displacement Amplitude Schedule");
  static const std::string scheduleChoices[5] = {"Constant", "Boltzmann", "Cauchy", "Exponential", "Smart"};
  static const std::string historyName("Save evolution of all parameters (for tests ONLY!!!)");
  static const std::string historyChoices[4] = {"No (highly recommended)", "Every new best configuration",
                                                "Every accepted configuration", "Every configuration"};
  mGlobalOptimType.Init(2, &algorithmName, algorithmChoices);
  mAnnealingScheduleTemp.Init(5, &temperatureName, scheduleChoices);
  mAnnealingScheduleMutation.Init(5, &amplitudeName, scheduleChoices);
  mSaveTrackedData.Init(4, &historyName, historyChoices);
}

void MonteCarloObj::SetSimulatedAnnealing(long temperatureSchedule, float tMax, float tMin, long amplitudeSchedule,
                                          float aMax, float aMin, long nbTrialRetry, float minCostRetry,
                                          long maxNbTrialSinceBest) {
  mGlobalOptimType.SetChoice(kSimulatedAnnealing);
  SetSchedules(temperatureSchedule, tMax, tMin, amplitudeSchedule, aMax, aMin);
  mNbTrialRetry = nbTrialRetry;
  mMinCostRetry = minCostRetry;
  mMaxNbTrialSinceBest = maxNbTrialSinceBest;
}

void MonteCarloObj::SetParallelTempering(long temperatureSchedule, float tMax, float tMin, long amplitudeSchedule,
                                         float aMax, float aMin) {
  mGlobalOptimType.SetChoice(kParallelTempering);
  SetSchedules(temperatureSchedule, tMax, tMin, amplitudeSchedule, aMax, aMin);
}

void MonteCarloObj::SetSchedules(long temperatureSchedule, float tMax, float tMin, long amplitudeSchedule, float aMax,
                                 float aMin) {
  mTemperatureMax = tMax;
  mTemperatureMin = tMin;
  mAnnealingScheduleTemp.SetChoice(temperatureSchedule);
  mMutationAmplitudeMax = aMax;
  mMutationAmplitudeMin = aMin;
  mAnnealingScheduleMutation.SetChoice(amplitudeSchedule);
}

void MonteCarloObj::MutateConfiguration(const RefParType* type) {
  for (RefinableObj* obj : mRefinedObjList) obj->ResetRandomMoveFlag();
  for (RefinableObj* obj : mRefinedObjList) obj->RandomMove(mMutationAmplitude, type);
}

// ---------------------------------------------------------------- GUI twin

OptimizerTwin* MonteCarloObj::WXCreate(wxWindow* parent) {
  mpWXCrystObj = TwinFactory<MonteCarloObj, OptimizerTwin>::Create(parent, *this);
  return mpWXCrystObj;
}

void MonteCarloObj::WXDelete() {
  OptimizerTwin* twin = mpWXCrystObj;
  mpWXCrystObj = nullptr;
  delete twin;
}

// ---------------------------------------------------------------- run frame

void MonteCarloObj::RunOptimization(long& nbTrial, bool silent, float finalCost, float maxTime) {
  if (mRunInProgress.exchange(true)) {
    InformUser("MonteCarloObj::RunOptimization(): the optimisation " + mName +
               " is already running; it cannot be started twice");
    return;
  }
  struct RunGuard {
    std::atomic<bool>& flag;
    ~RunGuard() { flag = false; }
  } runGuard{mRunInProgress};

  const long nbTrialAsked = nbTrial;
  long entered = 0;
  try {
    for (; entered < mRefinedObjList.GetCount(); ++entered)
      mRefinedObjList.Get(entered).EnterOptimization(true, false);
    PrepareParameterList();
    DropStatisticsOfRemovedObjects();
    if (!silent) mRefParList.Print();
    mNbTrial = 0;
    mRefParList.ClearParamSets();
    mBestParSavedSetIndex = -1;
    mLastParSavedSetIndex = -1;
    // A stop asked for just as the previous run ended (after its end cleared
    // the flag) must not end this one.
    mStopAfterCycle = false;
    mIsOptimizing = true;
    mAutoSaveFailed = false;
    OpenHistoryFile();
    NotifyNewBest();
    {
      const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
      mObjWeight.clear();
    }
    mLastAutoSaveSeconds = 0;
    switch (mGlobalOptimType.GetChoice()) {
      case kSimulatedAnnealing: RunSimulatedAnnealing(nbTrialAsked, nbTrial, silent, finalCost, maxTime); break;
      case kParallelTempering: RunParallelTempering(nbTrialAsked, nbTrial, silent, finalCost, maxTime); break;
      default: break;
    }
  } catch (const ImpossibleConfiguration& impossible) {
    // Only a starting configuration can get here (trials reject theirs). An
    // internal optimiser passes it on to the trial of the run that called it.
    ApplyBestSoFar();
    EndRun(entered);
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
  if (mBestParSavedSetIndex < 0) return;
  try {
    mRefParList.ApplyParamSet(mBestParSavedSetIndex);
  } catch (...) {
    // The exception that ends the run is the one to report.
  }
}

float MonteCarloObj::CostOrInfinity() {
  try {
    return ComputeOverallCost();
  } catch (const ImpossibleConfiguration&) {
    return std::numeric_limits<float>::infinity();
  }
}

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
  mStopAfterCycle = false;
  if (mHistoryFile.is_open()) mHistoryFile.close();
  mHistoryFile.clear();
  const long count = std::min(enteredCount, mRefinedObjList.GetCount());
  for (long i = 0; i < count; ++i) mRefinedObjList.Get(i).LeaveOptimization();
}

bool MonteCarloObj::StopRequested(float finalCost, float maxTime) {
  return mBestCost < finalCost || mStopAfterCycle || (maxTime > 0 && mChrono.Seconds() > maxTime);
}

void MonteCarloObj::ShowElapsedTime() {
  StreamFormatGuard guard(std::cout);
  WriteElapsed(std::cout, mLastOptimTime);
}

// ---------------------------------------------------------------- simulated annealing

void MonteCarloObj::ComputeAnnealingSchedules(long trial, long nbTrialAsked) {
  const float tMax = mTemperatureMax, tMin = mTemperatureMin;
  const float aMax = mMutationAmplitudeMax, aMin = mMutationAmplitudeMin;
  const long temperatureSchedule = mAnnealingScheduleTemp.GetChoice();
  const long amplitudeSchedule = mAnnealingScheduleMutation.GetChoice();
  // One acceptance rate for both schedules, taken before either resets the counter.
  const double rate = mAcceptedSinceSchedule / static_cast<double>(kTrialsPerCycle);
  const double k = static_cast<double>(trial), n = static_cast<double>(nbTrialAsked);

  // The adaptive schedules: the temperature falls when many trials are accepted and rises when few are;
  // the amplitude does the opposite.
  const auto smartTemperature = [&] {
    float smart = mTemperature;
    if (rate > 0.30) smart = smart * 2.0f / 3.0f;
    if (rate < 0.10) smart *= 1.5f;
    return Clamp(smart, tMin, tMax);
  };
  const auto smartAmplitude = [&] {
    float smart = mMutationAmplitude;
    if (rate > 0.30) smart *= 2;
    if (rate < 0.10) smart *= 0.5f;
    return Clamp(smart, aMin, aMax);
  };
  mTemperature =
      UsableValue(ScheduledValue(temperatureSchedule, mTemperature, tMin, tMax, k, n, smartTemperature), tMin, tMax);
  mMutationAmplitude =
      UsableValue(ScheduledValue(amplitudeSchedule, mMutationAmplitude, aMin, aMax, k, n, smartAmplitude), aMin, aMax);

  if (temperatureSchedule == kSmart || amplitudeSchedule == kSmart) mAcceptedSinceSchedule = 0;
}

void MonteCarloObj::RunSimulatedAnnealing(long nbTrialAsked, long& nbTrial, bool silent, float finalCost,
                                          float maxTime) {
  if (!silent) {
    std::cout << "Starting Simulated Annealing Optimization" << std::endl;
    ShowReport();
  }
  long acceptedSinceReport = 0;
  long trialsSinceBest = 0;
  long trialsMade = 0;
  bool restart = true;
  while (restart) {
    restart = false;
    if (mBestParSavedSetIndex < 0) {
      mRefParList.ClearParamSets();
      mCurrentCost = mBestCost = ComputeOverallCost();
      mBestParSavedSetIndex = mRefParList.NewParamSet("MonteCarloObj:Best parameters");
      mLastParSavedSetIndex = mRefParList.NewParamSet("MonteCarloObj:Last parameters");
    } else {
      // A restart goes on from the random configuration but keeps the best
      // one of the whole run.
      mCurrentCost = CostOrInfinity();
      mRefParList.StoreParamSet(mLastParSavedSetIndex);
      if (mCurrentCost < mBestCost) {
        mBestCost = mCurrentCost;
        mRefParList.StoreParamSet(mBestParSavedSetIndex);
        NotifyNewBest();
      }
    }
    acceptedSinceReport = 0;
    mAcceptedSinceSchedule = 0;
    trialsSinceBest = 0;
    mTemperature = static_cast<float>(std::sqrt(static_cast<double>(mTemperatureMin) * mTemperatureMax));
    mMutationAmplitude = static_cast<float>(std::sqrt(static_cast<double>(mMutationAmplitudeMin) * mMutationAmplitudeMax));
    mChrono.Start();
    mNbTrial = 1;

    while (mNbTrial <= nbTrialAsked && trialsMade < nbTrialAsked) {
      const long k = mNbTrial;
      if (k % kTrialsPerCycle == 1) ComputeAnnealingSchedules(k, nbTrialAsked);
      const float cost = TrialCost(gParTypeRoot);
      int outcome = kRejected;
      if (cost < mCurrentCost) {
        outcome = kAccepted;
        mCurrentCost = cost;
        mRefParList.StoreParamSet(mLastParSavedSetIndex);
        if (mCurrentCost < mBestCost) {
          outcome = kNewBest;
          mBestCost = mCurrentCost;
          NotifyNewBest();
          mRefParList.StoreParamSet(mBestParSavedSetIndex);
          if (!silent) {
            StreamFormatGuard guard(std::cout);
            std::cout << "Trial :" << k << " Temp=" << mTemperature << " Mutation Ampl.: " << mMutationAmplitude
                      << " NEW Best Cost=" << mBestCost << std::endl;
          }
          trialsSinceBest = 0;
          UpdateDisplay();
        }
        ++acceptedSinceReport;
        ++mAcceptedSinceSchedule;
      } else if (MetropolisAccepts(cost, mCurrentCost, mTemperature)) {
        outcome = kAccepted;
        mCurrentCost = cost;
        mRefParList.StoreParamSet(mLastParSavedSetIndex);
        ++acceptedSinceReport;
        ++mAcceptedSinceSchedule;
      }
      if (HistoryWants(outcome)) WriteAnnealingHistoryLine(k, outcome);
      if (outcome == kRejected) mRefParList.ApplyParamSet(mLastParSavedSetIndex);
      if (k % kReportInterval == 0) {
        if (!silent) {
          StreamFormatGuard guard(std::cout);
          std::cout << "Trial :" << k << " Temp=" << mTemperature << " Mutation Ampl.: " << mMutationAmplitude
                    << " Best Cost=" << mBestCost << " Current Cost=" << mCurrentCost << " Accepting "
                    << acceptedSinceReport * 100 / kReportInterval << "% moves" << std::endl;
        }
        acceptedSinceReport = 0;
        if (mpWXCrystObj != nullptr) mpWXCrystObj->ShowRemainingTrials();
      }

      ++mNbTrial;
      --nbTrial;
      ++trialsMade;
      if (StopRequested(finalCost, maxTime)) {
        if (!silent) std::cout << std::endl << std::endl << "Refinement Stopped." << std::endl;
        break;
      }
      if (mMaxNbTrialSinceBest > 0 && trialsSinceBest > mMaxNbTrialSinceBest) {
        if (!silent)
          std::cout << trialsSinceBest << " trials since best configuration. Going back to Best config." << std::endl;
        mRefParList.ApplyParamSet(mBestParSavedSetIndex);
        // The current configuration is the best one now, in cost and saved set.
        mCurrentCost = mBestCost;
        mRefParList.StoreParamSet(mLastParSavedSetIndex);
        trialsSinceBest = 0;
      }
      // A restart counts its trials from 1 again; the budget of the whole run still ends it.
      if (mNbTrialRetry > 0 && mCurrentCost > mMinCostRetry && mNbTrial > mNbTrialRetry &&
          trialsMade < nbTrialAsked) {
        if (!silent) {
          StreamFormatGuard guard(std::cout);
          std::cout << mNbTrial << " trials done and still above" << mMinCostRetry << "Randomizing and restarting"
                    << std::endl;
        }
        RandomizeParameters();
        restart = true;
        break;
      }
      ++trialsSinceBest;
      AutoSaveTest(outcome, mLastParSavedSetIndex);
    }
  }

  mLastOptimTime = mChrono.Seconds();
  mRefParList.ApplyParamSet(mBestParSavedSetIndex);
  mCurrentCost = ComputeOverallCost();
  if (!silent) {
    ShowReport();
    ShowElapsedTime();
  }
}

// ---------------------------------------------------------------- parallel tempering

void MonteCarloObj::InitTemperingWorlds(TemperingWorlds& worlds, float startCost) const {
  const float tMax = mTemperatureMax, tMin = mTemperatureMin;
  const float aMax = mMutationAmplitudeMax, aMin = mMutationAmplitudeMin;
  const long temperatureSchedule = mAnnealingScheduleTemp.GetChoice();
  const long amplitudeSchedule = mAnnealingScheduleMutation.GetChoice();
  for (int i = 0; i < kWorldCount; ++i) {
    const double x = i;
    double t = tMin;
    switch (temperatureSchedule) {
      case kConstant:
      case kSmart: t = startCost / (100 + 900 * x / 30); break;
      case kBoltzmann: t = tMin * std::log(30.0) / std::log(x + 1); break;
      case kCauchy: t = tMin * 30.0 / (x + 1); break;
      case kExponential: t = tMax * std::pow(static_cast<double>(tMin) / tMax, x / 29); break;
      default: break;
    }
    worlds.temperature[i] = UsableValue(t, tMin, tMax);
    double a = aMin;
    switch (amplitudeSchedule) {
      case kConstant:
      case kSmart: a = std::sqrt(static_cast<double>(aMin) * aMax); break;
      case kBoltzmann: a = aMin * std::log(29.0) / std::log(x + 1); break;
      case kCauchy: a = aMin * 29.0 / x; break;
      case kExponential: a = aMax * std::pow(static_cast<double>(aMin) / aMax, x / 29); break;
      default: break;
    }
    worlds.amplitude[i] = UsableValue(a, aMin, aMax);
  }
}

void MonteCarloObj::CopyParamSet(long from, long to) {
  mRefParList.ApplyParamSet(from);
  mRefParList.StoreParamSet(to);
}

void MonteCarloObj::TemperingExchanges(TemperingWorlds& w) {
  for (int k = 1; k < kWorldCount; ++k) {
    const double u = RandomUniformNonZero();
    const double delta = static_cast<double>(w.cost[k]) - static_cast<double>(w.cost[k - 1]);
    // A temperature that is not positive exchanges only a worse configuration held by the colder world.
    const bool exchange = w.temperature[k] > 0 ? std::log(u) < delta / w.temperature[k] : delta > 0;
    if (!exchange) continue;
    CopyParamSet(w.set[k], w.exchangeSet);
    CopyParamSet(w.set[k - 1], w.set[k]);
    CopyParamSet(w.exchangeSet, w.set[k - 1]);
    std::swap(w.cost[k], w.cost[k - 1]);
    std::swap(w.index[k], w.index[k - 1]);
  }
}

void MonteCarloObj::TemperingReport(TemperingWorlds& w, bool silent) {
  w.reportDue = false;
  if (!silent) {
    const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
    StreamFormatGuard guard(std::cout);
    for (int i = 0; i < kWorldCount; ++i) {
      std::cout << "   World :" << w.index[i] << ":";
      const auto context = mLogLikelihoodStats.find(static_cast<unsigned>(i));
      if (context != mLogLikelihoodStats.end())
        for (const RefinableObj* obj : mRecursiveRefinedObjList) {
          const auto entry = context->second.find(obj);
          if (entry == context->second.end()) continue;
          std::cout << obj->GetName() << "(LLK=" << entry->second.mLastLogLikelihood
                    << ", w=" << mObjWeight[obj].mWeight << ")  ";
          entry->second.mTotalLogLikelihood = 0;
          entry->second.mTotalLogLikelihoodDeltaSq = 0;
        }
      std::cout << std::endl;
    }
    for (int i = 0; i < kWorldCount; ++i)
      std::cout << "   World :" << w.index[i] << " Temp.: " << w.temperature[i]
                << " Mutation Ampl.: " << w.amplitude[i] << " Current Cost=" << w.cost[i] << " Accepting "
                << w.accepted[i] * kWorldCount * 100 / kReportInterval << "% moves " << std::endl;
    std::cout << "Trial :" << mNbTrial << " Best Cost=" << mBestCost << " ";
    WriteElapsed(std::cout, mChrono.Seconds());
  }

  const float tMax = mTemperatureMax, tMin = mTemperatureMin;
  const float aMax = mMutationAmplitudeMax, aMin = mMutationAmplitudeMin;
  const bool smartAmplitude = mAnnealingScheduleMutation.GetChoice() == kSmart;
  const bool smartTemperature = mAnnealingScheduleTemp.GetChoice() == kSmart;
  for (int i = 0; i < kWorldCount; ++i) {
    const double rate = w.accepted[i] * kWorldCount / static_cast<double>(kReportInterval);
    if (smartAmplitude) {
      float a = w.amplitude[i];
      if (rate > 0.30) a *= 2;
      if (rate < 0.10) a *= 0.5f;
      w.amplitude[i] = UsableValue(Clamp(a, aMin, aMax), aMin, aMax);
    }
    if (smartTemperature) {
      float t = w.temperature[i];
      if (rate > 0.30) t = t * 2.0f / 3.0f;
      if (rate > 0.80) t *= 0.5f;
      if (rate > 0.95) t *= 0.25f;
      if (rate < 0.10) t *= 1.5f;
      if (rate < 0.04) t *= 2;
      if (rate < 0.01) t *= 4;
      w.temperature[i] = UsableValue(t, tMin, tMax);
    }
  }
  std::fill(w.accepted, w.accepted + kWorldCount, 0);

  if (mMaxNbTrialSinceBest > 0 && mNbTrial - w.trialOfLastBest > mMaxNbTrialSinceBest) {
    if (w.revertCount < 2) {
      if (!silent)
        std::cout << std::endl << "More than " << mMaxNbTrialSinceBest << "trials since best!:"
                  << " reverting all worlds to best config" << std::endl;
      mRefParList.ApplyParamSet(mBestParSavedSetIndex);
      for (int i = 0; i < kWorldCount; ++i) {
        mRefParList.StoreParamSet(w.set[i]);
        w.cost[i] = mBestCost;
      }
      mCurrentCost = mBestCost;
      w.trialOfLastBest = mNbTrial;
      ++w.revertCount;
    } else {
      if (!silent)
        std::cout << std::endl << "More than " << mMaxNbTrialSinceBest << "trials since best!:"
                  << " Again!!! Restart from random config" << std::endl;
      if (w.earlierBestCost < 0 || (w.earlierBestCost > 0 && w.earlierBestCost > mBestCost)) {
        w.earlierBestCost = mBestCost;
        CopyParamSet(mBestParSavedSetIndex, w.earlierBestSet);
      }
      RandomizeParameters();
      mCurrentCost = mBestCost = CostOrInfinity();
      for (int i = 0; i < kWorldCount; ++i) {
        w.cost[i] = mCurrentCost;
        mRefParList.StoreParamSet(w.set[i]);
      }
      mRefParList.StoreParamSet(mBestParSavedSetIndex);
    }
  }
  if (mpWXCrystObj != nullptr) mpWXCrystObj->ShowRemainingTrials();
}

void MonteCarloObj::RunParallelTempering(long nbTrialAsked, long& nbTrial, bool silent, float finalCost,
                                         float maxTime) {
  if (!silent) std::cout << "Starting Parallel Tempering Optimization" << std::endl;
  TemperingWorlds w;
  for (int i = 0; i < kWorldCount; ++i) w.index[i] = i;
  mCurrentCost = mBestCost = ComputeOverallCost();
  std::fill(w.cost, w.cost + kWorldCount, mCurrentCost);
  InitTemperingWorlds(w, mCurrentCost);
  for (int i = 0; i < kWorldCount; ++i) w.set[i] = mRefParList.NewParamSet("");
  mBestParSavedSetIndex = mRefParList.NewParamSet("MonteCarloObj:Best parameters");
  mLastParSavedSetIndex = mRefParList.NewParamSet("MonteCarloObj:Last parameters");
  w.exchangeSet = mRefParList.NewParamSet("Tmp Par Set");
  std::fill(w.accepted, w.accepted + kWorldCount, 0);

  ZynVector<unsigned int> groups(mRefParList.GetParCount());
  groups = 0u;
  unsigned int nextGroup = 1;
  for (const RefinableObj* obj : mRecursiveRefinedObjList) obj->AssignParGroups(mRefParList, groups, nextGroup);
  if (!silent)
    for (long i = 0; i < mRefParList.GetParCount(); ++i) {
      std::cout << "Gene Group:" << groups(i) << " :";
      mRefParList.GetPar(i).Print();
    }

  w.trialOfLastBest = 0;
  w.revertCount = 0;
  w.earlierBestCost = -1;
  w.earlierBestSet = mRefParList.NewParamSet("");
  w.reportDue = false;
  mChrono.Start();

  while (mNbTrial < nbTrialAsked) {
    for (int i = 0; i < kWorldCount; ++i) {
      SetStatisticsContext(static_cast<unsigned>(i));
      mRefParList.ApplyParamSet(w.set[i]);
      mMutationAmplitude = w.amplitude[i];
      mTemperature = w.temperature[i];
      for (int trial = 0; trial < kTrialsPerWorld; ++trial) {
        mRefParList.StoreParamSet(mLastParSavedSetIndex);
        const float cost = TrialCost(gParTypeRoot);
        int outcome = kRejected;
        if (cost < w.cost[i]) {
          outcome = kAccepted;
          w.cost[i] = cost;
          mRefParList.StoreParamSet(w.set[i]);
          if (cost < mBestCost) {
            outcome = kNewBest;
            mBestCost = cost;
            NotifyNewBest();
            mRefParList.StoreParamSet(mBestParSavedSetIndex);
            if (!silent) {
              StreamFormatGuard guard(std::cout);
              std::cout << "->Trial :" << mNbTrial << " World=" << w.index[i] << " Temp=" << mTemperature
                        << " Mutation Ampl.: " << mMutationAmplitude << " NEW Best Cost=" << mBestCost << std::endl;
            }
            w.trialOfLastBest = mNbTrial;
            if (!silent) ShowReport();
            UpdateDisplay();
          }
          ++w.accepted[i];
        } else if (MetropolisAccepts(cost, w.cost[i], mTemperature)) {
          outcome = kAccepted;
          w.cost[i] = cost;
          mRefParList.StoreParamSet(w.set[i]);
          ++w.accepted[i];
        }
        if (HistoryWants(outcome)) WriteTemperingHistoryLine(mNbTrial, i, w.index[i], outcome, w.cost[i]);
        AutoSaveTest(outcome, w.set[i]);
        if (outcome == kRejected) mRefParList.ApplyParamSet(mLastParSavedSetIndex);
        ++mNbTrial;
        --nbTrial;
        if (mNbTrial % kReportInterval == 0) w.reportDue = true;
      }
    }
    TemperingExchanges(w);
    if (w.reportDue) TemperingReport(w, silent);
    if (StopRequested(finalCost, maxTime)) {
      if (!silent) {
        StreamFormatGuard guard(std::cout);
        std::cout << std::endl << std::endl << "Refinement Stopped:" << mBestCost << std::endl;
      }
      break;
    }
  }

  mLastOptimTime = mChrono.Seconds();
  if (!silent) ShowReport();
  if (w.earlierBestCost > 0 && w.earlierBestCost < mBestCost) {
    // The best configuration of an earlier start wins: it becomes the best set and cost.
    mRefParList.ApplyParamSet(w.earlierBestSet);
    mRefParList.StoreParamSet(mBestParSavedSetIndex);
    mBestCost = w.earlierBestCost;
  } else {
    mRefParList.ApplyParamSet(mBestParSavedSetIndex);
  }
  mCurrentCost = ComputeOverallCost();
  if (!silent) {
    StreamFormatGuard guard(std::cout);
    std::cout << "Overall cost:" << mCurrentCost << "(" << mBestCost << ")" << std::endl;
    WriteElapsed(std::cout, mLastOptimTime);
  }
  UpdateDisplay();
}

// ---------------------------------------------------------------- history file

void MonteCarloObj::OpenHistoryFile() {
  if (mSaveTrackedData.GetChoice() == 0) return;
  mHistoryFile.clear();
  mHistoryFile.open(mHistoryFileName.c_str(), std::ios::out | std::ios::trunc);
  if (!mHistoryFile.is_open()) {
    mHistoryFile.clear();
    std::cout << "MonteCarloObj::RunOptimization(): cannot open the history file " << mHistoryFileName
              << "; no history is written in this run" << std::endl;
    return;
  }
  mHistoryFile << "Trial World origWorld Accept OverallCost ";
  for (long i = 0; i < mRefParList.GetFreeParCount(); ++i) mHistoryFile << mRefParList.GetFreePar(i).GetName() << " ";
  mHistoryFile << '\n';
}

bool MonteCarloObj::HistoryWants(int outcome) const {
  if (!mHistoryFile.is_open()) return false;
  switch (mSaveTrackedData.GetChoice()) {
    case 1: return outcome == kNewBest;
    case 2: return outcome != kRejected;
    case 3: return true;
    default: return false;
  }
}

void MonteCarloObj::WriteAnnealingHistoryLine(long trial, int outcome) {
  const float cost = ComputeOverallCost();
  mHistoryFile << trial << " 0 " << outcome << " " << cost << " ";
  for (long i = 0; i < mRefParList.GetFreeParCount(); ++i)
    mHistoryFile << " " << mRefParList.GetFreePar(i).GetDisplayValue();
  mHistoryFile << '\n';
}

void MonteCarloObj::WriteTemperingHistoryLine(long trial, int position, int world, int outcome, float worldCost) {
  mHistoryFile << trial << " " << position << " " << world << " " << outcome << " " << worldCost << " " << '\n';
}

// ---------------------------------------------------------------- autosave

std::string MonteCarloObj::AutoSaveFileName(const std::string& dateText, float cost) const {
  std::string name = mName.substr(0, kMaxNameInFileName);
  for (char& c : name)
    if (!IsFileNameSafe(c)) c = '_';
  char costText[64];
  std::snprintf(costText, sizeof(costText), "-Cost-%f", static_cast<double>(cost));
  return name + dateText + costText + ".xml";
}

void MonteCarloObj::AutoSaveTest(int outcome, long restoreSet) {
  if (mAutoSaveFailed) return;
  const long choice = mXMLAutoSave.GetChoice();
  if (choice == 4) {
    if (outcome == kNewBest) SaveBestConfig(outcome, restoreSet);
    return;
  }
  static const float kPeriods[4] = {0, 86400, 3600, 600};
  if (choice < 1 || choice > 3) return;
  if (mChrono.Seconds() - mLastAutoSaveSeconds > kPeriods[choice]) SaveBestConfig(outcome, restoreSet);
}

void MonteCarloObj::SaveBestConfig(int outcome, long restoreSet) {
  mLastAutoSaveSeconds = static_cast<long>(mChrono.Seconds());
  const std::string date = LocalDateText();
  if (outcome != kNewBest) mRefParList.ApplyParamSet(mBestParSavedSetIndex);
  const float cost = ComputeOverallCost();
  const std::string fileName = AutoSaveFileName(date, cost);
  try {
    SaveAllToXMLFile(fileName);
  } catch (...) {
    // One warning for the run; the optimisation itself goes on.
    mAutoSaveFailed = true;
    std::cout << "MonteCarloObj::RunOptimization(): cannot write the autosave file " << fileName
              << "; no more autosaves in this run" << std::endl;
  }
  if (outcome != kNewBest) mRefParList.ApplyParamSet(restoreSet);
}

} // namespace Marvane
