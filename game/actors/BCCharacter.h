// The combat character: the base of the hero, the AI characters, the enemies and the
// allies. It adds to the character what every fighter shares: a table-driven state machine
// that it owns and serves as owner, health and the damage entry point, nine weapon slots,
// a melee body sphere, a blob shadow, opacity, and the hooks through which controller
// input, awareness, chasing, voice-over and knock-back join it.
//
// The class is abstract: its class type has no factory. A derived class's constructor
// creates the state machine (m_poSM), sets the animation lookup table, the initial
// animation and the voice-over table; the derived classes override most of the hooks.
//
// The damage road: getHurt takes a damage record, lets the derived class adjust the
// values (vAdjustHurtValues), changes the health (vHealth_Adjust), reports the hit back to
// the weapon or the AI attacker (notifyYouHurtMe) and posts the hurt event E_HURT or the
// death event E_DIE to the state machine. A character without a machine takes no damage.
#pragma once

#include "core/math/Vector.h"
#include "entity/EntityHandle.h"
#include "game/actors/Character.h"
#include "game/actors/CircleShadow.h"
#include "game/actors/VoiceOver.h"
#include "game/ai/ObstacleAvoid.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/SM.h"
#include "platform/sound/HSoundInstance.h"

#include <cstdint>

class CBCCharacter;
class CCameraPathActor;
class CCollisionInfo;
class CDisplayList;
class CDisplayListNode;
class CInStream;
class CLinePath;
class COutStream;
class CStrList;
class CUserDataList;
class CWeaponBase;
class String;
struct dxGeom;
struct SController;
struct SControlInstance;
struct SDisplayListCallbackInfo;
struct SFindClosestPolyInfo;
struct SNavMeshPathQuery;

// The body location a weapon is attached to (its tag, bone and ranges come with it).
enum EWeaponLocation : int32_t {
  eWeaponLocation_None = 0,
  eWeaponLocation_LeftHand = 1,
  eWeaponLocation_RightHand = 2,
  eWeaponLocation_LeftFoot = 3,
  eWeaponLocation_RightFoot = 4,
  eWeaponLocation_Body = 5,
  eWeaponLocation_ThrownBody = 6,
  eWeaponLocation_Extra = 7,
  eWeaponLocation_LeftElbow = 8,
  eWeaponLocation_RightElbow = 9,
  eWeaponLocation_LeftKnee = 10,
  eWeaponLocation_RightKnee = 11,
};

// The guns a combat character can be given by name of preset.
enum EWeaponPreset : int32_t {
  eWeaponPreset_None = 0,
  eWeaponPreset_Luger = 1,
  eWeaponPreset_MP40 = 2,
  eWeaponPreset_AdvancedRifle = 3,
};

// The character a controller drives (one per controller index).
struct SGamepadCharacter {
  CBCCharacter* poCharacter = nullptr;
};

class CBCCharacter : public CCharacter, public CSM_Owner {
 public:
  static CEntityClassType& registryEntry();
  // Registers the class, its tweak page "BCCharacter" and its script methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  static const int kWeaponSlotCount = 9;
  static const int kGamepadCount = 4;
  // Bits of m_nCombatFlags.
  static const uint32_t kCombatFlagCounterable = 0x1;  // a melee attack is winding up
  static const uint32_t kCombatFlagImmovable = 0x2;    // the animation's root displacement is dropped
  // The record the class saves on top of the actor's: one byte, bCreated.
  static const int kSaveStateSize = 1;
  // The smallest radius the body sphere is given.
  static constexpr float kBodyGeomMinRadius = 0.01f;

  // The persistent tweak values other parts read (page "BCCharacter").
  static float sGVar_fGamepad_AnalogRun;
  static float sGVar_fGamepad_AnalogWalk;
  static float sGVar_fGamepad_TurnSpeedDegrees;
  static float sGVar_fGeomLerp;
  static float sGVar_fFollowCamSpeed;
  static float sGVar_fDPADFollowCamSpeed;
  static float sGVar_fAutoCenterDelay;
  static float sGVar_fAutoCenterSpeed;
  static float sGVar_fPathOffNavGoalRadius;
  static float sGVar_fPathOffNavGoalHeightTol;
  static bool sGVar_bUseObstacleAvoidance;
  static bool sGVar_bDebugKnockBackToPoint;

