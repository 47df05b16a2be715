// The sample level's Walker, run in the whole game: a main character whose own AI
// controller takes the level script's go-to-point command and walks him over the
// courtyard's navigation mesh to the gate, where the command ends and he idles.
#include "game/actors/MainCharacter.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AiControllerBase.h"
#include "render/Mini3D.h"
#include "tests/game/flow/GameRunFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The gate door the script sends him to, and how near the command lets him stop.
const CVector kGateDoor(18.0f, 0.0f, 0.0f);
const float kStopWithin = 6.0f;

struct SWalkSeen {
  bool bMainCharacter = false;
  bool bOwnController = false;
  std::vector<CVector> positions;
  std::vector<std::string> goals;
  int nPathStatus = -1;
};
SWalkSeen* s_poWalkSeen = nullptr;

float groundDistance(const CVector& a, const CVector& b) { return std::hypot(a.x - b.x, a.z - b.z); }

using SampleWalkerWalkTest = CGameRunTest;

TEST_F(SampleWalkerWalkTest, TheWalkerWalksToTheGateOnTheNavigationMesh) {
  SWalkSeen seen;
  s_poWalkSeen = &seen;
  OSHostSetOption("frames", "240");
  CMini3D::toggleCallback = [] {
    CMainCharacter* walker = dynamic_cast<CMainCharacter*>(gGameBase->findActorByName("Walker"));
    if (!walker) return;
    SWalkSeen& out = *s_poWalkSeen;
    out.bMainCharacter = true;
    CAiControllerBase* ai = walker->getAiController();
    out.bOwnController = ai != nullptr && ai->getOwner() == walker;
    if (!ai) return;
    out.positions.push_back(walker->getWorldPosition());
    const CAIGoal* goal = ai->getCurrentGoal();
    const std::string name = goal ? goal->getName() : "none";
    if (out.goals.empty() || out.goals.back() != name) out.goals.push_back(name);
    if (name == "Go To Point") out.nPathStatus = ai->getPathQuery().m_eStatus;
  };
  runGame();
  s_poWalkSeen = nullptr;
  ASSERT_TRUE(seen.bMainCharacter);
  EXPECT_TRUE(seen.bOwnController) << "the walker's own AI controller";
  ASSERT_GE(seen.positions.size(), 2u);
  // The command runs and ends: he idles at its end.
  EXPECT_EQ(seen.goals, (std::vector<std::string>{"Go To Point", "Idle"}));
  EXPECT_EQ(seen.nPathStatus, eSolveOk) << "a path over the mesh";
  const CVector start = seen.positions.front();
  const CVector end = seen.positions.back();
  EXPECT_GT(groundDistance(start, kGateDoor) - groundDistance(end, kGateDoor), 10.0f) << "he walked";
  EXPECT_LE(groundDistance(end, kGateDoor), kStopWithin + 1.0f) << end.x << ", " << end.z;
  EXPECT_NEAR(end.y, 0.0f, 0.1f) << "on the courtyard's ground";
  // The courtyard's mesh runs 3 feet either side of the gate's line: he keeps to it once on it.
  for (size_t i = seen.positions.size() / 2; i < seen.positions.size(); ++i)
    EXPECT_LE(std::fabs(seen.positions[i].z), 3.5f) << "frame " << i;
}

}  // namespace
