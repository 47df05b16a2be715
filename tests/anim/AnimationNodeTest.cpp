// The animation tree node kinds on a three-bone figure (a root and two mirrored arms) whose
// raw nodes cache their files from the disc: raw poses held to the clip, reversed and
// mirrored, through each bone's axis matrix; crossfades picking and blending inputs by the
// variable, rescaling frames and rates; additive layers of both types; single frames;
// outputs, library instances and hierarchy instances, bound and unbound; root motion and
// tags through the nodes; events, ranges, tween defaults, end frames and registration.
#include "anim/AnimationSystemClasses.h"
#include "anim/AnimationVarContext.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimationCrossfade.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/SkeletalAnimationHierarchyInstance.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/SkeletalAnimationLayer.h"
#include "anim/SkeletalAnimationLibraryOutput.h"
#include "anim/SkeletalAnimationRaw.h"
#include "core/ScratchMemory.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/anim/DeformableModelFixture.h"
#include "tests/anim/SkeletonFixture.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <memory>
#include <vector>

namespace {

// Poses a small written skeleton through each kind of animation node and compares the bones, root
// motion, tags and rates with values worked out by hand. The functions below describe the clips
// and node trees, the fixture writes the clips to a temporary disc and then loads the skeleton,
// and the tests ask a tree by its index for a pose. Clip positions are chosen so that a result
// shows which input, frame or weight produced it. The variable `speed`, held in a context shared
// by the fixture, steers the crossfades and the single frame node.
enum EFigureBone { kRoot = 0, kArmL = 1, kArmR = 2 };
// Each value is the place of a tree in the `animations` list of `figureFile`, so the two lists
// must keep the same order. `kLost` stays last because its failure stops the caching of whatever
// follows.
enum EFigureAnimation {
  kRest, kSwing, kSwingBack, kSwingMirrored, kPick, kStretch, kLean0, kLean1, kStill, kBorrowed, kAgain, kOutputs,
  kPoses, kWild, kLost
};

SAnimKeyListDesc positionKeys(const std::vector<SAnimKeyDesc>& keys) { return {KF_POSITION, keys, -1}; }

// root moves along +Z a foot a frame, the left arm turns a quarter about Y, the right arm
// sits a foot out; the root motion follows the root; a tag rides on the left arm and one
// in body space on the root's path.
SAnimationFileDesc swingFile() {
  SAnimationFileDesc desc;
  // Eleven frames are numbered 0 to 10, so the keys at 0 and 10 sit on the two ends of the clip.
  desc.frameCount = 11;
  desc.tracks.push_back({"root", positionKeys({valueKey(0, 0, 0, 0), valueKey(10, 0, 0, 10)}), -1});
  // The stored words count a full turn as 65536, so 16384 is a quarter. Frame 5 falls on 8192, an
  // eighth of a turn.
  desc.tracks.push_back({"arm_l", {KF_ANGLE_Y, {storedKey(0, 0), storedKey(10, 16384)}, -1}, -1});
  // A track with one key holds that value at every frame, which is why the right arm can be
  // compared exactly.
  desc.tracks.push_back({"arm_r", positionKeys({valueKey(0, 1, 0, 0)}), -1});
  desc.rootTranslation = positionKeys({valueKey(0, 0, 0, 0), valueKey(10, 0, 0, 10)});
  desc.rootRotation = {KF_HPB, {storedKey(0, 0, 0, 0), storedKey(10, 0, 0, 0)}, -1};
  SAnimTagDesc hand;
  // This tag names a bone and sits a foot above it; `mark` names none and is keyed along the path
  // of the root instead.
  hand.name = "hand";
  hand.bone = "arm_l";
  hand.position = positionKeys({valueKey(0, 0, 1, 0)});
  SAnimTagDesc mark;
  mark.name = "mark";
  mark.position = positionKeys({valueKey(0, 0, 0, 0), valueKey(10, 0, 0, 10)});
  desc.tags = {hand, mark};
  return desc;
}

// The root held at (x, 0, 0); the root motion a foot along the direction over the clip.
SAnimationFileDesc heldFile(float x, const CVector& motion) {
  SAnimationFileDesc desc;
  desc.frameCount = 11;
  // The constant x labels the clip: with a, b and c at 1, 2 and 3, a blended x of 2.5 can only be
  // half b and half c when neighbours are mixed.
  desc.tracks.push_back({"root", positionKeys({valueKey(0, x, 0, 0)}), -1});
  desc.rootTranslation = positionKeys({valueKey(0, 0, 0, 0), valueKey(10, motion.x, motion.y, motion.z)});
  return desc;
}

// The root's x counts the frames.
SAnimationFileDesc rampFile(int frames) {
  SAnimationFileDesc desc;
  desc.frameCount = frames;
  // The last key equals the last frame number, so the x of a pose reads back as the clip frame
  // that was sampled.
  desc.tracks.push_back({"root", positionKeys({valueKey(0, 0, 0, 0), valueKey(frames - 1, frames - 1.0f, 0, 0)}), -1});
  return desc;
}

// Takes the node by value, so the description passed in stays as it was. The flags replace those
// already there and are not added to them.
SAnimNodeDesc flagged(SAnimNodeDesc node, uint32_t flags) {
  node.flags = flags;
  return node;
}

// The number is an index into the skeleton's `variables`: 0 is speed and 1 is lean.
SAnimNodeDesc withVariable(SAnimNodeDesc node, int variable) {
  node.variables = {variable};
  return node;
}

// Builds the whole skeleton description. Numbers in a node's input list are indices into its own
// tree, and the last argument of `hierarchyNode` is the index of the node that gives the tree its
// output, or -1 for none. Adding a node in the middle of a tree therefore means renumbering both.
SSkeletonFileDesc figureFile() {
  SSkeletonFileDesc desc = skeletonOfBones({"root", "arm_l", "arm_r"}, {-1, 0, 0});
  // The link is set on both arms because a mirrored pose looks up the partner of each bone it
  // writes.
  desc.bones[kArmL].mirror = kArmR;
  desc.bones[kArmR].mirror = kArmL;
  // The left arm's frame has X and Y swapped: its tracks' Y turns become X turns.
  const float swapped[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
  std::copy(swapped, swapped + 9, desc.bones[kArmL].axis);
  desc.ranges = {{"strike", 7}};
  // "lean" defaults outside its own range.
  desc.variables = {{"speed", 0.0f, 0.0f, 1.0f}, {"lean", 3.0f, 0.0f, 1.0f}};
  SAnimNodeDesc swing = rawNode("swing", "swing.ani");
  swing.sounds = {{"whoosh", 1.5f, kArmL, "", 3}};
  swing.effects = {{"dust", 0.0f, -1, "hand"}, {"sparks", 2.0f, kArmL, ""}};
  // The second number chooses the list and the third the place in it: {3, 2, 1} leads to effect 1,
  // sparks, and {5, 1, 0} to sound 0, whoosh. Kind 9 has no list, so that event keeps its index 42
  // and carries user data instead.
  swing.events = {{3, 2, 1, {}}, {5, 1, 0, {}}, {7, 9, 42, {userDataInt("power", 12)}}};
  // Id 7 matches the range strike defined above; 99 matches nothing and must end up without a
  // definition.
  swing.ranges = {{7, 2.0f, 6.0f, {}}, {99, 0.0f, 1.0f, {}}};
  SAnimNodeDesc relay = nodeOfClass("CSkeletalAnimationOutput", "relay", {0});
  // The empty name matters: the manual cache flag set through an instance passes over nodes
  // without one.
  SAnimNodeDesc unnamed = rawNode("", "swing.ani");
  // Flag 0x02 plays the clip backwards; 0x01, used further down, mirrors it.
  SAnimNodeDesc back = flagged(rawNode("back", "swing.ani"), 0x02);
  // A negative tween time asks for the default of 0.2 seconds, whereas zero is kept as zero.
  back.exitTween = -1.0f;
  SAnimNodeDesc outputA = nodeOfClass("CSkeletalAnimationOutput", "a", {});
  outputA.frameCount = 31;
  outputA.exitTween = 0.2f;
  outputA.entryTween = 0.0f;
  // A copy of the first output that differs in its flags alone, so a different end frame can come
  // only from flag 0x20.
  SAnimNodeDesc outputB = flagged(outputA, 0x20);
  // An instance node finds its target by its own name. The node called swing_lib in the borrowed
  // tree binds to this library tree, and the one called swing in the again tree binds to the
  // animation of that name.
  desc.library = {hierarchyNode("swing_lib", {rawNode("s", "swing.ani"),
                                              nodeOfClass("CSkeletalAnimationLibraryOutput", "out", {0})}, 1)};
  // The trees stand in the order of `EFigureAnimation`. The first has no nodes and no output, so
  // it shows what an empty tree answers.
  desc.animations = {
      hierarchyNode("rest", {}, -1),
      hierarchyNode("swing", {swing, relay, unnamed}, 0),
      hierarchyNode("swing_back", {back}, 0),
      hierarchyNode("swing_mirrored", {flagged(rawNode("m", "swing.ani"), 0x01)}, 0),
      hierarchyNode("pick", {rawNode("a", "a.ani"), rawNode("b", "b.ani"), rawNode("c", "c.ani"),
                             withVariable(nodeOfClass("CSkeletalAnimationCrossfade", "x", {0, 1, 2}), 0)}, 3),
      hierarchyNode("stretch", {rawNode("r31", "ramp31.ani"), rawNode("r61", "ramp61.ani"),
                                withVariable(nodeOfClass("CSkeletalAnimationCrossfade", "x", {0, 1}), 0)}, 2),
      hierarchyNode("lean0", {rawNode("s", "swing.ani"), rawNode("t", "swing.ani"),
                              nodeOfClass("CSkeletalAnimationLayer", "l", {0, 1})}, 2),
      hierarchyNode("lean1", {rawNode("s", "swing.ani"), rawNode("b", "b.ani"), rawNode("a", "a.ani"),
                              nodeOfClass("CSkeletalAnimationLayer", "l", {0, 1, 2})}, 3),
      hierarchyNode("still", {rawNode("s", "swing.ani"),
                              withVariable(nodeOfClass("CSkeletalAnimationSingleFrame", "f", {0}), 0)}, 1),
      hierarchyNode("borrowed", {nodeOfClass("CSkeletalAnimationInstance", "swing_lib", {})}, 0),
      hierarchyNode("again", {nodeOfClass("CSkeletalAnimationHierarchyInstance", "swing", {})}, 0),
      hierarchyNode("outputs", {outputA, outputB}, 0),
      hierarchyNode("poses", {rawNode("p", "pose1.ani"), rawNode("q", "pose1.ani"),
                              withVariable(nodeOfClass("CSkeletalAnimationCrossfade", "x", {0, 1}), 0)}, 2),
      hierarchyNode("wild", {rawNode("a", "a.ani"), rawNode("b", "b.ani"), rawNode("c", "c.ani"),
                             withVariable(nodeOfClass("CSkeletalAnimationCrossfade", "x", {0, 1, 2}), 1)}, 3),
      // Last: caching stops at the first tree that fails, and an unbound instance fails.
      hierarchyNode("lost", {nodeOfClass("CSkeletalAnimationInstance", "nowhere", {})}, 0),
  };
  // Node 3 is the layer of this tree. Type 1 takes a base and two further poses, while the layer
  // in lean0 keeps the type it was described with and has two inputs.
  desc.animations[kLean1].nodes[3].layerType = 1;
  return desc;
}

// Gives each test its own disc, skeleton and variable context. The clips must be on the disc
// before the skeleton is loaded, since loading caches the files its raw nodes name. `m_disc` is
// declared before `m_skeleton`, so the skeleton is destroyed first, and `m_speed` points into the
// skeleton and is good only while that lives.
class SkeletalAnimationNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scratch memory is global and outlives a test, so only the first test to need it sets it
    // up.
    if (!gScratchMemory) initScratchMemory();
    m_disc.write("animations/swing.ani", writeAnimationFile(swingFile()));
    m_disc.write("animations/a.ani", writeAnimationFile(heldFile(1.0f, CVector(0, 0, 1))));
    m_disc.write("animations/b.ani", writeAnimationFile(heldFile(2.0f, CVector(1, 0, 0))));
    m_disc.write("animations/c.ani", writeAnimationFile(heldFile(3.0f, CVector(0, 1, 0))));
    m_disc.write("animations/ramp31.ani", writeAnimationFile(rampFile(31)));
    m_disc.write("animations/ramp61.ani", writeAnimationFile(rampFile(61)));
    SAnimationFileDesc still = heldFile(4.0f, CVector(0, 0, 0));
    // `heldFile` describes eleven frames; cutting the count to one gives the crossfade test a clip
    // with no span to rescale by.
    still.frameCount = 1;
    m_disc.write("animations/pose1.ani", writeAnimationFile(still));
    m_skeleton.reset(new CSkeleton);
    loadWrittenSkeleton(*m_skeleton, figureFile(), "figure");
    m_speed = m_skeleton->getVariableDefByName("speed");
  }

