// Script control of a character: the control override's codes in their order, following a
// camera path to its end with the walk animation's displacement, the tolerance clamp and
// the cases that do not follow, go-to-point commands for the AI controller, the navigation
// animation table, the dead state, and the variant-name property.
#include "actors/CameraPathActor.h"
#include "core/Address32.h"
#include "core/math/MathUtil.h"
#include "core/math/Quat.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/ai/AiControllerBase.h"
#include "io/MemoryStream.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/actors/CharacterSightFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Arrivals reported by the native callback, which gets no pointer to the fixture and so writes to
// a file-level list. SetUp empties it for each test.
std::vector<std::string> s_vecReachedDest;

// Stands for the script function told of the arrival: block character, destination name.
void scriptWalkTestReachedDest(void* block) {
  // The argument block is two 32-bit words, the character's address and the string for the
  // destination's name. This must agree with the 8 bytes given when the function is registered.
  uint32_t words[2];
  std::memcpy(words, block, sizeof words);
  // The text may be null, and a std::string must not be built from a null pointer.
  const char* name = OstrelVirtualMachine::getStringText(words[1]);
  s_vecReachedDest.push_back(std::string(static_cast<CActorBase*>(address32ToPointer(words[0]))->getName()) + " at " +
                             (name ? name : "(no name)"));
}

// An AI controller that may be in the goal that hands a player to the AI.
class CGoalAiController : public CAiControllerBase {
 public:
  explicit CGoalAiController(CCharacter* owner) : CAiControllerBase(owner) {}
  // True for a single goal type, the one in m_nGoal; a test changes that field to put the
  // controller into the goal.
  bool isInGoal(int goalType) const override { return goalType == m_nGoal; }
  int m_nGoal = -1;
};

class CharacterScriptWalk : public CCharacterSightFixture {
 protected:
  // The base fixture comes first, then the script machine, then the classes with each parent
  // before its children.
  void SetUp() override {
    CCharacterSightFixture::SetUp();
    OstrelVirtualMachine::init();
    CActorBase::initClass(gActorClassRegistry);
    CActor::initClass(gActorClassRegistry);
    CSplinePath::initClass(gActorClassRegistry);
    CCameraPathActor::initClass(gActorClassRegistry);
    s_vecReachedDest.clear();
  }
  void TearDown() override {
    // The tests' controllers are locals that are already destroyed here. The characters must let
    // go of them before the base fixture tears down, which also empties m_characters.
    for (CCharacter* c : m_characters) c->setAiController(nullptr);
    CCharacterSightFixture::TearDown();
    OstrelVirtualMachine::kill();
  }
  // A straight camera path from a to b in the seconds given.
  CCameraPathActor* path(const char* name, const CVector& a, const CVector& b, float seconds) {
    CCameraPathActor* p = new CCameraPathActor;
    p->setName(name);
    p->setKeyCount(2);
    p->getKey(0)->position = a;
    p->getKey(1)->position = b;
    for (int i = 0; i < 2; ++i) {
      // Line tangents keep the path straight between its two keys, so the distances in the tests
      // can be worked out from the end points alone.
      p->getKey(i)->tangentMode = CSplinePath::eTangentsMode_Line;
      p->getKey(i)->duration = seconds;
    }
    m_poGame->addActorToList(p);
    p->setupUngracefully();
    return p;
  }
  static SScriptWalkInfo walkTo(CActor* destination, float tolerance = 1.0f) {
    SScriptWalkInfo info;
    // The destination travels as a 32-bit address, and 0 means none, which is how a test asks for
    // following to stop.
    info.destActor = destination ? pointerToAddress32(destination) : 0u;
    info.atDestTol = tolerance;
    return info;
  }
  // One frame of following with the walk animation moving the character at that speed.
  static void followFrame(CCharacter* c, float speed, float dt) {
    // The walk animation's movement for this frame, along the body's forward axis: 8 feet a second
    // at 1/30 s gives about 0.267 feet.
    c->m_modelInstance.m_canceledMovement = CVector(0, 0, speed * dt);
    c->m_fTurnAllowance = 0.3f;
    // Cleared so that a path-walking flag seen after the frame was set by this frame.
    c->m_nMoveState = 0;
    // The control code is settled before the path is followed. A failed assertion leaves only this
    // helper, so a calling loop needs its own limit.
    ASSERT_EQ(c->processControlOverride(dt), CCharacter::eControlFollowPath);
    ASSERT_TRUE(c->processFollowSpline(dt));
    // Following only fills in a displacement and a heading change. The helper applies both,
    // standing in for the movement step, or the character would never advance along the path.
    const CVector at = c->getWorldPosition() + c->m_vecWorldDisp;
    const CEulerAngles angles(0.0f, c->getOrientation().heading + c->m_fDeltaHeading, 0.0f);
    c->setPosEulerAngles(&at, &angles);
  }
};

