// The world-set pass of the sweep space: the level's static collision is one triangle-set
// geom outside the broadphase, and each collide tests the geoms that moved against it.
#include "physics/Sweep.h"

#include "collision/CollisionInfo.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/ScratchMemory.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/core/PrimitiveSet.h"
#include "world/BoundingVolumeTree.h"

#include <cfloat>
#include <new>

namespace {

// Leaves the list keeps free after a run, so that the next candidate's run always fits.
const int kWorldSetLeafMargin = CBoundingVolumeNode::kMaxLeafList;
// First size of the leaf list: 10 candidates get 16 * 10 + 500 = 660 leaves, and a list that runs
// short is doubled.
const int kWorldSetLeavesPerCandidate = 16;
const int kWorldSetLeafExtra = 500;

// Whether the body kept contacts with the world set from the last step.
bool worldSetHasCachedContacts(const dxBody* b) {
  // Matches only groups with the world set as second geom, the place it takes in the calls below;
  // an empty group does not count.
  for (const dxContactGroupNode* n = b->m_poPrevContacts; n; n = n->m_poNext) {
    const dxJointContactGroup* group = n->m_poGroup;
    if (group && group->m_apoGeom[1] == odeSetID && group->m_nCount > 0) return true;
  }
  return false;
}

bool worldSetBodyMoved(const dxBody* b) {
  return b->m_vecPosition[0] != b->m_vecPrevPosition[0] || b->m_vecPosition[1] != b->m_vecPrevPosition[1] ||
         b->m_vecPosition[2] != b->m_vecPrevPosition[2];
}

bool worldSetMeetsLevel(const dxGeom* g) { return (g->m_nCollideBits & odeSetID->m_nCategoryBits) != 0; }

void worldSetFreshBox(dxGeom* g) {
  if (!(g->m_nFlags & GEOM_AABB_BAD)) return;
  g->computeAABB();
  g->m_nFlags &= ~GEOM_AABB_BAD;
}

}  // namespace

// Must run before collideWorldSet in a collide: it reads the moved marks which that pass clears,
// and sets the tested marks which that pass uses up.
void tunnelCompositeBodies() {
  dxWorld* w = gPhysics->m_poWorld;
  if (!w || !odeSetID || !sweepCallback) return;
  struct SListed {
    dxGeom* geom;
    float projection;
  };
  for (dxBody* b = w->m_poFirstBody; b; b = b->m_poNext) {
    dxGeom* first = b->m_poFirstGeom;
    if ((b->m_nFlags & BODY_DISABLED) || !first || !first->m_poBodyNext || !(first->m_nFlags & GEOM_MOVED)) continue;
    // A body whose position is unchanged and that still has level contacts is left out;
    // collideWorldSet applies the same test.
    if (!(b->m_nFlags & BODY_INPUT) && !worldSetBodyMoved(b) && worldSetHasCachedContacts(b)) continue;
    SListed listed[kSweepMaxCompositeGeoms];
    int nListed = 0, nCounted = 0;
    for (dxGeom* g = first; g; g = g->m_poBodyNext) {
      if (!(g->m_nFlags & GEOM_ENABLED) || !worldSetMeetsLevel(g)) continue;
      // Counted before the tunnelling test, so a body with two geoms that meet the level qualifies
      // even if only one of them moved far enough.
      nCounted++;
      if (checkTunnelingTrivialReject(g, GeomTunnelingSize(g, true))) continue;
      // Past the list's room a geom waits for the candidate pass.
      if (nListed < kSweepMaxCompositeGeoms) listed[nListed++] = {g, dDot(g->m_pPosition, b->m_vecLinearVel)};
    }
    if (nCounted < 2) continue;
    // Selection by largest projection: 2, 5 and 3 go out as 5, 3, 2. A geom already sent drops to
    // -FLT_MAX so that it is not picked again, and of equal ones the first listed wins.
    for (int round = 0; round < nListed; ++round) {
      int best = 0;
      for (int i = 1; i < nListed; ++i)
        if (listed[i].projection > listed[best].projection) best = i;
      dxGeom* g = listed[best].geom;
      listed[best].projection = -FLT_MAX;
      g->m_nFlags |= GEOM_WORLD_TESTED;
      worldSetFreshBox(g);
      sweepCallback(sweepData, g, odeSetID);
    }
  }
}

