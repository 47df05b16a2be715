// The chase on a small written navigation mesh (an L of 4-foot cells, 12 feet wide): a
// chaser walked along its path arrives, re-plans after its interval (and never with a
// negative one), times out, takes the start and goal fallbacks off the mesh, and keeps its
// clearance to its own query. Then the awareness answers and the sound signal.
#include "game/actors/BCCharacter.h"

#include "anim/SkeletalAnimation.h"
#include "core/CString.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "game/ai/Awareness.h"
#include "game/flow/SMTables.h"
#include "io/MemoryStream.h"
#include "tests/game/actors/TestActors.h"
#include "tests/world/NavCellMesh.h"
#include "tools/NavMeshWriter.h"
#include "world/NavMesh.h"
#include "world/NavMeshPathQuery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The chase tests place a chaser and its goal or target on a small mesh, plan with
// bMotionSetup_Chase, then call bMotionProcess_Chase step by step until it returns true. Between
// steps walk() moves the chaser toward the path point the chase has picked; tests that leave
// walk() out keep it standing, so that only timers and target moves matter. The plan is read back
// through path(). Mesh and game are reached through the globals gNavMesh and gGameBase, which the
// fixture swaps in for each test and restores after it. The other tests call the query, default
// and awareness functions directly, without a chase.
const float kChaseCell = 4.0f;
// Rows run along +z, columns along +x: a 40-foot corridor along x, then 28 feet up z.
const std::vector<std::string> kChaseEll = {"aaaaaaaaaa", "aaaaaaaaaa", "aaaaaaaaaa", ".......aaa", ".......aaa",
                                            ".......aaa", ".......aaa", ".......aaa", ".......aaa", ".......aaa"};

// The caller owns the mesh and must keep it alive for as long as gNavMesh points at it.
std::unique_ptr<CNavMesh> chaseMesh(const std::vector<std::string>& rows) {
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  loadNavCells(*mesh, rows, kChaseCell);
  return mesh;
}

class CChaser : public CBCCharacter {
 public:
  CChaser() {
    m_nCreateStatus = kStateEnabled;
    m_fCapsuleRadius = 1.0f;
    // The box is 2 feet square and 6 feet high with the feet at the origin, so its centre lies 3
    // feet above the position given to placeAt.
    setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 6, 1)));
  }
  void placeAt(const CVector& at) {
    const CEulerAngles angles(0.0f, 0.0f, 0.0f);
    setPosEulerAngles(&at, &angles);
  }
  // Walks toward the path point the chase aims at, as its motor would.
  void walk(float speed, float dt) {
    // Past the last path point there is nothing to aim at, and reading the array there would give
    // a stale point. The query pointer is not tested, so call this only after a setup has
    // succeeded.
    if (m_nPathPoint >= m_poPathQuery->m_nPathCount) return;
    CVector d = m_poPathQuery->m_avecPath[m_nPathPoint] - getWorldPosition();
    // Only the ground distance counts: a height difference neither uses up part of the step nor
    // lifts the chaser.
    d.y = 0.0f;
    const float step = speed * dt;
    // A longer way is cut to one step, 12 ft/s * 0.1 s = 1.2 feet in run(); a shorter one is taken
    // whole, so the chaser lands on the point instead of swinging past it.
    if (d.length() > step) d.setLength(step);
    placeAt(getWorldPosition() + d);
  }
  // Refers to the chaser's live query rather than a copy, so reading it again after a step shows a
  // re-planned path.
  const SNavMeshPathQuery& path() const { return *m_poPathQuery; }
};

class BCCharacterChaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_poPreviousMesh = gNavMesh;
    m_poMesh = chaseMesh(kChaseEll);
    gNavMesh = m_poMesh.get();
    m_poPreviousGame = gGameBase;
    m_poGame.reset(new CTestGameBase);
    gGameBase = m_poGame.get();
  }
  // The actors go first, while the mesh and game they were used with are still installed. The
  // globals are restored before the test game is deleted, so gGameBase never points at a dead
  // object; the mesh lives on until the fixture itself is destroyed.
  void TearDown() override {
    m_chasers.clear();
    m_targets.clear();
    gNavMesh = m_poPreviousMesh;
    gGameBase = m_poPreviousGame;
    m_poGame.reset();
  }
  // The fixture owns the actor. The vector holds pointers, so one returned earlier stays valid
  // when later calls make the vector grow.
  CChaser* chaser(const CVector& at) {
    m_chasers.emplace_back(new CChaser);
    m_chasers.back()->placeAt(at);
    return m_chasers.back().get();
  }
  CChaser* target(const CVector& at) {
    m_targets.emplace_back(new CChaser);
    m_targets.back()->placeAt(at);
    return m_targets.back().get();
  }
  // Steps and walks the chase until it reports its end; the seconds it took, or -1 when
  // it runs past the limit.
  float run(CChaser* c, float speed, float limit) {
    // The chase is processed before the walk, so one that is already over returns 0 without
    // moving. That is why callers test for a result of at least 0, not above it.
    const float dt = 0.1f;
    for (float t = 0.0f; t < limit; t += dt) {
      if (c->bMotionProcess_Chase(dt)) return t;
      c->walk(speed, dt);
    }
    return -1.0f;
  }

  CNavMesh* m_poPreviousMesh = nullptr;
  std::unique_ptr<CNavMesh> m_poMesh;
  CGameBase* m_poPreviousGame = nullptr;
  std::unique_ptr<CTestGameBase> m_poGame;
  std::vector<std::unique_ptr<CChaser>> m_chasers;
  std::vector<std::unique_ptr<CChaser>> m_targets;
};

TEST_F(BCCharacterChaseTest, AChaserWalksRoundTheCornerToAPointAndArrives) {
  CChaser* c = chaser(CVector(4, 0, 6));
  CBCCharacter::SChaseInfo info;
  info.bUseGoal = true;
  info.vecGoal = CVector(34, 0, 38);
  ASSERT_TRUE(c->bMotionSetup_Chase(info));
  EXPECT_FALSE(c->m_oChaseInfo.bArrived);
  EXPECT_FLOAT_EQ(c->m_fStateTimer, 60.0f);
  // Start and goal lie in different arms of the L, so a straight two-point path would leave the
  // mesh.
  ASSERT_GE(c->path().m_nPathCount, 3) << "the corner";
  EXPECT_EQ(c->path().m_avecPath[c->path().m_nPathCount - 1], info.vecGoal);
  const float seconds = run(c, 12.0f, 30.0f);
  ASSERT_GE(seconds, 0.0f);
  EXPECT_TRUE(c->m_oChaseInfo.bArrived);
  // Squared feet: the arrival radius is 5 feet, the same limit the next test meets exactly.
  EXPECT_LE((c->getWorldPosition() - info.vecGoal).lengthSq(), 25.0f);
  // Without bMoveByVelocity the chase drives the animation, not the velocity.
  EXPECT_EQ(c->m_vecExtraVelocity.lengthSq(), 0.0f);
}

TEST_F(BCCharacterChaseTest, AGoalWithinTheArrivalRadiusArrivesAtOnceAndNoGoalFails) {
  CChaser* c = chaser(CVector(4, 0, 6));
  CBCCharacter::SChaseInfo info;
  info.bUseGoal = true;
  // Offsets of 3 and 4 feet give 9 + 16 = 25, exactly on the limit, so this also pins the
  // comparison as inclusive.
  info.vecGoal = CVector(7, 0, 10);  // 5 feet: 25 ft²
  ASSERT_TRUE(c->bMotionSetup_Chase(info));
  EXPECT_TRUE(c->m_oChaseInfo.bArrived);
  // Even a chase that is over at once leaves a path behind, whose single point is the goal.
  ASSERT_EQ(c->path().m_nPathCount, 1);
  EXPECT_EQ(c->path().m_avecPath[0], info.vecGoal);
  EXPECT_TRUE(c->bMotionProcess_Chase(0.1f));

  CBCCharacter::SChaseInfo nothing;  // no target and no goal
  EXPECT_FALSE(c->bMotionSetup_Chase(nothing));
  CBCCharacter::SChaseInfo lost;
  lost.bUseGoal = true;
  lost.vecGoal = CVector(200, 0, 200);  // far from the mesh: no path
  EXPECT_FALSE(c->bMotionSetup_Chase(lost));
}

