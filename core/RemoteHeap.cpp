#include "core/RemoteHeap.h"

#include "core/Fatal.h"
#include "core/OffsetHash.h"

#include <climits>
#include <cstring>

namespace {
const uint32_t kNoAddress = 0xFFFFFFFFu;
const int32_t kNodeFreeBit = INT32_MIN;
const int kMaxEntries = 32767;  // indices are signed 16-bit
const int16_t kBlack = 0;
const int16_t kRed = 1;
// Size classes of a heap at most (two summary words): 32 KB of sizes at alignment 4.
const int kMaxSizeClasses = 8192;

int sizeOf(int32_t sizeWord) { return sizeWord & INT32_MAX; }
bool isFree(int32_t sizeWord) { return (sizeWord & kNodeFreeBit) != 0; }
int16_t entry16(int entry) { return static_cast<int16_t>(entry); }
}  // namespace

CRemoteHeap::~CRemoteHeap() { kill(); }

void CRemoteHeap::kill() {
  delete[] m_poBlocks;
  m_poBlocks = nullptr;
  delete[] m_poNodes;
  m_poNodes = nullptr;
  delete[] m_poSizes;
  m_poSizes = nullptr;
  delete[] m_pnSizeBits;
  m_pnSizeBits = nullptr;
  delete[] m_pnSizeWords;
  m_pnSizeWords = nullptr;
  m_nSizeClasses = 0;
  m_nSizeShift = 0;
  m_nLargeFree = 0;
  delete[] m_pnUsedHash;
  m_pnUsedHash = nullptr;
  m_nUsedHashMask = 0;
  m_nAlignment = 1;
  m_nEntries = 0;
  m_nBase = 0;
  m_nSize = 0;
  m_nFirstBlock = -1;
  m_nSpareHead = -1;
  m_nUsedBytes = m_nUsedBlocks = m_nFreeBytes = m_nFreeBlocks = m_nSpareEntries = 0;
}

void CRemoteHeap::init(unsigned long base, int size, int alignment, int maxBlocks) {
  kill();
  if (size < 0 || alignment < 1 || maxBlocks < 1 || maxBlocks + 1 > kMaxEntries)
    GTFO("CRemoteHeap::init - invalid arguments (size %d, alignment %d, %d blocks)", size, alignment, maxBlocks);
  m_nEntries = maxBlocks + 1;
  m_poBlocks = new SBlock[m_nEntries];
  m_poNodes = new SNode[m_nEntries];
  uint32_t slots = 16;
  while (slots < 2u * static_cast<uint32_t>(m_nEntries)) slots *= 2;
  m_pnUsedHash = new int16_t[slots];
  // Every block size is a multiple of a power-of-two alignment that divides the range, so
  // the classes can count in its steps; otherwise they count bytes.
  bool bAlignedSizes = (alignment & (alignment - 1)) == 0 && size % alignment == 0;
  m_nSizeShift = 0;
  while (bAlignedSizes && (1 << m_nSizeShift) < alignment) ++m_nSizeShift;
  int sizes = size >> m_nSizeShift;
  m_nSizeClasses = sizes < kMaxSizeClasses ? (sizes + 64) & ~63 : kMaxSizeClasses;
  m_poSizes = new SSizeClass[m_nSizeClasses];
  m_pnSizeBits = new uint64_t[m_nSizeClasses / 64];
  m_pnSizeWords = new uint64_t[(m_nSizeClasses / 64 + 63) / 64];
  if (!m_poBlocks || !m_poNodes || !m_pnUsedHash || !m_poSizes || !m_pnSizeBits || !m_pnSizeWords)
    GTFO("out of memory");
  m_nUsedHashMask = slots - 1;
  m_nBase = base;
  m_nSize = size;
  m_nAlignment = alignment;
  reset();
}

