// Camera paths: the camera a path evaluates to (placement and the focal blend), and the
// followers it carries: placing and advancing them, their events, leaving the path, their
// process priority, the follower limit and the script methods.
#include "tests/actors/PathTestFixture.h"

#include "actors/CameraPathActorScript.h"
#include "core/Address32.h"

#include <cmath>

namespace {

// Checks what a path evaluates to at a given time and how it carries followers frame by frame. The
// fixture builds paths and actors, and the tests drive them with evalCamera, wEval, process or the
// script proxies, then read back positions, times, priorities and events. Both event handlers
// append to this one file-wide list, so the order of its entries is the order in which the events
// fired. Tests that check events must call bindEvents before the first process.
std::vector<std::string> s_vecEvents;

// Stand for the script functions bound to the two events: block path, follower.
void cameraPathTestReachedStart(void* block) {
  // The block is packed 32-bit words, not native pointers: word 0 is the path, word 1 the
  // follower. Each must go through address32ToPointer before it can be used.
  uint32_t words[2];
  std::memcpy(words, block, sizeof words);
  s_vecEvents.push_back(std::string("start ") + static_cast<CActorBase*>(address32ToPointer(words[1]))->getName());
}
void cameraPathTestReachedEnd(void* block) {
  uint32_t words[2];
  std::memcpy(words, block, sizeof words);
  s_vecEvents.push_back(std::string("end ") + static_cast<CActorBase*>(address32ToPointer(words[1]))->getName());
}

class CameraPath : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    // The list outlives each test's fixture, so entries from an earlier test would otherwise be
    // counted in the next one.
    s_vecEvents.clear();
  }
  void bindEvents(CCameraPathActor* path) {
    // The 8 is the size in bytes of the argument block, two 32-bit words; it must match what the
    // handlers copy out.
    path->onReachedStart.setFunctionAddress(
        static_cast<int>(OstrelVirtualMachine::registerNative(cameraPathTestReachedStart, 8)));
    path->onReachedEnd.setFunctionAddress(static_cast<int>(OstrelVirtualMachine::registerNative(cameraPathTestReachedEnd, 8)));
  }
  // A straight path of total 10 along x, 2 units per second.
  CCameraPathActor* line(int loopType = 0) {
    return makePath({CVector(0, 0, 0), CVector(20, 0, 0)}, CSplinePath::eTangentsMode_Line, 10.0f, loopType);
  }
  // A null pointer becomes word 0, so it is never handed to pointerToAddress32.
  static uint32_t word(const void* p) { return p ? pointerToAddress32(p) : 0u; }
};

TEST_F(CameraPath, FocalLengthsBlendGeometricallyInTime) {
  CCameraPathActor* path = line();
  static_cast<CCameraPathActor::CameraPathSKey*>(path->getKey(0))->focalLength = 20.0f;
  static_cast<CCameraPathActor::CameraPathSKey*>(path->getKey(1))->focalLength = 80.0f;
  path->setupPath();
  float focal = 0.0f;
  path->evalCamera(5.0f, nullptr, nullptr, &focal);
  // The blend is geometric: sqrt(20 x 80) = 40, where a linear blend would give 50.
  EXPECT_NEAR(focal, 40.0f, 1e-3f) << "halfway in time between 20 and 80";
  path->evalCamera(12.0f, nullptr, nullptr, &focal);
  EXPECT_FLOAT_EQ(focal, 80.0f) << "beyond the end: the last key's exactly";
}

TEST_F(CameraPath, ZeroFocalLengthKeepsTheBlendFinite) {
  CCameraPathActor* path = line();
  // A geometric blend breaks down at zero, where a logarithm or a ratio is not finite, so the
  // result must stay both finite and above 0.
  static_cast<CCameraPathActor::CameraPathSKey*>(path->getKey(0))->focalLength = 0.0f;
  path->setupPath();
  float focal = 0.0f;
  path->evalCamera(5.0f, nullptr, nullptr, &focal);
  EXPECT_TRUE(std::isfinite(focal));
  EXPECT_GT(focal, 0.0f);
}

TEST_F(CameraPath, PathWithoutKeysIsItsOwnPlacement) {
  CCameraPathActor* path = makePath({}, 2, 1.0f, 0, CVector(4, 5, 6), 0.5f);
  CVector position;
  CEulerAngles angles;
  float focal = 0.0f;
  path->evalCamera(1.0f, &position, &angles, &focal);
  expectNear(position, CVector(4, 5, 6));
  EXPECT_NEAR(angles.heading, 0.5f, 1e-5f);
  // With no key to supply a focal length, 28 is the expected fallback.
  EXPECT_FLOAT_EQ(focal, 28.0f);
}

