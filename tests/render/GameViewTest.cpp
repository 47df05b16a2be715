// The game view's frame over the engine view's: the debris chunks in flight join the
// display list, and the level's fog sprites are drawn after the 3D frame. It runs over the
// recording device with the other view tests, away from the suites that run the whole game.
#include "game/flow/GameView.h"

#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "render/ChunkList.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Model.h"
#include "render/ModelInstance.h"
#include "tests/render/RecordingDeviceFixture.h"
#include "tests/render/ViewLevelFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CGameViewTest : public CRecordingDeviceFixture {
 protected:
  void SetUp() override {
    CRecordingDeviceFixture::SetUp();
    gChunks->init();
    initScratchMemory();  // a debris chunk's impact query lives there
    gPortalSet.resetChunks();
    m_oLevel.build({{}}, {false});
    // One opaque 2 x 2 x 2 part that flies off as debris.
    m_oModel.allocMemory(1, 0, 0, 1, 1, 0);
    m_oModel.renderParts[0].mesh->boundingBox = CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1));
    m_oModel.renderParts[0].materialIndex = 0;
    m_oMaterial.blendType = 0;
    m_oMaterial.blendMode = 0;
    m_oModel.materialPal[0] = &m_oMaterial;
    m_poChunks.reset(new CChunkList);
    m_poChunks->setup(&m_oModel);
    m_poList.reset(new CDisplayList);
    m_oView.setWindow(0.0f, 0.0f, 640.0f, 480.0f);
    m_oView.m_vPosition = m_oView.m_vVisibilityPosition = CVector(0.0f, 0.0f, 5.0f);
  }
  void TearDown() override {
    gPortalSet.m_oVolFog.nEnabled = 0;
    gPortalSet.killVolFog();
    gPortalSet.m_nFogFlag = 0;
    gPortalSet.setFog(0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    m_poChunks.reset();
    gChunks->kill();
    gPortalSet.resetChunks();
    m_oModel.materialPal[0] = nullptr;  // not the cache's
    m_poList.reset();
    m_oLevel.unload();
    CRecordingDeviceFixture::TearDown();
  }
  int chunkNodes() const {
    int n = 0;
    for (int i = 0; i < m_poList->m_nNodeCount; ++i)
      n += m_poList->m_aoNodes[i].m_pfnCallback == &SModelDisplayListData::displayListCallback;
    return n;
  }

  CViewFixtureLevel m_oLevel;
  CModel m_oModel;
  CMaterial m_oMaterial;
  std::unique_ptr<CChunkList> m_poChunks;
  std::unique_ptr<CDisplayList> m_poList;
  CGameView m_oView;
};

TEST_F(CGameViewTest, EveryChunkInFlightJoinsTheFrame) {
  m_oView.createDisplayList(*m_poList);
  EXPECT_EQ(chunkNodes(), 0);
  ASSERT_TRUE(m_poChunks->addChunk(0, CVector(0, 0, 20), CEulerAngles(0, 0, 0), CVector(0, 0, 0), 5));
  ASSERT_TRUE(m_poChunks->addChunk(0, CVector(2, 0, 25), CEulerAngles(0, 0, 0), CVector(0, 0, 0), 5));
  m_oView.createDisplayList(*m_poList);
  EXPECT_EQ(chunkNodes(), 2);
  EXPECT_EQ(m_poList->m_nInstanceDepth, 0) << "the chunks leave the list's placement as they found it";
}

TEST_F(CGameViewTest, TheFogSpritesAreDrawnAfterThe3DFrame) {
  struct SCase {
    const char* what;
    int nVolumetricFog;
    bool bSprites;
  };
  const SCase cases[] = {{"volumetric fog", 1, true}, {"no volumetric fog", 0, false}};
  DynamicString error;
  CStrList warnings;
  CPortalSet::fogTex.setName("VOLFOG.tga");
  ASSERT_TRUE(CMini3D::cacheTexture(&CPortalSet::fogTex, error, warnings));
  for (const SCase& c : cases) {
    gPortalSet.m_nFogFlag = 1;
    gPortalSet.setFog(255, 255, 255, 0.0f, 100.0f, 1.0f, 0.0f);
    gPortalSet.m_oVolFog.nEnabled = c.nVolumetricFog;
    gPortalSet.m_oVolFog.nParticleCount = 40;
    gPortalSet.m_oVolFog.fSpriteSize = 2.0f;
    gPortalSet.m_oVolFog.fOpacity = 1.0f;
    gPortalSet.initVolFog();
    m_oView.createDisplayList(*m_poList);
    CRecordingBackEnd::calls().clear();
    m_oView.renderDisplayList(*m_poList);
    // The 3D frame ends with the moon's shadow scene opening the device scene again.
    size_t lastScene = 0;
    const std::vector<SBackEndCall>& calls = CRecordingBackEnd::calls();
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].szName == "beginScene") lastScene = i;
    ASSERT_GT(lastScene, 0u) << c.what;
    int spriteBatches = 0;
    for (size_t i = lastScene; i < calls.size(); ++i) spriteBatches += calls[i].szName == "polyListD3DL";
    EXPECT_EQ(spriteBatches > 0, c.bSprites) << c.what;
  }
}

}  // namespace
