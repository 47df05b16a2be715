/*
 * Tracks banks, game objects and playing events against a clock of its own, and runs the program's
 * callbacks from a separate thread. The public functions change s_kit under its mutex and queue
 * bank jobs, frames and notices; kitThread takes bank jobs first, then frames, and releases the
 * lock around callbacks. RenderAudio advances the clock and queues a frame, and it is a frame that
 * removes ended sounds and delivers waiting notices. Init needs the memory and stream managers up;
 * Term finishes the bank loads and joins the thread before it clears the state.
 */
#include "kits/sound/AkSoundEngine.h"

#include "kits/sound/AkMemoryMgr.h"
#include "kits/sound/AkRecord.h"
#include "kits/sound/AkStreamMgr.h"
#include "kits/sound/AkStreamRead.h"
#include "kits/sound/SoundBankFormat.h"
#include "kits/sound/SoundKitHost.h"

#include "sdk/os/OSHost.h"
#include "sdk/os/OSHostThread.h"
#include "sdk/os/OSInterrupt.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

// An end time the clock does not reach, so such a sound lasts until it is stopped.
const uint64_t kForever = ~0ull;

struct SBank {
  std::string m_szName;
  void* m_poMemory = nullptr;  // the kit's, for banks loaded by name
  AkMemPoolId m_nPool = AK_INVALID_POOL_ID;
  // Filled by parseBank with copies of the numbers, so looking up an event does not touch the
  // bank's bytes again.
  std::map<AkUniqueID, uint32_t> m_mapEventDurations;
};

struct SGameObject {
  std::string m_szName;
  AkSoundPosition m_oPosition = {};
  // Set by SetPosition. Until then AkHostGetGameObjectPosition fails rather than handing out the
  // zero position.
  bool m_bPlaced = false;
};

struct SPlaying {
  AkPlayingID m_nPlayingId;
  AkUniqueID m_nEventId;
  AkGameObjectID m_nGameObject;
  uint32_t m_nFlags;
  AkCallbackFunc m_poCallback;
  void* m_poCookie;
  // An absolute time on the kit's clock, fixed when the sound is posted; later changes to
  // durations or banks do not move it.
  uint64_t m_nEndTime;
  // Stopping just marks the record. The next frame worked off removes it and queues its end
  // notice, so the end callback comes from the kit's thread and not from inside the stopping call.
  bool m_bStopped;
  uint64_t m_nStartTime;  // the kit's clock when the sound was posted
};

// A notification waiting for the audio thread.
struct SNotice {
  AkCallbackType m_eType;
  AkPlayingID m_nPlayingId;
  AkUniqueID m_nEventId;
  AkGameObjectID m_nGameObject;
  AkCallbackFunc m_poCallback;
  void* m_poCookie;
  float m_fDuration;
  // A copy, because the label passed in may be gone by the time the notice is delivered.
  std::string m_szLabel;
};

struct SBankJob {
  std::string m_szName;
  AkBankCallbackFunc m_poCallback;
  void* m_poCookie;
  AkMemPoolId m_nPool;
  AkBankID m_nBankId;
};

struct SPlugin {
  AkPluginType m_eType;
  uint32_t m_nCompany;
  uint32_t m_nPlugin;
  AK::AkCreatePluginCallback m_poCreate;
  AK::AkCreateParamCallback m_poCreateParams;
};

// Everything the kit holds; m_mutex guards it. The audio (and bank) thread takes jobs
// from the queues; the callbacks of the program run without the lock held.
struct SKit {
  std::mutex m_mutex;
  std::condition_variable m_oWake;
  std::condition_variable m_oIdle;
  pthread_t m_oThread = {};
  bool m_bThread = false;  // m_oThread runs, to be joined
  bool m_bInitialized = false;
  bool m_bMusicInitialized = false;
  bool m_bQuit = false;
  // True while the thread handles a job or frame, including the stretches without the lock. The
  // queues may be empty then, so kitIdle needs this to tell finished work from work in progress.
  bool m_bBusy = false;
  // Under the manual clock the thread works only while someone waits for it to be idle
  // (the game's wait hook, AkHostWaitIdle, Term): so many are waiting now.
  int m_nLetRun = 0;
  uint64_t m_nTime = 0;
  uint32_t m_nFrameStep = 16;
  int m_nFramesQueued = 0;
  AkPlayingID m_nNextPlayingId = 1;
  std::deque<SBankJob> m_dqBankJobs;
  std::deque<SNotice> m_dqNotices;
  std::map<AkBankID, SBank> m_mapBanks;
  std::map<AkGameObjectID, SGameObject> m_mapObjects;
  std::vector<SPlaying> m_vecPlaying;
  std::map<AkUniqueID, uint32_t> m_mapDurationOverrides;
  std::map<std::pair<AkUniqueID, AkGameObjectID>, float> m_mapRTPC;
  std::vector<SPlugin> m_vecPlugins;
  AkListenerPosition m_oListener = {};
  void* m_poDefaultPool = nullptr;
  uint32_t m_nDefaultPoolSize = 0;
  void* m_poLowerPool = nullptr;
  uint32_t m_nLowerPoolSize = 0;

  // A program that ends without taking the kit down still ends its thread.
  ~SKit() {
    if (!m_bThread) return;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Set under the lock, so the thread cannot test the flag, miss the wake and then go to
      // sleep. The join has to follow before the members the thread uses are destroyed.
      m_bQuit = true;
      m_oWake.notify_all();
    }
    pthread_join(m_oThread, nullptr);
  }
};

