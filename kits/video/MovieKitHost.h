// What the host adds to the video kit stand-in, for tests and the run: the record of what
// it was asked, injected faults and a look at decoded frames. The game's code calls none
// of this.
#pragma once

#include "kits/video/MovieKit.h"

#include <string>
#include <vector>

// One line per call, in order, such as "MovieOpen /movies/intro.bik 0x104400"; kept only
// while a test asks for records (OSHostKeepRecords).
std::vector<std::string> MovieHostGetCalls();
std::vector<std::string> MovieHostGetCallsStartingWith(const char* prefix);
void MovieHostClearCalls();

// Movies open now.
int MovieHostGetOpenCount();
// The read buffer every movie reports from now on (instead of its own); clear ends that.
void MovieHostSetReadBuffer(uint32_t size, uint32_t used);
void MovieHostClearReadBuffer();
// Reading frame number frame of any movie fails from now on (0: none does).
void MovieHostFailReadAtFrame(uint32_t frame);
// The next MovieCreateTextures fails.
void MovieHostRefuseTexturesOnce();
// The ARGB colour of a pixel of the set's decoded picture (0 outside it).
uint32_t MovieHostGetPixel(const SMovieTextureSet* set, uint32_t x, uint32_t y);
// Resets every injection above.
void MovieHostReset();
