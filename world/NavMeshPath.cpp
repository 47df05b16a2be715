// Path finding on the navigation mesh: both ends placed by the closest-poly search, an A*
// search over the polys from the goal back to the start, then the poly chain pulled tight
// through its portals, in the ground plane and in height, and the near part of the path
// relaxed away from the outer edges of the mesh.
#include "world/NavMeshPathQuery.h"

#include <cmath>

// A solve places both ends on polys, settles the cases that need no search, then runs A* backwards
// so that the parent links lead from the start to the goal. That chain becomes portals, the
// portals become slots, and the slots that bend become the path points, which are finally relaxed
// when a radius is set. The precomputed method swaps the search for stored next-hop links but
// feeds the same builders. Results travel in the query, while costs, parents and list states sit
// in the polys and the open list in the mesh, so a mesh can serve one search at a time.
float SNavMeshPathQuery::defaultDesiredRadius = 4.0f;
float SNavMeshPathQuery::defaultMinimumRadius = 2.0f;
float fineStep = 2.0f;
int spIterations = 10;

namespace {

// A chain of k polys has k - 1 portals plus its two ends, so k + 1 slots: 65 for a full chain of
// 64.
const int kNavPathSlots = kNavMaxPathPoints + 1;
// Relaxation covers the first 40 feet of a path, in at most 20 samples.
const int kNavRelaxSamples = 20;
// Slot kinds of the path builders.
enum { eNavSlotCrossing = 0, eNavSlotGroundCorner = 1, eNavSlotFixed = 2 };

float navDistanceXZ(const CVector& a, const CVector& b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  return sqrtf(dx * dx + dz * dz);
}

// Which side of the ray from the apex through p the point q lies (x-z cross product).
float navSide(const CVector& apex, const CVector& p, const CVector& q) {
  // The sign tells the side and zero means in line. With the apex at (0, 0) and p at x 0, z 1, a q
  // at x 1, z 0 gives -1 and a q at x -1, z 0 gives +1. The funnel relies on this: its right side
  // is on the negative side of its left one.
  return (apex.z - p.z) * (q.x - apex.x) + (p.x - apex.x) * (q.z - apex.z);
}

// The nearest point of an edge to p in x-z: the projection clamped to the ends, the
// midpoint for an edge with (almost) no x-z length.
CVector navNearestOnEdgeXZ(const STerminalEdge& edge, const CVector& p) {
  const CVector& a = edge.m_vecStart;
  const CVector& b = edge.m_vecEnd;
  const float ex = b.x - a.x, ez = b.z - a.z;
  const float lengthSq = ex * ex + ez * ez;
  // A nearly vertical edge has no usable direction in x-z, and the division below would blow up.
  if (lengthSq < 0.00001f) return (a + b) * 0.5f;
  // For an edge from x 0 to x 10 along z 0, a point at x 4 gives 40 / 100 = 0.4, and one at x 13
  // gives 1.3, which is clamped to the end. The height of the result is interpolated with the same
  // t.
  float t = (ex * (p.x - a.x) + ez * (p.z - a.z)) / lengthSq;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  return a + (b - a) * t;
}

// The entry parameter of the edge a -> b into [lo, hi] along one axis: -1 when a lies in
// it, false when the edge never reaches it.
bool navEntryParameter(float a, float b, float lo, float hi, float* t) {
  // The -1 loses against every real entry parameter, so the caller can take the larger of two axes
  // as the moment of entry.
  if (a >= lo && a <= hi) {
    *t = -1.0f;
    return true;
  }
  // From a = 2 to b = 12 with the range [4, 9] the bound is 4 and t = 2 / 10 = 0.2. The test below
  // rejects edges that stay on one side, which also guarantees that b differs from a in the
  // division.
  const float bound = a < lo ? lo : hi;
  if ((a < lo && b < lo) || (a > hi && b > hi)) return false;
  *t = (bound - a) / (b - a);
  return true;
}

}  // namespace

// Only the counts are zeroed; the path, poly, portal and forbidden arrays keep what they held, so
// entries beyond a count mean nothing. The target slot of -1 is refused by the precomputed method
// until the caller picks one.
void SNavMeshPathQuery::setDefaults() {
  m_nMethod = 0;
  m_bStatusOnly = false;
  m_vecStart = CVector(0.0f, 0.0f, 0.0f);
  m_vecGoal = CVector(0.0f, 0.0f, 0.0f);
  m_oPlacement = SFindClosestPolyInfo();
  m_fDesiredRadius = defaultDesiredRadius;
  m_fMinimumRadius = defaultMinimumRadius;
  m_fMaxDistance = kNavUnreachable;
  m_nTargetSlot = -1;
  m_nForbiddenCount = 0;
  m_eStatus = eSolveNoSolution;
  m_nPathCount = 0;
  m_nPolyCount = 0;
  m_vecProjectedStart = CVector(0.0f, 0.0f, 0.0f);
  m_vecProjectedGoal = CVector(0.0f, 0.0f, 0.0f);
}

float SNavMeshPathQuery::computePathLength() const {
  float length = 0.0f;
  for (int i = 1; i < m_nPathCount; ++i) length += distance(m_avecPath[i - 1], m_avecPath[i]);
  return length;
}

