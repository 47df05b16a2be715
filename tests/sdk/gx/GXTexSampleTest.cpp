// The texture sampler's level of detail taken once for a span: it must sample every pixel
// exactly as the choice made a pixel at a time would, whatever the span's rho.
#include "sdk/gx/GXTexSample.h"
#include "sdk/gx/GXFillThreads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace {

using gxraster::kSpanPixels;

alignas(32) uint8_t s_sampleTexture[8192];

// A 16 by 16 RGBA8 texture with its whole mip chain, each level's texels different.
gxraster::STexMap mippedMap(GXTexFilter minFilter, float lodBias, float minLod, float maxLod) {
  uint8_t* at = s_sampleTexture;
  for (int level = 0, size = 16; size >= 1; ++level, size /= 2) {
    std::vector<gxraster::SRgba> texels(size_t(size) * size);
    for (int i = 0; i < size * size; ++i) {
      texels[size_t(i)] = {static_cast<uint8_t>(40 * level + i % size * 9), static_cast<uint8_t>(i / size * 13),
                           static_cast<uint8_t>(250 - 50 * level), static_cast<uint8_t>(255 - i % 7 * 20)};
    }
    EXPECT_TRUE(gxraster::encodeTexture(GX_TF_RGBA8, texels.data(), size, size, at));
    at += gxraster::levelBytes(GX_TF_RGBA8, size, size);
  }
  gxraster::STexMap map = {};
  map.bLoaded = true;
  GXInitTexObj(&map.oObj, s_sampleTexture, 16, 16, GX_TF_RGBA8, GX_REPEAT, GX_MIRROR, 1);
  GXInitTexObjLOD(&map.oObj, minFilter, GX_LINEAR, minLod, maxLod, lodBias, 0, 0, GX_ANISO_1);
  return map;
}

float lodOf(float rho) { return rho > 0.0f ? 0.5f * std::log2(rho) : -16.0f; }

TEST(GXTexSampleTest, ASpanSamplesAsEachOfItsPixelsWould) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct SRhoCase {
    const char* szName;
    float fLow, fHigh;  // rho spreads from one to the other across the span
    float fOdd;         // one live pixel's rho in the middle, when not 0
    bool bOddDead;      // that pixel is not live
  };
  // Level boundaries for no bias: rho 4 (level of detail 1), 16 (2), 64 (3); the blend
  // weight steps every 1/256 of a level.
  const SRhoCase cases[] = {
      {"one rho", 9.0f, 9.0f, 0, false},
      {"inside a level", 5.0f, 5.01f, 0, false},
      {"across level 1", 3.99f, 4.01f, 0, false},
      {"across level 2", std::nextafter(16.0f, 0.0f), 16.0f, 0, false},
      {"across a weight step", 4.0f * std::exp2(2.0f / 256), 4.0f * std::exp2(2.2f / 256), 0, false},
      {"magnified", 0.01f, 0.5f, 0, false},
      {"magnified to minified", 0.5f, 2.0f, 0, false},
      {"beyond the last level", 5000.0f, 90000.0f, 0, false},
      {"no texels a pixel", 0.0f, 0.0f, 0, false},
      {"none and some", 0.0f, 3.0f, 0, false},
      {"a NaN", 5.0f, 5.0f, nan, false},
      {"a NaN not live", 5.0f, 5.0f, nan, true},
      {"infinity", 5.0f, 5.0f, std::numeric_limits<float>::infinity(), false},
      {"a tiny one", 5.0f, 5.0f, 1e-40f, false},
  };
  struct SFilterCase {
    GXTexFilter eFilter;
    float fBias, fMinLod, fMaxLod;
  };
  const SFilterCase filters[] = {
      {GX_LIN_MIP_LIN, 0.0f, 0.0f, 4.0f},
      {GX_NEAR_MIP_NEAR, 0.5f, 0.0f, 4.0f},
      {GX_NEAR_MIP_LIN, -1.0f, 1.0f, 3.0f},
      {GX_LINEAR, 0.0f, 0.0f, 4.0f},
  };
  for (const SFilterCase& f : filters) {
    const gxraster::STexMap map = mippedMap(f.eFilter, f.fBias, f.fMinLod, f.fMaxLod);
    gxraster::STexSampler sampler;
    gxraster::prepareSampler(map, sampler);
    for (const SRhoCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.szName << ", filter " << f.eFilter);
      for (int n : {kSpanPixels, 24}) {
        float s[kSpanPixels], t[kSpanPixels], rho[kSpanPixels], lod[kSpanPixels];
        uint8_t live[kSpanPixels];
        for (int j = 0; j < kSpanPixels; ++j) {
          s[j] = -0.3f + 0.047f * j;
          t[j] = 0.2f + 0.011f * j;
          rho[j] = c.fLow + (c.fHigh - c.fLow) * static_cast<float>(j) / (n - 1);
          live[j] = j < n && j % 5 != 3;
        }
        if (c.fOdd != 0.0f) {
          rho[n / 2] = c.fOdd;
          live[n / 2] = !c.bOddDead;
        }
        for (int j = 0; j < kSpanPixels; ++j) lod[j] = lodOf(rho[j]);
        int once[4 * kSpanPixels], each[4 * kSpanPixels];
        gxraster::sampleSpanAtRho(sampler, s, t, rho, live, n, once, kSpanPixels);
        gxraster::sampleSpanAtLod(sampler, s, t, lod, live, n, each, kSpanPixels);
        for (int comp = 0; comp < 4; ++comp) {
          for (int j = 0; j < n; ++j) {
            ASSERT_EQ(once[comp * kSpanPixels + j], each[comp * kSpanPixels + j]) << "pixel " << j << " component "
                                                                                  << comp;
          }
        }
      }
    }
  }
}

