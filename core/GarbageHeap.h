// A compactable heap over an address range the owner provides. The bookkeeping, kept apart
// from the range, is a small table of blocks listed in address order, with the free ones
// indexed by size and the used ones hashed by address, so that no operation walks or
// shifts the table. garbageCollect slides every block in use down over the free gaps,
// moving its contents and telling the owner each move, so that all free space becomes one
// block at the end of the range.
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
  // with a table of at most maxBlocks blocks (some 28 to 44 bytes each) taken from MEM1
  // (tableKind 1), MEM2 (2) or global new (any other value). Discards whatever the heap
  // held before. Fatal "out of memory" when the table cannot be made, fatal on arguments
  // that describe no range.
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

  // A block: its offset from the base and its size, with kFreeBit set while free, on a
  // list in address order. Entries stay where they are, so no operation shifts the table.
  // Free entries are also in an index by size, then offset: one treap per size class
  // (four bits of size below the leading one), so each walk stays short; spare entries
  // chain through m_nNext.
  struct SEntry {
    uint32_t m_nOffset;
    uint32_t m_nSize;
    int32_t m_nNext;
    int32_t m_nPrev;
    int32_t m_nLeft;
    int32_t m_nRight;
    int32_t m_nParent;
  };

  CGarbageHeap(const CGarbageHeap&) = delete;
  CGarbageHeap& operator=(const CGarbageHeap&) = delete;

  void releaseTable();
  // The index-th block in address order (sequential reads are constant time each).
  int entryAt(int index) const;
  bool isFree(int index) const;
  int sizeOf(int index) const;
  unsigned long addressOf(int index) const;
  bool isFreeEntry(int entry) const;
  uint32_t sizeOfEntry(int entry) const;
  int takeEntry(uint32_t offset, uint32_t sizeAndFlag, int after);
  void dropEntry(int entry);
  void poisonFreeBlocks() const;

  static const int kSizeClasses = 448;
  static const int kSizeClassWords = (kSizeClasses + 63) / 64;
  static int sizeClassOf(uint32_t size);
  void clearFreeIndex();
  void indexFreeBlock(int entry);
  void unindexFreeBlock(int entry);
  int findBestFreeBlock(uint32_t size) const;
  int findBestInClass(int sizeClass, uint32_t size) const;

  // Blocks in use by offset (see OffsetHash.h), each slot entry + 1, at least twice as
  // many slots as entries.
  int findUsedBlock(uint32_t offset) const;
  void insertUsedBlock(int entry);
  void removeUsedBlock(int entry);
  void rebuildIndexes();

  int m_nAlignment;
  int m_nCapacity;
  int m_nCount;
  unsigned long m_nBase;
  int m_nSize;
  int m_nTableKind;
  SEntry* m_poTable;
  int32_t* m_pnUsedHash;
  uint32_t m_nUsedHashMask;
  int m_nFirst;
  int m_nLast;
  int m_nSpare;
  // The treap root of each size class (kNoEntry when it has no free block), and a bit per
  // class that has one.
  int32_t m_anClassRoot[kSizeClasses];
  uint64_t m_anClassBits[kSizeClassWords];
  mutable int m_nCursorIndex;  // entryAt's last answer
  mutable int m_nCursorEntry;
};
