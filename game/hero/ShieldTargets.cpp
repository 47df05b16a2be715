// The shield's two lists: the marked targets, the queue a throw visits head first, and the
// possible targets the player can mark while the hero aims. Each shows a star over its
// live actors ("selectable" over candidates, "activated" over marks); a marked target that
// drops out is reported to the HUD.
#include "game/hero/Shield.h"

#include "framework/actors/ActorGroup.h"
#include "game/flow/GameView.h"
#include "game/hero/Harvik.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/weapons/WeaponBase.h"
#include "render/ParticleFx.h"

namespace {

// Stars stand this far above a body's centre.
const float kIconRaise = 1.5f;
// A weapon's star is pushed this far toward the camera.
const float kWeaponIconPush = 1.0f;

}  // namespace

// ---- Marking -----------------------------------------------------------------------------------

int CShield::nAddTarget(CActor* poActor) {
  const CHarvik* owner = poGetOwner();
  if (owner == nullptr) return -1;
  if (m_nMarkedCount >= owner->nFocus_GetMax() || m_nMarkedCount >= kMaxTargets) return -1;
  if (owner->nFocus_GetUsable() <= 0) return -1;
  if (bInQueuedTargetsList(poActor)) return -1;
  m_hPaintSound.start(getWorldPosition(), this);
  const int slot = m_nMarkedCount++;
  m_ahMarked[slot] = CEntityHandle<CActor>(poActor);
  return slot;
}

void CShield::vAddPossibleTarget(CActor* poActor, bool bForced) {
  if (m_nPossibleCount >= m_nPossibleCapacity) return;
  const CHarvik* owner = poGetOwner();
  const bool bAimedListOpen = owner != nullptr && owner->isShieldFocusActive();
  if (!bAimedListOpen && !bForced) return;
  for (const CEntityHandle<CActor>& slot : m_ahPossible)
    if (slot.ptr() == poActor) return;
  // A forced entry from before a count reset may still hold the slot at the count: the
  // new entry takes the next free slot, and a slot's old star goes before it is reused.
  int slot = m_nPossibleCount;
  while (slot < kMaxTargets && m_ahPossible[slot].ptr() != nullptr) ++slot;
  if (slot >= kMaxTargets) return;
  bKillIcon(m_anPossibleIcon[slot]);
  m_ahPossible[slot] = CEntityHandle<CActor>(poActor);
  m_abPossibleForced[slot] = bForced;
  m_nPossibleCount = slot + 1;
}

CActor* CShield::poGetNextTarget() {
  while (m_nMarkedCount > 0) {
    m_fThrownTime = 0.0f;
    CActor* head = m_ahMarked[0].ptr();
    for (int i = 1; i < m_nMarkedCount; ++i) m_ahMarked[i - 1] = m_ahMarked[i];
    --m_nMarkedCount;
    m_ahMarked[m_nMarkedCount] = CEntityHandle<CActor>();
    if (bLiveTarget(head)) return head;
  }
  return nullptr;
}

void CShield::vClearTargets() {
  m_nMarkedCount = 0;
  for (CEntityHandle<CActor>& slot : m_ahMarked) slot = CEntityHandle<CActor>();
  for (CEntityHandle<CActor>& slot : m_ahPossible) slot = CEntityHandle<CActor>();
}

bool CShield::bInQueuedTargetsList(const CActor* poActor) const {
  if (poActor == nullptr) return false;
  for (const CEntityHandle<CActor>& slot : m_ahMarked)
    if (slot.ptr() == poActor) return true;
  return false;
}

int CShield::nCheckActorsInTargetsList(const CActorGroup* poGroup) const {
  if (poGroup == nullptr) return 0;
  int count = 0;
  for (const CEntityHandle<CActor>& slot : m_ahMarked)
    if (CActor* actor = slot.ptr())
      if (poGroup->find(actor) >= 0) ++count;
  return count;
}

