// The giant robot boss. It is no character: no brain, no state machine, no health and no
// movement of its own, only a large animated model that the level script drives through
// its script methods and that answers through its event commands. The script plays its
// animations by name; their signals swing the two fists and an animation range lights the
// head laser. Artillery inside a trigger volume, cavalry rows in front of the robot and
// searching spotlights along line paths run by themselves once the script enables them.
// It is beaten part by part: the script marks an arm or the head vulnerable, and a hit on
// that model part raises the part's event and makes the robot flash.
//
// The two damage-flash variables are shared with the robot soldier, which flashes alike.
#pragma once

#include "anim/DeformableModelPoser.h"
#include "core/String.h"
#include "core/math/Vector.h"
#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"
#include "game/actors/VFXWrapper.h"
#include "game/weapons/ProjectileTweaks.h"
#include "script/EventCommand.h"

class CBeamBase;
class CCharacterInfo;
class CCharacterInfoVariant;
class CLinePath;
class CWeaponBase;
struct SAnimationEvent;

// The tuning of the page "Enemy_VexlerMecha" (the flash pair lives apart, see below).
struct SVexlerMechaTweaks {
  float fArtillery_TimeBetween = 5.0f;
  int32_t nCavalry_AOEPerAttack = 3;
  float fCavalry_TimeBetween = 8.0f;
  float fCavalry_TimeBetweenAOE = 0.4f;
  float fCavalry_MinDistanceForward = 10.0f;
  float fCavalry_MaxDistanceForward = 40.0f;
  float fCavalry_DistanceVariance = 0.0f;
  float fCavalry_MaxDistanceLeftRight = 20.0f;
  float fLaser_AnimPitchMin = -90.0f;  // degrees
  float fLaser_AnimPitchTotal = 180.0f;
  float fLaser_AnimHeadingMin = -90.0f;
  float fLaser_AnimHeadingTotal = 180.0f;
  float fLaser_Damage = 100.0f;
  float fLaser_TargetOffsetY = 1.5f;
  bool bMiniGame_Debug = false;  // read by nothing
  float fMiniGame_ShieldOffset = 0.5f;
  float fSpotlight_DetectRadius = 5.0f;
  float fSpotlight_HitBeamWidth = 10.0f;
  float fSpotlight_PreShrinkTime = 0.8f;
  float fSpotlight_ShrinkTime = 0.2f;
  // "VexlerMechaBeam_Damage": the laser's damage by difficulty (easy, normal, hard).
  float afBeamDamage[3] = {4000.0f, 5000.0f, 6000.0f};
};

// The abstract base the robot is registered under; no properties of its own.
class CVexlerMechaBase : public CActor, public IDeformableModelPoser {
 public:
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
};

class CVexlerMecha : public CVexlerMechaBase {
 public:
  enum EMiniGame { eMiniGame_None = -1, eMiniGame_LeftArm = 0, eMiniGame_RightArm = 1, eMiniGame_Head = 2 };
  enum ELaserMode { eLaser_Animation = 0, eLaser_On = 1, eLaser_Off = 2 };
  static constexpr int c_nSpotlightsMax = 10;
  static constexpr int kSignalFistLeft = 400;
  static constexpr int kSignalFistRight = 401;
  static const char* const kCharacterInfoFile;  // "vexlerMecha.cit"
  static const char* const kSpotlightVFX;
  static const char* const kLaserTag;  // "laser"

  // One searching light walking a line path.
  struct SSpotlight {
    CEntityHandle<CLinePath> hLinePath;  // empty on a path of one key: the light stands
    float fSpeed = 0.0f;                 // feet per second along the path; the sign is the direction
    int nKeyTarget = 0;
    CVector vecPos = CVector(0.0f, 0.0f, 0.0f);
    CEntityHandle<CActor> hBeam;  // its CBeamVexlerSpotlight
    int nEffect = 0;
    bool bPingPong = false;
  };

  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class under CVexlerMechaBase with its properties, its tweak pages and
  // its script methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static void initClass_IMPL();
  static int fileVersion;
  static SVexlerMechaTweaks sGVar_oTweaks;
  static float sGvar_fDamageMtrlSwapTime;   // seconds between material swaps of a flash
  static float sGvar_fDamageMtrlFlashTime;  // seconds a flash lasts
  // "Mtrl Swap Time" and "Mtrl Flash Time" on "Enemy_VexlerMecha".
  static void vSetUpTweakValues_DamageMtrl();
  // The three beams' records, each on its page ("VexlerMechaLaser", "VexlerMechaSpotlight",
  // "VexlerMechaSpotlightHit").
  static SProjectileLightTweaks sGVar_aoLight[3];
  static SProjectileTweaks sGVar_aoProjectile[3];
  static SProjectileBeamTweaks sGVar_aoBeam[3];

  // One frame of the damage flash both robots run between a character info's standard
  // and damage variants: while the flash lasts the two alternate every swap time, and it
  // ends on the standard materials (applied again even when they already show). rpoShown
  // becomes the variant to show; true when its materials are to be applied now.
  static bool bDamageFlashStep(float& fFlashTimer, float& fSwapTimer, const CCharacterInfoVariant*& rpoShown,
                               const CCharacterInfoVariant* poStandard, const CCharacterInfoVariant* poDamage,
                               float dt);

