// What the host adds to the ROM font stand-in: the console's font encoding and a boot ROM
// that cannot give the font.
#pragma once

#include <cstdint>

// What OSGetFontEncode answers from now on (the option --font-encode, else 0).
void OSHostSetFontEncode(uint16_t encode);
// While set, OSInitFont fails as on an old boot ROM.
void OSHostSetFontUnavailable(bool unavailable);
