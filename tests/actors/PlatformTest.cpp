// Moving platforms on a camera path: the states and their conditions, arrival events,
// looping and one-shot ends, the clamps of the movement calls, key stepping, what riders
// are told of the platform's speed, the script interface and the saved state.
#include "actors/CameraPathActor.h"
#include "actors/Platform.h"
#include "core/Address32.h"
#include "core/ScratchMemory.h"
#include "io/MemoryStream.h"
#include "io/text/Writer.h"
#include "physics/Body.h"
#include "physics/GeomContainer.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "physics/core/JointKinds.h"
#include "render/Material.h"
#include "render/ModelInstance.h"
#include "tools/MaterialWriter.h"
#include "tools/LevelWriter.h"
#include "tools/ModelWriter.h"
#include "script/OstrelExport.h"
#include "tests/actors/PlatformBodyWorld.h"
#include "tests/actors/WorldActorFixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Recorders 1 and 2 take the platform alone, as the arrival events pass it.
const char* const kPlatformArriveAtEnd = "void worldActorRecord1(int)";
const char* const kPlatformArriveAtStart = "void worldActorRecord2(int)";

// The tests hand process its time step themselves, so parameters can be worked out by hand: at
// rate 1 a step of 0.5 adds 0.5 to m_fParam, which is a time in seconds along the path.
class CPlatformTest : public CWorldActorFixture {
 protected:
  void SetUp() override {
    CWorldActorFixture::SetUp();
    // The level tests name CPlatform and CCameraPathActor in text, so the classes are registered
    // here, before a test body runs.
    CSplinePath::initClass(gActorClassRegistry);
    CCameraPathActor::initClass(gActorClassRegistry);
    CPlatform::initClass(gActorClassRegistry);
  }

  // A straight path along +x, one key every 2 world units, each key lasting 1 second:
  // `keys` keys make a path of keys - 1 seconds.
  CCameraPathActor* makePath(int keys) {
    CCameraPathActor* path = new CCameraPathActor;
    // Two paths made in one test share this name. That does no harm, because makePlatform ties
    // each platform to its path by handle and not by name.
    path->setName("Track");
    path->setKeyCount(keys);
    for (int i = 0; i < keys; ++i) {
      // Straight tangents and one-second keys make x twice the parameter: at 1.5 seconds the path
      // is at x = 3. The position checks below rely on that.
      path->getKey(i)->position = CVector(2.0f * i, 0.0f, 0.0f);
      path->getKey(i)->tangentMode = CSplinePath::eTangentsMode_Line;
      path->getKey(i)->duration = 1.0f;
    }
    // No stretch follows the last key, so it adds no time: three keys sum to 1 + 1 + 0 = 2
    // seconds.
    path->getKey(keys - 1)->duration = 0.0f;
    game().addActorToList(path);
    setUp(path);
    return path;
  }
  // Script arguments travel as 32-bit words, so the float's bits are copied as they are. A plain
  // cast would convert the value instead, turning 2.5 into 2.
  static uint32_t floatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
  }
  // Calls the exported method by its key; the block's first word afterwards.
  static uint32_t platformCall(const char* key, std::vector<uint32_t> words) {
    // The block is padded with zeros to eight words, giving the native function room past the
    // arguments a test lists. The vector is a copy, so the caller's words stay as they were. A
    // method that returns a value writes it over word 0; its caller therefore passes a spare 0
    // first and the object second, while a void method takes the object in word 0.
    words.resize(8, 0);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    EXPECT_NE(record, nullptr) << key;
    // An unknown key is recorded as a failure above, and the check here keeps it from being
    // followed through a null record; the caller then gets its own first word back.
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(words.data());
    return words[0];
  }
  // A platform without a model or body on a path of `keys` keys, set up.
  CPlatform* makePlatform(int keys, int state = CPlatform::eAtStart) {
    // The fields are filled in before setUp runs, since setup reads the path and places the
    // platform on it. With eModelNone there is no body, so process moves the platform itself and
    // its position can be checked without a physics step.
    CPlatform* platform = place<CPlatform>("Lift", CVector(0, 0, 0));
    platform->m_nModelType = CPlatform::eModelNone;
    platform->m_hPathActor = CEntityHandle<CActor>(makePath(keys));
    platform->m_nState = state;
    platform->m_oArriveAtEndEvent.setData(kPlatformArriveAtEnd);
    platform->m_oArriveAtStartEvent.setData(kPlatformArriveAtStart);
    setUp(platform);
    return platform;
  }
};

