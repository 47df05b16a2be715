// The view's frame: the far plane and the fog, the scenes and their order, the moon's scene rooms, the
// admission of lights with their volumes, the sort keys, the letterbox, the 2D order and
// the actor shadows' fade, over the recording back end and a fixture level.
#include "render/BaseView.h"

#include "actors/MirrorGizmo.h"
#include "RecordingDeviceFixture.h"
#include "ViewLevelFixture.h"
#include "render/DisplayList.h"
#include "render/DynamicLightQueue.h"
#include "render/SpecialTextures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// These tests take CBaseView through its frame: createDisplayList fills the list with scenes and
// active lights, computeSceneRenderList orders the scenes, cullAndSortSceneDisplayLists sorts the
// nodes, and the render calls walk the result. Nodes are added after the first step and before the
// sort. The back end only records its calls, so drawing is judged by those records, by CMini3D's
// state and by what node callbacks note down. The display list, the light queue and gPortalSet
// outlive a test, so the fixture and the tests clear what they changed.
class CBaseViewTest : public CRecordingDeviceFixture {
 protected:
  // A single list is made on first use and shared by all the tests, which is why TearDown resets
  // it rather than deleting it.
  static CDisplayList& list() {
    static std::unique_ptr<CDisplayList> s_poList(new CDisplayList);
    return *s_poList;
  }
  void SetUp() override {
    CRecordingDeviceFixture::SetUp();
    // The queue is global, and a light left in it would turn up among the active lights of the
    // next display list.
    gDynamicLightQueue->clear();
    m_oView.setWindow(0.0f, 0.0f, 640.0f, 480.0f);
    // The drawing position and the visibility position are set together, so rooms are found from
    // the same point the camera looks from, z 5.
    m_oView.m_vPosition = m_oView.m_vVisibilityPosition = CVector(0.0f, 0.0f, 5.0f);
  }
  void TearDown() override {
    gDynamicLightQueue->clear();
    m_oLevel.unload();
    list().reset();
    CRecordingDeviceFixture::TearDown();
  }
  // One room of the given box depth with nothing in it.
  void buildRooms(int count, const std::vector<bool>& moonLit) {
    // The rooms get no parts; only their number and their moon flags matter to these tests.
    std::vector<std::vector<SViewFixturePart>> rooms(static_cast<size_t>(count));
    m_oLevel.build(rooms, moonLit);
  }
  static int callCount(const char* name) {
    int n = 0;
    for (const SBackEndCall& call : CRecordingBackEnd::calls()) n += call.szName == name;
    return n;
  }

  CBaseView m_oView;
  CViewFixtureLevel m_oLevel;
};

TEST_F(CBaseViewTest, TheFarPlaneIsTheLevelDiagonalClampedTo2048And128000) {
  struct SCase {
    float fHalfSize;
    float fFar;
  };
  // A cube of half size h has a diagonal of 2h times the square root of 3.
  const SCase cases[] = {{10.0f, 2048.0f}, {1000.0f, 3464.1016f}, {50000.0f, 128000.0f}};
  buildRooms(1, {false});
  for (const SCase& c : cases) {
    // The box is replaced after the level is built, so the fixture's own size plays no part. Half
    // sizes 10 and 50000 give diagonals of about 34.6 and 173205, which are clamped to 2048 and
    // 128000, while 1000 gives 3464.1 and stays.
    gPortalSet.m_oBoundingBox = CBoundingBox3D(CVector(-c.fHalfSize, -c.fHalfSize, -c.fHalfSize),
                                               CVector(c.fHalfSize, c.fHalfSize, c.fHalfSize));
    m_oView.setupViewSettings(list());
    EXPECT_NEAR(CMini3D::farClip, c.fFar, 0.01f) << c.fHalfSize;
    EXPECT_EQ(CMini3D::nearClip, 0.25f);
  }
}

// The level's fog goes back to none, as a level without fog has it.
void clearViewTestFog() {
  // Both parts are reset, the flag that says the level has fog and the values themselves, since
  // tests set them separately.
  gPortalSet.m_nFogFlag = 0;
  gPortalSet.setFog(0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f);
}

