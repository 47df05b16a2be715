/*
 * Builds omni and spot lights from plain parameters and appends them to a fixed array. Each light
 * is completed on the stack, then passes through queueLight, the one place that checks range and
 * room and raises the count.
 */
#include "render/DynamicLightQueue.h"

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"

CDynamicLightQueue theDynamicLightQueue;
CDynamicLightQueue* gDynamicLightQueue = &theDynamicLightQueue;

void CDynamicLightQueue::queueLight(const CBasicLightInfo& light, int blendMode) {
  if (light.m_fFallOff < kMinFallOff) return;
  // A negative count would index in front of the array, so it restarts at 0.
  if (m_nCount < 0) m_nCount = 0;
  if (m_nCount >= kMaxLights) return;
  CDynamicLightInfo& entry = m_aoLights[m_nCount];
  // Copies only the base part. The slot still holds the blend mode of whatever light used it
  // before, so the next line must follow.
  static_cast<CBasicLightInfo&>(entry) = light;
  entry.m_nBlendMode = blendMode;
  ++m_nCount;
}

void CDynamicLightQueue::addDynamicLightNextFrame(const CDynamicLightInfo& light) {
  queueLight(light, light.m_nBlendMode);
}

void CDynamicLightQueue::addGlowNextFrame(const CVector* position, float radius, unsigned int colour, int mode,
                                          int castShadows, int additive) {
  CDynamicLightInfo glow;
  glow.m_eLightType = eLightTypeOmni;
  glow.m_vPosition = *position;
  glow.m_fFallOff = radius;
  glow.m_fInnerFalloff = 0.0f;
  // The box spans the radius both ways: radius 5 gives 10 by 10 by 10.
  glow.m_vSize = CVector(2.0f * radius, 2.0f * radius, 2.0f * radius);
  glow.m_nColor = colour;
  glow.setDefaultGoboTexture();
  glow.setDefaultFalloffTexture();
  glow.m_nLightSetFlag = mode == 2 ? 0 : 1;
  glow.m_nLightActorFlag = mode == 1 ? 0 : 1;
  glow.m_nBlendMode = additive != 0 ? 1 : 2;
  // Reads the two light flags, so they must be set first. With mode 1 the actor flag is 0 and no
  // actor shadows are cast, whatever castShadows says.
  glow.m_nCastActorShadows = castShadows != 0 && glow.m_nLightActorFlag != 0 ? 1 : 0;
  glow.m_nCastSetShadows = castShadows != 0 && glow.m_nLightSetFlag != 0 ? 1 : 0;
  glow.m_nRenderSwitchA = glow.m_nRenderSwitchB = 0;
  glow.computeWorldToLightMatrix(nullptr);
  queueLight(glow, glow.m_nBlendMode);
}

void CDynamicLightQueue::addSpotNextFrame(const CVector* position, const CEulerAngles* orientation, float focalLength,
                                          float range, unsigned int colour, textureStruct* gobo, int additive, bool) {
  CDynamicLightInfo spot;
  spot.m_eLightType = eLightTypeSpot;
  spot.m_vPosition = *position;
  spot.m_oOrientation = *orientation;
  spot.m_fInnerFalloff = 0.0f;
  spot.m_fNearClip = 1.0f;
  spot.m_fFocalLength = focalLength;
  spot.m_fFallOff = range;
  spot.m_nColor = colour;
  // Comes after the focal length and range are stored, since the size is derived from the light's
  // own fields.
  spot.deriveSize();
  spot.setDefaultFalloffTexture();
  spot.setGoboTexturePtr(gobo);
  spot.m_nBlendMode = additive != 0 ? 1 : 0;
  spot.computeWorldToLightMatrix(nullptr);
  queueLight(spot, spot.m_nBlendMode);
}
