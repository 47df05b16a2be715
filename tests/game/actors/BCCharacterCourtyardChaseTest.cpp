// A chaser walks the sample disc's courtyard ground, on the navigation mesh its set file
// brings, between the two polys joined by a path that lie farthest apart.
#include "game/actors/BCCharacter.h"

#include "core/StrList.h"
#include "core/String.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "render/Material.h"
#include "sdk/dvd/DVDHost.h"
#include "tests/TestGameBase.h"
#include "tests/TestPaths.h"
#include "world/NavMesh.h"
#include "world/NavMeshPathQuery.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The test loads the courtyard, searches its navigation mesh for the farthest pair of polys that
// the solver can connect, and sends a chaser from one centre to a target standing on the other.
// Each step lets the chase choose the path point and then walks the chaser toward it. The chase
// works on globals (disc root, portal set, mesh and game), so these are set up before the actors
// exist and undone after they are gone.
class CCourtyardChaser : public CBCCharacter {
 public:
  CCourtyardChaser() {
    m_nCreateStatus = kStateEnabled;
    m_fCapsuleRadius = 1.0f;
  }
  void placeAt(const CVector& at) {
    const CEulerAngles angles(0.0f, 0.0f, 0.0f);
    setPosEulerAngles(&at, &angles);
  }
  // Steps toward the path point the chase aims at, as its motor would.
  void walk(float speed, float dt) {
    if (m_nPathPoint >= m_poPathQuery->m_nPathCount) return;
    // Height is kept in the step, so the chaser follows the path up and down as well as across.
    CVector d = m_poPathQuery->m_avecPath[m_nPathPoint] - getWorldPosition();
    const float step = speed * dt;
    if (d.length() > step) d.setLength(step);
    placeAt(getWorldPosition() + d);
  }
};

TEST(BCCharacterCourtyardChase, AChaserCrossesTheSampleCourtyard) {
  const std::string previous = DVDHostGetRoot();
  DVDHostSetRoot((std::string(GAME_BINARY_DIR) + "/disc").c_str());
  initTexture(64);
  CMaterialCache::init();
  CGameBase* previousGame = gGameBase;
  std::unique_ptr<CTestGameBase> game(new CTestGameBase);
  gGameBase = game.get();
  {
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(gPortalSet.load("courtyard", error, warnings)) << static_cast<const char*>(error);
    ASSERT_GT(gNavMesh->getPolyCount(), 1);
    const SNavPoly* from = nullptr;
    const SNavPoly* to = nullptr;
    float farthest = 0.0f;
    for (int i = 0; i < gNavMesh->getPolyCount(); ++i)
      for (int j = 0; j < gNavMesh->getPolyCount(); ++j) {
        const SNavPoly* a = gNavMesh->getPoly(i);
        const SNavPoly* b = gNavMesh->getPoly(j);
        const float d = (a->m_vecCentre - b->m_vecCentre).lengthSq();
        // Tested before solving, so the solver runs only for pairs that could beat the best so
        // far. It also drops a poly paired with itself, whose distance is 0.
        if (d <= farthest) continue;
        SNavMeshPathQuery probe;
        probe.m_vecStart = a->m_vecCentre;
        probe.m_vecGoal = b->m_vecCentre;
        gNavMesh->solve(&probe);
        if (probe.m_eStatus == eSolveOk) {
          farthest = d;
          from = a;
          to = b;
        }
      }
    ASSERT_NE(from, nullptr);
    ASSERT_GT(farthest, 25.0f) << "beyond the arrival radius: the chaser must walk";
    std::unique_ptr<CCourtyardChaser> chaser(new CCourtyardChaser);
    chaser->placeAt(from->m_vecCentre);
    std::unique_ptr<CCourtyardChaser> target(new CCourtyardChaser);
    target->placeAt(to->m_vecCentre);
    CBCCharacter::SChaseInfo info;
    info.hTarget = CEntityHandle<CActor>(target.get());
    ASSERT_TRUE(chaser->bMotionSetup_Chase(info));
    bool bOver = false;
    // 600 steps of 0.1 s allow 60 s, or 720 feet at 12 ft/s. A chase can also end by timing out,
    // so bArrived is checked separately from bOver.
    for (int step = 0; step < 600 && !bOver; ++step) {
      bOver = chaser->bMotionProcess_Chase(0.1f);
      if (!bOver) chaser->walk(12.0f, 0.1f);
    }
    EXPECT_TRUE(bOver);
    EXPECT_TRUE(chaser->m_oChaseInfo.bArrived);
    EXPECT_LE((chaser->getWorldPosition() - to->m_vecCentre).lengthSq(), 25.0f);
    // Both actors go while the courtyard and the test game are still in place; the teardown below
    // then runs in the reverse order of the setup.
    chaser.reset();
    target.reset();
  }
  gPortalSet.unload();
  gGameBase = previousGame;
  CMaterialCache::kill();
  killTexture();
  DVDHostSetRoot(previous.c_str());
}

}  // namespace
