// Model instances: binding a model by name, parts and their limits, the material palette,
// the posed box, display-list set-up, the matrix states an edit leaves, blends at their
// extremes, and the bone-space setters checked against double-precision references.
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimation.h"
#include "core/Heap.h"
#include "core/StrList.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/anim/SkinnedModelFixture.h"

#include <cmath>

namespace {

// A rotation and translation in doubles: the reference the float code is held to.
struct SDoubleFrame {
  // Rows are this frame's axes seen from the outer frame, and t is its origin. A row vector p
  // therefore goes out as p * r + t, the same layout as CXForm, whose row 3 is the translation.
  double r[3][3];
  double t[3];

  static SDoubleFrame ofPose(const SPoseBone& bone) {
    const double w = bone.m_orient.w, x = bone.m_orient.x, y = bone.m_orient.y, z = bone.m_orient.z;
    // Dividing by the squared length keeps r a pure rotation even when the float quaternion is not
    // quite unit length. For w = y = 0.7071, s is 2 and the rows come out as (0, 0, -1), (0, 1,
    // 0), (1, 0, 0), a quarter turn about y.
    const double s = 2.0 / (w * w + x * x + y * y + z * z);
    SDoubleFrame f = {{{1 - s * (y * y + z * z), s * (x * y + w * z), s * (x * z - w * y)},
                       {s * (x * y - w * z), 1 - s * (x * x + z * z), s * (y * z + w * x)},
                       {s * (x * z + w * y), s * (y * z - w * x), 1 - s * (x * x + y * y)}},
                      {bone.m_position.x, bone.m_position.y, bone.m_position.z}};
    return f;
  }
  // This frame, then the outer one (row vectors).
  SDoubleFrame then(const SDoubleFrame& outer) const {
    // Built in a separate frame because the products read r and t of this one throughout. A point
    // goes out as (p * r + t) * outer.r + outer.t, so the rotation is r * outer.r.
    SDoubleFrame f;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        f.r[i][j] = 0.0;
        for (int k = 0; k < 3; ++k) f.r[i][j] += r[i][k] * outer.r[k][j];
      }
    for (int j = 0; j < 3; ++j) {
      // This frame's origin is itself a point of the outer frame: it is turned by the outer
      // rotation and then moved by the outer translation.
      f.t[j] = outer.t[j];
      for (int k = 0; k < 3; ++k) f.t[j] += t[k] * outer.r[k][j];
    }
    return f;
  }
  // A body point in this frame (the inverse of a rotation is its transpose).
  CVector local(const CVector& p) const {
    // The translation comes off first, then the remainder is dotted with each axis row. This
    // undoes p * r + t only while r has no scale, which ofPose ensures.
    const double d[3] = {p.x - t[0], p.y - t[1], p.z - t[2]};
    double out[3];
    for (int i = 0; i < 3; ++i) out[i] = d[0] * r[i][0] + d[1] * r[i][1] + d[2] * r[i][2];
    return CVector(static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2]));
  }
};

