/*
 * Keeps the texture records, which are addressed by handle, and the table that ties texture stages
 * to the processor's texture maps. A record is given memory by allocation or registration, filled
 * by an upload, and put on a stage by selection, which only notes it in desiredTexture.
 * CTexture::load builds the hardware objects when they are first needed and loads them into a map.
 * Changes to texels or objects clear the matching lastTexture entries, so a map does not pass for
 * up to date. resetTextureStages fills the stage table that selection and clamping check.
 */
#include "platform/gx/Texture.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/AsyncLoadManager.h"
#include "io/InStream.h"
#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXEntries.h"
#include "render/APITexture.h"
#include "render/Mini3D.h"
#include "sdk/font/Font.h"

#include <cstring>

CTexture* desiredTexture[kNumTextureStages];
uint8_t clampModeS[kNumTextureStages];
uint8_t clampModeT[kNumTextureStages];
uint8_t textureStageMapID[kNumTextureStages];
CTexture* lastTexture[kNumTexMaps];
bool clampModeChanged = false;
float texMat2x4[3][2][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {0, 1, 0, 0}}};
int curRenderTextureSlot = -1;

namespace {

// The palette slot used by 16-colour textures without a palette of their own.
const int s_nLastTLUT = 0;

struct SStageMap {
  int nStage;
  uint8_t nMap;
};
// Stages can share a map: 8 and 10 both use map 3, and 13, 23, 33 and 39 all use map 7. Such
// stages cannot show different textures in the same draw. A stage that is not listed has no map,
// and selecting a texture on it returns 0.
const SStageMap s_aoStageMaps[] = {{0, 0},  {1, 6},  {3, 1},  {6, 2},  {8, 3},  {10, 3}, {12, 4},
                                   {13, 7}, {20, 5}, {21, 6}, {23, 7}, {33, 7}, {35, 1}, {39, 7}};

bool stageHasMap(int stage) {
  return stage >= 0 && stage < kNumTextureStages && textureStageMapID[stage] != kNoTexMap;
}

}  // namespace

// Types 18 and 19 have the same texel format and differ only in the palette format that load
// picks. Type 4 has a format here, but paletteBytesOfType refuses it, so a record cannot be
// allocated with it.
int textureFormatOfType(int type) {
  switch (type) {
    case 18: case 19: return GX_TF_C8;
    case 42: return GX_TF_C4;
    case 1: case 2: case 3: case 8: case 17: case 53: return GX_TF_RGBA8;
    case 11: return GX_TF_CMPR;
    case 56: return GX_TF_I8;
    case 59: return GX_TF_IA8;
    case 4: return GX_TF_RGB565;
    default: return -1;
  }
}

void CTexture::load(int map, int paletteSlot, int wrapS, int wrapT) {
  GXTexWrapMode s = static_cast<GXTexWrapMode>(wrapS);
  GXTexWrapMode t = static_cast<GXTexWrapMode>(wrapT);
  // The objects are built once and reused by later loads. They keep the image pointer, size and
  // type of that moment, until freeObjects makes the next load build them again.
  if (m_poImage != nullptr && m_poTexObj == nullptr) {
    m_poTexObj = static_cast<GXTexObj*>(ourMalloc2(sizeof(GXTexObj)));
    if (m_poTexObj == nullptr) GTFO("Could not allocate gxTex!");
    if (m_poPalette != nullptr) {
      m_poTlutObj = static_cast<GXTlutObj*>(ourMalloc2(sizeof(GXTlutObj)));
      if (m_poTlutObj == nullptr) GTFO("Could not Allocate gxTlut!");
      GXTlutFmt format = m_nType == 42 || m_nType == 19 ? GX_TL_RGB5A3 : GX_TL_RGB565;
      GXInitTlutObj(m_poTlutObj, m_poPalette, format, m_nType == 42 ? 16 : 256);
    }
    GXTexFmt format = static_cast<GXTexFmt>(textureFormatOfType(m_nType));
    GXBool mipmap = m_nMipCount > 0;
    // A 16-colour texture without a palette reads slot 0, the slot that APIDLLsetClut loads.
    if (m_nType == 42 && m_poPalette == nullptr) {
      GXInitTexObjCI(m_poTexObj, m_poImage, m_nWidth, m_nHeight, format, s, t, mipmap, s_nLastTLUT);
    } else {
      GXInitTexObj(m_poTexObj, m_poImage, m_nWidth, m_nHeight, format, s, t, mipmap);
    }
    if (mipmap) {
      // Palette textures filter inside the nearest level only, the others also blend between two
      // levels and use anisotropy. The highest level equals the mip count: a count of 3 means
      // levels 0 to 3.
      bool palette = m_poPalette != nullptr;
      GXInitTexObjLOD(m_poTexObj, palette ? GX_LIN_MIP_NEAR : GX_LIN_MIP_LIN, GX_LINEAR, 0.0f,
                      static_cast<float>(m_nMipCount), 0.0f, 0, palette ? 0 : 1, palette ? GX_ANISO_1 : GX_ANISO_4);
    }
  }
  // With neither an image nor a ready object nothing is loaded, and the map keeps what it had.
  if (m_poTexObj == nullptr) return;
  // Palette slot and wrap modes are stored in the texture object, so both must be set before
  // GXLoadTexObj sends it to the map.
  if (m_poTlutObj != nullptr) {
    GXInitTexObjTlut(m_poTexObj, static_cast<uint32_t>(paletteSlot));
    GXLoadTlut(m_poTlutObj, static_cast<uint32_t>(paletteSlot));
  }
  GXInitTexObjWrapMode(m_poTexObj, s, t);
  GXLoadTexObj(m_poTexObj, static_cast<GXTexMapID>(map));
}

