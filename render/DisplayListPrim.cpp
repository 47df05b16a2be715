/*
 * Turns primitive records into display list nodes and later draws them. addPrim picks the 2D or 3D
 * path by the record's kind; that path copies the record into the frame's arena and pairs it with
 * the callback for its kind, so the caller's record may go away at once. The 3D path also works
 * out a bounding box for culling and, for kinds placed by a position, puts that position on the
 * instance stack while the node is added. When the list is rendered, the callback casts the node's
 * user data back to the record type and draws through CMini3D, the editor tools or a font. The
 * device state is shared by everything drawn, so small guard objects save what a callback changes
 * and restore it on the way out.
 */
#include "render/DisplayListPrim.h"

#include "core/math/BoundingBox3D.h"
#include "framework/EditorTools.h"
#include "render/DisplayList.h"
#include "render/BitFont.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "render/VertexDesc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

// The font pointer is read at this moment, so a record set up before gEdFont exists keeps null and
// draws nothing. Scale 0 stands for the font's own scale, because the drawing code applies just
// scales above 0.
void CDisplayListPrim_Text2D::setDefaults() {
  m_poFont = gEdFont;
  m_nColor = 0xFFFFFFFF;
  m_nShadowColor = 0;
  m_fScale = 0.0f;
  m_nX = m_nY = 0;
  m_szText[0] = 0;
}

// m_vPosition is not set here, and the callback projects it, so the caller has to supply it. The
// offsets are added after projection and are therefore in screen units.
void CDisplayListPrim_Text3DPos::setDefaults() {
  m_poFont = gEdFont;
  m_nColor = 0xFFFFFFFF;
  m_nShadowColor = 0;
  m_fOffsetX = m_fOffsetY = 0.0f;
  m_bBackground = false;
  m_fScale = 0.0f;
  m_szText[0] = 0;
}

void CDisplayListPrim_Axis::setDefaults() {
  m_fSize = 1.0f;
  m_vPosition = CVector(0, 0, 0);
  m_oOrientation.identity();
  m_nColor = 0xFFFFFFFF;
  m_nPolyFlags = kDisplayPrimDefaultPolyFlags;
}

// The default box is a single point at the origin; the caller gives it a size. m_oBox is relative
// to m_vPosition and m_oOrientation.
void CDisplayListPrim_BoxSolid3D::setDefaults() {
  m_oBox = CBoundingBox3D(CVector(0, 0, 0), CVector(0, 0, 0));
  m_nColor = 0xFFFFFFFF;
  m_vPosition = CVector(0, 0, 0);
  m_oOrientation.identity();
  m_bUnlit = true;
  m_nPolyFlags = kDisplayPrimDefaultPolyFlags;
}

void CDisplayListPrim_BoxCorners::setDefaults() {
  m_oBox = CBoundingBox3D(CVector(0, 0, 0), CVector(0, 0, 0));
  m_vPosition = CVector(0, 0, 0);
  m_oOrientation.identity();
  m_nColor = 0xFFFFFFFF;
  m_nPolyFlags = kDisplayPrimDefaultPolyFlags;
}

// The counts start at 0, so the vertex and face arrays need no clearing. m_nEdgeColor is not set
// here either; it matters once m_bDrawEdges is turned on.
void CDisplayListPrim_SimpleMesh::setDefaults() {
  m_nVertexCount = 0;
  m_nFaceCount = 0;
  m_nColor = 0xFFFFFFFF;
  m_nPolyFlags = kDisplayPrimDefaultPolyFlags;
  m_bUnlit = true;
  m_bDrawEdges = false;
}

void CDisplayListPrim_Sphere::setDefaults() {
  m_fRadius = 1.0f;
  m_nColor = 0xFFFFFFFF;
  m_vCentre = CVector(0, 0, 0);
  m_nDetail = 0;
  m_bUnlit = true;
  m_nPolyFlags = kDisplayPrimDefaultPolyFlags;
}

void CDisplayListPrim_Line3D::setDefaults() {
  m_vA = m_vB = CVector(0, 0, 0);
  m_nColor = 0xFFFFFFFF;
  m_nPolyFlags = kDisplayPrimDefaultPolyFlags;
}

// m_nSides 0 is replaced by 12 when the cylinder is drawn, as is any other number below 3.
void CDisplayListPrim_Cylinder::setDefaults() {
  m_vEnd0 = m_vEnd1 = CVector(0, 0, 0);
  m_fRadius = 0.0f;
  m_nColor = 0xFFFFFFFF;
  m_nPolyFlags = kDisplayPrimDefaultPolyFlags;
  m_bUnlit = true;
  m_nSides = 0;
  m_bClose0 = m_bClose1 = true;
}

// Adding -----------------------------------------------------------------------------------

