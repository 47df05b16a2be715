// Level files from the disc: the actor list and actors, groups, heroes, sections (none on
// this disc) and cinematic timelines read into the game base. A level that loads has its
// timelines set up, begun, run for a few frames and skipped, then it is unloaded.
#include "core/StrList.h"
#include "core/String.h"
#include "fuzz/FuzzActorClasses.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "framework/cinematics/Cinemat.h"
#include "framework/cinematics/CinematEvents.h"
#include "actors/WayPoint.h"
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

void runLevelFuzzTimelines(CGameBase& game) {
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
    // The game actor is abstract: levels place a concrete class.
    CWayPoint::registryEntry().registerClass(gActorClassRegistry);
    initCinematBaseClasses();
    CCinematMaxMaya::initClass(gCinematEventRegistry);
    s_game = new CLevelFuzzGame;
  }
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  DynamicString error;
  if (s_game->loadLevelFromStream(stream, error)) runLevelFuzzTimelines(*s_game);
  s_game->unloadLevel();
  return 0;
}
