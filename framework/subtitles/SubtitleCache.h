// The shared subtitle sets: 32 slots filled from the front, each set counting the
// instances that hold it. Sets come from files (through instances) or from package
// chunks tagged "_sub", and go at the first compaction after nobody holds them.
#pragma once

#include "core/String.h"

class CInStream;
class CSubtitleSet;

class CSubtitleCache {
 public:
  static const int kMaxSets = 32;

  // Empty, initialised, with the game's current language as the one whose texts sets keep.
  static void init();
  // Every set deleted; not initialised.
  static void kill();
  // When initialised: deletes the sets nobody holds and moves the others to the front.
  static void removeUnused(bool bFlag);
  // A new empty set in the next slot, compacting a full cache first; null with
  // "Subtitle cache full. The cache can store a maximum of %d files." when none is free.
  static CSubtitleSet* allocFromCache(String& error);
  // The cached set of that name (letter case ignored), or null.
  static CSubtitleSet* find(const char* name);
  // A "_sub" chunk: a set of a name not yet cached is read and kept with no holder; a
  // full cache or a corrupt chunk is fatal.
  static void packageHandler__sub(int tag, const char* chunkName, CInStream& stream);

  static CSubtitleSet* cacheList[kMaxSets];
  static int cacheUsedCount;
  static bool initted;
  static int language;
};
