// The level's render passes over the graphics back end: which parts the lit pass draws by
// their lighting kind and the render options, material indices outside the table, the
// parts drawn inside a box, how a dynamic light is laid over the set, transparent parts
// without data, and the pass's fatal limits.
#include "tests/KeepRecords.h"
#include "tests/platform/gx/GXTestSupport.h"
#include "tests/render/ViewLevelFixture.h"

#include "render/BasicLightInfo.h"
#include "render/DisplayList.h"
#include "render/DynamicLightQueue.h"

#include <gtest/gtest.h>

#include <memory>

extern bool gRenderSetTransparentShadowPieces;

namespace {

class CPortalSetRenderTest : public CGXBackEndTest {
 protected:
  static CDisplayList& list() {
    static std::unique_ptr<CDisplayList> s_poList(new CDisplayList);
    return *s_poList;
  }
  void SetUp() override {
    CGXBackEndTest::SetUp();
    CMini3D::cache2DTextures();
    list().reset();
    gDynamicLightQueue->clear();
  }
  void TearDown() override {
    gDynamicLightQueue->clear();
    m_oLevel.unload();
    list().reset();
    while (CMini3D::iptr > 0) CMini3D::instanceRestore();
    CGXBackEndTest::TearDown();
  }
  // A lit-pass info for the list's scene 0 seeing the given rooms.
  SDisplayListCallbackInfo litInfo(ELightingMode mode, int roomCount) {
    list().m_oRenderOptions.setDefaults();
    list().m_oRenderOptions.setLightingMode(mode);
    CDisplayListScene& scene = list().m_aoScenes[0];
    scene.m_oVisibility.m_nVisibleRoomCount = roomCount;
    for (int r = 0; r < roomCount; ++r) scene.m_oVisibility.m_anVisibleRooms[r] = r;
    SDisplayListCallbackInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    info.oContext.reset();
    info.oContext.setRenderOptions(list().m_oRenderOptions);
    info.oContext.m_eRenderMode = eRenderModeBasicLit;
    info.poDisplayList = &list();
    info.poScene = &scene;
    return info;
  }
  int opaquePartsDrawn(SDisplayListCallbackInfo& info) {
    const int before = count(kGXCallCallDisplayList);
    CPortalSet::opaqueDisplayListCallback(&info);
    return count(kGXCallCallDisplayList) - before;
  }