namespace {

// A text record's fixed fields, its text and the terminator.
int primTextBytes(const CDisplayListPrim& prim, const char* text) {
  // The distance from the record's start to its text is the size of the fixed fields. With the
  // text at offset 40, "abc" needs 40 + 3 + 1 = 44 bytes. The text has to be the last field,
  // because whatever follows it is not copied. The length cap limits the text part to
  // kDisplayPrimTextSize bytes.
  const long fixed = text - reinterpret_cast<const char*>(&prim);
  return static_cast<int>(fixed + static_cast<long>(strnlen(text, kDisplayPrimTextSize - 1)) + 1);
}

}  // namespace

// Relies on the kinds being numbered with the 2D ones below kDisplayPrimFirst3DKind, and on
// m_nKind matching the record's real type, since the casts are unchecked.
void* CDisplayList::addPrim(const CDisplayListPrim& prim) {
  if (prim.m_nKind < kDisplayPrimFirst3DKind)
    return addPrim2D(static_cast<const CDisplayListPrim2D&>(prim), kDisplayPrimDefaultLayer);
  return addPrim3D(static_cast<const CDisplayListPrim3D&>(prim));
}

// The size passed with each kind decides how many bytes are copied from the record's address, so
// kind, callback and size have to name the same type. A new 2D kind needs its own case here, or it
// yields null.
CDisplayListNode2D* CDisplayList::addPrim2D(const CDisplayListPrim2D& prim, int layer) {
  // Only the used part of a text is copied into the arena.
  switch (prim.m_nKind) {
    case kDisplayPrimX2D:
      return addNode2D(CDisplayListPrim_X2D_callback, sizeof(CDisplayListPrim_X2D), &prim, layer);
    case kDisplayPrimX3DPos:
      return addNode2D(CDisplayListPrim_X3DPos_callback, sizeof(CDisplayListPrim_X3DPos), &prim, layer);
    case kDisplayPrimBoxOutline2D:
      return addNode2D(CDisplayListPrim_BoxOutline2D_callback, sizeof(CDisplayListPrim_BoxOutline2D), &prim, layer);
    case kDisplayPrimBoxSolid2D:
      return addNode2D(CDisplayListPrim_BoxSolid2D_callback, sizeof(CDisplayListPrim_BoxSolid2D), &prim, layer);
    case kDisplayPrimBoxTextured2D:
      return addNode2D(CDisplayListPrim_BoxTextured2D_callback, sizeof(CDisplayListPrim_BoxTextured2D), &prim,
                       layer);
    case kDisplayPrimGauge2D:
      return addNode2D(CDisplayListPrim_Gauge2D_callback, sizeof(CDisplayListPrim_Gauge2D), &prim, layer);
    case kDisplayPrimText2D: {
      // The arena copy of a text ends right after its terminator, so it is shorter than the record
      // type and must not be copied or read as a whole.
      const auto& text = static_cast<const CDisplayListPrim_Text2D&>(prim);
      const int size = primTextBytes(text, text.m_szText);
      return addNode2D(CDisplayListPrim_Text2D_callback, size, &prim, layer);
    }
    case kDisplayPrimText3DPos: {
      const auto& text = static_cast<const CDisplayListPrim_Text3DPos&>(prim);
      const int size = primTextBytes(text, text.m_szText);
      return addNode2D(CDisplayListPrim_Text3DPos_callback, size, &prim, layer);
    }
    default:
      return nullptr;
  }
}

