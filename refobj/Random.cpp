/*
 * Draws and seeds one program-wide stream of numbers held in a single atomic state, without a
 * lock.
 */
#include "refobj/Random.h"

#include <cstdint>
#include <ctime>

namespace Marvane {

std::atomic<bool> gRandomizeNeedsSeed{true};

namespace {
std::atomic<uint32_t> gRandomState{1};
} // namespace

// The classic linear congruential generator, returning bits 16-30.
int RandomInt() {
  uint32_t state = gRandomState.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    // From state 1 this gives 1103527590, drawn as 16838; a failed exchange reloads state and the
    // step is computed again.
    next = state * 1103515245u + 12345u;
  } while (!gRandomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
  return static_cast<int>((next >> 16) & 0x7fff);
}

void SeedRandom(unsigned seed) {
  gRandomState.store(seed, std::memory_order_relaxed);
  gRandomizeNeedsSeed = false;
}

void SeedRandomFromLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  SeedRandom(static_cast<unsigned>(local.tm_min * 60 + local.tm_sec));
}

void SeedRandomOnceFromLocalTime() {
  bool expected = true;
  // Only the caller that flips the flag seeds, so racing first calls do it once.
  if (gRandomizeNeedsSeed.compare_exchange_strong(expected, false)) SeedRandomFromLocalTime();
}

} // namespace Marvane
