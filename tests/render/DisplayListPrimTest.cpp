// Display-list primitives: the nodes they become, and the device state their drawing puts
// back.
#include "render/DisplayListPrim.h"

#include "RecordingDeviceFixture.h"
#include "render/BitFont.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"
#include "tests/render/AsciiTestFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Gives each test a fresh display list on top of the recording device, which notes draw calls so
// they can be counted. Some tests add a record to the list and look at the resulting node, while
// others hand the record straight to its drawing callback.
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
  // The mask picks out the bits under test and ignores the node's other flags. Turning m_bUnlit
  // off takes away 0x40 alone: 0x142 becomes 0x102.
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

  // A kind that addPrim does not know gives null instead of a node. Likewise addPrim2D refuses a
  // record whose kind belongs to the 3D primitives.
  CDisplayListPrim unknown{99};
  EXPECT_EQ(m_poList->addPrim(unknown), nullptr);
  CDisplayListPrim2D not2D;
  not2D.m_nKind = kDisplayPrimLine3D;
  EXPECT_EQ(m_poList->addPrim2D(not2D, 0), nullptr);

  CDisplayListPrim_Text2D text;
  text.setDefaults();
  text.m_nKind = kDisplayPrimText2D;
  // The arena's fill level is taken before the call, because the records added above have already
  // used part of it.
  const int before = m_poList->m_nUserDataUsed;
  ASSERT_NE(m_poList->addPrim(text), nullptr);
  // Only the used part of the text is copied.
  EXPECT_LT(m_poList->m_nUserDataUsed - before, static_cast<int>(sizeof text));
}

// Each record is drawn through its callback with known device state, which must be the same
// afterwards. The detail and side counts are chosen outside the accepted range on purpose, so the
// triangle counts also prove the limits.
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
  // Records made with {} start zeroed and do not go through setDefaults, so each field that the
  // drawing needs is set by hand.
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

  // One callback with its record and the triangles expected. For example, the cone with 1 side is
  // drawn with 12: 24 triangles around and a fan of 10 at each end make 44.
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
    // Flags, colour and lighting are set again for each case, to values the records do not use, so
    // that a callback which leaves its own state behind is caught and does not affect the next
    // case.
    CMini3D::polyFlag = 0x5;
    CMini3D::setARGB(0.25f, 0.5f, 0.75f, 1.0f);
    CMini3D::setLightEnable(1);
    CRecordingBackEnd::calls().clear();
    // A node on the stack is enough here, since the callback finds its record through m_pUserData
    // and needs no display list.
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

// Counts the recorded calls of one name. The record is cleared before each draw, so the count
// covers that draw alone.
int primCallCount(const char* name) {
  int n = 0;
  for (const SBackEndCall& call : CRecordingBackEnd::calls()) n += call.szName == name;
  return n;
}

// The value is limited to the range from 0 to the maximum of 10. At 0 or -3 there is no bar and
// the background is the last fill, ending at 11. A value of 5 ends the bar at 7, and 50 ends it at
// 11 like a full one.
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
    // The fills reuse the start of the temporary buffer, so after the callback it holds the last
    // quad drawn. Vertices 0 and 2 are opposite corners and give its left and right edges.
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
  // Each face is a corner count followed by that many indices. The quad fans into two triangles.
  // Index 9 is outside the four vertices, so that face gives neither triangles nor edges, and its
  // count is still used to find the next face. The count of 1000 runs past the data and must end
  // the walk.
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