  // The value stays in the context until it is set again, so later poses in the same test still
  // see it.
  void setSpeed(float value) { m_context.set(m_speed, {value}); }

  // Poses the animation into m_pose, every bone first set to a marker nothing writes.
  void pose(int animation, float frame, bool bMirror = false, const CAnimationVarContext* context = nullptr) {
    for (SPoseBone& bone : m_pose) bone.m_position = CVector(-99, -99, -99);
    SGetPoseInfo request;
    request.m_animation = animation;
    request.m_frame = frame;
    request.m_mirror = bMirror;
    request.m_pose = m_pose;
    // A null argument here means the fixture's context. A test that wants a request with no
    // context at all has to build it by hand.
    request.m_varContext = context ? context : &m_context;
    m_skeleton->getPoseFrame(request);
  }

  CSkeletalAnimationHierarchyOutput* animation(int index) { return m_skeleton->getAnimation(index); }

  CTempDisc m_disc;
  std::unique_ptr<CSkeleton> m_skeleton;
  CAnimationVarContext m_context;
  const SAnimationVarDef* m_speed = nullptr;
  // One slot for each bone, indexed by `EFigureBone`; it must grow if the figure gains bones.
  SPoseBone m_pose[3];
};

// A quaternion holds half the angle of its turn: an eighth of a turn is 45 degrees, so these are
// the cosine and sine of 22.5.
const float kEighthTurnCos = 0.92387953f;  // cos(pi / 8)
const float kEighthTurnSin = 0.38268343f;

