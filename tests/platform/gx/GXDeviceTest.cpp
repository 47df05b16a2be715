/*
 * Drives the graphics device through its APIDLL entries and checks the calls, frames and retraces
 * that the host side recorded. A present goes from APIDLLtoggle through the processor's queue to a
 * copy into a frame buffer, which the video side shows at a retrace; latency set on the host keeps
 * frames in flight for the queue and cache tests. Viewport, projection, matrices and clear mode
 * are globals shared by the tests, so several tests put them back at their end. Start-up choices
 * and fatal exits are tested in child processes, which report by exit code or message.
 */
#include "GXTestSupport.h"

#include "platform/gx/SkinnedVertexCache.h"
#include "render/ViewStack.h"
#include "tests/TestPaths.h"

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

using CGXDeviceTest = CGXBackEndTest;

TEST_F(CGXDeviceTest, EachPresentedFrameIsShownAtTheNextRetraceInTheOtherBuffer) {
  // A retrace may have passed since the last present, so the first present here need not
  // wait for one; the second does.
  APIDLLtoggle();
  APIDLLtoggle();
  const void* previous = GXHostFinishedFrame(0)->poCopyDestination;
  for (int i = 0; i < 6; ++i) {
    uint32_t retraces = VIGetRetraceCount();
    uint32_t shown = VIHostFramesShown();
    APIDLLtoggle();
    const SGXFrameRecord* frame = GXHostFinishedFrame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(VIHostShownFrameBuffer(), frame->poCopyDestination);
    EXPECT_NE(frame->poCopyDestination, previous);
    EXPECT_EQ(VIGetRetraceCount(), retraces + 1);
    EXPECT_EQ(VIHostFramesShown(), shown + 1);
    previous = frame->poCopyDestination;
  }
}

TEST_F(CGXDeviceTest, TheFrameQueueNeverHoldsMoreThanTwoFrames) {
  const int64_t period = VIHostRetracePeriod();
  const int64_t latencies[] = {0, period, 5 * period / 2, 6 * period};
  for (int64_t latency : latencies) {
    SCOPED_TRACE(latency);
    GXHostSetLatency(latency);
    GXHostResetRecords();
    uint32_t shown = VIHostFramesShown();
    for (int i = 0; i < 12; ++i) {
      APIDLLtoggle();
      EXPECT_LE(getFramesInQueue(), 2);
    }
    EXPECT_LE(GXHostMaxCopiesInFlight(), 2);
    // Latencies of 2.5 and 6 periods are long enough that the queue must really reach its limit;
    // for 0 and 1 period only the upper bound is checked.
    if (latency >= 2 * period) {
      EXPECT_EQ(GXHostMaxCopiesInFlight(), 2);
    }
    EXPECT_GT(VIHostFramesShown(), shown);
    // Drain before the next latency.
    GXHostSetLatency(0);
    // Ten periods outlast the longest latency, six, so copies still under way finish and do not
    // count against the next case.
    OSSleepTicks(10 * period);
  }
}

struct SPacingCase {
  int nVSync;
  bool bLockTo30Hz;
  uint32_t nRetraces;
};

TEST_F(CGXDeviceTest, PresentsArePacedByTheRetrace) {
  // The 30 Hz lock counts only with VSync on: {0, true} expects no wait, {1, true} two retraces
  // per present.
  const SPacingCase cases[] = {{0, false, 0}, {0, true, 0}, {1, false, 1}, {1, true, 2}};
  for (const SPacingCase& c : cases) {
    SCOPED_TRACE(c.nVSync * 10 + c.bLockTo30Hz);
    enableVSync = c.nVSync;
    gLockTo30Hz = c.bLockTo30Hz;
    APIDLLtoggle();
    for (int i = 0; i < 3; ++i) {
      uint32_t before = VIGetRetraceCount();
      APIDLLtoggle();
      EXPECT_EQ(VIGetRetraceCount() - before, c.nRetraces);
    }
  }
}

struct SClearCase {
  int nFlags;
  bool bQuickClear;
  int nResult;
  bool bColourWritesOff;
  uint32_t nDepthCompare;  // the ZMode's (enable, function, update) packed
};

uint32_t zmode(uint32_t enable, uint32_t function, uint32_t update) { return enable << 16 | function << 8 | update; }

