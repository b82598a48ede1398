/*
 * Keeps an object's refinable parameters together with its sub-objects, clients, restraints,
 * options and saved sets of values, and makes the random moves and derivatives an optimiser asks
 * for. Three containers describe the parameter list and must change together: the pointers, the
 * ownership flags and the index from value address to position. Bulk settings and moves treat the
 * object's own parameters first, then recurse into its sub-objects. RandomizeParameters builds the
 * index of free parameters that RandomMove draws from, and ResetRandomMoveFlag must run before an
 * object can move again.
 */
#include "refobj/RefinableObj.h"

#include <algorithm>
#include <iostream>
#include <mutex>

#include "refobj/InitPriority.h"
#include "refobj/MarvaneException.h"
#include "refobj/Random.h"
#include "refobj/vector/ConsoleText.h"
#include "refobj/vector/Format.h"

namespace Marvane {

ObjRegistry<RefinableObj> gGlobalRefinableObjRegistry MARVANE_INIT_GLOBAL_REGISTRIES("Global RefinableObj registry", RegistryGuard::Locked);
ObjRegistry<RefinableObj> gGlobalTopRefinableObjRegistry MARVANE_INIT_GLOBAL_REGISTRIES("Global Top RefinableObj registry", RegistryGuard::Locked);

namespace {
// Objects are built and destroyed on several threads (an optimisation runs on
// a worker): the list of observers is taken under its lock, and observers are
// told under it, so that none is destroyed while it is being told.
std::recursive_mutex& ObserverMutex() {
  // Built on first use, so program-wide objects constructed before this file's own globals can
  // already lock it.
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
  // The walk uses a copy because the mutex is recursive: an observer may add or remove observers
  // from its callback, which would invalidate iterators into the real list.
  const std::vector<RefinableObjObserver*> observers = Observers();
  for (RefinableObjObserver* observer : observers) observer->OnRefinableObjDestroyed(obj);
}
} // namespace

void AddRefinableObjObserver(RefinableObjObserver* observer) {
  const std::lock_guard<std::recursive_mutex> lock(ObserverMutex());
  auto& list = Observers();
  if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
}

// Waits for a round of notifications running on another thread, so once it returns from outside a
// callback the observer is not being told any more. Removing an unknown observer does nothing.
void RemoveRefinableObjObserver(RefinableObjObserver* observer) {
  const std::lock_guard<std::recursive_mutex> lock(ObserverMutex());
  auto& list = Observers();
  list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

RefinableObj::RefinableObj() { Construct(false); }

RefinableObj::RefinableObj(bool internalUseOnly) { Construct(internalUseOnly); }

void RefinableObj::Construct(bool internalUseOnly) {
  mInternalUseOnly = internalUseOnly;
  // The object is listed while its base is still under construction: its name is empty and its
  // derived parts do not exist yet, so other threads may see it in that state.
  if (!internalUseOnly) gGlobalRefinableObjRegistry.Add(this);
  mSubObjects.SetName("Registry for sub-objects");
  mClients.SetName("Registry for Clients");
}

RefinableObj::~RefinableObj() {
  // The twin first: its fields still look at the parameters they show.
  WXDelete();
  // The parameters go while the object is still listed in its clients; from here on its own
  // parameter list is empty, and that is what observers find at the end.
  DeleteOwnedParameters();
  // Does nothing for an internal object, which was never added.
  gGlobalRefinableObjRegistry.Remove(this);
  // Copied so that the walk stays valid if a call comes back and changes this object's own list;
  // the same holds for the clients below.
  const std::vector<RefinableObj*> subObjects(mSubObjects.begin(), mSubObjects.end());
  for (RefinableObj* sub : subObjects) sub->RemoveClient(*this);
  // No client may keep a dangling sub-object pointer to this object.
  const std::vector<RefinableObj*> clients(mClients.begin(), mClients.end());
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
  mSubObjects.SetName("Registry for sub-objects of " + mName);
}

void RefinableObj::Print() const {
  ConsoleText out;  // the whole listing, written together
  out << "Refinable Object:" << mName << ", with " << GetParCount() << " parameters" << '\n';
  for (long i = 0; i < GetParCount(); ++i) {
    const RefinablePar& par = *mParameters[i];
    // Unused parameters are left out but the numbers remain list positions: with parameter 1
    // unused, the listing goes from #0# to #2#.
    if (!par.IsUsed()) continue;
    out << "#" << i << "#" << par.GetName() << ": " << FormatFloat(par.GetDisplayValue(), 18, 12) << " ";
    StreamFormatGuard defaults(out);
    if (par.IsFixed()) {
      out << "Fixed";
    } else if (par.IsLimited()) {
      out << "Limited (" << par.GetDisplayMin() << "," << par.GetDisplayMax() << ")";
      if (par.IsPeriodic()) out << ",Periodic";
    }
    out << '\n';
  }
}

void RefinableObj::AddClient(RefinableObj& obj) { mClients.Add(&obj); }

void RefinableObj::RemoveClient(RefinableObj& obj) { mClients.Remove(&obj); }

// ---------------------------------------------------------------- parameters

long RefinableObj::FindPar(const std::string& name) const {
  long found = -1;
  bool duplicate = false;
  // The scan goes on after the first match, because a second one has to be detected: a duplicate
  // name throws the int 0, which a handler for MarvaneException does not catch.
  for (long i = GetParCount() - 1; i >= 0; --i) {
    if (mParameters[i]->GetName() != name) continue;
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

long RefinableObj::FindPar(const float* value) const {
  const auto entry = mParameterIndexByValue.find(value);
  if (entry == mParameterIndexByValue.end()) return -1;
  // The index gives the highest position holding this address without a scan. Unlike the search by
  // name, a duplicate is only reported on the console and that last position is still returned.
  const long found = entry->second.last;
  if (entry->second.count > 1) {
    std::cout << "RefinableObj::FindPar(*f) : "
              << "found duplicate refinable variable name ! This *cannot* be !!" << static_cast<const void*>(value)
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
  return mParameters[i];
}

const RefinablePar* RefinableObj::GetPar(const std::string& name) const {
  // The cast only reuses the search, which changes nothing in the object; the result becomes const
  // again on return.
  return const_cast<RefinableObj*>(this)->GetPar(name);
}

RefinablePar* RefinableObj::GetPar(const float* value) {
  const long i = FindPar(value);
  if (i < 0) {
    std::cout << "RefinableObj::GetPar(*f):Cannot find parameter :" << static_cast<const void*>(value) << std::endl;
    Print();
    return nullptr;
  }
  return mParameters[i];
}

const RefinablePar* RefinableObj::GetPar(const float* value) const {
  return const_cast<RefinableObj*>(this)->GetPar(value);
}

void RefinableObj::IndexParameter(long position) {
  // Positions must be indexed in rising order for last to be the highest. Parameters on addresses
  // A, B, A leave A with last 2 and count 2, and B with last 1 and count 1.
  ValueIndexEntry& entry = mParameterIndexByValue[mParameters[position]->GetPointer()];
  entry.last = position;
  ++entry.count;
}

void RefinableObj::RebuildParameterIndex() {
  mParameterIndexByValue.clear();
  for (long i = 0; i < GetParCount(); ++i) IndexParameter(i);
}

void RefinableObj::AddPar(const RefinablePar& par) {
  AppendParameter(new RefinablePar(par), true);  // the copy is always this object's
}

// Ownership is settled when the parameter is added, from the flag that SetOwnsPars set last.
void RefinableObj::AddPar(RefinablePar* par) { AppendParameter(par, mOwnsAddedParameters); }

void RefinableObj::AddPar(RefinableObj& other) {
  // The parameters stay owned by other; those added before keep their owner.
  for (long i = 0; i < other.GetParCount(); ++i) AppendParameter(&other.GetPar(i), false);
}

void RefinableObj::SetOwnsPars(bool owns) {
  mOwnsAddedParameters = owns;
  // Rewrites the ownership of parameters already listed, including private copies and those shared
  // from another object. Passing true while shared ones are listed would make two objects delete
  // the same parameter; passing false leaves the deletion of the copies to the caller.
  mParameterIsOwned.assign(mParameters.size(), owns);
}

void RefinableObj::AppendParameter(RefinablePar* par, bool owned) {
  mParameters.push_back(par);
  mParameterIsOwned.push_back(owned);
  // Comes after the push, since indexing reads the parameter back from its position in the list.
  IndexParameter(GetParCount() - 1);
  ParameterListChanged();
}

// Takes the parameter out of the list without deleting it, even when this object owned it: from
// then on the caller answers for it. A parameter that is not listed throws before anything
// changes.
void RefinableObj::RemovePar(RefinablePar* par) {
  const auto pos = std::find(mParameters.begin(), mParameters.end(), par);
  if (pos == mParameters.end())
    throw MarvaneException("RefinableObj::RemovePar():" + par->GetName() + "is not in this object:" + mName);
  // The flag goes first: erasing from mParameters invalidates pos, from which the flag's offset is
  // computed.
  mParameterIsOwned.erase(mParameterIsOwned.begin() + (pos - mParameters.begin()));
  mParameters.erase(pos);
  RebuildParameterIndex();  // the positions after it moved
  ParameterListChanged();
}

// A count of -1 means that no free-parameter index has been built, so there is nothing to mark as
// stale.
void RefinableObj::ParameterListChanged() {
  // The free-parameter index holds positions in the old list: the next move rebuilds it.
  if (mFreeParameterCount >= 0) mFreeParameterPositionsAreStale = true;
  mParameterListClock.Tick();
}

// Deletes only the parameters flagged as owned and forgets the rest. It leaves the clock and the
// saved sets alone, which ClearParList handles itself.
void RefinableObj::DeleteOwnedParameters() {
  for (size_t i = 0; i < mParameters.size(); ++i)
    if (mParameterIsOwned[i]) delete mParameters[i];
  mParameters.clear();
  mParameterIsOwned.clear();
  mParameterIndexByValue.clear();
}

void RefinableObj::ClearParList() {
  DeleteOwnedParameters();
  mFreeParameterCount = -1;
  mFreeParameterPositionsAreStale = false;
  // Saved values are matched to parameters by position, so they mean nothing once the list is
  // emptied.
  mSavedSets.clear();
  mParameterListClock.Tick();
}

void RefinableObj::BuildFreeParIndex() {
  long count = 0;
  // Sized for the case where everything is free; only the first mFreeParameterCount entries are
  // meaningful. With four parameters, 1 fixed and 2 unused, the entries are 0 and 3 and the count
  // is 2. Fixing or freeing through the bulk settings below does not mark this index stale, so it
  // must be rebuilt after them.
  mFreeParameterPositions.Resize(GetParCount());
  for (long i = 0; i < GetParCount(); ++i)
    if (!mParameters[i]->IsFixed() && mParameters[i]->IsUsed()) mFreeParameterPositions(count++) = i;
  mFreeParameterCount = count;
  mFreeParameterPositionsAreStale = false;
}

// ------------------------------------------------------- bulk settings by type

void RefinableObj::FixAllParameters() {
  // A parameter shared with another object is the same instance there, so it becomes fixed for
  // that object too.
  for (RefinablePar* par : mParameters) par->SetFixed(true);
  for (RefinableObj* sub : mSubObjects) sub->FixAllParameters();
}

void RefinableObj::FreeAllParameters() {
  for (RefinablePar* par : mParameters) par->SetFixed(false);
  for (RefinableObj* sub : mSubObjects) sub->FreeAllParameters();
}

// Selects by branch: a type reaches the parameters of that type and of its descendants, and
// gParTypeRoot those of the whole tree. The two settings below select in the same way.
void RefinableObj::SetParametersFixed(const RefParType* type, bool fixed) {
  for (RefinablePar* par : mParameters)
    if (par->GetType()->IsInBranchOf(type)) par->SetFixed(fixed);
  for (RefinableObj* sub : mSubObjects) sub->SetParametersFixed(type, fixed);
}

void RefinableObj::SetRelativeLimits(const RefParType* type, float dmin, float dmax) {
  for (RefinablePar* par : mParameters)
    if (par->GetType()->IsInBranchOf(type)) par->SetRelativeLimits(dmin, dmax);
  for (RefinableObj* sub : mSubObjects) sub->SetRelativeLimits(type, dmin, dmax);
}

void RefinableObj::SetMoveStep(const RefParType* type, float step) {
  for (RefinablePar* par : mParameters)
    if (par->GetType()->IsInBranchOf(type)) par->SetMoveStep(step);
  for (RefinableObj* sub : mSubObjects) sub->SetMoveStep(type, step);
}

// ---------------------------------------------------------------- restraints

void RefinableObj::AddRestraint(Restraint* restraint) { mRestraints.push_back(restraint); }

// Takes out one entry only. Adding does not look for duplicates, so a restraint added twice counts
// twice in the sum and needs two removals. The restraint itself is not deleted, and an unknown one
// is reported without throwing.
void RefinableObj::RemoveRestraint(Restraint* restraint) {
  const auto pos = std::find(mRestraints.begin(), mRestraints.end(), restraint);
  if (pos == mRestraints.end()) {
    std::cout << "RefinableObj::RemoveRestraint(..)"
              << " Whoops... tried to remove a Restraint which does not exist..." << std::endl;
    return;
  }
  mRestraints.erase(pos);
}

// ------------------------------------------------ sub-objects, clients, options

void RefinableObj::AddSubObject(RefinableObj& obj) {
  // Only this side of the link is made here; obj learns of its client through a separate
  // AddClient.
  mSubObjects.Add(&obj);
  mMasterClock.AddChild(obj.GetMasterClock());
}

void RefinableObj::RemoveSubObject(RefinableObj& obj) {
  mSubObjects.Remove(&obj);
  // Reads obj's master clock, so obj must still be alive. The destructor meets this by leaving its
  // clients from its body, before its members are destroyed.
  mMasterClock.RemoveChild(obj.GetMasterClock());
}

void RefinableObj::AddOption(RefObjOpt* option) {
  mOptionRegistry.Add(option);
  mMasterClock.AddChild(option->GetClock());
}

// ------------------------------------------------------- saved parameter sets

std::map<long, RefinableObj::SavedSet>::iterator RefinableObj::FindParamSet(long id) {
  // An unknown id both prints and throws, so callers can use the returned iterator without testing
  // it.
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
  // Takes the lowest unused id: with 0 and 2 in use, the new set gets 1.
  long id = 0;
  while (mSavedSets.count(id) != 0) ++id;
  // The empty entry must exist first, because StoreParamSet throws for an unknown id.
  mSavedSets[id] = SavedSet(ZynVector<float>(), name);
  StoreParamSet(id);
  return id;
}

void RefinableObj::StoreParamSet(long id) {
  ZynVector<float>& values = FindParamSet(id)->second.first;
  // Sized to the present list, so storing again under an old id makes that set fit after
  // parameters were added or removed. Fixed and unused parameters are stored as well, though
  // ApplyParamSet does not write them back.
  values.Resize(GetParCount());
  for (long i = 0; i < GetParCount(); ++i) values(i) = mParameters[i]->GetValue();
}

void RefinableObj::ApplyParamSet(long id) {
  const ZynVector<float>& values = FindParamSet(id)->second.first;
  // Checked before any value is written, so a mismatch leaves the object as it was. Only the
  // number of values is compared; the caller must not apply a set after the order of the list has
  // changed.
  if (values.Size() != GetParCount()) {
    throw MarvaneException("RefinableObj::ApplyParamSet(): saved set " + std::to_string(id) + " of object " +
                           mName + " holds " + std::to_string(values.Size()) + " values for " +
                           std::to_string(GetParCount()) + " parameters");
  }
  ClockTickBatch& batch = ThisThreadsTickBatch();
  for (long i = 0; i < GetParCount(); ++i) {
    RefinablePar& par = *mParameters[i];
    if (!par.IsFixed() && par.IsUsed()) par.SetValue(values(i), batch);
  }
  // Until this call the values are new but the collected clocks have not ticked, so nothing that
  // compares clocks may run between the loop and here.
  batch.TickAll();
}

const ZynVector<float>& RefinableObj::GetParamSetValues(long id) const { return FindParamSet(id)->second.first; }

const std::string& RefinableObj::GetParamSetName(long id) const { return FindParamSet(id)->second.second; }

// ---------------------------------------------------------------- optimisation

void RefinableObj::EnterOptimization(bool allowApproximations, bool second) {
  // A plain flag, not a count: for a sub-object shared by two parents, the first LeaveOptimization
  // clears it.
  mIsInOptimization = true;
  PrepareForOptimization();
  for (RefinableObj* sub : mSubObjects) sub->EnterOptimization(allowApproximations, false);
  if (mpGuiTwin != nullptr) mpGuiTwin->Enable(false);
}

void RefinableObj::LeaveOptimization() {
  mIsInOptimization = false;
  UpdateDisplay();
  for (RefinableObj* sub : mSubObjects) sub->LeaveOptimization();
  if (mpGuiTwin != nullptr) mpGuiTwin->Enable(true);
}

void RefinableObj::RandomizeParameters() {
  SeedRandomOnceFromLocalTime();
  // Rebuilt even when not stale, so that parameters fixed or freed since the last build are taken
  // into account.
  BuildFreeParIndex();
  for (long i = 0; i < mFreeParameterCount; ++i) {
    RefinablePar& par = GetFreePar(i);
    // Limits are tested before the period, so a parameter with both is drawn within its limits.
    // With limits 2 and 6, a draw of 0.25 gives 3. A parameter with neither keeps its value.
    if (par.IsLimited()) par.MoveTo(par.GetMin() + RandomUniform() * (par.GetMax() - par.GetMin()));
    else if (par.IsPeriodic()) par.MoveTo(RandomUniform() * par.GetPeriod());
  }
  for (RefinableObj* sub : mSubObjects) sub->RandomizeParameters();
}

void RefinableObj::RandomMove(float amplitude, const RefParType* type) {
  // An object reached through several parents moves once per trial; without this test its shifts
  // would add up.
  if (mRandomMoveIsDone) return;
  // If no index was ever built the count is still -1, the stale flag is not set and the loop below
  // moves nothing, so RandomizeParameters or BuildFreeParIndex has to come first.
  if (mFreeParameterPositionsAreStale) BuildFreeParIndex();
  ClockTickBatch& batch = ThisThreadsTickBatch();
  for (long i = 0; i < mFreeParameterCount; ++i) {
    RefinablePar& par = GetFreePar(i);
    // The shift lies within plus or minus step times amplitude: with step 0.1, amplitude 2 and a
    // draw of 0.75 it is 0.25 * 0.2 * 2 = 0.1. Parameters outside the branch use up no random
    // number.
    if (par.GetType()->IsInBranchOf(type))
      par.ShiftBy((RandomUniform() - 0.5f) * (2 * par.GetMoveStep()) * amplitude, batch);
  }
  batch.TickAll();  // before the sub-objects, whose moves may compute
  for (RefinableObj* sub : mSubObjects) sub->RandomMove(amplitude, type);
  mRandomMoveIsDone = true;
}

void RefinableObj::ResetRandomMoveFlag() {
  mRandomMoveIsDone = false;
  // Goes down whatever this object's own flag was, since a sub-object may have moved through
  // another parent.
  for (RefinableObj* sub : mSubObjects) sub->ResetRandomMoveFlag();
}

float RefinableObj::EvalLogLikelihood() const {
  float sum = 0;
  // Without restraints the sum stays 0.
  for (const Restraint* restraint : mRestraints) sum += restraint->EvalLogLikelihood();
  return sum;
}

// The qualified call bypasses overrides, so a derived class that adds its own cost to
// EvalLogLikelihood still gets the restraints' part alone here.
float RefinableObj::GetRestraintPenalty() const { return RefinableObj::EvalLogLikelihood(); }

// The base offers no function to fit, which is why the three accessors below throw; a class that
// reports a count above 0 has to supply them.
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

// Central difference: at value 1 with step 0.1 the function is computed at 1.1 and 0.9 and the
// difference divided by 0.2. The three shifts add up to zero. The step must not be 0, and the
// result is a member that the next call overwrites, so a caller that needs several derivatives has
// to copy each.
const ZynVector<float>& RefinableObj::GetLSQDerivative(long n, RefinablePar& par) {
  const float step = par.GetDerivativeStep();
  par.ShiftBy(step);
  mLeastSquaresDerivative = GetLSQCalc(n);
  par.ShiftBy(-2 * step);
  mLeastSquaresDerivative -= GetLSQCalc(n);
  par.ShiftBy(step);
  mLeastSquaresDerivative /= 2 * step;
  return mLeastSquaresDerivative;
}

void RefinableObj::UpdateDisplay() const {
  if (mpGuiTwin != nullptr) mpGuiTwin->UpdateFromObject();
}

// An optimiser's list holds the parameters of every object it refines: each
// object finds its own through the list's index, so that grouping the
// parameters of 1e5 objects stays linear.
std::vector<long> RefinableObj::PositionsOfParametersOf(const RefinableObj& own) const {
  std::vector<long> positions;
  for (const RefinablePar* par : own.mParameters) {
    const auto entry = mParameterIndexByValue.find(par->GetPointer());
    if (entry == mParameterIndexByValue.end()) continue;
    if (entry->second.count == 1) {
      // Another parameter object may refer to the same value, so the address alone is no proof:
      // the pointers must match too.
      if (mParameters[entry->second.last] == par) positions.push_back(entry->second.last);
      continue;
    }
    // The index remembers only the last position, so a shared address needs a scan of the whole
    // list.
    for (long i = 0; i < GetParCount(); ++i)
      if (mParameters[i] == par) positions.push_back(i);
  }
  // Sorting makes group numbers follow the order of the list; dropping repeats matters when own
  // lists a parameter twice, which would otherwise use up an extra group.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

void RefinableObj::AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                                   unsigned int& nextGroup) const {
  // Each parameter gets its own group: positions 3 and 7 with nextGroup 5 receive 5 and 6, leaving
  // 7. groupIndex must already have an entry for each position in list.
  for (const long i : list.PositionsOfParametersOf(*this)) groupIndex(i) = nextGroup++;
}

// Tells whether par is in this object's list, not whether this object deletes it: a shared
// parameter also gives true. par is dereferenced, so it must not be null.
bool RefinableObj::OwnsPar(const RefinablePar* par) const {
  const auto entry = mParameterIndexByValue.find(par->GetPointer());
  if (entry == mParameterIndexByValue.end()) return false;
  if (entry->second.count == 1) return mParameters[entry->second.last] == par;
  return std::find(mParameters.begin(), mParameters.end(), par) != mParameters.end();
}

void RefinableObj::AssignOwnParsToOneGroup(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                                           unsigned int& nextGroup) const {
  const std::vector<long> positions = list.PositionsOfParametersOf(*this);
  // Leaves before taking a number, so an object without parameters in the list creates no empty
  // group.
  if (positions.empty()) return;
  const unsigned int group = nextGroup++;
  for (const long i : positions) groupIndex(i) = group;
}

void RefinableObj::OnNewBestConfig() {}

void RefinableObj::PrepareForOptimization() {
  // The base has nothing of its own to prepare and only passes the call down.
  for (RefinableObj* sub : mSubObjects) sub->PrepareForOptimization();
}

GuiTwin* RefinableObj::WXCreate(wxWindow* parent) {
  mpGuiTwin = TwinFactory<RefinableObj>::Create(parent, *this);
  return mpGuiTwin;
}

void RefinableObj::WXDelete() {
  GuiTwin* twin = mpGuiTwin;
  // Cleared before the delete, so that a call coming back from the twin's destructor finds no twin
  // to use or delete again.
  mpGuiTwin = nullptr;
  delete twin;
}

// ---------------------------------------------------------------- tree walks

void FindNewestSubObjListClock(const ObjRegistry<RefinableObj>& registry, RefinableObjClock& clock) {
  // clock is both input and result: it is only ever raised, so the caller's starting value is the
  // lower bound. The walk takes no lock, so no other thread may change these registries meanwhile.
  if (registry.GetListClock() > clock) clock = registry.GetListClock();
  for (const RefinableObj* obj : registry) FindNewestSubObjListClock(obj->GetSubObjects(), clock);
}

void FindNewestParListClock(const ObjRegistry<RefinableObj>& registry, RefinableObjClock& clock) {
  for (const RefinableObj* obj : registry) {
    // Compares the clocks of the objects' parameter lists, not those of the registries, so adding
    // an object without touching parameters shows only through that object's own clock.
    if (obj->GetParListClock() > clock) clock = obj->GetParListClock();
    FindNewestParListClock(obj->GetSubObjects(), clock);
  }
}

void AddToRegistryRecursive(RefinableObj& obj, ObjRegistry<RefinableObj>& registry) {
  // Puts a parent before its sub-objects. An object already registered keeps its place, but its
  // sub-objects are still visited, so new ones below it are added.
  registry.Add(&obj);
  for (RefinableObj* sub : obj.GetSubObjects()) AddToRegistryRecursive(*sub, registry);
}

} // namespace Marvane
