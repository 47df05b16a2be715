/*
 * Steers a character around nearby obstacles by searching a tilted grid of one-foot voxels for a
 * detour. A set-up places the grid and makes old marks stale, after which insert and markVoxel
 * draw obstacles for that set-up alone. The steering solve picks a target voxel, runs A* to it,
 * thins the path to its turns, and sweeps a sphere along the legs. A sweep that hits a steep wall
 * marks it in the grid, so the next attempt searches around it. The open list, path, way points,
 * gathered actors and active query are static members of COABase, so a second grid or a nested
 * solve would overwrite them.
 */
#include "world/VoxelGrid.h"

#include "collision/CollisionInfo.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/ScratchMemory.h"
#include "core/SlotHeap.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "entity/ActorBase.h"
#include "world/ObsAvoidQuery.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

const float kVoxelGridHalf = 16.0f;
const float kVoxelGridProjectLimit = 15.95f;
const float kVoxelGridMaxTilt = kPi * 0.25f;
// Above the estimate of a path in this grid, so nothing is pruned until the target has first been
// opened.
const float kVoxelSearchUnreached = 2147483648.0f;
const float kVoxelBlockedOccupancy = 0.95f;
const float kVoxelSafeLineLimit = 24.0f;
const float kVoxelSweepBackOff = 0.25f;
// Open and closed stamps come from separate ranges and 0 lies in neither, so one 16-bit field
// tells unseen, open and closed apart.
const uint16_t kVoxelFirstOpenStamp = 1;
const uint16_t kVoxelLastOpenStamp = 0x7FFF;
const uint16_t kVoxelFirstClosedStamp = 0x8000;
const uint16_t kVoxelLastClosedStamp = 0xFFFF;

int voxelColumn(short voxel) { return voxel % kVoxelGridSide; }
int voxelRow(short voxel) { return voxel / kVoxelGridSide; }
bool voxelCellInGrid(int x, int z) { return x >= 0 && x < kVoxelGridSide && z >= 0 && z < kVoxelGridSide; }

float voxelCentreDistance(short a, short b) {
  const float dx = static_cast<float>(voxelColumn(a) - voxelColumn(b));
  const float dz = static_cast<float>(voxelRow(a) - voxelRow(b));
  return std::sqrt(dx * dx + dz * dz);
}

bool voxelIsFiniteVector(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The quarter foot toward zero: the whole part and the whole quarters of the fraction.
float voxelQuantiseToQuarterFoot(float value) {
  // For example 3.9 gives 3 + trunc(3.6) * 0.25 = 3.75, and -3.9 gives -3.75.
  const float whole = std::trunc(value);
  return whole + std::trunc((value - whole) * 4.0f) * 0.25f;
}

}  // namespace

// ---- Set-up and conversions -------------------------------------------------------------

void CVoxelGrid::reset() {
  m_oWorldToGrid = kXFormIdentity;
  m_oGridToWorld = kXFormIdentity;
  m_oOrientation = kZeroEulerAngles;
  std::memset(m_aoVoxels, 0, sizeof(m_aoVoxels));
  m_nObstacleGeneration = 0;
  // Starting at the last stamps makes the first search wrap, which also sets every heap slot to -1
  // in place of the 0 left by the memset.
  m_nOpenStamp = kVoxelLastOpenStamp;
  m_nClosedStamp = kVoxelLastClosedStamp;
  // Bytes of 0xFF make each 16-bit entry -1, the mark of an empty slot.
  std::memset(COABase::heapVoxels, 0xFF, sizeof(COABase::heapVoxels));
  COABase::numVoxelsOnHeap = 0;
  std::memset(COABase::collPathVoxels, 0, sizeof(COABase::collPathVoxels));
  COABase::numVoxelsInPath = 0;
  for (CVector& hop : COABase::collPathHops) hop = kZeroVector;
  std::memset(COABase::collHopIndexes, 0, sizeof(COABase::collHopIndexes));
  COABase::numHopsInPath = 0;
  for (CActorBase*& actor : COABase::collActors) actor = nullptr;
  COABase::numActors = 0;
  COABase::sActiveInstance = nullptr;
  COABase::sActiveOAQuery = nullptr;
}

// Both transforms are built from one origin and orientation, so w2b and b2w stay inverse to each
// other. Any change to m_oOrientation must be followed by this call.
void CVoxelGrid::buildTransforms(const CVector& origin) {
  m_oGridToWorld.setupLocalToParent(origin, m_oOrientation);
  m_oWorldToGrid.setupParentToLocal(origin, m_oOrientation);
}

