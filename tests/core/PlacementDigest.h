// Seeded heap scripts fold every address handed out and the statistics into one digest.
// The digests in the tests were taken from the heaps as they first shipped (plain walks
// over the free blocks), so any change in which block wins a tie shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

struct SPlacementDigest {
  uint64_t nValue = 1469598103934665603ull;
  void add(uint64_t word) {
    for (int i = 0; i < 8; ++i) {
      nValue ^= (word >> (i * 8)) & 0xFF;
      nValue *= 1099511628211ull;
    }
  }
};

// Request sizes: mostly a handful of sizes (ties), some spread, a few large ones. Each
// draw is its own statement so the order of draws is fixed.
inline int placementRequest(std::mt19937& random, int smallest, int spread, int large) {
  static const int kCommon[] = {1, 24, 40, 100, 120, 200, 500, 1000};
  unsigned kind = random() % 10;
  unsigned value = random();
  if (kind < 6) return kCommon[value % 8] + smallest - 1;
  if (kind < 9) return static_cast<int>(value % static_cast<unsigned>(spread)) + smallest;
  return static_cast<int>(value % static_cast<unsigned>(large)) + spread;
}

// Runs the script of each seed from 1 and compares its digest with the expected one.
template <typename TScript>
void expectPlacementDigests(TScript script, const uint64_t* expected, unsigned seeds) {
  for (unsigned seed = 1; seed <= seeds; ++seed) EXPECT_EQ(script(seed, 60000), expected[seed - 1]) << seed;
}

// The heap benchmark's steady state, step for step: `live` blocks of 16 bytes to 4 KB,
// then each step frees a random one and allocates anew, or (one step in four) allocates
// the new block before freeing the old. Every address given, as an offset from base.
template <typename TAllocate, typename TFree>
uint64_t steadyStateDigest(TAllocate allocate, TFree release, unsigned long base, uint32_t live, int steps) {
  uint32_t state = 2463534242u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  auto size = [&next] { return 16 + static_cast<int>(next() % (4096 - 16 + 1)); };
  SPlacementDigest digest;
  std::vector<unsigned long> blocks(live);
  for (unsigned long& block : blocks) {
    block = allocate(size());
    digest.add(block ? block - base : 0);
  }
  for (int step = 0; step < steps; ++step) {
    uint32_t index = next() % live;
    uint32_t kind = next() & 3;
    int request = size();
    unsigned long block;
    if (kind == 0) {
      block = allocate(request);
      release(blocks[index]);
    } else {
      release(blocks[index]);
      block = allocate(request);
    }
    digest.add(block ? block - base : 0);
    blocks[index] = block;
  }
  for (unsigned long block : blocks) release(block);
  return digest.nValue;
}
