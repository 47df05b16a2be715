// The engine's cinematic event kinds. Every kind is registered in the cinematic event
// registry with its properties, so that level texts naming it load, and answers the event
// protocol of CCinematEventBase:
//   CCinematEventScript         calls a level-script function
//   CCinematEventSound          abstract parent of the sound events; nothing of its own
//   CCinematEventPlaySound      plays a sound event, at an actor when one is named
//   CCinematEventFade           fades the screen in from a colour or out to it
//   CCinematEventCameraPath     puts the game camera on a camera path for its duration
//   CCinematEventDOF            blends the depth-of-field planes from one set to another
//   CCinematEventLumivexEffect  starts a particle effect at an actor, a bone or a tag
//   CCinematMaxMaya             plays a streaming cinematic (registered by the game)
// An event that cannot find what it names does nothing visible and is done at once.
#pragma once

#include "core/String.h"
#include "entity/EntityHandle.h"
#include "framework/cinematics/CinematEventBase.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"
#include "script/EventCommand.h"

class CActor;

// Declares the registration members every event kind has.
#define CINEMAT_EVENT_CLASS_MEMBERS()              \
 public:                                           \
  static CEntityClassType& registryEntry();        \
  static void initClass(CEntityClassTypeRegistry* registry); \
  static int fileVersion;                          \
  CEntityClassType* getClassType() const override

// Calls a level-script function when the cinematic reaches it.
class CCinematEventScript : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  CCinematEventScript();
  static CEntity* create() { return new CCinematEventScript; }
  // Calls the function with no target and no arguments; done at once.
  int execute() override;

  CEventCommand command;
};

// Abstract: the common parent of sound events; no behaviour of its own.
class CCinematEventSound : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  int execute() override { return eDone; }
};

class CCinematEventPlaySound : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  static CEntity* create() { return new CCinematEventPlaySound; }
  ~CCinematEventPlaySound() override;
  // Looks the sound event up by name (an empty name leaves it unknown).
  bool setup(CCinemat* cinemat, int index) override;
  // Plays the sound, at the actor when it resolves (at its bounds centre while a cinematic
  // controls it), else unpositioned; done at once: the sound plays on by itself.
  int execute() override;
  // Stops the sound it started.
  void onSkip() override;

  DynamicString soundFileName;
  CEntityHandle<CActor> actor;
  HSound m_sound;
  HSoundInstance m_soundInstance;
};

// Works on the game's screen fade.
class CCinematEventFade : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  static CEntity* create() { return new CCinematEventFade; }
  // Type 0 fades in from the colour to a clear screen, any other type fades out from a
  // clear screen to the colour, over the event's duration. The colour's alpha is ignored.
  int execute() override;
  // A finished fade-out keeps the screen covered.
  int process(float step) override;
  void onSkip() override;

  int fadeType = 0;
  unsigned int fadeColor = 0;
};

// Flies the game camera along a camera path for the event's duration.
class CCinematEventCameraPath : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  static CEntity* create() { return new CCinematEventCameraPath; }
  // Keeps the actor when it is a camera-path actor (or derived from one), else null.
  bool setup(CCinemat* cinemat, int index) override;
  // Puts the game camera on the path (with the transition in) until the event's end;
  // without a path there is nothing to do: done at once.
  int execute() override;
  // At the end, the camera leaves the path (with the transition out) unless the cinematic
  // keeps it; a skip of a started event always takes it off.
  int process(float step) override;
  void onSkip() override;

  CEntityHandle<CActor> actor;
  bool cinematKeepsCamera = false;
  float transitionIn = 0.0f;
  float transitionOut = 0.0f;
  CActor* m_poPath = nullptr;

 private:
  void leavePath();
};

// Blends the renderer's depth-of-field planes over its duration and then gives back what
// it found.
class CCinematEventDOF : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  // The saved settings start as the renderer's current ones.
  CCinematEventDOF();
  static CEntity* create() { return new CCinematEventDOF; }
  int execute() override;
  int process(float step) override;
  void onSkip() override;

  float nearStartDepthBegin = 0.0f, nearEndDepthBegin = 0.0f, farStartDepthBegin = 0.0f, farEndDepthBegin = 0.0f;
  float nearStartDepthEnd = 0.0f, nearEndDepthEnd = 0.0f, farStartDepthEnd = 0.0f, farEndDepthEnd = 0.0f;
  bool m_bSavedEnable;
  float m_afSavedPlanes[4];

 private:
  void restoreSaved();
};

// Starts a particle effect through the effect facade: where the effect manager puts it,
// at the actor, or at one of its bones or tags, followed or placed once (fire and forget).
class CCinematEventLumivexEffect : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  static const int kNameFieldSize = 64;
  static CEntity* create() { return new CCinematEventLumivexEffect; }
  // Leaves a running effect alone: it belongs to the effect manager.
  ~CCinematEventLumivexEffect() override;
  // Caches the effect; a definition with a duration of its own lends it to the event.
  bool setup(CCinemat* cinemat, int index) override;
  int execute() override;
  // Releases the effect (it ends by itself) once the duration is reached.
  int process(float step) override;
  // Kills the effect at once.
  void onSkip() override;

  DynamicString effectFileName;
  bool bFireAndForget = false;
  CEntityHandle<CActor> hActor;
  int boneNumber = -1;
  char boneName[kNameFieldSize] = "";
  int tagNumber = -1;
  char tagName[kNameFieldSize] = "";
  int m_hEffect = 0;
  bool m_bSkeletalEmitter = false;

 private:
  void startEffect();
};

// Plays a streaming cinematic by name; registered by the game after the engine's kinds.
class CCinematMaxMaya : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  static CEntity* create() { return new CCinematMaxMaya; }
  ~CCinematMaxMaya() override;
  // Caches the streaming cinematic; false (failing the cinematic) when it cannot, saying why.
  bool setup(CCinemat* cinemat, int index) override;
  const char* getSetupFailure() const override { return m_oSetupFailure; }
  // While a level is loaded: cues it at 0 and waits until it is buffered, at most the
  // streaming cinematics' stall time-out.
  void startup() override;
  // Plays it from the event's local time; done at once: it runs on by itself.
  int execute() override;
  void onSkip() override;

  DynamicString cinematFileName;

 private:
  DynamicString m_oSetupFailure;
};

#undef CINEMAT_EVENT_CLASS_MEMBERS
