// The enraged run in a small level: the floor it looks for ahead and what its arm meets,
// the run through characters (the body geom's collide bit) and its end on the ground at a
// ledge; the body geom after death; a comrade's run knocking a character down to face its
// line; a body swung by the hero taking the hero's team.
#include "framework/EditorTools.h"
#include "game/ai/AICharacter.h"
#include "game/weapons/MeleeWeapons.h"
#include "physics/core/CollisionKernel.h"
#include "tests/game/ai/AICharacterFixture.h"
#include "tests/world/AvoidanceLevelFixture.h"

#include "core/math/MathUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The figure's animations for the enraged run, the knock-down and death.
const CGameModelInstance::SAnimationLookup kEnragedLookup[] = {
    {39, "hold"}, {40, "walk"}, {41, "thrown"}, {42, "throw"}, {61, "walk"}, {88, "hold"}, {29, "hold"},
};

// A comrade's enraged run, held by its owner.
class CTestEnragedRun : public CMeleeEnragedFriendly {
 public:
  void vOwnedBy(CActor* poOwner) { m_hActor_Owner = CEntityHandle<CActor>(poOwner); }
};

// In the room (x and z 0 to 80): floors 2 feet under the characters' feet out to z = 10,
// then 4.5 feet under them to z = 20 and 8 feet under them to z = 30, nothing beyond; a
// wall across z = 1 for x 24..40.
class AIEnragedTest : public CAICharacterFixture {
 protected:
  void SetUp() override {
    CAICharacterFixture::SetUp();
    std::vector<SBvtTriDesc> tris;
    const float floors[3][3] = {{-10.0f, 10.0f, -2.0f}, {10.0f, 20.0f, -4.5f}, {20.0f, 30.0f, -8.0f}};
    for (const auto& f : floors)
      addAvoidanceLevelQuad(tris, CVector(0, f[2], f[0]), CVector(80, f[2], f[0]), CVector(80, f[2], f[1]),
                            CVector(0, f[2], f[1]));
    addAvoidanceLevelQuad(tris, CVector(24, -2, 1), CVector(40, -2, 1), CVector(40, 10, 1), CVector(24, 10, 1));
    DynamicString error;
    ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    if (m_bHeroSaved) {
      gHeroList[0] = m_poSavedHero;
      gHeroCount = m_nSavedHeroCount;
    }
    for (CActor* a : m_filed) gPortalSet.removeActorFromBsp(a);
    m_poGame->unloadLevel();
    unloadAvoidanceLevel();
    CAICharacterFixture::TearDown();
  }
  // A grunt of the enraged lookup at the place facing +z, filed in the level, with a
  // body geom that collides with everything.
  CAITestGrunt* runner(const CVector& at, EState eState = S_AI_IDLE) {
    CAITestGrunt* g = grunt(eState, at);
    g->m_paoAnimationLookup = kEnragedLookup;
    g->m_nAnimationLookupCount = static_cast<int>(sizeof(kEnragedLookup) / sizeof(kEnragedLookup[0]));
    g->m_modelInstance.vAnimation_SetLookupArray(g->m_paoAnimationLookup, g->m_nAnimationLookupCount);
    g->m_fCapsuleRadius = 1.0f;
    g->m_fCapsuleHeight = 6.0f;
    g->setCharacterBounds();
    g->setActorFlags(g->getActorFlags() | CActorBase::kFlagCollides);
    g->m_poBodyGeom = CreateSphere(nullptr, 1.0f);
    gPortalSet.putActorIntoBsp(g);
    m_filed.push_back(g);
    return g;
  }
  // A hero far ahead on +z for the runs to aim at, and the runs steering straight on to the
  // ledge; the game's hero is put back when the test ends.
  void runStraightAtAHero() {
    CAITestGrunt* hero = runner(CVector(5, 0, 40));
    m_poSavedHero = gHeroList[0];
    m_nSavedHeroCount = gHeroCount;
    m_bHeroSaved = true;
    gHeroList[0] = hero;
    gHeroCount = 1;
    CAICharacter::sGVar_oPage.fEnraged_DistDisableTurn = 50.0f;
    CAICharacter::sGVar_oPage.fEnraged_DistToRunAfterTrack = 100.0f;
  }
  static bool collidesWithCharacters(CAITestGrunt* g) { return (GeomGetCollideBits(g->m_poBodyGeom) & 0x10u) != 0; }

  std::vector<CActor*> m_filed;
  CActor* m_poSavedHero = nullptr;
  int m_nSavedHeroCount = 0;
  bool m_bHeroSaved = false;
};