void CTexture::freeObjects() {
  // A foreign object belongs to whoever supplied it, so only the pointer is dropped. The flag is
  // cleared afterwards, so that an object load allocates later is freed again.
  if (!m_bForeignTexObj) ourFree(m_poTexObj);
  m_bForeignTexObj = 0;
  ourFree(m_poTlutObj);
  m_poTexObj = nullptr;
  m_poTlutObj = nullptr;
}

void resetTextureStages() {
  for (int stage = 0; stage < kNumTextureStages; ++stage) {
    textureStageMapID[stage] = kNoTexMap;
    clampModeS[stage] = clampModeT[stage] = GX_CLAMP;
    desiredTexture[stage] = nullptr;
  }
  for (const SStageMap& entry : s_aoStageMaps) textureStageMapID[entry.nStage] = entry.nMap;
  memset(lastTexture, 0, sizeof lastTexture);
}

int APIDLLsetTextureClamp(int flags, int stage) {
  if (!stageHasMap(stage)) return 0;
  uint8_t s = (flags & 1) ? GX_CLAMP : GX_REPEAT;
  uint8_t t = (flags & 2) ? GX_CLAMP : GX_REPEAT;
  // Bit 1 clamps S and bit 2 clamps T, so flags 1 means clamp in S and repeat in T. The change
  // flag is raised only when a mode differs, and is not lowered here.
  if (s != clampModeS[stage] || t != clampModeT[stage]) clampModeChanged = true;
  clampModeS[stage] = s;
  clampModeT[stage] = t;
  return 1;
}

void APIDLLdisableTextureStage(int stage) {
  if (stage < 0 || stage >= kNumTextureStages) return;
  desiredTexture[stage] = nullptr;
  if (stage == 33) gUsePlanarReflectionUVMapping = true;
}

void APIDLLinvalidateTextureStage(int stage) {
  if (stage < 0 || stage >= kNumTextureStages) return;
  // Maps are matched by texture and not by the stage's own map, so the texture is forgotten on
  // every map that holds it. This must come before desiredTexture is cleared, as it is what the
  // loop compares with.
  for (CTexture*& bound : lastTexture) {
    if (bound != nullptr && bound == desiredTexture[stage]) bound = nullptr;
  }
  desiredTexture[stage] = nullptr;
}