TEST_F(CGXDeviceTest, ClearDrawsOneQuadOverTheViewportWithTheAskedWrites) {
  // Bit 0 of the flags asks for colour and bit 1 for depth: 2 turns colour writes off and writes
  // depth, 3 does both. With quick clear on, 1 and 3 answer 0 and send nothing, like flags of 0.
  const SClearCase cases[] = {
      {0, false, 0, false, 0},
      {1, true, 0, false, 0},
      {3, true, 0, false, 0},
      {1, false, 1, false, zmode(0, GX_ALWAYS, 0)},
      {2, false, 1, true, zmode(1, GX_ALWAYS, 1)},
      {3, false, 1, false, zmode(1, GX_ALWAYS, 1)},
  };
  for (const SClearCase& c : cases) {
    SCOPED_TRACE(c.nFlags + 10 * c.bQuickClear);
    setQuickClear(c.bQuickClear);
    // The loop below reads the writes from recorded calls, so the clear must send its state even
    // where it matches the case before.
    forceStateChanges = true;
    GXHostResetRecords();
    EXPECT_EQ(APIDLLclear(c.nFlags, 0xFF204060), c.nResult);
    const SGXFrameRecord& frame = GXHostCurrentFrame();
    if (c.nResult == 0) {
      EXPECT_TRUE(frame.oCalls.empty());
      continue;
    }
    ASSERT_EQ(frame.oDraws.size(), 1u);
    EXPECT_EQ(frame.oDraws[0].nPrimitive, GX_QUADS);
    EXPECT_EQ(frame.oDraws[0].fMinX, 0.0f);
    EXPECT_EQ(frame.oDraws[0].fMinY, 0.0f);
    EXPECT_FLOAT_EQ(frame.oDraws[0].fMaxX, 640.0f);
    EXPECT_FLOAT_EQ(frame.oDraws[0].fMaxY, 480.0f);
    bool colourOffBeforeDraw = false;
    uint32_t depth = 0;
    // Only calls before the first Begin matter, since they set the state the quad is drawn with.
    // depth keeps the last ZMode seen; had none been sent it would stay 0, which matches no case
    // that draws.
    for (const SGXCallRecord& call : frame.oCalls) {
      if (call.eCall == kGXCallBegin) break;
      if (call.eCall == kGXCallSetColorUpdate && call.anArgs[0] == 0) colourOffBeforeDraw = true;
      if (call.eCall == kGXCallSetZMode) depth = zmode(call.anArgs[0], call.anArgs[1], call.anArgs[2]);
    }
    EXPECT_EQ(colourOffBeforeDraw, c.bColourWritesOff);
    EXPECT_EQ(depth, c.nDepthCompare);
    EXPECT_EQ(frame.oCalls.back().eCall, kGXCallSetAlphaUpdate);  // writes are on again at the end
    EXPECT_EQ(frame.oCalls.back().anArgs[0], 1u);
    // The clear's colour went into the constant colour; the device's own is back.
    EXPECT_EQ(constantColor.r, 255);
  }
  setQuickClear(false);
}

TEST_F(CGXDeviceTest, AClearOfAnOffOriginViewportCoversThatViewport) {
  APIDLLsetViewport(100, 50, 200, 100);
  GXHostResetRecords();
  ASSERT_EQ(APIDLLclear(1, 0), 1);
  ASSERT_EQ(GXHostCurrentFrame().oDraws.size(), 1u);
  // The viewport as set, in whole pixels.
  const SGXDrawRecord& quad = GXHostCurrentFrame().oDraws[0];
  EXPECT_FLOAT_EQ(quad.fMinX, windowX1 / scaleX);
  EXPECT_FLOAT_EQ(quad.fMinY, windowY1 / scaleY);
  EXPECT_FLOAT_EQ(quad.fMaxX, (windowX1 + pixelsX) / scaleX);
  EXPECT_FLOAT_EQ(quad.fMaxY, (windowY1 + pixelsY) / scaleY);
  // Rows are rounded to whole pixels, hence the tolerance. In a 448-line buffer, for instance, 50
  // scales to 46.67, and 46 or 47 lines scale back to 49.3 or 50.4.
  EXPECT_NEAR(quad.fMinY, 50.0f, 1.5f);
  EXPECT_NEAR(quad.fMaxY, 150.0f, 1.5f);
  EXPECT_FLOAT_EQ(quad.fMinX, 100.0f);
  EXPECT_FLOAT_EQ(quad.fMaxX, 300.0f);
  APIDLLsetViewport(0, 0, PIXX, PIXY);
}

