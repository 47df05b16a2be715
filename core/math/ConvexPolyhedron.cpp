#include "core/math/ConvexPolyhedron.h"

#include <cmath>

namespace {

typedef CWingedEdgeModel::SFace SFace;
typedef CWingedEdgeModel::SEdge SEdge;
typedef CWingedEdgeModel::SVert SVert;

// Vertex classes against a clipping plane; an edge's class is the union of its ends'.
enum EPlaneSide { kOnPlane = 0, kOutside = 1, kInside = 2, kCrossing = 3 };
// Face fates while clipping, in SFace::nMark.
enum EFaceFate { kFaceKept = 0, kFaceTrimmed = 1, kFaceRemoved = 2 };
// Half-edge states while clipping, in SEdge::nWork.
enum EEdgeState { kEdgeKept = 0, kEdgeDead = 1, kEdgeOpen = 2 };
// Face marks while growing.
enum EGrowMark { kFaceSees = 1, kFaceBlind = 2, kFaceNew = 3, kFaceKeeper = 4, kFaceGoes = 5 };

// Scratch lists sized by the edge pool; every model is used on the main thread.
SEdge* s_ring[kMaxWingedEdgeEdges];
SEdge* s_open[kMaxWingedEdgeEdges];
SFace* s_faceStack[kMaxWingedEdgeFaces];

float clipTolerance(float d) { return 0.01f + 0.001f * std::fabs(d); }

int gatherRing(SFace* f) {
  int n = 0;
  if (!f->poFirstEdge) return 0;
  SEdge* e = f->poFirstEdge;
  do {
    s_ring[n++] = e;
    e = e->poNext;
  } while (e != f->poFirstEdge && n < kMaxWingedEdgeEdges);
  return n;
}

// A new half-edge starting at v, linked into e's ring right after e.
SEdge* insertAfter(SEdge* e, SVert* v) {
  SEdge* poNew = CWingedEdgeModel::allocEdge();
  poNew->poFace = e->poFace;
  poNew->poVert = v;
  poNew->poPrev = e;
  poNew->poNext = e->poNext;
  e->poNext->poPrev = poNew;
  e->poNext = poNew;
  return poNew;
}

float seenBy(const SFace* f, const CVector& p) { return f->vecNormal * p - f->fDistance; }

// Marks with nTo the start and every face reached from it through faces marked nFrom, and,
// with a point given, through faces marked nAlso that see the point at all (but the one
// that must stay). Returns how many faces marked nAlso it took.
int floodFaces(SFace* poStart, int nFrom, int nTo, const CVector* poPoint = nullptr, int nAlso = 0,
               const SFace* poStays = nullptr) {
  int nStack = 0, nTaken = 0;
  poStart->nMark = nTo;
  s_faceStack[nStack++] = poStart;
  while (nStack > 0) {
    int n = gatherRing(s_faceStack[--nStack]);
    for (int i = 0; i < n; ++i) {
      SEdge* t = s_ring[i]->poTwin;
      if (!t) continue;
      SFace* f = t->poFace;
      bool bAlso = poPoint && f->nMark == nAlso && f != poStays && seenBy(f, *poPoint) > 0.0f;
      if (f->nMark != nFrom && !bAlso) continue;
      nTaken += bAlso;
      f->nMark = nTo;
      s_faceStack[nStack++] = f;
    }
  }
  return nTaken;
}

}  // namespace

// Chooses the faces the point replaces (kFaceGoes; the rest are kFaceKeeper): what goes is
// connected, what stays is connected, and no face that stays next to one that goes sees the
// point at all. Seeing by a tolerance alone would keep such a face where it is nearly
// coplanar with the point, and the new faces on its edges would fold out over it by as
// much as the hull is wide.
void CConvexPolyhedron::markFacesThatGo(const CVector& p, SFace* poMostSeeing, SFace* poMostHidden) {
  for (int nPass = 0; nPass < kMaxWingedEdgeFaces; ++nPass) {
    // What stays: faces that do not see the point, connected to the one that sees it least;
    // the rest go.
    floodFaces(poMostHidden, kFaceBlind, kFaceKeeper);
    for (SFace* f = getFirstFace(); f; f = f->poNext) {
      if (f->nMark != kFaceKeeper) f->nMark = kFaceSees;
    }
    // What goes: the faces connected to the one that sees it most, and next to them those
    // that see it by less than the tolerance; an island that sees it apart from them stays.
    int nTaken = floodFaces(poMostSeeing, kFaceSees, kFaceGoes, &p, kFaceKeeper, poMostHidden);
    for (SFace* f = getFirstFace(); f; f = f->poNext) {
      if (f->nMark == kFaceSees) f->nMark = kFaceKeeper;
    }
    // Taking faces that stayed may have cut others off from the one that sees it least.
    if (nTaken == 0) return;
    for (SFace* f = getFirstFace(); f; f = f->poNext) f->nMark = f->nMark == kFaceGoes ? kFaceSees : kFaceBlind;
  }
}

