// The sound kit's engine: banks loaded by name or from memory, events posted by id on game
// objects, game objects with positions, the listener, switches, states, game parameters,
// environments, and notifications delivered from the kit's own audio thread. There is no
// audio device: playing sounds are records that end after their duration.
#pragma once

#include "kits/sound/AkPlugin.h"
#include "kits/sound/AkTypes.h"

namespace AK {
namespace SoundEngine {

struct AkInitSettings {
  uint32_t uMaxNumPaths;
  uint32_t uMaxNumTransitions;
  uint32_t uDefaultPoolSize;
  float fDefaultPoolRatioThreshold;
  uint32_t uCommandQueueSize;
  uint32_t uDebugPoolSize;       // 262,144 by default; 0 leaves the debug channel out
  uint32_t uDebugQueuePoolSize;  // 65,536 by default
};

// Output modes of the platform's mixer.
enum { AK_OutputStereo = 0, AK_OutputSurround = 2 };

struct AkPlatformInitSettings {
  uint32_t uLEngineThreadStackSize;
  uint32_t uBankManagerThreadStackSize;
  uint32_t uLEngineDefaultPoolSize;
  float fLEngineDefaultPoolRatioThreshold;
  uint32_t uNumRefillsInVoice;
  uint32_t eOutputMode;
  uint32_t uDebugThreadStackSize;  // 16,384 by default
};

void GetDefaultInitSettings(AkInitSettings& settings);
void GetDefaultPlatformInitSettings(AkPlatformInitSettings& settings);
// Needs the memory manager, the stream manager and one streaming device. Starts the kit's
// thread. Fails when already initialised, when a need is missing or the pools cannot be had.
AKRESULT Init(AkInitSettings* settings, AkPlatformInitSettings* platformSettings);
bool IsInitialized();
// Stops every sound, unloads every bank, drops every game object and ends the kit's thread.
void Term();

// Hands the frame's work to the audio thread: time moves on by the frame step, ended
// sounds notify, queued notifications are delivered.
AKRESULT RenderAudio();

AKRESULT RegisterPlugin(AkPluginType type, uint32_t companyId, uint32_t pluginId,
                        AkCreatePluginCallback createPlugin, AkCreateParamCallback createParams);

// The 32-bit FNV-1 hash of the name with A to Z made lower case; 0 for null.
AkUniqueID GetIDFromString(const char* name);

// Starts loading a bank file by name on the bank thread through the stream manager; the
// callback reports the end. bankId gets the id at once (the hash of the name without
// its extension). Fails to start when the kit is down or the name is empty.
AKRESULT LoadBank(const char* name, AkBankCallbackFunc callback, void* cookie, AkMemPoolId memPoolId,
                  AkBankID& bankId);
// Loads a bank from memory the caller keeps until the bank is unloaded.
AKRESULT LoadBank(const void* memory, uint32_t size, AkBankID& bankId);
AKRESULT UnloadBank(AkBankID bankId, AkMemPoolId* memPoolId);
AKRESULT ClearBanks();
AKRESULT ClearPreparedEvents();

AKRESULT RegisterGameObj(AkGameObjectID gameObject, const char* name);
AKRESULT UnregisterGameObj(AkGameObjectID gameObject);
AKRESULT UnregisterAllGameObj();
// listenerMask all ones: for every listener.
AKRESULT SetPosition(AkGameObjectID gameObject, const AkSoundPosition& position, uint32_t listenerMask);
AKRESULT SetListenerPosition(const AkListenerPosition& position, uint32_t listener);

// The playing id of the new sound, or AK_INVALID_PLAYING_ID when no loaded bank defines
// the event or the game object is not registered.
AkPlayingID PostEvent(AkUniqueID eventId, AkGameObjectID gameObject, uint32_t callbackFlags,
                      AkCallbackFunc callback, void* cookie, uint32_t externalSources, void* externalSourceArray);
// AK_INVALID_GAME_OBJECT stops every sound.
void StopAll(AkGameObjectID gameObject);
void StopPlayingID(AkPlayingID playingId, AkTimeMs transition, AkCurveInterpolation curve);
// How long the sound has played by the kit's clock (which moves by the frame step at each
// RenderAudio), in elapsed; AK_IDNotFound once it has ended or been stopped, or for an id
// the kit never gave.
AKRESULT GetElapsedPlayTime(AkPlayingID playingId, AkTimeMs& elapsed);

// AK_INVALID_GAME_OBJECT sets the value globally.
AKRESULT SetRTPCValue(const char* name, float value, AkGameObjectID gameObject);
AKRESULT SetState(const char* group, const char* state);
AKRESULT SetSwitch(const char* group, const char* value, AkGameObjectID gameObject);

AKRESULT SetGameObjectEnvironmentsValues(AkGameObjectID gameObject, AkEnvironmentValue* values, uint32_t count);
AKRESULT SetGameObjectDryLevelValue(AkGameObjectID gameObject, float level);
AKRESULT SetEnvironmentVolume(AkUniqueID environment, float volume);
AKRESULT BypassEnvironment(AkUniqueID environment, bool bypass);

}  // namespace SoundEngine

namespace MusicEngine {

struct AkMusicSettings {
  float fStreamingLookAheadRatio;
};

void GetDefaultInitSettings(AkMusicSettings& settings);
// Needs the sound engine.
AKRESULT Init(AkMusicSettings* settings);
void Term();

}  // namespace MusicEngine
}  // namespace AK
