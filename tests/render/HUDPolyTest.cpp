/*
 * Checks how a HUD polygon turns its fields into four screen corners and device states. A subclass
 * replaces the final quad call and keeps the corners and blend states it is given, so the tests
 * can tell what was drawn, or that nothing was, without a device. Texture slots have to be up and
 * the stock textures cached before an untextured polygon is drawn. The blend and alpha states are
 * globals, so the tests set them to known values first and put them back afterwards.
 */
#include "render/HUDPoly.h"

#include "core/Heap.h"
#include "render/APITexture.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "render/VertexDesc.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Keeps what it would draw instead of drawing it.
class CRecordingHUDPoly : public CHUDPoly {
 public:
  // The blend states are read here because draw restores them before it returns; a test looking
  // afterwards would see the old ones. The corners are copied, so they stay readable once the call
  // is over.
  void drawQuad(const SD3DTLVertex* corners, const unsigned short*) override {
    m_vecDrawn.assign(corners, corners + 4);
    m_nBlendWhileDrawn = CMini3D::blendFlag;
    m_nSrcWhileDrawn = CMini3D::srcBlend;
    m_nDestWhileDrawn = CMini3D::destBlendFlag;
  }
  std::vector<SD3DTLVertex> m_vecDrawn;
  // -1 is none of the states expected below, so a polygon that was never drawn cannot pass for one
  // drawn with state 0.
  int m_nBlendWhileDrawn = -1;
  int m_nSrcWhileDrawn = -1;
  int m_nDestWhileDrawn = -1;
};

// Fills box with left, top, right and bottom. The first corner seeds it, so the list must not be
// empty.
void bounds(const std::vector<SD3DTLVertex>& v, float* box) {
  box[0] = box[2] = v[0].m_vPosition.x;
  box[1] = box[3] = v[0].m_vPosition.y;
  for (const SD3DTLVertex& p : v) {
    box[0] = std::min(box[0], p.m_vPosition.x);
    box[1] = std::min(box[1], p.m_vPosition.y);
    box[2] = std::max(box[2], p.m_vPosition.x);
    box[3] = std::max(box[3], p.m_vPosition.y);
  }
}

}  // namespace

// Untextured polygons draw with the stock white texture, which must be in the cache. The
// test's own disc holds no file of it: the cache keeps its placeholder, which no back end
// has to take.
class HUDPoly : public ::testing::Test {
 protected:
  static const int kHUDPolyTestTextureSlots = 16;
  void SetUp() override {
    initTexture(kHUDPolyTestTextureSlots);
    // Needs the slot table, so initTexture comes first.
    CMini3D::cache2DTextures();
  }
  void TearDown() override { killTexture(); }
  CTempDisc m_disc;
};

TEST_F(HUDPoly, ConstructionAndReset) {
  CHUDPoly poly;
  EXPECT_EQ(poly.m_fWidth, 0.0f);
  EXPECT_EQ(poly.m_fU1, 1.0f);
  EXPECT_EQ(poly.m_fDepth, 1.0f);
  EXPECT_EQ(poly.m_nColor, 0xFFFFFFFFu);
  EXPECT_EQ(poly.m_nAlignX, 1);
  EXPECT_EQ(poly.m_nRenderTexture, -1);
  EXPECT_EQ(poly.m_nAlphaTest, 1);
  poly.m_nAlphaTest = 0;
  poly.m_fWidth = 5;
  poly.reset();
  EXPECT_EQ(poly.m_fWidth, 0.0f);
  EXPECT_EQ(poly.m_nAlphaTest, 0);  // reset leaves it
}