void CRemoteHeap::reset() {
  if (m_pnUsedHash) std::memset(m_pnUsedHash, 0, (m_nUsedHashMask + 1) * sizeof *m_pnUsedHash);
  if (m_nSize == 0 || !m_poBlocks) return;
  std::memset(m_poSizes, 0, static_cast<size_t>(m_nSizeClasses) * sizeof *m_poSizes);
  std::memset(m_pnSizeBits, 0, static_cast<size_t>(m_nSizeClasses / 64) * sizeof *m_pnSizeBits);
  std::memset(m_pnSizeWords, 0, static_cast<size_t>((m_nSizeClasses / 64 + 63) / 64) * sizeof *m_pnSizeWords);
  m_nLargeFree = 0;
  m_poBlocks[0] = SBlock{kNoAddress, 0, 0};
  m_poNodes[0] = SNode{0, 0, {0, 0}, {0, 0}, kBlack};
  m_poBlocks[1] = SBlock{0, -1, -1};
  m_poNodes[1] = SNode{m_nSize | kNodeFreeBit, 0, {0, 0}, {0, 0}, kBlack};
  insertBlockIntoBinaryTree(1);
  m_nFirstBlock = 1;
  m_nSpareHead = -1;
  for (int entry = 2; entry < m_nEntries; ++entry) {
    m_poBlocks[entry] = SBlock{kNoAddress, entry16(m_nSpareHead), -1};
    m_poNodes[entry] = SNode{0, -1, {-1, -1}, {0, 0}, kBlack};
    m_nSpareHead = entry;
  }
  m_nUsedBytes = 0;
  m_nUsedBlocks = 0;
  m_nFreeBytes = m_nSize;
  m_nFreeBlocks = 1;
  m_nSpareEntries = m_nEntries - 2;
}

// Allocation ---------------------------------------------------------------------------------

// Best fit, the first of equal sizes met on the search path from the root. When the best
// size has a class, that one is its only block or else the highest of its blocks in the
// tree; the only large block is the last in order. Only large requests and a choice among
// several large blocks walk the path.
int CRemoteHeap::findSmallestFreeBlock(int size) const {
  int sizeClass = sizeClassOf(size);
  if (sizeClass >= 0) {
    int best = sizeClassAtLeast(sizeClass);
    if (best >= 0) {
      const SSizeClass& blocks = m_poSizes[best];
      return blocks.nFirst == blocks.nLast ? blocks.nFirst : highestOfItsSize(blocks.nLast);
    }
    if (m_nLargeFree <= 1) {
      return m_nLargeFree == 1 ? m_poNodes[0].nOrder[kLess] : -1;
    }
  }
  return firstFitOnSearchPath(size);
}

// The search path meets the blocks of one size first at the one that is an ancestor of all
// the others. Every block of the size that is an ancestor of `last` (the last of them in
// order) is on the way up from it, and none lies above a smaller block on that way: it
// would hold the smaller block, and `last` with it, on its left side, so `last` would come
// before it in order.
int CRemoteHeap::highestOfItsSize(int last) const {
  const SNode* b = m_poNodes;
  int size = sizeOf(b[last].nSize);
  int highest = last;
  for (int at = b[last].nParent; at != 0; at = b[at].nParent) {
    int s = sizeOf(b[at].nSize);
    if (s < size) break;
    highest = s == size ? at : highest;
  }
  return highest;
}

// Below an entry of at least the size only its left side can hold a better fit; below a
// smaller one only its right side holds a fit at all; an exact fit ends the search.
int CRemoteHeap::firstFitOnSearchPath(int size) const {
  int best = -1;
  int bestSize = INT_MAX;
  int entry = m_poNodes[0].nChild[0];
  // Written so that the compiler picks without branches: the path is unpredictable.
  while (entry != 0) {
    const SNode& node = m_poNodes[entry];
    int s = sizeOf(node.nSize);
    if (s == size) return entry;
    bool bFits = s > size;
    bool bBetter = bFits & (s < bestSize);
    best = bBetter ? entry : best;
    bestSize = bBetter ? s : bestSize;
    entry = node.nChild[!bFits];
  }
  return best;
}

int CRemoteHeap::takeSpareEntry() {
  int entry = m_nSpareHead;
  if (entry < 0) return -1;
  m_nSpareHead = m_poBlocks[entry].nNext;
  --m_nSpareEntries;
  return entry;
}

