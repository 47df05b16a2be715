// Character replication: the three payloads packed in their fixed big-endian layout (the
// 16-bit channel mask and animation/frame pairs, six half floats, the orientation's mask
// byte and thousandths), read back, the class's four synchronised property records, the
// hero's halved priority, and a receiving character following two received positions.
#include "core/math/XForm.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/net/NetTypes.h"
#include "framework/GameBase.h"
#include "game/actors/CharacterNet.h"
#include "game/actors/MainCharacter.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/TestGameBase.h"
#include "tests/game/actors/TestActors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A character that records what the position interpolation hands its body.
class CNetFollowCharacter : public CCharacter {
 public:
  // Records the displacement and step without passing them to the base, so the character stays at
  // its starting place and each position error is measured from there.
  void updateBodyForDisp(CVector& disp, float step) override {
    m_vecDisps.push_back(disp);
    m_fStep = step;
  }
  // Only the translation is kept, so a test can compare jumps as plain positions; the transform's
  // rotation is dropped.
  void teleport(const CXForm& transform) override { m_vecTeleports.push_back(transform.extractTrans()); }
  using CCharacter::updateBodyForDisp;
  std::vector<CVector> m_vecDisps;
  std::vector<CVector> m_vecTeleports;
  float m_fStep = 0.0f;
};

// Copies the used part of a buffer into a vector, so one comparison checks both length and
// contents. The size must not exceed the buffer.
std::vector<uint8_t> bytes(const uint8_t* buffer, int size) { return std::vector<uint8_t>(buffer, buffer + size); }

}  // namespace

TEST(CharacterNet, ModelDataPacksTheChangedChannelsBehindA16BitMask) {
  CCharacter character;
  uint8_t buffer[kModelNetDataMaxSize] = {};
  EXPECT_EQ(CCharacter_modelNetData_pack(&character, nullptr, buffer), 2) << "nothing changed: the mask alone";

  // The two bytes of 0x0102 differ, so a swapped byte order would show, and 7.9 tells truncation
  // (7) from rounding (8).
  character.modelNetData[0] = {0x0102, 7.9f, 1};
  EXPECT_EQ(CCharacter_modelNetData_pack(&character, nullptr, buffer), 6);
  EXPECT_EQ(bytes(buffer, 6), (std::vector<uint8_t>{0x00, 0x01, 0x01, 0x02, 0x00, 0x07})) << "frame truncated";

  character.modelNetData[8] = {300, 41.0f, 1};
  character.modelNetData[4] = {5, 2.5f, 0};  // unchanged: not sent
  // Two mask bytes plus four for each of the two changed channels make 10. Bits 0 and 8 give the
  // mask 0x0101, and the pairs follow with the lowest channel first: 300 is 0x012C and frame 41 is
  // 0x0029.
  ASSERT_EQ(CCharacter_modelNetData_pack(&character, nullptr, buffer), 10);
  EXPECT_EQ(bytes(buffer, 10),
            (std::vector<uint8_t>{0x01, 0x01, 0x01, 0x02, 0x00, 0x07, 0x01, 0x2C, 0x00, 0x29}));

  CCharacter::SModelNetRecord received[CGameModelInstance::kChannelCount];
  // Stale data in a channel that the mask does not name. Unpacking must clear it, or the receiver
  // would take an old animation for a new one.
  received[4] = {9, 9.0f, 1};
  // The return value is the number of bytes consumed and must match what the packer reported.
  EXPECT_EQ(CCharacter_modelNetData_unpack(nullptr, nullptr, buffer, received), 10);
  for (int i = 0; i < CGameModelInstance::kChannelCount; ++i) {
    const bool bSet = i == 0 || i == 8;
    EXPECT_EQ(received[i].bChanged, bSet ? 1 : 0) << i;
    if (!bSet) {
      EXPECT_EQ(received[i].nAnimation, 0) << "cleared: " << i;
    }
  }
  EXPECT_EQ(received[0].nAnimation, 0x0102);
  EXPECT_EQ(received[0].fFrame, 7.0f);
  EXPECT_EQ(received[8].nAnimation, 300);
  EXPECT_EQ(received[8].fFrame, 41.0f);
}

