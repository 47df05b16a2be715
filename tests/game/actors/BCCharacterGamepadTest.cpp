// A combat character driven by controller 0: the controller table, the buttons and axes
// through the game's enable flags, the stick's dead zone and heading, the camera's
// auto-centring and d-pad, a non-finite frame, the direction classes and the angle steps.
#include "game/actors/BCCharacter.h"

#include "core/math/MathUtil.h"
#include "game/actors/Actor.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "game/flow/SMTables.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"
#include "tests/game/actors/GamepadFixture.h"
#include "tests/game/actors/TestActors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Axes and buttons of controller 0 behind the logical controls the character reads.
const int kPadAxisCharacterX = 0;
const int kPadAxisCharacterZ = 1;
const int kPadAxisCameraH = 2;
const int kPadAxisCameraP = 3;
const int kPadButtonViewLeft = 9;

class CPadFighter : public CBCCharacter {
 public:
  CPadFighter() {
    m_nCreateStatus = kStateEnabled;
    m_poSM = new SM_Character;
  }
  void vSendMotionEvent() override { ++m_nMotionEvents; }
  int m_nMotionEvents = 0;
};

class BCCharacterGamepadTest : public GamepadFixture {
 protected:
  void SetUp() override {
    GamepadFixture::SetUp();
    mapAxis(eControlCharacterX, kPadAxisCharacterX);
    mapAxis(eControlCharacterZ, kPadAxisCharacterZ);
    mapAxis(eControlCameraH, kPadAxisCameraH);
    mapAxis(eControlCameraP, kPadAxisCameraP);
    mapButton(eControlViewLeft, kPadButtonViewLeft);
  }
  void TearDown() override {
    dropFighters();
    GamepadFixture::TearDown();
  }
  // The fighters go without resetting the test's view.
  void dropFighters() {
    for (auto& f : m_fighters) f->m_poView = nullptr;
    m_fighters.clear();
  }
  // A fighter on player index 0 that drives itself from controller 0 and looks through
  // the test's view.
  CPadFighter* controlledFighter() {
    m_fighters.emplace_back(new CPadFighter);
    CPadFighter* f = m_fighters.back().get();
    f->m_nLocalPlayerIndex = 0;
    EXPECT_TRUE(f->bGamepadTakeControl());
    f->m_poView = &m_oView;
    f->m_fMoveSpeed = 10.0f;
    f->poGetSM()->s(S_RUN);
    return f;
  }
  void stick(float x, float z) {
    gController[0].m_fAxes[kPadAxisCharacterX] = x;
    gController[0].m_fAxes[kPadAxisCharacterZ] = z;
  }

  CGameView m_oView;
  std::vector<std::unique_ptr<CPadFighter>> m_fighters;
};

TEST_F(BCCharacterGamepadTest, OnlyIndicesZeroToThreeTakeATableEntry) {
  m_fighters.emplace_back(new CPadFighter);
  CPadFighter* fifth = m_fighters.back().get();
  fifth->m_nLocalPlayerIndex = 4;
  EXPECT_FALSE(fifth->bGamepadTakeControl());
  fifth->vGamepadUpdate(0.1f);
  EXPECT_FALSE(fifth->bGamepadControlled());

  // Cycling hands a free entry to an alive character, and not to a dead one.
  m_fighters.emplace_back(new CPadFighter);
  CPadFighter* dead = m_fighters.back().get();
  dead->m_nLocalPlayerIndex = 1;
  dead->m_fHealth = 0.0f;
  dead->vGamepadUpdateCharacterCycling();
  EXPECT_FALSE(dead->bGamepadControlled());
  dead->m_fHealth = 10.0f;
  dead->vGamepadUpdateCharacterCycling();
  EXPECT_TRUE(dead->bGamepadControlled());
  EXPECT_EQ(CBCCharacter::s_aoGamepadCharacter[1].poCharacter, dead);
  m_fighters.pop_back();
  EXPECT_EQ(CBCCharacter::s_aoGamepadCharacter[1].poCharacter, nullptr) << "destruction frees the entry";
}

