/*
 * Keeps whole files in one fixed table that is filled two ways: cache reads the folder on a miss,
 * and the package handlers copy a chunk's bytes. Both look the name up first, so the first bytes
 * stored under a name stay until reset. Entries fill from the front, and the count alone says
 * which are live. Streams point straight into an entry's buffer, so reset must wait until none of
 * them is still being read.
 */
#include "anim/SkeletalSimFileCache.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/FileInfo.h"
#include "io/InStreamFile.h"
#include "io/FixBytes.h"
#include "io/Package.h"
#include "io/MemoryStream.h"
#include "io/Path.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kSkeletalSimDirectory = "skeletal";
const int kSkeletalSimChunkVersion = 1;

struct SSkeletalSimFile {
  char szName[CSkeletalSimFileCache::kNameSize];
  char* pBytes;
  int nLength;
};

SSkeletalSimFile s_aSkeletalSimFiles[CSkeletalSimFileCache::kMaxFiles];
int s_nSkeletalSimFiles = 0;

const SSkeletalSimFile* findSkeletalSimFile(const char* name) {
  for (int i = 0; i < s_nSkeletalSimFiles; ++i)
    if (__qev_stricmp(s_aSkeletalSimFiles[i].szName, name) == 0) return &s_aSkeletalSimFiles[i];
  return nullptr;
}

}  // namespace

bool CSkeletalSimFileCache::cache(const char* name, CInStreamMemory& stream, String& error) {
  if (!name) name = "";
  const SSkeletalSimFile* cached = findSkeletalSimFile(name);
  if (cached) {
    stream.open(cached->pBytes, cached->nLength);
    return true;
  }
  // A name of 63 characters passes and one of 64 does not: cut to fit the entry, it would never
  // match its own lookup again.
  if (std::strlen(name) >= static_cast<size_t>(kNameSize) || !isNameInsideFolder(name) ||
      dosFileLength(kSkeletalSimDirectory, name) < 0) {
    error.printf("Can't find file %s", name);
    return false;
  }
  // Tested after the lookup, so a full table still serves the names it holds.
  if (s_nSkeletalSimFiles >= kMaxFiles) GTFO("CSkeletalSimFileCache - FULL");
  CInStreamFile file;
  if (!file.open(kSkeletalSimDirectory, name, eFileModeBinary)) {
    error.printf("Can't open file %s", name);
    return false;
  }
  char* bytes = nullptr;
  int length = 0;
  const int result = readWholeStream(file, bytes, length);
  file.close();
  if (result == 0) GTFO("Out of memory");
  if (result < 0) {
    error.printf("Can't load file %s: %s", name, "the file could not be read");
    return false;
  }
  // The slot is claimed only once the bytes are in, so a failed load leaves the count as it was.
  SSkeletalSimFile& entry = s_aSkeletalSimFiles[s_nSkeletalSimFiles++];
  std::snprintf(entry.szName, sizeof entry.szName, "%s", name);
  entry.pBytes = bytes;
  entry.nLength = length;
  stream.open(bytes, length);
  return true;
}

int CSkeletalSimFileCache::getCount() { return s_nSkeletalSimFiles; }

void CSkeletalSimFileCache::reset() {
  for (int i = 0; i < s_nSkeletalSimFiles; ++i) ourFree(s_aSkeletalSimFiles[i].pBytes);
  s_nSkeletalSimFiles = 0;
}

void CSkeletalSimFileCache::addPackageLoadHandlers() {
  addPackageLoadHandler("_sbs", packageHandler__sbs);
  addPackageLoadHandler("_jug", packageHandler__jug);
}

void CSkeletalSimFileCache::packageHandler__sbs(int, const char* name, CInStream& stream) {
  if (!name) name = "";
  // A name already held returns before anything is read from the chunk.
  if (findSkeletalSimFile(name)) return;
  if (s_nSkeletalSimFiles >= kMaxFiles) GTFO("CSkeletalSimFileCache - FULL");
  uint32_t version = 0, size = 0;
  if (!readBinary(stream, &version)) GTFO("Error reading file");
  if (version != kSkeletalSimChunkVersion)
    GTFO("Incorrect skeletal sim file package header version %d should be %d", static_cast<int>(version),
         kSkeletalSimChunkVersion);
  if (!readBinary(stream, &size)) GTFO("Error reading file");
  const int left = streamBytesLeft(stream);
  // Above 0x7FFFFFFF the size would turn negative in the int casts below. A negative left means
  // the stream cannot tell its length; the read's own result then catches a short chunk.
  if (size > 0x7FFFFFFFu || (left >= 0 && size > static_cast<uint32_t>(left))) GTFO("Error reading file");
  // An empty chunk still gets one byte, so a null pointer can only mean a failed allocation.
  char* bytes = static_cast<char*>(ourMalloc2(size > 0 ? static_cast<int>(size) : 1));
  if (!bytes) GTFO("Out of memory");
  if (size > 0 && stream.read(bytes, static_cast<int>(size)) != static_cast<int>(size)) GTFO("Error reading file");
  SSkeletalSimFile& entry = s_aSkeletalSimFiles[s_nSkeletalSimFiles++];
  std::snprintf(entry.szName, sizeof entry.szName, "%s", name);
  entry.pBytes = bytes;
  entry.nLength = static_cast<int>(size);
}

void CSkeletalSimFileCache::packageHandler__jug(int unused, const char* name, CInStream& stream) {
  packageHandler__sbs(unused, name, stream);
}
