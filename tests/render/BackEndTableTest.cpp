// The render device's entry table over the real back end: which slots loadDLL fills, that
// the device skips empty slots and a stopped back end, starting and stopping the back end,
// and one whole frame's end.
#include "tests/platform/gx/GXTestSupport.h"

#include "platform/input/Controller.h"
#include "platform/input/ControllerReader.h"
#include "platform/gx/GXEntries.h"
#include "platform/gx/GXPrimitives.h"
#include "platform/gx/RenderTextures.h"
#include "render/BackEndTable.h"
#include "sdk/pad/PADHost.h"
#include "sdk/pad/WPAD.h"

namespace {

// These tests run the render device, CMini3D, against the real back end through gBackEnd, a table
// of function pointers. The table is loaded before each test and loaded again after it, so a test
// may empty one slot or unload the whole table. A device call passes two gates on its way down, a
// filled slot and a nonzero APImode, and its effect is read from the back end's own globals or
// from the recorded graphics calls. Those globals outlive a test, so a test that changes APImode,
// lastHwnd or a drawing state sets it again by hand before it ends.
class CBackEndTableTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    loadBackEndTable();
  }
  // The table is filled again before the base class tears down, so that code meets loaded slots
  // even after a test that emptied them.
  void TearDown() override {
    loadBackEndTable();
    CGXBackEndTest::TearDown();
  }
};

// One row pairs the pointer found in a slot with the back end function expected there. Both are
// cast to one common pointer type, because the slots have different signatures and could not share
// an array otherwise.
struct SFilledBackEndEntry {
  const char* szName;
  PFNAPIDLLUnknown pfnEntry;
  PFNAPIDLLUnknown pfnBackEnd;
};

