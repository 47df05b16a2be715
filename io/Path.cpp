/*
 * Takes paths apart into drive, directory, name and extension and rebuilds them in fixed buffers
 * of kMaxPath characters. The two local helpers copyPart and appendText do the cutting and
 * terminating, and the functions that join or change paths split into local buffers first and then
 * merge. The pattern list functions build on the same pieces: getFileWildcardList walks a list
 * with parseNextWildcard and completes a pattern through appendPath. No function here touches the
 * disc.
 */
#include "io/Path.h"

#include "core/CString.h"

#include <cstring>

namespace {

// Copies at most kMaxPath - 1 characters of count (the rest of source when negative).
void copyPart(char* out, const char* source, int count) {
  // A null output is skipped here, which is what lets callers of splitFilename leave out parts
  // they don't want.
  if (!out) return;
  int length = static_cast<int>(strlen(source));
  if (count < 0 || count > length) count = length;
  if (count > kMaxPath - 1) count = kMaxPath - 1;
  memcpy(out, source, static_cast<size_t>(count));
  out[count] = 0;
}

// Expects out to hold a terminated text shorter than kMaxPath, since the room is computed
// unsigned. With 250 characters used, 5 more fit and the rest of text is dropped.
void appendText(char* out, const char* text) {
  size_t used = strlen(out);
  size_t room = kMaxPath - 1 - used;
  size_t length = strlen(text);
  if (length > room) length = room;
  memcpy(out + used, text, length);
  out[used + length] = 0;
}

const char* lastSeparator(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p; ++p)
    if (isPathSeparator(*p)) last = p;
  return last;
}

bool isEmpty(const char* text) { return !text || !*text; }

}  // namespace

// For C:\art\hero.tga the parts are C:, \art\, hero and .tga. The directory keeps its last
// separator and the extension its dot, so joining the parts gives the path back.
void splitFilename(const char* path, char* drive, char* directory, char* name, char* extension) {
  if (!path) path = "";
  const char* rest = path;
  if (path[0] != 0 && path[1] == ':') rest = path + 2;
  copyPart(drive, path, static_cast<int>(rest - path));
  const char* separator = lastSeparator(rest);
  const char* namePart = separator ? separator + 1 : rest;
  copyPart(directory, rest, static_cast<int>(namePart - rest));
  // Searching only behind the last separator keeps a dot in a directory name from being taken for
  // an extension. The last dot counts, so a.b.c splits into a.b and .c.
  const char* dot = strrchr(namePart, '.');
  if (dot) {
    copyPart(name, namePart, static_cast<int>(dot - namePart));
    copyPart(extension, dot, -1);
  } else {
    copyPart(name, namePart, -1);
    copyPart(extension, "", 0);
  }
}

// Missing punctuation is added between the parts, but none is doubled. Because out is cleared
// first, it must not be the same buffer as one of the inputs.
void mergeFilename(char* out, const char* drive, const char* directory, const char* name,
                   const char* extension) {
  out[0] = 0;
  if (!isEmpty(drive)) {
    appendText(out, drive);
    if (drive[strlen(drive) - 1] != ':') appendText(out, ":");
  }
  if (!isEmpty(directory)) {
    appendText(out, directory);
    size_t used = strlen(out);
    if (used == 0 || !isPathSeparator(out[used - 1])) appendText(out, "\\");
  }
  if (!isEmpty(name)) appendText(out, name);
  if (!isEmpty(extension)) {
    if (extension[0] != '.') appendText(out, ".");
    appendText(out, extension);
  }
}

void splitRelFilename(const char* path, const char* base, char* drive, char* directory, char* name,
                      char* extension) {
  char dir[kMaxPath], file[kMaxPath];
  splitFilename(path, drive, dir, file, extension);
  char joined[kMaxPath];
  const char* match = nullptr;
  if (!isEmpty(base)) {
    char baseDir[kMaxPath];
    copyPart(baseDir, base, -1);
    // The closing separator keeps a base of world from matching the directory world2\.
    if (!isPathSeparator(baseDir[strlen(baseDir) - 1])) appendText(baseDir, "\\");
    match = strstr(dir, baseDir);
  }
  // Without a match the whole directory goes into the name and the directory output is empty; the
  // drive and extension are already set.
  if (!match) {
    copyPart(joined, dir, -1);
    appendText(joined, file);
    copyPart(name, joined, -1);
    copyPart(directory, "", 0);
    return;
  }
  const char* cut = match;
  while (*cut && !isPathSeparator(*cut)) ++cut;
  if (*cut) ++cut;
  copyPart(directory, dir, static_cast<int>(cut - dir));
  copyPart(joined, cut, -1);
  appendText(joined, file);
  copyPart(name, joined, -1);
}

void removeExtension(char* path) { changeExtension(path, nullptr); }

// The parts are copied to local buffers before path is rewritten, so path can be both source and
// target. It must hold kMaxPath characters, as the new extension may be longer than the old.
void changeExtension(char* path, const char* extension) {
  char drive[kMaxPath], directory[kMaxPath], name[kMaxPath];
  splitFilename(path, drive, directory, name, nullptr);
  mergeFilename(path, drive, directory, name, extension);
}

