// The armoured enemy: the class pattern with its property and pages, the armour's hurt
// rules (immune standing, stunned only by an explosion while aware, flinching while
// stunned), the ricochet, the stun's length by difficulty, its weapons and the grenade's
// aim help, the grenade condition, the mortar, and the states it cannot be pushed in.
#include "game/enemies/TrumboltZododi.h"

#include "game/weapons/DisarmableGuns.h"
#include "game/weapons/GunKinds.h"
#include "game/weapons/ShotKinds.h"
#include "tests/game/enemies/HeavyEnemyFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The tests here work on an enemy already put into a chosen state. Those that check setup() itself
// build theirs through CreateFunc and addActorToList instead, so that they can change the effects
// on the disc or a property before set-up runs.
class TrumboltZododiTest : public CHeavyEnemyFixture {
 protected:
  CTrumboltZododi* armoured(EState eState = S_AI_IDLE, const CVector& at = CVector(0, 0, 0)) {
    return enemy<CTrumboltZododi>(eState, at);
  }
};

TEST_F(TrumboltZododiTest, TheArmouredEnemyIsACreatableClassWithHasMortarAndPagesOfItsOwn) {
  CEntityClassType& type = CTrumboltZododi::registryEntry();
  EXPECT_STREQ(type.getName(), "CTrumboltZododi");
  EXPECT_EQ(type.getParent(), &CAICharacter::registryEntry());
  EXPECT_NE(type.getFactory(), nullptr);
  EXPECT_EQ(type.getLatestVersion(), 1);
  // Counted against the parent's own number, so a property added to CAICharacter does not upset
  // this test; the one extra is the mortar flag looked up on the next line.
  EXPECT_EQ(type.getNumProperties(), CAICharacter::registryEntry().getNumProperties() + 1);
  EXPECT_NE(type.findPropertyByTag("m_bHasMortar"), nullptr);

  CTrumboltZododi* t = armoured();
  // The cast gives null if the enemy runs on any machine other than its own.
  EXPECT_NE(dynamic_cast<SM_Trumbolt*>(t->m_poSM), nullptr);
  EXPECT_STREQ(t->m_modelInstance.getModelName(), "characters\\enemies\\trumbolt_mench\\trumbolt_mench.dfm");
  EXPECT_TRUE(t->m_bHasMortar);
  EXPECT_EQ(t->m_nBrainSlotAtSetup, CAICharacter::kBrainPassive);
  for (int slot : {0, 1, 2}) EXPECT_NE(t->poGetBrain(slot), nullptr) << slot;
  EXPECT_EQ(t->m_eAwarenessTweakPage, 2);
  EXPECT_EQ(t->m_szVFX_Stun, nullptr) << "no stun stars";
  EXPECT_FALSE(t->m_bAwareWhenHurt);
  EXPECT_EQ(t->m_nAnimationLookupCount, 30);
  EXPECT_STREQ(t->m_modelInstance.szAnimation_GetByEnum(1), "spawn_01");
  EXPECT_STREQ(t->m_modelInstance.szAnimation_GetByEnum(98), "walk_forward_grenade");
  // The two lookups show both outcomes: a melee attack is answered by a differently named counter
  // animation, while the button attack comes back under the name it was asked for.
  EXPECT_STREQ(t->szGetAnimation_OtherSync("ATK_Melee_01"), "atk_counter_trumbolt_melee_01");
  EXPECT_STREQ(t->szGetAnimation_OtherSync("atk_trumboltbutton_01"), "atk_trumboltbutton_01");

  // The value is written by page name and read back through the getter, which ties the two
  // together. If both enemies read one page, the brute would show 777 as well.
  gGVars->set("Enemy_TrumboltZododi", "Health", 777.0f, false);
  EXPECT_FLOAT_EQ(t->fGetTweak_HealthMax(), 777.0f);
  EXPECT_NE(enemy<CBerserker>()->fGetTweak_HealthMax(), 777.0f) << "the brute's page is its own";
  // The thirty degrees checked here are the limit that the aim help test below relies on for its
  // 29 and 30 degree cases.
  CGlobalVariable* cheat = gGVars->findMember("Weapon_GunTrumboltGrenade", "CheatHeading");
  ASSERT_NE(cheat, nullptr);
  EXPECT_FLOAT_EQ(cheat->getValue(), 30.0f);
}

