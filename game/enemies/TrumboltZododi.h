// The Trumbolt mech boss. Its least form: the grenade test of the game's AI condition table,
// which answers false until the boss is built here.
#pragma once

class CActor;

class CTrumboltZododi {
 public:
  static bool bAIConditionGrenadeExists(CActor*, CActor*) { return false; }
};
