// The game's property record of physics objects: the engine's common record followed by
// a damage threshold, flags, the values of explosive objects, four effect names and the
// camera shake of a dying object. Physics definition files hold an array of them; the
// game's physics objects read the values when they are hurt, set up, explode or die.
#pragma once

#include "physics/PhysicsObjectPropsBase.h"

class CPhysicsObjectProperties : public CPhysicsObjectPropertiesBase {
 public:
  CPhysicsObjectProperties();
  ~CPhysicsObjectProperties() override;
  // The base's defaults, flags 0x1, value 6 at -1, every other number 0, names empty.
  void setDefaults() override;
  // The base record, then this one (the flags come third in the file, ahead of the first
  // effect name). False when the stream ends inside either, or a name is too long.
  bool loadBinary(CInStream& stream) override;
  // The base's caching, then the four effect names (first effect, second, burn,
  // explosion); the first effect that cannot be cached fails with the facade's error.
  bool cache(String& error, CStrList& warnings) override;

  float m_fDamageThreshold;
  float m_fValue2;
  FastString m_szEffectName1;
  float m_fValue4;
  FastString m_szName5;
  float m_fValue6;
  uint32_t m_nFlags;
  float m_fExplosionInnerRadius;
  float m_fExplosionOuterRadius;
  float m_afExplosionValues[4];
  float m_afValues[3];
  FastString m_szEffectName2;
  FastString m_szBurnEffectName;
  FastString m_szExplosionEffectName;
  float m_fExplosiveValue;
  float m_fCameraShakeStrength;
  float m_fCameraShakeDuration;
  float m_fCameraShakeRampUp;
  float m_fCameraShakeRampDown;
  float m_fCameraShakeSpeed;
};
