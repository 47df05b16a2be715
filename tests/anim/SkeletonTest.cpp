// Skeletons: a figure's bones, lookups in any case, branch levels and the match-up lists;
// files from the disc with the placeholder and the transition table; the body matrices of a
// pose; and every data fault a skeleton file can carry refused by name (the recoverable
// reader) or stopped (the fatal one), including a file cut short anywhere.
#include "anim/AnimationVarDef.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/SkeletalAnimationRaw.h"
#include "core/CString.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "entity/EntityClassTypeRegistry.h"
#include "sdk/os/OSHost.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/anim/SkeletonFixture.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// hips, spine, head and two arms: the arms mirror each other, the head has no mirror.
SSkeletonFileDesc keeperLikeFile() {
  // The second list gives parent indices: the spine hangs from the hips, and the head and both
  // arms from the spine. Parents stand before their children, an order the loader insists on.
  SSkeletonFileDesc desc = skeletonOfBones({"hips", "spine", "head", "arm_l", "arm_r"}, {-1, 0, 1, 1, 1});
  desc.bones[3].mirror = 4;
  desc.bones[4].mirror = 3;
  // This gives bone 4 an axis matrix unlike the others, so the match-up test can tell whose matrix
  // an entry carries.
  desc.bones[4].axis[0] = -1.0f;
  // The ids 7 and 9 differ from the indices 0 and 1, so a lookup that returned an index would show
  // up.
  desc.ranges = {{"strike", 7}, {"recover", 9}};
  desc.variables = {{"speed", 0.25f, 0.0f, 2.0f}};
  desc.headBone = 2;
  // "rest" has no nodes and so output -1; "idle" plays its one raw node, output 0. The fault cases
  // below count on this layout: they damage animations[1] and expect "idle" in the message.
  desc.animations = {hierarchyNode("rest", {}, -1), hierarchyNode("idle", {rawNode("idle", "idle.ani")}, 0)};
  return desc;
}

// Loads the bytes through the recoverable reader and returns its error text, or an empty string
// when the load succeeds. A refusal must also leave no bones or animations behind. The default
// name is why the messages below speak of hero.skl.
std::string refusalOf(const Bytes& bytes, const char* name = "hero") {
  initAnimationSystemClasses();
  std::unique_ptr<CSkeleton> skeleton(new CSkeleton);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  if (skeleton->loadStreamBinary(stream, name, error)) return "";
  EXPECT_EQ(skeleton->getBoneCount(), 0) << "a refused skeleton is left empty";
  EXPECT_EQ(skeleton->getAnimationCount(), 0);
  return static_cast<const char*>(error);
}

std::string refusalOf(const SSkeletonFileDesc& desc) { return refusalOf(writeSkeletonFile(desc)); }

// Gives each test a freshly loaded keeperLikeFile skeleton. A load that fails in SetUp is a fatal
// failure, after which gtest does not run the test's body.
class Skeleton : public ::testing::Test {
 protected:
  void SetUp() override {
    // Scratch memory is shared by the whole process, so it is set up once and left alone when an
    // earlier test has done so.
    if (!gScratchMemory) initScratchMemory();
    m_skeleton.reset(new CSkeleton);
    loadWrittenSkeleton(*m_skeleton, keeperLikeFile(), "keeper.skb");
  }
  std::unique_ptr<CSkeleton> m_skeleton;
};

TEST_F(Skeleton, NamesAreFoundInAnyCaseAndMissesAreReportedOnlyWhenAsked) {
  // The skeleton was loaded as keeper.skb: the loader keeps the name with the extension changed to
  // .skl, and the messages below quote it in that form.
  EXPECT_STREQ(m_skeleton->getName(), "keeper.skl");
  EXPECT_EQ(m_skeleton->getBoneCount(), 5);
  EXPECT_EQ(m_skeleton->findBoneByName("SPINE"), 1);
  // The hash ignores case too, so "Arm_R" gives the value stored for arm_r. It is passed as a
  // signed int, the form the lookup takes.
  EXPECT_EQ(m_skeleton->findBoneByNameHash(static_cast<int>(computeStringHashIgnoreCase("Arm_R", 0))), 4);
  EXPECT_EQ(m_skeleton->findAnimationByName("Idle"), 1);
  EXPECT_EQ(m_skeleton->findRangeByName("RECOVER"), 9) << "the id, not the index";
  EXPECT_EQ(m_skeleton->getVariableDefByName("Speed")->m_default.m_value, 0.25f);
  EXPECT_EQ(m_skeleton->getVariableDefByName(""), nullptr);
  EXPECT_EQ(m_skeleton->getHeadBone(), 2);
  // The file sets a head bone but no eye bones, and a look-at bone that is not set reads as -1.
  EXPECT_EQ(m_skeleton->getLeftEyeBone(), -1);
  char message[CSkeleton::kMessageSize] = "untouched";
  EXPECT_EQ(m_skeleton->findBoneByName("tail"), -1);
  // A range that is not found gives 0, where bones and animations give -1, because the result is
  // an id. A range whose id is 0 could not be told from a miss.
  EXPECT_EQ(m_skeleton->findRangeByName("dodge"), 0);
  EXPECT_EQ(m_skeleton->findBoneByName("tail", message), -1);
  EXPECT_STREQ(message, "Can't find bone tail in skeleton keeper.skl!");
  // The hash is printed in hexadecimal without a prefix, so 0x1234 reads as 1234.
  EXPECT_EQ(m_skeleton->findBoneByNameHash(0x1234, message), -1);
  EXPECT_STREQ(message, "Can't find bone with hash 1234 in skeleton keeper.skl!");
  EXPECT_EQ(m_skeleton->findAnimationByName("run", message), -1);
  EXPECT_STREQ(message, "Can't find animation \"run\" in skeleton \"keeper.skl\"");
  EXPECT_EQ(m_skeleton->findRangeByName("dodge", message), 0);
  EXPECT_STREQ(message, "Can't find range \"dodge\" in skeleton 'keeper.skl'");
  // The name alone is meant to overrun the buffer, so the message must be cut to kMessageSize - 1
  // characters and its closing zero.
  const std::string longName(1000, 'x');
  EXPECT_EQ(m_skeleton->findBoneByName(longName.c_str(), message), -1);
  EXPECT_EQ(std::strlen(message), static_cast<size_t>(CSkeleton::kMessageSize - 1)) << "held to the buffer";
}

