/*
 * Starts and ends the sound kit and gives the game its way to banks, volumes, music, ambience and
 * movie audio. init sets up the heap that feeds the kit's allocation hooks, starts the kit's parts
 * in order, loads the two base banks and registers the fixed game objects; kill undoes this from
 * the top down. In between, process runs once a frame: it delivers the kit's reports, moves the
 * actors' game objects and renders. Bank loads from a file wait for a callback, while loads from a
 * stream keep the bank's memory in its slot until it is unloaded.
 */
#include "platform/sound/SoundEngine.h"

#include "platform/sound/SoundGlobals.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/RemoteHeap.h"
#include "core/math/Matrix.h"
#include "entity/ActorBase.h"
#include "io/InStream.h"
#include "io/Path.h"
#include "kits/sound/AkMemoryMgr.h"
#include "kits/sound/AkSoundEngine.h"
#include "kits/sound/AkStreamMgr.h"
#include "platform/FatalScreen.h"
#include "platform/Thread.h"
#include "platform/sound/FileLocationResolver.h"
#include "platform/sound/IOHookBlocking.h"
#include "platform/sound/IOHookDeferred.h"
#include "platform/sound/TheoraSourcePlugin.h"
#include "sdk/sc/SC.h"

#include <cstdio>
#include <cstring>

namespace {

// Both pairs of allocation hooks draw on this one heap. The memory and pool sizes below add up to
// 6344704 bytes, which leaves 57344 of it for everything else, so raising one of them may call for
// a larger heap.
const int kWwiseHeapSize = 6402048;
const int kWwiseHeapAlignment = 32;
const int kWwiseHeapMaxBlocks = 256;
const uint32_t kStreamMemorySize = 65536;
// 4194304 bytes in blocks of 16384 make 256 blocks. Banks loaded by file name and banks read from
// a stream share this pool.
const uint32_t kBankPoolSize = 4194304;
const uint32_t kBankPoolBlockSize = 16384;
const uint32_t kBankPoolAlignment = 32;
const uint32_t kDeviceIOMemorySize = 524288;
// The same as kMaxWwiseReadBufferSize: a transfer of this size takes the deferred hook one full
// disc step when it starts on a 32-byte unit, and two when it does not.
const uint32_t kDeviceGranularity = 32768;
const uint32_t kThreadStackSize = 16384;
const uint32_t kDefaultPoolSize = 1048576;
const uint32_t kLowerEnginePoolSize = 512000;
const float kLowerEnginePoolRatio = 0.9f;

}  // namespace

// Built in this order by static initialisation; the engine is down until init.
CRemoteHeap wwiseHeap;
void* wwiseHeapPtr = nullptr;
CFileLocationResolver wwiseFileResolver;
CIOHookBlocking wwiseIOHookBlocking;
CIOHookDeferred wwiseIOHookDeferred;
namespace {
CSoundEngine _gSound;
AkMemPoolId gBankMemoryPoolId = AK_INVALID_POOL_ID;
bool bAmPaused = false;
}  // namespace
// Set before init has run, so a non-null gSound does not tell that the kit is up; m_bInitialized
// does.
CSoundEngine* gSound = &_gSound;
CSoundEngineBase* gSoundBase = &_gSound;
void* streamingMutex = nullptr;
const char* const DEBUG_CHANNEL_SOUND = "SOUND";

// Indexed by channel number in setChannelVolume, so the rows must stay in channel order.
const SVolumeControl kVolumeControlEnum[5] = {
    {"Effects_Volume", 0}, {"Dialog_Volume", 1}, {"Music_Volume", 2}, {"Ambience_Volume", 3}, {"FMV_Volume", 4},
};
const char* const kWWiseInitBankFilename = "Init.bnk";
const char* const kWWiseProjectBankFilename = "Global.bnk";

