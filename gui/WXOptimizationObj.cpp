/*
 * Shows an optimiser as a panel and turns its menu commands into runs. The base panel handles the
 * name, the rows of optimised objects and stop requests; the Monte Carlo panel adds the options,
 * limits and trial count and starts the run through OptimizationRuns. That calls back
 * OnRunStarting before the worker exists and OnRunEnded after it was joined, so state set up there
 * needs no lock. What would disturb a going run waits or is refused: a new name is kept until the
 * end, and adding objects is turned down.
 */
#include "gui/WXOptimizationObj.h"

#include <wx/msgdlg.h>

#include <climits>
#include <vector>

#include "diffraction/DiffractionParTypes.h"
#include "gui/DialogProvider.h"
#include "gui/GuiDispatcher.h"
#include "gui/UniqueWindowId.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "gui/WXRegistry.h"
#include "gui/editors/EditorSupport.h"  // AskNumber
#include "refobj/optim/MonteCarloObj.h"
#include "structure/UnitCell.h"
#include "view/ClassicNumbers.h"

namespace Marvane {

namespace {

const UniqueWindowId gObjectsMenuId;
const UniqueWindowId gAddObjectItemId;
const UniqueWindowId gRunStopMenuId;
const UniqueWindowId gRunItemId;
const UniqueWindowId gStopItemId;

// A GUI run moves only the structure: these types are fixed, in this order.
std::vector<const RefParType*> NonStructuralTypes() {
  return {gParTypeUnitCell,   gParTypeScaleFactor,          gParTypeProfile,
          gParTypeAbsorption, gParTypePolarization,         gParTypeExtinction,
          gParTypeReflectionsPositions, gParTypeBackground, gParTypeRadiation};
}

const char kRefusalCaption[] = "Whooops";

} // namespace

// ------------------------------------------------------------ WXOptimizationObj

int WXOptimizationObj::AddObjectItemId() { return gAddObjectItemId; }
int WXOptimizationObj::RunItemId() { return gRunItemId; }
int WXOptimizationObj::StopItemId() { return gStopItemId; }

WXOptimizationObj::WXOptimizationObj(wxWindow* parent, OptimizationObj* optimiser)
    : WXZynObj(parent, wxHORIZONTAL, true) {
  ShowNameAsTopLevelObject();
  mNameField->SetLabel("Global Optimization:");

  mMenuBar = new WXZynMenuBar(this, this);
  AddWidget(mMenuBar);
  mMenuBar->AppendMenu("Optimized Objects", gObjectsMenuId);
  mMenuBar->AppendMenuItem(gObjectsMenuId, gAddObjectItemId, "Add object to optimize");
  mMenuBar->AppendMenu("Run/Stop", gRunStopMenuId);
  mMenuBar->AppendMenuItem(gRunStopMenuId, gRunItemId, "Run Optimization");
  mMenuBar->AppendMenuItem(gRunStopMenuId, gStopItemId, "Stop Optimization");

  const ObjRegistry<RefinableObj>& refined = optimiser->GetRefinedObjects();
  for (long i = 0; i < refined.GetCount(); ++i) AppendObjectRow(refined.Get(i));

  Bind(wxEVT_MENU, &WXOptimizationObj::OnMenuAdd, this, gAddObjectItemId);
  Bind(wxEVT_MENU, &WXOptimizationObj::OnMenuRun, this, gRunItemId);
  Bind(wxEVT_MENU, &WXOptimizationObj::OnMenuStop, this, gStopItemId);
  Bind(wxEVT_UPDATE_UI, &WXOptimizationObj::OnUpdateNotice, this, kIdUpdateUI);
}

void WXOptimizationObj::UpdateFromObject() {
  WXZynObj::UpdateFromObject();
  RefreshNowOrPostNotice();
  // The optimiser updates only the objects it refines; a crystal it moves
  // through a powder pattern would otherwise show the run only at its end.
  if (!IsGuiThread())
    for (const RefinableObj* object : mFollowedObjects) object->UpdateDisplay();
}

void WXOptimizationObj::RefreshControls() {
  if (!CheckGuiThread("WXOptimizationObj::RefreshControls")) return;
  // While a rename waits, the typed name is shown; the optimiser's own name would wipe out what
  // the user entered.
  mNameField->SetText(mRenameWaits ? mNameAfterRun : GetOptimizer().GetName());
  mNameField->RefreshControls();
  WXZynObj::RefreshControls();
}

bool WXOptimizationObj::OnNameFieldChanged(int fieldId) {
  if (fieldId != kIdNameField) return false;
  const std::string name = mNameField->GetText();
  if (OptimizationRuns::Instance().IsRunning(GetOptimizer())) {
    // The run reads the name (its messages, its save files): it changes
    // once the run is over.
    mNameAfterRun = name;
    // Another rename during the same run replaces the kept name, so OnRunEnded applies just the
    // last one.
    mRenameWaits = true;
    InformUser("The optimization is running: it will be renamed " + name + " when it ends");
    return true;
  }
  GetOptimizer().SetName(name);
  return true;
}

void WXOptimizationObj::OnMenuAddObjectToOptimize(wxCommandEvent&) {
  // Typed input is committed before the running check, so that it is not lost when the command is
  // refused.
  CommitPendingUserInput();
  if (OptimizationRuns::Instance().IsRunning(GetOptimizer())) {
    TellUser("The optimization is running: objects can be added once it has ended", kRefusalCaption);
    return;
  }
  int index = 0;
  RefinableObj* chosen =
      PickFromRegistry(gGlobalTopRefinableObjRegistry, this, "Choose object to optimize:", index);
  if (chosen != nullptr) GetOptimizer().AddRefinedObject(*chosen);
}

void WXOptimizationObj::AppendObjectRow(const RefinableObj& obj) {
  WXFieldName* row = new WXFieldName(this, "Optimized object:", this, -1, 300, false);
  // The row shows class and name joined by a colon, the same form the refusal message uses when an
  // object is already being optimised.
  row->SetText(obj.GetClassName() + ":" + obj.GetName());
  row->RefreshControls();
  AddWidget(row);
}

void WXOptimizationObj::AddObjectRow(RefinableObj& obj) {
  if (!CheckGuiThread("WXOptimizationObj::AddObjectRow")) return;
  CommitPendingUserInput();
  AppendObjectRow(obj);
  Layout();
}

void WXOptimizationObj::OnMenuStopOptimization(wxCommandEvent&) {
  // A going run is stopped through the panel, which also sets mStopWanted, so the request can be
  // repeated if the optimiser drops it.
  if (OptimizationRuns::Instance().IsRunning(GetOptimizer())) RequestStopOfRun();
  else GetOptimizer().RequestStop();  // no run: nothing happens
}

void WXOptimizationObj::HandleUpdateUIEvent(wxUpdateUIEvent&) { RefreshControls(); }

std::string WXOptimizationObj::GetPanelTitle() const { return GetOptimizer().GetName(); }

void WXOptimizationObj::OnRunStarting() {
  mStopWanted = false;
  mFollowedObjects.clear();
  const OptimizationObj& optimiser = GetOptimizer();
  // Followed are top-level objects that the run reaches only through others. A crystal reached
  // through a refined powder pattern is followed; one that is also refined directly is left out,
  // since the optimiser updates it itself.
  for (const RefinableObj* object : optimiser.GetRecursiveObjects())
    if (gGlobalTopRefinableObjRegistry.Find(object) >= 0 && optimiser.GetRefinedObjects().Find(object) < 0)
      mFollowedObjects.push_back(object);
}

void WXOptimizationObj::RequestStopOfRun() {
  mStopWanted = true;
  GetOptimizer().RequestStop();
}

void WXOptimizationObj::PassOnStopRequest() {
  // Asks again only when the stop is still wanted and the optimiser no longer holds the request.
  // ShowRemainingTrials calls this, so a dropped request is renewed whenever the count is shown.
  if (mStopWanted && !GetOptimizer().IsStopRequested()) GetOptimizer().RequestStop();
}

void WXOptimizationObj::OnRunEnded() {
  mStopWanted = false;
  mFollowedObjects.clear();
  if (mRenameWaits) {
    // Lowered before SetName, so that a refresh from then on shows the optimiser's own name and
    // not the waiting one.
    mRenameWaits = false;
    GetOptimizer().SetName(mNameAfterRun);
    mNameAfterRun.clear();
  }
  UpdateFromObject();
}

void WXOptimizationObj::TellUser(const std::string& text, const std::string& caption) {
  Dialogs().ShowMessage(this, text, caption, wxOK | wxICON_EXCLAMATION);
}

// ------------------------------------------------------------ WXMonteCarloObj

WXMonteCarloObj::WXMonteCarloObj(wxWindow* parent, MonteCarloObj* optimiser)
    : WXOptimizationObj(parent, optimiser), mMonteCarlo(optimiser) {
  auto addRow = [this](WXZynObjBasic* left, WXZynObjBasic* right) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, 0, 0, 0);
    row->Add(right, 0, 0, 0);
    mInnerSizer->Add(row, 0, 0, 0);
    // The row is a plain sizer and no widget, so each field is entered in mWidgets by itself.
    mWidgets.Append(left);
    mWidgets.Append(right);
  };
  auto limitField = [this](const char* label, float (MonteCarloObj::*get)() const, void (MonteCarloObj::*set)(float)) {
    // The lambdas outlive this call, so they copy the optimiser's pointer and the member pointers
    // instead of referring to locals.
    MonteCarloObj* o = mMonteCarlo;
    return new WXFieldPar<float>(this, label, -1, [o, get]() { return (o->*get)(); },
                                 [o, set](float v) { (o->*set)(v); }, 50);
  };

  AddWidget(new WXFieldOption(this, -1, &optimiser->GetAlgorithmOption()));
  AddWidget(new WXFieldOption(this, -1, &optimiser->GetTemperatureScheduleOption()));
  addRow(limitField("Temperature Max:", &MonteCarloObj::GetTemperatureMax, &MonteCarloObj::SetTemperatureMax),
         limitField("Temperature Min:", &MonteCarloObj::GetTemperatureMin, &MonteCarloObj::SetTemperatureMin));
  AddWidget(new WXFieldOption(this, -1, &optimiser->GetAmplitudeScheduleOption()));
  addRow(limitField("Amplitude Max:", &MonteCarloObj::GetAmplitudeMax, &MonteCarloObj::SetAmplitudeMax),
         limitField("Amplitude Min:", &MonteCarloObj::GetAmplitudeMin, &MonteCarloObj::SetAmplitudeMin));
  AddWidget(new WXFieldOption(this, -1, &optimiser->GetSaveOption()));
  // The field reads and writes the same atomic count that the run counts down, so a number typed
  // during a run changes the trials still to go.
  mTrialCountField = new WXFieldPar<long>(
      this, "Number of trials to go:", -1, [this]() { return mTrialCount.load(); },
      [this](long count) { mTrialCount = count; }, 70);
  AddWidget(mTrialCountField);

  UpdateFromObject();
  Layout();
}