TEST_F(CameraPath, WorldKeyTurnsWithThePath) {
  CCameraPathActor* path = makePath({CVector(0, 0, 0), CVector(0, 0, 10)}, CSplinePath::eTangentsMode_Line, 1.0f, 0,
                                    CVector(1, 0, 1), 1.5707963f);
  CCameraPathActor::CameraPathSKey key;
  // Time 0.5 of 1 is local (0, 0, 5). The quarter turn makes that (5, 0, 0), and the path's own
  // position (1, 0, 1) brings it to (6, 0, 1). The tangent is turned but not moved: 10 units along
  // x.
  path->wEval(0.5f, &key);
  // Local +z turned by 90 degrees of heading is world +x.
  EXPECT_NEAR(key.tanOut.x, 10.0f, 1e-3f);
  EXPECT_NEAR(key.tanOut.z, 0.0f, 1e-3f);
  expectNear(key.position, CVector(6, 0, 1));
}

TEST_F(CameraPath, FollowerRunsToTheEndWithItsEventsAndLeaves) {
  CCameraPathActor* path = line();
  bindEvents(path);
  // The rider starts far from the path, so its arrival at the origin can only come from being
  // placed.
  CActor* rider = makeActor("Rider", CVector(50, 0, 0));
  // A value other than the usual 100 shows that the rider's own priority is restored, not a
  // default.
  rider->setProcessPriority(77);
  path->addFollower(rider);
  EXPECT_EQ(rider->getProcessPriority(), CCameraPathActor::kCameraPathFollowerPriority);
  EXPECT_NE(path->getActorFlags() & CActorBase::kFlagMayProcess, 0u);
  path->process(4.0f);
  {
    SCOPED_TRACE("placed at its time before the advance");
    expectNear(rider->getWorldPosition(), kZeroVector);
  }
  EXPECT_EQ(s_vecEvents, std::vector<std::string>({"start Rider"}));
  path->process(4.0f);
  EXPECT_EQ(s_vecEvents.size(), 1u) << "the start event only once";
  path->process(4.0f);
  EXPECT_EQ(s_vecEvents, std::vector<std::string>({"start Rider", "end Rider"}));
  EXPECT_FALSE(path->hasFollower(rider)) << "a non-looping path lets go at the end";
  // Each frame places first and advances afterwards: placed at times 0, 4 and 8, so x is 0, 8 and
  // 16. The third advance reaches 12, past the total of 10, and the rider leaves where it was last
  // placed, not at x = 20.
  expectNear(rider->getWorldPosition(), CVector(16, 0, 0));
  EXPECT_EQ(rider->getProcessPriority(), 77) << "its own priority again";
  EXPECT_EQ(path->getFollowerCount(), 0);
  // The path takes part in processing only while it has followers; adding the first set this flag.
  EXPECT_EQ(path->getActorFlags() & CActorBase::kFlagMayProcess, 0u);
  path->process(4.0f);
  EXPECT_EQ(path->nGetActs(eActMoved), 3) << "the three frames it carried the rider, none after";
}

TEST_F(CameraPath, LoopingFollowerGetsEndThenStartOnEachLap) {
  CCameraPathActor* path = line(1);
  bindEvents(path);
  CActor* rider = makeActor("Rider");
  path->addFollower(rider);
  path->setFollowerTime(rider, 9.0f);
  // Cleared here so that only events raised by the process call below are compared.
  s_vecEvents.clear();
  // The first frame still reports the start, although the time was set to 9. The advance to 11
  // then passes the total of 10 and reports the end.
  path->process(2.0f);
  EXPECT_EQ(s_vecEvents, std::vector<std::string>({"start Rider", "end Rider"}));
  EXPECT_TRUE(path->hasFollower(rider));
  EXPECT_FLOAT_EQ(path->getFollowerTime(rider), 11.0f) << "the stored time is not folded";
}

TEST_F(CameraPath, RecordsFollowTheAttachList) {
  CCameraPathActor* path = line();
  CActor* a = makeActor("A");
  CActor* b = makeActor("B");
  CActor* c = makeActor("C");
  path->addFollower(a);
  path->addFollower(b);
  path->addFollower(c);
  // Three different times, so that a record paired with the wrong actor after the removal shows
  // up.
  path->setFollowerTime(a, 1.0f);
  path->setFollowerTime(b, 2.0f);
  path->setFollowerTime(c, 3.0f);
  // Removing the middle follower is the telling case: the records behind it must stay matched to
  // their actors.
  path->removeFollower(b);
  EXPECT_EQ(path->getFollowerCount(), 2);
  EXPECT_FLOAT_EQ(path->getFollowerTime(a), 1.0f);
  EXPECT_FLOAT_EQ(path->getFollowerTime(c), 3.0f);
  // A time of -1 means the actor does not follow this path.
  EXPECT_FLOAT_EQ(path->getFollowerTime(b), -1.0f);
  // Two followers remain, so index 2 lies past the last of them; reading it is still allowed and
  // gives priority 100.
  EXPECT_FLOAT_EQ(path->getFollowerRecord(2).savedProcessPriority, 100.0f);
  // Another path takes a follower over; the first gives its priority back first.
  CCameraPathActor* other = line();
  other->addFollower(a);
  EXPECT_FALSE(path->hasFollower(a));
  EXPECT_TRUE(other->hasFollower(a));
  other->removeFollower(a);
  // Had the first path not restored the priority before the takeover, the second would have saved
  // the follower priority as the actor's own and handed that back here.
  EXPECT_EQ(a->getProcessPriority(), 100);
}

