/*
 * Flattens the refined objects and their sub-objects into a recursive list, which supplies the
 * aggregated parameters and the overall cost. Clocks decide when the list and the parameters are
 * rebuilt. ComputeOverallCost and NotifyNewBest walk the list as it stands, so
 * PrepareParameterList has to run first when sub-objects may have changed. The state mutex is
 * recursive because methods holding it call UpdateRecursiveObjectList, which locks it again.
 */
#include "refobj/optim/OptimizationObj.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "refobj/InitPriority.h"
#include "refobj/MarvaneException.h"
#include "refobj/Random.h"
#include "refobj/vector/ConsoleText.h"

namespace Marvane {

ObjRegistry<OptimizationObj> gOptimizationObjList MARVANE_INIT_GLOBAL_REGISTRIES("List of all Optimization objects", RegistryGuard::Locked);

namespace {
std::atomic<bool> gStopEveryRun{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the stop of every run");

// Depth-first closure of obj over its sub-objects, never entering skip (an
// object in the middle of its destruction).
void AddToRegistryRecursiveExcept(RefinableObj& obj, ObjRegistry<RefinableObj>& registry, const RefinableObj* skip) {
  // Returning before the Add also leaves out whatever is reachable only through skip; a sub-object
  // that another parent lists too is still added.
  if (&obj == skip) return;
  registry.Add(&obj);
  for (RefinableObj* sub : obj.GetSubObjects()) AddToRegistryRecursiveExcept(*sub, registry, skip);
}
} // namespace

OptimizationObj::OptimizationObj(const std::string& name, bool internalUseOnly)
    : mInternalUseOnly(internalUseOnly),
      mParameterList(internalUseOnly),
      mName(name),
      mSaveFileName("GlobalOptim.save"),
      mRefinedObjects("OptimizationObj: " + name + " RefinableObj registry"),
      mRefinedObjectsWithSubObjects("OptimizationObj: " + name + " recursive RefinableObj registry") {
  mParameterList.SetOwnsPars(false);
  if (!mInternalUseOnly) AddRefinableObjObserver(&mDestructionWatcher);
}

OptimizationObj::~OptimizationObj() {
  // Done before the members are destroyed, so that no notification reaches the watcher while the
  // lists and maps it edits are going away.
  if (!mInternalUseOnly) RemoveRefinableObjObserver(&mDestructionWatcher);
  gOptimizationObjList.Remove(this);
}

void OptimizationObj::RequestStopOfEveryRun() noexcept { gStopEveryRun.store(true); }

void OptimizationObj::ClearStopOfEveryRun() noexcept { gStopEveryRun.store(false); }

bool OptimizationObj::IsStopOfEveryRunRequested() noexcept { return gStopEveryRun.load(); }

const std::string& OptimizationObj::GetClassName() const {
  static const std::string name("OptimizationObj");
  return name;
}

void OptimizationObj::Print() const {
  ConsoleText out;
  XMLOutput(out, 0);
}

void OptimizationObj::InitOptions() {
  static const std::string saveName("Save Best Config Regularly");
  static const std::string saveChoices[5] = {"No", "Every day", "Every hour", "Every 10mn",
                                             "Every new best config (a lot ! Not Recommended !)"};
  mAutoSaveOption.Init(5, &saveName, saveChoices);
}

void OptimizationObj::UpdateDisplay() const {
  if (OptimizerTwin* twin = GetWXObj()) twin->UpdateFromObject();
  for (const RefinableObj* obj : mRefinedObjects) obj->UpdateDisplay();
}

void OptimizationObj::AddRefinedObject(RefinableObj& obj) {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  UpdateRecursiveObjectList();
  // Has to be read before the Add below, after which Find would succeed for a new object too.
  const bool isNew = mRefinedObjects.Find(&obj) < 0;
  mRefinedObjects.Add(&obj);
  AddToRegistryRecursive(obj, mRefinedObjectsWithSubObjects);
  // One row per object: a second add shows nothing new.
  OptimizerTwin* twin = GetWXObj();
  if (isNew && twin != nullptr) twin->AddObjectRow(obj);
}

void OptimizationObj::FixAllParameters() {
  UpdateRecursiveObjectList();
  for (RefinableObj* obj : mRefinedObjectsWithSubObjects) obj->FixAllParameters();
}

void OptimizationObj::SetParametersFixed(const RefParType* type, bool fixed) {
  UpdateRecursiveObjectList();
  for (RefinableObj* obj : mRefinedObjectsWithSubObjects) obj->SetParametersFixed(type, fixed);
}

void OptimizationObj::UpdateRecursiveObjectList() {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  RefinableObjClock newest;
  FindNewestSubObjListClock(mRefinedObjects, newest);
  // Without a strictly newer clock the list and its own clock stay untouched, which also spares
  // PrepareParameterList a rebuild.
  if (!(newest > mRefinedObjectsWithSubObjects.GetListClock())) return;
  mRefinedObjectsWithSubObjects.RemoveAll();
  for (RefinableObj* obj : mRefinedObjects) AddToRegistryRecursive(*obj, mRefinedObjectsWithSubObjects);
}

void OptimizationObj::PrepareParameterList() {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  UpdateRecursiveObjectList();
  RefinableObjClock newest;
  FindNewestParListClock(mRefinedObjectsWithSubObjects, newest);
  const RefinableObjClock& listClock = mParameterList.GetParListClock();
  // The second test catches an object that joined or left the recursive list although no remaining
  // object's parameter list is newer.
  if (newest > listClock || mRefinedObjectsWithSubObjects.GetListClock() > listClock) {
    mParameterList.ClearParList();
    // The index referred to a set saved for the old parameter list; -1 means there is no best set.
    mBestSavedSetIndex = -1;
    for (RefinableObj* obj : mRefinedObjectsWithSubObjects) mParameterList.AddPar(*obj);
  }
  // Runs even when the list was kept, so that parameters fixed or freed since the last call are
  // taken into account.
  mParameterList.BuildFreeParIndex();
  for (RefinableObj* obj : mRefinedObjectsWithSubObjects) obj->BuildFreeParIndex();
}

float OptimizationObj::ComputeOverallCost() {
  float sum = 0;
  std::map<const RefinableObj*, LogLikelihoodStats>* stats = nullptr;
  for (const RefinableObj* obj : mRefinedObjectsWithSubObjects) {
    const float logLikelihood = obj->EvalLogLikelihood();
    // Locked only after the evaluation, so a thread asking for statistics waits for the map update
    // and not for the computation.
    const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
    if (logLikelihood != 0) {
      if (stats == nullptr) stats = &mLogLikelihoodStats[mStatisticsContext];
      // A new entry starts at 0, so the first value adds its own square. Successive values 5, 0
      // and 8 give a total of 13, squared differences of 25 + 9 = 34 and a last value of 8, the
      // zero being skipped.
      LogLikelihoodStats& entry = (*stats)[obj];
      entry.mTotalLogLikelihood += logLikelihood;
      const float delta = logLikelihood - entry.mLastLogLikelihood;
      entry.mTotalLogLikelihoodDeltaSq += delta * delta;
      entry.mLastLogLikelihood = logLikelihood;
    }
    // The lookup creates a missing entry with weight 1, even for a zero log-likelihood. Values 10
    // and 4 with weights 1 and 0.5 sum to 12.
    sum += mObjectWeights[obj].mWeight * logLikelihood;
    // A cost that is not a number makes every comparison of the run false:
    // the run would go on to its end and report the configuration as its best.
    if (!std::isfinite(logLikelihood))
      ThrowNonFiniteCost(obj->GetClassName() + " \"" + obj->GetName() + "\"", logLikelihood);
  }
  // Finite terms can still overflow the float sum: 3e38 + 3e38 is infinite.
  if (!std::isfinite(sum)) ThrowNonFiniteCost("the weighted sum", sum);
  return sum;
}

void OptimizationObj::ThrowNonFiniteCost(const std::string& whose, float cost) const {
  std::ostringstream os;
  os << "OptimizationObj::ComputeOverallCost(): the cost of " << whose << " is " << cost
     << ", not a finite number: the optimisation \"" << mName << "\" stops.";
  throw MarvaneException(os.str());
}

void OptimizationObj::NotifyNewBest() {
  for (RefinableObj* obj : mRefinedObjectsWithSubObjects) obj->OnNewBestConfig();
}

void OptimizationObj::RandomizeParameters() {
  PrepareParameterList();
  for (long i = 0; i < mParameterList.GetFreeParCount(); ++i) {
    RefinablePar& par = mParameterList.GetFreePar(i);
    // Limits take precedence over periodicity. With limits 2 and 6 a draw of 0.25 moves the
    // parameter to 3; an unlimited one of period 360 shifts by 90 from its present value. A
    // parameter with neither keeps its value.
    if (par.IsLimited()) par.MoveTo(par.GetMin() + RandomUniform() * (par.GetMax() - par.GetMin()));
    else if (par.IsPeriodic()) par.ShiftBy(RandomUniform() * par.GetPeriod());
  }
}

void OptimizationObj::SeedRandomFromTime() { SeedRandomFromLocalTime(); }

const OptimizationObj::LogLikelihoodStats* OptimizationObj::GetLogLikelihoodStats(unsigned context,
                                                                                   const RefinableObj* obj) const {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  // Uses find rather than the index operator, so that asking creates no entry.
  const auto byContext = mLogLikelihoodStats.find(context);
  if (byContext == mLogLikelihoodStats.end()) return nullptr;
  const auto entry = byContext->second.find(obj);
  return entry == byContext->second.end() ? nullptr : &entry->second;
}

const OptimizationObj::DynamicObjWeight* OptimizationObj::GetObjWeight(const RefinableObj* obj) const {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  const auto entry = mObjectWeights.find(obj);
  return entry == mObjectWeights.end() ? nullptr : &entry->second;
}

// Weights are left alone, so an object added again later finds its former weight.
void OptimizationObj::DropStatisticsOfRemovedObjects() {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  for (auto& context : mLogLikelihoodStats)
    for (auto entry = context.second.begin(); entry != context.second.end();) {
      if (mRefinedObjectsWithSubObjects.Find(entry->first) < 0) entry = context.second.erase(entry);
      else ++entry;
    }
}

void OptimizationObj::DropDestroyedObject(RefinableObj& obj) {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  // Comes before the early return because statistics and weights can outlast an object's place in
  // the lists, and a later object at the same address would inherit them.
  for (auto& context : mLogLikelihoodStats) context.second.erase(&obj);
  mObjectWeights.erase(&obj);
  if (mRefinedObjects.Find(&obj) < 0 && mRefinedObjectsWithSubObjects.Find(&obj) < 0) return;
  // The aggregated list borrows the dying object's parameters: forget them
  // now, and make sure the next preparation rebuilds the list.
  mParameterList.ClearParList();
  mParameterList.GetParListClock().Reset();
  mBestSavedSetIndex = -1;
  mRefinedObjects.Remove(&obj);
  // Rebuilt from the remaining objects rather than by removing obj alone, because sub-objects
  // reachable only through obj must go too. A surviving parent may still list obj, hence the skip.
  mRefinedObjectsWithSubObjects.RemoveAll();
  for (RefinableObj* refined : mRefinedObjects)
    AddToRegistryRecursiveExcept(*refined, mRefinedObjectsWithSubObjects, &obj);
}

} // namespace Marvane
