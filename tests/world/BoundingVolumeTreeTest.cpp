#include "world/BoundingVolumeTree.h"

#include "io/MemoryStream.h"
#include "tools/BinaryWriter.h"

#include <gtest/gtest.h>

namespace {

void putTreeBox(CBinaryWriter& out) {
  for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) out.putFloat(value);
}

// A tree of one interior node over two leaves of three vertices and one face each.
Bytes twoLeafTree(int storedBytes, int storedLeaves, uint32_t secondFace) {
  CBinaryWriter out;
  out.put32(4);
  out.put32(static_cast<uint32_t>(storedBytes));
  out.put32(static_cast<uint32_t>(storedLeaves));
  putTreeBox(out);
  out.put32(1);
  for (uint32_t face : {0x0820u, secondFace}) {
    putTreeBox(out);
    out.put32(0);
    out.put16(3);
    out.put16(1);
    for (int v = 0; v < 9; ++v) out.putFloat(static_cast<float>(v));
    out.put32(face);
  }
  return out.bytes();
}

const int kTwoLeafBytes = 3 * 36 + 2 * (20 + 36 + 4);

void loadTreeBytes(const Bytes& bytes) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  CBoundingVolumeTree tree;
  tree.loadBinary(stream, nullptr);
}

}  // namespace

TEST(BoundingVolumeTree, RecordsAreReadAndCounted) {
  Bytes bytes = twoLeafTree(kTwoLeafBytes, 2, 0x0820u);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  CBoundingVolumeTree tree;
  tree.loadBinary(stream, nullptr);
  ASSERT_FALSE(tree.isEmpty());
  EXPECT_EQ(tree.getLeafCount(), 2);
  EXPECT_EQ(tree.getMemoryUsage(), 8 + kTwoLeafBytes);
  EXPECT_TRUE(tree.getTree()->child1->isLeaf());
  EXPECT_EQ(tree.getTree()->child0->leaf->vertices[2].z, 8.0f);
  CBinaryWriter empty;
  empty.put32(4);
  empty.put32(0);
  CInStreamMemory emptyStream(empty.bytes().data(), static_cast<int>(empty.size()));
  tree.loadBinary(emptyStream, nullptr);
  EXPECT_TRUE(tree.isEmpty());
}

TEST(BoundingVolumeTreeDeathTest, CorruptRecordsStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(loadTreeBytes(twoLeafTree(kTwoLeafBytes + 4, 2, 0x0820u)), "CBoundingVolumeTree::loadBinary - Memory mismatch");
  EXPECT_DEATH(loadTreeBytes(twoLeafTree(kTwoLeafBytes, 3, 0x0820u)), "CBoundingVolumeTree::loadBinary - Memory mismatch");
  EXPECT_DEATH(loadTreeBytes(twoLeafTree(kTwoLeafBytes, 2, 3u << 10)), "Face names a missing vertex");
  Bytes whole = twoLeafTree(kTwoLeafBytes, 2, 0x0820u);
  EXPECT_DEATH(loadTreeBytes(Bytes(whole.begin(), whole.end() - 3)), "Unexpected end of file");
  whole[0] = 3;
  EXPECT_DEATH(loadTreeBytes(whole), "CBoundingVolumeTree::loadBinary - Version mismatch");
  // A chain of interior nodes deeper than any tree the tools build.
  CBinaryWriter deep;
  deep.put32(4);
  deep.put32(1000);
  deep.put32(1);
  for (int i = 0; i < 70; ++i) {
    putTreeBox(deep);
    deep.put32(1);
  }
  EXPECT_DEATH(loadTreeBytes(deep.bytes()), "CBoundingVolumeTree::loadBinary - Tree too deep");
}
