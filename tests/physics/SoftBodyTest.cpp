// Soft bodies on a model: set-up binds the bones and builds their bodies, starting places
// them (re-posing only when the owner moved more than 2 feet), a push at a point is shared
// with the pushed bone's jointed neighbours, the rest tests ignore the first second, the
// bodies go to sleep after ten, a torn joint collides only with soft-body bones for a
// second, and a tween hands the model back to its animation in the frame it ends.
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/Skeleton.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/SoftBody.h"
#include "physics/Sweep.h"
#include "physics/core/JointKinds.h"
#include "sdk/os/OSHost.h"
#include "tests/anim/DeformableModelFixture.h"
#include "tests/anim/SkeletonFixture.h"
#include "tools/SoftBodyWriter.h"

namespace {

// The bones with five animations of the home pose (no files: framed by loadAnimated): the
// sims start and tween into them.
SSkeletonFileDesc animatedSkeletonOfBones(const std::vector<std::string>& names, const std::vector<int>& parents) {
  SSkeletonFileDesc desc = skeletonOfBones(names, parents);
  // Five animations make 0 to 4 the valid indices; the tween tests rely on 4 existing and on 5
  // being the first that is missing.
  for (int i = 0; i < 5; ++i) {
    desc.animations.push_back(hierarchyNode("still" + std::to_string(i), {rawNode("still", "none.ani")}, 0));
  }
  return desc;
}

void loadAnimated(CSkeleton& skeleton, const std::vector<std::string>& names, const std::vector<int>& parents) {
  loadWrittenSkeleton(skeleton, animatedSkeletonOfBones(names, parents));
  // The animations come from no file, so nothing else gives them a length.
  for (int i = 0; i < skeleton.getAnimationCount(); ++i) skeleton.getAnimation(i)->setFrameCount(2);
}

// At this step 29 frames are just under a second and 299 just under ten. The timing tests stop
// there and then use one longer frame of 0.1 to cross the limit without depending on rounding.
const float kSoftFrame = 1.0f / 30.0f;

class SoftBody : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scratch memory is made once and kept for later tests, while the physics is started and
    // killed around each one.
    if (!gScratchMemory) initScratchMemory();
    gSweepObjects->init();
    gPhysics->init();
  }
  void TearDown() override {
    // The sim is a member and would outlive this call, so it gives up its bodies and joints while
    // the physics still exists.
    m_sim.reset();
    gPhysics->kill();
  }

  // A skeleton of bones "bone0".. at (0, 0, i) with the given parents, a model and an
  // instance of it, and a sim of the file loaded and set up.
  void build(const std::vector<int>& parents, const SSoftBodyFileDesc& desc) {
    // The order is fixed: the skeleton before the model built on it, the model before the
    // instance, and the file loaded before set-up binds its bones to that instance. An assertion
    // that fails here ends only this helper, not the test that called it.
    std::vector<std::string> names;
    for (size_t i = 0; i < parents.size(); ++i) names.push_back("bone" + std::to_string(i));
    loadAnimated(m_skeleton, names, parents);
    // Bone i's home origin lies at (0, 0, i) in body space.
    std::vector<CVector> offsets;
    // Offsets are relative to the parent, so a bone at z = 4 whose parent is bone 0 gets 4, and
    // one whose parent is bone 3 gets 1. The root's parent of -1 is raised to 0, which gives it
    // offset 0.
    for (size_t i = 0; i < parents.size(); ++i)
      offsets.push_back(CVector(0.0f, 0.0f, static_cast<float>(static_cast<int>(i) - std::max(parents[i], 0))));
    loadBoneOffsetsModel(m_model, m_skeleton, offsets, "soft.bfm");
    m_instance.setModelName("soft.bfm");
    m_instance.setModelPtr(&m_model);
    const std::string text = writeSoftBodyText(desc);
    CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
    DynamicString error;
    ASSERT_TRUE(m_sim.load(stream, error)) << (const char*)error;
    ASSERT_TRUE(m_sim.setup(m_instance, error, nullptr, nullptr)) << (const char*)error;
  }
  void buildChain(int count) {
    std::vector<int> parents;
    // Each bone's parent is the one before it, and the first gets -1 for no parent.
    for (int i = 0; i < count; ++i) parents.push_back(i - 1);
    build(parents, chainSoftBodyFile(count));
  }
  // A start without a push. It also sets the matrix that frame() hands on, so it has to come
  // before the first frame.
  void start(const CVector& position) {
    m_oIdentity.identity();
    m_sim.startSBS(nullptr, m_instance, &position, &m_oIdentity, nullptr, nullptr, false);
  }
  void frame(const CVector& position, float step = kSoftFrame) {
    m_sim.process(step, m_instance, nullptr, &position, &m_oIdentity, false, false);
  }
  // The centre of the body, which for a chain bone lies half a unit further along z than the
  // bone's own origin.
  CVector bodyPos(int bone) {
    const float* p = BodyGetPosition(m_sim.getBone(bone)->m_poBody);
    return CVector(p[0], p[1], p[2]);
  }

  // The order of these members matters at destruction, which runs backwards: the sim goes first,
  // then the instance, the model and the skeleton they rest on.
  CSkeleton m_skeleton;
  CDeformableModel m_model;
  CDeformableModelInstance m_instance;
  CSoftBodySim m_sim;
  CMatrix m_oIdentity;
  CVector m_vecFollowAt = CVector(1.0f, 0.0f, 0.0f);
};

}  // namespace

