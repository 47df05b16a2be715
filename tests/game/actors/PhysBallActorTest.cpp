// The rolling ball built around its drum model in a physics world: the hidden parts, the
// radius and the body of its set-up; the jump and burst buttons read from the player's
// controls, each pressed once however long it is held, and nothing held once its player
// leaves; and its drawing: the shadow bit of an opaque model that casts shadows, and the
// box test that keeps it out of scenes it is not in.
#include "game/actors/PhysBallActor.h"

#include "core/StrList.h"
#include "game/flow/Game.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "render/DisplayList.h"
#include "render/Model.h"
#include "tests/game/actors/ControlTestGame.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tools/ModelWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The drum: a body 2 wide and 3 tall, and the parts the ball never shows.
Bytes drumModel() {
  SModelWriterDesc model;
  model.materials.resize(1);
  for (const char* name : {"body", "Wheel_1", "lid_chunk", "side_damaged"}) {
    SRenderPartWriterDesc part;
    part.name = name;
    part.mesh.box = {{-1.0f, 0.0f, -1.0f, 1.0f, 3.0f, 1.0f}};
    model.renderParts.push_back(part);
  }
  model.box = {{-1.0f, 0.0f, -1.0f, 1.0f, 3.0f, 1.0f}};
  return writeModel(model);
}

// The ball with its actor flags and shadow switch in reach.
class CTestBall : public CPhysBallActor {
 public:
  uint32_t flags() const { return m_actorFlags; }
  void castShadows(bool bCasts) { m_bCastShadows = bCasts; }
};

class PhysBallActor : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    m_poGame.reset();
    m_poGame.reset(new CControlTestGame({{eControlAction3, kButtonA}, {eControlAction5, kButtonB}}));
    gSweepObjects->init();
    gPhysics->init();
    m_disc.write("models/50GallonDrumGreen.smb", drumModel());
    CModelCache::init();
  }
  void TearDown() override {
    m_poBall.reset();
    m_poGame->unloadLevel();
    gPhysics->killSet();
    gPhysics->kill();
    CModelCache::removeUnused(true);
    CModelCache::kill();
    CGameModelFixture::TearDown();
  }
  CTestBall& setUpBall() {
    m_poBall.reset(new CTestBall);
    m_poBall->setName("Ball");
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(m_poBall->setup(error, warnings)) << static_cast<const char*>(error);
    return *m_poBall;
  }
  std::unique_ptr<CTestBall> m_poBall;
};

TEST_F(PhysBallActor, SetUpHidesTheDrumsLooseBitsAndBuildsOneBodyOfTheDrumsSize) {
  CTestBall& ball = setUpBall();
  ASSERT_NE(ball.m_poBody, nullptr);
  EXPECT_FLOAT_EQ(ball.m_fRadius, 1.5f) << "half the largest side";
  EXPECT_EQ(ball.flags() & 0x5u, 0x5u);
  const CModel* model = ball.m_oBallModel.getModelPtr();
  ASSERT_NE(model, nullptr);
  for (int i = 0; i < model->getRenderPartCount(); ++i) {
    const std::string name = static_cast<const char*>(model->partNames[i]);
    EXPECT_EQ(ball.m_oBallModel.getPartStatus(i), name == "body") << name;
  }
  EXPECT_NEAR(ball.getCenterOfBall().y, 1.5f, 1e-5f);
}

TEST_F(PhysBallActor, TheJumpButtonLiftsOnceWhileHeldAndTheBurstPressesOnce) {
  CTestBall& ball = setUpBall();
  ball.setLocalPlayerIndex(0);
  struct SFrame {
    bool bJump, bBurst;
    float fLift;  // the upward force this frame
    bool bBurstPressed;
  };
  const SFrame frames[] = {
      {false, false, 0.0f, false},   {true, false, 1000.0f, false}, {true, true, 0.0f, true},
      {true, true, 0.0f, false},     {false, false, 0.0f, false},  {true, false, 1000.0f, false},
  };
  int frame = 0;
  for (const SFrame& f : frames) {
    std::memcpy(gController[0].m_nPrevButtons, gController[0].m_nButtons, sizeof gController[0].m_nButtons);
    gController[0].m_nButtons[kButtonA] = f.bJump ? 1 : 0;
    gController[0].m_nButtons[kButtonB] = f.bBurst ? 1 : 0;
    ball.m_poBody->m_vecForce[1] = 0.0f;
    ball.process(1.0f / 30.0f);
    EXPECT_EQ(ball.m_bJumpDown, f.bJump) << frame;
    EXPECT_FLOAT_EQ(ball.m_poBody->m_vecForce[1], f.fLift) << frame;
    EXPECT_EQ(ball.m_bBurstPressed, f.bBurstPressed) << frame;
    ++frame;
  }
}

