// The kit's heaps. GSystem::Init creates the global heap over the program's system
// allocator; every other heap is a child of it (a movie's load data, a movie view's
// objects). A heap keeps its blocks on a list, so what is still allocated when it should
// be empty can be reported, and counts its bytes against an optional limit. Blocks are
// taken from the system allocator one by one: nothing is cached, so there is never
// cached memory to give back.
//
// One lock serves every heap: the kit may be driven from more than one thread, one at a
// time.
#pragma once

#include "kits/vectorui/GTypes.h"

class GSysAllocBase;

class GMemoryHeap {
 public:
  // How a heap is set up. Minimum alignment and limit are obeyed; the granularity,
  // reserve and threshold describe how a heap would take memory in larger pieces and are
  // kept for the reports only.
  struct HeapDesc {
    unsigned Flags;
    UPInt MinAlign;
    UPInt Granularity;
    UPInt Reserve;
    UPInt Threshold;
    UPInt Limit;  // bytes; 0 for none
    UPInt HeapId;
    UPInt Arena;
    HeapDesc(unsigned flags = 0, UPInt minAlign = 16, UPInt granularity = 0x2000, UPInt reserve = 0x2000,
             UPInt threshold = ~UPInt(0), UPInt limit = 0, UPInt heapId = 0, UPInt arena = 0)
        : Flags(flags), MinAlign(minAlign), Granularity(granularity), Reserve(reserve), Threshold(threshold),
          Limit(limit), HeapId(heapId), Arena(arena) {}
  };
  enum MemReportType { MemReportBrief, MemReportFull };
  static const int kMaxNameLength = 31;

  // A block of size bytes (at least the heap's minimum alignment); null when the system
  // allocator has no room or the heap's limit would be passed. The tag names the kind of
  // block in leak reports (a string that lives for the whole program).
  void* Alloc(UPInt size, UPInt align = 16, const char* tag = nullptr);
  // Frees a block of any kit heap; null is ignored.
  static void Free(void* block);
  // The heap that owns a block, or null for null.
  static GMemoryHeap* GetHeapOfBlock(const void* block);

  // A child heap, owned by the caller until Release; its blocks keep it alive after that.
  // Null when there is no room for it.
  GMemoryHeap* CreateHeap(const char* name, const HeapDesc& desc);
  void Release();

  const char* GetName() const { return m_szName; }
  const HeapDesc& GetDesc() const { return m_oDesc; }
  GMemoryHeap* GetParent() const { return m_poParent; }
  // Bytes of this heap's blocks (with their bookkeeping), without and with its children.
  UPInt GetUsedSpace() const;
  UPInt GetTotalUsedSpace() const;
  unsigned GetBlockCount() const;

  // Gives back cached memory to the system allocator: this kit caches none, so 0.
  UPInt ReleaseCachedMem();
  // Reports every block still allocated in this heap and its children (kit log lines,
  // see GSystem.h); true when there was any.
  bool DumpMemoryLeaks();
  // A text report of this heap and its children into the buffer (always terminated);
  // the characters written.
  UPInt MemReport(char* buffer, UPInt bufferSize, MemReportType type) const;

 public:
  struct SBlockHeader;

 private:
  friend class GSystem;

  GMemoryHeap(GSysAllocBase* sysAlloc, GMemoryHeap* parent, const char* name, const HeapDesc& desc);
  static GMemoryHeap* createRoot(GSysAllocBase* sysAlloc, const HeapDesc& desc);
  static bool startGlobal(GSysAllocBase* sysAlloc, const HeapDesc& desc);
  // True when the global heap was empty and is gone; false when it stays for its report.
  static bool stopGlobal();
  static bool globalRunning();
  // Frees the heap object itself once its owner and its blocks have all let go.
  void destroyIfUnused();
  bool hasNothing() const { return m_poFirstBlock == nullptr && m_poFirstChild == nullptr; }
  void reportLeaks(int depth, int& count);
  UPInt usedWithChildren() const;
  void appendReport(char* buffer, UPInt size, UPInt& at, int depth, MemReportType type) const;

  GSysAllocBase* m_poSysAlloc;
  GMemoryHeap* m_poParent;
  GMemoryHeap* m_poFirstChild;
  GMemoryHeap* m_poNextSibling;
  SBlockHeader* m_poFirstBlock;
  HeapDesc m_oDesc;
  UPInt m_nUsed;
  unsigned m_nBlocks;
  bool m_bOwnerReleased;
  char m_szName[kMaxNameLength + 1];
};

// The global heap and shortcuts into it.
class GMemory {
 public:
  // Null before GSystem::Init and after GSystem::Destroy.
  static GMemoryHeap* GetGlobalHeap();
  static void* Alloc(UPInt size, const char* tag = nullptr);
  static void* AllocInHeap(GMemoryHeap* heap, UPInt size, const char* tag = nullptr);
  static void Free(void* block) { GMemoryHeap::Free(block); }
};
