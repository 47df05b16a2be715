// The sample disc's figures keep their feet on the floor. Every character model of the disc
// (the models of its "characters" folder, and the keeper) is posed as the game poses it (the
// skeleton's tree, then each bone's home origin added) over every frame of every clip its
// skeleton's library holds and every animation the skeleton plays; the hero also over the
// moves of his own folder, which the levels cache for him by name. A model's feet are the
// parts that rest on the floor in its home pose; their lowest point must stay within
// kFloorTolerance of the floor (the body's y 0, where its actor stands) in every move but
// those named below as leaving it.
#include "anim/AnimationSystemClasses.h"
#include "anim/AnimationVarContext.h"
#include "anim/BoneSet.h"
#include "anim/DeformableModel.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/SkeletalAnimationRaw.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "effects/Lumivex.h"
#include "io/MemoryStream.h"
#include "sdk/dvd/DVDHost.h"
#include "tests/TestPaths.h"
#include "tests/platform/gx/GXTestSupport.h"
#include "tools/AnimationDescription.h"
#include "tools/AnimationFileWriter.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The figures' legs are rigid boxes without knees, 2.8 feet long: swung 35 degrees out in a
// stride a leg lifts its foot half a foot, and the hips lowered into a crouch sink the feet
// as far. Keying a height for an offset puts them a whole home origin (one foot for the
// keeper, 2.5 to 3.6 for the others) off the floor.
const float kFloorTolerance = 0.55f;

const char* const kHeroModel = "characters\\Harvik\\harvik";
const char* const kHeroFolder = "characters\\pcs\\zarn_tights\\";