// A span whose live pixels all take one level (each blending in the next by its own
// weight, or none) samples them as a span whose pixels take several levels does: the same
// span with one more live pixel at another level, through each mip filter, with the wide
// instructions and with the plain loops.
TEST(GXTexSampleTest, ASpanWithinOneLevelSamplesAsOneAcrossLevels) {
  struct SFilterCase {
    GXTexFilter eFilter;
    float fBias, fMinLod, fMaxLod;
  };
  const SFilterCase filters[] = {
      {GX_LIN_MIP_LIN, 0.0f, 0.0f, 4.0f},
      {GX_NEAR_MIP_LIN, -1.0f, 1.0f, 3.0f},
      {GX_LIN_MIP_NEAR, 0.3f, 0.5f, 9.0f},
      {GX_LINEAR, 0.0f, 0.0f, 4.0f},
  };
  // Levels of detail spread across the span: within a level, at one, near the last level,
  // magnified, and from a level's start.
  const float ranges[][2] = {{1.0f, 1.99f}, {2.5f, 2.5f}, {3.2f, 3.99f}, {-3.0f, -1.0f}, {0.0f, 0.4f}};
  const int n = kSpanPixels - 1;
  for (const SFilterCase& f : filters) {
    const gxraster::STexMap map = mippedMap(f.eFilter, f.fBias, f.fMinLod, f.fMaxLod);
    gxraster::STexSampler sampler;
    gxraster::prepareSampler(map, sampler);
    for (const auto& range : ranges) {
      for (bool wide : {true, false}) {
        SCOPED_TRACE(testing::Message() << "filter " << f.eFilter << ", levels of detail " << range[0] << " to "
                                        << range[1] << (wide ? ", wide instructions" : ", plain loops"));
        gxraster::setWideInstructions(wide);
        float s[kSpanPixels], t[kSpanPixels], lod[kSpanPixels];
        uint8_t live[kSpanPixels];
        for (int j = 0; j < kSpanPixels; ++j) {
          s[j] = -0.3f + 0.047f * j;
          t[j] = 0.2f + 0.011f * j;
          lod[j] = range[0] + (range[1] - range[0]) * static_cast<float>(j) / (n - 1);
          live[j] = j < n && j % 5 != 3;
        }
        // The last pixel, live in the second span only, two levels away.
        lod[n] = range[0] < 2.0f ? 3.5f : 0.2f;
        int within[4 * kSpanPixels], across[4 * kSpanPixels];
        gxraster::sampleSpanAtLod(sampler, s, t, lod, live, kSpanPixels, within, kSpanPixels);
        live[n] = 1;
        gxraster::sampleSpanAtLod(sampler, s, t, lod, live, kSpanPixels, across, kSpanPixels);
        for (int comp = 0; comp < 4; ++comp) {
          for (int j = 0; j < n; ++j) {
            ASSERT_EQ(within[comp * kSpanPixels + j], across[comp * kSpanPixels + j])
                << "pixel " << j << " (level of detail " << lod[j] << "), component " << comp;
          }
        }
      }
    }
  }
  gxraster::setWideInstructions(true);
}