TEST_F(CGXDeviceTest, TheScreenSpaceMatrixMapsTheViewportOntoTheUnitSquare) {
  struct SViewport {
    int x, y, w, h;
  };
  const SViewport viewports[] = {{0, 0, 640, 480}, {100, 60, 200, 300}};
  for (const SViewport& v : viewports) {
    APIDLLsetViewport(v.x, v.y, v.w, v.h);
    // Left goes to -1, right to 1, top to 1 and bottom to -1. For x from 100 to 300 that means
    // m[0][0] = 0.01 and m[0][3] = -2: 100 gives 1 - 2 and 300 gives 3 - 2.
    const Mtx44& m = screenSpaceOrthoProjectionMatrix;
    float l = windowX1 / scaleX, t = windowY1 / scaleY;
    float r = (windowX1 + pixelsX) / scaleX, b = (windowY1 + pixelsY) / scaleY;
    EXPECT_FLOAT_EQ(m[0][0] * l + m[0][3], -1.0f);
    EXPECT_FLOAT_EQ(m[0][0] * r + m[0][3], 1.0f);
    EXPECT_FLOAT_EQ(m[1][1] * t + m[1][3], 1.0f);
    EXPECT_FLOAT_EQ(m[1][1] * b + m[1][3], -1.0f);
    EXPECT_FLOAT_EQ(m[2][3], zMax * m[2][2]);
  }
  APIDLLsetViewport(0, 0, PIXX, PIXY);
}

TEST_F(CGXDeviceTest, ProjectionKindOneIsOrthographicAndEveryOtherPerspective) {
  const int kinds[] = {0, 1, 2, -1};
  for (int kind : kinds) {
    GXHostResetRecords();
    APIDLLsetProjection(kind, 1.5f, 2.0f, 1.0f, 100.0f);
    ASSERT_EQ(count(kGXCallSetProjection), 1);
    EXPECT_EQ(calls().back().anArgs[0], kind == 1 ? uint32_t(GX_ORTHOGRAPHIC) : uint32_t(GX_PERSPECTIVE));
    EXPECT_EQ(desiredProjectionMode, kind == 1 ? 1 : 0);
  }
  // Near 1 and far 100 send z = -1 to -1 and z = -100 to 0. In perspective, z = -1 gives 1/99 -
  // 100/99 = -1 over a w of 1. With a near distance of 1 the depth rows of both matrices come out
  // with the same a and b.
  const float a = -1.0f / 99.0f, b = -100.0f / 99.0f;
  const float perspective[4][4] = {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, a, b}, {0, 0, -1, 0}};
  const float ortho[4][4] = {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, a, b}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_FLOAT_EQ(perspectiveProjectionMatrix[r][c], perspective[r][c]);
      EXPECT_FLOAT_EQ(orthoProjectionMatrix[r][c], ortho[r][c]);
    }
  }
  EXPECT_EQ(zMin, 1.0f);
  EXPECT_EQ(zMax, 100.0f);
  APIDLLsetProjection(0, 1.0f, 1.0f, 1.0f, 8192.0f);
}

TEST_F(CGXDeviceTest, ASecondInitTouchesNothing) {
  EXPECT_EQ(APIDLLinit(), 1);
  EXPECT_TRUE(calls().empty());
}

// An entry added for a frame stays in use until a present finds that frame finished. With no
// latency the same present frees it; with six periods one entry is left until the queue has
// drained and another present has run.
TEST_F(CGXDeviceTest, APresentFreesTheCacheEntriesOfFramesTheProcessorHasFinished) {
  static const uint8_t s_packet[32] = {};
  struct SCase {
    int64_t nLatency;
    int nLeft;
  };
  const SCase cases[] = {{0, 0}, {6 * VIHostRetracePeriod(), 1}};
  for (const SCase& c : cases) {
    GXHostSetLatency(c.nLatency);
    ASSERT_NE(addSkeletalRenderCacheEntry(7, s_packet, 240), nullptr);
    APIDLLclear(1, 0);  // something for the processor to do
    APIDLLtoggle();
    EXPECT_EQ(skeletalRenderCacheEntriesInUse(), c.nLeft);
    GXHostSetLatency(0);
    OSSleepTicks(10 * VIHostRetracePeriod());
    APIDLLtoggle();
    EXPECT_EQ(skeletalRenderCacheEntriesInUse(), 0);
  }
}

