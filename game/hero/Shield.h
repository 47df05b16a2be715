// The hero's throwable shield, an actor of its own. Carried, it hangs on a tag of its
// owner's model by its attach mode; thrown, it flies by itself, visits the targets the hero
// marked, sweeps the world for hits on the way and flies back to be caught. A holder (the
// shield-catching enemy) may take it, hold it and throw it to a drop point, where it lies
// under a location indicator until the hero pulls it back or it returns by itself.
//
// The class is split over three sources:
//   Shield.cpp           registration, tweaks, set-up, attach modes, states and flight
//   ShieldCollision.cpp  the flight's sweep, the hits it deals, queries against the shield
//                        and the pickup suction
//   ShieldTargets.cpp    the marked and possible targets and their star icons
#pragma once

#include "anim/DeformableModelPoser.h"
#include "collision/CollisionInfo.h"
#include "core/math/Vector.h"
#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"
#include "game/flow/DamageInfo.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"

class CActorGroup;
class CHarvik;
class CStrList;
class String;

// What the shield is doing; read by the hero and the shield-catching enemy.
enum EShieldState : int32_t {
  c_eShieldState_Carried = 0,       // hangs on the owner by its attach mode
  c_eShieldState_Thrown = 1,        // flies from the hero, toward its target or straight on
  c_eShieldState_Returning = 2,     // flies back to the owner
  c_eShieldState_Held = 3,          // in the holder's hand
  c_eShieldState_HolderThrown = 4,  // flies to the holder's drop point
  c_eShieldState_Lying = 5,         // lies still under the location indicator
  c_eShieldState_Pulled = 6,        // plays the pull-from-wall animation with the owner
};

class CShield : public CActor, public IDeformableModelPoser {
 public:
  // Where the shield hangs.
  enum EAttachMode : int32_t {
    c_eAttachMode_None = 0,        // detached
    c_eAttachMode_LeftArm = 1,     // the owner's "l_shield"
    c_eAttachMode_RightArm = 2,    // the owner's "r_shield"
    c_eAttachMode_Back = 3,        // the owner's "back_shield"
    c_eAttachMode_HolderHand = 4,  // the holder's "r_hand"
  };

  static constexpr int kMaxTargets = 100;
  static constexpr int kMaxSweepResults = 20;
  static constexpr int kBounceLimit = 5;
  static constexpr int kMaxSuckedPickups = 100;
  // Ground type of shield-type surfaces: the shield ricochets off them and reports it.
  static constexpr int kGroundTypeShield = 20;
  // The shield's own query kinds: 4 passes through it, 5 sees its box as plain ground, 7
  // sees it even when other queries pass through.
  static constexpr int kQueryPassThrough = 4;
  static constexpr int kQueryPlainGround = 5;
  static constexpr int kQueryAlwaysSeen = 7;
  // A thrown shield turns back this far above or below where it was thrown, with no target.
  static constexpr float kMaxThrowHeightChange = 50.0f;
  // The returning shield aims this far above the owner's feet; he is told to catch within
  // 2 feet of that point, and the shield hangs on him within about 0.71.
  static constexpr float kCatchHeight = 4.0f;
  static constexpr float kCatchCallDistanceSq = 4.0f;
  static constexpr float kCaughtDistanceSq = 0.5f;
  // How fast a flight levels its pitch and bank, radians per second.
  static constexpr float kLevelRate = 0.5f;
  // A position beyond this on any axis is not taken.
  static constexpr float kCoordinateLimit = 32767.0f;
  // Upgrades of the active slot the shield reads: pickup suction, and the razor of a
  // quick throw.
  static constexpr int kUpgradeShieldOrbCollect = 0;
  static constexpr int kUpgradeShieldUnstoppable = 2;
  // Lasers bounce off the shield however often they have bounced ("Shield_EnergyDeflection").
  static constexpr int kUpgradeShieldEnergyDeflection = 5;
  // Whether the active slot owns the upgrade.
  static bool bUpgradeOwned(int nUpgrade);

  static const char* const c_szModel;
  static const char* const c_szVFX_MotionTrail;
  static const char* const c_szVFX_MotionTrailRazor;
  static const char* const c_szVFX_ImpactFlash;
  static const char* const c_szVFX_ImpactFlashStun;
  static const char* const c_szVFX_Selectable;
  static const char* const c_szVFX_Targeted;
  static const char* const c_szVFX_ShieldLocationIndicator;
  static const char* const c_szPullAnimation;
  static const char* const c_szAwareness_ReflectSound;

