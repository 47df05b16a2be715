// A hero on the test figure for his focus, slow motion, experience, pickups and action
// targets: his machine running, a carried shield, the HUD's events recorded, progress data
// of his own, the game's time factor and frame step kept and given back, and enemies
// filed in the world around him. The figure gains animations for him: "slow" inside range
// 'j' asking for a quarter speed and half a second more, "plain" inside 'j' asking nothing,
// "guard" inside 'o' (no paired move may start), and the two leaps a level target ten feet
// off picks between, a second long each.
#pragma once

#include "effects/Lumivex.h"
#include "framework/LocalTimeFactor.h"
#include "game/flow/PersistentData.h"
#include "game/props/Pickup.h"
#include "game/hero/Harvik.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "render/ParticleFx.h"
#include "tests/game/ai/AICharacterFixture.h"
#include "tests/game/ui/hud/FlashEventRecorder.h"
#include "game/ui/menus/MenuWrapper.h"
#include "tools/EffectWriter.h"
#include "tools/UserDataWriter.h"
#include "world/PortalSet.h"

#include <algorithm>
#include <memory>
#include <vector>

const float kHeroFrame = 1.0f / 32.0f;  // exact in binary: recharge sums stay exact

// The game base notes the pauses that the level-up menu asks for.
class CPauseCountingGame : public CTestGameBase {
 public:
  void gameLoopPause(bool, bool) override { ++m_nPauses; }
  int m_nPauses = 0;
};

// An enemy whose consent to a stealth kill or a counter the test sets.
class CTargetGrunt : public CAITestGrunt {
 public:
  bool bCounterable(CActor*) override { return m_bCounterable; }
  bool bStealthKillable() override { return m_bStealthKillable; }
  bool m_bCounterable = false;
  bool m_bStealthKillable = false;
};

// The hero, noting the events his controls send (they are not passed on).
class CResourceTestHero : public CHarvik {
 public:
  bool bProcessEvent(EEvent eEvent, CActor* poActor) override {
    if (!m_bRecordEvents) return CHarvik::bProcessEvent(eEvent, poActor);
    m_vecEvents.push_back(eEvent);
    return true;
  }
  bool m_bRecordEvents = false;
  std::vector<EEvent> m_vecEvents;
};

class CHarvikResourceFixture : public CAICharacterFixture {
 protected:
  void SetUp() override {
    CAICharacterFixture::SetUp();
    m_poGame.reset(new CPauseCountingGame);
    SSkeletonFileDesc file = gameModelSkeletonFile();
    file.ranges.push_back({"j", 'j'});
    file.ranges.push_back({"o", 'o'});
    SAnimNodeDesc slow = gameModelNode("slow", "walk.ani", -2);
    slow.ranges = {{'j', 0.0f, 20.0f, {userDataFloat("scale", 0.25f), userDataFloat("extraTime", 0.5f)}}};
    file.animations.push_back(slow);
    SAnimNodeDesc plain = gameModelNode("plain", "walk.ani", -2);
    plain.ranges = {{'j', 0.0f, 20.0f, {}}};
    file.animations.push_back(plain);
    SAnimNodeDesc guard = gameModelNode("guard", "walk.ani", -2);
    guard.ranges = {{'o', 0.0f, 30.0f, {}}};
    file.animations.push_back(guard);
    for (const char* szLeap : {"jump_f1u0", "jump_f2u0"})
      file.animations.push_back(gameModelNode(szLeap, "walk.ani", -2));
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(file));
    m_disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
    gLumivex.init();

    m_poPreviousProgress = gPersistentData;
    gPersistentData = &m_oProgress;
    m_poPreviousHud = gHud;
    m_poPreviousOverlay = gOverlay;
    // A level-up asks the menus for their menu: none here, so no menu stays open after.
    m_poPreviousMenus = gMenuController;
    gMenuController = nullptr;
    m_poOverlay.reset(new COverlay);
    gOverlay = m_poOverlay.get();
    m_poHud = new CFlashEventRecorder;
    m_poOverlay->poGetHud()->m_poContainer->vAddControl(m_poHud);
    m_fPreviousCheatFactor = gTimeFactor->getCheatTimeFactor();
    m_nPreviousDeltaT = deltaT;
    deltaT = static_cast<int>(kHeroFrame * 65536.0f);
    m_aoPreviousPickupTweaks.assign(CPickup::sGVar_aoTweaks, CPickup::sGVar_aoTweaks + CPickup::c_nTweakPages);