// Splits every edge running from inside to outside at the plane, with a vertex of class
// kOnPlane on both of its half-edges.
void CConvexPolyhedron::splitCrossingEdges() {
  for (SFace* f = getFirstFace(); f; f = f->poNext) {
    if (!f->poFirstEdge) continue;
    SEdge* e = f->poFirstEdge;
    do {
      SVert* a = e->poVert;
      SVert* b = e->endVert();
      if ((a->nWork | b->nWork) == kCrossing) {
        SVert* v = allocVert();
        float sa = a->fDistance, sb = b->fDistance;
        v->vecPos = (b->vecPos * sa - a->vecPos * sb) / (sa - sb);
        v->fDistance = 0.0f;
        v->nWork = kOnPlane;
        SEdge* t = e->poTwin;
        SEdge* poTail = insertAfter(e, v);  // v -> b
        if (t) {
          SEdge* poTwinTail = insertAfter(t, v);  // v -> a
          e->poTwin = poTwinTail;
          poTwinTail->poTwin = e;
          t->poTwin = poTail;
          poTail->poTwin = t;
        }
      }
      e = e->poNext;
    } while (e != f->poFirstEdge);
  }
}

// Removes what lies outside: faces without an inside vertex go whole; faces with vertices
// on both sides lose their outside run, which is replaced by one edge along the plane. Every
// surviving half-edge that lost its twin is left marked kEdgeOpen for the closing face.
void CConvexPolyhedron::trimFaces() {
  for (SFace* f = getFirstFace(); f; f = f->poNext) {
    bool bOutside = false, bInside = false;
    int n = gatherRing(f);
    for (int i = 0; i < n; ++i) {
      bOutside |= s_ring[i]->poVert->nWork == kOutside;
      bInside |= s_ring[i]->poVert->nWork == kInside;
      s_ring[i]->nWork = kEdgeKept;
    }
    f->nMark = !bOutside ? kFaceKept : bInside ? kFaceTrimmed : kFaceRemoved;
    for (int i = 0; i < n; ++i) {
      if (f->nMark == kFaceRemoved || s_ring[i]->poVert->nWork == kOutside) s_ring[i]->nWork = kEdgeDead;
    }
  }
  for (SFace* f = getFirstFace(); f; f = f->poNext) {
    int n = gatherRing(f);
    for (int i = 0; i < n; ++i) {
      SEdge* e = s_ring[i];
      if (e->nWork == kEdgeKept && (!e->poTwin || e->poTwin->nWork == kEdgeDead)) e->nWork = kEdgeOpen;
    }
  }
  for (SFace* f = getFirstFace(); f; f = f->poNext) {
    if (f->nMark == kFaceRemoved) {
      freeRing(f);
      continue;
    }
    if (f->nMark != kFaceTrimmed) continue;
    int n = gatherRing(f);
    // Relink the surviving half-edges in ring order; one followed by a dead run now runs
    // along the plane to the end of that run, and has no twin yet.
    int nLive = 0;
    for (int i = 0; i < n; ++i) {
      if (s_ring[i]->nWork != kEdgeDead) s_ring[nLive++] = s_ring[i];
      else freeEdge(s_ring[i]);
    }
    for (int i = 0; i < nLive; ++i) {
      SEdge* e = s_ring[i];
      SEdge* poNext = s_ring[(i + 1) % nLive];
      if (e->poNext != poNext) e->nWork = kEdgeOpen;
      e->poNext = poNext;
      poNext->poPrev = e;
    }
    f->poFirstEdge = s_ring[0];
  }
}

