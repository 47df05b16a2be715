// What the copies' clear and the frame buffer's pixel format leave in the frame buffer.
#include "tests/sdk/gx/GXRasterFixture.h"

#include "sdk/gx/GXFillThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

class GXRasterCopyTest : public GXRasterTest {
 protected:
  static uint8_t efbAlpha(int x, int y) { return static_cast<uint8_t>(GXHostEfbColour(x, y)); }
};

alignas(32) uint8_t s_copyTarget[32 * 32 * 4];

TEST_F(GXRasterCopyTest, AClearingCopyWritesOnlyWhatTheUpdatesLetThrough) {
  struct SUpdates {
    const char* szName;
    bool bColour, bAlpha, bDepth;
  };
  const SUpdates cases[] = {
      {"all", true, true, true},          {"no depth", true, true, false}, {"alpha only", false, true, true},
      {"colour only", true, false, false}, {"none", false, false, false},
  };
  const uint32_t drawnColour = 0x80C0E040, clearDepth = 0x123456;
  for (bool display : {true, false}) {
    for (const SUpdates& c : cases) {
      SCOPED_TRACE(std::string(display ? "display copy, " : "texture copy, ") + c.szName);
      GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);  // a format that keeps alpha
      setUpScene();
      GXSetZMode(1, GX_ALWAYS, 1);
      rect(0, 0, 64, 48, 0.25f, drawnColour);
      const uint32_t drawnDepth = GXHostEfbDepth(10, 10);
      ASSERT_EQ(GXHostEfbColour(10, 10), drawnColour);
      ASSERT_NE(drawnDepth, clearDepth);

      GXSetZMode(1, GX_ALWAYS, c.bDepth);
      GXSetColorUpdate(c.bColour);
      GXSetAlphaUpdate(c.bAlpha);
      GXSetCopyClear(GXColor{10, 20, 30, 200}, clearDepth);
      if (display) {
        GXCopyDisp(s_rasterFrameBuffer, 1);
      } else {
        GXSetTexCopySrc(0, 0, 32, 32);
        GXSetTexCopyDst(32, 32, GX_TF_RGBA8, 0);
        GXCopyTex(s_copyTarget, 1);
      }
      const uint32_t colour = GXHostEfbColour(10, 10);
      EXPECT_EQ(colour >> 8, c.bColour ? 0x0A141Eu : drawnColour >> 8);
      EXPECT_EQ(colour & 0xFF, c.bAlpha ? 200u : (drawnColour & 0xFF));
      EXPECT_EQ(GXHostEfbDepth(10, 10), c.bDepth ? clearDepth : drawnDepth);
      if (!display) {
        EXPECT_EQ(GXHostEfbColour(40, 40), drawnColour);  // outside the copied block
      }
      GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    }
  }
}

TEST_F(GXRasterCopyTest, WithoutAnAlphaFormatTheFrameBufferAlphaIsOpaque) {
  // The processor starts with RGB8: alpha writes go nowhere, alpha reads as 255.
  rect(0, 0, 64, 48, 0.5f, 0x30609040);
  EXPECT_EQ(GXHostEfbColour(10, 10), 0x306090FFu);
  GXSetCopyClear(GXColor{1, 2, 3, 0}, 0xFFFFFF);
  GXCopyDisp(s_rasterFrameBuffer, 1);
  EXPECT_EQ(GXHostEfbColour(10, 10), 0x010203FFu);

  // A format with alpha keeps it; going back to one without makes it opaque again.
  GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
  rect(0, 0, 64, 48, 0.5f, 0x30609040);
  EXPECT_EQ(efbAlpha(10, 10), 0x40);
  GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
  EXPECT_EQ(efbAlpha(10, 10), 0xFF);
  GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
  EXPECT_EQ(efbAlpha(10, 10), 0xFF);
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);

  // Blending by the destination's alpha sees an opaque destination: the layer is hidden.
  rect(0, 0, 64, 48, 0.5f, 0x30609040);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_INVDSTALPHA, GX_BL_DSTALPHA, GX_LO_COPY);
  rect(8, 8, 56, 40, 0.5f, 0xF0F0F0FF);
  EXPECT_EQ(pixel(show(), 20, 20), 0x306090u);

  // A texture copied from the frame buffer is opaque.
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
  rect(0, 0, 64, 48, 0.5f, 0x30609040);
  GXSetTexCopySrc(0, 0, 4, 4);
  GXSetTexCopyDst(4, 4, GX_TF_RGBA8, 0);
  GXCopyTex(s_copyTarget, 0);
  // The copy writes its memory as the processor reaches it: the processor is waited for.
  GXDrawDone();
  EXPECT_EQ(s_copyTarget[0], 0xFF);  // an RGBA8 tile starts with its alpha-red pairs
}

