#include "sdk/gx/GXTexSample.h"

#include "sdk/gx/GXFillThreads.h"
#include "sdk/gx/GXRasterFill.h"
#include "sdk/gx/GXScratch.h"
#include "sdk/gx/GXTargetClones.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gxraster {

namespace {

struct STile {
  int nW, nH, nBits;
};

STile tileOf(uint32_t format) {
  switch (format) {
    case GX_TF_I4: case GX_TF_C4: case GX_TF_CMPR: return {8, 8, 4};
    case GX_TF_I8: case GX_TF_IA4: case GX_TF_C8: return {8, 4, 8};
    case GX_TF_RGBA8: return {4, 4, 32};
    default: return {4, 4, 16};
  }
}


uint8_t expand5(int v) { return static_cast<uint8_t>(v << 3 | v >> 2); }
uint8_t expand6(int v) { return static_cast<uint8_t>(v << 2 | v >> 4); }
uint8_t expand4(int v) { return static_cast<uint8_t>(v << 4 | v); }
uint8_t expand3(int v) { return static_cast<uint8_t>(v << 5 | v << 2 | v >> 1); }

SRgba fromRgb565(uint16_t v) { return {expand5(v >> 11), expand6((v >> 5) & 63), expand5(v & 31), 255}; }

SRgba fromRgb5a3(uint16_t v) {
  if (v & 0x8000) return {expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31), 255};
  return {expand4((v >> 8) & 15), expand4((v >> 4) & 15), expand4(v & 15), expand3((v >> 12) & 7)};
}

SRgba fromIa8(uint16_t v) {
  uint8_t i = static_cast<uint8_t>(v);
  return {i, i, i, static_cast<uint8_t>(v >> 8)};
}

SRgba paletteEntry(const STexMap& map, uint32_t index) {
  if (map.poPalette == nullptr || index >= map.nPaletteEntries) return {0, 0, 0, 0};
  uint16_t v = big16(static_cast<const uint8_t*>(map.poPalette) + 2 * index);
  switch (map.nPaletteFormat) {
    case GX_TL_IA8: return fromIa8(v);
    case GX_TL_RGB565: return fromRgb565(v);
    default: return fromRgb5a3(v);
  }
}

// The texel of a compressed block (4 by 4 texels in 8 bytes).
SRgba cmprTexel(const uint8_t* block, int x, int y) {
  uint16_t c0 = big16(block), c1 = big16(block + 2);
  int index = (block[4 + y] >> (6 - 2 * x)) & 3;
  SRgba a = fromRgb565(c0), b = fromRgb565(c1);
  switch (index) {
    case 0: return a;
    case 1: return b;
    case 2:
      if (c0 > c1) {
        return {static_cast<uint8_t>((2 * a.r + b.r) / 3), static_cast<uint8_t>((2 * a.g + b.g) / 3),
                static_cast<uint8_t>((2 * a.b + b.b) / 3), 255};
      }
      return {static_cast<uint8_t>((a.r + b.r) / 2), static_cast<uint8_t>((a.g + b.g) / 2),
              static_cast<uint8_t>((a.b + b.b) / 2), 255};
    default:
      if (c0 > c1) {
        return {static_cast<uint8_t>((a.r + 2 * b.r) / 3), static_cast<uint8_t>((a.g + 2 * b.g) / 3),
                static_cast<uint8_t>((a.b + 2 * b.b) / 3), 255};
      }
      return {0, 0, 0, 0};
  }
}

// Tiles are 4 or 8 texels a side: shifts, not divisions, on this per-texel path.
const uint8_t* tileOfTexel(const STexLevel& level, int x, int y, int shiftW, int shiftH, int tileBytes) {
  return level.poData + ((y >> shiftH) * level.nTilesAcross + (x >> shiftW)) * tileBytes;
}

// The texel readers, one a format; i is the texel's place in its tile.
SRgba readI4(const STexMap&, const STexLevel& level, int x, int y) {
  const uint8_t* at = tileOfTexel(level, x, y, 3, 3, 32);
  int i = (y & 7) * 8 + (x & 7);
  uint8_t e = expand4((at[i / 2] >> (i % 2 ? 0 : 4)) & 15);
  return {e, e, e, e};
}

SRgba readI8(const STexMap&, const STexLevel& level, int x, int y) {
  uint8_t v = tileOfTexel(level, x, y, 3, 2, 32)[(y & 3) * 8 + (x & 7)];
  return {v, v, v, v};
}

SRgba readIa4(const STexMap&, const STexLevel& level, int x, int y) {
  uint8_t v = tileOfTexel(level, x, y, 3, 2, 32)[(y & 3) * 8 + (x & 7)];
  uint8_t e = expand4(v & 15);
  return {e, e, e, expand4(v >> 4)};
}

// The 16-bit value of a texel of the formats with 4 by 4 tiles of 16 bits.
uint16_t texel16(const STexLevel& level, int x, int y) {
  return big16(tileOfTexel(level, x, y, 2, 2, 32) + 2 * ((y & 3) * 4 + (x & 3)));
}


SRgba readRgba8(const STexMap&, const STexLevel& level, int x, int y) {
  const uint8_t* at = tileOfTexel(level, x, y, 2, 2, 64);
  int i = (y & 3) * 4 + (x & 3);
  return {at[2 * i + 1], at[32 + 2 * i], at[32 + 2 * i + 1], at[2 * i]};
}

SRgba readC4(const STexMap& map, const STexLevel& level, int x, int y) {
  const uint8_t* at = tileOfTexel(level, x, y, 3, 3, 32);
  int i = (y & 7) * 8 + (x & 7);
  return paletteEntry(map, (at[i / 2] >> (i % 2 ? 0 : 4)) & 15);
}

SRgba readC8(const STexMap& map, const STexLevel& level, int x, int y) {
  return paletteEntry(map, tileOfTexel(level, x, y, 3, 2, 32)[(y & 3) * 8 + (x & 7)]);
}

SRgba readC14x2(const STexMap& map, const STexLevel& level, int x, int y) {
  return paletteEntry(map, texel16(level, x, y) & 0x3FFF);
}

SRgba readCmpr(const STexMap&, const STexLevel& level, int x, int y) {
  const uint8_t* at = tileOfTexel(level, x, y, 3, 3, 32);
  int tx = x & 7, ty = y & 7;
  return cmprTexel(at + 8 * ((ty / 4) * 2 + tx / 4), tx % 4, ty % 4);
}

SRgba readUnknown(const STexMap&, const STexLevel&, int, int) { return {255, 0, 255, 255}; }

bool powerOfTwo(int size) { return (size & (size - 1)) == 0; }

// A power-of-two size wraps by a mask, which gives what the remainder gives, negative
// coordinates included.
int wrap(int v, int size, uint32_t mode) {
  if (mode == GX_REPEAT) {
    if (powerOfTwo(size)) return v & (size - 1);
    v %= size;
    return v < 0 ? v + size : v;
  }
  if (mode == GX_MIRROR) {
    int period = 2 * size;
    if (powerOfTwo(size)) {
      v &= period - 1;
    } else {
      v %= period;
      if (v < 0) v += period;
    }
    return v < size ? v : period - 1 - v;
  }
  return v < 0 ? 0 : v >= size ? size - 1 : v;
}

uint8_t intensity(const SRgba& p) { return static_cast<uint8_t>((p.r * 77 + p.g * 150 + p.b * 29 + 128) >> 8); }

}  // namespace

uint32_t levelBytes(uint32_t format, int width, int height) {
  STile tile = tileOf(format);
  uint32_t tw = static_cast<uint32_t>((width + tile.nW - 1) / tile.nW * tile.nW);
  uint32_t th = static_cast<uint32_t>((height + tile.nH - 1) / tile.nH * tile.nH);
  return (tw * th * tile.nBits / 8 + 31) & ~31u;
}

namespace {

// A texture decoded, with the bytes it was decoded from.
struct SDecodedTexture {
  const void* poImage = nullptr;
  uint32_t nFormat = 0, nPaletteFormat = 0;
  int nW = 0, nH = 0, nLevels = 0;
  size_t nImageBytes = 0, nPaletteBytes = 0;
  CScratch<uint8_t> oBytes;  // the texture's, then the palette's
  CScratch<uint32_t> oTexels;
  size_t anLevelStart[kMaxTexLevels] = {};
  uint8_t nConstant = 0;  // as STexSampler's
  uint32_t nConstantTexel = 0;
  uint64_t nLastUse = 0;
  // A copy claimed the place and the fill writes it (its bytes, its texels, its constant
  // components) when the copy's turn comes: until the fill is next settled, samples of the
  // copy's memory take it as it will be, without reading that memory, and see only the
  // components constant in every texel of its format.
  bool bPending = false;
  uint64_t nCopyTicket = 0;  // the copy's in the fill's queue (0 until it is queued)
  const void* poCopyTo = nullptr;  // the memory it writes (kept when its key is dropped)
  size_t nCopyBytes = 0;
  uint8_t nPendingConstant = 0;
  uint32_t nPendingConstantTexel = 0;
  // A copy run at once wrote it (keepCopiedTexture): until the fill is next settled, samples
  // take it as a pending copy's, without comparing memory with its bytes.
  bool bCopyKept = false;
  // The copy's reading of the frame buffer waits too (a frame whose picture is left out):
  // pending, and its place kept, until the copy runs or is let go. A fill thread running the
  // copy clears it while the drawing thread may be looking.
  std::atomic<bool> bDeferred{false};
};

// More than the 16 maps one draw can sample, and than the textures a frame of the fight
// samples with the copies it makes (24 places decoded some twenty textures again a frame).
const int kDecodedTexturesKept = 64;
SDecodedTexture s_aoDecodedTextures[kDecodedTexturesKept];
uint64_t s_nDecodedTextureUses = 0;
// The uses up to this one were by draws that have their pixels (and copies that have
// written theirs); a texture used since is read or written by the fill still, and is not
// decoded again under it. The fill's thread moves it on as the queued work is done.
std::atomic<uint64_t> s_nDrawnTextureUses{0};

// Uses from this one on are held whatever is drawn (holdTextureUsesFrom).
uint64_t s_nHeldTextureUses = UINT64_MAX;

bool waitedFor(const SDecodedTexture& d) {
  return d.nLastUse > s_nDrawnTextureUses.load(std::memory_order_acquire) || d.nLastUse >= s_nHeldTextureUses;
}


// How many levels samples can reach: level 0 without mip levels, else up to the largest
// level of detail, rounded up (a blend of two levels reaches the upper one).
int levelsReached(const GXTexObj& o, int levels) {
  if (!o.mipmap) return 1;
  float maxLod = o.maxLod < static_cast<float>(levels - 1) ? o.maxLod : static_cast<float>(levels - 1);
  if (!(maxLod > 0.0f)) return 1;
  return std::min(levels, static_cast<int>(std::ceil(maxLod)) + 1);
}

bool sameKey(const SDecodedTexture& d, const STexMap& map, int levels, size_t imageBytes, size_t paletteBytes) {
  const GXTexObj& o = map.oObj;
  return d.poImage == o.image && d.nFormat == o.format && d.nW == o.width && d.nH == o.height &&
         d.nLevels == levels && d.nImageBytes == imageBytes && d.nPaletteBytes == paletteBytes &&
         (paletteBytes == 0 || d.nPaletteFormat == map.nPaletteFormat);
}

bool sameBytes(const SDecodedTexture& d, const STexMap& map) {
  return memcmp(d.oBytes.data(), map.oObj.image, d.nImageBytes) == 0 &&
         (d.nPaletteBytes == 0 || memcmp(d.oBytes.data() + d.nImageBytes, map.poPalette, d.nPaletteBytes) == 0);
}

uint32_t packed(const SRgba& t) {
  return uint32_t(t.r) | uint32_t(t.g) << 8 | uint32_t(t.b) << 16 | uint32_t(t.a) << 24;
}

// A level's texels, row by row, each read by the format's reader (a template argument, so
// that the reader's code sits in the loop).
template <TexelReader read>
void decodeTexels(const STexMap& map, const STexLevel& level, uint32_t* out, int y0, int y1) {
  out += size_t(y0) * size_t(level.nW);
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < level.nW; ++x) {
      *out++ = packed(read(map, level, x, y));
    }
  }
}

