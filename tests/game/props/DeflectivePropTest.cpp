// The deflective prop: every hit on it carries the deflecting word 20, shown or hidden,
// and the query's own word is given back for the actors tested after it.
#include "game/props/DeflectiveProp.h"

#include "collision/CollisionInfo.h"
#include "game/weapons/ShotBase.h"
#include "tests/game/props/PropFixture.h"
#include "tools/ModelWriter.h"

#include <algorithm>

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

// A pane six feet wide and tall and a fifth of a foot thick, collided as one box part the
// way the disc's models describe their collision.
Bytes paneModel() {
  SModelWriterDesc desc;
  desc.materials.resize(1);
  SRenderPartWriterDesc glass;
  glass.name = "glass";
  glass.mesh.box = {{-3, 0, -0.1f, 3, 6, 0.1f}};
  desc.renderParts = {glass};
  desc.box = glass.mesh.box;
  desc.collisionParts.push_back(describeCollisionBox("pane", glass.mesh.box));
  return writeModel(desc);
}

class DeflectivePropTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    m_disc.write("models/mirror.smb", mirrorModel());
    m_disc.write("models/pane.smb", paneModel());
    CProp::initClass(gActorClassRegistry);
    CDeflectiveProp::initClass(gActorClassRegistry);
  }
  CDeflectiveProp* prop(bool bHidden, const char* model = "mirror", bool bCollisionParts = true) {
    CDeflectiveProp* p = static_cast<CDeflectiveProp*>(CDeflectiveProp::create());
    p->setName("Mirror");
    p->m_bHideModel = bHidden;
    p->m_oModelInstance.setModelName(model);
    p->m_bUseCollisionParts = bCollisionParts;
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

// A shot fired at a pane standing across its way meets the pane, whether the model shows
// or not (hidden, at its box even without collision parts of its own), and turns back off
// its near face at the speed it came: it neither passes into the pane nor hits its far face
// from inside.
TEST_F(DeflectivePropTest, AShotFiredAtThePaneIsTurnedBack) {
  struct SRow {
    const char* szName;
    bool bHidden;
    bool bCollisionParts;
  };
  const SRow rows[] = {{"shown", false, true}, {"hidden", true, true}, {"hidden, its box only", true, false}};
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.szName);
    CDeflectiveProp* pane = prop(row.bHidden, "pane", row.bCollisionParts);
    const CVector at(0, 0, 10);
    const CEulerAngles level(0, 0, 0);
    pane->setPosEulerAngles(&at, &level);
    m_poGame->enableActor(pane, true);
    pane->insertIntoBsp();
    SShotInfo info;
    info.xfMuzzle.setupTranslate(CVector(0, 3, 0));
    info.vecDirection = CVector(0, 0, 1);
    info.fSpeed = 60.0f;
    info.nMaxReflections = 1;
    DynamicString error;
    CStrList warnings;
    CShotBase* shot = CShotBase::poCreate(error, warnings, "CShotBase", info);
    ASSERT_NE(shot, nullptr) << static_cast<const char*>(error);
    float nearest = 100.0f;
    for (int frame = 0; frame < 12 && shot->isEnabled(); ++frame) {
      shot->process(kFrame);
      nearest = std::min(nearest, 9.9f - shot->getWorldPosition().z);
      EXPECT_LE(shot->getWorldPosition().z, 9.9f) << "frame " << frame << ": the shot went into the pane";
    }
    EXPECT_TRUE(shot->isEnabled()) << "a shot with a reflection left flies on";
    EXPECT_EQ(shot->m_nReflections, 1);
    EXPECT_LT(shot->m_vecVelocity.z, -59.0f) << "turned back at the speed it came";
    EXPECT_LT(nearest, 0.01f) << "it turned at the pane's face";
    EXPECT_EQ(pane->nGetActs(eActBlocked), 1) << "the pane turned the shot aside once";
    if (shot->isEnabled()) shot->vDie();
    pane->removeFromBsp();
    m_poGame->enableActor(pane, false);
  }
}

}  // namespace