  // The characters the controllers drive; set-up and destruction take a character out.
  static SGamepadCharacter s_aoGamepadCharacter[kGamepadCount];

  // Where a point lies from the character (eGetHeading, eGetHeadingUpDown).
  enum EHeading {
    eHeading_Front = 0,
    eHeading_Left = 1,  // negative body X
    eHeading_Back = 2,
    eHeading_Right = 3,  // positive body X
    eHeading_Up = 4,
    eHeading_Down = 5
  };

  // One chase: walking to a target actor (or a point) along a navigation-mesh path.
  struct SChaseInfo {
    bool bBlocked = false;  // output: the obstacle avoidance found the way blocked
    float fAvoidanceScale = 1.0f;
    CEntityHandle<CActor> hTarget;
    CVector vecGoal = CVector(0.0f, 0.0f, 0.0f);  // chased when there is no target actor
    bool bMoveByVelocity = false;  // true: adds velocity; false: drives the animation speed
    bool bUseGoal = false;
    float fSpeedScale = 1.0f;
    float fArrivalRadiusSq = 25.0f;  // feet²
    float fSpeed = 12.0f;            // feet per second, with bMoveByVelocity
    float fTurnRate = 20.0f;
    bool bUseTimeout = true;
    float fRepathTimer = 0.0f;  // seconds to the next re-plan; negative never re-plans
    float fRepathInterval = 1.0f;
    float fTimeout = 60.0f;
    bool bArrived = false;  // output
    float fSpare = 0.25f;
  };

