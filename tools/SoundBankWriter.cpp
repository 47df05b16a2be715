/*
 * Builds a bank as a 12-byte header followed by 8 bytes per event, with names stored as hashed
 * ids, and wraps such a bank in a sized chunk.
 */
#include "tools/SoundBankWriter.h"

#include "kits/sound/AkSoundEngine.h"
#include "kits/sound/SoundBankFormat.h"

Bytes writeSoundBank(const std::string& bankName, const std::vector<SSoundBankEvent>& events) {
  std::string base = bankName.substr(0, bankName.rfind('.'));
  CBinaryWriter writer;
  writer.putBytes(kSoundBankMagic, 4);
  writer.put32(AK::SoundEngine::GetIDFromString(base.c_str()));
  writer.put32(static_cast<uint32_t>(events.size()));
  for (const SSoundBankEvent& event : events) {
    writer.put32(AK::SoundEngine::GetIDFromString(event.name.c_str()));
    writer.put32(event.durationMs);
  }
  return writer.bytes();
}

// The size counts the bank alone, without its own 4 bytes.
Bytes writeSoundBankChunk(const Bytes& bank) {
  CBinaryWriter writer;
  writer.put32(static_cast<uint32_t>(bank.size()));
  writer.putBytes(bank);
  return writer.bytes();
}
