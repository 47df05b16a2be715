// The older, simpler switch: an animated actor with two states (0 and 1) and no state
// machine, whose whole behaviour is one per-frame routine. It is triggered like the
// multi-state switch (script, touch, damage or the hero's use), plays its move between
// the states (optionally paired with the hero), returns to its initial state after its
// reset time, sends a script event when it settles in either state, enables its collision
// per state and can block the visibility of the doorway it stands in while in state 0.
//
// Saved state: 59 bytes (the state, fifteen flags, the reset time and timer, and the name
// of the animation playing), before the game actor's own record.
#pragma once

#include "core/String.h"
#include "game/actors/AnimatedActor.h"
#include "game/props/DoorwayBlocker.h"
#include "script/EventCommand.h"

#include <cstdint>

struct dxGeom;

class CAnimatedSwitch : public CAnimatedActor {
 public:
  static CEntity* create() { return new CAnimatedSwitch; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CAnimatedActor) with its properties and exports its script
  // methods under the script class "CAnimatedSwitch".
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;

  static const int kMaxGeoms = 10;
  static const int kFilterNameSize = 32;
  static const int kAnimNameSize = 32;
  static const int kSaveStateBytes = 59;

  // How the switch is triggered (`activationType`).
  enum EActivationType { eActivationScript = 0, eActivationTouch = 1, eActivationDamage = 2, eActivationHeroUse = 3 };

  CAnimatedSwitch();
  ~CAnimatedSwitch() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ---- Inherited operations ----
  // Registers with its doorway; clears the visibility flags and the toggle; disabling
  // turns every geom off.
  void onEnabled(bool bEnabled) override;
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  // The automatic return to the initial state.
  void processAutonomy(float dt) override;
  bool collideWithMe(CCollisionInfo& info) override;
  bool getHurt(SDamageInfo& damage) override;
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  // A state other than 0 or 1, or an animation name the skeleton lacks, fails it as a
  // short read does.
  bool loadState(CInStream& stream, String& error) override;
  // One point: the centre of the bounding box.
  int getAimPointList(CVector* points) override;
  // Skips a command that names no function.
  void callEventCommandPassingThis(const CEventCommand& command) override;
  // Touches by valid actors, for touch switches.
  void notifyContact(const dxJointContactGroup* group) override;

  // ---- The hero's side and script methods ----
  void vTransition();
  bool bCanSync() const;
  int getCurrState() const { return currState; }
  // "0" or "1": the state it is in.
  bool bReportState(String& state) const override;
  bool isValidOriginator(CActor* actor) const;
  void setMaxHitPoints(float fMax);
  void ostrel_vReset();
  void vTransition0to1();
  void vTransition1to0();
  void disableSwitch() {}
  void enableSwitch() {}
  void blockCamera(bool bShouldBlock) { bBlockCamera = bShouldBlock; }

  // Read by the tests.
  bool bGeomsEnabled() const;
  int getGeomCount() const { return m_nGeomCount; }
  bool bIsTransitioning() const { return bTransitioning; }
  bool bIsToggled() const { return bToggled; }
  float getTimer() const { return m_fTimer; }
  bool bZeroStateEventSent() const { return bSentZeroStateEvent; }
  bool bOneStateEventSent() const { return bSentOneStateEvent; }

  // ---- Properties ----
  DynamicString syncedAnim0to1;
  DynamicString syncedAnim1to0;
  DynamicString allowedActorClasses;
  char filterBaseName[kFilterNameSize];
  int filterHeroExclusive;
  int filterDeadExclusive;
  int filterSBSActiveExclusive;
  uint32_t damageTypes;
  int damageThreshold;
  int maxHitPoints;
  int causedByEnvironment;
  int activationType;
  int m_nInitialState;
  bool m_bGeomEnable_State0;
  bool m_bGeomEnable_State1;
  bool m_bIsGround;
  CEventCommand zeroStateEvent;
  CEventCommand oneStateEvent;
  bool target;
  bool bControlsPortal;
  bool oneShot;
  float m_fResetTime;
  bool m_bBoneAlign;

 private:
  void triggerTouch();
  // One settled or moving frame of each state.
  void processState0();
  void processState1();
  // Starts the move from the state: paired with the hero when his half is named.
  void startMove(const char* animation, const DynamicString& heroAnimation);
  void swapMaterials();
  void sendStateEvent(const CEventCommand& event);
  bool setupCollision();
  void destroyGeoms();
  void updateGeoms();
  void enableGeoms(bool bEnable);
  bool bAnimationPlaying(const char* name) const;
  // Its damage bits are the first four of the switches' mask (no laser).
  static constexpr unsigned int kAnimatedSwitchDamageBits = 0xF;

  dxGeom* m_apoGeom[kMaxGeoms];
  bool bToggled;
  float m_fHitPoints;
  int currState;
  int m_nAnimChannel;
  float m_fAnimProgress;
  float m_fAnimEndFrame;
  bool triggerStateChange;
  bool bSentZeroStateEvent;
  bool bSentOneStateEvent;
  bool bWasOnceInStateZero;
  bool bWasOnceInStateOne;
  bool bStartingUp;
  bool bGoingToOne;
  bool bGoingToZero;
  bool bTransitioning;
  bool bForceTo1;
  bool bForceTo0;
  bool bSwapped;
  bool bBlockCamera;
  CDoorwayBlocker m_oDoorway;
  int m_nGeomCount;
  float m_fTimer;
  bool visFlag;
  bool prevVisFlag;
};
