#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/os/OSHost.h"
#include "sdk/os/OSInterrupt.h"
#include "tests/KeepRecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The tests hand these buffers straight to GXInit and GXCopyDisp. The rows of s_frameBuffer are
// 1024 bytes, a multiple of 32, so both rows start aligned and adding 4 gives a misaligned
// address.
alignas(32) uint8_t s_fifo[64 * 1024];
alignas(32) uint8_t s_frameBuffer[2][1024];
std::vector<std::string> s_errors;

// Returns instead of stopping, so the GX call that reported the error carries on and one test can
// gather several messages. The text is copied into a string, so the pointer need not outlive the
// call.
void collectError(const char* message) { s_errors.push_back(message); }

class GXStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the clock in manual mode, elapsed ticks can be compared exactly instead of within a
    // tolerance.
    OSHostUseManualClock(0);
    GXHostSetErrorHook(collectError);
    GXHostSetLatency(0);
    GXInit(s_fifo, sizeof s_fifo);
    GXHostResetRecords();
    // Cleared last, so that a test starts with an empty list whatever the set-up calls reported.
    s_errors.clear();
  }
  void TearDown() override {
    // The hook and the breakpoint callback are global and would otherwise stay in force for the
    // next test.
    GXHostSetErrorHook(nullptr);
    GXSetBreakPtCallback(nullptr);
    GXDisableBreakPt();
    OSHostSetClock(nullptr);
  }

  // Positions, colours and texture coordinates, all direct, in format 0.
  static void setUpImmediateVertex() {
    // Three floats and four colour bytes make a vertex of 16 bytes. The calls count as three
    // SetVtxDesc, the clear included, and two SetVtxAttrFmt, and the record and trace tests expect
    // those numbers.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  }

  // Position must come before colour, since writes are checked against the order of the
  // attributes.
  static void sendVertex(float x, float y) {
    GXPosition3f32(x, y, 0.0f);
    GXColor4u8(1, 2, 3, 4);
  }
};

// One wrong use of the library. szMessage is only a part of the expected text, so a case can pin
// down the telling words and leave the rest free.
struct SBadDraw {
  const char* szName;
  std::function<void()> oDraw;
  const char* szMessage;
};

