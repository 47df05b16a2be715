#include "core/GarbageHeap.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/MemoryPoison.h"
#include "core/OffsetHash.h"

#include <climits>
#include <cstring>

namespace {

const uint32_t kFreeBit = 0x80000000u;
const int32_t kNoEntry = -1;

void* rangePointer(unsigned long address) { return reinterpret_cast<void*>(address); }

uint32_t garbageEntryPriority(int32_t entry) {
  uint32_t h = static_cast<uint32_t>(entry) * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  return h ^ (h >> 13);
}

// Hash slots for a table of entries: a power of two, at least twice the entries.
uint32_t garbageHashSlots(int entries) {
  uint32_t slots = 16;
  while (slots < 2u * static_cast<uint32_t>(entries)) slots *= 2;
  return slots;
}

}  // namespace

CGarbageHeap::CGarbageHeap()
    : m_nAlignment(1), m_nCapacity(0), m_nCount(0), m_nBase(0), m_nSize(0), m_nTableKind(0), m_poTable(nullptr),
      m_pnUsedHash(nullptr), m_nUsedHashMask(0), m_nFirst(kNoEntry), m_nLast(kNoEntry), m_nSpare(kNoEntry),
      m_nCursorIndex(-1), m_nCursorEntry(kNoEntry) {
  clearFreeIndex();
}

CGarbageHeap::~CGarbageHeap() { kill(); }

void CGarbageHeap::init(unsigned long base, int size, int alignment, int maxBlocks, int tableKind) {
  if (base == 0 || size <= 0 || alignment <= 0 || maxBlocks <= 0 || base + size < base)
    GTFO("CGarbageHeap::init - bad arguments");
  releaseTable();
  m_nTableKind = tableKind;
  // The entries, then the hash slots, in one block.
  int64_t nBytes = static_cast<int64_t>(maxBlocks) * static_cast<int64_t>(sizeof(SEntry));
  uint32_t nSlots = 0;
  if (maxBlocks <= INT_MAX / 4) {
    nSlots = garbageHashSlots(maxBlocks);
    nBytes += static_cast<int64_t>(nSlots) * static_cast<int64_t>(sizeof(int32_t));
  }
  if (nSlots != 0 && nBytes <= INT_MAX) {
    if (tableKind == 1)
      m_poTable = static_cast<SEntry*>(ourMalloc(static_cast<int>(nBytes)));
    else if (tableKind == 2)
      m_poTable = static_cast<SEntry*>(ourMalloc2(static_cast<int>(nBytes)));
    else
      m_poTable = reinterpret_cast<SEntry*>(new uint64_t[static_cast<size_t>(nBytes + 7) / sizeof(uint64_t)]);
  }
  if (!m_poTable) GTFO("out of memory");
  m_pnUsedHash = reinterpret_cast<int32_t*>(m_poTable + maxBlocks);
  m_nUsedHashMask = nSlots - 1;
  std::memset(m_pnUsedHash, 0, nSlots * sizeof(int32_t));
  m_nAlignment = alignment;
  m_nCapacity = maxBlocks;
  m_nBase = base;
  m_nSize = size;
  m_nCount = 0;
  m_nFirst = m_nLast = m_nSpare = kNoEntry;
  clearFreeIndex();
  for (int entry = maxBlocks - 1; entry >= 0; --entry) {
    m_poTable[entry].m_nNext = m_nSpare;
    m_nSpare = entry;
  }
  indexFreeBlock(takeEntry(0, static_cast<uint32_t>(size) | kFreeBit, kNoEntry));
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
  m_pnUsedHash = nullptr;
  m_nUsedHashMask = 0;
  m_nFirst = m_nLast = m_nSpare = kNoEntry;
  clearFreeIndex();
  m_nCursorIndex = -1;
  m_nCount = 0;
}

// Entries ------------------------------------------------------------------------------------

int CGarbageHeap::entryAt(int index) const {
  if (m_nCursorIndex < 0 || index < m_nCursorIndex) {
    m_nCursorIndex = 0;
    m_nCursorEntry = m_nFirst;
  }
  while (m_nCursorIndex < index) {
    m_nCursorEntry = m_poTable[m_nCursorEntry].m_nNext;
    ++m_nCursorIndex;
  }
  return m_nCursorEntry;
}

bool CGarbageHeap::isFree(int index) const { return isFreeEntry(entryAt(index)); }

int CGarbageHeap::sizeOf(int index) const { return static_cast<int>(sizeOfEntry(entryAt(index))); }

unsigned long CGarbageHeap::addressOf(int index) const { return m_nBase + m_poTable[entryAt(index)].m_nOffset; }