TEST_F(SkeletalAnimationNodes, ARawNodeSamplesItsTracksThroughEachBonesAxisMatrix) {
  pose(kSwing, 5.0f);
  EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(0, 0, 5), 1e-5f));
  EXPECT_TRUE(sameRotation(m_pose[kRoot].m_orient, CQuat(1, 0, 0, 0), 0.0f)) << "no rotation track";
  // A quarter turn about Y halfway: an eighth, which the arm's swapped frame makes about X.
  EXPECT_TRUE(sameRotation(m_pose[kArmL].m_orient, CQuat(kEighthTurnCos, kEighthTurnSin, 0, 0), 1e-4f));
  EXPECT_EQ(m_pose[kArmR].m_position, CVector(1, 0, 0));
  // No clip here has a scale track, so the scale must be filled in as one.
  EXPECT_EQ(m_pose[kArmR].m_scale, CVector(1, 1, 1));
}

TEST_F(SkeletalAnimationNodes, ARawNodeHoldsItsFramesToTheClipAndReadsThemBackwardsWhenReversed) {
  // The reversed tree reads frame 10 - f: 0 gives 10 and 3 gives 7. Frame 40 lies past the end and
  // is held to it, which is frame 0 of the file.
  const struct {
    int animation;
    float frame, z;
  } cases[] = {{kSwing, -3.0f, 0.0f}, {kSwing, 500.0f, 10.0f}, {kSwingBack, 0.0f, 10.0f},
               {kSwingBack, 3.0f, 7.0f}, {kSwingBack, 40.0f, 0.0f}};
  for (const auto& c : cases) {
    pose(c.animation, c.frame);
    EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(0, 0, c.z), 1e-5f)) << c.animation << " at " << c.frame;
  }
}

