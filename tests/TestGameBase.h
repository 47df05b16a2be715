// A game object for tests that need one: it starts without doing anything, has no frame
// and no run of its own, and stops without doing anything. Tests derive from it to record
// or steer the few calls they look at.
#pragma once

#include "framework/GameBase.h"

class CTestGameBase : public CGameBase {
 public:
  bool init() override { return true; }
  void run() override {}
  void kill() override {}
  void simulate() override {}
  void gameLoop() override {}
};
