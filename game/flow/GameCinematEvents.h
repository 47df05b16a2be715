// The cinematic event kinds that drive characters, beside the engine's general ones:
//   CCinematEventAnimation  plays an animation on a character's channel
//   CCinematEventDialog     a spoken line with its subtitle
//   CCinematEventLookat     turns a character's head toward an actor for the duration
// An event whose character does not exist does nothing and, for the look-at, is done at
// once.
#pragma once

#include "entity/EntityHandle.h"
#include "framework/cinematics/CinematEvents.h"

class CActor;
class CCharacter;

class CCinematEventAnimation : public CCinematEventBase {
 public:
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override;
  static const int kNameSize = 64;
  static CEntity* create() { return new CCinematEventAnimation; }
  CCinematEventAnimation();

  // Resolves the animation by name on the character's skeleton, the channel by name on
  // its model (0 when none matches) and the neighbour events; false when the character
  // exists without a skinned model or skeleton.
  bool setup(CCinemat* cinemat, int index) override;
  // Starts the animation on the character; nothing without one. Running.
  int execute() override;
  // Done once the exit tween is due: the right neighbour's entry tween when there is one,
  // else the event's own exit tween; a channel other than 0 without a right neighbour is
  // faded back to animation 0.
  int process(float step) override;
  // The request's speed for playback type 2: the animation played count times over the
  // event's duration.
  static float speedForCount(float duration, float count, int frameCount, float fps);

  CEntityHandle<CActor> actor;
  int leftEventIndex = -1;
  int rightEventIndex = -1;
  int animationNumber = -1;
  char animationName[kNameSize];
  int channelNumber = 0;
  char channelName[kNameSize];
  float tweenTime = 0.25f;
  float exitTweenTime = 0.25f;
  float entryFrame = 0.0f;
  float targetBlendPct = 1.0f;
  int playbackType = 0;
  float animationScale2 = 1.0f;
  float animationScale3 = 1.0f;
  CCinematEventAnimation* m_poLeftEvent = nullptr;
  CCinematEventAnimation* m_poRightEvent = nullptr;

 private:
  CCharacter* character() const;
};

class CCinematEventDialog : public CCinematEventBase {
 public:
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override;
  static const int kTagSize = 32;
  static CEntity* create() { return new CCinematEventDialog; }
  CCinematEventDialog();

  void preExecute() override {}
  // Shows the line's subtitle and plays it (clearing the subtitles first when asked); a tag
  // the dialogue database lacks shows nothing. Running.
  int execute() override;
  int executePreview() override { return execute(); }
  // Done when the duration has passed, whether or not the line still plays.
  int process(float step) override;
  int processPreview(float step) override { return process(step); }
  // A character still talking stops.
  void onSkip() override;

  CEntityHandle<CActor> actor;
  bool disableChatAnimation = false;
  char dialogString[kTagSize];
  int m_eSubtitleIcon = 0;
  bool m_bSubtitledAlways = false;
  bool m_bClearCurrentSubtitles = true;
};

class CCinematEventLookat : public CCinematEventBase {
 public:
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override;
  static CEntity* create() { return new CCinematEventLookat; }

  // Done at once without the character; otherwise its look-at switch is kept and set, and
  // it looks at the target when there is one. Running.
  int execute() override;
  // Done when the duration has passed, with the look-at undone.
  int process(float step) override;
  // A started event undoes its look-at.
  void onSkip() override;

  CEntityHandle<CActor> me;
  CEntityHandle<CActor> actor;
  bool disableLookAt = false;
  int m_nPreviousLookAtSwitch = 0;

 private:
  void restore();
};

// The engine's cinematic event classes, then the three above, then the streaming
// cinematic event, each registered in gCinematEventRegistry and declared to the scripts.
void initCinematClasses();
