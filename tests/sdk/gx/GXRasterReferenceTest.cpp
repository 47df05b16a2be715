// Reference frames of the graphics stand-in's drawing, kept so that work on the rasteriser's
// speed can be held to the very same results: each scene is compared whole with a picture
// in tests/sdk/gx/golden (GAME_UPDATE_GOLDEN=1 rewrites them) that shows the embedded frame
// buffer's colour, its alpha (grey) and its 24-bit depth (red high byte, blue low byte)
// side by side. The scenes cover each draw kind: flat and shaded triangles, strips, fans,
// lines and points, perspective with clipping and fog, each texture filter and wrap mode,
// the blend modes and factors, the depth and alpha tests, multi-stage programs with lights
// and generated coordinates, and a lit, textured mesh like the game's.
#include "sdk/gx/GXFillThreads.h"
#include "sdk/gx/GXTexSample.h"
#include "tests/sdk/gx/GXRasterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const int kRefWidth = 128;
const int kRefHeight = 96;

// The three panels of the frame buffer's first kRefWidth by kRefHeight pixels.
SGXPicture referencePicture() {
  SGXPicture p;
  p.nWidth = 3 * kRefWidth;
  p.nHeight = kRefHeight;
  p.oRgb.assign(size_t(p.nWidth) * p.nHeight * 3, 0);
  for (int y = 0; y < kRefHeight; ++y) {
    for (int x = 0; x < kRefWidth; ++x) {
      uint32_t c = GXHostEfbColour(x, y), z = GXHostEfbDepth(x, y);
      uint8_t* row = &p.oRgb[size_t(y) * p.nWidth * 3];
      const uint8_t panels[3][3] = {{static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8)},
                                    {static_cast<uint8_t>(c), static_cast<uint8_t>(c), static_cast<uint8_t>(c)},
                                    {static_cast<uint8_t>(z >> 16), static_cast<uint8_t>(z >> 8), static_cast<uint8_t>(z)}};
      for (int panel = 0; panel < 3; ++panel) memcpy(row + 3 * (panel * kRefWidth + x), panels[panel], 3);
    }
  }
  return p;
}

// Texels of the reference textures: a colour ramp with a checker and an alpha ramp, tinted
// per mip level so that the level chosen shows.
gxraster::SRgba referenceTexel(int x, int y, int level) {
  static const uint8_t s_tints[5][3] = {{255, 255, 255}, {255, 120, 120}, {120, 255, 120}, {120, 120, 255}, {255, 255, 0}};
  const uint8_t* tint = s_tints[level % 5];
  int checker = ((x ^ y) & 1) ? 60 : 0;
  auto scaled = [](int v, int t) { return static_cast<uint8_t>(v * t / 255); };
  return {scaled(std::min(255, 40 + x * 13 + checker), tint[0]), scaled(std::min(255, 30 + y * 14), tint[1]),
          scaled(std::min(255, 200 - x * 6 + checker), tint[2]), static_cast<uint8_t>(255 - (x + y) * 7)};
}

alignas(32) uint8_t s_refTexture[16384];
alignas(32) uint8_t s_refPalette[512];

// A 16 by 16 texture of the format with its whole mip chain, written by the copy's encoders.
void loadReferenceTexture(GXTexFmt format, GXTexFilter minFilter, GXTexFilter magFilter, GXTexWrapMode wrapS,
                          GXTexWrapMode wrapT, float lodBias = 0.0f, float minLod = 0.0f, float maxLod = 4.0f,
                          GXTexMapID map = GX_TEXMAP0) {
  uint8_t* image = s_refTexture + (map == GX_TEXMAP0 ? 0 : 8192);
  uint8_t* at = image;
  for (int level = 0, size = 16; size >= 1; ++level, size /= 2) {
    std::vector<gxraster::SRgba> texels(size_t(size) * size);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) texels[size_t(y) * size + x] = referenceTexel(x * (16 / size), y * (16 / size), level);
    }
    ASSERT_TRUE(gxraster::encodeTexture(format, texels.data(), size, size, at));
    at += gxraster::levelBytes(format, size, size);
  }
  GXTexObj obj;
  GXInitTexObj(&obj, image, 16, 16, format, wrapS, wrapT, 1);
  GXInitTexObjLOD(&obj, minFilter, magFilter, minLod, maxLod, lodBias, 0, 0, GX_ANISO_1);
  GXLoadTexObj(&obj, map);
}

// An 8 by 8 colour-indexed texture (8-bit indices, a 64-entry RGB5A3 palette) or a
// compressed one (four blocks of ramps), without mip levels.
void loadIndexedOrCompressed(GXTexFmt format, GXTexFilter filter, GXTexWrapMode wrap) {
  memset(s_refTexture, 0, 256);
  if (format == GX_TF_C8) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) s_refTexture[(y / 4) * 32 + (y % 4) * 8 + x] = static_cast<uint8_t>(y * 8 + x);
    }
    for (int i = 0; i < 64; ++i) {
      uint16_t v = i % 3 == 0 ? static_cast<uint16_t>(0x8000 | (i % 32) << 10 | (31 - i % 32) << 5 | (i / 2))
                              : static_cast<uint16_t>((i % 8) << 12 | (i % 16) << 8 | (15 - i % 16) << 4 | 9);
      s_refPalette[2 * i] = static_cast<uint8_t>(v >> 8);
      s_refPalette[2 * i + 1] = static_cast<uint8_t>(v);
    }
    GXTlutObj tlut;
    GXInitTlutObj(&tlut, s_refPalette, GX_TL_RGB5A3, 64);
    GXLoadTlut(&tlut, 5);
  } else {
    static const uint16_t s_ends[4][2] = {{0xF800, 0x07FF}, {0x1234, 0xFEDC}, {0x001F, 0xF81F}, {0x8410, 0x4208}};
    for (int block = 0; block < 4; ++block) {
      uint8_t* b = s_refTexture + 8 * block;
      b[0] = static_cast<uint8_t>(s_ends[block][0] >> 8);
      b[1] = static_cast<uint8_t>(s_ends[block][0]);
      b[2] = static_cast<uint8_t>(s_ends[block][1] >> 8);
      b[3] = static_cast<uint8_t>(s_ends[block][1]);
      for (int row = 0; row < 4; ++row) b[4 + row] = static_cast<uint8_t>(0x1B + 0x2D * row + block);
    }
  }
  GXTexObj obj;
  if (format == GX_TF_C8) {
    GXInitTexObjCI(&obj, s_refTexture, 8, 8, format, wrap, wrap, 0, 5);
  } else {
    GXInitTexObj(&obj, s_refTexture, 8, 8, format, wrap, wrap, 0);
  }
  GXInitTexObjLOD(&obj, filter, filter, 0, 0, 0, 0, 0, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
}