bool removeLeadingDirectory(char* path, const char* directory) {
  if (isEmpty(path) || isEmpty(directory)) return false;
  int length = static_cast<int>(strlen(directory));
  if (isPathSeparator(directory[length - 1])) --length;
  if (length == 0) return false;
  for (int i = 0; i < length; ++i) {
    char a = path[i], b = directory[i];
    if (a == 0) return false;
    if (isPathSeparator(a) && isPathSeparator(b)) continue;
    // The casts keep characters above 127 from becoming negative indexes.
    if (gCharToUpperTable[static_cast<uint8_t>(a)] != gCharToUpperTable[static_cast<uint8_t>(b)]) return false;
  }
  if (path[length] == 0) {
    path[0] = 0;
    return true;
  }
  // The match must end at a component boundary: art is not removed from artist\a.tga.
  if (!isPathSeparator(path[length])) return false;
  // Source and target overlap, hence memmove; the extra 1 carries the terminator along.
  memmove(path, path + length + 1, strlen(path + length + 1) + 1);
  return true;
}

void appendPath(const char* base, const char* rel, char* out) {
  if (!base) base = "";
  if (!rel) rel = "";
  char relDrive[kMaxPath], relDir[kMaxPath], relName[kMaxPath], relExt[kMaxPath];
  splitFilename(rel, relDrive, relDir, relName, relExt);
  if (relDrive[0] || (isPathSeparator(relDir[0]) && isPathSeparator(relDir[1]))) {
    copyPart(out, rel, -1);
    return;
  }
  char baseDrive[kMaxPath], baseDir[kMaxPath];
  const char* baseRest = base;
  if (base[0] != 0 && base[1] == ':') baseRest = base + 2;
  copyPart(baseDrive, base, static_cast<int>(baseRest - base));
  // Everything behind the base's drive counts as directory, even without a closing separator:
  // C:\game with art\a.tga gives C:\game\art\a.tga.
  copyPart(baseDir, baseRest, -1);
  size_t used = strlen(baseDir);
  if (used > 0 && !isPathSeparator(baseDir[used - 1])) appendText(baseDir, "\\");
  if (isPathSeparator(relDir[0])) baseDir[0] = 0;
  appendText(baseDir, relDir);
  mergeFilename(out, baseDrive, baseDir, relName, relExt);
}

const char* parseNextWildcard(const char* list, char* out, char* delimiter) {
  out[0] = 0;
  if (!list) return nullptr;
  while (*list && isCharSpace(*list)) ++list;
  int length = 0;
  while (*list && *list != ',' && *list != ';') {
    // Characters beyond the buffer are dropped but still consumed, so the scan ends at the
    // delimiter and the next pattern starts in the right place.
    if (length < kMaxPath - 1) out[length++] = *list;
    ++list;
  }
  while (length > 0 && isCharSpace(out[length - 1])) --length;
  out[length] = 0;
  if (!*list) return nullptr;
  if (delimiter) *delimiter = *list;
  return list + 1;
}

// Rescans the list from the start on each call, counting index down over the patterns that aren't
// empty. In art\*.tga,*.raw;snd\*.wav index 1 gives art\*.raw, because the group directory comes
// from the first pattern, and index 2 gives snd\*.wav, because the semicolon cleared it.
bool getFileWildcardList(const char* list, int index, char* out) {
  char groupDirectory[kMaxPath] = "";
  bool bFirstOfGroup = true;
  const char* position = list;
  while (position) {
    char pattern[kMaxPath];
    char delimiter = 0;
    position = parseNextWildcard(position, pattern, &delimiter);
    if (pattern[0]) {
      if (index == 0) {
        appendPath(groupDirectory, pattern, out);
        return true;
      }
      --index;
      if (bFirstOfGroup) {
        char drive[kMaxPath], directory[kMaxPath];
        splitFilename(pattern, drive, directory, nullptr, nullptr);
        mergeFilename(groupDirectory, drive, directory, nullptr, nullptr);
      }
      bFirstOfGroup = false;
    }
    if (position && delimiter == ';') {
      groupDirectory[0] = 0;
      bFirstOfGroup = true;
    }
  }
  out[0] = 0;
  return false;
}

bool getEmbeddedFile(const char*, CInStreamMemory*) { return false; }

// Checks one component per round. Only a component of exactly two dots is refused, so a\..\b fails
// while a\..b passes; a colon anywhere fails too.
bool isNameInsideFolder(const char* name) {
  if (!name || !name[0] || isPathSeparator(name[0])) return false;
  for (const char* at = name; *at;) {
    if (*at == ':') return false;
    const char* end = at;
    while (*end && !isPathSeparator(*end) && *end != ':') ++end;
    if (end - at == 2 && at[0] == '.' && at[1] == '.') return false;
    if (*end == ':') return false;
    at = *end ? end + 1 : end;
  }
  return true;
}