// Kinds placed by a position push it on the instance stack and give a box in their own space; the
// others give a box in the space of the current top. A kind that pushes needs a free stack slot,
// so it is fatal after three pushes by the caller.
CDisplayListNode* CDisplayList::addPrim3D(const CDisplayListPrim3D& prim) {
  // The one drawn bit is kNodeTransparent and there is no caster bit, so a box outside the visible
  // volume yields null. Lit spheres, ellipsoids and solid boxes drop kNodeNoMaterial below.
  int flags = kNodeDebugPrimitive | kNodeNoMaterial | kNodeTransparent;
  // Remembered so that the end of the method can undo whatever a case pushed, be it one transform
  // or none.
  const int depth = m_nInstanceDepth;
  CBoundingBox3D box;
  void (*callback)(SDisplayListCallbackInfo*) = nullptr;
  int size = 0;
  switch (prim.m_nKind) {
    case kDisplayPrimSphere: {
      const auto& sphere = static_cast<const CDisplayListPrim_Sphere&>(prim);
      // The sphere callback passes on a radius and a detail but no centre, so the node's transform
      // has to carry the position.
      translate(sphere.m_vCentre);
      const float r = sphere.m_fRadius;
      box = CBoundingBox3D(CVector(-r, -r, -r), CVector(r, r, r));
      if (!sphere.m_bUnlit) flags = kNodeDebugPrimitive | kNodeTransparent;
      callback = CDisplayListPrim_Sphere_callback;
      size = sizeof(CDisplayListPrim_Sphere);
      break;
    }
    case kDisplayPrimAxis:
    case kDisplayPrimColoredAxis: {
      // Both casts below are formed for either kind, but the fields are read just from the one
      // that matches.
      const bool bColored = prim.m_nKind == kDisplayPrimColoredAxis;
      const auto& axis = static_cast<const CDisplayListPrim_Axis&>(prim);
      const auto& colored = static_cast<const CDisplayListPrim_ColoredAxis&>(prim);
      instance(bColored ? colored.m_vPosition : axis.m_vPosition, bColored ? colored.m_oOrientation : axis.m_oOrientation);
      const float extent = bColored ? colored.m_fSize : axis.m_fSize;
      // The box runs from the origin along the positive axes: size 2 gives (0,0,0) to (2,2,2).
      box = CBoundingBox3D(CVector(0, 0, 0), CVector(extent, extent, extent));
      callback = bColored ? CDisplayListPrim_ColoredAxis_callback : CDisplayListPrim_Axis_callback;
      size = bColored ? sizeof(CDisplayListPrim_ColoredAxis) : sizeof(CDisplayListPrim_Axis);
      break;
    }
    case kDisplayPrimEllipsoid: {
      const auto& ellipsoid = static_cast<const CDisplayListPrim_Ellipsoid&>(prim);
      instance(ellipsoid.m_vPosition, ellipsoid.m_oOrientation);
      // The radii serve as half extents, so they should not be negative, or the box minimum would
      // exceed its maximum.
      box = CBoundingBox3D(ellipsoid.m_vRadii * -1.0f, ellipsoid.m_vRadii);
      if (!ellipsoid.m_bUnlit) flags = kNodeDebugPrimitive | kNodeTransparent;
      callback = CDisplayListPrim_Ellipsoid_callback;
      size = sizeof(CDisplayListPrim_Ellipsoid);
      break;
    }
    case kDisplayPrimBoxSolid3D: {
      const auto& solid = static_cast<const CDisplayListPrim_BoxSolid3D&>(prim);
      instance(solid.m_vPosition, solid.m_oOrientation);
      box = solid.m_oBox;
      if (!solid.m_bUnlit) flags = kNodeDebugPrimitive | kNodeTransparent;
      callback = CDisplayListPrim_BoxSolid3D_callback;
      size = sizeof(CDisplayListPrim_BoxSolid3D);
      break;
    }
    case kDisplayPrimBoxCorners: {
      const auto& corners = static_cast<const CDisplayListPrim_BoxCorners&>(prim);
      instance(corners.m_vPosition, corners.m_oOrientation);
      box = corners.m_oBox;
      callback = CDisplayListPrim_BoxCorners_callback;
      size = sizeof(CDisplayListPrim_BoxCorners);
      break;
    }
    case kDisplayPrimCircle3D: {
      const auto& circle = static_cast<const CDisplayListPrim_Circle3D&>(prim);
      // The normal is ignored: a cube around the centre holds the circle whichever way it faces.
      box.setToPoint(circle.m_vCentre);
      box.expand(circle.m_fRadius);
      callback = CDisplayListPrim_Circle3D_callback;
      size = sizeof(CDisplayListPrim_Circle3D);
      break;
    }
    case kDisplayPrimEllipse3D: {
      const auto& ellipse = static_cast<const CDisplayListPrim_Ellipse3D&>(prim);
      box.setToPoint(ellipse.m_vCentre);
      // For perpendicular axes no point of an ellipse is farther from its centre than the longer
      // axis, so axes of length 3 and 5 expand the box by 5.
      box.expand(std::max(ellipse.m_vAxisA.length(), ellipse.m_vAxisB.length()));
      callback = CDisplayListPrim_Ellipse3D_callback;
      size = sizeof(CDisplayListPrim_Ellipse3D);
      break;
    }
    case kDisplayPrimEllipticCylinder: {
      const auto& cylinder = static_cast<const CDisplayListPrim_EllipticCylinder&>(prim);
      box.setToPoint(cylinder.m_vCentre0);
      box.add(cylinder.m_vCentre1);
      // Both centres are in the box already, and growing it by the longer axis covers the two end
      // ellipses however they are turned.
      box.expand(std::max(cylinder.m_vAxisA.length(), cylinder.m_vAxisB.length()));
      callback = CDisplayListPrim_EllipticCylinder_callback;
      size = sizeof(CDisplayListPrim_EllipticCylinder);
      break;
    }
    case kDisplayPrimCone: {
      const auto& cone = static_cast<const CDisplayListPrim_Cone&>(prim);
      box.setToPoint(cone.m_vEnd0);
      box.add(cone.m_vEnd1);
      // The larger radius is used at both ends, which makes the box generous at the narrow one:
      // radii 0 and 2 expand it by 2 throughout.
      box.expand(std::max(cone.m_fRadius0, cone.m_fRadius1));
      callback = CDisplayListPrim_Cone_callback;
      size = sizeof(CDisplayListPrim_Cone);
      break;
    }
    case kDisplayPrimSimpleMesh: {
      const auto& mesh = static_cast<const CDisplayListPrim_SimpleMesh&>(prim);
      box.setToEmpty();
      // The count comes from the record, so it is clamped to the array before the vertices are
      // read. The callback applies the same clamp, which keeps the box and the drawing in step.
      const int count = std::min(std::max(mesh.m_nVertexCount, 0), CDisplayListPrim_SimpleMesh::kMaxVertices);
      for (int i = 0; i < count; ++i) box.add(mesh.m_avVertices[i]);
      callback = CDisplayListPrim_SimpleMesh_callback;
      size = sizeof(CDisplayListPrim_SimpleMesh);
      break;
    }
    case kDisplayPrimCross3D: {
      const auto& cross = static_cast<const CDisplayListPrim_Cross3D&>(prim);
      box.setToPoint(cross.m_vCentre);
      box.expand(cross.m_fSize);
      callback = CDisplayListPrim_Cross3D_callback;
      size = sizeof(CDisplayListPrim_Cross3D);
      break;
    }
    case kDisplayPrimLine3D: {
      const auto& line = static_cast<const CDisplayListPrim_Line3D&>(prim);
      box.setToPoint(line.m_vA);
      box.add(line.m_vB);
      callback = CDisplayListPrim_Line3D_callback;
      size = sizeof(CDisplayListPrim_Line3D);
      break;
    }
    case kDisplayPrimCylinder: {
      const auto& cylinder = static_cast<const CDisplayListPrim_Cylinder&>(prim);
      box.setToPoint(cylinder.m_vEnd0);
      box.add(cylinder.m_vEnd1);
      box.expand(cylinder.m_fRadius);
      callback = CDisplayListPrim_Cylinder_callback;
      size = sizeof(CDisplayListPrim_Cylinder);
      break;
    }
    default:
      // Nothing has been pushed on this path, so there is nothing to restore.
      return nullptr;
  }
  // Has to run while the position is still on the stack, because addNode takes the node's
  // transform from the top. The positive size makes it copy the record, and a culled box is
  // refused before any arena space is taken. With no owner, sort type and bias are 0.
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
  // A null colour leaves the device colour alone, for primitives that hand their colours to the
  // drawing call themselves. bUnlit false does not switch lighting on; it keeps the current
  // setting.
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
  // Undoes the changes in reverse order, touching colour and lighting only where the constructor
  // did. It also runs when a callback returns early.
  ~CPrimRenderState() {
    if (m_bUnlit) CMini3D::setLightEnable(m_nLighting);
    if (m_bColor) CMini3D::setARGB(m_afColor[0], m_afColor[1], m_afColor[2], m_afColor[3]);
    CMini3D::polyFlag = m_nPolyFlags;
  }
  // A copy would restore the state a second time, at the wrong moment.
  CPrimRenderState(const CPrimRenderState&) = delete;
  CPrimRenderState& operator=(const CPrimRenderState&) = delete;

 private:
  int m_nPolyFlags;
  bool m_bColor;
  bool m_bUnlit;
  int m_nLighting;
  float m_afColor[4];
};

