/*
 * Reads a stored box tree into one heap block, checking it on the way, and joins the rooms' trees
 * under a set tree built by splitting the rooms at their mean centre. loadBinary sizes the block
 * from the record's own figures, then readBvtNode and readBvtLeaf fill it depth first, sharing a
 * cursor, a byte count and the failure text through SBvtLoadState. The set tree's inner nodes are
 * separate allocations that point at the roots inside the rooms' blocks, so the rooms' trees must
 * be loaded before buildSetBVT and outlive the set tree.
 */
#include "world/BoundingVolumeTree.h"

#include "core/Heap.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "world/PortalSet.h"

#include <cstring>
#include <new>

// The host layout may be larger than the stored one; the block is sized from the stored
// figures with these ratios to spare (a node stores 36 bytes, a leaf 20 plus 12 for its
// cache slots, a vertex 12).
static_assert(sizeof(CBoundingVolumeNode) <= 2 * 36, "a node fits twice its stored size");
static_assert(sizeof(CBoundingVolumeLeaf) + 8 <= 2 * (20 + 12), "a leaf fits twice its stored size");
static_assert(sizeof(CVector) <= 2 * 12, "a vertex fits twice its stored size");

namespace {

const int kBvtStoredNodeBytes = 36;
const int kBvtStoredLeafBytes = 20;
const int kBvtStoredCacheBytes = 12;

// Two measures run side by side: cursor and end bound the host memory, while storedBytes and
// storedLimit count in the file's sizes. failure points at a string literal, so nothing has to
// free it.
struct SBvtLoadState {
  CInStream* stream;
  uint8_t* cursor;
  uint8_t* end;
  int64_t storedBytes;  // by the file's own count, cache slots included
  int64_t storedLimit;
  CRoom* room;
  const char* failure;
};

template <typename T>
bool readBvtValue(SBvtLoadState& state, T* value) {
  if (readBinary(*state.stream, value)) return true;
  state.failure = "CBoundingVolumeTree::loadBinary - Unexpected end of file";
  return false;
}

// Room in the block for bytes, 8-aligned; null (with the memory-mismatch failure) when the
// nodes read so far already exceed what the record claims.
void* takeBvtBytes(SBvtLoadState& state, size_t bytes) {
  // Adding 7 and clearing the low three bits rounds up: 0x1003 becomes 0x1008, and 0x1008 stays.
  uintptr_t at = (reinterpret_cast<uintptr_t>(state.cursor) + 7u) & ~static_cast<uintptr_t>(7u);
  uint8_t* place = reinterpret_cast<uint8_t*>(at);
  // place is compared with end before the subtraction, as a negative difference would turn into a
  // huge size_t. A request for 0 bytes still gets a non-null place, so a leaf without faces does
  // not fail.
  if (state.storedBytes > state.storedLimit || place > state.end || bytes > static_cast<size_t>(state.end - place)) {
    state.failure = "CBoundingVolumeTree::loadBinary - Memory mismatch";
    return nullptr;
  }
  state.cursor = place + bytes;
  // The zeros matter: they give a new node a null leaf and a false setNode, and a new leaf empty
  // cache slots.
  std::memset(place, 0, bytes);
  return place;
}

bool readBvtLeaf(SBvtLoadState& state, CBoundingVolumeNode* node) {
  CBoundingVolumeLeaf* leaf = static_cast<CBoundingVolumeLeaf*>(takeBvtBytes(state, sizeof(CBoundingVolumeLeaf)));
  if (leaf == nullptr) return false;
  node->leaf = leaf;
  if (!readBvtValue(state, &leaf->vertexCount) || !readBvtValue(state, &leaf->faceCount)) return false;
  if (leaf->vertexCount < 0 || leaf->vertexCount > CBoundingVolumeLeaf::kMaxVertices || leaf->faceCount < 0 ||
      leaf->faceCount > CBoundingVolumeLeaf::kMaxFaces) {
    state.failure = "CBoundingVolumeTree::loadBinary - Invalid count";
    return false;
  }
  // Counted before the arrays are taken, so that takeBvtBytes refuses a leaf that exceeds the
  // claim. A leaf of 3 vertices and 1 face adds 20 + 12 + 36 + 4 = 72.
  state.storedBytes += kBvtStoredLeafBytes + kBvtStoredCacheBytes + 12 * leaf->vertexCount + 4 * leaf->faceCount;
  leaf->vertices = static_cast<CVector*>(takeBvtBytes(state, sizeof(CVector) * leaf->vertexCount));
  if (leaf->vertices == nullptr) return false;
  leaf->faces = static_cast<uint32_t*>(takeBvtBytes(state, sizeof(uint32_t) * leaf->faceCount));
  if (leaf->faces == nullptr) return false;
  for (int v = 0; v < leaf->vertexCount; ++v) {
    float xyz[3];
    for (float& value : xyz)
      if (!readBvtValue(state, &value)) return false;
    leaf->vertices[v] = CVector(xyz[0], xyz[1], xyz[2]);
  }
  for (int f = 0; f < leaf->faceCount; ++f) {
    uint32_t& face = leaf->faces[f];
    if (!readBvtValue(state, &face)) return false;
    // A 5-bit corner can name vertex 31 whatever the leaf's count is; getTri indexes without a
    // check and relies on this one.
    for (int corner = 0; corner < 3; ++corner)
      if (bvtFaceCorner(face, corner) >= leaf->vertexCount) {
        state.failure = "CBoundingVolumeTree::loadBinary - Face names a missing vertex";
        return false;
      }
    if (state.room != nullptr && state.room->getCollisionPart(bvtFacePart(face)) == nullptr) {
      state.failure = "CBoundingVolumeTree::loadBinary - Face names a missing collision part";
      return false;
    }
  }
  return true;
}

bool readBvtNode(SBvtLoadState& state, CBoundingVolumeNode* node, int depth) {
  // The root is at depth 0, so a node at depth kMaxDepth itself is still accepted. The limit also
  // bounds the recursion on the call stack.
  if (depth > CBoundingVolumeTree::kMaxDepth) {
    state.failure = "CBoundingVolumeTree::loadBinary - Tree too deep";
    return false;
  }
  state.storedBytes += kBvtStoredNodeBytes;
  float corners[6];
  for (float& value : corners)
    if (!readBvtValue(state, &value)) return false;
  node->box = CBoundingBox3D(CVector(corners[0], corners[1], corners[2]), CVector(corners[3], corners[4], corners[5]));
  int interior = 0;
  if (!readBvtValue(state, &interior)) return false;
  if (interior == 0) return readBvtLeaf(state, node);
  // Both children are taken in one request before either is read, which puts them side by side;
  // the whole subtree of child0 then precedes that of child1.
  CBoundingVolumeNode* children =
      static_cast<CBoundingVolumeNode*>(takeBvtBytes(state, 2 * sizeof(CBoundingVolumeNode)));
  if (children == nullptr) return false;
  node->child0 = &children[0];
  node->child1 = &children[1];
  return readBvtNode(state, node->child0, depth + 1) && readBvtNode(state, node->child1, depth + 1);
}

}  // namespace