namespace AK {

// The kit's memory comes from wwiseHeap, so init must set the heap up before startKit, and kill
// must end the kit before it takes the heap down.
void* AllocHook(unsigned long size) {
  unsigned long address = wwiseHeap.allocMemory(static_cast<int>(size));
  if (!address) GTFO("Wwise: Mem1 Heap Unable To Allocate %d bytes!\n", static_cast<int>(size));
  return reinterpret_cast<void*>(address);
}

// Draws on the same heap as AllocHook; only the message differs.
void* AllocMEM2Hook(unsigned long size) {
  unsigned long address = wwiseHeap.allocMemory(static_cast<int>(size));
  if (!address) GTFO("Wwise: Mem2Heap Unable To Allocate %d bytes!\n", static_cast<int>(size));
  return reinterpret_cast<void*>(address);
}

void FreeHook(void* block) { wwiseHeap.freeMemory(reinterpret_cast<unsigned long>(block)); }
void FreeMEM2Hook(void* block) { wwiseHeap.freeMemory(reinterpret_cast<unsigned long>(block)); }

}  // namespace AK

// Only sets the engine's own state, as it runs during static initialisation; the kit is started
// later by init.
CSoundEngine::CSoundEngine()
    : m_bBankLoadDone(false), m_eBankLoadResult(AK_Fail), m_bInitialized(false),
      m_nStreamingDeviceId(AK_INVALID_DEVICE_ID), m_nChannelCount(kChannelCount),
      m_nRoundRobin(kFirstRoundRobinObject), m_nForcedGameObject(kNoObject), m_bMute(false), m_poNoticeMutex(nullptr),
      m_nNoticeHead(0), m_nNoticeCount(0), m_nDroppedNotices(0) {
  memset(m_aBankSlots, 0, sizeof(m_aBankSlots));
  for (CTheoraVoice& voice : m_aTheoraVoices) voice.reset();
  memset(m_apoEnvironments, 0, sizeof(m_apoEnvironments));
  memset(m_aActorObjects, 0, sizeof(m_aActorObjects));
  memset(m_aNonActorObjects, 0, sizeof(m_aNonActorObjects));
  m_szMusicName[0] = 0;
  m_szAmbienceName[0] = 0;
  memset(m_aNotices, 0, sizeof(m_aNotices));
  memset(m_aNotifiedInstances, 0, sizeof(m_aNotifiedInstances));
}

CSoundEngine::~CSoundEngine() {
  // release forgets a sound without a call to the kit, which may have ended by now.
  m_oMusic.release();
  m_oMusicInstance.release();
  m_oAmbience.release();
  m_oAmbienceInstance.release();
}

