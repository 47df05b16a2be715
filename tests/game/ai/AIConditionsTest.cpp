// The brain conditions of the AI character: the bounds of the stalking ranges, the health
// scalars, the identity tests, and the warning every condition gives for a missing actor.
#include "game/ai/AICharacter.h"

#include "game/ai/AICharacterTweaks.h"
#include "framework/GameBase.h"
#include "game/flow/GameGlobals.h"
#include "sdk/os/OSHost.h"
#include "tests/game/ai/AIWarnings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Stalks between 10 and 20 feet (100 and 400 squared).
class CConditionTestEnemy : public CAICharacter {
 public:
  float fGetTweak_Stalk_DistanceSquaredNear() const override { return 100.0f; }
  float fGetTweak_Stalk_DistanceSquaredFar() const override { return 400.0f; }
  // A plain distance, unlike the two squared ranges above: the melee case at exactly 5.0 expects
  // true, so this bound is included.
  float fGetTweak_MeleeChase_Distance() const override { return 5.0f; }
};

// The page of tweak values is static and shared by all AI characters, so a test that writes to it
// would change the results of the tests after it. The fixture copies it by value before each test
// and puts it back afterwards, which leaves the tests free to run in any order.
class AIConditionsTest : public ::testing::Test {
 protected:
  void SetUp() override { m_oSavedPage = CAICharacter::sGVar_oPage; }
  // Runs after a failed expectation too, so the page is given back either way. The warnings option
  // is set to "0" outright, not to a saved value.
  void TearDown() override {
    CAICharacter::sGVar_oPage = m_oSavedPage;
    OSHostSetOption("warnings", "0");
  }
  // Runs the call at once and returns the warnings it gave as one text, which the tests search for
  // a message.
  static std::string said(const std::function<void()>& call) { return aiWarningsOf(call); }
  static void place(CActor& actor, const CVector& at) { actor.setPos(&at, nullptr); }

  SAICharacterPage m_oSavedPage;
};

// "RangeStalk" holds both bounds; "RangeStalkNear" and "RangeStalkFar" hold neither.
TEST_F(AIConditionsTest, TheStalkingRangeIncludesItsBoundsAndNearAndFarExcludeThem) {
  // The owner is never placed. The distances below are laid out along x from the origin, so the
  // cases count on a new actor standing there.
  CConditionTestEnemy owner;
  CConditionTestEnemy target;
  struct SCase {
    float fDistance;
    bool bStalk, bNear, bFar, bMelee;
  };
  // Exactly one of stalk, near and far holds in each row, while melee overlaps near. The bounds
  // compare squares: 9.9 gives 98.01, under 100, so near; 10 gives 100 and 20 gives 400, both
  // still stalking; 20.1 gives 404.01, so far.
  const SCase cases[] = {
      {4.0f, false, true, false, true},   {5.0f, false, true, false, true},   {9.9f, false, true, false, false},
      {10.0f, true, false, false, false}, {15.0f, true, false, false, false}, {20.0f, true, false, false, false},
      {20.1f, false, false, true, false},
  };
  for (const SCase& c : cases) {
    // All rows share the same expectation lines, so the trace is what tells which distance failed.
    SCOPED_TRACE(c.fDistance);
    place(target, CVector(c.fDistance, 0, 0));
    EXPECT_EQ(CAICharacter::bAIConditionRangeStalk(&owner, &target), c.bStalk);
    EXPECT_EQ(CAICharacter::bAIConditionRangeStalkNear(&owner, &target), c.bNear);
    EXPECT_EQ(CAICharacter::bAIConditionRangeStalkFar(&owner, &target), c.bFar);
    EXPECT_EQ(CAICharacter::bAIConditionDistanceMelee(&owner, &target), c.bMelee);
  }
}

