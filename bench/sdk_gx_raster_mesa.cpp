// The graphics stand-in's rasteriser beside Mesa's software rasteriser (OSMesa on llvmpipe),
// the same triangles on both sides at 640 by 448: flat, Gouraud, textured (bilinear) and
// blended triangles of several sizes tiling the screen, and a mesh scene of a few thousand
// lit, textured, mipmapped triangles in perspective with depth and fog, each side
// transforming, lighting and texturing them through its own pipeline; and the frames of a
// recording of a run (the sample level's: make it with `game --autorun=0 --frames=60
// --clock=manual --gx-record=FILE` and name it in GAME_GX_RECORDING), replayed whole
// through our rasteriser (vertices, lighting, clipping, the TEV programs, every pixel) and,
// for Mesa, as the triangles our rasteriser filled: their screen positions, depths, 1/w,
// first colour and texture coordinates, with each draw's texture and all its mip levels,
// filters and wraps, blending, depth test and writes, and its fog (linear, by a fog
// coordinate a vertex); Mesa modulates the texture by the colour where ours runs the draw's
// TEV program. Each iteration draws the scene on our side and then on Mesa's, so both meet
// the same machine; the counters give each side's fill rate and triangles a second and
// "ratio", our time over Mesa's (run with --benchmark_repetitions for medians); with one
// thread the recorded frames also give each side's processor time and "cpu_ratio", which a
// loaded machine disturbs less than the real time. Both sides
// draw with GAME_BENCH_THREADS threads (default 1): ours with that many fill threads, Mesa's
// llvmpipe with that many rasteriser threads (LP_NUM_THREADS; with one, 0: it rasterises on
// the calling thread, as ours does). Without OSMesa (GAME_BENCH=1 bash scripts/deps.sh
// installs it) only our side runs.
#include "sdk/gx/GX.h"
#include "sdk/gx/GXFillThreads.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/gx/GXRasterFill.h"
#include "sdk/gx/GXRasterRecord.h"
#include "sdk/gx/GXTexSample.h"
#include "sdk/os/OSHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#ifdef GAME_BENCH_OSMESA
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#endif

