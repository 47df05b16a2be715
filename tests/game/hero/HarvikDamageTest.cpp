// What reaches the hero: damage scaled by type and difficulty (a bullet of 10 on hard takes
// 37.5), the record left as the attack dealt it for the victims after him, the guard's
// angle (90 degrees holds, 180 fails), the attackers whose blocked blows still land, heavy
// hits from outside the guard, the cheats, invincibility, poison and a generic death.
#include "game/hero/Harvik.h"

#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "game/ai/AICharacter.h"
#include "game/flow/GameDebugKeys.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SMTables.h"
#include "game/props/ExplosivePhysicsObject.h"
#include "game/props/VexlerChallenge.h"
#include "game/weapons/AreaOfEffectKinds.h"
#include "game/weapons/MeleeWeapons.h"
#include "tests/TestGameBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

const float kHurtTestPi = 3.14159265f;

// An enemy on the standard machine.
class CHurtTestEnemy : public CAICharacter {
 public:
  CHurtTestEnemy() { m_poSM = new SM_Character; }
};

// The brute, told apart by its class name.
class CHurtTestBerserker : public CHurtTestEnemy {
 public:
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CBerserker", nullptr, &fileVersion, 1, &CAICharacter::registryEntry(),
                                 sizeof(CHurtTestBerserker), nullptr);
    return type;
  }
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};
int CHurtTestBerserker::fileVersion = 1;

TEST(HarvikHurtScale, TypeAndDifficulty) {
  const struct {
    EDamageType eType;
    int nDifficulty;
    float fTaken;  // of a strength of 10
  } cases[] = {
      {eDamageBullet, eDifficulty_Hard, 37.5f},   {eDamageBullet, eDifficulty_Normal, 30.0f},
      {eDamageBullet, eDifficulty_Easy, 15.0f},   {eDamageExplosion, eDifficulty_Easy, 25.0f},
      {eDamageExplosion, eDifficulty_Hard, 62.5f}, {eDamageBlunt, eDifficulty_Hard, 12.5f},
      {eDamageHeavy, eDifficulty_Normal, 10.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(10.0f * CHarvik::fHurtTypeScale(c.eType) * CHarvik::fHurtDifficultyScale(c.nDifficulty), c.fTaken)
        << c.eType << " at difficulty " << c.nDifficulty;
}

TEST(HarvikHurtScale, TheGuardCoversNinetyDegreesEachSide) {
  const struct {
    float fDegrees;  // from the guard heading, in the level
    bool bFaces;
  } cases[] = {{0.0f, true}, {45.0f, true}, {-89.0f, true}, {90.0f, true}, {-90.0f, true},
               {91.0f, false}, {135.0f, false}, {180.0f, false}};
  for (float guard : {0.0f, 1.0f, -2.5f})
    for (const auto& c : cases) {
      const float h = guard + c.fDegrees * kHurtTestPi / 180.0f;
      const CVector to(10.0f * std::sin(h), 0.0f, 10.0f * std::cos(h));
      EXPECT_EQ(CHarvik::bGuardFaces(guard, to, 90.0f), c.bFaces) << c.fDegrees << " off a guard of " << guard;
    }
  EXPECT_TRUE(CHarvik::bGuardFaces(0.0f, CVector(0.0f, 0.0f, 0.0f), 90.0f)) << "a source at his feet";
}

class HarvikDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    initScratchMemory();
    m_poPreviousGame = gGameBase;
    m_poGame.reset(new CTestGameBase);
    m_poGame->m_bAllowHeroControls = true;
    m_poPreviousData = gPersistentData;
    gPersistentData = &m_oData;
    m_nPreviousDifficulty = gSlotOptions->m_eDifficulty;
    gSlotOptions->m_eDifficulty = eDifficulty_Normal;
    m_poHero.reset(new CHarvik);
    m_poShield = new CShield;
    m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield);
    DynamicString error;
    CStrList warnings;
    m_poHero->m_poSM->setup(error, warnings);
    m_poHero->m_poSM->m_pOwner = m_poHero.get();
    m_poHero->m_poSM->vUpdate(0.0f);
    reset(false);
    m_poEnemy.reset(new CHurtTestEnemy);
    m_poEnemy->setWorldPosition(CVector(0.0f, 0.0f, 10.0f));
  }
  void TearDown() override {
    m_poEnemy.reset();
    m_poHero->m_hShield = CEntityHandle<CShield>();
    m_poHero.reset();
    delete m_poShield;
    gSlotOptions->m_eDifficulty = m_nPreviousDifficulty;
    gPersistentData = m_poPreviousData;
    m_poGame.reset();
    gGameBase = m_poPreviousGame;
    killScratchMemory();
  }
  // Full health, standing at the origin facing +z; guarding that way when blocking.
  void reset(bool bBlocking) {
    m_poHero->m_fHealth = m_poHero->m_fHealthMax = 100.0f;
    m_poHero->m_poSM->s(S_IDLE);
    m_poHero->m_fBlockHeading = 0.0f;
    m_poHero->m_bBlockHeld = bBlocking;
    m_poShield->bSetAttachMode(CShield::c_eAttachMode_LeftArm);
    if (bBlocking) m_poHero->m_poSM->s(S_IDLEBLOCK);
  }
  bool hurt(EDamageType eType, float fStrength, CActor* poAttacker, CActor* poWeapon, const CVector& source) {
    SDamageInfo damage;
    damage.damageType = eType;
    damage.strength = fStrength;
    damage.setWhoFired(poAttacker);
    damage.setWeapon(poWeapon);
    damage.wSourceOfDamage = source;
    damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagValid] = 1;
    const bool bTaken = m_poHero->getHurt(damage);
    EXPECT_FLOAT_EQ(damage.strength, fStrength) << "the shared record is left as the attack dealt it";
    return bTaken;
  }
  EState state() const { return m_poHero->m_poSM->m_eCurrentState; }

  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPreviousGame = nullptr;
  CPersistentData m_oData;
  CPersistentData* m_poPreviousData = nullptr;
  int32_t m_nPreviousDifficulty = eDifficulty_Normal;
  std::unique_ptr<CHarvik> m_poHero;
  CShield* m_poShield = nullptr;
  std::unique_ptr<CHurtTestEnemy> m_poEnemy;
};

