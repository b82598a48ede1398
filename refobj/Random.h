// The program-wide pseudo-random generator: integers 0 to 32767, one stream
// shared by every object's moves and by the optimisers. It is our own, so a
// seed gives the same sequence on every platform. Draws are thread-safe.
#pragma once

#include <atomic>

namespace Marvane {

constexpr int kRandomMax = 32767;

// Next integer in [0, 32767].
int RandomInt();
// A move draw: RandomInt() / 32767, so both 0 and 1 are possible.
inline float RandomUniform() { return static_cast<float>(static_cast<long double>(RandomInt()) / kRandomMax); }
// A test draw (Metropolis, exchanges): (RandomInt() + 1) / 32767, never 0.
inline double RandomUniformNonZero() {
  return static_cast<double>((static_cast<long double>(RandomInt()) + 1) / kRandomMax);
}

// Seeds the generator and marks it as seeded.
void SeedRandom(unsigned seed);
// Seeds with minutes * 60 + seconds of the local time.
void SeedRandomFromLocalTime();
// Seeds from the local time once per process, the first time it is called
// before any explicit seed; later calls change nothing, so an optimiser built
// in the middle of a run does not restart the run's random sequence.
void SeedRandomOnceFromLocalTime();

// True until the generator has been seeded (explicitly or from the time).
extern std::atomic<bool> gRandomizeNeedsSeed;

} // namespace Marvane