namespace {

const int kScreenW = 640;
const int kScreenH = 448;
const int kTexSize = 64;

// The threads each side draws with.
int benchThreads() {
  const char* text = std::getenv("GAME_BENCH_THREADS");
  const int threads = text != nullptr ? std::atoi(text) : 1;
  return threads < 1 ? 1 : threads > gxraster::kMaxFillThreads ? gxraster::kMaxFillThreads : threads;
}

struct SBenchVertex {
  float afPos[3];
  float afNrm[3];
  uint8_t anRgba[4];
  float afTex[2];
};

enum EBenchKind { kBenchFlat, kBenchGouraud, kBenchTextured, kBenchBlended, kBenchMesh };

struct SBenchScene {
  EBenchKind eKind;
  std::vector<SBenchVertex> oVertices;  // triangles
  double fPixels;                       // pixels covered a draw (before depth)
};

// Screen-space triangles of legs `leg` pixels tiling the screen once.
SBenchScene tiledScene(EBenchKind kind, int leg) {
  SBenchScene scene{kind, {}, double(kScreenW) * kScreenH};
  const uint8_t alpha = kind == kBenchBlended ? 160 : 255;
  int cell = 0;
  for (int y = 0; y < kScreenH; y += leg) {
    for (int x = 0; x < kScreenW; x += leg, ++cell) {
      float x0 = float(x), y0 = float(y), x1 = float(std::min(x + leg, kScreenW)), y1 = float(std::min(y + leg, kScreenH));
      const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
      const int order[6] = {0, 1, 2, 0, 2, 3};
      for (int k = 0; k < 6; ++k) {
        const float* c = corners[order[k]];
        SBenchVertex v = {{c[0], c[1], 0.5f}, {0, 0, 1}, {200, 150, 100, alpha}, {c[0] / 80.0f, c[1] / 80.0f}};
        if (kind == kBenchFlat) {
          v.anRgba[0] = static_cast<uint8_t>(cell * 37);
          v.anRgba[1] = static_cast<uint8_t>(cell * 91);
        } else {
          v.anRgba[0] = static_cast<uint8_t>(c[0] * 255 / kScreenW);
          v.anRgba[1] = static_cast<uint8_t>(c[1] * 255 / kScreenH);
          v.anRgba[2] = static_cast<uint8_t>(order[k] * 60 + 40);
        }
        scene.oVertices.push_back(v);
      }
    }
  }
  return scene;
}

// Rings of a torus mesh in front of the eye (eye space, looking down -z).
SBenchScene meshScene() {
  SBenchScene scene{kBenchMesh, {}, 0};
  const int around = 48, across = 16;
  const float major = 1.0f, minor = 0.4f;
  for (int ring = 0; ring < 4; ++ring) {
    float cx = -2.4f + 1.6f * float(ring), cz = -6.0f - 0.7f * float(ring);
    for (int i = 0; i < around; ++i) {
      for (int j = 0; j < across; ++j) {
        SBenchVertex quad[4];
        for (int k = 0; k < 4; ++k) {
          int ii = i + (k == 1 || k == 2), jj = j + (k >= 2);
          float a = 6.2831853f * float(ii) / around, b = 6.2831853f * float(jj) / across;
          float nx = std::cos(a) * std::cos(b), ny = std::sin(b), nz = std::sin(a) * std::cos(b);
          // Tilted towards the eye.
          float y = minor * ny, z = major * std::sin(a) + minor * nz;
          quad[k] = {{cx + major * std::cos(a) + minor * nx, 0.82f * y - 0.57f * z, cz + 0.57f * y + 0.82f * z},
                     {nx, 0.82f * ny - 0.57f * nz, 0.57f * ny + 0.82f * nz},
                     {230, 210, 190, 255},
                     {4.0f * float(ii) / around * 4, 2.0f * float(jj) / across}};
        }
        const int order[6] = {0, 2, 1, 0, 3, 2};
        for (int k : order) scene.oVertices.push_back(quad[k]);
      }
    }
  }
  return scene;
}

// The texture: a colour pattern with an alpha ramp, a chain of levels down to 1 by 1.
std::vector<std::vector<gxraster::SRgba>> textureLevels() {
  std::vector<std::vector<gxraster::SRgba>> levels;
  for (int size = kTexSize; size >= 1; size /= 2) {
    std::vector<gxraster::SRgba> texels(size_t(size) * size);
    int step = kTexSize / size;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        int u = x * step, v = y * step;
        texels[size_t(y) * size + x] = {static_cast<uint8_t>(u * 4), static_cast<uint8_t>(v * 4),
                                        static_cast<uint8_t>(((u / 8 + v / 8) & 1) * 200 + 40),
                                        static_cast<uint8_t>(255 - v * 2)};
      }
    }
    levels.push_back(texels);
  }
  return levels;
}

// Our side --------------------------------------------------------------------------------------

alignas(32) uint8_t s_benchFifo[256 * 1024];
alignas(32) uint8_t s_benchFrameBuffer[64];
alignas(32) uint8_t s_benchTexture[kTexSize * kTexSize * 4 * 2];

void ignoreBenchError(const char*) {}

