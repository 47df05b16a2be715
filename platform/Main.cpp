// The program's entry point.
#include "game/flow/Game.h"
#include "platform/Startup.h"

int main(int hostArgc, char** hostArgv) {
  return runOnHost(hostArgc, hostArgv, mainProgram);
}
