// Characters: actors that walk on their own feet. Contact handling reads where a
// character's feet are and whether it is moving.
#pragma once

#include "game/actors/Actor.h"

class CCharacter : public CActor {
 public:
  // From the feet to the body's centre: (0, half the height, 0).
  CVector computeCog() const { return CVector(0.0f, 0.5f * m_fHeight, 0.0f); }
  // The velocity the character's movement currently drives it with.
  const CVector& getMovementVelocity() const { return m_vecMovementVelocity; }
  void setMovementVelocity(const CVector& velocity) { m_vecMovementVelocity = velocity; }
  float getHeight() const { return m_fHeight; }
  void setHeight(float fHeight) { m_fHeight = fHeight; }
  // 0 alive, 2 dead; a disabled character counts as dead whatever it was set to.
  int getDeadState() const { return isEnabled() ? m_nDeadState : kDeadStateDead; }
  void setDeadState(int state) { m_nDeadState = state; }

  static const int kDeadStateDead = 2;

  // The character's current health, and the most it can hold.
  float m_fHealth = 100.0f;
  virtual float fGetHealthMax() { return 100.0f; }
  // Told when the game allows or forbids enemy attacks; the enemies act on it.
  virtual void vAllowEnemyAttackChanged(bool) {}

 private:
  int m_nDeadState = 0;
  float m_fHeight = 6.0f;
  CVector m_vecMovementVelocity = CVector(0.0f, 0.0f, 0.0f);
};