// The first five fields are host option values, the rest what the configured mode must hold.
// nTvMode is the format times 4 plus the scan mode.
struct SModeCase {
  const char* szTvFormat;
  const char* szDtv;
  const char* szScanMode;
  const char* szProgressive;
  const char* szAspect;
  uint32_t nTvMode;
  int nEfbHeight;
  int nViWidth;
  int nViXOrigin;
};

class CGXModeDeathTest : public ::testing::TestWithParam<SModeCase> {};

// Each mode is chosen at the first init, so each case brings the back end up in a process
// of its own.
TEST_P(CGXModeDeathTest, TheVideoModeFollowsTheConsoleSettings) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const SModeCase c = GetParam();
  EXPECT_EXIT(
      {
        OSHostSetOption("tv-format", c.szTvFormat);
        OSHostSetOption("dtv", c.szDtv);
        OSHostSetOption("scan-mode", c.szScanMode);
        OSHostSetOption("progressive", c.szProgressive);
        OSHostSetOption("aspect-ratio", c.szAspect);
        OSHostUseManualClock(0);
        APIDLLinit();
        VIWaitForRetrace();  // the screen is shown from the next retrace on
        const GXRenderModeObj* mode = VIHostConfiguredMode();
        bool ok = mode != nullptr && mode->viTVmode == c.nTvMode && mode->efbHeight == c.nEfbHeight &&
                  mode->viWidth == c.nViWidth && mode->viXOrigin == c.nViXOrigin && PIXX == 640 && PIXY == 480 &&
                  EFBY == c.nEfbHeight && CMini3D::wideScreenFlag == (c.szAspect[0] == '1') && !VIIsBlack();
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The third row differs from the second only in dtv, and that alone keeps it interlaced. Format 1
// stays interlaced even with the second row's settings. The origin centres the width in 720, (720
// - 640) / 2 = 40 or (720 - 660) / 2 = 30, and the interlaced format 5 rows add 8.
INSTANTIATE_TEST_SUITE_P(
    Modes, CGXModeDeathTest,
    ::testing::Values(SModeCase{"0", "0", "0", "0", "0", VI_NTSC * 4 + VI_INTERLACE, 448, 640, 40},
                      SModeCase{"0", "1", "2", "1", "0", VI_NTSC * 4 + VI_PROGRESSIVE, 448, 640, 40},
                      SModeCase{"0", "0", "2", "1", "0", VI_NTSC * 4 + VI_INTERLACE, 448, 640, 40},
                      SModeCase{"1", "1", "2", "1", "0", VI_PAL * 4 + VI_INTERLACE, 528, 640, 40},
                      SModeCase{"5", "1", "2", "1", "0", VI_EURGB60 * 4 + VI_PROGRESSIVE, 480, 640, 40},
                      SModeCase{"5", "0", "0", "0", "0", VI_EURGB60 * 4 + VI_INTERLACE, 448, 640, 48},
                      SModeCase{"2", "0", "0", "0", "0", VI_MPAL * 4 + VI_INTERLACE, 448, 640, 40},
                      SModeCase{"0", "0", "0", "0", "1", VI_NTSC * 4 + VI_INTERLACE, 448, 660, 30},
                      SModeCase{"5", "0", "0", "0", "1", VI_EURGB60 * 4 + VI_INTERLACE, 448, 660, 38}));

TEST(CGXDeviceDeathTest, PresentingWithoutACpuFifoIsFatal) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        OSHostUseManualClock(0);
        APIDLLinit();
        GXSetCPUFifo(nullptr);
        APIDLLtoggle();
      },
      "Failed to get CPU fifo!");
}

}  // namespace

