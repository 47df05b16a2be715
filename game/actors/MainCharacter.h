// A player character on the human layer: the move and aim sticks, an aim heading and pitch
// with acceleration, a body that follows the aim, jumps in five directions, knock-downs
// chosen by the side of the hit with a steered big-hurt animation, and the character's
// blend variables. A non-player instance aims and moves through its AI controller.
//
// The class has a factory but no registration: no level names one, and nothing in the game
// makes one. The AI controller it makes in its set-up walks it wherever a script sends it
// (setCommandGoToPoint).
#pragma once

#include "game/actors/Human.h"

struct SAnimationVarDef;
class CDisplayList;
class CDisplayListNode;
struct SDisplayListCallbackInfo;

class CMainCharacter : public CHuman {
 public:
  static CEntityClassType& registryEntry();
  static CEntity* CreateFunc();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  static constexpr float kMaxPlayerAimPitchUp = -1.04719755f;  // -pi / 3
  static constexpr float kMaxPlayerAimPitchDown = 1.04719755f;  // pi / 3
  // Controller types whose camera stick reads differently: a pointer remote and its
  // nunchuk extension.
  static const int kControllerRemote = 5;
  static const int kControllerNunchuk = 6;
  // The whole character's opacity; below 1 every node it draws goes through renderWithAlpha.
  static float sGVarMyCharacterAlpha;
  // The jump request of the frame's move state, which every autonomy step clears.
  static constexpr int kMoveJumpRequest = 0x10;
  static const int kAnimationNameCount = 50;
  // The character info's animation names, by the character's animation number.
  static const char* const animationNameList[kAnimationNameCount];

  enum EKeyPart { eKeyHands = 0, eKeyLegs, eKeyTorso, eKeyHead, eKeyPartCount };
  enum EAnimVar {
    eVarAimPitch = 0,
    eVarAimHeading,
    eVarMovementSpeed,
    eVarMovementHeading,
    eVarHurtHeading,
    eVarGunPoiseAimedPct,
    eVarStandPct,
    eAnimVarCount
  };
  enum EJumpStage { eJumpUp = 0, eJumpForward, eJumpBack, eJumpRight, eJumpLeft };
  enum EBigHurtSide { eHurtFront = 0, eHurtBack = 1, eHurtLeft = 2, eHurtRight = 3 };

  CMainCharacter();
  // Deletes the AI controller it made.
  ~CMainCharacter() override;

  // ---- Overrides ----
  // The first character made on the network becomes the hero list's only entry; the
  // network layer is dormant in this game.
  void onNetworkCreated(bool bDynamic) override;
  void onNetworkDestroyed() override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  void processSoftBodySim(float dt) override;
  void processAIAim(float dt) override;
  // The human's set-up, then the hand tags, the blend variables, the big-hurt speed, the
  // character info's animations, the tables and the inventory.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  void processAutonomy(float dt) override;
  bool getHurt(SDamageInfo& damage) override;
  void assignMotions() override;
  void findAniRanges() override;
  int getGetupFromSoftbodyAni(float& blend) override;
  void processAnimationSignal(const SAnimationEvent* event) override;
  const char* getFootstepBaseName() override { return "FIXME"; }
  const char* getTagNameForAiming(int item) override { return "R_Hand"; }
  bool shouldStrafe() override { return true; }
  bool processCurrentAction(float dt) override;
  int resolveAnimationForSyncing(const char* name) override { return -1; }
  bool okToSyncMe() override;
  // A man's weight in the physics manager's units. The character's own mass of 1 (a ton in
  // those units) leaves the motor of a character the AI walks too weak to move it.
  bool findParts(String& error) override;
  bool findBones(char* message) override;
  int identifierForPart(int part) override;
  void processPlayerControls(float dt, bool bFree) override;
  void processAIControls(float dt) override;
  int shouldFireTurnAni() override;
  int getCarryItemType() override { return 0; }
  int getStanceType() override;
  void setCollideBits() override;
  // While dodging one point 5 feet up; otherwise the spine and head while the torso and head
  // parts show, and the bounds centre, all in the character's frame.
  int getAimPointList(CVector* points) override;
  // A human model's request for channel 0 always tweens from the pose it leaves.
  void setAnimation(CAnimInfo& request) override;
  using CHuman::setAnimation;

  // ---- Added operations ----
  // The model's tags "L_Hand" and "R_Hand" fill the hand bone slots; false with "Model '%s'
  // is missing tag '%s'".
  virtual bool findTags(String& error, CStrList& warnings);
  virtual bool canAttackMe();

  // Removes the character from the hero list, shifting later entries down; false when it
  // was not listed.
  bool removeFromDynamicHeroList();

