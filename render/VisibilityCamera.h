// A self-contained camera with every matrix visibility work needs kept ready: the view
// and projection matrices, their product and the inverses. Portal visibility, shadow-map
// and render-to-texture set-up reason with it about what a camera sees without touching
// the render device. Plain data: a copy is the whole camera.
//
// Matrices are 16 floats row by row, used with row vectors (translation in the last row).
// Set the window and the projection first and the view last: only setView recomputes the
// combined matrices.
#pragma once

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

class CConvexPolyhedron;

// Outcode bits of worldToScreen.
enum : int {
  kVisOutRight = 1,
  kVisOutLeft = 2,
  kVisOutAbove = 4,
  kVisOutBelow = 8,
  kVisOutNear = 16,  // nearer than the near plane, or behind the camera
  kVisOutFar = 32,
};
// Set (the result is negative) when the point lies at or behind the camera plane.
const int kVisOutBehind = static_cast<int>(0x80000000u);

class CVisibilityCamera {
 public:
  int m_nProjectionMode;  // 1 orthographic, anything else perspective
  float m_fZoomX, m_fZoomY;
  float m_fNear, m_fFar;
  CVector m_vPosition;
  // Columns c0, c1, c2 are the view x, y and viewing directions in world space.
  CMatrix m_oOrientation;
  // Inside when normal . p <= distance.
  CVector m_vNearPlaneNormal;
  float m_fNearPlaneDistance;
  CVector m_vFarPlaneNormal;
  float m_fFarPlaneDistance;
  float m_afWindow[4];  // left, top, right, bottom
  float m_fWindowCenterX, m_fWindowCenterY;
  float m_fWindowHalfWidth, m_fWindowHalfHeight;  // the height negative: screen y grows down
  float m_afViewMatrix[16];
  float m_afInverseZoomedView[16];  // only its upper 3 by 3 is used
  float m_afProjectionMatrix[16];
  float m_afViewProjectionMatrix[16];
  float m_afInverseViewProjectionMatrix[16];

  void setWindow(float left, float top, float width, float height);
  // Rebuilds the projection matrix only.
  void setProjection(int mode, float zoomX, float zoomY, float nearPlane, float farPlane);
  // Rebuilds the view matrix, the combined matrices with the current projection and the
  // near and far planes.
  void setView(const CVector& position, const CMatrix& orientation);
  // Copies the render device's window, projection and camera.
  void setCameraFromMini3D();
  // Hands the camera back to the device.
  void setCameraToMini3D() const;

  // Projects a world point. Returns its outcode; a point at or behind the camera plane
  // gives a negative code (its side bits, 16 and kVisOutBehind) and leaves screen as it
  // was. Otherwise screen holds its position.
  int worldToScreen(float* screen, const float* world) const;
  // The world point at the view depth under the screen position.
  CVector screenToWorld(float screenX, float screenY, float depth) const;
  // The four planes through the camera and the edges of a screen rectangle (left, top,
  // right, bottom edge); a point projects inside when normal . p >= distance for all four.
  void getSideClipPlanesFor2DRegion(float left, float top, float right, float bottom, CVector* normals,
                                    float* distances) const;
  // The view volume: a pyramid for a perspective camera without the near face, a box for
  // an orthographic one, and otherwise a prism that holds the frustum between the planes.
  void get3DVolumeForViewFrustum(CConvexPolyhedron* polyhedron, bool withNear) const;

 private:
  // The view-space corner (x, y, z) in the world.
  CVector viewCornerToWorld(float x, float y, float z) const;
};