TEST_F(AIConditionsTest, TheHealthScalarsRunBetweenThePagesPercentages) {
  CConditionTestEnemy owner;
  owner.m_fHealthMax = 200.0f;
  CAICharacter::sGVar_oPage.fHealthConditionMinPercent = 0.25f;
  CAICharacter::sGVar_oPage.fHealthConditionMaxPercent = 0.75f;
  struct SCase {
    float fHealth;
    float fScalar;
  };
  // The scalar is the health fraction's place between the two percentages, held to 0..1. With a
  // maximum of 200, health 100 is 0.5, and (0.5 - 0.25) / (0.75 - 0.25) = 0.5. Health 150 sits on
  // the upper percentage and 50 on the lower; 200 and 10 lie outside and are clamped to 1 and 0.
  const SCase cases[] = {{200.0f, 1.0f}, {150.0f, 1.0f}, {100.0f, 0.5f}, {50.0f, 0.0f}, {10.0f, 0.0f}, {0.0f, 0.0f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.fHealth);
    owner.m_fHealth = c.fHealth;
    EXPECT_FLOAT_EQ(CAICharacter::fAIConditionScalarMyHealth(&owner, nullptr), c.fScalar);
    EXPECT_FLOAT_EQ(CAICharacter::fAIConditionScalarMyHealthInverse(&owner, nullptr), 1.0f - c.fScalar);
  }
  // A page whose percentages meet gives no span to divide by: nothing, whatever the health.
  CAICharacter::sGVar_oPage.fHealthConditionMaxPercent = 0.25f;
  EXPECT_EQ(CAICharacter::fAIConditionScalarMyHealth(&owner, nullptr), 0.0f);
  // The inverse is one minus the scalar even when the scalar has fallen back to 0, so a case with
  // no answer gives the inverse its full value.
  EXPECT_EQ(CAICharacter::fAIConditionScalarMyHealthInverse(&owner, nullptr), 1.0f);
  // The percentages are set apart again so that the zero maximum alone decides the result. Health
  // is still 0 from the last row, so an unguarded division would be 0 / 0, which is not a number.
  owner.m_fHealthMax = 0.0f;
  CAICharacter::sGVar_oPage.fHealthConditionMaxPercent = 0.75f;
  EXPECT_EQ(CAICharacter::fAIConditionScalarMyHealth(&owner, nullptr), 0.0f) << "no maximum health: no fraction";
  // Only a combat character has health.
  CActor plain;
  // A plain actor and a null one are treated alike: 0 for the scalar and 1 for the inverse. The
  // search below needs the message only once, whichever call gave it.
  const std::string text = said([&] {
    EXPECT_EQ(CAICharacter::fAIConditionScalarMyHealth(&plain, nullptr), 0.0f);
    EXPECT_EQ(CAICharacter::fAIConditionScalarMyHealthInverse(nullptr, nullptr), 1.0f);
  });
  EXPECT_NE(text.find("CAICharacter::fAIConditionScalarMyHealth: poAICharacter NULL\n"), std::string::npos) << text;
  // This condition ignores both actors, which is why the walk over the table in the last test has
  // to skip it.
  EXPECT_TRUE(CAICharacter::bAIConditionTrue(nullptr, nullptr)) << "the health rows' condition";
}