TEST_F(AIEnragedTest, TheRunNeedsAFloorAheadAndStopsAtWallsButNotAtCharacters) {
  const struct {
    const char* szCase;
    CVector at;
    float fFloorCheck;
    bool bComrade;
    int eExpected;
  } cases[] = {
      {"a floor 2 feet down ahead", CVector(2, 0, 0), 5.0f, false, -1},
      {"a step of 4.5 feet within the 5 allowed", CVector(6, 0, 9), 5.0f, false, -1},
      {"a ledge of 8 feet", CVector(10, 0, 19), 5.0f, false, 42},
      {"the same ledge with 10 feet allowed", CVector(14, 0, 19), 10.0f, false, -1},
      {"no floor at all", CVector(18, 0, 29), 5.0f, false, 42},
      {"a wall at the arm", CVector(30, 0, 0), 5.0f, false, 42},
      {"a comrade at the arm is run through", CVector(60, 0, 0), 5.0f, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CAICharacter::sGVar_oPage.fEnraged_FloorHeightCheck = c.fFloorCheck;
    CAITestGrunt* g = runner(c.at);
    if (c.bComrade) runner(c.at + CVector(0.5f, 0.0f, 1.0f));
    EXPECT_EQ(g->eEnragedRunBlocker(), c.eExpected);
  }
}

TEST_F(AIEnragedTest, ItsDebugSwitchDrawsTheProbesItMade) {
  const struct {
    const char* szCase;
    bool bDebug;
    CVector at;
    std::vector<std::string> vecDrawn;
  } cases[] = {
      {"switched off", false, CVector(2, 0, 0), {}},
      {"both probes", true, CVector(2, 0, 0), {"Enraged floor probe", "Enraged arm probe"}},
      {"no floor: the arm is never tried", true, CVector(18, 0, 29), {"Enraged floor probe"}},
  };
  CAICharacter::sGVar_oPage.fEnraged_FloorHeightCheck = 5.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    gEd.clearQueuedRenderCalls();
    CAICharacter::sGVar_oPage.bEnraged_Debug = c.bDebug;
    runner(c.at)->eEnragedRunBlocker();
    std::vector<std::string> drawn;
    for (int i = 0; i < gEd.getQueuedRenderCallCount(); ++i) drawn.push_back(gEd.getQueuedRenderCall(i).m_szName);
    EXPECT_EQ(drawn, c.vecDrawn);
  }
  CAICharacter::sGVar_oPage.bEnraged_Debug = false;
  gEd.clearQueuedRenderCalls();
}

TEST_F(AIEnragedTest, TheRunPassesThroughCharactersAndEndsOnTheGroundAtALedge) {
  runStraightAtAHero();
  CAITestGrunt* g = runner(CVector(5, 0, 9));
  g->m_poSM->s(S_ENRAGED);
  EXPECT_TRUE(collidesWithCharacters(g)) << "the enraged reaction still collides";
  std::vector<std::string> seen;
  for (int frame = 0; frame < 200 && state(g) == S_ENRAGED; ++frame) {
    const int current = g->m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
    if (current == 40) {
      EXPECT_FALSE(collidesWithCharacters(g)) << "the run passes through characters";
      // The legs carry it forward a foot a frame.
      g->setWorldPosition(g->getWorldPosition() + CVector(0.0f, 0.0f, 1.0f));
    }
    const std::string now = std::to_string(current);
    if (seen.empty() || seen.back() != now) seen.push_back(now);
    step(g);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"39", "40", "42"}));
  EXPECT_EQ(state(g), S_GROUND) << "the blocked run ends on the ground";
  EXPECT_LT(g->getWorldPosition().z, 20.0f) << "stopped at the ledge";
  EXPECT_TRUE(collidesWithCharacters(g)) << "leaving the run restores the collision";
}

