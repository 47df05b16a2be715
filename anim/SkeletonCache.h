// The skeleton cache: the process-wide table of the skeletons that skinned models and
// actors name, shared by name (case ignored) with a reference count each.
//
// Skeletons enter on load by name or from "_skl" package chunks (which hold no reference of
// their own); removeUnused frees those nobody references. The table's state is static; see
// anim/SkeletalSystem.h for the start, sweep and end of all three skeletal caches.
#pragma once

#include "anim/Skeleton.h"

class COutStream;
class CInStream;
class CStrList;
class String;

// A cached skeleton: its slot and its reference count. Every skeleton the cache hands out
// is one of these, so its addRef and removeRef count.
class CSkeletonCacheEntry : public CSkeleton {
 public:
  void addRef() override { ++m_refCount; }
  void removeRef() override { --m_refCount; }

  int m_cacheIndex = -1;
  int m_refCount = 0;
};

class CSkeletonCache {
 public:
  static const int kMaxSkeletons = 48;

  // The cached skeleton of that name (compared in its ".skl" form, case ignored) with one
  // more reference, or a newly loaded one with one reference. Null with the reason in error
  // when the cache is full or the skeleton cannot be opened; a failed load leaves no slot
  // taken.
  static CSkeleton* load(const char* name, String& error, CStrList& messages);
  // The next free slot holding an empty skeleton with no reference; null with the
  // cache-full message.
  static CSkeletonCacheEntry* allocFromCache(String& error);
  // One more reference; a null skeleton is fatal.
  static void addReference(CSkeleton* skeleton);
  // One reference fewer; nothing for null. Nothing is freed here.
  static void removeReference(CSkeleton* skeleton);
  // Frees every skeleton nobody references (once the system is started); the others move
  // to the front in their order. The flag changes nothing.
  static void removeUnused(bool bUnused);
  // The skeletons in use, by name: a table when detailed, else one summary line.
  static void memoryUsageReport(COutStream& out, bool bDetailed);
  // The loader of "_skl" package chunks: a skeleton of the chunk's name not cached yet is
  // read from the chunk (no transition table) and kept without a reference. A full cache
  // and a skeleton that cannot be read are fatal.
  static void packageHandler__skl(int size, const char* name, CInStream& stream);
  // Appends to files the animation file of the first animation of that name in every
  // cached skeleton; the number appended.
  static int getSkeletalAnimationFilenameList(const char* animationName, CStrList& files);

  // The cached skeleton of that name without a reference, or null.
  static CSkeletonCacheEntry* findByName(const char* name);
  static int getUsedCount() { return cacheUsedCount; }
  static CSkeletonCacheEntry* getEntry(int index) { return cacheList[index]; }

 private:
  friend void initSkeletalSystem();
  friend void killSkeletalSystem();

  static CSkeletonCacheEntry* cacheList[kMaxSkeletons];
  static int cacheUsedCount;
  static bool initted;
};
