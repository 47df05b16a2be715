// Post-process effects: reset values, the depth-of-field transition over frames (stopping
// on its target), the one-second blend of the blended settings and its restart, the
// setters' clamps and refusals, the film-effect resets, and the frame hooks over the real
// back end (depth-of-field values, the oversize frame-buffer mode, the game views' windows).
#include "tests/platform/gx/GXTestSupport.h"

#include "game/flow/GameView.h"
#include "platform/gx/GXDevice.h"
#include "render/PostProcessFx.h"
#include "script/OstrelVirtualMachine.h"

#include <gtest/gtest.h>

namespace {

void expectPlanes(const SDOFPlanes& planes, float a, float b, float c, float d) {
  EXPECT_FLOAT_EQ(planes.nearStartDepth, a);
  EXPECT_FLOAT_EQ(planes.nearEndDepth, b);
  EXPECT_FLOAT_EQ(planes.farStartDepth, c);
  EXPECT_FLOAT_EQ(planes.farEndDepth, d);
}

// The settings are static members of CPostProcessFx and outlive a test, whereas the transition
// time belongs to the object. SetUp and TearDown therefore both put the static state back.
class CPostProcessFxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oFx.reset();
    m_oFx.process(0.0f);  // settles emissive's and saturation's blends
    // Done by hand, as reset() leaves the switches alone.
    CPostProcessFx::enableDOF = false;
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
  }
  void TearDown() override {
    CPostProcessFx::enableDOF = false;
    CPostProcessFx::resetFilmGrainValues();
    CPostProcessFx::resetVignetteValues();
    CPostProcessFx::resetFilmScratchValues();
    // Needs its own line because resetVignetteValues() does not touch the offset.
    CPostProcessFx::vignetteTextureOffset = 0.0f;
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  }
  CPostProcessFx m_oFx;
};

TEST_F(CPostProcessFxTest, ResetGivesTheDefaultsAndLeavesSwitchesAndFilmEffects) {
  // The lines up to the reset move switches, film effects, blended settings and a running
  // transition away from their defaults, so that the checks below can tell which of them reset()
  // restores.
  CPostProcessFx::enableDOF = true;
  CPostProcessFx::enableHDR = false;
  CPostProcessFx::setFilmEffect(&CPostProcessFx::grainSize, 3.0f);
  CPostProcessFx::setExposure(0.2f);
  CPostProcessFx::setDOFSettings_Gen2(10, 20, 30);
  m_oFx.setDOFSettings(true, &CPostProcessFx::dofPlanes, 4.0f);
  m_oFx.reset();
  expectPlanes(CPostProcessFx::dofPlanes, 5.0f, 10.0f, 100.0f, 400.0f);
  // Both the current and the desired planes must go back. If the desired ones kept old values, a
  // later transition could head for them.
  expectPlanes(CPostProcessFx::desiredPlanes, 5.0f, 10.0f, 100.0f, 400.0f);
  EXPECT_EQ(m_oFx.m_fTransitionTime, 0.0f);
  EXPECT_FLOAT_EQ(CPostProcessFx::exposure, 0.9f);
  EXPECT_FLOAT_EQ(CPostProcessFx::desiredExposure, 0.9f);
  EXPECT_EQ(CPostProcessFx::lerpTimer, 0.0f);
  EXPECT_EQ(CPostProcessFx::gen2Settings.startDistance, 500);
  EXPECT_EQ(CPostProcessFx::gen2Settings.step, 100);
  EXPECT_EQ(CPostProcessFx::gen2Settings.opacity, 31);
  EXPECT_TRUE(CPostProcessFx::enableDOF);
  EXPECT_FALSE(CPostProcessFx::enableHDR);
  EXPECT_FLOAT_EQ(CPostProcessFx::grainSize, 3.0f);
  // Put back here because TearDown does not restore this switch.
  CPostProcessFx::enableHDR = true;
}

