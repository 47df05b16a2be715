#include "physics/core/CollisionKernel.h"

#include "physics/Body.h"

void GeomSetBody(dxGeom* g, dxBody* b) {
  if (g->m_poBody) {
    dxGeom** ppLink = &g->m_poBody->m_poFirstGeom;
    while (*ppLink && *ppLink != g) ppLink = &(*ppLink)->m_poBodyNext;
    if (*ppLink) *ppLink = g->m_poBodyNext;
    g->m_poBodyNext = nullptr;
  }
  g->m_poBody = b;
  if (b) {
    g->m_poBodyNext = b->m_poFirstGeom;
    b->m_poFirstGeom = g;
  }
  GeomMoved(g);
}

dxBody* GeomGetBody(const dxGeom* g) { return g ? g->m_poBody : nullptr; }
void GeomSetActor(dxGeom* g, CActor* actor) { g->m_poActor = actor; }
CActor* GeomGetActor(const dxGeom* g) { return g ? g->m_poActor : nullptr; }

void GeomMoved(dxGeom* g) { g->m_nFlags |= GEOM_DIRTY | GEOM_AABB_BAD | GEOM_MOVED; }

int GeomIsTransformed(dxGeom* g) { return 0; }
