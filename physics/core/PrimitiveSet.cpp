/*
 * Turns a primitive or hull touching the level into contacts by running a collision query over the
 * room triangle trees. Each collider supplies only a tunnelling size and a pose function;
 * setCollide runs the tunnelling check, then the pose, then createContactList, which walks the
 * trees, repairs opposing normals and copies the results out. That order matters, because the
 * check may move the body and resets the query it borrowed. The room-part flags to ignore are
 * handed to the tree by a call separate from the query, so they are set anew before each walk.
 */
#include "physics/core/PrimitiveSet.h"

#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"
#include "physics/Body.h"
#include "physics/core/PrimitiveConvex.h"
#include "world/BoundingVolumeTree.h"
#include "world/PortalSet.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

const int kSetPurposeStatic = 10;
const int kSetPurposeDefault = 11;
const int kSetCollideStaticBit = 0x20000;
// Two unit normals with a dot below this face opposite ways.
const float kSetOpposingDot = -0.9999995f;
// The tunnelling ray reaches this far past the move; the body stops this far short of
// the surface beyond half its size.
const float kSetTunnelRayExtra = 0.01f;
const float kSetTunnelStandOff = 0.02f;

// The stride is in bytes, not elements, so contacts can sit inside larger caller structures.
ContactGeom* setContactAt(ContactGeom* contact, int i, int skip) {
  return reinterpret_cast<ContactGeom*>(reinterpret_cast<char*>(contact) + i * skip);
}

// Moves every geom of the body, and the body once, by delta.
void setMoveBodyBy(dxBody* b, const float* delta) {
  for (dxGeom* g = b->m_poFirstGeom; g; g = g->m_poBodyNext) {
    for (int k = 0; k < 3; ++k) {
      // Boxes interleave minimum and maximum per axis, so a delta of (1, 0, 0) adds 1 to elements
      // 0 and 1 and leaves the other four alone.
      g->m_aabb[2 * k] += delta[k];
      g->m_aabb[2 * k + 1] += delta[k];
    }
    // A hull keeps its centre and vertices in world space, so they have to follow the move too. A
    // hull with no world vertices has only its centre shifted.
    if (g->m_nType == dConvexClass) {
      dxConvex* h = static_cast<dxConvex*>(g);
      for (int k = 0; k < 3; ++k) h->m_afWorldCentre[k] += delta[k];
      for (int i = 0; i < h->m_nVertexCount && h->m_pWorldVertices; ++i)
        h->m_pWorldVertices[i] += CVector(delta[0], delta[1], delta[2]);
    }
    if (g->m_poTransform) {
      for (int k = 0; k < 3; ++k) g->m_poTransform->m_vecWorldPosition[k] += delta[k];
    }
  }
  for (int k = 0; k < 3; ++k) b->m_vecPosition[k] += delta[k];
}

// The frame of every set collider: the query on the scratch stack, the tunnelling check,
// the query posed like the geom, then the level.
template <class TPose>
int setCollide(dxGeom* o1, dxGeom* o2, ContactGeom* contact, int skip, float fSize, TPose pose) {
  // With no level loaded there is nothing to hit, and the body is left where it is.
  if (!CBoundingVolumeNode::root) return 0;
  void* memory = pushScratchMemoryFunction(static_cast<int>(sizeof(CCollisionInfo)), __FILE__, __LINE__);
  CCollisionInfo* query = new (memory) CCollisionInfo;
  CScratchLocalCleanupHelper<CCollisionInfo> cleanup(query, __FILE__, __LINE__);
  STunnelingData data;
  // Must come before the pose: it may put the body back, and it ends by resetting the query, which
  // would wipe a pose set earlier.
  checkTunneling(query, o1, fSize, data);
  SCollisionResult results[kSetMaxContacts];
  pose(*query, results);
  return createContactList(query, results, o1, o2, contact, skip, false, data);
}

}  // namespace

dxSet::dxSet(dxSpace* space) : dxGeom(space, false) { m_nType = dSetClass; }

void dxSet::computeAABB() {
  for (int k = 0; k < 3; ++k) {
    m_aabb[2 * k] = -kSetGeomExtent;
    m_aabb[2 * k + 1] = kSetGeomExtent;
  }
}