// Only a hit of the run itself ends it in the enraged attack: a blow that landed before the
// rage (the punch or smash before a knock-down it gets up from charging) leaves the run to go on.
TEST_F(AIEnragedTest, OnlyTheRunsOwnHitEndsItInTheAttack) {
  runStraightAtAHero();
  const struct {
    const char* szCase;
    bool bLandedBefore;
    int nHitAfterRunFrames;  // -1: the run hits nobody
    std::vector<std::string> expected;
  } cases[] = {
      {"a blow landed before the rage", true, -1, {"39", "40", "42"}},
      {"the run's own hit", false, 3, {"39", "40", "41"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CAITestGrunt* g = runner(CVector(5, 0, 9));
    if (c.bLandedBefore) g->m_mBehaviour |= CAICharacter::kBehaviourLandedHit;
    g->m_poSM->s(S_ENRAGED);
    std::vector<std::string> seen;
    int runFrames = 0;
    for (int frame = 0; frame < 200 && state(g) == S_ENRAGED; ++frame) {
      const int current = g->m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
      if (current == 40) {
        g->setWorldPosition(g->getWorldPosition() + CVector(0.0f, 0.0f, 1.0f));
        if (runFrames++ == c.nHitAfterRunFrames) g->m_mBehaviour |= CAICharacter::kBehaviourLandedHit;
      }
      const std::string now = std::to_string(current);
      if (seen.empty() || seen.back() != now) seen.push_back(now);
      step(g);
    }
    EXPECT_EQ(seen, c.expected);
    if (c.bLandedBefore) {
      EXPECT_GT(runFrames, 3) << "it ran on towards the ledge";
    }
  }
}

TEST_F(AIEnragedTest, ADeadBodyNoLongerCollidesWithCharactersUnlessItsClassKeepsIt) {
  CAITestGrunt* g = runner(CVector(0, 0, 0), S_CONTROLMETHOD);
  g->m_poSM->s(S_DIE);
  EXPECT_FALSE(collidesWithCharacters(g));
  EXPECT_EQ(g->m_fHealth, 0.0f);
}

TEST_F(AIEnragedTest, AComradesRunKnocksACharacterDownFacingTheRunsLine) {
  // The comrade runs along +x from the origin; the victim stands at (4, 0, 3).
  CAITestGrunt* comrade = runner(CVector(0, 0, 0));
  const CEulerAngles alongX(0.0f, 0.5f * kPi, 0.0f);
  comrade->setPosEulerAngles(nullptr, &alongX);
  CTestEnragedRun* run = new CTestEnragedRun;
  run->vOwnedBy(comrade);
  m_poGame->addActorToList(run);
  const struct {
    const char* szCase;
    bool bRun;
    float fHeading;
  } cases[] = {
      {"hit by the run: faces the nearest point of its line, (4, 0, 0)", true, kPi},
      {"hit by anything else: faces the comrade", false, std::atan2(-4.0f, -3.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CAITestGrunt* victim = runner(CVector(4, 0, 3));
    victim->m_hLastAttacker = CEntityHandle<CActor>(comrade);
    victim->m_hLastHurtWeapon = CEntityHandle<CActor>(c.bRun ? static_cast<CActor*>(run) : nullptr);
    victim->m_poSM->s(S_KNOCKDOWN);
    EXPECT_NEAR(std::fabs(wrapPi(victim->getOrientation().heading - c.fHeading)), 0.0f, 1e-4f);
    const CVector at = victim->getWorldPosition();
    EXPECT_FLOAT_EQ(at.x, 4.0f) << "turned in place";
    EXPECT_FLOAT_EQ(at.z, 3.0f);
  }
}

TEST_F(AIEnragedTest, ABodySwungByTheHeroTakesTheHerosTeam) {
  CAITestGrunt* hero = runner(CVector(0, 0, 5));
  hero->vSetGameActorFlag(c_mGameActorFlag_AllTeams, false);
  hero->vSetGameActorFlag(c_mGameActorFlag_TeamHero, true);
  CAITestGrunt* g = runner(CVector(0, 0, 0), S_WEAPONIZE);
  g->vSetGameActorFlag(c_mGameActorFlag_AllTeams, false);
  g->vSetGameActorFlag(c_mGameActorFlag_TeamVillain, true);
  CTestEnragedRun* weapon = new CTestEnragedRun;
  weapon->vOwnedBy(g);
  m_poGame->addActorToList(weapon);
  weapon->vSetTeam(g, c_mGameActorFlag_TeamVillain);
  g->m_ahWeapon[0] = CEntityHandle<CWeaponBase>(weapon);
  g->m_hTargetActor = CEntityHandle<CActor>(hero);
  g->vDetermineWeaponOverrides();
  EXPECT_EQ(weapon->getGameActorFlags() & c_mGameActorFlag_AllTeams, static_cast<uint32_t>(c_mGameActorFlag_TeamHero));
  // Out of the hero's hands it is the villains' again.
  g->m_poSM->m_eCurrentState = S_AI_IDLE;
  g->vDetermineWeaponOverrides();
  EXPECT_EQ(weapon->getGameActorFlags() & c_mGameActorFlag_AllTeams,
            static_cast<uint32_t>(c_mGameActorFlag_TeamVillain));
  g->m_ahWeapon[0] = CEntityHandle<CWeaponBase>();
}

}  // namespace
