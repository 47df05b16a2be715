// Spline paths: set-up (start times, tangents, re-centring, the time table), evaluation
// with its loop folding, ends and easing, the time and key conversions, the closest time,
// and the "Keys" block of the level text.
#include "tests/actors/PathTestFixture.h"
#include "tools/LevelWriter.h"

#include <cmath>

namespace {

class SplinePath : public PathTest {
 protected:
  // The qualified call runs CSplinePath's own initKey whatever the path's class, because the key
  // here is a plain SSplineKey without a derived key's extra fields, such as focalLength. The
  // result of bEval is dropped; eval is for tests that also want the folded time or the key used.
  static CVector evalPos(const CSplinePath& path, float t, CSplinePath::SEvalResult* eval = nullptr) {
    CSplinePath::SSplineKey key;
    path.CSplinePath::initKey(&key);
    path.bEval(t, &key, eval);
    return key.position;
  }
};

const std::vector<CVector> kLine3 = {CVector(0, 0, 0), CVector(10, 0, 0), CVector(20, 0, 0)};
const std::vector<CVector> kBend4 = {CVector(0, 0, 0), CVector(10, 0, 0), CVector(10, 0, 10), CVector(0, 5, 10)};

TEST_F(SplinePath, SetupDerivesStartTimesAndRecentresOnTheFirstKey) {
  CCameraPathActor* path = makePath({CVector(5, 1, 0), CVector(15, 1, 0), CVector(15, 1, 8)}, 2, 4.0f);
  EXPECT_FLOAT_EQ(path->getKey(0)->startTime, 0.0f);
  // A start time is the sum of the durations before it: 0, then 4, then 4 + 4 = 8, which is also
  // the total because the last key adds nothing.
  EXPECT_FLOAT_EQ(path->getKey(1)->startTime, 4.0f);
  EXPECT_FLOAT_EQ(path->getKey(2)->startTime, 8.0f);
  EXPECT_FLOAT_EQ(path->getKey(2)->duration, 0.0f) << "the last key's duration is 0";
  EXPECT_FLOAT_EQ(path->getTotalTime(), 8.0f);
  // The actor takes the first key's place and the keys become relative to it, so key 2 is stored
  // as (10, 0, 8) and still lies at (15, 1, 8) in the world.
  expectNear(path->getWorldPosition(), CVector(5, 1, 0));
  expectNear(path->getKey(0)->position, kZeroVector);
  {
    SCOPED_TRACE("no key moves in the world");
    expectNear(path->getWKeyPos(2), CVector(15, 1, 8));
  }
  const CBoundingBox3D& box = path->getBoundingBox();
  // The box is in the path's own space: the keys span 0 to 10 in x and 0 to 8 in z, and 0.5 is
  // added on each side.
  expectNear(box.min, CVector(-0.5f, -0.5f, -0.5f));
  expectNear(box.max, CVector(10.5f, 0.5f, 8.5f));
  // The time table is sorted on both columns.
  for (int i = 1; i < path->getTimeTableCount(); ++i) {
    EXPECT_LE(path->getTimeTable()[i - 1].time, path->getTimeTable()[i].time);
    EXPECT_LE(path->getTimeTable()[i - 1].keyParam, path->getTimeTable()[i].keyParam);
  }
  EXPECT_EQ(path->getMemorySizeInBytes() - path->CActor::getMemorySizeInBytes(),
            3 * path->getKeySize() + path->getTimeTableCount() * static_cast<int>(sizeof(CSplinePath::STimeTableEntry)));
}

TEST_F(SplinePath, OneKeyEvaluatesToItselfEverywhere) {
  CCameraPathActor* path = makePath({CVector(0, 0, 0)});
  // With one key there is no curve to bound, and the box reaches 1 to each side of the key, not
  // 0.5.
  expectNear(path->getBoundingBox().min, CVector(-1, -1, -1));
  expectNear(path->getBoundingBox().max, CVector(1, 1, 1));
  for (float t : {-1.0f, 0.0f, 3.0f}) expectNear(evalPos(*path, t), kZeroVector);
}

TEST_F(SplinePath, LoopTypesFoldTheTime) {
  // Total 10 over a straight line: the time table makes travel even, so time maps to x.
  struct SCase {
    int loopType;
    float t;
    float folded;
  } cases[] = {{1, 25.0f, 5.0f}, {2, 23.0f, 3.0f}, {2, 13.0f, 7.0f}, {0, 4.0f, 4.0f}};
  // Type 1 starts again: 25 is two passes and 5. Type 2 turns back at the ends: 23 is 3 into the
  // third pass, which runs forwards, and 13 is 3 into the second, which runs backwards, so 10 - 3
  // = 7. For type 0 the time 4 is within the path and stays as it is.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.t);
    CCameraPathActor* path = makePath({CVector(0, 0, 0), CVector(20, 0, 0)}, CSplinePath::eTangentsMode_Line, 10.0f, c.loopType);
    CSplinePath::SEvalResult eval = {};
    const CVector p = evalPos(*path, c.t, &eval);
    EXPECT_NEAR(eval.time, c.folded, 1e-4f);
    EXPECT_NEAR(p.x, c.folded * 2.0f, 1e-3f);
  }
}

