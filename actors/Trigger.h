// The level designer's invisible volume: a box or an upright cylinder that watches which
// actors are inside it and raises script events when that changes (activation edges,
// periodic activation, entry, presence, exit and the direction of passage), or that counts
// the hits it takes. Scripts also use it as a region: containment, enabling, disabling and
// hurting the actors inside.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "script/EventCommand.h"

// The originator filters that triggers and switches share: the class expression, the name
// pattern ("*" lets every name pass) and the hero, dead and soft-body tests (1: the actor
// must have the quality, 0: it must not, any other value: no test; the last two only
// for characters).
bool passesOriginatorFilters(CActor* actor, const char* classes, const char* nameFilter, int heroFilter,
                             int deadFilter, int softBodyFilter);

class CTrigger : public CActor {
 public:
  static CEntity* create() { return new CTrigger; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties, exports the script class and
  // its methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  static constexpr int kMaxTracked = 32;
  static constexpr int kMaxCandidates = 64;
  static constexpr int kMaxSearchResults = 256;
  static constexpr int kMaxRegionResults = 512;
  static constexpr int kEventCount = 10;

  enum EShape { eShapeBox = 0, eShapeCylinder = 1 };
  enum EActivation {
    eActivationNone = 0,
    eActivationContainsActor = 1,
    eActivationCollision = 2,
    eActivationDamage = 3,
    eActivationFlow = 4,
    eActivationCameraInside = 5,
    eActivationActorOrCamera = 6,
    eActivationPlayerLooksAt = 7,
    eActivationPlayerNear = 8
  };
  // The event commands in property order.
  enum EEvent {
    eEventOn = 0,
    eEventRisingEdge,
    eEventFallingEdge,
    eEventActorEnter,
    eEventActorInside,
    eEventActorLeave,
    eEventEnterUpStream,
    eEventEnterDownStream,
    eEventLeaveUpStream,
    eEventLeaveDownStream
  };

  CTrigger();

  // 0 inside the volume; otherwise -1 or +1 by the side of the local YZ plane.
  int codePoint(const CVector& point) const;
  // False for null; else whether the actor's bounds centre is inside.
  bool containsActor(const CActor* actor) const;
  // The class, name, hero, dead and soft-body filters.
  bool isValidOriginator(CActor* actor) const;
  // Disables every actor of the classes that the vicinity search finds inside.
  void deleteActorsInsideMe(const char* classes);
  // Enables the disabled actors of the game's list inside; a non-empty pattern also has to
  // match the name.
  void enableActorsInsideMe(const char* classes, const char* nameFilter);
  // Hurts every actor of the classes inside with one record, the trigger its attacker.
  void hurtActorsInsideMe(const char* classes, int damageType, float amount);
  // The tracking step; false when an event call disabled the trigger.
  bool processNearbyActors(bool* outActive);
  // The script's setMaxHitPoints: the maximum truncated, the current the value itself.
  void setMaxHitPoints(float value);

  // ---- CActorBase ----
  void onEnabled(bool bEnabled) override;
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override {}
  void processAutonomy(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  bool collideWithMe(CCollisionInfo& info) override;
  bool getHurt(SDamageInfo& damage) override;
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;
  int getAimPointList(CVector* points) override;
  void callEventCommandPassingThis(const CEventCommand& command) override;

  // ---- Properties ----
  int m_nShape = eShapeBox;
  CVector m_vecTriggerSize = CVector(10.0f, 10.0f, 9.0f);
  DynamicString m_szAllowedActorClasses;
  char m_szFilterBaseName[32];
  int m_nFilterHeroExclusive = 2;
  int m_nFilterDeadExclusive = 2;
  int m_nFilterSBSActiveExclusive = 2;
  uint32_t m_nDamageTypes = 0xFFFFFFFFu;
  int m_nDamageThreshold = 0;
  int m_nMaxHitPoints = 100;
  int m_nCausedByEnvironment = 2;
  int m_nActivationType = eActivationNone;
  CEventCommand m_aoEvents[kEventCount];
  bool m_bTarget = false;
  bool m_bOneShot = false;
  float m_fOnEventPeriod = 0.0f;
  float m_fPlayerFocusDistance = 3.0f;

  // ---- Run-time state ----
  bool m_bActive = false;
  float m_fBoundingRadius = 0.0f;
  float m_fOnEventTimer = 0.0f;
  float m_fHitPoints = 0.0f;
  int m_nTrackedCount = 0;
  CEntityHandle<CActor> m_ahTracked[kMaxTracked];
  int m_anTrackedCode[kMaxTracked];
  int m_nCandidateCount = 0;
  CActor* m_apoCandidates[kMaxCandidates];
  bool m_bFocusNow = false;
  bool m_bFocusBefore = false;

 private:
  // Raises a two-argument event (trigger, actor); an unbound event does nothing.
  void raise(int event, CActor* actor);
  // Raises an edge event with the trigger alone.
  void raiseEdge(int event);
  bool isNamed(int event) const;
  bool passesClassFilter(CActor* actor) const;
  void removeTracked(int index);
  bool isTracked(CActor* actor) const;
  // Gathers the candidates of the tracking step's second part; their count.
  int gatherCandidates(CActor** out, float radius);
  // Raises the entry events of a candidate inside and tracks it; false when an event call
  // disabled the trigger.
  bool examineCandidate(CActor* actor, float radiusSquared, bool* outActive);
  void clearFocus();
};
