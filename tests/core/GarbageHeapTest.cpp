/*
 * These tests drive `CGarbageHeap`, which hands out aligned blocks of a given address range and
 * can slide the used ones together, reporting moves through a callback. Small cases spell out the
 * expected block table by hand. The random scripts run the heap and the plain `CGarbageModel` side
 * by side and compare both tables after every step, while `onMove` keeps the owner's list of
 * addresses current through `s_poLive`. The placement tests at the end reduce long scripts to
 * digests and compare them with stored values, so a change in which block is chosen shows up.
 */
#include "core/GarbageHeap.h"

#include "core/Heap.h"
#include "core/MemoryPoison.h"

#include "tests/core/PlacementDigest.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

// One entry of the block table. The heap's entries and the model's are both turned into this type,
// so whole tables can be compared with `==`.
struct SGarbageBlock {
  unsigned long address;
  int size;
  bool bFree;
  bool operator==(const SGarbageBlock& other) const {
    return address == other.address && size == other.size && bFree == other.bFree;
  }
};

// Lets a failed comparison print addresses in hex and sizes in decimal; `std::dec` also sets the
// stream back for whatever is printed next.
std::ostream& operator<<(std::ostream& stream, const SGarbageBlock& block) {
  return stream << "{" << std::hex << block.address << std::dec << " " << block.size << (block.bFree ? " free}" : " used}");
}

class CGarbageHeapInspector {
 public:
  // Entries come out in table order. The expected lists in the tests are in address order, so a
  // comparison also checks that the table is sorted by address.
  static std::vector<SGarbageBlock> blocks(const CGarbageHeap& heap) {
    std::vector<SGarbageBlock> result;
    for (int i = 0; i < heap.m_nCount; ++i) result.push_back({heap.addressOf(i), heap.sizeOf(i), heap.isFree(i)});
    return result;
  }
  static const void* table(const CGarbageHeap& heap) { return heap.m_poTable; }
  static int alignment(const CGarbageHeap& heap) { return heap.m_nAlignment; }
  static int capacity(const CGarbageHeap& heap) { return heap.m_nCapacity; }
};

namespace {

using Blocks = std::vector<SGarbageBlock>;

// What the heap promises, written plainly: best fit (lowest address among equals), the
// rest of a split joins a free neighbour or becomes a block of its own while the table has
// room, freeing joins free neighbours, compaction packs the used blocks in order.
class CGarbageModel {
 public:
  // Starts as a single free block over the whole range. The list never becomes empty after that,
  // which `compact()` needs when it reads the first address.
  CGarbageModel(unsigned long base, int size, int alignment, int capacity)
      : m_nSize(size), m_nAlignment(alignment), m_nCapacity(capacity) {
    m_blocks.push_back({base, size, true});
  }

  // Returns 0 on failure and leaves the list unchanged then, because the chosen block is modified
  // only after the check for a spare entry.
  unsigned long alloc(int size) {
    if (size <= 0 || size > m_nSize) return 0;
    // Rounds up to a multiple of the alignment, in 64 bits so that the addition can't overflow an
    // int. With alignment 32, 999 becomes (999 + 31) / 32 * 32 = 1024, which no block of a
    // 1000-byte heap can hold.
    int64_t need = (static_cast<int64_t>(size) + m_nAlignment - 1) / m_nAlignment * m_nAlignment;
    auto best = m_blocks.end();
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
      // The strict `<` keeps the first of several equal sizes, which is the lowest address because
      // the list is in address order.
      if (it->bFree && it->size >= need && (best == m_blocks.end() || it->size < best->size)) best = it;
    }
    if (best == m_blocks.end()) return 0;
    int rest = best->size - static_cast<int>(need);
    auto next = best + 1;
    if (rest > 0) {
      if (next != m_blocks.end() && next->bFree) {
        next->address -= rest;
        next->size += rest;
      } else if (static_cast<int>(m_blocks.size()) < m_nCapacity) {
        // Inserting may reallocate the vector and invalidate `best`, so it is found again as the
        // entry before the new one.
        best = m_blocks.insert(next, {best->address + need, rest, true}) - 1;
      } else {
        return 0;
      }
    }
    best->size = static_cast<int>(need);
    best->bFree = false;
    return best->address;
  }