int APIDLLsetTextureTransform(const float* matrix, int slot) {
  static const float s_identity[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  // The matrix is two rows of four floats. Without one, a negative slot resets all three
  // transforms, and slot 0, 1 or 2 resets just that one.
  if (matrix != nullptr && slot >= 0 && slot < 3) {
    memcpy(texMat2x4[slot], matrix, sizeof texMat2x4[slot]);
  } else if (matrix == nullptr) {
    for (int i = 0; i < 3; ++i) {
      if (slot < 0 || slot == i) memcpy(texMat2x4[i], s_identity, sizeof s_identity);
    }
  }
  reloadMatrices = true;
  return 1;
}

// Records ---------------------------------------------------------------------------------

CTexture textureList[kNumTextureRecords];

namespace {

// A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64.
bool isPowerOfTwoUpTo1024(int n) { return n > 0 && n <= 1024 && (n & (n - 1)) == 0; }

// Bytes of the palette of a type records can have, or -1 for a type they cannot have.
int paletteBytesOfType(int type) {
  // The palettes have two bytes a colour: 256 colours take 512 bytes and 16 take 32. Types 1, 2
  // and 8 need none in the record, because their colours go straight into the expanded texels.
  switch (type) {
    case 18: case 19: return 512;
    case 42: return 32;
    case 1: case 2: case 3: case 8: case 11: case 17: case 53: case 56: case 59: return 0;
    default: return -1;
  }
}

// Bytes of one level as the processor lays it out: whole tiles, each a number of 32-byte
// units, a side halved below one texel still counted as one. No level of a type records
// can have is empty, not even 1 by 1 of a 4-bit type. Palette indices with an RGB palette
// (and alpha bytes or an opacity map) are expanded to 32-bit texels when they are
// uploaded; a cube map holds six 32-bit faces.
int levelBytesOfType(int type, int width, int height) {
  const uint16_t w = static_cast<uint16_t>(width > 1 ? width : 1), h = static_cast<uint16_t>(height > 1 ? height : 1);
  // An 8 by 8 level of type 53 has four tiles of 64 bytes, so 256 bytes a face and 1536 in all.
  const int bytes = static_cast<int>(GXGetTexBufferSize(w, h, static_cast<uint32_t>(textureFormatOfType(type)), 0, 0));
  return type == 53 ? 6 * bytes : bytes;
}

bool isExpandedType(int type) { return type == 1 || type == 2 || type == 8; }

// Writes the texels of every level of an indexed texture into 32-bit tiles: colour from
// the palette's 256 RGB triples, alpha from its 256 alpha bytes or from the opacity map.
void expandIndexedTexels(const SAPITexture& source, int width, int height, int mipCount, uint8_t* out) {
  const uint8_t* indices = source.m_poPixels;
  const uint8_t* opacity = source.m_poOpacityMap;
  const uint8_t* palette = source.m_poPalette;
  for (int level = 0; level <= mipCount; ++level) {
    const int w = width >> level, h = height >> level;
    if (w == 0 || h == 0) break;
    const int tilesAcross = (w + 3) / 4;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int index = indices[y * w + x];
        // A tile is 4 by 4 texels in 64 bytes: 32 of alpha and red pairs, then 32 of green and
        // blue pairs. With w 16, texel x 5, y 6 is in tile 5 at offset 320 and has i 9, so its
        // alpha, red, green and blue land at 338, 339, 370 and 371.
        uint8_t* tile = out + ((y / 4) * tilesAcross + x / 4) * 64;
        const int i = (y % 4) * 4 + x % 4;
        // Without an opacity map the palette must be 1024 bytes long, as the alpha bytes follow
        // the 768 bytes of colour.
        tile[2 * i] = opacity != nullptr ? opacity[y * w + x] : palette[768 + index];
        tile[2 * i + 1] = palette[3 * index];
        tile[32 + 2 * i] = palette[3 * index + 1];
        tile[32 + 2 * i + 1] = palette[3 * index + 2];
      }
    }
    // The source is packed while the output moves by whole tiles: a 2 by 2 level uses 4 indices
    // but 64 bytes of output.
    indices += w * h;
    if (opacity != nullptr) opacity += w * h;
    out += GXGetTexBufferSize(static_cast<uint16_t>(w), static_cast<uint16_t>(h), GX_TF_RGBA8, 0, 0);
  }
}

bool uploadable(int type) {
  switch (type) {
    case 3: case 11: case 17: case 18: case 19: case 42: case 53: case 56: case 59: return true;
    default: return false;
  }
}

// Forgets every stage and map that points at the record, so that it is bound again.
void forgetBindings(const CTexture* texture) {
  for (CTexture*& wanted : desiredTexture) {
    if (wanted == texture) wanted = nullptr;
  }
  for (CTexture*& bound : lastTexture) {
    if (bound == texture) bound = nullptr;
  }
}

