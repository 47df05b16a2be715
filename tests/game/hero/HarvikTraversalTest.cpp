// The hero's traversal: the leap tables and the launch arithmetic as case tables (including
// a leap whose animation is missing), the scoring of leap targets as a strict order, and
// on a hero with his machine among placed platforms, poles, wall spots and line paths: the
// pick by stick and facing with each filter at its edge, the leap's event for each kind of
// target, rail slides and zip lines ridden to their end, left by a leap, by damage and by
// the path being deleted, and the pole swing's turn-about.
#include "game/hero/Harvik.h"

#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "actors/WayPoint.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "game/actors/LinePath.h"
#include "game/flow/SMTables.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "tests/TestGameBase.h"
#include "tests/game/hero/HarvikResourceFixture.h"
#include "tests/world/AvoidanceLevelFixture.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const float kTraversalFrame = 1.0f / 30.0f;
const float kTraversalPi = 3.14159265f;

// ---- The leap's arithmetic -----------------------------------------------------------------------

TEST(HarvikLeapArithmetic, TheLaunchSpeedRisesByTheGivenHeightInTheGivenTime) {
  const struct {
    float fRise, fTime;
  } cases[] = {{0.0f, 0.5f}, {4.0f, 0.5f}, {-6.0f, 1.0f}, {10.0f, 0.75f}};
  for (const auto& c : cases) {
    const float v = CHarvik::fLeapLaunchSpeed(c.fRise, c.fTime);
    EXPECT_FLOAT_EQ(v, -(c.fRise / c.fTime + 16.0f * c.fTime)) << c.fRise;
    // Positive downward under gravity 32: the height gained after t is -v t - 16 t².
    EXPECT_NEAR(-v * c.fTime - 16.0f * c.fTime * c.fTime, c.fRise, 1e-4f) << c.fRise;
  }
  // A leap whose animation is missing (E = 0, or a start frame past its end) flies one frame.
  for (float t : {0.0f, -0.2f, 0.01f}) {
    const float v = CHarvik::fLeapLaunchSpeed(3.0f, t);
    EXPECT_TRUE(std::isfinite(v)) << t;
    EXPECT_FLOAT_EQ(v, CHarvik::fLeapLaunchSpeed(3.0f, 1.0f / 30.0f)) << t;
  }
}

