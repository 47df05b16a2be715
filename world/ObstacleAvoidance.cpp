/*
 * Finds a way round the actors ahead of a character, with the search state held in the statics of
 * COABase. solve publishes the query in sActiveOAQuery for the gathering callback, which decides
 * who enters collActors; findBlocker then tests that list, drawActors marks it in the grid and
 * cuts it down to the actors it drew, and the grid searches what was marked. A second solve
 * started inside the first would overwrite all of this. Lookups do not check an answer's age, so
 * process has to run regularly for old answers to disappear.
 */
#include "world/ObstacleAvoidance.h"

#include "core/math/BoundingBox3D.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "game/actors/Actor.h"
#include "world/ObsAvoidQuery.h"
#include "world/PortalSet.h"

#include <cmath>

namespace {

const float kAvoidMaxGatherRadius = 24.0f;
const float kAvoidGridAhead = 8.0f;
const float kAvoidProbeHalfWidth = 2.0f;
const float kAvoidProbeHeight = 6.0f;
const float kAvoidProbeExtraReach = 1.5f;
const int kAvoidMaxFootprintPoints = 9;

// The actor as the game's actor base, the type the queries hand actors around as.
CActor* avoidanceAsActor(CActorBase* actor) { return reinterpret_cast<CActor*>(actor); }

}  // namespace

// The grid and the cache are defined before gTheOnlyObstacleAvoidance and so are destroyed after
// it; its destructor still resets both.
CVoxelGrid CObstacleAvoidance::collInstances;
StaticHeap<CObstacleAvoidance::SCachedQueryResult, CObstacleAvoidance::kMaxCachedAnswers>
    CObstacleAvoidance::collCache;
CObstacleAvoidance gTheOnlyObstacleAvoidance;
CObstacleAvoidance* gObstacleAvoidance = &gTheOnlyObstacleAvoidance;

CObstacleAvoidance::CObstacleAvoidance() { gObstacleAvoidance = this; }

CObstacleAvoidance::~CObstacleAvoidance() {
  gObstacleAvoidance = nullptr;
  reset();
}

void CObstacleAvoidance::reset() {
  collInstances.reset();
  collCache.removeAll();
}

void CObstacleAvoidance::process(float dt) {
  for (SHeapNode<SCachedQueryResult>* node = collCache.getFirst(); node;) {
    // Fetched before the node can be removed, because _remove may change its links.
    SHeapNode<SCachedQueryResult>* next = node->next;
    node->value.fTimeToLive -= dt;
    if (node->value.fTimeToLive <= 0.0f || !node->value.hOwner.ptr()) collCache._remove(node);
    node = next;
  }
}

bool CObstacleAvoidance::findActorsInVicinity_callback(CActorBase* actor) {
  // The filter receives just the actor, so the owner has to come from the active query. Without an
  // owner, neither the self test nor the height test applies.
  const CObsAvoidQuery* query = sActiveOAQuery;
  CActor* owner = query ? query->m_poOwner : nullptr;
  if (owner) {
    if (static_cast<CActorBase*>(owner) == actor) return false;
    if (std::fabs(actor->getWorldPosition().y - owner->getWorldPosition().y) > kMaxObstacleHeightDifference)
      return false;
  }
  return actor->isAIObstacle(owner);
}

SHeapNode<CObstacleAvoidance::SCachedQueryResult>* CObstacleAvoidance::findCachedAnswer(const CActor* owner) {
  // A null owner has no answer of its own: it would match every answer whose owner is gone.
  if (!owner) return nullptr;
  for (SHeapNode<SCachedQueryResult>* node = collCache.getFirst(); node; node = node->next)
    if (node->value.hOwner.ptr() == owner) return node;
  return nullptr;
}

bool CObstacleAvoidance::useCachedAnswer(const SCachedQueryResult& entry, CObsAvoidQuery& query, CVector* point) {
  const CVector d = query.m_vecGoal - entry.vecGoal;
  // A goal that moved 0.4 feet in x keeps the answer, one that moved 0.6 feet does not. Written as
  // a negated "less than" so that a NaN coordinate also rejects the answer.
  if (!(std::fabs(d.x) < 0.5f && std::fabs(d.y) < 2.0f && std::fabs(d.z) < 0.5f)) return false;
  // The detour was around an actor that is gone since: work it out anew.
  CActor* blocker = entry.hBlocker.ptr();
  // A null handle alone could also mean that there was no blocker; bHadBlocker tells the two cases
  // apart.
  if (entry.bHadBlocker && !blocker) return false;
  if (entry.nResult & CObsAvoidQuery::kResultFailed) {
    // A failure is repeated from the cache until it expires, which saves a new search on each
    // call. Its point is not tested for being reached, since the caller must not use it.
    query.m_nFlags |= entry.nResult;
  } else if (query.haveReached(entry.vecPoint)) {
    // A way point already reached or passed gives no further guidance, so the next one has to be
    // searched.
    return false;
  }
  query.m_poBlocker = blocker;
  *point = entry.vecPoint;
  return true;
}