// The cast is unchecked: it holds because addPrim3D chose callback and record size from the same
// kind. The record starts at the address of its base part, which is where the copying began.
template <class T>
const T& primOf(SDisplayListCallbackInfo* info) {
  return *static_cast<const T*>(info->poNode->m_pUserData);
}

// The 2D twin of primOf. For a text, the reference covers a record cut short after its terminator.
template <class T>
const T& prim2DOf(SDisplayListCallbackInfo2D* info) {
  return *static_cast<const T*>(info->poNode->m_pUserData);
}

// The device colour of a 2D primitive, put back on destruction.
class CPrim2DColorState {
 public:
  // The colour is saved as four floats and handed back in the order it was fetched. A callback may
  // set further colours in between, as the gauge does, and the first one still returns.
  explicit CPrim2DColorState(unsigned int color) {
    CMini3D::getARGB(&m_afColor[0], &m_afColor[1], &m_afColor[2], &m_afColor[3]);
    CMini3D::setARGB(color);
  }
  ~CPrim2DColorState() { CMini3D::setARGB(m_afColor[0], m_afColor[1], m_afColor[2], m_afColor[3]); }
  CPrim2DColorState(const CPrim2DColorState&) = delete;
  CPrim2DColorState& operator=(const CPrim2DColorState&) = delete;

 private:
  float m_afColor[4];
};

}  // namespace

void CDisplayListPrim_X2D_callback(SDisplayListCallbackInfo2D* info) {
  const auto& x = prim2DOf<CDisplayListPrim_X2D>(info);
  CPrim2DColorState color(x.m_nColor);
  gEd.drawAnX(CVector(static_cast<float>(x.m_nX), static_cast<float>(x.m_nY), 0.0f), static_cast<float>(x.m_nSize));
}

// The position is handed over in 3D, unlike that of X2D, which is given directly in screen
// coordinates.
void CDisplayListPrim_X3DPos_callback(SDisplayListCallbackInfo2D* info) {
  const auto& x = prim2DOf<CDisplayListPrim_X3DPos>(info);
  CPrim2DColorState color(x.m_nColor);
  gEd.drawAnX3D(x.m_vPosition, static_cast<float>(x.m_nSize));
}

