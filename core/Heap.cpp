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
// The free-block index's steps, inlined into the few operations that use them.
#define HEAP_STEP HEAP_INTERNAL inline __attribute__((always_inline))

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

// The free-block index ------------------------------------------------------------------------
//
// Blocks are named by their header's 32-bit offset from the start of the heap's memory
// (the heap may lie anywhere on the host). A free block's node sits in its payload (at
// least 56 bytes). Order among free blocks of one size: the greater stamp first.
//
// A bin is a pairing heap by stamp: taking its most recent block is constant time, and a
// block that keeps its old stamp while changing size (a free block absorbing the block
// freed after it) joins its new bin in constant time too. The large blocks form a treap
// keyed by (size, stamp), whose priorities are a hash of the offset.

struct SHeapFreeNode {
  uint32_t nFirst;   // bin: first child; tree: left
  uint32_t nSecond;  // bin: next sibling; tree: right
  uint32_t nPrev;    // bin: the parent for a first child, else the sibling before
  uint32_t nUnused;
  uint64_t nStamp;
};

HEAP_STEP SHeapFreeNode* nodeAt(const SHeap* heap, uint32_t link) {
  return reinterpret_cast<SHeapFreeNode*>(heap->m_poMemory + link + kHeaderSize);
}

HEAP_STEP char* fromLink(const SHeap* heap, uint32_t link) { return heap->m_poMemory + link; }

HEAP_STEP uint32_t toLink(const SHeap* heap, char* header) {
  return static_cast<uint32_t>(header - heap->m_poMemory);
}

HEAP_STEP uint32_t linkSize(const SHeap* heap, uint32_t link) { return blockSize(fromLink(heap, link)); }

// The bin of a free block's payload size, kHeapBins for the tree.
inline uint32_t binOfSize(uint32_t size) { return size >> 5 < kHeapBins ? size >> 5 : uint32_t(kHeapBins); }

// The first bin whose blocks hold need bytes (32 * bin + 24 >= need).
inline uint32_t binOfNeed(uint32_t need) { return (need + 7) >> 5; }

// Pairing heaps -------------------------------------------------------------------------------

// Joins two roots; the one with the greater stamp stays root.
HEAP_STEP uint32_t pairJoin(const SHeap* heap, uint32_t a, uint32_t b) {
  SHeapFreeNode* na = nodeAt(heap, a);
  SHeapFreeNode* nb = nodeAt(heap, b);
  if (na->nStamp < nb->nStamp) {
    uint32_t t = a;
    a = b;
    b = t;
    SHeapFreeNode* nt = na;
    na = nb;
    nb = nt;
  }
  nb->nSecond = na->nFirst;
  if (na->nFirst != kNoLink) nodeAt(heap, na->nFirst)->nPrev = b;
  nb->nPrev = a;
  na->nFirst = b;
  return a;
}

// Two-pass pairing of a sibling list into one root (or kNoLink).
HEAP_INTERNAL uint32_t pairSiblings(const SHeap* heap, uint32_t first) {
  uint32_t pairs = kNoLink;  // joined pairs, last first, chained through nSecond
  while (first != kNoLink) {
    uint32_t a = first;
    SHeapFreeNode* na = nodeAt(heap, a);
    uint32_t b = na->nSecond;
    first = kNoLink;
    na->nSecond = na->nPrev = kNoLink;
    if (b != kNoLink) {
      SHeapFreeNode* nb = nodeAt(heap, b);
      first = nb->nSecond;
      nb->nSecond = nb->nPrev = kNoLink;
      a = pairJoin(heap, a, b);
    }
    nodeAt(heap, a)->nSecond = pairs;
    pairs = a;
  }
  if (pairs == kNoLink) return kNoLink;
  uint32_t root = pairs;
  pairs = nodeAt(heap, root)->nSecond;
  nodeAt(heap, root)->nSecond = kNoLink;
  while (pairs != kNoLink) {
    uint32_t next = nodeAt(heap, pairs)->nSecond;
    nodeAt(heap, pairs)->nSecond = kNoLink;
    root = pairJoin(heap, root, pairs);
    pairs = next;
  }
  return root;
}

