// The sample disc's grunt fights the hero through his own machine: made active by the
// hero's presence, he joins the hero's enemy queue, is handed the attack baton, closes
// and punches, and his punch's strike window hurts a hero who does not block, or one who
// guards the other way, while a hero who guards toward him takes nothing and the grunt
// reels from the block. The hero's swings tell him which way to reel.
#include "game/ai/Awareness.h"
#include "game/ai/EnemyQueue.h"
#include "game/ai/MeridaneAIBrain.h"
#include "game/ai/MeridaneAIManager.h"
#include "game/flow/GameGlobals.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/weapons/WeaponBase.h"
#include "render/ParticleFx.h"
#include "tests/game/actors/TestActors.h"
#include "tests/game/enemies/GruntDiscFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const float kPunchTestPi = 3.14159265f;

// The ground they stand on: a slab whose top is the plane y = 0, answering every query with
// its box.
class CPunchTestFloor : public CTestActor {
 public:
  bool collideWithMe(CCollisionInfo& info) override { return collideWithMyBoundingBox(info); }
};

// The disc's grunt, noting every state his machine sets up (the chase into reach lasts
// less than a frame).
class CPunchTestGrunt : public CDirerEreduze {
 public:
  void vSetupState() override {
    m_vecStates.push_back(m_poSM->m_eCurrentState);
    CDirerEreduze::vSetupState();
  }
  bool bWentThrough(EState eState) const {
    return std::find(m_vecStates.begin(), m_vecStates.end(), eState) != m_vecStates.end();
  }
  std::vector<EState> m_vecStates;
};

