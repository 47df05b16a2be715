// The queries that run one collision query against one triangle tree. They share one leaf
// step: the leaf's triangles that the query may hit are built into a cached list, the list
// goes to the query's triangle tests, and every hit recorded learns where it came from
// (tree leaf, face, room part). Rays have their own front-to-back descent.
#include "world/BoundingVolumeTree.h"

#include "collision/CollisionInfo.h"
#include "core/Fatal.h"
#include "world/PortalSet.h"
#include "world/Room.h"

#include <algorithm>
#include <utility>

struct SBvtCacheEntry {
  static constexpr int kMaxTris = CBoundingVolumeLeaf::kMaxFaces;
  int roomPartMask;
  bool damageMode;
  // Whether breakable parts were left out: queries that differ in it must not share a
  // list, or debris would land on the parts it flies off (or rays miss them).
  bool ignoreBreakers;
  int generation;
  // The leaf the entry was filled for: a leaf's tag can come round to the current one
  // again after 65536 turns of the cache, and must not then find another leaf's list.
  const CBoundingVolumeLeaf* owner;
  int count;
  SCollisionTri tris[kMaxTris];
  int faceIndices[kMaxTris];
};

struct SBvtRayInfo {
  CCollisionInfo* query;
  CVector origin;
  CVector delta;
  float invDelta[3];
  // Per axis, whether the segment runs towards lower coordinates: it then enters a slab
  // through the slab's upper face.
  bool entersAtMax[3];
  // The box of the segment's two ends: a node's box apart from it cannot be reached.
  CBoundingBox3D bounds;
  float tMax;
  bool oneSided;
  bool anyHit;

  void setup(CCollisionInfo* info, const CVector& from, const CVector& along, float t);
  // Entry fraction of the segment into the box, 0 from inside, 1e30 for a miss. In line:
  // most boxes lie apart from the segment's box and need no call.
  inline float intersectAABB(const CBoundingBox3D& box) const;
  // The same for a box that meets the segment's box.
  float enterMeetingBox(const CBoundingBox3D& box) const;
};