void CSweepObjects::collideWorldSet(dxSpace* space) {
  int count = 0;
  // Relies on moved geoms standing at the front of the space's list: the walk stops at the first
  // one without the mark.
  for (dxGeom* g = space->m_poFirst; g && (g->m_nFlags & GEOM_MOVED); g = g->m_poNext) {
    worldSetFreshBox(g);
    // Cleared ahead of the skips below, so a geom that is passed over loses its mark too.
    g->m_nFlags &= ~GEOM_MOVED;
    if (g->m_nFlags & GEOM_WORLD_TESTED) {
      g->m_nFlags &= ~GEOM_WORLD_TESTED;
      continue;
    }
    const dxBody* b = g->m_poBody;
    if (!(g->m_nFlags & GEOM_ENABLED) || !worldSetMeetsLevel(g) || !b || (b->m_nFlags & BODY_DISABLED)) continue;
    if (!(b->m_nFlags & BODY_INPUT) && !worldSetBodyMoved(b) && worldSetHasCachedContacts(b)) continue;
    if (count < kSweepMaxObjects) m_apoSetCandidates[count++] = g;
  }
  gPhysics->addSetContactsToNonMovingBodies(static_cast<SPhysicsContext*>(sweepData));
  if (odeSetID->m_nType == dSetClass) {
    collideGeomSet(count);
    return;
  }
  for (int i = 0; i < count; ++i) sweepCallback(sweepData, m_apoSetCandidates[i], odeSetID);
}

// Works in two passes over one shared leaf list. The first writes each candidate's leaves behind
// the previous one's and keeps only where each run ends; the second takes the previous end as the
// next start. With runs of 3 and 5 leaves the ends are leaves + 3 and leaves + 8.
bool CSweepObjects::collideGeomSet(int count) {
  if (count <= 0) return true;
  const int nEndsBytes = count * static_cast<int>(sizeof(CBoundingVolumeNode**));
  CBoundingVolumeNode*** runEnds = static_cast<CBoundingVolumeNode***>(ourMalloc2(nEndsBytes));
  if (!runEnds) GTFO("CSweepObjects::collide setGeomTriList - Out of memory %d bytes", nEndsBytes);
  int nLeaves = kWorldSetLeavesPerCandidate * count + kWorldSetLeafExtra;
  CBoundingVolumeNode** leaves = nullptr;
  for (bool bGathered = false; !bGathered;) {
    const int nLeafBytes = nLeaves * static_cast<int>(sizeof(CBoundingVolumeNode*));
    leaves = static_cast<CBoundingVolumeNode**>(ourMalloc2(nLeafBytes));
    if (!leaves) GTFO("CSweepObjects::collide setTriListList - Out of memory %d bytes", nLeafBytes);
    CBoundingVolumeNode** write = leaves;
    bGathered = true;
    for (int i = 0; i < count && bGathered; ++i) {
      dxGeom* g = m_apoSetCandidates[i];
      if (!g) continue;
      CBoundingVolumeNode** end = CollideSetCreateTriList(g, write);
      runEnds[i] = end;
      // A null end marks a candidate for the near callback; write stays put, so the next run
      // starts at the same place.
      if (!end) continue;
      if (end == write) {
        // Nothing of the level under it: dropped for this collide, restarts included.
        m_apoSetCandidates[i] = nullptr;
        continue;
      }
      write = end;
      // CollideSetCreateTriList is not told the list's size, so the room is checked after each
      // run. Gathering restarts from the first candidate because the saved ends point into the
      // freed list; 660 leaves become 1320.
      if (leaves + nLeaves - write < kWorldSetLeafMargin) {
        ourFree2(leaves);
        nLeaves *= 2;
        bGathered = false;
      }
    }
  }
  CBoundingVolumeNode** start = leaves;
  Contact contacts[kSetMaxContacts];
  SPhysicsContext* context = static_cast<SPhysicsContext*>(sweepData);
  for (int i = 0; i < count; ++i) {
    dxGeom* g = m_apoSetCandidates[i];
    if (!g) continue;
    if (!runEnds[i]) {
      sweepCallback(sweepData, g, odeSetID);
      continue;
    }
    // The contact array is shared by all candidates, so each one's contacts are processed before
    // the next query overwrites them.
    const int n = collideGeomTriLists(g, start, runEnds[i], contacts);
    if (n > 0) gPhysics->processContacts(context, g, odeSetID, contacts, n);
    start = runEnds[i];
  }
  ourFree2(leaves);
  ourFree2(runEnds);
  return true;
}

int collideGeomTriLists(dxGeom* g, CBoundingVolumeNode* const* first, CBoundingVolumeNode* const* end,
                        Contact* contacts) {
  void* memory = pushScratchMemoryFunction(static_cast<int>(sizeof(CCollisionInfo)), __FILE__, __LINE__);
  CCollisionInfo* query = new (memory) CCollisionInfo;
  CScratchLocalCleanupHelper<CCollisionInfo> cleanup(query, __FILE__, __LINE__);
  query->m_context.reset();
  query->setupGeomODE(g);
  SCollisionResult results[kSetMaxContacts];
  query->setResultList(results, 0, kSetMaxContacts);
  query->m_bKeepBest = false;
  bvt_setRoomPartFlagsToIgnore(setGeomRoomPartFlagsToIgnore(g));
  CBoundingVolumeNode::intersectTriListODE(query, first, end);
  const int n = query->getResultCount();
  opposingNormals(results, n);
  // The stride is a whole Contact, so each result fills the contact member of its own record.
  setContactsFromResults(results, n, &contacts[0].contact, static_cast<int>(sizeof(Contact)));
  query->setPrimitiveType(kPrimNone);
  return n;
}
