// The mission indicator: the waypoint effect started once and stopped, never beyond the
// placement limit, follows enabling, and the bobbing between the placed height and 2.0
// above it, a second each way.
#include "game/props/MissionIndicator.h"

#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "tests/game/props/PropFixture.h"

#include <gtest/gtest.h>

namespace {

// Checks a marker that runs a waypoint effect while it is on and bobs up and down as long as the
// effect runs. makeIndicator() places it, adds it to the game and sets it up, in that order;
// enabling then starts the effect, whose handle is 0 when there is none. process() moves the
// marker, and the display list call records whether it was seen.
class MissionIndicatorTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    CMissionIndicator::initClass(gActorClassRegistry);
  }
  CMissionIndicator* makeIndicator(const CVector& at) {
    CMissionIndicator* indicator = new CMissionIndicator;
    indicator->setName("Goal");
    // The place is set before set-up, which refuses one beyond the limit.
    indicator->setWorldPosition(at);
    m_poGame->addActorToList(indicator);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(indicator->setup(error, warnings)) << static_cast<const char*>(error);
    return indicator;
  }
};

TEST_F(MissionIndicatorTest, EffectStartsOnceStopsAndFollowsEnabling) {
  CMissionIndicator* indicator = makeIndicator(CVector(3, 1, 2));
  EXPECT_EQ(indicator->getActorFlags(), 0x29u);
  EXPECT_FALSE(indicator->bEffectActive());
  indicator->vEnable();
  ASSERT_TRUE(indicator->bEffectActive());
  const int first = indicator->m_nEffect;
  indicator->vEnable();
  EXPECT_EQ(indicator->m_nEffect, first) << "a running effect is not started twice";
  indicator->vDisable();
  EXPECT_FALSE(indicator->bEffectActive());
  EXPECT_EQ(indicator->m_nEffect, 0);
  indicator->onEnabled(true);
  EXPECT_TRUE(indicator->bEffectActive());
  indicator->onEnabled(false);
  EXPECT_FALSE(indicator->bEffectActive());
}

// Placed beyond the limit, the indicator is refused with the level; put there afterwards,
// it still starts no effect.
TEST_F(MissionIndicatorTest, NoEffectBeyondThePlacementLimit) {
  for (const CVector& at : {CVector(32768, 0, 0), CVector(0, -40000, 0), CVector(0, 0, 1e9f)}) {
    // Built by hand, because makeIndicator() expects set-up to succeed and here it must fail.
    CMissionIndicator* refused = new CMissionIndicator;
    refused->setName("Far");
    refused->setWorldPosition(at);
    m_poGame->addActorToList(refused);
    DynamicString error;
    CStrList warnings;
    EXPECT_FALSE(refused->setup(error, warnings)) << at.x << "," << at.y << "," << at.z;
    CMissionIndicator* indicator = makeIndicator(CVector(3, 1, 2));
    // This one passes set-up at a good place and is moved afterwards, so vEnable() has to check
    // the limit itself.
    indicator->setWorldPosition(at);
    indicator->vEnable();
    EXPECT_EQ(indicator->m_nEffect, 0);
  }
  // 32767 is still accepted with either sign, while 32768 above is refused.
  CMissionIndicator* edge = makeIndicator(CVector(32767, -32767, 0));
  edge->vEnable();
  EXPECT_TRUE(edge->bEffectActive());
}

TEST_F(MissionIndicatorTest, BobsTwoUnitsUpOverASecondAndDownAgain) {
  CMissionIndicator* indicator = makeIndicator(CVector(0, 5, 0));
  indicator->process(0.5f);
  EXPECT_FLOAT_EQ(indicator->getWorldPosition().y, 5.0f) << "no bobbing without the effect";
  indicator->vEnable();
  struct SStep {
    float dt;
    // The marker moves 2 units a second: 0.25 s gives 5.5 and another 0.5 s gives 6.5. The third
    // step would reach 7.5 but stops at 7 and turns, and the excess is dropped, so the next 0.5 s
    // ends at 6. The fifth stops at 5 in the same way.
    float y;
  } const steps[] = {{0.25f, 5.5f}, {0.5f, 6.5f}, {0.5f, 7.0f}, {0.5f, 6.0f}, {0.75f, 5.0f}, {0.5f, 6.0f}};
  for (const SStep& s : steps) {
    indicator->process(s.dt);
    EXPECT_NEAR(indicator->getWorldPosition().y, s.y, 1e-4f);
  }
  EXPECT_FLOAT_EQ(indicator->getWorldPosition().x, 0.0f);
}

TEST_F(MissionIndicatorTest, DrawsNoNodeButIsSeenWhileOn) {
  CMissionIndicator* indicator = makeIndicator(CVector(0, 5, 0));
  CDisplayList list;
  // The depth is taken before both calls, so a transform left behind by either would show at the
  // end.
  const int depth = list.m_nInstanceDepth;
  indicator->setCreateStatus(CActorBase::kStateDisabled);
  EXPECT_EQ(indicator->addToDisplayList(list), nullptr);
  EXPECT_FALSE(indicator->wasVisible(0)) << "an indicator that is off is not seen";
  indicator->setCreateStatus(CActorBase::kStateEnabled);
  EXPECT_EQ(indicator->addToDisplayList(list), nullptr);
  EXPECT_TRUE(indicator->wasVisible(0));
  EXPECT_EQ(list.m_nInstanceDepth, depth) << "its transform is taken back";
}

}  // namespace