namespace {

const float kBvtMiss = 1e30f;
const int kBvtCacheEntries = 64;

int bvtRoomPartFlagsToIgnore = 0;
bool bvtDamageWorldFlag = false;
// The breakers hit in damage mode, each once.
CBreaker* bvtIntersectedBreakerList[CBoundingVolumeTree::kMaxIntersectedBreakers];
int bvtIntersectedBreakerCount = 0;
bool bvtBreakerListFullReported = false;
CRoom* bvtTestRoom = nullptr;
bool bvtIntersectEvent = false;
// The best ray hit so far.
CBoundingVolumeNode* bvtHitNode = nullptr;
int bvtHitFace = -1;
CRoom* bvtHitRoom = nullptr;
// The triangle cache; this system runs no job threads, so only the first half is used.
SBvtCacheEntry bvtCache[CBoundingVolumeLeaf::kJobThreads][kBvtCacheEntries];
int bvtNextCacheEntry[CBoundingVolumeLeaf::kJobThreads];
uint16_t bvtCollisionTag[CBoundingVolumeLeaf::kJobThreads] = {1, 1};
int bvtCacheGeneration = 0;
CBoundingVolumeNode** bvtLeafList = nullptr;
CBoundingVolumeNode** bvtLeafListMax = nullptr;

const int kBvtJobThread = 0;

float bvtComponent(const CVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

const CBreaker* bvtPartBreaker(const CCollisionPart* part) {
  return part != nullptr && part->m_nBreakerIndex >= 0 ? gPortalSet.getBreaker(part->m_nBreakerIndex) : nullptr;
}

// Whether a query may hit a face of the part named by the face word: in damage mode only
// faces of enabled breakers; otherwise not those whose part flags the mask names, nor,
// for a query that ignores breakers, those of a breaker.
bool bvtFacePasses(uint32_t face, bool ignoreBreakers) {
  const CCollisionPart* part = bvtTestRoom != nullptr ? bvtTestRoom->getCollisionPart(bvtFacePart(face)) : nullptr;
  if (bvtDamageWorldFlag) {
    const CBreaker* breaker = bvtPartBreaker(part);
    return breaker != nullptr && breaker->getMasterEnableSwitch();
  }
  if (part == nullptr) return true;
  if (ignoreBreakers && part->m_nBreakerIndex >= 0) return false;
  return (static_cast<int>(part->m_nFlags) & bvtRoomPartFlagsToIgnore) == 0;
}

void bvtAddIntersectedBreaker(const CCollisionPart* part) {
  CBreaker* breaker = part != nullptr && part->m_nBreakerIndex >= 0 ? gPortalSet.getBreaker(part->m_nBreakerIndex)
                                                                    : nullptr;
  if (breaker == nullptr) return;
  for (int i = 0; i < bvtIntersectedBreakerCount; ++i)
    if (bvtIntersectedBreakerList[i] == breaker) return;
  if (bvtIntersectedBreakerCount >= CBoundingVolumeTree::kMaxIntersectedBreakers) {
    // One damage test reaching more breakers than the list holds loses the rest; said once.
    if (!bvtBreakerListFullReported)
      REDTEXT("Collision", "Too many breakers: a damage test hit more than %d; the rest are not hurt",
              CBoundingVolumeTree::kMaxIntersectedBreakers);
    bvtBreakerListFullReported = true;
    return;
  }
  bvtIntersectedBreakerList[bvtIntersectedBreakerCount++] = breaker;
}

// Where a hit on a face of the leaf came from: the leaf, the face, and the room part.
void fillBvtHitPlace(SCollisionContext& context, CBoundingVolumeNode* node, int face, const CRoom* room) {
  context.m_poNode = node;
  context.m_nTriangleIndex = face;
  if (room == nullptr) return;
  const int partIndex = bvtFacePart(node->leaf->faces[face]);
  const CCollisionPart* part = room->getCollisionPart(partIndex);
  context.m_entity.m_nIndex2 = partIndex;
  if (part == nullptr) return;
  context.m_nIndex4 = static_cast<int>(part->m_nFlags);
  context.m_nSurface = part->m_nGroundType;
  context.m_nIndex3 = part->m_nBreakerIndex;
  if (bvtDamageWorldFlag) bvtAddIntersectedBreaker(part);
}

// A ray hit on face f of the node's leaf written into the slot.
void fillBvtRayHit(SCollisionResult* slot, const CCollisionInfo* query, CBoundingVolumeNode* node, int f,
                   const CRoom* room, const CVector& origin, const CVector& delta, float t) {
  slot->m_context = query->m_context;
  slot->m_vecPoint = origin + delta * t;
  slot->m_fT = t;
  SCollisionTri tri;
  node->leaf->getTri(f, tri);
  slot->m_vecNormal = tri.getNormal();
  slot->m_resultTri.copy(tri);
  fillBvtHitPlace(slot->m_context, node, f, room);
}

void raytraceBvtLeaf(CBoundingVolumeNode* node, SBvtRayInfo& ray) {
  const CBoundingVolumeLeaf* leaf = node->leaf;
  CCollisionInfo* query = ray.query;
  for (int f = 0; f < leaf->faceCount; ++f) {
    if (!bvtFacePasses(leaf->faces[f], query->m_bIgnoreBreakers)) continue;
    const float t = leaf->raytraceFace(f, ray);
    if (!(t < ray.tMax)) continue;
    if (query->m_bKeepBest) {
      SCollisionResult* slot = query->nextResult(t);
      if (slot != nullptr) fillBvtRayHit(slot, query, node, f, bvtTestRoom, ray.origin, ray.delta, t);
    } else {
      ray.tMax = t;
    }
    bvtHitNode = node;
    bvtHitFace = f;
    bvtHitRoom = bvtTestRoom;
    if (ray.anyHit) return;
  }
}

void raytraceRecursive(CBoundingVolumeNode* node, SBvtRayInfo& ray) {
  if (node->isLeaf()) {
    bvtTestRoom = node->room;
    raytraceBvtLeaf(node, ray);
    return;
  }
  CBoundingVolumeNode* near = node->child0;
  CBoundingVolumeNode* far = node->child1;
  float tNear = near != nullptr ? ray.intersectAABB(near->box) : kBvtMiss;
  float tFar = far != nullptr ? ray.intersectAABB(far->box) : kBvtMiss;
  if (tFar < tNear) {
    std::swap(near, far);
    std::swap(tNear, tFar);
  }
  if (near != nullptr && tNear <= ray.tMax) raytraceRecursive(near, ray);
  if (ray.anyHit && bvtHitNode != nullptr) return;
  if (far != nullptr && tFar < ray.tMax) raytraceRecursive(far, ray);
}

// The leaf step: the cached list through the query's triangle tests, then the places of
// the hits it recorded. The collision queries and the physics queries share it.
template <class TQuery>
void runBvtLeafList(CBoundingVolumeNode* node, TQuery* query, bool (TQuery::*test)(const SCollisionTri*, int),
                    const CCollisionInfo* cacheQuery) {
  CBoundingVolumeLeaf* leaf = node->leaf;
  if (leaf->faceCount <= 0) return;
  const SBvtCacheEntry* entry = leaf->cacheTriList(cacheQuery);
  query->m_context.m_poNode = node;
  if ((query->*test)(entry->tris, entry->count)) {
    bvtIntersectEvent = true;
    for (int i = 0; i < query->m_nResultCount; ++i) {
      SCollisionContext& context = query->m_pResults[i].m_context;
      const int index = context.m_nTriangleIndex;
      if (context.m_poNode != node || index < 0 || index >= entry->count) continue;
      fillBvtHitPlace(context, node, entry->faceIndices[index], bvtTestRoom);
    }
  }
  query->m_context.m_poNode = nullptr;
}

void intersectBvtLeaf(CBoundingVolumeNode* node, CCollisionInfo* query) {
  runBvtLeafList(node, query, &CCollisionInfo::intersectTriList, query);
}

// Which nodes a list-based walk enters.
enum EBvtWalk { kBvtWalkBox, kBvtWalkSphere, kBvtWalkParticle };

struct SBvtWalk {
  EBvtWalk kind;
  CCollisionInfo* query;
  CBoundingBox3D bounds;
  CVector centre;
  float radius;

  bool enters(const CBoundingVolumeNode* node) const {
    switch (kind) {
      case kBvtWalkBox:
        return node->box.overlaps(bounds);
      case kBvtWalkSphere: {
        float sum = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
          const float c = bvtComponent(centre, axis);
          const float lo = bvtComponent(node->box.min, axis), hi = bvtComponent(node->box.max, axis);
          const float gap = c < lo ? lo - c : c > hi ? c - hi : 0.0f;
          if (gap > radius) return false;
          sum += gap * gap;
        }
        return sum <= radius * radius;
      }
      case kBvtWalkParticle:
        return !query->trivialRejectBox(node->box);
    }
    return false;
  }
};

void intersectBvtRecursive(CBoundingVolumeNode* node, const SBvtWalk& walk, bool takeRoom) {
  if (node == nullptr || !walk.enters(node)) return;
  if (node->isLeaf()) {
    if (takeRoom) bvtTestRoom = node->room;
    intersectBvtLeaf(node, walk.query);
    return;
  }
  intersectBvtRecursive(node->child0, walk, takeRoom);
  if (walk.query->m_bAnyHit && bvtIntersectEvent) return;
  intersectBvtRecursive(node->child1, walk, takeRoom);
}

bool runBvtWalk(CBoundingVolumeNode* start, const SBvtWalk& walk, bool takeRoomPerLeaf) {
  bvtIntersectEvent = false;
  if (start == nullptr) return false;
  if (!takeRoomPerLeaf) bvtTestRoom = start->room;
  intersectBvtRecursive(start, walk, takeRoomPerLeaf);
  return bvtIntersectEvent;
}

void intersectMovingSphereRecursive(CBoundingVolumeNode* node, SBvtRayInfo& ray, float radius) {
  if (node->isLeaf()) {
    intersectBvtLeaf(node, ray.query);
    return;
  }
  CBoundingVolumeNode* near = node->child0;
  CBoundingVolumeNode* far = node->child1;
  CBoundingBox3D grown;
  float tNear = kBvtMiss, tFar = kBvtMiss;
  if (near != nullptr) {
    grown = near->box;
    grown.expand(radius);
    tNear = ray.intersectAABB(grown);
  }
  if (far != nullptr) {
    grown = far->box;
    grown.expand(radius);
    tFar = ray.intersectAABB(grown);
  }
  if (tFar < tNear) {
    std::swap(near, far);
    std::swap(tNear, tFar);
  }
  if (near != nullptr && tNear <= ray.query->m_fT) intersectMovingSphereRecursive(near, ray, radius);
  if (ray.query->m_bAnyHit && bvtIntersectEvent) return;
  if (far != nullptr && tFar < ray.query->m_fT) intersectMovingSphereRecursive(far, ray, radius);
}

void gatherBvtLeaves(CBoundingVolumeNode* node, const CBoundingBox3D& bounds) {
  if (node == nullptr || !node->box.overlaps(bounds)) return;
  if (node->isLeaf()) {
    if (bvtLeafList < bvtLeafListMax) *bvtLeafList++ = node;
    return;
  }
  gatherBvtLeaves(node->child0, bounds);
  gatherBvtLeaves(node->child1, bounds);
}

}  // namespace