// Nonzero means that a belongs below b, which makes the open list a heap with the smallest
// estimate on top. Equal estimates give 0 and are not swapped.
int CNavMesh::compFuncAStar(SNavObject* a, SNavObject* b) { return a->m_fEstimate > b->m_fEstimate; }

// ---- The open list ---------------------------------------------------------------------------

void CNavMesh::openListPush(SNavPoly* poly) {
  // The heap starts at slot 1, so the parent of slot i is i / 2 and its children are 2i and 2i +
  // 1. Each poly remembers its slot, which lets runSearch move it after a cost drop without
  // looking for it.
  const int slot = ++m_nOpenListCount;
  m_apoOpenList[slot] = poly;
  poly->m_nHeapIndex = slot;
  openListMoveUp(poly);
}

// Moves towards the top only, so it repairs the heap after a push or a lowered estimate, not after
// a raised one. A poly in slot 5 is compared with slot 2, then with slot 1.
void CNavMesh::openListMoveUp(SNavPoly* poly) {
  int slot = poly->m_nHeapIndex;
  while (slot > 1 && m_pfnOpenListOrder(m_apoOpenList[slot / 2], poly)) {
    SNavPoly* parent = m_apoOpenList[slot / 2];
    m_apoOpenList[slot] = parent;
    parent->m_nHeapIndex = slot;
    slot /= 2;
    m_apoOpenList[slot] = poly;
    poly->m_nHeapIndex = slot;
  }
}

SNavPoly* CNavMesh::openListPop() {
  // The list must not be empty; runSearch checks the count before each call.
  SNavPoly* top = m_apoOpenList[1];
  SNavPoly* last = m_apoOpenList[m_nOpenListCount];
  // The last entry fills the hole at the top and then sinks to its place. If it is also the only
  // entry, the loop does not run and the index is still reset to -1 at the end.
  m_apoOpenList[1] = last;
  last->m_nHeapIndex = 1;
  --m_nOpenListCount;
  int slot = 1;
  while (slot * 2 <= m_nOpenListCount) {
    int child = slot * 2;
    // Takes the child with the smaller estimate, as it will become the parent of the other one.
    if (child + 1 <= m_nOpenListCount && m_pfnOpenListOrder(m_apoOpenList[child], m_apoOpenList[child + 1])) ++child;
    if (!m_pfnOpenListOrder(m_apoOpenList[slot], m_apoOpenList[child])) break;
    SNavPoly* moved = m_apoOpenList[child];
    m_apoOpenList[child] = m_apoOpenList[slot];
    m_apoOpenList[child]->m_nHeapIndex = child;
    m_apoOpenList[slot] = moved;
    moved->m_nHeapIndex = slot;
    slot = child;
  }
  top->m_nHeapIndex = -1;
  return top;
}

// ---- Solving ----------------------------------------------------------------------------------

void CNavMesh::solve(SNavMeshPathQuery* query) {
  if (query->m_nMethod == 0) solvePolys(query);
  else if (query->m_nMethod == 1) solvePolysPrecomputed(query);
  else query->m_eStatus = eSolveNoSolution;
}

// Both ends go through the query's single placement object, so each round wipes the result of the
// one before. All outputs are written even when an end is not found, with a null poly, so a caller
// can tell from the polys which end failed.
bool CNavMesh::placeEnds(SNavMeshPathQuery* query, SNavPoly** start, SNavPoly** goal, bool* startOff, bool* goalOff) {
  SFindClosestPolyInfo& placement = query->m_oPlacement;
  const CVector* ends[2] = {&query->m_vecStart, &query->m_vecGoal};
  SNavPoly** polys[2] = {start, goal};
  bool* off[2] = {startOff, goalOff};
  CVector* projected[2] = {&query->m_vecProjectedStart, &query->m_vecProjectedGoal};
  for (int i = 0; i < 2; ++i) {
    placement.resetResult();
    placement.m_vecPoint = *ends[i];
    const bool bFound = m_poSearchList != nullptr && findClosestPolyFast(placement, m_poSearchList);
    *polys[i] = bFound ? placement.m_poPoly : nullptr;
    *projected[i] = placement.m_vecClosestPoint;
    *off[i] = placement.m_fHorizontalDistance > 0.0f;
  }
  return *start && *goal;
}

