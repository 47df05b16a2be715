// The collision-notification queue: contacts found during a step reach their actors
// afterwards, each actor's in one call.
#include "framework/GameBase.h"

#include "game/actors/Actor.h"
#include "physics/Body.h"
#include "physics/core/CollisionKernel.h"

#include <algorithm>
#include <cmath>

namespace {

// Entries from 0 up to the count are live; the rest are leftovers that get overwritten. Storage is
// fixed, so entry pointers stay good while recipients queue more.
SCollisionNotify collisionNotifyQueueList[CGameBase::kMaxCollisionNotifies];
int collisionNotifyQueueCount = 0;

// Applied to the squared length, so lengths from about 0.9995 to 1.0005 pass; 1.001 squares to
// 1.002 and fails.
const float kUnitLengthTolerance = 0.001f;

// A NaN component fails every comparison here, so such a normal is refused too.
bool isZeroOrUnit(const CVector& v) {
  float lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
  if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return true;
  return std::fabs(lengthSquared - 1.0f) < kUnitLengthTolerance;
}

}  // namespace

// Contacts with no actor, a bad normal or a full queue are dropped silently.
void CGameBase::queueCollisionNotify(const SCollisionNotify& notify) {
  if (!notify.getActor()) return;
  if (!isZeroOrUnit(notify.m_result.m_vecNormal)) return;
  if (collisionNotifyQueueCount >= kMaxCollisionNotifies) return;
  SCollisionNotify& queued = collisionNotifyQueueList[collisionNotifyQueueCount++];
  queued = notify;
  queued.m_vecPointVelocity = CVector(0.0f, 0.0f, 0.0f);
  // Without a body the point velocity stays zero.
  if (dxBody* body = GeomGetBody(notify.m_result.m_context.m_poGeom)) {
    const CVector& point = notify.m_result.m_vecPoint;
    float velocity[3];
    BodyGetLastPointVel(body, point.x, point.y, point.z, velocity);
    queued.m_vecPointVelocity = CVector(velocity[0], velocity[1], velocity[2]);
  }
}

void CGameBase::processCollisionNotify() {
  // Sorting by address makes each actor's contacts adjacent, which the run count below relies on.
  // Order within one actor is unspecified.
  std::sort(collisionNotifyQueueList, collisionNotifyQueueList + collisionNotifyQueueCount,
            [](const SCollisionNotify& a, const SCollisionNotify& b) { return a.getActor() < b.getActor(); });
  // Recipients may queue more while they are told; the count is read again every turn.
  int i = 0;
  while (i < collisionNotifyQueueCount) {
    if (!collisionNotifyQueueList[i].isValid()) {
      ++i;
      continue;
    }
    CActor* recipient = collisionNotifyQueueList[i].getActor();
    int n = 1;
    while (i + n < collisionNotifyQueueCount && collisionNotifyQueueList[i + n].getActor() == recipient) ++n;
    recipient->collisionNotify(n, &collisionNotifyQueueList[i]);
    i += n;
  }
  resetCollisionNotifyQueue();
}

void CGameBase::resetCollisionNotifyQueue() { collisionNotifyQueueCount = 0; }

bool CGameBase::removeActorFromCollisionNotifyQueue(CActor* actor) {
  if (!actor) return false;
  bool bFound = false;
  for (int i = 0; i < collisionNotifyQueueCount; ++i) {
    if (collisionNotifyQueueList[i].getActor() != actor) continue;
    // Marked in place: removing entries would shift the ones processCollisionNotify is walking.
    collisionNotifyQueueList[i].m_nFlags[SCollisionNotify::kFlagValid] = 0;
    bFound = true;
  }
  return bFound;
}