SKit s_kit;

// Puts the number together with the lowest byte first, whatever the host's byte order or the
// pointer's alignment: bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
uint32_t read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Checks every field against the bytes there are before anything is kept.
AKRESULT parseBank(const uint8_t* data, uint32_t size, AkBankID& bankId, SBank& bank) {
  // The size test comes before the comparison, so the header fields read here and below lie within
  // the data.
  if (!data || size < kSoundBankHeaderSize || memcmp(data, kSoundBankMagic, 4) != 0) return AK_InvalidFile;
  uint32_t nCount = read32(data + 8);
  // The count is limited before it is multiplied, and the size must match exactly, so both a
  // cut-off bank and one with extra bytes at the end are refused.
  if (nCount > kSoundBankMaxEvents || size - kSoundBankHeaderSize != nCount * kSoundBankEventSize) {
    return AK_InvalidFile;
  }
  bankId = read32(data + 4);
  if (bankId == AK_INVALID_BANK_ID) return AK_InvalidFile;
  for (uint32_t n = 0; n < nCount; ++n) {
    const uint8_t* poEvent = data + kSoundBankHeaderSize + n * kSoundBankEventSize;
    // An entry starts with the event id, followed by its duration. If an id occurs twice, the
    // later duration replaces the earlier.
    bank.m_mapEventDurations[read32(poEvent)] = read32(poEvent + 4);
  }
  return AK_Success;
}

// Under the lock. Ends the playing sound's record; its end notice goes to the audio thread.
void queueEnd(const SPlaying& playing) {
  // Sounds posted without the end flag leave the list with no notice.
  if (!(playing.m_nFlags & AK_EndOfEvent) || !playing.m_poCallback) return;
  s_kit.m_dqNotices.push_back({AK_EndOfEvent, playing.m_nPlayingId, playing.m_nEventId, playing.m_nGameObject,
                               playing.m_poCallback, playing.m_poCookie, 0.0f, std::string()});
}

// Under the lock: the frame's time step ends the sounds whose time is up.
void endSoundsDue() {
  std::vector<SPlaying> vecLeft;
  for (const SPlaying& playing : s_kit.m_vecPlaying) {
    // An end time equal to the clock counts as ended: posted at 100 with duration 32, a sound ends
    // at 132. The clock may already be ahead of the frame being worked off, since RenderAudio
    // moves it at once. The sounds left keep their order.
    if (playing.m_bStopped || playing.m_nEndTime <= s_kit.m_nTime) queueEnd(playing);
    else vecLeft.push_back(playing);
  }
  s_kit.m_vecPlaying.swap(vecLeft);
}

void fillEventInfo(const SNotice& notice, AkEventCallbackInfo& info) {
  info.pCookie = notice.m_poCookie;
  info.gameObjID = notice.m_nGameObject;
  info.playingID = notice.m_nPlayingId;
  info.eventID = notice.m_nEventId;
}

// Called without the lock, so the callback may call the kit's functions. The info object and the
// label text last just for the callback, and the program must copy what it wants to keep.
void deliver(const SNotice& notice) {
  if (notice.m_eType == AK_Marker) {
    AkMarkerCallbackInfo oInfo = {};
    fillEventInfo(notice, oInfo);
    oInfo.strLabel = notice.m_szLabel.c_str();
    notice.m_poCallback(AK_Marker, &oInfo);
  } else if (notice.m_eType == AK_Duration) {
    AkDurationCallbackInfo oInfo = {};
    fillEventInfo(notice, oInfo);
    oInfo.fDuration = notice.m_fDuration;
    notice.m_poCallback(AK_Duration, &oInfo);
  } else {
    AkEventCallbackInfo oInfo = {};
    fillEventInfo(notice, oInfo);
    notice.m_poCallback(notice.m_eType, &oInfo);
  }
}

void runBankJob(const SBankJob& job) {
  void* poMemory = nullptr;
  uint32_t nSize = 0;
  // Runs without the lock, so the game can go on calling the kit while the file is read.
  AKRESULT eResult = akStreamReadFile(job.m_szName.c_str(), job.m_nPool, poMemory, nSize);
  if (eResult == AK_Success) {
    SBank oBank;
    AkBankID nFileId = 0;
    eResult = parseBank(static_cast<const uint8_t*>(poMemory), nSize, nFileId, oBank);
    // LoadBank has already told the caller an id made from the name, so a file that carries
    // another id is refused.
    if (eResult == AK_Success && nFileId != job.m_nBankId) eResult = AK_InvalidFile;
    std::lock_guard<std::mutex> lock(s_kit.m_mutex);
    // Tested at this point rather than when the job was queued, because an earlier job or a load
    // from memory may have added the same bank in between.
    if (eResult == AK_Success && s_kit.m_mapBanks.count(job.m_nBankId)) eResult = AK_BankAlreadyLoaded;
    if (eResult == AK_Success) {
      oBank.m_szName = job.m_szName;
      oBank.m_poMemory = poMemory;
      oBank.m_nPool = job.m_nPool;
      // From here on the bank owns the file's memory; UnloadBank or unloadAllBanks gives it back
      // to the pool.
      s_kit.m_mapBanks[job.m_nBankId] = oBank;
    }
  }
  // A bank that was read but refused gives its memory back before the callback hears of the
  // failure. The lock was released at the end of the block above, so the callback may call the
  // kit.
  if (eResult != AK_Success && poMemory) AK::MemoryMgr::Falign(job.m_nPool, poMemory);
  if (job.m_poCallback) job.m_poCallback(job.m_nBankId, eResult, job.m_nPool, job.m_poCookie);
}