  CViewFixtureLevel m_oLevel;
};

TEST_F(CPortalSetRenderTest, TheLitPassDrawsAPartByItsLightingKindUnlessLightingIsSimple) {
  // Kinds 1 and 6 are light-mapped, 2, 3, 4 and 8 vertex-lit, 7 dynamically lit; 0 and 9
  // are drawn only as dynamically lit parts under simple lighting; 5 marks a sky part,
  // never drawn as geometry.
  const bool drawnInFullLighting[10] = {false, true, true, true, true, false, true, true, true, false};
  for (int kind = 0; kind < 10; ++kind) {
    m_oLevel.build({{{kind, 0, 0, 0, 20}}}, {false});
    SDisplayListCallbackInfo full = litInfo(eLightingFull, 1);
    EXPECT_EQ(opaquePartsDrawn(full), drawnInFullLighting[kind] ? 1 : 0) << "kind " << kind;
    SDisplayListCallbackInfo simple = litInfo(eLightingBasicDirectional, 1);
    EXPECT_EQ(opaquePartsDrawn(simple), kind == kRenderPartTypeSky ? 0 : 1) << "kind " << kind << " under simple lighting";
    EXPECT_EQ(gPortalSet.getRoom(0)->m_nRenderStamp, kind == kRenderPartTypeSky ? 0 : 3);
  }
}

TEST_F(CPortalSetRenderTest, APartNamingAMaterialOutsideTheTableIsNotDrawn) {
  m_oLevel.build({{{1, 0, 0, 0, 20}, {1, 7, 0, 0, 22}, {7, 65535, 0, 0, 24}}}, {false});
  SDisplayListCallbackInfo info = litInfo(eLightingFull, 1);
  EXPECT_EQ(opaquePartsDrawn(info), 1);
  gPortalSet.getRoom(0)->m_nRenderStamp = 3;
  const int before = count(kGXCallCallDisplayList);
  gPortalSet.renderSetWithinBox(gPortalSet.m_oBoundingBox, true);
  EXPECT_EQ(count(kGXCallCallDisplayList) - before, 1);
}

TEST_F(CPortalSetRenderTest, TheSetInsideABoxIsDrawnOnlyInRoomsTheLitPassStamped) {
  struct SCase {
    const char* szWhat;
    CBoundingBox3D oBox;
    int nStamp;
    int nDrawn;
  };
  const SCase cases[] = {
      {"a box touching no room", CBoundingBox3D(CVector(100, 100, 100), CVector(101, 101, 101)), 3, 0},
      {"a room not drawn lately", CBoundingBox3D(CVector(-5, -5, 15), CVector(5, 5, 25)), 2, 0},
      {"a stamped room, the part inside", CBoundingBox3D(CVector(-5, -5, 15), CVector(5, 5, 25)), 3, 1},
      {"a stamped room, the box beside the part", CBoundingBox3D(CVector(-5, -5, 30), CVector(5, 5, 35)), 3, 0},
  };
  m_oLevel.build({{{1, 0, 0, 0, 20}}}, {false});
  for (const SCase& c : cases) {
    gPortalSet.getRoom(0)->m_nRenderStamp = c.nStamp;
    for (bool materials : {false, true}) {
      const int before = count(kGXCallCallDisplayList);
      gPortalSet.renderSetWithinBox(c.oBox, materials);
      EXPECT_EQ(count(kGXCallCallDisplayList) - before, c.nDrawn) << c.szWhat;
    }
  }
}

// Every pass of the level's opaque node: which draw the room's opaque part, the light
// passes only where their light reaches it, the transparent part never; the normal-depth
// pass draws the walk and then the depth preparation.
TEST_F(CPortalSetRenderTest, EachPassDrawsWhatItsTableSays) {
  m_oLevel.build({{{1, 0, 0, 0, 20}, {1, 2, 0, 0, 24}}}, {false});
  CBasicLightInfo reaching;
  reaching.m_eLightType = eLightTypeOmni;
  reaching.m_vSize = CVector(60, 60, 60);
  reaching.precomputeStuff();
  CBasicLightInfo small;
  small.m_eLightType = eLightTypeOmni;
  small.m_vSize = CVector(1, 1, 1);
  small.precomputeStuff();
  const struct {
    int nPass;
    CBasicLightInfo* poLight;
    int nDrawn;
  } cases[] = {{1, nullptr, 0},       {2, nullptr, 0},   {4, &reaching, 1}, {4, &small, 0},     {4, nullptr, 0},
               {5, nullptr, 0},       {8, nullptr, 1},   {9, &reaching, 1}, {10, nullptr, 0},   {11, nullptr, 2},
               {12, nullptr, 1},      {13, nullptr, 0},  {14, nullptr, 2},  {15, nullptr, 2},   {16, nullptr, 2},
               {17, nullptr, 2 + 1},  {18, nullptr, 2},  {19, &reaching, 1}, {19, &small, 0},   {20, nullptr, 0}};
  for (const auto& c : cases) {
    SDisplayListCallbackInfo info = litInfo(eLightingFull, 1);
    info.oContext.m_eRenderMode = static_cast<ERenderMode>(c.nPass);
    info.oContext.m_poLight = c.poLight;
    EXPECT_EQ(opaquePartsDrawn(info), c.nDrawn) << "pass " << c.nPass << (c.poLight == &small ? ", light out of reach" : "");
  }
  // The shadow map takes transparent pieces only when asked.
  gRenderSetTransparentShadowPieces = true;
  SDisplayListCallbackInfo info = litInfo(eLightingFull, 1);
  info.oContext.m_eRenderMode = eRenderModeShadowMap;
  EXPECT_EQ(opaquePartsDrawn(info), 2);
  gRenderSetTransparentShadowPieces = false;
  reaching.freeMemory();
  small.freeMemory();
}

// A light that lights the set is added onto what the lit pass drew. A glow drawn with the
// parts' own materials (its blend mode 2) selects each of them, and a plain material puts
// back the node's saved blend and lighting: the light's draw must still add (blend, source
// alpha, destination one) with lighting on, or it paints the light alone over the set,
// black wherever it does not reach. The device's save slots come back after it.
TEST_F(CPortalSetRenderTest, AGlowOnTheSetIsAddedOverItsMaterials) {
  m_oLevel.build({{{1, 0, 0, 0, 20}}}, {false});
  CDynamicLightInfo light;
  light.m_eLightType = eLightTypeOmni;
  light.m_vSize = CVector(60, 60, 60);
  light.m_nLightSetFlag = 1;
  light.m_nBlendMode = 2;
  light.precomputeStuff();
  gDynamicLightQueue->addDynamicLightNextFrame(light);
  light.freeMemory();
  // The node's own states: ordinary alpha blending, lighting off.
  CMini3D::setSrcBlend(eSrcBlendDefault);
  CMini3D::setDestBlend(0);
  CMini3D::setLightEnable(0);
  GXHostResetRecords();
  SDisplayListCallbackInfo info = litInfo(eLightingFull, 1);
  ASSERT_EQ(opaquePartsDrawn(info), 2) << "the lit part, then the glow's pass over it";
  // The states in force at the glow's draw: the last ones sent before the last draw.
  const std::vector<SGXCallRecord>& calls = GXHostCurrentFrame().oCalls;
  size_t lastDraw = 0;
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].eCall == kGXCallCallDisplayList) lastDraw = i;
  const SGXCallRecord* blend = nullptr;
  for (size_t i = 0; i < lastDraw; ++i)
    if (calls[i].eCall == kGXCallSetBlendMode) blend = &calls[i];
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(blend->anArgs[0], uint32_t(GX_BM_BLEND));
  EXPECT_EQ(blend->anArgs[1], uint32_t(GX_BL_SRCALPHA));
  EXPECT_EQ(blend->anArgs[2], uint32_t(GX_BL_ONE)) << "the glow replaced the set instead of adding to it";
  EXPECT_EQ(CMini3D::saveDestBlend, 0);
  EXPECT_EQ(CMini3D::saveLightEnable, 0);
  EXPECT_EQ(CMini3D::destBlendFlag, 0);
}