TEST_F(BCCharacterChaseTest, ATargetActorIsReplannedAfterTheIntervalAndNeverWithANegativeOne) {
  for (float interval : {1.0f, -1.0f}) {
    SCOPED_TRACE(interval);
    CChaser* c = chaser(CVector(4, 0, 6));
    CChaser* t = target(CVector(36, 0, 6));
    CBCCharacter::SChaseInfo info;
    info.hTarget = CEntityHandle<CActor>(t);
    info.fRepathInterval = interval;
    ASSERT_TRUE(c->bMotionSetup_Chase(info));
    // The target moves to the far end of the other arm after the plan was made, so the query's
    // goal shows which position the current path was planned for.
    t->placeAt(CVector(34, 0, 38));
    // Nine steps make 0.9 s, just short of the interval. The chaser is not walked, so it cannot
    // arrive in the meantime.
    for (int i = 0; i < 9; ++i) ASSERT_FALSE(c->bMotionProcess_Chase(0.1f));
    EXPECT_EQ(c->path().m_vecGoal, CVector(36, 0, 6)) << "before the interval";
    // Two more steps rather than one, since ten additions of 0.1 in floating point need not reach
    // 1 s exactly.
    EXPECT_FALSE(c->bMotionProcess_Chase(0.1f));
    EXPECT_FALSE(c->bMotionProcess_Chase(0.1f));
    if (interval > 0.0f) {
      EXPECT_EQ(c->path().m_vecGoal, CVector(34, 0, 38)) << "re-planned after 1 s";
      // The timer counts down from the interval. At most one 0.1 s step follows the re-plan, which
      // leaves about 0.9; the bound of 0.85 allows for rounding.
      EXPECT_GT(c->m_oChaseInfo.fRepathTimer, 0.85f) << "the next re-plan is an interval away";
    } else {
      EXPECT_EQ(c->path().m_vecGoal, CVector(36, 0, 6)) << "never re-planned";
    }
  }
}

TEST_F(BCCharacterChaseTest, AChaseThatNeverArrivesTimesOutDespiteReplanning) {
  CChaser* c = chaser(CVector(4, 0, 6));
  CChaser* t = target(CVector(34, 0, 38));
  CBCCharacter::SChaseInfo info;
  info.hTarget = CEntityHandle<CActor>(t);
  ASSERT_TRUE(c->bMotionSetup_Chase(info));
  // The step that ends the chase is not counted: 60 s / 0.5 s = 120 calls, of which 119 return
  // false. Re-plans along the way must not restart the 60 s timer. The limit of 1000 only keeps a
  // failing test from looping forever.
  int steps = 0;
  while (!c->bMotionProcess_Chase(0.5f) && steps < 1000) ++steps;
  EXPECT_EQ(steps, 119) << "the 120th half-second step ends it";
  EXPECT_FALSE(c->m_oChaseInfo.bArrived);

  // Without the time-out it goes on.
  info.bUseTimeout = false;
  ASSERT_TRUE(c->bMotionSetup_Chase(info));
  // 200 steps make 100 s, well past the 60 s limit.
  for (int i = 0; i < 200; ++i) ASSERT_FALSE(c->bMotionProcess_Chase(0.5f));
}

TEST_F(BCCharacterChaseTest, ATargetActorThatComesNearEndsTheChase) {
  CChaser* c = chaser(CVector(4, 0, 6));
  CChaser* t = target(CVector(36, 0, 6));
  CBCCharacter::SChaseInfo info;
  info.hTarget = CEntityHandle<CActor>(t);
  info.bMoveByVelocity = true;
  ASSERT_TRUE(c->bMotionSetup_Chase(info));
  EXPECT_FALSE(c->bMotionProcess_Chase(0.1f));
  EXPECT_NEAR(c->m_vecExtraVelocity.length(), 12.0f, 1e-3f) << "forward at the chase speed";
  // Now 2 feet off along each axis: 4 + 4 = 8, below 25. The chaser has not been walked, so the
  // end comes from the target's own position and not from progress along the path.
  t->placeAt(CVector(6, 0, 8));
  EXPECT_TRUE(c->bMotionProcess_Chase(0.1f));
  EXPECT_TRUE(c->m_oChaseInfo.bArrived);
}

