/*
 * Turns a file name into a description of where its bytes lie by asking a short list of resolvers
 * in order, or the disc directly when the list is empty. The disc resolver normalises the path,
 * finds its disc entry and opens it just long enough to learn the length. The .qez and staging
 * lookups build on a resolver like that one: they rewrite the name in the description, resolve it,
 * and put the caller's name back before returning.
 */
#include "io/FileInfo.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Language.h"
#include "io/FixBytes.h"
#include "io/InStreamRawFile.h"
#include "io/Path.h"
#include "io/codecs/CodecFactory.h"
#include "sdk/dvd/DVD.h"

#include <climits>
#include <cstdio>
#include <cstring>

uint8_t gShouldNotHitTheDisk = 0;
uint8_t gUseStagingArea = 0;
uint8_t gCompressedStagingArea = 0;

namespace {

const int kMaxHooks = 5;

SFileInfoHook getFileInfoHookList[kMaxHooks];
int getFileInfoHookCount_ = 0;
SNameConcatHook nameConcatHook = defaultNameConcatenationFcn;
SFileInfo* stagingFileEntries = nullptr;

// The cast to an unsigned byte keeps characters above 127 from becoming negative table indexes
// where char is signed.
void lowerCase(char* text) {
  for (; *text; ++text) *text = static_cast<char>(gCharToLowerTable[static_cast<uint8_t>(*text)]);
}

// The length must match exactly, so a component such as "..." counts as an ordinary name.
bool isDotComponent(const char* start, const char* end, int dots) {
  if (end - start != dots) return false;
  for (const char* p = start; p < end; ++p)
    if (*p != '.') return false;
  return true;
}

}  // namespace

void SFileInfo::setName(const char* directory, const char* fileName) { nameConcatHook(name, directory, fileName); }

void defaultNameConcatenationFcn(char* out, const char* directory, const char* name) {
  if (!name) name = "";
  int written = (directory && *directory) ? snprintf(out, kFileNameSize, "%s\\%s", directory, name)
                                          : snprintf(out, kFileNameSize, "%s", name);
  // snprintf returns the length the whole text would have had, so 256 already means a cut; 255
  // characters is the longest result kept.
  if (written < 0 || written >= kFileNameSize) out[0] = 0;
}

// Null brings back the default, so the hook is never null and setName can call it unchecked.
void setNameConcatHook(SNameConcatHook hook) { nameConcatHook = hook ? hook : defaultNameConcatenationFcn; }

void resetGetFileInfoHooks() { getFileInfoHookCount_ = 0; }

void addGetFileInfoHook(SFileInfoHook hook) {
  if (getFileInfoHookCount_ >= kMaxHooks) GTFO("addGetFileInfoHook - too many!");
  getFileInfoHookList[getFileInfoHookCount_++] = hook;
}

void removeGetFileInfoHook(SFileInfoHook hook) {
  for (int i = 0; i < getFileInfoHookCount_; ++i) {
    if (getFileInfoHookList[i] != hook) continue;
    // Later hooks move down one place, which keeps the order in which the rest are asked. Only the
    // first match is removed.
    for (int j = i + 1; j < getFileInfoHookCount_; ++j) getFileInfoHookList[j - 1] = getFileInfoHookList[j];
    --getFileInfoHookCount_;
    return;
  }
}

int getFileInfoHookCount() { return getFileInfoHookCount_; }

bool getFileInfo(SFileInfo* info) {
  // Cleared first so that a resolver that doesn't set it describes a file stored as is; the size
  // rule at the end depends on this.
  info->compression = 0;
  bool bFound = false;
  if (getFileInfoHookCount_ == 0) {
    bFound = getLocalFileInfo(info);
  } else {
    for (int i = 0; i < getFileInfoHookCount_ && !bFound; ++i) bFound = getFileInfoHookList[i](info);
  }
  if (bFound && info->compression == 0) info->uncompressedSize = info->size;
  return bFound;
}

bool getLocalFileInfo(SFileInfo* info) {
  if (!info || !info->name[0]) return false;
  char path[kFileNameSize];
  memcpy(path, info->name, sizeof(path));
  path[kFileNameSize - 1] = 0;
  for (char* p = path; *p; ++p)
    if (*p == '\\') *p = '/';
  handleRelativePathTokens(path);
  int32_t entry = DVDConvertPathToEntrynum(path);
  if (entry == -1) return false;
  DVDFileInfo file;
  if (!DVDFastOpen(entry, &file)) return false;
  uint32_t length = DVDGetLength(&file);
  DVDClose(&file);
  // The description holds signed sizes, so a larger length would turn negative.
  if (length > static_cast<uint32_t>(INT_MAX)) return false;
  memcpy(info->physicalName, path, sizeof(path));
  info->offset = 0;
  info->size = info->uncompressedSize = static_cast<int32_t>(length);
  info->compression = 0;
  info->source = eFileSourceDisc;
  info->time = info->containerTime = 0;
  info->physical.entryNum = entry;
  return true;
}