void CDisplayListPrim_BoxOutline2D_callback(SDisplayListCallbackInfo2D* info) {
  const auto& box = prim2DOf<CDisplayListPrim_BoxOutline2D>(info);
  CPrim2DColorState color(box.m_nColor);
  CMini3D::boxOutline(box.m_nX1, box.m_nY1, box.m_nX2, box.m_nY2);
}

void CDisplayListPrim_BoxSolid2D_callback(SDisplayListCallbackInfo2D* info) {
  const auto& box = prim2DOf<CDisplayListPrim_BoxSolid2D>(info);
  const int blend = CMini3D::blendFlag;
  // Blending is switched on for the fill and the earlier flag put back below. The inner block ends
  // the colour guard first, so the colour returns before the flag does.
  CMini3D::blendFlag = 1;
  {
    CPrim2DColorState color(box.m_nColor);
    // Corners are cut to whole numbers and the far edges pulled in by 1: X from 10 to 20 is filled
    // from 10 to 19. The outline primitive passes its corners unchanged.
    CMini3D::boxFill(static_cast<int>(box.m_fX1), static_cast<int>(box.m_fY1), static_cast<int>(box.m_fX2) - 1,
                     static_cast<int>(box.m_fY2) - 1);
  }
  CMini3D::blendFlag = blend;
}

// Draws frame, background and bar in that order, each over the one before. Background and bar stay
// 1 inside the frame, so the outline remains visible.
void CDisplayListPrim_Gauge2D_callback(SDisplayListCallbackInfo2D* info) {
  const auto& gauge = prim2DOf<CDisplayListPrim_Gauge2D>(info);
  CPrim2DColorState color(gauge.m_nFrameColor);
  CMini3D::boxOutline(gauge.m_nX1, gauge.m_nY1, gauge.m_nX2, gauge.m_nY2);
  CMini3D::setARGB(gauge.m_nBackgroundColor);
  CMini3D::boxFill(gauge.m_nX1 + 1, gauge.m_nY1 + 1, gauge.m_nX2 - 1, gauge.m_nY2 - 1);
  float f = (gauge.m_fValue - gauge.m_fMinimum) / (gauge.m_fMaximum - gauge.m_fMinimum);
  // A gauge without a range (or a NaN value) shows no bar.
  if (!(f > 0.0f)) return;
  // A value above the maximum fills the gauge but does not run past its frame; values at or below
  // the minimum have returned already.
  f = std::min(f, 1.0f);
  CMini3D::setARGB(gauge.m_nBarColor);
  if (gauge.m_bVertical) {
    // Adding 0.5 before floor rounds to the nearest whole step. With Y1 = 0 and Y2 = 52 the inner
    // height is 51 - 1 = 50, so f = 0.5 gives floor(25.5) = 25 and a bar from 1 to 26. The bar
    // grows from Y1 towards Y2.
    const int h = static_cast<int>(std::floor(0.5f + f * static_cast<float>((gauge.m_nY2 - 1) - (gauge.m_nY1 + 1))));
    if (h > 0) CMini3D::boxFill(gauge.m_nX1 + 1, gauge.m_nY1 + 1, gauge.m_nX2 - 1, gauge.m_nY1 + 1 + h);
  } else {
    const int w = static_cast<int>(std::floor(0.5f + f * static_cast<float>((gauge.m_nX2 - 1) - (gauge.m_nX1 + 1))));
    // A bar that rounds to 0 is left out, since boxFill would otherwise get a box whose two X
    // values are equal. With an inner width of 100, f = 0.004 gives floor(0.9) = 0.
    if (w > 0) CMini3D::boxFill(gauge.m_nX1 + 1, gauge.m_nY1 + 1, gauge.m_nX1 + 1 + w, gauge.m_nY2 - 1);
  }
}

namespace {

// Calls visit(corners, n) for each face of the mesh that names only vertices it has. The walk
// stays inside the face data and stops at a corner count that would leave it.
template <class Visit>
void forEachSimpleMeshFace(const CDisplayListPrim_SimpleMesh& mesh, int vertexCount, Visit visit) {
  // A triangle, the smallest face with an area, takes 4 entries: its corner count and three
  // indices. That bounds the number of faces worth walking, whatever m_nFaceCount says.
  const int kMaxFaces = CDisplayListPrim_SimpleMesh::kMaxFaceData / 4;
  const int dataSize = CDisplayListPrim_SimpleMesh::kMaxFaceData;
  int at = 0;
  for (int face = 0; face < mesh.m_nFaceCount && face < kMaxFaces && at < dataSize; ++face) {
    // Faces lie back to back, each a corner count followed by that many vertex indices. For
    // 3,0,1,2,4,0,2,3,1 the walk reads a triangle at 0, a quad at 4 and then stands at 9.
    const int n = mesh.m_anFaceData[at];
    // A bad count ends the walk, because without it the start of the next face is unknown.
    if (n < 0 || at + 1 + n > dataSize) return;
    const int* corners = mesh.m_anFaceData + at + 1;
    bool bValid = true;
    for (int k = 0; k < n && bValid; ++k) bValid = corners[k] >= 0 && corners[k] < vertexCount;
    // A face with a bad index is merely skipped; its count is still good, so the walk can step
    // over it.
    if (bValid) visit(corners, n);
    at += 1 + n;
  }
}

}  // namespace