TEST_F(HarvikDamage, ABulletOfTenOnHardTakesThirtySevenAndAHalfUnlessBlocked) {
  gSlotOptions->m_eDifficulty = eDifficulty_Hard;
  // Damage records name actors by 32-bit addresses: the actors live on the game's heap.
  std::unique_ptr<CActor> turretActor(new CActor);
  CActor& turret = *turretActor;
  turret.setWorldPosition(CVector(0.0f, 0.0f, 30.0f));
  EXPECT_TRUE(hurt(eDamageBullet, 10.0f, &turret, nullptr, turret.getWorldPosition()));
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 62.5f);
  // A blocked shot from a non-AI attacker (a turret) is still taken in full.
  reset(true);
  EXPECT_TRUE(hurt(eDamageBullet, 10.0f, &turret, nullptr, turret.getWorldPosition()));
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 62.5f);
  // The same shot from an enemy is blocked.
  reset(true);
  EXPECT_FALSE(hurt(eDamageBullet, 10.0f, m_poEnemy.get(), nullptr, m_poEnemy->getWorldPosition()));
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 100.0f);
}

TEST_F(HarvikDamage, ABlockFacingNinetyDegreesAwayHoldsAndFromBehindFails) {
  const struct {
    CVector position;
    bool bBlocked;
  } cases[] = {
      {CVector(0.0f, 0.0f, 10.0f), true},   // straight ahead
      {CVector(10.0f, 0.0f, 0.0f), true},   // 90 degrees to one side
      {CVector(-10.0f, 0.0f, 0.0f), true},  // and to the other
      {CVector(0.0f, 0.0f, -10.0f), false}, // straight behind: 180 degrees
  };
  for (const auto& c : cases) {
    reset(true);
    m_poEnemy->setWorldPosition(c.position);
    EXPECT_EQ(m_poHero->bCanReflect(c.position), c.bBlocked);
    const bool bTaken = hurt(eDamageBlunt, 10.0f, m_poEnemy.get(), nullptr, c.position);
    EXPECT_EQ(bTaken, !c.bBlocked);
    EXPECT_FLOAT_EQ(m_poHero->m_fHealth, c.bBlocked ? 100.0f : 90.0f);
  }
  // Not in a block state, or with the shield not carried (thrown), nothing is reflected.
  reset(false);
  EXPECT_FALSE(m_poHero->bCanReflect(CVector(0.0f, 0.0f, 10.0f)));
  reset(true);
  m_poShield->m_eShieldState = c_eShieldState_Thrown;
  EXPECT_FALSE(m_poHero->bCanReflect(CVector(0.0f, 0.0f, 10.0f)));
  m_poShield->m_eShieldState = c_eShieldState_Carried;
}

