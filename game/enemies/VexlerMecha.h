// The robot boss: a large animated actor with no brain, no machine and no health that the
// level script drives. Its least form: the damage-flash variables of its page (which the
// robot soldier reads too: both robots flash alike), the laser that the beam struggle turns
// on the hero's shield, and the beam struggle itself (VexlerMechaBeamStruggle.cpp). The
// part hits, attacks, spotlights and script methods join here with the boss's own build.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"
#include "game/actors/VFXWrapper.h"

#include <cstdint>

class CBeamVexlerMecha;
class CEntityClassTypeRegistry;
class CHarvik;
class CShield;

// Abstract: only the robot itself is made.
class CVexlerMechaBase : public CActor {
 public:
  static CEntityClassType& registryEntry();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

class CVexlerMecha : public CVexlerMechaBase {
 public:
  static CEntity* CreateFunc() { return new CVexlerMecha; }
  static CEntityClassType& registryEntry();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CVexlerMecha();
  // The laser beam and the struggle's beam and effect die with the robot.
  ~CVexlerMecha() override;

  static float sGvar_fDamageMtrlSwapTime;   // seconds between material swaps of a flash
  static float sGvar_fDamageMtrlFlashTime;  // seconds a flash lasts
  // "Mtrl Swap Time" and "Mtrl Flash Time" on "Enemy_VexlerMecha".
  static void vSetUpTweakValues_DamageMtrl();
  static float sGVar_fLaser_Damage;  // "Laser_Damage": a new laser beam's damage

  // ---- Least form of the laser, as far as the beam struggle drives it ----
  void vSetLeftArmVulnerable(bool bVulnerable) { m_bLeftArmVulnerable = bVulnerable; }
  void vSetRightArmVulnerable(bool bVulnerable) { m_bRightArmVulnerable = bVulnerable; }
  void vSetHeadVulnerable(bool bVulnerable) { m_bHeadVulnerable = bVulnerable; }
  void vLaserForceEnable() { m_nLaserMode = 1; }
  void vLaserReset() { m_nLaserMode = 0; }
  // The aim point jumps to the actor (nothing for null); the chase target (empty stops it).
  void vSetLaserStartTarget(CActor* poActor);
  void vSetLaserChaseTarget(CActor* poActor) { m_hLaserChaseTarget = CEntityHandle<CActor>(poActor); }
  // The world position of a tag of the model; the robot's position when the model lacks it.
  CVector vecTagPosition(const char* szTag) const;
  // A robot's laser beam from start along the direction as far as the laser's record
  // reaches, its life 9999 s and damage "Laser_Damage"; null when none can be made.
  CBeamVexlerMecha* poBeamVexlerMechaCreate(const CVector& vecStart, const CVector& vecDirection);
  // The laser beam, made when there is none (toward the aim point).
  void vBeamCreate();
  void vBeamKill();
  CBeamVexlerMecha* poGetLaserBeam() const;

  CGameModelInstance m_modelInstance;
  CEventCommand m_oEventCommand_MiniGameEndLeft;
  CEventCommand m_oEventCommand_MiniGameEndRight;
  CEventCommand m_oEventCommand_MiniGameEndHead;
  bool m_bLeftArmVulnerable = false;
  bool m_bRightArmVulnerable = false;
  bool m_bHeadVulnerable = false;
  int m_nLaserMode = 0;  // 0 follows the animation, 1 on, 2 off
  CEntityHandle<CActor> m_hLaserBeam;
  CVector m_vecLaserAimPoint = CVector(0.0f, 0.0f, 0.0f);
  CEntityHandle<CActor> m_hLaserChaseTarget;

  // ======================= Beam struggle (VexlerMechaBeamStruggle.cpp) =======================
  // --- i79c: the beam struggle with the hero ---
  // The struggle's kind: the part it decides.
  enum EMiniGame : int32_t { c_eMiniGame_None = -1, c_eMiniGame_LeftArm = 0, c_eMiniGame_RightArm = 1, c_eMiniGame_Head = 2 };
  // What the hero's struggle state reads of one phase of the struggle: the normal phase,
  // or the surge once the hero's progress reaches its threshold.
  struct SMiniGameSet {
    float fStartPercent;  // normal: the hero's starting progress; surge: the threshold (0 to 1)
    float fSpeedMin;      // lower bound of the push speed (0 or less)
    float fSpeedMax;      // upper bound (0 or more)
    float fSpeedIncrement;  // push per press (0 or more)
    float fAcceleration;    // decay of the push speed per second (0 or more)
    float fDuration;        // the surge's length in seconds (the normal set's is unused)
  };
  static float sGVar_fMiniGame_ShieldOffset;  // "MiniGame_ShieldOffset": feet ahead of the shield
  static const char* const c_aszMiniGameTags[3];  // the struggle beam's end, by kind

  // Starts a struggle for the part: the parts cannot be hit, the laser burns on the hero's
  // shield, a second beam runs from the shield to the part, and the hero enters his
  // struggle state. Nothing without the hero and his carried shield.
  void vMiniGameSetup(EMiniGame eMiniGame);
  // The script's parameters, each brought into its range (the start push speed into the
  // raw normal bounds).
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
  EMiniGame eGetMiniGame() const { return m_eMiniGame; }
  float fGetMiniGameStartSpeed() const { return m_fMiniGameStartSpeed; }
  const SMiniGameSet& oGetMiniGameNormal() const { return m_oMiniGameNormal; }
  const SMiniGameSet& oGetMiniGameSurge() const { return m_oMiniGameSurge; }
  // The kind, the parameters and the waypoint to their reset values.
  void vMiniGameReset();
  // The hero's shield position plus his facing × MiniGame_ShieldOffset; false without the
  // hero or his carried shield.
  static bool bMiniGameShieldPoint(CVector& out);
  // The laser step's share of a running struggle: the tug effect at the struggle beam's
  // start, the struggle beam re-placed, and both beams kept alive.
  void vMiniGameProcessBeams();
  // A laser beam made during a struggle gives its first effect's name to the struggle
  // effect and shows none of its own.
  void vMiniGameTakeOverBeamEffects(CBeamVexlerMecha* poBeam);
  CBeamVexlerMecha* poGetMiniGameBeam() const;
  void vMiniGameKillBeam();

  EMiniGame m_eMiniGame = c_eMiniGame_None;
  float m_fMiniGameStartSpeed = 0.0f;
  CEntityHandle<CActor> m_hMiniGameKnockbackWaypoint;
  SMiniGameSet m_oMiniGameNormal = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  SMiniGameSet m_oMiniGameSurge = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  CEntityHandle<CActor> m_hMiniGameBeam;
  CVFXWrapper m_vfxMiniGame;
  // --- end of i79c's section ---
};
