// Dead-reckoning tests of the replication layer: whether a moved or turned entity must be
// sent again, and where an orientation would be after spinning for a while.
#pragma once

#include "core/math/Quat.h"
#include "core/math/Vector.h"

namespace NetUtils {

// True when last position + last velocity x time lies at least base + speedFactor x the
// smaller squared speed (squared distance) from the current position.
bool shouldUpdatePos(const CVector& lastPosition, const CVector& lastVelocity, float time,
                     const CVector& position, const CVector& velocity, float base, float speedFactor);
// True when x^2 + y^2 + z^2 of the quaternion difference is at least b + a x c.
bool shouldUpdateRot(const CQuat& difference, float a, float b, float c);
// The orientation after spinning at angularVelocity (radians a second about its direction)
// for time seconds; unchanged when there is no spin.
CQuat calcOrientDR(const CQuat& orientation, const CVector& angularVelocity, float time);

}  // namespace NetUtils
