// Camera path costs: building a path (setupPath, per key), evaluating it (bEval, per
// orientation interpolation) and the closest-time search with and without the caller's
// hint. Beside them, the same cubic segment evaluated by our curve and by Eigen's spline
// module (a clamped cubic B-spline over the segment's four Bezier control points, which is
// the same curve); compare their "ns_per_op" counters.
#include "actors/CameraPathActor.h"
#include "core/math/CubicSpline.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_EIGEN
#include <unsupported/Eigen/Splines>
#endif

#include <cmath>
#include <random>
#include <vector>

namespace {

const int kPathBenchBatch = 10000;

// A winding path of n keys, one second apart.
void fillPath(CCameraPathActor& path, int keys) {
  path.setKeyCount(keys);
  std::mt19937 random(17);
  std::uniform_real_distribution<float> jitter(-3.0f, 3.0f);
  for (int i = 0; i < keys; ++i) {
    CSplinePath::SSplineKey* key = path.getKey(i);
    key->position = CVector(10.0f * i + jitter(random), jitter(random), 5.0f * std::sin(0.5f * i));
    key->orient = CEulerAngles(0.1f * jitter(random), 0.3f * i, 0.0f);
    key->duration = 1.0f;
  }
}

std::vector<float> pathTimes(float total) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> at(0.0f, total);
  std::vector<float> times(kPathBenchBatch);
  for (float& t : times) t = at(random);
  return times;
}

void BM_SetupPath(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  CCameraPathActor path;
  fillPath(path, keys);
  for (auto _ : state) {
    path.getKey(keys - 1)->duration = 1.0f;
    path.setupPath();
    benchmark::DoNotOptimize(path.getTimeTableCount());
  }
  state.counters["ns_per_key"] =
      benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetupPath)->Arg(8)->Arg(64)->Arg(512);

void BM_EvalPath(benchmark::State& state) {
  CCameraPathActor path;
  fillPath(path, 64);
  path.orientInterpolation = static_cast<int>(state.range(0));
  path.setupPath();
  const std::vector<float> times = pathTimes(path.getTotalTime());
  CSplinePath::SSplineKey key;
  path.CSplinePath::initKey(&key);
  for (auto _ : state) {
    for (float t : times) {
      path.bEval(t, &key, nullptr);
      benchmark::DoNotOptimize(key.position);
    }
  }
  state.counters["ns_per_op"] = benchmark::Counter(static_cast<double>(kPathBenchBatch),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// 0 linear, 1 angle spline, 2 slerp, 3 squad.
BENCHMARK(BM_EvalPath)->DenseRange(0, 3);

void BM_ClosestTime(benchmark::State& state) {
  const bool hinted = state.range(0) != 0;
  CCameraPathActor path;
  fillPath(path, 64);
  path.setupPath();
  // A point moving along the path, a little off it.
  std::vector<CVector> points;
  for (int i = 0; i < 256; ++i)
    points.push_back(path.getWPosForTime(path.getTotalTime() * i / 256.0f) + CVector(0.5f, 0.5f, 0.0f));
  for (auto _ : state) {
    int segment = -1;
    float param = -1.0f;
    for (const CVector& p : points) {
      // Following a moving point: the last answer is the next search's hint.
      const float t = hinted ? path.findClosestTimeToPoint(p, &segment, &param, 0.01f)
                             : path.findClosestTimeToPoint(p, nullptr, nullptr, 0.01f);
      benchmark::DoNotOptimize(t);
    }
  }
  state.counters["ns_per_op"] =
      benchmark::Counter(256.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClosestTime)->Arg(0)->Arg(1);

// The one cubic both curves evaluate.
C3DCubicSpline benchSegment() {
  C3DCubicSpline segment;
  segment.setupHermite(CVector(0, 0, 0), CVector(30, 5, 0), CVector(0, 5, 30), CVector(20, 3, 20));
  return segment;
}

void BM_CubicEval(benchmark::State& state) {
  const C3DCubicSpline segment = benchSegment();
  const std::vector<float> params = pathTimes(1.0f);
  for (auto _ : state) {
    for (float u : params) benchmark::DoNotOptimize(segment.evaluate(u));
  }
  state.counters["ns_per_op"] = benchmark::Counter(static_cast<double>(kPathBenchBatch),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CubicEval);

#ifdef GAME_BENCH_EIGEN
void BM_CubicEvalEigen(benchmark::State& state) {
  const C3DCubicSpline segment = benchSegment();
  CVector b[4];
  segment.extractBezier(b[0], b[1], b[2], b[3]);
  Eigen::Matrix<float, 3, 4> controls;
  for (int i = 0; i < 4; ++i) controls.col(i) << b[i].x, b[i].y, b[i].z;
  Eigen::Array<float, 1, 8> knots;
  knots << 0, 0, 0, 0, 1, 1, 1, 1;
  const Eigen::Spline<float, 3, 3> spline(knots, controls);
  const std::vector<float> params = pathTimes(1.0f);
  // The same curve: one check before timing.
  const Eigen::Vector3f probe = spline(0.3f);
  const CVector ours = segment.evaluate(0.3f);
  if (std::fabs(probe.x() - ours.x) > 1e-3f || std::fabs(probe.z() - ours.z) > 1e-3f) state.SkipWithError("curves differ");
  for (auto _ : state) {
    for (float u : params) benchmark::DoNotOptimize(spline(u));
  }
  state.counters["ns_per_op"] = benchmark::Counter(static_cast<double>(kPathBenchBatch),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CubicEvalEigen);
#endif

}  // namespace
