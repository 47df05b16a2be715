// Light descriptions on the render device: the light as the device's camera, its render
// state, and whether and how large the device's camera sees it.
#include "render/BasicLightInfo.h"

#include "RecordingBackEnd.h"
#include "core/StrList.h"
#include "core/String.h"
#include "render/BackEndTable.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/TextureStruct.h"
#include "tests/render/RecordingDeviceFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// These tests hand light descriptions to the render device and read the result from CMini3D's
// state, from recorded back end calls and from this array, which keeps the last texture handle
// selected on each stage. The camera starts at the origin looking along +z, and the expected
// visibility and screen areas rest on that. A light's derived data has to be computed again
// whenever its position or orientation changes, so the tests call precomputeStuff or
// computeWorldToLightMatrix after such a change and before using the light.
int s_anLightStageTextures[0x30];

class CLightDeviceTest : public CRecordingDeviceFixture {
 protected:
  void SetUp() override {
    CRecordingDeviceFixture::SetUp();
    // The handles outlive a test, so they are cleared; a nonzero entry then means this test
    // selected a texture there.
    for (int& handle : s_anLightStageTextures) handle = 0;
    gBackEnd.pAPIDLLselectTexture = [](int handle, int stage) {
      if (stage >= 0 && stage < 0x30) s_anLightStageTextures[stage] = handle;
      return 1;
    };
    // The camera at the origin looking along +z.
    CMini3D::setViewPosition(CVector(0, 0, 0));
    CMini3D::setViewOrientation(CEulerAngles(0, 0, 0));
  }
  static CBasicLightInfo makeLight(ELightType type, const CVector& position, const CVector& size) {
    CBasicLightInfo light;
    light.m_eLightType = type;
    light.m_vPosition = position;
    light.m_vSize = size;
    light.precomputeStuff();
    return light;
  }
  static int callCount(const char* name) {
    int n = 0;
    for (const SBackEndCall& call : CRecordingBackEnd::calls()) n += call.szName == name;
    return n;
  }
  // The search runs to the end and keeps the latest match, or null if there was none. The pointer
  // leads into the recorded calls and is no longer valid once they are cleared.
  static const SBackEndCall* lastCall(const char* name) {
    const SBackEndCall* found = nullptr;
    for (const SBackEndCall& call : CRecordingBackEnd::calls())
      if (call.szName == name) found = &call;
    return found;
  }
};

struct SLightCameraCase {
  ELightType type;
  int projectionMode;
  float zoom;  // the device's horizontal zoom: focal length / 18
};

TEST_F(CLightDeviceTest, TheLightBecomesTheCameraOrthographicForTheDirectionalTypes) {
  const SLightCameraCase cases[] = {
      {eLightTypeSpot, 0, 2}, {eLightTypeOmni, 0, 28.0f / 18}, {eLightTypeDirectional, 1, 28.0f / 18},
      {eLightTypeBoxPerspective, 0, 1}, {eLightTypeDirectionalReversed, 1, 28.0f / 18}};
  std::unique_ptr<CDisplayList> list(new CDisplayList);
  for (const SLightCameraCase& c : cases) {
    CBasicLightInfo light = makeLight(c.type, CVector(1, 2, 3), CVector(32, 32, 32));
    light.m_oOrientation = CEulerAngles(0, 1.5707963f, 0);
    // The orientation was changed after makeLight had computed the derived data, so the matrix is
    // built again before the camera is taken from it.
    light.computeWorldToLightMatrix(nullptr);
    // The window is set again for every row, because the previous row left the device with that
    // light's camera.
    CMini3D::setWindow(0, 0, 640, 640);
    light.setMini3dCamera(*list);
    EXPECT_EQ(CMini3D::projectionMode, c.projectionMode) << "type " << c.type;
    EXPECT_NEAR(CMini3D::zoomX, c.zoom, 1e-5) << "type " << c.type;
    EXPECT_EQ(CMini3D::vx, 1.0f);
    EXPECT_EQ(CMini3D::vz, 3.0f);
    EXPECT_NEAR(CMini3D::vh, 1.5707963f, 1e-5) << "turned by the light's matrix";
  }
}