TEST_F(CPostProcessFxTest, DepthOfFieldTransitionMovesOverFramesAndStopsOnItsTarget) {
  const SDOFPlanes target = {35.0f, 40.0f, 160.0f, 700.0f};  // each 30, 30, 60, 300 away
  m_oFx.setDOFSettings(true, &target, 2.0f);
  EXPECT_TRUE(CPostProcessFx::enableDOF);
  expectPlanes(CPostProcessFx::dofPlanes, 5.0f, 10.0f, 100.0f, 400.0f);
  // Each half-second frame moves the near plane 10 of its 30 units, so it arrives after three
  // frames with 0.5 seconds still on the clock. The fourth frame just runs the time out.
  const float expectedNear[] = {15.0f, 25.0f, 35.0f, 35.0f};
  const float expectedTime[] = {1.5f, 1.0f, 0.5f, 0.0f};
  for (int frame = 0; frame < 4; ++frame) {
    m_oFx.process(0.5f);
    EXPECT_FLOAT_EQ(CPostProcessFx::dofPlanes.nearStartDepth, expectedNear[frame]) << frame;
    EXPECT_FLOAT_EQ(m_oFx.m_fTransitionTime, expectedTime[frame]) << frame;
  }
  expectPlanes(CPostProcessFx::dofPlanes, 35.0f, 40.0f, 160.0f, 700.0f);

  // Between one and two frames left: the step would pass the targets; it stops on them.
  m_oFx.reset();
  m_oFx.setDOFSettings(true, &target, 0.8f);
  // One frame uses 0.5 of the 0.8 seconds, and the planes already have to be on their targets with
  // 0.3 left.
  m_oFx.process(0.5f);
  expectPlanes(CPostProcessFx::dofPlanes, 35.0f, 40.0f, 160.0f, 700.0f);
  m_oFx.process(0.5f);
  expectPlanes(CPostProcessFx::dofPlanes, 35.0f, 40.0f, 160.0f, 700.0f);

  // A negative time stores the targets and never moves; zero jumps; no planes change nothing.
  m_oFx.reset();
  m_oFx.setDOFSettings(false, &target, -1.0f);
  m_oFx.process(0.5f);
  // The switch is applied even though the negative time keeps the planes from moving.
  EXPECT_FALSE(CPostProcessFx::enableDOF);
  expectPlanes(CPostProcessFx::dofPlanes, 5.0f, 10.0f, 100.0f, 400.0f);
  expectPlanes(CPostProcessFx::desiredPlanes, 35.0f, 40.0f, 160.0f, 700.0f);
  m_oFx.setDOFSettings(true, &target, 0.0f);
  expectPlanes(CPostProcessFx::dofPlanes, 35.0f, 40.0f, 160.0f, 700.0f);
  m_oFx.setDOFSettings(false, nullptr, 0.0f);
  // Without planes the call is ignored as a whole: false was passed, yet the switch stays on.
  EXPECT_TRUE(CPostProcessFx::enableDOF);

  bool bEnabled = false;
  SDOFPlanes read = {};
  CPostProcessFx::getDOFSettings(&bEnabled, &read);
  EXPECT_TRUE(bEnabled);
  expectPlanes(read, 35.0f, 40.0f, 160.0f, 700.0f);
}

TEST_F(CPostProcessFxTest, BlendsRunOneSecondEndOnTheTargetsAndRestartFromTheirStart) {
  CPostProcessFx::setExposure(0.5f);  // from 0.9
  // The timer counts down from one second and is shared by the blended settings.
  EXPECT_EQ(CPostProcessFx::lerpTimer, 1.0f);
  m_oFx.process(0.5f);
  // Halfway through the second: 0.5 * 0.9 + 0.5 * 0.5 = 0.7.
  EXPECT_FLOAT_EQ(CPostProcessFx::exposure, 0.7f);
  // The value 5 is held to 2. The shared timer goes back to one second while exposure keeps its
  // old start of 0.9.
  CPostProcessFx::setContrast(5.0f);  // a second setter restarts every blend
  EXPECT_FLOAT_EQ(CPostProcessFx::desiredContrast, 2.0f);
  m_oFx.process(0.25f);
  // A quarter of the way from 0.9 to 0.5 is 0.8, so exposure rises from the 0.7 it had reached
  // before the restart.
  EXPECT_FLOAT_EQ(CPostProcessFx::exposure, 0.75f * 0.9f + 0.25f * 0.5f) << "jumped back toward its start";
  EXPECT_FLOAT_EQ(CPostProcessFx::contrast, 0.75f * 1.0f + 0.25f * 2.0f);
  // A frame longer than the time left must not carry the values past their targets, so the
  // comparison below is exact.
  m_oFx.process(2.0f);
  EXPECT_EQ(CPostProcessFx::exposure, 0.5f);
  EXPECT_EQ(CPostProcessFx::contrast, 2.0f);
  EXPECT_EQ(CPostProcessFx::lerpTimer, 0.0f);
  m_oFx.process(0.1f);
  EXPECT_EQ(CPostProcessFx::lastExposure, 0.5f) << "the result starts the next blend";

  CPostProcessFx::setSaturation(0.0f);
  // Set after the call for both views, so view 1 gets its own target and view 0 keeps 0. One full
  // second then finishes both blends together.
  CPostProcessFx::setSaturationView(0.5f, 1);
  m_oFx.process(1.0f);
  EXPECT_EQ(CPostProcessFx::saturation[0], 0.0f);
  EXPECT_EQ(CPostProcessFx::saturation[1], 0.5f);
}