TEST_F(GXStandInTest, RefusesWhatTheProcessorWouldRefuse) {
  // Static, so the lambdas can use it without a capture. It also keeps its bytes from case to
  // case, so each display list case writes the ones it depends on.
  alignas(32) static uint8_t list[32];
  const SBadDraw cases[] = {
      {"no descriptor", [] { GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3); }, "no vertex descriptor"},
      {"triangles of 4", [] { setUpImmediateVertex(); GXBegin(GX_TRIANGLES, GX_VTXFMT0, 4); },
       "4 vertices do not make whole triangles"},
      {"quads of 6", [] { setUpImmediateVertex(); GXBegin(GX_QUADS, GX_VTXFMT0, 6); },
       "6 vertices do not make whole quads"},
      {"lines of 3", [] { setUpImmediateVertex(); GXBegin(GX_LINES, GX_VTXFMT0, 3); }, "whole lines"},
      {"format never set", [] { setUpImmediateVertex(); GXBegin(GX_TRIANGLES, GX_VTXFMT5, 3); },
       "vertex format 5 has no format"},
      {"TEV stage 16", [] { GXSetTevOrder(static_cast<GXTevStageID>(16), GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0); },
       "TEV stage 16 out of range"},
      {"texture map 8",
       [] { GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, static_cast<GXTexMapID>(8), GX_COLOR0A0); },
       "texture map 8 out of range"},
      {"nine generators", [] { GXSetNumTexGens(9); }, "9 generators"},
      {"no TEV stage", [] { GXSetNumTevStages(0); }, "0 stages"},
      {"indexed without array",
       [] {
         // The position is fetched by index, but no GXSetArray call says where from.
         GXClearVtxDesc();
         GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
         GXBegin(GX_POINTS, GX_VTXFMT1, 1);
       },
       "indexed but no array"},
      {"state inside a primitive",
       [] {
         // The one-vertex primitive is deliberately left open, so the state change falls inside
         // it. The GXInit before the next case has to discard it.
         setUpImmediateVertex();
         GXBegin(GX_POINTS, GX_VTXFMT0, 1);
         GXSetZMode(1, GX_LEQUAL, 1);
       },
       "GXSetZMode between GXBegin and GXEnd"},
      {"attribute out of order",
       [] {
         setUpImmediateVertex();
         GXBegin(GX_POINTS, GX_VTXFMT0, 1);
         GXColor4u8(1, 2, 3, 4);
       },
       "expects attribute 0"},
      {"too few vertices",
       [] {
         setUpImmediateVertex();
         // The shortfall can only be known at GXEnd, when one of three declared vertices has
         // arrived.
         GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
         sendVertex(0, 0);
         GXEnd();
       },
       "1 whole vertices written, 3 declared"},
      {"too many vertices",
       [] {
         setUpImmediateVertex();
         // Here the excess write itself is refused, without waiting for GXEnd.
         GXBegin(GX_POINTS, GX_VTXFMT0, 1);
         sendVertex(0, 0);
         GXPosition3f32(1, 1, 0);
       },
       "more vertices than the 1 declared"},
      {"a vertex after the end",
       [] {
         setUpImmediateVertex();
         GXBegin(GX_POINTS, GX_VTXFMT0, 2);
         sendVertex(0, 0);
         sendVertex(1, 1);
         GXEnd();
         GXPosition3f32(2, 2, 0);
       },
       "GXPosition3f32 outside GXBegin/GXEnd"},
      {"a normal after the end",
       [] {
         setUpImmediateVertex();
         GXBegin(GX_POINTS, GX_VTXFMT0, 1);
         sendVertex(0, 0);
         GXEnd();
         GXNormal3f32(0, 1, 0);
       },
       "GXNormal3f32 outside GXBegin/GXEnd"},
      {"a texture coordinate no descriptor asks for",
       [] {
         setUpImmediateVertex();
         GXBegin(GX_POINTS, GX_VTXFMT0, 1);
         // After the position a colour is due. The number in the message, 3, is the attribute
         // expected and not the one that was written.
         GXPosition3f32(0, 0, 0);
         GXTexCoord2f32(0, 0);
       },
       "GXTexCoord2f32: vertex 0 expects attribute 3 (direct) here"},
      {"an index where the value is expected",
       [] {
         setUpImmediateVertex();
         GXBegin(GX_POINTS, GX_VTXFMT0, 2);
         sendVertex(0, 0);
         // This writes an index while the descriptor asks for a direct value. Vertices are
         // numbered from 0, so the second one is reported as vertex 1.
         GXPosition1x8(0);
       },
       "vertex 1 expects attribute 0 (direct)"},
      {"unaligned copy", [] { GXCopyDisp(s_frameBuffer[0] + 4, 0); }, "not a 32-byte aligned"},
      {"display list bad command",
       [] {
         setUpImmediateVertex();
         list[0] = 0x13;
         GXCallDisplayList(list, 32);
       },
       "bad command 0x13"},
      {"display list runs past its end",
       [] {
         setUpImmediateVertex();
         // A primitive command is followed by its vertex count in two bytes, high byte first: 0 *
         // 256 + 3 gives three vertices.
         list[0] = GX_TRIANGLES;
         list[1] = 0;
         list[2] = 3;  // three vertices of 16 bytes: 51 bytes in a 32-byte list
         GXCallDisplayList(list, 32);
       },
       "run past the end"},
      {"breakpoint outside the FIFO", [] { GXEnableBreakPt(s_frameBuffer[0]); }, "not in the FIFO"},
  };
  // A run of the game keeps no records, and then a vertex write its primitive expects is
  // taken inline: every wrong write must still be told apart and refused alike, and a
  // well-formed primitive still close whole. No assertion may leave the test early: the
  // other tests read records.
  for (bool keep : {true, false}) {
    OSHostKeepRecords(keep);
    for (const SBadDraw& c : cases) {
      SCOPED_TRACE(std::string(c.szName) + (keep ? ", records kept" : ", no records"));
      // Each case starts from a fresh state. Without it, the case with no descriptor would find
      // descriptors left from the first pass when the second pass runs.
      GXInit(s_fifo, sizeof s_fifo);
      GXHostResetRecords();
      s_errors.clear();
      c.oDraw();
      EXPECT_FALSE(s_errors.empty());
      // EXPECT_FALSE does not end the test, and front() on an empty vector is undefined, hence the
      // guard. Only the first error is compared, as later ones may merely follow from it.
      if (!s_errors.empty()) {
        EXPECT_NE(s_errors.front().find(c.szMessage), std::string::npos) << s_errors.front();
      }
    }
    GXInit(s_fifo, sizeof s_fifo);
    s_errors.clear();
    setUpImmediateVertex();
    GXBegin(GX_LINES, GX_VTXFMT0, 2);
    sendVertex(0, 0);
    sendVertex(1, 1);
    GXEnd();
    // The streamed front() is evaluated only when the expectation fails, which means that the list
    // has an element.
    EXPECT_TRUE(s_errors.empty()) << s_errors.front();
  }
  // The loop ends with records off, so they are switched on again for the tests that follow.
  OSHostKeepRecords(true);
}