HEAP_STEP void binInsert(SHeap* heap, uint32_t bin, uint32_t link) {
  SHeapFreeNode* node = nodeAt(heap, link);
  node->nFirst = node->nSecond = node->nPrev = kNoLink;
  uint32_t root = heap->m_anBins[bin];
  heap->m_anBins[bin] = root == kNoLink ? link : pairJoin(heap, root, link);
  heap->m_anBinMap[bin >> 6] |= uint64_t(1) << (bin & 63);
}

HEAP_STEP void binRemove(SHeap* heap, uint32_t bin, uint32_t link) {
  SHeapFreeNode* node = nodeAt(heap, link);
  uint32_t root = heap->m_anBins[bin];
  if (link == root) {
    root = pairSiblings(heap, node->nFirst);
  } else {
    SHeapFreeNode* prev = nodeAt(heap, node->nPrev);
    if (prev->nFirst == link)
      prev->nFirst = node->nSecond;
    else
      prev->nSecond = node->nSecond;
    if (node->nSecond != kNoLink) nodeAt(heap, node->nSecond)->nPrev = node->nPrev;
    uint32_t children = pairSiblings(heap, node->nFirst);
    if (children != kNoLink) root = pairJoin(heap, root, children);
  }
  heap->m_anBins[bin] = root;
  if (root == kNoLink) heap->m_anBinMap[bin >> 6] &= ~(uint64_t(1) << (bin & 63));
}

// The first non-empty bin at or after bin, or kHeapBins.
inline uint32_t firstBinFrom(const SHeap* heap, uint32_t bin) {
  if (bin >= kHeapBins) return kHeapBins;
  uint32_t word = bin >> 6;
  uint64_t bits = heap->m_anBinMap[word] & (~uint64_t(0) << (bin & 63));
  while (bits == 0) {
    if (++word == kHeapBinWords) return kHeapBins;
    bits = heap->m_anBinMap[word];
  }
  return word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
}

// The treap of large blocks --------------------------------------------------------------------

inline uint32_t treapPriority(uint32_t link) {
  uint32_t h = link * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  return h ^ (h >> 13);
}

// Tree order: smaller size first, then the greater stamp.
HEAP_STEP bool treeBefore(const SHeap* heap, uint32_t a, uint32_t b) {
  uint32_t sa = linkSize(heap, a);
  uint32_t sb = linkSize(heap, b);
  return sa < sb || (sa == sb && nodeAt(heap, a)->nStamp > nodeAt(heap, b)->nStamp);
}

HEAP_INTERNAL void treeInsert(SHeap* heap, uint32_t link) {
  uint32_t priority = treapPriority(link);
  uint32_t* at = &heap->m_nLargeRoot;
  while (*at != kNoLink && treapPriority(*at) > priority)
    at = treeBefore(heap, link, *at) ? &nodeAt(heap, *at)->nFirst : &nodeAt(heap, *at)->nSecond;
  // Split the subtree found there around the new block, which takes its place.
  uint32_t rest = *at;
  SHeapFreeNode* node = nodeAt(heap, link);
  uint32_t* left = &node->nFirst;
  uint32_t* right = &node->nSecond;
  while (rest != kNoLink) {
    if (treeBefore(heap, rest, link)) {
      *left = rest;
      left = &nodeAt(heap, rest)->nSecond;
      rest = *left;
    } else {
      *right = rest;
      right = &nodeAt(heap, rest)->nFirst;
      rest = *right;
    }
  }
  *left = *right = kNoLink;
  *at = link;
}

HEAP_INTERNAL void treeRemove(SHeap* heap, uint32_t link) {
  uint32_t* at = &heap->m_nLargeRoot;
  while (*at != link) at = treeBefore(heap, link, *at) ? &nodeAt(heap, *at)->nFirst : &nodeAt(heap, *at)->nSecond;
  // Merge the two subtrees in its place.
  uint32_t a = nodeAt(heap, link)->nFirst;
  uint32_t b = nodeAt(heap, link)->nSecond;
  while (a != kNoLink && b != kNoLink) {
    if (treapPriority(a) > treapPriority(b)) {
      *at = a;
      at = &nodeAt(heap, a)->nSecond;
      a = *at;
    } else {
      *at = b;
      at = &nodeAt(heap, b)->nFirst;
      b = *at;
    }
  }
  *at = a != kNoLink ? a : b;
}

