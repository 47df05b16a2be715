// The mission arrow's route: CNodeMesh::calcPathToPosFromPos on a 256-key mesh (a 16 x 16
// grid of keys 10 feet apart, each linked both ways to its four neighbours), and 10,000
// CNodeMesh::getPosToPointAt calls for a hero walking about a 255-key mesh (15 x 17: a
// mesh of 256 keys or more aims nowhere). Beside each, Boost.Graph on the same graph: its
// breadth-first search from the goal's key with the same cost relaxation in an edge
// visitor, and for the aims the nearest key's predecessor from that search. Compare the
// times per iteration (one route; 10,000 aims).
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "game/actors/LinePath.h"
#include "game/props/NodeMesh.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/TestGameBase.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BOOST_GRAPH
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#endif

#include <cmath>
#include <vector>

namespace {

const float kBenchKeySpacing = 10.0f;
const int kBenchAimCalls = 10000;

struct SGridShape {
  int columns, rows;
  int keys() const { return columns * rows; }
  CVector position(int key) const {
    return CVector(kBenchKeySpacing * static_cast<float>(key % columns), 0.0f,
                   kBenchKeySpacing * static_cast<float>(key / columns));
  }
  // The four neighbours that exist, in a fixed order.
  std::vector<int> neighbours(int key) const {
    std::vector<int> out;
    const int c = key % columns, r = key / columns;
    if (c + 1 < columns) out.push_back(key + 1);
    if (c > 0) out.push_back(key - 1);
    if (r + 1 < rows) out.push_back(key + columns);
    if (r > 0) out.push_back(key - columns);
    return out;
  }
};

// A game with one node mesh on the grid, set up.
class CNodeMeshScene {
 public:
  explicit CNodeMeshScene(const SGridShape& shape) : m_shape(shape) {
    if (!gScratchMemory) initScratchMemory();
    CEntity::initClass(gActorClassRegistry);
    if (CActorBase::registryEntry().registerClass(gActorClassRegistry))
      CActorBase::initProperties(CActorBase::registryEntry());
    if (CActor::registryEntry().registerClass(gActorClassRegistry)) CActor::initProperties(CActor::registryEntry());
    OstrelVirtualMachine::init();
    CLinePath::initClass(gActorClassRegistry);
    CNodeMesh::initClass(gActorClassRegistry);
    m_poMesh = new CNodeMesh;
    m_poMesh->setName("Route");
    m_poMesh->setKeyCount(shape.keys());
    for (int k = 0; k < shape.keys(); ++k) {
      CNodeMesh::SNode* node = m_poMesh->getNode(k);
      node->position = shape.position(k);
      const std::vector<int> next = shape.neighbours(k);
      for (size_t s = 0; s < next.size(); ++s) node->anSibling[s] = next[s];
    }
    m_game.addActorToList(m_poMesh);
    DynamicString error;
    CStrList warnings;
    m_bReady = m_poMesh->setup(error, warnings);
  }
  ~CNodeMeshScene() {
    for (CActor** head : {&m_game.m_pFirstActor, &m_game.m_pFirstRecycled})
      while (*head) (*head)->deleteThis();
    OstrelVirtualMachine::kill();
  }
  CVector goal() const { return m_shape.position(m_shape.keys() - 1); }
  CVector start() const { return m_shape.position(0); }
  // A hero wandering over the mesh's area, the same walk on every run.
  std::vector<CVector> walk() const {
    std::vector<CVector> positions;
    const float width = kBenchKeySpacing * static_cast<float>(m_shape.columns - 1);
    const float depth = kBenchKeySpacing * static_cast<float>(m_shape.rows - 1);
    for (int i = 0; i < kBenchAimCalls; ++i) {
      const float t = static_cast<float>(i) / kBenchAimCalls;
      positions.push_back(CVector(0.5f * width * (1.0f + std::sin(7.0f * t)), 0.0f,
                                  0.5f * depth * (1.0f + std::sin(3.0f + 11.0f * t))));
    }
    return positions;
  }

