// The perception of one AI character and the sounds any game code broadcasts to every
// registered perception. Its least form hears only: an awareness registers itself while it
// lives, and a broadcast sound within reach makes it track the sound's source actor, or
// remember the sound's position when there is none. Sight, touch, the awareness levels and
// the tweak pages grow here with the AI character.
#pragma once

#include "core/math/Vector.h"
#include "entity/EntityHandle.h"

class CActor;

// The names and radii the broadcasting code passes.
struct CAwarenessDefs {
  static const char* const c_szBone_CharacterSoundBroadcast;  // "d_head"
  static const char* const c_szSound_MeleeHit;                // "MeleeHit"
  static float sGVar_fSoundRadiusMeleeHit;                    // 50
  static const char* const c_szSound_Explosion;               // "Explosion"
  static float sGVar_fSoundRadiusExplosion;                   // 50
};

class CAwareness {
 public:
  enum ESense { eSense_None = -1, eSense_Hearing = 0, eSense_Sight = 1, eSense_Touch = 2 };
  static const int kMaxRegistered = 64;

  // Registers itself (up to kMaxRegistered at once; a later one is left out with a warning).
  explicit CAwareness(CActor* owner);
  ~CAwareness();
  CAwareness(const CAwareness&) = delete;
  CAwareness& operator=(const CAwareness&) = delete;

  // Every registered awareness whose hearing reach meets the sound tracks the source (by
  // hearing), or remembers the position when the source is null. A listener hears when the
  // squared distance from its owner's bounds centre to the position is at most
  // hearing radius² + radius². A negative radius is refused with a warning.
  static void vSoundBroadcast(const char* szName, const CVector& position, float fRadius, CActor* poSource);
  static int nGetRegisteredCount() { return s_nRegistered; }

  bool bTrackActor(CActor* poActor, ESense eSense);
  bool bTrackPosition(const CVector& position, ESense eSense);

  CActor* poGetTrackedActor() const { return m_hActor.ptr(); }
  bool bTracking() const { return m_bActive; }
  const CVector& vecGetTrackedPosition() const { return m_vecPosition; }
  ESense eGetSense() const { return m_eSense; }

  float m_fHearingRadius = 30.0f;

 private:
  static CAwareness* s_apoRegistered[kMaxRegistered];
  static int s_nRegistered;

  CActor* m_poOwner;
  bool m_bActive = false;
  CEntityHandle<CActor> m_hActor;
  CVector m_vecPosition = CVector(0.0f, 0.0f, 0.0f);
  ESense m_eSense = eSense_None;
};
