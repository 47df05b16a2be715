// The moving platform on its path: travel key to key at its speed, the wait at a key, each
// loop type at either end (wrapping and the backward end-state type run on instead of
// stalling), acceleration, starting and stopping, warps, the frame's move that carries
// riders, the script methods, and the camera queries that pass through it.
#include "game/actors/MovingPlatform.h"

#include "collision/CollisionInfo.h"
#include "core/Address32.h"
#include "script/OstrelExport.h"
#include "tests/actors/PlatformBodyWorld.h"
#include "tests/actors/WorldActorFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Eight frames a second: every step is exact in binary, so the key passings fall on known
// frames.
const float kFrame = 0.125f;

// Each test places a path and a platform by hand, then steps the platform with fixed frames. The
// path must exist and be set up first, since the platform's own setup reads the path's keys and
// warps onto one of them.
class MovingPlatformTest : public CWorldActorFixture {
 protected:
  void SetUp() override {
    CWorldActorFixture::SetUp();
    CLinePath::initClass(gActorClassRegistry);
    CScriptedPath::initClass(gActorClassRegistry);
    CMovingPlatformPath::initClass(gActorClassRegistry);
    CMovingPlatform::initClass(gActorClassRegistry);
  }
  // Keys 10 feet apart along +x.
  CMovingPlatformPath* makePath(int keys, int loopType) {
    CMovingPlatformPath* path = place<CMovingPlatformPath>("Track", CVector(0, 0, 0));
    path->setKeyCount(keys);
    // Three keys lie at x = 0, 10 and 20. Positions and loop type are filled in before setUp, so
    // the path is complete when it is set up.
    for (int i = 0; i < keys; ++i) path->getKey(i)->position = CVector(10.0f * i, 0.0f, 0.0f);
    path->m_ePathType = loopType;
    setUp(path);
    return path;
  }
  // A platform without a model or body on the path, 10 feet a second from the start.
  CMovingPlatform* makePlatform(CActor* path, int startKey, int direction, bool bMoving = true) {
    CMovingPlatform* platform = place<CMovingPlatform>("Lift", CVector(0, 0, 0));
    platform->modelType = CMovingPlatform::eModelNone;
    platform->m_hPathActor = CEntityHandle<CActor>(path);
    // These fields have to be set before setUp, which places the platform on m_nInitialKey and
    // picks its first target from m_eDirection: 0 runs towards higher keys, 1 towards lower ones.
    platform->m_nInitialKey = startKey;
    platform->m_eDirection = direction;
    platform->m_bInitiallyMoving = bMoving;
    // Without acceleration the platform has its full speed from the first frame, so each frame
    // covers 10 * 0.125 = 1.25 feet.
    platform->m_fAcceleration = 0.0f;
    setUp(platform);
    return platform;
  }
  // Runs the frames; the target keys in the order they were taken (the first included).
  static std::vector<int> run(CMovingPlatform* platform, int frames) {
    std::vector<int> targets = {platform->nGetCurrentKey()};
    for (int i = 0; i < frames; ++i) {
      platform->process(kFrame);
      // Only a change of target is logged, so the many frames spent on one segment give a single
      // entry.
      if (platform->nGetCurrentKey() != targets.back()) targets.push_back(platform->nGetCurrentKey());
    }
    return targets;
  }
  static uint32_t platformCall(const char* key, std::vector<uint32_t> words) {
    // The native reads its arguments from these words and leaves its result in word 0. A method
    // that returns a value therefore takes {0, self, ...}, with the first word kept for the
    // result, while a void one takes {self, ...}. Padding to eight words gives the native room
    // beyond what the caller passed.
    words.resize(8, 0);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value; the null test below then keeps a missing export from being dereferenced.
    EXPECT_NE(record, nullptr) << key;
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(words.data());
    return words[0];
  }
};