dxGeom* CreateSet(dxSpace* space) {
  dxGeom* g = new (std::nothrow) dxSet(space);
  if (g) {
    // The box never depends on a position, so it is computed once here and the bad flag cleared
    // for good measure of later broadphase reads.
    g->computeAABB();
    g->m_nFlags &= ~GEOM_AABB_BAD;
  }
  return g;
}

int setGeomQueryPurpose(const dxGeom* g) {
  return (g->m_nCollideBits & kSetCollideStaticBit) ? kSetPurposeStatic : kSetPurposeDefault;
}

int setGeomRoomPartFlagsToIgnore(const dxGeom* g) {
  // A negative filter means none is set; 0 is a real filter that overrides the purpose table.
  if (g->m_nRoomPartFilter >= 0) return g->m_nRoomPartFilter;
  return ignoreRoomPartFlagsForPurposeTable[setGeomQueryPurpose(g)];
}

float GeomTunnelingSize(const dxGeom* g, bool bSmallerCylinderParam) {
  switch (g->m_nType) {
    case dSphereClass:
      return GeomSphereGetRadius(g);
    case dBoxClass: {
      float sides[3];
      GeomBoxGetLengths(g, sides);
      // Half the thinnest side: a box of 2 x 4 x 1 gives 0.5.
      return 0.5f * std::min(sides[0], std::min(sides[1], sides[2]));
    }
    case dCapsuleClass: {
      float fRadius, fLength;
      GeomCapsuleGetParams(g, &fRadius, &fLength);
      return fRadius;
    }
    case dCylinderClass: {
      float fRadius, fLength;
      GeomCylinderGetParams(g, &fRadius, &fLength, nullptr);
      return bSmallerCylinderParam ? std::min(fRadius, fLength) : fRadius;
    }
    case dConvexClass:
      return GeomConvexMinDistOut(g);
    default:
      // The negative size makes checkTunnelingTrivialReject return true, so these classes never
      // cast the ray.
      return -1.0f;
  }
}

