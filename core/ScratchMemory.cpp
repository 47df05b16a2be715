/*
 * Hands out temporary blocks from one fixed region by moving a single top pointer up on push and
 * down on pop. Setting up again first releases the old region, so blocks still on it become
 * invalid. Memory above the top is kept poisoned: a push opens its own block and the matching pop
 * closes it.
 */
#include "core/ScratchMemory.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/MemoryPoison.h"

#include <cstddef>
#include <cstring>

char* gScratchMemoryAlloc = nullptr;
char* gScratchMemory = nullptr;
char* gScratchMemoryStackPtr = nullptr;

namespace {

const uint32_t kGuardValue = 0xDEADBEEFu;
const int kGuardWords = 4;
const ptrdiff_t kGuardSize = kGuardWords * sizeof(uint32_t);
// Rounding the base up to 16 skips at most 15 bytes, so the full stack size still fits behind it.
const int kAllocSize = kScratchMemorySize + 16;

// Bytes a block of the requested size takes on the stack, guard included. Worked in 64
// bits so that no size near the int limit wraps.
ptrdiff_t blockSize(int size) { return ((static_cast<ptrdiff_t>(size) + 15) & ~ptrdiff_t(15)) + kGuardSize; }

ptrdiff_t bytesInUse() { return gScratchMemoryStackPtr - gScratchMemory; }

}  // namespace

void initScratchMemory() {
  killScratchMemory();
  gScratchMemoryAlloc = static_cast<char*>(ourMalloc2(kAllocSize));
  if (!gScratchMemoryAlloc) GTFO("out of memory");
  uintptr_t nBase = (reinterpret_cast<uintptr_t>(gScratchMemoryAlloc) + 15) & ~uintptr_t(15);
  gScratchMemory = gScratchMemoryAlloc + (nBase - reinterpret_cast<uintptr_t>(gScratchMemoryAlloc));
  gScratchMemoryStackPtr = gScratchMemory;
  MEMORY_POISON(gScratchMemoryAlloc, kAllocSize);
}

void killScratchMemory() {
  if (gScratchMemoryAlloc) {
    // The heap gets the memory back with no poison left on it.
    MEMORY_UNPOISON(gScratchMemoryAlloc, kAllocSize);
    ourFree(gScratchMemoryAlloc);
  }
  gScratchMemoryAlloc = nullptr;
  gScratchMemory = nullptr;
  gScratchMemoryStackPtr = nullptr;
}

void* pushScratchMemoryFunction(int size, const char* file, int line) {
  if (!gScratchMemory) GTFO("pushScratchMemory - not set up");
  if (size < 0) GTFO("pushScratchMemory - bad size %d", size);
  // A size of 20 takes 32 + 16 = 48 bytes; a size of 0 still takes 16 for its guard.
  ptrdiff_t nBlock = blockSize(size);
  if (bytesInUse() + nBlock > kScratchMemorySize) GTFO("pushScratchMemory - stack overflow");
  char* poBlock = gScratchMemoryStackPtr;
  gScratchMemoryStackPtr += nBlock;
  // Must come before the guard is written, since the guard lies inside this range.
  MEMORY_UNPOISON(poBlock, nBlock);
  uint32_t* pnGuard = reinterpret_cast<uint32_t*>(gScratchMemoryStackPtr - kGuardSize);
  for (int i = 0; i < kGuardWords; ++i) pnGuard[i] = kGuardValue;
  return poBlock;
}

void popScratchMemoryFunction(int size, const char* file, int line) {
  if (size < 0) GTFO("popScratchMemory - bad size %d", size);
  // With less than a guard's worth on the stack there is no guard to test, and reading
  // one would read below the base.
  if (bytesInUse() >= kGuardSize) {
    const uint32_t* pnGuard = reinterpret_cast<const uint32_t*>(gScratchMemoryStackPtr - kGuardSize);
    for (int i = 0; i < kGuardWords; ++i) {
      if (pnGuard[i] != kGuardValue) GTFO("popScratchMemory - Overrun detected");
    }
  }
  ptrdiff_t nBlock = blockSize(size);
  // Even a size of 0 needs 16 bytes, so popping an empty stack ends here.
  if (nBlock > bytesInUse()) GTFO("popScratchMemory - stack imbalance");
  gScratchMemoryStackPtr -= nBlock;
  MEMORY_POISON(gScratchMemoryStackPtr, nBlock);
}