// A level of a format of 4 by 4 tiles of 16-bit texels, read tile by tile in the order
// memory holds them (the textures the copy writes each frame are of these formats).
template <SRgba (*from)(uint16_t)>
void decodeTiles16(const STexLevel& level, uint32_t* out, int y0, int y1) {
  const int firstTile = y0 / 4, tilesDown = (y1 + 3) / 4;
  const uint8_t* tile = level.poData + size_t(firstTile) * size_t(level.nTilesAcross) * 32;
  for (int ty = firstTile; ty < tilesDown; ++ty) {
    for (int tx = 0; tx < level.nTilesAcross; ++tx, tile += 32) {
      const int rows = std::min(4, level.nH - 4 * ty), columns = std::min(4, level.nW - 4 * tx);
      for (int iy = 0; iy < rows; ++iy) {
        uint32_t* row = out + size_t(4 * ty + iy) * size_t(level.nW) + size_t(4 * tx);
        for (int ix = 0; ix < columns; ++ix) row[ix] = packed(from(big16(tile + 2 * (4 * iy + ix))));
      }
    }
  }
}

// Rows [y0, y1) of a level (y0 a whole number of tiles down).
void decodeRows(const STexMap& map, const STexLevel& level, uint32_t* out, int y0, int y1) {
  switch (map.oObj.format) {
    case GX_TF_I4: decodeTexels<readI4>(map, level, out, y0, y1); break;
    case GX_TF_I8: decodeTexels<readI8>(map, level, out, y0, y1); break;
    case GX_TF_IA4: decodeTexels<readIa4>(map, level, out, y0, y1); break;
    case GX_TF_IA8: decodeTiles16<fromIa8>(level, out, y0, y1); break;
    case GX_TF_RGB565: decodeTiles16<fromRgb565>(level, out, y0, y1); break;
    case GX_TF_RGB5A3: decodeTiles16<fromRgb5a3>(level, out, y0, y1); break;
    case GX_TF_RGBA8: decodeTexels<readRgba8>(map, level, out, y0, y1); break;
    case GX_TF_C4: decodeTexels<readC4>(map, level, out, y0, y1); break;
    case GX_TF_C8: decodeTexels<readC8>(map, level, out, y0, y1); break;
    case GX_TF_C14X2: decodeTexels<readC14x2>(map, level, out, y0, y1); break;
    case GX_TF_CMPR: decodeTexels<readCmpr>(map, level, out, y0, y1); break;
    default: decodeTexels<readUnknown>(map, level, out, y0, y1); break;
  }
}

// A large texture (the copies of the frame buffer a frame makes) is decoded and encoded by
// the fill threads, in bands of rows that are whole tiles of every format; a small one at
// once, where handing out the work would cost more than it.
const int kBandRows = 8;
const int kTexelsForThreads = 16384;

int bandsOf(int w, int h) { return w * h >= kTexelsForThreads ? (h + kBandRows - 1) / kBandRows : 1; }

struct SDecodeJob {
  const STexMap* poMap;
  const STexLevel* poLevel;
  uint32_t* pnOut;
  int nBands;
};

void decodeBand(int band, int, void* context) {
  const SDecodeJob& job = *static_cast<const SDecodeJob*>(context);
  const int rows = job.nBands == 1 ? job.poLevel->nH : kBandRows;
  decodeRows(*job.poMap, *job.poLevel, job.pnOut, band * rows, std::min(job.poLevel->nH, (band + 1) * rows));
}

// The drawing thread decodes; while the fill's thread has a round of the fill threads, it
// decodes alone rather than stop drawing until the round ends.
void decodeLevel(const STexMap& map, const STexLevel& level, uint32_t* out) {
  SDecodeJob job = {&map, &level, out, bandsOf(level.nW, level.nH)};
  runFillJobsUnlessBusy(job.nBands, decodeBand, &job);
}

// The components no texel differs in from the first (differing: the bits any texel has
// other than the first's).
void setConstant(SDecodedTexture& d, uint32_t first, uint32_t differing) {
  d.nConstantTexel = first;
  d.nConstant = 0;
  for (int c = 0; c < 4; ++c) {
    if ((differing >> (8 * c) & 255u) == 0) d.nConstant = static_cast<uint8_t>(d.nConstant | 1u << c);
  }
}

void decode(SDecodedTexture& d, const STexSampler& sampler, int levels, size_t imageBytes, size_t paletteBytes) {
  const STexMap& map = *sampler.poMap;
  d.poImage = map.oObj.image;
  d.bPending = false;
  d.bCopyKept = false;
  d.nCopyTicket = 0;
  d.nFormat = map.oObj.format;
  d.nPaletteFormat = map.nPaletteFormat;
  d.nW = map.oObj.width;
  d.nH = map.oObj.height;
  d.nLevels = levels;
  d.nImageBytes = imageBytes;
  d.nPaletteBytes = paletteBytes;
  d.oBytes.resize(imageBytes + paletteBytes);
  memcpy(d.oBytes.data(), map.oObj.image, imageBytes);
  if (paletteBytes > 0) memcpy(d.oBytes.data() + imageBytes, map.poPalette, paletteBytes);
  size_t total = 0;
  for (int l = 0; l < levels; ++l) {
    d.anLevelStart[l] = total;
    total += size_t(sampler.aoLevel[l].nW) * sampler.aoLevel[l].nH;
  }
  d.oTexels.resize(total);
  for (int l = 0; l < levels; ++l) decodeLevel(map, sampler.aoLevel[l], d.oTexels.data() + d.anLevelStart[l]);
  const uint32_t* texels = d.oTexels.data();
  uint32_t differing = 0;
  for (size_t i = 0; i < total; ++i) differing |= texels[i] ^ texels[0];
  if (total > 0) {
    setConstant(d, texels[0], differing);
  } else {
    setConstant(d, 0, 0xFFFFFFFFu);
  }
}

// Where a texture that is not kept as it is now is decoded: in place of a former decoding
// of it, else of the one least recently used; never one that waiting draws read (null
// when every one is).
SDecodedTexture* decodingPlace(const STexMap& map, int levels, size_t imageBytes, size_t paletteBytes) {
  SDecodedTexture* former = nullptr;
  SDecodedTexture* oldest = nullptr;
  for (SDecodedTexture& d : s_aoDecodedTextures) {
    if (waitedFor(d) || d.bDeferred.load(std::memory_order_relaxed)) continue;
    if (former == nullptr && sameKey(d, map, levels, imageBytes, paletteBytes)) former = &d;
    if (oldest == nullptr || d.nLastUse < oldest->nLastUse) oldest = &d;
  }
  return former != nullptr ? former : oldest;
}

// The decoded texture of the sampler's map: one kept if its bytes are still the same, else
// decoded again. When all the places are read by waiting draws, those draws are filled
// first.
const SDecodedTexture& decodedTexture(const STexSampler& sampler) {
  const STexMap& map = *sampler.poMap;
  int levels = levelsReached(map.oObj, sampler.nLevels);
  size_t imageBytes = sampledTextureBytes(map.oObj);
  uint32_t format = map.oObj.format;
  bool indexed = format == GX_TF_C4 || format == GX_TF_C8 || format == GX_TF_C14X2;
  size_t paletteBytes = indexed && map.poPalette != nullptr ? size_t(map.nPaletteEntries) * 2 : 0;
  SDecodedTexture* chosen = nullptr;
  for (SDecodedTexture& d : s_aoDecodedTextures) {
    if (d.bPending && sameKey(d, map, levels, imageBytes, paletteBytes)) {
      chosen = &d;
      break;
    }
  }
  if (chosen == nullptr) {
    waitForCopiesInto(map.oObj.image, imageBytes);
    if (paletteBytes > 0) waitForCopiesInto(map.poPalette, paletteBytes);
  }
  for (SDecodedTexture& d : s_aoDecodedTextures) {
    if (chosen != nullptr) break;
    if (!d.bPending && sameKey(d, map, levels, imageBytes, paletteBytes) && (d.bCopyKept || sameBytes(d, map))) {
      chosen = &d;
    }
  }
  if (chosen == nullptr) {
    chosen = decodingPlace(map, levels, imageBytes, paletteBytes);
    if (chosen == nullptr) {
      flushFill();
      chosen = decodingPlace(map, levels, imageBytes, paletteBytes);
    }
    decode(*chosen, sampler, levels, imageBytes, paletteBytes);
  }
  chosen->nLastUse = ++s_nDecodedTextureUses;
  return *chosen;
}

// The levels samples of the texture can reach, of those its size has.
int levelsReached(const GXTexObj& o) {
  int levels = 1;
  for (int w = o.width, h = o.height; (w > 1 || h > 1) && levels < kMaxTexLevels; w /= 2, h /= 2) ++levels;
  return levelsReached(o, levels);
}

}  // namespace

