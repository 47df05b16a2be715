/*
 * Bends a character's path around nearby actors, on a square grid laid over the path's start.
 * solve places the grid, floods out over the navigation mesh to find walkable cells, blocks those
 * that obstacles cover and picks a goal among the path points; it searches only when the straight
 * segments are blocked, and a detour replaces the path's points. getNextDestination then steers
 * along the detour of the last solve while the watched obstacles stay put. The search nodes, open
 * list, flood queue and gathered actors are file-wide arrays shared by all solvers, so two queries
 * must not overlap.
 */
#include "game/ai/ObstacleAvoid.h"

#include "core/Fatal.h"
#include "core/SlotHeap.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "game/actors/Character.h"
#include "framework/EditorTools.h"
#include "world/NavMesh.h"
#include "world/NavMeshPathQuery.h"
#include "world/PortalSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Index steps to the eight neighbours on a grid 32 cells wide: 1 is a column, 32 a row. The four
// sides come first and the diagonals after, and search relies on this order when it prices a step
// by n < 4.
const int CObstacleAvoid::kOffset[8] = {+1, -1, +32, -32, +33, -31, +31, -33};

namespace {

const float kSqrt2 = 1.41421356f;
// A path point more than this above or below the start (or its cell) ends the goal.
const float kMaxGoalHeightStep = 8.0f;
// A neighbour more than this above or below a cell is not entered.
const float kMaxStepHeight = 2.0f;
// How far off a cell centre a polygon may lie and still make the cell walkable.
const float kLookupHorizontalTolerance = 0.1f;
// A cached look-up serves a query this close to the height it was made at.
const float kLookupHeightMatch = 1.0f;
// Obstacles are gathered from the grid's box raised this much and lowered that much.
const float kObstacleReachAbove = 6.0f;
const float kObstacleReachBelow = 1.0f;
const char* const kObstacleClasses = "CCharacter|CPhysicsObject|CBoneSimActor|CDoorActor|CProp|CTurretBase";
// The cost of a cell covered by an obstacle, from its rim to its centre.
const float kObstacleCostRim = 1000.0f;
const float kObstacleCostCentre = 4000.0f;
// Reusing a detour: obstacles farther than this are not watched; a watched one that moved
// or turned more than this invalidates it.
const float kWatchRadiusSq = 256.0f;
const float kWatchMove = 1.0f;
// In radians, about five degrees.
const float kWatchTurn = 0.0872664675f;

// The search's nodes, one per cell, and its open list: one query at a time.
struct SSearchNode {
  int16_t nCell;
  // The node's slot in sOpenList, kept current by SNodeOrder::place; -1 while it is not in the
  // heap.
  int16_t nHeapIndex;
  uint8_t nState;     // 0 may be opened, 1 open, 2 closed, 3 unusable
  uint8_t nGoalFlag;  // 1 near the goal, 2 the goal
  float fF;
  float fG;
  float fH;
  int16_t nParent;    // -1 none
};
enum { eNodeFree = 0, eNodeOpen = 1, eNodeClosed = 2, eNodeUnusable = 3 };
// floodFill borrows nState as its "already queued" mark. search rewrites every node before using
// it, so nothing carries over from the flood or from an earlier query.
SSearchNode sNodes[CObstacleAvoid::kCellCount];
int16_t sOpenList[CObstacleAvoid::kCellCount];
int16_t sFloodQueue[CObstacleAvoid::kCellCount];
// One larger than the obstacles kept: the owner may be gathered too and is skipped, and this way
// it does not cost an obstacle its place.
CActorBase* sGathered[CObstacleAvoid::kMaxObstacles + 1];

// The hooks of the slot heap: before brings the smallest fF out first, and place writes a moved
// node's new slot back into the node. Without that, search would hand slotHeapMoveUp a stale index
// when an open node gets cheaper.
struct SNodeOrder {
  bool before(int16_t a, int16_t b) const { return sNodes[a].fF < sNodes[b].fF; }
  void place(int slot, int16_t node) {
    sOpenList[slot] = node;
    sNodes[node].nHeapIndex = static_cast<int16_t>(slot);
  }
};

// The distance in cells when diagonal steps are allowed: the smaller difference is walked
// diagonally, the rest straight. From (16, 16) to (20, 18) the differences are 4 and 2, giving
// 2.83 + 2 = 4.83, and the tie terms add 0.16 + 0.0016.
float heuristic(int column, int row, int goalColumn, int goalRow) {
  const int dc = std::abs(column - goalColumn);
  const int dr = std::abs(row - goalRow);
  // The small terms break ties between equal paths in a fixed direction.
  return kSqrt2 * static_cast<float>(std::min(dc, dr)) + static_cast<float>(std::abs(dc - dr)) +
         0.01f * static_cast<float>(column) + 0.0001f * static_cast<float>(row);
}

bool isFinite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Whether the vertical line through (x, z) meets the box, given in the actor's frame.
bool verticalLineMeetsBox(const CActor& actor, const CBoundingBox3D& box, float x, float z) {
  const CMatrix& m = actor.getOrientationMatrix();
  // The line is turned into the actor's frame, where the box is aligned with the axes. The base
  // point borrows the actor's height, but any height would do, as the line runs endlessly both
  // ways.
  const CVector base = m.xformI2B(CVector(x, actor.getWorldPosition().y, z) - actor.getWorldPosition());
  const CVector up = m.xformI2B(CVector(0.0f, 1.0f, 0.0f));
  float low = -1e30f, high = 1e30f;
  const float origin[3] = {base.x, base.y, base.z};
  const float dir[3] = {up.x, up.y, up.z};
  const float mins[3] = {box.min.x, box.min.y, box.min.z};
  const float maxs[3] = {box.max.x, box.max.y, box.max.z};
  for (int axis = 0; axis < 3; ++axis) {
    // A line parallel to this pair of faces never crosses them: it lies between them along its
    // whole length or misses the box. The test also keeps the divisions below away from a zero
    // direction.
    if (std::fabs(dir[axis]) < 1e-6f) {
      if (origin[axis] < mins[axis] || origin[axis] > maxs[axis]) return false;
      continue;
    }
    float t0 = (mins[axis] - origin[axis]) / dir[axis];
    float t1 = (maxs[axis] - origin[axis]) / dir[axis];
    if (t0 > t1) std::swap(t0, t1);
    // low to high is the stretch of the line inside all the face pairs so far; once it is empty
    // the line misses the box. For an upright actor only the y axis narrows it, since x and z take
    // the parallel branch.
    low = std::max(low, t0);
    high = std::min(high, t1);
    if (low > high) return false;
  }
  return true;
}

}  // namespace

