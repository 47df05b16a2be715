// The weapon, shot and area classes registered as the game registers them, on a test disc
// whose placeholders stand in for every asset the classes name (the skinned ones take the
// figure), and a combat character to hold the weapons. The classes' own tweaks are back
// at their defaults, and out of the tweak table, after each test.
#pragma once

#include "game/actors/BCCharacter.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SMTables.h"
#include "game/weapons/AreaOfEffectKinds.h"
#include "game/weapons/DisarmableGuns.h"
#include "game/weapons/GunKinds.h"
#include "game/weapons/GunKolrath.h"
#include "game/weapons/GunMorthaneSub.h"
#include "game/weapons/GunSonicCannon.h"
#include "game/weapons/MeleeWeapons.h"
#include "game/weapons/MountableActorShot.h"
#include "game/weapons/ShotKinds.h"
#include "game/weapons/ShotKolrath.h"
#include "game/weapons/ShotSyrelleDisc.h"
#include "game/weapons/SyrelleGrenade.h"
#include "game/weapons/TrumboltGrenade.h"
#include "effects/Lumivex.h"
#include "tests/game/weapons/WeaponAssets.h"
#include "tests/game/weapons/WeaponFixture.h"

#include <array>
#include <cstring>
#include <vector>

// A combat character of 100 health on the combat machine, in S_AI; it records the hits
// that reach it.
class CWeaponClassHolder : public CBCCharacter {
 public:
  // The type is built on the first call and shared after that. Naming CBCCharacter's entry as the
  // parent builds that one first, so the order of static initialisation across source files does
  // not matter.
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CWeaponClassHolder", nullptr, nullptr, 1, &CBCCharacter::registryEntry(),
                                 sizeof(CWeaponClassHolder), nullptr);
    return type;
  }
  // Without this override the actor would report CBCCharacter's type instead of its own.
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // The order counts: the machine is set up, then told its owner, and only then updated, because
  // its states act on that owner. The update of zero seconds runs the machine once without any
  // time passing before S_AI is requested.
  CWeaponClassHolder() {
    m_poSM = new SM_Character;
    DynamicString error;
    CStrList warnings;
    m_poSM->setup(error, warnings);
    m_poSM->m_pOwner = this;
    m_poSM->vUpdate(0.0f);
    m_poSM->s(S_AI);
    // Must agree with fGetTweak_HealthMax below, so that the current health, the stored maximum
    // and the tweak all say 100.
    m_fHealthMax = 100.0f;
    m_fHealth = 100.0f;
    // Added to the flags the base constructors set, so those are kept.
    setActorFlags(getActorFlags() | kFlagCollides);
    // Half a unit to each side, the same reach as the collision radius given below.
    setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
  }
  // These three answer with constants, so the holder's health and collision size do not depend on
  // a tweak page, and tests can rely on fixed numbers.
  float fGetTweak_HealthMax() override { return 100.0f; }
  float fGetTweak_CollisionRadius() override { return 0.5f; }
  float fGetTweak_CylinderTop() override { return 2.0f; }
  // The type is noted before the base class handles the hit. A hit that the base then ignores is
  // therefore still listed, and the entry is the type as it arrived, even if the base changes the
  // damage it receives by reference. An entry means that a hit reached the holder, not that health
  // was lost.
  bool getHurt(SDamageInfo& damage) override {
    m_vecHurtTypes.push_back(damage.damageType);
    return CBCCharacter::getHurt(damage);
  }
  // Counts the notices and does nothing else, so a test can see how often the holder was told of a
  // weapon.
  void vWeaponAdded() override { ++m_nAdded; }
  // In order of arrival, with repeats kept, so a test can check both the number of hits and their
  // sequence.
  std::vector<int> m_vecHurtTypes;
  int m_nAdded = 0;
};