// The platform warps onto its path as it is set up: a path with a key outside the world,
// not set up yet or refused already, refuses the platform before it moves there (the first
// key's warp stopped the game), naming the platform, the key and the path.
TEST_F(MovingPlatformTest, APathWithAKeyOutsideTheWorldRefusesThePlatform) {
  // The bad key is the first, the last and the middle one in turn, so checking only the key the
  // platform starts on would not be enough. NAN is among them because it fails every ordered
  // comparison, and a range test must be written so that it is refused too.
  const struct {
    int nFar;
    CVector vWhere;
  } cases[] = {{0, CVector(0.0f, 0.0f, 1e8f)}, {2, CVector(-1e8f, 0.0f, 0.0f)}, {1, CVector(0.0f, NAN, 0.0f)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nFar);
    // The path is deliberately never set up here, so the refusal has to come from the platform's
    // own look at the keys.
    CMovingPlatformPath* path = place<CMovingPlatformPath>("GatePath", CVector(0, 0, 0));
    path->setKeyCount(3);
    for (int i = 0; i < 3; ++i) path->getKey(i)->position = CVector(10.0f * i, 0.0f, 0.0f);
    path->getKey(c.nFar)->position = c.vWhere;
    CMovingPlatform* platform = place<CMovingPlatform>("Gate", CVector(0, 0, 0));
    platform->modelType = CMovingPlatform::eModelNone;
    platform->m_hPathActor = CEntityHandle<CActor>(path);
    DynamicString error;
    CStrList warnings;
    EXPECT_FALSE(platform->setup(error, warnings));
    EXPECT_EQ(std::string(static_cast<const char*>(error)),
              "CMovingPlatform::setup - Gate: key " + std::to_string(c.nFar) + " of its path GatePath lies outside the world");
    // A refused platform must still stand where it was placed. In the first case a warp made
    // before the check would show as a z of 1e8.
    const CVector at = platform->getWorldPosition();
    EXPECT_TRUE(at.x == 0.0f && at.y == 0.0f && at.z == 0.0f) << "moved to " << at.x << "," << at.y << "," << at.z;
  }
}