bool CGarbageHeap::isFreeEntry(int entry) const { return (m_poTable[entry].m_nSize & kFreeBit) != 0; }

uint32_t CGarbageHeap::sizeOfEntry(int entry) const { return m_poTable[entry].m_nSize & ~kFreeBit; }

// A spare entry for a new block placed right after `after` (first when kNoEntry). The
// caller makes sure one is left (the count stays within the capacity).
int CGarbageHeap::takeEntry(uint32_t offset, uint32_t sizeAndFlag, int after) {
  int entry = m_nSpare;
  SEntry& e = m_poTable[entry];
  m_nSpare = e.m_nNext;
  e.m_nOffset = offset;
  e.m_nSize = sizeAndFlag;
  e.m_nPrev = after;
  e.m_nNext = after == kNoEntry ? m_nFirst : m_poTable[after].m_nNext;
  if (after == kNoEntry)
    m_nFirst = entry;
  else
    m_poTable[after].m_nNext = entry;
  if (e.m_nNext == kNoEntry)
    m_nLast = entry;
  else
    m_poTable[e.m_nNext].m_nPrev = entry;
  ++m_nCount;
  m_nCursorIndex = -1;
  return entry;
}

void CGarbageHeap::dropEntry(int entry) {
  SEntry& e = m_poTable[entry];
  if (e.m_nPrev == kNoEntry)
    m_nFirst = e.m_nNext;
  else
    m_poTable[e.m_nPrev].m_nNext = e.m_nNext;
  if (e.m_nNext == kNoEntry)
    m_nLast = e.m_nPrev;
  else
    m_poTable[e.m_nNext].m_nPrev = e.m_nPrev;
  e.m_nNext = m_nSpare;
  m_nSpare = entry;
  --m_nCount;
  m_nCursorIndex = -1;
}

// Allocation and freeing ---------------------------------------------------------------------

unsigned long CGarbageHeap::allocMemory(int size) {
  if (size <= 0 || size > m_nSize || !m_poTable) return 0;
  int64_t nRequest = (static_cast<int64_t>(size) + m_nAlignment - 1) / m_nAlignment * m_nAlignment;
  if (nRequest > m_nSize) return 0;
  // Best fit: the smallest fitting block, the lowest of equals (the first an address-order
  // walk meets).
  int nChosen = findBestFreeBlock(static_cast<uint32_t>(nRequest));
  if (nChosen == kNoEntry) return 0;
  SEntry& chosen = m_poTable[nChosen];
  uint32_t nRest = sizeOfEntry(nChosen) - static_cast<uint32_t>(nRequest);
  if (nRest > 0) {
    int nNext = chosen.m_nNext;
    if (nNext != kNoEntry && isFreeEntry(nNext)) {
      unindexFreeBlock(nNext);
      m_poTable[nNext].m_nOffset -= nRest;
      m_poTable[nNext].m_nSize += nRest;
      indexFreeBlock(nNext);
    } else if (m_nCount < m_nCapacity) {
      indexFreeBlock(takeEntry(chosen.m_nOffset + static_cast<uint32_t>(nRequest), nRest | kFreeBit, nChosen));
    } else {
      // The rest would need a table entry there is no room for. Handing the block out
      // anyway would lose the rest until the block is freed; leave it free instead.
      return 0;
    }
  }
  unindexFreeBlock(nChosen);
  chosen.m_nSize = static_cast<uint32_t>(nRequest);
  insertUsedBlock(nChosen);
  unsigned long nAddress = m_nBase + chosen.m_nOffset;
  MEMORY_UNPOISON(rangePointer(nAddress), nRequest);
  return nAddress;
}

void CGarbageHeap::freeMemory(unsigned long address) {
  if (address == 0 || !m_poTable) return;
  if (address < m_nBase || address - m_nBase >= static_cast<unsigned long>(m_nSize)) return;
  int nEntry = findUsedBlock(static_cast<uint32_t>(address - m_nBase));
  if (nEntry == kNoEntry) return;
  removeUsedBlock(nEntry);
  MEMORY_POISON(rangePointer(address), sizeOfEntry(nEntry));
  uint32_t nSize = m_poTable[nEntry].m_nSize;
  int nNext = m_poTable[nEntry].m_nNext;
  if (nNext != kNoEntry && isFreeEntry(nNext)) {
    unindexFreeBlock(nNext);
    nSize += sizeOfEntry(nNext);
    dropEntry(nNext);
  }
  int nPrev = m_poTable[nEntry].m_nPrev;
  if (nPrev != kNoEntry && isFreeEntry(nPrev)) {
    unindexFreeBlock(nPrev);
    m_poTable[nPrev].m_nSize += nSize;
    dropEntry(nEntry);
    nEntry = nPrev;
  } else {
    m_poTable[nEntry].m_nSize = nSize | kFreeBit;
  }
  indexFreeBlock(nEntry);
}