TEST_F(SkeletalAnimationNodes, AMirroredRawPoseTakesTheMirrorBonesTracksAndNegatesWAndX) {
  // The node's own flag and the request's each mirror; both together cancel.
  for (const auto& c : {std::make_pair(kSwing, true), std::make_pair(kSwingMirrored, false)}) {
    pose(c.first, 5.0f, c.second);
    EXPECT_EQ(m_pose[kArmL].m_position, CVector(-1, 0, 0)) << "the right arm's track, x negated";
    // The parts are compared one by one because `sameRotation` takes q and -q as equal. Negating
    // both w and x here gives exactly -q, so that helper would pass even if the signs were left
    // alone.
    EXPECT_FLOAT_EQ(m_pose[kArmR].m_orient.w, -kEighthTurnCos);
    EXPECT_FLOAT_EQ(m_pose[kArmR].m_orient.x, -kEighthTurnSin) << "the left arm's turn through its own frame";
    EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(0, 0, 5), 1e-5f));
  }
  pose(kSwingMirrored, 5.0f, true);
  EXPECT_EQ(m_pose[kArmR].m_position, CVector(1, 0, 0));
}

TEST_F(SkeletalAnimationNodes, ARawPoseWritesOnlyTheBonesOfTheRequestsSet) {
  // The root is left out of the set and must keep its marker, although the clip has a track for
  // it.
  CBoneSet arms;
  arms.addRange(kArmL, kArmR, 1.0f);
  for (SPoseBone& bone : m_pose) bone.m_position = CVector(-99, -99, -99);
  SGetPoseInfo request;
  request.m_animation = kSwing;
  request.m_frame = 5.0f;
  request.m_pose = m_pose;
  request.m_boneSet = &arms;
  m_skeleton->getPoseFrame(request);
  EXPECT_EQ(m_pose[kRoot].m_position, CVector(-99, -99, -99));
  EXPECT_EQ(m_pose[kArmR].m_position, CVector(1, 0, 0));
}

TEST_F(SkeletalAnimationNodes, ACrossfadePicksItsInputsByTheVariable) {
  // Three inputs span two steps, so the variable is doubled to find its place: 0.75 gives 1.5,
  // halfway from b to c, and x is 2.5. At 0.504 the place is 1.008, and the expected 2.0 instead
  // of 2.008 shows that a very small weight is dropped. At 7 the value is held to 1, the last
  // input.
  const struct {
    float speed, x;
  } cases[] = {{0.0f, 1.0f}, {0.75f, 2.5f}, {1.0f, 3.0f}, {0.504f, 2.0f}, {0.25f, 1.5f}, {7.0f, 3.0f}};
  for (const auto& c : cases) {
    setSpeed(c.speed);
    pose(kPick, 4.0f);
    EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(c.x, 0, 0), 1e-5f)) << c.speed;
  }
  CAnimationVarContext none;
  pose(kPick, 4.0f, false, &none);
  EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(1, 0, 0), 1e-5f)) << "the variable's default";
  // Built by hand because `pose` would put the fixture's context in place of a missing one.
  SGetPoseInfo request;
  request.m_animation = kPick;
  request.m_frame = 4.0f;
  request.m_pose = m_pose;
  for (SPoseBone& bone : m_pose) bone.m_position = CVector(-99, -99, -99);
  m_skeleton->getPoseFrame(request);
  EXPECT_EQ(m_pose[kRoot].m_position, CVector(-99, -99, -99)) << "without a variable context nothing is written";
}