TEST_F(CPlatformTest, SetUpPlacesItOnItsPathAndRunsBeforeRiders) {
  CPlatform* platform = makePlatform(3);
  platform->m_fParam = 1.5f;
  // makePlatform has already set it up at parameter 0. The second setup places it for the new
  // parameter: 1.5 seconds at 2 units a second is x = 3.
  setUp(platform);
  EXPECT_EQ(platform->getProcessPriority(), CPlatform::kPlatformPriority);
  EXPECT_EQ(platform->getProcessRadius(), 900.0f);
  EXPECT_EQ(platform->getPathActor(), platform->m_hPathActor.ptr());
  EXPECT_FLOAT_EQ(platform->getPathTotalTime(), 2.0f);
  EXPECT_NEAR(platform->getWorldPosition().x, 3.0f, 1e-3f);
  EXPECT_EQ(platform->m_poBody, nullptr) << "no model: no body";
  EXPECT_EQ(platform->m_nGeomType, 0);
}

// A level goes on setting up its actors after refusing a path with a key outside the world:
// the platform on it is refused too, before it warps there (the first key stopped the game).
TEST_F(CPlatformTest, APathWithAKeyOutsideTheWorldRefusesThePlatform) {
  for (int far : {0, 1}) {
    SCOPED_TRACE(far);
    CCameraPathActor* path = makePath(2);
    // The key is moved only after makePath has set the path up with good keys, so it is the
    // platform's own setup that has to notice it. Each end of the path is tried, and the message
    // must name the matching key number.
    path->getKey(far)->position = CVector(0.0f, 0.0f, 1e8f);
    CPlatform* platform = place<CPlatform>("Lift", CVector(0, 0, 0));
    platform->m_nModelType = CPlatform::eModelNone;
    platform->m_hPathActor = CEntityHandle<CActor>(path);
    DynamicString error;
    CStrList warnings;
    EXPECT_FALSE(platform->setup(error, warnings));
    const std::string expected = "Lift: key " + std::to_string(far) + " of its path Track lies outside the world";
    EXPECT_NE(std::string(static_cast<const char*>(error)).find(expected), std::string::npos)
        << static_cast<const char*>(error);
  }
}

// Eleven keys give a range of 0 to 10. The test never calls process, so the parameter stays at 5
// and the direction depends only on which side of 5 the clamped goal falls: -5 becomes 0, behind
// it, and 50 becomes 10, ahead of it.
TEST_F(CPlatformTest, StartMovingClampsTheGoalAndPicksTheRate) {
  CPlatform* platform = makePlatform(11);
  platform->m_fForwardMovementRate = 3.0f;
  platform->m_fParam = 5.0f;
  platform->startMoving(-5.0f, 2.0f);
  EXPECT_EQ(platform->m_nState, CPlatform::eMovingToStart);
  EXPECT_EQ(platform->m_fGoalParam, 0.0f);
  EXPECT_EQ(platform->m_fCurrentRate, 2.0f);
  platform->startMoving(50.0f, -1.0f);
  EXPECT_EQ(platform->m_nState, CPlatform::eMovingToEnd);
  EXPECT_EQ(platform->m_fGoalParam, 10.0f);
  EXPECT_EQ(platform->m_fCurrentRate, 3.0f) << "a negative rate takes the direction's default";
  platform->startMoving(5.0f, 0.0f);
  EXPECT_EQ(platform->m_nState, CPlatform::eMovingToEnd) << "already at the goal: the state stays";
  EXPECT_EQ(platform->m_fCurrentRate, 3.0f) << "a zero rate leaves the rate";
}