// ---- Icons -------------------------------------------------------------------------------------

bool CShield::bLiveTarget(const CActor* poActor) { return poActor != nullptr && poActor->isEnabled(); }

bool CShield::bIconTarget(const CActor* poActor) {
  return bLiveTarget(poActor) && poActor->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget);
}

CVector CShield::vecGetIconPos(CActor* poActor) {
  CVector base;
  float fPush;
  if (dynamic_cast<CWeaponBase*>(poActor)) {
    base = poActor->getWorldPosition();
    fPush = kWeaponIconPush;
  } else {
    base = poActor->getBoundsCenter() + CVector(0.0f, kIconRaise, 0.0f);
    const CBoundingBox3D& box = poActor->getBoundingBox();
    fPush = box.max.x - box.min.x;
  }
  CVector toward = gMainView ? gMainView->m_vPosition - base : CVector(0.0f, 0.0f, 0.0f);
  if (toward.lengthSq() > 0.0f) toward.normalize();
  return base + toward * fPush;
}

bool CShield::bKillIcon(int& nEffect) {
  const bool bActive = nEffect != 0 && gFx.isEffectActive(nEffect);
  if (bActive) gFx.killEffect(nEffect);
  nEffect = 0;
  return bActive;
}

void CShield::vPostTargetLost(int nSlot) {
  if (gHud == nullptr) return;
  FlashEvent event(eFlashEvent_ShieldTargetReleased);
  event.nValue1 = nSlot;
  gHud->vHandleEvent(event);
}

void CShield::vUpdatePossibleTargetIcons(int nSlot) {
  CActor* actor = m_ahPossible[nSlot].ptr();
  if (bIconTarget(actor)) {
    int& icon = m_anPossibleIcon[nSlot];
    vVFXPlay(icon, icon == 0 ? c_szVFX_Selectable : nullptr, vecGetIconPos(actor), getOrientation());
    return;
  }
  bKillIcon(m_anPossibleIcon[nSlot]);
  m_abPossibleForced[nSlot] = false;
}

void CShield::processShieldTargets(float /*dt*/) {
  const CHarvik* owner = poGetOwner();
  const bool bAimedListOpen = owner != nullptr && owner->isShieldFocusActive();
  if (bAimedListOpen) {
    // A marked candidate shows only its "activated" star.
    for (CEntityHandle<CActor>& possible : m_ahPossible)
      if (bInQueuedTargetsList(possible.ptr())) possible = CEntityHandle<CActor>();
    for (int i = 0; i < kMaxTargets; ++i) vUpdatePossibleTargetIcons(i);
    for (int i = 0; i < kMaxTargets; ++i) {
      CActor* actor = m_ahMarked[i].ptr();
      int& icon = m_anMarkedIcon[i];
      if (bIconTarget(actor)) {
        vVFXPlay(icon, icon == 0 ? c_szVFX_Targeted : nullptr, vecGetIconPos(actor), getOrientation());
      } else if (bKillIcon(icon) && !g_bQuickThrow) {
        vPostTargetLost(i);
      }
    }
    return;
  }
  for (int i = 0; i < kMaxTargets; ++i) {
    CActor* actor = m_ahPossible[i].ptr();
    if (m_abPossibleForced[i] && (actor == nullptr || actor->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget))) {
      vUpdatePossibleTargetIcons(i);
    } else {
      bKillIcon(m_anPossibleIcon[i]);
      m_ahPossible[i] = CEntityHandle<CActor>();
    }
  }
  const bool bFocusRequested = owner != nullptr && owner->m_bShieldFocusRequested;
  for (int i = 0; i < kMaxTargets; ++i)
    if (m_anMarkedIcon[i] != 0 && bKillIcon(m_anMarkedIcon[i]) && !g_bQuickThrow && !bFocusRequested)
      vPostTargetLost(i);
  m_nPossibleCount = 0;
}