// Under the lock.
bool kitIdle() { return s_kit.m_dqBankJobs.empty() && s_kit.m_nFramesQueued == 0 && !s_kit.m_bBusy; }

// Under the lock. On the manual clock what the thread does must land at a fixed point of
// the game's timeline, not whenever the host runs it: it waits until it is let.
bool kitMayWork() { return s_kit.m_nLetRun > 0 || !OSHostClockIsManual(); }

// Lets the thread do what it was given and waits until it has.
void letKitCatchUp(std::unique_lock<std::mutex>& lock) {
  // A count rather than a flag, because several threads may wait at once and the first to finish
  // must not stop the work for the others.
  ++s_kit.m_nLetRun;
  s_kit.m_oWake.notify_all();
  // A kit that is not initialised counts as caught up, so a wait before Init returns at once.
  s_kit.m_oIdle.wait(lock, [] { return !s_kit.m_bInitialized || kitIdle(); });
  --s_kit.m_nLetRun;
}

// The game waits (a sleep, a yield, ...): under the manual clock the bank loads, frames and
// notices it has given the kit happen now.
void kitWaitHook() {
  std::unique_lock<std::mutex> lock(s_kit.m_mutex);
  // With a running clock the thread works by itself, so the waiting game thread is not held up
  // here.
  if (!s_kit.m_bInitialized || !OSHostClockIsManual() || kitIdle()) return;
  letKitCatchUp(lock);
}

// The kit's thread: bank loads first, then frames and their notices.
void kitThread() {
  std::unique_lock<std::mutex> lock(s_kit.m_mutex);
  for (;;) {
    // Quit is tested apart from kitMayWork, so the thread also ends under the manual clock when
    // nobody is waiting.
    s_kit.m_oWake.wait(lock, [] {
      return s_kit.m_bQuit || (kitMayWork() && (!s_kit.m_dqBankJobs.empty() || s_kit.m_nFramesQueued > 0));
    });
    if (s_kit.m_bQuit) break;
    s_kit.m_bBusy = true;
    if (!s_kit.m_dqBankJobs.empty()) {
      // Copied and removed before the lock is released, since LoadBank may add to the queue during
      // the load.
      SBankJob oJob = s_kit.m_dqBankJobs.front();
      s_kit.m_dqBankJobs.pop_front();
      lock.unlock();
      runBankJob(oJob);
      lock.lock();
    } else {
      --s_kit.m_nFramesQueued;
      // Runs before the queue is taken below, so the end notices of this frame are delivered in
      // this same frame.
      endSoundsDue();
      std::deque<SNotice> dqNotices;
      // Taking the whole queue lets callbacks cause new notices without disturbing the loop. Those
      // land in the emptied queue and wait for another frame.
      dqNotices.swap(s_kit.m_dqNotices);
      lock.unlock();
      for (const SNotice& notice : dqNotices) deliver(notice);
      lock.lock();
    }
    s_kit.m_bBusy = false;
    s_kit.m_oIdle.notify_all();
  }
}

void* kitThreadEntry(void*) {
  kitThread();
  return nullptr;
}

void freePools() {
  // Either pool may be null, as Init also comes here when it got just one of the two. Clearing
  // pointers and sizes afterwards makes a second call do nothing.
  if (s_kit.m_poDefaultPool) {
    AK::FreeHook(s_kit.m_poDefaultPool);
    akCountHookBytes(-static_cast<int64_t>(s_kit.m_nDefaultPoolSize));
  }
  if (s_kit.m_poLowerPool) {
    AK::FreeMEM2Hook(s_kit.m_poLowerPool);
    akCountHookBytes(-static_cast<int64_t>(s_kit.m_nLowerPoolSize));
  }
  s_kit.m_poDefaultPool = s_kit.m_poLowerPool = nullptr;
  s_kit.m_nDefaultPoolSize = s_kit.m_nLowerPoolSize = 0;
}

// Under the lock.
void unloadAllBanks() {
  for (auto& entry : s_kit.m_mapBanks) {
    // Banks loaded from the caller's memory have a null pointer here and nothing to give back.
    if (entry.second.m_poMemory) AK::MemoryMgr::Falign(entry.second.m_nPool, entry.second.m_poMemory);
  }
  s_kit.m_mapBanks.clear();
}

// Callers hold the lock. An override replaces the duration of an event that a loaded bank holds;
// it does not make an unknown event playable. If several banks hold the event, the one with the
// lowest id is used, as the map is ordered by id.
bool findEventDuration(AkUniqueID eventId, uint32_t& duration) {
  auto override = s_kit.m_mapDurationOverrides.find(eventId);
  for (const auto& entry : s_kit.m_mapBanks) {
    auto found = entry.second.m_mapEventDurations.find(eventId);
    if (found == entry.second.m_mapEventDurations.end()) continue;
    duration = override != s_kit.m_mapDurationOverrides.end() ? override->second : found->second;
    return true;
  }
  return false;
}

// Keeps a null name away from the %s of the record's format.
const char* text(const char* name) { return name ? name : "(null)"; }

}  // namespace

