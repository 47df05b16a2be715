#include "core/RemoteHeap.h"

#include "core/Fatal.h"
#include "core/OffsetHash.h"

#include <climits>
#include <cstring>

namespace {
const uint32_t kNoAddress = 0xFFFFFFFFu;
const int32_t kFreeBit = INT32_MIN;
const int kMaxEntries = 32767;  // indices are signed 16-bit
const int16_t kBlack = 0;
const int16_t kRed = 1;

int sizeOf(int32_t sizeWord) { return sizeWord & INT32_MAX; }
bool isFree(int32_t sizeWord) { return (sizeWord & kFreeBit) != 0; }
}  // namespace

CRemoteHeap::~CRemoteHeap() { kill(); }

void CRemoteHeap::kill() {
  delete[] m_poBlocks;
  m_poBlocks = nullptr;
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
  m_nFreeRoot = 0;
}

void CRemoteHeap::init(unsigned long base, int size, int alignment, int maxBlocks) {
  kill();
  if (size < 0 || alignment < 1 || maxBlocks < 1 || maxBlocks + 1 > kMaxEntries)
    GTFO("CRemoteHeap::init - invalid arguments (size %d, alignment %d, %d blocks)", size, alignment, maxBlocks);
  m_nEntries = maxBlocks + 1;
  m_poBlocks = new SBlock[m_nEntries];
  uint32_t slots = 16;
  while (slots < 2u * static_cast<uint32_t>(m_nEntries)) slots *= 2;
  m_pnUsedHash = new int16_t[slots];
  if (!m_poBlocks || !m_pnUsedHash) GTFO("out of memory");
  m_nUsedHashMask = slots - 1;
  std::memset(m_pnUsedHash, 0, slots * sizeof *m_pnUsedHash);
  m_nBase = base;
  m_nSize = size;
  m_nAlignment = alignment;
  reset();
}

void CRemoteHeap::reset() {
  if (m_nSize == 0 || !m_poBlocks) return;
  m_poBlocks[0] = SBlock{kNoAddress, 0, 0, 0, 0, 0, 0, kBlack};
  m_poBlocks[1] = SBlock{0, m_nSize | kFreeBit, -1, -1, 0, 0, 0, kBlack};
  m_nFreeRoot = 1;
  std::memset(m_pnUsedHash, 0, (m_nUsedHashMask + 1) * sizeof *m_pnUsedHash);
  m_nFirstBlock = 1;
  m_nSpareHead = -1;
  for (int entry = 2; entry < m_nEntries; ++entry) {
    m_poBlocks[entry] = SBlock{kNoAddress, 0, static_cast<int16_t>(m_nSpareHead), -1, -1, -1, -1, kBlack};
    m_nSpareHead = entry;
  }
  m_nUsedBytes = 0;
  m_nUsedBlocks = 0;
  m_nFreeBytes = m_nSize;
  m_nFreeBlocks = 1;
  m_nSpareEntries = m_nEntries - 2;
}

// Allocation ---------------------------------------------------------------------------------

