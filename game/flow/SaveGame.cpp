/*
 * Saves and loads the game: it turns the level into a stream inside a slot, moves slots between
 * the working slot and the file image, and writes that image from a thread. Requests such as
 * saveGame post events to a state machine, whose states call back into setup, process and exit
 * steps here. A save copies gActiveSlot into gSaveFile, snapshots that into a byte image and
 * starts the thread; vProcessState then waits for saveInProgress to fall to 0 and turns the result
 * into the next event. Loading blocks the caller, and marks bad slots one by one. saveState and
 * loadState must walk the same fields and actors in the same order.
 */
#include "game/flow/SaveGame.h"

#include "core/Language.h"
#include "core/StrList.h"
#include "core/MessageList.h"
#include "core/math/MathUtil.h"
#include "entity/Entity.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/Character.h"
#include "game/flow/Game.h"
#include "game/flow/GameDialogSystem.h"
#include "game/flow/MissionSystem.h"
#include "game/flow/SMTables.h"
#include "game/flow/SaveFile.h"
#include "game/ui/menus/UILocalization.h"
#include "io/MemoryStream.h"
#include "io/OutStream.h"
#include "platform/Startup.h"
#include "platform/Thread.h"
#include "platform/storage/SaveBanner.h"
#include "platform/storage/SaveFileHeader.h"
#include "platform/storage/StorageDevice.h"
#include "sdk/os/OS.h"
#include "sdk/vi/VI.h"

#include <cstdio>
#include <cstring>

// Raised by bStartSaveThread before the thread exists and lowered by processSave at its end; zero
// means that no save is running.
std::atomic<int> saveInProgress(0);
void* saveThreadMutex = nullptr;
bool sGVar_bDebugSave_CreateCorruptSave = false;

namespace {

// The one instance. The save thread and the dialog callback receive no object and reach it by this
// name.
CSaveGame_Wii saveGameManager;

// The classes whose actors keep no checkpoint state.
const char* const kIgnoredClassNames = "CAINode|CCurtain|CSplinePath|CVolFog|CWayPoint";
const int kSaveNameBytes = 32;
const int kRandomStringBytes = 16;
const int kSaveThreadStackSize = 131072;
const float kSaveDialogActivateDelay = 0.25f;

// The image the save thread writes: the file as it was when the thread started.
uint8_t s_abSaveImage[SSaveFile::kStoredSize];
// The image read by the blocking load (kept out of the stack: it is 101016 bytes).
uint8_t s_abLoadImage[SSaveFile::kStoredSize];
// The last save thread's result (0 or the flash layer's code).
std::atomic<int> s_nSaveThreadResult(0);
OSThread* saveThread = nullptr;
int s_nSaveThreadNameIndex = 0;

// The unsigned cast folds negative numbers into the range test: -1 becomes 4294967295, which is
// not below 3.
bool validSlotIndex(int n) { return static_cast<uint32_t>(n) < static_cast<uint32_t>(SSaveFile::kSlotCount); }

// An actor that keeps checkpoint state: placed with the level, of a class that keeps one,
// with bytes to keep.
bool actorSavesState(CActor* actor) {
  if ((actor->getActorFlags() & CActorBase::kFlagDynamic) != 0) return false;
  if (actor->isOfType(kIgnoredClassNames)) return false;
  return actor->getSaveStateSize() > 0;
}

// A name field of the stream: the name, zero-terminated, zeros after it.
void writeNameField(COutStream& out, const char* name) {
  // The field starts as zeros, so all 32 bytes written are defined even for a short name.
  char field[kSaveNameBytes] = {};
  snprintf(field, sizeof field, "%s", name != nullptr ? name : "");
  out.write(field, kSaveNameBytes);
}

// A short read counts as a failure, so no caller works on a half-filled buffer.
bool readField(CInStream& in, void* buffer, int size) { return in.read(buffer, size) == size; }

// The flash layer's save result as the storage code the machine acts on.
int nandErrorForSaveResult(int result) {
  // Only these four codes have an event in eEventForNANDError; others pass through unchanged and
  // end as a plain storage message.
  switch (result) {
    case kStorageErrorNoSpace:
      return kNANDErrorMaxBlocks;
    case kStorageErrorTooManyFiles:
      return kNANDErrorMaxFiles;
    case kStorageErrorDamaged:
      return kNANDErrorEccCrit;
    case kStorageErrorCorrupt:
      return kNANDErrorAuthentication;
    default:
      return result;
  }
}

// Falls back to the key itself, so the dialog code never has to deal with a null text.
const char* lookUpMessage(const char* key) {
  const char* text = messageLookup(key);
  return text != nullptr ? text : key;
}

}  // namespace

CSaveGame* gSaveGameManager = &saveGameManager;

CSaveGame_Wii* saveSystem() { return &saveGameManager; }

// The save-game object ------------------------------------------------------------------------------

CSaveGame::CSaveGame()
    : m_pStateMachine(new SM_SaveSystem_Wii),
      m_bSaveEnabled(true),
      m_nActiveSlot(0),
      m_bOptionsOnly(false),
      m_bSavePending(false),
      m_bMachineSetUp(false) {}

CSaveGame::~CSaveGame() { delete m_pStateMachine; }

void CSaveGame::vSetUpMachine() {
  // Runs once; init and process both call it, so whichever comes first does the setup.
  if (m_bMachineSetUp || m_pStateMachine == nullptr) return;
  DynamicString error;
  CStrList warnings;
  m_pStateMachine->setup(error, warnings);
  m_bMachineSetUp = true;
}

// E_SAVE has an action only in S_IDLE_SAVE_ENABLED and S_DELETE. In other states the request
// becomes a flag that idle replays, so several requests made during one save end in a single
// further save.
void CSaveGame::vPostSave() {
  // A save asked for while one runs is not dropped: it is written once that one is done.
  if (m_pStateMachine == nullptr || !m_pStateMachine->bProcessEvent(E_SAVE)) m_bSavePending = true;
}

