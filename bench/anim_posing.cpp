// Posing costs. "ns_per_sample": one key list sampled at a time between its keys, for every
// key kind over tracks of 2 to 2,000 keys. "us_per_pose": a raw node posing a skeleton of
// 60, 120 or 200 bones (a smallest-three rotation and a position track per bone), a
// crossfade of two such nodes halfway, and the per-bone blend of two poses (slerp of the
// orientations, lerp of positions and scales) beside the same blend written with Eigen's
// Quaternionf and Vector3f, in the same run: read the ratio off the two BlendPoses rows.
#include "anim/AnimationSystemClasses.h"
#include "anim/AnimationVarContext.h"
#include "anim/AnimationVarDef.h"
#include "anim/SkeletalAnimation.h"
#include "anim/SkeletalAnimationFile.h"
#include "anim/Skeleton.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "sdk/dvd/DVDHost.h"
#include "tools/AnimationFileWriter.h"
#include "tools/SkeletonWriter.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_EIGEN
#include <Eigen/Geometry>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Number of sample times BM_KeySample draws before its timed loop. One iteration samples them all,
// so this count is also what it passes to setPerCounter to get back to a single sample.
const int kTimes = 1024;

void setPerCounter(benchmark::State& state, const char* name, double perIteration, double scale) {
  state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * perIteration / scale,
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Keys at every frame, each a different value of the kind.
SAnimationFileDesc oneTrackOfKeys(int kind, int keys) {
  SAnimationFileDesc desc;
  desc.frameCount = keys;
  SAnimTrackDesc track;
  track.bone = "bone";
  track.keys.kind = kind;
  for (int k = 0; k < keys; ++k) {
    // Climbs by 0.001 per key from -1.5 and would wrap after 3000 keys. The longest track
    // registered here, 2000 keys, ends at 0.499, so no value repeats.
    const float turn = 0.001f * static_cast<float>(k % 3000) - 1.5f;
    SAnimKeyDesc key;
    key.frame = k;
    for (int i = 0; i < 4; ++i) key.value[i] = turn * static_cast<float>(i + 1);
    // Rotation kinds need a unit quaternion, which the multiples of turn above are not. The cosine
    // and sine with two zeros have length 1 at any turn.
    if (kind == KF_QUAT || kind == KF_QUAT3) {
      key.value[0] = std::cos(turn);
      key.value[1] = std::sin(turn);
      key.value[2] = key.value[3] = 0.0f;
    }
    track.keys.keys.push_back(key);
  }
  desc.tracks.push_back(track);
  return desc;
}

// Writes the track to bytes and loads it back, so what gets timed is the key list as the loader
// builds it, not the writer's description.
void BM_KeySample(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int keys = static_cast<int>(state.range(1));
  const Bytes bytes = writeAnimationFile(oneTrackOfKeys(kind, keys));
  CSkeletalAnimationFile file;
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  if (!file.loadStreamBinary(stream, error)) {
    state.SkipWithError(static_cast<const char*>(error));
    return;
  }
  // Refers into file, which therefore has to outlive the timed loop.
  const SKeyFrameList& list = file.getTracks()[0].m_keys;
  // The seed depends only on the arguments, so repeated calls with the same kind and key count
  // sample the same times.
  std::mt19937 engine(kind * 7919 + keys);
  // Times stop at the last key, on frame keys - 1. With 2 keys they fall between 0 and 1.
  std::uniform_real_distribution<float> time(0.0f, static_cast<float>(keys - 1));
  std::vector<float> times(kTimes);
  for (float& t : times) t = time(engine);
  for (auto _ : state) {
    float sink = 0.0f;
    // Positions and scales are read as vectors, every other kind as a quaternion. A new vector
    // kind must be added to this test, because keySampleArguments registers all kinds up to
    // KF_KIND_COUNT by itself.
    if (kind == KF_POSITION || kind == KF_SCALE) {
      for (float t : times) sink += list.vector(t).x;
    } else {
      for (float t : times) sink += list.quat(t).w;
    }
    // Summing one component of each sample and handing over the total keeps the compiler from
    // dropping the calls.
    benchmark::DoNotOptimize(sink);
  }
  setPerCounter(state, "ns_per_sample", kTimes, 1e9);
}

void keySampleArguments(benchmark::internal::Benchmark* bench) {
  for (int kind = 0; kind < KF_KIND_COUNT; ++kind)
    for (int keys : {2, 20, 200, 2000}) bench->Args({kind, keys});
}
BENCHMARK(BM_KeySample)->Apply(keySampleArguments)->ArgNames({"kind", "keys"});

// A skeleton of the bones, all below the first, with "pose" playing pose.ani and "fade"
// crossfading two nodes of it halfway; its file on a scratch disc.
struct SPosingFigure {
  std::string disc;
  // Held by pointer so that the destructor can release it before the disc directory is removed.
  std::unique_ptr<CSkeleton> skeleton;
  CAnimationVarContext context;
  std::vector<SPoseBone> pose;

  explicit SPosingFigure(int bones) {
    if (!gScratchMemory) initScratchMemory();
    initAnimationSystemClasses();
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/anim_bench.XXXXXX";
    disc = mkdtemp(pattern);
    std::filesystem::create_directories(disc + "/animations");
    SAnimationFileDesc file;
    // Frames 0 to 30, matching the eleven keys below at 0, 3, 6 and so on up to 30.
    file.frameCount = 31;
    std::vector<std::string> names;
    std::vector<int> parents;
    for (int b = 0; b < bones; ++b) {
      names.push_back("bone" + std::to_string(b));
      parents.push_back(b == 0 ? -1 : 0);
      SAnimTrackDesc rotation = {names.back(), {KF_QUAT3, {}, -1}, -1};
      SAnimTrackDesc position = {names.back(), {KF_POSITION, {}, -1}, -1};
      for (int k = 0; k <= 10; ++k) {
        // The bone number shifts the phase so that neighbouring bones differ: bone 2 at key 3 gets
        // 0.5.
        const float turn = 0.1f * static_cast<float>(k + b);
        SAnimKeyDesc key;
        key.frame = 3 * k;
        key.value[0] = std::cos(turn);
        key.value[2] = std::sin(turn);
        rotation.keys.keys.push_back(key);
        // The rotation track already holds its own copy, so the key is reused for the position
        // with the same frame and its first three values overwritten.
        key.value[0] = turn;
        key.value[1] = 1.0f;
        key.value[2] = 0.5f * turn;
        position.keys.keys.push_back(key);
      }
      file.tracks.push_back(rotation);
      file.tracks.push_back(position);
    }
    const Bytes bytes = writeAnimationFile(file);
    FILE* out = std::fopen((disc + "/animations/pose.ani").c_str(), "wb");
    if (out) {
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    // Comes after pose.ani is written and before the skeleton naming it is loaded.
    DVDHostSetRoot(disc.c_str());
    SSkeletonFileDesc desc = skeletonOfBones(names, parents);
    desc.variables = {{"mix", 0.5f, 0.0f, 1.0f}};
    SAnimNodeDesc fade = nodeOfClass("CSkeletalAnimationCrossfade", "fade", {0, 1});
    fade.variables = {0};
    // The order matters: poseBench is called with 1 for "pose" and 2 for "fade". Inside "fade",
    // the crossfade node refers to the two raw nodes by their places 0 and 1 in the same list.
    desc.animations = {hierarchyNode("rest", {}, -1), hierarchyNode("pose", {rawNode("pose", "pose.ani")}, 0),
                       hierarchyNode("fade", {rawNode("a", "pose.ani"), rawNode("b", "pose.ani"), fade}, 2)};
    const Bytes skeletonBytes = writeSkeletonFile(desc);
    skeleton.reset(new CSkeleton);
    CInStreamMemory stream(skeletonBytes.data(), static_cast<int>(skeletonBytes.size()));
    skeleton->loadStreamBinary(stream, "bench");
    pose.resize(static_cast<size_t>(bones));
  }
  // The order is deliberate: drop the skeleton, let the disc host go idle, and only then delete
  // the directory its files come from.
  ~SPosingFigure() {
    skeleton.reset();
    DVDHostWaitIdle();
    std::filesystem::remove_all(disc);
  }
};

void poseBench(benchmark::State& state, int animation) {
  SPosingFigure figure(static_cast<int>(state.range(0)));
  SGetPoseInfo request;
  request.m_animation = animation;
  request.m_pose = figure.pose.data();
  request.m_varContext = &figure.context;
  float frame = 0.0f;
  for (auto _ : state) {
    request.m_frame = frame;
    figure.skeleton->getPoseFrame(request);
    benchmark::DoNotOptimize(figure.pose.data());
    // Steps of 0.37 put nearly all poses between keys. The frame runs 0, 0.37 and so on to about
    // 29.23, then restarts, so it stays below the last frame, 30.
    frame = frame >= 29.0f ? 0.0f : frame + 0.37f;
  }
  setPerCounter(state, "us_per_pose", 1.0, 1e6);
}

void BM_RawPose(benchmark::State& state) { poseBench(state, 1); }
void BM_CrossfadePose(benchmark::State& state) { poseBench(state, 2); }
BENCHMARK(BM_RawPose)->Arg(60)->Arg(120)->Arg(200)->ArgName("bones");
BENCHMARK(BM_CrossfadePose)->Arg(60)->Arg(120)->Arg(200)->ArgName("bones");

// Two poses of the bones with turned orientations, moved positions and scales.
void makeBlendPoses(int bones, std::vector<SPoseBone>& from, std::vector<SPoseBone>& to) {
  // Seeded by the bone count alone, so BM_BlendPoses and BM_BlendPosesEigen blend identical poses
  // at equal sizes.
  std::mt19937 engine(bones);
  std::uniform_real_distribution<float> angle(-3.0f, 3.0f), value(0.5f, 2.0f);
  from.resize(static_cast<size_t>(bones));
  to.resize(static_cast<size_t>(bones));
  // Drawn one by one: the order of a call's arguments is the compiler's to choose.
  auto drawVector = [&]() {
    const float x = value(engine);
    const float y = value(engine);
    const float z = value(engine);
    return CVector(x, y, z);
  };
  for (int b = 0; b < bones; ++b) {
    for (std::vector<SPoseBone>* pose : {&from, &to}) {
      SPoseBone& bone = (*pose)[static_cast<size_t>(b)];
      // Shifts the components from 0.5..2 to -0.5..1, so that axes can point to either side.
      CVector axis = drawVector() - CVector(1.0f, 1.0f, 1.0f);
      axis.normalize();
      bone.m_orient = quatRotAxis(angle(engine), axis);
      bone.m_position = drawVector();
      bone.m_scale = drawVector();
    }
  }
}

void BM_BlendPoses(benchmark::State& state) {
  const int bones = static_cast<int>(state.range(0));
  std::vector<SPoseBone> from, to;
  makeBlendPoses(bones, from, to);
  std::vector<SPoseBone> out(from.size());
  // One block covering bones 0 to bones - 1 at full weight. The last index is stored in eight
  // bits, so the cast holds for at most 256 bones.
  const CBoneSet::Block all = {0, static_cast<uint8_t>(bones - 1), 1.0f};
  for (auto _ : state) {
    // tweenPoses blends into its first argument, so each iteration starts again from a fresh copy.
    // The copy is timed, as it is in the Eigen version.
    out = from;
    tweenPoses(out.data(), to.data(), 0.37f, &all, 1);
    benchmark::DoNotOptimize(out.data());
  }
  setPerCounter(state, "us_per_pose", 1.0, 1e6);
}
BENCHMARK(BM_BlendPoses)->Arg(60)->Arg(120)->Arg(200)->ArgName("bones");

#ifdef GAME_BENCH_EIGEN
struct SEigenPoseBone {
  Eigen::Quaternionf orient;
  Eigen::Vector3f scale;
  Eigen::Vector3f position;
};

// Conversion to Eigen's types happens before the timed loop, leaving only the copy and the blend
// to be measured.
void BM_BlendPosesEigen(benchmark::State& state) {
  const int bones = static_cast<int>(state.range(0));
  std::vector<SPoseBone> from, to;
  makeBlendPoses(bones, from, to);
  std::vector<SEigenPoseBone> eigenFrom(from.size()), eigenTo(to.size());
  for (size_t i = 0; i < from.size(); ++i) {
    for (int side = 0; side < 2; ++side) {
      const SPoseBone& bone = side == 0 ? from[i] : to[i];
      SEigenPoseBone& eigen = side == 0 ? eigenFrom[i] : eigenTo[i];
      // Eigen's constructor takes w first, although it stores the coefficients as x, y, z, w.
      eigen.orient = Eigen::Quaternionf(bone.m_orient.w, bone.m_orient.x, bone.m_orient.y, bone.m_orient.z);
      eigen.scale = Eigen::Vector3f(bone.m_scale.x, bone.m_scale.y, bone.m_scale.z);
      eigen.position = Eigen::Vector3f(bone.m_position.x, bone.m_position.y, bone.m_position.z);
    }
  }
  std::vector<SEigenPoseBone> out(eigenFrom.size());
  const float t = 0.37f;
  for (auto _ : state) {
    out = eigenFrom;
    for (size_t i = 0; i < out.size(); ++i) {
      // With t at 0.37, a coordinate going from 1 to 2 becomes 1.37. The factor must stay equal to
      // the one BM_BlendPoses passes, or the two rows stop being comparable.
      out[i].position += (eigenTo[i].position - out[i].position) * t;
      out[i].orient = out[i].orient.slerp(t, eigenTo[i].orient);
      out[i].scale += (eigenTo[i].scale - out[i].scale) * t;
    }
    benchmark::DoNotOptimize(out.data());
  }
  setPerCounter(state, "us_per_pose", 1.0, 1e6);
}
BENCHMARK(BM_BlendPosesEigen)->Arg(60)->Arg(120)->Arg(200)->ArgName("bones");
#endif

}  // namespace