// A span whose pixels share one rho (q the same across a triangle) samples as each pixel
// would at it, NaN, infinity, nothing live and rho of 0 included.
TEST(GXTexSampleTest, OneRhoSamplesAsEachPixelWould) {
  const float rhos[] = {9.0f, 4.0f, std::nextafter(16.0f, 0.0f), 0.01f, 5000.0f, 0.0f, 1e-40f,
                        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  for (GXTexFilter filter : {GX_LIN_MIP_LIN, GX_NEAR_MIP_NEAR, GX_NEAR_MIP_LIN, GX_LINEAR}) {
    const gxraster::STexMap map = mippedMap(filter, filter == GX_NEAR_MIP_LIN ? -1.0f : 0.0f, 0.0f, 4.0f);
    gxraster::STexSampler sampler;
    gxraster::prepareSampler(map, sampler);
    for (float rho : rhos) {
      for (bool anyLive : {true, false}) {
        SCOPED_TRACE(testing::Message() << "rho " << rho << ", filter " << filter << (anyLive ? "" : ", none live"));
        float s[kSpanPixels], t[kSpanPixels], lod[kSpanPixels];
        uint8_t live[kSpanPixels];
        for (int j = 0; j < kSpanPixels; ++j) {
          s[j] = -0.3f + 0.047f * j;
          t[j] = 0.2f + 0.011f * j;
          lod[j] = lodOf(rho);
          live[j] = anyLive && j % 5 != 3;
        }
        int once[4 * kSpanPixels], each[4 * kSpanPixels];
        gxraster::sampleSpanAtOneRho(sampler, rho, s, t, live, kSpanPixels, once, kSpanPixels);
        gxraster::sampleSpanAtLod(sampler, s, t, lod, live, kSpanPixels, each, kSpanPixels);
        ASSERT_EQ(0, memcmp(once, each, sizeof once));
      }
    }
  }
}

// The texels the 16-bit formats hold for a pixel, as the sampler hands them out.
uint8_t widened(int v, int bits) { return static_cast<uint8_t>(v << (8 - bits) | v >> (2 * bits - 8)); }

gxraster::SRgba asRgb565(const gxraster::SRgba& p) {
  return {widened(p.r >> 3, 5), widened(p.g >> 2, 6), widened(p.b >> 3, 5), 255};
}

gxraster::SRgba asIa8(const gxraster::SRgba& p) {
  const uint8_t i = static_cast<uint8_t>((p.r * 77 + p.g * 150 + p.b * 29 + 128) >> 8);
  return {i, i, i, p.a};
}

gxraster::SRgba asRgb5a3(const gxraster::SRgba& p) {
  if (p.a >= 0xE0) return {widened(p.r >> 3, 5), widened(p.g >> 3, 5), widened(p.b >> 3, 5), 255};
  const int a = p.a >> 5;
  return {widened(p.r >> 4, 4), widened(p.g >> 4, 4), widened(p.b >> 4, 4),
          static_cast<uint8_t>(a << 5 | a << 2 | a >> 1)};
}

// The 16-bit formats are decoded tile by tile: every texel lands where it lies, whatever
// part of a tile the edges of a texture of any size leave, and whatever band of rows a fill
// thread encodes and decodes of a texture large enough to be shared among them.
TEST(GXTexSampleTest, SixteenBitFormatsDecodeEveryTexelInPlace) {
  struct SFormatCase {
    GXTexFmt eFormat;
    gxraster::SRgba (*pfnExpected)(const gxraster::SRgba&);
  };
  const SFormatCase formats[] = {{GX_TF_RGB565, asRgb565}, {GX_TF_IA8, asIa8}, {GX_TF_RGB5A3, asRgb5a3}};
  const int sizes[][2] = {{1, 1}, {2, 2}, {6, 5}, {8, 4}, {13, 11}, {161, 130}};
  alignas(32) static uint8_t texture[161 * 136 * 2];
  const int threadsBefore = gxraster::fillThreads();
  for (int threads : {1, 4}) {
    gxraster::setFillThreads(threads);
    for (const SFormatCase& f : formats) {
      for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(testing::Message() << "format " << f.eFormat << ", " << w << " by " << h << ", " << threads
                                        << " fill threads");
        std::vector<gxraster::SRgba> pixels(size_t(w) * h);
        for (int i = 0; i < w * h; ++i) {
          pixels[size_t(i)] = {uint8_t(i * 37 + 11), uint8_t(i * 91 + 5), uint8_t(255 - i * 23), uint8_t(i * 53 + 17)};
        }
        memset(texture, 0, sizeof texture);
        ASSERT_TRUE(gxraster::encodeTexture(f.eFormat, pixels.data(), w, h, texture));
        gxraster::STexMap map = {};
        map.bLoaded = true;
        GXInitTexObj(&map.oObj, texture, uint16_t(w), uint16_t(h), f.eFormat, GX_CLAMP, GX_CLAMP, 0);
        gxraster::STexSampler sampler;
        gxraster::prepareSampler(map, sampler);
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            const gxraster::SRgba e = f.pfnExpected(pixels[size_t(y) * w + x]);
            const uint32_t want = uint32_t(e.r) | uint32_t(e.g) << 8 | uint32_t(e.b) << 16 | uint32_t(e.a) << 24;
            ASSERT_EQ(want, sampler.aoLevel[0].pnTexels[y * w + x]) << "texel " << x << ", " << y;
          }
        }
      }
    }
  }
  gxraster::setFillThreads(threadsBefore);
}

// Runs check(format, w, h) for every format the copy writes at each size, on one fill
// thread and on four (large blocks are encoded in bands shared by the fill threads).
template <size_t kSizes, typename Check>
void forEachCopyFormat(const int (&sizes)[kSizes][2], Check check) {
  const GXTexFmt formats[] = {GX_TF_I4, GX_TF_I8, GX_TF_IA4, GX_TF_IA8, GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_RGBA8};
  const int threadsBefore = gxraster::fillThreads();
  for (int threads : {1, 4}) {
    gxraster::setFillThreads(threads);
    for (GXTexFmt format : formats) {
      for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << "format " << format << ", " << size[0] << " by " << size[1] << ", "
                                        << threads << " fill threads");
        check(format, size[0], size[1]);
      }
    }
  }
  gxraster::setFillThreads(threadsBefore);
}