// Unlike forgetBindings this leaves the stages alone: the record stays selected, and only the maps
// forget it.
void forgetMapBindings(const CTexture* texture) {
  for (CTexture*& bound : lastTexture) {
    if (bound == texture) bound = nullptr;
  }
}

CTexture* record(int handle) {
  return handle >= 0 && handle < kNumTextureRecords ? &textureList[handle] : nullptr;
}

// Texel bytes of an optimized payload: every level, halves rounded down per level for the
// 4-bit formats. 0 for a type that has no such payload.
int optimizedTexelBytes(int type, int width, int height, int mipCount) {
  int total = 0;
  for (int level = 0; level <= mipCount; ++level) {
    int texels = (width >> level) * (height >> level);
    switch (type) {
      case 17: total += texels * 4; break;
      case 56: case 18: case 19: total += texels; break;
      case 59: total += texels * 2; break;
      case 11: case 42: total += texels / 2; break;
      default: return 0;
    }
  }
  return total;
}

}  // namespace

void CTexture::release() {
  if (m_bOwnsMemory) {
    ourFree(m_poImage);
    ourFree(m_poPalette);
  }
  // The objects and bindings must go before the memset, which wipes the pointers and flags they
  // depend on. The memset also sets m_nDataSize to 0, which marks the handle as free.
  freeObjects();
  forgetBindings(this);
  memset(this, 0, sizeof *this);
}

void CTexture::allocate(const SAPITextureFormat& format, int noAllocation) {
  if (!isPowerOfTwoUpTo1024(format.m_nWidth) || !isPowerOfTwoUpTo1024(format.m_nHeight)) {
    GTFO("CTexture::allocate - invalid texture size %dx%d!", format.m_nWidth, format.m_nHeight);
  }
  // The release wipes the whole record, so the new fields can be set only after it.
  release();
  m_nWidth = static_cast<uint16_t>(format.m_nWidth);
  m_nHeight = static_cast<uint16_t>(format.m_nHeight);
  m_nType = format.m_nType;
  m_nMipCount = static_cast<uint16_t>(format.m_nType == 53 || format.m_nMipCount < 0 ? 0 : format.m_nMipCount);
  m_bOwnsMemory = 1;
  const int palette = paletteBytesOfType(m_nType);
  if (palette < 0) GTFO("APIDLLallocateTexture : Unsupported texture format %d!", format.m_nType);
  int size = 0;
  for (int level = 0; level <= m_nMipCount; ++level)
    size += levelBytesOfType(m_nType, m_nWidth >> level, m_nHeight >> level);
  // A 16 by 16 texture of type 56 with one extra level needs 256 + 64 = 320 bytes.
  m_nDataSize = size;
  m_nPaletteSize = palette;
  // The sizes are already set here, so the handle counts as taken although it has no memory.
  // APIDLLregisterTexture can supply the memory later.
  if (noAllocation) return;
  if (m_nDataSize == 0) GTFO("WHY am I allocating a zero-size texture?");
  m_poImage = ourMemAlign2(64, m_nDataSize);
  if (m_poImage == nullptr) GTFO("Out of texture heap space");
  if (m_nPaletteSize > 0) {
    m_poPalette = ourMemAlign2(64, m_nPaletteSize);
    if (m_poPalette == nullptr) GTFO("Out of texture heap space");
  }
}

void CTexture::upload(const void* image, const void* palette, int imageBytes) {
  if (image == nullptr) GTFO("CTexture::upload - no texture data!");
  if (m_poImage == nullptr) GTFO("CTexture::upload - no texture memory allocated!");
  if (!uploadable(m_nType)) GTFO("Invalid texture type.");
  if (m_nType == 53) return;
  // Each level takes whole tiles here, which can be more than the caller's texels hold.
  if (image != m_poImage) {
    // The count is held between 0 and the record's size and the rest is zeroed: 42 bytes for a
    // record of 96 are copied and followed by 54 zeros.
    const int copied = imageBytes < m_nDataSize ? (imageBytes > 0 ? imageBytes : 0) : m_nDataSize;
    memcpy(m_poImage, image, copied);
    memset(static_cast<uint8_t*>(m_poImage) + copied, 0, m_nDataSize - copied);
  }
  if (m_poPalette != nullptr && palette != nullptr && palette != m_poPalette) {
    memcpy(m_poPalette, palette, m_nPaletteSize);
  }
  // This clears the stages too, so a texture that was selected before the upload must be selected
  // again.
  forgetBindings(this);
}

