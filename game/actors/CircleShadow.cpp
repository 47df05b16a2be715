/*
 * Keeps a square placed on the ground and queues it for drawing with an opacity that falls as its
 * owner rises. Placement, by setPos or snapToGround, stores position, normal and height together;
 * getOpacity reads only the height, and addToDisplayList refuses a shadow that is not placed.
 * Drawing happens later, in the callback, which works from a small copy of the size, opacity and
 * material instead of from the shadow object. The material is optional: without one the callback
 * uses the white texture.
 */
#include "game/actors/CircleShadow.h"

#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/BoundingBox3D.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"
#include "world/PortalSet.h"

#include <cstdint>

const char* const c_szDefaultCircleShadowMaterialName = "fx\\CircleShadow";

namespace {

const float kShadowFadeHeight = 8.0f;
const float kShadowRayAbove = 1.0f;
const float kShadowRayLength = 30.0f;
const float kShadowFloat = 0.1f;
const int kShadowPolygonFlags = 0x40;

// What the draw callback needs, copied into the display list's arena.
struct SCircleShadowNodeData {
  float fSize;
  float fOpacity;
  CMaterial* poMaterial;
};

}  // namespace

CCircleShadow::CCircleShadow()
    : m_szMaterialName(c_szDefaultCircleShadowMaterialName), m_vecPosition(kZeroVector), m_vecNormal(kZeroVector) {
  m_oOrientation.identity();
}

CCircleShadow::~CCircleShadow() { release(); }

bool CCircleShadow::cache(String& error, CStrList& warnings) {
  // A material already held is kept, so repeated calls do not take further references.
  if (!m_poMaterial && m_szMaterialName) {
    // A material the disc lacks is named by the material cache; one whose textures do not
    // cache is named here, as the shadow then draws with the white texture.
    m_poMaterial = CMaterialCache::loadByName(m_szMaterialName, 0, error);
    if (m_poMaterial && !m_poMaterial->cache(error, warnings)) {
      REDTEXT(DEBUG_CHANNEL_MATERIAL, "CCircleShadow::cache - '%s' does not cache (%s): drawn with the white texture\n",
              m_szMaterialName, static_cast<const char*>(error));
      release();
    }
  }
  return m_poMaterial != nullptr;
}

void CCircleShadow::release() {
  CMaterialCache::removeReference(m_poMaterial);
  // The null keeps a later release, such as the destructor's, from giving up the same reference
  // twice.
  m_poMaterial = nullptr;
}

void CCircleShadow::orientToNormal(const CVector& normal) {
  // The third axis along the normal: the square, in the first two axes, lies on the ground.
  m_oOrientation.genMatrix(delta2Orient(normal));
}

void CCircleShadow::setPos(const CVector& pos, const CVector& normal, float height) {
  m_vecPosition = pos;
  m_vecNormal = normal;
  m_fHeight = height;
  orientToNormal(normal);
  m_bPlaced = true;
}

void CCircleShadow::snapToGround(const CVector& point) {
  CScratchCollisionInfo query;
  query->setDefaults();
  // Without this the ray, which starts above the point, could land on the owner's own body.
  query->ignoreActorType("CCharacter");
  query->m_nPurpose = CCollisionInfo::kQueryFloorRay;
  const CVector start = point + CVector(0.0f, kShadowRayAbove, 0.0f);
  query->setupRay(start, start - CVector(0.0f, kShadowRayLength, 0.0f));
  if (!gPortalSet.collisionDetection(*query) || query->getResultCount() <= 0) {
    m_bPlaced = false;
    return;
  }
  const SCollisionResult& hit = *query->getResult();
  m_vecPosition = hit.m_vecPoint;
  // The ground is capped at 0.1 above the point, then lifted by 0.1 to keep the square off the
  // surface. With the point at 10, a hit at 4 puts the shadow at 4.1 and the height at 5.9; a hit
  // at 10.5 gives 10.2 and a height of -0.2, which getOpacity treats as 0.
  const float ground = hit.m_vecPoint.y < point.y + kShadowFloat ? hit.m_vecPoint.y : point.y + kShadowFloat;
  m_vecPosition.y = ground + kShadowFloat;
  m_vecNormal = hit.m_vecNormal;
  m_fHeight = point.y - m_vecPosition.y;
  orientToNormal(m_vecNormal);
  m_bPlaced = true;
}

float CCircleShadow::getOpacity() const {
  float fade = m_fHeight / kShadowFadeHeight;
  if (!(fade > 0.0f)) fade = 0.0f;
  if (fade > 1.0f) fade = 1.0f;
  const float opacity = 1.0f - fade;
  // The maximum is a cap, not a factor: with 0.5, the shadow holds 0.5 up to a height of 4 and
  // only then starts to fade.
  return opacity < m_fMaxOpacity ? opacity : m_fMaxOpacity;
}

CDisplayListNode* CCircleShadow::addToDisplayList(CDisplayList& list) {
  if (!m_bPlaced) return nullptr;
  const float opacity = getOpacity();
  if (!(m_fSize > 0.0f) || !(opacity > 0.0f)) return nullptr;
  // The material pointer is copied without taking a reference, so the shadow has to hold its
  // material until the node has been drawn.
  const SCircleShadowNodeData data = {m_fSize, opacity, m_poMaterial};
  const CBoundingBox3D bounds(CVector(-m_fSize, 0.0f, -m_fSize), CVector(m_fSize, 1.0f, m_fSize));
  list.instance(m_vecPosition, m_oOrientation);
  CDisplayListNode* node = list.addNodeNoTrivialReject(bounds, vCircleShadowCallBack, kNodeTransparent, nullptr,
                                                       static_cast<int>(sizeof data), &data);
  list.instanceRestore();
  return node;
}

void vCircleShadowCallBack(SDisplayListCallbackInfo* info) {
  const SCircleShadowNodeData* data = static_cast<const SCircleShadowNodeData*>(info->poNode->m_pUserData);
  if (data->poMaterial) {
    data->poMaterial->select();
  } else {
    CMini3D::selectWhiteTexture(0);
  }
  // polyFlag is shared by everything drawn through CMini3D, so it is put back after the quad.
  const int savedPolyFlag = CMini3D::polyFlag;
  CMini3D::polyFlag = kShadowPolygonFlags;
  // Opacity is above 0 and at most 1 here, so the product fits a byte: 0.5 gives 127 and the
  // colour 0x7fffffff, white with the alpha on top.
  const uint32_t alpha = static_cast<uint8_t>(255.0f * data->fOpacity);
  const uint32_t colour = (alpha << 24) | 0x00ffffffu;
  // Corners lie half an edge from the centre: size 5 gives 2.5 each way.
  const float h = 0.5f * data->fSize;
  static const float kCorners[4][4] = {{1, 1, 1, 0}, {-1, 1, 0, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
  SD3DLVertex* quad = reinterpret_cast<SD3DLVertex*>(CMini3D::tempVertexBuffer);
  for (int i = 0; i < 4; ++i) {
    SD3DLVertex& v = quad[i];
    v.m_vPosition = CVector(kCorners[i][0] * h, kCorners[i][1] * h, 0.0f);
    v.m_fRhw = 0.0f;
    v.m_nDiffuse = colour;
    v.m_nSpecular = 0;
    v.m_fU = kCorners[i][2];
    v.m_fV = kCorners[i][3];
  }
  CMini3D::quadList(kSD3DLVertexDesc, quad, 4);
  CMini3D::polyFlag = savedPolyFlag;
}