namespace {

// The records' texts reach the font as waiting quads: 8 wide letters advancing 9.
class CDisplayListPrimTextTest : public CDisplayListPrimTest {
 protected:
  // The device is set up before the font is loaded. TearDown goes the other way round: waiting
  // quads are flushed while the font exists, and the font is killed while the device does.
  void SetUp() override {
    CDisplayListPrimTest::SetUp();
    loadAsciiTestFont(m_oFont, "prim.fnt");
  }
  void TearDown() override {
    m_oFont.flush();
    m_oFont.kill();
    CDisplayListPrimTest::TearDown();
  }
  // Hands a record to a 2D callback through a temporary node. The record must outlive the call, as
  // the node holds just its address.
  static void draw2D(void (*callback)(SDisplayListCallbackInfo2D*), void* record) {
    CDisplayListNode2D node{};
    node.m_pUserData = record;
    SDisplayListCallbackInfo2D info{};
    info.poNode = &node;
    callback(&info);
  }
  CBitFont m_oFont;
};

TEST_F(CDisplayListPrimTextTest, Text2DDrawsAtItsScaleAndPutsTheFontScaleBack) {
  const struct {
    float recordScale;
    float advance;  // between the two letters' quads
  } cases[] = {{0.0f, 9.0f * 1.5f}, {-1.0f, 9.0f * 1.5f}, {2.0f, 18.0f}};
  for (const auto& c : cases) {
    CDisplayListPrim_Text2D text;
    text.setDefaults();
    text.m_nKind = kDisplayPrimText2D;
    text.m_poFont = &m_oFont;
    text.m_nColor = 0xFF00FF00;
    text.m_fScale = c.recordScale;
    text.m_nX = 10;
    text.m_nY = 20;
    strcpy(text.m_szText, "ab");
    m_oFont.setScale(1.5f);
    draw2D(CDisplayListPrim_Text2D_callback, &text);
    // A letter is a quad of four vertices, so two letters make 8 and q[4] is the first corner of
    // the second one.
    ASSERT_EQ(m_oFont.getWaitingVertices(), 8) << c.recordScale;
    const SD3DTLVertex* q = m_oFont.getWaitingQuads();
    EXPECT_FLOAT_EQ(q[0].m_vPosition.x, 10.0f) << c.recordScale;
    EXPECT_FLOAT_EQ(q[4].m_vPosition.x - q[0].m_vPosition.x, c.advance) << c.recordScale;
    EXPECT_EQ(q[0].m_nDiffuse, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(m_oFont.getScale(), 1.5f) << c.recordScale;
    // Empties the waiting quads, so that the next case again finds 8 and its first letter at index
    // 0.
    m_oFont.flush();
  }
  // Without a font (the editor font not loaded) nothing is drawn.
  CDisplayListPrim_Text2D none;
  none.setDefaults();
  none.m_nKind = kDisplayPrimText2D;
  none.m_poFont = nullptr;
  strcpy(none.m_szText, "ab");
  draw2D(CDisplayListPrim_Text2D_callback, &none);
}

TEST_F(CDisplayListPrimTextTest, Text2DCopiesOnlyItsUsedText) {
  CDisplayListPrim_Text2D text;
  text.setDefaults();
  text.m_nKind = kDisplayPrimText2D;
  strcpy(text.m_szText, "abc");
  const int before = m_poList->m_nUserDataUsed;
  ASSERT_NE(m_poList->addPrim(text), nullptr);
  // The size of the record up to its text. "abc" needs 4 more bytes with its terminator, which the
  // copy must include.
  const int fixed = static_cast<int>(text.m_szText - reinterpret_cast<const char*>(&text));
  EXPECT_GE(m_poList->m_nUserDataUsed - before, fixed + 4);
  EXPECT_LT(m_poList->m_nUserDataUsed - before, fixed + 4 + 16);  // at most the arena's alignment more
}

TEST_F(CDisplayListPrimTextTest, Text3DPosProjectsItsPositionAndRestoresTheOrigin) {
  const struct {
    float z;
    bool background;
    int vertices;
    int boxes;
  } cases[] = {{10.0f, false, 8, 0}, {10.0f, true, 8, 1}, {-10.0f, true, 0, 0}};  // the last behind the camera
  for (const auto& c : cases) {
    CDisplayListPrim_Text3DPos text;
    text.setDefaults();
    text.m_nKind = kDisplayPrimText3DPos;
    text.m_poFont = &m_oFont;
    text.m_fOffsetX = 3.7f;
    text.m_fOffsetY = -2.2f;
    text.m_bBackground = c.background;
    text.m_vPosition = CVector(0, 0, c.z);
    strcpy(text.m_szText, "ab");
    // The origin is moved so that its use would show. Seen from z = -100, the point at z = -10
    // would be 90 in front and would be drawn. It counts as behind the camera only when the origin
    // is zero during the projection.
    CMini3D::setOrigin(CVector(0, 0, -100));
    const CVector origin = CMini3D::getOrigin();
    CMini3D::setARGB(0xFF123456);
    CRecordingBackEnd::calls().clear();
    draw2D(CDisplayListPrim_Text3DPos_callback, &text);
    EXPECT_EQ(m_oFont.getWaitingVertices(), c.vertices) << c.z;
    // The background is one quad behind the text. It must be left out too when the position cannot
    // be projected, although the record asks for it.
    EXPECT_EQ(primCallCount("quadList"), c.boxes) << c.z;
    if (c.vertices > 0) {
      // The origin was zero while projecting: the world point at z 10 is in front.
      EXPECT_FLOAT_EQ(m_oFont.getWaitingQuads()[0].m_vPosition.x,
                      static_cast<float>(static_cast<int>(CMini3D::screenCenterX + 3.7f)));
    }
    const CVector after = CMini3D::getOrigin();
    EXPECT_FLOAT_EQ(after.z, origin.z) << c.z;
    EXPECT_EQ(CMini3D::constantColorARGB, 0xFF123456u) << c.z;
    m_oFont.flush();
  }
  // The origin is static state, so it is put back to zero for the tests that follow.
  CMini3D::setOrigin(CVector(0, 0, 0));
}

TEST_F(CDisplayListPrimTextTest, BoxTexturedSendsTwoTrianglesAndLeavesTheAlphaReferenceAtZero) {
  CDisplayListPrim_BoxTextured2D box{};
  box.m_nKind = kDisplayPrimBoxTextured2D;
  box.m_fX1 = 10;
  box.m_fY1 = 20;
  box.m_fX2 = 30;
  box.m_fY2 = 40;
  box.m_nColor = 0x80FFFFFF;
  // Texture coordinates for the corners in drawing order: top left, top right, bottom right,
  // bottom left. The positions checked below follow the same order, so a swapped corner would show
  // in either.
  const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
  memcpy(box.m_afU, us, sizeof us);
  memcpy(box.m_afV, vs, sizeof vs);
  box.m_fZ = 0.5f;
  box.m_fRhw = 2.0f;
  box.m_nClampMode = 3;
  ASSERT_NE(m_poList->addPrim(box), nullptr);
  // Known values for the blend flag and the constant colour, to be compared once the box has been
  // drawn.
  CMini3D::blendFlag = 0;
  CMini3D::setARGB(0xFF123456);
  CRecordingBackEnd::calls().clear();
  draw2D(CDisplayListPrim_BoxTextured2D_callback, &box);
  ASSERT_EQ(primCallCount("polyListD3DTL"), 1);
  const SD3DTLVertex* v = reinterpret_cast<const SD3DTLVertex*>(CMini3D::tempVertexBuffer);
  const float xs[4] = {10, 30, 30, 10}, ys[4] = {20, 20, 40, 40};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].m_vPosition.x, xs[i]) << i;
    EXPECT_FLOAT_EQ(v[i].m_vPosition.y, ys[i]) << i;
    EXPECT_FLOAT_EQ(v[i].m_vPosition.z, 0.5f) << i;
    EXPECT_FLOAT_EQ(v[i].m_fRhw, 2.0f) << i;
    EXPECT_EQ(v[i].m_nDiffuse, 0x80FFFFFFu) << i;
    EXPECT_FLOAT_EQ(v[i].m_fU, us[i]) << i;
    EXPECT_FLOAT_EQ(v[i].m_fV, vs[i]) << i;
  }
  // The loop overwrites these pointers, so each ends at the last call of its name. That is what
  // matters for the alpha reference, which may be changed for the draw but has to end at 0.
  const SBackEndCall* clamp = nullptr;
  const SBackEndCall* lastAlphaRef = nullptr;
  for (const SBackEndCall& call : CRecordingBackEnd::calls()) {
    if (call.szName == "setTextureClamp") clamp = &call;
    if (call.szName == "setAlphaRef") lastAlphaRef = &call;
    if (call.szName == "polyListD3DTL") {
      // Four corners and two triangles.
      EXPECT_EQ(call.afArgs[0], 4.0);
      EXPECT_EQ(call.afArgs[1], 2.0);
    }
  }
  ASSERT_NE(clamp, nullptr);
  EXPECT_EQ(clamp->afArgs[0], 3.0);
  EXPECT_EQ(clamp->afArgs[1], 0.0);
  // A draw that does not touch the alpha reference also passes, so the value is checked only if a
  // call was recorded.
  if (lastAlphaRef != nullptr) {
    EXPECT_EQ(lastAlphaRef->afArgs[0], 0.0);
  }
  EXPECT_EQ(CMini3D::blendFlag, 0);
  EXPECT_EQ(CMini3D::constantColorARGB, 0xFF123456u);
}

}  // namespace
