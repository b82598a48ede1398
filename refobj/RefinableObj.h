// RefinableObj: the base of every crystallographic object.
//
// It owns a list of refinable parameters, refers to restraints, holds named
// options and saved copies of its parameter values, knows its sub-objects
// (whose parameters belong to it in an optimisation) and its clients (objects
// that use it), and carries the clocks that tell others when anything below
// it changed. The virtual operations are those through which the optimiser,
// the XML layer and the GUI drive every class.
#pragma once

#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "refobj/GuiTwin.h"
#include "refobj/ObjRegistry.h"
#include "refobj/RefObjOpt.h"
#include "refobj/RefParType.h"
#include "refobj/RefinableObjClock.h"
#include "refobj/RefinablePar.h"
#include "refobj/vector/ZynVector.h"

namespace Marvane {

class XMLZynTag;
class RefinableObj;

// Told when any refinable object is destroyed (optimisers drop it then).
class RefinableObjObserver {
public:
  virtual ~RefinableObjObserver() = default;
  virtual void OnRefinableObjDestroyed(RefinableObj& obj) = 0;
};
void AddRefinableObjObserver(RefinableObjObserver* observer);
void RemoveRefinableObjObserver(RefinableObjObserver* observer);

class RefinableObj {
public:
  RefinableObj();
  // An object built for internal use stays out of the global registry.
  explicit RefinableObj(bool internalUseOnly);
  RefinableObj(const RefinableObj&) = delete;
  RefinableObj& operator=(const RefinableObj&) = delete;

  virtual ~RefinableObj();
  virtual const std::string& GetClassName() const;
  virtual const std::string& GetName() const;
  virtual void SetName(const std::string& name);
  virtual void Print() const;
  virtual void AddClient(RefinableObj& obj);
  virtual void RemoveClient(RefinableObj& obj);

  // Optimisation interface.
  virtual void EnterOptimization(bool allowApproximations = false, bool second = false);
  virtual void LeaveOptimization();
  virtual void RandomizeParameters();
  virtual void RandomMove(float amplitude, const RefParType* type = gParTypeRoot);
  virtual float EvalLogLikelihood() const;
  virtual long GetLSQFunctionCount() const;
  virtual const ZynVector<float>& GetLSQCalc(long n) const;
  virtual const ZynVector<float>& GetLSQObs(long n) const;
  virtual const ZynVector<float>& GetLSQWeight(long n) const;
  virtual const ZynVector<float>& GetLSQDerivative(long n, RefinablePar& par);
  virtual void XMLOutput(std::ostream& os, int indent = 0) const;
  virtual void XMLInput(std::istream& is, const XMLZynTag& tag);
  virtual void UpdateDisplay() const;
  virtual void AssignParGroups(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                               unsigned int& nextGroup) const;
  virtual float GetRestraintPenalty() const;
  virtual void OnNewBestConfig();
  virtual void PrepareForOptimization();
  virtual GuiTwin* WXCreate(wxWindow* parent);

  bool IsInOptimization() const { return mIsInOptimization; }
  void ResetRandomMoveFlag();

  // Parameters.
  long GetParCount() const { return static_cast<long>(mParList.size()); }
  RefinablePar& GetPar(long i) { return *mParList[i]; }
  const RefinablePar& GetPar(long i) const { return *mParList[i]; }
  // Plain int positions (GetPar(0) would otherwise also match the pointer form).
  RefinablePar& GetPar(int i) { return *mParList[i]; }
  const RefinablePar& GetPar(int i) const { return *mParList[i]; }
  RefinablePar* GetPar(const std::string& name);
  const RefinablePar* GetPar(const std::string& name) const;
  RefinablePar* GetPar(const float* p);
  const RefinablePar* GetPar(const float* p) const;
  // Position of the parameter, -1 when none; a duplicate name throws the integer 0.
  long FindPar(const std::string& name) const;
  // Position of the last parameter that drives p (a message when several
  // do), -1 when none; constant time, through the index of value pointers.
  long FindPar(const float* p) const;
  void AddPar(const RefinablePar& par);
  void AddPar(RefinablePar* par);
  void AddPar(RefinableObj& other);
  void RemovePar(RefinablePar* par);
  void ClearParList();
  // Whether the parameters added so far, and those added later by pointer,
  // belong to this object (copies always do, another object's never).
  void SetOwnsPars(bool owns);
  RefinableObjClock& GetParListClock() { return mParListClock; }
  const RefinableObjClock& GetParListClock() const { return mParListClock; }
  // A change of the parameter list after the index was built makes the next
  // RandomMove rebuild it.
  void BuildFreeParIndex();
  long GetFreeParCount() const { return mFreeParCount; }
  RefinablePar& GetFreePar(long i) { return *mParList[mFreeParIndex(i)]; }

  // Bulk settings by type, recursing into sub-objects.
  void FixAllParameters();
  void FreeAllParameters();
  void SetParametersFixed(const RefParType* type, bool fixed);
  void SetRelativeLimits(const RefParType* type, float dmin, float dmax);
  void SetMoveStep(const RefParType* type, float step);