// The fog end counts only when the level has fog and its maximum is 1. The nearer of that end and
// the level's diagonal then wins, and the floor of 2048 does not apply to a fog end: 500 stays
// 500.
TEST_F(CBaseViewTest, AFogThatFullyHidesTheDistancePullsTheFarPlaneInToItsEnd) {
  struct SCase {
    const char* what;
    int nFogFlag;
    float fEnd, fMaximum;
    float fFar;
  };
  // The level's diagonal gives 3464.1.
  const SCase cases[] = {{"no fog in the level", 0, 500.0f, 1.0f, 3464.1016f},
                         {"a fog that never fully hides", 1, 500.0f, 0.99f, 3464.1016f},
                         {"a full fog, even below 2048", 1, 500.0f, 1.0f, 500.0f},
                         {"a full fog ending beyond the level", 1, 5000.0f, 1.0f, 3464.1016f}};
  buildRooms(1, {false});
  gPortalSet.m_oBoundingBox = CBoundingBox3D(CVector(-1000, -1000, -1000), CVector(1000, 1000, 1000));
  for (const SCase& c : cases) {
    gPortalSet.m_nFogFlag = c.nFogFlag;
    // Only the end and the maximum vary from row to row, so a change in the far plane comes from
    // them or from the flag.
    gPortalSet.setFog(10, 20, 30, 100.0f, c.fEnd, c.fMaximum, 0.0f);
    m_oView.setupViewSettings(list());
    EXPECT_NEAR(CMini3D::farClip, c.fFar, 0.01f) << c.what;
  }
  clearViewTestFog();
}

TEST_F(CBaseViewTest, TheLitSceneTakesTheLevelsFogAndClearsToItsColour) {
  struct SCase {
    const char* what;
    int nFogFlag;
    int nClearFlags;
    uint32_t nClearRgb;
    float fDeviceFogEnd;  // what the device holds after the scene
    bool bMirror;         // the scene is drawn for a mirror, whose fog ends at 50
  };
  // The fog values set below are the same for every row, so the rows without fog also show that
  // the flag overrides them: they clear to black, and the fog end is pushed out to 1e30. The foggy
  // row clears to 40, 80, 120, which packs to 0x285078.
  const SCase cases[] = {{"a foggy level", 1, 0x29, 40u << 16 | 80u << 8 | 120u, 300.0f, false},
                         {"a level without fog", 0, 0x19, 0u, 1e30f, false},
                         {"a mirror's scene in a level without fog", 0, 0x19, 0u, 50.0f, true}};
  buildRooms(1, {false});
  CMirrorGizmo mirror;
  for (const SCase& c : cases) {
    gPortalSet.m_nFogFlag = c.nFogFlag;
    gPortalSet.setFog(40, 80, 120, 10.0f, 300.0f, 0.5f, 0.0f);
    m_oView.createDisplayList(list());
    // The mirror is attached after createDisplayList has set up the scenes and before the scene is
    // drawn, because the fog is chosen during the walk.
    list().m_aoScenes[0].m_pMirrorGizmo = c.bMirror ? &mirror : nullptr;
    CMini3D::fogFlag = 0;
    // Calls made while the list was being built are dropped, so the clear found below belongs to
    // the lit walk.
    CRecordingBackEnd::calls().clear();
    m_oView.renderLitSceneGen2(list(), &list().m_aoScenes[0]);
    // The loop does not stop at the first match, so this ends up as the last clear that has the
    // colour bit, bit 0, set.
    const SBackEndCall* colourClear = nullptr;
    for (const SBackEndCall& call : CRecordingBackEnd::calls())
      if (call.szName == "clear" && (static_cast<int>(call.afArgs[0]) & 1)) colourClear = &call;
    ASSERT_NE(colourClear, nullptr) << c.what << ": without a sky the colour buffer is cleared";
    EXPECT_EQ(static_cast<int>(colourClear->afArgs[0]), c.nClearFlags) << c.what;
    // The top byte is masked off, since the expected value holds only red, green and blue.
    EXPECT_EQ(static_cast<uint32_t>(colourClear->afArgs[1]) & 0xFFFFFFu, c.nClearRgb) << c.what;
    EXPECT_EQ(CMini3D::fogMax, c.fDeviceFogEnd) << c.what;
    EXPECT_EQ(CMini3D::fogFlag, 0) << c.what << ": the device's fog switch is restored";
    // The mirror is a local while the list lives on, so its pointer must not remain in the scene.
    list().m_aoScenes[0].m_pMirrorGizmo = nullptr;
  }
  clearViewTestFog();
}