TEST_F(BCCharacterChaseTest, TheStartAndGoalFallbacksOffTheMesh) {
  // The placement reaches 3 feet here, so an end farther off is reported off the mesh.
  const struct {
    const char* szName;
    CVector start, goal;
    bool bFound;
    // A count of -1 means the length is left open. The counts of the failing cases are not read,
    // because the loop goes on to the next case before that check.
    int nPathCount;
  } cases[] = {
      {"start 10 ft off: placed within 50", CVector(-10, 0, 6), CVector(34, 0, 38), true, -1},
      {"start 60 ft off: no poly near", CVector(-60, 0, 6), CVector(34, 0, 38), false, 0},
      {"both off, 19 ft apart, 4 ft up", CVector(-100, 0, 6), CVector(-81, 4, 6), true, 2},
      {"both off, 21 ft apart", CVector(-100, 0, 6), CVector(-79, 0, 6), false, 0},
      {"both off, 19 ft apart, 6 ft up", CVector(-100, 0, 6), CVector(-81, 6, 6), false, 0},
      {"goal off", CVector(4, 0, 6), CVector(-100, 0, 6), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    SNavMeshPathQuery query;
    query.m_vecStart = c.start;
    query.m_vecGoal = c.goal;
    // Set below the 10 feet of the first case, so that the ordinary placement misses and the wider
    // fallback has to find the start.
    query.m_oPlacement.m_fSearchDistance = 3.0f;
    CBCCharacter::SChaseInfo info;
    // Starts out true so that the check below proves the query wrote the flag.
    info.bBlocked = true;
    CObstacleAvoid avoid;
    EXPECT_EQ(CBCCharacter::bQueryNavMesh(&query, nullptr, &info, &avoid), c.bFound);
    EXPECT_FALSE(info.bBlocked) << "the least avoidance finds nothing in the way";
    if (!c.bFound) continue;
    EXPECT_EQ(query.m_eStatus, eSolveOk);
    if (c.nPathCount > 0) {
      EXPECT_EQ(query.m_nPathCount, c.nPathCount);
    }
    ASSERT_GE(query.m_nPathCount, 2);
    EXPECT_EQ(query.m_avecPath[0], c.start) << "the path begins at the true start";
    EXPECT_EQ(query.m_avecPath[query.m_nPathCount - 1], c.goal);
  }
  EXPECT_FALSE(CBCCharacter::bQueryNavMesh(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(BCCharacterChaseTest, EachChaseKeepsItsClearanceToItsOwnQuery) {
  // Read before any chase is set up, so the checks at the end would notice a setup that wrote to
  // the shared defaults.
  const float desired = SNavMeshPathQuery::defaultDesiredRadius;
  const float minimum = SNavMeshPathQuery::defaultMinimumRadius;
  CChaser* thin = chaser(CVector(4, 0, 6));
  CChaser* wide = chaser(CVector(4, 0, 8));
  wide->m_fCapsuleRadius = 3.0f;
  CBCCharacter::SChaseInfo info;
  info.bUseGoal = true;
  info.vecGoal = CVector(34, 0, 38);
  ASSERT_TRUE(thin->bMotionSetup_Chase(info));
  ASSERT_TRUE(wide->bMotionSetup_Chase(info));
  // With capsule radii of 1 and 3 feet the minimum equals the radius and the desired clearance is
  // one foot more: 2 and 1, then 4 and 3. Thin is checked after wide was set up, so the second
  // setup must not have touched the first query.
  EXPECT_FLOAT_EQ(thin->path().m_fDesiredRadius, 2.0f);
  EXPECT_FLOAT_EQ(thin->path().m_fMinimumRadius, 1.0f);
  EXPECT_FLOAT_EQ(wide->path().m_fDesiredRadius, 4.0f);
  EXPECT_FLOAT_EQ(wide->path().m_fMinimumRadius, 3.0f);
  // A third query still starts from the shared defaults.
  SNavMeshPathQuery third;
  EXPECT_EQ(third.m_fDesiredRadius, desired);
  EXPECT_EQ(third.m_fMinimumRadius, minimum);
  EXPECT_EQ(SNavMeshPathQuery::defaultDesiredRadius, desired);
  EXPECT_EQ(SNavMeshPathQuery::defaultMinimumRadius, minimum);
  EXPECT_EQ(thin->nGetMavMeshComponent(false), 0);
  // Off the mesh in both x and z, where no component can be named and the answer is -1.
  thin->placeAt(CVector(-100, 0, -100));
  EXPECT_EQ(thin->nGetMavMeshComponent(false), -1);
}

TEST_F(BCCharacterChaseTest, FindInfoDefaults) {
  SFindClosestPolyInfo find;
  CBCCharacter::vSetNavMeshFindInfoDefaults(find);
  EXPECT_EQ(find.m_fSearchDistance, 50.0f);
  EXPECT_EQ(find.m_fBelowPlaneTol, 10.0f);
  EXPECT_EQ(find.m_fAbovePlaneTol, 10.0f);
  EXPECT_FLOAT_EQ(find.m_fAboveBandTol, 0.1f);
  EXPECT_FLOAT_EQ(find.m_fBelowBandTol, 0.1f);
  EXPECT_EQ(find.m_nComponent, -1);
  EXPECT_EQ(find.m_nTerrainMask, 5);
  EXPECT_FALSE(find.m_bAltitudeMode);
}

TEST_F(BCCharacterChaseTest, AwarenessAnswersOnNullAndPlainActors) {
  EXPECT_EQ(CBCCharacter::vecAwareness_GetSightTargetPos(nullptr), kZeroVector);
  EXPECT_EQ(CBCCharacter::vecAwareness_GetHearingPos(nullptr), kZeroVector);
  EXPECT_EQ(CBCCharacter::vecAwareness_GetTouchPos(nullptr), kZeroVector);
  EXPECT_EQ(CBCCharacter::fAwareness_GetTouchRadius(nullptr), 0.0f);
  EXPECT_EQ(CBCCharacter::fAwareness_GetSoundBroadcastRadius(nullptr), 0.0f);
  CUserDataList empty;
  EXPECT_EQ(CBCCharacter::fAwareness_GetSoundBroadcastRadius(&empty), 0.0f);
  // A combat character without a model answers with its bounds centre.
  CChaser* c = chaser(CVector(4, 0, 6));
  const CVector centre = c->getBoundsCenter();
  EXPECT_EQ(CBCCharacter::vecAwareness_GetSightTargetPos(c), centre);
  EXPECT_EQ(CBCCharacter::vecAwareness_GetHearingPos(c), centre);
  EXPECT_EQ(CBCCharacter::vecAwareness_GetTouchPos(c), centre);
  // The cast picks the form that takes a user data list; the next call passes a bone name instead.
  // Both fall back to the bounds centre.
  EXPECT_EQ(c->vecAwareness_GetSoundBroadcastPos(static_cast<const CUserDataList*>(nullptr)), centre);
  EXPECT_EQ(c->vecAwareness_GetSoundBroadcastPos("no_such_bone"), centre);
}

TEST_F(BCCharacterChaseTest, ASoundSignalIsHeardWithinReachFromItsSource) {
  CChaser* c = chaser(CVector(4, 0, 6));
  c->setName("Shouter");
  CChaser* nearListener = target(CVector(20, 0, 6));
  CChaser* farListener = target(CVector(200, 0, 6));
  // Passive listeners: they hear 20 ft.
  CAwareness nearEar;
  CAwareness farEar;
  nearEar.init(nearListener, c_eAwarenessTweakPage_AI, true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr);
  farEar.init(farListener, c_eAwarenessTweakPage_AI, true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr);

  SAnimationEvent event;
  event.m_kind = 0;
  event.m_index = 818;
  event.m_userData.n(3);
  // The entries carry a hash of their key, computed without regard to case, and not the key
  // itself.
  event.m_userData[0].m_nNameHash = computeStringHashIgnoreCase("name", 0);
  event.m_userData[0].setString("Grunt");
  event.m_userData[1].m_nNameHash = computeStringHashIgnoreCase("radius", 0);
  event.m_userData[1].setFloat(15.0f);
  event.m_userData[2].m_nNameHash = computeStringHashIgnoreCase("actor", 0);
  // Makes the signalling character itself the source, which is why the near ear then tracks c.
  event.m_userData[2].setString("ME");
  c->processAnimationSignal(&event);
  EXPECT_TRUE(nearEar.bTracking(c)) << "16 ft away: within sqrt(20² + 15²)";
  EXPECT_EQ(nearEar.eGetSenseTriggered(c), CAwareness::eSense_Hearing);
  // The far listener stands 196 feet away, while the combined reach is sqrt(400 + 225) = 25 feet.
  EXPECT_FALSE(farEar.oGetEntry().bActive);

  // Without a source the position is remembered.
  CAwareness positionEar;
  positionEar.init(nearListener, c_eAwarenessTweakPage_AI, true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr);
  // Cuts the list to name and radius, dropping the actor entry, so the sound has a place but no
  // source.
  event.m_userData.n(2);
  c->vAwareness_ProcessAnimationSignal_Sound(&event);
  CVector heard;
  EXPECT_TRUE(positionEar.bGetMostRecentPos(heard));
  EXPECT_EQ(positionEar.poGetActor(0), nullptr);
  EXPECT_EQ(heard, c->getBoundsCenter());
  // Passes if the call returns: a null event must be tolerated.
  c->vAwareness_ProcessAnimationSignal_Sound(nullptr);
}

}  // namespace