void bvt_setRoomPartFlagsToIgnore(int mask) { bvtRoomPartFlagsToIgnore = mask; }
void bvt_setDamageWorldFlag(bool damage) { bvtDamageWorldFlag = damage; }
bool bvt_getDamageWorldFlag() { return bvtDamageWorldFlag; }

void CBoundingVolumeTree::resetIntersectedBreakerCount() { bvtIntersectedBreakerCount = 0; }
int CBoundingVolumeTree::getIntersectedBreakerCount() { return bvtIntersectedBreakerCount; }
CBreaker* CBoundingVolumeTree::getIntersectedBreaker(int i) {
  return i >= 0 && i < bvtIntersectedBreakerCount ? bvtIntersectedBreakerList[i] : nullptr;
}
int bvt_getRoomPartFlagsToIgnore() { return bvtRoomPartFlagsToIgnore; }
void invalidateCollisionCache() { ++bvtCacheGeneration; }

// ---- The ray -----------------------------------------------------------------------------

void SBvtRayInfo::setup(CCollisionInfo* info, const CVector& from, const CVector& along, float t) {
  query = info;
  origin = from;
  delta = along;
  for (int axis = 0; axis < 3; ++axis) {
    const float d = bvtComponent(along, axis);
    invDelta[axis] = d == 0.0f ? kBvtMiss : 1.0f / d;
    entersAtMax[axis] = d < 0.0f;
  }
  const CVector to = from + along;
  bounds.min = CVector(std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z));
  bounds.max = CVector(std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z));
  tMax = t;
  oneSided = info->m_bIsRay;
  anyHit = info->m_bAnyHit;
}

