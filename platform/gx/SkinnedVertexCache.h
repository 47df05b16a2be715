// The skinned-vertex cache: transformed vertices of skinned packets, kept from the draw
// that made them until the graphics processor has finished that frame, so that the passes
// of one frame share them. Its blocks come from a remote heap over memory of its own.
#pragma once

#include <cstdint>

struct SSkeletalRenderCacheEntry {
  int nFrame;
  unsigned long nBlock;  // 0: the entry is free
  int nKey;
  const void* poData;    // the packet's data block
};

const int kNumSkeletalCacheEntries = 512;
const int kSkeletalHeapSize = 2359296;
const int kMaxSkeletalBytesPerFrame = 1769472;

// Allocates the cache memory (fatal "Out of memory") and sets the heap up over it.
void initSkeletalRenderCache();
void killSkeletalRenderCache();
// Frees nothing: forgets every entry and the frame's byte count.
void clearSkeletalRenderCache();
// A new entry of size bytes for this frame, or null (key 0, the frame's budget spent, no
// free entry, no room in the heap).
SSkeletalRenderCacheEntry* addSkeletalRenderCacheEntry(int key, const void* data, int size);
// The entry holding this frame's vertices of the packet under the key, or null.
SSkeletalRenderCacheEntry* findSkeletalRenderCacheEntry(int key, const void* data, int frame);
// Gives back the blocks of every entry of a frame at or before lastFrameRendered; the
// frame's byte count starts again.
void ageSkeletalRenderCache(int lastFrameRendered);
int skeletalRenderCacheEntriesInUse();
int skeletalRenderCacheFrameLoad();