uint32_t AkAudioBuffer::NumChannels() const {
  uint32_t nCount = 0;
  // Each turn clears the lowest set bit, so the count is the number of channels in the mask: 3
  // becomes 2, then 0, giving 2.
  for (uint32_t nMask = uChannelMask; nMask; nMask &= nMask - 1) ++nCount;
  return nCount;
}

namespace AK {
namespace SoundEngine {

void GetDefaultInitSettings(AkInitSettings& settings) {
  settings.uMaxNumPaths = 255;
  settings.uMaxNumTransitions = 255;
  settings.uDefaultPoolSize = 2 * 1024 * 1024;
  settings.fDefaultPoolRatioThreshold = 1.0f;
  settings.uCommandQueueSize = 256 * 1024;
  settings.uDebugPoolSize = 262144;
  settings.uDebugQueuePoolSize = 65536;
}

void GetDefaultPlatformInitSettings(AkPlatformInitSettings& settings) {
  settings.uLEngineThreadStackSize = 32 * 1024;
  settings.uBankManagerThreadStackSize = 32 * 1024;
  // With both sets of defaults, Init takes 2 MiB through the first hook and this 1 MiB through the
  // second, and adds 3145728 to the count of hook bytes.
  settings.uLEngineDefaultPoolSize = 1024 * 1024;
  settings.fLEngineDefaultPoolRatioThreshold = 1.0f;
  settings.uNumRefillsInVoice = 2;
  settings.eOutputMode = AK_OutputStereo;
  settings.uDebugThreadStackSize = 16384;
}

AKRESULT Init(AkInitSettings* settings, AkPlatformInitSettings* platformSettings) {
  std::unique_lock<std::mutex> lock(s_kit.m_mutex);
  if (!settings || !platformSettings) return AK_InvalidParameter;
  // Recorded after the null test, because the line reads both settings; a call with a null pointer
  // leaves no line.
  akRecord("SoundEngine::Init %u %g %u %u %u %u %u %g %u %u", settings->uDefaultPoolSize,
           settings->fDefaultPoolRatioThreshold, settings->uDebugPoolSize, settings->uDebugQueuePoolSize,
           platformSettings->uLEngineThreadStackSize, platformSettings->uBankManagerThreadStackSize,
           platformSettings->uLEngineDefaultPoolSize, platformSettings->fLEngineDefaultPoolRatioThreshold,
           platformSettings->eOutputMode, platformSettings->uDebugThreadStackSize);
  if (akTakeRefusal(kAkHostRefuseSoundEngine)) return AK_Fail;
  if (s_kit.m_bInitialized) return AK_AlreadyInitialized;
  if (!MemoryMgr::IsInitialized() || !StreamMgr::Get()) return AK_NotInitialized;
  s_kit.m_poDefaultPool = AllocHook(settings->uDefaultPoolSize);
  s_kit.m_nDefaultPoolSize = s_kit.m_poDefaultPool ? settings->uDefaultPoolSize : 0;
  s_kit.m_poLowerPool = AllocMEM2Hook(platformSettings->uLEngineDefaultPoolSize);
  s_kit.m_nLowerPoolSize = s_kit.m_poLowerPool ? platformSettings->uLEngineDefaultPoolSize : 0;
  // Counted before the failure test, since freePools subtracts the size of whichever pool was
  // obtained. The size of a pool that failed is 0 here.
  akCountHookBytes(s_kit.m_nDefaultPoolSize + s_kit.m_nLowerPoolSize);
  if (!s_kit.m_poDefaultPool || !s_kit.m_poLowerPool) {
    freePools();
    return AK_InsufficientMemory;
  }
  s_kit.m_bInitialized = true;
  s_kit.m_bQuit = false;
  s_kit.m_nFramesQueued = 0;
  // The lock is held until Init returns, so the new thread stops at the mutex and first sees the
  // finished state.
  s_kit.m_bThread = OSHostStartThread(&s_kit.m_oThread, kitThreadEntry, nullptr, false);
  if (!s_kit.m_bThread) {
    // Undone by hand, so that a later Init starts afresh instead of reporting that the kit is
    // already up.
    s_kit.m_bInitialized = false;
    freePools();
    return AK_Fail;
  }
  // The hook returns at once while the kit is down, so it can stay registered after Term.
  OSHostAddWaitHook(kitWaitHook);
  return AK_Success;
}

bool IsInitialized() {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  return s_kit.m_bInitialized;
}

void Term() {
  std::unique_lock<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::Term");
  if (!s_kit.m_bInitialized) return;
  // Bank loads under way finish first: their callers are waiting for the callback.
  ++s_kit.m_nLetRun;
  s_kit.m_oWake.notify_all();
  // Frames are not waited for, so some may still be queued when the thread is told to quit; Init
  // resets their number.
  s_kit.m_oIdle.wait(lock, [] { return s_kit.m_dqBankJobs.empty() && !s_kit.m_bBusy; });
  --s_kit.m_nLetRun;
  s_kit.m_bQuit = true;
  s_kit.m_oWake.notify_all();
  // The thread needs the mutex to see m_bQuit and leave its loop, so joining with the lock held
  // would hang.
  lock.unlock();
  pthread_join(s_kit.m_oThread, nullptr);
  s_kit.m_bThread = false;
  lock.lock();
  // Gives the banks' memory back through Falign, which has to find their pools, so the memory
  // manager should be taken down after this.
  unloadAllBanks();
  s_kit.m_vecPlaying.clear();
  // Notices not yet delivered are dropped, and sounds still playing get no end callback.
  s_kit.m_dqNotices.clear();
  s_kit.m_mapObjects.clear();
  s_kit.m_mapRTPC.clear();
  s_kit.m_vecPlugins.clear();
  freePools();
  // The clock, the next playing id and the duration overrides are left as they are and carry over
  // into the next Init.
  s_kit.m_bInitialized = false;
  s_kit.m_bMusicInitialized = false;
}

AKRESULT RenderAudio() {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::RenderAudio");
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  // The clock moves on the caller's thread, so AkHostGetTime shows the new time before the kit's
  // thread has worked off the frame.
  s_kit.m_nTime += s_kit.m_nFrameStep;
  ++s_kit.m_nFramesQueued;
  s_kit.m_oWake.notify_all();
  return AK_Success;
}

AKRESULT RegisterPlugin(AkPluginType type, uint32_t companyId, uint32_t pluginId, AkCreatePluginCallback createPlugin,
                        AkCreateParamCallback createParams) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::RegisterPlugin %d %u %u", static_cast<int>(type), companyId, pluginId);
  if (akTakeRefusal(kAkHostRefusePlugin)) return AK_Fail;
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  if (!createPlugin || !createParams) return AK_InvalidParameter;
  // Type, company and plug-in number together identify a plug-in; a second registration of the
  // same three is refused and the first stays.
  for (const SPlugin& plugin : s_kit.m_vecPlugins) {
    if (plugin.m_eType == type && plugin.m_nCompany == companyId && plugin.m_nPlugin == pluginId) return AK_Fail;
  }
  s_kit.m_vecPlugins.push_back({type, companyId, pluginId, createPlugin, createParams});
  return AK_Success;
}

AkUniqueID GetIDFromString(const char* name) {
  if (!name) return 0;
  // The 32-bit FNV-1 hash, which multiplies before the exclusive or. Letters A to Z are lowered
  // first, so "Play" and "play" share an id. Bank files carry ids that must equal this result, so
  // changing the order or the constants would make named banks fail to load.
  uint32_t nHash = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    unsigned char c = *p;
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    nHash *= 16777619u;
    nHash ^= c;
  }
  return nHash;
}