void CSaveGame::saveGame() {
  m_bOptionsOnly = false;
  vPostSave();
}

void CSaveGame::saveOptions() {
  // The flag makes saveStateToSlot copy the options alone and changes the log line; the file
  // itself is still written whole.
  m_bOptionsOnly = true;
  vPostSave();
}

bool CSaveGame::saveCheckPoint() {
  // Must be cleared first, or a flag left by saveOptions would make saveStateToSlot skip the level
  // state.
  m_bOptionsOnly = false;
  DynamicString error;
  // The slot takes the checkpoint only when it fits: a failure leaves it as it was.
  SSlot& slot = gActiveSlot;
  // Kept for the failure path: both fields are changed before the state is known to fit.
  const ELevel previousLevel = slot.m_oPersistentData.m_eCurrentLevel;
  const uint8_t previousHasState = slot.m_bHasState;
  slot.m_oPersistentData.m_eCurrentLevel = CPersistentData::eGetLevel(gLevelToLoad);
  slot.m_bHasState = 1;
  if (!saveStateToSlot(&slot, error, false)) {
    slot.m_oPersistentData.m_eCurrentLevel = previousLevel;
    slot.m_bHasState = previousHasState;
    OSReport("CSaveGame::saveCheckPoint - %s\n", static_cast<const char*>(error));
    return false;
  }
  vPostSave();
  return true;
}

void CSaveGame::loadCheckPoint() {
  // Only raises two requests; no slot is read and the level is not touched in this call.
  gGame.m_bRestartLevelRequested = true;
  gGame.m_bRestoreSlotAfterLoad = true;
}

bool CSaveGame::deleteSlot(int n) {
  if (!validSlotIndex(n)) return false;
  // The save below copies gActiveSlot over the image slot numbered m_nActiveSlot. Both therefore
  // have to be prepared: with the old working slot still in place, the deleted game would be
  // written back.
  m_nActiveSlot = n;
  gActiveSlot.reset(true);
  gSaveFile.m_aoSlots[n].reset(true);
  saveGame();
  return true;
}

bool CSaveGame::isSaveInProgress() const { return saveInProgress.load() != 0; }

// The pointer leads into the file image itself, so changes made through it go out with the next
// save.
SSlot* CSaveGame::getSlotData(int n) { return validSlotIndex(n) ? &gSaveFile.m_aoSlots[n] : nullptr; }

void CSaveGame::setActiveSlot(int n) {
  if (validSlotIndex(n)) m_nActiveSlot = n;
}

void CSaveGame::updateTempSlotFromSaveFileSlot(int n) {
  if (!validSlotIndex(n)) return;
  // Replaces the working slot, dropping whatever it held that was not copied to the image.
  gActiveSlot = gSaveFile.m_aoSlots[n];
  // The game reaches its progress and options through these two pointers; aimed at the working
  // slot, they make the game's changes part of the next save.
  gPersistentData = &gActiveSlot.m_oPersistentData;
  gSlotOptions = &gActiveSlot.m_oOptions;
}

// Copies the whole slot, not just the state, to the place chosen by setActiveSlot or deleteSlot.
void CSaveGame::updateSaveFileWithTempSlot() { gSaveFile.m_aoSlots[m_nActiveSlot] = gActiveSlot; }

// Changes the image in memory only; nothing is written to storage until a save runs.
void CSaveGame::storeOptions() { gSaveFile.m_aoSlots[m_nActiveSlot].m_oOptions = *gSlotOptions; }

// -1 stands for the working slot, 0 to 2 for a slot of the file image.
bool CSaveGame::saveStateToSlot(int n, String& error, bool bUnused) {
  if (n != -1 && !validSlotIndex(n)) {
    error = "CSaveGame::saveStateToSlot - invalid slot";
    return false;
  }
  return saveStateToSlot(n == -1 ? &gActiveSlot : &gSaveFile.m_aoSlots[n], error, bUnused);
}

// Fills in a slot in memory only; writing the file is a separate step. m_bHasState is left to the
// caller, and saveCheckPoint sets it beforehand.
bool CSaveGame::saveStateToSlot(SSlot* slot, String& error, bool) {
  if (slot == nullptr) return false;
  if (m_bOptionsOnly) {
    slot->m_oOptions = *gSlotOptions;
    return true;
  }
  // Measured before anything changes: a stream that does not fit leaves the slot whole.
  const int size = saveState(nullptr);
  if (size > SSlot::kStateBytes) {
    OSReport("Save size too big for buffer - Checkpoints Broken\n");
    error = "Save size too big for buffer";
    return false;
  }
  // The stream is written aside first: when the second pass disagrees with the first (the
  // level changed between them), the slot keeps the checkpoint it had.
  COutStreamMemory out;
  const int written = saveState(&out);
  // Compares the counted size with what saveState reports and with what the stream holds, so an
  // actor that writes more or fewer bytes than it declared is caught too.
  if (written != size || out.getLength() != size) {
    OSReport("Save state changed size while it was written (%d, then %d bytes) - checkpoint not saved\n", size,
             written);
    error = "Save state changed size while it was written";
    return false;
  }
  slot->m_oOptions = *gSlotOptions;
  // For the working slot both usually are the same object, and then there is nothing to copy.
  if (&slot->m_oPersistentData != gPersistentData) slot->m_oPersistentData = *gPersistentData;
  slot->m_bInUse = 1;
  // Stored anew whole: whatever damage the slot was read with is gone.
  slot->m_bDamaged = 0;
  slot->m_bStoredCheckFailed = 0;
  slot->m_nStateSize = static_cast<uint32_t>(size);
  getDateTime(&slot->m_tmSaved);
  slot->m_nVersion = SSlot::kCurrentSaveVersion;
  // Clears the tail, so that no bytes of a longer, earlier state remain behind the new one and go
  // into the file.
  std::memset(slot->m_abState, 0, sizeof slot->m_abState);
  if (size > 0) std::memcpy(slot->m_abState, out.getBuffer(), static_cast<size_t>(size));
  // Covers only the used bytes, exactly as bCheck does. It has to come after the copy and after
  // m_nStateSize is set.
  slot->setCrc(computeSaveStateCrc(slot->m_abState, static_cast<int>(slot->m_nStateSize)));
  return true;
}

