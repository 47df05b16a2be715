/*
 * Checks where the heap places blocks, what it counts and how it fails. The fixture carves a
 * private heap out of a MEM2 allocation, and seeded scripts make the same calls on it and on a
 * model, comparing addresses and statistics as they go. The choice between equal free blocks
 * depends on free-list order, so both must see the same calls in the same order or later addresses
 * drift apart. Tests that call make() in a loop must give the memory back and null the pointer
 * before the next round. Other tests use the general heaps shared by the whole process, and one
 * compares digests of long scripts with stored values.
 */
#include "core/Heap.h"

#include "core/MemoryPoison.h"
#include "io/MemoryStream.h"

#include "tests/core/PlacementDigest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

// A plain model of the heap: blocks in address order and the free list in order, driven
// by the same rules. The real heap must hand out the same addresses and keep the same
// statistics for any script of calls.
class CHeapModel {
 public:
  // The header takes 8 bytes and size counts the payload alone, so the next header lies at header
  // + 8 + size.
  struct SBlock {
    uintptr_t header;
    uint32_t size;
    bool used;
  };

  // Works out the same usable span as the heap. With 64 KiB at a 256-aligned address, the first
  // header is at offset 120, the span is 65408 bytes, the one free payload is 65400, and the end
  // marker's header at 65528 just fits.
  CHeapModel(uintptr_t memory, uint32_t size) {
    uintptr_t first = roundUp(memory + 8, 128) - 8;
    uintptr_t span = roundDown(size - 32 - 8, 128);
    // A start that is not aligned loses bytes in front of the first header, so the span is also
    // held to what is left behind it, less 8 bytes for the end marker.
    uintptr_t fits = roundDown(memory + size - first - 8, 32);
    span = std::min(span, fits);
    m_blocks.push_back({first, static_cast<uint32_t>(span - 8), false});
    m_freeList.push_back(first);
    m_endMarker = first + span;
    m_freeBytes = static_cast<uint32_t>(span - 8);
  }

  // Best fit over the free list, followed by padding for alignment and a split of what is left
  // over. Returns the payload address, or 0 when no block can serve the request.
  uintptr_t alloc(int size, int alignment) {
    if (size <= 0) return 0;
    if (alignment < 32) alignment = 32;
    // A payload is at least 32 bytes: a request for 1 needs 32, one for 100 needs 104.
    uint32_t need = std::max<uint32_t>(roundUp(size, 8), 32);
    uintptr_t best = 0;
    uint32_t bestSize = UINT32_MAX, bestPad = 0;
    for (uintptr_t header : m_freeList) {
      SBlock& b = find(header);
      // Skipping equal sizes keeps the earliest candidate on the list, so a tie goes to the block
      // nearest the front.
      if (need > b.size || b.size >= bestSize) continue;
      uintptr_t payload = header + 8;
      uint32_t pad = static_cast<uint32_t>(roundUp(payload, alignment) - payload);
      // Padding is given to the block in front, which the first block does not have, so that one
      // serves only when its payload is already aligned. Elsewhere the request must still fit
      // after the pad.
      if (pad == 0 || (header != m_blocks.front().header && b.size >= need + pad)) {
        best = header;
        bestSize = b.size;
        bestPad = pad;
      }
    }
    if (!best) return 0;
    m_freeList.remove(best);
    size_t index = indexOf(best);
    if (bestPad) {
      // The block in front of a free one is in use, since free() merges neighbours. The pad
      // therefore moves from the free count to the used count, and the block's header moves up
      // with its payload.
      m_blocks[index - 1].size += bestPad;
      m_blocks[index].header += bestPad;
      m_blocks[index].size -= bestPad;
      m_usedBytes += bestPad;
      m_freeBytes -= bestPad;
    }
    SBlock& b = m_blocks[index];
    uintptr_t payload = b.header + 8;
    // The next payload must be 32-aligned with room for its header before it. For need 32 at
    // payload P this is P + 64, which leaves 56 bytes to the block taken.
    uintptr_t restPayload = roundUp(payload + need + 8, 32);
    uintptr_t end = payload + b.size;
    // Split only if the rest has a payload of at least 32 bytes; otherwise the caller's block
    // keeps the whole space. Testing end first keeps the unsigned subtraction from wrapping.
    if (end >= restPayload && end - restPayload >= 32) {
      SBlock rest{restPayload - 8, static_cast<uint32_t>(end - restPayload), false};
      b.size = static_cast<uint32_t>(rest.header - payload);
      m_blocks.insert(m_blocks.begin() + index + 1, rest);
      // The rest goes to the front of the list, ahead of older blocks of its size, and its new
      // header costs 8 free bytes.
      m_freeList.push_front(rest.header);
      m_freeBytes -= 8;
    }
    SBlock& taken = m_blocks[index];
    taken.used = true;
    m_usedBytes += taken.size;
    m_freeBytes -= taken.size;
    return payload;
  }