// Casts a ray from 5 feet above the point to 20 feet below it, against the world without actors.
// On a miss the point is left as it was, so the caller goes on with the probe's height on the
// unbanked grid.
bool CVoxelGrid::findFloorUnder(CVector& point) const {
  CScratchCollisionInfo query;
  query->setupRay(point + CVector(0.0f, 5.0f, 0.0f), point - CVector(0.0f, 20.0f, 0.0f));
  query->m_nPurpose = CCollisionInfo::kQueryFloorRay;
  query->ignoreAllActors();
  if (!gPortalSet.collisionDetection(*query) || query->getResultCount() <= 0) return false;
  point = query->getResult()->m_vecPoint;
  return true;
}

void CVoxelGrid::setup(const CVector& origin, const CEulerAngles& angles) {
  // A generation that wraps would let marks of 65,536 set-ups ago count again.
  if (++m_nObstacleGeneration == 0) {
    for (SVoxel& voxel : m_aoVoxels) {
      voxel.nObstacleStamp = 0;
      voxel.fOccupancy = 0.0f;
    }
    // Skips 0, the stamp the loop above has just given to the voxels, so that a cleared voxel does
    // not read as marked in this set-up.
    m_nObstacleGeneration = 1;
  }
  m_oOrientation = CEulerAngles(limit(wrapPi(angles.pitch), -kVoxelGridMaxTilt, kVoxelGridMaxTilt), wrapPi(angles.heading), 0.0f);
  // The probes below go through b2w, so the frame must already stand at the origin with its
  // heading and pitch, and with a bank of zero.
  buildTransforms(origin);
  // Bank the grid to the floor found under two probes just ahead of the character.
  CVector left = b2w(CVector(-1.5f, 0.0f, -7.5f));
  CVector right = b2w(CVector(2.5f, 0.0f, -7.5f));
  findFloorUnder(left);
  findFloorUnder(right);
  // The slope of the line between the two floor points, taken as a pitch, becomes the bank. The
  // transforms still hold the level frame at this point and have to be built again.
  m_oOrientation.bank = limit(delta2Orient(left - right).pitch, -kVoxelGridMaxTilt, kVoxelGridMaxTilt);
  buildTransforms(origin);
}

CVector CVoxelGrid::getVoxelPosInGridFrame(short voxel) const {
  // Voxel 272 is column 16, row 8, so its centre is (0.5, 0, -7.5).
  return CVector(static_cast<float>(voxelColumn(voxel)) - 15.5f, 0.0f, static_cast<float>(voxelRow(voxel)) - 15.5f);
}

short CVoxelGrid::getVoxelForPoint(const CVector& point) const {
  const CVector g = w2b(point);
  // Written so that a coordinate that is no number falls outside too.
  if (!(g.x >= -kVoxelGridHalf && g.x < kVoxelGridHalf && g.z >= -kVoxelGridHalf && g.z < kVoxelGridHalf)) return -1;
  // The offset is added before the cast so that the value is not negative and truncation acts as
  // floor: -0.3 becomes 15.7 and column 15. Casting first would fold -0.3 and 0.3 into one column.
  const int x = static_cast<int>(kVoxelGridHalf + g.x);
  const int z = static_cast<int>(kVoxelGridHalf + g.z);
  // Rounding can carry a coordinate just below 16 up to the edge.
  if (!voxelCellInGrid(x, z)) return -1;
  return static_cast<short>(x + kVoxelGridSide * z);
}

CVector CVoxelGrid::projectPointOnGrid(const CVector& point) const {
  CVector g = w2b(point);
  g.x = limit(g.x, -kVoxelGridProjectLimit, kVoxelGridProjectLimit);
  g.z = limit(g.z, -kVoxelGridProjectLimit, kVoxelGridProjectLimit);
  return b2w(g);
}

float CVoxelGrid::getZCostOfVoxel(short voxel) const {
  if (!isValidIndexInGrid(voxel)) return 0.0f;
  const SVoxel& v = m_aoVoxels[voxel];
  return v.nObstacleStamp == m_nObstacleGeneration ? v.fOccupancy : 0.0f;
}

COABase::EVoxelNeighbour CVoxelGrid::getNeighbouringRelation(short from, short to) const {
  if (!isValidIndexInGrid(from) || !isValidIndexInGrid(to)) return COABase::kNotAdjacent;
  // Columns and rows are compared rather than indices, because neighbouring indices need not
  // touch: voxels 31 and 32 lie at opposite ends of two rows.
  const int dx = voxelColumn(to) - voxelColumn(from);
  const int dz = voxelRow(to) - voxelRow(from);
  for (int k = 0; k < 8; ++k)
    if (COABase::kNeighbourStepX[k] == dx && COABase::kNeighbourStepZ[k] == dz)
      return static_cast<COABase::EVoxelNeighbour>(k);
  return COABase::kNotAdjacent;
}

