#include "world/BoundingVolumeTree.h"

#include "collision/CollisionInfo.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tests/world/WorldQueryTri.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/Room.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

// A floor square at height y (two triangles facing up) on the given part.
void addFloor(SBvtTreeDesc& desc, float x, float y, float z, float size, int part) {
  desc.tris.push_back(worldQueryTri(CVector(x, y, z), CVector(x, y, z + size), CVector(x + size, y, z), part));
  desc.tris.push_back(
      worldQueryTri(CVector(x + size, y, z), CVector(x, y, z + size), CVector(x + size, y, z + size), part));
}

void loadQueryTree(CBoundingVolumeTree& tree, const SBvtTreeDesc& desc, CRoom* room = nullptr) {
  const Bytes bytes = writeBoundingVolumeTree(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  FastString error;
  ASSERT_TRUE(tree.loadBinary(stream, room, error)) << static_cast<const char*>(error);
}

// Every triangle of the tree in walk order: the flat list the brute force runs over.
void collectTreeTris(const CBoundingVolumeNode* node, std::vector<SCollisionTri>& out) {
  if (node == nullptr) return;
  if (node->isLeaf()) {
    for (int f = 0; f < node->leaf->faceCount; ++f) {
      SCollisionTri tri;
      node->leaf->getTri(f, tri);
      out.push_back(tri);
    }
    return;
  }
  collectTreeTris(node->child0, out);
  collectTreeTris(node->child1, out);
}

float drawCoord(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

CVector drawPoint(std::mt19937& rng, float lo, float hi) {
  const float x = drawCoord(rng, lo, hi);
  const float y = drawCoord(rng, lo, hi);
  const float z = drawCoord(rng, lo, hi);
  return CVector(x, y, z);
}

class TreeQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bvt_setRoomPartFlagsToIgnore(0);
    std::mt19937 rng(2311);
    for (int i = 0; i < 300; ++i) {
      const CVector a = drawPoint(rng, -20.0f, 20.0f);
      const CVector b = a + drawPoint(rng, -3.0f, 3.0f);
      const CVector c = a + drawPoint(rng, -3.0f, 3.0f);
      desc.tris.push_back(worldQueryTri(a, b, c));
    }
    loadQueryTree(tree, desc);
    collectTreeTris(tree.getTree(), flat);
  }

  // The same query through the tree and over the flat list: the same answer.
  template <typename Setup>
  void compareWithBruteForce(const char* what, Setup setup) {
    std::mt19937 rng(77);
    int hits = 0;
    for (int i = 0; i < 150; ++i) {
      CCollisionInfo byTree, byList;
      setup(rng, byTree);
      byList = byTree;
      const bool treeHit = byTree.intersectBVT(tree.getTree());
      const bool listHit = byList.intersectTriList(flat.data(), static_cast<int>(flat.size()));
      ASSERT_EQ(treeHit, listHit) << what << " query " << i;
      if (!treeHit) continue;
      ++hits;
      EXPECT_NEAR(byTree.m_fT, byList.m_fT, 1e-4f) << what << " query " << i;
      const SCollisionResult* result = byTree.getResult();
      EXPECT_LT((result->m_vecPoint - byList.getResult()->m_vecPoint).length(), 1e-3f) << what << " query " << i;
      // The hit names its leaf and the leaf's face.
      const CBoundingVolumeNode* node = result->m_context.m_poNode;
      ASSERT_NE(node, nullptr);
      ASSERT_TRUE(node->isLeaf());
      SCollisionTri tri;
      node->leaf->getTri(result->m_context.m_nTriangleIndex, tri);
      EXPECT_EQ(tri.m_vecP0, result->m_resultTri.m_tri.m_vecP0) << what << " query " << i;
    }
    EXPECT_GT(hits, 10) << what;
  }

  SBvtTreeDesc desc;
  CBoundingVolumeTree tree;
  std::vector<SCollisionTri> flat;
};

}  // namespace