TEST_F(HUDPoly, WhatDrawsAndWhatDoesNot) {
  CMini3D::setWindow(0, 0, 640, 480);
  struct SCase {
    const char* label;
    float x, width;
    unsigned int color;
    EPolyBlend blend;
    bool drawn;
  } cases[] = {
      {"plain", 10, 20, 0xFFFFFFFF, ePolyBlendAlpha, true},
      {"no width", 10, 0, 0xFFFFFFFF, ePolyBlendAlpha, false},
      {"no alpha", 10, 20, 0x00FFFFFF, ePolyBlendAlpha, false},
      {"left of the window", -40, 20, 0xFFFFFFFF, ePolyBlendAlpha, false},
      {"blend 5", 10, 20, 0xFFFFFFFF, static_cast<EPolyBlend>(5), false},
  };
  for (const SCase& c : cases) {
    // A new polygon for each case, as an empty m_vecDrawn is what shows that nothing was drawn.
    CRecordingHUDPoly poly;
    poly.m_fX = c.x;
    poly.m_fWidth = c.width;
    poly.m_fHeight = 10;
    poly.m_nColor = c.color;
    poly.draw(c.blend, eClampNone);
    EXPECT_EQ(!poly.m_vecDrawn.empty(), c.drawn) << c.label;
  }
  // Per-corner colours: one corner with alpha is enough.
  CRecordingHUDPoly corners;
  // m_nColor is left at its default; with per-corner colours on, the corner's own value is what
  // reaches the vertex.
  corners.m_fWidth = corners.m_fHeight = 10;
  corners.m_bPerCornerColors = true;
  for (unsigned int& color : corners.m_anCornerColors) color = 0x00FFFFFF;
  // Alpha 1 of 255 on a single corner, the smallest amount that still counts; the other three have
  // none.
  corners.m_anCornerColors[2] = 0x01000000;
  corners.draw(ePolyBlendAlpha, eClampNone);
  ASSERT_EQ(corners.m_vecDrawn.size(), 4u);
  EXPECT_EQ(corners.m_vecDrawn[2].m_nDiffuse, 0x01000000u);
}

TEST_F(HUDPoly, BlendModesAndTheStatesPutBack) {
  // Opaque drawing turns blending off and leaves source and destination alone, so its row expects
  // the 7s set before the draw.
  struct SCase {
    EPolyBlend blend;
    int flag, src, dest;
  } cases[] = {{ePolyBlendNone, 0, 7, 7}, {ePolyBlendAlpha, 1, 0, 0}, {ePolyBlendAdditive, 1, 1, 1},
               {ePolyBlendAddAlpha, 1, 1, 5}, {ePolyBlendModulate, 1, 2, 2}};
  for (const SCase& c : cases) {
    CMini3D::blendFlag = 0;
    // 7 is a value none of the blend modes sets, so a state left untouched and a state put back
    // can both be recognised.
    CMini3D::setSrcBlend(static_cast<ESourceBlend>(7));
    CMini3D::setDestBlend(7);
    CRecordingHUDPoly poly;
    poly.m_fWidth = poly.m_fHeight = 10;
    poly.draw(c.blend, eClampBoth);
    EXPECT_EQ(poly.m_nBlendWhileDrawn, c.flag) << c.blend;
    EXPECT_EQ(poly.m_nSrcWhileDrawn, c.src) << c.blend;
    EXPECT_EQ(poly.m_nDestWhileDrawn, c.dest) << c.blend;
    EXPECT_EQ(CMini3D::blendFlag, 0);
    EXPECT_EQ(static_cast<int>(CMini3D::srcBlend), 7);
    EXPECT_EQ(CMini3D::destBlendFlag, 7);
  }
  // Later tests share these globals and expect the defaults.
  CMini3D::setSrcBlend(eSrcBlendDefault);
  CMini3D::setDestBlend(0);
}

