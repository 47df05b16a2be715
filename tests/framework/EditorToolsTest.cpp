// The debug-primitive queue: its slots, names, count-down and cap; the message box in a
// headless run; the size formatter.
#include "framework/EditorTools.h"

#include "render/DisplayList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Drives the process-wide editor-tools object through its queue calls and checks what they leave
// in the slots, then covers the last-error text and the size formatter in two tests that need no
// fixture. A queue call fills a new slot or reuses a named one, each count-down takes a frame off
// the live slots, and the display-list call hands over what is still live. Because the object
// outlives a test, the fixture empties the queue before and after each one, so counts start at
// zero and slot indexes follow the order of queueing.
class CEditorToolsQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { gEd.clearQueuedRenderCalls(); }
  void TearDown() override { gEd.clearQueuedRenderCalls(); }
  static int count() { return gEd.getQueuedRenderCallCount(); }
  // The frames in which a primitive queued now would be drawn, one count-down per frame.
  static int framesDrawn() {
    // The bound of 1000 turns a primitive that never expires into a failed count instead of an
    // endless loop.
    int frames = 0;
    while (count() > 0 && frames < 1000) {
      ++frames;
      gEd.processQueuedRenderCalls();
    }
    return frames;
  }
};

TEST_F(CEditorToolsQueueTest, UnnamedCallsTakeNewSlotsUntilTheCapDropsThem) {
  // One call more than the queue holds. The loop index goes into the x of the first point, so a
  // slot tells which call filled it.
  for (int i = 0; i < CEditorTools::kMaxQueuedRenderCalls + 1; ++i)
    gEd.queueLine(CVector(static_cast<float>(i), 0, 0), CVector(0, 0, 0), 0xFF00FF00, 5, nullptr);
  EXPECT_EQ(count(), CEditorTools::kMaxQueuedRenderCalls);
  // The first 250 are kept.
  EXPECT_FLOAT_EQ(gEd.getQueuedRenderCall(249).prim<CDisplayListPrim_Line3D>().m_vA.x, 249.0f);
  // A name with no live match needs a new slot, so the full queue returns null; callers that write
  // through the pointer have to check it.
  EXPECT_EQ(gEd.queueText2D("dropped", 0, 0, 0xFFFFFFFF, 1, "new name"), nullptr);
  // A named call that matches a live slot still gets it when the queue is full.
  gEd.clearQueuedRenderCalls();
  gEd.queueSphere(CVector(0, 0, 0), 1.0f, 0, 0xFFFFFFFF, 5, "Probe");
  // Starts at 1 because "Probe" already holds slot 0. The empty names match nothing, so these
  // lines fill every slot that is left.
  for (int i = 1; i < CEditorTools::kMaxQueuedRenderCalls; ++i) gEd.queueLine(CVector(0, 0, 0), CVector(1, 1, 1), 0, 5, "");
  gEd.queueSphere(CVector(1, 2, 3), 2.0f, 0, 0xFFFFFFFF, 5, "PROBE");
  EXPECT_FLOAT_EQ(gEd.getQueuedRenderCall(0).prim<CDisplayListPrim_Sphere>().m_fRadius, 2.0f);
}

TEST_F(CEditorToolsQueueTest, NamesShareASlotWithoutRegardToCaseAndFollowTheLatestCall) {
  struct SCase {
    const char* first;
    const char* second;
    int slots;
  };
  // The two long names differ only in the 33rd character, one past the compared length, so they
  // count as the same name.
  const std::string long32(32, 'n');
  const std::string long33 = long32 + "x";
  const SCase cases[] = {
      {"Target", "TARGET", 1},
      {"Target", "Target from script", 2},
      {"", "", 2},
      {nullptr, nullptr, 2},
      {long32.c_str(), long33.c_str(), 1},  // compared over 32 characters
  };
  for (const SCase& c : cases) {
    gEd.clearQueuedRenderCalls();
    gEd.queueSphere(CVector(0, 0, 0), 1.0f, 0, 0xFFFFFFFF, 1, c.first);
    gEd.queueSphere(CVector(5, 0, 0), 3.0f, 4, 0xFF0000FF, 1, c.second);
    EXPECT_EQ(count(), c.slots) << (c.first ? c.first : "null");
    // The last slot holds the second call in both outcomes: with one slot, index 0 was
    // overwritten; with two, index 1 is new. Radius and colour differ between the calls, so stale
    // values would show.
    const auto& last = gEd.getQueuedRenderCall(count() - 1).prim<CDisplayListPrim_Sphere>();
    EXPECT_FLOAT_EQ(last.m_fRadius, 3.0f);
    EXPECT_EQ(last.m_nColor, 0xFF0000FFu);
    EXPECT_TRUE(last.m_bUnlit);
    EXPECT_EQ(last.m_nPolyFlags, 0xC0);
  }
}

