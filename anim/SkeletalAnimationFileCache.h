// The skeletal animation files that actors and scripts cache by name, shared with a
// reference count each.
//
// The least form the script natives ask of it: loading by name and letting go. The
// animation file format comes with the animation system's own work; until then no file
// loads, and the loader says so.
#pragma once

#include "core/String.h"

class CSkeletalAnimationFile;
class CStrList;

class CSkeletalAnimationFileCache {
 public:
  // The file of that name with one new reference; null with the reason in error.
  static CSkeletalAnimationFile* load(const char* name, String& error, CStrList& warnings);
  // Gives back one reference; nothing for null.
  static void removeReference(CSkeletalAnimationFile* file);
  // Drops the files nobody references.
  static void removeUnused();
};
