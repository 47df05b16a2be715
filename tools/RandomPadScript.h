// Writes a random pad script (the remote stand-in's format, one frame a line) for monkey
// play: buttons, sticks, shakes and the pointer at random, held for a few frames each, with
// now and then a missing report, a lost connection or another device plugged in. HOME is
// never pressed: its menu would end or reset the run instead of playing it.
// The same seed gives the same text on every host: the numbers come from the seed alone,
// through integer arithmetic, and are printed from integers.
#pragma once
#include <cstdint>
#include <string>

// Exactly frames frames (at least 0) in lines of at most one *N repeat each.
std::string writeRandomPadScript(uint64_t seed, int frames);
