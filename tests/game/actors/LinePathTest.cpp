// The line path: evaluation along straight segments with angles turning the short way,
// the nearest path time to a point, key queries, and the "Keys" block written by the level
// writer, read back, refused when bad, cut short and corrupted.
#include "game/actors/LinePath.h"

#include "core/math/MathUtil.h"
#include "tests/actors/PathTestFixture.h"
#include "tools/LevelWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class LinePathTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    CLinePath::initClass(gActorClassRegistry);
  }

  // A path placed at `at` turned by `heading`, keys at the positions (path space), set up.
  CLinePath* makePath(const std::vector<CVector>& positions, const CVector& at = kZeroVector, float heading = 0.0f) {
    CLinePath* path = new CLinePath;
    path->setName("Path");
    path->setWorldPosition(at);
    path->setOrientation(CEulerAngles(0.0f, heading, 0.0f));
    path->setKeyCount(static_cast<int>(positions.size()));
    for (int i = 0; i < path->getKeyCount(); ++i) path->getKey(i)->position = positions[i];
    m_poGame->addActorToList(path);
    path->setupUngracefully();
    return path;
  }

  // The text as it stands, which may end anywhere.
  static bool readRaw(CEntity& entity, const std::string& text, DynamicString& error) {
    CInStreamMemory in(text.data(), static_cast<int>(text.size()));
    CReader reader(in);
    if (!reader.beginBlock("Path", error)) return false;
    const bool bRead = entity.readText(reader, error);
    DynamicString endError;
    reader.endBlock(endError);
    return bRead;
  }
  // The insides of the actor "Path" of a level written with those keys.
  static std::string writtenKeys(const SLevelWriterPathKeys& keys) {
    SLevelWriterText level;
    level.actors.push_back({"Path", "CLinePath", {{"m_bZipLine", "1"}}});
    level.pathKeys.push_back(keys);
    const std::string text = writeLevelText(level);
    const size_t open = text.find("<Path>\n") + 7;
    return text.substr(open, text.find("</Path>\n") - open);
  }
};

const std::vector<SLevelWriterLineKey> kCourtyardKeys = {
    {"Start", {0, 0, 0}, {0, 0, 0}}, {"Middle", {10, 0, 0}, {90, 0, 0}}, {"End", {10, 0, 10}, {180, 0, 0}}};

// Three keys: (0,0,0), (10,0,0), (10,0,10) in a path at (5,1,0) turned a quarter turn.
TEST_F(LinePathTest, EvaluationOnAThreeKeyPath) {
  CLinePath* path = makePath({CVector(0, 0, 0), CVector(10, 0, 0), CVector(10, 0, 10)}, CVector(5, 1, 0), kPi / 2);
  path->getKey(1)->orient = CEulerAngles(0.5f, 1.0f, 0.0f);
  path->getKey(2)->orient = CEulerAngles(0.0f, 2.0f, 0.25f);
  struct SCase {
    float t;
    CVector position;
    float heading;
    int keyA, keyB;
  } const cases[] = {
      {-2.0f, CVector(0, 0, 0), 0.0f, 0, 1},   {0.0f, CVector(0, 0, 0), 0.0f, 0, 1},
      {0.5f, CVector(5, 0, 0), 0.5f, 0, 1},    {1.0f, CVector(10, 0, 0), 1.0f, 1, 2},
      {1.25f, CVector(10, 0, 2.5f), 1.25f, 1, 2}, {2.0f, CVector(10, 0, 10), 2.0f, 2, 2},
      {7.5f, CVector(10, 0, 10), 2.0f, 2, 2},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.t);
    CLinePath::SLineKey key;
    CLinePath::SEvalResult result = {};
    path->bEval(c.t, &key, &result);
    expectNear(key.position, c.position);
    EXPECT_NEAR(key.orient.heading, c.heading, 1e-5f);
    EXPECT_EQ(result.nKeyA, c.keyA);
    EXPECT_EQ(result.nKeyB, c.keyB);
    EXPECT_EQ(result.poKeyA, path->getKey(c.keyA));
    // The world position turns the path-space one by the path's placement: the quarter
    // turn maps +x to -z.
    expectNear(path->getWPosForTime(c.t), CVector(5 + c.position.z, 1, -c.position.x));
  }
  {
    SCOPED_TRACE("pitch and bank blend too");
    CLinePath::SLineKey key;
    path->bEval(1.5f, &key, nullptr);
    EXPECT_NEAR(key.orient.pitch, 0.25f, 1e-5f);
    EXPECT_NEAR(key.orient.bank, 0.125f, 1e-5f);
  }
  {
    SCOPED_TRACE("a key itself is copied whole, its name too");
    path->getKey(2)->keyName = "End";
    CLinePath::SLineKey key;
    path->bEval(9.0f, &key, nullptr);
    EXPECT_STREQ(key.keyName, "End");
  }
}

