// A one-dimensional damped spring: given how far it is compressed and how fast, a force.
// It can be tuned from intent: a mass that should settle at half the travel under gravity
// with a given damping ratio.
#pragma once

class CSpring {
 public:
  CSpring() = default;

  // With a positive maxCompression the compression is clamped to 0..maxCompression. The
  // damper may reduce the force to zero but never pull.
  float calculateForce(float fCompression, float fSpeed);
  // Sets travel, damping ratio, stiffness and damping (negative); maxCompression stays.
  void calibrate(float fMass, float fGravity, float fTravel, float fDampingRatio);

  float stiffness = 0.0f;
  float damping = 0.0f;
  float travel = 0.0f;
  float dampingRatio = 0.0f;
  float maxCompression = 0.0f;
  float lastCompression = 0.0f;  // as passed, not clamped
  float lastSpeed = 0.0f;
};
