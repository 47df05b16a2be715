// The deflective prop: every hit on it carries the deflecting word 20, shown or hidden,
// and the query's own word is given back for the actors tested after it.
#include "game/props/DeflectiveProp.h"

#include "collision/CollisionInfo.h"
#include "tests/game/props/PropFixture.h"
#include "tools/ModelWriter.h"

namespace {

// A one-foot cube drawn and collided: one render part, one collision part.
Bytes mirrorModel() {
  SModelWriterDesc desc;
  desc.materials.resize(1);
  SRenderPartWriterDesc body;
  body.name = "body";
  body.mesh.box = {{-0.5f, 0, -0.5f, 0.5f, 1, 0.5f}};
  desc.renderParts = {body};
  desc.box = {{-0.5f, 0, -0.5f, 0.5f, 1, 0.5f}};
  SCollisionWriterDesc top;
  top.name = "top_box";
  top.vertices = {{{-0.5f, 1, -0.5f}}, {{0.5f, 1, -0.5f}}, {{0.5f, 1, 0.5f}}, {{-0.5f, 1, 0.5f}}};
  top.triangles = {{{0, 2, 1}}, {{0, 3, 2}}};
  desc.collisionParts.push_back(top);
  return writeModel(desc);
}

class DeflectivePropTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    m_disc.write("models/mirror.smb", mirrorModel());
    CProp::initClass(gActorClassRegistry);
    CDeflectiveProp::initClass(gActorClassRegistry);
  }
  CDeflectiveProp* prop(bool bHidden) {
    CDeflectiveProp* p = static_cast<CDeflectiveProp*>(CDeflectiveProp::create());
    p->setName("Mirror");
    p->m_bHideModel = bHidden;
    p->m_oModelInstance.setModelName("mirror");
    p->m_bUseCollisionParts = true;
    m_poGame->addActorToList(p);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(p->setup(error, warnings)) << static_cast<const char*>(error);
    return p;
  }
};

TEST_F(DeflectivePropTest, EveryHitDeflectsShownOrHidden) {
  for (bool bHidden : {false, true}) {
    SCOPED_TRACE(bHidden ? "hidden" : "shown");
    CDeflectiveProp* p = prop(bHidden);
    EXPECT_EQ((p->getActorFlags() & CActorBase::kFlagListedForRendering) != 0, !bHidden);
    CCollisionInfo shot;
    shot.setupRay(CVector(0, 5, 0), CVector(0, -5, 0));
    shot.m_nPurpose = 5;
    shot.m_context.m_nSurface = 3;
    ASSERT_TRUE(p->collideWithMe(shot)) << "a hidden model still stops queries at its box";
    EXPECT_EQ(shot.getResult()->m_context.m_nSurface, CDeflectiveProp::kDeflectContext);
    EXPECT_EQ(shot.m_context.m_nSurface, 3) << "what the actors after the prop record is left alone";
    CCollisionInfo miss;
    miss.setupRay(CVector(5, 5, 0), CVector(5, -5, 0));
    EXPECT_FALSE(p->collideWithMe(miss));
  }
}

}  // namespace
