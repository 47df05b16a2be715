// The hero: the one combat character the player drives. He turns the logical controls into
// movement through his own state machine (SM_Harvik), carries the throwable shield, owns
// the queue through which enemies take turns at him, and keeps what the HUD, the pickups,
// the challenges and the save game read of him.
//
// The class is split over several sources by concern:
//   Harvik.cpp            registration, script methods, set-up, the frame, saved state
//   HarvikBody.cpp        body placement, animation variables and signals
//   HarvikStates.cpp      the state machine's hooks and states
//   HarvikLocomotion.cpp  idle, walk, run, teeter, fall, land and death
//   HarvikTweaks.cpp      the tweak pages and the fGetTweak_* answers
//   HarvikControls.cpp    the controls, the camera and the music
//   HarvikMelee.cpp       melee targets, the attack table, combos, counters and pairs
//   HarvikDamage.cpp      damage intake, the block and deflection
//   HarvikTraversal.cpp   leap targets, leaps, wall climbs, pole swings, rails and zip lines
//   HarvikSecrets.cpp     the shield's secret detector
//   HarvikMiniGame.cpp    the beam struggle with the robot boss
//   HarvikSonicCannon.cpp the sonic cannon
//   HarvikThrow.cpp       the shield throw, the aimed throw and the pointer
//   HarvikFocus.cpp       focus, slow motion, experience and pickups
//   HarvikActionTargets.cpp the targets of the button prompts
#pragma once

#include "entity/EntityHandle.h"
#include "framework/GameBase.h"
#include "game/actors/BCCharacter.h"
#include "game/hero/Shield.h"
#include "game/hero/SpecialAttack.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"

#include <cstdint>

class CEnemyQueue;
class CInStream;
class CLinePath;
class COutStream;
class CPickup;
class CStrList;
class String;
class CVexlerMecha;
struct SAnimationVarDef;

class CHarvik : public CBCCharacter {
 public:
  static CEntityClassType& registryEntry();
  // Registers the class with its "Jump Speed" property, exports it and its script methods
  // and registers the hero's tweak pages. The parent chain must be registered first.
  static void initClass(CEntityClassTypeRegistry* registry);
  static CEntity* create();
  static int fileVersion;

  // The hero's own share of the saved record, after the base's: checkpoint position and
  // Euler angles (six big-endian floats) and the shield-enabled byte.
  static const int kHarvikSaveStateSize = 25;
  static const int kActionTargetCount = 48;
  static const int kMilestoneTokenCount = 10;
  // Game actor flags the hero carries: TeamHero | EnemyVillain.
  static const uint32_t kHeroGameActorFlags = 0x22;
  // Below this height the hero is dead whatever the state.
  static constexpr float kKillHeight = -300.0f;
  static constexpr float kDefaultJumpSpeed = 25.0f;
  // Attack kinds the body placement tells apart.
  static const int kAttackNormal = 0;
  static const int kAttackJumpDown = 6;
  static const int kAttackTraversal = 9;
  // The logical controls the animation variables read.
  static const int eHarvikControlCharacterX = 12;
  static const int eHarvikControlCameraH = 14;

  // One action-target slot (the action targets fill them).
  struct SActionTargetSlot {
    CEntityHandle<CActor> hActor;
    int32_t nEffect = 0;              // the button prompt shown over it; 0 none
    const char* szEffect = nullptr;   // the prompt's effect name (a constant)
    bool bOverridden = false;         // forced by vActionTarget_Override until the actor goes
  };

  CHarvik();
  ~CHarvik() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ================= Class, set-up, frame and save (Harvik.cpp) =================
  int getMemorySizeInBytes() override;
  // Disabling the hero ends a pending or running slow motion at once.
  void onEnabled(bool bEnabled) override;
  // False at the first failing step, with that step's error: the base, the enemy queue,
  // an effect that cannot be cached, a model without the "Aim" or "Slope" variable.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  // Nothing while the tweak "Rendering"/"Render Harvik" is off.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  int collisionNotify(int count, SCollisionNotify* notifications) override { return 0; }
  // The base's record, then the hero's 25 bytes. A short read fails with the missing
  // field's message; a position or orientation that is not finite fails too; nothing is
  // stored unless the whole record is good.
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;
  // The tweak "Processing"/"Harvik" and the actor's own processing flag.
  bool bProcessingEnabled() const override;
  // The character's warp; with bResetHeading the heading becomes heading, desired heading
  // and camera turn target, and the main camera is turned to it.
  void vWarpCharacter(const CVector& position, const CMatrix& orientation, bool bResetHeading) override;
  using CCharacter::vWarpCharacter;
  // The base health times 1 + 0.5 for each health upgrade of the active slot.
  float fGetHealthMax() override;

  // Every per-life member to its start value (construction and each set-up).
  void vInit();
  // Turns him to the heading, in degrees, and the main camera with him.
  void setHeading(float fDegrees);
  // Whether he may use his shield; the shield actor follows when it exists.
  void vEnableShield(bool bEnable);
  // Where a checkpoint reload puts the hero back (the game flow stores it).
  void setCheckPointInfo(const CVector& position, const CEulerAngles& orientation) {
    m_vecCheckPointPos = position;
    m_oCheckPointOrient = orientation;
  }
  // Warps to the checkpoint facing its heading, restarts the music and settles the camera.
  void moveToCheckPointPos();
  // A shield from the transient recycler or made by class name, set up; null (with a
  // warning) when the class is missing or its set-up fails.
  CShield* vSpawnShield();
  CShield* poGetShield() const { return m_hShield.ptr(); }
  // The script's knock-down, jump to an actor and combat-idle switch.
  void vKnockdown();
  void vJumpToActor(CActor* poActor);
  void vAlwaysUseCombatIdle(bool bEnable);

  // Steps of set-up and the frame.
  void vParkPickups();
  void vProcessShield();
  // 3, or 4 with the first focus upgrade, and one more for each of the other three.
  int nFocusCapacity() const;
  void vProcessInvisibility(float dt);
  void vProcessTimedEffect(float dt);
  // The nearest line path, the smoothed height and the platforming target.
  void vProcessTraversalTargets(float dt);
  void vUpdatePromptAnchor();
  bool bBusyForEnemies();
  void vProcessPoison(float dt);
  // In a paired animation whose other actor is of the class.
  template <class T>
  bool bSyncingWith() const {
    return m_modelInstance.bSync_IsSyncing() && dynamic_cast<T*>(m_modelInstance.poSync_GetOtherActor()) != nullptr;
  }
  // In a paired animation with anyone but a door: the AI's senses are told.
  bool bInPairedAnimationNotWithDoor() const;
  static void drawDebugSphere(const CVector& centre, float fRadius);

  // ================= Body placement and animation variables (HarvikBody.cpp) =================
  // Turns the animation's displacement into the body's target velocity and motor limits,
  // adds gravity, follows line paths and raises E_LAND, E_FALL, E_RAILSLIDE, E_ZIPLINE.
  void updateBodyForDisp(CVector& disp) override;
  using CCharacter::updateBodyForDisp;
  bool isOnGround() override;
  void processAnimationSignal(const SAnimationEvent* event) override;
  // False, with "<name> missing animation blending variable <var>", when the skeleton
  // lacks "Aim" or "Slope".
  bool findAnimationVariables(String& error, CStrList& warnings);
  void processAnimationVariables(float dt);
  // A leap out of a rail slide, a roll or a pole jump is not caught by the path it starts
  // from while it rises (unless the hero has just stepped onto a path).
  bool bPlacementIgnoresPath(const CVector& velocity, bool bJustSteppedOn) const;
  // Signal 820: the paired animation's other actor takes its hit.
  void vPairedHit(const SAnimationEvent* event);
  // The motor's last force limits (horizontal, vertical), kept for the debug display.
  float m_fLastHorizontalForce = 0.0f;
  float m_fLastVerticalForce = 0.0f;