TEST_F(TreeQueryTest, QueriesAnswerAsBruteForceDoes) {
  compareWithBruteForce("ray", [](std::mt19937& rng, CCollisionInfo& q) {
    const CVector a = drawPoint(rng, -25.0f, 25.0f);
    const CVector b = drawPoint(rng, -25.0f, 25.0f);
    q.setupRay(a, b);
  });
  compareWithBruteForce("moving sphere", [](std::mt19937& rng, CCollisionInfo& q) {
    const CVector c = drawPoint(rng, -25.0f, 25.0f);
    const float r = drawCoord(rng, 0.1f, 2.0f);
    const CVector m = drawPoint(rng, -20.0f, 20.0f);
    q.setupMovingSphere(c, r, m);
  });
  compareWithBruteForce("particle", [](std::mt19937& rng, CCollisionInfo& q) {
    const CVector p = drawPoint(rng, -25.0f, 25.0f);
    const CVector v = drawPoint(rng, -20.0f, 20.0f);
    q.setupParticle(p, v, CVector(0.0f, -32.0f, 0.0f), 1.0f);
  });
  compareWithBruteForce("moving capsule", [](std::mt19937& rng, CCollisionInfo& q) {
    const CVector a = drawPoint(rng, -25.0f, 25.0f);
    const CVector b = a + drawPoint(rng, -2.0f, 2.0f);
    const float r = drawCoord(rng, 0.2f, 1.0f);
    const CVector m = drawPoint(rng, -15.0f, 15.0f);
    q.setupCapsule(a, b, r, m);
  });
}

TEST_F(TreeQueryTest, SpheresAtRestGatherTheSameContacts) {
  std::mt19937 rng(91);
  int hits = 0;
  for (int i = 0; i < 150; ++i) {
    const CVector c = drawPoint(rng, -22.0f, 22.0f);
    const float r = drawCoord(rng, 0.5f, 3.0f);
    SCollisionResult treeResults[12], listResults[12];
    CCollisionInfo byTree, byList;
    byTree.setupSphere(c, r);
    byTree.setResultList(treeResults, 0, 12);
    byList.setupSphere(c, r);
    byList.setResultList(listResults, 0, 12);
    const bool treeHit = byTree.intersectBVT(tree.getTree());
    ASSERT_EQ(treeHit, byList.intersectTriList(flat.data(), static_cast<int>(flat.size()))) << i;
    ASSERT_EQ(byTree.getResultCount(), byList.getResultCount()) << i;
    for (int k = 0; k < byTree.getResultCount(); ++k)
      EXPECT_EQ(treeResults[k].m_vecPoint, listResults[k].m_vecPoint) << i;
    hits += treeHit;
  }
  EXPECT_GT(hits, 10);
}

TEST(TreeQuery, AnyHitEndsTheWalkAtTheFirstLeafThatHits) {
  // Forty floors stacked in y, one per leaf: the walk meets the lowest first, the sweep
  // from above meets the highest first.
  SBvtTreeDesc desc;
  desc.maxFacesPerLeaf = 2;
  for (int i = 0; i < 40; ++i) addFloor(desc, 0.0f, static_cast<float>(i), 0.0f, 4.0f, 0);
  CBoundingVolumeTree tree;
  loadQueryTree(tree, desc);
  bvt_setRoomPartFlagsToIgnore(0);
  for (bool anyHit : {false, true}) {
    CCollisionInfo query;
    query.setupCapsule(CVector(1, 45, 1), CVector(2, 45, 1), 0.25f, CVector(0, -50, 0));
    query.m_bAnyHit = anyHit;
    ASSERT_TRUE(query.intersectBVT(tree.getTree()));
    const float floorY = query.getResult()->m_vecPoint.y;
    EXPECT_NEAR(floorY, anyHit ? 0.0f : 39.0f, 1e-3f) << anyHit;
  }
  // A ray straight down, any hit: a hit is found and the walk does not go on to beat it.
  CCollisionInfo ray;
  ray.setupRay(CVector(1, 45, 1), CVector(1, -5, 1));
  ray.m_bAnyHit = true;
  ASSERT_TRUE(ray.intersectBVT(tree.getTree()));
  CCollisionInfo nearest;
  nearest.setupRay(CVector(1, 45, 1), CVector(1, -5, 1));
  ASSERT_TRUE(nearest.intersectBVT(tree.getTree()));
  EXPECT_NEAR(nearest.getResult()->m_vecPoint.y, 39.0f, 1e-3f);
}

