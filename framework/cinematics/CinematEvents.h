// The engine's cinematic event kinds, as far as the timelines use them so far.
//
// Every kind is registered in the cinematic event registry, so that level texts naming it
// load; the script event calls its level-script function when it starts. The others
// answer the event protocol with the base behaviour and finish as soon as they start;
// their sounds, fades, camera moves, depth of field, effects and streamed animation come
// with their own work.
#pragma once

#include "framework/cinematics/CinematEventBase.h"
#include "script/EventCommand.h"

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

// Abstract: the common parent the game's sound events may share; no behaviour of its own.
class CCinematEventSound : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  int execute() override { return eDone; }
};

class CCinematEventPlaySound : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  static CEntity* create() { return new CCinematEventPlaySound; }
  int execute() override { return eDone; }
};

class CCinematEventFade : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  static CEntity* create() { return new CCinematEventFade; }
  int execute() override { return eDone; }
};

class CCinematEventCameraPath : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  static CEntity* create() { return new CCinematEventCameraPath; }
  int execute() override { return eDone; }
};

class CCinematEventDOF : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  static CEntity* create() { return new CCinematEventDOF; }
  int execute() override { return eDone; }
};

class CCinematEventLumivexEffect : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  static CEntity* create() { return new CCinematEventLumivexEffect; }
  int execute() override { return eDone; }
};

// Plays a streaming cinematic; registered by the game after the engine's kinds.
class CCinematMaxMaya : public CCinematEventBase {
  CINEMAT_EVENT_CLASS_MEMBERS();

 public:
  static CEntity* create() { return new CCinematMaxMaya; }
  int execute() override { return eDone; }
};

#undef CINEMAT_EVENT_CLASS_MEMBERS
