// The debug keys: nothing without the debug-keys switch, the debug-draw cycle, the cheat
// time factor's range, and the free camera's way in and out.
#include "game/flow/GameDebugKeys.h"

#include "game/flow/GameView.h"
#include "tests/actors/PathTestFixture.h"

#include <cmath>
#include <string>

namespace {

class GameDebugKeysTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    gDebugKeys = CGameDebugKeys();
  }
  void TearDown() override {
    gDebugKeys = CGameDebugKeys();
    PathTest::TearDown();
  }
};

TEST_F(GameDebugKeysTest, NothingActsWithoutTheDebugKeysSwitch) {
  CActor* hero = makeActor("Hero", CVector(0, 5, 0));
  float factor = 1.0f;
  EXPECT_EQ(gDebugKeys.debugKeyPressed(), nullptr);
  EXPECT_FALSE(gDebugKeys.stepCheatTimeFactor(true, false, false, factor));
  EXPECT_EQ(gDebugKeys.toggleSlewMode(hero), nullptr);
  EXPECT_EQ(gDebugKeys.m_nDebugDisplayFlags, 0);
  EXPECT_FALSE(gDebugKeys.m_bSlewMode);
  EXPECT_FLOAT_EQ(factor, 1.0f);
}

TEST_F(GameDebugKeysTest, DebugDrawCycle) {
  gDebugKeys.m_bDebugKeys = true;
  EXPECT_STREQ(gDebugKeys.debugKeyPressed(), "Debug Frame Rate");
  EXPECT_EQ(gDebugKeys.m_nDebugDisplayFlags, 4);
  EXPECT_STREQ(gDebugKeys.debugKeyPressed(), "Debug Mode Off") << "4 goes to 5";
  EXPECT_EQ(gDebugKeys.m_nDebugDisplayFlags, 5);
  gDebugKeys.m_nDebugDisplayFlags = 7;
  EXPECT_STREQ(gDebugKeys.debugKeyPressed(), "Debug AI Combat");
  gDebugKeys.m_nDebugDisplayFlags = 0x1FFFF;
  gDebugKeys.debugKeyPressed();
  EXPECT_EQ(gDebugKeys.m_nDebugDisplayFlags, 0) << "wraps at 0x20000";
}

TEST_F(GameDebugKeysTest, CheatTimeFactorStaysWithinItsRange) {
  gDebugKeys.m_bDebugKeys = true;
  struct SCase {
    float from;
    bool right, left, up;
    float to;
    bool changed;
  } cases[] = {{1.0f, true, false, false, 1.1f, true},   {1.95f, true, false, false, 2.0f, true},
               {2.0f, true, false, false, 2.0f, false},  {0.15f, false, true, false, 0.1f, true},
               {0.1f, false, true, false, 0.1f, false},  {0.5f, false, false, true, 1.0f, true},
               {0.5f, true, true, true, 0.6f, true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.from);
    float factor = c.from;
    EXPECT_EQ(gDebugKeys.stepCheatTimeFactor(c.right, c.left, c.up, factor), c.changed);
    EXPECT_NEAR(factor, c.to, 1e-6f);
  }
}

TEST_F(GameDebugKeysTest, SlewModeEntersAndLeaves) {
  gDebugKeys.m_bDebugKeys = true;
  CActor* hero = makeActor("Hero", CVector(3, 40, 4));
  hero->warpToEulerAngles(CVector(3, 40, 4), CEulerAngles(0.4f, 1.0f, 0.0f));
  EXPECT_EQ(gDebugKeys.toggleSlewMode(hero), nullptr);
  EXPECT_TRUE(gDebugKeys.m_bSlewMode);
  EXPECT_FALSE(gDebugKeys.m_bControlsEnabled) << "the controls go off while the camera flies";
  EXPECT_EQ(gDebugKeys.m_anSlewSelection[0], -1);
  const float floor = hero->getFloorHeight();
  EXPECT_STREQ(gDebugKeys.toggleSlewMode(hero), "Slew mode disabled");
  EXPECT_FALSE(gDebugKeys.m_bSlewMode);
  EXPECT_TRUE(gDebugKeys.m_bControlsEnabled);
  EXPECT_NEAR(hero->getWorldPosition().y, floor + 0.1f, 1e-4f);
  EXPECT_EQ(hero->getOrientation().pitch, 0.0f);
  EXPECT_NEAR(hero->getOrientation().heading, 1.0f, 1e-5f);
}

TEST_F(GameDebugKeysTest, FreeCameraFliesAlongTheView) {
  gDebugKeys.m_bDebugKeys = true;
  CActor* hero = makeActor("Hero", kZeroVector);
  CGameView view;
  view.reset(hero);
  gDebugKeys.toggleSlewMode(hero);
  view.m_vPosition = kZeroVector;
  view.m_oAngles = kZeroEulerAngles;
  CGameDebugKeys::SSlewInput input;
  input.stickY = -1.0f;  // forward
  input.up = true;
  gDebugKeys.flySlewCamera(view, input, 0.5f);
  expectNear(view.m_vPosition, CVector(0, 15, 15));
  gDebugKeys.toggleSlewMode(hero);
}

}  // namespace
