// The render device's entry table over the real back end: which slots loadDLL fills, that
// the device skips empty slots and a stopped back end, starting and stopping the back end,
// and one whole frame's end.
#include "tests/platform/gx/GXTestSupport.h"

#include "platform/input/Controller.h"
#include "platform/input/ControllerReader.h"
#include "render/BackEndTable.h"
#include "sdk/pad/PADHost.h"
#include "sdk/pad/WPAD.h"

namespace {

class CBackEndTableTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    loadDLL();
  }
  void TearDown() override {
    loadDLL();
    CGXBackEndTest::TearDown();
  }
};

TEST_F(CBackEndTableTest, LoadFillsTheWorkingEntriesAndNothingElse) {
  unloadDLL();
  EXPECT_EQ(countBackEndEntries(), 0);

  loadDLL();
  EXPECT_EQ(countBackEndEntries(), 60);
  EXPECT_EQ(gBackEnd.pAPIDLLtoggle, &APIDLLtoggle);
  EXPECT_EQ(gBackEnd.pAPIDLLsetMemoryTextureInPlace, &APIDLLsetMemoryTextureInPlace);
  int (*selectByHandle)(int, int) = APIDLLselectTexture;
  EXPECT_EQ(gBackEnd.pAPIDLLselectTexture, selectByHandle);
  // Operations that do nothing, and those the back end lacks, stay empty.
  for (PFNAPIDLLUnknown entry : {gBackEnd.pAPIDLLlockFrame, gBackEnd.pAPIDLLendShadowMapRender,
                                 gBackEnd.pAPIDLLsetMotionBlur})
    EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(gBackEnd.pAPIDLLsetFillMode, nullptr);
  EXPECT_EQ(gBackEnd.pAPIDLLsetCustomClipPlane, nullptr);
  EXPECT_EQ(gBackEnd.pAPIDLLsetShaderGPRAllocation, nullptr);
}

TEST_F(CBackEndTableTest, TheDeviceSkipsEmptySlotsAndAStoppedBackEnd) {
  const GXColor before = constantColor;
  const uint32_t kRed = 0xFFFF0000;

  gBackEnd.pAPIDLLsetConstantColor = nullptr;
  CMini3D::setARGB(kRed);
  EXPECT_FLOAT_EQ(CMini3D::constantColorG, 0.0f) << "the device keeps its own colour";
  EXPECT_EQ(constantColor.r, before.r);
  EXPECT_EQ(constantColor.g, before.g);
  EXPECT_EQ(callBackEnd(gBackEnd.pAPIDLLsetConstantColor, 1.0f, 1.0f, 1.0f, 1.0f), 0);

  loadDLL();
  APImode = 0;
  CMini3D::setARGB(kRed);
  EXPECT_EQ(constantColor.g, before.g);
  EXPECT_EQ(callBackEnd(gBackEnd.pAPIDLLsetOpacity, 0.5f), 0);
  EXPECT_EQ(callBackEndAlways(gBackEnd.pAPIDLLsetZCmpFunc, 1), -1) << "set-only operations need no API mode";
  CMini3D::toggle();
  EXPECT_EQ(GXHostFinishedFrameCount(), 0) << "nothing presented while stopped";

  APImode = 1;
  CMini3D::setARGB(kRed);
  EXPECT_EQ(constantColor.r, 255);
  EXPECT_EQ(constantColor.g, 0);
  EXPECT_EQ(callBackEnd(gBackEnd.pAPIDLLsetZCmpFunc, 1), -1) << "the entry's own answer comes back";
  CMini3D::setARGB(0xFFFFFFFF);
}

