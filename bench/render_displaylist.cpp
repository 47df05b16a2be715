// The display list and the render device per frame: building and culling a list of 10,000
// boxes (the list takes 2,048 a frame, so the boxes go in frames of 2,048), and the
// device's own cost per primitive through a recording back end that only counts.
#include "core/math/ConvexPolyhedron.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"
#include "tests/render/RecordingBackEnd.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

const int kBoxes = 10000;

void drawNothing(SDisplayListCallbackInfo*) {}

std::vector<CBoundingBox3D> makeBoxes() {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-150.0f, 150.0f);
  std::uniform_real_distribution<float> depth(-20.0f, 140.0f);
  std::uniform_real_distribution<float> size(0.2f, 4.0f);
  std::vector<CBoundingBox3D> boxes;
  for (int i = 0; i < kBoxes; ++i) {
    const float x = coordinate(random);
    const float y = coordinate(random);
    const float z = depth(random);
    const float h = size(random);
    boxes.emplace_back(CVector(x - h, y - h, z - h), CVector(x + h, y + h, z + h));
  }
  return boxes;
}

// A view frustum of five slabs and a master volume widened for shadow casters.
void setUpVolumes(CDisplayList& list) {
  const CVector points[5] = {CVector(-100, -100, 100), CVector(100, -100, 100), CVector(-100, 100, 100),
                             CVector(100, 100, 100), CVector(0, 0, 0)};
  CConvexPolyhedron frustum;
  frustum.setToPyramidFrustum(points);
  list.m_oVisibleClipVolume.setup(frustum);
  list.m_oMasterClipVolume.setToBox(CBoundingBox3D(CVector(-200, -200, -50), CVector(200, 200, 200)));
}

// Nodes added per second, with culling (addNode) against the frustum; every fourth box a
// shadow caster; each node carries 16 bytes of user data.
void BM_DisplayListBuildAndCull(benchmark::State& state) {
  static CDisplayList s_oList;
  const std::vector<CBoundingBox3D> boxes = makeBoxes();
  const bool bCull = state.range(0) != 0;
  const float userData[4] = {1, 2, 3, 4};
  int64_t nKept = 0;
  for (auto _ : state) {
    for (int first = 0; first < kBoxes; first += CDisplayList::kMaxNodes) {
      s_oList.reset();
      setUpVolumes(s_oList);
      const int last = first + CDisplayList::kMaxNodes < kBoxes ? first + CDisplayList::kMaxNodes : kBoxes;
      for (int i = first; i < last; ++i) {
        const int flags = (i & 3) == 0 ? 5 : 1;
        CDisplayListNode* node = bCull ? s_oList.addNode(boxes[i], drawNothing, flags, nullptr, 16, userData)
                                       : s_oList.addNodeNoTrivialReject(boxes[i], drawNothing, flags, nullptr, 16,
                                                                        userData);
        nKept += node != nullptr ? 1 : 0;
      }
      benchmark::DoNotOptimize(s_oList.m_nNodeCount);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBoxes);
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kBoxes), benchmark::Counter::kIsRate |
                                                                               benchmark::Counter::kInvert);
  state.counters["kept"] = static_cast<double>(nKept) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DisplayListBuildAndCull)->Arg(1)->Arg(0)->ArgNames({"cull"})->Unit(benchmark::kMicrosecond);

// The scene's per-node slab test on a built list.
void BM_SceneCullNodes(benchmark::State& state) {
  static CDisplayList s_oList;
  const std::vector<CBoundingBox3D> boxes = makeBoxes();
  s_oList.reset();
  for (int i = 0; i < CDisplayList::kMaxNodes; ++i)
    s_oList.addNodeNoTrivialReject(boxes[i], drawNothing, 1, nullptr, 0, nullptr);
  CDisplayListScene& scene = s_oList.m_aoScenes[0];
  setUpVolumes(s_oList);
  scene.m_oVisibility.m_oVisibleVolume = s_oList.m_oVisibleClipVolume;
  for (auto _ : state) {
    int culled = 0;
    for (int i = 0; i < s_oList.m_nNodeCount; ++i) culled += scene.cullNode(s_oList.m_aoNodes[i]) ? 1 : 0;
    benchmark::DoNotOptimize(culled);
  }
  state.SetItemsProcessed(state.iterations() * s_oList.m_nNodeCount);
  scene.m_oVisibility.m_oVisibleVolume.setUnrestricted();
}
BENCHMARK(BM_SceneCullNodes);

// One primitive of each kind through the device to a back end that only counts: the
// device's own work per draw (statistics, flags, transform upload, forwarding).
void BM_DevicePrimitive(benchmark::State& state) {
  CMini3D::init();
  CRecordingBackEnd::install();
  CRecordingBackEnd::keep() = false;
  CMini3D::setValidStates();
  static SVertex s_aoVertices[3];
  static SD3DTLVertex s_aoQuad[4];
  static SD3DLVertex s_aoLine[2];
  static const unsigned short s_anIndices[3] = {0, 1, 2};
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    switch (kind) {
      case 0:
        CMini3D::polyList(s_aoVertices, 3, s_anIndices, 1);
        break;
      case 1:
        CMini3D::quadList(kSD3DTLVertexDesc, s_aoQuad, 4);
        break;
      case 2:
        CMini3D::lineList(s_aoLine, 2, true);
        break;
      case 3:
        CMini3D::boxFill(10, 10, 20, 20);
        break;
      default:
        CMini3D::translate(CVector(1, 2, 3));
        CMini3D::polyList(s_aoVertices, 3, s_anIndices, 1);
        CMini3D::instanceRestore();
        break;
    }
    if (CMini3D::stats.m_nDrawCalls > 100000) CMini3D::stats.reset();
  }
  state.SetItemsProcessed(state.iterations());
  CRecordingBackEnd::keep() = true;
  CRecordingBackEnd::remove();
}
BENCHMARK(BM_DevicePrimitive)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->ArgNames({"poly_quad_line_box_instanced"});

}  // namespace
