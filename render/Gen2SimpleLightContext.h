// The lights that light one object: up to five, ranked by how strongly each reaches the
// object's centre, with an ambient colour; then the device's five light slots and its
// ambient are programmed from them. Built on the stack for every drawn node or chunk of
// level geometry: setup (or setupForNode), then setRenderState.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

class CBasicLightInfo;
class CDisplayList;
struct SDisplayListCallbackInfo;

struct SGen2SimpleLightContext {
  static constexpr int kMaxLights = 5;  // the device's light slots
  static constexpr int8_t kBasicLighting = -2;
  static constexpr int8_t kUnlit = -1;

  // -2 basic lighting in force (the context does nothing), -1 unlit, else the number of
  // chosen lights.
  int8_t m_nLightCount;
  uint8_t m_anLightPriorities[kMaxLights];  // non-increasing
  float m_fAmbientRed, m_fAmbientGreen, m_fAmbientBlue;
  CBasicLightInfo* m_apoLights[kMaxLights];  // highest priority first

  // Places the light behind the chosen lights of the same or higher priority (at the front
  // when forced), pushing the last one out of a full list. Returns its index, or -1 when it
  // would be sixth.
  int insert(CBasicLightInfo* light, uint8_t priority, bool force);
  // Chooses the lights for the node's centre. A centre in no room gets the indoor ambient
  // alone, with a warning.
  void setupForNode(SDisplayListCallbackInfo& info);
  // Chooses the lights for a point in a room: the moon in outdoor rooms, the ambient of the
  // room (with its probes in the probe-ambient mode), the room's lights and, for anything
  // but set geometry, the dynamic lights. The radius is not read.
  void setup(const CVector& point, float radius, int room, CDisplayList& list, bool setGeometry,
             bool shadowCastersOnly);
  // Programs the device's light slots and ambient for an object at the point; a rim light
  // takes the last slot.
  void setRenderState(const CVector& point, bool rimLight) const;

 private:
  static constexpr float kMoonRayLength = 1000.0f;  // feet toward the moon
  // True when a ray from the point toward the moon meets nothing of the set (actors are
  // not in its way).
  static bool seesTheMoon(const CVector& point, const CBasicLightInfo& moon);
  void offerLight(CBasicLightInfo* light, const CVector& point, bool setGeometry, bool shadowCastersOnly);
};
