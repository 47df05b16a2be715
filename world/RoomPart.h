// One render part of a room: a mesh of the level geometry with its material, the way it is
// lit, its boxes and how it is placed. The level's render passes chain parts into buckets
// through the next link and give each lit part a light context on its first draw.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "render/Mesh.h"

#include <cstdint>

class CXForm;
struct SGen2SimpleLightContext;

class CRoomPart : public CMesh {
 public:
  // Bits of m_nPartFlags.
  enum : uint32_t {
    kHidden = 0x1000,
    kHardwareBrush = 0x20000,
    kPolyFlag40 = 0x40000000,  // drawn with polygon flag 0x40
  };
  // Kinds of m_nKind.
  enum : int { kKindSkyBox = 5 };

  uint32_t m_nPartFlags = 0;
  int m_nKind = 0;
  // 1 and 6 light-mapped, 2, 3, 4 and 8 vertex-lit, 7 dynamically lit; others not drawn.
  int m_nLightingKind = 0;
  uint16_t m_nMaterialIndex = 0;  // into the set's material table
  uint16_t m_nRoomIndex = 0;      // written by the passes
  // The own-space box is the mesh's; the world box places it.
  CBoundingBox3D m_oWorldBox = CBoundingBox3D(CVector(0, 0, 0), CVector(0, 0, 0));
  int m_nBrushIndex = -1;          // into the set's hardware brushes, -1 for none
  const CXForm* m_poTransform = nullptr;  // null for none
  CRoomPart* m_poNextPart = nullptr;
  void* m_pNodeUserData = nullptr;
  SGen2SimpleLightContext* m_poLightContext = nullptr;  // null until first lit
  int m_nSortType = 0;
  float m_fSortBias = 0.0f;
};