TEST(CharacterNet, PositionTravelsAsSixBigEndianHalfFloats) {
  CCharacter character;
  character.PositionData.position = CVector(1.0f, -2.0f, 0.5f);
  // Each value here is exact as a half float, so the round trip can be compared for equality.
  // 65504 is the largest finite half, 0x7BFF; -0.25 is 0xB400.
  character.PositionData.velocity = CVector(0.0f, 65504.0f, -0.25f);
  uint8_t buffer[kPositionDataSize] = {};
  ASSERT_EQ(CCharacter_PositionData_pack(&character, nullptr, buffer), 12);
  EXPECT_EQ(bytes(buffer, 12), (std::vector<uint8_t>{0x3C, 0x00, 0xC0, 0x00, 0x38, 0x00, 0x00, 0x00, 0x7B, 0xFF,
                                                     0xB4, 0x00}));
  CCharacter::CNetVar_PositionData received;
  EXPECT_EQ(CCharacter_PositionData_unpack(nullptr, nullptr, buffer, &received), 12);
  EXPECT_EQ(received.position, CVector(1.0f, -2.0f, 0.5f));
  EXPECT_EQ(received.velocity, CVector(0.0f, 65504.0f, -0.25f));
}

TEST(CharacterNet, OrientationSendsOnlyValuesOfAThousandthOrMore) {
  // One orientation with its expected bytes and the values a receiver ends up with, which differ
  // from those sent wherever the format truncates, wraps or clamps.
  struct SCase {
    CVector angles;
    CVector spin;
    std::vector<uint8_t> packed;
    CVector receivedAngles;
    CVector receivedSpin;
  };
  // Mask bits 0 to 2 stand for the angles x, y, z and bits 3 to 5 for the spin. In the first case
  // 0x32 sets bits 1, 4 and 5: heading 1234 (0x04D2), spin 2000 (0x07D0) and -500 (0xFE0C). In the
  // second, 4.0 less a full turn is -2.283, sent as 0xF715.
  const SCase cases[] = {
      // Pitch below a thousandth and bank 0 stay home; heading 1.2345 travels as 1234.
      {CVector(0.0005f, 1.2345f, 0.0f), CVector(0.0f, 2.0f, -0.5f),
       {0x32, 0x04, 0xD2, 0x07, 0xD0, 0xFE, 0x0C},
       CVector(0.0f, 1.234f, 0.0f), CVector(0.0f, 2.0f, -0.5f)},
      // Angles wrap to +-pi first; a spin past 32.767 is held at the limit.
      {CVector(-0.001f, 4.0f, 0.0f), CVector(40.0f, 0.0f, 0.0f),
       {0x0B, 0xFF, 0xFF, 0xF7, 0x15, 0x7F, 0xFF},
       CVector(-0.001f, -2.283f, 0.0f), CVector(32.767f, 0.0f, 0.0f)},
      {CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f), {0x00}, CVector(0, 0, 0), CVector(0, 0, 0)},
  };
  for (const SCase& c : cases) {
    CCharacter character;
    character.OrientData.angles = c.angles;
    character.OrientData.angularVelocity = c.spin;
    uint8_t buffer[kOrientDataMaxSize] = {};
    const int size = CCharacter_OrientData_pack(&character, nullptr, buffer);
    EXPECT_EQ(bytes(buffer, size), c.packed);
    CCharacter::CNetVar_OrientData received;
    // Filled with nines so that an angle missing from the mask must be written as zero rather than
    // left as it was.
    received.angles = CVector(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(CCharacter_OrientData_unpack(nullptr, nullptr, buffer, &received), size);
    for (int axis = 0; axis < 3; ++axis) {
      // Indexing from x relies on the vector's three floats lying next to each other in the order
      // x, y, z.
      EXPECT_NEAR((&received.angles.x)[axis], (&c.receivedAngles.x)[axis], 1e-6f) << axis;
      EXPECT_NEAR((&received.angularVelocity.x)[axis], (&c.receivedSpin.x)[axis], 1e-5f) << axis;
    }
  }
}