// Best fit, the first of equal sizes met from the root. Below an entry of at least the
// size only its left side can hold a better fit; below a smaller one only its right side
// holds a fit at all; an exact fit ends the search.
int CRemoteHeap::findSmallestFreeBlock(int size) const {
  int best = -1;
  int bestSize = INT_MAX;
  int entry = m_nFreeRoot;
  // Written so that the compiler picks without branches: the path is unpredictable.
  while (entry != 0) {
    const SBlock& block = m_poBlocks[entry];
    int s = sizeOf(block.nSize);
    if (s == size) return entry;
    bool bFits = s > size;
    bool bBetter = bFits & (s < bestSize);
    best = bBetter ? entry : best;
    bestSize = bBetter ? s : bestSize;
    int left = block.nLeft;
    int right = block.nRight;
    entry = bFits ? left : right;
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
  if (size <= 0 || size > m_nSize || size > m_nFreeBytes || m_nFreeRoot == 0) return 0;
  int64_t rounded = (static_cast<int64_t>(size) + m_nAlignment - 1) / m_nAlignment * m_nAlignment;
  if (rounded > m_nSize) return 0;
  size = static_cast<int>(rounded);

  int best = findSmallestFreeBlock(size);
  if (best < 0) return 0;
  SBlock& block = m_poBlocks[best];
  int whole = sizeOf(block.nSize);
  int rest = whole - size;
  int next = block.nNext;
  bool bNextFree = next != -1 && isFree(m_poBlocks[next].nSize);
  // A split that needs a table entry when none is left refuses before anything changes,
  // so the block stays free rather than being lost as used.
  if (rest > 0 && !bNextFree && m_nSpareHead < 0) return 0;

  deleteBlockFromBinaryTree(best, m_nFreeRoot);
  block.nSize = whole;
  m_nUsedBytes += whole;
  ++m_nUsedBlocks;
  m_nFreeBytes -= whole;
  --m_nFreeBlocks;

  if (rest > 0) {
    if (bNextFree) {
      SBlock& neighbour = m_poBlocks[next];
      deleteBlockFromBinaryTree(next, m_nFreeRoot);
      neighbour.nAddress -= static_cast<uint32_t>(rest);
      neighbour.nSize = (sizeOf(neighbour.nSize) + rest) | kFreeBit;
      insertBlockIntoBinaryTree(next);
    } else {
      int entry = takeSpareEntry();
      SBlock& split = m_poBlocks[entry];
      split.nAddress = block.nAddress + static_cast<uint32_t>(size);
      split.nSize = rest | kFreeBit;
      split.nNext = block.nNext;
      split.nPrev = static_cast<int16_t>(best);
      if (block.nNext != -1) m_poBlocks[block.nNext].nPrev = static_cast<int16_t>(entry);
      block.nNext = static_cast<int16_t>(entry);
      insertBlockIntoBinaryTree(entry);
      ++m_nFreeBlocks;
    }
    block.nSize = size;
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
  offsetHashInsert(m_pnUsedHash, m_nUsedHashMask, m_poBlocks[entry].nAddress, static_cast<int16_t>(entry));
}

void CRemoteHeap::removeUsedBlock(int entry) {
  offsetHashRemove(m_pnUsedHash, m_nUsedHashMask, m_poBlocks[entry].nAddress, static_cast<int16_t>(entry),
                   [this](int16_t tag) { return m_poBlocks[tag].nAddress; });
}

bool CRemoteHeap::isBlockInUse(unsigned long address) const {
  if (address < m_nBase || address - m_nBase >= static_cast<unsigned long>(m_nSize)) return false;
  return findUsedBlock(static_cast<uint32_t>(address - m_nBase)) != 0;
}

void CRemoteHeap::freeMemory(unsigned long address) {
  if (address == 0 || m_nUsedBlocks == 0) return;
  if (address < m_nBase || address - m_nBase >= static_cast<unsigned long>(m_nSize)) return;
  int entry = findUsedBlock(static_cast<uint32_t>(address - m_nBase));
  if (entry == 0) return;
  SBlock& block = m_poBlocks[entry];
  removeUsedBlock(entry);
  m_nUsedBytes -= block.nSize;
  --m_nUsedBlocks;
  m_nFreeBytes += block.nSize;
  ++m_nFreeBlocks;

  int next = block.nNext;
  if (next != -1 && isFree(m_poBlocks[next].nSize)) {
    deleteBlockFromBinaryTree(next, m_nFreeRoot);
    block.nSize += sizeOf(m_poBlocks[next].nSize);
    deleteFreeBlock(next);
  }
  int prev = block.nPrev;
  if (prev != -1 && isFree(m_poBlocks[prev].nSize)) {
    deleteBlockFromBinaryTree(prev, m_nFreeRoot);
    block.nAddress = m_poBlocks[prev].nAddress;
    block.nSize += sizeOf(m_poBlocks[prev].nSize);
    deleteFreeBlock(prev);
  }
  block.nSize |= kFreeBit;
  insertBlockIntoBinaryTree(entry);
}

void CRemoteHeap::deleteFreeBlock(int entry) {
  SBlock& block = m_poBlocks[entry];
  if (block.nPrev != -1)
    m_poBlocks[block.nPrev].nNext = block.nNext;
  else
    m_nFirstBlock = block.nNext;
  if (block.nNext != -1) m_poBlocks[block.nNext].nPrev = block.nPrev;
  block = SBlock{kNoAddress, 0, static_cast<int16_t>(m_nSpareHead), -1, -1, -1, -1, kBlack};
  m_nSpareHead = entry;
  --m_nFreeBlocks;
  ++m_nSpareEntries;
}

// Red-black trees over the table; entry 0 is the shared sentinel ---------------------------------

void CRemoteHeap::rotateLeft(int entry, int& root) {
  SBlock* b = m_poBlocks;
  int child = b[entry].nRight;
  if (child == 0) return;
  b[entry].nRight = b[child].nLeft;
  if (b[child].nLeft != 0) b[b[child].nLeft].nParent = static_cast<int16_t>(entry);
  int parent = b[entry].nParent;
  b[child].nParent = static_cast<int16_t>(parent);
  if (parent == 0)
    root = child;
  else if (b[parent].nLeft == entry)
    b[parent].nLeft = static_cast<int16_t>(child);
  else
    b[parent].nRight = static_cast<int16_t>(child);
  b[child].nLeft = static_cast<int16_t>(entry);
  b[entry].nParent = static_cast<int16_t>(child);
}

void CRemoteHeap::rotateRight(int entry, int& root) {
  SBlock* b = m_poBlocks;
  int child = b[entry].nLeft;
  if (child == 0) return;
  b[entry].nLeft = b[child].nRight;
  if (b[child].nRight != 0) b[b[child].nRight].nParent = static_cast<int16_t>(entry);
  int parent = b[entry].nParent;
  b[child].nParent = static_cast<int16_t>(parent);
  if (parent == 0)
    root = child;
  else if (b[parent].nRight == entry)
    b[parent].nRight = static_cast<int16_t>(child);
  else
    b[parent].nLeft = static_cast<int16_t>(child);
  b[child].nRight = static_cast<int16_t>(entry);
  b[entry].nParent = static_cast<int16_t>(child);
}

void CRemoteHeap::insertBlockIntoBinaryTree(int entry) {
  SBlock* b = m_poBlocks;
  int& root = m_nFreeRoot;
  b[entry].nLeft = b[entry].nRight = 0;
  if (root == 0) {
    root = entry;
    b[entry].nParent = 0;
    b[entry].nColour = kBlack;
    return;
  }
  // The key is the size word, free bit and all (every free block has it).
  uint32_t key = static_cast<uint32_t>(b[entry].nSize);
  int parent = 0;
  for (int at = root; at != 0;) {
    parent = at;
    int left = b[at].nLeft;
    int right = b[at].nRight;
    at = key < static_cast<uint32_t>(b[at].nSize) ? left : right;
  }
  b[entry].nParent = static_cast<int16_t>(parent);
  if (key < static_cast<uint32_t>(b[parent].nSize))
    b[parent].nLeft = static_cast<int16_t>(entry);
  else
    b[parent].nRight = static_cast<int16_t>(entry);
  b[entry].nColour = kRed;
  fixAfterInsert(entry, root);
}

void CRemoteHeap::fixAfterInsert(int entry, int& root) {
  SBlock* b = m_poBlocks;
  while (b[b[entry].nParent].nColour == kRed) {
    int parent = b[entry].nParent;
    int grand = b[parent].nParent;
    bool bParentLeft = b[grand].nLeft == parent;
    int uncle = bParentLeft ? b[grand].nRight : b[grand].nLeft;
    if (b[uncle].nColour == kRed) {
      b[parent].nColour = kBlack;
      b[uncle].nColour = kBlack;
      b[grand].nColour = kRed;
      entry = grand;
      continue;
    }
    if (bParentLeft && entry == b[parent].nRight) {
      entry = parent;
      rotateLeft(entry, root);
    } else if (!bParentLeft && entry == b[parent].nLeft) {
      entry = parent;
      rotateRight(entry, root);
    }
    parent = b[entry].nParent;
    grand = b[parent].nParent;
    b[parent].nColour = kBlack;
    b[grand].nColour = kRed;
    if (bParentLeft)
      rotateRight(grand, root);
    else
      rotateLeft(grand, root);
  }
  b[root].nColour = kBlack;
}

void CRemoteHeap::deleteBlockFromBinaryTree(int entry, int& root) {
  SBlock* b = m_poBlocks;
  // Puts `with` in the place of `at` under at's parent; the sentinel's parent link is set
  // too, which the fix-up relies on.
  auto transplant = [&](int at, int with) {
    int parent = b[at].nParent;
    if (parent == 0)
      root = with;
    else if (b[parent].nLeft == at)
      b[parent].nLeft = static_cast<int16_t>(with);
    else
      b[parent].nRight = static_cast<int16_t>(with);
    b[with].nParent = static_cast<int16_t>(parent);
  };
  int spliced = entry;
  int16_t splicedColour = b[spliced].nColour;
  int x;
  if (b[entry].nLeft == 0) {
    x = b[entry].nRight;
    transplant(entry, x);
  } else if (b[entry].nRight == 0) {
    x = b[entry].nLeft;
    transplant(entry, x);
  } else {
    spliced = b[entry].nRight;
    while (b[spliced].nLeft != 0) spliced = b[spliced].nLeft;
    splicedColour = b[spliced].nColour;
    x = b[spliced].nRight;
    if (b[spliced].nParent == entry) {
      b[x].nParent = static_cast<int16_t>(spliced);
    } else {
      transplant(spliced, x);
      b[spliced].nRight = b[entry].nRight;
      b[b[spliced].nRight].nParent = static_cast<int16_t>(spliced);
    }
    transplant(entry, spliced);
    b[spliced].nLeft = b[entry].nLeft;
    b[b[spliced].nLeft].nParent = static_cast<int16_t>(spliced);
    b[spliced].nColour = b[entry].nColour;
  }
  if (splicedColour == kBlack) fixAfterDelete(x, root);
  b[entry].nParent = b[entry].nLeft = b[entry].nRight = 0;
  b[0] = SBlock{kNoAddress, 0, 0, 0, 0, 0, 0, kBlack};
}

void CRemoteHeap::fixAfterDelete(int x, int& root) {
  SBlock* b = m_poBlocks;
  while (x != root && b[x].nColour == kBlack) {
    int parent = b[x].nParent;
    bool bLeft = x == b[parent].nLeft;
    int w = bLeft ? b[parent].nRight : b[parent].nLeft;
    if (b[w].nColour == kRed) {
      b[w].nColour = kBlack;
      b[parent].nColour = kRed;
      if (bLeft)
        rotateLeft(parent, root);
      else
        rotateRight(parent, root);
      w = bLeft ? b[parent].nRight : b[parent].nLeft;
    }
    int nearChild = bLeft ? b[w].nLeft : b[w].nRight;
    int farChild = bLeft ? b[w].nRight : b[w].nLeft;
    if (b[nearChild].nColour == kBlack && b[farChild].nColour == kBlack) {
      b[w].nColour = kRed;
      x = parent;
      continue;
    }
    if (b[farChild].nColour == kBlack) {
      b[nearChild].nColour = kBlack;
      b[w].nColour = kRed;
      if (bLeft)
        rotateRight(w, root);
      else
        rotateLeft(w, root);
      w = bLeft ? b[parent].nRight : b[parent].nLeft;
      farChild = bLeft ? b[w].nRight : b[w].nLeft;
    }
    b[w].nColour = b[parent].nColour;
    b[parent].nColour = kBlack;
    b[farChild].nColour = kBlack;
    if (bLeft)
      rotateLeft(parent, root);
    else
      rotateRight(parent, root);
    x = root;
  }
  b[x].nColour = kBlack;
}