TEST_F(CPlatformTest, ConditionsDriveItFromEndToEndWithOneArrivalEach) {
  CPlatform* platform = makePlatform(3);
  platform->process(0.5f);
  EXPECT_EQ(platform->m_nState, CPlatform::eAtStart) << "an unbound condition answers false";
  // The condition is still true after the platform leaves the start, and nothing in this test
  // clears it. The step that first sees it only changes the state; the parameter begins to grow on
  // the step after.
  platform->m_oToEndCondition.setData("true");
  platform->process(0.5f);
  EXPECT_EQ(platform->m_nState, CPlatform::eMovingToEnd);
  EXPECT_EQ(platform->m_fParam, 0.0f) << "at start the parameter is pinned to 0";
  platform->process(0.5f);
  EXPECT_FLOAT_EQ(platform->m_fParam, 0.5f);
  EXPECT_NEAR(platform->getWorldPosition().x, 1.0f, 1e-3f);
  EXPECT_GT(platform->getInertialVelocity().x, 0.0f) << "riders are carried forward";
  // Three steps take the parameter from 0.5 to 2.0, the end of the path. The fourth leaves room
  // for the arrival to be handled and for the reported speed to fall to 0, and the event must
  // still have been raised just once.
  for (int i = 0; i < 4; ++i) platform->process(0.5f);
  EXPECT_EQ(platform->m_nState, CPlatform::eAtEnd);
  EXPECT_FLOAT_EQ(platform->m_fParam, 2.0f);
  EXPECT_NEAR(platform->getWorldPosition().x, 4.0f, 1e-3f);
  EXPECT_EQ(platform->getInertialVelocity().x, 0.0f) << "standing still";
  EXPECT_EQ(raised(), std::vector<int>({1}));

  platform->m_oToStartCondition.setData("true");
  // The number of steps matters. toEndCondition still holds, and as the first half shows, a step
  // taken at the start with that condition true sets the platform moving to the end again, so
  // extra steps here would change the expected state.
  for (int i = 0; i < 6; ++i) platform->process(0.5f);
  EXPECT_EQ(platform->m_nState, CPlatform::eAtStart);
  EXPECT_EQ(raised(), std::vector<int>({1, 2}));
}

TEST_F(CPlatformTest, AStopConditionHaltsItUntilAConditionStartsItAgain) {
  CPlatform* platform = makePlatform(3);
  platform->startMoving(2.0f, 1.0f);
  platform->process(0.5f);
  platform->m_oStopCondition.setData("true");
  // The step that sees the stop condition does not advance the platform: the parameter keeps the
  // 0.5 it got from the step before.
  platform->process(0.5f);
  EXPECT_EQ(platform->m_nState, CPlatform::eStopped);
  EXPECT_FLOAT_EQ(platform->m_fParam, 0.5f);
  // Dropping the stop condition is not enough to resume. The platform forgets where it was heading
  // and waits for one of the two direction conditions, which may send it either way; here it turns
  // back to the start.
  platform->m_oStopCondition.setData("false");
  platform->process(0.5f);
  EXPECT_EQ(platform->m_nState, CPlatform::eStopped) << "stays stopped without a condition";
  platform->m_oToStartCondition.setData("true");
  platform->process(0.5f);
  EXPECT_EQ(platform->m_nState, CPlatform::eMovingToStart);
}

TEST_F(CPlatformTest, ALoopWrapsAtEitherEndAndRaisesEachLap) {
  CPlatform* forward = makePlatform(11);
  forward->m_nLoop = 1;
  forward->m_fParam = 9.99f;
  forward->startMoving(10.0f, 1.0f);
  // The overshoot is carried into the next lap and not cut off: 9.99 + 0.03 = 10.02, which wraps
  // to 0.02. The event is raised in the same step.
  forward->process(0.03f);
  EXPECT_EQ(forward->m_nState, CPlatform::eMovingToEnd) << "no stop at the end";
  EXPECT_NEAR(forward->m_fParam, 0.02f, 1e-4f);
  EXPECT_EQ(raised(), std::vector<int>({1}));

  // The recorded events belong to the fixture and not to a platform, so the first platform's
  // arrival is cleared before the second one runs.
  recordedEvents().clear();
  CPlatform* backward = makePlatform(11);
  backward->m_nLoop = 1;
  backward->m_fParam = 0.01f;
  backward->startMoving(0.0f, 1.0f);
  // Going backwards, 0.01 - 0.03 = -0.02 wraps to 9.98, and the event raised is the one for the
  // start. Unlike the forward lap, the state becomes eAtEnd; the next step then pins the parameter
  // to 10, because toStartCondition is unbound and so false.
  backward->process(0.03f);
  EXPECT_EQ(backward->m_nState, CPlatform::eAtEnd);
  EXPECT_NEAR(backward->m_fParam, 9.98f, 1e-4f);
  EXPECT_EQ(raised(), std::vector<int>({2}));
  backward->process(0.03f);
  EXPECT_EQ(backward->m_nState, CPlatform::eAtEnd) << "it goes on only while toStartCondition holds";
  EXPECT_FLOAT_EQ(backward->m_fParam, 10.0f);
}

