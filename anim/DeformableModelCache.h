// The skinned model cache: the process-wide table of the models that instances bind, shared
// by name (case ignored) with a reference count each.
//
// Models enter on load by name (read and cached: skeleton bound, materials cached) or from
// package chunks, which hold no reference of their own: an "sdfm" chunk brings a model's
// header ahead of its data, a "_dfm" chunk the whole file. A model whose data came from a
// package is cached by its first load by name, or by the "_dfm" chunk that follows its
// header. removeUnused frees the models nobody references; see anim/SkeletalSystem.h.
#pragma once

#include "anim/DeformableModel.h"

class COutStream;

// A cached model: its slot and its reference count. Every model the cache hands out is
// one of these, so its addRef and removeRef count.
class CDeformableModelCacheEntry : public CDeformableModel {
 public:
  void addRef() override { ++m_refCount; }
  void removeRef() override { --m_refCount; }

  int m_cacheIndex = -1;
  int m_refCount = 0;
};

class CDeformableModelCache {
 public:
  static const int kMaxModels = 45;

  // The cached model of that name with one more reference (cached first when nothing
  // references it yet), or the model newly read and cached with one reference. Null with
  // the reason when the cache is full, the file cannot be opened or the model cannot be
  // cached; a failed load leaves no slot taken and no reference counted.
  static CDeformableModel* load(const char* name, bool bFlag, String& error, CStrList& messages);
  // The next free slot holding an empty model with no reference; null with the cache-full
  // message.
  static CDeformableModelCacheEntry* allocFromCache(String& error);
  // One more reference; a null model is fatal.
  static void addReference(CDeformableModel* model);
  // One reference fewer; nothing for null. Nothing is freed here.
  static void removeReference(CDeformableModel* model, bool bFlag);
  // Frees every model nobody references (once the system is started); the others move to
  // the front in their order. The flag changes nothing.
  static void removeUnused(bool bUnused);
  // The models in use, by name: a table when detailed, else one summary line.
  static void memoryUsageReport(COutStream& out, bool bDetailed);
  // "_dfm": a model known by its header alone is read whole and cached (a model that cannot
  // be cached is fatal); an unknown one is read and kept uncached; a complete one is left
  // alone. "sdfm": the header of a model not cached yet. A full cache is fatal.
  static void packageHandler__dfm(int size, const char* name, CInStream& stream);
  static void packageHandler__sdfm(int size, const char* name, CInStream& stream);

  // The cached model of that name without a reference, or null.
  static CDeformableModelCacheEntry* findByName(const char* name);
  static int getUsedCount() { return cacheUsedCount; }
  static CDeformableModelCacheEntry* getEntry(int index) { return cacheList[index]; }

 private:
  friend void initSkeletalSystem();
  friend void killSkeletalSystem();

  static CDeformableModelCacheEntry* allocForChunk(const char* name);

  static CDeformableModelCacheEntry* cacheList[kMaxModels];
  static int cacheUsedCount;
  static bool initted;
};