// The conditions are stacked from the weakest to the strongest, and most stay set while the next
// is added, so each new code also proves that it outranks those before it.
TEST_F(CharacterScriptWalk, TheControlOverrideCodesInTheirOrder) {
  CCharacter* c = make("Driven", CVector(20, 0, 10));
  CCharacter* other = make("Other", CVector(30, 0, 10));
  EXPECT_EQ(c->processControlOverride(0.1f), CCharacter::eControlAI) << "nobody's player";
  c->setLocalPlayerIndex(0);
  EXPECT_EQ(c->processControlOverride(0.1f), CCharacter::eControlPlayer);
  CGoalAiController ai(c);
  c->setAiController(&ai);
  // Goal 2 hands a player to the AI, so the code changes although the local player index is still
  // set.
  ai.m_nGoal = 2;
  EXPECT_EQ(c->processControlOverride(0.1f), CCharacter::eControlAI) << "a player the AI has taken over";
  c->m_poSyncMaster = other;
  EXPECT_EQ(c->processControlOverride(0.1f), CCharacter::eControlAnimSync);
  CCameraPathActor* route = path("Route", CVector(20, 0, 10), CVector(20, 0, 40), 3.0f);
  SScriptWalkInfo info = walkTo(route);
  ASSERT_TRUE(c->setFollowSplineInfo(info, true));
  EXPECT_EQ(c->processControlOverride(0.1f), CCharacter::eControlFollowPath);
  // Fills the first queue slot directly. The path is still being followed, so the new code shows
  // that a queued walk goes before it.
  c->m_aWalkQueue[0].destActor = pointerToAddress32(other);
  c->m_nMoveState = 0;
  EXPECT_EQ(c->processControlOverride(0.1f), CCharacter::eControlScriptedAction);
  EXPECT_EQ(c->m_nMoveState & CCharacter::kMoveAlongPath, CCharacter::kMoveAlongPath) << "walking a path, not busy";
  // Cleared so that the check below shows whether the dead state sets the path-walking flag; the
  // queued walk and the path are both still there.
  c->m_nMoveState = 0;
  c->setDeadState(CCharacter::kDeadStateDead);
  EXPECT_EQ(c->processControlOverride(0.1f), CCharacter::eControlScriptedAction);
  EXPECT_EQ(c->m_nMoveState, 0) << "busy being dead";
  c->setDeadState(0);
  // A script animation: its root turn is the character's.
  giveModel(c);
  ASSERT_TRUE(c->m_modelInstance.bAnimation_PlayByIndex(kGameAnimWalk, 0, true, 0.0f));
  c->m_nScriptAnimation = kGameAnimWalk;
  // A quaternion holds half the angle, so the cosine and sine of 0.05 make a turn of 0.1 radian
  // about the vertical axis.
  const CQuat turn(std::cos(0.05f), 0.0f, std::sin(0.05f), 0.0f);
  c->m_modelInstance.m_canceledRotation = turn;
  c->m_fDeltaHeading = 0.0f;
  EXPECT_EQ(c->processControlOverride(0.1f), CCharacter::eControlScriptAnimation);
  EXPECT_FLOAT_EQ(c->m_fDeltaHeading, quat2euler_L2P(turn).heading);
  // Guards the comparison above, which would also pass if both sides were zero.
  EXPECT_NE(c->m_fDeltaHeading, 0.0f);
  // The animation moved on: without the exit flag the script animation ends, with it the
  // character follows the exit animation.
  ASSERT_TRUE(c->m_modelInstance.bAnimation_PlayByIndex(kGameAnimHold, 0, true, 0.0f));
  // The model now plays Hold while the script animation is still Walk. With this flag set, the
  // mismatch makes the character adopt Hold.
  c->m_bScriptAnimUseSkelExit = true;
  EXPECT_EQ(c->processControlOverride(0.1f), CCharacter::eControlScriptAnimation);
  EXPECT_EQ(c->m_nScriptAnimation, kGameAnimHold);
  ASSERT_TRUE(c->m_modelInstance.bAnimation_PlayByIndex(kGameAnimWalk, 0, true, 0.0f));
  c->m_bScriptAnimUseSkelExit = false;
  // Walk plays while Hold is recorded, and without the flag the script animation is dropped. The
  // walk queued earlier is still in its slot, so its code is the next to apply.
  EXPECT_EQ(c->processControlOverride(0.1f), CCharacter::eControlScriptedAction) << "on to the next code";
  EXPECT_EQ(c->m_nScriptAnimation, -1);
  c->beginCinematControl();
  EXPECT_EQ(c->processControlOverride(0.1f), CCharacter::eControlCinematic) << "a cinematic comes first";
  c->endCinematControl();
  // Drops the links to the other character before the fixture tears the level down.
  c->m_aWalkQueue[0].reset();
  c->m_poSyncMaster = nullptr;
}

