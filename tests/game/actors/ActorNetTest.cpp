// The replication hooks' local paths: the half-float packing of "pos" and "orient", the
// dead-reckoning test, and the value setter.
#include "entity/ActorBaseNet.h"

#include "entity/EntityClassType.h"
#include "tests/game/actors/TestActors.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Calls the actor base's replication hooks and remote calls directly, with no connection. The
// hooks work on the property records that initClass builds, which is why SetUp runs it first;
// record fetches them, 0 being "pos" and 1 "orient". The remote calls are packed and then carried
// out in the same process, where the actor's local role decides whether a warp takes effect.
class CActorBaseNetTest : public ::testing::Test {
 protected:
  // The actor base's records are set up with its properties.
  void SetUp() override { CTestActor::initClass(); }
  // The index counts synchronised values only, so it differs from the property index, which is 8
  // for "pos" and 9 for "orient".
  static CSynchronizedProperty* record(int index) {
    return CActorBase::registryEntry().getNetClassType()->getSynchronizedPropertyByIndex(index);
  }
};

TEST_F(CActorBaseNetTest, PositionAndOrientationPackAsHalves) {
  CTestActor actor;
  // These numbers fit a half float exactly, 3.140625 being 201/64, so the round trip must lose
  // nothing. A value such as pi would come back rounded.
  actor.setWorldPosition(CVector(1.5f, -2.25f, 1000.0f));
  actor.setOrientation(CEulerAngles(0.5f, -1.0f, 3.140625f));
  struct SCase {
    int index;
    CVector expected;
  };
  for (const SCase& c : {SCase{0, CVector(1.5f, -2.25f, 1000.0f)}, SCase{1, CVector(0.5f, -1.0f, 3.140625f)}}) {
    CSynchronizedProperty* property = record(c.index);
    ASSERT_NE(property, nullptr);
    // Two bytes longer than the three halves need and zeroed, so that a write past the sixth byte
    // shows.
    uint8_t packed[8] = {};
    ASSERT_EQ((c.index == 0 ? CVector_16BitPack : CEulerAngles_16BitPack)(&actor, property, packed), 6);
    float unpacked[3] = {};
    EXPECT_EQ((c.index == 0 ? CVector_16BitUnpack : CEulerAngles_16BitUnpack)(&actor, property, packed, unpacked), 6);
    EXPECT_FLOAT_EQ(unpacked[0], c.expected.x) << c.index;
    EXPECT_FLOAT_EQ(unpacked[1], c.expected.y) << c.index;
    EXPECT_FLOAT_EQ(unpacked[2], c.expected.z) << c.index;
    EXPECT_EQ(packed[6], 0) << "six bytes, no more";
  }
}

TEST_F(CActorBaseNetTest, DeadReckoningWantsChangedUnattachedActors) {
  CTestActor parent;
  CTestActor actor;
  CSynchronizedProperty* pos = record(0);
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos->getNetReckoningFunction(), &CActorBase_pos_shouldUpdate);
  EXPECT_FALSE(CActorBase_pos_shouldUpdate(&actor, pos, 0.0f, nullptr, 0.0f, -1)) << "nothing changed";
  // Stores the position and marks it as changed, which turns the next answer to true. The
  // orientation keeps its own mark and stays unchanged.
  CActorBase::CNetVar_pos::setValue(&actor, CVector(4, 5, 6));
  EXPECT_EQ(actor.getWorldPosition(), CVector(4, 5, 6));
  EXPECT_TRUE(CActorBase_pos_shouldUpdate(&actor, pos, 0.0f, nullptr, 0.0f, -1));
  EXPECT_FALSE(CActorBase_orient_shouldUpdate(&actor, record(1), 0.0f, nullptr, 0.0f, -1));
  parent.attachActor(&actor);
  EXPECT_FALSE(CActorBase_pos_shouldUpdate(&actor, pos, 0.0f, nullptr, 0.0f, -1)) << "attached actors follow";
  // Ends the attachment, so that it cannot be the reason for the refusal below.
  actor.detachMe();
  EXPECT_FALSE(vector_generic_shouldUpdate(&actor, pos, 0.0f, nullptr, 0.0f, 0)) << "no transport";
  EXPECT_EQ(CActorBase_pos_interp(&actor, pos, 0.0f), nullptr);
}

}  // namespace

#include "tests/TestGameBase.h"

#include <memory>

namespace {

// The remote call objects, reachable for the test.
class CRemoteCallActor : public CTestActor {
 public:
  using CActorBase::m_enableProxy;
  using CActorBase::m_warpToProxy;
};

TEST_F(CActorBaseNetTest, RemoteCallsRunTheirLocalPaths) {
  CTestGameBase game;
  CRemoteCallActor actor;
  actor.setName("Caller");
  struct SCase {
    int role;
    bool bMoves;
  };
  // Role 0 ignores the warp; roles 1 and 2 carry it out.
  for (const SCase& c : {SCase{0, false}, SCase{1, true}, SCase{2, true}}) {
    actor.setLocalRole(c.role);
    // Puts the actor back at the origin, so that a warp from the previous role cannot pass for
    // this one.
    actor.warpToEulerAngles(kZeroVector, CEulerAngles(0, 0, 0));
    CMatrix rotation;
    rotation.genMatrix(CEulerAngles(0.5f, 1.0f, 0.0f));
    // Packing only stores the arguments; the actor moves when unpack_exec_local runs them.
    actor.m_warpToProxy.pack(CVector(1.5f, 2.0f, -3.0f), rotation);
    actor.m_warpToProxy.unpack_exec_local();
    EXPECT_EQ(actor.getWorldPosition() == CVector(1.5f, 2.0f, -3.0f), c.bMoves) << c.role;
    if (c.bMoves) {
      // The heading is recovered from a rotation sent through the packing, hence the wider
      // tolerance.
      EXPECT_NEAR(actor.getOrientation().heading, 1.0f, 1e-3f) << c.role;
    }
  }
  actor.setLocalRole(1);
  actor.m_enableProxy.pack(false);
  actor.m_enableProxy.unpack_exec_local();
  EXPECT_FALSE(actor.isEnabled());
  actor.enable(true);
  EXPECT_TRUE(actor.isEnabled());
  actor.sendJoinProgressUpdate();
  EXPECT_TRUE(actor.isEnabled()) << "the join update repeats the state, it does not change it";
}

TEST_F(CActorBaseNetTest, ADynamicCopyIsMarkedDynamic) {
  CTestActor source;
  source.setName("Template");
  // The caller owns the copy, which comes back as a plain entity and is cast before its actor
  // flags are read.
  std::unique_ptr<CEntity> copy(CActorBase::createDynamic(&source, nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(static_cast<CActorBase*>(copy.get())->getActorFlags() & CActorBase::kFlagDynamic, 0u);
  // Without a source there is nothing to copy, and the result is null.
  EXPECT_EQ(CActorBase::createDynamic(nullptr, nullptr), nullptr);
}

}  // namespace
