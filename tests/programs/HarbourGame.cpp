// The game with the harbour's classes registered, for the check that plays the harbour: the
// same start-up, options and run as the game's own program.
#include "game/flow/Game.h"
#include "platform/Startup.h"
#include "tests/programs/HarbourClasses.h"

namespace {

int playTheHarbour(int, char**) { return runGameProgram(gGame, registerHarbourClasses); }

}  // namespace

int main(int hostArgc, char** hostArgv) {
  return runOnHost(hostArgc, hostArgv, playTheHarbour);
}