// Thirty-two frames are four seconds, or 40 feet at full speed: twice the length of the 20-foot
// path. A wrap costs one frame of travel, so the forward case ends at 20 - 1.25 = 18.75. A turn
// costs two, so the platform coming back towards key 0 ends at 2.5.
TEST_F(MovingPlatformTest, EachLoopTypeAtEitherEnd) {
  struct SCase {
    const char* name;
    int loopType;
    int startKey;
    int direction;
    std::vector<int> targets;  // over four seconds
    float x;                   // where it is after them
    bool bMoving;
    int direction_after;
  } const cases[] = {
      {"ends at the last key", 1, 0, 0, {1, 2}, 20.0f, false, 0},
      {"turns back at the last key", 2, 0, 0, {1, 2, 1, 0}, 2.5f, true, 1},
      {"jumps to the first key", 3, 0, 0, {1, 2, 1, 2}, 18.75f, true, 0},
      {"wraps as the end-state type does", 0, 0, 0, {1, 2, 1, 2}, 18.75f, true, 0},
      {"ends at the first key", 1, 2, 1, {1, 0}, 0.0f, false, 1},
      {"turns forward at the first key", 2, 2, 1, {1, 0, 1, 2}, 17.5f, true, 0},
      {"runs backward again from the last key", 3, 2, 1, {1, 0, 1, 0}, 1.25f, true, 1},
      {"wraps backward from the last key", 0, 2, 1, {1, 0, 1, 0}, 1.25f, true, 1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMovingPlatform* platform = makePlatform(makePath(3, c.loopType), c.startKey, c.direction);
    EXPECT_FLOAT_EQ(platform->getWorldPosition().x, 10.0f * c.startKey) << "placed on its initial key";
    // The starting target is already the next key in the direction of travel, which is why the
    // lists begin with 1 from either end.
    EXPECT_EQ(run(platform, 32), c.targets);
    EXPECT_NEAR(platform->getWorldPosition().x, c.x, 1e-4f);
    EXPECT_EQ(platform->bIsMoving(), c.bMoving);
    // Only the loop type that turns back changes the direction; wrapping and stopping leave it as
    // it was.
    EXPECT_EQ(platform->m_eDirection, c.direction_after);
  }
}

TEST_F(MovingPlatformTest, TravelsASegmentASecondAndArrivesOnTheFrameAfterIt) {
  CMovingPlatform* platform = makePlatform(makePath(3, 2), 0, 0);
  EXPECT_EQ(platform->getProcessPriority(), 50) << "before the characters riding it";
  EXPECT_FLOAT_EQ(platform->m_fSegmentLength, 10.0f);
  // Eight frames of 0.125 add up to exactly one second, with no rounding, so the platform stands
  // right on key 1. The key counts as passed only when the time goes beyond it.
  run(platform, 8);
  EXPECT_NEAR(platform->getWorldPosition().x, 10.0f, 1e-4f);
  EXPECT_EQ(platform->nGetCurrentKey(), 1) << "exactly one second is not yet past the key";
  // The ninth frame passes key 1 and carries on into the next segment without losing any travel:
  // 10 + 1.25 = 11.25.
  run(platform, 1);
  EXPECT_EQ(platform->nGetCurrentKey(), 2);
  EXPECT_NEAR(platform->getWorldPosition().x, 11.25f, 1e-4f);
  EXPECT_NEAR(platform->m_vecFrameMove.x, 1.25f, 1e-4f);
}

TEST_F(MovingPlatformTest, WaitsAtAKeyForItsTime) {
  CMovingPlatformPath* path = makePath(3, 1);
  // The wait is set on key 2 but is served when the platform passes key 1: it is taken from the
  // key that becomes the new target. It is written after the path's setUp and still counts.
  path->getScriptedKey(2)->fLoopAnimTimer = 1.0f;
  CMovingPlatform* platform = makePlatform(path, 0, 0);
  run(platform, 9);
  ASSERT_EQ(platform->nGetCurrentKey(), 2);
  const float arrived = platform->getWorldPosition().x;
  EXPECT_FLOAT_EQ(platform->m_fWaitTimer, 1.0f);
  // Seven frames use up 0.875 of the second and leave 0.125 on the timer. The eighth frame
  // finishes the wait and already moves a full 1.25 feet.
  for (int frame = 0; frame < 7; ++frame) {
    platform->process(kFrame);
    EXPECT_FLOAT_EQ(platform->getWorldPosition().x, arrived) << "waiting, frame " << frame;
    EXPECT_FLOAT_EQ(platform->m_vecFrameMove.x, 0.0f) << "a waiting platform carries nothing";
  }
  platform->process(kFrame);
  EXPECT_NEAR(platform->getWorldPosition().x, arrived + 1.25f, 1e-4f) << "the wait is over";
}

TEST_F(MovingPlatformTest, ArrivalEventsNameTheKeyAndThePlatform) {
  CMovingPlatformPath* path = makePath(3, 1);
  // Every key gets the recorder, the starting one included, so an event fired merely for being
  // placed on key 0 would show up in the count.
  for (int key = 0; key < 3; ++key) path->getScriptedKey(key)->oArrivedEvent.setData(recorderKey(3).c_str());
  CMovingPlatform* platform = makePlatform(path, 0, 0);
  // Twenty frames are 2.5 seconds: key 1 is passed on frame 9 and the last key on frame 17, where
  // loop type 1 stops the platform. That leaves exactly two events, each holding the key number
  // and the platform's address.
  run(platform, 20);
  ASSERT_EQ(recordedEvents().size(), 2u);
  EXPECT_EQ(recordedEvents()[0].first, 1u);
  EXPECT_EQ(recordedEvents()[1].first, 2u);
  EXPECT_EQ(recordedEvents()[1].second, pointerToAddress32(platform));
}

TEST_F(MovingPlatformTest, AccelerationStartAndStop) {
  CMovingPlatform* platform = makePlatform(makePath(3, 1), 0, 0, false);
  run(platform, 4);
  EXPECT_FLOAT_EQ(platform->getWorldPosition().x, 0.0f) << "not started";
  platform->m_fAcceleration = 8.0f;
  // Stopping zeroes the current speed, so the start that follows has to build it up from rest with
  // the acceleration just set.
  platform->stopMoving();
  EXPECT_FLOAT_EQ(platform->m_fCurrentSpeed, 0.0f);
  platform->startMoving(true);
  EXPECT_TRUE(platform->bIsMoveDirectionForward());
  // The first frame moves at speed 0 and then adds 8 * 0.125 = 1. The second moves 1 * 0.125 =
  // 0.125 feet before it adds again.
  run(platform, 1);
  EXPECT_FLOAT_EQ(platform->getWorldPosition().x, 0.0f) << "from rest: the new speed counts from the next frame";
  EXPECT_FLOAT_EQ(platform->m_fCurrentSpeed, 1.0f);
  run(platform, 1);
  EXPECT_NEAR(platform->getWorldPosition().x, 0.125f, 1e-5f);
  // Unlimited, 40 more frames would add 40 feet a second; the limit of 10 is met after eight of
  // them. The platform also reaches the end of its path in this time, and the speed still reads
  // 10.
  run(platform, 40);
  EXPECT_FLOAT_EQ(platform->m_fCurrentSpeed, 10.0f) << "held to the maximum";
  platform->stopMoving();
  EXPECT_FALSE(platform->bIsMoving());
  EXPECT_FLOAT_EQ(platform->m_vecFrameMove.x, 0.0f);
  platform->startMoving(false);
  EXPECT_FALSE(platform->bIsMoveDirectionForward());

  // The rate becomes the current speed at once, without a ramp, and an acceleration of 0 means
  // "leave it as it is" rather than "none".
  platform->setMovementRate(5.0f, 0.0f);
  EXPECT_FLOAT_EQ(platform->m_fCurrentSpeed, 5.0f);
  EXPECT_FLOAT_EQ(platform->m_fAcceleration, 8.0f) << "no acceleration given keeps it";
  platform->setMovementRate(5.0f, 20.0f);
  EXPECT_FLOAT_EQ(platform->m_fAcceleration, 20.0f);
}

TEST_F(MovingPlatformTest, WarpsKeepTheMovingStateAndHoldTheKeyToThePath) {
  // Key 9 is held to key 2. Going forward there is no key after it, so the target is key 2 as well
  // and the segment has no length.
  CMovingPlatform* platform = makePlatform(makePath(3, 1), 9, 0);
  EXPECT_FLOAT_EQ(platform->getWorldPosition().x, 20.0f) << "an initial key past the end is the last";
  EXPECT_EQ(platform->nGetCurrentKey(), 2);
  EXPECT_FLOAT_EQ(platform->m_fSegmentLength, 0.0f);
  platform->m_eDirection = 1;
  platform->warpToKey(-3);
  EXPECT_FLOAT_EQ(platform->getWorldPosition().x, 0.0f);
  EXPECT_EQ(platform->nGetCurrentKey(), 0) << "backward from the first key: no key below";
  EXPECT_TRUE(platform->bIsMoving());
  platform->m_eDirection = 0;
  // From key 1 going forward the target is key 2. The frame move is cleared, because riders are
  // carried by it and would otherwise be flung the length of the warp.
  platform->warpToKey(1);
  EXPECT_EQ(platform->nGetCurrentKey(), 2);
  EXPECT_FLOAT_EQ(platform->m_fPathTime, 1.0f);
  EXPECT_FLOAT_EQ(platform->m_vecFrameMove.x, 0.0f) << "a warp throws no rider";

  // One key: the target is that key and the platform never advances.
  CMovingPlatform* single = makePlatform(makePath(1, 2), 0, 0);
  run(single, 10);
  EXPECT_EQ(single->nGetCurrentKey(), 0);
  EXPECT_FLOAT_EQ(single->m_fPathTime, 0.0f);
}

TEST_F(MovingPlatformTest, WithoutAPlatformPathItStaysWhereItIs) {
  // The crate stands at x = 3, so a platform that warped to any actor it was given would be seen
  // to move. An actor that is not a platform path counts as no path.
  CActor* notAPath = place<CActor>("Crate", CVector(3, 0, 0));
  setUp(notAPath);
  CMovingPlatform* platform = makePlatform(notAPath, 0, 0);
  EXPECT_EQ(platform->getPath(), nullptr);
  EXPECT_EQ(platform->nGetKeyCount(), -1);
  run(platform, 10);
  platform->warpToKey(1);
  EXPECT_FLOAT_EQ(platform->getWorldPosition().x, 0.0f);
  EXPECT_FALSE(platform->m_bUsePathRot) << "the platform keeps its own orientation by default";
}

TEST_F(MovingPlatformTest, ScriptMethods) {
  CMovingPlatform* platform = makePlatform(makePath(3, 1), 0, 0, false);
  const uint32_t self = pointerToAddress32(platform);
  platformCall("void CMovingPlatform::startMoving{@CMovingPlatform}(bool)", {self, 0});
  EXPECT_TRUE(platform->bIsMoving());
  EXPECT_EQ(platformCall("bool CMovingPlatform::bIsMoveDirectionForward{@CMovingPlatform}()", {0, self}), 0u);
  EXPECT_EQ(platformCall("int CMovingPlatform::nGetKeyCount{@CMovingPlatform}()", {0, self}), 3u);
  // Starting backward changes the direction but not the target: no frame has run, and the target
  // is still key 1 from setup.
  EXPECT_EQ(platformCall("int CMovingPlatform::nGetCurrentKey{@CMovingPlatform}()", {0, self}), 1u) << "the target";
  platformCall("void CMovingPlatform::warpToKey{@CMovingPlatform}(int)", {self, 1});
  EXPECT_FLOAT_EQ(platform->getWorldPosition().x, 10.0f);
  platformCall("void CMovingPlatform::stopMoving{@CMovingPlatform}()", {self});
  EXPECT_FALSE(platform->bIsMoving());
  // A null object must come back as an exception code and message in the virtual machine's static
  // fields, not as a crash.
  platformCall("void CMovingPlatform::stopMoving{@CMovingPlatform}()", {0});
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
               "CMovingPlatform::stopMoving - called on NULL object");
}

