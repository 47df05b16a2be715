// The fight as the senses and the shield meet it in the arena: a hero holding his block
// toward the fire turns shots and beams back where he aims (lasers however often
// with the energy upgrade), and is struck when he does not; enemies hear a blow and a shot
// within its radius and not beyond; his shield gives him away to an enemy it touches;
// an enemy that becomes a shield target again is offered to his shield; forbidding
// attacks ends a chase; and the alert shout reaches only teammates who do not know yet.
#include "game/ai/Awareness.h"
#include "game/weapons/BeamKinds.h"
#include "game/weapons/ShotBase.h"
#include "tests/game/enemies/EnemyArenaFixture.h"
#include "tests/game/weapons/BeamLaunch.h"
#include "tests/world/AvoidanceLevelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Where the fire comes from: twenty feet in front of the hero, chest high.
const CVector kFireFrom(0.0f, 3.0f, 20.0f);
const CVector kTowardHero(0.0f, 0.0f, -1.0f);
// His shield target: an enemy off to the side of the line of fire, inside his deflection
// cone.
const CVector kShieldTargetAt(8.0f, 0.0f, 20.0f);

class ArenaBlockAndHearingTest : public CEnemyArenaFixture {
 protected:
  void SetUp() override {
    CEnemyArenaFixture::SetUp();
    CProjectile_Base::initClass(gActorClassRegistry);
    CBeamBase::initClass(gActorClassRegistry);
    CBeamDrevlin::initClass(gActorClassRegistry);
    vDefaultProjectileTweaks(m_oProjectileTweaks);
    vDefaultBeamTweaks(m_oBeamTweaks);
    m_nSpawnID = CProjectile_Base::kSpawnID;
    m_fLastV = CBeamBase::gfLastRandomMaterialV1;
    m_poPreviousData = gPersistentData;
    gPersistentData = &m_oData;
  }
  void TearDown() override {
    if (m_bInRoom) {
      for (CActor* a = m_poGame->m_pFirstActor; a != nullptr; a = a->getNextActor()) a->removeFromBsp();
      unloadAvoidanceLevel();
    }
    gPersistentData = m_poPreviousData;
    CProjectile_Base::kSpawnID = m_nSpawnID;
    CBeamBase::gfLastRandomMaterialV1 = m_fLastV;
    CEnemyArenaFixture::TearDown();
  }

  // How the hero holds his shield against fire from in front.
  enum EGuard { eGuard_None, eGuard_Facing, eGuard_Away };
  void hold(EGuard eGuard) { guard(eGuard != eGuard_None, eGuard == eGuard_Away ? 3.14159265f : 0.0f); }

  // A shot of the kind launched at the hero from kFireFrom, as a turret fires it (no
  // shooter), at 100 ft/s.
  CShotBase* fireAtHero(int nType, int nMaxReflections) {
    SShotInfo info;
    info.xfMuzzle.setupTranslate(kFireFrom);
    info.vecDirection = kTowardHero;
    info.fSpeed = 100.0f;
    info.nShotType = nType;
    info.nMaxReflections = nMaxReflections;
    DynamicString error;
    CStrList warnings;
    CShotBase* shot = CShotBase::poCreate(error, warnings, "CShotBase", info);
    EXPECT_NE(shot, nullptr) << static_cast<const char*>(error);
    // A missile's box is its model's: a small one, so that it hides nothing behind it.
    if (shot != nullptr && nType == eShotType_Homing)
      shot->setBoundingBox(CBoundingBox3D(CVector(-0.25f, -0.25f, -0.5f), CVector(0.25f, 0.25f, 0.5f)));
    return shot;
  }
  // Frames until the shot has ended or turned back (at most a second).
  static void flyUntilItMeetsHim(CShotBase* shot) {
    for (int i = 0; i < 30 && shot->isEnabled() && shot->m_nReflections == 0; ++i) shot->process(kGruntDiscDt);
  }
  // The level direction from the point to the actor's bounds centre.
  static CVector levelToward(const CVector& from, const CActor* actor) {
    CVector d = actor->getBoundsCenter() - from;
    d.y = 0.0f;
    d.normalize();
    return d;
  }
  bool possibleShieldTarget(const CActor* actor) const {
    for (int i = 0; i < CShield::kMaxTargets; ++i)
      if (m_poShield->poGetPossibleTarget(i) == actor) return true;
    return false;
  }
  // A beam of the laser boss's kind from kFireFrom toward the hero.
  CBeamBase* beamAtHero(int nReflections) {
    return launchBeam("CBeamDrevlin", kFireFrom, kTowardHero, m_oProjectileTweaks, m_oBeamTweaks, nReflections, 5.0f,
                      25.0f, nullptr);
  }

