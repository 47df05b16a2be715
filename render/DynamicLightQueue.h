// The lights that moving things (shots, explosions, lamps carried by actors) add for one
// frame. The light context offers each of them to every object that is not set geometry.
#pragma once

#include "render/BasicLightInfo.h"

class CDynamicLightQueue {
 public:
  static constexpr int kMaxLights = 256;

  int m_nCount = 0;
  CBasicLightInfo m_aoLights[kMaxLights];

  void clear() { m_nCount = 0; }
  // False, queueing nothing, when the queue is full.
  bool add(const CBasicLightInfo& light) {
    if (m_nCount >= kMaxLights) return false;
    m_aoLights[m_nCount++] = light;
    return true;
  }
};

extern CDynamicLightQueue gDynamicLightQueue;