TEST_F(HarvikDamage, TheAttackersWhoseBlockedBlowsStillLand) {
  std::unique_ptr<CHurtTestBerserker> berserkerActor(new CHurtTestBerserker);
  std::unique_ptr<CMeleeTrumbolt> armouredPunchActor(new CMeleeTrumbolt);
  std::unique_ptr<CAreaOfEffect_KolrathGroundPound> groundPoundActor(new CAreaOfEffect_KolrathGroundPound);
  std::unique_ptr<CAreaOfEffect_Syrelle> syrelleBlastActor(new CAreaOfEffect_Syrelle);
  std::unique_ptr<CExplosivePhysicsObject> barrelActor(new CExplosivePhysicsObject);
  CHurtTestBerserker& berserker = *berserkerActor;
  CMeleeTrumbolt& armouredPunch = *armouredPunchActor;
  CAreaOfEffect_KolrathGroundPound& groundPound = *groundPoundActor;
  CAreaOfEffect_Syrelle& syrelleBlast = *syrelleBlastActor;
  CExplosivePhysicsObject& barrel = *barrelActor;
  const CVector front(0.0f, 0.0f, 10.0f);
  berserker.setWorldPosition(front);
  barrel.setWorldPosition(front);
  const struct {
    const char* szCase;
    EDamageType eType;
    CActor* poAttacker;
    CActor* poWeapon;
    bool bTaken;
    float fHealth;
    EState eState;
    int eOverride;
  } cases[] = {
      {"an ordinary blow is blocked", eDamageBlunt, m_poEnemy.get(), nullptr, false, 100.0f, S_IDLEBLOCK, -1},
      {"the armoured punch knocks him down through the shield", eDamageKnockdown, m_poEnemy.get(), &armouredPunch,
       true, 90.0f, S_KNOCKBACK, -1},
      {"the brute's knockdown becomes a block knockdown without damage", eDamageKnockdown, &berserker, nullptr, true,
       100.0f, S_KNOCKDOWN, E_BLOCKKNOCKDOWN},
      {"the ground pound too", eDamageKnockdown, m_poEnemy.get(), &groundPound, true, 100.0f, S_KNOCKDOWN,
       E_BLOCKKNOCKDOWN},
      {"the disc boss's blast takes his whole health", eDamageBlunt, m_poEnemy.get(), &syrelleBlast, true, 0.0f, S_DIE,
       E_KNOCKDOWN},
      {"a blocked explosive barrel does nothing", eDamageExplosion, &barrel, nullptr, false, 100.0f, S_IDLEBLOCK, -1},
  };
  for (const auto& c : cases) {
    reset(true);
    m_poHero->m_fComboTimer = 0.5f;
    const int blocksBefore = m_poShield->nGetActs(eActBlocked);
    EXPECT_EQ(hurt(c.eType, 10.0f, c.poAttacker, c.poWeapon, front), c.bTaken) << c.szCase;
    // His guard is the shield's: every enemy's attack it meets counts as turned, even one
    // that goes through; a barrel's blast is no enemy's.
    EXPECT_EQ(m_poShield->nGetActs(eActBlocked) - blocksBefore, c.poAttacker == &barrel ? 0 : 1) << c.szCase;
    EXPECT_FLOAT_EQ(m_poHero->m_fHealth, c.fHealth) << c.szCase;
    EXPECT_EQ(state(), c.eState) << c.szCase;
    EXPECT_EQ(m_poHero->m_eHurtOverrideEvent, c.eOverride) << c.szCase;
    if (dynamic_cast<CAICharacter*>(c.poAttacker)) {
      EXPECT_EQ(m_poHero->m_fComboTimer, 0.0f) << c.szCase << ": blocking keeps the combo alive";
    }
  }
}

TEST_F(HarvikDamage, AHeavyHitFromOutsideTheGuardKnocksHimDown) {
  // 120 degrees off the guard: outside it.
  const CVector side(10.0f * std::sin(2.0944f), 0.0f, 10.0f * std::cos(2.0944f));
  m_poEnemy->setWorldPosition(side);
  for (bool bBlocking : {true, false}) {
    reset(bBlocking);
    EXPECT_TRUE(hurt(eDamageHeavy, 10.0f, m_poEnemy.get(), nullptr, side));
    EXPECT_EQ(m_poHero->m_eHurtOverrideEvent, bBlocking ? E_BLOCKKNOCKDOWN : E_KNOCKDOWN);
    EXPECT_EQ(state(), S_KNOCKDOWN);
    EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 90.0f);
  }
  // From the front, unblocked, a heavy hit knocks him back.
  reset(false);
  m_poEnemy->setWorldPosition(CVector(0.0f, 0.0f, 10.0f));
  m_poHero->m_fBlockHeading = kHurtTestPi;  // he guards away from it but does not block
  EXPECT_TRUE(hurt(eDamageHeavy, 10.0f, m_poEnemy.get(), nullptr, CVector(0.0f, 0.0f, 10.0f)));
  EXPECT_EQ(m_poHero->m_eHurtOverrideEvent, E_KNOCKDOWN);
}