  // Merges with the next block first, then with the one before. The order and the list positions
  // decide later ties, so they matter as much as the sizes.
  void free(uintptr_t payload) {
    size_t index = indexOf(payload - 8);
    SBlock& b = m_blocks[index];
    b.used = false;
    m_usedBytes -= b.size;
    m_freeBytes += b.size;
    if (index + 1 < m_blocks.size() && !m_blocks[index + 1].used) {
      m_freeList.remove(m_blocks[index + 1].header);
      // The neighbour's header becomes payload too, hence the extra 8 here and in the free count.
      b.size += m_blocks[index + 1].size + 8;
      m_blocks.erase(m_blocks.begin() + index + 1);
      m_freeBytes += 8;
    }
    m_freeList.push_front(m_blocks[index].header);
    // The block before absorbs this one and keeps its own place on the list; it does not move to
    // the front. Only a block that finds no free neighbour before it ends up at the front.
    if (index > 0 && !m_blocks[index - 1].used) {
      m_freeList.remove(m_blocks[index].header);
      m_blocks[index - 1].size += m_blocks[index].size + 8;
      m_blocks.erase(m_blocks.begin() + index);
      m_freeBytes += 8;
    }
  }

  uint32_t payloadSize(uintptr_t payload) { return find(payload - 8).size; }
  uint32_t usedBytes() const { return m_usedBytes; }
  uint32_t freeBytes() const { return m_freeBytes; }
  // Adds the end marker, which the heap counts as a block but m_blocks does not hold.
  uint32_t blocks() const { return static_cast<uint32_t>(m_blocks.size()) + 1; }

 private:
  static uintptr_t roundUp(uintptr_t v, uintptr_t s) { return (v + s - 1) / s * s; }
  static uintptr_t roundDown(uintptr_t v, uintptr_t s) { return v / s * s; }
  // A linear search, fast enough for these scripts. An unknown address fails the test but does not
  // stop it, and the caller goes on with block 0.
  size_t indexOf(uintptr_t header) {
    for (size_t i = 0; i < m_blocks.size(); ++i)
      if (m_blocks[i].header == header) return i;
    ADD_FAILURE() << "model has no block at " << header;
    return 0;
  }
  SBlock& find(uintptr_t header) { return m_blocks[indexOf(header)]; }

  // In address order, and no two neighbours are both free once a call has finished.
  std::vector<SBlock> m_blocks;
  // Header addresses, front first. They must be kept in step whenever a free block's header moves
  // or disappears.
  std::list<uintptr_t> m_freeList;
  uintptr_t m_endMarker = 0;
  uint32_t m_usedBytes = 0;
  // Payload bytes only: a split takes 8 away for the new header and a merge gives 8 back.
  uint32_t m_freeBytes = 0;
};

// A heap of its own over memory from MEM2, so tests do not disturb the general heaps.
class HeapTest : public ::testing::Test {
 protected:
  // The 256 spare bytes leave room for a start offset of up to 256, and the 256-byte alignment
  // makes placement relative to m_base repeatable. The assertion leaves only this helper when it
  // fails, not the calling test.
  void make(int size, int offset = 0) {
    m_memory = static_cast<char*>(ourMemAlign2(256, size + 256));
    ASSERT_NE(m_memory, nullptr);
    m_base = m_memory + offset;
    initHeap(&m_heap, size, m_base);
  }
  // Also runs after a failed assertion. Tests that have already released their memory leave a null
  // pointer here, which ourFree2 accepts.
  void TearDown() override {
    ourFree2(m_memory);
    m_memory = nullptr;
  }