void CVoxelGrid::markVoxel(int x, int z) {
  // Callers may pass cells over the edge, as insert does for the ring around a border voxel.
  // Without this test x = 32 would mark column 0 of the next row.
  if (!voxelCellInGrid(x, z)) return;
  SVoxel& voxel = m_aoVoxels[x + kVoxelGridSide * z];
  voxel.fOccupancy = 1.0f;
  voxel.nObstacleStamp = m_nObstacleGeneration;
}

// ---- Walls --------------------------------------------------------------------------------

bool CVoxelGrid::insert(const SCollisionTri& tri) {
  // The negated comparison also turns away a normal that is not a number.
  if (!(std::fabs(tri.m_fNy) <= 0.1f)) return false;
  const CVector edges[3][2] = {{tri.m_vecP0, tri.m_vecP1}, {tri.m_vecP0, tri.m_vecP2}, {tri.m_vecP1, tri.m_vecP2}};
  float lengths[3];
  for (int i = 0; i < 3; ++i) {
    const CVector e = edges[i][1] - edges[i][0];
    // Squared length in x-z only, which is enough to compare edges. On a tie the earlier edge in
    // the list is chosen.
    lengths[i] = e.x * e.x + e.z * e.z;
  }
  const int longest = lengths[0] >= lengths[1] && lengths[0] >= lengths[2]   ? 0
                      : lengths[1] >= lengths[0] && lengths[1] >= lengths[2] ? 1
                                                                             : 2;
  const CVector a = edges[longest][0];
  CVector d = edges[longest][1] - a;
  const float length = d.length();
  d.normalize();
  const CVector first = a - d;
  // Samples start one foot before the edge, so a length of 3 gives trunc(5.5) = 5 samples, at -1,
  // 0, 1, 2 and 3 feet. The length is taken in three dimensions, as are the steps along d.
  const float samples = std::trunc(length + 2.5f);
  // Also catches an edge whose direction or position is not finite. The answer is still true
  // because the triangle counts as steep, even though nothing is marked.
  if (!(samples >= 1.0f) || !voxelIsFiniteVector(first) || !voxelIsFiniteVector(d)) return true;
  // Only the samples whose grid x and z can fall in the grid are taken, so that a long
  // edge costs no more than one across the grid.
  const CVector g0 = w2b(first);
  const CVector gd = m_oWorldToGrid.rotate(d);
  float lo = 0.0f, hi = samples - 1.0f;
  // One foot wider than the grid, so that rounding in the clipping does not cut off a sample that
  // belongs to a border voxel.
  const float reach = kVoxelGridHalf + 1.0f;
  const float starts[2] = {g0.x, g0.z};
  const float steps[2] = {gd.x, gd.z};
  for (int axis = 0; axis < 2; ++axis) {
    // A step this small would make the divisions below blow up. The edge then keeps its place on
    // this axis: outside the reach no sample can land in the grid, inside it the axis sets no
    // limit.
    if (std::fabs(steps[axis]) < 1e-6f) {
      if (std::fabs(starts[axis]) > reach) return true;
      continue;
    }
    // Solves start + t * step = -17 and 17 for the sample number t. With a start of -40 and a step
    // of 1 that is 23 and 57, so samples 0 to 22 are skipped.
    float t0 = (-reach - starts[axis]) / steps[axis];
    float t1 = (reach - starts[axis]) / steps[axis];
    if (t0 > t1) std::swap(t0, t1);
    lo = max(lo, std::floor(t0));
    hi = min(hi, std::ceil(t1));
  }
  // An edge standing almost upright in the grid's frame keeps to one spot of the grid;
  // its samples beyond these add nothing.
  if (!(lo <= hi)) return true;
  // The cap is applied while the value is still a float, which keeps the conversion to int in
  // range for a huge edge.
  const int count = static_cast<int>(min(hi - lo, static_cast<float>(kVoxelCount))) + 1;
  for (int i = 0; i < count; ++i) {
    const short voxel = getVoxelForPoint(first + d * (lo + static_cast<float>(i)));
    if (voxel < 0) continue;
    const int x = voxelColumn(voxel), z = voxelRow(voxel);
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) markVoxel(x + dx, z + dz);
  }
  return true;
}

// ---- Actor footprints -----------------------------------------------------------------------

