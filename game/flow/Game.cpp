#include "game/flow/Game.h"

#include "core/Fatal.h"
#include "sdk/os/OS.h"

CGame gGame;

bool CGame::init() {
  char revision[128];
  formatRevisionInfo(revision, sizeof revision);
  OSReport("%s", revision);
  return true;
}

void CGame::run() {}

void CGame::kill() {}

int mainProgram(int, char**) {
  if (gGame.init()) gGame.run();
  gGame.kill();
  return 0;
}
