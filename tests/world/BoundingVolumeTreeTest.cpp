/*
 * Checks the binary record of a bounding volume tree and the set tree that joins the trees of all
 * rooms under one root. Records built word by word pin down the layout and the refusals, while
 * records from the tree writer show that writer and loader agree on sizes and counts. They go
 * through one loading helper into a tree, whose emptiness, leaf count and memory use are then
 * compared. The set tree tests work on global state: rooms and their trees are put into gPortalSet
 * first, buildSetBVT then hangs them under the static root, and the fixture takes both down after
 * each test.
 */
#include "world/BoundingVolumeTree.h"

#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/BinaryWriter.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

namespace {

void putTreeBox(CBinaryWriter& out) {
  for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) out.putFloat(value);
}

// A tree of one interior node over two leaves of three vertices and one face each.
Bytes twoLeafTree(int storedBytes, int storedLeaves, uint32_t secondFace) {
  CBinaryWriter out;
  out.put32(4);
  // Both totals are written as the caller gives them, not worked out from the nodes below, so a
  // test can make them disagree with what follows.
  out.put32(static_cast<uint32_t>(storedBytes));
  out.put32(static_cast<uint32_t>(storedLeaves));
  putTreeBox(out);
  out.put32(1);
  for (uint32_t face : {0x0820u, secondFace}) {
    putTreeBox(out);
    out.put32(0);
    out.put16(3);
    out.put16(1);
    // Vertex k gets the values 3k, 3k + 1 and 3k + 2, so the z of vertex 2 is 8 and a shifted read
    // shows up at once.
    for (int v = 0; v < 9; ++v) out.putFloat(static_cast<float>(v));
    out.put32(face);
  }
  return out.bytes();
}

// The size the record must state, which is not its own length: 36 for each of three nodes, then
// for each leaf 20 plus 36 for three vertices and 4 for one face, so 108 + 120 = 228. In the
// record itself a node's box and kind word take only 28 bytes.
const int kTwoLeafBytes = 3 * 36 + 2 * (20 + 36 + 4);

// One leaf with the given counts (vertices at the origin, faces naming vertex 0).
Bytes oneLeafTree(int vertices, int faces) {
  CBinaryWriter out;
  out.put32(4);
  // The size follows the counts, so that a leaf over the limit is refused for its counts and not
  // for a wrong total. With 32 vertices and 16 faces it is 36 + 20 + 384 + 64 = 504.
  out.put32(static_cast<uint32_t>(36 + 20 + 12 * vertices + 4 * faces));
  out.put32(1);
  putTreeBox(out);
  out.put32(0);
  out.put16(static_cast<uint16_t>(vertices));
  out.put16(static_cast<uint16_t>(faces));
  for (int v = 0; v < 3 * vertices; ++v) out.putFloat(0.0f);
  for (int f = 0; f < faces; ++f) out.put32(0);
  return out.bytes();
}

bool loadTreeBytes(CBoundingVolumeTree& tree, const Bytes& bytes, String& error, CRoom* room = nullptr) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  return tree.loadBinary(stream, room, error);
}

// A triangle in the plane y = 0 with its right angle at (x, 0, z) and legs of length 1. The corner
// order makes its normal point up.
SBvtTriDesc flatTri(float x, float z, int part) {
  SBvtTriDesc tri;
  const float corners[3][3] = {{x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z}};
  std::memcpy(tri.corners, corners, sizeof corners);
  tri.part = part;
  return tri;
}

}  // namespace