  // A room around the hero and the fire (it spans 0 to 80 feet on each axis): he picks
  // only shield targets he can see, and he sees only from room to room.
  void enterRoom() {
    std::vector<CActor*> filed;
    for (CActor* a = m_poGame->m_pFirstActor; a != nullptr; a = a->getNextActor())
      if (a->getBspNode() >= 0) filed.push_back(a);
    for (CActor* a : filed) a->removeFromBsp();
    std::vector<SBvtTriDesc> tris;
    addAvoidanceLevelQuad(tris, CVector(70, 70, 70), CVector(71, 70, 70), CVector(71, 70, 71), CVector(70, 70, 71));
    DynamicString error;
    ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
    m_bInRoom = true;
    for (CActor* a : filed) a->insertIntoBsp();
  }

  bool m_bInRoom = false;
  SProjectileTweaks m_oProjectileTweaks;
  SProjectileBeamTweaks m_oBeamTweaks;
  int m_nSpawnID = 0;
  float m_fLastV = 0.0f;
  CPersistentData m_oData;
  CPersistentData* m_poPreviousData = nullptr;
};

// ---- Shots against his block ----------------------------------------------------------------

// Where he aims while he blocks: no pointer (the best shield target ahead), the pointer
// resting on another shield target, or the pointer on a point of the floor.
enum EBlockAim { eAim_Pick, eAim_PointerOnTarget, eAim_PointerOnPoint };

struct SBlockRow {
  const char* szCase;
  int nType;
  int nMaxReflections;
  bool bEnergyDeflection;  // he owns "Shield_EnergyDeflection"
  int eGuard;
  bool bStruck;
  bool bTurnedBack;  // flies on toward where he aims
  EBlockAim eAim;
};

const SBlockRow kBlockRows[] = {
    {"bullet, no guard", eShotType_Plain, 1, false, 0, true, false, eAim_Pick},
    {"bullet, guard facing it", eShotType_Plain, 1, false, 1, false, true, eAim_Pick},
    {"bullet, guard turned away", eShotType_Plain, 1, false, 2, true, false, eAim_Pick},
    {"bullet without a bounce left", eShotType_Plain, 0, false, 1, false, false, eAim_Pick},
    {"bullet, pointer on a target", eShotType_Plain, 1, false, 1, false, true, eAim_PointerOnTarget},
    {"bullet, pointer on the floor", eShotType_Plain, 1, false, 1, false, true, eAim_PointerOnPoint},
    {"laser without a bounce left", eShotType_Laser, 0, false, 1, false, false, eAim_Pick},
    {"laser, energy deflection", eShotType_Laser, 0, true, 1, false, true, eAim_Pick},
    {"laser, energy deflection, no guard", eShotType_Laser, 0, true, 0, true, false, eAim_Pick},
    {"rocket, guard facing it", eShotType_Rocket, 1, false, 1, true, false, eAim_Pick},
    {"missile, guard facing it", eShotType_Homing, 1, false, 1, false, true, eAim_Pick},
    {"missile, no guard", eShotType_Homing, 1, false, 0, true, false, eAim_Pick},
};

