/*
 * Keeps loaded subtitle sets in a fixed array so that several holders can share one set by name.
 * Used slots run without gaps from index 0 up to cacheUsedCount, which lookup and allocation rely
 * on. A set without holders stays available until removeUnused compacts the array, which
 * allocFromCache triggers when the array is full.
 */
#include "framework/subtitles/SubtitleCache.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Language.h"
#include "framework/subtitles/SubtitleSet.h"

#include <new>

CSubtitleSet* CSubtitleCache::cacheList[kMaxSets];
int CSubtitleCache::cacheUsedCount = 0;
bool CSubtitleCache::initted = false;
int CSubtitleCache::language = 0;

void CSubtitleCache::init() {
  // Pointers are cleared without deleting, so existing sets must go through kill first.
  for (int i = 0; i < kMaxSets; ++i) cacheList[i] = nullptr;
  cacheUsedCount = 0;
  initted = true;
  language = getCurrentLanguage();
}

void CSubtitleCache::kill() {
  for (int i = 0; i < kMaxSets; ++i) {
    // Holder counts are not consulted here, so instances must let go beforehand.
    delete cacheList[i];
    cacheList[i] = nullptr;
  }
  cacheUsedCount = 0;
  initted = false;
}

void CSubtitleCache::removeUnused(bool bFlag) {
  if (!initted) return;
  int kept = 0;
  for (int i = 0; i < kMaxSets; ++i) {
    CSubtitleSet* set = cacheList[i];
    cacheList[i] = nullptr;
    if (!set) continue;
    if (set->m_refCount == 0) {
      delete set;
      continue;
    }
    // With sets A, B, C and B unheld, C moves from slot 2 to 1 and its m_cacheSlot follows. Only
    // array entries move, so holders' pointers stay valid.
    set->m_cacheSlot = kept;
    cacheList[kept++] = set;
  }
  cacheUsedCount = kept;
}

CSubtitleSet* CSubtitleCache::allocFromCache(String& error) {
  if (cacheUsedCount >= kMaxSets) removeUnused(false);
  if (cacheUsedCount >= kMaxSets) {
    error.printf("Subtitle cache full. The cache can store a maximum of %d files.", kMaxSets);
    return nullptr;
  }
  CSubtitleSet*& slot = cacheList[cacheUsedCount];
  if (!slot) slot = new (std::nothrow) CSubtitleSet;
  if (!slot) {
    error.printf("Subtitle cache full. The cache can store a maximum of %d files.", kMaxSets);
    return nullptr;
  }
  slot->m_cacheSlot = cacheUsedCount;
  // The caller must raise the count to keep the set through the next compaction.
  slot->m_refCount = 0;
  ++cacheUsedCount;
  return slot;
}

CSubtitleSet* CSubtitleCache::find(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < cacheUsedCount; ++i)
    if (cacheList[i] && !cacheList[i]->m_name.isEmpty() && __qev_stricmp(cacheList[i]->m_name, name) == 0)
      return cacheList[i];
  return nullptr;
}

void CSubtitleCache::packageHandler__sub(int tag, const char* chunkName, CInStream& stream) {
  if (!chunkName) chunkName = "";
  if (find(chunkName)) return;
  DynamicString error;
  CSubtitleSet* set = allocFromCache(error);
  if (!set) GTFO("Can't load %s - %s", chunkName, static_cast<const char*>(error));
  if (!set->loadBinary(stream, error))
    GTFO("Subtitle '%s' in package is corrupt.  %s", chunkName, static_cast<const char*>(error));
  // Named last because loadBinary clears the name.
  set->setName(chunkName);
}
