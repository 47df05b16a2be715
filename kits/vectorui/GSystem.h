// The kit's memory system: started with the program's system allocator before anything
// else of the kit is used, shut down after everything of the kit has been released.
#pragma once

#include "kits/vectorui/GMemoryHeap.h"

class GSystem {
 public:
  // Creates the global heap over the allocator (which the caller keeps and deletes after
  // Destroy); false when the kit is already running or the allocator cannot hold the heap.
  static bool Init(const GMemoryHeap::HeapDesc& rootHeapDesc, GSysAllocBase* sysAlloc);
  // Shuts the memory system down. Values still holding kit objects are reported (one line
  // each) and emptied. When blocks are left the global heap stays reachable through
  // GMemory::GetGlobalHeap until its DumpMemoryLeaks, which reports them and forgets it.
  static void Destroy();
  static bool IsInitialized();
  static GSysAllocBase* GetSysAlloc();

  // The kit's own reports (leaks, values alive at shut-down): one line each, to the
  // console's report output and to the host's record (GFxHost.h).
  static void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