CObstacleAvoid::CObstacleAvoid() {
  std::memset(m_anCode, kCellUnvisited, sizeof m_anCode);
  std::memset(m_anSavedCode, kCellUnvisited, sizeof m_anSavedCode);
  std::fill(m_afHeight, m_afHeight + kCellCount, 0.0f);
  std::fill(m_afSavedHeight, m_afSavedHeight + kCellCount, 0.0f);
  std::fill(m_afCost, m_afCost + kCellCount, 1.0f);
  std::fill(m_anBlocker, m_anBlocker + kCellCount, static_cast<int16_t>(-1));
  emptyCache();
  // A solver that finds the table full still works: it only never trusts its cache.
  m_bCallbackRegistered = theNavMesh.addRuntimeDataChangedCallback(&CObstacleAvoid::navMeshChangedCallback, this);
}

CObstacleAvoid::~CObstacleAvoid() {
  // The registration carries a raw pointer to this solver as its context, so it must end before
  // the solver does.
  if (m_bCallbackRegistered) theNavMesh.removeRuntimeDataChangedCallback(&CObstacleAvoid::navMeshChangedCallback, this);
}

void CObstacleAvoid::navMeshChangedCallback(void* context) {
  CObstacleAvoid* solver = static_cast<CObstacleAvoid*>(context);
  solver->emptyCache();
  // A part switched off must not stay walkable in a map kept from before the change.
  solver->forgetWalkableMap();
}

void CObstacleAvoid::emptyCache() {
  for (SLookup& entry : m_aoCache) entry.bUsed = false;
}

void CObstacleAvoid::forgetWalkableMap() { m_bMapSaved = false; }

int CObstacleAvoid::getCacheEntryCount() const {
  int count = 0;
  for (const SLookup& entry : m_aoCache) count += entry.bUsed ? 1 : 0;
  return count;
}

// Null does not prove the cell free: cells blocked by floodFill for lack of mesh keep a blocker of
// -1, and an obstacle's handle may no longer give an actor.
CActor* CObstacleAvoid::getCellBlocker(int column, int row) const {
  const int obstacle = m_anBlocker[cellIndex(column, row)];
  return obstacle >= 0 ? m_aoObstacles[obstacle].hActor.ptr() : nullptr;
}

// The y is the cell's height in the walkable map. Cells the flood did not reach hold the grid
// height there, not a height found on the mesh.
CVector CObstacleAvoid::getCellCentre(int column, int row) const {
  const float size = getCellSize();
  return CVector(m_vecCorner.x + static_cast<float>(column) * size + m_fRadius, m_afHeight[cellIndex(column, row)],
                 m_vecCorner.z + static_cast<float>(row) * size + m_fRadius);
}

// floor, unlike a cast, sends a point just below the corner to -1 instead of 0, so it is refused.
// The range is tested on the floats, so a far point is turned away before the conversion to int.
// column and row are written only on success.
bool CObstacleAvoid::findCell(const CVector& point, int& column, int& row) const {
  if (!m_bPlaced || !isFinite(point)) return false;
  const float width = static_cast<float>(kGridSide) * getCellSize();
  const float c = std::floor(static_cast<float>(kGridSide) * (point.x - m_vecCorner.x) / width);
  const float r = std::floor(static_cast<float>(kGridSide) * (point.z - m_vecCorner.z) / width);
  if (c < kFirstUsable || c > kLastUsable || r < kFirstUsable || r > kLastUsable) return false;
  column = static_cast<int>(c);
  row = static_cast<int>(r);
  return true;
}