// Fills the faces as triangle fans in one call, then walks the same data again for the edges if
// they are wanted. The guard is built first so that the vertices pick up the device colour after
// the record's own has been set.
void CDisplayListPrim_SimpleMesh_callback(SDisplayListCallbackInfo* info) {
  const auto& mesh = primOf<CDisplayListPrim_SimpleMesh>(info);
  CPrimRenderState state(mesh.m_nPolyFlags, &mesh.m_nColor, false);
  const int vertexCount = std::min(std::max(mesh.m_nVertexCount, 0), CDisplayListPrim_SimpleMesh::kMaxVertices);
  // On the stack rather than the heaps: a record holds at most 100 vertices and 100 faces.
  SD3DLVertex vertices[CDisplayListPrim_SimpleMesh::kMaxVertices];
  for (int i = 0; i < vertexCount; ++i) {
    vertices[i].m_vPosition = mesh.m_avVertices[i];
    vertices[i].m_fRhw = 0.0f;
    vertices[i].m_nDiffuse = CMini3D::constantColorARGB;
    vertices[i].m_nSpecular = 0;
    vertices[i].m_fU = vertices[i].m_fV = 0.5f;
  }
  // Room for 16 triangles for each of the faces the walk can visit. A face of n corners makes n -
  // 2, so raising kMaxFaceCorners above 18 needs a larger factor here.
  unsigned short indices[CDisplayListPrim_SimpleMesh::kMaxFaceData / 4 * 16 * 3];
  int triangleCount = 0;
  forEachSimpleMeshFace(mesh, vertexCount, [&](const int* corners, int n) {
    if (n > CDisplayListPrim_SimpleMesh::kMaxFaceCorners) return;
    // Fans out from the first corner, so corners 4,5,6,7 become (4,5,6) and (4,6,7). The fan
    // covers a face properly if it is convex. Faces with fewer than 3 corners add nothing.
    for (int k = 1; k + 1 < n; ++k) {
      indices[triangleCount * 3] = static_cast<unsigned short>(corners[0]);
      indices[triangleCount * 3 + 1] = static_cast<unsigned short>(corners[k]);
      indices[triangleCount * 3 + 2] = static_cast<unsigned short>(corners[k + 1]);
      ++triangleCount;
    }
  });
  CMini3D::setDefaultMaterialStates();
  CMini3D::selectWhiteTexture(0);
  if (triangleCount > 0) CMini3D::polyList(vertices, vertexCount, indices, triangleCount);
  if (!mesh.m_bDrawEdges) return;
  // The corner limit of the fill does not apply here, so a larger face still gets its outline. The
  // modulo joins the last corner to the first, and an edge shared by two faces is drawn twice.
  forEachSimpleMeshFace(mesh, vertexCount, [&](const int* corners, int n) {
    for (int k = 0; k < n; ++k)
      gEd.drawLine(mesh.m_avVertices[corners[k]], mesh.m_avVertices[corners[(k + 1) % n]], mesh.m_nEdgeColor);
  });
}

namespace {

// Sets a text record's scale on its font for the drawing and puts the font's own back.
class CPrimFontScaleState {
 public:
  // The font is shared, so its scale is changed just for the lifetime of this object. A scale of 0
  // or less leaves the font as it is, and the destructor then sets the same value again.
  CPrimFontScaleState(CBitFont& font, float scale) : m_oFont(font), m_fScale(font.getScale()) {
    if (scale > 0.0f) font.setScale(scale);
  }
  ~CPrimFontScaleState() { m_oFont.setScale(m_fScale); }
  CPrimFontScaleState(const CPrimFontScaleState&) = delete;
  CPrimFontScaleState& operator=(const CPrimFontScaleState&) = delete;

 private:
  CBitFont& m_oFont;
  float m_fScale;
};

}  // namespace

// A text without a font (the editor font not yet loaded) draws nothing.
void CDisplayListPrim_Text2D_callback(SDisplayListCallbackInfo2D* info) {
  const auto& text = prim2DOf<CDisplayListPrim_Text2D>(info);
  // Comes before the scale guard, which needs a real font to refer to.
  if (text.m_poFont == nullptr) return;
  CPrimFontScaleState scale(*text.m_poFont, text.m_fScale);
  text.m_poFont->drawText(text.m_nX, text.m_nY, text.m_nColor, text.m_nShadowColor, text.m_szText);
}

