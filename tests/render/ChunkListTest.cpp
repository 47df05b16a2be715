// Debris chunk lists: the shared pool of 300, the default life, ageing, the lists' chain,
// the nodes a chunk adds (opaque, transparent, fading) and the fade's opacity, and the
// level's debris chunks that let go of a piece given back.
#include "render/ChunkList.h"

#include "core/ScratchMemory.h"
#include "core/math/Matrix.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Mini3D.h"
#include "render/Model.h"
#include "render/ModelInstance.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Holds the alpha that the probe below read while a fade was being drawn. Minus one is an opacity
// the tests do not set, so a probe that was not called cannot pass for one that saw 0.4.
float s_fChunkOpacitySeen = -1.0f;

void chunkOpacityProbe(SDisplayListCallbackInfo*) { s_fChunkOpacitySeen = CMini3D::constantColorA; }

// A model of three parts: a 2 x 2 x 2 box at (10, 0, 0) of an opaque material, a 1 x 4 x 1
// box of a blended one (type 2), and a part whose material index is not in the table.
class CChunkListTest : public ::testing::Test {
 protected:
  // Builds the model before the list borrows its address. Part 2 names material 7 while the
  // palette gets entries 0 and 1, which gives the tests a part that takes a pool record but yields
  // no node.
  void SetUp() override {
    gChunks->init();
    initScratchMemory();  // a debris chunk's impact query lives there
    gPortalSet.resetChunks();
    m_oModel.allocMemory(3, 0, 0, 2, 1, 0);
    m_oModel.renderParts[0].mesh->boundingBox = CBoundingBox3D(CVector(9, -1, -1), CVector(11, 1, 1));
    m_oModel.renderParts[0].materialIndex = 0;
    m_oModel.renderParts[1].mesh->boundingBox = CBoundingBox3D(CVector(0, 0, 0), CVector(1, 4, 1));
    m_oModel.renderParts[1].materialIndex = 1;
    m_oModel.renderParts[2].mesh->boundingBox = CBoundingBox3D(CVector(0, 0, 0), CVector(1, 1, 1));
    m_oModel.renderParts[2].materialIndex = 7;
    m_aoMaterials[0].blendType = 0;
    m_aoMaterials[0].blendMode = 0;
    m_aoMaterials[1].blendType = 2;
    m_aoMaterials[1].blendMode = 0;
    m_oModel.materialPal[0] = &m_aoMaterials[0];
    m_oModel.materialPal[1] = &m_aoMaterials[1];
    m_poChunks.reset(new CChunkList);
    m_poChunks->setup(&m_oModel);
    m_poList.reset(new CDisplayList);
  }
  void TearDown() override {
    // The list goes first, because a destroyed list hands its chunks back to a pool that must
    // still exist. The palette is cleared at the end since members die in reverse order: the
    // material array is gone before the model's destructor runs.
    m_poChunks.reset();
    gChunks->kill();
    gPortalSet.resetChunks();
    // The materials are not the cache's.
    m_oModel.materialPal[0] = m_oModel.materialPal[1] = nullptr;
  }
  // Adds a chunk at rest with no rotation, so the tests that use it vary part, life and position.
  // False means the chunk was refused.
  bool add(int part, float life, const CVector& position = CVector(0, 0, 0)) {
    return m_poChunks->addChunk(part, position, CEulerAngles(0, 0, 0), CVector(0, 0, 0), life);
  }

  CModel m_oModel;
  CMaterial m_aoMaterials[2];
  std::unique_ptr<CChunkList> m_poChunks;
  std::unique_ptr<CDisplayList> m_poList;
};

TEST_F(CChunkListTest, ThePoolOf300IsSharedAndAChunkWaitsForOneToExpire) {
  EXPECT_EQ(gChunks->getFreeCount(), CChunkManager::kPoolSize);
  CChunkList other;
  other.setup(&m_oModel);
  // 200 + 99 + 1 = 300 records, split over two lists so that neither exhausts the pool by itself.
  // The last one gets a life of 1 s, so exactly one record comes free at the first step.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(add(0, 5));
  for (int i = 0; i < 99; ++i) ASSERT_TRUE(other.addChunk(0, CVector(0, 0, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0), 9));
  ASSERT_TRUE(other.addChunk(0, CVector(0, 0, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0), 1));
  EXPECT_EQ(gChunks->getFreeCount(), 0);
  EXPECT_FALSE(add(0, 5)) << "every record is in use";
  EXPECT_EQ(m_poChunks->getChunkCount(), 200);
  // Both lists age together: lives of 5 and 9 become 4 and 8, and the life of 1 reaches 0, which
  // is enough to expire. The freed record came from the other list, yet the next add to this one
  // gets it.
  gChunks->process(1.0f);
  EXPECT_EQ(other.getChunkCount(), 99) << "the one with a second to live went back";
  EXPECT_TRUE(add(0, 5));
  gChunks->process(100.0f);
  EXPECT_FALSE(m_poChunks->hasChunks()) << "a step longer than every life empties every list";
  EXPECT_FALSE(other.hasChunks());
  EXPECT_EQ(gChunks->getFreeCount(), CChunkManager::kPoolSize);
}