class GXRasterReferenceTest : public GXRasterTest {
 protected:
  void SetUp() override {
    GXRasterTest::SetUp();
    // A frame buffer that keeps alpha, for the alpha panel and the destination's alpha.
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    setUpScene(kRefWidth, kRefHeight);
  }

  static void expectReference(const char* name) {
    expectGolden(referencePicture(), name);
    GXCopyDisp(s_rasterFrameBuffer, 1);
  }

  // Draws the scene with the wide instructions and with the plain loops: each must give the
  // reference picture.
  template <typename Scene>
  static void expectReferenceBothWays(const char* name, Scene scene) {
    for (bool wide : {true, false}) {
      SCOPED_TRACE(wide ? "wide instructions" : "plain loops");
      gxraster::setWideInstructions(wide);
      setUpScene(kRefWidth, kRefHeight);
      scene();
      expectReference(name);
    }
    gxraster::setWideInstructions(true);
  }

  static void quad(float x0, float y0, float x1, float y1, float z0, float z1, const uint32_t rgba[4], float s0,
                   float t0, float s1, float t1) {
    draw(GX_QUADS, {{x0, y0, z0, rgba[0], s0, t0}, {x1, y0, z1, rgba[1], s1, t0}, {x1, y1, z1, rgba[2], s1, t1},
                    {x0, y1, z0, rgba[3], s0, t1}});
  }

  static void perspective() {
    float n = 1.0f, f = 60.0f;
    Mtx44 m = {{1.3f, 0, 0, 0}, {0, 1.7f, 0, 0}, {0, 0, -n / (f - n), -(f * n) / (f - n)}, {0, 0, -1, 0}};
    GXSetProjection(m, GX_PERSPECTIVE);
  }
};