// A block the copy encodes is kept decoded beside its bytes: its samples are those of the
// same bytes decoded from memory at another address, in every format the copy writes, in
// bands shared by the fill threads; and once something else writes over the bytes, samples
// see what memory holds.
TEST(GXTexSampleTest, AnEncodedBlockSamplesAsItsBytesDecodedFromMemory) {
  const int sizes[][2] = {{3, 5}, {16, 16}, {161, 130}};
  alignas(32) static uint8_t encoded[161 * 136 * 4], twin[sizeof encoded];
  auto sampled = [](uint8_t* image, GXTexFmt format, int w, int h, gxraster::STexSampler& sampler) {
    static gxraster::STexMap map;
    map = gxraster::STexMap{};
    map.bLoaded = true;
    GXInitTexObj(&map.oObj, image, uint16_t(w), uint16_t(h), format, GX_CLAMP, GX_CLAMP, 0);
    gxraster::prepareSampler(map, sampler);
    return std::vector<uint32_t>(sampler.aoLevel[0].pnTexels, sampler.aoLevel[0].pnTexels + size_t(w) * h);
  };
  forEachCopyFormat(sizes, [&](GXTexFmt format, int w, int h) {
    // Opaque throughout: where the format keeps alpha, one component is the same in
    // every texel.
    std::vector<gxraster::SRgba> pixels(size_t(w) * h), others(size_t(w) * h);
    for (int i = 0; i < w * h; ++i) {
      pixels[size_t(i)] = {uint8_t(i * 37 + 11), uint8_t(i * 91 + 5), uint8_t(255 - i * 23), 255};
      others[size_t(i)] = {uint8_t(i * 13), uint8_t(200 - i * 7), uint8_t(i * 3 + 1), uint8_t(i * 29)};
    }
    const size_t bytes = gxraster::levelBytes(format, w, h);
    ASSERT_TRUE(gxraster::encodeTexture(format, pixels.data(), w, h, encoded));
    memcpy(twin, encoded, bytes);
    gxraster::STexSampler kept, fromMemory;
    const std::vector<uint32_t> keptTexels = sampled(encoded, format, w, h, kept);
    ASSERT_EQ(sampled(twin, format, w, h, fromMemory), keptTexels);
    EXPECT_EQ(fromMemory.nConstant, kept.nConstant);
    EXPECT_EQ(fromMemory.nConstantTexel, kept.nConstantTexel);
    // Other bytes written over the block (here through a second encoding elsewhere).
    ASSERT_TRUE(gxraster::encodeTexture(format, others.data(), w, h, twin));
    memcpy(encoded, twin, bytes);
    ASSERT_EQ(sampled(encoded, format, w, h, kept), sampled(twin, format, w, h, fromMemory));
    EXPECT_NE(keptTexels, sampled(encoded, format, w, h, kept));
  });
}

// A copy's bytes do not depend on what its memory held before: in every format the copy
// writes, at sizes of whole tiles and of tiles the block's edge cuts, on one fill thread and
// on several, the same bytes over memory of all zeros and of all ones.
TEST(GXTexSampleTest, AnEncodingWritesTheSameBytesWhateverItsMemoryHeld) {
  const int sizes[][2] = {{8, 8}, {16, 32}, {640, 40}, {3, 5}, {13, 11}, {161, 130}};
  alignas(32) static uint8_t encoded[2][640 * 136 * 4];
  forEachCopyFormat(sizes, [&](GXTexFmt format, int w, int h) {
    std::vector<gxraster::SRgba> pixels(size_t(w) * h);
    for (int i = 0; i < w * h; ++i) {
      pixels[size_t(i)] = {uint8_t(i * 37 + 11), uint8_t(i * 91 + 5), uint8_t(255 - i * 23), uint8_t(i * 53 + 17)};
    }
    const size_t bytes = gxraster::levelBytes(format, w, h);
    ASSERT_LE(bytes, sizeof encoded[0]);
    for (int fill = 0; fill < 2; ++fill) {
      memset(encoded[fill], fill == 0 ? 0x00 : 0xFF, bytes);
      ASSERT_TRUE(gxraster::encodeTexture(format, pixels.data(), w, h, encoded[fill]));
    }
    EXPECT_EQ(0, memcmp(encoded[0], encoded[1], bytes));
  });
}

