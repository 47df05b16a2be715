// Vertex layouts: where each attribute lies inside one vertex of a vertex structure and in
// which encoding, and setters that write attributes into vertex memory in that encoding, so
// that one builder serves several vertex structures. The renderer knows ten layouts,
// reached through ten global pointers into one static table; the graphics back end tells
// layouts apart by comparing pointers with these globals.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

// Attribute-mask bit of vertices already transformed to the screen.
const uint32_t kVertexDescScreenSpace = 0x4;

enum EVertexEncoding : int {
  eVertexEncodingNone = 0,
  eVertexEncodingFloat2 = 2,
  eVertexEncodingFloat3 = 3,
  eVertexEncodingFloat4 = 4,
  eVertexEncodingHalf2 = 5,
  eVertexEncodingWord = 7,
  eVertexEncodingDoubleWord = 8,
  eVertexEncodingColor = 9,
  eVertexEncodingPackedDirection = 10,
};

// The attribute pairs, in their order in the layout.
enum EVertexAttribute : int {
  eVertexAttributePosition = 0,
  eVertexAttributeNormal = 1,
  eVertexAttributeTexCoord0 = 2,  // sets 0 to 2
  eVertexAttributeTangent0 = 5,   // sets 0 to 2
  eVertexAttributeBinormal0 = 8,  // sets 0 to 2
  eVertexAttributeColor = 11,
  eVertexAttributeLightMap = 12,
  eVertexAttributeFurther1 = 13,  // further pairs 1 to 9
  eVertexAttributeCount = 22,
};

struct STexCoord {
  float u, v;
};

struct SVertexAttributeDesc {
  int32_t nOffset;    // -1: absent
  int32_t nEncoding;  // EVertexEncoding; 0 when absent
};

class CVertexDesc {
 public:
  int32_t m_nVertexSize;
  int32_t m_nAttributeMask;
  int32_t m_nReserved;  // -1 in every layout
  SVertexAttributeDesc m_aoAttributes[eVertexAttributeCount];

  // Every setter leaves memory untouched when the attribute is absent, its encoding is not
  // one the setter writes, or it would not lie wholly inside the vertex.
  void setPos(void* vertex, const CVector& position) const;
  void setNormal(void* vertex, const CVector& normal) const;
  void setUV(void* vertex, int set, const STexCoord& uv) const;
  void setUVLM(void* vertex, const STexCoord& uv) const;
  void setDU(void* vertex, int set, const CVector& tangent) const;
  void setDV(void* vertex, int set, const CVector& binormal) const;
  void setColor(void* vertex, uint32_t colour) const;
};
static_assert(sizeof(CVertexDesc) == 47 * 4, "a layout record is 47 words");

// Each component clamped to -1..1: x × 1023 and y × 1023 as 11-bit two's complement in bits
// 0-10 and 11-21, z × 511 as 10-bit two's complement in bits 22-31, all truncated.
uint32_t packVertexDirection(const CVector& direction);

struct SVertex {
  CVector m_vPosition;
  CVector m_vNormal;
  float m_fU, m_fV;
};
static_assert(sizeof(SVertex) == 32, "SVertex is 32 bytes");

struct SD3DLVertex {
  CVector m_vPosition;
  float m_fRhw;         // reserved in the lit kind
  uint32_t m_nDiffuse;  // 0xAARRGGBB
  uint32_t m_nSpecular;
  float m_fU, m_fV;
};
static_assert(sizeof(SD3DLVertex) == 32, "SD3DLVertex is 32 bytes");

struct SD3DTLVertex {
  CVector m_vPosition;
  float m_fRhw;
  uint32_t m_nDiffuse;
  uint32_t m_nSpecular;
  float m_fU, m_fV;
};
static_assert(sizeof(SD3DTLVertex) == 32, "SD3DTLVertex is 32 bytes");

struct SVertexStencil {
  CVector m_vPosition;
};
static_assert(sizeof(SVertexStencil) == 12, "SVertexStencil is 12 bytes");

struct SVertexBasis {
  CVector m_vPosition;
  CVector m_vNormal;
  float m_fU, m_fV;
  CVector m_vTangent;
  CVector m_vBinormal;
  float m_fLightMapU, m_fLightMapV;
  uint32_t m_nDiffuse;
};
static_assert(sizeof(SVertexBasis) == 68, "SVertexBasis is 68 bytes");

struct SParticleVertex {
  CVector m_vPosition;
  CVector m_vNormal;
  float m_fU, m_fV;
  float m_fU1, m_fV1;
  float m_fU2, m_fV2;
  CVector m_vTangent;
  CVector m_vBinormal;
  float m_fLightMapU, m_fLightMapV;
  uint32_t m_nDiffuse;
};
static_assert(sizeof(SParticleVertex) == 84, "SParticleVertex is 84 bytes");

// A skinned vertex: its bone indices, position, four weights, normal, bone palette bytes and
// texture coordinates.
struct SBoneVertex {
  uint32_t m_nBoneWord;
  CVector m_vPosition;
  float m_afWeights[4];
  CVector m_vNormal;
  uint8_t m_anBones[8];
  float m_fU, m_fV;
};
static_assert(sizeof(SBoneVertex) == 60, "SBoneVertex is 60 bytes");

struct SBoneVertexGen2 {
  uint32_t m_nBoneWord;
  CVector m_vPosition;
  float m_afWeights[4];
  CVector m_vNormal;
  uint8_t m_anBones[8];
  float m_fU, m_fV;
};
static_assert(sizeof(SBoneVertexGen2) == 60, "SBoneVertexGen2 is 60 bytes");

struct SBoneVertexEditor {
  uint32_t m_nBoneWord;
  CVector m_vPosition;
  CVector m_vNormal;
  STexCoord m_aoUV[3];
  CVector m_vTangent;
  CVector m_vBinormal;
  uint8_t m_anBones[8];
  float m_afWeights[4];
  float m_afFurther6[2];
  uint32_t m_nPad;
};
static_assert(sizeof(SBoneVertexEditor) == 112, "SBoneVertexEditor is 112 bytes");

struct SVertexEditor {
  CVector m_vPosition;
  CVector m_vNormal;
  STexCoord m_aoUV[3];
  struct {
    CVector vTangent;
    CVector vBinormal;
  } m_aoBasis[3];
  STexCoord m_oLightMapUV;
  uint32_t m_nDiffuse;
  uint32_t m_anFurther[3];
  uint32_t m_nPad;
};
static_assert(sizeof(SVertexEditor) == 148, "SVertexEditor is 148 bytes");

extern const CVertexDesc* kSVertexDesc;
extern const CVertexDesc* kSD3DLVertexDesc;
extern const CVertexDesc* kSBoneVertexDesc;
extern const CVertexDesc* kSBoneVertexEditorDesc;
extern const CVertexDesc* kSD3DTLVertexDesc;
extern const CVertexDesc* kSVertexStencilDesc;
extern const CVertexDesc* kSVertexBasisDesc;
extern const CVertexDesc* kSVertexEditorDesc;
extern const CVertexDesc* kSBoneVertexGen2Desc;
extern const CVertexDesc* kSParticleVertexDesc;

// The layouts exist from start-up: nothing to build.
void initVertexDescs();
