// The human and main characters' pure steps: the navigation blend by heading, the strafe
// quadrants with their hysteresis, the stick from square to circle, the inventory, the
// parts a variant may define, the big-hurt side, the jump speeds and the aim stick; and
// that neither class is registered while the main character has a factory.
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/CharacterInfoVariant.h"
#include "game/actors/MainCharacter.h"
#include "game/flow/InitClassProjectSpecific.h"
#include "io/MemoryStream.h"
#include "tools/CharacterInfoWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

float deg(float degrees) { return degrees * 3.14159265f / 180.0f; }

}  // namespace

TEST(Human, TheHumanModelsHeadingBlendsOverThreeSegments) {
  struct SCase {
    float fDegrees;
    float fBlend;
  };
  // Blend values rise from 0 at -65 degrees through 1/3 at 0 and 2/3 at 90 to 1 at 135, then fall
  // again on the way round the back. Inside a segment the blend is linear: 45 is midway between 0
  // and 90, so it gives 0.5. 180 and -180 are the same direction and have to give the same blend.
  const SCase cases[] = {{-65.0f, 0.0f},          {0.0f, 1.0f / 3.0f}, {90.0f, 2.0f / 3.0f}, {135.0f, 1.0f},
                         {180.0f, 2.0f / 3.0f},   {-90.0f, 1.0f / 3.0f}, {45.0f, 0.5f},      {-180.0f, 2.0f / 3.0f}};
  for (const SCase& c : cases)
    EXPECT_NEAR(CHuman::interpretHeadingForAniBlend(deg(c.fDegrees), true), c.fBlend, 1e-4f) << c.fDegrees;
  // Other models fold the back half onto the front.
  EXPECT_NEAR(CHuman::interpretHeadingForAniBlend(deg(120.0f), false), deg(60.0f), 1e-5f);
  // For these models the result is still a heading in radians, not a 0 to 1 blend. The fold keeps
  // the side: 120 becomes 180 - 120 = 60, and -150 becomes -180 + 150 = -30.
  EXPECT_NEAR(CHuman::interpretHeadingForAniBlend(deg(-150.0f), false), deg(-30.0f), 1e-5f);
  EXPECT_NEAR(CHuman::interpretHeadingForAniBlend(deg(30.0f), false), deg(30.0f), 1e-6f);
}

TEST(Human, StrafeQuadrantsHoldTheirSideForAnEighthTurn) {
  struct SCase {
    int nQuadrant;
    bool bHuman;
    float fDegrees;
    int nNext;
  };
  // The same heading can give different answers depending on the quadrant already held. Quadrant 4
  // keeps 100 degrees and gives up by 115, while quadrant 6 keeps 75 and gives up by 65, so a
  // heading wavering around 90 doesn't flip the strafe back and forth. The human model holds
  // quadrant 4 further, past 130. Straight ahead has no such slack at 10 degrees: quadrant 4 at
  // -10 already becomes 10.
  const SCase cases[] = {
      {4, false, 100.0f, 4},   {4, false, 115.0f, 6},  {6, false, 75.0f, 6},   {6, false, 65.0f, 4},
      {8, false, -75.0f, 8},   {8, false, -60.0f, 10}, {10, false, -100.0f, 10}, {10, false, -115.0f, 8},
      {4, false, -10.0f, 10},  {4, true, 130.0f, 4},   {4, true, 140.0f, 6},   {6, true, -70.0f, 8},
      {6, true, -60.0f, 10},
  };
  for (const SCase& c : cases) {
    // The hold lives entirely in the four boundaries, which are computed from the current
    // quadrant; strafeQuadrantFor sees just the heading and these numbers.
    float b[4];
    CHuman::strafeBoundaries(c.nQuadrant, c.bHuman, b);
    EXPECT_EQ(CHuman::strafeQuadrantFor(deg(c.fDegrees), b), c.nNext) << c.nQuadrant << " at " << c.fDegrees;
  }
}

