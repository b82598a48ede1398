// ObjRegistry<T>: a named, ordered list of objects it does not own, with a
// clock ticked on every change of the list and an optional GUI twin that shows
// one widget per registered object. Look-ups by name search from the most
// recently registered object.
#pragma once

#include <algorithm>
#include <iostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "refobj/GuiTwin.h"
#include "refobj/MarvaneException.h"
#include "refobj/RefinableObjClock.h"

namespace Marvane {

template <class T>
class ObjRegistry {
public:
  ObjRegistry() = default;
  explicit ObjRegistry(const std::string& name) : mName(name) {}
  ~ObjRegistry() { WXDelete(); }
  ObjRegistry(const ObjRegistry&) = delete;
  ObjRegistry& operator=(const ObjRegistry&) = delete;

  void Add(T* obj) {
    // The set keeps registering n objects linear in n (a file may hold 1e5).
    if (!mMembers.insert(obj).second) return;
    mList.push_back(obj);
    mListClock.Tick();
    if (mpWXRegistry != nullptr) {
      GuiTwin* widget = obj->WXCreate(WindowOf(mpWXRegistry));
      if (widget != nullptr) mpWXRegistry->AddWidget(widget);
    }
  }

  void Remove(T* obj) {
    if (mMembers.erase(obj) == 0) return;
    const auto pos = std::find(mList.begin(), mList.end(), obj);
    if (mpWXRegistry != nullptr) mpWXRegistry->RemoveWidget(obj->GetWXObj());
    mList.erase(pos);
    mListClock.Tick();
  }

  void RemoveAll() {
    if (mpWXRegistry != nullptr)
      for (T* obj : mList) mpWXRegistry->RemoveWidget(obj->GetWXObj());
    mList.clear();
    mMembers.clear();
    mListClock.Tick();
  }

  // Deletes every registered object.
  void DestroyAll() {
    std::vector<T*> doomed;
    doomed.swap(mList);
    mMembers.clear();
    for (T* obj : doomed) {
      if (mpWXRegistry != nullptr) mpWXRegistry->RemoveWidget(obj->GetWXObj());
      delete obj;
    }
    mListClock.Tick();
  }

  long GetCount() const { return static_cast<long>(mList.size()); }
  T& Get(long i) { return *mList[i]; }
  const T& Get(long i) const { return *mList[i]; }
  T& Get(const std::string& name) { return *mList[Find(name)]; }
  const T& Get(const std::string& name) const { return *mList[Find(name)]; }
  T& Get(const std::string& name, const std::string& className) { return *mList[Find(name, className, false)]; }
  const T& Get(const std::string& name, const std::string& className) const {
    return *mList[Find(name, className, false)];
  }

  // Position of the last object with that name; prints and throws when none.
  long Find(const std::string& name) const {
    for (long i = GetCount() - 1; i >= 0; --i)
      if (mList[i]->GetName() == name) return i;
    const std::string message = "ObjRegistry<T>::Find(" + name + "): Not found !!";
    std::cout << message << std::endl;
    Print();
    throw MarvaneException(message);
  }

  long Find(const std::string& name, const std::string& className, bool nothrow) const {
    for (long i = GetCount() - 1; i >= 0; --i)
      if (mList[i]->GetName() == name && mList[i]->GetClassName() == className) return i;
    const std::string message = "ObjRegistry<T>::Find(" + name + "," + className + "): Not found !!";
    std::cout << message << std::endl;
    Print();
    if (nothrow) return -1;
    throw MarvaneException(message);
  }

  // Position of obj, or -1; no message.
  long Find(const T* obj) const {
    for (long i = GetCount() - 1; i >= 0; --i)
      if (mList[i] == obj) return i;
    return -1;
  }

  const std::string& GetName() const { return mName; }
  void SetName(const std::string& name) { mName = name; }
  const RefinableObjClock& GetListClock() const { return mListClock; }
  RefinableObjClock& GetListClock() { return mListClock; }

  void Print() const {
    std::cout << mName << " :" << GetCount() << " object registered:" << std::endl;
    for (long i = 0; i < GetCount(); ++i) std::cout << i << "(" << mList[i]->GetName() << ")" << std::endl;
  }

  // Builds the registry's panel (when the GUI installed a factory) and one
  // widget per object in it.
  RegistryTwin* WXCreate(wxWindow* parent) {
    mpWXRegistry = TwinFactory<ObjRegistry<T>, RegistryTwin>::Create(parent, *this);
    if (mpWXRegistry != nullptr)
      for (T* obj : mList) {
        GuiTwin* widget = obj->WXCreate(WindowOf(mpWXRegistry));
        if (widget != nullptr) mpWXRegistry->AddWidget(widget);
      }
    return mpWXRegistry;
  }
  RegistryTwin* WXGet() const { return mpWXRegistry; }
  void WXDelete() {
    RegistryTwin* twin = mpWXRegistry;
    mpWXRegistry = nullptr;
    delete twin;
  }
  void WXDetach() { mpWXRegistry = nullptr; }

  // Iteration in registration order (for range-for in set-up code).
  typename std::vector<T*>::const_iterator begin() const { return mList.begin(); }
  typename std::vector<T*>::const_iterator end() const { return mList.end(); }

private:
  std::vector<T*> mList;
  std::unordered_set<const T*> mMembers;  // the objects of mList
  std::string mName;
  RefinableObjClock mListClock;
  RegistryTwin* mpWXRegistry = nullptr;
};

} // namespace Marvane