bool CSaveGame::loadStateFromSlot(int n, String& error) {
  if (n != -1 && !validSlotIndex(n)) {
    error = "CSaveGame::loadStateFromSlot - invalid slot";
    return false;
  }
  return loadStateFromSlot(n == -1 ? &gActiveSlot : &gSaveFile.m_aoSlots[n], error);
}

// m_bHasState is tested first because a reset slot passes bCheck: its empty state has a valid CRC,
// yet there is nothing to restore.
bool CSaveGame::loadStateFromSlot(SSlot* slot, String& error) {
  if (slot == nullptr || slot->m_bHasState == 0) {
    error = "CSaveGame::load - the slot holds no saved state";
    return false;
  }
  // Checked before anything is applied: a damaged stream never reaches the level.
  if (slot->m_nStateSize > static_cast<uint32_t>(SSlot::kStateBytes)) {
    error = "CSaveGame::load - bad state size";
    return false;
  }
  if (!slot->bCheck()) {
    error = "CSaveGame::load - bad CRC";
    return false;
  }
  // The stream spans only the used bytes, so reading past the saved state fails instead of
  // returning the zeros behind it.
  CInStreamMemory in(slot->m_abState, static_cast<int>(slot->m_nStateSize));
  return loadState(in, error);
}

// With a null stream it only counts, and otherwise it writes the same layout. The fixed part is 16
// + 4 + 32 = 52 bytes besides the mission state; an actor that keeps 100 bytes adds 32 + 4 + 100 =
// 136. A field added here must be added to the count, to the writing and to loadState.
int CSaveGame::saveState(COutStream* out) {
  char randomString[kRandomStringBytes];
  for (int i = 0; i < kRandomStringBytes - 1; ++i) randomString[i] = static_cast<char>(iRand('a', 'z'));
  randomString[kRandomStringBytes - 1] = 0;
  int length = kRandomStringBytes + 4 + kSaveNameBytes;
  if (out != nullptr) {
    out->write(randomString, kRandomStringBytes);
    uint8_t version[4];
    putBigEndian32(version, SSlot::kCurrentSaveVersion);
    out->write(version, 4);
    gMissionSystem->saveState(*out);
    writeNameField(*out, gHeroList[0] != nullptr ? gHeroList[0]->getName() : "");
  }
  length += gMissionSystem->getSaveStateSize();
  // Without a game object the stream ends after the hero's name; loadState stops at the same
  // place.
  if (gGameBase == nullptr) return length;
  for (CActor* actor = gGameBase->m_pFirstActor; actor != nullptr; actor = actor->getNextActor()) {
    if (!actorSavesState(actor)) continue;
    const int size = actor->getSaveStateSize();
    length += kSaveNameBytes + 4 + size;
    if (out == nullptr) continue;
    writeNameField(*out, actor->getName());
    // The class hash goes in beside the name so that loading can refuse an actor that kept its
    // name but changed its class.
    uint8_t hash[4];
    putBigEndian32(hash, static_cast<uint32_t>(actor->getClassType()->getHash()));
    out->write(hash, 4);
    actor->saveState(*out);
  }
  // Prefers the stream's own position to the count, because it shows what the actors really wrote;
  // a negative position means unknown and falls back to the count.
  return out != nullptr && out->tell() >= 0 ? out->tell() : length;
}

// Reads the fields in the order saveState writes them and applies them as it goes. A failure can
// come after the mission state, the hero and some actors were already set, and nothing is rolled
// back, so after false the level should not be taken for its former state.
bool CSaveGame::loadState(CInStream& in, String& error) {
  char randomString[kRandomStringBytes];
  // Read only to move past it; its value is not used.
  if (!readField(in, randomString, kRandomStringBytes)) {
    error = "CSaveGame::loadState - error reading randomString";
    return false;
  }
  uint8_t word[4];
  if (!readField(in, word, 4)) {
    error = "CSaveGame::loadState - error reading version";
    return false;
  }
  const uint32_t version = getBigEndian32(word);
  // The stream carries a version of its own besides the slot's, and both must be current.
  if (version != SSlot::kCurrentSaveVersion) {
    char text[96];
    snprintf(text, sizeof text, "Incorrect save file version %d, current version is %d", static_cast<int>(version),
             static_cast<int>(SSlot::kCurrentSaveVersion));
    error = text;
    return false;
  }
  if (!gMissionSystem->loadState(in, error)) return false;
  char heroName[kSaveNameBytes];
  if (!readField(in, heroName, kSaveNameBytes)) {
    error = "CSaveGame::loadState - error reading heroName";
    return false;
  }
  // Ends the name by force, so that bytes without a terminator cannot run past the buffer.
  heroName[kSaveNameBytes - 1] = 0;
  // An empty name was written when the level had no hero; the present hero then stays.
  if (heroName[0] != 0) {
    CActor* hero = gGameBase != nullptr ? findActorByName(heroName) : nullptr;
    if (hero != nullptr && dynamic_cast<CCharacter*>(hero) != nullptr) {
      gGameBase->setHero(hero, 0);
    } else if (hero == nullptr || hero != gHeroList[0]) {
      // An actor that is no character is taken only when it already is the level's hero.
      char text[96];
      snprintf(text, sizeof text, "Could not find hero actor %s\n", heroName);
      error = text;
      return false;
    }
  }
  if (gGameBase == nullptr) return true;
  for (CActor* actor = gGameBase->m_pFirstActor; actor != nullptr; actor = actor->getNextActor()) {
    // Skips exactly the actors that saveState skipped; otherwise all later records would be
    // compared with the wrong actor.
    if (!actorSavesState(actor)) continue;
    char name[kSaveNameBytes];
    if (!readField(in, name, kSaveNameBytes)) {
      error = "CSaveGame::loadState - error reading actorName";
      return false;
    }
    name[kSaveNameBytes - 1] = 0;
    if (!readField(in, word, 4)) {
      error = "CSaveGame::loadState - error reading hashCode";
      return false;
    }
    // The stream is matched to the actors by position: a record of another actor or class
    // would be read by the wrong reader.
    if (std::strcmp(name, actor->getName()) != 0 ||
        static_cast<int>(getBigEndian32(word)) != actor->getClassType()->getHash()) {
      char text[128];
      snprintf(text, sizeof text, "CSaveGame::loadState - saved actor %s does not match %s", name, actor->getName());
      error = text;
      return false;
    }
    // The actor's own data starts here, after its name and hash, so the difference taken below is
    // the size of the data alone.
    const int start = in.tell();
    if (!actor->loadState(in, error)) return false;
    // Each actor reads exactly its own record: a reader that strays would hand the next
    // actor the wrong bytes.
    const int end = in.tell();
    // A negative position means the stream cannot tell where it is, and the check is left out.
    if (start >= 0 && end >= 0 && end - start != actor->getSaveStateSize()) {
      char text[128];
      snprintf(text, sizeof text, "CSaveGame::loadState - actor %s read %d bytes of its %d", actor->getName(),
               end - start, actor->getSaveStateSize());
      error = text;
      return false;
    }
  }
  return true;
}

// Builds a line such as "03/05/24 - 14:07:09" for 5 March 2024 when the month comes first,
// "05/03/24" otherwise. The year keeps two digits: 124 + 1900 = 2024 gives 24, and the added 100
// brings a negative remainder back above zero, so -1 becomes 99.
bool CSaveGame::getSlotDisplayName(char* out, int outSize, int n) {
  if (out == nullptr || outSize <= 0 || !validSlotIndex(n)) return false;
  pollStorageDevices(false);
  const tm& saved = gSaveFile.m_aoSlots[n].m_tmSaved;
  const char* lead = gStorageDeviceCount > 0 && m_bSaveEnabled ? getLocalizedString("ui_savegame_3") : "";
  // The fields come from the file: a damaged slot may hold any number, so the sums are
  // made wide enough not to overflow.
  const long long year = ((static_cast<long long>(saved.tm_year) + 1900) % 100 + 100) % 100;
  // tm_mon counts from 0.
  const long long month = static_cast<long long>(saved.tm_mon) + 1;
  const bool bMonthFirst = getCurrentLanguage() == 0;
  char text[256];
  snprintf(text, sizeof text, "%s %02lld/%02lld/%02lld - %02d:%02d:%02d", lead != nullptr ? lead : "",
           bMonthFirst ? month : static_cast<long long>(saved.tm_mday),
           bMonthFirst ? static_cast<long long>(saved.tm_mday) : month, year, saved.tm_hour, saved.tm_min,
           saved.tm_sec);
  // Always terminated, however long the name is for the caller's buffer.
  snprintf(out, static_cast<size_t>(outSize), "%s", UILocalization::convertAsciiToUTF8(text));
  return true;
}

void CSaveGame::getCurrentLevelName(int n) {
  // Cleared before the check, so a bad slot number leaves an empty name and not the previous
  // level's.
  gLevelToLoad[0] = 0;
  if (!validSlotIndex(n)) {
    OSReport("CSaveGame::getLevelToLoad() Invalid slot %d\n", n);
    return;
  }
  snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", CPersistentData::szGetLevel(gActiveSlot.m_oPersistentData.m_eCurrentLevel));
}

// The save thread ------------------------------------------------------------------------------------

int processSave(void*) {
  // Runs on the save thread. The mutex exists by now, because bStartSaveThread creates it before
  // the thread.
  lockMutex(saveThreadMutex);
  SConsoleFileInfo info;
  std::memset(&info, 0, sizeof info);
  snprintf(info.m_szFileName, sizeof info.m_szFileName, "%s", getSaveGameFileName());
  info.m_nSize = SSaveFile::kStoredSize;
  SConsoleFileIcon icon;
  std::memset(icon.m_abData, 0, sizeof icon.m_abData);
  // Writes from the snapshot and not from gSaveFile, which the game may change in the meantime.
  int result = createStorageDeviceFileBegin(0, info, icon, s_abSaveImage);
  while (result == 0 && storageDeviceFileProcess(nullptr) == 0) {
  }
  icon.freeMemory();
  if (result < 0)
    OSReport("CSaveGame::processSave: Save failed. %s\n",
             getStorageDeviceErrorMessageString(result, saveGameManager.nGetBannerAndSaveFileBytes()));
  // Stored before the counter drops: whoever sees saveInProgress at 0 may read the result at once.
  s_nSaveThreadResult.store(result);
  saveInProgress.fetch_sub(1);
  unlockMutex(saveThreadMutex);
  return result < 0 ? 0 : 1;
}

// The Wii save system ------------------------------------------------------------------------------

CSaveGame_Wii::CSaveGame_Wii() : m_nNANDError(0), m_pDialog(nullptr), m_nDialogResult(0) {
  // The machine was created by the base constructor, before this object was complete, so its owner
  // is set here.
  m_pStateMachine->m_pOwner = this;
}

CSaveGame_Wii::~CSaveGame_Wii() {}

