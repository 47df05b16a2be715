// The game-system script globals: the damage-type enumeration scripts build damage records
// with.
#pragma once

class GamesysGlobals {
 public:
  // Declares "EDamageType" and its 23 values (SDamageInfo.h). Once, after the game script
  // globals and before SDamageInfo::initClass.
  static void initClass();
};