uint32_t sampledTextureBytes(const GXTexObj& obj) {
  uint32_t bytes = 0;
  int w = obj.width, h = obj.height;
  for (int l = levelsReached(obj); l > 0; --l) {
    bytes += levelBytes(obj.format, w, h);
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return bytes;
}

void waitForCopiesInto(const void* begin, size_t bytes) {
  if (begin == nullptr || bytes == 0) return;
  const uint8_t* from = static_cast<const uint8_t*>(begin);
  const uint8_t* to = from + bytes;
  for (const SDecodedTexture& d : s_aoDecodedTextures) {
    const uint8_t* copied = static_cast<const uint8_t*>(d.poCopyTo);
    // Read otherwise than as the copy's own texture: the waiting copies run first.
    if (d.bDeferred.load(std::memory_order_relaxed) && copied < to && from < copied + d.nCopyBytes) {
      runDeferredCopies();
      break;
    }
  }
  writeOwedInto(begin, bytes);
  for (const SDecodedTexture& d : s_aoDecodedTextures) {
    if (!d.bPending || d.nCopyTicket == 0 || fillRan(d.nCopyTicket)) continue;
    const uint8_t* image = static_cast<const uint8_t*>(d.poCopyTo);
    if (image < to && from < image + d.nCopyBytes) waitForFill(d.nCopyTicket);
  }
}

bool copyMakesTexture(const GXTexObj& obj) {
  if (levelsReached(obj) != 1) return false;
  for (const SDecodedTexture& d : s_aoDecodedTextures) {
    if (d.poCopyTo == obj.image && d.poImage == obj.image && d.nLevels == 1 && d.nPaletteBytes == 0 &&
        d.nFormat == obj.format && d.nW == obj.width && d.nH == obj.height) {
      return true;
    }
  }
  return false;
}

void markTexturesDrawn() { s_nDrawnTextureUses.store(s_nDecodedTextureUses, std::memory_order_release); }

uint64_t textureUses() { return s_nDecodedTextureUses; }

void holdTextureUsesFrom(uint64_t uses) { s_nHeldTextureUses = uses; }

void useSamplerAgain(const STexSampler& sampler) {
  const uint32_t* texels = sampler.aoLevel[0].pnTexels;
  for (SDecodedTexture& d : s_aoDecodedTextures) {
    if (texels == nullptr || d.oTexels.data() != texels) continue;
    d.nLastUse = ++s_nDecodedTextureUses;
    return;
  }
}

int texturePlacesHeld() {
  int held = 0;
  for (const SDecodedTexture& d : s_aoDecodedTextures) {
    held += waitedFor(d) || d.bDeferred.load(std::memory_order_relaxed) ? 1 : 0;
  }
  return held;
}

void markTexturesDrawnUpTo(uint64_t uses) {
  if (uses > s_nDrawnTextureUses.load(std::memory_order_relaxed)) s_nDrawnTextureUses.store(uses, std::memory_order_release);
}

void settleEncodedTextures() {
  for (SDecodedTexture& d : s_aoDecodedTextures) {
    d.bCopyKept = false;
    if (!d.bPending || d.bDeferred.load(std::memory_order_relaxed)) continue;
    waitForFill(d.nCopyTicket);
    d.bPending = false;
  }
}

void prepareSampler(const STexMap& map, STexSampler& sampler) {
  const GXTexObj& o = map.oObj;
  STile tile = tileOf(o.format);
  sampler.poMap = &map;
  sampler.oObj = o;
  sampler.nLevels = 0;
  const uint8_t* at = static_cast<const uint8_t*>(o.image);
  int w = o.width, h = o.height;
  for (;;) {
    sampler.aoLevel[sampler.nLevels++] = STexLevel{at, w, h, (w + tile.nW - 1) / tile.nW, nullptr};
    if ((w <= 1 && h <= 1) || sampler.nLevels == kMaxTexLevels) break;
    at += levelBytes(o.format, w, h);
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  const SDecodedTexture& decoded = decodedTexture(sampler);
  for (int l = 0; l < decoded.nLevels; ++l) sampler.aoLevel[l].pnTexels = decoded.oTexels.data() + decoded.anLevelStart[l];
  // A copy still queued is not read: its components the same throughout are those its
  // format makes so; once it has run, they are what it found.
  const bool written = !decoded.bPending || (decoded.nCopyTicket != 0 && fillRan(decoded.nCopyTicket));
  sampler.nConstant = written ? decoded.nConstant : decoded.nPendingConstant;
  sampler.nConstantTexel = written ? decoded.nConstantTexel : decoded.nPendingConstantTexel;
  sampler.nWanted = 15;
}

namespace {

bool linearFilter(uint32_t filter) { return filter == GX_LINEAR || filter == GX_LIN_MIP_NEAR || filter == GX_LIN_MIP_LIN; }

// The level (and the next, weight / 256 of it where weight is not 0) and the filter that
// sample a pixel at a level of detail (log2 of texels per pixel, before the bias).
struct SLevelChoice {
  int nLevel, nWeight;
  bool bLinear;
};

// Inlined into the span samplers, to be compiled for their instructions: a call a pixel
// cost more than the choice.
__attribute__((always_inline)) inline SLevelChoice chooseLevel(const STexSampler& sampler, float lod) {
  const GXTexObj& o = sampler.oObj;
  lod = lod > -64.0f ? (lod < 64.0f ? lod : 64.0f) : -64.0f;
  float lambda = lod + o.lodBias;
  bool minifying = lambda > 0.0f;
  if (!minifying || !o.mipmap) return SLevelChoice{0, 0, linearFilter(minifying ? o.minFilter : o.magFilter)};
  int levels = sampler.nLevels;
  float maxLod = o.maxLod < static_cast<float>(levels - 1) ? o.maxLod : static_cast<float>(levels - 1);
  if (lambda < o.minLod) lambda = o.minLod;
  if (lambda > maxLod) lambda = maxLod;
  if (lambda < 0.0f) lambda = 0.0f;
  const bool linear = linearFilter(o.minFilter);
  const bool mipLinear = o.minFilter == GX_NEAR_MIP_LIN || o.minFilter == GX_LIN_MIP_LIN;
  if (!mipLinear) return SLevelChoice{static_cast<int>(lambda + 0.5f), 0, linear};
  int l0 = static_cast<int>(lambda);
  int weight = static_cast<int>((lambda - l0) * 256.0f);
  return SLevelChoice{l0, l0 + 1 < levels ? weight : 0, linear};
}

// std::floor(v) as an int, for v within the ints, in arithmetic that the compiler
// vectorises (its floor does not while floating point exceptions are kept): there
// float(int(v)) is exact, and above v only where v is negative and not whole.
__attribute__((always_inline)) inline int floorToInt(float v) {
  const int truncated = static_cast<int>(v);
  return truncated - (static_cast<float>(truncated) > v ? 1 : 0);
}

// A coordinate of each pixel wrapped into a level's size (with an offset of 0 or 1).
// Loops of one wrap mode, which the compiler vectorises for power-of-two sizes.
__attribute__((always_inline)) inline void wrapSpan(const int* in, int offset, int size, uint32_t mode, int* out,
                                                    int n) {
  if (mode == GX_REPEAT && powerOfTwo(size)) {
    for (int j = 0; j < n; ++j) out[j] = (in[j] + offset) & (size - 1);
  } else if (mode == GX_MIRROR && powerOfTwo(size)) {
    const int period = 2 * size;
    for (int j = 0; j < n; ++j) {
      int v = (in[j] + offset) & (period - 1);
      out[j] = v < size ? v : period - 1 - v;
    }
  } else if (mode != GX_REPEAT && mode != GX_MIRROR) {
    for (int j = 0; j < n; ++j) out[j] = std::min(std::max(in[j] + offset, 0), size - 1);
  } else {
    for (int j = 0; j < n; ++j) out[j] = wrap(in[j] + offset, size, mode);
  }
}

// A component the same in every texel, as every filter gives it: 0 where not live.
__attribute__((always_inline)) inline void constantComponent(const STexSampler& sampler, int c, const uint8_t* live,
                                                             int n, int* out) {
  const int value = static_cast<int>((sampler.nConstantTexel >> (8 * c)) & 255);
  for (int j = 0; j < n; ++j) out[j] = live[j] ? value : 0;
}

#if defined(__x86_64__)
// The texel reads and the filter of a span with AVX2, eight pixels a step: each texel read
// by a gather instead of a load a pixel, and the filter's arithmetic kept in registers from
// the reads to the rows written, where the plain loops store and load each step's values.
// Each lane does what the plain loops below do for its pixel, in the same integers.

// The texel at each of eight indices (the left) and the one after it (the right), read
// together: one 64-bit read a pair.
__attribute__((target("avx2"), always_inline)) inline void gatherPairs(const uint32_t* texels, __m256i at,
                                                                       __m256i& left, __m256i& right) {
  const long long* pairs = reinterpret_cast<const long long*>(texels);
  const __m256 first = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(at), 4));
  const __m256 second = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(at, 1), 4));
  // Pixels 0 1 4 5 | 2 3 6 7 of the even (left) and odd (right) halves, then in order.
  const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
  left = _mm256_permute4x64_epi64(even, _MM_SHUFFLE(3, 1, 2, 0));
  right = _mm256_permute4x64_epi64(odd, _MM_SHUFFLE(3, 1, 2, 0));
}

// A span's four texels a pixel, eight pixels at j: where xb is null, each row's pair side by
// side from column xa (one 64-bit read a pair, split into its left and right texels).
__attribute__((target("avx2"))) inline void gatherQuads(const uint32_t* texels, int pitch, const int* xa,
                                                        const int* xb, const int* ya, const int* yb, int j,
                                                        __m256i quad[4]) {
  const __m256i stride = _mm256_set1_epi32(pitch);
  const __m256i top = _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ya + j)), stride);
  const __m256i bottom = _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(yb + j)), stride);
  const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xa + j));
  const int* base = reinterpret_cast<const int*>(texels);
  if (xb == nullptr) {
    gatherPairs(texels, _mm256_add_epi32(top, left), quad[0], quad[1]);
    gatherPairs(texels, _mm256_add_epi32(bottom, left), quad[2], quad[3]);
    return;
  }
  const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xb + j));
  quad[0] = _mm256_i32gather_epi32(base, _mm256_add_epi32(top, left), 4);
  quad[1] = _mm256_i32gather_epi32(base, _mm256_add_epi32(top, right), 4);
  quad[2] = _mm256_i32gather_epi32(base, _mm256_add_epi32(bottom, left), 4);
  quad[3] = _mm256_i32gather_epi32(base, _mm256_add_epi32(bottom, right), 4);
}

// Eight live bytes as lanes of all ones (live) or zeros.
__attribute__((target("avx2"))) inline __m256i liveLanes(const uint8_t* live) {
  const __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(live)));
  return _mm256_cmpgt_epi32(bytes, _mm256_setzero_si256());
}

// The bilinear filter of eight pixels' four texels (top left, top right, bottom left, bottom
// right) by their weights across (right) and down, the components of write (all four where
// kWrite is 0, else kWrite) into their rows at j, 0 where keep is not set.
template <uint32_t kWrite>
__attribute__((target("avx2"), always_inline)) inline void filterLanes(const __m256i (&quad)[4], __m256i right,
                                                                       __m256i down, __m256i keep, uint32_t write,
                                                                       int* out, int stride, int j) {
  if (kWrite != 0) write = kWrite;
  const __m256i pairMask = _mm256_set1_epi32(0x00FF00FF), lowHalf = _mm256_set1_epi32(0xFFFF);
  const __m256i half = _mm256_set1_epi32(32768);
  const __m256i left = _mm256_sub_epi32(_mm256_set1_epi32(256), right);
  if (kWrite == 8u) {
    // The alpha alone (the layers of mist's): the top byte of each texel, filtered across
    // as the high half of the green and alpha pair below is, which never carries into it.
    __m256i a[4];
    for (int k = 0; k < 4; ++k) a[k] = _mm256_srli_epi32(quad[k], 24);
    const __m256i upper = _mm256_add_epi32(_mm256_mullo_epi32(a[0], left), _mm256_mullo_epi32(a[1], right));
    const __m256i lower = _mm256_add_epi32(_mm256_mullo_epi32(a[2], left), _mm256_mullo_epi32(a[3], right));
    const __m256i sum =
        _mm256_add_epi32(_mm256_slli_epi32(upper, 8), _mm256_mullo_epi32(_mm256_sub_epi32(lower, upper), down));
    const __m256i mixed = _mm256_srai_epi32(_mm256_add_epi32(sum, half), 16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 3 * stride + j), _mm256_and_si256(mixed, keep));
    return;
  }
  for (int pair = 0; pair < 2; ++pair) {
    if (((write >> pair) & 5u) == 0) continue;
    __m256i t[4];
    for (int k = 0; k < 4; ++k) {
      t[k] = _mm256_and_si256(pair == 0 ? quad[k] : _mm256_srli_epi32(quad[k], 8), pairMask);
    }
    const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(t[0], left), _mm256_mullo_epi32(t[1], right));
    const __m256i bottom = _mm256_add_epi32(_mm256_mullo_epi32(t[2], left), _mm256_mullo_epi32(t[3], right));
    for (int h = 0; h < 2; ++h) {
      const int c = pair + 2 * h;
      if ((write >> c & 1u) == 0) continue;
      const __m256i upper = h == 0 ? _mm256_and_si256(top, lowHalf) : _mm256_srli_epi32(top, 16);
      const __m256i lower = h == 0 ? _mm256_and_si256(bottom, lowHalf) : _mm256_srli_epi32(bottom, 16);
      const __m256i sum =
          _mm256_add_epi32(_mm256_slli_epi32(upper, 8), _mm256_mullo_epi32(_mm256_sub_epi32(lower, upper), down));
      const __m256i mixed = _mm256_srai_epi32(_mm256_add_epi32(sum, half), 16);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c * stride + j), _mm256_and_si256(mixed, keep));
    }
  }
}

