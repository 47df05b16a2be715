// AI nodes read from level text: the input is the inside of a node's entity block (its
// properties and its animation block); the node cycles its animations, answers for a
// character and writes itself back.
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "fuzz/FuzzActorClasses.h"
#include "fuzz/FuzzEntityText.h"
#include "game/ai/AINode.h"
#include "script/OstrelVirtualMachine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool s_bRegistered = false;
  if (!s_bRegistered) {
    s_bRegistered = true;
    fuzzRegisterActorBaseClasses();
    CAINode::initClass(gActorClassRegistry);
  }
  CAINode node;
  DynamicString error;
  fuzzReadEntityText(node, "Node", data, size, error);
  for (int i = 0; i < 2 * CAINode::kAnimationCount; ++i) node.getNextAni();
  node.isAvailable(nullptr);
  node.release(true);
  node.process(0.5f);
  fuzzWriteEntityText(node, "Node", error);
  return 0;
}