  // An address that starts no used block marks nothing, and the joining pass then rebuilds the
  // same list, since no two free blocks lie side by side beforehand.
  void free(unsigned long address) {
    for (SGarbageBlock& block : m_blocks) {
      if (block.address == address && !block.bFree) block.bFree = true;
    }
    Blocks joined;
    for (const SGarbageBlock& block : m_blocks) {
      // Comparing with the last block already joined lets a run of any length collapse in one
      // pass: free blocks of 100, 100 and 800 bytes first become 200, then 1000.
      if (!joined.empty() && joined.back().bFree && block.bFree)
        joined.back().size += block.size;
      else
        joined.push_back(block);
    }
    m_blocks = joined;
  }

  // Used blocks keep their order and close up from the first address; the sizes of the holes are
  // summed into one block at the end. That block is added only if there was a hole, so the result
  // never has more entries than before and needs no capacity check.
  void compact() {
    Blocks packed;
    unsigned long address = m_blocks.front().address;
    int freeBytes = 0;
    for (const SGarbageBlock& block : m_blocks) {
      if (block.bFree) {
        freeBytes += block.size;
      } else {
        packed.push_back({address, block.size, false});
        address += block.size;
      }
    }
    if (freeBytes > 0) packed.push_back({address, freeBytes, true});
    m_blocks = packed;
  }

  int freeBytes() const {
    int total = 0;
    for (const SGarbageBlock& block : m_blocks) total += block.bFree ? block.size : 0;
    return total;
  }

  const Blocks& blocks() const { return m_blocks; }

 private:
  Blocks m_blocks;
  int m_nSize;
  int m_nAlignment;
  int m_nCapacity;
};

// The blocks the owner holds, with the bytes it wrote, kept up to date by the move
// callback. The callback must name a block at its current address and move it down.
struct SLiveBlock {
  unsigned long address;
  // The size asked for, not the aligned one, so filling and checking stay within the bytes the
  // owner requested.
  int size;
  // First byte of the pattern that `fill()` writes and `intact()` expects.
  uint8_t seed;
};
// While null, `onMove` only records the moves. The random test points it at its own list, and
// `TearDown` resets it before the next test.
std::vector<SLiveBlock>* s_poLive = nullptr;
std::vector<std::pair<unsigned long, unsigned long>> s_moves;
// Set by the callback and checked after the compaction, since a fatal gtest assertion inside the
// callback would return only from the callback.
bool s_bBadMove = false;

// Looks the block up by its current address and rewrites that address at once, so later calls in
// the same compaction search an up-to-date list. An unknown old address, or a move that doesn't go
// down, sets the flag and leaves the list alone.
void onMove(unsigned long newAddress, unsigned long oldAddress) {
  s_moves.push_back({newAddress, oldAddress});
  if (!s_poLive) return;
  auto it = std::find_if(s_poLive->begin(), s_poLive->end(),
                         [&](const SLiveBlock& block) { return block.address == oldAddress; });
  if (it == s_poLive->end() || newAddress >= oldAddress) {
    s_bBadMove = true;
    return;
  }
  it->address = newAddress;
}

void fill(const SLiveBlock& block) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(block.address);
  // The step of 7 shares no factor with 256, so the pattern repeats only after 256 bytes and data
  // that lands a few bytes off is noticed.
  for (int i = 0; i < block.size; ++i) bytes[i] = static_cast<uint8_t>(block.seed + i * 7);
}

bool intact(const SLiveBlock& block) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(block.address);
  for (int i = 0; i < block.size; ++i) {
    // The cast is needed because `seed + i * 7` is an int: with seed 250 and i = 1 it is 257,
    // while the stored byte is 1.
    if (bytes[i] != static_cast<uint8_t>(block.seed + i * 7)) return false;
  }
  return true;
}

