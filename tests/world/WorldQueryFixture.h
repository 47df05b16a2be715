// A set for the world and damage queries: a grid of box rooms, each with a triangle tree
// of seeded triangles inside its cell, and box actors filed in the partition, with the
// brute-force answer over every room and actor to compare the walks with.
#pragma once

#include "collision/CollisionInfo.h"
#include "game/actors/Actor.h"
#include "game/flow/DamageInfo.h"
#include "tests/world/SetLoadFixture.h"
#include "tests/world/WorldQueryTri.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/BoundingVolumeTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

// A box actor: answers a query with the query's own box test, and notes its calls.
class CWorldBoxActor : public CActor {
 public:
  bool collideWithMe(CCollisionInfo& info) override {
    ++m_nAsked;
    m_poContextActor = info.m_context.m_entity.m_poActor;
    CBoundingBox3D box = getBoundingBox();
    box.min = box.min + getWorldPosition();
    box.max = box.max + getWorldPosition();
    return info.intersectBox(box);
  }
  bool getHurt(SDamageInfo& damage) override {
    ++m_nHurt;
    m_fLastStrength = damage.strength;
    m_nLastAttackId = damage.attackId;
    damage.damageTaken = m_bTakesHit;
    return m_bHurtAnswer;
  }
  void setCreateStatus(uint32_t status) { m_nCreateStatus = status; }
  int m_nAsked = 0;
  int m_nHurt = 0;
  float m_fLastStrength = 0.0f;
  int32_t m_nLastAttackId = 0;
  bool m_bHurtAnswer = true;
  bool m_bTakesHit = true;  // the hit changes it; false: it is only touched
  CActor* m_poContextActor = nullptr;
};

inline float worldQueryDraw(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

inline CVector worldQueryPoint(std::mt19937& rng, float lo, float hi) {
  const float x = worldQueryDraw(rng, lo, hi);
  const float y = worldQueryDraw(rng, lo, hi);
  const float z = worldQueryDraw(rng, lo, hi);
  return CVector(x, y, z);
}

class WorldQuerySet : public ::testing::Test {
 public:
  static constexpr int kCells = 3;
  static constexpr float kCellSize = 10.0f;

 protected:

  // The grid with trisPerRoom seeded triangles in each cell (none: rooms without trees),
  // every leaf's box its room's box.
  static SSetFixtureDesc describeWorld(int trisPerRoom, uint32_t seed) {
    SSetFixtureDesc desc = describeSetGrid(kCells, kCellSize);
    std::mt19937 rng(seed);
    for (SSetRoomDesc& room : desc.rooms) {
      SSetCollisionPartDesc part;
      part.name = "part";
      room.collisionParts.push_back(part);
      if (trisPerRoom <= 0) continue;
      SBvtTreeDesc tree;
      const CVector lo(room.box[0] + 0.1f, room.box[1] + 0.1f, room.box[2] + 0.1f);
      for (int i = 0; i < trisPerRoom; ++i) {
        const CVector a = worldQueryPoint(rng, 0.0f, kCellSize - 0.2f) + lo;
        const CVector b = worldQueryPoint(rng, 0.0f, kCellSize - 0.2f) + lo;
        const CVector c = worldQueryPoint(rng, 0.0f, kCellSize - 0.2f) + lo;
        tree.tris.push_back(worldQueryTri(a, b, c));
      }
      room.tree = writeBoundingVolumeTree(tree);
    }
    fitLeafBoxes(desc);
    return desc;
  }
  static void fitLeafBoxes(SSetFixtureDesc& desc) {
    for (SSetBspNodeDesc& node : desc.bsp.nodes)
      if (node.room >= 0) node.box = desc.rooms[node.room].box;
  }

  void load(const SSetFixtureDesc& desc) {
    DynamicString error;
    ASSERT_TRUE(loadSetFixture(*m_set, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    for (auto& actor : m_actors) m_set->removeActorFromBsp(actor.get());
    m_set->unloadRooms();
  }
  // A box actor of half size h at the centre, filed in the set.
  CWorldBoxActor* addActor(const CVector& centre, float h, bool collides = true) {
    m_actors.emplace_back(new CWorldBoxActor);
    CWorldBoxActor* actor = m_actors.back().get();
    actor->setBoundingBox(CBoundingBox3D(CVector(-h, -h, -h), CVector(h, h, h)));
    const CEulerAngles angles(0.0f, 0.0f, 0.0f);
    actor->setPosEulerAngles(&centre, &angles);
    if (collides) actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagCollides);
    m_set->putActorIntoBsp(actor);
    return actor;
  }
  // Seeded actors wholly inside the grid; one in four may not be hit.
  void addSeededActors(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i) {
      const float h = worldQueryDraw(rng, 0.3f, 2.0f);
      const CVector centre = worldQueryPoint(rng, 2.5f, kCells * kCellSize - 2.5f);
      addActor(centre, h, i % 4 != 3);
    }
  }

  // The query against every room's tree and every actor that may be hit, in any order:
  // what the walks must agree with.
  bool bruteForce(CCollisionInfo& q) {
    bool hit = false;
    if (!q.m_bActorsOnly) {
      for (int r = 0; r < m_set->getRoomCount(); ++r) {
        const CBoundingVolumeTree* tree = m_set->getRoom(r)->m_poTree;
        if (tree == nullptr || tree->isEmpty()) continue;
        bvt_setRoomPartFlagsToIgnore(CPortalSet::roomPartFlagsToIgnore(q));
        q.m_context.m_entity.m_nIndex1 = r;
        hit = q.intersectBVT(tree->getTree()) || hit;
        q.m_context.m_entity.m_nIndex1 = -1;
      }
    }
    if (q.areAllActorsIgnored() || q.m_nPurpose == 3) return hit;
    for (auto& actor : m_actors) {
      if (!(actor->getActorFlags() & CActorBase::kFlagCollides) || q.isActorIgnored(actor.get())) continue;
      q.m_context.m_entity.m_poActor = actor.get();
      hit = actor->collideWithMe(q) || hit;
      q.m_context.m_entity.m_poActor = nullptr;
    }
    return hit;
  }

  std::unique_ptr<CPortalSet> m_set = std::unique_ptr<CPortalSet>(new CPortalSet);
  std::vector<std::unique_ptr<CWorldBoxActor>> m_actors;
};
