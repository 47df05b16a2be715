#include "render/RenderOptions.h"

void SRenderOptions::setDefaults() {
  m_bPortalVisibility = true;
  m_bPostEffects = true;
  m_bHalfOpacity = false;
  m_nCollisionGeometry = 0;
  m_bDoorwayDebug = false;
  setLightingMode(m_nLightingMode);
}

void SRenderOptions::setLightingMode(int mode) {
  m_nLightingMode = mode == 1 || mode == 2 || mode == 5 ? mode : 0;
  m_bSimpleLighting = m_nLightingMode == 1 || m_nLightingMode == 2;
  m_bStaticLights = !m_bSimpleLighting;
  m_nShadowMethod = 2;
  m_bPerRoomLights = true;
}