TEST_F(CPostProcessFxTest, SettersClampOrRefuseWithTheirMessage) {
  CPostProcessFx::setBrightness(-3.0f);
  EXPECT_EQ(CPostProcessFx::desiredBrightness, -1.0f);
  CPostProcessFx::setContrast(-1.0f);
  EXPECT_EQ(CPostProcessFx::desiredContrast, 0.0f);

  // Lets the blends started by the clamped setters run out. With the timer at 0, the checks below
  // can show that a refused call does not start a new one.
  m_oFx.process(2.0f);
  ASSERT_EQ(CPostProcessFx::lerpTimer, 0.0f);
  EXPECT_FALSE(CPostProcessFx::setBrightThreshold(0.0f));
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
               "CPostProcessFx::setBrightThreshold - threshold must be greater than 0");
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, eProcessTickNativeError);
  EXPECT_EQ(CPostProcessFx::lerpTimer, 0.0f);
  // The refused value is not stored: the target is still the default 1.
  EXPECT_EQ(CPostProcessFx::desiredBrightThreshold, 1.0f);

  // The nearest values on either side of the valid views 0 and 1.
  for (int nView : {-1, 2}) {
    EXPECT_FALSE(CPostProcessFx::setSaturationView(0.25f, nView));
    EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
                 "CPostProcessFx::setSaturationView - nView must be 0 or 1");
  }
  EXPECT_EQ(CPostProcessFx::lerpTimer, 0.0f);
  EXPECT_EQ(CPostProcessFx::desiredSaturation[0], 1.0f);
  EXPECT_EQ(CPostProcessFx::desiredSaturation[1], 1.0f);

  // The rows cover the limits and the order of the checks. A step of 501 with opacity -1 reports
  // the step, so that is checked before opacity. 500 and 255 are the largest accepted values, and
  // the last row is the one whose values are stored.
  struct SGen2Case {
    int nStart, nStep, nOpacity;
    const char* szError;
  } cases[] = {
      {10, 0, 10, "CPostProcessFx::setDOFSettings_Gen2 - step must be greater than 0 and less than 501"},
      {0, 1, 1, "CPostProcessFx::setDOFSettings_Gen2 - startDistance must be greater than 0"},
      {10, 501, -1, "CPostProcessFx::setDOFSettings_Gen2 - step must be greater than 0 and less than 501"},
      {10, 500, -1, "CPostProcessFx::setDOFSettings_Gen2 - opacity must be >= 0 and <= 255"},
      {10, 500, 256, "CPostProcessFx::setDOFSettings_Gen2 - opacity must be >= 0 and <= 255"},
      {10, 500, 255, nullptr},
  };
  for (const SGen2Case& c : cases) {
    // Cleared for each row so that the text of an earlier refusal cannot satisfy a later one, and
    // so that the accepted row can show an empty message.
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    EXPECT_EQ(CPostProcessFx::setDOFSettings_Gen2(c.nStart, c.nStep, c.nOpacity), c.szError == nullptr);
    EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, c.szError ? c.szError : "");
  }
  EXPECT_EQ(CPostProcessFx::gen2Settings.startDistance, 10);
  EXPECT_EQ(CPostProcessFx::gen2Settings.step, 500);
  EXPECT_EQ(CPostProcessFx::gen2Settings.opacity, 255);
  // These settings take effect without a blend, so even the accepted row leaves the timer at 0.
  EXPECT_EQ(CPostProcessFx::lerpTimer, 0.0f);

  // The three calls write a float, a bool and an int through the pointer they are given. Unlike
  // the settings above, they do start the shared timer.
  CPostProcessFx::setFilmEffect(&CPostProcessFx::vignetteTextureOffset, 0.5f);
  CPostProcessFx::setFilmEffect(&CPostProcessFx::enableVignette, true);
  CPostProcessFx::setFilmEffect(&CPostProcessFx::hairDirtFrequency, 3);
  EXPECT_EQ(CPostProcessFx::lerpTimer, 1.0f);
  CPostProcessFx::resetVignetteValues();
  CPostProcessFx::resetFilmScratchValues();
  EXPECT_FALSE(CPostProcessFx::enableVignette);
  // The vignette reset switches the effect off but keeps the texture offset, while the scratch
  // reset takes the hair frequency from 3 back to 34.
  EXPECT_EQ(CPostProcessFx::vignetteTextureOffset, 0.5f);
  EXPECT_EQ(CPostProcessFx::hairDirtFrequency, 34);
  EXPECT_EQ(CPostProcessFx::getDefaultSaturation(), 1.0f);
}

