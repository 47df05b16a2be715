// The game object and the game's entry from the platform.
#pragma once

#include "framework/GameBase.h"

class CGame : public CGameBase {
 public:
  bool init() override;
  void run() override;
  void kill() override;
};

extern CGame gGame;

// Set non-zero when the game is to quit; long readers (packages) stop once it is set.
extern int gQuitFlag;

// Runs the whole game: initialises the game object, runs it and shuts it down.
int mainProgram(int argc, char** argv);
