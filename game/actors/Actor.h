// The game's actor base, from which every game object derives: characters, weapons,
// shots, props, switches, platforms and paths. It adds to the engine's actor base the game
// actor flags (team, enemies and how the hero may use the actor), activation, the paired
// animation hooks, turning, and small shared helpers for effects, sounds and models.
//
// The class is registered without a factory: levels place its concrete subclasses only.
#pragma once

#include "entity/ActorBase.h"
#include "game/actors/ActorActs.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"
#include "script/EventCommand.h"

#include <cstdint>

class CCameraPathActor;
class CDeformableModelInstance;
class CDisplayList;
class CDisplayListNode;
class CGameModelInstance;
struct SAnimationEvent;
struct SDeformableModelDisplayListData;
struct SDeformableModelRenderOptions;

// The bits of a game actor's flags word. Several script names share a bit; damage is
// filtered by the two team bits only.
enum EGameActorFlags : uint32_t {
  c_mGameActorFlag_Targetable = 0x1,
  c_mGameActorFlag_TeamA = 0x2,        // the hero's side
  c_mGameActorFlag_TeamB = 0x4,        // the villains' side
  c_mGameActorFlag_Platform = 0x8,
  c_mGameActorFlag_EnemyA = 0x10,      // fights team A
  c_mGameActorFlag_EnemyB = 0x20,      // fights team B
  c_mGameActorFlag_AllEnemies = 0x30,
  c_mGameActorFlag_AllTeams = 0x6,
  c_mGameActorFlag_TeamHero = 0x2,
  c_mGameActorFlag_TeamVillain = 0x4,
  c_mGameActorFlag_EnemyHero = 0x10,
  c_mGameActorFlag_EnemyVillain = 0x20,
  c_mGameActorFlag_ShieldTarget = 0x40,
  c_mGameActorFlag_TraverseTarget = 0x80,
  c_mGameActorFlag_ShieldClimb = 0x100,
  c_mGameActorFlag_Projectile = 0x200,
  c_mGameActorFlag_PoleSwing = 0x400,
  c_mGameActorFlag_NoCameraAlign = 0x800,
  c_mGameActorFlag_Secret = 0x1000,
  c_mGameActorFlag_Platform2 = 0x2000,
  c_mGameActorFlag_SkipPlatformRaycast = 0x4000
};

// The script enumeration "EGameActorFlags".
class ActorGlobals {
 public:
  // The enumeration's script names and values, in their exported order.
  struct SFlagName {
    const char* szName;
    uint32_t mValue;
  };
  static const SFlagName kFlagNames[];
  static const int kFlagNameCount;
  static void initClass();
};

class CActor : public CActorBase {
 public:
  // The replication calls of a camera path that carries the actor: on, off, and its speed
  // and time along the path. Each packs its payload for the network; carried out, it does
  // what the matching hook (net_putOnSplineV and the others) does.
  class CRPC_net_putOnSpline : public CRPC {
   public:
    static int propertyIndex;
    static const int kPayloadSize = 8;  // the path's handle
    void pack(const NetHActor& spline);
    void unpack_exec_local() override;
    unsigned char m_aArguments[kPayloadSize] = {};
  };
  class CRPC_net_takeOffSpline : public CRPC {
   public:
    static int propertyIndex;
    void unpack_exec_local() override;
  };
  class CRPC_net_setSplineSpeedAndTime : public CRPC {
   public:
    static int propertyIndex;
    static const int kPayloadSize = 16;  // the path's handle, the speed, the time
    void pack(const NetHActor& spline, float speed, float time);
    void unpack_exec_local() override;
    unsigned char m_aArguments[kPayloadSize] = {};
  };

  static CEntityClassType& registryEntry();
  // Registers the class (after CActorBase) with its properties and exports its script
  // methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  // Numbers the actors put in the game at run time; never reset.
  static int dynamicCreatedNameID;

  CActor();
  // A camera path that still carries the actor lets it go first.
  ~CActor() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ---- Inherited operations ----
  // The dormant replication layer's hooks. Creating hands the actor to the transport (none
  // exists); a created actor is put in the game; a destroyed one gets only the entity's
  // handling; a joining peer hears the actor's path again.
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  void onNetworkCreated(bool bSetup) override;
  void onNetworkDestroyed() override;
  void sendJoinProgressUpdate() override;
  // The entity's priority, or with viewers the best of theirs: five times worse behind a
  // viewer, plus a share of the distance over the world's diagonal.
  float getNetworkPriority(SNetViewerInfo& viewers) override;
  // Local role 0 only records the carrying path; otherwise the actor follows it.
  void net_putOnSplineV(NetHActor spline) override;
  void net_takeOffSplineV() override;
  void net_setSplineSpeedAndTimeV(NetHActor spline, float speed, float time) override;
  // Names the run-time actor "DynamicCreated_%d", lists it and, with bSetup, sets it up;
  // a failed set-up takes it off the list again and answers false.
  bool putInGame(bool bSetup) override;
  // The actor base's set-up, then the activation event's binding.
  bool setup(String& error, CStrList& warnings) override;
  // The game's actor base keeps no saved state of its own; its subclasses append theirs
  // to their parent's size and record.
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;