// A negative life stands for the default of 8 s, while zero is taken literally. The newest chunk
// is at the head of the list, so getChunks() shows the one just added, and the older one again
// after the newer has gone. Expiry must not depend on time passing, as the step here is 0.
TEST_F(CChunkListTest, LifeDefaultsToTheChipFadeTimeAndZeroGoesAtTheNextStep) {
  ASSERT_TRUE(add(0, -1));
  EXPECT_EQ(m_poChunks->getChunks()->m_fLife, 8.0f);
  ASSERT_TRUE(add(0, 0));
  EXPECT_EQ(m_poChunks->getChunks()->m_fLife, 0.0f);
  gChunks->process(0.0f);
  EXPECT_EQ(m_poChunks->getChunkCount(), 1);
  EXPECT_EQ(m_poChunks->getChunks()->m_fLife, 8.0f);
}

TEST_F(CChunkListTest, OnlyAListWithAModelAddsAndOnlyPartsItDraws) {
  CChunkList bare;
  EXPECT_FALSE(bare.addChunk(0, CVector(0, 0, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0), 1)) << "no model";
  EXPECT_FALSE(add(-1, 1));
  EXPECT_FALSE(add(3, 1)) << "beyond the render parts";
  EXPECT_EQ(gChunks->getFreeCount(), CChunkManager::kPoolSize) << "a refused chunk takes nothing";
  EXPECT_TRUE(add(2, 1)) << "a part without a material is added but never drawn";
  m_poChunks->addToDisplayList(*m_poList);
  EXPECT_EQ(m_poList->m_nNodeCount, 0);
  // A list given a smaller model, or none, while its chunks fly draws none of them.
  ASSERT_TRUE(add(1, 1));
  CModel smaller;
  smaller.allocMemory(1, 0, 0, 0, 1, 0);
  // The flying chunks still hold part indices 2 and 1, but this model has a single part. Drawing
  // therefore has to check the index against the list's present model, not the one the chunk was
  // added with.
  m_poChunks->setup(&smaller);
  m_poChunks->addToDisplayList(*m_poList);
  m_poChunks->setup(nullptr);
  m_poChunks->addToDisplayList(*m_poList);
  EXPECT_EQ(m_poList->m_nNodeCount, 0);
  // The smaller model dies at the end of this test, while the list lives until TearDown, so the
  // list is pointed back at the fixture's model.
  m_poChunks->setup(&m_oModel);
}

// The reference size starts at 1 and is taken from the first chunk: part 1 is 1 x 4 x 1, so it
// becomes 4. The second chunk, with an extent of 2 at (7, 7, 7), must change neither size nor
// position.
TEST_F(CChunkListTest, TheFirstChunkOfAnEmptyListSetsTheReference) {
  EXPECT_EQ(m_poChunks->m_fReferenceSize, 1.0f);
  ASSERT_TRUE(add(1, 5, CVector(3, 4, 5)));
  ASSERT_TRUE(add(0, 5, CVector(7, 7, 7)));
  EXPECT_EQ(m_poChunks->m_vReferencePosition.x, 3.0f);
  EXPECT_EQ(m_poChunks->m_fReferenceSize, 4.0f) << "the part box's largest extent";
  EXPECT_EQ(m_poChunks->m_nFlag, 0);
}

struct SChunkNodeCase {
  const char* what;
  int part;
  float life;
  uint32_t flags;  // of the node
  bool fades;
};

