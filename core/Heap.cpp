#include "core/Heap.h"

#include "core/Fatal.h"
#include "io/OutStream.h"
#include "core/MemoryPoison.h"
#include "sdk/os/OS.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

// The heaps tell AddressSanitizer which of their bytes belong to nobody (headers, free
// blocks, the slack after a request), so an overrun inside the arenas is caught like one
// outside them. The heap's own code reads those bytes, so it is not instrumented.
#if defined(GAME_ASAN)
#define HEAP_INTERNAL __attribute__((no_sanitize_address))
#else
#define HEAP_INTERNAL
#endif

SHeap gOurHeap;
SHeap gOurMem2Heap;
int mem2Size = 0;

namespace {

const uint32_t kInUse = 0x80000000u;
const uint32_t kSizeMask = 0x7FFFFFFFu;
const uint32_t kHeaderSize = 8;
const uint32_t kMinPayload = 32;
const uint32_t kNoLink = 0xFFFFFFFFu;

// Block headers ------------------------------------------------------------------------------

HEAP_INTERNAL uint32_t* sizeWord(char* header) { return reinterpret_cast<uint32_t*>(header); }
HEAP_INTERNAL uint32_t* prevSizeWord(char* header) { return reinterpret_cast<uint32_t*>(header + 4); }
HEAP_INTERNAL uint32_t blockSize(char* header) { return *sizeWord(header) & kSizeMask; }
HEAP_INTERNAL bool isInUse(char* header) { return (*sizeWord(header) & kInUse) != 0; }
HEAP_INTERNAL bool isEndMarker(char* header) { return *sizeWord(header) == 0; }
HEAP_INTERNAL char* payloadOf(char* header) { return header + kHeaderSize; }
HEAP_INTERNAL char* headerOf(void* payload) { return static_cast<char*>(payload) - kHeaderSize; }
HEAP_INTERNAL char* nextBlock(char* header) { return header + kHeaderSize + blockSize(header); }
HEAP_INTERNAL char* prevBlock(char* header) { return header - kHeaderSize - *prevSizeWord(header); }

// Free-list links live in the first two payload words, as 32-bit offsets from the start of
// the heap's memory (the heap may lie anywhere on the host).
HEAP_INTERNAL uint32_t* prevLink(char* header) { return reinterpret_cast<uint32_t*>(header + kHeaderSize); }
HEAP_INTERNAL uint32_t* nextLink(char* header) { return reinterpret_cast<uint32_t*>(header + kHeaderSize + 4); }

HEAP_INTERNAL char* fromLink(const SHeap* heap, uint32_t link) {
  return link == kNoLink ? nullptr : heap->m_poMemory + link;
}

HEAP_INTERNAL uint32_t toLink(const SHeap* heap, char* header) {
  return header ? static_cast<uint32_t>(header - heap->m_poMemory) : kNoLink;
}

HEAP_INTERNAL void pushFree(SHeap* heap, char* header) {
  *prevLink(header) = kNoLink;
  *nextLink(header) = toLink(heap, heap->m_poFreeList);
  if (heap->m_poFreeList) *prevLink(heap->m_poFreeList) = toLink(heap, header);
  heap->m_poFreeList = header;
}

HEAP_INTERNAL void unlinkFree(SHeap* heap, char* header) {
  char* prev = fromLink(heap, *prevLink(header));
  char* next = fromLink(heap, *nextLink(header));
  if (prev)
    *nextLink(prev) = toLink(heap, next);
  else
    heap->m_poFreeList = next;
  if (next) *prevLink(next) = toLink(heap, prev);
  *prevLink(header) = 0;
  *nextLink(header) = 0;
}

HEAP_INTERNAL void raisePeaks(SHeap* heap) {
  if (heap->m_nUsedBytes > heap->m_nPeakUsedBytes) heap->m_nPeakUsedBytes = heap->m_nUsedBytes;
  if (heap->m_nUsedBlocks > heap->m_nPeakUsedBlocks) heap->m_nPeakUsedBlocks = heap->m_nUsedBlocks;
  if (heap->m_nBlocks > heap->m_nPeakBlocks) heap->m_nPeakBlocks = heap->m_nBlocks;
}

uintptr_t roundUp(uintptr_t value, uintptr_t step) { return (value + step - 1) / step * step; }
uintptr_t roundDown(uintptr_t value, uintptr_t step) { return value / step * step; }

HEAP_INTERNAL char* endOfHeap(const SHeap* heap) { return heap->m_poMemory + heap->m_nMemorySize; }

// The lock over both heaps --------------------------------------------------------------------

struct SHeapLock {
  bool bInitialised;
  OSMutex mutex;
  bool bHeld;
};

SHeapLock* ourHeapLock = nullptr;
bool ourHeapInitted = false;

void lockHeaps() {
  if (!ourHeapInitted) {
    initPlatformHeap();
    ourHeapLock = static_cast<SHeapLock*>(heapAllocAligned(&gOurHeap, sizeof(SHeapLock), 32));
    if (!ourHeapLock) GTFO("Out of memory");
    OSInitMutex(&ourHeapLock->mutex);
    ourHeapLock->bInitialised = true;
    ourHeapLock->bHeld = false;
    ourHeapInitted = true;
  }
  OSLockMutex(&ourHeapLock->mutex);
  ourHeapLock->bHeld = true;
}

void unlockHeaps() {
  ourHeapLock->bHeld = false;
  OSUnlockMutex(&ourHeapLock->mutex);
}

bool inHeapMemory(const SHeap& heap, const void* block) {
  const char* p = static_cast<const char*>(block);
  return heap.m_poMemory && p >= heap.m_poMemory && p < heap.m_poMemory + heap.m_nMemorySize;
}

void* lockedAlloc(SHeap* heap, int alignment, int size) {
  lockHeaps();
  void* block = heapAllocAligned(heap, size, alignment);
  unlockHeaps();
  return block;
}

void lockedFree(SHeap* heap, void* block) {
  lockHeaps();
  if (!heapOwnsBlock(heap, block)) GTFO("Freeing %p, which is not a block in use of the heap", block);
  heapFree(heap, block);
  unlockHeaps();
}

int probeLargest(void* (*allocate)(int), int minimum, int high) {
  int low = minimum > 1024 ? minimum : 1024;
  int best = 0;
  while (low + 1024 < high) {
    int mid = static_cast<int>(roundDown((static_cast<int64_t>(low) + high) / 2 + 512, 1024));
    void* block = allocate(mid);
    if (block) {
      ourFree(block);
      low = best = mid;
    } else {
      high = mid;
    }
  }
  return best;
}

}  // namespace