void CSaveGame_Wii::init() {
  // A new game's dialog system hands out its boxes anew: one kept from before is not ours.
  m_pDialog = nullptr;
  m_nDialogResult = 0;
  vSetUpMachine();
  if (m_pStateMachine != nullptr) m_pStateMachine->s(S_START);
}

void CSaveGame_Wii::kill() {
  // The thread is waited for first, so that no save is still running when the images are unloaded.
  waitForSaveThread();
  unloadWiiSaveImages();
}

void CSaveGame_Wii::process(float dt) {
  vSetUpMachine();
  if (m_pStateMachine != nullptr) m_pStateMachine->vUpdate(dt);
}

void CSaveGame_Wii::setupDebugTweaks() {
  // The flag is picked up by vProcessState, and only while the machine is idle with saving
  // enabled.
  gGVars->insertBool("Save Game Debug", "Create corrupt save", &sGVar_bDebugSave_CreateCorruptSave);
}

int CSaveGame_Wii::nGetBannerAndSaveFileBytes() const {
  SConsoleFileIcon icon;
  std::memset(icon.m_abData, 0, sizeof icon.m_abData);
  // Both files together, since the free-space check and the messages speak of everything the game
  // needs.
  return getStorageDeviceFileSize(0, SSaveFile::kStoredSize, icon) + getStorageDeviceFileSize(0, kBannerFileSize, icon);
}

// Only notes the answer; vProcessState acts on it later. 0 means no answer yet, so each dialog
// option needs a value other than 0.
void CSaveGame_Wii::saveDialogCallBack(int value) { saveGameManager.m_nDialogResult = value; }

int CSaveGame_Wii::eEventForNANDError(int code) {
  // The flash layer's results count as success from 0 up.
  if (code >= 0) return E_DONE;
  switch (code) {
    case kNANDErrorEccCrit:
      return E_NAND_ECC_CRIT;
    case kNANDErrorMaxBlocks:
      return E_NAND_MAXBLOCKS;
    case kNANDErrorMaxFiles:
      return E_NAND_MAXFILES;
    case kNANDErrorAuthentication:
      return E_NAND_AUTHENTICATION;
    default:
      // -1 tells vHandleNANDError that the machine has no screen for the code.
      return -1;
  }
}

// Takes the given code, or with bUseGiven false the flash layer's last one, and posts the matching
// event. The event can change the machine's state before this returns, which is why callers test
// m_eCurrentState again before going on.
void CSaveGame_Wii::vHandleNANDError(bool bUseGiven, int code) {
  m_nNANDError = bUseGiven ? code : nGetLastNANDErrorCode();
  const int event = eEventForNANDError(m_nNANDError);
  if (event >= 0 && m_pStateMachine->bProcessEvent(static_cast<EEvent>(event))) return;
  OSReport("CSaveGame_Wii::vHandleNANDError() Failed to process event(%d) from state (%d) Nand Error %d\n", event,
           static_cast<int>(m_pStateMachine->m_eCurrentState), m_nNANDError);
  // A storage failure the machine has no screen for is still the player's to know.
  if (event < 0) vShowStorageMessage(m_nNANDError);
}

// False when there is no device, saving is disabled, a save is already running or the thread
// cannot be created. The caller then has to move the machine on itself, as no thread result will
// come.
bool CSaveGame_Wii::bStartSaveThread(String&) {
  pollStorageDevices(false);
  if (gStorageDeviceCount <= 0 || !m_bSaveEnabled) return false;
  if (saveInProgress.load() != 0) {
    OSReport("bStartSaveThread()::  Save already in progress!\n");
    return false;
  }
  // Raised before the thread is created; otherwise vProcessState could see 0 and take the save for
  // finished before it began.
  saveInProgress.fetch_add(1);
  // The thread writes this snapshot: the image may change while it runs.
  gSaveFile.vWriteStored(s_abSaveImage);
  s_nSaveThreadResult.store(0);
  SCreateThreadInfo info;
  info.setDefaults();
  info.m_poFunction = processSave;
  info.m_poArgument = nullptr;
  info.m_nStackSize = kSaveThreadStackSize;
  info.m_ePriority = kThreadPriorityNormal;
  snprintf(info.m_szName, sizeof info.m_szName, "saveGameThread%c", "0123456789ABCDEF"[s_nSaveThreadNameIndex]);
  // Cycles through 16 name endings: after 15, (15 + 1) & 15 is 0 again.
  s_nSaveThreadNameIndex = (s_nSaveThreadNameIndex + 1) & 15;
  if (saveThreadMutex == nullptr) saveThreadMutex = createMutex();
  saveThread = createThread(info);
  if (saveThread == nullptr) {
    // No thread will lower the counter in this case; left up, it would block all later saves and
    // make waitForSaveThread wait for good.
    saveInProgress.fetch_sub(1);
    return false;
  }
  return true;
}

bool CSaveGame_Wii::bBlockingLoad(String& error) {
  pollStorageDevices(false);
  // Returns false without setting the error text.
  if (gStorageDeviceCount <= 0 || !m_bSaveEnabled) return false;
  std::memset(s_abLoadImage, 0, sizeof s_abLoadImage);
  // 0 means still working, a negative value is an error and a positive one means done. gSaveFile
  // is not touched until the whole file has been read.
  int result = loadStorageDeviceFileBegin(0, getSaveGameFileName(), s_abLoadImage, 0, SSaveFile::kStoredSize);
  while (result == 0) result = storageDeviceFileProcess(nullptr);
  if (result < 0) {
    char text[512];
    snprintf(text, sizeof text, "%s %s", lookUpMessage("Load failed."),
             getStorageDeviceErrorMessageString(result, nGetBannerAndSaveFileBytes()));
    error = text;
    return false;
  }
  gSaveFile.vReadStored(s_abLoadImage);
  // A slot that fails its checks is marked and shown empty; the good slots still load.
  for (int i = 0; i < SSaveFile::kSlotCount; ++i) {
    SSlot& slot = gSaveFile.m_aoSlots[i];
    const bool bGood = slot.bCheck();
    // Replaces the flag that came from the file. A slot that was written as damaged stays so,
    // because its inverted check makes bCheck fail.
    slot.m_bDamaged = bGood ? 0 : 1;
    if (!bGood) OSReport("CSaveGame::bBlockingLoad - slot %d is damaged (%d)\n", i, kSaveFileDamagedSlot);
  }
  return true;
}

