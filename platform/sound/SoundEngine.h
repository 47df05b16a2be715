// The sound engine over the sound kit (see SoundEngineBase.h for the interface). gSound
// and gSoundBase point to the one object. Besides the interface it loads and unloads
// banks, plays events on game objects, and keeps the kit's environments, the movie
// voices and the reports the kit's thread sends.
#pragma once

#include "core/String.h"
#include "kits/sound/AkTypes.h"
#include "platform/sound/GameObjectSlotIndex.h"
#include "platform/sound/SoundEngineBase.h"
#include "platform/sound/TheoraVoice.h"

#include <atomic>

class CInStream;
class CWwiseEnvironment;

// One loaded bank; free exactly when m_nBankId is 0.
struct SSoundBankSlot {
  char m_szName[33];       // the bank's file name with ".bnk", at most 32 characters
  uint32_t m_nBankId;
  void* m_poMemory;        // only for banks loaded from a stream
  uint32_t m_nSize;        // bytes, stream loads only
};

// One volume channel. Only the constructor writes the name, the scale and the default.
class CSoundChannel {
 public:
  CSoundChannel() : m_fScale(1.0f), m_fDefaultVolume(1.0f), m_fVolume(1.0f) {}
  FastString m_szName;
  float m_fScale;
  float m_fDefaultVolume;
  float m_fVolume;
};

// One registered object; m_poKey null when free, m_nId all ones once unregistered.
// The game parameter of each volume channel.
struct SVolumeControl {
  const char* m_szParameter;
  int m_nChannel;
};
extern const SVolumeControl kVolumeControlEnum[5];

extern const char* const kWWiseInitBankFilename;
extern const char* const kWWiseProjectBankFilename;

class CSoundEngine : public CSoundEngineBase {
 public:
  static constexpr int kMaxBanks = 32;
  static constexpr int kBankNameLength = 32;
  static constexpr int kChannelCount = 5;
  static constexpr int kMaxEnvironments = 10;
  static constexpr int kMaxActorObjects = 640;
  static constexpr int kMaxNonActorObjects = 256;
  static constexpr int kNameLength = 128;
  // Fixed game objects.
  static constexpr uint32_t kGlobalObject = 3;
  static constexpr uint32_t kVideoObject = 4;
  static constexpr uint32_t kMusicObject = 5;
  static constexpr uint32_t kAmbienceObject = 6;
  static constexpr uint32_t kFirstRoundRobinObject = 7;
  static constexpr uint32_t kRoundRobinEnd = 39;  // one past the last shared object
  static constexpr uint32_t kFirstActorObject = 39;
  static constexpr uint32_t kFirstNonActorObject = 679;
  static constexpr uint32_t kNoObject = 0xFFFFFFFFu;
  // Reports of the kit's thread that wait for the main thread, and the notified
  // instances they may reach.
  static constexpr int kMaxNotices = 1024;
  static constexpr int kMaxNotifiedInstances = 256;
  static constexpr int kMarkerLabelLength = 64;

  // An environment and its control value for a game object.
  struct SoundEnvironmentValue {
    const char* m_szName;
    float m_fRatio;
    float m_fDebugValue;
  };

  CSoundEngine();
  ~CSoundEngine() override;