// Steps 3 to 11 of start-up; false (with the warning) at the first that fails.
bool CSoundEngine::startKit() {
  // Made once and kept through kill, so a later start finds both mutexes again.
  if (!streamingMutex) streamingMutex = createMutex();
  if (!m_poNoticeMutex) m_poNoticeMutex = createMutex();
  // The memory manager comes first, because the streaming manager and the pools created below take
  // their memory through it.
  AK::MemoryMgr::AkInitSettings oMemSettings = {10};
  if (AK::MemoryMgr::Init(&oMemSettings) != AK_Success) {
    REDTEXT(DEBUG_CHANNEL_SOUND, "Could not create the Wwise memory manager");
    return false;
  }
  AK::StreamMgr::AkStreamMgrSettings oStreamSettings;
  AK::StreamMgr::GetDefaultSettings(oStreamSettings);
  oStreamSettings.uMemorySize = kStreamMemorySize;
  if (!AK::StreamMgr::Create(oStreamSettings)) {
    REDTEXT(DEBUG_CHANNEL_SOUND, "Could not create the Wwise streaming manager");
    return false;
  }
  // An id that is still valid is used again; kill sets it back to invalid after destroying the
  // pool.
  if (gBankMemoryPoolId == AK_INVALID_POOL_ID) {
    gBankMemoryPoolId = AK::MemoryMgr::CreatePool(nullptr, kBankPoolSize, kBankPoolBlockSize,
                                                  AK::MemoryMgr::kPoolAttributeMem2, kBankPoolAlignment);
    if (gBankMemoryPoolId == AK_INVALID_POOL_ID) {
      REDTEXT(DEBUG_CHANNEL_SOUND, "Could not create the bank memory pool");
      return false;
    }
    AK::MemoryMgr::SetPoolName(gBankMemoryPoolId, "Bank");
  }
  AK::StreamMgr::SetFileLocationResolver(&wwiseFileResolver);
  AK::StreamMgr::AkDeviceSettings oDevice;
  // The defaults fill the whole structure, so they must come before the fields that are set to our
  // own values.
  AK::StreamMgr::GetDefaultDeviceSettings(oDevice);
  oDevice.uIOMemorySize = kDeviceIOMemorySize;
  oDevice.uGranularity = kDeviceGranularity;
  // The scheduler type has to match the hook given to CreateDevice: the deferred one answers
  // through a callback, which a blocking scheduler does not use.
  oDevice.uSchedulerTypeFlags = AK::StreamMgr::AK_SCHEDULER_DEFERRED_LINED_UP;
  oDevice.uThreadStackSize = kThreadStackSize;
  m_nStreamingDeviceId = AK::StreamMgr::CreateDevice(oDevice, &wwiseIOHookDeferred);
  if (m_nStreamingDeviceId == AK_INVALID_DEVICE_ID) {
    REDTEXT(DEBUG_CHANNEL_SOUND, "Could not create the Wwise streaming device");
    return false;
  }
  AK::SoundEngine::AkInitSettings oInit;
  AK::SoundEngine::AkPlatformInitSettings oPlatform;
  AK::SoundEngine::GetDefaultInitSettings(oInit);
  AK::SoundEngine::GetDefaultPlatformInitSettings(oPlatform);
  oInit.uDefaultPoolSize = kDefaultPoolSize;
  oInit.uDebugPoolSize = 0;
  oInit.uDebugQueuePoolSize = 0;
  oPlatform.uLEngineThreadStackSize = kThreadStackSize;
  oPlatform.uBankManagerThreadStackSize = kThreadStackSize;
  oPlatform.uLEngineDefaultPoolSize = kLowerEnginePoolSize;
  oPlatform.fLEngineDefaultPoolRatioThreshold = kLowerEnginePoolRatio;
  oPlatform.uDebugThreadStackSize = 0;
  // Mono is played through the stereo output. A mode that is none of the three keeps the output
  // chosen by the platform defaults.
  uint8_t nSoundMode = SCGetSoundMode();
  if (nSoundMode == SC_SOUND_MODE_MONO || nSoundMode == SC_SOUND_MODE_STEREO) {
    oPlatform.eOutputMode = AK::SoundEngine::AK_OutputStereo;
  } else if (nSoundMode == SC_SOUND_MODE_SURROUND) {
    oPlatform.eOutputMode = AK::SoundEngine::AK_OutputSurround;
  }
  if (AK::SoundEngine::Init(&oInit, &oPlatform) != AK_Success) {
    REDTEXT(DEBUG_CHANNEL_SOUND, "Could not initialize the Wwise sound engine");
    return false;
  }
  AK::MusicEngine::AkMusicSettings oMusic;
  AK::MusicEngine::GetDefaultInitSettings(oMusic);
  if (AK::MusicEngine::Init(&oMusic) != AK_Success) {
    REDTEXT(DEBUG_CHANNEL_SOUND, "Could not initialize the Wwise music engine");
    return false;
  }
  // Registered last, since the sound engine must be initialised to take a plug-in. A refusal makes
  // the whole start fail, though without a message of its own.
  return AK::SoundEngine::RegisterPlugin(AkPluginTypeSource, 1, 1, CTheoraSourcePlugin::CreatePlugin,
                                         CTheoraSourcePluginParams::CreatePluginParams) == AK_Success;
}

// Has to run after every start of the kit, because kill unregisters all game objects. The round
// robin ids go from kFirstRoundRobinObject up to, but not including, kRoundRobinEnd.
void CSoundEngine::registerFixedGameObjects() {
  AK::SoundEngine::RegisterGameObj(kGlobalObject, "Global ID");
  AK::SoundEngine::RegisterGameObj(kVideoObject, "Video Playback");
  AK::SoundEngine::RegisterGameObj(kMusicObject, "Music Object");
  AK::SoundEngine::RegisterGameObj(kAmbienceObject, "Ambient Object");
  for (uint32_t id = kFirstRoundRobinObject; id < kRoundRobinEnd; ++id) {
    // The text takes 16 characters and an int at most 11, so 32 always hold the name and its
    // terminator.
    char szName[32];
    snprintf(szName, sizeof(szName), "Round Robin ID #%d", static_cast<int>(id));
    AK::SoundEngine::RegisterGameObj(id, szName);
  }
}