// The corner moves in whole cells, so a small move of the start keeps the same grid, and the start
// lands in the middle cell. With a radius of 0.5 and a cell size of 1, x = 3.7 gives world column
// 4 and a corner at -12.5; findCell then computes 16.2, which is column 16 of 32.
void CObstacleAvoid::setup(const CVector& centre) {
  const float size = getCellSize();
  const int column = static_cast<int>(std::floor((centre.x + m_fRadius) / size));
  const int row = static_cast<int>(std::floor((centre.z + m_fRadius) / size));
  if (!m_bPlaced || column != m_nOriginColumn || row != m_nOriginRow)
    std::memset(m_anCode, kCellUnvisited, sizeof m_anCode);
  m_bPlaced = true;
  m_nOriginColumn = column;
  m_nOriginRow = row;
  m_vecCorner = CVector(static_cast<float>(column - kGridSide / 2) * size - m_fRadius, centre.y,
                        static_cast<float>(row - kGridSide / 2) * size - m_fRadius);
  m_fGridHeight = centre.y;
}

// ---- The walkable map ----

bool CObstacleAvoid::lookUpHeight(int column, int row, float height, float& found) {
  const int worldColumn = m_nOriginColumn - kGridSide / 2 + column;
  const int worldRow = m_nOriginRow - kGridSide / 2 + row;
  // Each world cell has one possible entry, picked by the low five bits of its column and row. The
  // cells of one grid therefore never compete, while a cell 32 columns away replaces this one. The
  // mask also works for negative columns: -1 gives 31.
  SLookup& entry = m_aoCache[(worldColumn & (kGridSide - 1)) + kGridSide * (worldRow & (kGridSide - 1))];
  const bool bTrusted = m_bCallbackRegistered && m_poCacheMesh == gNavMesh;
  if (bTrusted && entry.bUsed && entry.nWorldColumn == worldColumn && entry.nWorldRow == worldRow &&
      entry.nComponent == m_nComponent && std::fabs(entry.fQueryHeight - height) <= kLookupHeightMatch) {
    found = entry.fHeight;
    return entry.bFound;
  }
  const CVector centre = getCellCentre(column, row);
  SNavPoly* poly = nullptr;
  CVector closest;
  const bool bFound = gNavMesh &&
                      gNavMesh->findClosestPoly(CVector(centre.x, height, centre.z), kLookupHorizontalTolerance,
                                                m_nComponent, &poly, &closest, m_nTerrainMask, false, nullptr,
                                                nullptr, 0.0f) &&
                      poly;
  // This must come before the entry is filled, or the fresh result would be thrown out with the
  // old ones.
  if (m_poCacheMesh != gNavMesh) {
    emptyCache();
    m_poCacheMesh = gNavMesh;
  }
  entry.bUsed = true;
  entry.nWorldColumn = worldColumn;
  entry.nWorldRow = worldRow;
  entry.nComponent = m_nComponent;
  entry.fQueryHeight = height;
  entry.bFound = bFound;
  // A failed look-up is cached as well, with the query height in place of a found one, so
  // unwalkable cells do not go back to the mesh each time.
  entry.fHeight = bFound ? closest.y : height;
  found = entry.fHeight;
  return bFound;
}

// Spreads breadth first from the start over side neighbours. Each cell is looked up at the height
// found for the cell it was reached from, so the map follows the ground up and down instead of
// testing a single level.
void CObstacleAvoid::floodFill(int startColumn, int startRow) {
  std::memset(m_anCode, kCellUnvisited, sizeof m_anCode);
  std::fill(m_afHeight, m_afHeight + kCellCount, m_fGridHeight);
  // Cells waiting in the queue carry their search height in m_afHeight and are marked in
  // sNodes' state so that none joins twice.
  for (SSearchNode& node : sNodes) node.nState = 0;
  int head = 0, tail = 0;
  const float ownerHeight = m_poOwner ? m_poOwner->getWorldPosition().y : m_fGridHeight;
  const int start = cellIndex(startColumn, startRow);
  m_afHeight[start] = ownerHeight;
  sNodes[start].nState = 1;
  // A cell joins the queue at most once, because its nState is set when it is added, so kCellCount
  // entries are enough and the indices need not wrap.
  sFloodQueue[tail++] = static_cast<int16_t>(start);
  while (head < tail) {
    const int cell = sFloodQueue[head++];
    // A cell can be blocked while it waits, by a neighbour whose look-up failed. It is then
    // neither looked up nor spread from, so blocking is final for every cell but the start.
    if (m_anCode[cell] == kCellBlocked) continue;
    const int column = cell % kGridSide, row = cell / kGridSide;
    float height = m_afHeight[cell];
    if (!lookUpHeight(column, row, height, height)) {
      // A failed look-up blocks the whole 3 by 3 block round the cell, even cells already found
      // walkable. This keeps a margin of one cell between the walkable map and ground without
      // mesh.
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          const int c = column + dc, r = row + dr;
          if (c >= 0 && c < kGridSide && r >= 0 && r < kGridSide) m_anCode[cellIndex(c, r)] = kCellBlocked;
        }
      continue;
    }
    m_anCode[cell] = kCellWalkable;
    m_afHeight[cell] = height;
    static const int kSideColumn[4] = {1, -1, 0, 0};
    static const int kSideRow[4] = {0, 0, 1, -1};
    for (int side = 0; side < 4; ++side) {
      const int c = column + kSideColumn[side], r = row + kSideRow[side];
      // The outermost ring is never queued, so it never becomes walkable; search depends on this
      // when it steps by index.
      if (c < 1 || c > kGridSide - 2 || r < 1 || r > kGridSide - 2) continue;
      const int next = cellIndex(c, r);
      if (m_anCode[next] != kCellUnvisited || sNodes[next].nState != 0) continue;
      sNodes[next].nState = 1;
      m_afHeight[next] = height;
      sFloodQueue[tail++] = static_cast<int16_t>(next);
    }
  }
  // The character stands where it stands, whatever the mesh says about its cell.
  if (m_anCode[start] != kCellWalkable) {
    m_anCode[start] = kCellWalkable;
    m_afHeight[start] = ownerHeight;
  }
}