// A component the same in every texel a sample can reach is written as it is instead of
// filtered: the samples are exactly those of a twin texture that differs in one texel of
// level 0 no sample reaches (so that no component of the twin is the same throughout).
TEST(GXTexSampleTest, AComponentTheSameInEveryTexelSamplesAsFiltered) {
  typedef gxraster::SRgba (*Texel)(int level, int x, int y);
  struct SCase {
    const char* szName;
    Texel pfnTexel;
    float fMaxLod;
    uint8_t nConstant;  // the components found the same throughout
  };
  const SCase cases[] = {
      {"white with its alpha varying",
       [](int level, int x, int y) { return gxraster::SRgba{255, 255, 255, uint8_t(30 * level + 9 * x + 5 * y)}; },
       4.0f, 7},
      {"one colour", [](int, int, int) { return gxraster::SRgba{10, 20, 30, 40}; }, 4.0f, 15},
      {"red varying in level 1 only",
       [](int level, int x, int y) { return gxraster::SRgba{uint8_t(level == 1 ? 9 * x : 7), 20, 30, uint8_t(y)}; },
       4.0f, 6},
      {"red varying beyond the largest level of detail",
       [](int level, int x, int y) { return gxraster::SRgba{uint8_t(level == 3 ? 9 * x : 7), 20, 30, uint8_t(y)}; },
       1.0f, 7},
  };
  alignas(32) static uint8_t twinTexture[sizeof s_sampleTexture];
  for (const SCase& c : cases) {
    for (GXTexFilter filter : {GX_LIN_MIP_LIN, GX_NEAR_MIP_NEAR, GX_LINEAR}) {
      SCOPED_TRACE(testing::Message() << c.szName << ", filter " << filter);
      gxraster::STexMap maps[2] = {};
      for (int twin = 0; twin < 2; ++twin) {
        uint8_t* image = twin != 0 ? twinTexture : s_sampleTexture;
        uint8_t* at = image;
        for (int level = 0, size = 16; size >= 1; ++level, size /= 2) {
          std::vector<gxraster::SRgba> texels(size_t(size) * size);
          for (int i = 0; i < size * size; ++i) texels[size_t(i)] = c.pfnTexel(level, i % size, i / size);
          if (twin != 0 && level == 0) texels.back() = {1, 2, 3, 4};
          ASSERT_TRUE(gxraster::encodeTexture(GX_TF_RGBA8, texels.data(), size, size, at));
          at += gxraster::levelBytes(GX_TF_RGBA8, size, size);
        }
        maps[twin].bLoaded = true;
        GXInitTexObj(&maps[twin].oObj, image, 16, 16, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 1);
        GXInitTexObjLOD(&maps[twin].oObj, filter, GX_LINEAR, 0.0f, c.fMaxLod, 0.0f, 0, 0, GX_ANISO_1);
      }
      gxraster::STexSampler samplers[2];
      for (int twin = 0; twin < 2; ++twin) gxraster::prepareSampler(maps[twin], samplers[twin]);
      ASSERT_EQ(c.nConstant, samplers[0].nConstant);
      ASSERT_EQ(0, samplers[1].nConstant);
      // Within the top left quarter: no filter reaches the last texel of level 0.
      float s[kSpanPixels], t[kSpanPixels];
      uint8_t live[kSpanPixels];
      for (int j = 0; j < kSpanPixels; ++j) {
        s[j] = 0.02f + 0.0067f * j;
        t[j] = 0.41f - 0.0059f * j;
        live[j] = j % 7 != 4;
      }
      for (float rho : {0.3f, 2.0f, 5.5f, 30.0f, 900.0f}) {
        int out[2][4 * kSpanPixels];
        for (int twin = 0; twin < 2; ++twin) {
          gxraster::sampleSpanAtOneRho(samplers[twin], rho, s, t, live, kSpanPixels, out[twin], kSpanPixels);
        }
        ASSERT_EQ(0, memcmp(out[0], out[1], sizeof out[0])) << "rho " << rho;
      }
    }
  }
}

// A span whose texels all lie within the level is sampled without its wrap (its texel
// pairs read side by side): each pixel must still get what it gets in a span that also
// reaches past the level's edges, which is wrapped pixel by pixel, in every wrap mode and
// with either filter, and with sizes that are powers of two and not.
TEST(GXTexSampleTest, ASpanWithinTheLevelSamplesAsOneReachingPastItsEdges) {
  struct SSize {
    int nW, nH;
  };
  const SSize sizes[] = {{16, 16}, {12, 20}};
  for (const SSize& size : sizes) {
    std::vector<gxraster::SRgba> texels(size_t(size.nW) * size.nH);
    for (int i = 0; i < size.nW * size.nH; ++i) {
      texels[size_t(i)] = {static_cast<uint8_t>(i % size.nW * 17), static_cast<uint8_t>(i / size.nW * 11),
                           static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i % 5 * 40)};
    }
    ASSERT_TRUE(gxraster::encodeTexture(GX_TF_RGBA8, texels.data(), size.nW, size.nH, s_sampleTexture));
    for (GXTexWrapMode wrap : {GX_CLAMP, GX_REPEAT, GX_MIRROR}) {
      for (bool linear : {true, false}) {
        SCOPED_TRACE(testing::Message() << size.nW << " by " << size.nH << ", wrap " << wrap << ", linear " << linear);
        gxraster::STexMap map = {};
        map.bLoaded = true;
        GXInitTexObj(&map.oObj, s_sampleTexture, uint16_t(size.nW), uint16_t(size.nH), GX_TF_RGBA8, wrap, wrap, 0);
        const GXTexFilter filter = linear ? GX_LINEAR : GX_NEAR;
        GXInitTexObjLOD(&map.oObj, filter, filter, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
        gxraster::STexSampler sampler;
        gxraster::prepareSampler(map, sampler);
        // Within the level: from the first texel centre to just before the last (a bilinear
        // sample there reads the last column and row).
        float s[kSpanPixels], t[kSpanPixels];
        uint8_t live[kSpanPixels];
        for (int j = 0; j < kSpanPixels; ++j) {
          s[j] = (0.5f + (size.nW - 1.01f) * float(j) / kSpanPixels) / float(size.nW);
          t[j] = (0.5f + (size.nH - 1.01f) * float((j * 37) % kSpanPixels) / kSpanPixels) / float(size.nH);
          live[j] = j % 9 != 4;
        }
        int within[4 * kSpanPixels];
        gxraster::sampleSpanLevel(sampler, 0, linear, s, t, live, kSpanPixels, within, kSpanPixels);
        // Each pixel again beside one past the left edge and one past the bottom.
        for (int j = 0; j < kSpanPixels; ++j) {
          float s2[kSpanPixels], t2[kSpanPixels];
          for (int k = 0; k < kSpanPixels; ++k) {
            s2[k] = k % 2 == 0 ? -0.3f : s[j];
            t2[k] = k % 2 == 0 ? 1.6f : t[j];
          }
          int past[4 * kSpanPixels];
          gxraster::sampleSpanLevel(sampler, 0, linear, s2, t2, live, kSpanPixels, past, kSpanPixels);
          const int k = j % 2 == 0 ? j + 1 : j;  // a pixel at s[j], t[j] with j's liveness
          if (live[k] != live[j]) continue;
          for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(within[c * kSpanPixels + j], past[c * kSpanPixels + k]) << "pixel " << j << ", component " << c;
          }
        }
      }
    }
  }
}

