// Display-list primitives: the nodes they become, and the device state their drawing puts
// back.
#include "render/DisplayListPrim.h"

#include "RecordingDeviceFixture.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

class CDisplayListPrimTest : public CRecordingDeviceFixture {
 protected:
  void SetUp() override {
    CRecordingDeviceFixture::SetUp();
    m_poList.reset(new CDisplayList);
  }
  std::unique_ptr<CDisplayList> m_poList;
};

TEST_F(CDisplayListPrimTest, PrimitivesBecomeNodesWithTheirFlagsAndLeaveTheInstanceStack) {
  CDisplayListPrim_Sphere sphere;
  sphere.setDefaults();
  sphere.m_nKind = kDisplayPrimSphere;
  sphere.m_vCentre = CVector(0, 0, 10);
  CDisplayListNode* node = m_poList->addPrim3D(sphere);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_nFlags & 0x142u, 0x142u);
  EXPECT_EQ(m_poList->m_nInstanceDepth, 0);
  sphere.m_bUnlit = false;
  node = m_poList->addPrim3D(sphere);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_nFlags & 0x142u, 0x102u);

  // Primitives placed by an instance level leave the stack as they found it.
  CDisplayListPrim_BoxCorners corners;
  corners.setDefaults();
  corners.m_nKind = kDisplayPrimBoxCorners;
  corners.m_vPosition = CVector(0, 0, 10);
  corners.m_oBox = CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1));
  m_poList->addPrim(corners);
  EXPECT_EQ(m_poList->m_nInstanceDepth, 0);

  CDisplayListPrim unknown{99};
  EXPECT_EQ(m_poList->addPrim(unknown), nullptr);
  CDisplayListPrim2D not2D;
  not2D.m_nKind = kDisplayPrimLine3D;
  EXPECT_EQ(m_poList->addPrim2D(not2D, 0), nullptr);

  CDisplayListPrim_Text2D text;
  text.setDefaults();
  text.m_nKind = kDisplayPrimText2D;
  const int before = m_poList->m_nUserDataUsed;
  ASSERT_NE(m_poList->addPrim(text), nullptr);
  // Only the used part of the text is copied.
  EXPECT_LT(m_poList->m_nUserDataUsed - before, static_cast<int>(sizeof text));
}

TEST_F(CDisplayListPrimTest, DrawingPutsBackFlagsColourAndLighting) {
  CDisplayListPrim_Sphere sphere;
  sphere.setDefaults();
  sphere.m_nKind = kDisplayPrimSphere;
  sphere.m_nColor = 0xFF336699;
  sphere.m_nDetail = 100;
  CDisplayListPrim_Line3D line;
  line.setDefaults();
  line.m_nKind = kDisplayPrimLine3D;
  line.m_vB = CVector(1, 1, 1);
  line.m_nColor = 0x80FF0000;
  CDisplayListPrim_Cylinder cylinder;
  cylinder.setDefaults();
  cylinder.m_nKind = kDisplayPrimCylinder;
  cylinder.m_vEnd1 = CVector(0, 2, 0);
  cylinder.m_fRadius = 0.5f;
  cylinder.m_nSides = 100;
  CDisplayListPrim_Cross3D cross{};
  cross.m_nKind = kDisplayPrimCross3D;
  cross.m_fSize = 1.0f;
  cross.m_nColor = 0xFFFFFFFF;
  cross.m_nPolyFlags = 0xC0;

  CDisplayListPrim_Ellipsoid ellipsoid{};
  ellipsoid.m_nKind = kDisplayPrimEllipsoid;
  ellipsoid.m_vRadii = CVector(1, 2, 1);
  ellipsoid.m_nColor = 0xFF00FF00;
  ellipsoid.m_nDetail = 3;  // drawn as 8
  ellipsoid.m_bUnlit = true;
  ellipsoid.m_nPolyFlags = 0xC0;
  CDisplayListPrim_BoxSolid3D solid;
  solid.setDefaults();
  solid.m_nKind = kDisplayPrimBoxSolid3D;
  solid.m_oBox = CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1));
  CDisplayListPrim_BoxCorners corners;
  corners.setDefaults();
  corners.m_nKind = kDisplayPrimBoxCorners;
  corners.m_oBox = solid.m_oBox;
  CDisplayListPrim_Circle3D circle{};
  circle.m_nKind = kDisplayPrimCircle3D;
  circle.m_vNormal = CVector(0, 0, 1);
  circle.m_vCentre = CVector(0, 0, 10);  // in front of the camera
  circle.m_fRadius = 1.0f;
  circle.m_nColor = 0xFFFFFFFF;
  CDisplayListPrim_Cone cone{};
  cone.m_nKind = kDisplayPrimCone;
  cone.m_vEnd1 = CVector(0, 1, 0);
  cone.m_fRadius0 = 1.0f;
  cone.m_bClose0 = cone.m_bClose1 = true;
  cone.m_nSides = 1;  // drawn with 12

  struct SCase {
    const char* name;
    void (*callback)(SDisplayListCallbackInfo*);
    void* record;
    int triangles;  // -1: lines only
  };
  const SCase cases[] = {
      // Detail 100 is drawn as 32: 64 rings of 64 quads.
      {"sphere", CDisplayListPrim_Sphere_callback, &sphere, 2 * 64 * 64},
      {"line", CDisplayListPrim_Line3D_callback, &line, -1},
      // 100 sides are drawn as 64: two triangles a side and a fan of 62 at each end.
      {"cylinder", CDisplayListPrim_Cylinder_callback, &cylinder, 2 * 64 + 2 * 62},
      {"cross", CDisplayListPrim_Cross3D_callback, &cross, -1},
      {"ellipsoid", CDisplayListPrim_Ellipsoid_callback, &ellipsoid, 2 * 16 * 16},
      {"solid box", CDisplayListPrim_BoxSolid3D_callback, &solid, 12},
      {"box corners", CDisplayListPrim_BoxCorners_callback, &corners, -1},
      {"circle", CDisplayListPrim_Circle3D_callback, &circle, -1},
      {"cone", CDisplayListPrim_Cone_callback, &cone, 2 * 12 + 2 * 10},
  };
  for (const SCase& c : cases) {
    CMini3D::polyFlag = 0x5;
    CMini3D::setARGB(0.25f, 0.5f, 0.75f, 1.0f);
    CMini3D::setLightEnable(1);
    CRecordingBackEnd::calls().clear();
    CDisplayListNode node{};
    node.m_pUserData = c.record;
    SDisplayListCallbackInfo info{};
    info.poNode = &node;
    c.callback(&info);
    if (c.triangles >= 0) {
      EXPECT_EQ(trianglesDrawn(), c.triangles) << c.name;
    } else {
      EXPECT_GT(linesDrawn(), 0) << c.name;
    }
    EXPECT_EQ(CMini3D::polyFlag, 0x5) << c.name;
    float a, r, g, b;
    CMini3D::getARGB(&a, &r, &g, &b);
    EXPECT_FLOAT_EQ(a, 0.25f) << c.name;
    EXPECT_FLOAT_EQ(r, 0.5f) << c.name;
    EXPECT_FLOAT_EQ(b, 1.0f) << c.name;
    EXPECT_EQ(CMini3D::useLighting, 1) << c.name;
  }
}

}  // namespace

