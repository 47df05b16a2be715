// The save file's slots. So far the working slot holds what the menus ask of it: whether
// it was given a game and whether it holds a level's state to restore. The progress
// record, the options, the stored state and the file image join it when the save file is
// built.
#pragma once

#include <cstdint>

struct SSlot {
  static constexpr uint32_t kCurrentSaveVersion = 7;

  // Clears the flags (the options are not held yet, whatever bResetOptions asks).
  void reset(bool bResetOptions);

  uint32_t m_nVersion = kCurrentSaveVersion;
  uint8_t m_bInUse = 0;     // a game was stored in the slot
  uint8_t m_bDamaged = 0;   // loading found it broken
  uint8_t m_bHasState = 0;  // the slot holds a level's state to restore
};

// The working slot: the one the game plays in.
extern SSlot gActiveSlot;
