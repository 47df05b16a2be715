// A level of triangles for the physics tests: floor tiles and walls made into one triangle
// tree and set as the room trees' root while the fixture lives.
#pragma once

#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/BoundingVolumeTree.h"

#include <gtest/gtest.h>

class CPhysicsTestLevel {
 public:
  ~CPhysicsTestLevel() { CBoundingVolumeNode::root = nullptr; }

  void tri(float ax, float ay, float az, float bx, float by, float bz, float cx, float cy, float cz) {
    SBvtTriDesc t;
    const float c[3][3] = {{ax, ay, az}, {bx, by, bz}, {cx, cy, cz}};
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) t.corners[k][a] = c[k][a];
    m_desc.tris.push_back(t);
  }
  // Square tiles of the given size at height y facing up, n by n from (x0, z0).
  void floor(float x0, float z0, float y, float size, int n) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const float x = x0 + size * i, z = z0 + size * j;
        tri(x, y, z, x, y, z + size, x + size, y, z);
        tri(x + size, y, z, x, y, z + size, x + size, y, z + size);
      }
    }
  }
  // The plane x = x0 over y0 to y1 and z0 to z1, facing -x.
  void wallFacingMinusX(float x0, float y0, float y1, float z0, float z1) {
    tri(x0, y0, z0, x0, y0, z1, x0, y1, z0);
    tri(x0, y1, z0, x0, y0, z1, x0, y1, z1);
  }
  void load() {
    const Bytes bytes = writeBoundingVolumeTree(m_desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    FastString error;
    ASSERT_TRUE(m_tree.loadBinary(stream, nullptr, error)) << static_cast<const char*>(error);
    CBoundingVolumeNode::root = m_tree.getTree();
  }

  SBvtTreeDesc m_desc;
  CBoundingVolumeTree m_tree;
};
