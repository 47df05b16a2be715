// What the exploding and falling props share when they damage the world around them: the
// push they give a reached actor, the impulse scale of their damage records and the turn of
// an effect placed on a surface.
#pragma once

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

struct SCollisionResult;
struct SDamageInfo;

// The record's hit becomes the result with its point at the actor's bounds centre, the
// normal pointing back to the source and the impulse along the unit direction from the
// source to the actor; the record carries the impulse.
void setPhysicsObjectPush(SDamageInfo& damage, const SCollisionResult& result, const CVector& centre, float impulse);
// The impulse scale of a prop's radius damage: the physics' second impulse scale over the
// mass of 6000 pounds.
float physicsObjectExplosionImpulseScale();
// A rotation whose up axis is the unit normal (the identity for a zero normal).
CMatrix physicsObjectMatrixFacing(const CVector& normal);