void CObstacleAvoid::putObstaclesOnGrid(int startColumn, int startRow) {
  std::fill(m_afCost, m_afCost + kCellCount, 1.0f);
  std::fill(m_anBlocker, m_anBlocker + kCellCount, static_cast<int16_t>(-1));
  const bool bSamePlace = m_bMapSaved && m_nMapColumn == m_nOriginColumn && m_nMapRow == m_nOriginRow &&
                          std::fabs(m_fMapHeight - m_fGridHeight) <= kMaxGoalHeightStep &&
                          m_nMapComponent == m_nComponent && m_fMapRadius == m_fRadius && m_poMapMesh == gNavMesh;
  if (bSamePlace) {
    std::memcpy(m_anCode, m_anSavedCode, sizeof m_anCode);
    std::memcpy(m_afHeight, m_afSavedHeight, sizeof m_afHeight);
  } else {
    floodFill(startColumn, startRow);
    // Saved before blockObstacles runs, so the copy holds the mesh's answer alone. Obstacles move
    // between queries and are stamped afresh on the map each time.
    std::memcpy(m_anSavedCode, m_anCode, sizeof m_anCode);
    std::memcpy(m_afSavedHeight, m_afHeight, sizeof m_afHeight);
    m_bMapSaved = true;
    m_nMapColumn = m_nOriginColumn;
    m_nMapRow = m_nOriginRow;
    m_fMapHeight = m_fGridHeight;
    m_nMapComponent = m_nComponent;
    m_fMapRadius = m_fRadius;
    m_poMapMesh = gNavMesh;
  }
  blockObstacles();
}

void CObstacleAvoid::blockObstacles() {
  m_nObstacleCount = 0;
  const float width = static_cast<float>(kGridSide) * getCellSize();
  const CVector low(m_vecCorner.x, m_fGridHeight - kObstacleReachBelow, m_vecCorner.z);
  const CVector high(m_vecCorner.x + width, m_fGridHeight + kObstacleReachAbove, m_vecCorner.z + width);
  const CVector centre = (low + high) * 0.5f;
  // The radius of the sphere round the whole box. It also gathers actors beside the box;
  // blockObstacle clips their cells to the grid, but they still count towards kMaxObstacles.
  const float reach = (high - low).length() * 0.5f;
  const int count = gPortalSet.findActorsInVicinity(centre, reach, sGathered, kMaxObstacles + 1, kObstacleClasses,
                                                    0xFFFFFFFFu);
  for (int i = 0; i < count && m_nObstacleCount < kMaxObstacles; ++i) {
    CActor* actor = dynamic_cast<CActor*>(sGathered[i]);
    if (!actor || actor == m_poOwner) continue;
    // An obstacle is one in its own opinion and in the owner's.
    if (!actor->isAIObstacle(m_poOwner)) continue;
    if (m_poOwner && !m_poOwner->doIThinkThisIsAnAIObstacle(actor)) continue;
    SObstacle& obstacle = m_aoObstacles[m_nObstacleCount];
    obstacle.hActor = CEntityHandle<CActor>(actor);
    // Position and orientation are kept as they were at this query: getNextDestination compares
    // the actor with them to decide whether the detour still holds.
    obstacle.vecPosition = actor->getWorldPosition();
    obstacle.oOrientation = actor->getOrientation();
    obstacle.bCharacter = dynamic_cast<CCharacter*>(actor) != nullptr;
    blockObstacle(actor, m_nObstacleCount);
    ++m_nObstacleCount;
  }
}

