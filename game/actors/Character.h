// Characters: actors that walk on their own feet. Contact handling reads where a
// character's feet are and whether it is moving.
#pragma once

#include "actors/CharacterBase.h"
#include "entity/EntityHandle.h"

class CAnimInfo;

class CCharacter : public CCharacterBase {
 public:
  // From the feet to the body's centre: (0, half the height, 0).
  CVector computeCog() const { return CVector(0.0f, 0.5f * m_fHeight, 0.0f); }
  // The velocity the character's movement currently drives it with.
  const CVector& getMovementVelocity() const { return m_vecSelfPropelledVelocity; }
  void setMovementVelocity(const CVector& velocity) { m_vecSelfPropelledVelocity = velocity; }
  float getHeight() const { return m_fHeight; }
  void setHeight(float fHeight) { m_fHeight = fHeight; }
  // 0 alive, 2 dead; a disabled character counts as dead whatever it was set to.
  int getDeadState() const override { return isEnabled() ? m_nDeadState : kDeadStateDead; }
  void setDeadState(int state) { m_nDeadState = state; }
  // Jumping belongs to the game's movement, which this character does not have yet.
  bool isJumping() const override { return false; }

  static const int kDeadStateDead = 2;

  // Starts the request on the character's model; nothing without a model.
  virtual void setAnimation(CAnimInfo& request);
  // A default request of these four values (a negative animation becomes 1), started.
  virtual void setAnimation(int animation, float entryFrame, float tween, int channel);
  // Speech belongs to the game's dialogue, which this character does not have yet: it
  // never talks.
  virtual bool isTalking() { return false; }
  virtual void shutUp(bool bFlag) {}
  // The actor the head turns toward, or null.
  virtual void lookAt(CActor* target) { m_hLookAtTarget = CEntityHandle<CActor>(target); }
  CActor* getLookAtTarget() const { return m_hLookAtTarget.ptr(); }
  // While set, the look-at is disabled.
  int m_nLookAtDisabled = 0;
  // The script animation, as the character's script function setAnimation records it: the
  // animation number and the value kept with it.
  int m_nScriptAnimation = -1;
  int m_nScriptAnimationValue = 0;

  // The character's current health, and the most it can hold.
  float m_fHealth = 100.0f;
  virtual float fGetHealthMax() { return 100.0f; }
  // Told when the game allows or forbids enemy attacks; the enemies act on it.
  virtual void vAllowEnemyAttackChanged(bool) {}

 private:
  int m_nDeadState = 0;
  float m_fHeight = 6.0f;
  CEntityHandle<CActor> m_hLookAtTarget;
};
