/*
 * Serves aligned blocks first fit from memory ranges handed over by the caller, keeping its
 * records inside the free memory itself. Each free block begins with a node holding its size and
 * the next free block, and the list runs in address order. AddMemSegment, Free and the leftovers
 * of Alloc and ReallocInPlace all pass through insertFree, which merges neighbours. A taken block
 * carries no header, so callers must give its size again to free or resize it. Nothing here locks,
 * so calls that share an allocator must not overlap.
 */
#include "kits/vectorui/GSysAllocStatic.h"

#include "core/MemoryPoison.h"

namespace {

// Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32. The mask relies on the granule
// being a power of two.
UPInt roundToGranule(UPInt size) {
  return (size + GSysAllocStatic::kGranule - 1) & ~(GSysAllocStatic::kGranule - 1);
}

// A free node is read and written with its 16 bytes unmarked for the moment; the rest of
// the free block stays marked.
void openFreeNode(void* node) { MEMORY_UNPOISON(node, GSysAllocStatic::kGranule); }
void closeFreeNode(void* node) { MEMORY_POISON(node, GSysAllocStatic::kGranule); }

}  // namespace

GSysAllocStatic::GSysAllocStatic() : m_aoSegments(), m_nSegments(0), m_poFree(nullptr), m_nUsed(0), m_nTotal(0) {}

// The default constructor runs first because AddMemSegment reads the segment count and the list
// head.
GSysAllocStatic::GSysAllocStatic(void* mem1, UPInt size1, void* mem2, UPInt size2) : GSysAllocStatic() {
  AddMemSegment(mem1, size1);
  AddMemSegment(mem2, size2);
}

GSysAllocStatic::~GSysAllocStatic() {
  // The arenas go back to their owner as they were.
  for (int i = 0; i < m_nSegments; ++i)
    MEMORY_UNPOISON(reinterpret_cast<void*>(m_aoSegments[i].nStart), m_aoSegments[i].nEnd - m_aoSegments[i].nStart);
}

bool GSysAllocStatic::AddMemSegment(void* mem, UPInt size) {
  if (mem == nullptr || m_nSegments == kMaxSegments) return false;
  // The start is rounded up and the end down, so only whole granules inside the arena are used. An
  // arena at 0x1008 of 0x40 bytes yields 0x1010 to 0x1040, 48 bytes.
  UPInt start = roundToGranule(reinterpret_cast<UPInt>(mem));
  UPInt end = (reinterpret_cast<UPInt>(mem) + size) & ~(kGranule - 1);
  if (end <= start || end - start < 2 * kGranule) return false;
  m_aoSegments[m_nSegments++] = SSegment{start, end};
  m_nTotal += end - start;
  MEMORY_POISON(reinterpret_cast<void*>(start), end - start);
  insertFree(start, end - start);
  return true;
}

bool GSysAllocStatic::ownsRange(UPInt start, UPInt size) const {
  for (int i = 0; i < m_nSegments; ++i) {
    const SSegment& s = m_aoSegments[i];
    // Comparing with the space left in the segment avoids computing start + size, which could wrap
    // for a huge size.
    if (start >= s.nStart && start < s.nEnd && size <= s.nEnd - start) return true;
  }
  return false;
}

// Puts [start, start + size) on the address-ordered list, merged with a neighbour that
// touches it; false (nothing changed) when the range overlaps free space, as a block
// given back twice would.
bool GSysAllocStatic::insertFree(UPInt start, UPInt size) {
  SFreeNode* prev = nullptr;
  SFreeNode* next = m_poFree;
  while (next != nullptr && reinterpret_cast<UPInt>(next) < start) {
    openFreeNode(next);
    SFreeNode* after = next->poNext;
    closeFreeNode(next);
    prev = next;
    next = after;
  }
  // The walk stopped at the first node at or above start, so only this node and prev can overlap
  // the range. Both are checked before anything is written.
  if (next != nullptr && start + size > reinterpret_cast<UPInt>(next)) return false;
  if (prev != nullptr) {
    openFreeNode(prev);
    const bool overlaps = reinterpret_cast<UPInt>(prev) + prev->nSize > start;
    closeFreeNode(prev);
    if (overlaps) return false;
  }
  UPInt nodeStart = start;
  UPInt nodeSize = size;
  SFreeNode* nodeNext = next;
  // The following block is absorbed first, so a range that fills a gap joins all three. With 0x20
  // bytes free at 0x100 and 0x40 at 0x140, returning 0x20 at 0x120 makes 0x60 here, and prev then
  // grows to 0x80.
  if (next != nullptr && start + size == reinterpret_cast<UPInt>(next)) {
    openFreeNode(next);
    nodeSize += next->nSize;
    nodeNext = next->poNext;
    closeFreeNode(next);
  }
  if (prev != nullptr) {
    openFreeNode(prev);
    if (reinterpret_cast<UPInt>(prev) + prev->nSize == nodeStart) {
      prev->nSize += nodeSize;
      prev->poNext = nodeNext;
      closeFreeNode(prev);
      return true;
    }
    prev->poNext = reinterpret_cast<SFreeNode*>(nodeStart);
    closeFreeNode(prev);
  } else {
    m_poFree = reinterpret_cast<SFreeNode*>(nodeStart);
  }
  SFreeNode* node = reinterpret_cast<SFreeNode*>(nodeStart);
  openFreeNode(node);
  node->nSize = nodeSize;
  node->poNext = nodeNext;
  closeFreeNode(node);
  return true;
}

