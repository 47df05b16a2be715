// Pickups in a small world: the physics world, the script machine, the effect system with
// a placeholder effect for every look, the pickup classes registered and the hero standing
// at a place the test chooses. A test's tweak changes are undone after it.
#pragma once

#include "core/math/MathUtil.h"
#include "effects/Lumivex.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "game/props/PickupGlobals.h"
#include "game/props/PickupKinds.h"
#include "game/props/VexlerChallenge.h"
#include "physics/Physics.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/actors/TestActors.h"
#include "tools/EffectWriter.h"

const float kPickupFrame = 1.0f / 30.0f;

class CPickupFixture : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    gPhysics->init();
    OstrelVirtualMachine::init();
    m_disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
    gLumivex.init();
    registerActorAncestors();
    CActor::initClass(gActorClassRegistry);
    CPickup::initClass(gActorClassRegistry);
    CPickupChallenge::initClass(gActorClassRegistry);
    CPickupExperience::initClass(gActorClassRegistry);
    CPickupFocus::initClass(gActorClassRegistry);
    CPickupHealth::initClass(gActorClassRegistry);
    CPickupRelic::initClass(gActorClassRegistry);
    CPickupInvincible::initClass(gActorClassRegistry);
    CPickupSonicBlast::initClass(gActorClassRegistry);
    CPickupInvisible::initClass(gActorClassRegistry);
    for (CPickup::STweaks& t : m_aoSavedTweaks) t = CPickup::STweaks();
    for (int i = 0; i < CPickup::c_nTweakPages; ++i) m_aoSavedTweaks[i] = CPickup::sGVar_aoTweaks[i];
    m_poPreviousData = gPersistentData;
    gPersistentData = &m_oData;
    m_poHero = new CHarvik;
    m_poHero->setName("Harvik");
    m_poHero->setBoundingBox(CBoundingBox3D(CVector(-0.5f, 0.0f, -0.5f), CVector(0.5f, 2.0f, 0.5f)));
    m_poGame->addActorToList(m_poHero);
    placeHero(CVector(100.0f, 0.0f, 100.0f));
    gHeroList[0] = m_poHero;
    gRandomNumber = 1;
  }
  void TearDown() override {
    gHeroList[0] = nullptr;
    gActiveChallenge = nullptr;
    m_poGame->unloadLevel();
    for (int i = 0; i < CPickup::c_nTweakPages; ++i) CPickup::sGVar_aoTweaks[i] = m_aoSavedTweaks[i];
    gPersistentData = m_poPreviousData;
    gLumivex.kill();
    OstrelVirtualMachine::kill();
    gPhysics->kill();
    CGameModelFixture::TearDown();
  }
  void placeHero(const CVector& position) {
    m_poHero->setPos(&position, nullptr);
    m_poHero->setWorldPosition(position);
  }
  // A spawned pickup of the kind, set up and enabled, as a drop makes it.
  CPickup* spawn(EPickup kind, const CVector& position = CVector(0, 0, 0), const CVector& velocity = CVector(0, 0, 0),
                 bool bSuckImmediately = false) {
    CPickup* pickup = CPickup::poCreateOne(kind, position, velocity, bSuckImmediately);
    EXPECT_NE(pickup, nullptr);
    return pickup;
  }
  // One frame of the pickups and then of their effects, as the game runs them.
  static void frame(std::initializer_list<CPickup*> pickups) {
    for (CPickup* p : pickups) p->process(kPickupFrame);
    gLumivex.process(kPickupFrame, 0);
  }
  // Frames of the pickup's processing, stopping early once it is done.
  static void run(CPickup* pickup, float seconds) {
    for (float t = 0.0f; t < seconds && pickup->getPickupState() != c_ePickupState_Done; t += kPickupFrame)
      frame({pickup});
  }
  // The live pickups of the level, in list order.
  std::vector<CPickup*> livePickups() const {
    std::vector<CPickup*> found;
    for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor())
      if (CPickup* p = dynamic_cast<CPickup*>(a)) found.push_back(p);
    return found;
  }
  static void unlockEveryUpgrade(CPersistentData& data) {
    for (uint8_t& b : data.m_abUpgradeUnlocked) b = 1;
  }

  CHarvik* m_poHero = nullptr;
  CPersistentData m_oData;
  CPersistentData* m_poPreviousData = nullptr;
  CPickup::STweaks m_aoSavedTweaks[CPickup::c_nTweakPages];
};