// A heap over a MEM2 block, alignment 1, 16 table entries, 1,000 bytes unless told.
class GarbageHeapTest : public ::testing::Test {
 protected:
  // The heap is emptied before the memory beneath it is released. Tests that never call `init()`
  // also pass through here, with an empty heap and a null pointer. `s_moves` is static and would
  // otherwise carry over into the next test.
  void TearDown() override {
    m_heap.kill();
    ourFree(m_poMemory);
    s_moves.clear();
    s_poLive = nullptr;
  }
  void init(int size = 1000, int alignment = 1, int capacity = 16, int tableKind = 0) {
    m_poMemory = ourMalloc2(size);
    // On failure this leaves `init()` only; the test that called it goes on.
    ASSERT_NE(m_poMemory, nullptr);
    m_nBase = reinterpret_cast<unsigned long>(m_poMemory);
    m_heap.init(m_nBase, size, alignment, capacity, tableKind);
  }
  Blocks blocks() const { return CGarbageHeapInspector::blocks(m_heap); }

  CGarbageHeap m_heap;
  void* m_poMemory = nullptr;
  unsigned long m_nBase = 0;
};

using GarbageHeapDeathTest = GarbageHeapTest;

// Works on a heap that was never initialised: requests give 0, and freeing or compacting does
// nothing.
TEST_F(GarbageHeapTest, EmptyHeapHasNothingToGive) {
  EXPECT_EQ(CGarbageHeapInspector::alignment(m_heap), 1);
  EXPECT_EQ(CGarbageHeapInspector::table(m_heap), nullptr);
  EXPECT_EQ(m_heap.allocMemory(1), 0u);
  EXPECT_EQ(m_heap.totalFreeBytes(), 0);
  m_heap.freeMemory(0x1000);
  m_heap.garbageCollect(onMove);
  EXPECT_TRUE(blocks().empty());
}

TEST_F(GarbageHeapTest, InitMakesOneFreeBlockAndKillEmptiesTheHeap) {
  init(1000, 8, 4);
  EXPECT_EQ(blocks(), (Blocks{{m_nBase, 1000, true}}));
  EXPECT_EQ(m_heap.totalFreeBytes(), 1000);
  m_heap.kill();
  EXPECT_TRUE(blocks().empty());
  EXPECT_EQ(CGarbageHeapInspector::alignment(m_heap), 1);
  EXPECT_EQ(CGarbageHeapInspector::capacity(m_heap), 0);
  EXPECT_EQ(CGarbageHeapInspector::table(m_heap), nullptr);
  EXPECT_EQ(m_heap.allocMemory(8), 0u);
}

TEST_F(GarbageHeapTest, TableComesFromTheHeapItsKindNames) {
  struct SCase {
    int kind;
    const SHeap* heap;
  };
  // Kind 1 puts the table in `gOurHeap`. The unlisted kind 7 shows that other values fall back to
  // `gOurMem2Heap`.
  const SCase cases[] = {{1, &gOurHeap}, {2, &gOurMem2Heap}, {0, &gOurMem2Heap}, {7, &gOurMem2Heap}};
  init();
  for (const SCase& c : cases) {
    m_heap.init(m_nBase, 1000, 1, 10, c.kind);
    EXPECT_TRUE(heapOwnsBlock(c.heap, CGarbageHeapInspector::table(m_heap))) << c.kind;
  }
}

TEST_F(GarbageHeapTest, InitAgainDiscardsEveryBlock) {
  init();
  m_heap.allocMemory(100);
  m_heap.allocMemory(200);
  m_heap.init(m_nBase, 500, 4, 8, 1);
  EXPECT_EQ(blocks(), (Blocks{{m_nBase, 500, true}}));
  EXPECT_EQ(m_heap.allocMemory(1), m_nBase);
  // One byte takes up four at alignment 4, so the second block starts at offset 4.
  EXPECT_EQ(m_heap.allocMemory(1), m_nBase + 4);
}

