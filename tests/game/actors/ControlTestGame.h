// A game whose first player reads the first controller through the given button mappings,
// and the first controller's buttons saved and cleared for the test, then given back.
#pragma once

#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"
#include "tests/TestGameBase.h"

#include <cstring>
#include <initializer_list>
#include <utility>

class CControlTestGame : public CTestGameBase {
 public:
  // Pairs of a logical control and the button it reads.
  explicit CControlTestGame(std::initializer_list<std::pair<int, int>> buttons) {
    for (SControlMapping& m : m_aoMappings) m = SControlMapping{-1, 0, 0, 0, 0, 0, 0};
    for (const std::pair<int, int>& b : buttons) m_aoMappings[b.first] = SControlMapping{b.second, 0, 0, 0, 0, kMappingButton, 0};
    m_oControls.m_nMappings = kMappings;
    m_oControls.m_poMappings = m_aoMappings;
    m_oControls.m_nController = 0;
    std::memcpy(&m_oSavedPad, &gController[0], sizeof m_oSavedPad);
    std::memset(gController[0].m_nButtons, 0, sizeof gController[0].m_nButtons);
    std::memset(gController[0].m_nPrevButtons, 0, sizeof gController[0].m_nPrevButtons);
  }
  ~CControlTestGame() override { std::memcpy(&gController[0], &m_oSavedPad, sizeof m_oSavedPad); }
  SControlInstance* getControlInstance(int player) override { return player == 0 ? &m_oControls : nullptr; }

  // The next frame of the first controller: the held state becomes the previous one.
  static void holdButton(int button, bool bDown) {
    std::memcpy(gController[0].m_nPrevButtons, gController[0].m_nButtons, sizeof gController[0].m_nButtons);
    gController[0].m_nButtons[button] = bDown ? 1 : 0;
  }

  static const int kMappings = 20;
  SControlMapping m_aoMappings[kMappings];
  SControlInstance m_oControls;
  SController m_oSavedPad;
};
