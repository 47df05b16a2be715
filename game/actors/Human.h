// The human character layer: named bones, an animation set of stand, move, turn, jump and
// get-up animations found by name, a filtered walk/run and strafe blend for the navigation
// animations, a three-stage gun poise, a small inventory and a dispatcher that hands each
// frame's control to the player, the AI, a followed path or animation syncing.
//
// The class is abstract (no factory): it exists only under the main character. Neither is
// registered in the game's class registry, so no level names one.
#pragma once

#include "core/math/Vector.h"
#include "game/actors/Character.h"

#include <cstdint>

class CHuman : public CCharacter {
 public:
  static CEntityClassType& registryEntry();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  static const int kBoneCount = 15;
  enum EBone {
    eBonePelvis = 0,
    eBoneSpine1,
    eBoneSpine2,
    eBoneSpine3,
    eBoneNeck,
    eBoneHead,
    eBoneLeftUpperArm,
    eBoneRightUpperArm,
    eBoneRightFoot,
    eBoneRightToe,
    eBoneLeftFoot,
    eBoneLeftToe,
    eBoneLeftHandTag,
    eBoneRightHandTag
  };

  // The navigation animations (the numbering of animationForControls); 4, 6, 8 and 10 are
  // also the strafe quadrants.
  enum ENavigationAnimation {
    eNavStand = 0,
    eNavTurnLeft = 1,
    eNavTurnRight = 2,
    eNavForward = 3,
    eNavForwardRight = 4,
    eNavRight = 5,
    eNavBackRight = 6,
    eNavBack = 7,
    eNavBackLeft = 8,
    eNavLeft = 9,
    eNavForwardLeft = 10
  };

  // The animation set: 26 animation indices, -1 for none.
  struct CAnimSet {
    enum {
      eStand = 0,
      eMoveForward = 1,  // then back, right, left
      eJumpStart = 5,    // five jump directions: up, forward, back, right, left
      eJumpLand = 10,
      eTurnRight = 15,
      eTurnLeft = 16,
      eHandToItem = 17,
      eGetUpFront = 18,
      eLyingFront = 19,
      eGetUpBack = 20,
      eLyingBack = 21,
      eGetUpLeft = 22,
      eLyingLeft = 23,
      eGetUpLeft2 = 24,
      eLyingLeft2 = 25,
      eCount = 26
    };
    CAnimSet() { reset(); }
    void reset() {
      for (int16_t& animation : anAnimation) animation = -1;
    }
    int16_t anAnimation[eCount];
  };

  static const int kInventorySlots = 8;
  struct SInventorySlot {
    int32_t nState = 0;  // 2: equipped
    CVector vecPoint = CVector(0.0f, 0.0f, 0.0f);
    int32_t nValue = -1;
    bool bFlag = false;
  };

  static const int kGunPoiseLowered = 0;
  static const int kGunPoiseEasing = 1;
  static const int kGunPoiseAimed = 2;
  static const int kHumanQueryGroundType = 16;  // "fl"

  CHuman();
  // Forgets the AI controller; the derived class owns it.
  ~CHuman() override;

