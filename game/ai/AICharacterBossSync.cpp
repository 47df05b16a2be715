// The paired combo a boss plays with the hero: the start animation runs through up to three
// timed windows (its ranges "counterA" to "counterC"); in each the hero is asked for one of
// three controls drawn at random. The right one carries the pair into the next window; a
// wrong one, or none before the window closes, ends the pair with that window's finish.
#include "game/ai/AICharacter.h"

#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/hero/Harvik.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/hud/HudWrapper.h"
#include "platform/input/Controller.h"
#include "render/ParticleFx.h"

namespace {

const int kAnimBossSyncFinishA = 23;  // then B and C: the finish after each window
const int kAnimBossSyncStart = 26;
const char* const kWindowRanges[] = {"counterA", "counterB", "counterC"};
const int kWindowCount = 3;
// The three controls a window may ask for: buttons, or remote motions when waggling is on.
const int kFirstButtonControl = 16;
const int kFirstMotionControl = 39;
const int kControlChoices = 3;
const char kTagActionTargetVFX[] = "telegraph";

void sendMotionPrompt(EFlashEventType type, int control = 0) {
  if (gHud == nullptr) return;
  FlashEvent event(type);
  event.nValue1 = control;
  gHud->vHandleEvent(event);
}

CHarvik* hero() { return dynamic_cast<CHarvik*>(gHeroList[0]); }

// The window whose range the start animation is in now; -1 outside them all.
int windowNow(const CGameModelInstance& model) {
  for (int i = 0; i < kWindowCount; ++i)
    if (model.bAnimation_InRange(kWindowRanges[i], 0)) return i;
  return -1;
}

}  // namespace

void CAICharacter::vStateSetup_BossSyncCombo() {
  m_bBossSyncWindowOpen = false;
  m_bBossSyncSucceeded = false;
  m_bBossSyncFailed = false;
  m_nBossSyncWindow = -1;
  m_fBossSyncFailIconTimer = sGVar_oPage.fBossSync_FailIconTime;
  if (CBCCharacter* target = dynamic_cast<CBCCharacter*>(m_hTargetActor.ptr())) target->bProcessEvent(E_BOSSSYNC, this);
  vBossSyncPlayPair(kAnimBossSyncStart);
}

void CAICharacter::vBossSyncPlayPair(int eAnimation) {
  const char* szMine = m_modelInstance.szAnimation_GetByEnum(eAnimation);
  CActor* partner = gHeroList[0];
  if (szMine && partner && partner != this && CGameModelInstance::bSync_Start(this, partner, szMine, szMine, true))
    return;
  bPlay(eAnimation);
}

bool CAICharacter::bBossSyncMotionMade(int& eMotion) {
  CHarvik* h = hero();
  SController* controller = h ? h->poGetPhysicalController() : nullptr;
  if (controller == nullptr) return false;
  const bool bRemote = controller->m_fAxes[kAxisAccSpeed] > sGVar_oPage.fWiiWaggleRemoteSpeedMin;
  const bool bNunchuk = controller->m_fAxes[kAxisNunchukAccSpeed] > sGVar_oPage.fWiiWaggleNunchukSpeedMin;
  if (!bRemote && !bNunchuk) return false;
  // The remote alone, the nunchuk alone, or both together.
  eMotion = kFirstMotionControl + (bRemote && bNunchuk ? 2 : bNunchuk ? 1 : 0);
  return true;
}

void CAICharacter::vBossSyncDecide(bool bSucceeded) {
  (bSucceeded ? m_bBossSyncSucceeded : m_bBossSyncFailed) = true;
  vVFXKill(m_nVFX_BossSyncPrompt);
  if (CHarvik* h = hero()) h->vActionTarget_OverrideClear(this);
  sendMotionPrompt(eFlashEvent_MotionPromptHide);
}

void CAICharacter::vStateProcess_BossSyncCombo(float dt) {
  if (bAnimationComplete()) {
    vStateComplete();
    return;
  }
  const bool bMotions = sGVar_oPage.bWiiWaggleEnabled;
  CHarvik* h = hero();
  const int nWindow = m_modelInstance.bAnimation_PlayingByEnum(kAnimBossSyncStart, 0) ? windowNow(m_modelInstance) : -1;

  if (nWindow >= 0 && !m_bBossSyncWindowOpen) {
    m_bBossSyncWindowOpen = true;
    m_bBossSyncSucceeded = false;
    m_bBossSyncFailed = false;
    m_nBossSyncWindow = static_cast<int8_t>(nWindow);
    const int nChoice = static_cast<int>(randomDraw() % kControlChoices);
    m_eBossSyncControl = (bMotions ? kFirstMotionControl : kFirstButtonControl) + nChoice;
    if (!bMotions && h) h->vActionTarget_Override(this, m_eBossSyncControl);
  }

  if (m_bBossSyncWindowOpen && !m_bBossSyncSucceeded && !m_bBossSyncFailed) {
    if (bMotions) {
      sendMotionPrompt(eFlashEvent_MotionPromptShow, m_eBossSyncControl);
      int eMotion = -1;
      if (bBossSyncMotionMade(eMotion)) vBossSyncDecide(eMotion == m_eBossSyncControl);
    } else if (h) {
      for (int i = 0; i < kControlChoices; ++i) {
        const int control = kFirstButtonControl + i;
        if (!h->bGamepadJustPressed(control)) continue;
        vBossSyncDecide(control == m_eBossSyncControl);
        break;
      }
    }
  }

  if (nWindow < 0 && m_bBossSyncWindowOpen) {
    vVFXKill(m_nVFX_BossSyncPrompt);
    if (h) h->vActionTarget_OverrideClear(this);
    m_bBossSyncWindowOpen = false;
    if (!m_bBossSyncSucceeded) {
      if (h) h->m_eQueuedEvent = E_GROUND;
      if (m_modelInstance.bSync_IsSyncing()) m_modelInstance.vSync_Stop();
      vBossSyncPlayPair(kAnimBossSyncFinishA + m_nBossSyncWindow);
    }
  }

  // A failed press leaves its icon over the boss for a moment.
  if (m_bBossSyncFailed && m_fBossSyncFailIconTimer > 0.0f) {
    m_fBossSyncFailIconTimer -= dt;
    if (m_fBossSyncFailIconTimer <= 0.0f) {
      vVFXKill(m_nVFX_BossSyncPrompt);
    } else if (m_nVFX_BossSyncPrompt != 0) {
      CVector at = getWorldPosition();
      CVector tag;
      if (m_modelInstance.bTag_GetWorldPos(kTagActionTargetVFX, tag)) at.y = tag.y;
      at.y += CHarvik::sGVar_fButtonVFXOffset_GlobalY;
      gFx.setEffectPositionAndOrientation(m_nVFX_BossSyncPrompt, at, getOrientation());
    }
  }
}

void CAICharacter::vStateExit_BossSyncCombo() {
  if (m_modelInstance.bSync_IsSyncing()) m_modelInstance.vSync_Stop();
  vVFXKill(m_nVFX_BossSyncPrompt);
  sendMotionPrompt(eFlashEvent_MotionPromptHide);
  if (CHarvik* h = hero()) h->vActionTarget_OverrideClear(this);
  m_bBossSyncWindowOpen = false;
}