  void* alloc(int size, int alignment = 8) { return heapAllocAligned(&m_heap, size, alignment); }

  // The heap's bookkeeping lives in the fixture, outside the memory it manages, so it can be read
  // directly after each call.
  SHeap m_heap;
  char* m_memory = nullptr;
  char* m_base = nullptr;
};

// The two blocks are the free one and the end marker, with 8 bytes of overhead each. The offset of
// 40 makes the heap align its own start.
TEST_F(HeapTest, FreshHeapIsOneFreeBlockWith128ByteAlignedPayload) {
  make(64 * 1024, 40);
  EXPECT_EQ(m_heap.m_nBlocks, 2u);
  EXPECT_EQ(m_heap.m_nOverheadBytes, 16u);
  EXPECT_EQ(m_heap.m_nUsedBytes, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m_heap.m_poFirstBlock + 8) % 128, 0u);
  CHeapModel model(reinterpret_cast<uintptr_t>(m_base), 64 * 1024);
  EXPECT_EQ(m_heap.m_nFreeBytes, model.freeBytes());
}

// A request of 1 is raised to 32; with the next header and 32-byte alignment the following payload
// starts 64 bytes on, so 56 bytes are used per block.
TEST_F(HeapTest, SmallRequestTakes56BytesWhenSplit) {
  make(64 * 1024);
  char* a = static_cast<char*>(alloc(1));
  char* b = static_cast<char*>(alloc(1));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(b - a, 64);  // 56-byte payload + the next header
  EXPECT_EQ(m_heap.m_nUsedBytes, 112u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32, 0u);
}

TEST_F(HeapTest, ZeroNegativeAndOversizedRequestsGiveNull) {
  make(64 * 1024);
  EXPECT_EQ(alloc(0), nullptr);
  EXPECT_EQ(alloc(-5), nullptr);
  EXPECT_EQ(alloc(1 << 20), nullptr);
  EXPECT_EQ(alloc(64, 48), nullptr);  // not a power of two
  EXPECT_EQ(ourMalloc(0), nullptr);
  EXPECT_EQ(ourMalloc2(-1), nullptr);
  EXPECT_EQ(ourMemAlign(64, 0), nullptr);
}

// Requests of 200 get 216 bytes and requests of 32 get 56. Blocks in use between the freed ones
// keep them from merging.
TEST_F(HeapTest, BestFitPrefersSmallestThenMostRecentlyFreed) {
  make(64 * 1024);
  std::vector<void*> blocks;
  for (int i = 0; i < 10; ++i) blocks.push_back(alloc(i % 2 ? 32 : 200));
  // Free two 200-byte blocks and one 32-byte block, each between blocks in use.
  heapFree(&m_heap, blocks[2]);
  heapFree(&m_heap, blocks[4]);
  heapFree(&m_heap, blocks[7]);
  EXPECT_EQ(alloc(100), blocks[4]);  // same size as blocks[2], but nearer the front
  EXPECT_EQ(alloc(100), blocks[2]);
  // Both 216-byte blocks were split and left 88 free bytes each. Those would hold 20 bytes as
  // well, but the 56-byte block is smaller.
  EXPECT_EQ(alloc(20), blocks[7]);
}

// The guard keeps c from merging with the free tail. Freeing b takes in c, then joins a, giving 3
// * 120 + 2 * 8 = 376 bytes at a's address.
TEST_F(HeapTest, FreeBetweenTwoFreeBlocksCoalescesIntoOne) {
  make(64 * 1024);
  void* a = alloc(100);
  void* b = alloc(100);
  void* c = alloc(100);
  void* guard = alloc(100);
  heapFree(&m_heap, a);
  heapFree(&m_heap, c);
  uint32_t before = m_heap.m_nBlocks;
  heapFree(&m_heap, b);
  EXPECT_EQ(m_heap.m_nBlocks, before - 2);
  EXPECT_EQ(alloc(300), a);  // the three merged
  (void)guard;
}

