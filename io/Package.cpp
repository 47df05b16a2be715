/*
 * Reads a package front to back and hands the data of each chunk to the loader whose tag matches.
 * Loaders sit in two parallel arrays filled before loading, and the tag is compared as a packed
 * 32-bit number. The loop in loadPackage counts the position itself, checks the head, calls the
 * loader, then skips forward to the next 32-byte boundary. Because that count starts at zero and
 * is compared with the stream's own position, the stream must stand at its beginning.
 */
#include "io/Package.h"

#include "core/Fatal.h"
#include "core/Language.h"
#include "game/flow/Game.h"
#include "io/FixBytes.h"
#include "io/InStream.h"
#include "io/InStreamFile.h"

#include <cstdio>
#include <cstring>

namespace {

const int kErrorSize = 512;
const int kChunkNameSize = 84;

int packageLoadHandlerTagList[kMaxPackageLoadHandlers];
PackageLoadHandler packageLoadHandlerFuncList[kMaxPackageLoadHandlers];
int packageLoadHandlerCount = 0;

// The caller must supply four readable characters; they are shifted in from the left, so "NoMo"
// becomes 0x4E6F4D6F.
uint32_t packTag(const char* tagName) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(tagName[i]);
  return value;
}

// Undoes packTag; out needs five bytes, the last for the terminator.
void spellTag(uint32_t tag, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(tag >> (24 - 8 * i));
  out[4] = 0;
}

// The scan returns the first match, so the earliest registration of a tag wins.
PackageLoadHandler findHandler(uint32_t tag) {
  for (int i = 0; i < packageLoadHandlerCount; ++i) {
    if (static_cast<uint32_t>(packageLoadHandlerTagList[i]) == tag) return packageLoadHandlerFuncList[i];
  }
  return nullptr;
}

struct SChunkHead {
  uint32_t magic;
  uint32_t tag;
  uint32_t size;
  char name[kChunkNameSize];
};

bool readHead(CInStream& stream, SChunkHead& head) {
  if (!readBinary(stream, &head.magic) || !readBinary(stream, &head.tag) || !readBinary(stream, &head.size)) {
    return false;
  }
  if (stream.read(head.name, kChunkNameSize) != kChunkNameSize) return false;
  // A name that fills its whole field would have no terminator, so the last byte is forced to
  // zero.
  head.name[kChunkNameSize - 1] = 0;
  return true;
}

// Moves the stream forward to the package position end; a loader that read beyond it
// leaves nothing to skip. False when the stream ends first.
bool skipTo(CInStream& stream, int64_t end) {
  int position = stream.tell();
  if (position < 0) return false;
  char scratch[32];
  int64_t left = end - position;
  // With 70 bytes left this reads 32 twice and leaves 6 for the byte loop; a zero or negative
  // distance runs neither loop.
  while (left > 32) {
    if (stream.read(scratch, 32) != 32) return false;
    left -= 32;
  }
  for (; left > 0; --left) {
    if (stream.getChar() < 0) return false;
  }
  return true;
}

}  // namespace

void addPackageLoadHandler(const char* tagName, PackageLoadHandler handler) {
  if (packageLoadHandlerCount >= kMaxPackageLoadHandlers) GTFO("addPackageLoadHandler - too many!");
  if (tagName == nullptr || strlen(tagName) != 4) GTFO("addPackageLoadHandler - Invalid tag name '%s'", tagName ? tagName : "");
  packageLoadHandlerTagList[packageLoadHandlerCount] = static_cast<int>(packTag(tagName));
  packageLoadHandlerFuncList[packageLoadHandlerCount] = handler;
  ++packageLoadHandlerCount;
}

// Only the count is reset; later registrations overwrite the old slots.
void clearPackageLoadHandlers() { packageLoadHandlerCount = 0; }

bool loadPackage(CInStream& stream, char* error) {
  error[0] = 0;
  int length = stream.getLength();
  int64_t position = 0;
  while (!gQuitFlag && !gtfoCalled) {
    if (position % 32 != 0) GTFO("Unaligned file position while reading from package.");
    SChunkHead head;
    if (!readHead(stream, head)) {
      snprintf(error, kErrorSize, "I/O error or file is corrupt");
      return false;
    }
    position += kPackageChunkHeadSize;
    if (head.magic != kPackageChunkMagic) {
      snprintf(error, kErrorSize, "File is corrupt - magic value mismatch in chunk head");
      return false;
    }
    char tag[5];
    spellTag(head.tag, tag);
    // Tested before the size check and the loader lookup, so the end chunk needs no loader.
    if (head.tag == kPackageEndTag) return true;
    // The chunk's data must really be there before a loader is trusted with it.
    if (length >= 0 && position + head.size > length) {
      snprintf(error, kErrorSize, "I/O error or file is corrupt");
      return false;
    }
    PackageLoadHandler handler = findHandler(head.tag);
    if (handler == nullptr) {
      snprintf(error, kErrorSize, "Unknown tag '%s', name '%s'", tag, head.name);
      return false;
    }
    handler(static_cast<int>(head.tag), head.name, stream);
    // A first chunk of 100 bytes ends at 196, which rounds up to 224. The loader's own reading
    // does not change this count.
    position = (position + head.size + 31) & ~static_cast<int64_t>(31);
    if (!skipTo(stream, position)) {
      snprintf(error, kErrorSize, "I/O error or file is corrupt");
      return false;
    }
  }
  // Reached when the program is stopping; returning true keeps the overload below from raising
  // another fatal error.
  return true;
}

bool loadPackage(const char* name) {
  CInStreamFile stream;
  if (!stream.open("package", name, eFileModeBinary)) return false;
  char error[kErrorSize];
  if (!loadPackage(stream, error)) GTFO("Error loading %s: %s", name, error);
  return true;
}

void getPackageName(const char* baseName, char* out) { sprintf(out, "%s.pkg", baseName); }

void getLocalizedPackageName(const char* baseName, char* out) {
  sprintf(out, "%s_%s.pkg", getLanguageCode(getCurrentLanguage()), baseName);
}