  // ---- The game's own virtual operations ----
  // The life state; a plain actor counts as 1.
  virtual int getDeadState() const { return 1; }
  virtual bool canSpawn() { return false; }
  virtual void spawn(const CVector& position, const CEulerAngles& angles) {}
  virtual bool canCarryMe() { return false; }
  // Hands the contact group to the actor owning its second geom, unless that is this
  // actor itself (the same default would be called again without end).
  virtual void notifyContact(const dxJointContactGroup* group);
  // Fires the activation event with this actor as its argument; the callers check
  // isActorActivatable.
  virtual void activate();
  virtual void aboutToRemoveActor(CActor* actor) {}
  virtual bool bProcessingEnabled() const { return (m_actorFlags & kFlagProcessing) != 0; }
  // The animated model's game interface; none for a plain actor.
  virtual CGameModelInstance* poGetGameModelInstance() { return nullptr; }
  // Paired animations ask and tell the two actors through these hooks.
  virtual bool bSync_CanStartAsMaster() const { return true; }
  virtual bool bSync_CanStartAsSlave() const { return true; }
  virtual void vSync_StartAsSlave() {}
  virtual void vSync_StopAsSlave() {}
  virtual void vSync_StartAsMaster() {}
  virtual void vSync_StopAsMaster() {}
  virtual void vSync_Aborted() {}
  // The timed events of the actor's animations.
  virtual void animationEventHandler(const SAnimationEvent* event) {}
  // Nothing for a null target; otherwise turns toward its position.
  virtual void vTurnTowardActor(const CActor* target, float rate, float dt);
  // Turns the heading toward the point by at most rate * dt (nothing when that is not
  // above 0), through rotateToAlign.
  virtual void vTurnTowardPos(CVector pos, float rate, float dt);
  virtual void vFaceActor(const CActor* target) {}
  virtual void vSetDeltaHeadingAllowance(float allowance) {}
  // Turns the heading the short way toward the target's by at most maxStep; pitch and
  // bank stay.
  virtual void rotateToAlign(const CEulerAngles& target, float maxStep);

  // A conveyor belt's motion, read by contact handling for the geoms of conveyor
  // material: speed in feet per second and direction code (0 off, 1 along the
  // orientation's third column, 2 against it, 3 against its first column, 4 along it).
  // Actors that are no conveyor keep the belt off.
  virtual float getConveyorSpeed() const { return 0.0f; }
  virtual int getConveyorDirection() const { return 0; }

  // The state the run's closing report gives for an actor whose state says how its part
  // of the level went (a switch thrown, a door open, a pickup collected); false for an
  // actor with none to tell.
  virtual bool bReportState(String& state) const { return false; }

  // ---- Acts (ActorActs.h) ----
  // Counts an act of the actor's as it happens; the first of its job makes its class's
  // tally count it.
  void vNoteAct(EActorAct eAct, int nCount = 1);
  // A strike: the striker (a blow's weapon, a shot, a beam) hit, and so did the weapon that
  // launched it; its wielder attacked. Any may be null; each is counted once.
  static void vNoteStrike(CActor* poStriker, CActor* poWeapon, CActor* poWielder);
  int nGetActs(EActorAct eAct) const { return m_oActs.m_anCount[eAct]; }
  bool bHasActed() const { return m_oActs.bAny(); }
  // It did an act of its job (ActorActs.h).
  bool bDidJob() const { return m_bDidJob; }
  // Counts a frame in which the actor's place or the way it faces changed (a spinner turns
  // where it stands); the game calls it after each process.
  void vNoteMotion();
  // The closing report's "Acted <name> <class> <acts>" line, false for an actor that did
  // nothing; a class with counts of its own appends them in vReportActs.
  bool bActsText(String& line) const;
  virtual void vReportActs(String& line) const {}

  // ---- Flags and teams ----
  bool bGetGameActorFlag(int mask) const { return (m_mGameActorFlags & static_cast<uint32_t>(mask)) != 0; }
  void vSetGameActorFlag(int mask, bool bOn);
  void vSetGameActorFlagTargetable(bool bOn) { vSetGameActorFlag(c_mGameActorFlag_Targetable, bOn); }
  void vSetGameActorFlagShieldTarget(bool bOn) { vSetGameActorFlag(c_mGameActorFlag_ShieldTarget, bOn); }
  void vSetGameActorFlagSecret(bool bOn) { vSetGameActorFlag(c_mGameActorFlag_Secret, bOn); }
  uint32_t getGameActorFlags() const { return m_mGameActorFlags; }
  // One-sided: this actor's enemy bits against the other's team bits. False for null and
  // for this actor itself.
  bool bIsEnemy(const CActor* other) const;
  // The two share a team bit. False for null and for this actor itself.
  bool bIsTeammate(const CActor* other) const;