// Heap operations -----------------------------------------------------------------------------

HEAP_INTERNAL void initHeap(SHeap* heap, int size, void* memory) {
  std::memset(heap, 0, sizeof *heap);
  heap->m_bOwnsMemory = false;
  heap->m_poMemory = static_cast<char*>(memory);
  heap->m_nMemorySize = size > 0 ? static_cast<uint32_t>(size) : 0;
  MEMORY_POISON(memory, heap->m_nMemorySize);
  if (size < 256) return;  // too small to hold a block: the heap stays empty

  uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  uintptr_t end = start + static_cast<uint32_t>(size);
  char* first = reinterpret_cast<char*>(roundUp(start + kHeaderSize, 128) - kHeaderSize);
  uintptr_t usable = static_cast<uint32_t>(size) - 32;
  uintptr_t span = roundDown(usable - kHeaderSize, 128);
  uintptr_t fits = roundDown(end - reinterpret_cast<uintptr_t>(first) - kHeaderSize, 32);
  if (span > fits) span = fits;

  uint32_t payload = static_cast<uint32_t>(span - kHeaderSize);
  *sizeWord(first) = payload;
  *prevSizeWord(first) = 0;
  char* endMarker = first + span;
  *sizeWord(endMarker) = 0;
  *prevSizeWord(endMarker) = payload;

  heap->m_poFirstBlock = first;
  heap->m_poFreeList = nullptr;
  pushFree(heap, first);
  heap->m_nFreeBytes = payload;
  heap->m_nOverheadBytes = 2 * kHeaderSize;
  heap->m_nBlocks = 2;
  heap->m_nPeakBlocks = 2;
}

