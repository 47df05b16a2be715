// The line-of-sight ray characters look along, shared by their sight tests and the
// look-at controller's choice of candidates.
#pragma once

#include "core/math/Vector.h"

class CActor;

// The collision purposes of sight rays.
const int kSightQueryLineOfSight = 1;
const int kSightQueryShots = 5;

// How a sight ray treats actors.
struct SSightRay {
  int nPurpose = kSightQueryLineOfSight;
  bool bIgnoreAllActors = false;
  CActor* apoIgnore[3] = {nullptr, nullptr, nullptr};
  bool bAnyHit = true;  // stop at the first hit instead of finding the nearest
};

// Casts the ray through the world; true when something blocks it, with the hit's
// fraction of the way from `from` to `to` in hitT (when given).
bool castSightRay(const SSightRay& ray, const CVector& from, const CVector& to, float* hitT);
