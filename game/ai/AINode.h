// A placed actor that a character walks to and uses. Its least form holds what a character
// asks of the node it holds: the animations the node cycles through, its completion and
// animation-signal events, and its release into rest or freedom. Placement, the user
// filters, the level text, the hero's context text and the class's registration join it
// when the node is built here.
#pragma once

#include "game/actors/Actor.h"
#include "script/EventCommand.h"

class CCharacter;

class CAINode : public CActor {
 public:
  static CEntityClassType& registryEntry();
  static CEntity* CreateFunc();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  static const int kAnimationCount = 7;
  enum EState { eStateFree = 0, eStateResting = 3 };

  CAINode();
  ~CAINode() override;

  // The animation entry under the cursor (-1 for none); the cursor moves on, from the last
  // entry back to the first.
  int getNextAni();
  // Raises the completion event with the node and the character, when the event is set.
  virtual void completionNotify(CCharacter* character);
  // Raises the animation-signal event with the node, the character and the text, when the
  // event is set and there is a text.
  virtual void animationSignalNotify(CCharacter* character, const char* text);
  // A completed use rests the node for its idle time; an aborted one frees it at once.
  void release(bool bCompleted);

  int m_nState = eStateFree;
  float m_fRestTimer = 0.0f;
  float m_fIdleTime = 5.0f;
  int m_anAnimation[kAnimationCount];
  int m_nAnimationCursor = 0;
  CEventCommand completionEvent;
  CEventCommand animationSignalEvent;
};