// Compares the wide instructions with the plain loops, where the processor has them; they
// are on again after each test.
class GXWideInstructionsTest : public testing::Test {
 protected:
  void SetUp() override {
    gxraster::setWideInstructions(true);
    if (!gxraster::wideInstructions()) GTEST_SKIP() << "the processor has no wide instructions to compare";
  }
  void TearDown() override { gxraster::setWideInstructions(true); }

  // Samples rows with the wide instructions and with the plain loops, each into rows of
  // values no sampler writes: the first value at which they differ, or -1.
  template <typename Sample>
  static int firstDifference(Sample sample) {
    int out[2][4 * kSpanPixels];
    for (int wide = 0; wide < 2; ++wide) {
      for (int i = 0; i < 4 * kSpanPixels; ++i) out[wide][i] = -7 - i;
      gxraster::setWideInstructions(wide != 0);
      sample(out[wide]);
    }
    for (int i = 0; i < 4 * kSpanPixels; ++i) {
      if (out[0][i] != out[1][i]) return i;
    }
    return -1;
  }
};

// The span sampler with the processor's wide instructions (gathered texels, eight pixels a
// step) gives every row exactly what the plain loops give, and leaves the rows of the
// components not asked for as they were: in each format the copy writes, both filters and
// every wrap mode, at power-of-two sizes and others, for spans within the level and reaching
// past its edges, of lengths that are not whole groups and whose live pixels cross a group's
// edge.
TEST_F(GXWideInstructionsTest, SamplingGivesWhatThePlainLoopsGive) {
  const GXTexFmt formats[] = {GX_TF_I4, GX_TF_I8, GX_TF_IA4, GX_TF_IA8, GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_RGBA8};
  const int sizes[][2] = {{16, 16}, {12, 20}, {1, 8}, {64, 4}};
  struct SSpanCase {
    const char* szName;
    int nPixels;
    int nFirstLive;   // pixels before it are not live
    float fS0, fDs;   // s of pixel j is fS0 + fDs j
    float fT0, fDt;
  };
  const SSpanCase spans[] = {
      {"within, whole", 64, 0, 0.05f, 0.013f, 0.07f, 0.011f},
      {"within, odd", 33, 0, 0.1f, 0.02f, 0.8f, -0.017f},
      {"one pixel", 1, 0, 0.5f, 0.0f, 0.5f, 0.0f},
      {"crossing a group's edge", 41, 29, 0.2f, 0.009f, 0.3f, 0.004f},
      {"past every edge", 64, 0, -1.7f, 0.071f, 2.3f, -0.083f},
      {"odd, past the edges", 7, 0, -0.02f, 0.17f, 0.95f, 0.031f},
      {"far out", 64, 0, -3000.0f, 97.3f, 70000.0f, -1.0f},
  };
  alignas(32) static uint8_t texture[64 * 64 * 4];
  for (GXTexFmt format : formats) {
    for (const auto& size : sizes) {
      const int w = size[0], h = size[1];
      std::vector<gxraster::SRgba> pixels(size_t(w) * h);
      for (int i = 0; i < w * h; ++i) {
        pixels[size_t(i)] = {uint8_t(i * 37 + 11), uint8_t(i * 91 + 5), uint8_t(255 - i * 23), uint8_t(i * 53 + 17)};
      }
      ASSERT_TRUE(gxraster::encodeTexture(format, pixels.data(), w, h, texture));
      // Each mode across with the next down, and a clamp both ways.
      const GXTexWrapMode wraps[][2] = {{GX_CLAMP, GX_REPEAT}, {GX_REPEAT, GX_MIRROR}, {GX_MIRROR, GX_CLAMP},
                                        {GX_CLAMP, GX_CLAMP}};
      for (const auto& wrap : wraps) {
        gxraster::STexMap map = {};
        map.bLoaded = true;
        GXInitTexObj(&map.oObj, texture, uint16_t(w), uint16_t(h), format, wrap[0], wrap[1], 0);
        gxraster::STexSampler sampler;
        gxraster::prepareSampler(map, sampler);
        // Every component, then a few left out (as a program that reads fewer asks), and the
        // alpha alone (as a layer of mist reads it).
        for (uint8_t wanted : {uint8_t(15), uint8_t(9), uint8_t(4), uint8_t(8)}) {
          sampler.nWanted = wanted;
          for (bool linear : {true, false}) {
            for (const SSpanCase& c : spans) {
              SCOPED_TRACE(testing::Message() << "format " << format << ", " << w << " by " << h << ", wrap " << wrap[0]
                                              << " and " << wrap[1]
                                              << ", components " << int(wanted) << ", linear " << linear << ", "
                                              << c.szName);
              float s[kSpanPixels], t[kSpanPixels];
              uint8_t live[kSpanPixels];
              for (int j = 0; j < kSpanPixels; ++j) {
                s[j] = c.fS0 + c.fDs * float(j);
                t[j] = c.fT0 + c.fDt * float(j);
                live[j] = j >= c.nFirstLive && j < c.nPixels && j % 11 != 6;
              }
              const int i = firstDifference([&](int* out) {
                gxraster::sampleSpanLevel(sampler, 0, linear, s, t, live, c.nPixels, out, kSpanPixels);
              });
              ASSERT_EQ(-1, i) << "pixel " << i % kSpanPixels << ", component " << i / kSpanPixels;
            }
          }
        }
      }
    }
  }
}

