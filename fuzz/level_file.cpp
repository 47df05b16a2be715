// Level files from the disc: the actor list and actors of every class the game registers,
// groups, heroes, sections and cinematic timelines read into the game base. A level that
// loads has its timelines set up, begun, run for a few frames and skipped, then it is
// unloaded.
#include "core/StrList.h"
#include "core/String.h"
#include "fuzz/FuzzActorClasses.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "framework/cinematics/Cinemat.h"
#include "game/flow/GameCinematEvents.h"
#include "game/flow/InitClassProjectSpecific.h"
#include "game/actors/Actor.h"
#include "io/MemoryStream.h"
#include "script/OstrelVirtualMachine.h"

#include <cstddef>
#include <cstdint>

namespace {

class CLevelFuzzGame : public CGameBase {
 public:
  void simulate() override {}
  void gameLoop() override {}
};

// The game's own events act on characters as their setup left them (a skeleton, a
// dialog's voice), and this target sets no actor up: a level that holds one has its
// timelines read, not run.
bool levelFuzzTimelinesNeedSetUpActors(CGameBase& game) {
  const CEntityClassType* const gameEvents[] = {&CCinematEventAnimation::registryEntry(),
                                                &CCinematEventDialog::registryEntry(),
                                                &CCinematEventLookat::registryEntry()};
  for (int i = 0; i < game.getCinematCount(); ++i) {
    CCinemat* cinemat = game.getCinemat(i);
    for (int e = 0; e < cinemat->getEventCount(); ++e) {
      const CCinematEventBase* event = cinemat->getEvent(e);
      for (const CEntityClassType* type : gameEvents)
        if (event && event->getClassType() == type) return true;
    }
  }
  return false;
}

void runLevelFuzzTimelines(CGameBase& game) {
  if (levelFuzzTimelinesNeedSetUpActors(game)) return;
  CStrList errors, warnings;
  game.setupCinemats(errors, warnings);
  for (int i = 0; i < game.getCinematCount(); ++i) {
    CCinemat* cinemat = game.getCinemat(i);
    if (cinemat->m_setupFailed) continue;
    DynamicString error;
    cinemat->begin(error);
    for (int frame = 0; frame < 8 && cinemat->process(0.25f); ++frame) {
    }
    cinemat->onSkip(error);
    cinemat->end(error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CLevelFuzzGame* s_game = nullptr;
  if (!s_game) {
    fuzzRegisterActorBaseClasses();
    // Every actor and cinematic event class the game registers, so that what a level
    // places is read by its own class, as the game reads it.
    registerProjectClasses(gActorClassRegistry);
    initCinematClasses();
    s_game = new CLevelFuzzGame;
  }
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  DynamicString error;
  if (s_game->loadLevelFromStream(stream, error)) runLevelFuzzTimelines(*s_game);
  s_game->unloadLevel();
  return 0;
}
