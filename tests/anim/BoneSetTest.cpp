// Bone sets and pose blending: ranges added to block lists (a table of lists before and
// after), the overlap classes, sets of a bone's subtree, and the pose arithmetic: tweens,
// differences applied whole and in part, powers of rotations, home poses and origins.
#include "anim/BoneSet.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/anim/SkeletonFixture.h"

#include <string>
#include <vector>

namespace {

// A range of bones with both ends included, so {10, 10, w} is the single bone 10. The tables below
// write their blocks in the order first, last, weight.
struct SBlockDesc {
  int first, last;
  float weight;
};

// The two overloads must write the same text for the same blocks, because the tests compare their
// strings; change the format in both or in neither. Weights come out with six decimals, so smaller
// differences do not show. An empty set gives an empty string.
std::string describeBlocks(const CBoneSet& set) {
  std::string text;
  for (int i = 0; i < set.getBlockCount(); ++i) {
    const CBoneSet::Block& block = set.getBlock(i);
    text += std::to_string(block.first) + ".." + std::to_string(block.last) + "@" + std::to_string(block.weight) + " ";
  }
  return text;
}

std::string describeBlocks(const std::vector<SBlockDesc>& blocks) {
  std::string text;
  for (const SBlockDesc& block : blocks)
    text += std::to_string(block.first) + ".." + std::to_string(block.last) + "@" + std::to_string(block.weight) + " ";
  return text;
}

// A new range overrides what it covers: old blocks are cut back, split or swallowed, then
// neighbours of equal weight are joined. In "across a gap", 2..9 at 1.0 lands on 0..3 and 8..10 at
// 0.5, which leaves 0..1 and 10..10 of the old blocks on either side of it.
TEST(BoneSet, AddingARangeKeepsTheBlocksSortedApartAndJoined) {
  struct SCase {
    const char* szWhat;
    std::vector<SBlockDesc> before;
    SBlockDesc added;
    std::vector<SBlockDesc> after;
  } cases[] = {
      {"into an empty set", {}, {4, 6, 1.0f}, {{4, 6, 1.0f}}},
      {"the front of a block", {{0, 10, 1.0f}}, {0, 5, 0.5f}, {{0, 5, 0.5f}, {6, 10, 1.0f}}},
      {"inside a block", {{0, 10, 1.0f}}, {3, 4, 0.5f}, {{0, 2, 1.0f}, {3, 4, 0.5f}, {5, 10, 1.0f}}},
      {"touching, same weight", {{0, 10, 1.0f}}, {11, 12, 1.0f}, {{0, 12, 1.0f}}},
      {"touching, other weight", {{0, 10, 1.0f}}, {11, 12, 0.5f}, {{0, 10, 1.0f}, {11, 12, 0.5f}}},
      {"the same range again", {{0, 10, 1.0f}}, {0, 10, 0.25f}, {{0, 10, 0.25f}}},
      {"apart, before", {{10, 20, 1.0f}}, {0, 3, 1.0f}, {{0, 3, 1.0f}, {10, 20, 1.0f}}},
      {"filling a gap", {{0, 3, 1.0f}, {8, 10, 1.0f}}, {4, 7, 1.0f}, {{0, 10, 1.0f}}},
      {"across a gap", {{0, 3, 0.5f}, {8, 10, 0.5f}}, {2, 9, 1.0f}, {{0, 1, 0.5f}, {2, 9, 1.0f}, {10, 10, 0.5f}}},
      {"around a block", {{5, 10, 1.0f}}, {0, 20, 0.5f}, {{0, 20, 0.5f}}},
      {"over a block's end", {{0, 10, 1.0f}}, {5, 15, 0.5f}, {{0, 4, 1.0f}, {5, 15, 0.5f}}},
      {"over a block's start", {{5, 15, 1.0f}}, {0, 10, 0.5f}, {{0, 10, 0.5f}, {11, 15, 1.0f}}},
  };
  for (const SCase& c : cases) {
    CBoneSet set;
    // The starting list goes in through addRange too, so a row must give it sorted, apart and with
    // nothing left to join.
    for (const SBlockDesc& block : c.before) set.addRange(block.first, block.last, block.weight);
    // An assertion, not an expectation: if the starting set is not as written, the result after
    // the next range means nothing.
    ASSERT_EQ(describeBlocks(set), describeBlocks(c.before)) << c.szWhat;
    set.addRange(c.added.first, c.added.last, c.added.weight);
    EXPECT_EQ(describeBlocks(set), describeBlocks(c.after)) << c.szWhat;
  }
}

// The rows fix the classes as 0 for apart, 1 for a partial overlap, 2 for a within b and 3 for b
// within a, with equal ranges counted as 2 whatever their weights. Blocks that merely touch, such
// as 2..4 and 5..8, give 1 if their weights agree and the test is not strict, otherwise 0.
TEST(BoneSet, OverlapClassesNameWhichBlockLiesWithinWhich) {
  struct SCase {
    CBoneSet::Block a, b;
    bool bStrict;
    int expected;
  } cases[] = {
      {{2, 4, 1.0f}, {5, 8, 1.0f}, false, 1}, {{2, 4, 1.0f}, {5, 8, 1.0f}, true, 0},
      {{2, 4, 1.0f}, {5, 8, 0.5f}, false, 0}, {{5, 8, 1.0f}, {0, 9, 1.0f}, false, 2},
      {{0, 9, 1.0f}, {5, 8, 1.0f}, false, 3}, {{0, 5, 1.0f}, {3, 9, 0.5f}, true, 1},
      {{0, 3, 1.0f}, {6, 9, 1.0f}, false, 0}, {{4, 6, 1.0f}, {4, 6, 0.5f}, false, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CBoneSet::isOverlap(c.a, c.b, c.bStrict), c.expected)
        << int(c.a.first) << ".." << int(c.a.last) << " and " << int(c.b.first) << ".." << int(c.b.last);
}

TEST(BoneSet, AResetCoversEveryBoneOrOneBonesSubtree) {
  std::vector<std::string> names;
  std::vector<int> parents;
  for (int i = 0; i < 30; ++i) {
    names.push_back("b" + std::to_string(i));
    // Bones 6 to 8 hang from bone 5 and bone 9 from bone 8, so the subtree of 5 is 5..9 and
    // includes a grandchild. Bone 10 goes back to the root, which makes it the first bone past
    // that run.
    parents.push_back(i == 0 ? -1 : i >= 6 && i <= 8 ? 5 : i == 9 ? 8 : 0);
  }
  std::unique_ptr<CSkeleton> skeleton(new CSkeleton);
  loadWrittenSkeleton(*skeleton, skeletonOfBones(names, parents));
  CBoneSet set;
  // A bone of -1 asks for the whole skeleton: 30 bones give the one block 0..29.
  set.reset(skeleton.get(), -1, 0.5f);
  EXPECT_EQ(describeBlocks(set), describeBlocks({{0, 29, 0.5f}}));
  EXPECT_TRUE(set.isAllBones());
  set.reset(skeleton.get(), 5, 1.0f);
  EXPECT_EQ(describeBlocks(set), describeBlocks({{5, 9, 1.0f}}));
  EXPECT_FALSE(set.isAllBones());
  EXPECT_TRUE(set.containsBone(9));
  EXPECT_FALSE(set.containsBone(10));
  // The last bone is 29. An index past it must leave the set empty, not still holding 5..9 from
  // the reset before.
  set.reset(skeleton.get(), 30, 1.0f);
  EXPECT_EQ(set.getBlockCount(), 0) << "a bone outside the skeleton";
  CBoneSet copy;
  // Assignment has to carry the skeleton pointer along with the blocks.
  copy = skeleton->getAllBones();
  EXPECT_TRUE(copy.isAllBones());
  EXPECT_EQ(copy.getSkeleton(), skeleton.get());
}

SPoseBone poseBone(const CQuat& orient, const CVector& scale, const CVector& position) {
  SPoseBone bone;
  bone.m_orient = orient;
  bone.m_scale = scale;
  bone.m_position = position;
  return bone;
}

// The two weights multiply: 0.5 for the call times 0.5 for the block moves each bone a quarter of
// the way. From a default pose bone that takes position 0 to a quarter of (2, 4, 6), scale 1 to 1
// + (3 - 1) / 4 = 1.5, and the turn to a quarter of 90 degrees, 0.3927 radians.
TEST(BoneSet, ATweenMovesEachBoneOfTheSetByTheWeightTimesItsBlocks) {
  SPoseBone destination[3], source[3];
  for (int i = 0; i < 3; ++i) source[i] = poseBone(quatRotAxis(1.5707964f, kUnitVectorY), CVector(3, 3, 3), CVector(2, 4, 6));
  CBoneSet set;
  set.addRange(1, 2, 0.5f);
  tweenPoses(destination, source, 0.5f, set);
  EXPECT_EQ(destination[0].m_position, CVector(0, 0, 0)) << "outside the set";
  EXPECT_TRUE(sameVector(destination[1].m_position, CVector(0.5f, 1, 1.5f), 1e-6f));
  EXPECT_TRUE(sameVector(destination[2].m_scale, CVector(1.5f, 1.5f, 1.5f), 1e-6f));
  EXPECT_TRUE(sameRotation(destination[2].m_orient, quatRotAxis(0.3926991f, kUnitVectorY), 1e-5f));
}

TEST(BoneSet, ADifferenceAppliedWholeGivesTheTargetAndInPartScalesByPowers) {
  const CBoneSet::Block all = {0, 1, 1.0f};
  SPoseBone base[2], target[2], difference[2], out[2];
  base[0] = poseBone(quatRotAxis(0.3f, kUnitVectorX), CVector(2, 2, 2), CVector(1, 0, 0));
  target[0] = poseBone(quatRotAxis(1.1f, kUnitVectorZ), CVector(6, 2, 1), CVector(0, 5, -1));
  base[1] = poseBone(CQuat(1, 0, 0, 0), CVector(1, 1, 1), CVector(0, 0, 0));
  target[1] = poseBone(quatRotAxis(2.0f, kUnitVectorY), CVector(4, 1, 0.25f), CVector(2, 0, 0));
  // One difference, taken here, serves all the calls below at their various weights.
  computePoseDifference(difference, base, target, &all, 1);
  applyDifferenceToPose(out, base, difference, 1.0f, &all, 1);
  // Bone 0 starts turned about X and ends turned about Z, so a wrong order of multiplication would
  // show there. Bone 1 starts from the identity, where either order gives the same result.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(sameVector(out[i].m_position, target[i].m_position, 1e-5f)) << i;
    EXPECT_TRUE(sameVector(out[i].m_scale, target[i].m_scale, 1e-5f)) << i;
    EXPECT_TRUE(sameRotation(out[i].m_orient, target[i].m_orient, 1e-5f)) << i;
  }
  // At half weight: half the movement, half the turn, the square root of each scale.
  applyDifferenceToPose(out, base, difference, 0.5f, &all, 1);
  EXPECT_TRUE(sameVector(out[1].m_position, CVector(1, 0, 0), 1e-6f));
  // Scales go by powers: 4, 1 and 0.25 become 2, 1 and 0.5. A straight blend would have given 2.5,
  // 1 and 0.625.
  EXPECT_TRUE(sameVector(out[1].m_scale, CVector(2, 1, 0.5f), 1e-6f));
  EXPECT_TRUE(sameRotation(out[1].m_orient, quatRotAxis(1.0f, kUnitVectorY), 1e-5f));
  // A block's weight multiplies the weight.
  const CBoneSet::Block half = {1, 1, 0.5f};
  applyDifferenceToPose(out, base, difference, 1.0f, &half, 1);
  EXPECT_TRUE(sameVector(out[1].m_scale, CVector(2, 1, 0.5f), 1e-6f));
}

// Halving the 4 radians directly would give 2, which is half a turn away from the expected -1.14.
TEST(BoneSet, APowerOfARotationTurnsTheShortWay) {
  EXPECT_TRUE(sameRotation(quatPow(quatRotAxis(1.0f, kUnitVectorY), 0.5f), quatRotAxis(0.5f, kUnitVectorY), 1e-6f));
  // A turn of 4 radians is one of 4 - 2 pi the other way: half of it is -1.14.
  EXPECT_TRUE(sameRotation(quatPow(quatRotAxis(4.0f, kUnitVectorX), 0.5f),
                           quatRotAxis(0.5f * (4.0f - 6.2831853f), kUnitVectorX), 1e-5f));
  // The identity has no axis to turn about, so a power that divides by the sine of the half angle
  // needs a case for it. The tolerance of 0 asks for the identity exactly.
  EXPECT_TRUE(sameRotation(quatPow(CQuat(1, 0, 0, 0), 3.0f), CQuat(1, 0, 0, 0), 0.0f));
}

TEST(BoneSet, TheHomePoseAndDefaultOriginsTouchOnlyTheSetsBones) {
  SPoseBone pose[3];
  for (SPoseBone& bone : pose) bone = poseBone(quatRotAxis(1.0f, kUnitVectorZ), CVector(2, 2, 2), CVector(5, 5, 5));
  const CVector origins[3] = {CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)};
  CBoneSet set;
  set.addRange(1, 2, 1.0f);
  // Home means a scale of 1 and the bone's own origin as its position. Bone 0 is outside the set
  // and keeps its (5, 5, 5).
  poseToHome(pose, set, origins);
  EXPECT_EQ(pose[0].m_position, CVector(5, 5, 5));
  EXPECT_EQ(pose[1].m_position, CVector(0, 1, 0));
  EXPECT_EQ(pose[2].m_scale, CVector(1, 1, 1));
  // This adds to the position and does not replace it, so the result depends on the call before:
  // bone 2 is at (0, 0, 1) from the home pose and ends at (0, 0, 2).
  addDefaultBoneOrgToPose(pose, origins, &set);
  EXPECT_EQ(pose[2].m_position, CVector(0, 0, 2));
  EXPECT_EQ(pose[0].m_position, CVector(5, 5, 5));
  CXForm local;
  // The rows of the matrix are the images of the bone's axes, so the X scale lengthens row 0
  // alone. The position goes in as it is, neither turned nor scaled.
  poseBone(quatRotAxis(1.5707964f, kUnitVectorY), CVector(2, 1, 1), CVector(3, 4, 5)).computeBoneToParentMatrix(&local);
  EXPECT_TRUE(sameVector(local.row(0), CVector(0, 0, -2), 1e-6f)) << "X turned onto -Z and scaled by 2";
  EXPECT_EQ(local.extractTrans(), CVector(3, 4, 5));
}

}  // namespace
