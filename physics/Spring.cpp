/*
 * Turns compression and speed into a damped spring force; calibrate derives the stiffness and
 * damping that calculateForce multiplies by.
 */
#include "physics/Spring.h"

#include "core/FastMath.h"

float CSpring::calculateForce(float fCompression, float fSpeed) {
  float x = fCompression;
  if (maxCompression > 0.0f) {
    if (x < 0.0f) x = 0.0f;
    if (x > maxCompression) x = maxCompression;
  }
  float fSpring = x * stiffness;
  float fTotal = fSpring + fSpeed * damping;
  lastCompression = fCompression;
  lastSpeed = fSpeed;
  return fTotal < 0.0f ? fSpring : fTotal;
}

void CSpring::calibrate(float fMass, float fGravity, float fTravel, float fDampingRatio) {
  const float kTwoPi = 6.28318531f;
  travel = fTravel;
  dampingRatio = fDampingRatio;
  float fSag = fTravel * 0.5f;
  float fFrequency = 0.0f;
  if (fSag != 0.0f) {
    float t = fGravity / (39.478420f * fSag);
    fFrequency = t > 0.0f ? sqrtfWii(t) : 0.0f;
  }
  float fOmega = kTwoPi * fFrequency;
  // Equals mass * gravity / sag: mass 2, gravity 10 and travel 0.5 give sag 0.25 and stiffness
  // about 80, which carries the weight of 20.
  stiffness = fMass * fOmega * fOmega;
  damping = -(fOmega * 2.0f * fDampingRatio * fMass);
}
