// The debug shapes over a recording back end: detail and side clamps, the Hermite curve,
// and what the box and spline drawing leave behind.
#include "framework/EditorTools.h"

#include "core/math/BoundingBox3D.h"
#include "tests/render/RecordingDeviceFixture.h"

#include <gtest/gtest.h>

namespace {

using CEditorToolsShapesTest = CRecordingDeviceFixture;

TEST_F(CEditorToolsShapesTest, ConesClampTheirSidesAndCloseTheEndsAsked) {
  struct SCase {
    int sides;
    bool bClose0, bClose1;
    int triangles;
  };
  const SCase cases[] = {{2, true, true, 2 * 3 + 1 + 1}, {100, false, false, 2 * 64}, {8, true, false, 16 + 6}};
  for (const SCase& c : cases) {
    CRecordingBackEnd::calls().clear();
    gEd.drawCone(CVector(0, 0, 5), CVector(0, 1, 5), 1.0f, 0.5f, c.bClose0, c.bClose1, c.sides, false);
    EXPECT_EQ(trianglesDrawn(), c.triangles) << c.sides;
  }
  // Ends that coincide collapse to the centre instead of failing.
  CRecordingBackEnd::calls().clear();
  gEd.drawCylinder(CVector(0, 0, 5), CVector(0, 0, 5), 1.0f, true, true, 12, true);
  EXPECT_EQ(trianglesDrawn(), 2 * 12 + 2 * 10);
}

TEST_F(CEditorToolsShapesTest, AStraightSplineIsOneLineAndClippingIsPutBack) {
  C3DCubicSpline straight;
  straight.setupHermite(CVector(-1, 0, 10), CVector(2, 0, 0), CVector(2, 0, 0), CVector(1, 0, 10));
  const int clip = CMini3D::getClipEnable();
  gEd.drawSpline(straight, 0.0f);
  EXPECT_EQ(linesDrawn(), 1);
  EXPECT_EQ(CMini3D::getClipEnable(), clip);
  // A circle is four arcs, each at least one line.
  CRecordingBackEnd::calls().clear();
  gEd.drawCircle(CVector(0, 0, 10), CVector(0, 0, 1), 1.0f, 0.0f);
  EXPECT_GE(linesDrawn(), 4);
  EXPECT_EQ(CMini3D::getClipEnable(), clip);
}

TEST_F(CEditorToolsShapesTest, BoxCornersPutThePolygonFlagsBack) {
  CMini3D::polyFlag = 0x33;
  gEd.drawBoxCorners(CBoundingBox3D(CVector(-1, -1, 4), CVector(1, 1, 6)));
  EXPECT_EQ(CMini3D::polyFlag, 0x33);
  EXPECT_EQ(linesDrawn(), 24);
  CRecordingBackEnd::calls().clear();
  gEd.drawBoxSolid(CVector(-1, -1, 4), CVector(1, 1, 6));
  EXPECT_EQ(trianglesDrawn(), 12);
}

}  // namespace
