#include "world/BoundingVolumeTree.h"

#include "core/Fatal.h"
#include "io/FixBytes.h"

#include <new>

namespace {

struct SBVTReadState {
  CInStream* stream;
  int64_t bytes;
  int leaves;
};

template <typename T>
void readTreeValue(CInStream& stream, T* value) {
  if (!readBinary(stream, value)) GTFO("CBoundingVolumeTree::loadBinary - Unexpected end of file");
}

CBoundingVolumeNode* readTreeNode(SBVTReadState& state, int depth) {
  if (depth > CBoundingVolumeTree::kMaxDepth) GTFO("CBoundingVolumeTree::loadBinary - Tree too deep");
  CBoundingVolumeNode* node = new (std::nothrow) CBoundingVolumeNode;
  if (node == nullptr) GTFO("CBoundingVolumeTree::loadBinary - Out of memory");
  state.bytes += 36;
  float corners[6];
  for (float& value : corners) readTreeValue(*state.stream, &value);
  node->box = CBoundingBox3D(CVector(corners[0], corners[1], corners[2]), CVector(corners[3], corners[4], corners[5]));
  int interior = 0;
  readTreeValue(*state.stream, &interior);
  if (interior != 0) {
    node->child0 = readTreeNode(state, depth + 1);
    node->child1 = readTreeNode(state, depth + 1);
    return node;
  }
  CBoundingVolumeLeaf* leaf = new (std::nothrow) CBoundingVolumeLeaf;
  if (leaf == nullptr) GTFO("CBoundingVolumeTree::loadBinary - Out of memory");
  node->leaf = leaf;
  readTreeValue(*state.stream, &leaf->vertexCount);
  readTreeValue(*state.stream, &leaf->faceCount);
  if (leaf->vertexCount < 0 || leaf->vertexCount > CBoundingVolumeLeaf::kMaxVertices || leaf->faceCount < 0 ||
      leaf->faceCount > CBoundingVolumeLeaf::kMaxFaces)
    GTFO("CBoundingVolumeTree::loadBinary - Invalid count");
  for (int v = 0; v < leaf->vertexCount; ++v) {
    float xyz[3];
    for (float& value : xyz) readTreeValue(*state.stream, &value);
    leaf->vertices[v] = CVector(xyz[0], xyz[1], xyz[2]);
  }
  for (int f = 0; f < leaf->faceCount; ++f) {
    readTreeValue(*state.stream, &leaf->faces[f]);
    for (int corner = 0; corner < 3; ++corner)
      if (static_cast<int>((leaf->faces[f] >> (5 * corner)) & 31) >= leaf->vertexCount)
        GTFO("CBoundingVolumeTree::loadBinary - Face names a missing vertex");
  }
  state.bytes += 20 + 12 * leaf->vertexCount + 4 * leaf->faceCount;
  ++state.leaves;
  return node;
}

void setTreeRoom(CBoundingVolumeNode* node, CRoom* room) {
  for (; node != nullptr; node = node->child1) {
    node->room = room;
    setTreeRoom(node->child0, room);
  }
}

}  // namespace

CBoundingVolumeNode::~CBoundingVolumeNode() {
  delete child0;
  delete child1;
  delete leaf;
}

void CBoundingVolumeTree::freeMemory() {
  delete m_poRoot;
  m_poRoot = nullptr;
  m_nLeafCount = 0;
  m_nStoredBytes = 0;
}

void CBoundingVolumeTree::loadBinary(CInStream& stream, CRoom* room) {
  freeMemory();
  int version = 0;
  readTreeValue(stream, &version);
  if (version != kVersion) GTFO("CBoundingVolumeTree::loadBinary - Version mismatch");
  int memorySize = 0;
  readTreeValue(stream, &memorySize);
  if (memorySize == 0) return;
  int leafCount = 0;
  readTreeValue(stream, &leafCount);
  if (leafCount < 0 || memorySize < 0) GTFO("CBoundingVolumeTree::loadBinary - Invalid count");
  SBVTReadState state = {&stream, 0, 0};
  m_poRoot = readTreeNode(state, 0);
  if (state.bytes != memorySize || state.leaves != leafCount)
    GTFO("CBoundingVolumeTree::loadBinary - Memory mismatch");
  m_nLeafCount = leafCount;
  m_nStoredBytes = memorySize;
  setTreeRoom(m_poRoot, room);
}
