// Bank files for the sound kit stand-in (format in kits/sound/SoundBankFormat.h), and the
// "_bnk" package chunk that carries one.
#pragma once

#include "tools/BinaryWriter.h"

#include <string>
#include <vector>

struct SSoundBankEvent {
  std::string name;
  uint32_t durationMs;  // kSoundBankPlayForever: plays until stopped
};

// The bank's id is that of its name without extension ("Init.bnk" and "Init" agree).
Bytes writeSoundBank(const std::string& bankName, const std::vector<SSoundBankEvent>& events);
// A 4-byte little-endian size, then the bank.
Bytes writeSoundBankChunk(const Bytes& bank);
