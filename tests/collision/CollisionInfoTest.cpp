// The query object's ignore list and its record of the nearest hit.
#include "collision/CollisionInfo.h"
#include "game/actors/Actor.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

TEST(CollisionInfo, TheIgnoreListHoldsTwentyActors) {
  std::vector<std::unique_ptr<CActor>> actors;
  for (int i = 0; i < 22; ++i) actors.emplace_back(new CActor);
  CCollisionInfo info;
  info.ignoreActor(nullptr);
  for (auto& actor : actors) info.ignoreActor(actor.get());
  EXPECT_EQ(info.m_nIgnoredCount, CCollisionInfo::kMaxIgnoredActors);
  EXPECT_TRUE(info.isActorIgnored(actors[19].get()));
  EXPECT_FALSE(info.isActorIgnored(actors[20].get()));
  info.setDefaults();
  EXPECT_FALSE(info.isActorIgnored(actors[0].get()));
}

TEST(CollisionInfo, OnlyNearerHitsAreRecorded) {
  struct {
    float t;
    float best;
    bool bHit;
  } const steps[] = {
      {1.5f, 1.0f, false}, {0.75f, 0.75f, true}, {0.9f, 0.75f, true},
      {std::numeric_limits<float>::quiet_NaN(), 0.75f, true}, {0.25f, 0.25f, true},
  };
  CCollisionInfo info;
  info.setupRay(CVector(0, 2, 0), CVector(0, -100, 0));
  EXPECT_EQ(info.m_nPrimitiveType, CCollisionInfo::kPrimitiveRay);
  for (const auto& step : steps) {
    info.updateIntersectT(step.t);
    EXPECT_EQ(info.m_fBestT, step.best) << step.t;
    EXPECT_EQ(info.hasHit(), step.bHit) << step.t;
  }
}

}  // namespace