// The room is moon-lit in both rounds, so the moon's colour alone decides: black leaves the
// context without a light and sends no light colour, 200 brings both.
TEST_F(CBaseViewTest, TheLitWalkPutsTheMoonOnTheDeviceOnlyWithTheGlobalLights) {
  buildRooms(1, {true});
  for (int colour : {0, 200}) {
    gPortalSet.setMoonColor(colour, colour, colour);
    m_oView.createDisplayList(list());
    SDisplayListCallbackInfo info;
    // The block starts as zeros, so a light found in its context afterwards was put there by
    // setupBasicGen2.
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    CRecordingBackEnd::calls().clear();
    m_oView.setupBasicGen2(info, list());
    EXPECT_EQ(info.oContext.m_poLight, colour != 0 ? &list().m_oGlobalLight1.m_oLight : nullptr) << colour;
    EXPECT_EQ(callCount("setLightColor") > 0, colour != 0) << colour;
  }
  // The moon's colour belongs to the global portal set, so it goes back to black for the tests
  // that follow.
  gPortalSet.setMoonColor(0, 0, 0);
}

// Both rooms are moon-lit. A black moon therefore turns off m_bGlobalLights but does not remove
// the shadow scene, which keeps pointing at the moon's light.
TEST_F(CBaseViewTest, EveryFrameHasTheMainSceneThenTheMoonsShadowSceneWhateverTheMoonsColour) {
  buildRooms(2, {true, true});
  for (int colour : {0, 200}) {
    gPortalSet.setMoonColor(colour, colour, colour);
    m_oView.createDisplayList(list());
    ASSERT_EQ(list().m_nSceneCount, 2);
    EXPECT_EQ(list().m_aoScenes[0].m_nKind, kSceneMain);
    EXPECT_EQ(list().m_aoScenes[1].m_nKind, kSceneShadow);
    EXPECT_EQ(list().m_aoScenes[1].m_poShadowLight, &list().m_oGlobalLight1.m_oLight);
    EXPECT_STREQ(list().m_oGlobalLight1.m_oLight.m_szName, "moon");
    EXPECT_EQ(list().m_bGlobalLights, colour != 0) << "the global lights need a moon colour and a moon-lit room";
    // The order pointers and room marks checked next are read only after this call.
    m_oView.computeSceneRenderList(list());
    EXPECT_EQ(list().m_apoSceneOrder[0], &list().m_aoScenes[0]);
    EXPECT_EQ(list().m_apoSceneOrder[1], &list().m_aoScenes[1]);
    EXPECT_EQ(list().m_anRoomMarks[0] & 1, 1) << "the main scene marks its rooms for the level's passes";
  }
}

// Rooms 1 and 2 lie side by side without the moon. A loop that closed the gap after dropping room
// 1 and then stepped on would never test room 2 and would leave it in the list.
TEST_F(CBaseViewTest, TheMoonSceneKeepsOnlyMoonLitRoomsEachTestedOnce) {
  buildRooms(5, {true, false, false, true, false});
  gPortalSet.setMoonColor(100, 100, 100);
  m_oView.createDisplayList(list());
  const CPortalVisibility& vis = list().m_aoScenes[1].m_oVisibility;
  ASSERT_EQ(vis.m_nVisibleRoomCount, 2) << "two rooms in a row without the moon both go";
  EXPECT_EQ(vis.m_anVisibleRooms[0], 0);
  EXPECT_EQ(vis.m_anVisibleRooms[1], 3);
  // Bit 4 marks the rooms of the moon's scene, as bit 1 marks those of the main scene; a dropped
  // room must not carry it.
  EXPECT_EQ(list().m_anRoomMarks[3] & 4, 4);
  EXPECT_EQ(list().m_anRoomMarks[1] & 4, 0);
}

// All 200 lights are alike and lie in view of the camera, so only the limit can turn any of them
// away. The surplus has to be dropped without writing past m_aoActiveLights.
TEST_F(CBaseViewTest, The129thLightIsIgnored) {
  buildRooms(1, {false});
  for (int i = 0; i < 200; ++i) {
    CDynamicLightInfo light;
    light.m_vPosition = CVector(0.0f, 0.0f, 20.0f);
    light.m_vSize = CVector(4.0f, 4.0f, 4.0f);
    light.precomputeStuff();
    gDynamicLightQueue->addDynamicLightNextFrame(light);
  }
  m_oView.createDisplayList(list());
  EXPECT_EQ(list().m_nActiveLightCount, CDisplayList::kMaxActiveLights);
}