void CSaveGame_Wii::vTellOfDamagedSlots() {
  // A storage failure already on screen says more than this.
  if (m_pDialog != nullptr) return;
  // One message is shown, however many slots are damaged.
  for (const SSlot& slot : gSaveFile.m_aoSlots) {
    if (slot.m_bDamaged == 0) continue;
    vShowStorageMessage(kSaveFileDamagedSlot);
    return;
  }
}

void CSaveGame_Wii::waitForSaveThread() {
  while (saveInProgress.load() != 0) sleepThread(0.001);
  // The counter reaches 0 shortly before the thread function returns, so the join waits for its
  // real end. Clearing the pointer keeps a thread from being joined twice.
  if (saveThread != nullptr) {
    OSJoinThread(saveThread, nullptr);
    saveThread = nullptr;
  }
}

// States -------------------------------------------------------------------------------------------

void CSaveGame_Wii::setupStateStart() {
  loadWiiSaveImages();
  DynamicString error;
  // With a save file present, the banner is seen to first and then the file is loaded. Without
  // one, a file of default slots is written, provided there is room.
  if (doesStorageDeviceFileExist(getSaveGameFileName())) {
    if (createBannerFile(true)) {
      if (!bBlockingLoad(error)) {
        OSReport("%s\n", static_cast<const char*>(error));
        // Any load failure is reported under this code, which in S_START leads to S_DEVICECORRUPT
        // and its offer to delete.
        vHandleNANDError(true, kNANDErrorAuthentication);
      } else {
        vHandleNANDError(false, 0);
        // Comes after the storage result, so that a dialog opened for that result is not replaced.
        vTellOfDamagedSlots();
      }
    } else {
      vHandleNANDError(false, 0);
    }
  } else {
    // Counts the banner as well as the save file, hence room for two files.
    const int blocks = bytes2FSBlocks(nGetBannerAndSaveFileBytes());
    if (bCanCreateFileInBlocks(blocks, 2)) {
      bool bWrite = true;
      if (doesStorageDeviceFileExist(kBannerFileName)) bWrite = createBannerFile(true);
      // The three default slots are written, with the banner when it is missing.
      if (bWrite && bStartSaveThread(error)) waitForSaveThread();
    }
    vHandleNANDError(false, 0);
  }
  if (m_pDialog != nullptr) m_pDialog->setActivateDelayTime(kSaveDialogActivateDelay);
}

void CSaveGame_Wii::setupStateSave() {
  // Must come before the thread starts, since the thread's snapshot is taken from the image.
  updateSaveFileWithTempSlot();
  // Space is checked only for a file that does not exist yet.
  if (!doesStorageDeviceFileExist(getSaveGameFileName()) &&
      !bCanCreateFileInBlocks(bytes2FSBlocks(nGetBannerAndSaveFileBytes()), 2))
    vHandleNANDError(false, 0);
  // The error handling above may have moved the machine to one of its dialog states, and then no
  // save may start.
  if (m_pStateMachine->m_eCurrentState != S_SAVE) return;
  DynamicString error;
  if (!bStartSaveThread(error)) {
    // No thread means no result to wait for, so the machine is sent back to idle here.
    m_pStateMachine->bProcessEvent(E_DONE);
    return;
  }
  vLogSave();
}

void CSaveGame_Wii::vLogSave() const {
  if (m_bOptionsOnly) {
    gOutStreamDebug.printf("Saving the options to save slot %d\n", m_nActiveSlot);
    return;
  }
  const SSlot& slot = gActiveSlot;
  gOutStreamDebug.printf("Saving save slot %d in level %s, %s\n", m_nActiveSlot,
                         CPersistentData::szGetLevel(slot.m_oPersistentData.m_eCurrentLevel),
                         slot.m_bHasState ? "with its checkpoint" : "without a checkpoint");
}

void CSaveGame_Wii::setupStateLoad() {
  DynamicString error;
  if (!bBlockingLoad(error)) vHandleNANDError(true, kNANDErrorAuthentication);
  else vTellOfDamagedSlots();
  // Posted only while still in S_LOAD, so that a state entered in the meantime is left alone.
  if (m_pStateMachine->m_eCurrentState == S_LOAD) m_pStateMachine->bProcessEvent(E_DONE);
}

// Reached from S_DEVICECORRUPT when the player chooses to delete. All slots and the working slot
// are emptied, then E_SAVE writes the empty file; a working slot left as it was would be copied
// back into slot 0 by that save.
void CSaveGame_Wii::setupStateDelete() {
  for (SSlot& slot : gSaveFile.m_aoSlots) slot.reset(true);
  m_nActiveSlot = 0;
  gActiveSlot.reset(true);
  m_bOptionsOnly = false;
  m_pStateMachine->bProcessEvent(E_SAVE);
}

void CSaveGame_Wii::setupStateDisabled() {
  // From now on bStartSaveThread and bBlockingLoad refuse to work. The working slot is not
  // cleared, so the current game can go on without saving.
  m_bSaveEnabled = false;
  for (SSlot& slot : gSaveFile.m_aoSlots) slot.reset(true);
}

void CSaveGame_Wii::setupStateCreateCorruptSave() {
  m_bOptionsOnly = false;
  DynamicString error;
  saveStateToSlot(&gActiveSlot, error, true);
  updateSaveFileWithTempSlot();
  if (!bStartSaveThread(error)) m_pStateMachine->bProcessEvent(E_DONE);
}