TEST_F(BCCharacterGamepadTest, AxesAndButtonsReadZeroWithoutInputOrWithTheControlDisabled) {
  CPadFighter* f = controlledFighter();
  gController[0].m_fAxes[kPadAxisCameraH] = 0.6f;
  gController[0].m_nButtons[kPadButtonViewLeft] = 1;
  EXPECT_FLOAT_EQ(f->getAxisValue(eControlCameraH), 0.6f);
  EXPECT_TRUE(f->bGamepadIsPressed(eControlViewLeft));
  EXPECT_TRUE(f->bGamepadJustPressed(eControlViewLeft));

  gGame.m_abLogicalControlEnabled[eControlCameraH] = false;
  gGame.m_abLogicalControlEnabled[eControlViewLeft] = false;
  EXPECT_EQ(f->getAxisValue(eControlCameraH), 0.0f);
  EXPECT_FALSE(f->bGamepadIsPressed(eControlViewLeft));
  EXPECT_EQ(f->getAxisValue(-1), 0.0f);
  EXPECT_EQ(f->getAxisValue(CGame::kLogicalControlCount), 0.0f);

  gGame.m_abLogicalControlEnabled[eControlCameraH] = true;
  gGame.m_bAllowHeroControls = false;
  EXPECT_EQ(f->poGetControlInstance(), nullptr);
  EXPECT_EQ(f->poGetPhysicalController(), nullptr);
  EXPECT_EQ(f->getAxisValue(eControlCameraH), 0.0f);
}

TEST_F(BCCharacterGamepadTest, PhysicalButtonsOutsideTheBankAreRefused) {
  CPadFighter* f = controlledFighter();
  for (int button : {0, 47}) gController[0].m_nButtons[button] = 1;
  gController[0].m_nButtons[5] = 1;
  gController[0].m_nPrevButtons[5] = 1;
  const struct {
    int nButton;
    bool bPressed;
  } cases[] = {{-1, false}, {0, true}, {5, false}, {47, true}, {48, false}, {1 << 30, false}};
  for (const auto& c : cases) EXPECT_EQ(f->bGamepadJustPressed_Physical(c.nButton), c.bPressed) << c.nButton;
  // The logical enable flags do not apply to physical buttons.
  for (bool& enabled : gGame.m_abLogicalControlEnabled) enabled = false;
  EXPECT_TRUE(f->bGamepadJustPressed_Physical(0));
  gGame.m_aoControlInstance[0].m_nController = -1;
  EXPECT_FALSE(f->bGamepadJustPressed_Physical(0)) << "no physical controller";
}

