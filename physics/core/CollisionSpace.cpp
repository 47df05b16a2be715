/*
 * Keeps the members of a space in an intrusive list and derives the space's box from theirs. A
 * geom's back link holds the address of the pointer that leads to it, so unlink needs no special
 * case for the head. add and remove also keep the count and report the space itself as moved,
 * while dirty only relinks.
 */
#include "physics/core/CollisionSpace.h"

#include "physics/Sweep.h"

dxSpace::dxSpace(dxSpace* parent)
    : dxGeom(nullptr, false), m_nCount(0), m_poFirst(nullptr), m_nCleanup(1), m_nCachedIndex(0),
      m_poCachedGeom(nullptr), m_nLock(0) {
  if (parent) SpaceAdd(parent, this);
}

dxSpace::~dxSpace() { clearMembers(); }

void dxSpace::clearMembers() {
  // The head is read again on each turn, so each call has to take it off the list for the loop to
  // end.
  while (m_poFirst) {
    if (m_nCleanup) {
      GeomDestroy(m_poFirst);
    } else {
      remove(m_poFirst);
    }
  }
}

void dxSpace::unlink(dxGeom* g) {
  *g->m_ppLinkBack = g->m_poNext;
  if (g->m_poNext) g->m_poNext->m_ppLinkBack = g->m_ppLinkBack;
}

void dxSpace::linkAtHead(dxGeom* g) {
  g->m_poNext = m_poFirst;
  if (m_poFirst) m_poFirst->m_ppLinkBack = &g->m_poNext;
  g->m_ppLinkBack = &m_poFirst;
  m_poFirst = g;
}

void dxSpace::add(dxGeom* g) {
  g->m_poSpace = this;
  linkAtHead(g);
  m_nCount++;
  m_poCachedGeom = nullptr;
  g->m_nFlags |= GEOM_DIRTY | GEOM_AABB_BAD | GEOM_MOVED;
  GeomMoved(this);
}

void dxSpace::remove(dxGeom* g) {
  unlink(g);
  m_nCount--;
  g->m_poNext = nullptr;
  g->m_ppLinkBack = nullptr;
  g->m_poSpace = nullptr;
  m_poCachedGeom = nullptr;
  GeomMoved(this);
}

void dxSpace::dirty(dxGeom* g) {
  unlink(g);
  linkAtHead(g);
}

dxGeom* dxSpace::getGeom(int i) {
  dxGeom* g;
  // After getGeom(4), getGeom(5) is a single step; other indices walk from the head.
  if (m_poCachedGeom && i == m_nCachedIndex + 1) {
    g = m_poCachedGeom->m_poNext;
  } else {
    g = m_poFirst;
    for (int k = 0; k < i && g; ++k) g = g->m_poNext;
  }
  m_poCachedGeom = g;
  m_nCachedIndex = i;
  return g;
}

void dxSpace::computeAABB() {
  if (!m_poFirst) {
    for (float& f : m_aabb) f = 0.0f;
    return;
  }
  const float fInf = dInfinity();
  for (int k = 0; k < 3; ++k) {
    // The bounds start inverted so that the first member sets both sides.
    m_aabb[2 * k] = fInf;
    m_aabb[2 * k + 1] = -fInf;
  }
  for (dxGeom* g = m_poFirst; g; g = g->m_poNext) {
    if (g->m_nFlags & GEOM_AABB_BAD) {
      g->computeAABB();
      g->m_nFlags &= ~GEOM_AABB_BAD;
    }
    for (int k = 0; k < 3; ++k) {
      if (g->m_aabb[2 * k] < m_aabb[2 * k]) m_aabb[2 * k] = g->m_aabb[2 * k];
      if (g->m_aabb[2 * k + 1] > m_aabb[2 * k + 1]) m_aabb[2 * k + 1] = g->m_aabb[2 * k + 1];
    }
  }
}

void SpaceAdd(dxSpace* space, dxGeom* g) { space->add(g); }
void SpaceRemove(dxSpace* space, dxGeom* g) { space->remove(g); }
void SpaceCollide(dxSpace* space, void* data, dNearCallback callback) { space->collide(data, callback); }
void SpaceDestroy(dxSpace* space) { GeomDestroy(space); }

void GeomLeaveBroadphase(dxGeom* g) { gSweepObjects->removeObject(&g->m_nSweepSlot); }
