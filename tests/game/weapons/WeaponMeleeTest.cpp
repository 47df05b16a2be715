// Melee windows: the owner's range opens and closes them, every victim is hit once per
// window however many there are, the team rules, the first-hit rule, the forced target, the
// owner never hit, and a window whose owner or model goes away closes.
#include "tests/game/weapons/WeaponFixture.h"

#include <string>

namespace {

// A combat character for the first-hit rule: it takes the hit as a box and reports it.
class CWeaponTestFighter : public CWeaponTestTarget<CBCCharacter> {
 public:
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CWeaponTestFighter", nullptr, nullptr, 1, &CBCCharacter::registryEntry(),
                                 sizeof(CWeaponTestFighter), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class WeaponMelee : public CWeaponFixture {
 protected:
  void SetUp() override {
    CWeaponFixture::SetUp();
    page(eWeaponTweakPage_Baton).m_bMelee = true;
    page(eWeaponTweakPage_Baton).m_fMelee_Damage = 10.0f;
    page(eWeaponTweakPage_Baton).m_fMelee_Radius = 2.0f;
    m_poWeapon = makeWeapon(m_poOwner);
    ASSERT_NE(m_poWeapon, nullptr);
    const CVector at(0, 0, 1);
    m_poWeapon->setPosEulerAngles(&at, nullptr);
    swing(m_poOwner, false);
    m_poWeapon->process(kFrame);  // equipped
  }
  CWeaponTestFighter* makeFighter(const CVector& position) {
    CWeaponTestFighter* fighter = new CWeaponTestFighter;
    m_poGame->addActorToList(fighter);
    fighter->setBoundingBox(CBoundingBox3D(CVector(-0.25f, -0.25f, -0.25f), CVector(0.25f, 0.25f, 0.25f)));
    const CEulerAngles level(0, 0, 0);
    fighter->setPosEulerAngles(&position, &level);
    fighter->setActorFlags(fighter->getActorFlags() | CActorBase::kFlagCollides);
    m_poGame->enableActor(fighter, true);
    fighter->insertIntoBsp();
    fighter->m_bReport = true;
    return fighter;
  }
  // Frames of the weapon with the owner's animation in or out of the strike range.
  void frames(int count, bool bIn) {
    swing(m_poOwner, bIn);
    for (int i = 0; i < count; ++i) m_poWeapon->process(kFrame);
  }

  static constexpr float kFrame = 1.0f / 30.0f;
  CTestWeapon* m_poWeapon = nullptr;
};

TEST_F(WeaponMelee, EveryVictimIsHitOncePerWindowHoweverMany) {
  // More victims than the query's ignore list holds, half of them reporting the hit back
  // as a combat character does; every one within the sphere.
  std::vector<CWeaponTestVictim*> victims;
  for (int i = 0; i < 30; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / 30.0f;
    victims.push_back(makeVictim(CVector(1.2f * std::cos(angle), 0.2f * static_cast<float>(i % 3), 1.0f + 1.2f * std::sin(angle))));
    victims.back()->m_bReport = (i % 2) == 0;
  }
  CWeaponTestVictim* far = makeVictim(CVector(0, 0, 8));
  DynamicString report;
  EXPECT_FALSE(m_poWeapon->bReportState(report)) << "a weapon that never struck says nothing";
  frames(6, true);
  EXPECT_TRUE(m_poWeapon->bGetWeaponFlag(CWeaponBase::kFlagInMeleeRange));
  const int32_t window = m_poWeapon->oGetWindowDamage().attackId;
  for (size_t i = 0; i < victims.size(); ++i) {
    ASSERT_EQ(victims[i]->m_vecAttackIds.size(), 1u) << "victim " << i;
    EXPECT_EQ(victims[i]->m_vecAttackIds[0], window);
    EXPECT_EQ(victims[i]->m_vecStrengths[0], 10.0f);
  }
  EXPECT_TRUE(far->m_vecAttackIds.empty());
  EXPECT_TRUE(m_poOwner->m_vecAttackIds.empty()) << "the owner is never hit by its own window";
  EXPECT_EQ(m_poOwner->m_vecReports.size(), 15u) << "each report passed on to the owner";
  ASSERT_TRUE(m_poWeapon->bReportState(report));
  EXPECT_EQ(std::string(static_cast<const char*>(report)), std::string("hits 30, owner ") + m_poOwner->getName())
      << "every victim struck once, whether or not it reports the hit back";
  // Out of the range the window closes; the next one hits everybody once again.
  frames(2, false);
  EXPECT_FALSE(m_poWeapon->bGetWeaponFlag(CWeaponBase::kFlagInMeleeRange));
  EXPECT_EQ(m_poWeapon->m_nMeleeEnds, 1);
  frames(3, true);
  EXPECT_NE(m_poWeapon->oGetWindowDamage().attackId, window);
  for (CWeaponTestVictim* victim : victims) EXPECT_EQ(victim->m_vecAttackIds.size(), 2u);
  EXPECT_TRUE(m_poOwner->m_vecAttackIds.empty());
  ASSERT_TRUE(m_poWeapon->bReportState(report));
  EXPECT_EQ(std::string(static_cast<const char*>(report)), std::string("hits 60, owner ") + m_poOwner->getName()) << "counted over its life";
}

// A blow counts as the weapon's hit only where it changed what it struck: one that met only
// things it cannot hurt (a barrier, bars, an invulnerable crate) touched them, and is no hit
// of the weapon nor an attack of its owner.
TEST_F(WeaponMelee, ABlowThatOnlyTouchesIsNoHit) {
  const struct {
    const char* szCase;
    bool bTakesHit;
    int nHits;
  } cases[] = {{"a victim the blow hurts", true, 1}, {"a victim the blow only touches", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    const int hitsBefore = m_poWeapon->nGetActs(eActHit);
    const int attacksBefore = m_poOwner->nGetActs(eActAttacked);
    CWeaponTestVictim* victim = makeVictim(CVector(1, 0, 1), 0.25f, 0);
    victim->m_bTakesHit = c.bTakesHit;
    EXPECT_TRUE(m_poWeapon->bAttackOnce_Melee(m_poOwner));
    EXPECT_EQ(victim->m_vecAttackIds.size(), 1u) << "dealt the blow either way";
    EXPECT_EQ(m_poWeapon->nGetActs(eActHit) - hitsBefore, c.nHits);
    EXPECT_EQ(m_poOwner->nGetActs(eActAttacked) - attacksBefore, c.nHits);
    victim->removeFromBsp();
    m_poGame->enableActor(victim, false);
  }
}

// A guard that turns the weapon's blow aside is struck by it only where the weapon's team rule
// lets it hurt him: a friendly-only weapon's blow on an opponent's guard is no strike.
TEST_F(WeaponMelee, AGuardTurningABlowIsStruckOnlyWhereTheBlowCouldHurtHim) {
  const uint32_t A = c_mGameActorFlag_TeamA, B = c_mGameActorFlag_TeamB;
  const struct {
    bool bFriendlyFireOnly;
    uint32_t guard;
    int nHits;
  } cases[] = {{false, B, 1}, {true, B, 0}, {true, A, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "friendly only " << c.bFriendlyFireOnly << " guard " << c.guard);
    page(eWeaponTweakPage_Baton).m_bMelee_FriendlyFireOnly = c.bFriendlyFireOnly;
    m_poWeapon->vSetTeam(m_poOwner, static_cast<int>(A));
    CWeaponTestVictim* guard = makeVictim(CVector(1, 0, 1), 0.25f, c.guard);
    const int before = m_poWeapon->nGetActs(eActHit);
    m_poWeapon->vBlowTurnedAside(m_poWeapon->oGetWindowDamage(), guard);
    EXPECT_EQ(m_poWeapon->nGetActs(eActHit) - before, c.nHits);
    guard->removeFromBsp();
    m_poGame->enableActor(guard, false);
  }
}

TEST_F(WeaponMelee, TeamRulesDecideWhoIsHurt) {
  const uint32_t A = c_mGameActorFlag_TeamA, B = c_mGameActorFlag_TeamB;
  const struct {
    uint32_t weapon, victim;
    bool bFriendlyFire, bFriendlyFireOnly, bHit;
  } cases[] = {
      {0, 0, false, false, true},  {0, A, false, false, true},  {A, 0, false, false, true},
      {A, B, false, false, true},  {A, A, false, false, false}, {A, A, true, false, true},
      {A, B, true, false, true},   {A, A, false, true, true},   {A, B, false, true, false},
      {A, A | B, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "weapon " << c.weapon << " victim " << c.victim << " ff " << c.bFriendlyFire
                                    << " only " << c.bFriendlyFireOnly);
    page(eWeaponTweakPage_Baton).m_bMelee_FriendlyFire = c.bFriendlyFire;
    page(eWeaponTweakPage_Baton).m_bMelee_FriendlyFireOnly = c.bFriendlyFireOnly;
    m_poWeapon->vSetTeam(m_poOwner, static_cast<int>(c.weapon));
    CWeaponTestVictim* victim = makeVictim(CVector(1, 0, 1), 0.25f, c.victim);
    EXPECT_TRUE(m_poWeapon->bAttackOnce_Melee(m_poOwner));
    EXPECT_EQ(victim->m_vecAttackIds.size(), c.bHit ? 1u : 0u);
    victim->removeFromBsp();
    m_poGame->enableActor(victim, false);
  }
}

TEST_F(WeaponMelee, AfterTheFirstCombatCharacterEveryHitOfTheWindowIsEmpty) {
  page(eWeaponTweakPage_Baton).m_bMelee_ClearDamageAfterFirstHit = true;
  CWeaponTestFighter* first = makeFighter(CVector(0.5f, 0, 1));
  frames(1, true);
  ASSERT_EQ(first->m_vecStrengths.size(), 1u);
  EXPECT_EQ(first->m_vecStrengths[0], 10.0f);
  EXPECT_TRUE(m_poWeapon->bGetWeaponFlag(CWeaponBase::kFlagMeleeClearAfterHit));
  // Later victims of the same window, of any kind, arrive with no strength, but arrive.
  CWeaponTestFighter* second = makeFighter(CVector(-0.5f, 0, 1));
  CWeaponTestVictim* prop = makeVictim(CVector(0, 0.5f, 1));
  frames(3, true);
  EXPECT_EQ(first->m_vecStrengths.size(), 1u) << "the window remembers its combat characters too";
  ASSERT_EQ(second->m_vecStrengths.size(), 1u);
  EXPECT_EQ(second->m_vecStrengths[0], 0.0f);
  ASSERT_EQ(prop->m_vecStrengths.size(), 1u);
  EXPECT_EQ(prop->m_vecStrengths[0], 0.0f);
  // A new window starts with full strength; the owner's override can switch the rule off.
  frames(1, false);
  m_poWeapon->vOverrideSet_ClearDamageAfterFirstHit(m_poOwner, false);
  frames(2, true);
  ASSERT_EQ(second->m_vecStrengths.size(), 2u);
  EXPECT_EQ(first->m_vecStrengths.back(), 10.0f);
  EXPECT_EQ(second->m_vecStrengths.back(), 10.0f);
  EXPECT_FALSE(m_poWeapon->bGetWeaponFlag(CWeaponBase::kFlagMeleeClearAfterHit));
}

TEST_F(WeaponMelee, TheForcedTargetIsHurtEveryFrameOfTheWindow) {
  CWeaponTestVictim* target = makeVictim(CVector(20, 0, 0));
  m_poWeapon->vSetForcedDamageActor(nullptr, target);
  m_poWeapon->vOverrideSet_MeleeDamageMultiplier(m_poOwner, 0.5f);
  m_poWeapon->vOverrideSet_MeleeDamageTypeOverride(m_poOwner, eDamageFire);
  frames(3, true);
  ASSERT_EQ(target->m_vecAttackIds.size(), 3u);
  for (int32_t id : target->m_vecAttackIds) EXPECT_EQ(id, m_poWeapon->oGetWindowDamage().attackId);
  EXPECT_EQ(target->m_vecStrengths[0], 5.0f);
  EXPECT_EQ(m_poWeapon->oGetWindowDamage().damageType, eDamageFire);
  EXPECT_EQ(m_poWeapon->oGetWindowDamage().getWhoFired(), m_poOwner);
  EXPECT_EQ(m_poWeapon->oGetWindowDamage().getWeapon(), m_poWeapon);
}

TEST_F(WeaponMelee, AWindowWhoseOwnerOrModelIsGoneCloses) {
  frames(1, true);
  ASSERT_TRUE(m_poWeapon->bGetWeaponFlag(CWeaponBase::kFlagInMeleeRange));
  m_poOwner->m_bHasModel = false;
  m_poWeapon->process(kFrame);
  EXPECT_FALSE(m_poWeapon->bGetWeaponFlag(CWeaponBase::kFlagInMeleeRange));
  EXPECT_EQ(m_poWeapon->m_nMeleeEnds, 1);
  m_poOwner->m_bHasModel = true;
  m_poWeapon->process(kFrame);
  ASSERT_TRUE(m_poWeapon->bGetWeaponFlag(CWeaponBase::kFlagInMeleeRange));
  // The owner destroyed under an equipped weapon: the next frame closes the window.
  deleteActor(m_poOwner);
  m_poOwner = nullptr;
  CWeaponTestVictim* victim = makeVictim(CVector(1, 0, 1));
  m_poWeapon->process(kFrame);
  EXPECT_FALSE(m_poWeapon->bGetWeaponFlag(CWeaponBase::kFlagInMeleeRange));
  EXPECT_EQ(m_poWeapon->m_nMeleeEnds, 2);
  EXPECT_TRUE(victim->m_vecAttackIds.empty());
}

TEST_F(WeaponMelee, AOneFrameAttackIsTheOwnersAndNeedsAMeleePage) {
  CWeaponTestVictim* victim = makeVictim(CVector(1, 0, 1));
  CWeaponTestOwner* stranger = makeOwner("Stranger", CVector(9, 0, 0));
  const std::string text = warnings([&] { EXPECT_FALSE(m_poWeapon->bAttackOnce_Melee(stranger)); });
  EXPECT_NE(text.find("not owner"), std::string::npos) << text;
  EXPECT_TRUE(m_poWeapon->bAttackOnce_Melee(m_poOwner));
  ASSERT_EQ(victim->m_vecAttackIds.size(), 1u);
  EXPECT_EQ(victim->m_vecAttackIds[0], m_poWeapon->nGetAttackOnceId());
  page(eWeaponTweakPage_Baton).m_bMelee = false;
  EXPECT_FALSE(m_poWeapon->bAttackOnce_Melee(m_poOwner));
  EXPECT_EQ(victim->m_vecAttackIds.size(), 1u);
  // Without melee no window opens either.
  frames(2, true);
  EXPECT_FALSE(m_poWeapon->bGetWeaponFlag(CWeaponBase::kFlagInMeleeRange));
}

}  // namespace