TEST_F(AIConditionsTest, IdentityAndFacingOfTheTestActor) {
  CConditionTestEnemy owner;
  CConditionTestEnemy other;
  // The fixture saves only the page, so the hero globals are kept here by hand. The list will
  // point at a local actor and must be restored before that actor goes out of scope; an ASSERT in
  // between would return early and leave the pointer dangling.
  CActor* const savedHero = gHeroList[0];
  const int savedCount = gHeroCount;
  gHeroList[0] = &other;
  gHeroCount = 1;
  EXPECT_TRUE(CAICharacter::bAIConditionSelf(&owner, &owner));
  EXPECT_FALSE(CAICharacter::bAIConditionSelf(&owner, &other));
  EXPECT_TRUE(CAICharacter::bAIConditionHero(&owner, &other));
  EXPECT_FALSE(CAICharacter::bAIConditionHero(&owner, &owner));
  EXPECT_TRUE(CAICharacter::bAIConditionTeamBlocking(&owner, &owner)) << "the owner blocks itself";
  CActor plain;
  EXPECT_FALSE(CAICharacter::bAIConditionTeamBlocking(&owner, &plain)) << "no combat character";
  gHeroList[0] = savedHero;
  gHeroCount = savedCount;

  // Facing: within "Aim_AngleDesired" (20 degrees) of straight ahead (+Z).
  CAICharacter::sGVar_oPage.fAim_AngleDesired = 20.0f;
  // One degree to either side of the 20 degree limit, so rounding in the sine and cosine cannot
  // tip the result.
  const float a19 = 19.0f * 3.14159265f / 180.0f;
  const float a21 = 21.0f * 3.14159265f / 180.0f;
  // The height of 3 shows that only the horizontal angle counts. Measured in three dimensions the
  // angle from +Z would be about 25 degrees, over the limit, yet the answer must be true.
  place(other, CVector(10.0f * std::sin(a19), 3.0f, 10.0f * std::cos(a19)));
  EXPECT_TRUE(CAICharacter::bAIConditionFacing(&owner, &other));
  // The negative x puts this one on the other side of the owner, so the limit is checked there as
  // well.
  place(other, CVector(-10.0f * std::sin(a21), 0.0f, 10.0f * std::cos(a21)));
  EXPECT_FALSE(CAICharacter::bAIConditionFacing(&owner, &other));
  place(other, CVector(0.0f, 10.0f, 0.0f));
  // The other actor stays 10 up while the owner's capsule changes: at 24 it is not above, at 18 it
  // is. The rise needed therefore depends on the owner's own height.
  owner.m_fCapsuleHeight = 24.0f;
  EXPECT_FALSE(CAICharacter::bAIConditionIsAboveMe(&owner, &other));
  owner.m_fCapsuleHeight = 18.0f;
  EXPECT_TRUE(CAICharacter::bAIConditionIsAboveMe(&owner, &other));
}

