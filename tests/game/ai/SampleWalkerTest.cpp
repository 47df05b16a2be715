// The sample level's Walker, run in the whole game: a scripted character whom the level
// script sends along his route; he walks over the courtyard's navigation mesh to the
// route's one key short of the gate door, where the route ends and he stands.
#include "game/enemies/ScriptedCharacter.h"
#include "game/flow/SMTables.h"
#include "render/Mini3D.h"
#include "sdk/os/OSHost.h"
#include "tests/game/flow/GameRunFixture.h"
#include "world/NavMeshPathQuery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The gate door beyond the route's end, and how near the route takes him.
const CVector kGateDoor(18.0f, 0.0f, 0.0f);
const float kStopWithin = 6.0f;

struct SWalkSeen {
  bool bScripted = false;
  std::vector<CVector> positions;
  std::vector<bool> walking;  // in S_GOTO, frame by frame
  int nPathStatus = -1;
  bool bVillain = true;
};
SWalkSeen* s_poWalkSeen = nullptr;

float groundDistance(const CVector& a, const CVector& b) { return std::hypot(a.x - b.x, a.z - b.z); }

using SampleWalkerWalkTest = CGameRunTest;

TEST_F(SampleWalkerWalkTest, TheWalkerWalksHisRouteToTheGateOnTheNavigationMesh) {
  SWalkSeen seen;
  s_poWalkSeen = &seen;
  OSHostSetOption("frames", "240");
  // Frames on the manual clock: the walk is the same, without waiting out eight seconds.
  OSHostUseManualClock(0);
  CMini3D::toggleCallback = [] {
    CScriptedCharacter* walker = dynamic_cast<CScriptedCharacter*>(gGameBase->findActorByName("Walker"));
    if (!walker) return;
    SWalkSeen& out = *s_poWalkSeen;
    out.bScripted = true;
    out.bVillain = walker->bGetGameActorFlag(c_mGameActorFlag_TeamVillain | c_mGameActorFlag_EnemyHero);
    out.positions.push_back(walker->getWorldPosition());
    const bool bWalking = walker->bInState(S_GOTO);
    out.walking.push_back(bWalking);
    if (bWalking && walker->m_poPathQuery) out.nPathStatus = walker->m_poPathQuery->m_eStatus;
  };
  runGame();
  s_poWalkSeen = nullptr;
  ASSERT_TRUE(seen.bScripted);
  EXPECT_FALSE(seen.bVillain) << "a scripted character is nobody's enemy";
  ASSERT_GE(seen.positions.size(), 2u);
  // He walks, and the walk ends: the last frames see him standing.
  ASSERT_FALSE(seen.walking.empty());
  EXPECT_TRUE(seen.walking.front()) << "the script's go-to sends him off at once";
  EXPECT_FALSE(seen.walking.back()) << "the route's end";
  EXPECT_EQ(seen.nPathStatus, eSolveOk) << "a path over the mesh";
  const CVector start = seen.positions.front();
  const CVector end = seen.positions.back();
  EXPECT_GT(groundDistance(start, kGateDoor) - groundDistance(end, kGateDoor), 10.0f) << "he walked";
  EXPECT_LE(groundDistance(end, kGateDoor), kStopWithin + 1.0f) << end.x << ", " << end.z;
  EXPECT_NEAR(end.y, 0.0f, 0.1f) << "on the courtyard's ground";
  // The courtyard's mesh runs 3 feet either side of the gate's line: he keeps to it once on it.
  for (size_t i = seen.positions.size() / 2; i < seen.positions.size(); ++i)
    EXPECT_LE(std::fabs(seen.positions[i].z), 3.5f) << "frame " << i;
  // Standing, he stays put.
  const CVector last = seen.positions[seen.positions.size() - 1];
  const CVector before = seen.positions[seen.positions.size() - 10];
  EXPECT_LT(groundDistance(last, before), 0.1f);
}

}  // namespace
