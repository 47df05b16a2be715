// The graphics stand-in's drawing: small scenes against golden pictures (64 by 48, in
// tests/sdk/gx/golden; GAME_UPDATE_GOLDEN=1 rewrites them), the fill rules, refused draws
// and the picture files.
#include "sdk/gx/GXRaster.h"
#include "sdk/gx/GXRasterFill.h"
#include "tests/sdk/gx/GXRasterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Textures ---------------------------------------------------------------------------------

// The test picture of the textures: four colour bands across, alpha falling down the rows.
void patternTexel(int x, int y, uint8_t out[4]) {
  static const uint8_t s_colours[4][3] = {{230, 40, 40}, {40, 200, 60}, {50, 80, 230}, {240, 220, 60}};
  const uint8_t* c = s_colours[(x / 2) % 4];
  out[0] = c[0];
  out[1] = c[1];
  out[2] = c[2];
  out[3] = static_cast<uint8_t>(255 - y * 30);
}

// Writes 8 by 8 texels in the processor's tiled layout of a format (written here from the
// layout, apart from the stand-in's own decoder).
void writeTexel(uint32_t format, uint8_t* image, int x, int y, const uint8_t rgba[4]) {
  uint8_t lum = static_cast<uint8_t>((rgba[0] + rgba[1] + rgba[2]) / 3);
  auto put16 = [](uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v >> 8);
    at[1] = static_cast<uint8_t>(v);
  };
  switch (format) {
    case GX_TF_I4: case GX_TF_C4: {  // 8 by 8 tiles: one tile
      int i = y * 8 + x;
      uint8_t v = format == GX_TF_I4 ? lum >> 4 : static_cast<uint8_t>((x / 2) % 4 + 4 * (y / 4));
      image[i / 2] |= static_cast<uint8_t>(i % 2 ? v : v << 4);
      return;
    }
    case GX_TF_I8: case GX_TF_IA4: case GX_TF_C8: {  // 8 by 4 tiles
      uint8_t* tile = image + (y / 4) * 32;
      int i = (y % 4) * 8 + x;
      tile[i] = format == GX_TF_I8 ? lum
                : format == GX_TF_IA4 ? static_cast<uint8_t>((rgba[3] & 0xF0) | lum >> 4)
                                      : static_cast<uint8_t>(((x / 2) % 4) * 3 + (y / 4));
      return;
    }
    default: {  // 4 by 4 tiles
      int tile = (y / 4) * 2 + x / 4;
      int i = (y % 4) * 4 + x % 4;
      if (format == GX_TF_RGBA8) {
        uint8_t* at = image + tile * 64;
        at[2 * i] = rgba[3];
        at[2 * i + 1] = rgba[0];
        at[32 + 2 * i] = rgba[1];
        at[32 + 2 * i + 1] = rgba[2];
        return;
      }
      uint8_t* at = image + tile * 32 + 2 * i;
      if (format == GX_TF_IA8) put16(at, static_cast<uint16_t>(rgba[3] << 8 | lum));
      if (format == GX_TF_RGB565) put16(at, static_cast<uint16_t>((rgba[0] >> 3) << 11 | (rgba[1] >> 2) << 5 | rgba[2] >> 3));
      if (format == GX_TF_RGB5A3) {
        put16(at, static_cast<uint16_t>((rgba[3] >> 5) << 12 | (rgba[0] >> 4) << 8 | (rgba[1] >> 4) << 4 | rgba[2] >> 4));
      }
      return;
    }
  }
}

// An 8 by 8 compressed texture: four blocks, each a two-colour ramp.
void writeCompressed(uint8_t* image) {
  static const uint16_t s_ends[4][2] = {{0xF800, 0x001F}, {0x07E0, 0xFFE0}, {0x001F, 0xF81F}, {0x0000, 0xFFFF}};
  for (int block = 0; block < 4; ++block) {
    uint8_t* at = image + 8 * block;
    at[0] = static_cast<uint8_t>(s_ends[block][0] >> 8);
    at[1] = static_cast<uint8_t>(s_ends[block][0]);
    at[2] = static_cast<uint8_t>(s_ends[block][1] >> 8);
    at[3] = static_cast<uint8_t>(s_ends[block][1]);
    // Indices 0, 2, 3, 1 across each row: the ramp from one end to the other.
    for (int row = 0; row < 4; ++row) at[4 + row] = block == 3 && row == 3 ? 0x1B : 0x2D;
  }
}

alignas(32) uint8_t s_texture[512];
alignas(32) uint8_t s_palette[64];

void loadPatternTexture(uint32_t format, GXTexFilter filter, GXTexWrapMode wrap) {
  memset(s_texture, 0, sizeof s_texture);
  if (format == GX_TF_CMPR) {
    writeCompressed(s_texture);
  } else {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        uint8_t rgba[4];
        patternTexel(x, y, rgba);
        writeTexel(format, s_texture, x, y, rgba);
      }
    }
  }
  GXTexObj obj;
  bool indexed = format == GX_TF_C4 || format == GX_TF_C8;
  if (indexed) {
    // RGB5A3 entries: a ramp of greens and reds, the upper half see-through.
    for (int i = 0; i < 16; ++i) {
      uint16_t v = i < 8 ? static_cast<uint16_t>(0x8000 | (i * 4) << 10 | (31 - i * 4) << 5 | 16)
                         : static_cast<uint16_t>(0x4000 | (i - 8) << 9 | 0x0F0);
      s_palette[2 * i] = static_cast<uint8_t>(v >> 8);
      s_palette[2 * i + 1] = static_cast<uint8_t>(v);
    }
    GXTlutObj tlut;
    GXInitTlutObj(&tlut, s_palette, GX_TL_RGB5A3, 16);
    GXLoadTlut(&tlut, 3);
    GXInitTexObjCI(&obj, s_texture, 8, 8, static_cast<GXTexFmt>(format), wrap, wrap, 0, 3);
  } else {
    GXInitTexObj(&obj, s_texture, 8, 8, static_cast<GXTexFmt>(format), wrap, wrap, 0);
  }
  GXInitTexObjLOD(&obj, filter, filter, 0, 0, 0, 0, 0, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
}

// Plays frames (the last of which ends with a picture shown) from a screen and depth cleared,
// with a picture every `every` into folder, all but the last picture left out: the last
// picture, and the pixels the fill shaded for the frames.
std::pair<std::vector<uint8_t>, uint64_t> playLeftOut(const char* folder, int every,
                                                      const std::function<void()>& frames) {
  GXHostSetShots((std::string(folder) + "/pictures").c_str(), every);
  GXSetZMode(0, GX_ALWAYS, 1);
  GXCopyDisp(s_rasterFrameBuffer, 1);
  GXSetZMode(0, GX_ALWAYS, 0);
  // The next picture is left out.
  while (GXHostPicturesTaken() % every != 1 % every) GXCopyDisp(s_rasterFrameBuffer, 1);
  gxraster::flushFill();
  const uint64_t before = gxraster::fillCounts().nPixels;
  frames();
  GXCopyDisp(s_rasterFrameBuffer, 1);
  // The picture first: it waits for the fill.
  std::vector<uint8_t> picture = GXHostLastPicture().oRgb;
  return std::make_pair(std::move(picture), gxraster::fillCounts().nPixels - before);
}

// The frames played with every picture kept, then with a picture every `every`: the last
// picture is the same both ways, and the fill shades pixels for them with those before it left
// out. Returns what playing them with every picture kept gave.
std::pair<std::vector<uint8_t>, uint64_t> expectLeftOutFills(const char* folder, int every,
                                                             const std::function<void()>& frames, uint64_t pixels) {
  auto everyPicture = playLeftOut(folder, 1, frames);
  const auto leftOut = playLeftOut(folder, every, frames);
  EXPECT_EQ(leftOut.second, pixels);
  EXPECT_TRUE(leftOut.first == everyPicture.first) << "the kept picture is not the one every picture shows";
  return everyPicture;
}

// Scenes -------------------------------------------------------------------------------------

TEST_F(GXRasterTest, FlatAndGouraudTriangles) {
  draw(GX_TRIANGLES, {{4, 4, 0.5f, 0xE0C020FF, 0, 0}, {30, 8, 0.5f, 0xE0C020FF, 0, 0}, {10, 40, 0.5f, 0xE0C020FF, 0, 0}});
  draw(GX_TRIANGLES, {{36, 6, 0.5f, 0xFF0000FF, 0, 0}, {60, 44, 0.5f, 0x0000FFFF, 0, 0}, {34, 42, 0.5f, 0x00FF00FF, 0, 0}});
  const SGXPicture& p = show();
  EXPECT_EQ(pixel(p, 14, 14), 0xE0C020u);
  EXPECT_EQ(pixel(p, 1, 46), 0x282828u);
  expectGolden(p, "triangles");
}

struct SFormatCase {
  const char* szName;
  uint32_t nFormat;
};

TEST_F(GXRasterTest, ATexturedQuadPerTextureFormat) {
  const SFormatCase cases[] = {{"tex-i4", GX_TF_I4},       {"tex-i8", GX_TF_I8},         {"tex-ia4", GX_TF_IA4},
                               {"tex-ia8", GX_TF_IA8},     {"tex-rgb565", GX_TF_RGB565}, {"tex-rgb5a3", GX_TF_RGB5A3},
                               {"tex-rgba8", GX_TF_RGBA8}, {"tex-c4", GX_TF_C4},         {"tex-c8", GX_TF_C8},
                               {"tex-cmpr", GX_TF_CMPR}};
  for (const SFormatCase& c : cases) {
    SCOPED_TRACE(c.szName);
    setUpScene();
    textureTimesColour();
    // Alpha shows as a blend over a white stripe.
    rect(0, 20, 64, 28, 0.5f, 0xFFFFFFFF);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    loadPatternTexture(c.nFormat, GX_NEAR, GX_CLAMP);
    rect(0, 0, 32, 32, 0.5f, 0xFFFFFFFF);
    // Bilinear and repeated twice on the right.
    loadPatternTexture(c.nFormat, GX_LINEAR, GX_REPEAT);
    rect(32, 8, 64, 40, 0.5f, 0xFFFFFFFF, 0, 0, 2, 2);
    expectGolden(show(), c.szName);
  }
}