TEST_F(CameraPath, ThirtyThirdFollowerIsRefused) {
  CCameraPathActor* path = line();
  for (int i = 0; i < CCameraPathActor::kMaxCameraPathFollowers; ++i) path->addFollower(makeActor("Rider"));
  CActor* extra = makeActor("Extra", CVector(3, 4, 5));
  // A refused actor must be left untouched: neither attached nor moved.
  path->addFollower(extra);
  EXPECT_EQ(path->getFollowerCount(), CCameraPathActor::kMaxCameraPathFollowers);
  EXPECT_EQ(extra->getAttachParent(), nullptr);
  expectNear(extra->getWorldPosition(), CVector(3, 4, 5));
}

TEST_F(CameraPath, PausedFollowerStaysUntilThePathMoves) {
  CCameraPathActor* path = line();
  CActor* rider = makeActor("Rider", CVector(9, 9, 9));
  path->addFollower(rider);
  path->setFollowerSpeed(rider, 0.0f);
  // Setting the time of a paused follower stores it without moving the actor, and process does not
  // place it either.
  path->setFollowerTime(rider, 5.0f);
  path->process(1.0f);
  expectNear(rider->getWorldPosition(), CVector(9, 9, 9));
  const CVector moved(0, 0, 10);
  // Moving the path places even a paused follower at its stored time: 5 s at 2 units per second is
  // x = 10, plus the path's new z of 10.
  path->setPos(&moved, nullptr);
  expectNear(rider->getWorldPosition(), CVector(10, 0, 10));
}

TEST_F(CameraPath, ScriptMethodsMoveFollowersBetweenKeys) {
  // The 2 is the time per segment, so the keys lie at times 0, 2, 4 and 6.
  CCameraPathActor* path = makePath({CVector(0, 0, 0), CVector(10, 0, 0), CVector(20, 0, 0), CVector(30, 0, 0)},
                                    CSplinePath::eTangentsMode_Line, 2.0f);
  CActor* rider = makeActor("Rider");
  CActor* stranger = makeActor("Stranger");
  path->addFollower(rider);
  // From between two keys a move skips the nearer one: from 3, next goes to 6, not 4; from 5,
  // previous goes to 2, not 4. Previous from the first segment stops at 0.
  struct SMove {
    float from;
    void (*proxy)(void*);
    float to;
  } moves[] = {{2.0f, CCameraPathActor_moveFollowerToNextKey_proxy, 4.0f},
               {3.0f, CCameraPathActor_moveFollowerToNextKey_proxy, 6.0f},
               {4.0f, CCameraPathActor_moveFollowerToPrevKey_proxy, 2.0f},
               {5.0f, CCameraPathActor_moveFollowerToPrevKey_proxy, 2.0f},
               {1.0f, CCameraPathActor_moveFollowerToPrevKey_proxy, 0.0f}};
  for (const SMove& m : moves) {
    SCOPED_TRACE(m.from);
    path->setFollowerTime(rider, m.from);
    uint32_t block[2] = {word(path), word(rider)};
    m.proxy(block);
    EXPECT_NEAR(path->getFollowerTime(rider), m.to, 1e-4f);
  }
  // Methods that return a value have word 0 reserved for the result, with the path and the actor
  // after it. The void moves above have no such word.
  uint32_t keyQuery[3] = {0, word(path), word(rider)};
  path->setFollowerTime(rider, 0.0f);
  CCameraPathActor_getFollowerKey_proxy(keyQuery);
  float key = -1.0f;
  // The key comes back as the bits of a float in an integer word, so it is copied, not converted.
  std::memcpy(&key, keyQuery, 4);
  EXPECT_FLOAT_EQ(key, 0.0f);
  // Times outside the path are clamped: below 0 to 0, above the total to the total.
  path->setFollowerTime(rider, -3.0f);
  EXPECT_FLOAT_EQ(path->getFollowerTime(rider), 0.0f);
  path->setFollowerTime(rider, 99.0f);
  EXPECT_FLOAT_EQ(path->getFollowerTime(rider), path->getTotalTime());
  // "isFollowerPaused" is true for an actor that does not follow.
  void (*paused)(void*) = CCameraPathActor_isFollowerPaused_proxy;
  // The result word starts at 0, so a 1 must have come from the call.
  uint32_t query[3] = {0, word(path), word(stranger)};
  paused(query);
  EXPECT_EQ(query[0], 1u);
  // A call on no path fails the script with the method's name.
  uint32_t none[3] = {0, 0, word(rider)};
  paused(none);
  EXPECT_EQ(scriptError(), -10);
  EXPECT_EQ(scriptMessage(), "CCameraPathActor::isFollowerPaused - called on NULL object");
}

}  // namespace