unsigned long CRemoteHeap::allocMemory(int size) {
  if (size <= 0 || size > m_nSize || size > m_nFreeBytes || m_nFreeBlocks == 0) return 0;
  // A power-of-two alignment rounds with a mask: a division costs more than the rest of
  // the search when the best fit is found through its size class.
  int64_t rounded = static_cast<int64_t>(size) + m_nAlignment - 1;
  if ((m_nAlignment & (m_nAlignment - 1)) == 0)
    rounded &= -static_cast<int64_t>(m_nAlignment);
  else
    rounded = rounded / m_nAlignment * m_nAlignment;
  if (rounded > m_nSize) return 0;
  size = static_cast<int>(rounded);

  int best = findSmallestFreeBlock(size);
  if (best < 0) return 0;
  SBlock& block = m_poBlocks[best];
  SNode& node = m_poNodes[best];
  int whole = sizeOf(node.nSize);
  int rest = whole - size;
  int next = block.nNext;
  bool bNextFree = next != -1 && isFree(m_poNodes[next].nSize);
  // A split that needs a table entry when none is left refuses before anything changes,
  // so the block stays free rather than being lost as used.
  if (rest > 0 && !bNextFree && m_nSpareHead < 0) return 0;

  deleteBlockFromBinaryTree(best);
  node.nSize = whole;
  m_nUsedBytes += whole;
  ++m_nUsedBlocks;
  m_nFreeBytes -= whole;
  --m_nFreeBlocks;

  if (rest > 0) {
    if (bNextFree) {
      SNode& neighbour = m_poNodes[next];
      deleteBlockFromBinaryTree(next);
      m_poBlocks[next].nAddress -= static_cast<uint32_t>(rest);
      neighbour.nSize = (sizeOf(neighbour.nSize) + rest) | kNodeFreeBit;
      insertBlockIntoBinaryTree(next);
    } else {
      int entry = takeSpareEntry();
      SBlock& split = m_poBlocks[entry];
      split.nAddress = block.nAddress + static_cast<uint32_t>(size);
      split.nNext = block.nNext;
      split.nPrev = entry16(best);
      m_poNodes[entry].nSize = rest | kNodeFreeBit;
      if (block.nNext != -1) m_poBlocks[block.nNext].nPrev = entry16(entry);
      block.nNext = entry16(entry);
      insertBlockIntoBinaryTree(entry);
      ++m_nFreeBlocks;
    }
    node.nSize = size;
    m_nUsedBytes -= rest;
    m_nFreeBytes += rest;
  }
  insertUsedBlock(best);
  return m_nBase + block.nAddress;
}

// Freeing ------------------------------------------------------------------------------------

int CRemoteHeap::findUsedBlock(uint32_t offset) const {
  if (!m_pnUsedHash) return 0;
  return offsetHashFind(m_pnUsedHash, m_nUsedHashMask, offset, [this](int16_t tag) { return m_poBlocks[tag].nAddress; });
}

void CRemoteHeap::insertUsedBlock(int entry) {
  offsetHashInsert(m_pnUsedHash, m_nUsedHashMask, m_poBlocks[entry].nAddress, entry16(entry));
}

int CRemoteHeap::takeUsedBlock(uint32_t offset) {
  if (!m_pnUsedHash) return 0;
  return offsetHashTake(m_pnUsedHash, m_nUsedHashMask, offset, [this](int16_t tag) { return m_poBlocks[tag].nAddress; });
}

bool CRemoteHeap::isBlockInUse(unsigned long address) const {
  if (address < m_nBase || address - m_nBase >= static_cast<unsigned long>(m_nSize)) return false;
  return findUsedBlock(static_cast<uint32_t>(address - m_nBase)) != 0;
}

