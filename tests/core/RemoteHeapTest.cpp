#include "core/RemoteHeap.h"

#include "tests/core/PlacementDigest.h"
#include "tests/core/RemoteHeapReference.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <vector>

namespace {

const unsigned long kBase = 0x10000;

// The heap as a plain address-ordered map: what is free, what is used, and the rules of
// best fit, splitting and merging. The heap under test must hand out an address that the
// model accepts as a best fit, and agree on every count after every call.
class CRemoteHeapModel {
 public:
  CRemoteHeapModel(int size, int alignment, int maxBlocks) : m_nAlignment(alignment), m_nMaxBlocks(maxBlocks) {
    m_blocks[kBase] = SBlock{size, false};
  }

  // Sizes of the best-fitting free blocks for a request (0 when none fits).
  int bestFitSize(int size) const {
    int best = 0;
    for (const auto& block : m_blocks)
      if (!block.second.bUsed && block.second.nSize >= size && (best == 0 || block.second.nSize < best))
        best = block.second.nSize;
    return best;
  }

  int rounded(int size) const { return (size + m_nAlignment - 1) / m_nAlignment * m_nAlignment; }

  // Applies an allocation the heap made at address; false when it was not a valid choice.
  bool take(unsigned long address, int request) {
    int size = rounded(request);
    auto it = m_blocks.find(address);
    if (it == m_blocks.end() || it->second.bUsed || it->second.nSize != bestFitSize(size)) return false;
    int rest = it->second.nSize - size;
    it->second = SBlock{size, true};
    if (rest > 0) {
      auto next = std::next(it);
      if (next != m_blocks.end() && !next->second.bUsed) {
        int merged = next->second.nSize + rest;
        m_blocks.erase(next);
        m_blocks[address + size] = SBlock{merged, false};
      } else {
        m_blocks[address + size] = SBlock{rest, false};
      }
    }
    return true;
  }

  // Whether the heap must refuse: nothing fits, or a split needs an entry and none is left.
  bool mustRefuse(int request) const {
    if (request <= 0 || request > freeBytes()) return true;
    int size = rounded(request);
    int best = bestFitSize(size);
    if (best == 0) return true;
    if (best == size) return false;
    // Every fitting block of the best size must need a new entry for a refusal.
    bool bTableFull = static_cast<int>(m_blocks.size()) >= m_nMaxBlocks;
    if (!bTableFull) return false;
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
      if (it->second.bUsed || it->second.nSize != best) continue;
      auto next = std::next(it);
      if (next != m_blocks.end() && !next->second.bUsed) return false;
    }
    return true;
  }

  void release(unsigned long address) {
    auto it = m_blocks.find(address);
    if (it == m_blocks.end() || !it->second.bUsed) return;
    it->second.bUsed = false;
    auto next = std::next(it);
    if (next != m_blocks.end() && !next->second.bUsed) {
      it->second.nSize += next->second.nSize;
      m_blocks.erase(next);
    }
    if (it != m_blocks.begin()) {
      auto prev = std::prev(it);
      if (!prev->second.bUsed) {
        prev->second.nSize += it->second.nSize;
        m_blocks.erase(it);
      }
    }
  }

  int usedBytes() const { return total(true); }
  int freeBytes() const { return total(false); }
  int usedBlocks() const { return count(true); }
  int freeBlocks() const { return count(false); }

 private:
  struct SBlock {
    int nSize;
    bool bUsed;
  };
  int total(bool bUsed) const {
    int sum = 0;
    for (const auto& block : m_blocks)
      if (block.second.bUsed == bUsed) sum += block.second.nSize;
    return sum;
  }
  int count(bool bUsed) const {
    int n = 0;
    for (const auto& block : m_blocks)
      if (block.second.bUsed == bUsed) ++n;
    return n;
  }

  std::map<unsigned long, SBlock> m_blocks;
  int m_nAlignment;
  int m_nMaxBlocks;
};

void expectSameCounts(const CRemoteHeap& heap, const CRemoteHeapModel& model, int maxBlocks) {
  ASSERT_EQ(heap.getUsedBytes(), model.usedBytes());
  ASSERT_EQ(heap.getFreeBytes(), model.freeBytes());
  ASSERT_EQ(heap.getUsedBlocks(), model.usedBlocks());
  ASSERT_EQ(heap.getFreeBlocks(), model.freeBlocks());
  ASSERT_EQ(heap.getSpareEntries(), maxBlocks - model.usedBlocks() - model.freeBlocks());
}

