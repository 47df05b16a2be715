// Skinned models on the graphics stand-in: packets that share a bone palette go in one
// batch after one palette upload, each packet drawn with the matrices of its own palette;
// the sample disc's keeper draws from its display-list node.
#include "anim/DeformableModelInstance.h"
#include "core/StrList.h"
#include "render/DisplayList.h"
#include "render/RenderContext.h"
#include "tests/TestPaths.h"
#include "tests/anim/SkinnedModelFixture.h"
#include "tests/platform/gx/GXTestSupport.h"

#include <string>

namespace {

class SkinnedDrawing : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    initSkeletalTestSystems();
    const char* const stock[] = {"white_diffuse", "white_self_illuminated", "black", "heinous", "texture_diffuse"};
    for (const char* name : stock)
      m_disc.write(std::string("materials/stock/") + name + ".mtb", writeMaterial(SMaterialWriterDesc()));
    CMaterialCache::init();
  }
  void TearDown() override {
    m_instance.setModelPtr(nullptr);
    sweepSkeletalTestCaches();
    CMaterialCache::kill();
    CGXBackEndTest::TearDown();
  }
  void bind(const char* name) {
    m_instance.setModelName(name);
    DynamicString error;
    CStrList dependencies;
    ASSERT_TRUE(m_instance.cache(error, dependencies, false)) << static_cast<const char*>(error);
  }

  CTempDisc m_disc;
  CDeformableModelInstance m_instance;
};

TEST_F(SkinnedDrawing, PacketsSharingAPaletteTakeOneUploadAndOneBatch) {
  // Four packets of one small box in slot 0; palette 0 feeds the root into it, palette 1
  // the spine, which the pose moves ten units along x.
  SDeformableModelDesc desc = figureModelFile();
  desc.palettes = {{0}, {1}};
  SBonePacketWriterDesc packet;
  packet.boxes[0].box = {{0, 0, 0, 0.1f, 0.1f, 0.1f}};
  desc.lods[0].packets.assign(4, packet);
  desc.lods[0].packets[2].paletteIndex = 1;
  m_disc.write("skeletal/figure.skb", writeSkeletonFile(figureSkeletonFile()));
  m_disc.write("skeletal/batches.bfm", writeDeformableModel(desc));
  bind("batches.bfm");
  m_instance.setBoneOrgInBodySpace(1, CVector(10, 1.5f, 0));
  SRenderContext context;
  context.reset();
  context.m_eRenderMode = eRenderModeRaw;
  SDeformableModelRenderOptions options;
  const int uploads = CMini3D::stats.m_nBonePalettes;
  GXHostResetRecords();
  m_instance.render(context, options);
  EXPECT_EQ(CMini3D::stats.m_nBonePalettes - uploads, 3);
  const std::vector<SGXDrawRecord>& draws = GXHostCurrentFrame().oDraws;
  ASSERT_EQ(draws.size(), 4u);
  const float left[4] = {0, 0, 10, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(draws[i].bDisplayList) << "no cache key: the vertices go inline";
    EXPECT_NEAR(draws[i].fMinX, left[i], 1e-3f) << i;
    EXPECT_NEAR(draws[i].fMaxX, left[i] + 0.1f, 1e-2f) << i;
  }
  // A pass that draws no skinned model, and a level the model lacks, send nothing.
  context.m_eRenderMode = eRenderModeNone13;
  m_instance.render(context, options);
  context.m_eRenderMode = eRenderModeRaw;
  options.m_lod = 3;
  m_instance.render(context, options);
  EXPECT_EQ(GXHostCurrentFrame().oDraws.size(), 4u);
}

TEST_F(SkinnedDrawing, TheSampleKeeperDrawsFromItsDisplayListNode) {
  const std::string previous = DVDHostGetRoot();
  DVDHostSetRoot((std::string(GAME_BINARY_DIR) + "/disc").c_str());
  bind("keeper.bfm");
  CDisplayList list;
  SDeformableModelRenderOptions options;
  CDisplayListNode* node = m_instance.addToDisplayListNoTrivialReject(list, kNodeOpaque, nullptr, options);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(sameVector(m_instance.getGoodBoundingBox()->min, CVector(-0.4f, 0, -0.15f), 1e-5f));
  EXPECT_TRUE(sameVector(m_instance.getGoodBoundingBox()->max, CVector(0.4f, 2.1f, 0.15f), 1e-5f));
  SDisplayListCallbackInfo info;
  std::memset(static_cast<void*>(&info), 0, sizeof info);
  info.oContext.reset();
  info.oContext.m_eRenderMode = eRenderModeRaw;
  info.poNode = node;
  info.poDisplayList = &list;
  const int uploads = CMini3D::stats.m_nBonePalettes;
  GXHostResetRecords();
  node->m_pfnCallback(&info);
  EXPECT_EQ(CMini3D::stats.m_nBonePalettes - uploads, 1) << "both packets use the one palette";
  EXPECT_EQ(GXHostCurrentFrame().oDraws.size(), 2u) << "the body and the head";
  EXPECT_NE(CMini3D::boneCacheID, 0) << "the instance keys its transformed vertices";
  CVector hand;
  EXPECT_TRUE(m_instance.getTagToBodyPos("hand_r", &hand));
  EXPECT_TRUE(sameVector(hand, CVector(0.34f, 1.15f, 0), 1e-5f));
  m_instance.setModelPtr(nullptr);
  DVDHostSetRoot(previous.c_str());
}

}  // namespace
