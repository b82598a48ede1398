#include "refobj/RefinableObj.h"

#include <algorithm>
#include <iostream>
#include <mutex>

#include "refobj/InitPriority.h"
#include "refobj/MarvaneException.h"
#include "refobj/Random.h"
#include "refobj/vector/Format.h"

namespace Marvane {

ObjRegistry<RefinableObj> gGlobalRefinableObjRegistry MARVANE_INIT_GLOBAL_REGISTRIES("Global RefinableObj registry", RegistryGuard::Locked);
ObjRegistry<RefinableObj> gGlobalTopRefinableObjRegistry MARVANE_INIT_GLOBAL_REGISTRIES("Global Top RefinableObj registry", RegistryGuard::Locked);

namespace {
// Objects are built and destroyed on several threads (an optimisation runs on
// a worker): the list of observers is taken under its lock, and observers are
// told under it, so that none is destroyed while it is being told.
std::recursive_mutex& ObserverMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
std::vector<RefinableObjObserver*>& Observers() {
  static std::vector<RefinableObjObserver*> observers;
  return observers;
}
// The batch in which the loops over many parameters collect their clocks:
// one per thread, so that its lists grow once and no trial allocates.
ClockTickBatch& ThisThreadsTickBatch() {
  thread_local ClockTickBatch batch;
  return batch;
}
void TellObserversOfDestruction(RefinableObj& obj) {
  const std::lock_guard<std::recursive_mutex> lock(ObserverMutex());
  const std::vector<RefinableObjObserver*> observers = Observers();
  for (RefinableObjObserver* observer : observers) observer->OnRefinableObjDestroyed(obj);
}
} // namespace

void AddRefinableObjObserver(RefinableObjObserver* observer) {
  const std::lock_guard<std::recursive_mutex> lock(ObserverMutex());
  auto& list = Observers();
  if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
}

void RemoveRefinableObjObserver(RefinableObjObserver* observer) {
  const std::lock_guard<std::recursive_mutex> lock(ObserverMutex());
  auto& list = Observers();
  list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

RefinableObj::RefinableObj() { Construct(false); }

RefinableObj::RefinableObj(bool internalUseOnly) { Construct(internalUseOnly); }

void RefinableObj::Construct(bool internalUseOnly) {
  mInternalUseOnly = internalUseOnly;
  if (!internalUseOnly) gGlobalRefinableObjRegistry.Add(this);
  mSubObjRegistry.SetName("Registry for sub-objects");
  mClientObjRegistry.SetName("Registry for Clients");
}

RefinableObj::~RefinableObj() {
  // The twin first: its fields still look at the parameters they show.
  WXDelete();
  DeleteOwnedPars();
  gGlobalRefinableObjRegistry.Remove(this);
  const std::vector<RefinableObj*> subObjects(mSubObjRegistry.begin(), mSubObjRegistry.end());
  for (RefinableObj* sub : subObjects) sub->RemoveClient(*this);
  // No client may keep a dangling sub-object pointer to this object.
  const std::vector<RefinableObj*> clients(mClientObjRegistry.begin(), mClientObjRegistry.end());
  for (RefinableObj* client : clients) client->RemoveSubObject(*this);
  TellObserversOfDestruction(*this);
}

const std::string& RefinableObj::GetClassName() const {
  static const std::string name("RefinableObj");
  return name;
}

const std::string& RefinableObj::GetName() const { return mName; }

void RefinableObj::SetName(const std::string& name) {
  mName = name;
  mSubObjRegistry.SetName("Registry for sub-objects of " + mName);
}

void RefinableObj::Print() const {
  StreamFormatGuard guard(std::cout);
  std::cout << "Refinable Object:" << mName << ", with " << GetParCount() << " parameters" << std::endl;
  for (long i = 0; i < GetParCount(); ++i) {
    const RefinablePar& par = *mParList[i];
    if (!par.IsUsed()) continue;
    std::cout << "#" << i << "#" << par.GetName() << ": " << FormatFloat(par.GetDisplayValue(), 18, 12) << " ";
    StreamFormatGuard defaults(std::cout);
    if (par.IsFixed()) {
      std::cout << "Fixed";
    } else if (par.IsLimited()) {
      std::cout << "Limited (" << par.GetDisplayMin() << "," << par.GetDisplayMax() << ")";
      if (par.IsPeriodic()) std::cout << ",Periodic";
    }
    std::cout << std::endl;
  }
}

void RefinableObj::AddClient(RefinableObj& obj) { mClientObjRegistry.Add(&obj); }

void RefinableObj::RemoveClient(RefinableObj& obj) { mClientObjRegistry.Remove(&obj); }

// ---------------------------------------------------------------- parameters

long RefinableObj::FindPar(const std::string& name) const {
  long found = -1;
  bool duplicate = false;
  for (long i = GetParCount() - 1; i >= 0; --i) {
    if (mParList[i]->GetName() != name) continue;
    if (found < 0) found = i;
    else duplicate = true;
  }
  if (duplicate) {
    std::cout << "RefinableObj::FindPar(name) : "
              << "found duplicate refinable variable name ! This *cannot* be !!" << name << std::endl;
    throw 0;
  }
  return found;
}

long RefinableObj::FindPar(const float* p) const {
  const auto entry = mParIndexByValue.find(p);
  if (entry == mParIndexByValue.end()) return -1;
  const long found = entry->second.last;
  if (entry->second.count > 1) {
    std::cout << "RefinableObj::FindPar(*f) : "
              << "found duplicate refinable variable name ! This *cannot* be !!" << static_cast<const void*>(p)
              << std::endl;
  }
  return found;
}

RefinablePar* RefinableObj::GetPar(const std::string& name) {
  const long i = FindPar(name);
  if (i < 0) {
    std::cout << "RefinableObj::GetPar(name):Cannot find parameter :" << name << std::endl;
    Print();
    return nullptr;
  }
  return mParList[i];
}

const RefinablePar* RefinableObj::GetPar(const std::string& name) const {
  return const_cast<RefinableObj*>(this)->GetPar(name);
}

RefinablePar* RefinableObj::GetPar(const float* p) {
  const long i = FindPar(p);
  if (i < 0) {
    std::cout << "RefinableObj::GetPar(*f):Cannot find parameter :" << static_cast<const void*>(p) << std::endl;
    Print();
    return nullptr;
  }
  return mParList[i];
}

const RefinablePar* RefinableObj::GetPar(const float* p) const { return const_cast<RefinableObj*>(this)->GetPar(p); }

void RefinableObj::IndexPar(long position) {
  ValueIndexEntry& entry = mParIndexByValue[mParList[position]->GetPointer()];
  entry.last = position;
  ++entry.count;
}

void RefinableObj::RebuildParIndex() {
  mParIndexByValue.clear();
  for (long i = 0; i < GetParCount(); ++i) IndexPar(i);
}

void RefinableObj::AddPar(const RefinablePar& par) {
  AppendPar(new RefinablePar(par), true);  // the copy is always this object's
}

void RefinableObj::AddPar(RefinablePar* par) { AppendPar(par, mOwnsPars); }

void RefinableObj::AddPar(RefinableObj& other) {
  // The parameters stay owned by other; those added before keep their owner.
  for (long i = 0; i < other.GetParCount(); ++i) AppendPar(&other.GetPar(i), false);
}

void RefinableObj::SetOwnsPars(bool owns) {
  mOwnsPars = owns;
  mParIsOwned.assign(mParList.size(), owns);
}

void RefinableObj::AppendPar(RefinablePar* par, bool owned) {
  mParList.push_back(par);
  mParIsOwned.push_back(owned);
  IndexPar(GetParCount() - 1);
  ParListChanged();
}

void RefinableObj::RemovePar(RefinablePar* par) {
  const auto pos = std::find(mParList.begin(), mParList.end(), par);
  if (pos == mParList.end())
    throw MarvaneException("RefinableObj::RemovePar():" + par->GetName() + "is not in this object:" + mName);
  mParIsOwned.erase(mParIsOwned.begin() + (pos - mParList.begin()));
  mParList.erase(pos);
  RebuildParIndex();  // the positions after it moved
  ParListChanged();
}

void RefinableObj::ParListChanged() {
  // The free-parameter index holds positions in the old list: the next move rebuilds it.
  if (mFreeParCount >= 0) mFreeParIndexIsStale = true;
  mParListClock.Tick();
}

void RefinableObj::DeleteOwnedPars() {
  for (size_t i = 0; i < mParList.size(); ++i)
    if (mParIsOwned[i]) delete mParList[i];
  mParList.clear();
  mParIsOwned.clear();
  mParIndexByValue.clear();
}

void RefinableObj::ClearParList() {
  DeleteOwnedPars();
  mFreeParCount = -1;
  mFreeParIndexIsStale = false;
  mSavedSets.clear();
  mParListClock.Tick();
}

void RefinableObj::BuildFreeParIndex() {
  long count = 0;
  mFreeParIndex.Resize(GetParCount());
  for (long i = 0; i < GetParCount(); ++i)
    if (!mParList[i]->IsFixed() && mParList[i]->IsUsed()) mFreeParIndex(count++) = i;
  mFreeParCount = count;
  mFreeParIndexIsStale = false;
}

// ------------------------------------------------------- bulk settings by type

void RefinableObj::FixAllParameters() {
  for (RefinablePar* par : mParList) par->SetFixed(true);
  for (RefinableObj* sub : mSubObjRegistry) sub->FixAllParameters();
}

void RefinableObj::FreeAllParameters() {
  for (RefinablePar* par : mParList) par->SetFixed(false);
  for (RefinableObj* sub : mSubObjRegistry) sub->FreeAllParameters();
}

void RefinableObj::SetParametersFixed(const RefParType* type, bool fixed) {
  for (RefinablePar* par : mParList)
    if (par->GetType()->IsInBranchOf(type)) par->SetFixed(fixed);
  for (RefinableObj* sub : mSubObjRegistry) sub->SetParametersFixed(type, fixed);
}

void RefinableObj::SetRelativeLimits(const RefParType* type, float dmin, float dmax) {
  for (RefinablePar* par : mParList)
    if (par->GetType()->IsInBranchOf(type)) par->SetRelativeLimits(dmin, dmax);
  for (RefinableObj* sub : mSubObjRegistry) sub->SetRelativeLimits(type, dmin, dmax);
}

void RefinableObj::SetMoveStep(const RefParType* type, float step) {
  for (RefinablePar* par : mParList)
    if (par->GetType()->IsInBranchOf(type)) par->SetMoveStep(step);
  for (RefinableObj* sub : mSubObjRegistry) sub->SetMoveStep(type, step);
}

// ---------------------------------------------------------------- restraints

void RefinableObj::AddRestraint(Restraint* r) { mRestraintList.push_back(r); }

void RefinableObj::RemoveRestraint(Restraint* r) {
  const auto pos = std::find(mRestraintList.begin(), mRestraintList.end(), r);
  if (pos == mRestraintList.end()) {
    std::cout << "RefinableObj::RemoveRestraint(..)"
              << " Whoops... tried to remove a Restraint which does not exist..." << std::endl;
    return;
  }
  mRestraintList.erase(pos);
}

// ------------------------------------------------ sub-objects, clients, options

void RefinableObj::AddSubObject(RefinableObj& obj) {
  mSubObjRegistry.Add(&obj);
  mClockMaster.AddChild(obj.GetMasterClock());
}

void RefinableObj::RemoveSubObject(RefinableObj& obj) {
  mSubObjRegistry.Remove(&obj);
  mClockMaster.RemoveChild(obj.GetMasterClock());
}

void RefinableObj::AddOption(RefObjOpt* opt) {
  mOptionRegistry.Add(opt);
  mClockMaster.AddChild(opt->GetClock());
}

// ------------------------------------------------------- saved parameter sets

std::map<long, RefinableObj::SavedSet>::iterator RefinableObj::FindParamSet(long id) {
  const auto pos = mSavedSets.find(id);
  if (pos == mSavedSets.end()) {
    std::cout << "RefinableObj::FindParamSet(long): Unknown saved set !" << std::endl;
    throw MarvaneException("RefinableObj::FindParamSet(long): Unknown saved set " + std::to_string(id) +
                           " in object " + mName);
  }
  return pos;
}

std::map<long, RefinableObj::SavedSet>::const_iterator RefinableObj::FindParamSet(long id) const {
  return const_cast<RefinableObj*>(this)->FindParamSet(id);
}

long RefinableObj::NewParamSet(const std::string& name) {
  long id = 0;
  while (mSavedSets.count(id) != 0) ++id;
  mSavedSets[id] = SavedSet(ZynVector<float>(), name);
  StoreParamSet(id);
  return id;
}

void RefinableObj::StoreParamSet(long id) {
  ZynVector<float>& values = FindParamSet(id)->second.first;
  values.Resize(GetParCount());
  for (long i = 0; i < GetParCount(); ++i) values(i) = mParList[i]->GetValue();
}

void RefinableObj::ApplyParamSet(long id) {
  const ZynVector<float>& values = FindParamSet(id)->second.first;
  if (values.Size() != GetParCount()) {
    throw MarvaneException("RefinableObj::ApplyParamSet(): saved set " + std::to_string(id) + " of object " +
                           mName + " holds " + std::to_string(values.Size()) + " values for " +
                           std::to_string(GetParCount()) + " parameters");
  }
  ClockTickBatch& batch = ThisThreadsTickBatch();
  for (long i = 0; i < GetParCount(); ++i) {
    RefinablePar& par = *mParList[i];
    if (!par.IsFixed() && par.IsUsed()) par.SetValue(values(i), batch);
  }
  batch.TickAll();
}

const ZynVector<float>& RefinableObj::GetParamSetValues(long id) const { return FindParamSet(id)->second.first; }

const std::string& RefinableObj::GetParamSetName(long id) const { return FindParamSet(id)->second.second; }

// ---------------------------------------------------------------- optimisation

void RefinableObj::EnterOptimization(bool allowApproximations, bool second) {
  mIsInOptimization = true;
  PrepareForOptimization();
  for (RefinableObj* sub : mSubObjRegistry) sub->EnterOptimization(allowApproximations, false);
  if (mpWXObj != nullptr) mpWXObj->Enable(false);
}

void RefinableObj::LeaveOptimization() {
  mIsInOptimization = false;
  UpdateDisplay();
  for (RefinableObj* sub : mSubObjRegistry) sub->LeaveOptimization();
  if (mpWXObj != nullptr) mpWXObj->Enable(true);
}

void RefinableObj::RandomizeParameters() {
  SeedRandomOnceFromLocalTime();
  BuildFreeParIndex();
  for (long i = 0; i < mFreeParCount; ++i) {
    RefinablePar& par = GetFreePar(i);
    if (par.IsLimited()) par.MoveTo(par.GetMin() + RandomUniform() * (par.GetMax() - par.GetMin()));
    else if (par.IsPeriodic()) par.MoveTo(RandomUniform() * par.GetPeriod());
  }
  for (RefinableObj* sub : mSubObjRegistry) sub->RandomizeParameters();
}

void RefinableObj::RandomMove(float amplitude, const RefParType* type) {
  if (mRandomMoveIsDone) return;
  if (mFreeParIndexIsStale) BuildFreeParIndex();
  ClockTickBatch& batch = ThisThreadsTickBatch();
  for (long i = 0; i < mFreeParCount; ++i) {
    RefinablePar& par = GetFreePar(i);
    if (par.GetType()->IsInBranchOf(type))
      par.ShiftBy((RandomUniform() - 0.5f) * (2 * par.GetMoveStep()) * amplitude, batch);
  }
  batch.TickAll();  // before the sub-objects, whose moves may compute
  for (RefinableObj* sub : mSubObjRegistry) sub->RandomMove(amplitude, type);
  mRandomMoveIsDone = true;
}

void RefinableObj::ResetRandomMoveFlag() {
  mRandomMoveIsDone = false;
  for (RefinableObj* sub : mSubObjRegistry) sub->ResetRandomMoveFlag();
}

float RefinableObj::EvalLogLikelihood() const {
  float sum = 0;
  for (const Restraint* r : mRestraintList) sum += r->EvalLogLikelihood();
  return sum;
}

float RefinableObj::GetRestraintPenalty() const { return RefinableObj::EvalLogLikelihood(); }

long RefinableObj::GetLSQFunctionCount() const { return 0; }

const ZynVector<float>& RefinableObj::GetLSQCalc(long) const {
  throw MarvaneException("Error: called RefinableObj::GetLSQCalc()");
}

const ZynVector<float>& RefinableObj::GetLSQObs(long) const {
  throw MarvaneException("Error: called RefinableObj::GetLSQObs()");
}

const ZynVector<float>& RefinableObj::GetLSQWeight(long) const {
  throw MarvaneException("Error: called RefinableObj::GetLSQWeight()");
}

const ZynVector<float>& RefinableObj::GetLSQDerivative(long n, RefinablePar& par) {
  const float h = par.GetDerivativeStep();
  par.ShiftBy(h);
  mLSQDeriv = GetLSQCalc(n);
  par.ShiftBy(-2 * h);
  mLSQDeriv -= GetLSQCalc(n);
  par.ShiftBy(h);
  mLSQDeriv /= 2 * h;
  return mLSQDeriv;
}

void RefinableObj::UpdateDisplay() const {
  if (mpWXObj != nullptr) mpWXObj->UpdateFromObject();
}

// An optimiser's list holds the parameters of every object it refines: each
// object finds its own through the list's index, so that grouping the
// parameters of 1e5 objects stays linear.
std::vector<long> RefinableObj::PositionsOfParsOf(const RefinableObj& own) const {
  std::vector<long> positions;
  for (const RefinablePar* par : own.mParList) {
    const auto entry = mParIndexByValue.find(par->GetPointer());
    if (entry == mParIndexByValue.end()) continue;
    if (entry->second.count == 1) {
      if (mParList[entry->second.last] == par) positions.push_back(entry->second.last);
      continue;
    }
    for (long i = 0; i < GetParCount(); ++i)
      if (mParList[i] == par) positions.push_back(i);
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

void RefinableObj::AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                                   unsigned int& nextGroup) const {
  for (const long i : list.PositionsOfParsOf(*this)) groupIndex(i) = nextGroup++;
}

bool RefinableObj::OwnsPar(const RefinablePar* par) const {
  const auto entry = mParIndexByValue.find(par->GetPointer());
  if (entry == mParIndexByValue.end()) return false;
  if (entry->second.count == 1) return mParList[entry->second.last] == par;
  return std::find(mParList.begin(), mParList.end(), par) != mParList.end();
}

void RefinableObj::AssignOwnParsToOneGroup(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                                           unsigned int& nextGroup) const {
  const std::vector<long> positions = list.PositionsOfParsOf(*this);
  if (positions.empty()) return;
  const unsigned int group = nextGroup++;
  for (const long i : positions) groupIndex(i) = group;
}

void RefinableObj::OnNewBestConfig() {}

void RefinableObj::PrepareForOptimization() {
  for (RefinableObj* sub : mSubObjRegistry) sub->PrepareForOptimization();
}

GuiTwin* RefinableObj::WXCreate(wxWindow* parent) {
  mpWXObj = TwinFactory<RefinableObj>::Create(parent, *this);
  return mpWXObj;
}

void RefinableObj::WXDelete() {
  GuiTwin* twin = mpWXObj;
  mpWXObj = nullptr;
  delete twin;
}

// ---------------------------------------------------------------- tree walks

void FindNewestSubObjListClock(const ObjRegistry<RefinableObj>& reg, RefinableObjClock& clock) {
  if (reg.GetListClock() > clock) clock = reg.GetListClock();
  for (const RefinableObj* obj : reg) FindNewestSubObjListClock(obj->GetSubObjects(), clock);
}

void FindNewestParListClock(const ObjRegistry<RefinableObj>& reg, RefinableObjClock& clock) {
  for (const RefinableObj* obj : reg) {
    if (obj->GetParListClock() > clock) clock = obj->GetParListClock();
    FindNewestParListClock(obj->GetSubObjects(), clock);
  }
}

void AddToRegistryRecursive(RefinableObj& obj, ObjRegistry<RefinableObj>& reg) {
  reg.Add(&obj);
  for (RefinableObj* sub : obj.GetSubObjects()) AddToRegistryRecursive(*sub, reg);
}

} // namespace Marvane