namespace {

// The view is stored with its translation in the last row and is transposed into posMatrix[0],
// with the third row negated. Here that row is -(1, 0, 0, 7), from the third column of w.
TEST_F(CGXDeviceTest, TheViewBecomesPositionMatrixZeroWithItsDepthAxisTurned) {
  SViewStack view;
  const float w[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {5, 6, 7, 1}};
  memcpy(view.m_oUnscaledViewMatrix.m, w, sizeof w);
  directionalLightsChanged = 0;
  EXPECT_EQ(APIDLLsetTransform(&view), 1);
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(posMatrix[0][j][i], (j == 2 ? -1.0f : 1.0f) * w[i][j]) << j << i;
  }
  // A rotation: its inverse transpose is itself.
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(nrmMatrix[0][j][i], posMatrix[0][j][i]);
  }
  EXPECT_EQ(directionalLightsChanged, 0xFu);  // lights 0 to 3; light 4 keeps its direction
  EXPECT_TRUE(reloadMatrices);
  SViewStack identityView;
  identityView.m_oUnscaledViewMatrix.identity();
  APIDLLsetTransform(&identityView);
  // An identity view leaves -1 on the turned depth axis, so both matrices get their third row set
  // by hand for the tests that follow.
  for (int i = 0; i < 4; ++i) posMatrix[0][2][i] = i == 2 ? 1.0f : 0.0f;  // back to identity
  for (int i = 0; i < 4; ++i) nrmMatrix[0][2][i] = i == 2 ? 1.0f : 0.0f;
}

TEST(CGXDeviceDeathTest, TheTraceOptionWritesOneLinePerPresentedFrame) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // In the build folder: other builds may run this test at the same time.
  std::string path = std::string(GAME_BINARY_DIR) + "/gx_device_trace.txt";
  // A file left from an earlier run could hold lines this run did not write, or hide that no trace
  // was opened.
  remove(path.c_str());
  EXPECT_EXIT(
      {
        OSHostSetOption("gx-trace", path.c_str());
        OSHostUseManualClock(0);
        APIDLLinit();  // presents two cleared frames
        APIDLLclear(1, 0);
        APIDLLtoggle();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  FILE* trace = fopen(path.c_str(), "r");
  ASSERT_NE(trace, nullptr);
  char line[1024];
  std::vector<std::string> lines;
  while (fgets(line, sizeof line, trace)) lines.push_back(line);
  fclose(trace);
  // Two frames from init and one from the toggle make three; the last holds just the clear's quad,
  // hence 1 draw and 4 vertices.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("frame 0: ", 0), 0u);
  EXPECT_NE(lines[0].find("copy clear"), std::string::npos);  // the start-up frames clear by the copy
  EXPECT_NE(lines[2].find("1 draws (0 display lists), 4 vertices, copy keep, 0 errors"), std::string::npos)
      << lines[2];
  remove(path.c_str());
}

TEST(CGXDeviceDeathTest, ATraceThatCannotBeWrittenEndsTheRun) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        OSHostSetOption("gx-trace", "/nonexistent/folder/trace.txt");
        OSHostUseManualClock(0);
        APIDLLinit();
      },
      ::testing::ExitedWithCode(2),
      "host option --gx-trace=/nonexistent/folder/trace.txt: needs a file that can be written");
}

}  // namespace

namespace {

// Three presents at a latency of four periods leave frames under way when the re-init starts.
// Afterwards at most one is queued, and of three more presents at least two must reach the screen.
TEST_F(CGXDeviceTest, AFullReInitWithFramesInFlightGoesOnPresenting) {
  GXHostSetLatency(4 * VIHostRetracePeriod());
  for (int i = 0; i < 3; ++i) {
    APIDLLclear(1, 0);
    APIDLLtoggle();
  }
  EXPECT_EQ(wiiReInit(true), 1);  // shows two cleared frames of its own
  EXPECT_LE(getFramesInQueue(), 1);
  EXPECT_TRUE(forceStateChanges);
  GXHostSetLatency(0);
  uint32_t shown = VIHostFramesShown();
  for (int i = 0; i < 3; ++i) APIDLLtoggle();
  EXPECT_GE(VIHostFramesShown(), shown + 2);
  EXPECT_EQ(getFramesInQueue(), 0);
}

}  // namespace
