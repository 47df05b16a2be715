// The lights that short-lived things (emitter glows, light bulbs, spinners' spots, the
// game's own lights) add for the next frame. The game empties the queue at the start of
// every simulation step, so a light that is not added again disappears; the frame drawn
// in between offers every queued light to the views like a level light.
#pragma once

#include "render/DynamicLightInfo.h"

class CEulerAngles;
class CVector;
class textureStruct;

class CDynamicLightQueue {
 public:
  static constexpr int kMaxLights = 256;
  // Lights whose range is below this are not queued.
  static constexpr float kMinFallOff = 0.01f;

  int m_nCount = 0;  // entries 0 to count - 1 are the queued lights
  CDynamicLightInfo m_aoLights[kMaxLights];

  void clear() { m_nCount = 0; }
  // The number of queued lights, held to 0..kMaxLights whatever was stored in the count.
  int getCount() const { return m_nCount < 0 ? 0 : (m_nCount > kMaxLights ? kMaxLights : m_nCount); }
  // The queued light at the index; null outside 0..getCount() - 1.
  CDynamicLightInfo* getLight(int index) {
    return index >= 0 && index < getCount() ? &m_aoLights[index] : nullptr;
  }

  // The add operations queue a copy with its blend mode; a full queue or a range below
  // kMinFallOff drops the light without a report.
  void addDynamicLightNextFrame(const CDynamicLightInfo& light);
  // An omni light of the radius. Mode 1 lights only the set, mode 2 only the actors, any
  // other both; the shadows it casts follow what it lights. Additive glows blend with
  // mode 1, the others with mode 2.
  void addGlowNextFrame(const CVector* position, float radius, unsigned int colour, int mode, int castShadows,
                        int additive);
  // A spot light of the range, its size from the focal length; the gobo may be null.
  // Additive spots blend with mode 1, the others with mode 0. The last argument is unused.
  void addSpotNextFrame(const CVector* position, const CEulerAngles* orientation, float focalLength, float range,
                        unsigned int colour, textureStruct* gobo, int additive, bool);

 private:
  void queueLight(const CBasicLightInfo& light, int blendMode);
};

// The one queue, and the pointer through which everything reaches it.
extern CDynamicLightQueue theDynamicLightQueue;
extern CDynamicLightQueue* gDynamicLightQueue;
