// The editor tools' script natives: colour order, the script suffix on names, and a call on
// no object.
#include "framework/EditorTools.h"

#include "script/OstrelVirtualMachine.h"
#include "tests/script/OstrelTestMachine.h"

#include <cstring>

namespace {

// Calls the editor tools' native functions directly, with a hand-packed parameter block in place
// of a running script, then inspects the render queue of the global gEd or the virtual machine's
// exception fields. Since gEd and those fields outlive a test, SetUp resets them and TearDown
// empties the queue again.
class CEditorToolsScriptTest : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    CEditorTools::initClass();
    gEd.clearQueuedRenderCalls();
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
  }
  void TearDown() override {
    gEd.clearQueuedRenderCalls();
    OstrelTestMachine::TearDown();
  }
  // The offset counts bytes although the block is an array of 32-bit words: offset 8 is block[2].
  static void put(uint32_t* block, int offset, const void* value, size_t size) {
    memcpy(reinterpret_cast<uint8_t*>(block) + offset, value, size);
  }
};

TEST_F(CEditorToolsScriptTest, ASphereFromScriptGetsItsColourAndAName) {
  // Queued from code under the same name, so the script's sphere must land in a second slot.
  gEd.queueSphere(CVector(0, 0, 0), 1.0f, 0, 0xFFFFFFFF, 60, "probe");
  uint32_t block[12] = {};
  // Word 1 carries the object; the point fills words 2 to 4, the radius word 5, the name word 6
  // and the rest words 7 to 11.
  block[1] = OstrelVirtualMachine::getScriptAddress(&gEd);
  const float point[3] = {1, 2, 3};
  const float radius = 4.0f;
  put(block, 8, point, sizeof point);
  put(block, 20, &radius, sizeof radius);
  block[6] = scriptStringWord("probe", 0);
  const uint32_t rest[5] = {30, 0x80, 0x11, 0x22, 0x33};  // frames, a, b, r, g
  put(block, 28, rest, sizeof rest);
  CEditorTools_ostrel_queueSphere(block);
  ASSERT_EQ(gEd.getQueuedRenderCallCount(), 2);  // not the code primitive's slot
  SQueuedRenderCall& call = gEd.getQueuedRenderCall(1);
  EXPECT_STREQ(call.m_szName, "probe from script");
  EXPECT_EQ(call.m_nFramesLeft, 30);
  const auto& sphere = call.prim<CDisplayListPrim_Sphere>();
  // Blue precedes red and green in the block, but the packed order is alpha, red, green, blue: 80,
  // 22, 33, 11.
  EXPECT_EQ(sphere.m_nColor, 0x80223311u);
  EXPECT_FLOAT_EQ(sphere.m_fRadius, 4.0f);
  EXPECT_FLOAT_EQ(sphere.m_vCentre.z, 3.0f);
  EXPECT_EQ(sphere.m_nDetail, 0);
  EXPECT_TRUE(sphere.m_bUnlit);
}

TEST_F(CEditorToolsScriptTest, ACallOnNoObjectIsReportedAndQueuesNothing) {
  struct SCase {
    void (*native)(void*);
    const char* message;
  };
  const SCase cases[] = {
      {CEditorTools_ostrel_queueSphere, "CEditorTools::ostrel_queueSphere - called on NULL object"},
      {CEditorTools_ostrel_queueLine, "CEditorTools::ostrel_queueLine - called on NULL object"},
      {CEditorTools_ostrel_queueText3D, "CEditorTools::ostrel_queueText3D - called on NULL object"},
  };
  for (const SCase& c : cases) {
    // All zero, so the object word is null.
    uint32_t block[16] = {};
    c.native(block);
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
    // The code is not reset between cases, so the message is what ties the report to this native.
    EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, c.message);
  }
  EXPECT_EQ(gEd.getQueuedRenderCallCount(), 0);
}

}  // namespace