class GruntPunchTest : public CGruntDiscFixture {
 protected:
  void SetUp() override {
    CGruntDiscFixture::SetUp();
    copyFromDisc("skeletal/characters/Harvik/harvik.bfm");
    copyFromDisc("skeletal/characters/Harvik/harvik.skb");
    copyFolderFromDisc("animations/characters/Harvik/");
    writeMaterialFile("harvik", SMaterialWriterDesc());
    copyFolderFromDisc("data/Ai/Meridane/");
    copyFolderFromDisc("fx/Weapon/Status/Rage/");
    copyFolderFromDisc("fx/Enemy/Stun/");
    copyFolderFromDisc("fx/Hits/Block/");
    // The punch as the sample disc tunes it.
    CWeaponBase::STweaks& punch = page(eWeaponTweakPage_MeleeDirerEreduze);
    punch.m_bMelee = true;
    punch.m_fMelee_Damage = 40.0f;
    punch.m_fMelee_Radius = 1.5f;
    // The game's brains, read from the disc as the game reads them at start-up.
    m_poPreviousManager = gMeridaneAIManager;
    gMeridaneAIManager = new CMeridaneAIManager(s_aoAIConditionDef, s_nAIConditionDefCount);
    gMeridaneAIManager->init(nullptr);
    m_nPreviousFrame = gFrameNumber;
    m_nPreviousDifficulty = gSlotOptions->m_eDifficulty;
    gSlotOptions->m_eDifficulty = eDifficulty_Normal;
    CPunchTestFloor* floor = new CPunchTestFloor;
    floor->setName("Floor");
    m_poGame->addActorToList(floor);
    floor->setupUngracefully();
    floor->setBoundingBox(CBoundingBox3D(CVector(-50.0f, -1.0f, -50.0f), CVector(50.0f, 0.0f, 50.0f)));
    floor->setActorFlags(floor->getActorFlags() | CActorBase::kFlagCollides);
    m_poGame->enableActor(floor, true);
    floor->insertIntoBsp();
    placeHero();
  }
  void TearDown() override {
    gSlotOptions->m_eDifficulty = m_nPreviousDifficulty;
    gFrameNumber = m_nPreviousFrame;
    gHeroList[0] = nullptr;
    gHeroCount = 0;
    m_poHero->m_hShield = CEntityHandle<CShield>();
    m_poGame->unloadLevel();
    m_poShield.reset();
    delete gMeridaneAIManager;
    gMeridaneAIManager = m_poPreviousManager;
    CMeridaneAIBrain::vDeallocateStaticData();
    CGruntDiscFixture::TearDown();
  }
  // The hero on his disc body at the origin facing +z, standing, his shield on his arm,
  // holding the pad, and hittable.
  void placeHero() {
    m_poHero = new CHarvik;
    m_poHero->setName("Harvik");
    const CVector at(0.0f, 0.0f, 0.0f);
    const CEulerAngles facing(0.0f, 0.0f, 0.0f);
    m_poHero->setPosEulerAngles(&at, &facing);
    m_poGame->addActorToList(m_poHero);
    m_poHero->m_modelInstance.setModelName("characters\\Harvik\\harvik.dfm");
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(m_poHero->m_modelInstance.setup(m_poHero, error, warnings)) << static_cast<const char*>(error);
    m_poHero->m_poSM->setup(error, warnings);
    m_poHero->m_poSM->m_pOwner = m_poHero;
    m_poHero->m_poSM->vUpdate(0.0f);
    m_poHero->m_poSM->s(S_IDLE);
    m_poHero->m_fHealth = m_poHero->m_fHealthMax = 100.0f;
    m_poShield.reset(new CShield);
    m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield.get());
    m_poShield->bSetAttachMode(CShield::c_eAttachMode_LeftArm);
    ASSERT_TRUE(m_poHero->m_poEnemyQueue->setup(error, warnings)) << static_cast<const char*>(error);
    // The block's spark, as his set-up caches it.
    ASSERT_TRUE(gFx.cacheEffect("Hits\\Block\\Block_impact.lxa", error, warnings)) << static_cast<const char*>(error);
    m_poHero->setActorFlags(m_poHero->getActorFlags() | CActorBase::kFlagCollides);
    m_poGame->enableActor(m_poHero, true);
    m_poHero->insertIntoBsp();
    gHeroList[0] = m_poHero;
    gHeroCount = 1;
    // The player's pad is the hero's: no enemy takes it over.
    m_poHero->m_nLocalPlayerIndex = 0;
    m_poHero->bGamepadTakeControl();
  }
  // The hero guards toward the heading (radians in the level), or stops guarding.
  void guard(bool bBlock, float fHeading = 0.0f) {
    m_poHero->m_bBlockHeld = bBlock;
    m_poHero->m_fBlockHeading = fHeading;
    m_poHero->m_poSM->s(bBlock ? S_IDLEBLOCK : S_IDLE);
  }
  // The grunt set up as the level sets him up, at the point, facing the hero unless told
  // another heading.
  CPunchTestGrunt* placeGrunt(const CVector& at, float fHeading = kPunchTestPi) {
    CPunchTestGrunt* g = new CPunchTestGrunt;
    g->setName("Grunt");
    const CEulerAngles facing(0.0f, fHeading, 0.0f);
    g->setPosEulerAngles(&at, &facing);
    m_poGame->addActorToList(g);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(g->setup(error, warnings)) << static_cast<const char*>(error);
    m_poGame->enableActor(g, true);
    g->insertIntoBsp();
    return g;
  }
  // One frame at 1/30 s as the game runs it for these two: the hero's queue and machine,
  // then the grunt's own steps, his frame and his body's pose, then his fists.
  void frame(CPunchTestGrunt* g) {
    ++gFrameNumber;
    m_poHero->m_poEnemyQueue->process(kGruntDiscDt);
    m_poHero->m_modelInstance.vAnimation_Process(kGruntDiscDt);
    m_poHero->m_poSM->vUpdate(kGruntDiscDt);
    m_poHero->m_poEnemyQueue->vSetOwnerBusy(m_poHero, m_poHero->bBusyForEnemies());
    g->processAutonomy(kGruntDiscDt);
    g->process(kGruntDiscDt);
    g->processPresentationPostPose(kGruntDiscDt);
    for (int slot = 0; slot < CBCCharacter::kWeaponSlotCount; ++slot)
      if (CWeaponBase* weapon = g->poGetWeapon(slot)) weapon->process(kGruntDiscDt);
  }
  // Frames until the grunt has swung once and his punch is over (at most five seconds);
  // true when he swung. Whether the baton was his while he swung is noted.
  bool swing(CPunchTestGrunt* g) {
    bool bSwinging = false;
    for (int i = 0; i < 150; ++i) {
      frame(g);
      if (state(g) == S_MELEE) {
        bSwinging = true;
        m_bHeldBaton = m_bHeldBaton || m_poHero->m_poEnemyQueue->bIsBatonHolder(g);
      } else if (bSwinging) {
        return true;
      }
    }
    return false;
  }
  EState heroState() const { return m_poHero->m_poSM->m_eCurrentState; }
  // The grunt out of the fight, so that the next one is alone with the hero.
  void withdraw(CPunchTestGrunt* g) {
    g->vEnemyQueueLeave();
    m_poGame->enableActor(g, false);
    g->removeFromBsp();
  }

  CMeridaneAIManager* m_poPreviousManager = nullptr;
  int m_nPreviousFrame = 0;
  int32_t m_nPreviousDifficulty = eDifficulty_Normal;
  CHarvik* m_poHero = nullptr;
  std::unique_ptr<CShield> m_poShield;
  bool m_bHeldBaton = false;
};

// Three feet apart: inside the reach his chase stops at, so he punches where he stands.
const CVector kPunchTestGruntAt(0.0f, 0.0f, 3.0f);

