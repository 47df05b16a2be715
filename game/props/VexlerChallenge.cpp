#include "game/props/VexlerChallenge.h"

CVexlerChallenge* gActiveChallenge = nullptr;
CVexlerChallenge* gPendingChallenge = nullptr;

bool CVexlerChallenge::bChallengeActive() { return gActiveChallenge != nullptr; }

CVexlerChallenge::~CVexlerChallenge() {
  if (gActiveChallenge == this) gActiveChallenge = nullptr;
  if (gPendingChallenge == this) gPendingChallenge = nullptr;
}