void CRemoteHeap::freeMemory(unsigned long address) {
  if (address == 0 || m_nUsedBlocks == 0) return;
  if (address < m_nBase || address - m_nBase >= static_cast<unsigned long>(m_nSize)) return;
  int entry = takeUsedBlock(static_cast<uint32_t>(address - m_nBase));
  if (entry == 0) return;
  SBlock& block = m_poBlocks[entry];
  SNode& node = m_poNodes[entry];
  m_nUsedBytes -= node.nSize;
  --m_nUsedBlocks;
  m_nFreeBytes += node.nSize;
  ++m_nFreeBlocks;

  int next = block.nNext;
  if (next != -1 && isFree(m_poNodes[next].nSize)) {
    deleteBlockFromBinaryTree(next);
    node.nSize += sizeOf(m_poNodes[next].nSize);
    deleteFreeBlock(next);
  }
  int prev = block.nPrev;
  if (prev != -1 && isFree(m_poNodes[prev].nSize)) {
    deleteBlockFromBinaryTree(prev);
    block.nAddress = m_poBlocks[prev].nAddress;
    node.nSize += sizeOf(m_poNodes[prev].nSize);
    deleteFreeBlock(prev);
  }
  node.nSize |= kNodeFreeBit;
  insertBlockIntoBinaryTree(entry);
}

void CRemoteHeap::deleteFreeBlock(int entry) {
  SBlock& block = m_poBlocks[entry];
  if (block.nPrev != -1)
    m_poBlocks[block.nPrev].nNext = block.nNext;
  else
    m_nFirstBlock = block.nNext;
  if (block.nNext != -1) m_poBlocks[block.nNext].nPrev = block.nPrev;
  block = SBlock{kNoAddress, entry16(m_nSpareHead), -1};
  m_poNodes[entry] = SNode{0, -1, {-1, -1}, {0, 0}, kBlack};
  m_nSpareHead = entry;
  --m_nFreeBlocks;
  ++m_nSpareEntries;
}

// Size classes ----------------------------------------------------------------------------------

int CRemoteHeap::sizeClassOf(int size) const {
  int sizeClass = size >> m_nSizeShift;
  return sizeClass < m_nSizeClasses ? sizeClass : -1;
}

// The first class from sizeClass up with free blocks, or -1.
int CRemoteHeap::sizeClassAtLeast(int sizeClass) const {
  int word = sizeClass >> 6;
  uint64_t bits = m_pnSizeBits[word] & (~0ull << (sizeClass & 63));
  if (bits != 0) return (word << 6) + __builtin_ctzll(bits);
  int words = m_nSizeClasses >> 6;
  for (int from = word + 1; from < words; from = ((from >> 6) + 1) << 6) {
    uint64_t summary = m_pnSizeWords[from >> 6] & (~0ull << (from & 63));
    if (summary != 0) {
      int found = ((from >> 6) << 6) + __builtin_ctzll(summary);
      return (found << 6) + __builtin_ctzll(m_pnSizeBits[found]);
    }
  }
  return -1;
}

// The last class from sizeClass down with free blocks, or -1.
int CRemoteHeap::sizeClassAtMost(int sizeClass) const {
  int word = sizeClass >> 6;
  uint64_t bits = m_pnSizeBits[word] & (~0ull >> (63 - (sizeClass & 63)));
  if (bits != 0) return (word << 6) + 63 - __builtin_clzll(bits);
  for (int to = word - 1; to >= 0; to = ((to >> 6) << 6) - 1) {
    uint64_t summary = m_pnSizeWords[to >> 6] & (~0ull >> (63 - (to & 63)));
    if (summary != 0) {
      int found = ((to >> 6) << 6) + 63 - __builtin_clzll(summary);
      return (found << 6) + 63 - __builtin_clzll(m_pnSizeBits[found]);
    }
  }
  return -1;
}

// A block joins its class last: the tree puts it after every free block of its size.
// Written without branches, as is the removal: whether a class was empty is a coin toss.
void CRemoteHeap::addToSizeClass(int entry, int sizeClass) {
  if (sizeClass < 0) {
    ++m_nLargeFree;
    return;
  }
  SSizeClass& blocks = m_poSizes[sizeClass];
  blocks.nFirst = blocks.nLast == 0 ? entry16(entry) : blocks.nFirst;
  blocks.nLast = entry16(entry);
  m_pnSizeBits[sizeClass >> 6] |= 1ull << (sizeClass & 63);
  m_pnSizeWords[sizeClass >> 12] |= 1ull << ((sizeClass >> 6) & 63);
}

