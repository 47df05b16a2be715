// The animated prop with a table-driven state machine on which most of the game's
// interactive props are built: levers, chests, buttons, plates, cases, dispensers and the
// consoles. A switch has one inactive state (S_STATE0), two active positions (S_STATE1,
// S_STATE2), five transitions between them and a dead state; its machine is an
// SM_MultiStateSwitch, and what each state does is in the state operations below, which
// subclasses override one by one.
//
// It is triggered by script, by the hero's use (transition, optionally paired with the
// hero's animation), by touch of its "_platform" parts or by damage, filtered by actor
// class, name, hero, dead and soft-body tests; it returns to its home state after a reset
// time. Its "_col" and "_platform" model parts become collision boxes; materials whose
// names hold "active"/"inactive" and "on"/"off" are swapped to show its state.
//
// Saved state: the current state, the game-actor flags and the four event-sent flags,
// before the game actor's own record.
#pragma once

#include "core/String.h"
#include "game/actors/AnimatedActor.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/SM.h"
#include "platform/sound/HSound.h"
#include "script/EventCommand.h"

class SM_MultiStateSwitch;
struct dxGeom;

class CMultiStateSwitch : public CAnimatedActor, public CSM_Owner {
 public:
  static CEntity* create() { return new CMultiStateSwitch; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CAnimatedActor) with its properties and exports its script
  // methods under the script class "CMultiStateSwitch".
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;

  static const int kMaxGeoms = 10;
  static const int kFilterNameSize = 32;
  // Bytes the switch adds to the game actor's saved state.
  static const int kSaveStateBytes = 12;

  // How the switch is triggered (`activationType`).
  enum EActivationType {
    eActivationScript = 0,
    eActivationTouch = 1,
    eActivationDamage = 2,
    eActivationHeroUse = 3
  };

  CMultiStateSwitch();
  ~CMultiStateSwitch() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // The entity and its state machine.
  int getMemorySizeInBytes() override;

  // ---- Inherited actor operations ----
  // Disabling kills both held state effects.
  void onEnabled(bool bEnabled) override;
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  // The automatic return to the home state, and touches acted on.
  void processAutonomy(float dt) override;
  bool collideWithMe(CCollisionInfo& info) override;
  bool getHurt(SDamageInfo& damage) override;
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  // A state number that is not one of the machine's states fails it, as a short read does.
  bool loadState(CInStream& stream, String& error) override;
  // Skips a command that names no function.
  void callEventCommandPassingThis(const CEventCommand& command) override;
  // Touches of "_platform" parts by valid actors, for touch switches.
  void notifyContact(const dxJointContactGroup* group) override;
  // Sends E_ACTIVATE.
  void activate() override;

  // ---- CSM_Owner: dispatch on the machine's state ----
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;

  // ---- State operations, overridden by subclasses ----
  virtual void setupStateStart();
  virtual void setupStateEnd();
  virtual void setupStateState0();
  virtual void setupStateState1();
  virtual void setupStateState2();
  virtual void setupStateState0to1();
  virtual void setupStateState1to2();
  virtual void setupStateState2to1();
  virtual void setupStateState1to0();
  virtual void setupStateState2to0();
  virtual void setupStateDead();
  virtual void processStateStart(float dt);
  virtual void processStateEnd(float dt);
  virtual void processStateState0(float dt);
  virtual void processStateState1(float dt);
  virtual void processStateState2(float dt);
  virtual void processStateState0to1(float dt);
  virtual void processStateState1to2(float dt);
  virtual void processStateState2to1(float dt);
  virtual void processStateState1to0(float dt);
  virtual void processStateState2to0(float dt);
  virtual void processStateDead(float dt);
  virtual void exitStateStart();
  virtual void exitStateEnd();
  virtual void exitStateState0();
  virtual void exitStateState1();
  virtual void exitStateState2();
  virtual void exitStateState0to1();
  virtual void exitStateState1to2();
  virtual void exitStateState2to1();
  virtual void exitStateState1to0();
  virtual void exitStateState2to0();
  virtual void exitStateDead();
  // `m_fResetTime` minus `m_fTimer`.
  virtual float fGetRemainingTime();

