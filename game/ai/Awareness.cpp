#include "game/ai/Awareness.h"

#include "core/Fatal.h"
#include "game/actors/Actor.h"

const char* const CAwarenessDefs::c_szBone_CharacterSoundBroadcast = "d_head";
const char* const CAwarenessDefs::c_szSound_MeleeHit = "MeleeHit";
float CAwarenessDefs::sGVar_fSoundRadiusMeleeHit = 50.0f;
const char* const CAwarenessDefs::c_szSound_Explosion = "Explosion";
float CAwarenessDefs::sGVar_fSoundRadiusExplosion = 50.0f;

CAwareness* CAwareness::s_apoRegistered[CAwareness::kMaxRegistered] = {};
int CAwareness::s_nRegistered = 0;

namespace {
const char kAwarenessChannel[] = "AI";
}

CAwareness::CAwareness(CActor* owner) : m_poOwner(owner) {
  if (s_nRegistered >= kMaxRegistered) {
    REDTEXT(kAwarenessChannel, "CAwareness: more than %d awarenesses; this one hears nothing\n", kMaxRegistered);
    return;
  }
  s_apoRegistered[s_nRegistered++] = this;
}

CAwareness::~CAwareness() {
  for (int i = 0; i < s_nRegistered; ++i) {
    if (s_apoRegistered[i] != this) continue;
    for (int j = i + 1; j < s_nRegistered; ++j) s_apoRegistered[j - 1] = s_apoRegistered[j];
    s_apoRegistered[--s_nRegistered] = nullptr;
    return;
  }
}

bool CAwareness::bTrackActor(CActor* poActor, ESense eSense) {
  if (!poActor) {
    REDTEXT(kAwarenessChannel, "CAwareness::bTrackActor: poActor NULL\n");
    return false;
  }
  if (m_hActor.ptr() == poActor) return true;
  if (m_hActor.ptr()) {
    REDTEXT(kAwarenessChannel, "CAwareness::bTrackActor: AWARENESS_MAX_ENTRIES exceeded\n");
    return false;
  }
  m_bActive = true;
  m_hActor = CEntityHandle<CActor>(poActor);
  m_eSense = eSense;
  m_vecPosition = poActor->getWorldPosition();
  return true;
}

bool CAwareness::bTrackPosition(const CVector& position, ESense eSense) {
  if (m_hActor.ptr()) return false;
  m_bActive = true;
  m_hActor = CEntityHandle<CActor>();
  m_eSense = eSense;
  m_vecPosition = position;
  return true;
}

void CAwareness::vSoundBroadcast(const char* szName, const CVector& position, float fRadius, CActor* poSource) {
  for (int i = 0; i < s_nRegistered; ++i) {
    CAwareness* listener = s_apoRegistered[i];
    if (fRadius < 0.0f) {
      REDTEXT(kAwarenessChannel, "CAwareness::vSoundQueue: fRadius negative\n");
      continue;
    }
    if (!listener->m_poOwner) continue;
    const CVector d = listener->m_poOwner->getBoundsCenter() - position;
    const float reach = listener->m_fHearingRadius * listener->m_fHearingRadius + fRadius * fRadius;
    if (d.dotProduct(d) > reach) continue;
    if (poSource)
      listener->bTrackActor(poSource, eSense_Hearing);
    else
      listener->bTrackPosition(position, eSense_Hearing);
  }
}
