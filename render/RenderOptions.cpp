/*
 * Sets the view's render switches and decides how a light casts its shadow. setDefaults ends in
 * setLightingMode, which derives the lighting switches from the mode, and getLightShadowMethod
 * reads the stored mode and generation.
 */
#include "render/RenderOptions.h"

#include "render/BasicLightInfo.h"

void SRenderOptions::setDefaults() {
  m_eLightingMode = eLightingFull;
  m_bBasicLighting = false;
  m_bFullLighting = true;
  m_bFilterFlaggedLights = true;
  m_bProbeAmbient = false;
  m_nRenderGeneration = 2;
  m_bGatherLights = true;
  m_bPortalVisibility = true;
  m_bPostEffects = true;
  m_bReservedSwitchA = false;
  m_bHalfOpacityWorld = false;
  m_nCollisionDisplay = 0;
  m_nCollisionDisplayOption = 1;
  m_fReservedScale = 0.5f;
  m_nReservedCount = 128;
  m_bShowDoorways = false;
  m_bReservedSwitchB = false;
  m_bReservedSwitchC = false;
  setLightingMode(eLightingFull);
}

void SRenderOptions::setLightingMode(ELightingMode mode) {
  const bool known = mode == eLightingBasicDirectional || mode == eLightingUnlit || mode == eLightingProbeAmbient;
  // A mode of 3 is stored as 0, which turns on full lighting and the light filter. Mode 5 turns on
  // the filter and the probe ambient, and mode 1 only basic lighting.
  m_eLightingMode = known ? mode : eLightingFull;
  m_bBasicLighting = m_eLightingMode == eLightingBasicDirectional || m_eLightingMode == eLightingUnlit;
  m_bFullLighting = m_eLightingMode == eLightingFull;
  m_bFilterFlaggedLights = m_eLightingMode == eLightingFull || m_eLightingMode == eLightingProbeAmbient;
  m_bProbeAmbient = m_eLightingMode == eLightingProbeAmbient;
  m_nRenderGeneration = 2;
  m_bGatherLights = true;
}

int SRenderOptions::getLightShadowMethod(const CBasicLightInfo* light) const {
  if (light == nullptr) return 0;
  // One flag of each pair is enough to pass; a light with neither flag of a pair gets 0.
  if (!light->m_nLightSetFlag && !light->m_nLightActorFlag) return 0;
  if (!light->m_nCastSetShadows && !light->m_nCastActorShadows) return 0;
  const int type = light->m_eLightType;
  if (type != 0 && type != 1 && type != 2 && type != 5) return 0;
  // Mode 3 is never stored (setLightingMode turns it into 0), so only mode 0 gives a
  // method; the branch for 3 stays for callers that write the field directly.
  if (m_eLightingMode == eLightingFull) {
    if (light->m_nRenderSwitchA) return 0;
    // setLightingMode stores generation 2, so 1 comes out here only when the field was written
    // directly.
    return m_nRenderGeneration == 2 ? 3 : 1;
  }
  if (static_cast<int>(m_eLightingMode) == 3) return 1;
  return 0;
}
