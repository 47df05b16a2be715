// The prop: the shape its collision parts ask for by name, the geoms it builds from them
// (never thinner than 0.18 ft), a model without collision parts, and the geoms following
// the prop.
#include "actors/Prop.h"
#include "actors/Spinner.h"

#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "physics/GeomContainer.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "physics/core/CollisionKernel.h"
#include "render/ModelInstance.h"
#include "tests/render/MaterialFixture.h"
#include "tools/ModelWriter.h"

#include <memory>

namespace {

TEST(PropKinds, CollisionPartNamesPickTheShape) {
  struct Case {
    const char* name;
    EGeomType kind;
  };
  const Case cases[] = {{"lid_sphere", eGeomTypeSphere}, {"LID.Sphere", eGeomTypeSphere},
                        {"pole_CYLINDER", eGeomTypeCylinder}, {"pill.capsule", eGeomTypeCapsule},
                        {"plain", eGeomTypeBox},       {"both_box_sphere", eGeomTypeBox},
                        {"both_sphere_box", eGeomTypeBox}, {"", eGeomTypeBox},
                        {nullptr, eGeomTypeBox}};
  for (const Case& c : cases) EXPECT_EQ(CProp::collisionKindFromName(c.name), c.kind) << (c.name ? c.name : "null");
}

// A model with one render part and collision parts of the given names, each a box of the
// given thickness in y.
SModelWriterDesc propModel(const std::vector<std::string>& names, float thickness) {
  SModelWriterDesc desc;
  desc.materials.resize(1);
  SRenderPartWriterDesc body;
  body.name = "body";
  body.mesh.box = {{-1, 0, -1, 1, 1, 1}};
  desc.renderParts = {body};
  for (const std::string& name : names) {
    SCollisionWriterDesc part;
    part.name = name;
    part.vertices = {{{-1, 0, -1}}, {{1, 0, -1}}, {{1, thickness, 1}}, {{-1, thickness, 1}}};
    part.triangles = {{{0, 1, 2}}, {{0, 2, 3}}};
    desc.collisionParts.push_back(part);
  }
  return desc;
}

class PropTest : public CMaterialFixture {
 protected:
  void SetUp() override {
    CMaterialFixture::SetUp();
    CModelCache::init();
    initScratchMemory();
    gSweepObjects->init();
    gPhysics->init();
  }
  void TearDown() override {
    for (CProp* p : m_props) delete p;
    m_props.clear();
    gPhysics->killSet();
    gPhysics->kill();
    killScratchMemory();
    CModelCache::removeUnused(true);
    CModelCache::kill();
    CMaterialFixture::TearDown();
  }
  // Props live in the heaps, whose addresses script words can hold.
  CProp* prop(const char* model, bool bCollisionParts) {
    CProp* p = new CProp;
    m_props.push_back(p);
    p->setName("prop");
    p->m_oModelInstance.setModelName(model);
    p->m_bUseCollisionParts = bCollisionParts;
    return p;
  }
  std::vector<CProp*> m_props;
};

TEST_F(PropTest, AFlatPartGetsAGeomAtLeastPointEighteenThick) {
  m_disc.write("models/flat.smb", writeModel(propModel({"floor_box"}, 0.05f)));
  CProp* p = prop("flat", true);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(p->setup(error, warnings)) << static_cast<const char*>(error);
  ASSERT_TRUE(p->m_bUseCollisionParts);
  ASSERT_EQ(p->getGeomContainerCount(), 1);
  const CGeomContainer* c = p->getGeomContainer(0);
  ASSERT_NE(c->m_poSingleGeom, nullptr);
  EXPECT_NEAR(c->m_vSingleSize.y, 0.18f, 1e-4f);
  EXPECT_NEAR(c->m_vSingleSize.x, 2.0f, 1e-4f);
  EXPECT_EQ(GeomGetActor(c->m_poSingleGeom), p);
  // Centred on the part: it sits 0.025 ft up, the middle of the thin part.
  EXPECT_NEAR(GeomGetPosition(c->m_poSingleGeom)[1], 0.025f, 1e-4f);
  EXPECT_TRUE(p->getActorFlags() & CActorBase::kFlagCollides);
}

TEST_F(PropTest, GeomsFollowThePropAndItsEnableState) {
  m_disc.write("models/two.smb", writeModel(propModel({"a_box", "b_sphere"}, 1.0f)));
  CProp* p = prop("two", true);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(p->setup(error, warnings)) << static_cast<const char*>(error);
  ASSERT_EQ(p->getGeomContainerCount(), 2);
  EXPECT_EQ(GeomGetClass(p->getGeomContainer(1)->m_poSingleGeom), dSphereClass);
  const CVector to(10, 0, -3);
  p->warpTo(to, p->getOrientationMatrix());
  EXPECT_NEAR(GeomGetPosition(p->getGeomContainer(0)->m_poSingleGeom)[0], 10.0f, 1e-4f);
  EXPECT_EQ(p->m_vecPreviousPos, CVector(0, 0, 0));
  p->onEnabled(false);
  EXPECT_FALSE(GeomIsEnabled(p->getGeomContainer(0)->m_poSingleGeom));
  p->onEnabled(true);
  EXPECT_TRUE(GeomIsEnabled(p->getGeomContainer(1)->m_poSingleGeom));
}

TEST_F(PropTest, AModelWithoutCollisionPartsTurnsTheFlagOffAndStillSetsUp) {
  m_disc.write("models/bare.smb", writeModel(propModel({}, 1.0f)));
  CProp* p = prop("bare", true);
  DynamicString error;
  CStrList warnings;
  EXPECT_TRUE(p->setup(error, warnings));
  EXPECT_FALSE(p->m_bUseCollisionParts);
  EXPECT_EQ(p->getGeomContainerCount(), 0);
  EXPECT_STREQ(static_cast<const char*>(error),
               "Model 'bare' does not have any collision parts. Turn off 'Use Collision Parts' flag.");
}

// A spinner's hits carry its ground type, through its box and through its model's
// collision part alike; a spinner without collision answers only box queries (7).
using SpinnerModelTest = PropTest;

TEST_F(SpinnerModelTest, HitsOnASpinnerCarryItsGroundType) {
  m_disc.write("models/fan.smb", writeModel(propModel({"blade"}, 1.0f)));
  struct SCase {
    int collisionType;
    int purpose;
    bool hit;
  };
  const SCase cases[] = {
      {CSpinner::eCollisionNone, 0, false}, {CSpinner::eCollisionNone, 7, true},
      {CSpinner::eCollisionBox, 0, true},   {CSpinner::eCollisionBox, 5, true},
      {CSpinner::eCollisionMesh, 5, true},  {CSpinner::eCollisionMesh, 2, true},
      {CSpinner::eCollisionMesh, 4, true},  {CSpinner::eCollisionMesh, 1, true},
  };
  for (const SCase& c : cases) {
    // In the heaps, whose addresses script words can hold.
    std::unique_ptr<CSpinner> owner(new CSpinner);
    CSpinner& spinner = *owner;
    spinner.setName("fan");
    spinner.m_oModelInstance.setModelName("fan");
    spinner.m_nCollisionType = c.collisionType;
    spinner.m_nGroundType = 9;
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(spinner.setup(error, warnings)) << static_cast<const char*>(error);
    if (c.collisionType == CSpinner::eCollisionMesh) {
      ASSERT_EQ(spinner.m_nCollisionPart, 1);
    }
    CCollisionInfo ray;
    ray.setDefaults();
    // From below: the part's triangles face down.
    ray.setupRay(CVector(0, -5, 0), CVector(0, 5, 0));
    ray.m_nPurpose = c.purpose;
    ASSERT_EQ(spinner.collideWithMe(ray), c.hit) << c.collisionType << " " << c.purpose;
    if (c.hit) {
      EXPECT_EQ(ray.getResult()->m_context.m_nSurface, 9) << c.collisionType << " " << c.purpose;
    }
    EXPECT_EQ(ray.m_context.m_nSurface, 0) << "the query's own ground type is left as it was";
  }
}

}  // namespace
