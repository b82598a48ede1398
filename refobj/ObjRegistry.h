// ObjRegistry<T>: a named, ordered list of objects it does not own, with a
// clock ticked on every change of the list and an optional GUI twin that shows
// one widget per registered object. Look-ups by name search from the most
// recently registered object.
#pragma once

#include <algorithm>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "refobj/GuiTwin.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinableObjClock.h"

namespace Marvane {

// A program-wide registry, which objects built on several threads join and
// leave, is guarded: its operations take its lock (iterate it through
// Snapshot). An object's own registries are not.
enum class RegistryGuard { None, Locked };

template <class T>
class ObjRegistry {
public:
  ObjRegistry() = default;
  explicit ObjRegistry(const std::string& name, RegistryGuard guard = RegistryGuard::None)
      : mName(name), mGuarded(guard == RegistryGuard::Locked) {}
  ~ObjRegistry() { WXDelete(); }
  ObjRegistry(const ObjRegistry&) = delete;
  ObjRegistry& operator=(const ObjRegistry&) = delete;

  void Add(T* obj) {
    const auto lock = Lock();
    // The set keeps registering n objects linear in n (a file may hold 1e5).
    if (!mMembers.insert(obj).second) return;
    mList.push_back(obj);
    mListClock.Tick();
    if (mpRegistryTwin != nullptr) {
      GuiTwin* widget = obj->WXCreate(WindowOf(mpRegistryTwin));
      if (widget != nullptr) mpRegistryTwin->AddWidget(widget);
    }
  }

  void Remove(T* obj) {
    const auto lock = Lock();
    if (mMembers.erase(obj) == 0) return;
    const auto pos = std::find(mList.begin(), mList.end(), obj);
    if (mpRegistryTwin != nullptr) mpRegistryTwin->RemoveWidget(obj->GetWXObj());
    mList.erase(pos);
    mListClock.Tick();
  }

  void RemoveAll() {
    const auto lock = Lock();
    if (mpRegistryTwin != nullptr)
      for (T* obj : mList) mpRegistryTwin->RemoveWidget(obj->GetWXObj());
    mList.clear();
    mMembers.clear();
    mListClock.Tick();
  }

  // Deletes every registered object.
  void DestroyAll() {
    std::deque<T*> doomed;
    {
      const auto lock = Lock();
      doomed.swap(mList);
      mMembers.clear();
    }
    for (T* obj : doomed) {
      if (mpRegistryTwin != nullptr) mpRegistryTwin->RemoveWidget(obj->GetWXObj());
      delete obj;
    }
    mListClock.Tick();
  }

  long GetCount() const {
    const auto lock = Lock();
    return static_cast<long>(mList.size());
  }
  T& Get(long i) {
    const auto lock = Lock();
    return *mList[i];
  }
  const T& Get(long i) const {
    const auto lock = Lock();
    return *mList[i];
  }
  // A copy of the list, for walking a registry that other threads may change.
  std::vector<T*> Snapshot() const {
    const auto lock = Lock();
    return std::vector<T*>(mList.begin(), mList.end());
  }
  T& Get(const std::string& name) { return *mList[Find(name)]; }
  const T& Get(const std::string& name) const { return *mList[Find(name)]; }
  T& Get(const std::string& name, const std::string& className) { return *mList[Find(name, className, false)]; }
  const T& Get(const std::string& name, const std::string& className) const {
    return *mList[Find(name, className, false)];
  }

  // Position of the last object with that name, -1 when none; prints
  // nothing, for callers that report a missing object their own way.
  long LastIndexOf(const std::string& name) const {
    const auto lock = Lock();
    for (long i = GetCount() - 1; i >= 0; --i)
      if (mList[i]->GetName() == name) return i;
    return -1;
  }
  // The same among the objects of that class.
  long LastIndexOf(const std::string& name, const std::string& className) const {
    const auto lock = Lock();
    for (long i = GetCount() - 1; i >= 0; --i)
      if (mList[i]->GetName() == name && mList[i]->GetClassName() == className) return i;
    return -1;
  }

  // Position of the last object with that name; prints and throws when none.
  long Find(const std::string& name) const {
    const long i = LastIndexOf(name);
    if (i >= 0) return i;
    const std::string message = "ObjRegistry<T>::Find(" + name + "): Not found !!";
    std::cout << message << std::endl;
    Print();
    throw MarvaneException(message);
  }

  // The same among the objects of that class; when none, prints the same way
  // and returns -1 if nothrow, else throws.
  long Find(const std::string& name, const std::string& className, bool nothrow) const {
    const long i = LastIndexOf(name, className);
    if (i >= 0) return i;
    const std::string message = "ObjRegistry<T>::Find(" + name + "," + className + "): Not found !!";
    std::cout << message << std::endl;
    Print();
    if (nothrow) return -1;
    throw MarvaneException(message);
  }

  // Position of obj, or -1; no message.
  long Find(const T* obj) const {
    const auto lock = Lock();
    for (long i = GetCount() - 1; i >= 0; --i)
      if (mList[i] == obj) return i;
    return -1;
  }

  const std::string& GetName() const { return mName; }
  void SetName(const std::string& name) { mName = name; }
  const RefinableObjClock& GetListClock() const { return mListClock; }
  RefinableObjClock& GetListClock() { return mListClock; }

  void Print() const {
    const auto lock = Lock();
    std::cout << mName << " :" << GetCount() << " object registered:" << std::endl;
    for (long i = 0; i < GetCount(); ++i) std::cout << i << "(" << mList[i]->GetName() << ")" << std::endl;
  }

  // Builds the registry's panel (when the GUI installed a factory) and one
  // widget per object in it.
  RegistryTwin* WXCreate(wxWindow* parent) {
    mpRegistryTwin = TwinFactory<ObjRegistry<T>, RegistryTwin>::Create(parent, *this);
    if (mpRegistryTwin != nullptr)
      for (T* obj : mList) {
        GuiTwin* widget = obj->WXCreate(WindowOf(mpRegistryTwin));
        if (widget != nullptr) mpRegistryTwin->AddWidget(widget);
      }
    return mpRegistryTwin;
  }
  RegistryTwin* WXGet() const { return mpRegistryTwin; }
  void WXDelete() {
    RegistryTwin* twin = mpRegistryTwin;
    mpRegistryTwin = nullptr;
    delete twin;
  }
  void WXDetach() { mpRegistryTwin = nullptr; }

  // Iteration in registration order (for range-for in set-up code).
  typename std::deque<T*>::const_iterator begin() const { return mList.begin(); }
  typename std::deque<T*>::const_iterator end() const { return mList.end(); }

private:
  // Held by one operation of a guarded registry; recursive, as the GUI twin
  // calls and Print may come back to the registry.
  std::unique_lock<std::recursive_mutex> Lock() const {
    return mGuarded ? std::unique_lock<std::recursive_mutex>(mMutex) : std::unique_lock<std::recursive_mutex>();
  }

  // A deque, so that removing an object shifts only the shorter side of the
  // list: destroying a crystal's 1e5 powers one by one, first to last, stays
  // linear in the program-wide registries that list them after the crystal.
  std::deque<T*> mList;
  std::unordered_set<const T*> mMembers;  // the objects of mList
  std::string mName;
  bool mGuarded = false;
  mutable std::recursive_mutex mMutex;
  RefinableObjClock mListClock;
  RegistryTwin* mpRegistryTwin = nullptr;
};

} // namespace Marvane
