// What the destructible switches share (the bomb, the wall speaker and the breakable
// consoles): the first valid hit destroys them whatever their hit points, their "*dead*"
// parts stay hidden until then (unless also "*const*"), and the script's "die" kills them.
#pragma once

#include "game/props/MultiStateSwitch.h"

class CDestructibleSwitch : public CMultiStateSwitch {
 public:
  // The switch's damage tests without its state test and without the actor base; an
  // accepted hit sends E_DIE when the switch may still transition. A repeated attack is
  // taken with strength 0 and sends nothing new.
  bool getHurt(SDamageInfo& damage) override;
  // The script's "die": E_DIE to the machine.
  void die() { bSendEvent(E_DIE); }

 protected:
  // The switch's set-up, then "*dead*" parts that are not also "*const*" hidden and every
  // other part shown.
  bool setupDestructible(String& error, CStrList& warnings);
};
