// The graphics stand-in's rasteriser: fill rate (pixels per second) of large triangles,
// flat, textured and with a two-stage texture environment; and what an immediate draw
// costs with drawing off (as in a run without pictures) and on.
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/os/OSHost.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

alignas(32) uint8_t s_fifo[256 * 1024];
alignas(32) uint8_t s_frameBuffer[64];
alignas(32) uint8_t s_texture[64 * 64 * 4];

void ignoreError(const char*) {}

// A 640 by 480 screen in pixels, vertex colour through one TEV stage, no depth.
void setUp() {
  // The library enters this function many times, so the clock, error hook and GXInit run once. The
  // state below is applied on each call, because textured() leaves a texture coordinate, other TEV
  // inputs and perhaps a second stage behind.
  static bool s_bUp = false;
  if (!s_bUp) {
    s_bUp = true;
    OSHostUseManualClock(0);
    GXHostSetErrorHook(ignoreError);
    GXInit(s_fifo, sizeof s_fifo);
  }
  GXSetViewport(0, 0, 640, 480, 0, 1);
  GXSetScissor(0, 0, 640, 480);
  GXSetDispCopySrc(0, 0, 640, 480);
  // Maps pixels to clip space with y down: x 0 to -1 and 640 to 1, y 0 to 1 and 480 to -1. The
  // quads' z of 0.5 becomes -0.5, inside GX's clip range of -1 to 0.
  Mtx44 ortho = {{2.0f / 640, 0, 0, -1}, {0, -2.0f / 480, 0, 1}, {0, 0, 1, -1}, {0, 0, 0, 1}};
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetCullMode(GX_CULL_NONE);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, 0, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  // A stage computes d + (1 - c) * a + c * b. With a, b and c zero, the vertex colour in d passes
  // through unchanged.
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetZMode(0, GX_ALWAYS, 0);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  // Described even for flat fills, so every vertex must send position, colour and texture
  // coordinate, in that order.
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

// Must follow setUp(): it changes only what differs from the flat state, and the first stage's
// alpha stays the vertex's.
void textured(bool twoStages) {
  // The bytes wrap at 256 (i = 37 gives 259, stored as 3), so neighbouring texels differ.
  for (size_t i = 0; i < sizeof s_texture; ++i) s_texture[i] = static_cast<uint8_t>(i * 7);
  GXTexObj obj;
  GXInitTexObj(&obj, s_texture, 64, 64, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, 0);
  GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, 0, 0, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  // With b the texel and c the vertex colour, this multiplies the two.
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
  if (!twoStages) return;
  GXTevStageID second = static_cast<GXTevStageID>(1);
  GXSetNumTevStages(2);
  GXSetTevOrder(second, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  // Blends from the first stage's result to the texel by the texel's alpha: 0 keeps the former,
  // 255 gives the texel.
  GXSetTevColorIn(second, GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
  GXSetTevAlphaIn(second, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  GXSetTevColorOp(second, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(second, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
}

// Two triangles over 600 by 440 pixels.
void drawQuad() {
  // Each row is x, y, s, t. The texture repeats 8 times across and 6 down, so a texel covers about
  // 600 / 512 = 1.17 pixels.
  const float corners[4][4] = {{20, 20, 0, 0}, {620, 20, 8, 0}, {620, 460, 8, 6}, {20, 460, 0, 6}};
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  for (const float* c : corners) {
    GXPosition3f32(c[0], c[1], 0.5f);
    GXColor4u8(200, 150, 100, 255);
    GXTexCoord2f32(c[2], c[3]);
  }
  GXEnd();
}

// Kind 0 is flat, 1 textured, 2 textured with two stages.
void fill(benchmark::State& state, int kind) {
  setUp();
  if (kind > 0) textured(kind == 2);
  GXHostSetDrawing(true);
  int64_t frames = 0;
  for (auto _ : state) {
    drawQuad();
    // Copying out makes the rasteriser fill the draws it holds; doing so every 16th frame spreads
    // the copy's cost, and the reset keeps records from piling up.
    if (++frames % 16 == 0) {
      GXCopyDisp(s_frameBuffer, 0);
      GXHostResetRecords();
    }
  }
  GXHostSetDrawing(false);
  // A frame counts 600 * 440 = 264,000 pixels, so 100 frames in a second report 26.4.
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(frames) * 600 * 440 / 1e6, benchmark::Counter::kIsRate);
}

void BM_FillFlat(benchmark::State& state) { fill(state, 0); }
void BM_FillTextured(benchmark::State& state) { fill(state, 1); }
void BM_FillTwoStageTextured(benchmark::State& state) { fill(state, 2); }
BENCHMARK(BM_FillFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTextured)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTwoStageTextured)->Unit(benchmark::kMillisecond);

// A small quad, as the game's 2D draws are: recorded only (drawing off) or also drawn.
void smallQuad(benchmark::State& state, bool drawing) {
  setUp();
  GXHostSetDrawing(drawing);
  int64_t n = 0;
  for (auto _ : state) {
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (int i = 0; i < 4; ++i) {
      // Walks the corners (4,4), (12,4), (12,12), (4,12): 8 by 8 pixels, so per-draw cost weighs
      // more than filling.
      GXPosition3f32(i == 1 || i == 2 ? 12.0f : 4.0f, i >= 2 ? 12.0f : 4.0f, 0.5f);
      GXColor4u8(255, 255, 255, 255);
      GXTexCoord2f32(0, 0);
    }
    GXEnd();
    if (++n % 1024 == 0) GXHostResetRecords();
  }
  GXHostSetDrawing(false);
}

void BM_SmallQuadDrawingOff(benchmark::State& state) { smallQuad(state, false); }
void BM_SmallQuadDrawingOn(benchmark::State& state) { smallQuad(state, true); }
BENCHMARK(BM_SmallQuadDrawingOff);
BENCHMARK(BM_SmallQuadDrawingOn);

}  // namespace