TEST_F(GarbageHeapTest, RequestsOutsideTheRangeGiveZero) {
  init(1000, 32);
  EXPECT_EQ(m_heap.allocMemory(0), 0u);
  EXPECT_EQ(m_heap.allocMemory(-5), 0u);
  EXPECT_EQ(m_heap.allocMemory(1001), 0u);
  EXPECT_EQ(m_heap.allocMemory(999), 0u);  // 1,024 once aligned
  // Rounding INT_MAX up to 32 would overflow an int, so the request must be refused before that or
  // computed in a wider type.
  EXPECT_EQ(m_heap.allocMemory(INT_MAX), 0u);
  EXPECT_EQ(m_heap.allocMemory(1), m_nBase);
  EXPECT_EQ(m_heap.allocMemory(33), m_nBase + 32);
  // The request for 1 byte took 32 and the one for 33 took 64, together 96.
  EXPECT_EQ(m_heap.totalFreeBytes(), 1000 - 96);
}

TEST_F(GarbageHeapTest, SmallestFitWinsAndTheLowerOfTwoExactFits) {
  init();
  unsigned long a = m_heap.allocMemory(100);
  unsigned long b = m_heap.allocMemory(60);
  m_heap.allocMemory(100);
  unsigned long d = m_heap.allocMemory(50);
  m_heap.allocMemory(100);
  unsigned long f = m_heap.allocMemory(50);
  // The seven sizes add up to 1000, so no free tail is left to compete with the holes made below.
  m_heap.allocMemory(540);
  m_heap.freeMemory(a);
  m_heap.freeMemory(b);  // joins a: 160 free
  m_heap.freeMemory(d);
  m_heap.freeMemory(f);
  // The holes are now 160 bytes at `a` and 50 each at `d` and `f`. The exact fits go first, lower
  // address first; only then is the large hole split, 40 used and 120 left.
  EXPECT_EQ(m_heap.allocMemory(50), d);
  EXPECT_EQ(m_heap.allocMemory(50), f);
  EXPECT_EQ(m_heap.allocMemory(40), a);
  EXPECT_EQ(blocks()[1], (SGarbageBlock{a + 40, 120, true}));
}

TEST_F(GarbageHeapTest, LowerOfTwoEqualLargerBlocksIsSplit) {
  init();
  unsigned long a = m_heap.allocMemory(60);
  m_heap.allocMemory(10);
  unsigned long c = m_heap.allocMemory(60);
  m_heap.allocMemory(870);
  // The higher block is freed first, so a heap that favoured the block freed earliest would fail
  // the next check.
  m_heap.freeMemory(c);
  m_heap.freeMemory(a);
  EXPECT_EQ(m_heap.allocMemory(40), a);
  EXPECT_EQ(blocks()[1], (SGarbageBlock{a + 40, 20, true}));
  // Only 20 bytes are left at `a`, so the second request has to go to `c`.
  EXPECT_EQ(m_heap.allocMemory(40), c);
}

TEST_F(GarbageHeapTest, FreeingBetweenTwoFreeBlocksLeavesOneEntry) {
  init();
  unsigned long a = m_heap.allocMemory(100);
  unsigned long b = m_heap.allocMemory(100);
  unsigned long c = m_heap.allocMemory(100);
  m_heap.freeMemory(a);
  m_heap.freeMemory(c);
  // Freeing `c` has already joined it to the 700-byte tail, giving 800. Freeing `b` then has a
  // free neighbour on both sides, and three entries must become one.
  EXPECT_EQ(blocks(), (Blocks{{a, 100, true}, {b, 100, false}, {c, 800, true}}));
  m_heap.freeMemory(b);
  EXPECT_EQ(blocks(), (Blocks{{m_nBase, 1000, true}}));
}

TEST_F(GarbageHeapTest, AddressesThatStartNoUsedBlockAreIgnored) {
  init();
  unsigned long a = m_heap.allocMemory(100);
  unsigned long b = m_heap.allocMemory(100);
  m_heap.freeMemory(a);
  const Blocks before = blocks();
  // Covers zero, a block that is already free, addresses inside used and free blocks, and
  // addresses below and above the range.
  const unsigned long ignored[] = {0, a, b + 1, b - 1, m_nBase + 5000, m_nBase - 32, b + 100 + 1, ~0ul};
  for (unsigned long address : ignored) {
    m_heap.freeMemory(address);
    EXPECT_EQ(blocks(), before) << std::hex << address;
  }
}