TEST(RemoteHeapTest, SplitsAndMergesAsTheEdgeCasesSay) {
  CRemoteHeap heap;
  heap.init(kBase, 100, 4, 10);
  EXPECT_EQ(heap.allocMemory(1), kBase);
  EXPECT_EQ(heap.getUsedBytes(), 4);
  EXPECT_EQ(heap.getFreeBytes(), 96);
  EXPECT_EQ(heap.allocMemory(96), kBase + 4);  // the free rest began at base + 4
  heap.freeMemory(kBase + 4);
  heap.freeMemory(kBase);
  EXPECT_EQ(heap.getUsedBytes(), 0);
  EXPECT_EQ(heap.getFreeBlocks(), 1);
  EXPECT_EQ(heap.allocMemory(100), kBase);  // one block of 100 bytes again
}

TEST(RemoteHeapTest, RefusesBadRequestsAndIgnoresBadFrees) {
  CRemoteHeap empty;
  EXPECT_EQ(empty.allocMemory(4), 0u);
  empty.freeMemory(kBase);

  CRemoteHeap heap;
  heap.init(kBase, 100, 4, 10);
  EXPECT_EQ(heap.allocMemory(0), 0u);
  EXPECT_EQ(heap.allocMemory(-5), 0u);
  EXPECT_EQ(heap.allocMemory(101), 0u);
  unsigned long a = heap.allocMemory(60);
  EXPECT_EQ(heap.allocMemory(41), 0u);  // more than the free bytes
  heap.freeMemory(a + 4);               // inside a block, not its start
  heap.freeMemory(kBase - 4);           // before the range
  EXPECT_EQ(heap.getUsedBlocks(), 1);
  heap.freeMemory(a);
  heap.freeMemory(a);  // twice: the second finds nothing
  EXPECT_EQ(heap.getFreeBytes(), 100);
  EXPECT_EQ(heap.getFreeBlocks(), 1);
}

TEST(RemoteHeapTest, AllocationNextToAFreeBlockMovesItsStartInsteadOfUsingAnEntry) {
  CRemoteHeap heap;
  heap.init(kBase, 100, 4, 10);
  unsigned long a = heap.allocMemory(20);
  unsigned long b = heap.allocMemory(20);
  heap.allocMemory(60);
  heap.freeMemory(b);
  heap.freeMemory(a);  // one free block of 40 at the base
  int spare = heap.getSpareEntries();
  EXPECT_EQ(heap.allocMemory(8), kBase);
  EXPECT_EQ(heap.getSpareEntries(), spare - 1);  // the split took an entry
  heap.freeMemory(kBase);
  // A used block followed by a free one: the free one grows downwards.
  unsigned long c = heap.allocMemory(40);
  heap.freeMemory(c);
  EXPECT_EQ(heap.getFreeBlocks(), 1);
}

TEST(RemoteHeapTest, FreeingBetweenTwoFreeBlocksReturnsBothEntries) {
  CRemoteHeap heap;
  heap.init(kBase, 100, 4, 10);
  unsigned long a = heap.allocMemory(20);
  unsigned long b = heap.allocMemory(20);
  unsigned long c = heap.allocMemory(20);
  heap.allocMemory(40);
  heap.freeMemory(a);
  heap.freeMemory(c);
  EXPECT_EQ(heap.getFreeBlocks(), 2);
  int spare = heap.getSpareEntries();
  heap.freeMemory(b);
  EXPECT_EQ(heap.getFreeBlocks(), 1);
  EXPECT_EQ(heap.getSpareEntries(), spare + 2);
  EXPECT_EQ(heap.allocMemory(60), kBase);
}

TEST(RemoteHeapTest, AFullTableRefusesASplitAndKeepsTheBlockFree) {
  CRemoteHeap heap;
  heap.init(kBase, 100, 4, 2);  // two blocks at most
  unsigned long a = heap.allocMemory(40);
  EXPECT_EQ(a, kBase);
  EXPECT_EQ(heap.getSpareEntries(), 0);
  EXPECT_EQ(heap.allocMemory(20), 0u);  // would need a third entry
  EXPECT_EQ(heap.getFreeBytes(), 60);
  EXPECT_EQ(heap.getFreeBlocks(), 1);
  EXPECT_EQ(heap.allocMemory(60), kBase + 40);  // an exact fit needs no entry
  heap.freeMemory(a);
  heap.freeMemory(kBase + 40);
  EXPECT_EQ(heap.allocMemory(100), kBase);
}

TEST(RemoteHeapTest, EqualFreeBlocksAreTakenInSearchOrderDeterministically) {
  // Two runs of the same script give the same addresses.
  auto run = []() {
    CRemoteHeap heap;
    heap.init(kBase, 400, 4, 20);
    std::vector<unsigned long> blocks;
    for (int i = 0; i < 8; ++i) blocks.push_back(heap.allocMemory(40));
    heap.freeMemory(blocks[1]);
    heap.freeMemory(blocks[4]);
    heap.freeMemory(blocks[6]);
    return std::vector<unsigned long>{heap.allocMemory(40), heap.allocMemory(40), heap.allocMemory(40)};
  };
  std::vector<unsigned long> first = run();
  EXPECT_EQ(first, run());
  EXPECT_NE(first[0], first[1]);
}

