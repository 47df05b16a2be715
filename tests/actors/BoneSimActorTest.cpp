// The bone-simulation actor on the small figure (root, spine, arm, leg): its class and
// properties, the cloth and soft-body set-ups from the files named after the model, the
// soft body's push by hits below and above the hard-hit strength, a bone dragged along a
// camera path to the path's end, and the actor kept at the anchor of a soft body hung from
// the world while it follows a free one.
#include "actors/BoneSimActor.h"

#include "actors/CameraPathActor.h"
#include "anim/ClothSim.h"
#include "anim/SkeletalSimFileCache.h"
#include "core/StrList.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/flow/DamageInfo.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/SoftBody.h"
#include "physics/Sweep.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/TestGameBase.h"
#include "tests/anim/SkinnedModelFixture.h"
#include "tools/ClothWriter.h"
#include "tools/SoftBodyWriter.h"

#include <memory>
#include <vector>

namespace {

// Stands in for the game's subclass that levels place. The abstract base has no factory, so this
// class brings its own and names the base's entry as its parent in the registry.
class CTestBoneSimActor : public CBoneSimActorBase {
 public:
  static CEntity* create() { return new CTestBoneSimActor; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CTestBoneSimActor", &CTestBoneSimActor::create, nullptr, 1,
                                 &CBoneSimActorBase::registryEntry(), sizeof(CTestBoneSimActor), nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

CVector boneSimTestBodyPos(dxBody* body) {
  const float* p = BodyGetPosition(body);
  return CVector(p[0], p[1], p[2]);
}

// The figure with a soft body of its chain root, spine and arm ("figure.sbs") and a cloth
// on spine and arm ("figure.jug"), both in "skeletal"; a game object and the physics.
class BoneSimActor : public CSkinnedModelFixture {
 protected:
  void SetUp() override {
    CSkinnedModelFixture::SetUp();
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    OstrelVirtualMachine::init();
    // Classes are registered from the entity down to the test's own class, bases before the
    // classes derived from them.
    CEntity::registryEntry().registerClass(gActorClassRegistry);
    CActorBase::initClass(gActorClassRegistry);
    CActor::initClass(gActorClassRegistry);
    CSplinePath::initClass(gActorClassRegistry);
    CCameraPathActor::initClass(gActorClassRegistry);
    CBoneSimActorBase::initClass(gActorClassRegistry);
    CTestBoneSimActor::registryEntry().registerClass(gActorClassRegistry);
    gSweepObjects->init();
    gPhysics->init();
    SSoftBodyFileDesc soft = chainSoftBodyFile(3);
    const char* const names[3] = {"root", "spine", "arm"};
    // The simulation finds its bones by name, so the chain's own names give way to the figure's.
    for (int i = 0; i < 3; ++i) soft.bones[i].name = names[i];
    m_disc.write("skeletal/figure.sbs", writeSoftBodyText(soft));
    SClothFileDesc cloth = twoBoneClothStrip();
    cloth.bones[0].name = cloth.links[0].nameA = "spine";
    cloth.bones[1].name = cloth.links[0].nameB = "arm";
    // Dropped so that the cloth depends only on the spine and the arm.
    cloth.collideBones.clear();
    m_disc.write("skeletal/figure.jug", writeClothText(cloth));
  }
  void TearDown() override {
    // The level and its actors go while the physics and the virtual machine are still up, and the
    // game that was there before comes back before those are shut down.
    m_poGame->unloadLevel();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    gPhysics->kill();
    CSkeletalSimFileCache::reset();
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::kill();
    CSkinnedModelFixture::TearDown();
  }

  // A bone-sim actor of the figure at the position, listed; not yet set up.
  CTestBoneSimActor* place(const CVector& at, bool bCloth, bool bSoftBody) {
    CTestBoneSimActor* actor = new CTestBoneSimActor;
    actor->setName("Banner");
    actor->modelInstance.setModelName("figure.bfm");
    // A new actor has its soft body switched on, so both flags are written; a cloth-only actor
    // would otherwise look for a soft-body file too.
    actor->hasClothSim = bCloth ? 1 : 0;
    actor->hasSoftBodySim = bSoftBody ? 1 : 0;
    const CEulerAngles angles(0.0f, 0.0f, 0.0f);
    // The place has to be set before setup, which already reads it: the cloth takes its ground
    // height from there.
    actor->setPosEulerAngles(&at, &angles);
    m_poGame->addActorToList(actor);
    return actor;
  }
  static bool setUp(CActor* actor, DynamicString& error) {
    CStrList warnings;
    return actor->setup(error, warnings);
  }
  // A camera path of two keys a second apart, from the origin to (4, 0, 0).
  CCameraPathActor* makePath() {
    CCameraPathActor* path = new CCameraPathActor;
    path->setName("Drag");
    path->setKeyCount(2);
    for (int i = 0; i < 2; ++i) {
      path->getKey(i)->position = CVector(4.0f * static_cast<float>(i), 0.0f, 0.0f);
      path->getKey(i)->duration = 1.0f;
    }
    m_poGame->addActorToList(path);
    // Set up here because the actor that follows the path looks up its handle in its own setup.
    path->setupUngracefully();
    return path;
  }

  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPrevious = nullptr;
};

}  // namespace

TEST_F(BoneSimActor, TheAbstractClassCarriesItsPropertiesAfterTheActorsOwn) {
  CEntityClassType& type = CBoneSimActorBase::registryEntry();
  EXPECT_EQ(CBoneSimActorBase::fileVersion, 1);
  EXPECT_EQ(gActorClassRegistry->findByClassName("CBoneSimActorBase"), &type);
  EXPECT_EQ(type.getFactory(), nullptr) << "levels place the game's subclass";
  for (const char* tag : {"name", "modelInstance", "shadowModelInstance", "hasClothSim", "hasSoftBodySim",
                          "collideWithActors", "rendersShadow", "selfCollision", "collideWithSetOnly", "hCameraPath",
                          "deleteAtEndOfPath"})
    EXPECT_NE(type.findPropertyByTag(tag), nullptr) << tag;
  CTestBoneSimActor actor;
  EXPECT_STREQ(actor.modelInstance.getModelName(), "placeholder.dfm");
  EXPECT_EQ(actor.hasClothSim, 0);
  EXPECT_EQ(actor.hasSoftBodySim, 1);
  EXPECT_TRUE(actor.rendersShadow);
  EXPECT_TRUE(actor.deleteAtEndOfPath);
}

TEST_F(BoneSimActor, TheSoftBodyIsReadFromTheModelsNameAndBoundToItsBones) {
  const struct {
    const char* szCase;
    bool bSelfCollision;
    bool bSetOnly;
    // Self-collision is the bit of value 2, cleared from the default mask unless asked for; set
    // only leaves the single bit 1 in place of the whole default.
    unsigned nCollideBits;
  } cases[] = {
      {"collides with everything but itself", false, false, CSoftBodySim::kDefaultCollideMask & ~2u},
      {"collides with the set only", false, true, 1u},
      {"collides with itself too", true, false, CSoftBodySim::kDefaultCollideMask},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CTestBoneSimActor* actor = place(CVector(0.0f, 5.0f, 0.0f), false, true);
    actor->selfCollision = c.bSelfCollision;
    actor->collideWithSetOnly = c.bSetOnly;
    DynamicString error;
    ASSERT_TRUE(setUp(actor, error)) << static_cast<const char*>(error);
    CSoftBodySim* sim = actor->getSoftBodySim();
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(actor->getClothSim(), nullptr);
    ASSERT_EQ(sim->getBoneCount(), 3);
    EXPECT_EQ(sim->getBone(2)->m_nSkeletonIndex, 2);
    EXPECT_EQ(sim->getCollideMask(), c.nCollideBits) << "the bones take it when they start";
    EXPECT_NE(actor->getActorFlags() & 0x4u, 0u) << "the actor takes part in collision queries";
    EXPECT_FLOAT_EQ(actor->getMass(), sim->getMass(true));
    EXPECT_EQ(actor->getODEBody(nullptr), nullptr);
    // A body is chosen by a point, so with null there is none to return. The point here lies 5
    // below the actor and still yields a body.
    CVector near(0.0f, 0.0f, 0.0f);
    EXPECT_NE(actor->getODEBody(&near), nullptr);
    // Not started, the soft body rests: it is not stepped and leaves the actor in place.
    ASSERT_TRUE(sim->isSBSAtRest());
    actor->process(1.0f / 30.0f);
    EXPECT_EQ(actor->getWorldPosition(), CVector(0.0f, 5.0f, 0.0f));
  }
}

TEST_F(BoneSimActor, AMissingOrUnfittingSimulationFailsTheSetUpAndClearsItsFlag) {
  // A soft body naming a bone the figure lacks.
  SSoftBodyFileDesc soft = chainSoftBodyFile(2);
  soft.bones[0].name = "root";
  soft.bones[1].name = "tail";
  // The tailed model has its simulation file but a bone that cannot be bound; the bare model gets
  // no simulation file at all, so two different steps of the set-up fail.
  m_disc.write("skeletal/tailed.sbs", writeSoftBodyText(soft));
  m_disc.write("skeletal/tailed.bfm", writeDeformableModel(figureModelFile()));
  m_disc.write("skeletal/bare.bfm", writeDeformableModel(figureModelFile()));
  const struct {
    const char* szCase;
    const char* szModel;
    const char* szReason;
  } cases[] = {
      {"no soft-body file", "bare.bfm", "bare.sbs"},
      {"a bone the skeleton lacks", "tailed.bfm", "tail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CTestBoneSimActor* actor = place(CVector(0.0f, 0.0f, 0.0f), false, true);
    // Replaces the name given by place() before setup, which makes the file name from it: bare.bfm
    // leads to bare.sbs, the name the error must show.
    actor->modelInstance.setModelName(c.szModel);
    DynamicString error;
    EXPECT_FALSE(setUp(actor, error));
    EXPECT_NE(std::string(static_cast<const char*>(error)).find(c.szReason), std::string::npos)
        << static_cast<const char*>(error);
    EXPECT_EQ(actor->hasSoftBodySim, 0);
    EXPECT_EQ(actor->getMass(), 0.0f);
  }
}

TEST_F(BoneSimActor, TheClothIsReadBesideTheModelAndKeepsAboveTheActorsHeight) {
  CTestBoneSimActor* actor = place(CVector(1.0f, 3.0f, 2.0f), true, false);
  DynamicString error;
  ASSERT_TRUE(setUp(actor, error)) << static_cast<const char*>(error);
  CClothSim* cloth = actor->getClothSim();
  ASSERT_NE(cloth, nullptr);
  EXPECT_EQ(actor->getSoftBodySim(), nullptr);
  EXPECT_EQ(cloth->m_simBoneCount, 2);
  EXPECT_EQ(cloth->m_groundHeight, 3.0f);
  EXPECT_EQ(actor->getMass(), 0.0f);
  // The wind of the script blows the resting cloth awake.
  cloth->m_activity = 0.0f;
  // Least and greatest wind are the same, which leaves no spread, so the test runs with a steady
  // wind of 30 along x.
  actor->setMaxWind(CVector(30.0f, 0.0f, 0.0f));
  actor->setMinWind(CVector(30.0f, 0.0f, 0.0f));
  EXPECT_FALSE(actor->bHasActed());
  actor->process(1.0f / 30.0f);
  EXPECT_GT(cloth->m_activity, 0.0f);
  EXPECT_EQ(actor->nGetActs(eActMoved), 1) << "the cloth moved where the actor stands";
}

TEST_F(BoneSimActor, HitsAboveTheHardStrengthPushBonesTwiceAsFar) {
  CTestBoneSimActor* actor = place(CVector(0.0f, 0.0f, 0.0f), false, true);
  DynamicString error;
  ASSERT_TRUE(setUp(actor, error)) << static_cast<const char*>(error);
  CSoftBodySim* sim = actor->getSoftBodySim();
  const CVector bone = boneSimTestBodyPos(sim->getBone(0)->m_poBody);
  // At strength 10 the reach ends between 0.9 and 1.5 feet, at 10.5 between 1.5 and 2.5. A
  // strength of exactly 10 does not count as hard yet.
  const struct {
    float fStrength;
    float fDistance;
    bool bPushed;
  } cases[] = {
      {10.0f, 0.9f, true}, {10.0f, 1.5f, false}, {10.5f, 1.5f, true}, {10.5f, 2.5f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "strength " << c.fStrength << ", " << c.fDistance << " feet");
    // A push shows as a body that is awake, so all are put to sleep first; otherwise one woken by
    // the case before would pass as pushed.
    for (int i = 0; i < sim->getBoneCount(); ++i) BodyDisable(sim->getBone(i)->m_poBody);
    SDamageInfo damage;
    damage.strength = c.fStrength;
    // Of the two places only the hit's changes from case to case; the source stays 10 feet below
    // the bone, so it is the hit's distance that decides, not the source's.
    damage.collisionNotify.m_result.m_vecPoint = bone + CVector(0.0f, -c.fDistance, 0.0f);
    damage.wSourceOfDamage = bone + CVector(0.0f, -10.0f, 0.0f);
    EXPECT_TRUE(actor->getHurt(damage));
    EXPECT_EQ(BodyIsEnabled(sim->getBone(0)->m_poBody) != 0, c.bPushed);
    EXPECT_EQ(damage.strength, c.fStrength) << "the caller's record keeps its strength";
  }
}

TEST_F(BoneSimActor, ADraggedBoneFollowsThePathAndTheActorGoesAtItsEnd) {
  CCameraPathActor* path = makePath();
  for (bool bDelete : {true, false}) {
    SCOPED_TRACE(bDelete ? "deleted at the end" : "kept at the end");
    CTestBoneSimActor* actor = place(CVector(0.0f, 0.0f, 0.0f), false, true);
    actor->hCameraPath = path;
    actor->deleteAtEndOfPath = bDelete;
    DynamicString error;
    ASSERT_TRUE(setUp(actor, error)) << static_cast<const char*>(error);
    ASSERT_EQ(actor->getResolvedCameraPath(), path);
    actor->followCameraPath(3);
    EXPECT_FALSE(actor->isFollowingPath()) << "bone 3 is past the soft body's three";
    actor->followCameraPath(2);
    ASSERT_TRUE(actor->isFollowingPath());
    EXPECT_EQ(actor->getFollowedBone(), 2);
    CSoftBodySim* sim = actor->getSoftBodySim();
    EXPECT_TRUE(sim->isSBSActive());
    const float startX = boneSimTestBodyPos(sim->getBone(2)->m_poBody).x;
    for (int frame = 0; frame < 5; ++frame) {
      actor->process(0.1f);
      // The body's place is checked after this loop, so the physics has to step as well; the loop
      // further down looks only at the path's time and leaves it out.
      gPhysics->process(0.1f, 2);
    }
    EXPECT_GT(boneSimTestBodyPos(sim->getBone(2)->m_poBody).x, startX + 0.1f) << "dragged toward the path";
    // The limit of 30 frames, 3 s, ends the loop for the kept actor, which stays enabled; the
    // other leaves as soon as it is disabled.
    for (int frame = 0; frame < 30 && actor->isEnabled(); ++frame) actor->process(0.1f);
    EXPECT_GT(actor->getPathTime(), path->getTotalTime());
    // A step is 0.1 s, so the time can pass the end by that much at most; the 0.01 is for
    // rounding. For the kept actor this also shows that the time stands still in the frames left
    // over.
    EXPECT_LT(actor->getPathTime(), path->getTotalTime() + 0.11f) << "it stops in the frame that passes the end";
    // Deletion at the end shows here as a disabled actor; the object itself is still there to be
    // asked.
    EXPECT_EQ(actor->isEnabled(), !bDelete);
    if (!bDelete) {
      EXPECT_FALSE(actor->isFollowingPath());
    }
  }
}

TEST_F(BoneSimActor, ASoftBodyHungFromTheWorldKeepsItsActorAtTheAnchorAndAFreeOneIsFollowed) {
  // The spine's parent, the root, is left to the model: the spine hangs from the world at
  // the root's place, and the root (with the leg on it) is drawn from the actor's.
  const struct {
    const char* szCase;
    std::vector<const char*> bones;
    bool bHung;
  } cases[] = {
      {"hung from the world by the spine", {"spine", "arm"}, true},
      {"free from the root on", {"root", "spine", "arm"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    SSoftBodyFileDesc soft = chainSoftBodyFile(static_cast<int>(c.bones.size()));
    for (size_t i = 0; i < c.bones.size(); ++i) soft.bones[i].name = c.bones[i];
    m_disc.write("skeletal/hanging.sbs", writeSoftBodyText(soft));
    m_disc.write("skeletal/hanging.bfm", writeDeformableModel(figureModelFile()));
    // Each case writes a different hanging.sbs, and the file read for the first would otherwise be
    // used again for the second.
    CSkeletalSimFileCache::reset();
    const CVector placed(1.0f, 5.0f, -2.0f);
    CTestBoneSimActor* actor = place(placed, false, true);
    actor->modelInstance.setModelName("hanging.bfm");
    DynamicString error;
    ASSERT_TRUE(setUp(actor, error)) << static_cast<const char*>(error);
    CSoftBodySim* sim = actor->getSoftBodySim();
    // A first bone with a parent in the skeleton that the file leaves out is what hangs the body:
    // the spine has the root above it, the root has nothing.
    EXPECT_EQ(sim->isHungFromWorld(), c.bHung);
    actor->startProcessing();
    for (int frame = 0; frame < 30; ++frame) {
      // The physics steps first, so the actor is moved to where the body is in this same frame;
      // the other way round it would trail a frame behind and could miss the free case's tolerance
      // of 0.001.
      gPhysics->process(1.0f / 30.0f, 2);
      actor->process(1.0f / 30.0f);
      const CVector at = actor->getWorldPosition();
      if (c.bHung) {
        ASSERT_LT((at - placed).length(), 1e-4f) << "frame " << frame;
      } else {
        const CVector root = boneSimTestBodyPos(sim->getBone(0)->m_poBody);
        // The body's position is its middle, so half its first dimension is taken off to reach the
        // lower end, where the actor stands. With a length of 1 and the body at height 5.5 the
        // actor is at 5. The offset is along world y, which holds while the root stays upright.
        const CVector followed = root - CVector(0.0f, sim->getBone(0)->m_afDimensions[0] * 0.5f, 0.0f);
        ASSERT_LT((at - followed).length(), 1e-3f) << "frame " << frame;
      }
    }
    EXPECT_GT(actor->nGetActs(eActMoved), 0) << "its bones moved, hung from its anchor or not";
    // Stopped before the next case puts another actor on the same spot in the same physics.
    actor->stopProcessing(eStopProcessingDisabled);
  }
}