// The size is the full extent, so a light of size 4 reaches 2 units each way. At z 20 it spans 18
// to 22, inside the level; at 39 it spans 37 to 41 and crosses the end at 40; at 80 it lies wholly
// outside.
TEST_F(CBaseViewTest, ALightsVolumeFollowsWhereItsBoxLiesAndWhetherItCastsShadows) {
  struct SCase {
    const char* szWhat;
    float fZ;  // the omni light's centre; the level spans z 0 to 40
    bool bCastsShadows;
    int nLowPriority;
    bool bAdmitted;
    bool bOwnVolume;  // the light's own clip volume rather than one set up from a polyhedron
  };
  const SCase cases[] = {
      {"inside the visible volume", 20.0f, true, 0, true, true},
      {"straddling, casting shadows", 39.0f, true, 0, true, false},
      {"straddling, casting nothing", 39.0f, false, 0, true, false},
      {"wholly outside", 80.0f, false, 0, false, false},
      {"low priority, straddling", 39.0f, false, 1, true, false},
  };
  buildRooms(1, {false});
  for (const SCase& c : cases) {
    gDynamicLightQueue->clear();
    CDynamicLightInfo light;
    light.m_vPosition = CVector(0.0f, 0.0f, c.fZ);
    light.m_vSize = CVector(4.0f, 4.0f, 4.0f);
    light.m_nCastSetShadows = c.bCastsShadows ? 1 : 0;
    light.m_nLowPriority = c.nLowPriority;
    // The derived data is worked out after the position, the size and the flags are set, and
    // before the light is handed to the queue.
    light.precomputeStuff();
    gDynamicLightQueue->addDynamicLightNextFrame(light);
    m_oView.createDisplayList(list());
    ASSERT_EQ(list().m_nActiveLightCount, c.bAdmitted ? 1 : 0) << c.szWhat;
    // A light that was turned away has no active entry, so there is no volume to look at.
    if (!c.bAdmitted) continue;
    const CActiveLightInfo& active = list().m_aoActiveLights[0];
    EXPECT_EQ(active.m_nShadowMapIndex, -1) << c.szWhat;
    // The volume the light gives for itself is the yardstick: it starts unrestricted and the light
    // then narrows it.
    CClipVolume own;
    own.setUnrestricted();
    light.getWorldSpaceClipVolume(&own);
    const CBoundingBox3D inside(CVector(-1, -1, c.fZ - 1), CVector(1, 1, c.fZ + 1));
    EXPECT_GE(active.m_oLightVolume.classifyBox(inside), 0) << c.szWhat << ": the light's centre lies in its volume";
    // This box spans z 40.5 to 41.5, past the level's end at 40 but overlapping a light box that
    // reaches 41. Its class is negative when the volume was cut at the level and not negative when
    // the light's box was kept whole.
    const CBoundingBox3D beyondLevel(CVector(-1, -1, 40.5f), CVector(1, 1, 41.5f));
    if (c.bOwnVolume) {
      EXPECT_EQ(active.m_oLightVolume.m_nSlabs, own.m_nSlabs) << c.szWhat;
    } else if (c.bCastsShadows) {
      EXPECT_LT(active.m_oLightVolume.classifyBox(beyondLevel), 0)
          << c.szWhat << ": clipped to the visible volume, nothing beyond the level";
    } else {
      EXPECT_GE(active.m_oLightVolume.classifyBox(beyondLevel), 0) << c.szWhat << ": the light's whole box";
    }
  }
}

// The sorting tests need a callback for their nodes, but nothing that it would draw.
void viewTestDrawNothing(SDisplayListCallbackInfo*) {}