// The argument is pasted into both names: init compares gBackEnd.pAPIDLLinit with APIDLLinit. The
// inner static_cast to the slot's own type makes the compiler refuse a function whose signature
// does not fit, before the reinterpret_cast hides the type.
#define BACKEND_TABLE_TEST_FILLED(n)                                    \
  SFilledBackEndEntry {                                                 \
    #n, reinterpret_cast<PFNAPIDLLUnknown>(gBackEnd.pAPIDLL##n),        \
        reinterpret_cast<PFNAPIDLLUnknown>(                             \
            static_cast<decltype(gBackEnd.pAPIDLL##n)>(APIDLL##n))      \
  }

TEST_F(CBackEndTableTest, LoadFillsEveryWorkingEntryWithItsBackEndFunctionAndNothingElse) {
  // SetUp has already loaded the table, so it is emptied first; the count after the next load then
  // comes from that load alone.
  unloadDLL();
  EXPECT_EQ(countBackEndEntries(), 0);
  EXPECT_EQ(isDLLLoaded, 0);

  loadBackEndTable();
  EXPECT_EQ(isDLLLoaded, 1);
  EXPECT_EQ(countBackEndEntries(), kBackEndFilledEntryCount);
  // The slots are read while this array is built, so it has to come after the load; built earlier
  // it would hold null pointers.
  const SFilledBackEndEntry filled[] = {
      BACKEND_TABLE_TEST_FILLED(init), BACKEND_TABLE_TEST_FILLED(kill), BACKEND_TABLE_TEST_FILLED(initCard),
      BACKEND_TABLE_TEST_FILLED(toggle), BACKEND_TABLE_TEST_FILLED(finishDMA), BACKEND_TABLE_TEST_FILLED(beginScene),
      BACKEND_TABLE_TEST_FILLED(endScene), BACKEND_TABLE_TEST_FILLED(lockFrame),
      BACKEND_TABLE_TEST_FILLED(unlockFrame), BACKEND_TABLE_TEST_FILLED(allocateTexture),
      BACKEND_TABLE_TEST_FILLED(registerTexture), BACKEND_TABLE_TEST_FILLED(unregisterTexture),
      BACKEND_TABLE_TEST_FILLED(uploadTexture), BACKEND_TABLE_TEST_FILLED(selectTexture),
      BACKEND_TABLE_TEST_FILLED(freeTexture), BACKEND_TABLE_TEST_FILLED(clear),
      BACKEND_TABLE_TEST_FILLED(setViewport), BACKEND_TABLE_TEST_FILLED(setProjection),
      BACKEND_TABLE_TEST_FILLED(setOpacity), BACKEND_TABLE_TEST_FILLED(setColorWriteEnable),
      BACKEND_TABLE_TEST_FILLED(setConstantColor), BACKEND_TABLE_TEST_FILLED(setAmbientLightColor),
      BACKEND_TABLE_TEST_FILLED(setLightColor), BACKEND_TABLE_TEST_FILLED(setTransform),
      BACKEND_TABLE_TEST_FILLED(setTextureTransform), BACKEND_TABLE_TEST_FILLED(polyListV),
      BACKEND_TABLE_TEST_FILLED(polyListBasis), BACKEND_TABLE_TEST_FILLED(createDynamicMeshBasis),
      BACKEND_TABLE_TEST_FILLED(renderDynamicMeshBasis), BACKEND_TABLE_TEST_FILLED(polyListStencil),
      BACKEND_TABLE_TEST_FILLED(setMatrixPalette), BACKEND_TABLE_TEST_FILLED(setLastMatrixPalette),
      BACKEND_TABLE_TEST_FILLED(polyListD3DL), BACKEND_TABLE_TEST_FILLED(polyListD3DTL),
      BACKEND_TABLE_TEST_FILLED(polyList), BACKEND_TABLE_TEST_FILLED(quadList), BACKEND_TABLE_TEST_FILLED(triList),
      BACKEND_TABLE_TEST_FILLED(dotListD3DL), BACKEND_TABLE_TEST_FILLED(dotListD3DTL),
      BACKEND_TABLE_TEST_FILLED(lineListD3DL), BACKEND_TABLE_TEST_FILLED(lineListD3DTL),
      BACKEND_TABLE_TEST_FILLED(setLineThickness), BACKEND_TABLE_TEST_FILLED(resetTextureCache),
      BACKEND_TABLE_TEST_FILLED(createSpecialTextures), BACKEND_TABLE_TEST_FILLED(freeSpecialTextures),
      BACKEND_TABLE_TEST_FILLED(enableCulling), BACKEND_TABLE_TEST_FILLED(enableClipping),
      BACKEND_TABLE_TEST_FILLED(disableTextureStage), BACKEND_TABLE_TEST_FILLED(invalidateTextureStage),
      BACKEND_TABLE_TEST_FILLED(setTextureClamp), BACKEND_TABLE_TEST_FILLED(setFog),
      BACKEND_TABLE_TEST_FILLED(setFillMode), BACKEND_TABLE_TEST_FILLED(enableLighting),
      BACKEND_TABLE_TEST_FILLED(setOmniLight), BACKEND_TABLE_TEST_FILLED(setGlow),
      BACKEND_TABLE_TEST_FILLED(drawPixels), BACKEND_TABLE_TEST_FILLED(setMultiTextureBlend),
      BACKEND_TABLE_TEST_FILLED(setSelfIlluminationColor), BACKEND_TABLE_TEST_FILLED(beginCubeMapRender),
      BACKEND_TABLE_TEST_FILLED(endCubeMapRender), BACKEND_TABLE_TEST_FILLED(selectCubeTexture),
      BACKEND_TABLE_TEST_FILLED(beginShadowMapRender), BACKEND_TABLE_TEST_FILLED(endShadowMapRender),
      BACKEND_TABLE_TEST_FILLED(selectShadowMapTexture), BACKEND_TABLE_TEST_FILLED(beginRenderToTexture),
      BACKEND_TABLE_TEST_FILLED(endRenderToTexture), BACKEND_TABLE_TEST_FILLED(selectRenderTexture),
      BACKEND_TABLE_TEST_FILLED(copyBackBufferToRenderTexture), BACKEND_TABLE_TEST_FILLED(allocVertexBuffer),
      BACKEND_TABLE_TEST_FILLED(freeVertexBuffer), BACKEND_TABLE_TEST_FILLED(getVertexBuffer),
      BACKEND_TABLE_TEST_FILLED(unregisterVertexBuffer), BACKEND_TABLE_TEST_FILLED(allocIndexBuffer),
      BACKEND_TABLE_TEST_FILLED(freeIndexBuffer), BACKEND_TABLE_TEST_FILLED(getIndexBuffer),
      BACKEND_TABLE_TEST_FILLED(unregisterIndexBuffer), BACKEND_TABLE_TEST_FILLED(setAlphaRef),
      BACKEND_TABLE_TEST_FILLED(setAlphaCompareFunc), BACKEND_TABLE_TEST_FILLED(setStencilEnable),
      BACKEND_TABLE_TEST_FILLED(setStencilPass), BACKEND_TABLE_TEST_FILLED(setStencilFunc),
      BACKEND_TABLE_TEST_FILLED(setSrcBlend), BACKEND_TABLE_TEST_FILLED(setDestBlend),
      BACKEND_TABLE_TEST_FILLED(setZCmpFunc), BACKEND_TABLE_TEST_FILLED(setMaxSpecularPower),
      BACKEND_TABLE_TEST_FILLED(setWaterConstants), BACKEND_TABLE_TEST_FILLED(drawSprite),
      BACKEND_TABLE_TEST_FILLED(drawSpriteFloat), BACKEND_TABLE_TEST_FILLED(setClut),
      BACKEND_TABLE_TEST_FILLED(setMemoryTextureInPlace),
  };
  // This ties the list to the count checked above. When as many slots are filled as there are
  // rows, and each differently named row is filled, no slot outside the list can be. A newly
  // filled slot therefore needs both a row here and a higher kBackEndFilledEntryCount.
  EXPECT_EQ(sizeof filled / sizeof filled[0], static_cast<size_t>(kBackEndFilledEntryCount));
  for (const SFilledBackEndEntry& entry : filled) {
    EXPECT_NE(entry.pfnEntry, nullptr) << entry.szName;
    EXPECT_EQ(entry.pfnEntry, entry.pfnBackEnd) << entry.szName;
  }
  // The constant answers of this console.
  EXPECT_EQ(gBackEnd.pAPIDLLbeginScene(), 1);
  // These calls go straight through the slots, without the device's checks in between, so the
  // values are the back end functions' own.
  EXPECT_EQ(gBackEnd.pAPIDLLlockFrame(), 0);
  EXPECT_EQ(gBackEnd.pAPIDLLselectCubeTexture(3, 0), 0);
  EXPECT_EQ(gBackEnd.pAPIDLLsetFillMode(1), 0);
  EXPECT_EQ(gBackEnd.pAPIDLLendShadowMapRender(), -1);
  EXPECT_EQ(gBackEnd.pAPIDLLsetWaterConstants(), -1);
  // The operations this console lacks stay empty, and the device skips them.
  EXPECT_EQ(gBackEnd.pAPIDLLsetTextureFilterMode, nullptr);
  EXPECT_EQ(gBackEnd.pAPIDLLendShadowCubeRender, nullptr);
  EXPECT_EQ(gBackEnd.pAPIDLLsetShaderGPRAllocation, nullptr);
  EXPECT_EQ(gBackEnd.pAPIDLLsetCustomClipPlane, nullptr);
  CMini3D::setTextureFilterMode(eTextureFilterDefault, 0);
  // The flag is raised by hand to give the device a render to end. It has to be cleared even
  // though the slot behind the call is empty.
  CMini3D::inShadowCubeRender = 1;
  CMini3D::endShadowCubeRender();
  EXPECT_EQ(CMini3D::inShadowCubeRender, 0);
}

#undef BACKEND_TABLE_TEST_FILLED

// The address of a local variable serves as the window handle, since only its identity is
// compared.
TEST_F(CBackEndTableTest, StartingTheBackEndRemembersTheLastWindow) {
  int window = 0;
  DynamicString error;
  ASSERT_TRUE(initAccelerator(&window, error));
  EXPECT_EQ(lastHwnd, &window);
  // The second start passes null and must leave the remembered handle alone, and it must leave the
  // table filled as well.
  ASSERT_TRUE(initAccelerator(nullptr, error));
  EXPECT_EQ(lastHwnd, &window) << "a null window stands for the last one";
  EXPECT_EQ(isDLLLoaded, 1);
  EXPECT_EQ(countBackEndEntries(), kBackEndFilledEntryCount);
  // The handle points at a local that dies with this test, so it must not stay behind for a later
  // start with a null window.
  lastHwnd = nullptr;
  APImode = 1;
}

TEST_F(CBackEndTableTest, UnloadingEmptiesTheTableAndStopsTheBackEnd) {
  unloadDLL();
  EXPECT_EQ(APImode, 0);
  EXPECT_EQ(isDLLLoaded, 0);
  EXPECT_EQ(countBackEndEntries(), 0);
  EXPECT_EQ(gBackEnd.pAPIDLLdrawSpriteFloat, nullptr);
  // Every stage operation returns without effect on an empty table.
  CMini3D::disableTextureStage(3);
  CMini3D::invalidateTextureStage(3);
  // With its slot empty the call answers 0 whatever the mode, so an arbitrary number cast to the
  // enum will do.
  EXPECT_EQ(CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(41)), 0);
  // The plain blend is asked for last, so that mode 41 is not the latest request when the table is
  // filled again.
  CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);
  CMini3D::setTextureClamp(3, 0);
  CMini3D::endCubeMapRender();
  // Unloading cleared the table and APImode, so both are put back here, the mode by hand.
  loadBackEndTable();
  APImode = 1;
}

