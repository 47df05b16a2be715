// Saved records from a save slot, read into a fresh actor of each class that keeps one
// (and the mission system's record): the first byte chooses the reader, the rest is the
// record, whatever its length and content. The actor is made as a level makes it (by its
// class name) and given to a game with no level, then deleted for the next input.
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "entity/ActorBase.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "fuzz/FuzzActorClasses.h"
#include "game/flow/InitClassProjectSpecific.h"
#include "game/flow/MissionSystem.h"
#include "game/props/DoorActor.h"
#include "io/MemoryStream.h"

#include <cstddef>
#include <cstdint>

namespace {

class CSavedStateFuzzGame : public CGameBase {
 public:
  void simulate() override {}
  void gameLoop() override {}
};

// A concrete class for each reader (the combat character's, the AI character's and the
// pickup's are read by their classes'); the records with targets of their own (the line
// trap, the disc boss, the physics object base) are left to those.
const char* const kSavedStateFuzzClasses[] = {
    "CEmitter",          "CPlatform",       "CTrigger",         "CBarrier",          "CWwiseEnvironment",
    "CDirerEreduze",     "CHarvik",         "CMachineTurret",   "CPOW",              "CDoorActor",
    "CMultiStateSwitch", "CRelicChest",     "CMorthaneBomb",    "CPickupExperience", "CUlbrekVexlerTV",
    "CAnimatedSwitch",   "CVexlerChallenge", "CPhysicsObject",
};
const int kSavedStateFuzzClassCount = static_cast<int>(sizeof kSavedStateFuzzClasses / sizeof kSavedStateFuzzClasses[0]);

void loadSavedActorFuzzRecord(const char* className, CInStream& stream) {
  DynamicString error;
  CEntity* entity = gActorClassRegistry->createByClassName(className, error);
  if (!entity) return;
  CActorBase* actor = static_cast<CActorBase*>(entity);
  actor->setName("fuzzed");
  // A door checks the stored state against its machine's table, which its setup fills
  // (and which needs a placed door's model); the table is filled here alone.
  if (CDoorActor* door = dynamic_cast<CDoorActor*>(actor)) door->stateMachine().vInitData();
  actor->loadState(stream, error);
  delete actor;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CSavedStateFuzzGame* s_poGame = nullptr;
  if (!s_poGame) {
    initScratchMemory();
    fuzzRegisterActorBaseClasses();
    registerProjectClasses(gActorClassRegistry);
    s_poGame = new CSavedStateFuzzGame;
  }
  if (size < 1) return 0;
  CGameBase* previous = gGameBase;
  gGameBase = s_poGame;
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 1 ? data + 1 : &s_nothing, static_cast<int>(size - 1));
  const int choice = data[0] % (kSavedStateFuzzClassCount + 1);
  if (choice < kSavedStateFuzzClassCount) {
    loadSavedActorFuzzRecord(kSavedStateFuzzClasses[choice], stream);
  } else {
    DynamicString error;
    gMissionSystem->loadState(stream, error);
    gMissionSystem->resetAllMissions();
  }
  gGameBase = previous;
  return 0;
}
