// The game object's logical controls: every player's control instance and its default
// bindings on the remote with nunchuk, and the alternative button scheme. The controls'
// display names and parser tags, the enable flags and the ports of further players join
// them when the control mapping is built whole.
#include "game/flow/Game.h"

#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"

namespace {

const int kGameControlCount = 53;
const int kGamePlayerCount = 4;

// Axis numbers of the controller record.
const int kGameAxisPointerX = 8;
const int kGameAxisPointerY = 9;
const int kGameAxisStickX = 11;
const int kGameAxisStickY = 12;

struct SGameDefaultBinding {
  int nControl;
  int nPhysical;
  int nType;
};

const SGameDefaultBinding kGameDefaultBindings[] = {
    {3, kButtonDPadDown, kMappingButton},   {5, kButtonDPadUp, kMappingButton},
    {6, kButtonDPadDown, kMappingButton},   {7, kButtonDPadUp, kMappingButton},
    {8, kButtonDPadLeft, kMappingButton},   {9, kButtonDPadRight, kMappingButton},
    {10, kButtonPlus, kMappingButton},      {11, kGameAxisPointerX, kMappingAxis},
    {12, kGameAxisStickX, kMappingAxis},    {13, kGameAxisStickY, kMappingAxis},
    {14, kGameAxisPointerX, kMappingAxis},  {15, kGameAxisPointerY, kMappingAxis},
    {16, kButtonA, kMappingButton},         {17, kButtonB, kMappingButton},
    {18, kButtonZ, kMappingButton},         {19, kButtonZ, kMappingButton},
    {20, kButtonC, kMappingButton},         {21, kButtonC, kMappingButton},
    {24, kButtonOne, kMappingButton},       {25, kButtonTwo, kMappingButton},
    {26, kButtonMinus, kMappingButton},     {28, kButtonTwo, kMappingButton},
    {29, kButtonA, kMappingButton},         {30, kButtonB, kMappingButton},
    {31, kButtonC, kMappingButton},         {32, kButtonZ, kMappingButton},
    {42, kButtonA, kMappingButton},         {43, kButtonA, kMappingButton},
    {44, kButtonA, kMappingButton},         {45, kButtonB, kMappingButton},
    {46, kButtonB, kMappingButton},         {47, kButtonMinus, kMappingButton},
    {49, kButtonDPadUp, kMappingButton},    {50, kButtonDPadDown, kMappingButton},
    {51, kButtonDPadLeft, kMappingButton},  {52, kButtonDPadRight, kMappingButton},
};

SControlMapping s_aaoGameControlMappings[kGamePlayerCount][kGameControlCount];
SControlInstance s_aoGameControlInstances[kGamePlayerCount];
int s_anGameControlScheme[kGamePlayerCount];

void setGameButton(SControlMapping& mapping, int button) {
  mapping.m_nPhysical = button;
  mapping.m_nType = kMappingButton;
}

}  // namespace

void CGame::setDefaultControlMapping(SControlInstance& instance) {
  for (const SGameDefaultBinding& binding : kGameDefaultBindings) {
    SControlMapping& mapping = instance.m_poMappings[binding.nControl];
    mapping.m_nPhysical = binding.nPhysical;
    mapping.m_nType = binding.nType;
    mapping.m_nInvert = -1;
  }
}

void CGame::defaultControls() {
  for (int player = 0; player < kGamePlayerCount; ++player) {
    SControlInstance& instance = s_aoGameControlInstances[player];
    for (SControlMapping& mapping : s_aaoGameControlMappings[player]) mapping = SControlMapping{-1, -1, -1, 0, 0, 0, -1};
    instance.m_poMappings = s_aaoGameControlMappings[player];
    instance.m_nMappings = kGameControlCount;
    setDefaultControlMapping(instance);
    instance.m_bInvert[0] = instance.m_bInvert[1] = 0;
  }
}

void CGame::setControlMapping(int player, int scheme) {
  if (player < 0 || player >= kGamePlayerCount) return;
  s_anGameControlScheme[player] = scheme;
  if (scheme != 0 && scheme != 1) return;
  SControlMapping* mappings = s_aaoGameControlMappings[player];
  setGameButton(mappings[16], scheme == 0 ? kButtonA : kButtonB);
  setGameButton(mappings[17], scheme == 0 ? kButtonB : kButtonA);
  setGameButton(mappings[18], kButtonZ);
  setGameButton(mappings[19], kButtonZ);
  setGameButton(mappings[20], kButtonC);
}

int CGame::getControlScheme(int player) const {
  return player >= 0 && player < kGamePlayerCount ? s_anGameControlScheme[player] : 0;
}

SControlInstance* CGame::getControlInstance(int player) {
  return player >= 0 && player < kGamePlayerCount ? &s_aoGameControlInstances[player] : nullptr;
}