TEST(RemoteHeapTest, MatchesTheModelUnderSeededRandomScripts) {
  const int kSeeds = 20;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    int size = 4000 + static_cast<int>(random() % 60000);
    int alignment = 1 << (random() % 4);
    int maxBlocks = seed % 3 == 0 ? 12 : 400;  // small tables exercise the refusal
    CRemoteHeap heap;
    heap.init(kBase, size, alignment, maxBlocks);
    CRemoteHeapModel model(size, alignment, maxBlocks);
    std::vector<unsigned long> live;
    int tableRefusals = 0;
    for (int step = 0; step < 3000; ++step) {
      bool bAlloc = live.empty() || random() % 100 < 55;
      if (bAlloc) {
        bool bLarge = random() % 4 == 0;
        int request = 1 + static_cast<int>(random() % (bLarge ? 3000 : 200));
        bool bRefuse = model.mustRefuse(request);
        if (bRefuse && model.bestFitSize(model.rounded(request)) > 0 && request <= model.freeBytes()) ++tableRefusals;
        unsigned long address = heap.allocMemory(request);
        if (bRefuse) {
          ASSERT_EQ(address, 0u) << "step " << step;
        } else {
          ASSERT_NE(address, 0u) << "step " << step;
          ASSERT_TRUE(model.take(address, request)) << "step " << step;
          live.push_back(address);
        }
      } else {
        size_t index = random() % live.size();
        heap.freeMemory(live[index]);
        model.release(live[index]);
        live[index] = live.back();
        live.pop_back();
      }
      expectSameCounts(heap, model, maxBlocks);
    }
    for (unsigned long address : live) {
      heap.freeMemory(address);
      model.release(address);
    }
    expectSameCounts(heap, model, maxBlocks);
    EXPECT_EQ(heap.getFreeBlocks(), 1);
    if (maxBlocks == 12) {
      EXPECT_GT(tableRefusals, 0);  // the full-table path was taken
    }
  }
}

TEST(RemoteHeapDeathTest, InvalidTableSizeIsFatal) {
  CRemoteHeap heap;
  EXPECT_DEATH(heap.init(kBase, 100, 4, 40000), "invalid arguments");
}

// Long seeded scripts, many blocks of a few sizes so that ties are common.
uint64_t remoteHeapDigest(unsigned seed, int steps) {
  const unsigned long kBase = 0x40000000ul;
  CRemoteHeap heap;
  heap.init(kBase, 16 << 20, seed % 2 ? 16 : 4, 12000);
  std::mt19937 random(seed);
  SPlacementDigest digest;
  std::vector<unsigned long> live;
  for (int step = 0; step < steps; ++step) {
    unsigned action = random() % 20;
    if (live.size() > 5000) action = 12;
    if (action < 11 || live.empty()) {
      unsigned long address = heap.allocMemory(placementRequest(random, 1, 4096, 40000));
      digest.add(address ? address - kBase : 0);
      if (address) live.push_back(address);
    } else {
      size_t index = random() % live.size();
      heap.freeMemory(live[index]);
      live[index] = live.back();
      live.pop_back();
    }
    if (step % 64 == 0) {
      digest.add(static_cast<uint64_t>(heap.getUsedBytes()));
      digest.add(static_cast<uint64_t>(heap.getFreeBlocks()));
      digest.add(static_cast<uint64_t>(heap.getSpareEntries()));
    }
  }
  return digest.nValue;
}

TEST(RemoteHeapTest, LongScriptsPlaceAsTheyAlwaysHave) {
  const uint64_t kExpected[] = {0x29de1823460f9383ull, 0x0c4b9a2f14e448b5ull};
  expectPlacementDigests(remoteHeapDigest, kExpected, 2);
}

// The benchmark's own script at 100 and 10,000 live blocks.
TEST(RemoteHeapTest, BenchmarkScriptsPlaceAsTheyAlwaysHave) {
  const struct {
    uint32_t nLive;
    uint64_t nDigest;
  } kCases[] = {{100, 0xeb82ed798c8c15e2ull}, {10000, 0xaa4ec161cfbe08e7ull}};
  const unsigned long kBase = 0x10000000ul;
  for (const auto& c : kCases) {
    CRemoteHeap heap;
    heap.init(kBase, 256 << 20, 4, 32766);
    uint64_t digest = steadyStateDigest([&heap](int size) { return heap.allocMemory(size); },
                                        [&heap](unsigned long address) { heap.freeMemory(address); }, kBase, c.nLive,
                                        200000);
    EXPECT_EQ(digest, c.nDigest) << c.nLive << std::hex << " 0x" << digest;
    EXPECT_EQ(heap.getFreeBytes(), 256 << 20);
  }
}