// Called while the entry still has its neighbours in order.
void CRemoteHeap::removeFromSizeClass(int entry) {
  const SNode& node = m_poNodes[entry];
  int sizeClass = sizeClassOf(sizeOf(node.nSize));
  if (sizeClass < 0) {
    --m_nLargeFree;
    return;
  }
  SSizeClass& blocks = m_poSizes[sizeClass];
  bool bFirst = blocks.nFirst == entry;
  bool bLast = blocks.nLast == entry;
  bool bAlone = bFirst & bLast;
  blocks.nFirst = bAlone ? 0 : bFirst ? node.nOrder[kMore] : blocks.nFirst;
  blocks.nLast = bAlone ? 0 : bLast ? node.nOrder[kLess] : blocks.nLast;
  uint64_t& bits = m_pnSizeBits[sizeClass >> 6];
  bits &= ~(static_cast<uint64_t>(bAlone) << (sizeClass & 63));
  uint64_t& words = m_pnSizeWords[sizeClass >> 12];
  int word = (sizeClass >> 6) & 63;
  words = (words & ~(1ull << word)) | (static_cast<uint64_t>(bits != 0) << word);
}

// The free tree ---------------------------------------------------------------------------------
//
// Entry 0 is the sentinel: the missing child of every leaf, the parent of the root (which
// hangs from its left link) and both ends of the order (its more link is the smallest
// free block, its less link the largest). So the root and the ends need no cases of their
// own. A child link is nChild[0] for the left, nChild[1] for the right, and each mirrored
// pair of cases of the textbook is one case with the side as an index.

// Lifts entry above its parent, which becomes its child on the other side: a rotation to
// the left at the parent when entry is its right child, to the right otherwise.
void CRemoteHeap::rotateUp(int entry) {
  SNode* b = m_poNodes;
  int parent = b[entry].nParent;
  int side = b[parent].nChild[1] == entry;
  int inner = b[entry].nChild[!side];
  b[parent].nChild[side] = entry16(inner);
  // For a missing inner child this sets the sentinel's parent; the fix-up after a
  // deletion reads that only before its first rotation.
  b[inner].nParent = entry16(parent);
  int grand = b[parent].nParent;
  b[grand].nChild[b[grand].nChild[1] == parent] = entry16(entry);
  b[entry].nParent = entry16(grand);
  b[entry].nChild[!side] = entry16(parent);
  b[parent].nParent = entry16(entry);
}

// Puts `with` in the place of `at` under at's parent, the sentinel's parent link too.
void CRemoteHeap::replaceInParent(int at, int with) {
  SNode* b = m_poNodes;
  int parent = b[at].nParent;
  b[parent].nChild[b[parent].nChild[1] == at] = entry16(with);
  b[with].nParent = entry16(parent);
}

// The last free block in order of at most size bytes, 0 when none: the last entry where
// the textbook descent turns right.
int CRemoteHeap::lastFreeBlockAtMost(int size, int sizeClass) const {
  if (sizeClass >= 0) {
    int at = sizeClassAtMost(sizeClass);
    return at >= 0 ? m_poSizes[at].nLast : 0;
  }
  if (m_nLargeFree == 0) return m_poNodes[0].nOrder[kLess];
  int last = 0;
  for (int at = m_poNodes[0].nChild[0]; at != 0;) {
    bool bRight = size >= sizeOf(m_poNodes[at].nSize);
    last = bRight ? at : last;
    at = m_poNodes[at].nChild[bRight];
  }
  return last;
}

// Equal keys go right, so the entry goes in order after every block of at most its size
// and before the next one. The textbook descent ends in the one empty link between those
// two: the smaller one's right link when it has no right subtree, else the left link of
// the larger one, the bottom left of that subtree.
void CRemoteHeap::insertBlockIntoBinaryTree(int entry) {
  SNode* b = m_poNodes;
  SNode& node = b[entry];
  int sizeClass = sizeClassOf(sizeOf(node.nSize));
  int less = lastFreeBlockAtMost(sizeOf(node.nSize), sizeClass);
  int more = b[less].nOrder[kMore];
  node.nOrder[kLess] = entry16(less);
  node.nOrder[kMore] = entry16(more);
  b[less].nOrder[kMore] = entry16(entry);
  b[more].nOrder[kLess] = entry16(entry);
  addToSizeClass(entry, sizeClass);
  bool bUnderLess = less != 0 && b[less].nChild[1] == 0;
  int parent = bUnderLess ? less : more;
  b[parent].nChild[bUnderLess] = entry16(entry);
  node.nParent = entry16(parent);
  node.nChild[0] = node.nChild[1] = 0;
  node.nColour = kRed;
  fixAfterInsert(entry);
}