  // ---- Tweaks ----
  // The "MainCharacter" page: aim freedom, jump speeds, opacity, knock-down type and its
  // cycling, and the hero's pedometer. Set-up registers it; registering again re-points.
  static void insertTweaks();
  static void removeTweaks();
  // Adds a forward step (steps of 0.0001 feet or less, and backward ones, are not counted);
  // true, with the distance back to 0, once it passes the increment.
  static bool advancePedometer(float forward, float& distance, float increment);

  // ---- Drawing ----
  // Marks the node transparent and wraps its callback in renderWithAlpha at the alpha.
  static void chainAlpha(CDisplayList& displayList, CDisplayListNode* node);
  // Draws the wrapped node at sGVarMyCharacterAlpha times the current opacity.
  static void renderWithAlpha(SDisplayListCallbackInfo* info);

  // ---- Blend variables ----
  bool findAnimationVariables(String& error);
  void processAnimationVariables();

  // ---- Tables ----
  void setupMediumHurtAnimationTable();
  void setupAmbientAnimationTable();

  // ---- Player control ----
  void interpretAxes();
  void processPlayerAim(float dt);
  void processPlayerHeading(float dt);
  // The aim speeds' step toward the stick: (target - speed) x k x dt, k 5 when the target
  // vector is at least as long as the speed vector and 20 when shorter; a speed whose sign
  // flips becomes 0.
  static void accelerateAimSpeeds(float targetHeading, float targetPitch, float& headingSpeed, float& pitchSpeed,
                                  float dt);
  // The aim request (pitch, heading, 0) from the camera stick: a remote or nunchuk reads
  // pitch x 1.25 and heading x 0.25, any other controller pitch as is and heading x 0.5.
  static CVector aimInputFor(int controllerType, float cameraP, float cameraH);
  // One AI aim step: heading and pitch each close a quarter of their (wrapped) distance to
  // the target's; the pitch stays within the player's limits.
  static void approachAim(const CVector& toTarget, float& heading, float& pitch);
  // The aim stick as the aim reads it: square to circle, then each axis below 0.005 is 0.
  static void filterAimStick(float& pitch, float& heading);

  // ---- Jumps ----
  // Free to take off: not at an AI node, not jumping already, not in a locked transition,
  // a big hurt or a get-up, and item 0 not in hand.
  bool mayStartJump();
  bool processJumping(float dt);
  bool processJumpingTestUsingVel(float dt);
  void applyJumpAnimation();
  // The stage a navigation animation (of the eight-way numbering) jumps in.
  static int jumpStageFor(int navigation);
  // The body-space jump velocity (right, up, forward) of a stage.
  static CVector jumpVelocityFor(int stage);

  // ---- Hurts ----
  void applyHurtAnimation(SDamageInfo& damage);
  // The knock-down type's line for the HUD ("%d - " and its name) into text; returns the
  // next type, wrapping after the fourth.
  static int cycleKnockdownType(int type, char* text, int size);
  int getBigHurtAnimation(SDamageInfo& damage);
  // The side of a hit from its heading X in the pelvis frame, and whether the hurt heading
  // turns by pi.
  static int bigHurtSideFor(float heading, bool& bTurnsHeading);
  void processBigHurt(float dt);
  void applyWallImpactAni();
  // While the big hurt's "checkHitWall" range plays: the capsule swept along the frame's
  // root motion; a wall facing the motion turns the character along the wall's heading
  // and starts the wall impact. True when it did.
  bool checkHitWall();
  // The world heading a wall impact gives: the wall normal's heading in the body frame,
  // turned by pi when that normal points forward, plus the facing.
  static float wallImpactHeading(const CVector& bodyNormal, float facing);

  // ================================ The record ================================
  int32_t m_anKeyPart[eKeyPartCount];
  SAnimationVarDef* m_apAnimVar[eAnimVarCount] = {};
  float m_fHurtHeading = 0.0f;
  float m_fBigHurtSpeed = 1.0f;
  int32_t m_nJumpHangTimeRange = -1;
  int32_t m_nJumpLandingRange = -1;
  int16_t m_anMediumHurtAni[3];
  int16_t m_anAmbientAni[10];
  float m_fAimHeading = 0.0f;
  float m_fAimPitch = 0.0f;
  float m_fAimHeadingSpeed = 0.0f;
  float m_fAimPitchSpeed = 0.0f;
  float m_fTimedTurnLeft = 0.0f;
  float m_fTimedTurnRate = 0.0f;
  CVector m_vecJumpVelocity = CVector(0.0f, 0.0f, 0.0f);
  int32_t m_eJumpStage = eJumpUp;
  int32_t m_nCheckHitWallRange = -1;

 private:
  void setAnimVar(int variable, float value);
  bool isLocalHero() const;
};