  bool init(const char* config, bool flag) override;
  void kill() override;
  bool isInitialized() override { return m_bInitialized; }
  void readIni(CIniFile& ini) override {}
  void writeIni(CIniFile& ini) override {}
  void removeUnused() override;
  void process(float timeStep) override;
  void stop() override;
  void stopAllInstances(void* key, bool flag) override;
  bool registerActorGameObject(const CActorBase* actor, const char* name) override;
  bool registerNonActorGameObject(const void* object, const char* name) override;
  void unregisterActorGameObject(const CActorBase* actor) override;
  void unregisterNonActorGameObject(const void* object) override;
  unsigned long getGameObjectIDForNonActor(const void* object) const override;
  void setPositionAndOrientationForNonActorGameObject(const void* object, const CVector& position,
                                                      const CVector& orientation) override;
  void setParameter(const char* name, float value, const CActorBase* actor) const override;
  void setState(const char* group, const char* state) const override;
  bool setSwitch(const char* group, const char* value, const CActorBase* actor) const override;
  bool setMusicSwitch(const char* group, const char* value) const override;
  bool setAmbienceSwitch(const char* group, const char* value) const override;
  void resetLoadedBanks() override {}
  void pause(bool bPause, bool flag) override;
  bool getMute() override { return m_bMute; }
  void setMute(bool bMute) override;
  void toggleMute() override;
  HSoundInstance prepareSound(const HSound& sound, const char* name, int controllerSpeakers, bool flag,
                              float value) override;
  HSoundInstance startSound(const HSound& sound, const char* name, int controllerSpeakers, bool flag, float value,
                            bool flag2) override;
  void setListenerCount(int count) override {}
  void setListenerEnabled(bool enabled, int index) override {}
  void setListener(const CVector* position, const CVector* velocity, const CEulerAngles* orientation,
                   int index) override;
  void setMusic(const char* name) override;
  void setAmbience(const char* name) override;
  void startMusic() override;
  void startAmbience() override;
  void stopMusic() override;
  void stopAmbience() override;
  void disableBackgroundMusic() override {}
  void enableBackgroundMusic() override {}
  float getChannelVolume(int channel) override;
  void setChannelVolume(int channel, float volume) override;
  void setDefaultChannelVolumes() override;
  float getCurrentChannelVolume(int channel) override;
  bool setMasterReverb(int reverb) override { return true; }
  bool setMasterReverb(const char* reverb) override { return true; }
  void addDebugVars(CDevMenuNode* node) override {}
  void addDebugToDisplayList(CDisplayList& list) override {}
  void memoryUsageReport(COutStream& stream, bool flag) override {}
  bool configureTheoraAudio(float rate, int channels, int bits) override { return false; }
  bool startTheoraAudio() override { return false; }
  bool stopTheoraAudio() override { return false; }
  bool readyForMoreTheoraAudioData() override { return false; }
  bool submitTheoraAudioBuffer(ESpeaker speaker, float* samples) override { return false; }

  // Banks. The path form loads through the kit's streaming and waits for it; the stream
  // form reads a 4-byte little-endian size and that many bytes. A bank already loaded
  // (by its file name, letter case ignored) answers true. Every failure is a warning and
  // false, and leaves no slot taken by the stream form.
  bool loadBank(const char* path);
  bool loadBank(const char* path, CInStream& stream);
  bool unloadBank(const char* path);
  static void loadBankCallback(AkBankID bankId, AKRESULT result, AkMemPoolId memPoolId, void* cookie);
  // The package handler of "_bnk" chunks.
  static void packageHandler__bnk(int tag, const char* name, CInStream& stream);

  // Events (through HSound). A notified start fails to notify, playing like a positional
  // one, when the table of notified instances is full.
  HSoundInstance playSound(unsigned long eventId, void* key, const char* name, int controllerSpeakers, bool flag,
                           float value);
  HSoundInstance playPositionalSound(unsigned long eventId, const CVector& position, void* key, const char* name,
                                     int controllerSpeakers, float value);
  void playNotifiedPositionalSound(unsigned long eventId, const CVector& position, HSoundInstance& instance,
                                   int notifications, void* key);

  // Environments.
  void applyEnvironmentForActor(void* key, const CVector* position);
  void setEnvironmentsValues(void* key, const SoundEnvironmentValue* value1, const SoundEnvironmentValue* value2,
                             const SoundEnvironmentValue* value3, const SoundEnvironmentValue* value4);
  void setDryLevelValue(void* key, float level);
  void setEnvironmentVolume(const char* name, float volume);
  void bypassEnvironment(const char* name, bool bypass);
  void setEnvironmentIndividualSpeakerVolumes(const char* name, float frontLeft, float frontRight, float centre,
                                              float rearLeft, float rearRight, float lowFrequency, float extraLeft,
                                              float extraRight) {}
  // A full table answers false.
  bool registerEnvironmentObject(CWwiseEnvironment* environment);
  void unregisterEnvironmentObject(CWwiseEnvironment* environment);