// Starts each test with m_instance bound to figure.bfm in its home pose. Results are compared with
// reference(), which rebuilds a bone's body frame from the stored local poses in doubles and so
// doesn't depend on the matrices the instance caches.
class DeformableModelInstances : public CSkinnedModelFixture {
 protected:
  void SetUp() override {
    CSkinnedModelFixture::SetUp();
    bind(m_instance);
  }
  // The instance lets go of its model before the base class takes down what the model was loaded
  // from.
  void TearDown() override {
    m_instance.setModelPtr(nullptr);  // gives back the palette's materials too
    CSkinnedModelFixture::TearDown();
  }
  void bind(CDeformableModelInstance& instance, const char* name = "figure.bfm") {
    instance.setModelName(name);
    // A failed ASSERT in a helper leaves only the helper. The calling test goes on, with the
    // failure recorded.
    DynamicString error;
    CStrList dependencies;
    ASSERT_TRUE(instance.cache(error, dependencies, false)) << static_cast<const char*>(error);
  }
  // The body frame of a bone from the pose, in doubles.
  SDoubleFrame reference(int bone) {
    // Starts with the bone's local pose and appends each parent's until the parent index is
    // negative. For the arm, bone 2, that is pose 2, then pose 1, then pose 0; the order matters
    // because rotations don't commute.
    SDoubleFrame frame = SDoubleFrame::ofPose(m_instance.getOneBonePose(bone));
    for (int parent = m_instance.getSkeletonPtr()->getBone(bone).m_parent; parent >= 0;
         parent = m_instance.getSkeletonPtr()->getBone(parent).m_parent)
      frame = frame.then(SDoubleFrame::ofPose(m_instance.getOneBonePose(parent)));
    return frame;
  }
  // Stops at the first element out of tolerance and reports its place and both values, so a
  // failure shows whether the rotation or the translation went wrong.
  static ::testing::AssertionResult matches(const CXForm& x, const SDoubleFrame& f, double tolerance) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        if (std::fabs(x.m[i][j] - f.r[i][j]) > tolerance)
          return ::testing::AssertionFailure() << "rotation [" << i << "][" << j << "] " << x.m[i][j] << " vs " << f.r[i][j];
      if (std::fabs(x.m[3][i] - f.t[i]) > tolerance)
        return ::testing::AssertionFailure() << "translation " << i << " " << x.m[3][i] << " vs " << f.t[i];
    }
    return ::testing::AssertionSuccess();
  }

  CDeformableModelInstance m_instance;
};

// Cosine and sine of 45 degrees, the half angle of a quarter turn. As w and y of a quaternion it
// turns 90 degrees about y.
const float kQuarter = 0.70710678f;

TEST_F(DeformableModelInstances, BindingGivesTheFullModelChannelTheHomePoseAndThePalette) {
  CDeformableModelCacheEntry* model = CDeformableModelCache::findByName("figure.bfm");
  ASSERT_EQ(m_instance.getModelPtr(), model);
  EXPECT_EQ(model->m_refCount, 1) << "the cache's load reference went back";
  ASSERT_EQ(m_instance.getChannelCount(), 1);
  const CBlendChannel& channel = m_instance.getChannel(0);
  EXPECT_STREQ(channel.m_name, "Full Model");
  EXPECT_EQ(channel.m_type, CHANNEL_BLEND);
  EXPECT_EQ(channel.m_priority, 0.0f);
  EXPECT_TRUE(channel.m_bones.isAllBones());
  EXPECT_EQ(channel.m_varContext.getParent(), &m_instance.getVarContext());
  EXPECT_EQ(m_instance.getBoneCount(), 4);
  EXPECT_EQ(m_instance.getOneBonePose(2).m_position, CVector(0.3f, 0.2f, 0.0f));
  EXPECT_EQ(m_instance.getOneBonePose(2).m_orient.w, 1.0f);
  // The offsets add up along the chain: the arm's own y of 0.2 on top of the spine's 1.5 gives
  // 1.7. No bone is turned in the home pose, so a plain sum is enough.
  EXPECT_TRUE(sameVector(m_instance.getBoneOrgInBodySpace(2), CVector(0.3f, 1.7f, 0.0f), 1e-6f));
  ASSERT_NE(m_instance.getMaterialPalette(), nullptr);
  EXPECT_EQ(m_instance.getMaterialPalette()[0], model->getMaterial(0));
  EXPECT_EQ(m_instance.getDisplayListFlags(), 1) << "one opaque material";
  // Exact equality holds because nothing has been posed since the bind, so both boxes come from
  // the same home pose.
  EXPECT_EQ(m_instance.m_bindBoundingBox.max, m_instance.getGoodBoundingBox()->max);
  // Each bone costs one local pose and two matrices. An instance without a model costs only its
  // own size, as the next test checks.
  EXPECT_EQ(m_instance.getMemoryUsage(),
            static_cast<int>(sizeof(CDeformableModelInstance) + 4 * (sizeof(SPoseBone) + 2 * sizeof(CXForm))));
  // Channels join in priority order; a second external-pose channel is refused.
  EXPECT_EQ(m_instance.addChannel(70.0f, -1, "pose", CHANNEL_EXTERNAL_POSE), 1);
  EXPECT_EQ(m_instance.addChannel(71.0f, -1, "again", CHANNEL_EXTERNAL_POSE), -1);
  // The result is the channel's index, while getChannelOrder gives the index found at a place in
  // the priority order. Both agree here because equal priorities keep their order of arrival. Bone
  // 2 instead of -1 limits the channel to part of the skeleton.
  EXPECT_EQ(m_instance.addChannel(70.0f, 2, "arm", CHANNEL_BLEND), 2);
  EXPECT_EQ(m_instance.getChannelOrder(1), 1);
  EXPECT_EQ(m_instance.getChannelOrder(2), 2) << "after the equal priority";
  EXPECT_FALSE(m_instance.getChannel(2).m_bones.isAllBones());
}