  // ---- Overrides ----
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override { CCharacter::createNetworkEntity(mode, owner); }
  // The character's set-up, then the parts, bones and the "Upper Body" and "Reaction"
  // channels. False with the derived class's error when its parts or bones are missing.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  void processAutonomy(float dt) override;
  void beginCinematControl() override;
  void endCinematControl() override;
  // Results against a human carry the ground type "fl"; the query's own type is cleared after.
  bool collideWithMe(CCollisionInfo& info) override;
  // A dead character goes straight into its soft body.
  void startProcessing() override;
  // Damage this character fired itself is ignored.
  bool getHurt(SDamageInfo& damage) override;
  void spawn(const CVector& position, const CEulerAngles& angles) override;
  // The character's post-pose step, the look-at, then (with ikFeetToGround) the feet
  // placed on the ground.
  void processPresentationPostPose(float dt) override;
  // Foot placement: its weight grows while the stand animation plays and fades otherwise;
  // the planted foot (the last footstep's) sets how far the body drops, and the other leg
  // bends to its own ground. Nothing without the leg bones or with either foot's ground
  // out of reach.
  void placeFeetOnGround(float dt);
  // The ground's height under the point: a ray from 4 feet above it to 6 below against
  // the level, the character left out; false when it meets nothing.
  bool footGroundHeight(const CVector& foot, float* height);
  // Nothing in the game turns these on: the feet placement and the strafe filter's
  // displacement display are there for debugging.
  static bool ikFeetToGround;
  static bool sGVarDebugDisplacement;
  bool needsSoftBody() override { return true; }
  bool shouldUpdateSimFromLastFrame() override;
  void getCapsule(CVector* a, CVector* b, float* radius) override;
  bool shouldTurnoffCollision() override { return false; }
  // A disabled sphere of radius 3 on the body, which a big hurt turns on.
  void createBallGeom() override;
  void assignMotions() override;
  int getAni(int index) override;
  // The variant's cloth fidelity; 0 without a variant.
  int getClothFidelity() override;
  void findAniRanges() override;
  void startSoftBodySim(const CVector* impulse, const CVector* point, int bone) override;
  int getGetupFromSoftbodyAni(float& blend) override;
  float getSpeedForAdvanceAnimation() override { return m_fAnimSpeedScale * m_fAdvanceSpeedScale; }
  void processAnimationSignal(const SAnimationEvent* event) override;
  int getPosture() override;
  void dieNow() override;
  CVector getEyeWPos() override;
  const char* getTagNameForAiming(int item) override { return "R_hand"; }
  // The frame time in: the strafe quadrant, then the walk/run blend. The blend is returned.
  float filterWalkRunPct(float dt) override;
  bool processCurrentAction(float dt) override;
  void updateTimers(float dt) override;

  // ---- Added operations, in slot order ----
  virtual bool findParts(String& error) { return false; }
  virtual bool findBones(char* message) { return false; }
  virtual void processGetUp();
  virtual bool isAttackingMe(const CCharacter* attacker) { return false; }
  virtual void handleMyAttack(SDamageInfo& damage) {}
  virtual int identifierForPart(int part) { return 0; }
  virtual void processPlayerControls(float dt, bool bFree) {}
  virtual void processAIControls(float dt) {}
  virtual void processAIAim(float dt) {}
  // Empties the inventory.
  virtual bool initInventory(String& error, CStrList& warnings);
  virtual int getNavAnimation();
  // With no move request and a heading change above 5 degrees: 1 (left) for a negative
  // change, 2 (right) for a positive one; else -1.
  virtual int shouldFireTurnAni();
  virtual int getCarryItemType() { return 0; }
  virtual int getStanceType() { return 0; }

  // ---- Inventory ----
  bool isEquipped(int item) const { return item >= 0 && item < kInventorySlots && m_aInventory[item].nState == 2; }
  bool isAnythingEquipped() const;
  // The first equipped slot, else the default item when set, else 0.
  int getEquippedItem() const;

  // ---- Gun poise ----
  void setGunPoiseStage(int stage, float seconds);
  void processGunPoiseStage(float dt);

  // ---- Control and navigation ----
  void processControls(float dt);
  // The AI's frame: look-at on, the AI's timers, then its steps unless the character is
  // busy, when only its aim moves.
  void processAIDriven(float dt);
  void processLookAt();
  bool isPlayingStandAni() const;
  float getMaxAllowedWalkRunBlendPct() const;
  // The boundaries b0..b3 of the strafe quadrants around the current one.
  void getStrafeBoundaries(int quadrant, float* boundaries) const;
  // The lagged request follows the raw one; the strafe quadrant follows its heading with
  // hysteresis.
  void filterStrafeHistory(float dt);
  // With sGVarDebugDisplacement: the raw and lagged requests and their headings (degrees)
  // as screen text, and the two requests drawn from the character.
  void drawDisplacementDebug(float requestedHeading, float filteredHeading);
  float interpretHeadingForAniBlend(float heading) const { return interpretHeadingForAniBlend(heading, m_bHumanModel); }
  void applyNavAnimation();
  // The parts the variant defines get their parents, bleed and effect types; parts past
  // the character's 200 records are left out.
  void setupPartInfo();
  using CCharacter::setupPartInfo;