TEST_F(GarbageHeapTest, CompactingWithTheOnlyHoleLastMovesNothing) {
  init();
  unsigned long a = m_heap.allocMemory(100);
  unsigned long b = m_heap.allocMemory(200);
  const Blocks before = blocks();
  m_heap.garbageCollect(onMove);
  EXPECT_TRUE(s_moves.empty());
  EXPECT_EQ(blocks(), before);
  // Takes the whole tail, so the second compaction runs on a table without any hole and must not
  // add an empty one.
  m_heap.allocMemory(700);
  m_heap.garbageCollect(onMove);
  EXPECT_TRUE(s_moves.empty());
  EXPECT_EQ(blocks(), (Blocks{{a, 100, false}, {b, 200, false}, {b + 200, 700, false}}));
}

TEST_F(GarbageHeapTest, CompactingMovesBlocksDownAndJoinsTheHoles) {
  init();
  unsigned long a = m_heap.allocMemory(100);
  unsigned long hole = m_heap.allocMemory(50);
  unsigned long b = m_heap.allocMemory(100);
  m_heap.freeMemory(hole);
  std::memset(reinterpret_cast<void*>(b), 0xB7, 100);
  // `b` is 100 bytes long but moves down by only 50, so its old and new places overlap. The
  // 50-byte hole joins the 750-byte tail to make 800.
  m_heap.garbageCollect(onMove);
  EXPECT_EQ(s_moves, (std::vector<std::pair<unsigned long, unsigned long>>{{hole, b}}));
  EXPECT_EQ(blocks(), (Blocks{{a, 100, false}, {hole, 100, false}, {hole + 100, 800, true}}));
  const uint8_t* moved = reinterpret_cast<const uint8_t*>(hole);
  EXPECT_TRUE(std::all_of(moved, moved + 100, [](uint8_t byte) { return byte == 0xB7; }));
}

// Each hole moves the used blocks behind it down to the next hole, which takes it in; the
// last hole is put at the end. Every move is told once, in order.
TEST_F(GarbageHeapTest, CompactingTellsEveryMoveInOrder) {
  init(1000, 1, 16, 2);
  unsigned long x = m_heap.allocMemory(10);
  m_heap.allocMemory(20);
  unsigned long y = m_heap.allocMemory(30);
  m_heap.allocMemory(40);
  m_heap.allocMemory(900);
  m_heap.freeMemory(x);
  m_heap.freeMemory(y);
  m_heap.garbageCollect(onMove);
  const unsigned long o = m_nBase;
  // The 20-byte block drops by the 10 of the first hole. The blocks behind the second hole drop by
  // 10 + 30 = 40, so 60 becomes 20 and 100 becomes 60. The 40 free bytes end up at 960.
  EXPECT_EQ(s_moves, (std::vector<std::pair<unsigned long, unsigned long>>{
                         {o, o + 10}, {o + 20, o + 60}, {o + 60, o + 100}}));
  EXPECT_EQ(blocks(), (Blocks{{o, 20, false}, {o + 20, 40, false}, {o + 60, 900, false}, {o + 960, 40, true}}));
}

TEST_F(GarbageHeapTest, CompactingWithoutCallbackStillMoves) {
  init();
  unsigned long a = m_heap.allocMemory(100);
  unsigned long b = m_heap.allocMemory(100);
  std::memset(reinterpret_cast<void*>(b), 0x11, 100);
  m_heap.freeMemory(a);
  m_heap.garbageCollect(nullptr);
  EXPECT_EQ(blocks(), (Blocks{{a, 100, false}, {a + 100, 900, true}}));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(a)[99], 0x11);
}

