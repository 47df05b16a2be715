// The sound engine as the rest of the program sees it. gSoundBase points to the one engine
// object from static initialisation on; until init has brought the kit up, every
// operation is harmless (it plays, sets and stops nothing).
//
// Sounds are started through HSound and followed through HSoundInstance. A key is the
// object a sound belongs to: a registered actor, another registered object, or null.
// All operations are for the main thread.
#pragma once

#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"

class CActorBase;
class CDevMenuNode;
class CDisplayList;
class CEulerAngles;
class CIniFile;
class COutStream;
class CVector;

// The speakers of a movie's sound, in the kit's channel order.
enum ESpeaker {
  eSpeakerFrontLeft = 0,
  eSpeakerFrontRight = 1,
  eSpeakerCentre = 2,
  eSpeakerRearLeft = 3,
  eSpeakerRearRight = 4,
  eSpeakerLowFrequency = 5,
  eSpeakerExtraLeft = 6,
  eSpeakerExtraRight = 7,
  eSpeakerCount = 8
};

class CSoundEngineBase {
 public:
  virtual ~CSoundEngineBase() {}

  // Brings the kit up and loads the start-up banks; true when the engine runs (at once
  // when it already does). The arguments are not used.
  virtual bool init(const char* config, bool flag) = 0;
  // Stops every sound and takes the kit down; a later init starts afresh.
  virtual void kill() = 0;
  virtual bool isInitialized() = 0;
  virtual void readIni(CIniFile& ini) = 0;
  virtual void writeIni(CIniFile& ini) = 0;
  // Drops what was cached for the level that ends.
  virtual void removeUnused() = 0;
  // Once a frame: actors' game objects follow the actors, the kit renders, and what the
  // kit reported since the last frame reaches the handles and actors it concerns.
  virtual void process(float timeStep) = 0;
  // Stops every playing sound.
  virtual void stop() = 0;
  // Stops the sounds of the key's actor, or every sound for no key. The flag is not used.
  virtual void stopAllInstances(void* key, bool flag) = 0;

  // Game objects. Registering twice answers true and changes nothing; a full table answers
  // false (the object's sounds then take shared objects).
  virtual bool registerActorGameObject(const CActorBase* actor, const char* name) = 0;
  virtual bool registerNonActorGameObject(const void* object, const char* name) = 0;
  virtual void unregisterActorGameObject(const CActorBase* actor) = 0;
  virtual void unregisterNonActorGameObject(const void* object) = 0;
  // The object's kit id, or all ones when it is not registered.
  virtual unsigned long getGameObjectIDForNonActor(const void* object) const = 0;
  virtual void setPositionAndOrientationForNonActorGameObject(const void* object, const CVector& position,
                                                              const CVector& orientation) = 0;

  // Game parameters, states and switches. A parameter for no actor, or for one that is
  // not registered, is set globally. Null names do nothing (the switches answer false).
  virtual void setParameter(const char* name, float value, const CActorBase* actor) const = 0;
  virtual void setState(const char* group, const char* state) const = 0;
  virtual bool setSwitch(const char* group, const char* value, const CActorBase* actor) const = 0;
  virtual bool setMusicSwitch(const char* group, const char* value) const = 0;
  virtual bool setAmbienceSwitch(const char* group, const char* value) const = 0;
  virtual void resetLoadedBanks() = 0;

  // Pausing sends the sound project's pause event once; resuming sends its resume event
  // only after a pause. The second argument is not used.
  virtual void pause(bool bPause, bool flag) = 0;
  virtual bool getMute() = 0;
  // Sends the mute or unmute event every time, whatever the earlier state.
  virtual void setMute(bool bMute) = 0;
  virtual void toggleMute() = 0;

  // Both give an empty instance: sounds start through HSound.
  virtual HSoundInstance prepareSound(const HSound& sound, const char* name, int controllerSpeakers, bool flag,
                                      float value) = 0;
  virtual HSoundInstance startSound(const HSound& sound, const char* name, int controllerSpeakers, bool flag,
                                    float value, bool flag2) = 0;

  virtual void setListenerCount(int count) = 0;
  virtual void setListenerEnabled(bool enabled, int index) = 0;
  // Places listener 0; position and orientation must not be null.
  virtual void setListener(const CVector* position, const CVector* velocity, const CEulerAngles* orientation,
                           int index) = 0;

  // The music and the ambience: one event each, on their own game objects. A name starts
  // its event (what it does to the one playing is the sound project's business); null
  // stops and forgets it.
  virtual void setMusic(const char* name) = 0;
  virtual void setAmbience(const char* name) = 0;
  virtual void startMusic() = 0;
  virtual void startAmbience() = 0;
  virtual void stopMusic() = 0;
  virtual void stopAmbience() = 0;
  virtual void disableBackgroundMusic() = 0;
  virtual void enableBackgroundMusic() = 0;

  // Volume channels 0 to 4: effects, dialogue, music, ambience, movies. A volume reaches
  // the kit as a global game parameter.
  virtual float getChannelVolume(int channel) = 0;
  virtual void setChannelVolume(int channel, float volume) = 0;
  virtual void setDefaultChannelVolumes() = 0;
  // The channel's scale times its volume; 0.0 outside 0 to 4.
  virtual float getCurrentChannelVolume(int channel) = 0;

  virtual bool setMasterReverb(int reverb) = 0;
  virtual bool setMasterReverb(const char* reverb) = 0;
  virtual void addDebugVars(CDevMenuNode* node) = 0;
  virtual void addDebugToDisplayList(CDisplayList& list) = 0;
  virtual void memoryUsageReport(COutStream& stream, bool flag) = 0;

  // Movie sound through the engine: not offered here, every one answers false.
  virtual bool configureTheoraAudio(float rate, int channels, int bits) = 0;
  virtual bool startTheoraAudio() = 0;
  virtual bool stopTheoraAudio() = 0;
  virtual bool readyForMoreTheoraAudioData() = 0;
  virtual bool submitTheoraAudioBuffer(ESpeaker speaker, float* samples) = 0;
};

// The one engine, from static initialisation on (never null).
extern CSoundEngineBase* gSoundBase;