TEST_F(CPlatformTest, AOneShotPlatformArrivesOnceAndNeverMovesAgain) {
  CPlatform* platform = makePlatform(2);
  platform->m_nOneShot = 1;
  platform->m_oToEndCondition.setData("true");
  platform->m_oToStartCondition.setData("true");
  // Eight steps are four seconds on a path of one second, time enough to come back, and both
  // conditions hold throughout. Only the one-shot flag, which turns from 1 into kOneShotFinished
  // on arrival, keeps the platform at the end.
  for (int i = 0; i < 8; ++i) platform->process(0.5f);
  EXPECT_EQ(platform->m_nOneShot, CPlatform::kOneShotFinished);
  EXPECT_EQ(platform->m_nState, CPlatform::eAtEnd);
  EXPECT_FLOAT_EQ(platform->m_fParam, 1.0f);
  EXPECT_EQ(raised(), std::vector<int>({1}));
}

TEST_F(CPlatformTest, KeyStepsGoToTheNeighbouringKeyAndStopAtTheEnds) {
  CPlatform* platform = makePlatform(5);
  struct SKeyCase {
    float param;
    int step;
    float goal;
  };
  // With one second to a key, key number and parameter are the same figure. From 2.5 a step
  // forward goes to the next key at 3, not to 3.5, and a step beyond either end stays on the end
  // key. Each goal differs from the one before it, so a call that left the old goal in place would
  // be caught.
  const SKeyCase cases[] = {{2.0f, 1, 3.0f}, {2.0f, -1, 1.0f}, {2.5f, 1, 3.0f}, {4.0f, 1, 4.0f},
                            {0.0f, -1, 0.0f}, {0.0f, 1, 1.0f}};
  for (const SKeyCase& c : cases) {
    platform->m_fParam = c.param;
    platform->moveToAdjacentKey(c.step, 1.0f);
    EXPECT_FLOAT_EQ(platform->m_fGoalParam, c.goal) << "from " << c.param << " step " << c.step;
  }
  platform->m_fParam = 1.0f;
  // Key numbers out of range are clamped too: 99 becomes the last key, 4, and -3 becomes key 0.
  platform->moveToKey(99, 1.0f);
  EXPECT_FLOAT_EQ(platform->m_fGoalParam, 4.0f);
  platform->moveToKey(-3, 1.0f);
  EXPECT_FLOAT_EQ(platform->m_fGoalParam, 0.0f);
}

TEST_F(CPlatformTest, WithoutAPathItStaysWhereItIs) {
  CPlatform* platform = place<CPlatform>("Loose", CVector(7, 1, 2));
  platform->m_nModelType = CPlatform::eModelNone;
  setUp(platform);
  EXPECT_EQ(platform->getPathTotalTime(), 0.0f);
  // With no path there are no keys to find and no pose to take. Each of these calls has to leave
  // the platform at x = 7, and the step after them must report no speed to riders.
  platform->moveToAdjacentKey(1, 1.0f);
  platform->moveToKey(2, 1.0f);
  platform->setParameter(3.0f);
  platform->process(0.5f);
  EXPECT_EQ(platform->getWorldPosition().x, 7.0f);
  EXPECT_EQ(platform->getInertialVelocity().lengthSq(), 0.0f);
}