// The failure's text into the caller's error; false, for the caller to return.
static bool failBvt(String& error, const char* text) {
  error.printf("%s", text);
  return false;
}

static float bvtAxis(const CVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void CBoundingVolumeLeaf::getTri(int f, SCollisionTri& out) const {
  const uint32_t face = faces[f];
  out.m_vecP0 = vertices[bvtFaceCorner(face, 0)];
  out.m_vecP1 = vertices[bvtFaceCorner(face, 1)];
  out.m_vecP2 = vertices[bvtFaceCorner(face, 2)];
  const CVector cross = (out.m_vecP1 - out.m_vecP0).crossProduct(out.m_vecP2 - out.m_vecP0);
  float length = 0.0f;
  out.setNormal(collisionDirection(cross, length));
  out.m_nFlags = bvtFaceFlags(face);
}

void CBoundingVolumeTree::freeMemory() {
  // Nodes, leaves and arrays all lie in this block, so one free releases the tree and every
  // pointer into it goes stale.
  ourFree(m_pMemory);
  m_pMemory = nullptr;
  m_poRoot = nullptr;
  m_nLeafCount = 0;
  m_nStoredBytes = 0;
}

bool CBoundingVolumeTree::loadBinary(CInStream& stream, CRoom* room, String& error) {
  freeMemory();
  SBvtLoadState state = {&stream, nullptr, nullptr, 0, 0, room, nullptr};
  int version = 0, memorySize = 0, leafCount = 0;
  if (!readBvtValue(state, &version)) return failBvt(error, state.failure);
  if (version != kVersion) return failBvt(error, "CBoundingVolumeTree::loadBinary - Version mismatch");
  if (!readBvtValue(state, &memorySize)) return failBvt(error, state.failure);
  // An empty tree is a valid record that ends here, without a leaf count; the root stays null.
  if (memorySize == 0) return true;
  if (!readBvtValue(state, &leafCount)) return failBvt(error, state.failure);
  // Every leaf stores at least one node and a leaf header.
  if (memorySize < 0 || memorySize > kMaxStoredBytes || leafCount < 0 ||
      leafCount > memorySize / (kBvtStoredNodeBytes + kBvtStoredLeafBytes))
    return failBvt(error, "CBoundingVolumeTree::loadBinary - Invalid count");
  // memorySize leaves out the cache slots, so they are added per leaf. One leaf with 3 vertices
  // and 1 face claims 36 + 20 + 36 + 4 = 96, which makes stored 108 and the block 2 * 108 + 64 =
  // 280 bytes. The limits checked above keep that sum within an int.
  const int64_t stored = static_cast<int64_t>(memorySize) + kBvtStoredCacheBytes * static_cast<int64_t>(leafCount);
  const int blockBytes = static_cast<int>(2 * stored + 64);
  m_pMemory = ourMalloc2(blockBytes);
  if (m_pMemory == nullptr) return failBvt(error, "CBoundingVolumeTree::loadBinary - Out of memory");
  state.cursor = static_cast<uint8_t*>(m_pMemory);
  state.end = state.cursor + blockBytes;
  state.storedLimit = stored;
  m_poRoot = static_cast<CBoundingVolumeNode*>(takeBvtBytes(state, sizeof(CBoundingVolumeNode)));
  bool ok = readBvtNode(state, m_poRoot, 0);
  // takeBvtBytes stops a tree that outgrows the claim; this also catches one that falls short, or
  // a leaf count that is off, which shifts the sum by 12 per leaf.
  if (ok && state.storedBytes != stored) {
    state.failure = "CBoundingVolumeTree::loadBinary - Memory mismatch";
    ok = false;
  }
  if (!ok) {
    error.printf("%s", state.failure);
    freeMemory();
    return false;
  }
  m_nLeafCount = leafCount;
  m_nStoredBytes = memorySize;
  // The nodes below the root get their room from setNodeRoom when the set tree is built.
  m_poRoot->room = room;
  return true;
}

// ---- The set tree ------------------------------------------------------------------------

CBoundingVolumeNode* CBoundingVolumeNode::root = nullptr;
// Counts set nodes only: the levels inside the rooms' trees are not included.
int CBoundingVolumeNode::maxDepth = 0;
int CBoundingVolumeNode::leafCount = 0;

void setNodeRoom(CBoundingVolumeNode* node, CRoom* room) {
  if (node == nullptr) return;
  node->room = room;
  if (node->isLeaf()) return;
  setNodeRoom(node->child0, room);
  setNodeRoom(node->child1, room);
}

// Recursion stops at the first node without setNode, a room's root. That flag is read from the
// room's own block, so the set tree has to be freed while the rooms' trees still exist.
void freeSetNode(CBoundingVolumeNode* node) {
  if (node == nullptr || !node->setNode) return;
  freeSetNode(node->child0);
  freeSetNode(node->child1);
  delete node;
}

void CBoundingVolumeNode::freeSetBVT() {
  freeSetNode(root);
  root = nullptr;
}

static CBoundingVolumeNode* newSetNode() {
  // The parentheses zero the pointers, so a node whose build stops halfway can still go to
  // freeSetNode.
  CBoundingVolumeNode* node = new (std::nothrow) CBoundingVolumeNode();
  if (node != nullptr) node->setNode = true;
  return node;
}

bool CBoundingVolumeNode::buildSetBVT(String& error) {
  freeSetBVT();
  const int roomCount = gPortalSet.getRoomCount();
  int* rooms = new (std::nothrow) int[roomCount > 0 ? roomCount : 1];
  root = newSetNode();
  if (root == nullptr || rooms == nullptr) {
    delete[] rooms;
    freeSetBVT();
    return failBvt(error, "CBoundingVolumeTree::buildSetBVT - Out of memory");
  }
  int listed = 0;
  for (int i = 0; i < roomCount; ++i) {
    const CRoom* room = gPortalSet.getRoom(i);
    // The list holds room numbers, not positions; rooms without geometry are left out and do not
    // count as leaves.
    if (room->m_poTree != nullptr && !room->m_poTree->isEmpty()) rooms[listed++] = i;
  }
  maxDepth = 0;
  leafCount = 0;
  // With no room listed this succeeds at once and leaves a root without children, which setNode
  // keeps from passing as a leaf.
  bool ok = root->buildFromRoomListRecursive(rooms, listed, 0, error);
  delete[] rooms;
  if (ok && leafCount != listed) ok = failBvt(error, "CBoundingVolumeTree::buildSetBVT - Bad room count");
  if (!ok) freeSetBVT();
  return ok;
}

bool CBoundingVolumeNode::buildFromRoomListRecursive(const int* rooms, int count, int depth, String& error) {
  if (count <= 0) return true;
  if (depth > maxDepth) maxDepth = depth;
  box.setToEmpty();
  CVector mean(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < count; ++i) {
    const CBoundingBox3D& roomBox = gPortalSet.getRoom(rooms[i])->m_oBoundingBox;
    box.add(roomBox);
    mean += (roomBox.min + roomBox.max) * 0.5f;
  }
  mean = mean * (1.0f / static_cast<float>(count));
  const CVector extent = box.max - box.min;
  // Longest side first, with ties going to the later axis: extents 10, 10, 4 pick y.
  int axis = extent.x > extent.y && extent.x > extent.z ? 0 : extent.y > extent.z ? 1 : 2;
  int* low = new (std::nothrow) int[count];
  int* high = new (std::nothrow) int[count];
  if (low == nullptr || high == nullptr) {
    delete[] low;
    delete[] high;
    return failBvt(error, "CBoundingVolumeTree::buildFromRoomListRecursive - Out of memory");
  }
  int lowCount = 0, highCount = 0;
  // If all centres fall on one side, the next axis is tried, wrapping from z to x. After three
  // axes the rooms share practically one centre and cannot be parted.
  for (int attempt = 0;; ++attempt, axis = (axis + 1) % 3) {
    if (attempt == 3) {
      delete[] low;
      delete[] high;
      return failBvt(error, "CBoundingVolumeTree::buildFromRoomListRecursive - Don't know how to split node");
    }
    lowCount = highCount = 0;
    for (int i = 0; i < count; ++i) {
      const CBoundingBox3D& roomBox = gPortalSet.getRoom(rooms[i])->m_oBoundingBox;
      const float centre = (bvtAxis(roomBox.min, axis) + bvtAxis(roomBox.max, axis)) * 0.5f;
      // A centre equal to the mean goes high. Centres 0, 2 and 10 have mean 4 and split into two
      // low and one high.
      if (centre < bvtAxis(mean, axis))
        low[lowCount++] = rooms[i];
      else
        high[highCount++] = rooms[i];
    }
    // A single listed room cannot fill both sides; it is let through, and the other child stays
    // null.
    if ((lowCount > 0 && highCount > 0) || count == 1) break;
  }
  bool ok = true;
  const int* sides[2] = {low, high};
  const int counts[2] = {lowCount, highCount};
  CBoundingVolumeNode** children[2] = {&child0, &child1};
  for (int side = 0; side < 2 && ok; ++side) {
    if (counts[side] > 1) {
      CBoundingVolumeNode* child = newSetNode();
      if (child == nullptr) {
        ok = failBvt(error, "CBoundingVolumeTree::buildFromRoomListRecursive - Out of memory");
        break;
      }
      *children[side] = child;
      // The child is linked before it is built, so after a failure further down freeSetBVT still
      // reaches and frees it.
      ok = child->buildFromRoomListRecursive(sides[side], counts[side], depth + 1, error);
    } else if (counts[side] == 1) {
      // A lone room gets no set node: its own root is hung in directly. Its nodes all learn the
      // room, since queries from the set root read it at the leaf.
      CRoom* room = gPortalSet.getRoom(sides[side][0]);
      *children[side] = room->m_poTree->getTree();
      setNodeRoom(*children[side], room);
      ++leafCount;
    }
  }
  // The recursion reads these lists, so they are released only after both sides are done or one
  // has failed.
  delete[] low;
  delete[] high;
  return ok;
}
