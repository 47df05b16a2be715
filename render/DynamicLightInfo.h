// A light queued for one frame: a light with the way it is added onto the lit level
// geometry.
#pragma once

#include "render/BasicLightInfo.h"

class CDynamicLightInfo : public CBasicLightInfo {
 public:
  // How the light is added onto the lit set: 0, 1 or 2. Assignment through the base
  // class leaves it alone.
  int m_nBlendMode;

  CDynamicLightInfo() { setDefaults(); }
  ~CDynamicLightInfo() { freeMemory(); }
  CDynamicLightInfo(const CDynamicLightInfo&) = default;
  CDynamicLightInfo& operator=(const CDynamicLightInfo&) = default;

  // The base defaults, then no shadows, not part of the static lighting, blend mode 2.
  void setDefaults() {
    CBasicLightInfo::setDefaults();
    m_nCastActorShadows = m_nCastSetShadows = 0;
    m_nRenderSwitchA = m_nRenderSwitchB = 0;
    m_nBlendMode = 2;
  }
};
