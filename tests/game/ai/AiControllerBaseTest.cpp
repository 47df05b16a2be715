// The AI controller: its goal list, goal choice, commands (forced and not), the go-to-point
// goal's arrival told to the script, navigation over the mesh with its failures, the path's
// start smoothing, and the steering it leaves in the character.
#include "game/ai/AiControllerBase.h"

#include "actors/WayPoint.h"
#include "core/Address32.h"
#include "core/ScratchMemory.h"
#include "core/math/MathUtil.h"
#include "game/actors/Character.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/TestGameBase.h"
#include "tests/world/NavCellMesh.h"
#include "world/NavMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

namespace {

// Runs CAiControllerBase on a bare character over a small but real mesh, with a native function in
// the script machine taking the place of the arrival event. frame() plays the part of the game
// loop: it grants a turn allowance, runs the controller, then applies the move request and turn
// the controller left in the character. Tests of a single stage skip it and call the command,
// navigation, smoothing or steering functions themselves. The global mesh and game are swapped in
// by SetUp() and restored by TearDown(). Arrivals collect in this list, which has to be emptied
// before a run that counts them.
std::vector<std::string> s_arrivals;

// Stands for the character's arrival function: block character, destination name.
void controllerTestArrived(void* block) {
  // The block is two 32-bit words, matching the 8 bytes registered in SetUp(): the character as a
  // 32-bit address, then a string reference that the virtual machine turns into text. The text may
  // be null, which is why it is checked before use.
  uint32_t words[2];
  std::memcpy(words, block, sizeof words);
  const char* name = OstrelVirtualMachine::getStringText(words[1]);
  s_arrivals.push_back(std::string(static_cast<CActorBase*>(address32ToPointer(words[0]))->getName()) + " at " +
                       (name ? name : "(no name)"));
}

class CWalkingCharacter : public CCharacter {
 public:
  // The character is never loaded or set up as a level actor here, so its radius is given by hand.
  CWalkingCharacter() { m_fCapsuleRadius = 1.0f; }
  void placeAt(const CVector& at, float heading = 0.0f) {
    const CEulerAngles angles(0.0f, heading, 0.0f);
    setPosEulerAngles(&at, &angles);
  }
};

// A controller whose path can be set and smoothed from outside.
class CTestController : public CAiControllerBase {
 public:
  using CAiControllerBase::CAiControllerBase;
  using CAiControllerBase::pathQuery;
  using CAiControllerBase::smoothPathStart;
};

// The mesh: an L of 4-foot cells, 40 feet each way, with the inner corner cut away.
const std::vector<std::string> kEll = {"aaaaaaaaaa", "aaaaaaaaaa", "aaaaaaaaaa", "aaa.......", "aaa.......",
                                       "aaa.......", "aaa.......", "aaa.......", "aaa.......", "aaa......."};

class AiControllerBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The floor rays under destinations take their query from the scratch stack.
    m_bOwnScratch = !gScratchMemory;
    // An existing scratch stack is used as it is. The flag makes TearDown() remove only a stack
    // that this fixture created.
    if (m_bOwnScratch) initScratchMemory();
    OstrelVirtualMachine::init();
    s_arrivals.clear();
    m_poPreviousMesh = gNavMesh;
    m_poMesh.reset(new CNavMesh);
    loadNavCells(*m_poMesh, kEll, 4.0f);
    gNavMesh = m_poMesh.get();
    m_poPreviousGame = gGameBase;
    m_poGame.reset(new CTestGameBase);
    gGameBase = m_poGame.get();
    m_character.setName("Walker");
    m_character.placeAt(CVector(6, 0, 30));
    // The character's event is pointed at the native function above, so an arrival goes through
    // the script machine as it would for a script function. The machine must therefore be
    // initialised first.
    m_character.m_walkEvent.setFunctionAddress(
        static_cast<int>(OstrelVirtualMachine::registerNative(controllerTestArrived, 8)));
    // The controller was constructed together with the fixture, before the mesh and the game
    // existed; it is set up only now that both globals are in place.
    m_controller.setup();
    m_controller.slamToIdleGoal("test");
  }
  void TearDown() override {
    // The level is unloaded while gGameBase still points at this game, and the script machine goes
    // only after the game has been destroyed.
    m_poGame->unloadLevel();
    gGameBase = m_poPreviousGame;
    m_poGame.reset();
    gNavMesh = m_poPreviousMesh;
    OstrelVirtualMachine::kill();
    if (m_bOwnScratch) killScratchMemory();
  }
  // One frame: the character may turn a full turn, the controller runs, and the character
  // strafes as its move request says at the speed given.
  void frame(float speed, float dt) {
    m_character.m_nMoveState = 0;
    // Half a turn either way reaches any heading, so the allowance never limits the walker in
    // these frames.
    m_character.m_fTurnAllowance = kPi;
    m_controller.updateTimers(dt);
    m_controller.process(dt);
    // The move request is a share of full speed in the character's own frame: at speed 8 and dt
    // 0.1, a full forward request moves it 0.8 feet. The step uses the heading from before this
    // frame's turn.
    const CVector local = m_character.m_vecMoveRequest * (speed * dt);
    m_character.placeAt(m_character.getWorldPosition() + m_character.getOrientationMatrix().xformB2I(local),
                        m_character.getOrientation().heading + m_character.m_fDeltaHeading);
    // The turn is now part of the orientation, so the next frame has to start from zero or it
    // could be applied twice.
    m_character.m_fDeltaHeading = 0.0f;
  }
  // Gives an ordinary command without a target actor; tests set bForced, poActor or the facing
  // tolerance on the result where they need them.
  SAiCommand goTo(const CVector& point, float tolerance = 1.0f) {
    SAiCommand command;
    command.nKind = SAiCommand::eGoToPoint;
    command.vecDest = point;
    command.fAtDestTol = tolerance;
    return command;
  }
  std::vector<std::string> goalNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < m_controller.getGoalCount(); ++i) names.push_back(m_controller.getGoal(i)->getName());
    return names;
  }
  const char* currentGoal() const {
    return m_controller.getCurrentGoal() ? m_controller.getCurrentGoal()->getName() : "none";
  }

  bool m_bOwnScratch = false;
  CNavMesh* m_poPreviousMesh = nullptr;
  std::unique_ptr<CNavMesh> m_poMesh;
  CGameBase* m_poPreviousGame = nullptr;
  std::unique_ptr<CTestGameBase> m_poGame;
  CWalkingCharacter m_character;
  CTestController m_controller{&m_character};
};

