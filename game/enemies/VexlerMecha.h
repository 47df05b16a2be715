// The robot boss: a large animated actor with no brain, no machine and no health that the
// level script drives. Its least form: the damage-flash variables of its page (which the
// robot soldier reads too: both robots flash alike) and the laser as far as the beam
// struggle (VexlerMechaBeamStruggle.cpp) drives it. The part hits, attacks, spotlights,
// pages and the other script methods join here with the boss's own build.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"
#include "game/actors/VFXWrapper.h"
#include "game/weapons/ProjectileTweaks.h"
#include "script/EventCommand.h"

class CBeamBase;
class CEntityClassTypeRegistry;

// The page "Enemy_VexlerMecha", as far as the struggle reads it.
struct SVexlerMechaTweaks {
  float fLaser_Damage = 100.0f;
  float fMiniGame_ShieldOffset = 0.5f;
};

// Abstract: only the robot itself is made.
class CVexlerMechaBase : public CActor {
 public:
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CVexlerMecha : public CVexlerMechaBase {
 public:
  enum EMiniGame { eMiniGame_None = -1, eMiniGame_LeftArm = 0, eMiniGame_RightArm = 1, eMiniGame_Head = 2 };
  enum ELaserMode { eLaser_Animation = 0, eLaser_On = 1, eLaser_Off = 2 };
  static const char* const kLaserTag;  // "laser"

  static CEntity* CreateFunc() { return new CVexlerMecha; }
  static CEntityClassType& registryEntry();
  // Registers the class under CVexlerMechaBase and exports it with its script methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SVexlerMechaTweaks sGVar_oTweaks;
  static float sGvar_fDamageMtrlSwapTime;   // seconds between material swaps of a flash
  static float sGvar_fDamageMtrlFlashTime;  // seconds a flash lasts
  // "Mtrl Swap Time" and "Mtrl Flash Time" on "Enemy_VexlerMecha".
  static void vSetUpTweakValues_DamageMtrl();
  // The laser's records ("VexlerMechaLaser" is the first of the three beam pages).
  static SProjectileLightTweaks sGVar_aoLight[3];
  static SProjectileTweaks sGVar_aoProjectile[3];
  static SProjectileBeamTweaks sGVar_aoBeam[3];

  CVexlerMecha();
  ~CVexlerMecha() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ---- The laser, as far as the struggle drives it ----
  void vSetLaserStartTarget(CActor* poActor);
  void vSetLaserChaseTarget(CActor* poActor);
  void vLaserSetMode(ELaserMode eMode) { m_eLaserMode = eMode; }
  // The laser beam, made when there is none; null when it cannot be had.
  CBeamBase* poBeamCreate();
  void vBeamKill(CEntityHandle<CActor>& hBeam);
  // The world position of the tag (the robot's position when the model lacks it).
  CVector vecTagPos(const char* szTag) const;
  // The laser's end along the aim point at the beam record's reach.
  CVector vecLaserEnd(const CVector& vecStart) const;
  CBeamBase* poGetLaserBeam() const;

  CEventCommand m_oEventCommand_MiniGameEndLeft;
  CEventCommand m_oEventCommand_MiniGameEndRight;
  CEventCommand m_oEventCommand_MiniGameEndHead;
  CGameModelInstance m_oModelInstance;
  bool m_bVulnerableLeftArm = false;
  bool m_bVulnerableRightArm = false;
  bool m_bVulnerableHead = false;
  ELaserMode m_eLaserMode = eLaser_Animation;
  CEntityHandle<CActor> m_hBeam_Laser;
  CVector m_vecLaserAim = CVector(0.0f, 0.0f, 0.0f);
  CEntityHandle<CActor> m_hActor_LaserChase;

  // What the laser keeps up during a beam struggle: the struggle's kind, the second beam
  // (from the hero's shield back to the targeted part) and the effect where it leaves the
  // shield.
  EMiniGame m_eMiniGame = eMiniGame_None;
  CEntityHandle<CActor> m_hBeam_MiniGame;
  CVFXWrapper m_oVFX_MiniGame;
  // During a struggle with the hero carrying his shield: the point ahead of the shield
  // where the beams meet. False otherwise.
  bool bMiniGameShieldPoint(CVector& out) const;
  // The world position of the struggle kind's tag; false for no kind.
  bool bMiniGameTagPos(CVector& out) const;

 public:
  // Beam struggle
  // --- i79c: the beam struggle with the hero (VexlerMechaBeamStruggle.cpp) ---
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
  // --- end of i79c's section ---
};