AKRESULT LoadBank(const char* name, AkBankCallbackFunc callback, void* cookie, AkMemPoolId memPoolId,
                  AkBankID& bankId) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::LoadBank %s %d", text(name), memPoolId);
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  if (!name || !name[0]) return AK_InvalidParameter;
  std::string szBase(name);
  // The id comes from the name without its extension, while the job keeps the full name for the
  // file: "level1.bnk" is read under that name and gets the id of "level1". Just the last dot
  // counts, so "a.b.bnk" gives "a.b".
  size_t nDot = szBase.rfind('.');
  if (nDot != std::string::npos) szBase.resize(nDot);
  bankId = GetIDFromString(szBase.c_str());
  s_kit.m_dqBankJobs.push_back({name, callback, cookie, memPoolId, bankId});
  s_kit.m_oWake.notify_all();
  // Success means that the load is queued. Whether the bank could be read and accepted is told by
  // the callback, on the kit's thread.
  return AK_Success;
}

AKRESULT LoadBank(const void* memory, uint32_t size, AkBankID& bankId) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::LoadBank memory %u", size);
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  SBank oBank;
  AkBankID nId = 0;
  AKRESULT eResult = parseBank(static_cast<const uint8_t*>(memory), size, nId, oBank);
  if (eResult != AK_Success) return eResult;
  if (s_kit.m_mapBanks.count(nId)) return AK_BankAlreadyLoaded;
  // The bank is usable on return, without the thread. Its m_poMemory stays null, because parseBank
  // has copied what is needed and the caller keeps its own memory.
  s_kit.m_mapBanks[nId] = oBank;
  bankId = nId;
  return AK_Success;
}

AKRESULT UnloadBank(AkBankID bankId, AkMemPoolId* memPoolId) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::UnloadBank %u", bankId);
  auto found = s_kit.m_mapBanks.find(bankId);
  if (!s_kit.m_bInitialized || found == s_kit.m_mapBanks.end()) return AK_IDNotFound;
  if (found->second.m_poMemory) MemoryMgr::Falign(found->second.m_nPool, found->second.m_poMemory);
  // Read before the erase, which ends the life of the entry found. Sounds already playing go on,
  // as their records hold their own end times.
  if (memPoolId) *memPoolId = found->second.m_nPool;
  s_kit.m_mapBanks.erase(found);
  return AK_Success;
}

AKRESULT ClearBanks() {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::ClearBanks");
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  // Unlike UnloadBank this also stops the playing sounds; their records stay until the next frame
  // so that their end notices are still sent.
  for (SPlaying& playing : s_kit.m_vecPlaying) playing.m_bStopped = true;
  unloadAllBanks();
  return AK_Success;
}

AKRESULT ClearPreparedEvents() {
  akRecord("SoundEngine::ClearPreparedEvents");
  // IsInitialized takes the mutex itself, and that mutex is not recursive, so this function must
  // not hold it. SetState, SetEnvironmentVolume and BypassEnvironment follow the same pattern.
  return IsInitialized() ? AK_Success : AK_NotInitialized;
}

