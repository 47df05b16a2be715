// The props' tests share a small world: a game whose player reads the first controller
// (attack, action and block mapped), a hero that records his machine's events and says
// whether he syncs, the physics space, the effect manager with its placeholder, the shot
// classes registered, and the skinned-model disc of the game model tests.
#pragma once

#include "effects/Lumivex.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/flow/Game.h"
#include "game/hero/Harvik.h"
#include "game/weapons/MountableActorShot.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "platform/input/Controller.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tools/EffectWriter.h"

#include <cstring>
#include <vector>

// A hero that records the events handed to his machine.
class CPropTestHero : public CHarvik {
 public:
  bool bProcessEvent(int event, CActor* actor) override {
    m_vecEvents.push_back(event);
    m_poEventActor = actor;
    return true;
  }
  bool bCanSync(CActor* other) override { return m_bCanSync; }
  std::vector<int> m_vecEvents;
  CActor* m_poEventActor = nullptr;
  bool m_bCanSync = true;
};

// A game whose player reads the first controller with attack, action and block mapped.
class CPropTestGame : public CTestGameBase {
 public:
  CPropTestGame() {
    for (SControlMapping& m : m_aoMappings) m = SControlMapping{-1, 0, 0, 0, 0, 0, 0};
    m_aoMappings[eControlAction] = SControlMapping{kButtonA, 0, 0, 0, 0, kMappingButton, 0};
    m_aoMappings[eControlAttack] = SControlMapping{kButtonB, 0, 0, 0, 0, kMappingButton, 0};
    m_aoMappings[eControlBlock] = SControlMapping{kButtonZ, 0, 0, 0, 0, kMappingButton, 0};
    m_oControls.m_nMappings = kMappings;
    m_oControls.m_poMappings = m_aoMappings;
    m_oControls.m_nController = 0;
  }
  SControlInstance* getControlInstance(int player) override { return player == 0 ? &m_oControls : nullptr; }

  static const int kMappings = 20;
  SControlMapping m_aoMappings[kMappings];
  SControlInstance m_oControls;
};

class CPropFixture : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    m_poGame.reset();
    m_poGame.reset(new CPropTestGame);
    memcpy(&m_oSavedPad, &gController[0], sizeof m_oSavedPad);
    memset(gController[0].m_nButtons, 0, sizeof gController[0].m_nButtons);
    memset(gController[0].m_nPrevButtons, 0, sizeof gController[0].m_nPrevButtons);
    gSweepObjects->init();
    gPhysics->init();
    gLumivex.init();
    m_disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
    CEntity::initClass(gActorClassRegistry);
    if (CActorBase::registryEntry().registerClass(gActorClassRegistry))
      CActorBase::initProperties(CActorBase::registryEntry());
    CActor::registryEntry().registerClass(gActorClassRegistry);
    CShotBase::registryEntry().registerClass(gActorClassRegistry);
    CMountableActorShot::registryEntry().registerClass(gActorClassRegistry);
    m_poHero = new CPropTestHero;
    m_poHero->setName("Hero");
    m_poGame->addActorToList(m_poHero);
    gHeroList[0] = m_poHero;
  }
  void TearDown() override {
    gHeroList[0] = nullptr;
    m_poGame->unloadLevel();
    for (CActor** head : {&m_poGame->m_pFirstActor, &m_poGame->m_pFirstRecycled})
      while (*head) (*head)->deleteThis();
    gLumivex.kill();
    gPhysics->killSet();
    gPhysics->kill();
    memcpy(&gController[0], &m_oSavedPad, sizeof m_oSavedPad);
    CGameModelFixture::TearDown();
  }

  // The tests run at thirty frames a second.
  static constexpr float kFrame = 1.0f / 30.0f;
  CPropTestHero* m_poHero = nullptr;
  SController m_oSavedPad;
};