TEST(CharacterNet, AReceiverFollowsTwoReceivedPositions) {
  CNetFollowCharacter character;
  CCharacter::CNetVar_PositionData first;
  first.velocity = CVector(3.0f, 0.0f, 0.0f);
  CCharacter_PositionData_recv(&character, nullptr, &first, false);
  // A displacement that is not zero, so that its clearing by the next receipt can be seen.
  character.m_vecWorldDisp = CVector(1.0f, 1.0f, 1.0f);
  CCharacter_PositionData_interp(&character, nullptr, 0.1f);
  // Reckoned to (0.3, 0, 0): 0.1 s of the velocity plus a tenth of the 0.3 error.
  ASSERT_EQ(character.m_vecDisps.size(), 1u);
  EXPECT_NEAR(character.m_vecDisps[0].x, 0.33f, 1e-5f);
  // The body is given a step of a thirtieth of a second, although 0.1 s was passed to the
  // interpolation.
  EXPECT_NEAR(character.m_fStep, 1.0f / 30.0f, 1e-7f);

  CCharacter::CNetVar_PositionData second;
  second.position = CVector(1.0f, 0.0f, 0.0f);
  CCharacter_PositionData_recv(&character, nullptr, &second, false);
  EXPECT_EQ(character.m_vecWorldDisp, CVector(0.0f, 0.0f, 0.0f)) << "a receipt drops the frame's displacement";
  // The recorder never moved, so the error is the full 1 foot. With no velocity, only a tenth of
  // it is handed on: 0.1.
  CCharacter_PositionData_interp(&character, nullptr, 0.1f);
  EXPECT_NEAR(character.m_vecDisps[1].x, 0.1f, 1e-5f) << "the time restarts with the new state";
  EXPECT_TRUE(character.m_vecTeleports.empty());

  CCharacter::CNetVar_PositionData far;
  far.position = CVector(0.0f, 0.0f, 6.0f);
  CCharacter_PositionData_recv(&character, nullptr, &far, false);
  CCharacter_PositionData_interp(&character, nullptr, 0.1f);
  ASSERT_EQ(character.m_vecTeleports.size(), 1u) << "beyond 5 feet it jumps";
  EXPECT_EQ(character.m_vecTeleports[0], CVector(0.0f, 0.0f, 6.0f));
  // The jump covers the whole 6 feet, yet the body is still updated in that frame, with a zero
  // displacement.
  EXPECT_EQ(character.m_vecDisps[2], CVector(0.0f, 0.0f, 0.0f));
}

TEST(CharacterNet, TheMainCharacterClosesTheErrorFasterWithSpeed) {
  // For any character but the main one the gain is 0.1, even at speed 20. The main character's
  // three values below lie on speed / 40: 0, 10/40 and 20/40.
  EXPECT_FLOAT_EQ(netPositionGain(false, CVector(20.0f, 0.0f, 0.0f)), 0.1f);
  EXPECT_FLOAT_EQ(netPositionGain(true, CVector(0.0f, 0.0f, 0.0f)), 0.0f);
  EXPECT_FLOAT_EQ(netPositionGain(true, CVector(10.0f, 0.0f, 0.0f)), 0.25f);
  EXPECT_FLOAT_EQ(netPositionGain(true, CVector(20.0f, 0.0f, 0.0f)), 0.5f);
}

TEST(CharacterNet, TheMovementRequestIsTakenAsReceived) {
  CCharacter character;
  const float values[3] = {0.5f, 0.0f, -1.0f};
  // The payload is three plain floats in the order x, y, z. The cast only drops const to fit the
  // callback's parameter.
  CCharacter_movementRequest_recv(&character, nullptr, const_cast<float*>(values), false);
  EXPECT_EQ(character.m_vecMoveRequest, CVector(0.5f, 0.0f, -1.0f));
}

