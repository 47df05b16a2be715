// What a carrier (a platform, a moving platform) asks of the path it travels before it is
// placed on it.
#pragma once

#include "core/String.h"

// A carrier warps onto its path's keys as it is set up, and a key outside the world would
// move it there and stop the game. The path's own setup refuses such a key too, but it may
// not have run yet (the level sets its actors up in list order) or the level may go on
// setting up the actors after it: the carrier refuses the path itself. True without a path;
// false, with "<setup> - <carrier>: key <n> of its path <path> lies outside the world", for
// a path whose keyOutsideTheWorld() finds one.
template <class TPath>
bool bCarrierPathInsideTheWorld(const char* szSetup, const char* szCarrier, const TPath* path, String& error) {
  const int farKey = path ? path->keyOutsideTheWorld() : -1;
  if (farKey < 0) return true;
  error.printf("%s - %s: key %d of its path %s lies outside the world", szSetup, szCarrier, farKey, path->getName());
  return false;
}