TEST_F(GXRasterTest, MipLevelsFollowTheTexelsPerPixelAndMirrorWraps) {
  // An RGB565 texture of four levels, each one colour: red, green, blue, white.
  alignas(32) static uint8_t mips[256];
  memset(mips, 0, sizeof mips);
  const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  const int offsets[4] = {0, 128, 160, 192};  // each level a whole number of 32-byte tiles
  for (int level = 0; level < 4; ++level) {
    for (int i = 0; i < 16; ++i) {
      mips[offsets[level] + 2 * i] = static_cast<uint8_t>(colours[level] >> 8);
      mips[offsets[level] + 2 * i + 1] = static_cast<uint8_t>(colours[level]);
    }
    if (level == 0) {
      for (int i = 16; i < 64; ++i) {
        mips[2 * i] = static_cast<uint8_t>(colours[0] >> 8);
        mips[2 * i + 1] = static_cast<uint8_t>(colours[0]);
      }
    }
  }
  GXTexObj obj;
  GXInitTexObj(&obj, mips, 8, 8, GX_TF_RGB565, GX_REPEAT, GX_REPEAT, 1);
  GXInitTexObjLOD(&obj, GX_NEAR_MIP_NEAR, GX_NEAR, 0, 3, 0, 0, 0, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  textureTimesColour();
  rect(0, 0, 16, 16, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);    // 0.5 texels a pixel: level 0
  rect(16, 0, 32, 16, 0.5f, 0xFFFFFFFF, 0, 0, 4, 4);   // 2: level 1
  rect(32, 0, 48, 16, 0.5f, 0xFFFFFFFF, 0, 0, 8, 8);   // 4: level 2
  rect(48, 0, 64, 16, 0.5f, 0xFFFFFFFF, 0, 0, 16, 16); // 8: level 3
  // Below: the pattern mirrored about its edges.
  loadPatternTexture(GX_TF_RGBA8, GX_NEAR, GX_MIRROR);
  rect(0, 20, 64, 44, 0.5f, 0xFFFFFFFF, -1, 0, 2, 1);
  const SGXPicture& p = show();
  EXPECT_EQ(pixel(p, 8, 8), 0xFF0000u);
  EXPECT_EQ(pixel(p, 24, 8), 0x00FF00u);
  EXPECT_EQ(pixel(p, 40, 8), 0x0000FFu);
  EXPECT_EQ(pixel(p, 56, 8), 0xFFFFFFu);
  // Mirrored: texel column 0 sits at both sides of s = 0.
  EXPECT_EQ(pixel(p, 20, 21), pixel(p, 22, 21));
  expectGolden(p, "mip-mirror");
}

TEST_F(GXRasterTest, TheNearerSurfaceWinsInEitherOrder) {
  GXSetZMode(1, GX_LEQUAL, 1);
  rect(8, 8, 40, 40, 0.3f, 0xD03030FF);
  rect(24, 16, 56, 44, 0.6f, 0x3050D0FF);
  const SGXPicture nearFirst = show();
  rect(24, 16, 56, 44, 0.6f, 0x3050D0FF);
  rect(8, 8, 40, 40, 0.3f, 0xD03030FF);
  const SGXPicture& farFirst = show();
  EXPECT_EQ(pixel(farFirst, 30, 30), 0xD03030u);
  EXPECT_EQ(nearFirst.oRgb, farFirst.oRgb);
  expectGolden(farFirst, "depth");
}

TEST_F(GXRasterTest, EachBlendMode) {
  struct SBlendCase {
    const char* szName;
    GXBlendMode eMode;
    GXBlendFactor eSrc, eDst;
    int nLogic;
    uint32_t nExpected;  // at 20,20: (200,100,50) under (100,150,250, alpha 128)
  };
  const SBlendCase cases[] = {
      {"blend-none", GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY, 0x6496FA},
      {"blend-alpha", GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY, 0x967D96},
      {"blend-add", GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY, 0xFFFAFF},
      {"blend-subtract", GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY, 0x640000},
      {"blend-logic-xor", GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 6, 0xACF2C8},
  };
  for (const SBlendCase& c : cases) {
    SCOPED_TRACE(c.szName);
    setUpScene();
    draw(GX_QUADS, {{0, 0, 0.5f, 0xC86432FF, 0, 0}, {64, 0, 0.5f, 0xC86432FF, 0, 0}, {64, 48, 0.5f, 0x202020FF, 0, 0},
                    {0, 48, 0.5f, 0x202020FF, 0, 0}});
    rect(0, 0, 64, 24, 0.5f, 0xC86432FF);
    GXSetBlendMode(c.eMode, c.eSrc, c.eDst, static_cast<GXLogicOp>(c.nLogic));
    rect(8, 8, 56, 40, 0.5f, 0x6496FA80);
    const SGXPicture& p = show();
    EXPECT_EQ(pixel(p, 20, 20), c.nExpected);
    expectGolden(p, c.szName);
  }
}

TEST_F(GXRasterTest, AlphaCompareDropsThePixelsThatFail) {
  GXSetAlphaCompare(GX_GREATER, 100, GX_AOP_AND, GX_LESS, 220);
  draw(GX_QUADS, {{0, 0, 0.5f, 0xFFC040FF, 0, 0}, {64, 0, 0.5f, 0xFFC04000, 0, 0}, {64, 48, 0.5f, 0xFFC04000, 0, 0},
                  {0, 48, 0.5f, 0xFFC040FF, 0, 0}});
  const SGXPicture& p = show();
  EXPECT_EQ(pixel(p, 1, 10), 0x282828u);   // alpha 251: not less than 220
  EXPECT_EQ(pixel(p, 62, 10), 0x282828u);  // alpha 4: not greater than 100
  EXPECT_EQ(pixel(p, 32, 10), 0xFFC040u);
  expectGolden(p, "alpha-compare");
}

TEST_F(GXRasterTest, ATwoStageProgram) {
  // Stage 0: texture times vertex colour into register 0; stage 1: register 0 plus a
  // constant times the texture's alpha, doubled.
  loadPatternTexture(GX_TF_RGBA8, GX_NEAR, GX_REPEAT);
  GXSetNumTexGens(1);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetNumTevStages(2);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVREG0);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVREG0);
  GXSetTevKColor(GX_KCOLOR1, GXColor{0, 40, 90, 255});
  GXSetTevKColorSel(kStage1, GX_TEV_KCSEL_K1);
  GXSetTevOrder(kStage1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  GXSetTevColorIn(kStage1, GX_CC_ZERO, GX_CC_KONST, GX_CC_A0, GX_CC_C0);
  GXSetTevAlphaIn(kStage1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
  GXSetTevColorOp(kStage1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, 1, GX_TEVPREV);
  GXSetTevAlphaOp(kStage1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  draw(GX_QUADS, {{0, 0, 0.5f, 0xFFFFFFFF, 0, 0}, {64, 0, 0.5f, 0x808080FF, 2, 0}, {64, 48, 0.5f, 0x404040FF, 2, 1.5f},
                  {0, 48, 0.5f, 0xFFFFFFFF, 0, 1.5f}});
  expectGolden(show(), "tev-two-stage");
}

TEST_F(GXRasterTest, LinearFogGrowsWithDepth) {
  GXSetFog(GX_FOG_LIN, 0.2f, 0.8f, 0.0f, 1.0f, GXColor{180, 200, 230, 255});
  draw(GX_QUADS, {{0, 0, 0.0f, 0x20A030FF, 0, 0}, {64, 0, 1.0f, 0x20A030FF, 0, 0}, {64, 48, 1.0f, 0x20A030FF, 0, 0},
                  {0, 48, 0.0f, 0x20A030FF, 0, 0}});
  const SGXPicture& p = show();
  EXPECT_EQ(pixel(p, 2, 20), 0x20A030u);
  EXPECT_EQ(pixel(p, 62, 20), 0xB4C8E6u);
  expectGolden(p, "fog");
}

// A surface at one depth takes one amount of fog, worked out once: each case's red by hand,
// (red (256 - w) + fog red w) / 256 with w = 256 t, t the depth's place between the fog's
// start and end (the projection is orthographic), none before the start, all past the end.
TEST_F(GXRasterTest, AFlatSurfaceTakesTheFogOfItsDepth) {
  GXSetFog(GX_FOG_LIN, 0.25f, 0.75f, 0.0f, 1.0f, GXColor{180, 200, 230, 255});
  struct SCase {
    float fDepth;
    uint32_t nRed;
  };
  const SCase cases[] = {{0.125f, 32}, {0.5f, 106}, {0.625f, 143}, {0.875f, 180}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << c.fDepth);
    rect(0, 0, 16, 16, c.fDepth, 0x20A030FF);
    EXPECT_EQ(GXHostEfbColour(8, 8) >> 24, c.nRed);
  }
}

TEST_F(GXRasterTest, FogOfANaNDistanceIsNoFog) {
  // A near plane that is not a number passes the range check: no eye distance anywhere.
  GXSetFog(GX_FOG_LIN, 0.2f, 0.8f, std::nanf(""), 1.0f, GXColor{180, 200, 230, 255});
  rect(0, 0, 64, 48, 0.5f, 0x20A030FF);
  EXPECT_EQ(pixel(show(), 30, 20), 0x20A030u);
}

TEST_F(GXRasterTest, CullingDropsTheTurnedAwayTriangles) {
  // Left: clockwise on screen (the front); right: anticlockwise.
  const std::vector<SVertex> front = {{4, 4, 0.5f, 0xFF8080FF, 0, 0}, {28, 4, 0.5f, 0xFF8080FF, 0, 0},
                                      {4, 20, 0.5f, 0xFF8080FF, 0, 0}};
  const std::vector<SVertex> back = {{36, 4, 0.5f, 0x80FF80FF, 0, 0}, {36, 20, 0.5f, 0x80FF80FF, 0, 0},
                                     {60, 4, 0.5f, 0x80FF80FF, 0, 0}};
  const GXCullMode modes[4] = {GX_CULL_NONE, GX_CULL_BACK, GX_CULL_FRONT, GX_CULL_ALL};
  for (int row = 0; row < 2; ++row) {
    GXSetCullMode(modes[row]);
    std::vector<SVertex> f = front, b = back;
    for (SVertex& v : f) v.y += 24 * row;
    for (SVertex& v : b) v.y += 24 * row;
    draw(GX_TRIANGLES, f);
    draw(GX_TRIANGLES, b);
  }
  const SGXPicture p = show();
  EXPECT_EQ(pixel(p, 8, 8), 0xFF8080u);
  EXPECT_EQ(pixel(p, 40, 8), 0x80FF80u);
  EXPECT_EQ(pixel(p, 8, 32), 0xFF8080u);
  EXPECT_EQ(pixel(p, 40, 32), 0x282828u);
  GXSetCullMode(GX_CULL_FRONT);
  draw(GX_TRIANGLES, front);
  draw(GX_TRIANGLES, back);
  const SGXPicture& q = show();
  EXPECT_EQ(pixel(q, 8, 8), 0x282828u);
  EXPECT_EQ(pixel(q, 40, 8), 0x80FF80u);
  expectGolden(p, "culling");
}

TEST_F(GXRasterTest, AFloorThroughTheNearPlaneIsClipped) {
  // A perspective view down a floor that runs from behind the eye into the distance.
  float n = 1.0f, f = 100.0f;
  Mtx44 perspective = {{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0}, {0, 0, -n / (f - n), -(f * n) / (f - n)}, {0, 0, -1, 0}};
  GXSetProjection(perspective, GX_PERSPECTIVE);
  GXSetZMode(1, GX_LEQUAL, 1);
  draw(GX_QUADS, {{-4, -1, 5, 0xFF4040FF, 0, 0}, {4, -1, 5, 0x40FF40FF, 0, 0}, {4, -1, -40, 0x4040FFFF, 0, 0},
                  {-4, -1, -40, 0xFFFFFFFF, 0, 0}});
  const SGXPicture& p = show();
  EXPECT_NE(pixel(p, 32, 46), 0x282828u);  // the floor reaches the bottom edge
  EXPECT_EQ(pixel(p, 32, 10), 0x282828u);  // and stays below the horizon
  expectGolden(p, "near-clip");
}

TEST_F(GXRasterTest, ARenderedTextureIsSampledByALaterDraw) {
  alignas(32) static uint8_t target[32 * 32 * 4];
  draw(GX_TRIANGLES, {{0, 0, 0.5f, 0xFF0000FF, 0, 0}, {32, 0, 0.5f, 0x00FF00FF, 0, 0}, {0, 32, 0.5f, 0x0000FFFF, 0, 0}});
  GXSetTexCopySrc(0, 0, 32, 32);
  GXSetTexCopyDst(32, 32, GX_TF_RGBA8, 0);
  GXCopyTex(target, 1);
  sampleNearest(target, 32, 32, GX_TF_RGBA8);
  rect(32, 8, 64, 40, 0.5f, 0xFFFFFFFF, 1, 0, 0, 1);  // mirrored left to right
  const SGXPicture& p = show();
  EXPECT_EQ(pixel(p, 2, 2), 0x282828u);  // the copy cleared what it took
  EXPECT_GT(pixel(p, 62, 9) >> 16, 200u);  // the red corner, mirrored
  expectGolden(p, "render-to-texture");
}

// On one fill thread, with the picture kept, a texture copy runs at once and the draws after
// it take its texture as it wrote it, without reading its memory: once the draw done gives
// that memory back to the game, or another copy writes over part of it, they read it again.
TEST_F(GXRasterTest, ACopyRunAtOnceIsReadFromMemoryAgainOnceItMayHaveChanged) {
  const int threadsBefore = gxraster::fillThreads();
  gxraster::setFillThreads(1);
  alignas(32) static uint8_t target[32 * 32 * 2];  // RGB565, a row of tiles 4 texels down
  auto copyRows = [](uint32_t rgba, int top, int rows, uint8_t* to) {
    passColour(GX_TEVSTAGE0);
    GXSetNumTexGens(0);
    rect(0, float(top), 32, float(top + rows), 0.5f, rgba);
    GXSetTexCopySrc(0, static_cast<uint16_t>(top), 32, static_cast<uint16_t>(rows));
    GXSetTexCopyDst(32, static_cast<uint16_t>(rows), GX_TF_RGB565, 0);
    GXCopyTex(to, 0);
  };
  struct SCase {
    const char* szWhat;
    bool bGameWrites;      // else a second copy writes the lower half
    uint32_t nLowerHalf;  // what a later draw samples of the texture's lower half
  };
  const SCase cases[] = {
      {"green written by the game after the draw done", true, 0x00FF00},
      {"its lower half copied over in blue", false, 0x0000FF},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    copyRows(0xFF0000FF, 0, 32, target);
    sampleNearest(target, 32, 32, GX_TF_RGB565);
    rect(32, 0, 64, 32, 0.5f, 0xFFFFFFFF);
    if (c.bGameWrites) {
      GXDrawDone();
      for (size_t i = 0; i < sizeof target; i += 2) {
        target[i] = 0x07;
        target[i + 1] = 0xE0;
      }
      DCFlushRange(target, sizeof target);
    } else {
      copyRows(0x0000FFFF, 16, 16, target + sizeof target / 2);
      sampleNearest(target, 32, 32, GX_TF_RGB565);
    }
    rect(0, 32, 32, 48, 0.5f, 0xFFFFFFFF, 0, 0.5f, 1, 1);
    const SGXPicture& p = show();
    EXPECT_EQ(pixel(p, 40, 24), 0xFF0000u);
    EXPECT_EQ(pixel(p, 8, 40), c.nLowerHalf);
  }
  gxraster::setFillThreads(threadsBefore);
}

// A texture copy reads the block it copies: the draws waiting elsewhere on the screen are
// filled later, in the order drawn with those after the copy, and sample what their
// textures held when they were drawn, though the copy writes over one of them.
TEST_F(GXRasterTest, DrawsOutsideACopiedBlockWaitAndKeepTheirOrderAndTextures) {
  alignas(32) static uint8_t target[32 * 16 * 4];
  // The block in one colour, but for a corner (so that its texels are sampled, not one
  // constant), copied and cleared.
  auto copyBlock = [](uint32_t rgba) {
    rect(0, 0, 32, 16, 0.5f, rgba);
    rect(0, 0, 4, 4, 0.5f, 0xFFFFFFFF);
    GXSetTexCopySrc(0, 0, 32, 16);
    GXSetTexCopyDst(32, 16, GX_TF_RGBA8, 0);
    GXCopyTex(target, 1);
  };
  auto drawCopy = [](float x0, float y0, float x1, float y1) {
    sampleNearest(target, 32, 16, GX_TF_RGBA8);
    rect(x0, y0, x1, y1, 0.5f, 0xFFFFFFFF);
    passColour(GX_TEVSTAGE0);
    GXSetNumTexGens(0);
  };
  copyBlock(0x0000FFFF);
  drawCopy(0, 34, 32, 46);  // waits below the block, blue
  copyBlock(0xFF0000FF);  // red, over the blue it still samples
  drawCopy(32, 34, 64, 46);  // red
  rect(0, 36, 16, 44, 0.5f, 0x00FF00FF);  // over the first, after it
  const SGXPicture& p = show();
  EXPECT_EQ(pixel(p, 8, 8), 0x282828u);  // the copy cleared its block
  EXPECT_EQ(pixel(p, 24, 40), 0x0000FFu);
  EXPECT_EQ(pixel(p, 48, 40), 0xFF0000u);
  EXPECT_EQ(pixel(p, 8, 40), 0x00FF00u);
}

// Draws wait for their pixels until the frame buffer is read, and sample their textures as
// memory held them when they were made: with more textures than the decoded ones kept,
// each draw still shows its own, and a texture written over between two draws shows its
// old texels in the first and its new ones in the second.
TEST_F(GXRasterTest, WaitingDrawsSampleTheirTexturesAsTheyWereWhenDrawn) {
  const int textures = 80, across = 16;
  alignas(32) static uint8_t images[textures][32];  // 4 by 4 texels of RGB565, one tile
  // The texel of the pixel looked at holds the value; the last texel's blue differs, so that
  // samples read the texels (a component the same throughout would be written as it is).
  auto fill = [](uint8_t* image, uint16_t value) {
    for (int i = 0; i < 16; ++i) {
      const uint16_t texel = i == 15 ? static_cast<uint16_t>(value ^ 1) : value;
      image[2 * i] = static_cast<uint8_t>(texel >> 8);
      image[2 * i + 1] = static_cast<uint8_t>(texel);
    }
  };
  auto valueOf = [](int i) { return static_cast<uint16_t>((i % 32) << 11 | (i / 32 * 16 + 3) << 5 | (31 - i % 32)); };
  auto colourOf = [](uint16_t v) {
    auto five = [](uint32_t c) { return c << 3 | c >> 2; };
    auto six = [](uint32_t c) { return c << 2 | c >> 4; };
    return five(v >> 11) << 16 | six((v >> 5) & 63) << 8 | five(v & 31);
  };
  GXSetNumTexGens(1);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  auto drawWith = [](uint8_t* image, int x, int y) {
    GXTexObj obj;
    GXInitTexObj(&obj, image, 4, 4, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, 0);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    rect(float(x), float(y), float(x + 4), float(y + 4), 0.5f, 0xFFFFFFFF);
  };
  for (int i = 0; i < textures; ++i) {
    fill(images[i], valueOf(i));
    drawWith(images[i], 4 * (i % across), 4 * (i / across));
  }
  // The first texture written over, and drawn again below the others.
  fill(images[0], 0xF81F);
  drawWith(images[0], 0, 40);
  const SGXPicture& p = show();
  for (int i = 0; i < textures; ++i) {
    ASSERT_EQ(colourOf(valueOf(i)), pixel(p, 4 * (i % across) + 2, 4 * (i / across) + 2)) << "texture " << i;
  }
  EXPECT_EQ(colourOf(0xF81F), pixel(p, 2, 42));
}

TEST_F(GXRasterTest, TheLightsTheBackEndLoads) {
  // A bulge of normals lit by a diffuse light (clamped, over a register ambient) in
  // channel 0 and a specular light in channel 1, summed by the TEV.
  GXLightObj diffuse;
  memset(&diffuse, 0, sizeof diffuse);
  GXInitLightColor(&diffuse, GXColor{255, 220, 180, 255});
  GXInitLightPos(&diffuse, -500000.0f, -500000.0f, 1000000.0f);
  GXInitLightDir(&diffuse, 0, 0, -1);
  GXInitLightAttn(&diffuse, 1, 0, 0, 1, 0, 0);
  GXLoadLightObjImm(&diffuse, GX_LIGHT0);
  GXLightObj specular;
  memset(&specular, 0, sizeof specular);
  GXInitLightColor(&specular, GXColor{255, 255, 255, 255});
  GXInitLightSpecularDir(&specular, 0.5f, 0.5f, -0.7071f);
  GXInitLightAttn(&specular, 0, 0, 1, 8, 0, -7);
  GXLoadLightObjImm(&specular, GX_LIGHT1);
  GXSetNumChans(2);
  GXSetChanCtrl(GX_COLOR0A0, 1, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
  GXSetChanAmbColor(GX_COLOR0A0, GXColor{30, 30, 60, 255});
  GXSetChanCtrl(GX_COLOR1A1, 1, GX_SRC_REG, GX_SRC_REG, GX_LIGHT1, GX_DF_NONE, GX_AF_SPEC);
  GXSetChanAmbColor(GX_COLOR1A1, GXColor{0, 0, 0, 255});
  GXSetChanMatColor(GX_COLOR1A1, GXColor{255, 255, 255, 255});
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetNumTevStages(2);
  GXSetTevOrder(kStage1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR1A1);
  GXSetTevColorIn(kStage1, GX_CC_ZERO, GX_CC_RASC, GX_CC_ONE, GX_CC_CPREV);
  GXSetTevAlphaIn(kStage1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  GXSetTevColorOp(kStage1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(kStage1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  drawBulge(16, 8.0f, 4.0f, 48.0f, 40.0f, [](int, int) { return GXColor{200, 120, 60, 255}; });
  const SGXPicture& p = show();
  // Lit from the upper left: brighter there than at the lower right, never below ambient.
  uint32_t upperLeft = pixel(p, 14, 9), lowerRight = pixel(p, 50, 40);
  EXPECT_GT(upperLeft >> 16, lowerRight >> 16);
  EXPECT_GE(lowerRight >> 16, 30u * 200 / 255);
  expectGolden(p, "lights");
}

// A channel's colour and its alpha are each lit under their own control, whether the two
// controls are alike or not: with them apart, the colour is what the colour's control gives
// both, and the alpha what the alpha's gives both.
TEST_F(GXRasterTest, AChannelsColourAndAlphaAreEachLitUnderTheirOwnControl) {
  struct SControl {
    GXBool bEnable;
    GXColorSrc eAmbient, eMaterial;
    uint32_t nLights;
    GXDiffuseFn eDiffuse;
    GXAttnFn eAttenuation;
  };
  const SControl controls[] = {
      {1, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE},
      {1, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE},  // the same light, other sources
      {1, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT0 | GX_LIGHT1, GX_DF_SIGN, GX_AF_SPOT},
      {1, GX_SRC_REG, GX_SRC_REG, GX_LIGHT1, GX_DF_NONE, GX_AF_SPEC},
      {0, GX_SRC_VTX, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE},
  };
  GXLightObj lights[2];
  memset(lights, 0, sizeof lights);
  GXInitLightColor(&lights[0], GXColor{255, 200, 150, 100});
  GXInitLightPos(&lights[0], -300.0f, -200.0f, 400.0f);
  GXInitLightAttn(&lights[0], 1, 0, 0, 1, 0, 0);
  GXInitLightColor(&lights[1], GXColor{90, 180, 255, 220});
  GXInitLightPos(&lights[1], 40.0f, 30.0f, 60.0f);
  GXInitLightSpecularDir(&lights[1], 0.3f, -0.4f, -0.8f);
  GXInitLightAttn(&lights[1], 0.2f, 0.5f, 0.3f, 1.0f, 0.01f, 0.0f);
  GXLoadLightObjImm(&lights[0], GX_LIGHT0);
  GXLoadLightObjImm(&lights[1], GX_LIGHT1);
  GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
  GXSetChanAmbColor(GX_COLOR0A0, GXColor{40, 60, 20, 90});
  GXSetChanMatColor(GX_COLOR0A0, GXColor{220, 160, 240, 200});
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  // A bulge of normals over the screen, its vertex colours varying; the frame buffer's
  // colours at a grid of pixels.
  auto drawLit = [](const SControl& colour, const SControl& alpha) {
    GXSetChanCtrl(GX_COLOR0, colour.bEnable, colour.eAmbient, colour.eMaterial, colour.nLights, colour.eDiffuse,
                  colour.eAttenuation);
    GXSetChanCtrl(GX_ALPHA0, alpha.bEnable, alpha.eAmbient, alpha.eMaterial, alpha.nLights, alpha.eDiffuse,
                  alpha.eAttenuation);
    drawBulge(8, 0.0f, 0.0f, 64.0f, 48.0f, [](int x, int y) {
      return GXColor{uint8_t(100 + 15 * x), uint8_t(250 - 20 * y), uint8_t(30 * x), uint8_t(60 + 20 * y)};
    });
    std::vector<uint32_t> colours;
    for (int y = 2; y < 48; y += 5) {
      for (int x = 3; x < 64; x += 5) colours.push_back(GXHostEfbColour(x, y));
    }
    return colours;
  };
  for (const SControl& colour : controls) {
    for (const SControl& alpha : controls) {
      const std::vector<uint32_t> both = drawLit(colour, alpha);
      const std::vector<uint32_t> colourAlone = drawLit(colour, colour);
      const std::vector<uint32_t> alphaAlone = drawLit(alpha, alpha);
      for (size_t i = 0; i < both.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "colour lights " << colour.nLights << ", alpha lights " << alpha.nLights
                                        << ", pixel " << i);
        ASSERT_EQ(colourAlone[i] >> 8, both[i] >> 8);
        ASSERT_EQ(alphaAlone[i] & 0xFF, both[i] & 0xFF);
      }
    }
  }
  // The lights reached the pixels: not every pixel is the same.
  const std::vector<uint32_t> lit = drawLit(controls[2], controls[3]);
  EXPECT_NE(lit.front(), lit.back());
}

// Edge rules ----------------------------------------------------------------------------------

TEST_F(GXRasterTest, SharedEdgesDrawEachPixelOnce) {
  // A fan of triangles around an off-grid centre, added onto black: every pixel of the
  // covered disc must be exactly one layer.
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  GXCopyDisp(s_rasterFrameBuffer, 1);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
  const float cx = 31.37f, cy = 23.71f;
  const int spokes = 11;
  std::vector<SVertex> fan = {{cx, cy, 0.5f, 0x404040FF, 0, 0}};
  for (int i = 0; i <= spokes; ++i) {
    float a = 6.2831853f * static_cast<float>(i % spokes) / spokes;
    fan.push_back({cx + 20.0f * std::cos(a), cy + 20.0f * std::sin(a), 0.5f, 0x404040FF, 0, 0});
  }
  draw(GX_TRIANGLEFAN, fan);
  const SGXPicture& p = show();
  int covered = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint32_t v = pixel(p, x, y);
      ASSERT_TRUE(v == 0 || v == 0x404040u) << x << "," << y << " is " << std::hex << v;
      float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      if (dx * dx + dy * dy < 17.0f * 17.0f) {
        ASSERT_EQ(v, 0x404040u) << "gap at " << x << "," << y;
      }
      covered += v != 0;
    }
  }
  EXPECT_GT(covered, 900);
}

TEST_F(GXRasterTest, TopAndLeftEdgesOwnThePixelCentresOnThem) {
  // Edges through pixel centres: x from 4.5 to 8.5 takes centres 4.5 .. 7.5.
  rect(4.5f, 2.5f, 8.5f, 6.5f, 0.5f, 0xFFFFFFFF);
  const SGXPicture& p = show();
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 12; ++x) {
      bool inside = x >= 4 && x < 8 && y >= 2 && y < 6;
      EXPECT_EQ(pixel(p, x, y), inside ? 0xFFFFFFu : 0x282828u) << x << "," << y;
    }
  }
}