// The free node after prev (or the first) leaves the list; next takes its place.
void GSysAllocStatic::unlinkAfter(SFreeNode* prev, SFreeNode* next) {
  if (prev == nullptr) {
    m_poFree = next;
    return;
  }
  openFreeNode(prev);
  prev->poNext = next;
  closeFreeNode(prev);
}

void* GSysAllocStatic::Alloc(UPInt size, UPInt align) {
  // An alignment of 0 passes this test and is raised to 16 below.
  if (size == 0 || (align & (align - 1)) != 0) return nullptr;
  if (align < kGranule) align = kGranule;
  // Must come before the rounding: a size near the top of the range would wrap to a tiny need.
  if (size > m_nTotal) return nullptr;
  const UPInt need = roundToGranule(size);
  SFreeNode* prev = nullptr;
  for (SFreeNode* node = m_poFree; node != nullptr;) {
    openFreeNode(node);
    const UPInt blockStart = reinterpret_cast<UPInt>(node);
    const UPInt blockSize = node->nSize;
    SFreeNode* next = node->poNext;
    // For 20 bytes aligned to 0x40 from a free block of 0x100 at 0x1010, need is 0x20 and start
    // 0x1040. That leaves 0x30 in front and 0xB0 behind, from 0x1060.
    const UPInt start = (blockStart + align - 1) & ~(align - 1);
    // The first half keeps the subtraction in the second from wrapping when alignment skips past
    // the block's end.
    if (start - blockStart <= blockSize && need <= blockSize - (start - blockStart)) {
      const UPInt front = start - blockStart;
      const UPInt back = blockSize - front - need;
      // Unlink the block, then give back what is left before and after the part taken.
      closeFreeNode(node);
      unlinkAfter(prev, next);
      if (front > 0) insertFree(blockStart, front);
      if (back > 0) insertFree(start + need, back);
      m_nUsed += need;
      // Only the bytes asked for are unmarked, so an overrun into the rounding is still caught: 20
      // bytes take 32 and leave 12 marked.
      MEMORY_UNPOISON(reinterpret_cast<void*>(start), size);
      return reinterpret_cast<void*>(start);
    }
    closeFreeNode(node);
    prev = node;
    node = next;
  }
  return nullptr;
}

// The alignment is not needed, since Alloc already returned any space skipped in front of the
// block.
bool GSysAllocStatic::Free(void* block, UPInt size, UPInt) {
  if (block == nullptr || size == 0) return false;
  const UPInt start = reinterpret_cast<UPInt>(block);
  const UPInt blockSize = roundToGranule(size);
  if ((start & (kGranule - 1)) != 0 || !ownsRange(start, blockSize) || blockSize > m_nUsed) return false;
  // A block already on the free list is refused here, before the marking and the byte count
  // change.
  if (!insertFree(start, blockSize)) return false;
  MEMORY_POISON(block, blockSize);
  m_nUsed -= blockSize;
  return true;
}

// Sizes are compared after rounding, so going from 20 to 30 bytes moves no boundary and only
// unmarks more of the same 32.
bool GSysAllocStatic::ReallocInPlace(void* block, UPInt oldSize, UPInt newSize, UPInt) {
  const UPInt start = reinterpret_cast<UPInt>(block);
  const UPInt oldBytes = roundToGranule(oldSize);
  const UPInt newBytes = roundToGranule(newSize);
  if (block == nullptr || newSize == 0 || !ownsRange(start, oldBytes)) return false;
  if (newBytes == oldBytes) {
    MEMORY_UNPOISON(block, newSize);
    return true;
  }
  if (newBytes < oldBytes) {
    MEMORY_POISON(reinterpret_cast<void*>(start + newBytes), oldBytes - newBytes);
    m_nUsed -= oldBytes - newBytes;
    insertFree(start + newBytes, oldBytes - newBytes);
    return true;
  }
  // Growing needs the free block that begins right where this one ends.
  const UPInt end = start + oldBytes;
  // Growing from 32 to 70 bytes rounds to 80 and needs 48 more. A free neighbour of 64 is unlinked
  // and its last 16 go back on the list.
  const UPInt extra = newBytes - oldBytes;
  SFreeNode* prev = nullptr;
  for (SFreeNode* node = m_poFree; node != nullptr;) {
    openFreeNode(node);
    const UPInt nodeStart = reinterpret_cast<UPInt>(node);
    const UPInt nodeSize = node->nSize;
    SFreeNode* next = node->poNext;
    closeFreeNode(node);
    // The list is in address order, so once a node lies past the end no later one can touch it.
    if (nodeStart > end) return false;
    if (nodeStart == end) {
      if (nodeSize < extra) return false;
      unlinkAfter(prev, next);
      if (nodeSize > extra) insertFree(end + extra, nodeSize - extra);
      m_nUsed += extra;
      MEMORY_UNPOISON(block, newSize);
      return true;
    }
    prev = node;
    node = next;
  }
  return false;
}

// Walks the whole list, as it is ordered by address and not by size; 0 when nothing is free.
UPInt GSysAllocStatic::GetLargestFreeBlock() const {
  UPInt largest = 0;
  for (SFreeNode* node = m_poFree; node != nullptr;) {
    openFreeNode(node);
    if (node->nSize > largest) largest = node->nSize;
    SFreeNode* next = node->poNext;
    closeFreeNode(node);
    node = next;
  }
  return largest;
}
