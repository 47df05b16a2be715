/*
 * Answers from one stored camera where a world point lands on screen, which world point lies under
 * a screen position, and which planes or solid bound what is seen. setView multiplies in the
 * projection matrix as it stands, so it must run after setProjection. Projecting queries use the
 * combined matrix and its inverse, while the volume query uses the inverse of the zoomed view.
 */
#include "render/VisibilityCamera.h"

#include "core/math/ConvexPolyhedron.h"
#include "core/math/MathUtil.h"
#include "render/Mini3D.h"

#include <cstring>

// A 320 by 240 window at the origin gives centre (160, 120) and half extents 160 and -120, so a
// projected y of +1 lands at 120 - 120 = 0, the top edge.
void CVisibilityCamera::setWindow(float left, float top, float width, float height) {
  m_afWindow[0] = left;
  m_afWindow[1] = top;
  m_afWindow[2] = left + width;
  m_afWindow[3] = top + height;
  m_fWindowCenterX = left + 0.5f * width;
  m_fWindowCenterY = top + 0.5f * height;
  m_fWindowHalfWidth = 0.5f * width;
  m_fWindowHalfHeight = -0.5f * height;
}

void CVisibilityCamera::setProjection(int mode, float zoomX, float zoomY, float nearPlane, float farPlane) {
  m_nProjectionMode = mode;
  m_fZoomX = zoomX;
  m_fZoomY = zoomY;
  m_fNear = nearPlane;
  m_fFar = farPlane;
  float* p = m_afProjectionMatrix;
  std::memset(p, 0, sizeof m_afProjectionMatrix);
  const float range = farPlane - nearPlane;
  p[0] = zoomX;
  p[5] = zoomY;
  if (mode == 1) {
    p[10] = 1.0f / range;
    p[14] = -nearPlane / range;
    p[15] = 1.0f;
  } else {
    // Here w becomes the view depth. With near 1 and far 101, p[10] is 1.01 and p[14] is -1.01:
    // depth 1 gives z = 0, depth 101 gives z = 101 = w.
    p[10] = farPlane / range;
    p[11] = 1.0f;
    p[14] = -nearPlane * farPlane / range;
  }
}

void CVisibilityCamera::setView(const CVector& position, const CMatrix& orientation) {
  m_vPosition = position;
  m_oOrientation = orientation;
  float* v = m_afViewMatrix;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) v[r * 4 + c] = orientation.m[r][c];
    v[r * 4 + 3] = 0.0f;
  }
  for (int c = 0; c < 3; ++c) {
    const CVector axis(orientation.m[0][c], orientation.m[1][c], orientation.m[2][c]);
    v[12 + c] = -(position * axis);
  }
  v[15] = 1.0f;
  float zoomed[16];
  std::memcpy(zoomed, v, sizeof zoomed);
  // The last row can stay unzoomed: the upper 3 by 3 of the inverse does not depend on the
  // translation, and viewCornerToWorld adds the position itself.
  for (int r = 0; r < 3; ++r) {
    zoomed[r * 4 + 0] *= m_fZoomX;
    zoomed[r * 4 + 1] *= m_fZoomY;
  }
  invertMatrix(m_afInverseZoomedView, zoomed);
  matrixMult(m_afViewProjectionMatrix, m_afViewMatrix, m_afProjectionMatrix);
  invertMatrix(m_afInverseViewProjectionMatrix, m_afViewProjectionMatrix);
  // Put into the form normal . p <= distance, the near plane reads c2 . (p - position) >= near and
  // the far plane c2 . (p - position) <= far.
  const CVector c2(orientation.m[0][2], orientation.m[1][2], orientation.m[2][2]);
  m_vNearPlaneNormal = -c2;
  m_fNearPlaneDistance = -(position * c2 + m_fNear);
  m_vFarPlaneNormal = c2;
  m_fFarPlaneDistance = position * c2 + m_fFar;
}

void CVisibilityCamera::setCameraFromMini3D() {
  float left, top, right, bottom;
  CMini3D::getWindow(&left, &top, &right, &bottom);
  setWindow(left, top, right - left, bottom - top);
  setProjection(CMini3D::projectionMode, CMini3D::zoomX, CMini3D::zoomY, CMini3D::nearClip, CMini3D::farClip);
  CMatrix orientation;
  CMini3D::getViewOrientation(&orientation);
  setView(CVector(CMini3D::vx, CMini3D::vy, CMini3D::vz), orientation);
}

void CVisibilityCamera::setCameraToMini3D() const {
  CMini3D::setWindow(m_afWindow[0], m_afWindow[1], m_afWindow[2], m_afWindow[3]);
  CMini3D::setProjectionMode(m_nProjectionMode);
  CMini3D::setZoomValues(m_fZoomX, m_fZoomY);
  CMini3D::setNearFarClippingPlane(m_fNear, m_fFar);
  CMini3D::setViewPosition(m_vPosition);
  CMini3D::setViewOrientation(m_oOrientation);
}