// The bilinear filter of sampleSpanLevel, the components of write into their rows.
__attribute__((target("avx2"))) void filterSpanWide(const uint32_t* texels, int pitch, const int* xa, const int* xb,
                                                    const int* ya, const int* yb, const int* wx, const int* wy,
                                                    const uint8_t* live, int n, uint32_t write, int* out, int stride) {
  for (int j = 0; j < n; j += 8) {
    __m256i quad[4];
    gatherQuads(texels, pitch, xa, xb, ya, yb, j, quad);
    const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wx + j));
    const __m256i down = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wy + j));
    filterLanes<0>(quad, right, down, liveLanes(live + j), write, out, stride, j);
  }
}

// The nearest texel of each pixel, the components of write into their rows.
__attribute__((target("avx2"))) void nearestSpanWide(const uint32_t* texels, int pitch, const int* xa, const int* ya,
                                                     const uint8_t* live, int n, uint32_t write, int* out,
                                                     int stride) {
  const __m256i stride8 = _mm256_set1_epi32(pitch), byte = _mm256_set1_epi32(255);
  const int* base = reinterpret_cast<const int*>(texels);
  for (int j = 0; j < n; j += 8) {
    const __m256i at = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ya + j)), stride8),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xa + j)));
    const __m256i texel = _mm256_i32gather_epi32(base, at, 4);
    const __m256i keep = liveLanes(live + j);
    for (int c = 0; c < 4; ++c) {
      if ((write >> c & 1u) == 0) continue;
      const __m256i component = _mm256_and_si256(_mm256_srli_epi32(texel, 8 * c), byte);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c * stride + j), _mm256_and_si256(component, keep));
    }
  }
}

// NaN to +0, then kept within [bottom, top] (minimum and maximum take the plain loops'
// choices).
__attribute__((target("avx2"))) inline __m256 keptWide(const float* at, __m256 top, __m256 bottom) {
  const __m256 v = _mm256_loadu_ps(at);
  return _mm256_max_ps(_mm256_min_ps(_mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_EQ_OQ)), top), bottom);
}

// The coordinates of sampleSpanLevel's plain loops, in the same floating point steps: each
// pixel's first texel column and row and, where linear, its weights; and the lowest and
// highest column.
// Eight pixels' first texel column and row at j, by the plain loops' floating point steps,
// and where linear their weights across and down.
struct SCoordinateLanes {
  __m256i column, row, across, down;
};

__attribute__((target("avx2"), always_inline)) inline SCoordinateLanes coordinateLanes(const float* s, const float* t,
                                                                                       int j, __m256 width,
                                                                                       __m256 height, bool linear) {
  const __m256 top = _mm256_set1_ps(65536.0f), bottom = _mm256_set1_ps(-65536.0f), half = _mm256_set1_ps(0.5f);
  const __m256 steps = _mm256_set1_ps(256.0f);
  __m256 u = _mm256_mul_ps(keptWide(s + j, top, bottom), width), v = _mm256_mul_ps(keptWide(t + j, top, bottom), height);
  if (linear) {
    u = _mm256_sub_ps(u, half);
    v = _mm256_sub_ps(v, half);
  }
  // floorToInt by the processor's own rounding down: the coordinates are kept far inside
  // the ints, where the floor, as a float, is the int it truncates to, and that int back as a
  // float.
  const __m256 left = _mm256_floor_ps(u), up = _mm256_floor_ps(v);
  SCoordinateLanes lanes;
  lanes.column = _mm256_cvttps_epi32(left);
  lanes.row = _mm256_cvttps_epi32(up);
  if (linear) {
    lanes.across = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(u, left), steps));
    lanes.down = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(v, up), steps));
  } else {
    lanes.across = lanes.down = _mm256_setzero_si256();
  }
  return lanes;
}

__attribute__((target("avx2"))) void coordinatesWide(const float* s, const float* t, int n, float w, float h,
                                                     bool linear, int* x0, int* y0, int* wx, int* wy, int& lowest,
                                                     int& highest) {
  const __m256 width = _mm256_set1_ps(w), height = _mm256_set1_ps(h);
  __m256i low = _mm256_set1_epi32(INT32_MAX), high = _mm256_set1_epi32(INT32_MIN);
  for (int j = 0; j < n; j += 8) {
    const SCoordinateLanes lanes = coordinateLanes(s, t, j, width, height, linear);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x0 + j), lanes.column);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y0 + j), lanes.row);
    low = _mm256_min_epi32(low, lanes.column);
    high = _mm256_max_epi32(high, lanes.column);
    if (linear) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(wx + j), lanes.across);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(wy + j), lanes.down);
    }
  }
  alignas(32) int lows[8], highs[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lows), low);
  _mm256_store_si256(reinterpret_cast<__m256i*>(highs), high);
  lowest = *std::min_element(lows, lows + 8);
  highest = *std::max_element(highs, highs + 8);
}

// A wrap mode of a level's side that lanes take in a few steps, as wrapSpan does for its
// modes of power-of-two sizes and for the clamp: v & mask, kept within [0, top], then
// folded back from reflect (v to reflect - v where that is smaller). A repeat takes the
// mask, a mirror the mask and the fold, a clamp the bounds; each leaves the others' steps
// nothing to do.
struct SLaneWrap {
  __m256i mask, top, reflect;
};

bool clamps(uint32_t mode) { return mode != GX_REPEAT && mode != GX_MIRROR; }

bool wrapsInLanes(uint32_t mode, int size) { return clamps(mode) || powerOfTwo(size); }

__attribute__((target("avx2"))) inline SLaneWrap laneWrap(uint32_t mode, int size) {
  SLaneWrap wrap;
  const int period = 2 * size;
  wrap.mask = _mm256_set1_epi32(mode == GX_REPEAT ? size - 1 : mode == GX_MIRROR ? period - 1 : -1);
  wrap.top = _mm256_set1_epi32(mode == GX_MIRROR ? period - 1 : size - 1);
  wrap.reflect = _mm256_set1_epi32(mode == GX_MIRROR ? period - 1 : INT32_MAX);
  return wrap;
}

// kClamp: the mode is known to be a clamp, which takes the bounds alone.
template <bool kClamp>
__attribute__((target("avx2"), always_inline)) inline __m256i wrapLanes(__m256i v, const SLaneWrap& wrap) {
  if (kClamp) return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), wrap.top);
  const __m256i kept = _mm256_min_epi32(_mm256_max_epi32(_mm256_and_si256(v, wrap.mask), _mm256_setzero_si256()), wrap.top);
  return _mm256_min_epi32(kept, _mm256_sub_epi32(wrap.reflect, kept));
}

// sampleSpanLevel of a level whose wrap modes wrapsInLanes takes, from the coordinates to
// the rows written in one pass of eight pixels a step: each pixel's texels found, wrapped,
// read and filtered in registers, by the same steps as the passes of coordinatesWide,
// wrapSpan and filterSpanWide or nearestSpanWide. kWrite as filterLanes takes it; kClamp:
// both modes clamp.
template <uint32_t kWrite, bool kClamp>
__attribute__((target("avx2"))) void sampleLevelWide(const STexLevel& level, const GXTexObj& o, bool linear,
                                                     const float* s, const float* t, const uint8_t* live, int n,
                                                     uint32_t write, int* out, int stride) {
  if (kWrite != 0) write = kWrite;
  const __m256 width = _mm256_set1_ps(static_cast<float>(level.nW)), height = _mm256_set1_ps(static_cast<float>(level.nH));
  const SLaneWrap wrapS = laneWrap(o.wrapS, level.nW), wrapT = laneWrap(o.wrapT, level.nH);
  const __m256i pitch = _mm256_set1_epi32(level.nW), one = _mm256_set1_epi32(1), byte = _mm256_set1_epi32(255);
  const __m256i lastPair = _mm256_set1_epi32(level.nW - 1);  // the last column a pair can start at, plus 1
  const int* texels = reinterpret_cast<const int*>(level.pnTexels);
  for (int j = 0; j < n; j += 8) {
    const __m256i keep = liveLanes(live + j);
    if (_mm256_testz_si256(keep, keep)) {
      // None of the eight is live (the pixels that fill up a span, those a depth test hid):
      // each gets the 0 the filters give a pixel that is not live, with no texel read.
      for (int c = 0; c < 4; ++c) {
        if ((write >> c & 1u) != 0) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c * stride + j), keep);
      }
      continue;
    }
    const SCoordinateLanes lanes = coordinateLanes(s, t, j, width, height, linear);
    const __m256i left = wrapLanes<kClamp>(lanes.column, wrapS);
    const __m256i top = _mm256_mullo_epi32(wrapLanes<kClamp>(lanes.row, wrapT), pitch);
    if (!linear) {
      const __m256i texel = _mm256_i32gather_epi32(texels, _mm256_add_epi32(top, left), 4);
      for (int c = 0; c < 4; ++c) {
        if ((write >> c & 1u) == 0) continue;
        const __m256i component = _mm256_and_si256(_mm256_srli_epi32(texel, 8 * c), byte);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c * stride + j), _mm256_and_si256(component, keep));
      }
      continue;
    }
    const __m256i bottom = _mm256_mullo_epi32(wrapLanes<kClamp>(_mm256_add_epi32(lanes.row, one), wrapT), pitch);
    __m256i quad[4];
    // Where each pixel's two columns lie within the level, which every wrap mode leaves as
    // they are, a row's two texels are read together (as gatherQuads reads them): half the
    // gathered elements.
    const __m256i within = _mm256_and_si256(_mm256_cmpgt_epi32(lanes.column, _mm256_set1_epi32(-1)),
                                            _mm256_cmpgt_epi32(lastPair, lanes.column));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(within)) == 0xFF) {
      gatherPairs(level.pnTexels, _mm256_add_epi32(top, lanes.column), quad[0], quad[1]);
      gatherPairs(level.pnTexels, _mm256_add_epi32(bottom, lanes.column), quad[2], quad[3]);
    } else {
      const __m256i right = wrapLanes<kClamp>(_mm256_add_epi32(lanes.column, one), wrapS);
      quad[0] = _mm256_i32gather_epi32(texels, _mm256_add_epi32(top, left), 4);
      quad[1] = _mm256_i32gather_epi32(texels, _mm256_add_epi32(top, right), 4);
      quad[2] = _mm256_i32gather_epi32(texels, _mm256_add_epi32(bottom, left), 4);
      quad[3] = _mm256_i32gather_epi32(texels, _mm256_add_epi32(bottom, right), 4);
    }
    filterLanes<kWrite>(quad, lanes.across, lanes.down, keep, write, out, stride, j);
  }
}