TEST_F(CPortalSetRenderTest, ATransparentPartWithoutItsDataIsSkippedWithoutTouchingTheDevice) {
  m_oLevel.build({{{1, 2, 0, 0, 20}}}, {false});
  list().m_oVisibleClipVolume.setUnrestricted();
  list().m_anRoomMarks[0] = 1;
  gPortalSet.addToDisplayList(list());
  CDisplayListNode* transparent = nullptr;
  for (int i = 0; i < list().m_nNodeCount; ++i)
    if (list().m_aoNodes[i].m_pfnCallback == &CPortalSet::transparentDisplayListCallback)
      transparent = &list().m_aoNodes[i];
  ASSERT_NE(transparent, nullptr) << "the visible room's transparent part has a node";
  EXPECT_EQ(transparent->m_nRoom, 0);
  SDisplayListCallbackInfo info = litInfo(eLightingFull, 1);
  info.poNode = transparent;
  CRenderPart& part = gPortalSet.getRoom(0)->m_aoRenderParts[0];
  part.freeMemory();
  const int states = GXHostCurrentFrame().nStateChanges;
  CPortalSet::transparentDisplayListCallback(&info);
  EXPECT_EQ(GXHostCurrentFrame().nStateChanges, states);
  EXPECT_EQ(count(kGXCallCallDisplayList), 0);
}

using CPortalSetRenderDeathTest = CPortalSetRenderTest;

TEST_F(CPortalSetRenderDeathTest, RunningOutOfLightContextsOrABadDynamicLightModeIsFatal) {
  m_oLevel.build({{{7, 0, 0, 0, 20}}}, {false});
  SDisplayListCallbackInfo info = litInfo(eLightingFull, 1);
  gPortalSet.m_nLightContextCount = CPortalSet::kMaxLightContexts;
  EXPECT_DEATH(CPortalSet::opaqueDisplayListCallback(&info),
               "Need to add and increase MAX_PORTAL_GEN2_LIGHT_CONTEXTS in your global!");
  gPortalSet.m_nLightContextCount = 0;
  CDynamicLightInfo light;
  light.m_nBlendMode = 3;
  gDynamicLightQueue->addDynamicLightNextFrame(light);
  gDynamicLightQueue->getLight(0)->m_nBlendMode = 3;
  EXPECT_DEATH(CPortalSet::opaqueDisplayListCallback(&info), "Invalid lighting mode for dynamic light: 3");
}

}  // namespace
