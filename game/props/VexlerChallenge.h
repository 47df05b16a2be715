// The challenge console: a switch that runs a timed token challenge. So far it is what the
// pickups need of it: whether a challenge runs, the running one's remaining time, and the
// collected token; its runs, reward and screen come with the console itself.
#pragma once

#include "game/props/MultiStateSwitch.h"

class CVexlerChallenge : public CMultiStateSwitch {
 public:
  // A console that goes away is no longer the active or the pending one.
  ~CVexlerChallenge() override;
  // A challenge runs: one is active.
  static bool bChallengeActive();
  // A token reached the hero; nothing counts it until the console's runs are built.
  void vTokenCollected() {}
};

// The console whose challenge runs, and the one waiting for its screen's answer.
extern CVexlerChallenge* gActiveChallenge;
extern CVexlerChallenge* gPendingChallenge;
