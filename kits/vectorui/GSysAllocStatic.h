// The kit's system allocators: the interface through which the kit's heaps take memory,
// and the static allocator that serves it from arenas the program hands over.
#pragma once

#include "kits/vectorui/GTypes.h"

class GSysAllocBase {
 public:
  virtual ~GSysAllocBase() {}
  // A block of at least size bytes aligned to align (a power of two); null when none fits.
  virtual void* Alloc(UPInt size, UPInt align) = 0;
  // Gives back a block with the size and alignment it was asked with; false when the
  // block is not this allocator's.
  virtual bool Free(void* block, UPInt size, UPInt align) = 0;
  // Grows or shrinks a block where it lies; false (nothing changed) when it cannot.
  virtual bool ReallocInPlace(void* block, UPInt oldSize, UPInt newSize, UPInt align) = 0;
  // Bytes handed out and not yet given back.
  virtual UPInt GetUsedSpace() const = 0;
};

// First fit over up to four arenas, blocks rounded to 16 bytes, free blocks kept in
// address order and merged with their neighbours. The arenas stay the caller's. In the
// sanitizer build the free space is marked for AddressSanitizer.
class GSysAllocStatic : public GSysAllocBase {
 public:
  static const int kMaxSegments = 4;
  static const UPInt kGranule = 16;

  GSysAllocStatic();
  // Up to two arenas at once; a null or empty one is skipped.
  GSysAllocStatic(void* mem1, UPInt size1, void* mem2 = nullptr, UPInt size2 = 0);
  ~GSysAllocStatic() override;

  // Adds an arena; false when four are held already or it is too small to use.
  bool AddMemSegment(void* mem, UPInt size);

  void* Alloc(UPInt size, UPInt align) override;
  bool Free(void* block, UPInt size, UPInt align) override;
  bool ReallocInPlace(void* block, UPInt oldSize, UPInt newSize, UPInt align) override;
  UPInt GetUsedSpace() const override { return m_nUsed; }
  UPInt GetTotalSpace() const { return m_nTotal; }
  // The largest block Alloc could give now (16-byte alignment).
  UPInt GetLargestFreeBlock() const;

 private:
  struct SFreeNode {
    UPInt nSize;
    SFreeNode* poNext;
  };
  struct SSegment {
    UPInt nStart;
    UPInt nEnd;
  };

  bool ownsRange(UPInt start, UPInt size) const;
  bool insertFree(UPInt start, UPInt size);
  void unlinkAfter(SFreeNode* prev, SFreeNode* next);

  SSegment m_aoSegments[kMaxSegments];
  int m_nSegments;
  SFreeNode* m_poFree;
  UPInt m_nUsed;
  UPInt m_nTotal;
};
