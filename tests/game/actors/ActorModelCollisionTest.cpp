// An actor with a static model: queries against the model's collision parts, the tags of
// its model and its debug box.
#include "tests/game/actors/TestActors.h"

#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "render/DisplayList.h"
#include "render/DisplayListPrim.h"
#include "render/Model.h"
#include "render/ModelInstance.h"
#include "tests/render/MaterialFixture.h"
#include "tools/ModelWriter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Writes a small model with one level collision triangle, loads it through the model cache and
// checks what an actor standing at (10, 0, 0) makes of it. The fixture owns both the model
// instance and the actor; the actor merely borrows the instance, and a test hands it over when it
// wants the model in play. Queries are given in world space, so the hits also show that the model
// is placed with the actor.
class CModelActor : public CTestActor {
 public:
  CModelInstance* getModelInstancePtr() override { return m_poInstance; }
  bool collideWithMe(CCollisionInfo& info) override {
    // Without an instance the actor reports a miss and never dereferences the pointer.
    return m_poInstance != nullptr && collideWithMyModelCollisionMeshes(info, *m_poInstance);
  }
  CModelInstance* m_poInstance = nullptr;
};

// A floor triangle in the plane y = 0 as the collision part, a tag, one plain render part.
SModelWriterDesc describeFloorModel() {
  SModelWriterDesc desc;
  SModelMaterialRef wall;
  wall.name = "wall";
  desc.materials.push_back(wall);
  SCollisionWriterDesc floor;
  floor.name = "floor";
  // Around the origin the triangle is wide enough to be struck: at z = 0 it spans x from -1 to 1.
  floor.vertices = {{{-2, 0, -2}}, {{2, 0, -2}}, {{0, 0, 2}}};
  // In the order 0, 2, 1 the right-hand normal points up, towards a ray coming down.
  floor.triangles = {{{0, 2, 1}}};
  desc.collisionParts.push_back(floor);
  desc.tagParts = {"Muzzle"};
  SRenderPartWriterDesc body;
  body.name = "body";
  body.mesh.box = {{-2, 0, -2, 2, 1, 2}};
  desc.renderParts = {body};
  desc.box = {{-2, 0, -2, 2, 1, 2}};
  return desc;
}

class ActorModelCollision : public CMaterialFixture {
 protected:
  void SetUp() override {
    CMaterialFixture::SetUp();
    initScratchMemory();
    CModelCache::init();
    writeMaterialFile("wall", SMaterialWriterDesc());
    m_disc.write("models/floor.smb", writeModel(describeFloorModel()));
    m_poInstance.reset(new CModelInstance);
    m_poInstance->setModelName("floor");
    DynamicString error;
    CStrList warnings;
    // The material and model files have to be written before this call, which loads the model by
    // name.
    ASSERT_TRUE(m_poInstance->cache(error, warnings, false)) << static_cast<const char*>(error);
    m_poActor.reset(new CModelActor);
    m_poActor->setBoundingBox(CBoundingBox3D(CVector(-2, -1, -2), CVector(2, 1, 2)));
    const CVector at(10, 0, 0);
    const CEulerAngles angles(0.0f, 0.0f, 0.0f);
    m_poActor->setPosEulerAngles(&at, &angles);
  }
  void TearDown() override {
    // The actor goes before the instance it borrows, and the instance before the model cache that
    // served it.
    m_poActor.reset();
    m_poInstance.reset();
    CModelCache::kill();
    killScratchMemory();
    CMaterialFixture::TearDown();
  }
  // A ray straight down through the point, from 5 feet above to 5 feet below.
  static CCollisionInfo rayDownAt(float x, float z) {
    CCollisionInfo query;
    // The ray is 10 feet long and centred on y = 0, so the floor is met at a fraction of 0.5.
    query.setupRay(CVector(x, 5, z), CVector(x, -5, z));
    return query;
  }

  std::unique_ptr<CModelInstance> m_poInstance;
  std::unique_ptr<CModelActor> m_poActor;
};

TEST_F(ActorModelCollision, QueriesHitTheShownCollisionPartsWhereTheActorStands) {
  m_poActor->m_poInstance = m_poInstance.get();
  // Part numbers run through the render parts first, so their count is the number of the first
  // collision part, here 1.
  const int floorPart = m_poInstance->getModelPtr()->getRenderPartCount();
  const struct {
    const char* szCase;
    float x, z;
    bool bShown;
    bool bHit;
  } cases[] = {
      {"through the floor where the actor stands", 10.0f, 0.0f, true, true},
      {"where the model would be unplaced", 0.0f, 0.0f, true, false},
      {"the part switched off", 10.0f, 0.0f, false, false},
  };
  for (const auto& c : cases) {
    m_poInstance->setPartStatus(floorPart, c.bShown);
    CCollisionInfo query = rayDownAt(c.x, c.z);
    EXPECT_EQ(m_poActor->collideWithMe(query), c.bHit) << c.szCase;
    if (c.bHit) {
      EXPECT_NEAR(query.m_fT, 0.5f, 1e-5f) << c.szCase;
      ASSERT_GT(query.getResultCount(), 0) << c.szCase;
      // In the model's own space this point has x = 0; the actor's position makes it 10.
      EXPECT_NEAR(query.getResult()->m_vecPoint.x, 10.0f, 1e-4f) << "the hit comes back in the world";
    }
  }
  // A query that misses the actor's bounds is rejected before any mesh work.
  m_poInstance->setPartStatus(floorPart, true);
  // The bounds move to x 15 to 16 in the world while the mesh stays put. The same ray struck the
  // triangle in the first row, so only the bounds check can make it miss.
  m_poActor->setBoundingBox(CBoundingBox3D(CVector(5, 5, 5), CVector(6, 6, 6)));
  CCollisionInfo outside = rayDownAt(10.0f, 0.0f);
  EXPECT_FALSE(m_poActor->collideWithMe(outside));
}

TEST_F(ActorModelCollision, TagsComeFromTheModelInstance) {
  CXForm tag;
  EXPECT_FALSE(m_poActor->getTagToBodyMatrix("Muzzle", &tag)) << "without a model instance";
  m_poActor->m_poInstance = m_poInstance.get();
  // Tag names are matched without regard to case: the model calls it "Muzzle".
  EXPECT_TRUE(m_poActor->getTagToBodyMatrix("muzzle", &tag));
  EXPECT_FALSE(m_poActor->getTagToBodyMatrix("barrel", &tag));
  CXForm world;
  ASSERT_TRUE(m_poActor->getTagToWorldMatrix("Muzzle", &world));
  EXPECT_FLOAT_EQ(world.extractTrans().x, 10.0f) << "the tag placed with the actor";
}

TEST_F(ActorModelCollision, TheDebugBoxIsTheLocalBoundsWhereTheActorStands) {
  CDisplayList list;
  m_poActor->addMyBoxToDisplayList(list, 0x80FF0000u);
  ASSERT_EQ(list.m_nNodeCount, 1);
  const auto* box = static_cast<const CDisplayListPrim_BoxSolid3D*>(list.m_aoNodes[0].m_pUserData);
  EXPECT_EQ(box->m_nKind, kDisplayPrimBoxSolid3D);
  EXPECT_EQ(box->m_nColor, 0x80FF0000u);
  // The position travels apart from the box, whose far side stays at the local 2 and is not
  // shifted to 12.
  EXPECT_EQ(box->m_vPosition.x, 10.0f);
  EXPECT_EQ(box->m_oBox.max.x, 2.0f);
}

}  // namespace
