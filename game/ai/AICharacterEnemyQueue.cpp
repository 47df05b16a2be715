// The AI character's side of the hero's enemy queue: joining and leaving it, telling it
// when the character cannot take the attack turn, being handed the turn, and holding,
// passing and giving back the attack baton.
#include "game/ai/AICharacter.h"

#include "core/Fatal.h"
#include "entity/ActorKind.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/ai/Awareness.h"
#include "game/ai/EnemyQueue.h"
#include "game/hero/Harvik.h"

namespace {

const char kQueueSideChannel[] = "AI";

// Asked every frame by every grunt the full queue leaves out, so both answers come from
// what the actor's class answered before rather than a walk of its class tree.
CEnemyQueue* poQueueOf(CActor* poActor) {
  CHarvik* hero = CActorKind<CHarvik>::cast(poActor);
  return hero ? hero->m_poEnemyQueue : nullptr;
}

bool bNamedHero(const CActor* poActor) {
  static const int s_nHeroHash = CEntityClassTypeRegistry::computeHash("CHarvik");
  const CEntityClassType* type = poActor->getClassType();
  return type && type->isOfTypeHash(s_nHeroHash);
}

}  // namespace

CEnemyQueue* CAICharacter::poGetEnemyQueue() const { return poQueueOf(m_hActor_EnemyQueueOwner.ptr()); }

void CAICharacter::vEnemyQueueProcess() {
  if (!bEnemyQueueable()) {
    vEnemyQueueLeave();
    return;
  }
  if (CActor* owner = m_hActor_EnemyQueueOwner.ptr()) {
    if (!m_poAwareness || m_poAwareness->bTracking(owner)) {
      if (CEnemyQueue* queue = poGetEnemyQueue()) queue->vSetEnemyBusy(this, bEnemyQueue_ShouldIBeBusy());
      return;
    }
    // Lost sight of the hero: out of his queue until he is tracked again.
    vEnemyQueueLeave();
  }
  CActor* tracked = m_poAwareness ? m_poAwareness->poGetActor(0) : nullptr;
  if (tracked && bNamedHero(tracked) && poQueueOf(tracked)) vEnemyQueueAdd(tracked);
}

void CAICharacter::vEnemyQueueAdd(CActor* poTargetActor) {
  if (!poTargetActor) {
    REDTEXT(kQueueSideChannel, "CAICharacter::vEnemyQueueAdd: poTargetActor NULL\n");
    return;
  }
  if (!bEnemyQueueable()) {
    REDTEXT(kQueueSideChannel, "CAICharacter::vEnemyQueueAdd: !bEnemyQueueable()\n");
    return;
  }
  if (poTargetActor == m_hActor_EnemyQueueOwner.ptr()) return;
  CEnemyQueue* queue = poQueueOf(poTargetActor);
  if (!queue) return;
  vEnemyQueueLeave();
  // The grunts a full queue leaves out ask again every frame: their abilities, a walk of
  // their weapons, are asked only when the queue may take them.
  const bool bRefused = queue->bRefuses(this);
  if (!queue->bQueue(this, !bRefused && bHasWeapon_Melee(), !bRefused && bHasWeapon_Shoot())) return;
  m_hActor_EnemyQueueOwner = CEntityHandle<CActor>(poTargetActor);
  queue->vSetEnemyBusy(this, bEnemyQueue_ShouldIBeBusy());
}

void CAICharacter::vEnemyQueueLeave() {
  if (CEnemyQueue* queue = poGetEnemyQueue()) queue->vUnqueue(this);
  m_hActor_EnemyQueueOwner = CEntityHandle<CActor>();
}

bool CAICharacter::bEnemyQueue_ShouldIBeBusy() {
  static const EState kFreeStates[] = {S_AI_IDLE,         S_AI_OCCASIONAL, S_AI_AIM,        S_AI_STALKBACK,
                                       S_AI_STALKFORWARD, S_AI_STALKLEFT,  S_AI_STALKRIGHT};
  bool bFree = false;
  for (EState e : kFreeStates) bFree = bFree || bInState(e);
  if (!bFree) return true;
  CActor* owner = m_hActor_EnemyQueueOwner.ptr();
  if (owner && m_eAIMode != kAIModePursue) {
    const CVector d = owner->getWorldPosition() - getWorldPosition();
    const float reach = fGetTweak_MeleeChase_Distance();
    if (d.dotProduct(d) > reach * reach) return true;
  }
  if (!bHasWeapon_Melee()) return true;
  if (owner && owner->getWorldPosition().y > getWorldPosition().y + 0.5f * getCapsuleHeight()) return true;
  return !bAlive() || !bGamepadAllowed();
}

void CAICharacter::vEnemyQueueMelee(CActor* poActor) {
  if (!poActor) {
    REDTEXT(kQueueSideChannel, "CAICharacter::vEnemyQueueMelee: poActor NULL\n");
    return;
  }
  if (poActor != m_hActor_EnemyQueueOwner.ptr()) {
    REDTEXT(kQueueSideChannel, "CAICharacter::vEnemyQueueMelee: poActor != m_hActor_EnemyQueueOwner\n");
    return;
  }
  const CEntityHandle<CActor> hPrevious = m_hTargetActor;
  m_hTargetActor = CEntityHandle<CActor>(poActor);
  if (!bProcessEventKeepingState(E_QUEUEMELEE, nullptr)) m_hTargetActor = hPrevious;
}

void CAICharacter::vEnemyQueueBatonTake() {
  if (CEnemyQueue* queue = poGetEnemyQueue()) queue->vBatonTake(this);
}

bool CAICharacter::bEnemyQueueIsBatonHolder() {
  CEnemyQueue* queue = poGetEnemyQueue();
  return queue && queue->bIsBatonHolder(this);
}

void CAICharacter::vEnemyQueueBatonRelease(bool bClearTarget) {
  if (bEnemyQueueIsBatonHolder()) poGetEnemyQueue()->vBatonRelease(this);
  if (bClearTarget && !bInState(S_ENRAGED)) m_hTargetActor = CEntityHandle<CActor>();
}

bool CAICharacter::bEnemyQueueBatonPass(CActor* poBatonHolder, CActor* poOwner) {
  if (!bEnemyQueueable()) return false;
  if (!poBatonHolder) {
    REDTEXT(kQueueSideChannel, "CAICharacter::bEnemyQueueBatonPass: poBatonHolder NULL\n");
    return false;
  }
  if (!poOwner) return false;
  CEnemyQueue* queue = poQueueOf(poOwner);
  if (!queue) {
    REDTEXT(kQueueSideChannel, "CAICharacter::bEnemyQueueBatonPass: poEnemyQueue NULL\n");
    return false;
  }
  if (!queue->bIsBatonHolder(poBatonHolder)) return false;
  m_hActor_BatonPasser = CEntityHandle<CActor>(poBatonHolder);
  bProcessEvent(E_QUEUEMELEE, nullptr);
  m_hActor_BatonPasser = CEntityHandle<CActor>();
  return queue->bIsBatonHolder(this);
}
