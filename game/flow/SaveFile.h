// The save file's slots: three in the image of the file (gSaveFile) and the working slot
// the game plays in (gActiveSlot). A slot holds whether a game was stored in it, whether
// loading found it broken, when it was last saved, the level state of its checkpoint (a
// stream with its CRC), the progress record and the options.
//
// The file is the three slots back to back, SSlot::kStoredSize bytes each, big-endian at
// fixed offsets; vWriteStored and vReadStored convert a slot field by field, so the
// in-memory layout (the host's tm among it) is free.
//
// Besides the state's CRC, every slot written carries a check of its own in the first
// eight bytes of its reserved block: a tag, then the CRC of the whole stored slot with
// those four CRC bytes taken as zeros. It finds damage anywhere in the slot (the progress
// record, the date, the options), which the state's CRC does not cover. Files written
// before the check existed hold zeros there; they still load, checked by the state's CRC
// alone, and carry the check from their next save on. A file is written whole, so where
// one slot carries the check, a slot with zeros in its place is damaged.
#pragma once

#include "game/flow/PersistentData.h"

#include <cstdint>
#include <ctime>

struct SSlot {
  static constexpr uint32_t kCurrentSaveVersion = 7;
  static constexpr int kStateBytes = 32768;
  static constexpr int kReservedBytes = 36;
  static constexpr int kStoredSize = 33672;
  // "SCK1": the slot carries its own check.
  static constexpr uint32_t kSlotCheckTag = 0x53434B31;

  // Offsets of the stored slot's fields.
  enum : int {
    kStoredVersion = 0,
    kStoredCrc = 4,
    kStoredInUse = 8,
    kStoredDamaged = 9,
    kStoredDate = 12,
    kStoredStateSize = 48,
    kStoredReserved = 52,
    kStoredHasState = 53,
    kStoredState = 54,
    kStoredReservedBlock = 32824,
    kStoredSlotCheckTag = kStoredReservedBlock,
    kStoredSlotCheck = kStoredReservedBlock + 4,
    kStoredProgress = 32860,
    kStoredOptions = 33628,
  };

  // Clears the flags, the state and the progress record; the options go back to their
  // defaults only with bResetOptions.
  void reset(bool bResetOptions);

  // The slot as the file holds it (kStoredSize bytes).
  void vWriteStored(uint8_t* out) const;
  // Every field from the stored bytes, as they are, and whether the slot's own check
  // matched them: bCheck says whether they are sound. A slot marked damaged is written
  // with its check inverted, so that it is found damaged again until it is stored anew.
  void vReadStored(const uint8_t* in);
  // True when the slot's own check (where the file carries one) matched the bytes read,
  // the version is the current one, the state size fits the state buffer and the CRC of
  // the state matches.
  bool bCheck() const;

  uint32_t getCrc() const;
  void setCrc(uint32_t crc);

  uint32_t m_nVersion = kCurrentSaveVersion;
  uint8_t m_abCRC[4] = {0, 0, 0, 0};  // the state's CRC, big-endian
  uint8_t m_bInUse = 0;     // a game was stored in the slot
  uint8_t m_bDamaged = 0;   // loading found it broken
  tm m_tmSaved = tm();      // when the slot was last stored
  uint32_t m_nStateSize = 0;  // valid bytes of m_abState
  uint8_t m_bReserved = 0;
  uint8_t m_bHasState = 0;  // the slot holds a level's state to restore
  uint8_t m_abState[kStateBytes] = {};
  uint8_t m_abReserved[kReservedBytes] = {};
  CPersistentData m_oPersistentData;
  SSlotOptions m_oOptions;
  // Not stored: the slot's own check did not match the bytes it was read from.
  uint8_t m_bStoredCheckFailed = 0;
};

struct SSaveFile {
  static constexpr int kSlotCount = 3;
  static constexpr int kStoredSize = kSlotCount * SSlot::kStoredSize;
  SSlot m_aoSlots[kSlotCount];

  void vWriteStored(uint8_t* out) const;
  void vReadStored(const uint8_t* in);
};
static_assert(SSaveFile::kStoredSize == 101016, "the save file's size");

// The CRC the save file keeps over a slot's state: 32 bits, polynomial 0x04C11DB7, most
// significant bit first, from 0, no final XOR.
uint32_t computeSaveStateCrc(const void* data, int size);
// The slot's own check over a stored slot (kStoredSize bytes), its CRC field taken as zeros.
uint32_t computeStoredSlotCheck(const uint8_t* stored);

// The file's name: "GAME" + version + ".SAV".
extern const char* const kSaveGameFilename;
extern const char* const kSaveDataExt;
// GAME7.SAV
const char* getSaveGameFileName();

// The working slot: the one the game plays in.
extern SSlot gActiveSlot;
// The image of the save file.
extern SSaveFile gSaveFile;