// Each pixel's level of detail picks the same levels, weights and filter with the wide
// instructions as with the plain loops: through every mip filter, with biases and limits,
// and at levels of detail beyond the limits, on the levels' edges, infinite and NaN.
TEST_F(GXWideInstructionsTest, ChoosingLevelsGivesWhatThePlainLoopsGive) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
  struct SFilterCase {
    GXTexFilter eFilter;
    float fBias, fMinLod, fMaxLod;
  };
  const SFilterCase filters[] = {
      {GX_LIN_MIP_LIN, 0.0f, 0.0f, 4.0f},   {GX_NEAR_MIP_NEAR, 0.5f, 0.0f, 4.0f}, {GX_NEAR_MIP_LIN, -1.0f, 1.0f, 3.0f},
      {GX_LIN_MIP_NEAR, 0.3f, 0.5f, 9.0f},  {GX_LINEAR, 0.0f, 0.0f, 4.0f},        {GX_NEAR, -0.2f, 0.0f, 0.0f},
      {GX_LIN_MIP_LIN, nan, 0.0f, 4.0f},    {GX_NEAR_MIP_LIN, 0.0f, 3.5f, 1.5f},
  };
  const float lods[] = {-infinity, -200.0f, -64.0f, -1.0f, -0.0f, 0.0f, 0.001f, 0.5f, 0.999f, 1.0f,
                        1.5f,      2.0f,    3.49f, 3.99f, 4.0f,  63.9f, 64.0f, 500.0f, infinity, nan};
  for (const SFilterCase& f : filters) {
    const gxraster::STexMap map = mippedMap(f.eFilter, f.fBias, f.fMinLod, f.fMaxLod);
    gxraster::STexSampler sampler;
    gxraster::prepareSampler(map, sampler);
    SCOPED_TRACE(testing::Message() << "filter " << f.eFilter << ", bias " << f.fBias << ", limits " << f.fMinLod
                                    << " to " << f.fMaxLod);
    for (int n : {kSpanPixels, 19}) {
      float s[kSpanPixels], t[kSpanPixels], lod[kSpanPixels];
      uint8_t live[kSpanPixels];
      for (int j = 0; j < kSpanPixels; ++j) {
        s[j] = -0.3f + 0.047f * j;
        t[j] = 0.2f + 0.011f * j;
        // Each level of detail of the table, and between its neighbours.
        const int k = j % (2 * int(std::size(lods)));
        const float a = lods[k / 2], b = lods[std::min(k / 2 + 1, int(std::size(lods)) - 1)];
        lod[j] = k % 2 == 0 ? a : 0.5f * (a + b);
        live[j] = j < n && j % 13 != 5;
      }
      const int i = firstDifference(
          [&](int* out) { gxraster::sampleSpanAtLod(sampler, s, t, lod, live, n, out, kSpanPixels); });
      ASSERT_EQ(-1, i) << "pixel " << i % kSpanPixels << " (level of detail " << lod[i % kSpanPixels]
                       << "), component " << i / kSpanPixels;
    }
  }
}