TEST_F(CharacterScriptWalk, FollowingStartsAtThePathsStartWithItsToleranceClamped) {
  CCharacter* c = make("Walker", CVector(20, 0, 10), 0.5f);
  CCameraPathActor* route = path("Route", CVector(10, 0, 40), CVector(10, 0, 70), 3.0f);
  // Asked and kept tolerances: 0.1 is raised to the lower limit 0.5, 2.0 lies inside the range,
  // and 9.0 is cut to the upper limit 5.0.
  const struct {
    float fAsked, fKept;
  } tolerances[] = {{0.1f, 0.5f}, {2.0f, 2.0f}, {9.0f, 5.0f}};
  for (const auto& t : tolerances) {
    SCOPED_TRACE(t.fAsked);
    ASSERT_TRUE(c->setFollowSplineInfo(walkTo(route, t.fAsked), false));
    EXPECT_FLOAT_EQ(c->m_fFollowPathTolerance, t.fKept);
    EXPECT_EQ(c->m_eFollowPathState, CCharacter::eFollowPathStand);
    EXPECT_EQ(c->getFollowPath(), route);
  }
  // No frame has been processed, so the move from (20, 0, 10) was made by setFollowSplineInfo
  // itself.
  EXPECT_EQ(c->getWorldPosition(), CVector(10, 0, 40)) << "warped to the start";
  EXPECT_FLOAT_EQ(c->getOrientation().heading, 0.5f) << "facing as it was";
  // Something that is no camera path: not following, false.
  CCharacter* other = make("Other", CVector(30, 0, 10));
  // A wrong kind of destination fails, and it also drops the route that was being followed until
  // now.
  EXPECT_FALSE(c->setFollowSplineInfo(walkTo(other), true));
  EXPECT_EQ(c->getFollowPath(), nullptr);
  EXPECT_FALSE(c->processFollowSpline(0.1f));
  EXPECT_NE(c->processControlOverride(0.1f), CCharacter::eControlFollowPath);
  // No destination: following stops.
  ASSERT_TRUE(c->setFollowSplineInfo(walkTo(route), true));
  // An empty destination is a valid request to stop, so this returns true, unlike the wrong kind
  // of actor above.
  EXPECT_TRUE(c->setFollowSplineInfo(walkTo(nullptr), true));
  EXPECT_EQ(c->getFollowPath(), nullptr);
  EXPECT_EQ(c->m_eFollowPathState, CCharacter::eFollowPathStopped);
}

TEST_F(CharacterScriptWalk, AWalkAlongAPathReachesItsEndAndStops) {
  CCharacter* c = make("Walker", CVector(20, 0, 10));
  CGoalAiController ai(c);
  c->setAiController(&ai);
  CCameraPathActor* route = path("Route", CVector(10, 0, 40), CVector(10, 0, 70), 3.0f);
  SScriptWalkInfo info = walkTo(route);
  // The 8 bytes are the two words that the callback reads: the character and the destination's
  // name.
  info.eventFunction = OstrelVirtualMachine::registerNative(scriptWalkTestReachedDest, 8);
  ASSERT_TRUE(c->setFollowSplineInfo(info, true));
  const float dt = 1.0f / 30.0f;
  int frames = 0;
  // The limit of 300 frames ends the loop if the end is never reached; the checks after it then
  // fail instead of the test hanging.
  while (c->getFollowPath() && frames < 300) {
    followFrame(c, 8.0f, dt);
    ++frames;
    if (c->getFollowPath()) {
      EXPECT_EQ(c->m_nMoveState & CCharacter::kMoveAlongPath, CCharacter::kMoveAlongPath);
      // Half a second of path ahead, taken over one frame: full speed until the very end.
      EXPECT_GT(c->m_vecMoveRequest.z, 0.0f);
      EXPECT_LE(c->m_vecMoveRequest.z, 1.0f);
      if (frames == 1) {
        // Half a second of this path is 5 feet, and wanting that within one frame asks for far
        // more than full speed, so the request is held at 1.
        EXPECT_EQ(c->m_vecMoveRequest.z, 1.0f);
      }
    }
  }
  EXPECT_EQ(c->getFollowPath(), nullptr) << "stopped after " << frames << " frames";
  EXPECT_EQ(c->m_eFollowPathState, CCharacter::eFollowPathStopped);
  // 30 feet less the 1-foot tolerance at 8 feet a second takes about 109 frames. Keeping pace with
  // the 3-second path would take only about 90, so 100 tells the two apart.
  EXPECT_GT(frames, 100) << "at the animation's 8 feet a second, not faster";
  CVector off = c->getWorldPosition() - CVector(10, 0, 70);
  EXPECT_LE(off.length(), 1.0f);
  EXPECT_EQ(ai.getDestination(), CVector(10, 0, 70)) << "the AI controller was sent to the path's end";
  // Exactly one report: the arrival must not be announced again or on the way.
  ASSERT_EQ(s_vecReachedDest.size(), 1u);
  EXPECT_EQ(s_vecReachedDest[0], "Walker at Route");
  EXPECT_NE(c->processControlOverride(dt), CCharacter::eControlFollowPath);
}

