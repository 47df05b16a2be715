#include "render/DisplayListPrim.h"

#include "core/math/BoundingBox3D.h"
#include "framework/EditorTools.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

void CDisplayListPrim_Text2D::setDefaults() {
  m_poFont = gEdFont;
  m_nColor = 0xFFFFFFFF;
  m_nShadowColor = 0;
  m_fScale = 0.0f;
  m_nX = m_nY = 0;
  m_szText[0] = 0;
}

void CDisplayListPrim_Text3DPos::setDefaults() {
  m_poFont = gEdFont;
  m_nColor = 0xFFFFFFFF;
  m_nShadowColor = 0;
  m_fOffsetX = m_fOffsetY = 0.0f;
  m_bBackground = false;
  m_fScale = 0.0f;
  m_szText[0] = 0;
}

void CDisplayListPrim_Sphere::setDefaults() {
  m_fRadius = 1.0f;
  m_nColor = 0xFFFFFFFF;
  m_vCentre = CVector(0, 0, 0);
  m_nDetail = 0;
  m_bUnlit = true;
  m_nPolyFlags = kPrimDefaultPolyFlags;
}

void CDisplayListPrim_Line3D::setDefaults() {
  m_vA = m_vB = CVector(0, 0, 0);
  m_nColor = 0xFFFFFFFF;
  m_nPolyFlags = kPrimDefaultPolyFlags;
}

void CDisplayListPrim_Cylinder::setDefaults() {
  m_vEnd0 = m_vEnd1 = CVector(0, 0, 0);
  m_fRadius = 0.0f;
  m_nColor = 0xFFFFFFFF;
  m_nPolyFlags = kPrimDefaultPolyFlags;
  m_bUnlit = true;
  m_nSides = 0;
  m_bClose0 = m_bClose1 = true;
}

// Adding -----------------------------------------------------------------------------------

namespace {

// A text record's fixed fields, its text and the terminator.
int primTextBytes(const CDisplayListPrim& prim, const char* text) {
  const long fixed = text - reinterpret_cast<const char*>(&prim);
  return static_cast<int>(fixed + static_cast<long>(strnlen(text, kPrimTextSize - 1)) + 1);
}

}  // namespace

void* CDisplayList::addPrim(const CDisplayListPrim& prim) {
  if (prim.m_nKind < kPrimFirst3DKind)
    return addPrim2D(static_cast<const CDisplayListPrim2D&>(prim), kPrimDefaultLayer);
  return addPrim3D(static_cast<const CDisplayListPrim3D&>(prim));
}

CDisplayListNode2D* CDisplayList::addPrim2D(const CDisplayListPrim2D& prim, int layer) {
  // Only the used part of a text is copied into the arena.
  switch (prim.m_nKind) {
    case kPrimText2D: {
      const auto& text = static_cast<const CDisplayListPrim_Text2D&>(prim);
      const int size = primTextBytes(text, text.m_szText);
      return addNode2D(CDisplayListPrim_Text2D_callback, size, &prim, layer);
    }
    case kPrimText3DPos: {
      const auto& text = static_cast<const CDisplayListPrim_Text3DPos&>(prim);
      const int size = primTextBytes(text, text.m_szText);
      return addNode2D(CDisplayListPrim_Text3DPos_callback, size, &prim, layer);
    }
    default:
      return nullptr;
  }
}

CDisplayListNode* CDisplayList::addPrim3D(const CDisplayListPrim3D& prim) {
  int flags = kNodeDebugPrimitive | kNodeNoMaterial | kNodeTransparent;
  const int depth = m_nInstanceDepth;
  CBoundingBox3D box;
  void (*callback)(SDisplayListCallbackInfo*) = nullptr;
  int size = 0;
  switch (prim.m_nKind) {
    case kPrimSphere: {
      const auto& sphere = static_cast<const CDisplayListPrim_Sphere&>(prim);
      translate(sphere.m_vCentre);
      const float r = sphere.m_fRadius;
      box = CBoundingBox3D(CVector(-r, -r, -r), CVector(r, r, r));
      if (!sphere.m_bUnlit) flags = kNodeDebugPrimitive | kNodeTransparent;
      callback = CDisplayListPrim_Sphere_callback;
      size = sizeof(CDisplayListPrim_Sphere);
      break;
    }
    case kPrimCross3D: {
      const auto& cross = static_cast<const CDisplayListPrim_Cross3D&>(prim);
      box.setToPoint(cross.m_vCentre);
      box.expand(cross.m_fSize);
      callback = CDisplayListPrim_Cross3D_callback;
      size = sizeof(CDisplayListPrim_Cross3D);
      break;
    }
    case kPrimLine3D: {
      const auto& line = static_cast<const CDisplayListPrim_Line3D&>(prim);
      box.setToPoint(line.m_vA);
      box.add(line.m_vB);
      callback = CDisplayListPrim_Line3D_callback;
      size = sizeof(CDisplayListPrim_Line3D);
      break;
    }
    case kPrimCylinder: {
      const auto& cylinder = static_cast<const CDisplayListPrim_Cylinder&>(prim);
      box.setToPoint(cylinder.m_vEnd0);
      box.add(cylinder.m_vEnd1);
      box.expand(cylinder.m_fRadius);
      callback = CDisplayListPrim_Cylinder_callback;
      size = sizeof(CDisplayListPrim_Cylinder);
      break;
    }
    default:
      return nullptr;
  }
  CDisplayListNode* node = addNode(box, callback, flags, nullptr, size, &prim);
  while (m_nInstanceDepth > depth) instanceRestore();
  return node;
}