TEST_F(GXStandInTest, AWellFormedDrawIsRecordedWithoutError) {
  setUpImmediateVertex();
  GXSetZMode(1, GX_LEQUAL, 1);
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  sendVertex(10, 20);
  sendVertex(30, 20);
  sendVertex(30, 40);
  sendVertex(10, 40);
  GXEnd();
  GXCopyDisp(s_frameBuffer[1], 1);
  EXPECT_TRUE(s_errors.empty());
  // The copy closed the frame, so its record is now looked up among the finished ones. Index 0 is
  // the latest: the current frame's number is one higher.
  const SGXFrameRecord* frame = GXHostFinishedFrame(0);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->count(kGXCallSetZMode), 1);
  EXPECT_EQ(frame->count(kGXCallSetVtxDesc), 3);  // the clear and two attributes
  ASSERT_EQ(frame->oDraws.size(), 1u);
  EXPECT_EQ(frame->oDraws[0].nPrimitive, GX_QUADS);
  EXPECT_EQ(frame->oDraws[0].nVertices, 4);
  EXPECT_EQ(frame->oDraws[0].fMinX, 10.0f);
  EXPECT_EQ(frame->oDraws[0].fMaxY, 40.0f);
  EXPECT_EQ(frame->nVertices, 4);
  EXPECT_EQ(frame->poCopyDestination, s_frameBuffer[1]);
  EXPECT_TRUE(frame->bCopyCleared);
  EXPECT_EQ(GXHostCurrentFrame().nFrame, frame->nFrame + 1);
}