TEST_F(CLightDeviceTest, TheRenderStateCarriesMatricesColourDirectionTexturesAndTheOmniLight) {
  CBasicLightInfo light = makeLight(eLightTypeFakeSpot, CVector(0, 10, 0), CVector(4, 8, 4));
  light.m_nColor = 0x00FF8000;
  light.m_fIntensity = 0.5f;
  textureStruct falloff, gobo;
  falloff.setName("lights\\glow_falloff.tga");
  gobo.setName("lights\\bars.tga");
  DynamicString error;
  CStrList warnings;
  // The textures are cached first so that they have handles; the checks below take a handle of 0
  // to mean that nothing was selected.
  ASSERT_TRUE(CMini3D::cacheTexture(&falloff, error, warnings));
  ASSERT_TRUE(CMini3D::cacheTexture(&gobo, error, warnings));
  light.setFalloffTexturePtr(&falloff);
  light.setGoboTexturePtr(&gobo);
  // Caching may have called the back end too, so the record is emptied and holds only what
  // setRenderState sends.
  CRecordingBackEnd::calls().clear();
  light.setRenderState();

  const SBackEndCall* colour = lastCall("setLightColor");
  ASSERT_NE(colour, nullptr);
  // The first argument is the light's index, and the colour follows as fractions. 0x00FF8000 has
  // red 255, green 128 and blue 0, so at intensity 0.5 green comes to about 0.251.
  EXPECT_EQ(colour->afArgs[0], 0);
  EXPECT_NEAR(colour->afArgs[1], 0.5, 1e-6) << "red 255 at half intensity";
  EXPECT_NEAR(colour->afArgs[2], 128.0 * 0.5 / 255, 1e-6);
  EXPECT_EQ(colour->afArgs[3], 0);
  const SBackEndCall* omni = lastCall("setOmniLight");
  ASSERT_NE(omni, nullptr);
  EXPECT_FLOAT_EQ(static_cast<float>(omni->afArgs[0]), light.m_fFallOff);
  // The light stands at y 10 and is 8 high, so half its height more gives 14.
  EXPECT_EQ(CMini3D::wOmniPos.y, 14.0f) << "the fake spot shines from half its height up";
  EXPECT_EQ(CMini3D::getLightVector(0).z, 1.0f) << "along the light's local z";
  EXPECT_NE(s_anLightStageTextures[CBasicLightInfo::kFalloffTextureStage], 0);
  EXPECT_NE(s_anLightStageTextures[CBasicLightInfo::kGoboTextureStage], 0);
  EXPECT_EQ(callCount("setTextureClamp"), 2);
  // The device's light matrix takes the light's position to the middle of its texture.
  const CXForm& w = CMini3D::worldToLightWithProjection4x4;
  const CVector p = light.m_vPosition;
  // The position is multiplied as a row vector with an implied fourth component of 1, which is why
  // the last row is simply added.
  const float u = p.x * w.m[0][0] + p.y * w.m[1][0] + p.z * w.m[2][0] + w.m[3][0];
  EXPECT_NEAR(u, 0.5f, 1e-5);

  // Without textures the stages keep what they had, and are clamped all the same.
  light.setFalloffTexturePtr(nullptr);
  light.setGoboTexturePtr(nullptr);
  CRecordingBackEnd::calls().clear();
  // The handle of the first pass is wiped, so a texture selected without a falloff set would show
  // up as nonzero.
  s_anLightStageTextures[CBasicLightInfo::kFalloffTextureStage] = 0;
  light.setRenderState();
  EXPECT_EQ(s_anLightStageTextures[CBasicLightInfo::kFalloffTextureStage], 0);
  ASSERT_EQ(callCount("setTextureClamp"), 2);
  for (const SBackEndCall& call : CRecordingBackEnd::calls())
    if (call.szName == "setTextureClamp") {
      EXPECT_EQ(call.afArgs[0], 3);
    }
}

