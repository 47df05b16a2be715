// The save file's slots: three in the image of the file (gSaveFile) and the working slot
// the game plays in (gActiveSlot). A slot holds whether a game was stored in it, whether
// loading found it broken, whether it holds a level's state to restore, when it was last
// saved, the progress record and the options. The stored level state, its checksum and
// the file's byte layout join it when the save file is built.
#pragma once

#include "game/flow/PersistentData.h"

#include <cstdint>
#include <ctime>

struct SSlot {
  static constexpr uint32_t kCurrentSaveVersion = 7;

  // Clears the flags and the progress record; the options go back to their defaults only
  // with bResetOptions.
  void reset(bool bResetOptions);

  uint32_t m_nVersion = kCurrentSaveVersion;
  uint8_t m_bInUse = 0;     // a game was stored in the slot
  uint8_t m_bDamaged = 0;   // loading found it broken
  tm m_tmSaved = tm();      // when the slot was last stored
  uint8_t m_bHasState = 0;  // the slot holds a level's state to restore
  CPersistentData m_oPersistentData;
  SSlotOptions m_oOptions;
};

struct SSaveFile {
  static constexpr int kSlotCount = 3;
  SSlot m_aoSlots[kSlotCount];
};

// The working slot: the one the game plays in.
extern SSlot gActiveSlot;
// The image of the save file.
extern SSaveFile gSaveFile;
