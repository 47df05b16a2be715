// Bullet's side of a level for the benchmarks that measure ours against it: the level's
// triangles as one static triangle-mesh shape (with its bounding-volume tree) in a Bullet
// world. Include only where Bullet is linked (GAME_BENCH_BULLET).
#pragma once

#include "core/math/Vector.h"

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

inline btVector3 benchBt(const CVector& v) { return btVector3(v.x, v.y, v.z); }

// The triangles (three corners each) as a static object of the world given, which must
// outlive it; it leaves the world when it ends.
class CBenchBulletLevel {
 public:
  CBenchBulletLevel(btCollisionWorld& world, const std::vector<CVector>& corners) : m_world(world) {
    for (size_t i = 0; i + 2 < corners.size(); i += 3)
      m_mesh.addTriangle(benchBt(corners[i]), benchBt(corners[i + 1]), benchBt(corners[i + 2]));
    m_shape.reset(new btBvhTriangleMeshShape(&m_mesh, true));
    m_object.setCollisionShape(m_shape.get());
    m_world.addCollisionObject(&m_object);
    m_world.updateAabbs();
  }
  ~CBenchBulletLevel() { m_world.removeCollisionObject(&m_object); }

 private:
  btCollisionWorld& m_world;
  btTriangleMesh m_mesh;
  std::unique_ptr<btBvhTriangleMeshShape> m_shape;
  btCollisionObject m_object;
};

// A collision world that holds only the level: the peer of the ray and sweep queries.
class CBenchBulletQueryWorld {
 public:
  explicit CBenchBulletQueryWorld(const std::vector<CVector>& corners)
      : m_dispatcher(&m_config), m_world(&m_dispatcher, &m_broadphase, &m_config), m_level(m_world, corners) {}
  btCollisionWorld& world() { return m_world; }

 private:
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher;
  btDbvtBroadphase m_broadphase;
  btCollisionWorld m_world;
  CBenchBulletLevel m_level;
};