void CObstacleAvoid::blockObstacle(CActor* actor, int obstacle) {
  CBoundingBox3D box = actor->getBoundingBox();
  // An inverted box marks nothing. Non-finite corners must stop here, because the casts from float
  // to int below need finite values.
  if (!isFinite(box.min) || !isFinite(box.max) || box.min.x > box.max.x || box.min.z > box.max.z) return;
  // Growing the box by the query's radius lets the character be treated as a point: only the cell
  // centre has to be tested against the grown box.
  box.expand(m_fRadius);
  const CMatrix& toWorld = actor->getOrientationMatrix();
  const CVector& position = actor->getWorldPosition();
  CBoundingBox3D world;
  world.setToEmpty();
  // This world box only narrows down the cells to visit. For a turned actor it is larger than the
  // box itself, so verticalLineMeetsBox still decides for each cell.
  for (int corner = 0; corner < 8; ++corner) world.add(position + toWorld.xformB2I(box.corner(corner)));
  const CVector boxCentre = position + toWorld.xformB2I((box.min + box.max) * 0.5f);
  const float diagonal = std::sqrt((box.max.x - box.min.x) * (box.max.x - box.min.x) +
                                   (box.max.z - box.min.z) * (box.max.z - box.min.z));
  const float size = getCellSize();
  // The clamping also handles an obstacle beside the grid: one wholly left of the corner gives a
  // last column below 0 and a first column of 0, so the loop does not run.
  const int firstColumn = std::max(0, static_cast<int>(std::floor((world.min.x - m_vecCorner.x) / size)));
  const int lastColumn = std::min(kGridSide - 1, static_cast<int>(std::floor((world.max.x - m_vecCorner.x) / size)));
  const int firstRow = std::max(0, static_cast<int>(std::floor((world.min.z - m_vecCorner.z) / size)));
  const int lastRow = std::min(kGridSide - 1, static_cast<int>(std::floor((world.max.z - m_vecCorner.z) / size)));
  for (int row = firstRow; row <= lastRow; ++row)
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const int cell = cellIndex(column, row);
      if (m_anCode[cell] != kCellWalkable && m_anCode[cell] != kCellBlocked) continue;
      // A cell the mesh blocked stays as it is, with no blocker and a cost of 1. One blocked by an
      // earlier obstacle is visited again: the later obstacle becomes its blocker, and the higher
      // cost is kept.
      if (m_anCode[cell] == kCellBlocked && m_anBlocker[cell] < 0) continue;
      const CVector at = getCellCentre(column, row);
      if (!verticalLineMeetsBox(*actor, box, at.x, at.z)) continue;
      m_anCode[cell] = kCellBlocked;
      m_anBlocker[cell] = static_cast<int16_t>(obstacle);
      const float dx = at.x - boxCentre.x, dz = at.z - boxCentre.z;
      const float d = std::sqrt(dx * dx + dz * dz);
      // The cost falls in a straight line from 4000 at the box's centre to 1000 at half its
      // diagonal. With a diagonal of 4, a cell 1 away from the centre costs 4000 - 6000 / 4 =
      // 2500.
      const float cost = diagonal > 0.0f ? limit(kObstacleCostCentre - 3000.0f * 2.0f * d / diagonal,
                                                 kObstacleCostRim, kObstacleCostCentre)
                                         : kObstacleCostCentre;
      if (cost > m_afCost[cell]) m_afCost[cell] = cost;
    }
}

// ---- Stepping a segment ----

bool CObstacleAvoid::nextVoxelOnLineSeg(int column, int row, const CVector& from, const CVector& to, int& nextColumn,
                                        int& nextRow, CVector& crossing) const {
  const float size = getCellSize();
  const float dx = to.x - from.x, dz = to.z - from.z;
  const float minX = m_vecCorner.x + static_cast<float>(column) * size;
  const float minZ = m_vecCorner.z + static_cast<float>(row) * size;
  // tx and tz say how far along the segment, from 0 to 1, the next border lies in each direction;
  // 1e30 marks a direction without movement. In a cell from 0 to 1 on both axes, going from (0.5,
  // 0.5) to (2.5, 1.0) gives tx = 0.25 and tz = 1, so the column changes first.
  float tx = 1e30f, tz = 1e30f;
  if (dx > 0.0f) tx = (minX + size - from.x) / dx;
  if (dx < 0.0f) tx = (minX - from.x) / dx;
  if (dz > 0.0f) tz = (minZ + size - from.z) / dz;
  if (dz < 0.0f) tz = (minZ - from.z) / dz;
  const float t = std::min(tx, tz);
  // At 1 or more the segment ends inside this cell. The negated form also stops on a t that is not
  // a number, and a segment without length stops here because both values are still 1e30.
  if (!(t < 1.0f)) return false;
  nextColumn = column;
  nextRow = row;
  // Through a corner both change: the step is diagonal.
  if (tx <= tz) nextColumn += dx > 0.0f ? 1 : -1;
  if (tz <= tx) nextRow += dz > 0.0f ? 1 : -1;
  // A start already past the border gives a negative t; the crossing is then the start itself.
  const float clamped = std::max(0.0f, t);
  crossing = from + (to - from) * clamped;
  return true;
}

// ---- The search ----

