// A render gizmo: a placed surface that shows the world drawn into one of the render
// textures from its own camera (a mirror, a monitor). The views give a gizmo that can be
// seen a render-to-texture scene of its own.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

class CRTTGizmo {
 public:
  enum : uint32_t { kFlagClearToColor = 0x200 };

  int m_nRenderTexture = 0;  // the render texture the gizmo's scene is drawn into
  // Only what lies on the inner side of this plane is drawn into the texture.
  CVector m_vClipPlaneNormal = CVector(0.0f, 1.0f, 0.0f);
  float m_fClipPlaneDistance = 0.0f;
  uint32_t m_nClearColor = 0;  // 0xAARRGGBB
  uint32_t m_nFlags = 0;

  bool bClearToColor() const { return (m_nFlags & kFlagClearToColor) != 0; }
};