TEST_F(SplinePath, EndsGiveTheEndKeysExactly) {
  for (int loopType : {0, 1, 2}) {
    SCOPED_TRACE(loopType);
    CCameraPathActor* path = makePath(kBend4, 2, 1.0f, loopType);
    // A time before the start is not folded even on the looping types: it gives the first key. The
    // tolerance is 0, so the end must be the key's stored position and not a curve value close to
    // it.
    expectNear(evalPos(*path, -2.0f), kZeroVector, 0.0f);
    // Four keys of 1 second make a total of 3. Time 7 is past the end only for type 0; the other
    // types fold it back onto the path.
    if (loopType == 0) {
      CSplinePath::SEvalResult eval = {};
      expectNear(evalPos(*path, 7.0f, &eval), path->getKey(3)->position, 0.0f);
      EXPECT_EQ(eval.keyA, path->getKey(3));
      EXPECT_FLOAT_EQ(eval.weightA, 3.0f);
    }
  }
}

TEST_F(SplinePath, EasingSlowsTheTravelAtTheKeys) {
  CCameraPathActor* plain = makePath({CVector(0, 0, 0), CVector(20, 0, 0)}, CSplinePath::eTangentsMode_Line, 10.0f);
  EXPECT_NEAR(evalPos(*plain, 1.0f).x, 2.0f, 1e-3f) << "no ease: the curve parameter is the table's";
  CCameraPathActor* eased = makePath({CVector(0, 0, 0), CVector(20, 0, 0)}, CSplinePath::eTangentsMode_Line, 10.0f);
  eased->getKey(0)->easeOut = 2.0f;
  eased->getKey(1)->easeIn = 2.0f;
  // The ease factors come from set-up, so it has to run again after the eases change.
  eased->setupPath();
  EXPECT_NEAR(eased->getKey(0)->easeOutFactor, std::exp(-2.0f), 1e-6f);
  EXPECT_LT(evalPos(*eased, 1.0f).x, 2.0f) << "starts slower";
  EXPECT_GT(evalPos(*eased, 9.0f).x, 18.0f) << "ends slower";
  EXPECT_NEAR(evalPos(*eased, 5.0f).x, 10.0f, 1e-3f) << "the halves meet in the middle";
  // A huge negative ease is held at the factor 10000 rather than running away.
  eased->getKey(0)->easeOut = -50.0f;
  // Without the limit the factor would be exp(50), about 5e21, and the sums built on it could stop
  // being finite.
  eased->setupPath();
  EXPECT_TRUE(std::isfinite(evalPos(*eased, 0.5f).x));
}

