// CClipVolume: a convex region as an intersection of slabs, as the renderer's views build
// them for culling. A point p is inside slab i when fMin <= p . vecNormal <= fMax; a count of
// 0 means no restriction. The empty volume is one slab along X whose minimum is the largest
// float and whose maximum the smallest normal one, so that nothing is inside.
#pragma once

#include "core/math/Vector.h"

class CBoundingBox3D;
class CConvexPolyhedron;

const int kMaxClipSlabs = 16;

struct SClipSlab {
  CVector vecNormal;  // unit length
  float fMin;
  float fMax;
};

class CClipVolume {
 public:
  int m_nSlabs;
  SClipSlab m_slabs[kMaxClipSlabs];

  void setUnrestricted() { m_nSlabs = 0; }
  void setEmpty();
  // Three slabs along X, Y and Z; a box with min above max on an axis gives the empty
  // volume.
  void setToBox(const CBoundingBox3D& box);
  // At most 16 slabs that hold the polyhedron, thin ones at large angles to each other
  // first; nearly parallel faces share a slab. False, leaving the empty volume, for a
  // polyhedron without faces or a flat one.
  bool setup(const CConvexPolyhedron& polyhedron);
  // 1 inside every slab, 0 crossing, -1 outside one (touching a face from outside counts
  // as outside). A volume without slabs holds everything.
  int classifyBox(const CBoundingBox3D& box) const;
};
