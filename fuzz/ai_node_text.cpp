// AI nodes read from level text: the input is the inside of a node's entity block (its
// properties and its animation block); the node cycles its animations, answers for a
// character and writes itself back.
#include "core/String.h"
#include "fuzz/FuzzActorClasses.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/ai/AINode.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "script/OstrelVirtualMachine.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool s_bRegistered = false;
  if (!s_bRegistered) {
    s_bRegistered = true;
    fuzzRegisterActorBaseClasses();
    CAINode::initClass(gActorClassRegistry);
  }
  const std::string block = "<Node>\n" + std::string(reinterpret_cast<const char*>(data), size) + "\n</Node>\n";
  CAINode node;
  DynamicString error;
  CInStreamMemory in(block.data(), static_cast<int>(block.size()));
  CReader reader(in);
  if (reader.beginBlock("Node", error)) node.readText(reader, error);
  for (int i = 0; i < 2 * CAINode::kAnimationCount; ++i) node.getNextAni();
  node.isAvailable(nullptr);
  node.release(true);
  node.process(0.5f);
  COutStreamMemory out;
  {
    CWriter writer(out);
    if (writer.beginBlock("Node", error)) node.writeText(writer, error);
    while (writer.getDepth() > 0 && writer.endBlock(error)) {
    }
  }
  return 0;
}
