#include "io/codecs/CodecHeap.h"

#include "core/Heap.h"
#include "core/RemoteHeap.h"

#include <cstdint>

namespace {

// The console heap hands out 4-byte aligned blocks; on the host the objects placed here
// hold 8-byte pointers, so blocks keep the alignment the host's types need.
const int kCodecHeapAlignment = 16;
const int kCodecHeapMaxBlocks = 1024;

struct SCodeHeapKiller {
  ~SCodeHeapKiller();
};

CRemoteHeap codecHeap;
void* codecHeapMem = nullptr;
unsigned char codecHeapInitialized = 0;
SCodeHeapKiller heapKiller;

SCodeHeapKiller::~SCodeHeapKiller() {
  codecHeap.kill();
  if (codecHeapMem) {
    ourFree(codecHeapMem);
    codecHeapMem = nullptr;
  }
}

bool setUpCodecHeap() {
  if (codecHeapInitialized) return true;
  codecHeapMem = ourMalloc2(kCodecHeapSize);
  if (!codecHeapMem) return false;
  codecHeap.init(reinterpret_cast<uintptr_t>(codecHeapMem), kCodecHeapSize, kCodecHeapAlignment,
                 kCodecHeapMaxBlocks);
  codecHeapInitialized = 1;
  return true;
}

}  // namespace

void* codecAlloc(int size) {
  if (!setUpCodecHeap()) return nullptr;
  return reinterpret_cast<void*>(codecHeap.allocMemory(size));
}

void codecFree(void* block) {
  if (!block || !codecHeapInitialized) return;
  codecHeap.freeMemory(reinterpret_cast<uintptr_t>(block));
}

int codecHeapUsedBytes() {
  return codecHeapInitialized ? codecHeap.getUsedBytes() : 0;
}