// The setup steps may post events themselves, so the machine can already be in another state when
// a step returns.
void CSaveGame_Wii::vSetupState() {
  switch (m_pStateMachine->m_eCurrentState) {
    case S_START:
      setupStateStart();
      break;
    case S_IDLE_SAVE_ENABLED:
      m_bSaveEnabled = true;
      if (m_bSavePending) {
        // Lowered before the event: a save that cannot start comes back to idle through E_DONE,
        // and a flag still up could post it again and again.
        m_bSavePending = false;
        m_pStateMachine->bProcessEvent(E_SAVE);
      }
      break;
    case S_IDLE_SAVE_DISABLED:
      // With saving disabled, a waiting request is dropped and not kept for later.
      m_bSavePending = false;
      setupStateDisabled();
      break;
    case S_SAVE:
      setupStateSave();
      break;
    case S_LOAD:
      setupStateLoad();
      break;
    case S_DELETE:
      setupStateDelete();
      break;
    case S_FULLDEVICE:
      vShowFullDeviceDialog();
      break;
    case S_TOOMANYFILES:
      // The last argument is the answer value and has to agree with vProcessState: 1 leads to data
      // management here, and 4 to deletion for S_DEVICECORRUPT.
      vShowDialog(lookUpMessage("NAND_03"), "NAND_02_Return", 1);
      break;
    case S_DEVICECORRUPT:
      vShowDialog(lookUpMessage("NAND_07"), "NAND_07_Delete", 4);
      break;
    case S_DATA_MANAGEMENT:
      // Setting black takes effect only after the flush and the next retrace, so the picture is
      // dark before the program is left for the data manager.
      VISetBlack(1);
      VIFlush();
      VIWaitForRetrace();
      OSReturnToDataManager();
      break;
    case S_CREATECORRUPTSAVE:
      setupStateCreateCorruptSave();
      break;
    default:
      break;
  }
}

// A caller passes -1 for a choice its screen does not offer, as no option uses that value. 2
// stands for playing on without saving on all three screens.
void CSaveGame_Wii::vProcessDialogState(const char* state, int dataManagementValue, int deleteValue) {
  const int result = m_nDialogResult;
  if (result == 0) return;
  // Cleared before the event is posted, so that one answer is acted on once.
  m_nDialogResult = 0;
  if (result == dataManagementValue) m_pStateMachine->bProcessEvent(E_DATA_MANAGEMENT);
  else if (result == deleteValue) m_pStateMachine->bProcessEvent(E_DELETE);
  else if (result == 2) m_pStateMachine->bProcessEvent(E_DISABLE_SAVE);
  else OSReport("CSaveGame_Wii::%s() Unexpected dialog return code %d\n", state, result);
}

void CSaveGame_Wii::vProcessState(float) {
  switch (m_pStateMachine->m_eCurrentState) {
    case S_START:
      // Moves the machine on when setupStateStart left it in S_START, for example after a storage
      // code that has no event.
      if (saveInProgress.load() <= 0) m_pStateMachine->bProcessEvent(E_DONE);
      break;
    case S_IDLE_SAVE_ENABLED:
      // A storage message shown from idle goes once the player has read it.
      if (m_pDialog != nullptr && m_nDialogResult != 0) vCloseDialog();
      if (sGVar_bDebugSave_CreateCorruptSave) {
        // Lowered at once, so each setting of the tweak causes at most one such save, and none is
        // kept for later while a save is running.
        sGVar_bDebugSave_CreateCorruptSave = false;
        if (saveInProgress.load() == 0) m_pStateMachine->bProcessEvent(E_CREATE_CORRUPT_SAVE);
      }
      break;
    case S_SAVE:
    case S_CREATECORRUPTSAVE:
      // Checked again on later updates while the thread runs, so the game is not held up by the
      // write.
      if (saveInProgress.load() != 0) break;
      waitForSaveThread();
      {
        // A failed write is never taken for success: the thread's own result speaks when
        // the flash layer's last code does not.
        int code = nGetLastNANDErrorCode();
        const int threadResult = s_nSaveThreadResult.load();
        // If the thread reports no space while the last code is 0, the code becomes
        // kNANDErrorMaxBlocks and the machine goes to S_FULLDEVICE.
        if (threadResult < 0 && code >= 0) code = nandErrorForSaveResult(threadResult);
        s_nSaveThreadResult.store(0);
        vHandleNANDError(true, code);
      }
      // Still in S_SAVE means that the code had no event, such as an error shown as a plain
      // message; without this the machine would stay here.
      if (m_pStateMachine->m_eCurrentState == S_SAVE) m_pStateMachine->bProcessEvent(E_DONE);
      break;
    case S_FULLDEVICE:
      vProcessDialogState("processStateFullDevice", 1, -1);
      break;
    case S_TOOMANYFILES:
      vProcessDialogState("processStateTooManyFiles", 1, -1);
      break;
    case S_DEVICECORRUPT:
      vProcessDialogState("processStateDeviceCorrupt", -1, 4);
      break;
    default:
      break;
  }
}

void CSaveGame_Wii::vExitState() {
  // Only the states that open a dialog on entry close it on exit; a message shown from idle is
  // closed by vProcessState or replaced by the next dialog.
  switch (m_pStateMachine->m_eCurrentState) {
    case S_FULLDEVICE:
    case S_TOOMANYFILES:
    case S_DEVICECORRUPT:
      vCloseDialog();
      break;
    default:
      break;
  }
}

// Dialogs ------------------------------------------------------------------------------------------