TEST_F(SoftBody, SetUpBindsTheBonesAndBuildsBoxesAsLongAsTheBone) {
  SSoftBodyFileDesc desc = chainSoftBodyFile(3);
  desc.bones[1].name = "BONE1";  // the skeleton's spelling wins
  // The file leaves the third dimension at 0, so the box has to take its length from this tip,
  // which differs from the other bones'.
  desc.bones[2].tip[2] = 2.0f;
  std::vector<int> parents = {-1, 0, 1};
  build(parents, desc);
  EXPECT_STREQ(m_sim.getBone(1)->m_szName, "bone1");
  for (int i = 0; i < 3; ++i) {
    const CSoftBodyBone& bone = *m_sim.getBone(i);
    EXPECT_EQ(bone.m_nSkeletonIndex, i);
    EXPECT_EQ(bone.m_nSkeletonParent, i - 1);
    EXPECT_EQ(bone.m_poParent, i == 0 ? nullptr : m_sim.getBone(i - 1));
    ASSERT_NE(bone.m_poGeom, nullptr);
    EXPECT_EQ(GeomGetCategoryBits(bone.m_poGeom), 2u);
    EXPECT_EQ(GeomGetCollideBits(bone.m_poGeom), 0x2010D7u);
    EXPECT_EQ(GeomGetGroundType(bone.m_poGeom), 16);
    // Set-up leaves bodies and geoms switched off; a start turns them on.
    EXPECT_FALSE(BodyIsEnabled(bone.m_poBody));
    EXPECT_EQ(GeomIsEnabled(bone.m_poGeom), 0);
  }
  float sides[3];
  GeomBoxGetLengths(m_sim.getBone(2)->m_poGeom, sides);
  EXPECT_EQ(sides[2], 2.0f) << "a third dimension of 0 is the bone length";
  // With true the mass covers all bones, here three of 16 pounds; with false it covers the enabled
  // bodies, of which there are none yet.
  EXPECT_FLOAT_EQ(m_sim.getMass(true), 3 * CPhysics::convertLbsToMass(16.0f));
  EXPECT_EQ(m_sim.getMass(false), 0.0f) << "no body is enabled before a start";
}

TEST_F(SoftBody, ABoneMissingFromTheSkeletonIsNamedAndASkippedBoneHangsFromItsNearestSimAncestor) {
  const std::vector<int> parents = {-1, 0, 1, 2};
  SSoftBodyFileDesc desc = chainSoftBodyFile(4);
  desc.bones.erase(desc.bones.begin() + 2);  // bones 0, 1 and 3
  build(parents, desc);
  // Sim bone 2 is skeleton bone 3. Its skeleton parent, bone 2, is not in the file, so the search
  // goes on up to bone 1.
  EXPECT_EQ(m_sim.getBone(2)->m_poParent, m_sim.getBone(1));
  // The level counts steps up the parents: 3 to 2 to 1 is two. Bone 3 is not above bone 1, which
  // gives -1.
  EXPECT_EQ(m_skeleton.boneBranchLevel(3, 1), 2);
  EXPECT_EQ(m_skeleton.boneBranchLevel(1, 3), -1);
  EXPECT_EQ(m_skeleton.boneBranchLevel(3, -1), 4) << "past the root: the depth plus one";

  SSoftBodyFileDesc missing = chainSoftBodyFile(2);
  missing.bones[1].name = "tail";
  const std::string text = writeSoftBodyText(missing);
  CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
  CSoftBodySim other;
  DynamicString error;
  // Loading succeeds because the file is well formed; the unknown name can only be found when
  // set-up compares it with the skeleton.
  ASSERT_TRUE(other.load(stream, error));
  EXPECT_FALSE(other.setup(m_instance, error, nullptr, nullptr));
  EXPECT_STREQ((const char*)error, "Bone 'tail' not found in skeleton.");
}

