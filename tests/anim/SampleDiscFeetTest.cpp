// The sample disc's figures keep their feet on the floor. Every character model of the disc
// (the models of its "characters" folder, the giant robot among them, and the keeper) is posed
// as the game poses it (the skeleton's tree, then each bone's home origin added) over every
// frame of every clip its skeleton's library holds and every animation the skeleton plays; the
// hero also over the moves of his own folder, which the levels cache for him by name; and every
// figure over the tweens its state machine plays from one animation into the next (listed in
// SampleDiscTweens.txt). A model's feet are the parts that rest on the floor in its home pose;
// their lowest point must stay within kFloorTolerance of the floor (the body's y 0, where its
// actor stands), and no part may sink deeper than that, in every move but those named below: a
// move on the ground keeps the lowest point of the whole body there instead, a landing comes
// down out of the air to end on the ground, and only a move that ends in the air is free.
// Figures on the ground (the jet-boot boss downed, the hero getting up) keep out of whoever
// stands touching them.
#include "anim/AnimationSystemClasses.h"
#include "anim/AnimationVarContext.h"
#include "anim/BoneSet.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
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

#include <cmath>
#include <cstring>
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

// How a move that is not a plain stand meets the floor, from the strictest to the freest.
enum EKeeps {
  kStanding,     // the feet on the floor, no part deeper in it (a crouch too)
  kOnTheGround,  // falls, lies, kneels or gets up: the body's lowest point, any part, on the floor
  kLands,        // comes down out of the air: no part in the floor, the last frame on the ground
  kInTheAir,     // leaves the floor and ends off it: anywhere
  kHeld,         // hangs from a pole, or stands in a hatch below the floor: anywhere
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
    // Leaps, flight, hanging and a hatch: the feet are meant to be off the floor, or come down
    // onto it.
    {"characters\\Harvik\\harvik.skl", "jump_b3u0", kLands, "a leap, the knees drawn up in the air"},
    {"characters\\Harvik\\harvik.skl", "jump_l3u0", kLands, "a leap, the knees drawn up in the air"},
    {"characters\\Harvik\\harvik.skl", "jump_r3u0", kLands, "a leap, the knees drawn up in the air"},
    {"characters\\Harvik\\harvik.skl", "atk_traverse_front_01", kLands,
     "a leaping strike: a bound forward through the air"},
    {"characters\\Harvik\\harvik.skl", "atk_jump_kick", kLands, "a flying kick"},
    {"characters\\Harvik\\harvik.skl", "poleswing_idle", kHeld, "hangs from a pole by his hands"},
    {"characters\\Harvik\\harvik.skl", "poleswing_release", kInTheAir, "lets go of a pole and drops"},
    {"characters\\Harvik\\harvik.skl", "zipline_steep", kInTheAir, "hangs from his shield down a zip line"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_start", kInTheAir,
     "rises into the air on his jet boots"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_air", kInTheAir, "jet-boot flight, four feet up"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_hit", kInTheAir, "jet-boot flight: a boot struck"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_limp", kInTheAir, "jet-boot flight on one boot"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_stomp", kLands,
     "drops out of the air onto the floor"},
    {"characters\\enemies\\kolrath\\kolrath.skl", "kolrath_jet_crash", kLands,
     "crashes out of the air onto his knees"},
    {"characters\\enemies\\mor_thane\\mor_thane.skl", "morthane_idle_closed", kHeld,
     "waits below the hatch, out of sight"},
    {"characters\\enemies\\mor_thane\\mor_thane.skl", "morthane_rise", kHeld, "rises out of the hatch"},
    {"characters\\enemies\\mor_thane\\mor_thane.skl", "morthane_duck", kHeld, "ducks back below the hatch"},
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
     "thrown off by the boss onto his back, and gets up"},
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
    {"characters\\enemies\\vexler_mecha\\vexler_mecha.skl", "mecha_death", kOnTheGround, "slumps from its knees onto the yard"},
};

