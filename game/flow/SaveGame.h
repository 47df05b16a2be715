// The save system: owns the save file on the console's flash storage. The state machine
// SM_SaveSystem_Wii sequences the start-up check, saving, loading, deleting and the
// storage-error dialogs; a save thread writes the file while the game goes on; the blocking
// load reads it whole. The file image gSaveFile and the working slot gActiveSlot are the
// save file's (SaveFile.h).
//
// Nothing saved before is lost by a save that fails or is cut off: the flash layer writes
// a new file beside the old one and swaps it in only once it is whole and checked.
#pragma once

#include "core/String.h"
#include "game/flow/SMTables.h"

#include <atomic>
#include <cstdint>

struct SSlot;
class CInStream;
class COutStream;
class CGameDialogBox;

class CSaveGame {
 public:
  CSaveGame();
  virtual ~CSaveGame();

  // Asks for the working slot to be written to the file at the active slot.
  void saveGame();
  // The same, after the options menus changed the options alone.
  void saveOptions();
  // Serializes the running level into the working slot as its checkpoint and asks for
  // the file to be written. A checkpoint that does not fit leaves the slot as it was and
  // asks for nothing; false then.
  bool saveCheckPoint();
  // Asks the level flow to reload the level and restore the active slot's checkpoint.
  void loadCheckPoint();
  // Makes n active, empties the working slot and slot n of the image (their options too)
  // and asks for the file to be written. False for a slot outside 0..2.
  bool deleteSlot(int n);
  // True while a save thread runs or starts.
  bool isSaveInProgress() const;

  // Slot n of the file image; null outside 0..2.
  SSlot* getSlotData(int n);
  // Ignored outside 0..2.
  void setActiveSlot(int n);
  // Slot n of the image into the working slot, whole (ignored outside 0..2).
  void updateTempSlotFromSaveFileSlot(int n);
  // The working slot into the image at the active slot.
  void updateSaveFileWithTempSlot();
  // The working options into the active slot of the image.
  void storeOptions();

  // Stores the working options, and unless only the options are being saved the progress
  // record, the date and the level's state stream with its CRC, into slot n of the image
  // (-1: the working slot). A stream longer than the slot's state buffer leaves the slot
  // untouched: false with the reason. False too for a slot outside -1..2.
  bool saveStateToSlot(int n, String& error, bool bUnused);
  bool saveStateToSlot(SSlot* slot, String& error, bool bUnused);
  // Restores the level's state from slot n (-1: the working slot): false without a state,
  // and with the reason when the state's size or CRC is wrong (checked before anything is
  // applied) or the stream does not fit the level.
  bool loadStateFromSlot(int n, String& error);
  bool loadStateFromSlot(SSlot* slot, String& error);
  // Writes the level's state stream; returns its length. With a null stream only the
  // length is computed.
  int saveState(COutStream* out);
  // Reads and applies a state stream; false with the reason at the first failure.
  bool loadState(CInStream& in, String& error);

  // The text the slot menu shows for a used slot: the lead text and the save date. False
  // (nothing written) without a buffer or for a slot outside 0..2. At most outSize bytes,
  // like strncpy.
  bool getSlotDisplayName(char* out, int outSize, int n);
  // gLevelToLoad = the working slot's current level file (empty for none).
  void getCurrentLevelName(int n);

  SM* m_pStateMachine;
  bool m_bSaveEnabled;
  int m_nActiveSlot;
  bool m_bOptionsOnly;
  // A save asked for while one ran: written once that one has finished.
  bool m_bSavePending;

 protected:
  // Posts E_SAVE; a save the machine cannot take now is kept for when it is idle again.
  void vPostSave();
  // Attaches the machine's tables (once, on first use: not during static construction).
  void vSetUpMachine();
  bool m_bMachineSetUp;
};

// The file's storage error codes (the flash library's results) the machine acts on.
enum : int {
  kNANDErrorEccCrit = -5,
  kNANDErrorMaxBlocks = -9,
  kNANDErrorMaxFiles = -11,
  kNANDErrorAuthentication = -15,
  // A load that found a slot that failed its checks.
  kSaveFileDamagedSlot = -7,
};

class CSaveGame_Wii : public CSaveGame, public CSM_Owner {
 public:
  CSaveGame_Wii();
  ~CSaveGame_Wii() override;

  // Enters S_START, which checks the storage at once.
  void init();
  void kill();
  // One step of the machine, once a frame.
  void process(float dt);
  void setupDebugTweaks();

  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;

  // Writes the file image in a save thread; false without a device, with saving off or
  // while another save runs. The image is snapshot first, so the main thread may change
  // it while the thread writes.
  bool bStartSaveThread(String& error);
  // Reads the whole file into the image and checks its slots; a slot that fails is marked
  // damaged and shown empty, the good ones load. False with the reason when the file
  // cannot be read.
  bool bBlockingLoad(String& error);
  // The machine's event for a storage error: the given code, or the flash layer's last
  // one. A code without an event is reported to the player in a dialog.
  void vHandleNANDError(bool bUseGiven, int code);
  // The flash space the save file and the banner take.
  int nGetBannerAndSaveFileBytes() const;
  // The option callback of the save system's dialogs.
  static void saveDialogCallBack(int value);

  // The event a storage error code turns into; -1 for none.
  static int eEventForNANDError(int code);
  // Waits for the save thread to end, on the main thread.
  void waitForSaveThread();

  int m_nNANDError;
  CGameDialogBox* m_pDialog;
  int m_nDialogResult;

 private:
  void setupStateStart();
  void setupStateSave();
  // The save being written, for a reader of the run's log: the slot, its level and whether
  // it holds the level's checkpoint, or the options alone.
  void vLogSave() const;
  void setupStateLoad();
  void setupStateDelete();
  void setupStateDisabled();
  void setupStateCreateCorruptSave();
  // Shows a save-system dialog with one option.
  void vShowDialog(const char* body, const char* option, int value);
  // The player-readable text of a storage error code, with the option that closes it.
  void vShowStorageMessage(int code);
  void vShowFullDeviceDialog();
  // After a load: a slot marked damaged is told to the player in a dialog, since the slot
  // menu shows it as empty and a new game there would write over it.
  void vTellOfDamagedSlots();
  void vCloseDialog();
  void vProcessDialogState(const char* state, int dataManagementValue, int deleteValue);
};

// The save-system state machine's tables.
class SM_SaveSystem_Wii : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

extern CSaveGame* gSaveGameManager;
// The one save system, as its Wii side.
CSaveGame_Wii* saveSystem();
// The save threads running or starting; the main thread leaves the image alone while it
// is above 0.
extern std::atomic<int> saveInProgress;
extern void* saveThreadMutex;
extern bool sGVar_bDebugSave_CreateCorruptSave;

// The save thread's body: writes the snapshot of the image.
int processSave(void* argument);
