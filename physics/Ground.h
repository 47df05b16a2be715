// Ground types: what a surface is made of, for footstep and impact sounds and debug
// drawing. Types 0 to 33; 0 ("df") is the default of anything given none.
#pragma once

#include <cstdint>

const int kGroundTypeCount = 34;

// The two-letter code; any value outside 0 to 33 gives "df". Static text.
const char* getGroundTypeCode(int nGroundType);
// Opaque colour, alpha in the top byte, then red, green, blue; outside 0 to 33 magenta.
uint32_t getGroundTypeDebugColor(int nGroundType);