TEST_F(DeformableModelInstances, NamingAModelUnbindsShowsEveryPartAndInvalidates) {
  // Asking for the box computes the matrices and leaves the state at 1, so the -1 below can only
  // come from the renaming.
  m_instance.getGoodBoundingBox();
  m_instance.setPartStatus(1, false);
  EXPECT_FALSE(m_instance.getPartStatus(1));
  m_instance.setModelName("other.bfm");
  EXPECT_EQ(m_instance.getModelPtr(), nullptr);
  EXPECT_TRUE(m_instance.getPartStatus(1));
  EXPECT_EQ(m_instance.getMatrixState(), -1);
  // Without a model the box is a unit cube around the origin, so callers still get a usable box
  // and no null pointer.
  const CBoundingBox3D* box = m_instance.getGoodBoundingBox();
  EXPECT_EQ(box->min, CVector(-0.5f, -0.5f, -0.5f));
  EXPECT_EQ(box->max, CVector(0.5f, 0.5f, 0.5f));
  // The exit happens in a child process, so the test carries on with its own instance unchanged.
  EXPECT_EXIT(m_instance.getSkeletonPtr(), ::testing::ExitedWithCode(1),
              "CDeformableModelInstance::getSkeletonPtr - Invalid skeleton pointer");
  CDeformableModelInstance fresh;
  EXPECT_EQ(fresh.getMemoryUsage(), static_cast<int>(sizeof(CDeformableModelInstance)));
}

TEST_F(DeformableModelInstances, PartNumbersOutsideTheModelAreIgnoredOrFatal) {
  // Cleans the box first, so the dirty checks below show only what the part calls did.
  m_instance.getGoodBoundingBox();
  m_instance.setPartStatus(-1, false);
  m_instance.setPartStatus(1, true);
  EXPECT_FALSE(m_instance.isBoundingBoxDirty()) << "an unchanged part leaves the box";
  m_instance.setPartStatus(1, false);
  EXPECT_TRUE(m_instance.isBoundingBoxDirty());
  // The figure has parts 0 to 2, making 3 the first number outside. Reading such a part answers
  // false, while hiding it, below, is fatal.
  EXPECT_FALSE(m_instance.getPartStatus(3)) << "beyond the model's parts";
  EXPECT_FALSE(m_instance.getPartStatus(-1));
  EXPECT_EXIT(m_instance.setPartStatus(3, false), ::testing::ExitedWithCode(1),
              "CDeformableModel::setPartStatus - bogus part number 3 for model figure.bfm");
  EXPECT_EXIT(m_instance.getPartBoundingBox(-1), ::testing::ExitedWithCode(1),
              "bogus part number -1 for model figure.bfm");
  CDeformableModelInstance unbound;
  unbound.setModelName("later.bfm");
  // With no model there is no part count to check against, so only the table size of 200 limits
  // the number: 150 is stored and 200 is fatal.
  unbound.setPartStatus(150, false);
  EXPECT_FALSE(unbound.getPartStatus(150));
  EXPECT_EXIT(unbound.setPartStatus(200, false), ::testing::ExitedWithCode(1),
              "bogus part number 200 for model later.bfm");
  // The box is in body space. The arm's origin at (0.3, 1.7, 0) plus its own corner (-0.05, -0.5,
  // -0.05) gives (0.25, 1.2, -0.05).
  const CBoundingBox3D arm = m_instance.getPartBoundingBox(1);
  EXPECT_TRUE(sameVector(arm.min, CVector(0.25f, 1.2f, -0.05f), 1e-6f));
}