// Every condition that needs an actor answers false for a missing one and says which.
TEST_F(AIConditionsTest, AMissingActorAnswersFalseWithItsMessage) {
  CConditionTestEnemy owner;
  struct SCase {
    AIConditionFunction pfb;
    bool bNullOwner;  // else a null test actor
    const char* szMessage;
  };
  // Messages name the function that makes the check, which is not always the one called: the
  // obstacle conditions report as bAIConditionObstacleCommon and the space conditions as
  // bAIConditionSpace.
  const SCase cases[] = {
      {CAICharacter::bAIConditionAware, true, "CAICharacter::bAIConditionAware: poActor NULL\n"},
      {CAICharacter::bAIConditionAware, false, "CAICharacter::bAIConditionAware: poTestActor NULL\n"},
      {CAICharacter::bAIConditionCanAlertSomeone, true, "CAICharacter::bAIConditionCanAlertSomeone: poActor NULL\n"},
      {CAICharacter::bAIConditionCanPerformEnrage, true, "CAICharacter::bAIConditionCanPerformEnrage: poActor NULL\n"},
      {CAICharacter::bAIConditionFacing, true, "CAICharacter::bAIConditionFacing: poActor NULL\n"},
      {CAICharacter::bAIConditionDistanceMelee, true, "CAICharacter::bAIConditionDistanceMelee: poActor NULL\n"},
      {CAICharacter::bAIConditionDistanceMelee, false, "CAICharacter::bAIConditionDistanceMelee: poTestActor NULL\n"},
      {CAICharacter::bAIConditionEnemy, true, "CAICharacter::bAIConditionEnemy: poActor NULL\n"},
      {CAICharacter::bAIConditionEnemy, false, "CAICharacter::bAIConditionEnemy: poTestActor NULL\n"},
      {CAICharacter::bAIConditionGrabable, false, "CAICharacter::bAIConditionGrabable: poTestActor NULL\n"},
      {CAICharacter::bAIConditionTeamBlocking, false, "CAICharacter::bAIConditionTeamBlocking: poTestActor NULL\n"},
      {CAICharacter::bAIConditionNewAwarenessAlert, true, "CAICharacter::bAIConditionNewAwarenessAlert: poActor NULL\n"},
      {CAICharacter::bAIConditionObstacleLeft, true, "CAICharacter::bAIConditionObstacleCommon: poActor NULL\n"},
      {CAICharacter::bAIConditionObstacleRight, false, "CAICharacter::bAIConditionObstacleCommon: poTestActor NULL\n"},
      {CAICharacter::bAIConditionPath, true, "CAICharacter::bAIConditionPath: poActor NULL\n"},
      {CAICharacter::bAIConditionPathAwarenessPos, true, "CAICharacter::bAIConditionPathAwarenessPos: poActor NULL\n"},
      {CAICharacter::bAIConditionSelf, false, "CAICharacter::bAIConditionSelf: poTestActor NULL\n"},
      {CAICharacter::bAIConditionSolo, true, "CAICharacter::bAIConditionSolo: poActor NULL\n"},
      {CAICharacter::bAIConditionSpaceLeft, true, "CAICharacter::bAIConditionSpace: poActor NULL\n"},
      {CAICharacter::bAIConditionSpaceBack, false, "CAICharacter::bAIConditionSpace: poTestActor NULL\n"},
      {CAICharacter::bAIConditionRangeStalk, false, "CAICharacter::bAIConditionRangeStalk: poTestActor NULL\n"},
      {CAICharacter::bAIConditionRangeStalkFar, true, "CAICharacter::bAIConditionRangeStalkFar: poActor NULL\n"},
      {CAICharacter::bAIConditionRangeStalkNear, false, "CAICharacter::bAIConditionRangeStalkNear: poTestActor NULL\n"},
      {CAICharacter::bAIConditionIsAboveMe, true, "CAICharacter::bAIConditionIsAboveMe: poActor NULL\n"},
      {CAICharacter::bAIConditionRangeSync, false, "CAICharacter::bAIConditionRangeSync: poTestActor NULL\n"},
      {CAICharacter::bAIConditionWeaponRanged, true, "CAICharacter::bAIConditionWeaponRanged: poActor NULL\n"},
      {CAICharacter::bAIConditionBaton, false, "CAICharacter::bAIConditionBaton: poTestActor NULL\n"},
      {CAICharacter::bAIConditionCBCCharacter, false, "CAICharacter::bAIConditionCBCCharacter: poTestActor NULL\n"},
      {CAICharacter::bAIConditionHero, false, "CAICharacter::bAIConditionHero: poTestActor NULL\n"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szMessage);
    // Starts as true so that the false expected below can only come from the condition itself.
    bool bAnswer = true;
    // The owner fills whichever place is not under test, so just one actor is missing and the
    // message must name that one.
    const std::string text = said([&] { bAnswer = c.bNullOwner ? c.pfb(nullptr, &owner) : c.pfb(&owner, nullptr); });
    EXPECT_FALSE(bAnswer);
    EXPECT_NE(text.find(c.szMessage), std::string::npos) << text;
  }
  // Every row of the game's table answers false for two missing actors, without failing.
  said([] {
    // Goes by the table itself, so a row added later is covered without a case above. Running
    // inside said collects the warnings, and the text is dropped because only the answers matter
    // here.
    for (int row = 0; row < s_nAIConditionDefCount; ++row)
      if (s_aoAIConditionDef[row].pfbCondition != CAICharacter::bAIConditionTrue) {
        EXPECT_FALSE(s_aoAIConditionDef[row].pfbCondition(nullptr, nullptr)) << s_aoAIConditionDef[row].szName;
      }
  });
}

}  // namespace