int CVisibilityCamera::worldToScreen(float* screen, const float* world) const {
  const float* m = m_afViewProjectionMatrix;
  const float x = world[0], y = world[1], z = world[2];
  const float X = x * m[0] + y * m[4] + z * m[8] + m[12];
  const float Y = x * m[1] + y * m[5] + z * m[9] + m[13];
  const float Z = x * m[2] + y * m[6] + z * m[10] + m[14];
  const float W = x * m[3] + y * m[7] + z * m[11] + m[15];
  // Testing against W before any division keeps the tests linear in the world position, so when
  // all corners of a flat polygon share a bit, the whole polygon is outside on that side. A point
  // exactly on a side edge counts as outside.
  int code = (X - W >= 0.0f ? kVisOutRight : 0) + (-X - W >= 0.0f ? kVisOutLeft : 0) +
             (Y - W >= 0.0f ? kVisOutAbove : 0) + (-Y - W >= 0.0f ? kVisOutBelow : 0);
  if (W <= 0.0f) return code | kVisOutNear | kVisOutBehind;
  code += (Z < 0.0f ? kVisOutNear : 0) + (Z - W >= 0.0f ? kVisOutFar : 0);
  screen[0] = m_fWindowCenterX + m_fWindowHalfWidth * X / W;
  screen[1] = m_fWindowCenterY + m_fWindowHalfHeight * Y / W;
  return code;
}

CVector CVisibilityCamera::screenToWorld(float screenX, float screenY, float depth) const {
  const float nx = (screenX - m_fWindowCenterX) / m_fWindowHalfWidth;
  const float ny = (screenY - m_fWindowCenterY) / m_fWindowHalfHeight;
  const float* p = m_afProjectionMatrix;
  const float z = depth * p[10] + p[14];
  const float w = depth * p[11] + p[15];
  // Scaling by the true w undoes the perspective divide, so the inverse matrix yields a point
  // whose own w is 1 and needs no division.
  const float in[4] = {w * nx, w * ny, z, w};
  const float* m = m_afInverseViewProjectionMatrix;
  float out[3];
  for (int c = 0; c < 3; ++c) out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + in[3] * m[12 + c];
  return CVector(out[0], out[1], out[2]);
}

void CVisibilityCamera::getSideClipPlanesFor2DRegion(float left, float top, float right, float bottom,
                                                     CVector* normals, float* distances) const {
  const CVector a = screenToWorld(left, top, m_fFar);
  const CVector b = screenToWorld(right, top, m_fFar);
  const CVector c = screenToWorld(left, bottom, m_fFar);
  const CVector d = screenToWorld(right, bottom, m_fFar);
  CVector e = m_vPosition, f = m_vPosition, g = m_vPosition, h = m_vPosition;
  // Parallel rays share no eye point. Any point on the edge's line at the near depth will do,
  // hence the 0 for the other coordinate.
  if (m_nProjectionMode == 1) {
    e = screenToWorld(left, 0.0f, m_fNear);
    f = screenToWorld(right, 0.0f, m_fNear);
    g = screenToWorld(0.0f, top, m_fNear);
    h = screenToWorld(0.0f, bottom, m_fNear);
  }
  // Each plane holds one edge of the rectangle at the far depth and the eye (or the
  // edge's point at the near depth).
  const CVector* apex[4] = {&e, &g, &f, &h};
  const CVector* from[4] = {&a, &b, &d, &c};
  const CVector* to[4] = {&c, &a, &b, &d};
  for (int i = 0; i < 4; ++i) {
    // The order of from and to turns the normal inwards. With the eye at the origin, zoom 1 and
    // far 10, the left plane is (10, -10, -10) x (0, 20, 0) = (200, 0, 200), so inside means x + z
    // >= 0.
    CVector n = (*apex[i] - *from[i]).crossProduct(*from[i] - *to[i]);
    n.normalize();
    normals[i] = n;
    distances[i] = n * *to[i];
  }
}

CVector CVisibilityCamera::viewCornerToWorld(float x, float y, float z) const {
  const float* m = m_afInverseZoomedView;
  return CVector(x * m[0] + y * m[4] + z * m[8], x * m[1] + y * m[5] + z * m[9], x * m[2] + y * m[6] + z * m[10]) +
         m_vPosition;
}

void CVisibilityCamera::get3DVolumeForViewFrustum(CConvexPolyhedron* polyhedron, bool withNear) const {
  const float f = m_fFar;
  if (m_nProjectionMode == 0 && !withNear) {
    const CVector points[5] = {viewCornerToWorld(-f, -f, f), viewCornerToWorld(f, -f, f),
                               viewCornerToWorld(-f, f, f), viewCornerToWorld(f, f, f), m_vPosition};
    polyhedron->setToPyramidFrustum(points);
    return;
  }
  CVector corners[8];
  for (int i = 0; i < 8; ++i) {
    const bool farCorner = (i & 4) != 0;
    // The zoomed view volume is |x| <= z in perspective and |x| <= 1 in orthographic mode. Using
    // the far size for the near corners too makes the perspective solid a prism.
    const float side = m_nProjectionMode == 1 ? 1.0f : f;
    corners[i] = viewCornerToWorld(i & 1 ? side : -side, i & 2 ? side : -side, farCorner ? f : m_fNear);
  }
  polyhedron->setToBox(corners);
}
