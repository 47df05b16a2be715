// The game's door: an animated actor driven by its own table-driven machine between three
// positions, port down (S_STATE0, animations "c"), closed (S_STATE1, "a") and open
// (S_STATE2, "b"). Level scripts drive it through its methods; a closed door opens by
// itself when the hero comes near and closes again its close time after, once he has
// gone. It can carry an energy shield (an effect and a box over the whole door) that keeps
// it shut, open with a paired cinematic animation of the door and the hero, light its
// materials to show that it may be passed, and block the visibility of the world doorway
// it stands in while it is shut.
//
// Saved state: the current state, the shield and whether the cinematic has played, before
// the game actor's own record.
#pragma once

#include "core/String.h"
#include "game/actors/AnimatedActor.h"
#include "game/flow/SMTables.h"
#include "game/props/DoorwayBlocker.h"
#include "script/EventCommand.h"

struct dxGeom;

class CDoorActor : public CAnimatedActor, public CSM_Owner {
 public:
  static CEntity* create() { return new CDoorActor; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CAnimatedActor) with its properties, the "Door" tweak page
  // and the script class "CDoorActor" with its methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;

  // The "Door" page: the hero's range that opens a door, and the one used instead when
  // the opening is to play the cinematic.
  static float s_fActivateRange;
  static float s_fCinemaActivateRange;
  static void vSetupTweaks();

  static const int kMaxGeoms = 10;
  // Bytes the door adds to the game actor's saved state.
  static const int kSaveStateBytes = 6;

  enum EDoorType { eDoorNoCinematic = 0, eDoorCinematicOnce = 1, eDoorCinematicAlways = 2 };

  CDoorActor();
  ~CDoorActor() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;

  // ---- Inherited operations ----
  // Registers with its doorway (enabling or disabling alike).
  void onEnabled(bool bEnabled) override;
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  bool collideWithMe(CCollisionInfo& info) override;
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  // A state number that is not one of the machine's fails it, as a short read does.
  bool loadState(CInStream& stream, String& error) override;

  // ---- The machine's hooks ----
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;
  // Shows whether the door may be passed: "off" materials become "on" or back.
  virtual void setLightStatus(bool bOn);

  // ---- Script methods ----
  void shieldOn();
  void shieldOff();
  void portOn();
  void portOff();
  void open();
  void close();
  void LockDown();
  void allOpen();
  bool bIsAllOpen() const;
  bool bIsLockedDown() const;
  bool bIsPortDown() const;
  bool bIsShieldOn() const { return bShieldOn; }
  void setLightsOn(bool bLightsOn);
  void setDoorOpenTimer(float fTime) { m_fResetTime = fTime; }
  void setAutoOpenFlag(bool bAmAutoMatic) { autoOpen = bAmAutoMatic; }
  void disableCinema(bool bActive) { m_bCinemaDisabled = bActive; }
  void disableCinemaCam(bool bDisabled) { m_bCinemaCamDisabled = bDisabled; }

  // Read by the tests and the hero.
  EState eGetState() const { return m_poStateMachine->m_eCurrentState; }
  // The machine's state ("S_DOOR_OPEN", ...).
  bool bReportState(String& state) const override;
  SM& stateMachine() { return *m_poStateMachine; }
  bool bHasCinematicFired() const { return m_bHasCinematicFired; }
  bool bLightsOn() const { return m_bLightsOn; }
  const CDoorwayBlocker& doorway() const { return m_oDoorway; }
  bool bShieldGeomEnabled() const;

  // ---- Properties ----
  bool autoOpen;
  bool shieldInitOn;
  int m_nInitialState;
  float m_fResetTime;
  bool bControlsPortal;
  int doorType;
  int cinType;
  CEventCommand CinemaEndEvent;
  CEventCommand CinemaStartEvent;
  CEventCommand doorOpeningEvent;

 protected:
  void vReset();
  void raiseShield();
  void dropShield();
  void applyShieldRequests();
  // Plays the animation once at rate 1 when the skeleton has it and it is not playing.
  void playOnce(const char* name);
  bool bAnimationComplete() const;
  void detectZarn(float dt);
  bool bCinematicWantedNow() const;
  void setupOpening();
  void sendEvent(const CEventCommand& event);
  bool setupCollision();
  void destroyGeoms();
  void updateGeoms();

  SM_DoorActor* m_poStateMachine;
  CDoorwayBlocker m_oDoorway;
  bool m_bCinematicWanted;
  bool m_bHasCinematicFired;
  bool m_bCinemaDisabled;
  bool m_bAutoOpened;
  bool m_bCinemaCamDisabled;
  bool m_bLightsOn;
  bool m_bScriptOpened;
  bool m_bHeroBehind;
  dxGeom* m_apoGeom[kMaxGeoms];
  dxGeom* m_poShieldGeom;
  DynamicString m_szShieldEffect;
  int m_nShieldEffect;
  int m_nAnimChannel;
  float m_fAnimProgress;
  float m_fAnimEndFrame;
  float m_fTimer;
  bool m_bHeroNear;
  bool bShieldOn;
  bool m_bShieldOnRequested;
  bool m_bShieldOffRequested;
  bool m_bCinemaEnded;
  bool m_bCinemaSyncing;
  EState m_eLoadedState;
};

// A door of the iron-door model with a shock-wall shield and a green glow while its
// lights are on.
class CIronDoor : public CDoorActor {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  ~CIronDoor() override;
  // Caches the glow first.
  bool setup(String& error, CStrList& warnings) override;
  // The glow runs exactly while the lights are on.
  void setLightStatus(bool bOn) override;
  bool bGlowing() const { return m_nGlowEffect != 0; }

 private:
  int m_nGlowEffect = 0;
};