int CVoxelGrid::computeConvexHull(CActorBase* actor, CVector* hull, int maxCount) {
  // The hull always ends with a repeat of its first point, so there must be room for at least one.
  if (maxCount < 1) return 0;
  CBoundingBox3D box = actor->getBoundingBox();
  box.expand(1.25f);
  CVector velocity = actor->getInertialVelocity();
  velocity.y = 0.0f;
  float speed = velocity.length();
  // Below a speed of 1 the box stays where it is, which also keeps the division by speed away from
  // zero.
  if (speed >= 1.0f) {
    // A moving actor's box is pushed ahead of it.
    const CVector direction = actor->getOrientationMatrix().xformI2B(velocity / speed);
    speed = min(speed, 5.0f);
    // The box is in the actor's own frame, hence the direction turned into it. A speed of 8 is
    // held to 5, so the min corner moves 2 feet and the max corner 3 feet along the direction.
    box.min += direction * (0.4f * speed);
    box.max += direction * (0.6f * speed);
  }
  const CVector origin = m_oGridToWorld.extractTrans();
  const CVector up = m_oGridToWorld.getYAxis_L2P();
  CVector points[8];
  int corners[8];
  for (int i = 0; i < 8; ++i) {
    CVector p = actor->getWorldPosition() + actor->getOrientationMatrix().xformB2I(box.corner(i));
    if (!voxelIsFiniteVector(p)) return 0;
    // Snapping lets corners that differ only by a small tilt share one x-z spot, where the sort
    // below drops the duplicates.
    p.x = voxelQuantiseToQuarterFoot(p.x);
    p.z = voxelQuantiseToQuarterFoot(p.z);
    p.y += 20.0f;
    // Moves the corner straight up or down onto the grid's plane: the distance along the normal
    // divided by up.y is the vertical distance. Pitch and bank are held to pi/4, so up.y does not
    // come near zero.
    p.y -= ((p - origin) * up) / up.y;
    points[i] = p;
    corners[i] = i;
  }
  // Graham scan in x-z. The pivot: the smallest z, the larger x among equals.
  int pivot = 0;
  for (int i = 1; i < 8; ++i)
    if (points[i].z < points[pivot].z || (points[i].z == points[pivot].z && points[i].x > points[pivot].x)) pivot = i;
  // The corner numbers are swapped along with the points, since they decide between equal points
  // below.
  std::swap(points[0], points[pivot]);
  std::swap(corners[0], corners[pivot]);
  const CVector& p0 = points[0];
  bool dropped[8] = {};
  for (int i = 1; i < 8; ++i) {
    if (dropped[i]) continue;
    for (int j = i + 1; j < 8; ++j) {
      if (dropped[j]) continue;
      // The sign of this cross product sorts the points by angle around the pivot. All others lie
      // within a half turn of it, so no full angle is needed.
      float c = (points[i].x - p0.x) * (points[j].z - p0.z) - (points[j].x - p0.x) * (points[i].z - p0.z);
      // Coordinates are whole quarter feet, so a true non-zero product is at least 1/16, far above
      // this tolerance.
      if (std::fabs(c) < 0.0001f) c = 0.0f;
      if (c < 0.0f) {
        std::swap(points[i], points[j]);
        std::swap(corners[i], corners[j]);
      } else if (c == 0.0f) {
        // In line with the pivot: the nearer one goes.
        const float offsetI = std::fabs(points[i].x - p0.x) + std::fabs(points[i].z - p0.z);
        const float offsetJ = std::fabs(points[j].x - p0.x) + std::fabs(points[j].z - p0.z);
        // Points in line with the pivot lie on the same side of it, so the sum of the offsets is
        // enough to rank them. Of two equal points the higher corner number stays, which makes the
        // result independent of the swaps.
        const bool dropI = offsetI < offsetJ || (offsetI == offsetJ && corners[i] < corners[j]);
        if (dropI) {
          dropped[i] = true;
          break;
        }
        dropped[j] = true;
      }
    }
  }
  CVector stack[8];
  int top = 0;
  for (int i = 0; i < 8; ++i) {
    if (dropped[i]) continue;
    const CVector& c = points[i];
    while (top >= 2) {
      const CVector& a = stack[top - 2];
      const CVector& b = stack[top - 1];
      // Stops popping while a, b, c turn left or run straight. A right turn means b lies inside
      // the hull and is taken off.
      if ((a.x - c.x) * (b.z - c.z) - (b.x - c.x) * (a.z - c.z) >= 0.0f) break;
      --top;
      // The pivot and the first sorted point are both on the hull, so falling below two means the
      // angular order is broken.
      if (top < 2) GTFO("Hell! Froze");
    }
    stack[top++] = c;
  }
  int count = 0;
  // The stack runs counter-clockwise, so reading it from the top gives clockwise order. When
  // maxCount cuts the hull short, the points nearest the pivot's end of the stack are the ones
  // lost.
  for (int i = top - 1; i >= 0 && count < maxCount; --i) hull[count++] = stack[i];
  hull[count] = hull[0];
  return count + 1;
}

