// The skeletal animation files that actors, scripts and raw animation nodes cache by name,
// shared by name (case ignored) with a reference count in each file.
//
// Files enter on load by name or from "_ani" package chunks (which hold no reference of
// their own); every newly cached file is offered to the cached skeletons' raw nodes that
// name it. removeUnused frees the files nobody references. The table's state is static;
// see anim/SkeletalSystem.h for the start, sweep and end of the skeletal caches.
#pragma once

class CInStream;
class COutStream;
class CSkeletalAnimationFile;
class CStrList;
class String;

class CSkeletalAnimationFileCache {
 public:
  static const int kMaxFiles = 1400;

  // The cached file of that name with one more reference, or the file newly read with one
  // reference; null with the reason in error (cache full, or the reader's reason). A
  // failed load leaves no slot taken.
  static CSkeletalAnimationFile* load(const char* name, String& error, CStrList& warnings);
  // The next free slot holding a cleared file without a reference; null with the
  // cache-full message.
  static CSkeletalAnimationFile* allocFromCache(String& error);
  // The cached file of that name without taking a reference; null when none is cached.
  static CSkeletalAnimationFile* findByName(const char* name);
  // One more reference; a null file is fatal.
  static void addReference(CSkeletalAnimationFile* file);
  // One reference fewer; nothing for null. Nothing is freed here.
  static void removeReference(CSkeletalAnimationFile* file);
  // Frees every file nobody references (once the system is started); the others move to
  // the front in their order. The flag changes nothing.
  static void removeUnused(bool bUnused = false);
  // The files in use, by name: a table when detailed, else one summary line.
  static void memoryUsageReport(COutStream& out, bool bDetailed);
  // The loader of "_ani" package chunks: a file of the chunk's name not cached yet is read
  // from the chunk and kept without a reference. A full cache and a file that cannot be
  // read are fatal.
  static void packageHandler__ani(int size, const char* name, CInStream& stream);

  static int getUsedCount() { return cacheUsedCount; }
  static CSkeletalAnimationFile* getEntry(int index) { return cacheList[index]; }

 private:
  friend void initSkeletalSystem();
  friend void killSkeletalSystem();

  // Binds the file to the raw nodes of every cached skeleton that name it.
  static void notifySkeletons(CSkeletalAnimationFile* file);

  static CSkeletalAnimationFile* cacheList[kMaxFiles];
  static int cacheUsedCount;
  static bool initted;
};