// With several fill threads the drawing thread queues the fill, the copies and the clears
// and goes on: each must still come out as if done at once, in the order asked. A frame of
// layers over many tiles (more than one batch of the fill between the copies), texture
// copies of it sampled at once by the next draw (halved, clearing, into memory a copy still
// queued writes too, and read there as another texture), a change of pixel format, and host
// reads between them: the picture, its file, the reads and the copies' memory are the same
// bytes on one fill thread and on several.
TEST_F(GXRasterCopyTest, QueuedCopiesAndDrawsComeOutAsDoneAtOnceOnAnyNumberOfFillThreads) {
  struct SOutcome {
    std::vector<uint8_t> oPicture;
    std::vector<char> oFile;
    std::vector<uint32_t> oReads;
    std::vector<uint8_t> oCopied;
  };
  const int width = 300, height = 200;
  alignas(32) static uint8_t target[160 * 128 * 4];
  auto sample = [](const void* image, int w, int h, GXTexFmt format) {
    GXTexObj obj;
    GXInitTexObj(&obj, const_cast<void*>(image), static_cast<uint16_t>(w), static_cast<uint16_t>(h), format, GX_CLAMP,
                 GX_CLAMP, 0);
    GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    textureTimesColour();
  };
  auto scene = [&](SOutcome& out) {
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    setUpScene(width, height);
    GXSetZMode(1, GX_LEQUAL, 1);
    for (int round = 0; round < 6; ++round) {
      // Blended layers, each of its own colour, over the whole picture and over bands.
      passColour(GX_TEVSTAGE0);
      GXSetNumTexGens(0);
      GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
      for (int i = 0; i < 40; ++i) {
        const uint32_t rgba = uint32_t((round * 53 + i * 37) % 256) << 24 | uint32_t((i * 91) % 256) << 16 |
                              uint32_t((round * 29 + i * 13) % 256) << 8 | 0x60u;
        const float top = static_cast<float>(i % 5) * 30.0f;
        rect(static_cast<float>(i % 7), top, width - static_cast<float>(i % 3), top + (i % 2 ? 60.0f : 200.0f),
             0.1f + 0.02f * static_cast<float>(i % 30), rgba);
      }
      if (round == 2) out.oReads.push_back(GXHostEfbColour(150, 100));
      // The block copied (halved every other round, cleared every third) and drawn at once
      // from the copy, somewhere else.
      const bool halve = round % 2 == 1, clear = round % 3 == 2;
      const int blockW = 160, blockH = 128, outW = halve ? blockW / 2 : blockW, outH = halve ? blockH / 2 : blockH;
      const GXTexFmt format = round % 2 ? GX_TF_RGB565 : GX_TF_RGBA8;
      GXSetTexCopySrc(static_cast<uint16_t>(10 * round), static_cast<uint16_t>(8 * round), blockW, blockH);
      GXSetTexCopyDst(static_cast<uint16_t>(outW), static_cast<uint16_t>(outH), format, halve ? 1 : 0);
      GXCopyTex(target, clear ? 1 : 0);
      GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
      sample(target, outW, outH, format);
      rect(140, 72, 290, 190, 0.05f, 0xFFFFFFFF, 1, 0, 0, 1);
      // The same memory read as a smaller texture: the copy is written before it is read.
      sample(target, 16, 16, format);
      rect(0, 170, 40, 200, 0.04f, 0xFFFFFFFF);
      if (round == 3) GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
      if (round == 4) out.oReads.push_back(GXHostEfbColour(200, 150));
    }
    out.oPicture = show().oRgb;
    out.oReads.push_back(GXHostEfbDepth(150, 100));
    GXDrawDone();
    out.oCopied.assign(target, target + sizeof target);
  };
  char folder[] = "/tmp/gx-queued-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const int threadsBefore = gxraster::fillThreads();
  SOutcome oneThread;
  for (int threads : {1, 2, 7}) {
    SCOPED_TRACE(testing::Message() << threads << " fill threads");
    gxraster::setFillThreads(threads);
    memset(target, 0, sizeof target);
    GXHostSetShots(folder, 1);
    const uint32_t number = GXHostPicturesTaken();
    SOutcome out;
    scene(out);
    GXHostSetShots(nullptr, 1);
    char name[64];
    snprintf(name, sizeof name, "/frame-%05u.png", number + 1);  // the scene's set-up shows one
    std::ifstream file(std::string(folder) + name, std::ios::binary);
    out.oFile.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    ASSERT_FALSE(out.oFile.empty()) << name;
    if (threads == 1) {
      oneThread = out;
      continue;
    }
    EXPECT_TRUE(out.oPicture == oneThread.oPicture);
    EXPECT_TRUE(out.oFile == oneThread.oFile);
    EXPECT_EQ(out.oReads, oneThread.oReads);
    EXPECT_TRUE(out.oCopied == oneThread.oCopied);
  }
  gxraster::setFillThreads(threadsBefore);
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  std::filesystem::remove_all(folder);
}