TEST_F(SkeletalAnimationNodes, AVariableOutsideItsRangeIsHeldToItsEnds) {
  // The default of lean is 3 in a range of 0 to 1. Unheld, it would reach for place 6 among three
  // inputs; held to 1, it lands on c with x at 3.
  pose(kWild, 4.0f);
  EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(3, 0, 0), 1e-6f)) << "the last input, not past it";
}

TEST_F(SkeletalAnimationNodes, AResetNodeLetsGoOfItsFile) {
  CSkeletalAnimationFile* file = new CSkeletalAnimationFile;
  // This count stands for the test's own hold on the file. It keeps the node's release from being
  // the last one, so the file is still there to be checked and is deleted by the test.
  file->m_refCount = 1;
  std::unique_ptr<CEntity> entity(CSkeletalAnimationRaw::CreateFunc());
  CSkeletalAnimation* raw = static_cast<CSkeletalAnimation*>(entity.get());
  raw->bindAnimationFile(m_skeleton.get(), file);
  EXPECT_EQ(file->m_refCount, 2);
  raw->reset();
  EXPECT_EQ(file->m_refCount, 1);
  EXPECT_EQ(raw->getAnimFile(), nullptr);
  delete file;  // never the cache's
}

TEST_F(SkeletalAnimationNodes, ACrossfadeRescalesFramesAndRatesIntoEachInput) {
  EXPECT_EQ(animation(kStretch)->getOutput()->getFrameCount(), 31) << "the first input's length";
  setSpeed(1.0f);
  // Frame 15 is halfway through the 31 frames of the node, so the longer input is sampled at frame
  // 30 of its 0 to 60.
  pose(kStretch, 15.0f);
  EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(30, 0, 0), 1e-4f));
  // One frame of the node covers two of the longer clip, so the rate drops to 30 * 30 / 60 = 15
  // and that clip still plays at its own speed.
  EXPECT_FLOAT_EQ(animation(kStretch)->getFPS(m_context, m_skeleton.get()), 15.0f);
  setSpeed(0.5f);
  // Half each of the rates 30 and 15.
  EXPECT_FLOAT_EQ(animation(kStretch)->getFPS(m_context, m_skeleton.get()), 22.5f);
  pose(kStretch, 15.0f);
  // Half each of frame 15 from the short clip and frame 30 from the long one.
  EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(22.5f, 0, 0), 1e-4f));
}

TEST_F(SkeletalAnimationNodes, ACrossfadeOfOneFrameClipsHasARateAndPosesItsFrame) {
  // A node of one frame has no frames to rescale by: every frame is its frame 0.
  setSpeed(0.5f);
  EXPECT_EQ(animation(kPoses)->getOutput()->getFrameCount(), 1);
  // The frame count less one is zero here, so the rate can't come from a ratio of lengths and must
  // be the plain 30.
  EXPECT_FLOAT_EQ(animation(kPoses)->getFPS(m_context, m_skeleton.get()), 30.0f);
  for (float frame : {0.0f, 3.0f}) {
    pose(kPoses, frame);
    EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(4, 0, 0), 1e-6f)) << frame;
  }
  CVector move;
  CQuat turn;
  animation(kPoses)->sumCanceledMovement(0, 3, &move, &turn, false, m_context, m_skeleton.get());
  EXPECT_EQ(move, CVector(0, 0, 0));
}

TEST_F(SkeletalAnimationNodes, ACrossfadeBlendsRootMotionByLengthAndDirection) {
  CVector move;
  CQuat turn;
  setSpeed(0.25f);  // a and b, half each: a foot along Z and a foot along X
  // The result tells which motion was found: 1 for clips with root translation alone, 3 for the
  // swing clip, which has root rotation too, and 0 for none.
  EXPECT_EQ(animation(kPick)->sumCanceledMovement(0, 10, &move, &turn, false, m_context, m_skeleton.get()), 1);
  // Averaging the two vectors would give (0.5, 0, 0.5), only 0.71 feet long. Blending length and
  // direction apart keeps the full foot along the diagonal, 0.7071 on each axis.
  EXPECT_TRUE(sameVector(move, CVector(0.70710677f, 0, 0.70710677f), 1e-5f));
  setSpeed(0.5f);  // b alone
  EXPECT_EQ(animation(kPick)->sumCanceledMovement(0, 10, &move, &turn, true, m_context, m_skeleton.get()), 1);
  EXPECT_TRUE(sameVector(move, CVector(-1, 0, 0), 1e-6f)) << "mirrored";
  EXPECT_EQ(animation(kSwingBack)->sumCanceledMovement(0, 10, &move, &turn, false, m_context, m_skeleton.get()), 3);
  EXPECT_TRUE(sameVector(move, CVector(0, 0, -10), 1e-5f)) << "reversed";
  // The input of this node has root motion, but a node that stands on a single frame passes none
  // of it on.
  EXPECT_EQ(animation(kStill)->sumCanceledMovement(0, 10, &move, &turn, false, m_context, m_skeleton.get()), 0);
}

