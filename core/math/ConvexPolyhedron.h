// CConvexPolyhedron: a winged-edge model whose operations keep it convex: clipping by
// half-spaces and by a clip volume, and growing the hull by a point.
//
// Clipping keeps the part with n.p <= d. A vertex within eps = 0.01 + 0.001 |d| of a plane
// counts as on it, so planes through a vertex do not split edges there. Each clipping
// operation returns false and leaves the model empty when nothing is left.
#pragma once

#include "core/math/ClipVolume.h"
#include "core/math/WingedEdgeModel.h"

class CConvexPolyhedron : public CWingedEdgeModel {
 public:
  bool intersectHalfSpace(const CVector& n, float d);
  // Keeps the intersection with every half-space pNormals[i].p <= pfDistances[i].
  bool intersectHalfSpaces(int nCount, const CVector* pNormals, const float* pfDistances);
  // Keeps the part inside every slab (at most kMaxClipSlabs are read).
  bool intersectClipVolume(const CClipVolume& volume);
  // Grows to the convex hull of itself and p. A point less than 0.2 outside every face, or
  // a model without faces, leaves it unchanged. A face next to the faces p replaces is
  // replaced too when it sees p at all, so the new faces never fold out over a face nearly
  // coplanar with p.
  void addPoint(const CVector& p);

 private:
  void splitCrossingEdges();
  void trimFaces();
  bool closeCut();
  void markFacesThatGo(const CVector& p, SFace* poMostSeeing, SFace* poMostHidden);
};