WXMonteCarloObj::~WXMonteCarloObj() {
  // Without this the optimiser would keep, and later delete, a dead panel.
  if (mMonteCarlo->GetWXObj() == this) mMonteCarlo->WXDetach();
}

OptimizationObj& WXMonteCarloObj::GetOptimizer() { return *mMonteCarlo; }
const OptimizationObj& WXMonteCarloObj::GetOptimizer() const { return *mMonteCarlo; }

void WXMonteCarloObj::OnMenuRunOptimization(wxCommandEvent&) {
  // A typed count or limit that was refused starts nothing: the user has
  // just been told why, and the run would not be the one asked for.
  if (!CommitPendingUserInput()) return;
  OptimizationRuns& runs = OptimizationRuns::Instance();
  // Three cases: a start still in progress, such as one waiting at the cost question; a run
  // registered here whose end is not dealt with yet; and an optimiser that reports itself running.
  if (mRunStarting || runs.IsRunning(*mMonteCarlo) || mMonteCarlo->IsRunning()) {
    TellUser("The optimization is already running !", "Huh ?");
    return;
  }
  // Rebuilt before the snapshot, so that the check for shared objects and the run itself work on
  // the same current list.
  mMonteCarlo->UpdateRecursiveObjectList();
  const std::vector<RefinableObj*> objects = mMonteCarlo->GetRecursiveObjects().Snapshot();
  const OptimizationObj* other = nullptr;
  if (const RefinableObj* shared = runs.FindObjectInRun(objects, &other)) {
    TellUser("The optimization cannot start: " + shared->GetClassName() + ":" + shared->GetName() +
                 " is already being optimized by " + other->GetName(),
             kRefusalCaption);
    return;
  }
  mRunStarting = true;
  // Lowers the flag on every way out, a cancelled question and an exception included. After a
  // successful start the registered run takes over the refusal of a second one.
  struct StartingFlag {
    bool& flag;
    ~StartingFlag() { flag = false; }
  } startingFlag{mRunStarting};

  // The goal of a negative count is asked for first: its Cancel starts and
  // changes nothing (the count stays negative, no parameter is fixed).
  float finalCost = 0;
  const long count = mTrialCount;
  if (count < 0) {
    double goal = 0;
    if (!AskNumber(this, "Enter desired cost for the optimization to stop", "Goal Cost", ".20", goal)) return;
    finalCost = static_cast<float>(goal);
    // A count of -5000 with a goal of 0.2 becomes 5000 trials with 0.2 as the final cost. LONG_MIN
    // has no positive counterpart and negating it would overflow, so it becomes LONG_MAX.
    mTrialCount = count == LONG_MIN ? LONG_MAX : -count;
    mTrialCountField->UpdateFromObject();
  }

  // Done after the last point where the user can cancel and before the worker exists. OnRunEnded
  // does not free these parameters again, so they stay fixed after the run.
  for (const RefParType* type : NonStructuralTypes()) mMonteCarlo->SetParametersFixed(type, true);
  mMonteCarlo->UpdateDisplay();
  runs.Start(*this, *mMonteCarlo, objects, mTrialCount, finalCost);
}

void WXMonteCarloObj::ShowRemainingTrials() {
  // Comes first, so that a stop the optimiser has dropped is renewed before the display work.
  PassOnStopRequest();
  mTrialCountField->UpdateFromObject();
  PostUpdateNotice();
}

void WXMonteCarloObj::OnRunEnded() {
  // A count below zero means that a goal cost is asked for: left at -1, the next Run would open
  // that question and go for 1 trial. It is set to 0 before the base class updates the panel.
  if (mTrialCount < 0) mTrialCount = 0;
  WXOptimizationObj::OnRunEnded();
}

// ------------------------------------------------------------ installation

void InstallOptimizationObjPanels() {
  using Factory = TwinFactory<MonteCarloObj, OptimizerTwin>;
  // Later calls end here and leave the installed factory in place.
  if (Factory::IsInstalled()) return;
  Factory::Install([](wxWindow* parent, MonteCarloObj& optimiser) -> OptimizerTwin* {
    return new WXMonteCarloObj(parent, &optimiser);
  });
}

} // namespace Marvane