TEST_F(AiControllerBaseTest, SetupMakesOneGoalOfEachKindByPriorityWithIdleLast) {
  // Follow Actor and Go To Point tie at 3.0 and keep this order, followed by Patrol at 1.2 and
  // Idle at 1.0.
  EXPECT_EQ(goalNames(), (std::vector<std::string>{"Follow Actor", "Go To Point", "Patrol", "Idle"}));
  EXPECT_STREQ(currentGoal(), "Idle");
  EXPECT_TRUE(m_controller.isInGoal(eGoalType_Idle));
  m_controller.setup();
  EXPECT_EQ(m_controller.getGoalCount(), 4) << "no goal twice";
  EXPECT_EQ(m_controller.createNewGoal(7), nullptr) << "no such goal type";
  struct {
    int nType;
    const char* szName;
    float fPriority;
    bool bConverse, bLookAt;
  } goals[] = {
      {eGoalType_Idle, "Idle", 1.0f, true, true},
      {eGoalType_FollowActor, "Follow Actor", 3.0f, false, true},
      {eGoalType_GoToPoint, "Go To Point", 3.0f, false, false},
      {eGoalType_Patrol, "Patrol", 1.2f, false, true},
  };
  for (const auto& g : goals) {
    SCOPED_TRACE(g.szName);
    const CAIGoal* goal = m_controller.findGoal(g.nType);
    ASSERT_NE(goal, nullptr);
    EXPECT_STREQ(goal->getName(), g.szName);
    EXPECT_FLOAT_EQ(goal->getPriority(), g.fPriority);
    EXPECT_EQ(goal->allowedToConverse(), g.bConverse);
    EXPECT_EQ(goal->allowedToAmbientLookAt(), g.bLookAt);
  }
  m_controller.removeAllGoals();
  EXPECT_EQ(m_controller.getGoalCount(), 0);
  // With its goal gone the request is refused rather than remembered. The controller must also
  // drop its current goal on removal, or isInGoal() would still answer for the removed Idle.
  EXPECT_FALSE(m_controller.setFollowActor(&m_character)) << "no follow goal";
  EXPECT_FALSE(m_controller.isInGoal(eGoalType_Idle));
}