// With the table full, a request that would split a block is refused and the block stays
// free for a request that fits it whole; compaction needs no spare entry.
TEST_F(GarbageHeapTest, FullTableRefusesSplitsAndStillCompacts) {
  init(1000, 1, 3);
  unsigned long a = m_heap.allocMemory(100);
  unsigned long b = m_heap.allocMemory(100);
  EXPECT_EQ(blocks().size(), 3u);
  // Taking 700 of the 800 bytes would leave 100 that need a fourth entry.
  EXPECT_EQ(m_heap.allocMemory(700), 0u);
  EXPECT_EQ(blocks(), (Blocks{{a, 100, false}, {b, 100, false}, {b + 100, 800, true}}));
  EXPECT_EQ(m_heap.totalFreeBytes(), 800);
  unsigned long c = m_heap.allocMemory(800);
  EXPECT_EQ(c, b + 100);
  m_heap.freeMemory(a);
  std::memset(reinterpret_cast<void*>(c), 0x3C, 800);
  // The 100-byte hole passes both used blocks and ends up last, so the table holds three entries
  // throughout.
  m_heap.garbageCollect(onMove);
  EXPECT_EQ(s_moves, (std::vector<std::pair<unsigned long, unsigned long>>{{a, b}, {a + 100, c}}));
  EXPECT_EQ(blocks(), (Blocks{{a, 100, false}, {a + 100, 800, false}, {a + 900, 100, true}}));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(a + 100)[799], 0x3C);
}

TEST_F(GarbageHeapDeathTest, ArgumentsThatDescribeNoRangeAreFatal) {
  init();
  struct SCase {
    unsigned long base;
    int size, alignment, capacity;
  };
  // The cases are a null base, then zero and negative sizes and alignments, a zero capacity, and a
  // range that wraps: 100 bytes from 10 below the highest address run past the end of the address
  // space.
  const SCase cases[] = {{0, 100, 1, 4}, {0x1000, 0, 1, 4}, {0x1000, -1, 1, 4},
                         {0x1000, 100, 0, 4}, {0x1000, 100, -8, 4}, {0x1000, 100, 1, 0}, {~0ul - 10, 100, 1, 4}};
  for (const SCase& c : cases) {
    EXPECT_DEATH(m_heap.init(c.base, c.size, c.alignment, c.capacity, 0), "CGarbageHeap::init - bad arguments");
  }
}

TEST_F(GarbageHeapDeathTest, NoTableMemoryIsFatal) {
  init();
  for (int kind : {0, 1, 2}) {
    EXPECT_DEATH(m_heap.init(m_nBase, 1000, 1, 100000000, kind), "out of memory") << kind;
  }
  // At more than one byte per entry, the table's size in bytes no longer fits an int, so it must
  // not wrap to a small size that could be allocated.
  EXPECT_DEATH(m_heap.init(m_nBase, 1000, 1, INT_MAX, 1), "out of memory");
}

#if defined(GAME_ASAN)
TEST_F(GarbageHeapDeathTest, TouchingAFreedBlockIsCaught) {
  init();
  EXPECT_DEATH(
      {
        volatile char* block = reinterpret_cast<char*>(m_heap.allocMemory(64));
        m_heap.freeMemory(reinterpret_cast<unsigned long>(block));
        block[0] = 1;
      },
      "use-after-poison");
}
#endif