namespace {

// Whether two boxes meet (touching counts), as CBoundingBox3D::overlaps says, the six
// comparisons joined with & (not &&) so that the caller takes one branch, not six: near
// the leaves, whether a sibling's box lies apart from a short ray is a coin toss.
bool bvtBoxesMeet(const CBoundingBox3D& a, const CBoundingBox3D& b) {
  const bool x = (a.min.x <= b.max.x) & (b.min.x <= a.max.x);
  const bool y = (a.min.y <= b.max.y) & (b.min.y <= a.max.y);
  const bool z = (a.min.z <= b.max.z) & (b.min.z <= a.max.z);
  return x & y & z;
}

// The fraction where the segment reaches the face of a slab that it enters through.
float bvtSlabEntry(float o, float lo, float hi, bool entersAtMax, float invDelta) {
  return ((entersAtMax ? hi : lo) - o) * invDelta;
}

// Whether p lies outside the slab, unless the slab is the one whose face the segment
// enters through.
bool bvtOutsideSlab(float p, float lo, float hi, bool entered) { return (!entered) & ((p < lo) | (p > hi)); }

// Whether the span of three corner coordinates meets [lo, hi] (touching counts).
bool bvtCornersMeetSpan(float a, float b, float c, float lo, float hi) {
  return std::min({a, b, c}) <= hi && lo <= std::max({a, b, c});
}

}  // namespace

float SBvtRayInfo::intersectAABB(const CBoundingBox3D& box) const {
  return bvtBoxesMeet(bounds, box) ? enterMeetingBox(box) : kBvtMiss;
}

