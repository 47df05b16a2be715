// The two general heaps: gOurHeap over the first memory bank (MEM1) and gOurMem2Heap over
// the second (MEM2). Global new serves from MEM2. Every block is 32-byte aligned, and
// every allocation returns null when nothing fits: callers decide what that means.
//
// Freeing picks the heap by the block's address. A pointer that is not a block in use of
// either heap (a double free, a pointer the heaps never gave) is a fatal error.
#pragma once

#include <cstdint>

class COutStream;

// Free blocks are found by size class: every payload is 24 bytes more than a multiple of
// 32, so one bin per 32 bytes holds blocks of exactly one size. Bins cover payloads below
// kHeapBins * 32 bytes; larger free blocks sit in one ordered tree.
enum { kHeapBins = 512, kHeapBinWords = kHeapBins / 64 };

// One heap: blocks in address order, each an 8-byte header (payload size with bit 31 set
// while in use, then the previous block's payload size) and its payload. Best fit takes
// the smallest fitting free block and, among equals, the one that went free (or was split
// off) most recently: each free block carries the stamp of that moment, and the bins and
// the tree, whose links sit in the free payloads, keep equal blocks in that order.
struct SHeap {
  uint32_t m_nUsedBytes;       // payload bytes of blocks in use, alignment slack included
  uint32_t m_nFreeBytes;       // payload bytes of free blocks
  uint32_t m_nOverheadBytes;   // 8 per header, the end marker's included
  uint32_t m_nUsedBlocks;
  uint32_t m_nBlocks;          // every block, the end marker included
  uint32_t m_nPeakUsedBytes;
  uint32_t m_nPeakUsedBlocks;
  uint32_t m_nPeakBlocks;
  char* m_poMemory;            // what the heap was given
  char* m_poFirstBlock;        // the first block header
  bool m_bOwnsMemory;
  uint32_t m_nMemorySize;
  uint64_t m_nFreeStamp;                  // the stamp the next free block gets
  uint32_t m_nLargeRoot;                  // the tree of large free blocks
  uint32_t m_anBins[kHeapBins];           // each bin's most recent free block
  uint64_t m_anBinMap[kHeapBinWords];     // bit set where a bin holds a block
};

extern SHeap gOurHeap;
extern SHeap gOurMem2Heap;
extern int mem2Size;

// Entry points; each takes the heap lock. An alignment below 32 is raised to 32.
void* ourMalloc(int size);                     // MEM1
void* ourMemAlign(int alignment, int size);    // MEM1
void* ourMalloc2(int size);                    // MEM2
void* ourMemAlign2(int alignment, int size);   // MEM2
void* ourRealloc2(void* block, int size);      // MEM2; the block always moves
void ourFree(void* block);                     // either heap, by address; null is ignored
void ourFree2(void* block);                    // MEM2 blocks only; null is ignored

// Operations on any heap (no lock of their own).
void initHeap(SHeap* heap, int size, void* memory);
void* heapAllocAligned(SHeap* heap, int size, int alignment);
void heapFree(SHeap* heap, void* block);
void* heapRealloc(SHeap* heap, void* block, int size);
// True when the pointer is the payload of a block in use of this heap.
bool heapOwnsBlock(const SHeap* heap, const void* block);

// Flags of dumpHeapStats.
enum { kHeapStatsSummary = 1, kHeapStatsUsedBlocks = 2, kHeapStatsFreeBlocks = 4 };
// Lists blocks and prints the summary under the heap lock. The stream must not allocate
// from the heap it lists (a fixed-buffer, counting or debug stream does not).
void dumpHeapStats(SHeap* heap, int flags, COutStream* stream);

// Sets both heaps up over their banks; later calls return at once.
void initPlatformHeap();

// The largest block the heap could give now, a multiple of 1,024 (0 if not even the
// minimum fits).
int getLargestAvailableMemoryBlock(int minimum);
int getLargestAvailableMemoryBlockOnMem2(int minimum);
void dumpMemoryFragmentationReport(COutStream& stream, int minimum);
