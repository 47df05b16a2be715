// The collision geometry's debug drawing over the recording device: which faces and lines
// are sent in each mode, line batches, the device's lights left as they were, the display
// list node, and the doorway's dots.
#include "core/math/ConvexPolyhedron.h"
#include "render/DisplayList.h"
#include "tests/render/RecordingDeviceFixture.h"
#include "tests/world/WorldQueryFixture.h"

#include <memory>

namespace {

class TreeRender : public CRecordingDeviceFixture {
 protected:
  void SetUp() override {
    CRecordingDeviceFixture::SetUp();
    // The camera at the origin looking along +z.
    CMini3D::setViewPosition(CVector(0, 0, 0));
    CMini3D::setViewOrientation(CEulerAngles(0, 0, 0));
  }
  void TearDown() override {
    m_set->unloadRooms();
    CRecordingDeviceFixture::TearDown();
  }
  // One room of two parts (the first shown by flag 0x4000) whose tree holds a grid of
  // faces towards the camera at depth 20, alternately on each part, with the edge flags.
  void loadRoom(int faces, uint32_t edgeFlags, uint32_t secondPartFlags = 0) {
    SSetFixtureDesc desc;
    SSetRoomDesc room;
    room.name = "drawn";
    room.box = {{-10, -10, 10, 10, 10, 30}};
    SSetCollisionPartDesc shown, plain;
    shown.name = "shown";
    shown.flags = 0x4000;
    plain.name = "plain";
    plain.flags = secondPartFlags;
    room.collisionParts = {shown, plain};
    SBvtTreeDesc tree;
    for (int i = 0; i < faces; ++i) {
      const float x = -6.0f + (i % 12), y = -3.0f + (i / 12);
      SBvtTriDesc tri = worldQueryTri(CVector(x, y, 20), CVector(x, y + 1, 20), CVector(x + 1, y, 20), i % 2);
      tri.flags = edgeFlags;
      tree.tris.push_back(tri);
    }
    room.tree = writeBoundingVolumeTree(tree);
    desc.rooms.push_back(room);
    DynamicString error;
    ASSERT_TRUE(loadSetFixture(*m_set, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  }
  const CBoundingVolumeTree& tree() const { return *m_set->getRoom(0)->m_poTree; }
  static std::vector<int> lineBatches() {
    std::vector<int> sizes;
    for (const SBackEndCall& call : CRecordingBackEnd::calls())
      if (call.szName == "lineListD3DL") sizes.push_back(static_cast<int>(call.afArgs[0]));
    return sizes;
  }

  std::unique_ptr<CPortalSet> m_set = std::unique_ptr<CPortalSet>(new CPortalSet);
};

}  // namespace

TEST_F(TreeRender, ModesChooseTheFacesAndEdgeFlagsTheLines) {
  const struct {
    const char* what;
    int faces;
    uint32_t edgeFlags;
    int mode;
    int colourMode;
    bool drawEdges;
    int triangles;
    std::vector<int> batches;  // line vertices per line list
  } cases[] = {
      {"every face", 24, 0x3F, 0, 2, false, 24, {}},
      {"shown parts only", 24, 0x3F, 2, 5, false, 12, {}},
      {"one face", 1, 0x3F, 2, 6, false, 1, {}},
      // 9 lines a face: 3 edges and 2 marks at each of 3 corners, batched by 254 vertices.
      {"edges and corners", 24, 0x3F, 0, 3, true, 24, {254, 178}},
      {"edges only", 2, 0x07, 0, 4, true, 2, {12}},
      {"no flags draw no lines", 24, 0, 0, 2, true, 24, {}},
  };
  for (const auto& c : cases) {
    loadRoom(c.faces, c.edgeFlags);
    CRecordingBackEnd::calls().clear();
    const CBoundingVolumeTree::SRenderOptions options = {c.mode, c.colourMode, 0x4000u, c.drawEdges};
    tree().render(options);
    EXPECT_EQ(trianglesDrawn(), c.triangles) << c.what;
    EXPECT_EQ(lineBatches(), c.batches) << c.what;
  }
}

TEST_F(TreeRender, NothingIsSentForALeafWithoutShownPartsOrOutOfView) {
  loadRoom(1, 0x3F);  // the only face is on the shown part
  CRecordingBackEnd::calls().clear();
  tree().render({2, 2, 0u, false});
  EXPECT_EQ(trianglesDrawn(), 1);
  loadRoom(24, 0x3F, 0x4000);  // both parts shown ...
  CMini3D::setViewOrientation(CEulerAngles(0, 3.14159265f, 0));  // ... but behind the camera
  CRecordingBackEnd::calls().clear();
  tree().render({0, 2, 0u, true});
  EXPECT_EQ(trianglesDrawn(), 0);
  EXPECT_EQ(linesDrawn(), 0);
  // Faces turned away from the camera draw no lines.
  CMini3D::setViewOrientation(CEulerAngles(0, 0, 0));
  CMini3D::setViewPosition(CVector(0, 0, 40));
  CMini3D::setViewOrientation(CEulerAngles(0, 3.14159265f, 0));
  CRecordingBackEnd::calls().clear();
  tree().render({0, 2, 0u, true});
  EXPECT_EQ(trianglesDrawn(), 24);
  EXPECT_EQ(linesDrawn(), 0);
}

TEST_F(TreeRender, TheDevicesLightsAreAsTheyWereAfterwards) {
  loadRoom(4, 0x3F);
  CMini3D::setAmbientLight(0.1f, 0.2f, 0.3f);
  for (int n = 0; n < 5; ++n) {
    CMini3D::setLightVector(CVector(0.0f, n == 4 ? 0.0f : -1.0f, 0.0f), n);
    CMini3D::setLightColor(0.1f * n, 0.2f, 0.3f, n);
  }
  CVector directions[5];
  float colours[5][3];
  for (int n = 0; n < 5; ++n) {
    directions[n] = CMini3D::getLightVector(n);
    CMini3D::getLightColor(&colours[n][0], &colours[n][1], &colours[n][2], n);
  }
  tree().render({0, 6, 0u, true});
  float ambient[3];
  CMini3D::getAmbientLight(&ambient[0], &ambient[1], &ambient[2]);
  EXPECT_EQ(ambient[0], 0.1f);
  EXPECT_EQ(ambient[1], 0.2f);
  EXPECT_EQ(ambient[2], 0.3f);
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(CMini3D::getLightVector(n), directions[n]) << n;
    float colour[3];
    CMini3D::getLightColor(&colour[0], &colour[1], &colour[2], n);
    EXPECT_EQ(colour[0], colours[n][0]) << n;
    EXPECT_EQ(colour[2], colours[n][2]) << n;
  }
}

TEST_F(TreeRender, TheDisplayListTakesTheTreeOnlyWhenItMayBeSeen) {
  loadRoom(24, 0x3F);
  std::unique_ptr<CDisplayList> list(new CDisplayList);
  list->reset();
  // A frustum looking down +z from the origin.
  const CVector points[5] = {CVector(-100, -100, 100), CVector(100, -100, 100), CVector(-100, 100, 100),
                             CVector(100, 100, 100), CVector(0, 0, 0)};
  CConvexPolyhedron pyramid;
  pyramid.setToPyramidFrustum(points);
  ASSERT_TRUE(list->m_oVisibleClipVolume.setup(pyramid));
  tree().addToDisplayList(*list);
  ASSERT_EQ(list->m_nNodeCount, 1);
  // The node draws the shown parts only in display mode 2.
  list->m_oRenderOptions.m_nCollisionDisplay = 2;
  list->m_oRenderOptions.m_nCollisionDisplayOption = 5;
  SDisplayListCallbackInfo info = {};
  info.poNode = &list->m_aoNodes[0];
  info.poDisplayList = list.get();
  CRecordingBackEnd::calls().clear();
  info.poNode->m_pfnCallback(&info);
  EXPECT_EQ(trianglesDrawn(), 12);
  EXPECT_GT(linesDrawn(), 0);
  // Behind the eye: no node.
  list->reset();
  ASSERT_TRUE(list->m_oVisibleClipVolume.setup(pyramid));
  SSetFixtureDesc desc;
  SSetRoomDesc room;
  room.name = "behind";
  SSetCollisionPartDesc part;
  part.name = "part";
  room.collisionParts = {part};
  SBvtTreeDesc behind;
  behind.tris.push_back(worldQueryTri(CVector(0, 0, -20), CVector(0, 1, -20), CVector(1, 0, -20)));
  room.tree = writeBoundingVolumeTree(behind);
  desc.rooms.push_back(room);
  DynamicString error;
  ASSERT_TRUE(loadSetFixture(*m_set, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  tree().addToDisplayList(*list);
  EXPECT_EQ(list->m_nNodeCount, 0);
}

TEST_F(TreeRender, ADoorwayDrawsDotsAtTheVerticesOnTheScreen) {
  SDoorway doorway;
  doorway.clearNode();
  doorway.addPoint(CVector(0, 0, 20));
  doorway.addPoint(CVector(1, 1, 20));
  doorway.addPoint(CVector(0, 0, -20));  // behind the camera
  CRecordingBackEnd::calls().clear();
  doorway.renderDebug(0xFFFF0000u);
  int quads = 0;
  for (const SBackEndCall& call : CRecordingBackEnd::calls())
    if (call.szName == "quadList") quads += static_cast<int>(call.afArgs[0]) / 4;
  EXPECT_EQ(quads, 18) << "nine dots for each of the two vertices on the screen";
  SDoorway hidden;
  hidden.clearNode();
  hidden.addPoint(CVector(0, 0, -20));
  CRecordingBackEnd::calls().clear();
  hidden.renderDebug(0xFFFF0000u);
  EXPECT_TRUE(CRecordingBackEnd::calls().empty());
}

TEST_F(TreeRender, TheLevelPassAddsTheTreesOfVisibleRoomsWhenCollisionDisplayIsOn) {
  loadRoom(24, 0x3F);
  std::unique_ptr<CDisplayList> list(new CDisplayList);
  const struct {
    int display;
    bool roomVisible;
    int treeNodes;
    bool levelNode;
  } cases[] = {
      {0, true, 0, true},   // off
      {1, true, 1, false},  // instead of the level's geometry
      {2, true, 1, true},   // beside it
      {2, false, 0, true},  // a room that is not seen
  };
  for (const auto& c : cases) {
    list->reset();
    list->m_oVisibleClipVolume.setUnrestricted();
    list->m_oRenderOptions.m_nCollisionDisplay = c.display;
    list->m_anRoomMarks[0] = c.roomVisible ? 1 : 0;
    m_set->addToDisplayList(*list);
    int trees = 0, level = 0;
    for (int i = 0; i < list->m_nNodeCount; ++i) {
      const CDisplayListNode& node = list->m_aoNodes[i];
      if (node.m_pfnCallback == &CPortalSet::opaqueDisplayListCallback) ++level;
      else if (node.m_pfnCallback != &CPortalSet::transparentDisplayListCallback) ++trees;
    }
    EXPECT_EQ(trees, c.treeNodes) << "display " << c.display;
    EXPECT_EQ(level, c.levelNode ? 1 : 0) << "display " << c.display;
  }
  list->reset();
}