// Holds the fill's queue until released, or for a fifth of a second at most.
std::atomic<bool> s_bFillReleased{false};
void holdFill(void*) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (!s_bFillReleased.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A kept frame's copy waits in the fill's queue (held there); the next frame, left out, copies
// into the same memory, and its draw done takes the memory as the game's from then on. What
// the memory holds then is what the kept frame's copy wrote, as on the console, where the draw
// done waits for it: the left-out frame's copy, made later, writes its bytes over it, and a
// kept frame that samples that memory otherwise than as the copy's texture finds them. Had
// the draw done read the memory before the copy waiting in the queue wrote it, the memory
// would seem changed by the game since, and keep the kept frame's orange.
TEST_F(GXRasterCopyTest, ADrawDoneTakesACopysMemoryAsTheCopiesQueuedBeforeWroteIt) {
  char folder[] = "/tmp/gx-draw-done-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const int threadsBefore = gxraster::fillThreads();
  gxraster::setFillThreads(2);
  alignas(32) static uint8_t target[32 * 32 * 4];
  memset(target, 0, sizeof target);
  setUpScene(64, 64);
  // The next picture is kept, the one after left out.
  GXHostSetShots(folder, 1);
  while (GXHostPicturesTaken() % 2 != 0) GXCopyDisp(s_rasterFrameBuffer, 1);
  GXHostSetShots(folder, 2);
  // Kept: its copy waits in the queue behind the hold.
  rect(0, 0, 64, 64, 0.5f, 0xE0701CFF);
  GXDrawDone();
  s_bFillReleased = false;
  gxraster::queueFill(holdFill, nullptr, 0);
  copyTopLeft(target, 32, 32);
  GXCopyDisp(s_rasterFrameBuffer, 1);
  // Left out: a copy into the same memory, and the draw done.
  rect(0, 0, 64, 64, 0.5f, 0x0000FFFF);
  copyTopLeft(target, 32, 32);
  GXDrawDone();
  s_bFillReleased = true;
  GXCopyDisp(s_rasterFrameBuffer, 1);
  // Kept: the memory's top half sampled over the screen.
  sampleNearest(target, 32, 16, GX_TF_RGBA8);
  rect(0, 0, 64, 64, 0.5f, 0xFFFFFFFF, 0, 0, 1, 1);
  passColour(GX_TEVSTAGE0);
  GXSetNumTexGens(0);
  EXPECT_EQ(GXHostEfbColour(10, 10), 0x0000FFFFu) << "the memory kept the earlier copy's bytes";
  GXCopyDisp(s_rasterFrameBuffer, 1);
  GXDrawDone();
  GXHostSetShots(nullptr, 1);
  gxraster::setFillThreads(threadsBefore);
  std::filesystem::remove_all(folder);
}

}  // namespace