void CNavMesh::solvePolys(SNavMeshPathQuery* query) {
  query->m_nPathCount = 0;
  query->m_nPolyCount = 0;
  SNavPoly* start = nullptr;
  SNavPoly* goal = nullptr;
  bool bStartOff = false, bGoalOff = false;
  // The goal is placed last, so the placement still holds its horizontal distance.
  placeEnds(query, &start, &goal, &bStartOff, &bGoalOff);
  const float goalDistance = query->m_oPlacement.m_fHorizontalDistance;
  // A found start stays in the results as a chain of one poly on the early exits below, and also
  // after a status-only search.
  if (start) {
    query->m_apoPolys[0] = start;
    query->m_nPolyCount = 1;
  }
  if (!start || !goal) {
    query->m_eStatus = !start && !goal ? eSolveNoStartNoGoal : !start ? eSolveNoStart : eSolveNoGoal;
    return;
  }
  // With both ends beside the mesh, a detour over it is pointless if they are close together. A
  // goal 5 feet off the mesh allows a direct line up to 10 feet long. The test comes before the
  // component check, so such a line may also join two components.
  if (bStartOff && bGoalOff) {
    const float dx = query->m_vecGoal.x - query->m_vecStart.x, dz = query->m_vecGoal.z - query->m_vecStart.z;
    if (dx * dx + dz * dz < (2.0f * goalDistance) * (2.0f * goalDistance)) {
      query->m_avecPath[0] = query->m_vecStart;
      query->m_avecPath[1] = query->m_vecGoal;
      query->m_nPathCount = 2;
      query->m_eStatus = eSolveOk;
      return;
    }
  }
  // Inside one poly a bare path needs no search, just the ends and, where an end is off the mesh,
  // its projected point: two to four points. With a radius the query goes on, because the path
  // must still be relaxed.
  if (query->m_fDesiredRadius == 0.0f && start == goal) {
    int n = 0;
    query->m_avecPath[n++] = query->m_vecStart;
    if (bStartOff) query->m_avecPath[n++] = query->m_vecProjectedStart;
    if (bGoalOff) query->m_avecPath[n++] = query->m_vecProjectedGoal;
    query->m_avecPath[n++] = query->m_vecGoal;
    query->m_nPathCount = n;
    query->m_eStatus = eSolveOk;
    return;
  }
  if (start->m_nComponent != goal->m_nComponent) {
    query->m_eStatus = eSolveDifferentComponents;
    return;
  }
  // The last argument does more than switch on the forbidden list: it also selects another cost
  // formula in runSearch.
  runSearch(query, start, goal, query->m_nForbiddenCount > 0);
}

// Expects ends that are already placed, with the projected points set in the query. The search
// reads those points and does not compute them.
void CNavMesh::solvePolysMainLoopWithForbiddenTransition(SNavMeshPathQuery* query, SNavPoly* start, SNavPoly* goal) {
  runSearch(query, start, goal, true);
}

void CNavMesh::runSearch(SNavMeshPathQuery* query, SNavPoly* start, SNavPoly* goal, bool forbidden) {
  // The states are 0 for not reached, 1 for open and 2 for closed. Resetting them is enough
  // between searches, since cost, estimate and parent are written when a poly enters the open
  // list.
  for (int i = 0; i < m_nPolyCount; ++i) m_aoPolys[i].m_nListState = 0;
  m_nOpenListCount = 0;
  m_pfnOpenListOrder = compFuncAStar;
  const int mask = query->m_oPlacement.m_nTerrainMask;
  int forbiddenCount = query->m_nForbiddenCount;
  // The count is set by the caller; clamping it keeps the scan below inside the fixed array.
  if (forbiddenCount < 0) forbiddenCount = 0;
  if (forbiddenCount > kNavMaxForbiddenTransitions) forbiddenCount = kNavMaxForbiddenTransitions;
  goal->m_fCostSoFar = 0.0f;
  goal->m_fHeuristic = distance(query->m_vecStart, query->m_vecGoal);
  goal->m_fEstimate = goal->m_fCostSoFar + goal->m_fHeuristic;
  goal->m_poParent = nullptr;
  openListPush(goal);
  goal->m_nListState = 1;
  query->m_eStatus = eSolveNoSolution;
  while (m_nOpenListCount > 0) {
    SNavPoly* p = openListPop();
    // The search ends when the start is taken off the list, not when it is first reached, so a
    // cheaper link found in between can still replace its parent.
    if (p == start) {
      query->m_eStatus = eSolveOk;
      break;
    }
    p->m_nListState = 2;
    // Steps are measured between poly centres, except at the two ends, where the projected points
    // stand in. Otherwise an end far from the centre of a large poly would distort the choice of
    // route.
    const CVector& refP = p == goal ? query->m_vecProjectedGoal : p->m_vecCentre;
    const SNavPartInfo& partP = m_aoParts[p->m_nPart];
    for (int k = 0; k < p->m_nVertexCount; ++k) {
      SNavPoly* n = p->m_apoNeighbours[k];
      // A null neighbour is an outer edge of the mesh. Closed polys are not reopened, so their
      // cost is final once they are taken off the list.
      if (!n || n->m_nListState == 2) continue;
      const SNavPartInfo& partN = m_aoParts[n->m_nPart];
      // Tested on the poly about to be entered. The goal poly starts out on the list and does not
      // pass through this check.
      if (!partN.m_bEnabled || (partN.m_nTerrainType & mask) == 0) continue;
      // The search runs backwards: stepping from n into p is the move n -> p of the route.
      bool bForbidden = false;
      for (int f = 0; forbidden && f < forbiddenCount && !bForbidden; ++f)
        bForbidden = query->m_aoForbidden[f].m_nFromPart == n->m_nPart && query->m_aoForbidden[f].m_nToPart == p->m_nPart;
      if (bForbidden) continue;
      const CVector& refN = n == start ? query->m_vecProjectedStart : n->m_vecCentre;
      const float length = distance(refP, refN);
      // With forbidden transitions the step is charged at the rate of n alone, otherwise at the
      // mean of both parts. A 10 foot step between multipliers 1 (p) and 3 (n) costs 30 in the
      // first case and 20 in the second.
      const float step = forbidden ? length * partN.m_fCostMultiplier
                                   : length * (partP.m_fCostMultiplier + partN.m_fCostMultiplier) * 0.5f;
      const float cost = p->m_fCostSoFar + step;
      if (n->m_nListState == 0) {
        n->m_fCostSoFar = cost;
        n->m_fHeuristic = distance(refN, query->m_vecStart);
        n->m_fEstimate = cost + n->m_fHeuristic;
        n->m_poParent = p;
        openListPush(n);
        n->m_nListState = 1;
      } else if (cost < n->m_fCostSoFar) {
        // The heuristic depends on n alone and stays as it is. The estimate can only have dropped
        // here, so moving the poly up is enough to restore the heap.
        n->m_fCostSoFar = cost;
        n->m_fEstimate = cost + n->m_fHeuristic;
        n->m_poParent = p;
        openListMoveUp(n);
      }
    }
  }
  // A status-only query stops before the chain is read out, so it reports no path points.
  if (query->m_eStatus != eSolveOk || query->m_bStatusOnly) return;
  int count = 0;
  // Parents point towards the goal, so following them from the start gives the polys in travel
  // order with no reversal.
  for (SNavPoly* poly = start; poly && count < kNavMaxPathPoints; poly = poly->m_poParent) {
    query->m_apoPolys[count++] = poly;
    if (poly == goal) break;
  }
  query->m_nPolyCount = count;
  buildShortestPathIterative(query);
}