// Halfway from 3 to -3 radians turns across pi (the short way), never back through 0.
TEST_F(LinePathTest, AnglesTurnTheShortWayAcrossPi) {
  CLinePath* path = makePath({CVector(0, 0, 0), CVector(4, 0, 0)});
  struct SCase {
    float from, to, half;
  } const cases[] = {{3.0f, -3.0f, 3.0f + (2 * kPi - 6.0f) / 2}, {-3.0f, 3.0f, -3.0f - (2 * kPi - 6.0f) / 2},
                     {0.5f, 1.5f, 1.0f}, {-0.5f, 0.5f, 0.0f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.from);
    path->getKey(0)->orient = CEulerAngles(c.from, c.from, c.from);
    path->getKey(1)->orient = CEulerAngles(c.to, c.to, c.to);
    CLinePath::SLineKey key;
    path->bEval(0.5f, &key, nullptr);
    EXPECT_NEAR(key.orient.heading, c.half, 1e-4f);
    EXPECT_NEAR(key.orient.pitch, c.half, 1e-4f);
    EXPECT_NEAR(key.orient.bank, c.half, 1e-4f);
  }
}

TEST_F(LinePathTest, ClosestTimeToAPoint) {
  // Keys 1 and 2 at the same place: that segment offers only its start.
  CLinePath* path = makePath({CVector(0, 0, 0), CVector(10, 0, 0), CVector(10, 0, 0), CVector(10, 0, 10)},
                             CVector(2, 0, 3));
  struct SCase {
    CVector point;  // in the path's space
    float time;
    float distance;
  } const cases[] = {
      {CVector(-5, 0, 0), 0.0f, 5.0f}, {CVector(4, 3, 0), 0.4f, 3.0f},   {CVector(10, 0, 0), 1.0f, 0.0f},
      {CVector(12, 0, 5), 2.5f, 2.0f}, {CVector(10, 0, 30), 3.0f, 20.0f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.time);
    CVector closest;
    float distance = -1.0f;
    const CVector world = c.point + CVector(2, 0, 3);
    EXPECT_NEAR(path->findClosestTimeToPoint(world, nullptr, nullptr, &closest, &distance), c.time, 1e-5f);
    EXPECT_NEAR(distance, c.distance, 1e-4f);
    expectNear(closest, path->getWPosForTime(c.time));
  }
  {
    SCOPED_TRACE("one key: its position, time 0");
    CLinePath* single = makePath({CVector(0, 0, 0)}, CVector(1, 2, 3));
    CVector closest;
    float distance = 0.0f;
    EXPECT_FLOAT_EQ(single->findClosestTimeToPoint(CVector(1, 2, 7), nullptr, nullptr, &closest, &distance), 0.0f);
    expectNear(closest, CVector(1, 2, 3));
    EXPECT_NEAR(distance, 4.0f, 1e-5f);
    expectNear(single->getBoundingBox().max, CVector(1, 1, 1));
  }
}

// Set-up moves the path onto its first key and bounds the keys; bad key indexes are
// refused with zero instead of reading past the keys.
TEST_F(LinePathTest, SetupCentresOnTheFirstKeyAndRefusesBadIndexes) {
  CLinePath* path = makePath({CVector(2, 0, 0), CVector(2, 0, 6), CVector(-2, 4, 6)}, CVector(10, 0, 0));
  expectNear(path->getWorldPosition(), CVector(12, 0, 0));
  expectNear(path->getKey(0)->position, kZeroVector);
  expectNear(path->getWKeyPos(2), CVector(8, 4, 6));
  expectNear(path->getBoundingBox().min, CVector(-4.5f, -0.5f, -0.5f));
  expectNear(path->getBoundingBox().max, CVector(0.5f, 4.5f, 6.5f));
  EXPECT_EQ(path->getActorFlags() & 0x0d, 0u) << "neither drawn, nor collidable, nor processed";
  for (int bad : {-1, 3, 1 << 30}) {
    SCOPED_TRACE(bad);
    expectNear(path->getWKeyPos(bad), kZeroVector);
    EXPECT_FLOAT_EQ(path->getWKeyOrient(bad).heading, 0.0f);
    EXPECT_EQ(path->getKey(bad), nullptr);
  }
  path->warpKey(0, CVector(0, 0, 0));
  expectNear(path->getWorldPosition(), kZeroVector);
  expectNear(path->getWKeyPos(2), CVector(8, 4, 6));
  path->warpKey(5, CVector(99, 0, 0));
  expectNear(path->getWKeyPos(1), CVector(12, 0, 6));
}

