// The shot classes: each class's assets, the sonic wave's reflection cooldown and trail
// stages, the disc's set-piece flight, and the grenade that sticks to the shield, beeps
// and leaves an explosion that spares the actor the shield named.
#include "core/math/MathUtil.h"
#include "game/hero/Harvik.h"
#include "tests/StandInClasses.h"
#include "tests/game/weapons/WeaponClassFixture.h"

#include <string>

namespace {

// The hero's shield is known to a shot by its class name; it answers shot queries with
// its box.
class CShotClassShield : public CActor {
 public:
  // The entry carries the name "CShield" instead of the C++ class name, since a shot looks at the
  // registered name. The slot that CShotClassCreditedGrenade fills with its create function is
  // null here, because the tests make shields with new.
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CShield", nullptr, nullptr, 1, &CActor::registryEntry(), sizeof(CShotClassShield),
                                 nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // The purpose is tested first, so the box test runs just for queries of purpose 5; a query with
  // another purpose goes through the shield as if it were not there.
  bool collideWithMe(CCollisionInfo& info) override { return info.m_nPurpose == 5 && collideWithMyBoundingBox(info); }
};

// A surface shots bounce off ("sh").
class CShotClassMirror : public CActor {
 public:
  bool collideWithMe(CCollisionInfo& info) override {
    if (info.m_nPurpose != 5 || !collideWithMyBoundingBox(info)) return false;
    info.getResult()->m_context.m_nSurface = CShotBase::kGroundReflective;
    return true;
  }
};

class CShotClassHero : public CHarvik {};

// A grenade that keeps the last victim its explosion credited it with.
class CShotClassCreditedGrenade : public CTrumboltGrenade {
 public:
  // The registry entry below holds this function, which lets CShotBase::poCreate build the
  // subclass from its name; fire() has no other way to get one.
  static CEntity* create() { return new CShotClassCreditedGrenade; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CShotClassCreditedGrenade", &create, nullptr, 1, &CTrumboltGrenade::registryEntry(),
                                 sizeof(CShotClassCreditedGrenade), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Counts a credit when the victim is the watched actor, so hits on bystanders leave the counter
  // alone. Set m_poWatched before the explosion; while it is null, a named victim does not match.
  void notifyYouHurtMe(CActor* victim, const SDamageInfo&) override {
    if (victim == m_poWatched) ++m_nWatchedCredits;
  }
  using CTrumboltGrenade::notifyYouHurtMe;
  CActor* m_poWatched = nullptr;
  int m_nWatchedCredits = 0;
};

// Seconds per step. At the lane's 100 ft/s one step covers 10 ft, so a shot from z 0 meets an
// actor at z 3 in its first step and one at z 15 in its second.
const float kShotClassStep = 0.1f;

class ShotClasses : public CWeaponClassFixture {
 protected:
  CStandInClasses m_oStandIns{&CShotClassShield::registryEntry()};
  // The base comes first because place() needs the game it sets up. The shield's class is
  // registered before a test makes one, and the hero goes into slot 0 of gHeroList, where the disc
  // test expects its target to come from.
  void SetUp() override {
    CWeaponClassFixture::SetUp();
    CShotClassShield::registryEntry().registerClass(gActorClassRegistry);
    // The hero is placed without the setup call, and at x -20, which is 30 ft to the side of the
    // lane at x 10, so shots flying down the lane do not meet him.
    m_poHero = place(new CShotClassHero, CVector(-20, 0, 0), false);
    gHeroList[0] = m_poHero;
  }
  // Puts an actor into the game ready to be hit. The order matters: the box is set after setup, so
  // setup cannot replace it, and the position is set before insertIntoBsp, so the actor goes into
  // the tree where it stands.
  template <class T>
  T* place(T* actor, const CVector& position, bool bSetUp = true) {
    m_poGame->addActorToList(actor);
    if (bSetUp) actor->setupUngracefully();
    // A cube half a foot wide: an actor placed at z 3 reaches from 2.75 to 3.25 along the lane.
    actor->setBoundingBox(CBoundingBox3D(CVector(-0.25f, -0.25f, -0.25f), CVector(0.25f, 0.25f, 0.25f)));
    const CEulerAngles level(0, 0, 0);
    actor->setPosEulerAngles(&position, &level);
    // Or-ing the flag in keeps whatever flags the setup gave the actor.
    actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagCollides);
    m_poGame->enableActor(actor, true);
    actor->insertIntoBsp();
    return actor;
  }
  // A shield at the point, held face-on to shots coming along +Z.
  CShotClassShield* shield(const CVector& at) {
    CShotClassShield* s = place(new CShotClassShield, at);
    // Tries both quarter turns and stops at the one whose upward vector points along -Z, against
    // the shots. This spares the test from relying on the sign convention of pitch. If neither
    // fitted, the second would stay in place without a failure here.
    for (float pitch : {kPi / 2, -kPi / 2}) {
      const CEulerAngles faceOn(pitch, 0, 0);
      s->setPosEulerAngles(&at, &faceOn);
      if (s->vecGetUpward().z < -0.99f) break;
    }
    return s;
  }
  // Along +Z from (10, 0, 0) at 100 ft/s, fired by the holder.
  SShotInfo lane(float speed = 100.0f) {
    // The reflection limit is left at the SShotInfo default; tests about bouncing set
    // nMaxReflections themselves before firing.
    SShotInfo info;
    info.poShooter = m_poHolder;
    info.xfMuzzle.setupTranslate(CVector(10, 0, 0));
    info.vecDirection = CVector(0, 0, 1);
    info.fSpeed = speed;
    return info;
  }
  // Creates the shot by its registered name and casts it to the type the test wants. A failed
  // creation or a wrong type is reported but does not stop the test, and null comes back, so a
  // caller should assert on the result before using it.
  template <class T>
  T* fire(const char* className, const SShotInfo& info) {
    DynamicString error;
    CStrList warnings;
    CShotBase* shot = CShotBase::poCreate(error, warnings, className, info);
    EXPECT_NE(shot, nullptr) << static_cast<const char*>(error);
    // A dynamic_cast of null gives null, so a failed creation trips both expectations, the first
    // of them carrying the error text.
    T* typed = dynamic_cast<T*>(shot);
    EXPECT_NE(typed, nullptr) << className;
    return typed;
  }

