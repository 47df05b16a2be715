// The sample disc's figures keep their feet on the floor. Every character model of the disc
// (the models of its "characters" folder, and the keeper) is posed as the game poses it (the
// skeleton's tree, then each bone's home origin added) over every frame of every clip its
// skeleton's library holds and every animation the skeleton plays; the hero also over the
// moves of his own folder, which the levels cache for him by name. A model's feet are the
// parts that rest on the floor in its home pose; their lowest point must stay within
// kFloorTolerance of the floor (the body's y 0, where its actor stands) in every move but
// those named below: a move on the ground keeps the lowest point of the whole body there
// instead, a crouch may sink the feet but not lift them, and only a move in the air is free.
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

// How a move that is not a plain stand meets the floor.
enum EKeeps {
  kStanding,     // the feet on the floor
  kOnTheGround,  // falls, lies, kneels or gets up: the body's lowest point, any part, on the floor
  kCrouching,    // the feet on the floor or sunk into it, never lifted off it
  kInTheAir,     // leaves the floor: anywhere
};

// The moves that do not simply stand, by the skeleton and the clip (a library entry of the
// skeleton, or a file of the hero's folder), each with how it meets the floor and why. An
// animation that plays one of these clips is judged with it.
struct SNamedMove {
  const char* skeleton;
  const char* clip;
  EKeeps keeps;
  const char* why;
};
const SNamedMove kNamedMoves[] = {
    // Leaps, flight, hanging, a hatch and a teleport: the feet are meant to be off the floor.
    {"characters\\Harvik\\harvik.skl", "jump_b3u0", kInTheAir, "a leap, the knees drawn up in the air"},
    {"characters\\Harvik\\harvik.skl", "jump_l3u0", kInTheAir, "a leap, the knees drawn up in the air"},
    {"characters\\Harvik\\harvik.skl", "jump_r3u0", kInTheAir, "a leap, the knees drawn up in the air"},
    {"characters\\Harvik\\harvik.skl", "atk_traverse_front_01", kInTheAir,
     "a leaping strike: a bound forward through the air"},
    {"characters\\Harvik\\harvik.skl", "atk_jump_kick", kInTheAir, "a flying kick"},
    {"characters\\Harvik\\harvik.skl", "poleswing_idle", kInTheAir, "hangs from a pole by his hands"},
    {"characters\\Harvik\\harvik.skl", "poleswing_release", kInTheAir, "lets go of a pole and drops"},
    {"characters\\Harvik\\harvik.skl", "zipline_steep", kInTheAir, "hangs from his shield down a zip line"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_start", kInTheAir,
     "rises into the air on his jet boots"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_air", kInTheAir, "jet-boot flight, four feet up"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_hit", kInTheAir, "jet-boot flight: a boot struck"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_limp", kInTheAir, "jet-boot flight on one boot"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_stomp", kInTheAir,
     "drops out of the air onto the floor"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_crash", kInTheAir,
     "tumbles out of the air onto his front"},
    {"characters\\enemies\\mor_thane\\mor_thane.skl", "morthane_idle_closed", kInTheAir,
     "waits below the hatch, out of sight"},
    {"characters\\enemies\\mor_thane\\mor_thane.skl", "morthane_rise", kInTheAir, "rises out of the hatch"},
    {"characters\\enemies\\mor_thane\\mor_thane.skl", "morthane_duck", kInTheAir, "ducks back below the hatch"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_fall_land", kInTheAir,
     "lands from a fall and rolls up"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_teleport_in", kInTheAir,
     "arrives by teleport out of the floor"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_teleport_out", kInTheAir,
     "leaves by teleport into the floor"},
    // Falls, lying, kneeling, rolling and getting up: the straight legs, without knees, lie, fold
    // or kneel through or over the floor, but the body stays down on it.
    {"characters\\Harvik\\harvik.skl", "death_01", kOnTheGround, "sinks to his knees and over onto his back"},
    {"characters\\Harvik\\harvik.skl", "dmg_knockdown_front_01", kOnTheGround, "thrown off his feet onto his back"},
    {"characters\\Harvik\\harvik.skl", "getup_01", kOnTheGround, "up from his back by way of a knee"},
    {"characters\\Harvik\\harvik.skl", "roll_forward", kOnTheGround, 
     "a forward roll: he turns over on the floor, the feet above him"},
    {"characters\\Harvik\\harvik.skl", "knock_back_vexler_01", kOnTheGround,
     "thrown onto his back by the blast, and rolls up"},
    {"characters\\Harvik\\harvik.skl", "atk_counter_boss_fail_01", kOnTheGround,
     "thrown off by the boss onto his back"},
    {"characters\\Harvik\\harvik.skl", "atk_counter_kolrath_fail_01.ani", kOnTheGround,
     "thrown back onto his shoulders"},
    {"characters\\Harvik\\harvik.skl", "atk_counter_kolrath_fail_02.ani", kOnTheGround,
     "spun round and falls on his side"},
    {"characters\\Harvik\\harvik.skl", "atk_counter_kolrath_fail_03.ani", kOnTheGround,
     "blasted away, lands face down"},
    {"characters\\enemies\\Direrereduze\\Grunt\\grunt.skl", "death_01", kOnTheGround, "falls on his side and lies"},
    {"characters\\enemies\\Direrereduze\\Grunt\\grunt.skl", "getup", kOnTheGround, "up from his back"},
    {"characters\\arena\\figure.skl", "death", kOnTheGround, "falls on his side and lies"},
    {"characters\\arena\\figure.skl", "getup", kOnTheGround, "up from his back"},
    {"characters\\enemies\\vexlerbot\\vexlerbot.skl", "death", kOnTheGround, "falls on his side and lies"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_exhausted_start", kOnTheGround, "sinks to his knees"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_exhausted_idle", kOnTheGround, "on his knees"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_exhausted_hit", kOnTheGround, "rocked back on his knees"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_recovery", kOnTheGround, "up from his knees"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_combo", kOnTheGround, "beaten down from his knees"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_exhausted_hit", kOnTheGround,
     "knocked back on her knee"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_counter_fail", kOnTheGround,
     "springs up from her knee"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_counter", kOnTheGround,
     "dropped to the floor"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_beaten", kOnTheGround, "lies on her back"},
    {"characters\\enemies\\vexler_mecha\\vexler_mecha.skl", "mecha_kneel", kOnTheGround, "brought to its knees"},
    {"characters\\enemies\\vexler_mecha\\vexler_mecha.skl", "mecha_death", kOnTheGround, "topples onto its face"},
    // Crouches lower than the straight legs reach: the feet sink into the floor, never leave it.
    {"characters\\Harvik\\harvik.skl", "atk_counter_kolrath_success_01.ani", kCrouching,
     "ducks under the boss's swing"},
    {"characters\\arena\\figure.skl", "dodge", kCrouching, "ducks low and springs up"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_dash", kCrouching, "bursts forward low out of a crouch"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_groundshoot", kCrouching,
     "drives the cannon into the ground"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_dodge_left", kCrouching, "springs aside low"},
    {"characters\\enemies\\syrelle_skorva\\syrelle_skorva.skl", "syrelle_dodge_right", kCrouching, "springs aside low"},
    {"characters\\enemies\\vexler_mecha\\vexler_mecha.skl", "mecha_slam_left", kCrouching,
     "crouches to drive its fist into the yard"},
    {"characters\\enemies\\vexler_mecha\\vexler_mecha.skl", "mecha_slam_right", kCrouching,
     "crouches to drive its fist into the yard"},
    {"characters\\enemies\\vexler_mecha\\vexler_mecha.skl", "mecha_rise", kCrouching,
     "straightens from the slam's crouch"},
    {"characters\\enemies\\zidiv_von_drevlin\\zidiv_von_drevlin.skl", "drevlin_evadeable", kCrouching,
     "drives the coil down at the ground"},
};

// Where a figure meets the floor at a frame: its lowest foot, and the lowest point of any part.
struct SStance {
  float feet;
  float body;
  bool operator==(const SStance& other) const { return feet == other.feet && body == other.body; }
};
// A move's stance at each of its frames.
typedef std::vector<SStance> Footing;

// The height over the floor that the move's rule holds within the tolerance: the feet's in a
// stand, the whole body's on the ground, only a lift of the feet in a crouch, none in the air.
float offset(const SStance& stance, EKeeps keeps) {
  switch (keeps) {
    case kStanding: return stance.feet;
    case kOnTheGround: return stance.body;
    case kCrouching: return std::max(stance.feet, 0.0f);
    case kInTheAir: break;
  }
  return 0.0f;
}

float farthestFromFloor(const Footing& footing, EKeeps keeps, int* frame = nullptr) {
  float farthest = 0.0f;
  for (size_t i = 0; i < footing.size(); ++i)
    if (std::fabs(offset(footing[i], keeps)) > std::fabs(farthest)) {
      farthest = offset(footing[i], keeps);
      if (frame) *frame = static_cast<int>(i);
    }
  return farthest;
}

bool offFloor(const Footing& footing, EKeeps keeps = kStanding) {
  return std::fabs(farthestFromFloor(footing, keeps)) > kFloorTolerance;
}

struct SFeet {
  bool parts[CDeformableModel::kMaxParts] = {};
};
const SFeet kWholeBody = [] {
  SFeet body;
  std::fill(std::begin(body.parts), std::end(body.parts), true);
  return body;
}();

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
    footing.push_back({lowestOf(model, pose, feet.parts), lowestOf(model, pose, kWholeBody.parts)});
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

std::string describe(const std::string& what, const std::string& move, const Footing& footing, EKeeps keeps) {
  int frame = 0;
  const float farthest = farthestFromFloor(footing, keeps, &frame);
  std::ostringstream text;
  text << what << " " << move << " frame " << frame << ": " << (keeps == kOnTheGround ? "body" : "feet") << " at "
       << farthest << "\n";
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

TEST_F(SampleDiscFeet, EveryFigureMeetsTheFloorAsItsMoveDoes) {
  std::string off;
  int moves = 0;
  // Each named move, by skeleton and clip: how it meets the floor, and whether naming it is
  // needed.
  struct SNamed {
    EKeeps keeps;
    bool needed;
  };
  std::map<std::string, SNamed> named;
  for (const SNamedMove& move : kNamedMoves) named[std::string(move.skeleton) + " " + move.clip] = {move.keeps, false};
  // The library's named clips of the skeleton at hand, as they stand, with how they meet the
  // floor.
  struct SNamedClip {
    Footing footing;
    EKeeps keeps;
  };
  std::vector<SNamedClip> namedClips;
  const auto check = [&](const std::string& what, const std::string& skeleton, const std::string& move,
                         const Footing& footing) {
    ++moves;
    EKeeps keeps = kStanding;
    const auto found = named.find(skeleton + " " + move);
    if (found != named.end()) {
      keeps = found->second.keeps;
      // A move on the ground is held to more than a stand (its body may not sink), but a
      // crouch or a move in the air is let off a stand's rule, and must need to be.
      found->second.needed = found->second.needed || keeps == kOnTheGround || offFloor(footing);
    } else {
      // An animation whose every frame stands as a named clip's plays that clip.
      for (const SNamedClip& clip : namedClips)
        if (clip.footing == footing) keeps = clip.keeps;
    }
    if (offFloor(footing, keeps)) off += describe(what, move, footing, keeps);
  };
  for (const std::string& name : characterModels()) {
    CDeformableModel* model = loadModel(name);
    const CSkeleton* skeleton = model->getSkeletonPtr();
    const std::string skeletonName = model->getSkeletonName();
    const SFeet feet = feetOf(*model, m_pose);
    // The library's clips first, so that the animations playing them are known.
    namedClips.clear();
    for (int clip = 0; clip < skeleton->getLibraryCount(); ++clip) {
      const CSkeletalAnimation& library = *skeleton->getLibrary(clip);
      const Footing footing = poseNode(*model, feet, library, m_pose);
      const std::string key = skeletonName + " " + library.getName();
      const auto found = named.find(key);
      if (found != named.end()) namedClips.push_back({footing, found->second.keeps});
      check(name + " clip", skeletonName, library.getName(), footing);
    }
    for (int animation = 0; animation < skeleton->getAnimationCount(); ++animation) {
      const CSkeletalAnimation& played = *skeleton->getAnimation(animation);
      check(name + " animation", skeletonName, played.getName(), poseNode(*model, feet, played, m_pose));
    }
  }
  CDeformableModel* hero = loadModel(kHeroModel);
  const SFeet heroFeet = feetOf(*hero, m_pose);
  namedClips.clear();
  for (const std::string& move : heroFolderMoves()) {
    DynamicString error;
    CStrList warnings;
    CSkeletalAnimationFile* file = CSkeletalAnimationFileCache::load((kHeroFolder + move).c_str(), error, warnings);
    ASSERT_NE(file, nullptr) << move << ": " << static_cast<const char*>(error);
    const Footing footing = poseFile(*hero, heroFeet, file, m_pose);
    CSkeletalAnimationFileCache::removeReference(file);
    check(std::string(kHeroModel) + " file", hero->getSkeletonName(), move, footing);
  }
  EXPECT_GT(moves, 2000) << "the disc's figures and their moves were found";
  EXPECT_EQ(off, "") << "off the floor in moves that keep to it";
  // A clip let off as crouching or in the air that stands as plainly as any, or a named clip
  // that no skeleton holds, is named wrongly.
  std::string stale;
  for (const auto& move : named)
    if (!move.second.needed) stale += move.first + "\n";
  EXPECT_EQ(stale, "") << "clips named that no skeleton holds or that need no excuse";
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
  EXPECT_NEAR(farthestFromFloor(asHeight, kStanding), 3.0f, 0.06f) << "the home origin counted twice";
  const CSkeleton* skeleton = grunt->getSkeletonPtr();
  const Footing disc =
      poseNode(*grunt, feet, *skeleton->getAnimation(skeleton->findAnimationByName("idle_combat_01")), m_pose);
  EXPECT_FALSE(offFloor(disc)) << farthestFromFloor(disc, kStanding);
}

}  // namespace