TEST_F(CPlatformTest, SetParameterStopsAPlatformAtAnEndAndPlacesIt) {
  CPlatform* platform = makePlatform(3, CPlatform::eAtEnd);
  // The state has to leave eAtEnd along with the move, since a platform at an end has its
  // parameter pinned there by the next step, which would undo the placement.
  platform->setParameter(0.5f);
  EXPECT_EQ(platform->m_nState, CPlatform::eStopped);
  EXPECT_NEAR(platform->getWorldPosition().x, 1.0f, 1e-3f);
  platform->stopMoving();
  EXPECT_EQ(platform->m_nState, CPlatform::eStopped);
}

TEST_F(CPlatformTest, ScriptMethodsActAndANullPlatformReports) {
  CPlatform* platform = makePlatform(5);
  // Script words hold 32 bits, so the platform must live at an address that pointerToAddress32 can
  // express.
  const uint32_t self = pointerToAddress32(platform);
  platformCall("void CPlatform::startMoving{@CPlatform}(float,float)", {self, floatWord(3.0f), floatWord(2.0f)});
  EXPECT_EQ(platform->m_nState, CPlatform::eMovingToEnd);
  EXPECT_FLOAT_EQ(platform->m_fGoalParam, 3.0f);
  EXPECT_FLOAT_EQ(platform->m_fCurrentRate, 2.0f);
  const uint32_t total = platformCall("float CPlatform::getPathTotalTime{@CPlatform}()", {0, self});
  float totalTime = 0.0f;
  std::memcpy(&totalTime, &total, 4);
  EXPECT_FLOAT_EQ(totalTime, 4.0f);
  platformCall("void CPlatform::moveToKey{@CPlatform}(int,float)", {self, 1, floatWord(1.0f)});
  EXPECT_FLOAT_EQ(platform->m_fGoalParam, 1.0f);
  const OstrelExport* member = OstrelVirtualMachine::findExport("@CCameraPathActor CPlatform::pathActor");
  ASSERT_NE(member, nullptr);
  uint32_t pathWord = 0;
  // For a member, the export's value is a byte offset into the object. The word is read at that
  // offset, the way a script would reach it, and must match what getPathActor gives.
  std::memcpy(&pathWord, reinterpret_cast<const char*>(platform) + member->value, 4);
  EXPECT_EQ(pathWord, pointerToAddress32(platform->getPathActor())) << "scripts reach the resolved path";

  // A zero object word is a null platform. The call must report through the exception code and
  // message and touch nothing: the platform is still moving to key 1, as the call before left it.
  platformCall("void CPlatform::stopMoving{@CPlatform}()", {0});
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
  EXPECT_STREQ(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage),
               "CPlatform::stopMoving - called on NULL object");
  EXPECT_EQ(platform->m_nState, CPlatform::eMovingToEnd);
}

TEST_F(CPlatformTest, LoadStateFailsOnAShortRead) {
  CPlatform* platform = makePlatform(2);
  COutStreamMemory out;
  platform->saveState(out);
  ASSERT_EQ(out.getLength(), platform->getSaveStateSize());
  DynamicString error;
  CInStreamMemory whole(out.getBuffer(), out.getLength());
  EXPECT_TRUE(platform->loadState(whole, error)) << static_cast<const char*>(error);
  // Leaving out one byte spoils only the last value read, so the message names the last field of
  // the saved state. A field added after bIsEnabled would change the text expected here.
  CInStreamMemory shortRead(out.getBuffer(), out.getLength() - 1);
  EXPECT_FALSE(platform->loadState(shortRead, error));
  EXPECT_STREQ(static_cast<const char*>(error), "CPlatform::loadState - error reading bIsEnabled");
}