TEST_F(SkeletalAnimationNodes, ALayerAddsTheDifferenceOfTwoFrameZeroPosesToItsBase) {
  pose(kLean0, 5.0f);
  // Both inputs are the swing clip. Adding the second at frame 5 would put z at 10; it stays 5
  // because the layer contributes a difference and not a pose.
  EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(0, 0, 5), 1e-5f)) << "the same pose twice adds nothing";
  EXPECT_TRUE(sameRotation(m_pose[kArmL].m_orient, CQuat(kEighthTurnCos, kEighthTurnSin, 0, 0), 1e-4f));
  pose(kLean1, 5.0f);
  // The inputs after the base are b and then a, and the second less the third is 2 - 1 = 1 along
  // x. Swapping them would move the root the other way.
  EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(1, 0, 5), 1e-5f)) << "from a's pose to b's";
  EXPECT_TRUE(sameRotation(m_pose[kArmL].m_orient, CQuat(kEighthTurnCos, kEighthTurnSin, 0, 0), 1e-4f));
  const CSkeletalAnimationLayer* layer = static_cast<const CSkeletalAnimationLayer*>(animation(kLean1)->getOutput());
  EXPECT_EQ(layer->getLayerType(), 1u);
  EXPECT_EQ(layer->getAnimationInputCount(), 3);
  EXPECT_EQ(animation(kLean0)->getOutput()->getAnimationInputCount(), 2);
}

TEST_F(SkeletalAnimationNodes, ASingleFrameNodePosesTheFrameItsVariableNames) {
  // The variable spans the clip's 0 to 10, so 0.5 names frame 5. The frame asked for, 9, plays no
  // part.
  setSpeed(0.5f);
  pose(kStill, 9.0f);
  EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(0, 0, 5), 1e-5f));
  setSpeed(1.0f);
  pose(kStill, 0.0f);
  EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(0, 0, 10), 1e-5f));
}

TEST_F(SkeletalAnimationNodes, OutputsAndInstancesPassTheQueriesOnAndUnboundOnesAnswerAsNothing) {
  // The first goes through the library tree and its output node, the second through the swing
  // animation itself; both end at the same clip.
  for (int bound : {kBorrowed, kAgain}) {
    pose(bound, 5.0f);
    EXPECT_TRUE(sameVector(m_pose[kRoot].m_position, CVector(0, 0, 5), 1e-5f)) << bound;
    EXPECT_EQ(animation(bound)->getFPS(m_context, m_skeleton.get()), 30.0f);
  }
  EXPECT_EQ(animation(kBorrowed)->getFrameCount(), 11);
  // One tree has no output and the other an instance whose name matches nothing. Both must write a
  // neutral pose over the markers, unlike a crossfade without a context, which leaves the bones
  // untouched.
  for (int empty : {kRest, kLost}) {
    pose(empty, 5.0f);
    for (const SPoseBone& bone : m_pose) {
      EXPECT_EQ(bone.m_position, CVector(0, 0, 0)) << empty;
      EXPECT_EQ(bone.m_scale, CVector(1, 1, 1)) << empty;
      EXPECT_TRUE(sameRotation(bone.m_orient, CQuat(1, 0, 0, 0), 0.0f)) << empty;
    }
    EXPECT_EQ(animation(empty)->getFPS(m_context, m_skeleton.get()), 30.0f) << empty;
    CVector move(5, 5, 5);
    CQuat turn;
    EXPECT_EQ(animation(empty)->sumCanceledMovement(0, 10, &move, &turn, false, m_context, m_skeleton.get()), 0);
    CXForm tag;
    EXPECT_FALSE(animation(empty)->getTagToBodyMatrix(nullptr, "hand", &tag, 0, false, m_context, m_skeleton.get()));
  }
  CSkeletalAnimationHierarchyInstance* again =
      static_cast<CSkeletalAnimationHierarchyInstance*>(animation(kAgain)->getNode(0));
  EXPECT_EQ(again->getReference(), animation(kSwing));
  // The call is made on the instance but lands on the nodes of the tree it refers to.
  again->setManualCacheFlag(true);
  EXPECT_NE(animation(kSwing)->getNode(0)->getFlags() & kAnimFlagManualCache, 0u) << "named";
  EXPECT_NE(animation(kSwing)->getNode(1)->getFlags() & kAnimFlagManualCache, 0u) << "named";
  EXPECT_EQ(animation(kSwing)->getNode(2)->getFlags() & kAnimFlagManualCache, 0u) << "unnamed";
  EXPECT_EQ(again->getFlags() & kAnimFlagManualCache, 0u) << "the instance itself";
  const CSkeletalAnimationLibraryOutput* out =
      static_cast<const CSkeletalAnimationLibraryOutput*>(m_skeleton->getLibrary(0)->getOutput());
  EXPECT_EQ(out->getLibrary(), m_skeleton->getLibrary(0));
}