int CGarbageHeap::totalFreeBytes() const {
  int nTotal = 0;
  for (int entry = m_poTable ? m_nFirst : kNoEntry; entry != kNoEntry; entry = m_poTable[entry].m_nNext) {
    if (isFreeEntry(entry)) nTotal += static_cast<int>(sizeOfEntry(entry));
  }
  return nTotal;
}

void CGarbageHeap::garbageCollect(void (*callback)(unsigned long newAddress, unsigned long oldAddress)) {
  if (!m_poTable) return;
  MEMORY_UNPOISON(rangePointer(m_nBase), m_nSize);
  // Entries before nEntry are in use and already packed; the last entry is never moved.
  int nEntry = m_nFirst;
  while (nEntry != m_nLast) {
    if (!isFreeEntry(nEntry)) {
      nEntry = m_poTable[nEntry].m_nNext;
      continue;
    }
    uint32_t nHole = sizeOfEntry(nEntry);
    bool bAbsorbed = false;
    for (int i = m_poTable[nEntry].m_nNext; i != kNoEntry; i = m_poTable[i].m_nNext) {
      unsigned long nOld = m_nBase + m_poTable[i].m_nOffset;
      m_poTable[i].m_nOffset -= nHole;
      if (isFreeEntry(i)) {
        m_poTable[i].m_nSize += nHole;
        bAbsorbed = true;
        break;
      }
      unsigned long nNew = m_nBase + m_poTable[i].m_nOffset;
      std::memmove(rangePointer(nNew), rangePointer(nOld), sizeOfEntry(i));
      if (callback) callback(nNew, nOld);
    }
    // Dropping the hole before appending it again at the end keeps the count within the
    // table, so compaction never needs a spare entry.
    int nNext = m_poTable[nEntry].m_nNext;
    dropEntry(nEntry);
    if (!bAbsorbed) takeEntry(static_cast<uint32_t>(m_nSize) - nHole, nHole | kFreeBit, m_nLast);
    nEntry = nNext;
  }
  rebuildIndexes();
  poisonFreeBlocks();
}

void CGarbageHeap::poisonFreeBlocks() const {
  for (int entry = m_nFirst; entry != kNoEntry; entry = m_poTable[entry].m_nNext) {
    if (isFreeEntry(entry)) MEMORY_POISON(rangePointer(m_nBase + m_poTable[entry].m_nOffset), sizeOfEntry(entry));
  }
}

// Compaction moved blocks in use and rewrote free ones: both indexes start again.
void CGarbageHeap::rebuildIndexes() {
  std::memset(m_pnUsedHash, 0, (m_nUsedHashMask + 1) * sizeof(int32_t));
  clearFreeIndex();
  for (int entry = m_nFirst; entry != kNoEntry; entry = m_poTable[entry].m_nNext) {
    if (isFreeEntry(entry))
      indexFreeBlock(entry);
    else
      insertUsedBlock(entry);
  }
}

// The free-block index ------------------------------------------------------------------------

namespace {
// Index order: smaller size first, then lower offset.
bool garbageKeyBefore(uint32_t size, uint32_t offset, uint32_t otherSize, uint32_t otherOffset) {
  return size < otherSize || (size == otherSize && offset < otherOffset);
}
}  // namespace

// Sizes below 16 have a class each; above, the leading one picks a group of 16 classes and
// the four bits below it the class, so classes follow size order.
int CGarbageHeap::sizeClassOf(uint32_t size) {
  if (size < 16) return static_cast<int>(size);
  int leading = 31 - __builtin_clz(size);
  return 16 + (leading - 4) * 16 + static_cast<int>((size >> (leading - 4)) & 15u);
}

void CGarbageHeap::clearFreeIndex() {
  for (int32_t& root : m_anClassRoot) root = kNoEntry;
  std::memset(m_anClassBits, 0, sizeof m_anClassBits);
}

