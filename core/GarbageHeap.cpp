#include "core/GarbageHeap.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/MemoryPoison.h"

#include <climits>
#include <cstring>

namespace {

const uint32_t kFreeBit = 0x80000000u;

void* rangePointer(unsigned long address) { return reinterpret_cast<void*>(address); }

const int32_t kNoNode = -1;

uint32_t garbageNodePriority(int32_t node) {
  uint32_t h = static_cast<uint32_t>(node) * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  return h ^ (h >> 13);
}

}  // namespace

CGarbageHeap::CGarbageHeap()
    : m_nAlignment(1), m_nCapacity(0), m_nCount(0), m_nBase(0), m_nSize(0), m_nTableKind(0), m_poTable(nullptr),
      m_poNodes(nullptr), m_nFreeRoot(kNoNode), m_nSpareNode(kNoNode) {}

CGarbageHeap::~CGarbageHeap() { kill(); }

void CGarbageHeap::init(unsigned long base, int size, int alignment, int maxBlocks, int tableKind) {
  if (base == 0 || size <= 0 || alignment <= 0 || maxBlocks <= 0 || base + size < base)
    GTFO("CGarbageHeap::init - bad arguments");
  releaseTable();
  m_nTableKind = tableKind;
  // One free-index node per entry follows the entries.
  const int nEntryBytes = static_cast<int>(sizeof(SEntry) + sizeof(SFreeNode));
  if (maxBlocks <= INT_MAX / nEntryBytes) {
    int nBytes = maxBlocks * nEntryBytes;
    if (tableKind == 1)
      m_poTable = static_cast<SEntry*>(ourMalloc(nBytes));
    else if (tableKind == 2)
      m_poTable = static_cast<SEntry*>(ourMalloc2(nBytes));
    else
      m_poTable = reinterpret_cast<SEntry*>(new uint64_t[static_cast<size_t>(nBytes) / sizeof(uint64_t)]);
  }
  if (!m_poTable) GTFO("out of memory");
  m_poNodes = reinterpret_cast<SFreeNode*>(m_poTable + maxBlocks);
  m_nAlignment = alignment;
  m_nCapacity = maxBlocks;
  m_nBase = base;
  m_nSize = size;
  m_nCount = 1;
  m_poTable[0].m_nOffset = 0;
  m_poTable[0].m_nSize = static_cast<uint32_t>(size) | kFreeBit;
  clearFreeIndex();
  indexFreeBlock(0, static_cast<uint32_t>(size));
  MEMORY_POISON(rangePointer(m_nBase), m_nSize);
}

void CGarbageHeap::kill() {
  releaseTable();
  m_nAlignment = 1;
  m_nCapacity = 0;
  m_nCount = 0;
  m_nBase = 0;
  m_nSize = 0;
}

// The range goes back to its owner whole, free space included.
void CGarbageHeap::releaseTable() {
  if (!m_poTable) return;
  MEMORY_UNPOISON(rangePointer(m_nBase), m_nSize);
  if (m_nTableKind == 1)
    ourFree(m_poTable);
  else if (m_nTableKind == 2)
    ourFree2(m_poTable);
  else
    delete[] reinterpret_cast<uint64_t*>(m_poTable);
  m_poTable = nullptr;
  m_poNodes = nullptr;
  m_nFreeRoot = m_nSpareNode = kNoNode;
  m_nCount = 0;
}

bool CGarbageHeap::isFree(int index) const { return (m_poTable[index].m_nSize & kFreeBit) != 0; }

int CGarbageHeap::sizeOf(int index) const { return static_cast<int>(m_poTable[index].m_nSize & ~kFreeBit); }

unsigned long CGarbageHeap::addressOf(int index) const { return m_nBase + m_poTable[index].m_nOffset; }

// The index of the entry that starts at address, or -1.
int CGarbageHeap::findBlock(unsigned long address) const {
  if (address < m_nBase || address - m_nBase >= static_cast<unsigned long>(m_nSize)) return -1;
  uint32_t nOffset = static_cast<uint32_t>(address - m_nBase);
  int nLow = 0;
  int nHigh = m_nCount - 1;
  while (nLow <= nHigh) {
    int nMiddle = nLow + (nHigh - nLow) / 2;
    uint32_t nMiddleOffset = m_poTable[nMiddle].m_nOffset;
    if (nMiddleOffset == nOffset) return nMiddle;
    if (nMiddleOffset < nOffset)
      nLow = nMiddle + 1;
    else
      nHigh = nMiddle - 1;
  }
  return -1;
}

