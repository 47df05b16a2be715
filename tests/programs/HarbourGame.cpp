// The game with the boat and the ball registered, for the check that plays the harbour: the
// same start-up, options and run as the game's own program.
#include "game/flow/Game.h"
#include "platform/Startup.h"
#include "tests/programs/BoatAndBall.h"

namespace {

int playWithBoatAndBall(int, char**) { return runGameProgram(gGame, registerBoatAndBall); }

}  // namespace

int main(int hostArgc, char** hostArgv) {
  return runOnHost(hostArgc, hostArgv, playWithBoatAndBall);
}