TEST_F(DeformableModelInstances, SwappingAMaterialNeedsBothNames) {
  SMaterialWriterDesc wood, stone;
  wood.blendMode = 0;
  stone.blendType = 1;
  writeMaterialFile("wood", wood);
  writeMaterialFile("stone", stone);
  SDeformableModelDesc desc = figureModelFile();
  desc.materials[0] = plainModelMaterial("wood");
  m_disc.write("skeletal/named.bfm", writeDeformableModel(desc));
  CDeformableModelInstance instance;
  bind(instance, "named.bfm");
  CMaterial* original = instance.getMaterialPalette()[0];
  // Nothing in the palette is called glass, and in the next call no material is called missing.
  // Either failure alone has to leave the palette entry as it was.
  instance.swapMaterial("glass", "stone");
  instance.swapMaterial("wood", "missing");
  EXPECT_EQ(instance.getMaterialPalette()[0], original);
  // The old name is matched without regard to case. The display-list flags follow the palette in
  // use, so they go from 1 for opaque to 2 for translucent.
  instance.swapMaterial("WOOD", "stone");
  EXPECT_STREQ(instance.getMaterialPalette()[0]->name, "stone");
  EXPECT_EQ(instance.getDisplayListFlags(), 2) << "now translucent";
  instance.resetMaterialPalette();
  EXPECT_EQ(instance.getMaterialPalette()[0], original);
  instance.setModelPtr(nullptr);
}

// State 1 means the matrices are current, 0 that only the flagged bones are stale, and -1 that all
// are stale whatever the flags say.
TEST_F(DeformableModelInstances, EditsLeaveTheMatrixStatesTheyShould) {
  m_instance.getGoodBoundingBox();
  EXPECT_EQ(m_instance.getMatrixState(), 1);
  CBoneSet arm;
  arm.reset(m_instance.getSkeletonPtr(), 2, 1.0f);
  m_instance.invalidateMatrices(&arm);
  EXPECT_EQ(m_instance.getMatrixState(), 0);
  EXPECT_TRUE(m_instance.isBoneMatrixStale(2));
  EXPECT_FALSE(m_instance.isBoneMatrixStale(1));
  EXPECT_FALSE(m_instance.isBoneMatrixStale(3));
  EXPECT_TRUE(m_instance.isBoundingBoxDirty());
  CBoneSet two;
  two.reset(m_instance.getSkeletonPtr(), 2, 1.0f);
  two.addBone(0, 0.5f);
  m_instance.invalidateMatrices(&two);
  EXPECT_EQ(m_instance.getMatrixState(), -1) << "two blocks make everything stale";
  // A null set stands for the whole model and sets only the state. With the state at -1 a bone's
  // flag says nothing by itself: bone 1 reads as not stale here although its matrix has to be
  // recomputed. Look at the state before the flags.
  m_instance.invalidateMatrices(nullptr);
  EXPECT_TRUE(m_instance.isBoneMatrixStale(2)) << "flags left as they were";
  EXPECT_FALSE(m_instance.isBoneMatrixStale(1));
  m_instance.getGoodBoundingBox();
  // The same pose is written back, and the branch still goes stale: the setter doesn't compare old
  // and new. Bone 2's flag, set earlier, was cleared by the box query just before.
  m_instance.setOneBonePose(3, m_instance.getOneBonePose(3));
  EXPECT_EQ(m_instance.getMatrixState(), 0) << "a bone's branch";
  EXPECT_TRUE(m_instance.isBoneMatrixStale(3));
  EXPECT_FALSE(m_instance.isBoneMatrixStale(2));
  m_instance.poseToAnimation();
  EXPECT_EQ(m_instance.getMatrixState(), -1);
  EXPECT_TRUE(sameVector(m_instance.getBoneOrgInBodySpace(3), CVector(0, 0.5f, 0), 1e-6f)) << "no active channel";
}

