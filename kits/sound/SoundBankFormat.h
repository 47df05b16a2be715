// The bank file the kit stand-in reads (little-endian):
//   "SBK1"                 4 bytes
//   bank id                32 bits (the id of the bank's name without extension)
//   event count            32 bits, at most kSoundBankMaxEvents
//   per event: event id    32 bits (the id of the event's name)
//              duration    32 bits, milliseconds; all ones plays until stopped
// Nothing may follow the last event.
#pragma once

#include <cstdint>

const char kSoundBankMagic[4] = {'S', 'B', 'K', '1'};
const uint32_t kSoundBankHeaderSize = 12;
const uint32_t kSoundBankEventSize = 8;
const uint32_t kSoundBankMaxEvents = 65536;
const uint32_t kSoundBankPlayForever = 0xFFFFFFFFu;