CActorBase* CObstacleAvoidance::findBlocker(const CVector& start, const CVector& direction, float reach) {
  // The box ahead of the character: its third axis the way it goes, its first horizontal.
  CVector right(1.0f, 0.0f, 0.0f);
  // These defaults serve a direction straight up or down, where the horizontal length is too small
  // to divide by. For (0, 1, 0) up becomes (0, 0, -1), the same as the cross product below would
  // give.
  CVector up(0.0f, 0.0f, -direction.y);
  const float horizontal = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  if (horizontal >= 0.0001f) {
    // For the direction (0, 0, 1) this gives right (1, 0, 0) and up (0, 1, 0).
    right = CVector(direction.z, 0.0f, -direction.x) / horizontal;
    up = direction.crossProduct(right);
  }
  CMatrix frame;
  // The axes go into the columns: row r takes component r of right, up and forward.
  for (int r = 0; r < 3; ++r) {
    const float rightValues[3] = {right.x, right.y, right.z};
    const float upValues[3] = {up.x, up.y, up.z};
    const float forwardValues[3] = {direction.x, direction.y, direction.z};
    frame.m[r][0] = rightValues[r];
    frame.m[r][1] = upValues[r];
    frame.m[r][2] = forwardValues[r];
  }
  // Starts at the character's position, not its centre, and rises 6 feet from there. With a reach
  // of 5 it is 4 feet wide and 6.5 feet long.
  const CBoundingBox3D probe(CVector(-kAvoidProbeHalfWidth, 0.0f, 0.0f),
                             CVector(kAvoidProbeHalfWidth, kAvoidProbeHeight, reach + kAvoidProbeExtraReach));
  // Stops at the first hit in gathering order, which need not be the nearest actor.
  for (int i = 0; i < numActors; ++i) {
    CActorBase* actor = collActors[i];
    if (boxesIntersect(probe, start, frame, actor->getBoundingBox(), actor->getWorldPosition(),
                       actor->getOrientationMatrix()))
      return actor;
  }
  return nullptr;
}

void CObstacleAvoidance::drawActors() {
  int kept = 0;
  for (int i = 0; i < numActors; ++i) {
    CActorBase* actor = collActors[i];
    // The edge loops below pair point p with p + 1 and never the last with the first, so the
    // closing edge is tested only if the hull repeats its first point at the end.
    CVector hull[kAvoidMaxFootprintPoints + 1];
    const int count = collInstances.computeConvexHull(actor, hull, kAvoidMaxFootprintPoints);
    if (count <= 0) continue;
    // The footprint's centre and radius come from the two hull points farthest apart.
    int a = 0, b = 0;
    // With a single hull point no pair is compared, this stays -1 and the radius becomes NaN,
    // which the range test below turns away.
    float widestSq = -1.0f;
    for (int p = 0; p < count; ++p)
      for (int q = p + 1; q < count; ++q) {
        const float distanceSq = hull[p].distanceSqTo(hull[q]);
        if (distanceSq > widestSq) {
          widestSq = distanceSq;
          a = p;
          b = q;
        }
      }
    const float radius = 0.5f * std::sqrt(widestSq);
    const CVector centre = collInstances.w2b((hull[a] + hull[b]) * 0.5f);
    if (centre.y < -12.0f || centre.y > 12.0f) continue;
    // Far beyond the grid, or not a number: nothing to draw.
    if (!(std::fabs(centre.x) < 1024.0f && std::fabs(centre.z) < 1024.0f && radius < 1024.0f)) continue;
    // Converted only now, because the centre above was taken from the world points.
    for (int p = 0; p < count; ++p) hull[p] = collInstances.w2b(hull[p]);
    // Voxels nearer the centre than every edge line (less a foot) are inside at once.
    float innerSq = 3.4e38f;
    for (int p = 0; p + 1 < count; ++p) {
      const float ex = hull[p + 1].x - hull[p].x, ez = hull[p + 1].z - hull[p].z;
      const float lengthSq = ex * ex + ez * ez;
      if (lengthSq <= 0.0f) continue;
      // The cross product divided by the edge length is the centre's distance from the edge line.
      // For an edge from (0, 0) to (4, 0) and a centre at (2, 3) it is 12, and 144 / 16 gives the
      // squared distance 9.
      const float cross = ex * (centre.z - hull[p].z) - ez * (centre.x - hull[p].x);
      innerSq = min(innerSq, cross * cross / lengthSq);
    }
    // If this goes negative, no voxel passes at once and each one in the circle gets the edge
    // test.
    innerSq -= 1.0f;
    // The grid frame has 0 in the middle, so adding 16 gives voxel numbers: 0 falls into voxel 16.
    const int cx = static_cast<int>(centre.x + 16.0f), cz = static_cast<int>(centre.z + 16.0f);
    const int r = static_cast<int>(radius + 0.5f);
    if (cx + r < 0 || cx - r > kVoxelGridSide - 1 || cz + r < 0 || cz - r > kVoxelGridSide - 1) continue;
    const int x0 = cx - r < 0 ? 0 : cx - r, x1 = cx + r > kVoxelGridSide - 1 ? kVoxelGridSide - 1 : cx + r;
    const int z0 = cz - r < 0 ? 0 : cz - r, z1 = cz + r > kVoxelGridSide - 1 ? kVoxelGridSide - 1 : cz + r;
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        const float distanceSq = static_cast<float>((x - cx) * (x - cx) + (z - cz) * (z - cz));
        if (distanceSq > radius * radius) continue;
        bool inside = distanceSq <= innerSq;
        if (!inside) {
          // The voxel's middle in the grid frame: voxel 16 spans 0 to 1 and is tested at 0.5.
          const float vx = static_cast<float>(x) - 15.5f, vz = static_cast<float>(z) - 15.5f;
          inside = true;
          for (int p = 0; p + 1 < count && inside; ++p) {
            const CVector& P = hull[p];
            const CVector& Q = hull[p + 1];
            // For an edge from (0, 0) to (4, 0) the inside is z <= 0, so the hull must run
            // clockwise with x to the right and z up. A point on the edge counts as inside.
            inside = (Q.x - P.x) * (vz - P.z) - (vx - P.x) * (Q.z - P.z) <= 0.0f;
          }
        }
        if (inside) collInstances.markVoxel(x, z);
      }
    // Compacts the list in place; kept never exceeds i, so no unread entry is overwritten.
    collActors[kept++] = actor;
  }
  numActors = static_cast<int16_t>(kept);
}