void CGarbageHeap::insertEntry(int index, uint32_t offset, uint32_t sizeAndFlag) {
  std::memmove(m_poTable + index + 1, m_poTable + index, (m_nCount - index) * sizeof(SEntry));
  m_poTable[index].m_nOffset = offset;
  m_poTable[index].m_nSize = sizeAndFlag;
  ++m_nCount;
}

void CGarbageHeap::removeEntry(int index) {
  std::memmove(m_poTable + index, m_poTable + index + 1, (m_nCount - index - 1) * sizeof(SEntry));
  --m_nCount;
}

unsigned long CGarbageHeap::allocMemory(int size) {
  if (size <= 0 || size > m_nSize) return 0;
  int64_t nRequest = (static_cast<int64_t>(size) + m_nAlignment - 1) / m_nAlignment * m_nAlignment;
  if (nRequest > m_nSize) return 0;
  // Best fit: the smallest fitting block, the lowest of equals (the first an address-order
  // walk meets).
  int nBest = findBestFreeBlock(static_cast<uint32_t>(nRequest));
  if (nBest == kNoNode) return 0;
  int nChosen = findBlock(m_nBase + m_poNodes[nBest].m_nOffset);
  uint32_t nRest = static_cast<uint32_t>(sizeOf(nChosen) - nRequest);
  if (nRest > 0) {
    int nNext = nChosen + 1;
    if (nNext < m_nCount && isFree(nNext)) {
      unindexFreeBlock(m_poTable[nNext].m_nOffset, static_cast<uint32_t>(sizeOf(nNext)));
      m_poTable[nNext].m_nOffset -= nRest;
      m_poTable[nNext].m_nSize += nRest;
      indexFreeBlock(m_poTable[nNext].m_nOffset, static_cast<uint32_t>(sizeOf(nNext)));
    } else if (m_nCount < m_nCapacity) {
      insertEntry(nNext, m_poTable[nChosen].m_nOffset + static_cast<uint32_t>(nRequest), nRest | kFreeBit);
      indexFreeBlock(m_poTable[nNext].m_nOffset, nRest);
    } else {
      // The rest would need a table entry there is no room for. Handing the block out
      // anyway would lose the rest until the block is freed; leave it free instead.
      return 0;
    }
  }
  unindexFreeBlock(m_poTable[nChosen].m_nOffset, static_cast<uint32_t>(sizeOf(nChosen)));
  m_poTable[nChosen].m_nSize = static_cast<uint32_t>(nRequest);
  unsigned long nAddress = addressOf(nChosen);
  MEMORY_UNPOISON(rangePointer(nAddress), nRequest);
  return nAddress;
}

void CGarbageHeap::freeMemory(unsigned long address) {
  if (address == 0) return;
  int nIndex = findBlock(address);
  if (nIndex < 0 || isFree(nIndex)) return;
  MEMORY_POISON(rangePointer(address), sizeOf(nIndex));
  uint32_t nSize = m_poTable[nIndex].m_nSize;
  if (nIndex + 1 < m_nCount && isFree(nIndex + 1)) {
    unindexFreeBlock(m_poTable[nIndex + 1].m_nOffset, static_cast<uint32_t>(sizeOf(nIndex + 1)));
    nSize += static_cast<uint32_t>(sizeOf(nIndex + 1));
    removeEntry(nIndex + 1);
  }
  if (nIndex > 0 && isFree(nIndex - 1)) {
    unindexFreeBlock(m_poTable[nIndex - 1].m_nOffset, static_cast<uint32_t>(sizeOf(nIndex - 1)));
    m_poTable[nIndex - 1].m_nSize += nSize;
    removeEntry(nIndex);
    --nIndex;
  } else {
    m_poTable[nIndex].m_nSize = nSize | kFreeBit;
  }
  indexFreeBlock(m_poTable[nIndex].m_nOffset, static_cast<uint32_t>(sizeOf(nIndex)));
}

int CGarbageHeap::totalFreeBytes() const {
  int nTotal = 0;
  for (int i = 0; i < m_nCount; ++i) {
    if (isFree(i)) nTotal += sizeOf(i);
  }
  return nTotal;
}

