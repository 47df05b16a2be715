// Shots: the hit rules walked over one frame's sorted hits, the homing phases, the
// guaranteed target and the muzzle check, life running out and a dead shot recycled, and a
// shooter that dies while its shot flies.
#include "collision/ScratchCollisionInfo.h"
#include "core/math/MathUtil.h"
#include "effects/Lumivex.h"
#include "game/flow/SM.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/weapons/ShotBase.h"
#include "render/ParticleFx.h"
#include "tests/game/weapons/WeaponFixture.h"
#include "tools/EffectWriter.h"
#include "world/BoundingVolumeTree.h"

#include <cmath>

namespace {

// Answers shot queries with its box, on the ground type it is made of, and records the
// records that hurt it. A wall's answer names no actor, as a face of the world's does.
template <class TBase>
class CShotTestTarget : public TBase {
 public:
  bool collideWithMe(CCollisionInfo& info) override {
    if (info.m_nPurpose != 5) return false;
    if (!this->collideWithMyBoundingBox(info)) return false;
    info.getResult()->m_context.m_nSurface = m_nGround;
    if (m_bWall) {
      info.getResult()->m_context.m_entity.m_poActor = nullptr;
      info.getResult()->m_context.m_entity.m_nIndex1 = m_nRoom;
      info.getResult()->m_context.m_poNode = m_poBranch;
    }
    return true;
  }
  bool getHurt(SDamageInfo& damage) override {
    m_vecAttackIds.push_back(damage.attackId);
    m_vecWhoFired.push_back(damage.getWhoFired());
    if (m_szOverride != nullptr)
      if (CShotBase* shot = dynamic_cast<CShotBase*>(damage.collisionNotify.m_partner.m_poActor))
        shot->m_szImpactVFXOverride = m_szOverride;
    return true;
  }
  int m_nGround = 0;
  bool m_bWall = false;
  int m_nRoom = -1;  // a wall's room, which tells its faces from another room's
  // The branch of its room's tree a wall's face is in, which numbers its triangles anew.
  CBoundingVolumeNode* m_poBranch = nullptr;
  const char* m_szOverride = nullptr;
  std::vector<int32_t> m_vecAttackIds;
  std::vector<CActor*> m_vecWhoFired;
};

#define SHOT_TEST_CLASS(Name, Base, Parent)                                                                       \
  class Name : public CShotTestTarget<Base> {                                                                     \
   public:                                                                                                        \
    static CEntityClassType& registryEntry() {                                                                    \
      static CEntityClassType type(#Name, nullptr, nullptr, 1, &Parent::registryEntry(), sizeof(Name), nullptr); \
      return type;                                                                                                \
    }                                                                                                             \
    CEntityClassType* getClassType() const override { return &registryEntry(); }                                \
  }

SHOT_TEST_CLASS(CShotTestVictim, CActor, CActor);
// The hero's shield, carried: a shot knows it by its class name, and a rocket takes it for
// the hero while it is usable.
class CShotTestShield : public CShotTestTarget<CShield> {
 public:
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CShield", nullptr, nullptr, 1, &CActor::registryEntry(), sizeof(CShotTestShield),
                                 nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CShotTestHero : public CShotTestTarget<CHarvik> {
 public:
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CShotTestHero", nullptr, nullptr, 1, &CCharacter::registryEntry(),
                                 sizeof(CShotTestHero), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool bProcessEvent(EEvent event, CActor* actor) override {
    m_vecEvents.push_back(event);
    return true;
  }
  std::vector<int> m_vecEvents;
};

class ShotFixture : public CWeaponFixture {
 protected:
  void SetUp() override {
    CWeaponFixture::SetUp();
    CShotBase::initClass(gActorClassRegistry);
    m_poHero = new CShotTestHero;
    m_poHero->setName("Hero");
    place(m_poHero, CVector(-20, 0, 0), false);
    gHeroList[0] = m_poHero;
    m_poShooter = place(new CShotTestVictim, CVector(30, 0, 0));
    m_poShooter->vSetGameActorFlag(c_mGameActorFlag_TeamB, true);
  }
  void TearDown() override {
    gHeroList[0] = nullptr;
    CWeaponFixture::TearDown();
  }
  // Listed, enabled, a box of half size 0.25 that shot queries hit, filed in the partition.
  template <class T>
  T* place(T* actor, const CVector& position, bool bSetUp = true) {
    m_poGame->addActorToList(actor);
    if (bSetUp) actor->setupUngracefully();
    actor->setBoundingBox(CBoundingBox3D(CVector(-0.25f, -0.25f, -0.25f), CVector(0.25f, 0.25f, 0.25f)));
    const CEulerAngles level(0, 0, 0);
    actor->setPosEulerAngles(&position, &level);
    actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagCollides);
    m_poGame->enableActor(actor, true);
    actor->insertIntoBsp();
    return actor;
  }
  // A shot along +Z from (10, 0, 0) at 100 ft/s: 10 ft a frame of kStep.
  SShotInfo lane(int type = eShotType_Plain) {
    SShotInfo info;
    info.poShooter = m_poShooter;
    info.xfMuzzle.setupTranslate(CVector(10, 0, 0));
    info.vecDirection = CVector(0, 0, 1);
    info.fSpeed = 100.0f;
    info.nShotType = type;
    return info;
  }
  CShotBase* fire(const SShotInfo& info) {
    DynamicString error;
    CStrList warnings;
    CShotBase* shot = CShotBase::poCreate(error, warnings, "CShotBase", info);
    EXPECT_NE(shot, nullptr) << static_cast<const char*>(error);
    return shot;
  }
  bool recycled(const CShotBase* shot) const {
    for (CActor* a = m_poGame->m_pFirstRecycled; a != nullptr; a = a->getNextActor())
      if (a == shot) return true;
    return false;
  }

