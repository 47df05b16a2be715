// Texture reading and writing for the drawing half of the graphics processor stand-in:
// texels in the processor's tiled layouts (16-bit values big-endian, as the processor
// reads memory), palettes, wrap modes, filters and mip levels; and the encoders the
// texture copy writes with. Not for the game's code.
#pragma once

#include "sdk/gx/GX.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace gxraster {

// The processor's memory holds 16-bit values big-end first.
inline uint16_t big16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

struct SRgba {
  uint8_t r, g, b, a;
};

// A loaded texture map: the object as it was when loaded, and its palette.
struct STexMap {
  bool bLoaded;
  GXTexObj oObj;
  const void* poPalette;  // null when the format has none or no palette is loaded
  uint32_t nPaletteFormat;
  uint32_t nPaletteEntries;
};

// Bytes of one level of a texture in its tiled layout (32-byte rounded).
uint32_t levelBytes(uint32_t format, int width, int height);
// Bytes of a texture's levels that samples can reach: level 0 without mip levels, else
// those up to the largest level of detail.
uint32_t sampledTextureBytes(const GXTexObj& obj);

// One mip level of a loaded texture.
struct STexLevel {
  const uint8_t* poData;
  int nW, nH;
  int nTilesAcross;
  // The level's texels decoded, row by row, each r | g << 8 | b << 16 | a << 24 (null for
  // a level no sample reaches).
  const uint32_t* pnTexels;
};

// Reads the texel at integer coordinates of a level (already wrapped into it).
typedef SRgba (*TexelReader)(const STexMap& map, const STexLevel& level, int x, int y);

const int kMaxTexLevels = 11;  // 1024 texels a side at the most

// A texture map made ready for sampling many pixels: its levels found and decoded once
// (as a graphics library decodes a texture when it is given), instead of at every texel.
struct STexSampler {
  const STexMap* poMap;  // the map it was prepared from (read only while preparing)
  GXTexObj oObj;         // the map's object as it was then: what samples read
  int nLevels;
  STexLevel aoLevel[kMaxTexLevels];
  // Bit c set: component c (red, green, blue, alpha) is the same in every texel samples
  // can reach, and is that component of nConstantTexel (a sprite's white, a texture of one
  // colour): every filter gives it as it is, so the samplers write it without filtering.
  uint8_t nConstant;
  uint32_t nConstantTexel;
  // Bit c set: samples give component c (all four as prepared). A fill program that reads
  // fewer leaves the others out, and the span samplers leave their rows as they were.
  uint8_t nWanted;
};

// The decoded texels come from a cache of recently sampled textures, each kept with the
// bytes (texture and palette) it was decoded from and decoded again when those are no
// longer what memory holds: samples always see the texture as it was when the draw was
// made. Call it again before each draw. The sampler is good until textures of more than
// 16 other maps have been prepared, and while draws made since the last flush of the
// fill (flushFill) wait for their pixels, their textures stay as they were prepared: a
// texture that changes meanwhile is decoded anew beside them.
void prepareSampler(const STexMap& map, STexSampler& sampler);
// Every draw made so far has its pixels: their decoded textures may be decoded again.
void markTexturesDrawn();
// The same for the draws and copies up to a count of textureUses() taken when they were
// queued: the fill's thread says so as it finishes them.
uint64_t textureUses();
// The textures of the uses from uses on (counted as textureUses counts them) stay as they
// were decoded, whatever is drawn, until the hold moves (UINT64_MAX for none): draws that
// wait outside the fill sample them later.
void holdTextureUsesFrom(uint64_t uses);
// The decoded texture the sampler was prepared from used again, as prepareSampler uses it
// (for a draw prepared earlier and held, made now).
void useSamplerAgain(const STexSampler& sampler);
// How many of the places of decoded textures are held for draws or copies still waiting: a
// draw prepared now may need as many places as it samples maps.
int texturePlacesHeld();
void markTexturesDrawnUpTo(uint64_t uses);

// Pixels are shaded a span of this many at a time, in whole groups of kSpanGroup: the
// pixels that fill up the last group are not live, and their values are only sound (no
// loop over a span has a remainder to run a pixel at a time). A group is as many pixels as
// the loops that read a byte a pixel (whether it is live) take an instruction with AVX2:
// with fewer, those loops ran what was left of a span one pixel at a time.
const int kSpanPixels = 64;
const int kSpanGroup = 32;
// n pixels as whole groups (which the compiler sees the loops over need no remainder).
inline int wholeGroups(int n) { return (n + kSpanGroup - 1) & -kSpanGroup; }