  // ---- Operations other code calls ----
  // Sends E_TRANSITION: the hero's use, and the script's "transition".
  void transition();
  void deactivate();
  // The script's getCurrState: 0, 1 or 2 in the three rest states, -1 dead, -2 otherwise.
  int getCurrState() const;
  // Sends E_TRANSITION only in S_STATE1 (vTransition0to1) or S_STATE2 (vTransition1to0).
  void vTransition0to1();
  void vTransition1to0();
  void setAnimPlaybackRate(float rate) { m_fAnimPlaybackRate = rate; }
  // Hero use only: whether the hero can pair its animation with the next transition.
  // The answer is kept in m_bSyncing.
  bool bCanSync();
  // The class, name, hero, dead and soft-body filters.
  bool isValidOriginator(CActor* actor) const;
  // A protected switch or physics object refuses damage; another actor kind is left alone.
  void setActorInVulnerable(CActor* actor, bool bValue);
  // Replaces each material whose name holds "\<from>" by the material "<its directory><to>".
  void swapMaterials(const char* from, const char* to);
  // Calls a valid command with (this switch, actor).
  void callEventCommandPassingThisAndTriggerActor(const CEventCommand& command, CActor* actor);
  // At the home state or on the way to it.
  bool bAtOrGoingToInitialState() const;
  SM* poGetStateMachine() const;
  EState eGetCurrentState() const;
  // The machine's state ("S_STATE1", "S_DEAD", ...).
  bool bReportState(String& state) const override;

  // ---- Properties ----
  DynamicString allowedActorClasses;
  char filterBaseName[kFilterNameSize];
  int filterHeroExclusive;
  int filterDeadExclusive;
  int filterSBSActiveExclusive;
  int activationType;
  CEventCommand zeroStateEvent;
  CEventCommand oneStateEvent;
  CEventCommand ActivateEvent;
  CEventCommand DeathEvent;
  bool retriggerEvents;
  bool target;
  uint32_t damageTypes;
  int damageThreshold;
  int maxHitPoints;
  int causedByEnvironment;
  bool oneShot;
  float m_fResetTime;
  bool m_bBoneAlign;
  int m_nInitialState;
  bool m_bIsGround;

 protected:
  // Sends an event to the machine; false when it was not taken.
  bool bSendEvent(EEvent event);
  // The damage rules after the state test: damage-triggered, an allowed type, at least the
  // threshold, a repeated attack counted as 0 (bRefuseExplosion: explosions refused after
  // that), the actor base consulted when asked, and the originator filters.
  bool bDamageAccepted(SDamageInfo& damage, bool bConsultActor, bool bRefuseExplosion);
  // Whether an accepted hit sends E_TRANSITION: a one-shot switch only at rest in its home
  // state, any switch only when not already triggered.
  bool bHitWouldTransition() const;
  // The hit's strength off the hit points, which start again from the maximum at 0.
  void takeHitPoints(const SDamageInfo& damage);
  // The event rule of the active states: sent unless reloading without retriggering or
  // already sent; a switch that is not one-shot clears the flag again at once.
  void sendStateEvent(const CEventCommand& command, bool& bSent);
  // Plays the named animation on the switch's channel when the skeleton has it.
  bool playSwitchAnimation(const char* name, bool bLoop, float rate);
  // The channel plays no animation, or its frame has reached the end.
  bool bAnimationComplete() const;
  // Whether the switch's channel plays the named animation (a pattern, case ignored).
  bool bChannelPlays(const char* name) const;
  // Starts a held effect when named and not running, at the actor.
  void startHeldEffect(int& handle, const DynamicString& name);
  void startEffectAndForget(const DynamicString& name);
  // Starts the pair with the first hero, else plays the animation alone.
  void startSyncedTransition(const char* animation, const DynamicString& heroAnimation);
  void stopSyncedTransition();
  // Shows every part, then hides "*timer*" parts unless a timer item and "*dead*" parts.
  void setupPartsShown();
  // Shows only "*dead*" and "*const*" parts.
  void showDeadParts();
  bool setupCollision(String& error, CStrList& warnings);
  void destroyCollision();
  void updateGeo(float dt);
  static void platformContactCallback(void* context, const dxJointContactGroup* group);

 public:
  // ---- Run-time state ----
  SM_MultiStateSwitch* m_poStateMachine;
  float m_fHitPoints;
  bool m_bIsTimer;
  bool m_bCollisionEnabled;
  bool m_bSilentDeath;
  DynamicString m_szHeroSyncAnimBA;
  DynamicString m_szHeroSyncAnimAB;
  dxGeom* m_apoGeom[kMaxGeoms];
  DynamicString m_szEffectState1;
  DynamicString m_szEffectState2;
  DynamicString m_szEffectDeath;
  DynamicString m_szEffect1to2;
  DynamicString m_szEffect2to1;
  DynamicString m_szSoundDeath;
  HSound m_hDeathSound;
  int m_nEffectState1;
  int m_nEffectState2;
  int m_nAnimChannel;
  float m_fAnimProgress;
  float m_fAnimEndFrame;
  int m_nGeomCount;
  float m_fTimer;
  EState m_eInitialState;
  bool m_bZeroStateEventSent;
  bool m_bOneStateEventSent;
  bool m_bActivateEventSent;
  bool bDeathEventSent;
  bool m_bReloaded;
  bool m_bSyncing;
  bool m_bContactThisFrame;
  bool m_bContactLastFrame;
  float m_fAnimPlaybackRate;
  bool m_bTriggered;
  bool m_bInvulnerable;
  EState m_eLoadedState;
};