int APIDLLallocateTexture(const SAPITextureFormat* format, int noAllocation) {
  // The search starts at 1, so 0 is never handed out as a handle.
  for (int handle = 1; handle < kNumTextureRecords; ++handle) {
    if (textureList[handle].m_nDataSize != 0) continue;
    textureList[handle].allocate(*format, noAllocation);
    return handle;
  }
  GTFO("You need to increase the size of texture cache.");
}

int APIDLLregisterTexture(int handle, uint8_t* data) {
  CTexture* texture = record(handle);
  if (texture == nullptr || data == nullptr) return 0;
  int type = texture->m_nType;
  // Registered data has its palette first and the texels right behind it. Both palette sizes are
  // multiples of 32, so data aligned to 32 bytes gives texels with the same alignment.
  if (type == 18 || type == 19) {
    texture->m_poPalette = data;
    texture->m_poImage = data + 512;
  } else if (type == 42) {
    texture->m_poPalette = data;
    texture->m_poImage = data + 32;
  } else {
    texture->m_poImage = data;
  }
  // The memory stays the caller's: release will not free it, so it must outlive its use by the
  // record.
  texture->m_bOwnsMemory = 0;
  forgetBindings(texture);
  return 1;
}

int APIDLLunregisterTexture(int handle) {
  CTexture* texture = record(handle);
  if (texture == nullptr) return 0;
  texture->m_poImage = nullptr;
  texture->m_poPalette = nullptr;
  // The objects still point at the memory being given up, so they go as well. Size and type stay,
  // which keeps the handle taken and lets it be registered again.
  texture->freeObjects();
  forgetMapBindings(texture);
  return 0;
}

int APIDLLuploadTexture(int handle, const SAPITexture* texture) {
  CTexture* target = record(handle);
  if (target == nullptr || texture == nullptr) return 0;
  // Indexed texels need their palette; without one they go the plain way, which refuses them.
  if (isExpandedType(target->m_nType) && target->m_poImage != nullptr && texture->m_poPixels != nullptr &&
      texture->m_poPalette != nullptr) {
    expandIndexedTexels(*texture, target->m_nWidth, target->m_nHeight, target->m_nMipCount,
                        static_cast<uint8_t*>(target->m_poImage));
    forgetBindings(target);
    return 0;
  }
  const SAPITextureFormat& format = texture->m_oFormat;
  // The byte count comes from the source's own format, less its palette, and upload fits it to the
  // record. Every path of this function returns 0, so the result says nothing about success.
  target->upload(texture->m_poPixels, texture->m_poPalette,
                 format.getMemorySizeInBytes() - getTextureTypePaletteBytes(format.m_nType));
  return 0;
}

int APIDLLfreeTexture(int handle) {
  CTexture* texture = record(handle);
  if (texture == nullptr) return 0;
  texture->release();
  return 1;
}

int APIDLLresetTextureCache() {
  for (CTexture& texture : textureList) texture.release();
  // The releases clear only bindings to records of textureList. These two lines also drop textures
  // outside it, such as memoryTexture and systemFontTexture.
  memset(desiredTexture, 0, sizeof desiredTexture);
  memset(lastTexture, 0, sizeof lastTexture);
  return 1;
}

int APIDLLselectTexture(int handle, int stage) {
  CTexture* texture = record(handle);
  if (texture == nullptr || !stageHasMap(stage)) return 0;
  desiredTexture[stage] = texture;
  return 1;
}

int APIDLLselectTexture(GXTexObj* object, int stage) {
  if (object == nullptr || !stageHasMap(stage) || desiredTexture[stage] == nullptr) return 0;
  CTexture* texture = desiredTexture[stage];
  // The stage must already have a texture, whose objects are replaced by the caller's. freeObjects
  // comes first because it clears both the pointer and the flag set next.
  texture->freeObjects();
  texture->m_poTexObj = object;
  texture->m_bForeignTexObj = 1;
  forgetMapBindings(texture);
  return 1;
}