TEST_F(HarvikDamage, CheatsInvincibilityPoisonAndDeath) {
  const CVector front(0.0f, 0.0f, 10.0f);
  // Invincible: refused.
  m_poHero->m_bInvincible = true;
  EXPECT_FALSE(hurt(eDamageBlunt, 10.0f, m_poEnemy.get(), nullptr, front));
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 100.0f);
  m_poHero->m_bInvincible = false;
  // God mode: reduced to nothing.
  m_poGame->m_bGodMode = true;
  EXPECT_FALSE(hurt(eDamageBlunt, 10.0f, m_poEnemy.get(), nullptr, front));
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 100.0f);
  EXPECT_EQ(state(), S_IDLE);
  m_poGame->m_bGodMode = false;
  // Without live controls (a cinematic, a menu) nothing hurts either.
  m_poGame->m_bAllowHeroControls = false;
  EXPECT_FALSE(hurt(eDamageBlunt, 10.0f, m_poEnemy.get(), nullptr, front));
  m_poGame->m_bAllowHeroControls = true;
  // Unlimited health: the hit lands (the event) but takes nothing.
  gDebugKeys.m_bUnlimitedHealth = true;
  EXPECT_TRUE(hurt(eDamageBlunt, 10.0f, m_poEnemy.get(), nullptr, front));
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 100.0f);
  EXPECT_EQ(state(), S_HURT);
  gDebugKeys.m_bUnlimitedHealth = false;
  // Poison while poisoned restarts the count.
  reset(false);
  hurt(eDamagePoison, 1.0f, m_poEnemy.get(), nullptr, front);
  EXPECT_EQ(m_poHero->m_nPoisonHitsLeft, CHarvik::sGVar_nPoison_DamageCount);
  m_poHero->m_nPoisonHitsLeft = 1;
  reset(false);
  hurt(eDamagePoison, 1.0f, m_poEnemy.get(), nullptr, front);
  EXPECT_EQ(m_poHero->m_nPoisonHitsLeft, CHarvik::sGVar_nPoison_DamageCount);
  EXPECT_FLOAT_EQ(m_poHero->m_fPoisonTimer, CHarvik::sGVar_fPoison_Interval);
  m_poHero->m_nPoisonHitsLeft = 0;
  // A generic death kills whatever its strength; a dead hero takes nothing more.
  reset(false);
  hurt(eDeathGeneric, 1.0f, nullptr, nullptr, front);
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 0.0f);
  EXPECT_NE(state(), S_IDLE);
  EXPECT_FALSE(hurt(eDamageBlunt, 10.0f, m_poEnemy.get(), nullptr, front));
}

// Inside a challenge the blow that would kill him refills his health instead: the hero is
// alive when hurt, so the challenge's rescue has to look at the health the blow leaves.
TEST_F(HarvikDamage, InsideAChallengeABlowThatWouldKillRefillsHim) {
  std::unique_ptr<CVexlerChallenge> challenge(new CVexlerChallenge);
  challenge->combatModifers = 0;  // no restriction: the run goes on
  CVexlerChallenge* previous = gActiveChallenge;
  gActiveChallenge = challenge.get();
  const CVector front(0.0f, 0.0f, 10.0f);
  m_poHero->m_fHealth = 15.0f;
  EXPECT_TRUE(hurt(eDamageBlunt, 10.0f, m_poEnemy.get(), nullptr, front)) << "5 left: an ordinary hurt";
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 5.0f);
  m_poHero->m_poSM->s(S_IDLE);
  hurt(eDamageBlunt, 10.0f, m_poEnemy.get(), nullptr, front);
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 100.0f) << "refilled";
  EXPECT_EQ(state(), S_IDLE) << "no hurt, no death";
  EXPECT_FALSE(challenge->m_bOver);
  gActiveChallenge = previous;
}

}  // namespace
