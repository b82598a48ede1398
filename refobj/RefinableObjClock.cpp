/*
 * Gives each change a number from one program-wide counter and passes it upward, so that a cached
 * result is checked by comparing two ticks. A clock knows its parents and the children added
 * through AddChild; Tick walks only the parents, which AddParent keeps sorted and free of loops.
 * Tick counts the ticks it needs, takes them from the atomic counter as one block and deals them
 * out. ClockTickBatch is the cheaper way for many clocks at once: Add collects them, and TickAll
 * ticks each collected clock and each ancestor once.
 */
#include "refobj/RefinableObjClock.h"

#include <algorithm>

#include "refobj/MarvaneException.h"

namespace Marvane {

std::atomic<uint64_t> gClockTickCounter{0};

namespace {
// Each pass of a ClockTickBatch marks the clocks it meets with a number of
// its own, so that nothing has to be cleared between passes.
std::atomic<uint64_t> gClockBatchMarks{0};
uint64_t NewBatchMark() { return gClockBatchMarks.fetch_add(1, std::memory_order_relaxed) + 1; }
} // namespace

// RemoveParent changes only the child's list, so the set being walked stays intact. Each parent is
// unlinked before it ticks, because its dependants have to see that something below it went away.
RefinableObjClock::~RefinableObjClock() {
  for (RefinableObjClock* child : mChildren) child->RemoveParent(*this);
  mChildren.clear();
  while (!mParents.empty()) {
    RefinableObjClock* parent = mParents.front();
    parent->mChildren.erase(this);
    mParents.erase(mParents.begin());
    parent->Tick();
  }
}

// Counts paths, not clocks: with two parents that share one grandparent the result is 1 + 2 + 2 =
// 5. HandOutTicks must walk the same way, or it would use more or fewer ticks than were reserved.
uint64_t RefinableObjClock::CountTicksOfTick() const {
  uint64_t count = 1;
  for (const RefinableObjClock* parent : mParents) count += parent->CountTicksOfTick();
  return count;
}

void RefinableObjClock::HandOutTicks(uint64_t& next) {
  mTick = next++;
  for (RefinableObjClock* parent : mParents) parent->HandOutTicks(next);
}

void RefinableObjClock::Tick() {
  if (mParents.empty()) {
    mTick = gClockTickCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return;
  }
  const uint64_t count = CountTicksOfTick();
  // With the counter at 10 and a count of 5, this clock and its ancestors get 11 to 15, and other
  // threads go on from 16.
  uint64_t next = gClockTickCounter.fetch_add(count, std::memory_order_relaxed) + 1;
  HandOutTicks(next);
}

void RefinableObjClock::AddParent(RefinableObjClock& parent) {
  if (&parent == this) throw MarvaneException("RefinableObjClock::AddParent(..) child == Parent !!");
  // A loop would make the recursion of Tick and HasAncestor endless, so it is refused before
  // anything is linked.
  if (parent.HasAncestor(*this)) throw MarvaneException("RefinableObjClock::AddParent(..) Loop in clock tree !!");
  const auto at = std::lower_bound(mParents.begin(), mParents.end(), &parent);
  if (at == mParents.end() || *at != &parent) mParents.insert(at, &parent);
}

void RefinableObjClock::AddChild(RefinableObjClock& child) {
  child.AddParent(*this);
  mChildren.insert(&child);
  Tick();
}

void RefinableObjClock::RemoveParent(RefinableObjClock& parent) {
  const auto at = std::lower_bound(mParents.begin(), mParents.end(), &parent);
  if (at != mParents.end() && *at == &parent) mParents.erase(at);
}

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

// ---------------------------------------------------------------- batches

void ClockTickBatch::Add(RefinableObjClock& clock) {
  // An empty collection starts a new mark, so marks left by an earlier batch don't count as
  // already collected.
  if (mCollected.empty()) mMark = NewBatchMark();
  if (clock.mBatchMark == mMark) return;
  clock.mBatchMark = mMark;
  mCollected.push_back(&clock);
}

void ClockTickBatch::ListWithAncestors(RefinableObjClock& clock, uint64_t mark) {
  clock.mBatchMark = mark;
  for (RefinableObjClock* parent : clock.mParents)
    if (parent->mBatchMark != mark) ListWithAncestors(*parent, mark);
  mAncestorsFirst.push_back(&clock);
}

void ClockTickBatch::TickAll() {
  if (mCollected.empty()) return;
  // A fresh mark: collected clocks may be ancestors of other collected ones
  // and must be listed after their own ancestors all the same.
  const uint64_t mark = NewBatchMark();
  mAncestorsFirst.clear();
  for (RefinableObjClock* clock : mCollected)
    if (clock->mBatchMark != mark) ListWithAncestors(*clock, mark);
  uint64_t next = gClockTickCounter.fetch_add(mAncestorsFirst.size(), std::memory_order_relaxed) + 1;
  // Walked backwards, the list gives descendants the lower ticks, so each parent ends up newer
  // than what lies below it.
  for (auto it = mAncestorsFirst.rbegin(); it != mAncestorsFirst.rend(); ++it) (*it)->mTick = next++;
  mCollected.clear();
}

} // namespace Marvane
