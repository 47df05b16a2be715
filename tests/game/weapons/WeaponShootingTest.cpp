// Shooting: the automatic fire of the shoot window (the first shot on its opening frame, at
// most one a frame), the aim along the weapon's axes and the owner's direction, the shot
// described from the weapon's page with the owner's damage and type, the subclass hooks,
// shots taken from the recycler, the muzzle effect of the window, and the refusals.
#include "effects/Lumivex.h"
#include "game/weapons/ShotBase.h"
#include "render/ParticleFx.h"
#include "tests/game/weapons/WeaponFixture.h"
#include "tools/DeformableModelWriter.h"
#include "tools/EffectWriter.h"

#include <string>

namespace {

// A gun on the MP40's page that fires plain shots and keeps what it fired.
class CShootTestWeapon : public CWeaponBase {
 public:
  static CEntity* create() { return new CShootTestWeapon; }
  // The name given here is what CWeaponBase::poCreate is asked for, so this entry has to be
  // registered before SetUp creates the weapon.
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CShootTestWeapon", create, nullptr, 1, &CWeaponBase::registryEntry(),
                                 sizeof(CShootTestWeapon), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // The weapon is built through its class entry, which passes no arguments, so the model name
  // comes in through the static s_szModel. With that null the gun has no model and aims by its own
  // axes.
  CShootTestWeapon() {
    vSetTweakPage(eWeaponTweakPage_MP40);
    m_szShotClass = "CShotBase";
    m_szVFXMuzzle = "fx/muzzle";
    if (s_szModel != nullptr) m_oGameModelInstance.setModelName(s_szModel);
  }
  // Changes the description before the shot is started from it; a negative override leaves the
  // type the weapon filled in.
  void vOverrideShotInfo(SShotInfo* info) override {
    if (m_nShotTypeOverride >= 0) info->nShotType = m_nShotTypeOverride;
  }
  // The pointers are not owned. A dead shot can be fired again, so one pointer may be listed
  // twice: the size counts firings, not distinct shots.
  void vShotSpawned(CShotBase* shot) override { m_vecShots.push_back(shot); }
  // Writes the override members directly, without the owner check of the vOverrideSet methods. The
  // multiplier scales the page's damage, and eDamageNone keeps the page's type.
  void setShootDamage(float multiplier, EDamageType type) {
    m_fShootDamageMultiplier = multiplier;
    m_eShootDamageTypeOverride = type;
  }
  void setShotClass(const char* name) { m_szShotClass = name; }
  void setAnimations(const char* windUp, const char* shoot, const char* shootEnd, const char* idle) {
    m_szAnimWindUp = windUp;
    m_szAnimShoot = shoot;
    m_szAnimShootEnd = shootEnd;
    m_szAnimIdle = idle;
  }

