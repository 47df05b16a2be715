// Breakable glass and the water surface, a frame's worth at a time.
//
// Glass: the spider web that cuts a 4 x 4 pane into pieces around a hit (16 rings of 24
// radials, as the tweaks default), and the per-frame update of the pool's 128 pieces.
// The web's cells are clipped to the pane by four axis-aligned passes; beside them the
// same cells are clipped to the same rectangle by Clipper, the field's usual polygon
// clipper (integer coordinates, a general intersection), in the same run.
//
// Water: one damped wave step over grids of 8 x 8 to 256 x 256 cells; the counter is
// cells per second.
#include "actors/Glass.h"
#include "actors/WaterActorBase.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_CLIPPER
#include <polyclipping/clipper.hpp>
#endif

#include <memory>
#include <vector>

namespace {

const float kGlassBenchDt = 1.0f / 30.0f;

class CGlassBenchGame : public CGameBase {
 public:
  void simulate() override {}
  void gameLoop() override {}
};

// A 4 x 4 pane, set up without textures, and the game base actors need.
struct SGlassBenchScene {
  CGlassBenchGame game;
  std::unique_ptr<CGlass> glass;

  explicit SGlassBenchScene(int rings, int radials) : glass(new CGlass) {
    glass->m_oGlassTexture.setName("");
    glass->m_oReflectionMap.setName("");
    glass->m_iRingCount = rings;
    glass->m_iRadialCount = radials;
    DynamicString error;
    CStrList warnings;
    glass->setup(error, warnings);
  }
  void shatterAgain(const CVector& impact) {
    CGlass::clearPool();
    glass->spider(impact);
  }
};

// The web's cells around a hit, before clipping: triangles at the centre, quads beyond.
std::vector<SGlassOutline> glassBenchCells(const CVector& impact, int rings, int radials) {
  SGlassBenchScene scene(rings, radials);
  scene.shatterAgain(impact);
  std::vector<SGlassOutline> cells;
  for (int r = 0; r < rings; ++r) {
    for (int j = 0; j < radials; ++j) {
      const int next = (j + 1) % radials;
      SGlassOutline cell;
      if (r == 0) {
        cell.m_nCount = 3;
        cell.m_avPoints[0] = CVector(impact.x, impact.y, 0.0f);
        cell.m_avPoints[1] = CGlass::spiderVertex[0][j];
        cell.m_avPoints[2] = CGlass::spiderVertex[0][next];
      } else {
        cell.m_nCount = 4;
        cell.m_avPoints[0] = CGlass::spiderVertex[r - 1][j];
        cell.m_avPoints[1] = CGlass::spiderVertex[r][j];
        cell.m_avPoints[2] = CGlass::spiderVertex[r][next];
        cell.m_avPoints[3] = CGlass::spiderVertex[r - 1][next];
      }
      cells.push_back(cell);
    }
  }
  CGlass::clearPool();
  return cells;
}

void BM_GlassShatterWeb(benchmark::State& state) {
  SGlassBenchScene scene(16, 24);
  gRandomNumber = 1;
  for (auto _ : state) {
    scene.shatterAgain(CVector(0.3f, 2.1f, 0.0f));
    benchmark::DoNotOptimize(scene.glass->getFallingList());
  }
  CGlass::clearPool();
}
BENCHMARK(BM_GlassShatterWeb);

// The 128 pieces of a shattered pane, 30 frames of flight from a fresh copy each time.
void BM_GlassPieceUpdate(benchmark::State& state) {
  SGlassBenchScene scene(16, 24);
  scene.glass->m_fFloorHeight = -1.0f;
  gRandomNumber = 1;
  scene.shatterAgain(CVector(0.0f, 2.0f, 0.0f));
  std::vector<SPiece> start(CGlass::pieceList, CGlass::pieceList + CGlass::kPoolSize);
  std::vector<SPiece> pieces;
  int64_t updates = 0;
  for (auto _ : state) {
    pieces = start;
    for (int frame = 0; frame < 30; ++frame) {
      for (SPiece& piece : pieces) {
        if (piece.m_poOwner && piece.process(kGlassBenchDt, 1000.0f)) ++updates;
      }
    }
    benchmark::DoNotOptimize(pieces.data());
  }
  state.SetItemsProcessed(updates);
  CGlass::clearPool();
}
BENCHMARK(BM_GlassPieceUpdate);

// The same cells (32 rings of 48 radials around an off-centre hit) for both clippers.
const std::vector<SGlassOutline>& glassBenchClipCells() {
  static const std::vector<SGlassOutline> cells = glassBenchCells(CVector(0.7f, 1.3f, 0.0f), 32, 48);
  return cells;
}

void BM_GlassClipFourPass(benchmark::State& state) {
  const std::vector<SGlassOutline>& cells = glassBenchClipCells();
  int kept = 0;
  for (auto _ : state) {
    kept = 0;
    for (const SGlassOutline& cell : cells) {
      SGlassOutline a, b;
      a.clipRight(cell, 2.0f);
      b.clipTop(a, 4.0f);
      a.clipLeft(b, -2.0f);
      b.clipBot(a, 0.0f);
      kept += b.m_nCount >= 3 ? 1 : 0;
    }
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
  state.counters["kept"] = kept;
}
BENCHMARK(BM_GlassClipFourPass);

#ifdef GAME_BENCH_CLIPPER
const float kGlassBenchClipperScale = 10000.0f;

ClipperLib::IntPoint glassBenchPoint(float x, float y) {
  return ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(x * kGlassBenchClipperScale),
                              static_cast<ClipperLib::cInt>(y * kGlassBenchClipperScale));
}

void BM_GlassClipClipper(benchmark::State& state) {
  const std::vector<SGlassOutline>& cells = glassBenchClipCells();
  std::vector<ClipperLib::Path> subjects;
  for (const SGlassOutline& cell : cells) {
    ClipperLib::Path path;
    for (int i = 0; i < cell.m_nCount; ++i) path.push_back(glassBenchPoint(cell.m_avPoints[i].x, cell.m_avPoints[i].y));
    subjects.push_back(path);
  }
  const ClipperLib::Path pane = {glassBenchPoint(-2, 0), glassBenchPoint(2, 0), glassBenchPoint(2, 4),
                                 glassBenchPoint(-2, 4)};
  int kept = 0;
  ClipperLib::Clipper clipper;
  ClipperLib::Paths solution;
  for (auto _ : state) {
    kept = 0;
    for (const ClipperLib::Path& subject : subjects) {
      clipper.Clear();
      clipper.AddPath(subject, ClipperLib::ptSubject, true);
      clipper.AddPath(pane, ClipperLib::ptClip, true);
      clipper.Execute(ClipperLib::ctIntersection, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
      kept += solution.empty() ? 0 : 1;
    }
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(subjects.size()));
  state.counters["kept"] = kept;
}
BENCHMARK(BM_GlassClipClipper);
#endif

// One wave step over an n x n grid with a ripple in it.
void BM_WaterWaveStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CGlassBenchGame game;
  std::unique_ptr<CWaterActorBase> water(new CWaterActorBase);
  water->m_nMaxWaterX = water->m_nMaxWaterZ = n;
  water->m_vecSize = CVector(static_cast<float>(n), 2.0f, static_cast<float>(n));
  water->m_nIsReflective = 0;
  DynamicString error;
  CStrList warnings;
  gRandomNumber = 5;
  if (!water->setup(error, warnings)) {
    state.SkipWithError(static_cast<const char*>(error));
    return;
  }
  for (auto _ : state) {
    water->waveStep(kGlassBenchDt);
    benchmark::DoNotOptimize(water->getHeights());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n) * n);
}
BENCHMARK(BM_WaterWaveStep)->RangeMultiplier(2)->Range(8, 256);

}  // namespace