// Where a figure meets the floor at a frame: its lowest foot, and the lowest point of any part.
struct SStance {
  float feet;
  float body;
  bool operator==(const SStance& other) const { return feet == other.feet && body == other.body; }
};
// A move's stance at each of its frames.
typedef std::vector<SStance> Footing;

// The farthest a move lies past the tolerance, the frame where it does and what lies there;
// an offset of 0 keeps to the move's rule.
struct SFault {
  float offset = 0.0f;
  int frame = 0;
  const char* what = "feet";
};

void consider(SFault& fault, float height, bool bSinkOnly, int frame, const char* what) {
  const bool bPast = bSinkOnly ? height < -kFloorTolerance : std::fabs(height) > kFloorTolerance;
  if (bPast && std::fabs(height) > std::fabs(fault.offset)) fault = {height, frame, what};
}

// The footing against the rule: a stand's feet both ways and its body below, the body both
// ways on the ground, and a landing's body below, on the floor at its last frame only when the
// footing is the whole move (a tween into a landing leaves before it is down).
SFault faultOf(const Footing& footing, EKeeps keeps, bool bWholeMove = true) {
  SFault fault;
  for (size_t i = 0; i < footing.size(); ++i) {
    const int frame = static_cast<int>(i);
    const bool bDown = bWholeMove && i + 1 == footing.size();
    switch (keeps) {
      case kStanding:
        consider(fault, footing[i].feet, false, frame, "feet");
        consider(fault, footing[i].body, true, frame, "body");
        break;
      case kOnTheGround: consider(fault, footing[i].body, false, frame, "body"); break;
      case kLands: consider(fault, footing[i].body, !bDown, frame, "body"); break;
      case kInTheAir:
      case kHeld: break;
    }
  }
  return fault;
}

bool offFloor(const Footing& footing, EKeeps keeps = kStanding) { return faultOf(footing, keeps).offset != 0.0f; }