// chooseLevel for eight pixels a step, by its floating point steps and choices: each lane's
// level, weight and filter (1 linear) as chooseLevel gives them for its level of detail.
__attribute__((target("avx2"))) void chooseLevelsWide(const STexSampler& sampler, const float* lod, int n,
                                                      int* level, int* weight, int* linear) {
  const GXTexObj& o = sampler.oObj;
  const int levels = sampler.nLevels;
  const float maxLod = o.maxLod < static_cast<float>(levels - 1) ? o.maxLod : static_cast<float>(levels - 1);
  const bool mipLinear = o.minFilter == GX_NEAR_MIP_LIN || o.minFilter == GX_LIN_MIP_LIN;
  const __m256i minLinear = _mm256_set1_epi32(linearFilter(o.minFilter) ? 1 : 0);
  const __m256i magLinear = _mm256_set1_epi32(linearFilter(o.magFilter) ? 1 : 0);
  const __m256 low = _mm256_set1_ps(-64.0f), high = _mm256_set1_ps(64.0f), bias = _mm256_set1_ps(o.lodBias);
  const __m256 least = _mm256_set1_ps(o.minLod), most = _mm256_set1_ps(maxLod), zero = _mm256_setzero_ps();
  const __m256 half = _mm256_set1_ps(0.5f), steps = _mm256_set1_ps(256.0f);
  const __m256i lastPair = _mm256_set1_epi32(levels - 1);
  for (int j = 0; j < n; j += 8) {
    // lod > -64 ? (lod < 64 ? lod : 64) : -64, NaN to -64.
    const __m256 given = _mm256_loadu_ps(lod + j);
    __m256 l = _mm256_blendv_ps(high, given, _mm256_cmp_ps(given, high, _CMP_LT_OQ));
    l = _mm256_blendv_ps(low, l, _mm256_cmp_ps(given, low, _CMP_GT_OQ));
    __m256 lambda = _mm256_add_ps(l, bias);
    const __m256 minifying = _mm256_cmp_ps(lambda, zero, _CMP_GT_OQ);
    const __m256i minifyingLanes = _mm256_castps_si256(minifying);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(linear + j), _mm256_blendv_epi8(magLinear, minLinear, minifyingLanes));
    if (!o.mipmap) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(level + j), _mm256_setzero_si256());
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(weight + j), _mm256_setzero_si256());
      continue;
    }
    lambda = _mm256_blendv_ps(lambda, least, _mm256_cmp_ps(lambda, least, _CMP_LT_OQ));
    lambda = _mm256_blendv_ps(lambda, most, _mm256_cmp_ps(lambda, most, _CMP_GT_OQ));
    lambda = _mm256_blendv_ps(lambda, zero, _mm256_cmp_ps(lambda, zero, _CMP_LT_OQ));
    __m256i chosen, part;
    if (!mipLinear) {
      chosen = _mm256_cvttps_epi32(_mm256_add_ps(lambda, half));
      part = _mm256_setzero_si256();
    } else {
      chosen = _mm256_cvttps_epi32(lambda);
      part = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(lambda, _mm256_cvtepi32_ps(chosen)), steps));
      // No weight where the next level is past the last: l0 + 1 < levels, so l0 < levels - 1.
      part = _mm256_and_si256(part, _mm256_cmpgt_epi32(lastPair, chosen));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(level + j), _mm256_and_si256(chosen, minifyingLanes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(weight + j), _mm256_and_si256(part, minifyingLanes));
  }
}

bool processorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#else
bool processorHasAvx2() { return false; }
#endif

}  // namespace

std::atomic<bool> g_bWideInstructions{processorHasAvx2()};

void setWideInstructions(bool on) { g_bWideInstructions.store(on && processorHasAvx2(), std::memory_order_relaxed); }

namespace {

#if defined(__x86_64__)
// The components of a span's texture that are the same in every texel, with AVX2.
__attribute__((target("avx2"))) void constantComponentsWide(const STexSampler& sampler, uint32_t components,
                                                            const uint8_t* live, int n, int* out, int stride) {
  for (int c = 0; c < 4; ++c) {
    if ((components >> c & 1u) != 0) constantComponent(sampler, c, live, n, out + c * stride);
  }
}

// sampleSpanLevel of a level whose wrap modes wrapsInLanes takes, on a processor with AVX2,
// where some wanted component differs between texels: false, having done nothing, elsewhere.
bool sampleLevelInLanes(const STexSampler& sampler, int levelIndex, bool linear, const float* s, const float* t,
                        const uint8_t* live, int n, int* out, int stride) {
  const uint32_t wanted = sampler.nWanted, constant = sampler.nConstant, passed = (constant | ~wanted) & 15u;
  const STexLevel& level = sampler.aoLevel[levelIndex];
  const GXTexObj& o = sampler.oObj;
  if (passed == 15 || !wideInstructions() || !wrapsInLanes(o.wrapS, level.nW) || !wrapsInLanes(o.wrapT, level.nH)) {
    return false;
  }
  n = wholeGroups(n);
  // The layers of mist read their texture's alpha alone, clamped at its edges.
  const uint32_t write = ~passed & 15u;
  // Opaque textures give the colour alone, the rest all four: their loops know which.
  if (write == 8u && clamps(o.wrapS) && clamps(o.wrapT)) {
    sampleLevelWide<8u, true>(level, o, linear, s, t, live, n, write, out, stride);
  } else if (write == 7u) {
    sampleLevelWide<7u, false>(level, o, linear, s, t, live, n, write, out, stride);
  } else if (write == 15u) {
    sampleLevelWide<15u, false>(level, o, linear, s, t, live, n, write, out, stride);
  } else {
    sampleLevelWide<0u, false>(level, o, linear, s, t, live, n, write, out, stride);
  }
  if ((wanted & constant & 15u) != 0) constantComponentsWide(sampler, wanted & constant & 15u, live, n, out, stride);
  return true;
}
#endif

// Each pass below is one loop of plain arithmetic the compiler runs several pixels an
// instruction (8 with AVX2, where the processor has it), each lane doing for one pixel
// what a filter does: the nearest texel, or the four nearest weighted by 1/256ths.
GX_SPAN_CLONES
void sampleSpanLevelLoops(const STexSampler& sampler, int levelIndex, bool linear, const float* s, const float* t,
                          const uint8_t* live, int n, int* out, int stride) {
  n = wholeGroups(n);
  // Components not wanted are passed over as constant ones are, and not written.
  const uint32_t wanted = sampler.nWanted, constant = sampler.nConstant, passed = (constant | ~wanted) & 15u;
  if (passed == 15) {
    for (int c = 0; c < 4; ++c) {
      if ((wanted >> c & 1u) != 0) constantComponent(sampler, c, live, n, out + c * stride);
    }
    return;
  }
  const STexLevel& level = sampler.aoLevel[levelIndex];
  const GXTexObj& o = sampler.oObj;
  const float w = static_cast<float>(level.nW), h = static_cast<float>(level.nH);
  // The coordinates kept where texel arithmetic cannot overflow, NaN to 0: in a loop a step
  // (one comparison and choice each), which the compiler takes in fewer instructions than
  // the steps together.
  int x0[kSpanPixels], y0[kSpanPixels], wx[kSpanPixels], wy[kSpanPixels];
  int lowest, highest;
#if defined(__x86_64__)
  if (wideInstructions()) {
    coordinatesWide(s, t, n, w, h, linear, x0, y0, wx, wy, lowest, highest);
  } else
#endif
  {
    float u[kSpanPixels], v[kSpanPixels];
    for (int j = 0; j < n; ++j) u[j] = s[j] == s[j] ? s[j] : 0.0f;
    for (int j = 0; j < n; ++j) v[j] = t[j] == t[j] ? t[j] : 0.0f;
    for (int j = 0; j < n; ++j) {
      u[j] = u[j] < 65536.0f ? u[j] : 65536.0f;
      u[j] = u[j] > -65536.0f ? u[j] : -65536.0f;
    }
    for (int j = 0; j < n; ++j) {
      v[j] = v[j] < 65536.0f ? v[j] : 65536.0f;
      v[j] = v[j] > -65536.0f ? v[j] : -65536.0f;
    }
    if (linear) {
      for (int j = 0; j < n; ++j) {
        u[j] = u[j] * w - 0.5f;
        v[j] = v[j] * h - 0.5f;
      }
      for (int j = 0; j < n; ++j) {
        x0[j] = floorToInt(u[j]);
        y0[j] = floorToInt(v[j]);
        wx[j] = static_cast<int>((u[j] - static_cast<float>(x0[j])) * 256.0f);
        wy[j] = static_cast<int>((v[j] - static_cast<float>(y0[j])) * 256.0f);
      }
    } else {
      for (int j = 0; j < n; ++j) {
        x0[j] = floorToInt(u[j] * w);
        y0[j] = floorToInt(v[j] * h);
      }
    }
    // Where every pixel's first column, and the column after it that a bilinear sample
    // reads, lie within the level, each wrap mode leaves them as they are: the wrapping is
    // left out, and the two texels side by side in a row are read at once.
    lowest = INT32_MAX;
    highest = INT32_MIN;
    for (int j = 0; j < n; ++j) {
      lowest = std::min(lowest, x0[j]);
      highest = std::max(highest, x0[j]);
    }
  }
  const bool inside = lowest >= 0 && highest < level.nW - (linear ? 1 : 0);
  int xa[kSpanPixels], xb[kSpanPixels], ya[kSpanPixels], yb[kSpanPixels];
  if (!inside) wrapSpan(x0, 0, level.nW, o.wrapS, xa, n);
  const int* columns = inside ? x0 : xa;
  wrapSpan(y0, 0, level.nH, o.wrapT, ya, n);
  const uint32_t* texels = level.pnTexels;
  const int pitch = level.nW;
#if defined(__x86_64__)
  if (wideInstructions()) {
    if (!linear) {
      nearestSpanWide(texels, pitch, columns, ya, live, n, wanted, out, stride);
      return;
    }
    wrapSpan(y0, 1, level.nH, o.wrapT, yb, n);
    if (!inside) wrapSpan(x0, 1, level.nW, o.wrapS, xb, n);
    filterSpanWide(texels, pitch, columns, inside ? nullptr : xb, ya, yb, wx, wy, live, n, ~passed & 15u, out, stride);
    for (int c = 0; c < 4; ++c) {
      if ((wanted >> c & 1u) != 0 && (constant >> c & 1u) != 0) constantComponent(sampler, c, live, n, out + c * stride);
    }
    return;
  }
#endif
  uint32_t t00[kSpanPixels], t10[kSpanPixels], t01[kSpanPixels], t11[kSpanPixels];
  if (linear && inside) {
    wrapSpan(y0, 1, level.nH, o.wrapT, yb, n);
    // Each pair in one 64-bit word, the left texel in its low half.
    uint64_t top[kSpanPixels], bottom[kSpanPixels];
    for (int j = 0; j < n; ++j) memcpy(&top[j], texels + (ya[j] * pitch + columns[j]), sizeof top[j]);
    for (int j = 0; j < n; ++j) memcpy(&bottom[j], texels + (yb[j] * pitch + columns[j]), sizeof bottom[j]);
    for (int j = 0; j < n; ++j) {
      t00[j] = static_cast<uint32_t>(top[j]);
      t10[j] = static_cast<uint32_t>(top[j] >> 32);
      t01[j] = static_cast<uint32_t>(bottom[j]);
      t11[j] = static_cast<uint32_t>(bottom[j] >> 32);
    }
  } else {
    for (int j = 0; j < n; ++j) t00[j] = texels[ya[j] * pitch + columns[j]];
  }
  if (!linear) {
    for (int c = 0; c < 4; ++c) {
      if ((wanted >> c & 1u) == 0) continue;
      for (int j = 0; j < n; ++j) out[c * stride + j] = live[j] ? static_cast<int>((t00[j] >> (8 * c)) & 255) : 0;
    }
    return;
  }
  if (!inside) {
    wrapSpan(x0, 1, level.nW, o.wrapS, xb, n);
    wrapSpan(y0, 1, level.nH, o.wrapT, yb, n);
    for (int j = 0; j < n; ++j) {
      t10[j] = texels[ya[j] * pitch + xb[j]];
      t01[j] = texels[yb[j] * pitch + xa[j]];
      t11[j] = texels[yb[j] * pitch + xb[j]];
    }
  }
  // Across first, two components a word: red and blue, then green and alpha, each in 16
  // bits, where a (256 - w) + b w is at most 255 256 and so never carries into the other.
  // Then down, a component at a time (that sum times 256 needs 24 bits), a (256 - w) + b w
  // written a 256 + (b - a) w: the same integer, one product fewer.
  for (int pair = 0; pair < 2; ++pair) {
    const int shift = 8 * pair;
    if ((passed >> pair & 5u) == 5u) {
      for (int c = pair; c < 4; c += 2) {
        if ((wanted >> c & 1u) != 0) constantComponent(sampler, c, live, n, out + c * stride);
      }
      continue;
    }
    uint32_t top[kSpanPixels], bottom[kSpanPixels];
    for (int j = 0; j < n; ++j) {
      const uint32_t right = static_cast<uint32_t>(wx[j]), left = 256u - right;
      top[j] = (t00[j] >> shift & 0x00FF00FFu) * left + (t10[j] >> shift & 0x00FF00FFu) * right;
      bottom[j] = (t01[j] >> shift & 0x00FF00FFu) * left + (t11[j] >> shift & 0x00FF00FFu) * right;
    }
    for (int half = 0; half < 2; ++half) {
      const int c = pair + 2 * half;
      const int at = 16 * half;
      if ((wanted >> c & 1u) == 0) continue;
      if ((constant >> c & 1u) != 0) {
        constantComponent(sampler, c, live, n, out + c * stride);
        continue;
      }
      for (int j = 0; j < n; ++j) {
        const int upper = static_cast<int>(top[j] >> at & 0xFFFFu), lower = static_cast<int>(bottom[j] >> at & 0xFFFFu);
        const int mixed = (upper * 256 + (lower - upper) * wy[j] + 32768) >> 16;
        out[c * stride + j] = live[j] ? mixed : 0;
      }
    }
  }
}

}  // namespace