TEST_F(HeapTest, LargeAlignmentNeverTakesTheFirstBlockUnlessAligned) {
  make(64 * 1024);  // the first payload is 128-aligned but not 256-aligned
  char* firstPayload = m_heap.m_poFirstBlock + 8;
  ASSERT_EQ(reinterpret_cast<uintptr_t>(firstPayload) % 256, 128u);
  // The only free block is the first one, and there is no block before it to take the 128 bytes of
  // padding.
  EXPECT_EQ(alloc(64, 256), nullptr);
  EXPECT_EQ(alloc(64, 128), firstPayload);
  // The first block took 88 bytes, so the free payload now starts 32 bytes short of a 256
  // boundary. The pad of 32 makes the first block 120 bytes long.
  char* aligned = static_cast<char*>(alloc(64, 256));
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
  // The pad went to the block before, which stays usable and intact.
  EXPECT_TRUE(heapOwnsBlock(&m_heap, firstPayload));
  heapFree(&m_heap, firstPayload);
  heapFree(&m_heap, aligned);
  // The second free merges with the tail and then with the first block, so the moved header and
  // the padded size must agree for one free block to remain.
  EXPECT_EQ(m_heap.m_nBlocks, 2u);
}

// The new block is allocated while the old one is still in use, so even shrinking gives another
// address, and a failed call can leave the old block as it was. Size 0 frees the block and returns
// null.
TEST_F(HeapTest, ReallocAlwaysMovesAndKeepsTheContents) {
  make(64 * 1024);
  char* a = static_cast<char*>(alloc(200));
  for (int i = 0; i < 200; ++i) a[i] = static_cast<char>(i);
  char* b = static_cast<char*>(heapRealloc(&m_heap, a, 64));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], static_cast<char>(i));
  char* c = static_cast<char*>(heapRealloc(&m_heap, b, 1000));
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(c[i], static_cast<char>(i));
  EXPECT_EQ(heapRealloc(&m_heap, c, 1 << 20), nullptr);  // fails, old block untouched
  EXPECT_TRUE(heapOwnsBlock(&m_heap, c));
  EXPECT_EQ(heapRealloc(&m_heap, c, 0), nullptr);
  EXPECT_FALSE(heapOwnsBlock(&m_heap, c));
  EXPECT_EQ(heapRealloc(&m_heap, nullptr, 0), nullptr);
}

#if defined(GAME_ASAN)
// After every free, whatever it merged with, the heap's memory is poisoned everywhere but
// in the bytes each block in use was asked for.
TEST_F(HeapTest, FreedBytesArePoisonedWhateverTheyMerge) {
  struct SCase {
    const char* what;
    std::vector<int> order;  // indexes of the six blocks, freed in turn
  };
  const SCase cases[] = {
      {"alone, then each neighbour into the block before", {1, 3, 2, 0}},
      {"into the free tail, then the tail into the block before", {5, 4, 3}},
      {"between two free blocks", {0, 2, 1}},
      {"each into the next, from the back", {4, 3, 2, 1, 0, 5}},
  };
  // Sizes that are not rounded, so the bytes between a request and the end of its payload are
  // tested: the 1-byte block has 55 of them.
  const int sizes[] = {100, 37, 256, 1, 999, 64};
  const int heapSize = 16 * 1024;
  for (const SCase& test : cases) {
    make(heapSize);
    std::vector<std::pair<char*, int>> live;
    for (int size : sizes) live.emplace_back(static_cast<char*>(alloc(size)), size);
    for (int index : test.order) {
      heapFree(&m_heap, live[static_cast<size_t>(index)].first);
      live[static_cast<size_t>(index)].first = nullptr;
      // Covers the entire range given to the heap, including headers and the bytes in front of the
      // first one, so these must be poisoned too.
      for (int at = 0; at < heapSize; ++at) {
        const char* address = m_base + at;
        bool inUse = false;
        for (const auto& [block, size] : live)
          inUse = inUse || (block != nullptr && address >= block && address < block + size);
        // Exactly one of the two must hold: a byte is either poisoned or part of a live request.
        ASSERT_NE(__asan_address_is_poisoned(address), inUse)
            << test.what << ": byte " << at << " after freeing block " << index;
      }
    }
    // The next round's make() overwrites m_memory, so this round's memory is released here.
    TearDown();
  }
}
#endif