TEST_F(ArenaBlockAndHearingTest, AHeroHoldingBlockTurnsShotsBackWhereHeAimsAndIsStruckOtherwise) {
  enterRoom();
  CAICharacter* target = place<CStrongGrunt>("Target", kShieldTargetAt, 3.14159265f);
  CAICharacter* pointedAt = place<CStrongGrunt>("Pointed", CVector(-10.0f, 0.0f, 30.0f), 3.14159265f);
  const CVector floorPoint(12.0f, 0.0f, 10.0f);
  for (const SBlockRow& row : kBlockRows) {
    SCOPED_TRACE(row.szCase);
    m_poHero->m_fHealth = m_poHero->m_fHealthMax;
    hold(static_cast<EGuard>(row.eGuard));
    m_poHero->m_bAimPointValid = row.eAim != eAim_Pick;
    m_poHero->m_vecAimPoint = floorPoint;
    m_poHero->m_hCursorTarget = CEntityHandle<CActor>(row.eAim == eAim_PointerOnTarget ? pointedAt : nullptr);
    m_oData.m_abUpgradeUnlocked[CShield::kUpgradeShieldEnergyDeflection] = row.bEnergyDeflection ? 1 : 0;
    CShotBase* shot = fireAtHero(row.nType, row.nMaxReflections);
    ASSERT_NE(shot, nullptr);
    if (row.nType == eShotType_Homing) {
      EXPECT_TRUE(possibleShieldTarget(shot)) << "offered to his shield";
    }
    flyUntilItMeetsHim(shot);
    EXPECT_EQ(m_poHero->m_fHealth < m_poHero->m_fHealthMax, row.bStruck);
    EXPECT_EQ(shot->isEnabled(), row.bTurnedBack);
    if (row.bTurnedBack) {
      EXPECT_EQ(shot->m_nReflections, 1);
      CVector flight = shot->m_vecVelocity;
      flight.y = 0.0f;
      flight.normalize();
      const CVector here = shot->getWorldPosition();
      CVector toAim = row.eAim == eAim_PointerOnPoint ? floorPoint - here : CVector(0.0f, 0.0f, 0.0f);
      toAim.y = 0.0f;
      if (row.eAim == eAim_PointerOnPoint) toAim.normalize();
      const CVector expected = row.eAim == eAim_Pick            ? levelToward(here, target)
                               : row.eAim == eAim_PointerOnTarget ? levelToward(here, pointedAt)
                                                                  : toAim;
      EXPECT_GT(flight.dotProduct(expected), 0.99f) << "where he aims, not straight back";
      shot->vDie();
    }
  }
  m_poHero->m_bAimPointValid = false;
}

// ---- Beams against his block ----------------------------------------------------------------

TEST_F(ArenaBlockAndHearingTest, AHeroHoldingBlockSendsABeamOnTowardHisShieldTargetAndIsStruckOtherwise) {
  enterRoom();
  CAICharacter* target = place<CStrongGrunt>("Target", kShieldTargetAt, 3.14159265f);
  hold(eGuard_Facing);
  CBeamBase* beam = beamAtHero(1);
  ASSERT_NE(beam, nullptr);
  beam->process(kGruntDiscDt);
  EXPECT_TRUE(beam->bIsDeflected());
  EXPECT_LT(beam->getEnd().z, 3.0f) << "it ends on him";
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, m_poHero->m_fHealthMax) << "a deflected beam deals no damage";
  CBeamBase* child = beam->poGetChild();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->poGetOwner(), m_poHero);
  EXPECT_EQ(child->poGetWeapon(), m_poShield.get());
  EXPECT_NEAR(child->m_vecDirection.y, 0.0f, 1e-5f) << "sent on level";
  EXPECT_GT(child->m_vecDirection.dotProduct(levelToward(beam->getEnd(), target)), 0.999f);
  beam->die();

  hold(eGuard_None);
  CBeamBase* unblocked = beamAtHero(1);
  ASSERT_NE(unblocked, nullptr);
  unblocked->process(kGruntDiscDt);
  EXPECT_FALSE(unblocked->bIsDeflected());
  EXPECT_EQ(unblocked->poGetChild(), nullptr);
  EXPECT_LT(m_poHero->m_fHealth, m_poHero->m_fHealthMax) << "struck";
  unblocked->die();
}

// ---- His side of blocks and counters -----------------------------------------------------------

