/*
 * Builds a bounding volume tree from a list of triangles and writes it as bytes, splitting the
 * triangles in half until a group fits in a leaf. walkBvtBuild makes the tree as it goes, without
 * storing nodes, and hands each node to a visitor before its children. It runs twice for a file,
 * once to measure and once to write, because the memory size and leaf count come before the nodes.
 */
#include "tools/BoundingVolumeTreeWriter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

typedef std::array<float, 3> SBvtPoint;

struct SBvtLeafOut {
  std::vector<SBvtPoint> vertices;
  std::vector<uint32_t> faces;
};

// Vertices shared within the leaf: equal corners take one slot.
SBvtLeafOut makeBvtLeaf(const std::vector<const SBvtTriDesc*>& tris) {
  SBvtLeafOut leaf;
  for (const SBvtTriDesc* tri : tris) {
    int index[3];
    for (int c = 0; c < 3; ++c) {
      SBvtPoint p = {tri->corners[c][0], tri->corners[c][1], tri->corners[c][2]};
      // Corners are matched by exact float equality, so nearly equal ones take separate slots.
      auto found = std::find(leaf.vertices.begin(), leaf.vertices.end(), p);
      index[c] = static_cast<int>(found - leaf.vertices.begin());
      if (found == leaf.vertices.end()) leaf.vertices.push_back(p);
    }
    leaf.faces.push_back(bvtFaceWord(index[0], index[1], index[2], tri->flags, tri->part));
  }
  return leaf;
}

float bvtCentre(const SBvtTriDesc* tri, int axis) {
  return (tri->corners[0][axis] + tri->corners[1][axis] + tri->corners[2][axis]) / 3.0f;
}

// Visits the tree the builder makes: the node's triangles, and whether it is a leaf.
template <typename Visit>
void walkBvtBuild(std::vector<const SBvtTriDesc*> tris, int maxFaces, Visit& visit) {
  SBvtLeafOut leaf = makeBvtLeaf(tris);
  // A single triangle is a leaf whatever maxFaces says, which ends the recursion. The limit of 32
  // vertices comes from the 5-bit corner indices of a face word.
  if (tris.size() <= 1 || (static_cast<int>(leaf.faces.size()) <= maxFaces && leaf.vertices.size() <= 32)) {
    visit(tris, &leaf);
    return;
  }
  visit(tris, nullptr);
  float lo[3], hi[3];
  for (int axis = 0; axis < 3; ++axis) {
    lo[axis] = hi[axis] = bvtCentre(tris[0], axis);
    for (const SBvtTriDesc* tri : tris) {
      lo[axis] = std::min(lo[axis], bvtCentre(tri, axis));
      hi[axis] = std::max(hi[axis], bvtCentre(tri, axis));
    }
  }
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
  // A stable sort keeps triangles with equal centres in their given order, so the tree doesn't
  // depend on how the library sorts.
  std::stable_sort(tris.begin(), tris.end(), [axis](const SBvtTriDesc* a, const SBvtTriDesc* b) {
    return bvtCentre(a, axis) < bvtCentre(b, axis);
  });
  // With two or more triangles here, neither half is empty: five split into two and three.
  const size_t half = tris.size() / 2;
  walkBvtBuild(std::vector<const SBvtTriDesc*>(tris.begin(), tris.begin() + half), maxFaces, visit);
  walkBvtBuild(std::vector<const SBvtTriDesc*>(tris.begin() + half, tris.end()), maxFaces, visit);
}

std::vector<const SBvtTriDesc*> bvtTriPointers(const SBvtTreeDesc& desc) {
  std::vector<const SBvtTriDesc*> tris;
  for (const SBvtTriDesc& tri : desc.tris) tris.push_back(&tri);
  return tris;
}

}  // namespace

// Corners 1, 2, 3 with no flags and part 1 give 1 + 64 + 3072 + 2097152, or 0x200C41. Wider values
// are masked so that they can't spill into a neighbour's bits.
uint32_t bvtFaceWord(int c0, int c1, int c2, uint32_t flags, int part) {
  return static_cast<uint32_t>(c0 & 31) | static_cast<uint32_t>(c1 & 31) << 5 | static_cast<uint32_t>(c2 & 31) << 10 |
         (flags & 0x3Fu) << 15 | static_cast<uint32_t>(part & 0x7FF) << 21;
}

void measureBoundingVolumeTree(const SBvtTreeDesc& desc, int* memorySize, int* leafCount) {
  int bytes = 0, leaves = 0;
  auto visit = [&](const std::vector<const SBvtTriDesc*>&, const SBvtLeafOut* leaf) {
    // These are sizes in memory, not in the file, where a node's box and mark take 28 bytes. One
    // triangle with three distinct corners counts 36 + 20 + 36 + 4 = 96.
    bytes += 36;
    if (leaf == nullptr) return;
    bytes += 20 + 12 * static_cast<int>(leaf->vertices.size()) + 4 * static_cast<int>(leaf->faces.size());
    ++leaves;
  };
  if (!desc.tris.empty()) walkBvtBuild(bvtTriPointers(desc), desc.maxFacesPerLeaf, visit);
  *memorySize = bytes;
  *leafCount = leaves;
}

Bytes writeBoundingVolumeTree(const SBvtTreeDesc& desc) {
  CBinaryWriter out;
  out.put32(4);
  int memorySize = 0, leafCount = 0;
  measureBoundingVolumeTree(desc, &memorySize, &leafCount);
  out.put32(static_cast<uint32_t>(desc.memorySizeOverride >= 0 ? desc.memorySizeOverride : memorySize));
  // An empty tree is just the first word and a zero size, with no leaf count.
  if (desc.tris.empty() && desc.memorySizeOverride < 0) return out.bytes();
  out.put32(static_cast<uint32_t>(desc.leafCountOverride >= 0 ? desc.leafCountOverride : leafCount));
  auto visit = [&](const std::vector<const SBvtTriDesc*>& tris, const SBvtLeafOut* leaf) {
    float lo[3], hi[3];
    for (int axis = 0; axis < 3; ++axis) {
      lo[axis] = hi[axis] = tris[0]->corners[0][axis];
      for (const SBvtTriDesc* tri : tris)
        for (int c = 0; c < 3; ++c) {
          lo[axis] = std::min(lo[axis], tri->corners[c][axis]);
          hi[axis] = std::max(hi[axis], tri->corners[c][axis]);
        }
    }
    for (float value : lo) out.putFloat(value);
    for (float value : hi) out.putFloat(value);
    // 1 marks a split node, whose two subtrees follow, and 0 a leaf, whose vertices and faces come
    // next.
    out.put32(leaf == nullptr ? 1u : 0u);
    if (leaf == nullptr) return;
    out.put16(static_cast<uint16_t>(leaf->vertices.size()));
    out.put16(static_cast<uint16_t>(leaf->faces.size()));
    for (const SBvtPoint& p : leaf->vertices)
      for (float value : p) out.putFloat(value);
    for (uint32_t face : leaf->faces) out.put32(face);
  };
  if (!desc.tris.empty()) walkBvtBuild(bvtTriPointers(desc), desc.maxFacesPerLeaf, visit);
  return out.bytes();
}
