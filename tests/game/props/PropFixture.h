// The props' tests share a small world: a game whose player reads the first controller
// (attack, action and block mapped), a hero that records his machine's events and says
// whether he syncs, the physics space, the effect manager with its placeholder, the shot
// classes registered, the script machine up with the switch tests' event recorders, and
// the skinned-model disc of the game model tests.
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
#include "tests/game/actors/TestActors.h"
#include "tests/game/props/SwitchFixture.h"
#include "tests/game/weapons/WeaponAssets.h"
#include "tools/EffectWriter.h"

#include <cstring>
#include <vector>

// A hero that records the events handed to his machine.
class CPropTestHero : public CHarvik {
 public:
  bool bProcessEvent(EEvent event, CActor* actor) override {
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
    OstrelVirtualMachine::init();
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void switchRecord0(int a, int b)", switchRecorder_proxy<0>);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void switchRecord1(int a, int b)", switchRecorder_proxy<1>);
    switchEvents().clear();
    // The gun's shot names its bullet's model and effects.
    writeWeaponPlaceholders(m_disc);
    registerActorAncestors();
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
    killWeaponModels();
    gLumivex.kill();
    switchEvents().clear();
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::kill();
    gPhysics->killSet();
    gPhysics->kill();
    memcpy(&gController[0], &m_oSavedPad, sizeof m_oSavedPad);
    CGameModelFixture::TearDown();
  }

  // Calls the script method of that export key with the argument words; the first word
  // (the result of a method that has one) comes back.
  static uint32_t scriptCall(const char* key, std::vector<uint32_t> words) {
    words.resize(4, 0);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    EXPECT_NE(record, nullptr) << key;
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(words.data());
    return words[0];
  }
  // The message a call on a null object reported, and its code.
  static std::string nullCall(const char* key) {
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    scriptCall(key, {0, 0});
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10) << key;
    return static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage);
  }

  // The tests run at thirty frames a second.
  static constexpr float kFrame = 1.0f / 30.0f;
  CPropTestHero* m_poHero = nullptr;
  SController m_oSavedPad;
};