  // ================= State machine and locomotion (HarvikStates.cpp, HarvikLocomotion.cpp) =================
  // The machine's owner: each state's entry, frame and exit work, and the owner's events of
  // the table (always answered true).
  void vPreSetupState() override;
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;
  bool bCustomEvent(EEvent event) override;
  // The finish rule of a state that ends: the queued event when the machine takes it (it is
  // used up either way), else E_ANIM_OVER.
  void vFinishState();
  // Finishes once the channel-0 animation has played to its end.
  void vFinishAtEnd();
  // The idle animation played again as the idle state's set-up plays it.
  void vPlayIdleAnimation();

  // Locomotion (HarvikLocomotion.cpp).
  // Whether the hero may move on: the floor 2 feet ahead along the stick lies no more than
  // 7 feet below him; always true on a tightrope, while the teeter cools down, with the
  // stick in its dead zone (but in an attack) or off the ground.
  bool bOKToWalkForward();
  // Nothing blocks a ray 2 feet ahead along the stick, 3 feet up; true with the stick idle.
  bool bClearInFront();
  // Off the ground, the hero falls only from more than 2 feet above the floor.
  static bool bHighEnoughToFall(float fHeightAboveFloor);
  // A landing faster than 80 feet per second (downward) is a hard one.
  static bool bHardLanding(float fVerticalSpeed);
  // The idle animation of a stance (0 calm, 1 and 2 aggressive, 3 the stop of a run).
  static const char* szIdleAnimation(int nStance);
  // The stance chosen when an idle animation ends.
  static int nNextIdleStance(int nStance, bool bEngaged, bool bAlwaysCombatIdle);
  // The landing animation for the landing's circumstances and the joystick state (1 idle,
  // 2 walk, 3 run).
  static const char* szLandingAnimation(bool bTightrope, bool bCameFromLeap, float fVerticalSpeed, int nJoystick);
  void processStateIdle(float dt);
  void processStateWalk(float dt);
  void processStateRun(float dt);
  void processStateWalkBlock(float dt);
  void processStateRunBlock(float dt);
  void processStateTeeter(float dt);
  // S_FALL, and S_ZIPFALL without the late jump.
  void processStateFall(float dt, bool bLateJump);
  void setupStateJumpLand();
  void processStateJumpLand(float dt);
  void setupStateHurt();
  void setupStateDead();
  void processStateDead(float dt);
  void exitStateDead();

  int32_t m_nIdleStance = 0;          // 0 to 3
  float m_fTeeterTimer = 0.0f;
  float m_fTeeterCooldown = 0.0f;
  bool m_bGroundAheadWalkable = false;  // set again each frame by the locomotion states
  float m_fFallTimer = 0.0f;
  // The death's fade-out, and the wait before it; each runs while 0 or more.
  float m_fDeathFadeTimer = 0.0f;
  float m_fDeathFadeDelay = 0.0f;
  // An event the controls queued during a state that could not take it; -1 none.
  int32_t m_eQueuedEvent = -1;
  // The state's own animation could not start (its set lacks it): whatever played before
  // keeps playing, perhaps looping, so a state that ends with its animation ends at once.
  bool m_bStateAnimationMissing = false;
  // The landing ends a leap (set by hard landings too): he stands still while it plays.
  bool m_bCameFromLeap = false;
  // A leap that ends in the hero's motion rather than a fall (set by the traversal).
  bool m_bLeapToMotion = false;
  // The quadrant the last hit came from (as eGetHeading answers), set by the damage intake.
  int32_t m_nHurtDirection = 0;
  bool m_bRunningCatch = false;

 private:
  void vPlayStateAnimation(const char* szName, float fTween, bool bRestart = true, float fStartFrame = 0.0f,
                           float fSpeed = 1.0f);
  void vClearStateTargets();
  void vAttachShield(int nMode);
  // The shield dies and is forgotten; the frame spawns a new one.
  void vKillShield();
  void vFaceLastAttacker();
  // A paired move left for a hit ends for the partner too; any running pair stops.
  void vPairedMoveCutOff();
  void processStateCatch();
  // The speed when the ground ahead is walkable (or on a tightrope), else 0.
  float fGroundSpeed(float fSpeed);
  // The run speed, a quarter of it while pushed.
  float fRunSpeed();
  // When the ground ahead is not walkable, a new teeter may start and nothing is in the
  // way, a hero on the ground teeters.
  void vTeeterRule();

 public:

  // ================= Tweaks, controls and camera (HarvikTweaks.cpp, HarvikControls.cpp) =================
  // ---- Tweaks (HarvikTweaks.cpp) ----
  // Registers the pages "Harvik", "Upgrade", "Processing", "Rendering" and
  // "Awareness_Debug", once from initClass before any level loads. Registration keeps each
  // value as compiled (a few defaults lie above their maximum); the tweak file then sets
  // the persistent ones, brought into their range.
  static void vSetupTweaks();
  float fGetTweak_Awareness_TouchRadius() override;
  float fGetTweak_CollisionRadius() override;
  float fGetTweak_CylinderTop() override;
  float fGetTweak_Gamepad_SpeedRun() override;
  float fGetTweak_Gamepad_SpeedWalk() override;
  float fGetTweak_HealthMax() override;
  float fGetTweak_Weight() override;
  // Page "Harvik" (angles in degrees, times in seconds, distances in feet).
  static float sGVar_fAwareness_TouchRadius;
  static float sGVar_fCollisionRadius;
  static float sGVar_fCylinderTop;
  static float sGVar_fGamepad_SpeedRun;
  static float sGVar_fGamepad_SpeedWalk;
  static float sGVar_fHealth;  // base maximum health, before the health upgrades
  static float sGVar_fWeightLbs;
  static float sGVar_fDamageForMaxCameraShake;
  static bool sGVar_bDebug_ComboAlways;
  static float sGVar_fMaxTeeterTime;
  static float sGVar_fCameraShake_Hit_Strength;
  static float sgVar_fPoleOffset;  // how far behind a pole he hangs to swing on it
  static float sGVar_fCameraShake_Hit_Duration;
  static float sGVar_fCameraShake_Hit_RampUpTime;
  static float sGVar_fCameraShake_Hit_RampDownTime;
  static float sGVar_fCameraShake_Hurt_Strength;
  static float sGVar_fCameraShake_Hurt_Duration;
  static float sGVar_fCameraShake_Hurt_RampUpTime;
  static float sGVar_fCameraShake_Hurt_RampDownTime;
  static float sGVar_fCounterAttack_Damage;
  static float sGVar_fDead_FadeA;  // the death fade colour, 255 each
  static float sGVar_fDead_FadeR;
  static float sGVar_fDead_FadeG;
  static float sGVar_fDead_FadeB;
  static float sGVar_fDead_FadeInTime;
  static float sGVar_fDead_FadeOutTime;
  static float sGVar_fDead_PreFadeTime;
  static int sGVar_nFocus_InitialMax;
  static int sGVar_nFocus_FinalMax;
  static float sGVar_fInvincible_DamageMultiplier;
  static float sGVar_fShield_BlockAngle;
  static float sGVar_fShield_GrabRange;
  static float sGVar_fShield_GrabHeight;
  static float sGVar_fShield_GrabHeightDiffAllowed;
  static float sGVar_fSlowMotion_Combo3;
  static float sGVar_fSlowMotion_Combo6;
  static float sGVar_fSlowMotion_Kill;
  static float sGVar_fSlowMotion_ShieldFocus;
  static float sGVar_fThrowAngleThreshold;
  static float sGVar_fDeflectAngleThreshold;
  static float sGVar_fComboCountResetTime;
  static float sGVar_fPlatformingAutoTargetAngle;
  static bool sGVar_bShowPlatformingSpheres;
  static bool sGVar_bQuickBlockSlowMotion;
  static bool sGVar_bShowMeleeTargetSpheres;
  static float sGVar_fWeaponize_Radius;
  static float sGVar_fMaxTraversalMeleeRange;
  static float sGVar_fMaxNormalMeleeRange;
  static float sGVar_fControllerDeadZone;  // the stick's dead zone for every controlled character
  static int sGVar_nExperienceToLevel;
  static float sGVar_fInvincibleTime;
  static bool sGVar_bInvisible;
  static float sGVar_fInvisibleTime;
  static float sGVar_fInvisibleFadeTime;
  static float sGVar_fInvisibleOpacity;
  static float sGVar_fSonicBlastRange;
  static float sGVar_fActivateDistance;
  static float sGVar_fMaxPlatformDistance;
  static int sGVar_nXPMultiplier2x;  // combo lengths of the experience multipliers
  static int sGVar_nXPMultiplier3x;
  static int sGVar_nDebugCameraOverrides;  // -1 none; 0 to 19 force that camera override
  static float sGVar_fJoystickSpinZoneDegrees;
  static float sGVar_fButtonVFXOffset_GlobalY;
  static float sGVar_fButtonVFXOffset_AnimatedSwitchY;
  static float sGVar_fButtonVFXOffset_MountableY;
  static float sGVar_fSync_DamageDefault;
  static float sGVar_fSonicCannon_ReloadTime;
  static bool sGVar_bDebug_KnockBackToPoint;
  static float sGVar_fPoison_Interval;
  static int sGVar_nPoison_DamageCount;
  static float sGVar_fPoison_Damage;
  static float sGVar_fFinishMoveDistance;
  // "Processing"/"Harvik", "Rendering"/"Render Harvik", "Awareness_Debug"/...
  static bool sGVar_bProcessHarvik;
  static bool sGVar_bRenderHarvik;
  static bool sGVar_bDebug_AwarenessTouchSphere;