TEST(HarvikLeapArithmetic, ALowFrameRateRaisesTheLeapAndArrivalSpeedsKeepTheirBounds) {
  EXPECT_FLOAT_EQ(CHarvik::fFrameRateRiseBonus(30.0f), 0.0f);
  EXPECT_FLOAT_EQ(CHarvik::fFrameRateRiseBonus(25.0f), 2.0f);
  EXPECT_FLOAT_EQ(CHarvik::fFrameRateRiseBonus(20.0f), 4.0f);
  EXPECT_FLOAT_EQ(CHarvik::fFrameRateRiseBonus(15.0f), 4.0f);
  const struct {
    const char* szCase;
    float fDistance, fTime, fMax, fSpeed;
  } cases[] = {
      {"on time", 10.0f, 0.5f, 40.0f, 20.0f},
      {"capped", 30.0f, 0.5f, 40.0f, 40.0f},
      {"no time left", 10.0f, 0.0f, 40.0f, 0.0f},
      {"past the end", 10.0f, -0.1f, 40.0f, 0.0f},
      {"less than a frame left counts as one", 1.0f, 0.01f, 80.0f, 30.0f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(CHarvik::fArrivalSpeed(c.fDistance, c.fTime, c.fMax), c.fSpeed) << c.szCase;
}

TEST(HarvikLeapArithmetic, TheLeapTableRowByRow) {
  const float pi = kTraversalPi;
  const struct {
    const char* szCase;
    EState ePrevious;
    bool bShieldClimb;
    float h, dy;
    int nHeading;
    const char* szAnimation;
    const char* szEven;
    float fStart, fExtra, fRise, fLunge;
  } cases[] = {
      {"pole to wall", S_POLESWING, true, 10, 0, 0, "poleswing_to_poleswing", nullptr, 7, 1, 1.2f, 0},
      {"pole to land", S_POLESWING, false, 10, -8, 2, "poleswing_to_land", nullptr, 0, 1, 1.2f, 0},
      {"4.5 down off a rail", S_RAILSLIDE, false, 10, -4.5f, 0, "jump_f3u0", nullptr, 0, 0, 0, 0},
      {"4.5 down", S_IDLE, false, 10, -4.5f, 0, "jump_f2u0_02", nullptr, 0, 0, 0, 0},
      {"level behind", S_IDLE, false, 10, 0.49f, 2, "jump_b3u0", nullptr, 0, 0, 0, pi},
      {"level right", S_IDLE, false, 10, 0, 3, "jump_r3u0", nullptr, 0, 0, 0, -pi / 2},
      {"level left", S_IDLE, false, 10, 0, 1, "jump_l3u0", nullptr, 0, 0, 0, pi / 2},
      {"level in front falls through", S_IDLE, false, 4.9f, 0, 0, "jump_f0u0", nullptr, 0, 1, 1.2f, 0},
      {"0.5 up behind is by distance", S_IDLE, false, 4.9f, 0.5f, 2, "jump_f0u0", nullptr, 0, 1, 1.2f, 0},
      {"near, 4.5 up", S_IDLE, false, 4.9f, 4.5f, 0, "jump_f0u0", nullptr, 0, 1, 1.2f, 0},
      {"near, higher", S_IDLE, false, 4.9f, 4.6f, 0, "jump_f0u2", nullptr, 0, 1, -7.8f, 0},
      {"5 away is middle", S_IDLE, false, 5.0f, 2, 0, "jump_f1u0", "jump_f2u0", 0, 1, 1.2f, 0},
      {"middle, 9.5 up", S_IDLE, false, 15.4f, 9.5f, 0, "jump_f1u1", nullptr, 0, 1, -3.8f, 0},
      {"middle, higher", S_IDLE, false, 15.4f, 9.6f, 0, "jump_f1u2", nullptr, 0, 1, -8.8f, 0},
      {"15.5 away is far", S_IDLE, false, 15.5f, 4.5f, 0, "jump_f3u0", nullptr, 0, 1, 1.2f, 0},
      {"far, one storey", S_IDLE, false, 20, 9.5f, 0, "jump_f4u1", nullptr, 0, 1, -3.8f, 0},
      {"far, two", S_IDLE, false, 20, 10, 0, "jump_f3u2", nullptr, 0, 1, -8.8f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CHarvik::SLeapQuery query;
    query.ePreviousState = c.ePrevious;
    query.bTargetShieldClimb = c.bShieldClimb;
    query.fHorizontal = c.h;
    query.fRise = c.dy;
    query.nHeading = c.nHeading;
    const CHarvik::SLeapChoice choice = CHarvik::oChooseLeap(query);
    EXPECT_STREQ(choice.szAnimation, c.szAnimation);
    if (c.szEven) {
      EXPECT_STREQ(choice.szEvenAnimation, c.szEven);
    } else {
      EXPECT_EQ(choice.szEvenAnimation, nullptr);
    }
    EXPECT_FLOAT_EQ(choice.fStartFrame, c.fStart);
    EXPECT_FLOAT_EQ(choice.fExtraFrames, c.fExtra);
    EXPECT_FLOAT_EQ(choice.fRiseOffset, c.fRise);
    EXPECT_NEAR(choice.fLungeOffset, c.fLunge, 1e-5f);
  }
}

TEST(HarvikLeapArithmetic, TheWallLeapByDirectionAndThePoleTurnAbout) {
  const float pi = kTraversalPi;
  const struct {
    int nDirection;
    float d;
    const char* szAnimation;
    float fRise, fLunge;
    bool bSlide;
  } cases[] = {
      {CBCCharacter::eHeading_Up, 2.9f, "jump_f3u0", 0.0f, pi, true},
      {CBCCharacter::eHeading_Up, 3.0f, "climbwall_up_01", -5.577427864074707f, pi, true},
      {CBCCharacter::eHeading_Down, 8.0f, "climbwall_down_01", 5.577427864074707f, -pi / 2, true},
      {CBCCharacter::eHeading_Left, 8.0f, "climbwall_left_01", 0.0f, pi / 2, false},
      {CBCCharacter::eHeading_Right, 8.0f, "climbwall_right_01", 0.0f, pi / 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szAnimation);
    CHarvik::SLeapChoice choice;
    ASSERT_TRUE(CHarvik::bChooseWallLeap(c.nDirection, c.d, choice));
    EXPECT_STREQ(choice.szAnimation, c.szAnimation);
    EXPECT_FLOAT_EQ(choice.fRiseOffset, c.fRise);
    EXPECT_NEAR(choice.fLungeOffset, c.fLunge, 1e-5f);
    EXPECT_EQ(choice.bSlideRange, c.bSlide);
  }
  CHarvik::SLeapChoice none;
  EXPECT_FALSE(CHarvik::bChooseWallLeap(CBCCharacter::eHeading_Front, 8.0f, none));
  EXPECT_FALSE(CHarvik::bChooseWallLeap(CBCCharacter::eHeading_Back, 8.0f, none));

  const float limit = 2.356194496154785f;
  EXPECT_FALSE(CHarvik::bPoleSwingReverses(limit - 0.001f, 0.0f));
  EXPECT_TRUE(CHarvik::bPoleSwingReverses(limit + 0.001f, 0.0f));
  EXPECT_TRUE(CHarvik::bPoleSwingReverses(-limit - 0.001f, 0.0f));
  EXPECT_FALSE(CHarvik::bPoleSwingReverses(3.0f, -3.0f)) << "wrapped: 0.28 apart";
}

// Equal distance and height: nearer the aim wins; equal angle and distance: 2.5 up beats
// level; the comparison is a strict order, so the pick never depends on the world's order.
TEST(HarvikLeapArithmetic, LeapCandidatesCompareByAStrictOrder) {
  typedef CHarvik::SLeapCandidate C;
  EXPECT_TRUE(CHarvik::bBetterLeapCandidate({0.1f, 10, 0}, {0.5f, 10, 0}, true));
  EXPECT_FALSE(CHarvik::bBetterLeapCandidate({0.5f, 10, 0}, {0.1f, 10, 0}, true));
  EXPECT_TRUE(CHarvik::bBetterLeapCandidate({0.2f, 10, 2.5f}, {0.2f, 10, 0}, true));
  EXPECT_FALSE(CHarvik::bBetterLeapCandidate({0.2f, 10, 0}, {0.2f, 10, 2.5f}, true));
  EXPECT_FALSE(CHarvik::bBetterLeapCandidate({0.2f, 10, 0}, {0.2f, 10, 2.5f}, false)) << "a tie keeps the earlier";
  std::vector<C> all;
  for (float a : {0.0f, 0.7f, 1.5f})
    for (float d : {3.0f, 12.0f, 24.0f})
      for (float dy : {-10.0f, 0.0f, 2.5f, 8.0f}) all.push_back({a, d, dy});
  for (bool bRise : {false, true})
    for (const C& a : all) {
      EXPECT_FALSE(CHarvik::bBetterLeapCandidate(a, a, bRise));
      for (const C& b : all)
        EXPECT_FALSE(CHarvik::bBetterLeapCandidate(a, b, bRise) && CHarvik::bBetterLeapCandidate(b, a, bRise));
    }
}

// ---- A hero among leap targets ---------------------------------------------------------------------

// A hero whose footing the test decides (he has no body here).
class CTraversalHero : public CHarvik {
 public:
  bool isOnGround() override { return m_bTestOnGround; }
  bool m_bTestOnGround = true;
};

class HarvikTraversal : public ::testing::Test {
 protected:
  void SetUp() override {
    initScratchMemory();
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    m_poGame->m_fDt = kTraversalFrame;
    m_poHero = new CTraversalHero;
    m_poHero->setName("Hero");
    place(m_poHero, CVector(0, 0, 0));
    DynamicString error;
    CStrList warnings;
    m_poHero->m_poSM->setup(error, warnings);
    m_poHero->m_poSM->m_pOwner = m_poHero;
    m_poHero->m_fHealth = m_poHero->m_fHealthMax = 100.0f;
    m_poHero->m_poSM->vUpdate(0.0f);
    m_poShield = new CShield;
    m_poShield->setName("Shield");
    place(m_poShield, CVector(0, 4, 0));
    m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield);
    enter(S_IDLE);
  }
  void TearDown() override {
    m_poHero->m_hShield = CEntityHandle<CShield>();
    m_poGame->unloadLevel();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    killScratchMemory();
  }
  template <class T>
  T* place(T* actor, const CVector& position, float heading = 0.0f) {
    m_poGame->addActorToList(actor);
    const CEulerAngles angles(0.0f, heading, 0.0f);
    actor->setPosEulerAngles(&position, &angles);
    m_poGame->enableActor(actor, true);
    actor->insertIntoBsp();
    return actor;
  }
  // A leap target with the game actor flags, half a foot across (the reach of the pick
  // counts its bounds); no floor is looked for under it.
  CActor* target(const CVector& position, uint32_t flags, float heading = 0.0f) {
    CActor* actor = new CActor;
    actor->setBoundingBox(CBoundingBox3D(CVector(-0.25f, -0.25f, -0.25f), CVector(0.25f, 0.25f, 0.25f)));
    place(actor, position, heading);
    actor->vSetGameActorFlag(flags | c_mGameActorFlag_SkipPlatformRaycast, true);
    return actor;
  }
  // A targetable line path through the world points.
  CLinePath* path(const std::vector<CVector>& points, bool bZipLine, float fSpeed = -1.0f) {
    CLinePath* line = new CLinePath;
    line->setName(bZipLine ? "Zip" : "Rail");
    m_poGame->addActorToList(line);
    line->setWorldPosition(points[0]);
    line->setKeyCount(static_cast<int>(points.size()));
    for (int i = 0; i < line->getKeyCount(); ++i) line->getKey(i)->position = points[i] - points[0];
    line->updateBoundingBoxAndPosFromKeyData();
    line->m_bRailSlide = !bZipLine;
    line->m_bZipLine = bZipLine;
    line->m_fSpeed = fSpeed;
    line->vSetGameActorFlagTargetable(true);
    m_poGame->enableActor(line, true);
    line->insertIntoBsp();
    return line;
  }
  void stand(const CVector& at, float heading = 0.0f) {
    const CEulerAngles angles(0.0f, heading, 0.0f);
    m_poHero->setPosEulerAngles(&at, &angles);
  }
  void stick(float fHeading, float fMagnitude = 1.0f) {
    m_poHero->m_fStickHeading = fHeading;
    m_poHero->m_fStickMagnitude = fMagnitude;
  }
  // The frame's share of traversal: the targets, the tightrope flag the body placement
  // would set, then the machine.
  void frame() {
    m_poHero->poNearestLinePath();
    m_poHero->vProcessTraversalTargets(kTraversalFrame);
    m_poHero->m_bOnTightrope = m_poHero->isOnLinePath();
    m_poHero->m_poSM->vUpdate(kTraversalFrame);
  }
  // The hero set leaping to a way point 10 feet ahead that names the one given.
  CWayPoint* leapToWayPointNaming(CWayPoint* next) {
    CWayPoint* first = place(new CWayPoint, CVector(0, 0, 10));
    first->m_hAutojumpToWaypoint = CEntityHandle<CActor>(next);
    m_poHero->vJumpToActor(first);
    return first;
  }
  CActor* pick() {
    CVector point;
    return m_poHero->poPickPlatformingTarget(point);
  }
  void enter(EState state) { m_poHero->m_poSM->s(state); }
  EState state() const { return m_poHero->m_poSM->m_eCurrentState; }

  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPrevious = nullptr;
  CTraversalHero* m_poHero = nullptr;  // listed: the level frees it
  CShield* m_poShield = nullptr;
};

TEST_F(HarvikTraversal, TheStickOrTheFacingAimsThePick) {
  CActor* ahead = target(CVector(0, 0, 12), c_mGameActorFlag_Platform);
  CActor* right = target(CVector(12, 0, 0), c_mGameActorFlag_Platform);
  stick(0.0f, 0.0f);
  EXPECT_EQ(pick(), ahead) << "the stick released: along his facing";
  stand(CVector(0, 0, 0), kTraversalPi / 2);
  EXPECT_EQ(pick(), right);
  stand(CVector(0, 0, 0), 0.0f);
  stick(kTraversalPi / 2, 0.2f);
  EXPECT_EQ(pick(), ahead) << "inside the dead zone the stick does not count";
  stick(kTraversalPi / 2, 1.0f);
  EXPECT_EQ(pick(), right);
}

TEST_F(HarvikTraversal, EachFilterOfThePickAtItsEdge) {
  const struct {
    const char* szCase;
    CVector at;
    uint32_t flags;
    bool bShieldCarried;
    bool bPicked;
  } cases[] = {
      {"a platform 5.1 ahead", CVector(0, 0, 5.1f), c_mGameActorFlag_Platform, true, true},
      {"one 5 ahead is too near", CVector(0, 0, 5.0f), c_mGameActorFlag_Platform, true, false},
      {"one 24.9 ahead", CVector(0, 0, 24.9f), c_mGameActorFlag_Platform2, true, true},
      {"one 25.5 ahead is out of reach, its bounds too", CVector(0, 0, 25.5f), c_mGameActorFlag_Platform, true, false},
      {"10.9 up", CVector(0, 10.9f, 10), c_mGameActorFlag_Platform, true, true},
      {"11 up is too high", CVector(0, 11.0f, 10), c_mGameActorFlag_Platform, true, false},
      {"15.9 down", CVector(0, -15.9f, 10), c_mGameActorFlag_Platform, true, true},
      {"16 down is too low", CVector(0, -16.0f, 10), c_mGameActorFlag_Platform, true, false},
      {"89° aside", CVector(10 * std::sin(1.553f), 0, 10 * std::cos(1.553f)), c_mGameActorFlag_Platform, true, true},
      {"91° aside", CVector(10 * std::sin(1.588f), 0, 10 * std::cos(1.588f)), c_mGameActorFlag_Platform, true, false},
      {"a pole behind is outside the angle", CVector(0, 0, -10), c_mGameActorFlag_PoleSwing, true, false},
      {"a wall spot right behind him", CVector(0, 3, -4.9f), c_mGameActorFlag_ShieldClimb, true, true},
      {"one 5 behind him", CVector(0, 3, -5.0f), c_mGameActorFlag_ShieldClimb, true, false},
      {"a wall spot needs the shield at hand", CVector(0, 3, 8), c_mGameActorFlag_ShieldClimb, false, false},
      {"a plain actor is no target", CVector(0, 0, 10), c_mGameActorFlag_Targetable, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CActor* candidate = target(c.at, c.flags);
    m_poShield->m_eShieldState = c.bShieldCarried ? c_eShieldState_Carried : c_eShieldState_Thrown;
    CVector point;
    CActor* picked = m_poHero->poPickPlatformingTarget(point);
    EXPECT_EQ(picked == candidate, c.bPicked);
    if (c.bPicked) {
      EXPECT_TRUE(isWithinTolerance(point, c.at, 1e-4f));
    }
    delete candidate;
  }
  m_poShield->m_eShieldState = c_eShieldState_Carried;
}

TEST_F(HarvikTraversal, ALinePathWinsOnlyWhileNoActorQualifies) {
  CLinePath* rail = path({CVector(-10, 2, 15), CVector(10, 2, 15)}, false);
  EXPECT_EQ(pick(), rail);
  EXPECT_EQ(m_poHero->m_hPlatformLinePath.ptr(), rail);
  CActor* platform = target(CVector(0, 0, 22), c_mGameActorFlag_Platform);
  EXPECT_EQ(pick(), platform) << "the first qualifying actor replaces it, however far";
  EXPECT_EQ(m_poHero->m_hPlatformLinePath.ptr(), nullptr);
  delete platform;
  rail->m_bZipLine = true;
  EXPECT_EQ(pick(), nullptr) << "a zip line is never leapt at";
  rail->m_bZipLine = false;
  rail->vSetGameActorFlagTargetable(false);
  EXPECT_EQ(pick(), nullptr) << "nor a path that is not targetable";
  rail->vSetGameActorFlagTargetable(true);
  // Within 5 of the centre the path is too near.
  stand(CVector(0, 0, 11));
  EXPECT_EQ(pick(), nullptr);
}

TEST_F(HarvikTraversal, TheLeapsEventFitsItsTarget) {
  const struct {
    const char* szCase;
    uint32_t flags;
    EState eFrom;
    EState eLeap;
  } cases[] = {
      {"a platform", c_mGameActorFlag_Platform, S_IDLE, S_ROLLFORWARD},
      {"a pole", c_mGameActorFlag_PoleSwing, S_RUN, S_JUMPTOPOLESWING},
      {"a wall spot from the ground", c_mGameActorFlag_ShieldClimb, S_WALK, S_ROLLFORWARD},
      {"a wall spot from the wall", c_mGameActorFlag_ShieldClimb, S_SHIELDCLIMB, S_JUMPTOSHIELDCLIMB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CActor* goal = target(CVector(0, 4, 12), c.flags);
    enter(c.eFrom);
    m_poHero->vPrepareForJump(true);
    EXPECT_EQ(state(), c.eLeap);
    EXPECT_EQ(m_poHero->m_hJumpTarget.ptr(), goal);
    EXPECT_EQ(m_poHero->m_poActionTarget, goal) << "the base steers by it";
    EXPECT_EQ(m_poHero->m_eLeapStartState, c.eFrom);
    enter(S_IDLE);
    delete goal;
  }
  // Standing on an AI character locks his leaps.
  CActor* goal = target(CVector(0, 0, 12), c_mGameActorFlag_Platform);
  m_poHero->m_bJumpLock = true;
  m_poHero->vPrepareForJump(true);
  EXPECT_EQ(state(), S_IDLE);
  EXPECT_EQ(m_poHero->m_hJumpTarget.ptr(), nullptr);
  m_poHero->m_bJumpLock = false;
  delete goal;
}

TEST_F(HarvikTraversal, AQueuedLeapTooFarAboveIsDroppedForAFreshPick) {
  CActor* near = target(CVector(0, 2, 12), c_mGameActorFlag_Platform);
  CActor* high = target(CVector(0, 30, 40), c_mGameActorFlag_Platform);
  for (float fHeight : {11.0f, 11.1f}) {
    SCOPED_TRACE(fHeight);
    enter(S_IDLE);
    m_poHero->m_hQueuedNextJump = CEntityHandle<CActor>(high);
    m_poHero->m_vecQueuedJumpPos = CVector(0, fHeight, 40);
    m_poHero->vPrepareForJump(true);
    EXPECT_EQ(m_poHero->m_hJumpTarget.ptr(), fHeight > 11.0f ? near : high);
    EXPECT_FALSE(m_poHero->bHasQueuedJump());
  }
  delete near;
  delete high;
}

// A leap with no animation (E = 0) still launches with a finite speed: the flight is one
// frame long, and the roll ends on its first frame. The target stands half a foot up: with
// the rise the average frame rate adds (up to 4, from the frames earlier tests ran) the leap
// is still a level one.
TEST_F(HarvikTraversal, ALeapWithoutItsAnimationFliesOneFrame) {
  target(CVector(0, 0.5f, 10), c_mGameActorFlag_Platform);
  m_poHero->vPrepareForJump(true);
  ASSERT_EQ(state(), S_ROLLFORWARD);
  const float rise = 0.5f + CHarvik::fFrameRateRiseBonus(CHarvik::fAverageFrameRate()) + 1.2f;
  EXPECT_FLOAT_EQ(m_poHero->m_fJumpVelocityY, CHarvik::fLeapLaunchSpeed(rise, 1.0f / 30.0f));
  EXPECT_TRUE(std::isfinite(m_poHero->m_fJumpVelocityY));
  EXPECT_FLOAT_EQ(m_poHero->m_fMoveSpeed, CHarvik::kDefaultJumpSpeed);
  frame();
  EXPECT_EQ(state(), S_JUMPLAND) << "on the ground at the end of the leap";
  EXPECT_EQ(m_poHero->m_hJumpTarget.ptr(), nullptr) << "the landing ends the leap";
  EXPECT_TRUE(m_poHero->m_bCameFromLeap);
}

TEST_F(HarvikTraversal, RailSlideRiddenToItsEndAndLeftByALeap) {
  CLinePath* rail = path({CVector(0, 0, 0), CVector(0, 0, 40)}, false, 30.0f);
  stand(CVector(0, 0.5f, 5));
  frame();
  ASSERT_TRUE(m_poHero->m_bOnTightrope);
  enter(S_RESTARTMOTION);
  EXPECT_EQ(state(), S_RAILSLIDE);
  frame();
  EXPECT_EQ(state(), S_RAILSLIDE);
  EXPECT_FLOAT_EQ(m_poHero->m_fMoveSpeed, 30.0f) << "the path's own speed";
  rail->m_fSpeed = -1.0f;
  frame();
  EXPECT_FLOAT_EQ(m_poHero->m_fMoveSpeed, m_poHero->fGetTweak_Gamepad_SpeedRun()) << "else the run speed";
  // Past its end: off the path, back to his own motion.
  stand(CVector(0, 0, 44));
  frame();
  EXPECT_FALSE(m_poHero->m_bOnTightrope);
  EXPECT_EQ(state(), S_IDLE);

  // Action on the rail: along it, the leap lands farther on the rail itself (20 ahead);
  // aside, the rail lies more than 14 from the probe and the leap is a hop off it.
  const struct {
    float fStick;
    bool bAlongTheRail;
  } cases[] = {{0.0f, true}, {kTraversalPi / 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bAlongTheRail ? "along" : "aside");
    enter(S_IDLE);
    stand(CVector(0, 0, 15));
    frame();
    enter(S_RESTARTMOTION);
    ASSERT_EQ(state(), S_RAILSLIDE);
    stick(c.fStick, 1.0f);
    m_poHero->bProcessEvent(E_ACTION, m_poHero);
    EXPECT_EQ(state(), S_ROLLFORWARD);
    EXPECT_EQ(m_poHero->m_eLeapStartState, S_RAILSLIDE);
    EXPECT_EQ(m_poHero->m_hJumpTarget.ptr(), c.bAlongTheRail ? rail : nullptr);
    if (c.bAlongTheRail) {
      EXPECT_TRUE(isWithinTolerance(m_poHero->m_vecJumpTargetPos, CVector(0, 0, 35), 1e-3f));
    } else {
      EXPECT_FLOAT_EQ(m_poHero->m_fMoveSpeed, 10.0f);
    }
  }
}

TEST_F(HarvikTraversal, TheEdgesOfBeingOnALinePath) {
  path({CVector(0, 0, 0), CVector(0, 0, 40)}, false);
  const struct {
    CVector at;
    bool bOn;
  } cases[] = {
      {CVector(0, 0.99f, 10), true},   {CVector(0, 1.0f, 10), false}, {CVector(0, -0.99f, 10), true},
      {CVector(0, -1.0f, 10), false},  {CVector(3.99f, 0, 10), true}, {CVector(4.0f, 0, 10), false},
      {CVector(0, 0, 43.99f), true},   {CVector(0, 0, 44.0f), false},
  };
  for (const auto& c : cases) {
    stand(c.at);
    frame();
    EXPECT_EQ(m_poHero->isOnLinePath(), c.bOn) << c.at.x << " " << c.at.y << " " << c.at.z;
  }
}

TEST_F(HarvikTraversal, AZipLineNeedsTheShieldAndEndsInAFallOnAction) {
  path({CVector(0, 8, 0), CVector(0, 8, 40)}, true);
  stand(CVector(0, -0.5f, 10));
  m_poShield->m_eShieldState = c_eShieldState_Thrown;
  frame();
  EXPECT_FALSE(m_poHero->m_bOnTightrope) << "no shield to hang from";
  m_poShield->m_eShieldState = c_eShieldState_Carried;
  frame();
  ASSERT_TRUE(m_poHero->m_bOnTightrope) << "hanging 8 below the line";
  enter(S_RESTARTMOTION);
  EXPECT_EQ(state(), S_ZIPLINELAND);
  frame();
  EXPECT_EQ(state(), S_ZIPLINE) << "the landing (with no animation) is over at once";
  m_poHero->bProcessEvent(E_ACTION, m_poHero);
  EXPECT_EQ(state(), S_ZIPFALL);
  frame();
  EXPECT_EQ(m_poHero->m_poLinePath, nullptr) << "falling from a zip line, it is not caught again";
}

TEST_F(HarvikTraversal, DamageOrADeletedPathEndsTheRide) {
  for (bool bZipLine : {false, true}) {
    SCOPED_TRACE(bZipLine ? "zip line" : "rail slide");
    CLinePath* line = path({CVector(0, bZipLine ? 8.0f : 0.0f, 0), CVector(0, bZipLine ? 8.0f : 0.0f, 40)}, bZipLine);
    stand(CVector(0, 0, 10));
    frame();
    enter(S_RESTARTMOTION);
    frame();
    const EState ride = bZipLine ? S_ZIPLINE : S_RAILSLIDE;
    ASSERT_EQ(state(), ride);
    m_poHero->bProcessEvent(E_HURT, m_poHero);
    EXPECT_EQ(state(), S_HURT);
    EXPECT_FALSE(m_poHero->m_hRailSlideLoop.isPlaying());
    EXPECT_FALSE(m_poHero->m_hZiplineLoop.isPlaying());
    EXPECT_EQ(bZipLine ? m_poHero->m_nZiplineEffect : m_poHero->m_nSlideDustEffect, 0);

    enter(S_RESTARTMOTION);
    frame();
    ASSERT_EQ(state(), ride);
    delete line;  // a script may delete it while he rides
    // A motion restart before his next frame does not read the deleted path.
    m_poHero->bProcessEvent(E_RESET, m_poHero);
    EXPECT_EQ(state(), S_IDLE);
    enter(S_RESTARTMOTION);
    frame();
    EXPECT_EQ(m_poHero->m_poLinePath, nullptr);
    EXPECT_FALSE(m_poHero->m_bOnTightrope);
    EXPECT_EQ(state(), S_IDLE);
  }
}

TEST_F(HarvikTraversal, ThePoleSwingHangsAtTheGrabPointAndTurnsAboutPastOneThirtyFive) {
  CActor* pole = target(CVector(0, 10, 12), c_mGameActorFlag_PoleSwing);
  stick(0.0f, 0.0f);
  m_poHero->vPrepareForJump(true);
  ASSERT_EQ(state(), S_JUMPTOPOLESWING);
  EXPECT_TRUE(std::isfinite(m_poHero->m_fJumpVelocityY));
  frame();
  ASSERT_EQ(state(), S_POLESWING);
  frame();
  const CVector grab = m_poHero->vecPoleGrabPoint(pole);
  EXPECT_TRUE(isWithinTolerance(m_poHero->getWorldPosition(), grab, 1e-4f));
  EXPECT_TRUE(isWithinTolerance(grab, CVector(-6, 10, 12), 1e-4f)) << "PoleOffset behind along its X axis";
  EXPECT_EQ(state(), S_POLESWING) << "the stick at his facing: the swing repeats";
  stick(2.3f, 1.0f);
  frame();
  EXPECT_EQ(state(), S_POLESWING) << "under 135°";
  stick(2.4f, 1.0f);
  frame();
  EXPECT_EQ(state(), S_POLESWINGREVERSE);
  EXPECT_EQ(m_poHero->m_fJumpVelocityY, 0.0f);
  stick(0.0f, 1.0f);
  frame();
  EXPECT_EQ(state(), S_POLESWING) << "the turn ends in the swing";
}

TEST_F(HarvikTraversal, TheWallHoldKeepsHimOnTheSpot) {
  CActor* spot = target(CVector(0, 6, 10), c_mGameActorFlag_ShieldClimb);
  m_poHero->vPrepareForJump(true);
  ASSERT_EQ(state(), S_ROLLFORWARD);
  frame();
  ASSERT_EQ(state(), S_SHIELDCLIMB) << "a roll at a wall spot ends on it";
  m_poHero->m_fJumpVelocityY = 5.0f;
  frame();
  EXPECT_TRUE(isWithinTolerance(m_poHero->getWorldPosition(), spot->getWorldPosition(), 1e-4f));
  EXPECT_EQ(m_poHero->m_fJumpVelocityY, 0.0f);
  EXPECT_EQ(m_poHero->m_hJumpTarget.ptr(), spot);
  // The wall spot deleted in flight: the leap ends as a fall rather than hanging on.
  CActor* next = target(CVector(0, 12, 10), c_mGameActorFlag_ShieldClimb);
  m_poHero->vPrepareForJump(true);
  ASSERT_EQ(state(), S_JUMPTOSHIELDCLIMB);
  EXPECT_EQ(m_poHero->m_hJumpTarget.ptr(), next);
  delete next;
  frame();
  EXPECT_EQ(state(), S_FALL);
}

// Without a target the leap is a roll: at an enemy or out of a telegraphed area it goes on
// into his motion, otherwise it is a hop in place (stick idle) that lands.
TEST_F(HarvikTraversal, WithoutATargetTheLeapIsARollOrAHop) {
  for (bool bDanger : {true, false}) {
    SCOPED_TRACE(bDanger ? "in a telegraphed area" : "a hop");
    enter(S_IDLE);
    stick(0.0f, 0.0f);
    m_poHero->vSetInDangerArea(bDanger);
    m_poHero->vPrepareForJump(true);
    ASSERT_EQ(state(), S_ROLLFORWARD);
    EXPECT_EQ(m_poHero->m_bLeapToMotion, bDanger);
    EXPECT_FLOAT_EQ(m_poHero->m_fMoveSpeed, bDanger ? 10.0f : 0.0f);
    frame();
    EXPECT_EQ(state(), bDanger ? S_IDLE : S_JUMPLAND);
  }
  m_poHero->vSetInDangerArea(false);
}

// A roll with no target that finds one in its first half second chains a leap to it.
TEST_F(HarvikTraversal, ARollChainsALeapToATargetFoundInItsFirstHalfSecond) {
  for (float fAge : {0.45f, 0.55f}) {
    SCOPED_TRACE(fAge);
    enter(S_IDLE);
    stick(0.0f, 0.0f);
    m_poHero->vPrepareForJump(true);
    ASSERT_EQ(state(), S_ROLLFORWARD);
    CActor* late = target(CVector(0, 0, 12), c_mGameActorFlag_Platform);
    m_poHero->m_poSM->m_fTimeInState = fAge - kTraversalFrame;
    frame();
    EXPECT_EQ(m_poHero->m_hJumpTarget.ptr(), fAge < 0.5f ? late : nullptr);
    EXPECT_EQ(state(), fAge < 0.5f ? S_ROLLFORWARD : S_JUMPLAND);
    delete late;
  }
}

// A way point that names another hands the hero on to it at the end of the leap, and
// counts it.
TEST_F(HarvikTraversal, AWayPointHandsTheLeapOnToTheNextOne) {
  CWayPoint* second = place(new CWayPoint, CVector(0, 0, 20));
  CWayPoint* first = leapToWayPointNaming(second);
  ASSERT_EQ(state(), S_ROLLFORWARD);
  frame();
  EXPECT_EQ(state(), S_ROLLFORWARD);
  EXPECT_EQ(m_poHero->m_hJumpTarget.ptr(), second);
  EXPECT_TRUE(isWithinTolerance(m_poHero->m_vecJumpTargetPos, CVector(0, 0, 20), 1e-4f));
  frame();
  EXPECT_EQ(state(), S_JUMPLAND) << "the second names no other: the leap lands";
  EXPECT_EQ(first->m_nHandOns, 1) << "the first counts the hand-on its closing line tells";
  EXPECT_EQ(second->m_nHandOns, 0);
  // The hand-on is the first's act in the run's census; the second did nothing.
  DynamicString acts;
  EXPECT_TRUE(first->bActsText(acts));
  EXPECT_NE(std::strstr(acts, "triggered 1"), nullptr) << static_cast<const char*>(acts);
  EXPECT_FALSE(second->bActsText(acts));
}

// A leap that touches down at a way point naming another before its animation has run out
// lands there: only the leap's end hands on.
TEST_F(HarvikTraversal, TouchingDownAtAWayPointLandsWithoutHandingOn) {
  CWayPoint* second = place(new CWayPoint, CVector(0, 0, 20));
  CWayPoint* first = leapToWayPointNaming(second);
  ASSERT_EQ(state(), S_ROLLFORWARD);
  // The placement moves a body: one in a world of its own, for this frame.
  gSweepObjects->init();
  gPhysics->init();
  m_poHero->m_poBody = BodyCreate(gPhysics->m_poWorld);
  m_poHero->m_bWasOnGround = false;
  CVector disp(0.0f, 0.0f, 0.0f);
  m_poHero->updateBodyForDisp(disp);
  EXPECT_EQ(state(), S_JUMPLAND);
  EXPECT_EQ(first->m_nHandOns, 0);
  BodyDestroy(m_poHero->m_poBody);
  m_poHero->m_poBody = nullptr;
  gPhysics->killSet();
  gPhysics->kill();
}

// A leap that ends three feet up drops him at fifty feet a second: the step that reaches the
// floor stops on it, and the landing stops the body there, so that no frame finds him under it.
TEST_F(HarvikTraversal, AFallStopsOnTheFloorInTheStepThatReachesIt) {
  std::vector<SBvtTriDesc> tris;
  addAvoidanceLevelQuad(tris, CVector(-20, 0, -20), CVector(-20, 0, 20), CVector(20, 0, 20), CVector(20, 0, -20));
  DynamicString error;
  ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
  gSweepObjects->init();
  gPhysics->init();
  stand(CVector(0.0f, 2.86f, 0.0f));
  m_poHero->createBody();
  ASSERT_NE(m_poHero->m_poBody, nullptr);
  enter(S_FALL);
  m_poHero->m_bWasOnGround = false;
  // A frame of the body placement and the physics step that follows it; the body world has
  // no floor of its own: gravity goes on pulling the body after it lands.
  const auto step = [&] {
    m_poHero->m_bTestOnGround = m_poHero->getWorldPosition().y < 0.5f;
    CVector disp(0.0f, 0.0f, 0.0f);
    m_poHero->updateBodyForDisp(disp);
    gPhysics->process(kTraversalFrame, 1);
    m_poHero->simUpdate();
  };
  for (int frame = 0; frame < 6 && state() != S_JUMPLAND; ++frame) {
    step();
    EXPECT_GT(m_poHero->getWorldPosition().y, -0.05f) << "frame " << frame << " of the fall ends under the floor";
  }
  ASSERT_EQ(state(), S_JUMPLAND);
  EXPECT_GT(m_poHero->getWorldPosition().y, -0.05f) << "the landing frame";
  EXPECT_GT(BodyGetLinearVel(m_poHero->m_poBody)[1], -2.0f) << "the fall's speed goes on after the landing";
  m_poHero->killBodyAndGeom();
  gPhysics->killSet();
  gPhysics->kill();
  unloadAvoidanceLevel();
}

// At a leap's end a way point hands on only from a leap, and only to a way point the leap's
// target names; else nothing changes and the caller finishes the leap.
TEST_F(HarvikTraversal, ALeapComingDownAtAWayPointGoesOnOnlyToTheOneItNames) {
  CWayPoint* first = place(new CWayPoint, CVector(0, 0, 10));
  CWayPoint* second = place(new CWayPoint, CVector(0, 0, 20));
  CWayPoint* last = place(new CWayPoint, CVector(0, 0, 30));
  first->m_hAutojumpToWaypoint = CEntityHandle<CActor>(second);
  struct SCase {
    const char* szWhat;
    CActor* poTarget;
    bool bLeaping;
    bool bHandsOn;
    CActor* poNext;
  };
  const SCase cases[] = {
      {"a way point naming another", first, true, true, second},
      {"a way point naming none", last, true, false, last},
      {"no leap under way", first, false, false, first},
  };
  for (const SCase& c : cases) {
    m_poHero->vJumpToActor(c.poTarget);
    ASSERT_EQ(state(), S_ROLLFORWARD) << c.szWhat;
    if (!c.bLeaping) m_poHero->m_poSM->s(S_IDLE);
    m_poHero->m_hJumpTarget = CEntityHandle<CActor>(c.poTarget);
    EXPECT_EQ(m_poHero->bLeapHandsOn(), c.bHandsOn) << c.szWhat;
    EXPECT_EQ(m_poHero->m_hJumpTarget.ptr(), c.poNext) << c.szWhat;
    EXPECT_EQ(state(), c.bLeaping ? S_ROLLFORWARD : S_IDLE) << c.szWhat;
    m_poHero->m_poSM->s(S_IDLE);
  }
}

// The leap's animation plays out: on the test figure, whose leaps last a second, a way point
// that names another hands the hero on to it on the frame the animation ends, and not before
// (a hand-on at the leap's start would send him on from where he stands).
class HarvikLeapAnimation : public CHarvikResourceFixture {
 protected:
  CWayPoint* wayPoint(const CVector& at) {
    CWayPoint* point = new CWayPoint;
    m_poGame->addActorToList(point);
    point->setWorldPosition(at);
    m_poGame->enableActor(point, true);
    // No floor is looked for under it: the leap stays a level one.
    point->vSetGameActorFlag(c_mGameActorFlag_SkipPlatformRaycast, true);
    return point;
  }
};

TEST_F(HarvikLeapAnimation, AWayPointHandsTheLeapOnWhenItsAnimationEnds) {
  CWayPoint* second = wayPoint(CVector(0, 0, 20));
  CWayPoint* first = wayPoint(CVector(0, 0, 10));
  first->m_hAutojumpToWaypoint = CEntityHandle<CActor>(second);
  m_poHero->vJumpToActor(first);
  ASSERT_EQ(m_poHero->m_poSM->m_eCurrentState, S_ROLLFORWARD);
  ASSERT_FALSE(m_poHero->m_bStateAnimationMissing) << m_poHero->m_modelInstance.szAnimation_GetAnimationCurrent(0);
  int frame = 0;
  bool bEnded = false;
  while (first->m_nHandOns == 0 && frame < 60) {
    ++frame;
    m_poHero->advanceAnimation(kHeroFrame);
    bEnded = m_poHero->m_modelInstance.bAnimation_Complete(0, false);
    m_poHero->m_poSM->vUpdate(kHeroFrame);
    if (first->m_nHandOns != 0) break;
    ASSERT_EQ(m_poHero->m_hJumpTarget.ptr(), first) << "frame " << frame;
    ASSERT_FALSE(bEnded) << "the leap's animation ended on frame " << frame << " and the way point did not hand on";
  }
  ASSERT_EQ(first->m_nHandOns, 1) << "after " << frame << " frames";
  EXPECT_TRUE(bEnded) << "handed on at frame " << frame << ", before the leap's animation ended";
  EXPECT_GT(frame, 25) << "a second's leap";
  EXPECT_EQ(m_poHero->m_hJumpTarget.ptr(), second);
  EXPECT_EQ(m_poHero->m_poSM->m_eCurrentState, S_ROLLFORWARD) << "the leap to the next way point begins";
}

}  // namespace