bool checkTunnelingTrivialReject(const dxGeom* g, float fSize) {
  const dxBody* b = g->m_poBody;
  if (!b || b->m_eFidelity == eSimFidelityLow || fSize < 0.0f) return true;
  const float* p = g->m_pPosition;
  const float* q = g->m_pPrevPosition;
  if (!p || !q) return true;
  const float move[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
  const float fMoveSq = dDot(move, move);
  // Besides saving work, this keeps checkTunneling from dividing by a zero move length.
  if (fMoveSq == 0.0f) return true;
  // Compared as squares to avoid a root. For size 0.5 the limit is 0.45: a move of 0.4 (0.16
  // against 0.2025) needs no check, a move of 0.5 (0.25) does. Below size 0.1 any move at all is
  // checked.
  return fSize >= 0.1f && fMoveSq <= (0.9f * fSize) * (0.9f * fSize);
}

void checkTunneling(CCollisionInfo* query, dxGeom* g, float fSize, STunnelingData& data) {
  // Set before any return, since the other fields stay unwritten unless the ray hits;
  // createContactList reads them only when the state is 2.
  data.state = 0;
  if (checkTunnelingTrivialReject(g, fSize)) return;
  const float fHalf = 0.5f * fSize;
  const CVector prev(g->m_pPrevPosition[0], g->m_pPrevPosition[1], g->m_pPrevPosition[2]);
  const CVector move = CVector(g->m_pPosition[0], g->m_pPosition[1], g->m_pPosition[2]) - prev;
  const float fLen = move.length();
  const float fRayLen = fLen + kSetTunnelRayExtra;
  query->setDefaults();
  query->setupRay(prev, prev + move * (fRayLen / fLen));  // one-sided, as every ray
  if (g->m_nRoomPartFilter >= 0) {
    query->m_nIgnoreRoomPartFlags = g->m_nRoomPartFilter;
    bvt_setRoomPartFlagsToIgnore(g->m_nRoomPartFilter);
  } else {
    // The ray skips what the static purpose skips, whatever the geom's own purpose.
    query->m_nPurpose = setGeomQueryPurpose(g);
    bvt_setRoomPartFlagsToIgnore(ignoreRoomPartFlagsForPurposeTable[kSetPurposeStatic]);
  }
  query->ignoreAllActors();
  if (!query->intersectBVT(CBoundingVolumeNode::root)) {
    query->setDefaults();
    return;
  }
  const CVector normal = query->getResult()->m_vecNormal;
  // The hit parameter is a fraction of the lengthened ray, so it is scaled by that length, not by
  // the move's. With size 0.5, a move of 2 and a hit at 0.5, the body keeps 0.5 * 2.01 - 0.25 -
  // 0.02 = 0.735 of its path. The clamp stops a hit close to the start from pushing it backwards.
  const float fKeep = std::max(0.0f, query->m_fT * fRayLen - fHalf - kSetTunnelStandOff);
  const CVector put = prev + move * (fKeep / fLen);
  data.state = 2;
  data.position[0] = put.x;
  data.position[1] = put.y;
  data.position[2] = put.z;
  data.normal[0] = normal.x;
  data.normal[1] = normal.y;
  data.normal[2] = normal.z;
  data.depth = fHalf;
  // The hit's normal and parameter have been copied out by now, so the query can be cleared for
  // the pose that follows.
  query->setDefaults();
  // Measured from the geom's position, not the body's, so a geom offset from its body still shifts
  // the body by the right amount. It is taken before anything moves.
  const float delta[3] = {put.x - g->m_pPosition[0], put.y - g->m_pPosition[1], put.z - g->m_pPosition[2]};
  setMoveBodyBy(g->m_poBody, delta);
  // Refreshing a transformed geom now keeps its previous position, the start of the move.
  g->m_poBody->m_nTunnelingState = data.state;
}

int setContactsFromResults(const SCollisionResult* results, int count, ContactGeom* contact, int skip) {
  for (int i = 0; i < count; ++i) {
    const SCollisionResult& r = results[i];
    ContactGeom* c = setContactAt(contact, i, skip);
    dSet3(c->pos, r.m_vecPoint.x, r.m_vecPoint.y, r.m_vecPoint.z);
    dSet3(c->normal, r.m_vecNormal.x, r.m_vecNormal.y, r.m_vecNormal.z);
    c->depth = r.m_fDepth;
    c->groundType = r.m_context.m_nSurface;
    c->partIndex = r.m_context.m_entity.m_nIndex2;
    c->partFlags = r.m_context.m_nIndex4;
  }
  return count;
}

void opposingNormals(SCollisionResult* results, int count) {
  int i = 0;
  // Lists of 0 or 1 results have no pair to compare and fall straight through.
  while (i < count - 1) {
    const SCollisionResult& first = results[i];
    // A result without a triangle has no face normal to fall back on, so the pass ends there.
    if (!first.m_pHitTriangle) return;
    bool bReplaced = false;
    for (int j = i + 1; j < count; ++j) {
      // The threshold admits only normals within about 0.001 radians of exactly opposite. The
      // first result's own normal is left unchanged until the scan is over, so every later result
      // is compared with the same vector.
      if (results[j].m_vecNormal * first.m_vecNormal < kSetOpposingDot) {
        results[j].m_vecNormal = results[j].m_resultTri.m_tri.getNormal();
        bReplaced = true;
      }
    }
    if (!bReplaced) {
      ++i;
      continue;
    }
    int k = i + 1;
    const SCollisionTri& tri = first.m_resultTri.m_tri;
    // Results of the same triangle directly after the first take the face normal as well, up to
    // the first one that differs. For triangles A, A, B with B opposing, B is fixed in the scan,
    // the second A here, the first A below, and the outer loop resumes at B.
    while (k < count && results[k].m_pHitTriangle == first.m_pHitTriangle &&
           results[k].m_resultTri.m_tri.m_vecP0 == tri.m_vecP0 && results[k].m_resultTri.m_tri.m_vecP1 == tri.m_vecP1 &&
           results[k].m_resultTri.m_tri.m_vecP2 == tri.m_vecP2) {
      results[k].m_vecNormal = results[k].m_resultTri.m_tri.getNormal();
      ++k;
    }
    results[i].m_vecNormal = tri.getNormal();
    i = k;
  }
}

int createContactList(CCollisionInfo* query, SCollisionResult* results, dxGeom* g, dxGeom*, ContactGeom* contact,
                      int skip, bool, STunnelingData& data) {
  // The pose has set the shape already; the settings from here on say what it may hit.
  query->m_nPurpose = setGeomQueryPurpose(g);
  query->ignoreAllActors();
  // A geom that collides with the world only passes through the breakable parts.
  query->m_bIgnoreBreakers = g->m_nCollideBits == 1u;
  query->setResultList(results, 0, kSetMaxContacts);
  query->m_bKeepBest = false;
  if (g->m_nRoomPartFilter >= 0) query->m_nIgnoreRoomPartFlags = g->m_nRoomPartFilter;
  bvt_setRoomPartFlagsToIgnore(setGeomRoomPartFlagsToIgnore(g));
  query->intersectBVT(CBoundingVolumeNode::root);
  // Runs before the tunnelling contact is added, so that contact keeps the normal the ray found
  // and takes no part in the comparison.
  opposingNormals(results, query->getResultCount());
  if (data.state == 2) query->createResult(data.position, data.normal, data.depth, nullptr, 0.0f, 0.0f, "tunneling");
  // The count is read again because the tunnelling contact may have raised it.
  return setContactsFromResults(results, query->getResultCount(), contact, skip);
}

int CollideSetSphere(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  return setCollide(o1, o2, contact, skip, GeomTunnelingSize(o1, false), [&](CCollisionInfo& q, SCollisionResult*) {
    q.setupSphereODE(GeomGetPosition(o1), GeomSphereGetRadius(o1));
  });
}

int CollideSetBox(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  return setCollide(o1, o2, contact, skip, GeomTunnelingSize(o1, false), [&](CCollisionInfo& q, SCollisionResult*) {
    float sides[3];
    GeomBoxGetLengths(o1, sides);
    // A geom without a body has no velocity to offer as a hint, so it takes the plain box setup.
    if (!o1->m_poBody) {
      q.setupBoxODE(GeomGetPosition(o1), GeomGetRotation(o1), sides);
      return;
    }
    const float* v = o1->m_poBody->m_vecLinearVel;
    q.setupBoxHintODE(GeomGetPosition(o1), GeomGetRotation(o1), sides, v[0], v[1], v[2]);
  });
}

int CollideSetCapsule(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  return setCollide(o1, o2, contact, skip, GeomTunnelingSize(o1, false), [&](CCollisionInfo& q, SCollisionResult*) {
    float fRadius, fLength;
    GeomCapsuleGetParams(o1, &fRadius, &fLength);
    q.setupCapsuleODE(GeomGetPosition(o1), GeomGetRotation(o1), fRadius, fLength);
  });
}

int CollideSetCylinder(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  return setCollide(o1, o2, contact, skip, GeomTunnelingSize(o1, false), [&](CCollisionInfo& q, SCollisionResult*) {
    float fRadius, fLength;
    GeomCylinderGetParams(o1, &fRadius, &fLength, nullptr);
    q.setupCylinderODE(GeomGetPosition(o1), GeomGetRotation(o1), fRadius, fLength);
  });
}

int CollideConvexSet(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  // Unlike the other poses, this one also passes the result array to its setup.
  return setCollide(o1, o2, contact, skip, GeomTunnelingSize(o1, false),
                    [&](CCollisionInfo& q, SCollisionResult* results) { setupInfoConvex(q, results, o1); });
}

CBoundingVolumeNode** CollideSetCreateTriList(dxGeom* g, CBoundingVolumeNode** out) {
  // Uses the smaller cylinder parameter, so a flat cylinder goes to the full collider sooner. With
  // radius 0.5 and length 0.2 the limit is 0.18 here, against 0.45 in CollideSetCylinder.
  if (!checkTunnelingTrivialReject(g, GeomTunnelingSize(g, true))) return nullptr;
  // Returning the start pointer means an empty list, which differs from null, the request for the
  // full collider.
  if (!CBoundingVolumeNode::root) return out;
  const CBoundingBox3D box(CVector(g->m_aabb[0], g->m_aabb[2], g->m_aabb[4]),
                           CVector(g->m_aabb[1], g->m_aabb[3], g->m_aabb[5]));
  bvt_setRoomPartFlagsToIgnore(setGeomRoomPartFlagsToIgnore(g));
  return CBoundingVolumeNode::root->intersectAABBCreateTriListList(box, out);
}
