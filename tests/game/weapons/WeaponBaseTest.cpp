// The weapon's life: tweak pages, creation through the recycler, names, equipping, the
// drop spin, the ground fade, the per-owner overrides, placement and drawing.
#include "core/math/MathUtil.h"
#include "anim/Skeleton.h"
#include "game/flow/SM.h"
#include "render/DisplayList.h"
#include "tests/game/weapons/WeaponFixture.h"

#include <cmath>

namespace {

// GoogleTest names a suite after its fixture class, so this empty subclass gives these tests a
// suite name of their own while CWeaponFixture supplies the set-up and helpers.
class WeaponBase : public CWeaponFixture {};

// One variable stands for each group: Melee_Radius for melee, the axis for shoot,
// Shoot_TurnTimeFinal for acceleration and Ground_FadeTime for drop. Comparing "was it found" with
// the expected bool checks absence as strictly as presence, so a page that registers a group too
// many fails as well.
TEST_F(WeaponBase, EachPageRegistersItsGroupsOnly) {
  // The five pages differ in their mix of groups: melee with shoot and drop, shoot with
  // acceleration, drop alone, melee alone, and melee with shoot. A mask bit tested wrongly in the
  // registration therefore shows up in at least one row.
  const struct {
    EWeaponTweakPage page;
    const char* name;
    bool bMelee, bShoot, bAccel, bDrop;
  } cases[] = {
      {eWeaponTweakPage_AdvancedRifle, "Weapon_AdvancedRifle", true, true, false, true},
      {eWeaponTweakPage_GunKolrath, "Weapon_GunKolrath", false, true, true, false},
      {eWeaponTweakPage_SyrelleGrenade, "Weapon_SyrelleGrenade", false, false, false, true},
      {eWeaponTweakPage_BerserkerEnragedFriendly, "Weapon_BerserkerEnragedFriendly", true, false, false, false},
      {eWeaponTweakPage_GunDrevlin, "Weapon_GunDrevlin", true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The page enum indexes the definition table directly, so an entry inserted in one and not in
    // the other would shift the names. This comparison catches that for the listed pages.
    EXPECT_STREQ(s_aoWeaponTweakPageDef[c.page].szTweakPage, c.name);
    EXPECT_EQ(gGVars->findMember(c.name, "Melee_Radius") != nullptr, c.bMelee);
    EXPECT_EQ(gGVars->findMember(c.name, "Shoot_Axis (+X,+Y,+Z,-X,-Y,-Z)") != nullptr, c.bShoot);
    EXPECT_EQ(gGVars->findMember(c.name, "Shoot_TurnTimeFinal") != nullptr, c.bAccel);
    EXPECT_EQ(gGVars->findMember(c.name, "Ground_FadeTime") != nullptr, c.bDrop);
    // Expected whatever the groups are, even on the grenade page that has drop alone.
    EXPECT_NE(gGVars->findMember(c.name, "Weaponizable"), nullptr);
    EXPECT_EQ(gGVars->findMember(c.name, "Melee_FriendlyFireOnly"), nullptr) << "never a tweak";
  }
  // The variables write the shared record, within their ranges.
  gGVars->set("Weapon_Baton", "Melee_Damage", 250.0f, false);
  // Variables are set as floats even where the field is an enum: 110.0f must arrive in the record
  // as the whole number 110.
  gGVars->set("Weapon_Baton", "Melee_DamageType", 110.0f, false);
  EXPECT_EQ(page(eWeaponTweakPage_Baton).m_fMelee_Damage, 250.0f);
  EXPECT_EQ(page(eWeaponTweakPage_Baton).m_eMelee_DamageType, 110);
  const CGlobalVariable* axis = gGVars->findMember("Weapon_MP40", "Shoot_Axis (+X,+Y,+Z,-X,-Y,-Z)");
  // Fatal, because the checks after it read through the pointer. The variable's name lists six
  // directions, which the range 0 to 5 covers with one whole number each.
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(axis->fMinimum, 0.0f);
  EXPECT_EQ(axis->fMaximum, 5.0f);
  EXPECT_TRUE(axis->isPersistent());
  // A page without the shoot group reads the shoot defaults.
  EXPECT_FALSE(page(eWeaponTweakPage_Baton).m_bShoot);
  EXPECT_EQ(page(eWeaponTweakPage_Baton).m_nShoot_MaxReflections, 5);
  EXPECT_EQ(page(eWeaponTweakPage_Baton).m_eShoot_DamageType, eDamageBullet);
}

// Plain TEST, without the fixture. EXPECT_DEATH runs its statement in a child process, so the test
// itself survives the stop and can go on to the next case.
TEST(WeaponTweakPages, ABadPageStopsTheRegistration) {
  const SWeaponTweakPageDef unnamed = {"", SWeaponTweakPageDef::kMelee};
  // 28 is the first index past the end and is passed with a good definition, so the index alone is
  // at fault. The expected text is a regular expression, hence the escaped parentheses around the
  // range.
  EXPECT_DEATH(CWeaponBase::vSetupTweakPage(28, s_aoWeaponTweakPageDef[0]), "nTweakPage 28 OOB \\(0-27\\)");
  EXPECT_DEATH(CWeaponBase::vSetupTweakPage(-1, s_aoWeaponTweakPageDef[0]), "nTweakPage -1 OOB");
  EXPECT_DEATH(CWeaponBase::vSetupTweakPage(3, unnamed), "szTweakPage NULL");
}

// The tweak record belongs to the page, not to the weapon. A setter called on one weapon changes
// what each weapon of that page reads, so tests that alter a record affect weapons made before and
// after.
TEST_F(WeaponBase, WeaponsOfAPageShareItsRecordAndABadPageIsRefused) {
  CTestWeapon* a = makeWeapon(m_poOwner);
  CTestWeapon* b = makeWeapon(m_poOwner);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);
  // Written through a and read through b. The flag on the MeleeEnraged page stays false, which
  // shows that the write reached the record of a's page and did not spill into that one.
  a->vSetFriendlyFireOnly(true);
  EXPECT_TRUE(b->poGetTweaks()->m_bMelee_FriendlyFireOnly);
  EXPECT_FALSE(page(eWeaponTweakPage_MeleeEnraged).m_bMelee_FriendlyFireOnly);
  // Both calls sit in one capture, so the text holds the two warnings together. The values are
  // just outside 0 to 27, one on each side.
  const std::string text = warnings([&] {
    a->vSetTweakPage(static_cast<EWeaponTweakPage>(28));
    a->vSetTweakPage(static_cast<EWeaponTweakPage>(-1));
  });
  EXPECT_NE(text.find("CWeaponBase::vSetTweakPage: eTweakPage 28 OOB (0-27)"), std::string::npos) << text;
  EXPECT_NE(text.find("eTweakPage -1 OOB"), std::string::npos) << text;
  // A refused page leaves the old one in place, so the weapon still has a valid record to read
  // after the bad call.
  EXPECT_EQ(a->eGetTweakPage(), eWeaponTweakPage_Baton);
}

// The first weapon is given overrides, a team, an opacity and a forced target, then destroyed and
// asked for again under another owner. Any value that the set-up forgets to reset would leak from
// one owner to the next, so the checks on the second weapon go through them one by one.
TEST_F(WeaponBase, ARecycledWeaponComesBackFreshBeforeANewOneIsMade) {
  // The owner carries a team bit and a bit that is no team. nGetTeam must give back TeamB alone,
  // so the weapon's team is the owner's flags cut down to the team bits.
  m_poOwner->vSetGameActorFlag(c_mGameActorFlag_TeamB | c_mGameActorFlag_Targetable, true);
  CTestWeapon* first = makeWeapon(m_poOwner, "grip", nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->getActorFlags() & CActorBase::kFlagDynamic);
  EXPECT_TRUE(first->isEnabled());
  EXPECT_EQ(first->poGetOwner(), m_poOwner);
  EXPECT_EQ(first->getGameActorFlags() & c_mGameActorFlag_AllTeams, c_mGameActorFlag_TeamB);
  EXPECT_EQ(first->nGetTeam(), c_mGameActorFlag_TeamB);
  EXPECT_STREQ(first->szGetTag(), "grip");
  EXPECT_STREQ(first->szGetMeleeRange(), "strike");
  // Whatever the first owner did to it...
  first->vOverrideSet_MeleeRadius(m_poOwner, 4.0f);
  first->vOverrideSet_MeleeDamageMultiplier(m_poOwner, 3.0f);
  first->vOverrideSet_Team(m_poOwner, c_mGameActorFlag_TeamA);
  first->vSetOpacity(m_poOwner, 0.25f);
  CWeaponTestVictim* target = makeVictim(CVector(5, 0, 0));
  first->vSetForcedDamageActor(m_poOwner, target);
  first->vDestroy(m_poOwner);
  // vDestroy does not delete the weapon: the pointer stays readable, and the weapon is disabled
  // and has no owner. The later checks on the same address depend on this.
  EXPECT_TRUE(first->isDisabled());
  EXPECT_EQ(first->poGetOwner(), nullptr);
  // Counted after the victim was made and the weapon parked, so those two do not disturb the sum:
  // the new owner adds one and the reused weapon adds one, hence listed + 2.
  const int listed = m_poGame->getActorCount();
  // ...is gone when the recycler hands it to a new owner on no team.
  CWeaponTestOwner* other = makeOwner("Other", CVector(3, 0, 0));
  // 64 characters is one more than the longest name that fits, which is 63.
  const std::string longName(64, 'x');
  CTestWeapon* second = nullptr;
  const std::string text = warnings([&] { second = makeWeapon(other, longName.c_str(), nullptr); });
  // Compares addresses: the same object has to come back, not just an equal one.
  EXPECT_EQ(second, first) << "taken from the recycler";
  EXPECT_EQ(m_poGame->getActorCount(), listed + 2) << "the new owner and the weapon back in the list";
  EXPECT_TRUE(second->isEnabled());
  EXPECT_EQ(second->poGetOwner(), other);
  EXPECT_EQ(second->fGetOpacity(), 1.0f);
  EXPECT_EQ(second->fGetMeleeRadiusOverride(), 0.0f);
  EXPECT_EQ(second->fGetMeleeDamageMultiplier(), 1.0f);
  // The new owner has no team bits, so neither the TeamB copied from the first owner nor the TeamA
  // override may remain.
  EXPECT_EQ(second->getGameActorFlags() & c_mGameActorFlag_AllTeams, 0u);
  EXPECT_EQ(second->nGetWeaponFlags(), 0);
  // The stale tag is not kept: a name too long stores "" with a warning.
  EXPECT_STREQ(second->szGetTag(), "");
  EXPECT_NE(text.find("tag name of 64 characters too long"), std::string::npos) << text;
  // A name of 63 characters fits; a null name stores "".
  CTestWeapon* third = makeWeapon(other, std::string(63, 'y').c_str(), nullptr);
  // Compares the whole string, so a name cut short by one character to make room for the
  // terminator would fail here.
  EXPECT_EQ(std::string(third->szGetTag()), std::string(63, 'y'));
  EXPECT_STREQ(third->szGetBone(), "");
}

// Three refusals are tried: no owner, a class name that is not registered, and a registered class
// that is not a weapon. Each gives null and a warning. An unknown bone is milder: the weapon is
// still made, with its bone name left blank.
TEST_F(WeaponBase, CreationRefusesWhatItCannotMakeAndDropsUnknownBones) {
  std::string text = warnings([&] {
    EXPECT_EQ(CWeaponBase::poCreate(nullptr, "CTestWeapon", eWeaponLocation_None, nullptr, nullptr, nullptr, nullptr),
              nullptr);
  });
  EXPECT_NE(text.find("CWeaponBase::poCreate: poOwner NULL"), std::string::npos) << text;
  // The two refusals share one capture, so the searches that follow look for both messages in the
  // same text.
  text = warnings([&] {
    EXPECT_EQ(CWeaponBase::poCreate(m_poOwner, "CNoSuchWeapon", eWeaponLocation_None, nullptr, nullptr, nullptr,
                                    nullptr),
              nullptr);
    EXPECT_EQ(CWeaponBase::poCreate(m_poOwner, "CWeaponTestVictim", eWeaponLocation_None, nullptr, nullptr, nullptr,
                                    nullptr),
              nullptr);
  });
  EXPECT_NE(text.find("CWeaponBase::poCreate:: "), std::string::npos) << text;
  EXPECT_NE(text.find("Can't set up actor.  CWeaponTestVictim is not a weapon class"), std::string::npos) << text;
  // The warning ends with the class asked for and the owner's name, which tells whoever reads the
  // log which actor's data to look at.
  EXPECT_NE(text.find(std::string("(weapon CWeaponTestVictim of ") + m_poOwner->getName() + ")"), std::string::npos)
      << text;
  // The figure has an arm but no tail: the bone the skeleton lacks is dropped.
  CTestWeapon* arm = makeWeapon(m_poOwner, nullptr, "arm");
  CTestWeapon* tail = makeWeapon(m_poOwner, nullptr, "tail");
  EXPECT_STREQ(arm->szGetBone(), "arm");
  EXPECT_STREQ(tail->szGetBone(), "");
}

// Creation does not equip. The state machine sits in S_INVALID until the first process call, so
// code that needs an equipped weapon has to let one frame pass or, as with bDrop, call something
// that equips it first.
TEST_F(WeaponBase, AWeaponEquipsOnItsFirstFrameAndOnlyForItsOwner) {
  CTestWeapon* weapon = makeWeapon(m_poOwner);
  ASSERT_EQ(weapon->poGetSM()->m_eCurrentState, S_INVALID);
  weapon->process(1.0f / 30.0f);
  EXPECT_EQ(weapon->poGetSM()->m_eCurrentState, S_EQUIP);
  // A weapon whose owner is gone cannot equip: it asks to drop, which is refused too.
  CTestWeapon* orphan = makeWeapon(m_poOwner);
  // Disabling clears the owner and enabling does not restore it, which leaves a weapon that is
  // processed but belongs to nobody.
  orphan->onEnabled(false);
  orphan->onEnabled(true);
  const std::string text = warnings([&] { orphan->process(1.0f / 30.0f); });
  // The state stays S_START: it could not go on to S_EQUIP, and the drop it asked for needs an
  // owner to validate, so S_DROP is not reached either.
  EXPECT_EQ(orphan->poGetSM()->m_eCurrentState, S_START);
  EXPECT_NE(text.find("CWeaponBase::bValidateOwner: poOwner NULL"), std::string::npos) << text;
}

// The spin comes from the shared random number, so both the number of draws and their order are
// part of the behaviour. An extra draw would change each random result that follows it.
TEST_F(WeaponBase, TheDropSpinsWithSixDrawsInOrder) {
  CTestWeapon* weapon = makeWeapon(m_poOwner);
  CWeaponBase::STweaks& tweaks = page(eWeaponTweakPage_Baton);
  tweaks.m_fDrop_AngularSpeedMin = 100.0f;
  tweaks.m_fDrop_AngularSpeedVariance = 50.0f;
  gRandomNumber = 20261214u;
  uint32_t draws[6];
  uint32_t seed = gRandomNumber;
  // Works out the next six values in advance with the generator's own step. The unsigned product
  // may wrap, which does no harm because the mask keeps the low 31 bits. The chained assignment
  // stores each value and also carries it on as the next seed.
  for (uint32_t& d : draws) d = seed = (seed * 1103515245u + 12345u) & 0x7FFFFFFFu;
  // Someone who does not own the weapon cannot drop it, but the attempt still moves a fresh weapon
  // on to S_EQUIP before it is refused.
  const std::string text = warnings([&] { EXPECT_FALSE(weapon->bDrop(makeOwner("Thief", CVector(9, 0, 0)), CVector(0, 0, 0))); });
  EXPECT_NE(text.find("not owner"), std::string::npos) << text;
  EXPECT_EQ(weapon->poGetSM()->m_eCurrentState, S_EQUIP) << "a drop of a fresh weapon first equips it";
  // Seeded again, so that whatever the refused attempt and the making of the thief may have drawn
  // does not count, and the real drop starts at draws[0].
  gRandomNumber = 20261214u;
  ASSERT_TRUE(weapon->bDrop(m_poOwner, CVector(1, 2, 3)));
  EXPECT_EQ(weapon->poGetSM()->m_eCurrentState, S_DROP);
  EXPECT_EQ(weapon->poGetOwner(), nullptr);
  ASSERT_NE(weapon->poGetBody(), nullptr);
  ASSERT_NE(weapon->poGetGeom(), nullptr);
  const float* v = BodyGetLinearVel(weapon->poGetBody());
  EXPECT_EQ(CVector(v[0], v[1], v[2]), CVector(1, 2, 3));
  // The small factor is 2 to the power -31, which maps a 31-bit draw to the range 0 to 1. The
  // speed is the minimum plus that share of the variance, in degrees, then turned into radians. A
  // draw of 2^30 gives 0.5, so 100 + 25 = 125 degrees, about 2.18 radians per second.
  auto magnitude = [](uint32_t r) { return (100.0f + 50.0f * (static_cast<float>(r) * 4.656612873077393e-10f)) * 0.01745329238f; };
  // Magnitudes are drawn for z, y, x and signs then for x, y, z, so the x axis pairs draws 2 and
  // 3, y pairs 1 and 4, and z pairs 0 and 5. An odd sign draw means negative. This seed is even
  // and each step flips the lowest bit, so draws 3, 4 and 5 are even, odd, even: x and z turn
  // positive, y negative.
  const float expected[3] = {(draws[3] & 1u) ? -magnitude(draws[2]) : magnitude(draws[2]),
                             (draws[4] & 1u) ? -magnitude(draws[1]) : magnitude(draws[1]),
                             (draws[5] & 1u) ? -magnitude(draws[0]) : magnitude(draws[0])};
  const float* w = BodyGetAngularVel(weapon->poGetBody());
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(w[i], expected[i], 1e-5f) << "axis " << i;
    // The two conversion factors are rounded a little down and a little up, so that a speed right
    // at 100 or 150 degrees does not fail through float rounding.
    EXPECT_GE(std::fabs(w[i]), 100.0f * 0.01745329f);
    EXPECT_LE(std::fabs(w[i]), 150.0f * 0.01745330f);
  }
  EXPECT_EQ(gRandomNumber, draws[5]) << "exactly six draws";
  // Dropped once: a second drop is refused.
  EXPECT_FALSE(weapon->bDrop(m_poOwner, CVector(0, 0, 0)));
}