class CWeaponClassFixture : public CWeaponFixture {
 protected:
  // The base set-up comes first because the disc, the class registry and the game used below are
  // its work. Parents are registered before the classes derived from them, and the holder is made
  // last, when its class is known.
  void SetUp() override {
    CWeaponFixture::SetUp();
    writeWeaponPlaceholders(m_disc);
    // Skinned models fall back on the figure, so a weapon that names one still gets a real
    // skeleton.
    m_disc.write("skeletal/placeholder.bfm", writeDeformableModel(figureModelFile()));
    gLumivex.init();
    CCharacterBase::registryEntry().registerClass(gActorClassRegistry);
    // Properties are set up just when this call registers the class, so they are not added a
    // second time if it was registered already.
    if (CCharacter::registryEntry().registerClass(gActorClassRegistry))
      CCharacter::initProperties(CCharacter::registryEntry());
    CBCCharacter::registryEntry().registerClass(gActorClassRegistry);
    CWeaponClassHolder::registryEntry().registerClass(gActorClassRegistry);
    // The shared base of the shots goes in before the table below adds the shot classes.
    CShotBase::initClass(gActorClassRegistry);
    CAreaOfEffect::registryEntry().registerClass(gActorClassRegistry);
    CAreaOfEffect_TrumboltGrenade::registryEntry().registerClass(gActorClassRegistry);
    CAreaOfEffect_SyrelleGrenade::registryEntry().registerClass(gActorClassRegistry);
    for (void (*init)(CEntityClassTypeRegistry*) : kClassInits) init(gActorClassRegistry);
    // The upgrades live in global data that outlasts a test. They are saved and then cleared, so
    // each test starts with none unlocked whatever ran before, and the teardown copies the saved
    // bytes back.
    std::memcpy(m_abUpgrades, gPersistentData->m_abUpgradeUnlocked, sizeof m_abUpgrades);
    std::memset(gPersistentData->m_abUpgradeUnlocked, 0, sizeof m_abUpgrades);
    m_poHolder = holder(CVector(0, 0, 0));
  }
  // Undoes the set-up in an order that matters: the global data and tweaks first, then the actors,
  // then the model cache their models came from, and then the base fixture, which takes down what
  // all of these stand on.
  void TearDown() override {
    std::memcpy(gPersistentData->m_abUpgradeUnlocked, m_abUpgrades, sizeof m_abUpgrades);
    // Cleared before the level is unloaded, so the global list is not left pointing at an actor
    // that has gone.
    gHeroList[0] = nullptr;
    // Variables are removed by the address of the float they write to, so their pages and names
    // need not be repeated here.
    for (float* tweak : classTweaks()) gGVars->removeByOwner(tweak, sizeof(float));
    resetClassTweaks();
    // The actors give their models back before the model cache closes.
    m_poGame->unloadLevel();
    // Must follow the unloading above and come before the base teardown.
    killWeaponModels();
    CWeaponFixture::TearDown();
    gLumivex.kill();
  }

  // Sizes both the address list and the table of defaults. Raise it together with an entry in
  // each: a missing address would be filled with null, which resetClassTweaks would then write
  // through, and a missing default would silently become 0.
  static constexpr int kClassTweakCount = 26;
  // The position in this list is what ties a tweak to its default, so an entry added or moved here
  // has to be added or moved at the same index in resetClassTweaks.
  static std::array<float*, kClassTweakCount> classTweaks() {
    return {&CShotKolrath::sGVar_fMinTimeBetweenReflections,
            &CShotSyrelleDisc::sGVar_fDamageToHarvik,
            &CShotSyrelleDisc::sGVar_fTeleportDistance,
            &CShotSyrelleDisc::sGVar_fThrowDeceleration,
            &CShotSyrelleDisc::sGVar_fThrowSpeed,
            &CShotSyrelleDisc::sGVar_fThrowDistance,
            &CShotSyrelleDisc::sGVar_fShootWaitTime,
            &CShotSyrelleDisc::sGVar_fLifeTime,
            &CShotSyrelleDisc::sGVar_fSpeed,
            &CShotSyrelleDisc::sGVar_fAcceleration,
            &CShotSyrelleDisc::sGVar_fTimeTillAccel,
            &CShotSyrelleDisc::sGVar_fTurnSpeedInitial,
            &CShotSyrelleDisc::sGVar_fTurnSpeedMid,
            &CShotSyrelleDisc::sGVar_fTurnSpeedFinal,
            &CShotSyrelleDisc::sGVar_fTurnWaitTime,
            &CShotSyrelleDisc::sGVar_fTurnTimeInitial,
            &CShotSyrelleDisc::sGVar_fTurnTimeMid,
            &CShotSyrelleDisc::sGVar_fTurnTimeFinal,
            &CTrumboltGrenade::sGVar_fBomb_TotalBeepTime,
            &CTrumboltGrenade::sGVar_fBomb_InitialBeepTime,
            &CTrumboltGrenade::sGVar_fBomb_BeepAcceleration,
            &CGunKolrath::sGVar_fShoot_TurnSpeedInitialVariance,
            &CGunKolrath::sGVar_fShoot_TurnTimeMidVariance,
            &CGunSonicCannon::sGVar_fMaxAutoTargetHeading,
            &CSyrelleGrenade::sGVar_fInitialBeepTime,
            &CSyrelleGrenade::sGVar_fBeepAcceleration};
  }
  // Entry i is written to address i of classTweaks. Index 1, for example, puts 100 into the disc's
  // sGVar_fDamageToHarvik, indices 11 to 13 give its turn speeds 1, 50 and 200, and index 18 puts
  // 3 into the Trumbolt grenade's total beep time.
  static void resetClassTweaks() {
    static const float defaults[kClassTweakCount] = {1.0f,  100.0f, 10.0f, 20.0f, 10.0f,  2.0f,  0.5f, 10.0f, 5.0f,
                                                     15.0f, 1.0f,   1.0f,  50.0f, 200.0f, 0.5f,  1.0f, 2.0f,  5.0f,
                                                     3.0f,  0.6f,   0.1f,  0.0f,  0.0f,   10.0f, 0.6f, 0.1f};
    const std::array<float*, kClassTweakCount> tweaks = classTweaks();
    for (int i = 0; i < kClassTweakCount; ++i) *tweaks[i] = defaults[i];
  }

