// The weapon classes: what each class sets up differently (its page, its model, the shot
// class it caches, its hit effect and sound, the owner's animation set), the guns the
// shield can disarm, the jet-boot boss's shot variance, the sonic cannon's auto-target
// cone, the submarine's targetable missiles and the disc boss's thrown grenade.
#include "core/math/MathUtil.h"
#include "game/enemies/MorthaneSubPart.h"
#include "game/hero/Harvik.h"
#include "tests/TestPaths.h"
#include "tests/game/weapons/WeaponClassFixture.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Reads the names a weapon class chose, which only the class itself sets.
class CWeaponClassPeek : public CWeaponBase {
 public:
  // Naming the member through this derived class satisfies protected access, while the member
  // pointer still has the base's type, so it applies to any CWeaponBase without a cast. The weapon
  // passed in need not be a CWeaponClassPeek.
  static const char* impact(const CWeaponBase& w) { return w.*(&CWeaponClassPeek::m_szVFXImpact); }
  static const char* sound(const CWeaponBase& w) { return w.*(&CWeaponClassPeek::m_szSndHit); }
  static const char* shot(const CWeaponBase& w) { return w.*(&CWeaponClassPeek::m_szShotClass); }
  static const char* muzzleFlash(const CWeaponBase& w) { return w.*(&CWeaponClassPeek::m_szVFXMuzzleFlash); }
  // Returns a reference, unlike the readers above, because the grenade test both raises the flag
  // in place of the physics and checks that the drop step lowered it again.
  static bool& contact(CWeaponBase& w) { return w.*(&CWeaponClassPeek::m_bContact); }
};

const char* const kFlash = "Hits\\ImpactFlash\\ImpactFlash.lxa";

