#include "refobj/optim/OptimizationObj.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "refobj/InitPriority.h"
#include "refobj/MarvaneException.h"
#include "refobj/Random.h"

namespace Marvane {

ObjRegistry<OptimizationObj> gOptimizationObjList MARVANE_INIT_GLOBAL_REGISTRIES("List of all Optimization objects", RegistryGuard::Locked);

namespace {
// Depth-first closure of obj over its sub-objects, never entering skip (an
// object in the middle of its destruction).
void AddToRegistryRecursiveExcept(RefinableObj& obj, ObjRegistry<RefinableObj>& reg, const RefinableObj* skip) {
  if (&obj == skip) return;
  reg.Add(&obj);
  for (RefinableObj* sub : obj.GetSubObjects()) AddToRegistryRecursiveExcept(*sub, reg, skip);
}
} // namespace

OptimizationObj::OptimizationObj(const std::string& name, bool internalUseOnly)
    : mInternalUseOnly(internalUseOnly),
      mRefParList(internalUseOnly),
      mName(name),
      mSaveFileName("GlobalOptim.save"),
      mRefinedObjList("OptimizationObj: " + name + " RefinableObj registry"),
      mRecursiveRefinedObjList("OptimizationObj: " + name + " recursive RefinableObj registry") {
  mRefParList.SetOwnsPars(false);
  if (!mInternalUseOnly) AddRefinableObjObserver(&mWatcher);
}

OptimizationObj::~OptimizationObj() {
  if (!mInternalUseOnly) RemoveRefinableObjObserver(&mWatcher);
  gOptimizationObjList.Remove(this);
}

const std::string& OptimizationObj::GetClassName() const {
  static const std::string name("OptimizationObj");
  return name;
}

void OptimizationObj::Print() const { XMLOutput(std::cout, 0); }

void OptimizationObj::InitOptions() {
  static const std::string saveName("Save Best Config Regularly");
  static const std::string saveChoices[5] = {"No", "Every day", "Every hour", "Every 10mn",
                                             "Every new best config (a lot ! Not Recommended !)"};
  mXMLAutoSave.Init(5, &saveName, saveChoices);
}

void OptimizationObj::UpdateDisplay() const {
  if (OptimizerTwin* twin = GetWXObj()) twin->UpdateFromObject();
  for (const RefinableObj* obj : mRefinedObjList) obj->UpdateDisplay();
}

void OptimizationObj::AddRefinedObject(RefinableObj& obj) {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  UpdateRecursiveObjectList();
  const bool isNew = mRefinedObjList.Find(&obj) < 0;
  mRefinedObjList.Add(&obj);
  AddToRegistryRecursive(obj, mRecursiveRefinedObjList);
  // One row per object: a second add shows nothing new.
  OptimizerTwin* twin = GetWXObj();
  if (isNew && twin != nullptr) twin->AddObjectRow(obj);
}

void OptimizationObj::FixAllParameters() {
  UpdateRecursiveObjectList();
  for (RefinableObj* obj : mRecursiveRefinedObjList) obj->FixAllParameters();
}

void OptimizationObj::SetParametersFixed(const RefParType* type, bool fixed) {
  UpdateRecursiveObjectList();
  for (RefinableObj* obj : mRecursiveRefinedObjList) obj->SetParametersFixed(type, fixed);
}

void OptimizationObj::UpdateRecursiveObjectList() {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  RefinableObjClock newest;
  FindNewestSubObjListClock(mRefinedObjList, newest);
  if (!(newest > mRecursiveRefinedObjList.GetListClock())) return;
  mRecursiveRefinedObjList.RemoveAll();
  for (RefinableObj* obj : mRefinedObjList) AddToRegistryRecursive(*obj, mRecursiveRefinedObjList);
}

void OptimizationObj::PrepareParameterList() {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  UpdateRecursiveObjectList();
  RefinableObjClock newest;
  FindNewestParListClock(mRecursiveRefinedObjList, newest);
  const RefinableObjClock& listClock = mRefParList.GetParListClock();
  if (newest > listClock || mRecursiveRefinedObjList.GetListClock() > listClock) {
    mRefParList.ClearParList();
    mBestParSavedSetIndex = -1;
    for (RefinableObj* obj : mRecursiveRefinedObjList) mRefParList.AddPar(*obj);
  }
  mRefParList.BuildFreeParIndex();
  for (RefinableObj* obj : mRecursiveRefinedObjList) obj->BuildFreeParIndex();
}

float OptimizationObj::ComputeOverallCost() {
  float sum = 0;
  std::map<const RefinableObj*, LogLikelihoodStats>* stats = nullptr;
  for (const RefinableObj* obj : mRecursiveRefinedObjList) {
    const float llk = obj->EvalLogLikelihood();
    const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
    if (llk != 0) {
      if (stats == nullptr) stats = &mLogLikelihoodStats[mContext];
      LogLikelihoodStats& entry = (*stats)[obj];
      entry.mTotalLogLikelihood += llk;
      const float delta = llk - entry.mLastLogLikelihood;
      entry.mTotalLogLikelihoodDeltaSq += delta * delta;
      entry.mLastLogLikelihood = llk;
    }
    sum += mObjWeight[obj].mWeight * llk;
    // A cost that is not a number makes every comparison of the run false:
    // the run would go on to its end and report the configuration as its best.
    if (!std::isfinite(llk)) ThrowNonFiniteCost(obj->GetClassName() + " \"" + obj->GetName() + "\"", llk);
  }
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
  for (RefinableObj* obj : mRecursiveRefinedObjList) obj->OnNewBestConfig();
}

void OptimizationObj::RandomizeParameters() {
  PrepareParameterList();
  for (long i = 0; i < mRefParList.GetFreeParCount(); ++i) {
    RefinablePar& par = mRefParList.GetFreePar(i);
    if (par.IsLimited()) par.MoveTo(par.GetMin() + RandomUniform() * (par.GetMax() - par.GetMin()));
    else if (par.IsPeriodic()) par.ShiftBy(RandomUniform() * par.GetPeriod());
  }
}

void OptimizationObj::SeedRandomFromTime() { SeedRandomFromLocalTime(); }

const OptimizationObj::LogLikelihoodStats* OptimizationObj::GetLogLikelihoodStats(unsigned context,
                                                                                   const RefinableObj* obj) const {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  const auto byContext = mLogLikelihoodStats.find(context);
  if (byContext == mLogLikelihoodStats.end()) return nullptr;
  const auto entry = byContext->second.find(obj);
  return entry == byContext->second.end() ? nullptr : &entry->second;
}

const OptimizationObj::DynamicObjWeight* OptimizationObj::GetObjWeight(const RefinableObj* obj) const {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  const auto entry = mObjWeight.find(obj);
  return entry == mObjWeight.end() ? nullptr : &entry->second;
}

void OptimizationObj::DropStatisticsOfRemovedObjects() {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  for (auto& context : mLogLikelihoodStats)
    for (auto entry = context.second.begin(); entry != context.second.end();) {
      if (mRecursiveRefinedObjList.Find(entry->first) < 0) entry = context.second.erase(entry);
      else ++entry;
    }
}

void OptimizationObj::DropDestroyedObject(RefinableObj& obj) {
  const std::lock_guard<std::recursive_mutex> lock(mStateMutex);
  for (auto& context : mLogLikelihoodStats) context.second.erase(&obj);
  mObjWeight.erase(&obj);
  if (mRefinedObjList.Find(&obj) < 0 && mRecursiveRefinedObjList.Find(&obj) < 0) return;
  // The aggregated list borrows the dying object's parameters: forget them
  // now, and make sure the next preparation rebuilds the list.
  mRefParList.ClearParList();
  mRefParList.GetParListClock().Reset();
  mBestParSavedSetIndex = -1;
  mRefinedObjList.Remove(&obj);
  mRecursiveRefinedObjList.RemoveAll();
  for (RefinableObj* refined : mRefinedObjList) AddToRegistryRecursiveExcept(*refined, mRecursiveRefinedObjList, &obj);
}

} // namespace Marvane
