// The world's collision query over the geometry set: the rooms' triangle trees and the
// actors filed in the partition tree, walked down the partition by one routine per family
// of primitive kinds, and the global water plane for rays.
//
// Every walk tests a visited node's own contents the same way; the walks differ only in
// which children they enter and in what order. A room's tree is tested once per query
// however many leaves name the room.
#include "world/PortalSet.h"

#include "collision/CollisionInfo.h"
#include "entity/ActorBase.h"
#include "render/Water.h"
#include "world/BoundingVolumeTree.h"

#include <cmath>
#include <cstring>

// Every mask holds 0x1000, the disabled bit, so a disabled part never collides.
const int ignoreRoomPartFlagsForPurposeTable[kQueryPurposeCount] = {
    0x5004, 0x1204,   0x5004, 0x1001002, 0x1084, 0x1404, 0x1804,   0x1000,
    0x5004, 0x5004, 0x5004, 0x20005004, 0x401004, 0x5004, 0x1404, 0x401004,
};

uint8_t visitedRoomList[CPortalSet::kMaxRooms];

namespace {

const int kWorldQueryLineOfSight = 1;
const int kWorldQueryNoActors = 3;
const int kWaterGroundType = 6;  // "wa"
const float kWaterFlatRay = 1e-6f;

enum EWorldWalk {
  kWorldWalkNone,
  kWorldWalkRay,
  kWorldWalkSphere,
  kWorldWalkMovingSphere,
  kWorldWalkParticle,
  kWorldWalkCapsule,
  kWorldWalkMesh
};

EWorldWalk worldWalkForKind(int kind) {
  switch (kind) {
    case kPrimRay:
      return kWorldWalkRay;
    case kPrimSphere:
    case kPrimGatherSphere:
    case kPrimSphereODE:
      return kWorldWalkSphere;
    case kPrimMovingSphere:
    case kPrimMovingSphere2:
      return kWorldWalkMovingSphere;
    case kPrimParticle:
      return kWorldWalkParticle;
    case kPrimSweptCylinder:
    case kPrimMovingCylinder:
    case kPrimMovingCapsule:
    case kPrimCapsule:
    case kPrimCylinder:
      return kWorldWalkCapsule;
    case kPrimAITree:
    case kPrimOrientedBox:
    case kPrimMovingOrientedBox:
    case kPrimMovingMesh:
    case kPrimBoxODE:
    case kPrimMesh:
    case kPrimMovingBox:
    case kPrimConvexHull:
    case kPrimMovingMesh2:
      return kWorldWalkMesh;
    default:
      return kWorldWalkNone;
  }
}

// The room fields of the context, as they are between room tests.
void clearWorldQueryRoomContext(SCollisionContext& context) {
  context.m_entity.m_nIndex1 = -1;
  context.m_entity.m_nIndex2 = -1;
  context.m_nIndex4 = -1;
  context.m_nSurface = 0;
}

}  // namespace

int CPortalSet::roomPartFlagsToIgnore(const CCollisionInfo& info) {
  if (info.m_nIgnoreRoomPartFlags != -1) return info.m_nIgnoreRoomPartFlags;
  if (info.m_nPurpose < 0 || info.m_nPurpose >= kQueryPurposeCount) return 0;
  return ignoreRoomPartFlagsForPurposeTable[info.m_nPurpose];
}

bool CPortalSet::collisionDetection(CCollisionInfo& info) {
  const int kind = info.getPrimitiveType();
  const SCollisionRay& ray = info.getRay();
  // Rooms that cannot see each other block a line of sight without a test.
  if (info.m_nPurpose == kWorldQueryLineOfSight && kind == kPrimRay && info.m_bAnyHit) {
    const int from = findRoomForPoint(ray.m_vecStart);
    const int to = findRoomForPoint(ray.m_vecEnd);
    if (!canPossiblySeeRoomFromOtherRoom(from, to)) return true;
  }
  std::memset(visitedRoomList, 0, sizeof(visitedRoomList));
  bool hit = false;
  const int root = m_nBspRoot;
  switch (worldWalkForKind(kind)) {
    case kWorldWalkRay:
      hit = collideWithBspNode_recursive_ray(root, info);
      break;
    case kWorldWalkSphere:
      hit = collideWithBspNode_recursive_sphere(root, info);
      break;
    case kWorldWalkMovingSphere:
      hit = collideWithBspNode_recursive_movingSphere(root, info);
      break;
    case kWorldWalkParticle:
      hit = collideWithBspNode_recursive_particle(root, info);
      break;
    case kWorldWalkCapsule:
      hit = collideWithBspNode_recursive_capsule(root, info);
      break;
    case kWorldWalkMesh:
      hit = collideWithBspNode_recursive_mesh(root, info);
      break;
    case kWorldWalkNone:
      break;
  }
  if (hit && info.m_bAnyHit) return true;
  if (!info.m_bWater || kind != kPrimRay || !getWaterEnable()) return hit;
  const float dy = ray.m_vecDelta.y;
  if (!(std::fabs(dy) > kWaterFlatRay)) return hit;
  const float t = (gWater->getHeightLevel() - ray.m_vecStart.y) / dy;
  if (!(t < info.m_fT) || t < 0.0f || t > 1.0f) return hit;
  // The water hit takes a result slot as a tree hit does, so that the result count tells
  // the caller there is one.
  info.updateIntersectT(t);
  info.m_context.m_nSurface = kWaterGroundType;
  SCollisionResult* result = info.nextResult(t);
  if (result == nullptr) return hit;
  result->m_context = info.m_context;
  result->m_vecPoint = ray.m_vecStart + ray.m_vecDelta * t;
  result->m_vecNormal = CVector(0.0f, 1.0f, 0.0f);
  result->m_fT = t;
  result->m_context.m_nSurface = kWaterGroundType;
  result->m_context.m_entity.m_nIndex1 = findRoomForPoint(result->m_vecPoint);
  return true;
}

