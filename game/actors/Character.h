// The game's character: every animated, walking, talking figure derives from it. It owns
// its animation interface (set up from a character info and one of its variants), an
// upright rigid body driven by motors with a capsule geom, a soft body for ragdoll falls
// and an optional cloth simulation, its voice and footsteps, and the per-frame state of
// movement, collision, script walking, sight and paired animations.
//
// The class is registered without a factory for most purposes; levels place it through
// its derived classes, and the plain character for test figures (see initClass).
#pragma once

#include "actors/CharacterBase.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "entity/EntityHandle.h"
#include "game/actors/CharacterLookatController.h"
#include "game/actors/GameModelInstance.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"
#include "script/EventCommand.h"

#include <cstdint>

class CAiControllerBase;
class CAINode;
class CAnimInfo;
class CCharacterInfo;
class CCharacterInfoVariant;
class CClothSim;
class CCollisionInfo;
class CLipSync;
class CMaterial;
class CQuat;
class CCameraPathActor;
class CStrList;
class CXForm;
struct dxGeom;
struct dxJoint;
struct SCollisionNotify;
struct SDamageInfo;
struct SDisplayListCallbackInfo2D;
struct SNetViewerInfo;

// The voice situations: an index into a character's voice sounds and settings.
enum EVoice {
  eVoiceUnknown = 0,
  eVoiceAmbient = 1,
  eVoiceAmbientLoop = 2,
  eVoiceAlerted = 3,
  eVoiceAttack = 4,
  eVoiceAttackSecondary = 5,
  eVoiceCombatSuccess = 6,
  eVoiceEnvironmental = 9,
  eVoiceTaunt = 10,
  eVoiceAcknowledge = 11,
  eVoiceHelpResponse = 12,
  eVoiceConversation = 13,
  eVoiceHelp = 14,
  eVoiceWinded = 15,
  eVoiceStruggle = 16,
  eVoiceHurt = 17,
  eVoiceHurtAlly = 18,
  eVoiceDie = 21,
  eVoiceCount = 22
};

// How a part bleeds and which effect it plays; the values come from the variant.
enum EBleedType : int32_t { eBleedNone = 0 };
enum EPartFxType : int32_t { ePartFxNone = 0 };

// A walk the script asks for. Script-visible, in this order; the script constructor fills
// the defaults below.
struct SScriptWalkInfo {
  CVector wDest = CVector(0.0f, 0.0f, 0.0f);
  CVector orient = CVector(0.0f, 0.0f, 0.0f);  // pitch, heading, bank at the destination
  uint32_t destActor = 0;                      // script word of an actor; used instead of wDest when set
  float atDestTol = 3.0f;
  float runDistTol = 1e30f;
  float facingTolInRadians = 1e30f;
  uint32_t eventFunction = 0;                  // script function called on arrival
  bool cancelScriptControl = false;

  void reset() { *this = SScriptWalkInfo(); }
  static void initClass();
};

// The script functions of paired character animations.
class CharacterGlobals {
 public:
  static void initClass();
};

// The script enumerations "EInventoryItem" and "EPosture".
class CharacterTypesGlobals {
 public:
  static void initClass();
};

// "Display AI Node Stage" on the "Character" tweak page: the AI nodes' debug markers.
extern bool sGVarDebugAINodeStage;

class CCharacter : public CCharacterBase {
 public:
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static void initClass_IMPL();
  static int fileVersion;

  enum EPhysicsMode { ePhysicsMotor = 0, ePhysicsLocked = 1, ePhysicsFree = 2 };

  static const int kMaxParts = 200;
  static const int kVoiceCount = eVoiceCount;
  static const int kFootstepCount = 34;
  static const int kMaxOverlapping = 8;
  static const int kWalkQueueSize = 32;
  static const int kAniRangeCount = 16;
  static const int kDeadStateDead = 2;
  // The motor joints' parameter numbers: axis n's parameter p is n * kMotorAxisStride + p.
  enum EMotorParam { kMotorLoStop = 0, kMotorHiStop = 1, kMotorVel = 2, kMotorFMax = 3, kMotorCFM = 6 };
  static const int kMotorAxisStride = 0x100;
  // The angular motor's Euler mode.
  static const int kAMotorEuler = 1;
  // A capsule height not above 0 means "not set"; this is the constructor's value.
  static constexpr float kCapsuleHeightUnset = -999.0f;
  static constexpr float kFloorHeightUnknown = 9999.0f;
  // The height a character without a capsule height stands and is boxed as.
  static constexpr float kDefaultCapsuleHeight = 6.0f;