// Seeded scripts of allocations, frees (good and bad addresses) and compactions over heaps
// of several sizes, alignments and table capacities. After every step the table must be
// the model's; after every compaction the owner's blocks must sit, through the callback,
// at the model's addresses with their bytes intact.
TEST_F(GarbageHeapTest, FollowsTheModelUnderRandomScripts) {
  const int kAlignments[] = {1, 3, 8, 32};
  const int kCapacities[] = {2, 3, 5, 8, 16, 64};
  for (uint32_t seed = 1; seed <= 48; ++seed) {
    // Adds the seed to every failure message below, so the failing script can be run again by
    // itself.
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // Both ends are included. The values drawn may differ between standard libraries, which is
    // fine here because the model sees the same script and no results are stored.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int size = pick(200, 6000);
    int alignment = kAlignments[pick(0, 3)];
    int capacity = kCapacities[pick(0, 5)];
    // This block is not kept in `m_poMemory`, so `TearDown` won't release it; the end of each
    // round does.
    void* memory = ourMalloc2(size);
    ASSERT_NE(memory, nullptr);
    unsigned long base = reinterpret_cast<unsigned long>(memory);
    m_heap.init(base, size, alignment, capacity, pick(0, 2));
    CGarbageModel model(base, size, alignment, capacity);
    std::vector<SLiveBlock> live;
    s_poLive = &live;
    s_bBadMove = false;
    std::vector<unsigned long> freed;
    for (int step = 0; step < 1500; ++step) {
      int action = pick(0, 99);
      if (action < 50) {
        // One request in ten is drawn from -2 to size + 2, which includes invalid ones. The others
        // stay within a twelfth of the heap, so many blocks can live at once.
        int request = pick(0, 9) == 0 ? pick(-2, size + 2) : pick(1, std::max(1, size / 12));
        // An exact fit needs no new entry, so it can succeed even with a full table, where a split
        // would be refused.
        if (pick(0, 4) == 0) {  // exactly a free block's size
          for (const SGarbageBlock& block : model.blocks()) {
            if (block.bFree && pick(0, 1) == 0) request = block.size;
          }
        }
        unsigned long address = m_heap.allocMemory(request);
        ASSERT_EQ(address, model.alloc(request)) << "alloc " << request << " at step " << step;
        if (address != 0) {
          live.push_back({address, request, static_cast<uint8_t>(pick(0, 255))});
          fill(live.back());
        }
      } else if (action < 85 && !live.empty()) {
        size_t index = static_cast<size_t>(pick(0, static_cast<int>(live.size()) - 1));
        // The bytes are checked before the free, since a freed block may no longer be read.
        ASSERT_TRUE(intact(live[index])) << "step " << step;
        m_heap.freeMemory(live[index].address);
        model.free(live[index].address);
        freed.push_back(live[index].address);
        live.erase(live.begin() + static_cast<long>(index));
      } else if (action < 93) {
        unsigned long bogus = freed.empty() ? 0 : freed[static_cast<size_t>(pick(0, static_cast<int>(freed.size()) - 1))];
        if (pick(0, 1) == 0) bogus = base + static_cast<unsigned long>(pick(0, size * 2));
        // An address freed earlier may start a block again by now, and freeing that one would take
        // it from the owner. The model is not told about the call, so the table comparison below
        // proves that nothing changed.
        bool bStartsUsedBlock = std::any_of(live.begin(), live.end(), [&](const SLiveBlock& b) { return b.address == bogus; });
        if (!bStartsUsedBlock) m_heap.freeMemory(bogus);  // no block of the owner's: ignored
      } else {
        // While this runs, `onMove` rewrites the addresses in `live`; the model computes the same
        // layout on its own.
        m_heap.garbageCollect(onMove);
        model.compact();
        ASSERT_FALSE(s_bBadMove) << "step " << step;
        std::vector<unsigned long> expected;
        for (const SGarbageBlock& block : model.blocks()) {
          if (!block.bFree) expected.push_back(block.address);
        }
        // `live` is in no address order, while `expected` is. A sorted copy lets the two be
        // compared pair by pair.
        std::vector<SLiveBlock> sorted = live;
        std::sort(sorted.begin(), sorted.end(),
                  [](const SLiveBlock& l, const SLiveBlock& r) { return l.address < r.address; });
        ASSERT_EQ(sorted.size(), expected.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
          ASSERT_EQ(sorted[i].address, expected[i]) << "step " << step;
          ASSERT_TRUE(intact(sorted[i])) << "step " << step;
        }
        freed.clear();
      }
      // Runs after every action, including refused requests and ignored frees, so a difference is
      // reported at the step that caused it.
      ASSERT_EQ(blocks(), model.blocks()) << "step " << step;
      ASSERT_EQ(m_heap.totalFreeBytes(), model.freeBytes());
    }
    m_heap.kill();
    ourFree(memory);
  }
}

// Long seeded scripts, many blocks of a few sizes so that ties are common.
uint64_t s_nGarbageMoves = 0;
void noteGarbageMove(unsigned long newAddress, unsigned long oldAddress) {
  // Multiplying before adding makes the order of the moves count as well as their distances.
  // Distances don't depend on where the memory was mapped, so the value is the same in every run.
  s_nGarbageMoves = s_nGarbageMoves * 31 + (oldAddress - newAddress);
}

