// The damage query: one damage event dealt to everything a collision query reaches. Each
// actor and each room is tested with a fresh copy of the caller's query, so nothing shadows
// anything: a blast or a sweep hurts every target in its volume, not only the nearest.
#include "world/PortalSet.h"

#include "collision/CollisionInfo.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/ScratchMemory.h"
#include "entity/ActorBase.h"
#include "game/flow/DamageInfo.h"
#include "world/BoundingVolumeTree.h"

#include <cstring>
#include <new>

namespace {

const int kDamageMaxActorsPerNode = 256;

// Which sides of a node's plane the damage query reaches.
struct SDamageSides {
  bool front = false;
  bool back = false;

  void addPoint(float side) {
    if (side > 0.0f)
      front = true;
    else
      back = true;
  }
  // A sphere whose centre lies at that distance from the plane.
  void addSphere(float side, float radius) {
    if (side > radius) {
      front = true;
    } else if (side < -radius) {
      back = true;
    } else {
      front = back = true;
    }
  }
  void addBox(const CBoundingBox3D& box, const SBspNode& node) {
    const int c = box.classifyPlane(node.vNormal, node.fDistance);
    if (c >= 0) front = true;
    if (c <= 0) back = true;
  }
  bool both() const { return front && back; }
};

SDamageSides damageSidesOfQuery(CCollisionInfo& query, const SBspNode& node) {
  SDamageSides sides;
  const int kind = query.getPrimitiveType();
  switch (kind) {
    case kPrimNone:
    case kPrimAITree:
    case kPrimCapsuleNoTests:
    case kPrimCylinderNoTests:
    case kPrimMeshNoTests:
      break;  // no shape to descend with
    case kPrimRay: {
      const SCollisionRay& ray = query.getRay();
      sides.addPoint(node.side(ray.m_vecStart));
      sides.addPoint(node.side(ray.m_vecStart + ray.m_vecDelta));
      break;
    }
    case kPrimSphere: {
      const SCollisionSphere& sphere = query.getSphere();
      sides.addSphere(node.side(sphere.m_vecOrg), sphere.m_fRadius);
      break;
    }
    case kPrimMovingSphere:
    case kPrimMovingSphere2: {
      const SCollisionSphere& sphere = query.getSphere();
      sides.addSphere(node.side(sphere.m_vecOrg), sphere.m_fRadius);
      sides.addSphere(node.side(sphere.m_vecOrg + query.getDelta()), sphere.m_fRadius);
      break;
    }
    default:
      if (CCollisionInfo::isKindIn(CCollisionInfo::meshType, kind)) {
        const SCollisionCollideMesh& mesh = query.getMesh();
        sides.addPoint(node.side(mesh.m_vecCentre));
        if (mesh.m_nType != SCollisionCollideMesh::kMeshTypeStatic)
          sides.addPoint(node.side(mesh.m_vecCentre + mesh.m_vecMotion));
        for (int k = 0; k < mesh.m_nCount && !sides.both(); ++k) sides.addBox(mesh.m_pFaces[k].m_bounds, node);
      } else {
        // Every other shape (capsules, cylinders, boxes, hulls, particles) descends with
        // its swept box, so that targets below the first node are reached.
        sides.addBox(query.m_bounds, node);
      }
      break;
  }
  return sides;
}

}  // namespace

int CPortalSet::damageWorld(CCollisionInfo& query, const SDamageInfo& damage, TDamageCallback callback, void* user,
                            TDamageTakenCallback taken) {
  std::memset(visitedRoomList, 0, sizeof(visitedRoomList));
  return damageWorldRecursive(m_nBspRoot, query, damage, callback, user, taken);
}

int CPortalSet::damageWorldRecursive(int index, CCollisionInfo& query, const SDamageInfo& damage,
                                     TDamageCallback callback, void* user, TDamageTakenCallback taken) {
  if (index < 0 || index >= m_nBspNodeCount) return 0;
  const SBspNode& node = m_aoBspNodes[index];
  int count = damageNodeActors(node, query, damage, callback, user, taken);
  if (!query.m_bActorsOnly) count += damageNodeRoom(node, query, damage, callback, user);
  if (node.isLeaf()) return count;
  const SDamageSides sides = damageSidesOfQuery(query, node);
  if (sides.front) count += damageWorldRecursive(node.nFront, query, damage, callback, user, taken);
  if (sides.back) count += damageWorldRecursive(node.nBack, query, damage, callback, user, taken);
  return count;
}

