// The set's queue of room-part switches: scripts decide how many one frame asks for, so a
// switch beyond the queue's size is dropped instead of stopping the game.
#include "core/String.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(QueuedPartSwitches, TheHundredTwentyNinthIsDroppedAndTheRestApplied) {
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  DynamicString error;
  ASSERT_TRUE(set->setupRooms(1, 0, error));
  CRoom* room = set->getRoom(0);
  room->allocGeometryMemory(0, 1);
  room->m_aoCollisionParts[0].m_nNameHash = 77;
  room->m_aoCollisionParts[0].m_nFlags = 0x100000;
  for (int i = 0; i < CPortalSet::kMaxQueuedEnablePart; ++i) set->queueEnableRoomPart(room, 77, i % 2 == 0);
  EXPECT_EQ(set->getQueuedEnablePartCount(), CPortalSet::kMaxQueuedEnablePart);
  set->queueEnableRoomPart(room, 77, true);
  set->queueEnableRoomPart(room, 77, true);
  EXPECT_EQ(set->getQueuedEnablePartCount(), CPortalSet::kMaxQueuedEnablePart) << "the excess is dropped";
  set->processQueuedEnableRoomParts();
  EXPECT_EQ(set->getQueuedEnablePartCount(), 0);
  EXPECT_NE(room->m_aoCollisionParts[0].m_nFlags & kRoomPartDisabled, 0u) << "the last kept switch disabled it";
}

}  // namespace
