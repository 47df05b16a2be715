// One frame of a small fixture level through the view and the real graphics back end: what
// the recording graphics processor receives, scene by scene and pass by pass, compared
// with a readable golden trace (tests/frame/golden/view_frame_trace.txt). A change in what
// a scene or pass sends shows as a changed line. GAME_UPDATE_GOLDEN=1 rewrites it.
//
// A suite of its own: the back end sends a state only when it differs from what it sent
// last, so what earlier tests of a process left behind would change the counts.
#include "tests/render/ViewLevelFixture.h"
#include "tests/platform/gx/GXTestSupport.h"

#include "core/StrList.h"
#include "render/BaseView.h"
#include "render/BasicLightInfo.h"
#include "render/DisplayList.h"
#include "render/DynamicLightQueue.h"
#include "render/SpecialTextures.h"
#include "tests/TestPaths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A stand-in actor's node: the fixture's first part drawn where the node is placed.
CRenderPart* s_poTraceActorMesh = nullptr;
void traceActorCallback(SDisplayListCallbackInfo*) { s_poTraceActorMesh->render(); }

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CViewFrameTraceTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    CMini3D::cache2DTextures();
    gSpecialTextures.m_nCount = 2;
    for (int i = 0; i < 2; ++i) gSpecialTextures.m_anWidth[i] = gSpecialTextures.m_anHeight[i] = 256;
    CMini3D::createSpecialTextures();
    // The game caches the lights' default textures before its first frame; the lamps that
    // the passes put on the device select them.
    CStrList errors, warnings;
    ASSERT_TRUE(CBasicLightInfo::cacheDefaultLightTextures(errors, warnings));
    m_bIdleCheck = CMini3D::idleCheckOnToggle;
    CMini3D::idleCheckOnToggle = false;
  }
  void TearDown() override {
    GXHostSetTraceFile(nullptr);
    gDynamicLightQueue->clear();
    m_oLevel.unload();
    gPortalSet.setupLighting(0, 0, m_szError);
    CMini3D::freeSpecialTextures();
    for (ELightType type : {eLightTypeSpot, eLightTypeOmni, eLightTypeFakeSpot}) {
      textureStruct *gobo, *falloff;
      CBasicLightInfo::getDefaultLightTextures(type, &gobo, &falloff);
      CMini3D::removeTextureFromCache(gobo);
      CMini3D::removeTextureFromCache(falloff);
    }
    gSpecialTextures.m_nCount = 0;
    CMini3D::idleCheckOnToggle = m_bIdleCheck;
    while (CMini3D::iptr > 0) CMini3D::instanceRestore();
    CGXBackEndTest::TearDown();
  }

  CViewFixtureLevel m_oLevel;
  DynamicString m_szError;
  bool m_bIdleCheck = false;
};

TEST_F(CViewFrameTraceTest, OneFrameOfTheFixtureLevelMatchesTheGoldenTrace) {
  // Room 0 holds the camera: light-mapped, vertex-lit, dynamically lit and transparent
  // parts; room 1 is moon-lit, with a part of a lighting kind that is never drawn; room 2
  // has one vertex-lit part.
  m_oLevel.build({{{1, 0, -4, 0, 15}, {1, 0, 4, 0, 15}, {2, 1, 0, 4, 20}, {7, 0, 0, -4, 20}, {1, 2, 0, 0, 25}},
                  {{1, 1, 0, 0, 60}, {0, 0, 5, 0, 60}},
                  {{3, 0, 0, 0, 100}}},
                 {false, true, false});
  gPortalSet.setMoonColor(200, 200, 180);
  gPortalSet.setMoonDir(CVector(0.0f, -1.0f, 0.2f));
  ASSERT_TRUE(gPortalSet.setupLighting(1, 0, m_szError));
  CBasicLightInfo& lamp = *gPortalSet.getLight(0);
  lamp.m_vPosition = CVector(0.0f, 5.0f, 18.0f);
  lamp.m_nNoShadow = 1;
  lamp.precomputeStuff();
  gPortalSet.getRoom(0)->addLight(0);
  const CVector glow(0.0f, 0.0f, 15.0f);
  gDynamicLightQueue->addGlowNextFrame(&glow, 6.0f, 0xFFAA88u, 1, 0, 0);

  CBaseView view;
  view.setWindow(0.0f, 0.0f, 640.0f, 480.0f);
  view.m_vPosition = view.m_vVisibilityPosition = CVector(0.0f, 2.0f, 5.0f);
  CDisplayList list;
  // An actor standing in room 0: it draws lit, casts a shadow and receives others.
  s_poTraceActorMesh = &gPortalSet.getRoom(0)->m_aoRenderParts[0];
  const CBoundingBox3D body(CVector(-1.0f, -2.0f, 11.0f), CVector(1.0f, 2.0f, 13.0f));
  const std::string path = std::string(GAME_BINARY_DIR) + "/view_frame_trace.txt";
  // The first frame leaves the device and the processor as every later frame of the same
  // content finds them (whatever earlier tests left); the second is traced.
  // The device sends these only on a change: earlier tests over the recording table may
  // have left the device and the back end apart.
  CMini3D::mtb = static_cast<EMultiTextureBlend>(-1);
  CMini3D::fillMode = eFillPoint;
  CMini3D::setValidStates();
  for (int n = 0; n < CMini3D::kMaxLights; ++n) {
    CMini3D::setLightVector(CVector(0.0f, 0.0f, 0.0f), n);
    CMini3D::setLightColor(0.0f, 0.0f, 0.0f, n);
  }
  CMini3D::setAmbientLight(0.0f, 0.0f, 0.0f);
  // The back end sends a light only when it differs from the one it sent last.
  std::memset(directionalLightVector, 0, sizeof directionalLightVector);
  std::memset(directionalLightColor, 0, sizeof directionalLightColor);
  directionalLightsChanged = 0;
  CMini3D::allowMaterialRenderStateChanges = false;
  CMini3D::invalidateAllTextureStages();
  for (int frame = 0; frame < 3; ++frame) {
    view.createDisplayList(list);
    ASSERT_NE(list.addNode(body, traceActorCallback, kNodeOpaque | kNodeShadowCaster | kNodeShadowReceiver, nullptr,
                           0, nullptr),
              nullptr);
    if (frame == 2) GXHostSetTraceFile(path.c_str());
    view.renderDisplayList(list);
    view.renderDisplayList2D(list);
    CMini3D::endScene();
    CMini3D::toggle();
  }
  GXHostSetTraceFile(nullptr);
  EXPECT_EQ(GXHostErrorCount(), 0) << GXHostLastError();

  const std::string trace = readWholeFile(path);
  const std::string goldenPath = std::string(GAME_SOURCE_DIR) + "/tests/frame/golden/view_frame_trace.txt";
  if (std::getenv("GAME_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(goldenPath) << trace;
  }
  EXPECT_EQ(trace, readWholeFile(goldenPath)) << "the frame's trace:\n" << trace;
  // What the trace must show whatever the counts: the scenes in render order and the
  // passes of the lit scene.
  const char* const order[] = {"  scene main:", "  pass clear:", "  pass opaque:", "  pass transparent:",
                               "  scene shadow:"};
  size_t at = 0;
  for (const char* line : order) {
    const size_t found = trace.find(line, at);
    ASSERT_NE(found, std::string::npos) << line;
    at = found;
  }
}

}  // namespace
