// The sample level's gate: the opening cinematic pulls the lever, whose one-state function
// opens the gate door, which swings open in the run.
#include "game/props/DoorActor.h"
#include "game/props/MultiStateSwitch.h"
#include "sdk/os/OSHost.h"
#include "tests/game/flow/GameRunFixture.h"

#include <gtest/gtest.h>

namespace {

TEST_F(CGameRunTest, TheSampleLeverOpensTheGateDoor) {
  OSHostSetOption("frames", "150");
  // Frames on the manual clock: the cinematic and the swing are the same, without waiting
  // out five seconds.
  OSHostUseManualClock(0);
  static EState s_eFirst, s_eLast;
  static bool s_bSeenMoving;
  s_eFirst = s_eLast = S_INVALID;
  s_bSeenMoving = false;
  CMini3D::toggleCallback = [] {
    CDoorActor* door = dynamic_cast<CDoorActor*>(findActorByName("GateDoor"));
    if (!door) return;
    if (s_eFirst == S_INVALID) s_eFirst = door->eGetState();
    s_eLast = door->eGetState();
    if (s_eLast == S_STATE1TO2) s_bSeenMoving = true;
  };
  runGame();
  EXPECT_EQ(s_eFirst, S_STATE1) << "closed at the start";
  EXPECT_TRUE(s_bSeenMoving);
  EXPECT_EQ(s_eLast, S_STATE2) << "open once the lever is pulled";
}

}  // namespace
