// The visibility camera: outcodes and screen positions at the window's edges and the
// near and far planes, the way back from the screen, side planes of a screen rectangle
// against projection, the frustum volumes, and the round trip through the render device.
#include "render/VisibilityCamera.h"

#include "core/math/BoundingBox3D.h"

#include "RecordingBackEnd.h"
#include "core/math/ConvexPolyhedron.h"
#include "render/Mini3D.h"

#include <gtest/gtest.h>

#include <random>

namespace {

CMatrix visCameraOrientation(float pitch, float heading, float bank) {
  CMatrix m;
  m.genMatrix(CEulerAngles(pitch, heading, bank));
  return m;
}

// The eye sits at the origin and looks along +z with zoom 1, so the window's edges lie where |x|
// or |y| equals z. A point lands at 320 + 320 * x / z and 240 - 240 * y / z: (5, 2.5, 10) gives
// 480, 180. The projection is set before the view because setView is what puts it to use.
CVisibilityCamera frontVisCamera(float nearPlane, float farPlane) {
  CVisibilityCamera c;
  c.setWindow(0, 0, 640, 480);
  c.setProjection(0, 1, 1, nearPlane, farPlane);
  CMatrix identity;
  identity.identity();
  c.setView(CVector(0, 0, 0), identity);
  return c;
}

struct SProjectCase {
  CVector vPoint;
  // Written as plain numbers, which pins the bit values themselves: 1 right, 2 left, 4 above, 8
  // below, 16 nearer than the near plane.
  int nCode;
  float fScreenX, fScreenY;
};

TEST(VisibilityCamera, OutcodesAndScreenPositions) {
  const CVisibilityCamera c = frontVisCamera(1, 2000);
  const std::vector<SProjectCase> cases = {
      {CVector(0, 0, 10), 0, 320, 240},    {CVector(20, 0, 10), 1, 960, 240}, {CVector(-20, 0, 10), 2, -320, 240},
      {CVector(0, 20, 10), 4, 320, -240},  {CVector(0, -20, 10), 8, 320, 720}, {CVector(5, 2.5f, 10), 0, 480, 180},
      {CVector(0, 0, 0.5f), 16, 320, 240},
  };
  // A point outside the window still gets its screen position: x = 20 at depth 10 gives 320 + 640
  // = 960. So does one in front of the near plane, as long as W is positive.
  for (const SProjectCase& t : cases) {
    float screen[2] = {-1, -1};
    EXPECT_EQ(c.worldToScreen(screen, &t.vPoint.x), t.nCode) << t.vPoint.x << " " << t.vPoint.y;
    EXPECT_NEAR(screen[0], t.fScreenX, 1e-3);
    EXPECT_NEAR(screen[1], t.fScreenY, 1e-3);
  }
  // On the camera plane: behind, and the screen output is left alone.
  float screen[2] = {7, 8};
  // Depth 0 makes W zero, so there is nothing to divide by; the negative result tells the caller
  // that the screen position was not written. The left bit stays clear because -X - W is -30,
  // while the vertical differences are 0 and already count as outside.
  const float onPlane[3] = {30, 0, 0};
  const int code = c.worldToScreen(screen, onPlane);
  EXPECT_LT(code, 0);
  EXPECT_EQ(code & 0xFF, kVisOutRight | kVisOutAbove | kVisOutBelow | kVisOutNear) << "W = 0: Y - W and -Y - W are 0";
  EXPECT_EQ(screen[0], 7);
  EXPECT_EQ(screen[1], 8);
}

TEST(VisibilityCamera, TheNearPlaneIsInsideAndTheFarPlaneIsNot) {
  const CVisibilityCamera c = frontVisCamera(1, 2);  // exact in floats
  float screen[2];
  const float atNear[3] = {0, 0, 1}, atFar[3] = {0, 0, 2}, beforeNear[3] = {0, 0, 0.99f};
  EXPECT_EQ(c.worldToScreen(screen, atNear), 0);
  EXPECT_EQ(c.worldToScreen(screen, atFar), kVisOutFar);
  EXPECT_EQ(c.worldToScreen(screen, beforeNear), kVisOutNear);
}

TEST(VisibilityCamera, TheScreenLeadsBackIntoTheWorld) {
  CVisibilityCamera c;
  // The last two arguments are a width and a height, unlike CMini3D::setWindow, which takes the
  // right and bottom edges. The centre is therefore 10 + 160 = 170 and 20 + 120 = 140, the point
  // used below.
  c.setWindow(10, 20, 320, 240);
  c.setProjection(0, 1.5f, 2.0f, 1, 500);
  const CMatrix o = visCameraOrientation(0.3f, 1.1f, -0.2f);
  const CVector position(5, -3, 12);
  c.setView(position, o);
  const CVector ahead = c.screenToWorld(170, 140, 40);
  // The third column of the orientation is the viewing direction, so the window's centre at depth
  // 40 lies 40 units along it.
  const CVector expected = position + CVector(o.m[0][2], o.m[1][2], o.m[2][2]) * 40.0f;
  EXPECT_NEAR(ahead.x, expected.x, 1e-3);
  EXPECT_NEAR(ahead.y, expected.y, 1e-3);
  EXPECT_NEAR(ahead.z, expected.z, 1e-3);
  // And forth again: any screen point at any depth projects to itself.
  const CVector p = c.screenToWorld(33, 201, 77);
  float screen[2];
  EXPECT_EQ(c.worldToScreen(screen, &p.x), 0);
  EXPECT_NEAR(screen[0], 33, 1e-2);
  EXPECT_NEAR(screen[1], 201, 1e-2);
  // A new projection is not used until the next setView.
  c.setProjection(0, 3.0f, 4.0f, 1, 500);
  c.worldToScreen(screen, &p.x);
  EXPECT_NEAR(screen[0], 33, 1e-2);
  c.setView(position, o);
  c.worldToScreen(screen, &p.x);
  // Both zooms were doubled, so the distance from the centre doubles as well: 33 is 137 left of
  // 170 and moves to 170 - 274 = -104, outside the window but still reported.
  EXPECT_NEAR(screen[0], 170 + 2 * (33 - 170), 1e-2);
}

TEST(VisibilityCamera, SidePlanesHoldWhatProjectsIntoTheRectangle) {
  for (int mode : {0, 1}) {
    CVisibilityCamera c;
    c.setWindow(0, 0, 640, 480);
    // Mode 0 is perspective and mode 1 orthographic. In mode 1 the view reaches 1 / zoom to each
    // side at any depth, so 0.02 shows 50 units either way.
    c.setProjection(mode, mode == 1 ? 0.02f : 1.2f, mode == 1 ? 0.02f : 1.2f, 1, 1000);
    c.setView(CVector(3, 4, -5), visCameraOrientation(-0.2f, 0.7f, 0.1f));
    const float rect[4] = {100, 50, 400, 300};
    CVector normals[4];
    float distances[4];
    c.getSideClipPlanesFor2DRegion(rect[0], rect[1], rect[2], rect[3], normals, distances);
    std::mt19937 random(11);
    // The ranges go 100 pixels beyond the window on each side, so points fall on both sides of all
    // four planes. The depths stay between the near and far planes.
    std::uniform_real_distribution<float> sx(-100, 740), sy(-100, 580), depth(5, 900);
    int inside = 0;
    for (int i = 0; i < 500; ++i) {
      const float x = sx(random);
      const float y = sy(random);
      const float d = depth(random);
      const CVector p = c.screenToWorld(x, y, d);
      bool allIn = true;
      // The normals point inwards: a point belongs to the region when its dot product with each
      // normal reaches that plane's distance.
      for (int k = 0; k < 4; ++k) allIn = allIn && normals[k] * p >= distances[k];
      const bool inRect = x > rect[0] && x < rect[2] && y > rect[1] && y < rect[3];
      // Distance to the nearest of the four edge lines, taken as endless lines, so a point outside
      // the rectangle but in line with an edge is skipped as well.
      const float edge = std::min(std::min(std::fabs(x - rect[0]), std::fabs(x - rect[2])),
                                  std::min(std::fabs(y - rect[1]), std::fabs(y - rect[3])));
      if (edge < 0.5f) continue;  // too close to decide in floats
      EXPECT_EQ(allIn, inRect) << "mode " << mode << " at " << x << ", " << y;
      inside += inRect ? 1 : 0;
    }
    // Keeps the test from passing with hardly any inside points. The rectangle covers 300 * 250 of
    // 840 * 680 pixels, so about 66 of 500 are expected; another seed or range can bring the count
    // close to this limit.
    EXPECT_GT(inside, 50);
  }
}

int polyhedronVertexCount(const CConvexPolyhedron& p) {
  int n = 0;
  for (const CWingedEdgeModel::SVert* v = p.getFirstVert(); v != nullptr; v = v->poNext) ++n;
  return n;
}

TEST(VisibilityCamera, FrustumVolumes) {
  CVisibilityCamera c = frontVisCamera(1, 100);
  CConvexPolyhedron p;
  c.get3DVolumeForViewFrustum(&p, false);
  EXPECT_EQ(polyhedronVertexCount(p), 5) << "a pyramid from the eye";
  // Reuses the polyhedron that held the pyramid. Eight vertices, four near and four far, show that
  // the old five were replaced and not added to.
  c.get3DVolumeForViewFrustum(&p, true);
  EXPECT_EQ(polyhedronVertexCount(p), 8) << "the prism with a near face";
  CClipVolume prism;
  ASSERT_TRUE(prism.setup(p));
  // classifyBox answers 1 for a box wholly inside the volume and -1 for one wholly outside.
  EXPECT_EQ(prism.classifyBox(CBoundingBox3D(CVector(-1, -1, 50), CVector(1, 1, 51))), 1);
  EXPECT_EQ(prism.classifyBox(CBoundingBox3D(CVector(-1, -1, 0.2f), CVector(1, 1, 0.5f))), -1)
      << "nearer than the near plane";
  // No setView follows, yet the volume already takes the new mode, whereas worldToScreen waits for
  // the next setView.
  c.setProjection(2, 1, 1, 1, 100);
  c.get3DVolumeForViewFrustum(&p, false);
  EXPECT_EQ(polyhedronVertexCount(p), 8) << "any other perspective value gives the prism";
  c.setProjection(1, 0.1f, 0.1f, 1, 100);
  c.setView(CVector(0, 0, 0), visCameraOrientation(0, 0, 0));
  c.get3DVolumeForViewFrustum(&p, false);
  ASSERT_EQ(polyhedronVertexCount(p), 8) << "orthographic: the box whatever withNear says";
  CClipVolume box;
  ASSERT_TRUE(box.setup(p));
  // Zoom 0.1 gives a box reaching 10 units to each side, with depth from 1 to 100: 9 fits, and a
  // box starting at x = 11 is out.
  EXPECT_EQ(box.classifyBox(CBoundingBox3D(CVector(-9, -9, 2), CVector(9, 9, 99))), 1);
  EXPECT_EQ(box.classifyBox(CBoundingBox3D(CVector(11, -1, 2), CVector(12, 1, 3))), -1);
}

TEST(VisibilityCamera, TheDeviceCameraGoesBothWays) {
  CMini3D::init();
  CRecordingBackEnd::install();
  CMini3D::setValidStates();
  CMini3D::setWindow(8, 16, 328, 256);
  CMini3D::setProjectionMode(0);
  CMini3D::setZoomValues(1.25f, 1.5f);
  CMini3D::setNearFarClippingPlane(0.5f, 700);
  CMini3D::setViewPosition(CVector(1, 2, 3));
  CMini3D::setViewOrientation(visCameraOrientation(0.2f, -0.4f, 0.05f));
  CVisibilityCamera c;
  c.setCameraFromMini3D();
  EXPECT_EQ(c.m_afWindow[2], 328);
  // Half of 256 - 16, negative because screen y grows downwards while view y grows upwards.
  EXPECT_EQ(c.m_fWindowHalfHeight, -120);
  EXPECT_EQ(c.m_fZoomY, 1.5f);
  EXPECT_EQ(c.m_fFar, 700);
  EXPECT_EQ(c.m_vPosition.z, 3);
  // The camera's view rotation is the device's camera level without the zoom.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(c.m_afViewMatrix[r * 4 + k], CMini3D::viewStack[0].m_oUnscaledViewMatrix.m[r][k], 1e-4);
  // Changes a copy, so that c still holds the device's first camera and can write it back at the
  // end.
  CVisibilityCamera moved = c;
  moved.setWindow(0, 0, 640, 480);
  moved.setProjection(1, 2, 2, 1, 50);
  moved.setView(CVector(-1, -1, -1), visCameraOrientation(0, 1, 0));
  moved.setCameraToMini3D();
  EXPECT_EQ(CMini3D::winX2, 640);
  EXPECT_EQ(CMini3D::projectionMode, 1);
  EXPECT_EQ(CMini3D::zoomX, 2);
  EXPECT_EQ(CMini3D::farClip, 50);
  EXPECT_EQ(CMini3D::vx, -1);
  c.setCameraToMini3D();
  CMini3D::setValidStates();
  CRecordingBackEnd::remove();
}

}  // namespace