void CGarbageHeap::indexFreeBlock(int entry) {
  uint32_t size = sizeOfEntry(entry);
  uint32_t offset = m_poTable[entry].m_nOffset;
  uint32_t priority = garbageEntryPriority(entry);
  int sizeClass = sizeClassOf(size);
  m_anClassBits[sizeClass >> 6] |= uint64_t(1) << (sizeClass & 63);
  int32_t owner = kNoEntry;
  int32_t* at = &m_anClassRoot[sizeClass];
  while (*at != kNoEntry && garbageEntryPriority(*at) > priority) {
    owner = *at;
    SEntry& here = m_poTable[owner];
    at = garbageKeyBefore(size, offset, sizeOfEntry(owner), here.m_nOffset) ? &here.m_nLeft : &here.m_nRight;
  }
  // The subtree found there splits around the new entry, which takes its place.
  int32_t rest = *at;
  *at = entry;
  m_poTable[entry].m_nParent = owner;
  int32_t leftOwner = entry;
  int32_t rightOwner = entry;
  int32_t* left = &m_poTable[entry].m_nLeft;
  int32_t* right = &m_poTable[entry].m_nRight;
  while (rest != kNoEntry) {
    SEntry& here = m_poTable[rest];
    if (garbageKeyBefore(sizeOfEntry(rest), here.m_nOffset, size, offset)) {
      *left = rest;
      here.m_nParent = leftOwner;
      leftOwner = rest;
      left = &here.m_nRight;
      rest = *left;
    } else {
      *right = rest;
      here.m_nParent = rightOwner;
      rightOwner = rest;
      right = &here.m_nLeft;
      rest = *right;
    }
  }
  *left = *right = kNoEntry;
}

void CGarbageHeap::unindexFreeBlock(int entry) {
  int32_t owner = m_poTable[entry].m_nParent;
  int sizeClass = sizeClassOf(sizeOfEntry(entry));
  int32_t* at = owner == kNoEntry                           ? &m_anClassRoot[sizeClass]
                : m_poTable[owner].m_nLeft == entry ? &m_poTable[owner].m_nLeft
                                                            : &m_poTable[owner].m_nRight;
  // Its two subtrees merge in its place.
  int32_t a = m_poTable[entry].m_nLeft;
  int32_t b = m_poTable[entry].m_nRight;
  while (a != kNoEntry && b != kNoEntry) {
    if (garbageEntryPriority(a) > garbageEntryPriority(b)) {
      *at = a;
      m_poTable[a].m_nParent = owner;
      owner = a;
      at = &m_poTable[a].m_nRight;
      a = *at;
    } else {
      *at = b;
      m_poTable[b].m_nParent = owner;
      owner = b;
      at = &m_poTable[b].m_nLeft;
      b = *at;
    }
  }
  *at = a != kNoEntry ? a : b;
  if (*at != kNoEntry) m_poTable[*at].m_nParent = owner;
  if (m_anClassRoot[sizeClass] == kNoEntry) m_anClassBits[sizeClass >> 6] &= ~(uint64_t(1) << (sizeClass & 63));
}

// Every block of a lower class is smaller than the request and every block of a higher
// class larger: the best fit is the request's class's best, else the smallest block (the
// lowest of equals) of the next class that has one.
int CGarbageHeap::findBestFreeBlock(uint32_t size) const {
  int sizeClass = sizeClassOf(size);
  int best = findBestInClass(sizeClass, size);
  if (best != kNoEntry) return best;
  int word = sizeClass >> 6;
  uint64_t bits = (sizeClass & 63) == 63 ? 0 : m_anClassBits[word] & (~uint64_t(0) << ((sizeClass & 63) + 1));
  while (bits == 0) {
    if (++word == kSizeClassWords) return kNoEntry;
    bits = m_anClassBits[word];
  }
  int32_t at = m_anClassRoot[word * 64 + __builtin_ctzll(bits)];
  while (m_poTable[at].m_nLeft != kNoEntry) at = m_poTable[at].m_nLeft;
  return at;
}

int CGarbageHeap::findBestInClass(int sizeClass, uint32_t size) const {
  int best = kNoEntry;
  // Written so that the compiler picks without branches: the path is unpredictable.
  for (int32_t at = m_anClassRoot[sizeClass]; at != kNoEntry;) {
    bool bFits = sizeOfEntry(at) >= size;
    best = bFits ? at : best;
    int32_t left = m_poTable[at].m_nLeft;
    int32_t right = m_poTable[at].m_nRight;
    at = bFits ? left : right;
  }
  return best;
}

// Blocks in use by offset ---------------------------------------------------------------------

int CGarbageHeap::findUsedBlock(uint32_t offset) const {
  return offsetHashFind(m_pnUsedHash, m_nUsedHashMask, offset,
                        [this](int32_t tag) { return m_poTable[tag - 1].m_nOffset; }) - 1;
}

void CGarbageHeap::insertUsedBlock(int entry) {
  offsetHashInsert(m_pnUsedHash, m_nUsedHashMask, m_poTable[entry].m_nOffset, entry + 1);
}

void CGarbageHeap::removeUsedBlock(int entry) {
  offsetHashRemove(m_pnUsedHash, m_nUsedHashMask, m_poTable[entry].m_nOffset, entry + 1,
                   [this](int32_t tag) { return m_poTable[tag - 1].m_nOffset; });
}