  // Restraints (never owned).
  void AddRestraint(Restraint* r);
  void RemoveRestraint(Restraint* r);
  long GetRestraintCount() const { return static_cast<long>(mRestraintList.size()); }
  const Restraint& GetRestraint(long i) const { return *mRestraintList[i]; }

  // Sub-objects, clients, options.
  void AddSubObject(RefinableObj& obj);
  void RemoveSubObject(RefinableObj& obj);
  ObjRegistry<RefinableObj>& GetSubObjects() { return mSubObjRegistry; }
  const ObjRegistry<RefinableObj>& GetSubObjects() const { return mSubObjRegistry; }
  const ObjRegistry<RefinableObj>& GetClients() const { return mClientObjRegistry; }
  void AddOption(RefObjOpt* opt);
  long GetOptionCount() const { return mOptionRegistry.GetCount(); }
  RefObjOpt& GetOption(long i) { return mOptionRegistry.Get(i); }
  const RefObjOpt& GetOption(long i) const { return mOptionRegistry.Get(i); }
  RefinableObjClock& GetMasterClock() { return mClockMaster; }
  const RefinableObjClock& GetMasterClock() const { return mClockMaster; }

  // Saved parameter sets.
  long NewParamSet(const std::string& name = "");
  void StoreParamSet(long id);
  // Sets every free, used parameter to its saved value; only the clocks of
  // parameters whose value changes tick, each clock and ancestor once.
  void ApplyParamSet(long id);
  const ZynVector<float>& GetParamSetValues(long id) const;
  const std::string& GetParamSetName(long id) const;
  void ClearParamSets() { mSavedSets.clear(); }
  long GetParamSetCount() const { return static_cast<long>(mSavedSets.size()); }

  // GUI twin.
  GuiTwin* GetWXObj() const { return mpWXObj; }
  void WXDelete();
  void WXDetach() { mpWXObj = nullptr; }

  // The option registry; element readers look options up here by name.
  ObjRegistry<RefObjOpt> mOptionRegistry;

protected:
  // True when par is one of this object's own parameters.
  bool OwnsPar(const RefinablePar* par) const;
  // Puts every parameter of list that belongs to this object into one new
  // group: AssignParGroups for objects whose parameters all move together.
  void AssignOwnParsToOneGroup(const RefinableObj& list, ZynVector<unsigned int>& groupIndex,
                               unsigned int& nextGroup) const;
  // Lets derived classes install their own twin as this object's twin.
  void SetWXObj(GuiTwin* twin) { mpWXObj = twin; }
  bool IsRandomlyMoved() const { return mRandomMoveIsDone; }
  void SetRandomlyMoved() { mRandomMoveIsDone = true; }

private:
  using SavedSet = std::pair<ZynVector<float>, std::string>;
  std::map<long, SavedSet>::iterator FindParamSet(long id);
  std::map<long, SavedSet>::const_iterator FindParamSet(long id) const;
  void Construct(bool internalUseOnly);
  void AppendPar(RefinablePar* par, bool owned);
  void ParListChanged();
  void DeleteOwnedPars();

  std::string mName;
  std::vector<RefinablePar*> mParList;
  // For every value pointer of mParList: the position of its last parameter
  // and how many parameters drive it. Kept with the list (a parameter's
  // pointer never changes), so that finding the parameters of an object of
  // 1e5 parameters one by one stays linear.
  struct ValueIndexEntry {
    long last = -1;
    long count = 0;
  };
  std::unordered_map<const float*, ValueIndexEntry> mParIndexByValue;
  void IndexPar(long position);
  void RebuildParIndex();
  // The positions in this object's list of own's parameters, ascending; as
  // many look-ups as own has parameters, not a scan of the list for each.
  std::vector<long> PositionsOfParsOf(const RefinableObj& own) const;
  std::vector<bool> mParIsOwned;  // per parameter: deleted with the list
  std::vector<Restraint*> mRestraintList;
  std::map<long, SavedSet> mSavedSets;
  long mFreeParCount = -1;
  ZynVector<long> mFreeParIndex;
  bool mFreeParIndexIsStale = false;
  bool mIsInOptimization = false;
  ObjRegistry<RefinableObj> mSubObjRegistry;
  ObjRegistry<RefinableObj> mClientObjRegistry;
  bool mOwnsPars = true;
  RefinableObjClock mParListClock;
  bool mRandomMoveIsDone = false;
  ZynVector<float> mLSQDeriv;
  RefinableObjClock mClockMaster;
  GuiTwin* mpWXObj = nullptr;
  bool mInternalUseOnly = false;
};

// Clock searches over object trees (newest list or parameter-list tick).
void FindNewestSubObjListClock(const ObjRegistry<RefinableObj>& reg, RefinableObjClock& clock);
void FindNewestParListClock(const ObjRegistry<RefinableObj>& reg, RefinableObjClock& clock);
// Adds obj and, depth first, all its sub-objects to reg.
void AddToRegistryRecursive(RefinableObj& obj, ObjRegistry<RefinableObj>& reg);

extern ObjRegistry<RefinableObj> gGlobalRefinableObjRegistry;
extern ObjRegistry<RefinableObj> gGlobalTopRefinableObjRegistry;

} // namespace Marvane
