// Visibility and drawing per frame: the portal walk over grids of 64 and 512 rooms joined
// by doorways (the camera in a corner room looking across the grid), and the render
// context's static mesh loop batching 10,000 meshes of ten materials, with the back-end
// calls it makes counted by a recording back end.
#include "core/String.h"
#include "core/math/ConvexPolyhedron.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Mini3D.h"
#include "render/PortalVisibility.h"
#include "render/RenderContext.h"
#include "tests/render/RecordingBackEnd.h"
#include "world/PortalSet.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Rooms of 20 feet in a grid of width by depth along x and z, the doorways holes of 16 by 8
// feet in the shared walls. Room 0 holds the camera; its potentially visible set lists the
// rooms and doorways nearest to it first, as many as fit.
void buildGrid(int width, int depth) {
  const int doorways = width * (depth - 1) + (width - 1) * depth;
  DynamicString error;
  if (!gPortalSet.setupRooms(width * depth, doorways, error)) return;
  auto roomAt = [width](int x, int z) { return z * width + x; };
  std::vector<std::vector<int>> outgoing(width * depth);
  int d = 0;
  for (int z = 0; z < depth; ++z) {
    for (int x = 0; x < width; ++x) {
      CRoom* room = gPortalSet.getRoom(roomAt(x, z));
      const CVector min(-10.0f + 20.0f * x, -10.0f, -10.0f + 20.0f * z);
      room->m_oBoundingBox = CBoundingBox3D(min, min + CVector(20, 20, 20));
      room->computeBoundingBox();
      const float cx = 20.0f * x, cz = 20.0f * z;
      if (x + 1 < width) {
        outgoing[roomAt(x, z)].push_back(d);
        SDoorway* w = gPortalSet.getDoorway(d++);
        w->m_anRooms[0] = roomAt(x, z);
        w->m_anRooms[1] = roomAt(x + 1, z);
        w->addPoint(CVector(cx + 10, -4, cz - 8));
        w->addPoint(CVector(cx + 10, 4, cz - 8));
        w->addPoint(CVector(cx + 10, 4, cz + 8));
        w->addPoint(CVector(cx + 10, -4, cz + 8));
      }
      if (z + 1 < depth) {
        outgoing[roomAt(x, z)].push_back(d);
        SDoorway* w = gPortalSet.getDoorway(d++);
        w->m_anRooms[0] = roomAt(x, z);
        w->m_anRooms[1] = roomAt(x, z + 1);
        w->addPoint(CVector(cx - 8, -4, cz + 10));
        w->addPoint(CVector(cx + 8, -4, cz + 10));
        w->addPoint(CVector(cx + 8, 4, cz + 10));
        w->addPoint(CVector(cx - 8, 4, cz + 10));
      }
    }
  }
  gPortalSet.computeSceneGraph();
  // Nearest first, by ring around room 0: the doorways out of one ring, then the rooms of
  // the next.
  CRoom* start = gPortalSet.getRoom(0);
  for (int ring = 1; ring < width + depth; ++ring) {
    for (int z = 0; z < depth; ++z) {
      for (int x = 0; x < width; ++x) {
        if (x + z != ring - 1) continue;
        for (int door : outgoing[roomAt(x, z)]) start->addPvsLink(doorwayLink(door));
      }
    }
    for (int z = 0; z < depth; ++z) {
      for (int x = 0; x < width; ++x) {
        if (x + z == ring) start->addPvsLink(roomLink(roomAt(x, z)));
      }
    }
  }
}

void BM_PortalWalk(benchmark::State& state) {
  const int rooms = static_cast<int>(state.range(0));
  const int width = rooms == 64 ? 8 : 16;
  buildGrid(width, rooms / width);
  std::unique_ptr<CPortalVisibility> vis(new CPortalVisibility);
  CMatrix orientation;
  orientation.genMatrix(CEulerAngles(0.0f, 0.785f, 0.0f));
  vis->setWindow(0, 0, 640, 480);
  vis->setProjection(0, 1, 1, 1, 5000);
  vis->setView(CVector(0, 0, 0), orientation);
  vis->setVisPos(CVector(0, 0, 0));
  vis->setDefaultClipRegion2D();
  CConvexPolyhedron frustum;
  vis->get3DClipVolumeFromViewFrustum(&frustum, false);
  vis->m_oClipVolume.setup(frustum);
  for (auto _ : state) {
    vis->computeVisibility();
    benchmark::DoNotOptimize(vis->m_nVisibleRoomCount);
  }
  state.counters["visible_rooms"] = vis->m_nVisibleRoomCount;
  state.counters["pvs_links"] = gPortalSet.getRoom(0)->m_nPvsCount;
  gPortalSet.unloadRooms();
}
BENCHMARK(BM_PortalWalk)->Arg(64)->Arg(512);

long s_nPacketLists = 0;

// Lit pass, no transforms: 10,000 meshes in runs of 1,000 per material, most wholly inside
// the view, some crossing its edges, a few behind the camera. Every packet-list call loads
// the level's matrix first; the transform entry re-arms that load, so that it counts the
// packet-list calls (the batches).
void BM_RenderContextBatching(benchmark::State& state) {
  const int kMeshes = 10000;
  CMini3D::init();
  CRecordingBackEnd::install();
  CRecordingBackEnd::keep() = false;
  CMini3D::setValidStates();
  CMini3D::setWindow(0, 0, 640, 480);
  CMini3D::setZoom(1.0f, eZoomFit);
  CMini3D::setViewPosition(CVector(0, 0, 0));
  CMini3D::setViewOrientation(kZeroEulerAngles);
  CMini3D::setOrigin(CVector(0, 0, 0));
  gBackEnd.pAPIDLLsetTransform = [](const SViewStack*) {
    CMini3D::newMatrixFlag = 1;
    ++s_nPacketLists;
    return 1;
  };
  CMini3D::newMatrixFlag = 1;
  std::vector<CMesh> meshes(kMeshes);
  std::vector<CMesh*> meshList(kMeshes);
  std::vector<CMaterial*> materialList(kMeshes);
  CMaterial materials[10];
  std::mt19937 random(3);
  std::uniform_real_distribution<float> across(-120.0f, 120.0f), ahead(-20.0f, 200.0f);
  for (int i = 0; i < kMeshes; ++i) {
    const float x = across(random);
    const float y = across(random);
    const float z = ahead(random);
    meshes[i].boundingBox = CBoundingBox3D(CVector(x, y, z), CVector(x + 2, y + 2, z + 2));
    meshList[i] = &meshes[i];
    materials[i / 1000].cachedFlag = 1;
    materialList[i] = &materials[i / 1000];
  }
  SRenderContext context;
  context.reset();
  long calls = 0;
  long lists = 0;
  for (auto _ : state) {
    const long before = CRecordingBackEnd::count();
    const long listsBefore = s_nPacketLists;
    context.renderMesh(meshList.data(), materialList.data(), kMeshes, nullptr);
    calls = CRecordingBackEnd::count() - before;
    lists = s_nPacketLists - listsBefore;
  }
  // Table calls besides the transform loads, which count the packet lists instead.
  state.counters["backend_calls"] = static_cast<double>(calls);
  state.counters["packet_lists"] = static_cast<double>(lists);
  state.counters["per_mesh"] =
      benchmark::Counter(kMeshes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  CRecordingBackEnd::keep() = true;
  CRecordingBackEnd::remove();
}
BENCHMARK(BM_RenderContextBatching);

}  // namespace
