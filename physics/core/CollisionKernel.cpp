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

int GeomGetClass(const dxGeom* g) { return g->m_nType; }
const float* GeomGetPosition(const dxGeom* g) { return g->m_pPosition; }
const float* GeomGetRotation(const dxGeom* g) { return g->m_pRotation; }
float GeomSphereGetRadius(const dxGeom* g) { return static_cast<const dxSphere*>(g)->m_fRadius; }

void GeomBoxGetLengths(const dxGeom* g, float* out) {
  const dxBox* box = static_cast<const dxBox*>(g);
  for (int i = 0; i < 3; ++i) out[i] = box->m_afSides[i];
}

void GeomCapsuleGetParams(const dxGeom* g, float* radius, float* length) {
  const dxCapsule* capsule = static_cast<const dxCapsule*>(g);
  *radius = capsule->m_fRadius;
  *length = capsule->m_fLength;
}

void GeomCylinderGetParams(const dxGeom* g, float* radius, float* length, dxGeom** hull) {
  const dxCylinder* cylinder = static_cast<const dxCylinder*>(g);
  *radius = cylinder->m_fRadius;
  *length = cylinder->m_fLength;
  if (hull) *hull = cylinder->m_poHull;
}

void GeomConvexGetParams(const dxGeom* g, CVector** vertices, int* vertexCount, uint8_t (**faces)[16],
                         int* faceCount, uint8_t** edges, int* edgeCount, CVector* centre) {
  const dxConvex* convex = static_cast<const dxConvex*>(g);
  if (vertices) *vertices = convex->m_pWorldVertices;
  if (vertexCount) *vertexCount = convex->m_nVertexCount;
  if (faces) *faces = convex->m_pFaces;
  if (faceCount) *faceCount = convex->m_nFaceCount;
  if (edges) *edges = convex->m_pEdges;
  if (edgeCount) *edgeCount = convex->m_nEdgeCount;
  if (centre) *centre = CVector(convex->m_afWorldCentre[0], convex->m_afWorldCentre[1], convex->m_afWorldCentre[2]);
}
