// The controller that chooses what a character looks at and turns its head toward it:
// the characters nearby that it faces (a talking one counts three times), an actor a
// script names, or the point its AI controller wants looked at. It glances now and then
// at another candidate and at newcomers. The head itself is turned by the base controller.
#pragma once

#include "anim/LookatController.h"
#include "core/math/Vector.h"
#include "entity/EntityHandle.h"

class CActor;
class CCharacter;

// One thing to look at: an actor (kinds 1 and 2) or a world point (kind 3).
struct SLookatObject {
  enum EKind { eNone = 0, eCandidate = 1, eScriptTarget = 2, ePoint = 3 };
  CEntityHandle<CActor> hActor;
  CVector vecPoint = CVector(0.0f, 0.0f, 0.0f);
  int32_t eKind = eScriptTarget;
  float fScore = 0.0f;
  bool bWasListed = false;  // the candidate was in the previous list as well
};

// The score (how squarely the character faces it, falling off to 0 at 70 feet) of a point
// for the character's eyes; true when nothing blocks the line from the eyes to it. Points
// beyond 70 feet are refused (false) without a score.
bool testLookatObjectHelper(CCharacter* character, const CVector& point, float& score);

class CCharacterLookatController : public CLookatController {
 public:
  enum ELookatState { eNone = 0, eBest = 1, eGlance = 2, eGlanceAtNew = 3, eScriptTarget = 4, eAIPoint = 5 };
  static const int kMaxObjects = 10;
  // Seconds of looking at the best candidate before glancing at another, and of a glance.
  static constexpr float kGlanceAfter = 5.0f;
  static constexpr float kGlanceLength = 2.0f;

  // Takes the character when its skeleton has a head bone to turn; otherwise the
  // controller stays without an owner and does nothing.
  void init(CCharacter* owner);
  // Chooses what to look at when the owner's look-at timer runs out, moves between the
  // states and keeps the head on the current object.
  void process(float dt);
  // Lists up to 10 characters in view, best first; the index of the best one that was not
  // in the previous list, or -1.
  int buildObjectList();
  // Enters the state: the current object it looks at and the head's blend toward it.
  void setState(ELookatState state);
  // Keeps the head on the object (an actor's look-at point or the point).
  void updateLookatData(const SLookatObject& object);
  // The sort order of candidates: higher score first.
  static bool scoreSortCmpFunc(const SLookatObject& a, const SLookatObject& b) { return a.fScore > b.fScore; }

  CCharacter* getOwner() const { return m_poOwner; }
  ELookatState getState() const { return m_eState; }
  float getStateTime() const { return m_fStateTime; }
  int getObjectCount() const { return m_nObjectCount; }
  const SLookatObject& getObject(int index) const { return m_aObjects[index]; }
  const SLookatObject& getCurrentObject() const { return m_oCurrent; }

 private:
  // Where the object's target lies in the owner's body space; false for kind 0 or a
  // vanished actor.
  bool objectBodyPoint(const SLookatObject& object, CVector& out) const;
  bool isTalkingCandidate(const SLookatObject& object) const;

  CCharacter* m_poOwner = nullptr;
  SLookatObject m_aObjects[kMaxObjects];
  int32_t m_nObjectCount = 0;
  ELookatState m_eState = eNone;
  float m_fStateTime = 0.0f;
  SLookatObject m_oCurrent;
  SLookatObject m_oNext;
};