namespace {

// What an optimized payload holds for a record: palette bytes first, then texels.
struct SOptimizedPayload {
  int nPaletteBytes;
  int nLength;      // the bytes the disc holds
  int nBufferSize;  // the upload copies the record's whole data size: never less than that
};

bool describeOptimizedPayload(const CTexture* target, const SAPITexture* texture, int type,
                              SOptimizedPayload& payload) {
  if (target == nullptr || texture == nullptr) return false;
  const SAPITextureFormat& format = texture->m_oFormat;
  int texels = optimizedTexelBytes(type, format.m_nWidth, format.m_nHeight, format.m_nMipCount);
  if (texels == 0) return false;
  payload.nPaletteBytes = type == 18 || type == 19 ? 512 : type == 42 ? 32 : 0;
  payload.nLength = payload.nPaletteBytes + texels;
  // The disc packs levels tightly while a record counts whole tiles. An 8 by 8 type 11 texture
  // with mip count 2 has 32 + 8 + 2 = 42 bytes on disc and 96 in the record, so the buffer gets
  // 96.
  payload.nBufferSize = payload.nPaletteBytes + (target->m_nDataSize > texels ? target->m_nDataSize : texels);
  return true;
}

uint8_t* newPayloadBuffer(const SOptimizedPayload& payload) {
  uint8_t* buffer = static_cast<uint8_t*>(ourMemAlign2(64, payload.nBufferSize));
  if (buffer == nullptr) GTFO("loadOptimizedTextureGC::loadOptimized - Out of memory");
  memset(buffer, 0, payload.nBufferSize);
  return buffer;
}

void uploadPayload(CTexture* target, uint8_t* buffer, const SOptimizedPayload& payload) {
  target->upload(buffer + payload.nPaletteBytes, payload.nPaletteBytes > 0 ? buffer : nullptr,
                 payload.nBufferSize - payload.nPaletteBytes);
  ourFree(buffer);
}

}  // namespace

void loadOptimizedTextureGC(int handle, const SAPITexture* texture, CInStream& stream, int type) {
  CTexture* target = record(handle);
  SOptimizedPayload payload;
  if (!describeOptimizedPayload(target, texture, type, payload)) return;
  uint8_t* buffer = newPayloadBuffer(payload);
  if (stream.read(buffer, payload.nLength) != payload.nLength) GTFO("Unable to read optimized texture.");
  uploadPayload(target, buffer, payload);
}

void loadOptimizedTextureGC(int handle, const SAPITexture* texture, SAsyncLoadRequest& request, int type) {
  CTexture* target = record(handle);
  SOptimizedPayload payload;
  if (!describeOptimizedPayload(target, texture, type, payload)) return;
  // The destination pointer tells the two calls apart, so it must be null at the first. Only the
  // 42 bytes of the example above would be requested, not the larger buffer size.
  if (request.destination == nullptr) {
    // First call: the load manager reads the payload into this buffer.
    request.destination = newPayloadBuffer(payload);
    request.size = payload.nLength;
    return;
  }
  // Second call, once the manager has filled the buffer.
  uploadPayload(target, static_cast<uint8_t*>(request.destination), payload);
  // uploadPayload has freed the buffer, so the request must not keep pointing at it.
  request.destination = nullptr;
}

// The shared palette and caller memory ----------------------------------------------------

namespace {

const int kMaxDrawSyncPolls = 10000;
alignas(32) uint16_t temporaryTLUT[16][16];
GXTlutObj tlutObj[16];
int lastTLUT = 0;
CTexture memoryTexture;
GXTexObj memoryTexObj;
CTexture systemFontTexture;
GXTexObj systemFontTexObj;

// Waits (a bounded number of polls) until the processor has passed the token.
void waitForDrawSync(uint16_t token) {
  GXSetDrawSync(token);
  // The flush pushes the token out to the processor; without it the token could sit in the queue
  // while the polls run out. After 10000 polls the caller goes on regardless.
  GXFlush();
  for (int poll = 0; poll < kMaxDrawSyncPolls && GXReadDrawSync() != token; ++poll) {
  }
}

}  // namespace

