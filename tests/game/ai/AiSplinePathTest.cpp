// The AI spline path: each key's duration is the length of the segment it starts, so time
// along the path is distance along it.
#include "game/ai/AiSplinePath.h"

#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "tests/actors/PathTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds AI spline paths key by key, runs them through setup() and checks the durations it leaves
// in the keys and the positions found from them. makeAiPath() gives each key the same duration of
// 1 beforehand, so a different value afterwards can only come from setup(). Straight, curved and
// single-key paths are tried.
class AiSplinePathTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    CAiSplinePath::initClass(gActorClassRegistry);
  }
  CAiSplinePath* makeAiPath(const std::vector<CVector>& positions, int mode) {
    CAiSplinePath* path = new CAiSplinePath;
    path->setName("Walk");
    // The key count must be set before the loop, which fills the keys in place through getKey().
    path->setKeyCount(static_cast<int>(positions.size()));
    for (int i = 0; i < path->getKeyCount(); ++i) {
      path->getKey(i)->position = positions[i];
      path->getKey(i)->tangentMode = mode;
      path->getKey(i)->duration = 1.0f;
    }
    m_poGame->addActorToList(path);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(path->setup(error, warnings)) << static_cast<const char*>(error);
    return path;
  }
};

TEST_F(AiSplinePathTest, KeysAreTimedByTheLengthOfTheirSegments) {
  CEntityClassType* type = gActorClassRegistry->findByClassName("CAiSplinePath");
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->getParent()->getName(), "CSplinePath");
  EXPECT_EQ(type->getLatestVersion(), 1);

  CAiSplinePath* straight =
      makeAiPath({CVector(0, 0, 0), CVector(10, 0, 0), CVector(10, 0, 5)}, CSplinePath::eTangentsMode_Line);
  // The keys have the base path's layout, with nothing added for the AI path.
  EXPECT_EQ(straight->getKeySize(), static_cast<int>(sizeof(CSplinePath::SSplineKey)));
  EXPECT_NEAR(straight->getKey(0)->duration, 10.0f, 1e-3f) << "a straight 10-foot segment";
  EXPECT_NEAR(straight->getKey(1)->duration, 5.0f, 1e-3f);
  // The path's time runs with the new durations: half-way along the second segment at 12.5.
  EXPECT_NEAR(straight->getTotalTime(), 15.0f, 1e-3f);
  // Time 12.5 is 2.5 past the first segment's 10, so it falls 2.5 feet along z from the corner.
  expectNear(straight->getWPosForTime(12.5f), CVector(10, 0, 2.5f), 1e-2f);
  // None of the three flags may be set: the path is not drawn, collided with or processed each
  // frame.
  EXPECT_EQ(straight->getActorFlags() & (CActorBase::kFlagListedForRendering | CActorBase::kFlagCollides |
                                         CActorBase::kFlagMayProcess),
            0u);

  CAiSplinePath* curved =
      makeAiPath({CVector(0, 0, 0), CVector(10, 0, 10), CVector(20, 0, 0)}, CSplinePath::eTangentsMode_Smooth);
  const float chord = CVector(10, 0, 10).length();
  EXPECT_GT(curved->getKey(0)->duration, chord) << "a curve is longer than its chord";
  // The chord is about 14.14 feet, so the measured curve must lie between that and about 22.6; the
  // upper bound catches a length that is far too long.
  EXPECT_LT(curved->getKey(0)->duration, 1.6f * chord);

  // With no second key there is no segment to measure, so the duration falls to 0 and a lookup at
  // time 0 must still give the key's own position.
  CAiSplinePath* single = makeAiPath({CVector(3, 0, 3)}, CSplinePath::eTangentsMode_Smooth);
  EXPECT_NEAR(single->getKey(0)->duration, 0.0f, 1e-6f) << "one key: a segment of no length";
  expectNear(single->getWPosForTime(0.0f), CVector(3, 0, 3));
}

}  // namespace