// The moves whose feet leave the floor, by the skeleton and the clip (a library entry of the
// skeleton, or a file of the hero's folder), each with why. An animation that plays one of
// these clips is excused with it.
struct SLeavesFloor {
  const char* skeleton;
  const char* clip;
  const char* why;
};
const SLeavesFloor kLeavesFloor[] = {
    // Leaps, flight, hanging, rolling, a hatch and a teleport: the feet are meant to be off the floor.
    {"characters\\Harvik\\harvik.skl", "jump_b3u0", "a leap, the knees drawn up in the air"},
    {"characters\\Harvik\\harvik.skl", "jump_l3u0", "a leap, the knees drawn up in the air"},
    {"characters\\Harvik\\harvik.skl", "jump_r3u0", "a leap, the knees drawn up in the air"},
    {"characters\\Harvik\\harvik.skl", "atk_traverse_front_01", "a leaping strike: a bound forward through the air"},
    {"characters\\Harvik\\harvik.skl", "atk_jump_kick", "a flying kick"},
    {"characters\\Harvik\\harvik.skl", "roll_forward", "a forward roll: he turns over, the feet above him"},
    {"characters\\Harvik\\harvik.skl", "poleswing_idle", "hangs from a pole by his hands"},
    {"characters\\Harvik\\harvik.skl", "poleswing_release", "lets go of a pole and drops"},
    {"characters\\Harvik\\harvik.skl", "zipline_steep", "hangs from his shield down a zip line"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_start", "rises into the air on his jet boots"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_air", "jet-boot flight, four feet up"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_hit", "jet-boot flight: a boot struck"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_limp", "jet-boot flight on one boot"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_stomp", "drops out of the air onto the floor"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_crash", "tumbles out of the air onto his front"},
    {"characters\\enemies\\mor_thane\\mor_thane.skl", "morthane_idle_closed", "waits below the hatch, out of sight"},
    {"characters\\enemies\\mor_thane\\mor_thane.skl", "morthane_rise", "rises out of the hatch"},
    {"characters\\enemies\\mor_thane\\mor_thane.skl", "morthane_duck", "ducks back below the hatch"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_fall_land", "lands from a fall and rolls up"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_teleport_in",
     "arrives by teleport out of the floor"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_teleport_out",
     "leaves by teleport into the floor"},
    // Falls, lying, kneeling and getting up: the straight legs, without knees, lie, fold or kneel
    // through or over the floor.
    {"characters\\Harvik\\harvik.skl", "death_01", "sinks to his knees and over onto his back"},
    {"characters\\Harvik\\harvik.skl", "dmg_knockdown_front_01", "thrown off his feet onto his back"},
    {"characters\\Harvik\\harvik.skl", "getup_01", "up from his back by way of a knee"},
    {"characters\\Harvik\\harvik.skl", "knock_back_vexler_01", "thrown onto his back by the blast, and rolls up"},
    {"characters\\Harvik\\harvik.skl", "atk_counter_boss_fail_01", "thrown off by the boss onto his back"},
    {"characters\\Harvik\\harvik.skl", "atk_counter_kolrath_fail_01.ani", "thrown back onto his shoulders"},
    {"characters\\Harvik\\harvik.skl", "atk_counter_kolrath_fail_02.ani", "spun round and falls on his side"},
    {"characters\\Harvik\\harvik.skl", "atk_counter_kolrath_fail_03.ani", "blasted away, lands face down"},
    {"characters\\enemies\\Direrereduze\\Grunt\\grunt.skl", "death_01", "falls on his side and lies"},
    {"characters\\enemies\\Direrereduze\\Grunt\\grunt.skl", "getup", "up from his back"},
    {"characters\\arena\\figure.skl", "death", "falls on his side and lies"},
    {"characters\\arena\\figure.skl", "getup", "up from his back"},
    {"characters\\enemies\\vexlerbot\\vexlerbot.skl", "death", "falls on his side and lies"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_exhausted_start", "sinks to his knees"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_exhausted_idle", "on his knees"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_exhausted_hit", "rocked back on his knees"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_recovery", "up from his knees"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_combo", "beaten down from his knees"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_exhausted_hit", "knocked back on her knee"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_counter_fail", "springs up from her knee"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_counter", "dropped to the floor"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_beaten", "lies on her back"},
    {"characters\\enemies\\vexler_mecha\\vexler_mecha.skl", "mecha_kneel", "brought to its knees"},
    {"characters\\enemies\\vexler_mecha\\vexler_mecha.skl", "mecha_death", "topples onto its face"},
    // Crouches lower than the straight legs reach: the feet sink into the floor.
    {"characters\\Harvik\\harvik.skl", "atk_counter_kolrath_success_01.ani", "ducks under the boss's swing"},
    {"characters\\arena\\figure.skl", "dodge", "ducks low and springs up"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_dash", "bursts forward low out of a crouch"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_groundshoot", "drives the cannon into the ground"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_dodge_left", "springs aside low"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_dodge_right", "springs aside low"},
    {"characters\\enemies\\vexler_mecha\\vexler_mecha.skl", "mecha_slam_left",
     "crouches to drive its fist into the yard"},
    {"characters\\enemies\\vexler_mecha\\vexler_mecha.skl", "mecha_slam_right",
     "crouches to drive its fist into the yard"},
    {"characters\\enemies\\vexler_mecha\\vexler_mecha.skl", "mecha_rise", "straightens from the slam's crouch"},
    {"characters\\enemies\\zidiv_von_drevlin\\zidiv_von_drevlin.skl", "drevlin_evadeable",
     "drives the coil down at the ground"},
};

// A move's lowest foot at each of its frames.
typedef std::vector<float> Footing;

float farthestFromFloor(const Footing& footing, int* frame = nullptr) {
  float farthest = 0.0f;
  for (size_t i = 0; i < footing.size(); ++i)
    if (std::fabs(footing[i]) > std::fabs(farthest)) {
      farthest = footing[i];
      if (frame) *frame = static_cast<int>(i);
    }
  return farthest;
}

bool offFloor(const Footing& footing) { return std::fabs(farthestFromFloor(footing)) > kFloorTolerance; }

struct SFeet {
  bool parts[CDeformableModel::kMaxParts] = {};
};

// The lowest point of the given parts of the model in the pose (home origins added), in body
// space.
float lowestOf(const CDeformableModel& model, const SPoseBone* pose, const bool* parts) {
  std::vector<CXForm> matrices(CSkeleton::kMaxBones);
  model.getSkeletonPtr()->computeMatricesForPose(matrices.data(), pose);
  CBoundingBox3D box;
  model.calcBoundingBox(&box, matrices.data(), parts);
  return box.min.y;
}

// The parts a model stands on: those whose lowest point lies on the floor in its home pose.
SFeet feetOf(const CDeformableModel& model, SPoseBone* pose) {
  const CSkeleton* skeleton = model.getSkeletonPtr();
  poseToHome(pose, skeleton->getAllBones(), nullptr);
  addDefaultBoneOrgToPose(pose, model.getBoneOffsets(), &skeleton->getAllBones());
  SFeet feet;
  for (int part = 0; part < model.getPartCount(); ++part) {
    SFeet only;
    only.parts[part] = true;
    feet.parts[part] = std::fabs(lowestOf(model, pose, only.parts)) <= kFloorTolerance;
  }
  return feet;
}

// The node (an animation of the skeleton, a library entry, or a raw node of a file) over its
// frames on the model, posed as the model poses: the node's pose, then the home origins.
Footing poseNode(const CDeformableModel& model, const SFeet& feet, const CSkeletalAnimation& node, SPoseBone* pose) {
  const CSkeleton* skeleton = model.getSkeletonPtr();
  CAnimationVarContext context;
  Footing footing;
  for (int frame = 0; frame < std::max(1, node.getFrameCount()); ++frame) {
    SGetPoseInfo request;
    request.m_frame = static_cast<float>(frame);
    request.m_pose = pose;
    request.m_varContext = &context;
    node.getPose(request, skeleton);
    addDefaultBoneOrgToPose(pose, model.getBoneOffsets(), &skeleton->getAllBones());
    footing.push_back(lowestOf(model, pose, feet.parts));
  }
  return footing;
}

Footing poseFile(const CDeformableModel& model, const SFeet& feet, CSkeletalAnimationFile* file, SPoseBone* pose) {
  CSkeletalAnimationRaw node;
  node.bindAnimationFile(model.getSkeletonPtr(), file);
  const Footing footing = poseNode(model, feet, node, pose);
  node.bindAnimationFile(model.getSkeletonPtr(), nullptr);
  return footing;
}

std::string describe(const std::string& what, const std::string& move, const Footing& footing) {
  int frame = 0;
  const float farthest = farthestFromFloor(footing, &frame);
  std::ostringstream text;
  text << what << " " << move << " frame " << frame << ": feet at " << farthest << "\n";
  return text.str();
}

// The graphics back end is up, as the models' packets need it.
class SampleDiscFeet : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    if (!gScratchMemory) initScratchMemory();
    m_previousRoot = DVDHostGetRoot();
    m_disc = std::string(GAME_BINARY_DIR) + "/disc";
    DVDHostSetRoot(m_disc.c_str());
    initAnimationSystemClasses();
  }
  void TearDown() override {
    m_models.clear();
    m_skeletons.clear();
    CSkeletalAnimationFileCache::removeUnused();
    gLumivex.resetEffectCache();
    DVDHostWaitIdle();
    DVDHostSetRoot(m_previousRoot.c_str());
    CGXBackEndTest::TearDown();
  }

  // The model of that name (relative to the skeletal folder, no extension) on its skeleton,
  // each skeleton loaded once.
  CDeformableModel* loadModel(const std::string& name) {
    DynamicString error;
    std::unique_ptr<CDeformableModel> model(new CDeformableModel);
    EXPECT_TRUE(model->load(name.c_str(), error)) << name << ": " << static_cast<const char*>(error);
    const std::string skeletonName = model->getSkeletonName();
    std::unique_ptr<CSkeleton>& skeleton = m_skeletons[skeletonName];
    if (!skeleton) {
      skeleton.reset(new CSkeleton);
      CStrList messages;
      EXPECT_TRUE(skeleton->load(skeletonName.c_str(), error, messages))
          << skeletonName << ": " << static_cast<const char*>(error);
      EXPECT_EQ(messages.getCount(), 0) << skeletonName << ": " << (messages.getCount() > 0 ? messages.get(0) : "");
    }
    model->setSkeletonPtr(skeleton.get(), error);
    m_models.push_back(std::move(model));
    return m_models.back().get();
  }

  // The disc's character models: every model of the "characters" folder, and the keeper.
  std::vector<std::string> characterModels() const {
    std::vector<std::string> names = {"keeper"};
    const std::filesystem::path skeletal = m_disc + "/skeletal";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(skeletal / "characters")) {
      if (entry.path().extension() != ".bfm") continue;
      std::string name = std::filesystem::relative(entry.path(), skeletal).replace_extension().string();
      std::replace(name.begin(), name.end(), '/', '\\');
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The hero's moves of his own folder, by their file names there.
  std::vector<std::string> heroFolderMoves() const {
    std::string folder = m_disc + "/animations/" + kHeroFolder;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".ani") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string m_previousRoot;
  std::string m_disc;
  std::map<std::string, std::unique_ptr<CSkeleton>> m_skeletons;
  std::vector<std::unique_ptr<CDeformableModel>> m_models;
  SPoseBone m_pose[CSkeleton::kMaxBones];
};

