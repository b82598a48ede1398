// Change clocks. A clock holds a tick of the program-wide counter; ticking a
// clock ticks all its parents, so one comparison against a parent tells
// whether anything below it changed since a result was computed.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>

namespace Marvane {

// Incremented by every tick; atomic because several optimisations may run on
// different threads and a lost tick would leave a cached result stale.
extern std::atomic<uint64_t> gClockTickCounter;

class RefinableObjClock {
public:
  RefinableObjClock() = default;
  // Unlinks the clock; every former parent ticks.
  ~RefinableObjClock();
  // Copies the tick only, never the links.
  RefinableObjClock(const RefinableObjClock& other) : mTick(other.mTick) {}
  RefinableObjClock& operator=(const RefinableObjClock& other) {
    mTick = other.mTick;
    return *this;
  }

  void Tick();
  // Older than every clock that was ever ticked; ticks nothing.
  void Reset() { mTick = 0; }
  bool operator<(const RefinableObjClock& other) const { return mTick < other.mTick; }
  bool operator>(const RefinableObjClock& other) const { return mTick > other.mTick; }
  uint64_t GetTick() const { return mTick; }

  // Links child below this clock (throws MarvaneException on a self-link or a loop) and ticks.
  void AddChild(RefinableObjClock& child);
  // Unlinks child and ticks this clock.
  void RemoveChild(RefinableObjClock& child);
  void AddParent(RefinableObjClock& parent);
  void RemoveParent(RefinableObjClock& parent);
  bool HasAncestor(const RefinableObjClock& clock) const;

  const std::set<RefinableObjClock*>& GetChildren() const { return mChildren; }
  const std::set<RefinableObjClock*>& GetParents() const { return mParents; }

private:
  uint64_t mTick = 0;
  std::set<RefinableObjClock*> mChildren;
  std::set<RefinableObjClock*> mParents;
};

} // namespace Marvane
