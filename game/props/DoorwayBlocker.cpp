/*
 * Keeps an actor's registration with a world doorway in step with whether it closes that doorway.
 * An offer must be accepted before blocking can change, and leaving ends the registration. The
 * stored index and blocking flag link these calls. A separate check probes both sides of an
 * actor's box for rooms.
 */
#include "game/props/DoorwayBlocker.h"

#include "core/StrList.h"
#include "entity/ActorBase.h"
#include "world/PortalSet.h"
#include "world/Room.h"

int CDoorwayBlocker::offer(CActorBase* actor, bool& bRemembered) {
  bRemembered = false;
  // A remembered doorway 3 gives the range 3 to 4, so only it is tried; -1 scans the whole set.
  const int first = m_nDoorway >= 0 ? m_nDoorway : 0;
  const int last = m_nDoorway >= 0 ? m_nDoorway + 1 : gPortalSet.getDoorwayCount();
  const bool bHadDoorway = m_nDoorway >= 0;
  int accepted = 0;
  for (int i = first; i < last; ++i) {
    SDoorway* doorway = gPortalSet.getDoorway(i);
    if (!doorway || !doorway->addBlockingActor(actor, m_bBlockingPortal)) continue;
    if (accepted > 0 || bHadDoorway) bRemembered = true;
    ++accepted;
    m_bInDoorway = true;
    m_nDoorway = i;
  }
  return accepted;
}

// The blocking flag survives leaving, so a later offer passes on the same state.
void CDoorwayBlocker::leave(bool bForget) {
  if (m_bInDoorway) {
    if (SDoorway* doorway = gPortalSet.getDoorway(m_nDoorway)) doorway->removeBlockingActor(m_bBlockingPortal);
    m_bInDoorway = false;
  }
  if (bForget) m_nDoorway = -1;
}

void CDoorwayBlocker::block(bool bBlock) {
  if (!m_bInDoorway || m_bBlockingPortal == bBlock) return;
  m_bBlockingPortal = bBlock;
  gPortalSet.notifyDoorwayOfBlockingState(m_nDoorway, bBlock);
}

void warnDoorwayRooms(const CActorBase& actor, float offset, CStrList& warnings) {
  const CBoundingBox3D& box = actor.getBoundingBox();
  const float y = (box.min.y + box.max.y) * 0.5f;
  const CMatrix& orientation = actor.getOrientationMatrix();
  // With box y 0 to 4, max z 0.5 and offset 1, the local probe is (0, 2, 1.5).
  const CVector front = actor.getWorldPosition() + orientation.xformB2I(CVector(0.0f, y, box.max.z + offset));
  const CVector back = actor.getWorldPosition() + orientation.xformB2I(CVector(0.0f, y, box.min.z - offset));
  const int room = gPortalSet.findRoomForPoint(front);
  if (room != gPortalSet.findRoomForPoint(back)) return;
  if (const CRoom* one = gPortalSet.getRoom(room))
    warnings.addf("Doors blocks portal visibility but is only in one room: %s.  Must be on room boundaries.",
                  one->m_szName);
  else
    warnings.add("Doors blocks portal visibility but is not in any room.  Must be on room boundaries.");
}