// Opaque keys start at minus the far distance for a camera inside the box, and transparent keys
// are positive, so ascending keys put the opaque nodes first. The node with both bits is nearer,
// about 14 units away, than the farthest opaque one at about 24, and still comes after it.
TEST_F(CBaseViewTest, SortKeysPutOpaqueNodesNearestFirstAndTransparentFarthestFirst) {
  buildRooms(1, {false});
  m_oView.createDisplayList(list());
  const float far = list().m_aoScenes[0].m_oVisibility.m_fFar;
  // Camera at z 5: one node around it, two opaque ones and one with both bits.
  CDisplayListNode* around = list().addNode(CBoundingBox3D(CVector(-1, -1, 4), CVector(1, 1, 6)), viewTestDrawNothing,
                                            kNodeOpaque, nullptr, 0, nullptr);
  CDisplayListNode* near = list().addNode(CBoundingBox3D(CVector(-1, -1, 9), CVector(1, 1, 11)), viewTestDrawNothing,
                                          kNodeOpaque, nullptr, 0, nullptr);
  CDisplayListNode* farther = list().addNode(CBoundingBox3D(CVector(-1, -1, 29), CVector(1, 1, 31)),
                                             viewTestDrawNothing, kNodeOpaque, nullptr, 0, nullptr);
  CDisplayListNode* both = list().addNode(CBoundingBox3D(CVector(-1, -1, 19), CVector(1, 1, 21)), viewTestDrawNothing,
                                          kNodeOpaque | kNodeTransparent, nullptr, 0, nullptr);
  ASSERT_TRUE(around && near && farther && both);
  m_oView.computeSceneRenderList(list());
  m_oView.cullAndSortSceneDisplayLists(list());
  const CDisplayListScene& scene = list().m_aoScenes[0];
  std::vector<CDisplayListNode*> order;
  // The level's own node, of priority -10000, comes after every other node (the lit walks
  // take opaque and transparent nodes apart, each in this order).
  CDisplayListNode* level = &list().m_aoNodes[0];
  // Node 0 is the level's own, added by createDisplayList before the nodes of this test.
  ASSERT_TRUE(level->m_nFlags & kNodeLevelGeometry);
  for (int i = 0; i < scene.m_nSortedCount; ++i) order.push_back(scene.m_aoSorted[i].poNode);
  EXPECT_EQ(order, (std::vector<CDisplayListNode*>{around, near, farther, both, level}));
  for (int i = 0; i < scene.m_nSortedCount; ++i) {
    const SSortedNode& s = scene.m_aoSorted[i];
    if (s.poNode == around) {
      EXPECT_FLOAT_EQ(s.fKey, -far) << "a camera inside the box: distance 0";
    }
    if (s.poNode == both) {
      EXPECT_GT(s.fKey, 0.0f) << "the transparent bit keeps the key positive";
    }
  }
}

// Where a node's callback finds itself placed: the viewer and the object's forward point,
// both in the other's frame.
CVector s_vViewTestViewerInObject;
// A node's callback is a plain function, so it leaves what it finds in these globals for the test
// to read.
CVector s_vViewTestForwardInWorld;
// Vectors multiply from the left, as rows. The first product takes the viewer into the object's
// frame and the second takes the point one unit along the object's z axis into the world.
void viewTestRecordPlacement(SDisplayListCallbackInfo*) {
  s_vViewTestViewerInObject = CVector(CMini3D::vx, CMini3D::vy, CMini3D::vz) * *CMini3D::getWorldToObjectMatrix();
  s_vViewTestForwardInWorld = CVector(0.0f, 0.0f, 1.0f) * *CMini3D::getObjectToWorldMatrix();
}

// A node added under a turned instance is drawn turned that way, not the other: what the
// object's callback draws along its forward axis goes along the instance's forward.
TEST_F(CBaseViewTest, ANodeUnderATurnedInstanceIsDrawnTurnedTheSameWay) {
  buildRooms(1, {false});
  struct SCase {
    float fHeadingDegrees;
    CVector vForward;  // the object's forward axis in the world
  };
  const SCase cases[] = {{0.0f, CVector(0, 0, 1)}, {90.0f, CVector(1, 0, 0)}, {-90.0f, CVector(-1, 0, 0)},
                         {180.0f, CVector(0, 0, -1)}};
  const CVector origin(0.0f, 0.0f, 15.0f);  // ten units ahead of the camera at z 5
  for (const SCase& c : cases) {
    m_oView.createDisplayList(list());
    CMatrix turn;
    // The second angle is the heading, and the factor, pi over 180, turns degrees into radians.
    turn.genMatrix(CEulerAngles(0.0f, c.fHeadingDegrees * 0.017453292f, 0.0f));
    // Between instance and instanceRestore a node's box and callback work in the object's own
    // frame. The box around zero therefore ends up around z 15 in the world, in front of the
    // camera.
    list().instance(origin, turn);
    ASSERT_NE(list().addNode(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)), viewTestRecordPlacement,
                             kNodeOpaque, nullptr, 0, nullptr),
              nullptr);
    list().instanceRestore();
    m_oView.computeSceneRenderList(list());
    m_oView.cullAndSortSceneDisplayLists(list());
    // An impossible value is stored first, so a callback that was never called fails both checks
    // instead of passing on the previous heading's result.
    s_vViewTestForwardInWorld = s_vViewTestViewerInObject = CVector(99, 99, 99);
    m_oView.renderLitSceneGen2(list(), &list().m_aoScenes[0]);
    // Taking the origin away leaves the direction alone: at 90 degrees the recorded point is (1,
    // 0, 15), and the difference is (1, 0, 0).
    const CVector forward = s_vViewTestForwardInWorld - origin;
    EXPECT_NEAR((forward - c.vForward).length(), 0.0f, 1e-4f) << c.fHeadingDegrees << " degrees: drawn toward "
                                                              << forward.x << "," << forward.y << "," << forward.z;
    // The viewer stands at (0, 0, -10) from the instance, and xformI2B turns that offset into the
    // instance's frame. At 180 degrees it comes out in front of the object, at (0, 0, 10).
    const CVector viewer = turn.xformI2B(m_oView.m_vPosition - origin);
    EXPECT_NEAR((s_vViewTestViewerInObject - viewer).length(), 0.0f, 1e-3f) << c.fHeadingDegrees << " degrees";
  }
}