int CObstacleAvoid::search(int startColumn, int startRow, int goalColumn, int goalRow,
                           const SObstacleAvoidInput& input, SObstacleAvoidOutput& output) {
  // Set before the outcome is known: getNextDestination uses it to tell a search that found no way
  // from no search at all.
  m_bSearched = true;
  m_bChainFound = false;
  m_nChainCount = 0;
  const int goal = cellIndex(goalColumn, goalRow);
  const float goalRadiusSq = input.fGoalRadius * input.fGoalRadius;
  for (int cell = 0; cell < kCellCount; ++cell) {
    SSearchNode& node = sNodes[cell];
    const int column = cell % kGridSide, row = cell / kGridSide;
    node.nCell = static_cast<int16_t>(cell);
    node.nHeapIndex = -1;
    node.nParent = -1;
    node.fG = node.fF = node.fH = 0.0f;
    // Cells the flood never reached are unusable, since no height was looked up for them. Blocked
    // cells stay free here and are refused by their code when a neighbour tries to open them.
    node.nState = isUsable(column, row) && m_anCode[cell] != kCellUnvisited ? eNodeFree : eNodeUnusable;
    const CVector centre = getCellCentre(column, row);
    const float dx = centre.x - m_vecGoal.x, dz = centre.z - m_vecGoal.z;
    node.nGoalFlag = cell == goal ? 2 : (dx * dx + dz * dz <= goalRadiusSq ? 1 : 0);
  }
  SNodeOrder order;
  int open = 0;
  const int start = cellIndex(startColumn, startRow);
  sNodes[start].fH = heuristic(startColumn, startRow, goalColumn, goalRow);
  sNodes[start].fF = sNodes[start].fH;
  // The start is opened without looking at its code, so a character standing within an obstacle's
  // grown box can still find a way out.
  sNodes[start].nState = eNodeOpen;
  slotHeapPush(sOpenList, open, static_cast<int16_t>(start), order);
  int end = -1, fallback = -1;
  while (open > 0) {
    const int cell = slotHeapPop(sOpenList, open, order);
    SSearchNode& node = sNodes[cell];
    node.nHeapIndex = -1;
    // Tested when the goal is taken from the heap, not when it is first opened, so a cheaper way
    // found in the meantime still counts.
    if (node.nGoalFlag == 2) {
      end = cell;
      break;
    }
    // Remembers the closed cell within the goal radius that has the smallest estimate. It is used
    // only when the open list runs dry without reaching the goal.
    if (node.nGoalFlag == 1 && (fallback < 0 || node.fH < sNodes[fallback].fH)) fallback = cell;
    node.nState = eNodeClosed;
    for (int n = 0; n < 8; ++n) {
      // The step could run over the end of a row only from the outermost columns. floodFill never
      // makes those walkable, so no cell opened here lies in them.
      const int next = cell + kOffset[n];
      if (next < 0 || next >= kCellCount) continue;
      SSearchNode& neighbour = sNodes[next];
      if (neighbour.nState == eNodeUnusable || neighbour.nState == eNodeClosed) continue;
      if (m_anCode[next] == kCellBlocked) continue;
      if (std::fabs(m_afHeight[next] - m_afHeight[cell]) > kMaxStepHeight) continue;
      // The price is that of the cell entered. Blocked cells were skipped above, so a cost above 1
      // can be met only on a goal cell that solve reopened under an obstacle.
      const float step = (n < 4 ? 1.0f : kSqrt2) * m_afCost[next];
      const float g = node.fG + step;
      if (neighbour.nState == eNodeFree) {
        neighbour.fG = g;
        neighbour.fH = heuristic(next % kGridSide, next / kGridSide, goalColumn, goalRow);
        neighbour.fF = g + neighbour.fH;
        neighbour.nParent = static_cast<int16_t>(cell);
        neighbour.nState = eNodeOpen;
        slotHeapPush(sOpenList, open, static_cast<int16_t>(next), order);
      } else if (g < neighbour.fG) {
        neighbour.fG = g;
        neighbour.fF = g + neighbour.fH;
        neighbour.nParent = static_cast<int16_t>(cell);
        // fF has just fallen, so the node can only move towards the top; the heap needs no sifting
        // the other way.
        slotHeapMoveUp(sOpenList, neighbour.nHeapIndex, order);
      }
    }
  }
  if (end < 0) end = fallback;
  if (end < 0) {
    output.nState = eState_NoSolution;
    return eState_NoSolution;
  }
  // The chain, start first.
  int count = 0;
  // Follows the parents back from the end; the start's parent of -1 ends the walk.
  for (int cell = end; cell >= 0; cell = sNodes[cell].nParent) m_anChain[count++] = static_cast<int16_t>(cell);
  std::reverse(m_anChain, m_anChain + count);
  m_nChainCount = count;
  m_bChainFound = true;
  m_fChainEndCost = sNodes[end].fG;
  output.nState = eState_DetourWritten;
  return eState_DetourWritten;
}

// A chain longer than the path's array keeps the cells nearest the start. Its first point becomes
// the centre of the start's cell, not the exact start.
void CObstacleAvoid::writeChain(SNavMeshPathQuery& path) const {
  const int count = std::min(m_nChainCount, kNavMaxPathPoints);
  for (int i = 0; i < count; ++i) {
    const int cell = m_anChain[i];
    const int column = cell % kGridSide, row = cell / kGridSide;
    path.m_avecPath[i] = getCellCentre(column, row);
  }
  path.m_nPathCount = count;
}

