// The shield's test world: the hero that owns it (recording the events he is sent, his
// machine running on request), box victims that answer the sweep on the ground type they
// are made of and keep what hurt them, and the fixture that files them in the level's
// partition with the shield's effects cached.
#pragma once

#include "effects/Lumivex.h"
#include "game/flow/SM.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "render/ParticleFx.h"
#include "tests/game/weapons/WeaponFixture.h"
#include "tools/EffectWriter.h"

#include <vector>

const float kShieldFrame = 1.0f / 30.0f;

// A box that answers every query of the sweep, on the ground type it is made of, and keeps
// the records that hurt it.
class CShieldTestVictim : public CActor {
 public:
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CShieldTestVictim", nullptr, nullptr, 1, &CActor::registryEntry(),
                                 sizeof(CShieldTestVictim), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool collideWithMe(CCollisionInfo& info) override {
    info.m_context.m_nSurface = m_nGround;
    const bool bHit = collideWithMyBoundingBox(info);
    info.m_context.m_nSurface = 0;
    return bHit;
  }
  bool getHurt(SDamageInfo& damage) override {
    m_vecHits.push_back(damage);
    return true;
  }
  int m_nGround = 0;
  std::vector<SDamageInfo> m_vecHits;
};

// The owner: records the events he is sent (the shield's among them).
class CShieldTestHero : public CHarvik {
 public:
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CShieldTestHero", nullptr, nullptr, 1, &CCharacter::registryEntry(),
                                 sizeof(CShieldTestHero), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool bProcessEvent(EEvent event, CActor* sender) override {
    m_vecEvents.push_back(event);
    return m_bRunMachine ? CHarvik::bProcessEvent(event, sender) : true;
  }
  int count(EEvent event) const {
    int n = 0;
    for (EEvent e : m_vecEvents) n += e == event;
    return n;
  }
  std::vector<EEvent> m_vecEvents;
  // Off: events are only recorded. On: his machine takes them as well.
  bool m_bRunMachine = false;
};

class ShieldFixture : public CWeaponFixture {
 protected:
  void SetUp() override {
    CWeaponFixture::SetUp();
    m_disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
    gLumivex.init();
    DynamicString error;
    CStrList warnings;
    for (const char* effect : {CShield::c_szVFX_MotionTrail, CShield::c_szVFX_MotionTrailRazor,
                               CShield::c_szVFX_ImpactFlash, CShield::c_szVFX_ImpactFlashStun,
                               CShield::c_szVFX_Selectable, CShield::c_szVFX_Targeted,
                               CShield::c_szVFX_ShieldLocationIndicator})
      ASSERT_TRUE(gFx.cacheEffect(effect, error, warnings)) << static_cast<const char*>(error);
    m_poHero = new CShieldTestHero;
    m_poHero->setName("Hero");
    place(m_poHero, CVector(0, 0, 0), 0.5f);
    m_poShield = new CShield;
    m_poShield->setName("Shield");
    place(m_poShield, CVector(0, 4, 0), -1.0f);
    m_poShield->vSetOwner(m_poHero);
    m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield);
    m_poShield->bSetAttachMode(CShield::c_eAttachMode_LeftArm);
    g_bQuickThrow = false;
  }
  void TearDown() override {
    m_poShield->detachMe();
    m_poHero->m_hShield = CEntityHandle<CShield>();
    m_poGame->unloadLevel();
    g_bQuickThrow = false;
    CWeaponFixture::TearDown();
    gLumivex.kill();
  }
  // Listed, enabled, collidable and filed; h > 0 gives it a box of that half size.
  template <class T>
  T* place(T* actor, const CVector& position, float h) {
    m_poGame->addActorToList(actor);
    if (h > 0.0f) actor->setBoundingBox(CBoundingBox3D(CVector(-h, -h, -h), CVector(h, h, h)));
    const CEulerAngles level(0, 0, 0);
    actor->setPosEulerAngles(&position, &level);
    actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagCollides);
    m_poGame->enableActor(actor, true);
    actor->insertIntoBsp();
    return actor;
  }
  CShieldTestVictim* victim(const CVector& position, int ground = 0) {
    CShieldTestVictim* v = place(new CShieldTestVictim, position, 0.5f);
    v->m_nGround = ground;
    return v;
  }
  // Frames of the shield alone.
  void fly(int frames, float dt = kShieldFrame) {
    for (int i = 0; i < frames; ++i) m_poShield->process(dt);
  }
  static const char* tagOf(const CShield* shield) {
    return shield->getAttachParent() ? static_cast<const char*>(shield->getAttachTag()) : "(detached)";
  }

  CShieldTestHero* m_poHero = nullptr;
  CShield* m_poShield = nullptr;
};