// A failure notice of another parameter type would be a second function, which a caller
// holding the base goal never reaches.
TEST(AIGoalNoticeTest, TheGoToPointGoalTakesTheBaseGoalsPathFailureNotice) {
  // The type of &CGoToPointGoal::notifyPathfindFailed names the class that declares the function,
  // so this also fails if the goal merely inherits the notice without a version of its own.
  EXPECT_TRUE((std::is_same<decltype(&CGoToPointGoal::notifyPathfindFailed), void (CGoToPointGoal::*)(ESolveStatus)>::value));
}

TEST_F(AiControllerBaseTest, TheMostDesirableGoalWinsWithoutACommand) {
  // The leader lives on this test's stack while the controller holds a pointer to it, so following
  // must be ended before the test returns.
  CWalkingCharacter leader;
  leader.setName("Leader");
  leader.placeAt(CVector(6, 0, 6));
  CWayPoint* b = new CWayPoint;
  b->setName("Post_B");
  b->setWorldPosition(CVector(30, 0, 6));
  CWayPoint* a = new CWayPoint;
  a->setName("Post_A");
  a->setWorldPosition(CVector(6, 0, 6));
  CWayPoint* other = new CWayPoint;
  other->setName("Other");
  // Post_B is listed before Post_A, so a route in list order would start at (30, 0, 6) and fail
  // the check of the first destination. "Other" does not fit the pattern "Post*".
  for (CWayPoint* p : {b, a, other}) m_poGame->addActorToList(p);

  EXPECT_FALSE(m_controller.setupPatrolRoute("Nobody*"));
  ASSERT_TRUE(m_controller.setupPatrolRoute("Post*"));
  // At speed 0 the walker stays where it is, so only the choice of goal changes from frame to
  // frame.
  frame(0.0f, 0.1f);
  EXPECT_STREQ(currentGoal(), "Patrol") << "1.2 against Idle's 1.0";
  EXPECT_EQ(m_controller.getDestination(), CVector(6, 0, 6)) << "the first point by name";
  ASSERT_TRUE(m_controller.setFollowActor(&leader));
  frame(0.0f, 0.1f);
  EXPECT_STREQ(currentGoal(), "Follow Actor") << "3.0 wins";
  EXPECT_EQ(m_controller.getFollowActor(), &leader);
  EXPECT_EQ(m_character.m_nMoveState & CCharacter::kMoveAlongPath, CCharacter::kMoveAlongPath);
  m_controller.setFollowActor(nullptr);
  // A pattern that matches nothing returns false and also empties the earlier route. Otherwise
  // Patrol at 1.2 would still beat Idle below.
  m_controller.setupPatrolRoute("Nobody*");
  frame(0.0f, 0.1f);
  EXPECT_STREQ(currentGoal(), "Idle") << "back when nothing else wants to run";
  EXPECT_EQ(m_controller.getNavigationMode(), CAiControllerBase::eNavModeStay);
}

TEST_F(AiControllerBaseTest, AForcedCommandHoldsUntilAForcedClear) {
  SAiCommand command = goTo(CVector(30, 0, 6));
  command.bForced = true;
  m_controller.setCommand(command);
  // The goal changes inside setCommand() itself; no frame has run yet.
  EXPECT_STREQ(currentGoal(), "Go To Point");
  EXPECT_EQ(m_controller.getCommandState(), CAiControllerBase::eCommandForced);
  m_controller.setCommand(goTo(CVector(6, 0, 6)));
  EXPECT_EQ(m_controller.getDestination(), CVector(30, 0, 6)) << "an ordinary command changes nothing";
  m_controller.clearCommand(false, "test");
  EXPECT_STREQ(currentGoal(), "Go To Point") << "not without force";
  m_controller.clearCommand(true, "test");
  EXPECT_STREQ(currentGoal(), "Idle");
  EXPECT_EQ(m_controller.getCommandState(), CAiControllerBase::eCommandNone);
  // An ordinary command, and a second one that replaces its point.
  m_controller.setCommand(goTo(CVector(30, 0, 6)));
  // The command is replaced while the first is running, and the state stays eCommandRunning with
  // the new point.
  m_controller.setCommand(goTo(CVector(6, 0, 6)));
  EXPECT_EQ(m_controller.getCommandState(), CAiControllerBase::eCommandRunning);
  EXPECT_EQ(m_controller.getDestination(), CVector(6, 0, 6));
  m_controller.clearCommand(false, "test");
  EXPECT_STREQ(currentGoal(), "Idle");
}