TEST_F(CharacterScriptWalk, FollowingEdgeCases) {
  CCharacter* c = make("Walker", CVector(20, 0, 10));
  CCameraPathActor* route = path("Route", CVector(10, 0, 40), CVector(10, 0, 70), 3.0f);
  ASSERT_TRUE(c->setFollowSplineInfo(walkTo(route), true));
  {
    SCOPED_TRACE("no walk displacement, no move");
    // The path still asks for movement, but the step comes from the walk animation, so with none
    // the character stays at the start.
    followFrame(c, 0.0f, 1.0f / 30.0f);
    EXPECT_EQ(c->getWorldPosition(), CVector(10, 0, 40));
  }
  {
    SCOPED_TRACE("no time passed");
    c->m_modelInstance.m_canceledMovement = CVector(0, 0, 0.3f);
    // A request formed by dividing by the frame time could become infinite or not a number here,
    // so the results must stay finite and the request must still point forward.
    EXPECT_TRUE(c->processFollowSpline(0.0f));
    EXPECT_TRUE(c->m_vecWorldDisp.isOk());
    EXPECT_TRUE(std::isfinite(c->m_vecMoveRequest.z));
    EXPECT_GT(c->m_vecMoveRequest.z, 0.0f);
  }
  {
    SCOPED_TRACE("near the end in time, but not there");
    // This place is beside the last foot of the path but about 3.2 feet from its end (3 across, 1
    // along), outside the 1-foot tolerance. Arrival is judged by distance, not by how far along
    // the path he is.
    moveTo(c, CVector(13, 0, 69));
    c->m_nMoveState = 0;
    EXPECT_TRUE(c->processFollowSpline(1.0f / 30.0f));
    EXPECT_EQ(c->getFollowPath(), route) << "still following";
    EXPECT_EQ(c->m_nMoveState & CCharacter::kMoveAlongPath, CCharacter::kMoveAlongPath);
  }
}

TEST_F(CharacterScriptWalk, GoToPointCommandsReachTheAIController) {
  CCharacter* c = make("Walker", CVector(20, 0, 10));
  CCharacter* dest = make("Dest", CVector(30, 0, 10));
  // Neither a controller nor an info is present; the call must simply do nothing.
  c->setCommandGoToPoint(nullptr, 2);
  SScriptWalkInfo info = walkTo(dest, 2.5f);
  // The numbers all differ, so a value copied into the wrong field of the command would show.
  info.wDest = CVector(1, 2, 3);
  info.orient = CVector(0, 1, 0);
  info.runDistTol = 12.0f;
  info.facingTolInRadians = 0.25f;
  c->setCommandGoToPoint(&info, 2) ;  // no controller: nothing to tell
  CAiControllerBase ai(c);
  c->setAiController(&ai);
  c->setCommandGoToPoint(nullptr, 2);
  EXPECT_EQ(ai.getCommand().nKind, SAiCommand::eIdle) << "no info, no command";
  c->setCommandGoToPoint(&info, 1);
  const SAiCommand& command = ai.getCommand();
  EXPECT_EQ(command.nKind, SAiCommand::eGoToPoint);
  // The 32-bit address in the info has been turned back into the actor's pointer.
  EXPECT_EQ(command.poActor, dest);
  EXPECT_EQ(command.nPosture, 1);
  EXPECT_EQ(command.fAtDestTol, 2.5f);
  EXPECT_EQ(command.fRunDistTol, 12.0f);
  EXPECT_EQ(command.fFacingTol, 0.25f);
  EXPECT_EQ(command.vecDest, CVector(1, 2, 3));
  EXPECT_EQ(command.vecOrient, CVector(0, 1, 0));
  EXPECT_TRUE(command.bFromScript);
}

