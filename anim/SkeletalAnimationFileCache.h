// The skeletal animation files that actors, scripts and raw animation nodes cache by name,
// each with a reference count.
//
// Its least form, until the cache keeps a table of the files: every load reads the file
// anew into an object of its own holding one reference, nothing is shared or found by
// name, and a file is freed when its last reference goes.
#pragma once

#include "core/String.h"

class CSkeletalAnimationFile;
class CStrList;

class CSkeletalAnimationFileCache {
 public:
  // The file of that name with one new reference; null with the reader's reason in error.
  static CSkeletalAnimationFile* load(const char* name, String& error, CStrList& warnings);
  // The cached file of that name without taking a reference; null when none is cached.
  static CSkeletalAnimationFile* findByName(const char* name);
  // One more reference; a null file is fatal.
  static void addReference(CSkeletalAnimationFile* file);
  // Gives back one reference; nothing for null.
  static void removeReference(CSkeletalAnimationFile* file);
  // Drops the files nobody references.
  static void removeUnused();
};