// A chunk fades once its life is 1 s or less, the limit included. Fading and blending both make
// the node transparent, but only fading puts the chain callback on it, so a blended chunk with 5 s
// left keeps the plain mesh callback.
TEST_F(CChunkListTest, ChunksAreOpaqueUntilTheirLastSecondOrWhenTheirMaterialBlends) {
  const SChunkNodeCase cases[] = {
      {"opaque material, 5 s", 0, 5, kNodeOpaque, false},
      {"opaque material, 0.5 s", 0, 0.5f, kNodeTransparent, true},
      {"opaque material, exactly 1 s", 0, 1, kNodeTransparent, true},
      {"blended material, 5 s", 1, 5, kNodeTransparent, false},
      {"blended material, 0.5 s", 1, 0.5f, kNodeTransparent, true},
  };
  for (const SChunkNodeCase& c : cases) {
    // Both the list and the display list are emptied for each case, so that node 0 belongs to the
    // chunk just added.
    m_poChunks->empty();
    m_poList->reset();
    ASSERT_TRUE(add(c.part, c.life, CVector(100, 50, 20)));
    m_poChunks->addToDisplayList(*m_poList);
    ASSERT_EQ(m_poList->m_nNodeCount, 1) << c.what;
    const CDisplayListNode& node = m_poList->m_aoNodes[0];
    EXPECT_EQ(node.m_nFlags & (kNodeOpaque | kNodeTransparent), c.flags) << c.what;
    EXPECT_EQ(m_poList->m_nInstanceDepth, 0) << c.what;
    // Part 0's box is centred at (10, 0, 0) in the model, so the box centre has to be taken off
    // when the chunk is placed. Without that the node would lie at x = 110.
    EXPECT_NEAR(node.m_vCentre.x, 100, 1e-4) << c.what << ": the part's box centre lies at the chunk's position";
    EXPECT_NEAR(node.m_vCentre.y, 50, 1e-4) << c.what;
    if (c.fades) {
      EXPECT_EQ(node.m_pfnCallback, &modelChunkChainCallback) << c.what;
    } else {
      EXPECT_EQ(node.m_pfnCallback, &SModelDisplayListData::displayListCallback) << c.what;
    }
  }
}

TEST_F(CChunkListTest, AFadingChunkDrawsAtTheOpacityTimesItsLife) {
  ASSERT_TRUE(add(0, 0.5f));
  m_poChunks->addToDisplayList(*m_poList);
  ASSERT_EQ(m_poList->m_nNodeCount, 1);
  CDisplayListNode& node = m_poList->m_aoNodes[0];
  // The chain record starts with the mesh node's own callback and value.
  SDisplayListChainData* chain = static_cast<SDisplayListChainData*>(node.m_pUserData);
  EXPECT_EQ(chain->pfnCallback, &SModelDisplayListData::displayListCallback);
  // The fade callback runs the callback stored in the chain record between setting and restoring
  // the opacity. Putting the probe there catches the value in force during the draw: 0.8 times the
  // remaining 0.5 s gives 0.4.
  chain->pfnCallback = chunkOpacityProbe;
  CMini3D::setOpacity(0.8f);
  SDisplayListCallbackInfo info = {};
  info.poNode = &node;
  s_fChunkOpacitySeen = -1.0f;
  modelChunkChainCallback(&info);
  EXPECT_FLOAT_EQ(s_fChunkOpacitySeen, 0.4f);
  EXPECT_FLOAT_EQ(CMini3D::constantColorA, 0.8f) << "restored";
  EXPECT_EQ(node.m_pUserData, chain) << "the node's value is put back";
  // The opacity is static state of CMini3D and would otherwise carry over into later tests.
  CMini3D::setOpacity(1.0f);
}

TEST_F(CChunkListTest, TheManagerSkipsEmptyListsAndLeavesTheInstanceStackAsItWas) {
  CChunkList empty;
  empty.setup(&m_oModel);
  ASSERT_TRUE(add(0, 5));
  ASSERT_TRUE(add(1, 5));
  // Pushes one instance level first, so the depth to be kept is 1. A manager that cleared the
  // stack instead of restoring it would leave 0 and be noticed.
  m_poList->translate(CVector(1, 0, 0));
  gChunks->addToDisplayList(*m_poList);
  EXPECT_EQ(m_poList->m_nNodeCount, 2);
  EXPECT_EQ(m_poList->m_nInstanceDepth, 1);
  m_poList->instanceRestore();
}