// The two gates are tried one at a time: first an empty slot, then a full table with APImode 0,
// and at last both open. The back end's constantColor shows whether a call got through.
TEST_F(CBackEndTableTest, TheDeviceSkipsEmptySlotsAndAStoppedBackEnd) {
  const GXColor before = constantColor;
  const uint32_t kRed = 0xFFFF0000;

  gBackEnd.pAPIDLLsetConstantColor = nullptr;
  CMini3D::setARGB(kRed);
  // The green byte of 0xFFFF0000 is 0, so the device's own copy has taken the new colour although
  // the back end was not told.
  EXPECT_FLOAT_EQ(CMini3D::constantColorG, 0.0f) << "the device keeps its own colour";
  EXPECT_EQ(constantColor.r, before.r);
  EXPECT_EQ(constantColor.g, before.g);
  EXPECT_EQ(callBackEnd(gBackEnd.pAPIDLLsetConstantColor, 1.0f, 1.0f, 1.0f, 1.0f), 0);

  // Loading fills the slot emptied above, so from here on APImode alone holds the calls back.
  loadBackEndTable();
  APImode = 0;
  CMini3D::setARGB(kRed);
  EXPECT_EQ(constantColor.g, before.g);
  EXPECT_EQ(callBackEnd(gBackEnd.pAPIDLLsetOpacity, 0.5f), 0);
  // callBackEndAlways ignores APImode and returns the entry's -1, where callBackEnd just above
  // gave 0 without calling the entry.
  EXPECT_EQ(callBackEndAlways(gBackEnd.pAPIDLLsetZCmpFunc, 1), -1) << "set-only operations need no API mode";
  CMini3D::toggle();
  EXPECT_EQ(GXHostFinishedFrameCount(), 0) << "nothing presented while stopped";

  APImode = 1;
  CMini3D::setARGB(kRed);
  EXPECT_EQ(constantColor.r, 255);
  EXPECT_EQ(constantColor.g, 0);
  EXPECT_EQ(callBackEnd(gBackEnd.pAPIDLLsetZCmpFunc, 1), -1) << "the entry's own answer comes back";
  // White goes back through the open path, so the device and the back end agree on the colour
  // again.
  CMini3D::setARGB(0xFFFFFFFF);
}