  // The "Shield" tweak page.
  static float sGVar_fDamage_Character;
  static float sGVar_fDamage_NonCharacter;
  static float sGVar_fPickup_SuckRadius;
  static float sGVar_fMaxThrownTime;
  static float sGVar_fMinThrowReturnTime;
  static float sGVar_fAwareness_HitSoundRadius;
  static float sGVar_fThrow_BerserkerReturnTime;
  static float sGVar_fThrow_SpeedBerserker;
  static float sGVar_fThrow_SpeedHarvik;
  static float sGVar_fThrow_SpeedReturn;
  static float sGVar_fLocationIndicatorOffsetY;
  static float sGVar_fLocationIndicatorOffsetZ;

  static CEntityClassType& registryEntry();
  static CEntity* CreateFunc() { return new CShield; }
  // Registers the class with "Collision Type" and "Ground Type", exports it and registers
  // the "Shield" page.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void vSetupTweaks();
  static int fileVersion;

  CShield();
  ~CShield() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ================= Life, attach modes and flight (Shield.cpp) =================
  // Enabling puts the shield back on the owner as carried.
  void onEnabled(bool bEnabled) override;
  // False when the actor's or the model's set-up or one of the six effects fails.
  bool setup(String& error, CStrList& warnings) override;
  // The hero runs it on a scratch shield to cache the assets; nothing more.
  bool setupShield() { return true; }
  bool setupShield(String& /*error*/, CStrList& /*warnings*/) { return setupShield(); }
  // Detached and disabled; a dynamic shield goes to the game's transient recycler.
  void die();
  void process(float dt) override;
  // The owner's processing switch and the shield's own.
  bool bProcessingEnabled() const override;
  // Always null: nothing else needs the node.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  CGameModelInstance* poGetGameModelInstance() override { return &m_oModelInstance; }
  CDeformableModelInstance* getDFMInstancePtr() override { return &m_oModelInstance; }
  virtual bool bCustomEvent(int /*event*/) { return true; }

  void vSetOwner(CHarvik* poOwner);
  CHarvik* poGetOwner() const;
  CActor* poGetHolder() const { return m_hHolder.ptr(); }

  // Records the mode; moves the shield to it only when the shield is carried, enabled,
  // owned and the mode is new (the holder's hand always). Always true.
  bool bSetAttachMode(EAttachMode eMode);
  bool bSetAttachMode(int nMode) { return bSetAttachMode(static_cast<EAttachMode>(nMode)); }
  int nGetAttachMode() const { return m_eAttachMode; }
  EShieldState eGetState() const { return m_eShieldState; }
  // Carried and enabled: it takes what strikes it for its owner.
  bool bUseable() const { return m_eShieldState == c_eShieldState_Carried && isEnabled(); }
  // Attaches by the recorded mode (mode 0 detaches).
  void vAttachShieldActor();
  void vSetBlockingBox();
  void vSetNormalBox();

  // The throw: toward the next live marked target, else along the direction.
  void vThrow(const CVector& direction);
  // Recall: a shield thrown longer than MinThrowReturnTime turns back on the next frame.
  void vReturn();
  // Back to carried on the owner.
  void vRestoreToNormal();
  // Taken and held by a holder; released toward a drop point where it lies.
  void vBerserkerCatch(CActor* poHolder);
  void vBerserkerThrow(const CVector& dropPoint, const CEulerAngles& orientation);
  // Lies at the point under the location indicator.
  void vWarpToStuckPos(const CVector& position, const CEulerAngles& orientation);
  // The owner takes the lying shield back with a paired animation.
  void vPullFromWall();
  CVector vecGetIndicatorPos() const;

  // ================= The sweep and the hits (ShieldCollision.cpp) =================
  // The frame's ray from -> to and what it meets. Always true.
  bool bProcessCollision(const CVector& from, const CVector& to, float dt);
  // One hit on the actor at the point; false for a null actor.
  bool bHurtActor(CActor* poActor, const CVector& point, const SCollisionResult* poResult);
  // The sweep's order: strictly nearer (smaller T) first. A strict order, as a standard
  // sort needs: equal T compares false both ways.
  static bool collisionResultCmpFunc(const SCollisionResult& a, const SCollisionResult& b);
  // Sorts the results nearest first.
  static void vSortResults(SCollisionResult* results, int count);
  bool collideWithMe(CCollisionInfo& info) override;
  virtual bool collideWithMyMesh(CCollisionInfo& /*info*/) { return false; }
  // Draws pickups near the flying shield to the owner (with "Shield_OrbCollect").
  void vDetectPickups();
  static bool bFindActorsInVicinityCallback_ShieldPickup(CActorBase* poActor);
  // An attached grenade rides the shield.
  bool bGrenadeAttached() const;
  // Prepares the sweep's query and the damage record for a new throw.
  void vPrepareSweep();