// The lanes' path, which most spans take, asked before the plain loops' function: the spans
// that take it pay for none of the registers the loops keep.
void sampleSpanLevel(const STexSampler& sampler, int levelIndex, bool linear, const float* s, const float* t,
                     const uint8_t* live, int n, int* out, int stride) {
#if defined(__x86_64__)
  if (sampleLevelInLanes(sampler, levelIndex, linear, s, t, live, n, out, stride)) return;
#endif
  sampleSpanLevelLoops(sampler, levelIndex, linear, s, t, live, n, out, stride);
}

namespace {

// The span sampled at each live pixel's level (and the next, weight / 256 of it) and filter
// (1 linear): those of a pixel that is not live are not read.
GX_SPAN_CLONES
void sampleSpanAtChoices(const STexSampler& sampler, const float* s, const float* t, const int* level,
                         const int* weight, const int* linear, const uint8_t* live, int n, int* out, int stride) {
  // Where every live pixel takes one level and one filter, each blending in the next level
  // by its own weight (a span within one level of a mipmapped texture), the span samples
  // the two levels whole and blends them: a pixel's texels do not depend on the others',
  // a weight of 0 leaves the first level's texel as it is, and a pixel that is not live
  // has 0 from both.
  int lowest = INT32_MAX, highest = INT32_MIN, linearLive = 0, nearestLive = 0, weighted = 0;
  for (int j = 0; j < n; ++j) {
    // In masks rather than choices, which the compiler takes several pixels at a time.
    const int keep = -static_cast<int>(live[j] != 0);
    lowest = std::min(lowest, (level[j] & keep) | (INT32_MAX & ~keep));
    highest = std::max(highest, (level[j] & keep) | (INT32_MIN & ~keep));
    linearLive |= linear[j] & keep;
    nearestLive |= (linear[j] ^ 1) & keep;
    weighted |= weight[j] & keep;
  }
  if (lowest == highest && linearLive + nearestLive == 1) {
    if (weighted == 0) {
      sampleSpanLevel(sampler, lowest, linearLive != 0, s, t, live, n, out, stride);
      return;
    }
    int first[4][kSpanPixels], second[4][kSpanPixels];
    sampleSpanLevel(sampler, lowest, linearLive != 0, s, t, live, n, first[0], kSpanPixels);
    sampleSpanLevel(sampler, lowest + 1, linearLive != 0, s, t, live, n, second[0], kSpanPixels);
    for (int c = 0; c < 4; ++c) {
      if ((sampler.nWanted >> c & 1u) == 0) continue;
      for (int j = 0; j < n; ++j) {
        out[c * stride + j] = (first[c][j] * (256 - weight[j]) + second[c][j] * weight[j] + 128) >> 8;
      }
    }
    return;
  }
  // Which (level, filter) pairs the span samples: bit 2 level + linear.
  uint32_t pairs = 0;
  for (int j = 0; j < n; ++j) {
    if (!live[j]) continue;
    pairs |= 1u << (2 * level[j] + linear[j]);
    if (weight[j] != 0) pairs |= 1u << (2 * (level[j] + 1) + linear[j]);
  }
  // The span sampled at each pair in turn, the pixels that take it keeping the texels.
  int first[4][kSpanPixels], second[4][kSpanPixels], texels[4][kSpanPixels];
  int takesFirst[kSpanPixels], takesSecond[kSpanPixels];
  uint8_t taking[kSpanPixels];
  for (int pair = 0; pair < 2 * kMaxTexLevels; ++pair) {
    if ((pairs >> pair & 1) == 0) continue;
    const int pairLevel = pair / 2, pairLinear = pair & 1;
    for (int j = 0; j < n; ++j) {
      const int filter = (live[j] != 0) & (linear[j] == pairLinear);
      takesFirst[j] = filter & (level[j] == pairLevel);
      takesSecond[j] = filter & (weight[j] != 0) & (level[j] + 1 == pairLevel);
    }
    for (int j = 0; j < n; ++j) taking[j] = static_cast<uint8_t>(takesFirst[j] | takesSecond[j]);
    sampleSpanLevel(sampler, pairLevel, pairLinear != 0, s, t, taking, n, texels[0], kSpanPixels);
    for (int c = 0; c < 4; ++c) {
      if ((sampler.nWanted >> c & 1u) == 0) continue;
      for (int j = 0; j < n; ++j) {
        if (takesFirst[j]) first[c][j] = texels[c][j];
      }
      for (int j = 0; j < n; ++j) {
        if (takesSecond[j]) second[c][j] = texels[c][j];
      }
    }
  }
  for (int c = 0; c < 4; ++c) {
    if ((sampler.nWanted >> c & 1u) == 0) continue;
    for (int j = 0; j < n; ++j) {
      if (!live[j]) {
        out[c * stride + j] = 0;
      } else if (weight[j] == 0) {
        out[c * stride + j] = first[c][j];
      } else {
        out[c * stride + j] = (first[c][j] * (256 - weight[j]) + second[c][j] * weight[j] + 128) >> 8;
      }
    }
  }
}

}  // namespace

GX_SPAN_CLONES
void sampleSpanAtLod(const STexSampler& sampler, const float* s, const float* t, const float* lod,
                     const uint8_t* live, int n, int* out, int stride) {
  n = wholeGroups(n);
  // Each pixel's levels and filter.
  int level[kSpanPixels], weight[kSpanPixels], linear[kSpanPixels];
#if defined(__x86_64__)
  if (wideInstructions()) {
    chooseLevelsWide(sampler, lod, n, level, weight, linear);
  } else
#endif
  {
    for (int j = 0; j < n; ++j) {
      const SLevelChoice choice = chooseLevel(sampler, lod[j]);
      level[j] = choice.nLevel;
      weight[j] = choice.nWeight;
      linear[j] = choice.bLinear ? 1 : 0;
    }
  }
  sampleSpanAtChoices(sampler, s, t, level, weight, linear, live, n, out, stride);
}

namespace {

float lodOfRho(float rho) { return rho > 0.0f ? 0.5f * std::log2(rho) : -16.0f; }

#if defined(__x86_64__)
// log2 of 1 + i / 256, i from 0 to 256: the knots of a line that keeps within 8e-6 of
// log2f at every positive normal float (every one of them was looked at).
struct SLog2Knots {
  float afKnot[257];
  SLog2Knots() {
    for (int i = 0; i <= 256; ++i) afKnot[i] = static_cast<float>(std::log2(1.0 + i / 256.0));
  }
};
const SLog2Knots s_oLog2Knots;

// How far from log2f the line is taken to be at most, with room for the roundings after it.
const float kLog2Reach = 1e-4f;

// The levels, weights and filters (1 linear) of the live pixels at their rho, as chooseLevel
// gives them at lodOfRho, with AVX2 and one log2f for few pixels: the choice only ever grows
// with the level of detail, so where the line's log2, less and plus kLog2Reach, choose alike,
// log2f's (between them) chooses so too. A pixel whose bounds choose apart, or whose rho is
// not a positive normal float, is chosen a pixel at a time.
__attribute__((target("avx2"))) void choicesOfRhoWide(const STexSampler& sampler, const float* rho,
                                                      const uint8_t* live, int n, int* level, int* weight,
                                                      int* linear) {
  // (Zeros at first only for the compiler, which cannot see that n is more than 0.)
  float low[kSpanPixels] = {}, high[kSpanPixels] = {};
  const __m256i smallest = _mm256_set1_epi32(0x007FFFFF), infinity = _mm256_set1_epi32(0x7F800000);
  const __m256i fraction = _mm256_set1_epi32(0x7FFF), knot = _mm256_set1_epi32(0xFF);
  const __m256i exponentBias = _mm256_set1_epi32(127), one = _mm256_set1_epi32(1);
  const __m256 fractionScale = _mm256_set1_ps(1.0f / 32768), reach = _mm256_set1_ps(kLog2Reach);
  const __m256 half = _mm256_set1_ps(0.5f);
  uint64_t normal = 0;
  for (int j = 0; j < n; j += 8) {
    const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rho + j));
    const __m256i normalLanes = _mm256_and_si256(_mm256_cmpgt_epi32(bits, smallest), _mm256_cmpgt_epi32(infinity, bits));
    normal |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(normalLanes)))) << j;
    const __m256i at = _mm256_and_si256(_mm256_srli_epi32(bits, 15), knot);
    const __m256 left = _mm256_i32gather_ps(s_oLog2Knots.afKnot, at, 4);
    const __m256 right = _mm256_i32gather_ps(s_oLog2Knots.afKnot, _mm256_add_epi32(at, one), 4);
    const __m256 part = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(bits, fraction)), fractionScale);
    const __m256 mantissa = _mm256_add_ps(left, _mm256_mul_ps(_mm256_sub_ps(right, left), part));
    const __m256 log2 =
        _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(bits, 23), exponentBias)), mantissa);
    _mm256_storeu_ps(low + j, _mm256_mul_ps(half, _mm256_sub_ps(log2, reach)));
    _mm256_storeu_ps(high + j, _mm256_mul_ps(half, _mm256_add_ps(log2, reach)));
  }
  int levelHigh[kSpanPixels], weightHigh[kSpanPixels], linearHigh[kSpanPixels];
  chooseLevelsWide(sampler, low, n, level, weight, linear);
  chooseLevelsWide(sampler, high, n, levelHigh, weightHigh, linearHigh);
  // The live pixels whose bounds choose alike, a bit each.
  uint64_t sure = 0;
  for (int j = 0; j < n; j += 8) {
    const __m256i same = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(level + j)),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levelHigh + j))),
                         _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + j)),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weightHigh + j)))),
        _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(linear + j)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(linearHigh + j))));
    sure |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(same)))) << j;
  }
  uint64_t lives = 0;
  for (int j = 0; j < n; j += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(live + j));
    const __m256i dead = _mm256_cmpeq_epi8(bytes, _mm256_setzero_si256());
    lives |= static_cast<uint64_t>(~static_cast<uint32_t>(_mm256_movemask_epi8(dead))) << j;
  }
  if (n < 64) lives &= (uint64_t(1) << n) - 1;
  for (uint64_t redo = lives & ~(sure & normal); redo != 0; redo &= redo - 1) {
    const int j = __builtin_ctzll(redo);
    const SLevelChoice choice = chooseLevel(sampler, lodOfRho(rho[j]));
    level[j] = choice.nLevel;
    weight[j] = choice.nWeight;
    linear[j] = choice.bLinear ? 1 : 0;
  }
}
#endif