  // ---- Controls and camera (HarvikControls.cpp) ----
  // Joystick state (1 idle, 2 walk, 3 run) from the stick, and block held.
  void vUpdateJoystickState(float fStickMagnitude) override;
  // The base's stick and camera update wrapped in the buttons: the quick-throw gesture,
  // action targets, action, attack, the shield buttons, the camera's alignment and block.
  void vGamepadUpdate(float dt) override;
  // The event that restarts his motion: rail slide, zip line, fall, or idle, walk or run
  // by the joystick state (then block while it is held).
  void vSendMotionEvent() override;
  // The point the camera looks at: an animation's camera tag, the attack's look-at tag, a
  // followed camera path, or the hero himself.
  void vCalculateViewPos(float dt) override;
  // The frame's choice of the main view's camera override and of the music.
  void vUpdateCameraOverrideAndMusic(float dt);
  // The main view's look-at actor, handed to him: for fTime seconds the camera turns
  // toward the actor, at most fTurnRate degrees a second (0: at once), facing it when
  // bFaceOn is set and turned away from it otherwise.
  void vSetCamLookAt(CActor* poActor, bool bFaceOn, float fTime, float fTurnRate);
  // He is the controlled character of his pad, the game allows controls and his animation
  // is outside range 'p' (kept in m_bControlsLive each frame).
  bool bControlsLive();
  // The shield exists and is carried (not flying, held or lying); ready also needs it in play.
  bool bShieldCarried() const;
  // The shield on his arm: his eyes look past it, so a guard raised before an enemy does not
  // hide that enemy from his own target picks.
  CActor* poHeldBeforeEyes() override;
  // Offers an actor to the carried shield's possible targets (enemies at set-up, weapons and
  // props); a dead character is not offered.
  void vAddPossibleTarget(CActor* poActor, bool bForced);
  bool bShieldReady() const;

  // What the camera override depends on, gathered from the hero each frame.
  struct SCameraSituation {
    EState eState = S_IDLE;
    bool bMountedSync = false;     // in a paired animation with a mountable gun
    uint32_t nJumpTargetFlags = 0;  // the jump target's game actor flags; 0 without one
    bool bOnTightrope = false;
    bool bPlatformingMode = false;
    bool bEnemiesQueued = false;   // enemies wait in his attack queue
    bool bAlwaysCombatCamera = false;
    bool bNeverCombatCamera = false;
    int nPlatformingVariant = 1;   // the main view's variants, 1 to 3
    int nCombatVariant = 1;
    int nExplorationVariant = 1;
  };
  // The camera override of the situation and its music mode (0 explore, 1 fight,
  // 2 platforming; -1 keeps the mode as it was). The combat-camera timer is held 2.5 s
  // while enemies are queued and runs down by dt otherwise.
  static int eChooseCameraOverride(const SCameraSituation& situation, float dt, float& fCombatCameraTimer,
                                   int& nMusicMode);
  // The state the music switch "Music" takes for a music mode; null changes nothing.
  static const char* szMusicSwitchState(int nMusicMode);
  // 3 run past Gamepad_AnalogRun, 2 walk past Gamepad_AnalogWalk, 1 idle; always 3 on a
  // rail slide or zip line.
  static int nJoystickStateFor(float fStickMagnitude, bool bOnRailOrZipLine);

  bool m_bBlockHeld = false;        // block held, with the shield carried and in play
  bool m_bWasBlocking = false;      // block held as it was at the start of the frame
  bool m_bLeaveInput = false;       // block held before the per-state suppression
  bool m_bSidewaysStick = false;    // the stick is pushed more sideways than forward
  bool m_bPointerValid = false;     // the remote's pointer is on the screen
  bool m_bAimedThrowConfirmed = false;
  CVector m_vecViewAnchor = CVector(0.0f, 0.0f, 0.0f);
  float m_fViewBlend = 0.0f;        // 0 at the hero, 1 at the anchor
  bool m_bAttachedView = false;     // the view sits on the animation's camera tag
  CEulerAngles m_oViewTagOrient = CEulerAngles(0.0f, 0.0f, 0.0f);
  int32_t m_nMusicMode = 0;  // 0 explore, 1 fight, 2 platforming
  int32_t m_nLastMusicMode = -1;
  float m_fCombatCameraTimer = 0.0f;
  // Time since the player last turned the camera: the frame grows it, the camera stick
  // resets it.
  float m_fCameraUntouchedTimer = 0.0f;
  bool m_bControlsLive = false;
  // Two smoothed stick values the body leans by on walls and poles (radians).
  float m_fLeanX = 0.0f;
  float m_fLeanZ = 0.0f;
  CEntityHandle<CActor> m_hCamLookAtActor;
  float m_fCamLookAtTime = 0.0f;
  float m_fCamLookAtTurnRate = 0.0f;  // degrees per second
  bool m_bCamLookAtFaceOn = false;
  float m_fCameraPendingTurn = 0.0f;
  // The attack set's switch that points the camera at the animation's "lookat" tag; none
  // of this game's attacks sets it.
  bool m_bAttackLookAtTag = false;

 private:
  void vShieldButtons();
  bool bActionTargetButtons();
  void vCameraLookAtTimer(float dt);
  bool bAlignCamera();
  void vAlignCamera(float dt);
 public:

