// The simulation files in "skeletal" (cloth ".jug" and soft-body ".sbs"), each loaded once,
// from the folder or from a package chunk, and kept whole in memory for every later user
// until the next reset.
//
// A package chunk ("_sbs" or "_jug", named by the package): version 1, the byte count,
// then the file's bytes as they stand.
#pragma once

#include "core/String.h"

class CInStream;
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
  static void reset();
  static void addPackageLoadHandlers();
  // Stores one chunk under its name unless the name is cached already. A full cache,
  // another version and a chunk shorter than its count are fatal.
  static void packageHandler__sbs(int, const char* name, CInStream& stream);
  static void packageHandler__jug(int, const char* name, CInStream& stream);
};
