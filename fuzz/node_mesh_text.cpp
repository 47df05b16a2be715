// Node meshes read from level text: the input is the inside of a mesh's entity block (its
// properties and its "Keys" block with the junctions' sibling links). The mesh builds its
// links, computes routes toward each key from the others, aims the arrow along them from
// every key, opens and closes every link by pattern, and writes itself back.
#include "core/String.h"
#include "fuzz/FuzzActorClasses.h"
#include "fuzz/FuzzEntityText.h"
#include "game/props/NodeMesh.h"
#include "sdk/os/OSHost.h"

#include <cstddef>
#include <cstdint>

namespace {

// Every key's route toward the goal, and the aim from each key on it; a mesh of up to
// 256 keys makes this quadratic, so only the first keys take a turn as the goal.
void routeNodeMeshFuzz(CNodeMesh& mesh) {
  const int count = mesh.getKeyCount();
  const int goals = count < 8 ? count : 8;
  for (int goal = 0; goal < goals; ++goal) {
    const CVector goalPos = mesh.pathToWorld(mesh.getNode(goal)->position);
    mesh.calcPathToPosFromPos(goalPos, mesh.pathToWorld(mesh.getNode(count - 1)->position));
    for (int from = 0; from < count; ++from) mesh.getPosToPointAt(mesh.pathToWorld(mesh.getNode(from)->position), 0.0f);
    mesh.getPosToPointAt(CVector(1.0e30f, 0.0f, -1.0e30f), 0.0f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool s_bRegistered = false;
  if (!s_bRegistered) {
    s_bRegistered = true;
    fuzzRegisterActorBaseClasses();
    CLinePath::initClass(gActorClassRegistry);
    CNodeMesh::initClass(gActorClassRegistry);
    // A mesh's bad links warn by design; the fuzzer's output need not carry them.
    OSHostSetOption("warnings", "0");
  }
  CNodeMesh mesh;
  mesh.setName("Route");
  DynamicString error;
  if (fuzzReadEntityText(mesh, "Route", data, size, error)) {
    mesh.setupPath();
    mesh.initializeNodeMesh();
    if (mesh.getKeyCount() > 0) routeNodeMeshFuzz(mesh);
    mesh.enableNavLink("*", "*", false, true);
    mesh.enableNavLink("*", "?", true, false);
    mesh.enableNavLink("Start", "nowhere", true, true);
    if (mesh.getKeyCount() > 0) routeNodeMeshFuzz(mesh);
  }
  fuzzWriteEntityText(mesh, "Route", error);
  return 0;
}