// Runs the hooks on the back end that the base fixture sets up, so the base SetUp comes first and
// its TearDown last.
class CPostProcessFxFrameTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    m_oFx.reset();
    CPostProcessFx::enableDOF = false;
  }
  void TearDown() override {
    // Ends a mode that a test may have left running, while the back end is still there to take the
    // calls.
    wiiRendEndOversizeEFBMode();
    CPostProcessFx::enableDOF = false;
    gRenderPostProcessFX = false;
    gGameViewCount = 0;
    // The tests put addresses of their local views in this list, and those are gone once the test
    // body returns.
    gGameViewList[0] = gGameViewList[1] = nullptr;
    CMini3D::setWindow(0.0f, 0.0f, static_cast<float>(PIXX), static_cast<float>(PIXY));
    CGXBackEndTest::TearDown();
  }
  // Ending the oversize mode switches indirect texturing off; nothing else here does.
  static int modeEnds() { return count(kGXCallSetNumIndStages); }
  CPostProcessFx m_oFx;
};

TEST_F(CPostProcessFxFrameTest, MainSceneHandsDepthOfFieldToTheBackEndAndRenderEndsTheOversizeMode) {
  CPostProcessFx::enableDOF = true;
  CPostProcessFx::beginMainScene();
  // Taken after the scene has begun, so the later checks count just the mode ends that come from
  // render().
  const int nEndsBefore = modeEnds();
  EXPECT_EQ(gWiiRendDOFStrength, 1.0f);
  EXPECT_EQ(gWiiRendDOFNearBlurry, 5.0f);
  EXPECT_EQ(gWiiRendDOFNearFocus, 10.0f);
  EXPECT_EQ(gWiiRendDOFFarFocus, 100.0f);
  EXPECT_EQ(gWiiRendDOFFarBlurry, 400.0f);

  // Two views make render() go through its per-view work twice, which is what shows that the mode
  // is ended once per scene and not once per view.
  CGameView first, second;
  first.m_afWindow[2] = 160.0f;
  first.m_afWindow[3] = 240.0f;
  second.m_afWindow[0] = 160.0f;
  second.m_afWindow[2] = 320.0f;
  gGameViewList[0] = &first;
  gGameViewList[1] = &second;
  gGameViewCount = 2;
  // A window that matches neither view, so finding it again after render() proves that it was put
  // back.
  CMini3D::setWindow(10.0f, 20.0f, 300.0f, 200.0f);

  CPostProcessFx::render();  // switched off: nothing ends the mode
  EXPECT_EQ(modeEnds(), nEndsBefore);
  EXPECT_EQ(gWiiRendDOFStrength, 1.0f);

  gRenderPostProcessFX = true;
  // Post-processing is now on, but a cube map render must still leave the mode and the
  // depth-of-field strength for the main scene.
  CMini3D::inCubeMapRender = 1;
  CPostProcessFx::render();
  EXPECT_EQ(modeEnds(), nEndsBefore);
  CMini3D::inCubeMapRender = 0;

  CPostProcessFx::render();
  EXPECT_EQ(modeEnds(), nEndsBefore + 1) << "the first view ends the mode, the second finds it ended";
  EXPECT_EQ(gWiiRendDOFStrength, 0.0f);
  float window[4];
  CMini3D::getWindow(&window[0], &window[1], &window[2], &window[3]);
  EXPECT_EQ(window[0], 10.0f);
  EXPECT_EQ(window[2], 300.0f) << "the device's window is restored";

  CPostProcessFx::enableDOF = false;
  CPostProcessFx::beginMainScene();
  // With the switch off the strength handed over is 0, but the scene still begins the oversize
  // mode, which is why the next render ends it once more.
  EXPECT_EQ(gWiiRendDOFStrength, 0.0f);
  CPostProcessFx::render();
  EXPECT_EQ(modeEnds(), nEndsBefore + 2) << "a new main scene begins the mode again";
}

}  // namespace