  static constexpr float kStep = 0.1f;
  CShotTestHero* m_poHero = nullptr;
  CShotTestVictim* m_poShooter = nullptr;
};

// ---- The hit-rule walk ------------------------------------------------------------------------

enum EFront {
  eFrontEnemy,
  eFrontTeammate,
  eFrontShield,
  eFrontLyingShield,
  eFrontHero,
  eFrontReflective,
  eFrontReflectiveWall,
  eFrontShooter,
  eFrontWall
};

struct SHitRow {
  const char* szName;
  EFront eFront;             // what stands in the lane at z = 3 (an enemy stands at z = 6 behind it)
  int nType;
  int nMaxReflections;
  int nReflectionsBefore;
  bool bGuaranteed;          // a guaranteed target off the lane at (13, 0, 6)
  bool bMuzzle;              // the front stands at z = 1 and the muzzle check runs
  int nFrontHurt;
  int nBehindHurt;
  int nHeroHurt;
  int nHeroDeflects;
  int nTargetHurt;
  bool bAlive;
  int nReflectionsAfter;
  bool bTurnedBack;
  // The shot's job: the actor it struck (the hero's shield among them) counts once as its
  // hit, and as an attack of the one who fired it (a reflected shot belongs to nobody); the
  // shield it met turned it aside. A wall it struck is no hit.
  int nShooterAttacks;
  int nHits;
};

void PrintTo(const SHitRow& row, std::ostream* os) { *os << row.szName; }

const SHitRow kHitRows[] = {
    // name               front             type                max pre guar  muz  F  B  H  D  T  alive refl back atk hit
    {"nearer first",      eFrontEnemy,      eShotType_Plain,    0,  0,  false, false, 1, 0, 0, 0, 0, false, 0, false, 1, 1},
    {"teammate passed",   eFrontTeammate,   eShotType_Plain,    0,  0,  false, false, 0, 1, 0, 0, 0, false, 0, false, 1, 1},
    {"shield reflects",   eFrontShield,     eShotType_Plain,    1,  0,  false, false, 0, 0, 0, 1, 0, true,  1, true,  1, 1},
    {"shield capped",     eFrontShield,     eShotType_Plain,    1,  1,  false, false, 0, 0, 0, 1, 0, false, 1, false, 0, 1},
    {"shield, none left", eFrontShield,     eShotType_Plain,    0,  0,  false, false, 0, 0, 0, 1, 0, false, 0, false, 1, 1},
    {"hero struck",       eFrontHero,       eShotType_Plain,    1,  0,  false, false, 0, 0, 1, 1, 0, false, 0, false, 1, 1},
    {"surface reflects",  eFrontReflective, eShotType_Plain,    1,  0,  false, false, 0, 0, 0, 0, 0, true,  1, true,  1, 1},
    {"surface used up",   eFrontReflective, eShotType_Plain,    0,  0,  false, false, 0, 0, 0, 0, 0, false, 0, false, 1, 1},
    {"wall reflects",     eFrontReflectiveWall, eShotType_Plain, 1, 0,  false, false, 0, 0, 0, 0, 0, true,  1, true,  0, 0},
    {"rocket",            eFrontEnemy,      eShotType_Rocket,   0,  0,  false, false, 2, 0, 0, 0, 0, false, 0, false, 1, 1},
    {"rocket on shield",  eFrontShield,     eShotType_Rocket,   0,  0,  false, false, 0, 0, 1, 1, 0, false, 0, false, 1, 1},
    {"rocket, shield lies", eFrontLyingShield, eShotType_Rocket, 0,  0,  false, false, 1, 0, 0, 1, 0, false, 0, false, 1, 1},
    {"guaranteed target", eFrontEnemy,      eShotType_Plain,    0,  0,  true,  false, 0, 0, 0, 0, 1, false, 0, false, 1, 1},
    {"friendly fire",     eFrontShooter,    eShotType_Plain,    1,  1,  false, false, 1, 0, 0, 0, 0, false, 1, false, 0, 1},
    {"muzzle check",      eFrontEnemy,      eShotType_Plain,    0,  0,  false, true,  1, 0, 0, 0, 0, false, 0, false, 1, 1},
    {"wall struck",       eFrontWall,       eShotType_Plain,    0,  0,  false, false, 0, 0, 0, 0, 0, false, 0, false, 0, 0},
};

// Two reflective faces of the world across the lane: each turns the shot back at the other,
// until its reflections are used up; the face it left does not turn it again at once.
// Two walls' faces differ by their room, or within one room by the branch of its tree that
// holds them (their triangle numbers, counted within each branch, alike).
struct SFacingWalls {
  const char* szWhat;
  int anRoom[2];
  bool bBranches;
};

class FacingReflectiveWalls : public ShotFixture, public ::testing::WithParamInterface<SFacingWalls> {};

INSTANTIATE_TEST_SUITE_P(Faces, FacingReflectiveWalls,
                         ::testing::Values(SFacingWalls{"rooms", {0, 1}, false},
                                           SFacingWalls{"branches", {0, 0}, true}),
                         [](const ::testing::TestParamInfo<SFacingWalls>& info) { return info.param.szWhat; });

TEST_P(FacingReflectiveWalls, TurnTheShotInTurn) {
  // Two branches of one room's tree, compared and never followed.
  static CBoundingVolumeNode s_aoBranches[2];
  for (int i = 0; i < 2; ++i) {
    CShotTestVictim* wall = place(new CShotTestVictim, CVector(10, 0, i == 0 ? 3.0f : -3.0f));
    // Wide across the lane: a bounce spreads the shot by up to a degree.
    wall->removeFromBsp();
    wall->setBoundingBox(CBoundingBox3D(CVector(-3, -3, -0.25f), CVector(3, 3, 0.25f)));
    wall->insertIntoBsp();
    wall->m_nGround = CShotBase::kGroundReflective;
    wall->m_bWall = true;
    wall->m_nRoom = GetParam().anRoom[i];
    if (GetParam().bBranches) wall->m_poBranch = &s_aoBranches[i];
  }
  SShotInfo info = lane();
  info.nMaxReflections = 3;
  CShotBase* shot = fire(info);
  ASSERT_NE(shot, nullptr);
  for (int bounce = 1; bounce <= 3; ++bounce) {
    SCOPED_TRACE(bounce);
    shot->process(kStep);
    ASSERT_TRUE(shot->isEnabled());
    EXPECT_EQ(shot->m_nReflections, bounce);
    const float heading = bounce % 2 == 1 ? -1.0f : 1.0f;
    EXPECT_GT(shot->m_vecVelocity.z * heading, 99.0f) << "turned back at the speed it came";
    EXPECT_LT(std::fabs(shot->getWorldPosition().z), 3.0f) << "stopped at the contact, between the walls";
  }
  shot->process(kStep);
  EXPECT_FALSE(shot->isEnabled()) << "the reflections used up, the next wall stops it";
  EXPECT_EQ(shot->nGetActs(eActHit), 0) << "a wall is no hit";
}

class ShotHitRules : public ShotFixture, public ::testing::WithParamInterface<SHitRow> {};

TEST_P(ShotHitRules, OneFrameAlongTheLane) {
  const SHitRow& row = GetParam();
  const CVector front(10, 0, row.bMuzzle ? 1.0f : 3.0f);
  CActor* frontActor = nullptr;
  CShotTestVictim* frontVictim = nullptr;
  switch (row.eFront) {
    case eFrontEnemy:
    case eFrontTeammate:
    case eFrontReflective:
    case eFrontReflectiveWall:
    case eFrontWall:
      frontVictim = place(new CShotTestVictim, front);
      if (row.eFront == eFrontTeammate) frontVictim->vSetGameActorFlag(c_mGameActorFlag_TeamB, true);
      if (row.eFront == eFrontReflective || row.eFront == eFrontReflectiveWall)
        frontVictim->m_nGround = CShotBase::kGroundReflective;
      frontVictim->m_bWall = row.eFront == eFrontWall || row.eFront == eFrontReflectiveWall;
      frontActor = frontVictim;
      break;
    case eFrontShield:
    case eFrontLyingShield: {
      CShotTestShield* shield = place(new CShotTestShield, front, false);
      // Off his arm it no longer takes a rocket for him.
      if (row.eFront == eFrontLyingShield) shield->m_eShieldState = c_eShieldState_Lying;
      // Held face-on to the shot: its up axis points back down the lane.
      const CEulerAngles faceOn(kPi / 2, 0, 0);
      shield->setPosEulerAngles(&front, &faceOn);
      if (shield->vecGetUpward().z > 0.0f) {
        const CEulerAngles other(-kPi / 2, 0, 0);
        shield->setPosEulerAngles(&front, &other);
      }
      ASSERT_LT(shield->vecGetUpward().z, -0.99f);
      frontActor = shield;
      break;
    }
    case eFrontHero:
      m_poHero->setPosEulerAngles(&front, nullptr);
      frontActor = m_poHero;
      break;
    case eFrontShooter:
      m_poShooter->setPosEulerAngles(&front, nullptr);
      frontActor = m_poShooter;
      break;
  }
  CShotTestVictim* behind = place(new CShotTestVictim, CVector(10, 0, 6));
  CShotTestVictim* target = row.bGuaranteed ? place(new CShotTestVictim, CVector(13, 0, 6)) : nullptr;

  SShotInfo info = lane(row.nType);
  info.nMaxReflections = row.nMaxReflections;
  if (row.bGuaranteed) info.fSpeed = 20.0f;  // the target is reached on the fourth frame
  CShotBase* shot = fire(info);
  ASSERT_NE(shot, nullptr);
  shot->m_nReflections = row.nReflectionsBefore;
  if (row.bGuaranteed) shot->vSetGuaranteedTarget(target, 0.0f);
  if (row.bMuzzle) shot->vCheckMuzzleCollision(CVector(10, 0, 0), CVector(0, 0, 2), 0.1f);
  for (int i = 0; i < 6 && shot->isEnabled(); ++i) {
    shot->process(kStep);
    if (!row.bGuaranteed) break;
  }

  auto hurt = [](CActor* actor) -> int {
    if (auto* v = dynamic_cast<CShotTestVictim*>(actor)) return static_cast<int>(v->m_vecAttackIds.size());
    if (auto* s = dynamic_cast<CShotTestShield*>(actor)) return static_cast<int>(s->m_vecAttackIds.size());
    return 0;
  };
  if (row.eFront != eFrontHero) {
    EXPECT_EQ(hurt(frontActor), row.nFrontHurt) << "in front";
  }
  EXPECT_EQ(static_cast<int>(behind->m_vecAttackIds.size()), row.nBehindHurt) << "behind";
  EXPECT_EQ(static_cast<int>(m_poHero->m_vecAttackIds.size()), row.nHeroHurt) << "the hero";
  int deflects = 0;
  for (int event : m_poHero->m_vecEvents) deflects += event == E_DEFLECT;
  EXPECT_EQ(deflects, row.nHeroDeflects) << "E_DEFLECT";
  if (target != nullptr) {
    EXPECT_EQ(static_cast<int>(target->m_vecAttackIds.size()), row.nTargetHurt);
  }
  EXPECT_EQ(shot->isEnabled(), row.bAlive);
  EXPECT_EQ(recycled(shot), !row.bAlive);
  EXPECT_EQ(shot->m_nReflections, row.nReflectionsAfter);
  if (row.bTurnedBack) {
    EXPECT_LT(shot->m_vecVelocity.z, -99.0f) << "bounced back at the speed it came";
    EXPECT_LT(shot->getWorldPosition().z, 3.0f) << "stopped at the contact";
  }
  // A rocket hands the same record to its victim twice: the rocket rule and the hit.
  if (row.nType == eShotType_Rocket && frontVictim != nullptr && frontVictim->m_vecAttackIds.size() == 2u) {
    EXPECT_EQ(frontVictim->m_vecAttackIds[0], frontVictim->m_vecAttackIds[1]);
  }
  EXPECT_EQ(shot->nGetActs(eActHit), row.nHits) << "it struck an actor once, whatever rules saw it";
  EXPECT_EQ(m_poShooter->nGetActs(eActAttacked), row.nShooterAttacks) << "the shooter's attack";
  if (row.eFront == eFrontShield || row.eFront == eFrontLyingShield) {
    EXPECT_EQ(frontActor->nGetActs(eActBlocked), 1) << "the shield turned it aside or stopped it";
  }
  // A reflected shot belongs to nobody, so it can hurt the one who fired it.
  if (row.eFront == eFrontShooter && !m_poShooter->m_vecWhoFired.empty()) {
    EXPECT_EQ(m_poShooter->m_vecWhoFired[0], nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ShotHitRules, ::testing::ValuesIn(kHitRows));

// The gun counts the shots of its own that struck the hero's body; one the shield turned
// aside struck the shield, not him.
TEST_F(ShotFixture, TheGunCountsItsShotsOnTheHerosBody) {
  CWeaponBase* gun = makeWeapon(m_poOwner);
  ASSERT_NE(gun, nullptr);
  const CVector front(10, 0, 3);
  SShotInfo info = lane();
  info.poWeapon = gun;
  m_poHero->setPosEulerAngles(&front, nullptr);
  CShotBase* shot = fire(info);
  ASSERT_NE(shot, nullptr);
  shot->process(kStep);
  const CVector away(-20, 0, 0);
  m_poHero->setPosEulerAngles(&away, nullptr);
  m_poHero->removeFromBsp();
  m_poHero->insertIntoBsp();
  CShotTestShield* shield = place(new CShotTestShield, front, false);
  const CEulerAngles faceOn(kPi / 2, 0, 0);
  shield->setPosEulerAngles(&front, &faceOn);
  CShotBase* turned = fire(info);
  ASSERT_NE(turned, nullptr);
  turned->process(kStep);
  EXPECT_EQ(shield->nGetActs(eActBlocked), 1) << "the shield met the second";
  DynamicString report;
  ASSERT_TRUE(gun->bReportState(report));
  EXPECT_EQ(std::string(static_cast<const char*>(report)),
            std::string("hits 2, 1 on the hero's body, owner ") + m_poOwner->getName());
}

// ---- Order of the hits ------------------------------------------------------------------------

TEST(ShotHitOrder, NearestFirstAndEqualFractionsKeepTheirOrder) {
  const float fractions[] = {0.7f, 0.2f, 0.5f, 0.2f, 0.9f, 0.0f, 0.5f, 1.0f};
  const int count = static_cast<int>(sizeof(fractions) / sizeof(fractions[0]));
  SCollisionResult results[count];
  const SCollisionResult* sorted[count];
  for (int i = 0; i < count; ++i) {
    results[i].m_fT = fractions[i];
    sorted[i] = &results[i];
  }
  CShotBase::vSortResults(sorted, count);
  const int expected[] = {5, 1, 3, 2, 6, 0, 4, 7};
  for (int i = 0; i < count; ++i) EXPECT_EQ(sorted[i] - results, expected[i]) << "place " << i;
  EXPECT_FALSE(CShotBase::collisionResultCmpFunc(&results[1], &results[3])) << "a strict order: equal is not less";
  EXPECT_FALSE(CShotBase::collisionResultCmpFunc(&results[3], &results[1]));
}

TEST_F(ShotFixture, OneFrameKeepsTheNearestTwentyHits) {
  // 22 teammates and an enemy past them on one frame's path: the ray keeps the 20 nearest
  // hits, so the enemy is not among them and the shot flies on through the teammates.
  std::vector<CShotTestVictim*> mates;
  for (int i = 0; i < 22; ++i) {
    mates.push_back(place(new CShotTestVictim, CVector(10, 0, 0.6f + 0.4f * static_cast<float>(i))));
    mates.back()->vSetGameActorFlag(c_mGameActorFlag_TeamB, true);
  }
  CShotTestVictim* enemy = place(new CShotTestVictim, CVector(10, 0, 9.7f));
  CShotBase* shot = fire(lane());
  ASSERT_NE(shot, nullptr);
  shot->process(kStep);
  EXPECT_TRUE(enemy->m_vecAttackIds.empty());
  for (CShotTestVictim* mate : mates) EXPECT_TRUE(mate->m_vecAttackIds.empty());
  EXPECT_TRUE(shot->isEnabled());
  EXPECT_NEAR(shot->getWorldPosition().z, 10.0f, 1e-4f);
  // With three fewer in the way the enemy is among the nearest twenty and is hit.
  for (int i = 19; i < 22; ++i) mates[i]->removeFromBsp();
  CShotBase* second = fire(lane());
  ASSERT_NE(second, nullptr);
  second->process(kStep);
  EXPECT_EQ(enemy->m_vecAttackIds.size(), 1u);
  EXPECT_FALSE(second->isEnabled());
}

// ---- Homing -----------------------------------------------------------------------------------

TEST(ShotHoming, TurnRateByPhaseFromTheAgeOverThePhasesEnd) {
  CShotBase shot;
  shot.m_fTurnSpeedInitial = 100.0f;
  shot.m_fTurnSpeedMid = 20.0f;
  shot.m_fTurnSpeedFinal = 10.0f;
  shot.m_fTurnTimeInitial = 3.0f;
  shot.m_fTurnTimeMid = 5.0f;
  shot.m_fTurnTimeFinal = 7.0f;
  const struct {
    float t, rate;
  } cases[] = {
      {0.0f, 0.0f}, {1.5f, 50.0f}, {3.0f, 100.0f - 80.0f * 0.6f}, {4.0f, 100.0f - 80.0f * 0.8f},
      {5.0f, 20.0f - 10.0f * 5.0f / 7.0f}, {6.0f, 20.0f - 10.0f * 6.0f / 7.0f}, {7.0f, 10.0f}, {70.0f, 10.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(shot.fGetTurnRate(c.t), c.rate, 1e-4f) << "age " << c.t;
}

TEST(ShotHoming, StepsTheShortWayAndLandsOnTheAngle) {
  const struct {
    float from, to, step, answer;
  } cases[] = {
      {0.0f, 1.0f, 0.25f, 0.25f},   {0.0f, -1.0f, 0.25f, -0.25f}, {0.0f, 0.1f, 0.25f, 0.1f},
      {3.0f, -3.0f, 0.1f, 3.1f},    {0.0f, 1.0f, -0.25f, 0.25f},  {0.0f, 2.0f, 4.0f, 2.0f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(CShotBase::fGoTowardsAng(c.from, c.to, c.step), c.answer, 1e-5f) << c.from << " to " << c.to;
}

TEST_F(ShotFixture, AMissileLeavesAlongItsLauncherThenHomesInPhases) {
  gRandomNumber = 4242;
  CShotTestVictim* launcher = place(new CShotTestVictim, CVector(10, 0, -5));
  SShotInfo info = lane(eShotType_Homing);
  info.poWeapon = launcher;  // up axis +Y
  info.vecDirection = CVector(1, 0, 0);  // ignored by a missile
  info.fSpeed = 10.0f;
  info.fLaunchSpread = 5.0f;
  info.fTurnWaitTime = 0.5f;
  info.fTurnSpeedInitial = 90.0f;
  info.bCollide = false;
  const CVector heroAt(60, 10, 0);
  m_poHero->setPosEulerAngles(&heroAt, nullptr);
  info.hTarget = CEntityHandle<CActor>(m_poHero);
  info.vecTargetOffset = CVector(0, 0, 0);
  CShotBase* shot = fire(info);
  ASSERT_NE(shot, nullptr);
  CVector start = shot->m_vecVelocity;
  start.normalize();
  EXPECT_GT(start.y, std::cos(5.0f * 0.017453292f) - 1e-4f) << "within the spread of the up axis";
  EXPECT_GT(start.y, 0.0f);
  // Straight for the wait time.
  for (int i = 0; i < 4; ++i) shot->process(kStep);
  CVector straight = shot->m_vecVelocity;
  straight.normalize();
  EXPECT_NEAR(straight * start, 1.0f, 1e-5f);
  // Then the turn grows with the age: each frame turns further than the one before.
  float previous = 0.0f;
  for (int i = 0; i < 5; ++i) {
    CVector before = shot->m_vecVelocity;
    before.normalize();
    shot->process(kStep);
    CVector after = shot->m_vecVelocity;
    after.normalize();
    const float turned = std::acos(std::fmin(1.0f, before * after));
    EXPECT_GT(turned, previous) << "frame " << i;
    previous = turned;
  }
  EXPECT_NEAR(shot->m_vecVelocity.length(), 10.0f, 1e-3f) << "homing keeps the speed";
  // A target that goes away leaves the missile flying straight.
  m_poGame->enableActor(m_poHero, false);
  shot->process(kStep);
  CVector before = shot->m_vecVelocity;
  shot->process(kStep);
  EXPECT_EQ(shot->m_hTarget.ptr(), nullptr);
  EXPECT_NEAR((shot->m_vecVelocity - before).length(), 0.0f, 1e-4f);
}

TEST_F(ShotFixture, AMissileDiesFromAnyDamageOtherShotsShrugItOff) {
  for (int type : {eShotType_Plain, eShotType_Rocket, eShotType_Homing}) {
    SCOPED_TRACE(type);
    SShotInfo info = lane(type);
    info.bCollide = false;
    CShotBase* shot = fire(info);
    ASSERT_NE(shot, nullptr);
    CScratchCollisionInfo query;
    query->setDefaults();
    query->m_nPurpose = 5;
    query->setupRay(CVector(10, 0, -1), CVector(10, 0, 1));
    EXPECT_EQ(shot->collideWithMe(*query), type != eShotType_Plain) << "only rockets and missiles can be hit";
    SDamageInfo damage;
    EXPECT_EQ(shot->getHurt(damage), type == eShotType_Homing);
    EXPECT_EQ(damage.damageTaken, type == eShotType_Homing) << "a missile shot down took the hit";
    EXPECT_EQ(shot->isEnabled(), type != eShotType_Homing);
    if (shot->isEnabled()) shot->vDie();
  }
}

// A missile a blow shoots down took the hit: the blow is its weapon's hit, as one on a crate is.
TEST_F(ShotFixture, AMeleeBlowThatShootsDownAMissileIsTheWeaponsHit) {
  page(eWeaponTweakPage_Baton).m_bMelee = true;
  page(eWeaponTweakPage_Baton).m_fMelee_Damage = 10.0f;
  page(eWeaponTweakPage_Baton).m_fMelee_Radius = 2.0f;
  CTestWeapon* weapon = makeWeapon(m_poOwner);
  ASSERT_NE(weapon, nullptr);
  const CVector at(0, 0, 1);
  weapon->setPosEulerAngles(&at, nullptr);
  SShotInfo info = lane(eShotType_Homing);
  info.xfMuzzle.setupTranslate(CVector(1, 0, 1));
  info.vecDirection = CVector(0, 0, 0);
  info.bCollide = false;
  CShotBase* shot = fire(info);
  ASSERT_NE(shot, nullptr);
  const int hitsBefore = weapon->nGetActs(eActHit);
  EXPECT_TRUE(weapon->bAttackOnce_Melee(m_poOwner));
  EXPECT_FALSE(shot->isEnabled()) << "the blow shot it down";
  EXPECT_EQ(weapon->nGetActs(eActHit) - hitsBefore, 1);
}

// ---- Life and recycling -----------------------------------------------------------------------

TEST_F(ShotFixture, LifeRunsOutAndTheDeadShotIsRecycledWithFreshValues) {
  SShotInfo info = lane();
  info.fLifeTime = 0.45f;
  info.vecDirection = CVector(0, 0, 0);  // does not move, still lives its life
  CShotBase* shot = fire(info);
  ASSERT_NE(shot, nullptr);
  for (int i = 0; i < 4; ++i) {
    shot->process(kStep);
    EXPECT_TRUE(shot->isEnabled()) << "frame " << i;
  }
  EXPECT_EQ(shot->getWorldPosition().z, 0.0f);
  shot->process(kStep);
  EXPECT_FALSE(shot->isEnabled());
  EXPECT_TRUE(recycled(shot));
  // The next launch of the class takes the same actor back, starting from fresh values.
  shot->m_nReflections = 3;
  shot->m_bShieldContact = true;
  CShotBase* again = fire(lane());
  EXPECT_EQ(again, shot);
  EXPECT_TRUE(again->isEnabled());
  EXPECT_FALSE(recycled(again));
  EXPECT_EQ(again->m_nReflections, 0);
  EXPECT_FALSE(again->m_bShieldContact);
  EXPECT_FLOAT_EQ(again->m_fLifeRemaining, 10.0f);
  EXPECT_EQ(again->getWorldPosition().x, 10.0f);
  // A shot placed by hand is only disabled when it dies.
  CShotBase* placed = place(new CShotBase, CVector(50, 0, 0));
  placed->vDie();
  EXPECT_FALSE(placed->isEnabled());
  EXPECT_FALSE(recycled(placed));
}

TEST_F(ShotFixture, AShooterThatDiesMidFlightIsNeverFollowed) {
  CShotTestVictim* gunner = place(new CShotTestVictim, CVector(30, 0, 5));
  CShotTestVictim* gun = place(new CShotTestVictim, CVector(30, 0, 6));
  SShotInfo info = lane();
  info.poShooter = gunner;
  info.poWeapon = gun;
  info.fSpeed = 10.0f;
  CShotBase* shot = fire(info);
  ASSERT_NE(shot, nullptr);
  shot->process(kStep);
  EXPECT_EQ(shot->poGetShooter(), gunner);
  gunner->deleteThis();
  gun->deleteThis();
  EXPECT_EQ(shot->poGetShooter(), nullptr);
  EXPECT_EQ(shot->poGetWeapon(), nullptr);
  EXPECT_EQ(shot->poGetLaunchWeapon(), nullptr);
  CShotTestVictim* victim = place(new CShotTestVictim, CVector(10, 0, 2.5f));
  shot->process(kStep);
  shot->process(kStep);
  ASSERT_EQ(victim->m_vecWhoFired.size(), 1u);
  EXPECT_EQ(victim->m_vecWhoFired[0], nullptr) << "the record names no dead shooter";
  EXPECT_FALSE(shot->isEnabled());
}

TEST_F(ShotFixture, AVictimsImpactOverrideIsTakenAndCleared) {
  CShotTestVictim* victim = place(new CShotTestVictim, CVector(10, 0, 3));
  victim->m_szOverride = "fx/override.lxa";
  CShotBase* shot = fire(lane());
  ASSERT_NE(shot, nullptr);
  shot->process(kStep);
  EXPECT_EQ(victim->m_vecAttackIds.size(), 1u);
  EXPECT_STREQ(shot->m_szImpactVFXOverride, "fx/override.lxa");
  EXPECT_FALSE(shot->isEnabled());
}

TEST_F(ShotFixture, AGuaranteedTargetThatGoesAwayIsDropped) {
  CShotTestVictim* target = place(new CShotTestVictim, CVector(13, 0, 30));
  CShotBase* shot = fire(lane());
  ASSERT_NE(shot, nullptr);
  shot->vSetGuaranteedTarget(target, 1.0f);
  EXPECT_EQ(shot->poGetGuaranteedTarget(), target);
  CVector aim = shot->vecGetGuaranteedTargetPos() - shot->getWorldPosition();
  aim.normalize();
  CVector heading = shot->m_vecVelocity;
  heading.normalize();
  EXPECT_NEAR(aim * heading, 1.0f, 1e-4f) << "turned at the target at once";
  m_poGame->enableActor(target, false);
  shot->process(kStep);
  EXPECT_EQ(shot->poGetGuaranteedTarget(), nullptr);
  EXPECT_TRUE(shot->isEnabled()) << "flies on as an ordinary shot";
  EXPECT_TRUE(target->m_vecAttackIds.empty());
}

}  // namespace

// ---- The trail ----------------------------------------------------------------------------------

class ShotTrailFixture : public ShotFixture {
 protected:
  void SetUp() override {
    ShotFixture::SetUp();
    m_disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
    m_disc.write("fx/trail.lxb", writeEffectFile(SLxbEffect()));
    gLumivex.init();
  }
  void TearDown() override {
    ShotFixture::TearDown();  // the shots left in the level go first, with their trails
    gLumivex.kill();
  }
  // A shot with a trail, launched along the lane: the trail follows it.
  CShotBase* fireWithTrail() {
    CShotBase* shot = new CShotBase;
    shot->vSetAssets(nullptr, "fx/trail", nullptr, nullptr, nullptr, nullptr);
    place(shot, CVector(10, 0, 0));
    shot->vInit(lane());
    return shot;
  }
};

TEST_F(ShotTrailFixture, ADeletedShotTakesItsTrailWithIt) {
  CShotBase* shot = fireWithTrail();
  const int trail = shot->m_nTrailVFX;
  ASSERT_NE(trail, 0);
  shot->process(kStep);
  gFx.process(kStep, 0);
  ASSERT_TRUE(gFx.isEffectActive(trail)) << "the trail runs while the shot flies";
  // Deleted mid-flight, as a level unload does: the effect system must not follow it.
  shot->deleteThis();
  EXPECT_FALSE(gFx.isEffectActive(trail));
  gFx.process(kStep, 0);
  EXPECT_FALSE(gFx.isEffectActive(trail));
}