void CSaveGame_Wii::vShowDialog(const char* body, const char* option, int value) {
  // Drops an answer to the previous dialog, which would otherwise be taken for one to this.
  m_nDialogResult = 0;
  // A box already held is reused, so only one storage dialog exists at a time.
  if (m_pDialog != nullptr) {
    m_pDialog->reset();
    m_pDialog->setTitle("");
    m_pDialog->setPriority(1);
    m_pDialog->setBody(body);
    m_pDialog->m_pOwner = this;
  } else {
    m_pDialog = gDialogSystem.pCreateDialogBox("", body, 1, this);
  }
  // The dialog system may hand out no box, and then nothing is shown.
  if (m_pDialog != nullptr) m_pDialog->addDialogOption(lookUpMessage(option), saveDialogCallBack, value);
}

void CSaveGame_Wii::vShowStorageMessage(int code) {
  // The value 1 only has to differ from 0 here: in idle, any answer closes the message.
  vShowDialog(getStorageDeviceErrorMessageString(code, nGetBannerAndSaveFileBytes()), "NAND_02_Return", 1);
}

void CSaveGame_Wii::vShowFullDeviceDialog() {
  const int blocks = bytes2UserBlocks(nGetBannerAndSaveFileBytes());
  // Looked-up texts are substituted, never used as formats.
  char blockText[128];
  // A single block has a text of its own; the plural text carries a "%d" for the number.
  if (blocks == 1) {
    snprintf(blockText, sizeof blockText, "%s", lookUpMessage("NAND_02_Block"));
  } else {
    const char* format = lookUpMessage("NAND_02_Blocks");
    // The two characters of the marker are replaced by hand: "%d blocks" with 12 becomes "12
    // blocks". A text without the marker is used as it stands.
    const char* marker = std::strstr(format, "%d");
    if (marker != nullptr)
      snprintf(blockText, sizeof blockText, "%.*s%d%s", static_cast<int>(marker - format), format, blocks, marker + 2);
    else
      snprintf(blockText, sizeof blockText, "%s", format);
  }
  const char* body = lookUpMessage("NAND_02");
  // The same replacement, now putting the block text into the message body.
  const char* marker = std::strstr(body, "%s");
  char text[256];
  if (marker != nullptr)
    snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(marker - body), body, blockText, marker + 2);
  else
    snprintf(text, sizeof text, "%s", body);
  vShowDialog(text, "NAND_02_Return", 1);
}

// The pointer is dropped after closing, so the next vShowDialog asks the dialog system for a new
// box. Calling this with no dialog open is allowed.
void CSaveGame_Wii::vCloseDialog() {
  if (m_pDialog != nullptr) m_pDialog->close();
  m_pDialog = nullptr;
  m_nDialogResult = 0;
}

// The machine's tables ------------------------------------------------------------------------------

namespace {

// The last four numbers are states, events, runs and actions. As an example of the runs, E_DONE
// covers the 22 states with lengths 1, 3, 3, 13 and 2. The twelve events give 55 runs and the
// closing one makes 56. Moving a state in the list or adding one to an event can change that
// total, and a total that does not match is fatal when the table is first built.
const SSM_TableSource kSaveSystemSource = {
    "SM_SaveSystem_Wii",
    "S_START S_END S_IDLE_SAVE_DISABLED S_IDLE_SAVE_ENABLED S_SAVE S_LOAD S_DELETE S_DEVICECHANGED S_NODEVICE "
    "S_FULLDEVICE S_INVALIDDEVICE S_UNFORMATTEDDEVICE S_DEVICENOTREADY S_DEVICECORRUPT S_DEVICEDAMAGED "
    "S_DEVICEINCOMPATIBLE S_TOOMANYFILES S_INSSPACE S_INSINODES S_DATA_MANAGEMENT S_TESTCERTMESSAGES "
    "S_CREATECORRUPTSAVE",
    "0 to S_TESTCERTMESSAGES; 1 to S_IDLE_SAVE_ENABLED; 2 to S_SAVE; 3 to S_LOAD; 4 to S_DELETE; 5 to "
    "S_IDLE_SAVE_DISABLED; 6 to S_DATA_MANAGEMENT; 7 to S_FULLDEVICE; 8 to S_TOOMANYFILES; 9 to S_DEVICECORRUPT; 10 "
    "to S_CREATECORRUPTSAVE",
    "E_TEST_CERT: S_IDLE_SAVE_DISABLED, S_IDLE_SAVE_ENABLED 0\n"
    "E_DONE: S_START, S_SAVE, S_LOAD, S_DELETE, S_TESTCERTMESSAGES, S_CREATECORRUPTSAVE 1\n"
    "E_SAVE: S_IDLE_SAVE_ENABLED, S_DELETE 2\n"
    "E_LOAD: S_IDLE_SAVE_ENABLED 3\n"
    "E_DELETE: S_DEVICECORRUPT 4\n"
    "E_DISABLE_SAVE: S_FULLDEVICE, S_DEVICECORRUPT, S_TOOMANYFILES 5\n"
    "E_DATA_MANAGEMENT: S_FULLDEVICE, S_TOOMANYFILES 6\n"
    "E_NAND_MAXBLOCKS: S_START, S_SAVE, S_CREATECORRUPTSAVE 7\n"
    "E_NAND_MAXFILES: S_START, S_SAVE, S_CREATECORRUPTSAVE 8\n"
    "E_NAND_ECC_CRIT: S_START, S_SAVE, S_CREATECORRUPTSAVE 9\n"
    "E_NAND_AUTHENTICATION: S_START, S_SAVE, S_CREATECORRUPTSAVE 9\n"
    "E_CREATE_CORRUPT_SAVE: S_START, S_IDLE_SAVE_DISABLED, S_IDLE_SAVE_ENABLED 10\n",
    22, 12, 56, 11};

}  // namespace

const SSM_TableSource& SM_SaveSystem_Wii::source() { return kSaveSystemSource; }

const SSM_Table& SM_SaveSystem_Wii::tables() {
  // Built on the first call and kept for the life of the program, so the machine can hold pointers
  // into it.
  static const SSM_Table built = SM_MakeTable(source());
  return built;
}