// Half of the steps allocate, three in ten free and two in ten reallocate. Fill bytes show whether
// blocks overlap or a move loses contents, while the model checks addresses and counters.
TEST_F(HeapTest, SeededRandomScriptsMatchTheModel) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    // Starts 0, 8, 16 or 24 bytes past a 256-byte boundary, so the rounding of the heap's start is
    // exercised as well.
    make(256 * 1024, static_cast<int>(seed % 4) * 8);
    CHeapModel model(reinterpret_cast<uintptr_t>(m_base), 256 * 1024);
    std::mt19937 random(seed);
    struct SLive {
      char* p;
      int size;
      unsigned char fill;
    };
    std::vector<SLive> live;
    for (int step = 0; step < 1500; ++step) {
      int action = static_cast<int>(random() % 10);
      if (action < 5 || live.empty()) {
        bool bLarge = random() % 4 == 0;
        int size = static_cast<int>(random() % (bLarge ? 8000 : 300)) + 1;
        // Powers of two from 1 to 512; those below 32 are treated as 32.
        int alignment = 1 << (random() % 10);
        char* p = static_cast<char*>(alloc(size, alignment));
        uintptr_t expected = model.alloc(size, alignment);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p), expected) << "alloc " << size << " align " << alignment;
        // A failed request is a valid result as long as the model fails too, and neither side
        // changes.
        if (!p) continue;
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % std::max(alignment, 32), 0u);
        unsigned char fill = static_cast<unsigned char>(random());
        std::memset(p, fill, size);
        live.push_back({p, size, fill});
      } else if (action < 8) {
        size_t index = random() % live.size();
        SLive block = live[index];
        for (int i = 0; i < block.size; ++i) ASSERT_EQ(static_cast<unsigned char>(block.p[i]), block.fill);
        heapFree(&m_heap, block.p);
        model.free(reinterpret_cast<uintptr_t>(block.p));
        live.erase(live.begin() + index);
      } else {
        size_t index = random() % live.size();
        SLive& block = live[index];
        int size = static_cast<int>(random() % 2000) + 1;
        char* p = static_cast<char*>(heapRealloc(&m_heap, block.p, size));
        // The model must allocate before it frees, as heapRealloc does. Freeing first could offer
        // the old space to the new block and give another address.
        uintptr_t expected = model.alloc(size, 8);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p), expected);
        // The old block is still live on both sides, so its entry stays as it is.
        if (!p) continue;
        model.free(reinterpret_cast<uintptr_t>(block.p));
        for (int i = 0; i < std::min(size, block.size); ++i) ASSERT_EQ(static_cast<unsigned char>(p[i]), block.fill);
        // Refills the whole new size, since bytes beyond the old one were never written and would
        // fail a later check.
        std::memset(p, block.fill, size);
        block.p = p;
        block.size = size;
      }
      ASSERT_EQ(m_heap.m_nUsedBytes, model.usedBytes());
      ASSERT_EQ(m_heap.m_nFreeBytes, model.freeBytes());
      ASSERT_EQ(m_heap.m_nBlocks, model.blocks());
      ASSERT_EQ(m_heap.m_nOverheadBytes, model.blocks() * 8);
      // Padding makes a used block longer but adds none, so the count equals the live list.
      ASSERT_EQ(m_heap.m_nUsedBlocks, live.size());
    }
    for (SLive& block : live) heapFree(&m_heap, block.p);
    EXPECT_EQ(m_heap.m_nBlocks, 2u);
    EXPECT_EQ(m_heap.m_nUsedBytes, 0u);
    EXPECT_GE(m_heap.m_nPeakUsedBlocks, 1u);
    ourFree2(m_memory);
    m_memory = nullptr;
  }
}

// The general heaps ----------------------------------------------------------------------------