// Closes the cut with new faces whose half-edges twin the open ones. The open half-edges
// form closed loops (the border of what is left), one face per loop.
bool CConvexPolyhedron::closeCut() {
  int nOpen = 0;
  for (SFace* f = getFirstFace(); f; f = f->poNext) {
    int n = gatherRing(f);
    for (int i = 0; i < n; ++i) {
      SEdge* h = s_ring[i];
      if (h->nWork != kEdgeOpen) continue;
      SEdge* c = allocEdge();
      c->poVert = h->endVert();
      c->poTwin = h;
      h->poTwin = c;
      h->nWork = kEdgeKept;
      s_open[nOpen++] = c;
    }
  }
  bool bAllValid = true;
  int nLeft = nOpen;
  while (nLeft > 0) {
    SFace* poCap = allocFace();
    SEdge* c = s_open[--nLeft];
    SVert* poStart = c->poVert;
    poCap->linkEdge(c);
    // Follow the loop: the next edge starts where this one ends (at its twin's start).
    while (c->poTwin->poVert != poStart) {
      int k = 0;
      while (k < nLeft && s_open[k]->poVert != c->poTwin->poVert) ++k;
      if (k == nLeft) break;
      c = s_open[k];
      s_open[k] = s_open[--nLeft];
      poCap->linkEdge(c);
    }
    bAllValid &= poCap->computePlane();
  }
  if (bAllValid) {
    deleteEmptyFacesAndIsolatedVertices();
  } else {
    deleteDegenerateFaces();
  }
  if (isEmpty()) {
    reset();
    return false;
  }
  return true;
}

bool CConvexPolyhedron::intersectHalfSpace(const CVector& n, float d) {
  float eps = clipTolerance(d);
  bool bInside = false, bOutside = false;
  for (SVert* v = getFirstVert(); v; v = v->poNext) {
    v->fDistance = n * v->vecPos - d;
    v->nWork = v->fDistance > eps ? kOutside : v->fDistance < -eps ? kInside : kOnPlane;
    bInside |= v->nWork == kInside;
    bOutside |= v->nWork == kOutside;
  }
  if (!bInside) {
    reset();
    return false;
  }
  if (!bOutside) return true;
  splitCrossingEdges();
  trimFaces();
  return closeCut();
}

bool CConvexPolyhedron::intersectHalfSpaces(int nCount, const CVector* pNormals, const float* pfDistances) {
  if (isEmpty()) return false;
  const int kBatch = 32;
  for (int nFirst = 0; nFirst < nCount; nFirst += kBatch) {
    int nEnd = nFirst + kBatch < nCount ? nFirst + kBatch : nCount;
    // Classify the whole batch against the current vertices first: a plane with everything
    // outside ends it at once, a plane with everything inside needs no cut.
    uint32_t nCutting = 0;
    for (int i = nFirst; i < nEnd; ++i) {
      float eps = clipTolerance(pfDistances[i]);
      bool bInside = false, bOutside = false;
      for (SVert* v = getFirstVert(); v; v = v->poNext) {
        float s = pNormals[i] * v->vecPos - pfDistances[i];
        bOutside |= s > eps;
        bInside |= s < -eps;
      }
      if (bOutside && !bInside) {
        reset();
        return false;
      }
      if (bOutside && bInside) nCutting |= 1u << (i - nFirst);
    }
    for (int i = nFirst; i < nEnd; ++i) {
      if ((nCutting & (1u << (i - nFirst))) && !intersectHalfSpace(pNormals[i], pfDistances[i])) return false;
    }
  }
  return true;
}

