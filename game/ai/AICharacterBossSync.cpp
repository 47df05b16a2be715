// The boss's paired combo with the hero, in its least form: the pairing and its end. Its
// timed windows, failure animations and prompt belong here when they are built.
#include "game/ai/AICharacter.h"

#include "framework/GameBase.h"

void CAICharacter::vStateSetup_BossSyncCombo(int eAnimation) {
  const char* szMine = m_modelInstance.szAnimation_GetByEnum(eAnimation);
  CActor* hero = gHeroList[0];
  if (szMine && hero && hero != this &&
      CGameModelInstance::bSync_Start(this, hero, szMine, szGetAnimation_OtherSync(szMine), true))
    return;
  bPlay(eAnimation);
}

void CAICharacter::vStateProcess_BossSyncCombo(float /*dt*/) {
  if (bAnimationComplete()) vStateComplete();
}

void CAICharacter::vStateExit_BossSyncCombo() {
  if (m_modelInstance.bSync_IsSyncing()) m_modelInstance.vSync_Stop();
}
