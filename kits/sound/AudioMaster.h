// The platform mixer's master volume, under everything the sound kit plays. 0x8000 is
// unity (the value at start); screens that take over the console lower it and put it back.
#pragma once

#include <cstdint>

uint16_t getAudioMasterVolume();
void setAudioMasterVolume(uint16_t volume);