// The draw's record keeps the rectangle of its positions and the first four coordinates
// of its first texture set, whichever other writes a vertex takes; a write refused in the
// middle of a vertex leaves its slot to the right write; the next primitive starts afresh.
TEST_F(GXStandInTest, ARecordKeepsTheFirstTextureSetAndARefusedWriteLeavesItsSlotOpen) {
  // The normal sits between the position and two texture sets. Both sets are written with the same
  // function, so only the order of the writes tells them apart.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
  for (int primitive = 0; primitive < 2; ++primitive) {
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (int v = 0; v < 4; ++v) {
      // Each vertex gets its own value, so a misplaced one shows: vertex 2 of the second primitive
      // has base 12 and first-set coordinates 12.25 and 12.5.
      const float base = static_cast<float>(10 * primitive + v);
      GXPosition3f32(base, -base, 0.0f);
      if (v == 2) GXTexCoord2f32(99.0f, 99.0f);  // refused: the normal comes next
      GXNormal3f32(0.0f, 1.0f, 0.0f);
      GXTexCoord2f32(base + 0.25f, base + 0.5f);
      GXTexCoord2f32(-1.0f, -1.0f);  // the second set
    }
    GXEnd();
  }
  // One refused write in each of the two primitives, and nothing more: GXEnd must still find four
  // whole vertices.
  ASSERT_EQ(s_errors.size(), 2u);
  EXPECT_EQ(s_errors[0], "GXTexCoord2f32: vertex 2 expects attribute 1 (direct) here");
  // No copy has been made, so both draws are still in the current frame.
  const auto& draws = GXHostCurrentFrame().oDraws;
  ASSERT_EQ(draws.size(), 2u);
  for (int primitive = 0; primitive < 2; ++primitive) {
    const SGXDrawRecord& draw = draws[static_cast<size_t>(primitive)];
    const float first = static_cast<float>(10 * primitive);
    EXPECT_EQ(draw.fMinX, first);
    EXPECT_EQ(draw.fMaxX, first + 3.0f);
    // Y is the negated base, so the minimum comes from the last vertex: -3 for the first primitive
    // and -13 for the second.
    EXPECT_EQ(draw.fMinY, -first - 3.0f);
    for (int v = 0; v < 4; ++v) {
      EXPECT_EQ(draw.afS[v], first + static_cast<float>(v) + 0.25f) << primitive << " " << v;
      EXPECT_EQ(draw.afT[v], first + static_cast<float>(v) + 0.5f) << primitive << " " << v;
    }
  }
}

TEST_F(GXStandInTest, DisplayListPrimitivesAreCheckedAgainstTheDescriptors) {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
  GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
  static const uint8_t s_array[64] = {};
  GXSetArray(GX_VA_POS, s_array, 12);
  GXSetArray(GX_VA_TEX0, s_array, 8);
  // The low bits of the command carry the vertex format, here 1. Four command bytes and nine index
  // bytes use 13 of the 32, and the zeros that fill the rest must pass without error.
  alignas(32) uint8_t list[32] = {GX_NOP, GX_TRIANGLES | 1, 0, 3};  // 3 vertices of 3 bytes
  GXCallDisplayList(list, sizeof list);
  EXPECT_TRUE(s_errors.empty());
  ASSERT_EQ(GXHostCurrentFrame().oDraws.size(), 1u);
  EXPECT_TRUE(GXHostCurrentFrame().oDraws[0].bDisplayList);
  EXPECT_EQ(GXHostCurrentFrame().oDraws[0].nFormat, 1);
  EXPECT_EQ(GXHostCurrentFrame().count(kGXCallCallDisplayList), 1);
}

TEST(GXStandInDeathTest, AnErrorIsFatalWithoutAHook) {
  // The statement runs in a child process, so removing the hooks there does not affect the other
  // tests. The pattern is a regular expression, hence the escaped asterisks.
  EXPECT_DEATH(
      {
        alignas(32) static uint8_t fifo[4096];
        GXHostSetErrorHook(nullptr);
        OSHostSetExitHook(nullptr);
        GXInit(fifo, sizeof fifo);
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 2);
      },
      "fatal screen \\*\\*\\*\nGXBegin: 2 vertices do not make whole triangles");
}

int s_breakPoints = 0;
// Disabling the breakpoint is what lets the processor go on. If it stayed enabled, GXDrawDone
// would find the processor held there.
void countBreakPoint() {
  ++s_breakPoints;
  GXDisableBreakPt();
}

struct SLatencyCase {
  OSTime nLatency;
  OSTime nWaitBefore;  // advanced before looking: the processor has not arrived yet
};