// The span samplers (their coordinates, levels, texel reads and filters), the fill's depth
// test and usual blend, and the copy's encoders of its commonest formats take AVX2 where the
// processor has it, several pixels an instruction, and the plain loops elsewhere: both give
// the same values and bytes. Off, the plain loops work everywhere (tests compare the two so).
// Asked at every span, several times: read inline.
void setWideInstructions(bool on);
extern std::atomic<bool> g_bWideInstructions;  // on, and the processor has the instructions
inline bool wideInstructions() { return g_bWideInstructions.load(std::memory_order_relaxed); }

// Samples n pixels of a span (n a whole number of groups, at most kSpanPixels) at
// normalised coordinates s and t, from one level with one filter. Pixels that are not live
// get 0 in each component; out holds red, green, blue and alpha, stride apart.
void sampleSpanLevel(const STexSampler& sampler, int level, bool linear, const float* s, const float* t,
                     const uint8_t* live, int n, int* out, int stride);
// The same at each pixel's level of detail (log2 of texels per pixel, before the bias):
// the texture object's bias, range of levels and filters pick the level or the two levels
// blended, and the filter.
void sampleSpanAtLod(const STexSampler& sampler, const float* s, const float* t, const float* lod,
                     const uint8_t* live, int n, int* out, int stride);
// The same at each pixel's level of detail, given as rho, the square of the texels the
// pixel spans along its longer screen axis (the level of detail is half its log2, -16 where
// it is not positive); the span takes one choice of levels and filter where all its pixels
// would make it, and samples exactly as sampleSpanAtLod does.
void sampleSpanAtRho(const STexSampler& sampler, const float* s, const float* t, const float* rho,
                     const uint8_t* live, int n, int* out, int stride);

// The same with one rho for every pixel of the span.
void sampleSpanAtOneRho(const STexSampler& sampler, float rho, const float* s, const float* t, const uint8_t* live,
                        int n, int* out, int stride);

// Writes a w by h block of pixels (RGBA, row-major) as a texture of the format in its tiled
// layout; false for a format the copy cannot write or a side outside 1 to 1024. The block's
// texels are kept decoded, as a sampler finds them while memory holds those bytes.
bool encodeTexture(uint32_t format, const SRgba* pixels, int w, int h, uint8_t* destination);
// The same in two halves, for a copy queued for the fill. The drawing thread claims the
// block's place among the decoded textures when it queues the copy (null, claiming none,
// where encodeTexture would be false), so that the draws after the copy find its texture
// before the fill has written it; when pending, they take it without reading its memory
// until settleEncodedTextures, and see as the same in every texel only what the format and
// opaque (every pixel to be written has alpha 255) make so. The fill's thread then encodes
// it, with the same arguments.
struct SEncodedTexture;
SEncodedTexture* claimEncodedTexture(uint32_t format, int w, int h, uint8_t* destination, bool pending,
                                     bool opaque = false);
// The queue's ticket of the copy that will encode it: memory it writes is read after it.
void setEncodedTextureTicket(SEncodedTexture* texture, uint64_t ticket);
// A copy run at once, claimed not pending, whose memory is the processor's until the fill is
// next settled (the draw done), as a queued copy's is: the draws after it take its texture
// as it wrote it, without comparing memory with it (each draw compared the whole copy),
// until settleEncodedTextures or until another copy claims memory of it.
void keepCopiedTexture(SEncodedTexture* texture);
// A claim whose copy has not even read the frame buffer yet (runDeferredCopies): it stays
// pending, through settleEncodedTextures too, and its place is kept, until it is encoded
// or let go of (its copy turned out to be read by nothing: no draw will sample it).
void deferEncodedTexture(SEncodedTexture* texture);
void letGoOfEncodedTexture(SEncodedTexture* texture);
// rows(y0, y1, after, context), where given, is called for each band of rows [y0, y1) a fill
// thread encodes, before (after false: the copy writes those rows of pixels then) and after
// it has encoded them; bands are disjoint and run at once on several threads.
typedef void (*EncodeRowsHook)(int y0, int y1, bool after, void* context);
void encodeClaimedTexture(SEncodedTexture* texture, uint32_t format, const SRgba* pixels, int w, int h,
                          uint8_t* destination, EncodeRowsHook rows = nullptr, void* rowsContext = nullptr);
// Whether a sampler of the texture would take a copy's own texture, claimed into its memory
// as it is (the copy's format, size and one level), rather than decode that memory.
bool copyMakesTexture(const GXTexObj& obj);
// Returns once the copies queued that write memory in [begin, begin + bytes) have written it
// (the copies deferred, if one of them writes there, run first).
void waitForCopiesInto(const void* begin, size_t bytes);
// Where the host or the game may look at the copies' memory: waits for the copies still
// queued, and samples of their memory read it again.
void settleEncodedTextures();

}  // namespace gxraster
