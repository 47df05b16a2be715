// AI brain files: read by the brain manager over a small condition table, whatever their
// length and content; a brain that loads then decides once for an actor and regrows.
#include "game/actors/Actor.h"
#include "game/ai/MeridaneAIBrain.h"
#include "game/ai/MeridaneAIManager.h"
#include "io/MemoryStream.h"

#include <cstddef>
#include <cstdint>

namespace {

bool brainFuzzYes(CActor*, CActor*) { return true; }
float brainFuzzHalf(CActor*, CActor*) { return 0.5f; }

const SAIConditionDef s_aoBrainFuzzConditions[] = {
    {"Hero", 1, brainFuzzYes, nullptr},
    {"Self", 1, brainFuzzYes, nullptr},
    {"MyHealth", 0, brainFuzzYes, brainFuzzHalf},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMeridaneAIManager manager(s_aoBrainFuzzConditions, 3);
  manager.vSetCapacity(1);
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  if (manager.bReadStream_Binary(stream, "fuzzed")) {
    CMeridaneAIManager* const previous = gMeridaneAIManager;
    gMeridaneAIManager = &manager;
    CMeridaneAIBrain::vAllocateStaticData(manager.getConditionCount());
    CActor owner;
    CMeridaneAIBrain brain(&owner, "fuzzed");
    brain.vDetermineActionAndTargetActor(&owner);
    brain.vProcess(1.0f / 30.0f);
    brain.vDetermineActionAndTargetActor(&owner);
    gMeridaneAIManager = previous;
  }
  return 0;
}