HEAP_INTERNAL void* heapAllocAligned(SHeap* heap, int size, int alignment) {
  if (size <= 0 || !heap->m_poFirstBlock) return nullptr;
  if (alignment < 32) alignment = 32;
  // Blocks keep 32-byte granularity only for power-of-two alignments.
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  uint32_t need = static_cast<uint32_t>(roundUp(static_cast<uint32_t>(size), 8));
  if (need < kMinPayload) need = kMinPayload;

  char* best = nullptr;
  uint32_t bestSize = UINT32_MAX;
  uint32_t bestPad = 0;
  for (char* block = heap->m_poFreeList; block; block = fromLink(heap, *nextLink(block))) {
    uint32_t s = blockSize(block);
    if (need > s || s >= bestSize) continue;
    uintptr_t payload = reinterpret_cast<uintptr_t>(payloadOf(block));
    uint32_t pad = static_cast<uint32_t>(roundUp(payload, alignment) - payload);
    if (pad == 0 || (block != heap->m_poFirstBlock && s >= need + pad)) {
      best = block;
      bestSize = s;
      bestPad = pad;
    }
  }
  if (!best) return nullptr;

  unlinkFree(heap, best);
  char* block = best;
  uint32_t s = bestSize;
  if (bestPad > 0) {
    // The block before is in use (free blocks are never adjacent): it takes the pad.
    char* prev = prevBlock(block);
    *sizeWord(prev) += bestPad;
    block += bestPad;
    s -= bestPad;
    *sizeWord(block) = s;
    *prevSizeWord(block) = blockSize(prev);
    *prevSizeWord(nextBlock(block)) = s;
    heap->m_nUsedBytes += bestPad;
    heap->m_nFreeBytes -= bestPad;
  }

  char* payload = payloadOf(block);
  char* restPayload = reinterpret_cast<char*>(roundUp(reinterpret_cast<uintptr_t>(payload) + need + kHeaderSize, 32));
  char* blockEnd = payload + s;
  if (blockEnd >= restPayload && static_cast<uint32_t>(blockEnd - restPayload) >= kMinPayload) {
    char* rest = restPayload - kHeaderSize;
    uint32_t restSize = static_cast<uint32_t>(blockEnd - restPayload);
    s = static_cast<uint32_t>(rest - payload);
    *sizeWord(block) = s;
    *sizeWord(rest) = restSize;
    *prevSizeWord(rest) = s;
    *prevSizeWord(nextBlock(rest)) = restSize;
    pushFree(heap, rest);
    heap->m_nBlocks += 1;
    heap->m_nOverheadBytes += kHeaderSize;
    heap->m_nFreeBytes -= kHeaderSize;
  }

  heap->m_nUsedBytes += s;
  heap->m_nUsedBlocks += 1;
  heap->m_nFreeBytes -= s;
  raisePeaks(heap);
  *sizeWord(block) = s | kInUse;
  MEMORY_UNPOISON(payload, static_cast<uint32_t>(size));
  return payload;
}

HEAP_INTERNAL bool heapOwnsBlock(const SHeap* heap, const void* pointer) {
  if (!pointer || !heap->m_poFirstBlock) return false;
  char* payload = static_cast<char*>(const_cast<void*>(pointer));
  if (reinterpret_cast<uintptr_t>(payload) % 32 != 0) return false;
  if (payload < payloadOf(heap->m_poFirstBlock) || payload >= endOfHeap(heap)) return false;
  char* header = headerOf(payload);
  if (!isInUse(header)) return false;
  uint32_t size = blockSize(header);
  if (size > static_cast<uint32_t>(endOfHeap(heap) - payload) - kHeaderSize) return false;
  // Boundary tags on both sides must agree with this block.
  if (*prevSizeWord(nextBlock(header)) != size) return false;
  if (header != heap->m_poFirstBlock) {
    uint32_t prevSize = *prevSizeWord(header);
    if (prevSize > static_cast<uint32_t>(header - heap->m_poFirstBlock) - kHeaderSize) return false;
    if (blockSize(prevBlock(header)) != prevSize) return false;
  } else if (*prevSizeWord(header) != 0) {
    return false;
  }
  return true;
}

HEAP_INTERNAL void heapFree(SHeap* heap, void* pointer) {
  if (!pointer) return;
  char* header = headerOf(pointer);
  uint32_t size = blockSize(header);
  heap->m_nUsedBytes -= size;
  heap->m_nFreeBytes += size;
  heap->m_nUsedBlocks -= 1;

  char* next = nextBlock(header);
  if (!isInUse(next) && !isEndMarker(next)) {
    unlinkFree(heap, next);
    size += blockSize(next) + kHeaderSize;
    heap->m_nOverheadBytes -= kHeaderSize;
    heap->m_nFreeBytes += kHeaderSize;
    heap->m_nBlocks -= 1;
  }
  *sizeWord(header) = size;
  *prevSizeWord(nextBlock(header)) = size;
  pushFree(heap, header);

  if (header != heap->m_poFirstBlock && *sizeWord(prevBlock(header)) == *prevSizeWord(header)) {
    char* prev = prevBlock(header);
    unlinkFree(heap, header);
    *sizeWord(prev) += size + kHeaderSize;
    *prevSizeWord(nextBlock(prev)) = blockSize(prev);
    heap->m_nOverheadBytes -= kHeaderSize;
    heap->m_nFreeBytes += kHeaderSize;
    heap->m_nBlocks -= 1;
    header = prev;
  }
  MEMORY_POISON(payloadOf(header), blockSize(header));
}

