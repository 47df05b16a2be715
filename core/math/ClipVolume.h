// CClipVolume: a convex region as an intersection of slabs, as the renderer's views build
// them for culling. A point p is inside slab i when fMin <= p . vecNormal <= fMax; a count of
// 0 means no restriction.
#pragma once

#include "core/math/Vector.h"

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
};
