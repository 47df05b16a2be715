// The actor shadow's projection as the views draw it onto what lies below an actor, through the
// graphics processor's stand-in: its depth falloff is the disc's texture, which keeps the
// shadow off whatever lies between the projector (one radius above the actor's centre) and
// the top of the actor, and gives the floor the whole shadow.
#include "render/BaseView.h"

#include "core/StrList.h"
#include "render/BasicLightInfo.h"
#include "render/VertexDesc.h"
#include "sdk/dvd/DVDHost.h"
#include "sdk/gx/GXPicture.h"
#include "tests/TestPaths.h"
#include "tests/platform/gx/GXTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class CActorShadowFalloffPicture : public CGXDrawingTest {
 protected:
  void SetUp() override {
    CGXDrawingTest::SetUp();
    m_sRoot = DVDHostGetRoot();
    DVDHostSetRoot((std::string(GAME_BINARY_DIR) + "/disc").c_str());
    // The quick clear's colour: a blue background, told apart from the surfaces, white or
    // shadowed black; a presented frame clears to it.
    fogColor = GXColor{0, 0, 255, 255};
    APIDLLtoggle();
  }
  void TearDown() override {
    CMini3D::resetTextureCache();
    DVDHostSetRoot(m_sRoot.c_str());
    CGXDrawingTest::TearDown();
  }

 private:
  std::string m_sRoot;
};

// A square facing the camera (which looks along +z from the origin) at depth z.
void drawSquare(float left, float right, float z) {
  SD3DLVertex v[4] = {};
  const float x[4] = {left, right, right, left}, y[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
  for (int i = 0; i < 4; ++i) {
    v[i].m_vPosition = CVector(x[i], y[i], z);
    v[i].m_nDiffuse = 0xFFFFFFFFu;
  }
  // Both windings: which one faces the camera is the device's convention.
  const unsigned short indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  CMini3D::polyList(v, 4, indices, 4);
}

TEST_F(CActorShadowFalloffPicture, TheFloorTakesTheShadowAndASurfaceAboveTheActorNone) {
  CBaseView view;
  CStrList errors, warnings;
  ASSERT_TRUE(view.cache(errors, warnings));
  EXPECT_EQ(warnings.getCount(), 0) << "the disc has the falloff: " << (warnings.getCount() ? warnings[0] : "");
  CMini3D::cache2DTextures();
  // The projector fitted to an actor of radius 2 as the views fit it, shining along +z here
  // (the camera's way) rather than down: the actor's centre lies one radius beyond it, the
  // light's box four radii deep.
  const float r = 2.0f;
  CBasicLightInfo projector;
  projector.setDefaults();
  projector.m_eLightType = eLightTypeDirectional;
  projector.m_nColor = 0x00FFFFFF;
  projector.m_fIntensity = 1.0f;
  projector.m_vPosition = CVector(0.0f, 0.0f, 2.0f);
  projector.m_fNearClip = 0.0f;
  projector.m_vSize = CVector(2.0f * r, 2.0f * r, 4.0f * r);
  projector.m_fFallOff = 4.0f * r;
  projector.computeWorldToLightMatrix(nullptr);

  CMini3D::setWindow(0.0f, 0.0f, static_cast<float>(PIXX), static_cast<float>(PIXY));
  CMini3D::setProjectionMode(0);
  CMini3D::setZoom(1.0f, eZoomFit);
  CMini3D::setViewPosition(CVector(0.0f, 0.0f, 0.0f));
  CMini3D::setViewOrientation(CEulerAngles(0.0f, 0.0f, 0.0f));
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  CMini3D::setNearFarClippingPlane(0.25f, 100.0f);
  CMini3D::beginScene();
  // Two white surfaces: left, a tenth of a radius past the projector, above the actor's head;
  // right, the floor under the actor (a radius past its centre).
  const float above = 2.0f + 0.1f * r, floor = 2.0f + 3.0f * r;
  CMini3D::setDefaultMaterialStates();
  CMini3D::setLightEnable(0);
  CMini3D::fogFlag = 0;
  CMini3D::blendFlag = 0;
  CMini3D::polyFlag = 0;
  CMini3D::setARGB(0xFFFFFFFFu);
  CMini3D::selectWhiteTexture(0);
  CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);
  drawSquare(-1.5f, -0.5f, above);
  drawSquare(0.5f, 1.5f, floor);
  // The shadow drawn over them as the views draw it on the level, with a silhouette that
  // covers the light's whole box.
  CMini3D::blendFlag = 1;
  CMini3D::setDestBlend(3);
  CMini3D::setSrcBlend(static_cast<ESourceBlend>(2));
  projector.setRenderState();
  CMini3D::disableTextureStage(0);
  CMini3D::selectWhiteTexture(0x23);
  CMini3D::texture(&CBaseView::shadowFalloffTexture, 8);
  CMini3D::polyFlag = 0xC0;
  CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(1));
  drawSquare(-1.5f, -0.5f, above);
  drawSquare(0.5f, 1.5f, floor);
  CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);
  CMini3D::disableTextureStage(8);
  CMini3D::disableTextureStage(0x23);
  CMini3D::blendFlag = 0;
  CMini3D::setLightEnable(1);
  CMini3D::endScene();
  APIDLLtoggle();
  const SGXPicture& picture = GXHostLastPicture();
  ASSERT_GT(picture.nWidth, 0);
  // The middle row crosses both surfaces: every pixel of it that is not the blue background
  // lies on one of them.
  const int row = picture.nHeight / 2;
  int aboveSeen = 0, floorSeen = 0, aboveDarkest = 255, floorLightest = 0;
  for (int x = 0; x < picture.nWidth; ++x) {
    const uint8_t* rgb = &picture.oRgb[(static_cast<size_t>(row) * picture.nWidth + x) * 3];
    if (rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 255) continue;
    if (x < picture.nWidth / 2) {
      ++aboveSeen;
      aboveDarkest = std::min<int>(aboveDarkest, rgb[0]);
    } else {
      ++floorSeen;
      floorLightest = std::max<int>(floorLightest, rgb[0]);
    }
  }
  EXPECT_GT(aboveSeen, 20);
  EXPECT_GT(floorSeen, 20);
  EXPECT_GE(aboveDarkest, 250) << "the surface above the actor takes none of the shadow";
  EXPECT_LE(floorLightest, 8) << "the floor takes the whole shadow";
}

}  // namespace