  CVexlerMecha();
  ~CVexlerMecha() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;

  // The character info, the model, the effects and areas cached, the events bound, the
  // beams pre-loaded and the fists made; then every attack reset. False with the reason.
  bool setup(String& error, CStrList& warnings) override;
  // Flash, artillery, cavalry, laser, spotlights, then the model's animation.
  void process(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // Only its own laser, shots and the hero's shield reach it, tested part by part.
  bool collideWithMe(CCollisionInfo& info) override;
  // A hit on a vulnerable part whose event is set raises that event and flashes.
  bool getHurt(SDamageInfo& damage) override;
  CDeformableModelInstance* getDFMInstancePtr() override { return &m_oModelInstance; }
  CGameModelInstance* poGetGameModelInstance() override { return &m_oModelInstance; }
  void animationEventHandler(const SAnimationEvent* event) override;
  // Signals 400 and 401 swing the left and right fist.
  void processAnimationSignal(const SAnimationEvent* event);

  // ---- What the script methods do ----
  void vPlayAnimation(const char* szAnimation, bool bLoop);
  void vSetLaserStartTarget(CActor* poActor);
  void vSetLaserChaseTarget(CActor* poActor);
  void vArtilleryEnable(bool bEnable);
  void vCavalryEnable(bool bEnable);
  void vLaserSetMode(ELaserMode eMode) { m_eLaserMode = eMode; }
  void vLaserSetSpeed(float fSpeed);
  void vVFXAttachToBone(CActor* poEmitter, const char* szBone);
  void vSpotlightAdd(CActor* poLinePathActor, float fSpeed, int nKey, bool bPingPong);
  void vSpotlightDisable();
  void vStartFlashing();
  void vStopFlashing() { m_fMtrlFlashTimer = 0.0f; }

  // ---- The attack steps of the frame ----
  void vArtilleryProcess(float dt);
  void vCavalryProcess(float dt);
  void vLaserProcess(float dt);
  void vSpotlightProcess(float dt);
  // The laser beam, made when there is none; null when it cannot be had.
  CBeamBase* poBeamCreate();
  void vBeamKill(CEntityHandle<CActor>& hBeam);
  // The world position of the tag (the robot's position when the model lacks it).
  CVector vecTagPos(const char* szTag) const;
  // The laser's start and its end along the aim point at the beam record's reach.
  CVector vecLaserEnd(const CVector& vecStart) const;
  // The ground height of strikes: the artillery trigger's, else the robot's.
  float fStrikeHeight() const;

  CBeamBase* poGetLaserBeam() const;
  CBeamBase* poGetSpotlightHitBeam() const;
  int nGetSpotlightCount() const { return m_nSpotlightCount; }
  const SSpotlight& oGetSpotlight(int i) const { return m_aoSpotlight[i]; }

  // ---- Properties ----
  CEntityHandle<CActor> m_hActor_ArtilleryTrigger;
  CEventCommand m_oEventCommand_FistLeft;
  CEventCommand m_oEventCommand_FistRight;
  CEventCommand m_oEventCommand_ArmLaseredLeft;
  CEventCommand m_oEventCommand_ArmLaseredRight;
  CEventCommand m_oEventCommand_HeadLasered;
  CEventCommand m_oEventCommand_MiniGameEndLeft;
  CEventCommand m_oEventCommand_MiniGameEndRight;
  CEventCommand m_oEventCommand_MiniGameEndHead;
  CEventCommand m_oEventCommand_SpotlightHit;
  DynamicString m_szLeftArmVulnerablePart;
  DynamicString m_szRightArmVulnerablePart;
  DynamicString m_szHeadVulnerablePart;
  DynamicString charInfoFilename;

  // ---- State ----
  CGameModelInstance m_oModelInstance;
  CCharacterInfo* m_poCharInfo = nullptr;  // not owned
  const CCharacterInfoVariant* m_poVariant_Standard = nullptr;  // not owned
  const CCharacterInfoVariant* m_poVariant_Damage = nullptr;    // not owned
  const CCharacterInfoVariant* m_poVariant_Current = nullptr;   // not owned
  float m_fMtrlSwapTimer = 0.0f;
  float m_fMtrlFlashTimer = 0.0f;
  bool m_bVulnerableLeftArm = false;
  bool m_bVulnerableRightArm = false;
  bool m_bVulnerableHead = false;
  CEntityHandle<CWeaponBase> m_hFistLeft;
  CEntityHandle<CWeaponBase> m_hFistRight;

  // Artillery and cavalry.
  bool m_bArtilleryOn = false;
  float m_fArtilleryTimer = 0.0f;
  bool m_bCavalryOn = false;
  bool m_bCavalryAttacking = false;
  float m_fCavalryTimer = 0.0f;
  int m_nCavalryStrike = 0;
  float m_fCavalryShiftSideways = 0.0f;
  float m_fCavalryShiftForward = 0.0f;

  // The laser.
  ELaserMode m_eLaserMode = eLaser_Animation;
  CEntityHandle<CActor> m_hBeam_Laser;
  CVector m_vecLaserAim = CVector(0.0f, 0.0f, 0.0f);
  CEntityHandle<CActor> m_hActor_LaserChase;
  float m_fLaserSpeed = 0.0f;

  // The spotlights, packed from the front.
  SSpotlight m_aoSpotlight[c_nSpotlightsMax];
  int m_nSpotlightCount = 0;
  SSpotlight m_oSpotlightHit;
  CEntityHandle<CActor> m_hBeam_SpotlightHit;
  float m_fSpotlightHitTimer = 0.0f;

  // What the laser keeps up during a beam struggle: the struggle's kind, the second beam
  // (from the hero's shield back to the targeted part) and the effect where it leaves the
  // shield. The struggle itself (start, parameters, end) is the block below.
  EMiniGame m_eMiniGame = eMiniGame_None;
  CEntityHandle<CActor> m_hBeam_MiniGame;
  CVFXWrapper m_oVFX_MiniGame;
  // During a struggle with the hero carrying his shield: the point ahead of the shield
  // where the beams meet. False otherwise.
  bool bMiniGameShieldPoint(CVector& out) const;
  // The world position of the struggle kind's tag ("l_shoulder_laser", "r_shoulder_laser",
  // "laser"); false for no kind.
  bool bMiniGameTagPos(CVector& out) const;

 private:
  bool bSetupCharacterInfo(String& error, CStrList& warnings);
  void vResetAttacks();
  // The part's event when its flag, name and event all hold; true when it was raised.
  bool bHitPart(const char* szPart, bool bVulnerable, const DynamicString& szName, const CEventCommand& event);
  void vShowVariant(const CCharacterInfoVariant* poVariant);
  void vSpotlightRemove(SSpotlight& light);
  void vSpotlightMove(SSpotlight& light, float dt);
  void vSpotlightHit(const SSpotlight& light, const CVector& vecStart);
  // A spotlight beam from start to end with the records of one page; null when none is made.
  CBeamBase* poSpotlightBeamCreate(const char* szCore, int nRecords, const CVector& vecStart, const CVector& vecEnd);
  void vCallEvent(const CEventCommand& event);

 public:
  // The beam struggle with the hero (VexlerMechaBeamStruggle.cpp).
  // What the hero's struggle state reads of one phase of the struggle: the normal phase,
  // or the surge once his progress reaches its threshold.
  struct SMiniGameSet {
    float fStartPercent;    // normal: the hero's starting progress; surge: the threshold (0 to 1)
    float fSpeedMin;        // lower bound of the push speed (0 or less)
    float fSpeedMax;        // upper bound (0 or more)
    float fSpeedIncrement;  // push per press (0 or more)
    float fAcceleration;    // decay of the push speed per second (0 or more)
    float fDuration;        // the surge's length in seconds (unused in the normal set)
  };
  // The script methods of the struggle, exported with the others.
  static void initClass_IMPL_MiniGame();

  // Starts a struggle for the part: the parts cannot be hit, a harmless laser burns on the
  // hero's shield, a second beam runs from the shield to the part, and the hero enters his
  // struggle state. Nothing without the hero and his carried shield.
  void vMiniGameSetup(EMiniGame eMiniGame);
  // The script's parameters, each brought into its range (the start push speed into the
  // normal bounds as given).
  void vMiniGameBegin(float fStartSpeed, float fStartPercentA, float fSpeedMinA, float fSpeedMaxA,
                      float fSpeedIncrementA, float fAccelerationA, float fStartPercentB, float fSpeedMinB,
                      float fSpeedMaxB, float fSpeedIncrementB, float fAccelerationB, float fDurationB,
                      CActor* poKnockbackWaypoint);
  // The struggle beam from the shield point to the kind's tag (its own end kept without a
  // kind). The argument is not read.
  void vSetMiniGameBeamStartEndPoints(bool bUnused);
  // The hero's verdict: both beams and the effect go, the laser follows the animation
  // again, and the kind's end event is called with the outcome.
  void vMiniGameDone(bool bSuccess);
  // A line on the game's output for a struggle's start or end.
  void vReportStruggle(EMiniGame eMiniGame, const char* szOutcome) const;
  // The actor the hero is knocked back to after a loss; null when none or gone.
  CActor* poGetKnockbackWaypoint() const { return m_hMiniGameKnockbackWaypoint.ptr(); }
  float fGetMiniGameStartSpeed() const { return m_fMiniGameStartSpeed; }
  const SMiniGameSet& oGetMiniGameNormal() const { return m_oMiniGameNormal; }
  const SMiniGameSet& oGetMiniGameSurge() const { return m_oMiniGameSurge; }
  CBeamBase* poGetMiniGameBeam() const;
  // The kind, the parameters and the waypoint to their reset values (set-up and every start).
  void vMiniGameReset();

  float m_fMiniGameStartSpeed = 0.0f;
  CEntityHandle<CActor> m_hMiniGameKnockbackWaypoint;
  SMiniGameSet m_oMiniGameNormal = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  SMiniGameSet m_oMiniGameSurge = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};