// A usable answer lives a twentieth of a second per foot to its point: 0.5 seconds for 10 feet,
// and a full second from 20 feet on.
void CObstacleAvoidance::storeAnswer(SHeapNode<SCachedQueryResult>* node, const CObsAvoidQuery& query, int result,
                                     const CVector& point) {
  SCachedQueryResult& entry = node->value;
  entry.hOwner = CEntityHandle<CActor>(query.m_poOwner);
  entry.nResult = result;
  entry.vecGoal = query.m_vecGoal;
  entry.vecPoint = point;
  entry.hBlocker = CEntityHandle<CActor>(query.m_poBlocker);
  entry.bHadBlocker = query.m_poBlocker != nullptr;
  // Failed answers live a random while, so that characters blocked together retry apart.
  if (result & CObsAvoidQuery::kResultFailed)
    entry.fTimeToLive = 0.1f + 0.9f * fRandUnit();
  else
    entry.fTimeToLive = limit((point - query.m_vecStart).length() / 20.0f, 0.1f, 1.0f);
}

CVector CObstacleAvoidance::solve(CObsAvoidQuery& query) {
  const CVector delta = query.m_vecDesiredPoint - query.m_vecStart;
  const float length = delta.length();
  // Without a distance to go there is no direction, and the division below would fail.
  if (length <= 1e-30f) return query.m_vecDesiredPoint;
  SHeapNode<SCachedQueryResult>* node = findCachedAnswer(query.m_poOwner);
  CVector point;
  if (node && useCachedAnswer(node->value, query, &point)) return point;

  const CVector direction = delta / length;
  sActiveOAQuery = &query;
  // With an avoidance distance of 1.5 a target 3 feet away is still checked over 4 feet; one 40
  // feet away is checked over 24.
  const float reach = min(kAvoidMaxGatherRadius, max(length, 1.0f + 1.5f + query.m_fAvoidanceDistance));
  numActors = static_cast<int16_t>(gPortalSet.findActorsInVicinity(query.m_vecStart + kAIDefCharacterCenter, reach,
                                                                   collActors, kMaxActors, CActorBase::kFlagCollides,
                                                                   findActorsInVicinity_callback));
  CActorBase* blocker = numActors > 0 ? findBlocker(query.m_vecStart, direction, reach) : nullptr;
  if (!blocker) {
    // Cleared on this way out too, so that no pointer to the caller's query stays behind.
    sActiveOAQuery = nullptr;
    return query.m_vecDesiredPoint;
  }
  query.m_poBlocker = avoidanceAsActor(blocker);

  sActiveInstance = &collInstances;
  collInstances.setup(query.m_vecStart + direction * kAvoidGridAhead, delta2Orient(direction));
  // Must follow setup, since the footprints are converted with the grid's new frame and marked in
  // its voxels.
  drawActors();
  int result = 0;
  // drawActors may have dropped them all; then nothing is in the grid and the desired point
  // stands.
  if (numActors > 0) {
    result = collInstances.solve(point);
    query.m_nFlags |= result;
  } else {
    point = query.m_vecDesiredPoint;
  }
  sActiveInstance = nullptr;
  sActiveOAQuery = nullptr;

  // An owner's old entry is overwritten in place, so it does not gain a second one. When the cache
  // is full the answer is still returned, just not kept.
  if (!node && query.m_poOwner && !collCache.isFull()) node = collCache._add();
  if (node) storeAnswer(node, query, result, point);
  return point;
}
