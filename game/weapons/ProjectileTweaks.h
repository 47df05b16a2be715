// The tweak sets that projectiles and beams share with their launcher: the launcher owns
// one static set of each kind, registers it on its tweak page and hands the projectiles
// pointers to it, so that a tuned value reaches every projectile of that launcher at once.
#pragma once

#include "game/flow/DamageInfo.h"

// Light of a projectile; passed along with the other sets, read by nobody yet.
struct SProjectileLightTweaks {
  int nRed;
  int nGreen;
  int nBlue;
  float fValue0;
  float fValue1;
  float fValue2;
  float fValue3;
  bool abFlags[6];
};

struct SProjectileTweaks {
  float fCharacterImpulse;   // "Impulse for character collision"
  float fExplosionImpulse;   // "Shot Explosion Impulse"
  float fExplosionRadius;    // "Shot Explosion Radius"
  float fExplosionDamage;    // "Shot Explosion Damage"
  float fRadius;             // "Shot Radius"
  float fInitialSpeed;       // "Shot Initial Speed"
  float fGravityScale;       // "Shot gravity scale"
  float fLifeTime;           // "Shot Life time"
  float fFadeOutTime;        // "Shot Fade out time"
  float fWeight;             // "Shot Weight in lbs"
};

// Layer 0 is a beam's bright core, layer 1 its dark smoke layer.
struct SProjectileBeamTweaks {
  float afQuadLengthStart[2];
  float afQuadLengthEnd[2];
  float afQuadWidthStart[2];
  float afQuadWidthEnd[2];
  float afScaleTimeWidth[2];
  float afScaleTimeLength[2];
  float afScaleTimeFade[2];
  float afFadeStart[2];
  float afFadeEnd[2];
  float fMaxLength;
  float fCapLength;
  float fCapQuadLength;
  float fDamageInterval;
  float fChildDamageInterval;
  int nUnused;
  int nDamageType;  // an EDamageType, eDamageNone to eDamagePoison
};

// Fills the set with its defaults and registers every value on the page (persistent).
void SetupProjectileTweaks(SProjectileTweaks& tweaks, const char* page);
void SetupBeamTweaks(SProjectileBeamTweaks& tweaks, const char* page);
// The defaults alone, without registering.
void vDefaultProjectileTweaks(SProjectileTweaks& tweaks);
void vDefaultBeamTweaks(SProjectileBeamTweaks& tweaks);
