// The sound functions of level scripts (script natives that forward to the sound engine
// and the sound handles), and four plain functions for game code.
#pragma once

class CActorBase;

class SoundGlobals {
 public:
  static constexpr int kScriptHandleCount = 500;

  // Registers the script enumeration EControllerSpeaker and the 32 sound functions.
  static void initClass();
  static void initClass_IMPL();
  // How many script handles cacheSfx has used.
  static int getScriptHandleCount();
};

// Plays the event by name (no key, or the actor as key); false for a null or empty name.
bool setMusic(const char* name);
bool soundEventGlobal(const char* name);
bool soundEventActor(const char* name, CActorBase* actor);
bool setMusicSwitch(const char* group, const char* value);
// Forgets every handle cacheSfx filled; the engine's removeUnused calls it.
void releaseScriptHandles();
