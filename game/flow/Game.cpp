#include "game/flow/Game.h"

#include "core/Fatal.h"
#include "io/OutStream.h"

CGame gGame;
int gQuitFlag = 0;

bool CGame::init() {
  printRevisionInfo(gOutStreamDebug);
  return true;
}

void CGame::run() {}

void CGame::kill() {}

int mainProgram(int, char**) {
  if (gGame.init()) gGame.run();
  gGame.kill();
  return 0;
}