bool CSoundEngine::init(const char* config, bool flag) {
  // A second call changes nothing and answers true, whatever its arguments.
  if (m_bInitialized) return true;
  // The heap outlives a failed startKit, so another try does not allocate it again.
  if (!wwiseHeapPtr) {
    wwiseHeapPtr = ourMemAlign2(kWwiseHeapAlignment, kWwiseHeapSize);
    if (!wwiseHeapPtr) GTFO("[CSoundEngine::init] Unable to allocate Wwise heap.");
    wwiseHeap.init(reinterpret_cast<unsigned long>(wwiseHeapPtr), kWwiseHeapSize, kWwiseHeapAlignment,
                   kWwiseHeapMaxBlocks);
  }
  if (!startKit()) return false;
  // The kit has been started by now and its audio thread pulls from these voices, so they are
  // reset under the mutex.
  if (lockMutex(streamingMutex)) {
    for (CTheoraVoice& voice : m_aTheoraVoices) voice.reset();
    unlockMutex(streamingMutex);
  }
  // kill clears the kit's banks but not these slots. With old names left in them, loadBank would
  // take both base banks for loaded and answer true without loading anything.
  memset(m_aBankSlots, 0, sizeof(m_aBankSlots));
  // The project's bank needs the init bank's settings: without them it is skipped, and
  // the sound goes without a word unless that is said too.
  if (loadBank(kWWiseInitBankFilename)) {
    loadBank(kWWiseProjectBankFilename);
  } else {
    REDTEXT(DEBUG_CHANNEL_SOUND, "CSoundEngine::init() %s is skipped: it needs %s, which did not load\n",
            kWWiseProjectBankFilename, kWWiseInitBankFilename);
  }
  registerFixedGameObjects();
  // Set last, so that stop does not reach the kit before start-up is complete. A base bank that
  // failed to load does not make init fail.
  m_bInitialized = true;
  return true;
}

// Ends things in the reverse order of their start: sounds and game objects, banks, music engine,
// sound engine, streaming, the bank pool, and the memory manager. Each step still needs the ones
// after it, so the order must be kept.
void CSoundEngine::kill() {
  stopAllInstances(nullptr, true);
  AK::SoundEngine::UnregisterAllGameObj();
  // The table and its index are cleared together; an index left behind would point at slots that
  // no longer hold their keys.
  memset(m_aActorObjects, 0, sizeof(m_aActorObjects));
  m_oActorObjectIndex.reset();
  AK::SoundEngine::ClearBanks();
  AK::MusicEngine::Term();
  AK::SoundEngine::Term();
  AK::StreamMgr::SetFileLocationResolver(nullptr);
  AK::StreamMgr::DestroyDevice(m_nStreamingDeviceId);
  // The hooks describe the device from this id: a destroyed one must not be reported.
  m_nStreamingDeviceId = AK_INVALID_DEVICE_ID;
  if (AK::IAkStreamMgr* poStreamMgr = AK::StreamMgr::Get()) poStreamMgr->Destroy();
  if (gBankMemoryPoolId != AK_INVALID_POOL_ID) {
    AK::MemoryMgr::DestroyPool(gBankMemoryPoolId);
    gBankMemoryPoolId = AK_INVALID_POOL_ID;
  }
  AK::MemoryMgr::Term();
  // Only now has the kit given back its last block: FreeHook works on this heap, so taking it down
  // earlier would break the kit's own clean-up.
  wwiseHeap.kill();
  ourFree(wwiseHeapPtr);
  wwiseHeapPtr = nullptr;
  // The kit's thread is gone: what it reported can no longer reach anyone.
  if (lockMutex(m_poNoticeMutex)) {
    m_nNoticeCount = 0;
    unlockMutex(m_poNoticeMutex);
  }
  forgetKitState();
  m_bInitialized = false;
}

// What names the kit's objects, banks and sounds of this run, which the kit forgot with its
// end: a later start must not find it.
void CSoundEngine::forgetKitState() {
  memset(m_aNonActorObjects, 0, sizeof(m_aNonActorObjects));
  for (SNotifiedInstance& entry : m_aNotifiedInstances) {
    // The sound ended with the kit; its end report never comes.
    HSoundInstance* poInstance = const_cast<HSoundInstance*>(entry.m_poInstance);
    // An instance may have been assigned another playing id since it was listed; it is then left
    // alone. One that still holds the listed sound is emptied, so game code does not wait for an
    // end that cannot come.
    if (poInstance && poInstance->getPlayingId() == entry.m_nPlayingId) poInstance->setIsPlaying(false);
    entry = SNotifiedInstance();
  }
  releaseScriptHandles();
  // Without this, the first pause after a restart would be taken for a repeated one and post no
  // event.
  bAmPaused = false;
}