// Raising the shield grows the box that shots and blows meet; lowering it shrinks it again.
TEST_F(ArenaBlockAndHearingTest, TheRaisedShieldCoversMoreOfHim) {
  const CBoundingBox3D& box = m_poShield->getBoundingBox();
  for (EState raised : {S_IDLEBLOCK, S_WALKBLOCK, S_RUNBLOCK, S_IDLEBLOCKDEFLECT}) {
    SCOPED_TRACE(raised);
    m_poHero->m_poSM->s(raised);
    EXPECT_FLOAT_EQ(box.min.x, -1.5f);
    EXPECT_FLOAT_EQ(box.min.y, -1.0f);
    EXPECT_FLOAT_EQ(box.max.z, 1.5f);
    m_poHero->m_poSM->s(S_IDLE);
    EXPECT_FLOAT_EQ(box.min.x, -1.0f);
    EXPECT_FLOAT_EQ(box.min.y, -0.5f);
    EXPECT_FLOAT_EQ(box.max.z, 1.0f);
  }
}

// The counter holds him while the enemy is countered and until its recovery ('d'), where
// the player may leave it unless a combo target is picked; leaving clears its targets.
TEST_F(ArenaBlockAndHearingTest, TheCounterLastsWhileTheEnemyIsCounteredAndMayBeLeftInItsRecovery) {
  CAICharacter* e = place<CStrongGrunt>("Countered", CVector(0.0f, 0.0f, 3.0f), 3.14159265f);
  const struct {
    const char* szCase;
    bool bCountered;   // the enemy is still held by the counter
    bool bLeaveInput;  // block (or the run stick) asks to leave
    bool bComboTarget;
    bool bLeaves;
  } cases[] = {
      {"held, no input", true, false, false, false},       {"held, leave asked", true, true, false, true},
      {"held, leave asked, combo picked", true, true, true, false}, {"let go", false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    e->m_poSM->m_eCurrentState = c.bCountered ? S_COUNTERED : S_AI_IDLE;
    // The counter's swing, in its recovery.
    m_poHero->m_poSM->m_eCurrentState = S_COUNTERATTACK;
    ASSERT_TRUE(m_poHero->m_modelInstance.bAnimation_PlayByName("atk_front_01", 0, true, 0.0f, 15.0f));
    ASSERT_TRUE(m_poHero->m_modelInstance.bAnimation_InRange("d", 0));
    m_poHero->m_hCounterTarget = CEntityHandle<CActor>(e);
    m_poHero->m_bLeaveInput = c.bLeaveInput;
    m_poHero->m_hComboTarget = CEntityHandle<CActor>(c.bComboTarget ? e : nullptr);
    m_poHero->vProcessState(kGruntDiscDt);
    EXPECT_EQ(heroState() != S_COUNTERATTACK, c.bLeaves);
    if (c.bLeaves) {
      EXPECT_EQ(m_poHero->m_hCounterTarget.ptr(), nullptr);
      EXPECT_EQ(m_poHero->m_hComboTarget.ptr(), nullptr);
    }
  }
  m_poHero->m_bLeaveInput = false;
}

// ---- What the enemies hear ------------------------------------------------------------------

// A blow of a grunt's fist on the hero and a shot's launch and strike are heard by an enemy
// 30 feet from the sound and not by one 70 feet away (the sounds reach 50 feet and the
// passive ear 20 more: sqrt(20² + 50²) is about 54).
TEST_F(ArenaBlockAndHearingTest, ABlowAndAShotAreHeardWithinTheirRadiusAndNotBeyond) {
  enum ESound { eSound_Blow, eSound_ShotLaunch, eSound_ShotStrike };
  const struct {
    const char* szCase;
    ESound eSound;
    CVector at;  // where the sound is made
  } cases[] = {
      {"a blow", eSound_Blow, CVector(0.0f, 0.0f, 3.0f)},
      {"a shot launched", eSound_ShotLaunch, CVector(-30.0f, 3.0f, -30.0f)},
      {"a shot striking the floor", eSound_ShotStrike, CVector(30.0f, 0.0f, -30.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // The listeners stand level with the sound, off to its side, facing away from it.
    const CVector ground(c.at.x, 0.0f, c.at.z);
    CAICharacter* nearEar = place<CStrongGrunt>("Near", ground + CVector(0.0f, 0.0f, -30.0f), 3.14159265f);
    CAICharacter* farEar = place<CStrongGrunt>("Far", ground + CVector(0.0f, 0.0f, -70.0f), 3.14159265f);
    ASSERT_FALSE(nearEar->m_poAwareness->bTracking(m_poHero));
    switch (c.eSound) {
      case eSound_Blow: {
        CAICharacter* striker = place<CStrongGrunt>("Striker", c.at, 3.14159265f);
        frame(striker);  // armed on his first frame
        CWeaponBase* fist = striker->poGetWeapon(0);
        ASSERT_NE(fist, nullptr);
        m_poHero->m_fHealth = m_poHero->m_fHealthMax;
        SDamageInfo blow;
        blow.reset();
        blow.damageType = eDamageBlunt;
        blow.strength = 5.0f;
        blow.setWeapon(fist);
        blow.setWhoFired(striker);
        ASSERT_TRUE(m_poHero->getHurt(blow));
        withdraw(striker);
        break;
      }
      case eSound_ShotLaunch: {
        SShotInfo info;
        info.xfMuzzle.setupTranslate(c.at);
        info.bCollide = false;
        DynamicString error;
        CStrList warnings;
        ASSERT_NE(CShotBase::poCreate(error, warnings, "CShotBase", info), nullptr);
        break;
      }
      case eSound_ShotStrike: {
        // Straight down from high above: its launch is heard by neither.
        SShotInfo info;
        info.xfMuzzle.setupTranslate(c.at + CVector(0.0f, 90.0f, 0.0f));
        info.vecDirection = CVector(0.0f, -1.0f, 0.0f);
        info.fSpeed = 600.0f;
        DynamicString error;
        CStrList warnings;
        CShotBase* shot = CShotBase::poCreate(error, warnings, "CShotBase", info);
        ASSERT_NE(shot, nullptr);
        EXPECT_FALSE(nearEar->m_poAwareness->bTracking(m_poHero)) << "the launch is out of reach";
        for (int i = 0; i < 30 && shot->isEnabled(); ++i) shot->process(kGruntDiscDt);
        EXPECT_FALSE(shot->isEnabled()) << "it struck the floor";
        break;
      }
    }
    EXPECT_TRUE(nearEar->m_poAwareness->bTracking(m_poHero));
    EXPECT_EQ(nearEar->m_poAwareness->eGetSenseTriggered(m_poHero), CAwareness::eSense_Hearing);
    EXPECT_FALSE(farEar->m_poAwareness->bTracking(m_poHero));
    withdraw(nearEar);
    withdraw(farEar);
  }
}

// ---- The enemies' side of the shield ----------------------------------------------------------

// The hero stands behind an enemy, out of its sight; his shield flying into it gives him
// away.
TEST_F(ArenaBlockAndHearingTest, TheHerosShieldGivesHimAwayToAnEnemyItTouches) {
  CAICharacter* e = place<CStrongGrunt>("Watcher", CVector(0.0f, 0.0f, 10.0f), 0.0f);
  const CVector out(0.0f, 0.0f, -100.0f);
  m_poShield->setPos(&out, nullptr);
  frame(e);
  ASSERT_FALSE(e->m_poAwareness->bTracking(m_poHero)) << "he stands behind it";
  const CVector touching = e->getBoundsCenter() + CVector(0.0f, 0.0f, 1.0f);
  m_poShield->setPos(&touching, nullptr);
  frame(e);
  EXPECT_TRUE(e->m_poAwareness->bTracking(m_poHero));
  EXPECT_EQ(e->m_poAwareness->eGetSenseTriggered(m_poHero), CAwareness::eSense_Touch);
}

// While his aimed list is open, an enemy that becomes a shield target again (up from the
// ground, say) is offered to his shield on that frame, and only then.
TEST_F(ArenaBlockAndHearingTest, AnEnemyThatBecomesAShieldTargetAgainIsOfferedToHisShield) {
  CAICharacter* e = place<CStrongGrunt>("Grunt", CVector(0.0f, 0.0f, 3.0f), 3.14159265f);
  m_poShield->vSetOwner(m_poHero);
  m_poHero->m_bShieldFocus = true;
  frame(e);
  ASSERT_TRUE(e->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget));
  EXPECT_FALSE(possibleShieldTarget(e)) << "a shield target all along";
  e->vSetGameActorFlag(c_mGameActorFlag_ShieldTarget, false);
  frame(e);
  EXPECT_TRUE(possibleShieldTarget(e));
  m_poHero->m_bShieldFocus = false;
}

// A script forbidding attacks ends the chase an enemy is on; allowing them again changes
// nothing.
TEST_F(ArenaBlockAndHearingTest, ForbiddingAttacksEndsTheChase) {
  CAICharacter* e = place<CStrongGrunt>("Grunt", CVector(0.0f, 0.0f, 10.0f), 3.14159265f);
  frame(e);
  e->m_hTargetActor = CEntityHandle<CActor>(m_poHero);
  e->m_poSM->s(S_MELEECHASE);
  ASSERT_EQ(state(e), S_MELEECHASE);
  e->vAllowEnemyAttackChanged(true);
  EXPECT_EQ(state(e), S_MELEECHASE);
  e->vAllowEnemyAttackChanged(false);
  EXPECT_NE(state(e), S_MELEECHASE);
}

// The alert shout (30 feet here) reaches a teammate who does not know of the hero yet;
// one beyond it, one already active, one dead or one out of the level does not count, and
// nobody shouts while a teammate is raising the alarm already.
TEST_F(ArenaBlockAndHearingTest, TheAlertShoutReachesOnlyTeammatesWhoDoNotKnowYet) {
  m_fAlertShoutRadius = 30.0f;
  writeArenaBody(CCommander::kModelName,
                 {{CGrunt::s_aoAnimationLookup_TwoHanded, CGrunt::s_nAnimationLookupCount_TwoHanded},
                  {CGrunt::s_aoAnimationLookup_OneHanded, CGrunt::s_nAnimationLookupCount_OneHanded},
                  {CGrunt::s_aoAnimationLookup_Empty, CGrunt::s_nAnimationLookupCount_Empty}});
  CAICharacter* owner = place<CCommander>("Shouter", CVector(0.0f, 0.0f, 10.0f), 3.14159265f);
  ASSERT_NE(owner->poGetAlertShoutSignal(), nullptr);
  enum EMate { eMate_Unaware, eMate_Active, eMate_Dead, eMate_Disabled };
  const struct {
    const char* szCase;
    EMate eMate;
    float fDistance;  // from the shouter, along x
    bool bReached;
  } cases[] = {
      {"unaware, in reach", eMate_Unaware, 20.0f, true}, {"unaware, beyond", eMate_Unaware, 40.0f, false},
      {"already active", eMate_Active, 20.0f, false},   {"dead", eMate_Dead, 20.0f, false},
      {"out of the level", eMate_Disabled, 20.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CAICharacter* mate = place<CCommander>("Mate", CVector(c.fDistance, 0.0f, 10.0f), 3.14159265f);
    switch (c.eMate) {
      case eMate_Active: ASSERT_TRUE(mate->m_poAwareness->bForceTrack(m_poHero, CAwareness::eSense_Sight)); break;
      case eMate_Dead: mate->m_fHealth = 0.0f; break;
      case eMate_Disabled: m_poGame->enableActor(mate, false); break;
      default: break;
    }
    EXPECT_EQ(CAICharacter::bAIConditionCanAlertSomeone(owner, nullptr), c.bReached);
    withdraw(mate);
  }
  CAICharacter* inReach = place<CCommander>("Mate", CVector(20.0f, 0.0f, 10.0f), 3.14159265f);
  CAICharacter* alerting = place<CCommander>("Alarm", CVector(-20.0f, 0.0f, 10.0f), 3.14159265f);
  ASSERT_TRUE(CAICharacter::bAIConditionCanAlertSomeone(owner, nullptr));
  alerting->m_poSM->s(S_AI_ALERT);
  ASSERT_EQ(state(alerting), S_AI_ALERT);
  EXPECT_FALSE(CAICharacter::bAIConditionCanAlertSomeone(owner, nullptr)) << "someone is raising the alarm";
  withdraw(inReach);
  withdraw(alerting);
}

}  // namespace
