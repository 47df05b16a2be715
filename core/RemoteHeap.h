// An allocator for an address range whose memory it never touches: its bookkeeping is a
// table of block records from the general heap, so the range may hold anything (string
// bodies, codec buffers, memory the processor should not read). Best fit through a
// red-black tree of free blocks by size; freeing finds the block through a hash table of
// used blocks by address and merges it with free neighbours. No lock: each owner guards
// its own.
#pragma once

#include <cstdint>

class CRemoteHeap {
 public:
  constexpr CRemoteHeap()
      : m_nAlignment(1), m_nEntries(0), m_nBase(0), m_nSize(0), m_poBlocks(nullptr), m_nFirstBlock(-1),
        m_nSpareHead(-1), m_nUsedBytes(0), m_nUsedBlocks(0), m_nFreeBytes(0), m_nFreeBlocks(0),
        m_nSpareEntries(0), m_nFreeRoot(0), m_pnUsedHash(nullptr), m_nUsedHashMask(0) {}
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
  // One table entry. Block addresses are kept as 32-bit offsets from the base, so the
  // range may lie anywhere in the host's address space.
  struct SBlock {
    uint32_t nAddress;  // offset from the base; all ones for a spare entry
    int32_t nSize;      // bit 31 set while free
    int16_t nNext;      // address order; the next spare entry on the spare list
    int16_t nPrev;
    int16_t nParent;
    int16_t nLeft;
    int16_t nRight;
    int16_t nColour;    // 1 red, 0 black
  };

  int findSmallestFreeBlock(int size) const;
  void insertBlockIntoBinaryTree(int entry);
  void deleteBlockFromBinaryTree(int entry, int& root);
  void deleteFreeBlock(int entry);
  void rotateLeft(int entry, int& root);
  void rotateRight(int entry, int& root);
  void fixAfterInsert(int entry, int& root);
  void fixAfterDelete(int x, int& root);
  int findUsedBlock(uint32_t offset) const;
  void insertUsedBlock(int entry);
  void removeUsedBlock(int entry);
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
  int m_nFreeRoot;
  // Used blocks by address (see OffsetHash.h), each slot an entry (never the sentinel 0),
  // at least twice as many slots as table entries.
  int16_t* m_pnUsedHash;
  uint32_t m_nUsedHashMask;
};
