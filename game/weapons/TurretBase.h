// The placed gun turrets' common base: an animated actor with a state machine that finds
// the hero in its fields of view, turns its yaw bone toward him (leading his motion), checks
// its line of sight, takes turns with the other turrets that shoot at him, and fires
// through the hooks of its kind (machine gun, mortar, laser, rocket, heat-seeking). A
// turret is never hurt by ordinary damage: only a level script kills it.
//
// The target is an entity handle: an actor given by a script may be destroyed while the
// turret aims at it, and the turret then simply has none.
#pragma once

#include "core/math/XForm.h"
#include "entity/EntityHandle.h"
#include "game/actors/AnimatedActor.h"
#include "game/flow/SM.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"

class CHarvik;
class SM_Turret;
struct dxGeom;

// The turning function: cur moved toward target by step. With wrap, a difference of more
// than half the base goes the other way round, values leaving [min, base] re-entering at
// the other end, and it stops on target only once it has re-entered and reached it.
float fGoTowardsWrapBase(float cur, float target, float step, float min, float base, bool wrap);

class CTurretBase : public CAnimatedActor, public CSM_Owner {
 public:
  static CEntityClassType& registryEntry();
  // Registers the abstract class after CAnimatedActor with its properties and its seven
  // script methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  enum EAIType { eAI_HeroTracker = 0, eAI_Sweeper = 1, eAI_Scripted = 2 };
  static const char* const c_szVFX_Smoke;
  static const char* const c_szVFX_Sparks;
  static const char* const c_szVFX_Death;
  static const char* const c_szSFX_ServoTurn;
  // How far above or below the turret a target counts as off its level, in feet.
  static constexpr float kOffLevelHeight = 3.5f;
  // The shot speed, ft/s, the turret leads its target for.
  static constexpr float kLeadShotSpeed = 200.0f;

  CTurretBase();
  ~CTurretBase() override;

  // ---- Inherited operations ----
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  // Inactive turrets let movement, sight and floor queries through; otherwise the box.
  bool collideWithMe(CCollisionInfo& info) override;
  bool isAIObstacle(CActor* asker) override;
  int getSaveStateSize() override;
  // The machine's state (32 bits), then the game actor's.
  void saveState(COutStream& stream) override;
  // Accepts only the machine's own states; anything else fails with the reason.
  bool loadState(CInStream& stream, String& error) override;
  int getMemorySizeInBytes() override;
  // The machine's state and how many attacks the turret has begun.
  bool bReportState(String& state) const override;

  // CSM_Owner: the dispatchers.
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;

  // ---- The turret's own operations ----
  virtual void updateGeo(float dt);
  virtual void postProcessPose(float dt);
  virtual void vSetFireRate(float fTimeBetweenShots) {}
  virtual void vBumpReTargetCheck(float fTime) {}
  virtual void vLineOfSightBlocked() {}
  virtual void vKillShot() {}
  virtual bool setupCollisionGeo(String& error, CStrList& warnings);
  virtual void setupStateStart();
  virtual void setupStateEnd() {}
  virtual void setupStateIdle();
  virtual void setupStateShoot() {}
  virtual void setupStateDie();
  virtual void setupStateDead() {}
  virtual void setupStateInactive() {}
  virtual void processStateStart(float dt) {}
  virtual void processStateEnd(float dt) {}
  virtual void processStateIdle(float dt);
  virtual void processStateShoot(float dt) {}
  virtual void processStateDie(float dt) {}
  virtual void processStateDead(float dt) {}
  virtual void processStateInactive(float dt);
  virtual void exitStateStart() {}
  virtual void exitStateEnd() {}
  virtual void exitStateIdle() {}
  virtual void exitStateShoot() {}
  virtual void exitStateDie() {}
  virtual void exitStateDead() {}
  virtual void exitStateInactive() {}

  // The field-of-view, height and line-of-sight check, in its fixed order.
  bool bCanTargetBeShot();
  // Whether the world stands between the points for the turret's sight: the line-of-sight
  // ray, ignoring the turret, the hero and his shield.
  static bool bSightBlocked(const CVector& from, const CVector& to, CActor* turret);
  // The turn taking among the turrets that shoot at the hero.
  bool bIsTargetReady();
  void GetMuzzleToWorld(CXForm& out) const;
  void GetBoneToWorldMatrix(CXForm& out, int bone) const;

  // ---- Script methods ----
  // The actor's activation event stays reachable beside the script's switch.
  using CAnimatedActor::activate;
  void activate(bool bActive);
  void setFireRate(float fTimeBetweenShots) { vSetFireRate(fTimeBetweenShots); }
  void setTarget(CActor* target);
  // Forgets the script's target: a hero tracker takes the hero again at its next check.
  void clearTarget();
  void bumpFireTimer(float fBumpTime) { m_fFireTimer = fBumpTime; }
  void kill();
  void fire(bool bShouldShoot);

  EState eGetState() const;
  CActor* poGetTarget() const { return m_hTarget.ptr(); }
  void setTargetActor(CActor* target) { m_hTarget = CEntityHandle<CActor>(target); }
  // The hero, when the first of the hero list is one; null otherwise.
  static CHarvik* poGetHero();
  // Gives up the hero's turret slot when this turret holds it.
  void vReleaseHeroSlot();
  // Empties the hero's turret slot whoever holds it (a turret leaving its shoot state).
  static void vClearHeroSlot();
  static CActor* poGetHeroSlot();

  // ---- Properties ----
  int aiType;
  float m_fTurretHFOV;
  float m_fTurretVFOVUp;
  float m_fTurretVFOVDown;
  float m_fTurretFOMHorz;
  float m_fTurretFOMVert;
  bool m_bUseTurretQueue;
  float m_fBulletDmg;
  bool m_bLeadPlayer;
  float m_fTurnSpeed;
  int m_nAutoFire;
  float m_fSweepEndPause;  // saved with the level; the logic does not read it
  int m_nInitialState;

  // ---- Run-time state ----
  SM_Turret* m_poStateMachine;
  float m_fFireTimer;
  float m_fAnimProgress;
  float m_fAnimEndFrame;
  float m_fYaw;  // radians, in [-pi, pi]
  int m_nShootChannel;
  int m_nIdleChannel;
  int m_nPoseChannel;
  int m_nYawBone;
  int m_nMuzzleBone;
  int m_nBarrelBone;
  int m_nSparksEffect;
  int m_nSmokeEffect;
  DynamicString m_szAnimRest;
  DynamicString m_szAnimIdle;
  DynamicString m_szAnimOpen;
  DynamicString m_szAnimClose;
  DynamicString m_szAnimShoot;
  HSound m_hServoSound;
  HSoundInstance m_hServoSoundInstance;
  float m_fPrevYaw;
  bool m_bActive;
  bool m_bTargetOffLevel;
  bool m_bScriptTarget;
  bool m_bSweepPositive;
  bool m_bFire;
  dxGeom* m_poBodyGeom;
  dxGeom* m_poBaseGeom;

 protected:
  // Whether the channel plays the named animation now.
  bool bPlaying(const DynamicString& name, int channel) const;
  // The yaw of a target turret, from the aim point, within the field of movement.
  void vTrackTarget(CActor* target, float dt);
  // A sweeper's pass across its field of movement, and its look for the hero.
  void vSweep(CHarvik* hero, float dt);
  // The yaw applied to the yaw bone of the pose.
  void vPoseYawBone();
  void vUpdateServoSound();
  // The centre of the model's current bounding box in world space.
  CVector vecModelCentre() const;

  CEntityHandle<CActor> m_hTarget;
};
