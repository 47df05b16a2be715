// The game's frame: what a frame costs with no level loaded (the frame's own overhead:
// the steps, the display lists, the overlay and menus' passes), and how evenly the frame
// time holds the 60 Hz limit, beside a loop paced by std::this_thread::sleep_until.
#include "game/flow/Game.h"
#include "game/ui/menus/MenuWrapper.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

bool startGameForBench() {
  static const bool s_bStarted = gGame.init();
  return s_bStarted;
}

void BM_EmptyLevelFrame(benchmark::State& state) {
  if (!startGameForBench()) {
    state.SkipWithError("the game did not start (build the disc target)");
    return;
  }
  gMenuController->exitMenuSystem();
  gGame.initFrameTime();
  for (auto _ : state) {
    gGame.simulate();
    gGame.createDisplayList();
    gGame.simStuffThatCannotRunParallelWithRendering();
    gGame.renderDisplayList();
  }
}
BENCHMARK(BM_EmptyLevelFrame)->Unit(benchmark::kMicrosecond);

// The mean distance of each frame's period from 1/60 s, in microseconds.
template <typename Wait>
void measurePacing(benchmark::State& state, Wait wait) {
  using Clock = std::chrono::steady_clock;
  const double target = 1e6 / 60.0;
  double jitter = 0.0;
  int64_t frames = 0;
  Clock::time_point last = Clock::now();
  for (auto _ : state) {
    wait();
    const Clock::time_point now = Clock::now();
    const double period = std::chrono::duration<double, std::micro>(now - last).count();
    last = now;
    jitter += std::fabs(period - target);
    ++frames;
  }
  state.counters["jitter_us"] = frames > 0 ? jitter / static_cast<double>(frames) : 0.0;
}

void BM_FramePacingComputeFrameTime(benchmark::State& state) {
  if (!startGameForBench()) {
    state.SkipWithError("the game did not start (build the disc target)");
    return;
  }
  gGame.m_bLimitFrameRate = true;
  gGame.initFrameTime();
  measurePacing(state, [] { gGame.computeFrameTime(1024.0f); });
}
BENCHMARK(BM_FramePacingComputeFrameTime)->Iterations(120)->Unit(benchmark::kMillisecond);

void BM_FramePacingSleepUntil(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::microseconds(16667);
  Clock::time_point next = Clock::now() + period;
  measurePacing(state, [&] {
    std::this_thread::sleep_until(next);
    next += period;
  });
}
BENCHMARK(BM_FramePacingSleepUntil)->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace
