// The ".tex" texture file and the caching of textures by name: the synchronous loader of a
// slot, the special names that stand for render targets, stream textures and package
// textures. A texture that cannot be loaded becomes a 64 by 64 checker placeholder.
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/StrList.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "io/AsyncLoadManager.h"
#include "io/InStreamFile.h"
#include "io/Path.h"
#include "platform/gx/Texture.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "render/SpecialTextures.h"
#include "render/TextureCache.h"
#include "render/TextureFile.h"
#include "render/TextureStruct.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const DEBUG_CHANNEL_TEXTURE = "TEXTURE";
// A full palette is 256 entries of four bytes, laid out as 768 bytes of RGB and then 256 of alpha.
// Types 1 and 2 store the 768 alone, and the loaders fill the alpha with 255.
const int kTexturePaletteBytes = 1024;
const int kTexturePaletteRGBBytes = 768;
const int kPlaceholderSide = 64;
const int kMaxTextureSide = 1024;

void setLoadReason(char* reason, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void setLoadReason(char* reason, int size, const char* format, ...) {
  if (reason == nullptr || size <= 0) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(reason, static_cast<size_t>(size), format, args);
  va_end(args);
}

// Clearing the lowest set bit leaves zero for a power of two: 64 & 63 is 0, but 48 & 47 is 32.
// Zero would pass that test, so n > 0 is asked first.
bool isPowerOfTwoSide(int n) { return n > 0 && n <= kMaxTextureSide && (n & (n - 1)) == 0; }

int log2OfSide(int n) {
  int levels = 0;
  while (n > 1) {
    n >>= 1;
    ++levels;
  }
  return levels;
}

// Types whose payload loadTexturePayload reads into memory itself and then hands to upload(). A
// type added here needs a case there and one in loadOptimizedAsync, or it falls into the default
// branch of both.
bool isLoaderReadType(int type) {
  switch (type) {
    case 1: case 2: case 3: case 8: case 23: case 24: case 43: case 47: case 50: case 53: return true;
    default: return false;
  }
}

bool isBackEndReadType(int type) {
  switch (type) {
    case 11: case 17: case 18: case 19: case 42: case 56: case 59: return true;
    default: return false;
  }
}

// Texels over all levels, each level (width >> l) × (height >> l).
int64_t texelChain(const SAPITextureFormat& f) {
  int64_t total = 0;
  // m_nMipCount counts the levels after the first, so the loop includes it: 64 by 64 with 2 gives
  // 4096 + 1024 + 256 = 5376. A side shifted down to zero makes its level add nothing.
  for (int l = 0; l <= f.m_nMipCount; ++l) total += static_cast<int64_t>(f.m_nWidth >> l) * (f.m_nHeight >> l);
  return total;
}

// Bytes of a block-compressed chain: per level max(1, side / 4) blocks a side.
int64_t blockChain(const SAPITextureFormat& f, int blockBytes) {
  int64_t total = 0;
  for (int l = 0; l <= f.m_nMipCount; ++l) {
    // A level smaller than a block still takes a whole one. With 8-byte blocks, 8 by 8 and 3
    // further levels is 4 + 1 + 1 + 1 = 7 blocks, or 56 bytes.
    int64_t across = (f.m_nWidth >> l) / 4, down = (f.m_nHeight >> l) / 4;
    total += (across < 1 ? 1 : across) * (down < 1 ? 1 : down) * blockBytes;
  }
  return total;
}

// The texels of the payload the back end reads for its own types.
int64_t backEndTexelBytes(const SAPITextureFormat& f) {
  int64_t total = 0;
  for (int l = 0; l <= f.m_nMipCount; ++l) {
    int64_t texels = static_cast<int64_t>(f.m_nWidth >> l) * (f.m_nHeight >> l);
    switch (f.m_nType) {
      case 17: total += texels * 4; break;
      case 59: total += texels * 2; break;
      case 11: case 42: total += texels / 2; break;
      default: total += texels; break;
    }
  }
  return total;
}

// The whole payload the back end reads for its own types (palette first).
int64_t backEndPayloadBytes(const SAPITextureFormat& f) {
  int64_t total = backEndTexelBytes(f);
  if (f.m_nType == 18 || f.m_nType == 19) total += 512;
  if (f.m_nType == 42) total += 32;
  return total;
}

// A stream that knows its length answers how much is left; -1 when it cannot tell.
int64_t bytesLeftIn(CInStream& stream) {
  const int length = stream.getLength();
  const int at = stream.tell();
  // The loader takes a negative answer as unknown and goes on without the length check.
  if (length < 0 || at < 0) return -1;
  return length - at;
}

// The range test comes before the cast, so a count too large for an int fails instead of being
// cut. A short read fails too, though the buffer may then be partly filled.
bool readExactly(CInStream& stream, void* buffer, int64_t count) {
  return count >= 0 && count <= INT32_MAX && stream.read(buffer, static_cast<int>(count)) == count;
}

bool skipBytes(CInStream& stream, int64_t count) {
  uint8_t scratch[256];
  while (count > 0) {
    const int step = count > static_cast<int64_t>(sizeof scratch) ? static_cast<int>(sizeof scratch)
                                                                   : static_cast<int>(count);
    if (stream.read(scratch, step) != step) return false;
    count -= step;
  }
  return true;
}

// The caller owns the block. Rounding makes the size a multiple of 32 with 32 to 63 bytes to
// spare: 32 becomes 64 and 33 becomes 96. A size beyond an int is treated as running out of
// memory.
uint8_t* textureBuffer(int64_t bytes) {
  // A little beyond the chain, zeroed: the back end copies whole 32-byte units.
  const int64_t size = (bytes + 63) & ~int64_t(31);
  uint8_t* buffer = size <= INT32_MAX ? static_cast<uint8_t*>(ourMalloc2(static_cast<int>(size))) : nullptr;
  if (buffer == nullptr) GTFO("STextureEntry::loadOptimized - Out of memory");
  std::memset(buffer, 0, static_cast<size_t>(size));
  return buffer;
}

// The header is stored little-endian; words arrive in the host's order after this.
void fixFormatByteOrder(SAPITextureFormat& f) {
  // The bytes are copied out before any field is written, so the conversion can work in place. It
  // depends on these five ints being the first 20 bytes of the format, in this order; what follows
  // them stays as read.
  uint8_t raw[20];
  std::memcpy(raw, &f, sizeof raw);
  int* fields[5] = {&f.m_nType, &f.m_nWidth, &f.m_nHeight, &f.m_nTransparency, &f.m_nMipCount};
  for (int i = 0; i < 5; ++i) {
    const uint8_t* b = raw + 4 * i;
    *fields[i] = static_cast<int>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                  static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
}

// Everything the back end would refuse, and every count that cannot be real, before
// anything is allocated for the texture.
bool checkTextureHeader(const SAPITextureFormat& f, char* reason, int size) {
  if (!isLoaderReadType(f.m_nType) && !isBackEndReadType(f.m_nType)) {
    setLoadReason(reason, size, "texture type %d (%s) cannot be loaded", f.m_nType, getTextureTypeName(f.m_nType));
    return false;
  }
  if (!isTextureTypeAcceptedByBackEnd(f.m_nType)) {
    setLoadReason(reason, size, "texture type %d (%s) is not supported by the graphics back end", f.m_nType,
                  getTextureTypeName(f.m_nType));
    return false;
  }
  // This has to precede the mip test, because log2OfSide is exact for powers of two alone. It also
  // bounds the sizes computed later.
  if (!isPowerOfTwoSide(f.m_nWidth) || !isPowerOfTwoSide(f.m_nHeight)) {
    setLoadReason(reason, size, "texture size %dx%d is not a power of two up to 1024", f.m_nWidth, f.m_nHeight);
    return false;
  }
  // The longer side decides how many levels fit: 64 by 16 allows 6 further levels, although the
  // shorter side reaches one texel after 4.
  const int larger = f.m_nWidth > f.m_nHeight ? f.m_nWidth : f.m_nHeight;
  if (f.m_nMipCount < 0 || f.m_nMipCount > log2OfSide(larger)) {
    setLoadReason(reason, size, "%d further mip levels do not fit a %dx%d texture", f.m_nMipCount, f.m_nWidth,
                  f.m_nHeight);
    return false;
  }
  // A 4-bit type stores half a byte a texel, rounded down: a single texel stores nothing.
  if (isBackEndReadType(f.m_nType) && backEndTexelBytes(f) == 0) {
    setLoadReason(reason, size, "a %dx%d texture of type %d (%s) holds no texel data", f.m_nWidth, f.m_nHeight,
                  f.m_nType, getTextureTypeName(f.m_nType));
    return false;
  }
  return true;
}

}  // namespace

// The synchronous loader ------------------------------------------------------------------------

bool STextureEntry::loadOptimized(const char* name, CInStream& stream, bool headerOnly, bool package) {
  return loadOptimized(name, stream, headerOnly, package, nullptr, 0);
}

// Reads version, dependency list and format in file order, then reserves hardware and loads the
// payload. A failure leaves the loop by break and meets the one release() below, so the caller
// gets the slot back emptied. The cache control must be set beforehand, because it decides whether
// a level may be dropped, which handle is filled and whether a header-only call stops early.
bool STextureEntry::loadOptimized(const char* name, CInStream& stream, bool headerOnly, bool, char* reason,
                                  int reasonSize) {
  {
    // checkSpecialType writes into the slot it is called on when the name matches, so the test
    // runs on a zeroed local slot and leaves this one alone.
    STextureEntry probe;
    std::memset(static_cast<void*>(&probe), 0, sizeof probe);
    if (probe.checkSpecialType(name)) {
      GTFO("STextureEntry::loadOptimized - Special texture '%s' should not be handled this way", name);
    }
  }
  bool ok = false;
  do {
    uint8_t version[4];
    if (stream.read(version, 4) != 4) {
      setLoadReason(reason, reasonSize, "the file ends before its version");
      break;
    }
    const int nVersion = version[0] | version[1] << 8 | version[2] << 16 | version[3] << 24;
    if (nVersion != kTextureFileVersion) {
      setLoadReason(reason, reasonSize, "texture version %d is not %d", nVersion, kTextureFileVersion);
      break;
    }
    skipAssetBuildDependencyList(stream);
    if (stream.read(&format(), sizeof(SAPITextureFormat)) != static_cast<int>(sizeof(SAPITextureFormat))) {
      setLoadReason(reason, reasonSize, "the file ends inside its texture format");
      break;
    }
    SAPITextureFormat& f = format();
    fixFormatByteOrder(f);
    if (!checkTextureHeader(f, reason, reasonSize)) break;
    // The top level is dropped only where the loader reads the payload itself: the back
    // end's own types and the cube maps are read from the start of the stored payload.
    bool skipping = false;
    if (gForceSkipFirstMIP && m_nCacheControl != eTextureCacheManage && !headerOnly && f.m_nMipCount >= 1 &&
        f.m_nWidth > 32 && f.m_nHeight > 32 && isLoaderReadType(f.m_nType) && f.m_nType != eTexTypeCubeMap32Bit &&
        f.m_nType != eTexTypeWiiCubeMap8888) {
      skipping = true;
      m_nSkippedFirstMip = 1;
      // From here the format describes the texture without its top level: 256 by 256 with 8
      // further levels becomes 128 by 128 with 7. loadTexturePayload has to scale up again to find
      // how much to skip.
      f.m_nMipCount -= 1;
      f.m_nWidth /= 2;
      f.m_nHeight /= 2;
    }
    std::snprintf(m_szName, sizeof m_szName, "%s", name);
    if (isBackEndReadType(f.m_nType) && !headerOnly) {
      // The payload switch returns true for these types without a count of what was read, so a
      // short stream has to be caught here. One of unknown length answers -1 and passes.
      const int64_t left = bytesLeftIn(stream);
      if (left >= 0 && left < backEndPayloadBytes(f)) {
        setLoadReason(reason, reasonSize, "the payload is %lld bytes short", static_cast<long long>(backEndPayloadBytes(f) - left));
        break;
      }
    }
    allocateHardware();
    if (headerOnly && m_nCacheControl != eTextureCacheManage) {
      ok = true;
      break;
    }
    ok = loadTexturePayload(*this, stream, skipping, reason, reasonSize);
  } while (false);
  if (!ok) release();
  return ok;
}

// Expects the stream at the first payload byte and a format already checked and, when skipping,
// already halved. Buffers are hung on the slot as soon as they are allocated, so the caller's
// release() can find them after a short read.
bool loadTexturePayload(STextureEntry& slot, CInStream& stream, bool skipping, char* reason, int reasonSize) {
  const SAPITextureFormat& f = slot.format();
  const int64_t top = static_cast<int64_t>(f.m_nWidth) * f.m_nHeight;
  bool ok = true;
  switch (f.m_nType) {
    case 1: case 2: case 8: {
      slot.m_oTexture.m_poPalette = textureBuffer(kTexturePaletteBytes);
      uint8_t* palette = slot.m_oTexture.m_poPalette;
      const int paletteBytes = f.m_nType == 8 ? kTexturePaletteBytes : kTexturePaletteRGBBytes;
      ok = readExactly(stream, palette, paletteBytes);
      if (f.m_nType != 8) std::memset(palette + kTexturePaletteRGBBytes, 255, 256);
      // top is the halved level, so the dropped one holds 4 * top texels of a byte each: for 128
      // by 128 that is 65536, the 256 by 256 level.
      if (ok && skipping) ok = skipBytes(stream, 4 * top);
      const int64_t chain = texelChain(f);
      if (ok) {
        slot.m_oTexture.m_poPixels = textureBuffer(chain);
        ok = readExactly(stream, slot.m_oTexture.m_poPixels, chain);
      }
      if (ok && f.m_nType == 2) {
        // The opacity map is a second chain with its own top level, so the skip is needed again.
        if (skipping) ok = skipBytes(stream, 4 * top);
        if (ok) {
          slot.m_oTexture.m_poOpacityMap = textureBuffer(chain);
          ok = readExactly(stream, slot.m_oTexture.m_poOpacityMap, chain);
        }
      }
      break;
    }
    case 3: case 24: case 53: case 47: {
      const bool words16 = f.m_nType == 47;
      if (skipping) ok = skipBytes(stream, (words16 ? 8 : 16) * top);
      const int bytes = f.getMemorySizeInBytes();
      if (ok) {
        slot.m_oTexture.m_poPixels = textureBuffer(bytes);
        ok = readExactly(stream, slot.m_oTexture.m_poPixels, bytes);
      }
      // Little-endian words on a little-endian host: the words are already in native order.
      break;
    }
    case 43: case 23: case 50: {
      const int blockBytes = f.m_nType == 43 ? 8 : 16;
      if (skipping) {
        // Doubling the halved side gives back the dropped level: 64 becomes 128, or 32 blocks, so
        // 32 by 32 blocks of 16 bytes are 16384 bytes to skip.
        int64_t across = 2 * f.m_nWidth / 4, down = 2 * f.m_nHeight / 4;
        ok = skipBytes(stream, (across < 1 ? 1 : across) * (down < 1 ? 1 : down) * blockBytes);
      }
      const int64_t chain = blockChain(f, blockBytes);
      if (ok) {
        slot.m_oTexture.m_poPixels = textureBuffer(chain);
        ok = readExactly(stream, slot.m_oTexture.m_poPixels, chain);
      }
      break;
    }
    default: {
      // The back end's own types: it reads and uploads the payload, which was measured
      // against the stream before anything was allocated.
      const int handle = slot.m_nCacheControl == eTextureCacheManage ? slot.m_nLowDetailHandle
                                                                     : slot.m_nHardwareHandle;
      // With APImode at 0 the payload stays unread and the load still counts as done. The return
      // bypasses upload(), which serves the buffers filled by the cases above.
      if (APImode != 0) loadOptimizedTextureGC(handle, &slot.m_oTexture, stream, f.m_nType);
      return true;
    }
  }
  if (!ok) {
    setLoadReason(reason, reasonSize, "the payload is short");
    return false;
  }
  slot.upload();
  return true;
}

// The asynchronous loader ---------------------------------------------------------------------

namespace {

// The synchronous loader walks the stream past the version and the dependency list; the
// asynchronous one goes to these fixed places instead. The format lies between them, in 52 - 24 =
// 28 bytes.
const int kTextureFileFormatOffset = 24;
const int kTextureFilePayloadOffset = 52;
const int kTextureFilePathSize = kMaxPath + 8;

// Reads land in 32-byte units: every destination is a 32-byte aligned block of its own.
uint8_t* asyncTextureBuffer(int64_t bytes) {
  const int64_t size = (bytes + 31) & ~int64_t(31);
  uint8_t* buffer = size > 0 && size <= INT32_MAX ? static_cast<uint8_t*>(ourMemAlign2(32, static_cast<int>(size)))
                                                  : nullptr;
  if (buffer == nullptr) GTFO("STextureEntry::loadOptimizedAsync - Out of memory");
  std::memset(buffer, 0, static_cast<size_t>(size));
  return buffer;
}

void textureFilePath(const char* name, char* path) {
  char file[kMaxPath];
  std::snprintf(file, sizeof file, "%s", name);
  changeExtension(file, ".tex");
  std::snprintf(path, kTextureFilePathSize, "art\\%s", file);
}

bool loadTextureFile(STextureEntry& slot, const char* name, bool headerOnly, char* reason, int reasonSize,
                     bool* pbOpened = nullptr);

// The synchronous fallback: the slot is emptied and loaded from its file.
bool loadTextureSynchronously(STextureEntry& slot) {
  // Name and cache control are saved because release() empties the slot. loadTextureFile needs the
  // name for the path, and the control has to be back before loadOptimized reads it.
  char name[256];
  std::snprintf(name, sizeof name, "%s", slot.m_szName);
  const int control = slot.m_nCacheControl;
  slot.release();
  slot.m_nCacheControl = control;
  return loadTextureFile(slot, name, false, nullptr, 0);
}

}  // namespace

// Runs in two stages. With a name it queues a read of the header; the header callback then calls
// it again with null, and that stage checks the format and queues the payload for the data
// callback. The requests carry the slot's address, so the slot must stay with this texture until
// the load has ended. True means queued, or loaded at once by the synchronous fallback.
bool STextureEntry::loadOptimizedAsync(const char* name, int priority) {
  if (name != nullptr) {
    if (checkSpecialType(name)) {
      GTFO("STextureEntry::loadOptimizedAsync - Special texture '%s' should not be handled this way", name);
    }
    std::snprintf(m_szName, sizeof m_szName, "%s", name);
    char path[kTextureFilePathSize];
    textureFilePath(name, path);
    SAsyncLoadRequest request;
    request.priority = priority;
    // The header block is freed by the header callback, or by the branch below when nothing was
    // queued.
    request.destination = asyncTextureBuffer(sizeof(SAPITextureFormat));
    request.name = path;
    request.offset = kTextureFileFormatOffset;
    request.size = sizeof(SAPITextureFormat);
    request.callback = loadOptimizedAsyncHeaderCallback;
    request.userData = this;
    const int id = gAsyncLoadManager->request(request);
    if (id <= 0) {
      ourFree(request.destination);
      release();
      return false;
    }
    m_nPendingLoad = id;
    return true;
  }
  // The header has arrived: check it, then queue the payload.
  m_nPendingLoad = 0;
  SAPITextureFormat& f = format();
  if (!checkTextureHeader(f, nullptr, 0)) {
    release();
    return false;
  }
  int64_t skipped = 0;
  if (gForceSkipFirstMIP && f.m_nMipCount >= 1 && f.m_nWidth > 32 && f.m_nHeight > 32 && isLoaderReadType(f.m_nType) &&
      f.m_nType != eTexTypeCubeMap32Bit && f.m_nType != eTexTypeWiiCubeMap8888) {
    // Indexed types keep palette and texels apart in the file: those load at once.
    if (f.m_nType == 1 || f.m_nType == 2 || f.m_nType == 8) return loadTextureSynchronously(*this);
    const int64_t top = static_cast<int64_t>(f.m_nWidth) * f.m_nHeight;
    // The format is still full size here, unlike in loadTexturePayload. The temporary formats have
    // no further levels, which makes blockChain return the top level alone: 256 by 256 in 16-byte
    // blocks is 64 * 64 * 16 = 65536.
    skipped = f.m_nType == 47 ? 2 * top : f.m_nType == 43 ? blockChain(SAPITextureFormat{43, f.m_nWidth, f.m_nHeight, 0, 0, 0.0f, 0}, 8)
                                        : (f.m_nType == 23 || f.m_nType == 50) ? blockChain(SAPITextureFormat{23, f.m_nWidth, f.m_nHeight, 0, 0, 0.0f, 0}, 16)
                                                                              : 4 * top;
    m_nSkippedFirstMip = 1;
    f.m_nMipCount -= 1;
    f.m_nWidth /= 2;
    f.m_nHeight /= 2;
  }
  allocateHardware();
  SAsyncLoadRequest request;
  request.priority = priority;
  request.destination = nullptr;
  char path[kTextureFilePathSize];
  textureFilePath(m_szName, path);
  request.name = path;
  request.offset = static_cast<int>(kTextureFilePayloadOffset + skipped);
  request.size = 0;
  request.callback = loadOptimizedAsyncDataCallback;
  request.userData = this;
  int64_t bytes = 0;
  switch (f.m_nType) {
    case 1: case 2: case 8: {
      const int64_t chain = texelChain(f);
      // One read brings palette, texels and opacity map, so they share one block. The pointers to
      // texels and opacity map lie inside it and must not be freed on their own.
      uint8_t* block = asyncTextureBuffer(kTexturePaletteBytes + chain * (f.m_nType == 2 ? 2 : 1));
      m_oTexture.m_poPalette = block;
      m_oTexture.m_poPixels = block + kTexturePaletteBytes;
      if (f.m_nType == 2) m_oTexture.m_poOpacityMap = block + kTexturePaletteBytes + chain;
      // For types 1 and 2 the read is 256 bytes shorter than the block's contents, as the alpha is
      // not in the file: 64 by 64 of type 1 reads 768 + 4096 = 4864 into a block of 5120. The data
      // callback closes the gap.
      bytes = (f.m_nType == 8 ? kTexturePaletteBytes : kTexturePaletteRGBBytes) + chain * (f.m_nType == 2 ? 2 : 1);
      request.destination = block;
      break;
    }
    case 3: case 24: case 53: case 47:
      bytes = f.getMemorySizeInBytes();
      break;
    case 43: bytes = blockChain(f, 8); break;
    case 23: case 50: bytes = blockChain(f, 16); break;
    default:
      if (isBackEndReadType(f.m_nType)) {
        const int handle = m_nCacheControl == eTextureCacheManage ? m_nLowDetailHandle : m_nHardwareHandle;
        loadOptimizedTextureGC(handle, &m_oTexture, request, f.m_nType);
        bytes = request.size;
      } else {
        return loadTextureSynchronously(*this);
      }
      break;
  }
  if (request.destination == nullptr) {
    m_oTexture.m_poPixels = asyncTextureBuffer(bytes);
    request.destination = m_oTexture.m_poPixels;
  }
  request.size = static_cast<int>(bytes);
  const int id = gAsyncLoadManager->request(request);
  // When the payload cannot be queued, the texture is read from its file at once instead.
  if (id <= 0) {
    if (isBackEndReadType(f.m_nType)) ourFree(request.destination);
    return loadTextureSynchronously(*this);
  }
  m_nPendingLoad = id;
  return true;
}

// Ends the first stage. The header is copied into the slot before its block is freed, and put into
// host order before the second stage looks at it. The null name is what selects that stage.
void loadOptimizedAsyncHeaderCallback(SActiveLoadRequest* request) {
  STextureEntry& slot = *static_cast<STextureEntry*>(request->userData);
  std::memcpy(&slot.format(), request->destination, sizeof(SAPITextureFormat));
  ourFree(request->destination);
  fixFormatByteOrder(slot.format());
  slot.loadOptimizedAsync(nullptr, request->priority);
}

void loadOptimizedAsyncDataCallback(SActiveLoadRequest* request) {
  STextureEntry& slot = *static_cast<STextureEntry*>(request->userData);
  const int type = slot.format().m_nType;
  if (type == 1 || type == 2) {
    // The palette's RGB was read with the texels right behind it: move them up by the
    // alpha bytes and make every alpha opaque.
    uint8_t* palette = slot.m_oTexture.m_poPalette;
    // The ranges overlap, hence memmove. The alpha fill has to come second, because the bytes from
    // 768 on hold the first texels until the move is done. For type 2 the opacity map moves along
    // with the texels.
    const int64_t chain = texelChain(slot.format()) * (type == 2 ? 2 : 1);
    std::memmove(palette + kTexturePaletteBytes, palette + kTexturePaletteRGBBytes, static_cast<size_t>(chain));
    std::memset(palette + kTexturePaletteRGBBytes, 255, 256);
  }
  if (isBackEndReadType(type)) {
    const int handle =
        slot.m_nCacheControl == eTextureCacheManage ? slot.m_nLowDetailHandle : slot.m_nHardwareHandle;
    loadOptimizedTextureGC(handle, &slot.m_oTexture, *request, type);
  } else {
    slot.upload();
  }
  slot.m_nPendingLoad = 0;
}

// Special names ---------------------------------------------------------------------------------

bool STextureEntry::checkSpecialType(const char* name) {
  // A match fills in the slot; otherwise it is left as it was. The number behind the prefix
  // becomes the handle: renderTexture3 gives 3, and no digits give 0. A render number out of range
  // returns false, so cacheTexture then looks for a file of that name.
  int type = 0, handle = 0;
  if (strncasecmp(name, "renderTexture", 13) == 0) {
    handle = std::atoi(name + 13);
    if (handle < 0 || handle >= gSpecialTextures.m_nCount) return false;
    type = eTexTypeRenderTexture;
  } else if (strncasecmp(name, "renderCubeMap", 13) == 0) {
    handle = std::atoi(name + 13);
    if (handle < 0 || handle >= gSpecialTextures.m_nCubeMapCount) return false;
    type = eTexTypeRenderCubeMap;
  } else if (strncasecmp(name, "directHandle", 12) == 0) {
    handle = std::atoi(name + 12);
    type = eTexType32Bit;
  } else {
    return false;
  }
  format().m_nType = type;
  format().m_nWidth = 0;
  format().m_nHeight = 0;
  m_nHardwareHandle = handle;
  std::snprintf(m_szName, sizeof m_szName, "%s", name);
  return true;
}

// Caching by name --------------------------------------------------------------------------------

namespace {

// Turns a stream or manage slot into a static one in place; name and slot stay.
void makeSlotStatic(STextureEntry& slot) {
  // The streamed data is unregistered before its handle is freed below. The slot drops its pointer
  // without freeing the data.
  if (slot.m_poStreamingData != nullptr) {
    callBackEndAlways(gBackEnd.pAPIDLLunregisterTexture, slot.m_nHardwareHandle);
    slot.m_poStreamingData = nullptr;
  }
  slot.m_nCacheControl = eTextureCacheStatic;
  // Done before the handles are freed, so that no remembered stage selection keeps naming one of
  // them.
  forgetTextureStageSelections();
  // For the render types the handle is the number taken from the name, so it must not go to
  // pAPIDLLfreeTexture and stays in the slot.
  if (slot.format().m_nType != eTexTypeRenderTexture && slot.format().m_nType != eTexTypeRenderCubeMap) {
    if (slot.m_nHardwareHandle != 0) callBackEndAlways(gBackEnd.pAPIDLLfreeTexture, slot.m_nHardwareHandle);
    if (slot.m_nLowDetailHandle != 0) callBackEndAlways(gBackEnd.pAPIDLLfreeTexture, slot.m_nLowDetailHandle);
    slot.m_nHardwareHandle = slot.m_nLowDetailHandle = 0;
  }
  slot.freeSoftware();
}

// Loads the named texture's file from "art" into the slot; false with the reason, and
// whether the file was there to be read.
bool loadTextureFile(STextureEntry& slot, const char* name, bool headerOnly, char* reason, int reasonSize,
                     bool* pbOpened) {
  char path[kMaxPath];
  std::snprintf(path, sizeof path, "%s", name);
  changeExtension(path, ".tex");
  CInStreamFile file;
  const bool bOpened = file.open("art", path, eFileModeBinary);
  if (pbOpened != nullptr) *pbOpened = bOpened;
  // False comes with an emptied slot either way: released here when the file does not open, or by
  // loadOptimized when its contents fail.
  if (!bOpened) {
    setLoadReason(reason, reasonSize, "the file cannot be opened");
    slot.release();
    return false;
  }
  return slot.loadOptimized(name, file, headerOnly, false, reason, reasonSize);
}

bool makePlaceholderTexture(textureStruct* handle) {
  const int bytes = kPlaceholderSide * kPlaceholderSide * 4;
  uint32_t* texels = static_cast<uint32_t*>(ourMalloc2(bytes));
  if (texels == nullptr) return false;
  // The processor's 32-bit layout: 4 by 4 tiles of 64 bytes, the alpha and red pairs of
  // the tile's 16 texels, then their green and blue pairs.
  uint8_t* tiles = reinterpret_cast<uint8_t*>(texels);
  const int tilesAcross = kPlaceholderSide / 4;
  for (int y = 0; y < kPlaceholderSide; ++y)
    for (int x = 0; x < kPlaceholderSide; ++x) {
      // Bit 2 of x ^ y changes every 4 texels, which makes squares of 4 by 4: (0,0) is green,
      // (4,0) magenta, (4,4) green again.
      const uint32_t argb = ((x ^ y) & 4) ? 0xFFFF00FFu : 0xFF00FF00u;
      // For x = 5, y = 6 the tile begins at (1 * 16 + 1) * 64 = 1088 and i is 2 * 4 + 1 = 9, so
      // alpha and red go to bytes 18 and 19 of the tile, green and blue to 50 and 51.
      uint8_t* tile = tiles + ((y / 4) * tilesAcross + x / 4) * 64;
      const int i = (y % 4) * 4 + x % 4;
      tile[2 * i] = static_cast<uint8_t>(argb >> 24);
      tile[2 * i + 1] = static_cast<uint8_t>(argb >> 16);
      tile[32 + 2 * i] = static_cast<uint8_t>(argb >> 8);
      tile[32 + 2 * i + 1] = static_cast<uint8_t>(argb);
    }
  SAPITexture texture = {};
  texture.m_oFormat.m_nType = eTexTypeGC32Bit;
  texture.m_oFormat.m_nWidth = kPlaceholderSide;
  texture.m_oFormat.m_nHeight = kPlaceholderSide;
  texture.m_poPixels = reinterpret_cast<uint8_t*>(texels);
  CMini3D::memoryTexture(handle, &texture);
  return true;
}

}  // namespace

// A texture that fails to load still returns true once the placeholder stands in for it. error is
// filled before the placeholder is tried, so it can hold text after a success: go by the return
// value.
bool CMini3D::cacheTexture(textureStruct* handle, String& error, CStrList& warnings) {
  if (handle->getName()[0] == 0) {
    handle->m_nSlot = textureStruct::kSlotUnbound;
    warnings.add("Tried to use a texture with no name");
    return true;
  }
  STextureEntry* slot = findSlot(handle);
  if (slot != nullptr) {
    if (slot->m_nCacheControl == eTextureCacheStatic) return true;
    // A stream or manage slot is reused in place, so the handle keeps its slot number.
    makeSlotStatic(*slot);
  } else {
    handle->m_nSlot = findFreeSlot();
    slot = &slotList[handle->m_nSlot];
  }
  const char* name = handle->getName();
  if (std::strlen(name) >= static_cast<size_t>(textureStruct::kFileNameSize)) {
    error.printf("%s: texture name is too long", name);
    return false;
  }
  if (slot->checkSpecialType(name)) return true;
  slot->m_nCacheControl = eTextureCacheStatic;
  char reason[160] = "";
  bool bOpened = false;
  if (loadTextureFile(*slot, name, false, reason, sizeof reason, &bOpened)) return true;
  error.printf("'%s': Error loading file", name);
  char path[kTextureFilePathSize];
  textureFilePath(name, path);
  warnings.addf("'%s': %s (in %s)", name, reason, path);
  // The placeholder takes the slot the failed load emptied.
  STextureEntry& emptied = slotList[handle->m_nSlot];
  std::snprintf(emptied.m_szName, sizeof emptied.m_szName, "%s", name);
  emptied.m_nReferenceCount = 1;
  if (!makePlaceholderTexture(handle)) {
    slotList[handle->m_nSlot].release();
    return false;
  }
  // A file that is there but cannot be read is damaged, not missing: the warning says which.
  if (!bOpened) {
    REDTEXT(DEBUG_CHANNEL_TEXTURE, "TEXTURE: *ERROR* '%s' was NOT FOUND! - using placeholder\n", name);
  } else {
    REDTEXT(DEBUG_CHANNEL_TEXTURE, "TEXTURE: *ERROR* '%s' cannot be read: %s - using placeholder (in %s)\n", name,
            reason, path);
  }
  return true;
}

// A missing file does not end in GTFO, because the placeholder counts as success; a name that is
// too long, or no memory for the placeholder, does. The warnings are dropped.
void CMini3D::cacheTextureUngracefully(textureStruct* handle) {
  DynamicString error;
  CStrList warnings;
  if (!cacheTexture(handle, error, warnings)) GTFO("%s", static_cast<const char*>(error));
}

// Stream textures ----------------------------------------------------------------------------

void CMini3D::cacheTextureHeader(textureStruct* handle) {
  DynamicString error;
  if (!cacheTextureHeader(handle, error)) GTFO("%s", static_cast<const char*>(error));
}

// Reserves a stream slot from the header alone; the texels come later through
// loadStreamingTexture. The handle is bound after the load has succeeded, so a failure leaves it
// as it was.
bool CMini3D::cacheTextureHeader(textureStruct* handle, String& error) {
  if (findSlot(handle) != nullptr) return true;
  const int index = findFreeSlot();
  STextureEntry& slot = slotList[index];
  if (!loadTextureFile(slot, handle->getName(), true, nullptr, 0)) {
    error.printf("CMini3D::cacheStreamingTexture - Unable to load %s", handle->getName());
    return false;
  }
  handle->m_nSlot = index;
  slot.m_nCacheControl = eTextureCacheStream;
  slot.m_poStreamingData = nullptr;
  return true;
}

// Takes the format from the caller instead of a file, but holds it to the same checks before a
// slot is claimed.
bool CMini3D::cacheTextureHeader(SAPITextureFormat* format, textureStruct* handle, String& error, CStrList& warnings) {
  STextureEntry* slot = findSlot(handle);
  if (slot == nullptr) {
    char reason[160] = "";
    if (!checkTextureHeader(*format, reason, sizeof reason)) {
      error.printf("'%s': %s", handle->getName(), reason);
      return false;
    }
    const int index = findFreeSlot();
    STextureEntry& fresh = slotList[index];
    fresh.format() = *format;
    std::snprintf(fresh.m_szName, sizeof fresh.m_szName, "%s", handle->getName());
    fresh.m_nCacheControl = eTextureCacheStream;
    fresh.m_poStreamingData = nullptr;
    fresh.allocateHardware();
    handle->m_nSlot = index;
    return true;
  }
  // A manage slot is made static and loaded in full; its error text is dropped and the result
  // passed on. A static or stream slot is accepted as it is.
  if (slot->m_nCacheControl == eTextureCacheManage) {
    DynamicString ignored;
    return cacheTexture(handle, ignored, warnings);
  }
  return true;
}

// Registers the caller's texels with the slot's handle. Handles without a slot and slots that are
// not streamed are passed over in silence, but a second load without freeStreamingTexture in
// between ends in GTFO. The slot keeps the pointer for that check.
void CMini3D::loadStreamingTexture(textureStruct* handle, uint8_t* data) {
  const int index = handle->m_nSlot;
  if (index < 1 || index >= slotCountUsed) return;
  STextureEntry& slot = slotList[index];
  if (slot.m_nCacheControl != eTextureCacheStream) return;
  if (slot.m_poStreamingData != nullptr) GTFO("CMini3D::loadStreamingTexture - %s is already loaded", handle->getName());
  if (gBackEnd.pAPIDLLregisterTexture == nullptr) GTFO("CMini3D::loadStreamingTexture - Not in hardware mode");
  gBackEnd.pAPIDLLregisterTexture(slot.m_nHardwareHandle, data);
  slot.m_poStreamingData = data;
}

// The counterpart of loadStreamingTexture, with the same silent cases. Clearing the pointer is
// what allows the next load; the hardware handle stays allocated and the data is not freed here.
void CMini3D::freeStreamingTexture(textureStruct* handle) {
  const int index = handle->m_nSlot;
  if (index < 1 || index >= slotCountUsed) return;
  STextureEntry& slot = slotList[index];
  if (slot.m_nCacheControl != eTextureCacheStream) return;
  if (slot.m_poStreamingData == nullptr) GTFO("CMini3D::freeStreamingTexture - %s is not loaded", handle->getName());
  if (gBackEnd.pAPIDLLunregisterTexture == nullptr) GTFO("CMini3D::freeStreamingTexture - Not in hardware mode");
  gBackEnd.pAPIDLLunregisterTexture(slot.m_nHardwareHandle);
  slot.m_poStreamingData = nullptr;
}

// Package textures ------------------------------------------------------------------------------

void cacheOptimizedTexture(const char* name, bool managed, CInStream& stream) {
  // The local handle serves to look the name up. A name already held by a static or manage slot
  // returns at once, with the stream unread; a stream slot is taken over, and a new name gets a
  // free slot.
  textureStruct handle;
  handle.setName(name);
  const int control = managed ? eTextureCacheManage : eTextureCacheStatic;
  STextureEntry* slot = findSlot(&handle);
  if (slot == nullptr) {
    slot = &slotList[findFreeSlot()];
  } else if (slot->m_nCacheControl == eTextureCacheStream) {
    // The old hardware textures go first, because loadOptimized allocates again for the new
    // format.
    forgetTextureStageSelections();
    const int type = slot->format().m_nType;
    if (type != eTexTypeRenderTexture && type != eTexTypeRenderCubeMap) {
      if (slot->m_nHardwareHandle != 0) callBackEndAlways(gBackEnd.pAPIDLLfreeTexture, slot->m_nHardwareHandle);
      if (slot->m_nLowDetailHandle != 0) callBackEndAlways(gBackEnd.pAPIDLLfreeTexture, slot->m_nLowDetailHandle);
      slot->m_nHardwareHandle = slot->m_nLowDetailHandle = 0;
    }
  } else {
    return;
  }
  // Decides which handle the payload fills, so it has to be set before loading.
  slot->m_nCacheControl = control;
  slot->loadOptimized(name, stream, false, true);
}

void packageHandler_1tex(int, const char* name, CInStream& stream) { cacheOptimizedTexture(name, false, stream); }