const uint32_t kWarm[4] = {0xF04020FF, 0xF0C020E0, 0x40E060C0, 0x2040F0A0};
const uint32_t kWhite[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

TEST_F(GXRasterReferenceTest, FlatAndShadedPrimitives) {
  GXSetZMode(1, GX_LEQUAL, 1);
  // Flat triangles of many sizes and slopes, slivers and sub-pixel corners among them.
  for (int i = 0; i < 12; ++i) {
    float x = 3.0f + 10.3f * i, y = 2.0f + (i % 3) * 0.37f;
    float size = 1.5f + 1.9f * i;
    uint32_t colour = 0x30000000u * static_cast<uint32_t>(i % 5) + 0x00A05000u + 0x10u * i + 0xFFu;
    draw(GX_TRIANGLES, {{x, y, 0.3f, colour, 0, 0}, {x + 0.6f * size + 2, y + 0.2f * i, 0.6f, colour, 0, 0},
                        {x + 0.1f * i, y + size, 0.45f, colour, 0, 0}});
  }
  // Shaded triangles crossing in depth.
  draw(GX_TRIANGLES, {{4, 30, 0.2f, 0xFF0000FF, 0, 0}, {70, 36, 0.8f, 0x00FF0080, 0, 0}, {20, 62, 0.5f, 0x0000FF40, 0, 0}});
  draw(GX_TRIANGLES, {{10, 60, 0.7f, 0xFFFF00FF, 0, 0}, {66, 28, 0.3f, 0x00FFFFFF, 0, 0}, {60, 64, 0.4f, 0xFF00FFFF, 0, 0}});
  // A strip and a fan.
  std::vector<SVertex> strip, fan = {{100, 48, 0.5f, 0xFFFFFFFF, 0, 0}};
  for (int i = 0; i < 10; ++i) {
    strip.push_back({74.0f + 5.5f * i, 30.0f + (i % 2) * 12.0f + 0.25f * i, 0.1f * (i % 7), 0x11223344u * (i + 1) | 0xFF, 0, 0});
  }
  for (int i = 0; i <= 9; ++i) {
    float a = 0.7f * i;
    fan.push_back({100 + 22 * std::cos(a), 70 + 20 * std::sin(a), 0.5f, 0xFF800000u >> (i % 4) | 0x3Fu * (i % 4) | 0x80, 0, 0});
  }
  draw(GX_TRIANGLESTRIP, strip);
  fan[0].y = 70;
  draw(GX_TRIANGLEFAN, fan);
  // Lines of three widths, a line strip and points.
  const uint8_t widths[3] = {6, 12, 24};
  for (int i = 0; i < 3; ++i) {
    GXSetLineWidth(widths[i], 0);
    draw(GX_LINES, {{4, 70.0f + 8 * i, 0.2f, 0xFFFFFFFF, 0, 0}, {60, 90.0f - 6 * i, 0.9f, 0x2020FFFF, 0, 0}});
  }
  GXSetLineWidth(6, 0);
  draw(GX_LINESTRIP, {{70, 90, 0.1f, 0xFF00FFFF, 0, 0}, {80, 80, 0.1f, 0xFF00FFFF, 0, 0}, {90, 92, 0.1f, 0x00FF00FF, 0, 0}});
  draw(GX_POINTS, {{64.5f, 93.5f, 0.1f, 0xFFFFFFFF, 0, 0}, {66.2f, 93.7f, 0.1f, 0xFF0000FF, 0, 0}});
  expectReference("ref-shading");
}

// Drawn with the wide instructions and with the plain loops alike.
TEST_F(GXRasterReferenceTest, PerspectiveClippingFogAndMipmaps) {
  expectReferenceBothWays("ref-perspective", [] {
    perspective();
    GXSetZMode(1, GX_LEQUAL, 1);
    // These surfaces wind anticlockwise on the screen: they are the back, and the front goes.
    GXSetCullMode(GX_CULL_FRONT);
    GXSetFog(GX_FOG_LIN, 8.0f, 50.0f, 1.0f, 60.0f, GXColor{150, 170, 200, 255});
    loadReferenceTexture(GX_TF_RGBA8, GX_LIN_MIP_LIN, GX_LINEAR, GX_REPEAT, GX_REPEAT);
    textureTimesColour();
    // A floor from behind the eye into the fog, its texture repeated and mipmapped.
    draw(GX_QUADS, {{-12, -2, 4, 0xFFFFFFFF, 0, 0}, {12, -2, 4, 0xFFE0C0FF, 12, 0}, {12, -2, -58, 0xC0E0FFFF, 12, 30},
                    {-12, -2, -58, 0xFFFFFFFF, 0, 30}});
    // A wall at a slant with nearest texels from the nearest level, its near end clipped.
    loadReferenceTexture(GX_TF_RGB5A3, GX_NEAR_MIP_NEAR, GX_NEAR, GX_MIRROR, GX_CLAMP, 0.5f);
    draw(GX_QUADS, {{-3, -2, 2, 0xFFFFFFFF, -1, 2}, {-3, -2, -30, 0xFFFFFFFF, 6, 2}, {-3, 4, -30, 0xFFFFFFFF, 6, 0},
                    {-3, 4, 2, 0xFFFFFFFF, -1, 0}});
    // Wound the other way: culled.
    draw(GX_TRIANGLES, {{0, 0, -5, 0xFF0000FF, 0, 0}, {0, 2, -5, 0xFF0000FF, 0, 0}, {2, 0, -5, 0xFF0000FF, 0, 0}});
    // Two more mip filters on posts standing on the floor.
    loadReferenceTexture(GX_TF_RGB565, GX_LIN_MIP_NEAR, GX_LINEAR, GX_REPEAT, GX_REPEAT, -0.5f, 1.0f, 3.0f);
    draw(GX_QUADS, {{2, -2, -6, 0xFFFFFFFF, 0, 8}, {5, -2, -20, 0xFFFFFFFF, 4, 8}, {5, 3, -20, 0xFFFFFFFF, 4, 0},
                    {2, 3, -6, 0xFFFFFFFF, 0, 0}});
    loadReferenceTexture(GX_TF_IA8, GX_NEAR_MIP_LIN, GX_NEAR, GX_CLAMP, GX_REPEAT);
    draw(GX_QUADS, {{6, -2, -24, 0xFFFFFFFF, 0, 6}, {9, -2, -44, 0xFFFFFFFF, 3, 6}, {9, 4, -44, 0xFFFFFFFF, 3, 0},
                    {6, 4, -24, 0xFFFFFFFF, 0, 0}});
  });
}

// A texture coordinate past the floats (here -inf at every pixel, NaN along one edge) gives
// a level of detail that is not a number, which samples as magnified: level 0, as the same
// texture held to that level draws it. q is the same at every pixel, where one level of
// detail can serve a whole span only while its coordinates are finite (the derivatives
// here would take it to the last level).
TEST_F(GXRasterReferenceTest, CoordinatesPastTheFloatsSampleTheFirstLevel) {
  auto drawn = [](float maxLod) {
    setUpScene(kRefWidth, kRefHeight);
    loadReferenceTexture(GX_TF_RGBA8, GX_LIN_MIP_NEAR, GX_LINEAR, GX_REPEAT, GX_REPEAT, 0.0f, 0.0f, maxLod);
    textureTimesColour();
    draw(GX_TRIANGLES, {{4, 4, 0.5f, 0xFFFFFFFF, 3e38f, 0.5f},
                        {120, 10, 0.5f, 0xFFFFFFFF, 3e38f, 0.5f},
                        {30, 90, 0.5f, 0xFFFFFFFF, -3e38f, 0.5f}});
    return referencePicture();
  };
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide instructions" : "plain loops");
    gxraster::setWideInstructions(wide);
    const SGXPicture firstLevelOnly = drawn(0.0f);
    EXPECT_NE(pixel(firstLevelOnly, 40, 30), 0u);  // drawn there
    EXPECT_EQ(drawn(4.0f).oRgb, firstLevelOnly.oRgb);
  }
  gxraster::setWideInstructions(true);
}