TEST_F(AiControllerBaseTest, AGoToPointCommandWalksThereOverTheMeshAndTellsTheScript) {
  // A facing tolerance of 1e30 accepts any heading, so the first case ends on distance alone. The
  // second must also turn to the target actor's heading, 1.0 radian, within 0.1.
  struct {
    const char* szName;
    bool bTarget;
    float fFacing;  // radians
  } cases[] = {
      {"any heading", false, 1e30f},
      {"to a target actor, facing it within 0.1", true, 0.1f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    s_arrivals.clear();
    m_character.placeAt(CVector(6, 0, 30));
    // The gate stands exactly on the commanded point, so the two cases differ only in the name
    // told to the script and in the facing.
    CWalkingCharacter gate;
    gate.setName("Gate");
    gate.placeAt(CVector(34, 0, 6), 1.0f);
    SAiCommand command = goTo(CVector(34, 0, 6));
    command.fFacingTol = c.fFacing;
    if (c.bTarget) command.poActor = &gate;
    m_controller.setCommand(command);
    int frames = 0;
    bool bOnMesh = true;
    // The way round the inner corner at (12, 12) is about 19 + 23 = 42 feet, or some 53 frames at
    // 0.8 feet each. The limit of 400 leaves ample room for turning and still ends a walk that
    // never arrives.
    while (s_arrivals.empty() && frames < 400) {
      frame(8.0f, 0.1f);
      ++frames;
      SNavPoly* poly = nullptr;
      const bool bOn = m_poMesh->findClosestPoly(m_character.getWorldPosition(), 0.5f, -1, &poly, nullptr,
                                                 eTerrainLand, false, nullptr, nullptr, 0.0f);
      // bOnMesh stays false once the walker has left the mesh, so the details are reported for the
      // first such frame only.
      if (bOnMesh && !bOn) {
        const SNavMeshPathQuery& q = m_controller.getPathQuery();
        std::string points;
        for (int i = 0; i < q.m_nPathCount; ++i)
          points += " (" + std::to_string(q.m_avecPath[i].x) + "," + std::to_string(q.m_avecPath[i].z) + ")";
        ADD_FAILURE() << "off the mesh at frame " << frames << ": " << m_character.getWorldPosition().x << ","
                      << m_character.getWorldPosition().z << " steering at " << m_controller.getIntermediatePoint().x
                      << "," << m_controller.getIntermediatePoint().z << " path" << points;
      }
      bOnMesh &= bOn;
    }
    // An assertion, because the next line reads the first entry.
    ASSERT_EQ(s_arrivals.size(), 1u) << "after " << frames << " frames";
    // Without a target actor the script is given the name "bogus" as the destination.
    EXPECT_EQ(s_arrivals[0], c.bTarget ? "Walker at Gate" : "Walker at bogus");
    EXPECT_TRUE(bOnMesh) << "round the corner, not across the hole";
    EXPECT_LE((m_character.getWorldPosition() - CVector(34, 0, 6)).length(), 1.0f);
    if (c.bTarget) {
      EXPECT_LE(std::fabs(wrapPi(m_character.getOrientation().heading - 1.0f)), 0.1f) << "turned to the target's heading";
    }
    // The command has to be over by now: the gate is destroyed at the end of this pass, and the
    // command held a pointer to it.
    EXPECT_EQ(m_controller.getCommandState(), CAiControllerBase::eCommandNone);
    // One more frame after the arrival shows that the goal gives way to Idle and that the event is
    // not sent again.
    frame(8.0f, 0.1f);
    EXPECT_STREQ(currentGoal(), "Idle") << "nothing holds it any more";
    EXPECT_EQ(s_arrivals.size(), 1u) << "told once";
  }
}

TEST_F(AiControllerBaseTest, NavigationArrivesWithoutSteeringOrStandsWhenThereIsNoPath) {
  m_controller.setNavigationMode(CAiControllerBase::eNavModeNavMesh);
  // Within the tolerance by path: arrived at once, no input.
  m_controller.passNearPoint(CVector(6.5f, 0, 30), 1.0f, false, "test");
  EXPECT_FALSE(m_controller.atDest());
  // With a full turn allowance, the zero move request below cannot be put down to the walker being
  // unable to turn.
  m_character.m_fTurnAllowance = kPi;
  m_controller.process(0.1f);
  EXPECT_EQ(m_controller.getNavigationState(), CAiControllerBase::eNavArrived);
  EXPECT_TRUE(m_controller.atDest());
  EXPECT_EQ(m_character.m_vecMoveRequest, CVector(0, 0, 0));
  // A destination off the mesh: the character stands and the status says why.
  m_controller.passNearPoint(CVector(30, 0, 30), 1.0f, false, "test");
  m_controller.process(0.1f);
  EXPECT_EQ(m_controller.getNavigationState(), CAiControllerBase::eNavPathFailure);
  EXPECT_EQ(m_character.m_vecMoveRequest, CVector(0, 0, 0));
  EXPECT_STREQ(CAiControllerBase::pathStatusText(m_controller.getPathQuery().m_eStatus), "Failure Goal");
  EXPECT_FALSE(m_controller.determinePathFindValidity(CVector(30, 0, 30), false));
  EXPECT_TRUE(m_controller.determinePathFindValidity(CVector(34, 0, 6), false));
  EXPECT_FALSE(m_controller.determinePathFindValidity(CVector(40000, 0, 6), false)) << "beyond 32767 feet";
  // Both points lie in the same straight arm, so the length is 30 - 10 = 20 feet. A missing path
  // is reported as -1, which no real length can be.
  EXPECT_FLOAT_EQ(m_controller.getPathLength(CVector(6, 0, 30), CVector(6, 0, 10)), 20.0f);
  EXPECT_FLOAT_EQ(m_controller.getPathLength(CVector(6, 0, 30), CVector(30, 0, 30)), -1.0f);
  // Standing where it stands is arriving.
  m_controller.setDesiredDestination(m_character.getWorldPosition());
  EXPECT_TRUE(m_controller.atDest());
  m_controller.stop("test");
  EXPECT_EQ(m_controller.getNavigationState(), CAiControllerBase::eNavArrived);
}

TEST_F(AiControllerBaseTest, PathPointsWithinAFootOfTheStartAreDroppedUnlessAllAre) {
  // In the first case the points 0.5 and 0.9 feet out are dropped and (3, 0, 0) becomes point 1,
  // so five points become three. In the second only the final point is farther than a foot, and
  // the path is left untouched, with its near point still in it.
  struct {
    const char* szName;
    std::vector<CVector> points;
    std::vector<CVector> kept;
  } cases[] = {
      {"the first far point moves up",
       {CVector(0, 0, 0), CVector(0.5f, 0, 0), CVector(0, 0, 0.9f), CVector(3, 0, 0), CVector(9, 0, 0)},
       {CVector(0, 0, 0), CVector(3, 0, 0), CVector(9, 0, 0)}},
      {"all near but the last: kept",
       {CVector(0, 0, 0), CVector(0.5f, 0, 0), CVector(9, 0, 0)},
       {CVector(0, 0, 0), CVector(0.5f, 0, 0), CVector(9, 0, 0)}},
      {"point 1 far already", {CVector(0, 0, 0), CVector(2, 0, 0), CVector(9, 0, 0)},
       {CVector(0, 0, 0), CVector(2, 0, 0), CVector(9, 0, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    // The query is filled by hand, with no search behind it, and smoothPathStart() edits its
    // points and count in place.
    SNavMeshPathQuery& path = m_controller.pathQuery();
    path.m_nPathCount = static_cast<int>(c.points.size());
    for (size_t i = 0; i < c.points.size(); ++i) path.m_avecPath[i] = c.points[i];
    m_controller.smoothPathStart();
    ASSERT_EQ(path.m_nPathCount, static_cast<int>(c.kept.size()));
    for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(path.m_avecPath[i], c.kept[i]) << i;
  }
}

TEST_F(AiControllerBaseTest, SteeringTurnsWithinTheAllowanceAndSlowsForLargeErrors) {
  // The turn input is the turn made divided by the allowance. At 60 degrees off with an allowance
  // of pi that is 1/3, and the forward input is the remaining 2/3. At 120 degrees the turn input
  // is 2/3 but forward is 0, not 1/3, as the error is beyond a quarter turn. With an allowance of
  // 0.5 the whole 0.5 is used, giving a turn input of 1 and full speed. Strafing just takes the
  // direction: (3, 4) / 5 = (0.6, 0.8).
  struct {
    const char* szName;
    CVector target;  // in the character's frame (it faces +z)
    bool bStrafe;
    float fAllowance;
    CVector request;  // sideways (or turn) and forward input
    float fTurn;
    float fSpeed;  // the share of the wanted velocity given
  } cases[] = {
      {"strafing", CVector(3, 0, 4), true, 0.0f, CVector(0.6f, 0, 0.8f), 0.0f, 1.0f},
      {"no allowance: no turn, no advance", CVector(0, 0, -5), false, 0.0f, CVector(0, 0, 0), 0.0f, 0.0f},
      {"an allowance below a quarter turn always advances", CVector(5, 0, 0), false, 0.5f, CVector(1, 0, 1), 0.5f, 1.0f},
      {"60 degrees off: two thirds", CVector(std::sin(kPi / 3), 0, std::cos(kPi / 3)), false, kPi,
       CVector(1.0f / 3.0f, 0, 2.0f / 3.0f), kPi / 3, 2.0f / 3.0f},
      {"120 degrees off: turns on the spot", CVector(std::sin(2 * kPi / 3), 0, std::cos(2 * kPi / 3)), false, kPi,
       CVector(2.0f / 3.0f, 0, 0), 2 * kPi / 3, 0.0f},
  };
  // Direct mode goes straight for the destination without the mesh. It is needed here because some
  // targets lie outside it: the strafing one is at (18, 0, 46) on a mesh 40 feet across.
  m_controller.setNavigationMode(CAiControllerBase::eNavModeDirect);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    // Heading 0 faces +z, so a target in the character's frame can be added to its position
    // without rotating it.
    m_character.placeAt(CVector(6, 0, 30));
    m_controller.setDesiredDestination(CVector(6, 0, 30) + c.target * 4.0f);
    // Navigation runs first because the steering below needs the state to be eNavEnRoute and a
    // point to steer at. The factor of 4 above keeps even the unit-length targets 4 feet away, too
    // far to count as arrived.
    m_controller.processNavigation(0.1f);
    ASSERT_EQ(m_controller.getNavigationState(), CAiControllerBase::eNavEnRoute);
    m_character.m_fTurnAllowance = c.fAllowance;
    // Turn, request and velocity are left in the character by the steering, so the previous case's
    // results are cleared first.
    m_character.m_fDeltaHeading = 0.0f;
    m_character.m_vecMoveRequest = CVector(0, 0, 0);
    m_character.setMovementVelocity(CVector(0, 0, 0));
    m_controller.setDesiredVelocity(CVector(0, 0, 3));
    m_controller.computeMovementFromPathFind(0.1f, c.bStrafe);
    EXPECT_NEAR(m_character.m_vecMoveRequest.x, c.request.x, 1e-4f);
    EXPECT_NEAR(m_character.m_vecMoveRequest.z, c.request.z, 1e-4f);
    EXPECT_NEAR(m_character.m_fDeltaHeading, c.fTurn, 1e-4f);
    // Turning on foot takes the whole allowance even when less was turned: at 60 degrees only pi /
    // 3 of pi is needed and 0 remains. Strafing leaves it alone.
    EXPECT_FLOAT_EQ(m_character.m_fTurnAllowance, c.bStrafe ? c.fAllowance : 0.0f) << "used up";
    // The wanted 3 feet a second, toward the point, at the speed factor.
    const CVector velocity = m_character.getMovementVelocity();
    const CVector toward = c.target * (1.0f / c.target.length());
    // The velocity points at the target, not along the heading, and only the length of the wanted
    // velocity counts. At 60 degrees off, 3 * 2/3 = 2 feet a second gives about 1.73 along x and 1
    // along z.
    EXPECT_NEAR(velocity.x, toward.x * 3.0f * c.fSpeed, 1e-3f);
    EXPECT_NEAR(velocity.z, toward.z * 3.0f * c.fSpeed, 1e-3f);
  }
}

}  // namespace