// Time on the ground first counts up to the minimum at full opacity, then opacity falls evenly to
// zero over the fade time. When the fade ends, the weapon is released.
TEST_F(WeaponBase, AtRestOnTheGroundItFadesAndGoesBackToTheRecycler) {
  // With minimum 1 and fade 0.5, the frames end at 0.5, 1.0, 1.25 and 1.5 seconds: full, still
  // full, half faded, released. A fade of 0 releases at 1.0 without a fading frame. With minimum 0
  // the fade starts at once: 0.25 s leaves 0.75, and 0.75 s leaves 0.25. The steps are exact in
  // binary, so their sums meet the limits without rounding.
  const struct {
    float fMin, fFade;
    std::vector<float> steps;       // ground frames
    std::vector<float> opacities;   // after each; -1: released
  } cases[] = {
      {1.0f, 0.5f, {0.5f, 0.5f, 0.25f, 0.25f}, {1.0f, 1.0f, 0.5f, -1.0f}},
      {1.0f, 0.0f, {0.5f, 0.5f}, {1.0f, -1.0f}},
      {0.0f, 1.0f, {0.25f, 0.5f, 0.25f}, {0.75f, 0.25f, -1.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "min " << c.fMin << " fade " << c.fFade);
    page(eWeaponTweakPage_Baton).m_fGround_MinTime = c.fMin;
    page(eWeaponTweakPage_Baton).m_fGround_FadeTime = c.fFade;
    CTestWeapon* weapon = makeWeapon(m_poOwner);
    weapon->setDropShape(1);
    ASSERT_TRUE(weapon->bDrop(m_poOwner, CVector(0, 0, 0)));
    weapon->process(0.1f);  // at rest: to the ground
    ASSERT_EQ(weapon->poGetSM()->m_eCurrentState, S_GROUND);
    // Body and geometry are given up on reaching the ground, so the fade runs on a weapon that no
    // longer takes part in the physics.
    EXPECT_EQ(weapon->poGetBody(), nullptr);
    EXPECT_EQ(weapon->poGetGeom(), nullptr);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      weapon->process(c.steps[i]);
      if (c.opacities[i] < 0.0f) {
        EXPECT_TRUE(weapon->isDisabled()) << "frame " << i;
        // Calling makeWeapon here takes the weapon out of the recycler again, so the check also
        // puts it back into use.
        EXPECT_EQ(weapon, makeWeapon(m_poOwner)) << "parked for the next owner";
        break;
      }
      EXPECT_FLOAT_EQ(weapon->fGetOpacity(), c.opacities[i]) << "frame " << i;
    }
  }
}