bool sameChoice(const SLevelChoice& a, const SLevelChoice& b) {
  return a.nLevel == b.nLevel && a.nWeight == b.nWeight && a.bLinear == b.bLinear;
}

// Every pixel of the span at one level (or one pair of levels) and filter.
void sampleSpanAtChoice(const STexSampler& sampler, const SLevelChoice& choice, const float* s, const float* t,
                        const uint8_t* live, int n, int* out, int stride) {
  if (choice.nWeight == 0) {
    sampleSpanLevel(sampler, choice.nLevel, choice.bLinear, s, t, live, n, out, stride);
    return;
  }
  int first[4][kSpanPixels], second[4][kSpanPixels];
  sampleSpanLevel(sampler, choice.nLevel, choice.bLinear, s, t, live, n, first[0], kSpanPixels);
  sampleSpanLevel(sampler, choice.nLevel + 1, choice.bLinear, s, t, live, n, second[0], kSpanPixels);
  // A pixel that is not live has 0 from both levels, and so 0 here too.
  const int weight = choice.nWeight;
  for (int c = 0; c < 4; ++c) {
    if ((sampler.nWanted >> c & 1u) == 0) continue;
    for (int j = 0; j < n; ++j) out[c * stride + j] = (first[c][j] * (256 - weight) + second[c][j] * weight + 128) >> 8;
  }
}

}  // namespace

// The choice of level and filter only ever grows with rho (log2f, the clamps, the sum with
// the bias and the roundings all keep the order of their inputs), so the pixels of a span
// whose smallest and largest rho choose alike all choose alike: the span then takes that
// choice without a logarithm a pixel. A span mixing rho of 0 (-16) with positive ones, or
// holding a NaN, is taken a pixel at a time.
GX_SPAN_CLONES
void sampleSpanAtRho(const STexSampler& sampler, const float* s, const float* t, const float* rho,
                     const uint8_t* live, int n, int* out, int stride) {
  n = wholeGroups(n);
  // The live pixels' smallest and largest rho, found by their bits: rho is never below +0,
  // where a float's bits order as its value, and a NaN's bits lie above infinity's, or
  // below 0 with the sign set.
  int32_t lowest = INT32_MAX, highest = INT32_MIN;
  for (int j = 0; j < n; ++j) {
    // Read in place (a copy of the span's values cost a call to memcpy a span).
    int32_t bits;
    memcpy(&bits, &rho[j], sizeof bits);
    // In masks rather than choices, which the compiler takes several pixels at a time.
    const int32_t keep = -static_cast<int32_t>(live[j] != 0);
    lowest = std::min(lowest, (bits & keep) | (INT32_MAX & ~keep));
    highest = std::max(highest, (bits & keep) | (INT32_MIN & ~keep));
  }
  const int32_t kInfinityBits = 0x7F800000;
  if (lowest > highest) {
    // No pixel is live: each gets 0 at any level.
    for (int c = 0; c < 4; ++c) memset(out + c * stride, 0, sizeof(int) * size_t(n));
    return;
  }
  if (lowest >= 0 && highest <= kInfinityBits && (lowest == highest || lowest > 0)) {
    float low, high;
    memcpy(&low, &lowest, sizeof low);
    memcpy(&high, &highest, sizeof high);
    const SLevelChoice choice = chooseLevel(sampler, lodOfRho(low));
    if (lowest == highest || sameChoice(choice, chooseLevel(sampler, lodOfRho(high)))) {
      sampleSpanAtChoice(sampler, choice, s, t, live, n, out, stride);
      return;
    }
  }
#if defined(__x86_64__)
  if (wideInstructions()) {
    int level[kSpanPixels], weight[kSpanPixels], linear[kSpanPixels];
    choicesOfRhoWide(sampler, rho, live, n, level, weight, linear);
    sampleSpanAtChoices(sampler, s, t, level, weight, linear, live, n, out, stride);
    return;
  }
#endif
  float lod[kSpanPixels];
  for (int j = 0; j < n; ++j) lod[j] = lodOfRho(rho[j]);
  sampleSpanAtLod(sampler, s, t, lod, live, n, out, stride);
}

// A rho of NaN takes the level of detail of -16 here, as it does a pixel at a time above.
void sampleSpanAtOneRho(const STexSampler& sampler, float rho, const float* s, const float* t, const uint8_t* live,
                        int n, int* out, int stride) {
  n = wholeGroups(n);
  // Eight live bytes a step, as one word.
  uint64_t anyLive = 0;
  for (int j = 0; j < n; j += 8) {
    uint64_t bytes;
    memcpy(&bytes, live + j, sizeof bytes);
    anyLive |= bytes;
  }
  if (anyLive == 0) {
    for (int c = 0; c < 4; ++c) memset(out + c * stride, 0, sizeof(int) * size_t(n));
    return;
  }
  sampleSpanAtChoice(sampler, chooseLevel(sampler, lodOfRho(rho)), s, t, live, n, out, stride);
}

namespace {

// Each pixel handed to write with the tile it lands in and its place there; tiles are 4 or
// 8 texels a side, so shifts find them. write answers the texel as a sample decodes it from
// what it wrote (packed as the decoded textures are), which goes to texels, w a row.
template <typename WriteTexel>
void encodeTiles(const SRgba* pixels, int w, int y0, int y1, const STile& tile, uint8_t* destination,
                 uint32_t* texels, WriteTexel write) {
  const int shiftW = tile.nW == 8 ? 3 : 2, shiftH = tile.nH == 8 ? 3 : 2;
  const int tilesAcross = (w + tile.nW - 1) >> shiftW;
  const int tileBytes = tile.nW * tile.nH * tile.nBits / 8;
  for (int y = y0; y < y1; ++y) {
    uint8_t* tiles = destination + size_t(y >> shiftH) * size_t(tilesAcross) * size_t(tileBytes);
    const int rowInTile = (y & (tile.nH - 1)) << shiftW;
    const SRgba* row = pixels + size_t(y) * size_t(w);
    uint32_t* out = texels + size_t(y) * size_t(w);
    for (int x = 0; x < w; ++x) {
      out[x] = write(row[x], tiles + (x >> shiftW) * tileBytes, rowInTile + (x & (tile.nW - 1)));
    }
  }
}

void put16(uint8_t* at, int i, uint16_t v) {
  at[2 * i] = static_cast<uint8_t>(v >> 8);
  at[2 * i + 1] = static_cast<uint8_t>(v);
}

uint32_t grey(uint8_t v, uint8_t a) { return packed(SRgba{v, v, v, a}); }

}  // namespace

namespace {

// The writers of the formats the copies of the frame buffer mostly take.
uint32_t writeRgba8(const SRgba& p, uint8_t* at, int i) {
  at[2 * i] = p.a;
  at[2 * i + 1] = p.r;
  at[32 + 2 * i] = p.g;
  at[32 + 2 * i + 1] = p.b;
  return packed(p);
}

uint32_t writeRgb565(const SRgba& p, uint8_t* at, int i) {
  const uint16_t v = static_cast<uint16_t>((p.r >> 3) << 11 | (p.g >> 2) << 5 | p.b >> 3);
  put16(at, i, v);
  return packed(fromRgb565(v));
}

#if defined(__x86_64__)
static_assert(sizeof(SRgba) == 4, "a pixel is a 32-bit lane, red in its low byte");

// The same with AVX2's byte shuffles, a row's four pixels in a tile at a time (16 bytes in,
// their tile row out); the pixels past a row's last whole four by the writers above.
template <uint32_t (*write)(const SRgba&, uint8_t*, int)>
__attribute__((target("avx2"))) void encodeRowsWide(const SRgba* pixels, int w, int y0, int y1, uint8_t* destination,
                                                    uint32_t* texels) {
  const bool rgba8 = write == writeRgba8;
  const int tileBytes = rgba8 ? 64 : 32, tilesAcross = (w + 3) >> 2, whole = w & ~3;
  // RGBA8: alpha and red of each texel, then green and blue. RGB565: each value's high
  // byte, then its low one (big-endian), from the values in 32-bit lanes.
  const __m128i order = rgba8 ? _mm_setr_epi8(3, 0, 7, 4, 11, 8, 15, 12, 1, 2, 5, 6, 9, 10, 13, 14)
                              : _mm_setr_epi8(1, 0, 5, 4, 9, 8, 13, 12, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i byte = _mm_set1_epi32(255), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (int y = y0; y < y1; ++y) {
    uint8_t* tiles = destination + size_t(y >> 2) * size_t(tilesAcross) * size_t(tileBytes) + 8 * (y & 3);
    const SRgba* row = pixels + size_t(y) * size_t(w);
    uint32_t* out = texels + size_t(y) * size_t(w);
    for (int x = 0; x < whole; x += 4) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      uint8_t* at = tiles + (x >> 2) * tileBytes;
      if (rgba8) {
        const __m128i shuffled = _mm_shuffle_epi8(p, order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), shuffled);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 32), _mm_unpackhi_epi64(shuffled, shuffled));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), p);
        continue;
      }
      const __m128i r5 = _mm_srli_epi32(_mm_and_si128(p, byte), 3);
      const __m128i g6 = _mm_srli_epi32(_mm_and_si128(_mm_srli_epi32(p, 8), byte), 2);
      const __m128i b5 = _mm_srli_epi32(_mm_and_si128(_mm_srli_epi32(p, 16), byte), 3);
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r5, 11), _mm_slli_epi32(g6, 5)), b5);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_shuffle_epi8(v, order));
      // Each component widened back to 8 bits as a sample decodes it.
      const __m128i r = _mm_or_si128(_mm_slli_epi32(r5, 3), _mm_srli_epi32(r5, 2));
      const __m128i g = _mm_or_si128(_mm_slli_epi32(g6, 2), _mm_srli_epi32(g6, 4));
      const __m128i b = _mm_or_si128(_mm_slli_epi32(b5, 3), _mm_srli_epi32(b5, 2));
      const __m128i texel = _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 8)), _mm_or_si128(_mm_slli_epi32(b, 16), opaque));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), texel);
    }
    for (int x = whole; x < w; ++x) out[x] = write(row[x], tiles - 8 * (y & 3) + (x >> 2) * tileBytes, 4 * (y & 3) + (x & 3));
  }
}
#endif

