#include "physics/core/PrimitiveSet.h"

#include <new>

dxSet::dxSet(dxSpace* space) : dxGeom(space, false) { m_nType = dSetClass; }

void dxSet::computeAABB() {
  const float fInf = dInfinity();
  for (int k = 0; k < 3; ++k) {
    m_aabb[2 * k] = -fInf;
    m_aabb[2 * k + 1] = fInf;
  }
}

dxGeom* CreateSet(dxSpace* space) { return new (std::nothrow) dxSet(space); }