  // The named animation ranges, in their lookup order.
  enum EAniRange {
    eRangeStand = 0,
    eRangeTurn,
    eRangeDodge,
    eRangeJump,
    eRangeNoGravity,
    eRangeNoCollision,
    eRangeHurt,
    eRangeBigHurt,
    eRangeGetup,
    eRangeWeapon,
    eRangeFiring,
    eRangeRecoil,
    eRangeMasterSync,
    eRangeSlaveSync,
    eRangeLockedTrans,
    eRangeNoCodeLookAt
  };

  // One model part's bleeding and effect state.
  struct SPartInfo {
    int32_t nNubPart = -1;
    int32_t nParentPart = -1;
    float fDamage = 0.0f;
    int32_t nEffect = -1;
    int32_t nEffect2 = -1;
    int32_t anWork[5] = {0, 0, 0, 0, 0};  // working values of the subclasses
    EBleedType eBleedType = eBleedNone;
    int32_t nEffectState = -1;
    EPartFxType eEffectType = ePartFxNone;
  };

  // One voice situation's settings.
  struct SVoiceSituation {
    int32_t nChance = 0;      // percent
    float fInterval = 0.0f;   // repeat time in seconds
    float fTimer = 0.0f;
    bool bEnabled = true;
  };

  // The dormant replication layer's synchronised values (see CharacterNet.h).
  static const int kMaxNetViewers = 16;
  // One blend channel's animation as replicated.
  struct SModelNetRecord {
    int32_t nAnimation = 0;
    float fFrame = 0.0f;
    uint8_t bChanged = 0;
  };
  struct CNetVar_PositionData {
    CVector position = CVector(0.0f, 0.0f, 0.0f);
    CVector velocity = CVector(0.0f, 0.0f, 0.0f);  // the body's average; zero without one
    // From the character: its position and its body's average linear velocity.
    void update(CEntity* entity);
    const CNetVar_PositionData& getData() const { return *this; }
  };
  struct CNetVar_OrientData {
    CVector angles = CVector(0.0f, 0.0f, 0.0f);           // pitch, heading, bank
    CVector angularVelocity = CVector(0.0f, 0.0f, 0.0f);  // the body's average; zero without one
    // From the character: its Euler angles and its body's average angular velocity.
    void update(CEntity* entity);
    const CNetVar_OrientData& getData() const { return *this; }
  };