// The first large block in tree order holding need bytes, or kNoLink.
HEAP_INTERNAL uint32_t treeFirstFit(const SHeap* heap, uint32_t need) {
  uint32_t best = kNoLink;
  for (uint32_t at = heap->m_nLargeRoot; at != kNoLink;) {
    if (linkSize(heap, at) >= need) {
      best = at;
      at = nodeAt(heap, at)->nFirst;
    } else {
      at = nodeAt(heap, at)->nSecond;
    }
  }
  return best;
}

// The large block after link in tree order, or kNoLink.
HEAP_INTERNAL uint32_t treeNext(const SHeap* heap, uint32_t link) {
  uint32_t best = kNoLink;
  for (uint32_t at = heap->m_nLargeRoot; at != kNoLink;) {
    if (treeBefore(heap, link, at)) {
      best = at;
      at = nodeAt(heap, at)->nFirst;
    } else {
      at = nodeAt(heap, at)->nSecond;
    }
  }
  return best;
}

// Entering and leaving the index --------------------------------------------------------------

HEAP_STEP void indexFree(SHeap* heap, char* header, uint64_t stamp) {
  uint32_t link = toLink(heap, header);
  nodeAt(heap, link)->nStamp = stamp;
  uint32_t bin = binOfSize(blockSize(header));
  if (bin < kHeapBins)
    binInsert(heap, bin, link);
  else
    treeInsert(heap, link);
}

// A block that goes free or is split off comes before every equal block already free.
HEAP_STEP void pushFree(SHeap* heap, char* header) { indexFree(heap, header, heap->m_nFreeStamp++); }

// Call before the block's size changes: the index finds it by its size.
HEAP_STEP void unlinkFree(SHeap* heap, char* header) {
  uint32_t link = toLink(heap, header);
  uint32_t bin = binOfSize(blockSize(header));
  if (bin < kHeapBins)
    binRemove(heap, bin, link);
  else
    treeRemove(heap, link);
}

// Whether a block of size s can serve need bytes at the alignment, and the pad it then
// gives to the block before.
HEAP_STEP bool fitsAligned(const SHeap* heap, char* block, uint32_t need, uint32_t alignment, uint32_t* pad) {
  uint32_t s = blockSize(block);
  uintptr_t payload = reinterpret_cast<uintptr_t>(block + kHeaderSize);
  *pad = static_cast<uint32_t>(((payload + alignment - 1) & ~uintptr_t(alignment - 1)) - payload);
  return need <= s && (*pad == 0 || (block != heap->m_poFirstBlock && s >= need + *pad));
}

// The bin's most recent block that fits at the alignment (kNoLink if none): the root
// when it fits, else a walk over the whole bin.
HEAP_INTERNAL uint32_t binBestAligned(const SHeap* heap, uint32_t bin, uint32_t need, uint32_t alignment) {
  uint32_t pad;
  uint32_t root = heap->m_anBins[bin];
  if (fitsAligned(heap, fromLink(heap, root), need, alignment, &pad)) return root;
  uint32_t best = kNoLink;
  uint64_t bestStamp = 0;
  // Depth first through first children and siblings; climbing back uses nPrev, which is
  // the parent only for a first child.
  uint32_t at = root;
  for (;;) {
    SHeapFreeNode* node = nodeAt(heap, at);
    if ((best == kNoLink || node->nStamp > bestStamp) && fitsAligned(heap, fromLink(heap, at), need, alignment, &pad)) {
      best = at;
      bestStamp = node->nStamp;
    }
    if (node->nFirst != kNoLink) {
      at = node->nFirst;
      continue;
    }
    while (at != root && nodeAt(heap, at)->nSecond == kNoLink) {
      // Back to the parent: step left along the siblings to the first child.
      uint32_t prev = nodeAt(heap, at)->nPrev;
      while (nodeAt(heap, prev)->nFirst != at) {
        at = prev;
        prev = nodeAt(heap, at)->nPrev;
      }
      at = prev;
    }
    if (at == root) return best;
    at = nodeAt(heap, at)->nSecond;
  }
}

