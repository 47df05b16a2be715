// Controller 0 set up for a character that drives itself from it: the game allows
// controls, every logical control is enabled and unmapped until it is mapped here, player
// 0's control instance reads these mappings on a classic controller, and nobody holds a
// controller. end puts everything back as begin found it.
#pragma once

#include "game/actors/BCCharacter.h"
#include "game/flow/Game.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"

struct SGamepadSetup {
  void begin() {
    m_poPreviousGame = gGameBase;
    gGameBase = &gGame;
    m_bPreviousAllow = gGame.m_bAllowHeroControls;
    gGame.m_bAllowHeroControls = true;
    gGame.m_fDt = 1.0f / 30.0f;
    for (int i = 0; i < CGame::kLogicalControlCount; ++i) {
      m_abPreviousEnabled[i] = gGame.m_abLogicalControlEnabled[i];
      gGame.m_abLogicalControlEnabled[i] = true;
      m_aoMapping[i] = SControlMapping{0, 0, 0, 0, 0, 0, 0};
    }
    m_oPreviousInstance = gGame.m_aoControlInstance[0];
    SControlInstance& instance = gGame.m_aoControlInstance[0];
    instance.m_nMappings = CGame::kLogicalControlCount;
    instance.m_poMappings = m_aoMapping;
    instance.m_nController = 0;
    gController[0].clear();
    gController[0].m_nDeviceType = kDeviceClassic;
    for (SGamepadCharacter& entry : CBCCharacter::s_aoGamepadCharacter) entry.poCharacter = nullptr;
  }
  void end() {
    gController[0].clear();
    gGame.m_aoControlInstance[0] = m_oPreviousInstance;
    for (int i = 0; i < CGame::kLogicalControlCount; ++i) gGame.m_abLogicalControlEnabled[i] = m_abPreviousEnabled[i];
    gGame.m_bAllowHeroControls = m_bPreviousAllow;
    gGameBase = m_poPreviousGame;
  }
  void mapAxis(int control, int axis) {
    m_aoMapping[control].m_nType = kMappingAxis;
    m_aoMapping[control].m_nPhysical = axis;
    m_aoMapping[control].m_nInvert = -1;
  }
  void mapButton(int control, int button) {
    m_aoMapping[control].m_nType = kMappingButton;
    m_aoMapping[control].m_nPhysical = button;
  }

  CGameBase* m_poPreviousGame = nullptr;
  bool m_bPreviousAllow = false;
  bool m_abPreviousEnabled[CGame::kLogicalControlCount] = {};
  SControlMapping m_aoMapping[CGame::kLogicalControlCount];
  SControlInstance m_oPreviousInstance;
};