void CSoundEngine::removeUnused() {
  releaseScriptHandles();
  AK::SoundEngine::ClearPreparedEvents();
}

void CSoundEngine::stop() {
  // Does nothing before init has finished or after kill, when there is no kit to call.
  if (m_bInitialized) AK::SoundEngine::StopAll(kNoObject);
}

void CSoundEngine::process(float timeStep) {
  // Reports are delivered before the check, so they reach their instances even when the kit is
  // down.
  deliverNotices();
  if (!AK::SoundEngine::IsInitialized()) return;
  // The keys are read as live CActorBase pointers, so an actor must be unregistered before it is
  // destroyed. Setting every position each frame also brings back an object that a positional
  // start had moved elsewhere.
  for (const SGameObjectSlot& slot : m_aActorObjects) {
    if (!slot.m_poKey) continue;
    const CActorBase* poActor = static_cast<const CActorBase*>(slot.m_poKey);
    const CVector& position = poActor->getWorldPosition();
    CVector oDirection = orient2Delta(poActor->getOrientation());
    AkSoundPosition oPosition = {{position.x, position.y, position.z}, {oDirection.x, oDirection.y, oDirection.z}};
    AK::SoundEngine::SetPosition(slot.m_nId, oPosition, kNoObject);
  }
  // Rendering follows the position updates, so that the frame is heard from where the actors are
  // now.
  AK::SoundEngine::RenderAudio();
}

// Banks.

int CSoundEngine::findBankSlot(const char* bankName) const {
  // A slot is in use when its bank id is not 0. The comparison ignores letter case, so
  // "global.bnk" finds "Global.bnk".
  for (int n = 0; n < kMaxBanks; ++n) {
    if (m_aBankSlots[n].m_nBankId != 0 && __qev_stricmp(m_aBankSlots[n].m_szName, bankName) == 0) return n;
  }
  return -1;
}

namespace {

// "<base name>.bnk"; false when it does not fit the buffer.
bool makeBankName(const char* path, char* out, int size) {
  // Only the base name counts: banks of the same name in two directories are one bank to the
  // engine.
  char szBase[kMaxPath];
  splitFilename(path ? path : "", nullptr, nullptr, szBase, nullptr);
  // snprintf returns the length the full name needs without its terminator, so a result equal to
  // the size has already been cut.
  int nLength = snprintf(out, static_cast<size_t>(size), "%s.bnk", szBase);
  return nLength < size;
}

}  // namespace

// The checks both load forms share: the name's length, a bank already loaded, a free
// slot. bDone: answer true at once.
bool CSoundEngine::checkBankSlot(const char* path, const char* bankName, bool& bDone, int& slot) {
  bDone = false;
  // The loads copy the name into the slot with strcpy and rely on this limit.
  if (strlen(bankName) > static_cast<size_t>(kBankNameLength)) {
    REDTEXT(DEBUG_CHANNEL_SOUND,
            "CSoundEngine::loadBank() Unable to load sound bank %s\nThe file path is too long. Max(%d)\n", bankName,
            kBankNameLength);
    return false;
  }
  // Repeated loads are not counted: one unloadBank drops the bank, however often it was loaded.
  // slot is not set in this case, so callers must look at bDone first.
  if (findBankSlot(bankName) >= 0) {
    bDone = true;
    return true;
  }
  // Takes the lowest free slot but does not mark it; it stays free until the caller writes a bank
  // id into it.
  for (slot = 0; slot < kMaxBanks; ++slot) {
    if (m_aBankSlots[slot].m_nBankId == 0) return true;
  }
  REDTEXT(DEBUG_CHANNEL_SOUND, "CSoundEngine::loadBank() Unable to load sound bank %s\nOut of free slots Max(%d)\n",
          path, kMaxBanks);
  return false;
}

// All zeros is the free state: no id, no name, no memory.
void CSoundEngine::emptyBankSlot(int slot) { memset(&m_aBankSlots[slot], 0, sizeof(SSoundBankSlot)); }