  // ---- Animation tables (built by the derived class's set-up) ----
  void setupLightHurtAnimationTable();
  void setupBigHurtAnimationTable();
  void setupNavAnimationTable();
  void setupStandAnimationTable();

  // ---- Pure helpers ----
  static float Sign(float x) { return x < 0.0f ? -1.0f : 1.0f; }
  // A stick deflection on the unit square becomes one on the unit disc.
  static void projectSquareToCircle(float& x, float& y);
  // Lifts the foot by the height in body space (nothing below 0.01 feet): the thigh and
  // the calf, their lengths kept, turn so that the foot reaches the raised point, the knee
  // bending away from the thigh's Y axis; the foot keeps its orientation.
  static void rotateThighToMoveFootUp(CHuman& human, int thigh, int calf, int foot, float height);
  // The heading of a request (x right, z forward): atan2(x, z), exact on the axes.
  static float headingOfRequest(float x, float z);
  // The blend value 0..1 of the navigation blend for a heading relative to the facing.
  static float interpretHeadingForAniBlend(float heading, bool bHumanModel);
  // The boundaries for the quadrant: b0, b1, b2, b3.
  static void strafeBoundaries(int quadrant, bool bHumanModel, float* boundaries);
  // The quadrant (4, 6, 8 or 10) of the heading between the boundaries.
  static int strafeQuadrantFor(float heading, const float* boundaries);
  // True for "main_character.dfm" or "stranger.dfm", any case.
  static bool isHumanModelName(const char* modelName);

  // ================================ The record ================================
  int32_t m_anBone[kBoneCount];
  bool m_bBlockGetUp = false;
  CAnimSet m_oAnimSet;
  CAnimSet m_oPrevAnimSet;
  int32_t m_eStrafeNav = eNavForwardRight;
  int32_t m_ePrevStrafeNav = eNavForwardRight;
  int32_t m_nGunPoiseStage = kGunPoiseLowered;
  float m_fGunPoiseTimer = 0.0f;
  float m_fGunPoiseWeight = 0.0f;
  float m_fWalkRunPct = 0.0f;
  float m_fMoveHeading = 0.0f;
  bool m_bTrotMode = false;
  float m_fAdvanceSpeedScale = 1.0f;
  SInventorySlot m_aInventory[kInventorySlots];
  int32_t m_eDefaultItem = -1;
  CAiControllerBase* m_poHumanAiController = nullptr;
  int16_t m_anLightHurtAni[3];
  int16_t m_anBigHurtAni[4];
  int16_t m_anNavAni[8];
  int16_t m_anStandAni[1];
  int32_t m_nSlamGunToHandRange = -1;
  int32_t m_nWaitingToGetUpRange = -1;
  bool m_bLeftFootDown = false;
  float m_fFootIkWeight = 0.0f;
  int32_t m_nReactionChannel = -1;
  bool m_bHumanModel = false;

 protected:
  // The index of the named animation in the skeleton; -1 without it.
  int16_t findAnimation(const char* name) const;
  // The frame's root motion and turn, taken from the model.
  CVector& frameMoveDisp() { return m_modelInstance.m_canceledMovement; }
  CQuat& frameAnimRotation() { return m_modelInstance.m_canceledRotation; }
  // The last player of the lying direction: 0 front, 1 back, 2 and 3 the sides.
  virtual int getGetupFromSoftbodyDirection();
  int currentAnimation() const { return m_modelInstance.nAnimation_GetAnimationIndexCurrent(0); }
  bool isMoveAnimation(int animation) const;
};

// Trot mode caps the walk/run blend only while this is set.
extern bool gCharacterAllowTrot;