  // Negative means no override; otherwise an eShotType value.
  int m_nShotTypeOverride = -1;
  std::vector<CShotBase*> m_vecShots;
  // The model the next weapons are made with (none when null).
  static const char* s_szModel;
};

// Set just around the creation in makeGun and null the rest of the time, so the fixture's own
// weapon is made without a model.
const char* CShootTestWeapon::s_szModel = nullptr;

class WeaponShooting : public CWeaponFixture {
 protected:
  // The base SetUp comes first because it readies the class registry, resets the tweak pages and
  // makes the owner. Both classes are registered before poCreate looks the weapon up by name.
  void SetUp() override {
    CWeaponFixture::SetUp();
    m_disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
    gLumivex.init();
    CShotBase::initClass(gActorClassRegistry);
    CShootTestWeapon::registryEntry().registerClass(gActorClassRegistry);
    // Filled in after the base SetUp, whose page reset would wipe these values. Tests change the
    // same page later and the weapon follows, since it reads the page when it is used.
    CWeaponBase::STweaks& gun = page(eWeaponTweakPage_MP40);
    gun.m_bShoot = true;
    gun.m_fShoot_Damage = 30.0f;
    gun.m_eShoot_DamageType = eDamageBullet;
    gun.m_fShoot_Speed = 10.0f;
    gun.m_nShoot_Axis = 2;
    // The last two arguments are the melee and the shoot range. Here "strike" is the shoot range
    // and there is no melee range, so swing() opens and closes the shoot window.
    m_poWeapon = static_cast<CShootTestWeapon*>(CWeaponBase::poCreate(m_poOwner, "CShootTestWeapon",
                                                                      eWeaponLocation_None, nullptr, nullptr, nullptr,
                                                                      "strike"));
    ASSERT_NE(m_poWeapon, nullptr);
    place(CVector(0, 2, 0), 0.0f);
  }
  // The base TearDown unloads the level first, so weapons still running a muzzle effect go while
  // the effect system is up.
  void TearDown() override {
    CWeaponFixture::TearDown();
    gLumivex.kill();
  }
  // The weapon at the point, turned by the heading (radians).
  void place(const CVector& at, float heading) {
    // The heading is the second of the three angles; a positive quarter turn takes the forward
    // axis from +Z to +X.
    const CEulerAngles angles(0.0f, heading, 0.0f);
    m_poWeapon->setPosEulerAngles(&at, &angles);
  }
  CShotBase* fire() { return m_poWeapon->poAttackOnce_Shoot(m_poOwner); }
  // Unit vector of the flight. The tests for shots that aim nowhere count on a zero velocity
  // staying zero here.
  static CVector direction(const CShotBase* shot) {
    CVector d = shot->m_vecVelocity;
    d.normalize();
    return d;
  }

  // A gun with a model of the owner's skeleton whose muzzle tag stands 2 ft ahead and half
  // a foot up of its body, turned so that the muzzle's X axis is the body's forward (+Z)
  // and its Z axis the body's -X.
  CShootTestWeapon* makeGun() {
    SDeformableModelDesc gun = figureModelFile();
    SDeformableModelTagDesc muzzle;
    muzzle.name = "muzzle";
    // Four rows of four: the muzzle's X, Y and Z axes in the body's space, then its position. X is
    // (0, 0, 1), Z is (-1, 0, 0) and the position (0, 0.5, 2).
    muzzle.tagToBone = {{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0.5f, 2, 1}};
    gun.tags.assign(1, muzzle);
    m_disc.write("skeletal/gun.bfm", writeDeformableModel(gun));
    // The constructor reads the name, so it must be set before poCreate and cleared after it; left
    // set, it would give later weapons this model too.
    CShootTestWeapon::s_szModel = "gun.bfm";
    CShootTestWeapon* weapon = static_cast<CShootTestWeapon*>(CWeaponBase::poCreate(
        m_poOwner, "CShootTestWeapon", eWeaponLocation_None, nullptr, nullptr, nullptr, "strike"));
    CShootTestWeapon::s_szModel = nullptr;
    return weapon;
  }

