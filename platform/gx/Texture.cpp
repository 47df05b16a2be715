#include "platform/gx/Texture.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "platform/gx/GXBackEnd.h"

#include <cstring>

CTexture* desiredTexture[kNumTextureStages];
uint8_t clampModeS[kNumTextureStages];
uint8_t clampModeT[kNumTextureStages];
uint8_t textureStageMapID[kNumTextureStages];
CTexture* lastTexture[kNumTexMaps];
bool clampModeChanged = false;
float texMat2x4[3][2][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {0, 1, 0, 0}}};
int curRenderTextureSlot = -1;

namespace {

// The palette slot used by 16-colour textures without a palette of their own.
const int s_nLastTLUT = 0;

struct SStageMap {
  int nStage;
  uint8_t nMap;
};
const SStageMap s_aoStageMaps[] = {{0, 0},  {1, 6},  {3, 1},  {6, 2},  {8, 3},  {10, 3}, {12, 4},
                                   {13, 7}, {20, 5}, {21, 6}, {23, 7}, {33, 7}, {35, 1}, {39, 7}};

bool stageHasMap(int stage) {
  return stage >= 0 && stage < kNumTextureStages && textureStageMapID[stage] != kNoTexMap;
}

}  // namespace

int textureFormatOfType(int type) {
  switch (type) {
    case 1: case 8: case 18: case 19: return GX_TF_C8;
    case 42: return GX_TF_C4;
    case 2: case 3: case 17: case 53: return GX_TF_RGBA8;
    case 11: return GX_TF_CMPR;
    case 56: return GX_TF_I8;
    case 59: return GX_TF_IA8;
    case 4: return GX_TF_RGB565;
    default: return -1;
  }
}

void CTexture::load(int map, int paletteSlot, int wrapS, int wrapT) {
  GXTexWrapMode s = static_cast<GXTexWrapMode>(wrapS);
  GXTexWrapMode t = static_cast<GXTexWrapMode>(wrapT);
  if (m_poImage != nullptr && m_poTexObj == nullptr) {
    m_poTexObj = static_cast<GXTexObj*>(ourMalloc2(sizeof(GXTexObj)));
    if (m_poTexObj == nullptr) GTFO("Could not allocate gxTex!");
    if (m_poPalette != nullptr) {
      m_poTlutObj = static_cast<GXTlutObj*>(ourMalloc2(sizeof(GXTlutObj)));
      if (m_poTlutObj == nullptr) GTFO("Could not Allocate gxTlut!");
      GXTlutFmt format = m_nType == 42 || m_nType == 19 ? GX_TL_RGB5A3 : GX_TL_RGB565;
      GXInitTlutObj(m_poTlutObj, m_poPalette, format, m_nType == 42 ? 16 : 256);
    }
    GXTexFmt format = static_cast<GXTexFmt>(textureFormatOfType(m_nType));
    GXBool mipmap = m_nMipCount > 0;
    if (m_nType == 42 && m_poPalette == nullptr) {
      GXInitTexObjCI(m_poTexObj, m_poImage, m_nWidth, m_nHeight, format, s, t, mipmap, s_nLastTLUT);
    } else {
      GXInitTexObj(m_poTexObj, m_poImage, m_nWidth, m_nHeight, format, s, t, mipmap);
    }
    if (mipmap) {
      bool palette = m_poPalette != nullptr;
      GXInitTexObjLOD(m_poTexObj, palette ? GX_LIN_MIP_NEAR : GX_LIN_MIP_LIN, GX_LINEAR, 0.0f,
                      static_cast<float>(m_nMipCount), 0.0f, 0, palette ? 0 : 1, palette ? GX_ANISO_1 : GX_ANISO_4);
    }
  }
  if (m_poTexObj == nullptr) return;
  if (m_poTlutObj != nullptr) {
    GXInitTexObjTlut(m_poTexObj, static_cast<uint32_t>(paletteSlot));
    GXLoadTlut(m_poTlutObj, static_cast<uint32_t>(paletteSlot));
  }
  GXInitTexObjWrapMode(m_poTexObj, s, t);
  GXLoadTexObj(m_poTexObj, static_cast<GXTexMapID>(map));
}

void CTexture::freeObjects() {
  ourFree(m_poTexObj);
  ourFree(m_poTlutObj);
  m_poTexObj = nullptr;
  m_poTlutObj = nullptr;
}

void resetTextureStages() {
  for (int stage = 0; stage < kNumTextureStages; ++stage) {
    textureStageMapID[stage] = kNoTexMap;
    clampModeS[stage] = clampModeT[stage] = GX_CLAMP;
    desiredTexture[stage] = nullptr;
  }
  for (const SStageMap& entry : s_aoStageMaps) textureStageMapID[entry.nStage] = entry.nMap;
  memset(lastTexture, 0, sizeof lastTexture);
}

int APIDLLsetTextureClamp(int flags, int stage) {
  if (!stageHasMap(stage)) return 0;
  uint8_t s = (flags & 1) ? GX_CLAMP : GX_REPEAT;
  uint8_t t = (flags & 2) ? GX_CLAMP : GX_REPEAT;
  if (s != clampModeS[stage] || t != clampModeT[stage]) clampModeChanged = true;
  clampModeS[stage] = s;
  clampModeT[stage] = t;
  return 1;
}

void APIDLLdisableTextureStage(int stage) {
  if (stage < 0 || stage >= kNumTextureStages) return;
  desiredTexture[stage] = nullptr;
  if (stage == 33) gUsePlanarReflectionUVMapping = true;
}

void APIDLLinvalidateTextureStage(int stage) {
  if (stage < 0 || stage >= kNumTextureStages) return;
  for (CTexture*& bound : lastTexture) {
    if (bound != nullptr && bound == desiredTexture[stage]) bound = nullptr;
  }
  desiredTexture[stage] = nullptr;
}

int APIDLLsetTextureTransform(const float* matrix, int slot) {
  static const float s_identity[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  if (matrix != nullptr && slot >= 0 && slot < 3) {
    memcpy(texMat2x4[slot], matrix, sizeof texMat2x4[slot]);
  } else if (matrix == nullptr) {
    for (int i = 0; i < 3; ++i) {
      if (slot < 0 || slot == i) memcpy(texMat2x4[i], s_identity, sizeof s_identity);
    }
  }
  reloadMatrices = true;
  return 1;
}
