// The beam struggle's stage: the hero of the resource fixture with his carried shield, the
// robot boss standing 40 feet ahead of him (it has no model: every tag stands at its
// position), the beam and cannon classes registered, the struggle's end events recorded
// through a script function of the test, and the hero's controller for the presses.
#pragma once

#include "game/enemies/VexlerMecha.h"
#include "game/weapons/BeamKinds.h"
#include "game/weapons/GunSonicCannon.h"
#include "game/weapons/ShotKinds.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/actors/GamepadSetup.h"
#include "tests/game/enemies/VexlerMechaPages.h"
#include "tests/game/hero/HarvikResourceFixture.h"
#include "tests/game/weapons/WeaponAssets.h"

#include <vector>

// Each call of the end events: the success flag.
inline std::vector<bool>& miniGameEnds() {
  static std::vector<bool> ends;
  return ends;
}
inline void recordMiniGameEnd_proxy(void* block) {
  COstrelArguments a(block);
  miniGameEnds().push_back(a.flag(0));
}

class CVexlerMechaBeamStruggleFixture : public CHarvikResourceFixture {
 protected:
  static constexpr float kFrame = 1.0f / 32.0f;  // exact in binary: progress sums stay exact
  static constexpr int kButtonAction = 0;
  static constexpr int kButtonAttack = 1;

  void SetUp() override {
    CHarvikResourceFixture::SetUp();
    m_disc.write("skeletal/placeholder.bfm", writeDeformableModel(figureModelFile()));
    CWeaponBase::initClass(gActorClassRegistry);
    CGunSonicCannon::initClass(gActorClassRegistry);
    CShotBase::initClass(gActorClassRegistry);
    CGunSonicCannonShot::initClass(gActorClassRegistry);
    CProjectile_Base::initClass(gActorClassRegistry);
    CBeamBase::initClass(gActorClassRegistry);
    CBeamVexlerMecha::initClass(gActorClassRegistry);
    CVexlerMechaBase::initClass(gActorClassRegistry);
    CVexlerMecha::initClass(gActorClassRegistry);
    m_oPages = CVexlerMechaPages();
    for (CWeaponBase::STweaks& page : CWeaponBase::sGVar_aoTweaks) page.vInit();
    m_nSpawnID = CProjectile_Base::kSpawnID;
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void recordMiniGameEnd(bool b)", recordMiniGameEnd_proxy);
    miniGameEnds().clear();

    m_poHero->setPosEulerAngles(&kOrigin, &kLevel);
    m_poShield->setPosEulerAngles(&kOrigin, &kLevel);
    m_poBoss = new CVexlerMecha;
    m_poBoss->setName("Vexler");
    m_poGame->addActorToList(m_poBoss);
    const CVector ahead(0.0f, 0.0f, 40.0f);
    m_poBoss->setPosEulerAngles(&ahead, &kLevel);
  }
  void TearDown() override {
    if (m_bPad) m_oPad.end();
    miniGameEnds().clear();
    CProjectile_Base::kSpawnID = m_nSpawnID;
    gGVars->removeByOwner(CWeaponBase::sGVar_aoTweaks, sizeof(CWeaponBase::sGVar_aoTweaks));
    gGVars->removeByOwner(&CGunSonicCannon::sGVar_fMaxAutoTargetHeading, sizeof(float));
    for (CWeaponBase::STweaks& page : CWeaponBase::sGVar_aoTweaks) page.vInit();
    CGunSonicCannon::sGVar_fMaxAutoTargetHeading = 10.0f;
    m_oPages.restore();
    CHarvik::sGVar_fSonicCannon_ReloadTime = 0.5f;
    CHarvikResourceFixture::TearDown();
  }

  // The three end events bound to the recording function.
  void bindEndEvents() {
    DynamicString error;
    for (CEventCommand* event : {&m_poBoss->m_oEventCommand_MiniGameEndLeft, &m_poBoss->m_oEventCommand_MiniGameEndRight,
                                 &m_poBoss->m_oEventCommand_MiniGameEndHead}) {
      event->setData("void recordMiniGameEnd(bool)");
      ASSERT_TRUE(event->setup(error)) << static_cast<const char*>(error);
    }
  }
  // The hero takes his controller: presses of action and attack reach him from now on.
  // Actors made while it is held go to the game of the controls, so tests make theirs
  // before.
  void takeController() {
    m_oPad.begin();
    m_bPad = true;
    m_oPad.mapButton(eControlAction, kButtonAction);
    m_oPad.mapButton(eControlAttack, kButtonAttack);
    m_poHero->m_nLocalPlayerIndex = 0;
    ASSERT_TRUE(m_poHero->bGamepadTakeControl());
  }
  // The button down this frame (just pressed when it was up the frame before) or up.
  static void button(int nButton, bool bDown) {
    SController& pad = gController[0];
    pad.m_nPrevButtons[nButton] = pad.m_nButtons[nButton];
    pad.m_nButtons[nButton] = bDown ? 1 : 0;
  }
  EState heroState() const { return m_poHero->m_poSM->m_eCurrentState; }
  // The point the struggle beam leaves from: half a foot ahead of the shield.
  CVector shieldPoint() const { return m_poShield->getWorldPosition() + CVector(0.0f, 0.0f, 0.5f); }

  static constexpr CVector kOrigin = CVector(0.0f, 0.0f, 0.0f);
  static constexpr CEulerAngles kLevel = CEulerAngles(0.0f, 0.0f, 0.0f);
  CVexlerMecha* m_poBoss = nullptr;
  SGamepadSetup m_oPad;
  CVexlerMechaPages m_oPages;
  bool m_bPad = false;
  int m_nSpawnID = 0;
};
