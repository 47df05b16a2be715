// A mesh: one drawable piece of geometry, its render packet with the box around its
// vertices. The draw loops hand lists of meshes to the back end as packet lists. Loading
// grows here with the model file.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "render/RenderPacket.h"

class CMesh : public CRenderPacket {
 public:
  CBoundingBox3D m_oBoundingBox;

  CMesh() { m_oBoundingBox.setToEmpty(); }
  // Draws the packet alone with the material or texture selected now.
  void render();
};
