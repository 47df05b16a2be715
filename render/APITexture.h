// The texture format record that texture slots begin with, that texture files store and
// that the graphics back end receives, and the vocabulary of texture types.
#pragma once

#include <cstdint>

// Texture type numbers 0 to 60 (getTextureTypeName names each). Only the types this
// renderer treats specially are named here.
enum ETextureType : int {
  eTexTypeUnknown = 0,
  eTexTypePaletted24 = 1,
  eTexTypeOpacityMap = 2,
  eTexType32Bit = 3,
  eTexTypePaletted32 = 8,
  eTexTypeGCCompressed = 11,
  eTexTypeGC32Bit = 17,
  eTexTypeGCPaletted24 = 18,
  eTexTypeGCPaletted32 = 19,
  eTexTypeRenderTexture = 20,
  eTexTypeRenderCubeMap = 21,
  eTexTypeWin32DXT3 = 23,
  eTexTypeCubeMap32Bit = 24,
  eTexTypeGCPaletted4 = 42,
  eTexTypeWin32DXT1 = 43,
  eTexTypeWin32XYNormalMap = 47,
  eTexTypeWin32DXT5 = 50,
  eTexTypeWiiCubeMap8888 = 53,
  eTexTypeGC8BitGrayscale = 56,
  eTexTypeGC8BitGrayscaleAlpha = 59,
  eTexTypeLast = 60,
};

// 28 bytes, the same in files and in memory. The first five words are stored
// little-endian; the last two are carried as stored and never interpreted.
struct SAPITextureFormat {
  int m_nType;          // ETextureType
  int m_nWidth;         // texels
  int m_nHeight;        // texels
  int m_nTransparency;  // 1 = cut-out alpha
  int m_nMipCount;      // levels beyond the top one (0 = one level)
  float m_fCarried;
  uint32_t m_nCarried;

  // Palette bytes plus texels × bits per texel / 8, the texels counted as width × height
  // plus a quarter of the previous level per further level, times 6 for cube maps; 0 for
  // types without a size.
  int getMemorySizeInBytes() const;
  // -1 for the types this platform has no layout for; fatal "Unhandled texture type" for
  // the others.
  int getMipLevelOffset(int level) const;
};
static_assert(sizeof(SAPITextureFormat) == 28, "the stored texture format record is 28 bytes");

// The format followed by the texel, opacity-map and palette memory.
struct SAPITexture {
  SAPITextureFormat m_oFormat;
  uint8_t* m_poPixels;
  uint8_t* m_poOpacityMap;
  uint8_t* m_poPalette;
};

const int kTextureClassPlain = 0;
const int kTextureClassCubeMap = 2;

// "(unknown format)" for the unnamed numbers and any number outside 0 to 60.
const char* getTextureTypeName(int type);
int getTextureClassForTextureType(int type);
// Bits per texel and palette bytes of a type (both 0 for a type without a size).
int getTextureTypeBitsPerTexel(int type);
int getTextureTypePaletteBytes(int type);
// Whether this console's graphics back end can hold a texture of the type.
bool isTextureTypeAcceptedByBackEnd(int type);
