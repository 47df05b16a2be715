// Damage spreading over a physics object's components: damageComponents on definitions of
// 10 to 200 components laid out on a grid (each joined to its four grid neighbours, one
// hit point each, so one blow spreads over the whole object), and the spreading walk alone
// with the object's fixed queue of 100 entries beside the same walk with
// std::priority_queue, in the same run. The walk benchmarks report "ratio" = the peer's
// time / ours (above 1: ours is faster).
#include "actors/PhysicsObjectBase.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "game/flow/DamageInfo.h"
#include "io/MemoryStream.h"
#include "physics/Physics.h"
#include "physics/PhysicsObjectDef.h"
#include "physics/Sweep.h"
#include "tools/PhysicsDefWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <queue>
#include <string>
#include <vector>

namespace {

// Builds a physics object whose components form a grid and times how damage travels through it
// from component 0. A scene brings up the physics globals, writes the grid definition to bytes,
// loads it back and sets an object up from it, all before the timed loop starts. One benchmark
// runs the object's own damageComponents. The others run a single walk template over the same
// definition, and only the queue handed to it differs, so a difference in time comes from the
// queue.
const int kDamageBenchColumns = 10;

// Component, logical part and collision part i all belong together, so one index serves for all
// three.
SPhysFileDesc damageBenchDesc(int components) {
  SPhysFileDesc desc;
  desc.models = {"grid"};
  SPhysDefinitionDesc def;
  def.name = "grid";
  for (int i = 0; i < components; ++i) {
    SPhysComponentDesc c;
    c.kind = 1;
    c.hitPoints = 1.0f;
    // Components fill the grid row by row. With 50 components, number 10 is in column 0 of the
    // second row and gets neighbours 11, 0 and 20; number 9 ends its row and gets 8 and 19, not
    // 10.
    const int column = i % kDamageBenchColumns;
    if (column > 0) c.neighbours.push_back(i - 1);
    if (column + 1 < kDamageBenchColumns && i + 1 < components) c.neighbours.push_back(i + 1);
    if (i >= kDamageBenchColumns) c.neighbours.push_back(i - kDamageBenchColumns);
    if (i + kDamageBenchColumns < components) c.neighbours.push_back(i + kDamageBenchColumns);
    def.components.push_back(c);
    SPhysLogicalPartDesc part;
    part.kind = 1;
    part.componentIndex = i;
    def.logicalParts.push_back(part);
    SPhysCollisionPartDesc collision;
    collision.logicalPartIndex = i;
    collision.geom.offset[0] = 2.0f * static_cast<float>(column);
    collision.geom.offset[2] = 2.0f * static_cast<float>(i / kDamageBenchColumns);
    def.collisionParts.push_back(collision);
  }
  // Equal to the sum of the components' hit points, one each.
  def.defValue = static_cast<float>(components);
  desc.records = {def};
  desc.properties.resize(1);
  return desc;
}

// The physics world, a loaded grid definition and one object set up from it.
class CDamageBenchScene {
 public:
  // The globals come up before the definition is loaded and the object set up, and the destructor
  // takes them down again, so scenes must follow one another and not overlap.
  explicit CDamageBenchScene(int components) {
    initScratchMemory();
    gSweepObjects->init();
    gPhysics->init();
    m_bytes = writePhysicsDefFile(damageBenchDesc(components));
    CInStreamMemory stream(m_bytes.data(), static_cast<int>(m_bytes.size()));
    DynamicString error;
    m_file.loadBinary(stream, error);
    // The walks order components by the centres of these boxes.
    m_file.computeBoundingBoxes();
    m_object.reset(new CPhysicsObjectBase);
    m_object->setName("grid");
    m_object->setDefinition(&m_file.getDefinition(0));
    CStrList warnings;
    m_object->setup(error, warnings);
    m_damage.reset(new SDamageInfo);
    // One point of strength per component: 50 for a grid of 50, which matches its total hit
    // points.
    m_damage->strength = static_cast<float>(components);
    m_damage->collisionNotify.m_result.m_vecPoint = CVector(0, 0, 0);
  }
  ~CDamageBenchScene() {
    // The object goes first, while the physics world and the definition it was given still exist.
    m_object.reset();
    gPhysics->killSet();
    gPhysics->kill();
    killScratchMemory();
  }
  // Puts back the hit points the last blow took, so that each iteration strikes an undamaged grid.
  // It runs inside the timed loop and is part of the measured time.
  void restore() {
    for (int i = 0; i < m_object->getComponentCount(); ++i) m_object->getComponentStatus(i).hitPoints = 1.0f;
  }
  CPhysicsObjectDefinition& definition() { return m_file.getDefinition(0); }

