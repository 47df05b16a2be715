/*
 * Drives the scratch stack through push and pop and checks how far the global top pointer moves,
 * what lies behind a payload and which misuses end the process. A block is its payload rounded up
 * to 16 bytes plus a 16-byte guard, and the caller must repeat the pushed size at the pop. The
 * stack pointers are globals, so the fixture sets them up and tears them down around each test.
 * Fatal cases run in EXPECT_DEATH's child process, so a stack killed or damaged there is still
 * whole for the next check.
 */
#include "core/ScratchMemory.h"

#include "core/Heap.h"
#include "core/MemoryPoison.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

class ScratchMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { initScratchMemory(); }
  // Also runs after a test that has already killed the stack, so a second kill must do no harm.
  void TearDown() override { killScratchMemory(); }

  // Counts from the aligned base, guards included, not from gScratchMemoryAlloc, which may lie up
  // to 15 bytes lower.
  static ptrdiff_t used() { return gScratchMemoryStackPtr - gScratchMemory; }
  static void* push(int size) { return pushScratchMemoryFunction(size, __FILE__, __LINE__); }
  static void pop(int size) { popScratchMemoryFunction(size, __FILE__, __LINE__); }
};

using ScratchMemoryDeathTest = ScratchMemoryTest;

TEST_F(ScratchMemoryTest, InitTakesAlignedMemoryAndKillReleasesIt) {
  ASSERT_NE(gScratchMemoryAlloc, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(gScratchMemory) % 16, 0u);
  EXPECT_GE(gScratchMemory, gScratchMemoryAlloc);
  EXPECT_LT(gScratchMemory, gScratchMemoryAlloc + 16);
  EXPECT_EQ(gScratchMemoryStackPtr, gScratchMemory);
  killScratchMemory();
  EXPECT_EQ(gScratchMemoryAlloc, nullptr);
  EXPECT_EQ(gScratchMemory, nullptr);
  EXPECT_EQ(gScratchMemoryStackPtr, nullptr);
}

TEST_F(ScratchMemoryTest, BlockTakesPayloadRoundedTo16PlusGuard) {
  struct SCase {
    int size;
    ptrdiff_t step;
  };
  // A size of 17 rounds to 32 and the guard makes it 48; a size of 0 still takes its guard, 16.
  const SCase cases[] = {{0, 16}, {1, 32}, {15, 32}, {16, 32}, {17, 48}, {100, 128}};
  for (const SCase& c : cases) {
    char* poBlock = static_cast<char*>(push(c.size));
    EXPECT_EQ(poBlock, gScratchMemory) << c.size;
    EXPECT_EQ(used(), c.step) << c.size;
    const uint32_t* pnGuard = reinterpret_cast<const uint32_t*>(gScratchMemoryStackPtr - 16);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pnGuard[i], 0xDEADBEEFu);
    pop(c.size);
    EXPECT_EQ(used(), 0) << c.size;
  }
}

TEST_F(ScratchMemoryTest, NestedBlocksAreAlignedAndPopInReverse) {
  char* a = static_cast<char*>(push(5));
  char* b = static_cast<char*>(push(40));
  char* c = static_cast<char*>(push(16));
  EXPECT_EQ(b, a + 32);
  EXPECT_EQ(c, b + 64);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
  // Writing the whole rounded payload, slack included, leaves the guards whole.
  std::memset(a, 1, 16);
  std::memset(b, 2, 48);
  std::memset(c, 3, 16);
  pop(16);
  pop(40);
  pop(5);
  EXPECT_EQ(used(), 0);
}

TEST_F(ScratchMemoryTest, WholeStackFitsExactlyOnce) {
  void* poBlock = push(kScratchMemorySize - 16);
  EXPECT_EQ(used(), kScratchMemorySize);
  std::memset(poBlock, 0x5A, kScratchMemorySize - 16);
  pop(kScratchMemorySize - 16);
  EXPECT_EQ(used(), 0);
}

TEST_F(ScratchMemoryDeathTest, PushBeyondTheStackIsFatal) {
  EXPECT_DEATH(push(kScratchMemorySize - 15), "pushScratchMemory - stack overflow");
  EXPECT_DEATH(push(0x7FFFFFFF), "pushScratchMemory - stack overflow");
  // The first push takes all but 32 bytes and push(1) takes those, so push(0) finds no room even
  // for its guard.
  EXPECT_DEATH(
      {
        push(kScratchMemorySize - 48);
        push(1);
        push(0);
      },
      "pushScratchMemory - stack overflow");
}