  CShotClassHero* m_poHero = nullptr;
};

// ---- Every class's assets -----------------------------------------------------------------------

struct SShotClassRow {
  const char* szClass;
  SShotAssets oAssets;  // the model "" for none
};

// GoogleTest finds this overload by its name and prints the class name for a failing row, in place
// of the bytes of the structure.
void PrintTo(const SShotClassRow& row, std::ostream* os) { *os << row.szClass; }

// These two stand above the table because its rows copy them: constants in one source file are
// initialised in the order they are written.
const SShotAssets kBullet = oBulletShotAssets("Play_Rifle_Shot");
const SShotAssets kTurretBullet = oBulletShotAssets("Play_Turret_Shoot");

// A null entry is a demand too: EXPECT_STREQ takes null as equal to null alone, so a shot with an
// empty string where the row has null fails.
const SShotClassRow kShotClassRows[] = {
    {"CShotKolrath",
     {"", "Weapon\\Projectiles\\Sonic\\SonicShot.lxa", "Weapon\\Hits\\Sonic\\SonicHit.lxa",
      "Hits\\Block\\Block_sonic.lxa", nullptr, "Play_Turret_Shoot"}},
    {"CShotSyrelleDisc",
     {"", "Weapon\\Projectiles\\Disc\\Disc_Appear.lxa", "Weapon\\Hits\\Electric\\Syrell_Disc_Hit.lxa",
      "Hits\\Block\\Syrell_Disc_impact.lxa", nullptr, nullptr}},
    {"CTrumboltGrenade",
     {"fx\\Weapons\\Projectiles\\Grenade\\sgrenade.smf", "Projectiles\\grenade\\grenadeTrail.lxa", nullptr, nullptr,
      nullptr, nullptr}},
    {"CMachineTurretShot", kTurretBullet},
    {"CHeatSeekingTurretShot",
     {"fx\\weapons\\Projectiles\\missle\\missle.smf", "weapon\\Projectiles\\Homing\\Homing1.lxa",
      "weapon\\Hits\\Homing\\HeatBurst.lxa", "Explosion\\CombustA.lxa", "Explosion\\CombustA.lxa",
      "Play_Rocket_Shoot"}},
    {"CAdvancedRifleShot",
     {"fx\\Weapons\\Projectiles\\Laser\\Grunt_Laser.smf", nullptr, "Weapon\\Hits\\Adv\\AdvHit1.lxa",
      "Hits\\Block\\AdvRifle_impact.lxa", nullptr, "Play_LaserRifle"}},
    {"CGaussRifleShot",
     {"fx\\Weapons\\Projectiles\\Laser\\Pelko_Laser.smf", nullptr, "Weapon\\Hits\\Laser\\PelkolaserHit1.lxa", nullptr,
      nullptr, nullptr}},
    {"CGunSyrelleShot",
     {kBullet.szModel, kBullet.szTrailVFX, kBullet.szImpactVFX, "Hits\\Block\\Gun_impact_Syrell.lxa", nullptr,
      "Play_Syrell_Gun_Shot"}},
    {"CGunMorthaneSubShot",
     {"fx\\weapons\\Projectiles\\missle\\missle.smf", "weapon\\Projectiles\\Homing\\Homing1.lxa",
      "weapon\\Hits\\Homing\\HeatBurst.lxa", nullptr, nullptr, "Play_Rocket_Shoot"}},
    {"CGunSonicCannonShot",
     {"", "Weapon\\Projectiles\\Sonic\\SonicShot.lxa", "Weapon\\Hits\\Sonic\\SonicHit.lxa", nullptr, nullptr,
      "Play_Turret_Shoot"}},
    {"CGunDrevlinShot",
     {"", "Weapon\\Projectiles\\Electric\\Eball.lxa", "Weapon\\Hits\\Electric\\ElectrictHit_1.lxa",
      "Hits\\Block\\Block_impact.lxa", nullptr, "Play_Drevlin_Claw_Fire"}},
    {"CLugerShot", kBullet},
    {"CMP40Shot", kBullet},
    {"CRocketTurretShot",
     {"fx\\weapons\\Projectiles\\Rocket\\Turret_rocket.smf", "weapon\\Projectiles\\Rocket\\RocketSmoke1.lxa",
      "Explosion\\CombustA.lxa", "Explosion\\CombustA.lxa", "Explosion\\CombustA.lxa", "Play_Rocket_Shoot"}},
    {"CMountableActorShot", kTurretBullet},
};

class ShotClassTable : public ShotClasses, public ::testing::WithParamInterface<SShotClassRow> {};

TEST_P(ShotClassTable, FiredByNameWithItsAssets) {
  const SShotClassRow& row = GetParam();
  // Asking for the base type lets one test body serve the whole table; the class name check below
  // then proves that the right class was made.
  CShotBase* shot = fire<CShotBase>(row.szClass, lane());
  ASSERT_NE(shot, nullptr);
  EXPECT_STREQ(shot->getClassType()->getName(), row.szClass);
  EXPECT_EQ(shot->getClassType()->getParent(), &CShotBase::registryEntry());
  EXPECT_EQ(shot->getClassType()->getFileVersion(), 1);
  // A row may give no model as "" or as null, and both are compared as "", the name expected of a
  // shot without a model.
  const char* model = row.oAssets.szModel != nullptr ? row.oAssets.szModel : "";
  EXPECT_STREQ(shot->m_oModel.getModelName(), model);
  EXPECT_STREQ(shot->m_szTrailVFX, row.oAssets.szTrailVFX);
  EXPECT_STREQ(shot->m_szImpactVFX, row.oAssets.szImpactVFX);
  EXPECT_STREQ(shot->m_szShieldImpactVFX, row.oAssets.szShieldImpactVFX);
  EXPECT_STREQ(shot->m_szReflectVFX, row.oAssets.szReflectVFX);
  EXPECT_STREQ(shot->m_szFireSound, row.oAssets.szFireSound);
  EXPECT_EQ(shot->m_nTrailVFX != 0, row.oAssets.szTrailVFX != nullptr) << "the trail runs from the launch";
}

// A new shot class gets the whole set of checks by adding its row to kShotClassRows.
INSTANTIATE_TEST_SUITE_P(Classes, ShotClassTable, ::testing::ValuesIn(kShotClassRows));

// ---- The sonic wave -----------------------------------------------------------------------------

TEST_F(ShotClasses, EachShieldReflectionStrengthensTheWavesTrailUpToTheThirdStage) {
  CShotKolrath* wave = fire<CShotKolrath>("CShotKolrath", lane());
  ASSERT_NE(wave, nullptr);
  // The fourth entry repeats the third, so reflection 4 checks that the stage stops at SonicShot3
  // and does not run on to a further name.
  const char* const stages[] = {
      "Weapon\\Projectiles\\Sonic\\SonicShot1.lxa", "Weapon\\Projectiles\\Sonic\\SonicShot2.lxa",
      "Weapon\\Projectiles\\Sonic\\SonicShot3.lxa", "Weapon\\Projectiles\\Sonic\\SonicShot3.lxa"};
  for (int n = 1; n <= 4; ++n) {
    // The counter is set by hand and the hook called directly, so no shield or flight is needed: n
    // = 2 must select stages[1], SonicShot2.
    wave->m_nReflections = n;
    wave->vShieldReflected();
    EXPECT_STREQ(wave->m_szTrailVFX, stages[n - 1]) << "after reflection " << n;
    EXPECT_NE(wave->m_nTrailVFX, 0);
  }
  // Recycled, the next wave starts plain.
  wave->vDie();
  // The wave has to be back in the pool before the next one is fired; otherwise a new object would
  // be made and the checks on leftovers would prove nothing.
  ASSERT_TRUE(recycled(wave));
  CShotKolrath* next = fire<CShotKolrath>("CShotKolrath", lane());
  // Being the same object, it would still show the SonicShot3 trail and the old cooldown if
  // launching did not reset them.
  EXPECT_EQ(next, wave) << "the recycled wave is taken";
  EXPECT_STREQ(next->m_szTrailVFX, "Weapon\\Projectiles\\Sonic\\SonicShot.lxa");
  EXPECT_FLOAT_EQ(next->m_fReflectCooldown, 0.0f);
}

TEST_F(ShotClasses, ABatBackWaveCannotMeetTheShieldAgainWithinTheCooldown) {
  CShotKolrath::sGVar_fMinTimeBetweenReflections = 1.0f;
  SShotInfo info = lane();
  // Five reflections are allowed so that the limit cannot be what stops the second one; that
  // leaves the cooldown as the thing under test.
  info.nMaxReflections = 5;
  CShotKolrath* wave = fire<CShotKolrath>("CShotKolrath", info);
  // With its face about 3 ft down the lane, the shield is crossed within the first step, which
  // runs from z 0 towards z 10.
  shield(CVector(10, 0, 3));
  wave->process(kShotClassStep);
  ASSERT_EQ(wave->m_nReflections, 1) << "batted back";
  EXPECT_TRUE(wave->m_bShieldContact);
  // Straight back through the shield again at once: the latch holds.
  const CVector before(10, 0, 5);
  // From z 5 at -100 ft/s the next step heads for z -5 and so passes through the shield at z 3
  // again, with 0.2 s of the cooldown run.
  wave->setPos(&before, nullptr);
  wave->m_vecVelocity = CVector(0, 0, -100);
  wave->process(kShotClassStep);
  EXPECT_EQ(wave->m_nReflections, 1) << "no second reflection within the cooldown";
  // The cooldown runs from the frame of the reflection: 0.9 s after it, still latched.
  for (int i = 0; i < 7; ++i) wave->process(kShotClassStep);
  EXPECT_TRUE(wave->m_bShieldContact) << "0.9 s";
  // The first of these brings the count to 1.0 s and the second to 1.1 s. The spare step keeps the
  // test from hanging on how ten additions of 0.1f round.
  wave->process(kShotClassStep);
  wave->process(kShotClassStep);
  EXPECT_FALSE(wave->m_bShieldContact) << "released once the cooldown has run out";
  EXPECT_LE(wave->m_fReflectCooldown, 0.0f);
}

// ---- The disc ----------------------------------------------------------------------------------

TEST_F(ShotClasses, TheDiscFliesOutHangsReappearsAtTheHeroAndThenHomesIn) {
  const CVector heroAt(-20, 0, 0);
  CShotClassHero* hero = m_poHero;
  // The victim stands at z 1, between the muzzle and the point 2 ft out where the disc stops, so a
  // disc that could hit while thrown would hurt it.
  CWeaponTestVictim* inThePath = makeVictim(CVector(10, 0, 1));
  // The launch speed of 3 differs from the throw speed of 10 checked below, which shows that the
  // disc replaces the speed it was fired with.
  CShotSyrelleDisc* disc = fire<CShotSyrelleDisc>("CShotSyrelleDisc", lane(3.0f));
  ASSERT_NE(disc, nullptr);
  // Both values are set before the first process call. With no delay the vanishing and the return
  // fall in a single step, and the offset puts the disc 6 ft from the hero along Z.
  disc->m_fTeleportDelay = 0.0f;
  disc->m_vecTeleportOffset = CVector(0, 0, 6);
  CCollisionInfo query;
  query.setDefaults();
  SDamageInfo damage;
  EXPECT_FALSE(disc->collideWithMe(query)) << "it cannot be hit";
  EXPECT_FALSE(disc->getHurt(damage)) << "nor destroyed";

  disc->process(kShotClassStep);
  EXPECT_EQ(disc->m_nDiscState, CShotSyrelleDisc::eDisc_Thrown);
  EXPECT_NEAR(disc->m_vecVelocity.length(), 10.0f, 1e-4f) << "thrown at Disc_ThrowSpeed";
  EXPECT_FALSE(disc->m_bCollide);
  // A lifetime this long keeps the disc from expiring during its set piece; homing gives it a
  // short one again.
  EXPECT_GT(disc->m_fLifeRemaining, 9000.0f);
  // At 10 ft/s a step is 1 ft, so two steps make up the 2 ft of the throw.
  disc->process(kShotClassStep);
  ASSERT_EQ(disc->m_nDiscState, CShotSyrelleDisc::eDisc_Hanging) << "2 ft out";
  EXPECT_TRUE(inThePath->m_vecStrengths.empty()) << "no hits while thrown";
  EXPECT_NEAR(disc->getWorldPosition().z, 2.0f, 1e-4f) << "stopped exactly Disc_ThrowDistance out";
  EXPECT_FLOAT_EQ(disc->m_vecVelocity.length(), 0.0f);

  // A delay of 0: it vanishes on the next frame and reappears at the hero on the same one.
  disc->process(kShotClassStep);
  ASSERT_EQ(disc->m_nDiscState, CShotSyrelleDisc::eDisc_NextToHero);
  EXPECT_TRUE(disc->isEnabled());
  EXPECT_NE(disc->getActorFlags() & CActorBase::kFlagListedForRendering, 0u) << "shown again";
  EXPECT_NEAR((disc->getWorldPosition() - (heroAt + CVector(0, 0, 6))).length(), 0.0f, 1e-3f);
  // The disc is at z 6 and the hero at z 0, so facing him means a forward vector along -Z.
  EXPECT_LT(disc->vecGetForward().z, -0.99f) << "facing the hero";
  EXPECT_STREQ(disc->m_szTrailVFX, "Weapon\\Projectiles\\Disc\\SkorvaDisc1.lxa");
  EXPECT_TRUE(disc->m_bWindUpPlayed) << "the wait is under a second: the wind-up at once";

  int frames = 0;
  // The cap of 20 frames turns a disc that gets stuck in its wait into a failed assertion instead
  // of an endless loop.
  while (disc->m_nDiscState != CShotSyrelleDisc::eDisc_Homing && frames < 20) {
    disc->process(kShotClassStep);
    ++frames;
  }
  ASSERT_EQ(disc->m_nDiscState, CShotSyrelleDisc::eDisc_Homing);
  // Five steps of 0.1 s, so the wait is half a second.
  EXPECT_EQ(frames, 5) << "after Disc_ShootWaitTime";
  EXPECT_EQ(disc->getShotType(), eShotType_Homing);
  EXPECT_FLOAT_EQ(disc->m_fDamage, 100.0f);
  EXPECT_TRUE(disc->m_bCollide) << "it hits again";
  EXPECT_EQ(disc->m_hTarget.ptr(), hero);
  EXPECT_GT(disc->m_fLifeRemaining, 9.0f);
  // The record starts as heavy damage, so the bullet type found afterwards can only come from the
  // override.
  SDamageInfo record;
  record.damageType = eDamageHeavy;
  disc->vOverrideDamageInfo(record);
  EXPECT_EQ(record.damageType, eDamageBullet);
}

// ---- The grenade -------------------------------------------------------------------------------

class TrumboltGrenadeTest : public ShotClasses {
 protected:
  // Gives the blast fixed numbers so the tests do not depend on tuning: a constant radius of 3 ft,
  // damage for 0.2 s, which is two steps, and no telegraph time before it.
  void SetUp() override {
    ShotClasses::SetUp();
    CAreaOfEffect::STweaks& blast = CAreaOfEffect::sGVar_aoTweaks[eAreaOfEffectTweakPage_TrumboltGrenade];
    blast.m_fRadiusStart = 3.0f;
    blast.m_fRadiusEnd = 3.0f;
    blast.m_fDamageTime = 0.2f;
    blast.m_fDamage = 10.0f;
    blast.m_fTelegraphTime = 0.0f;
    blast.m_fCameraShakeStrength = 0.0f;
  }
  // The tweak page is static and outlives the test, so it is initialised again here; the small
  // test blast would otherwise carry over into later tests.
  void TearDown() override {
    CAreaOfEffect::sGVar_aoTweaks[eAreaOfEffectTweakPage_TrumboltGrenade].vInit();
    ShotClasses::TearDown();
  }
  // Returns the first enabled blast in the game's actor list, or null. Disabled actors are passed
  // over, so a finished blast that is still in the list does not count.
  CAreaOfEffect* blastIn() {
    for (CActor* a = m_poGame->m_pFirstActor; a != nullptr; a = a->getNextActor())
      if (a->isEnabled() && a->isOfType("CAreaOfEffect_TrumboltGrenade")) return static_cast<CAreaOfEffect*>(a);
    return nullptr;
  }
};

TEST_F(TrumboltGrenadeTest, BlockedItSticksToTheShieldBeepsAndExplodesThere) {
  CTrumboltGrenade::sGVar_fBomb_TotalBeepTime = 1.0f;
  SShotInfo info = lane();
  info.nMaxReflections = 1;
  CTrumboltGrenade* grenade = fire<CTrumboltGrenade>("CTrumboltGrenade", info);
  ASSERT_NE(grenade, nullptr);
  // At 10 ft a step the grenade is at z 10 after one step, still flying, and reaches the shield at
  // z 15 during the second; the test needs both states.
  CShotClassShield* held = shield(CVector(10, 0, 15));
  grenade->process(kShotClassStep);
  EXPECT_NE(grenade->m_nGlowVFX, 0) << "glows while flying";
  EXPECT_EQ(grenade->m_nGrenadeState, CTrumboltGrenade::eGrenade_Flying);
  grenade->process(kShotClassStep);
  ASSERT_EQ(grenade->m_nGrenadeState, CTrumboltGrenade::eGrenade_Stuck);
  EXPECT_TRUE(grenade->isEnabled()) << "the shield's bounce does not set it off";
  EXPECT_EQ(grenade->getAttachParent(), held) << "it rides on the shield";
  EXPECT_FALSE(grenade->m_bCollide);
  EXPECT_EQ(grenade->m_nGlowVFX, 0);
  EXPECT_EQ(grenade->m_nTrailVFX, 0);
  EXPECT_FLOAT_EQ(grenade->m_fBeepTimer, 0.6f);
  EXPECT_FLOAT_EQ(grenade->m_fBeepInterval, 0.5f);
  // Calls the bounce hook on a grenade that is already stuck. It must warn and leave the grenade
  // as it is, hence the check for no blast.
  const std::string said = warnings([&] { grenade->vShieldReflected(); });
  EXPECT_NE(said.find("should not get here"), std::string::npos) << said;
  EXPECT_EQ(blastIn(), nullptr);
  for (int i = 0; i < 9; ++i) grenade->process(kShotClassStep);
  EXPECT_TRUE(grenade->isEnabled()) << "0.9 of Bomb_TotalBeepTime";
  // Ten steps should use up the 1.0 s of beeping; the loop allows one more for rounding and stops
  // once the grenade is disabled.
  for (int i = 0; i < 2 && grenade->isEnabled(); ++i) grenade->process(kShotClassStep);
  EXPECT_FALSE(grenade->isEnabled());
  EXPECT_EQ(grenade->getAttachParent(), nullptr);
  CAreaOfEffect* blast = blastIn();
  ASSERT_NE(blast, nullptr) << "the explosion it leaves";
  EXPECT_EQ(blast->poGetOwner(), grenade);
  // The grenade is already dead here, so this call must find nothing left to do.
  grenade->vDie();
  EXPECT_EQ(blastIn(), blast) << "a second death leaves no second explosion";
}

TEST_F(TrumboltGrenadeTest, TheBeepIntervalShrinksToEveryFrameNeverBelowZero) {
  // Five seconds of beeping outlast the 2 s of steps below, so the grenade does not explode while
  // its interval is being watched.
  CTrumboltGrenade::sGVar_fBomb_TotalBeepTime = 5.0f;
  CTrumboltGrenade::sGVar_fBomb_InitialBeepTime = 0.3f;
  CTrumboltGrenade::sGVar_fBomb_BeepAcceleration = 0.1f;
  SShotInfo info = lane();
  info.nMaxReflections = 1;
  CTrumboltGrenade* grenade = fire<CTrumboltGrenade>("CTrumboltGrenade", info);
  shield(CVector(10, 0, 3));
  for (int i = 0; i < 2; ++i) grenade->process(kShotClassStep);
  ASSERT_EQ(grenade->m_nGrenadeState, CTrumboltGrenade::eGrenade_Stuck);
  for (int i = 0; i < 20; ++i) {
    grenade->process(kShotClassStep);
    // Checked on each step, because an interval that dipped below zero and was corrected later
    // would escape a check at the end.
    EXPECT_GE(grenade->m_fBeepInterval, 0.0f);
  }
  EXPECT_FLOAT_EQ(grenade->m_fBeepInterval, 0.0f);
  EXPECT_LE(grenade->m_fBeepTimer, 0.0f) << "a beep every frame";
}

TEST_F(TrumboltGrenadeTest, TheExplosionSparesTheActorTheShieldNamed) {
  // The two victims stand 1 ft either side of the lane at z 1, about 1.41 ft from the muzzle and
  // so inside the 3 ft radius. The explosion has the same reach to both, and just the sparing
  // tells them apart.
  CWeaponTestVictim* spared = makeVictim(CVector(11, 0, 1));
  CWeaponTestVictim* other = makeVictim(CVector(9, 0, 1));
  // The subclass must be registered before fire() asks for it by name.
  CShotClassCreditedGrenade::registryEntry().registerClass(gActorClassRegistry);
  CShotClassCreditedGrenade* grenade = fire<CShotClassCreditedGrenade>("CShotClassCreditedGrenade", lane());
  ASSERT_NE(grenade, nullptr);
  grenade->m_poWatched = spared;
  grenade->vDisableDamageAgainstActor(nullptr);
  EXPECT_EQ(grenade->m_hNoDamageActor.ptr(), nullptr) << "null changes nothing";
  grenade->vDisableDamageAgainstActor(spared);
  // Null is passed before and after the real actor: it must neither set a spared actor nor clear
  // the one already named.
  grenade->vDisableDamageAgainstActor(nullptr);
  EXPECT_EQ(grenade->m_hNoDamageActor.ptr(), spared);
  // The grenade has not been processed yet, so it explodes at the muzzle, (10, 0, 0).
  grenade->vDie();
  CAreaOfEffect* blast = blastIn();
  ASSERT_NE(blast, nullptr);
  for (int i = 0; i < 10 && blast->nGetState() != CAreaOfEffect::eState_Dead; ++i) blast->process(kShotClassStep);
  EXPECT_TRUE(spared->m_vecStrengths.empty());
  EXPECT_EQ(grenade->m_nWatchedCredits, 0) << "sparing is no hit to credit the grenade with";
  // Without this check the test would also pass if the blast hurt nobody.
  EXPECT_FALSE(other->m_vecStrengths.empty()) << "the explosion does hurt";
}

TEST_F(TrumboltGrenadeTest, ABounceOffAReflectiveSurfaceSetsItOffAtOnce) {
  SShotInfo info = lane();
  // Three bounces are allowed and one is used, so the explosion comes from the bounce itself and
  // not from reaching the limit.
  info.nMaxReflections = 3;
  CTrumboltGrenade* grenade = fire<CTrumboltGrenade>("CTrumboltGrenade", info);
  place(new CShotClassMirror, CVector(10, 0, 3));
  grenade->process(kShotClassStep);
  grenade->process(kShotClassStep);
  EXPECT_FALSE(grenade->isEnabled());
  EXPECT_EQ(grenade->m_nReflections, 1);
  EXPECT_NE(blastIn(), nullptr);
}

}  // namespace
