// The animated actor: its default model, set-up that binds the model and becomes its
// poser, playing by name and by index with their fall-backs, the frame that neither poses
// nor advances at dt 0, and queries that pass through it.
#include "collision/CollisionInfo.h"
#include "game/actors/AnimatedActor.h"
#include "tests/game/actors/GameModelFixture.h"

namespace {

// The smallest placeable animated actor.
class CAnimatedActorUnderTest : public CAnimatedActor {
 public:
  static CEntity* create() { return new CAnimatedActorUnderTest; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CAnimatedActorUnderTest", create, nullptr, 1, &CAnimatedActor::registryEntry(),
                                 sizeof(CAnimatedActorUnderTest), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  void init() override { ++m_nInits; }
  int m_nInits = 0;
};

class AnimatedActor : public CGameModelFixture {
 protected:
  CAnimatedActorUnderTest* makeFigure() {
    CAnimatedActorUnderTest* actor = new CAnimatedActorUnderTest;
    actor->setName("Figure");
    actor->modelFileName = "figure.bfm";
    m_poGame->addActorToList(actor);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(actor->setup(error, warnings)) << static_cast<const char*>(error);
    return actor;
  }
  static const CBlendChannel& channel(CAnimatedActor* actor) {
    return *actor->poGetGameModelInstance()->poAnimation_GetBlendChannel(0);
  }
};

TEST_F(AnimatedActor, DefaultsAndSetUp) {
  CAnimatedActorUnderTest bare;
  EXPECT_STREQ(bare.modelFileName, "placeholder.dfm");
  EXPECT_TRUE(bare.charInfoFilename.isEmpty());
  CAnimatedActorUnderTest* actor = makeFigure();
  EXPECT_EQ(actor->m_nInits, 1) << "set-up ends with the subclass's init";
  ASSERT_NE(actor->getDFMInstancePtr()->getModelPtr(), nullptr);
  EXPECT_EQ(actor->getDFMInstancePtr()->getPoser(), static_cast<IDeformableModelPoser*>(actor));
  CCollisionInfo query;
  query.setupRay(CVector(0, 1, -5), CVector(0, 1, 5));
  EXPECT_FALSE(actor->collideWithMe(query)) << "queries pass through";
  EXPECT_TRUE(actor->bHasAnimation("walk"));
  EXPECT_FALSE(actor->bHasAnimation("missing"));

  CAnimatedActorUnderTest* broken = new CAnimatedActorUnderTest;
  broken->modelFileName = "nothing_here.bfm";
  m_poGame->addActorToList(broken);
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(broken->setup(error, warnings)) << "a model that cannot be cached fails set-up";
}

TEST_F(AnimatedActor, PlaysByNameAndIndexWithTheirFallBacks) {
  CAnimatedActorUnderTest* actor = makeFigure();
  struct SCase {
    const char* name;
    std::function<void()> play;
    int animation;
    int next;
  };
  const std::vector<SCase> cases = {
      {"by name, looping", [&] { actor->playAnimation("walk", true, 0, 1.0f); }, kGameAnimWalk, -3},
      {"by name, holding", [&] { actor->playAnimation("hold", false, 0, 2.0f); }, kGameAnimHold, -2},
      {"a name the skeleton lacks plays the first", [&] { actor->playAnimation("missing", true, 0, 1.0f); }, 0, -3},
      {"a negative index plays the first", [&] { actor->playAnimation(-4, false, 0, 1.0f); }, 0, -2},
      {"a request below 0 becomes 1", [&] { actor->setAnimation(-5, 0.0f, 0.0f, 0); }, 1, -1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.play();
    EXPECT_EQ(channel(actor).m_animation, c.animation);
    if (c.next != -1) {
      EXPECT_EQ(channel(actor).m_nextAnimation, c.next);
    }
  }
  actor->playAnimation("hold", false, 0, 2.0f);
  EXPECT_FLOAT_EQ(channel(actor).m_speed, 2.0f);
}

TEST_F(AnimatedActor, AFrameOfNoTimeNeitherPosesNorAdvances) {
  CAnimatedActorUnderTest* actor = makeFigure();
  actor->playAnimation("hold", false, 0, 1.0f);
  actor->process(0.0f);
  EXPECT_FLOAT_EQ(channel(actor).m_frame, 0.0f);
  actor->process(0.5f);
  EXPECT_NEAR(channel(actor).m_frame, 15.0f, 0.5f);
}

}  // namespace