TEST_F(CPlatformTest, LevelTextResolvesThePathAtOnceAndWritesItBack) {
  SLevelWriterText level;
  // The lift is listed ahead of its track, so its path handle names an actor that comes later in
  // the text; after loading it must still point at that actor.
  level.actors = {{"Lift", "CPlatform",
                   {{"hPathActor", "Track"}, {"modelType", "2"}, {"loop", "1"}, {"forwardMovementRate", "2.5"},
                    {"toEndCondition", "\"true\""}, {"m_fWeightInLBS", "50"}}},
                  {"Track", "CCameraPathActor", {}}};
  m_disc.write("world/test.lvl", writeLevelText(level));
  DynamicString error;
  ASSERT_TRUE(game().loadLevel("test.lvl", error)) << static_cast<const char*>(error);
  CPlatform* lift = dynamic_cast<CPlatform*>(game().findActorByName("Lift"));
  ASSERT_NE(lift, nullptr);
  EXPECT_EQ(lift->getPathActor(), game().findActorByName("Track"));
  EXPECT_EQ(lift->m_nLoop, 1);
  EXPECT_EQ(lift->m_fForwardMovementRate, 2.5f);
  EXPECT_EQ(lift->m_fWeightInLBS, 50.0f);
  EXPECT_STREQ(lift->m_oToEndCondition.getData(), "true");
  COutStreamMemory out;
  {
    // The writer's scope ends before the buffer is read back.
    CWriter writer(out);
    ASSERT_TRUE(lift->writeText(writer, error)) << static_cast<const char*>(error);
  }
  const std::string text(out.getBuffer(), static_cast<size_t>(out.getLength()));
  EXPECT_NE(text.find("hPathActor"), std::string::npos) << text;
  EXPECT_NE(text.find("Track"), std::string::npos) << text;
  EXPECT_NE(text.find("forwardMovementRate"), std::string::npos) << text;
}

// A lift's track whose keys would leave it still is refused with the level, which names
// its file and the line: a key that runs time backwards, and a count of keys the blocks
// do not all give.
TEST_F(CPlatformTest, ATrackWithBadKeysRefusesTheLevelAtTheirLine) {
  struct SCase {
    const char* szLabel;
    std::vector<SLevelWriterKey> keys;
    const char* szKeyCount;
    const char* szMarker;  // on the refused line
    const char* szReason;
  };
  // The first track has a bad value on a line of its own. The second promises four keys but gives
  // blocks 0 to 2; that key 3 is missing is known only once the block of keys closes, so the error
  // carries the line of the closing tag.
  const SCase cases[] = {
      {"negative duration", {{{{"Position", "0, 0, 0"}, {"duration", "-3"}}}, {{{"Position", "4, 0, 0"}}}}, "",
       "duration = -3", "Error reading key 0: duration -3 is negative"},
      {"KeyCount past the blocks",
       {{{{"Position", "0, 0, 0"}}}, {{{"Position", "2, 0, 0"}}}, {{{"Position", "4, 0, 0"}}}},
       "4",
       "</Keys>",
       "KeyCount is 4 but no block <Key_3> gives key 3"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szLabel);
    SLevelWriterText level;
    level.actors = {{"Lift", "CPlatform", {{"hPathActor", "Track"}}}, {"Track", "CCameraPathActor", {}}};
    level.pathKeys = {{"Track", c.keys, c.szKeyCount}};
    const std::string text = writeLevelText(level);
    m_disc.write("world/test.lvl", text);
    DynamicString error;
    EXPECT_FALSE(game().loadLevel("test.lvl", error));
    const std::string said = static_cast<const char*>(error);
    EXPECT_NE(said.find(c.szReason), std::string::npos) << said;
    int line = 1;
    for (size_t i = 0; i < text.find(c.szMarker); ++i) line += text[i] == '\n';
    EXPECT_NE(said.find("(in world\\test.lvl, line " + std::to_string(line) + ")"), std::string::npos) << said;
    // Each case writes and loads the same level file name, so what the refused load left behind is
    // cleared before the next one.
    game().unloadLevel();
  }
}

// A platform with a box model and a rigid body in a physics world.
class CPlatformBodyTest : public CPlatformTest {
 protected:
  void SetUp() override {
    CPlatformTest::SetUp();
    startPlatformBodyWorld(m_disc);
  }
  void TearDown() override {
    // The order is the reverse of SetUp: the level's actors go first, while the physics world that
    // holds their bodies and motors still exists.
    game().unloadLevel();
    stopPlatformBodyWorld();
    CPlatformTest::TearDown();
  }
  static float motorVelocity(dxJoint* joint, int axis) {
    // The cast is unchecked, so the joint passed must be a linear motor; axis 0 is x and axis 1 is
    // y.
    return static_cast<dxJointLMotor*>(joint)->limitMotors[axis].velocity;
  }
};