bool getQEZFileInfo(SFileInfo* info, SFileInfoHook resolver) {
  // The suffix and terminator need five bytes: 251 + 4 + 1 just fills the 256-byte name.
  if (strlen(info->name) >= 252) return false;
  strcat(info->name, ".qez");
  if (!resolver(info)) {
    removeExtension(info->name);
    return false;
  }
  CInStreamRawFile stream;
  char magic[4];
  uint16_t version = 0, compression = 0;
  uint32_t uncompressed = 0;
  // The chain stops at the first step that fails, so a file too short for the header is rejected
  // before any field is used.
  bool bValid = stream.open(*info) && stream.read(magic, 4) == 4 && readBinary(stream, &version) &&
                readBinary(stream, &compression) && readBinary(stream, &uncompressed);
  stream.close();
  if (bValid) {
    // The header is outside data: its type must be one the decoders know, and a file
    // stored as is must hold exactly the size it announces.
    bValid = memcmp(magic, "qez", 4) == 0 && version == kQEZVersion && compression < kNumCompressionTypes &&
             uncompressed <= static_cast<uint32_t>(INT_MAX) && info->size >= kQEZHeaderSize &&
             (compression != 0 || uncompressed == static_cast<uint32_t>(info->size - kQEZHeaderSize));
    if (bValid) {
      info->compression = compression;
      info->uncompressedSize = static_cast<int32_t>(uncompressed);
      // From here on the description skips the header: 1012 stored bytes at offset 0 become 1000
      // bytes at offset 12.
      info->size -= kQEZHeaderSize;
      info->offset += kQEZHeaderSize;
    }
  }
  removeExtension(info->name);
  return bValid;
}

bool getStagingAreaFileInfo(SFileInfo* info) {
  char kept[kFileNameSize];
  memcpy(kept, info->name, sizeof(kept));
  char base[kFileNameSize];
  appendPath("editData\\staging", getPlatformCode(kThisPlatform), base);
  appendPath(base, kept, info->name);
  lowerCase(info->name);

  // Reading a .qez header opens the file synchronously, which is fatal while this flag is set, so
  // it is cleared for the lookups and restored whether or not the file is found.
  uint8_t bKeepHitTheDisk = gShouldNotHitTheDisk;
  gShouldNotHitTheDisk = 0;
  bool bFound = gCompressedStagingArea && getQEZFileInfo(info, getLocalFileInfo);
  // A failed .qez try has put the plain path back in the name, so the same path is tried again
  // without the suffix.
  if (!bFound) bFound = getLocalFileInfo(info);
  if (!bFound) {
    // The second place to look is a directory named by the platform code directly followed by
    // "common"; it is built from the kept name because info->name now holds the first path.
    int written = snprintf(info->name, kFileNameSize, "editData\\staging\\%scommon\\%s",
                           getPlatformCode(kThisPlatform), kept);
    if (written < 0 || written >= kFileNameSize)
      GTFO("getStagingAreaFileInfo: Tried to copy too many characters into the buffer when building a platform "
           "specific path");
    lowerCase(info->name);
    bFound = gCompressedStagingArea && getQEZFileInfo(info, getLocalFileInfo);
    if (!bFound) bFound = getLocalFileInfo(info);
  }
  gShouldNotHitTheDisk = bKeepHitTheDisk ? 1 : 0;
  // Only the name goes back to what the caller asked for; physicalName still holds the staging
  // path that was found.
  memcpy(info->name, kept, sizeof(kept));
  return bFound;
}

int dosFileLength(const char* directory, const char* name) {
  SFileInfo info;
  info.setName(directory, name);
  return getFileInfo(&info) ? info.uncompressedSize : -1;
}

int getFileTime(const char* directory, const char* name) {
  SFileInfo info;
  info.setName(directory, name);
  return getFileInfo(&info) ? info.time : 0;
}

// Works in one pass over the text. For "a/b/../c.txt", "a/" starts at 0 and "b/" at 2; the ".."
// sets the output back to 2, and the result is "a/c.txt".
void handleRelativePathTokens(char* path) {
  // Components are kept on a stack of their start offsets in the output; the output never
  // grows, so it is written over the input.
  int starts[kFileNameSize];
  int depth = 0;
  int out = 0;
  bool bEscaped = false;
  const char* p = path;
  while (*p) {
    const char* end = p;
    while (*end && !isPathSeparator(*end)) ++end;
    if (end == p) {  // an empty component: its separator stays
      path[out++] = *p++;
      continue;
    }
    if (!*end) {  // the last component has no separator after it: kept as it is
      // Source and destination can overlap once something has been dropped, hence memmove.
      memmove(path + out, p, static_cast<size_t>(end - p));
      out += static_cast<int>(end - p);
      break;
    }
    if (isDotComponent(p, end, 1)) {
      // dropped with its separator
    } else if (isDotComponent(p, end, 2)) {
      if (depth > 0) {
        // Going back to where the last kept component began drops both its name and its separator.
        out = starts[--depth];
      } else if (!bEscaped && out == 0) {
        // Nothing to go up to: keep the separator, so the path no longer reads as one
        // inside the disc.
        path[out++] = *end;
        // Further ".." components with nothing to remove are dropped: "../../x" becomes "/x".
        bEscaped = true;
      }
    } else {
      starts[depth++] = out;
      size_t length = static_cast<size_t>(end - p) + 1;
      memmove(path + out, p, length);
      out += static_cast<int>(length);
    }
    p = end + 1;
  }
  path[out] = 0;
}

void killFileInfoCache() {
  // Deleting null does nothing, so a repeated call has no effect.
  delete[] stagingFileEntries;
  stagingFileEntries = nullptr;
}