TEST_F(SoftBody, AStartRePosesTheBodiesOnlyWhenTheOwnerMovedMoreThanTwoFeetAcross) {
  buildChain(3);
  start(CVector(0.0f, 0.0f, 0.0f));
  EXPECT_TRUE(m_sim.isSBSActive());
  EXPECT_EQ(m_sim.getPoseState(), 1);
  EXPECT_EQ(bodyPos(0), CVector(0.0f, 0.0f, 0.5f));
  struct SCase {
    CVector position;
    bool bRePosed;
  };
  // The first bone is at (0, 0, 0.5); height does not count.
  const SCase cases[] = {
      {CVector(1.0f, 50.0f, 0.0f), false},
      {CVector(0.0f, -30.0f, 2.4f), false},
      {CVector(2.5f, 0.0f, 0.0f), true},
  };
  for (const SCase& c : cases) {
    // Each round depends on the one before having ended at the origin, which the stop and start at
    // the bottom of the loop see to.
    start(CVector(0.0f, 0.0f, 0.0f));  // back at the origin: the bodies are where they were
    const CVector before = bodyPos(0);
    start(c.position);
    // The distance is taken across the ground from the first body, not from the owner's last
    // position. For z = 2.4 it is 2.4 - 0.5 = 1.9, so nothing moves although the owner went 2.4;
    // for x = 2.5 it is about 2.55 and the bodies are placed anew.
    EXPECT_EQ(bodyPos(0), c.bRePosed ? c.position + CVector(0.0f, 0.0f, 0.5f) : before) << c.position.x;
    m_sim.stopSBS();
    start(CVector(0.0f, 0.0f, 0.0f));  // a stop always re-poses the next start
    EXPECT_EQ(bodyPos(0), CVector(0.0f, 0.0f, 0.5f));
  }
}