AKRESULT RegisterGameObj(AkGameObjectID gameObject, const char* name) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::RegisterGameObj %u %s", gameObject, text(name));
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  if (gameObject == AK_INVALID_GAME_OBJECT) return AK_InvalidParameter;
  // Registering an id again changes its name and keeps the position it had.
  s_kit.m_mapObjects[gameObject].m_szName = name ? name : "";
  return AK_Success;
}

AKRESULT UnregisterGameObj(AkGameObjectID gameObject) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::UnregisterGameObj %u", gameObject);
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  // An unknown id returns before the loop, so sounds are marked just when an object was really
  // removed.
  if (!s_kit.m_mapObjects.erase(gameObject)) return AK_IDNotFound;
  for (SPlaying& playing : s_kit.m_vecPlaying) {
    if (playing.m_nGameObject == gameObject) playing.m_bStopped = true;
  }
  return AK_Success;
}

AKRESULT UnregisterAllGameObj() {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::UnregisterAllGameObj");
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  s_kit.m_mapObjects.clear();
  for (SPlaying& playing : s_kit.m_vecPlaying) playing.m_bStopped = true;
  return AK_Success;
}

AKRESULT SetPosition(AkGameObjectID gameObject, const AkSoundPosition& position, uint32_t listenerMask) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::SetPosition %u %g %g %g %g %g %g", gameObject, position.Position.X, position.Position.Y,
           position.Position.Z, position.Orientation.X, position.Orientation.Y, position.Orientation.Z);
  auto found = s_kit.m_mapObjects.find(gameObject);
  if (!s_kit.m_bInitialized || found == s_kit.m_mapObjects.end()) return AK_IDNotFound;
  found->second.m_oPosition = position;
  found->second.m_bPlaced = true;
  return AK_Success;
}

AKRESULT SetListenerPosition(const AkListenerPosition& position, uint32_t listener) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::SetListenerPosition %u %g %g %g %g %g %g %g %g %g", listener, position.OrientationFront.X,
           position.OrientationFront.Y, position.OrientationFront.Z, position.OrientationTop.X,
           position.OrientationTop.Y, position.OrientationTop.Z, position.Position.X, position.Position.Y,
           position.Position.Z);
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  if (listener >= 8) return AK_InvalidParameter;
  // One position is kept for the listeners 0 to 7, so the latest call replaces what an earlier one
  // set for another listener.
  s_kit.m_oListener = position;
  return AK_Success;
}

AkPlayingID PostEvent(AkUniqueID eventId, AkGameObjectID gameObject, uint32_t callbackFlags, AkCallbackFunc callback,
                      void* cookie, uint32_t externalSources, void* externalSourceArray) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::PostEvent %u %u %u", eventId, gameObject, callbackFlags);
  uint32_t nDuration = 0;
  if (!s_kit.m_bInitialized || !s_kit.m_mapObjects.count(gameObject) || !findEventDuration(eventId, nDuration)) {
    return AK_INVALID_PLAYING_ID;
  }
  AkPlayingID nPlayingId = s_kit.m_nNextPlayingId++;
  // When the counter reaches the invalid id it starts again at 1, so a result can be told from a
  // failure.
  if (s_kit.m_nNextPlayingId == AK_INVALID_PLAYING_ID) s_kit.m_nNextPlayingId = 1;
  // Posted at 160 with a duration of 500, a sound ends at 660.
  uint64_t nEnd = nDuration == kSoundBankPlayForever ? kForever : s_kit.m_nTime + nDuration;
  // With the flags cleared, no duration, marker or end notice is queued for this sound. deliver
  // relies on that, as it calls the callback without testing it.
  if (!callback) callbackFlags = 0;
  s_kit.m_vecPlaying.push_back(
      {nPlayingId, eventId, gameObject, callbackFlags, callback, cookie, nEnd, false, s_kit.m_nTime});
  if (callbackFlags & AK_Duration) {
    // An endless sound reports a duration of 0, not the special number from the bank.
    float fDuration = nDuration == kSoundBankPlayForever ? 0.0f : static_cast<float>(nDuration);
    s_kit.m_dqNotices.push_back(
        {AK_Duration, nPlayingId, eventId, gameObject, callback, cookie, fDuration, std::string()});
  }
  return nPlayingId;
}

void StopAll(AkGameObjectID gameObject) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::StopAll %u", gameObject);
  for (SPlaying& playing : s_kit.m_vecPlaying) {
    // The invalid object id stands for all objects.
    if (gameObject == AK_INVALID_GAME_OBJECT || playing.m_nGameObject == gameObject) playing.m_bStopped = true;
  }
}

AKRESULT GetElapsedPlayTime(AkPlayingID playingId, AkTimeMs& elapsed) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  for (const SPlaying& playing : s_kit.m_vecPlaying) {
    if (playing.m_nPlayingId != playingId || playing.m_bStopped) continue;
    // A sound whose time is up has ended, even before the audio thread has noticed it.
    if (playing.m_nEndTime <= s_kit.m_nTime) break;
    // Moves in whole frame steps: a sound posted at 160 reports 48 when the clock stands at 208.
    elapsed = static_cast<AkTimeMs>(s_kit.m_nTime - playing.m_nStartTime);
    return AK_Success;
  }
  return AK_IDNotFound;
}