TEST_F(CharacterScriptWalk, NavigationAnimationsForTheWantedMovement) {
  CCharacter* c = make("Walker", CVector(20, 0, 10));
  // The wanted movement has x to the right and z forward. The expected number is the animation
  // index chosen within the given set.
  struct SCase {
    int nSet;
    float x, z;
    bool bStrafe;
    int nExpected;
  };
  // Set 3 knows diagonals, and its sideways choice depends on strafing: left is 1, or 9 when
  // strafing. Set 0 gives 3 even for backward, and set 1 tells only forward (3) from backward (7).
  // Set 2 takes the stronger axis, so (-1, 0.5) gives 9 and (0.5, -1) gives 7. A sideways wish of
  // 0.05 counts as none, and the unknown set 7 gives 0.
  const SCase cases[] = {
      {3, 0, 0, false, 0},    {3, 1, 1, false, 4},    {3, -1, 0, true, 9},   {3, -1, 0, false, 1},
      {3, 1, 0, false, 2},    {3, 0.05f, 0, false, 0}, {3, 0, 1, false, 3},  {3, 0, -1, false, 7},
      {3, -1, -1, false, 8},  {3, 1, -1, false, 6},   {3, -1, 1, false, 10}, {3, 1, 0, true, 5},
      {0, 0.5f, -1, false, 3}, {1, 0.5f, -1, false, 7}, {1, 0.5f, 1, false, 3}, {2, 1, 0, true, 5},
      {2, -1, 0.5f, false, 9}, {2, 0.5f, -1, false, 7}, {2, 0.5f, 1, false, 3}, {7, 0.5f, 1, false, 0},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(::testing::Message() << "set " << k.nSet << " (" << k.x << ", " << k.z << ")"
                                      << (k.bStrafe ? " strafing" : ""));
    // Strafing is read from the character's move state, not passed as an argument, so it is set
    // anew for each case.
    c->m_nMoveState = k.bStrafe ? CCharacter::kMoveStrafe : 0;
    EXPECT_EQ(c->animationForControls(static_cast<CCharacter::ENavigationAnimationSet>(k.nSet), CVector(k.x, 0, k.z)),
              k.nExpected);
  }
  // The height is left out: 0.3 and 0.4 give 0.5 despite the 5 in y. The second request has length
  // 5 and is held to 1.
  c->m_vecMoveRequest = CVector(0.3f, 5, 0.4f);
  EXPECT_FLOAT_EQ(c->getMovementPct(), 0.5f);
  c->m_vecMoveRequest = CVector(3, 0, 4);
  EXPECT_FLOAT_EQ(c->getMovementPct(), 1.0f);
}

TEST_F(CharacterScriptWalk, DeadStateQueueNodesAndTheVariantProperty) {
  CCharacter* c = make("Walker", CVector(20, 0, 10));
  EXPECT_FALSE(c->processCurrentAction(0.1f));
  c->setDeadState(CCharacter::kDeadStateDead);
  EXPECT_TRUE(c->processCurrentAction(0.1f));
  c->setDeadState(0);
  // Unspawning leaves the stored dead state at 0; the getter works out the dead answer from the
  // character being disabled. Code that reads the field directly would see him alive.
  c->unspawn();
  EXPECT_EQ(c->getDeadState(), int{CCharacter::kDeadStateDead}) << "a disabled character is dead whatever it holds";
  EXPECT_EQ(c->m_nDeadState, 0);
  SScriptWalkInfo info = walkTo(c);
  EXPECT_FALSE(c->queueScriptWalkInfo(info, true));
  EXPECT_EQ(c->m_aWalkQueue[0].destActor, 0u) << "nothing queued";
  c->releaseNode(true);
  EXPECT_FALSE(c->inNodeInteractionMode());
  EXPECT_EQ(c->getSaveStateSize(), 0);
  DynamicString error;
  const char text[] = "heavy";
  // The terminating zero is left out of the stream, so the property reader gets five bytes and
  // must end the string itself.
  CInStreamMemory value(text, static_cast<int>(sizeof text - 1));
  ASSERT_TRUE(c->readPropertyText("CharInfoVariantName", value, error)) << static_cast<const char*>(error);
  EXPECT_STREQ(c->m_variantName, "heavy");
}

}  // namespace
