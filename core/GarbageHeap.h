// A compactable heap over an address range the owner provides. The bookkeeping is a small
// table of blocks sorted by address, with an index of the free blocks by size, kept apart
// from the range. garbageCollect slides every
// block in use down over the free gaps, moving its contents and telling the owner each
// move, so that all free space becomes one block at the end of the range.
//
// The range must be memory the owner holds for the heap's whole life: compaction moves
// its bytes, and the test build marks its free bytes for AddressSanitizer until kill.
// Addresses handed out stay valid until the block is freed or a compaction moves it. No
// lock: an owner uses its heap from one thread at a time.
#pragma once

#include <cstdint>

class CGarbageHeap {
 public:
  CGarbageHeap();
  virtual ~CGarbageHeap();

  // Manages size bytes from base (not 0), every request raised to a multiple of alignment,
  // with a table of at most maxBlocks blocks taken from MEM1 (tableKind 1), MEM2 (2) or
  // global new (any other value). Discards whatever the heap held before. Fatal "out of
  // memory" when the table cannot be made, fatal on arguments that describe no range.
  virtual void init(unsigned long base, int size, int alignment, int maxBlocks, int tableKind);
  // Releases the table; the heap is empty again.
  virtual void kill();

  // The address of a block of at least size bytes, or 0 when none fits (including when the
  // only fitting block would need one more table entry than the table holds).
  virtual unsigned long allocMemory(int size);
  // Frees the block starting at address; 0, and addresses that start no block in use, are
  // ignored.
  virtual void freeMemory(unsigned long address);
  virtual int totalFreeBytes() const;
  // Packs every block in use towards the base in its former order, moving its contents,
  // and calls callback(newAddress, oldAddress) after each move (a block may move more than
  // once; only the last address is valid afterwards). Needs no spare table entry. The
  // callback may be null.
  virtual void garbageCollect(void (*callback)(unsigned long newAddress, unsigned long oldAddress));

 private:
  friend class CGarbageHeapInspector;  // tests read the table

  // A block: its offset from the base and its size, with kFreeBit set while free.
  struct SEntry {
    uint32_t m_nOffset;
    uint32_t m_nSize;
  };

  CGarbageHeap(const CGarbageHeap&) = delete;
  CGarbageHeap& operator=(const CGarbageHeap&) = delete;

  void releaseTable();
  bool isFree(int index) const;
  int sizeOf(int index) const;
  unsigned long addressOf(int index) const;
  int findBlock(unsigned long address) const;
  void insertEntry(int index, uint32_t offset, uint32_t sizeAndFlag);
  void removeEntry(int index);
  void poisonFreeBlocks() const;

  // The free blocks ordered by size, then offset: a treap over a pool of nodes that lies
  // in the table's memory after the entries.
  struct SFreeNode {
    uint32_t m_nOffset;
    uint32_t m_nSize;
    int32_t m_nLeft;   // also the next spare node
    int32_t m_nRight;
  };
  void clearFreeIndex();
  void indexFreeBlock(uint32_t offset, uint32_t size);
  void unindexFreeBlock(uint32_t offset, uint32_t size);
  int findBestFreeBlock(uint32_t size) const;

  int m_nAlignment;
  int m_nCapacity;
  int m_nCount;
  unsigned long m_nBase;
  int m_nSize;
  int m_nTableKind;
  SEntry* m_poTable;
  SFreeNode* m_poNodes;
  int m_nFreeRoot;
  int m_nSpareNode;
};