TEST_F(CBaseViewTest, TheLetterboxBarsGiveA16By9Picture) {
  struct SCase {
    float fWidth, fHeight;
    bool bBars;
  };
  const SCase cases[] = {{640.0f, 480.0f, true}, {640.0f, 360.0f, false}, {800.0f, 300.0f, false}};
  for (const SCase& c : cases) {
    m_oView.setWindow(0.0f, 0.0f, c.fWidth, c.fHeight);
    // The picture takes 9/16 of the width and the rest is split between two bars. With square
    // pixels 640 by 480 leaves 480 - 360 = 120, so 60 each, while 800 by 300 gives -75 and must
    // yield 0 rather than a negative thickness. The cast drops any fraction.
    const float expected = (c.fHeight - CMini3D::getPixelAspectRatio() * c.fWidth * 9.0f / 16.0f) * 0.5f;
    EXPECT_EQ(m_oView.getLetterboxBorderThickness(), expected > 0.0f ? static_cast<int>(expected) : 0);
    EXPECT_EQ(m_oView.getLetterboxBorderThickness() > 0, c.bBars) << c.fWidth << " by " << c.fHeight;
  }
}

// Each node carries its insertion number as user data, and the callback appends it, so this vector
// is the drawing order.
std::vector<int> s_anView2DOrder;
void viewTestRecord2D(SDisplayListCallbackInfo2D* info) {
  s_anView2DOrder.push_back(*static_cast<const int*>(info->poNode->m_pUserData));
}

TEST_F(CBaseViewTest, TwoDNodesDrawByLayerAndInInsertionOrderWithinALayer) {
  list().reset();
  const int layers[] = {3, 1, 3, 1, 2, 3};
  // The nodes are drawn after this loop has ended, so each must hold its own value of i and not
  // the address of the loop variable.
  for (int i = 0; i < 6; ++i) list().addNode2D(viewTestRecord2D, sizeof(int), &i, layers[i]);
  s_anView2DOrder.clear();
  m_oView.renderDisplayList2D(list());
  // Layer 1 holds nodes 1 and 3, layer 2 holds node 4, and layer 3 holds nodes 0, 2 and 5, each
  // group in the order it was added.
  EXPECT_EQ(s_anView2DOrder, (std::vector<int>{1, 3, 4, 0, 2, 5}));
}

// Shadows are drawn into a texture, so this fixture gives the recording back end render-to-texture
// entries that report success and declares one special texture of 128 by 128. TearDown withdraws
// the texture and turns actor shadows on again, since a test here switches them off.
class CBaseViewShadowTest : public CBaseViewTest {
 protected:
  void SetUp() override {
    CBaseViewTest::SetUp();
    gBackEnd.pAPIDLLbeginRenderToTexture = [](int, int) { return 1; };
    gBackEnd.pAPIDLLendRenderToTexture = [] { return 1; };
    gSpecialTextures.m_nCount = 1;
    gSpecialTextures.m_anWidth[0] = gSpecialTextures.m_anHeight[0] = 128;
  }
  void TearDown() override {
    gSpecialTextures.m_nCount = 0;
    gRenderActorShadows = true;
    CBaseViewTest::TearDown();
  }
};

