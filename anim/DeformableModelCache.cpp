/*
 * Keeps a packed array of model entries, in which the slots below cacheUsedCount are in use and a
 * name is found by searching them. Loading by name and both package chunk handlers look the name
 * up first and take a slot from allocFromCache when they need a new entry. Reference counts only
 * mark use: an entry whose count falls to zero stays until removeUnused deletes it and closes the
 * gaps. Slot numbers can change there, so an index must not be held across that call.
 */
#include "anim/DeformableModelCache.h"

#include "anim/SkeletalCacheReport.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "io/OutStream.h"

#include <cstdio>
#include <new>

CDeformableModelCacheEntry* CDeformableModelCache::cacheList[kMaxModels] = {};
int CDeformableModelCache::cacheUsedCount = 0;
bool CDeformableModelCache::initted = false;

CDeformableModelCacheEntry* CDeformableModelCache::findByName(const char* name) {
  const int slot = findCachedName(cacheList, cacheUsedCount, name);
  return slot >= 0 ? cacheList[slot] : nullptr;
}

CDeformableModel* CDeformableModelCache::load(const char* name, bool bFlag, String& error, CStrList& messages) {
  CDeformableModelCacheEntry* model = findByName(name);
  if (model) {
    // Count zero covers both an entry read from a package and not yet cached, and one whose last
    // user has gone. Either goes through cache() again before it is handed out; an entry in use
    // skips that.
    if (model->m_refCount == 0 && !model->cache(bFlag, error, messages)) {
      model->freeMemory();
      return nullptr;
    }
    ++model->m_refCount;
    return model;
  }
  model = allocFromCache(error);
  if (!model) return nullptr;
  // Counted before reading, so the entry does not look unused while load and cache run; the
  // failure path takes the count back.
  ++model->m_refCount;
  if (!model->load(name, error) || !model->cache(bFlag, error, messages)) {
    model->freeMemory();
    --model->m_refCount;
    releaseFailedCacheSlot(cacheList, cacheUsedCount, model);
    return nullptr;
  }
  return model;
}

CDeformableModelCacheEntry* CDeformableModelCache::allocFromCache(String& error) {
  const char* full = "Deformable Model cache full. The cache can store a maximum of %d files.";
  if (cacheUsedCount >= kMaxModels) {
    error.printf(full, kMaxModels);
    return nullptr;
  }
  // A slot just past the used range may still hold an entry object, which is reused instead of
  // allocating another.
  if (!cacheList[cacheUsedCount]) cacheList[cacheUsedCount] = new (std::nothrow) CDeformableModelCacheEntry;
  CDeformableModelCacheEntry* model = cacheList[cacheUsedCount];
  if (!model) {
    error.printf(full, kMaxModels);
    return nullptr;
  }
  model->m_cacheIndex = cacheUsedCount++;
  model->m_refCount = 0;
  return model;
}

void CDeformableModelCache::addReference(CDeformableModel* model) {
  if (!model) GTFO("CDeformableModelCache::addReference - can't add reference to NULL dfm!");
  model->addRef();
}

void CDeformableModelCache::removeReference(CDeformableModel* model, bool) {
  if (model) model->removeRef();
}

void CDeformableModelCache::removeUnused(bool) {
  if (!initted) return;
  // Compacts in place: the write position never passes i, and slot i is read and cleared before
  // anything is written. With counts 0, 1, 0 in slots 0 to 2, the middle entry moves to slot 0 and
  // the used count ends at 1.
  const int count = cacheUsedCount;
  cacheUsedCount = 0;
  for (int i = 0; i < count; ++i) {
    CDeformableModelCacheEntry* model = cacheList[i];
    cacheList[i] = nullptr;
    if (!model) continue;
    if (model->m_refCount == 0) {
      delete model;
      continue;
    }
    model->m_cacheIndex = cacheUsedCount;
    cacheList[cacheUsedCount++] = model;
  }
}

void CDeformableModelCache::memoryUsageReport(COutStream& out, bool bDetailed) {
  CDeformableModelCacheEntry* sorted[kMaxModels];
  const int count = sortedReferencedEntries(cacheList, cacheUsedCount, sorted);
  if (bDetailed) {
    out.printf("%-70s%11s%11s\n", "model", "bytes", "bones");
    out.printf("%-70s%11s%11s\n", "---------", "--------", "------");
  }
  double total = 0.0;
  for (int i = 0; i < count; ++i) {
    const double bytes = sorted[i]->getMemoryUsage(-1, false);
    // getSkeletonPtr is fatal without a skeleton, so a model that has none bound is listed with 0
    // bones.
    const int bones = sorted[i]->hasSkeleton() ? sorted[i]->getSkeletonPtr()->getBoneCount() : 0;
    if (bDetailed) out.printf("%-70s%10.2fK%10.2d\n", sorted[i]->getName(), bytes * kSkeletalReportKilo, bones);
    total += bytes;
  }
  if (bDetailed) {
    char label[64];
    std::snprintf(label, sizeof label, "TOTAL for %d models", count);
    out.printf("--------------\n");
    out.printf("%-45s%10.1fK\n\n", label, total * kSkeletalReportKilo);
  } else {
    out.printf("%d skeletal models: %.1fK\n", count, total * kSkeletalReportKilo);
  }
}

CDeformableModelCacheEntry* CDeformableModelCache::allocForChunk(const char* name) {
  DynamicString error;
  CDeformableModelCacheEntry* model = allocFromCache(error);
  if (!model) GTFO("Can't load %s because deformable model manager is full.  (Size is %d)", name, kMaxModels);
  return model;
}

void CDeformableModelCache::packageHandler__sdfm(int, const char* name, CInStream& stream) {
  if (findByName(name)) return;
  CDeformableModelCacheEntry* model = allocForChunk(name);
  model->loadHeader(stream, name);
  // Lets a later "_dfm" chunk fill this same entry instead of skipping a name that is already
  // present.
  model->m_headerOnly = true;
}

void CDeformableModelCache::packageHandler__dfm(int, const char* name, CInStream& stream) {
  CDeformableModelCacheEntry* model = findByName(name);
  if (model && !model->m_headerOnly) return;
  const bool bHeaderOnly = model != nullptr;
  if (!model) model = allocForChunk(name);
  model->loadHeader(stream, name);
  model->loadData(stream);
  // A newly made entry stops here with count zero, which is what makes the first load by name
  // cache it.
  if (!bHeaderOnly) return;
  DynamicString error;
  CStrList messages;
  if (!model->cache(error, messages)) GTFO("Error caching model %s.  %s", name, static_cast<const char*>(error));
  model->m_headerOnly = false;
}