// One expected set-up for each class. An empty string and nullptr are different expectations here:
// EXPECT_STREQ matches nullptr with nullptr alone, so a null entry says the weapon's own pointer
// is null, not that its name is empty.
struct SWeaponClassRow {
  const char* szClass;
  EWeaponTweakPage ePage;
  // Must not be null, since the test reads its first character to decide whether a loaded model is
  // expected.
  const char* szModel;  // "" for none
  // nullptr also skips the look into the recycler for a parked shot.
  const char* szShot;
  const char* szImpact;
  const char* szSound;
  int nAnimationSet;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the row type's
// namespace. Without it a failing case would be shown as raw bytes instead of its class name.
void PrintTo(const SWeaponClassRow& row, std::ostream* os) { *os << row.szClass; }

const SWeaponClassRow kWeaponClassRows[] = {
    {"CAdvancedRifle", eWeaponTweakPage_AdvancedRifle, "Weapons\\adv_ranged_rifle\\adv_ranged_rifle.dfm",
     "CAdvancedRifleShot", kFlash, "Play_Punch", 2},
    {"CAssassinSword", eWeaponTweakPage_AssassinSword, "", nullptr, kFlash, "Play_Skorva_Sword_Hit", 0},
    {"CBaton", eWeaponTweakPage_Baton, "", nullptr, "Characters\\Baton\\Hit1.lxa", "Play_Punch", 0},
    {"CGaussRifle", eWeaponTweakPage_GaussRifle, "Weapons\\gauss_rifle\\gauss_rifle.dfm", "CGaussRifleShot", nullptr,
     nullptr, 0},
    {"CGunKolrath", eWeaponTweakPage_GunKolrath, "", "CShotKolrath", nullptr, nullptr, 0},
    {"CGunSyrelle", eWeaponTweakPage_GunSyrelle, "", "CGunSyrelleShot", nullptr, nullptr, 0},
    {"CGunTrumboltGrenade", eWeaponTweakPage_GunTrumboltGrenade, "", "CTrumboltGrenade", nullptr, nullptr, 0},
    {"CGunMorthaneSub", eWeaponTweakPage_GunMorthaneSub, "", "CGunMorthaneSubShot", nullptr, nullptr, 0},
    {"CGunSonicCannon", eWeaponTweakPage_GunSonicCannon, "Weapons\\canon\\canon.dfm", "CGunSonicCannonShot", nullptr,
     nullptr, 0},
    {"CGunDrevlin", eWeaponTweakPage_GunDrevlin, "", "CGunDrevlinShot", nullptr, nullptr, 0},
    // The pistol has no page of its own: it reads the advanced rifle's.
    {"CLuger", eWeaponTweakPage_AdvancedRifle, "Weapons\\luger\\luger.dfm", "CLugerShot", kFlash, "Play_Punch", 1},
    {"CMeleeBerserker", eWeaponTweakPage_MeleeBerserker, "", nullptr, kFlash, "Play_Punch", 0},
    {"CMeleeHarvik", eWeaponTweakPage_MeleeHarvik, "", nullptr, kFlash, "Play_Punch", 0},
    {"CMeleeHarvikFoot", eWeaponTweakPage_MeleeHarvikFoot, "", nullptr, kFlash, "Play_Kick", 0},
    {"CMeleeTrumbolt", eWeaponTweakPage_MeleeTrumbolt, "", nullptr, kFlash, "Play_Punch", 0},
    {"CMeleeDirerEreduze", eWeaponTweakPage_MeleeDirerEreduze, "", nullptr, kFlash, "Play_Punch", 0},
    {"CMeleeStrongGrunt", eWeaponTweakPage_MeleeStrongGrunt, "", nullptr, kFlash, "Play_Punch", 0},
    {"CMeleeStrongEnraged", eWeaponTweakPage_MeleeStrongEnraged, "", nullptr, kFlash, "Play_Punch", 0},
    {"CMeleeDrevlin", eWeaponTweakPage_MeleeDrevlin, "", nullptr, kFlash, "Play_Punch", 0},
    {"CMeleeThrowBody", eWeaponTweakPage_MeleeThrowBody, "", nullptr, kFlash, "Play_Kick", 0},
    {"CMeleeVexlerBot", eWeaponTweakPage_MeleeVexlerBot, "", nullptr, kFlash, "Play_Punch", 0},
    {"CMeleeVexlerMecha", eWeaponTweakPage_MeleeVexlerMecha, "", nullptr, kFlash, "Play_Punch", 0},
    {"CMP40", eWeaponTweakPage_MP40, "Weapons\\mp40\\mp40.dfm", "CMP40Shot", kFlash, "Play_Punch", 2},
    {"CThompson", eWeaponTweakPage_Thompson, "Weapons\\tommy_gun\\tommy_gun.dfm", nullptr, nullptr, nullptr, 0},
    {"CMeleeEnraged", eWeaponTweakPage_MeleeEnraged, "", nullptr, kFlash, "Play_Punch", 0},
    {"CMeleeEnragedFriendly", eWeaponTweakPage_MeleeEnragedFriendly, "", nullptr, kFlash, "Play_Punch", 0},
    {"CBerserkerEnraged", eWeaponTweakPage_BerserkerEnraged, "", nullptr, kFlash, "Play_Punch", 0},
    {"CBerserkerEnragedFriendly", eWeaponTweakPage_BerserkerEnragedFriendly, "", nullptr, kFlash, "Play_Punch", 0},
};

// The parameter interface is mixed in beside the shared fixture, so the plain TEST_F cases can use
// the same fixture without taking a parameter.
class WeaponClassTable : public CWeaponClassFixture, public ::testing::WithParamInterface<SWeaponClassRow> {};

TEST_P(WeaponClassTable, CreatedByNameWithItsPageModelShotAndHit) {
  const SWeaponClassRow& row = GetParam();
  CWeaponBase* weapon = create(row.szClass);
  ASSERT_NE(weapon, nullptr);
  EXPECT_STREQ(weapon->getClassType()->getName(), row.szClass);
  // Compares registry entries by address, so a class registered under some intermediate weapon
  // class would fail here.
  EXPECT_EQ(weapon->getClassType()->getParent(), &CWeaponBase::registryEntry());
  EXPECT_EQ(weapon->getClassType()->getFileVersion(), 1);
  EXPECT_EQ(weapon->eGetTweakPage(), row.ePage);
  EXPECT_STREQ(weapon->poGetGameModelInstance()->getModelName(), row.szModel);
  // The name and the loaded pointer have to agree. For CLuger the first character is 'W', so a
  // model must be present; for CBaton the name is empty, so the pointer must be null although the
  // model instance itself exists.
  EXPECT_EQ(weapon->poGetGameModelInstance()->getModelPtr() != nullptr, row.szModel[0] != '\0');
  EXPECT_EQ(weapon->nGetAnimationSet(), row.nAnimationSet);
  EXPECT_STREQ(CWeaponClassPeek::impact(*weapon), row.szImpact);
  EXPECT_STREQ(CWeaponClassPeek::sound(*weapon), row.szSound);
  EXPECT_STREQ(CWeaponClassPeek::shot(*weapon), row.szShot);
  // The set-up cached one shot of its class, parked for the first shot.
  if (row.szShot != nullptr) {
    // The shot is looked up by class name and then handed back, so the recycler still holds it
    // after the check.
    CActor* parked = m_poGame->getActorFromTransientRecycler(row.szShot);
    ASSERT_NE(parked, nullptr) << row.szShot;
    m_poGame->addActorToTransientRecycler(parked);
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, WeaponClassTable, ::testing::ValuesIn(kWeaponClassRows));

TEST_F(CWeaponClassFixture, OnlyTheRifleNamesItsOwnAnimationsAndAMuzzleBone) {
  CWeaponBase* rifle = create("CAdvancedRifle");
  CWeaponBase* pistol = create("CLuger");
  EXPECT_STREQ(CWeaponClassPeek::muzzleFlash(*rifle), "Weapon\\Muzzle\\Adv\\AdvMuzzRng.lxa");
  EXPECT_STREQ(CWeaponClassPeek::muzzleFlash(*pistol), "Weapon\\Muzzle\\Bullet\\Single1.lxa");
  SShotInfo info;
  rifle->vOverrideShotInfo(&info);
  EXPECT_EQ(info.nShotType, eShotType_Laser) << "the rifle fires laser bolts";
  // A fresh info for the pistol, because the rifle's call has already changed the first one to
  // laser and would hide whether the pistol leaves the default type alone.
  SShotInfo plain;
  pistol->vOverrideShotInfo(&plain);
  EXPECT_EQ(plain.nShotType, eShotType_Plain);
}

TEST_F(CWeaponClassFixture, AnUnknownClassNameGivesNoWeapon) {
  EXPECT_EQ(
      CWeaponBase::poCreate(m_poHolder, "CNoSuchGun", eWeaponLocation_RightHand, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  // CLugerShot is a real class name, the one the CLuger row expects as its shot, so this covers a
  // name that exists but is of the wrong kind, where the call above covers a name that does not
  // exist.
  EXPECT_EQ(
      CWeaponBase::poCreate(m_poHolder, "CLugerShot", eWeaponLocation_RightHand, nullptr, nullptr, nullptr, nullptr),
      nullptr)
      << "a shot class is no weapon";
}

// ---- The guns the shield can disarm -------------------------------------------------------------

// The hero, aiming his shield or not.
class CWeaponClassHero : public CHarvik {};

// bTarget is the expected result: true when the upgrade is unlocked, the owner lives and the gun
// is still held. Each of the three failing rows breaks exactly one of those conditions, so a
// failure points at the condition that was missed.
struct SDisarmRow {
  const char* szName;
  bool bUpgrade;
  bool bOwnerAlive;
  bool bDropped;
  bool bTarget;
};

void PrintTo(const SDisarmRow& row, std::ostream* os) { *os << row.szName; }

const SDisarmRow kDisarmRows[] = {
    {"held, upgrade unlocked", true, true, false, true},
    {"before the upgrade", false, true, false, false},
    {"owner dead", true, false, false, false},
    {"dropped", true, true, true, false},
};

// The parameter pairs a gun class with a row. Two guns and four rows give eight cases for each
// test below.
class DisarmableGunTest : public CWeaponClassFixture,
                          public ::testing::WithParamInterface<std::tuple<const char*, SDisarmRow>> {};

TEST_P(DisarmableGunTest, AShieldTargetOnlyWhileHeldByALiveOwnerAfterTheUpgrade) {
  const char* className = std::get<0>(GetParam());
  const SDisarmRow& row = std::get<1>(GetParam());
  // Has to be set before the gun is created, because the set-up already reads the unlock; the flag
  // is checked before the first process call.
  gPersistentData->m_abUpgradeUnlocked[1] = row.bUpgrade ? 1 : 0;
  CWeaponBase* gun = create(className);
  ASSERT_NE(gun, nullptr);
  // Compared with bUpgrade rather than bTarget: at this point the owner is still alive and the gun
  // still held in every row, so the unlock alone decides.
  EXPECT_EQ(gun->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget), row.bUpgrade) << "set-up follows the upgrade";
  // The first frame brings the gun into S_EQUIP. The owner's death and the drop come after it, so
  // the gun has to notice the change while already equipped rather than at set-up.
  gun->process(0.1f);
  ASSERT_EQ(gun->poGetSM()->m_eCurrentState, S_EQUIP);
  if (!row.bOwnerAlive) m_poHolder->m_fHealth = 0.0f;
  if (row.bDropped) {
    ASSERT_TRUE(gun->bDrop(m_poHolder, CVector(0, 0, 0)));
    gun->process(0.1f);
  }
  // The flag is brought up to date while processing, so one more frame must run before the
  // expected value can be read. A dropped gun has had an extra frame by then.
  gun->process(0.1f);
  EXPECT_EQ(gun->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget), row.bTarget);
  EXPECT_EQ((gun->getActorFlags() & CActorBase::kFlagCollides) != 0, row.bTarget) << "collidable with it";
}

TEST_P(DisarmableGunTest, OnlyADisarmHitOnATargetReachesTheOwner) {
  const char* className = std::get<0>(GetParam());
  const SDisarmRow& row = std::get<1>(GetParam());
  gPersistentData->m_abUpgradeUnlocked[1] = row.bUpgrade ? 1 : 0;
  CWeaponBase* gun = create(className);
  gun->process(0.1f);
  if (!row.bOwnerAlive) m_poHolder->m_fHealth = 0.0f;
  if (row.bDropped) gun->bDrop(m_poHolder, CVector(0, 0, 0));
  gun->process(0.1f);
  SDamageInfo punch;
  punch.damageType = eDamageBlunt;
  punch.strength = 1.0f;
  // The punch has the same strength as the disarm below, so the damage type is what separates the
  // refused hit from the accepted one.
  EXPECT_FALSE(gun->getHurt(punch)) << "anything but a disarm is refused";
  SDamageInfo disarm;
  disarm.damageType = eDamageDisarm;
  disarm.strength = 1.0f;
  EXPECT_EQ(gun->getHurt(disarm), row.bTarget);
  // The emptiness test comes first because back() on an empty vector is undefined, and an owner
  // that heard nothing is the expected outcome in three of the four rows.
  const bool bOwnerHeard = !m_poHolder->m_vecHurtTypes.empty() && m_poHolder->m_vecHurtTypes.back() == eDamageDisarm;
  EXPECT_EQ(bOwnerHeard, row.bTarget);
}

INSTANTIATE_TEST_SUITE_P(Guns, DisarmableGunTest,
                         ::testing::Combine(::testing::Values("CAdvancedRifle", "CMP40"),
                                            ::testing::ValuesIn(kDisarmRows)));

TEST_F(CWeaponClassFixture, OnlyTheHerosAimedShieldThrowMeetsAShieldTargetGun) {
  gPersistentData->m_abUpgradeUnlocked[1] = 1;
  CWeaponClassHero hero;
  gHeroList[0] = &hero;
  CWeaponBase* gun = create("CAdvancedRifle");
  gun->process(0.1f);  // into the Equip state
  gun->process(0.1f);
  // A box one unit wide around the gun's position, so that the ray in the helper below certainly
  // crosses it and a miss can be put down to the filter rather than the geometry.
  gun->setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
  // Sends a ray ten units long along z through the middle of the gun, with the given query
  // purpose, and tells whether the gun accepts it. The result is declared after the query and is
  // destroyed before it, so it is unhooked from the query before returning.
  auto meets = [&](int purpose) {
    CCollisionInfo query;
    query.setDefaults();
    query.m_nPurpose = purpose;
    query.setupRay(gun->getWorldPosition() + CVector(0, 0, -5), gun->getWorldPosition() + CVector(0, 0, 5));
    SCollisionResult result;
    query.setResultList(&result, 0, 1);
    const bool hit = gun->collideWithMe(query);
    query.setResultList(nullptr, 0, 0);
    return hit;
  };
  // Both preconditions are checked first, so that the refusal that follows can come from the
  // missing aim and not from a gun that is no target or a hero that cannot be found.
  ASSERT_TRUE(gun->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget));
  ASSERT_EQ(dynamic_cast<CHarvik*>(gHeroList[0]), &hero);
  EXPECT_FALSE(meets(0)) << "not while the hero does not aim";
  hero.m_bShieldFocus = true;
  EXPECT_TRUE(meets(0));
  EXPECT_FALSE(meets(2)) << "a weapon's sweep does not";
  // The hero is a local of this test, so the global list must let go of him before he is
  // destroyed.
  gHeroList[0] = nullptr;
}

// ---- Guns that adjust their shots ---------------------------------------------------------------

TEST_F(CWeaponClassFixture, KolrathsWavesHomeWithTwoSuccessiveRandomVariances) {
  CGunKolrath::sGVar_fShoot_TurnSpeedInitialVariance = 100.0f;
  CGunKolrath::sGVar_fShoot_TurnTimeMidVariance = 2.0f;
  CWeaponBase* gun = create("CGunKolrath");
  // Draws the two random numbers in advance, then sets the same seed again so the gun draws the
  // same pair. This fixes the order of use: the first draw goes to the turn speed and the second
  // to the turn time. An extra draw, or a swap, inside the override would fail the test.
  gRandomNumber = 4242;
  const float u1 = fRandUnit();
  const float u2 = fRandUnit();
  gRandomNumber = 4242;
  SShotInfo info;
  // The defaults are kept because the override adds to them. A first draw of 0.25 would raise the
  // turn speed by 25, and a second of 0.5 would raise the turn time by 1.
  const float speed = info.fTurnSpeedInitial;
  const float mid = info.fTurnTimeMid;
  gun->vOverrideShotInfo(&info);
  EXPECT_FLOAT_EQ(info.fTurnSpeedInitial, speed + 100.0f * u1);
  EXPECT_FLOAT_EQ(info.fTurnTimeMid, mid + 2.0f * u2);
  CShotBase shot;
  gun->vShotSpawned(&shot);
  EXPECT_EQ(shot.m_nShotType, eShotType_Homing);
}

TEST_F(CWeaponClassFixture, SubmarineMissilesAreTargetsForTheHeroAndHisShield) {
  CWeaponBase* gun = create("CGunMorthaneSub");
  CShotBase shot;
  gun->vShotSpawned(&shot);
  EXPECT_EQ(shot.m_nShotType, eShotType_Homing);
  EXPECT_TRUE(shot.bGetGameActorFlag(c_mGameActorFlag_Targetable));
  EXPECT_TRUE(shot.bGetGameActorFlag(c_mGameActorFlag_ShieldTarget));
  // The collision flag goes with the shield-target flag here, as it does for the guns that can be
  // disarmed.
  EXPECT_NE(shot.getActorFlags() & CActorBase::kFlagCollides, 0u);
}

class CWeaponClassSubPart : public CMorthaneSubPart {};

// The parts all stand at the same ground distance, so the choice between them rests on the size of
// the heading alone. The steps first widen the choice, then take the winners away one at a time.
TEST_F(CWeaponClassFixture, TheCannonLocksOntoTheNearestPartWithinItsConeOnTheGroundPlane) {
  CWeaponClassHero hero;
  const CEulerAngles ahead(0, 0, 0);
  const CVector origin(0, 0, 0);
  hero.setPosEulerAngles(&origin, &ahead);
  hero.setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
  gHeroList[0] = &hero;
  CWeaponBase* cannon = create("CGunSonicCannon");
  // Parts 20 ft off at headings (degrees) from the hero's; one high up, which the ground
  // plane ignores.
  auto part = [&](float degrees, float height) {
    CWeaponClassSubPart* p = new CWeaponClassSubPart;
    m_poGame->addActorToList(p);
    const float a = degrees * 0.017453292f;
    const CVector at(20.0f * std::sin(a), height, 20.0f * std::cos(a));
    p->setPosEulerAngles(&at, &ahead);
    m_poGame->enableActor(p, true);
    return p;
  };
  CWeaponClassSubPart* wide = part(12.0f, 0.0f);
  EXPECT_EQ(static_cast<CGunSonicCannon*>(cannon)->poGetHomingTarget(), nullptr) << "outside the 10 degree cone";
  SShotInfo none;
  cannon->vOverrideShotInfo(&none);
  EXPECT_EQ(none.hTarget.ptr(), nullptr) << "the wave flies without a target";
  // At 30 up and 20 away this part is about 56 degrees above the hero, far outside a cone measured
  // in three dimensions, yet its ground heading of 8 degrees keeps it a candidate.
  CWeaponClassSubPart* high = part(-8.0f, 30.0f);
  CWeaponClassSubPart* near = part(5.0f, 0.0f);
  near->m_vecHomingOffset = CVector(0, 2, 0);
  // Headings compare by size without their sign: 5 beats -8, though -8 is the smaller number.
  EXPECT_EQ(static_cast<CGunSonicCannon*>(cannon)->poGetHomingTarget(), near);
  SShotInfo info;
  cannon->vOverrideShotInfo(&info);
  EXPECT_EQ(info.hTarget.ptr(), near);
  EXPECT_FLOAT_EQ(info.vecTargetOffset.y, 2.0f) << "aimed at the part's homing offset";
  m_poGame->enableActor(near, false);
  EXPECT_EQ(static_cast<CGunSonicCannon*>(cannon)->poGetHomingTarget(), high) << "a disabled part is skipped";
  // The wider cone now admits the part at 12 degrees too, so this checks the choice between two
  // candidates, 8 against 12, and not just the limit.
  CGunSonicCannon::sGVar_fMaxAutoTargetHeading = 15.0f;
  EXPECT_EQ(static_cast<CGunSonicCannon*>(cannon)->poGetHomingTarget(), high) << "the nearer heading wins";
  m_poGame->enableActor(high, false);
  EXPECT_EQ(static_cast<CGunSonicCannon*>(cannon)->poGetHomingTarget(), wide);
  gHeroList[0] = nullptr;
}

// ---- The disc boss's grenade ------------------------------------------------------------------

class SyrelleGrenadeTest : public CWeaponClassFixture {
 protected:
  // Takes a grenade through the normal order, created, equipped, then dropped with the given
  // velocity, and returns it ready for its drop state. The tests then call the drop step
  // themselves with their own time steps.
  CSyrelleGrenade* thrown(const CVector& velocity) {
    CSyrelleGrenade* grenade = static_cast<CSyrelleGrenade*>(create("CSyrelleGrenade"));
    EXPECT_EQ(grenade->poGetGameModelInstance(), nullptr) << "no animated model";
    EXPECT_NE(grenade->m_oModelInstance.getModelPtr(), nullptr) << "its plain model";
    grenade->process(0.1f);
    EXPECT_TRUE(grenade->bDrop(m_poHolder, velocity));
    // A frame of no length lets the state change happen without using up any of the time that the
    // tests measure.
    grenade->process(0.0f);
    return grenade;
  }
  CActor* blast(CSyrelleGrenade* grenade) { return grenade->m_hAreaOfEffect.ptr(); }
};

TEST_F(SyrelleGrenadeTest, ContactSoundsFirstLandingThenBouncesNeverTwiceInATenth) {
  CSyrelleGrenade* grenade = thrown(CVector(0, 0, 10));
  ASSERT_NE(grenade->poGetBody(), nullptr);
  ASSERT_EQ(grenade->poGetSM()->m_eCurrentState, S_DROP);
  // Stands in for the physics: gives the body a speed, reports a contact and runs one drop step.
  // The speed is set anew each time, so the contacts do not depend on one another's motion.
  auto contact = [&](const CVector& v, float dt) {
    BodySetLinearVel(grenade->poGetBody(), v.x, v.y, v.z);
    CWeaponClassPeek::contact(*grenade) = true;
    grenade->vStateProcess_Drop(dt);
    EXPECT_FALSE(CWeaponClassPeek::contact(*grenade)) << "the contact is taken";
  };
  ASSERT_TRUE(grenade->m_bFirstContact);
  // The squared speed is 0.81, under the limit of 1, so this touch must not use up the first
  // contact. The next one, at 25, does.
  contact(CVector(0, 0, 0.9f), 0.05f);
  EXPECT_TRUE(grenade->m_bFirstContact) << "no sound at a squared speed of 1 or less";
  contact(CVector(0, 0, 5), 0.05f);
  EXPECT_FALSE(grenade->m_bFirstContact) << "the landing sound";
  EXPECT_FLOAT_EQ(grenade->m_fBounceSoundTimer, 0.1f);
  // 0.1 less 0.05 leaves 0.05, so the lock-out still holds and this contact must not start it
  // again. The next step of 0.06 takes it below zero, and the contact sounds and sets it back to
  // 0.1.
  contact(CVector(0, 0, 5), 0.05f);
  EXPECT_FLOAT_EQ(grenade->m_fBounceSoundTimer, 0.05f) << "locked out within a tenth";
  contact(CVector(0, 0, 5), 0.06f);
  EXPECT_FLOAT_EQ(grenade->m_fBounceSoundTimer, 0.1f) << "a bounce sound once the lock-out ran out";
  EXPECT_FALSE(grenade->m_bLanded);
  DynamicString state;
  EXPECT_FALSE(grenade->bReportState(state)) << "nothing to report before it lands";
}

TEST_F(SyrelleGrenadeTest, AtRestItArmsItsBlastBeepsFasterAndGoesWithTheBlast) {
  CSyrelleGrenade::sGVar_fInitialBeepTime = 0.6f;
  // The acceleration is taken off the interval after a beep: 0.6 less 0.6 gives 0, while the timer
  // already runs with the first 0.6. Any larger value would have to be held at 0 as well.
  CSyrelleGrenade::sGVar_fBeepAcceleration = 0.6f;  // at least the first interval
  CSyrelleGrenade* grenade = thrown(CVector(0, 0, 0));
  grenade->vStateProcess_Drop(0.0f);
  ASSERT_TRUE(grenade->m_bLanded) << "a body at rest lands";
  DynamicString state;
  ASSERT_TRUE(grenade->bReportState(state));
  EXPECT_STREQ(static_cast<const char*>(state), "landed 1") << "the closing report's line";
  EXPECT_EQ(grenade->nGetActs(eActHit), 0) << "coming to rest strikes nothing; its blast strikes";
  EXPECT_EQ(m_poHolder->nGetActs(eActAttacked), 0);
  EXPECT_EQ(grenade->poGetBody(), nullptr);
  ASSERT_NE(blast(grenade), nullptr);
  EXPECT_TRUE(blast(grenade)->isOfType("CAreaOfEffect_SyrelleGrenade"));
  EXPECT_FLOAT_EQ(grenade->m_fBeepTimer, 0.6f);
  EXPECT_FLOAT_EQ(grenade->m_fBeepInterval, 0.0f) << "never below 0";
  // Uses up exactly the first interval. The timer reaches 0, and the interval added for the next
  // beep is 0 too, so it stays there and each later step is due for a beep.
  grenade->vStateProcess_Drop(0.6f);
  EXPECT_FLOAT_EQ(grenade->m_fBeepTimer, 0.0f) << "beeps once more after the first interval";
  grenade->vStateProcess_Drop(0.1f);
  EXPECT_LE(grenade->m_fBeepTimer, 0.0f) << "and then every frame";
  EXPECT_EQ(grenade->poGetSM()->m_eCurrentState, S_DROP) << "it never reaches the ground state";
  // The grenade outlives its landing until the blast ends. Its next drop step after that disables
  // it and hands it to the recycler.
  static_cast<CAreaOfEffect*>(blast(grenade))->vDie();
  grenade->vStateProcess_Drop(0.1f);
  EXPECT_FALSE(grenade->isEnabled()) << "gone with its blast";
  EXPECT_TRUE(recycled(grenade));
}

// Each beep starts the disc's glow effect and lets it go: the glow ends by itself, so once the
// grenade is gone as many effects live as before it landed, however fast it beeped.
TEST_F(SyrelleGrenadeTest, ItsBeepsEndByThemselves) {
  // The effect is read from its text description and written to the test disc in its binary form,
  // so that the beeps start a real effect whose instances can be counted.
  SLxbEffect glow;
  std::string error;
  ASSERT_TRUE(readEffectDescription(std::string(GAME_SOURCE_DIR) +
                                        "/sample/disc/fx/Weapon/Projectiles/Grenade/Grenadeglow.lxb.txt",
                                    glow, error))
      << error;
  m_disc.write("fx/Weapon/Projectiles/Grenade/Grenadeglow.lxb", writeEffectFile(glow));
  // Counted before the grenade exists, so that anything it leaves behind shows up in the final
  // comparison.
  const int before = gLumivex.getInstanceCount();
  CSyrelleGrenade* grenade = thrown(CVector(0, 0, 0));
  const float dt = 1.0f / 30.0f;
  int most = 0;
  grenade->vStateProcess_Drop(0.0f);
  ASSERT_TRUE(grenade->m_bLanded);
  // Kept as a plain pointer now, so the blast can be ended after the loop without asking the
  // grenade for it again.
  CActor* area = blast(grenade);
  // Six seconds of beeps, the last ones a frame apart.
  for (int frame = 0; frame < 180; ++frame) {
    grenade->vStateProcess_Drop(dt);
    gLumivex.process(dt, 0);
    // The highest count is kept because the glows come and go. Without it the test could pass with
    // no glow ever started.
    most = std::max(most, gLumivex.getInstanceCount());
  }
  EXPECT_GT(most, before) << "the beeps glowed";
  static_cast<CAreaOfEffect*>(area)->vDie();
  grenade->vStateProcess_Drop(dt);
  ASSERT_FALSE(grenade->isEnabled());
  // One more second with no grenade left to beep, giving the last glows time to run out before the
  // count is compared.
  for (int frame = 0; frame < 30; ++frame) gLumivex.process(dt, 0);
  EXPECT_EQ(gLumivex.getInstanceCount(), before) << "every beep's glow has ended";
}

}  // namespace
