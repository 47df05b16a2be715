#include "render/VertexDesc.h"

const CVertexDesc kSVertexDesc = {static_cast<int>(sizeof(SVertex)), 0};
const CVertexDesc kSD3DLVertexDesc = {static_cast<int>(sizeof(SD3DLVertex)), 0};
const CVertexDesc kSD3DTLVertexDesc = {static_cast<int>(sizeof(SD3DTLVertex)), kVertexDescScreenSpace};
const CVertexDesc kSVertexBasisDesc = {static_cast<int>(sizeof(SVertexBasis)), 0};
const CVertexDesc kSParticleVertexDesc = {static_cast<int>(sizeof(SParticleVertex)), 0};

void initVertexDescs() {}
