// The blob shadow: its opacity on the ground, at 4 feet and gone at 8; no node when it is
// not placed or has no size; snapping onto a floor below (never more than 0.2 feet above the
// point), and a snap with nothing below hiding it until it is placed again.
#include "game/actors/CircleShadow.h"

#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "render/DisplayList.h"
#include "tests/game/actors/TestActors.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A slab whose top is the plane y = 0 from -50 to 50 on x and z; it answers every query
// with its box.
class CShadowFloor : public CTestActor {
 public:
  bool collideWithMe(CCollisionInfo& info) override { return collideWithMyBoundingBox(info); }
};

struct SShadowNodeView {
  float fSize;
  float fOpacity;
  void* poMaterial;
};

class CircleShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CTestActor::initClass();
    initScratchMemory();
    m_poList.reset(new CDisplayList);
  }
  void TearDown() override {
    m_poList.reset();
    delete m_poFloor;
    killScratchMemory();
  }
  void makeFloor() {
    m_poFloor = new CShadowFloor;
    m_poFloor->setName("Floor");
    m_poFloor->setWorldPosition(kZeroVector);
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(m_poFloor->setupGracefully(error, warnings)) << static_cast<const char*>(error);
    m_poFloor->setActorFlags(m_poFloor->getActorFlags() | CActorBase::kFlagCollides);
    m_poFloor->setBoundingBox(CBoundingBox3D(CVector(-50, -1, -50), CVector(50, 0, 50)));
  }
  // The opacity of the node the shadow adds, or -1 when it adds none.
  float nodeOpacity(CCircleShadow& shadow) {
    m_poList->reset();
    CDisplayListNode* node = shadow.addToDisplayList(*m_poList);
    if (!node) return -1.0f;
    EXPECT_EQ(node->m_nFlags & kNodeTransparent, static_cast<uint32_t>(kNodeTransparent));
    EXPECT_EQ(m_poList->m_nInstanceDepth, 0) << "the placement is popped again";
    const SShadowNodeView* data = static_cast<const SShadowNodeView*>(node->m_pUserData);
    EXPECT_FLOAT_EQ(data->fSize, shadow.m_fSize);
    return data->fOpacity;
  }

  std::unique_ptr<CDisplayList> m_poList;
  CShadowFloor* m_poFloor = nullptr;
};

TEST_F(CircleShadowTest, OpacityFadesOverTheFirstEightFeet) {
  CCircleShadow shadow;
  EXPECT_FLOAT_EQ(nodeOpacity(shadow), -1.0f) << "not placed: no node";
  struct SCase {
    float height;
    float maxOpacity;
    float size;
    float opacity;  // -1: no node
  } const cases[] = {
      {0.0f, 1.0f, 5.0f, 1.0f}, {4.0f, 1.0f, 5.0f, 0.5f},   {8.0f, 1.0f, 5.0f, -1.0f}, {12.0f, 1.0f, 5.0f, -1.0f},
      {-3.0f, 1.0f, 5.0f, 1.0f}, {0.0f, 0.6f, 5.0f, 0.6f}, {6.0f, 0.6f, 5.0f, 0.25f}, {0.0f, 1.0f, 0.0f, -1.0f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.height);
    shadow.m_fMaxOpacity = c.maxOpacity;
    shadow.m_fSize = c.size;
    shadow.setPos(CVector(1, 2, 3), CVector(0, 1, 0), c.height);
    EXPECT_NEAR(nodeOpacity(shadow), c.opacity, 1e-6f);
  }
  // The square lies on the ground: its third axis is the normal.
  shadow.setPos(CVector(1, 2, 3), CVector(0, 1, 0), 0.0f);
  EXPECT_NEAR(shadow.getOrientation().m[1][2], 1.0f, 1e-6f);
}

TEST_F(CircleShadowTest, SnapsOntoTheFloorBelow) {
  makeFloor();
  CCircleShadow shadow;
  struct SCase {
    const char* what;
    CVector point;
    bool bPlaced;
    float y;
    float opacity;  // -1: no node
  } const cases[] = {
      {"half a foot above", CVector(3, 0.5f, 4), true, 0.1f, 0.95f},
      {"half a foot below: at most 0.2 above the point", CVector(3, -0.5f, 4), true, -0.3f, 1.0f},
      {"twenty feet above", CVector(3, 20, 4), true, 0.1f, -1.0f},
      {"nothing within 29 feet", CVector(3, 40, 4), false, 0.0f, -1.0f},
      {"beside the floor", CVector(80, 0.5f, 4), false, 0.0f, -1.0f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    shadow.setPos(CVector(0, 0, 0), CVector(0, 1, 0), 0.0f);
    shadow.snapToGround(c.point);
    ASSERT_EQ(shadow.isPlaced(), c.bPlaced);
    if (!c.bPlaced) {
      EXPECT_FLOAT_EQ(nodeOpacity(shadow), -1.0f);
      continue;
    }
    EXPECT_NEAR(shadow.getPosition().y, c.y, 1e-5f);
    EXPECT_NEAR(shadow.getPosition().x, 3.0f, 1e-5f);
    EXPECT_NEAR(nodeOpacity(shadow), c.opacity, 1e-5f);
  }
  shadow.setPos(CVector(0, 0, 0), CVector(0, 1, 0), 0.0f);
  EXPECT_FLOAT_EQ(nodeOpacity(shadow), 1.0f) << "a later placement shows it again";
}

}  // namespace
