#include "kits/vectorui/GSystem.h"

#include "kits/vectorui/GFxValue.h"
#include "kits/vectorui/VuiHostRecords.h"
#include "kits/vectorui/VuiMovie.h"
#include "sdk/os/OS.h"

#include <cstdarg>
#include <cstdio>

namespace {

GSysAllocBase* s_poSysAlloc = nullptr;

}  // namespace

bool GSystem::Init(const GMemoryHeap::HeapDesc& rootHeapDesc, GSysAllocBase* sysAlloc) {
  if (sysAlloc == nullptr || GMemoryHeap::globalRunning()) return false;
  if (!GMemoryHeap::startGlobal(sysAlloc, rootHeapDesc)) return false;
  s_poSysAlloc = sysAlloc;
  return true;
}

void GSystem::Destroy() {
  if (!GMemoryHeap::globalRunning()) return;
  // Values must be gone before the memory they point into; one that is not is reported
  // and emptied here, so it cannot reach that memory later.
  GFxValue::releaseAllLive();
  // Circles of objects no one reaches go too: what stays is what the program leaked.
  vuiCollectGarbage();
  GMemoryHeap::stopGlobal();
  s_poSysAlloc = nullptr;
}

bool GSystem::IsInitialized() { return GMemoryHeap::globalRunning(); }

GSysAllocBase* GSystem::GetSysAlloc() { return s_poSysAlloc; }

void GSystem::Report(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  OSReport("%s\n", line);
  vuiHostNoteSystemReport(line);
}