TEST(TreeQuery, RaysAlongAnAxisAndFromInsideFindTheirFaces) {
  SBvtTreeDesc desc;
  // A wall facing -x at x = 5, and one behind it facing +x at x = 8.
  desc.tris.push_back(worldQueryTri(CVector(5, -1, -1), CVector(5, -1, 3), CVector(5, 3, -1)));
  desc.tris.push_back(worldQueryTri(CVector(8, -1, -1), CVector(8, 3, -1), CVector(8, -1, 3)));
  CBoundingVolumeTree tree;
  loadQueryTree(tree, desc);
  CCollisionInfo query;
  query.setupRay(CVector(0, 0, 0), CVector(10, 0, 0));  // delta y and z exactly 0
  ASSERT_TRUE(query.intersectBVT(tree.getTree()));
  EXPECT_NEAR(query.m_fT, 0.5f, 1e-6f);
  EXPECT_EQ(query.getResult()->m_vecNormal, CVector(-1, 0, 0));
  // From behind the first wall the one-sided ray passes it; the second faces the ray's
  // way and is passed too.
  CCollisionInfo behind;
  behind.setupRay(CVector(6, 0, 0), CVector(10, 0, 0));
  EXPECT_FALSE(behind.intersectBVT(tree.getTree()));
  // Back the other way, the second wall faces the ray.
  CCollisionInfo back;
  back.setupRay(CVector(10, 0, 0), CVector(0, 0, 0));
  ASSERT_TRUE(back.intersectBVT(tree.getTree()));
  EXPECT_NEAR(back.m_fT, 0.2f, 1e-6f);
  // A two-sided ray (its flag cleared) hits the first wall from behind.
  CCollisionInfo twoSided;
  twoSided.setupRay(CVector(6, 0, 0), CVector(0, 0, 0));
  twoSided.m_bIsRay = false;
  ASSERT_TRUE(twoSided.intersectBVT(tree.getTree()));
  EXPECT_NEAR(twoSided.m_fT, 1.0f / 6.0f, 1e-6f);
  // A ray in a face's plane misses it.
  CCollisionInfo inPlane;
  inPlane.setupRay(CVector(5, 0, -5), CVector(5, 0, 5));
  EXPECT_FALSE(inPlane.intersectBVT(tree.getTree()));
}

TEST(TreeQuery, KeepBestRaysRecordEveryWallWithoutLoweringT) {
  SBvtTreeDesc desc;
  for (float x : {2.0f, 4.0f, 6.0f})
    desc.tris.push_back(worldQueryTri(CVector(x, -1, -1), CVector(x, -1, 3), CVector(x, 3, -1)));
  desc.maxFacesPerLeaf = 1;
  CBoundingVolumeTree tree;
  loadQueryTree(tree, desc);
  SCollisionResult results[3];
  CCollisionInfo query;
  query.setupRay(CVector(0, 0, 0), CVector(10, 0, 0));
  query.setResultList(results, 0, 3);
  query.m_bKeepBest = true;
  ASSERT_TRUE(query.intersectBVT(tree.getTree()));
  EXPECT_EQ(query.getResultCount(), 3);
  EXPECT_EQ(query.m_fT, CCollisionInfo::kStartT);
  float xs[3];
  for (int i = 0; i < 3; ++i) xs[i] = results[i].m_vecPoint.x;
  std::sort(xs, xs + 3);
  EXPECT_NEAR(xs[0], 2.0f, 1e-5f);
  EXPECT_NEAR(xs[2], 6.0f, 1e-5f);
}