// ---- The query ----

void CObstacleAvoid::solve(const SObstacleAvoidInput& input, SObstacleAvoidOutput& output) {
  output.reset();
  // A detour is reused only from the query that found it.
  m_bSearched = false;
  m_bChainFound = false;
  m_nChainCount = 0;
  SNavMeshPathQuery* path = input.poPath;
  // The negated comparison refuses a radius that is not a number as well as zero and negative
  // ones; the infinite case needs the test that follows.
  if (!path || path->m_nPathCount < 1 || path->m_nPathCount > kNavMaxPathPoints || !(input.fRadius > 0.0f) ||
      !std::isfinite(input.fRadius) || !isFinite(path->m_avecPath[0])) {
    output.nState = eState_NoSolution;
    return;
  }
  m_poOwner = input.poOwner;
  // The corner and the cell centres are computed from the radius, so a grid placed with another
  // one no longer fits, even at the same origin column and row.
  if (m_fRadius != input.fRadius) m_bPlaced = false;
  m_fRadius = input.fRadius;
  m_nTerrainMask = path->m_oPlacement.m_nTerrainMask;
  // Stays -1 without an owner, without a mesh or when no polygon is found near the owner.
  // Otherwise the cell look-ups ask for the part of the mesh the owner stands on.
  m_nComponent = -1;
  if (m_poOwner && gNavMesh) {
    SNavPoly* poly = nullptr;
    gNavMesh->findClosestPoly(m_poOwner->getWorldPosition(), 20.0f, -1, &poly, nullptr, m_nTerrainMask, false,
                              nullptr, nullptr, 0.0f);
    if (poly) m_nComponent = poly->m_nComponent;
  }
  const CVector start = path->m_avecPath[0];
  const int pointCount = path->m_nPathCount;
  const int pointAfterStart = pointCount >= 2 ? 1 : 0;

  setup(start);
  int startColumn = 0, startRow = 0;
  if (!findCell(start, startColumn, startRow)) {
    output.nState = eState_NoSolution;
    return;
  }
  putObstaclesOnGrid(startColumn, startRow);

  // The goal: the last point before the path leaves the grid, climbs away from its cell or
  // from the start.
  int goalIndex = 0;
  for (int i = 1; i < pointCount; ++i) {
    const CVector& point = path->m_avecPath[i];
    int column = 0, row = 0;
    // The scan stops at the first point that fails, so a path that leaves the grid and comes back
    // later does not get a goal beyond the gap.
    if (!isFinite(point) || std::fabs(point.y - start.y) > kMaxGoalHeightStep || !findCell(point, column, row)) break;
    if (std::fabs(point.y - m_afHeight[cellIndex(column, row)]) > kMaxGoalHeightStep) break;
    goalIndex = i;
  }
  m_vecGoal = path->m_avecPath[goalIndex];
  int goalColumn = 0, goalRow = 0;
  if (!findCell(m_vecGoal, goalColumn, goalRow)) {
    output.nState = eState_NoSolution;
    return;
  }
  m_nGoalCell = cellIndex(goalColumn, goalRow);
  // Reopened so that the search may end on a covered goal. The obstacle's cost stays on the cell,
  // and getNextDestination later reads it back as a costly end.
  if (m_anCode[m_nGoalCell] == kCellBlocked) m_anCode[m_nGoalCell] = kCellWalkable;
  // Also taken when no later point qualified: goalIndex is then still 0 and the goal is the start
  // itself. A path of one point answers with that point.
  if (m_nGoalCell == cellIndex(startColumn, startRow)) {
    output.nState = eState_NoDetour;
    output.vecDestination = path->m_avecPath[pointAfterStart];
    return;
  }

  // The straight segments first: an unobstructed path costs no search.
  bool bClear = true;
  for (int i = 0; i < goalIndex && bClear; ++i) {
    const CVector& from = path->m_avecPath[i];
    const CVector& to = path->m_avecPath[i + 1];
    int column = 0, row = 0;
    if (!findCell(from, column, row)) break;
    if (m_anCode[cellIndex(column, row)] != kCellWalkable) bClear = false;
    // A segment inside the usable cells crosses at most 2 x 28 cell borders.
    for (int steps = 0; bClear && steps < 2 * kGridSide; ++steps) {
      int nextColumn = 0, nextRow = 0;
      CVector crossing;
      if (!nextVoxelOnLineSeg(column, row, from, to, nextColumn, nextRow, crossing)) break;
      column = nextColumn;
      row = nextRow;
      if (!isUsable(column, row) || m_anCode[cellIndex(column, row)] != kCellWalkable) bClear = false;
    }
  }
  // The path keeps its own points here; only a detour that was found overwrites them.
  if (bClear) {
    output.nState = eState_NoDetour;
    output.vecDestination = path->m_avecPath[pointAfterStart];
    return;
  }
  if (search(startColumn, startRow, goalColumn, goalRow, input, output) == eState_NoSolution) return;
  if (m_nChainCount > kNavMaxPathPoints)
    REDTEXT("AI", "CObstacleAvoid::solve - a detour of %d cells was cut to the path's %d points\n", m_nChainCount,
            kNavMaxPathPoints);
  writeChain(*path);
  output.nState = eState_DetourWritten;
  output.vecDestination = path->m_avecPath[path->m_nPathCount >= 2 ? 1 : 0];
}

