// A placed actor that a character walks to and uses. It says who may use it (a class and a
// name pattern; a hero when the node allows heroes), holds up to seven animations that the
// user cycles through, raises level-script events while a character is on its way, arrives,
// finishes or passes an animation signal, rests for its idle time after a completed use,
// and shows its context text on the HUD while a hero that may use it stands near.
#pragma once

#include "core/String.h"
#include "game/actors/Actor.h"
#include "script/EventCommand.h"

class CCharacter;
class CDialogDatabaseEntry;

class CAINode : public CActor {
 public:
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static CEntity* CreateFunc();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  static const int kAnimationCount = 7;
  static const int kNamesPerAnimation = 4;
  enum EState { eStateFree = 0, eStateResting = 3 };

  CAINode();
  ~CAINode() override;

  // The actor's set-up, a unit box on the floor and the four events; false when an event
  // does not resolve. A context tag the dialogue table does not know only warns.
  bool setup(String& error, CStrList& warnings) override;
  // The rest runs down; then the hero's proximity.
  void process(float dt) override;
  // The animation block ("Animation_list"), then the actor's own text.
  bool writeText(CWriter& writer, String& error) override;
  // The animation block, whose name is matched without case; others go to the actor. The
  // count must lie within the seven entries.
  bool readBlockText(const char* blockName, CReader& reader, String& error) override;

  // Free, the character allowed (a hero always when heroes may use the node; otherwise the
  // class and the name pattern), and no other listed character within 4 feet.
  bool isAvailable(CCharacter* character);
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
  // 2 feet along the node's forward axis and 4 feet up.
  CVector getLookAtPoint() override;
  // Shows the context text to a hero that may use the node and stands within 9 feet.
  void processProximity();

  int m_nState = eStateFree;
  float m_fRestTimer = 0.0f;
  float idleTime = 5.0f;
  DynamicString allowedClasses;
  DynamicString filterBaseName;
  bool heroCanUseMeFlag = false;
  DynamicString contextDisplayTag;
  const CDialogDatabaseEntry* m_poContextEntry = nullptr;
  CEventCommand arrivalEvent;
  CEventCommand completionEvent;
  CEventCommand enRouteEvent;
  CEventCommand animationSignalEvent;
  int m_anAnimation[kAnimationCount];
  int m_nAnimationCursor = 0;
  int m_nAnimationCount = 0;
  DynamicString m_aszAnimationNames[kAnimationCount][kNamesPerAnimation];
};
