// A tree of axis-aligned boxes whose leaves hold small packed triangle lists: the collision
// geometry of a room or of a model's collision mesh, built offline and read from the file.
//
// The least form that model loading needs: the record is read, checked and kept; the
// queries that walk it come with the collision geometry.
#pragma once

#include "core/math/BoundingBox3D.h"

#include <cstdint>

class CInStream;
class CRoom;

struct CBoundingVolumeLeaf {
  static constexpr int kMaxVertices = 32;
  static constexpr int kMaxFaces = 16;
  int16_t vertexCount;
  int16_t faceCount;
  CVector vertices[kMaxVertices];
  uint32_t faces[kMaxFaces];  // corner indices in bits 0-4, 5-9, 10-14
};

struct CBoundingVolumeNode {
  CBoundingVolumeNode* child0 = nullptr;
  CBoundingVolumeNode* child1 = nullptr;  // interior nodes
  CBoundingVolumeLeaf* leaf = nullptr;    // leaves
  CRoom* room = nullptr;
  CBoundingBox3D box;

  ~CBoundingVolumeNode();
  bool isLeaf() const { return leaf != nullptr; }
};

class CBoundingVolumeTree {
 public:
  static constexpr int kVersion = 4;
  static constexpr int kMaxDepth = 64;

  CBoundingVolumeTree() {}
  ~CBoundingVolumeTree() { freeMemory(); }
  CBoundingVolumeTree(const CBoundingVolumeTree&) = delete;
  CBoundingVolumeTree& operator=(const CBoundingVolumeTree&) = delete;

  // One tree record. A wrong version, counts that disagree with the nodes read, leaves of
  // too many vertices or faces, faces naming missing vertices, a tree deeper than
  // kMaxDepth and a record that ends early stop the program.
  void loadBinary(CInStream& stream, CRoom* room);
  void freeMemory();
  bool isEmpty() const { return m_poRoot == nullptr; }
  const CBoundingVolumeNode* getTree() const { return m_poRoot; }
  int getLeafCount() const { return m_nLeafCount; }
  // 8 for the tree, 36 per node and 20 + 12 V + 4 F per leaf, as the file counts it.
  int getMemoryUsage() const { return 8 + m_nStoredBytes; }

 private:
  CBoundingVolumeNode* m_poRoot = nullptr;
  int m_nLeafCount = 0;
  int m_nStoredBytes = 0;
};