TEST(TreeQuery, RoomPartsFilterAndNameTheirHits) {
  CRoom room;
  room.allocGeometryMemory(0, 2);
  CCollisionPart* parts = room.m_aoCollisionParts;
  parts[0].m_nGroundType = 7;
  parts[0].m_nFlags = 0x4;
  parts[0].m_nBreakerIndex = -1;
  parts[1].m_nFlags = 0x1000;  // disabled
  parts[1].m_nBreakerIndex = -1;
  SBvtTreeDesc desc;
  addFloor(desc, 0, 0, 0, 4, 0);
  addFloor(desc, 0, 2, 0, 4, 1);  // the disabled floor above
  CBoundingVolumeTree tree;
  loadQueryTree(tree, desc, &room);
  setNodeRoom(tree.getTree(), &room);
  bvt_setRoomPartFlagsToIgnore(0x1000);
  CCollisionInfo ray;
  ray.setupRay(CVector(1, 5, 1), CVector(1, -1, 1));
  ASSERT_TRUE(ray.intersectBVT(tree.getTree()));
  EXPECT_NEAR(ray.getResult()->m_vecPoint.y, 0.0f, 1e-5f);
  const SCollisionContext& context = ray.getResult()->m_context;
  EXPECT_EQ(context.m_entity.m_nIndex2, 0);
  EXPECT_EQ(context.m_nSurface, 7);
  EXPECT_EQ(context.m_nIndex4, 0x4);
  EXPECT_EQ(context.m_nIndex3, -1);
  // The same through the cached lists of a sweep; the query's context is clean after.
  CCollisionInfo sweep;
  sweep.setupMovingSphere(CVector(1, 5, 1), 0.5f, CVector(0, -6, 0));
  ASSERT_TRUE(sweep.intersectBVT(tree.getTree()));
  EXPECT_NEAR(sweep.getResult()->m_vecPoint.y, 0.0f, 1e-4f);
  EXPECT_EQ(sweep.getResult()->m_context.m_nSurface, 7);
  EXPECT_EQ(sweep.m_context.m_poNode, nullptr);
  EXPECT_EQ(sweep.m_context.m_nTriangleIndex, -1);
  // The part is switched on: the cached lists still hold the old choice until they are
  // invalidated.
  parts[1].m_nFlags = 0;
  CCollisionInfo stale;
  stale.setupMovingSphere(CVector(1, 5, 1), 0.5f, CVector(0, -6, 0));
  ASSERT_TRUE(stale.intersectBVT(tree.getTree()));
  EXPECT_NEAR(stale.getResult()->m_vecPoint.y, 0.0f, 1e-4f);
  invalidateCollisionCache();
  CCollisionInfo fresh;
  fresh.setupMovingSphere(CVector(1, 5, 1), 0.5f, CVector(0, -6, 0));
  ASSERT_TRUE(fresh.intersectBVT(tree.getTree()));
  EXPECT_NEAR(fresh.getResult()->m_vecPoint.y, 2.0f, 1e-4f);
  bvt_setRoomPartFlagsToIgnore(0);
}

TEST(TreeQuery, CacheTurnsRoundWithoutHandingOutAnotherLeafsList) {
  // Two leaves far apart; the cache is cycled through many more fills than it has
  // entries, and every query still sees its own leaf's triangles.
  SBvtTreeDesc desc;
  desc.maxFacesPerLeaf = 2;
  addFloor(desc, 0, 0, 0, 2, 0);
  addFloor(desc, 100, 0, 0, 2, 0);
  CBoundingVolumeTree tree;
  loadQueryTree(tree, desc);
  bvt_setRoomPartFlagsToIgnore(0);
  for (int i = 0; i < 200; ++i) {
    const float x = (i % 2) ? 101.0f : 1.0f;
    CCollisionInfo query;
    query.setupMovingSphere(CVector(x, 3, 1), 0.5f, CVector(0, -4, 0));
    ASSERT_TRUE(query.intersectBVT(tree.getTree())) << i;
    EXPECT_NEAR(query.getResult()->m_vecPoint.x, x, 1e-4f) << i;
    if (i % 3 == 0) invalidateCollisionCache();
  }
}

TEST(TreeQuery, EmptyTreesAndTheAiKindMiss) {
  CBoundingVolumeTree empty;
  CCollisionInfo query;
  query.setupRay(CVector(0, 1, 0), CVector(0, -1, 0));
  EXPECT_FALSE(query.intersectBVT(empty.getTree()));
  SBvtTreeDesc desc;
  addFloor(desc, -1, 0, -1, 2, 0);
  CBoundingVolumeTree tree;
  loadQueryTree(tree, desc);
  CCollisionInfo ai;
  ai.setPrimitiveType(kPrimAITree);
  EXPECT_FALSE(ai.intersectBVT(tree.getTree()));
  EXPECT_EQ(ai.getResultCount(), 0);
}