HEAP_INTERNAL void* heapRealloc(SHeap* heap, void* block, int size) {
  if (!block && size <= 0) return nullptr;
  if (!block) return heapAllocAligned(heap, size, 8);
  if (size <= 0) {
    heapFree(heap, block);
    return nullptr;
  }
  void* moved = heapAllocAligned(heap, size, 8);
  if (!moved) return nullptr;
  uint32_t oldSize = blockSize(headerOf(block));
  uint32_t keep = oldSize < static_cast<uint32_t>(size) ? oldSize : static_cast<uint32_t>(size);
  // The old block is about to go: all of its payload may be read now.
  MEMORY_UNPOISON(block, oldSize);
  std::memcpy(moved, block, keep);
  heapFree(heap, block);
  return moved;
}

// Set-up ---------------------------------------------------------------------------------------

void initPlatformHeap() {
  static bool s_done = false;
  if (s_done) return;
  s_done = true;

  char* lo = static_cast<char*>(OSGetMEM1ArenaLo());
  char* hi = static_cast<char*>(OSGetMEM1ArenaHi());
  lo = static_cast<char*>(OSInitAlloc(lo, hi, 1));
  OSSetMEM1ArenaLo(lo);
  char* start = reinterpret_cast<char*>(roundUp(reinterpret_cast<uintptr_t>(lo), 32));
  char* end = reinterpret_cast<char*>(roundDown(reinterpret_cast<uintptr_t>(hi), 32));
  OSHeapHandle osHeap = OSCreateHeap(start, end);
  OSSetCurrentHeap(osHeap);
  long freeSize = OSCheckHeap(osHeap);
  OSSetMEM1ArenaLo(end);
  void* mem1 = freeSize > 0 ? OSAllocFromHeap(osHeap, static_cast<uint32_t>(freeSize)) : nullptr;
  if (!mem1) GTFO("Couldn't allocate heap for mem1!");
  initHeap(&gOurHeap, static_cast<int>(freeSize), mem1);

  char* lo2 = reinterpret_cast<char*>(roundUp(reinterpret_cast<uintptr_t>(OSGetMEM2ArenaLo()), 64));
  char* hi2 = reinterpret_cast<char*>(roundDown(reinterpret_cast<uintptr_t>(OSGetMEM2ArenaHi()), 64));
  mem2Size = static_cast<int>(hi2 - lo2);
  OSSetMEM2ArenaLo(hi2);
  initHeap(&gOurMem2Heap, mem2Size, lo2);
}

// Entry points ---------------------------------------------------------------------------------

void* ourMalloc(int size) { return lockedAlloc(&gOurHeap, 8, size); }
void* ourMemAlign(int alignment, int size) { return lockedAlloc(&gOurHeap, alignment, size); }
void* ourMalloc2(int size) { return lockedAlloc(&gOurMem2Heap, 8, size); }
void* ourMemAlign2(int alignment, int size) { return lockedAlloc(&gOurMem2Heap, alignment, size); }

void* ourRealloc2(void* block, int size) {
  lockHeaps();
  if (block && !heapOwnsBlock(&gOurMem2Heap, block))
    GTFO("ourRealloc2 - %p is not a block in use of the MEM2 heap", block);
  void* moved = heapRealloc(&gOurMem2Heap, block, size);
  unlockHeaps();
  return moved;
}

void ourFree(void* block) {
  if (!block) return;
  initPlatformHeap();
  if (inHeapMemory(gOurMem2Heap, block))
    lockedFree(&gOurMem2Heap, block);
  else if (inHeapMemory(gOurHeap, block))
    lockedFree(&gOurHeap, block);
  else
    GTFO("ourFree - %p was not allocated from the heaps", block);
}

void ourFree2(void* block) {
  if (!block) return;
  initPlatformHeap();
  if (!inHeapMemory(gOurMem2Heap, block)) GTFO("ourFree2 - %p is not a MEM2 block", block);
  lockedFree(&gOurMem2Heap, block);
}