TEST_F(SkeletalAnimationNodes, TagsRideOnTheirBonesOrFollowTheRootBetweenKeyedFrames) {
  std::unique_ptr<CDeformableModel> model(new CDeformableModel);
  loadBoneOffsetsModel(*model, *m_skeleton, {CVector(0, 0, 0), CVector(1, 0, 0), CVector(-1, 0, 0)});
  CDeformableModelInstance instance;
  instance.setModelPtr(model.get());
  CXForm tag;
  ASSERT_TRUE(animation(kSwing)->getTagToBodyMatrix(&instance, "hand", &tag, 3, false, m_context, m_skeleton.get()));
  // The bone's offset (1, 0, 0) in the model plus the tag's (0, 1, 0). Neither the arm's turn nor
  // the root's three feet at this frame show in the result, so the tag is placed from the model's
  // offsets and not from the pose.
  EXPECT_TRUE(sameVector(tag.extractTrans(), CVector(1, 1, 0), 1e-6f));
  // The capitals check that tag names are matched without regard to case. Mirrored, the tag moves
  // to the right arm's offset at x = -1.
  ASSERT_TRUE(animation(kSwing)->getTagToBodyMatrix(&instance, "HAND", &tag, 3, true, m_context, m_skeleton.get()));
  EXPECT_TRUE(sameVector(tag.extractTrans(), CVector(-1, 1, 0), 1e-6f)) << "on the mirror bone";
  // The half frame checks that a tag is blended between frames and not snapped to one.
  for (float frame : {2.0f, 2.5f}) {
    ASSERT_TRUE(animation(kSwing)->getTagToBodyMatrix(&instance, "mark", &tag, frame, false, m_context,
                                                      m_skeleton.get()));
    EXPECT_TRUE(sameVector(tag.extractTrans(), CVector(0, 0, frame), 1e-5f)) << frame;
  }
  ASSERT_TRUE(animation(kSwingBack)->getTagToBodyMatrix(&instance, "mark", &tag, 2, false, m_context, m_skeleton.get()));
  // Frame 2 of the reversed tree is frame 10 - 2 = 8 of the file.
  EXPECT_TRUE(sameVector(tag.extractTrans(), CVector(0, 0, 8), 1e-5f)) << "reversed";
  EXPECT_FALSE(animation(kSwing)->getTagToBodyMatrix(&instance, "foot", &tag, 3, false, m_context, m_skeleton.get()));
  setSpeed(0.25f);
  EXPECT_FALSE(animation(kPick)->getTagToBodyMatrix(&instance, "hand", &tag, 3, false, m_context, m_skeleton.get()))
      << "neither input knows it";
}

TEST_F(SkeletalAnimationNodes, EventsPointAtTheirRecordsAndRangesAtTheSkeletonsDefinitions) {
  const CSkeletalAnimation* swing = animation(kSwing)->getNode(0);
  ASSERT_EQ(swing->getEventCount(), 3);
  // Addresses are compared, since an event points at the node's own record and holds no copy of
  // it.
  EXPECT_EQ(swing->getEvent(0).m_data, &swing->getEffectEvent(1));
  EXPECT_STREQ(swing->getEffectEvent(1).m_effectName, "sparks");
  EXPECT_EQ(swing->getEvent(1).m_data, &swing->getSoundEvent(0));
  EXPECT_EQ(swing->getSoundEvent(0).m_intParam, 3);
  EXPECT_EQ(swing->getEvent(2).m_data, nullptr);
  EXPECT_EQ(swing->getEvent(2).m_index, 42);
  int power = 0;
  EXPECT_TRUE(swing->getEvent(2).m_userData.getInt("power", &power));
  EXPECT_EQ(power, 12);
  ASSERT_EQ(swing->getRangeCount(), 2);
  ASSERT_NE(swing->getRange(0).m_rangeDef, nullptr);
  EXPECT_STREQ(swing->getRange(0).m_rangeDef->m_name, "strike");
  EXPECT_EQ(swing->getRange(0).m_end, 6.0f);
  EXPECT_EQ(swing->getRange(1).m_rangeDef, nullptr) << "an id the skeleton does not define";
}

TEST_F(SkeletalAnimationNodes, TweenTimesDefaultToAFifthOfASecondAndEndFramesAllowForThem) {
  EXPECT_FLOAT_EQ(animation(kSwing)->getNode(0)->getEntryTweenTime(), 0.2f);
  EXPECT_TRUE(animation(kSwing)->getNode(0)->isDefaultEntryTween());
  EXPECT_EQ(animation(kSwing)->getNode(0)->getExitTweenTime(), 0.0f);
  EXPECT_FALSE(animation(kSwing)->getNode(0)->isDefaultExitTween());
  EXPECT_FLOAT_EQ(animation(kSwingBack)->getNode(0)->getExitTweenTime(), 0.2f);
  EXPECT_TRUE(animation(kSwingBack)->getNode(0)->isDefaultExitTween());
  const CSkeletalAnimation* plain = animation(kOutputs)->getNode(0);
  const CSkeletalAnimation* held = animation(kOutputs)->getNode(1);
  EXPECT_EQ(plain->getEntryTweenTime(), 0.0f) << "zero stays zero";
  // The last of 31 frames is 30, and an exit tween of 0.2 seconds at 30 frames a second takes 6
  // off it. The node with flag 0x20 keeps all 30.
  EXPECT_FLOAT_EQ(plain->getEndFrame(), 24.0f);
  EXPECT_FLOAT_EQ(held->getEndFrame(), 30.0f);
  EXPECT_EQ(animation(kSwing)->getNode(0)->getEndFrame(), 10.0f);
}