TEST(TreeQuery, PhysicsShapesMeetTheGatheredLeavesWithTheirParts) {
  // A box resting 0.1 deep across two floors of different parts, one switched off, with a
  // far floor the gathering leaves out.
  CRoom room;
  room.allocGeometryMemory(0, 3);
  CCollisionPart* parts = room.m_aoCollisionParts;
  for (int i = 0; i < 3; ++i) parts[i].m_nBreakerIndex = -1;
  parts[0].m_nGroundType = 3;
  parts[1].m_nGroundType = 9;
  parts[1].m_nFlags = 0x1000;  // disabled
  parts[2].m_nGroundType = 5;
  SBvtTreeDesc desc;
  desc.maxFacesPerLeaf = 2;
  addFloor(desc, -2, 0, -2, 2, 0);
  addFloor(desc, 0, 0, -2, 2, 1);
  addFloor(desc, 50, 0, 50, 2, 2);
  CBoundingVolumeTree tree;
  loadQueryTree(tree, desc, &room);
  setNodeRoom(tree.getTree(), &room);

  const float position[3] = {0, 0.4f, -1};
  const float rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float sides[3] = {1, 1, 1};
  SCollisionResult results[12];
  for (int pass = 0; pass < 2; ++pass) {
    bvt_setRoomPartFlagsToIgnore(pass == 0 ? 0 : 0x1000);
    CCollisionInfo query;
    query.setupBoxODE(position, rotation, sides);
    query.setResultList(results, 0, 12);
    CBoundingVolumeNode* leaves[CBoundingVolumeNode::kMaxLeafList];
    CBoundingVolumeNode** end = tree.getTree()->intersectAABBCreateTriListList(query.m_bounds, leaves);
    ASSERT_GT(end - leaves, 0);
    ASSERT_TRUE(CBoundingVolumeNode::intersectTriListODE(&query, leaves, end));
    ASSERT_GT(query.getResultCount(), 0);
    bool sawPart[2] = {false, false};
    for (int i = 0; i < query.getResultCount(); ++i) {
      const SCollisionContext& context = results[i].m_context;
      ASSERT_TRUE(context.m_entity.m_nIndex2 == 0 || context.m_entity.m_nIndex2 == 1) << "the far floor makes none";
      sawPart[context.m_entity.m_nIndex2] = true;
      EXPECT_EQ(context.m_nSurface, parts[context.m_entity.m_nIndex2].m_nGroundType);
    }
    EXPECT_TRUE(sawPart[0]);
    EXPECT_EQ(sawPart[1], pass == 0) << "a switched-off part makes no contact once masked";
  }
  bvt_setRoomPartFlagsToIgnore(0);
}

TEST(TreeQuery, LeafGatheringStopsAtItsListSize) {
  SBvtTreeDesc desc;
  desc.maxFacesPerLeaf = 1;
  for (int i = 0; i < 450; ++i) desc.tris.push_back(worldQueryTri(CVector(i * 2.0f, 0, 0), CVector(i * 2.0f, 0, 1), CVector(i * 2.0f + 1, 0, 0)));
  CBoundingVolumeTree tree;
  loadQueryTree(tree, desc);
  std::vector<CBoundingVolumeNode*> out(CBoundingVolumeNode::kMaxLeafList + 8, nullptr);
  CBoundingVolumeNode** end =
      tree.getTree()->intersectAABBCreateTriListList(CBoundingBox3D(CVector(-1, -1, -1), CVector(1000, 1, 2)), out.data());
  EXPECT_EQ(end - out.data(), CBoundingVolumeNode::kMaxLeafList);
  EXPECT_EQ(out[CBoundingVolumeNode::kMaxLeafList], nullptr);
  end = tree.getTree()->intersectAABBCreateTriListList(CBoundingBox3D(CVector(-1, -1, -1), CVector(3.5f, 1, 2)), out.data());
  EXPECT_EQ(end - out.data(), 2);
}

namespace {

void collectTreeLeaves(CBoundingVolumeNode* node, std::vector<CBoundingVolumeLeaf*>& out) {
  if (node == nullptr) return;
  if (node->isLeaf()) {
    out.push_back(node->leaf);
    return;
  }
  collectTreeLeaves(node->child0, out);
  collectTreeLeaves(node->child1, out);
}

}  // namespace