TEST_F(SoftBody, APushAtABoneIsSharedWithItsJointedNeighbours) {
  struct SCase {
    const char* szWhat;
    std::vector<int> parents;
    int pushed;
    std::vector<int> neighbours;
    // Both expected values equal the ten bones divided by the number that share the push: 10 / 2 =
    // 5 at the end of the chain and 10 / 5 = 2 at the hub.
    float share;  // of the push per unit mass, the pushed bone's share being 1
  };
  const SCase cases[] = {
      {"end of a chain of 10", {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 9, {8}, 5.0f},
      {"hub of 4", {-1, 0, 0, 0, 0, 1, 5, 6, 7, 8}, 0, {1, 2, 3, 4}, 2.0f},
  };
  for (const SCase& c : cases) {
    // The fixture's one sim is built again for each case, so the last case's bodies are dropped
    // first.
    m_sim.reset();
    std::vector<int> parents = c.parents;
    SSoftBodyFileDesc desc = chainSoftBodyFile(10);
    build(parents, desc);
    m_oIdentity.identity();
    const CVector origin(0.0f, 0.0f, 0.0f);
    const CVector push(1.0f, 0.0f, 0.0f);
    // Bone i's body is at (0, 0, i + 0.5).
    const CVector at(0.0f, 0.0f, static_cast<float>(c.pushed) + 0.6f);
    m_sim.startSBS(nullptr, m_instance, &origin, &m_oIdentity, &push, &at, false);
    // The force is read before any frame runs, while it still holds what the start added. Dividing
    // by the mass makes bones comparable whatever they weigh.
    auto perMass = [&](int bone) {
      dxBody* b = m_sim.getBone(bone)->m_poBody;
      return b->m_vecForce[0] / BodyGetMassValue(b);
    };
    const float unit = perMass(c.pushed);
    EXPECT_GT(unit, 0.0f) << c.szWhat;
    for (int i = 0; i < 10; ++i) {
      if (i == c.pushed) continue;
      const bool bNeighbour = std::find(c.neighbours.begin(), c.neighbours.end(), i) != c.neighbours.end();
      // Bones further along the chain must get nothing. The tolerance scales with the push, so it
      // does not depend on the push's size.
      EXPECT_NEAR(perMass(i), bNeighbour ? unit * c.share : 0.0f, unit * 1e-4f) << c.szWhat << " bone " << i;
    }
    m_sim.stopSBS();
  }
}

TEST_F(SoftBody, TheRestTestsWaitASecondAndTheBodiesSleepAfterTen) {
  buildChain(3);
  const CVector origin(0.0f, 0.0f, 0.0f);
  start(origin);
  // With the bodies asleep, the timer is the only thing left that can keep the rest tests false.
  m_sim.disableGeoms();  // every body asleep at once
  for (int i = 0; i < 29; ++i) {
    frame(origin);
    EXPECT_FALSE(m_sim.isSBSAtRest()) << i;
    EXPECT_FALSE(m_sim.isSBSNearRest()) << i;
  }
  frame(origin, 0.1f);
  EXPECT_TRUE(m_sim.isSBSAtRest());
  EXPECT_TRUE(m_sim.isSBSNearRest());

  for (bool bWithHero : {false, true}) {
    m_sim.setCollideWithHero(bWithHero);
    // A new start sets the timer back. If the time from the first part carried over, the bodies
    // would pass ten seconds before the 299 frames were done.
    start(origin);
    for (int i = 0; i < 299; ++i) frame(origin);
    EXPECT_TRUE(BodyIsEnabled(m_sim.getBone(1)->m_poBody)) << bWithHero;
    EXPECT_FALSE(m_sim.isSBSAtRest());
    frame(origin, 0.1f);
    // Bodies that collide with the hero are kept awake past the limit, and so the sim does not
    // count as at rest.
    EXPECT_EQ(BodyIsEnabled(m_sim.getBone(1)->m_poBody) != 0, bWithHero);
    EXPECT_EQ(m_sim.isSBSAtRest(), !bWithHero);
    EXPECT_TRUE(GeomIsEnabled(m_sim.getBone(1)->m_poGeom)) << "the geoms stay";
    m_sim.stopSBS();
    EXPECT_EQ(GeomIsEnabled(m_sim.getBone(1)->m_poGeom) != 0, bWithHero) << "a stop leaves them for the hero";
  }
}

TEST_F(SoftBody, ATornJointCollidesOnlyWithSoftBodyBonesForASecond) {
  buildChain(3);
  const CVector origin(0.0f, 0.0f, 0.0f);
  start(origin);
  dxGeom* geom = m_sim.getBone(2)->m_poGeom;
  frame(origin);
  EXPECT_EQ(GeomGetCollideBits(geom), 0x2010D7u) << "a whole joint changes nothing";
  // Lifting the last body by 3 pulls it off its joint with bone 1.
  BodySetPosition(m_sim.getBone(2)->m_poBody, 0.0f, 3.0f, 2.5f);
  frame(origin);
  // Bit 2 is the category set-up gives the bone geoms, so the torn bone meets its own kind and
  // nothing else. The bone at the other end of the joint keeps its full mask.
  EXPECT_EQ(GeomGetCollideBits(geom), 2u);
  EXPECT_EQ(GeomGetCollideBits(m_sim.getBone(1)->m_poGeom), 0x2010D7u);
  BodySetPosition(m_sim.getBone(2)->m_poBody, 0.0f, 0.0f, 2.5f);  // pulled back together
  // Closing the gap does not end the second early: the mask stays narrow for 29 more frames and
  // comes back with the longer one.
  for (int i = 0; i < 29; ++i) frame(origin);
  EXPECT_EQ(GeomGetCollideBits(geom), 2u);
  frame(origin, 0.1f);
  EXPECT_EQ(GeomGetCollideBits(geom), 0x2010D7u);
}

TEST_F(SoftBody, ATweenBlendsBackAndEndsInItsOwnFrame) {
  buildChain(3);
  const CVector origin(0.0f, 0.0f, 0.0f);
  start(origin);
  BodySetPosition(m_sim.getBone(2)->m_poBody, 0.0f, 0.9f, 2.5f);  // the last pose: bone 2 raised
  frame(origin);
  EXPECT_FLOAT_EQ(m_instance.getBoneOrgInBodySpace(2).y, 0.9f);
  // The arguments are the animation to go to, the tween time handed to the instance with it, and
  // the length of the blend. At 30 frames a second, 0.3 seconds is nine frames.
  m_sim.tweenToAnimation(4, 0.25f, 0.3f);
  EXPECT_TRUE(m_sim.isTweeningActive());
  EXPECT_EQ(m_sim.getDelta(), CVector(0.0f, 0.0f, 0.0f)) << "no offset while tweening";
  for (int i = 1; i <= 9; ++i) {
    frame(origin);
    if (i < 9) {
      EXPECT_TRUE(m_sim.isTweeningActive()) << i;
      // Strictly between the two poses: the height has left the bodies' 0.9 and not yet reached
      // the animation's 0. The bodies are off meanwhile, so nothing else moves the bone.
      EXPECT_GT(m_instance.getBoneOrgInBodySpace(2).y, 0.0f) << i;
      EXPECT_LT(m_instance.getBoneOrgInBodySpace(2).y, 0.9f) << i;
      EXPECT_FALSE(BodyIsEnabled(m_sim.getBone(2)->m_poBody));
    }
  }
  EXPECT_FALSE(m_sim.isTweeningActive());
  EXPECT_FALSE(m_sim.isSBSActive());
  EXPECT_EQ(m_instance.getAnimation(), 4);
  EXPECT_EQ(m_instance.getAnimationTween(), 0.25f);
  // The ninth frame already shows the home pose exactly, with no frame in which neither the sim
  // nor the animation sets the model.
  EXPECT_EQ(m_instance.getBoneOrgInBodySpace(2), CVector(0.0f, 0.0f, 2.0f)) << "on the animation";
}

TEST_F(SoftBody, ATweenIntoAnAnimationTheSkeletonLacksEndsAtOnceWithAWarning) {
  buildChain(3);
  const CVector origin(0.0f, 0.0f, 0.0f);
  // One index below the valid range of 0 to 4, the first one past it, and one far past it.
  for (int missing : {-1, 5, 99}) {
    start(origin);
    BodySetPosition(m_sim.getBone(2)->m_poBody, 0.0f, 0.9f, 2.5f);
    frame(origin);
    const int before = m_instance.getAnimation();
    m_sim.tweenToAnimation(missing, 0.0f, 0.3f);
    // Warnings are turned on around this single frame so that its text can be captured, and off
    // again so that other tests stay quiet.
    OSHostSetOption("warnings", "1");
    ::testing::internal::CaptureStderr();
    frame(origin);
    const std::string text = ::testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
    EXPECT_NE(text.find("no animation " + std::to_string(missing) + " to tween into"), std::string::npos) << text;
    EXPECT_FALSE(m_sim.isTweeningActive()) << missing;
    EXPECT_FALSE(m_sim.isSBSActive()) << missing;
    // A refused tween leaves the instance on the animation it had, and the bone keeps the height
    // of 0.9 that the bodies gave it.
    EXPECT_EQ(m_instance.getAnimation(), before) << missing;
    EXPECT_FLOAT_EQ(m_instance.getBoneOrgInBodySpace(2).y, 0.9f) << "the pose the bodies left: " << missing;
  }
}

TEST_F(SoftBody, AFallBelowTheWorldStopsEverythingAndTheDeltaFollowsTheRoot) {
  buildChain(3);
  start(CVector(0.0f, 0.0f, 0.0f));
  frame(CVector(0.0f, 0.0f, 0.0f));
  const CVector delta = m_sim.getDelta();
  EXPECT_EQ(delta, CVector(0.0f, -0.25f, 0.5f)) << "the first bone, half its width lower";
  // This offset undoes the lowering in the delta: adding the two gives (0, 0, 0.5), where the
  // first body really is.
  EXPECT_EQ(m_sim.getBone(0)->bPos, CVector(0.0f, 0.25f, 0.0f));
  frame(CVector(0.0f, -1001.0f, 0.0f));
  EXPECT_EQ(m_sim.getSettleTimer(), 0.0f);
  EXPECT_FALSE(BodyIsEnabled(m_sim.getBone(0)->m_poBody));
  EXPECT_EQ(GeomIsEnabled(m_sim.getBone(0)->m_poGeom), 0);
}

TEST_F(SoftBody, AFrozenBonePinsItsParentAndStaysAsleep) {
  // Bones 1 to 3 of a chain of 4: the sim hangs from the skeleton's root.
  SSoftBodyFileDesc desc = chainSoftBodyFile(4);
  desc.bones.erase(desc.bones.begin());
  desc.bones[2].freeze = 1;
  // The sim's bones 0, 1 and 2 are skeleton bones 1, 2 and 3, so the frozen one is skeleton bone
  // 3, with its origin at z = 3.
  build({-1, 0, 1, 2}, desc);
  start(CVector(0.0f, 0.0f, 0.0f));
  const CSoftBodyBone& first = *m_sim.getBone(0);
  EXPECT_EQ(jointBody1(first.m_poJoint), first.m_poBody);
  EXPECT_EQ(jointBody2(first.m_poJoint), nullptr) << "the first bone hangs from the world";
  const CSoftBodyBone& frozen = *m_sim.getBone(2);
  EXPECT_FALSE(BodyIsEnabled(frozen.m_poBody));
  // The frozen bone's joint holds the parent's body against the world instead of linking two
  // bodies. The anchor at z = 3.5 is the centre of the frozen body.
  EXPECT_EQ(jointBody1(frozen.m_poJoint), m_sim.getBone(1)->m_poBody);
  EXPECT_EQ(jointBody2(frozen.m_poJoint), nullptr);
  float anchor[4];
  JointGetBallAnchor2(frozen.m_poJoint, anchor);
  EXPECT_EQ(CVector(anchor[0], anchor[1], anchor[2]), CVector(0.0f, 0.0f, 3.5f));
  // Moving the owner by 1 in x must carry both world anchors along, since no second body is there
  // to move them.
  frame(CVector(1.0f, 0.0f, 0.0f));
  JointGetBallAnchor2(frozen.m_poJoint, anchor);
  EXPECT_EQ(CVector(anchor[0], anchor[1], anchor[2]), CVector(1.0f, 0.0f, 3.5f)) << "it follows the animation";
  JointGetBallAnchor2(first.m_poJoint, anchor);
  EXPECT_EQ(CVector(anchor[0], anchor[1], anchor[2]), CVector(1.0f, 0.0f, 1.0f)) << "at the first bone's origin";
  EXPECT_FALSE(BodyIsEnabled(frozen.m_poBody));
  // Following the animation re-aims the motors of the simulated bones only: the frozen
  // bone's motor is detached.
  m_sim.process(kSoftFrame, m_instance, nullptr, &m_vecFollowAt, &m_oIdentity, true, false);
  EXPECT_EQ(jointBody1(m_sim.getBone(1)->m_poMotor), m_sim.getBone(1)->m_poBody);
  EXPECT_EQ(jointBody1(frozen.m_poMotor), nullptr);
}

TEST_F(SoftBody, SelfCollisionAndMasksReachEveryBoneGeom) {
  buildChain(2);
  m_sim.setSelfCollide(false);
  EXPECT_EQ(GeomGetCollideBits(m_sim.getBone(1)->m_poGeom), 0x2010D5u);
  // The first argument is ANDed in and the second ORed: 0x2010D5 loses its D to become 0x201005,
  // and the 2 brings back the bit that setSelfCollide(false) had cleared, giving 0x201007.
  m_sim.maskCollideBits(0xFFFFFF0Fu, 0x2u);
  EXPECT_EQ(m_sim.getCollideMask(), 0x201007u);
  EXPECT_EQ(GeomGetCollideBits(m_sim.getBone(0)->m_poGeom), 0x201007u);
  EXPECT_EQ(m_sim.findBoneByName("BONE1"), 1);
  EXPECT_EQ(m_sim.findBoneByName("bone7"), -1);
}

TEST_F(SoftBody, JointsThatCouldNotBeBuiltAreRefusedAtSetUp) {
  struct SCase {
    const char* szWhat;
    // The bone is an index into the sim, whose first bone is skeleton bone 1. That is why index 1
    // is reported as 'bone2'.
    int bone, jointKind, hingeAxis, freeze;
    const char* szError;
  };
  const SCase cases[] = {
      {"hinge axis 2", 1, 1, 2, 0, "CSoftBodySim::setup - bone 'bone2': unknown hinge axis 2"},
      {"first bone fixed", 0, 3, 1, 0, "CSoftBodySim::setup - bone 'bone1': joint kind 3 cannot hang from the world"},
      {"first bone hinged", 0, 1, 1, 0, "CSoftBodySim::setup - bone 'bone1': joint kind 1 cannot hang from the world"},
      {"frozen slider", 2, 4, 1, 1, "CSoftBodySim::setup - bone 'bone3': joint kind 4 cannot hang from the world"},
  };
  for (const SCase& c : cases) {
    SSoftBodyFileDesc desc = chainSoftBodyFile(4);
    desc.bones.erase(desc.bones.begin());  // the sim hangs from the skeleton's root
    desc.bones[c.bone].jointKind = c.jointKind;
    desc.bones[c.bone].hingeAxis = c.hingeAxis;
    desc.bones[c.bone].freeze = c.freeze;
    // build() is not used because it asserts that set-up succeeds, and here it has to fail after a
    // good load.
    loadAnimated(m_skeleton, {"bone0", "bone1", "bone2", "bone3"}, {-1, 0, 1, 2});
    loadBoneOffsetsModel(m_model, m_skeleton, {});
    m_instance.setModelPtr(&m_model);
    const std::string text = writeSoftBodyText(desc);
    CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
    DynamicString error;
    ASSERT_TRUE(m_sim.load(stream, error)) << c.szWhat;
    EXPECT_FALSE(m_sim.setup(m_instance, error, nullptr, nullptr)) << c.szWhat;
    EXPECT_STREQ((const char*)error, c.szError) << c.szWhat;
  }
}

TEST_F(SoftBody, EachShapeMakesItsGeom) {
  SSoftBodyFileDesc desc = chainSoftBodyFile(4);
  // The shape number in the file picks the geom class in the order of the list below. The third
  // dimension is set so that no length is taken from the tip.
  for (int i = 0; i < 4; ++i) {
    desc.bones[i].shape = i;
    desc.bones[i].dimensions[2] = 1.5f;
  }
  build({-1, 0, 1, 2}, desc);
  const int classes[] = {dBoxClass, dSphereClass, dCapsuleClass, dCylinderClass};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GeomGetClass(m_sim.getBone(i)->m_poGeom), classes[i]) << i;
  EXPECT_EQ(GeomSphereGetRadius(m_sim.getBone(1)->m_poGeom), 0.25f);
  float radius = 0.0f, length = 0.0f;
  GeomCapsuleGetParams(m_sim.getBone(2)->m_poGeom, &radius, &length);
  EXPECT_EQ(radius, 0.25f);
  // The caps add a radius of 0.25 at each end, so the whole capsule is 1.5 long again. The
  // cylinder has no caps and keeps the full 1.5.
  EXPECT_EQ(length, 1.0f) << "the third dimension less the first";
  dxGeom* cylinder = m_sim.getBone(3)->m_poGeom;
  GeomCylinderGetParams(cylinder, &radius, &length, nullptr);
  EXPECT_EQ(radius, 0.25f);
  EXPECT_EQ(length, 1.5f);
  EXPECT_TRUE(GeomIsTransformed(cylinder)) << "turned so that its axis runs along the bone";
}

TEST_F(SoftBody, TheLargestSkeletonFitsThePoseBuffers) {
  std::vector<int> parents;
  for (int i = 0; i < CSkeleton::kMaxBones; ++i) parents.push_back(i - 1);
  // Three bones are simulated, but the pose covers the whole skeleton, so its buffers must hold
  // the full kMaxBones.
  build(parents, chainSoftBodyFile(3));
  const CVector origin(0.0f, 0.0f, 0.0f);
  start(origin);
  m_sim.tweenToAnimation(1, 0.0f, 0.1f);
  // One frame is a third of the tween's 0.1 seconds, so the blend is still running when the last
  // bone is checked. That bone has no body and must stay at its home place.
  frame(origin);
  EXPECT_TRUE(m_sim.isTweeningActive());
  EXPECT_EQ(m_instance.getBoneOrgInBodySpace(CSkeleton::kMaxBones - 1),
            CVector(0.0f, 0.0f, static_cast<float>(CSkeleton::kMaxBones - 1)));
}