TEST_F(CPlatformBodyTest, TheBodyIsDrivenTowardThePathPoseAndLocksThere) {
  CPlatform* platform = place<CPlatform>("Deck", CVector(0, 0, 0));
  platform->m_oModelInstance.setModelName("deck");
  platform->m_hPathActor = CEntityHandle<CActor>(makePath(3));
  setUp(platform);
  ASSERT_NE(platform->m_poBody, nullptr);
  ASSERT_NE(platform->m_poGeom, nullptr);
  ASSERT_NE(platform->m_poLinearMotor, nullptr);
  ASSERT_NE(platform->m_poAngularMotor, nullptr);
  EXPECT_FALSE(BodyIsEnabled(platform->m_poBody)) << "disabled until processed";
  EXPECT_TRUE(platform->getActorFlags() & CActorBase::kFlagCollides);

  // The game's own step is set to the same half second that process is given, so that the motor
  // speed matches the distance: the path pose is at x = 1, the body at 0, and 1 / 0.5 = 2 units a
  // second.
  game().m_fDt = 0.5f;
  platform->startMoving(2.0f, 1.0f);
  platform->process(0.5f);
  EXPECT_FLOAT_EQ(platform->m_fParam, 0.5f);
  EXPECT_NEAR(platform->getWorldPosition().x, 0.0f, 1e-4f) << "the physics step moves the body, not the platform";
  EXPECT_NEAR(motorVelocity(platform->m_poLinearMotor, 0), 2.0f, 1e-3f) << "one unit in half a second";
  EXPECT_NEAR(motorVelocity(platform->m_poLinearMotor, 1), 0.0f, 1e-3f);
  EXPECT_FALSE(BodyIsLocked(platform->m_poBody));
  EXPECT_TRUE(BodyIsEnabled(platform->m_poBody));

  // Carried to the pose (as the physics step would), it freezes there.
  const CVector pose(1.0f, 0.0f, 0.0f);
  // The body's position is its centre of gravity, not the platform's origin, so the offset is
  // added to land the platform itself exactly on the pose.
  BodySetPosition(platform->m_poBody, pose.x + platform->m_vecCentreOfGravity.x,
                  pose.y + platform->m_vecCentreOfGravity.y, pose.z + platform->m_vecCentreOfGravity.z);
  // Calling this directly and not process keeps the parameter at 0.5, so the target is still x =
  // 1. The body is now there, and it is locked instead of driven.
  platform->positionPlatform(false);
  EXPECT_TRUE(BodyIsLocked(platform->m_poBody));
  EXPECT_NEAR(platform->getWorldPosition().x, 1.0f, 1e-4f);
}

TEST_F(CPlatformBodyTest, AMovingCrusherRenewsItsAttackEveryThreeSeconds) {
  CPlatform* platform = place<CPlatform>("Crusher", CVector(0, 0, 0));
  platform->m_oModelInstance.setModelName("deck");
  platform->m_hPathActor = CEntityHandle<CActor>(makePath(11));
  platform->m_nGeomType = 0;
  platform->m_nDamageStyle = 1;
  setUp(platform);
  EXPECT_EQ(platform->m_poBody, nullptr) << "geom type 0: kinematic";
  platform->startMoving(10.0f, 1.0f);
  platform->process(0.5f);
  const uint32_t first = platform->m_nAttackId;
  EXPECT_NE(first, 0u);
  EXPECT_FLOAT_EQ(platform->m_fDamageTimer, 3.0f);
  // The first step started the timer at 3 seconds. Five more use 2.5 of them and the attack stays
  // the same; the sixth uses the last half second and a new id appears. The ten-second path keeps
  // the platform moving throughout.
  for (int i = 0; i < 5; ++i) platform->process(0.5f);
  EXPECT_EQ(platform->m_nAttackId, first) << "the same attack for three seconds";
  platform->process(0.5f);
  EXPECT_NE(platform->m_nAttackId, first);
  platform->stopMoving();
  const uint32_t last = platform->m_nAttackId;
  // Eight steps are four seconds, longer than the three-second timer, so a renewal would have
  // shown.
  for (int i = 0; i < 8; ++i) platform->process(0.5f);
  EXPECT_EQ(platform->m_nAttackId, last) << "a platform standing still renews nothing";
}

}  // namespace