void CDisplayListPrim_Text3DPos_callback(SDisplayListCallbackInfo2D* info) {
  const auto& text = prim2DOf<CDisplayListPrim_Text3DPos>(info);
  if (text.m_poFont == nullptr) return;
  // The position is in world space: project it with the origin at zero.
  const CVector origin = CMini3D::getOrigin();
  // The earlier origin is put back at the end on both paths, whether or not the text is drawn; a
  // return added in between would have to restore it too.
  CMini3D::setOrigin(CVector(0, 0, 0));
  STVertex screen;
  CMini3D::rotatePoint(&text.m_vPosition.x, &screen);
  // A point whose projection gives a nonzero code draws neither text nor background.
  if (screen.code == 0) {
    const int x = static_cast<int>(screen.sx + text.m_fOffsetX);
    const int y = static_cast<int>(screen.sy + text.m_fOffsetY);
    // Set before measuring, so the background is sized for the scale the text is drawn at.
    CPrimFontScaleState scale(*text.m_poFont, text.m_fScale);
    if (text.m_bBackground) {
      const int w = static_cast<int>(text.m_poFont->getTextWidth(text.m_szText));
      const int h = text.m_poFont->getTextHeight(text.m_szText);
      CPrim2DColorState black(0xFF000000);
      // Leaves a margin of 5 on each side: a text of 40 by 10 at (100, 50) gets a box from (95,
      // 45) to (145, 65).
      CMini3D::boxFill(x - 5, y - 5, x + w + 5, y + h + 5);
    }
    text.m_poFont->drawText(x, y, text.m_nColor, text.m_nShadowColor, text.m_szText);
  }
  CMini3D::setOrigin(origin);
}

// Leaves the alpha reference at 0 and the texture selected on stage 0.
void CDisplayListPrim_BoxTextured2D_callback(SDisplayListCallbackInfo2D* info) {
  const auto& box = prim2DOf<CDisplayListPrim_BoxTextured2D>(info);
  const int blend = CMini3D::blendFlag;
  CMini3D::blendFlag = 1;
  // The vertices are built in a scratch buffer shared through CMini3D, so nothing that writes to
  // it may run before polyList has used them.
  SD3DTLVertex* vertices = reinterpret_cast<SD3DTLVertex*>(CMini3D::tempVertexBuffer);
  // The corners go round the box from (X1, Y1) by way of (X2, Y1), and m_afU and m_afV follow the
  // same order. The two triangles 0,1,2 and 0,2,3 depend on it.
  const float xs[4] = {box.m_fX1, box.m_fX2, box.m_fX2, box.m_fX1};
  const float ys[4] = {box.m_fY1, box.m_fY1, box.m_fY2, box.m_fY2};
  for (int i = 0; i < 4; ++i) {
    vertices[i].m_vPosition = CVector(xs[i], ys[i], box.m_fZ);
    vertices[i].m_fRhw = box.m_fRhw;
    // The colour travels in the vertices, so this callback has no colour guard.
    vertices[i].m_nDiffuse = box.m_nColor;
    vertices[i].m_nSpecular = 0;
    vertices[i].m_fU = box.m_afU[i];
    vertices[i].m_fV = box.m_afV[i];
  }
  CMini3D::setDefaultMaterialStates();
  // The threshold follows the alpha of the current device colour, not that of the record: an alpha
  // of 0.5 gives 124. It is set after the default material states so that it is applied on top of
  // them.
  if (getTextureTransparency(box.m_poTexture) == 1)
    CMini3D::setAlphaRef(static_cast<int>(248.0f * CMini3D::constantColorA));
  CMini3D::setTextureClamp(box.m_nClampMode, 0);
  // A record without a texture draws a plain box rather than dereferencing nothing.
  if (box.m_poTexture != nullptr)
    CMini3D::texture(box.m_poTexture, 0);
  else
    CMini3D::selectWhiteTexture(0);
  static const unsigned short kBoxTexturedIndices[6] = {0, 1, 2, 0, 2, 3};
  CMini3D::polyList(vertices, 4, kBoxTexturedIndices, 2);
  CMini3D::setAlphaRef(0);
  CMini3D::blendFlag = blend;
}

void CDisplayListPrim_Sphere_callback(SDisplayListCallbackInfo* info) {
  const auto& sphere = primOf<CDisplayListPrim_Sphere>(info);
  CPrimRenderState state(sphere.m_nPolyFlags, &sphere.m_nColor, sphere.m_bUnlit);
  gEd.drawSphere(sphere.m_fRadius, sphere.m_nDetail);
}

void CDisplayListPrim_Cross3D_callback(SDisplayListCallbackInfo* info) {
  const auto& cross = primOf<CDisplayListPrim_Cross3D>(info);
  // The cross passes its colour to the drawing call, so the guard gets null and leaves the device
  // colour as it was.
  CPrimRenderState state(cross.m_nPolyFlags, nullptr, false);
  gEd.draw3DCross(cross.m_vCentre, cross.m_fSize, cross.m_nColor);
}

void CDisplayListPrim_Line3D_callback(SDisplayListCallbackInfo* info) {
  const auto& line = primOf<CDisplayListPrim_Line3D>(info);
  CPrimRenderState state(line.m_nPolyFlags, &line.m_nColor, false);
  CMini3D::line(line.m_vA, line.m_vB);
}

// Sides below 3 mean the usual 12.
static int primSides(int sides) { return sides < 3 ? 12 : sides; }

