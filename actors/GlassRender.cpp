// The pane's drawing: the intact quad or the pieces, a lit textured pass and an additive
// reflection pass whose texture coordinates come from the view.
#include "actors/Glass.h"

#include "render/DisplayList.h"
#include "render/Mini3D.h"

#include <cmath>
#include <cstring>

namespace {

const int kGlassNodeFlags = 0x52;
const float kGlassReflectionOpacity = 0.5f;

// What the callback needs of the pane, copied into the frame's arena.
struct SGlassRenderRecord {
  CVector m_vecPosition;
  CMatrix m_oMatrix;
  textureStruct* m_poGlassTexture;
  textureStruct* m_poReflectionMap;
  SPiece* m_poFallingList;
  SPiece* m_poEdgeList;
  float m_fWidth, m_fHeight, m_fThickness;
  float m_fOpacity;
  uint8_t m_bShattered;
};

// A list whose scenes are all shadow scenes draws no glass.
bool glassListIsShadowOnly(const CDisplayList& list) {
  if (list.m_nSceneCount <= 0 || !list.m_aoScenes) return false;
  for (int i = 0; i < list.m_nSceneCount; ++i)
    if (list.m_aoScenes[i].m_nKind != kSceneShadow) return false;
  return true;
}

// The intact pane's quad with its texture coordinates; with reflection the coordinates are
// projected from the view.
void drawGlassQuad(const SGlassRenderRecord& r, bool bReflection) {
  const float hw = r.m_fWidth * 0.5f, h = r.m_fHeight;
  const CVector corners[4] = {CVector(hw, h, 0.0f), CVector(-hw, h, 0.0f), CVector(-hw, 0.0f, 0.0f),
                              CVector(hw, 0.0f, 0.0f)};
  const float uv[4][2] = {{1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
  SVertex vertices[4];
  const float(*m)[4] = CMini3D::vptr->m_oViewMatrix.m;
  for (int i = 0; i < 4; ++i) {
    vertices[i].m_vPosition = corners[i];
    vertices[i].m_vNormal = CVector(0.0f, 0.0f, 1.0f);
    if (!bReflection) {
      vertices[i].m_fU = uv[i][0];
      vertices[i].m_fV = uv[i][1];
      continue;
    }
    const float x = corners[i].x, y = corners[i].y;
    const float px = x * m[0][0] + y * m[1][0] + m[3][0];
    const float py = x * m[0][1] + y * m[1][1] + m[3][1];
    float d = x * m[0][2] + y * m[1][2] + m[3][2];
    if (d < 1.0f) d = 1.0f;
    vertices[i].m_fU = 0.5f + 0.5f * px / d;
    vertices[i].m_fV = 0.5f - 0.5f * py / d;
  }
  static const unsigned short indices[6] = {2, 1, 0, 2, 0, 3};
  CMini3D::polyList(vertices, 4, indices, 2);
}

// A piece is sent as a front and a back copy wound opposite ways, so that with back faces
// culled one of them shows from either side; both drawn, each pixel would blend twice and the
// two would fight over the depth they write.
void drawGlassPieces(const SGlassRenderRecord& r, float opacity) {
  CMini3D::setCullMode(0);
  for (SPiece* list : {r.m_poFallingList, r.m_poEdgeList})
    for (SPiece* piece = list; piece; piece = piece->m_poNext) piece->render(opacity);
}

// Lights fold into a flat ambient term: a pane is thin and lit from both sides.
void foldGlassLightsIntoAmbient() {
  float ar = 0.0f, ag = 0.0f, ab = 0.0f;
  CMini3D::getAmbientLight(&ar, &ag, &ab);
  for (int n = 0; n < 3; ++n) {
    if (!CMini3D::isLightActive(n)) continue;
    float lr = 0.0f, lg = 0.0f, lb = 0.0f;
    CMini3D::getLightColor(&lr, &lg, &lb, n);
    const float z = std::fabs(CMini3D::getLightVector(n).z);
    ar += lr * z;
    ag += lg * z;
    ab += lb * z;
    CMini3D::setLightColor(0.0f, 0.0f, 0.0f, n);
  }
  CMini3D::setAmbientLight(std::fmin(ar, 1.0f), std::fmin(ag, 1.0f), std::fmin(ab, 1.0f));
  for (int n = 0; n < CMini3D::kMaxLights; ++n) CMini3D::setLightVector(CVector(0.0f, 0.0f, 0.0f), n);
}

}  // namespace

CDisplayListNode* CGlass::addToDisplayList(CDisplayList& displayList) {
  if ((m_nShattered && !m_poFallingList && !m_poEdgeList) || glassListIsShadowOnly(displayList)) return nullptr;
  SGlassRenderRecord record;
  std::memset(static_cast<void*>(&record), 0, sizeof(record));
  record.m_vecPosition = m_vecWorldPosition;
  record.m_oMatrix = m_orientationMatrix;
  record.m_poGlassTexture = &m_oGlassTexture;
  record.m_poReflectionMap = &m_oReflectionMap;
  record.m_poFallingList = m_poFallingList;
  record.m_poEdgeList = m_poEdgeList;
  record.m_fWidth = m_vecGlassSize.x;
  record.m_fHeight = m_vecGlassSize.y;
  record.m_fThickness = m_vecGlassSize.z;
  record.m_fOpacity = m_fOpacity;
  record.m_bShattered = m_nShattered ? 1 : 0;
  instance(displayList);
  CDisplayListNode* node = displayList.addNode(m_localBounds, glassRenderCallbackGen2, kGlassNodeFlags, this,
                                               static_cast<int>(sizeof(record)), &record);
  displayList.instanceRestore();
  setLastVisibleFrame(gFrameNumber);
  return node;
}

void glassRenderCallbackGen2(SDisplayListCallbackInfo* info) {
  const SGlassRenderRecord& r = *static_cast<const SGlassRenderRecord*>(info->poNode->m_pUserData);
  CMini3D::setOriginAndInstance(r.m_vecPosition, r.m_oMatrix);
  foldGlassLightsIntoAmbient();
  float ca = 1.0f, cr = 1.0f, cg = 1.0f, cb = 1.0f;
  CMini3D::getARGB(&ca, &cr, &cg, &cb);
  const int savedCull = CMini3D::cullMode;
  const int savedBlend = CMini3D::blendFlag;
  const int savedLighting = CMini3D::useLighting;
  CSaveDestBlend savedDestBlend;
  CSaveMultiTextureBlend savedMultiTexture;
  CMini3D::setRGB(1.0f, 1.0f, 1.0f);
  CMini3D::setTextureTransform(nullptr, 0);
  CMini3D::setCullMode(2);
  CMini3D::blendFlag = 1;
  CMini3D::setLightEnable(1);
  CMini3D::setDestBlend(0);
  CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);

  CMini3D::texture(r.m_poGlassTexture, 0);
  CMini3D::setTextureClamp(0, 0);
  if (r.m_bShattered) {
    drawGlassPieces(r, r.m_fOpacity);
  } else {
    CMini3D::setOpacity(r.m_fOpacity);
    drawGlassQuad(r, false);
  }

  CMini3D::setLightEnable(0);
  CMini3D::setDestBlend(1);
  CMini3D::texture(r.m_poReflectionMap, 0);
  CMini3D::setTextureClamp(3, 0);
  if (r.m_bShattered) {
    drawGlassPieces(r, kGlassReflectionOpacity);
  } else {
    CMini3D::setOpacity(kGlassReflectionOpacity);
    drawGlassQuad(r, true);
  }

  CMini3D::instanceRestore();
  CMini3D::setARGB(ca, cr, cg, cb);
  CMini3D::setCullMode(savedCull);
  CMini3D::blendFlag = savedBlend;
  CMini3D::setLightEnable(savedLighting);
}
