/*
 * Refreshes the boxes of moved geoms, then makes one pass over the list, pairing each geom with
 * the shared odeSetID. Pairs that pass the filter and the box test go to the callback, while the
 * raised lock count marks the list as being walked.
 */
#include "physics/ChunkSpace.h"

#include "core/Fatal.h"
#include "physics/Physics.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/Sweep.h"

#include <new>

dxChunkSpace::dxChunkSpace(dxSpace* parent) : dxSpace(parent) { m_nType = dSpaceClass; }

dxSpace* dChunkSpaceCreate(dxSpace* parent) {
  dxSpace* s = new (std::nothrow) dxChunkSpace(parent);
  if (!s) GTFO("Out of memory");
  return s;
}

void dxChunkSpace::cleanGeoms() {
  m_nLock++;
  // The walk ends at the first clean geom, so dirty ones must stay in one run at the head; one
  // behind a clean geom would keep its old box.
  for (dxGeom* g = m_poFirst; g && (g->m_nFlags & GEOM_DIRTY); g = g->m_poNext) {
    if (g->m_nFlags & GEOM_AABB_BAD) {
      g->computeAABB();
      g->m_nFlags &= ~GEOM_AABB_BAD;
    }
    g->m_nFlags &= ~GEOM_DIRTY;
  }
  m_nLock--;
}

// The pair filter is the sweep space's; the box test is the only broadphase there is.
void dxChunkSpace::collide(void* data, dNearCallback callback) {
  m_nLock++;
  cleanGeoms();
  dxGeom* set = odeSetID;
  for (dxGeom* g = m_poFirst; g; g = g->m_poNext) {
    if (!set || !sweepPairPasses(g, set)) continue;
    dxGeom* first = g;
    dxGeom* second = set;
    // Contact handling expects a conveyor second.
    if (static_cast<int>(g->m_eMaterial) == kMaterialConveyor) {
      first = set;
      second = g;
    }
    if (sweepGeomBoxesOverlap(first, second)) callback(data, first, second);
  }
  m_nLock--;
}

void dxChunkSpace::collide2(void*, dxGeom*, dNearCallback) { GTFO("dxChunkSpace::collide2 - Not necessary"); }