void CNavMesh::solvePolysPrecomputed(SNavMeshPathQuery* query) {
  query->m_nPathCount = 0;
  query->m_nPolyCount = 0;
  SFindClosestPolyInfo& placement = query->m_oPlacement;
  placement.resetResult();
  placement.m_vecPoint = query->m_vecStart;
  SNavPoly* start = m_poSearchList && findClosestPolyFast(placement, m_poSearchList) ? placement.m_poPoly : nullptr;
  query->m_vecProjectedStart = placement.m_vecClosestPoint;
  if (!start) {
    query->m_eStatus = eSolveNoStart;
    return;
  }
  const int s = query->m_nTargetSlot;
  // The order matters: the slot is range-checked before it is used as an index. After that the
  // component must have a target in the slot and this poly must be able to reach it.
  if (s < 0 || s >= kNavTargetSlots || m_aoComponents[start->m_nComponent].m_avecTargets[s] == kUnusedSlot ||
      start->m_afPrecomputedDistance[s] == kNavUnreachable) {
    query->m_eStatus = eSolveTargetUnavailable;
    return;
  }
  // Replaces any goal the caller has set. The target is then placed like an ordinary goal, since
  // the builders need its projected point.
  query->m_vecGoal = m_aoComponents[start->m_nComponent].m_avecTargets[s];
  placement.resetResult();
  placement.m_vecPoint = query->m_vecGoal;
  SNavPoly* goal = findClosestPolyFast(placement, m_poSearchList) ? placement.m_poPoly : nullptr;
  query->m_vecProjectedGoal = placement.m_vecClosestPoint;
  if (!goal) {
    query->m_eStatus = eSolveNoGoal;
    return;
  }
  query->m_apoPolys[0] = start;
  query->m_nPolyCount = 1;
  // Without a next hop the walk already ends in the start poly, so a straight line to the target
  // is the answer.
  if (!start->m_apoPrecomputedNext[s]) {
    query->m_avecPath[0] = query->m_vecStart;
    query->m_avecPath[1] = query->m_vecGoal;
    query->m_nPathCount = 2;
    query->m_eStatus = eSolveOk;
    return;
  }
  SNavPoly* hop = nullptr;
  float best = kNavUnreachable;
  for (int k = 0; k < start->m_nVertexCount; ++k) {
    SNavPoly* n = start->m_apoNeighbours[k];
    if (!n) continue;
    // The first hop is chosen from where the start really is, not from the stored link. A
    // neighbour with 30 left to go and its centre 5 away (35) beats one with 28 left and its
    // centre 9 away (37).
    const float value = n->m_afPrecomputedDistance[s] + distance(n->m_vecCentre, query->m_vecStart);
    if (value < best) {
      best = value;
      hop = n;
    }
  }
  // Used if no neighbour gives a sum below kNavUnreachable.
  if (!hop) hop = start->m_apoPrecomputedNext[s];
  float walked = 0.0f;
  while (hop && query->m_nPolyCount < kNavMaxPathPoints && walked <= query->m_fMaxDistance) {
    query->m_apoPolys[query->m_nPolyCount++] = hop;
    walked += start->m_afPrecomputedDistance[s] - hop->m_afPrecomputedDistance[s];
    hop = hop->m_apoPrecomputedNext[s];
  }
  query->m_eStatus = eSolveOk;
  buildShortestPathIterative(query);
}

// ---- Building the path ------------------------------------------------------------------------