// True means the last search still answers, with a next point or, when it found no way, with
// eState_NoSolution. False means it no longer does: something moved, the owner left the grid or
// the chain is used up. On the goal's cell false still comes with a destination, the goal itself.
bool CObstacleAvoid::getNextDestination(SObstacleAvoidOutput& output) {
  output.nState = eState_NoSolution;
  if (!m_bSearched) return false;
  if (!m_bChainFound) return true;
  if (!m_poOwner || m_nChainCount < 1) return false;
  const CVector owner = m_poOwner->getWorldPosition();
  for (int i = 0; i < m_nObstacleCount; ++i) {
    const SObstacle& obstacle = m_aoObstacles[i];
    CActor* actor = obstacle.hActor.ptr();
    // An obstacle whose handle gives no actor, or one more than 16 units from the owner, cannot
    // invalidate the detour, wherever it has gone since.
    if (!actor || actor->getWorldPosition().distanceSqTo(owner) > kWatchRadiusSq) continue;
    const CVector moved = actor->getWorldPosition() - obstacle.vecPosition;
    if (std::fabs(moved.x) > kWatchMove || std::fabs(moved.y) > kWatchMove || std::fabs(moved.z) > kWatchMove)
      return false;
    if (obstacle.bCharacter) continue;
    const CEulerAngles& now = actor->getOrientation();
    // wrapPi keeps a small turn across the half circle small: headings of 3.13 and -3.13 differ by
    // 6.26, which wraps to about 0.02 and passes.
    if (std::fabs(wrapPi(now.pitch - obstacle.oOrientation.pitch)) > kWatchTurn ||
        std::fabs(wrapPi(now.heading - obstacle.oOrientation.heading)) > kWatchTurn ||
        std::fabs(wrapPi(now.bank - obstacle.oOrientation.bank)) > kWatchTurn)
      return false;
  }
  int column = 0, row = 0;
  if (!findCell(owner, column, row)) return false;
  const int cell = cellIndex(column, row);
  if (cell == m_nGoalCell) {
    output.nState = eState_NoDetour;
    output.vecDestination = m_vecGoal;
    return false;
  }
  const int end = m_anChain[m_nChainCount - 1];
  // The end need not be the goal's cell: it may be the nearby cell the search fell back on. Once
  // there, no next cell is left to steer to.
  if (cell == end) return false;
  // The next cell of the chain after the owner's (after the nearest one when the owner has
  // strayed from it): steering straight at the chain's end would cut back through what the
  // detour goes round.
  int at = -1;
  float bestSq = 1e30f;
  for (int i = 0; i < m_nChainCount; ++i) {
    if (m_anChain[i] == cell) {
      at = i;
      break;
    }
    const float distanceSq = getCellCentre(m_anChain[i] % kGridSide, m_anChain[i] / kGridSide).distanceSqTo(owner);
    if (distanceSq < bestSq) {
      bestSq = distanceSq;
      at = i;
    }
  }
  // With five cells and the owner on the third, at is 2 and the fourth cell is next. The clamp
  // serves an owner who has strayed and is nearest to the last cell: that cell is then the target.
  const int next = m_anChain[at + 1 < m_nChainCount ? at + 1 : m_nChainCount - 1];
  output.vecDestination = next == m_nGoalCell ? m_vecGoal : getCellCentre(next % kGridSide, next / kGridSide);
  // An open cell costs 1 to 1.41 to enter and a covered one at least 1000, so a total this high
  // points to a chain that ends on a goal cell under an obstacle.
  output.nState = m_fChainEndCost >= kObstacleCostRim ? eState_CostlyEnd : eState_NoDetour;
  return true;
}

void CObstacleAvoid::addDebugToDisplayList() const {
  if (!m_bPlaced) return;
  for (int row = 0; row < kGridSide; ++row)
    for (int column = 0; column < kGridSide; ++column) {
      const uint8_t code = m_anCode[cellIndex(column, row)];
      if (code == kCellUnvisited) continue;
      const uint32_t colour = code == kCellWalkable ? 0x4000ff00u : 0x40ff0000u;
      gEd.queueSphere(getCellCentre(column, row), 0.25f * m_fRadius, 4, colour, 1, "ObstacleAvoid");
    }
  // Starts at 1 because each line joins a cell to the one before it; an empty chain or one of a
  // single cell draws nothing.
  for (int i = 1; i < m_nChainCount; ++i) {
    const int a = m_anChain[i - 1], b = m_anChain[i];
    gEd.queueLine(getCellCentre(a % kGridSide, a / kGridSide), getCellCentre(b % kGridSide, b / kGridSide),
                  0xffffff00u, 1, "ObstacleAvoid");
  }
}