TEST_F(DeformableModelInstances, BlendsAtTheirExtremesSkipOrCopy) {
  SPoseBone target[4];
  m_instance.getPose(target);
  for (SPoseBone& bone : target) {
    bone.m_position = bone.m_position + CVector(1, 0, 0);
    bone.m_orient = CQuat(kQuarter, 0, kQuarter, 0);
  }
  m_instance.getGoodBoundingBox();
  // A weight this near zero returns early. Hence the exact comparison of the position and the
  // matrix state still at 1.
  m_instance.tweenToPose(target, 0.0005f, nullptr);
  EXPECT_EQ(m_instance.getMatrixState(), 1) << "nothing blended, nothing invalidated";
  EXPECT_EQ(m_instance.getOneBonePose(1).m_position, CVector(0, 0.5f, 0));
  m_instance.tweenToPose(target, 0.5f, nullptr);
  EXPECT_TRUE(sameVector(m_instance.getOneBonePose(1).m_position, CVector(0.5f, 0.5f, 0), 1e-6f));
  EXPECT_EQ(m_instance.getMatrixState(), -1);
  // Bone 1 is at x = 0.5 and its target at 1, so a true blend would give 0.99975. The exact match
  // shows that the target is copied, which lets a finished blend land on its pose without residue.
  m_instance.tweenToPose(target, 0.9995f, nullptr);
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(m_instance.getOneBonePose(b).m_position, target[b].m_position) << b;
    EXPECT_EQ(m_instance.getOneBonePose(b).m_orient.y, target[b].m_orient.y) << b;
  }
  // Blending another array toward a sampled frame leaves the instance alone.
  m_instance.getGoodBoundingBox();
  SPoseBone other[4];
  m_instance.getPose(other);
  // m_pose names the array that is both the start of the blend and its destination. The instance's
  // own pose stays on the target at x = 1, while the array moves halfway to the home x of 0 and
  // reads 0.5.
  SGetPoseInfo request;
  request.m_animation = 0;
  request.m_pose = other;
  m_instance.tweenPoseToFrame(request, 0.5f);
  EXPECT_EQ(m_instance.getMatrixState(), 1);
  EXPECT_EQ(m_instance.getOneBonePose(1).m_position, target[1].m_position);
  EXPECT_TRUE(sameVector(other[1].m_position, CVector(0.5f, 0.5f, 0), 1e-6f)) << "halfway home";
}

TEST_F(DeformableModelInstances, BoneSpaceSettersAgreeWithDoublePrecision) {
  // The spine turned a quarter about y: the arm's body point lands in the spine's frame.
  m_instance.setBoneOrientInParentBoneSpace(1, CQuat(kQuarter, 0, kQuarter, 0));
  const CVector wanted(0.7f, 1.9f, -0.4f);
  // The setter has to take the point through the inverse of the parent's body frame. From the
  // spine at (0, 1.5, 0) the difference is (0.7, 0.4, -0.4), and after the quarter turn the stored
  // position is (0.4, 0.4, 0.7).
  m_instance.setBoneOrgInBodySpace(2, wanted);
  EXPECT_TRUE(sameVector(m_instance.getOneBonePose(2).m_position, reference(1).local(wanted), 1e-5f));
  EXPECT_TRUE(sameVector(m_instance.getBoneOrgInBodySpace(2), wanted, 1e-5f));
  m_instance.setBoneOrgInBodySpace(0, CVector(1, 2, 3));
  EXPECT_EQ(m_instance.getOneBonePose(0).m_position, CVector(1, 2, 3)) << "a root takes the point as it is";
  // A body orientation given to the arm comes back from the quaternions alone and from the
  // matrices, each against the double chain.
  const CQuat turn = euler2quat_L2P(CEulerAngles(0.3f, -1.1f, 0.4f));
  // The pose stores orientations relative to the parent, so the spine's quarter turn must be taken
  // out of turn first. Composing the chain again has to put it back.
  m_instance.setBoneOrientInBodySpace(2, turn);
  EXPECT_TRUE(sameRotation(m_instance.calcBoneOrientInBodySpace(2), turn, 1e-5f));
  for (int bone = 0; bone < 4; ++bone) EXPECT_TRUE(matches(*m_instance.getOneMatrix(bone), reference(bone), 1e-5)) << bone;
  // Checks the stored pose itself against the requested turn, through the double chain, so an
  // error shared by the setter and the float matrices would still show.
  SDoubleFrame body = reference(2);
  const CXForm fromQuat = quat2xform(turn);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(body.r[i][j], fromQuat.m[i][j], 1e-5) << i << j;
}