bool CNavMesh::extractEdges(SNavMeshPathQuery* query) {
  for (int i = 0; i + 1 < query->m_nPolyCount; ++i) {
    const SNavPoly* a = query->m_apoPolys[i];
    const SNavPoly* b = query->m_apoPolys[i + 1];
    int edge = -1;
    for (int k = 0; k < a->m_nVertexCount && edge < 0; ++k)
      if (a->m_apoNeighbours[k] == b) edge = k;
    if (edge < 0) return false;
    query->m_avecPortals[i][0] = m_avecVertices[a->m_anVertexIndices[edge]];
    // The edge may be the last one of the poly, so the index list must have one more entry after
    // the last vertex that closes the ring.
    query->m_avecPortals[i][1] = m_avecVertices[a->m_anVertexIndices[edge + 1]];
  }
  return true;
}

bool CNavMesh::buildShortestPath(SNavMeshPathQuery* query) { return buildGroundPath(query, false); }

bool CNavMesh::buildShortestPath3D(SNavMeshPathQuery* query) { return buildGroundPath(query, true); }

// Slot 0 is the start, slot j the portal between polys j - 1 and j, and slot k the goal. The
// ground funnel marks corners, the height pass turns slots into fixed ones, and what is still a
// plain crossing at the end is left out of the path.
bool CNavMesh::buildGroundPath(SNavMeshPathQuery* query, bool altitudeBands) {
  const int k = query->m_nPolyCount;
  if (k < 1 || !extractEdges(query)) {
    query->m_eStatus = eSolveNoSolution;
    return false;
  }
  const float r = query->m_fDesiredRadius;
  // k - 1 portals between the polys, then a degenerate one at the goal.
  CVector portals[kNavMaxPathPoints][2];
  for (int i = 0; i + 1 < k; ++i) {
    portals[i][0] = query->m_avecPortals[i][0];
    portals[i][1] = query->m_avecPortals[i][1];
  }
  portals[k - 1][0] = portals[k - 1][1] = query->m_vecProjectedGoal;
  CVector slots[kNavPathSlots];
  int kinds[kNavPathSlots];
  for (int i = 0; i <= k; ++i) kinds[i] = eNavSlotCrossing;
  slots[0] = query->m_vecProjectedStart;
  kinds[0] = eNavSlotFixed;

  // The funnel in the x-z plane.
  CVector apex = slots[0];
  bool bFunnelEmpty = true;
  CVector sideL, sideR;
  int portalL = 0, portalR = 0;
  for (int i = 0; i < k;) {
    CVector L = portals[i][0], R = portals[i][1];
    if (r != 0.0f) {
      const CVector across = R - L;
      const float width = across.length();
      // With a radius of 4, a portal 20 wide keeps its middle 12, while one 6 wide shrinks to its
      // midpoint, so a narrow passage stays usable. The goal portal has no width and stays where
      // it is.
      if (width < 2.0f * r) {
        L = R = (L + R) * 0.5f;
      } else {
        const CVector shift = across * (r / width);
        L += shift;
        R -= shift;
      }
    }
    // The stored ends follow the edge order of the poly, and the apex moves, so left and right are
    // settled anew for each portal. The tests below need R on the negative side of L.
    if (navSide(apex, L, R) > 0.0f) {
      const CVector kept = L;
      L = R;
      R = kept;
    }
    if (bFunnelEmpty) {
      sideL = L;
      sideR = R;
      portalL = portalR = i;
      bFunnelEmpty = false;
      ++i;
      continue;
    }
    // A side still at the apex (the portals fan out from the corner just made) always
    // narrows; otherwise the corner would be made again, as a repeated point.
    const bool bLeftAtApex = sideL == apex, bRightAtApex = sideR == apex;
    // With the apex at (0, 0) and sides at x -2 and x 2, both at z 4, a new left point at x -1, z
    // 8 lies inside and narrows the funnel. One at x 6, z 8 lies beyond the right side, so the
    // path must bend around the right point at x 2, z 4.
    if (bLeftAtApex || navSide(apex, sideL, L) < 0.0f) {
      if (bLeftAtApex || navSide(apex, sideR, L) > 0.0f) {
        sideL = L;
        portalL = i;
      } else {
        slots[portalR + 1] = sideR;
        kinds[portalR + 1] = eNavSlotGroundCorner;
        apex = sideR;
        bFunnelEmpty = true;
        // Starts again just behind the portal that supplied the corner. Portals already looked at
        // are read again, as they were judged from the old apex.
        i = portalR + 1;
        continue;
      }
    }
    // The mirror image of the left test: a right point that crosses the left side makes the left
    // point a corner.
    if (bRightAtApex || navSide(apex, sideR, R) > 0.0f) {
      if (bRightAtApex || navSide(apex, sideL, R) < 0.0f) {
        sideR = R;
        portalR = i;
      } else {
        slots[portalL + 1] = sideL;
        kinds[portalL + 1] = eNavSlotGroundCorner;
        apex = sideL;
        bFunnelEmpty = true;
        i = portalL + 1;
        continue;
      }
    }
    ++i;
  }
  // Both sides meet at the goal, so the right test can turn slot k into a corner there. This makes
  // it a fixed slot in any case, which the searches for a next slot below depend on.
  slots[k] = query->m_vecProjectedGoal;
  kinds[k] = eNavSlotFixed;

  // The crossing points of the straight runs with the portals they pass.
  for (int j = 1; j < k; ++j) {
    // Crossings are computed between the nearest corners or ends, not between neighbouring
    // crossings. They use the full portals, not the ones narrowed by the radius, and give the
    // height pass a place to measure at each portal.
    if (kinds[j] != eNavSlotCrossing) continue;
    int prev = j - 1;
    while (kinds[prev] == eNavSlotCrossing) --prev;
    int next = j + 1;
    while (next <= k && kinds[next] == eNavSlotCrossing) ++next;
    // A crossing that touches a portal's end counts: a pulled-tight path runs exactly
    // through the corner where several portals meet.
    if (next > k || !lineSegMeetXZ(slots[prev], slots[next], query->m_avecPortals[j - 1][0],
                                   query->m_avecPortals[j - 1][1], &slots[j], nullptr)) {
      query->m_eStatus = eSolveNoSolution;
      return false;
    }
  }

  // Heights: a vertical funnel over the slots, from the projected start.
  int apexSlot = 0;
  float apexHeight = slots[0].y;
  float walkedXZ = 0.0f;
  bool bFirstAfterApex = true;
  float floorSlope = 0.0f, ceilingSlope = 0.0f, floorHeight = 0.0f, ceilingHeight = 0.0f;
  int floorSlot = 0, ceilingSlot = 0;
  // The same funnel idea with distance walked against height: the floor slope may only rise and
  // the ceiling slope only fall. From height 0, a range of 2 to 6 at 10 feet gives slopes 0.2 to
  // 0.6. A low of 14 at 20 feet needs 0.7, above the ceiling, so the path bends at the first slot
  // at height 6.
  for (int j = apexSlot + 1; j <= k;) {
    walkedXZ += navDistanceXZ(slots[j - 1], slots[j]);
    float low, high;
    if (j == k) {
      low = high = query->m_vecProjectedGoal.y;
    } else if (!altitudeBands) {
      // Where both planes agree at the portal there is no slack, so a change of slope fixes the
      // slot before it and the path follows the surface.
      const float hA = query->m_apoPolys[j - 1]->planeHeightAt(slots[j].x, slots[j].z);
      const float hB = query->m_apoPolys[j]->planeHeightAt(slots[j].x, slots[j].z);
      low = hA > hB ? hA : hB;
      high = hA > hB ? hB : hA;
      if (r != 0.0f && high - low >= 2.0f * r) low += r;
    } else {
      const SNavPoly* a = query->m_apoPolys[j - 1];
      const SNavPoly* b = query->m_apoPolys[j];
      const float lowA = a->lowerAltitudeAt(slots[j].x, slots[j].z), lowB = b->lowerAltitudeAt(slots[j].x, slots[j].z);
      const float highA = a->upperAltitudeAt(slots[j].x, slots[j].z), highB = b->upperAltitudeAt(slots[j].x, slots[j].z);
      // The usable band is the overlap of both polys' bands. If there is none, the chain cannot be
      // passed at this portal.
      low = lowA > lowB ? lowA : lowB;
      high = highA < highB ? highA : highB;
      if (high < low) {
        query->m_eStatus = eSolveNoSolution;
        return false;
      }
      if (r != 0.0f) {
        // The same rule as for portals on the ground: take the radius off both limits, or use the
        // middle if the band is too low for that.
        if (high - low < 2.0f * r) {
          low = high = (low + high) * 0.5f;
        } else {
          low += r;
          high -= r;
        }
      }
    }
    float lowSlope, highSlope;
    // A slot straight above or below the apex has no slope. The widest possible range leaves the
    // funnel unrestricted and avoids a division by zero.
    if (walkedXZ == 0.0f) {
      lowSlope = -kNavFloatMax;
      highSlope = kNavFloatMax;
    } else {
      lowSlope = (low - apexHeight) / walkedXZ;
      highSlope = (high - apexHeight) / walkedXZ;
    }
    if (bFirstAfterApex) {
      floorSlope = lowSlope;
      floorSlot = j;
      floorHeight = low;
      ceilingSlope = highSlope;
      ceilingSlot = j;
      ceilingHeight = high;
      bFirstAfterApex = false;
      ++j;
      continue;
    }
    int corner = -1;
    float cornerHeight = 0.0f;
    if (lowSlope > floorSlope) {
      if (lowSlope >= ceilingSlope) {
        corner = ceilingSlot;
        cornerHeight = ceilingHeight;
      } else {
        floorSlope = lowSlope;
        floorSlot = j;
        floorHeight = low;
      }
    }
    if (corner < 0 && highSlope < ceilingSlope) {
      if (highSlope <= floorSlope) {
        corner = floorSlot;
        cornerHeight = floorHeight;
      } else {
        ceilingSlope = highSlope;
        ceilingSlot = j;
        ceilingHeight = high;
      }
    }
    if (corner >= 0) {
      // Fixing the slot also puts it in the final path, even if it was a plain crossing on the
      // ground. The slots behind it are then measured again from the new apex.
      slots[corner].y = cornerHeight;
      kinds[corner] = eNavSlotFixed;
      apexSlot = corner;
      apexHeight = cornerHeight;
      walkedXZ = 0.0f;
      bFirstAfterApex = true;
      j = corner + 1;
      continue;
    }
    ++j;
  }

  // Heights of the ground corners, interpolated between the fixed slots around them.
  int lastFixed = 0;
  float walked = 0.0f;
  for (int j = 1; j <= k; ++j) {
    walked += navDistanceXZ(slots[j - 1], slots[j]);
    if (kinds[j] == eNavSlotFixed) {
      lastFixed = j;
      walked = 0.0f;
      continue;
    }
    if (kinds[j] != eNavSlotGroundCorner) continue;
    // Slot k is fixed, so this search ends there at the latest. The span covers the whole stretch
    // between the two fixed slots, including the part walked so far.
    int next = j + 1;
    float span = walked;
    if (next <= k) span += navDistanceXZ(slots[j], slots[next]);
    while (next <= k && kinds[next] != eNavSlotFixed) {
      ++next;
      if (next <= k) span += navDistanceXZ(slots[next - 1], slots[next]);
    }
    if (next > k) {
      query->m_eStatus = eSolveNoSolution;
      return false;
    }
    const float h0 = slots[lastFixed].y, h1 = slots[next].y;
    // A corner 15 feet into a span of 20 between heights 0 and 10 gets 7.5. If all the points
    // coincide in x-z, the mean is used instead of dividing by zero.
    slots[j].y = span == 0.0f ? (h0 + h1) * 0.5f : h0 + (walked / span) * (h1 - h0);
  }

  // The result: every corner and fixed slot. A chain of 64 polys may give one point too
  // many; the last corner before the goal goes then.
  int count = 0;
  CVector points[kNavPathSlots];
  for (int j = 0; j <= k; ++j)
    if (kinds[j] != eNavSlotCrossing) points[count++] = slots[j];
  if (count > kNavMaxPathPoints) {
    points[count - 2] = points[count - 1];
    --count;
  }
  for (int j = 0; j < count; ++j) query->m_avecPath[j] = points[j];
  query->m_nPathCount = count;
  return true;
}