// A move in the air ends with its whole body off the floor: above it, or below it out of sight.
bool endsInTheAir(const Footing& footing) {
  return !footing.empty() && std::fabs(footing.back().body) > kFloorTolerance;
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

// The node's pose at the frame, before the home origins.
void poseFrame(const CSkeleton* skeleton, const CSkeletalAnimation& node, float frame, SPoseBone* pose) {
  CAnimationVarContext context;
  SGetPoseInfo request;
  request.m_frame = frame;
  request.m_pose = pose;
  request.m_varContext = &context;
  node.getPose(request, skeleton);
}

// Where the pose meets the floor once the home origins are added to it.
SStance stanceOf(const CDeformableModel& model, const SFeet& feet, SPoseBone* pose) {
  addDefaultBoneOrgToPose(pose, model.getBoneOffsets(), &model.getSkeletonPtr()->getAllBones());
  return {lowestOf(model, pose, feet.parts), lowestOf(model, pose, kWholeBody.parts)};
}

// The node (an animation of the skeleton, a library entry, or a raw node of a file) over its
// frames on the model, posed as the model poses: the node's pose, then the home origins.
Footing poseNode(const CDeformableModel& model, const SFeet& feet, const CSkeletalAnimation& node, SPoseBone* pose) {
  Footing footing;
  for (int frame = 0; frame < std::max(1, node.getFrameCount()); ++frame) {
    poseFrame(model.getSkeletonPtr(), node, static_cast<float>(frame), pose);
    footing.push_back(stanceOf(model, feet, pose));
  }
  return footing;
}

// The game's step: a tween of t seconds is posed over t / kStepSeconds frames.
const float kStepSeconds = 1.0f / 30.0f;

// The tween from the animation left, frozen at its frame, into the animation entered from its
// first frame, over the tween's steps: the source's weight falls from 1 to 0 as the game's
// blend channel lets it fall, eased as the entered animation eases it.
Footing poseTween(const CDeformableModel& model, const SFeet& feet, const CSkeletalAnimation& from, float fromFrame,
                  const CSkeletalAnimation& to, float seconds, SPoseBone* pose) {
  const CSkeleton* skeleton = model.getSkeletonPtr();
  std::vector<SPoseBone> source(CSkeleton::kMaxBones);
  poseFrame(skeleton, from, fromFrame, source.data());
  CAnimationVarContext context;
  const float fps = to.getFPS(context, skeleton) > 0.0f ? to.getFPS(context, skeleton) : CSkeletalAnimation::kDefaultFps;
  const float last = static_cast<float>(std::max(0, to.getFrameCount() - 1));
  const int32_t flags = static_cast<int32_t>(to.getFlags());
  Footing footing;
  for (int step = 0; step * kStepSeconds < seconds; ++step) {
    poseFrame(skeleton, to, std::min(last, step * kStepSeconds * fps), pose);
    const float weight = CDeformableModelInstance::tweenInterpFunctionOverride(1.0f - step * kStepSeconds / seconds, flags);
    tweenPoses(pose, source.data(), weight, skeleton->getAllBones());
    footing.push_back(stanceOf(model, feet, pose));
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

std::string describe(const std::string& what, const std::string& move, const SFault& fault) {
  std::ostringstream text;
  text << what << " " << move << " frame " << fault.frame << ": " << fault.what << " at " << fault.offset << "\n";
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

// A tween the disc's characters play, as SampleDiscTweens.txt lists it.
struct STween {
  std::string skeleton;
  std::string from;
  std::string to;
  float seconds;
  bool bFromAnyFrame;  // a loop left where it stands, else played out to its last frame
  bool bPosed;
};

// The list's tweens; a line that does not read is a failure naming it.
std::vector<STween> readTweens() {
  const std::string path = std::string(GAME_SOURCE_DIR) + "/tests/anim/SampleDiscTweens.txt";
  std::ifstream file(path);
  EXPECT_TRUE(file.good()) << path;
  std::vector<STween> tweens;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    STween tween;
    std::string where;
    words >> tween.skeleton >> tween.from >> tween.to >> tween.seconds >> where;
    const bool bRead = !words.fail() && tween.seconds > 0.0f && (where == "end" || where == "any");
    EXPECT_TRUE(bRead) << path << ":" << number << ": " << line;
    if (!bRead) continue;
    tween.bFromAnyFrame = where == "any";
    tween.bPosed = false;
    tweens.push_back(tween);
  }
  return tweens;
}

// The freer of two moves' rules, which a tween between them keeps.
EKeeps freer(EKeeps a, EKeeps b) { return a > b ? a : b; }

TEST_F(SampleDiscFeet, EveryFigureMeetsTheFloorAsItsMoveDoes) {
  std::string off;
  int moves = 0;
  // Each named move, by skeleton and clip: how it meets the floor, whether naming it is
  // needed, and whether a move named in the air ends on the floor after all.
  struct SNamed {
    EKeeps keeps;
    bool needed;
    bool endsOnTheFloor;
  };
  std::map<std::string, SNamed> named;
  for (const SNamedMove& move : kNamedMoves)
    named[std::string(move.skeleton) + " " + move.clip] = {move.keeps, false, false};
  // The library's named clips of the skeleton at hand, as they stand, with how they meet the
  // floor.
  struct SNamedClip {
    Footing footing;
    EKeeps keeps;
  };
  std::vector<SNamedClip> namedClips;
  // How each animation of each skeleton meets the floor, by skeleton and name, for the tweens.
  std::map<std::string, EKeeps> played;
  const auto check = [&](const std::string& what, const std::string& skeleton, const std::string& move,
                         const Footing& footing) {
    ++moves;
    EKeeps keeps = kStanding;
    const auto found = named.find(skeleton + " " + move);
    if (found != named.end()) {
      keeps = found->second.keeps;
      // A move on the ground is held to more than a stand (its body may not lift), but a
      // landing or a move in the air is let off a stand's rule, and must need to be; a move in
      // the air must end there.
      found->second.needed = found->second.needed || keeps == kOnTheGround || offFloor(footing);
      if (keeps == kInTheAir && !endsInTheAir(footing)) found->second.endsOnTheFloor = true;
    } else {
      // An animation whose every frame stands as a named clip's plays that clip.
      for (const SNamedClip& clip : namedClips)
        if (clip.footing == footing) keeps = clip.keeps;
    }
    const SFault fault = faultOf(footing, keeps);
    if (fault.offset != 0.0f) off += describe(what, move, fault);
    return keeps;
  };
  std::vector<STween> tweens = readTweens();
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
      const CSkeletalAnimation& node = *skeleton->getAnimation(animation);
      played[skeletonName + " " + node.getName()] =
          check(name + " animation", skeletonName, node.getName(), poseNode(*model, feet, node, m_pose));
    }
    for (STween& tween : tweens) {
      if (tween.skeleton != skeletonName) continue;
      const int from = skeleton->findAnimationByName(tween.from.c_str());
      const int to = skeleton->findAnimationByName(tween.to.c_str());
      if (from < 0 || to < 0) continue;
      tween.bPosed = true;
      const CSkeletalAnimation& left = *skeleton->getAnimation(from);
      const CSkeletalAnimation& entered = *skeleton->getAnimation(to);
      const EKeeps keeps = freer(played[skeletonName + " " + tween.from], played[skeletonName + " " + tween.to]);
      const int last = std::max(0, left.getFrameCount() - 1);
      // A loop is left at every fifth frame of it, a move played out at its last.
      for (int frame = tween.bFromAnyFrame ? 0 : last; frame <= last; frame += 5) {
        ++moves;
        const Footing footing =
            poseTween(*model, feet, left, static_cast<float>(frame), entered, tween.seconds, m_pose);
        const SFault fault = faultOf(footing, keeps, false);
        if (fault.offset != 0.0f)
          off += describe(name + " tween", tween.from + "@" + std::to_string(frame) + " -> " + tween.to, fault);
      }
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
  // A clip let off as landing or in the air that stands as plainly as any, a named clip that
  // no skeleton holds, or a move named in the air that ends on the floor, is named wrongly.
  std::string stale;
  for (const auto& move : named) {
    if (!move.second.needed) stale += move.first + "\n";
    if (move.second.endsOnTheFloor) stale += move.first + " ends on the floor\n";
  }
  EXPECT_EQ(stale, "") << "clips named that no skeleton holds, that need no excuse or that end on the floor";
  // A listed tween whose skeleton or animations the disc no longer has is listed wrongly.
  std::string unposed;
  for (const STween& tween : tweens)
    if (!tween.bPosed) unposed += tween.skeleton + " " + tween.from + " -> " + tween.to + "\n";
  EXPECT_EQ(unposed, "") << "tweens listed that no skeleton plays";
}

// A figure another walks up to stands two feet from it, their capsules touching (each a foot
// round). In the moves below no part of the figure may reach past that ring, the way the
// other stands (unless the part reaches as far in the figure's stance, as the jet-boot boss's
// cannon held out before him does), or the other stands inside its body.
const float kCapsulesTouch = 2.0f;
const int kBoxCorners = 8;

// Where the other stands: anywhere round the figure, or before it.
enum EToucher { kAllRound, kBefore };

struct SKeptClear {
  const char* model;
  const char* stance;  // the library clip it stands in
  std::vector<std::string> clips;
  EToucher toucher;
};
const SKeptClear kKeptClear[] = {
    // The jet-boot boss downed, open to the hero's blows from any side: his straight legs once
    // sat out three feet before him.
    {"characters\\enemies\\kolrath\\kolrath",
     "kolrath_idle",
     {"kolrath_exhausted_start", "kolrath_exhausted_idle", "kolrath_exhausted_hit", "kolrath_recovery"},
     kAllRound},
    // The hero getting up from his back, before whatever he fell at (the boss knelt at his feet):
    // the leg he drew up once swung three feet out before him.
    {kHeroModel, "idle_combat_01", {"getup_01"}, kBefore},
};

// How far each part's farthest corner lies from the body's upright axis, the way the toucher
// stands.
typedef std::vector<float> Reach;

// Each part's reach in the pose, its home origins added.
Reach reachOf(const CDeformableModel& model, const SPoseBone* pose, EToucher toucher) {
  std::vector<CXForm> matrices(CSkeleton::kMaxBones);
  model.getSkeletonPtr()->computeMatricesForPose(matrices.data(), pose);
  Reach reach(model.getPartCount(), 0.0f);
  for (int i = 0; i < model.getPartCount(); ++i) {
    const CXForm toBody = model.getPartCanonicalToBody(i, matrices.data());
    for (int c = 0; c < kBoxCorners; ++c) {
      const CVector corner = model.part(i)->m_box.corner(c) * toBody;
      const float f = toucher == kBefore ? corner.z : std::sqrt(corner.x * corner.x + corner.z * corner.z);
      reach[i] = std::max(reach[i], f);
    }
  }
  return reach;
}

std::string partName(const CDeformableModel& model, int part) {
  const char* name = model.part(part)->m_name;
  return std::string(name, strnlen(name, SDeformableModelPart::kNameSize));
}

TEST_F(SampleDiscFeet, FiguresKeepOutOfWhoeverTouchesThemInTheirMovesOnTheGround) {
  std::string beyond;
  for (const SKeptClear& kept : kKeptClear) {
    CDeformableModel* model = loadModel(kept.model);
    const CSkeleton* skeleton = model->getSkeletonPtr();
    // Each library clip's reach at each frame, by name.
    std::map<std::string, std::vector<Reach>> clips;
    for (int library = 0; library < skeleton->getLibraryCount(); ++library) {
      const CSkeletalAnimation& node = *skeleton->getLibrary(library);
      std::vector<Reach>& frames = clips[node.getName()];
      for (int frame = 0; frame < std::max(1, node.getFrameCount()); ++frame) {
        poseFrame(skeleton, node, static_cast<float>(frame), m_pose);
        addDefaultBoneOrgToPose(m_pose, model->getBoneOffsets(), &skeleton->getAllBones());
        frames.push_back(reachOf(*model, m_pose, kept.toucher));
      }
    }
    ASSERT_EQ(clips.count(kept.stance), 1u) << kept.model << " " << kept.stance;
    Reach allowed(model->getPartCount(), kCapsulesTouch);
    for (const Reach& frame : clips[kept.stance])
      for (size_t part = 0; part < frame.size(); ++part) allowed[part] = std::max(allowed[part], frame[part]);
    for (const std::string& clip : kept.clips) {
      ASSERT_EQ(clips.count(clip), 1u) << kept.model << " " << clip;
      const std::vector<Reach>& frames = clips[clip];
      for (size_t frame = 0; frame < frames.size(); ++frame)
        for (size_t part = 0; part < allowed.size(); ++part)
          if (frames[frame][part] > allowed[part])
            beyond += std::string(kept.model) + " " + clip + " frame " + std::to_string(frame) + ": " +
                      partName(*model, static_cast<int>(part)) + " at " + std::to_string(frames[frame][part]) + "\n";
    }
  }
  EXPECT_EQ(beyond, "") << "reaching past where the other stands touching them";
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
  EXPECT_NEAR(faultOf(asHeight, kStanding).offset, 3.0f, 0.06f) << "the home origin counted twice";
  const CSkeleton* skeleton = grunt->getSkeletonPtr();
  const Footing disc =
      poseNode(*grunt, feet, *skeleton->getAnimation(skeleton->findAnimationByName("idle_combat_01")), m_pose);
  EXPECT_FALSE(offFloor(disc)) << faultOf(disc, kStanding).offset;
}

}  // namespace
