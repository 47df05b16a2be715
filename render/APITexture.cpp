/*
 * Turns a texture type number into its name, class and sizes, and works out the memory a texture
 * takes. Names sit in an array indexed by type, while sizes sit in a sparse table searched through
 * textureTypeSizeOf, which the size queries and getMemorySizeInBytes share. A type without a row
 * there yields 0 or false. Nothing here changes state, so calls may come in any order.
 */
#include "render/APITexture.h"

#include "core/Fatal.h"

namespace {

const char kUnknownTextureFormat[] = "(unknown format)";

// The position is the type number, so gaps need their placeholder to keep later names in place.
// Raising eTexTypeLast without adding a name would leave a null pointer for getTextureTypeName to
// return.
const char* const s_aszTextureTypeNames[eTexTypeLast + 1] = {
    kUnknownTextureFormat, "paletted (24)", "8-bit w/ opac map", "32-bit", "16-bit (565)", "16-bit (4444)",
    "PS2 paletted (24)", "PS2 32-bit", "paletted (32)", "PS2 paletted (32)", "PS2 paletted (4)",
    "GC compressed", "XBOX DXT3", "XBOX paletted (24)", "XBOX paletted (32)", "XBOX 32-bit",
    kUnknownTextureFormat, "GC 32-bit", "GC paletted (24)", "GC paletted (32)", "Render texture",
    "Render cube map", "XBOX2 32-bit", "Win32 DXT3", "Cube map 32-bit", "XBOX cube map paletted (24)",
    "XBOX2 DXT3", "XBOX2 cube map 8888", "XBOX2 DXN", "PSP 32-bit", "PSP 16-bit", "PSP 16-bit+alpha",
    "PSP DXT3", "PSP Paletted (32)", "PSP Paletted (24)", "PSP paletted (4)", kUnknownTextureFormat,
    "PS3 DXT3", "PS3 cube map 8888", "PS3 32-bit", "XBOX2 DXT1", kUnknownTextureFormat, "GC paletted (4)",
    "Win32 DXT1", "PS3 DXT1", kUnknownTextureFormat, kUnknownTextureFormat, "Win32 XY Normal Map",
    "XBOX2 XY Normal Map", "PS3 XY Normal Map", "Win32 DXT5", "XBOX2 DXT5", "PS3 DXT5", "Wii cube map 8888",
    "XBOX2 cube map DXT1", "8-bit Grayscale", "GC 8-bit Grayscale", "XBOX2 YUY2 Little Endian Linear",
    "XBOX2 cube map 8888 lin", "GC 8-bit Grayscale+Alpha", "PS3 YUY2 Little Endian Linear"};

// Sizes are in bits because some types take half a byte per texel; the palette is counted once per
// texture.
struct STextureTypeSize {
  int nType;
  int nBitsPerTexel;
  int nPaletteBytes;
  bool bBackEndAccepts;
};

const STextureTypeSize s_aoTextureTypeSizes[] = {
    {1, 8, 1024, true},   {2, 16, 1024, true},  {3, 32, 0, true},     {4, 16, 0, false},   {5, 16, 0, false},
    {7, 32, 0, false},    {8, 8, 1024, true},   {11, 4, 0, true},     {12, 8, 0, false},   {13, 8, 1024, false},
    {14, 8, 1024, false}, {15, 32, 0, false},   {17, 32, 0, true},    {18, 8, 512, true},  {19, 8, 512, true},
    {20, 0, 0, false},    {21, 0, 0, false},    {23, 8, 0, false},    {24, 32, 0, false},  {25, 8, 1024, false},
    {29, 32, 0, false},   {30, 16, 0, false},   {31, 16, 0, false},   {32, 8, 0, false},   {33, 8, 1024, false},
    {34, 8, 1024, false}, {35, 4, 64, false},   {42, 4, 32, true},    {43, 4, 0, false},   {47, 16, 0, false},
    {50, 8, 0, false},    {53, 32, 0, true},    {55, 8, 0, false},    {56, 8, 0, true},    {59, 16, 0, true},
};

// Searches by nType because the rows skip numbers: the sixth row is type 7. Null means no row, as
// for type 22.
const STextureTypeSize* textureTypeSizeOf(int type) {
  for (const STextureTypeSize& entry : s_aoTextureTypeSizes)
    if (entry.nType == type) return &entry;
  return nullptr;
}

bool hasNoMipLayoutOnThisPlatform(int type) {
  switch (type) {
    case 22: case 26: case 27: case 28: case 37: case 38: case 39: case 40: case 41: case 44: case 45:
    case 48: case 49: case 51: case 52: case 54: case 55: case 57: case 58:
      return true;
    default:
      return type > 59;
  }
}

}  // namespace

const char* getTextureTypeName(int type) {
  if (type < 0 || type > eTexTypeLast) return kUnknownTextureFormat;
  return s_aszTextureTypeNames[type];
}

int getTextureClassForTextureType(int type) {
  switch (type) {
    case 21: case 24: case 25: case 27: case 38: case 53: case 54: case 58: return kTextureClassCubeMap;
    default: return kTextureClassPlain;
  }
}

int getTextureTypeBitsPerTexel(int type) {
  const STextureTypeSize* entry = textureTypeSizeOf(type);
  return entry != nullptr ? entry->nBitsPerTexel : 0;
}

int getTextureTypePaletteBytes(int type) {
  const STextureTypeSize* entry = textureTypeSizeOf(type);
  return entry != nullptr ? entry->nPaletteBytes : 0;
}

bool isTextureTypeAcceptedByBackEnd(int type) {
  const STextureTypeSize* entry = textureTypeSizeOf(type);
  return entry != nullptr && entry->bBackEndAccepts;
}

int SAPITextureFormat::getMemorySizeInBytes() const {
  const STextureTypeSize* entry = textureTypeSizeOf(m_nType);
  if (entry == nullptr) return 0;
  // Counted in 64 bits: a header may carry any numbers, and the answer must not wrap.
  int64_t level = static_cast<int64_t>(m_nWidth) * m_nHeight;
  int64_t texels = level;
  // Each quarter is rounded down: 4 × 4 with m_nMipCount 3 gives 16 + 4 + 1 + 0 = 21 texels.
  // Stopping at 0 keeps a huge stored mip count from running the loop on.
  for (int i = 0; i < m_nMipCount && level > 0; ++i) {
    level >>= 2;
    texels += level;
  }
  // Each of the six faces has its own levels, so the factor follows the loop: type 53 at 32 × 32
  // with one level counts 6144 texels.
  if (getTextureClassForTextureType(m_nType) == kTextureClassCubeMap) texels *= 6;
  // Multiplies before dividing, since 4 / 8 alone would be 0: 21 texels of type 11 give 84 / 8 =
  // 10 bytes.
  int64_t bytes = entry->nPaletteBytes + texels * entry->nBitsPerTexel / 8;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int>(bytes);
}

int SAPITextureFormat::getMipLevelOffset(int) const {
  if (hasNoMipLayoutOnThisPlatform(m_nType)) return -1;
  // No return follows, so this relies on GTFO not coming back.
  GTFO("Unhandled texture type");
}