namespace {

// The script class: the global and a method of each sort through their exports, a null
// object refused with the method's name, and the script type SDOFPlanes.
class CPostProcessFxScriptTest : public ::testing::Test {
 protected:
  // The machine has to exist before the two initClass calls register their exports. The object's
  // script address is taken last and passed as the object word in the calls.
  void SetUp() override {
    OstrelVirtualMachine::init();
    CPostProcessFx::initClass();
    SDOFPlanes::initClass();
    m_oFx.reset();
    m_oFx.process(0.0f);
    m_nObject = OstrelVirtualMachine::getScriptAddress(gPostProcessFx);
  }
  void TearDown() override {
    OstrelVirtualMachine::kill();
    CPostProcessFx::enableDOF = false;
    CPostProcessFx::resetFilmGrainValues();
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  }
  // Finds the native by its script signature and runs it on a block of 16 words. The native may
  // overwrite the block with its result, so the first four words are kept in m_anLast for the
  // caller.
  void call(const char* key, std::vector<uint32_t> words) {
    words.resize(16, 0);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    ASSERT_NE(record, nullptr) << key;
    OstrelVirtualMachine::findNative(record->value, nullptr)(words.data());
    std::memcpy(m_anLast, words.data(), sizeof m_anLast);
  }
  // Script arguments are raw words, so a float is passed by its bits and not converted to an
  // integer.
  static uint32_t bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
  }
  CPostProcessFx m_oFx;
  uint32_t m_nObject = 0;
  uint32_t m_anLast[4] = {};
};

TEST_F(CPostProcessFxScriptTest, MethodsReachTheEffectsAndANullObjectIsRefused) {
  EXPECT_NE(OstrelVirtualMachine::findExport("CPostProcessFx postProcessFx"), nullptr);
  ASSERT_NE(m_nObject, 0u);
  // Getting 2 from 5 shows that the script call goes through the clamping setter and does not
  // write the field directly.
  call("void CPostProcessFx::setContrast{@CPostProcessFx}(float)", {m_nObject, bits(5.0f)});
  EXPECT_EQ(CPostProcessFx::desiredContrast, 2.0f);
  call("void CPostProcessFx::enableDOF{@CPostProcessFx}(bool)", {m_nObject, 1});
  EXPECT_TRUE(CPostProcessFx::enableDOF);
  call("void CPostProcessFx::setGrainSize{@CPostProcessFx}(float)", {m_nObject, bits(2.5f)});
  EXPECT_EQ(CPostProcessFx::grainSize, 2.5f);
  call("void CPostProcessFx::setSaturationView{@CPostProcessFx}(float,int)", {m_nObject, bits(0.5f), 7});
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
               "CPostProcessFx::setSaturationView - nView must be 0 or 1");
  // A function with a result keeps word 0 for it, so the object moves to word 1. In the void calls
  // above the object is in word 0.
  call("float CPostProcessFx::getDefaultSaturation{@CPostProcessFx}()", {0, m_nObject});
  float saturation;
  std::memcpy(&saturation, &m_anLast[0], 4);
  EXPECT_EQ(saturation, 1.0f);

  // Asks for the switch to go off through a null object. It has to stay on, as set earlier,
  // besides the message being raised.
  call("void CPostProcessFx::enableDOF{@CPostProcessFx}(bool)", {0, 0});
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
               "CPostProcessFx::ostrel_enableDOF - called on NULL object");
  EXPECT_TRUE(CPostProcessFx::enableDOF);
  call("void CPostProcessFx::setExposure{@CPostProcessFx}(float)", {0, bits(0.1f)});
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
               "CPostProcessFx::setExposure - called on NULL object");
  // Still the value from reset(), so the refused call did not reach the setter.
  EXPECT_FLOAT_EQ(CPostProcessFx::desiredExposure, 0.9f);
  EXPECT_NE(OstrelVirtualMachine::findExport("void CPostProcessFx::resetFilmScratchValues{@CPostProcessFx}()"),
            nullptr);
}

}  // namespace