TEST(GeneralHeaps, FreeReachesTheHeapTheBlockCameFrom) {
  // One block from each bank and one from operator new, which takes from MEM2. ourFree must find
  // the right heap from the address alone, which the used-block counts confirm.
  void* one = ourMalloc(100);
  void* two = ourMalloc2(100);
  void* viaNew = new char[100];
  ASSERT_TRUE(one && two && viaNew);
  EXPECT_TRUE(heapOwnsBlock(&gOurHeap, one));
  EXPECT_TRUE(heapOwnsBlock(&gOurMem2Heap, two));
  EXPECT_TRUE(heapOwnsBlock(&gOurMem2Heap, viaNew));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(viaNew) % 32, 0u);
  // Both banks are below 4 GiB, and MEM2 is told apart by bit 28 as on the console.
  EXPECT_LT(reinterpret_cast<uintptr_t>(two), uintptr_t(1) << 32);
  EXPECT_LT(reinterpret_cast<uintptr_t>(one), uintptr_t(1) << 32);
  uint32_t usedBefore = gOurHeap.m_nUsedBlocks;
  ourFree(one);
  EXPECT_EQ(gOurHeap.m_nUsedBlocks, usedBefore - 1);
  usedBefore = gOurMem2Heap.m_nUsedBlocks;
  ourFree(two);
  delete[] static_cast<char*>(viaNew);
  EXPECT_EQ(gOurMem2Heap.m_nUsedBlocks, usedBefore - 2);
  ourFree(nullptr);
  ourFree2(nullptr);
}

// The second size is 15 below INT_MAX, so rounding it up to a multiple of 32 would pass the int
// range. Both requests must end in null, not in a small wrapped size.
TEST(GeneralHeaps, GlobalNewGivesNullWhenNothingFits) {
  void* huge = operator new(size_t(1) << 31, std::nothrow);
  EXPECT_EQ(huge, nullptr);
  EXPECT_EQ(ourMalloc2(0x7FFFFFF0), nullptr);
}

// The argument is the smallest size of interest: the result is 0 when no block reaches it, as with
// 1 GiB here.
TEST(GeneralHeaps, LargestBlockProbeIsAMultipleOf1KAndAllocatable) {
  int largest = getLargestAvailableMemoryBlockOnMem2(0x8000);
  ASSERT_GT(largest, 0x8000);
  EXPECT_EQ(largest % 1024, 0);
  void* block = ourMalloc2(largest);
  EXPECT_NE(block, nullptr);
  ourFree(block);
  EXPECT_EQ(getLargestAvailableMemoryBlock(1 << 30), 0);
}

// Each statement runs in a child process, so the damage it does never reaches the heaps of the
// tests that follow.
TEST(GeneralHeapsDeathTest, MisuseIsFatal) {
  EXPECT_DEATH(
      {
        void* block = ourMalloc2(64);
        ourFree(block);
        ourFree(block);
      },
      "not a block in use");
  EXPECT_DEATH(
      {
        static char notFromTheHeaps[64];
        ourFree(notFromTheHeaps);
      },
      "not allocated from the heaps");
  EXPECT_DEATH(
      {
        char* block = static_cast<char*>(ourMalloc2(256));
        ourFree(block + 32);
      },
      "not a block in use");
  EXPECT_DEATH(ourFree2(ourMalloc(64)), "not a MEM2 block");
}

#if defined(GAME_ASAN)
// Byte 40 lies inside the rounded 56-byte payload and is caught only because the heap poisons what
// was not asked for. The volatile pointers keep the compiler from dropping the writes.
TEST(GeneralHeapsDeathTest, OverrunAndUseAfterFreeAreCaught) {
  EXPECT_DEATH(
      {
        volatile char* block = static_cast<char*>(ourMalloc2(40));
        block[40] = 1;
      },
      "AddressSanitizer");
  EXPECT_DEATH(
      {
        volatile char* block = static_cast<char*>(ourMalloc(64));
        ourFree(const_cast<char*>(block));
        block[0] = 1;
      },
      "AddressSanitizer");
}
#endif

// Statistics dump and fragmentation report -----------------------------------------------------