  // ---- Geometry (X right, Y up, Z forward) ----
  // The forward (Z) or right (X) axis flattened onto the ground and normalised; zero when
  // it stands straight up or down.
  CVector vecGetForwardXZ() const;
  CVector vecGetRightXZ() const;
  CVector vecGetForward() const { return m_orientationMatrix.getBodyZAxisInInertialSpace(); }
  CVector vecGetUpward() const { return m_orientationMatrix.getBodyYAxisInInertialSpace(); }
  CVector vecGetLeft() const { return -m_orientationMatrix.getBodyXAxisInInertialSpace(); }
  // From moved toward to by step; the arrived flag (when given) says whether it got there.
  static CVector vecGoTowards(CVector from, CVector to, float step, bool* arrived);
  // a at t <= 0, b at t >= 1, the straight line between.
  static CVector vecLerp(CVector a, CVector b, float t);

  // ---- Effects (handles are ints, 0 for none) ----
  void vVFXPlay(int& handle, const char* name) const;
  // Starts the named effect (none for null) and places whatever effect the handle holds.
  void vVFXPlay(int& handle, const char* name, CVector pos, CEulerAngles angles) const;
  void vVFXPlayAndForget(const char* name, CVector pos, CEulerAngles angles) const;
  // Starts the effect and makes it follow a bone or tag of the actor's model; without a
  // model (or a skeleton, for bones) it stays unattached.
  void vVFXPlay_Bone(int& handle, const char* name, const char* bone);
  void vVFXKillAndPlay_Bone(int& handle, const char* name, const char* bone);
  void vVFXPlay_Tag(int& handle, const char* name, const char* tag);
  void vVFXKillAndPlay(int& handle, const char* name, CVector pos, CEulerAngles angles);
  // End the handle's effect at once (kill) or let its particles finish (release); the
  // handle is 0 afterwards in every case.
  void vVFXKill(int& handle);
  void vVFXRelease(int& handle);

  // ---- Sounds ----
  void vSoundPlayAndForget(HSound sound);
  void vSoundKill(HSoundInstance& instance);
  // Stops the instance's sound, then plays the sound on the actor into the instance.
  void vSoundKillAndPlay(HSoundInstance& instance, HSound sound);

  // ---- Models ----
  void vPartEnable(const char* part, bool bEnable);
  void vMaterialSwap(const char* oldMaterial, const char* newMaterial);
  // What a caller may add to each node of a model it draws: the node's render data.
  typedef void (*PFNDfmDisplayListCallback)(CDisplayList& list, CDisplayListNode* node,
                                            SDeformableModelDisplayListData* data, void* userData);
  // Adds the model as up to two nodes, its opaque parts then its translucent ones (the
  // first linked to the second), and returns the first added. Flags -1 take the model's
  // own, and a model whose box lies outside every scene of the list adds nothing.
  static CDisplayListNode* addDfmInstanceToDisplayList(CDisplayList& list, CDeformableModelInstance* model,
                                                       CActor* owner, PFNDfmDisplayListCallback callback,
                                                       void* userData, SDeformableModelRenderOptions* options,
                                                       int flags = -1);
  // The same, never culled, from the model's own flags.
  static CDisplayListNode* addDfmInstanceToDisplayListNoTrivialReject(CDisplayList& list,
                                                                      CDeformableModelInstance* model, CActor* owner,
                                                                      PFNDfmDisplayListCallback callback,
                                                                      void* userData,
                                                                      SDeformableModelRenderOptions* options);

  // ---- Other ----
  // The game allows hero controls and no cinematic runs.
  static bool bGamepadAllowed();
  // A run-time copy of the template, put in the game and set up; null (the copy deleted)
  // when that fails.
  static CActor* createDynamic(CEntity* entityTemplate, char* name);
  CCameraPathActor* getCameraPath() const { return m_poCameraPath; }

  CRPC_net_putOnSpline m_putOnSplineCall;
  CRPC_net_takeOffSpline m_takeOffSplineCall;
  CRPC_net_setSplineSpeedAndTime m_setSplineSpeedAndTimeCall;
  // The actor may be activated by the hero.
  bool isActorActivatable;
  CEventCommand onActivateEvent;
  SActorActs m_oActs;
  // Where vNoteMotion last found the actor and the way it faced; unset until its first
  // processed frame.
  float m_afLastPlace[3] = {};
  float m_afLastFacing[3] = {};
  bool m_bPlaceNoted = false;
  bool m_bDidJob = false;
  bool m_bJobKnown = false;
  unsigned m_mJobActs = 0;

 protected:
  CCameraPathActor* m_poCameraPath;
  // Last, so that it shares a cache line with the first fields of the derived classes,
  // which a crowd's frame reads with it.
  uint32_t m_mGameActorFlags;
};