TEST_F(GXStandInTest, TheProcessorRunsBehindByItsLatencyAndStopsAtTheBreakpoint) {
  // No latency, a wait that ends one tick short, and a twentieth of a second of which a thirtieth
  // has passed, leaving a sixtieth.
  const SLatencyCase cases[] = {{0, 0}, {1000, 999}, {OS_TIMER_CLOCK / 20, OS_TIMER_CLOCK / 30}};
  for (const SLatencyCase& c : cases) {
    SCOPED_TRACE(c.nLatency);
    GXInit(s_fifo, sizeof s_fifo);
    GXHostSetLatency(c.nLatency);
    s_breakPoints = 0;
    GXSetBreakPtCallback(countBreakPoint);
    GXSetZMode(1, GX_LEQUAL, 1);
    GXFlush();
    void* readPtr = nullptr;
    void* writePtr = nullptr;
    GXGetFifoPtrs(GXGetCPUFifo(), &readPtr, &writePtr);
    // The breakpoint lies at the write pointer after the flush, so the processor meets it once it
    // has consumed everything sent so far.
    GXEnableBreakPt(writePtr);
    OSSleepTicks(c.nWaitBefore);
    // With no latency the processor may already have arrived, so the check that it has not applies
    // only to the other cases.
    if (c.nLatency > 0) {
      EXPECT_EQ(s_breakPoints, 0);
      EXPECT_TRUE(GXHostBreakPointHit() == false);
    }
    OSTime before = OSGetTime();
    GXDrawDone();
    EXPECT_EQ(s_breakPoints, 1);
    // GXDrawDone must move the manual clock by just the remaining latency: with 1000 ticks and 999
    // already waited, by 1.
    EXPECT_EQ(OSGetTime() - before, c.nLatency - c.nWaitBefore);
  }
}

TEST_F(GXStandInTest, DrawDoneReportsAProcessorHeldAtABreakpointInsteadOfHanging) {
  GXSetBreakPtCallback(nullptr);
  GXHostSetLatency(100);
  GXSetZMode(1, GX_LEQUAL, 1);
  GXFlush();
  void* writePtr = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &writePtr);
  GXEnableBreakPt(writePtr);
  // This command lies beyond the breakpoint. With no callback to lift it, the processor can never
  // reach the command, and GXDrawDone must report that instead of waiting.
  GXSetZMode(0, GX_LEQUAL, 1);
  GXDrawDone();
  ASSERT_EQ(s_errors.size(), 1u);
  EXPECT_NE(s_errors[0].find("stopped at a breakpoint"), std::string::npos);
}

TEST_F(GXStandInTest, CopiesInFlightAreCounted) {
  GXHostSetLatency(1000);
  for (int i = 0; i < 3; ++i) {
    GXCopyDisp(s_frameBuffer[i % 2], 0);
    GXFlush();
  }
  EXPECT_EQ(GXHostCopiesInFlight(), 3);
  EXPECT_EQ(GXHostMaxCopiesInFlight(), 3);
  // One flush after the other.
  OSSleepTicks(1000);
  // Copies finish one after another, 1000 ticks each: one is done at 1000, and all three at 3000
  // after the next sleep.
  EXPECT_EQ(GXHostCopiesInFlight(), 2);
  OSSleepTicks(2000);
  EXPECT_EQ(GXHostCopiesInFlight(), 0);
}

TEST_F(GXStandInTest, TheTraceHasOneLinePerFrame) {
  std::string path = ::testing::TempDir() + "gx_trace.txt";
  GXHostSetTraceFile(path.c_str());
  setUpImmediateVertex();
  GXBegin(GX_POINTS, GX_VTXFMT0, 1);
  sendVertex(0, 0);
  GXEnd();
  GXCopyDisp(s_frameBuffer[0], 1);
  GXSetZMode(1, GX_LEQUAL, 1);
  GXCopyDisp(s_frameBuffer[1], 0);
  // Tracing ends before the file is read, so that both lines are complete.
  GXHostSetTraceFile(nullptr);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The 5 state changes are three SetVtxDesc and two SetVtxAttrFmt.
  EXPECT_EQ(lines[0].rfind("frame 0: 5 state changes, 1 draws (0 display lists), 1 vertices, copy clear, 0 errors |", 0),
            0u)
      << lines[0];
  EXPECT_NE(lines[0].find("SetVtxDesc 3"), std::string::npos);
  // The whole line is compared here, which also shows that the counts of frame 0 are not carried
  // over.
  EXPECT_EQ(lines[1], "frame 1: 1 state changes, 0 draws (0 display lists), 0 vertices, copy keep, 0 errors | SetZMode 1");
  remove(path.c_str());
}

}  // namespace
