// The save system: owns the save file on the console's flash storage and writes it
// without stopping the game. So far it takes the menus' requests to save the working
// slot; the state machine, the save thread and the storage dialogs that carry them out
// join it when the save system is built.
#pragma once

class CSaveGame {
 public:
  virtual ~CSaveGame() = default;

  // Asks for the working slot to be written to the file, whole (not the options alone).
  void saveGame();

  bool m_bSaveEnabled = true;
  int m_nActiveSlot = 0;
  bool m_bOptionsOnly = false;
  // Saves asked for and not yet carried out.
  int m_nSaveRequests = 0;
};

extern CSaveGame* gSaveGameManager;