TEST_F(HUDPoly, AlignmentAndRotation) {
  CMini3D::setWindow(0, 0, 640, 480);
  CRecordingHUDPoly poly;
  poly.m_fX = 100;
  poly.m_fY = 50;
  poly.m_fWidth = 20;
  poly.m_fHeight = 10;
  poly.m_nAlignX = poly.m_nAlignY = kHUDAlignCentre;
  poly.draw(ePolyBlendAlpha, eClampNone);
  float box[4];
  bounds(poly.m_vecDrawn, box);
  // Centred on (100, 50), a 20 x 10 polygon reaches 10 to either side and 5 up and down.
  EXPECT_FLOAT_EQ(box[0], 90);
  EXPECT_FLOAT_EQ(box[1], 45);
  EXPECT_FLOAT_EQ(box[2], 110);
  EXPECT_FLOAT_EQ(box[3], 55);
  // The corners run clockwise from the top left, so index 1 is the top right and 3 the bottom
  // left.
  EXPECT_EQ(poly.m_vecDrawn[1].m_fU, 1.0f);  // top-right
  EXPECT_EQ(poly.m_vecDrawn[3].m_fV, 1.0f);  // bottom-left
  poly.m_fRotation = 3.14159265f / 2;
  poly.draw(ePolyBlendAlpha, eClampNone);
  bounds(poly.m_vecDrawn, box);
  // A quarter turn about the centre swaps the extents: 5 to either side of 100 and 10 above and
  // below 50.
  EXPECT_NEAR(box[0], 95, 1e-4);
  EXPECT_NEAR(box[1], 40, 1e-4);
  EXPECT_NEAR(box[2], 105, 1e-4);
  EXPECT_NEAR(box[3], 60, 1e-4);
  // About the anchor: the far alignments turn about the bottom-right corner.
  poly.m_nRotateAboutCenter = 0;
  poly.m_nAlignX = poly.m_nAlignY = kHUDAlignFar;
  poly.draw(ePolyBlendAlpha, eClampNone);
  bounds(poly.m_vecDrawn, box);
  // Unturned, the polygon covers x 80 to 100 and y 40 to 50, with its bottom-right corner on the
  // anchor (100, 50). A clockwise quarter turn about that corner takes it to x 100 to 110 and y 30
  // to 50.
  EXPECT_NEAR(box[0], 100, 1e-4);
  EXPECT_NEAR(box[1], 30, 1e-4);
}

TEST(HUDPolyDeathTest, BadAlignmentStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CHUDPoly poly;
  // The polygon gets a size because one without width draws nothing anyway.
  poly.m_fWidth = poly.m_fHeight = 1;
  poly.m_nAlignX = 4;
  EXPECT_DEATH(poly.draw(ePolyBlendAlpha, eClampNone), "Invalid alignment in your CHUDPoly");
}

// A cut-out texture (transparency kind 1) under the poly's alpha test sets the alpha
// reference from the constant alpha; an ordinary texture, or the test off, keeps the
// default states' reference of 0.
TEST_F(HUDPoly, ACutOutTextureSetsTheAlphaReference) {
  const struct {
    const char* szCase;
    int nTransparency;
    int nAlphaTest;
    int nReference;
  } cases[] = {{"cut-out", 1, 1, 124}, {"plain texture", 0, 1, 0}, {"alpha test off", 1, 0, 0}};
  for (const auto& c : cases) {
    textureStruct handle;
    handle.setName("hud_cutout");
    SAPITexture texture = {};
    texture.m_oFormat.m_nType = 17;
    texture.m_oFormat.m_nWidth = texture.m_oFormat.m_nHeight = 4;
    texture.m_oFormat.m_nTransparency = c.nTransparency;
    // 64 bytes are four for each of the 4 x 4 texels.
    texture.m_poPixels = static_cast<uint8_t*>(ourMalloc2(64));
    CMini3D::memoryTexture(&handle, &texture);
    CRecordingHUDPoly poly;
    poly.m_nAlphaTest = c.nAlphaTest;
    poly.m_fWidth = poly.m_fHeight = 16.0f;
    poly.m_poTexture = &handle;
    CMini3D::setARGB(0x80FFFFFFu);
    // Neither 0 nor 124, so the rows that expect 0 show that draw wrote the reference and did not
    // just leave it.
    CMini3D::alphaRef = 7;
    poly.draw(ePolyBlendNone, eClampBoth);
    EXPECT_EQ(poly.m_vecDrawn.size(), 4u) << c.szCase;
    EXPECT_EQ(CMini3D::alphaRef, c.nReference) << c.szCase;
    // The handle is local to this round and the next round uses the same name, so the texture has
    // to leave the cache first.
    CMini3D::removeTextureFromCache(&handle);
  }
  CMini3D::alphaRef = 0;
}
