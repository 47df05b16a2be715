// CWingedEdgeModel: a closed polygon mesh as faces, half-edges and vertices, the boundary
// representation behind the renderer's visible, light and shadow volumes.
//
// Every half-edge belongs to one face's ring (a circular doubly linked list, counter-clockwise
// seen from outside) and has a twin: the opposite half-edge on the neighbouring face, which
// starts where this one ends. A face's plane is n.p = d with n the normalised Newell normal
// of its ring, pointing out of the solid.
//
// All records come from fixed pools shared by every model (512 faces, 512 vertices, 2048
// half-edges); running out of one is fatal. A model owns its records until reset or
// destruction returns them. Pools and models are used from the main thread only.
#pragma once

#include "core/math/Vector.h"

class CBoundingBox3D;

const int kMaxWingedEdgeFaces = 512;
const int kMaxWingedEdgeVerts = 512;
const int kMaxWingedEdgeEdges = 2048;

class CWingedEdgeModel {
 public:
  struct SEdge;
  struct SVert;

  struct SFace {
    SEdge* poFirstEdge;  // null for an empty face
    CVector vecNormal;
    float fDistance;
    float fArea;  // half the length of the unnormalised Newell normal
    SFace* poNext;
    int nMark;  // scratch for the convex operations

    // Appends a new half-edge at the end of the ring (before the first edge).
    SEdge* addEdge();
    // Appends an existing, unlinked half-edge at the end of the ring.
    void linkEdge(SEdge* poEdge);
    // With exactly two half-edges: frees both, pairs their twins with each other, true.
    bool deleteIfOnlyTwoEdges();
    // Newell's method. Fewer than 3 edges or a normal shorter than 0.001: normal and distance
    // 0, and false.
    bool computePlane();
    int countEdges() const;
  };

  struct SEdge {
    SFace* poFace;
    SEdge* poNext;
    SEdge* poPrev;
    SEdge* poTwin;  // null until paired
    SVert* poVert;  // start vertex
    int nWork;      // scratch for the convex operations

    SVert* endVert() const { return poNext->poVert; }
    // Unpairs its twin, unlinks it from its ring and frees it.
    void deleteMe();
  };

  struct SVert {
    CVector vecPos;
    SVert* poNext;
    int nWork;        // scratch for the convex operations
    float fDistance;  // signed distance to a clipping plane
  };

  CWingedEdgeModel();
  CWingedEdgeModel(const CWingedEdgeModel& o);
  virtual ~CWingedEdgeModel();
  CWingedEdgeModel& operator=(const CWingedEdgeModel& o);

  SFace* getFirstFace() const { return m_poFirstFace; }
  SVert* getFirstVert() const { return m_poFirstVert; }
  bool isEmpty() const { return m_poFirstFace == nullptr; }

  // Returns every record to the pools.
  void reset();
  // Records at the front of the model's lists; a face starts with no edges.
  SVert* allocVert();
  SFace* allocFace();
  // A half-edge with all links cleared, not yet on any ring.
  static SEdge* allocEdge();
  static void freeEdge(SEdge* poEdge);

  // Eight corners in CBoundingBox3D::corner order.
  void setToBox(const CBoundingBox3D& box);
  void setToBox(const CVector* pCorners);
  // Four base points and the apex (point 4).
  void setToPyramidFrustum(const CVector* pPoints);

  // Pairs every two half-edges of distinct faces that run between the same vertices in
  // opposite directions.
  void findEdgeTwins();
  // Dissolves e and its twin: e's other half-edges join the twin's face, which keeps its
  // plane; e's face is left empty in the list. Spikes left behind (two neighbouring half-edges
  // that are each other's twins) are removed too.
  void deleteEdgeAndMergeFaces(SEdge* e);
  void deleteEmptyFacesAndIsolatedVertices();
  // Deletes two-edge faces, merges faces without a valid plane into a neighbour, then
  // clears empty faces and isolated vertices.
  void deleteDegenerateFaces();

 protected:
  static void initHeaps();
  void buildFromTemplate(const CVector* pPoints, int nPoints, const int (*pFaces)[4], int nFaces);
  // Frees every half-edge of the face's ring; the face is left empty.
  static void freeRing(SFace* poFace);

 private:
  SFace* m_poFirstFace;
  SVert* m_poFirstVert;
};