// Each setter takes the caller and compares it with the owner before it changes anything. A
// stranger and a null caller are refused with different warnings, and the values checked
// afterwards must still be the defaults.
TEST_F(WeaponBase, OnlyTheOwnerSetsOverridesAndClearingKeepsTheRadius) {
  CTestWeapon* weapon = makeWeapon(m_poOwner);
  CWeaponTestOwner* stranger = makeOwner("Stranger", CVector(9, 0, 0));
  const std::string text = warnings([&] {
    weapon->vOverrideSet_MeleeRadius(stranger, 5.0f);
    weapon->vOverrideSet_MeleeDamageMultiplier(stranger, 5.0f);
    weapon->vOverrideSet_MeleeDamageTypeOverride(nullptr, eDamageFire);
    weapon->vOverrideSet_Team(stranger, c_mGameActorFlag_TeamA);
    weapon->vSetOpacity(stranger, 0.0f);
  });
  EXPECT_NE(text.find("CWeaponBase::bValidateOwner: not owner"), std::string::npos) << text;
  EXPECT_NE(text.find("CWeaponBase::bValidateOwner: poOwner NULL"), std::string::npos) << text;
  EXPECT_EQ(weapon->fGetMeleeRadiusOverride(), 0.0f);
  EXPECT_EQ(weapon->fGetMeleeDamageMultiplier(), 1.0f);
  EXPECT_EQ(weapon->eGetMeleeDamageTypeOverride(), eDamageNone);
  EXPECT_EQ(weapon->getGameActorFlags() & c_mGameActorFlag_AllTeams, 0u);
  EXPECT_EQ(weapon->fGetOpacity(), 1.0f);

  // The extra Secret bit is not a team, and nGetTeam leaves it out. This call sets the weapon's
  // own team, the one that returns when the overrides are cleared.
  weapon->vSetTeam(m_poOwner, c_mGameActorFlag_TeamB | c_mGameActorFlag_Secret);
  EXPECT_EQ(weapon->nGetTeam(), c_mGameActorFlag_TeamB);
  weapon->vOverrideSet_MeleeRadius(m_poOwner, 2.5f);
  weapon->vOverrideSet_MeleeDamageTypeOverride(m_poOwner, eDamageFire);
  // The direction is stored at unit length: (0, 0, 4) is read back as (0, 0, 1).
  weapon->vOverrideSet_ShootDirection(m_poOwner, CVector(0, 0, 4));
  weapon->vOverrideSet_ClearDamageAfterFirstHit(m_poOwner, true);
  // The override replaces the team bits rather than adding to them, so TeamB gives way to TeamA.
  // The ShieldTarget bit is passed along to show later that clearing touches the team bits and
  // leaves this one set.
  weapon->vOverrideSet_Team(m_poOwner, c_mGameActorFlag_TeamA | c_mGameActorFlag_ShieldTarget);
  weapon->vOverrideSet_MeleeHitVFX(m_poOwner, "fx\\spark.lxa");
  // A negative multiplier is raised to 0 with a warning, so a hit can be made harmless but cannot
  // turn into healing.
  const std::string negative = warnings([&] { weapon->vOverrideSet_MeleeDamageMultiplier(m_poOwner, -2.0f); });
  EXPECT_NE(negative.find("fMultiplier OOB"), std::string::npos) << negative;
  EXPECT_EQ(weapon->fGetMeleeDamageMultiplier(), 0.0f);
  EXPECT_EQ(weapon->vecGetShootDirectionOverride(), CVector(0, 0, 1));
  EXPECT_TRUE(weapon->bGetWeaponFlag(CWeaponBase::kFlagShootDirection | CWeaponBase::kFlagClearOverrideSet |
                                     CWeaponBase::kFlagClearOverrideValue));
  EXPECT_EQ(weapon->getGameActorFlags() & c_mGameActorFlag_AllTeams, c_mGameActorFlag_TeamA);
  EXPECT_EQ(weapon->fGetMeleeRadius(), 2.5f);

  // Clearing returns the damage type, multiplier, effect and weapon flags to their defaults and
  // the team to the one given by vSetTeam. The melee radius is the exception.
  weapon->vClearOverrides(m_poOwner);
  EXPECT_EQ(weapon->fGetMeleeRadius(), 2.5f) << "the radius lasts until the next set-up";
  EXPECT_EQ(weapon->eGetMeleeDamageTypeOverride(), eDamageNone);
  EXPECT_EQ(weapon->fGetMeleeDamageMultiplier(), 1.0f);
  EXPECT_EQ(weapon->szGetVFXImpactOverride(), nullptr);
  EXPECT_EQ(weapon->nGetWeaponFlags(), 0);
  EXPECT_EQ(weapon->getGameActorFlags() & c_mGameActorFlag_AllTeams, c_mGameActorFlag_TeamB);
  EXPECT_TRUE(weapon->getGameActorFlags() & c_mGameActorFlag_ShieldTarget) << "other bits stay";
  // A zero direction stays zero; a radius of 0 or below is no override.
  weapon->vOverrideSet_ShootDirection(m_poOwner, CVector(0, 0, 0));
  EXPECT_EQ(weapon->vecGetShootDirectionOverride(), CVector(0, 0, 0));
  weapon->vOverrideSet_MeleeRadius(m_poOwner, -1.0f);
  // A radius of -1 counts as no override, so the value read is the page's own again. This is also
  // the way to undo the 2.5 that clearing left in place.
  EXPECT_EQ(weapon->fGetMeleeRadius(), page(eWeaponTweakPage_Baton).m_fMelee_Radius);
}

}  // namespace