// The entry face is the one of the latest slab entry; the entry point must lie within the
// other two slabs.
float SBvtRayInfo::enterMeetingBox(const CBoundingBox3D& box) const {
  // Named flags joined with | (not ||): all three are worked out anyway, and a branch per
  // slab would be a coin toss near the leaves.
  const bool originOutX = bvtOutsideSlab(origin.x, box.min.x, box.max.x, false);
  const bool originOutY = bvtOutsideSlab(origin.y, box.min.y, box.max.y, false);
  const bool originOutZ = bvtOutsideSlab(origin.z, box.min.z, box.max.z, false);
  if (!(originOutX | originOutY | originOutZ)) return 0.0f;
  // The boxes meet, so an origin outside a slab lies on the side its segment enters from,
  // and that slab's fraction is above 0. A slab that holds the origin gives 0 or less:
  // never the latest entry, so no select is needed to leave it out.
  const float cx = bvtSlabEntry(origin.x, box.min.x, box.max.x, entersAtMax[0], invDelta[0]);
  const float cy = bvtSlabEntry(origin.y, box.min.y, box.max.y, entersAtMax[1], invDelta[1]);
  const float cz = bvtSlabEntry(origin.z, box.min.z, box.max.z, entersAtMax[2], invDelta[2]);
  int best = cy > cx ? 1 : 0;
  float t = cy > cx ? cy : cx;
  best = cz > t ? 2 : best;
  t = cz > t ? cz : t;
  if (t < 0.0f || t > 1.0f) return kBvtMiss;
  const CVector at = origin + delta * t;
  const bool atOutX = bvtOutsideSlab(at.x, box.min.x, box.max.x, best == 0);
  const bool atOutY = bvtOutsideSlab(at.y, box.min.y, box.max.y, best == 1);
  const bool atOutZ = bvtOutsideSlab(at.z, box.min.z, box.max.z, best == 2);
  const bool outside = atOutX | atOutY | atOutZ;
  return outside ? kBvtMiss : t;
}

float CBoundingVolumeLeaf::raytraceFace(int f, const SBvtRayInfo& ray) const {
  const uint32_t face = faces[f];
  const CVector& a = vertices[bvtFaceCorner(face, 0)];
  const CVector& b = vertices[bvtFaceCorner(face, 1)];
  const CVector& c = vertices[bvtFaceCorner(face, 2)];
  // A face whose box lies apart from the segment's cannot be hit: most faces of a leaf,
  // and most of those tell it along x or z, on level ground, before y is looked at.
  const CBoundingBox3D& reach = ray.bounds;
  if (!bvtCornersMeetSpan(a.x, b.x, c.x, reach.min.x, reach.max.x)) return kBvtMiss;
  if (!bvtCornersMeetSpan(a.z, b.z, c.z, reach.min.z, reach.max.z)) return kBvtMiss;
  if (!bvtCornersMeetSpan(a.y, b.y, c.y, reach.min.y, reach.max.y)) return kBvtMiss;
  const CVector e1 = c - a, e2 = b - a;
  const CVector p = ray.delta.crossProduct(e1);
  const float det = e2 * p;
  const CVector s = ray.origin - a;
  if (ray.oneSided) {
    if (det < 1e-6f) return kBvtMiss;
    const float u = s * p;
    if (u < 0.0f || u > det) return kBvtMiss;
    const CVector q = s.crossProduct(e2);
    const float v = ray.delta * q;
    if (v < 0.0f || u + v > det) return kBvtMiss;
    const float t = e1 * q;
    if (t < 0.0f) return kBvtMiss;
    return t / det;
  }
  if (det > -1e-6f && det < 1e-6f) return kBvtMiss;
  const float inv = 1.0f / det;
  const float u = (s * p) * inv;
  if (u < 0.0f || u > 1.0f) return kBvtMiss;
  const CVector q = s.crossProduct(e2);
  const float v = (ray.delta * q) * inv;
  if (v < 0.0f || u + v > 1.0f) return kBvtMiss;
  const float t = (e1 * q) * inv;
  return t < 0.0f ? kBvtMiss : t;
}

bool CBoundingVolumeNode::raytrace(CCollisionInfo* query, const CVector& origin, const CVector& delta, float t) {
  bvtHitNode = nullptr;
  bvtHitFace = -1;
  bvtHitRoom = nullptr;
  SBvtRayInfo ray;
  ray.setup(query, origin, delta, t);
  raytraceRecursive(this, ray);
  if (bvtHitNode == nullptr) return false;
  if (query->m_bKeepBest) return true;
  query->updateIntersectT(ray.tMax);
  SCollisionResult* slot = query->nextResult(0.0f);
  if (slot == nullptr) return false;
  fillBvtRayHit(slot, query, bvtHitNode, bvtHitFace, bvtHitRoom, origin, delta, ray.tMax);
  return true;
}

