#include "world/PortalSet.h"

#include "core/Fatal.h"
#include "entity/ActorBase.h"

CPortalSet gPortalSet;

CPortalSet::CPortalSet() : m_nTreeActorCount(0) {}

int CPortalSet::findTreeActor(const CActorBase* actor) const {
  for (int i = 0; i < m_nTreeActorCount; ++i)
    if (m_apoTreeActors[i] == actor) return i;
  return -1;
}

void CPortalSet::putActorIntoBsp(CActorBase* base) {
  if (!base) return;
  // An actor's node is set exactly while it is in the tree, so a re-insertion (every move
  // of a placed actor) needs no search.
  if (base->m_bspNode < 0) {
    if (m_nTreeActorCount >= kMaxTreeActors) GTFO("CPortalSet::putActorIntoBsp - too many actors in the tree");
    m_apoTreeActors[m_nTreeActorCount++] = base;
  }
  // Without rooms every actor lives in the root and touches no room.
  base->m_bspNode = 0;
  base->m_room = findRoomForPoint(base->getBoundsCenter());
  base->m_roomCount = 0;
}

void CPortalSet::removeActorFromBsp(CActorBase* actor) {
  if (!actor || actor->m_bspNode < 0) return;
  int index = findTreeActor(actor);
  if (index >= 0) {
    m_apoTreeActors[index] = m_apoTreeActors[--m_nTreeActorCount];
    m_apoTreeActors[m_nTreeActorCount] = nullptr;
  }
  actor->m_bspNode = -1;
  actor->m_room = -1;
  actor->m_roomCount = 0;
}

bool CPortalSet::isActorInBsp(const CActorBase* actor) const { return findTreeActor(actor) >= 0; }