// A span whose pixels' rho choose apart samples each at the level, weight and filter that
// log2f's level of detail chooses, with the wide instructions (a log2 worked out to within
// bounds, log2f only where those choose apart) as with the plain loops: for rho on either
// side of each weight's and level's step and on it, swept across the levels, and for rho of
// 0, -0, below the normal floats, infinite, NaN and negative; through each mip filter, with
// biases.
TEST_F(GXWideInstructionsTest, RhoChoosesWhatThePlainLoopsChoose) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), infinity = std::numeric_limits<float>::infinity();
  struct SFilterCase {
    GXTexFilter eFilter;
    float fBias, fMinLod, fMaxLod;
  };
  const SFilterCase filters[] = {
      {GX_LIN_MIP_LIN, 0.0f, 0.0f, 4.0f}, {GX_LIN_MIP_LIN, 0.3f, 0.5f, 3.5f}, {GX_NEAR_MIP_LIN, -1.0f, 0.0f, 4.0f},
      {GX_LIN_MIP_NEAR, 0.0f, 0.0f, 4.0f}, {GX_NEAR_MIP_NEAR, 0.5f, 1.0f, 2.0f}, {GX_LIN_MIP_LIN, nan, 0.0f, 4.0f},
  };
  // Each step of the level of detail by 1/512 from -1 to 5, as the rho at which log2f
  // reaches it, and the floats either side; then the odd ones.
  std::vector<float> rhos;
  for (int k = -512; k <= 5 * 512; ++k) {
    const float rho = static_cast<float>(std::exp2(2.0 * k / 512.0));
    rhos.push_back(std::nextafter(rho, 0.0f));
    rhos.push_back(rho);
    rhos.push_back(std::nextafter(rho, infinity));
  }
  for (float odd : {0.0f, -0.0f, 1e-40f, std::numeric_limits<float>::min(), infinity, nan, -3.0f, 1e30f}) {
    rhos.push_back(odd);
  }
  float s[kSpanPixels], t[kSpanPixels];
  uint8_t live[kSpanPixels];
  for (int j = 0; j < kSpanPixels; ++j) {
    s[j] = -0.3f + 0.047f * j;
    t[j] = 0.2f + 0.011f * j;
    live[j] = j % 9 != 4;
  }
  for (const SFilterCase& f : filters) {
    const gxraster::STexMap map = mippedMap(f.eFilter, f.fBias, f.fMinLod, f.fMaxLod);
    gxraster::STexSampler sampler;
    gxraster::prepareSampler(map, sampler);
    SCOPED_TRACE(testing::Message() << "filter " << f.eFilter << ", bias " << f.fBias);
    for (size_t first = 0; first < rhos.size(); first += kSpanPixels - 1) {
      // Spans of consecutive rho, the last pixel's rho far off, so that their pixels choose
      // apart.
      float rho[kSpanPixels];
      for (int j = 0; j < kSpanPixels; ++j) rho[j] = rhos[std::min(first + size_t(j), rhos.size() - 1)];
      rho[kSpanPixels - 1] = first % 2 == 0 ? 1000.0f : 0.01f;
      const int i = firstDifference(
          [&](int* out) { gxraster::sampleSpanAtRho(sampler, s, t, rho, live, kSpanPixels, out, kSpanPixels); });
      ASSERT_EQ(-1, i) << "pixel " << i % kSpanPixels << " (rho " << rho[i % kSpanPixels] << "), component "
                       << i / kSpanPixels;
    }
  }
}

// The copy's encoders with the wide instructions write the very bytes the plain ones write,
// and keep the same texels beside them, at widths that are whole tiles and not.
TEST_F(GXWideInstructionsTest, EncodingWritesWhatThePlainLoopsWrite) {
  const int sizes[][2] = {{1, 1}, {3, 5}, {4, 4}, {13, 11}, {161, 130}, {640, 36}};
  alignas(32) static uint8_t encoded[2][640 * 136 * 4];
  for (GXTexFmt format : {GX_TF_RGBA8, GX_TF_RGB565, GX_TF_RGB5A3}) {
    for (const auto& size : sizes) {
      const int w = size[0], h = size[1];
      SCOPED_TRACE(testing::Message() << "format " << format << ", " << w << " by " << h);
      std::vector<gxraster::SRgba> pixels(size_t(w) * h);
      for (int i = 0; i < w * h; ++i) {
        pixels[size_t(i)] = {uint8_t(i * 37 + 11), uint8_t(i * 91 + 5), uint8_t(255 - i * 23), uint8_t(i * 53 + 17)};
      }
      std::vector<uint32_t> texels[2];
      for (int wide = 0; wide < 2; ++wide) {
        memset(encoded[wide], 0xA5, sizeof encoded[wide]);
        gxraster::setWideInstructions(wide != 0);
        ASSERT_TRUE(gxraster::encodeTexture(format, pixels.data(), w, h, encoded[wide]));
        gxraster::STexMap map = {};
        map.bLoaded = true;
        GXInitTexObj(&map.oObj, encoded[wide], uint16_t(w), uint16_t(h), format, GX_CLAMP, GX_CLAMP, 0);
        gxraster::STexSampler sampler;
        gxraster::prepareSampler(map, sampler);
        texels[wide].assign(sampler.aoLevel[0].pnTexels, sampler.aoLevel[0].pnTexels + size_t(w) * h);
      }
      ASSERT_EQ(0, memcmp(encoded[0], encoded[1], sizeof encoded[0]));
      ASSERT_EQ(texels[0], texels[1]);
    }
  }
}

// The span's choice rests on log2 keeping the order of its arguments.
TEST(GXTexSampleTest, Log2KeepsTheOrderOfItsArguments) {
  for (float x = 1e-38f; x < 1e38f; x *= 1.0013f) {
    const float next = std::nextafter(x, std::numeric_limits<float>::infinity());
    ASSERT_LE(std::log2(x), std::log2(next)) << x;
  }
}

}  // namespace
