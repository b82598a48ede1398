// The panels of the optimisation objects, on the "Global Optimization" page.
//
// WXOptimizationObj shows any OptimizationObj: its name (label "Global
// Optimization:", in red), a menu bar ("Optimized Objects": "Add object to
// optimize"; "Run/Stop": "Run Optimization", "Stop Optimization") and one
// read-only "Optimized object:" row per object it refines. WXMonteCarloObj
// adds the Monte-Carlo optimiser's options, its temperature and amplitude
// limits and "Number of trials to go:", the panel's own trial count: the
// number of trials of the next run, and during a run the number still to go
// (the run counts it down; typing a number changes the running count).
//
// The run command and the worker thread are in WXGlobalOptimRunThread.h. The
// optimiser's panel stays enabled during its run, so that its limits, options
// and trial count can be changed and the run stopped; objects cannot be added
// meanwhile, and a new name typed during the run is given to the optimiser
// once the run has ended.
#pragma once

#include <wx/event.h>

#include <atomic>
#include <string>
#include <vector>

#include "gui/WXZynObj.h"
#include "refobj/GuiTwin.h"

namespace Marvane {

class MonteCarloObj;
class OptimizationObj;
class RefinableObj;

class WXOptimizationObj : public WXZynObj, public OptimizerTwin {
public:
  WXOptimizationObj(wxWindow* parent, OptimizationObj* optimiser);

  // Any thread: the children cache; a refresh at once on the GUI thread, or
  // the notice 6007 from any other. On the run's thread (each new best
  // configuration) the objects the run follows are updated as well.
  void UpdateFromObject() override;
  // GUI thread: the optimiser's name (or the name waiting for the end of the
  // run) into the name field, then the children.
  void RefreshControls() override;
  // 6009: renames the optimiser, at once when no run is going, else once the
  // run has ended.
  bool OnNameFieldChanged(int fieldId) override;

  virtual void OnMenuAddObjectToOptimize(wxCommandEvent& event);
  // A read-only row "<class name>:<object name>", fixed when it is made.
  void AddObjectRow(RefinableObj& obj) override;
  virtual void OnMenuRunOptimization(wxCommandEvent& event) = 0;
  virtual void OnMenuStopOptimization(wxCommandEvent& event);
  virtual OptimizationObj& GetOptimizer() = 0;
  virtual const OptimizationObj& GetOptimizer() const = 0;
  virtual void HandleUpdateUIEvent(wxUpdateUIEvent& event);

  std::string GetPanelTitle() const override;
  WXZynMenuBar* GetMenuBar() const { return mMenuBar; }

  // The run of this panel's optimiser (OptimizationRuns): the start clears
  // an earlier stop request and lists the objects the run follows: the
  // top-level objects it moves only through the objects it refines (the
  // crystal of an optimised powder pattern), whose panels and 3-D views
  // then show each new best configuration as the refined objects do; a stop
  // asked for before the worker's run has begun is passed on by the run
  // itself at its first progress report; the end, on the GUI thread, applies
  // a waiting new name and refreshes.
  void OnRunStarting();
  void RequestStopOfRun();
  virtual void OnRunEnded();

  // Ids of the three menu items.
  static int AddObjectItemId();
  static int RunItemId();
  static int StopItemId();

protected:
  // On the run's thread: asks the optimiser to stop if the user asked for it
  // before the run could hear it.
  void PassOnStopRequest();
  // "The optimization is already running !" and the like, in a message box
  // titled caption.
  void TellUser(const std::string& text, const std::string& caption);
  // The row of AddObjectRow, without committing input or laying out.
  void AppendObjectRow(const RefinableObj& obj);

  WXZynMenuBar* mMenuBar;

private:
  void OnMenuAdd(wxCommandEvent& event) { OnMenuAddObjectToOptimize(event); }
  void OnMenuRun(wxCommandEvent& event) { OnMenuRunOptimization(event); }
  void OnMenuStop(wxCommandEvent& event) { OnMenuStopOptimization(event); }
  void OnUpdateNotice(wxUpdateUIEvent& event) { HandleUpdateUIEvent(event); }

  std::atomic<bool> mStopWanted{false};
  // Written on the GUI thread before the worker starts and after it ended.
  std::vector<const RefinableObj*> mFollowedObjects;
  std::string mNameAfterRun;  // GUI thread; empty when no rename waits
  bool mRenameWaits = false;
};

class WXMonteCarloObj : public WXOptimizationObj {
public:
  WXMonteCarloObj(wxWindow* parent, MonteCarloObj* optimiser);
  // Tells the optimiser to forget its twin (when this panel is its twin).
  ~WXMonteCarloObj() override;

  // Asks for a goal cost when the trial count is negative (Cancel: nothing
  // happens), fixes the nine non-structural parameter types and starts the
  // run on a worker thread. A refused typed value starts nothing.
  void OnMenuRunOptimization(wxCommandEvent& event) override;
  OptimizationObj& GetOptimizer() override;
  const OptimizationObj& GetOptimizer() const override;
  // Called by the run every 3000 trials, on its thread: the trial-count
  // field caches the count and the panel is sent its update notice.
  void ShowRemainingTrials() override;
  // A run in cycles may make a few trials more than asked: the count left
  // is 0 then, not a negative count that the next run would take for a
  // request of a goal cost.
  void OnRunEnded() override;

  long GetTrialCount() const { return mTrialCount; }
  WXFieldPar<long>& GetTrialCountField() const { return *mTrialCountField; }

  static constexpr long kDefaultTrialCount = 100000000;

private:
  MonteCarloObj* mMonteCarlo;
  // Counted down by the worker during a run, shown and set by the field on
  // the GUI thread: a count typed during the run is the run's count to go.
  std::atomic<long> mTrialCount{kDefaultTrialCount};
  WXFieldPar<long>* mTrialCountField;
  // True from the start of the run command until the run is registered (a
  // goal-cost dialog may be up meanwhile): a second command is refused.
  bool mRunStarting = false;
};

// Installs the Monte-Carlo optimiser's panel in its twin factory (left
// alone when an editor installed one already).
void InstallOptimizationObjPanels();

} // namespace Marvane
