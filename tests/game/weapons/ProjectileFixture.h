// Projectiles, beams and turrets on the weapon-class test disc: the projectile, beam and
// turret classes registered as the game registers them, shared tweak sets at their
// defaults, and targets that answer shot and beam queries with their boxes.
#pragma once

#include "game/actors/AnimatedActor.h"
#include "game/weapons/BeamKinds.h"
#include "game/weapons/ProjectileTweaks.h"
#include "game/weapons/TurretKinds.h"
#include "render/DisplayList.h"
#include "tests/game/weapons/BeamLaunch.h"
#include "tests/game/weapons/WeaponClassFixture.h"

#include <memory>
#include <vector>

// Answers shot and beam queries (purpose 5) and explosions (purpose 2) with its box, on the
// ground type it is made of, and records what hurts it.
class CBeamTestTarget : public CActor {
 public:
  static CEntity* create() { return new CBeamTestTarget; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CBeamTestTarget", create, nullptr, 1, &CActor::registryEntry(),
                                 sizeof(CBeamTestTarget), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool collideWithMe(CCollisionInfo& info) override {
    if (info.m_nPurpose != 5 && info.m_nPurpose != 2 && info.m_nPurpose != m_nAlsoPurpose) return false;
    if (!collideWithMyBoundingBox(info)) return false;
    info.getResult()->m_context.m_nSurface = m_nGround;
    // A wall's answer names no actor, as a face of the world's does.
    if (m_bWall) info.getResult()->m_context.m_entity.m_poActor = nullptr;
    return true;
  }
  bool getHurt(SDamageInfo& damage) override {
    m_vecStrengths.push_back(damage.strength);
    return true;
  }
  int m_nGround = 0;
  bool m_bWall = false;
  int m_nAlsoPurpose = -1;  // one more purpose it answers (1: it blocks sight)
  std::vector<float> m_vecStrengths;
};

class CProjectileFixture : public CWeaponClassFixture {
 protected:
  void SetUp() override {
    CWeaponClassFixture::SetUp();
    CBeamTestTarget::registryEntry().registerClass(gActorClassRegistry);
    CProjectile_Base::initClass(gActorClassRegistry);
    CBeamBase::initClass(gActorClassRegistry);
    for (void (*init)(CEntityClassTypeRegistry*) : kBeamInits) init(gActorClassRegistry);
    vDefaultProjectileTweaks(m_oTweaks);
    vDefaultBeamTweaks(m_oBeamTweaks);
    m_nSpawnID = CProjectile_Base::kSpawnID;
    m_fLastV = CBeamBase::gfLastRandomMaterialV1;
    m_poList.reset(new CDisplayList);
    // The class fixture's holder stands at the origin, where the beams start.
    m_poHolder->removeFromBsp();
    const CVector away(0, -100, 0);
    m_poHolder->setPosEulerAngles(&away, nullptr);
    m_poHolder->insertIntoBsp();
  }
  void TearDown() override {
    m_poList.reset();
    CProjectile_Base::kSpawnID = m_nSpawnID;
    CBeamBase::gfLastRandomMaterialV1 = m_fLastV;
    CWeaponClassFixture::TearDown();
  }

  // A box target of the half extents at the point, filed in the partition.
  CBeamTestTarget* target(const CVector& at, const CVector& half = CVector(0.25f, 0.25f, 0.25f), int ground = 0) {
    CBeamTestTarget* t = new CBeamTestTarget;
    m_poGame->addActorToList(t);
    t->setupUngracefully();
    t->setBoundingBox(CBoundingBox3D(-half, half));
    const CEulerAngles level(0, 0, 0);
    t->setPosEulerAngles(&at, &level);
    t->setActorFlags(t->getActorFlags() | CActorBase::kFlagCollides);
    t->m_nGround = ground;
    m_poGame->enableActor(t, true);
    t->insertIntoBsp();
    return t;
  }
  // A beam of the class started as its creators start one: from start along direction.
  CBeamBase* beam(const CVector& start, const CVector& direction, int reflections = 0, float time = 0.5f,
                  const char* className = "CBeamDrevlin", CActor* owner = nullptr) {
    return launchBeam(className, start, direction, m_oTweaks, m_oBeamTweaks, reflections, time, 50.0f, owner);
  }

  static constexpr void (*kBeamInits[])(CEntityClassTypeRegistry*) = {
      &CTurretLaserBeam::initClass, &CBeamMorthaneSub::initClass, &CBeamDrevlin::initClass,
      &CBeamVexlerMecha::initClass, &CBeamVexlerSpotlight::initClass};

  SProjectileTweaks m_oTweaks;
  SProjectileBeamTweaks m_oBeamTweaks;
  int m_nSpawnID = 0;
  float m_fLastV = 0.0f;
  std::unique_ptr<CDisplayList> m_poList;
};