// The ends are in the space the primitive was added in, since addPrim3D pushes no transform for
// this kind. Lighting is chosen by the last argument of the call, which is why the guard is told
// false.
void CDisplayListPrim_Cylinder_callback(SDisplayListCallbackInfo* info) {
  const auto& cylinder = primOf<CDisplayListPrim_Cylinder>(info);
  CPrimRenderState state(cylinder.m_nPolyFlags, &cylinder.m_nColor, false);
  gEd.drawCylinder(cylinder.m_vEnd0, cylinder.m_vEnd1, cylinder.m_fRadius, cylinder.m_bClose0, cylinder.m_bClose1,
                   primSides(cylinder.m_nSides), !cylinder.m_bUnlit);
}

void CDisplayListPrim_EllipticCylinder_callback(SDisplayListCallbackInfo* info) {
  const auto& cylinder = primOf<CDisplayListPrim_EllipticCylinder>(info);
  CPrimRenderState state(cylinder.m_nPolyFlags, &cylinder.m_nColor, false);
  gEd.drawElliptalCylinder(cylinder.m_vCentre0, cylinder.m_vCentre1, cylinder.m_vAxisA, cylinder.m_vAxisB,
                           cylinder.m_bClose0, cylinder.m_bClose1, primSides(cylinder.m_nSides), !cylinder.m_bUnlit);
}

void CDisplayListPrim_Cone_callback(SDisplayListCallbackInfo* info) {
  const auto& cone = primOf<CDisplayListPrim_Cone>(info);
  CPrimRenderState state(cone.m_nPolyFlags, &cone.m_nColor, false);
  gEd.drawCone(cone.m_vEnd0, cone.m_vEnd1, cone.m_fRadius0, cone.m_fRadius1, cone.m_bClose0, cone.m_bClose1,
               primSides(cone.m_nSides), !cone.m_bUnlit);
}

// Size is all that is passed on; position and orientation were put on the instance stack when the
// node was added and reach the drawing through the node.
void CDisplayListPrim_Axis_callback(SDisplayListCallbackInfo* info) {
  const auto& axis = primOf<CDisplayListPrim_Axis>(info);
  CPrimRenderState state(axis.m_nPolyFlags, &axis.m_nColor, false);
  gEd.drawAxis(axis.m_fSize);
}

void CDisplayListPrim_ColoredAxis_callback(SDisplayListCallbackInfo* info) {
  const auto& axis = primOf<CDisplayListPrim_ColoredAxis>(info);
  // No single colour applies to this axis, so the guard saves the poly flags alone.
  CPrimRenderState state(axis.m_nPolyFlags, nullptr, false);
  gEd.drawColoredAxis(axis.m_fSize);
}

void CDisplayListPrim_Ellipsoid_callback(SDisplayListCallbackInfo* info) {
  const auto& ellipsoid = primOf<CDisplayListPrim_Ellipsoid>(info);
  CPrimRenderState state(ellipsoid.m_nPolyFlags, &ellipsoid.m_nColor, ellipsoid.m_bUnlit);
  gEd.drawEllipsoid(ellipsoid.m_vRadii.x, ellipsoid.m_vRadii.y, ellipsoid.m_vRadii.z, ellipsoid.m_nDetail);
}

void CDisplayListPrim_BoxSolid3D_callback(SDisplayListCallbackInfo* info) {
  const auto& solid = primOf<CDisplayListPrim_BoxSolid3D>(info);
  // Called before the guard is built, so the record's poly flags, colour and lighting are applied
  // over the defaults. The guard does not undo these defaults.
  CMini3D::setDefaultMaterialStates();
  CPrimRenderState state(solid.m_nPolyFlags, &solid.m_nColor, solid.m_bUnlit);
  gEd.drawBoxSolid(solid.m_oBox);
}

void CDisplayListPrim_BoxCorners_callback(SDisplayListCallbackInfo* info) {
  const auto& corners = primOf<CDisplayListPrim_BoxCorners>(info);
  CPrimRenderState state(corners.m_nPolyFlags, &corners.m_nColor, false);
  gEd.drawBoxCorners(corners.m_oBox);
}

void CDisplayListPrim_Circle3D_callback(SDisplayListCallbackInfo* info) {
  const auto& circle = primOf<CDisplayListPrim_Circle3D>(info);
  CPrimRenderState state(circle.m_nPolyFlags, &circle.m_nColor, false);
  // Centre and normal are passed explicitly because the node carries no transform of the circle's
  // own; the same holds for the ellipse and its two axes.
  gEd.drawCircle(circle.m_vCentre, circle.m_vNormal, circle.m_fRadius, circle.m_fTolerance);
}

void CDisplayListPrim_Ellipse3D_callback(SDisplayListCallbackInfo* info) {
  const auto& ellipse = primOf<CDisplayListPrim_Ellipse3D>(info);
  CPrimRenderState state(ellipse.m_nPolyFlags, &ellipse.m_nColor, false);
  gEd.drawEllipse(ellipse.m_vCentre, ellipse.m_vAxisA, ellipse.m_vAxisB, ellipse.m_fTolerance);
}