void APIDLLsetClut(int colourCount, int, const uint32_t* colours) {
  if (colours == nullptr) GTFO("Palette not supplied for setClut()");
  // The palette memory is reused by every call, so queued work must finish with it before it is
  // overwritten. Two tokens are needed because 0xBEEF may still be there from the previous call,
  // and a wait for it alone would end at once.
  waitForDrawSync(0xFEED);
  waitForDrawSync(0xBEEF);
  uint16_t* slot = temporaryTLUT[lastTLUT];
  // Sixteen colours are read whatever colourCount says, so the array must hold that many.
  for (int i = 0; i < 16; ++i) {
    uint32_t c = colours[i];
    if ((c >> 24) == 0) {
      slot[i] = 0;
      continue;
    }
    // The top bit marks an opaque colour with 5 bits a channel, so any alpha but 0 becomes opaque.
    // 0x80FF8040 gives 31, 16 and 8, stored as 0xFE08.
    uint32_t r = (c >> 19) & 0x1F, g = (c >> 11) & 0x1F, b = (c >> 3) & 0x1F;
    slot[i] = static_cast<uint16_t>(0x8000 | r << 10 | g << 5 | b);
  }
  uint16_t entries = static_cast<uint16_t>(colourCount < 1 ? 1 : colourCount > 16 ? 16 : colourCount);
  GXInitTlutObj(&tlutObj[lastTLUT], slot, GX_TL_RGB5A3, entries);
  GXLoadTlut(&tlutObj[lastTLUT], static_cast<uint32_t>(lastTLUT));
  // Every map is forgotten, so textures already bound are loaded again with the new palette.
  memset(lastTexture, 0, sizeof lastTexture);
}

void APIDLLsetMemoryTextureInPlace(int, void* data, int width, int height) {
  // The one static record is reused by each call and only points at the caller's texels, which
  // must stay valid while it is drawn.
  memset(&memoryTexture, 0, sizeof memoryTexture);
  memoryTexture.m_poImage = data;
  memoryTexture.m_nWidth = static_cast<uint16_t>(width);
  memoryTexture.m_nHeight = static_cast<uint16_t>(height);
  memoryTexture.m_nType = 42;
  memoryTexture.m_nDataSize = width * height / 2;
  memoryTexture.m_poTexObj = &memoryTexObj;
  memoryTexture.m_bForeignTexObj = 1;  // a static object, never freed
  GXInitTexObjCI(&memoryTexObj, data, static_cast<uint16_t>(width), static_cast<uint16_t>(height), GX_TF_C4,
                 GX_CLAMP, GX_CLAMP, 0, static_cast<uint32_t>(lastTLUT));
  GXInitTexObjLOD(&memoryTexObj, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
  desiredTexture[0] = &memoryTexture;
  // The record's address is the same for any data, so comparing pointers would not show the
  // change. Clearing the entry of map 0, which stage 0 uses, does.
  lastTexture[0] = nullptr;
}

void selectSystemFont(void* sheet, const OSFontHeader* font, int) {
  // The mutex is held until the font is in place, so a thread that also takes it cannot see the
  // record or stage half changed.
  OSLockMutex(&renderMutex);
  memset(&systemFontTexture, 0, sizeof systemFontTexture);
  systemFontTexture.m_poImage = sheet;
  systemFontTexture.m_nWidth = font->sheetWidth;
  systemFontTexture.m_nHeight = font->sheetHeight;
  systemFontTexture.m_nDataSize = static_cast<int>(font->sheetSize);
  // With a ready object load skips its building step, so m_nType can stay 0: the sheet's format is
  // already in the object.
  systemFontTexture.m_poTexObj = &systemFontTexObj;
  systemFontTexture.m_bForeignTexObj = 1;  // a static object, never freed
  GXInitTexObj(&systemFontTexObj, sheet, font->sheetWidth, font->sheetHeight,
               static_cast<GXTexFmt>(font->sheetFormat), GX_CLAMP, GX_CLAMP, 0);
  GXInitTexObjLOD(&systemFontTexObj, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
  APIDLLsetSrcBlend(0);
  APIDLLsetDestBlend(0);
  CMini3D::invalidateAllTextureStages();
  desiredTexture[0] = &systemFontTexture;
  lastTexture[0] = nullptr;
  OSUnlockMutex(&renderMutex);
}