TEST_F(DeformableModelInstances, ACanonicalOrientationComesBackThroughTheBonesAxes) {
  // The skeleton file is about to be replaced under the same name. The instance lets go and the
  // caches are swept first, so that bind reads the new file and not the cached skeleton.
  m_instance.setModelPtr(nullptr);
  sweepSkeletalCaches();
  m_disc.write("skeletal/figure.skb", writeSkeletonFile(figureSkeletonFile(true)));
  bind(m_instance);
  m_instance.setBoneOrientInParentBoneSpace(1, CQuat(kQuarter, 0, kQuarter, 0));
  CMatrix wanted;
  wanted.genMatrix(CEulerAngles(0.2f, 0.9f, -0.5f));
  m_instance.setBoneOrientInCanonicalBodySpace(2, wanted);
  CXForm canonical;
  canonical.identity();
  m_instance.getBoneCanonicalToBodyMatrix(2, &canonical);
  // The indices are swapped because CMatrix keeps the axes in columns and CXForm keeps them in
  // rows.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(canonical.m[i][j], wanted.m[j][i], 1e-4f) << i << j;
  // Placed in the world and back: the canonical frame lands where it was asked to.
  CMatrix actor;
  actor.genMatrix(CEulerAngles(0.0f, 1.2f, 0.0f));
  const CVector actorAt(5, 0, -2), boneAt(5.5f, 1.5f, -2.2f);
  // The world position is first brought into the actor's frame: (5.5, 1.5, -2.2) less (5, 0, -2)
  // is (0.5, 1.5, -0.2), which the actor's turn is then taken out of. Only after that can it be
  // made relative to the parent bone.
  m_instance.poseCanonicalBoneInWorldSpace(2, boneAt, wanted, actorAt, actor);
  const CXForm world = m_instance.getCanonicalToWorldTransform(2, actorAt, actor);
  EXPECT_TRUE(sameVector(world.extractTrans(), boneAt, 1e-4f));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(world.m[i][j], wanted.m[j][i], 1e-4f) << i << j;
}

TEST_F(DeformableModelInstances, ADisplayListNodeCarriesCopiesOfTheMatricesAndTheChosenPackets) {
  CDisplayList list;
  SDeformableModelRenderOptions options;
  // With all three parts hidden no packet is chosen, and the call returns null before a node is
  // taken from the list.
  for (int part = 0; part < 3; ++part) m_instance.setPartStatus(part, false);
  EXPECT_EQ(m_instance.addToDisplayListNoTrivialReject(list, 1, nullptr, options), nullptr) << "nothing to draw";
  EXPECT_EQ(list.m_nNodeCount, 0);
  // The figure's packet lists all three parts, and one of them showing is enough for it to be
  // drawn.
  m_instance.setPartStatus(2, true);
  CDisplayListNode* node = m_instance.addToDisplayListNoTrivialReject(list, 1, nullptr, options);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_pUserData2, &m_instance);
  const SDeformableModelDisplayListData* data = static_cast<const SDeformableModelDisplayListData*>(node->m_pUserData);
  EXPECT_EQ(data->m_model, m_instance.getModelPtr());
  ASSERT_EQ(data->m_packetCount, 1);
  // Packets and materials are held as pointers into the model and the palette, so both must stay
  // in place until the list has been drawn. Only the matrices are copied.
  EXPECT_EQ(data->m_packets[0], &m_instance.getModelPtr()->getLod(0).m_packets[0]);
  EXPECT_EQ(data->m_materials[0], m_instance.getMaterialPalette()[0]);
  EXPECT_EQ(data->m_morph, nullptr);
  EXPECT_TRUE(data->m_matrices[2] == *m_instance.getOneMatrix(2));
  // Posing after the node was queued changes the instance's matrix but not the node's, so the list
  // draws the pose of the moment it was added.
  m_instance.setBoneOrgInBodySpace(2, CVector(9, 9, 9));
  EXPECT_FALSE(data->m_matrices[2] == *m_instance.getOneMatrix(2)) << "the node kept its own copy";
}

}  // namespace