// ---- The search -------------------------------------------------------------------------------

void CVoxelGrid::advanceSearchStamps() {
  // Both stamps wrap together; then every voxel's state is cleared, so that no state of a
  // search 32,767 searches ago reads as open or closed.
  if (m_nOpenStamp == kVoxelLastOpenStamp) {
    m_nOpenStamp = kVoxelFirstOpenStamp;
    m_nClosedStamp = kVoxelFirstClosedStamp;
    for (SVoxel& voxel : m_aoVoxels) {
      voxel.nSearchStamp = 0;
      voxel.nHeapSlot = -1;
    }
  } else {
    // The pair moves in step: open 1 goes with closed 0x8000, open 2 with 0x8001. A stamp left by
    // an earlier search matches neither and reads as unseen.
    ++m_nOpenStamp;
    m_nClosedStamp = m_nClosedStamp == kVoxelLastClosedStamp ? kVoxelFirstClosedStamp : static_cast<uint16_t>(m_nClosedStamp + 1);
  }
}

bool CVoxelGrid::heapBefore(short a, short b) const {
  const float ea = m_aoVoxels[a].fEstimate, eb = m_aoVoxels[b].fEstimate;
  // The index breaks ties, so the order is total and equal estimates are popped the same way each
  // time.
  return ea < eb || (ea == eb && a < b);
}

// Every move in the list has to go through here. The search later finds an open voxel by its
// nHeapSlot, and a slot out of step would reorder the wrong entry.
void CVoxelGrid::heapPlace(int slot, short voxel) {
  COABase::heapVoxels[slot] = voxel;
  m_aoVoxels[voxel].nHeapSlot = static_cast<int16_t>(slot);
}

void CVoxelGrid::heapMoveUp(int slot) {
  SOrder order{this};
  slotHeapMoveUp(COABase::heapVoxels, slot, order);
}

void CVoxelGrid::heapMoveDown(int slot) {
  SOrder order{this};
  slotHeapMoveDown(COABase::heapVoxels, COABase::numVoxelsOnHeap, slot, order);
}

void CVoxelGrid::heapPush(short voxel) {
  // A voxel is pushed at most once per search and the list holds every voxel.
  SOrder order{this};
  int count = COABase::numVoxelsOnHeap;
  slotHeapPush(COABase::heapVoxels, count, static_cast<int16_t>(voxel), order);
  COABase::numVoxelsOnHeap = static_cast<int16_t>(count);
}

// The list must not be empty; the search checks the count before each call.
short CVoxelGrid::heapPop() {
  SOrder order{this};
  int count = COABase::numVoxelsOnHeap;
  const short best = slotHeapPop(COABase::heapVoxels, count, order);
  COABase::numVoxelsOnHeap = static_cast<int16_t>(count);
  m_aoVoxels[best].nHeapSlot = -1;
  COABase::heapVoxels[count] = -1;
  return best;
}

bool CVoxelGrid::isOpen(short voxel) const { return m_aoVoxels[voxel].nSearchStamp == m_nOpenStamp; }