  // A listed combat character at the point, filed in the partition.
  CWeaponClassHolder* holder(const CVector& at, uint32_t team = c_mGameActorFlag_TeamB) {
    // The caller does not delete the holder: it goes into the game's actor list and leaves with
    // the level in TearDown.
    CWeaponClassHolder* h = new CWeaponClassHolder;
    m_poGame->addActorToList(h);
    const CEulerAngles level(0, 0, 0);
    h->setPosEulerAngles(&at, &level);
    h->vSetGameActorFlag(static_cast<int>(team), true);
    // Comes after the placing, because the partition files an actor by where it stands. A holder
    // moved later by a test has to be filed again to be found at its new place.
    h->insertIntoBsp();
    return h;
  }
  // Without an owner the weapon goes to m_poHolder. A failure is reported with the class name but
  // does not stop the test, since GoogleTest's fatal checks need a function returning void, so the
  // caller may get null back.
  CWeaponBase* create(const char* className, CActor* owner = nullptr) {
    CWeaponBase* weapon = CWeaponBase::poCreate(owner != nullptr ? owner : m_poHolder, className,
                                                eWeaponLocation_RightHand, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(weapon, nullptr) << className;
    return weapon;
  }
  // Walks the game's chain of recycled actors and compares addresses without looking into the
  // actor asked about. An empty chain or a null actor gives false.
  bool recycled(const CActor* actor) const {
    for (CActor* a = m_poGame->m_pFirstRecycled; a != nullptr; a = a->getNextActor())
      if (a == actor) return true;
    return false;
  }

  // SetUp runs these from first to last, after the base classes are registered, with most of the
  // shots ahead of the guns. A new weapon or shot class needs its initClass here before create can
  // make it by name; a class with static tweaks also needs them in classTweaks, or changes to them
  // would carry over into later tests.
  static constexpr void (*kClassInits[])(CEntityClassTypeRegistry*) = {&CMachineTurretShot::initClass,
                                                                       &CHeatSeekingTurretShot::initClass,
                                                                       &CAdvancedRifleShot::initClass,
                                                                       &CGaussRifleShot::initClass,
                                                                       &CGunSyrelleShot::initClass,
                                                                       &CGunMorthaneSubShot::initClass,
                                                                       &CGunSonicCannonShot::initClass,
                                                                       &CGunDrevlinShot::initClass,
                                                                       &CLugerShot::initClass,
                                                                       &CMP40Shot::initClass,
                                                                       &CRocketTurretShot::initClass,
                                                                       &CMountableActorShot::initClass,
                                                                       &CShotKolrath::initClass,
                                                                       &CShotSyrelleDisc::initClass,
                                                                       &CTrumboltGrenade::initClass,
                                                                       &CAdvancedRifle::initClass,
                                                                       &CMP40::initClass,
                                                                       &CAssassinSword::initClass,
                                                                       &CBaton::initClass,
                                                                       &CMeleeBerserker::initClass,
                                                                       &CMeleeHarvik::initClass,
                                                                       &CMeleeHarvikFoot::initClass,
                                                                       &CMeleeTrumbolt::initClass,
                                                                       &CMeleeDirerEreduze::initClass,
                                                                       &CMeleeStrongGrunt::initClass,
                                                                       &CMeleeStrongEnraged::initClass,
                                                                       &CMeleeDrevlin::initClass,
                                                                       &CMeleeThrowBody::initClass,
                                                                       &CMeleeVexlerBot::initClass,
                                                                       &CMeleeVexlerMecha::initClass,
                                                                       &CMeleeEnraged::initClass,
                                                                       &CMeleeEnragedFriendly::initClass,
                                                                       &CBerserkerEnraged::initClass,
                                                                       &CBerserkerEnragedFriendly::initClass,
                                                                       &CGaussRifle::initClass,
                                                                       &CGunSyrelle::initClass,
                                                                       &CGunTrumboltGrenade::initClass,
                                                                       &CGunDrevlin::initClass,
                                                                       &CLuger::initClass,
                                                                       &CThompson::initClass,
                                                                       &CGunKolrath::initClass,
                                                                       &CGunMorthaneSub::initClass,
                                                                       &CGunSonicCannon::initClass,
                                                                       &CSyrelleGrenade::initClass};

  // Made anew by each SetUp and valid until TearDown unloads the level. It is the default owner in
  // create, on TeamB like each holder made without a team argument.
  CWeaponClassHolder* m_poHolder = nullptr;
  // The upgrade bytes as they were before the test. SetUp fills them and TearDown writes them
  // back, using this array's size for both copies, so it has to match the array in the persistent
  // data.
  uint8_t m_abUpgrades[CPersistentData::kUpgradeCount];
};
