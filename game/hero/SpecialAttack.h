// The hero's attack kinds. The hero chooses one for every swing and hands it to the AI
// character he aims at (vTargetedForAttack), whose reactions depend on it; the shield's
// throw gives eAttackShield to the enemies it marks.
#pragma once

enum ESpecialAttack : int {
  eAttackNormal = 0,
  eAttackStun = 1,          // every third hit with the stun upgrade
  eAttackPowerSync = 2,     // every ninth hit with the power-hit upgrade, as a pair
  eAttackFinisherSync = 3,  // the last engaged enemy dies of this hit, as a pair
  eAttackGroundGame = 4,    // the target lies on the ground
  eAttackJumpDown = 6,      // the target stands 3 to 11 feet below, or off a rail slide
  eAttackSyncSlave = 7,     // he is the slave of a running pair
  eAttackStealthKill = 8,
  eAttackTraversal = 9,     // a far target after more than two hits
  eAttackSpin = 10,         // every sixth hit with the spin upgrade
  eAttackShield = 11,       // never the hero's choice: the shield's throw
  eAttackFromRoll = 12,     // the attack follows a forward roll
};