TEST_F(BCCharacterGamepadTest, TheStickTurnsTheDesiredHeadingRelativeToTheCameraPastTheDeadZone) {
  const float kCamera = 0.5f;
  const struct {
    const char* szName;
    float x, z;  // the stick's axes (z positive down)
    bool bOnTightrope;
    float fDesired, fStickHeading, fMagnitude;
  } cases[] = {
      {"forward", 0.0f, -1.0f, false, kCamera, kCamera, 1.0f},
      {"right", 1.0f, 0.0f, false, kCamera + 0.5f * kPi, kCamera + 0.5f * kPi, 1.0f},
      {"back", 0.0f, 0.8f, false, wrapPi(kCamera + kPi), wrapPi(kCamera + kPi), 0.8f},
      {"exactly the dead zone", 0.0f, -0.25f, false, -2.0f, -3.0f, 0.0f},
      {"on a tightrope", -1.0f, 0.0f, true, -2.0f, kCamera - 0.5f * kPi, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    CPadFighter* f = controlledFighter();
    m_oView.m_oAngles = CEulerAngles(0.0f, kCamera, 0.0f);
    f->m_fDesiredHeading = -2.0f;
    f->m_fStickHeading = -3.0f;
    f->m_bOnTightrope = c.bOnTightrope;
    stick(c.x, c.z);
    f->vGamepadUpdate(1.0f / 30.0f);
    EXPECT_NEAR(f->m_fStickMagnitude, c.fMagnitude, 1e-5f);
    EXPECT_NEAR(f->m_fStickHeading, c.fStickHeading, 1e-5f);
    EXPECT_NEAR(wrapPi(f->m_fDesiredHeading - c.fDesired), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(f->m_fCameraHeading, kCamera);
    // The move follows the character's forward at the stick's share of the speed.
    EXPECT_NEAR(f->m_vecExtraVelocity.length(), c.fMagnitude * f->m_fMoveSpeed, 1e-4f);
    EXPECT_EQ(f->m_nMotionEvents, 1) << "the joystick state changed from 0 to 1";
    dropFighters();
  }
}

TEST_F(BCCharacterGamepadTest, ANonFiniteFrameIsLeftOutAndANonFiniteStickIsIgnored) {
  CPadFighter* f = controlledFighter();
  // A stick that reads NaN counts as no stick: the heading stays and the frame goes on.
  stick(kNaN, 1.0f);
  f->m_fDesiredHeading = 0.3f;
  f->vGamepadUpdate(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(f->m_fDesiredHeading, 0.3f);
  EXPECT_EQ(f->m_fStickMagnitude, 0.0f);
  EXPECT_EQ(f->m_nMotionEvents, 1);

  // A camera heading of NaN makes the stick frame non-finite: nothing of the input lands.
  f->m_nPrevJoystickState = 0;
  f->m_bGamepadControlLost = true;
  f->m_vecExtraVelocity = kZeroVector;
  stick(0.0f, -1.0f);
  m_oView.m_oAngles = CEulerAngles(0.0f, kNaN, 0.0f);
  const float heading = f->getOrientation().heading;
  f->vGamepadUpdate(1.0f / 30.0f);
  EXPECT_EQ(f->m_vecExtraVelocity.lengthSq(), 0.0f);
  EXPECT_EQ(f->m_nMotionEvents, 1) << "no joystick event";
  EXPECT_TRUE(f->m_bGamepadControlLost);
  EXPECT_FLOAT_EQ(f->getOrientation().heading, heading);
}

// An auto-centre request holds while it is younger than the delay, once the player has
// left the view alone that long: the camera's heading request then turns toward it at the
// auto-centre speed. An old request holds nothing, and the stick keeps the camera.
TEST_F(BCCharacterGamepadTest, AYoungAutoCentreRequestTurnsTheCameraOnceTheViewHasRested) {
  CPadFighter* f = controlledFighter();
  const float dt = 0.1f;
  f->m_fCameraHeading = 0.7f;
  f->m_fCameraTargetHeading = 0.0f;
  f->m_fAutoCenterHeading = 1.0f;
  // The player turned the view lately: the target follows the camera.
  f->m_fViewInputTime = 1.0f;
  f->m_fAutoCenterTimer = 0.0f;
  f->interpretAxes(dt);
  EXPECT_FLOAT_EQ(f->m_fCameraTargetHeading, 0.7f);

  // Rested past the delay: the target steps toward the auto-centre heading at its speed,
  // and the camera's heading request goes with it.
  f->m_fViewInputTime = 6.0f;
  f->m_fCameraTargetHeading = 0.0f;
  f->m_fAutoCenterTimer = 1.0f;
  f->interpretAxes(dt);
  const float step = CBCCharacter::sGVar_fAutoCenterSpeed * (kPi / 180.0f) * dt;
  EXPECT_NEAR(f->m_fCameraTargetHeading, std::fmin(step, 1.0f), 1e-5f);
  EXPECT_FLOAT_EQ(f->m_vecAimOffsets.y, f->m_fCameraTargetHeading);

  // A request older than the delay holds nothing: the heading request stays the player's.
  f->m_fAutoCenterTimer = 10.0f;
  f->m_vecAimOffsets.y = 2.0f;
  f->interpretAxes(dt);
  EXPECT_FLOAT_EQ(f->m_fCameraTargetHeading, 0.7f);
  EXPECT_FLOAT_EQ(f->m_vecAimOffsets.y, 2.0f);

  // The d-pad turns the view and restarts the wait.
  f->m_fAutoCenterTimer = 1.0f;
  gController[0].m_nButtons[kPadButtonViewLeft] = 1;
  f->interpretAxes(dt);
  EXPECT_EQ(f->m_fViewInputTime, 0.0f);
  EXPECT_FLOAT_EQ(f->m_vecMoveInput.y, -CBCCharacter::sGVar_fDPADFollowCamSpeed);
  EXPECT_FLOAT_EQ(f->m_fCameraTargetHeading, 0.7f);
}

TEST_F(BCCharacterGamepadTest, AfterADPadPressTheAutoCentreComesBackOnceTheDelayHasPassed) {
  CPadFighter* f = controlledFighter();
  f->m_fCameraHeading = 0.7f;
  f->m_fAutoCenterHeading = 1.0f;
  f->m_fAutoCenterTimer = 10.0f;
  gController[0].m_nButtons[kPadButtonViewLeft] = 1;
  f->interpretAxes(gGame.m_fDt);
  EXPECT_EQ(f->m_fViewInputTime, 0.0f);
  gController[0].m_nButtons[kPadButtonViewLeft] = 0;
  const int frames = static_cast<int>(CBCCharacter::sGVar_fAutoCenterDelay / gGame.m_fDt);
  // Half way through the wait the hero asks for a heading.
  for (int i = 0; i < frames / 2; ++i) f->interpretAxes(gGame.m_fDt);
  f->m_fAutoCenterTimer = 0.0f;
  // Just short of the delay the target still follows the camera...
  for (int i = frames / 2; i < frames - 2; ++i) f->interpretAxes(gGame.m_fDt);
  EXPECT_NEAR(f->m_fViewInputTime, (frames - 2) * gGame.m_fDt, 1e-3f);
  EXPECT_FLOAT_EQ(f->m_fCameraTargetHeading, 0.7f);
  // ...and past it the auto-centre turns it toward the request.
  for (int i = 0; i < 4; ++i) f->interpretAxes(gGame.m_fDt);
  EXPECT_GT(f->m_fCameraTargetHeading, 0.7f);
  EXPECT_FLOAT_EQ(f->m_vecAimOffsets.y, f->m_fCameraTargetHeading);
}

// With enemies waiting in the hero's queue only a stick held well to the side steers the
// camera; without them a lighter push does. In walk and run states steering turns the
// camera's heading request.
TEST_F(BCCharacterGamepadTest, EnemiesInTheHerosQueueNarrowWhenTheStickSteersTheCamera) {
  struct SCase {
    float x, z;
    bool bAlone, bWithEnemies;
  };
  const SCase cases[] = {{0.3f, 0.0f, true, false},  {0.6f, 0.4f, true, true},   {-0.6f, 0.5f, true, true},
                         {0.6f, 0.6f, true, false},  {0.0f, 0.3f, true, false},  {0.0f, -0.2f, true, false},
                         {0.2f, 0.1f, false, false}, {0.5f, 0.0f, true, false}};
  for (const SCase& c : cases) {
    EXPECT_EQ(CBCCharacter::bStickSteersCamera(c.x, c.z, false), c.bAlone) << c.x << " " << c.z;
    EXPECT_EQ(CBCCharacter::bStickSteersCamera(c.x, c.z, true), c.bWithEnemies) << c.x << " " << c.z;
  }
  CPadFighter* f = controlledFighter();
  f->m_poSM->m_eCurrentState = S_WALK;
  f->m_vecAimOffsets.y = 0.0f;
  stick(0.3f, 0.0f);
  f->interpretAxes(0.1f);
  EXPECT_NEAR(f->m_vecAimOffsets.y, kPi * CBCCharacter::sGVar_fFollowCamSpeed * 0.3f * gGame.m_fDt, 1e-5f)
      << "the stick turns the heading request";
}

TEST_F(BCCharacterGamepadTest, InterpretAxesTakesTheStickAndLeavesNothingWithoutAnInstance) {
  CPadFighter* f = controlledFighter();
  stick(0.4f, -0.6f);
  f->interpretAxes(0.1f);
  EXPECT_FLOAT_EQ(f->m_vecMoveRequest.x, 0.4f);
  EXPECT_FLOAT_EQ(f->m_vecMoveRequest.z, 0.6f);
  EXPECT_EQ(f->m_fPointerRamp, 1.0f);
  gGame.m_bAllowHeroControls = false;
  f->interpretAxes(0.1f);
  EXPECT_EQ(f->m_vecMoveRequest.lengthSq(), 0.0f);
}

TEST_F(BCCharacterGamepadTest, DirectionClassesOfAPoint) {
  m_fighters.emplace_back(new CPadFighter);
  CPadFighter* f = m_fighters.back().get();
  const CVector at(10.0f, 0.0f, 10.0f);
  const CEulerAngles facing(0.0f, 0.0f, 0.0f);  // forward +Z, right +X
  f->setPosEulerAngles(&at, &facing);
  const struct {
    CVector offset;
    CBCCharacter::EHeading eHeading, eUpDown;
  } cases[] = {
      {CVector(0, 0, 0), CBCCharacter::eHeading_Front, CBCCharacter::eHeading_Up},
      {CVector(1, 0, 1), CBCCharacter::eHeading_Front, CBCCharacter::eHeading_Right},
      {CVector(-1, 0, 1), CBCCharacter::eHeading_Front, CBCCharacter::eHeading_Left},
      {CVector(0, 0, -3), CBCCharacter::eHeading_Back, CBCCharacter::eHeading_Up},
      {CVector(2, 0, 1), CBCCharacter::eHeading_Right, CBCCharacter::eHeading_Right},
      {CVector(-2, 5, 1), CBCCharacter::eHeading_Left, CBCCharacter::eHeading_Up},
      {CVector(0, -4, 1), CBCCharacter::eHeading_Front, CBCCharacter::eHeading_Down},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f->eGetHeading(at + c.offset), c.eHeading) << c.offset.x << "," << c.offset.y << "," << c.offset.z;
    EXPECT_EQ(f->eGetHeadingUpDown(at + c.offset), c.eUpDown) << c.offset.x << "," << c.offset.y << "," << c.offset.z;
  }
}

TEST_F(BCCharacterGamepadTest, AngleSteps) {
  const struct {
    const char* szName;
    float fResult, fExpected;
  } cases[] = {
      {"toward by the step", fGoTowardsAngle(0.0f, 1.0f, 0.25f), 0.25f},
      {"a negative step counts by its size", fGoTowardsAngle(0.0f, 1.0f, -0.25f), 0.25f},
      {"stops on the target", fGoTowardsAngle(0.9f, 1.0f, 0.25f), 1.0f},
      {"the shorter way across pi", fGoTowardsAngle(3.0f, -3.0f, 0.1f), 3.1f},
      {"a step of pi or more jumps", fGoTowardsAngle(0.0f, 2.0f, kPi), 2.0f},
      {"lerp the shorter way", fLerpAngle(3.0f, -3.0f, 0.5f), 3.0f + 0.5f * wrapPi(-6.0f)},
      {"lerp clamps t", fLerp(1.0f, 3.0f, 2.0f), 3.0f},
      {"lerp clamps t below", fLerp(1.0f, 3.0f, -1.0f), 1.0f},
      {"go towards stops", fGoTowards(1.0f, 1.5f, 2.0f), 1.5f},
      {"go towards down", fGoTowards(1.0f, -1.0f, 0.5f), 0.5f},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.fResult, c.fExpected, 1e-5f) << c.szName;
}

TEST_F(BCCharacterGamepadTest, OnALinePathOnlyNearItsAttachPoint) {
  m_fighters.emplace_back(new CPadFighter);
  CPadFighter* f = m_fighters.back().get();
  const CVector at(0.0f, 10.0f, 0.0f);
  const CEulerAngles facing(0.0f, 0.0f, 0.0f);
  f->setPosEulerAngles(&at, &facing);
  EXPECT_FALSE(f->isOnLinePath());
  f->m_poLinePath = reinterpret_cast<CLinePath*>(f);  // only its presence is read
  const struct {
    CVector attach;
    bool bOn;
  } cases[] = {{CVector(0, 11.4f, 0), true}, {CVector(0, 11.5f, 0), false}, {CVector(0, 8.6f, 3.9f), true},
               {CVector(0, 10, 4), false}};
  for (const auto& c : cases) {
    f->m_vecLinePathAttach = c.attach;
    EXPECT_EQ(f->isOnLinePath(), c.bOn) << c.attach.y << " " << c.attach.z;
  }
  f->m_poLinePath = nullptr;
}

// A leap steers for its mark; within four feet of it the body stops turning, whatever
// heading the leap's animation gave it, and the move still heads straight for the mark at
// the leap's speed (turned by that heading, a sideways leap's last frames carried the hero
// off at a right angle and it came down short of its mark).
TEST_F(BCCharacterGamepadTest, ALeapCloseToItsMarkHeadsForItWithoutTurning) {
  const float kHalfPi = 0.5f * kPi;
  const struct {
    const char* szName;
    CVector mark;
    float fLeapHeading;
    bool bTurns;
  } cases[] = {
      {"close ahead, a sideways leap", CVector(0, 0, 3), kHalfPi, false},
      {"close to his side, a leap that way", CVector(-3, 0, 0.5f), -kHalfPi, false},
      {"close behind, a leap back", CVector(1, 0, -2), kPi, false},
      {"a straight leap close by", CVector(2, 1, 2), 0.0f, false},
      {"far to his side: he turns to it", CVector(6, 0, 1), kHalfPi, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    CPadFighter* f = controlledFighter();
    const CVector at(0.0f, 0.0f, 0.0f);
    const CEulerAngles facing(0.0f, 0.0f, 0.0f);
    f->setPosEulerAngles(&at, &facing);
    CActor mark;
    mark.setPosEulerAngles(&c.mark, &facing);
    f->m_poActionTarget = &mark;
    f->m_fAnimHeadingOffset = c.fLeapHeading;
    f->vGamepadUpdate(1.0f / 30.0f);
    CVector toMark = c.mark;
    toMark.y = 0.0f;
    toMark.normalize();
    const CVector move = f->m_vecExtraVelocity;
    EXPECT_NEAR(move.length(), f->m_fMoveSpeed, 1e-3f);
    EXPECT_NEAR(move.x, toMark.x * f->m_fMoveSpeed, 1e-3f);
    EXPECT_NEAR(move.z, toMark.z * f->m_fMoveSpeed, 1e-3f);
    // The heading he is steered to: his own facing while he does not turn.
    EXPECT_EQ(std::fabs(wrapPi(f->m_fDesiredHeading)) > 1e-4f, c.bTurns) << f->m_fDesiredHeading;
    f->m_poActionTarget = nullptr;
    dropFighters();
  }
}

}  // namespace