  SGridShape m_shape;
  bool m_bReady = false;
  CTestGameBase m_game;
  CNodeMesh* m_poMesh = nullptr;
};

void BM_NodeMeshRoute(benchmark::State& state) {
  CNodeMeshScene scene({16, 16});
  if (!scene.m_bReady) {
    state.SkipWithError("the node mesh did not set up");
    return;
  }
  for (auto _ : state) {
    scene.m_poMesh->calcPathToPosFromPos(scene.goal(), scene.start());
    benchmark::DoNotOptimize(scene.m_poMesh->getNode(0)->fCost);
  }
}
BENCHMARK(BM_NodeMeshRoute)->Unit(benchmark::kMicrosecond);

void BM_NodeMeshAim(benchmark::State& state) {
  CNodeMeshScene scene({15, 17});
  if (!scene.m_bReady) {
    state.SkipWithError("the node mesh did not set up");
    return;
  }
  const std::vector<CVector> walk = scene.walk();
  for (auto _ : state) {
    scene.m_poMesh->calcPathToPosFromPos(scene.goal(), walk[0]);
    CVector sum(0.0f, 0.0f, 0.0f);
    for (const CVector& position : walk) sum += scene.m_poMesh->getPosToPointAt(position, 5.0f);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_NodeMeshAim)->Unit(benchmark::kMicrosecond);

#ifdef GAME_BENCH_BOOST_GRAPH

typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS> TBenchGraph;

// The search runs from the goal over the links reversed: an edge c -> n stands for the
// hero's way n -> c, so each key is reached from the key nearer the goal.
TBenchGraph reversedGraph(const SGridShape& shape) {
  TBenchGraph graph(static_cast<size_t>(shape.keys()));
  for (int k = 0; k < shape.keys(); ++k)
    for (int n : shape.neighbours(k)) boost::add_edge(static_cast<size_t>(n), static_cast<size_t>(k), graph);
  return graph;
}

// The node mesh's relaxation: every examined edge may lower its target's cost.
class CRelaxVisitor : public boost::default_bfs_visitor {
 public:
  CRelaxVisitor(const SGridShape& shape, std::vector<float>& cost, std::vector<int>& parent)
      : m_shape(shape), m_cost(cost), m_parent(parent) {}
  template <class E, class G>
  void examine_edge(E edge, const G& graph) const {
    const int from = static_cast<int>(boost::source(edge, graph));
    const int to = static_cast<int>(boost::target(edge, graph));
    const float cost = m_cost[from] + distance(m_shape.position(from), m_shape.position(to));
    if (m_cost[to] == -1.0f || m_cost[to] > cost) {
      m_cost[to] = cost;
      m_parent[to] = from;
    }
  }

 private:
  const SGridShape& m_shape;
  std::vector<float>& m_cost;
  std::vector<int>& m_parent;
};

void boostRoute(const TBenchGraph& graph, const SGridShape& shape, int goal, std::vector<float>& cost,
                std::vector<int>& parent) {
  cost.assign(static_cast<size_t>(shape.keys()), -1.0f);
  parent.assign(static_cast<size_t>(shape.keys()), -1);
  cost[static_cast<size_t>(goal)] = 0.0f;
  boost::breadth_first_search(graph, static_cast<size_t>(goal), boost::visitor(CRelaxVisitor(shape, cost, parent)));
}

void BM_BoostGraphRoute(benchmark::State& state) {
  const SGridShape shape{16, 16};
  const TBenchGraph graph = reversedGraph(shape);
  std::vector<float> cost;
  std::vector<int> parent;
  for (auto _ : state) {
    boostRoute(graph, shape, shape.keys() - 1, cost, parent);
    benchmark::DoNotOptimize(cost[0]);
  }
}
BENCHMARK(BM_BoostGraphRoute)->Unit(benchmark::kMicrosecond);

// The aim as the least a route's user can do: the nearest key's next key toward the goal.
void BM_BoostGraphAim(benchmark::State& state) {
  const SGridShape shape{15, 17};
  CNodeMeshScene scene(shape);
  const std::vector<CVector> walk = scene.walk();
  const TBenchGraph graph = reversedGraph(shape);
  std::vector<float> cost;
  std::vector<int> parent;
  std::vector<CVector> keys;
  for (int k = 0; k < shape.keys(); ++k) keys.push_back(shape.position(k));
  for (auto _ : state) {
    boostRoute(graph, shape, shape.keys() - 1, cost, parent);
    CVector sum(0.0f, 0.0f, 0.0f);
    for (const CVector& position : walk) {
      int nearest = 0;
      float best = distance(keys[0], position);
      for (int k = 1; k < shape.keys(); ++k) {
        const float d = distance(keys[static_cast<size_t>(k)], position);
        if (d < best) {
          best = d;
          nearest = k;
        }
      }
      const int next = parent[static_cast<size_t>(nearest)];
      sum += next >= 0 ? keys[static_cast<size_t>(next)] : CVector(0.0f, 0.0f, 0.0f);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BoostGraphAim)->Unit(benchmark::kMicrosecond);

#endif  // GAME_BENCH_BOOST_GRAPH

}  // namespace
