/*
 * Shares loaded skeletons by name and counts their users. A load hands out the entry already held
 * or fills a new slot, and a package chunk adds an entry with no user yet, for a later load to
 * find. Slots fill from the front up to cacheUsedCount, and each entry records its own slot in
 * m_cacheIndex. removeUnused deletes the entries without users and closes the gaps, which
 * renumbers the rest.
 */
#include "anim/SkeletonCache.h"

#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/SkeletalCacheReport.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "io/OutStream.h"
#include "io/Path.h"

#include <cstdio>
#include <new>

CSkeletonCacheEntry* CSkeletonCache::cacheList[kMaxSkeletons] = {};
int CSkeletonCache::cacheUsedCount = 0;
bool CSkeletonCache::initted = false;

namespace {

// Skeletons are named in their ".skl" form (whatever name they were asked by), so a name
// is compared in that form. The copy is bounded by the skeleton's name field.
struct SSkeletonCacheName {
  // The name is cut to 127 characters; adding ".skl" and the terminator makes 132, within the 136
  // here.
  char text[CSkeleton::kNameSize + 8];
  explicit SSkeletonCacheName(const char* name) {
    std::snprintf(text, sizeof text, "%.*s", CSkeleton::kNameSize - 1, name ? name : "");
    // An empty name stays empty, so that the lookup finds nothing instead of searching for a bare
    // ".skl".
    if (text[0]) changeExtension(text, ".skl");
  }
};

}  // namespace

CSkeletonCacheEntry* CSkeletonCache::findByName(const char* name) {
  const int slot = findCachedName(cacheList, cacheUsedCount, SSkeletonCacheName(name).text);
  return slot >= 0 ? cacheList[slot] : nullptr;
}

CSkeleton* CSkeletonCache::load(const char* name, String& error, CStrList& messages) {
  CSkeletonCacheEntry* skeleton = findByName(name);
  if (skeleton) {
    ++skeleton->m_refCount;
    return skeleton;
  }
  skeleton = allocFromCache(error);
  if (!skeleton) return nullptr;
  // Counted before loading, so a sweep running meanwhile would keep the entry.
  ++skeleton->m_refCount;
  if (!skeleton->load(name, error, messages)) {
    // The count must be back at zero first, or releaseFailedCacheSlot would leave the slot alone.
    // If a later slot has been taken since, the entry stays, but freeMemory has blanked its name,
    // so no lookup finds it before the sweep deletes it.
    --skeleton->m_refCount;
    skeleton->freeMemory();
    releaseFailedCacheSlot(cacheList, cacheUsedCount, skeleton);
    return nullptr;
  }
  return skeleton;
}

CSkeletonCacheEntry* CSkeletonCache::allocFromCache(String& error) {
  // Unused entries are not recycled here; only removeUnused makes room.
  if (cacheUsedCount >= kMaxSkeletons) {
    error.printf("Skeleton cache full. The cache can store a maximum of %d skeletons.", kMaxSkeletons);
    return nullptr;
  }
  if (!cacheList[cacheUsedCount]) cacheList[cacheUsedCount] = new (std::nothrow) CSkeletonCacheEntry;
  CSkeletonCacheEntry* skeleton = cacheList[cacheUsedCount];
  if (!skeleton) {
    error.printf("Skeleton cache full. The cache can store a maximum of %d skeletons.", kMaxSkeletons);
    return nullptr;
  }
  skeleton->m_cacheIndex = cacheUsedCount++;
  skeleton->m_refCount = 0;
  return skeleton;
}

void CSkeletonCache::addReference(CSkeleton* skeleton) {
  if (!skeleton) GTFO("SkeletonCache::addReference - can't add reference to NULL skeleton!");
  skeleton->addRef();
}

void CSkeletonCache::removeReference(CSkeleton* skeleton) {
  if (skeleton) skeleton->removeRef();
}

void CSkeletonCache::removeUnused(bool) {
  if (!initted) return;
  const int count = cacheUsedCount;
  // Survivors move down in order, never past the slot being read. With reference counts 1, 0, 2,
  // the first stays in slot 0, the second is deleted, the third moves to slot 1 and the count ends
  // at 2.
  cacheUsedCount = 0;
  for (int i = 0; i < count; ++i) {
    CSkeletonCacheEntry* skeleton = cacheList[i];
    cacheList[i] = nullptr;
    if (!skeleton) continue;
    if (skeleton->m_refCount == 0) {
      delete skeleton;
      continue;
    }
    skeleton->m_cacheIndex = cacheUsedCount;
    cacheList[cacheUsedCount++] = skeleton;
  }
}

void CSkeletonCache::memoryUsageReport(COutStream& out, bool bDetailed) {
  CSkeletonCacheEntry* sorted[kMaxSkeletons];
  // Entries without a user, such as one just read from a package, appear in neither the lines nor
  // the total.
  const int count = sortedReferencedEntries(cacheList, cacheUsedCount, sorted);
  if (bDetailed) {
    out.printf("%-45s%10s\n", "skeleton", "bytes");
    out.printf("%-45s%10s\n", "-----------", "-----");
  }
  double total = 0.0;
  for (int i = 0; i < count; ++i) {
    CSkeleton::SStats stats;
    sorted[i]->getStats(&stats);
    // Skeleton and node bytes only; the animation file figures in stats are left out. A sum of
    // 51200 prints as 50.0K.
    const double bytes = static_cast<double>(stats.m_skeletonBytes) + stats.m_nodeBytes;
    if (bDetailed) out.printf("%-45s%10.1fK\n", sorted[i]->getName(), bytes * kSkeletalReportKilo);
    total += bytes;
  }
  if (bDetailed) {
    char label[64];
    std::snprintf(label, sizeof label, "TOTAL for %d skeletons", count);
    out.printf("--------------\n");
    out.printf("%-45s%10.1fK\n\n", label, total * kSkeletalReportKilo);
  } else {
    out.printf("%d skeletons: %.1fK\n", count, total * kSkeletalReportKilo);
  }
}

void CSkeletonCache::packageHandler__skl(int, const char* name, CInStream& stream) {
  if (findByName(name)) return;
  DynamicString error;
  CSkeletonCacheEntry* skeleton = allocFromCache(error);
  if (!skeleton) GTFO("packageHandler__skl - Out of memory");
  // The reference count stays 0, so a sweep before the first load deletes the skeleton again. Data
  // errors are fatal in this form, so there is no failed slot to give back.
  skeleton->loadStreamBinary(stream, name);
}

int CSkeletonCache::getSkeletalAnimationFilenameList(const char* animationName, CStrList& files) {
  int added = 0;
  for (int i = 0; i < cacheUsedCount; ++i) {
    const CSkeleton* skeleton = cacheList[i];
    if (!skeleton) continue;
    const int animation = skeleton->findAnimationByName(animationName);
    // Skeletons lacking the animation are passed over, so the result counts those that have it.
    if (animation < 0) continue;
    files.add(skeleton->getAnimation(animation)->getRawFileName(skeleton));
    ++added;
  }
  return added;
}