void StopPlayingID(AkPlayingID playingId, AkTimeMs transition, AkCurveInterpolation curve) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::StopPlayingID %u %d %d", playingId, transition, static_cast<int>(curve));
  for (SPlaying& playing : s_kit.m_vecPlaying) {
    // The transition and the curve are recorded but do not delay the stop, which shows at the next
    // frame.
    if (playing.m_nPlayingId == playingId) playing.m_bStopped = true;
  }
}

AKRESULT SetRTPCValue(const char* name, float value, AkGameObjectID gameObject) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::SetRTPCValue %s %g %u", text(name), value, gameObject);
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  if (!name) return AK_InvalidParameter;
  // Names that differ just in case share a value, since the key is the name's hash with the object
  // id. The object need not be registered.
  s_kit.m_mapRTPC[std::make_pair(GetIDFromString(name), gameObject)] = value;
  return AK_Success;
}

AKRESULT SetState(const char* group, const char* state) {
  akRecord("SoundEngine::SetState %s %s", text(group), text(state));
  if (!IsInitialized()) return AK_NotInitialized;
  // Nothing is stored; the call is recorded and its arguments are checked.
  return group && state ? AK_Success : AK_InvalidParameter;
}

AKRESULT SetSwitch(const char* group, const char* value, AkGameObjectID gameObject) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::SetSwitch %s %s %u", text(group), text(value), gameObject);
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  if (!group || !value) return AK_InvalidParameter;
  return s_kit.m_mapObjects.count(gameObject) ? AK_Success : AK_IDNotFound;
}

AKRESULT SetGameObjectEnvironmentsValues(AkGameObjectID gameObject, AkEnvironmentValue* values, uint32_t count) {
  std::string szValues;
  for (uint32_t n = 0; values && n < count; ++n) {
    char szValue[48];
    // The leading space separates the pairs in the recorded line: environment 7 at 0.5 and 9 at 1
    // give " 7:0.5 9:1".
    snprintf(szValue, sizeof(szValue), " %u:%g", values[n].EnvID, values[n].fControlValue);
    szValues += szValue;
  }
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::SetGameObjectEnvironmentsValues %u %u%s", gameObject, count, szValues.c_str());
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  // At most four environments are accepted; a count of 0 is valid even with null values.
  if (count > 4 || (count && !values)) return AK_InvalidParameter;
  return s_kit.m_mapObjects.count(gameObject) ? AK_Success : AK_IDNotFound;
}

AKRESULT SetGameObjectDryLevelValue(AkGameObjectID gameObject, float level) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("SoundEngine::SetGameObjectDryLevelValue %u %g", gameObject, level);
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  return s_kit.m_mapObjects.count(gameObject) ? AK_Success : AK_IDNotFound;
}

AKRESULT SetEnvironmentVolume(AkUniqueID environment, float volume) {
  akRecord("SoundEngine::SetEnvironmentVolume %u %g", environment, volume);
  return IsInitialized() ? AK_Success : AK_NotInitialized;
}

AKRESULT BypassEnvironment(AkUniqueID environment, bool bypass) {
  akRecord("SoundEngine::BypassEnvironment %u %d", environment, bypass ? 1 : 0);
  return IsInitialized() ? AK_Success : AK_NotInitialized;
}

}  // namespace SoundEngine

namespace MusicEngine {

void GetDefaultInitSettings(AkMusicSettings& settings) { settings.fStreamingLookAheadRatio = 1.0f; }

AKRESULT Init(AkMusicSettings* settings) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("MusicEngine::Init %g", settings ? settings->fStreamingLookAheadRatio : 0.0f);
  if (akTakeRefusal(kAkHostRefuseMusicEngine)) return AK_Fail;
  if (!s_kit.m_bInitialized) return AK_NotInitialized;
  // SoundEngine::Term clears this flag too, so the music part has to be initialised again after
  // the sound engine.
  if (s_kit.m_bMusicInitialized) return AK_AlreadyInitialized;
  s_kit.m_bMusicInitialized = true;
  return AK_Success;
}

void Term() {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  akRecord("MusicEngine::Term");
  s_kit.m_bMusicInitialized = false;
}

}  // namespace MusicEngine
}  // namespace AK

void AkHostSetFrameStep(uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  // Counts from the next RenderAudio on. A sound of 500 milliseconds ends after 32 frames at a
  // step of 16, and after 5 at a step of 100.
  s_kit.m_nFrameStep = milliseconds;
}

uint32_t AkHostGetTime() {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  return static_cast<uint32_t>(s_kit.m_nTime);
}

void AkHostSetEventDuration(AkUniqueID eventId, uint32_t milliseconds) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  // Applies to events posted from now on; a sound already playing keeps its end time.
  s_kit.m_mapDurationOverrides[eventId] = milliseconds;
}

void AkHostClearEventDurations() {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  s_kit.m_mapDurationOverrides.clear();
}

void AkHostWaitIdle() {
  std::unique_lock<std::mutex> lock(s_kit.m_mutex);
  // Must not be called from one of the kit's callbacks: the kit stays busy until the callback
  // returns, so the wait would not end.
  letKitCatchUp(lock);
}

void AkHostQueueMarker(AkPlayingID playingId, const char* label) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  for (const SPlaying& playing : s_kit.m_vecPlaying) {
    // Sounds posted without the marker flag are passed over, and an unknown id queues nothing. The
    // marker is delivered with the next frame.
    if (playing.m_nPlayingId != playingId || !(playing.m_nFlags & AK_Marker)) continue;
    s_kit.m_dqNotices.push_back({AK_Marker, playingId, playing.m_nEventId, playing.m_nGameObject,
                                 playing.m_poCallback, playing.m_poCookie, 0.0f, label ? label : ""});
  }
}