TEST_F(PhysBallActor, HandedBackItHoldsNothingItsPlayerHeld) {
  CTestBall& ball = setUpBall();
  ball.setLocalPlayerIndex(0);
  CControlTestGame::holdButton(kButtonA, true);
  ball.process(1.0f / 30.0f);
  ASSERT_TRUE(ball.m_bJumpDown);
  // The stick pushed forward as the player leaves, the button still down.
  ball.m_fStickZ = 1.0f;
  ball.setLocalPlayerIndex(-1);
  for (int i = 0; i < 3; ++i) {
    ball.m_poBody->m_vecForce[1] = 0.0f;
    for (int axis = 0; axis < 3; ++axis) ball.m_poBody->m_vecTorque[axis] = 0.0f;
    ball.process(1.0f / 30.0f);
    EXPECT_FALSE(ball.m_bJumpDown) << i;
    EXPECT_EQ(ball.m_fStickZ, 0.0f) << i;
    EXPECT_FLOAT_EQ(ball.m_poBody->m_vecForce[1], 0.0f) << i;
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(ball.m_poBody->m_vecTorque[axis], 0.0f) << "frame " << i << " axis " << axis;
  }
}

TEST_F(PhysBallActor, AnOpaqueBallCastsAShadowOnlyWhenTheActorDoes) {
  struct SCase {
    int nModelFlags;
    bool bCasts;
    int nFlags;
  };
  const SCase cases[] = {
      {kNodeOpaque, true, kNodeOpaque | kNodeShadowCaster},
      {kNodeOpaque, false, kNodeOpaque},
      {kNodeTransparent, true, kNodeTransparent},
      {kNodeOpaque | kNodeTransparent, true, kNodeOpaque | kNodeTransparent | kNodeShadowCaster},
  };
  for (const SCase& c : cases)
    EXPECT_EQ(CPhysBallActor::displayFlags(c.nModelFlags, c.bCasts), c.nFlags) << c.nModelFlags << " " << c.bCasts;
}

TEST_F(PhysBallActor, TheBallIsDrawnOnlyInScenesItsBoxReaches) {
  CTestBall& ball = setUpBall();
  struct SCase {
    const char* szName;
    CVector vecAt;
    CBoundingBox3D viewBox;    // what the camera sees
    CBoundingBox3D shadowBox;  // what the shadow pass reaches
    bool bCasts;
    bool bDrawn;
  };
  const CBoundingBox3D nearBox(CVector(-10, -10, -10), CVector(10, 10, 10));
  const CBoundingBox3D farBox(CVector(490, -10, -10), CVector(510, 10, 10));
  const CBoundingBox3D everywhere(CVector(-1000, -1000, -1000), CVector(1000, 1000, 1000));
  const SCase cases[] = {
      {"in view", CVector(0, 0, 0), nearBox, nearBox, false, true},
      {"out of view and shadow", CVector(500, 0, 0), nearBox, nearBox, true, false},
      {"out of view, its shadow seen", CVector(500, 0, 0), nearBox, everywhere, true, true},
      {"out of view, casting no shadow", CVector(500, 0, 0), nearBox, everywhere, false, false},
      {"in the far view", CVector(500, 0, 0), farBox, farBox, false, true},
  };
  for (const SCase& c : cases) {
    ball.setPos(&c.vecAt, nullptr);
    ball.castShadows(c.bCasts);
    std::unique_ptr<CDisplayList> list(new CDisplayList);
    list->reset();
    list->m_oVisibleClipVolume.setToBox(c.viewBox);
    list->m_oMasterClipVolume.setToBox(c.shadowBox);
    CDisplayListNode* node = ball.addToDisplayList(*list);
    EXPECT_EQ(node != nullptr, c.bDrawn) << c.szName;
    EXPECT_EQ(list->m_nNodeCount > 0, c.bDrawn) << c.szName;
    EXPECT_EQ(list->m_nInstanceDepth, 0) << c.szName;
    list->reset();
  }
}

}  // namespace
