// The spatial tree holds each actor once and lets go of it completely.
#include "game/actors/Actor.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

namespace {

TEST(PortalSet, TheTreeHoldsEachActorOnceAndForgetsItWhole) {
  CActor first, second;
  CPortalSet set;
  set.putActorIntoBsp(&first);
  set.putActorIntoBsp(&first);
  set.putActorIntoBsp(&second);
  set.putActorIntoBsp(nullptr);
  EXPECT_EQ(set.getBspActorCount(), 2);
  EXPECT_EQ(first.getBspNode(), 0);
  EXPECT_EQ(first.getRoom(), -1);  // a set without rooms
  EXPECT_EQ(first.getRoomCount(), 0);
  set.removeActorFromBsp(&first);
  set.removeActorFromBsp(&first);
  EXPECT_EQ(first.getBspNode(), -1);
  EXPECT_EQ(set.getBspActorCount(), 1);
  EXPECT_FALSE(set.isActorInBsp(&first));
  EXPECT_TRUE(set.isActorInBsp(&second));
  set.removeActorFromBsp(&second);
  EXPECT_EQ(set.getBspActorCount(), 0);
}

}  // namespace
