// OptimizationObj: the base of the global optimisers.
//
// It holds the refined objects of one optimisation and the closure of those
// objects over their sub-objects, gathers every parameter of that closure into
// one aggregated (borrowing) parameter list, and computes the overall cost the
// optimiser minimises: the weighted sum of the log-likelihoods of the closure.
// It also carries what every optimiser shares: trial counter, best cost and
// best saved set, per-object log-likelihood statistics, the running and stop
// flags that a GUI thread polls, the autosave option and the last run's time.
#pragma once

#include <atomic>
#include <istream>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include "refobj/GuiTwin.h"
#include "refobj/ObjRegistry.h"
#include "refobj/RefObjOpt.h"
#include "refobj/RefParType.h"
#include "refobj/RefinableObj.h"

namespace Marvane {

class XMLZynTag;

// The trials a run still has to make, counted down in place by the run: a
// plain count of the caller's, or a count shared with another thread (the
// GUI's "Number of trials to go:"), which may change it while the run goes:
// the run goes on while the count is above 0, so a larger count lengthens
// it and a smaller one shortens it.
class TrialsToGo {
public:
  explicit TrialsToGo(long& count) : mPlain(&count) {}
  explicit TrialsToGo(std::atomic<long>& count) : mShared(&count) {}
  long Get() const { return mShared != nullptr ? mShared->load() : *mPlain; }
  void CountOneDown() {
    if (mShared != nullptr) --*mShared;
    else --*mPlain;
  }

private:
  long* mPlain = nullptr;
  std::atomic<long>* mShared = nullptr;
};

class OptimizationObj {
public:
  // Log-likelihood statistics of one object in one statistics context.
  struct LogLikelihoodStats {
    float mLastLogLikelihood = 0;  // the last non-zero value
    float mTotalLogLikelihood = 0;
    float mTotalLogLikelihoodDeltaSq = 0;  // sum of squared differences between successive values
  };
  // The weight applied to an object's log-likelihood.
  struct DynamicObjWeight {
    float mWeight = 1.0f;
  };

  // An optimiser built for internal use (a minimiser inside a move) joins no
  // program-wide list: its parameter collection stays out of the global
  // registry and it watches no destruction.
  explicit OptimizationObj(const std::string& name, bool internalUseOnly = false);
  OptimizationObj(const OptimizationObj&) = delete;
  OptimizationObj& operator=(const OptimizationObj&) = delete;

  virtual ~OptimizationObj();
  virtual void RandomizeParameters();
  // Makes trials while nbTrial is above 0; nbTrial falls by one per trial
  // made. A final cost stops the run once the best cost is below it; a
  // maximum time above 0 stops it after that many seconds.
  void RunOptimization(long& nbTrial, bool silent = false, float finalCost = 0, float maxTime = -1) {
    RunTrials(TrialsToGo(nbTrial), silent, finalCost, maxTime);
  }
  // The same with a count that another thread reads and may change during
  // the run (see TrialsToGo).
  void RunOptimization(std::atomic<long>& nbTrial, bool silent = false, float finalCost = 0, float maxTime = -1) {
    RunTrials(TrialsToGo(nbTrial), silent, finalCost, maxTime);
  }
  virtual void ShowReport() const {}
  virtual void XMLOutput(std::ostream& os, int indent = 0) const = 0;
  virtual void XMLInput(std::istream& is, const XMLZynTag& tag) = 0;
  virtual const std::string& GetClassName() const;
  virtual void Print() const;
  virtual void InitOptions();
  virtual void UpdateDisplay() const;
  virtual OptimizerTwin* WXCreate(wxWindow* parent) = 0;
  virtual OptimizerTwin* GetWXObj() const = 0;
  virtual void WXDelete() = 0;
  virtual void WXDetach() = 0;

  // Adds obj (once) to the refined objects, and it with its sub-objects to the recursive list.
  void AddRefinedObject(RefinableObj& obj);
  const std::string& GetName() const { return mName; }
  // Renames the optimiser only: the two registries keep their names.
  void SetName(const std::string& name) { mName = name; }

  void FixAllParameters();
  void SetParametersFixed(const RefParType* type, bool fixed);

  // The weighted sum of the log-likelihoods of every object of the recursive
  // list. A log-likelihood or a sum that is not finite throws
  // MarvaneException naming the object: a run cannot go on from it.
  float ComputeOverallCost();
  // Tells every object of the recursive list that a new best configuration exists.
  void NotifyNewBest();
  // Rebuilds the aggregated parameter list when a clock shows a change, then
  // the free-parameter indices of the list and of every object.
  void PrepareParameterList();
  // Rebuilds the recursive list when a sub-object list changed.
  void UpdateRecursiveObjectList();

