/*
 * Keeps convex polyhedra as faces, vertices and directed half-edges, builds boxes and pyramids
 * from index tables, and removes degenerate faces. Each face owns a circular ring of half-edges,
 * and a half-edge's twin runs the opposite way along the same edge, normally on the neighbouring
 * face. Records come from fixed pools shared by all models, with no locking, and go back to free
 * lists threaded through poNext. Edits only empty the rings of faces they remove;
 * deleteEmptyFacesAndIsolatedVertices later returns those faces and the unused vertices to the
 * pools.
 */
#include "core/math/WingedEdgeModel.h"

#include "core/Fatal.h"
#include "core/math/BoundingBox3D.h"

#include <cstdint>

namespace {

typedef CWingedEdgeModel::SFace SFace;
typedef CWingedEdgeModel::SEdge SEdge;
typedef CWingedEdgeModel::SVert SVert;

// The pools shared by every model, and their free lists (through the records' next links).
SFace faceHeap[kMaxWingedEdgeFaces];
SVert vertHeap[kMaxWingedEdgeVerts];
SEdge edgeHeap[kMaxWingedEdgeEdges];
SFace* firstFreeFace = nullptr;
SVert* firstFreeVert = nullptr;
SEdge* firstFreeEdge = nullptr;
// Guards against a second initHeaps, which would put records that models still hold back on the
// free lists.
bool heapInitted = false;

// Box faces by corner index (bit 0 max x, bit 1 max y, bit 2 max z), counter-clockwise seen
// from outside; the pyramid's triangles end with -1, the apex is point 4.
const int kBoxTemplate[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
// Each edge appears once in each direction across the faces, as 0 -> 2 in the first triangle and 2
// -> 0 in the base. findEdgeTwins depends on this, so a changed row must keep its winding.
const int kPyramidTemplate[5][4] = {{4, 0, 2, -1}, {4, 3, 1, -1}, {4, 1, 0, -1}, {4, 2, 3, -1}, {0, 1, 3, 2}};

// The caller must already have taken the record off its model's list and emptied its ring, because
// poNext is overwritten here.
void freeFaceRecord(SFace* poFace) {
  poFace->poNext = firstFreeFace;
  firstFreeFace = poFace;
}

void freeVertRecord(SVert* poVert) {
  poVert->poNext = firstFreeVert;
  firstFreeVert = poVert;
}

// Removes two neighbouring half-edges that are each other's twins (a -> b -> a) until none
// is left; the ring may end up empty.
void removeSpikes(SFace* poFace) {
  // Each removal restarts the scan, since e and n are then on the free list and poFirstEdge may
  // have moved. Removing one spike can also expose another: a -> b, b -> c, c -> b, b -> a
  // vanishes in two rounds.
  bool bRemoved = true;
  while (bRemoved && poFace->poFirstEdge) {
    bRemoved = false;
    SEdge* e = poFace->poFirstEdge;
    do {
      SEdge* n = e->poNext;
      if (n != e && e->poTwin == n) {
        e->poTwin = n->poTwin = nullptr;
        n->deleteMe();
        e->deleteMe();
        bRemoved = true;
        break;
      }
      e = n;
    } while (e != poFace->poFirstEdge);
  }
}

}  // namespace

// ---- SFace ----

void CWingedEdgeModel::SFace::linkEdge(SEdge* poEdge) {
  poEdge->poFace = this;
  if (!poFirstEdge) {
    poEdge->poNext = poEdge->poPrev = poEdge;
    poFirstEdge = poEdge;
    return;
  }
  // The ring is circular, so the last edge is the one before the first. Appending there keeps the
  // ring in the order of the calls, which gives a face its winding.
  SEdge* poLast = poFirstEdge->poPrev;
  poEdge->poPrev = poLast;
  poEdge->poNext = poFirstEdge;
  poLast->poNext = poEdge;
  poFirstEdge->poPrev = poEdge;
}

CWingedEdgeModel::SEdge* CWingedEdgeModel::SFace::addEdge() {
  SEdge* poEdge = allocEdge();
  linkEdge(poEdge);
  return poEdge;
}

int CWingedEdgeModel::SFace::countEdges() const {
  if (!poFirstEdge) return 0;
  int n = 0;
  const SEdge* e = poFirstEdge;
  do {
    ++n;
    e = e->poNext;
  } while (e != poFirstEdge);
  return n;
}

// A face with only p -> q and q -> p encloses nothing. Its two outer twins run opposite ways along
// the same edge, so they become each other's twins and the surface closes over the gap. If one
// side has no twin, the other ends up with none. The empty face stays in the model's list.
bool CWingedEdgeModel::SFace::deleteIfOnlyTwoEdges() {
  if (countEdges() != 2) return false;
  SEdge* a = poFirstEdge;
  SEdge* b = a->poNext;
  SEdge* poTwinA = a->poTwin == b ? nullptr : a->poTwin;
  SEdge* poTwinB = b->poTwin == a ? nullptr : b->poTwin;
  if (poTwinA) poTwinA->poTwin = poTwinB;
  if (poTwinB) poTwinB->poTwin = poTwinA;
  freeEdge(a);
  freeEdge(b);
  poFirstEdge = nullptr;
  return true;
}

bool CWingedEdgeModel::SFace::computePlane() {
  CVector n = kZeroVector, sum = kZeroVector;
  int nEdges = 0;
  if (poFirstEdge) {
    const SEdge* e = poFirstEdge;
    do {
      const CVector& a = e->poVert->vecPos;
      const CVector& b = e->endVert()->vecPos;
      // Newell's sum: n becomes the face normal with a length of twice the area, even if the
      // points are not quite in one plane. A unit square counter-clockwise in the XY plane gives n
      // = (0, 0, 2) and area 1.
      n.x += (a.y - b.y) * (a.z + b.z);
      n.y += (a.z - b.z) * (a.x + b.x);
      n.z += (a.x - b.x) * (a.y + b.y);
      sum += a;
      ++nEdges;
      e = e->poNext;
    } while (e != poFirstEdge);
  }
  // The normal stays zero when there are fewer than three edges or the area is below 0.0005;
  // deleteDegenerateFaces recognises such faces by it.
  vecNormal = kZeroVector;
  fDistance = 0.0f;
  if (nEdges < 3) {
    fArea = 0.0f;
    return false;
  }
  float fLength = n.length();
  fArea = fLength / 2.0f;
  if (fLength < 0.001f) return false;
  vecNormal = n / fLength;
  // The plane passes through the average of the corners: a point p lies on it when vecNormal * p
  // equals fDistance.
  fDistance = vecNormal * (sum / static_cast<float>(nEdges));
  return true;
}

// ---- SEdge ----

void CWingedEdgeModel::SEdge::deleteMe() {
  // The twin is cleared only if it still points back, so a twin that has been paired anew keeps
  // its partner.
  if (poTwin && poTwin->poTwin == this) poTwin->poTwin = nullptr;
  if (poNext == this) {
    poFace->poFirstEdge = nullptr;
  } else {
    poPrev->poNext = poNext;
    poNext->poPrev = poPrev;
    if (poFace->poFirstEdge == this) poFace->poFirstEdge = poNext;
  }
  freeEdge(this);
}

// ---- Pools ----

void CWingedEdgeModel::initHeaps() {
  if (heapInitted) return;
  heapInitted = true;
  for (int i = 0; i < kMaxWingedEdgeFaces; ++i) faceHeap[i].poNext = i + 1 < kMaxWingedEdgeFaces ? &faceHeap[i + 1] : nullptr;
  for (int i = 0; i < kMaxWingedEdgeVerts; ++i) vertHeap[i].poNext = i + 1 < kMaxWingedEdgeVerts ? &vertHeap[i + 1] : nullptr;
  for (int i = 0; i < kMaxWingedEdgeEdges; ++i) edgeHeap[i].poNext = i + 1 < kMaxWingedEdgeEdges ? &edgeHeap[i + 1] : nullptr;
  firstFreeFace = &faceHeap[0];
  firstFreeVert = &vertHeap[0];
  firstFreeEdge = &edgeHeap[0];
}

CWingedEdgeModel::SVert* CWingedEdgeModel::allocVert() {
  SVert* poVert = firstFreeVert;
  if (!poVert) GTFO("Out of convex polyhedra verts.");
  // The free list must move on before poNext is reused to link the record into the model. vecPos
  // is left for the caller to set.
  firstFreeVert = poVert->poNext;
  poVert->poNext = m_poFirstVert;
  poVert->nWork = 0;
  poVert->fDistance = 0.0f;
  m_poFirstVert = poVert;
  return poVert;
}

CWingedEdgeModel::SFace* CWingedEdgeModel::allocFace() {
  SFace* poFace = firstFreeFace;
  if (!poFace) GTFO("Out of convex polyhedra faces.");
  firstFreeFace = poFace->poNext;
  poFace->poFirstEdge = nullptr;
  poFace->vecNormal = kZeroVector;
  poFace->fDistance = 0.0f;
  poFace->fArea = 0.0f;
  poFace->nMark = 0;
  poFace->poNext = m_poFirstFace;
  m_poFirstFace = poFace;
  return poFace;
}

CWingedEdgeModel::SEdge* CWingedEdgeModel::allocEdge() {
  // A face can ask for an edge without going through a model, so the pools are set up here as
  // well. allocVert and allocFace count on the constructor for that.
  initHeaps();
  SEdge* poEdge = firstFreeEdge;
  if (!poEdge) GTFO("Out of convex polyhedra edges.");
  firstFreeEdge = poEdge->poNext;
  *poEdge = SEdge{nullptr, nullptr, nullptr, nullptr, nullptr, 0};
  return poEdge;
}

// Overwrites poNext and repairs neither ring nor twin, so callers read the next link and relink
// the neighbours first.
void CWingedEdgeModel::freeEdge(SEdge* poEdge) {
  poEdge->poNext = firstFreeEdge;
  firstFreeEdge = poEdge;
}

void CWingedEdgeModel::freeRing(SFace* poFace) {
  SEdge* e = poFace->poFirstEdge;
  if (!e) return;
  // Cutting the ring before its first edge gives the walk a null end; otherwise it would come back
  // to an edge already freed. Twins on other faces are not cleared.
  e->poPrev->poNext = nullptr;
  while (e) {
    SEdge* poNext = e->poNext;
    freeEdge(e);
    e = poNext;
  }
  poFace->poFirstEdge = nullptr;
}

// ---- Model ----

CWingedEdgeModel::CWingedEdgeModel() : m_poFirstFace(nullptr), m_poFirstVert(nullptr) { initHeaps(); }

// The default constructor runs first because the assignment begins with reset, which needs valid
// list heads.
CWingedEdgeModel::CWingedEdgeModel(const CWingedEdgeModel& o) : CWingedEdgeModel() { *this = o; }

CWingedEdgeModel::~CWingedEdgeModel() { reset(); }

void CWingedEdgeModel::reset() {
  while (m_poFirstFace) {
    SFace* poFace = m_poFirstFace;
    m_poFirstFace = poFace->poNext;
    freeRing(poFace);
    freeFaceRecord(poFace);
  }
  while (m_poFirstVert) {
    SVert* poVert = m_poFirstVert;
    m_poFirstVert = poVert->poNext;
    freeVertRecord(poVert);
  }
}

CWingedEdgeModel& CWingedEdgeModel::operator=(const CWingedEdgeModel& o) {
  if (&o == this) return *this;
  reset();
  // Copies by pool index, so the source is left untouched. Allocating at the front of the
  // lists leaves the copies in reverse order of the source.
  static SVert* s_vertCopy[kMaxWingedEdgeVerts];
  static SEdge* s_edgeCopy[kMaxWingedEdgeEdges];
  for (SVert* v = o.m_poFirstVert; v; v = v->poNext) {
    SVert* poCopy = allocVert();
    poCopy->vecPos = v->vecPos;
    // The position in the pool serves as the key from an original to its copy; the edges below use
    // the same scheme.
    s_vertCopy[v - vertHeap] = poCopy;
  }
  for (SFace* f = o.m_poFirstFace; f; f = f->poNext) {
    SFace* poCopy = allocFace();
    poCopy->vecNormal = f->vecNormal;
    poCopy->fDistance = f->fDistance;
    poCopy->fArea = f->fArea;
    if (!f->poFirstEdge) continue;
    SEdge* e = f->poFirstEdge;
    do {
      SEdge* poEdge = poCopy->addEdge();
      poEdge->poVert = s_vertCopy[e->poVert - vertHeap];
      s_edgeCopy[e - edgeHeap] = poEdge;
      e = e->poNext;
    } while (e != f->poFirstEdge);
  }
  // Twins need a second pass because a twin may lie on a face that had not been copied yet. Each
  // twin must belong to a face of o, or its table entry would be unset or left from an earlier
  // copy.
  for (SFace* f = o.m_poFirstFace; f; f = f->poNext) {
    if (!f->poFirstEdge) continue;
    SEdge* e = f->poFirstEdge;
    do {
      if (e->poTwin) s_edgeCopy[e - edgeHeap]->poTwin = s_edgeCopy[e->poTwin - edgeHeap];
      e = e->poNext;
    } while (e != f->poFirstEdge);
  }
  return *this;
}

// Takes at most 8 points, the size of poVerts. Planes are computed once a ring is complete, and
// twins once all the faces exist.
void CWingedEdgeModel::buildFromTemplate(const CVector* pPoints, int nPoints, const int (*pFaces)[4], int nFaces) {
  reset();
  SVert* poVerts[8];
  for (int i = 0; i < nPoints; ++i) {
    poVerts[i] = allocVert();
    poVerts[i]->vecPos = pPoints[i];
  }
  for (int i = 0; i < nFaces; ++i) {
    SFace* poFace = allocFace();
    for (int k = 0; k < 4 && pFaces[i][k] >= 0; ++k) poFace->addEdge()->poVert = poVerts[pFaces[i][k]];
    poFace->computePlane();
  }
  findEdgeTwins();
}

void CWingedEdgeModel::setToBox(const CBoundingBox3D& box) {
  CVector corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = box.corner(i);
  setToBox(corners);
}

void CWingedEdgeModel::setToBox(const CVector* pCorners) { buildFromTemplate(pCorners, 8, kBoxTemplate, 6); }

void CWingedEdgeModel::setToPyramidFrustum(const CVector* pPoints) {
  buildFromTemplate(pPoints, 5, kPyramidTemplate, 5);
}

void CWingedEdgeModel::findEdgeTwins() {
  for (SFace* f = m_poFirstFace; f; f = f->poNext) {
    for (SFace* g = f->poNext; g; g = g->poNext) {
      if (!f->poFirstEdge || !g->poFirstEdge) continue;
      SEdge* a = f->poFirstEdge;
      do {
        SEdge* b = g->poFirstEdge;
        do {
          // Vertices are matched by pointer, not by position, so faces pair up only if they share
          // vertex records.
          if (a->poVert == b->endVert() && b->poVert == a->endVert()) {
            a->poTwin = b;
            b->poTwin = a;
          }
          b = b->poNext;
        } while (b != g->poFirstEdge);
        a = a->poNext;
      } while (a != f->poFirstEdge);
    }
  }
}

// Joins e's face into its twin's face. With e = a -> b in triangle abc and its twin b -> a in
// triangle bad, the result is the ring b -> c -> a -> d. The plane of the kept face is not
// recomputed.
void CWingedEdgeModel::deleteEdgeAndMergeFaces(SEdge* e) {
  SEdge* t = e->poTwin;
  if (!t) return;
  SFace* poKeep = t->poFace;
  if (poKeep == e->poFace) {
    // Both sides in one ring: only a spike can go without splitting the ring in two.
    removeSpikes(poKeep);
    return;
  }
  SFace* poGone = e->poFace;
  // Move e's other half-edges into the twin's ring in place of t:
  // t.prev -> e.next ... e.prev -> t.next.
  SEdge* poFirstMoved = e->poNext;
  SEdge* poLastMoved = e->poPrev;
  SEdge* poBefore = t->poPrev;
  SEdge* poAfter = t->poNext;
  if (poFirstMoved == e) {
    // e was alone in its ring: t simply drops out.
    t->poTwin = nullptr;
    e->poTwin = nullptr;
    t->deleteMe();
    freeEdge(e);
    poGone->poFirstEdge = nullptr;
    removeSpikes(poKeep);
    return;
  }
  // Ownership changes while the old links are intact; e itself lies outside the range from its
  // next edge to its previous one.
  for (SEdge* m = poFirstMoved;; m = m->poNext) {
    m->poFace = poKeep;
    if (m == poLastMoved) break;
  }
  if (poBefore == t) {
    // t was alone in its ring: the moved edges form it.
    poLastMoved->poNext = poFirstMoved;
    poFirstMoved->poPrev = poLastMoved;
  } else {
    poBefore->poNext = poFirstMoved;
    poFirstMoved->poPrev = poBefore;
    poLastMoved->poNext = poAfter;
    poAfter->poPrev = poLastMoved;
  }
  // The kept face may have started at t, which is about to be freed, so its start moves to an edge
  // that stays.
  poKeep->poFirstEdge = poFirstMoved;
  poGone->poFirstEdge = nullptr;
  freeEdge(e);
  freeEdge(t);
  // Faces that shared several edges in a row now hold the remaining pairs side by side in one
  // ring, as spikes.
  removeSpikes(poKeep);
}

void CWingedEdgeModel::deleteEmptyFacesAndIsolatedVertices() {
  // pp points at the link leading to the current record, so the head and later records are
  // unlinked the same way. Empty faces must go first, because the marking loop below reads an edge
  // of each face without a null test.
  for (SFace** pp = &m_poFirstFace; *pp;) {
    SFace* f = *pp;
    if (f->poFirstEdge) {
      pp = &f->poNext;
      continue;
    }
    *pp = f->poNext;
    freeFaceRecord(f);
  }
  for (SVert* v = m_poFirstVert; v; v = v->poNext) v->nWork = 0;
  for (SFace* f = m_poFirstFace; f; f = f->poNext) {
    SEdge* e = f->poFirstEdge;
    do {
      e->poVert->nWork = 1;
      e = e->poNext;
    } while (e != f->poFirstEdge);
  }
  for (SVert** pp = &m_poFirstVert; *pp;) {
    SVert* v = *pp;
    if (v->nWork) {
      pp = &v->poNext;
      continue;
    }
    *pp = v->poNext;
    freeVertRecord(v);
  }
}

void CWingedEdgeModel::deleteDegenerateFaces() {
  // Emptied faces stay in the list until the final call, so both loops can keep following poNext.
  for (SFace* f = m_poFirstFace; f; f = f->poNext) f->deleteIfOnlyTwoEdges();
  for (SFace* f = m_poFirstFace; f; f = f->poNext) {
    // Normals are either unit length or zero, and 0.7 separates the two. If a face merges into
    // another degenerate one, that one comes later in the list and is merged in its turn.
    if (!f->poFirstEdge || f->vecNormal.lengthSq() >= 0.7f) continue;
    // Merge across the first half-edge whose twin lies on another face.
    SEdge* poAcross = nullptr;
    SEdge* e = f->poFirstEdge;
    do {
      if (e->poTwin && e->poTwin->poFace != f) {
        poAcross = e;
        break;
      }
      e = e->poNext;
    } while (e != f->poFirstEdge);
    if (poAcross) {
      deleteEdgeAndMergeFaces(poAcross);
    } else {
      // Nothing to merge into: the face only borders itself, so it closes on its own.
      freeRing(f);
    }
  }
  deleteEmptyFacesAndIsolatedVertices();
}
