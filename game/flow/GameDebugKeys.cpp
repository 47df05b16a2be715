#include "game/flow/GameDebugKeys.h"

#include "core/math/Matrix.h"
#include "entity/ActorBase.h"
#include "framework/GameBase.h"
#include "game/flow/GameView.h"

CGameDebugKeys gDebugKeys;

namespace {

const float kSlewTurnRate = 1.5f;    // radians a second
const float kSlewSpeed = 30.0f;      // units a second
const float kSlewFloorClearance = 0.1f;

struct SDebugFlagName {
  int flags;
  const char* name;
};

const SDebugFlagName kDebugFlagNames[] = {
    {2, "Debug Frame Rate"},          {4, "Debug AI Goals"},         {8, "Debug AI Combat"},
    {0x10, "Debug AI Navigation"},    {0x20, "Debug Channels"},      {0x40, "Debug Animations"},
    {0x80, "Debug Team"},             {0x100, "Debug Voice Recognition"}, {0x200, "Debug Rendering"},
    {0x400, "Debug Visibility"},      {0x800, "Debug Ostrel Threads"}, {0x1000, "Debug Main Character"},
    {0x2000, "Debug Character"},      {0x4000, "Debug Particles"},   {0x8000, "Debug ODE"},
    {0x40000, "Debug Render Health Bar"},
};

}  // namespace

const char* CGameDebugKeys::debugFlagName(int flags) {
  for (const SDebugFlagName& entry : kDebugFlagNames)
    if (entry.flags == flags) return entry.name;
  return "Debug Mode Off";
}

const char* CGameDebugKeys::debugKeyPressed() {
  if (!m_bDebugKeys) return nullptr;
  if (m_nDebugDisplayFlags == 0) {
    m_nDebugDisplayFlags = 4;
    return "Debug Frame Rate";
  }
  ++m_nDebugDisplayFlags;
  if (m_nDebugDisplayFlags >= kDebugFlagsWrap) m_nDebugDisplayFlags = 0;
  return debugFlagName(m_nDebugDisplayFlags);
}

bool CGameDebugKeys::stepCheatTimeFactor(bool right, bool left, bool up, float& factor) {
  if (!m_bDebugKeys) return false;
  float next = factor;
  if (right) next += 0.1f;
  else if (left) next -= 0.1f;
  else if (up) next = 1.0f;
  if (next < kMinCheatTimeFactor) next = kMinCheatTimeFactor;
  if (next > kMaxCheatTimeFactor) next = kMaxCheatTimeFactor;
  if (next == factor) return false;
  factor = next;
  return true;
}

const char* CGameDebugKeys::toggleSlewMode(CActorBase* hero) {
  if (!m_bDebugKeys) return nullptr;
  if (m_bSlewMode) {
    if (hero) {
      CVector position = hero->getWorldPosition();
      position.y = hero->getFloorHeight() + kSlewFloorClearance;
      const CEulerAngles& o = hero->getOrientation();
      hero->warpToEulerAngles(position, CEulerAngles(0.0f, o.heading, o.bank));
    }
    m_bSlewMode = false;
    if (gGameBase) gGameBase->gameLoopGo(false, false);
    m_bControlsEnabled = true;
    return "Slew mode disabled";
  }
  m_bSlewMode = true;
  if (gGameBase) gGameBase->gameLoopPause(false, false);
  m_bControlsEnabled = false;
  m_anSlewSelection[0] = m_anSlewSelection[1] = -1;
  return nullptr;
}

void CGameDebugKeys::flySlewCamera(CGameView& view, const SSlewInput& input, float dt) {
  CEulerAngles& e = view.m_oAngles;
  if (input.padUp) e.pitch -= kSlewTurnRate * dt;
  if (input.padDown) e.pitch += kSlewTurnRate * dt;
  if (input.padLeft) e.heading -= kSlewTurnRate * dt;
  if (input.padRight) e.heading += kSlewTurnRate * dt;
  e.bank = 0.0f;
  CMatrix rotation;
  rotation.genMatrix(e);
  CVector move = rotation.getBodyXAxisInInertialSpace() * input.stickX - rotation.getBodyZAxisInInertialSpace() * input.stickY;
  if (input.up) move.y += 1.0f;
  else if (input.down) move.y -= 1.0f;
  view.m_vPosition += move * (kSlewSpeed * dt);
  view.process(dt);
}