TEST_F(SampleDiscFeet, EveryFigureKeepsItsFeetOnTheFloorInEveryMoveThatKeepsThemThere) {
  std::string off;
  int moves = 0;
  // Each named clip, by skeleton and clip: whether its feet left the floor on some model.
  std::map<std::string, bool> namedLeft;
  for (const SLeavesFloor& named : kLeavesFloor) namedLeft[std::string(named.skeleton) + " " + named.clip] = false;
  const auto check = [&](const std::string& what, const std::string& skeleton, const std::string& move,
                         const Footing& footing, const std::vector<Footing>& excused) {
    ++moves;
    const auto named = namedLeft.find(skeleton + " " + move);
    if (named != namedLeft.end()) {
      named->second = named->second || offFloor(footing);
      return;
    }
    if (!offFloor(footing) || std::find(excused.begin(), excused.end(), footing) != excused.end()) return;
    off += describe(what, move, footing);
  };
  for (const std::string& name : characterModels()) {
    CDeformableModel* model = loadModel(name);
    const CSkeleton* skeleton = model->getSkeletonPtr();
    const std::string skeletonName = model->getSkeletonName();
    const SFeet feet = feetOf(*model, m_pose);
    // The library's clips first: an animation whose every frame stands as a named clip's does
    // plays that clip, and is excused with it.
    std::vector<Footing> excused;
    for (int clip = 0; clip < skeleton->getLibraryCount(); ++clip) {
      const CSkeletalAnimation& library = *skeleton->getLibrary(clip);
      const Footing footing = poseNode(*model, feet, library, m_pose);
      if (namedLeft.count(skeletonName + " " + library.getName())) excused.push_back(footing);
      check(name + " clip", skeletonName, library.getName(), footing, excused);
    }
    for (int animation = 0; animation < skeleton->getAnimationCount(); ++animation) {
      const CSkeletalAnimation& played = *skeleton->getAnimation(animation);
      check(name + " animation", skeletonName, played.getName(), poseNode(*model, feet, played, m_pose), excused);
    }
  }
  CDeformableModel* hero = loadModel(kHeroModel);
  const SFeet heroFeet = feetOf(*hero, m_pose);
  for (const std::string& move : heroFolderMoves()) {
    DynamicString error;
    CStrList warnings;
    CSkeletalAnimationFile* file = CSkeletalAnimationFileCache::load((kHeroFolder + move).c_str(), error, warnings);
    ASSERT_NE(file, nullptr) << move << ": " << static_cast<const char*>(error);
    const Footing footing = poseFile(*hero, heroFeet, file, m_pose);
    CSkeletalAnimationFileCache::removeReference(file);
    check(std::string(kHeroModel) + " file", hero->getSkeletonName(), move, footing, {});
  }
  EXPECT_GT(moves, 2000) << "the disc's figures and their moves were found";
  EXPECT_EQ(off, "") << "feet off the floor in moves that keep them on it";
  // A clip named as leaving the floor that keeps to it, or that no skeleton holds, is named
  // wrongly.
  std::string stale;
  for (const auto& named : namedLeft)
    if (!named.second) stale += named.first + "\n";
  EXPECT_EQ(stale, "") << "clips named as leaving the floor that keep to it";
}

