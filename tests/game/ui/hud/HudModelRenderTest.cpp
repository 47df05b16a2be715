// The HUD model draws its model in a view of its own: where it lands depends only on its
// screen point, depth and angles, never on where the scene's camera stood before.
#include "core/StrList.h"
#include "core/String.h"
#include "game/ui/hud/HudModel.h"
#include "render/ModelInstance.h"
#include "tests/render/RecordingDeviceFixture.h"
#include "tools/ModelWriter.h"

#include <gtest/gtest.h>

namespace {

class HudModelRenderTest : public CRecordingDeviceFixture {
 protected:
  void SetUp() override {
    // The device's buffers outlive the fixture unless this test made them.
    m_bHadDevice = CMini3D::tempVertexBuffer != nullptr;
    CRecordingDeviceFixture::SetUp();
    writeMaterialFile("wall", SMaterialWriterDesc());
    m_disc.write("models/pointer.smb", writeModel(describeTriangleModel(2, "wall")));
    CModelCache::init();
    m_poInstance = new CModelInstance;
    m_poInstance->setModelName("pointer");
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(m_poInstance->cache(error, warnings, false)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    delete m_poInstance;
    CModelCache::kill();
    CRecordingDeviceFixture::TearDown();
    if (!m_bHadDevice) CMini3D::kill();
  }
  // The model's translation in camera space when the arrow is drawn after a scene camera
  // at `eye` turned by `angles`.
  CVector drawnAfterSceneCamera(const CVector& eye, const CEulerAngles& angles) {
    CMini3D::setWindow(0.0f, 0.0f, 640.0f, 448.0f);
    CMini3D::setZoom(1.0f, eZoomFit);
    CMini3D::setViewPosition(eye);
    CMini3D::setViewOrientation(angles);
    CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
    CHudModel arrow;
    arrow.m_poModelInstance = m_poInstance;
    arrow.m_vecPosition = CVector(320.0f, 44.8f, 15.0f);
    arrow.m_vecRotation = CVector(0.0f, 3.0f, 0.0f);
    CRecordingBackEnd::lastTransform() = nullptr;
    arrow.render();
    const SViewStack* level = CRecordingBackEnd::lastTransform();
    EXPECT_NE(level, nullptr) << "the model was drawn";
    return level != nullptr ? level->m_oViewMatrix.extractTrans() : CVector(0.0f, 0.0f, 0.0f);
  }

  CModelInstance* m_poInstance = nullptr;
  bool m_bHadDevice = false;
};

TEST_F(HudModelRenderTest, TheModelLandsAtItsScreenPointWhateverCameraDrewTheScene) {
  const CVector atOrigin = drawnAfterSceneCamera(CVector(0, 0, 0), CEulerAngles(0, 0, 0));
  EXPECT_NEAR(atOrigin.z, 15.0f, 1e-3f) << "at the arrow's depth in front of the view";
  const CVector elsewhere = drawnAfterSceneCamera(CVector(500, 20, -300), CEulerAngles(0.3f, 1.2f, 0.0f));
  EXPECT_NEAR(elsewhere.x, atOrigin.x, 1e-3f);
  EXPECT_NEAR(elsewhere.y, atOrigin.y, 1e-3f);
  EXPECT_NEAR(elsewhere.z, atOrigin.z, 1e-3f);
}

}  // namespace