  CCharacter();
  ~CCharacter() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ---- Operations of the entity and actor bases ----
  int getMemorySizeInBytes() override;
  float getNetworkPriority(SNetViewerInfo& viewer) override;
  void sendJoinProgressUpdate() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  void onSyncFrameBegin(float time) override;
  void onSyncFrameEnd() override;
  bool writeText(CWriter& writer, String& error) override;
  bool readPropertyText(const char* tag, CInStream& value, String& error) override;
  void onEnabled(bool bEnabled) override;
  void setPos(const CVector* position, const CMatrix* rotation) override;
  void warpTo(const CVector& position, const CMatrix& rotation, bool bResetCamera) override;
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  void processAutonomy(float dt) override;
  void processInterpolation(float dt) override;
  void stopProcessing(EStopProcessingReason reason) override;
  void beginCinematControl() override;
  void endCinematControl() override;
  void onCinematApplied(bool bApplied) override;
  int getLocalPlayerIndex() const override;
  void setLocalPlayerIndex(int index) override;
  void prepareRender(bool bVisible) override;
  void setMipDemand(EMipDemand demand) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // True for the list of the view that looks out of the character's own eyes: from inside,
  // his body would fill the picture, so it stays off that list.
  bool bSeenFromInside(const CDisplayList& displayList) const;
  float getFloorHeight() override;
  bool collideWithMe(CCollisionInfo& info) override;
  bool getHurt(SDamageInfo& damage) override;
  int convertCollisionToDamage(int count, SCollisionNotify* notifications) override;
  bool isAIObstacle(CActor* actor) override;
  void notifySetGeometryChanged(const CVector& centre, float radius) override;
  void notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) override;
  using CActorBase::notifyYouHurtMe;
  void attachNotify() override;
  void stopRestingOnActor() override;
  void restingOnActorNotify(SRestingOnActorNotify& notify) override;
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;
  dxBody* getODEBody(CVector* offset) override;
  CVector getBodyCog() override;
  CVector getLookAtPoint() override;
  int getAimPointList(CVector* points) override;
  CVector getFocusPoint() override;
  CDeformableModelInstance* getDFMInstancePtr() override { return &m_modelInstance; }
  void detachMe() override;
  CVector getInertialVelocity() override;
  int getDeadState() const override { return isEnabled() ? m_nDeadState : kDeadStateDead; }
  bool canSpawn() override;
  void spawn(const CVector& position, const CEulerAngles& angles) override;
  CGameModelInstance* poGetGameModelInstance() override { return &m_modelInstance; }
  void animationEventHandler(const SAnimationEvent* event) override;
  void vTurnTowardActor(const CActor* target, float rate, float dt) override;
  void vTurnTowardPos(CVector pos, float rate, float dt) override;
  void vFaceActor(const CActor* target) override;
  void rotateToAlign(const CEulerAngles& target, float allowance) override;

  // ---- Declared by the character base ----
  float getCapsuleHeight() override { return m_fCapsuleHeight; }
  float getCapsuleRadius() override { return m_fCapsuleRadius; }
  bool isJumping() const override;
  bool isSoftBodyActive() override;

  // ---- The character's own operations, in slot order ----
  virtual void init();
  virtual void processPresentationPostPose(float dt);
  virtual void processViewDependent(float dt);
  virtual bool needsSoftBody() { return false; }
  virtual bool setupSoftBody(String& error, CStrList& warnings);
  virtual void onSoftBodySimStart();
  virtual void onSoftBodySimStop();
  // Motion-camera player hooks; this game has no such player.
  virtual void setupNatalPlayerIndex(int index) {}
  virtual void releaseNatalPlayerIndex() {}
  virtual bool needsNatalMonkey(const char*& name) { return false; }
  virtual bool setupNatalMonkey(String& error, CStrList& warnings, const char* name) { return true; }
  virtual void useNatal(bool bUse) {}
  virtual void addCrystalPartsToDisplayList(CDisplayList& displayList);
  virtual bool addDebugToDisplayList(CDisplayList& displayList) { return true; }
  virtual bool collideWithMyGeomShape(CCollisionInfo& info);
  virtual void setSimPos();
  virtual void teleport(const CXForm& transform);
  virtual void simUpdate();
  virtual bool shouldUpdateSimFromLastFrame() { return false; }
  virtual bool shouldAddGravity();
  virtual bool verifyCollisionSetup(CStrList& warnings);
  virtual void getCapsule(CVector* a, CVector* b, float* radius);
  virtual void getCylinder(CVector* a, CVector* b, float* radius);
  virtual bool shouldTurnoffCollision() { return false; }
  virtual void handleCollisionDetection(float dt, bool bNoGravity);
  virtual void collisionDetection(CVector& disp);
  virtual void updateBodyForDisp(CVector& disp);
  virtual void updateBodyForDisp(CVector& disp, float unused);
  virtual void updateBodyForRotation(CQuat& rotation, float unused);
  virtual void pushOffStandingOnCharacter();
  virtual bool isCollisionDisabled();
  virtual void processSoftBodyCollisionSfx() {}
  virtual float getCollisionRadius() { return m_fCapsuleRadius; }
  // The centre of gravity from the feet: (0, capsule height / 2, 0), kept in the base.
  virtual CVector computeCog();
  virtual void createBody();
  virtual void createGeom();
  virtual void createBallGeom() {}
  virtual void enableGeoms(bool bEnable);
  virtual void updateGeom();
  virtual void killBodyAndGeom();
  virtual const char* getVoiceSituationName(int situation);
  virtual int boneForPart(int part);
  virtual void assignMotions() {}
  virtual int getAni(int slot) { return slot; }
  virtual void findAniRanges();
  virtual void setAnimation(int animation, float entryFrame, float tween, int channel);
  virtual void setAnimation(CAnimInfo& request);
  virtual void setCollideBits();
  virtual void setPhysicsMode(EPhysicsMode mode);
  virtual bool shouldGeomsBeEnabled();
  virtual void vWarpCharacter(const CVector& position, const CMatrix& orientation, bool bResetCamera);
  virtual int getClothFidelity() { return 0; }
  virtual void startSoftBodySim(const CVector* impulse, const CVector* point, int bone);
  virtual bool earlyOutFromSoftBodySim() { return false; }
  virtual void processSoftBodySim(float dt);
  virtual int getGetupFromSoftbodyAni(float& startTime);
  virtual bool getGetupFromSoftbodyDir();
  virtual bool useNewGetupCode() { return false; }
  virtual void processNotifyContactCallBack(const dxJointContactGroup* group);
  virtual void processSoftBodyCollisionCallBack(const dxJointContactGroup* group);
  virtual int getLeftFootBone();
  virtual int getLeftToeBone();
  virtual int getRightFootBone();
  virtual int getRightToeBone();
  virtual int getHeadBone();
  virtual bool playFootstep(int signal, int bone);
  virtual int getGroundTypeForFootstepSfx() { return m_nFloorGroundType; }
  virtual const char* getFootstepBaseName();
  virtual void advanceAnimation(float dt);
  virtual float getSpeedForAdvanceAnimation() { return m_fAnimSpeedScale; }
  virtual void processAnimationSignal(const SAnimationEvent* event);
  virtual int getPosture() { return 2; }
  virtual void setDeadState(int state) { m_nDeadState = state; }
  virtual bool bAlive() { return true; }
  virtual bool shouldIDieNow();
  virtual void dieNow();
  // The head bone's world position, else 5.5 feet above the feet.
  virtual CVector getEyeWPos();
  // Whether the target is in view: rooms that can see each other, within fovDegrees of
  // the heading either way (360 skips the test), and a clear ray from the eyes; with a
  // tolerance above 0 a blocker within that distance of the aim point does not hide it.
  virtual bool canSeeActor(CActor* target, float fovDegrees, float tolerance);
  // What the character holds up before its own eyes and sees past: nothing here.
  virtual CActor* poHeldBeforeEyes() { return nullptr; }
  // A clear line of sight from the eyes to 0.6 feet short of the point.
  virtual bool canSeePoint(const CVector& point);
  virtual const char* getTagNameForAiming(int item) { return "R_hand"; }
  virtual bool rotateToFace(const CVector& target, float tolerance);
  virtual void rotateToAlign(const CEulerAngles& target);
  virtual void applyDeltaHeading();
  // Who drives the character this frame: one of EControlOverride.
  virtual int processControlOverride(float dt);
  virtual float filterWalkRunPct(float percent) { return percent; }
  virtual bool shouldStrafe();
  // True while the character is busy with an action of its own (here: while dead).
  virtual bool processCurrentAction(float dt);
  virtual void updateTimers(float dt);
  virtual void unspawn();
  // The skeleton's animation of that name, -1 when it has none.
  virtual int resolveAnimationForSyncing(const char* name);
  virtual bool okToSyncMe();
  virtual float fGetMass() { return 1.0f; }
  // Told when the game allows or forbids enemy attacks; the enemies act on it.
  virtual void vAllowEnemyAttackChanged(bool bAllow) {}

  // ---- Set-up, parts and talking ----
  void initPartInfo();
  void setupPartInfo(int part, int parentPart, EBleedType bleedType, EPartFxType effectType);
  const SPartInfo* getPartInfo(int part) const { return part >= 0 && part < kMaxParts ? &m_aPartInfo[part] : nullptr; }
  // Starts the speech sound; its length in seconds, 0 when the character may not talk.
  float startTalking(HSound sound, const char* name);
  // Stops the speech (unless lip sync owns the sound).
  virtual void shutUp(bool bNow);
  virtual bool isTalking();
  void setNatalPlayerIndex(int index) {}
  // Gives back the voice and footstep sounds that set-up cached.
  void releaseSounds();
  // The local box: the model's good box, or the capsule's (6 feet high when not set).
  void setCharacterBounds();

  // ---- Body, ragdoll and cloth ----
  static void notifyContactFunc(void* context, const dxJointContactGroup* group);
  static void notifySBSContactFunc(void* context, const dxJointContactGroup* group);
  static void notifyMovedFunc(void* context);
  void processSoftBodyCollisionDamage();
  void processClothSim(float dt);
  // The contact callback's steps: one character pushing another, a conveyor belt under
  // the character, and an upward bounce off the floor held back.
  void pushFromContact(CCharacter* other, dxBody* otherBody);
  void applyConveyor(CActor* conveyor, const dxJointContactGroup* group, bool bSwapped);
  void stopBouncing(dxBody* body, float fNormalY);
  // The actor follows the ragdoll's root.
  void moveToSoftBodyRoot();
  // Leaves the ragdoll into the get-up animation; a still ragdoll's simulation stops.
  void getUpFromSoftBody(bool bStill);
  // A hit asks for a ragdoll; processAutonomy takes the request up.
  void requestRagdoll(const CVector& impulse, const CVector& point, const CVector& direction, int bone);

  // ---- Frame pipeline and animation state ----
  void selectAnimation(int animation, int channel);
  void selectAnimation(CAnimInfo& request);
  void setAimDir(const CVector& direction, const char* tag);
  CVector getIAimDir() const;
  bool inAimMode() const { return m_bAimMode; }
  void setAimMode(bool bAim) { m_bAimMode = bAim; }
  bool isDodging() const;
  bool isPlayingTurnAni() const;
  bool isPlayingHurtAni() const;
  bool isPlayingBigHurtAni() const;
  bool isPlayingGetUpAni() const;
  bool isPlayingWeaponHandlingAni() const;
  bool isPlayingLockedTransAni() const;
  // The chain callback of the character's model nodes: a character adds nothing to them.
  static void setupModelChainData(CDisplayList& list, CDisplayListNode* node, SDeformableModelDisplayListData* data,
                                  void* userData) {}

  // ---- Movement and collision ----
  void addGravity(float dt, float scale);
  void invalidateFloorHeight() { m_fFloorHeight = kFloorHeightUnknown; }
  bool isTouchingFloor() const { return m_bTouchingFloor; }
  bool isOnTopOfAnotherGeom() const { return m_bOnTopOfGeom; }
  bool shouldCollideWithCharacter(CCharacter* other);
  void disableCharacterCollision(bool bOff);
  bool isIntersectingCharacter(CCharacter* other);
  void bumpAround(CVector move, int maxIterations);
  void vWarpCharacter(const CVector& position, const CEulerAngles& angles);
  void vWarpCharacterToActor(CActor* destination);

  // ---- Animation events and footsteps ----
  void handleFootSteps(int signal, int leftFootBone, int leftToeBone, int rightFootBone, int rightToeBone);
  // With "Show Animations Info" or "Show Animation Channels Info" on, a screen note above
  // the character's root: its name and, per channel (only the first unless the channels
  // are asked for), the current and tween animations with their frames.
  void addDebugAniToDisplayList(CDisplayList& displayList);
  static void debugAniDisplayListCallback(SDisplayListCallbackInfo2D* info);

  // ---- Script walking, commands and control override ----
  // Who drives the character, as processControlOverride answers.
  enum EControlOverride {
    eControlAI = 0,
    eControlPlayer = 1,
    eControlScriptedAction = 2,
    eControlScriptAnimation = 3,
    eControlCinematic = 4,
    eControlAnimSync = 5,
    eControlFollowPath = 6
  };
  // Which navigation animations a character has; any other int is a set without
  // animations (the fixed type keeps it a value of the enum).
  enum ENavigationAnimationSet : int { eNavForwardOnly = 0, eNavForwardBack = 1, eNavFourWay = 2, eNavEightWay = 3 };
  // The states of following a camera path.
  enum EFollowPathState { eFollowPathNone = 0, eFollowPathWalk = 1, eFollowPathStand = 2, eFollowPathStopped = 4 };
  // The movement flags of m_nMoveState.
  static constexpr int kMoveAlongPath = 2;
  static constexpr int kMoveStrafe = 8;
  // Walk requests are not queued in this game: always false, nothing changes.
  bool queueScriptWalkInfo(const SScriptWalkInfo& info, bool bNow) { return false; }
  // With no destination actor, following stops (true). A camera path destination is
  // followed from its start (walking or standing); anything else clears the path (false).
  bool setFollowSplineInfo(const SScriptWalkInfo& info, bool bShouldWalk);
  // One frame of following the camera path: the move request, heading and displacement;
  // false when no path is followed.
  bool processFollowSpline(float dt);
  CCameraPathActor* getFollowPath() const;
  // Hands a go-to-point command to the AI controller; null info or no controller: nothing.
  void setCommandGoToPoint(const SScriptWalkInfo* info, int posture);
  void releaseNode(bool bNotify);
  bool inNodeInteractionMode() const { return m_poAINode != nullptr; }
  // The navigation animation (0 to 10) for the wanted movement (x sideways, z forward).
  int animationForControls(ENavigationAnimationSet set, const CVector& wanted);
  float getMovementPct() const;
  // Calls the script function, if any, with this character and the name.
  void callEventCommandPassingThisAndDestName(const CEventCommand& command, const char* destName);

  // ---- Sight ----
  // The actor the head turns toward, or null.
  virtual void lookAt(CActor* target) { m_hLookAtTarget = CEntityHandle<CActor>(target); }
  CActor* getLookAtTarget() const { return m_hLookAtTarget.ptr(); }
  void findSomethingToLookAt(float, const CVector*, CActor*) {}

  // ---- Animation syncing ----
  // A slave copies its master's frame, fires the events it passed and stands at the
  // master's "sync" tag; without a master the syncing ends.
  void syncAnimation(float dt);
  // The frame of blend channel 0 (0 without channels).
  float getCurrentFrame() const;

  // ---- Small accessors ----
  // The velocity the character gives itself this frame, which contacts read.
  const CVector& getMovementVelocity() const { return m_vecSelfPropelledVelocity; }
  void setMovementVelocity(const CVector& velocity) { m_vecSelfPropelledVelocity = velocity; }
  void setAiController(CAiControllerBase* controller) { m_poAiController = controller; }
  CAiControllerBase* getAiController() const { return m_poAiController; }
  const CCharacterInfoVariant* getVariant() const { return m_poVariant; }
  EPhysicsMode getPhysicsMode() const { return m_ePhysicsMode; }

  // The steps of setup; a failing one leaves the error for setup to report.
  bool setupCharacter(String& error, CStrList& warnings);
  bool setupCharacterInfo(String& error, CStrList& warnings);
  bool setupModel(String& error, CStrList& warnings);
  bool setupCloth(String& error);
  void cacheSounds(CStrList& warnings);

  // ================================ The record ================================
  // What the frame reads and writes of a character, gathered at the head of the record
  // (after the base classes' own frame fields) so that it spans a few cache lines rather
  // than one line each among the record's 14 KB: a crowd's frame touches them for every
  // character, and a large crowd's records no longer fit the core's cache.
  //
  // The actor of the geom stood on in the last physics step, by handle: that geom can be
  // destroyed before this character's next process reads it (a beaten enemy's capsule, a
  // sync attack's sphere).
  CEntityHandle<CActor> m_hStandingOn;
  int32_t m_nFloorGroundType = 0;
  float m_fContactNormalY = 0.0f;
  bool m_bTouchingFloor = false;
  bool m_bOnTopOfGeom = false;
  bool m_bSkipVelocityUpdate = false;
  bool m_bCharacterCollisionOff = false;
  float m_fDeltaHeading = 0.0f;
  float m_fDeltaHeadingExtra = 0.0f;
  CVector m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  float m_fCapsuleRadius = 1.0f;
  float m_fCapsuleHeight = kCapsuleHeightUnset;
  float m_fFloorHeight = kFloorHeightUnknown;
  CVector m_vecFloorNormal = CVector(0.0f, 1.0f, 0.0f);
  dxBody* m_poBody = nullptr;
  dxJoint* m_poLinearMotor = nullptr;
  dxJoint* m_poAngularMotor = nullptr;
  EPhysicsMode m_ePhysicsMode = ePhysicsMotor;
  bool m_bBodyLocked = false;
  int32_t m_nLocalPlayerIndex = -1;
  bool m_bOnPlatform = false;
  // The character's current health (read by the HUD).
  float m_fHealth = 100.0f;
  int32_t m_anAniRange[kAniRangeCount];

  CGameModelInstance m_modelInstance;
  DynamicString charInfoFilename;
  DynamicString m_variantName;
  CCharacterInfo* m_poCharInfo = nullptr;
  const CCharacterInfoVariant* m_poVariant = nullptr;
  CMaterial* m_poBodyMaterial = nullptr;
  void* m_poBodyTrackingRig = nullptr;
  bool m_bDrawnThisFrame = false;
  int32_t m_nPushPriority = 2;
  CVector m_vecStartPos = CVector(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oStartOrient = CEulerAngles(0.0f, 0.0f, 0.0f);
  float m_fMotorForceScaleY = 1.0f;
  float m_fMotorForceScaleXZ = 1.0f;
  CVector m_vecExtraVelocity = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecShove = CVector(0.0f, 0.0f, 0.0f);
  int32_t m_nOverlapCount = 0;
  CCharacter* m_apOverlapping[kMaxOverlapping] = {};
  int32_t m_eCapsuleKind = 3;
  HSound m_ahVoice[kVoiceCount];
  int32_t m_nVoiceBone = -1;
  HSoundInstance m_hTalkSound;
  float m_fTalkTimeLeft = 0.0f;
  SVoiceSituation m_aVoiceSituation[kVoiceCount];
  CLipSync* m_poLipSync = nullptr;
  SPartInfo m_aPartInfo[kMaxParts];
  bool m_bAimMode = false;
  CVector m_vecViewDir = CVector(0.0f, 0.0f, 1.0f);
  CVector m_vecAimDir = CVector(0.0f, 0.0f, 1.0f);
  bool m_bRimLight = false;
  CClothSim* m_poClothSim = nullptr;
  dxGeom* m_apGeom[4] = {};
  dxGeom* m_poBallGeom = nullptr;
  bool m_bRagdollRequest = false;
  CVector m_vecRagdollImpulse = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecRagdollPoint = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecRagdollDir = CVector(0.0f, 0.0f, 0.0f);
  int32_t m_nRagdollBone = -1;
  float m_fRagdollAnimTime = 0.0f;
  float m_fRagdollStopValue = 0.0f;
  int32_t m_nRagdollAttackId = 0;
  float m_fRagdollStrength = 0.0f;
  int32_t m_nRagdollDamageType = 101;
  CVector m_vecRagdollLastPos = CVector(0.0f, 0.0f, 0.0f);
  float m_fRagdollStillTimer = 0.0f;
  float m_fRagdollHitCooldown = 0.0f;
  bool m_bRagdollHitPending = false;
  int32_t m_nRagdollHitSurface = 0;
  CVector m_vecRagdollHitPos = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecRagdollHitNormal = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecRagdollHitMomentum = CVector(0.0f, 0.0f, 0.0f);
  HSound m_ahFootstep[kFootstepCount];
  float m_fAnimSpeedScale = 1.0f;
  CVector m_vecLastPos = CVector(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oLastOrient = CEulerAngles(0.0f, 0.0f, 0.0f);
  float m_fSoftBodyHurtThreshold = 4.0f;
  int32_t m_nDeadState = 0;
  CEventCommand deathEvent;
  float m_fTurnAllowance = 0.0f;
  bool m_bScriptAnimationControl = false;
  float m_fFollowPathTolerance = 0.5f;
  float m_fFollowPathTimer = -1.0f;
  int32_t m_nScriptAnimation = -1;
  bool m_bScriptAnimUseSkelExit = false;
  int32_t m_eFollowPathState = 0;
  CEntityHandle<CActor> m_hLookAtTarget;
  CEntityHandle<CCameraPathActor> m_hFollowPath;
  uint32_t m_pfnReachDest = 0;
  SScriptWalkInfo m_aWalkQueue[kWalkQueueSize];
  int32_t m_nLookAtBoneValue = 0;
  float m_fLookAtTargetHeading = 0.0f;
  float m_fLookAtTargetPitch = 0.0f;
  float m_fLookAtWeight = 0.0f;
  int32_t m_nLookAtBone = -1;
  int32_t m_nHeadBone = -1;
  float m_fLookatTimer = 0.0f;
  CCharacterLookatController m_lookatController;
  CVector m_vecAimOffsets = CVector(0.0f, 0.0f, 0.0f);
  // What the game camera that follows the character takes from it besides the view angles
  // above: its kind (0 the standard camera, 1 first person, any other free flight) and the
  // offsets (radians) added to the angles it holds and to its final view.
  int32_t m_nCameraType = 0;
  float m_fCameraPitchOffset = 0.0f;
  float m_fCameraHeadingOffset = 0.0f;
  float m_fFinalPitchOffset = 0.0f;
  float m_fFinalHeadingOffset = 0.0f;
  CVector m_vecMoveWorld = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecMoveInput = CVector(0.0f, 0.0f, 0.0f);
  float m_afAnalog[6] = {};  // the first two: pointer pitch and heading offsets
  CVector m_vecMoveRequest = CVector(0.0f, 0.0f, 0.0f);
  int32_t m_nControlWord = 0;
  int32_t m_nControlWord2 = 0;
  int32_t m_nMoveState = 0;
  int32_t m_nPrevMoveState = 0;
  CEventCommand aiInitEvent;
  CAiControllerBase* m_poAiController = nullptr;
  bool m_bLookAtEnabled = true;
  // While set, the look-at is disabled (cinematics switch it).
  int32_t m_nLookAtDisabled = 0;
  CAINode* m_poAINode = nullptr;
  int32_t m_nAINodeState = 0;
  float m_fAINodeTimer = 0.0f;
  CEventCommand m_walkEvent;
  CEventCommand m_evReachedRallyPoint;
  CEventCommand m_evCompletedAttack;
  int32_t m_nRagdollDeadFlag = 0;
  float m_fNavTimer = 0.0f;
  int32_t spawnType = 2;
  CCharacter* m_poSyncMaster = nullptr;
  CCharacter* m_poSyncSlave = nullptr;
  int32_t m_nSyncSavedActorWord = 0;
  int32_t m_eSyncSavedPhysicsMode = 0;
  SModelNetRecord modelNetData[CGameModelInstance::kChannelCount];
  // Seconds since each property was last sent to each viewer; a receiving peer uses slot 0
  // for the time since its last receipt.
  float m_afNetPositionTimer[kMaxNetViewers] = {};
  float m_afNetOrientTimer[kMaxNetViewers] = {};
  // Sent: the values of the frame; received: the last values taken.
  CNetVar_PositionData PositionData;
  CNetVar_OrientData OrientData;
  // The values last sent, which the update tests reckon from.
  CNetVar_PositionData m_oLastSentPosition;
  CNetVar_OrientData m_oLastSentOrient;
  CVector movementRequestNet = CVector(0.0f, 0.0f, 0.0f);
  int32_t m_nOverlayChannel = 0;
  float m_fOnPlatformTime = 0.0f;

  // The most health the character can hold (read by the HUD).
  virtual float fGetHealthMax() { return 100.0f; }
};