TEST(SkeletalAnimationClasses, RegistrationIsOnceAndInTheFixedOrder) {
  initAnimationSystemClasses();
  const CEntityClassTypeRegistry* registry = gSkeletalBlendClassTypeRegistry;
  // Both counts are taken before the second call, so a class that added its properties again would
  // show up below.
  const int baseProperties = CSkeletalAnimation::registryEntry().getNumProperties();
  const int layerProperties = CSkeletalAnimationLayer::registryEntry().getNumProperties();
  initAnimationSystemClasses();
  ASSERT_EQ(registry->getCount(), 10);
  const std::vector<std::pair<std::string, int>> table = skeletalBlendClassTable();
  for (int i = 0; i < 10; ++i) {
    EXPECT_STREQ(registry->findByIndex(i)->getName(), table[static_cast<size_t>(i)].first.c_str());
    EXPECT_EQ(registry->findByIndex(i)->getLatestVersion(), table[static_cast<size_t>(i)].second);
  }
  EXPECT_EQ(baseProperties, CEntity::registryEntry().getNumProperties() + 7);
  EXPECT_EQ(CSkeletalAnimation::registryEntry().getNumProperties(), baseProperties);
  EXPECT_EQ(layerProperties, baseProperties + 1);
  EXPECT_EQ(CSkeletalAnimationLibraryOutput::registryEntry().getNumProperties(), baseProperties);
  // The class adds no property of its own, yet the lookup must still reach those of its base.
  EXPECT_NE(CSkeletalAnimationLibraryOutput::registryEntry().findPropertyByTag("nextAnimation"), nullptr);
  EXPECT_EQ(registry->findByIndex(0)->getFactory(), nullptr) << "the base is abstract";
  CEntityClassType* crossfade = registry->findByHash(CEntityClassTypeRegistry::computeHash("CSkeletalAnimationCrossfade"));
  // The lookup must return the class's own static entry, not an equal one.
  ASSERT_EQ(crossfade, &CSkeletalAnimationCrossfade::registryEntry());
  std::unique_ptr<CEntity> node(crossfade->getFactory()());
  ASSERT_TRUE(node);
  EXPECT_EQ(node->getClassType(), crossfade);
  EXPECT_EQ(node->getSlot(), 0) << "nodes give their handle slots back";
  const CSkeletalAnimation* animationNode = static_cast<const CSkeletalAnimation*>(node.get());
  EXPECT_FLOAT_EQ(animationNode->getEntryTweenTime(), 0.2f);
  EXPECT_EQ(animationNode->getNextAnimation(), -3);
  EXPECT_EQ(animationNode->getRecordedFps(), 30.0f);
}

}  // namespace

namespace {

// The fuzzing seeds' skeleton and file: every node kind over every key kind.
TEST(SkeletalAnimationSeeds, EveryNodeKindPosesEveryKeyKind) {
  // This test has no fixture, so it sets up the scratch memory itself and, as above, writes the
  // clip before loading the skeleton that names it.
  if (!gScratchMemory) initScratchMemory();
  CTempDisc disc;
  disc.write("animations/every.ani", writeAnimationFile(everyKeyKindAnimationFile(7)));
  std::unique_ptr<CSkeleton> skeleton(new CSkeleton);
  loadWrittenSkeleton(*skeleton, everyNodeKindSkeletonFile("every.ani"));
  ASSERT_EQ(skeleton->getAnimationCount(), 4);
  const CSkeletalAnimation* raw = skeleton->getLibrary(0)->getNode(0);
  ASSERT_NE(raw->getAnimFile(), nullptr);
  EXPECT_EQ(raw->getAnimFile()->getTrackCount(), 11);
  CAnimationVarContext context;
  SPoseBone pose[3];
  for (int animation = 0; animation < 4; ++animation) {
    SGetPoseInfo request;
    request.m_animation = animation;
    // A frame between two whole ones makes the tracks blend their keys instead of returning one as
    // stored.
    request.m_frame = 2.5f;
    request.m_pose = pose;
    request.m_varContext = &context;
    skeleton->getPoseFrame(request);
    for (const SPoseBone& bone : pose) {
      // This is the squared length, which is also 1 for a unit quaternion. The tolerance leaves
      // room for the rounding of stored keys and blends.
      const float length = bone.m_orient.w * bone.m_orient.w + bone.m_orient.x * bone.m_orient.x +
                           bone.m_orient.y * bone.m_orient.y + bone.m_orient.z * bone.m_orient.z;
      EXPECT_NEAR(length, 1.0f, 0.01f) << animation;
    }
  }
  EXPECT_EQ(skeleton->getAnimation(1)->getFrameCount(), 11);
}

}  // namespace