// The setters that the back end hands on at once reach the recording processor on every
// set; a repeated fill mode is not handed on at all.
TEST_F(CBackEndTableTest, TheProcessorReceivesTheSettersThatTheBackEndSendsAtOnce) {
  // Each row holds a setter, the graphics call it must cause and that call's first argument. The
  // lambdas capture nothing and so convert to plain function pointers. The alpha test row stands
  // before the alpha function row because it expects the comparison in force before function 4 is
  // chosen.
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
    // The second pass sends the same value twice in a row. A layer that dropped repeated values
    // would record one call there instead of two.
    for (int nTimes = 1; nTimes <= 2; ++nTimes) {
      GXHostResetRecords();
      for (int i = 0; i < nTimes; ++i) c.pfnSet();
      EXPECT_EQ(count(c.eCall), nTimes) << c.szName;
      ASSERT_GT(calls().size(), 0u) << c.szName;
      // Other calls may be recorded along with the expected one, so only records of the wanted
      // kind have their argument compared.
      for (const SGXCallRecord& r : calls()) {
        if (r.eCall == c.eCall) {
          EXPECT_EQ(r.anArgs[0], c.nArg0) << c.szName;
        }
      }
    }
  }
  // The states changed by the rows are set back, the window to the full PIXX by PIXY, so the next
  // test does not inherit them.
  CMini3D::setAlphaCompareFunc(eAlphaCmpDefault);
  CMini3D::setAlphaRef(0);
  CMini3D::setCullMode(0);
  CMini3D::setWindow(0, 0, static_cast<float>(PIXX), static_cast<float>(PIXY));
}