std::string dumpOf(SHeap* heap, int flags) {
  static char buffer[8192];
  COutStreamMemory stream(buffer, sizeof buffer);  // a fixed buffer: nothing allocated meanwhile
  dumpHeapStats(heap, flags, &stream);
  return std::string(buffer, stream.getLength());
}

// The requests take 120, 1016 and 56 bytes. With b freed, 176 bytes stay used while the peak
// remains 1192. Block c separates b from the tail, so there are two free blocks, the tail holding
// freeA - 1016 bytes.
TEST_F(HeapTest, StatsDumpListsBlocksInAddressOrderAndSummarises) {
  make(64 * 1024);
  char* a = static_cast<char*>(alloc(100));
  char* b = static_cast<char*>(alloc(1000));
  char* c = static_cast<char*>(alloc(40));
  heapFree(&m_heap, b);
  uint32_t freeA = m_heap.m_nFreeBytes;

  char expected[1024];
  char* firstFree = b;
  std::snprintf(expected, sizeof expected,
                "%p: USED%9d bytes\n%p: FREE%9d bytes\n%p: USED%9d bytes\n%p: FREE%9d bytes\n", static_cast<void*>(a),
                120, static_cast<void*>(firstFree), 1016, static_cast<void*>(c), 56,
                static_cast<void*>(c + 64), static_cast<int>(freeA - 1016));
  EXPECT_EQ(dumpOf(&m_heap, kHeapStatsUsedBlocks | kHeapStatsFreeBlocks), expected);

  std::string summary = dumpOf(&m_heap, kHeapStatsSummary);
  std::snprintf(expected, sizeof expected,
                "USED: 2 blocks, 176 bytes\nFREE: 2 blocks, %d bytes, largest block is %d bytes\n"
                "OVER: %d bytes overhead\nMAX: 3 blocks allocated, 1192 bytes allocated\n",
                static_cast<int>(freeA), static_cast<int>(freeA - 1016), static_cast<int>(m_heap.m_nOverheadBytes));
  EXPECT_EQ(summary, expected);
  // Listing walks the blocks, the summary alone the free list: the same free blocks.
  EXPECT_NE(dumpOf(&m_heap, kHeapStatsUsedBlocks | kHeapStatsSummary).find("FREE: 2 blocks"), std::string::npos);
  EXPECT_EQ(dumpOf(&m_heap, 0), "");
  dumpHeapStats(&m_heap, kHeapStatsSummary, nullptr);  // no stream: nothing printed
}

// A minimum above the bank's size leaves just the heading. The strings built here come from
// operator new and so from MEM2, which leaves the MEM1 figures undisturbed.
TEST(GeneralHeaps, FragmentationReportListsFreeMem1BlocksAndGivesThemBack) {
  static char buffer[16384];
  int largestBefore = getLargestAvailableMemoryBlock(1024);
  {
    COutStreamMemory stream(buffer, sizeof buffer);
    dumpMemoryFragmentationReport(stream, 1 << 30);  // above anything MEM1 holds
    EXPECT_EQ(std::string(buffer, stream.getLength()),
              "Largest available memory blocks:\n\n-- Size --   Address\n----------   --------\n");
  }
  COutStreamMemory stream(buffer, sizeof buffer);
  dumpMemoryFragmentationReport(stream, 64 * 1024);
  std::string report(buffer, stream.getLength());
  size_t first = report.find("K   ");
  ASSERT_NE(first, std::string::npos);
  // Steps back from the first size to the start of its line and reads the number in K; the largest
  // block must be listed first.
  int firstSize = std::atoi(report.c_str() + report.rfind('\n', first) + 1);
  EXPECT_EQ(firstSize, largestBefore / 1024);
  EXPECT_EQ(report.substr(report.size() - 22), "----------   --------\n");
  EXPECT_EQ(getLargestAvailableMemoryBlock(1024), largestBefore);  // everything was freed
}