bool CVoxelGrid::solve(short start, short target) {
  advanceSearchStamps();
  // Cleared before the index test, so that a refused or failed search leaves no older path to be
  // read.
  COABase::numVoxelsInPath = 0;
  COABase::numVoxelsOnHeap = 0;
  if (!isValidIndexInGrid(start) || !isValidIndexInGrid(target)) return false;
  SVoxel& first = m_aoVoxels[start];
  first.nParent = -1;
  // The start is not tested for being blocked, so a character standing in a marked voxel can still
  // find a way out. Its occupancy is added equally to every path.
  first.fCostSoFar = getZCostOfVoxel(start);
  first.fHeuristic = voxelCentreDistance(start, target);
  first.fEstimate = first.fCostSoFar + first.fHeuristic;
  first.nSearchStamp = m_nOpenStamp;
  heapPush(start);
  float bestTargetEstimate = kVoxelSearchUnreached;
  bool reached = false;
  while (COABase::numVoxelsOnHeap > 0) {
    const short current = heapPop();
    SVoxel& v = m_aoVoxels[current];
    v.nSearchStamp = m_nClosedStamp;
    // The search ends when the target is popped, not when it is first opened, so a cheaper parent
    // found in between can still replace the first one.
    if (current == target) {
      reached = true;
      break;
    }
    const int incoming = v.nParent >= 0 ? getNeighbouringRelation(v.nParent, current) : -1;
    const int x = voxelColumn(current), z = voxelRow(current);
    // The three directions around the reverse of the incoming one are skipped: arriving by 2
    // leaves out 5, 6 and 7, and arriving by 6 leaves out 1, 2 and 3. The start has no parent and
    // tries all eight.
    for (int k = 0; k < 8; ++k) {
      // Never back toward the parent.
      if (incoming >= 0 && (k == (incoming + 3) % 8 || k == (incoming + 4) % 8 || k == (incoming + 5) % 8)) continue;
      const int nx = x + COABase::kNeighbourStepX[k], nz = z + COABase::kNeighbourStepZ[k];
      if (!voxelCellInGrid(nx, nz)) continue;
      const short next = static_cast<short>(nx + kVoxelGridSide * nz);
      SVoxel& n = m_aoVoxels[next];
      // A closed voxel is final and is not reopened, even for a lower cost.
      if (n.nSearchStamp == m_nClosedStamp) continue;
      const float occupancy = getZCostOfVoxel(next);
      if (occupancy > kVoxelBlockedOccupancy) continue;
      // An even direction into a free voxel costs 1 and an odd one 1.25. Partial occupancy up to
      // 0.95 is added on top, so such voxels are passable but less attractive.
      const float costSoFar = v.fCostSoFar + occupancy + ((k & 1) ? 1.25f : 1.0f);
      const float heuristic = voxelCentreDistance(next, target);
      const float estimate = costSoFar + heuristic;
      // Once the target is open, its estimate is the full cost of a known path, and steps with a
      // higher estimate are dropped.
      if (estimate > bestTargetEstimate) continue;
      const bool open = isOpen(next);
      // On equal estimates the earlier parent stays.
      if (open && !(estimate < n.fEstimate)) continue;
      n.nParent = current;
      n.fCostSoFar = costSoFar;
      n.fHeuristic = heuristic;
      n.fEstimate = estimate;
      if (open) {
        // The estimate has just gone down, so the entry can only need to move toward the front.
        heapMoveUp(n.nHeapSlot);
      } else {
        n.nSearchStamp = m_nOpenStamp;
        heapPush(next);
      }
      if (next == target) bestTargetEstimate = estimate;
    }
  }
  // Entries may be left over when the target was reached. The count is dropped first because
  // storePath overwrites the same array.
  COABase::numVoxelsOnHeap = 0;
  if (!reached) return false;
  storePath(target);
  return true;
}

void CVoxelGrid::storePath(short target) {
  // The parents lead back to the start; the open list, now empty, serves as the stack.
  int depth = 0;
  // The depth limit bounds the walk and keeps it inside the array. A path 5, 6, 7 is stacked as 7,
  // 6, 5 and read back from the top.
  for (short voxel = target; voxel >= 0 && depth < kVoxelCount; voxel = m_aoVoxels[voxel].nParent)
    COABase::heapVoxels[depth++] = voxel;
  // Copying starts at the start voxel, so a path longer than the array loses its far end and the
  // last stored voxel is then not the target.
  int count = 0;
  while (depth > 0 && count < COABase::kMaxPathVoxels) COABase::collPathVoxels[count++] = COABase::heapVoxels[--depth];
  COABase::numVoxelsInPath = static_cast<int16_t>(count);
}

short CVoxelGrid::findSafeVoxelAlongPath(short voxel, bool stopEarly) {
  if (isValidIndexInGrid(voxel) && getZCostOfVoxel(voxel) < 1e-30f) return voxel;
  const CObsAvoidQuery* query = COABase::sActiveOAQuery;
  if (!query || !query->isSeekingGoal()) return -1;
  CVector direction = query->m_vecGoal - query->m_vecStart;
  const float length = direction.length();
  direction.normalize();
  // One sample per foot: a length of 10.6 gives 11 samples. At least one is taken, and at most 24.
  const float steps = min(max(std::trunc(length + 0.5f), 1.0f), kVoxelSafeLineLimit);
  short kept = -1;
  float keptCost = 0.0f;
  for (float step = 1.0f; step <= steps; step += 1.0f) {
    const short sample = getVoxelForPoint(query->m_vecStart + direction * step);
    if (sample < 0) continue;
    const float cost = getZCostOfVoxel(sample);
    if (kept >= 0 && stopEarly && cost > keptCost) break;
    // The equal case moves on to the later sample, hence nearer the goal. Costs of 0, 0, 1, 0 keep
    // the fourth sample, or the second when stopEarly ends the walk at the rise.
    if (kept < 0 || cost <= keptCost) {
      kept = sample;
      keptCost = cost;
    }
  }
  // When no sample fell in the grid the argument comes back unchanged, blocked or not. The
  // steering solve compares the two to notice that no substitute was found.
  return kept >= 0 ? kept : voxel;
}