  CShootTestWeapon* m_poWeapon = nullptr;
};

void expectNear(const CVector& a, const CVector& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// ---- The shoot window ------------------------------------------------------------------------

struct SShootTimingRow {
  const char* szName;
  // Seconds between automatic shots, copied to the page's m_fShoot_TimeBetweenAuto.
  float fInterval;
  float fFrame;
  const char* szShots;  // per frame inside the range: 1 a shot left, 0 none
};

void PrintTo(const SShootTimingRow& row, std::ostream* os) { *os << row.szName; }

// The times are sums of powers of two, so counting them down leaves no rounding error to shift a
// shot by a frame. With 0.375 s between shots and frames of 0.125 s, shots leave on frames 0, 3
// and 6: "1001001".
const SShootTimingRow kShootTimingRows[] = {
    {"one-frame window", 0.375f, 0.125f, "1"},
    {"every third frame", 0.375f, 0.125f, "1001001"},
    {"interval of one frame", 0.125f, 0.125f, "1111"},
    {"interval shorter than a frame", 0.03125f, 0.125f, "11111"},
    {"interval zero", 0.0f, 0.125f, "111"},
};

class WeaponShootingTiming : public WeaponShooting, public ::testing::WithParamInterface<SShootTimingRow> {};

TEST_P(WeaponShootingTiming, TheFirstShotLeavesOnTheOpeningFrameAndAtMostOneAFrame) {
  const SShootTimingRow& row = GetParam();
  page(eWeaponTweakPage_MP40).m_fShoot_TimeBetweenAuto = row.fInterval;
  swing(m_poOwner, true);
  std::string shots;
  int muzzle = 0;
  // Each character of the row is one frame, so the string's length is also the length of the
  // window.
  for (size_t i = 0; i < std::strlen(row.szShots); ++i) {
    const size_t before = m_poWeapon->m_vecShots.size();
    // The range is processed directly instead of through process(), with the row's own frame time.
    m_poWeapon->vAnimationRangeProcess(row.fFrame);
    shots += m_poWeapon->m_vecShots.size() > before ? '1' : '0';
    // The handle is kept because closing the window sets the weapon's own to 0, and the effect
    // still has to be looked up afterwards.
    muzzle = m_poWeapon->nGetVFX();
  }
  EXPECT_EQ(shots, row.szShots);
  ASSERT_NE(muzzle, 0) << "the muzzle effect runs through the window";
  EXPECT_TRUE(gFx.isEffectActive(muzzle));
  // Changing the animation does not close the window by itself; the weapon notices on its next
  // range process.
  swing(m_poOwner, false);
  m_poWeapon->vAnimationRangeProcess(row.fFrame);
  EXPECT_EQ(m_poWeapon->nGetVFX(), 0) << "closing the window kills the muzzle effect";
  EXPECT_FALSE(gFx.isEffectActive(muzzle));
  EXPECT_FALSE(m_poWeapon->bGetWeaponFlag(CWeaponBase::kFlagInShootRange));
}

INSTANTIATE_TEST_SUITE_P(Table, WeaponShootingTiming, ::testing::ValuesIn(kShootTimingRows));

// ---- Aim -----------------------------------------------------------------------------------

struct SShootAxisRow {
  // 0 to 2 pick an axis and 3 to 5 the opposite of each; other values give no direction.
  int nAxis;
  float fHeading;  // the weapon's, radians
  float fOffset;
  CVector vecDirection;
};

// A quarter turn, half of pi.
const float kShootQuarter = 1.5707964f;

const SShootAxisRow kShootAxisRows[] = {
    // Without a muzzle tag the weapon aims by its own axes, axis 0 being its left (-X).
    {0, 0.0f, 0.0f, CVector(-1, 0, 0)},
    {1, 0.0f, 0.0f, CVector(0, 1, 0)},
    {2, 0.0f, 0.0f, CVector(0, 0, 1)},
    {3, 0.0f, 0.0f, CVector(1, 0, 0)},
    {4, 0.0f, 0.0f, CVector(0, -1, 0)},
    {5, 0.0f, 0.0f, CVector(0, 0, -1)},
    // Turned a quarter, the forward axis points along +X; the offset moves the start along
    // the aim, backwards when negative.
    {2, kShootQuarter, 2.0f, CVector(1, 0, 0)},
    {2, kShootQuarter, -2.0f, CVector(1, 0, 0)},
    {0, kShootQuarter, 1.0f, CVector(0, 0, 1)},
    // Any other axis value aims nowhere: no velocity, no offset.
    {6, 0.0f, 3.0f, CVector(0, 0, 0)},
    {-1, 0.0f, 3.0f, CVector(0, 0, 0)},
};

// The start is the weapon's position plus the aim times the offset. Turned a quarter with offset
// -2, the aim is (1, 0, 0) and the shot starts at (1, 2, 3) + (-2, 0, 0) = (-1, 2, 3).
TEST_F(WeaponShooting, ShotsAimAlongTheWeaponsAxes) {
  const CVector at(1, 2, 3);
  for (const SShootAxisRow& row : kShootAxisRows) {
    const std::string what = "axis " + std::to_string(row.nAxis) + " offset " + std::to_string(row.fOffset);
    page(eWeaponTweakPage_MP40).m_nShoot_Axis = row.nAxis;
    page(eWeaponTweakPage_MP40).m_fShoot_Offset = row.fOffset;
    place(at, row.fHeading);
    CShotBase* shot = fire();
    ASSERT_NE(shot, nullptr) << what;
    expectNear(direction(shot), row.vecDirection, what.c_str());
    expectNear(shot->getWorldPosition(), at + row.vecDirection * row.fOffset, what.c_str());
    // The page's speed of 10 along a unit aim; with no aim the expected length is 0.
    EXPECT_FLOAT_EQ(shot->m_vecVelocity.length(), row.vecDirection.length() * 10.0f) << what;
    // A shot that aims nowhere has no flight direction to be turned along, so its facing is not
    // checked.
    if (row.vecDirection.length() > 0.0f)
      expectNear(shot->vecGetForward(), row.vecDirection, (what + " turned along its flight").c_str());
  }
}

// Shots leave from the muzzle tag along its axes, axis 0 now the muzzle's +X.
TEST_F(WeaponShooting, WithAMuzzleTagShotsLeaveAlongItsAxes) {
  CShootTestWeapon* weapon = makeGun();
  ASSERT_NE(weapon, nullptr);
  // Without a loaded model there would be no muzzle tag, and the weapon would aim by its own axes
  // instead.
  ASSERT_NE(weapon->poGetGameModelInstance()->getModelPtr(), nullptr);
  const CVector at(1, 2, 3);
  weapon->setPosEulerAngles(&at, &kZeroEulerAngles);
  const struct {
    int nAxis;
    CVector vecDirection;
  } rows[] = {{0, CVector(0, 0, 1)}, {1, CVector(0, 1, 0)}, {2, CVector(-1, 0, 0)}, {3, CVector(0, 0, -1)}};
  for (const auto& row : rows) {
    const std::string what = "axis " + std::to_string(row.nAxis);
    page(eWeaponTweakPage_MP40).m_nShoot_Axis = row.nAxis;
    // Fired from the gun made here; fire() would use the fixture's weapon, which has no model.
    CShotBase* shot = weapon->poAttackOnce_Shoot(m_poOwner);
    ASSERT_NE(shot, nullptr) << what;
    expectNear(direction(shot), row.vecDirection, what.c_str());
    // The weapon at (1, 2, 3) plus the tag's (0, 0.5, 2). The axis changes the aim but not the
    // start.
    expectNear(shot->getWorldPosition(), CVector(1, 2.5f, 5), what.c_str());
  }
}

TEST_F(WeaponShooting, TheWeaponsModelWindsUpShootsAndEnds) {
  CShootTestWeapon* gun = makeGun();
  ASSERT_NE(gun, nullptr);
  const CGameModelInstance* model = gun->poGetGameModelInstance();
  gun->setAnimations("walk", "one", "throw", "hold");
  // Copied into a string, so that the later comparisons do not depend on the model's own pointer.
  const std::string resting = model->szAnimation_GetAnimationCurrent(0);
  CWeaponTestOwner* stranger = makeOwner("Stranger", CVector(5, 0, 0));
  gun->vShootWindUp(stranger);
  EXPECT_EQ(model->szAnimation_GetAnimationCurrent(0), resting) << "only for the owner";
  page(eWeaponTweakPage_MP40).m_bShoot = false;
  gun->vShootWindUp(m_poOwner);
  EXPECT_EQ(model->szAnimation_GetAnimationCurrent(0), resting) << "only on a shooting page";
  // Both refusals are checked before this, while the resting animation still plays; once the
  // wind-up runs they could not be told from a success.
  page(eWeaponTweakPage_MP40).m_bShoot = true;
  gun->vShootWindUp(m_poOwner);
  EXPECT_STREQ(model->szAnimation_GetAnimationCurrent(0), "walk");
  // The shoot animation is not forced: it does not cut the wind-up short; the end one is.
  gun->vAnimationRangeStart_Shoot(0.125f);
  EXPECT_STREQ(model->szAnimation_GetAnimationCurrent(0), "walk");
  gun->vAnimationRangeEnd_Shoot();
  EXPECT_STREQ(model->szAnimation_GetAnimationCurrent(0), "throw");
}

// A zero direction is an override in its own right, not the lack of one: the shot is still fired
// but stands still. Going back to the page's axis takes vClearOverrides.
TEST_F(WeaponShooting, TheOwnersDirectionOverridesTheAxis) {
  m_poWeapon->vOverrideSet_ShootDirection(m_poOwner, CVector(0, 0, -3));
  expectNear(direction(fire()), CVector(0, 0, -1), "normalised");
  m_poWeapon->vOverrideSet_ShootDirection(m_poOwner, CVector(0, 0, 0));
  CShotBase* still = fire();
  ASSERT_NE(still, nullptr);
  expectNear(still->m_vecVelocity, CVector(0, 0, 0), "a zero override aims nowhere");
  m_poWeapon->vClearOverrides(m_poOwner);
  expectNear(direction(fire()), CVector(0, 0, 1), "the axis again");
}

// ---- The description -----------------------------------------------------------------------

struct SShootDamageRow {
  const char* szName;
  float fMultiplier;
  EDamageType eOverride;
  float fDamage;
  EDamageType eType;
};

// Each row starts from the page's 30 bullet damage, so a multiplier of 2.5 gives 75. A multiplier
// of 0 still fires a shot, one that carries no damage.
const SShootDamageRow kShootDamageRows[] = {
    {"page", 1.0f, eDamageNone, 30.0f, eDamageBullet},
    {"multiplied", 2.5f, eDamageNone, 75.0f, eDamageBullet},
    {"type overridden", 1.0f, eDamageLaser, 30.0f, eDamageLaser},
    {"none", 0.0f, eDamageFire, 0.0f, eDamageFire},
};

TEST_F(WeaponShooting, TheOwnersDamageAndTypeOverridesReachTheShot) {
  for (const SShootDamageRow& row : kShootDamageRows) {
    m_poWeapon->setShootDamage(row.fMultiplier, row.eOverride);
    EXPECT_EQ(m_poWeapon->fComputeShootDamage(), row.fDamage) << row.szName;
    EXPECT_EQ(m_poWeapon->eGetShootDamageType(), row.eType) << row.szName;
    CShotBase* shot = fire();
    ASSERT_NE(shot, nullptr) << row.szName;
    EXPECT_EQ(shot->m_fDamage, row.fDamage) << row.szName;
    EXPECT_EQ(shot->m_eDamageType, row.eType) << row.szName;
  }
}

// The three turn speeds differ from one another, as do the three turn times, so two fields copied
// crosswise would show up.
TEST_F(WeaponShooting, TheShotIsDescribedFromThePage) {
  CWeaponBase::STweaks& gun = page(eWeaponTweakPage_MP40);
  gun.m_fShoot_LifeTime = 4.0f;
  gun.m_nShoot_MaxReflections = 3;
  gun.m_bShoot_Collide = false;
  gun.m_fShoot_Acceleration = 6.0f;
  gun.m_fShoot_TimeTillAccel = 0.5f;
  gun.m_fShoot_TurnSpeedInitial = 11.0f;
  gun.m_fShoot_TurnSpeedMid = 12.0f;
  gun.m_fShoot_TurnSpeedFinal = 13.0f;
  gun.m_fShoot_TurnWaitTime = 0.25f;
  gun.m_fShoot_TurnTimeInitial = 1.0f;
  gun.m_fShoot_TurnTimeMid = 2.0f;
  gun.m_fShoot_TurnTimeFinal = 3.0f;
  gun.m_fShoot_PushVelocity = 7.0f;
  gun.m_fShoot_PushTime = 0.75f;
  // Applied by vOverrideShotInfo when the shot is fired, so it has to be set before fire().
  m_poWeapon->m_nShotTypeOverride = eShotType_Laser;
  CShotBase* shot = fire();
  ASSERT_NE(shot, nullptr);
  ASSERT_EQ(m_poWeapon->m_vecShots.size(), 1u);
  EXPECT_EQ(m_poWeapon->m_vecShots[0], shot) << "the subclass sees the shot it fired";
  EXPECT_EQ(shot->getShotType(), eShotType_Laser) << "the subclass changed the description";
  EXPECT_EQ(shot->poGetWeapon(), m_poWeapon);
  EXPECT_EQ(shot->poGetShooter(), m_poOwner);
  EXPECT_EQ(shot->m_fSpeed, 10.0f);
  EXPECT_EQ(shot->m_fLifeRemaining, 4.0f);
  EXPECT_EQ(shot->m_nMaxReflections, 3);
  EXPECT_FALSE(shot->m_bCollide);
  EXPECT_EQ(shot->m_fAcceleration, 6.0f);
  EXPECT_EQ(shot->m_fTimeTillAccel, 0.5f);
  EXPECT_EQ(shot->m_fTurnSpeedInitial, 11.0f);
  EXPECT_EQ(shot->m_fTurnSpeedMid, 12.0f);
  EXPECT_EQ(shot->m_fTurnSpeedFinal, 13.0f);
  EXPECT_EQ(shot->m_fTurnWaitTime, 0.25f);
  EXPECT_EQ(shot->m_fTurnTimeInitial, 1.0f);
  EXPECT_EQ(shot->m_fTurnTimeMid, 2.0f);
  EXPECT_EQ(shot->m_fTurnTimeFinal, 3.0f);
  EXPECT_EQ(shot->m_fPushVelocity, 7.0f);
  EXPECT_EQ(shot->m_fPushTime, 0.75f);
}

// The first shot is still alive when the second is fired, so that one must be another object.
// After vDie the first is free again, and the third firing must return the same pointer, enabled
// and tied to its weapon anew.
TEST_F(WeaponShooting, ShotsComeBackFromTheRecycler) {
  CShotBase* first = fire();
  ASSERT_NE(first, nullptr);
  CShotBase* second = fire();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first) << "two in flight at once";
  first->vDie();
  CShotBase* third = fire();
  EXPECT_EQ(third, first) << "the dead shot flies again";
  EXPECT_TRUE(third->isEnabled());
  EXPECT_EQ(third->poGetWeapon(), m_poWeapon);
}

// ---- Refusals ------------------------------------------------------------------------------

TEST_F(WeaponShooting, NothingIsFiredForAnyoneButTheOwnerOrWithoutAShot) {
  CWeaponTestOwner* stranger = makeOwner("Stranger", CVector(5, 0, 0));
  EXPECT_EQ(m_poWeapon->poAttackOnce_Shoot(stranger), nullptr);
  EXPECT_EQ(m_poWeapon->poAttackOnce_Shoot(nullptr), nullptr);
  page(eWeaponTweakPage_MP40).m_bShoot = false;
  EXPECT_EQ(fire(), nullptr) << "a page without shooting";
  // Shooting is allowed again, so that the refusals below come from the shot class and not from
  // the page.
  page(eWeaponTweakPage_MP40).m_bShoot = true;
  m_poWeapon->setShotClass(nullptr);
  EXPECT_EQ(fire(), nullptr) << "no shot class";
  m_poWeapon->setShotClass("CNoSuchShot");
  EXPECT_EQ(fire(), nullptr) << "a class the shot creation refuses";
  // This class is registered by the base fixture and can be created, but it does not derive from
  // CShotBase. The unchanged actor count shows that the refusal leaves no stray actor in the game.
  m_poWeapon->setShotClass("CWeaponTestVictim");
  const int actors = m_poGame->getActorCount();
  EXPECT_EQ(fire(), nullptr) << "an actor that is no shot";
  EXPECT_EQ(m_poGame->getActorCount(), actors);
  // None of the refused attempts may reach vShotSpawned.
  EXPECT_TRUE(m_poWeapon->m_vecShots.empty());
}

// The owner's animation is inside the range throughout, so the page's switch alone keeps the
// window from firing or starting a muzzle effect.
TEST_F(WeaponShooting, AWindowOfAPageWithoutShootingStaysShut) {
  page(eWeaponTweakPage_MP40).m_bShoot = false;
  swing(m_poOwner, true);
  for (int i = 0; i < 3; ++i) m_poWeapon->vAnimationRangeProcess(0.125f);
  EXPECT_TRUE(m_poWeapon->m_vecShots.empty());
  EXPECT_EQ(m_poWeapon->nGetVFX(), 0);
}

}  // namespace