TEST_F(GXRasterTest, APixelIsDrawnWhenItsCentreIsCovered) {
  rect(10.2f, 10.2f, 10.8f, 10.8f, 0.5f, 0xFFFFFFFF);  // covers the centre 10.5, 10.5
  rect(20.6f, 10.6f, 21.4f, 11.4f, 0.5f, 0xFFFFFFFF);  // covers no centre
  const SGXPicture& p = show();
  int lit = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) lit += pixel(p, x, y) == 0xFFFFFFu;
  }
  EXPECT_EQ(lit, 1);
  EXPECT_EQ(pixel(p, 10, 10), 0xFFFFFFu);
}

// Vertex formats and refused draws -------------------------------------------------------------

// Array memory: the general heaps, and so every allocation, live in the console's banks
// (the stand-in reads arrays only from the console's memory).
uint8_t* bankMemory() {
  static std::vector<uint8_t> s_memory(4096);
  const uint8_t* lo = nullptr;
  const uint8_t* hi = nullptr;
  EXPECT_TRUE(OSHostBankOf(s_memory.data(), &lo, &hi));
  return s_memory.data();
}

void putBig16(uint8_t* at, int v) {
  at[0] = static_cast<uint8_t>(v >> 8);
  at[1] = static_cast<uint8_t>(v);
}

TEST_F(GXRasterTest, IndexedFixedPointArraysInADisplayList) {
  // Positions as 16-bit fixed point with 2 fraction bits, colours as RGB565, by 8-bit index.
  uint8_t* memory = bankMemory();
  const int positions[4][3] = {{8, 8, 0}, {56, 8, 0}, {56, 40, 0}, {8, 40, 0}};
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) putBig16(memory + 6 * i + 2 * k, positions[i][k] * 4 + (k == 2 ? 2 : 0));
  }
  const int colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  for (int i = 0; i < 4; ++i) putBig16(memory + 64 + 2 * i, colours[i]);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_S16, 2);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGB, GX_RGB565, 0);
  GXSetArray(GX_VA_POS, memory, 6);
  GXSetArray(GX_VA_CLR0, memory + 64, 2);
  alignas(32) uint8_t list[32] = {GX_QUADS | GX_VTXFMT1, 0, 4, 0, 0, 1, 1, 2, 2, 3, 3};
  GXCallDisplayList(list, sizeof list);
  const SGXPicture& p = show();
  EXPECT_GT(pixel(p, 8, 8) >> 16, 0xF0u);  // the red corner
  expectGolden(p, "indexed-list");
}

