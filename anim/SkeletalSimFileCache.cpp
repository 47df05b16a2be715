#include "anim/SkeletalSimFileCache.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/FileInfo.h"
#include "io/InStreamFile.h"
#include "io/MemoryStream.h"
#include "io/Path.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kSkeletalSimDirectory = "skeletal";

struct SSkeletalSimFile {
  char szName[CSkeletalSimFileCache::kNameSize];
  char* pBytes;
  int nLength;
};

SSkeletalSimFile s_aSkeletalSimFiles[CSkeletalSimFileCache::kMaxFiles];
int s_nSkeletalSimFiles = 0;

}  // namespace

bool CSkeletalSimFileCache::cache(const char* name, CInStreamMemory& stream, String& error) {
  if (!name) name = "";
  for (int i = 0; i < s_nSkeletalSimFiles; ++i) {
    if (__qev_stricmp(s_aSkeletalSimFiles[i].szName, name) == 0) {
      stream.open(s_aSkeletalSimFiles[i].pBytes, s_aSkeletalSimFiles[i].nLength);
      return true;
    }
  }
  if (std::strlen(name) >= static_cast<size_t>(kNameSize) || !isNameInsideFolder(name) ||
      dosFileLength(kSkeletalSimDirectory, name) < 0) {
    error.printf("Can't find file %s", name);
    return false;
  }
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
  SSkeletalSimFile& entry = s_aSkeletalSimFiles[s_nSkeletalSimFiles++];
  std::snprintf(entry.szName, sizeof entry.szName, "%s", name);
  entry.pBytes = bytes;
  entry.nLength = length;
  stream.open(bytes, length);
  return true;
}

int CSkeletalSimFileCache::getCount() { return s_nSkeletalSimFiles; }

void CSkeletalSimFileCache::removeAll() {
  for (int i = 0; i < s_nSkeletalSimFiles; ++i) ourFree(s_aSkeletalSimFiles[i].pBytes);
  s_nSkeletalSimFiles = 0;
}
