/*
 * Hands out blocks of a private remote heap through a fixed table of entries. An entry is taken
 * while its nBlock is nonzero. Adding stamps an entry with currentFrameNumber, finding matches
 * key, data pointer and frame together, and ageing gives finished frames' blocks back.
 * initSkeletalRenderCache must run first, because adding returns null while there is no heap
 * memory.
 */
#include "platform/gx/SkinnedVertexCache.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/RemoteHeap.h"
#include "platform/gx/GXBackEnd.h"

#include <cstring>

namespace {

SSkeletalRenderCacheEntry skeletalRenderCacheEntries[kNumSkeletalCacheEntries];
int lastEntryIndex = 0;
int currentFramesLoad = 0;
CRemoteHeap skeletalHeap;
void* skeletalHeapMemory = nullptr;

}  // namespace

void initSkeletalRenderCache() {
  if (skeletalHeapMemory == nullptr) {
    skeletalHeapMemory = ourMemAlign2(64, kSkeletalHeapSize);
    if (skeletalHeapMemory == nullptr) GTFO("Out of memory");
  }
  skeletalHeap.init(reinterpret_cast<unsigned long>(skeletalHeapMemory), kSkeletalHeapSize, 32,
                    kNumSkeletalCacheEntries);
  clearSkeletalRenderCache();
}

void killSkeletalRenderCache() {
  ourFree(skeletalHeapMemory);
  // The pointer is cleared before clearSkeletalRenderCache runs, so that it skips the reset of a
  // heap that has just been killed.
  skeletalHeapMemory = nullptr;
  skeletalHeap.kill();
  clearSkeletalRenderCache();
}

void clearSkeletalRenderCache() {
  memset(skeletalRenderCacheEntries, 0, sizeof skeletalRenderCacheEntries);
  lastEntryIndex = 0;
  currentFramesLoad = 0;
  if (skeletalHeapMemory != nullptr) skeletalHeap.reset();
}

SSkeletalRenderCacheEntry* addSkeletalRenderCacheEntry(int key, const void* data, int size) {
  // The load is tested before size is added, so the last block may pass the limit: at exactly
  // 1769472 bytes one more add is accepted, and the next one of that frame gets null.
  if (key == 0 || currentFramesLoad > kMaxSkeletalBytesPerFrame || skeletalHeapMemory == nullptr) return nullptr;
  int index = lastEntryIndex;
  int tries = 0;
  // The search starts at the entry used last and wraps from 511 to 0. It gives up after finding
  // all 512 entries taken.
  while (skeletalRenderCacheEntries[index].nBlock != 0) {
    if (++tries == kNumSkeletalCacheEntries) return nullptr;
    index = (index + 1) % kNumSkeletalCacheEntries;
  }
  lastEntryIndex = index;
  unsigned long block = skeletalHeap.allocMemory(size);
  if (block == 0) return nullptr;
  SSkeletalRenderCacheEntry& entry = skeletalRenderCacheEntries[index];
  entry.nFrame = static_cast<int>(currentFrameNumber);
  entry.nBlock = block;
  entry.nKey = key;
  entry.poData = data;
  currentFramesLoad += size;
  return &entry;
}

SSkeletalRenderCacheEntry* findSkeletalRenderCacheEntry(int key, const void* data, int frame) {
  if (key == 0) return nullptr;
  for (SSkeletalRenderCacheEntry& entry : skeletalRenderCacheEntries) {
    if (entry.nBlock != 0 && entry.nKey == key && entry.poData == data && entry.nFrame == frame) return &entry;
  }
  return nullptr;
}

void ageSkeletalRenderCache(int lastFrameRendered) {
  for (SSkeletalRenderCacheEntry& entry : skeletalRenderCacheEntries) {
    if (entry.nBlock == 0 || entry.nFrame > lastFrameRendered) continue;
    skeletalHeap.freeMemory(entry.nBlock);
    memset(&entry, 0, sizeof entry);
  }
  currentFramesLoad = 0;
}

int skeletalRenderCacheEntriesInUse() {
  int count = 0;
  for (const SSkeletalRenderCacheEntry& entry : skeletalRenderCacheEntries) count += entry.nBlock != 0;
  return count;
}

int skeletalRenderCacheFrameLoad() { return currentFramesLoad; }
