// Materials and models that arrive in a level's packages: the game base's handlers put
// them in their caches without a reference, and resetting the caches frees them.
#include "anim/CharacterInfoManager.h"
#include "framework/EditorTools.h"
#include "io/MemoryStream.h"
#include "io/Package.h"
#include "render/Material.h"
#include "render/Model.h"
#include "render/ModelInstance.h"
#include "tests/framework/LevelFixture.h"
#include "tools/CharacterInfoWriter.h"
#include "tools/MaterialWriter.h"
#include "tools/ModelWriter.h"
#include "tools/PackageWriter.h"

namespace {

class CRenderAssetPackagesTest : public CLevelFixture {
 protected:
  void SetUp() override {
    CLevelFixture::SetUp();
    for (const char* name : {"white_diffuse", "white_self_illuminated", "black", "heinous", "texture_diffuse"})
      m_disc.write(std::string("materials/stock/") + name + ".mtb", writeMaterial(SMaterialWriterDesc()));
    CMaterialCache::init();
    CModelCache::init();
    clearPackageLoadHandlers();
    game().registerPackageLoadHandlers();
  }
  void TearDown() override {
    clearPackageLoadHandlers();
    CModelCache::kill();
    CMaterialCache::kill();
    CLevelFixture::TearDown();
  }
};

TEST_F(CRenderAssetPackagesTest, ChunksFillTheCachesAndResetFreesThem) {
  Bytes package = writePackage({{"_mat", "plank.mtb", writeMaterial(SMaterialWriterDesc())},
                                {"_smf", "barrel", writeModel(describeTriangleModel(4, "plank"))}});
  m_disc.write("package/test.pkg", std::string(package.begin(), package.end()));
  ASSERT_TRUE(loadPackage("test.pkg"));
  ASSERT_EQ(CModelCache::getUsedCount(), 1);
  CModel* barrel = CModelCache::getEntry(0);
  EXPECT_STREQ(barrel->name, "barrel");
  EXPECT_EQ(barrel->referenceCount, 0);
  EXPECT_STREQ(barrel->materialPal[0]->name, "plank");
  EXPECT_EQ(CMaterialCache::getUsedCount(), 6);
  // Models go first, so the material whose only reference the model held goes with them.
  game().resetCaches();
  EXPECT_EQ(CModelCache::getUsedCount(), 0);
  EXPECT_EQ(CMaterialCache::getUsedCount(), 5);
}

// Besides the asset caches, the reset lets go of the character infos a level brought and of
// the debug shapes still queued for drawing.
TEST_F(CRenderAssetPackagesTest, ResetAlsoDropsTheCharacterInfosAndTheQueuedDebugShapes) {
  SCharacterInfoDesc info;
  info.name = "walker";
  const Bytes bytes = writeCharacterInfo(info);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  CCharacterInfoManager::packageHandler__cib(0, "walker.cib", stream);
  ASSERT_EQ(CCharacterInfoManager::getCount(), 1);
  gEd.queueLine(CVector(0, 0, 0), CVector(1, 0, 0), 0xffffffffu, 100, "probe");
  ASSERT_EQ(gEd.getQueuedRenderCallCount(), 1);
  game().resetCaches();
  EXPECT_EQ(CCharacterInfoManager::getCount(), 0);
  EXPECT_EQ(gEd.getQueuedRenderCallCount(), 0);
}

}  // namespace