// Long seeded replays against the reference, offset by offset.
const unsigned long kReplayBase = 0x20000000ul;

// Both heaps side by side; the first disagreement is kept, with its call number.
struct SReplayPair {
  CRemoteHeap oHeap;
  CReferenceRemoteHeap oReference;
  int nCalls = 0;
  int nFirstMismatch = -1;

  SReplayPair(int size, int alignment, int maxBlocks) : oReference(size, alignment, maxBlocks) {
    oHeap.init(kReplayBase, size, alignment, maxBlocks);
  }
  unsigned long alloc(int request) {
    unsigned long address = oHeap.allocMemory(request);
    int64_t offset = oReference.alloc(request);
    unsigned long expected = offset < 0 ? 0 : kReplayBase + static_cast<unsigned long>(offset);
    check(address == expected && oHeap.getFreeBytes() == oReference.freeBytes());
    return address;
  }
  void free(unsigned long address) {
    oHeap.freeMemory(address);
    if (address >= kReplayBase) oReference.free(static_cast<uint32_t>(address - kReplayBase));
    check(oHeap.getFreeBytes() == oReference.freeBytes() &&
          oHeap.getUsedBlocks() + oHeap.getFreeBlocks() == oReference.blockCount());
  }
  void check(bool bSame) {
    if (!bSame && nFirstMismatch < 0) nFirstMismatch = nCalls;
    ++nCalls;
  }
};

// Seeded scripts over heaps of every kind the game sets up: ties by the thousand, sizes
// past any small-size shortcut, alignments that do and do not divide the range, tables
// small enough to refuse splits.
TEST(RemoteHeapReplayTest, SeededScriptsPlaceAsTheTextbookTreeDoes) {
  const struct {
    int nSize;
    int nAlignment;
    int nMaxBlocks;
    int nSpread;  // most requests up to this
    int nLarge;   // one in ten up to spread + this
    size_t nLiveCap;
  } kCases[] = {
      {16 << 20, 4, 12000, 4096, 40000, 5000},      // ties among a few common sizes
      {16 << 20, 16, 12000, 4096, 40000, 5000},     //
      {307201, 1, 128, 2000, 150000, 100},          // alignment 1 and an odd range
      {2359296 + 20, 32, 512, 20000, 400000, 400},  // a range the alignment does not divide
      {64 << 20, 4, 6000, 300000, 4000000, 3000},   // most free blocks large
      {100000, 4, 24, 3000, 20000, 40},             // a small table: splits refused
      {1 << 20, 12, 2000, 4000, 60000, 400},        // an alignment that is no power of two
  };
  unsigned seed = 0;
  for (const auto& c : kCases) {
    ++seed;
    SCOPED_TRACE(seed);
    SReplayPair pair(c.nSize, c.nAlignment, c.nMaxBlocks);
    std::mt19937 random(seed);
    std::vector<unsigned long> live;
    for (int step = 0; step < 30000; ++step) {
      unsigned action = random() % 20;
      if (live.size() >= c.nLiveCap) action = 19;
      if (action < 11 || live.empty()) {
        unsigned long address = pair.alloc(placementRequest(random, 1, c.nSpread, c.nLarge));
        if (address) live.push_back(address);
      } else {
        size_t index = random() % live.size();
        pair.free(live[index]);
        live[index] = live.back();
        live.pop_back();
      }
    }
    for (unsigned long address : live) pair.free(address);
    EXPECT_EQ(pair.nFirstMismatch, -1) << "of " << pair.nCalls << " calls";
    EXPECT_EQ(pair.oHeap.getFreeBlocks(), 1);
  }
}

// The benchmark's own steps, at the live counts it measures.
TEST(RemoteHeapReplayTest, BenchmarkStepsPlaceAsTheTextbookTreeDoes) {
  for (uint32_t live : {100u, 10000u}) {
    SCOPED_TRACE(live);
    SReplayPair pair(256 << 20, 4, 32766);
    steadyStateDigest([&pair](int size) { return pair.alloc(size); },
                      [&pair](unsigned long address) { pair.free(address); }, kReplayBase, live, 30000);
    EXPECT_EQ(pair.nFirstMismatch, -1) << "of " << pair.nCalls << " calls";
    EXPECT_EQ(pair.oHeap.getFreeBytes(), 256 << 20);
  }
}

}  // namespace
