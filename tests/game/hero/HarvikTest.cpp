// The hero's hooks the game object uses: a restored checkpoint puts him back where it was
// taken, facing the same way; the pause hooks are there and take nothing yet.
#include "game/hero/Harvik.h"

#include <gtest/gtest.h>

namespace {

TEST(CHarvikTest, TheCheckpointPutsTheHeroBackWhereItWasTaken) {
  CHarvik* hero = new CHarvik;
  hero->setCheckPointInfo(CVector(3.0f, 1.0f, -2.0f), CEulerAngles(0.0f, 1.5f, 0.0f));
  hero->setWorldPosition(CVector(40.0f, 0.0f, 40.0f));
  hero->moveToCheckPointPos();
  EXPECT_FLOAT_EQ(hero->getWorldPosition().x, 3.0f);
  EXPECT_FLOAT_EQ(hero->getWorldPosition().y, 1.0f);
  EXPECT_FLOAT_EQ(hero->getWorldPosition().z, -2.0f);
  EXPECT_NEAR(hero->getOrientation().heading, 1.5f, 1e-5f);
  hero->vSlowMotion_Deactivate();
  EXPECT_FALSE(hero->bProcessEvent(E_PAUSE, nullptr)) << "no state machine takes the pause yet";
  delete hero;
}

}  // namespace