// The processor from its defaults, whatever ran before (a replayed recording leaves its
// state), then the scene's state.
void setUpOurs(const SBenchScene& scene) {
  static bool s_bUp = false;
  GXInit(s_benchFifo, sizeof s_benchFifo);
  if (!s_bUp) {
    s_bUp = true;
    OSHostUseManualClock(0);
    GXHostSetErrorHook(ignoreBenchError);
    gxraster::setFillThreads(benchThreads());
    uint8_t* at = s_benchTexture;
    int size = kTexSize;
    for (const auto& level : textureLevels()) {
      gxraster::encodeTexture(GX_TF_RGBA8, level.data(), size, size, at);
      at += gxraster::levelBytes(GX_TF_RGBA8, size, size);
      size /= 2;
    }
  }
  const bool mesh = scene.eKind == kBenchMesh;
  GXSetViewport(0, 0, kScreenW, kScreenH, 0, 1);
  GXSetScissor(0, 0, kScreenW, kScreenH);
  GXSetDispCopySrc(0, 0, kScreenW, kScreenH);
  if (mesh) {
    float n = 1.0f, f = 40.0f;
    Mtx44 m = {{1.4f, 0, 0, 0}, {0, 2.0f, 0, 0}, {0, 0, -n / (f - n), -(f * n) / (f - n)}, {0, 0, -1, 0}};
    GXSetProjection(m, GX_PERSPECTIVE);
  } else {
    Mtx44 ortho = {{2.0f / kScreenW, 0, 0, -1}, {0, -2.0f / kScreenH, 0, 1}, {0, 0, 1, -1}, {0, 0, 0, 1}};
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  }
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXLoadNrmMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetCullMode(mesh ? GX_CULL_BACK : GX_CULL_NONE);
  GXSetNumChans(1);
  if (mesh) {
    GXLightObj light;
    memset(&light, 0, sizeof light);
    GXInitLightColor(&light, GXColor{255, 240, 220, 255});
    GXInitLightPos(&light, -2000.0f, 3000.0f, 4000.0f);
    GXInitLightAttn(&light, 1, 0, 0, 1, 0, 0);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    GXSetChanCtrl(GX_COLOR0A0, 1, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{50, 50, 70, 255});
  } else {
    GXSetChanCtrl(GX_COLOR0A0, 0, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  }
  const bool textured = scene.eKind >= kBenchTextured;
  GXSetNumTexGens(textured ? 1 : 0);
  GXSetNumTevStages(1);
  if (textured) {
    GXTexObj obj;
    GXInitTexObj(&obj, s_benchTexture, kTexSize, kTexSize, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, mesh ? 1 : 0);
    GXInitTexObjLOD(&obj, mesh ? GX_LIN_MIP_LIN : GX_LINEAR, GX_LINEAR, 0, 6, 0, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
  } else {
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  }
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetZMode(mesh ? 1 : 0, GX_LEQUAL, mesh ? 1 : 0);
  if (scene.eKind == kBenchBlended) {
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
  } else {
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
  }
  if (mesh) {
    GXSetFog(GX_FOG_LIN, 5.0f, 12.0f, 1.0f, 40.0f, GXColor{60, 70, 90, 255});
  } else {
    GXSetFog(GX_FOG_NONE, 0, 1, 0, 1, GXColor{0, 0, 0, 0});
  }
  GXSetCopyClear(GXColor{40, 40, 40, 255}, 0xFFFFFF);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  if (mesh) GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  if (textured) GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXHostSetDrawing(true);
}

// Until the pixels are in the frame buffer, as Mesa's glFinish: a draw done only lets go of
// the draws' memory, and the rasteriser keeps the draws it was handed until a copy or a read
// of the frame buffer needs them, its fill threads filling behind the drawing thread. A host
// read of one pixel draws them and waits for every fill.
void settleOurs() { GXHostEfbColour(0, 0); }

// The triangles in draws of at most 3 * 21845 vertices (a draw's count is 16 bits).
void drawOurs(const SBenchScene& scene) {
  const bool mesh = scene.eKind == kBenchMesh, textured = scene.eKind >= kBenchTextured;
  const size_t most = 3 * 21845;
  for (size_t first = 0; first < scene.oVertices.size(); first += most) {
    size_t count = std::min(most, scene.oVertices.size() - first);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, static_cast<uint16_t>(count));
    for (size_t i = first; i < first + count; ++i) {
      const SBenchVertex& v = scene.oVertices[i];
      GXPosition3f32(v.afPos[0], v.afPos[1], v.afPos[2]);
      if (mesh) GXNormal3f32(v.afNrm[0], v.afNrm[1], v.afNrm[2]);
      GXColor4u8(v.anRgba[0], v.anRgba[1], v.anRgba[2], v.anRgba[3]);
      if (textured) GXTexCoord2f32(v.afTex[0], v.afTex[1]);
    }
    GXEnd();
  }
  GXDrawDone();
  settleOurs();
}

void clearOurs() {
  GXCopyDisp(s_benchFrameBuffer, 1);
  GXHostResetRecords();
  // The clear is in the frame buffer before the draws are timed, as Mesa's.
  settleOurs();
}

// Mesa's side -------------------------------------------------------------------------------------

#ifdef GAME_BENCH_OSMESA
// Mesa draws into a buffer as tall as the embedded frame buffer.
const int kEfbRows = 528;

struct SMesa {
  OSMesaContext poContext = nullptr;
  std::vector<uint8_t> oBuffer;
  GLuint nTexture = 0;
};
SMesa s_oMesa;

bool setUpMesa(const SBenchScene& scene) {
  if (s_oMesa.poContext == nullptr) {
    // As many rasteriser threads as ours has fill threads; with one, none: it rasterises on
    // the calling thread, as ours does.
    const std::string threads = std::to_string(benchThreads() == 1 ? 0 : benchThreads());
    setenv("LP_NUM_THREADS", threads.c_str(), 1);
    s_oMesa.poContext = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    // As tall as our embedded frame buffer, for the recorded frames.
    s_oMesa.oBuffer.assign(size_t(kScreenW) * kEfbRows * 4, 0);
    if (s_oMesa.poContext == nullptr ||
        !OSMesaMakeCurrent(s_oMesa.poContext, s_oMesa.oBuffer.data(), GL_UNSIGNED_BYTE, kScreenW, kEfbRows)) {
      return false;
    }
    glGenTextures(1, &s_oMesa.nTexture);
    glBindTexture(GL_TEXTURE_2D, s_oMesa.nTexture);
    int level = 0, size = kTexSize;
    for (const auto& texels : textureLevels()) {
      glTexImage2D(GL_TEXTURE_2D, level++, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      size /= 2;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glClearColor(40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1.0f);
  }
  // Whatever ran before (the recorded triangles set masks and arrays of their own).
  glBindTexture(GL_TEXTURE_2D, s_oMesa.nTexture);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  const bool mesh = scene.eKind == kBenchMesh, textured = scene.eKind >= kBenchTextured;
  glViewport(0, 0, kScreenW, kScreenH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (mesh) {
    glFrustum(-1 / 1.4, 1 / 1.4, -1 / 2.0, 1 / 2.0, 1.0, 40.0);
  } else {
    glOrtho(0, kScreenW, kScreenH, 0, -1, 1);
  }
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glShadeModel(GL_SMOOTH);
  if (mesh) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat position[4] = {-2000.0f, 3000.0f, 4000.0f, 1.0f};
    const GLfloat colour[4] = {1.0f, 240 / 255.0f, 220 / 255.0f, 1.0f};
    const GLfloat ambient[4] = {50 / 255.0f, 50 / 255.0f, 70 / 255.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 5.0f);
    glFogf(GL_FOG_END, 12.0f);
    const GLfloat fog[4] = {60 / 255.0f, 70 / 255.0f, 90 / 255.0f, 1.0f};
    glFogfv(GL_FOG_COLOR, fog);
  } else {
    glDisable(GL_LIGHTING);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
  }
  if (textured) {
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mesh ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  } else {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  // The recorded frames' fog reads a coordinate of each vertex; the mesh's, the depth.
  glFogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
  if (scene.eKind == kBenchBlended) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  const SBenchVertex* v = scene.oVertices.data();
  glVertexPointer(3, GL_FLOAT, sizeof(SBenchVertex), v->afPos);
  glNormalPointer(GL_FLOAT, sizeof(SBenchVertex), v->afNrm);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SBenchVertex), v->anRgba);
  glTexCoordPointer(2, GL_FLOAT, sizeof(SBenchVertex), v->afTex);
  return true;
}

void drawMesa(const SBenchScene& scene) {
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(scene.oVertices.size()));
  glFinish();
}

void clearMesa() {
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFinish();
}
#endif

// The covered pixels of the mesh, counted once from our frame buffer's depth.
double meshPixels() {
  static double s_fPixels = -1;
  if (s_fPixels >= 0) return s_fPixels;
  SBenchScene scene = meshScene();
  setUpOurs(scene);
  clearOurs();
  drawOurs(scene);
  int covered = 0;
  for (int y = 0; y < kScreenH; ++y) {
    for (int x = 0; x < kScreenW; ++x) covered += GXHostEfbDepth(x, y) != 0xFFFFFF;
  }
  clearOurs();
  s_fPixels = covered;
  return s_fPixels;
}

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The calling thread's processor time in seconds. With one thread each side draws on the
// calling thread alone, so this is all it spent, and unlike the real time it does not grow
// while other programs hold the processor.
double threadSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void runScene(benchmark::State& state, const SBenchScene& scene) {
  double ours = 0, mesa = 0;
  bool withMesa = false;
#ifdef GAME_BENCH_OSMESA
  withMesa = setUpMesa(scene);
  if (!withMesa) state.SkipWithError("OSMesa gave no context");
#endif
  setUpOurs(scene);
  for (auto _ : state) {
    clearOurs();
    auto start = std::chrono::steady_clock::now();
    drawOurs(scene);
    ours += seconds(start);
#ifdef GAME_BENCH_OSMESA
    if (withMesa) {
      clearMesa();
      start = std::chrono::steady_clock::now();
      drawMesa(scene);
      mesa += seconds(start);
    }
#endif
  }
  GXHostSetDrawing(false);
  const double n = static_cast<double>(state.iterations());
  const double triangles = static_cast<double>(scene.oVertices.size() / 3);
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["ours_Mpix/s"] = scene.fPixels * n / ours / 1e6;
  state.counters["ours_Mtri/s"] = triangles * n / ours / 1e6;
  if (withMesa && mesa > 0) {
    state.counters["mesa_ms"] = mesa / n * 1e3;
    state.counters["mesa_Mpix/s"] = scene.fPixels * n / mesa / 1e6;
    state.counters["mesa_Mtri/s"] = triangles * n / mesa / 1e6;
    state.counters["ratio"] = ours / mesa;
  }
}

void BM_Tiles(benchmark::State& state) {
  SBenchScene scene = tiledScene(static_cast<EBenchKind>(state.range(0)), static_cast<int>(state.range(1)));
  runScene(state, scene);
}

void BM_Mesh(benchmark::State& state) {
  SBenchScene scene = meshScene();
  scene.fPixels = meshPixels();
  runScene(state, scene);
}

// A recorded run ----------------------------------------------------------------------------------

// A recorded run's copies of what was filled run to hundreds of MB, more than the
// console's bank that global new draws from: they live in the host's own memory.
template <typename T>
struct SHostAllocator {
  using value_type = T;
  SHostAllocator() = default;
  template <typename U>
  SHostAllocator(const SHostAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = std::malloc(n * sizeof(T));
    if (p == nullptr) {
      std::fprintf(stderr, "bench_sdk_gx_raster_mesa: no memory for %zu bytes of filled triangles\n", n * sizeof(T));
      std::abort();
    }
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <typename U>
  bool operator==(const SHostAllocator<U>&) const { return true; }
  template <typename U>
  bool operator!=(const SHostAllocator<U>&) const { return false; }
};

// A triangle as our rasteriser filled it: screen position, depth, 1/w, the first colour,
// the first texture coordinate (divided by q) and the distance the fog reads, and the state
// it was filled in.
struct SFilledVertex {
  float fX, fY, fDepth, fW;
  uint8_t anRgba[4];
  float fS, fT;
  float fFog;
};

struct SFilledState {
  bool bTextured, bBlend, bDepthTest, bDepthWrite, bColourWrite, bAlphaWrite;
  uint8_t nBlendSrc, nBlendDst, nDepthFunc;
  // The texture: its size, its levels as decoded (level 0 first), its filters and wraps as
  // the texture object gives them.
  int nTexW, nTexH, nLevels;
  uint32_t nMinFilter, nMagFilter, nWrapS, nWrapT;
  float fMinLod, fMaxLod, fLodBias;
  std::vector<uint32_t, SHostAllocator<uint32_t>> oTexels;
  bool bFog;
  float fFogStart, fFogEnd;
  uint8_t anFogColour[3];
  unsigned nTexture;  // Mesa's
  size_t nFirst;      // its first vertex
};

bool sameFilledState(const SFilledState& a, const SFilledState& b) {
  return a.bTextured == b.bTextured && a.bBlend == b.bBlend && a.nBlendSrc == b.nBlendSrc &&
         a.nBlendDst == b.nBlendDst && a.bDepthTest == b.bDepthTest && a.bDepthWrite == b.bDepthWrite &&
         a.nDepthFunc == b.nDepthFunc && a.bColourWrite == b.bColourWrite && a.bAlphaWrite == b.bAlphaWrite &&
         a.nLevels == b.nLevels && a.nMinFilter == b.nMinFilter && a.nMagFilter == b.nMagFilter &&
         a.nWrapS == b.nWrapS && a.nWrapT == b.nWrapT && a.fMinLod == b.fMinLod && a.fMaxLod == b.fMaxLod &&
         a.fLodBias == b.fLodBias && a.bFog == b.bFog && a.fFogStart == b.fFogStart && a.fFogEnd == b.fFogEnd &&
         memcmp(a.anFogColour, b.anFogColour, 3) == 0 && a.oTexels == b.oTexels;
}

// The eye distance ours fogs a pixel of the depth by.
float fogDistance(const gxraster::SFillProgram& p, float depth) {
  const float n = p.fFogNear, f = p.fFogFar;
  return p.bOrthographic ? n + depth * (f - n) : n * f / (f - depth * (f - n));
}

std::vector<SFilledVertex, SHostAllocator<SFilledVertex>> s_oFilled;
std::vector<SFilledState, SHostAllocator<SFilledState>> s_oFilledStates;

uint8_t colourByte(float v) { return static_cast<uint8_t>(v > 0 ? (v < 255 ? v + 0.5f : 255) : 0); }

void noteFilled(const gxraster::SFillProgram& p, const gxraster::SScreenVertex& v0, const gxraster::SScreenVertex& v1,
                const gxraster::SScreenVertex& v2) {
  using namespace gxraster;
  SFilledState state = {};
  state.bTextured = p.aeTexture[0] == kTevTextureSampled;
  state.bBlend = p.nBlendMode == GX_BM_BLEND;
  state.nBlendSrc = p.nBlendSrc;
  state.nBlendDst = p.nBlendDst;
  state.bDepthTest = p.bZCompare;
  state.bDepthWrite = p.bZCompare && p.bZUpdate;
  state.nDepthFunc = p.nZFunc;
  state.bColourWrite = p.bColourUpdate;
  state.bAlphaWrite = p.bAlphaUpdate;
  if (state.bTextured) {
    const STexSampler& sampler = p.aoSampler[0];
    const GXTexObj& o = sampler.oObj;
    state.nTexW = sampler.aoLevel[0].nW;
    state.nTexH = sampler.aoLevel[0].nH;
    // The levels ours decoded are those its samples can reach.
    state.nLevels = 0;
    while (state.nLevels < sampler.nLevels && sampler.aoLevel[state.nLevels].pnTexels != nullptr) {
      const STexLevel& level = sampler.aoLevel[state.nLevels++];
      state.oTexels.insert(state.oTexels.end(), level.pnTexels, level.pnTexels + size_t(level.nW) * level.nH);
    }
    state.nMinFilter = o.mipmap ? o.minFilter : (o.minFilter == GX_NEAR || o.minFilter == GX_NEAR_MIP_NEAR ||
                                                         o.minFilter == GX_NEAR_MIP_LIN
                                                     ? GX_NEAR
                                                     : GX_LINEAR);
    state.nMagFilter = o.magFilter;
    state.nWrapS = o.wrapS;
    state.nWrapT = o.wrapT;
    state.fMinLod = o.minLod;
    state.fMaxLod = o.maxLod;
    state.fLodBias = o.lodBias;
  }
  state.bFog = p.nFogType != GX_FOG_NONE;
  if (state.bFog) {
    state.fFogStart = p.fFogStart;
    state.fFogEnd = p.fFogEnd;
    memcpy(state.anFogColour, p.anFogColour, 3);
  }
  if (s_oFilledStates.empty() || !sameFilledState(s_oFilledStates.back(), state)) {
    state.nFirst = s_oFilled.size();
    s_oFilledStates.push_back(std::move(state));
  }
  // A vertex holds only the values the program reads: a colour it does not read is white for
  // Mesa, and coordinates it does not sample are 0.
  auto read = [&p](int varying) { return p.abSlot[2 + varying - kColour0]; };
  const int slot = kTex + 3 * p.aoStage[0].nCoord;
  const bool sampled = p.aeTexture[0] == kTevTextureSampled && read(slot);
  for (const SScreenVertex* v : {&v0, &v1, &v2}) {
    float w = 1.0f / v->fInvW, s = 0.0f, t = 0.0f;
    if (sampled) {
      const float q = v->afV[slot + 2] != 0 ? v->afV[slot + 2] : 1e-20f;
      s = v->afV[slot] / q;
      t = v->afV[slot + 1] / q;
    }
    SFilledVertex out = {v->fX, v->fY, v->fDepth, w, {}, s, t, fogDistance(p, v->fDepth)};
    for (int i = 0; i < 4; ++i) out.anRgba[i] = read(kColour0 + i) ? colourByte(v->afV[kColour0 + i] * w) : 255;
    s_oFilled.push_back(out);
  }
}

CGXRasterRecording* loadedRecording(std::string& error) {
  static CGXRasterRecording s_oRecording;
  static bool s_bLoaded = false;
  if (s_bLoaded) return &s_oRecording;
  const char* path = std::getenv("GAME_GX_RECORDING");
  if (path == nullptr) {
    error = "no recording: set GAME_GX_RECORDING (see the top of this file)";
    return nullptr;
  }
  if (!s_oRecording.load(path, error)) return nullptr;
  s_bLoaded = true;
  return &s_oRecording;
}

#ifdef GAME_BENCH_OSMESA
GLint glFilter(uint32_t filter) {
  switch (filter) {
    case GX_NEAR: return GL_NEAREST;
    case GX_LINEAR: return GL_LINEAR;
    case GX_NEAR_MIP_NEAR: return GL_NEAREST_MIPMAP_NEAREST;
    case GX_LIN_MIP_NEAR: return GL_LINEAR_MIPMAP_NEAREST;
    case GX_NEAR_MIP_LIN: return GL_NEAREST_MIPMAP_LINEAR;
    default: return GL_LINEAR_MIPMAP_LINEAR;
  }
}

GLint glWrap(uint32_t wrap) {
  switch (wrap) {
    case GX_CLAMP: return GL_CLAMP_TO_EDGE;
    case GX_MIRROR: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

GLenum glBlendFactor(int factor, bool source) {
  switch (factor) {
    case GX_BL_ZERO: return GL_ZERO;
    case GX_BL_ONE: return GL_ONE;
    case GX_BL_SRCCLR: return source ? GL_DST_COLOR : GL_SRC_COLOR;
    case GX_BL_INVSRCCLR: return source ? GL_ONE_MINUS_DST_COLOR : GL_ONE_MINUS_SRC_COLOR;
    case GX_BL_SRCALPHA: return GL_SRC_ALPHA;
    case GX_BL_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GX_BL_DSTALPHA: return GL_DST_ALPHA;
    default: return GL_ONE_MINUS_DST_ALPHA;
  }
}

void setUpMesaFilled() {
  glViewport(0, 0, kScreenW, kEfbRows);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kScreenW, kEfbRows, 0, 0, 1);  // z = -depth: window depth = depth
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
  for (SFilledState& state : s_oFilledStates) {
    if (!state.bTextured || state.nTexture != 0) continue;
    glGenTextures(1, &state.nTexture);
    glBindTexture(GL_TEXTURE_2D, state.nTexture);
    const uint32_t* texels = state.oTexels.data();
    for (int level = 0, w = state.nTexW, h = state.nTexH; level < state.nLevels; ++level) {
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
      texels += size_t(w) * h;
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, state.nLevels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glFilter(state.nMinFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, state.nMagFilter == GX_NEAR ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap(state.nWrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap(state.nWrapT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, state.fMinLod);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, state.fMaxLod);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, state.fLodBias);
  }
}

void drawMesaFilled() {
  static const GLenum s_aeDepth[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  for (size_t i = 0; i < s_oFilledStates.size(); ++i) {
    const SFilledState& state = s_oFilledStates[i];
    size_t end = i + 1 < s_oFilledStates.size() ? s_oFilledStates[i + 1].nFirst : s_oFilled.size();
    if (state.bTextured) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, state.nTexture);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    if (state.bBlend) {
      glEnable(GL_BLEND);
      glBlendFunc(glBlendFactor(state.nBlendSrc, true), glBlendFactor(state.nBlendDst, false));
    } else {
      glDisable(GL_BLEND);
    }
    if (state.bDepthTest) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(s_aeDepth[state.nDepthFunc & 7]);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(state.bDepthWrite ? GL_TRUE : GL_FALSE);
    glColorMask(state.bColourWrite, state.bColourWrite, state.bColourWrite, state.bAlphaWrite);
    if (state.bFog) {
      glEnable(GL_FOG);
      glFogf(GL_FOG_START, state.fFogStart);
      glFogf(GL_FOG_END, state.fFogEnd);
      const GLfloat colour[4] = {state.anFogColour[0] / 255.0f, state.anFogColour[1] / 255.0f,
                                 state.anFogColour[2] / 255.0f, 1.0f};
      glFogfv(GL_FOG_COLOR, colour);
    } else {
      glDisable(GL_FOG);
    }
    glBegin(GL_TRIANGLES);
    for (size_t k = state.nFirst; k < end; ++k) {
      const SFilledVertex& v = s_oFilled[k];
      glColor4ubv(v.anRgba);
      glTexCoord2f(v.fS, v.fT);
      glFogCoordf(v.fFog);
      glVertex4f(v.fX * v.fW, v.fY * v.fW, -v.fDepth * v.fW, v.fW);
    }
    glEnd();
  }
  glFinish();
}
#endif

// The recorded frames: our time is the whole replay (draws and display copies) a frame.
void BM_RecordedFrames(benchmark::State& state) {
  std::string error;
  CGXRasterRecording* recording = loadedRecording(error);
  if (recording == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  setUpOurs(tiledScene(kBenchFlat, 448));  // the clock and error hook; the recording sets its state
  GXHostSetDrawing(true);
  // The triangles our rasteriser fills, once, for Mesa.
  s_oFilled.clear();
  s_oFilledStates.clear();
  gxraster::setFillObserver(noteFilled);
  recording->replay();
  gxraster::setFillObserver(nullptr);
  double ours = 0, mesa = 0;
  bool withMesa = false;
#ifdef GAME_BENCH_OSMESA
  withMesa = setUpMesa(tiledScene(kBenchFlat, 448));
  if (withMesa) setUpMesaFilled();
#endif
  double oursCpu = 0, mesaCpu = 0;
  uint64_t pixelsBefore[gxraster::kMaxFillThreads];
  for (int t = 0; t < gxraster::kMaxFillThreads; ++t) pixelsBefore[t] = gxraster::fillCounts(t).nPixels;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double cpu = threadSeconds();
    recording->replay();
    ours += seconds(start);
    oursCpu += threadSeconds() - cpu;
#ifdef GAME_BENCH_OSMESA
    if (withMesa) {
      clearMesa();
      start = std::chrono::steady_clock::now();
      cpu = threadSeconds();
      drawMesaFilled();
      mesa += seconds(start);
      mesaCpu += threadSeconds() - cpu;
    }
#endif
  }
  GXHostSetDrawing(false);
  // Each fill thread's share of the pixels the timed replays filled (thread 0 takes the
  // drawing thread's rounds): how evenly the fill shares out, beside the time.
  const int threads = gxraster::fillThreads();
  double pixels[gxraster::kMaxFillThreads] = {}, total = 0, most = 0;
  for (int t = 0; t < threads; ++t) {
    pixels[t] = static_cast<double>(gxraster::fillCounts(t).nPixels - pixelsBefore[t]);
    total += pixels[t];
    most = std::max(most, pixels[t]);
  }
  for (int t = 0; t < threads && total > 0; ++t) {
    state.counters["thread" + std::to_string(t) + "_share"] = pixels[t] / total;
  }
  if (total > 0) state.counters["most_over_mean"] = most * threads / total;
  const double n = static_cast<double>(state.iterations()) * std::max(1, recording->displayCopies());
  const double triangles = static_cast<double>(s_oFilled.size() / 3);
  state.counters["frames"] = recording->displayCopies();
  state.counters["triangles"] = triangles;
  state.counters["ours_ms/frame"] = ours / n * 1e3;
  if (withMesa && mesa > 0) {
    state.counters["mesa_ms/frame"] = mesa / n * 1e3;
    state.counters["ratio"] = ours / mesa;
  }
  // With more threads the drawing thread's time leaves out the others': only the real time
  // compares then.
  if (benchThreads() == 1) {
    state.counters["ours_cpu_ms/frame"] = oursCpu / n * 1e3;
    if (withMesa && mesaCpu > 0) {
      state.counters["mesa_cpu_ms/frame"] = mesaCpu / n * 1e3;
      state.counters["cpu_ratio"] = oursCpu / mesaCpu;
    }
  }
}

// kind (0 flat, 1 Gouraud, 2 textured, 3 blended) and the triangles' legs in pixels.
BENCHMARK(BM_Tiles)
    ->ArgNames({"kind", "leg"})
    ->ArgsProduct({{kBenchFlat, kBenchGouraud, kBenchTextured, kBenchBlended}, {8, 32, 128, 448}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Mesh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordedFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