// ---- The steering answer ----------------------------------------------------------------------

int CVoxelGrid::placeWayPoints() {
  const int count = COABase::numVoxelsInPath;
  COABase::numHopsInPath = 0;
  if (count <= 0) return -1;
  auto addHop = [this](int index) {
    COABase::collPathHops[COABase::numHopsInPath] = getVoxelPosInWorldFrame(COABase::collPathVoxels[index]);
    COABase::collHopIndexes[COABase::numHopsInPath] = static_cast<int16_t>(index);
    ++COABase::numHopsInPath;
  };
  addHop(0);
  for (int i = 1; i < count; ++i) {
    const bool last = i == count - 1;
    // A way point is placed where the direction in differs from the direction out: voxels 0, 1, 2,
    // 34, 66 give hops at path indexes 0, 2 and 4. Testing for the last voxel first keeps i + 1
    // inside the path.
    if (last || getNeighbouringRelation(COABase::collPathVoxels[i - 1], COABase::collPathVoxels[i]) !=
                    getNeighbouringRelation(COABase::collPathVoxels[i], COABase::collPathVoxels[i + 1]))
      addHop(i);
  }
  int widest = -1;
  float widestX = 0.0f;
  for (int h = 1; h < COABase::numHopsInPath; ++h) {
    const float x = getVoxelPosInGridFrame(COABase::collPathVoxels[COABase::collHopIndexes[h]]).x;
    // Widest means farthest from the grid's centre line in x. Between equal distances on both
    // sides the positive side wins, and on the same x the earlier hop stays.
    if (widest < 0 || std::fabs(x) > std::fabs(widestX) || (std::fabs(x) == std::fabs(widestX) && x > widestX)) {
      widest = h;
      widestX = x;
    }
  }
  return widest;
}

int CVoxelGrid::sweepCharacter(const CVector& from, const CVector& to, bool withActors, int* worldSweeps) {
  CScratchCollisionInfo query;
  query->setupMovingSphere(from, kSweepRadius, to - from);
  if (withActors) {
    for (int i = 0; i < COABase::numActors; ++i)
      if (COABase::collActors[i]->collideWithMyBoundingBox(*query)) return 1;
    // The actor tests have worked on this query, so it is set up afresh before being used against
    // the world.
    query->setDefaults();
    query->setupMovingSphere(from, kSweepRadius, to - from);
  }
  query->m_nPurpose = 15;
  query->m_bAnyHit = true;
  query->ignoreAllActors();
  // Counted through the pointer because the steering solve limits the total over all its attempts.
  // A sweep stopped by an actor returns earlier and is not counted.
  ++*worldSweeps;
  if (!gPortalSet.collisionDetection(*query)) return 0;
  // The result's copy of the triangle has a normal when the hit was on a triangle.
  if (query->getResultCount() > 0) {
    const SCollisionTri& tri = query->getResult()->m_resultTri.m_tri;
    // This mark is what makes a retry useful, since the next search sees the wall. A triangle that
    // is not steep marks nothing, yet the sweep still reports the world.
    if (tri.getNormal().lengthSq() > 0.0f) insert(tri);
  }
  return 2;
}

bool CVoxelGrid::shortcutWayPoints(int widest, int* worldSweeps) {
  const CVector centre = COABase::sActiveOAQuery->m_vecStart + kAIDefCharacterCenter;
  float backOff = 0.0f;
  // Tries the widest way point first and then nearer ones. Each world hit on the way can also mark
  // a wall, even if a later try succeeds.
  for (int h = widest; h >= 1; --h) {
    // The sphere starts behind the character by 0.25 feet on the first try, 0.5 on the second, and
    // so on.
    backOff += kVoxelSweepBackOff;
    const CVector to = COABase::collPathHops[h] + kAIDefCharacterCenter;
    CVector direction = to - centre;
    direction.normalize();
    if (sweepCharacter(centre - direction * backOff, to, true, worldSweeps) != 0) continue;
    // Clear: the way points between the first and this one are not needed.
    const int dropped = h - 1;
    for (int i = h; i < COABase::numHopsInPath; ++i) {
      COABase::collPathHops[i - dropped] = COABase::collPathHops[i];
      COABase::collHopIndexes[i - dropped] = COABase::collHopIndexes[i];
    }
    COABase::numHopsInPath = static_cast<int16_t>(COABase::numHopsInPath - dropped);
    return true;
  }
  return false;
}

