// A test fight: one combat character swings a weapon at another, and the whole road of a
// melee hit runs — the owner's range opens the window, the world's damage query finds the
// victim, its getHurt takes the health and posts the hurt event 28, the hit comes back to
// the weapon and on to the owner; at zero health the death event 32.
#include "game/flow/SMTables.h"
#include "tests/game/weapons/WeaponFixture.h"

namespace {

// A combat character of 100 health on the combat machine, in S_AI (where it takes both
// events); it hears the hits its weapons report.
class CWeaponFightCharacter : public CBCCharacter {
 public:
  CWeaponFightCharacter() {
    m_poSM = new SM_Character;
    DynamicString error;
    CStrList warnings;
    m_poSM->setup(error, warnings);
    m_poSM->m_pOwner = this;
    m_poSM->vUpdate(0.0f);
    m_poSM->s(S_AI);
    m_fHealthMax = 100.0f;
    m_fHealth = 100.0f;
    setActorFlags(getActorFlags() | kFlagCollides);
    setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
  }
  float fGetTweak_HealthMax() override { return 100.0f; }
  void notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) override {
    m_vecVictims.push_back(victim);
    CBCCharacter::notifyYouHurtMe(victim, damage);
  }
  std::vector<CActor*> m_vecVictims;
};

class WeaponFight : public CWeaponFixture {
 protected:
  void SetUp() override {
    CWeaponFixture::SetUp();
    CBCCharacter::registryEntry().registerClass(gActorClassRegistry);
    CWeaponBase::STweaks& baton = page(eWeaponTweakPage_Baton);
    baton.m_bMelee = true;
    baton.m_fMelee_Damage = 60.0f;
    baton.m_fMelee_Radius = 1.0f;
    m_poAttacker = fighter(CVector(0, 0, 0), c_mGameActorFlag_TeamB);
    m_poAttacker->m_modelInstance.setModelName("figure.bfm");
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(m_poAttacker->m_modelInstance.setup(m_poAttacker, error, warnings)) << static_cast<const char*>(error);
    m_poWeapon = static_cast<CTestWeapon*>(CWeaponBase::poCreate(m_poAttacker, "CTestWeapon", eWeaponLocation_RightHand,
                                                                 nullptr, "arm", "strike", nullptr));
    ASSERT_NE(m_poWeapon, nullptr);
    ASSERT_STREQ(m_poWeapon->szGetBone(), "arm");
    swing(false);
    m_poWeapon->process(kFrame);
    ASSERT_EQ(m_poWeapon->poGetSM()->m_eCurrentState, S_EQUIP);
  }
  CWeaponFightCharacter* fighter(const CVector& at, uint32_t team) {
    CWeaponFightCharacter* f = new CWeaponFightCharacter;
    m_poGame->addActorToList(f);
    const CEulerAngles level(0, 0, 0);
    f->setPosEulerAngles(&at, &level);
    f->vSetGameActorFlag(static_cast<int>(team), true);
    f->insertIntoBsp();
    return f;
  }
  void swing(bool bIn) {
    ASSERT_TRUE(m_poAttacker->m_modelInstance.bAnimation_PlayByName(bIn ? "walk" : "hold", 0, true, 0.0f,
                                                                    bIn ? 12.0f : 0.0f));
  }
  // A window of some frames, then out of the range.
  void window(int count) {
    swing(true);
    for (int i = 0; i < count; ++i) m_poWeapon->process(kFrame);
    swing(false);
    m_poWeapon->process(kFrame);
  }

  static constexpr float kFrame = 1.0f / 30.0f;
  CWeaponFightCharacter* m_poAttacker = nullptr;
  CTestWeapon* m_poWeapon = nullptr;
};

TEST_F(WeaponFight, ASwingHurtsThroughTheMachineAndKillsAtZero) {
  // The victim stands where the weapon's arm is.
  CWeaponFightCharacter* victim = fighter(m_poWeapon->vecGetAttachmentPoint() + CVector(0.5f, 0, 0),
                                          c_mGameActorFlag_TeamA);
  window(4);
  EXPECT_FLOAT_EQ(victim->m_fHealth, 40.0f) << "one hit in a window of four frames";
  EXPECT_TRUE(victim->bInState(S_HURT)) << "the hurt event 28";
  EXPECT_EQ(victim->m_hLastHurtWeapon.ptr(), m_poWeapon);
  EXPECT_EQ(victim->m_hLastAttacker.ptr(), m_poAttacker);
  ASSERT_EQ(m_poAttacker->m_vecVictims.size(), 1u) << "the weapon passed the report on to its owner";
  EXPECT_EQ(m_poAttacker->m_vecVictims[0], victim);
  EXPECT_FLOAT_EQ(m_poAttacker->m_fHealth, 100.0f) << "the owner is never hit by its own window";
  EXPECT_TRUE(m_poAttacker->bInState(S_AI));

  window(2);
  EXPECT_FLOAT_EQ(victim->m_fHealth, 0.0f);
  EXPECT_TRUE(victim->bInState(S_DIE)) << "the death event 32";
  EXPECT_FALSE(victim->bAlive());
  EXPECT_EQ(m_poAttacker->m_vecVictims.size(), 2u);
}

TEST_F(WeaponFight, TheFirstCombatCharacterTakesTheBlowAndTheRestNothing) {
  page(eWeaponTweakPage_Baton).m_bMelee_ClearDamageAfterFirstHit = true;
  const CVector arm = m_poWeapon->vecGetAttachmentPoint();
  CWeaponFightCharacter* first = fighter(arm + CVector(0.5f, 0, 0), c_mGameActorFlag_TeamA);
  swing(true);
  m_poWeapon->process(kFrame);
  CWeaponFightCharacter* second = fighter(arm + CVector(-0.5f, 0, 0), c_mGameActorFlag_TeamA);
  m_poWeapon->process(kFrame);
  m_poWeapon->process(kFrame);
  EXPECT_FLOAT_EQ(first->m_fHealth, 40.0f);
  EXPECT_FLOAT_EQ(second->m_fHealth, 100.0f) << "a later hit of the window has no strength";
  EXPECT_TRUE(second->bInState(S_HURT)) << "but it is still a hit";
  // A teammate of the swinger is left alone.
  CWeaponFightCharacter* friendly = fighter(arm + CVector(0, 0.5f, 0), c_mGameActorFlag_TeamB);
  swing(false);
  m_poWeapon->process(kFrame);
  page(eWeaponTweakPage_Baton).m_bMelee_ClearDamageAfterFirstHit = false;
  window(2);
  EXPECT_FLOAT_EQ(first->m_fHealth, 0.0f);
  EXPECT_FLOAT_EQ(second->m_fHealth, 40.0f);
  EXPECT_FLOAT_EQ(friendly->m_fHealth, 100.0f);
  EXPECT_TRUE(friendly->bInState(S_AI));
}

}  // namespace