void CGarbageHeap::garbageCollect(void (*callback)(unsigned long newAddress, unsigned long oldAddress)) {
  if (!m_poTable) return;
  MEMORY_UNPOISON(rangePointer(m_nBase), m_nSize);
  // Entries before nIndex are in use and already packed; the last entry is never moved.
  int nIndex = 0;
  while (nIndex < m_nCount - 1) {
    if (!isFree(nIndex)) {
      ++nIndex;
      continue;
    }
    uint32_t nHole = static_cast<uint32_t>(sizeOf(nIndex));
    bool bAbsorbed = false;
    for (int i = nIndex + 1; i < m_nCount; ++i) {
      unsigned long nOld = addressOf(i);
      m_poTable[i].m_nOffset -= nHole;
      if (isFree(i)) {
        m_poTable[i].m_nSize += nHole;
        bAbsorbed = true;
        break;
      }
      unsigned long nNew = addressOf(i);
      std::memmove(rangePointer(nNew), rangePointer(nOld), sizeOf(i));
      if (callback) callback(nNew, nOld);
    }
    // Removing the hole before appending it again at the end keeps the count within the
    // table, so compaction never needs a spare entry.
    removeEntry(nIndex);
    if (!bAbsorbed) insertEntry(m_nCount, static_cast<uint32_t>(m_nSize) - nHole, nHole | kFreeBit);
  }
  clearFreeIndex();
  for (int i = 0; i < m_nCount; ++i) {
    if (isFree(i)) indexFreeBlock(m_poTable[i].m_nOffset, static_cast<uint32_t>(sizeOf(i)));
  }
  poisonFreeBlocks();
}

void CGarbageHeap::poisonFreeBlocks() const {
  for (int i = 0; i < m_nCount; ++i) {
    if (isFree(i)) MEMORY_POISON(rangePointer(addressOf(i)), sizeOf(i));
  }
}

// The free-block index ------------------------------------------------------------------------

void CGarbageHeap::clearFreeIndex() {
  m_nFreeRoot = kNoNode;
  m_nSpareNode = kNoNode;
  for (int node = m_nCapacity - 1; node >= 0; --node) {
    m_poNodes[node].m_nLeft = m_nSpareNode;
    m_nSpareNode = node;
  }
}

namespace {
// Index order: smaller size first, then lower offset.
bool garbageKeyBefore(uint32_t size, uint32_t offset, uint32_t otherSize, uint32_t otherOffset) {
  return size < otherSize || (size == otherSize && offset < otherOffset);
}
}  // namespace

void CGarbageHeap::indexFreeBlock(uint32_t offset, uint32_t size) {
  int32_t node = m_nSpareNode;
  m_nSpareNode = m_poNodes[node].m_nLeft;
  m_poNodes[node].m_nOffset = offset;
  m_poNodes[node].m_nSize = size;
  uint32_t priority = garbageNodePriority(node);
  int32_t* at = &m_nFreeRoot;
  while (*at != kNoNode && garbageNodePriority(*at) > priority) {
    const SFreeNode& here = m_poNodes[*at];
    at = garbageKeyBefore(size, offset, here.m_nSize, here.m_nOffset) ? &m_poNodes[*at].m_nLeft : &m_poNodes[*at].m_nRight;
  }
  // The subtree found there splits around the new node, which takes its place.
  int32_t rest = *at;
  int32_t* left = &m_poNodes[node].m_nLeft;
  int32_t* right = &m_poNodes[node].m_nRight;
  while (rest != kNoNode) {
    if (garbageKeyBefore(m_poNodes[rest].m_nSize, m_poNodes[rest].m_nOffset, size, offset)) {
      *left = rest;
      left = &m_poNodes[rest].m_nRight;
      rest = *left;
    } else {
      *right = rest;
      right = &m_poNodes[rest].m_nLeft;
      rest = *right;
    }
  }
  *left = *right = kNoNode;
  *at = node;
}

void CGarbageHeap::unindexFreeBlock(uint32_t offset, uint32_t size) {
  int32_t* at = &m_nFreeRoot;
  while (m_poNodes[*at].m_nOffset != offset) {
    const SFreeNode& here = m_poNodes[*at];
    at = garbageKeyBefore(size, offset, here.m_nSize, here.m_nOffset) ? &m_poNodes[*at].m_nLeft : &m_poNodes[*at].m_nRight;
  }
  int32_t node = *at;
  // Its two subtrees merge in its place.
  int32_t a = m_poNodes[node].m_nLeft;
  int32_t b = m_poNodes[node].m_nRight;
  while (a != kNoNode && b != kNoNode) {
    if (garbageNodePriority(a) > garbageNodePriority(b)) {
      *at = a;
      at = &m_poNodes[a].m_nRight;
      a = *at;
    } else {
      *at = b;
      at = &m_poNodes[b].m_nLeft;
      b = *at;
    }
  }
  *at = a != kNoNode ? a : b;
  m_poNodes[node].m_nLeft = m_nSpareNode;
  m_nSpareNode = node;
}

int CGarbageHeap::findBestFreeBlock(uint32_t size) const {
  int best = kNoNode;
  for (int32_t at = m_nFreeRoot; at != kNoNode;) {
    if (m_poNodes[at].m_nSize >= size) {
      best = at;
      at = m_poNodes[at].m_nLeft;
    } else {
      at = m_poNodes[at].m_nRight;
    }
  }
  return best;
}