bool CConvexPolyhedron::intersectClipVolume(const CClipVolume& volume) {
  if (isEmpty()) return false;
  int nSlabs = volume.m_nSlabs < 0 ? 0 : volume.m_nSlabs > kMaxClipSlabs ? kMaxClipSlabs : volume.m_nSlabs;
  bool bCutLow[kMaxClipSlabs], bCutHigh[kMaxClipSlabs];
  bool bAnyCut = false;
  for (int i = 0; i < nSlabs; ++i) {
    const SClipSlab& slab = volume.m_slabs[i];
    float fEpsLow = clipTolerance(slab.fMin), fEpsHigh = clipTolerance(slab.fMax);
    bool bAllBelow = true, bAllAbove = true;
    bCutLow[i] = bCutHigh[i] = false;
    for (SVert* v = getFirstVert(); v; v = v->poNext) {
      float s = slab.vecNormal * v->vecPos;
      bCutLow[i] |= s < slab.fMin - fEpsLow;
      bCutHigh[i] |= s > slab.fMax + fEpsHigh;
      bAllBelow &= s < slab.fMin + fEpsLow;
      bAllAbove &= s > slab.fMax - fEpsHigh;
    }
    if (bAllBelow || bAllAbove) {
      reset();
      return false;
    }
    bAnyCut |= bCutLow[i] || bCutHigh[i];
  }
  if (!bAnyCut) return true;
  for (int i = 0; i < nSlabs; ++i) {
    const SClipSlab& slab = volume.m_slabs[i];
    if (bCutLow[i] && !intersectHalfSpace(-slab.vecNormal, -slab.fMin)) return false;
    if (bCutHigh[i] && !intersectHalfSpace(slab.vecNormal, slab.fMax)) return false;
  }
  return true;
}

void CConvexPolyhedron::addPoint(const CVector& p) {
  float e = 0.001f + 0.001f * p.length();
  SFace* poMostSeeing = nullptr;
  SFace* poMostHidden = nullptr;
  float fMost = 0.0f, fLeast = 0.0f;
  for (SFace* f = getFirstFace(); f; f = f->poNext) {
    float s = seenBy(f, p);
    f->nMark = s > e + 0.001f * std::fabs(f->fDistance) ? kFaceSees : kFaceBlind;
    if (f->nMark == kFaceSees && s > fMost) {
      fMost = s;
      poMostSeeing = f;
    }
    if (s < fLeast) {
      fLeast = s;
      poMostHidden = f;
    }
  }
  if (fMost < 0.2f || !poMostSeeing || !poMostHidden) return;
  markFacesThatGo(p, poMostSeeing, poMostHidden);

  // The horizon: keepers' half-edges across from a face that goes.
  int nHorizon = 0;
  for (SFace* f = getFirstFace(); f; f = f->poNext) {
    if (f->nMark != kFaceKeeper) continue;
    int n = gatherRing(f);
    for (int i = 0; i < n; ++i) {
      SEdge* t = s_ring[i]->poTwin;
      if (t && t->poFace->nMark != kFaceKeeper) s_open[nHorizon++] = s_ring[i];
    }
  }
  // One loop passes each vertex once; should the faces chosen still not make one, the
  // point is left out rather than the hull folded.
  for (int i = 0; i < nHorizon; ++i) s_open[i]->poVert->nWork = 0;
  for (int i = 0; i < nHorizon; ++i) {
    if (s_open[i]->poVert->nWork++ != 0) return;
  }
  for (SFace* f = getFirstFace(); f; f = f->poNext) {
    if (f->nMark != kFaceKeeper) freeRing(f);
  }
  deleteEmptyFacesAndIsolatedVertices();

  // A fan of triangles from the horizon to the new vertex: (b -> a) twins the horizon edge
  // a -> b, then a -> apex and apex -> b, which pair with the neighbouring triangles.
  SVert* poApex = allocVert();
  poApex->vecPos = p;
  for (int i = 0; i < nHorizon; ++i) {
    SEdge* h = s_open[i];
    SFace* poTriangle = allocFace();
    SEdge* poBase = poTriangle->addEdge();
    poBase->poVert = h->endVert();
    poBase->poTwin = h;
    h->poTwin = poBase;
    poTriangle->addEdge()->poVert = h->poVert;
    poTriangle->addEdge()->poVert = poApex;
    poTriangle->nMark = kFaceNew;
    poTriangle->computePlane();
    s_open[i] = poBase;
  }
  for (int i = 0; i < nHorizon; ++i) {
    SEdge* poUp = s_open[i]->poNext;  // a -> apex
    for (int k = 0; k < nHorizon && !poUp->poTwin; ++k) {
      SEdge* poDown = s_open[k]->poPrev;  // apex -> b
      if (!poDown->poTwin && poDown->endVert() == poUp->poVert) {
        poUp->poTwin = poDown;
        poDown->poTwin = poUp;
      }
    }
  }
  deleteDegenerateFaces();
}
