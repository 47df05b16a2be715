// The static opaque mesh list: one node for every entry with its arrays in the display
// list's arena, grouped by material, nothing when empty or when the list is full, and its
// callback drawing through the render context.
#include "render/StaticOpaqueMeshList.h"

#include "RecordingBackEnd.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/Mesh.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every test starts from an emptied display list and a new mesh list, fills the mesh list with
// add(), hands it over with addToDisplayList() and reads the display list's counters and nodes
// directly. The meshes and materials are members because the entries hold their addresses.
class CStaticOpaqueMeshListTest : public ::testing::Test {
 protected:
  // Made on first use and kept for the whole run, so its contents carry over from test to test
  // unless reset.
  static CDisplayList& list() {
    static std::unique_ptr<CDisplayList> s_poList(new CDisplayList);
    return *s_poList;
  }
  void SetUp() override {
    list().reset();
    m_poMeshList.reset(new CStaticOpaqueMeshList);
  }
  void TearDown() override { list().reset(); }

  std::unique_ptr<CStaticOpaqueMeshList> m_poMeshList;
  CMesh m_aoMeshes[4];
  CMaterial m_aoMaterials[2];
};

// Fills nodes whose number is all that matters.
void meshListDrawNothing(SDisplayListCallbackInfo*) {}

TEST_F(CStaticOpaqueMeshListTest, AnEmptyListAddsNothing) {
  m_poMeshList->addToDisplayList(list());
  EXPECT_EQ(list().m_nNodeCount, 0);
  EXPECT_EQ(list().m_nInstanceDepth, 0);
  EXPECT_EQ(list().m_nUserDataUsed, 0);
  EXPECT_EQ(ourMeshList.m_nCount, 0) << "the global list starts empty";
  EXPECT_EQ(gStaticOpaqueMeshList, &ourMeshList);
}

TEST_F(CStaticOpaqueMeshListTest, OneNodeCarriesEveryEntryGroupedByMaterial) {
  CXForm placed = kXFormIdentity;
  for (int i = 0; i < 4; ++i) {
    placed.m[3][0] = static_cast<float>(i);
    // The materials arrive alternating, 0 1 0 1, so the grouping checked below has to come from
    // the mesh list itself.
    ASSERT_TRUE(m_poMeshList->add(&m_aoMeshes[i], &m_aoMaterials[i % 2], placed));
  }
  m_poMeshList->addToDisplayList(list());
  ASSERT_EQ(list().m_nNodeCount, 1);
  EXPECT_EQ(list().m_nInstanceDepth, 0) << "the instance push is undone";
  const CDisplayListNode& node = list().m_aoNodes[0];
  EXPECT_GT(node.m_fRadius, 9999.0f) << "never culled";
  EXPECT_EQ(node.m_pfnCallback, &CStaticOpaqueMeshList::displayListCallback);
  const uint8_t* data = static_cast<const uint8_t*>(node.m_pUserData);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(*reinterpret_cast<const int*>(data), 4);
  // The count is read as an int but takes a pointer's width, which keeps the arrays behind it
  // aligned. With 8-byte pointers the four meshes start at byte 8, the materials at 40 and the
  // transforms at 72.
  const size_t header = sizeof(void*);
  CMesh* const* meshes = reinterpret_cast<CMesh* const*>(data + header);
  CMaterial* const* materials = reinterpret_cast<CMaterial* const*>(meshes + 4);
  const CXForm* transforms = reinterpret_cast<const CXForm*>(materials + 4);
  EXPECT_EQ(list().m_nUserDataUsed, static_cast<int>(header + 4 * (2 * sizeof(void*) + sizeof(CXForm))));
  // Entries of one material follow each other.
  int changes = 0;
  // Two runs of one material give one change; the order of adding would give three.
  for (int i = 1; i < 4; ++i) changes += materials[i] != materials[i - 1] ? 1 : 0;
  EXPECT_EQ(changes, 1);
  for (int i = 0; i < 4; ++i) {
    // Grouping may move entries, so the pointer difference recovers the index a mesh was added
    // with. That index gives both its material and its x offset.
    const int index = static_cast<int>(meshes[i] - m_aoMeshes);
    EXPECT_EQ(materials[i], &m_aoMaterials[index % 2]);
    EXPECT_EQ(transforms[i].m[3][0], static_cast<float>(index)) << "each mesh keeps its transform";
  }
}

TEST_F(CStaticOpaqueMeshListTest, AFullListRefusesAndAFullDisplayListTakesNoArena) {
  // The same mesh and material are added over and over: duplicates are not merged, and each takes
  // an entry.
  for (int i = 0; i < CStaticOpaqueMeshList::kMaxEntries; ++i)
    ASSERT_TRUE(m_poMeshList->add(&m_aoMeshes[0], &m_aoMaterials[0], kXFormIdentity));
  EXPECT_FALSE(m_poMeshList->add(&m_aoMeshes[0], &m_aoMaterials[0], kXFormIdentity));
  const CBoundingBox3D b(CVector(-1, -1, -1), CVector(1, 1, 1));
  // The fillers must leave the arena and the instance depth at zero themselves, as the checks
  // below compare with zero and not with an earlier reading.
  for (int i = 0; i < CDisplayList::kMaxNodes; ++i) list().addNodeNoTrivialReject(b, meshListDrawNothing, 1, nullptr, 0, nullptr);
  m_poMeshList->addToDisplayList(list());
  EXPECT_EQ(list().m_nUserDataUsed, 0);
  EXPECT_EQ(list().m_nInstanceDepth, 0);
  m_poMeshList->reset();
  EXPECT_EQ(m_poMeshList->m_nCount, 0);
}

TEST_F(CStaticOpaqueMeshListTest, TheCallbackDrawsEveryMeshWithItsTransform) {
  CMini3D::init();
  CRecordingBackEnd::install();
  CMini3D::setValidStates();
  // Flagged by hand, since nothing in this test caches the material.
  m_aoMaterials[0].cachedFlag = 1;
  for (int i = 0; i < 3; ++i) {
    m_aoMeshes[i].boundingBox = CBoundingBox3D(CVector(-1, -1, 10), CVector(1, 1, 12));
    m_poMeshList->add(&m_aoMeshes[i], &m_aoMaterials[0], kXFormIdentity);
  }
  m_poMeshList->addToDisplayList(list());
  // The callback is called directly, so the test supplies what it works from: a reset context, the
  // node whose user data holds the arrays, and the display list.
  SDisplayListCallbackInfo info;
  info.oContext.reset();
  info.poNode = &list().m_aoNodes[0];
  info.poDisplayList = &list();
  // Cleared right before the call, so that the count holds the callback's draws and nothing from
  // the set-up.
  CMini3D::stats.reset();
  CStaticOpaqueMeshList::displayListCallback(&info);
  EXPECT_EQ(CMini3D::stats.m_nDrawCalls, 3) << "one draw per placed mesh";
  EXPECT_EQ(CMini3D::iptr, 0);
  CMini3D::setValidStates();
  CRecordingBackEnd::remove();
}

}  // namespace
