// A multi-state switch that keeps its machine running but gives none of its states any
// behaviour: the laser receiver, the protective bars and the map console live on their own
// flags and only borrow the switch's model, parts, effects, filters and saved state. The
// machine follows its table, but no state's work is done: not even the start state's move
// to the initial state.
#pragma once

#include "game/props/MultiStateSwitch.h"

class CInertSwitch : public CMultiStateSwitch {
 public:
  // Every state operation does nothing; the dispatch itself is cut off so that none of
  // the 33 can be reached.
  void vSetupState() override {}
  void vProcessState(float dt) override {}
  void vExitState() override {}
};
