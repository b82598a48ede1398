// Change clocks. A clock holds a tick of the program-wide counter; ticking a
// clock ticks all its parents, so one comparison against a parent tells
// whether anything below it changed since a result was computed.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

namespace Marvane {

// Advanced by every tick; atomic because several optimisations may run on
// different threads and a lost tick would leave a cached result stale.
extern std::atomic<uint64_t> gClockTickCounter;

class ClockTickBatch;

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

  // Ticks this clock, then each parent by the same rule, parents in ascending
  // address order (an ancestor reached along two paths ticks twice). The ticks
  // are taken from the counter in one step.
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
  // In ascending address order, each once.
  const std::vector<RefinableObjClock*>& GetParents() const { return mParents; }

private:
  friend class ClockTickBatch;
  // The number of ticks that Tick() gives out: one per path from this clock
  // to itself or an ancestor.
  uint64_t CountTicksOfTick() const;
  // Gives out the ticks next, next + 1, ... in the order of Tick().
  void HandOutTicks(uint64_t& next);

  uint64_t mTick = 0;
  std::set<RefinableObjClock*> mChildren;
  // A flat sorted array: Tick() walks it on every parameter change.
  std::vector<RefinableObjClock*> mParents;
  // Set by the ClockTickBatch that last met this clock.
  uint64_t mBatchMark = 0;
};

// The ticks of one operation that changes many parameters and computes
// nothing in between (restoring a saved parameter set, the random move of an
// object's own parameters). The clocks of the changed parameters are
// collected; TickAll then ticks each of them and each of their ancestors once,
// every clock after all its collected descendants, all newer than any tick
// before, with one step of the counter. So a parent is newer than its
// children, as after Tick(), without being ticked once per parameter.
class ClockTickBatch {
public:
  ClockTickBatch() = default;
  ClockTickBatch(const ClockTickBatch&) = delete;
  ClockTickBatch& operator=(const ClockTickBatch&) = delete;

  // Collects clock (once, however often it is added).
  void Add(RefinableObjClock& clock);
  // Ticks the collected clocks and their ancestors, then forgets them.
  void TickAll();

private:
  // Depth first over the parents; a clock is listed after its ancestors.
  void ListWithAncestors(RefinableObjClock& clock, uint64_t mark);

  uint64_t mMark = 0;
  std::vector<RefinableObjClock*> mCollected;
  std::vector<RefinableObjClock*> mAncestorsFirst;
};

} // namespace Marvane