TEST(CharacterNet, ChangedAnimationsAndMoveRequestsMarkTheirPropertiesOnce) {
  CCharacter character;
  character.modelNetData[2] = {4, 1.0f, 1};
  EXPECT_TRUE(CCharacter_modelNetData_shouldUpdate(&character, nullptr, 0.0f, nullptr, 0.0f, 0));
  // Ending the sync frame clears the changed flags; without that the same animation would be
  // reported again in the next frame.
  character.onSyncFrameEnd();
  EXPECT_EQ(character.modelNetData[2].bChanged, 0);
  EXPECT_FALSE(CCharacter_modelNetData_shouldUpdate(&character, nullptr, 0.0f, nullptr, 0.0f, 0));
  character.m_vecMoveRequest = CVector(0.0f, 0.0f, 1.0f);
  // The request reaches the replicated field only here, at the start of a sync frame, so a change
  // to m_vecMoveRequest must come before this call.
  character.onSyncFrameBegin(0.0f);
  EXPECT_EQ(character.movementRequestNet, CVector(0.0f, 0.0f, 1.0f));
}

// Registers the character class in a running script machine with a test game in place, for the
// tests that need its property records or the hero list.
class CharacterNetClass : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the test game is created, so that TearDown can put the earlier global back.
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    OstrelVirtualMachine::init();
    // Classes are registered from the ancestors down to CCharacter.
    registerActorAncestors();
    CCharacterBase::initClass(gActorClassRegistry);
    CCharacter::initClass(gActorClassRegistry);
  }
  void TearDown() override {
    // The list may still point at characters that lived on the test body's stack and are gone by
    // now, so it is emptied before anything else is torn down.
    gHeroList[0] = nullptr;
    gHeroCount = 0;
    m_poGame.reset();
    gGameBase = m_poPrevious;
    OstrelVirtualMachine::kill();
  }
  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPrevious = nullptr;
};

TEST_F(CharacterNetClass, TheFourPropertiesAreSynchronisedWithTheirFunctions) {
  CNetEntityClassType* list = CCharacter::registryEntry().getNetClassType();
  ASSERT_EQ(list, &NetCCharacter_networkPropertyList);
  ASSERT_EQ(list->getNumProperties(), 4);
  const char* const tags[4] = {"modelNetData", "PositionData", "OrientData", "movementRequestNet"};
  for (int i = 0; i < 4; ++i) {
    // A record holds only the index of its property, so the name and flags are looked up through
    // the class's registry entry. The order of the records is part of what is checked.
    CSynchronizedProperty* record = list->getSynchronizedPropertyByIndex(i);
    CEntityProperty* property = CCharacter::registryEntry().getPropertyByIndex(record->getPropertyIndex());
    EXPECT_STREQ(property->m_tag, tags[i]);
    EXPECT_TRUE(property->hasFlag(CEntityProperty::kFlagSynchronized)) << tags[i];
    EXPECT_NE(record->getNetRecvFunction(), nullptr) << tags[i];
  }
  EXPECT_EQ(list->getSynchronizedPropertyByIndex(1)->getNetInterpFunction(), &CCharacter_PositionData_interp);
}

TEST_F(CharacterNetClass, TheHerosNetworkPriorityIsHalved) {
  CCharacter hero;
  CCharacter other;
  // Being in the hero list is what makes this character the hero; both objects are of the same
  // class and otherwise alike.
  gHeroList[0] = &hero;
  gHeroCount = 1;
  SNetViewerInfo viewer;
  EXPECT_FLOAT_EQ(other.getNetworkPriority(viewer), 50.0f);
  EXPECT_FLOAT_EQ(hero.getNetworkPriority(viewer), 25.0f);
}