    m_poHero = new CResourceTestHero;
    m_poHero->setName("Hero");
    m_poGame->addActorToList(m_poHero);
    m_poHero->m_modelInstance.setModelName("figure.bfm");
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(m_poHero->m_modelInstance.setup(m_poHero, error, warnings)) << static_cast<const char*>(error);
    m_poHero->m_poSM->setup(error, warnings);
    m_poHero->m_poSM->m_pOwner = m_poHero;
    m_poHero->m_poSM->m_eCurrentState = S_IDLE;
    m_poHero->m_fHealth = m_poHero->m_fHealthMax = 100.0f;
    m_poPreviousHero = gHeroList[0];
    gHeroList[0] = m_poHero;
    m_poShield = new CShield;
    m_poShield->setName("Shield");
    m_poGame->addActorToList(m_poShield);
    m_poShield->vSetOwner(m_poHero);
    m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield);
  }
  void TearDown() override {
    for (CActor* actor : m_vecFiled) gPortalSet.removeActorFromBsp(actor);
    m_vecFiled.clear();
    gHeroList[0] = m_poPreviousHero;
    m_poShield->vSetOwner(nullptr);
    m_poGame->unloadLevel();
    std::copy(m_aoPreviousPickupTweaks.begin(), m_aoPreviousPickupTweaks.end(), CPickup::sGVar_aoTweaks);
    deltaT = m_nPreviousDeltaT;
    gTimeFactor->setCheatTimeFactor(m_fPreviousCheatFactor);
    gOverlay = m_poPreviousOverlay;
    gMenuController = m_poPreviousMenus;
    m_poOverlay.reset();
    gHud = m_poPreviousHud;
    gPersistentData = m_poPreviousProgress;
    gLumivex.kill();
    CAICharacterFixture::TearDown();
  }

  // An enemy at the place, filed in the world (enabled, with a box of half size 0.5).
  CTargetGrunt* enemy(const CVector& at) {
    CTargetGrunt* g = placeTestGrunt(*m_poGame, new CTargetGrunt, S_AI_IDLE, at);
    g->m_fHealth = 100.0f;
    g->setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
    m_poGame->enableActor(g, true);
    gPortalSet.putActorIntoBsp(g);
    m_vecFiled.push_back(g);
    return g;
  }
  void unfile(CActor* actor) {
    gPortalSet.removeActorFromBsp(actor);
    m_vecFiled.erase(std::remove(m_vecFiled.begin(), m_vecFiled.end(), actor), m_vecFiled.end());
  }
  void play(const char* szAnimation) {
    ASSERT_TRUE(m_poHero->m_modelInstance.bAnimation_PlayByName(szAnimation, 0, true, 0.0f, 0.0f, true, 1.0f));
  }
  int events(int eType, bool* pbFlag = nullptr, int* pnValue = nullptr) const {
    int n = 0;
    for (const FlashEvent& event : m_poHud->m_vecEvents) {
      if (event.eType != eType) continue;
      ++n;
      if (pbFlag) *pbFlag = event.bFlag;
      if (pnValue) *pnValue = event.nValue1;
    }
    return n;
  }
  int pauses() const { return static_cast<CPauseCountingGame*>(m_poGame.get())->m_nPauses; }

  CResourceTestHero* m_poHero = nullptr;
  CShield* m_poShield = nullptr;
  CPersistentData m_oProgress;
  MenuWrapper* m_poPreviousMenus = nullptr;
  CFlashEventRecorder* m_poHud = nullptr;
  std::vector<CActor*> m_vecFiled;

 private:
  CPersistentData* m_poPreviousProgress = nullptr;
  HudWrapper* m_poPreviousHud = nullptr;
  COverlay* m_poPreviousOverlay = nullptr;
  std::unique_ptr<COverlay> m_poOverlay;
  CActor* m_poPreviousHero = nullptr;
  float m_fPreviousCheatFactor = 1.0f;
  int m_nPreviousDeltaT = 0;
  std::vector<CPickup::STweaks> m_aoPreviousPickupTweaks;
};
