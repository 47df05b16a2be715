#include "entity/Entity.h"
#include "entity/EntityHandle.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(CEntityHandle, NullAndStaleHandlesYieldNothing) {
  CEntityHandle<CEntity> none;
  EXPECT_EQ(none.ptr(), nullptr);
  EXPECT_EQ(none.getSlot(), 0);
  EXPECT_EQ(none.getSerial(), 0);

  CEntityHandle<CEntity> handle;
  uint16_t slot;
  {
    CEntity first;
    handle = CEntityHandle<CEntity>(&first);
    EXPECT_EQ(handle.ptr(), &first);
    EXPECT_NE(handle.getSerial(), 0);
    slot = first.getSlot();
  }
  EXPECT_EQ(handle.ptr(), nullptr);
  // The freed slot goes to the next entity, with another serial.
  CEntity second;
  EXPECT_EQ(second.getSlot(), slot);
  EXPECT_EQ(handle.ptr(), nullptr);
  EXPECT_EQ(CEntityHandle<CEntity>(&second).ptr(), &second);
}

TEST(CEntityHandle, FreedSlotsAreReusedLastInFirstOut) {
  auto a = std::make_unique<CEntity>();
  auto b = std::make_unique<CEntity>();
  uint16_t slotA = a->getSlot(), slotB = b->getSlot();
  EXPECT_NE(slotA, 0);
  EXPECT_NE(slotA, slotB);
  a.reset();
  b.reset();
  CEntity c, d;
  EXPECT_EQ(c.getSlot(), slotB);
  EXPECT_EQ(d.getSlot(), slotA);
}

// Slot 0 is the null handle, so 7,999 entities fit; one more is fatal.
TEST(CEntityHandleDeathTest, RunningOutOfSlotsIsFatal) {
  EXPECT_DEATH(
      {
        std::vector<std::unique_ptr<CEntity>> entities;
        for (int i = 0; i < CEntityHandleBase::kMaxEntities; ++i) entities.push_back(std::make_unique<CEntity>());
      },
      "Out of handle slots - increase kMaxEntities");
}

TEST(CEntityHandle, SerialsSkipZero) {
  // 70,000 short lives wrap the 16-bit serial at least once; no entity gets serial 0.
  for (int i = 0; i < 70000; ++i) {
    CEntity entity;
    ASSERT_NE(entity.getSerial(), 0);
  }
}

}  // namespace
