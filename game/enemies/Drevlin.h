// The Drevlin boss. Its least form: the phase tests of the game's AI condition table, which
// answer false until the boss is built here.
#pragma once

class CActor;

class CDrevlin {
 public:
  static bool bAIConditionDrevlinPhaseAngry(CActor*, CActor*) { return false; }
  static bool bAIConditionDrevlinPhaseBasic(CActor*, CActor*) { return false; }
  static bool bAIConditionDrevlinPhaseWounded(CActor*, CActor*) { return false; }
};