  // Sets the stop flag, only while a run is going on.
  void RequestStop() {
    if (mIsOptimizing) mStopRequested = true;
  }
  bool IsRunning() const { return mIsOptimizing; }
  bool IsStopRequested() const { return mStopRequested; }
  // Asks every run that is going on, and every run started until
  // ClearStopOfEveryRun, to stop as its own stop request does (an internal
  // optimiser, which is part of one trial of another run, goes on). It only
  // stores a lock-free atomic flag: a signal handler may call it.
  static void RequestStopOfEveryRun() noexcept;
  static void ClearStopOfEveryRun() noexcept;
  static bool IsStopOfEveryRunRequested() noexcept;
  float GetLastRunSeconds() const { return mLastRunSeconds; }
  void SeedRandomFromTime();
  bool IsInternal() const { return mInternalUseOnly; }

  // Read access for the editors, the batch run and the tests.
  long GetTrialCount() const { return mTrialCount; }
  float GetBestCost() const { return mBestCost; }
  long GetBestParamSetIndex() const { return mBestSavedSetIndex; }
  const ObjRegistry<RefinableObj>& GetRefinedObjects() const { return mRefinedObjects; }
  const ObjRegistry<RefinableObj>& GetRecursiveObjects() const { return mRefinedObjectsWithSubObjects; }
  RefinableObj& GetParamList() { return mParameterList; }
  const RefinableObj& GetParamList() const { return mParameterList; }
  RefObjOpt& GetSaveOption() { return mAutoSaveOption; }
  const RefObjOpt& GetSaveOption() const { return mAutoSaveOption; }
  unsigned GetStatisticsContext() const { return mStatisticsContext; }
  // The statistics of obj in a context, or null when it has none.
  const LogLikelihoodStats* GetLogLikelihoodStats(unsigned context, const RefinableObj* obj) const;
  // The weight entry of obj, or null when none was created yet.
  const DynamicObjWeight* GetObjWeight(const RefinableObj* obj) const;

protected:
  // The run behind both forms of RunOptimization, whichever kind of count
  // the caller holds.
  virtual void RunTrials(TrialsToGo toGo, bool silent, float finalCost, float maxTime) = 0;
  // Forgets the statistics of objects that are not in the recursive list any more.
  void DropStatisticsOfRemovedObjects();
  void SetStatisticsContext(unsigned context) { mStatisticsContext = context; }

  bool mInternalUseOnly;
  // The borrowed parameters of every object of the closure, and the saved
  // configurations of the runs.
  RefinableObj mParameterList;
  std::string mName;
  std::string mSaveFileName;
  long mTrialCount = 0;
  float mBestCost = -1;
  long mBestSavedSetIndex = -1;
  unsigned mStatisticsContext = 0;
  std::map<unsigned, std::map<const RefinableObj*, LogLikelihoodStats>> mLogLikelihoodStats;
  std::map<const RefinableObj*, DynamicObjWeight> mObjectWeights;
  // Shared with the GUI thread, which polls the first and raises the second;
  // a run reads the stop request after every trial of simulated annealing
  // and after every cycle of parallel tempering.
  std::atomic<bool> mIsOptimizing{false};
  std::atomic<bool> mStopRequested{false};
  ObjRegistry<RefinableObj> mRefinedObjects;
  ObjRegistry<RefinableObj> mRefinedObjectsWithSubObjects;
  RefObjOpt mAutoSaveOption;
  float mLastRunSeconds = 0;
  // Guards the object lists and the statistics and weight maps against the
  // destruction of an object on another thread (DropDestroyedObject).
  mutable std::recursive_mutex mStateMutex;

private:
  // Drops an object that is destroyed while this optimiser refines it.
  class DestroyedObjectWatcher : public RefinableObjObserver {
  public:
    explicit DestroyedObjectWatcher(OptimizationObj& owner) : mOwner(owner) {}
    void OnRefinableObjDestroyed(RefinableObj& obj) override { mOwner.DropDestroyedObject(obj); }

  private:
    OptimizationObj& mOwner;
  };
  void DropDestroyedObject(RefinableObj& obj);
  [[noreturn]] void ThrowNonFiniteCost(const std::string& whose, float cost) const;

  DestroyedObjectWatcher mDestructionWatcher{*this};
};

// Every optimiser not built for internal use ("List of all Optimization objects").
extern ObjRegistry<OptimizationObj> gOptimizationObjList;

} // namespace Marvane