  Bytes m_bytes;
  CPhysicsFile m_file;
  std::unique_ptr<CPhysicsObjectBase> m_object;
  std::unique_ptr<SDamageInfo> m_damage;
};

void BM_DamageComponents(benchmark::State& state) {
  CDamageBenchScene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scene.restore();
    benchmark::DoNotOptimize(scene.m_object->damageComponents(*scene.m_damage));
  }
  // Items are components, so the reported rate can be compared between grid sizes.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DamageComponents)->Arg(10)->Arg(50)->Arg(100)->Arg(200);

// The spreading walk of one pass: from component 0, always the queued component nearest
// the hit point, each neighbour queued once. Returns how many were visited.
template <class TPush, class TPop, class TEmpty>
int damageBenchWalk(const CPhysicsObjectDefinition& def, std::vector<char>& marks, TPush push, TPop pop,
                    TEmpty empty) {
  const int n = def.components.n();
  // Refills the caller's buffer; once it has grown to n, later walks allocate nothing for it.
  marks.assign(static_cast<size_t>(n), 0);
  const CVector hit(0, 0, 0);
  auto key = [&](int c) {
    const CBoundingBox3D& b = def.components[c].bounds;
    // The squared distance sorts the same as the distance and saves a root: a centre at (2, 0, 2)
    // gives 8.
    return ((b.min + b.max) * 0.5f).distanceSqTo(hit);
  };
  push(0, key(0));
  marks[0] = 1;
  int visited = 0;
  while (!empty()) {
    const int c = pop();
    ++visited;
    const CPhysicsObjectComponent& comp = def.components[c];
    for (int i = 0; i < comp.neighbourCount; ++i) {
      const int next = comp.neighbours[i];
      if (marks[static_cast<size_t>(next)]) continue;
      // A component refused by a full queue stays unmarked, so another neighbour visited later can
      // still queue it. Marking on push, not on pop, keeps a component from being queued twice.
      if (!push(next, key(next))) continue;
      marks[static_cast<size_t>(next)] = 1;
    }
  }
  return visited;
}

int damageBenchOurs(const CPhysicsObjectDefinition& def, std::vector<char>& marks) {
  CDamageSpreadQueue queue;
  return damageBenchWalk(
      def, marks, [&](int c, float k) { return queue.push(c, k); }, [&]() { return queue.pop(); },
      [&]() { return queue.empty(); });
}

int damageBenchPeer(const CPhysicsObjectDefinition& def, std::vector<char>& marks) {
  typedef std::pair<float, int> Entry;
  // std::greater puts the smallest pair on top: the nearest component, and the lower index when
  // distances tie.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  return damageBenchWalk(
      def, marks,
      [&](int c, float k) {
        // Refuses entries at the same capacity as the fixed queue, to give the walk the same push
        // contract.
        if (queue.size() >= static_cast<size_t>(CDamageSpreadQueue::kCapacity)) return false;
        queue.push(Entry(k, c));
        return true;
      },
      [&]() {
        const int c = queue.top().second;
        queue.pop();
        return c;
      },
      [&]() { return queue.empty(); });
}

void BM_SpreadWalk_Ours(benchmark::State& state) {
  CDamageBenchScene scene(static_cast<int>(state.range(0)));
  std::vector<char> marks;
  for (auto _ : state) benchmark::DoNotOptimize(damageBenchOurs(scene.definition(), marks));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpreadWalk_Ours)->Arg(10)->Arg(50)->Arg(100)->Arg(200);

void BM_SpreadWalk_PriorityQueue(benchmark::State& state) {
  CDamageBenchScene scene(static_cast<int>(state.range(0)));
  std::vector<char> marks;
  for (auto _ : state) benchmark::DoNotOptimize(damageBenchPeer(scene.definition(), marks));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpreadWalk_PriorityQueue)->Arg(10)->Arg(50)->Arg(100)->Arg(200);

// Both walks on every iteration; "ratio" is the peer's time over ours.
void BM_SpreadWalk_Ratio(benchmark::State& state) {
  CDamageBenchScene scene(static_cast<int>(state.range(0)));
  std::vector<char> marks;
  double ours = 0.0, peer = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // Sixteen walks per clock reading keep the clock's own cost small beside the work. Both sides
    // run sixteen, so the count cancels in the ratio: 3 ms for the peer against 2 ms for ours
    // gives 1.5.
    for (int i = 0; i < 16; ++i) benchmark::DoNotOptimize(damageBenchOurs(scene.definition(), marks));
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 16; ++i) benchmark::DoNotOptimize(damageBenchPeer(scene.definition(), marks));
    auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = ours > 0.0 ? peer / ours : 0.0;
}
BENCHMARK(BM_SpreadWalk_Ratio)->Arg(10)->Arg(50)->Arg(100)->Arg(200);

}  // namespace