TEST_F(TrumboltZododiTest, StandingItTakesNothingAndOnlyAnExplosionStunsItWhileStunnedEveryHitIsAFlinch) {
  // Every case sends in 25 points, so 0 coming out means the whole hit was swallowed and 25 means
  // it passed unscaled. The rows differ in stun, brain and damage type: an explosion gives E_STUN
  // with brain 0 or 1 but no event with brain 2, while the stunned bullet row uses brain 2 to show
  // that awareness no longer counts once it is stunned.
  const struct {
    const char* szCase;
    bool bStunned;
    int nBrain;  // the active brain: 2 passive (acting awareness 0), 1 alert
    EDamageType eType;
    float fDamage;
    EEvent eEvent;
  } cases[] = {
      {"a punch", false, 1, eDamageHeavy, 0.0f, CAICharacter::kNoEvent},
      {"a stun hit", false, 1, eDamageStun, 0.0f, CAICharacter::kNoEvent},
      {"a bullet", false, 1, eDamageBullet, 0.0f, CAICharacter::kNoEvent},
      {"an explosion, aware", false, 1, eDamageExplosion, 0.0f, E_STUN},
      {"an explosion, fighting", false, 0, eDamageExplosion, 0.0f, E_STUN},
      {"an explosion, unaware", false, 2, eDamageExplosion, 0.0f, CAICharacter::kNoEvent},
      {"stunned, a punch", true, 1, eDamageHeavy, 25.0f, E_HURT},
      {"stunned, a bullet", true, 2, eDamageBullet, 25.0f, E_HURT},
      {"stunned, an explosion", true, 1, eDamageExplosion, 25.0f, E_HURT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // A new enemy for each row, so no state or brain carries over from the row before.
    CTrumboltZododi* t = armoured(c.bStunned ? S_STUNIDLE : S_AI_IDLE);
    t->vBrainSet(c.nBrain);
    const SAdjusted out = adjust(t, hit(c.eType, 25.0f));
    EXPECT_FLOAT_EQ(out.fDamage, c.fDamage);
    // The type must survive even when the damage is taken away.
    EXPECT_EQ(out.eType, c.eType);
    EXPECT_EQ(out.eEvent, c.eEvent);
  }
}

TEST_F(TrumboltZododiTest, AStunHitDuringAStunRestartsItsTimerOnlyOnARealHitAndHardCountsAsNormal) {
  gGVars->set("Enemy_TrumboltZododi", "Stun_Time", 4.0f, false);
  // The difficulty is shared by the whole game, so it is kept here and put back on the last line;
  // the EXPECT checks in between do not leave the function when they fail.
  const int nDifficulty = gPersistentData->nGetDifficulty();
  gPersistentData->setDifficulty(1);
  // The expected time is worked out from the tuned scalar rather than written down: with a scalar
  // of 0.5, for example, it would be 2 seconds.
  const float fNormal = 4.0f * gPersistentData->fGetTweak_Stun_Difficulty_Scalar(1);
  CTrumboltZododi* t = armoured(S_STUNIDLE);
  // Half a second is a marker. The two hits that must not restart the timer have to leave it
  // exactly there, and only the last one may replace it.
  t->m_fStunTimer = 0.5f;
  adjust(t, hit(eDamageStun, 10.0f), true);
  EXPECT_FLOAT_EQ(t->m_fStunTimer, 0.5f) << "a test query restarts nothing";
  adjust(t, hit(eDamageHeavy, 10.0f));
  EXPECT_FLOAT_EQ(t->m_fStunTimer, 0.5f) << "only a stun hit restarts it";
  adjust(t, hit(eDamageStun, 10.0f));
  EXPECT_FLOAT_EQ(t->m_fStunTimer, fNormal);
  gPersistentData->setDifficulty(2);
  EXPECT_FLOAT_EQ(t->fStunTime(), fNormal) << "hard is counted as normal";
  gPersistentData->setDifficulty(nDifficulty);
}

TEST_F(TrumboltZododiTest, BulletsRicochetOffItButTheAdvancedRiflesShotsKeepTheirOwnHit) {
  CTrumboltZododi* t = armoured();
  const struct {
    const char* szGun;
    bool bRicochet;
  } cases[] = {{"CLuger", true}, {"CMP40", true}, {"CAdvancedRifle", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szGun);
    CWeaponBase* gun = create(c.szGun);
    // The shot is a CLugerShot in all three rows, so the only thing that differs is the class of
    // the gun its m_hWeapon leads to.
    CLugerShot* shot = new CLugerShot;
    m_poGame->addActorToList(shot);
    shot->m_hWeapon = CEntityHandle<CActor>(gun);
    SDamageInfo damage = hit(eDamageBullet, 10.0f);
    // The shot reaches the damage code as the collision's partner; the ricochet is then set on
    // that shot as a side effect of adjusting the damage.
    damage.collisionNotify.m_partner.m_poActor = shot;
    const SAdjusted out = adjust(t, damage);
    EXPECT_FLOAT_EQ(out.fDamage, 0.0f);
    EXPECT_EQ(out.eEvent, CAICharacter::kNoEvent);
    // The damage is zero either way; only the impact effect tells the rows apart, and null means
    // that no override was put on the shot.
    if (c.bRicochet)
      EXPECT_STREQ(shot->m_szImpactVFXOverride, "Weapon\\Hits\\Bullet\\Ricochet.lxa");
    else
      EXPECT_EQ(shot->m_szImpactVFXOverride, nullptr);
  }
}

TEST_F(TrumboltZododiTest, ItIsArmedOnceWithTwoFistsAHeadButtOfReachFourAndTheGrenadeGun) {
  CTrumboltZododi* t = armoured();
  t->vWeaponSetup();
  const struct {
    int nSlot;
    const char* szClass;
    EWeaponLocation eLocation;
    const char* szBone;
    const char* szRange;
  } rows[] = {
      {0, "CMeleeTrumbolt", eWeaponLocation_LeftHand, "d_gun_roll", "punchL"},
      {1, "CMeleeTrumbolt", eWeaponLocation_RightHand, "d_r_hand", "punchR"},
      {2, "CMeleeTrumbolt", eWeaponLocation_Body, "d_head", "punchR"},
      {3, "CGunTrumboltGrenade", eWeaponLocation_LeftHand, "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.nSlot);
    // Asserted rather than expected, because the weapon in this slot is dereferenced just below.
    ASSERT_STREQ(weaponClass(t, r.nSlot), r.szClass);
    CWeaponBase* w = t->poGetWeapon(r.nSlot);
    EXPECT_EQ(w->eGetLocation(), r.eLocation);
    // EXPECT_STREQ tells null from an empty string, so a missing bone or range is turned into ""
    // to match the table.
    EXPECT_STREQ(w->szGetBone() ? w->szGetBone() : "", r.szBone);
    EXPECT_STREQ(w->szGetMeleeRange() ? w->szGetMeleeRange() : "", r.szRange);
  }
  // The grenade gun has no bone in the table; its place is given by this tag.
  EXPECT_STREQ(t->poGetWeapon(3)->szGetTag(), "muzzle");
  EXPECT_FLOAT_EQ(t->poGetWeapon(2)->fGetMeleeRadiusOverride(), 4.0f);
  EXPECT_STREQ(weaponClass(t, 4), "");
  t->m_bProcessed = true;
  // The slots are emptied first, otherwise slot 0 would still hold the fist from the first set-up
  // and the check would prove nothing.
  t->vWeaponDestroy();
  t->vWeaponSetup();
  EXPECT_STREQ(weaponClass(t, 0), "") << "after the first frame nothing is given again";
}

TEST_F(TrumboltZododiTest, TheGrenadeFliesStraightAtATargetWithinCheatHeadingOnEitherSide) {
  // The limit is exclusive: 29 degrees is helped and 30 is not. The negative angles check that the
  // offset is compared by size, whichever side the target is on.
  const struct {
    float fDegrees;  // the target off its facing
    bool bHelped;
  } cases[] = {{0.0f, true}, {20.0f, true}, {-20.0f, true}, {29.0f, true}, {30.0f, false}, {-45.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fDegrees);
    CTrumboltZododi* t = armoured(S_SHOOT);
    // The weapons must be given first, since the help is written onto the gun in slot 3.
    t->vWeaponSetup();
    const float a = c.fDegrees * kPi / 180.0f;
    // Heading 0 looks along +z, so sine goes to x and cosine to z: at 20 degrees the target stands
    // at about (6.84, 0, 18.79), and atan2(x, z) gives the angle back.
    CWeaponClassHolder* target = holder(CVector(20.0f * std::sin(a), 0.0f, 20.0f * std::cos(a)));
    t->m_hTargetActor = CEntityHandle<CActor>(target);
    t->vDetermineWeaponOverrides();
    const CVector aim = t->poGetWeapon(3)->vecGetShootDirectionOverride();
    if (c.bHelped) {
      EXPECT_NEAR(std::atan2(aim.x, aim.z), a, 0.05f);
      EXPECT_FLOAT_EQ(aim.y, 0.0f);
    } else {
      // A zero vector stands for no override.
      EXPECT_FLOAT_EQ(aim.lengthSq(), 0.0f);
    }
  }
  // Outside the shoot state no help is given.
  CTrumboltZododi* t = armoured(S_AI_IDLE);
  t->vWeaponSetup();
  // Straight ahead at the same distance, where the shoot state would get help, so the state alone
  // makes the difference.
  t->m_hTargetActor = CEntityHandle<CActor>(holder(CVector(0, 0, 20)));
  t->vDetermineWeaponOverrides();
  EXPECT_FLOAT_EQ(t->poGetWeapon(3)->vecGetShootDirectionOverride().lengthSq(), 0.0f);
}

TEST_F(TrumboltZododiTest, TheGrenadeConditionHoldsWhileAnyArmouredEnemyWalksItsGrenadeOrOneIsOut) {
  CTrumboltZododi* a = armoured();
  CTrumboltZododi* b = armoured();
  EXPECT_FALSE(CTrumboltZododi::bAIConditionGrenadeExists(nullptr, nullptr));
  // Animation 98 is "walk_forward_grenade", as the first test checks.
  b->bPlay(98);
  EXPECT_TRUE(CTrumboltZododi::bAIConditionGrenadeExists(nullptr, nullptr));
  EXPECT_TRUE(CTrumboltZododi::bAIConditionGrenadeExists(a, nullptr)) << "one's walk lets the other's signal fire";
  // Playing another animation ends the grenade walk, and the condition must drop with it.
  b->bPlay(77);
  EXPECT_FALSE(CTrumboltZododi::bAIConditionGrenadeExists(a, nullptr));
  // This grenade is tied to neither enemy and neither is walking with one now; its presence in the
  // game's actor list is enough.
  CTrumboltGrenade* grenade = new CTrumboltGrenade;
  m_poGame->addActorToList(grenade);
  EXPECT_TRUE(CTrumboltZododi::bAIConditionGrenadeExists(a, nullptr));
}

TEST_F(TrumboltZododiTest, TheMortarIsAnActionOfItsOwnThatEndsWithItsAnimation) {
  for (const char* szAction : {"Mortar", "MORTAR"}) {
    SCOPED_TRACE(szAction);
    CTrumboltZododi* t = armoured(S_AI);
    t->vSetUpAIAction(szAction);
    ASSERT_EQ(state(t), S_AI_MORTAR);
    EXPECT_TRUE(t->m_modelInstance.bAnimation_PlayingByEnum(92, 0));
    // The limit of 60 steps keeps a mortar that never ends from hanging the test; the check after
    // the loop then fails instead.
    for (int i = 0; i < 60 && state(t) == S_AI_MORTAR; ++i) step(t);
    EXPECT_NE(state(t), S_AI_MORTAR);
  }
  CTrumboltZododi* t = armoured(S_AI);
  t->vSetUpAIAction("TauntNoPath");
  EXPECT_EQ(state(t), S_AI_IDLE);
}

TEST_F(TrumboltZododiTest, DamageNeverKillsItItCannotBePushedWhileItFlinchesPunchesOrIsStunned) {
  CTrumboltZododi* t = armoured(S_HURT);
  t->m_fHealth = 0.0f;
  t->bProcessEvent(E_DONE, nullptr);
  EXPECT_FLOAT_EQ(t->m_fHealth, 1.0f) << "the control method gives the last point back";
  for (EEvent e : {E_DIE, E_KNOCKDOWN}) {
    CTrumboltZododi* s = armoured(S_AI_IDLE);
    s->bProcessEvent(e, nullptr);
    EXPECT_EQ(state(s), S_AI_IDLE) << e;
  }
  // Level 1 means it cannot be pushed and 0 that it can: shooting and stalking forward leave it
  // movable.
  const struct {
    EState eState;
    int nLevel;
  } levels[] = {{S_SHOOT, 0}, {S_HURT, 1}, {S_MELEE, 1}, {S_STUN, 1}, {S_AI_STALKFORWARD, 0}, {S_CINEMA, 1}};
  for (const auto& l : levels) {
    CTrumboltZododi* s = armoured(l.eState);
    EXPECT_EQ(s->eDetermineImmovableState(), l.nLevel) << l.eState;
  }
}

TEST_F(TrumboltZododiTest, ItDiesOnceAndItsSetUpNeedsItsEffectsBeforeAnythingIsBuilt) {
  CTrumboltZododi* t = armoured();
  t->vDead(false);
  EXPECT_TRUE(t->m_bKilled);
  // Five is a marker set after the first death, so a second call that touched the health would
  // show.
  t->m_fHealth = 5.0f;
  t->vDead(false);
  EXPECT_FLOAT_EQ(t->m_fHealth, 5.0f) << "a second death does nothing at all";

  // The rings effect is left out of this list on purpose, and the error must name it.
  writeOnlyEffects({"Weapon\\Status\\Rage\\Rage1.lxa", "Characters\\Trumbolt\\FlipLid_Glow.lxa",
                "Weapon\\Hits\\Bullet\\Ricochet.lxa"});
  CTrumboltZododi* u = static_cast<CTrumboltZododi*>(CTrumboltZododi::CreateFunc());
  m_poGame->addActorToList(u);
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(u->setup(error, warnings));
  EXPECT_NE(std::string(static_cast<const char*>(error)).find("TrumboltRings"), std::string::npos)
      << static_cast<const char*>(error);
  // Weapons and awareness are both still null, which fixes the order: the effects are checked
  // before either is made.
  EXPECT_EQ(u->poGetWeapon(0), nullptr) << "nothing was built";
  EXPECT_EQ(u->m_poAwareness, nullptr);
}

TEST_F(TrumboltZododiTest, SetUpShowsTheMortarOnlyOnAnEnemyPlacedWithOne) {
  for (bool bHasMortar : {true, false}) {
    SCOPED_TRACE(bHasMortar);
    CTrumboltZododi* t = static_cast<CTrumboltZododi*>(CTrumboltZododi::CreateFunc());
    m_poGame->addActorToList(t);
    // Set before setup(), which reads the flag when it shows or hides the part. Both values are
    // tried, so the part must be hidden without a mortar as well as shown with one.
    t->m_bHasMortar = bHasMortar;
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(t->setup(error, warnings)) << static_cast<const char*>(error);
    EXPECT_EQ(t->m_modelInstance.getPartStatus(t->m_modelInstance.findPartByName("part_mortar", nullptr)), bHasMortar);
    EXPECT_EQ(t->nGetActiveBrainSlot(), CAICharacter::kBrainPassive);
    EXPECT_NE(t->m_poAwareness, nullptr) << "it perceives on its own awareness page";
  }
}

}  // namespace
