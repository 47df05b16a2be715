/*
 * Holds one process-wide volume in an atomic, so readers never see a half-written value; only
 * changes are recorded.
 */
#include "kits/sound/AudioMaster.h"

#include "kits/sound/AkRecord.h"

#include <atomic>

namespace {
std::atomic<uint16_t> s_nMasterVolume{0x8000};
}

uint16_t getAudioMasterVolume() { return s_nMasterVolume.load(); }

void setAudioMasterVolume(uint16_t volume) {
  s_nMasterVolume = volume;
  akRecord("Audio::SetMasterVolume %u", static_cast<unsigned>(volume));
}