// Best fit: the smallest fitting block, the most recent of equals.
HEAP_STEP char* findBestFit(const SHeap* heap, uint32_t need, uint32_t alignment) {
  uint32_t bin = firstBinFrom(heap, binOfNeed(need));
  if (alignment == 32) {
    // Every payload is 32-byte aligned, so no block needs a pad.
    if (bin < kHeapBins) return fromLink(heap, heap->m_anBins[bin]);
    uint32_t large = treeFirstFit(heap, need);
    return large == kNoLink ? nullptr : fromLink(heap, large);
  }
  for (; bin < kHeapBins; bin = firstBinFrom(heap, bin + 1)) {
    uint32_t found = binBestAligned(heap, bin, need, alignment);
    if (found != kNoLink) return fromLink(heap, found);
  }
  uint32_t pad;
  for (uint32_t at = treeFirstFit(heap, need); at != kNoLink; at = treeNext(heap, at)) {
    if (fitsAligned(heap, fromLink(heap, at), need, alignment, &pad)) return fromLink(heap, at);
  }
  return nullptr;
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
  heap->m_nLargeRoot = kNoLink;
  for (uint32_t& bin : heap->m_anBins) bin = kNoLink;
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

  char* best = findBestFit(heap, need, static_cast<uint32_t>(alignment));
  if (!best) return nullptr;
  uint32_t bestSize = blockSize(best);
  uint32_t bestPad = 0;
  if (alignment != 32) fitsAligned(heap, best, need, static_cast<uint32_t>(alignment), &bestPad);

  unlinkFree(heap, best);
  // The link words read as zero in a block handed out.
  reinterpret_cast<uint32_t*>(payloadOf(best))[0] = 0;
  reinterpret_cast<uint32_t*>(payloadOf(best))[1] = 0;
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
  // Only the bytes this free gives back are poisoned: the payload, and the headers that
  // merging buries. The free neighbours are poisoned already, and poisoning a merged block
  // whole would rewrite the shadow of a heap's whole free tail at every free beside it.
  char* poisonFrom = payloadOf(header);
  char* poisonTo = poisonFrom + size;
  heap->m_nUsedBytes -= size;
  heap->m_nFreeBytes += size;
  heap->m_nUsedBlocks -= 1;

  char* next = nextBlock(header);
  if (!isInUse(next) && !isEndMarker(next)) {
    unlinkFree(heap, next);
    poisonTo += kHeaderSize;
    size += blockSize(next) + kHeaderSize;
    heap->m_nOverheadBytes -= kHeaderSize;
    heap->m_nFreeBytes += kHeaderSize;
    heap->m_nBlocks -= 1;
  }
  *sizeWord(header) = size;
  *prevSizeWord(nextBlock(header)) = size;

  if (header != heap->m_poFirstBlock && *sizeWord(prevBlock(header)) == *prevSizeWord(header)) {
    // The free block before absorbs this one and keeps its place among equal blocks.
    char* prev = prevBlock(header);
    uint64_t stamp = nodeAt(heap, toLink(heap, prev))->nStamp;
    unlinkFree(heap, prev);
    *sizeWord(prev) += size + kHeaderSize;
    *prevSizeWord(nextBlock(prev)) = blockSize(prev);
    indexFree(heap, prev, stamp);
    heap->m_nOverheadBytes -= kHeaderSize;
    heap->m_nFreeBytes += kHeaderSize;
    heap->m_nBlocks -= 1;
    poisonFrom = header;
  } else {
    pushFree(heap, header);
  }
  MEMORY_POISON(poisonFrom, static_cast<size_t>(poisonTo - poisonFrom));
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
  if (flags & (kHeapStatsUsedBlocks | kHeapStatsFreeBlocks | kHeapStatsSummary)) {
    for (char* block = heap->m_poFirstBlock; block && !isEndMarker(block); block = nextBlock(block)) {
      int size = static_cast<int>(blockSize(block));
      if (isInUse(block)) {
        if ((flags & kHeapStatsUsedBlocks) && stream) stream->printf("%p: USED%9d bytes\n", payloadOf(block), size);
      } else {
        noteFree(block);
        if ((flags & kHeapStatsFreeBlocks) && stream) stream->printf("%p: FREE%9d bytes\n", payloadOf(block), size);
      }
    }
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