// A platform with a box model, drawn and solid.
class MovingPlatformModelTest : public MovingPlatformTest {
 protected:
  void SetUp() override {
    MovingPlatformTest::SetUp();
    startPlatformBodyWorld(m_disc);
  }
  void TearDown() override {
    // The level goes first, so that its actors are released while the physics world holding their
    // bodies is still running.
    game().unloadLevel();
    stopPlatformBodyWorld();
    MovingPlatformTest::TearDown();
  }
};

TEST_F(MovingPlatformModelTest, CameraQueriesPassUnlessItPushesTheCamera) {
  // Built by hand, because makePlatform asks for no model and such a platform has nothing for a
  // ray to hit.
  CMovingPlatform* platform = place<CMovingPlatform>("Deck", CVector(0, 0, 0));
  platform->m_modelInst.setModelName("deck");
  platform->m_hPathActor = CEntityHandle<CActor>(makePath(2, 1));
  platform->m_bPushCamera = false;
  setUp(platform);
  EXPECT_NE(platform->m_poBody, nullptr) << "geom type 1 builds a body";
  EXPECT_TRUE(platform->getActorFlags() & CActorBase::kFlagCollides);
  for (bool bPush : {false, true}) {
    // The switch is changed after setup, so it has to be read at each query and not fixed when the
    // body is built.
    platform->m_bPushCamera = bPush;
    for (int purpose : {0, 4, 5}) {
      SCOPED_TRACE(::testing::Message() << "purpose " << purpose << (bPush ? ", pushes" : ""));
      CCollisionInfo query;
      // The ray runs straight down through the platform at the origin, so a miss can only come
      // from the purpose: 4 is let through unless the platform pushes the camera.
      query.setupRay(CVector(0, 5, 0), CVector(0, -5, 0));
      query.m_nPurpose = purpose;
      EXPECT_EQ(platform->collideWithMe(query), purpose != 4 || bPush);
    }
  }
  // The body follows the platform as it travels.
  platform->startMoving(true);
  // Half a second at 10 feet a second makes 5 feet.
  for (int i = 0; i < 4; ++i) platform->process(kFrame);
  EXPECT_NEAR(platform->getWorldPosition().x, 5.0f, 1e-4f);
}

}  // namespace