bool CSoundEngine::loadBank(const char* path) {
  char szBase[kMaxPath];
  splitFilename(path ? path : "", nullptr, nullptr, szBase, nullptr);
  // A null path is treated as an empty one, and neither names a bank.
  if (!szBase[0]) return false;
  char szBankName[kMaxPath + 8];
  bool bFits = makeBankName(path, szBankName, sizeof(szBankName));
  bool bDone;
  int nSlot;
  if (!bFits || !checkBankSlot(path, szBankName, bDone, nSlot)) return false;
  if (bDone) return true;
  SSoundBankSlot& slot = m_aBankSlots[nSlot];
  strcpy(slot.m_szName, szBankName);
  // The kit places a bank loaded by name in the pool itself, so there is no memory for unloadBank
  // to free.
  slot.m_poMemory = nullptr;
  // Must be cleared before the load starts: the callback may come before LoadBank returns, and
  // clearing the flag afterwards would lose it and leave the loop below waiting for ever.
  m_bBankLoadDone = false;
  AkBankID nBankId = 0;
  AKRESULT eStart = AK::SoundEngine::LoadBank(slot.m_szName, loadBankCallback, this, gBankMemoryPoolId, nBankId);
  if (eStart != AK_Success) {
    REDTEXT(DEBUG_CHANNEL_SOUND, "CSoundEngine::loadBank() Unable to start load sound bank %s  AK Error %d\n", path,
            static_cast<int>(eStart));
    emptyBankSlot(nSlot);
    return false;
  }
  // From here on the slot counts as taken. If the load then fails, it is emptied again below.
  slot.m_nBankId = nBankId;
  // The caller is held here until the kit reports. The acquire pairs with the release in
  // loadBankCallback, so the result is there to read once the flag is seen.
  while (!m_bBankLoadDone.load(std::memory_order_acquire)) {
    pollDVDStatus();
    sleepThread(0.001);
  }
  if (m_eBankLoadResult != AK_Success) {
    REDTEXT(DEBUG_CHANNEL_SOUND, "CSoundEngine::loadBank() Unable to load sound bank %s  AK Error %d\n", path,
            static_cast<int>(m_eBankLoadResult));
    // A slot kept for a bank that never loaded would answer later loads with success.
    emptyBankSlot(nSlot);
    return false;
  }
  return true;
}

// Hands the result over to the waiting loadBank: first the result, then the flag. Both are single
// fields of the engine, so only one load by name may be under way at a time.
void CSoundEngine::loadBankCallback(AkBankID bankId, AKRESULT result, AkMemPoolId memPoolId, void* cookie) {
  CSoundEngine* poEngine = static_cast<CSoundEngine*>(cookie);
  poEngine->m_eBankLoadResult = result;
  poEngine->m_bBankLoadDone.store(true, std::memory_order_release);
}