// ---- A node's own contents ----------------------------------------------------------------

bool CPortalSet::collideWithBspNodeRoom(const SBspNode& node, CCollisionInfo& info) {
  const int room = node.nRoom;
  if (room < 0 || room >= m_nRoomCount || visitedRoomList[room]) return false;
  visitedRoomList[room] = 1;
  const CBoundingVolumeTree* tree = m_aoRooms[room].m_poTree;
  if (tree == nullptr || tree->isEmpty()) return false;
  bvt_setRoomPartFlagsToIgnore(roomPartFlagsToIgnore(info));
  info.m_context.m_entity.m_nIndex1 = room;
  const bool hit = info.intersectBVT(tree->getTree());
  clearWorldQueryRoomContext(info.m_context);
  if (hit && info.m_bAnyHit) info.m_context.m_nIndex3 = -1;
  return hit;
}

bool CPortalSet::collideWithBspNodeContents(const SBspNode& node, CCollisionInfo& info) {
  bool hit = false;
  if (!info.m_bActorsOnly) {
    hit = collideWithBspNodeRoom(node, info);
    if (hit && info.m_bAnyHit) return true;
  }
  if (info.areAllActorsIgnored() || info.m_nPurpose == kWorldQueryNoActors) return hit;
  // Only an actor whose collide bit is set can be hit: the others are not walked at all.
  for (int i = 0; i < node.colliders.n(); ++i) {
    const SActorPosRad& entry = node.colliders[i];
    // The stored sphere first: it touches no actor memory.
    if (info.trivialRejectSphere(entry.vCenter, entry.fRadius)) continue;
    CActorBase* actor = entry.poActor;
    if (!(actor->getActorFlags() & CActorBase::kFlagCollides) || info.isActorIgnored(actor)) continue;
    info.m_context.m_entity.m_poActor = reinterpret_cast<CActor*>(actor);
    const bool actorHit = actor->collideWithMe(info);
    info.m_context.m_entity.m_poActor = nullptr;
    if (!actorHit) continue;
    if (info.m_bAnyHit) return true;
    hit = true;
  }
  return hit;
}

// ---- The walks ------------------------------------------------------------------------------
// Each returns at once with true when a hit under any-hit was found below it.

bool CPortalSet::collideWithBspNode_recursive_ray(int index, CCollisionInfo& info) {
  if (index < 0 || index >= m_nBspNodeCount) return false;
  const SBspNode& node = m_aoBspNodes[index];
  ++info.m_nNodesVisited;
  if (info.trivialRejectBox(node.oBox)) return false;
  if (node.isLeaf()) return collideWithBspNodeContents(node, info);
  const SCollisionRay& ray = info.getRay();
  const bool frontNear = node.side(ray.m_vecStart) > 0.0f;
  bool hit = false;
  if (collideWithBspNode_recursive_ray(frontNear ? node.nFront : node.nBack, info)) {
    if (info.m_bAnyHit) return true;
    hit = true;
  }
  if (collideWithBspNodeContents(node, info)) {
    if (info.m_bAnyHit) return true;
    hit = true;
  }
  // Only the part of the ray still open can reach the far side.
  const float end = node.side(ray.m_vecStart + ray.m_vecDelta * info.m_fT);
  if (frontNear ? end <= 0.0f : end >= 0.0f)
    hit = collideWithBspNode_recursive_ray(frontNear ? node.nBack : node.nFront, info) || hit;
  return hit;
}