  // ================= Melee combat (HarvikMelee.cpp) =================
  // The eight melee weapons of the first eight slots (the ninth is the sonic cannon's).
  static const int kMeleeWeaponCount = 8;
  // Targets are looked for among at most this many actors around him.
  static const int kMeleeCandidateMax = 10;

  // What the target choice knows of one candidate: the angle between the stick's world
  // heading and the heading toward it (radians, 0 to π), its distance, and whether it is an
  // unstunned trumbolt boss (whom an idle stick never prefers).
  struct SMeleeCandidate {
    float fAngle = 0.0f;
    float fDistance = 0.0f;
    bool bUnstunnedTrumbolt = false;
  };
  // Whether the candidate beats the best so far. A strict order: never true for equal
  // candidates nor both ways round, so the pick does not depend on the order the world
  // lists them in (a tie keeps the earlier).
  static bool bBetterMeleeCandidate(const SMeleeCandidate& candidate, const SMeleeCandidate& best, bool bStickIdle);

  // What the reach test knows of one candidate.
  struct SMeleeReach {
    float fAngle = 0.0f;     // from the stick's world heading, radians
    float fDistance = 0.0f;  // 3D
    float fBelow = 0.0f;     // how far it stands below him (his height minus its)
    bool bAICharacter = false;
    bool bGroundGameable = false;
    float fGroundGameDistanceMax = 0.0f;
    bool bOnGround = false;  // lies in S_GROUND
  };
  // Whether a candidate may be attacked: within the angle, within reach (fReach is the
  // normal or, after two hits, the traversal range) or between 3 and 11 feet below him.
  static bool bMeleeCandidateInReach(const SMeleeReach& reach, float fMaxAngle, float fReach);
  // A target strictly between 3 and 11 feet below him is jumped down on.
  static bool bJumpDownHeight(float fBelow) { return fBelow > 3.0f && fBelow < 11.0f; }

  // The best melee target around him within fMaxAngle of the stick's direction; null
  // when there is none.
  CActor* poPickMeleeTarget(float fMaxAngle);

  // What decides the attack kind (ESpecialAttack) of a swing.
  struct SAttackKindQuery {
    bool bSyncSlave = false;           // he is the slave of a running paired animation
    bool bStealthKill = false;         // an armed stealth kill the enemy accepted
    bool bAITarget = false;
    bool bGroundGameable = false;      // the AI target lies ready for the ground game
    bool bFromRoll = false;            // the previous state was the forward roll
    bool bHasTarget = false;
    bool bJumpDown = false;            // 3 to 11 feet below, or he comes off a rail slide
    bool bBeyondNormalRange = false;   // beyond Max Normal Melee Range
    bool bTraversable = false;         // not an AI character, or one that may be traversed to
    bool bFinisher = false;            // the finishing pair was offered and accepted
    bool bCanReceiveDamage = true;     // the target takes the first weapon's damage type
    bool bPowerHitPair = false;        // Combat_PowerHit and the combo pair accepted
    bool bSpinAttack = false;          // Combat_SpinAttack owned
    bool bStunAttack = false;          // Combat_StunAttack owned
    bool bCombatTarget = false;        // the target is a combat character
    int nComboCount = 0;               // hits so far; this hit is number count + 1
  };
  static int eChooseAttackKind(const SAttackKindQuery& query);

  // One row of the attack table.
  struct SAttackChoice {
    const char* szAnimation = nullptr;
    float fLungeDistance = 1.0f;  // feet the animation itself carries him
    int nIdleStance = 1;
    float fHeadingOffset = 0.0f;  // 0, +π/2, π or -π/2 toward front, left, back, right
    int nMoveDescription = -1;    // the HUD's attack description; -1 none
    int nHurtReactionHint = -1;   // -1 none, else 1 to 4
    bool bOrdinary = false;       // played at the attack speed factor
    float fBlend = -1.0f;         // -1: the set-up's blend time
  };
  // The attack played for the kind toward the quadrant (eGetHeading: 0 front, 1 left,
  // 2 back, 3 right) at the combo count. The front alternation flips on every opening
  // front attack; nRandom picks between the two trumbolt punches.
  static SAttackChoice oChooseAttack(int eKind, int nQuadrant, int nComboCount, bool bJumpAttackPending,
                                     bool bUnstunnedTrumbolt, bool& bFrontAlternation, uint32_t nRandom);
  // The milestone reached by counting from nBefore to nAfter hits: its index into the
  // milestone token kinds (hit 5 → 0 ... hit 45 → 8); -1 when none was reached.
  static int nComboMilestone(int nBefore, int nAfter);

