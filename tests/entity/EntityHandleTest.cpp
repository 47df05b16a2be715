// Entity handles: slot and serial order, reuse, stale and empty handles, the table's cap,
// releasing twice, and the packed network form.
#include "TestEntities.h"

#include "entity/EntityHandle.h"
#include "entity/NetHActor.h"
#include "game/actors/Actor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

CEntityHandleFactory& table() { return *CEntityHandleBase::getFactory(); }

TEST(CEntityHandle, SlotsAndSerialsInOrderAndFreedSlotsReusedLastInFirstOut) {
  uint16_t firstSlot = table().getFirstFree();
  uint16_t firstSerial = table().getNextSerial();
  std::vector<std::unique_ptr<CTestProp>> props;
  for (int i = 0; i < 6; ++i) props.push_back(std::make_unique<CTestProp>());
  ASSERT_NE(firstSlot, 0);
  EXPECT_EQ(props[0]->getSlot(), firstSlot);
  EXPECT_EQ(props[0]->getSerial(), firstSerial);
  EXPECT_EQ(props[1]->getSerial(), static_cast<uint16_t>(firstSerial + 1));

  CEntityHandle<CTestProp> old(props[4].get());
  uint16_t slot4 = props[4]->getSlot(), slot2 = props[2]->getSlot();
  props[2].reset();
  props[4].reset();
  EXPECT_EQ(old.ptr(), nullptr);
  uint16_t nextSerial = table().getNextSerial();
  CTestProp a, b;
  EXPECT_EQ(a.getSlot(), slot4);
  EXPECT_EQ(a.getSerial(), nextSerial);
  EXPECT_EQ(b.getSlot(), slot2);
  // The slot has a new owner; the old handle still yields nothing.
  EXPECT_EQ(old.ptr(), nullptr);
  EXPECT_EQ(CEntityHandle<CTestProp>(&a).ptr(), &a);
}

// A fresh table: slots and serials from 1, freed slots reused last in, first out.
TEST(CEntityHandleFactory, FreshTableOrder) {
  CTestProp a, b, c;
  CEntityHandleFactory fresh(CEntityHandleBase::kMaxEntities);
  uint16_t slots[3], serials[3];
  fresh.allocate(&a, slots[0], serials[0]);
  fresh.allocate(&b, slots[1], serials[1]);
  EXPECT_EQ(slots[0], 1);
  EXPECT_EQ(serials[0], 1);
  EXPECT_EQ(slots[1], 2);
  EXPECT_EQ(serials[1], 2);
  EXPECT_EQ(fresh.getEntityInSlot(2), &b);
  fresh.release(&a, slots[0], serials[0]);
  EXPECT_EQ(slots[0], 0);
  EXPECT_EQ(fresh.getEntityInSlot(1), nullptr);
  EXPECT_EQ(fresh.resolve(1, 1), nullptr);
  fresh.allocate(&c, slots[2], serials[2]);
  EXPECT_EQ(slots[2], 1);
  EXPECT_EQ(serials[2], 3);
  // The table checks a handle by the serials it gave, not by the serial the entity holds
  // (here the process table's): a's old handle names c's slot but not c.
  const struct {
    uint16_t slot, serial;
    const CEntity* entity;
  } handles[] = {{2, 2, &b}, {1, 3, &c}, {1, 1, nullptr}, {2, 3, nullptr}};
  for (const auto& handle : handles)
    EXPECT_EQ(fresh.resolve(handle.slot, handle.serial), handle.entity) << handle.slot << " / " << handle.serial;
  // Releasing a slot on behalf of an entity that does not hold it changes nothing.
  uint16_t slot = 2, serial = 2;
  fresh.release(&a, slot, serial);
  EXPECT_EQ(fresh.getEntityInSlot(2), &b);
  EXPECT_EQ(fresh.getFirstFree(), 3);
}

TEST(CEntityHandle, EmptyHandles) {
  CTestProp prop;
  CEntityHandle<CTestProp> none(nullptr);
  EXPECT_EQ(none.ptr(), nullptr);
  EXPECT_EQ(none.getSlot(), 0);
  EXPECT_EQ(CEntityHandleBase::resolve(prop.getSlot(), 0), nullptr);
  EXPECT_EQ(CEntityHandleBase::resolve(prop.getSlot(), prop.getSerial()), &prop);
  EXPECT_EQ(CEntityHandleBase::resolve(CEntityHandleBase::kMaxEntities, prop.getSerial()), nullptr);
  EXPECT_FALSE(none.useNetworkHandle());

  CEntityHandle<CTestProp> copy;
  copy = CEntityHandle<CTestProp>(&prop);
  CTestProp* typed = copy;
  EXPECT_EQ(typed, &prop);
}

// Releasing twice must not link a slot into the free list twice (or slot 0 at all).
TEST(CEntityHandle, UnregisteringTwiceReleasesOnce) {
  auto prop = std::make_unique<CTestProp>();
  CEntityHandle<CTestProp> handle(prop.get());
  uint16_t slot = prop->getSlot();
  prop->unregisterMe();
  prop->unregisterMe();
  EXPECT_EQ(prop->getSlot(), 0);
  EXPECT_EQ(handle.ptr(), nullptr);
  EXPECT_EQ(table().getFirstFree(), slot);
  prop.reset();  // the destructor releases nothing more
  CTestProp a, b;
  EXPECT_EQ(a.getSlot(), slot);
  EXPECT_NE(b.getSlot(), slot);
  EXPECT_NE(b.getSlot(), 0);
}

TEST(CEntityHandleDeathTest, SlotZeroIsNeverHandedOutSo7999Fit) {
  EXPECT_EXIT(
      {
        int live = 0;
        for (int slot = 1; slot < CEntityHandleBase::kMaxEntities; ++slot)
          if (CEntityHandleBase::getEntityInSlot(slot)) ++live;
        std::vector<std::unique_ptr<CTestProp>> props;
        while (live + static_cast<int>(props.size()) < CEntityHandleBase::kMaxEntities - 1)
          props.push_back(std::make_unique<CTestProp>());
        std::fprintf(stderr, "live %d\n", live + static_cast<int>(props.size()));
        props.push_back(std::make_unique<CTestProp>());
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "live 7999\n.*Out of handle slots - increase kMaxEntities");
}

TEST(CEntityHandle, SerialsSkipZero) {
  // 70,000 short lives wrap the 16-bit serial at least once; no entity gets serial 0.
  for (int i = 0; i < 70000; ++i) {
    CTestProp prop;
    ASSERT_NE(prop.getSerial(), 0);
  }
}

TEST(NetHActor, PacksSlotAndSerial) {
  EXPECT_EQ(NetHActor().getPtr(), nullptr);
  EXPECT_EQ(NetHActor(nullptr).getPtr(), nullptr);
  NetHActor packed;
  {
    CActor actor;
    packed = NetHActor(&actor);
    EXPECT_EQ(packed.getPacked(), (static_cast<uint32_t>(actor.getSlot()) << 16) | actor.getSerial());
    EXPECT_EQ(packed.getPtr(), &actor);
  }
  EXPECT_EQ(packed.getPtr(), nullptr);
}

}  // namespace