TEST(TreeQuery, ALeafWhoseTagComesRoundAgainFillsItsOwnList) {
  bvt_setRoomPartFlagsToIgnore(0);
  SBvtTreeDesc floorDesc;
  addFloor(floorDesc, 0, 0, 0, 2, 0);
  CBoundingVolumeTree floor;
  loadQueryTree(floor, floorDesc);
  SBvtTreeDesc othersDesc;
  othersDesc.maxFacesPerLeaf = 1;
  for (int i = 0; i < 65; ++i)
    othersDesc.tris.push_back(worldQueryTri(CVector(500.0f + i, 0, 0), CVector(500.0f + i, 0, 1), CVector(501.0f + i, 0, 0)));
  CBoundingVolumeTree others;
  loadQueryTree(others, othersDesc);
  std::vector<CBoundingVolumeLeaf*> leaves;
  collectTreeLeaves(others.getTree(), leaves);
  ASSERT_EQ(leaves.size(), 65u);
  CCollisionInfo first;
  first.setupMovingSphere(CVector(1, 3, 0.5f), 0.25f, CVector(0, -4, 0));
  ASSERT_TRUE(first.intersectBVT(floor.getTree()));
  // Every fill of 65 leaves in turn misses the cache, so 64 x 65536 fills bring the
  // cache's tag round to the floor leaf's own again, with its entry long since refilled.
  for (int i = 0; i < 64 * 65536; ++i) leaves[i % 65]->cacheTriList(nullptr);
  CCollisionInfo again;
  again.setupMovingSphere(CVector(1, 3, 0.5f), 0.25f, CVector(0, -4, 0));
  ASSERT_TRUE(again.intersectBVT(floor.getTree()));
  EXPECT_NEAR(again.getResult()->m_vecPoint.x, 1.0f, 1e-4f);
}

namespace {

// The node boxes' corner coordinates: rays that start on, run along or end at a box face.
void collectBoxPlanes(const CBoundingVolumeNode* node, std::vector<CVector>& corners) {
  if (node == nullptr) return;
  corners.push_back(node->box.min);
  corners.push_back(node->box.max);
  if (node->isLeaf()) return;
  collectBoxPlanes(node->child0, corners);
  collectBoxPlanes(node->child1, corners);
}

float distanceToSegment(const CVector& p, const CVector& a, const CVector& b) {
  const CVector ab = b - a;
  float along = ((p - a) * ab) / (ab * ab);
  along = along < 0.0f ? 0.0f : along > 1.0f ? 1.0f : along;
  return (p - (a + ab * along)).length();
}

bool nearTriangleEdge(const SCollisionTri& tri, const CVector& p) {
  return distanceToSegment(p, tri.m_vecP0, tri.m_vecP1) < 1e-4f || distanceToSegment(p, tri.m_vecP1, tri.m_vecP2) < 1e-4f ||
         distanceToSegment(p, tri.m_vecP2, tri.m_vecP0) < 1e-4f;
}

}  // namespace