struct SLightSeenCase {
  const char* what;
  ELightType type;
  CVector position;
  CEulerAngles orientation;
  bool visible;
};

// Every light is 8 units in size. The two spots at z -5 differ only in heading: turned by pi the
// light shines away behind the camera, and unturned it shines forward through the view, so its
// region counts and not just its position.
TEST_F(CLightDeviceTest, ALightIsSeenUnlessItsWholeRegionLiesBeyondOneSideOfTheView) {
  const SLightSeenCase cases[] = {
      {"omni ahead", eLightTypeOmni, CVector(0, 0, 50), CEulerAngles(0, 0, 0), true},
      {"omni behind", eLightTypeOmni, CVector(0, 0, -50), CEulerAngles(0, 0, 0), false},
      {"omni far to the right", eLightTypeOmni, CVector(500, 0, 50), CEulerAngles(0, 0, 0), false},
      {"omni around the camera", eLightTypeOmni, CVector(0, 0, 0), CEulerAngles(0, 0, 0), true},
      {"spot behind shining away", eLightTypeSpot, CVector(0, 0, -5), CEulerAngles(0, 3.14159265f, 0), false},
      {"spot behind shining past the camera", eLightTypeSpot, CVector(0, 0, -5), CEulerAngles(0, 0, 0), true},
      {"directional ahead", eLightTypeDirectional, CVector(0, 0, 20), CEulerAngles(0, 0, 0), true},
      {"directional behind shining away", eLightTypeDirectional, CVector(0, 0, -5), CEulerAngles(0, 3.14159265f, 0),
       false},
      {"plain box ahead", eLightTypeBoxPlain, CVector(0, 0, 50), CEulerAngles(0, 0, 0), true},
      {"plain spot behind shining away", eLightTypeSpotPlain, CVector(0, 0, -5), CEulerAngles(0, 3.14159265f, 0),
       false},
  };
  for (const SLightSeenCase& c : cases) {
    CBasicLightInfo light;
    light.m_eLightType = c.type;
    light.m_vPosition = c.position;
    light.m_vSize = CVector(8, 8, 8);
    light.m_oOrientation = c.orientation;
    light.precomputeStuff();
    EXPECT_EQ(light.isVisible(), c.visible) << c.what;
  }
}

TEST_F(CLightDeviceTest, TheScreenAreaFallsWithDistanceAndLowPriorityLightsHave200Less) {
  CBasicLightInfo light = makeLight(eLightTypeOmni, CVector(0, 0, 40), CVector(6, 8, 10));
  // The world box is 6 by 8 by 10: its half diagonal is sqrt(50).
  const float r = std::sqrt(50.0f);
  // The area is 100 over the half diagonal plus the distance: 100 / (7.07 + 40) is about 2.12. Low
  // priority takes 200 off, which gives about -197.88, so such a light ranks below any light that
  // has an area.
  EXPECT_NEAR(light.getScreenArea(), 100.0f / (r + 40.0f), 1e-4);
  light.m_nLowPriority = 1;
  EXPECT_NEAR(light.getScreenArea(), 100.0f / (r + 40.0f) - 200.0f, 1e-3);
  // A box that reaches behind the camera covers no measured area, low priority or not.
  light.m_vPosition = CVector(0, 0, -20);
  // Moving the light makes its matrix stale, so it is computed again. The light is still low
  // priority here, and the 0 shows that the 200 is not taken off in this case.
  light.computeWorldToLightMatrix(nullptr);
  EXPECT_EQ(light.getScreenArea(), 0.0f);
}

using CLightDeviceDeathTest = CLightDeviceTest;

// The type is set without computing the derived data, so the failure comes from isVisible itself.
// The suite's name ends in DeathTest because GoogleTest runs such suites before the others.
TEST_F(CLightDeviceDeathTest, AnUnknownTypeCannotBeSeen) {
  CBasicLightInfo light;
  light.m_eLightType = static_cast<ELightType>(11);
  EXPECT_DEATH(light.isVisible(), "CBasicLightInfo::isVisible - Don't know how to handle light of type 11");
}

}  // namespace
