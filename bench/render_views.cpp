// The views' frame: building and rendering the display list of a level with 2,000 nodes in
// three scenes (a render gizmo's, the main scene and the moon's shadow scene) through a
// back end that only counts, and the whole frame of the sample level (simulation, display
// list, rendering) on the recording graphics processor. Nodes per millisecond are the
// first one's items per second divided by 1,000; the second's time is per frame.
#include "actors/RTTGizmo.h"
#include "game/flow/Game.h"
#include "render/BaseView.h"
#include "render/DisplayList.h"
#include "render/SpecialTextures.h"
#include "render/TextureCache.h"
#include "sdk/dvd/DVDHost.h"
#include "tests/render/RecordingBackEnd.h"
#include "tests/render/ViewLevelFixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

const int kBenchNodes = 2000;

void benchDrawNothing(SDisplayListCallbackInfo*) {}

// A view whose frame adds a render gizmo's scene and 2,000 actor nodes scattered through
// the level, every fourth one a shadow caster.
class CBenchView : public CBaseView {
 public:
  std::vector<CBoundingBox3D> m_oBoxes;
  CRTTGizmo m_oGizmo;

  CBenchView() { m_oGizmo.m_nRenderTexture = 0; }

  void setupRTTScenes(CDisplayList& list) override {
    CBaseView::setupRTTScenes(list);
    CDisplayListScene& scene = list.m_aoScenes[list.m_nSceneCount++];
    scene.reset();
    scene.m_nKind = kSceneRenderToTexture;
    scene.m_poRenderGizmo = &m_oGizmo;
    scene.m_poView = this;
    static_cast<CVisibilityCamera&>(scene.m_oVisibility) = list.m_aoScenes[0].m_oVisibility;
    ++list.m_nRenderToTextureSceneCount;
  }
  void addToDisplayList(CDisplayList& list) override {
    CBaseView::addToDisplayList(list);
    for (size_t i = 0; i < m_oBoxes.size(); ++i) {
      const int flags = kNodeOpaque | ((i & 3) == 0 ? int{kNodeShadowCaster} : 0) | ((i & 7) == 1 ? int{kNodeTransparent} : 0);
      list.addNode(m_oBoxes[i], benchDrawNothing, flags, nullptr, 0, nullptr);
    }
  }
};

void BM_ViewBuildAndRender2000Nodes(benchmark::State& state) {
  // An empty disc of its own: the sample disc holds the stock textures, which caching would
  // load and hand to a back end that only counts and cannot take them, a fatal stop; the
  // frame's nodes draw nothing, so no texture is missed.
  char pattern[] = "/tmp/render_views_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no scratch folder for the empty disc");
    return;
  }
  const std::string disc = pattern;
  const std::string previousDisc = DVDHostGetRoot();
  DVDHostSetRoot(disc.c_str());
  initTexture(64);
  CMini3D::cache2DTextures();
  CMini3D::init();
  CRecordingBackEnd::install();
  CRecordingBackEnd::acceptTextures();
  CRecordingBackEnd::keep() = false;
  gBackEnd.pAPIDLLbeginRenderToTexture = [](int, int) { return 1; };
  gBackEnd.pAPIDLLendRenderToTexture = [] { return 1; };
  gSpecialTextures.m_nCount = 1;
  gSpecialTextures.m_anWidth[0] = gSpecialTextures.m_anHeight[0] = 256;
  CViewFixtureLevel level;
  level.build({{}, {}, {}}, {true, true, true});
  gPortalSet.setMoonColor(120, 120, 140);
  static CDisplayList s_oList;
  CBenchView view;
  view.setWindow(0.0f, 0.0f, 640.0f, 480.0f);
  view.m_vPosition = view.m_vVisibilityPosition = CVector(0.0f, 0.0f, 2.0f);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> across(-18.0f, 18.0f);
  std::uniform_real_distribution<float> along(4.0f, 118.0f);
  for (int i = 0; i < kBenchNodes; ++i) {
    const float x = across(random);
    const float y = across(random);
    const float z = along(random);
    view.m_oBoxes.emplace_back(CVector(x - 0.5f, y - 1.0f, z - 0.5f), CVector(x + 0.5f, y + 1.0f, z + 0.5f));
  }
  int64_t sorted = 0;
  for (auto _ : state) {
    view.createDisplayList(s_oList);
    view.renderDisplayList(s_oList);
    sorted += s_oList.m_aoScenes[0].m_nSortedCount;
  }
  state.SetItemsProcessed(state.iterations() * kBenchNodes);
  state.counters["scenes"] = s_oList.m_nSceneCount;
  state.counters["drawn_in_main"] = static_cast<double>(sorted) / static_cast<double>(state.iterations());
  level.unload();
  gSpecialTextures.m_nCount = 0;
  CRecordingBackEnd::keep() = true;
  CRecordingBackEnd::remove();
  killTexture();
  DVDHostSetRoot(previousDisc.c_str());
  std::filesystem::remove_all(disc);
}
BENCHMARK(BM_ViewBuildAndRender2000Nodes)->Unit(benchmark::kMicrosecond);

// The sample level's frame as the run command plays it, without the wait for the retrace:
// the simulation, the display list and its rendering on the graphics processor stand-in.
void BM_SampleLevelFrame(benchmark::State& state) {
  // The game comes up for each run of this function (the library calls it again for each
  // trial) and goes down after it: the other benchmark sets up a texture cache and a world
  // of its own, which would pull them from under a game left up between the runs.
  if (!gGame.init() || !gGame.loadAndReadyLevel("sample.lvl")) {
    state.SkipWithError("the sample level did not load (build the disc target)");
    gGame.kill();
    return;
  }
  gGame.initFrameTime();
  for (auto _ : state) {
    gGame.simulate();
    gGame.createDisplayList();
    gGame.simStuffThatCannotRunParallelWithRendering();
    gGame.renderDisplayList();
  }
  gGame.kill();
}
BENCHMARK(BM_SampleLevelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