bool CPortalSet::collideWithBspNode_recursive_sphere(int index, CCollisionInfo& info) {
  if (index < 0 || index >= m_nBspNodeCount) return false;
  const SBspNode& node = m_aoBspNodes[index];
  ++info.m_nNodesVisited;
  if (node.isLeaf()) return collideWithBspNodeContents(node, info);
  const SCollisionSphere& sphere = info.getSphere();
  const float s = node.side(sphere.m_vecOrg);
  const bool frontNear = s > 0.0f;
  bool hit = false;
  if (collideWithBspNode_recursive_sphere(frontNear ? node.nFront : node.nBack, info)) {
    if (info.m_bAnyHit) return true;
    hit = true;
  }
  if (collideWithBspNodeContents(node, info)) {
    if (info.m_bAnyHit) return true;
    hit = true;
  }
  if (frontNear ? s < sphere.m_fRadius : s > -sphere.m_fRadius)
    hit = collideWithBspNode_recursive_sphere(frontNear ? node.nBack : node.nFront, info) || hit;
  return hit;
}

bool CPortalSet::collideWithBspNode_recursive_mesh(int index, CCollisionInfo& info) {
  if (index < 0 || index >= m_nBspNodeCount) return false;
  const SBspNode& node = m_aoBspNodes[index];
  ++info.m_nNodesVisited;
  bool hit = false;
  if (!node.isLeaf()) {
    const int side = info.m_bounds.classifyPlane(node.vNormal, node.fDistance);
    if (side >= 0 && collideWithBspNode_recursive_mesh(node.nFront, info)) {
      if (info.m_bAnyHit) return true;
      hit = true;
    }
    if (side <= 0 && collideWithBspNode_recursive_mesh(node.nBack, info)) {
      if (info.m_bAnyHit) return true;
      hit = true;
    }
  }
  return collideWithBspNodeContents(node, info) || hit;
}

bool CPortalSet::collideWithBspNode_recursive_movingSphere(int index, CCollisionInfo& info) {
  bool hit = false;
  while (index >= 0 && index < m_nBspNodeCount) {
    const SBspNode& node = m_aoBspNodes[index];
    ++info.m_nNodesVisited;
    if (node.isLeaf()) return collideWithBspNodeContents(node, info) || hit;
    const SCollisionSphere& sphere = info.getSphere();
    const float start = node.vNormal * sphere.m_vecOrg;
    const bool frontNear = start > node.fDistance;
    if (collideWithBspNode_recursive_movingSphere(frontNear ? node.nFront : node.nBack, info)) {
      if (info.m_bAnyHit) return true;
      hit = true;
    }
    // A hit in the node's own contents still leaves the far side to walk.
    hit = collideWithBspNodeContents(node, info) || hit;
    // The far side, while the sphere can still reach it before the current T.
    const float sign = frontNear ? -1.0f : 1.0f;
    const float reach = start + info.m_fT * (node.vNormal * info.getDelta()) - node.fDistance;
    if (!(sign * reach + sphere.m_fRadius >= 0.0f)) break;
    index = frontNear ? node.nBack : node.nFront;
  }
  return hit;
}

bool CPortalSet::collideWithBspNode_recursive_particle(int index, CCollisionInfo& info) {
  if (index < 0 || index >= m_nBspNodeCount) return false;
  const SBspNode& node = m_aoBspNodes[index];
  ++info.m_nNodesVisited;
  if (node.isLeaf()) return collideWithBspNodeContents(node, info);
  const bool frontNear = node.side(info.m_primitive.particle.m_vecPosition) > 0.0f;
  bool hit = false;
  if (collideWithBspNode_recursive_particle(frontNear ? node.nFront : node.nBack, info)) {
    if (info.m_bAnyHit) return true;
    hit = true;
  }
  if (collideWithBspNodeContents(node, info)) {
    if (info.m_bAnyHit) return true;
    hit = true;
  }
  // The far side only when a corner of the swept box lies strictly beyond the plane.
  bool reaches = false;
  for (int c = 0; c < 8 && !reaches; ++c) {
    const float s = node.side(info.m_bounds.corner(c));
    reaches = frontNear ? s < 0.0f : s > 0.0f;
  }
  if (reaches) hit = collideWithBspNode_recursive_particle(frontNear ? node.nBack : node.nFront, info) || hit;
  return hit;
}

bool CPortalSet::collideWithBspNode_recursive_capsule(int index, CCollisionInfo& info) {
  bool hit = false;
  while (index >= 0 && index < m_nBspNodeCount) {
    const SBspNode& node = m_aoBspNodes[index];
    ++info.m_nNodesVisited;
    // The node's own contents first; a hit there still leaves the children to walk.
    hit = collideWithBspNodeContents(node, info) || hit;
    if (node.isLeaf()) break;
    const int side = info.m_bounds.classifyPlane(node.vNormal, node.fDistance);
    if (side == 0) {
      if (collideWithBspNode_recursive_capsule(node.nBack, info)) {
        if (info.m_bAnyHit) return true;
        hit = true;
      }
      index = node.nFront;
    } else {
      index = side < 0 ? node.nBack : node.nFront;
    }
  }
  return hit;
}