  CBCCharacter();
  ~CBCCharacter() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ---- Operations of the entity, actor and character bases ----
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  void onEnabled(bool bEnabled) override;
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  // Lays the blob shadow on the floor the character's probe found, with its normal, when
  // that floor faces up and lies under the body's centre; a probe that met the side of
  // something the body stands against or in (the gun the hero mans) found no ground, and
  // the shadow then finds it with its own ray down from the body's centre.
  void vPlaceShadow();
  // Nothing the frame after set-up; then the model, drawn transparent below opacity 1, and
  // the blob shadow (or the model's own shadow when the blob is off).
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // The damage road (see the file comment): true when the damage was taken and an event
  // was posted; false when the character refuses it (no machine, dead already, or the
  // character's own refusal). The record is not changed.
  bool getHurt(SDamageInfo& damage) override;
  // Told after this character (or its weapon) hurt the victim: a hit by a weapon is
  // broadcast to the awareness of those around.
  void notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) override;
  using CActorBase::notifyYouHurtMe;
  // One byte: 1 while the actor is enabled, 0 otherwise. A missing byte or a value other
  // than 0 or 1 fails the load with a message and changes nothing.
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;
  void vSync_StartAsSlave() override;
  void vSync_StopAsSlave() override;
  void vSync_StartAsMaster() override;
  void vSync_StopAsMaster() override;
  void vSetDeltaHeadingAllowance(float allowance) override { m_fTurnAllowance = allowance; }
  void processPresentationPostPose(float dt) override;
  bool shouldUpdateSimFromLastFrame() override;
  bool shouldAddGravity() override;
  void enableGeoms(bool bEnable) override;
  void killBodyAndGeom() override;
  bool playFootstep(int signal, int bone) override;
  void processAnimationSignal(const SAnimationEvent* event) override;
  // Alive while the health is above 0.
  bool bAlive() override { return m_fHealth > 0.0f; }
  // fGetWeight pounds as physics mass.
  float fGetMass() override;
  float fGetHealthMax() override { return m_fHealthMax; }

  // ---- The state machine's owner hooks ----
  void vPreSetupState() override;
  void vSetupState() override {}
  void vProcessState(float dt) override {}
  void vExitState() override {}
  bool bCustomEvent(EEvent event) override { return true; }

  // ---- The combat character's own operations, in slot order ----
  virtual void vUpdateImmovableFlag() {}
  // Standing on the floor or on another geom, or balancing on a line path.
  virtual bool isOnGround();
  // A weapon created into the first empty slot (by preset, or by class with the names
  // given); null, with a warning, when all nine are full, and null when the creation
  // fails (the slot stays empty). vWeaponAdded follows a weapon that entered its slot.
  virtual CWeaponBase* poAddWeapon(EWeaponPreset ePreset, EWeaponLocation eLocation);
  virtual CWeaponBase* poAddWeapon(const char* szClass, EWeaponLocation eLocation, const char* szTag,
                                   const char* szBone, const char* szMeleeRange, const char* szShootRange);
  virtual void vWeaponAdded() {}
  // Derived characters add their weapons here.
  virtual void vWeaponSetup() {}
  // The slot's weapon dropped with the velocity; the slot is cleared when the weapon
  // accepts. False for an empty slot, an index outside 0-8 or a weapon that refuses.
  virtual bool bWeaponDrop(int nSlot, CVector vecVelocity);
  // Clears every held weapon's overrides; derived characters then set their own.
  virtual void vDetermineWeaponOverrides();
  // Every weapon at the location strikes once; the counterable bit is cleared.
  virtual void vMelee(EWeaponLocation eLocation);
  virtual void vCalculateViewPos(float dt);
  virtual void vGamepadUpdate(float dt);
  virtual void vUpdateJoystickState(float fStickMagnitude) { m_nJoystickState = 1; }
  virtual bool bGamepadTakeControl();
  virtual bool isOnLinePath();
  virtual int nGetMavMeshAllowedTerrain() { return 1; }
  virtual float fGetNavMeshCostForObstacle(CActor* poObstacle) { return -1.0f; }
  // Keeps the actor in m_hEventActor and hands the event to the machine; false without a
  // machine (with a warning).
  virtual bool bProcessEvent(EEvent eEvent, CActor* poActor);
  virtual bool bCanReceiveDamage(EDamageType eType) { return true; }
  // In the countered state (false without a machine).
  virtual bool bBeingCountered();
  virtual const char* szAwareness_GetSightTargetBone() { return "d_head"; }
  virtual const char* szAwareness_GetHearingBone() { return "d_head"; }
  virtual float fGetTweak_Awareness_TouchRadius() { return 0.0f; }
  virtual CVector vecAwareness_GetSoundBroadcastPos(const char* szBone);
  virtual const char* szAwareness_GetSoundBroadcastBone() { return "d_head"; }
  // The derived class's tweak values; the base has no health, no capsule and weighs 1 lb.
  virtual float fGetTweak_CollisionRadius() { return 0.0f; }
  virtual float fGetTweak_CylinderTop() { return 0.0f; }
  virtual float fGetTweak_Gamepad_SpeedRun() { return 0.0f; }
  virtual float fGetTweak_Gamepad_SpeedWalk() { return 0.0f; }
  virtual float fGetTweak_HealthMax() { return 0.0f; }
  virtual float fGetTweak_Weight() { return 1.0f; }
  virtual float fGetWeight() { return fGetTweak_Weight(); }
  virtual bool bCounterable(CActor* poAttacker) { return (m_nCombatFlags & kCombatFlagCounterable) != 0; }
  virtual void vSendMotionEvent() {}
  // Base: the event becomes E_DIE when the strength takes the health to 0 or below.
  // Derived classes scale the strength, change the type, choose another event (a negative
  // one posts nothing) or clear notify.
  virtual void vAdjustHurtValues(float& fStrength, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                                 const SDamageInfo& damage, bool bFlag);
  // Health = clamp(health + delta, 0, fGetHealthMax).
  virtual void vHealth_Adjust(float fDelta);
  // Grows and shows the body sphere inside the animation range "geom"; outside it the
  // sphere is hidden when bDisableOutsideRange is set.
  virtual void vGeom_Process_AnimRange(bool bDisableOutsideRange);

  // ---- Gamepad control and analog axes (BCCharacterGamepad.cpp) ----
  // Queries answer false or 0 unless the game allows controls, the local player index is
  // 0-3 and the logical control is enabled.
  bool bGamepadControlled() const;
  void vGamepadUpdateCharacterCycling();
  bool bGamepadIsPressed(int eControl);
  bool bGamepadJustPressed(int eControl);
  bool bGamepadJustReleased(int eControl);
  float getAxisValue(int eControl);
  // Button n (0-47) of the physical controller went down this frame; other numbers are
  // refused with a warning. The logical enable flags do not apply.
  bool bGamepadJustPressed_Physical(int nPhysicalControl);
  SControlInstance* poGetControlInstance();
  SController* poGetPhysicalController();
  // Whether the move stick (x right, z forward) turns the follow camera; narrower while
  // enemies wait in the hero's attack queue.
  static bool bStickSteersCamera(float x, float z, bool bEnemiesQueued);
  // The move stick into m_vecMoveRequest, the camera input into m_vecMoveInput, the view
  // angles and the camera's auto-centring.
  void interpretAxes(float dt);
  void vSetDirectionalCamPathActor(CCameraPathActor* poPath) { m_poDirectionalCamPath = poPath; }
  EHeading eGetHeading(CVector point);
  EHeading eGetHeadingUpDown(CVector point);
  // A 14-foot ray down from 4 feet above the point; the floor height, or the ray's end
  // (ground type 1) when it hits nothing.
  using CCharacter::getFloorHeight;
  float getFloorHeight(CVector point, CActor** hitActor, CVector* normal, int* groundType);

  // ---- Awareness answers and the chase (BCCharacterChase.cpp) ----
  // The static queries take the observed actor; a null one is reported and answers zero.
  static CVector vecAwareness_GetSightTargetPos(CActor* poActor);
  static CVector vecAwareness_GetHearingPos(CActor* poActor);
  static CVector vecAwareness_GetTouchPos(CActor* poActor);
  static float fAwareness_GetTouchRadius(CActor* poActor);
  static float fAwareness_GetSoundBroadcastRadius(const CUserDataList* poUserDataList);
  CVector vecAwareness_GetSoundBroadcastPos(const CUserDataList* poUserDataList);
  // The signal's "name" is broadcast from its "bone" with its "radius"; "actor" names the
  // source ("me", "hero" or an actor's name).
  void vAwareness_ProcessAnimationSignal_Sound(const SAnimationEvent* poAnimationEvent);
  // Starts (or restarts) a chase; false without a goal or a path.
  bool bMotionSetup_Chase(SChaseInfo& info);
  // Advances the chase; true once it is over (arrived, timed out or failed).
  bool bMotionProcess_Chase(float dt);
  // Solves the query with the start and goal fallbacks, then the obstacle avoidance.
  static bool bQueryNavMesh(SNavMeshPathQuery* poQuery, CActor* poActor, SChaseInfo* poInfo, CObstacleAvoid* poAvoid);
  static void vSetNavMeshFindInfoDefaults(SFindClosestPolyInfo& find);
  // The component of the navigation poly nearest the character (within 20 feet); -1 none.
  int nGetMavMeshComponent(bool bAltitudeMode);

  // ---- Signals, voice-over, paired animations and knock-back (BCCharacterSignals.cpp) ----
  // Clears each row's sound and caches it by name; false with the error at the first row
  // whose situation, name or sound is bad (later rows keep their handles).
  static bool bVoiceOver_Cache(SVoiceOver* paoVoiceOver, int nCount, String& error, CStrList& warnings);
  // Plays the first cached row of the situation with a chance above 0, by one draw of the
  // game's random generator.
  void vVoiceOver_Play(EVoiceOver eVoiceOver);
  // Signal 862: one of the event's unnamed strings, by one draw, as a subtitled line.
  void vVoiceOver_ProcessSignal(const SAnimationEvent* poAnimationEvent);
  void vCreateMasterSyncGeom();
  // The hooks of the state S_KNOCKBACKTOPOINT; the subclasses whose machines lead to it
  // call them from their state hooks.
  void setupStateKnockbackToPoint();
  void processStateKnockbackToPoint(float dt);
  void exitStateKnockbackToPoint();

  // ---- Non-virtual operations ----
  bool bInState(EState eState) const;
  static bool bValidGameActorFlag(CActor* poActor, unsigned int nFlag);
  float fGetOpacity() const { return m_fOpacity; }
  void vPush(CVector vecDir, float fAmount);
  void vApplyCanceledRotation();
  // The body sphere: created in the physics space and attached to the body.
  void vGeom_Setup();
  // Moves the geom's size toward the target radius by lerp of the difference.
  void vGeom_Process(dxGeom* poGeom, float fTargetRadius, float fLerp, float fHeight);
  // One melee strike of the character's own: a sphere at the bone (or at the object, a
  // physics object or weapon, which becomes the record's weapon) hurts every actor it
  // touches through the world's damage query.
  void vDoMeleeDamage(int nBone, CActor* poObject, float fRadius, bool bImpact);
  // ---- Weapon slots ----
  // The weapon of slots 0-8; null for an empty slot or any other index.
  CWeaponBase* poGetWeapon(int nSlot);
  // Whether a held weapon's tweak page has melee (shoot); the lowest slot answers first.
  bool bHasWeapon_Melee();
  bool bHasWeapon_Shoot();
  // The animation set of the weapon in the lowest occupied slot; 0 with none.
  int eGetWeaponAnimationSet();
  // Every held weapon let go (CWeaponBase::vDestroy) and every slot cleared.
  void vWeaponDestroy();
  // The physics pieces the character makes and destroys with its enabled state.
  void destroyBodyGeom();
  void destroyMasterSyncGeom();
  // Paired-animation capsule of a master (the sync part fills it in).
  void vMasterSyncGeomUpdate(float dt);
  // Knock-back to a point: the script's request, and the animation name kept for it.
  void vKnockBackToPointWithAnim(CActor* poTarget, const char* szAnimation);
  void vSetKnockBackAnim(const char* szAnimation);
  // The state machine, or null.
  SM* poGetSM() const { return m_poSM; }
  // Takes the character out of the controller table (each removal sets
  // m_bGamepadControlLost).
  void vRemoveFromGamepadTable();

  // The steps of set-up and the frame that concern the weapons and voice-over.
  bool setupVoiceOver(String& error, CStrList& warnings);
  // A held weapon's melee window is open (the first such weapon decides).
  bool bHeldWeaponStopsCounter();
  // Every held weapon moves to its bone (after the pose is final).
  void vMoveWeaponsToBones();

  // The draw callback chained around a transparent node: the device alpha becomes the
  // stored opacity for the chained callback and is restored afterwards.
  static void vChainDataCallBack(SDisplayListCallbackInfo* info);
  // Wraps the node's callback in vChainDataCallBack with the opacity (user data from the
  // list's arena).
  static void vChainOpacity(CDisplayList& displayList, CDisplayListNode* node, float fOpacity);

  // ================================ The record ================================
  // What the frame reads and writes first, side by side (the shadow, written every frame,
  // last), so that a crowd's frame touches a few cache lines of each combat character's
  // own record rather than one for each field.
  CEntityHandle<CWeaponBase> m_ahWeapon[kWeaponSlotCount];
  SM* m_poSM = nullptr;  // created by the derived class, owned here
  int32_t m_nJoystickState = 1;
  CEntityHandle<CActor> m_hTargetActor;
  float m_fOpacity = 1.0f;
  float m_fStateTimer = 0.0f;
  uint32_t m_nCombatFlags = 0;
  CVector m_vecCameraLookPos = CVector(0.0f, 0.0f, 0.0f);
  CCameraPathActor* m_poDirectionalCamPath = nullptr;  // not owned
  bool m_bShadowEnabled = true;
  bool m_bOnTightrope = false;
  bool m_bGamepadControlLost = false;
  int32_t m_nPrevJoystickState = 0;
  dxGeom* m_poMasterSyncGeom = nullptr;
  dxGeom* m_poBodyGeom = nullptr;
  CCircleShadow m_oShadow;

  bool m_bInOrthoSnapRoom = false;
  float m_fMoveSpeed = 0.0f;
  float m_fJumpVelocityY = 0.0f;
  float m_fAutoCenterHeading = 0.0f;
  float m_fAutoCenterTimer = 0.0f;
  float m_fPointerRamp = 0.0f;
  float m_fViewInputTime = 0.0f;
  EDamageType m_eLastHurtType = eDamageNone;
  CVector m_vecPush = CVector(0.0f, 0.0f, 0.0f);
  float m_fPush = 0.0f;
  float m_fTurnRateScale = 1.0f;
  // The health itself is the character's m_fHealth.
  float m_fHealthMax = 0.0f;
  bool m_bSignal700 = false;
  float m_fMeleeDamage = 10.0f;
  float m_fMeleeRadius = 5.0f;
  CActor* m_poMeleeTarget = nullptr;
  CActor* m_poCounterTarget = nullptr;
  int32_t m_nActionValue = 0;
  float m_fAnimHeadingOffset = 0.0f;
  CActor* m_poActionTarget = nullptr;
  int32_t m_nActionTargetA = 0;
  int32_t m_nActionTargetB = 0;
  CVector m_vecLinePathPoint = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecActionPointA = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecActionPointB = CVector(0.0f, 0.0f, 0.0f);
  bool m_bHeadingFromCamera = false;
  CLinePath* m_poLinePath = nullptr;
  CVector m_vecLinePathAttach = CVector(0.0f, 0.0f, 0.0f);
  CEntityHandle<CActor> m_hLastAttacker;
  CEntityHandle<CActor> m_hLastHurtWeapon;
  int32_t m_nHurtReaction = -1;
  CEntityHandle<CActor> m_hEventActor;
  const CGameModelInstance::SAnimationLookup* m_paoAnimationLookup = nullptr;
  int32_t m_nAnimationLookupCount = 0;
  int32_t m_eInitialAnimation = -1;
  bool m_bSkipDisplayOnce = false;
  float m_fDesiredPitch = 0.0f;
  float m_fDesiredHeading = 0.0f;
  float m_fCameraTargetHeading = 0.0f;
  float m_fStickAngle = 0.0f;
  float m_fStickHeading = 0.0f;
  float m_fCameraStickAngle = 0.0f;
  float m_fCameraHeading = 0.0f;
  float m_fStickMagnitude = 0.0f;
  float m_fCameraStickMagnitude = 0.0f;
  SNavMeshPathQuery* m_poPathQuery = nullptr;  // owned
  int32_t m_nPathPoint = 0;
  CCharacter* m_poSyncPartner = nullptr;
  const char* m_szKnockBackAnim = nullptr;  // null, or m_acKnockBackAnim
  char m_acKnockBackAnim[64] = {};
  CVector m_vecKnockBackPoint = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecKnockBackVelocity = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecKnockBackStart = CVector(0.0f, 0.0f, 0.0f);
  float m_fHeroValue = 0.0f;
  int32_t m_nJumpValue = 0;
  int32_t m_eSavedPhysicsMode = 0;
  float m_fBodyGeomRadius = 0.0f;
  float m_fBodyGeomLerp = 0.0f;
  const SVoiceOver* m_paoVoiceOver = nullptr;
  int32_t m_nVoiceOverCount = 0;
  HSoundInstance m_hVoiceOverSound;
  SVoiceOver* m_paoVoiceOverSource = nullptr;  // the subclass's table, cached by set-up
  int32_t m_nVoiceOverSourceCount = 0;
  SChaseInfo m_oChaseInfo;
  CObstacleAvoid m_oObstacleAvoid;
};

// A weapon of the preset for the owner at the body location, with the location's tag, bone
// and range names: null for preset 0, and (with a warning) for a preset outside 0-3 or
// when the weapon cannot be created.
CWeaponBase* poWeaponCreate(CActor* poOwner, EWeaponPreset ePreset, EWeaponLocation eLocation);

// The per-hit callback of the character's melee strikes with impact: the hit's contact and
// a push of 50 away from the source go into the record. False when the hit has no actor.
bool impactDamageCallback(const CCollisionInfo& query, SDamageInfo* damage, void* user);