uint64_t garbageHeapDigest(unsigned seed, int steps) {
  const int kSize = 8 << 20;
  void* memory = ourMalloc2(kSize);
  // Without memory the digest is 0, which matches neither stored value, so the test fails instead
  // of passing unrun.
  if (!memory) return 0;
  unsigned long base = reinterpret_cast<unsigned long>(memory);
  CGarbageHeap heap;
  heap.init(base, kSize, seed % 2 ? 8 : 1, 9000, 0);
  std::mt19937 random(seed);
  SPlacementDigest digest;
  std::vector<unsigned long> live;
  s_nGarbageMoves = 0;
  for (int step = 0; step < steps; ++step) {
    // Uses the generator's raw output, whose sequence the standard fixes, unlike that of the
    // distributions; the stored digests rely on this. Of 200 values, 110 allocate, 89 free and one
    // compacts.
    unsigned action = random() % 200;
    // Forces a free once more than 4000 blocks are live, which keeps the list from growing without
    // limit.
    if (live.size() > 4000) action = 120;
    if (action < 110 || live.empty()) {
      unsigned long address = heap.allocMemory(placementRequest(random, 1, 2048, 20000));
      // Offsets from the base are digested, not addresses, because the base can differ between
      // runs. A refused request counts as 0.
      digest.add(address ? address - base : 0);
      if (address) live.push_back(address);
    } else if (action < 199) {
      size_t index = random() % live.size();
      heap.freeMemory(live[index]);
      // Filling the gap with the last entry makes removal cheap, but it also decides which block a
      // later index picks, so this order is part of the script.
      live[index] = live.back();
      live.pop_back();
    } else {
      // Compaction moves the blocks; the script forgets them rather than tracking moves.
      heap.garbageCollect(noteGarbageMove);
      // These are the addresses from before the compaction. A call frees a block only where one
      // now starts at that address, and is ignored elsewhere; blocks that aren't hit stay used,
      // and later requests are placed around them.
      for (unsigned long address : live) heap.freeMemory(address);
      live.clear();
      digest.add(s_nGarbageMoves);
    }
    if (step % 64 == 0) digest.add(static_cast<uint64_t>(heap.totalFreeBytes()));
  }
  heap.kill();
  ourFree2(memory);
  return digest.nValue;
}

TEST(GarbageHeapPlacement, LongScriptsPlaceAsTheyAlwaysHave) {
  // The values depend on the script as much as on the heap: one more draw from the generator or
  // another request size changes them even if placement stays the same.
  const uint64_t kExpected[] = {0xdd34b0d8c40a2f00ull, 0x0781166bd1a339f1ull};
  expectPlacementDigests(garbageHeapDigest, kExpected, 2);
}

// The benchmark's own script at 100 and 10,000 live blocks, as placed before the free
// blocks were indexed by size class.
TEST(GarbageHeapPlacement, BenchmarkScriptsPlaceAsTheyAlwaysHave) {
  const struct {
    uint32_t nLive;
    uint64_t nDigest;
  } kCases[] = {{100, 0x5681ec3156578637ull}, {10000, 0xc3e1e986e8960434ull}};
  // The heap marks its free bytes for AddressSanitizer, so the range must be mapped; its
  // pages are never written.
  const size_t kRange = size_t(1) << 30;
  // `MAP_NORESERVE` asks the system not to set aside swap space for the full 1 GiB. A failed call
  // returns `MAP_FAILED`, not null, hence the check that follows.
  void* memory = mmap(nullptr, kRange, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  const unsigned long kBase = reinterpret_cast<unsigned long>(memory);
  for (const auto& c : kCases) {
    CGarbageHeap heap;
    // The table gets four entries per live block, 400 and 40,000 in the two cases.
    heap.init(kBase, 1 << 30, 4, static_cast<int>(c.nLive) * 4, 0);
    uint64_t digest = steadyStateDigest([&heap](int size) { return heap.allocMemory(size); },
                                        [&heap](unsigned long address) { heap.freeMemory(address); }, kBase, c.nLive,
                                        200000);
    EXPECT_EQ(digest, c.nDigest) << c.nLive << std::hex << " 0x" << digest;
    // The free total must equal the whole range again, so a block still in use after the script
    // would show here even if the digest matched.
    EXPECT_EQ(heap.totalFreeBytes(), 1 << 30);
  }
  munmap(memory, kRange);
}

}  // namespace
