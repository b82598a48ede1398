#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "refobj/Random.h"

using namespace Marvane;

TEST(Random, RangeSeedingAndReproducibility) {
  SeedRandom(42);
  std::vector<int> first;
  int lowest = kRandomMax, highest = 0;
  for (int i = 0; i < 200000; ++i) {
    const int r = RandomInt();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, kRandomMax);
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
    if (i < 10) first.push_back(r);
  }
  EXPECT_EQ(0, lowest);
  EXPECT_EQ(kRandomMax, highest);
  SeedRandom(42);
  for (int r : first) EXPECT_EQ(r, RandomInt());
  SeedRandom(43);
  std::vector<int> other;
  for (int i = 0; i < 10; ++i) other.push_back(RandomInt());
  EXPECT_NE(first, other);
}

TEST(Random, UniformDrawsCoverTheClosedInterval) {
  SeedRandom(1);
  double sum = 0;
  bool sawZero = false, sawOne = false;
  for (int i = 0; i < 300000; ++i) {
    const float u = RandomUniform();
    ASSERT_GE(u, 0.f);
    ASSERT_LE(u, 1.f);
    sawZero |= u == 0.f;
    sawOne |= u == 1.f;
    sum += u;
    ASSERT_GT(RandomUniformNonZero(), 0.0);
  }
  EXPECT_TRUE(sawZero);
  EXPECT_TRUE(sawOne);
  EXPECT_NEAR(0.5, sum / 300000, 0.005);
}

TEST(Random, SeedOnceFromTimeDoesNotReseed) {
  SeedRandom(9);
  const int expected = RandomInt();
  SeedRandom(9);
  SeedRandomOnceFromLocalTime();  // already seeded: must not restart the sequence
  EXPECT_EQ(expected, RandomInt());
}

TEST(Random, ConcurrentDrawsLoseNoState) {
  // With a lost update two threads would hand out the same state twice; the
  // generator's full period makes every state of a short run distinct.
  SeedRandom(123);
  std::vector<std::thread> threads;
  std::atomic<long> total{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      long local = 0;
      for (int i = 0; i < 50000; ++i) local += RandomInt() >= 0;
      total += local;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(200000, total.load());
  // The sequence after the threads equals the one after 200000 serial draws.
  const int afterThreads = RandomInt();
  SeedRandom(123);
  for (int i = 0; i < 200000; ++i) RandomInt();
  EXPECT_EQ(afterThreads, RandomInt());
}
