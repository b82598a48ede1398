#include "refobj/RefinableObjClock.h"

#include "refobj/MarvaneException.h"

namespace Marvane {

std::atomic<uint64_t> gClockTickCounter{0};

RefinableObjClock::~RefinableObjClock() {
  for (RefinableObjClock* child : mChildren) child->mParents.erase(this);
  mChildren.clear();
  while (!mParents.empty()) {
    RefinableObjClock* parent = *mParents.begin();
    parent->mChildren.erase(this);
    mParents.erase(mParents.begin());
    parent->Tick();
  }
}

void RefinableObjClock::Tick() {
  mTick = gClockTickCounter.fetch_add(1, std::memory_order_relaxed) + 1;
  for (RefinableObjClock* parent : mParents) parent->Tick();
}

void RefinableObjClock::AddParent(RefinableObjClock& parent) {
  if (&parent == this) throw MarvaneException("RefinableObjClock::AddParent(..) child == Parent !!");
  if (parent.HasAncestor(*this)) throw MarvaneException("RefinableObjClock::AddParent(..) Loop in clock tree !!");
  mParents.insert(&parent);
}

void RefinableObjClock::AddChild(RefinableObjClock& child) {
  child.AddParent(*this);
  mChildren.insert(&child);
  Tick();
}

void RefinableObjClock::RemoveParent(RefinableObjClock& parent) { mParents.erase(&parent); }

void RefinableObjClock::RemoveChild(RefinableObjClock& child) {
  mChildren.erase(&child);
  child.RemoveParent(*this);
  Tick();
}

bool RefinableObjClock::HasAncestor(const RefinableObjClock& clock) const {
  for (const RefinableObjClock* parent : mParents)
    if (parent == &clock || parent->HasAncestor(clock)) return true;
  return false;
}

} // namespace Marvane
