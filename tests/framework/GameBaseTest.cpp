// The game object's construction and the operations it refuses.
#include "tests/framework/LevelFixture.h"

namespace {

// Checks the values a new game object starts with, that unloading a level puts the kill height
// back to its default, and that loading a mission ends the process.
class CGameBaseTest : public CLevelFixture {};

TEST_F(CGameBaseTest, ConstructionSetsTheStepAndLeavesAutomationOff) {
  EXPECT_EQ(gGameBase, &game());
  EXPECT_EQ(deltaT, 2184);
  EXPECT_FLOAT_EQ(game().m_fDt, 1.0f / 30.0f);
  EXPECT_EQ(game().m_nAutorunLine, -1);
  EXPECT_EQ(game().m_bAutorunActive, 0);
  EXPECT_FLOAT_EQ(game().m_fKillHeight, -999.9f);
  EXPECT_EQ(game().m_anRenderTextures[7], -1);
  EXPECT_STREQ(CGameBase::levelSections[15], "");
  EXPECT_STREQ(gLevelToLoad, "");
}

TEST_F(CGameBaseTest, UnloadingALevelResetsItsTunables) {
  // Moved off the default first, so the -999.9 below can only come from the unload.
  game().m_fKillHeight = 5.0f;
  game().unloadLevel();
  EXPECT_FLOAT_EQ(game().m_fKillHeight, -999.9f);
}

using CGameBaseDeathTest = CGameBaseTest;

TEST_F(CGameBaseDeathTest, MissionsAreNotSupported) {
  DynamicString error;
  EXPECT_DEATH(game().loadMission("m1", error), "CGameBase::loadMission - missions not yet supported");
}

}  // namespace