int getLargestAvailableMemoryBlock(int minimum) { return probeLargest(ourMalloc, minimum, 1 << 29); }

int getLargestAvailableMemoryBlockOnMem2(int minimum) {
  initPlatformHeap();
  return probeLargest(ourMalloc2, minimum, mem2Size);
}

// Statistics and the fragmentation report -----------------------------------------------------

HEAP_INTERNAL void dumpHeapStats(SHeap* heap, int flags, COutStream* stream) {
  if (!heap) return;
  lockHeaps();
  int freeBlocks = 0;
  uint32_t largest = 0;
  auto noteFree = [&](char* block) {
    ++freeBlocks;
    if (blockSize(block) > largest) largest = blockSize(block);
  };
  if (flags & (kHeapStatsUsedBlocks | kHeapStatsFreeBlocks)) {
    for (char* block = heap->m_poFirstBlock; block && !isEndMarker(block); block = nextBlock(block)) {
      int size = static_cast<int>(blockSize(block));
      if (isInUse(block)) {
        if ((flags & kHeapStatsUsedBlocks) && stream) stream->printf("%p: USED%9d bytes\n", payloadOf(block), size);
      } else {
        noteFree(block);
        if ((flags & kHeapStatsFreeBlocks) && stream) stream->printf("%p: FREE%9d bytes\n", payloadOf(block), size);
      }
    }
  } else {
    for (char* block = heap->m_poFreeList; block; block = fromLink(heap, *nextLink(block))) noteFree(block);
  }
  if ((flags & kHeapStatsSummary) && stream) {
    stream->printf("USED: %d blocks, %d bytes\n", static_cast<int>(heap->m_nUsedBlocks),
                   static_cast<int>(heap->m_nUsedBytes));
    stream->printf("FREE: %d blocks, %d bytes, largest block is %d bytes\n", freeBlocks,
                   static_cast<int>(heap->m_nFreeBytes), static_cast<int>(largest));
    stream->printf("OVER: %d bytes overhead\n", static_cast<int>(heap->m_nOverheadBytes));
    stream->printf("MAX: %d blocks allocated, %d bytes allocated\n", static_cast<int>(heap->m_nPeakUsedBlocks),
                   static_cast<int>(heap->m_nPeakUsedBytes));
  }
  unlockHeaps();
}

void dumpMemoryFragmentationReport(COutStream& stream, int minimum) {
  stream.printf("Largest available memory blocks:\n\n");
  stream.printf("-- Size --   Address\n");
  // The blocks kept so far form a chain through their own first words, so the report
  // needs no memory of its own; they are freed last taken first.
  void* kept = nullptr;
  for (;;) {
    int size = getLargestAvailableMemoryBlock(minimum);
    if (size < minimum || size <= 0) break;
    void* block = ourMalloc(size);
    if (!block) GTFO("getLargestAvailableMemoryBlock returned block size, but now I can't allocate a block of that size");
    stream.printf("%9dK   %p\n", size / 1024, block);
    *static_cast<void**>(block) = kept;
    kept = block;
  }
  while (kept) {
    void* next = *static_cast<void**>(kept);
    ourFree(kept);
    kept = next;
  }
  stream.printf("----------   --------\n");
}

// Global new and delete: MEM2, never an exception, null when nothing fits. The build
// passes -fcheck-new so that constructors are skipped for a null result.

namespace {
int requestSize(std::size_t size) { return size > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(size); }
}  // namespace

void* operator new(std::size_t size) { return ourMalloc2(requestSize(size)); }
void* operator new[](std::size_t size) { return ourMalloc2(requestSize(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return ourMalloc2(requestSize(size)); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return ourMalloc2(requestSize(size)); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return ourMemAlign2(static_cast<int>(alignment), requestSize(size));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return ourMemAlign2(static_cast<int>(alignment), requestSize(size));
}
void operator delete(void* block) noexcept { ourFree(block); }
void operator delete[](void* block) noexcept { ourFree(block); }
void operator delete(void* block, std::size_t) noexcept { ourFree(block); }
void operator delete[](void* block, std::size_t) noexcept { ourFree(block); }
void operator delete(void* block, std::align_val_t) noexcept { ourFree(block); }
void operator delete[](void* block, std::align_val_t) noexcept { ourFree(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { ourFree(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { ourFree(block); }