TEST(Human, TheLaggedRequestFollowsAtTenUnitsASecondAndPicksTheQuadrant) {
  CMainCharacter character;
  character.m_vecMoveRequest = CVector(1.0f, 0.0f, -0.3f);
  // One call may move each axis by 10 * 0.05 = 0.5. So x gets halfway to its request of 1, while z
  // is within reach of -0.3 and lands on it exactly.
  character.filterStrafeHistory(0.05f);
  EXPECT_NEAR(character.m_vecMoveWorld.x, 0.5f, 1e-6f);
  EXPECT_NEAR(character.m_vecMoveWorld.z, -0.3f, 1e-6f);  // 121 degrees: past 112.5, back right
  EXPECT_EQ(character.m_eStrafeNav, CHuman::eNavBackRight);
  EXPECT_EQ(character.m_ePrevStrafeNav, CHuman::eNavForwardRight);
  character.m_vecMoveRequest = CVector(0.0f, 0.0f, 0.0f);
  // The first of these calls can already cover the remaining 0.5; the others check that the lagged
  // request stays at exactly zero instead of swinging past it.
  for (int i = 0; i < 10; ++i) character.filterStrafeHistory(0.05f);
  EXPECT_EQ(character.m_vecMoveWorld, CVector(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(character.m_eStrafeNav, CHuman::eNavForwardRight) << "at rest both quadrants reset";
  EXPECT_EQ(character.m_ePrevStrafeNav, CHuman::eNavForwardRight);
}

TEST(Human, AStickOnTheSquareLandsOnTheDisc) {
  struct SCase {
    float x, y, outX, outY;
  };
  // The stick is scaled by its larger component over its length, so the square's edge lands on the
  // unit circle. For (-1, 0.5) the length is 1.118, which gives -1 / 1.118 = -0.894 and 0.5 /
  // 1.118 = 0.447. A centred stick has length 0 and must come back as zero, not as the result of a
  // division by it.
  const SCase cases[] = {
      {1.0f, 1.0f, 0.7071068f, 0.7071068f}, {1.0f, 0.0f, 1.0f, 0.0f},   {0.5f, -0.5f, 0.3535534f, -0.3535534f},
      {-1.0f, 0.5f, -0.8944272f, 0.4472136f}, {0.00005f, 0.0f, 0.00005f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const SCase& c : cases) {
    float x = c.x, y = c.y;
    CHuman::projectSquareToCircle(x, y);
    EXPECT_NEAR(x, c.outX, 1e-6f) << c.x << ", " << c.y;
    EXPECT_NEAR(y, c.outY, 1e-6f) << c.x << ", " << c.y;
  }
  // Zero counts as positive, even negative zero, so a factor taken from Sign doesn't wipe out a
  // product when its input is 0.
  EXPECT_EQ(CHuman::Sign(-0.0f), 1.0f);
  EXPECT_EQ(CHuman::Sign(-2.0f), -1.0f);
}

TEST(Human, RequestHeadingsAreExactOnTheAxes) {
  // The sideways part comes first and the forward part second, with heading 0 straight ahead and
  // positive to the right. Straight back must be plus pi, not minus pi, and a zero request has
  // heading 0. The axis cases are compared without tolerance.
  EXPECT_EQ(CHuman::headingOfRequest(0.0f, -1.0f), kPi);
  EXPECT_EQ(CHuman::headingOfRequest(0.0f, 0.0f), 0.0f);
  EXPECT_EQ(CHuman::headingOfRequest(-1.0f, 0.0f), -kHalfPi);
  EXPECT_EQ(CHuman::headingOfRequest(2.0f, 0.0f), kHalfPi);
  EXPECT_NEAR(CHuman::headingOfRequest(1.0f, 1.0f), kPi / 4.0f, 1e-6f);
}

TEST(Human, TheEquippedItemIsTheFirstEquippedSlotOrTheDefault) {
  CMainCharacter character;
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(character.initInventory(error, warnings));
  EXPECT_FALSE(character.isAnythingEquipped());
  EXPECT_EQ(character.getEquippedItem(), 0) << "nothing and no default";
  character.m_eDefaultItem = 5;
  EXPECT_EQ(character.getEquippedItem(), 5);
  // With two slots equipped the lower index wins, and the default of 5 no longer counts.
  character.m_aInventory[3].nState = 2;
  character.m_aInventory[6].nState = 2;
  EXPECT_EQ(character.getEquippedItem(), 3);
  EXPECT_TRUE(character.isEquipped(6));
  EXPECT_FALSE(character.isEquipped(8)) << "past the slots";
  EXPECT_FALSE(character.isEquipped(-1));
}

TEST(Human, ModelNamesOfHumansAreKnownInAnyCase) {
  EXPECT_TRUE(CHuman::isHumanModelName("STRANGER.DFM"));
  EXPECT_TRUE(CHuman::isHumanModelName("main_character.dfm"));
  EXPECT_FALSE(CHuman::isHumanModelName("boxer.dfm"));
  EXPECT_FALSE(CHuman::isHumanModelName(nullptr));
}

TEST(Human, AVariantOfMorePartsThanRecordsFillsOnlyTheRecords) {
  SCharacterVariantDesc desc;
  desc.modelName = "main_character.dfm";
  desc.name = "crowd";
  desc.parts.resize(205);
  for (size_t i = 0; i < desc.parts.size(); ++i) {
    desc.parts[i].name = "part" + std::to_string(i);
    // Each part hangs from the one before it and the first has parent -1, so a record's parent
    // number shows which part it was filled from.
    desc.parts[i].parent = static_cast<int>(i) - 1;
  }
  const Bytes bytes = writeCharacterVariant(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  CCharacterInfoVariant variant;
  DynamicString error;
  ASSERT_TRUE(variant.loadBinary(stream, error)) << static_cast<const char*>(error);
  // The variant itself keeps all 205 parts; the cut to 200 records happens in setupPartInfo, which
  // must not write past the last record.
  ASSERT_EQ(variant.getPartCount(), 205);
  CMainCharacter character;
  character.m_poVariant = &variant;
  character.setupPartInfo();
  EXPECT_EQ(character.getPartInfo(199)->nParentPart, 198);
  EXPECT_EQ(character.getPartInfo(200), nullptr);
  // The variant is a local that the character merely points to, so it is detached before either is
  // destroyed.
  character.m_poVariant = nullptr;
}

TEST(Human, TheClothFidelityIsTheVariantsClothFlag) {
  CMainCharacter character;
  EXPECT_EQ(character.getClothFidelity(), 0) << "without a variant";
  // A flag of 2 must come back as 2, which shows that the value is passed on and not reduced to
  // true or false.
  for (uint32_t flag : {0u, 2u}) {
    SCharacterVariantDesc desc;
    desc.modelName = "main_character.dfm";
    desc.name = "caped";
    desc.clothFlag = flag;
    const Bytes bytes = writeCharacterVariant(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    CCharacterInfoVariant variant;
    DynamicString error;
    ASSERT_TRUE(variant.loadBinary(stream, error)) << static_cast<const char*>(error);
    character.m_poVariant = &variant;
    EXPECT_EQ(character.getClothFidelity(), static_cast<int>(flag));
    // The variant dies at the end of this pass while the character lives on into the next, so
    // leaving the pointer set would make it dangle.
    character.m_poVariant = nullptr;
  }
}

TEST(MainCharacter, TheSideOfABigHurtFollowsTheHitsHeading) {
  struct SCase {
    float fHeading;
    int nSide;
    bool bTurns;
  };
  // The sides change at 45 and 135 degrees either way, probed one degree to each side of the
  // limits. Both signs of pi mean a hit from the back. The turn flag goes with the side: set for
  // back and left, clear for front and right.
  const SCase cases[] = {
      {kPi, CMainCharacter::eHurtBack, true},          {-kPi, CMainCharacter::eHurtBack, true},
      {kHalfPi, CMainCharacter::eHurtRight, false},    {-kHalfPi, CMainCharacter::eHurtLeft, true},
      {0.0f, CMainCharacter::eHurtFront, false},       {deg(44.0f), CMainCharacter::eHurtFront, false},
      {deg(46.0f), CMainCharacter::eHurtRight, false}, {deg(134.0f), CMainCharacter::eHurtRight, false},
      {deg(136.0f), CMainCharacter::eHurtBack, true},  {deg(-46.0f), CMainCharacter::eHurtLeft, true},
      {deg(-134.0f), CMainCharacter::eHurtLeft, true}, {deg(-136.0f), CMainCharacter::eHurtBack, true},
      {deg(-44.0f), CMainCharacter::eHurtFront, false},
  };
  for (const SCase& c : cases) {
    // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
    // fails.
    bool bTurns = !c.bTurns;
    EXPECT_EQ(CMainCharacter::bigHurtSideFor(c.fHeading, bTurns), c.nSide) << c.fHeading;
    EXPECT_EQ(bTurns, c.bTurns) << c.fHeading;
  }
}

TEST(MainCharacter, JumpsGoUpHigherAndSidewaysByTheirDirection) {
  struct SCase {
    int nNavigation;
    int nStage;
    CVector velocity;
  };
  // A standing jump is purely vertical at 12; a directed one trades height for travel, 8 up and 20
  // along its axis, with +z forward and +x right.
  const SCase cases[] = {
      {CHuman::eNavStand, CMainCharacter::eJumpUp, CVector(0.0f, 12.0f, 0.0f)},
      {CHuman::eNavForward, CMainCharacter::eJumpForward, CVector(0.0f, 8.0f, 20.0f)},
      {CHuman::eNavBack, CMainCharacter::eJumpBack, CVector(0.0f, 8.0f, -20.0f)},
      {CHuman::eNavRight, CMainCharacter::eJumpRight, CVector(20.0f, 8.0f, 0.0f)},
      {CHuman::eNavLeft, CMainCharacter::eJumpLeft, CVector(-20.0f, 8.0f, 0.0f)},
  };
  for (const SCase& c : cases) {
    const int stage = CMainCharacter::jumpStageFor(c.nNavigation);
    EXPECT_EQ(stage, c.nStage) << c.nNavigation;
    EXPECT_EQ(CMainCharacter::jumpVelocityFor(stage), c.velocity) << c.nNavigation;
  }
}

TEST(MainCharacter, TheAimStickIgnoresTinyDeflectionsAndEasesTheSpeeds) {
  // The order of the two steps shows in the heading. Projecting first uses the raw pitch, a ratio
  // of 0.004 / 0.5 = 0.008, and shrinks the heading by about 0.000016. Zeroing the pitch first
  // would leave exactly 0.5, which the tolerance of 1e-6 rejects.
  float pitch = 0.004f, heading = 0.5f;
  CMainCharacter::filterAimStick(pitch, heading);
  EXPECT_EQ(pitch, 0.0f) << "0.004 is treated as 0";
  EXPECT_NEAR(heading, 0.5f / std::sqrt(1.0f + 0.008f * 0.008f), 1e-6f) << "onto the disc first";

  // Speeding up eases in at 5 a second; slowing down at 20; a reversal stops first.
  float headingSpeed = 0.0f, pitchSpeed = 0.0f;
  // The rate is a share of the remaining gap: 5 * 0.1 = 0.5 of the way from 0 to 10 gives 5.
  // Slowing from 5 to 4 then takes 20 * 0.01 = 0.2 of a gap of 1, giving 4.8.
  CMainCharacter::accelerateAimSpeeds(10.0f, 0.0f, headingSpeed, pitchSpeed, 0.1f);
  EXPECT_NEAR(headingSpeed, 5.0f, 1e-5f);
  CMainCharacter::accelerateAimSpeeds(4.0f, 0.0f, headingSpeed, pitchSpeed, 0.01f);
  EXPECT_NEAR(headingSpeed, 4.8f, 1e-5f);
  // The request has the opposite sign to the current 4.8, so this step ends at exactly 0 and none
  // of it goes into the new direction.
  CMainCharacter::accelerateAimSpeeds(-40.0f, 0.0f, headingSpeed, pitchSpeed, 0.1f);
  EXPECT_EQ(headingSpeed, 0.0f);
}

TEST(MainCharacter, TheClassesAndTheirRegistration) {
  EXPECT_EQ(CHuman::registryEntry().getFactory(), nullptr);
  EXPECT_EQ(CHuman::registryEntry().getLatestVersion(), 5);
  EXPECT_EQ(CHuman::registryEntry().getParent(), &CCharacter::registryEntry());
  EXPECT_EQ(CMainCharacter::registryEntry().getLatestVersion(), 7);
  EXPECT_EQ(CMainCharacter::registryEntry().getParent(), &CHuman::registryEntry());
  ASSERT_NE(CMainCharacter::registryEntry().getFactory(), nullptr);
  // The first call fetches the factory and the second runs it. The new object belongs to the
  // caller, hence the unique_ptr.
  std::unique_ptr<CEntity> made(CMainCharacter::registryEntry().getFactory()());
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->getClassName(), "CMainCharacter");
  CMainCharacter* main = static_cast<CMainCharacter*>(made.get());
  EXPECT_STREQ(main->m_modelInstance.getModelName(), "main_character.dfm");
  EXPECT_STREQ(main->charInfoFilename, "main_character.cit");
  EXPECT_EQ(main->m_fCapsuleRadius, 1.2f);
  EXPECT_EQ(main->m_fCapsuleHeight, 6.0f);
  // Neither is registered: no level names one.
  for (int i = 0; i < kProjectClassCount; ++i) {
    EXPECT_STRNE(gProjectClassTable[i].szName, "CHuman");
    EXPECT_STRNE(gProjectClassTable[i].szName, "CMainCharacter");
  }
}

TEST(Human, MissingNavigationAnimationsYieldAnimationZero) {
  CMainCharacter character;
  character.m_vecMoveWorld = CVector(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(character.getNavAnimation(), 0) << "no move animation found";
  character.m_oAnimSet.anAnimation[CHuman::CAnimSet::eMoveForward] = 7;
  EXPECT_EQ(character.getNavAnimation(), 7);
  // The forward slot still holds 7, so getting 8 from the next slot proves that the quadrant, not
  // the request, switched the animation.
  character.m_eStrafeNav = CHuman::eNavBackLeft;  // forward becomes back in a back quadrant
  character.m_oAnimSet.anAnimation[CHuman::CAnimSet::eMoveForward + 1] = 8;
  EXPECT_EQ(character.getNavAnimation(), 8);

  // Standing with a heading change of more than 5 degrees turns on the spot.
  character.m_vecMoveWorld = CVector(0.0f, 0.0f, 0.0f);
  // 0.2 radians is about 11.5 degrees, over the limit, and a positive change turns right. Choosing
  // the turn also sets the navigation timer checked below.
  character.m_fDeltaHeading = 0.2f;
  character.m_oAnimSet.anAnimation[CHuman::CAnimSet::eTurnRight] = 11;
  EXPECT_EQ(character.getNavAnimation(), 11);
  EXPECT_FLOAT_EQ(character.m_fNavTimer, 0.15f);
  // The limit of 5 degrees is about 0.087 radians: -0.05 is 2.9 degrees and gives -1 for no turn,
  // while -0.1 is 5.7 degrees and turns left. The result is a navigation value, not an animation
  // index, so no left turn animation has to be set here.
  character.m_fDeltaHeading = -0.05f;
  EXPECT_EQ(character.shouldFireTurnAni(), -1) << "under 5 degrees";
  character.m_fDeltaHeading = -0.1f;
  EXPECT_EQ(character.shouldFireTurnAni(), CHuman::eNavTurnLeft);
}
