// The world's collision query over the geometry set: the rooms and the actors filed in the
// partition tree.
#include "world/PortalSet.h"

#include "collision/CollisionInfo.h"
#include "entity/ActorBase.h"

// Every mask holds 0x1000, the disabled bit, so a disabled part never collides.
const int ignoreRoomPartFlagsForPurposeTable[kQueryPurposeCount] = {
    0x5004, 0x1204,   0x5004, 0x1001002, 0x1084, 0x1404, 0x1804,   0x1000,
    0x5004, 0x5004, 0x5004, 0x20005004, 0x401004, 0x5004, 0x1404, 0x401004,
};

int CPortalSet::roomPartFlagsToIgnore(const CCollisionInfo& info) {
  if (info.m_nIgnoreRoomPartFlags != -1) return info.m_nIgnoreRoomPartFlags;
  if (info.m_nPurpose < 0 || info.m_nPurpose >= kQueryPurposeCount) return 0;
  return ignoreRoomPartFlagsForPurposeTable[info.m_nPurpose];
}

bool CPortalSet::collisionDetection(CCollisionInfo& info) {
  // The rooms carry no triangle queries yet, so there is no level geometry for the query
  // to meet; the actors filed in the partition's nodes are tested, each once.
  ++info.m_nNodesVisited;
  if (info.areAllActorsIgnored()) return false;
  bool bHit = false;
  for (int n = 0; n < m_nBspNodeCount; ++n) {
    const SBspNode& node = m_aoBspNodes[n];
    for (int i = 0; i < node.actors.n(); ++i) {
      CActorBase* actor = node.actors[i].poActor;
      if (!(actor->getActorFlags() & CActorBase::kFlagCollides) || info.isActorIgnored(actor)) continue;
      info.m_context.m_entity.m_poActor = reinterpret_cast<CActor*>(actor);
      const bool bActorHit = actor->collideWithMe(info);
      info.m_context.m_entity.m_poActor = nullptr;
      if (!bActorHit) continue;
      if (info.m_bAnyHit) return true;
      bHit = true;
    }
  }
  return bHit;
}
