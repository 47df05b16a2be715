// An actor with a skinned model: queries against the part boxes of its posed model, and
// the tags of its model.
#include "tests/game/actors/TestActors.h"

#include "anim/DeformableModelInstance.h"
#include "collision/CollisionInfo.h"
#include "core/StrList.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/anim/SkinnedModelFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CSkinnedActor : public CTestActor {
 public:
  CDeformableModelInstance* getDFMInstancePtr() override { return &m_oModel; }
  bool collideWithMe(CCollisionInfo& info) override { return collideWithMySkeletalModel(info, m_oModel); }
  CDeformableModelInstance m_oModel;
};

// The figure stands at x = 10 unturned. At home its torso (part 0) spans x -0.2..0.2,
// y 1.5..2.1, z -0.1..0.1 of the body; the arm (part 1) x 0.25..0.35, y 1.2..1.7, z
// -0.05..0.05; the leg (part 2) x -0.1..0.1, y 0..0.5, z -0.1..0.1.
class ActorSkinnedModelCollision : public CSkinnedModelFixture {
 protected:
  void SetUp() override {
    CSkinnedModelFixture::SetUp();
    m_poActor.reset(new CSkinnedActor);
    m_poActor->setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 3, 1)));
    const CVector at(10, 0, 0);
    const CEulerAngles angles(0.0f, 0.0f, 0.0f);
    m_poActor->setPosEulerAngles(&at, &angles);
  }
  void TearDown() override {
    m_poActor.reset();
    CSkinnedModelFixture::TearDown();
  }
  void bind() {
    m_poActor->m_oModel.setModelName("figure.bfm");
    DynamicString error;
    CStrList dependencies;
    ASSERT_TRUE(m_poActor->m_oModel.cache(error, dependencies, false)) << static_cast<const char*>(error);
  }

  std::unique_ptr<CSkinnedActor> m_poActor;
};