// Short rays on a bumpy grid where the tree's edge cases lie: starting on a box face or
// corner, running along an axis (deltas of exactly zero) in a box's face, ending on a
// face, grazing shared triangle edges, one-sided and two-sided. The tree finds what the
// flat list finds, and every hit (fraction, face, leaf) is the one it found before its box
// test was rewritten without branches (the digest).
TEST(TreeQuery, ShortRaysAtBoxFacesHitAsBruteForceAndAsBefore) {
  bvt_setRoomPartFlagsToIgnore(0);
  SBvtTreeDesc desc;
  std::mt19937 rng(4513);
  const int kQuads = 12;
  std::vector<float> heights((kQuads + 1) * (kQuads + 1));
  for (size_t i = 0; i < heights.size(); ++i) heights[i] = i % 3 == 0 ? 0.0f : drawCoord(rng, 0.0f, 0.5f);
  auto corner = [&](int x, int z) { return CVector(static_cast<float>(x), heights[z * (kQuads + 1) + x], static_cast<float>(z)); };
  for (int z = 0; z < kQuads; ++z)
    for (int x = 0; x < kQuads; ++x) {
      desc.tris.push_back(worldQueryTri(corner(x, z), corner(x, z + 1), corner(x + 1, z)));
      desc.tris.push_back(worldQueryTri(corner(x + 1, z), corner(x, z + 1), corner(x + 1, z + 1)));
    }
  CBoundingVolumeTree tree;
  loadQueryTree(tree, desc);
  std::vector<SCollisionTri> flat;
  collectTreeTris(tree.getTree(), flat);
  std::vector<CVector> planes;
  collectBoxPlanes(tree.getTree(), planes);

  std::vector<std::pair<CVector, CVector>> rays;
  const CVector kAxes[] = {CVector(1, 0, 0), CVector(-1, 0, 0), CVector(0, 1, 0), CVector(0, -1, 0),
                           CVector(0, 0, 1), CVector(0, 0, -1)};
  for (const CVector& p : planes) {
    for (const CVector& axis : kAxes) rays.push_back({p, p + axis * 0.75f});
    rays.push_back({p, p + CVector(0.3f, -0.6f, 0.2f)});
    rays.push_back({p + CVector(0.1f, 0.4f, -0.1f), p});
  }
  for (int i = 0; i < 400; ++i) {
    // Along grid lines and triangle diagonals, and anywhere.
    const float x = static_cast<float>(rng() % (kQuads + 1)), z = static_cast<float>(rng() % (kQuads + 1));
    // One draw per statement: the order in which a call's arguments are worked out is the
    // compiler's choice, and the rays must not depend on it.
    const float y = drawCoord(rng, 0.0f, 1.0f);
    const CVector start(i % 2 ? x : drawCoord(rng, 0.0f, kQuads), y, z);
    CVector direction = drawPoint(rng, -1.0f, 1.0f);
    if (i % 4 == 0) direction = CVector(1, -0.5f, -1);
    if (i % 4 == 1) direction.x = 0.0f;
    rays.push_back({start, start + direction * drawCoord(rng, 0.1f, 1.0f)});
  }

  uint64_t digest = 1469598103934665603ull;
  auto fold = [&digest](uint32_t word) {
    for (int i = 0; i < 4; ++i) {
      digest ^= (word >> (8 * i)) & 0xFFu;
      digest *= 1099511628211ull;
    }
  };
  // The hit's fraction, face and leaf.
  auto foldHit = [&fold](CCollisionInfo& query) {
    uint32_t tBits;
    std::memcpy(&tBits, &query.m_fT, sizeof tBits);
    fold(tBits);
    fold(static_cast<uint32_t>(query.getResult()->m_context.m_nTriangleIndex));
    const CVector& leafMin = query.getResult()->m_context.m_poNode->box.min;
    fold(static_cast<uint32_t>(leafMin.x * 64.0f) * 31u + static_cast<uint32_t>(leafMin.z * 64.0f));
  };
  int hits = 0, disagreements = 0;
  for (size_t i = 0; i < rays.size(); ++i) {
    for (bool bTwoSided : {false, true}) {
      CCollisionInfo byTree, byList;
      byTree.setupRay(rays[i].first, rays[i].second);
      byTree.m_bIsRay = !bTwoSided;
      byList = byTree;
      const bool treeHit = byTree.intersectBVT(tree.getTree());
      const bool listHit = byList.intersectTriList(flat.data(), static_cast<int>(flat.size()));
      fold(treeHit);
      // The list's ray test knows one side only: two-sided rays count in the digest alone.
      if (bTwoSided) {
        if (treeHit) foldHit(byTree);
        continue;
      }
      if (treeHit != listHit) {
        // The tree's face test and the list's differ only on a triangle's edge or corner, or
        // where the ray starts or ends on a face.
        const SCollisionResult* result = treeHit ? byTree.getResult() : byList.getResult();
        const float t = treeHit ? byTree.m_fT : byList.m_fT;
        EXPECT_TRUE(t < 1e-4f || t > 1.0f - 1e-4f || nearTriangleEdge(result->m_resultTri.m_tri, result->m_vecPoint))
            << "ray " << i << (bTwoSided ? " two-sided" : "") << " at " << t;
        ++disagreements;
        continue;
      }
      if (!treeHit) continue;
      ++hits;
      EXPECT_NEAR(byTree.m_fT, byList.m_fT, 1e-4f) << "ray " << i;
      foldHit(byTree);
    }
  }
  EXPECT_GT(hits, 200);
  EXPECT_LT(disagreements, hits / 10);
  EXPECT_EQ(digest, 0x158dbb204f3ad30aull) << std::hex << "0x" << digest;
}