// A mesh whose triangles share their vertices, each sent again for every triangle it is in,
// draws the pixels its triangles draw each alone: whether sent whole as one draw, by index
// from a display list, or one triangle a draw. Two of its triangles share their positions
// but not their colours, and the mesh runs through the near plane, so that some of its
// triangles are clipped and some cross the horizon.
TEST_F(GXRasterTest, VerticesSentAgainInADrawDrawAsTheTrianglesEachAlone) {
  float n = 1.0f, f = 100.0f;
  Mtx44 perspective = {{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0}, {0, 0, -n / (f - n), -(f * n) / (f - n)}, {0, 0, -1, 0}};
  // A grid of 4 by 4 corners on a floor from behind the eye into the distance, each a colour.
  std::vector<SVertex> corners;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      const uint32_t rgba = uint32_t(40 + 60 * i) << 24 | uint32_t(40 + 60 * j) << 16 | 0x80FF;
      corners.push_back({-6.0f + 4.0f * i, -1.0f, 5.0f - 15.0f * j, rgba, 0, 0});
    }
  }
  // A corner again in another colour, for the first triangle: a vertex at the same place
  // is not the same vertex.
  corners.push_back(corners[5]);
  corners.back().rgba = 0xFFFFFFFF;
  std::vector<int> triangles;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const int a = 4 * j + i, b = a + 1, c = a + 5, d = a + 4;
      const bool first = i == 0 && j == 0;
      triangles.insert(triangles.end(), {a, d, first ? 16 : c, a, c, b});
    }
  }
  std::vector<SVertex> sent;
  for (int k : triangles) sent.push_back(corners[size_t(k)]);
  std::vector<SVertex> sentOneColour = sent;
  sentOneColour[2] = corners[5];
  auto floorPicture = [&](int way) {
    setUpScene();
    GXSetProjection(perspective, GX_PERSPECTIVE);
    GXSetZMode(1, GX_LEQUAL, 1);
    if (way == 0) draw(GX_TRIANGLES, sent);
    if (way == 3) draw(GX_TRIANGLES, sentOneColour);
    for (size_t t = 0; way == 1 && t < sent.size(); t += 3) draw(GX_TRIANGLES, {sent[t], sent[t + 1], sent[t + 2]});
    if (way == 2) {
      // Positions and colours by 8-bit index: their arrays in the console's memory.
      uint8_t* memory = bankMemory();
      for (size_t k = 0; k < corners.size(); ++k) {
        const float xyz[3] = {corners[k].x, corners[k].y, corners[k].z};
        for (int c = 0; c < 3; ++c) {
          uint32_t bits;
          memcpy(&bits, &xyz[c], 4);
          for (int b = 0; b < 4; ++b) memory[12 * k + 4 * size_t(c) + size_t(b)] = uint8_t(bits >> (24 - 8 * b));
        }
        for (int b = 0; b < 4; ++b) memory[256 + 4 * k + size_t(b)] = uint8_t(corners[k].rgba >> (24 - 8 * b));
      }
      GXClearVtxDesc();
      GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
      GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8);
      GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
      GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
      GXSetArray(GX_VA_POS, memory, 12);
      GXSetArray(GX_VA_CLR0, memory + 256, 4);
      alignas(32) uint8_t list[128] = {GX_TRIANGLES | GX_VTXFMT1, 0, static_cast<uint8_t>(triangles.size())};
      for (size_t k = 0; k < triangles.size(); ++k) list[3 + 2 * k] = list[4 + 2 * k] = uint8_t(triangles[k]);
      GXCallDisplayList(list, sizeof list);
    }
    return show().oRgb;
  };
  const std::vector<uint8_t> alone = floorPicture(1);
  // The floor reaches the bottom edge of the screen, and the white corner shows.
  const uint8_t* bottom = &alone[(size_t(kHeight - 2) * kWidth + kWidth / 2) * 3];
  EXPECT_NE(bottom[0] | bottom[1] << 8 | bottom[2] << 16, 0x282828);
  EXPECT_NE(floorPicture(3), alone) << "the corner in its first colour";
  EXPECT_EQ(floorPicture(0), alone) << "sent whole";
  EXPECT_EQ(floorPicture(2), alone) << "by index";
}

TEST_F(GXRasterTest, AnIndexPastTheMemoryOfItsArrayIsRefused) {
  uint8_t* memory = bankMemory();
  const uint8_t* lo = nullptr;
  const uint8_t* hi = nullptr;
  ASSERT_TRUE(OSHostBankOf(memory, &lo, &hi));
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  // An array whose last 64 bytes end the bank: index 400 is 4800 bytes on.
  GXSetArray(GX_VA_POS, hi - 64, 12);
  alignas(32) uint8_t list[32] = {GX_TRIANGLES | GX_VTXFMT1, 0, 3, 0x01, 0x90, 0, 1, 0, 2};
  GXCallDisplayList(list, sizeof list);
  ASSERT_EQ(s_rasterErrors.size(), 1u);
  EXPECT_NE(s_rasterErrors[0].find("index 400 reads outside"), std::string::npos) << s_rasterErrors[0];
  // An array in host memory the console could not see is refused the same way.
  alignas(32) static uint8_t host[64];
  GXSetArray(GX_VA_POS, host, 12);
  list[3] = list[4] = 0;
  GXCallDisplayList(list, sizeof list);
  EXPECT_EQ(s_rasterErrors.size(), 2u);
  s_rasterErrors.clear();
}

TEST_F(GXRasterTest, NaNAndHugeVerticesDrawWithoutFault) {
  loadPatternTexture(GX_TF_RGBA8, GX_LINEAR, GX_REPEAT);
  textureTimesColour();
  const float nan = std::nanf("");
  draw(GX_TRIANGLES, {{nan, 4, 0.5f, 0xFFFFFFFF, 0, 0}, {60, 8, 0.5f, 0xFFFFFFFF, 0, 0}, {20, 44, 0.5f, 0xFFFFFFFF, 0, 0}});
  draw(GX_TRIANGLES, {{4, 4, 0.5f, 0xFFFFFFFF, 1e30f, nan}, {1e30f, 8, 0.5f, 0xFFFFFFFF, -1e30f, 0},
                      {20, 44, nan, 0xFFFFFFFF, 0, 1e30f}});
  draw(GX_TRIANGLES, {{4, 4, 0.5f, 0xFFFFFFFF, 1e30f, nan}, {60, 8, 0.5f, 0xFFFFFFFF, -1e30f, 0},
                      {20, 44, 0.5f, 0xFFFFFFFF, nan, 1e30f}});
  const SGXPicture& p = show();
  EXPECT_EQ(p.nWidth, kWidth);
}

// Lit with normals that are not numbers, a channel's colour is not a number at every vertex:
// the pixels take it as 0, with the wide instructions as with the plain loops (here 0 plus
// the 100 of a register).
TEST_F(GXRasterTest, ALitColourThatIsNotANumberShadesAsZero) {
  GXLightObj light;
  memset(&light, 0, sizeof light);
  GXInitLightColor(&light, GXColor{255, 255, 255, 255});
  GXInitLightPos(&light, 0.0f, 0.0f, 100.0f);
  GXInitLightAttn(&light, 1, 0, 0, 1, 0, 0);
  GXLoadLightObjImm(&light, GX_LIGHT0);
  GXSetChanCtrl(GX_COLOR0A0, 1, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
  GXSetTevColor(GX_TEVREG0, GXColor{100, 100, 100, 255});
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_C0, GX_CC_ONE, GX_CC_RASC);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  const float nan = std::nanf("");
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide instructions" : "plain loops");
    gxraster::setWideInstructions(wide);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const float corners[4][2] = {{0, 0}, {64, 0}, {64, 48}, {0, 48}};
    for (int i = 0; i < 4; ++i) {
      GXPosition3f32(corners[i][0], corners[i][1], 0.5f);
      GXNormal3f32(nan, nan, nan);
      GXColor4u8(static_cast<uint8_t>(40 * i), 200, static_cast<uint8_t>(250 - 50 * i), 255);
    }
    GXEnd();
    for (int y = 1; y < 48; y += 7) {
      for (int x = 2; x < 64; x += 9) ASSERT_EQ(GXHostEfbColour(x, y) >> 8, 0x646464u) << x << "," << y;
    }
  }
  gxraster::setWideInstructions(true);
}

TEST_F(GXRasterTest, GXInitForgetsTheVertexDescriptors) {
  // The fixture left a texture coordinate in the descriptors; after GXInit a vertex of
  // position and colour alone draws as such.
  GXInit(s_rasterFifo, sizeof s_rasterFifo);
  setUpSceneState();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  const float corners[3][2] = {{0, 0}, {64, 0}, {0, 48}};
  for (const float* c : corners) {
    GXPosition3f32(c[0], c[1], 0.5f);
    GXColor4u8(10, 200, 30, 255);
  }
  GXEnd();
  EXPECT_EQ(pixel(show(), 4, 4), 0x0AC81Eu);
}

// Pictures ---------------------------------------------------------------------------------------

std::vector<char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(GXRasterTest, ShotsWriteEveryNthFrameTheSameEachRun) {
  char folder[] = "/tmp/gx-shots-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string dir = std::string(folder) + "/pictures";
  GXHostSetShots(dir.c_str(), 2);
  uint32_t first = GXHostPicturesTaken();
  for (int frame = 0; frame < 4; ++frame) {
    draw(GX_TRIANGLES, {{4, 4, 0.5f, 0xFF0000FF, 0, 0}, {60, 8, 0.5f, 0x00FF00FF, 0, 0}, {20, 44, 0.5f, 0x0000FFFF, 0, 0}});
    show();
  }
  GXHostSetShots(nullptr, 1);
  char name[64];
  std::vector<std::vector<char>> written;
  for (uint32_t n = first; n < first + 4; ++n) {
    snprintf(name, sizeof name, "/frame-%05u.png", n);
    std::vector<char> bytes = fileBytes(dir + name);
    EXPECT_EQ(bytes.empty(), n % 2 != 0) << name;
    if (!bytes.empty()) written.push_back(bytes);
    unlink((dir + name).c_str());
  }
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], written[1]);
  rmdir(dir.c_str());
  rmdir(folder);
}

// More frames than the writers hold at once, each of its own colour: every file, written by
// whichever writer took it, holds its own frame once the pictures are flushed.
TEST_F(GXRasterTest, ShotsInFlightEachLandWithTheirOwnFrame) {
  char folder[] = "/tmp/gx-shots-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  GXHostSetShots(folder, 1);
  const uint32_t first = GXHostPicturesTaken();
  const int frames = 11;
  for (int frame = 0; frame < frames; ++frame) {
    const uint32_t rgba = uint32_t(20 * frame + 5) << 24 | uint32_t(250 - 20 * frame) << 8 | 0xFF;
    draw(GX_TRIANGLES, {{4, 4, 0.5f, rgba, 0, 0}, {60, 8, 0.5f, rgba, 0, 0}, {20, 44, 0.5f, rgba, 0, 0}});
    show();
  }
  GXHostSetShots(nullptr, 1);
  for (int frame = 0; frame < frames; ++frame) {
    char name[64];
    snprintf(name, sizeof name, "/frame-%05u.png", first + uint32_t(frame));
    SGXPicture picture;
    std::string error;
    ASSERT_TRUE(GXHostReadPng((std::string(folder) + name).c_str(), picture, error)) << error;
    EXPECT_EQ(pixel(picture, 20, 10), uint32_t(20 * frame + 5) << 16 | uint32_t(250 - 20 * frame)) << name;
  }
  std::filesystem::remove_all(folder);
}

// The frames a run writes as it plays keep every pixel: a frame of triangles shaded across
// the screen from each channel's full value to nothing reads back from its file as the
// picture taken, at a size whose rows fit in one stored block of the file and at one whose
// rows take several, the blocks ending within rows.
TEST_F(GXRasterTest, AFrameWrittenAsTheRunPlaysReadsBackPixelForPixel) {
  char folder[] = "/tmp/gx-shots-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  GXHostSetShots(folder, 1);
  const int sizes[][2] = {{kWidth, kHeight}, {640, 480}};
  for (const int* size : sizes) {
    SCOPED_TRACE(size[0]);
    setUpScene(size[0], size[1]);
    const uint32_t frame = GXHostPicturesTaken();
    draw(GX_TRIANGLES, {{0, 0, 0.5f, 0xFF0000FF, 0, 0}, {640, 0, 0.5f, 0x00FF00FF, 0, 0}, {0, 480, 0.5f, 0x0000FFFF, 0, 0}});
    draw(GX_TRIANGLES, {{640, 0, 0.5f, 0xFFFFFFFF, 0, 0}, {640, 480, 0.5f, 0x000000FF, 0, 0}, {0, 480, 0.5f, 0x80FF20FF, 0, 0}});
    const SGXPicture taken = show();
    GXHostFlushPictures();
    char name[64];
    snprintf(name, sizeof name, "/frame-%05u.png", frame);
    SGXPicture written;
    std::string error;
    ASSERT_TRUE(GXHostReadPng((std::string(folder) + name).c_str(), written, error)) << error;
    EXPECT_EQ(written.nWidth, size[0]);
    EXPECT_EQ(written.nHeight, size[1]);
    EXPECT_TRUE(written.oRgb == taken.oRgb);
  }
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// A folder that cannot take the pictures is refused at once, and drawing stays as it was.
TEST_F(GXRasterTest, ShotsRefuseAFolderThatCannotTakeThem) {
  char folder[] = "/tmp/gx-shots-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/a-file";
  std::ofstream(file) << "x";
  for (const std::string& bad : {std::string("/dev/full"), file, std::string(folder) + "/no/such/folder"}) {
    GXHostSetDrawing(false);
    EXPECT_FALSE(GXHostSetShots(bad.c_str(), 1)) << bad;
    EXPECT_FALSE(GXHostDrawing()) << bad;
  }
  EXPECT_TRUE(GXHostSetShots(folder, 1));
  EXPECT_TRUE(GXHostSetShots(nullptr, 1));
  unlink(file.c_str());
  rmdir(folder);
}

// A picture the host cannot take (a full disc: here the frame's file is /dev/full) ends the
// run with the file and the host's reason, and leaves no file in its place; so does a
// folder gone from under the run.
TEST_F(GXRasterTest, APictureTheHostCannotTakeEndsTheRun) {
  struct SCase {
    bool bFull;
    const char* szReason;
  } cases[] = {{true, "No space left on device"}, {false, "No such file or directory"}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szReason);
    char folder[] = "/tmp/gx-full-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string expected = std::string("host option --shots=") + folder +
                                 ": needs a folder that exists or can be made, and can be written: cannot write " +
                                 folder + "/frame-[0-9]+\\.png: " + c.szReason;
    EXPECT_EXIT(
        {
          GXHostSetShots(folder, 1);
          char name[64];
          snprintf(name, sizeof name, "/frame-%05u.png", GXHostPicturesTaken());
          if (c.bFull) symlink("/dev/full", (std::string(folder) + name).c_str());
          else rmdir(folder);
          draw(GX_TRIANGLES, {{4, 4, 0.5f, 0xFF0000FF, 0, 0}, {60, 8, 0.5f, 0x00FF00FF, 0, 0}, {20, 44, 0.5f, 0x0000FFFF, 0, 0}});
          show();
          GXHostFinishWrites();
        },
        testing::ExitedWithCode(2), expected);
    EXPECT_TRUE(!c.bFull || std::filesystem::is_empty(folder)) << "no file where a picture failed";
    std::filesystem::remove_all(folder);
  }
}

