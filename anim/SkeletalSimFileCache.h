// The bone-simulation files (".sbs" in "skeletal") that soft bodies read, each loaded once
// and kept whole in memory for every later user.
#pragma once

#include "core/String.h"

class CInStreamMemory;

class CSkeletalSimFileCache {
 public:
  static const int kMaxFiles = 64;
  static const int kNameSize = 64;  // 63 characters and the terminator

  // Points the stream at the named file's bytes (the cache keeps them), loading it from
  // "skeletal" on first use; names are compared ignoring case. False with "Can't find
  // file %s", "Can't open file %s" or "Can't load file %s: %s" in error; a name that
  // does not fit, or that would leave the folder, is not found. A full cache and a failed
  // allocation are fatal.
  static bool cache(const char* name, CInStreamMemory& stream, String& error);
  static int getCount();
  // Frees every cached file.
  static void removeAll();
};
