// MonteCarloObj: the Monte-Carlo global optimiser.
//
// It moves the free parameters of its refined objects at random and accepts
// or rejects each move by the Metropolis criterion on the overall cost, with a
// temperature and a move amplitude that follow a schedule. Two algorithms:
// simulated annealing (one configuration, a temperature that changes over the
// run) and parallel tempering (30 configurations at 30 temperatures, hottest
// first, exchanged between neighbours after each cycle).
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>

#include "refobj/optim/OptimizationObj.h"

namespace Marvane {

// The timer of a run: millisecond resolution for the first 100 s, then whole
// wall-clock seconds.
class Chronometer {
public:
  struct Clocks {
    int64_t milliseconds;  // a monotonic millisecond count
    int64_t wallSeconds;   // calendar time
  };
  using Source = Clocks (*)();
  // Replaces the system clocks (tests drive the time through it); null restores them.
  static void SetSource(Source source);

  void Start();
  // Seconds since Start.
  float Seconds();

private:
  void Read();

  int64_t mStartMilliseconds = 0;
  int64_t mLastMilliseconds = 0;
  int64_t mStartWallSeconds = 0;
  int64_t mLastWallSeconds = 0;
  bool mPaused = false;
};

class MonteCarloObj : public OptimizationObj {
public:
  // Choices of the two schedule options.
  enum Schedule : long { kConstant = 0, kBoltzmann = 1, kCauchy = 2, kExponential = 3, kSmart = 4 };
  // Choices of the "Algorithm" option.
  enum Algorithm : long { kSimulatedAnnealing = 0, kParallelTempering = 1 };
  // What a trial did; the history and the autosave select on it.
  enum TrialOutcome : int { kRejected = 0, kAccepted = 1, kNewBest = 2 };

  static constexpr int kWorldCount = 30;
  static constexpr int kTrialsPerWorld = 10;
  // The trials of one step of either algorithm: a cycle of parallel tempering
  // (every world's trials, then the exchanges) and the interval at which
  // simulated annealing recomputes its schedules.
  static constexpr long kTrialsPerStep = kWorldCount * kTrialsPerWorld;  // 300
  static constexpr long kReportInterval = 3000;

  // A named optimiser, entered in gOptimizationObjList.
  explicit MonteCarloObj(const std::string& name);
  // A string literal names an optimiser (it would otherwise convert to bool).
  explicit MonteCarloObj(const char* name) : MonteCarloObj(std::string(name)) {}
  // An unnamed optimiser with the settings of the internal minimisers; it
  // enters gOptimizationObjList only when internalUseOnly is false.
  explicit MonteCarloObj(bool internalUseOnly);
  ~MonteCarloObj() override;

  void XMLOutput(std::ostream& os, int indent = 0) const override;
  // Reads the element's content up to its end tag; the start tag was read by the caller.
  void XMLInput(std::istream& is, const XMLZynTag& tag) override;
  const std::string& GetClassName() const override;
  void InitOptions() override;
  OptimizerTwin* WXCreate(wxWindow* parent) override;
  OptimizerTwin* GetWXObj() const override { return mpOptimizerTwin; }
  void WXDelete() override;
  void WXDetach() override { mpOptimizerTwin = nullptr; }
  // The random move of one trial, scaled by the current amplitude.
  virtual void MutateConfiguration(const RefParType* type = gParTypeRoot);

  // A retry trial count, maximum trials since best of 0 switch the restart and go-back features off.
  void SetSimulatedAnnealing(long temperatureSchedule, float tMax, float tMin, long amplitudeSchedule, float aMax,
                             float aMin, long retryAfterTrials = 0, float retryAboveCost = 0,
                             long maxTrialsSinceBest = 0);
  void SetParallelTempering(long temperatureSchedule, float tMax, float tMin, long amplitudeSchedule, float aMax,
                            float aMin);

  RefObjOpt& GetAlgorithmOption() { return mAlgorithmOption; }
  RefObjOpt& GetTemperatureScheduleOption() { return mTemperatureScheduleOption; }
  RefObjOpt& GetAmplitudeScheduleOption() { return mAmplitudeScheduleOption; }
  RefObjOpt& GetHistoryOption() { return mHistoryOption; }
  const RefObjOpt& GetAlgorithmOption() const { return mAlgorithmOption; }
  const RefObjOpt& GetTemperatureScheduleOption() const { return mTemperatureScheduleOption; }
  const RefObjOpt& GetAmplitudeScheduleOption() const { return mAmplitudeScheduleOption; }
  const RefObjOpt& GetHistoryOption() const { return mHistoryOption; }