bool CVoxelGrid::verifyWayPoints(int* worldSweeps) {
  for (int h = 0; h + 1 < COABase::numHopsInPath; ++h) {
    const CVector from = COABase::collPathHops[h] + kAIDefCharacterCenter;
    const CVector to = COABase::collPathHops[h + 1] + kAIDefCharacterCenter;
    CVector direction = to - from;
    // A leg shorter than the sphere's radius is taken as passable without a sweep.
    if (direction.length() < kSweepRadius) continue;
    direction.normalize();
    // Actors are left out here, so the answer is 0 or 2. The first blocked leg ends the check, its
    // wall already marked for the next attempt.
    if (sweepCharacter(from - direction * kVoxelSweepBackOff, to, false, worldSweeps) == 2) return false;
  }
  return true;
}

int CVoxelGrid::solve(CVector& point) {
  CObsAvoidQuery* query = COABase::sActiveOAQuery;
  if (!query) return CObsAvoidQuery::kResultFailed;
  const bool seeking = query->isSeekingGoal();
  const CVector start = query->m_vecStart;
  const CVector goal = query->m_vecGoal;
  const short startVoxel = getVoxelForPoint(start);
  // A goal beyond the grid is brought to its edge first, so a far goal still yields a voxel to
  // head for.
  const short goalVoxel = getVoxelForPoint(projectPointOnGrid(goal));
  short target = -1;
  if (seeking) {
    target = goalVoxel;
    if (getZCostOfVoxel(target) > 0.0f) {
      target = findSafeVoxelAlongPath(target, false);
      // Getting the same voxel back means the line offered nothing better, and -1 makes the search
      // refuse.
      if (target == goalVoxel) target = -1;
    }
  } else {
    // Without a goal to seek this yields -1, so the loop below ends after one attempt and the
    // failed code is returned with the start as the point.
    target = findSafeVoxelAlongPath(-1, false);
  }
  bool blocked = true;
  int worldSweeps = 0;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    COABase::numHopsInPath = 0;
    // When the target is the start voxel or touches it, neither search nor sweep is needed. The
    // goal's exact position is used where possible instead of a voxel centre.
    if (isValidIndexInGrid(startVoxel) && isValidIndexInGrid(target) &&
        (startVoxel == target || getNeighbouringRelation(startVoxel, target) != COABase::kNotAdjacent)) {
      COABase::collPathHops[0] = target == goalVoxel ? goal : getVoxelPosInWorldFrame(target);
      COABase::collHopIndexes[0] = 0;
      COABase::numHopsInPath = 1;
      blocked = false;
      break;
    }
    if (!solve(startVoxel, target)) {
      COABase::collPathHops[0] = start;
      COABase::collHopIndexes[0] = 0;
      COABase::numHopsInPath = 1;
      blocked = true;
    } else {
      const int widest = placeWayPoints();
      if (widest > 0) shortcutWayPoints(widest, &worldSweeps);
      blocked = !verifyWayPoints(&worldSweeps);
    }
    // Stops on success, after the fifth attempt, or once more than 16 world sweeps were spent. The
    // budget is checked between attempts, so one attempt may run past it.
    if (!blocked || attempt == kMaxAttempts || worldSweeps > kMaxWorldSweeps) break;
    // Walls marked by the sweeps may now cover the target, in which case a substitute is looked
    // for before the next search.
    if (getZCostOfVoxel(target) > 0.0f) target = findSafeVoxelAlongPath(target, false);
    if (!isValidIndexInGrid(target)) break;
  }
  if (blocked) {
    // A way that was not found is always reported as failed, actors gathered or not.
    int code = CObsAvoidQuery::kResultFailed;
    for (int i = 0; i < COABase::numActors; ++i) code |= mapActorToPFQueryResult(COABase::collActors[i]);
    point = start;
    return code;
  }
  const int code = seeking && target != goalVoxel ? kResultSubstitute : 0;
  // Hop 0 is the answer when it is the only one or when every later hop has been reached.
  // Otherwise the first later hop not yet reached is taken.
  point = COABase::collPathHops[0];
  for (int h = 1; h < COABase::numHopsInPath; ++h) {
    if (!query->haveReached(COABase::collPathHops[h])) {
      point = COABase::collPathHops[h];
      break;
    }
  }
  return code;
}