// Many blocks of a few sizes, so that the free list holds many equal candidates and
// coalescing keeps reordering them: every address must still be the model's.
TEST_F(HeapTest, ScriptsFullOfTiesMatchTheModel) {
  // Allocations outnumber frees 11 to 9, so the heap fills up slowly while holes keep opening.
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    make(1 << 20, static_cast<int>(seed % 4) * 8);
    CHeapModel model(reinterpret_cast<uintptr_t>(m_base), 1 << 20);
    std::mt19937 random(seed);
    std::vector<char*> live;
    for (int step = 0; step < 5000; ++step) {
      unsigned action = random() % 20;
      if (action < 11 || live.empty()) {
        int size = placementRequest(random, 1, 2048, 12000);
        unsigned shape = random() % 8;
        int alignment = shape < 6 ? 8 : 32 << (random() % 5);
        char* p = static_cast<char*>(alloc(size, alignment));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p), model.alloc(size, alignment)) << "step " << step;
        if (p) live.push_back(p);
      } else {
        size_t index = random() % live.size();
        heapFree(&m_heap, live[index]);
        model.free(reinterpret_cast<uintptr_t>(live[index]));
        // The last entry fills the gap. The order of the list does not matter, as the index is
        // drawn from the seeded generator.
        live[index] = live.back();
        live.pop_back();
      }
      ASSERT_EQ(m_heap.m_nFreeBytes, model.freeBytes());
      ASSERT_EQ(m_heap.m_nBlocks, model.blocks());
    }
    for (char* p : live) heapFree(&m_heap, p);
    ourFree2(m_memory);
    m_memory = nullptr;
  }
}

// Long seeded scripts, many blocks of a few sizes so that ties are common.
uint64_t generalHeapDigest(unsigned seed, int steps) {
  const int kSize = 8 << 20;
  // Offsets from a 4096-aligned start make the digest independent of where the memory lies, as the
  // alignments asked for go no higher than 512.
  char* memory = static_cast<char*>(ourMemAlign2(4096, kSize + 4096));
  if (!memory) return 0;
  SHeap heap;
  initHeap(&heap, kSize, memory + 40);
  std::mt19937 random(seed);
  SPlacementDigest digest;
  std::vector<char*> live;
  for (int step = 0; step < steps; ++step) {
    unsigned action = random() % 20;
    // Forces a free above 4000 live blocks. The action is drawn beforehand, so the sequence of
    // draws stays in step.
    if (live.size() > 4000) action = 12;
    if (action < 11 || live.empty()) {
      int size = placementRequest(random, 1, 4096, 40000);
      unsigned shape = random() % 8;
      int alignment = shape < 6 ? 8 : 32 << (random() % 5);
      char* block = static_cast<char*>(heapAllocAligned(&heap, size, alignment));
      // A failed request adds 0, which no block can give because the heap starts 40 bytes into the
      // memory.
      digest.add(block ? static_cast<uint64_t>(block - memory) : 0);
      if (block) live.push_back(block);
    } else if (action < 18) {
      size_t index = random() % live.size();
      heapFree(&heap, live[index]);
      live[index] = live.back();
      live.pop_back();
    } else {
      size_t index = random() % live.size();
      int size = placementRequest(random, 1, 4096, 8000);
      char* block = static_cast<char*>(heapRealloc(&heap, live[index], size));
      digest.add(block ? static_cast<uint64_t>(block - memory) : 0);
      if (block) live[index] = block;
    }
    if (step % 64 == 0) {
      digest.add(heap.m_nUsedBytes);
      digest.add(heap.m_nFreeBytes);
      digest.add(heap.m_nBlocks);
      digest.add(heap.m_nPeakUsedBytes);
    }
  }
  for (char* block : live) heapFree(&heap, block);
  digest.add(heap.m_nBlocks);
  digest.add(heap.m_nFreeBytes);
  ourFree2(memory);
  return digest.nValue;
}

// One expected digest for each of seeds 1 to 3. A change in tie-breaking, splitting or merging
// shows here even when the heap stays consistent.
TEST(GeneralHeaps, LongScriptsPlaceAsTheyAlwaysHave) {
  const uint64_t kExpected[] = {0x9512e9ad33bf7da2ull, 0x60d7028ec66b1f7eull, 0xb1973b01691a6fb9ull};
  expectPlacementDigests(generalHeapDigest, kExpected, 3);
}

}  // namespace