  // Movie audio: count samples of the speaker's voice into out; a speaker past the source's
  // channel count leaves out as it was.
  void consumeStreamingData(ESpeaker speaker, int count, float* out);
  // The feeding side of the same voices (see CTheoraVoice); a speaker outside the eight
  // does nothing and answers false.
  void setStreamingBuffers(ESpeaker speaker, float* const* buffers, int count, int bytes);
  bool queueStreamingData(ESpeaker speaker, const float* samples);

  // For the kit's notification callback (any thread): queues one report for the main
  // thread. A full queue drops it and counts the drop.
  void queueNotice(AkCallbackType type, const AkCallbackInfo& info);
  // For HSoundInstance: the instance will be gone or no longer playing; reports for it
  // are dropped from now on.
  void forgetNotifiedInstance(const HSoundInstance* instance);
  int getDroppedNoticeCount() const;
  uint32_t getStreamingDeviceId() const { return static_cast<uint32_t>(m_nStreamingDeviceId); }

 private:
  struct SNotice {
    AkCallbackType m_eType;
    uint32_t m_nPlayingId;
    void* m_poCookie;
    float m_fDuration;
    char m_szLabel[kMarkerLabelLength];
  };
  struct SNotifiedInstance {
    const HSoundInstance* m_poInstance;
    uint32_t m_nPlayingId;
  };

  void forgetKitState();
  uint32_t getGameObjectForKey(void* key);
  int findActorSlot(const void* key) const;
  const CActorBase* findRegisteredActor(const void* key) const;
  int findBankSlot(const char* bankName) const;
  bool checkBankSlot(const char* path, const char* bankName, bool& bDone, int& slot);
  void emptyBankSlot(int slot);
  bool startKit();
  void registerFixedGameObjects();
  void setBackground(const char* name, uint32_t gameObject, HSound& sound, HSoundInstance& instance, char* szName);
  void startBackground(uint32_t gameObject, HSoundInstance& instance);
  void deliverNotices();
  void deliverNotice(const SNotice& notice);
  bool rememberNotifiedInstance(const HSoundInstance* instance, uint32_t playingId);

  SSoundBankSlot m_aBankSlots[kMaxBanks];
  std::atomic<bool> m_bBankLoadDone;  // set by the bank thread after the result
  AKRESULT m_eBankLoadResult;
  bool m_bInitialized;
  CTheoraVoice m_aTheoraVoices[eSpeakerCount];
  AkDeviceID m_nStreamingDeviceId;
  int m_nChannelCount;
  CSoundChannel m_aChannels[kChannelCount];
  uint32_t m_nRoundRobin;
  CWwiseEnvironment* m_apoEnvironments[kMaxEnvironments];
  SGameObjectSlot m_aActorObjects[kMaxActorObjects];
  CGameObjectSlotIndex m_oActorObjectIndex;
  SGameObjectSlot m_aNonActorObjects[kMaxNonActorObjects];
  HSound m_oMusic;
  HSoundInstance m_oMusicInstance;
  char m_szMusicName[kNameLength + 1];
  HSound m_oAmbience;
  HSoundInstance m_oAmbienceInstance;
  char m_szAmbienceName[kNameLength + 1];
  uint32_t m_nForcedGameObject;
  bool m_bMute;

  // The kit's reports on their way to the main thread (a ring under m_poNoticeMutex).
  void* m_poNoticeMutex;
  SNotice m_aNotices[kMaxNotices];
  int m_nNoticeHead;
  int m_nNoticeCount;
  int m_nDroppedNotices;
  SNotifiedInstance m_aNotifiedInstances[kMaxNotifiedInstances];
};

extern CSoundEngine* gSound;
// Guards the movie voices; created by the first init and never destroyed (recursive).
extern void* streamingMutex;
// The channel of every warning of the sound glue.
extern const char* const DEBUG_CHANNEL_SOUND;
