/*
 * Holds the loaded clips in a table whose used entries lie packed at the front, below
 * cacheUsedCount. A clip enters by load or from a package chunk: both look the name up first, take
 * the next slot through allocFromCache, read the data and then offer the clip to the cached
 * skeletons. Dropping a reference only lowers a count; removeUnused does the freeing and closes
 * the gaps, which changes the m_cacheIndex of the clips that move.
 */
#include "anim/SkeletalAnimationFileCache.h"

#include "anim/SkeletalAnimationFile.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/SkeletalCacheReport.h"
#include "anim/SkeletonCache.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "io/OutStream.h"

#include <cstdio>
#include <new>

CSkeletalAnimationFile* CSkeletalAnimationFileCache::cacheList[kMaxFiles] = {};
int CSkeletalAnimationFileCache::cacheUsedCount = 0;
bool CSkeletalAnimationFileCache::initted = false;

CSkeletalAnimationFile* CSkeletalAnimationFileCache::findByName(const char* name) {
  const int slot = findCachedName(cacheList, cacheUsedCount, name);
  return slot >= 0 ? cacheList[slot] : nullptr;
}

CSkeletalAnimationFile* CSkeletalAnimationFileCache::load(const char* name, String& error, CStrList& warnings) {
  CSkeletalAnimationFile* file = findByName(name);
  if (file) {
    ++file->m_refCount;
    return file;
  }
  file = allocFromCache(error);
  if (!file) return nullptr;
  // The reference is taken before reading and survives it, as the file's clear() does not touch
  // the count. A failed read drops it again before the slot is given back.
  ++file->m_refCount;
  if (!file->loadBinary(name, error)) {
    --file->m_refCount;
    releaseFailedCacheSlot(cacheList, cacheUsedCount, file);
    return nullptr;
  }
  // Only a newly read file is announced; one found in the table returned earlier.
  notifySkeletons(file);
  return file;
}

CSkeletalAnimationFile* CSkeletalAnimationFileCache::allocFromCache(String& error) {
  const char* full = "Animation file cache full. The cache can store a maximum of %d files.\n";
  if (cacheUsedCount >= kMaxFiles) {
    error.printf(full, kMaxFiles);
    return nullptr;
  }
  // A slot past the used count may still hold an object, which is then reused instead of
  // allocated. The clear() below brings an old and a new object to the same state.
  if (!cacheList[cacheUsedCount]) cacheList[cacheUsedCount] = new (std::nothrow) CSkeletalAnimationFile;
  CSkeletalAnimationFile* file = cacheList[cacheUsedCount];
  if (!file) {
    error.printf(full, kMaxFiles);
    return nullptr;
  }
  file->clear();
  // With 12 files in use the new one gets index 12 and the count becomes 13. Index and reference
  // count are set here because clear() leaves both as they were.
  file->m_cacheIndex = cacheUsedCount++;
  file->m_refCount = 0;
  return file;
}

void CSkeletalAnimationFileCache::addReference(CSkeletalAnimationFile* file) {
  if (!file) GTFO("CSkeletalAnimationFileCache::addReference - can't add reference to NULL animation!");
  ++file->m_refCount;
}

void CSkeletalAnimationFileCache::removeReference(CSkeletalAnimationFile* file) {
  // At a count of 0 the file stays in the table, and load can pick it up again without reading
  // until removeUnused runs.
  if (file) --file->m_refCount;
}

void CSkeletalAnimationFileCache::removeUnused(bool) {
  if (!initted) return;
  const int count = cacheUsedCount;
  cacheUsedCount = 0;
  for (int i = 0; i < count; ++i) {
    CSkeletalAnimationFile* file = cacheList[i];
    // The slot is emptied before the file is stored again further forward. Otherwise a moved file
    // would also remain past the used count, where allocFromCache would clear and reuse it while
    // still referenced.
    cacheList[i] = nullptr;
    if (!file) continue;
    if (file->m_refCount == 0) {
      delete file;
      continue;
    }
    // For reference counts 1, 0, 2 the third file moves from index 2 to 1. Pointers to kept files
    // stay valid, but an index held across this call may not.
    file->m_cacheIndex = cacheUsedCount;
    cacheList[cacheUsedCount++] = file;
  }
}

void CSkeletalAnimationFileCache::notifySkeletons(CSkeletalAnimationFile* file) {
  for (int s = 0; s < CSkeletonCache::getUsedCount(); ++s) {
    const CSkeleton* skeleton = CSkeletonCache::getEntry(s);
    if (!skeleton) continue;
    for (int a = 0; a < skeleton->getAnimationCount(); ++a)
      skeleton->getAnimation(a)->notifyAnimationFileCached(skeleton, file);
  }
}

void CSkeletalAnimationFileCache::memoryUsageReport(COutStream& out, bool bDetailed) {
  // Static to keep 1400 pointers off the stack; all calls share the array, so two reports must not
  // run at the same time.
  static CSkeletalAnimationFile* s_sorted[kMaxFiles];
  const int count = sortedReferencedEntries(cacheList, cacheUsedCount, s_sorted);
  if (bDetailed) {
    out.printf("%-70s%11s%11s%11s\n", "Animation", "overhead", "data", "total");
    out.printf("%-70s%11s%11s%11s\n", "---------", "--------", "----", "-----");
  }
  double overhead = 0.0, data = 0.0;
  for (int i = 0; i < count; ++i) {
    // Zeroed for each file because getStats adds to the key figures.
    SSkeletalAnimationFileStats stats = {};
    s_sorted[i]->getStats(&stats);
    if (bDetailed)
      out.printf("%-70s%10.2fK%10.2fK%10.2fK\n", s_sorted[i]->getName(), stats.m_objectBytes * kSkeletalReportKilo,
                 stats.m_keyDataBytes * kSkeletalReportKilo,
                 (static_cast<double>(stats.m_objectBytes) + stats.m_keyDataBytes) * kSkeletalReportKilo);
    overhead += stats.m_objectBytes;
    data += stats.m_keyDataBytes;
  }
  if (bDetailed) {
    char label[64];
    std::snprintf(label, sizeof label, "TOTAL for %d animations", count);
    out.printf("--------------\n");
    out.printf("%-70s%10.1fK%10.1fK%10.1fK\n\n", label, overhead * kSkeletalReportKilo, data * kSkeletalReportKilo,
               (overhead + data) * kSkeletalReportKilo);
  } else {
    out.printf("%d animations: %.1fK\n", count, (overhead + data) * kSkeletalReportKilo);
  }
}

void CSkeletalAnimationFileCache::packageHandler__ani(int, const char* name, CInStream& stream) {
  if (findByName(name)) return;
  DynamicString error;
  CSkeletalAnimationFile* file = allocFromCache(error);
  if (!file) GTFO("Can't load %s because animation file cache is full.  (Size is %d)", name, kMaxFiles);
  if (!file->loadStreamBinary(stream, error))
    GTFO("**ERROR** Failed to load animation %s from package.  %s", name, static_cast<const char*>(error));
  // The name is set after reading, which clears it, and before the skeletons are told, since their
  // nodes match files by name.
  file->setName(name);
  notifySkeletons(file);
}