TEST(BoundingVolumeTree, RecordsAreReadAndCounted) {
  Bytes bytes = twoLeafTree(kTwoLeafBytes, 2, 0x0820u);
  CBoundingVolumeTree tree;
  FastString error;
  ASSERT_TRUE(loadTreeBytes(tree, bytes, error)) << static_cast<const char*>(error);
  ASSERT_FALSE(tree.isEmpty());
  EXPECT_EQ(tree.getLeafCount(), 2);
  // 8 + 228 = 236: the tree counts 8 bytes of its own on top of the size stored in the record.
  EXPECT_EQ(tree.getMemoryUsage(), 8 + kTwoLeafBytes);
  const CBoundingVolumeNode* root = tree.getTree();
  EXPECT_FALSE(root->isLeaf());
  EXPECT_TRUE(root->child1->isLeaf());
  // The two children of a node lie side by side in the tree's one block.
  EXPECT_EQ(root->child1, root->child0 + 1);
  EXPECT_EQ(root->child0->leaf->vertices[2].z, 8.0f);
  // The 8-byte record of an empty tree.
  CBinaryWriter empty;
  // Loaded into the tree that still holds two leaves, so this also shows that a load replaces the
  // old content.
  empty.put32(4);
  empty.put32(0);
  ASSERT_TRUE(loadTreeBytes(tree, empty.bytes(), error));
  EXPECT_TRUE(tree.isEmpty());
  EXPECT_EQ(writeBoundingVolumeTree(SBvtTreeDesc()).size(), 8u);
}

TEST(BoundingVolumeTree, FaceWordsGiveTriangles) {
  // Corners 1, 1, 1, the first edge flag and part 1: a degenerate triangle with no normal.
  const uint32_t word = bvtFaceWord(1, 1, 1, 1, 1);
  EXPECT_EQ(bvtFaceCorner(word, 2), 1);
  EXPECT_EQ(bvtFaceFlags(word), 1u);
  EXPECT_EQ(bvtFacePart(word), 1);
  CBoundingVolumeLeaf leaf = {};
  CVector vertices[3] = {CVector(0, 0, 0), CVector(0, 0, 2), CVector(2, 0, 0)};
  uint32_t faces[2] = {word, bvtFaceWord(0, 1, 2, 0x3F, 2047)};
  leaf.vertexCount = 3;
  leaf.faceCount = 2;
  // The leaf only points at the two local arrays, which have to outlive its use.
  leaf.vertices = vertices;
  leaf.faces = faces;
  SCollisionTri tri;
  leaf.getTri(0, tri);
  EXPECT_EQ(tri.getNormal(), CVector(0, 0, 0));
  EXPECT_EQ(tri.m_nFlags, 1u);
  leaf.getTri(1, tri);
  EXPECT_EQ(tri.getNormal(), CVector(0, 1, 0));
  // Flags 0x3F and part 2047 are packed side by side in one word and must both come back whole,
  // with neither field spilling into the other.
  EXPECT_EQ(tri.m_nFlags, 0x3Fu);
  EXPECT_EQ(bvtFacePart(faces[1]), 2047);
}