// With --shot-every, a frame whose picture is left out is not filled when the copy's clear
// wipes all it drew; what a later frame sees of it is filled: the pixels a copy leaves
// uncleared, and a texture copy.
TEST_F(GXRasterTest, AFrameThePicturesLeaveOutIsFilledOnlyWhereALaterFrameSeesIt) {
  char folder[] = "/tmp/gx-left-out-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = std::string(folder) + "/pictures";
  GXHostSetShots(dir.c_str(), 2);
  if (GXHostPicturesTaken() % 2 != 0) show();  // the next picture is kept
  auto triangle = [](uint32_t rgba) {
    draw(GX_TRIANGLES, {{4, 4, 0.5f, rgba, 0, 0}, {60, 8, 0.5f, rgba, 0, 0}, {20, 44, 0.5f, rgba, 0, 0}});
  };
  const uint64_t before = gxraster::trianglesFilled();
  for (int frame = 0; frame < 4; ++frame) {
    triangle(0xFF0000FF);
    show();
  }
  EXPECT_EQ(gxraster::trianglesFilled() - before, 2u);
  show();
  // Left out, not cleared: the next frame, kept, shows the triangle under its own.
  triangle(0x00FF00FF);
  GXCopyDisp(s_rasterFrameBuffer, 0);
  rect(40, 30, 64, 48, 0.5f, 0x0000FFFF);
  const SGXPicture& kept = show();
  EXPECT_EQ(pixel(kept, 20, 10), 0x00FF00u);
  EXPECT_EQ(pixel(kept, 50, 40), 0x0000FFu);
  // Left out, its texture copy sampled by the next frame, kept.
  alignas(32) static uint8_t target[32 * 32 * 4];
  triangle(0xFFFF00FF);
  GXSetTexCopySrc(0, 0, 32, 32);
  GXSetTexCopyDst(32, 32, GX_TF_RGBA8, 0);
  GXCopyTex(target, 1);
  show();
  sampleNearest(target, 32, 32, GX_TF_RGBA8);
  rect(32, 8, 64, 40, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);
  EXPECT_EQ(pixel(show(), 40, 12), 0xFFFF00u);
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// A frame whose picture is left out and whose display copy does not clear is filled only
// where something reads it: a draw done asks for nothing, and the next frame's first draw,
// which writes over every pixel of whole tiles, lets go of what it hides there. A texture
// copy it makes waits too: once a kept draw samples the copy, the tiles it read are filled
// as they were when it was made, and no others; a copy that a later copy to the same place
// took over before any kept draw sampled it is never filled. The screen is two tiles of 64
// by 32; the counts are the fill's own.
TEST_F(GXRasterTest, ALeftOutFrameIsFilledOnlyWhereATextureCopyReadsIt) {
  char folder[] = "/tmp/gx-unread-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 64);
  GXHostSetShots((std::string(folder) + "/pictures").c_str(), 2);
  if (GXHostPicturesTaken() % 2 == 0) show();  // the next picture is left out
  auto pixelsFilled = [] {
    gxraster::flushFill();
    return gxraster::fillCounts().nPixels;
  };
  alignas(32) static uint8_t target[32 * 32 * 4];
  struct SCase {
    const char* szWhat;
    bool bCopied;
    bool bCopiedOver;         // the bottom tile then copied to the same place
    uint64_t nCopyPixels;     // filled for the copies, by the kept frame: each tile's triangle read
    uint32_t nSampledRgb;     // what the kept frame samples of the copy
  };
  // Each triangle lies within one tile: 28 pixels by the fill rule.
  const SCase cases[] = {
      {"read by nothing", false, false, 0, 0x000000},
      {"its top tile copied", true, false, 28, 0xFF0000},
      {"its top tile copied, then its bottom tile to the same place", true, true, 28, 0x282828},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    memset(target, 0, sizeof target);
    DCFlushRange(target, sizeof target);
    const uint64_t before = pixelsFilled();
    const uint64_t letGo = gxraster::deferredCopiesLetGo();
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    passColour(GX_TEVSTAGE0);
    // Blended (to the same colours), so that the kept frame's quad alone writes over them.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    draw(GX_TRIANGLES,
         {{0, 0, 0.5f, 0xFF0000FF, 0, 0}, {8, 0, 0.5f, 0xFF0000FF, 0, 0}, {0, 8, 0.5f, 0xFF0000FF, 0, 0}});
    draw(GX_TRIANGLES, {{0, 40, 0.5f, 0x00FF00FF, 0, 0}, {8, 40, 0.5f, 0x00FF00FF, 0, 0}, {0, 48, 0.5f, 0x00FF00FF, 0, 0}});
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    if (c.bCopied) {
      GXSetTexCopySrc(0, 0, 32, 32);
      GXSetTexCopyDst(32, 32, GX_TF_RGBA8, 0);
      GXCopyTex(target, 0);
    }
    if (c.bCopiedOver) {
      GXSetTexCopySrc(0, 32, 32, 32);
      GXCopyTex(target, 0);
    }
    GXCopyDisp(s_rasterFrameBuffer, 0);
    GXDrawDone();
    EXPECT_EQ(gxraster::fillCounts().nPixels - before, 0u);
    // The kept frame: a quad over both tiles, then the copy sampled over the top left.
    const uint64_t keptBefore = gxraster::fillCounts().nPixels;
    rect(0, 0, 64, 64, 0.5f, 0x0000FFFF);
    sampleNearest(target, 32, 32, GX_TF_RGBA8);
    rect(0, 0, 32, 32, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);
    const SGXPicture& kept = show();
    EXPECT_EQ(gxraster::fillCounts().nPixels - keptBefore, 64u * 64u + 32u * 32u + c.nCopyPixels);
    EXPECT_EQ(pixel(kept, 1, 1), c.nSampledRgb);
    EXPECT_EQ(pixel(kept, 1, 41), 0x0000FFu);
    EXPECT_EQ(gxraster::deferredCopiesLetGo() - letGo, c.bCopiedOver ? 1u : 0u);
    EXPECT_EQ(gxraster::deferredCopies(), 0);
  }
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// A left-out frame whose copies chain through one texture, each run over the tile drawn from
// the copy made before it (as render-to-texture passes that save and restore the tile do): a
// copy reads only what was drawn after the last run that covered its tile before it was made,
// though later runs cover the tile while it waits. What was drawn before that run is never
// filled; the kept picture, which shows the tile, fills the runs down the chain.
TEST_F(GXRasterTest, AChainOfCopiesFillsOnlyWhatEachReadsSinceTheRunBeforeIt) {
  char folder[] = "/tmp/gx-chain-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 64);
  GXHostSetShots((std::string(folder) + "/pictures").c_str(), 2);
  if (GXHostPicturesTaken() % 2 == 0) show();  // the next picture is left out
  alignas(32) static uint8_t target[32 * 32 * 4];
  memset(target, 0, sizeof target);
  DCFlushRange(target, sizeof target);
  gxraster::flushFill();
  const uint64_t before = gxraster::fillCounts().nPixels;
  rect(0, 0, 64, 32, 0.5f, 0x00FF00FF);
  for (int run = 0; run < 2; ++run) {
    GXSetTexCopySrc(0, 0, 32, 32);
    GXSetTexCopyDst(32, 32, GX_TF_RGBA8, 0);
    GXCopyTex(target, 0);
    // Hidden by the run that follows it: 28 pixels, never filled. (Blended, to the same
    // colours, so that it starts no run itself.)
    GXSetNumTexGens(0);
    passColour(GX_TEVSTAGE0);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    draw(GX_TRIANGLES,
         {{0, 0, 0.5f, 0xFF0000FF, 0, 0}, {8, 0, 0.5f, 0xFF0000FF, 0, 0}, {0, 8, 0.5f, 0xFF0000FF, 0, 0}});
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    sampleNearest(target, 32, 32, GX_TF_RGBA8);
    rect(0, 0, 64, 32, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);
  }
  GXCopyDisp(s_rasterFrameBuffer, 0);
  GXDrawDone();
  EXPECT_EQ(gxraster::fillCounts().nPixels - before, 0u);
  GXSetNumTexGens(0);
  passColour(GX_TEVSTAGE0);
  const SGXPicture& kept = show();
  EXPECT_EQ(gxraster::fillCounts().nPixels - before, 3u * 64u * 32u);
  EXPECT_EQ(pixel(kept, 1, 1), 0x00FF00u);
  EXPECT_EQ(pixel(kept, 50, 20), 0x00FF00u);
  EXPECT_EQ(gxraster::deferredCopies(), 0);
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// Drawing turned off, the caller may let go of a copy's memory: a left-out frame's copy, still
// waiting for a draw to sample it, has written it by then.
TEST_F(GXRasterTest, TurningDrawingOffWritesTheCopiesStillWaiting) {
  char folder[] = "/tmp/gx-drawing-off-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 64);
  GXHostSetShots((std::string(folder) + "/pictures").c_str(), 2);
  if (GXHostPicturesTaken() % 2 == 0) show();  // the next picture is left out
  alignas(32) static uint8_t target[32 * 32 * 2];
  memset(target, 0, sizeof target);
  DCFlushRange(target, sizeof target);
  rect(0, 0, 32, 32, 0.5f, 0xFF0000FF);
  GXSetTexCopySrc(0, 0, 32, 32);
  GXSetTexCopyDst(32, 32, GX_TF_RGB565, 0);
  GXCopyTex(target, 0);
  GXHostSetDrawing(false);
  EXPECT_EQ(gxraster::deferredCopies(), 0);
  // Red in RGB565, big-endian, at every texel.
  EXPECT_EQ(target[0], 0xF8);
  EXPECT_EQ(target[1], 0x00);
  EXPECT_EQ(target[sizeof target - 2], 0xF8);
  GXHostSetDrawing(true);
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// A left-out frame waits as drawn; once the next frame has written over every pixel of it,
// it is let go of unmade, but for a copy of it that the next frame samples, which is made.
// Where the next frame blends over it, it is drawn. Either way the kept picture is the one a
// run that keeps every picture shows.
TEST_F(GXRasterTest, ALeftOutFrameTheNextWritesOverIsLetGoOfUnmade) {
  char folder[] = "/tmp/gx-captured-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 64);
  enum ENext { eWritesOver, eBlendsOver, eSamplesItsCopy };
  struct SCase {
    const char* szWhat;
    ENext eNext;
    uint64_t nLetGo;  // times the frames before one were let go of
  };
  const SCase cases[] = {
      {"samples its copy", eSamplesItsCopy, 1},
      {"writes over", eWritesOver, 1},
      {"blends over", eBlendsOver, 0},
  };
  alignas(32) static uint8_t target[32 * 32 * 4];
  auto frames = [&](const SCase& c) {
    // The left-out frame: orange in the top left block, copied.
    rect(0, 0, 32, 32, 0.5f, 0xE0701CFF);
    copyTopLeftBlock(target);
    GXCopyDisp(s_rasterFrameBuffer, 0);
    // The next, kept: blue over the whole screen, and the copy in the bottom right block.
    if (c.eNext == eBlendsOver) GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
    rect(0, 0, 64, 64, 0.5f, 0x0000FFFF);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    if (c.eNext == eSamplesItsCopy) drawCopyInBottomRight(target);
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    // Left out first: no copy of the same memory made before it holds the texels it needs.
    const uint64_t letGo = gxraster::capturedFramesLetGo();
    const auto leftOut = playLeftOut(folder, 2, [&] { frames(c); });
    EXPECT_EQ(gxraster::capturedFramesLetGo() - letGo, c.nLetGo);
    const auto everyPicture = playLeftOut(folder, 1, [&] { frames(c); });
    EXPECT_TRUE(leftOut.first == everyPicture.first) << "the kept picture is not the one every picture shows";
  }
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// A left-out frame's copy is made again by the next frame, which is left out too: first its
// top half (a smaller copy into the same memory), then whole. Where the next frame samples
// only the half made again in between, the first frame is let go of unmade; where it samples
// the copy whole first, the copy is made, with the block it reads. A texture map left loaded
// over that memory but sampled by no stage changes nothing.
TEST_F(GXRasterTest, ALeftOutCopyMadeAgainBeforeItIsSampledIsNotMade) {
  char folder[] = "/tmp/gx-made-again-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 64);
  enum ENext { eSamplesTheHalfMadeAgain, eSamplesItWholeFirst, eLeavesAMapLoadedOverIt };
  struct SCase {
    const char* szWhat;
    ENext eNext;
    // Filled for the kept picture and the left-out frames before it: the grey, the tiles of
    // the block the last copy reads, and where the first frame's copy is made, its block.
    uint64_t nPixels;
  };
  const SCase cases[] = {
      {"samples the half made again", eSamplesTheHalfMadeAgain, 64 * 64 + 64 * 32},
      {"samples it whole first", eSamplesItWholeFirst, 64 * 64 + 64 * 32 + 32 * 32},
      {"leaves a map loaded over it", eLeavesAMapLoadedOverIt, 64 * 64 + 64 * 32},
  };
  alignas(32) static uint8_t target[32 * 32 * 4];
  auto frames = [&](const SCase& c) {
    // The first left-out frame: orange in the top left block, copied.
    rect(0, 0, 32, 32, 0.5f, 0xE0701CFF);
    copyTopLeftBlock(target);
    GXCopyDisp(s_rasterFrameBuffer, 0);
    // The next: blue over the whole screen, and its block copied again, first the top half,
    // then whole, over what the copies before it write (no draw done comes between them).
    rect(0, 0, 64, 64, 0.5f, 0x0000FFFF);
    if (c.eNext == eSamplesItWholeFirst) drawCopyInBottomRight(target);
    copyTopLeft(target, 32, 16);
    if (c.eNext == eSamplesTheHalfMadeAgain) {
      sampleNearest(target, 32, 16, GX_TF_RGBA8);
      rect(32, 32, 64, 48, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);
    }
    if (c.eNext == eLeavesAMapLoadedOverIt) sampleNearest(target, 32, 32, GX_TF_RGBA8);
    passColour(GX_TEVSTAGE0);
    GXSetNumTexGens(0);
    rect(0, 48, 32, 64, 0.5f, 0x00FF00FF);
    copyTopLeft(target, 32, 32);
    GXCopyDisp(s_rasterFrameBuffer, 0);
    // The kept one: grey over the whole screen.
    rect(0, 0, 64, 64, 0.5f, 0x808080FF);
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    const uint64_t letGo = gxraster::capturedFramesLetGo();
    expectLeftOutFills(folder, 3, [&] { frames(c); }, c.nPixels);
    EXPECT_EQ(gxraster::capturedFramesLetGo() - letGo, 2u);
  }
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// A left-out frame's copy still waits at its draw done, when its memory becomes the game's
// again; the next frame's picture then runs it. The game may have freed that memory by then,
// or handed it to an owner who wrote what it held at the draw done (zeros): the copy touches
// neither. Where the memory is still the texture, the frame after samples the copy and finds
// its bytes in memory, unless the game wrote it since.
TEST_F(GXRasterTest, ACopyRunAfterItsDrawDoneLeavesMemoryTheGameTookBack) {
  char folder[] = "/tmp/gx-owed-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 64);
  GXHostSetShots((std::string(folder) + "/pictures").c_str(), 2);
  enum EOwner { eFreed, eZeroedByAnother, eStillTheTexture, eWrittenByTheGame };
  struct SCase {
    const char* szWhat;
    EOwner eOwner;
    uint8_t nFirstByte;   // of the memory once the copy has run (and been sampled)
    uint32_t nSampledRgb;  // where the frame after samples it (still the texture)
  };
  const SCase cases[] = {
      {"freed", eFreed, 0, 0},
      {"zeroed by another owner", eZeroedByAnother, 0x00, 0},
      {"still the texture", eStillTheTexture, 0xF8, 0xFF0000},
      {"written by the game", eWrittenByTheGame, 0x07, 0x00E339},
  };
  const size_t bytes = 32 * 32 * 2;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    if (GXHostPicturesTaken() % 2 == 0) show();  // the next picture is left out
    uint8_t* target = static_cast<uint8_t*>(std::aligned_alloc(32, bytes));
    ASSERT_NE(target, nullptr);
    memset(target, 0, bytes);
    DCFlushRange(target, bytes);
    GXSetNumTexGens(0);
    passColour(GX_TEVSTAGE0);
    rect(0, 0, 32, 32, 0.5f, 0xFF0000FF);
    GXSetTexCopySrc(0, 0, 32, 32);
    GXSetTexCopyDst(32, 32, GX_TF_RGB565, 0);
    GXCopyTex(target, 0);
    GXCopyDisp(s_rasterFrameBuffer, 0);  // no clear, which would run the copy
    GXDrawDone();
    ASSERT_EQ(gxraster::deferredCopies() + gxraster::capturedCopies(), 1);
    if (c.eOwner == eFreed) std::free(target);
    if (c.eOwner == eZeroedByAnother) memset(target, 0, bytes);
    if (c.eOwner == eWrittenByTheGame) memset(target, 0x07, bytes);  // RGB565 0x0707
    rect(0, 0, 64, 64, 0.5f, 0x0000FFFF);
    show();  // kept: the copy runs
    GXDrawDone();
    EXPECT_EQ(gxraster::deferredCopies(), 0);
    if (c.eOwner == eFreed) continue;
    if (c.eOwner != eZeroedByAnother) {
      show();  // left out
      GXDrawDone();
      sampleNearest(target, 32, 32, GX_TF_RGB565);
      rect(0, 0, 32, 32, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);
      EXPECT_EQ(pixel(show(), 1, 1), c.nSampledRgb);
    }
    gxraster::settleFill();
    EXPECT_EQ(target[0], c.nFirstByte);
    EXPECT_EQ(target[bytes - 2], c.nFirstByte);
    std::free(target);
  }
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// A left-out frame copies into the same memory twice, sampling the first copy in between, so
// that at its draw done only the second still writes that memory; the game then writes it.
// When the next frame's picture runs the copies, neither touches what the game wrote.
TEST_F(GXRasterTest, ACopyWrittenOverBeforeItsDrawDoneLeavesMemoryTheGameWroteSince) {
  char folder[] = "/tmp/gx-owed-twice-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 64);
  GXHostSetShots((std::string(folder) + "/pictures").c_str(), 2);
  if (GXHostPicturesTaken() % 2 == 0) show();  // the next picture is left out
  const size_t bytes = 32 * 32 * 2;
  uint8_t* target = static_cast<uint8_t*>(std::aligned_alloc(32, bytes));
  ASSERT_NE(target, nullptr);
  memset(target, 0, bytes);
  DCFlushRange(target, bytes);
  GXSetTexCopySrc(0, 0, 32, 32);
  GXSetTexCopyDst(32, 32, GX_TF_RGB565, 0);
  GXSetNumTexGens(0);
  passColour(GX_TEVSTAGE0);
  rect(0, 0, 32, 32, 0.5f, 0xFF0000FF);
  GXCopyTex(target, 0);
  sampleNearest(target, 32, 32, GX_TF_RGB565);
  rect(0, 0, 32, 32, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);
  GXCopyTex(target, 0);
  GXCopyDisp(s_rasterFrameBuffer, 0);  // no clear, which would run the copies
  GXDrawDone();
  memset(target, 0x07, bytes);
  GXSetNumTexGens(0);
  passColour(GX_TEVSTAGE0);
  rect(0, 0, 64, 64, 0.5f, 0x0000FFFF);
  show();  // kept: the copies run
  GXDrawDone();
  gxraster::settleFill();
  EXPECT_EQ(target[0], 0x07);
  EXPECT_EQ(target[bytes - 1], 0x07);
  std::free(target);
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// A user that never clears the frame buffer and blends onto it sees the same pictures however
// many users drew before it in this process: GXInit leaves the buffer as a new process finds
// it.
TEST_F(GXRasterTest, EachRunFromGXInitDrawsTheSamePicture) {
  uint32_t first = 0;
  for (int run = 0; run < 3; ++run) {
    GXInit(s_rasterFifo, sizeof s_rasterFifo);
    setUpScene(64, 64, false);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
    rect(0, 0, 32, 32, 0.5f, 0x60402080);
    GXCopyDisp(s_rasterFrameBuffer, 0);
    const uint32_t seen = pixel(GXHostLastPicture(), 8, 8);
    if (run == 0) first = seen;
    EXPECT_EQ(seen, first) << "run " << run;
  }
  GXInit(s_rasterFifo, sizeof s_rasterFifo);
  setUpScene();
}

// A run that copies no frame has shown no picture: it does not read the last run's.
TEST_F(GXRasterTest, ARunThatCopiesNoFrameShowsNoPictureOfTheRunBefore) {
  rect(0, 0, 32, 32, 0.5f, 0x60402080);
  GXCopyDisp(s_rasterFrameBuffer, 0);
  ASSERT_GT(GXHostLastPicture().nWidth, 0);
  GXInit(s_rasterFifo, sizeof s_rasterFifo);
  const SGXPicture& picture = GXHostLastPicture();
  EXPECT_EQ(picture.nWidth, 0);
  EXPECT_EQ(picture.nHeight, 0);
  EXPECT_TRUE(picture.oRgb.empty());
  setUpScene();
}

// The frame after a left-out one clears the depth with a quad that writes no colour, then
// paints the top tile with a quad: where the quad passes the cleared depth at every pixel,
// what the left-out frame drew there is never filled; where it lies behind it, it paints
// nothing, and the left-out frame's triangle is filled and seen.
TEST_F(GXRasterTest, ALeftOutFrameHiddenByADepthClearAndAPaintedTileIsNotFilled) {
  char folder[] = "/tmp/gx-depth-clear-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 64);
  GXHostSetShots((std::string(folder) + "/pictures").c_str(), 2);
  if (GXHostPicturesTaken() % 2 == 0) show();  // the next picture is left out
  auto pixelsFilled = [] {
    gxraster::flushFill();
    return gxraster::fillCounts().nPixels;
  };
  struct SCase {
    const char* szWhat;
    float fPaintZ;
    uint64_t nLeftOutPixels;  // of the left-out frame's triangle, filled for the kept picture
    uint32_t nRgb;            // seen at the triangle
  };
  const SCase cases[] = {
      {"painted in front of the cleared depth", 0.1f, 0, 0x0000FF},
      {"painted behind it", 0.9f, 28, 0xFF0000},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    const uint64_t before = pixelsFilled();
    GXSetZMode(1, GX_LEQUAL, 1);
    draw(GX_TRIANGLES,
         {{0, 0, 0.5f, 0xFF0000FF, 0, 0}, {8, 0, 0.5f, 0xFF0000FF, 0, 0}, {0, 8, 0.5f, 0xFF0000FF, 0, 0}});
    GXCopyDisp(s_rasterFrameBuffer, 0);
    GXDrawDone();
    GXSetColorUpdate(0);
    GXSetAlphaUpdate(0);
    GXSetZMode(1, GX_ALWAYS, 1);
    rect(0, 0, 64, 32, 0.5f, 0x000000FF);
    GXSetColorUpdate(1);
    GXSetAlphaUpdate(1);
    GXSetZMode(1, GX_LEQUAL, 1);
    rect(0, 0, 64, 32, c.fPaintZ, 0x0000FFFF);
    const SGXPicture& kept = show();
    EXPECT_EQ(gxraster::fillCounts().nPixels - before, 2u * 64u * 32u + c.nLeftOutPixels);
    EXPECT_EQ(pixel(kept, 1, 1), c.nRgb);
    EXPECT_EQ(pixel(kept, 30, 20), c.nLeftOutPixels == 0 ? 0x0000FFu : 0x282828u);
  }
  GXSetZMode(0, GX_ALWAYS, 0);
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// The frame after a left-out one draws over the screen: what it does there decides whether the
// left-out frame's triangle (red, in front, 28 pixels in the top tile) is ever filled. After a
// quad that writes every pixel's depth and no colour, a quad blended as usual at alpha 255 at
// every pixel writes its own colour whatever lay under it, so the triangle is never filled;
// one blended at 254, a quad that tests the depth the frame before left, or a texture copy
// made before the screen is painted reads what the triangle drew, and it is filled as drawn:
// the kept picture is the one a run that keeps every picture shows. The counts are the fill's
// own.
TEST_F(GXRasterTest, ALeftOutFrameIsFilledOnlyWhereTheNextFrameReadsWhatItDrew) {
  char folder[] = "/tmp/gx-next-reads-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 64);
  alignas(32) static uint8_t target[32 * 32 * 4];
  enum ENext { eBlended, eDepthTested, eCopied };
  struct SCase {
    const char* szWhat;
    ENext eNext;
    uint32_t nAlpha;          // of the quad blended over the screen
    uint64_t nNextPixels;     // the next frame fills of its own
    uint64_t nLeftOutPixels;  // of the left-out frame's triangle, filled as well
  };
  const SCase cases[] = {
      {"a quad blended at alpha 255 over the screen", eBlended, 255, 2 * 64 * 64, 0},
      {"a quad blended at alpha 254 over the screen", eBlended, 254, 2 * 64 * 64, 28},
      {"a quad that writes no depth, one that tests it, then the depth written everywhere", eDepthTested, 255,
       3 * 64 * 64, 28},
      {"a texture copy of the top left before the quad, sampled after it", eCopied, 255, 2 * 64 * 64 + 32 * 32, 28},
  };
  // The two frames, the first's picture left out or not.
  auto frames = [&](const SCase& c) {
    GXSetZMode(1, GX_ALWAYS, 1);
    draw(GX_TRIANGLES, {{0, 0, 0.1f, 0xFF0000FF, 0, 0}, {8, 0, 0.1f, 0xFF0000FF, 0, 0}, {0, 8, 0.1f, 0xFF0000FF, 0, 0}});
    GXCopyDisp(s_rasterFrameBuffer, 0);
    GXDrawDone();
    if (c.eNext == eDepthTested) {
      // Black over the screen, the depth untouched: the next quad finds it as the frame before left it.
      GXSetZMode(0, GX_ALWAYS, 0);
      rect(0, 0, 64, 64, 0.5f, 0x000000FF);
      GXSetZMode(1, GX_LEQUAL, 0);
    } else {
      GXSetColorUpdate(0);
      rect(0, 0, 64, 64, 1.0f, 0x000000FF);
      GXSetColorUpdate(1);
      GXSetZMode(0, GX_ALWAYS, 0);
    }
    if (c.eNext == eCopied) {
      memset(target, 0, sizeof target);
      DCFlushRange(target, sizeof target);
      GXSetTexCopySrc(0, 0, 32, 32);
      GXSetTexCopyDst(32, 32, GX_TF_RGBA8, 0);
      GXCopyTex(target, 0);
    }
    // Blue, a little red towards one corner (the colour changes across the quad, its alpha not).
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    draw(GX_QUADS, {{0, 0, 0.5f, 0x0000FF00u | c.nAlpha, 0, 0}, {64, 0, 0.5f, 0x0000FF00u | c.nAlpha, 0, 0},
                    {64, 64, 0.5f, 0x4000FF00u | c.nAlpha, 0, 0}, {0, 64, 0.5f, 0x0000FF00u | c.nAlpha, 0, 0}});
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    GXSetZMode(0, GX_ALWAYS, 0);
    if (c.eNext == eDepthTested) {
      // What the quad found is all that is left of the depth the frame before left.
      GXSetColorUpdate(0);
      GXSetZMode(1, GX_ALWAYS, 1);
      rect(0, 0, 64, 64, 1.0f, 0x000000FF);
      GXSetColorUpdate(1);
      GXSetZMode(0, GX_ALWAYS, 0);
    }
    if (c.eNext == eCopied) {
      drawCopyInBottomRight(target);
    }
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    expectLeftOutFills(folder, 2, [&] { frames(c); }, c.nNextPixels + c.nLeftOutPixels);
  }
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// In a left-out frame, a quad blended as usual over a tile hides what lay under it from a
// texture copy made after it where its shaded alpha is 255 at every pixel (its colour changing
// across it): the triangle drawn before it (red, 28 pixels) is never filled. At an alpha of
// 254 the copy reads the triangle through the quad, and it is filled, even where the same draw
// has just drawn a triangle at 255 (over the bottom tile, hidden by the next frame). The same
// where the quad is drawn in front of a clear of the depth (a quad that writes nothing else),
// testing the depth: it then paints over the clear, and what lay under the clear is hidden.
// Either way the kept picture, which samples the copy, is the one a run that keeps every
// picture shows; the counts are the fill's own.
TEST_F(GXRasterTest, AnOpaqueBlendHidesWhatLayUnderItFromALeftOutFramesCopy) {
  char folder[] = "/tmp/gx-opaque-blend-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 64);
  alignas(32) static uint8_t target[32 * 32 * 4];
  struct SCase {
    uint32_t nAlpha;          // of the quad blended over the top tile
    bool bOpaqueFirst;        // the draw's first triangle is one at 255 over the bottom tile
    bool bOverDepthClear;     // the quad is drawn in front of a clear of the depth
    uint64_t nLeftOutPixels;  // filled for the copy: the quads', and the triangle's where it is read
  };
  const SCase cases[] = {{255, false, false, 64 * 32},
                         {254, false, false, 64 * 32 + 28},
                         {254, true, false, 64 * 32 + 28},
                         {255, false, true, 2 * 64 * 32},
                         {254, false, true, 2 * 64 * 32 + 28}};
  // The two frames, the first's picture left out or not.
  auto frames = [&](const SCase& c) {
    // Blended (to the same colours), so that it starts no run itself.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    draw(GX_TRIANGLES,
         {{0, 0, 0.5f, 0xFF0000FF, 0, 0}, {8, 0, 0.5f, 0xFF0000FF, 0, 0}, {0, 8, 0.5f, 0xFF0000FF, 0, 0}});
    if (c.bOverDepthClear) {
      GXSetColorUpdate(0);
      GXSetAlphaUpdate(0);
      GXSetZMode(1, GX_ALWAYS, 1);
      rect(0, 0, 64, 32, 0.9f, 0x000000FF);
      GXSetColorUpdate(1);
      GXSetAlphaUpdate(1);
      GXSetZMode(1, GX_LEQUAL, 0);
    }
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    std::vector<SVertex> vertices;
    if (c.bOpaqueFirst) {
      vertices = {{0, 40, 0.5f, 0xFFFF00FF, 0, 0}, {8, 40, 0.5f, 0xFFFF00FF, 0, 0}, {0, 48, 0.5f, 0xFFFF00FF, 0, 0}};
    }
    const SVertex corner = {0, 0, 0.5f, 0x0000FF00u | c.nAlpha, 0, 0};
    const SVertex across = {64, 32, 0.5f, 0x4000FF00u | c.nAlpha, 0, 0};
    vertices.insert(vertices.end(), {corner, {64, 0, 0.5f, 0x0000FF00u | c.nAlpha, 0, 0}, across, corner, across,
                                     {0, 32, 0.5f, 0x0000FF00u | c.nAlpha, 0, 0}});
    draw(GX_TRIANGLES, vertices);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    GXSetZMode(0, GX_ALWAYS, 0);
    copyTopLeftBlock(target);
    GXCopyDisp(s_rasterFrameBuffer, 0);
    GXDrawDone();
    rect(0, 0, 64, 64, 0.5f, 0x0000FFFF);
    sampleNearest(target, 32, 32, GX_TF_RGBA8);
    rect(0, 0, 32, 32, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);
    GXSetNumTexGens(0);
    passColour(GX_TEVSTAGE0);
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nAlpha << (c.bOpaqueFirst ? " after one at 255" : "")
                                    << (c.bOverDepthClear ? " over a clear of the depth" : ""));
    expectLeftOutFills(folder, 2, [&] { frames(c); }, c.nLeftOutPixels + 64u * 64u + 32u * 32u);
  }
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// Two frames left out, then one kept; the screen three tiles of 64 by 32 down. The first
// draws a triangle (28 pixels) in the top tile and one in the bottom tile. The second copies
// the top-left corner first, reading what the first left there, and samples the copy over the
// bottom tile, writing it all. The copy reads the top tile as drawn, whose earlier triangle is
// kept for it; so the bottom tile's quad is known whatever the first frame drew there, and its
// triangle is never filled. (Both triangles and the quad blend to the same colours, so that
// none of them starts a run that covers a tile.) The kept picture is the one a run that keeps
// every picture shows.
TEST_F(GXRasterTest, ACopyThatReadsAnEarlierFramesTileLeavesWhatSamplesItKnownElsewhere) {
  char folder[] = "/tmp/gx-copy-known-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 96);
  alignas(32) static uint8_t target[32 * 32 * 4];
  auto triangle = [](float y, uint32_t rgba) {
    draw(GX_TRIANGLES, {{0, y, 0.5f, rgba, 0, 0}, {8, y, 0.5f, rgba, 0, 0}, {0, y + 8, 0.5f, rgba, 0, 0}});
  };
  // The three frames, the first two's pictures left out or not.
  auto frames = [&] {
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    triangle(0, 0xFF0000FF);
    triangle(64, 0x00FF00FF);
    GXCopyDisp(s_rasterFrameBuffer, 0);
    GXDrawDone();
    copyTopLeftBlock(target);
    sampleNearest(target, 32, 32, GX_TF_RGBA8);
    rect(0, 64, 64, 96, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);
    GXSetNumTexGens(0);
    passColour(GX_TEVSTAGE0);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    GXCopyDisp(s_rasterFrameBuffer, 0);
    GXDrawDone();
  };
  const auto everyPicture = expectLeftOutFills(folder, 3, frames, 28u + 64u * 32u);
  EXPECT_EQ(everyPicture.second, 2u * 28u + 64u * 32u);
  // The copy's red, sampled at the bottom tile's corner.
  ASSERT_EQ(everyPicture.first.size(), size_t(64 * 96 * 3));
  const uint8_t* corner = &everyPicture.first[(65 * 64 + 1) * 3];
  EXPECT_EQ(uint32_t(corner[0]) << 16 | uint32_t(corner[1]) << 8 | corner[2], 0xFF0000u);
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// Two frames left out, then one kept, over the top tile of 64 by 32. The second frame blends a
// quad over the tile (to its own colours, so that it starts no run that covers the tile) and
// then clears the depth with a quad that writes nothing else; its end lets go of what the
// first drew under the blended quad. The kept frame paints the tile in front of the cleared
// depth: the blended quad is never filled, the clear of the depth having outlasted that
// letting go. The kept picture is the one a run that keeps every picture shows.
TEST_F(GXRasterTest, ADepthClearAtALeftOutFramesEndHidesItFromTheNextFramesPaint) {
  char folder[] = "/tmp/gx-clear-outlasts-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 64);
  // The three frames, the first two's pictures left out or not.
  auto frames = [&] {
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    draw(GX_TRIANGLES,
         {{0, 0, 0.5f, 0xFF0000FF, 0, 0}, {8, 0, 0.5f, 0xFF0000FF, 0, 0}, {0, 8, 0.5f, 0xFF0000FF, 0, 0}});
    GXCopyDisp(s_rasterFrameBuffer, 0);
    GXDrawDone();
    rect(0, 0, 64, 32, 0.5f, 0x00FF00FF);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    GXSetColorUpdate(0);
    GXSetAlphaUpdate(0);
    GXSetZMode(1, GX_ALWAYS, 1);
    rect(0, 0, 64, 32, 0.9f, 0x000000FF);
    GXSetColorUpdate(1);
    GXSetAlphaUpdate(1);
    GXCopyDisp(s_rasterFrameBuffer, 0);
    GXDrawDone();
    GXSetZMode(1, GX_LEQUAL, 1);
    rect(0, 0, 64, 32, 0.5f, 0x0000FFFF);
    GXSetZMode(0, GX_ALWAYS, 0);
  };
  // Left out: the clear of the depth and the paint.
  const auto everyPicture = expectLeftOutFills(folder, 3, frames, 2u * 64u * 32u);
  EXPECT_EQ(everyPicture.second, 28u + 3u * 64u * 32u);
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// Frames left out one after another, none read, keep what waits bounded: the triangles their
// next frame hid are let go, and those still seen are filled as drawn once a picture is kept.
TEST_F(GXRasterTest, TrianglesWaitingThroughManyLeftOutFramesAreFilledAsDrawn) {
  char folder[] = "/tmp/gx-waiting-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setUpScene(64, 64);
  GXHostSetShots((std::string(folder) + "/pictures").c_str(), 100);
  while (GXHostPicturesTaken() % 100 != 1) show();  // the next 99 pictures are left out
  gxraster::flushFill();
  const uint64_t before = gxraster::fillCounts().nPixels;
  // Each frame a quad over the screen in its vertices' colour, then 1,000 small triangles in
  // a row across the top in a register's, the first frame's red and the others' green, with
  // a program of their own: more triangles in all than are ever kept, the most reached within
  // the last frame's row (65,536 triangles), so that what is let go then is still drawn on.
  std::vector<SVertex> row;
  for (int frame = 0; frame < 66; ++frame) {
    passColour(GX_TEVSTAGE0);
    rect(0, 0, 64, 64, 0.5f, 0x0000FFFF);
    GXSetTevColor(GX_TEVREG0, frame == 0 ? GXColor{255, 0, 0, 255} : GXColor{0, 255, 0, 255});
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
    row.clear();
    for (int i = 0; i < 1000; ++i) {
      const float x = static_cast<float>(i % 60);
      row.push_back({x, 2, 0.5f, 0xFFFFFFFF, 0, 0});
      row.push_back({x + 4, 2, 0.5f, 0xFFFFFFFF, 0, 0});
      row.push_back({x, 6, 0.5f, 0xFFFFFFFF, 0, 0});
    }
    draw(GX_TRIANGLES, row);
    GXCopyDisp(s_rasterFrameBuffer, 0);
    GXDrawDone();
  }
  EXPECT_EQ(gxraster::fillCounts().nPixels, before) << "no left-out frame was read";
  while (GXHostPicturesTaken() % 100 != 0) GXCopyDisp(s_rasterFrameBuffer, 0);
  passColour(GX_TEVSTAGE0);
  const SGXPicture& kept = show();
  EXPECT_EQ(pixel(kept, 2, 3), 0x00FF00u);
  EXPECT_EQ(pixel(kept, 30, 40), 0x0000FFu);
  GXHostSetShots(nullptr, 1);
  std::filesystem::remove_all(folder);
}

// A batch keeps at most 65,536 triangles: the one set up past them waits aside while those
// hidden are let go, or while the batch is filled when most are still seen, and is kept after
// like any other, as is the next.
TEST_F(GXRasterTest, TheTrianglePastTheMostKeptIsDrawnWhetherThoseBeforeAreLetGoOrFilled) {
  const uint32_t kRed = 0xFF0000FF;
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "those before hidden" : "those before seen");
    char folder[] = "/tmp/gx-most-kept-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setUpScene(64, 64);
    GXHostSetShots((std::string(folder) + "/pictures").c_str(), 100);
    while (GXHostPicturesTaken() % 100 != 1) show();  // the next 99 pictures are left out
    // 65,536 red triangles in one left-out frame: quads over the screen, each hiding those
    // before it, or small triangles in a corner that never cover a tile.
    std::vector<SVertex> batch;
    for (int drawn = 0; drawn < 65536; drawn += 1000) {
      batch.clear();
      for (int i = 0; i < std::min(1000, 65536 - drawn) / (hidden ? 2 : 1); ++i) {
        if (hidden) {
          const float corners[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
          for (const float* c : corners) batch.push_back({c[0], c[1], 0.5f, kRed, 0, 0});
        } else {
          batch.push_back({0, 2, 0.5f, kRed, 0, 0});
          batch.push_back({4, 2, 0.5f, kRed, 0, 0});
          batch.push_back({0, 6, 0.5f, kRed, 0, 0});
        }
      }
      draw(hidden ? GX_QUADS : GX_TRIANGLES, batch);
    }
    // Its upper right half is the triangle past the most kept, its lower left the next.
    rect(20, 20, 28, 28, 0.5f, 0x00FF00FF);
    GXCopyDisp(s_rasterFrameBuffer, 0);
    GXDrawDone();
    while (GXHostPicturesTaken() % 100 != 0) GXCopyDisp(s_rasterFrameBuffer, 0);
    const SGXPicture& kept = show();
    EXPECT_EQ(pixel(kept, 26, 21), 0x00FF00u);
    EXPECT_EQ(pixel(kept, 21, 26), 0x00FF00u);
    EXPECT_EQ(pixel(kept, 1, 3), 0xFF0000u);
    GXHostSetShots(nullptr, 1);
    std::filesystem::remove_all(folder);
  }
}

// Between draws the state is mostly set again as it was: each draw must still see the state
// as it is, whether a call changed nothing, changed a value and set it back, or loaded the
// same texture object over texels that were written since.
TEST_F(GXRasterTest, EachDrawSeesTheStateAsItIsWhateverTheCallsBeforeItLeftAlone) {
  // 4 by 4 texels of one colour in the RGBA8 layout: the alpha-red pairs, then green-blue.
  alignas(32) static uint8_t texels[2][64];
  auto paint = [](uint8_t* at, uint32_t rgb) {
    for (int i = 0; i < 16; ++i) {
      at[2 * i] = 255;
      at[2 * i + 1] = static_cast<uint8_t>(rgb >> 16);
      at[32 + 2 * i] = static_cast<uint8_t>(rgb >> 8);
      at[32 + 2 * i + 1] = static_cast<uint8_t>(rgb);
    }
  };
  GXTexObj objects[2];
  for (int i = 0; i < 2; ++i) {
    GXInitTexObj(&objects[i], texels[i], 4, 4, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
    GXInitTexObjLOD(&objects[i], GX_NEAR, GX_NEAR, 0, 0, 0, 0, 0, GX_ANISO_1);
  }
  auto registerColour = [](uint32_t rgb) {
    GXSetTevColor(GX_TEVREG0, GXColor{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                      static_cast<uint8_t>(rgb), 255});
  };
  auto fromRegister = [] {
    GXSetNumTexGens(0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
  };
  struct SStep {
    const char* szWhat;
    std::function<void()> fnState;
    uint32_t nVertexRgb, nExpectedRgb;
  };
  const SStep steps[] = {
      {"the vertex colour", [] { passColour(GX_TEVSTAGE0); }, 0xFF0000, 0xFF0000},
      {"the same calls again", [] { passColour(GX_TEVSTAGE0); }, 0x00FF00, 0x00FF00},
      {"a register", [&] { registerColour(0x0000FF); fromRegister(); }, 0xFFFFFF, 0x0000FF},
      {"the register set again", [&] { registerColour(0x0000FF); }, 0xFFFFFF, 0x0000FF},
      {"the register changed", [&] { registerColour(0xFFFF00); }, 0xFFFFFF, 0xFFFF00},
      {"changed and set back", [&] { registerColour(0x00FFFF); registerColour(0xFFFF00); }, 0xFFFFFF, 0xFFFF00},
      {"a texture stage with no map loaded", [] { textureTimesColour(); }, 0xFFFFFF, 0xFFFFFF},
      {"its map loaded", [&] { paint(texels[0], 0x804020); GXLoadTexObj(&objects[0], GX_TEXMAP0); }, 0xFFFFFF,
       0x804020},
      {"its texels written, the same object loaded",
       [&] { paint(texels[0], 0x2040A0); GXLoadTexObj(&objects[0], GX_TEXMAP0); }, 0xFFFFFF, 0x2040A0},
      {"another object", [&] { paint(texels[1], 0x60C060); GXLoadTexObj(&objects[1], GX_TEXMAP0); }, 0xFFFFFF,
       0x60C060},
      {"the first object again", [&] { GXLoadTexObj(&objects[0], GX_TEXMAP0); }, 0xFFFFFF, 0x2040A0},
  };
  const int count = static_cast<int>(sizeof steps / sizeof steps[0]);
  for (int i = 0; i < count; ++i) {
    steps[i].fnState();
    const float x = static_cast<float>(6 * i);
    rect(x, 0, x + 6, 8, 0.5f, steps[i].nVertexRgb << 8 | 0xFF);
  }
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(steps[i].szWhat);
    EXPECT_EQ(GXHostEfbColour(6 * i + 3, 4) >> 8, steps[i].nExpectedRgb);
  }
}

// A texture component the same in every texel is read as that value, and a draw of one
// colour works out once what the stages make of it: each draw must still see the texels
// as they are when it is made, though no state call comes between them (the program is
// kept), whether a component stops or starts being the same throughout.
TEST_F(GXRasterTest, ATextureWrittenBetweenDrawsOfOneProgramIsSampledAsItIsThen) {
  // 4 by 4 texels in the RGBA8 layout (the alpha-red pairs, then green-blue): the left two
  // columns one colour, the right two another.
  alignas(32) static uint8_t texels[64];
  auto paint = [](uint32_t left, uint32_t right) {
    for (int i = 0; i < 16; ++i) {
      const uint32_t rgb = i % 4 < 2 ? left : right;
      texels[2 * i] = 255;
      texels[2 * i + 1] = static_cast<uint8_t>(rgb >> 16);
      texels[32 + 2 * i] = static_cast<uint8_t>(rgb >> 8);
      texels[32 + 2 * i + 1] = static_cast<uint8_t>(rgb);
    }
  };
  struct SStep {
    const char* szWhat;
    uint32_t nLeft, nRight;
  };
  const SStep steps[] = {
      {"one colour", 0x804020, 0x804020},
      {"each half its own colour", 0x102030, 0xC0A080},
      {"one colour again", 0x2040A0, 0x2040A0},
      {"the red alone differing", 0x10A0B0, 0xF0A0B0},
      {"green and blue changed, red as it was", 0x10C0D0, 0xF0C0D0},
  };
  paint(steps[0].nLeft, steps[0].nRight);
  GXTexObj object;
  GXInitTexObj(&object, texels, 4, 4, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
  GXInitTexObjLOD(&object, GX_NEAR, GX_NEAR, 0, 0, 0, 0, 0, GX_ANISO_1);
  GXLoadTexObj(&object, GX_TEXMAP0);
  textureTimesColour();
  const int count = static_cast<int>(sizeof steps / sizeof steps[0]);
  uint32_t drawn[count][2];
  for (int i = 0; i < count; ++i) {
    paint(steps[i].nLeft, steps[i].nRight);
    // White at every corner: the texture's colour as it is.
    rect(0, 0, 8, 8, 0.5f, 0xFFFFFFFF);
    drawn[i][0] = GXHostEfbColour(1, 4) >> 8;
    drawn[i][1] = GXHostEfbColour(6, 4) >> 8;
  }
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(steps[i].szWhat);
    EXPECT_EQ(drawn[i][0], steps[i].nLeft);
    EXPECT_EQ(drawn[i][1], steps[i].nRight);
  }
}

// A stage whose inputs are all constants gives the same value at every pixel, and the next
// stage adds the vertex colour to it: each case's red is worked out by hand from the
// stages' formula, d + (1 - c) a + c b (or d minus it), biased, scaled and clamped, where
// the first stage's value is a byte and where it is not (unclamped, below 0 or past 255).
TEST_F(GXRasterTest, AStageOfConstantInputsGivesItsValueToTheNextStage) {
  struct SCase {
    const char* szWhat;
    uint8_t nC0, nC1;
    GXTevColorArg aeIn[4];
    GXTevOp eOp;
    GXTevBias eBias;
    GXTevScale eScale;
    bool bClamp;
    uint8_t nVertexRed;
    uint32_t nExpectedRed;
  };
  const SCase cases[] = {
      // 10 + (255 * 129 >> 8)
      {"half of one added", 10, 0, {GX_CC_ZERO, GX_CC_ONE, GX_CC_HALF, GX_CC_C0}, GX_TEV_ADD, GX_TB_ZERO,
       GX_CS_SCALE_1, true, 0, 138},
      // 200 - 100 + 128
      {"subtracted and biased", 200, 100, {GX_CC_ZERO, GX_CC_C1, GX_CC_ONE, GX_CC_C0}, GX_TEV_SUB, GX_TB_ADDHALF,
       GX_CS_SCALE_1, true, 0, 228},
      // (30 + 40) / 2 + 5
      {"halved", 30, 40, {GX_CC_C1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0}, GX_TEV_ADD, GX_TB_ZERO, GX_CS_DIVIDE_2, true,
       5, 40},
      // 10 - 100 unclamped, then + 200
      {"below 0 unclamped", 10, 100, {GX_CC_ZERO, GX_CC_C1, GX_CC_ONE, GX_CC_C0}, GX_TEV_SUB, GX_TB_ZERO,
       GX_CS_SCALE_1, false, 200, 110},
      // 10 - 100 clamped to 0, then + 200
      {"below 0 clamped", 10, 100, {GX_CC_ZERO, GX_CC_C1, GX_CC_ONE, GX_CC_C0}, GX_TEV_SUB, GX_TB_ZERO,
       GX_CS_SCALE_1, true, 200, 200},
      // 150 * 2 unclamped, less 100 in the next stage
      {"past 255 unclamped", 150, 0, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0}, GX_TEV_ADD, GX_TB_ZERO,
       GX_CS_SCALE_2, false, 0, 200},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    setUpScene();
    GXSetTevColor(GX_TEVREG0, GXColor{c.nC0, 0, 0, 255});
    GXSetTevColor(GX_TEVREG1, GXColor{c.nC1, 0, 0, 255});
    GXSetTevColor(GX_TEVREG2, GXColor{100, 0, 0, 255});
    GXSetNumTevStages(2);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    GXSetTevColorIn(GX_TEVSTAGE0, c.aeIn[0], c.aeIn[1], c.aeIn[2], c.aeIn[3]);
    GXSetTevColorOp(GX_TEVSTAGE0, c.eOp, c.eBias, c.eScale, c.bClamp ? 1 : 0, GX_TEVPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
    // The next: the first stage's value plus the vertex colour, less register 2 where the
    // first went past 255.
    const bool past = c.eScale == GX_CS_SCALE_2;
    GXSetTevOrder(kStage1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevColorIn(kStage1, GX_CC_ZERO, past ? GX_CC_C2 : GX_CC_RASC, GX_CC_ONE, GX_CC_CPREV);
    GXSetTevColorOp(kStage1, past ? GX_TEV_SUB : GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
    GXSetTevAlphaIn(kStage1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevAlphaOp(kStage1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
    rect(0, 0, 16, 16, 0.5f, uint32_t(c.nVertexRed) << 24 | 0xFF);
    EXPECT_EQ(GXHostEfbColour(8, 8) >> 24, c.nExpectedRed);
  }
}

}  // namespace

// Two texel colours, and a 4 by 4 RGBA8 texture on map 0 (sampled nearest, clamped) whose
// left two columns are the first and right two the second.
const uint32_t kLeftColumns = 0x3060A0, kRightColumns = 0xE0C020;
void loadTwoColumnTexture() {
  alignas(32) static uint8_t texels[64];  // the alpha-red pairs, then green-blue
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = i % 4 < 2 ? kLeftColumns : kRightColumns;
    texels[2 * i] = 255;
    texels[2 * i + 1] = static_cast<uint8_t>(rgb >> 16);
    texels[32 + 2 * i] = static_cast<uint8_t>(rgb >> 8);
    texels[32 + 2 * i + 1] = static_cast<uint8_t>(rgb);
  }
  GXTexObj object;
  GXInitTexObj(&object, texels, 4, 4, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
  GXInitTexObjLOD(&object, GX_NEAR, GX_NEAR, 0, 0, 0, 0, 0, GX_ANISO_1);
  GXLoadTexObj(&object, GX_TEXMAP0);
}

// A texture coordinate generated from the colour channel takes the channel's colour where
// no stage reads the colour itself: the vertices' red picks the column of a texture whose
// left half is one colour and right half another, and the stage passes the texture alone.
TEST_F(GXRasterTest, ATextureCoordinateFromTheColourTakesItWhereNoStageReadsTheColour) {
  loadTwoColumnTexture();
  const uint32_t left = kLeftColumns, right = kRightColumns;
  GXSetNumTexGens(1);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_COLOR0, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
  struct SCase {
    const char* szWhat;
    uint32_t nVertexRgba;
    uint32_t nExpected;
  };
  const SCase cases[] = {
      {"no red: the first column", 0x0000FFFF, left},
      {"full red: the last column", 0xFF0000FF, right},
      {"red past the middle", 0xB0FF00FF, right},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    rect(0, 0, 8, 8, 0.5f, c.nVertexRgba);
    EXPECT_EQ(GXHostEfbColour(4, 4) >> 8, c.nExpected);
  }
}

// Vertices of one draw that differ only in their last attribute, the coordinate a texture is
// sampled by, are not taken for one another: whether that attribute ends a vertex's short
// run of bytes (the first coordinate) or lies past it (the second). The second triangle's
// corners on the diagonal are the first's but for the coordinate.
TEST_F(GXRasterTest, VerticesThatDifferOnlyInTheirLastAttributeAreToldApart) {
  const uint32_t left = kLeftColumns, right = kRightColumns;
  struct SCorner {
    float x, y, s;
  };
  const SCorner corners[6] = {{0, 0, 0}, {32, 0, 0}, {0, 32, 0}, {32, 0, 1}, {32, 32, 1}, {0, 32, 1}};
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "the second coordinate" : "the first coordinate");
    setUpScene();
    if (second) {
      GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
      GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
    }
    loadTwoColumnTexture();
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, second ? GX_TG_TEX1 : GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 6);
    for (const SCorner& c : corners) {
      GXPosition3f32(c.x, c.y, 0.5f);
      GXColor4u8(255, 255, 255, 255);
      if (second) GXTexCoord2f32(0.0f, 0.5f);
      GXTexCoord2f32(c.s, 0.5f);
    }
    GXEnd();
    EXPECT_EQ(GXHostEfbColour(4, 4) >> 8, left);
    EXPECT_EQ(GXHostEfbColour(17, 17) >> 8, right);
  }
}
