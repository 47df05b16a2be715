/*
 * Stateless checks on motion and spin; the two tests compare squared lengths and so need no square
 * root.
 */
#include "entity/net/NetUtils.h"

#include <algorithm>
#include <cmath>

namespace NetUtils {

bool shouldUpdatePos(const CVector& lastPosition, const CVector& lastVelocity, float time,
                     const CVector& position, const CVector& velocity, float base, float speedFactor) {
  const CVector predicted = lastPosition + lastVelocity * time;
  const float threshold = base + speedFactor * std::min(lastVelocity.lengthSq(), velocity.lengthSq());
  return predicted.distanceSqTo(position) >= threshold;
}

bool shouldUpdateRot(const CQuat& difference, float a, float b, float c) {
  return difference.x * difference.x + difference.y * difference.y + difference.z * difference.z >= b + a * c;
}

CQuat calcOrientDR(const CQuat& orientation, const CVector& angularVelocity, float time) {
  CVector rotation = angularVelocity * time;
  float angle = rotation.length();
  // Written as a negated test so that a NaN angle also returns here, before the division below.
  if (!(angle > 0.0f)) return orientation;
  const float kTurn = 6.28318530718f;
  if (angle >= kTurn) angle = std::fmod(angle, kTurn);
  // Divides by the full length, not the wrapped angle: a 7 radian turn wraps to about 0.717 but
  // its axis still needs 1/7.
  rotation *= 1.0f / rotation.length();
  return orientation * quatRotAxis(angle, rotation);
}

}  // namespace NetUtils
