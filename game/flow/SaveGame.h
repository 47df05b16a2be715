// The save system: owns the save file on the console's flash storage and writes it
// without stopping the game. So far it keeps the image of the file's slots for the menus
// (which slot is active, copies between the image and the working slot, a slot's display
// text) and takes their requests to save; the state machine, the save thread, the level
// state stream and the storage dialogs that carry the requests out join it when the save
// system is built.
#pragma once

#include "core/String.h"

struct SSlot;

class CSaveGame {
 public:
  virtual ~CSaveGame() = default;

  // Asks for the working slot to be written to the file, whole (not the options alone).
  void saveGame();
  // Asks for a write of the options alone.
  void saveOptions();

  // Slot n of the file image (callers pass 0..2).
  SSlot* getSlotData(int n);
  void setActiveSlot(int n) { m_nActiveSlot = n; }
  // Slot n of the image into the working slot, whole.
  void updateTempSlotFromSaveFileSlot(int n);
  // The working slot into the image at the active slot.
  void updateSaveFileWithTempSlot();
  // The working options into the active slot of the image.
  void storeOptions();
  // Stores the working slot's options (alone, while a save of the options is asked for)
  // and progress into slot n of the image (-1: the working slot), marks it used and dates
  // it. False with the reason when the level state does not fit the slot.
  bool saveStateToSlot(int n, String& error, bool bUnused);
  // Makes n active, empties the working slot and slot n of the image (their options too)
  // and asks for the file to be written.
  bool deleteSlot(int n);
  // The text the slot menu shows for a used slot: the lead text and the save date. False
  // (nothing written) without a buffer. At most outSize bytes, like strncpy.
  bool getSlotDisplayName(char* out, int outSize, int n);

  bool m_bSaveEnabled = true;
  int m_nActiveSlot = 0;
  bool m_bOptionsOnly = false;
  // Saves asked for and not yet carried out.
  int m_nSaveRequests = 0;
};

extern CSaveGame* gSaveGameManager;
