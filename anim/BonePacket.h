// A skinned render packet of a deformable model: the render packet itself (its skin
// records bind each vertex to the bones of the model's palette). The skinned draw loop of
// the render context draws lists of them as render-packet lists. The bone palette and the
// packet's own loading grow here with the deformable models.
#pragma once

#include "render/RenderPacket.h"

class CBonePacket : public CRenderPacket {
 public:
  CBonePacket() { m_nType = kRenderPacketSkinned; }
};
