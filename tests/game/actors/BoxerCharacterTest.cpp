// The boxer test character: without body tracking it sets up as a plain character in its
// Stand mode, needs no soft body, draws nothing, and its dummy modes keep or ask for the
// ragdoll; its remote warp packs 48 bytes and is never carried out from an unpacked call.
#include "anim/CharacterInfoManager.h"
#include "core/StrList.h"
#include "core/math/Matrix.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/BoxerCharacter.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "render/DisplayList.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/actors/TestActors.h"
#include "tools/CharacterInfoWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Sets up the boxer actor with physics and scripts running, and checks its dummy modes over single
// frames; a separate test without this fixture checks the packing of its remote warp. The fixture
// lacks the C prefix of CBoxerCharacter, the actor under test. It writes the character info that
// the actor names by default, so set-up finds it without the test choosing a file.
class BoxerCharacter : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    gSweepObjects->init();
    gPhysics->init();
    OstrelVirtualMachine::init();
    registerActorAncestors();
    CCharacterBase::initClass(gActorClassRegistry);
    CCharacter::initClass(gActorClassRegistry);
    SCharacterInfoDesc info;
    info.name = "boxer";
    SCharacterVariantDesc variant;
    variant.name = "standard";
    variant.modelName = "figure.bfm";
    variant.parts.resize(1);
    variant.parts[0].name = "body";
    info.variants.push_back(variant);
    m_disc.write("data/boxer.cib", writeCharacterInfo(info));
  }
  void TearDown() override {
    // The level is unloaded first, while the physics and the script machine its actors were set up
    // with still exist.
    m_poGame->unloadLevel();
    CCharacterInfoManager::kill();
    OstrelVirtualMachine::kill();
    gPhysics->killSet();
    gPhysics->kill();
    CGameModelFixture::TearDown();
  }
};

}  // namespace

TEST_F(BoxerCharacter, WithoutBodyTrackingItSetsUpAsAPlainCharacterAndDrawsNothing) {
  CBoxerCharacter* boxer = new CBoxerCharacter;
  boxer->setName("Sparring");
  m_poGame->addActorToList(boxer);
  EXPECT_STREQ(boxer->charInfoFilename, "boxer.cit");
  // Both values are the opposite of what set-up must leave, so the checks below prove a reset and
  // not just the defaults.
  boxer->m_bRagdollRequest = true;
  boxer->setDummyMode(eBoxerDummyMode_SBS);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(boxer->setupGracefully(error, warnings)) << static_cast<const char*>(error);
  EXPECT_FALSE(boxer->usesBodyTracking());
  EXPECT_FALSE(boxer->needsSoftBody());
  EXPECT_EQ(boxer->getDummyMode(), eBoxerDummyMode_Stand) << "set-up starts standing";
  EXPECT_FALSE(boxer->m_bRagdollRequest);
  EXPECT_EQ(boxer->m_nMonkeyChannel, -1) << "no rig channels";
  EXPECT_EQ(boxer->m_aBoneHelper[0].m_sampleCount, 0) << "no helpers sampled";
  EXPECT_EQ(boxer->m_oNatalDebugRenderInfo.vecOffset, CVector(-8.0f, 3.0f, 20.0f));
  CDisplayList list;
  EXPECT_EQ(boxer->addToDisplayList(list), nullptr);

  // Changing the mode is followed by a frame, since it is after process() that the ragdoll request
  // is checked.
  boxer->setDummyMode(eBoxerDummyMode_SBS);
  boxer->process(1.0f / 30.0f);
  EXPECT_TRUE(boxer->m_bRagdollRequest) << "the ragdoll dummy asks for its soft body";
  EXPECT_EQ(boxer->getPhysicsMode(), CCharacter::ePhysicsLocked);
  boxer->setDummyMode(eBoxerDummyMode_Stand);
  boxer->process(1.0f / 30.0f);
  EXPECT_FALSE(boxer->m_bRagdollRequest) << "the standing dummy stands";
}

TEST(BoxerRemoteWarp, PacksPositionAndOrientationAndTrustsNoUnpackedCall) {
  CBoxerCharacter::CRPC_warpTo call;
  CMatrix orientation;
  // A turn of 1 radian keeps the matrix from being the identity.
  orientation.genMatrix(CEulerAngles(0.0f, 1.0f, 0.0f));
  call.pack(CVector(1.0f, 2.0f, 3.0f), orientation);
  // Twelve floats make the 48 bytes: three for the position, then nine for the orientation row by
  // row. Element [r][c] is at 3 + 3r + c, so [2][2] is at 3 + 6 + 2 = 11.
  float values[12];
  std::memcpy(values, call.getPacked(), sizeof(values));
  EXPECT_EQ(values[0], 1.0f);
  EXPECT_EQ(values[2], 3.0f);
  EXPECT_EQ(values[3], orientation.m[0][0]);
  EXPECT_EQ(values[11], orientation.m[2][2]);
  call.unpack_exec_local();  // no owner is touched: nothing to check but that it returns
  EXPECT_EQ(CBoxerCharacter::registryEntry().getLatestVersion(), 1);
  EXPECT_NE(CBoxerCharacter::registryEntry().getNetClassType(), nullptr);
  EXPECT_NE(CBoxerCharacter::registryEntry().getFactory(), nullptr);
  // No fixture prepares the registry here, so it may be null. When it exists the class must not be
  // in it, although its entry has a factory.
  if (gActorClassRegistry) {
    EXPECT_EQ(gActorClassRegistry->findByClassName("CBoxerCharacter"), nullptr);
  }
}
