// Weapons for the weapon tests: a concrete test weapon on a melee page, an owner (the
// animated figure, whose "walk" animation carries the "strike" range at frames 10 to 20)
// that can be hit and hears the hit reports, box victims filed in the level's partition,
// the physics and the classes registered. Every tweak page is back at its defaults after
// each test.
#pragma once

#include "entity/EntityClassTypeRegistry.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/BCCharacter.h"
#include "game/weapons/WeaponBase.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/actors/GameModelFixture.h"
#include "world/PortalSet.h"

#include <string>
#include <vector>

class CTestWeapon : public CWeaponBase {
 public:
  static CEntity* create() { return new CTestWeapon; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CTestWeapon", create, nullptr, 1, &CWeaponBase::registryEntry(),
                                 sizeof(CTestWeapon), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  CTestWeapon() { vSetTweakPage(eWeaponTweakPage_Baton); }
  void vAnimationRangeEnd_Melee() override { ++m_nMeleeEnds; }
  void setDropShape(int shape) { m_eDropShape = shape; }
  void setHitEffect(const char* name) { m_szVFXImpact = name; }
  int m_nMeleeEnds = 0;
};

// Answers the weapon queries with its box; records what hurts it and, like a combat
// character, reports an accepted hit to the weapon.
template <class TBase>
class CWeaponTestTarget : public TBase {
 public:
  bool collideWithMe(CCollisionInfo& info) override {
    if (info.m_nPurpose != 2) return false;
    return this->collideWithMyBoundingBox(info);
  }
  bool getHurt(SDamageInfo& damage) override {
    m_vecStrengths.push_back(damage.strength);
    m_vecAttackIds.push_back(damage.attackId);
    if (m_bReport)
      if (CActor* weapon = damage.getWeapon()) weapon->notifyYouHurtMe(this, damage);
    damage.damageTaken = m_bTakesHit;
    return true;
  }
  void notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) override { m_vecReports.push_back(victim); }
  bool m_bReport = false;
  bool m_bTakesHit = true;  // the hit changes it; false: it is only touched (a barrier, a wall's bars)
  std::vector<float> m_vecStrengths;
  std::vector<int32_t> m_vecAttackIds;
  std::vector<CActor*> m_vecReports;
};

class CWeaponTestVictim : public CWeaponTestTarget<CActor> {
 public:
  static CEntity* create() { return new CWeaponTestVictim; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CWeaponTestVictim", create, nullptr, 1, &CActor::registryEntry(),
                                 sizeof(CWeaponTestVictim), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

typedef CWeaponTestTarget<CAnimatedTestActor> CWeaponTestOwner;

class CWeaponFixture : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    OstrelVirtualMachine::init();
    CEntity::registryEntry().registerClass(gActorClassRegistry);
    CActorBase::initClass(gActorClassRegistry);
    CActor::initClass(gActorClassRegistry);
    CWeaponBase::initClass(gActorClassRegistry);
    CTestWeapon::registryEntry().registerClass(gActorClassRegistry);
    CWeaponTestVictim::registryEntry().registerClass(gActorClassRegistry);
    gSweepObjects->init();
    gPhysics->init();
    resetPages();
    m_poOwner = makeOwner("Owner", CVector(0, 0, 0));
  }
  void TearDown() override {
    gGVars->removeByOwner(CWeaponBase::sGVar_aoTweaks, sizeof(CWeaponBase::sGVar_aoTweaks));
    resetPages();
    m_poGame->unloadLevel();
    gPhysics->kill();
    OstrelVirtualMachine::kill();
    CGameModelFixture::TearDown();
  }
  static void resetPages() {
    for (CWeaponBase::STweaks& page : CWeaponBase::sGVar_aoTweaks) page.vInit();
  }
  static CWeaponBase::STweaks& page(EWeaponTweakPage e) { return CWeaponBase::sGVar_aoTweaks[e]; }

  // A listed, hittable owner with the figure's model, filed in the partition.
  CWeaponTestOwner* makeOwner(const char* name, const CVector& position) {
    CWeaponTestOwner* owner = new CWeaponTestOwner;
    owner->setName(name);
    owner->setWorldPosition(position);
    m_poGame->addActorToList(owner);
    owner->setupUngracefully();
    owner->m_oModel.setModelName("figure.bfm");
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(owner->m_oModel.setup(owner, error, warnings)) << static_cast<const char*>(error);
    owner->setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
    owner->setActorFlags(owner->getActorFlags() | CActorBase::kFlagCollides);
    owner->insertIntoBsp();
    return owner;
  }
  // A victim: a box of half size h, hittable, filed in the partition.
  CWeaponTestVictim* makeVictim(const CVector& position, float h = 0.25f, uint32_t teams = 0) {
    CWeaponTestVictim* victim = new CWeaponTestVictim;
    m_poGame->addActorToList(victim);
    victim->setupUngracefully();
    victim->setBoundingBox(CBoundingBox3D(CVector(-h, -h, -h), CVector(h, h, h)));
    const CEulerAngles level(0, 0, 0);
    victim->setPosEulerAngles(&position, &level);
    victim->setActorFlags(victim->getActorFlags() | CActorBase::kFlagCollides);
    victim->vSetGameActorFlag(static_cast<int>(teams), true);
    m_poGame->enableActor(victim, true);
    victim->insertIntoBsp();
    return victim;
  }
  // A test weapon for the owner, with no tag or bone (it stays where it is put).
  CTestWeapon* makeWeapon(CActor* owner, const char* tag = nullptr, const char* bone = nullptr) {
    return static_cast<CTestWeapon*>(
        CWeaponBase::poCreate(owner, "CTestWeapon", eWeaponLocation_None, tag, bone, "strike", "shoot"));
  }
  // The owner's animation inside (frame 12 of "walk") or outside ("hold") the strike range.
  void swing(CWeaponTestOwner* owner, bool bIn) {
    ASSERT_TRUE(owner->m_oModel.bAnimation_PlayByName(bIn ? "walk" : "hold", 0, true, 0.0f, bIn ? 12.0f : 0.0f));
  }

  CWeaponTestOwner* m_poOwner = nullptr;
};