void CRemoteHeap::fixAfterInsert(int entry) {
  SNode* b = m_poNodes;
  for (;;) {
    int parent = b[entry].nParent;
    if (b[parent].nColour != kRed) break;
    int grand = b[parent].nParent;
    int side = b[grand].nChild[1] == parent;
    int uncle = b[grand].nChild[!side];
    if (b[uncle].nColour == kRed) {
      b[parent].nColour = kBlack;
      b[uncle].nColour = kBlack;
      b[grand].nColour = kRed;
      entry = grand;
      continue;
    }
    // An inner child is first turned outward.
    if (b[parent].nChild[side] != entry) {
      rotateUp(entry);
      parent = entry;
    }
    b[parent].nColour = kBlack;
    b[grand].nColour = kRed;
    rotateUp(parent);
    break;
  }
  b[b[0].nChild[0]].nColour = kBlack;
}

// An entry with two children is replaced by its successor, the next in order.
void CRemoteHeap::deleteBlockFromBinaryTree(int entry) {
  SNode* b = m_poNodes;
  SNode& node = b[entry];
  int less = node.nOrder[kLess];
  int more = node.nOrder[kMore];
  removeFromSizeClass(entry);
  b[less].nOrder[kMore] = entry16(more);
  b[more].nOrder[kLess] = entry16(less);
  int16_t removedColour = node.nColour;
  int x;
  if (node.nChild[0] == 0 || node.nChild[1] == 0) {
    x = node.nChild[node.nChild[0] == 0];  // the only child, or the sentinel
    replaceInParent(entry, x);
  } else {
    int successor = more;
    removedColour = b[successor].nColour;
    x = b[successor].nChild[1];
    if (b[successor].nParent == entry) {
      b[x].nParent = entry16(successor);
    } else {
      replaceInParent(successor, x);
      b[successor].nChild[1] = node.nChild[1];
      b[node.nChild[1]].nParent = entry16(successor);
    }
    replaceInParent(entry, successor);
    b[successor].nChild[0] = node.nChild[0];
    b[node.nChild[0]].nParent = entry16(successor);
    b[successor].nColour = node.nColour;
  }
  // The entry's own links are left as they are: only a free block's are ever read.
  if (removedColour == kBlack) fixAfterDelete(x);
}

// x carries one black too few. The sibling is never the sentinel: its side holds the
// black that x's side lost.
void CRemoteHeap::fixAfterDelete(int x) {
  SNode* b = m_poNodes;
  while (x != b[0].nChild[0] && b[x].nColour == kBlack) {
    int parent = b[x].nParent;
    int side = b[parent].nChild[0] != x;
    int sibling = b[parent].nChild[!side];
    if (b[sibling].nColour == kRed) {
      b[sibling].nColour = kBlack;
      b[parent].nColour = kRed;
      rotateUp(sibling);
      sibling = b[parent].nChild[!side];
    }
    int nearChild = b[sibling].nChild[side];
    int farChild = b[sibling].nChild[!side];
    if (b[nearChild].nColour == kBlack && b[farChild].nColour == kBlack) {
      b[sibling].nColour = kRed;
      x = parent;
      continue;
    }
    if (b[farChild].nColour == kBlack) {
      b[nearChild].nColour = kBlack;
      b[sibling].nColour = kRed;
      rotateUp(nearChild);
      farChild = sibling;
      sibling = nearChild;
    }
    b[sibling].nColour = b[parent].nColour;
    b[parent].nColour = kBlack;
    b[farChild].nColour = kBlack;
    rotateUp(sibling);
    x = b[0].nChild[0];
  }
  b[x].nColour = kBlack;
}
