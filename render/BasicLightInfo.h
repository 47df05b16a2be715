// One light's settings, copied by value: the display list keeps its global lights (the
// moon) and active lights in these, the level set its lights, and the dynamic light queue
// its queued lights. The lighting passes read the kind, the placement, the colour and the
// switches below; the light descriptions with their matrices, volumes and textures grow
// here.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

// Light kinds. Only the directional kind changes how a light is aimed: it shines along its
// own direction vector, every other kind from its position toward what it lights.
enum ELightType : int {
  eLightTypeOmni = 0,
  eLightTypeSpot = 1,
  eLightTypeDirectional = 2,
};

class CBasicLightInfo {
 public:
  static constexpr int kNameSize = 32;

  char m_szName[kNameSize];
  ELightType m_eLightType;
  CVector m_vPosition;
  // The vector the light shines along, as its render state hands it to the device.
  CVector m_vDirection;
  uint32_t m_nColor;  // 0x00RRGGBB
  float m_fIntensity;
  // Distance over which the strength falls from 1 at the light to 0.
  float m_fRadius;
  // Whom the light lights: the set's geometry, the actors.
  int m_nLightSetFlag;
  int m_nLightActorFlag;
  int m_nCastActorShadows;
  int m_nCastSetShadows;
  // Two switches of the light-bulb actors: a light with both set is left out of the view's
  // light gathering, one with the first set out of the light-accumulation pass.
  int m_nRenderSwitchA;
  int m_nRenderSwitchB;

  // Back to a white omni light at the origin of radius 0 that lights nothing and casts
  // nothing; both render switches on.
  void setDefaults();
  // Releases what the light allocated; it holds nothing yet.
  void freeMemory() {}
  // The strength at the point: 1 at the light falling linearly to 0 at its radius (0
  // beyond it, and everywhere for a radius of 0). A directional light has no position: 1.
  float getStrengthBasedOnLinearFalloff(const CVector& point) const;
};