// ---- The list-based queries ----------------------------------------------------------------

const SBvtCacheEntry* CBoundingVolumeLeaf::cacheTriList(const CCollisionInfo* query) {
  const int thread = kBvtJobThread;
  const bool ignoreBreakers = query != nullptr && query->m_bIgnoreBreakers;
  SBvtCacheEntry* entry = cachedList[thread];
  if (entry != nullptr && cacheTag[thread] == bvtCollisionTag[thread] && entry->owner == this &&
      entry->roomPartMask == bvtRoomPartFlagsToIgnore && entry->damageMode == bvtDamageWorldFlag &&
      entry->ignoreBreakers == ignoreBreakers && entry->generation == bvtCacheGeneration)
    return entry;
  if (bvtNextCacheEntry[thread] >= kBvtCacheEntries) {
    bvtNextCacheEntry[thread] = 0;
    ++bvtCollisionTag[thread];
  }
  entry = &bvtCache[thread][bvtNextCacheEntry[thread]++];
  cachedList[thread] = entry;
  cacheTag[thread] = bvtCollisionTag[thread];
  entry->roomPartMask = bvtRoomPartFlagsToIgnore;
  entry->damageMode = bvtDamageWorldFlag;
  entry->ignoreBreakers = ignoreBreakers;
  entry->generation = bvtCacheGeneration;
  entry->owner = this;
  int count = 0;
  for (int f = 0; f < faceCount && count < SBvtCacheEntry::kMaxTris; ++f) {
    if (!bvtFacePasses(faces[f], ignoreBreakers)) continue;
    getTri(f, entry->tris[count]);
    entry->faceIndices[count++] = f;
  }
  entry->count = count;
  return entry;
}

bool CBoundingVolumeNode::intersectAABB(CCollisionInfo* query, const CBoundingBox3D& bounds) {
  SBvtWalk walk = {kBvtWalkBox, query, bounds, CVector(0.0f, 0.0f, 0.0f), 0.0f};
  return runBvtWalk(this, walk, true);
}

bool CBoundingVolumeNode::intersectSphere(CCollisionInfo* query, const CVector& centre, float radius) {
  SBvtWalk walk = {kBvtWalkSphere, query, query->m_bounds, centre, radius};
  return runBvtWalk(this, walk, false);
}

bool CBoundingVolumeNode::intersectParticle(CCollisionInfo* query) {
  SBvtWalk walk = {kBvtWalkParticle, query, query->m_bounds, CVector(0.0f, 0.0f, 0.0f), 0.0f};
  return runBvtWalk(this, walk, false);
}

bool CBoundingVolumeNode::intersectMovingSphere(CCollisionInfo* query, const CVector& centre, float radius,
                                                const CVector& motion) {
  bvtIntersectEvent = false;
  bvtTestRoom = room;
  SBvtRayInfo ray;
  ray.setup(query, centre, motion, query->m_fT);
  CBoundingBox3D grown = box;
  grown.expand(radius);
  if (ray.intersectAABB(grown) <= query->m_fT) intersectMovingSphereRecursive(this, ray, radius);
  return bvtIntersectEvent;
}

bool CBoundingVolumeNode::intersectTriListODE(SCollisionInfoODE* query, CBoundingVolumeNode* const* first,
                                              CBoundingVolumeNode* const* end) {
  bvtIntersectEvent = false;
  for (CBoundingVolumeNode* const* node = first; node < end; ++node) {
    bvtTestRoom = (*node)->room;
    if ((*node)->isLeaf()) runBvtLeafList(*node, query, &SCollisionInfoODE::intersectTriListODE, nullptr);
  }
  return bvtIntersectEvent;
}

CBoundingVolumeNode** CBoundingVolumeNode::intersectAABBCreateTriListList(const CBoundingBox3D& bounds,
                                                                          CBoundingVolumeNode** out) {
  bvtLeafList = out;
  bvtLeafListMax = out + kMaxLeafList;
  gatherBvtLeaves(this, bounds);
  return bvtLeafList;
}