namespace {

int primCallCount(const char* name) {
  int n = 0;
  for (const SBackEndCall& call : CRecordingBackEnd::calls()) n += call.szName == name;
  return n;
}

TEST_F(CDisplayListPrimTest, GaugesFillTheirShareOfTheInnerBox) {
  struct SCase {
    float value;
    int quads;        // the outline's four, the background, and the bar when there is one
    float barRight;   // right edge of the last fill (exclusive)
  };
  const SCase cases[] = {{0.0f, 5, 11.0f}, {-3.0f, 5, 11.0f}, {5.0f, 6, 7.0f}, {50.0f, 6, 11.0f}};
  for (const SCase& c : cases) {
    CDisplayListPrim_Gauge2D gauge{};
    gauge.m_nKind = kDisplayPrimGauge2D;
    gauge.m_nX2 = 11;
    gauge.m_nY2 = 10;
    gauge.m_fValue = c.value;
    gauge.m_fMaximum = 10.0f;
    gauge.m_nFrameColor = 0xFFFFFFFF;
    gauge.m_nBackgroundColor = 0xFF000000;
    gauge.m_nBarColor = 0xFF00FF00;
    CMini3D::setARGB(0xFF123456);
    CRecordingBackEnd::calls().clear();
    CDisplayListNode2D node{};
    node.m_pUserData = &gauge;
    SDisplayListCallbackInfo2D info{};
    info.poNode = &node;
    CDisplayListPrim_Gauge2D_callback(&info);
    EXPECT_EQ(primCallCount("quadList"), c.quads) << c.value;
    const SD3DTLVertex* last = reinterpret_cast<const SD3DTLVertex*>(CMini3D::tempVertexBuffer);
    EXPECT_FLOAT_EQ(last[0].m_vPosition.x, 1.0f) << c.value;
    EXPECT_FLOAT_EQ(last[2].m_vPosition.x, c.barRight) << c.value;
    EXPECT_EQ(CMini3D::constantColorARGB, 0xFF123456u) << c.value;
  }
}

TEST_F(CDisplayListPrimTest, ASimpleMeshFansItsFacesAndSkipsFacesItCannotHold) {
  CDisplayListPrim_SimpleMesh mesh;
  mesh.setDefaults();
  mesh.m_nKind = kDisplayPrimSimpleMesh;
  mesh.m_nVertexCount = 4;
  mesh.m_avVertices[0] = CVector(0, 0, 5);
  mesh.m_avVertices[1] = CVector(1, 0, 5);
  mesh.m_avVertices[2] = CVector(1, 1, 5);
  mesh.m_avVertices[3] = CVector(0, 1, 5);
  const int faces[] = {4, 0, 1, 2, 3, 3, 0, 1, 9, 2, 0, 1, 1000, 0};  // a quad, a bad index, a line, a runaway count
  memcpy(mesh.m_anFaceData, faces, sizeof faces);
  mesh.m_nFaceCount = 4;
  mesh.m_bDrawEdges = true;
  mesh.m_nEdgeColor = 0xFFFF0000;
  CDisplayListNode node{};
  node.m_pUserData = &mesh;
  SDisplayListCallbackInfo info{};
  info.poNode = &node;
  CDisplayListPrim_SimpleMesh_callback(&info);
  EXPECT_EQ(trianglesDrawn(), 2);
  // The quad's four edges and the two-corner face's two.
  EXPECT_EQ(linesDrawn(), 6);
  ASSERT_NE(m_poList->addPrim(mesh), nullptr);
}

}  // namespace
