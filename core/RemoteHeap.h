// An allocator for an address range whose memory it never touches: its bookkeeping is a
// table of block records from the general heap, so the range may hold anything (string
// bodies, codec buffers, memory the processor should not read). Best fit through a
// red-black tree of free blocks by size; freeing finds the block through a hash table of
// used blocks by address and merges it with free neighbours. No lock: each owner guards
// its own.
//
// Which of two equal free blocks is handed out follows the tree's shape (the first met on
// the search path from the root), so the tree is kept exactly as the textbook keeps it.
// What is cheaper is finding a way through it: the free blocks are also threaded in the
// tree's order, and the small sizes are indexed by a bitmap with the first and last free
// block of each, so a search and every insertion know their place without walking down
// from the root (a tie is settled going up from the last block of the size).
#pragma once

#include <cstdint>

class CRemoteHeap {
 public:
  constexpr CRemoteHeap()
      : m_nAlignment(1), m_nEntries(0), m_nBase(0), m_nSize(0), m_poBlocks(nullptr), m_nFirstBlock(-1),
        m_nSpareHead(-1), m_nUsedBytes(0), m_nUsedBlocks(0), m_nFreeBytes(0), m_nFreeBlocks(0),
        m_nSpareEntries(0), m_poNodes(nullptr), m_nLargeFree(0), m_poSizes(nullptr), m_pnSizeBits(nullptr),
        m_pnSizeWords(nullptr), m_nSizeClasses(0), m_nSizeShift(0), m_pnUsedHash(nullptr), m_nUsedHashMask(0) {}
  ~CRemoteHeap();
  CRemoteHeap(const CRemoteHeap&) = delete;
  CRemoteHeap& operator=(const CRemoteHeap&) = delete;

  // Manages [base, base + size) with blocks rounded up to alignment and at most maxBlocks
  // blocks (1 to 32,766), free and used together. Discards any earlier state. No table
  // memory is fatal; so is a block count the table cannot index.
  void init(unsigned long base, int size, int alignment, int maxBlocks);
  // Every block is returned at once; addresses handed out before are invalid.
  void reset();
  void kill();

  // The address of a block of at least size bytes, or 0 when none fits or the table has
  // no entry left for the split (the chosen block then stays free).
  unsigned long allocMemory(int size);
  // Returns the block that starts at address; any other address is ignored.
  void freeMemory(unsigned long address);
  // True when a block in use starts at address.
  bool isBlockInUse(unsigned long address) const;

  int getUsedBytes() const { return m_nUsedBytes; }
  int getUsedBlocks() const { return m_nUsedBlocks; }
  int getFreeBytes() const { return m_nFreeBytes; }
  int getFreeBlocks() const { return m_nFreeBlocks; }
  int getSpareEntries() const { return m_nSpareEntries; }

 private:
  // Where a block lies, kept apart from the tree so that the tree's walks read only the
  // tree. Block addresses are 32-bit offsets from the base, so the range may lie anywhere
  // in the host's address space.
  struct SBlock {
    uint32_t nAddress;  // offset from the base; all ones for a spare entry
    int16_t nNext;      // address order; the next spare entry on the spare list
    int16_t nPrev;
  };
  // A block's size and, while it is free, its place in the free tree and in the tree's
  // order (its in-order neighbours). One entry per block, the same index as its SBlock.
  struct SNode {
    int32_t nSize;  // bit 31 set while free
    int16_t nParent;
    int16_t nChild[2];  // left, right
    int16_t nOrder[2];  // the free blocks before and after it in the tree's order (kLess, kMore)
    int16_t nColour;    // 1 red, 0 black
  };
  enum { kLess = 0, kMore = 1 };
  // The free blocks of one small size: the first and last in the tree's order (0 when none).
  struct SSizeClass {
    int16_t nFirst;
    int16_t nLast;
  };

  int findSmallestFreeBlock(int size) const;
  int firstFitOnSearchPath(int size) const;
  int highestOfItsSize(int last) const;
  void insertBlockIntoBinaryTree(int entry);
  void deleteBlockFromBinaryTree(int entry);
  void deleteFreeBlock(int entry);
  void rotateUp(int entry);
  void replaceInParent(int at, int with);
  void fixAfterInsert(int entry);
  void fixAfterDelete(int x);
  int lastFreeBlockAtMost(int size, int sizeClass) const;
  int sizeClassOf(int size) const;
  int sizeClassAtLeast(int sizeClass) const;
  int sizeClassAtMost(int sizeClass) const;
  void addToSizeClass(int entry, int sizeClass);
  void removeFromSizeClass(int entry);
  int findUsedBlock(uint32_t offset) const;
  void insertUsedBlock(int entry);
  int takeUsedBlock(uint32_t offset);
  int takeSpareEntry();

  int m_nAlignment;
  int m_nEntries;
  unsigned long m_nBase;
  int m_nSize;
  SBlock* m_poBlocks;
  int m_nFirstBlock;
  int m_nSpareHead;
  int m_nUsedBytes;
  int m_nUsedBlocks;
  int m_nFreeBytes;
  int m_nFreeBlocks;
  int m_nSpareEntries;
  // Entry 0 is the free tree's sentinel: its left link is the root.
  SNode* m_poNodes;
  // Free blocks too large for a size class; they come after every classed one in order.
  int m_nLargeFree;
  // Size class c holds the free blocks of exactly c << m_nSizeShift bytes; a set bit of
  // m_pnSizeBits marks a class with blocks, a set bit of m_pnSizeWords a word of
  // m_pnSizeBits with any. The shift is the alignment's when it divides every block size.
  SSizeClass* m_poSizes;
  uint64_t* m_pnSizeBits;
  uint64_t* m_pnSizeWords;
  int m_nSizeClasses;
  int m_nSizeShift;
  // Used blocks by address (see OffsetHash.h), each slot an entry (never the sentinel 0),
  // at least twice as many slots as table entries.
  int16_t* m_pnUsedHash;
  uint32_t m_nUsedHashMask;
};