bool CNavMesh::buildShortestPathIterative(SNavMeshPathQuery* query) {
  const bool bBuilt = query->m_oPlacement.m_bAltitudeMode ? buildShortestPath3D(query) : buildShortestPath(query);
  if (!bBuilt) return false;
  // This compares whole points, so an end that differs from its projection in height alone also
  // counts as off the mesh, unlike in placeEnds.
  const bool bStartOff = query->m_vecStart != query->m_vecProjectedStart;
  const bool bGoalOff = query->m_vecGoal != query->m_vecProjectedGoal;
  const float r = query->m_fDesiredRadius;
  if (r == 0.0f) {
    if (bStartOff) {
      int n = query->m_nPathCount < kNavMaxPathPoints ? query->m_nPathCount : kNavMaxPathPoints - 1;
      // Copies from the back so that no point is overwritten before it has moved. With a full
      // array the last point makes way for the start.
      for (int i = n; i > 0; --i) query->m_avecPath[i] = query->m_avecPath[i - 1];
      query->m_avecPath[0] = query->m_vecStart;
      query->m_nPathCount = n + 1;
    }
    if (bGoalOff && query->m_nPathCount < kNavMaxPathPoints) query->m_avecPath[query->m_nPathCount++] = query->m_vecGoal;
    return true;
  }

  // The working path: samples every fineStep feet over the first 40 feet, then the rest.
  CVector work[kNavMaxPathPoints];
  int workCount = 0;
  const int pathCount = query->m_nPathCount;
  const CVector* path = query->m_avecPath;
  // Without the fallback a step of zero would put all samples on the same point.
  const float step = fineStep > 0.0f ? fineStep : 2.0f;
  CBoundingBox3D box;
  box.setToEmpty();
  int stopSegment = pathCount - 2;
  float along = 0.0f;
  for (int i = 0; i + 1 < pathCount; ++i) {
    const CVector delta = path[i + 1] - path[i];
    const float length = delta.length();
    // The remainder carries over into the next segment. With a step of 2 and a first segment of 5,
    // samples fall at 0, 2 and 4, and the next one 1 foot into the second segment. Corners are
    // therefore rounded off rather than sampled exactly.
    while (along <= length && workCount < kNavRelaxSamples) {
      const CVector sample = length > 0.0f ? path[i] + delta * (along / length) : path[i];
      work[workCount++] = sample;
      box.add(sample);
      along += step;
    }
    // Once the samples are used up, the rest of the path keeps its original corners from the end
    // of this segment on.
    if (workCount == kNavRelaxSamples) {
      stopSegment = i;
      break;
    }
    along -= length;
  }
  const int sampleCount = workCount;
  for (int j = stopSegment + 1; j < pathCount && workCount < kNavMaxPathPoints; ++j) work[workCount++] = path[j];

  STerminalEdgeQuery edges;
  edges.m_oBox = box;
  // One round can move a point by at most 0.1 of pull and 0.2 of push. Ten rounds make 3 feet,
  // plus the radius, so the edges need to be collected only once for the samples. Changing either
  // step size means changing the 0.3.
  edges.m_oBox.expand(r + 0.3f * static_cast<float>(spIterations));
  edges.m_fRadius = r;
  edges.m_nTerrainMask = query->m_oPlacement.m_nTerrainMask;
  edges.m_bFlag = false;
  findTerminalEdgesInBox(&edges);

  for (int round = 0; round < spIterations; ++round) {
    for (int j = 1; j + 1 < sampleCount; ++j) {
      // Pulls each sample towards the middle of its neighbours, by at most 0.1 per round. The work
      // is done in place, so the neighbour before it has already moved in this round.
      const CVector toMid = (work[j - 1] + work[j + 1]) * 0.5f - work[j];
      const float length = toMid.length();
      work[j] += length <= 0.1f ? toMid : toMid * (0.1f / length);
    }
    // The push also covers the unsampled corners further on, which the smoothing leaves alone. The
    // first and last points stay put in both loops.
    for (int j = 1; j + 1 < workCount; ++j) {
      bool bKept = false;
      float nearestDistance = 0.0f;
      CVector nearest = work[j];  // replaced by the first edge kept; read only then
      for (int e = 0; e < edges.m_aoEdges.n(); ++e) {
        const CVector q = navNearestOnEdgeXZ(edges.m_aoEdges[e], work[j]);
        const float d = navDistanceXZ(work[j], q);
        if (d > r || (bKept && d > nearestDistance)) continue;
        bKept = true;
        nearestDistance = d;
        nearest = q;
      }
      // A point exactly on an edge has no direction to be pushed in, and the division below would
      // fail.
      if (!bKept || nearestDistance <= 0.0f) continue;
      // Moves 0.2 away from the nearest edge, in the ground plane only. That is twice the largest
      // pull, so near an edge clearance wins over smoothness.
      work[j].x += (work[j].x - nearest.x) / nearestDistance * 0.2f;
      work[j].z += (work[j].z - nearest.z) / nearestDistance * 0.2f;
    }
  }

  int n = 0;
  if (bStartOff) query->m_avecPath[n++] = query->m_vecStart;
  for (int j = 0; j < workCount && n < kNavMaxPathPoints; ++j) query->m_avecPath[n++] = work[j];
  if (bGoalOff && n < kNavMaxPathPoints) query->m_avecPath[n++] = query->m_vecGoal;
  query->m_nPathCount = n;
  return true;
}