TEST_F(SplinePath, KeyAndTimeConvertBothWays) {
  CCameraPathActor* path = makePath(kBend4, 2, 2.0f);
  for (float k : {0.25f, 1.0f, 1.5f, 2.75f}) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(path->getKeyForTime(path->getTimeForKey(k)), k, 1e-3f);
  }
  // Input out of range is clamped: a time before 0 gives key 0, and key 99, past the last key 3,
  // gives the total time of 6.
  EXPECT_FLOAT_EQ(path->getKeyForTime(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(path->getTimeForKey(99.0f), path->getTotalTime());
  EXPECT_FLOAT_EQ(path->getTimeForKey(2.0f), 4.0f) << "a whole key parameter is that key's start";
}

TEST_F(SplinePath, TangentModes) {
  const std::vector<CVector> keys = {CVector(0, 0, 0), CVector(10, 0, 0), CVector(10, 0, 20)};
  struct SCase {
    int mode;
    CVector tanIn1, tanOut1;
  } cases[] = {
      {CSplinePath::eTangentsMode_Smooth, CVector(5, 0, 10), CVector(5, 0, 10)},
      {CSplinePath::eTangentsMode_Line, CVector(10, 0, 0), CVector(0, 0, 20)},
      // The stored tangents have length 2 (set below): the direction of the line, the
      // stored length on the other side.
      {CSplinePath::eTangentsMode_LineIn, CVector(10, 0, 0), CVector(2, 0, 0)},
      {CSplinePath::eTangentsMode_LineOut, CVector(0, 0, 2), CVector(0, 0, 20)},
      {CSplinePath::eTangentsMode_Shared, CVector(0, 2, 0), CVector(0, 2, 0)},
  };
  // Smooth gives both sides half the span from key 0 to key 2, (10, 0, 20) / 2. Line takes the
  // segment on each side. LineIn takes the incoming line and turns the outgoing tangent the same
  // way with its stored length, (2, 0, 0); LineOut mirrors this, giving (0, 0, 2) coming in.
  // Shared copies the stored incoming tangent to the outgoing side.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.mode);
    CCameraPathActor* path = makePath(keys, CSplinePath::eTangentsMode_Smooth);
    path->getKey(1)->tangentMode = c.mode;
    // The first set-up, in Smooth mode, has written its own tangents, so the stored ones are set
    // after makePath and before the second set-up that reads them.
    path->getKey(1)->tanIn = CVector(0, 2, 0);
    path->getKey(1)->tanOut = CVector(2, 0, 0);
    path->setupPath();
    expectNear(path->getKey(1)->tanIn, c.tanIn1);
    expectNear(path->getKey(1)->tanOut, c.tanOut1);
  }
  // The end keys never keep the modes 4 and 5.
  CCameraPathActor* path = makePath(keys, CSplinePath::eTangentsMode_LineIn);
  // The first key has no segment coming in and the last has none going out, so set-up changes both
  // to Smooth while the middle key keeps its mode.
  EXPECT_EQ(path->getKey(0)->tangentMode, CSplinePath::eTangentsMode_Smooth);
  EXPECT_EQ(path->getKey(2)->tangentMode, CSplinePath::eTangentsMode_Smooth);
  EXPECT_EQ(path->getKey(1)->tangentMode, CSplinePath::eTangentsMode_LineIn);
}

TEST_F(SplinePath, StraightSegmentsTakeOneTableEntry) {
  CCameraPathActor* path = makePath(kLine3, CSplinePath::eTangentsMode_Line, 3.0f);
  // Two segments with one entry each, and one more to complete the table.
  EXPECT_EQ(path->getTimeTableCount(), 3);
  EXPECT_NEAR(evalPos(*path, 1.5f).x, 5.0f, 1e-3f);
}

TEST_F(SplinePath, ZeroDurationKeyEvaluatesToThatKey) {
  CCameraPathActor* path = makePath(kBend4, 2, 1.0f);
  // Key 2 now starts at the same time as key 1, and the segment between them has no length in time
  // to divide by.
  path->getKey(1)->duration = 0.0f;
  path->setupPath();
  CSplinePath::SEvalResult eval = {};
  // Time 1 is where key 1 and key 2 both start.
  evalPos(*path, 1.0f, &eval);
  EXPECT_TRUE(eval.keyA == path->getKey(1) || eval.keyA == path->getKey(2));
  EXPECT_TRUE(std::isfinite(evalPos(*path, 1.0f).x));
}

TEST_F(SplinePath, ClosestTimeWithAndWithoutAHint) {
  CCameraPathActor* path = makePath(kBend4, 2, 2.0f, 0, CVector(3, 0, 3));
  // Null segment and parameter mean a search without a hint. Key 2 starts at 2 * 2 = 4.
  EXPECT_NEAR(path->findClosestTimeToPoint(path->getWKeyPos(2), nullptr, nullptr, 0.001f), 4.0f, 1e-3f);
  const CVector onCurve = path->getWPosForTime(3.0f);
  int segment = -1;
  float param = -1.0f;
  // The -1 values name no segment yet; the call writes the one it found into them, and the next
  // call passes them back as the hint. Time 3 lies in segment 1, which runs from 2 to 4.
  const float t = path->findClosestTimeToPoint(onCurve + CVector(0, 0.01f, 0), &segment, &param, 0.001f);
  EXPECT_NEAR(t, 3.0f, 0.05f);
  EXPECT_EQ(segment, 1);
  const float again = path->findClosestTimeToPoint(onCurve + CVector(0, 0.01f, 0), &segment, &param, 0.001f);
  EXPECT_NEAR(again, t, 1e-4f) << "the hint finds the same time";
}