int AkHostGetPlayingCount() {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  int nCount = 0;
  // Stopped sounds drop out at once, although their records stay until the next frame. A sound
  // whose time is up still counts until a frame removes it.
  for (const SPlaying& playing : s_kit.m_vecPlaying) nCount += playing.m_bStopped ? 0 : 1;
  return nCount;
}

bool AkHostIsPlaying(AkPlayingID playingId) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  for (const SPlaying& playing : s_kit.m_vecPlaying) {
    if (playing.m_nPlayingId == playingId) return !playing.m_bStopped;
  }
  return false;
}

bool AkHostIsGameObjectRegistered(AkGameObjectID gameObject) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  return s_kit.m_mapObjects.count(gameObject) != 0;
}

bool AkHostGetGameObjectPosition(AkGameObjectID gameObject, AkSoundPosition& position) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  auto found = s_kit.m_mapObjects.find(gameObject);
  if (found == s_kit.m_mapObjects.end() || !found->second.m_bPlaced) return false;
  position = found->second.m_oPosition;
  return true;
}

bool AkHostGetRTPC(const char* name, AkGameObjectID gameObject, float& value) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  // Takes no lock, so it may be called while the mutex is held. The same hash as in SetRTPCValue
  // makes the lookup ignore case.
  auto found = s_kit.m_mapRTPC.find(std::make_pair(AK::SoundEngine::GetIDFromString(name), gameObject));
  if (found == s_kit.m_mapRTPC.end()) return false;
  value = found->second;
  return true;
}

int AkHostGetBankCount() {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  return static_cast<int>(s_kit.m_mapBanks.size());
}

bool AkHostIsBankLoaded(AkBankID bankId) {
  std::lock_guard<std::mutex> lock(s_kit.m_mutex);
  return s_kit.m_mapBanks.count(bankId) != 0;
}

namespace {

// What the kit lends a plug-in: memory through the program's hooks.
class CPluginAllocator : public AK::IAkPluginMemAlloc {
 public:
  // Memory lent to plug-ins does not enter the count that AkHostGetHookBytes returns.
  void* Malloc(uint32_t size) override { return AK::AllocHook(size); }
  void Free(void* memory) override { AK::FreeHook(memory); }
};

class CSourceContext : public AK::IAkSourcePluginContext {};

bool runSourcePlugin(const SPlugin& plugin, uint32_t channelMask, uint16_t frames, std::vector<int16_t>& out,
                     AkAudioFormat& format) {
  CPluginAllocator oAllocator;
  CSourceContext oContext;
  AK::IAkPluginParam* poParams = plugin.m_poCreateParams(&oAllocator);
  // The cast holds because the caller picks plug-ins registered with the source type.
  AK::IAkSourcePlugin* poSource = static_cast<AK::IAkSourcePlugin*>(plugin.m_poCreate(&oAllocator));
  bool bPlayed = false;
  if (poParams && poSource) {
    format.uChannelMask = channelMask;
    if (poSource->Init(&oAllocator, &oContext, poParams, format) == AK_Success) {
      AkAudioBuffer oBuffer = {};
      // Read back from the format after Init, as the plug-in may have changed the mask it was
      // offered.
      oBuffer.uChannelMask = format.uChannelMask;
      oBuffer.uMaxFrames = frames;
      // One sample per channel and frame: a mask of 3 with 256 frames gives 512 samples, set to 0
      // before the plug-in writes.
      out.assign(static_cast<size_t>(oBuffer.NumChannels()) * frames, 0);
      oBuffer.pData = out.data();
      poSource->Execute(&oBuffer);
      // Counts as played when the whole buffer was filled and marked ready. A source that delivers
      // fewer frames gives false, though what it wrote stays in out.
      bPlayed = oBuffer.eState == AK_DataReady && oBuffer.uValidFrames == frames;
    }
  }
  // Whatever was created is ended, also when its partner came back null or Init failed. The source
  // goes first, because it was given the parameters to work with.
  if (poSource) poSource->Term(&oAllocator);
  if (poParams) poParams->Term(&oAllocator);
  return bPlayed;
}

}  // namespace

bool AkHostRunSourcePlugin(uint32_t companyId, uint32_t pluginId, uint32_t channelMask, uint16_t frames,
                           std::vector<int16_t>& out, AkAudioFormat& format) {
  SPlugin oPlugin = {};
  {
    std::lock_guard<std::mutex> lock(s_kit.m_mutex);
    bool bFound = false;
    for (const SPlugin& plugin : s_kit.m_vecPlugins) {
      if (plugin.m_eType == AkPluginTypeSource && plugin.m_nCompany == companyId && plugin.m_nPlugin == pluginId) {
        // Copied, so that the plug-in can run after the lock is released and may call the kit
        // itself.
        oPlugin = plugin;
        bFound = true;
      }
    }
    if (!bFound) return false;
  }
  bool bPlayed = false;
  // Runs on a thread made for this call, not on the kit's own. The join before the return keeps
  // the captured references valid.
  std::thread oAudio([&] { bPlayed = runSourcePlugin(oPlugin, channelMask, frames, out, format); });
  oAudio.join();
  return bPlayed;
}