// The toggle callback is a plain function without a context argument, so its count has to live
// outside the test.
int s_nToggleCallbacks = 0;
void countToggle() { ++s_nToggleCallbacks; }

TEST_F(CBackEndTableTest, ToggleEndsOneFrameAndReadsTheControllersForTheNext) {
  PADHostReset();
  initControls();
  CMini3D::toggleCallback = countToggle;
  s_nToggleCallbacks = 0;
  // Taking a few depths moves z2d off its starting value; otherwise the check for 3 after the
  // toggle could pass without any reset.
  for (int i = 0; i < 3; ++i) CMini3D::getNext2DZ();
  CMini3D::stats.m_nPolygons = 7;
  // The counters run on across tests, so their values are noted here and only the differences are
  // checked.
  const int nFrames = gFrameNumber;
  const uint32_t nPolls = controlPollCount;
  const int nReads = PADHostReads();

  SPadHostFrame pressed;
  pressed.nButtons = kWPADButtonA;
  PADHostQueueFrame(pressed);
  // Queueing a press does not touch the controller state; it shows up only once toggle reads the
  // pads.
  EXPECT_EQ(gController[0].m_nButtons[kButtonA], 0);
  CMini3D::toggle();

  EXPECT_EQ(s_nToggleCallbacks, 1);
  // This has to stop the test on failure, because the next line dereferences the first finished
  // frame.
  ASSERT_EQ(GXHostFinishedFrameCount(), 1) << "one frame through the processor";
  EXPECT_NE(GXHostFinishedFrame(0)->poCopyDestination, nullptr);
  EXPECT_EQ(gFrameNumber, nFrames + 1);
  EXPECT_EQ(controlPollCount, nPolls + 1);
  EXPECT_EQ(PADHostReads(), nReads + 1);
  EXPECT_EQ(gController[0].m_nButtons[kButtonA], 1) << "the next frame sees the press";
  EXPECT_EQ(CMini3D::z2d, 3.0f) << "2D depth starts again at the far end";
  EXPECT_EQ(CMini3D::stats.m_nPolygons, 0);

  // Nothing more was queued, so this toggle reads a pad at rest and the button goes back to 0.
  CMini3D::toggle();
  EXPECT_EQ(GXHostFinishedFrameCount(), 2);
  EXPECT_EQ(controlPollCount, nPolls + 2);
  EXPECT_EQ(gController[0].m_nButtons[kButtonA], 0) << "released on the resting frame";

  // The callback is taken out so that toggles in later tests do not count here, and the controls
  // started above are shut down.
  CMini3D::toggleCallback = nullptr;
  killControls();
  PADHostReset();
}

}  // namespace