// Drawn with the wide instructions and with the plain loops alike.
TEST_F(GXRasterReferenceTest, EachFilterAndWrapMode) {
  expectReferenceBothWays("ref-filters", [] {
    textureTimesColour();
    const GXTexWrapMode wraps[3] = {GX_CLAMP, GX_REPEAT, GX_MIRROR};
    const GXTexFilter filters[2] = {GX_NEAR, GX_LINEAR};
    // Top: magnified, coordinates beyond the texture on every side.
    for (int w = 0; w < 3; ++w) {
      for (int f = 0; f < 2; ++f) {
        loadReferenceTexture(GX_TF_RGBA8, filters[f], filters[f], wraps[w], wraps[2 - w]);
        float x = 2.0f + 21.0f * (2 * w + f);
        quad(x, 2, x + 20, 34, 0.5f, 0.5f, kWarm, -1.3f, -0.6f, 2.2f, 1.7f);
      }
    }
    // Middle: minified at four densities through each mip filter, and a bias.
    const GXTexFilter mips[4] = {GX_NEAR_MIP_NEAR, GX_LIN_MIP_NEAR, GX_NEAR_MIP_LIN, GX_LIN_MIP_LIN};
    for (int m = 0; m < 4; ++m) {
      for (int d = 0; d < 4; ++d) {
        loadReferenceTexture(GX_TF_RGBA8, mips[m], GX_LINEAR, GX_REPEAT, GX_REPEAT, d == 3 ? 0.7f : 0.0f);
        float x = 2.0f + 8.0f * (4 * m + d), repeats = 0.6f + 1.7f * d;
        quad(x, 36, x + 7.5f, 60, 0.5f, 0.5f, kWhite, 0.1f, 0, 0.1f + repeats, 3 * repeats);
      }
    }
    // Bottom: the other formats, nearest and bilinear.
    const GXTexFmt formats[5] = {GX_TF_I4, GX_TF_I8, GX_TF_IA4, GX_TF_C8, GX_TF_CMPR};
    for (int i = 0; i < 5; ++i) {
      for (int f = 0; f < 2; ++f) {
        if (formats[i] == GX_TF_C8 || formats[i] == GX_TF_CMPR) {
          loadIndexedOrCompressed(formats[i], filters[f], wraps[(i + f) % 3]);
        } else {
          loadReferenceTexture(formats[i], filters[f], filters[f], wraps[(i + f) % 3], GX_REPEAT);
        }
        float x = 2.0f + 12.5f * (2 * i + f);
        quad(x, 62, x + 12, 94, 0.5f, 0.5f, kWhite, -0.2f, -0.3f, 1.4f, 1.6f);
      }
    }
  });
}

// Drawn with the wide instructions and with the plain loops alike.
TEST_F(GXRasterReferenceTest, BlendModesAndUpdateMasks) {
  expectReferenceBothWays("ref-blend", [] {
    // A backdrop of colour and alpha ramps.
    const uint32_t backdrop[4] = {0x204080FF, 0xE0A02020, 0x10F0F080, 0xF01080C0};
    quad(0, 0, 128, 96, 0.5f, 0.5f, backdrop, 0, 0, 0, 0);
    struct SBlend {
      GXBlendMode eMode;
      GXBlendFactor eSrc, eDst;
      int nLogic;
    };
    const SBlend blends[] = {
        {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, 3}, {GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, 3},
        {GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_INVDSTALPHA, 3}, {GX_BM_BLEND, GX_BL_SRCCLR, GX_BL_INVSRCCLR, 3},
        {GX_BM_BLEND, GX_BL_ZERO, GX_BL_SRCCLR, 3},          {GX_BM_BLEND, GX_BL_INVSRCCLR, GX_BL_SRCALPHA, 3},
        {GX_BM_BLEND, GX_BL_INVDSTALPHA, GX_BL_DSTALPHA, 3}, {GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, 3},
        {GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 1},             {GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 6},
        {GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 8},             {GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 10},
        {GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 13},            {GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, 15},
        {GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, 3},              {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, 3},
    };
    const uint32_t layer[4] = {0xFF800010, 0x80FF4060, 0x4080FFB0, 0xFFFFFFF0};
    for (int i = 0; i < 16; ++i) {
      GXSetBlendMode(blends[i].eMode, blends[i].eSrc, blends[i].eDst, static_cast<GXLogicOp>(blends[i].nLogic));
      // The last columns write colour only, then alpha only.
      GXSetColorUpdate(i != 15);
      GXSetAlphaUpdate(i != 14);
      float x = 1.0f + 8.0f * i;
      quad(x, 4, x + 7, 92, 0.5f, 0.5f, layer, 0, 0, 0, 0);
    }
  });
}