bool CNavMesh::findTerminalEdgesInBox(STerminalEdgeQuery* query) const {
  query->m_aoEdges.n(0);
  const CBoundingBox3D& box = query->m_oBox;
  // An edge is terminal if nothing usable lies behind it, so a disabled part or one of the wrong
  // terrain type acts as a wall, just like the outer border.
  auto bPartUsable = [this, query](const SNavPoly* poly) {
    const SNavPartInfo& part = m_aoParts[poly->m_nPart];
    return part.m_bEnabled && terrainTypePasses(part.m_nTerrainType, query->m_nTerrainMask);
  };
  bool bAny = false;
  for (int i = 0; i < m_nPolyCount; ++i) {
    const SNavPoly& poly = m_aoPolys[i];
    const float* b = poly.m_afBounds;
    // The bounds hold minimum and maximum in pairs, in the order x, z, y. The height test has 4
    // feet of slack.
    if (b[1] < box.min.x || b[0] > box.max.x || b[3] < box.min.z || b[2] > box.max.z || b[5] < box.min.y - 4.0f ||
        b[4] > box.max.y + 4.0f)
      continue;
    if (!bPartUsable(&poly)) continue;
    for (int k = 0; k < poly.m_nVertexCount; ++k) {
      const SNavPoly* n = poly.m_apoNeighbours[k];
      if (n && bPartUsable(n)) continue;
      const CVector& a = m_avecVertices[poly.m_anVertexIndices[k]];
      const CVector& e = m_avecVertices[poly.m_anVertexIndices[k + 1]];
      // A start vertex inside the box in x-z is enough, whatever its height; height is tested only
      // for edges that enter from outside.
      bool bKeep = a.x >= box.min.x && a.x <= box.max.x && a.z >= box.min.z && a.z <= box.max.z;
      if (!bKeep) {
        float tx = 0.0f, tz = 0.0f;
        if (!navEntryParameter(a.x, e.x, box.min.x, box.max.x, &tx) ||
            !navEntryParameter(a.z, e.z, box.min.z, box.max.z, &tz))
          continue;
        // The edge is inside both ranges only after the later of its two entries. With tx = 0.2
        // and tz = 0.5 it enters through a z side at 0.5, so what remains to be checked there is x
        // and the height.
        const float t = tx > tz ? tx : tz;
        const CVector at = a + (e - a) * t;
        const bool bInY = at.y >= box.min.y && at.y <= box.max.y;
        bKeep = tx > tz ? bInY && at.z >= box.min.z && at.z <= box.max.z
                        : bInY && at.x >= box.min.x && at.x <= box.max.x;
      }
      if (!bKeep) continue;
      const int index = query->m_aoEdges.n();
      query->m_aoEdges.n(index + 1);
      query->m_aoEdges[index].m_vecStart = a;
      query->m_aoEdges[index].m_vecEnd = e;
      bAny = true;
    }
  }
  return bAny;
}
