// The triangle tree record of a room or a collision mesh; a tree that loads is walked by
// a ray, a moving sphere and a box query.
#include "collision/CollisionInfo.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "world/BoundingVolumeTree.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CInStreamMemory stream(data, static_cast<int>(size));
  CBoundingVolumeTree tree;
  DynamicString error;
  if (!tree.loadBinary(stream, nullptr, error) || tree.isEmpty()) return 0;
  CCollisionInfo ray;
  ray.setupRay(CVector(-50.0f, 3.0f, -40.0f), CVector(50.0f, -3.0f, 40.0f));
  ray.intersectBVT(tree.getTree());
  CCollisionInfo sphere;
  sphere.setupMovingSphere(CVector(0.0f, 20.0f, 0.0f), 1.0f, CVector(1.0f, -40.0f, 2.0f));
  sphere.intersectBVT(tree.getTree());
  const float position[3] = {0.5f, 0.5f, 0.5f}, sides[3] = {2.0f, 2.0f, 2.0f};
  const float rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  SCollisionResult results[12];
  CCollisionInfo box;
  box.setupBoxODE(position, rotation, sides);
  box.setResultList(results, 0, 12);
  box.intersectBVT(tree.getTree());
  CBoundingVolumeNode* leaves[CBoundingVolumeNode::kMaxLeafList];
  tree.getTree()->intersectAABBCreateTriListList(CBoundingBox3D(CVector(-1e6f, -1e6f, -1e6f), CVector(1e6f, 1e6f, 1e6f)),
                                                 leaves);
  return 0;
}