TEST_F(ActorSkinnedModelCollision, QueriesHitTheShownPartBoxesOfThePosedModel) {
  bind();
  enum EKind { eRay, eSphere, eMovingSphere };
  const struct {
    const char* szCase;
    EKind eKind;
    CVector vecAt;    // the ray's start, the sphere's centre
    CVector vecMove;  // the ray's end, the sphere's motion
    float fRadius;
    int nHiddenPart;  // -1 none
    bool bHit;
    float fT;
    CVector vecPoint;
    int nPart;
  } cases[] = {
      {"a ray into the torso", eRay, CVector(10, 1.8f, 5), CVector(10, 1.8f, -5), 0, -1, true, 0.49f,
       CVector(10, 1.8f, 0.1f), 0},
      {"a ray into the arm", eRay, CVector(10.3f, 1.5f, 5), CVector(10.3f, 1.5f, -5), 0, -1, true, 0.495f,
       CVector(10.3f, 1.5f, 0.05f), 1},
      {"a ray past the hidden torso", eRay, CVector(10, 1.8f, 5), CVector(10, 1.8f, -5), 0, 0, false, 0, CVector(),
       -1},
      {"a ray between the parts, inside the posed box", eRay, CVector(10, 1, 5), CVector(10, 1, -5), 0, -1, false, 0,
       CVector(), -1},
      {"a sphere reaching the torso", eSphere, CVector(10, 1.8f, 0.5f), CVector(), 1.0f, -1, true, 0.4f,
       CVector(10, 1.8f, 0.1f), 0},
      {"a sphere short of the torso", eSphere, CVector(10, 1.8f, 0.5f), CVector(), 0.3f, -1, false, 0, CVector(), -1},
      {"a moving sphere meeting the torso", eMovingSphere, CVector(10, 1.8f, 2), CVector(0, 0, -4), 0.1f, -1, true,
       0.45f, CVector(10, 1.8f, 0.1f), 0},
      {"a moving sphere past the hidden torso", eMovingSphere, CVector(10, 1.8f, 2), CVector(0, 0, -4), 0.1f, 0, false,
       0, CVector(), -1},
  };
  for (const auto& c : cases) {
    for (int part = 0; part < 3; ++part) m_poActor->m_oModel.setPartStatus(part, part != c.nHiddenPart);
    CCollisionInfo query;
    if (c.eKind == eRay) query.setupRay(c.vecAt, c.vecMove);
    if (c.eKind == eSphere) query.setupSphere(c.vecAt, c.fRadius);
    if (c.eKind == eMovingSphere) query.setupMovingSphere(c.vecAt, c.fRadius, c.vecMove);
    ASSERT_EQ(m_poActor->collideWithMe(query), c.bHit) << c.szCase;
    if (!c.bHit) continue;
    EXPECT_NEAR(query.m_fT, c.fT, 1e-4f) << c.szCase;
    ASSERT_GT(query.getResultCount(), 0) << c.szCase;
    const SCollisionResult& hit = *query.getResult();
    EXPECT_NEAR(hit.m_vecPoint.x, c.vecPoint.x, 1e-3f) << c.szCase << ": the hit comes back in the world";
    EXPECT_NEAR(hit.m_vecPoint.y, c.vecPoint.y, 1e-3f) << c.szCase;
    EXPECT_NEAR(hit.m_vecPoint.z, c.vecPoint.z, 1e-3f) << c.szCase;
    EXPECT_NEAR(hit.m_vecNormal.z, 1.0f, 1e-3f) << c.szCase << ": the torso's and arm's front faces";
    EXPECT_EQ(hit.m_context.m_entity.m_nIndex2, c.nPart) << c.szCase;
  }
  // A posed bone carries its part: the arm moved a unit forward takes the ray's hit.
  for (int part = 0; part < 3; ++part) m_poActor->m_oModel.setPartStatus(part, true);
  m_poActor->m_oModel.setBoneOrgInBodySpace(2, CVector(0.3f, 1.7f, 1.0f));
  CCollisionInfo ray;
  ray.setupRay(CVector(10.3f, 1.5f, 5), CVector(10.3f, 1.5f, -5));
  ASSERT_TRUE(m_poActor->collideWithMe(ray));
  EXPECT_NEAR(ray.getResult()->m_vecPoint.z, 1.05f, 1e-3f);
}

TEST_F(ActorSkinnedModelCollision, WithoutAModelTheBoundsAnswerAndAQueryOffThePosedBoxMisses) {
  // Unbound: the actor's local bounds, which a ray at y = 2.5 crosses.
  CCollisionInfo high;
  high.setupRay(CVector(10, 2.5f, 5), CVector(10, 2.5f, -5));
  EXPECT_TRUE(m_poActor->collideWithMe(high));
  EXPECT_NEAR(high.m_fT, 0.4f, 1e-4f) << "the bounds' face at z = 1";
  // Bound: the same ray passes above the posed box (its top is the torso's, y = 2.1).
  bind();
  CCollisionInfo again;
  again.setupRay(CVector(10, 2.5f, 5), CVector(10, 2.5f, -5));
  EXPECT_FALSE(m_poActor->collideWithMe(again));
}

TEST_F(ActorSkinnedModelCollision, TagsComeFromTheSkinnedModel) {
  CXForm tag;
  EXPECT_FALSE(m_poActor->getTagToBodyMatrix("grip", &tag)) << "no model bound";
  bind();
  ASSERT_TRUE(m_poActor->getTagToBodyMatrix("GRIP", &tag)) << "the model's own tag, no animation playing";
  EXPECT_TRUE(sameVector(tag.extractTrans(), CVector(0.3f, 1.3f, 0), 1e-5f)) << "0.4 below the arm";
  EXPECT_FALSE(m_poActor->getTagToBodyMatrix("muzzle", &tag));
  CXForm world;
  ASSERT_TRUE(m_poActor->getTagToWorldMatrix("grip", &world));
  EXPECT_TRUE(sameVector(world.extractTrans(), CVector(10.3f, 1.3f, 0), 1e-5f)) << "placed with the actor";
}

}  // namespace