namespace {

class WeaponPlacement : public CWeaponFixture {};

// Three weapons cover the order of choice: one with no place of its own to sit, one whose tag is
// missing but whose bone exists, and one with both, where the tag must win over the bone.
TEST_F(WeaponPlacement, TheWeaponSitsOnItsTagElseItsBoneElseStaysPut) {
  const CVector home(5, 0, 0);
  CTestWeapon* loose = makeWeapon(m_poOwner);
  loose->setPosEulerAngles(&home, nullptr);
  CTestWeapon* onBone = makeWeapon(m_poOwner, "nosuch", "arm");
  CTestWeapon* onTag = makeWeapon(m_poOwner, "sync", "arm");
  ASSERT_TRUE(m_poOwner->m_oModel.bAnimation_PlayByName("throw", 0, true, 0.0f, 0.0f));
  // The test steps the weapons and not their owner, so the points read from the owner's model
  // afterwards belong to the pose the weapons were placed by.
  for (CTestWeapon* weapon : {loose, onBone, onTag}) weapon->process(1.0f / 30.0f);
  EXPECT_EQ(loose->getWorldPosition(), home);
  const int arm = m_poOwner->m_oModel.getSkeletonPtr()->findBoneByName("arm");
  // Works out the expected point separately from the weapon: the bone's transform, carried into
  // the world by the owner's position and orientation, reduced to its translation.
  const CVector armPoint = m_poOwner->m_oModel
                               .getCanonicalToWorldTransform(arm, m_poOwner->getWorldPosition(),
                                                             m_poOwner->getOrientationMatrix())
                               .extractTrans();
  EXPECT_EQ(onBone->getWorldPosition(), armPoint) << "a tag the model lacks falls back to the bone";
  CVector tag;
  ASSERT_TRUE(m_poOwner->m_oModel.bTag_GetWorldPos("sync", tag));
  EXPECT_EQ(onTag->getWorldPosition(), tag);
  // Only the owner moves it there.
  const std::string text = warnings([&] { onTag->vMoveToBonePosition(nullptr); });
  EXPECT_NE(text.find("poOwner NULL"), std::string::npos) << text;
}

// The same weapon is drawn twice into one list, first opaque and then at half opacity, so the two
// nodes differ by the opacity alone: flag 0x2 and the chained callback appear on the second.
TEST_F(WeaponPlacement, BelowFullOpacityItDrawsTransparentThroughTheChain) {
  CTestWeapon* weapon = makeWeapon(m_poOwner);
  CGameModelInstance* model = weapon->poGetGameModelInstance();
  model->setModelName("figure.bfm");
  DynamicString error;
  CStrList warningList;
  // The model is set up by hand, since the test needs something to draw. If that fails, the
  // loader's error text is printed and the test stops.
  ASSERT_TRUE(model->setup(weapon, error, warningList)) << static_cast<const char*>(error);
  CDisplayList list;
  CDisplayListNode* opaque = weapon->addToDisplayList(list);
  ASSERT_NE(opaque, nullptr);
  EXPECT_EQ(opaque->m_nFlags & 0x2, 0);
  EXPECT_NE(opaque->m_pfnCallback, &CBCCharacter::vChainDataCallBack);
  // Remembered after the opaque draw, so the later comparison shows that the faded draw took
  // further space from the list's user data to pass along its chain.
  const int used = list.m_nUserDataUsed;
  weapon->vSetOpacity(m_poOwner, 0.5f);
  CDisplayListNode* faded = weapon->addToDisplayList(list);
  ASSERT_NE(faded, nullptr);
  EXPECT_NE(faded->m_nFlags & 0x2, 0);
  EXPECT_EQ(faded->m_pfnCallback, &CBCCharacter::vChainDataCallBack);
  EXPECT_GT(list.m_nUserDataUsed, used);
  // Opacity is held to at most 1, so 7 is stored as full opacity.
  weapon->vSetOpacity(m_poOwner, 7.0f);
  EXPECT_EQ(weapon->fGetOpacity(), 1.0f);
}

}  // namespace