// The setters that the back end hands on at once reach the recording processor on every
// set; a repeated fill mode is not handed on at all.
TEST_F(CBackEndTableTest, TheProcessorReceivesTheSettersThatTheBackEndSendsAtOnce) {
  const struct {
    const char* szName;
    void (*pfnSet)();
    EGXCall eCall;
    uint32_t nArg0;
  } cases[] = {
      {"cull none", [] { CMini3D::setCullMode(2); }, kGXCallSetCullMode, GX_CULL_NONE},
      {"cull back", [] { CMini3D::setCullMode(0); }, kGXCallSetCullMode, GX_CULL_BACK},
      {"alpha test", [] { CMini3D::setAlphaRef(40); }, kGXCallSetAlphaCompare, GX_GREATER},
      {"alpha function", [] { CMini3D::setAlphaCompareFunc(static_cast<EAlphaCmpFunc>(4)); },
       kGXCallSetAlphaCompare, GX_EQUAL},
      {"clipping on", [] { CMini3D::enableClipping(); }, kGXCallSetClipMode, GX_CLIP_ENABLE},
      {"clipping off", [] { CMini3D::disableClipping(); }, kGXCallSetClipMode, GX_CLIP_DISABLE},
      {"window", [] { CMini3D::setWindow(0, 0, 320, 240); }, kGXCallSetViewport, 0},
  };
  for (const auto& c : cases) {
    for (int nTimes = 1; nTimes <= 2; ++nTimes) {
      GXHostResetRecords();
      for (int i = 0; i < nTimes; ++i) c.pfnSet();
      EXPECT_EQ(count(c.eCall), nTimes) << c.szName;
      ASSERT_GT(calls().size(), 0u) << c.szName;
      for (const SGXCallRecord& r : calls()) {
        if (r.eCall == c.eCall) {
          EXPECT_EQ(r.anArgs[0], c.nArg0) << c.szName;
        }
      }
    }
  }
  CMini3D::setAlphaCompareFunc(eAlphaCmpDefault);
  CMini3D::setAlphaRef(0);
  CMini3D::setCullMode(0);
  CMini3D::setWindow(0, 0, static_cast<float>(PIXX), static_cast<float>(PIXY));
}

int s_nToggleCallbacks = 0;
void countToggle() { ++s_nToggleCallbacks; }

TEST_F(CBackEndTableTest, ToggleEndsOneFrameAndReadsTheControllersForTheNext) {
  PADHostReset();
  initControls();
  CMini3D::toggleCallback = countToggle;
  s_nToggleCallbacks = 0;
  for (int i = 0; i < 3; ++i) CMini3D::getNext2DZ();
  CMini3D::stats.m_nPolygons = 7;
  const int nFrames = gFrameNumber;
  const uint32_t nPolls = controlPollCount;
  const int nReads = PADHostReads();

  SPadHostFrame pressed;
  pressed.nButtons = kWPADButtonA;
  PADHostQueueFrame(pressed);
  EXPECT_EQ(gController[0].m_nButtons[kButtonA], 0);
  CMini3D::toggle();

  EXPECT_EQ(s_nToggleCallbacks, 1);
  ASSERT_EQ(GXHostFinishedFrameCount(), 1) << "one frame through the processor";
  EXPECT_NE(GXHostFinishedFrame(0)->poCopyDestination, nullptr);
  EXPECT_EQ(gFrameNumber, nFrames + 1);
  EXPECT_EQ(controlPollCount, nPolls + 1);
  EXPECT_EQ(PADHostReads(), nReads + 1);
  EXPECT_EQ(gController[0].m_nButtons[kButtonA], 1) << "the next frame sees the press";
  EXPECT_EQ(CMini3D::z2d, 3.0f) << "2D depth starts again at the far end";
  EXPECT_EQ(CMini3D::stats.m_nPolygons, 0);

  CMini3D::toggle();
  EXPECT_EQ(GXHostFinishedFrameCount(), 2);
  EXPECT_EQ(controlPollCount, nPolls + 2);
  EXPECT_EQ(gController[0].m_nButtons[kButtonA], 0) << "released on the resting frame";

  CMini3D::toggleCallback = nullptr;
  killControls();
  PADHostReset();
}

}  // namespace