TEST_F(ScratchMemoryDeathTest, WritingIntoAGuardWordIsFatalAtThePop) {
  // A payload of 20 rounds to 32, so the guard starts at offset 32; each pass flips one bit in
  // another of its words.
  for (int nWord = 0; nWord < 4; ++nWord) {
    EXPECT_DEATH(
        {
          char* poBlock = static_cast<char*>(push(20));
          poBlock[32 + 4 * nWord] ^= 1;
          pop(20);
        },
        "popScratchMemory - Overrun detected")
        << nWord;
  }
}

// The stack knows only its top: a pop with the wrong size leaves the top inside a payload,
// and the next pop finds no guard there.
TEST_F(ScratchMemoryDeathTest, PopWithTheWrongSizeIsFatalAtTheNextPop) {
  // The first block takes 80 bytes and pop(16) gives back 32, leaving the top at offset 48. The
  // next pop looks for its guard at offsets 32 to 47, which the memset made zero.
  EXPECT_DEATH(
      {
        std::memset(push(64), 0, 64);
        pop(16);
        pop(64);
      },
      "popScratchMemory - Overrun detected");
}

TEST_F(ScratchMemoryDeathTest, PoppingMoreThanWasPushedIsFatal) {
  EXPECT_DEATH(
      {
        push(16);
        pop(17);
      },
      "popScratchMemory - stack imbalance");
  // Even a pop of size 0 gives back a 16-byte guard, and the stack is empty.
  EXPECT_DEATH(pop(0), "popScratchMemory - stack imbalance");
  EXPECT_DEATH(
      {
        killScratchMemory();
        pop(1);
      },
      "popScratchMemory - stack imbalance");
}

TEST_F(ScratchMemoryDeathTest, BadSizesAndAMissingStackAreFatal) {
  EXPECT_DEATH(push(-1), "pushScratchMemory - bad size -1");
  EXPECT_DEATH(
      {
        push(32);
        pop(-32);
      },
      "popScratchMemory - bad size -32");
  EXPECT_DEATH(
      {
        killScratchMemory();
        push(1);
      },
      "pushScratchMemory - not set up");
}

TEST_F(ScratchMemoryDeathTest, NoMemoryForTheStackIsFatal) {
  // The old stack is released first so that its memory is used up too. Blocks of 16 MB, then half
  // that and so on down to 32 bytes are taken until each size fails, which leaves init no room.
  EXPECT_DEATH(
      {
        killScratchMemory();
        for (int nSize = 1 << 24; nSize >= 32; nSize /= 2) {
          while (ourMalloc2(nSize)) {
          }
        }
        initScratchMemory();
      },
      "out of memory");
}

#if defined(GAME_ASAN)
TEST_F(ScratchMemoryDeathTest, TouchingAPoppedBlockIsCaught) {
  EXPECT_DEATH(
      {
        volatile char* poBlock = static_cast<char*>(push(64));
        pop(64);
        poBlock[0] = 1;
      },
      "use-after-poison");
}
#endif

struct SRecord {
  int m_nValue;
  int m_nResets;
  void setDefaults() {
    m_nValue = 0;
    ++m_nResets;
  }
};

TEST_F(ScratchMemoryTest, ScopeGuardResetsTheObjectAndPops) {
  SRecord* poRecord = static_cast<SRecord*>(push(sizeof(SRecord)));
  poRecord->m_nValue = 7;
  poRecord->m_nResets = 0;
  {
    // The helper's destructor resets the record and pops by the size of its template type: 8 bytes
    // round to 16, and the guard makes 32.
    CScratchLocalCleanupHelper<SRecord> guard(poRecord, __FILE__, __LINE__);
    EXPECT_EQ(used(), 32);
  }
  EXPECT_EQ(used(), 0);
  // The block is popped, so read the record's words through a fresh push of the same place.
  SRecord* poAgain = static_cast<SRecord*>(push(sizeof(SRecord)));
  EXPECT_EQ(poAgain, poRecord);
  EXPECT_EQ(poAgain->m_nValue, 0);
  EXPECT_EQ(poAgain->m_nResets, 1);
  pop(sizeof(SRecord));
}

TEST_F(ScratchMemoryTest, ScopeGuardWithoutObjectStillPops) {
  push(sizeof(SRecord));
  { CScratchLocalCleanupHelper<SRecord> guard(nullptr, __FILE__, __LINE__); }
  EXPECT_EQ(used(), 0);
}

}  // namespace