// Rows [y0, y1) of the pixels (y0 a whole number of tiles down) into their tiles, which the
// caller has cleared, and their texels as decoded.
void encodeRows(uint32_t format, const SRgba* pixels, int w, int y0, int y1, const STile& tile, uint8_t* destination,
                uint32_t* texels) {
#if defined(__x86_64__)
  if (wideInstructions() && (format == GX_TF_RGBA8 || format == GX_TF_RGB565)) {
    if (format == GX_TF_RGBA8) {
      encodeRowsWide<writeRgba8>(pixels, w, y0, y1, destination, texels);
    } else {
      encodeRowsWide<writeRgb565>(pixels, w, y0, y1, destination, texels);
    }
    return;
  }
#endif
  switch (format) {
    case GX_TF_I4:
      encodeTiles(pixels, w, y0, y1, tile, destination, texels, [](const SRgba& p, uint8_t* at, int i) {
        const int v = intensity(p) >> 4;
        at[i / 2] |= static_cast<uint8_t>(v << (i % 2 ? 0 : 4));
        return grey(expand4(v), expand4(v));
      });
      break;
    case GX_TF_I8:
      encodeTiles(pixels, w, y0, y1, tile, destination, texels, [](const SRgba& p, uint8_t* at, int i) {
        at[i] = intensity(p);
        return grey(at[i], at[i]);
      });
      break;
    case GX_TF_IA4:
      encodeTiles(pixels, w, y0, y1, tile, destination, texels, [](const SRgba& p, uint8_t* at, int i) {
        at[i] = static_cast<uint8_t>((p.a & 0xF0) | intensity(p) >> 4);
        return grey(expand4(at[i] & 15), expand4(at[i] >> 4));
      });
      break;
    case GX_TF_RGBA8:
      encodeTiles(pixels, w, y0, y1, tile, destination, texels, writeRgba8);
      break;
    case GX_TF_IA8:
      encodeTiles(pixels, w, y0, y1, tile, destination, texels, [](const SRgba& p, uint8_t* at, int i) {
        const uint16_t v = static_cast<uint16_t>(p.a << 8 | intensity(p));
        put16(at, i, v);
        return packed(fromIa8(v));
      });
      break;
    case GX_TF_RGB565:
      encodeTiles(pixels, w, y0, y1, tile, destination, texels, writeRgb565);
      break;
    default:
      encodeTiles(pixels, w, y0, y1, tile, destination, texels, [](const SRgba& p, uint8_t* at, int i) {
        const uint16_t v =
            p.a >= 0xE0 ? static_cast<uint16_t>(0x8000 | (p.r >> 3) << 10 | (p.g >> 3) << 5 | p.b >> 3)
                        : static_cast<uint16_t>((p.a >> 5) << 12 | (p.r >> 4) << 8 | (p.g >> 4) << 4 | p.b >> 4);
        put16(at, i, v);
        return packed(fromRgb5a3(v));
      });
      break;
  }
}

// A large block is encoded by the fill threads in bands of whole tiles. Each texel is kept
// as well as a sample decodes it from the bytes written, in a place of the cache of decoded
// textures beside a copy of those bytes: a copy of the frame buffer is sampled by the draws
// after it, and finds its texels there as the cache would decode them from memory.
const int kMaxBands = (1024 + kBandRows - 1) / kBandRows;

struct SEncodeJob {
  uint32_t nFormat;
  const SRgba* poPixels;
  int nW, nH, nBands;
  STile oTile;
  uint8_t* pnDestination;
  // The place the texels go to, and each band's first texel and the components its
  // texels differ in from it.
  SDecodedTexture* poDecoded;
  uint32_t anFirst[kMaxBands], anDiffering[kMaxBands];
  // Called for each band's rows before they are encoded and after (may be null).
  EncodeRowsHook pfnRows;
  void* poRowsContext;
};

void encodeBand(int band, int, void* context) {
  SEncodeJob& job = *static_cast<SEncodeJob*>(context);
  const int rows = job.nBands == 1 ? job.nH : kBandRows;
  const int y0 = band * rows, y1 = std::min(job.nH, (band + 1) * rows);
  if (job.pfnRows != nullptr) job.pfnRows(y0, y1, false, job.poRowsContext);
  SDecodedTexture& d = *job.poDecoded;
  uint32_t* texels = d.oTexels.data();
  // The band's whole rows of tiles, cleared for the encoders where they do not write every
  // byte: the four-bit one adds its texels' halves into their bytes, and a tile the block's
  // edge cuts keeps zeros. The others set each byte of a whole tile.
  const size_t tileRowBytes = size_t((job.nW + job.oTile.nW - 1) / job.oTile.nW) *
                              size_t(job.oTile.nW * job.oTile.nH * job.oTile.nBits / 8);
  const size_t from = size_t(y0 / job.oTile.nH) * tileRowBytes;
  const size_t to = size_t((y1 + job.oTile.nH - 1) / job.oTile.nH) * tileRowBytes;
  const bool wholeTiles = job.nW % job.oTile.nW == 0 && y1 % job.oTile.nH == 0;
  if (job.nFormat == GX_TF_I4 || !wholeTiles) memset(job.pnDestination + from, 0, to - from);
  encodeRows(job.nFormat, job.poPixels, job.nW, y0, y1, job.oTile, job.pnDestination, texels);
  memcpy(d.oBytes.data() + from, job.pnDestination + from, to - from);
  const uint32_t* first = texels + size_t(y0) * size_t(job.nW);
  const uint32_t* end = texels + size_t(y1) * size_t(job.nW);
  uint32_t differing = 0;
  for (const uint32_t* t = first; t < end; ++t) differing |= *t ^ *first;
  job.anFirst[band] = *first;
  job.anDiffering[band] = differing;
  if (job.pfnRows != nullptr) job.pfnRows(y0, y1, true, job.poRowsContext);
}

}  // namespace

SEncodedTexture* claimEncodedTexture(uint32_t format, int w, int h, uint8_t* destination, bool pending,
                                     bool opaque) {
  switch (format) {
    case GX_TF_I4: case GX_TF_I8: case GX_TF_IA4: case GX_TF_IA8: case GX_TF_RGB565: case GX_TF_RGB5A3:
    case GX_TF_RGBA8:
      break;
    default:
      return nullptr;
  }
  if (w <= 0 || h <= 0 || w > 1024 || h > 1024) return nullptr;
  const STile tile = tileOf(format);
  const int tilesAcross = (w + tile.nW - 1) / tile.nW;
  const int tileBytes = tile.nW * tile.nH * tile.nBits / 8;
  const int tilesDown = (h + tile.nH - 1) / tile.nH;
  const size_t bytes = size_t(tilesAcross) * size_t(tilesDown) * size_t(tileBytes);
  // The texture as a map that samples it would name: level 0, no palette.
  STexMap map = {};
  map.bLoaded = true;
  map.oObj.image = destination;
  map.oObj.width = static_cast<uint16_t>(w);
  map.oObj.height = static_cast<uint16_t>(h);
  map.oObj.format = format;
  SDecodedTexture* d = decodingPlace(map, 1, bytes, 0);
  if (d == nullptr) {
    flushFill();
    d = decodingPlace(map, 1, bytes, 0);
  }
  // What was kept of this memory before is not what it will hold (a copy still to be run
  // into it writes it before this one, in the order queued; one run already writes nothing).
  forgetWritesOwedTo(destination, bytes);
  const uint8_t* end = destination + bytes;
  for (SDecodedTexture& other : s_aoDecodedTextures) {
    if (&other == d) continue;
    // A copy kept whose memory this one writes again is read from memory after it.
    const uint8_t* image = static_cast<const uint8_t*>(other.poImage);
    if (image != nullptr && image < end && destination < image + other.nImageBytes) other.bCopyKept = false;
    if (other.poImage == destination) other.poImage = nullptr;
  }
  d->poImage = destination;
  d->nFormat = format;
  d->nPaletteFormat = 0;
  d->nW = w;
  d->nH = h;
  d->nLevels = 1;
  d->nImageBytes = bytes;
  d->nPaletteBytes = 0;
  d->oBytes.resize(bytes);
  d->anLevelStart[0] = 0;
  d->oTexels.resize(size_t(w) * size_t(h));
  d->bPending = pending;
  d->bCopyKept = false;
  d->bDeferred.store(false, std::memory_order_relaxed);
  d->nCopyTicket = 0;
  d->poCopyTo = destination;
  d->nCopyBytes = bytes;
  // Every texel of this format decodes opaque, and of the others but the intensities (whose
  // alpha is the intensity) opaque pixels do; no other component is the same in all.
  const bool alphaOpaque = format == GX_TF_RGB565 || (opaque && format != GX_TF_I4 && format != GX_TF_I8);
  d->nPendingConstant = alphaOpaque ? 8 : 0;
  d->nPendingConstantTexel = alphaOpaque ? 0xFF000000u : 0;
  d->nLastUse = ++s_nDecodedTextureUses;
  return reinterpret_cast<SEncodedTexture*>(d);
}

void setEncodedTextureTicket(SEncodedTexture* texture, uint64_t ticket) {
  reinterpret_cast<SDecodedTexture*>(texture)->nCopyTicket = ticket;
}

void keepCopiedTexture(SEncodedTexture* texture) { reinterpret_cast<SDecodedTexture*>(texture)->bCopyKept = true; }

void deferEncodedTexture(SEncodedTexture* texture) {
  reinterpret_cast<SDecodedTexture*>(texture)->bDeferred.store(true, std::memory_order_relaxed);
}

void letGoOfEncodedTexture(SEncodedTexture* texture) {
  SDecodedTexture* d = reinterpret_cast<SDecodedTexture*>(texture);
  d->bDeferred.store(false, std::memory_order_relaxed);
  d->bPending = false;
  d->bCopyKept = false;
  d->poImage = nullptr;
  d->poCopyTo = nullptr;
  d->nLastUse = 0;
}

void encodeClaimedTexture(SEncodedTexture* texture, uint32_t format, const SRgba* pixels, int w, int h,
                          uint8_t* destination, EncodeRowsHook rows, void* rowsContext) {
  SDecodedTexture* d = reinterpret_cast<SDecodedTexture*>(texture);
  d->bDeferred.store(false, std::memory_order_relaxed);
  SEncodeJob job;
  job.nFormat = format;
  job.poPixels = pixels;
  job.nW = w;
  job.nH = h;
  job.nBands = bandsOf(w, h);
  job.oTile = tileOf(format);
  job.pnDestination = destination;
  job.poDecoded = d;
  job.pfnRows = rows;
  job.poRowsContext = rowsContext;
  runFillJobs(job.nBands, encodeBand, &job);
  uint32_t differing = 0;
  for (int b = 0; b < job.nBands; ++b) differing |= job.anDiffering[b] | (job.anFirst[b] ^ job.anFirst[0]);
  setConstant(*d, job.anFirst[0], differing);
}

bool encodeTexture(uint32_t format, const SRgba* pixels, int w, int h, uint8_t* destination) {
  SEncodedTexture* texture = claimEncodedTexture(format, w, h, destination, false);
  if (texture == nullptr) return false;
  encodeClaimedTexture(texture, format, pixels, w, h, destination);
  return true;
}

}  // namespace gxraster
