// The hero's side of the beam struggle with the robot boss: he holds his shield into the
// robot's laser and the player mashes the action button to push the beam back. The boss
// gives the rules (how fast the push decays, how much a press adds, when its surge comes);
// the progress decides: 1 is a win, 0 a loss that throws him back to the boss's waypoint.
#include "game/hero/Harvik.h"

#include "core/Fatal.h"
#include "game/enemies/VexlerMecha.h"
#include "game/flow/Game.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/hud/HudWrapper.h"

#include <algorithm>

namespace {

const char kMiniGameChannel[] = "character";

float fClampTo(float f, float fLow, float fHigh) { return std::min(std::max(f, fLow), fHigh); }

void sendMotionPromptEvent(EFlashEventType type) {
  if (gHud == nullptr) return;
  FlashEvent event(type);
  event.nValue1 = eControlAction;
  gHud->vHandleEvent(event);
}

}  // namespace

const char* const CHarvik::c_szMiniGameAnimation = "block_vexler_laser_01";
const char* const CHarvik::c_szMiniGameKnockbackAnimation = "knock_back_vexler_01";

CVexlerMecha* CHarvik::poGetMiniGameBoss() const { return dynamic_cast<CVexlerMecha*>(m_hMiniGameBoss.ptr()); }

void CHarvik::vMiniGameTakeStartValues(const CVexlerMecha& boss) {
  m_fMiniGamePushSpeed = boss.fGetMiniGameStartSpeed();
  m_fMiniGameProgress = boss.oGetMiniGameNormal().fStartPercent;
}

void CHarvik::setupStateVexlerGame() {
  m_hMiniGameBoss = m_hEventActor;
  if (const CVexlerMecha* boss = poGetMiniGameBoss()) vMiniGameTakeStartValues(*boss);
  m_bMiniGameStartValuesTaken = false;
  m_fMiniGameSurgeTimer = 0.0f;
  m_bMiniGameSurgeStarted = false;
  m_fMoveSpeed = 0.0f;
  // The animation does not play: the progress poses it every frame.
  vPlayStateAnimation(c_szMiniGameAnimation, 0.2f, true, 0.0f, 0.0f);
  sendMotionPromptEvent(eFlashEvent_MotionPromptShow);
}

void CHarvik::exitStateVexlerGame() { sendMotionPromptEvent(eFlashEvent_MotionPromptHide); }

void CHarvik::processStateVexlerGame(float dt) {
  CVexlerMecha* boss = poGetMiniGameBoss();
  if (boss == nullptr) {
    REDTEXT(kMiniGameChannel, "CHarvik::processStateVexlerGame: poVexlerMecha NULL\n");
    bProcessEvent(E_ANIM_OVER, this);
    return;
  }
  // The robot sends him here before the script gives its parameters: the start values
  // count from the first frame.
  if (!m_bMiniGameStartValuesTaken) {
    vMiniGameTakeStartValues(*boss);
    m_bMiniGameStartValuesTaken = true;
  }
  const bool bSurging = m_bMiniGameSurgeStarted && m_fMiniGameSurgeTimer > 0.0f;
  if (bSurging) m_fMiniGameSurgeTimer -= dt;
  const CVexlerMecha::SMiniGameSet& rules = bSurging ? boss->oGetMiniGameSurge() : boss->oGetMiniGameNormal();

  m_fMiniGamePushSpeed = fClampTo(m_fMiniGamePushSpeed - rules.fAcceleration * dt, rules.fSpeedMin, rules.fSpeedMax);
  // A press is a change of the button this frame, so a frame counts one at most.
  if (bGamepadJustPressed(eControlAction))
    m_fMiniGamePushSpeed =
        fClampTo(m_fMiniGamePushSpeed + rules.fSpeedIncrement, rules.fSpeedMin, rules.fSpeedMax);
  m_fMiniGameProgress = fClampTo(m_fMiniGameProgress + m_fMiniGamePushSpeed * dt, 0.0f, 1.0f);

  const CVexlerMecha::SMiniGameSet& surge = boss->oGetMiniGameSurge();
  if (!m_bMiniGameSurgeStarted && m_fMiniGameProgress >= surge.fStartPercent) {
    m_bMiniGameSurgeStarted = true;
    m_fMiniGameSurgeTimer = surge.fDuration;
  }

  if (CBlendChannel* channel = m_modelInstance.poAnimation_GetBlendChannel(0))
    channel->m_frame = (1.0f - m_fMiniGameProgress) * m_modelInstance.fAnimation_GetEndFrameCurrent(0);
  m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  m_fDeltaHeading = 0.0f;
  m_fMoveSpeed = 0.0f;

  if (m_fMiniGameProgress <= 0.0f) {
    boss->vMiniGameDone(false);
    CActor* waypoint = boss->poGetKnockbackWaypoint();
    if (waypoint == nullptr) {
      REDTEXT(kMiniGameChannel, "CHarvik::processStateVexlerGame: poGetKnockbackWaypoint() NULL\n");
      bProcessEvent(E_ANIM_OVER, this);
      return;
    }
    m_vecKnockBackPoint = waypoint->getWorldPosition();
    vSetKnockBackAnim(c_szMiniGameKnockbackAnimation);
    bProcessEvent(E_KNOCKBACKTOPOINT, boss);
  } else if (m_fMiniGameProgress >= 1.0f) {
    boss->vMiniGameDone(true);
    bProcessEvent(E_ANIM_OVER, this);
  }
}
