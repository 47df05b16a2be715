// The render device's vertex kinds and the descriptors that name them. The graphics back
// end tells kinds apart by descriptor address and reads the component flags.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

// Component flag of vertices already transformed to the screen.
const uint32_t kVertexDescScreenSpace = 0x4;

class CVertexDesc {
 public:
  int m_nStride;
  uint32_t m_nComponentFlags;
};

struct SVertex {
  CVector m_vPosition;
  CVector m_vNormal;
  float m_fU, m_fV;
};

struct SD3DLVertex {
  CVector m_vPosition;
  float m_fRhw;         // reciprocal w of the pre-transformed kind; unused by the lit kind
  uint32_t m_nDiffuse;  // 0xAARRGGBB
  uint32_t m_nSpecular;
  float m_fU, m_fV;
};

struct SD3DTLVertex {
  CVector m_vPosition;
  float m_fRhw;
  uint32_t m_nDiffuse;
  uint32_t m_nSpecular;
  float m_fU, m_fV;
};

struct SVertexBasis {
  CVector m_vPosition;
  CVector m_vNormal;
  float m_fU, m_fV;
  CVector m_vTangent;
  CVector m_vBinormal;
  uint32_t m_nDiffuse;
};

struct SParticleVertex {
  CVector m_vPosition;
  CVector m_vNormal;
  float m_fU, m_fV;
  float m_afData[4];
  uint32_t m_nDiffuse;
};

extern const CVertexDesc kSVertexDesc;
extern const CVertexDesc kSD3DLVertexDesc;
extern const CVertexDesc kSD3DTLVertexDesc;
extern const CVertexDesc kSVertexBasisDesc;
extern const CVertexDesc kSParticleVertexDesc;

// Builds the descriptions of the device's vertex kinds. They are constant tables here,
// complete before the program runs, so there is nothing further to build.
void initVertexDescs();