TEST_F(SplinePath, OrientationModesInterpolateBetweenKeys) {
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    CCameraPathActor* path = makePath(kLine3, CSplinePath::eTangentsMode_Line, 2.0f);
    path->orientInterpolation = mode;
    path->getKey(0)->orient = CEulerAngles(0, 0.0f, 0);
    path->getKey(1)->orient = CEulerAngles(0, 1.0f, 0);
    path->getKey(2)->orient = CEulerAngles(0, 1.0f, 0);
    path->setupPath();
    // Time 1 is halfway from heading 0 to heading 1. The modes need not agree on the exact value
    // there, so the bounds are loose; at time 2 the heading of key 1 itself must come out.
    const float h = path->getWOrientForTime(1.0f).heading;
    EXPECT_GT(h, 0.2f);
    EXPECT_LT(h, 0.8f);
    EXPECT_NEAR(path->getWOrientForTime(2.0f).heading, 1.0f, 1e-3f);
  }
}

// ---- The "Keys" block ----------------------------------------------------------------------

TEST_F(SplinePath, KeysBlockRoundTripsEveryStoredField) {
  CCameraPathActor* path = makePath(kBend4, 2, 1.5f);
  CSplinePath::SSplineKey* k = path->getKey(2);
  k->keyName = "Third";
  k->orient = CEulerAngles(0.25f, -1.0f, 0.5f);
  k->easeIn = 0.5f;
  k->easeOut = 0.75f;
  k->tangentMode = CSplinePath::eTangentsMode_Free;
  k->tanIn = CVector(1, 2, 3);
  k->tanOut = CVector(4, 5, 6);
  k->orientationFollowPath = true;
  static_cast<CCameraPathActor::CameraPathSKey*>(k)->focalLength = 35.0f;
  const std::string text = writeText(*path);
  EXPECT_NE(text.find("<Keys>"), std::string::npos);
  EXPECT_NE(text.find("KeyCount = 4"), std::string::npos);
  EXPECT_NE(text.find("<Key_3>"), std::string::npos);
  EXPECT_LT(text.find("orientationFollowPath"), text.find("focalLength")) << "focalLength comes last";

  CCameraPathActor copy;
  DynamicString error;
  ASSERT_TRUE(readText(copy, text, error)) << static_cast<const char*>(error);
  ASSERT_EQ(copy.getKeyCount(), 4);
  const CCameraPathActor::CameraPathSKey* c = static_cast<CCameraPathActor::CameraPathSKey*>(copy.getKey(2));
  EXPECT_STREQ(c->keyName, "Third");
  expectNear(c->position, k->position);
  EXPECT_NEAR(c->orient.heading, -1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(c->easeIn, 0.5f);
  EXPECT_FLOAT_EQ(c->easeOut, 0.75f);
  EXPECT_FLOAT_EQ(c->duration, 1.5f);
  EXPECT_EQ(c->tangentMode, CSplinePath::eTangentsMode_Free);
  expectNear(c->tanIn, CVector(1, 2, 3));
  expectNear(c->tanOut, CVector(4, 5, 6));
  EXPECT_TRUE(c->orientationFollowPath);
  EXPECT_FLOAT_EQ(c->focalLength, 35.0f);
}

TEST_F(SplinePath, KeyPropertiesAreReadInAnyCaseAndUnknownOnesSkipped) {
  CCameraPathActor path;
  DynamicString error;
  // Key_2 comes before Key_1: the number in the block's name places a key, not the order of the
  // blocks.
  ASSERT_TRUE(readText(path,
                       "<keys>\nKeyCount = 3\n"
                       "<Key_0>\nposition = 1, 2, 3\ncolour = red\n</Key_0>\n"
                       "<Key_2>\nPOSITION = 4, 5, 6\nFocalLength = 50\n</Key_2>\n"
                       "<Key_1>\n</Key_1>\n</keys>\n",
                       error))
      << static_cast<const char*>(error);
  ASSERT_EQ(path.getKeyCount(), 3);
  expectNear(path.getKey(0)->position, CVector(1, 2, 3));
  {
    SCOPED_TRACE("a key block without properties keeps the key's initial values");
    expectNear(path.getKey(1)->position, kZeroVector);
  }
  EXPECT_FLOAT_EQ(path.getKey(1)->duration, 1.0f);
  expectNear(path.getKey(2)->position, CVector(4, 5, 6));
  EXPECT_FLOAT_EQ(static_cast<CCameraPathActor::CameraPathSKey*>(path.getKey(2))->focalLength, 50.0f);
}

TEST_F(SplinePath, BadKeysBlocksAreRefusedWithTheirError) {
  // KeyCount = 3 allows Key_0 to Key_2, so Key_3 and Key_-1 fail; without a count not even Key_0
  // is valid. 4294967296 is 2^32, so a 32-bit wrap would turn Key_4294967296 into key 0 and a
  // count of 4294967298 into 2.
  struct SCase {
    const char* text;
    const char* error;
  } cases[] = {
      {"<Keys>\nKeyCount = 3\n<Key_3>\nposition = 1, 2, 3\n</Key_3>\n</Keys>\n", "Invalid key block 'Key_3'"},
      {"<Keys>\nKeyCount = 3\n<Key_-1>\n</Key_-1>\n</Keys>\n", "Invalid key block 'Key_-1'"},
      {"<Keys>\n<Key_0>\n</Key_0>\n</Keys>\n", "Invalid key block 'Key_0'"},
      {"<Keys>\nKeyCount = 1\n<Points>\n</Points>\n</Keys>\n", "Unknown block 'Points'"},
      {"<Keys>\nKeyCount = -2\n</Keys>\n", "Invalid key count -2"},
      {"<Keys>\nKeyCount = 2000000000\n</Keys>\n", "Invalid key count 2000000000"},
      // Numbers past an int are not wrapped into one: key 4294967296 is not key 0.
      {"<Keys>\nKeyCount = 4294967298\n</Keys>\n", "Number out of range (4294967298)"},
      {"<Keys>\nKeyCount = 3\n<Key_4294967296>\n</Key_4294967296>\n</Keys>\n", "Unknown block 'Key_4294967296'"},
      {"<Keys>\nKeyCount = 3\n<Key_1x>\n</Key_1x>\n</Keys>\n", "Unknown block 'Key_1x'"},
      {"<Keys>\nKeyCount = 1\n<Key_0>\n<Inner>\n</Inner>\n</Key_0>\n</Keys>\n", "Unexpected sub-block"},
      // A key the count promises needs its block: it would sit at the origin.
      {"<Keys>\nKeyCount = 4\n<Key_0>\n</Key_0>\n<Key_1>\n</Key_1>\n<Key_2>\n</Key_2>\n</Keys>\n",
       "KeyCount is 4 but no block <Key_3> gives key 3"},
      {"<Keys>\nKeyCount = 2\n<Key_0>\n</Key_0>\n<Key_0>\n</Key_0>\n</Keys>\n", "Key block 'Key_0' is given twice"},
      // Time running backwards on a key: whatever rides the path never moves.
      {"<Keys>\nKeyCount = 2\n<Key_0>\nduration = -2\n</Key_0>\n<Key_1>\n</Key_1>\n</Keys>\n",
       "Error reading key 0: duration -2 is negative"},
      // A key that lasts for ever: the keys after it are never reached.
      {"<Keys>\nKeyCount = 2\n<Key_0>\nduration = 1e30\n</Key_0>\n<Key_1>\n</Key_1>\n</Keys>\n",
       "Error reading key 0: duration 1e+30 is more than 3600 seconds"},
      {"<Keys>\nKeyCount = 2\n<Key_0>\n</Key_0>\n<Key_1>\nduration = 3600.5\n</Key_1>\n</Keys>\n",
       "Error reading key 1: duration 3600.5 is more than 3600 seconds"},
      // A second count would cut off the keys the blocks before it gave, or add keys no
      // block gives.
      {"<Keys>\nKeyCount = 3\n<Key_0>\n</Key_0>\n<Key_1>\n</Key_1>\n<Key_2>\n</Key_2>\nKeyCount = 1\n</Keys>\n",
       "KeyCount is given twice"},
      {"<Keys>\nKeyCount = 1\n<Key_0>\n</Key_0>\nKeyCount = 3\n</Keys>\n", "KeyCount is given twice"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.text);
    CCameraPathActor path;
    DynamicString error;
    EXPECT_FALSE(readText(path, c.text, error));
    EXPECT_NE(std::string(static_cast<const char*>(error)).find(c.error), std::string::npos)
        << static_cast<const char*>(error);
  }
}

TEST_F(SplinePath, LevelWriterKeysBlockReadsBack) {
  SLevelWriterText level;
  SLevelWriterActor actor;
  actor.name = "Path";
  actor.className = "CCameraPathActor";
  actor.properties = {{"loopType", "1"}};
  level.actors.push_back(actor);
  SLevelWriterPathKeys keys;
  keys.actorName = "Path";
  keys.keys.push_back({{{"Position", "0, 0, 0"}, {"duration", "2"}, {"focalLength", "30"}}});
  keys.keys.push_back({{{"Position", "10, 0, 0"}, {"keyName", "\"End\""}}});
  level.pathKeys.push_back(keys);
  const std::string text = writeLevelText(level);
  // 7 is the length of the opening tag with its line break. readText is given only what stands
  // between the actor's tags, so that part is cut out of the whole level.
  const size_t open = text.find("<Path>\n") + 7;
  const std::string inside = text.substr(open, text.find("</Path>\n") - open);
  CCameraPathActor path;
  DynamicString error;
  ASSERT_TRUE(readText(path, inside, error)) << static_cast<const char*>(error);
  EXPECT_EQ(path.loopType, 1);
  ASSERT_EQ(path.getKeyCount(), 2);
  EXPECT_FLOAT_EQ(path.getKey(0)->duration, 2.0f);
  EXPECT_FLOAT_EQ(static_cast<CCameraPathActor::CameraPathSKey*>(path.getKey(0))->focalLength, 30.0f);
  EXPECT_STREQ(path.getKey(1)->keyName, "End");
}

// Keys outside the world: set-up refuses the path, and neither its re-centring nor a
// script's warp ever moves it there.
TEST_F(SplinePath, KeysOutsideTheWorldAreRefusedAndNeverMoveThePath) {
  expectKeysOutsideTheWorldRefused<CCameraPathActor>("CSplinePath");
  // Comparisons with NaN are false, so a check of the form x > limit would let it through; it
  // needs a case of its own.
  const float kNaN = std::nanf("");
  CCameraPathActor* path = makePath(kLine3);
  for (const CVector& far : {CVector(0, -40000, 0), CVector(0, 0, kNaN)}) {
    path->warpKey(0, far, kZeroEulerAngles);
    // The path starts at the origin. Warping key 0 moves the whole actor, so a refused warp must
    // leave both the actor and the key at zero.
    expectNear(path->getWorldPosition(), kZeroVector);
    expectNear(path->getWKeyPos(0), kZeroVector);
  }
}

// ---- Script methods ------------------------------------------------------------------------

TEST_F(SplinePath, ScriptKeyQueriesAndWarps) {
  CCameraPathActor* path = makePath(kBend4, 2, 1.0f, 0, CVector(2, 0, 0));
  path->getKey(2)->keyName = "Corner";
  EXPECT_EQ(path->findKeyByName("Corner"), 2);
  EXPECT_EQ(path->findKeyByName("Nowhere"), -1);
  // -1 and 4 lie just outside the indices 0 to 3, and the answer is zero rather than a read past
  // the keys.
  expectNear(path->getWKeyPos(-1), kZeroVector);
  expectNear(path->getWKeyPos(4), kZeroVector);
  // Read before the warp. Re-centring changes the actor's position, so the stored position of key
  // 1 has to shift the other way for its world position to hold.
  const CVector second = path->getWKeyPos(1);
  path->warpKey(0, CVector(-5, 0, 0), kZeroEulerAngles);
  {
    SCOPED_TRACE("the path re-centres on its first key");
    expectNear(path->getWorldPosition(), CVector(-5, 0, 0));
  }
  {
    SCOPED_TRACE("the other keys stay in the world");
    expectNear(path->getWKeyPos(1), second);
  }
}

}  // namespace