TEST(BoundingVolumeTree, BadRecordsAreRefused) {
  Bytes deep;
  {
    CBinaryWriter out;
    out.put32(4);
    out.put32(100000);
    out.put32(1);
    // Each node is an interior one whose first child is the next, and no leaf ever comes. The
    // loader has to stop at its depth limit before it reaches the end of the data, or the message
    // would be a different one.
    for (int i = 0; i < 70; ++i) {
      putTreeBox(out);
      out.put32(1);
    }
    deep = out.bytes();
  }
  Bytes wrongVersion = twoLeafTree(kTwoLeafBytes, 2, 0x0820u);
  wrongVersion[0] = 3;
  // The numbers lie on both sides of each check. A size of 1000000 is accepted as a count and
  // fails only against the nodes read, while 0x7FFFFFF0 is refused as a count; 3 leaves and 100
  // leaves differ in the same way. The face 3u << 10 asks for vertex 3 of a leaf that has vertices
  // 0 to 2.
  const struct {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {wrongVersion, "Version mismatch"},
      {twoLeafTree(kTwoLeafBytes + 4, 2, 0x0820u), "Memory mismatch"},
      {twoLeafTree(kTwoLeafBytes, 3, 0x0820u), "Memory mismatch"},
      {twoLeafTree(1000000, 2, 0x0820u), "Memory mismatch"},
      {twoLeafTree(kTwoLeafBytes, 2, 3u << 10), "Face names a missing vertex"},
      {twoLeafTree(-8, 2, 0x0820u), "Invalid count"},
      {twoLeafTree(kTwoLeafBytes, -1, 0x0820u), "Invalid count"},
      {twoLeafTree(0x7FFFFFF0, 2, 0x0820u), "Invalid count"},
      {twoLeafTree(kTwoLeafBytes, 100, 0x0820u), "Invalid count"},
      {oneLeafTree(33, 1), "Invalid count"},
      {oneLeafTree(3, 17), "Invalid count"},
      {deep, "Tree too deep"},
  };
  for (const auto& c : cases) {
    CBoundingVolumeTree tree;
    FastString error;
    EXPECT_FALSE(loadTreeBytes(tree, c.bytes, error)) << c.message;
    // The expected text may stand anywhere in the error, so the loader can add details around it.
    EXPECT_NE(std::strstr(error, c.message), nullptr) << static_cast<const char*>(error);
    EXPECT_TRUE(tree.isEmpty());
  }
  // The largest leaf the format allows loads.
  CBoundingVolumeTree full;
  FastString error;
  EXPECT_TRUE(loadTreeBytes(full, oneLeafTree(32, 16), error)) << static_cast<const char*>(error);
}

TEST(BoundingVolumeTree, EveryTruncationIsRefused) {
  SBvtTreeDesc desc;
  for (int i = 0; i < 20; ++i) desc.tris.push_back(flatTri(static_cast<float>(i), 0.0f, 0));
  const Bytes whole = writeBoundingVolumeTree(desc);
  // Runs over every proper prefix, from no bytes to one byte short. The prefix of 8 bytes is as
  // long as an empty tree's record but is still refused, because its size word is not zero.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    CBoundingVolumeTree tree;
    FastString error;
    ASSERT_FALSE(loadTreeBytes(tree, Bytes(whole.begin(), whole.begin() + cut), error)) << cut;
    EXPECT_NE(std::strstr(error, "Unexpected end of file"), nullptr) << cut;
    EXPECT_TRUE(tree.isEmpty());
  }
  CBoundingVolumeTree tree;
  FastString error;
  EXPECT_TRUE(loadTreeBytes(tree, whole, error));
  int memorySize = 0, leafCount = 0;
  // The sizes worked out from the description alone must match what the loader counted.
  measureBoundingVolumeTree(desc, &memorySize, &leafCount);
  EXPECT_EQ(tree.getLeafCount(), leafCount);
  EXPECT_EQ(tree.getMemoryUsage(), 8 + memorySize);
}

TEST(BoundingVolumeTree, RoomTreesCheckTheirParts) {
  CRoom room;
  room.allocGeometryMemory(0, 2);
  SBvtTreeDesc desc;
  desc.tris = {flatTri(0, 0, 0), flatTri(2, 0, 1)};
  CBoundingVolumeTree tree;
  FastString error;
  ASSERT_TRUE(loadTreeBytes(tree, writeBoundingVolumeTree(desc), error, &room));
  // Only the root knows its room until the set tree is built.
  EXPECT_EQ(tree.getTree()->room, &room);
  // The room was given two parts, so 0 and 1 are valid and 2 is the first number out of range.
  desc.tris.push_back(flatTri(4, 0, 2));
  EXPECT_FALSE(loadTreeBytes(tree, writeBoundingVolumeTree(desc), error, &room));
  EXPECT_NE(std::strstr(error, "missing collision part"), nullptr);
}

class SetTreeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The set nodes point into the rooms' trees, so they go first, while the rooms still exist.
    CBoundingVolumeNode::freeSetBVT();
    gPortalSet.unloadRooms();
  }
  // Rooms with one triangle each at the given x, the room box around it.
  void makeRooms(const std::vector<float>& xs) {
    FastString error;
    ASSERT_TRUE(gPortalSet.setupRooms(static_cast<int>(xs.size()), 0, error));
    // The pointers are borrowed from the rooms and are of no use once those are unloaded.
    trees.clear();
    for (size_t i = 0; i < xs.size(); ++i) {
      SBvtTreeDesc desc;
      desc.tris = {flatTri(xs[i], 0.0f, 0)};
      CRoom* room = gPortalSet.getRoom(static_cast<int>(i));
      room->m_oBoundingBox = CBoundingBox3D(CVector(xs[i], 0, 0), CVector(xs[i] + 1, 1, 1));
      room->allocGeometryMemory(0, 0);  // the room owns its tree
      trees.push_back(room->m_poTree);
      // No room is passed, so part 0 is accepted although the room has no parts, and the room
      // pointers checked later come from buildSetBVT.
      ASSERT_TRUE(loadTreeBytes(*trees.back(), writeBoundingVolumeTree(desc), error));
    }
  }
  std::vector<CBoundingVolumeTree*> trees;
};

TEST_F(SetTreeTest, OneRoomSitsInTheSecondChild) {
  makeRooms({0.0f});
  FastString error;
  ASSERT_TRUE(CBoundingVolumeNode::buildSetBVT(error)) << static_cast<const char*>(error);
  CBoundingVolumeNode* root = CBoundingVolumeNode::root;
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->setNode);
  EXPECT_FALSE(root->isLeaf());
  // Even a single room gets a set node above it, so code walking the set tree has to cope with a
  // null first child.
  EXPECT_EQ(root->child0, nullptr);
  EXPECT_EQ(root->child1, trees[0]->getTree());
  EXPECT_EQ(root->child1->room, gPortalSet.getRoom(0));
  EXPECT_EQ(CBoundingVolumeNode::leafCount, 1);
}

TEST_F(SetTreeTest, RoomsAreSplitAndEveryNodeLearnsItsRoom) {
  makeRooms({0.0f, 10.0f, 20.0f, 30.0f, 40.0f});
  FastString error;
  ASSERT_TRUE(CBoundingVolumeNode::buildSetBVT(error)) << static_cast<const char*>(error);
  EXPECT_EQ(CBoundingVolumeNode::leafCount, 5);
  // One split gives at most two groups, so five rooms need more than one level.
  EXPECT_GE(CBoundingVolumeNode::maxDepth, 2);
  CBoundingVolumeNode* out[CBoundingVolumeNode::kMaxLeafList];
  // The box runs from x = -5 to 50 and the last room ends at 41, so every room's single leaf is
  // gathered; the returned pointer is one past the last entry.
  CBoundingVolumeNode** end =
      CBoundingVolumeNode::root->intersectAABBCreateTriListList(CBoundingBox3D(CVector(-5, -1, -1), CVector(50, 1, 2)), out);
  ASSERT_EQ(end - out, 5);
  for (CBoundingVolumeNode** node = out; node != end; ++node) {
    ASSERT_TRUE((*node)->isLeaf());
    EXPECT_NE((*node)->room, nullptr);
  }
  // Rebuilding frees the old set nodes and never the rooms' own trees.
  ASSERT_TRUE(CBoundingVolumeNode::buildSetBVT(error));
  // Still 5 and not 10: the static count starts afresh with each build.
  EXPECT_EQ(CBoundingVolumeNode::leafCount, 5);
}

// Two rooms with the same box leave no place to divide them. The build must then fail and leave no
// half-built root behind.
TEST_F(SetTreeTest, RoomsThatCannotBeSplitAreRefused) {
  makeRooms({3.0f, 3.0f});
  FastString error;
  EXPECT_FALSE(CBoundingVolumeNode::buildSetBVT(error));
  EXPECT_NE(std::strstr(error, "Don't know how to split node"), nullptr);
  EXPECT_EQ(CBoundingVolumeNode::root, nullptr);
}