TEST_F(GruntPunchTest, AnActiveGruntTakesHisTurnThroughTheQueueAndHisPunchHurtsAHeroWhoDoesNotBlock) {
  CPunchTestGrunt* g = placeGrunt(kPunchTestGruntAt);
  ASSERT_TRUE(swing(g));
  // His brain was the active one, the hero's queue took him and handed him the baton, and
  // his own machine chased into reach and punched.
  EXPECT_EQ(g->nGetActiveBrain(), CAICharacter::kBrainActive);
  EXPECT_EQ(m_poHero->m_poEnemyQueue->nGetQueueIndex(g), 0);
  EXPECT_TRUE(g->bWentThrough(S_MELEECHASE));
  EXPECT_TRUE(m_bHeldBaton) << "only the baton holder punches";
  EXPECT_FALSE(m_poHero->m_poEnemyQueue->bIsBatonHolder(g)) << "given back once the punch is over";
  // The strike window landed: the hero lost the punch's 40 and reels.
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 60.0f);
  EXPECT_EQ(heroState(), S_HURT);
  EXPECT_EQ(m_poHero->m_hLastAttacker.ptr(), g);
  EXPECT_TRUE(g->m_mBehaviour & CAICharacter::kBehaviourLandedHit);
  EXPECT_FALSE(g->bWentThrough(S_BLOCKED));
}

TEST_F(GruntPunchTest, AGuardTowardHimStopsThePunchAndAGuardTheOtherWayDoesNot) {
  const struct {
    const char* szCase;
    float fGuardHeading;
    bool bBlocked;
  } cases[] = {
      {"guarding toward him", 0.0f, true},
      {"guarding a quarter turn aside", 0.5f * kPunchTestPi, true},
      {"guarding away from him", kPunchTestPi, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    m_poHero->m_fHealth = 100.0f;
    m_poHero->m_nBlockEffect = 0;
    guard(true, c.fGuardHeading);
    CPunchTestGrunt* g = placeGrunt(kPunchTestGruntAt);
    ASSERT_TRUE(swing(g));
    if (c.bBlocked) {
      // Nothing taken; the hero stays behind his shield and the grunt reels from it.
      EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 100.0f);
      EXPECT_EQ(heroState(), S_IDLEBLOCK);
      EXPECT_NE(m_poHero->m_nBlockEffect, 0) << "the block's spark";
      EXPECT_TRUE(g->bWentThrough(S_BLOCKED));
      EXPECT_FALSE(g->m_mBehaviour & CAICharacter::kBehaviourLandedHit);
    } else {
      EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 60.0f);
      EXPECT_EQ(heroState(), S_HURT);
      EXPECT_FALSE(g->bWentThrough(S_BLOCKED));
    }
    withdraw(g);
  }
}

// The swing tells its victim how to reel: the hero's front attacks strike the head, the
// body or the left, and from behind the victim the left becomes his right and all else
// his back.
TEST_F(GruntPunchTest, TheGruntReelsTheWayTheHerosSwingStruckHim) {
  const struct {
    const char* szCase;
    int nCombo;
    bool bBehind;
    const char* szSwing;
    int nHint;
    const char* szReel;
  } cases[] = {
      {"first swing", 0, false, "atk_front_01", 2, "dmg_heavy_head_01"},
      {"third swing", 2, false, "atk_front_03", 1, "dmg_heavy_body_01"},
      {"fourth swing", 3, false, "atk_front_04", 3, "dmg_heavy_left_01"},
      {"fourth swing from behind", 3, true, "atk_front_04", 3, "dmg_heavy_right_01"},
      {"third swing from behind", 2, true, "atk_front_03", 1, "dmg_heavy_back_01"},
      {"first swing from behind", 0, true, "atk_front_01", 2, "dmg_heavy_back_01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CPunchTestGrunt* g = placeGrunt(kPunchTestGruntAt, c.bBehind ? 0.0f : kPunchTestPi);
    frame(g);
    ASSERT_EQ(state(g), S_AI_IDLE);
    // The hero swings at him.
    guard(false);
    m_poHero->m_nComboCount = c.nCombo;
    m_poHero->m_bFrontAlternation = false;
    m_poHero->m_hComboTarget = CEntityHandle<CActor>(g);
    m_poHero->m_poSM->s(S_ATTACK);
    ASSERT_EQ(heroState(), S_ATTACK);
    EXPECT_STREQ(m_poHero->m_modelInstance.szAnimation_GetAnimationCurrent(0), c.szSwing);
    EXPECT_EQ(m_poHero->m_nHurtReaction, c.nHint);
    // The swing's blow lands.
    SDamageInfo blow;
    blow.reset();
    blow.damageType = eDamageBlunt;
    blow.strength = 10.0f;
    blow.setWhoFired(m_poHero);
    ASSERT_TRUE(g->getHurt(blow));
    ASSERT_EQ(state(g), S_HURT);
    EXPECT_STREQ(g->m_modelInstance.szAnimation_GetAnimationCurrent(0), c.szReel);
    withdraw(g);
  }
  // Once the swing is over it tells nobody anything.
  m_poHero->m_poSM->s(S_IDLE);
  EXPECT_EQ(m_poHero->m_nHurtReaction, -1);
}

}  // namespace