// Keys outside the world: set-up refuses the path, and neither its re-centring nor a
// script's warp ever moves it there.
TEST_F(LinePathTest, KeysOutsideTheWorldAreRefusedAndNeverMoveThePath) {
  expectKeysOutsideTheWorldRefused<CLinePath>("CLinePath");
  const float kNaN = std::nanf("");
  CLinePath* path = makePath({CVector(0, 0, 0), CVector(10, 0, 0)});
  for (const CVector& far : {CVector(0, -40000, 0), CVector(0, 0, kNaN)}) {
    path->warpKey(0, far);
    expectNear(path->getWorldPosition(), kZeroVector);
    expectNear(path->getWKeyPos(0), kZeroVector);
  }
}

TEST_F(LinePathTest, LevelWriterKeysReadBackAndRoundTrip) {
  CLinePath path;
  DynamicString error;
  ASSERT_TRUE(readText(path, writtenKeys(linePathKeys("Path", kCourtyardKeys)), error))
      << static_cast<const char*>(error);
  EXPECT_TRUE(path.m_bZipLine);
  ASSERT_EQ(path.getKeyCount(), 3);
  EXPECT_STREQ(path.getKey(1)->keyName, "Middle");
  expectNear(path.getKey(2)->position, CVector(10, 0, 10));
  EXPECT_NEAR(path.getKey(1)->orient.heading, kPi / 2, 1e-5f);
  EXPECT_NEAR(std::fabs(path.getKey(2)->orient.heading), kPi, 1e-5f);

  const std::string text = writeText(path);
  EXPECT_NE(text.find("KeyCount = 3"), std::string::npos) << text;
  CLinePath copy;
  ASSERT_TRUE(readText(copy, text, error)) << static_cast<const char*>(error);
  ASSERT_EQ(copy.getKeyCount(), 3);
  EXPECT_STREQ(copy.getKey(2)->keyName, "End");
  expectNear(copy.getKey(1)->position, CVector(10, 0, 0));

  // A smaller count later in the block drops the surplus keys.
  ASSERT_TRUE(readText(copy, "<Keys>\nKeyCount = 1\n</Keys>\n", error)) << static_cast<const char*>(error);
  EXPECT_EQ(copy.getKeyCount(), 1);
  EXPECT_STREQ(copy.getKey(0)->keyName, "Start");
}

TEST_F(LinePathTest, BadKeysBlocksAreRefusedWithTheirMessage) {
  SLevelWriterPathKeys negative = linePathKeys("Path", {});
  negative.keyCount = "-1";
  SLevelWriterPathKeys oversized = linePathKeys("Path", {});
  oversized.keyCount = "2147483647";
  SLevelWriterPathKeys sixth = linePathKeys("Path", kCourtyardKeys);
  sixth.keyCount = "3";
  sixth.keys.resize(6);
  struct SCase {
    std::string text;
    const char* error;
  } const cases[] = {
      {writtenKeys(negative), "Invalid key count -1"},
      {writtenKeys(oversized), "Invalid key count 2147483647"},
      {writtenKeys(sixth), "Invalid key block 'Key_3'"},
      {"<Keys>\nKeyCount = 1\n<Points>\n</Points>\n</Keys>\n", "Unknown block 'Points'"},
      {"<Keys>\nKeyCount = 1\n<Key_0>\n<Inner>\n</Inner>\n</Key_0>\n</Keys>\n", "Unexpected sub-block"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.text);
    CLinePath path;
    DynamicString error;
    EXPECT_FALSE(readText(path, c.text, error));
    EXPECT_NE(std::string(static_cast<const char*>(error)).find(c.error), std::string::npos)
        << static_cast<const char*>(error);
  }
}

// Every cut inside the "Keys" block is refused with a message (the block's own tags are the
// block text reader's); every byte flipped either reads
// or is refused with a message, and never reads past the keys.
TEST_F(LinePathTest, KeysBlocksCutAndFlipped) {
  const std::string whole = "<Path>\n" + writtenKeys(linePathKeys("Path", kCourtyardKeys)) + "</Path>\n";
  const size_t keysStart = whole.find("<Keys>");
  const size_t keysEnd = whole.find("</Keys>\n") + 8;
  for (size_t cut = keysStart + 7; cut <= keysEnd - 8; ++cut) {
    CLinePath path;
    DynamicString error;
    if (readRaw(path, whole.substr(0, cut), error)) {
      ADD_FAILURE() << "a cut at " << cut << " read";
      continue;
    }
    EXPECT_FALSE(error.isEmpty()) << "cut at " << cut;
  }
  for (size_t at = keysStart; at < keysEnd; ++at) {
    for (unsigned char flip : {0x01, 0x20, 0x80}) {
      std::string text = whole;
      text[at] = static_cast<char>(text[at] ^ flip);
      CLinePath path;
      DynamicString error;
      if (!readRaw(path, text, error)) {
        EXPECT_FALSE(error.isEmpty()) << "byte " << at << " ^ " << int(flip);
      }
      EXPECT_LE(path.getKeyCount(), CLinePath::kMaxLineKeys);
    }
  }
}

}  // namespace