  // ================= Targets and icons (ShieldTargets.cpp) =================
  // The marked index, or -1 when the owner's focus refuses it or it is marked already.
  int nAddTarget(CActor* poActor);
  void vAddPossibleTarget(CActor* poActor, bool bForced);
  // Takes marked targets from the head until a live one; null when none is left.
  CActor* poGetNextTarget();
  void vClearTargets();
  bool bInQueuedTargetsList(const CActor* poActor) const;
  int nCheckActorsInTargetsList(const CActorGroup* poGroup) const;
  virtual void processShieldTargets(float dt);
  void vUpdatePossibleTargetIcons(int nSlot);
  int nGetMarkedCount() const { return m_nMarkedCount; }
  void vSetMarkedCount(int nCount) { m_nMarkedCount = nCount; }
  CActor* poGetMarkedTarget(int nSlot) const { return m_ahMarked[nSlot].ptr(); }
  CActor* poGetPossibleTarget(int nSlot) const { return m_ahPossible[nSlot].ptr(); }
  bool bPossibleForced(int nSlot) const { return m_abPossibleForced[nSlot]; }
  CActor* poGetCurrentTarget() const { return m_hCurrentTarget.ptr(); }
  int nGetPossibleCount() const { return m_nPossibleCount; }
  int nGetMarkedIcon(int nSlot) const { return m_anMarkedIcon[nSlot]; }
  int nGetPossibleIcon(int nSlot) const { return m_anPossibleIcon[nSlot]; }
  // Where a target's star stands.
  static CVector vecGetIconPos(CActor* poActor);
  // Non-null and "on"; the icons also need the ShieldTarget flag.
  static bool bLiveTarget(const CActor* poActor);
  static bool bIconTarget(const CActor* poActor);

  // ================= The record =================
  int32_t m_nCollisionType = 1;  // "Collision Type": 0 lets other queries pass through
  int32_t m_nGroundType = 0;     // "Ground Type": kept
  EShieldState m_eShieldState = c_eShieldState_Carried;
  EAttachMode m_eAttachMode = c_eAttachMode_None;
  CVector m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecDropPoint = CVector(0.0f, 0.0f, 0.0f);
  int32_t m_nBounceCount = 0;
  int32_t m_nBounceLimit = kBounceLimit;
  int32_t m_nTrailEffect = 0;
  int32_t m_nImpactEffect = 0;
  int32_t m_nIndicatorEffect = 0;
  bool m_bLoopPlaying = false;
  float m_fOpacity = 1.0f;
  // Weak: a target that is deleted in flight reads null and is skipped.
  CEntityHandle<CActor> m_hCurrentTarget;
  float m_fThrownTime = 0.0f;
  CVector m_vecThrowOrigin = CVector(0.0f, 0.0f, 0.0f);
  bool m_bFirstSweepFromOwner = false;
  CCollisionInfo m_oSweep;
  SDamageInfo m_oDamage;

 private:
  // The thrown, returning and holder-thrown flights of one frame.
  void vProcessThrown(float dt);
  void vProcessReturning(float dt);
  void vProcessHolderThrown(float dt);
  void vProcessPulled(float dt);
  // Pitch and bank toward level, then placed at to when it lies within the limits.
  void vLevelAndPlace(const CVector& to, float dt);
  void vPlaceAt(const CVector& to, const CEulerAngles& orientation);
  // The catch on the owner's arm.
  void vCaught();
  // Lying at the point reached, under the indicator.
  void vStartLying();
  void vPlayGlobalSound(const char* szEvent) const;
  // A quick throw with "Shield_Unstoppable": the razor trail and 100 on characters.
  static bool bUnstoppableQuickThrow();
  // The aim point of a target: a weapon's position, a combat character's bounds centre.
  static CVector vecAimPoint(CActor* poTarget, bool bCharacterCentre);
  // Turns the velocity toward the current target at unchanged speed.
  void vSteerToCurrentTarget();
  // The hit sound, the hit noise at the point and the carried grenade.
  void vHitFeedback(const CVector& point);
  void vExplodeGrenades();
  // Kills the icon when it is still running; true when it was.
  static bool bKillIcon(int& nEffect);
  static void vPostTargetLost(int nSlot);

  CEntityHandle<CHarvik> m_hOwner;
  CEntityHandle<CActor> m_hHolder;
  CGameModelInstance m_oModelInstance;
  HSoundInstance m_hLoopSound;
  HSound m_hThrowSound;
  HSound m_hLoopSoundEvent;
  HSound m_hCatchSound;
  HSound m_hReturnSound;
  HSound m_hPaintSound;
  // The marked queue (head first) and the candidates, each slot with its star. Weak
  // handles: an actor deleted while listed reads null.
  int32_t m_nMarkedCount = 0;
  CEntityHandle<CActor> m_ahMarked[kMaxTargets];
  int32_t m_anMarkedIcon[kMaxTargets] = {};
  int32_t m_nPossibleCount = 0;
  int32_t m_nPossibleCapacity = kMaxTargets;
  CEntityHandle<CActor> m_ahPossible[kMaxTargets];
  int32_t m_anPossibleIcon[kMaxTargets] = {};
  bool m_abPossibleForced[kMaxTargets] = {};
};