int CPortalSet::damageNodeActors(const SBspNode& node, CCollisionInfo& query, const SDamageInfo& damage,
                                 TDamageCallback callback, void* user, TDamageTakenCallback taken) {
  if (query.areAllActorsIgnored()) return 0;
  // The stored spheres are read in one pass before any actor's own test runs.
  CActorBase* gathered[kDamageMaxActorsPerNode];
  int gatheredCount = 0;
  // Only an actor whose collide bit is set can be hurt here.
  for (int i = 0; i < node.colliders.n() && gatheredCount < kDamageMaxActorsPerNode; ++i) {
    const SActorPosRad& entry = node.colliders[i];
    if (query.trivialRejectSphere(entry.vCenter, entry.fRadius)) continue;
    CActorBase* actor = entry.poActor;
    if (!(actor->getActorFlags() & CActorBase::kFlagCollides) || actor->isDisabled()) continue;
    if (query.isActorIgnored(actor)) continue;
    gathered[gatheredCount++] = actor;
  }
  int count = 0;
  for (int i = 0; i < gatheredCount; ++i) {
    CActorBase* actor = gathered[i];
    CActor* victim = reinterpret_cast<CActor*>(actor);
    CScratchCollisionInfo copy(query);
    CCollisionInfo& hit = *copy;
    hit.m_context.m_entity.m_poActor = victim;
    if (!actor->collideWithMe(hit)) continue;
    hit.m_context.m_entity.m_poActor = nullptr;
    SDamageInfo dealt(damage);
    dealt.collisionNotify.setResult(*hit.getResult());
    if (callback != nullptr && !callback(hit, &dealt, user)) continue;
    // A caller that reads what the hit did reads only what this actor did with it.
    dealt.damageTaken = false;
    if (actor->getHurt(dealt)) ++count;
    if (taken != nullptr) taken(victim, dealt, user);
  }
  return count;
}

int CPortalSet::damageNodeRoom(const SBspNode& node, CCollisionInfo& query, const SDamageInfo& damage,
                               TDamageCallback callback, void* user) {
  const int room = node.nRoom;
  if (room < 0 || room >= m_nRoomCount || visitedRoomList[room]) return 0;
  const CBoundingVolumeTree* tree = m_aoRooms[room].m_poTree;
  if (tree == nullptr || tree->isEmpty()) return 0;
  visitedRoomList[room] = 1;
  CScratchCollisionInfo copy(query);
  CCollisionInfo& hit = *copy;
  // In damage mode only the faces of enabled breakers are hit, and each breaker hit is
  // listed once. The room-part mask does not apply.
  bvt_setDamageWorldFlag(true);
  CBoundingVolumeTree::resetIntersectedBreakerCount();
  hit.m_context.m_entity.m_nIndex1 = room;
  const bool found = hit.intersectBVT(tree->getTree());
  // Damage mode ends with the tree test, so that nothing the breakers do when hurt runs in
  // it; the list is taken first.
  bvt_setDamageWorldFlag(false);
  CBreaker* breakers[CBoundingVolumeTree::kMaxIntersectedBreakers];
  int breakerCount = 0;
  if (found) {
    const int listed = CBoundingVolumeTree::getIntersectedBreakerCount();
    for (int i = 0; i < listed && breakerCount < CBoundingVolumeTree::kMaxIntersectedBreakers; ++i)
      breakers[breakerCount++] = CBoundingVolumeTree::getIntersectedBreaker(i);
  }
  if (breakerCount == 0) return 0;
  SDamageInfo dealt(damage);
  dealt.collisionNotify.setResult(*hit.getResult());
  if (callback != nullptr && !callback(hit, &dealt, user)) return 0;
  for (int i = 0; i < breakerCount; ++i) breakers[i]->getHurt(dealt);
  return breakerCount;
}