TEST_F(CEditorToolsQueueTest, APrimitiveIsDrawnForItsFramesAndAtLeastOnce) {
  struct SCase {
    int frames;
    int drawn;
  };
  // A count of zero or less still gives one frame, so a primitive cannot expire before it is
  // drawn.
  for (const SCase& c : {SCase{60, 60}, SCase{1, 1}, SCase{0, 1}, SCase{-5, 1}}) {
    gEd.clearQueuedRenderCalls();
    gEd.queueLine(CVector(0, 0, 0), CVector(1, 0, 0), 0xFFFFFFFF, c.frames, "line");
    EXPECT_EQ(framesDrawn(), c.drawn) << c.frames;
  }
  // Re-queued under its name each frame for one frame: one slot, gone on the next count-down.
  gEd.clearQueuedRenderCalls();
  for (int frame = 0; frame < 10; ++frame) {
    gEd.queueSphere(CVector(0, 0, 0), 1.0f, 0, 0xFFFFFFFF, 1, "follow");
    EXPECT_EQ(count(), 1);
    gEd.processQueuedRenderCalls();
  }
  EXPECT_EQ(count(), 0);
}

TEST_F(CEditorToolsQueueTest, RemovingFromTheMiddleKeepsTheOrder) {
  // The lines at x = 1 and x = 3 expire on the first count-down. Those at 0, 2 and 4 close up into
  // slots 0 to 2, hence the expected 2 * i.
  const int frames[] = {5, 1, 5, 1, 5};
  for (int i = 0; i < 5; ++i) gEd.queueLine(CVector(static_cast<float>(i), 0, 0), CVector(0, 0, 0), 0, frames[i], nullptr);
  gEd.processQueuedRenderCalls();
  ASSERT_EQ(count(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_FLOAT_EQ(gEd.getQueuedRenderCall(i).prim<CDisplayListPrim_Line3D>().m_vA.x, static_cast<float>(2 * i));
}

TEST_F(CEditorToolsQueueTest, TextIsCutAndEveryLivePrimitiveReachesTheDisplayList) {
  const std::string text(300, 't');
  CDisplayListPrim_Text2D* prim = gEd.queueText2D(text.c_str(), 10, 20, 0xFFFFFF00, 3, "text");
  ASSERT_NE(prim, nullptr);
  EXPECT_EQ(std::string(prim->m_szText).size(), 211u);
  EXPECT_EQ(prim->m_nX, 10);
  CDisplayListPrim_Text3DPos* prim3D = gEd.queueText3D("above", CVector(1, 2, 3), 0xFFFFFFFF, 3, nullptr);
  ASSERT_NE(prim3D, nullptr);
  EXPECT_EQ(prim3D->m_nKind, kDisplayPrimText3DPos);
  gEd.queueCylinder(CVector(0, 0, 0), CVector(0, 1, 0), 0.5f, 0xFFFFFFFF, 3, nullptr);
  gEd.queueLine(CVector(0, 0, 0), CVector(1, 1, 1), 0xFFFFFFFF, 3, nullptr);
  std::unique_ptr<CDisplayList> list(new CDisplayList);
  gEd.addQueuedRenderCallsToDisplayList(*list);
  // Four primitives were queued and they split two and two between the 2D nodes and the others.
  // Node 0 of the 2D list is the text queued first.
  EXPECT_EQ(list->m_n2DNodeCount, 2);
  EXPECT_EQ(list->m_nNodeCount, 2);
  const auto* copy = static_cast<const CDisplayListPrim_Text2D*>(list->m_ao2DNodes[0].m_pUserData);
  EXPECT_EQ(std::string(copy->m_szText), std::string(211, 't'));
  // Masking both sides means these bits must be set, while other bits in the flags are left open.
  EXPECT_EQ(list->m_aoNodes[0].m_nFlags & 0x142u, 0x142u);
}

TEST(EditorTools, AHeadlessRunNeverWaitsOnTheMessageBox) {
  const bool bWas = gNonInteractiveMode;
  gNonInteractiveMode = true;
  gEd.warning("disk %d of %d", 1, 2);
  EXPECT_STREQ(gEd.szGetLastError(), "disk 1 of 2");
  // 3000 characters go in and 2047 are kept, so a long message is cut rather than refused.
  gEd.error("%s", std::string(3000, 'e').c_str());
  EXPECT_EQ(std::string(gEd.szGetLastError()).size(), 2047u);
  gNonInteractiveMode = bWas;
}

TEST(EditorTools, SizesAreFormattedApproximately) {
  struct SCase {
    double bytes;
    const char* text;
  };
  // The unit changes exactly at each power of 1024: 1023 stays in bytes and 1024 becomes 1.00KB.
  // Two decimals appear at 1 but not at 10, and 512000 / 1024 gives 500KB. Below one byte the text
  // is a bare 0 with no unit.
  const SCase cases[] = {
      {0.5, "0"},          {1023, "1023b"},      {1024, "1.00KB"},         {10240, "10KB"},
      {512000, "500KB"},   {1048576, "1.00MB"},  {20971520, "20MB"},       {536870912, "512MB"},
      {2147483648.0, "2.00GB"},
  };
  for (const SCase& c : cases) {
    char out[64];
    CEditorTools::formatMemorySizeStringApprox(c.bytes, out);
    EXPECT_STREQ(out, c.text) << c.bytes;
  }
}

}  // namespace