bool CSoundEngine::loadBank(const char* path, CInStream& stream) {
  char szBankName[kMaxPath + 8];
  bool bDone;
  int nSlot;
  if (!makeBankName(path, szBankName, sizeof(szBankName)) || !checkBankSlot(path, szBankName, bDone, nSlot)) {
    return false;
  }
  // The stream has not been touched yet: for a bank already loaded, its size and data are left
  // unread.
  if (bDone) return true;
  // The size is stored little-endian, the host's own order: it is used as read.
  uint8_t abSize[4];
  if (stream.read(abSize, 4) != 4) {
    REDTEXT(DEBUG_CHANNEL_SOUND, "CSoundEngine::loadBank() Unable to load sound bank %s\nThe bank size is missing\n",
            path);
    return false;
  }
  // The lowest byte comes first: 0x34 0x12 0x00 0x00 gives 0x1234, which is 4660.
  uint32_t nSize = static_cast<uint32_t>(abSize[0]) | static_cast<uint32_t>(abSize[1]) << 8 |
                   static_cast<uint32_t>(abSize[2]) << 16 | static_cast<uint32_t>(abSize[3]) << 24;
  int nPosition = stream.tell();
  int nLength = stream.getLength();
  // The size is checked against what is left behind the four size bytes: at position 4 of a stream
  // of 100 bytes, 96 pass and 97 are refused. A negative position or length means it is not known,
  // and the check is skipped.
  bool bBeyondStream = nPosition >= 0 && nLength >= 0 && nSize > static_cast<uint32_t>(nLength - nPosition);
  if (nSize == 0 || bBeyondStream) {
    REDTEXT(DEBUG_CHANNEL_SOUND, "CSoundEngine::loadBank() Unable to load sound bank %s\nBad bank size %u\n", path,
            nSize);
    return false;
  }
  SSoundBankSlot& slot = m_aBankSlots[nSlot];
  void* poMemory = AK::MemoryMgr::Malign(gBankMemoryPoolId, nSize, 32);
  if (!poMemory) {
    REDTEXT(DEBUG_CHANNEL_SOUND, "CSoundEngine::loadBank() Unable to load sound bank %s\nOut of wwise memory\n", path);
    emptyBankSlot(nSlot);
    return false;
  }
  // Starts as a failure, so that a short read takes the same way out as a refused bank and its
  // memory is given back.
  AKRESULT eResult = AK_Fail;
  AkBankID nBankId = 0;
  if (stream.read(poMemory, static_cast<int>(nSize)) == static_cast<int>(nSize)) {
    eResult = AK::SoundEngine::LoadBank(poMemory, nSize, nBankId);
  }
  if (eResult != AK_Success) {
    REDTEXT(DEBUG_CHANNEL_SOUND, "CSoundEngine::loadBank() Unable to load sound bank %s  AK Error %d\n", path,
            static_cast<int>(eResult));
    AK::MemoryMgr::Falign(gBankMemoryPoolId, poMemory);
    emptyBankSlot(nSlot);
    return false;
  }
  // The slot is filled only after success. It now owns the memory, which the kit goes on using
  // until the bank is unloaded.
  strcpy(slot.m_szName, szBankName);
  slot.m_nSize = nSize;
  slot.m_poMemory = poMemory;
  slot.m_nBankId = nBankId;
  return true;
}

bool CSoundEngine::unloadBank(const char* path) {
  char szBankName[kMaxPath + 8];
  if (!makeBankName(path, szBankName, sizeof(szBankName))) return false;
  int nSlot = findBankSlot(szBankName);
  if (nSlot < 0) return false;
  SSoundBankSlot& slot = m_aBankSlots[nSlot];
  // The kit has to drop the bank before its memory is freed. Memory and slot are given back
  // whatever the kit answers, so the name can be loaded again; the result only decides the return
  // value.
  AKRESULT eResult = AK::SoundEngine::UnloadBank(slot.m_nBankId, nullptr);
  if (slot.m_poMemory) AK::MemoryMgr::Falign(gBankMemoryPoolId, slot.m_poMemory);
  emptyBankSlot(nSlot);
  return eResult == AK_Success;
}

// The result of the load is not passed on: a failure shows only in the log.
void CSoundEngine::packageHandler__bnk(int tag, const char* name, CInStream& stream) { gSound->loadBank(name, stream); }

// Pause, mute and volumes.

void CSoundEngine::pause(bool bPause, bool flag) {
  if (!AK::SoundEngine::IsInitialized()) return;
  // bAmPaused lets only a change through, so repeated calls do not post the event again.
  if (bPause && !bAmPaused) {
    bAmPaused = true;
    soundEventGlobal("Pause_Screen");
  } else if (!bPause && bAmPaused) {
    bAmPaused = false;
    soundEventGlobal("Resume_Game");
  }
}

void CSoundEngine::setMute(bool bMute) {
  m_bMute = bMute;
  // Posted on every call, even when the state stays the same.
  soundEventGlobal(bMute ? "Mute_Master_Audio_Bus" : "UnMute_Master_Audio_Bus");
}

void CSoundEngine::toggleMute() {
  CSoundEngineBase* poBase = this;
  poBase->setMute(!poBase->getMute());
}

HSoundInstance CSoundEngine::prepareSound(const HSound& sound, const char* name, int controllerSpeakers, bool flag,
                                          float value) {
  CSoundEngineBase* poBase = this;
  return poBase->startSound(sound, name, controllerSpeakers, flag, 0.0f, false);
}

HSoundInstance CSoundEngine::startSound(const HSound& sound, const char* name, int controllerSpeakers, bool flag,
                                        float value, bool flag2) {
  return HSoundInstance();
}

