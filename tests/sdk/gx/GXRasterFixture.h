// The fixture of the graphics stand-in's drawing tests: a small screen where vertex x and y
// are pixels, one TEV stage passing the vertex colour, and helpers to draw and look.
#pragma once

#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/os/OSHost.h"
#include "tests/sdk/gx/GoldenPicture.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

const int kWidth = 64;
const int kHeight = 48;
const GXTevStageID kStage1 = static_cast<GXTevStageID>(1);

alignas(32) uint8_t s_rasterFifo[64 * 1024];
alignas(32) uint8_t s_rasterFrameBuffer[1024];
std::vector<std::string> s_rasterErrors;

void collectRasterError(const char* message) { s_rasterErrors.push_back(message); }

struct SVertex {
  float x, y, z;
  uint32_t rgba;
  float s, t;
};

void expectGolden(const SGXPicture& picture, const char* name) {
  expectGoldenPicture(picture, "tests/sdk/gx/golden", name);
}

class GXRasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OSHostUseManualClock(0);
    GXHostSetErrorHook(collectRasterError);
    GXInit(s_rasterFifo, sizeof s_rasterFifo);
    GXHostSetDrawing(true);
    s_rasterErrors.clear();
    setUpScene();
  }
  void TearDown() override {
    GXHostSetDrawing(false);
    GXHostSetErrorHook(nullptr);
    OSHostSetClock(nullptr);
    EXPECT_TRUE(s_rasterErrors.empty()) << s_rasterErrors.front();
  }

  // A screen (64 by 48 unless given) where vertex x and y are pixels and z is the depth (0
  // near, 1 far); one TEV stage passes the vertex colour; cleared to dark grey unless not
  // clear. Vertex descriptors are left as they are.
  static void setUpSceneState(int width = kWidth, int height = kHeight, bool clear = true) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    GXSetViewport(0, 0, w, h, 0.0f, 1.0f);
    GXSetScissor(0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    GXSetScissorBoxOffset(0, 0);
    GXSetDispCopySrc(0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    Mtx44 ortho = {{2.0f / w, 0, 0, -1}, {0, -2.0f / h, 0, 1}, {0, 0, 1, -1}, {0, 0, 0, 1}};
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXLoadNrmMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetCullMode(GX_CULL_NONE);
    GXSetClipMode(GX_CLIP_ENABLE);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, 0, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    passColour(GX_TEVSTAGE0);
    GXSetZCompLoc(1);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetFog(GX_FOG_NONE, 0, 1, 0, 1, GXColor{0, 0, 0, 0});
    GXSetColorUpdate(1);
    GXSetAlphaUpdate(1);
    GXSetCopyClear(GXColor{40, 40, 40, 255}, 0xFFFFFF);
    if (!clear) return;
    GXSetZMode(0, GX_ALWAYS, 1);  // the copy clears the depth only while depth updates are on
    GXCopyDisp(s_rasterFrameBuffer, 1);
    GXSetZMode(0, GX_ALWAYS, 0);
  }

  // The scene with vertices of position, colour and one texture coordinate.
  static void setUpScene(int width = kWidth, int height = kHeight, bool clear = true) {
    setUpSceneState(width, height, clear);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  }

  static void passColour(GXTevStageID stage) {
    GXSetTevOrder(stage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
    GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  }

  // Texture map 0 through coordinate 0 times the vertex colour.
  static void textureTimesColour() {
    GXSetNumTexGens(1);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
  }

  // The texture at image on map 0, sampled nearest and clamped, times the vertex colour.
  static void sampleNearest(void* image, int width, int height, GXTexFmt format) {
    GXTexObj obj;
    GXInitTexObj(&obj, image, static_cast<uint16_t>(width), static_cast<uint16_t>(height), format, GX_CLAMP, GX_CLAMP,
                 0);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    textureTimesColour();
  }

  static void draw(GXPrimitive primitive, const std::vector<SVertex>& vertices) {
    GXBegin(primitive, GX_VTXFMT0, static_cast<uint16_t>(vertices.size()));
    for (const SVertex& v : vertices) {
      GXPosition3f32(v.x, v.y, v.z);
      GXColor4u8(static_cast<uint8_t>(v.rgba >> 24), static_cast<uint8_t>(v.rgba >> 16),
                 static_cast<uint8_t>(v.rgba >> 8), static_cast<uint8_t>(v.rgba));
      GXTexCoord2f32(v.s, v.t);
    }
    GXEnd();
  }

  static void rect(float x0, float y0, float x1, float y1, float z, uint32_t rgba, float s0 = 0, float t0 = 0,
                   float s1 = 1, float t1 = 1) {
    draw(GX_QUADS, {{x0, y0, z, rgba, s0, t0}, {x1, y0, z, rgba, s1, t0}, {x1, y1, z, rgba, s1, t1},
                    {x0, y1, z, rgba, s0, t1}});
  }
  // The top left 32 by 32 block of the frame buffer copied as an RGBA8 texture into target (32
  // by 32 by 4 bytes, zeroed first). As on the console, the processor may still be writing
  // memory a copy was asked to write until a draw done: none may be, where this is called.
  static void copyTopLeftBlock(uint8_t* target) {
    memset(target, 0, 32 * 32 * 4);
    DCFlushRange(target, 32 * 32 * 4);
    copyTopLeft(target, 32, 32);
  }
  // The top left w by h block of the frame buffer copied as an RGBA8 texture into target,
  // over what it holds.
  static void copyTopLeft(uint8_t* target, uint16_t w, uint16_t h) {
    GXSetTexCopySrc(0, 0, w, h);
    GXSetTexCopyDst(w, h, GX_TF_RGBA8, 0);
    GXCopyTex(target, 0);
  }

  // The 32 by 32 RGBA8 texture at image over the bottom right block of the 64 by 64 screen;
  // the stage passes the vertex colour again after.
  static void drawCopyInBottomRight(void* image) {
    sampleNearest(image, 32, 32, GX_TF_RGBA8);
    rect(32, 32, 64, 64, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);
    passColour(GX_TEVSTAGE0);
    GXSetNumTexGens(0);
  }

  static const SGXPicture& show() {
    GXCopyDisp(s_rasterFrameBuffer, 1);
    return GXHostLastPicture();
  }

  // A bulge of normals, cells by cells quads over the rectangle from (x0, y0), each corner
  // sent with the colour colourOf gives it (vertex descriptors of position, normal, colour);
  // the normal's z falls from top at the middle by fall times the square of the distance.
  template <typename ColourOf>
  static void drawBulge(int cells, float x0, float y0, float width, float height, ColourOf colourOf,
                        float top = 1.0f, float fall = 0.8f) {
    GXBegin(GX_QUADS, GX_VTXFMT0, static_cast<uint16_t>(cells * cells * 4));
    for (int j = 0; j < cells; ++j) {
      for (int i = 0; i < cells; ++i) {
        const int corner[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
        for (const int* c : corner) {
          float u = 2.0f * c[0] / cells - 1.0f, v = 2.0f * c[1] / cells - 1.0f;
          float nz = top - fall * (u * u + v * v);
          float length = std::sqrt(u * u + v * v + nz * nz);
          GXPosition3f32(x0 + width * c[0] / cells, y0 + height * c[1] / cells, 0.5f);
          GXNormal3f32(u / length, v / length, nz / length);
          const GXColor colour = colourOf(c[0], c[1]);
          GXColor4u8(colour.r, colour.g, colour.b, colour.a);
        }
      }
    }
    GXEnd();
  }

  static uint32_t pixel(const SGXPicture& p, int x, int y) {
    const uint8_t* at = &p.oRgb[(size_t(y) * p.nWidth + x) * 3];
    return uint32_t(at[0]) << 16 | uint32_t(at[1]) << 8 | at[2];
  }
};

}  // namespace