  // The S_ATTACK state: set up for every hit (again for each chained one), every frame, on
  // leaving.
  void setupStateAttack();
  void processStateAttack(float dt);
  void exitStateAttack();
  // Attack pressed while attacking: chains the next hit, picks a new target or does nothing.
  void vAttemptCombo();
  // A hit landed on a combat character: counted at most once per swing.
  void vAttackSuccess(CActor* poVictim);
  // Counts a hit: combo timer, combo count, best combo, milestones, the pending move
  // description on the HUD.
  void vIncrementComboCounter();
  int getComboCount() const { return m_nComboCount; }
  void clearComboCount() { m_nComboCount = 0; }
  // 1 - combo timer / ComboCountResetTime: the part of the combo's time still left; none
  // when the reset time is 0.
  float fComboPercentTimeRemaining() const {
    return sGVar_fComboCountResetTime > 0.0f ? 1.0f - m_fComboTimer / sGVar_fComboCountResetTime : 0.0f;
  }
  // The combo lengths of the 2x and 3x experience multipliers ("XP Multiplier 2x", "3x").
  int nGetTweak_Multiplier2x() const { return sGVar_nXPMultiplier2x; }
  int nGetTweak_Multiplier3x() const { return sGVar_nXPMultiplier3x; }
  float fSync_GetDamageDefault() const { return sGVar_fSync_DamageDefault; }
  // The world's damage query tells him of every victim of his weapons.
  void notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) override;
  using CActorBase::notifyYouHurtMe;
  // The eight fists, feet, knees and elbows, each added when missing.
  void vWeaponSetup() override;
  // Per-attack damage types, multipliers and hit effects of the melee weapons.
  void vDetermineWeaponOverrides() override;
  // The S_COUNTERATTACK state's set-up: the paired counter against the attacker.
  void setupStateCounterAttack();
  // S_WEAPONIZE and S_WEAPONIZE_THROW: a paired move with the weaponize target, the hero
  // leading; the beating repeats on each press of Interact inside its range.
  void setupStateWeaponize();
  void processStateWeaponize(float dt);
  void setupStateWeaponizeThrow();
  void processStateWeaponizeThrow(float dt);
  bool bStartWeaponizePair(bool bThrow);
  bool bPairedMoveEnded();
  void vWeaponizeFacing();
  void processStateSync(float dt);
  void vSync_Aborted() override;
  // Whether he takes part in a paired animation with the actor now: only a door, which he
  // then opens through his machine.
  virtual bool bCanSync(CActor* poOther);
  // While enemies are queued on him but none is drawn, the camera is turned toward one.
  void vHandleEnemyVisibility(int nDrawnEnemies);
  // The melee target, read through its handle: null once the actor is gone (a hurt or
  // death event may delete it during the swing). Keeps m_poMeleeTarget in step.
  CActor* poMeleeTarget();
  void vSetMeleeTarget(CActor* poTarget);
  // Steps of the attack's set-up and frame: the kill and power-hit camera, the attack's
  // animation (or its pair), the kept pair started, and whether the player leaves the
  // recovery (off the ground, running stick or block).
  void vAttackCamera(CActor* poTarget, bool bPaired);
  void vStartAttackAnimation(CActor* poTarget, float fBlend);
  void vStartPendingPair(CActor* poPartner);
  bool bLeaveAttackInput();

  // ================= Damage intake, block and deflection (HarvikDamage.cpp) =================
  // Every hurt of his: type and difficulty scaling, the block, knockdowns, then the combat
  // character's road. False when nothing was taken.
  bool getHurt(SDamageInfo& damage) override;
  // God mode, live controls, paired animations, challenges and cheats, then the event by
  // type (see the file).
  void vAdjustHurtValues(float& fStrength, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                         const SDamageInfo& damage, bool bFlag) override;
  // Whether the raised, carried shield faces the point.
  bool bCanReflect(const CVector& point);
  // In one of the four block states (standing, walking, running, taking a deflection).
  bool bIsBlocking() const;
  // Where a shot or a beam he turns back with his raised shield goes: the shield target
  // the valid pointer rests on (its bounds centre), else the pointer's world point, else
  // the best shield target along his forward axis (its bounds centre); none without any.
  // What he turns back (a homing missile is a shield target) is never its own target.
  enum EDeflectAim { eDeflectAim_None, eDeflectAim_Target, eDeflectAim_Pointer };
  EDeflectAim eGetDeflectAim(CVector& point, const CActor* poDeflected = nullptr);
  // The strength factor of a damage type (explosions × 5, bullets × 3) and of the
  // difficulty (easy × 0.5, hard × 1.25).
  static float fHurtTypeScale(EDamageType eType);
  static float fHurtDifficultyScale(int nDifficulty);
  // Whether the direction to the point lies within fMaxDegrees of the level guard heading
  // (a zero direction counts as straight ahead).
  static bool bGuardFaces(float fGuardHeading, const CVector& toPoint, float fMaxDegrees);

  // ---- The record of melee combat and damage intake ----
  CEntityHandle<CActor> m_hMeleeTarget;       // the safe form of m_poMeleeTarget
  CEntityHandle<CActor> m_hCounterTarget;     // the safe form of m_poCounterTarget
  CEntityHandle<CActor> m_hWeaponizeTarget;
  CEntityHandle<CActor> m_hStealthKillTarget;
  CEntityHandle<CActor> m_hGroundGameTarget;
  float m_fAttackSpeed = 1.0f;               // playback speed of the ordinary attacks
  float m_fLungeDistance = 1.0f;
  bool m_bHitCharacterThisSwing = false;
  bool m_bHitTargetThisSwing = false;
  bool m_bHitOtherThisSwing = false;
  bool m_bJumpAttackPending = false;
  bool m_bSyncingAfterSetup = false;
  bool m_bFrontAlternation = false;
  float m_fHitSlowMotionScale = -1.0f;
  float m_fHitSlowMotionExtra = -1.0f;
  // The pair kept to start after a turn-around animation; empty when none.
  char m_acPendingPairHero[64] = {};
  char m_acPendingPairPartner[64] = {};
  // Damage intake.
  int32_t m_eHurtOverrideEvent = -1;  // -1 none, else E_BLOCKKNOCKDOWN or E_KNOCKDOWN
  bool m_bLastCanReflect = false;
  float m_fHurtStrength = 0.0f;        // what the last hurt took, after every adjustment
  int32_t m_nBlockEffect = 0;

  // ================= Aim, focus and the shield, as others read them =================

  // The sideways aim of a mounted gun, -1 to 1.
  float fGetGunAim() const { return m_fGunAim; }
  // The point he aims at, when he has one.
  bool bGetAimTarget(CVector& point) const {
    if (m_bAimPointValid) point = m_vecAimPoint;
    return m_bAimPointValid;
  }
  bool m_bAimPointValid = false;
  // The animation variables of the aim and of the ground's slope under him.
  const SAnimationVarDef* m_poAimVar = nullptr;
  const SAnimationVarDef* m_poSlopeVar = nullptr;
  // Set while the hero aims a focus throw with the shield.
  bool isShieldFocusActive() const { return m_bShieldFocus; }
  // Focus capacity (3, one more for each focus upgrade up to 7) and the units ready to use.
  int nFocus_GetMax() const { return m_nFocusMax; }
  int nFocus_GetUsable() const { return m_nFocusUsable; }
  // Brings an enabled shield back to his arm, carried (Harvik.cpp, the shield's block).
  void vResetShieldForUse();
  // An area of effect's marker he stands in sets it; his forward roll reads it, and the
  // frame clears it.
  void vSetInDangerArea(bool bInside) { m_bInDangerArea = bInside; }
  bool bGetInDangerArea() const { return m_bInDangerArea; }

  // ---- Pickups (HarvikFocus.cpp) ----
  // He takes every kind.
  virtual bool bCanPickUp(int ePickup) { return true; }
  // A pickup has started homing in on him: nothing to do until it arrives.
  virtual void vPickupIncoming(CPickup* poPickup) {}
  // Applies a collected pickup by its kind (see HarvikFocus.cpp).
  virtual void vPickUp(CPickup* poPickup);
  // Health changes by the amount, kept within 0 and the most he can hold; a loss is shown
  // on the HUD (event 45, flagged when it is a poison tick) and reported to the running
  // challenge (modifier 0).
  void vHealth_Adjust(float fAmount) override;

  // ================= The record =================
  CEnemyQueue* m_poEnemyQueue = nullptr;  // owned
  CEntityHandle<CShield> m_hShield;       // spawned by the frame; dies with the hero
  bool m_bShieldEnabled = true;
  CVector m_vecCheckPointPos = CVector(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oCheckPointOrient = CEulerAngles(0.0f, 0.0f, 0.0f);
  // Script switches.
  bool m_bAlwaysUseCombatIdle = false;
  bool m_bAlwaysUseCombatCamera = false;
  bool m_bNeverUseCombatCamera = false;
  bool m_bEnemyTrackingCamera = false;
  bool m_bPlatformingMode = false;
  bool m_bAttackableByTurrets = true;
  // The turret whose turn it is to fire at him; none when free.
  CEntityHandle<CActor> m_hTurretSlot;
  // Read by the AI: not invisible and not passing a door with it.
  bool m_bAttackable = true;
  // Movement.
  float m_fBlockHeading = 0.0f;
  float m_fSmoothedHeight = 0.0f;
  float m_fJumpSpeed = kDefaultJumpSpeed;  // the entity property "Jump Speed"
  // Traversal: the nearest usable line path and its point, the platforming and jump
  // targets, the point the button prompts hang from.
  // (the nearest path and its point are the base's m_poLinePath and m_vecLinePathPoint)
  float m_fNearestLinePathTime = 0.0f;
  CEntityHandle<CActor> m_hPlatformingTarget;
  CVector m_vecPlatformingPoint = CVector(0.0f, 0.0f, 0.0f);
  CEntityHandle<CActor> m_hJumpTarget;
  CVector m_vecJumpTargetPos = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecPromptAnchor = CVector(0.0f, 0.0f, 0.0f);
  // Power-ups.
  bool m_bInvisible = false;
  bool m_bInvincible = false;
  float m_fInvisibleTimer = 0.0f;
  int32_t m_nPoisonHitsLeft = 0;
  float m_fPoisonTimer = 0.0f;
  bool m_bPoisonTicked = false;
  // An effect that follows the hero until its timer runs out.
  int32_t m_nTimedEffectId = 0;
  float m_fTimedEffectTimer = 0.0f;
  bool m_bTimedEffect = false;
  // Combat.
  CEntityHandle<CActor> m_hComboTarget;
  int32_t m_nComboCount = 0;
  float m_fComboTimer = 0.0f;
  int32_t m_ePendingMoveDescription = -1;
  int32_t m_aeMilestoneTokens[kMilestoneTokenCount] = {};
  int32_t m_nDrawnEnemies = 0;
  int32_t m_eAttackType = 0;  // the running attack's kind (0 normal, 6 jump down, 9 traversal)
  bool m_bInDangerArea = false;
  // Focus and slow motion.
  int32_t m_nFocusMax = 3;
  int32_t m_nFocusUsable = 3;
  float m_fFocusRechargeInterval = 1.0f;
  float m_fFocusPlatformHeading = 0.0f;
  bool m_bFocusOnPlatformThisFrame = false;
  float m_fSavedTimeFactor = 1.0f;
  bool m_bShieldFocus = false;
  // Action targets.
  SActionTargetSlot m_aoActionTarget[kActionTargetCount];
  // Sounds cached by set-up, and the two looping sounds of the traversal states.
  HSound m_ahShieldClimbSound[2];
  HSound m_hRailSlideSound;
  HSound m_hZiplineSound;
  HSound m_hShieldSloMoSound;
  HSound m_hTurretShootSound;
  HSound m_hShieldHitSound;
  HSound m_hShieldMissSound;
  HSoundInstance m_hRailSlideLoop;
  HSoundInstance m_hZiplineLoop;
  // Effects the traversal states start.
  int32_t m_nSlideDustEffect = 0;
  int32_t m_nZiplineEffect = 0;
  int32_t m_nShieldClimbEffect = 0;
  // The display switch: the node is drawn with the hero's own flag while it is set.
  bool m_bDisplaySwitch = true;
  // Body placement (HarvikBody.cpp).
  float m_fHeightAboveFloor = 0.0f;
  CActor* m_poLandedOn = nullptr;
  CVector m_vecGroundNormal = CVector(0.0f, 1.0f, 0.0f);
  int32_t m_nFloorMaterial = 0;
  bool m_bWasOnGround = false;
  bool m_bJumpLock = false;
  bool m_bPrevOnTightrope = false;
  CVector m_vecPathDirection = CVector(0.0f, 0.0f, 0.0f);
  bool m_bClinging = false;
  bool m_bQueuedLeap = false;
  CVector m_vecThrowDirection = CVector(0.0f, 0.0f, 1.0f);
  float m_fGunAim = 0.0f;
  CVector m_vecAimPoint = CVector(0.0f, 0.0f, 0.0f);

  // ================= Traversal and the secret detector (HarvikTraversal.cpp, HarvikSecrets.cpp) =================
  // ---- Traversal (HarvikTraversal.cpp) ----
  // Game actor flags of the leap targets: Platform | Platform2 | PoleSwing | ShieldClimb, and
  // the same without ShieldClimb for a hero whose shield is not at hand.
  static const uint32_t kPlatformingTargetFlags = 0x2508;
  static const uint32_t kPlatformingTargetNoShieldFlags = 0x2408;
  // Filters of the world's vicinity query (they take any actor, and refuse all but theirs).
  static bool findActorsInVicinityPlatformingTarget_callback(CActorBase* poActor);
  static bool findActorsInVicinityPlatformingTargetNoShield_callback(CActorBase* poActor);
  static bool findActorsInVicinityShieldTarget_callback(CActorBase* poActor);
  static bool findActorsInVicinitySecret_callback(CActorBase* poActor);
  // A line path that is switched on.
  static bool bFindActorsInVicinityCallback_LinePath(CActorBase* poActor);

  // The targetable line path nearest the point within 200 feet (the first of equals), with
  // its path time, distance and nearest point; null when there is none.
  CLinePath* poPickLinePath(const CVector& from, float& fTime, float& fDistance, CVector& point);
  CLinePath* poPickLinePath(const CVector& from, float& fTime, CVector& point) {
    float fDistance = 0.0f;
    return poPickLinePath(from, fTime, fDistance, point);
  }
  // Within a foot above or below the nearest path point and less than 4 feet beside it; a
  // zip line only while the shield is carried and switched on.
  bool isOnLinePath() override;
  // The best leap target for the stick (or his facing) and its point; null when none.
  CActor* poPickPlatformingTarget(CVector& point);
  // The pick on a wall, by the stick's screen angle.
  CActor* poPickPlatformingTargetVertical(CVector& point);
  // Starts a leap: the queued jump or a fresh pick becomes the jump target and the event
  // that fits it goes to the machine. Nothing while the jump lock holds.
  void vPrepareForJump(bool bPick);
  // The nearest line path through its handle (null once the path is gone); keeps the
  // base's raw pointers (the path, and the jump target it steers by) in step.
  CLinePath* poNearestLinePath();
  void vSetJumpTarget(CActor* poTarget, const CVector& point);
  bool bHasQueuedJump() const { return m_hQueuedNextJump.ptr() != nullptr; }
  void vClearQueuedJump();

  // The vertical speed (positive downward) that makes a body under gravity 32 rise by
  // fRise in fTime; the time is floored at one frame, so a leap whose animation is missing
  // still has a finite speed.
  static float fLeapLaunchSpeed(float fRise, float fTime);
  // The frame rate the frame keeps as a running average (Harvik.cpp).
  static float fAverageFrameRate();
  // What a low average frame rate adds to a leap's rise (the body lags behind).
  static float fFrameRateRiseBonus(float fAverageFrameRate);
  // A speed that covers the distance in the time left (floored at one frame), at most
  // fMax; 0 when no time is left.
  static float fArrivalSpeed(float fDistance, float fTimeLeft, float fMax);
  // What chooses a leap's animation and flight.
  struct SLeapQuery {
    EState ePreviousState = S_IDLE;
    bool bTargetShieldClimb = false;
    float fHorizontal = 0.0f;  // feet to the target point
    float fRise = 0.0f;        // the target's height above his, with the frame-rate bonus
    int nHeading = 0;          // eGetHeading of the target: 0 front, 1 left, 2 back, 3 right
  };
  // One row of the leap table: flight time t = (E + fExtraFrames - fStartFrame) / 30 with
  // E the animation's end frame, rise R = the target's rise + fRiseOffset. A row with an
  // even animation draws the engine's generator once: an even draw plays that one.
  struct SLeapChoice {
    const char* szAnimation = nullptr;
    const char* szEvenAnimation = nullptr;
    float fStartFrame = 0.0f;
    float fExtraFrames = 0.0f;
    float fRiseOffset = 0.0f;
    float fLungeOffset = 0.0f;
    bool bSlideRange = false;  // the flight ends with the animation's "SLIDE" range, when it has one
  };
  static SLeapChoice oChooseLeap(const SLeapQuery& query);
  // One row of the wall leap table by the target's direction (eGetHeadingUpDown) and 3-D
  // distance; false for a direction it has no row for.
  static bool bChooseWallLeap(int nDirection, float fDistance, SLeapChoice& choice);
  // More than 135° between the stick's world heading and his facing turns him about.
  static bool bPoleSwingReverses(float fStickHeading, float fFacing);
  // Whether a leap candidate beats the best so far: a strict order on the product
  // (π + angle)(25 + distance)(15 + |rise - 2.5|), so equal candidates keep the earlier.
  struct SLeapCandidate {
    float fAngle = 0.0f;
    float fDistance = 0.0f;
    float fRise = 0.0f;
  };
  static bool bBetterLeapCandidate(const SLeapCandidate& candidate, const SLeapCandidate& best, bool bWithRise);
  // Where the hero hangs from a pole.
  CVector vecPoleGrabPoint(const CActor* poPole) const;

  void setupStateRollForward();
  void processStateRollForward(float dt);
  void setupStateJumpToShieldClimb();
  void processStateJumpToShieldClimb(float dt);
  void setupStateShieldClimb();
  void processStateShieldClimb(float dt);
  void setupStateJumpToPoleSwing();
  void processStateJumpToPoleSwing(float dt);
  void setupStatePoleSwing(const char* szAnimation);
  void processStatePoleSwing(float dt);
  void setupStateJumpFromPoleSwing();
  void setupStateRailSlide();
  void setupStateZipLine();
  void processStateLinePath(float dt);
  void exitStateRailSlide();
  void exitStateZipLine();
  // The roll's custom events: the leap queued inside range 'l', and the end of a roll.
  void vQueueLeap();
  void vRollOver();
  // At the end of a leap to a way point that names another: on to that one (true), else
  // false and nothing done.
  bool bLeapHandsOn();
  // An attack from a rail slide goes only at a target in reach.
  void vRailSlideAttack();

  CEntityHandle<CLinePath> m_hNearestLinePath;
  float m_fNearestLinePathDistance = 0.0f;
  CEntityHandle<CLinePath> m_hPlatformLinePath;
  CEntityHandle<CActor> m_hQueuedNextJump;
  CVector m_vecQueuedJumpPos = CVector(0.0f, 0.0f, 0.0f);
  int32_t m_eLeapStartState = S_INVALID;
  CVector m_vecTakeOffPoint = CVector(0.0f, 0.0f, 0.0f);
  // What his traversal did over the run, for the closing report's line of his acts: holds
  // reached on a wall, leaps from a wall, rail slides and zip-line rides begun, and leaps
  // queued inside a leap's window.
  struct STraversalCounts {
    int nClimbed = 0;
    int nWallLeaps = 0;
    int nSlid = 0;
    int nZipped = 0;
    int nQueued = 0;
  };
  STraversalCounts m_oTraversalCounts;
  // " climbed 3 leapt from wall 1 slid 1 zipped 1 queued 1": each count that is not 0.
  void vReportActs(String& line) const override;

  // ---- The secret detector (HarvikSecrets.cpp) ----
  // Tells the HUD when a secret comes within the warm (60 feet) or hot (30 feet) zone of an
  // upgraded shield, and when none is near any more.
  void vProcessSecretObjects();
  // For qsort: the actor nearer the first hero first; 0 for equal distances, so that the
  // order is a strict one.
  static int bSortFunction_ActorDistance(const void* a, const void* b);
  bool m_bSecretWarmShown = false;
  bool m_bSecretHotShown = false;

  // ================= The shield (HarvikThrow.cpp) =================
  // Set while the hero asks for the shield's focus: marked stars dropped meanwhile are not
  // reported to the HUD as lost.
  bool m_bShieldFocusRequested = false;

  // ---- The shield throw and the aimed throw (HarvikThrow.cpp) ----
  // The throw direction (unit, or zero): toward the first marked target of an aimed throw,
  // else the pointer's aim point, else (a quick throw without the pointer) the best shield
  // target ahead or straight on. Nothing without a shield.
  void vCalculateThrowDirection();
  // The best shield target in the throw (or deflection) cone around the direction, the
  // stick or his heading; every shield target nearby is offered to the shield on the way.
  // Null without a shield. poIgnore (a missile he turns back) is never picked.
  CActor* poPickShieldTarget(bool bDeflect, const CVector* poDirection, const CActor* poIgnore = nullptr);
  // Every frame outside S_THROW: the pointer's ray, the aim point and the cursor target;
  // in the aimed throw, the marking of the targets on the ray.
  void vScanForShieldTargets(float dt);
  // The shield leaves his arm along the throw direction (the throw signal).
  void vReleaseShield();
  // S_THROW and S_SHIELDFOCUS.
  void setupStateThrow();
  void processStateThrow(float dt);
  void setupStateShieldFocus();
  void processStateShieldFocus(float dt);
  void exitStateShieldFocus();
  // Attack (or pause) during the aimed throw calls it off: the marks are cleared and
  // their focus given back, and he returns to his motion.
  void vCancelAimedThrow();
  // A candidate of the shield target pick, as the score reads it.
  struct SShieldCandidate {
    float fAngle = 0.0f;     // radians off the reference heading, absolute
    float fDistance = 0.0f;  // feet
  };
  // Inside the half cone, farther than 2 feet and less than 12 feet above or below.
  static bool bShieldCandidateInReach(float fAngle, float fHalfCone, float fDistance, float fHeightDifference);
  // Replaces the best when ((π/4 + angle) / (π/4 + best angle)) × ((10 + distance) /
  // (10 + best distance)) is below 1: a strict order, so the list's order never matters.
  static bool bBetterShieldCandidate(const SShieldCandidate& candidate, const SShieldCandidate& best);
  // The throw animation for the throw's heading relative to his desired heading: forward
  // within π/4, back beyond 3π/4, else left (positive) or right; the running set on request.
  static const char* szThrowAnimation(float fRelativeHeading, bool bRunning);
  // The cursor on the game view (x, y, 0): the view's centre moved by the pointer's axes;
  // (0, 0, 0) without a controller.
  CVector vecGetCursorScreenPos();
  // The main view's width and height; 0 without a view.
  static float fGetViewWidth();
  static float fGetViewHeight();
  // The cursor lies at least fBorder inside every edge of the overlay.
  bool bIsCursorOnScreen(float fBorder);
  CActor* poGetCursorTarget() const { return m_hCursorTarget.ptr(); }
  // Every pickup of the level homes in on him.
  void vGatherSpawnedPickups();
  // The shield sticks at the way point's place and orientation.
  void vSetShieldStuck(CActor* poWayPoint);

  bool m_bRunningThrow = false;
  CEntityHandle<CActor> m_hCursorTarget;  // the first shield target on the pointer's ray
  float m_fAimedThrowTimer = 0.0f;        // seconds in S_SHIELDFOCUS
  float m_fAimHeading = 0.0f;             // the aimed throw's camera heading
  float m_fAimPitchBase = 0.0f;           // and its base pitch
  float m_fVerticalAim = 0.0f;            // -1 to 1
  // The aimed throw's camera page pitch as it was, given back on leaving.
  float m_fSavedFocusPitch = 0.0f;
  bool m_bSavedFocusPitch = false;

  // ================= Focus, slow motion, experience and action targets (HarvikFocus.cpp, HarvikActionTargets.cpp) =================
  // ---- Focus, slow motion, experience (HarvikFocus.cpp) ----
  // Per frame: while he has a shield and neither aims nor throws it, one unit of focus
  // returns every recharge interval at a rate of 10 on a focus platform, 2 with
  // Zarn_QuickCharge and 0.75 otherwise (in unscaled time); on a platform he turns to its
  // heading. The platform mark of this frame moves to last frame's.
  void vFocus_Update(float dt);
  // A focus platform he stands on calls this every frame with its seconds per focus unit
  // and its heading; on the first such frame the recharge restarts at that interval.
  void vFocus_EnteredPlatform(float fRechargeInterval, float fHeading);
  // Usable focus moved by the units within 0 and the maximum; HUD event 21 (with the
  // flag) when it changed.
  void vFocus_Adjust(int nUnits, bool bFlag);
  static float fFocus_RechargeRate(bool bOnPlatform, bool bQuickCharge);
  // Per frame: inside animation range 'j' the game runs at the hit's or the range's scale
  // (a scale outside (0, 1) plays none); after it, for the extra time, then back.
  void vSlowMotion_Process(float dt);
  // Ends a slow motion at once: the saved time factor comes back and "SloMoDone" plays
  // when one ran; every slow-motion value is reset.
  virtual void vSlowMotion_Deactivate();
  // Ends any slow motion and starts one at the scale that holds until
  // vSlowMotion_Deactivate (the aimed throw); a scale outside (0, 1) starts none.
  void vSlowMotion_StartLocked(float fScale);
  bool bSlowMotionActive() const { return m_bSlowMotionActive; }
  // Experience in the progress data, and Experience to Level.
  int getExperience() const;
  int getExperienceMax() const { return sGVar_nExperienceToLevel; }
  // While upgrades remain to buy: adds the amount (none below 0); reaching Experience to
  // Level opens the level-up menu, counts one level and keeps what lies beyond (one gain
  // gives at most one level).
  void vExperience_Gain(int nAmount);
  // The script's level-up: a gain of Experience to Level.
  void vLevelUp() { vExperience_Gain(sGVar_nExperienceToLevel); }
  // Per frame: the invincibility's timer runs down; at 0 it ends.
  void vProcessInvincibility(float dt);

  // ---- Action targets (HarvikActionTargets.cpp) ----
  // Per frame: every slot loses its target unless overridden by a live actor; the Action
  // button's slot takes the platforming target, the Interact button's the first that
  // applies of: stealth kill, counter, weaponize, weaponize throw, the stuck shield, a
  // prisoner to rescue, a switch or gun; then every prompt is placed.
  void vActionTarget_Update();
  // Places, starts, restarts or kills the prompt of one slot (a physical button).
  void vActionTarget_UpdateVFX(int nSlot);
  // Forces the prompt of the logical control's button onto the actor until the actor goes.
  void vActionTarget_Override(CActor* poActor, int eLogicalControl);
  // Removes the actor from every slot that holds it.
  void vActionTarget_OverrideClear(CActor* poActor);
  // Every slot emptied and its prompt killed (set-up and destruction).
  void vActionTarget_Clear();
  // A just-pressed button's target that is an enemy, the stuck shield or a prisoner: the
  // stealth kill, counter, weaponize or throw, the pull from the wall or the rescue. True
  // when the press was used up.
  bool bActionTargetPressed(CActor* poActor);
  CActor* poActionTarget(int nSlot) const {
    return nSlot >= 0 && nSlot < kActionTargetCount ? m_aoActionTarget[nSlot].hActor.ptr() : nullptr;
  }
  // The physical button a logical control maps to while the game enables it and he has a
  // controller; -1 for none (also for a control outside 0 to 52, with a warning).
  int eGetPhysicalControlFromLogical(int eLogicalControl);
  // The default prompt of a physical button; null (with a warning) for one without.
  static const char* szActionTarget_GetVFX_PhysicalDefault(int ePhysicalControl);
  // Whether the hero is free for a paired move: outside ranges 'o' and 'i' and in no pair
  // still inside its range.
  bool bActionTarget_Free();
  // The interact target's rules in their order, as the update asks them.
  CActor* poPickInteractTarget();
  // The nearest of at most 10 actors within the radius that pass the filter; null when
  // none. Equal distances keep the one the world listed first.
  CActor* poActionTarget_FindNearest(float fRadius, bool (*filter)(CActorBase*));
  // The stuck shield when he may grab it: horizontally within Shield_GrabRange and its
  // height above his feet within Shield_GrabHeightDiffAllowed of Shield_GrabHeight.
  bool bShieldGrabbable(const CShield& shield) const;
  // Vicinity filters (false for null or the wrong class). The hero they ask for is the
  // one searching (the first hero outside a search).
  static bool bFindActorsInVicinityCallback_Activatable(CActorBase* poActor);
  static bool bFindActorsInVicinityCallback_Counter(CActorBase* poActor);
  static bool bFindActorsInVicinityCallback_Rescue(CActorBase* poActor);
  static bool bFindActorsInVicinityCallback_StealthKill(CActorBase* poActor);
  static bool bFindActorsInVicinityCallback_Weaponize(CActorBase* poActor);
  static bool bFindActorsInVicinityCallback_WeaponizeThrow(CActorBase* poActor);
  static bool bFindActorsInVicinityTargetable_callback(CActorBase* poActor);

  // ---- The record of focus, slow motion, power-ups and prompts ----
  int32_t m_nPlatformFocus = 0;  // feeds the HUD's change event only
  bool m_bFocusOnPlatformLastFrame = false;
  float m_fFocusRechargeTimer = 1.0f;
  bool m_bSlowMotionActive = false;
  bool m_bSlowMotionLocked = false;
  float m_fSlowMotionRemaining = -1.0f;
  float m_fInvincibleTimer = 0.0f;
  int32_t m_nInvincibleEffect = 0;

  // ================= The beam struggle and the sonic cannon (HarvikMiniGame.cpp, HarvikSonicCannon.cpp) =================
  // ---- The beam struggle with the robot boss (HarvikMiniGame.cpp) ----
  // S_VEXLERGAME: the robot that sent the event is the boss; the push speed and the
  // progress start at its values, and the action button's prompt shows.
  void setupStateVexlerGame();
  // Every frame: the push speed decays, a press of the action button pushes (one a frame),
  // the progress follows the push speed and scrubs the animation; at 1 he wins, at 0 he
  // loses and is knocked back to the boss's waypoint.
  void processStateVexlerGame(float dt);
  void exitStateVexlerGame();
  // The robot boss of the struggle; null when none or gone.
  CVexlerMecha* poGetMiniGameBoss() const;
  // The push speed and progress at the boss's start values.
  void vMiniGameTakeStartValues(const CVexlerMecha& boss);
  // How far he has pushed the beam back: 0 lost, 1 won (the tug point of the beams).
  float fGetMiniGameProgress() const { return m_fMiniGameProgress; }
  static const char* const c_szMiniGameAnimation;
  static const char* const c_szMiniGameKnockbackAnimation;

  CEntityHandle<CActor> m_hMiniGameBoss;
  float m_fMiniGamePushSpeed = 0.0f;    // progress per second
  float m_fMiniGameSurgeTimer = 0.0f;   // seconds left of the boss's surge
  bool m_bMiniGameSurgeStarted = false;
  float m_fMiniGameProgress = 0.0f;
  bool m_bMiniGameStartValuesTaken = false;  // at the first frame of the struggle

  // ---- The sonic cannon (HarvikSonicCannon.cpp) ----
  // The cannon's weapon slot: the ninth, after the melee weapons.
  static const int kSonicCannonSlot = 8;
  // S_SONICCANNON: the cannon in its slot, loaded, and its idle animation.
  void setupStateSonicCannon();
  // Every frame: the reload, a shot on the attack button (queued while reloading), the
  // recoil and back to idle.
  void processStateSonicCannon(float dt);
  // The cannon is destroyed and its slot emptied.
  void exitStateSonicCannon();
  // The script's switch: on sends E_SONICCANNON; off, only at the cannon, leaves it through
  // the finish rule.
  void vDebugSonicCannon(bool bEnable);

  float m_fSonicCannonReloadTimer = 0.0f;  // since the last shot, capped at the reload time
  bool m_bSonicCannonShotQueued = false;
};

// The hero the HUD shows: the first of the level's heroes when it is the game's hero; null
// otherwise.
inline CHarvik* poGetHudHero() { return dynamic_cast<CHarvik*>(gHeroList[0]); }

// Set while the hero throws the shield from a quick-throw press.
extern bool g_bQuickThrow;