// Drawing ----------------------------------------------------------------------------------

namespace {

// The device state a 3D primitive changes, taken on construction and put back on
// destruction.
class CPrimRenderState {
 public:
  CPrimRenderState(int polyFlags, const unsigned int* color, bool bUnlit)
      : m_nPolyFlags(CMini3D::polyFlag), m_bColor(color != nullptr), m_bUnlit(bUnlit),
        m_nLighting(CMini3D::useLighting) {
    CMini3D::polyFlag = polyFlags;
    if (m_bColor) {
      CMini3D::getARGB(&m_afColor[0], &m_afColor[1], &m_afColor[2], &m_afColor[3]);
      CMini3D::setARGB(*color);
    }
    if (m_bUnlit) CMini3D::setLightEnable(0);
  }
  ~CPrimRenderState() {
    if (m_bUnlit) CMini3D::setLightEnable(m_nLighting);
    if (m_bColor) CMini3D::setARGB(m_afColor[0], m_afColor[1], m_afColor[2], m_afColor[3]);
    CMini3D::polyFlag = m_nPolyFlags;
  }
  CPrimRenderState(const CPrimRenderState&) = delete;
  CPrimRenderState& operator=(const CPrimRenderState&) = delete;

 private:
  int m_nPolyFlags;
  bool m_bColor;
  bool m_bUnlit;
  int m_nLighting;
  float m_afColor[4];
};

template <class T>
const T& primOf(SDisplayListCallbackInfo* info) {
  return *static_cast<const T*>(info->poNode->m_pUserData);
}

}  // namespace

// Texts need the bitmap font; until a font is set there is nothing to draw them with.
void CDisplayListPrim_Text2D_callback(SDisplayListCallbackInfo2D*) {}
void CDisplayListPrim_Text3DPos_callback(SDisplayListCallbackInfo2D*) {}

void CDisplayListPrim_Sphere_callback(SDisplayListCallbackInfo* info) {
  const auto& sphere = primOf<CDisplayListPrim_Sphere>(info);
  CPrimRenderState state(sphere.m_nPolyFlags, &sphere.m_nColor, sphere.m_bUnlit);
  gEd.drawSphere(sphere.m_fRadius, sphere.m_nDetail);
}

void CDisplayListPrim_Cross3D_callback(SDisplayListCallbackInfo* info) {
  const auto& cross = primOf<CDisplayListPrim_Cross3D>(info);
  CPrimRenderState state(cross.m_nPolyFlags, nullptr, false);
  gEd.draw3DCross(cross.m_vCentre, cross.m_fSize, cross.m_nColor);
}

void CDisplayListPrim_Line3D_callback(SDisplayListCallbackInfo* info) {
  const auto& line = primOf<CDisplayListPrim_Line3D>(info);
  CPrimRenderState state(line.m_nPolyFlags, &line.m_nColor, false);
  CMini3D::line(line.m_vA, line.m_vB);
}

void CDisplayListPrim_Cylinder_callback(SDisplayListCallbackInfo* info) {
  const auto& cylinder = primOf<CDisplayListPrim_Cylinder>(info);
  CPrimRenderState state(cylinder.m_nPolyFlags, &cylinder.m_nColor, false);
  gEd.drawCylinder(cylinder.m_vEnd0, cylinder.m_vEnd1, cylinder.m_fRadius, cylinder.m_bClose0, cylinder.m_bClose1,
                   cylinder.m_nSides < 3 ? 12 : cylinder.m_nSides, !cylinder.m_bUnlit);
}