// The grunt's idle as the disc had it, keying his hips as a height (three feet) where the
// pose takes an offset from their home origin (three feet up already): he stood three feet
// over the floor, and the check says so; the disc's idle stands him on it.
const char* const kGruntIdleKeyedAsHeight =
    "frames 31\n"
    "track hips position\n"
    "key 0 0 3 0\n"
    "key 15 0 2.95 0\n"
    "key 30 0 3 0\n"
    "track spine anglex\n"
    "key 0 0\n"
    "key 15 3\n"
    "key 30 0\n"
    "track arm_l anglez\n"
    "key 0 -8\n"
    "track arm_r anglez\n"
    "key 0 8\n";

TEST_F(SampleDiscFeet, TheCheckFindsTheGruntStandingOnHisHomeOriginTwice) {
  const std::string path = ::testing::TempDir() + "grunt_idle_as_height.ani.txt";
  std::ofstream(path) << kGruntIdleKeyedAsHeight;
  SAnimationFileDesc desc;
  std::string error;
  ASSERT_TRUE(readAnimationDescription(path, desc, error)) << error;
  std::filesystem::remove(path);
  const Bytes bytes = writeAnimationFile(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  const char* const name = "feet\\grunt_idle_as_height.ani";
  CSkeletalAnimationFileCache::packageHandler__ani(static_cast<int>(bytes.size()), name, stream);
  CDeformableModel* grunt = loadModel("characters\\enemies\\Direrereduze\\Grunt\\grunt");
  const SFeet feet = feetOf(*grunt, m_pose);
  const Footing asHeight = poseFile(*grunt, feet, CSkeletalAnimationFileCache::findByName(name), m_pose);
  EXPECT_TRUE(offFloor(asHeight));
  EXPECT_NEAR(farthestFromFloor(asHeight), 3.0f, 0.06f) << "the home origin counted twice";
  const CSkeleton* skeleton = grunt->getSkeletonPtr();
  const Footing disc =
      poseNode(*grunt, feet, *skeleton->getAnimation(skeleton->findAnimationByName("idle_combat_01")), m_pose);
  EXPECT_FALSE(offFloor(disc)) << farthestFromFloor(disc);
}

}  // namespace