TEST_F(CBaseViewShadowTest, AnActorsShadowFadesToNothingAt50Units) {
  struct SCase {
    float fDistance;  // from the camera to the actor's surface
    bool bDrawn;
    uint32_t nGrey;
  };
  // The grey falls in a straight line from 153 at the surface to 0 at 50 units. Halfway it would
  // be 76.5, which is cut to 76. At exactly 50 the shadow still counts as drawn, with grey 0, and
  // just beyond it is refused.
  const SCase cases[] = {{0.0f, true, 153}, {25.0f, true, 76}, {50.0f, true, 0}, {50.01f, false, 0}};
  buildRooms(1, {false});
  m_oView.createDisplayList(list());
  CDisplayListScene& main = list().m_aoScenes[0];
  for (const SCase& c : cases) {
    CDisplayListNode node;
    // The half extents (0, 3, 4) have length 5, which agrees with the radius set next.
    node.m_vHalfExtents = CVector(0.0f, 3.0f, 4.0f);
    node.m_fRadius = 5.0f;
    // The distance is measured to the surface of the node's sphere, so the centre goes one radius
    // farther out: for 25 it lies 30 units from the camera.
    node.m_vOrigin = node.m_vCentre = main.m_oVisibility.m_vPosition + CVector(c.fDistance + 5.0f, 0.0f, 0.0f);
    SDisplayListCallbackInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    info.poNode = &node;
    info.poDisplayList = &list();
    // A new projector is made for each row because the begin call fits the light it is given to
    // the node.
    CBasicLightInfo projector;
    projector.setDefaults();
    projector.m_eLightType = eLightTypeDirectional;
    projector.computeWorldToLightMatrix(nullptr);
    CRecordingBackEnd::calls().clear();
    const bool drawn = m_oView.beginRenderNodeShadowGen2(&projector, info, &main);
    EXPECT_EQ(drawn, c.bDrawn) << c.fDistance;
    // A refused shadow has begun nothing, so the matching end call must be left out as well.
    if (!drawn) {
      EXPECT_EQ(callCount("setConstantColor"), 0) << "nothing of the shadow is started";
      continue;
    }
    // The grey is repeated in red, green and blue under full alpha: 153 gives 0xFF999999.
    EXPECT_EQ(CMini3D::constantColorARGB, 0xFF000000u | c.nGrey << 16 | c.nGrey << 8 | c.nGrey) << c.fDistance;
    EXPECT_EQ(projector.m_fFallOff, 20.0f) << "fitted to the node: four radii deep";
    m_oView.endRenderNodeShadowGen2(info);
    EXPECT_EQ(CMini3D::renderToTextureFlag, 0);
  }
}

TEST_F(CBaseViewShadowTest, WithoutActorShadowsTheShadowSceneOnlyClosesAndReopensTheDeviceScene) {
  buildRooms(1, {true});
  gPortalSet.setMoonColor(100, 100, 100);
  m_oView.createDisplayList(list());
  ASSERT_NE(list().addNode(CBoundingBox3D(CVector(-1, -1, 9), CVector(1, 1, 11)), viewTestDrawNothing,
                           kNodeOpaque | kNodeShadowCaster, nullptr, 0, nullptr),
            nullptr);
  m_oView.computeSceneRenderList(list());
  m_oView.cullAndSortSceneDisplayLists(list());
  CDisplayListScene& shadow = list().m_aoScenes[1];
  // The only node sorted here is the caster; the level's own node, which the main scene sorts, is
  // left out.
  ASSERT_EQ(shadow.m_nSortedCount, 1) << "the moon casts actor shadows";
  // The switch is thrown after sorting, so the caster is still in the scene and it is the
  // rendering that has to pass over it.
  gRenderActorShadows = false;
  CRecordingBackEnd::calls().clear();
  m_oView.renderOneScene(list(), &shadow);
  std::vector<std::string> names;
  for (const SBackEndCall& call : CRecordingBackEnd::calls()) names.push_back(call.szName);
  // The whole sequence is compared, so any extra call, such as a clear or a colour, would fail the
  // test.
  EXPECT_EQ(names, (std::vector<std::string>{"beginScene", "endScene", "beginScene"}));
}

}  // namespace