  // The four limits; the editor may change them during a run (they take
  // effect at the next schedule computation).
  float GetTemperatureMax() const { return mTemperatureMax; }
  float GetTemperatureMin() const { return mTemperatureMin; }
  float GetAmplitudeMax() const { return mMutationAmplitudeMax; }
  float GetAmplitudeMin() const { return mMutationAmplitudeMin; }
  void SetTemperatureMax(float t) { mTemperatureMax = t; }
  void SetTemperatureMin(float t) { mTemperatureMin = t; }
  void SetAmplitudeMax(float a) { mMutationAmplitudeMax = a; }
  void SetAmplitudeMin(float a) { mMutationAmplitudeMin = a; }

  float GetCurrentCost() const { return mCurrentCost; }
  long GetLastParamSetIndex() const { return mLastSavedSetIndex; }
  float GetCurrentTemperature() const { return mTemperature; }
  float GetCurrentAmplitude() const { return mMutationAmplitude; }
  const std::string& GetHistoryFileName() const { return mHistoryFileName; }
  long GetNbTrialRetry() const { return mRetryAfterTrials; }
  float GetMinCostRetry() const { return mRetryAboveCost; }
  long GetMaxNbTrialSinceBest() const { return mMaxTrialsSinceBest; }

  // The autosave file name for a best cost: the optimiser's name (with every
  // character outside letters, digits and "_.+-" replaced by "_"), the local
  // date and time given, "-Cost-" and the cost, ".xml".
  std::string AutoSaveFileName(const std::string& dateText, float cost) const;

protected:
  void RunTrials(TrialsToGo toGo, bool silent, float finalCost, float maxTime) override;

private:
  struct TemperingWorlds;

  void Construct(bool addToList);
  // The temperature and mutation-amplitude ranges and schedules of both algorithms.
  void SetSchedules(long temperatureSchedule, float tMax, float tMin, long amplitudeSchedule, float aMax, float aMin);
  void RunSimulatedAnnealing(TrialsToGo& toGo, bool silent, float finalCost, float maxTime);
  void RunParallelTempering(TrialsToGo& toGo, bool silent, float finalCost, float maxTime);
  void EndRun(long enteredCount);
  // Before an exception leaves a run: the best configuration found so far.
  void ApplyBestSoFar();
  // The overall cost, infinite for a configuration that cannot be computed.
  float CostOrInfinity();
  // The random move of one trial and the cost of the configuration it made.
  float TrialCost(const RefParType* type);
  bool StopRequested(float finalCost, float maxTime);
  void ComputeAnnealingSchedules(long trial, long trialsAsked);
  void InitTemperingWorlds(TemperingWorlds& worlds, float startCost) const;
  void TemperingReport(TemperingWorlds& worlds, bool silent);
  void TemperingExchanges(TemperingWorlds& worlds);
  void ShowElapsedTime();

  // History file.
  void OpenHistoryFile();
  bool HistoryWants(int outcome) const;
  void WriteAnnealingHistoryLine(long trial, int outcome);
  void WriteTemperingHistoryLine(long trial, int position, int world, int outcome, float worldCost);

  // Autosave of the best configuration; restoreSet is put back after a save
  // that had to apply the best set.
  void AutoSaveIfDue(int outcome, long restoreSet);
  void SaveBestConfiguration(int outcome, long restoreSet);

  void CopySavedSet(long from, long to);

  RefObjOpt mAlgorithmOption;
  float mCurrentCost = -1;
  RefObjOpt mHistoryOption;
  std::string mHistoryFileName;
  long mLastSavedSetIndex = -1;
  float mTemperature = 0;
  std::atomic<float> mTemperatureMax{1};
  std::atomic<float> mTemperatureMin{1e-6f};
  RefObjOpt mTemperatureScheduleOption;
  float mMutationAmplitude = 0;
  std::atomic<float> mMutationAmplitudeMax{8};
  std::atomic<float> mMutationAmplitudeMin{0.125f};
  RefObjOpt mAmplitudeScheduleOption;
  long mRetryAfterTrials = 0;
  float mRetryAboveCost = 0;
  long mMaxTrialsSinceBest = 0;
  OptimizerTwin* mpOptimizerTwin = nullptr;

  // State of the current run.
  std::atomic<bool> mRunInProgress{false};
  std::ofstream mHistoryFile;
  Chronometer mChronometer;
  long mLastAutoSaveSeconds = 0;
  bool mAutoSaveFailed = false;
  long mAcceptedSinceSchedule = 0;
};

} // namespace Marvane