TEST_F(CChunkListTest, AChunkGivenBackIsNoLongerMovedByItsDebrisSlot) {
  ASSERT_TRUE(m_poChunks->addChunk(0, CVector(0, 100, 0), CEulerAngles(0, 0, 0), CVector(3, 0, 0), 0.5f));
  const CModelChunk* chunk = m_poChunks->getChunks();
  EXPECT_EQ(gPortalSet.chunkList[0].m_poModelChunk, chunk);
  // The velocity is 3 along x, so a quarter of a second moves the chunk by 0.75. The debris slot
  // writes the position into the chunk record, while ageing is done separately by gChunks.
  gPortalSet.processChunks(0.25f);
  EXPECT_FLOAT_EQ(chunk->m_vPosition.x, 0.75f) << "the slot moves the chunk while it lives";
  EXPECT_LT(chunk->m_vPosition.y, 100.0f) << "and it falls";
  gChunks->process(1.0f);
  ASSERT_FALSE(m_poChunks->hasChunks());
  EXPECT_EQ(gPortalSet.chunkList[0].m_poModelChunk, nullptr);
  // The pointer still refers to a record in the pool's storage after its chunk has expired, so its
  // position can be read and compared after another debris step.
  const CVector pooled = chunk->m_vPosition;
  gPortalSet.processChunks(0.25f);
  EXPECT_EQ(chunk->m_vPosition.x, pooled.x) << "the pooled record is left alone";
  // Emptying a list lets go of the slots too.
  ASSERT_TRUE(add(0, 5));
  // Slots are handed out in turn, so the second chunk gets slot 1 although slot 0 has already let
  // go of its chunk.
  ASSERT_EQ(gPortalSet.chunkList[1].m_poModelChunk, m_poChunks->getChunks());
  m_poChunks->empty();
  EXPECT_EQ(gPortalSet.chunkList[1].m_poModelChunk, nullptr);
}

TEST_F(CChunkListTest, ListsLeaveTheChainWhenDestroyedAndStayThroughANewPool) {
  {
    CChunkList shortLived;
    shortLived.setup(&m_oModel);
    ASSERT_TRUE(shortLived.addChunk(0, CVector(0, 0, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0), 5));
    EXPECT_EQ(gChunks->getFreeCount(), CChunkManager::kPoolSize - 1);
  }
  EXPECT_EQ(gChunks->getFreeCount(), CChunkManager::kPoolSize) << "its chunks went back";
  // Walks the chain after the inner list has gone. Had that list stayed linked, this step would go
  // through a destroyed object.
  gChunks->process(0.1f);
  ASSERT_TRUE(add(0, 5));
  gChunks->init();
  EXPECT_EQ(gChunks->getFreeCount(), CChunkManager::kPoolSize) << "a new pool, the list emptied";
  EXPECT_FALSE(m_poChunks->hasChunks());
  ASSERT_TRUE(add(0, 5));
  // The reset is given no list, so it can empty this one only by finding it in the chain. That
  // shows init() replaced the pool without dropping the lists.
  gChunks->reset();
  EXPECT_FALSE(m_poChunks->hasChunks()) << "the list is still in the chain";
}

TEST_F(CChunkListTest, TheLevelsDebrisChunksAreARingOf512) {
  CModelChunk records[2] = {};
  for (int i = 0; i < CPortalSet::kMaxChunks; ++i)
    gPortalSet.createChunkFromModel(&records[0], CVector(0, 0, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0),
                                    CVector(1, 1, 1));
  EXPECT_EQ(gPortalSet.nextChunk, 0);
  gPortalSet.createChunkFromModel(&records[1], CVector(5, 0, 0), CEulerAngles(0, 1, 0), CVector(0, 0, 0),
                                  CVector(1, 1, 1));
  EXPECT_EQ(gPortalSet.chunkList[0].m_poModelChunk, &records[1]) << "the oldest slot is used again";
  // A step of 0 s moves nothing but still copies the slot's position and angles into the record.
  // The records started zeroed, so the 5 and the heading of 1 can only have come from slot 0.
  gPortalSet.processChunks(0.0f);
  EXPECT_EQ(records[1].m_vPosition.x, 5.0f);
  EXPECT_EQ(records[1].m_oAngles.heading, 1.0f);
  // One record filled slots 1 to 511 here, so detaching has to clear each slot that refers to it,
  // not just the first match.
  gPortalSet.detachModelChunk(&records[0]);
  for (int i = 1; i < CPortalSet::kMaxChunks; ++i) ASSERT_EQ(gPortalSet.chunkList[i].m_poModelChunk, nullptr);
  // Clears slot 0 as well, which still points at a record on this test's stack.
  gPortalSet.resetChunks();
  EXPECT_EQ(gPortalSet.chunkList[0].m_poModelChunk, nullptr);
}

}  // namespace