float CSoundEngine::getChannelVolume(int channel) {
  if (channel < 0 || channel >= kChannelCount) return 0.0f;
  return m_aChannels[channel].m_fVolume;
}

void CSoundEngine::setChannelVolume(int channel, float volume) {
  if (channel < 0 || channel >= kChannelCount) return;
  // The plain volume is stored and the scaled one is sent: with a scale of 0.5, a volume of 0.8 is
  // kept as 0.8 and reaches the kit as 0.4.
  m_aChannels[channel].m_fVolume = volume;
  CSoundEngineBase* poBase = this;
  poBase->setParameter(kVolumeControlEnum[channel].m_szParameter, poBase->getCurrentChannelVolume(channel), nullptr);
}

void CSoundEngine::setDefaultChannelVolumes() {
  CSoundEngineBase* poBase = this;
  // Goes through setChannelVolume so that the kit hears of each value as well.
  for (int n = 0; n < kChannelCount; ++n) poBase->setChannelVolume(n, m_aChannels[n].m_fDefaultVolume);
}

float CSoundEngine::getCurrentChannelVolume(int channel) {
  if (channel < 0 || channel >= kChannelCount) return 0.0f;
  return m_aChannels[channel].m_fScale * m_aChannels[channel].m_fVolume;
}

// Music and ambience.

void CSoundEngine::setBackground(const char* name, uint32_t gameObject, HSound& sound, HSoundInstance& instance,
                                 char* szName) {
  // A null name turns the background off: the sound stops, and event, instance and name are
  // emptied.
  if (!name) {
    instance.stop();
    instance = 0;
    sound.release();
    szName[0] = 0;
    return;
  }
  // HSound::start has no parameter for a game object id, so the id is left in this field for the
  // length of the call. It must be put back at once, or later sounds would be forced onto the same
  // object.
  m_nForcedGameObject = gameObject;
  sound.cache(name);
  instance = sound.start(nullptr, nullptr, 0, false, 0.0f);
  m_nForcedGameObject = kNoObject;
  snprintf(szName, kNameLength + 1, "%s", name);
}

void CSoundEngine::startBackground(uint32_t gameObject, HSoundInstance& instance) {
  if (!instance.isActive() || instance.isPlaying()) return;
  m_nForcedGameObject = gameObject;
  instance.start();
  m_nForcedGameObject = kNoObject;
}

void CSoundEngine::setMusic(const char* name) { setBackground(name, kMusicObject, m_oMusic, m_oMusicInstance, m_szMusicName); }

void CSoundEngine::setAmbience(const char* name) {
  setBackground(name, kAmbienceObject, m_oAmbience, m_oAmbienceInstance, m_szAmbienceName);
}

void CSoundEngine::startMusic() { startBackground(kMusicObject, m_oMusicInstance); }
void CSoundEngine::startAmbience() { startBackground(kAmbienceObject, m_oAmbienceInstance); }

void CSoundEngine::stopMusic() {
  // Only the sound ends; the event and the name stay as they were.
  if (m_oMusicInstance.isActive()) m_oMusicInstance.stop();
}

void CSoundEngine::stopAmbience() {
  if (m_oAmbienceInstance.isActive()) m_oAmbienceInstance.stop();
}

// Movie audio.

void CSoundEngine::consumeStreamingData(ESpeaker speaker, int count, float* out) {
  // The limit here is the source's own channel count, while the two methods below allow every
  // speaker. For a speaker outside it, out is left as it was.
  if (speaker < 0 || static_cast<int>(speaker) >= gTheoraSourcePluginChannelCount) return;
  m_aTheoraVoices[speaker].consumeData(count, out);
}

void CSoundEngine::setStreamingBuffers(ESpeaker speaker, float* const* buffers, int count, int bytes) {
  if (speaker < 0 || speaker >= eSpeakerCount) return;
  // No buffers and a count of 0 detach the voice, which the movie output does before it frees its
  // memory.
  m_aTheoraVoices[speaker].setBuffers(buffers, count, bytes);
}

bool CSoundEngine::queueStreamingData(ESpeaker speaker, const float* samples) {
  if (speaker < 0 || speaker >= eSpeakerCount) return false;
  // False means the samples were not taken; the movie output counts that as a dropped buffer.
  return m_aTheoraVoices[speaker].queueData(samples);
}
