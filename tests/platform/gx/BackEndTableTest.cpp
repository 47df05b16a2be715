// The render device's entry table over the real back end: which slots loadDLL fills, that
// the device skips empty slots and an inactive back end, and one whole frame's end.
#include "GXTestSupport.h"

#include "platform/input/Controller.h"
#include "platform/input/ControllerReader.h"
#include "render/BackEndTable.h"
#include "sdk/pad/PADHost.h"
#include "sdk/pad/WPAD.h"

namespace {

// SetUp fills the table once the base fixture is up. TearDown loads it again before the base goes
// down, because tests here empty a slot, unload the table or clear gBackEndActive, and that state
// is global.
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
  EXPECT_FALSE(gBackEndActive);

  loadDLL();
  EXPECT_TRUE(gBackEndActive);
  EXPECT_EQ(countBackEndEntries(), 60);
  EXPECT_EQ(gBackEnd.pAPIDLLtoggle, &APIDLLtoggle);
  EXPECT_EQ(gBackEnd.pAPIDLLsetMemoryTextureInPlace, &APIDLLsetMemoryTextureInPlace);
  // The pointer's type names the (int, int) signature, which also settles the choice if the name
  // is overloaded; EXPECT_EQ alone could not.
  int (*selectByHandle)(int, int) = APIDLLselectTexture;
  EXPECT_EQ(gBackEnd.pAPIDLLselectTexture, selectByHandle);
  // Operations that do nothing, and those the back end lacks, stay empty.
  for (PFNAPIDLLUnknown entry : {gBackEnd.pAPIDLLsetFillMode, gBackEnd.pAPIDLLlockFrame,
                                 gBackEnd.pAPIDLLendShadowMapRender, gBackEnd.pAPIDLLsetMotionBlur,
                                 gBackEnd.pAPIDLLsetCustomClipPlane})
    EXPECT_EQ(entry, nullptr);
}

TEST_F(CBackEndTableTest, TheDeviceSkipsEmptySlotsAndAnInactiveBackEnd) {
  const GXColor before = constantColor;
  const uint32_t kRed = 0xFFFF0000;

  // One slot is emptied while gBackEndActive stays true, so the empty slot alone has to stop the
  // call.
  gBackEnd.pAPIDLLsetConstantColor = nullptr;
  CMini3D::setARGB(kRed);
  EXPECT_FLOAT_EQ(CMini3D::constantColorG, 0.0f) << "the device keeps its own colour";
  EXPECT_EQ(constantColor.r, before.r);
  EXPECT_EQ(constantColor.g, before.g);
  EXPECT_EQ(callBackEnd(gBackEnd.pAPIDLLsetConstantColor, 1.0f, 1.0f, 1.0f, 1.0f), 0);

  // loadDLL refills the emptied slot and sets gBackEndActive, so the flag has to be cleared after
  // it. Now the table is full and the flag alone stops the calls.
  loadDLL();
  gBackEndActive = false;
  CMini3D::setARGB(kRed);
  EXPECT_EQ(constantColor.g, before.g);
  EXPECT_EQ(callBackEnd(gBackEnd.pAPIDLLsetOpacity, 0.5f), 0);
  CMini3D::toggle();
  EXPECT_EQ(GXHostFinishedFrameCount(), 0) << "nothing presented while inactive";

  gBackEndActive = true;
  CMini3D::setARGB(kRed);
  EXPECT_EQ(constantColor.r, 255);
  EXPECT_EQ(constantColor.g, 0);
  // A skipped call answers 0, as checked above, so -1 can only have come from the entry itself.
  EXPECT_EQ(callBackEnd(gBackEnd.pAPIDLLsetZCmpFunc, 1), -1) << "the entry's own answer comes back";
  CMini3D::setARGB(0xFFFFFFFF);
}

int s_nToggleCallbacks = 0;
void countToggle() { ++s_nToggleCallbacks; }

TEST_F(CBackEndTableTest, ToggleEndsOneFrameAndReadsTheControllersForTheNext) {
  PADHostReset();
  initControls();
  CMini3D::toggleCallback = countToggle;
  s_nToggleCallbacks = 0;
  // Four depths are taken and the last is kept. If toggle did not restart the sequence, the fifth,
  // taken after it, would not be greater than fNearer.
  for (int i = 0; i < 3; ++i) CMini3D::getNext2DZ();
  const float fNearer = CMini3D::getNext2DZ();
  const uint32_t nFrames = CMini3D::frameCount;
  const uint32_t nPolls = controlPollCount;
  const int nReads = PADHostReads();

  SPadHostFrame pressed;
  pressed.nButtons = kWPADButtonA;
  // The queued press is seen only once toggle polls the controllers, so the button still reads 0
  // on the next line.
  PADHostQueueFrame(pressed);
  EXPECT_EQ(gController[0].m_nButtons[kButtonA], 0);
  CMini3D::toggle();

  EXPECT_EQ(s_nToggleCallbacks, 1);
  ASSERT_EQ(GXHostFinishedFrameCount(), 1) << "one frame through the processor";
  EXPECT_NE(GXHostFinishedFrame(0)->poCopyDestination, nullptr);
  EXPECT_EQ(CMini3D::frameCount, nFrames + 1);
  EXPECT_EQ(controlPollCount, nPolls + 1);
  EXPECT_EQ(PADHostReads(), nReads + 1);
  EXPECT_EQ(gController[0].m_nButtons[kButtonA], 1) << "the next frame sees the press";
  EXPECT_GT(CMini3D::getNext2DZ(), fNearer) << "2D depth starts again at the far end";

  CMini3D::toggle();
  EXPECT_EQ(GXHostFinishedFrameCount(), 2);
  EXPECT_EQ(controlPollCount, nPolls + 2);
  EXPECT_EQ(gController[0].m_nButtons[kButtonA], 0) << "released on the resting frame";

  // toggleCallback is global and would go on calling countToggle from presents in later tests.
  CMini3D::toggleCallback = nullptr;
  killControls();
  PADHostReset();
}

}  // namespace