// Textured layers blended over a backdrop, as the game's mist and particles are drawn:
// programs whose operations the blend can run itself (a texture times, plus or over the
// colour, or the texture alone) beside ones it cannot (two stages, a subtraction), each
// with a shaded colour and with one colour everywhere, writing alpha and not, behind and in
// front of a depth. Drawn with the wide instructions and with the plain loops alike.
TEST_F(GXRasterReferenceTest, TexturedLayersBlendedOverWhatIsThere) {
  expectReferenceBothWays("ref-layers", [] {
    const uint32_t backdrop[4] = {0x204080FF, 0xE0A02020, 0x10F0F080, 0xF01080C0};
    GXSetZMode(1, GX_ALWAYS, 1);
    quad(0, 0, 128, 96, 0.5f, 0.5f, backdrop, 0, 0, 0, 0);
    loadReferenceTexture(GX_TF_RGBA8, GX_LINEAR, GX_LINEAR, GX_REPEAT, GX_REPEAT);
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    struct SProgram {
      GXTevColorArg aColour[4];
      GXTevAlphaArg aAlpha[4];
      GXTevOp eOp;
      bool bSecondStage;  // then times the colour again
    };
    const SProgram programs[] = {
        {{GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO}, GX_TEV_ADD, false},
        {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA}, GX_TEV_ADD, false},
        {{GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO}, GX_TEV_ADD, false},
        {{GX_CC_RASC, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA}, GX_TEV_ADD, false},
        {{GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO}, GX_TEV_ADD, true},
        {{GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC}, {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO}, GX_TEV_SUB, false},
    };
    const uint32_t one[4] = {0xC08040B0, 0xC08040B0, 0xC08040B0, 0xC08040B0};
    for (int i = 0; i < 6; ++i) {
      const SProgram& program = programs[i];
      GXSetNumTevStages(program.bSecondStage ? 2 : 1);
      GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
      GXSetTevColorIn(GX_TEVSTAGE0, program.aColour[0], program.aColour[1], program.aColour[2], program.aColour[3]);
      GXSetTevAlphaIn(GX_TEVSTAGE0, program.aAlpha[0], program.aAlpha[1], program.aAlpha[2], program.aAlpha[3]);
      GXSetTevColorOp(GX_TEVSTAGE0, program.eOp, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
      GXSetTevAlphaOp(GX_TEVSTAGE0, program.eOp, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
      if (program.bSecondStage) {
        const GXTevStageID second = static_cast<GXTevStageID>(1);
        GXSetTevOrder(second, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevColorIn(second, GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO);
        GXSetTevAlphaIn(second, GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO);
        GXSetTevColorOp(second, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
        GXSetTevAlphaOp(second, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
      }
      // Rows: shaded, one colour, one colour without alpha written, and one colour behind a
      // depth its left half is in front of.
      for (int row = 0; row < 4; ++row) {
        GXSetAlphaUpdate(row != 2);
        GXSetZMode(1, row == 3 ? GX_LEQUAL : GX_ALWAYS, row == 3 ? 1 : 0);
        const float x = 1.0f + 21.0f * i, y = 1.0f + 24.0f * row;
        if (row == 3) quad(x, y, x + 10, y + 22, 0.4f, 0.4f, kWarm, 0, 0, 0, 0);
        quad(x + 0.5f, y + 0.5f, x + 20, y + 22, 0.45f, 0.45f, row == 0 ? kWarm : one, -0.3f, 0.2f, 1.4f, 1.9f);
      }
    }
  });
}

// Layers of mist (the colour as it is shaded, the texture's alpha times a constant) and of
// light added to what is there (one source, blended one by one), as the game's fog and
// glows are drawn: shaded and of one colour, fogged at one depth and at many, writing alpha
// and not, behind and in front of a depth. Drawn with the wide instructions and with the
// plain loops alike.
TEST_F(GXRasterReferenceTest, LayersOfMistAndAddedLight) {
  expectReferenceBothWays("ref-mist", [] {
    const uint32_t backdrop[4] = {0x204080FF, 0xE0A02020, 0x10F0F080, 0xF01080C0};
    GXSetZMode(1, GX_ALWAYS, 1);
    quad(0, 0, 128, 96, 0.5f, 0.5f, backdrop, 0, 0, 0, 0);
    loadReferenceTexture(GX_TF_RGBA8, GX_LIN_MIP_LIN, GX_LINEAR, GX_CLAMP, GX_CLAMP);
    GXSetTevKColor(GX_KCOLOR1, GXColor{0, 0, 0, 150});
    // One colour whose alpha, which the mist does not read, changes.
    const uint32_t one[4] = {0xC0804090, 0xC0804010, 0xC08040F0, 0xC0804060};
    const uint32_t bright[4] = {0x90A0F0C0, 0x90A0F0C0, 0x90A0F0C0, 0x90A0F0C0};
    struct SLayer {
      bool bMist;     // else light added
      bool bShaded;   // else one colour (the mist's alpha changing)
      int nFog;       // 0 none, 1 at one depth, 2 at many
    };
    const SLayer layers[] = {{true, true, 0}, {true, false, 0}, {false, false, 0}, {false, false, 1},
                             {false, true, 1}, {false, false, 2}};
    for (int i = 0; i < 6; ++i) {
      const SLayer& layer = layers[i];
      if (layer.bMist) {
        GXSetNumTexGens(1);
        GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_ZERO);
        GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K1_A);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
      } else {
        GXSetNumTexGens(0);
        passColour(GX_TEVSTAGE0);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
      }
      if (layer.nFog != 0) {
        GXSetFog(GX_FOG_LIN, 0.2f, 0.8f, 0.0f, 1.0f, GXColor{170, 60, 30, 255});
      } else {
        GXSetFog(GX_FOG_NONE, 0, 1, 0, 1, GXColor{0, 0, 0, 0});
      }
      const uint32_t* colour = layer.bShaded ? kWarm : layer.bMist ? one : bright;
      // Rows: alpha written, alpha not written, and behind a depth its left half is in front of.
      for (int row = 0; row < 3; ++row) {
        GXSetAlphaUpdate(row != 1);
        GXSetZMode(1, row == 2 ? GX_LEQUAL : GX_ALWAYS, row == 2 ? 1 : 0);
        const float x = 1.0f + 21.0f * i, y = 1.0f + 32.0f * row;
        if (row == 2) quad(x, y, x + 10, y + 30, 0.4f, 0.4f, kWarm, 0, 0, 0, 0);
        const float far = layer.nFog == 2 ? 0.7f : 0.45f;
        quad(x + 0.5f, y + 0.5f, x + 20, y + 30, 0.45f, far, colour, -0.3f, 0.2f, 1.4f, 1.9f);
      }
    }
    GXSetFog(GX_FOG_NONE, 0, 1, 0, 1, GXColor{0, 0, 0, 0});
    GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_1);
  });
}

// Drawn with the wide instructions and with the plain loops alike.
TEST_F(GXRasterReferenceTest, DepthAndAlphaTests) {
  expectReferenceBothWays("ref-depth-alpha", [] {
    const GXCompare functions[8] = {GX_NEVER, GX_LESS, GX_EQUAL, GX_LEQUAL, GX_GREATER, GX_NEQUAL, GX_GEQUAL, GX_ALWAYS};
    const uint32_t grey[4] = {0x808080FF, 0x808080FF, 0x808080FF, 0x808080FF};
    const uint32_t bright[4] = {0xFF4020FF, 0x20FF40FF, 0x4020FFFF, 0xFFFF20FF};
    // Columns: each depth function against a plane at 0.5, a ramp from 0 to 1 down; the
    // right half of each column updates the depth, then a flat marker shows what was kept.
    for (int f = 0; f < 8; ++f) {
      float x = 1.0f + 8.0f * f;
      GXSetZMode(1, GX_ALWAYS, 1);
      quad(x, 0, x + 7, 60, 0.5f, 0.5f, grey, 0, 0, 0, 0);
      GXSetZMode(1, functions[f], 0);
      quad(x, 0, x + 3.5f, 60, 0.0f, 0.0f, bright, 0, 0, 0, 0);
      GXSetZMode(1, functions[f], 1);
      draw(GX_QUADS, {{x + 3.5f, 0, 0.0f, bright[0], 0, 0}, {x + 7, 0, 0.0f, bright[1], 0, 0},
                      {x + 7, 60, 1.0f, bright[2], 0, 0}, {x + 3.5f, 60, 1.0f, bright[3], 0, 0}});
      // Below, the function against a depth the same as the plane's, over all of it.
      GXSetZMode(1, GX_ALWAYS, 1);
      quad(x, 62, x + 7, 68, 0.5f, 0.5f, grey, 0, 0, 0, 0);
      GXSetZMode(1, functions[f], 0);
      quad(x, 62, x + 7, 68, 0.5f, 0.5f, bright, 0, 0, 0, 0);
    }
    GXSetZMode(0, GX_ALWAYS, 0);
    // The alpha test's four ways of joining its two comparisons, over an alpha ramp.
    const GXAlphaOp ops[4] = {GX_AOP_AND, GX_AOP_OR, GX_AOP_XOR, GX_AOP_XNOR};
    const uint32_t ramp[4] = {0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFF00};
    for (int i = 0; i < 4; ++i) {
      GXSetAlphaCompare(GX_GEQUAL, 60, ops[i], GX_LESS, 190);
      quad(66.0f + 15.5f * i, 0, 80.0f + 15.5f * i, 30, 0.5f, 0.5f, ramp, 0, 0, 0, 0);
    }
    // Depth before and after texturing, with texels that fail the alpha test: only after
    // texturing do the dropped texels keep the depth, which the plane behind then shows.
    loadReferenceTexture(GX_TF_RGB5A3, GX_NEAR, GX_NEAR, GX_REPEAT, GX_REPEAT);
    textureTimesColour();
    GXSetAlphaCompare(GX_GREATER, 128, GX_AOP_AND, GX_ALWAYS, 0);
    for (int i = 0; i < 2; ++i) {
      GXSetZCompLoc(i == 0);
      GXSetZMode(1, GX_LEQUAL, 1);
      float x = 66.0f + 31.0f * i;
      quad(x, 34, x + 29, 94, 0.3f, 0.3f, kWhite, 0, 0, 2, 3);
    }
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    passColour(GX_TEVSTAGE0);
    GXSetNumTexGens(0);
    quad(64, 32, 128, 96, 0.6f, 0.6f, grey, 0, 0, 0, 0);
  });
}

TEST_F(GXRasterReferenceTest, ProgramsLightsAndGeneratedCoordinates) {
  // Stage 0: a texture through a projective 3x4 matrix from the position, times the lit
  // colour of channel 0. Stage 1: subtracts a constant times channel 1's alpha, biased and
  // scaled. Stage 2: unclamped into a register through swap tables. Stage 3: the
  // registers and constants summed and halved.
  loadReferenceTexture(GX_TF_RGBA8, GX_LINEAR, GX_LINEAR, GX_REPEAT, GX_MIRROR);
  loadReferenceTexture(GX_TF_IA8, GX_NEAR, GX_NEAR, GX_REPEAT, GX_REPEAT, 0.0f, 0.0f, 4.0f, GX_TEXMAP1);
  Mtx projector = {{0.02f, 0.004f, 0.01f, 0.1f}, {0.003f, 0.025f, 0.02f, 0.2f}, {0.001f, 0.002f, 0.01f, 1.0f}};
  GXLoadTexMtxImm(projector, GX_TEXMTX0, GX_MTX3x4);
  Mtx spin = {{0.0f, 0.05f, 0, 0.3f}, {-0.04f, 0.0f, 0, 0.1f}, {0, 0, 1, 0}};
  GXLoadTexMtxImm(spin, GX_TEXMTX1, GX_MTX2x4);
  GXSetNumTexGens(2);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0, 0, GX_PTIDENTITY);
  GXSetTexCoordGen2(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX1, 0, GX_PTIDENTITY);
  GXLightObj light;
  memset(&light, 0, sizeof light);
  GXInitLightColor(&light, GXColor{255, 230, 200, 255});
  GXInitLightPos(&light, 20.0f, 10.0f, 60.0f);
  GXInitLightDir(&light, 0.3f, 0.2f, -0.9f);
  GXInitLightAttn(&light, 0.2f, 0.8f, 0.0f, 1.0f, 0.002f, 0.0f);
  GXLoadLightObjImm(&light, GX_LIGHT0);
  GXLightObj spot = light;
  GXInitLightColor(&spot, GXColor{90, 160, 255, 200});
  GXInitLightPos(&spot, 100.0f, 80.0f, 30.0f);
  GXLoadLightObjImm(&spot, GX_LIGHT2);
  GXSetNumChans(2);
  GXSetChanCtrl(GX_COLOR0A0, 1, GX_SRC_VTX, GX_SRC_VTX, GX_LIGHT0 | GX_LIGHT2, GX_DF_CLAMP, GX_AF_SPOT);
  GXSetChanCtrl(GX_COLOR1A1, 1, GX_SRC_REG, GX_SRC_REG, GX_LIGHT2, GX_DF_SIGN, GX_AF_NONE);
  GXSetChanAmbColor(GX_COLOR1A1, GXColor{20, 40, 60, 90});
  GXSetChanMatColor(GX_COLOR1A1, GXColor{250, 200, 150, 255});
  GXSetTevKColor(GX_KCOLOR0, GXColor{60, 120, 200, 100});
  GXSetTevKColor(GX_KCOLOR2, GXColor{200, 30, 90, 170});
  GXSetTevColor(GX_TEVREG1, GXColor{10, 250, 70, 30});
  GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_BLUE, GX_CH_RED, GX_CH_GREEN, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_RED, GX_CH_GREEN);
  GXSetNumTevStages(4);
  const GXTevStageID st[4] = {GX_TEVSTAGE0, kStage1, static_cast<GXTevStageID>(2), static_cast<GXTevStageID>(3)};
  GXSetTevOrder(st[0], GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevColorIn(st[0], GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
  GXSetTevAlphaIn(st[0], GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
  GXSetTevColorOp(st[0], GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(st[0], GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevOrder(st[1], GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR1A1);
  GXSetTevKColorSel(st[1], GX_TEV_KCSEL_K0);
  GXSetTevKAlphaSel(st[1], GX_TEV_KASEL_K2_A);
  GXSetTevColorIn(st[1], GX_CC_ZERO, GX_CC_KONST, GX_CC_RASA, GX_CC_CPREV);
  GXSetTevAlphaIn(st[1], GX_CA_KONST, GX_CA_RASA, GX_CA_APREV, GX_CA_ZERO);
  GXSetTevColorOp(st[1], GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_SCALE_2, 1, GX_TEVPREV);
  GXSetTevAlphaOp(st[1], GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_SCALE_4, 1, GX_TEVPREV);
  GXSetTevOrder(st[2], GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR0A0);
  GXSetTevSwapMode(st[2], GX_TEV_SWAP1, GX_TEV_SWAP2);
  GXSetTevColorIn(st[2], GX_CC_TEXC, GX_CC_RASC, GX_CC_TEXA, GX_CC_C1);
  GXSetTevAlphaIn(st[2], GX_CA_TEXA, GX_CA_A1, GX_CA_RASA, GX_CA_ZERO);
  GXSetTevColorOp(st[2], GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_4, 0, GX_TEVREG0);
  GXSetTevAlphaOp(st[2], GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_DIVIDE_2, 0, GX_TEVREG2);
  GXSetTevOrder(st[3], GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  GXSetTevKColorSel(st[3], GX_TEV_KCSEL_K2_A);
  GXSetTevColorIn(st[3], GX_CC_CPREV, GX_CC_C0, GX_CC_A2, GX_CC_KONST);
  GXSetTevAlphaIn(st[3], GX_CA_APREV, GX_CA_A2, GX_CA_A0, GX_CA_ZERO);
  GXSetTevColorOp(st[3], GX_TEV_ADD, GX_TB_ZERO, GX_CS_DIVIDE_2, 1, GX_TEVPREV);
  GXSetTevAlphaOp(st[3], GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  drawBulge(
      12, 4.0f, 4.0f, 120.0f, 88.0f,
      [](int x, int y) {
        return GXColor{static_cast<uint8_t>(120 + 10 * x), static_cast<uint8_t>(230 - 8 * y), 90,
                       static_cast<uint8_t>(255 - 9 * x)};
      },
      1.1f, 0.9f);
  expectReference("ref-programs");
}

TEST_F(GXRasterReferenceTest, ALitTexturedMesh) {
  // A ring of lit, textured, mipmapped triangles in perspective with depth and fog, the
  // kind of mesh the game's levels are made of.
  perspective();
  GXSetZMode(1, GX_LEQUAL, 1);
  GXSetCullMode(GX_CULL_BACK);
  GXSetFog(GX_FOG_LIN, 10.0f, 40.0f, 1.0f, 60.0f, GXColor{60, 70, 90, 255});
  loadReferenceTexture(GX_TF_RGB565, GX_LIN_MIP_LIN, GX_LINEAR, GX_REPEAT, GX_REPEAT);
  textureTimesColour();
  GXLightObj light;
  memset(&light, 0, sizeof light);
  GXInitLightColor(&light, GXColor{255, 240, 220, 255});
  GXInitLightPos(&light, -200.0f, 300.0f, 400.0f);
  GXInitLightAttn(&light, 1, 0, 0, 1, 0, 0);
  GXLoadLightObjImm(&light, GX_LIGHT0);
  GXSetChanCtrl(GX_COLOR0A0, 1, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
  GXSetChanAmbColor(GX_COLOR0A0, GXColor{50, 50, 70, 255});
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  const int around = 24, across = 8;
  const float major = 4.0f, minor = 1.6f;
  for (int i = 0; i < around; ++i) {
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, static_cast<uint16_t>(2 * (across + 1)));
    for (int j = 0; j <= across; ++j) {
      for (int k = 0; k < 2; ++k) {
        float a = 6.2831853f * static_cast<float>(i + k) / around, b = 6.2831853f * static_cast<float>(j) / across;
        float nx = std::cos(a) * std::cos(b), ny = std::sin(b), nz = std::sin(a) * std::cos(b);
        // Tilted towards the eye by about 35 degrees.
        const float c = 0.82f, sn = 0.57f;
        float y = minor * ny, z = major * std::sin(a) + minor * nz;
        GXPosition3f32(major * std::cos(a) + minor * nx, c * y - sn * z, -10.0f + sn * y + c * z);
        GXNormal3f32(nx, c * ny - sn * nz, sn * ny + c * nz);
        GXColor4u8(230, 210, 190, 255);
        GXTexCoord2f32(3.0f * static_cast<float>(i + k) / around * 4, static_cast<float>(j) / across * 2);
      }
    }
    GXEnd();
  }
  expectReference("ref-mesh");
}

// The tiles of the frame buffer are shared out among the fill threads: however many there
// are, every pixel must come out the same, across the tiles' borders too.
TEST_F(GXRasterReferenceTest, EveryNumberOfFillThreadsDrawsTheSameBytes) {
  const int threadsBefore = gxraster::fillThreads();
  auto scene = [] {
    GXSetZMode(1, GX_LEQUAL, 1);
    const uint32_t backdrop[4] = {0x204080FF, 0xE0A02020, 0x10F0F080, 0xF01080C0};
    quad(0, 0, 128, 96, 0.7f, 0.4f, backdrop, 0, 0, 0, 0);
    // Small and long triangles strewn over the tiles' borders, half of them blended.
    uint32_t seed = 12345;
    auto next = [&seed](int range) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
    };
    for (int i = 0; i < 80; ++i) {
      GXSetBlendMode(i % 2 ? GX_BM_BLEND : GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
      const float x = static_cast<float>(next(150) - 10), y = static_cast<float>(next(116) - 10);
      const float size = i % 4 == 0 ? 60.0f : 6.0f;
      const uint32_t colour = static_cast<uint32_t>(next(1 << 24)) << 8 | static_cast<uint32_t>(next(256));
      draw(GX_TRIANGLES, {{x, y, 0.01f * static_cast<float>(next(100)), colour, 0, 0},
                          {x + size, y + 0.3f * size, 0.5f, colour ^ 0xFF00FF00u, 1, 0},
                          {x + 0.2f * size, y + size, 0.9f, colour, 0, 1}});
    }
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    // A fogged, mipmapped floor in perspective through all the tiles.
    perspective();
    GXSetFog(GX_FOG_LIN, 8.0f, 50.0f, 1.0f, 60.0f, GXColor{150, 170, 200, 255});
    loadReferenceTexture(GX_TF_RGBA8, GX_LIN_MIP_LIN, GX_LINEAR, GX_REPEAT, GX_REPEAT);
    textureTimesColour();
    draw(GX_QUADS, {{-12, -2, 4, 0xFFFFFFC0, 0, 0}, {12, -2, 4, 0xFFE0C0C0, 12, 0}, {12, -2, -58, 0xC0E0FFC0, 12, 30},
                    {-12, -2, -58, 0xFFFFFFC0, 0, 30}});
  };
  std::vector<uint8_t> oneThread;
  for (int threads : {1, 2, 3, 7}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    gxraster::setFillThreads(threads);
    setUpScene(kRefWidth, kRefHeight);
    scene();
    const SGXPicture picture = referencePicture();
    GXCopyDisp(s_rasterFrameBuffer, 1);
    if (threads == 1) {
      oneThread = picture.oRgb;
    } else {
      EXPECT_TRUE(picture.oRgb == oneThread);
    }
  }
  gxraster::setFillThreads(threadsBefore);
}

// Draws reaching more pixels than one hand-over to the fill threads are filled batch after
// batch while later ones are set up: blended layers over the same pixels come out in the
// order they were drawn, and a pixel read between them sees exactly the layers before it.
TEST_F(GXRasterReferenceTest, LayersOfManyBatchesAreFilledInTheOrderDrawn) {
  const int threadsBefore = gxraster::fillThreads();
  std::vector<uint8_t> oneThread;
  uint32_t midwayOneThread = 0;
  for (int threads : {1, 3, 7}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    gxraster::setFillThreads(threads);
    setUpScene(kRefWidth, kRefHeight);
    GXSetZMode(0, GX_ALWAYS, 0);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    uint32_t midway = 0;
    // Each layer covers the picture with a colour of its own at a third's opacity, so the
    // last few layers decide every pixel and any two swapped change it.
    for (int i = 0; i < 400; ++i) {
      if (i == 200) midway = GXHostEfbColour(kRefWidth / 2, kRefHeight / 2);
      const uint32_t colour = (static_cast<uint32_t>(i * 37 % 256) << 24) | (static_cast<uint32_t>(i * 91 % 256) << 16) |
                              (static_cast<uint32_t>(i * 13 % 256) << 8) | 0x55u;
      const uint32_t rgba[4] = {colour, colour, colour, colour};
      const float inset = static_cast<float>(i % 7);
      quad(inset, inset, kRefWidth - inset, kRefHeight - inset, 0.5f, 0.5f, rgba, 0, 0, 0, 0);
    }
    const SGXPicture picture = referencePicture();
    GXCopyDisp(s_rasterFrameBuffer, 1);
    if (threads == 1) {
      oneThread = picture.oRgb;
      midwayOneThread = midway;
    } else {
      EXPECT_TRUE(picture.oRgb == oneThread);
      EXPECT_EQ(midway, midwayOneThread);
    }
  }
  gxraster::setFillThreads(threadsBefore);
}

}  // namespace