TEST_F(Skeleton, BranchLevelsCountTheParentStepsBetweenTwoBones) {
  // The head reaches the hips by 2, 1, 0, which is two steps. Ancestor -1 stands above the root,
  // so the head is 3 steps from it and the hips 1. The answer is -1 when the second bone is not on
  // the way up, as for head and arm or hips and arm, and for bone 7, which the skeleton does not
  // have.
  const struct {
    int bone, ancestor, level;
  } cases[] = {{2, 2, 0}, {2, 1, 1}, {2, 0, 2}, {3, 2, -1}, {0, 3, -1}, {2, -1, 3}, {0, -1, 1}, {7, 0, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(m_skeleton->boneBranchLevel(c.bone, c.ancestor), c.level) << c.bone << " to " << c.ancestor;
}

// Each list holds one entry per bone, ordered by hash so that two skeletons can be compared by
// name. The mirrored list keeps the bone index but files it under its mirror's hash.
TEST_F(Skeleton, TheMatchupListsPairEachBoneWithItsOwnOrItsMirrorsHashSortedAsSigned) {
  for (bool bMirrored : {false, true}) {
    const SBoneMatchup* list = m_skeleton->getBoneMatchup(bMirrored);
    // Marks the bones met. With five entries and five bones, all marks set means that no bone is
    // left out or listed twice.
    std::vector<bool> seen(5, false);
    for (int i = 0; i < 5; ++i) {
      if (i > 0) {
        EXPECT_LE(list[i - 1].m_hash, list[i].m_hash);
      }
      const int bone = list[i].m_bone;
      seen[static_cast<size_t>(bone)] = true;
      // In the mirrored list bone 3 (arm_l) goes under the hash of bone 4 (arm_r), and bone 4
      // under that of bone 3. A bone with no mirror keeps its own hash in both lists.
      const int source = bMirrored && m_skeleton->getBone(bone).m_mirrorBone >= 0 ? m_skeleton->getBone(bone).m_mirrorBone
                                                                                  : bone;
      EXPECT_EQ(list[i].m_hash, m_skeleton->getBone(source).m_nameHash) << bone;
      // The axis matrix comes from the same bone as the hash: the -1 sits in the entry of bone 4
      // in the plain list and in that of bone 3 in the mirrored one.
      EXPECT_EQ(list[i].m_axisMatrix.m[0][0], source == 4 ? -1.0f : 1.0f) << bone;
    }
    EXPECT_EQ(seen, std::vector<bool>(5, true));
  }
  EXPECT_TRUE(m_skeleton->getAllBones().isAllBones());
}

TEST_F(Skeleton, ABodyMatrixIsTheBonesLocalMatrixThenItsParents) {
  // Only the hips, spine and head are changed. The arms keep the default pose, which must act as
  // no movement, turn or scale for the expectations below to hold.
  SPoseBone pose[5];
  pose[0].m_position = CVector(0, 1, 0);
  // A quarter turn about Y, in radians.
  pose[0].m_orient = quatRotAxis(1.5707964f, kUnitVectorY);
  pose[1].m_position = CVector(0, 0, 2);
  pose[2].m_scale = CVector(3, 3, 3);
  CXForm matrices[5];
  m_skeleton->computeMatricesForPose(matrices, pose);
  // The spine sits 2 along the hips' Z, which the hips turned onto +X.
  EXPECT_TRUE(sameVector(matrices[1].extractTrans(), CVector(2, 1, 0), 1e-5f));
  // The head's own Z row is (0, 0, 3) after its scale; the spine adds no turn, and the hips turn
  // the row onto X, giving (3, 0, 0).
  EXPECT_TRUE(sameVector(matrices[2].row(2), CVector(3, 0, 0), 1e-5f)) << "the head's Z, scaled and turned";
  // The left arm has no offset of its own, so it lands on the spine: (0, 0, 2) turned to (2, 0,
  // 0), plus the hips' (0, 1, 0).
  EXPECT_TRUE(sameVector(matrices[3].extractTrans(), CVector(2, 1, 0), 1e-5f));
}

TEST_F(Skeleton, StatisticsAndCachingCoverEveryAnimation) {
  CSkeleton::SStats stats;
  m_skeleton->getStats(&stats);
  // This figure is the size of the class alone; the animation nodes are counted apart, in
  // m_nodeBytes.
  EXPECT_EQ(stats.m_skeletonBytes, static_cast<int>(sizeof(CSkeleton)));
  EXPECT_GT(stats.m_nodeBytes, 0);
  EXPECT_EQ(stats.m_keyCount, 0) << "idle.ani is on no disc";
  SSkeletonFileDesc desc = keeperLikeFile();
  // The events of an animation are its tree's own.
  desc.animations[1].sounds = {{"keeper_step", 0.0f, -1, "", 0}};
  desc.animations[1].effects = {{"dust", 0.0f, -1, ""}};
  // The fixture's skeleton was loaded without these events, so a second one is loaded from the
  // changed description.
  std::unique_ptr<CSkeleton> noisy(new CSkeleton);
  loadWrittenSkeleton(*noisy, desc);
  DynamicString error;
  CStrList messages;
  const CTempDisc noEffects;  // neither the effect nor the placeholder is there
  // Caching succeeds although an animation file and an effect cannot be found; both come back as
  // messages and not as a failure.
  EXPECT_TRUE(noisy->cache(error, messages));
  const CSkeletalAnimation* idle = noisy->getAnimation(1);
  EXPECT_TRUE(static_cast<bool>(idle->getSoundEvent(0).m_sound));
  // One message for the dropped animation file, then two for the effect: the placeholder notice
  // and the failure to open. The assertion also guards the indexing below.
  ASSERT_EQ(messages.getCount(), 3);
  EXPECT_THAT(messages[0], ::testing::StartsWith("Skeleton ")) << "idle.ani, which no disc holds, is listed";
  EXPECT_THAT(messages[0], ::testing::HasSubstr(" cannot play its animation file 'idle.ani': "));
  EXPECT_STREQ(messages[1], "LUMIVEX: *ERROR* 'dust.lxb' was NOT FOUND! - using placeholder.");
  EXPECT_STREQ(messages[2], "Can't open 'dust.lxb'") << "reported, and caching goes on";
}

// Each case takes the good description, changes it in one way and expects the exact error text.
// Where several checks could apply, the change is shaped to pass the earlier ones and reach the
// one under test.
TEST(SkeletonFile, DataFaultsAreRefusedWithTheirReasons) {
  struct SCase {
    const char* szWhat;
    // A plain function pointer, so the lambdas in the table may not capture anything.
    void (*change)(SSkeletonFileDesc&);
    const char* szError;
  } cases[] = {
      {"another version", [](SSkeletonFileDesc& d) { d.version = 35; },
       "CSkeleton::loadStreamBinary - Bad version 35 must be 36"},
      {"a class missing", [](SSkeletonFileDesc& d) { d.classes = skeletalBlendClassTable(); d.classes.pop_back(); },
       "CSkeleton::loadStreamBinary - class registry count mismatch.  9 must be 10"},
      {"classes in another order",
       [](SSkeletonFileDesc& d) {
         d.classes = skeletalBlendClassTable();
         // Swapping keeps the count at 10, so the count check passes and the entry-by-entry
         // comparison has to find the fault.
         std::swap(d.classes[2], d.classes[3]);
       },
       "CSkeleton::loadStreamBinary - class registry data mismatch."},
      {"an older layer class",
       [](SSkeletonFileDesc& d) {
         d.classes = skeletalBlendClassTable();
         // Only the number paired with the class changes; the names, their order and their count
         // still agree.
         d.classes[5].second = 1;
       },
       "CSkeleton::loadStreamBinary - class registry data mismatch."},
      {"201 bones",
       [](SSkeletonFileDesc& d) {
         while (d.bones.size() < 201) d.bones.push_back({"extra"});
       },
       "CSkeleton::loadStreamBinary - skeleton hero.skl has 201 bones, at most 200"},
      {"a parent after its child", [](SSkeletonFileDesc& d) { d.bones[1].parent = 3; },
       "CSkeleton::loadStreamBinary - bone 1 of skeleton hero.skl names a bone outside its table"},
      {"a mirror outside", [](SSkeletonFileDesc& d) { d.bones[3].mirror = 5; },
       "CSkeleton::loadStreamBinary - bone 3 of skeleton hero.skl names a bone outside its table"},
      {"a subtree past the bones", [](SSkeletonFileDesc& d) { d.bones[4].lastDescendant = 5; },
       "CSkeleton::loadStreamBinary - bone 4 of skeleton hero.skl names a bone outside its table"},
      {"a head bone outside", [](SSkeletonFileDesc& d) { d.headBone = 5; },
       "CSkeleton::loadStreamBinary - look-at bone 5 of skeleton hero.skl is outside its table"},
      {"a layer of four inputs",
       [](SSkeletonFileDesc& d) {
         SAnimNodeDesc layer = nodeOfClass("CSkeletalAnimationLayer", "l", {0, 0, 0, 0});
         // A layer of type 1 takes up to three inputs, while the type 0 layer of the next case
         // takes two. The inputs all name node 0, which exists, so only their number is wrong.
         layer.layerType = 1;
         d.animations[1].nodes = {rawNode("idle", "idle.ani"), layer};
       },
       "Error loading skeleton hero.skl, node 1 of idle takes at most 3 animation inputs, not 4"},
      {"a type 0 layer of three inputs",
       [](SSkeletonFileDesc& d) {
         d.animations[1].nodes = {rawNode("idle", "idle.ani"), nodeOfClass("CSkeletalAnimationLayer", "l", {0, 0, 0})};
       },
       "Error loading skeleton hero.skl, node 1 of idle takes at most 2 animation inputs, not 3"},
      {"an input outside the node list",
       [](SSkeletonFileDesc& d) { d.animations[1].nodes.push_back(nodeOfClass("CSkeletalAnimationOutput", "o", {2})); },
       "Error loading skeleton hero.skl, input 2 of node 1 of idle is not one of its 2 nodes"},
      {"an output outside the node list", [](SSkeletonFileDesc& d) { d.animations[1].output = 1; },
       "Error loading skeleton hero.skl, output 1 of idle is not one of its 1 nodes"},
      {"an event naming a sound record that is not there",
       [](SSkeletonFileDesc& d) {
         // One sound record means that index 0 is the only valid one, and the event's index 1 is
         // the first past the end.
         d.animations[1].nodes[0].sounds = {{"step", 0.0f, -1, "", 0}};
         // The second number picks the kind of record, 1 for a sound and 2 for an effect as in the
         // next case; the third is the index into those records.
         d.animations[1].nodes[0].events = {{4, 1, 1, {}}};
       },
       "CSkeletalAnimation::loadStreamBinary - event 0 names sound record 1 of 1 in skeleton hero.skl"},
      {"an event naming an effect record below 0",
       [](SSkeletonFileDesc& d) { d.animations[1].nodes[0].events = {{4, 2, -1, {}}}; },
       "CSkeletalAnimation::loadStreamBinary - event 0 names effect record -1 of 0 in skeleton hero.skl"},
      {"a variable outside the definitions",
       [](SSkeletonFileDesc& d) {
         SAnimNodeDesc fade = nodeOfClass("CSkeletalAnimationCrossfade", "x", {0});
         // The file defines one variable, "speed", at index 0, so 1 is just outside.
         fade.variables = {1};
         d.animations[1].nodes.push_back(fade);
       },
       "CSkeletalAnimation::loadStreamBinary - variable 1 of 1 in skeleton hero.skl"},
      {"two variables for one slot",
       [](SSkeletonFileDesc& d) {
         SAnimNodeDesc fade = nodeOfClass("CSkeletalAnimationCrossfade", "x", {0});
         // Both indices are valid, which leaves the number of variables as the fault: a crossfade
         // has one slot for them.
         fade.variables = {0, 0};
         d.animations[1].nodes.push_back(fade);
       },
       "CSkeletalAnimation::loadStreamBinary - 2 variable inputs, at most 1, in skeleton hero.skl"},
      {"an unknown node class", [](SSkeletonFileDesc& d) { d.animations[1].nodes[0].hashOverride = 0x1234; },
       "Error loading skeleton hero.skl, Unknown class hash 1234"},
      {"a tree whose record is of another class",
       [](SSkeletonFileDesc& d) {
         // Unlike the 0x1234 of the case before, this is the hash of a class that exists, but not
         // of the class the tree's record holds.
         d.animations[0].hashOverride =
             static_cast<uint32_t>(CEntityClassTypeRegistry::computeHash("CSkeletalAnimationRaw"));
       },
       "Hash code mismatch in skeleton hero.skl"},
      {"a node of fewer than no frames", [](SSkeletonFileDesc& d) { d.animations[1].nodes[0].frameCount = -2147483647 - 1; },
       "CSkeletalAnimation::loadStreamBinary - -2147483648 frames in skeleton hero.skl"},
      {"a node of another version", [](SSkeletonFileDesc& d) { d.animations[1].nodes[0].versionOverride = 2; },
       "File version mismatch in skeleton hero.skl"},
      {"a tree with inputs", [](SSkeletonFileDesc& d) { d.animations[0].inputs = {0}; },
       "Error loading skeleton hero.skl, hierarchy rest takes no animation inputs"},
      {"an animation that plays itself",
       [](SSkeletonFileDesc& d) {
         // An instance finds its tree by name, so a node called "idle" inside the tree "idle"
         // leads back to the tree it stands in.
         d.animations[1].nodes = {nodeOfClass("CSkeletalAnimationHierarchyInstance", "idle", {})};
       },
       "CSkeleton::loadStreamBinary - the tree of idle in skeleton hero.skl loops or is deeper than 64"},
      {"a library that names itself",
       [](SSkeletonFileDesc& d) {
         // This kind of instance looks among the library trees, so the loop is built there. The
         // tree has its library output, which leaves the self-reference as its one fault.
         d.library = {hierarchyNode("loop", {nodeOfClass("CSkeletalAnimationInstance", "loop", {}),
                                             nodeOfClass("CSkeletalAnimationLibraryOutput", "out", {0})}, 1)};
       },
       "CSkeleton::loadStreamBinary - the tree of loop in skeleton hero.skl loops or is deeper than 64"},
      {"nodes feeding each other",
       [](SSkeletonFileDesc& d) {
         // Input 1 and input 0 both lie within the two nodes, so the index check passes; the loop
         // from a to b and back to a shows only when the inputs are followed.
         d.animations[1].nodes = {nodeOfClass("CSkeletalAnimationOutput", "a", {1}),
                                  nodeOfClass("CSkeletalAnimationOutput", "b", {0})};
       },
       "CSkeleton::loadStreamBinary - the tree of idle in skeleton hero.skl loops or is deeper than 64"},
      {"a chain of 70 outputs",
       [](SSkeletonFileDesc& d) {
         // Node 0 is the raw animation and nodes 1 to 69 each read the one before. From output 69
         // the path runs through 70 nodes, past the limit of 64 without any loop, and the message
         // is the same as for one.
         d.animations[1].nodes = {rawNode("idle", "idle.ani")};
         for (int i = 1; i < 70; ++i)
           d.animations[1].nodes.push_back(nodeOfClass("CSkeletalAnimationOutput", "o", {i - 1}));
         d.animations[1].output = 69;
       },
       "CSkeleton::loadStreamBinary - the tree of idle in skeleton hero.skl loops or is deeper than 64"},
      {"layers nested past what the scratch stack holds for 200 bones",
       [](SSkeletonFileDesc& d) {
         while (d.bones.size() < 200) d.bones.push_back({"extra"});
         // Each of the five layers takes the node before it as both inputs, so posing them nests.
         // The message counts 10 poses, twice the number of layers, and 200 bones, the most a
         // skeleton may have, make each pose as large as it can be.
         d.animations[1].nodes = {rawNode("idle", "idle.ani")};
         for (int i = 1; i <= 5; ++i)
           d.animations[1].nodes.push_back(nodeOfClass("CSkeletalAnimationLayer", "l", {i - 1, i - 1}));
         d.animations[1].output = 5;
       },
       "CSkeleton::loadStreamBinary - posing the tree of idle in skeleton hero.skl needs 10 poses of scratch memory"},
      {"nine hierarchies, each in the one before",
       [](SSkeletonFileDesc& d) {
         SAnimNodeDesc tree = hierarchyNode("inner", {}, -1);
         // The inner tree and seven wrappers make eight, and "idle" around them is the ninth, one
         // more than the limit. The depth must be refused at load.
         for (int i = 0; i < 7; ++i) tree = hierarchyNode("outer", {tree}, 0);
         d.animations[1].nodes = {tree};
       },
       "Error loading skeleton hero.skl, hierarchies nested more than 8 deep"},
  };
  for (const SCase& c : cases) {
    // A fresh description for each case keeps one change from leaking into the next.
    SSkeletonFileDesc desc = keeperLikeFile();
    c.change(desc);
    EXPECT_EQ(refusalOf(desc), c.szError) << c.szWhat;
  }
  SSkeletonFileDesc deepButFine = keeperLikeFile();
  SAnimNodeDesc tree = hierarchyNode("inner", {}, -1);
  // One wrapper fewer than the refused case: inner, six wrappers and "idle" make eight, which is
  // exactly the limit and must load.
  for (int i = 0; i < 6; ++i) tree = hierarchyNode("outer", {tree}, 0);
  deepButFine.animations[1].nodes = {tree};
  EXPECT_EQ(refusalOf(deepButFine), "") << "eight hierarchies, each in the one before";
}

TEST(SkeletonFile, AFileCutShortAnywhereIsRefused) {
  SSkeletonFileDesc desc = keeperLikeFile();
  // Dependencies, sounds, events with user data and ranges are filled in so that cuts also fall
  // inside these records.
  desc.dependencies = {"keeper.ma"};
  desc.animations[1].nodes[0].sounds = {{"step", 0.0f, -1, "", 0}};
  desc.animations[1].nodes[0].events = {{4, 1, 0, {userDataText("foot", "left")}}};
  desc.animations[1].nodes[0].ranges = {{7, 1.0f, 2.0f, {}}};
  const Bytes whole = writeSkeletonFile(desc);
  // The uncut file must load first; otherwise the refusals below could come from some other fault
  // and would prove nothing.
  ASSERT_EQ(refusalOf(whole), "");
  // Tries each length from 0, an empty stream, to one byte short of the whole, so even the last
  // byte has to be needed by the reader.
  for (size_t size = 0; size < whole.size(); ++size)
    EXPECT_NE(refusalOf(Bytes(whole.begin(), whole.begin() + static_cast<long>(size))), "") << size;
}

TEST(SkeletonFileDeathTest, TheFatalReaderStopsOnADataFault) {
  // In this style gtest starts the test program again for each death check and runs the test from
  // its beginning, so the set-up below is repeated in the child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  initAnimationSystemClasses();
  SSkeletonFileDesc desc = keeperLikeFile();
  desc.classes = skeletalBlendClassTable();
  desc.classes.pop_back();
  const Bytes bytes = writeSkeletonFile(desc);
  // Without an error string to fill, this overload ends the program. The expected text is a
  // pattern searched for in the child's error output, and it holds the same reason the recoverable
  // reader gives.
  EXPECT_DEATH(
      {
        CSkeleton skeleton;
        CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
        skeleton.loadStreamBinary(stream, "hero");
      },
      "Can't load skeleton hero.  CSkeleton::loadStreamBinary - class registry count mismatch.  9 must be 10");
  // An empty skeleton has no animations and no name, so any index is bogus and the quoted name is
  // empty.
  EXPECT_DEATH(
      {
        CSkeleton skeleton;
        SGetPoseInfo request;
        request.m_animation = 2;
        skeleton.getPoseFrame(request);
      },
      "CSkeleton::getPoseFrame - bogus animation 2 requested from skeleton ''");
}

// Each row gives a name and two values, then its cells in the same form. The values checked by the
// tests differ from one another, so a mixed-up field or cell is noticed.
STransitionTableDesc twoByTwoTable() {
  STransitionTableDesc table;
  table.rows = {{{"idle", 0.1f, 0.3f}, {{"idle", 0.0f, 0.0f}, {"walk", 0.25f, 0.5f}}},
                {{"walk", 0.4f, 0.6f}, {{"idle", 0.5f, 0.75f}, {"walk", 0.0f, 0.0f}}}};
  return table;
}

TEST(SkeletonFile, ASkeletonLoadsFromTheDiscWithItsTableOrThePlaceholder) {
  CTempDisc disc;
  initAnimationSystemClasses();
  disc.write("skeletal/keeper.skb", writeSkeletonFile(keeperLikeFile()));
  disc.write("skeletal/keeper.atb", writeTransitionTable(twoByTwoTable()));
  // One bone against the keeper's five lets the bone count show which file was read.
  SSkeletonFileDesc placeholder = skeletonOfBones({"root"}, {-1});
  disc.write("skeletal/placeholder.skb", writeSkeletonFile(placeholder));
  std::unique_ptr<CSkeleton> skeleton(new CSkeleton);
  DynamicString error;
  CStrList messages;
  // The caller gives a bare name; load adds the folder and the extensions, .skb for the skeleton
  // and .atb for its table.
  ASSERT_TRUE(skeleton->load("keeper", error, messages));
  EXPECT_STREQ(skeleton->getName(), "keeper.skl");
  EXPECT_EQ(skeleton->getBoneCount(), 5);
  ASSERT_TRUE(skeleton->hasTransitions());
  ASSERT_EQ(skeleton->getTransitionCount(), 2);
  EXPECT_STREQ(skeleton->getTransition(1).m_name, "walk");
  EXPECT_FLOAT_EQ(skeleton->getTransition(1).m_valueA, 0.4f);
  ASSERT_EQ(skeleton->getTransition(0).getChildCount(), 2);
  EXPECT_FLOAT_EQ(skeleton->getTransition(0).getChild(1).m_valueB, 0.5f);

  // A missing skeleton reads the placeholder under the name asked, with a warning; its own
  // table is still looked for.
  disc.write("skeletal/hero.atb", writeTransitionTable(twoByTwoTable()));
  OSHostSetOption("warnings", "1");
  ::testing::internal::CaptureStderr();
  // The result is kept and checked only after the capture has ended and the option is off again,
  // because a failed ASSERT returns at once and would leave both in place for later tests.
  const bool bLoaded = skeleton->load("hero", error, messages);
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  OSHostSetOption("warnings", "0");
  ASSERT_TRUE(bLoaded);
  EXPECT_NE(warnings.find("SKELETON: *ERROR* 'hero' was NOT FOUND! - using placeholder."), std::string::npos)
      << warnings;
  EXPECT_STREQ(skeleton->getName(), "hero.skl");
  // Loading into a skeleton already in use replaces its bones, five by one, but adds to its
  // transitions: two rows from keeper.atb and two from hero.atb make 4.
  EXPECT_EQ(skeleton->getBoneCount(), 1);
  EXPECT_EQ(skeleton->getTransitionCount(), 4) << "rows are added to the table";

  // Without its table the skeleton still loads; the error text names the table.
  disc.remove("skeletal/hero.atb");
  error.empty();
  // The load succeeds and still fills the error text, so callers must go by the return value and
  // not by whether there is a text.
  EXPECT_TRUE(skeleton->load("hero", error, messages));
  EXPECT_STREQ(error, "Can't open 'skeletal\\hero.atb'");
  disc.remove("skeletal/placeholder.skb");
  EXPECT_FALSE(skeleton->load("hero", error, messages));
  // With the placeholder gone as well the load fails, and the error names the file that was asked
  // for.
  EXPECT_STREQ(error, "Can't open 'skeletal\\hero.skb'");
  // From the skeletal folder this path leads back to keeper.skb, which is still on the disc, so
  // the refusal is due to the name and not to an absent file.
  EXPECT_FALSE(skeleton->load("../skeletal/keeper", error, messages)) << "a name may not leave the folder";
}

// A damaged skeleton or transition table on the disc refuses the load, naming the file and
// why, where it stopped the game: the level that asked for it is refused as for a damaged
// model.
TEST(SkeletonFile, ADamagedSkeletonOrTableOnTheDiscIsRefusedNamingTheFile) {
  CTempDisc disc;
  initAnimationSystemClasses();
  const Bytes whole = writeSkeletonFile(keeperLikeFile());
  SSkeletonFileDesc fewerClasses = keeperLikeFile();
  fewerClasses.classes = skeletalBlendClassTable();
  fewerClasses.classes.pop_back();
  STransitionTableDesc otherTable = twoByTwoTable();
  otherTable.version = 2;
  // Each case writes both files and damages one, so the error has to name the right one.
  const struct {
    const char* szWhat;
    Bytes oSkeleton;
    Bytes oTable;
    const char* szError;
  } cases[] = {
      {"a skeleton cut short", Bytes(whole.begin(), whole.begin() + 3), writeTransitionTable(twoByTwoTable()),
       "Can't load skeleton skeletal\\keeper.skb.  "},
      {"a skeleton cut in its middle", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)),
       writeTransitionTable(twoByTwoTable()), "Can't load skeleton skeletal\\keeper.skb.  "},
      {"a class table that does not match", writeSkeletonFile(fewerClasses), writeTransitionTable(twoByTwoTable()),
       "Can't load skeleton skeletal\\keeper.skb.  CSkeleton::loadStreamBinary - class registry count mismatch.  9 "
       "must be 10"},
      {"a table of another version", whole, writeTransitionTable(otherTable),
       "Can't load transition table skeletal\\keeper.atb.  CSkeleton::loadStreamBinary_ATB - Bad version 2 must be 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szWhat);
    disc.write("skeletal/keeper.skb", c.oSkeleton);
    disc.write("skeletal/keeper.atb", c.oTable);
    std::unique_ptr<CSkeleton> skeleton(new CSkeleton);
    DynamicString error;
    CStrList messages;
    EXPECT_FALSE(skeleton->load("keeper", error, messages));
    // rfind from position 0 tests for a prefix. The two cut files state only the file name,
    // leaving the reason after it open.
    EXPECT_EQ(std::string(error).rfind(c.szError, 0), 0u) << static_cast<const char*>(error);
  }
}

// An animation file that cannot be read (cut short, or a key that is no number) is dropped
// from its skeleton and named on the warning channel, and caching the skeleton for a level
// lists it, naming the file, with the level's other warnings.
TEST(SkeletonFile, ADroppedAnimationFileIsNamedOnTheWarningChannelAndInTheCachesMessages) {
  CTempDisc disc;
  initAnimationSystemClasses();
  SSkeletonFileDesc desc = skeletonOfBones({"root"}, {-1});
  desc.animations.push_back(hierarchyNode("idle", {rawNode("idle", "broken.ani")}, 0));
  disc.write("skeletal/walker.skb", writeSkeletonFile(desc));
  // Ten bytes are too few for an animation file, so the file opens but cannot be read.
  disc.write("animations/broken.ani", Bytes(10, 0));
  std::unique_ptr<CSkeleton> skeleton(new CSkeleton);
  DynamicString error;
  CStrList messages;
  OSHostSetOption("warnings", "1");
  ::testing::internal::CaptureStderr();
  const bool bLoaded = skeleton->load("walker", error, messages);
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  OSHostSetOption("warnings", "0");
  ASSERT_TRUE(bLoaded) << static_cast<const char*>(error);
  EXPECT_NE(warnings.find("ANIMATION: *ERROR* 'broken.ani' of skeleton walker.skl was dropped: "), std::string::npos)
      << warnings;
  // Clears what the load may have added, so the count below covers the cache calls alone.
  messages.removeAll();
  ASSERT_TRUE(skeleton->cache(error, messages)) << static_cast<const char*>(error);
  // The same list is passed again on purpose: caching twice must not add the message a second
  // time.
  ASSERT_TRUE(skeleton->cache(error, messages)) << "a second model of the skeleton";
  ASSERT_EQ(messages.getCount(), 1) << "listed once";
  const std::string reason = messages.get(0);
  EXPECT_EQ(reason.rfind("Skeleton walker.skl cannot play its animation file 'broken.ani': ", 0), 0u) << reason;
  EXPECT_NE(reason.find("(in animations\\broken.ani)"), std::string::npos) << reason;
  // The skeleton holds the very text that caching lists.
  EXPECT_STREQ(skeleton->getDroppedAnimation(), messages.get(0));
}

// An instance node that names no tree of its skeleton, or a library tree without a library
// output, plays nothing, and what hangs below it is never cached: the skeleton loads, names
// the node, the reason and the file on the warning channel, and holds the reason as its
// dropped animation, which a level lists (or refuses for its hero).
TEST(SkeletonFile, AnInstanceNamingNoTreeIsNamedAsADroppedAnimation) {
  struct SCase {
    const char* szWhat;
    void (*change)(SSkeletonFileDesc&);
    const char* szMessage;
  } cases[] = {
      {"a hierarchy instance", [](SSkeletonFileDesc& d) { d.animations[2].nodes[0].name = "moveZ"; },
       "Skeleton every.skl cannot play its node 'moveZ' of tree 'again': the skeleton has no animation tree of "
       "that name (in skeletal\\every.skb)"},
      {"a library instance", [](SSkeletonFileDesc& d) { d.animations[1].nodes[0].name = "moveZ"; },
       "Skeleton every.skl cannot play its node 'moveZ' of tree 'moves': the skeleton has no library tree of "
       "that name (in skeletal\\every.skb)"},
      {"a library tree renamed", [](SSkeletonFileDesc& d) { d.library[0].name = "moveZ"; },
       "Skeleton every.skl cannot play its node 'moves' of tree 'moves': the skeleton has no library tree of "
       "that name (in skeletal\\every.skb)"},
      {"a library tree without a library output",
       [](SSkeletonFileDesc& d) { d.library[0].nodes[5] = nodeOfClass("CSkeletalAnimationOutput", "out", {4}); },
       "Skeleton every.skl cannot play its node 'moves' of tree 'moves': the skeleton's library tree of that name "
       "has no library output (in skeletal\\every.skb)"},
  };
  // These tests do not use the fixture, so they set up scratch memory themselves.
  if (!gScratchMemory) initScratchMemory();
  CTempDisc disc;
  // The animation file is present and readable, so whatever is dropped below is due to the
  // instance nodes.
  disc.write("animations/every.ani", writeAnimationFile(everyKeyKindAnimationFile(7)));
  {
    // The unchanged description must drop nothing, which ties the messages below to each case's
    // one change.
    std::unique_ptr<CSkeleton> whole(new CSkeleton);
    loadWrittenSkeleton(*whole, everyNodeKindSkeletonFile("every.ani"), "every.skb");
    EXPECT_STREQ(whole->getDroppedAnimation(), "") << "every instance of the whole file is bound";
  }
  for (const SCase& c : cases) {
    SSkeletonFileDesc desc = everyNodeKindSkeletonFile("every.ani");
    c.change(desc);
    std::unique_ptr<CSkeleton> skeleton(new CSkeleton);
    OSHostSetOption("warnings", "1");
    ::testing::internal::CaptureStderr();
    // Read from memory and not from the disc; the skeletal\every.skb in the messages is formed
    // from the name given here.
    loadWrittenSkeleton(*skeleton, desc, "every.skb");
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
    EXPECT_STREQ(skeleton->getDroppedAnimation(), c.szMessage) << c.szWhat;
    EXPECT_NE(warnings.find("SKELETON: *ERROR* node '"), std::string::npos) << c.szWhat << ": " << warnings;
    DynamicString error;
    CStrList messages;
    ASSERT_TRUE(skeleton->cache(error, messages)) << c.szWhat;
    // Index 0 means that caching lists the dropped node before anything else it reports.
    EXPECT_EQ(messages.find(c.szMessage), 0) << c.szWhat;
  }
}

TEST(SkeletonFile, ATransitionTableCutShortKeepsWhatWasReadAndAnotherVersionIsRefused) {
  initAnimationSystemClasses();
  // Eight bytes come first, then records of 136 bytes, each row followed by its cells. The first
  // row with two cells ends at 8 + 136 * 3 = 416; the cut keeps 414, leaving two of the last
  // float's four bytes.
  const Bytes whole = writeTransitionTable(twoByTwoTable());
  // Cut inside the second cell's second float: the first row whole, its second cell with
  // the float it had before.
  const Bytes cut(whole.begin(), whole.begin() + 8 + 136 * 3 - 2);
  std::unique_ptr<CSkeleton> skeleton(new CSkeleton);
  CInStreamMemory stream(cut.data(), static_cast<int>(cut.size()));
  DynamicString error;
  // Unlike a skeleton file, a table that ends early counts as loaded, with what was read up to
  // there.
  ASSERT_TRUE(skeleton->loadStreamBinary_ATB(stream, "keeper", error));
  ASSERT_EQ(skeleton->getTransitionCount(), 1);
  ASSERT_EQ(skeleton->getTransition(0).getChildCount(), 2);
  EXPECT_FLOAT_EQ(skeleton->getTransition(0).getChild(1).m_valueA, 0.25f);
  // The table holds 0.5 here. The half-read float is not used, and the cell keeps its starting
  // value of 0.2.
  EXPECT_FLOAT_EQ(skeleton->getTransition(0).getChild(1).m_valueB, 0.2f);
  STransitionTableDesc other = twoByTwoTable();
  other.version = 2;
  const Bytes refused = writeTransitionTable(other);
  CInStreamMemory otherStream(refused.data(), static_cast<int>(refused.size()));
  EXPECT_FALSE(skeleton->loadStreamBinary_ATB(otherStream, "keeper", error));
  EXPECT_STREQ(error, "CSkeleton::loadStreamBinary_ATB - Bad version 2 must be 1");
}

}  // namespace
