// The main character's aim input by controller, its AI aim step, the heading a wall impact
// gives, the big hurt's turn toward the hurt heading, the
// knock-down cycling and the pedometer, the hero list it joins and leaves, drawing at the
// character's own opacity; and the human's damage flag, ground type, start while dead and
// the forward-only navigation of a controller that will not strafe.
#include "collision/CollisionInfo.h"
#include "framework/GameBase.h"
#include "game/actors/MainCharacter.h"
#include "game/ai/AiControllerBase.h"
#include "game/flow/DamageInfo.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

const float kTestPi = 3.14159265f;

float sOpacitySeen = -1.0f;
void recordOpacity(SDisplayListCallbackInfo*) {
  float alpha, red, green, blue;
  CMini3D::getARGB(&alpha, &red, &green, &blue);
  sOpacitySeen = alpha;
}

}  // namespace

TEST(MainCharacter, ARemoteOrNunchukReadsTheCameraStickItsOwnWay) {
  struct SCase {
    int nType;
    float fPitch, fHeading;
  };
  const SCase cases[] = {{CMainCharacter::kControllerRemote, 1.25f, 0.25f},
                         {CMainCharacter::kControllerNunchuk, 1.25f, 0.25f},
                         {eGamepad, 1.0f, 0.5f},
                         {eMouseAndKeyboard, 1.0f, 0.5f}};
  for (const SCase& c : cases) {
    const CVector input = CMainCharacter::aimInputFor(c.nType, 0.8f, -0.6f);
    EXPECT_FLOAT_EQ(input.x, 0.8f * c.fPitch) << c.nType;
    EXPECT_FLOAT_EQ(input.y, -0.6f * c.fHeading) << c.nType;
    EXPECT_EQ(input.z, 0.0f);
  }
}

TEST(MainCharacter, TheAIAimClosesAQuarterOfTheWayAcrossTheWrap) {
  struct SCase {
    CVector vecTo;
    float fHeading, fPitch;
    float fNextHeading, fNextPitch;
  };
  const SCase cases[] = {
      {CVector(1, 0, 0), 0.0f, 0.0f, kTestPi / 8.0f, 0.0f},
      // From just short of pi to just past -pi the short way round.
      {CVector(-0.1f, 0, -1), 3.0f, 0.0f, 3.0f + 0.25f * (kTestPi + std::atan2(0.1f, 1.0f) - 3.0f), 0.0f},
      // Straight up wants -pi/2: a quarter of it.
      {CVector(0, 1, 0.0001f), 0.0f, 0.0f, 0.0f, -kTestPi / 8.0f},
      // The pitch stays within the limits.
      {CVector(0, -1, 0.0001f), 0.0f, 1.04f, 0.0f, CMainCharacter::kMaxPlayerAimPitchDown},
  };
  for (const SCase& c : cases) {
    float heading = c.fHeading, pitch = c.fPitch;
    CMainCharacter::approachAim(c.vecTo, heading, pitch);
    EXPECT_NEAR(std::remainder(heading - c.fNextHeading, 2.0f * kTestPi), 0.0f, 1e-3f) << c.fHeading;
    EXPECT_NEAR(pitch, c.fNextPitch, 1e-3f) << c.fPitch;
  }
}

TEST(MainCharacter, AWallImpactFacesAwayFromTheWallInTheWorld) {
  struct SCase {
    CVector vecNormal;  // body space
    float fFacing;
    float fHeading;
  };
  const SCase cases[] = {
      {CVector(0, 0, -1), 0.0f, kTestPi},       // a normal pointing back gives its own heading
      {CVector(0, 0, 1), 0.0f, kTestPi},        // one pointing forward is turned by pi
      {CVector(1, 0, 0), 0.0f, kTestPi / 2.0f}, // sideways normals keep their heading
      {CVector(-1, 0, 0), 1.0f, 1.0f - kTestPi / 2.0f},  // plus the facing
  };
  for (const SCase& c : cases) {
    const float heading = CMainCharacter::wallImpactHeading(c.vecNormal, c.fFacing);
    EXPECT_NEAR(std::remainder(heading - c.fHeading, 2.0f * kTestPi), 0.0f, 1e-4f)
        << c.vecNormal.x << "," << c.vecNormal.z;
  }
}

TEST(MainCharacter, TheHeroListTakesTheFirstNetworkCharacterAndDropsItAgain) {
  CActor* const savedHero = gHeroList[0];
  const int savedCount = gHeroCount;
  gHeroList[0] = nullptr;
  gHeroCount = 0;
  {
    CMainCharacter first, second;
    EXPECT_FALSE(first.removeFromDynamicHeroList());
    first.onNetworkCreated(false);
    EXPECT_EQ(gHeroCount, 1);
    EXPECT_EQ(gHeroList[0], &first);
    first.onNetworkCreated(false);
    second.onNetworkCreated(false);
    EXPECT_EQ(gHeroCount, 1) << "only an empty list takes a character";
    EXPECT_EQ(gHeroList[0], &first);
    EXPECT_FALSE(second.removeFromDynamicHeroList());
    first.onNetworkDestroyed();
    EXPECT_EQ(gHeroCount, 0);
    EXPECT_EQ(gHeroList[0], nullptr);
  }
  gHeroList[0] = savedHero;
  gHeroCount = savedCount;
}

TEST(MainCharacter, BelowFullOpacityANodeDrawsTransparentAtTheCharactersAlpha) {
  std::unique_ptr<CDisplayList> list(new CDisplayList);
  list->reset();
  int inner = 7;
  CDisplayListNode* node = list->addNodeNoTrivialReject(
      CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)), recordOpacity, kNodeOpaque, nullptr, 0, &inner);
  ASSERT_NE(node, nullptr);
  CMainCharacter::chainAlpha(*list, node);
  EXPECT_TRUE(node->m_nFlags & kNodeTransparent);
  EXPECT_EQ(node->m_pfnCallback, &CMainCharacter::renderWithAlpha);

  float alpha, red, green, blue;
  CMini3D::getARGB(&alpha, &red, &green, &blue);
  const float savedAlpha = CMainCharacter::sGVarMyCharacterAlpha;
  CMainCharacter::sGVarMyCharacterAlpha = 0.5f;
  CMini3D::setOpacity(0.8f);
  SDisplayListCallbackInfo info = {};
  info.poNode = node;
  CMainCharacter::renderWithAlpha(&info);
  EXPECT_NEAR(sOpacitySeen, 0.4f, 1e-3f);
  float after;
  CMini3D::getARGB(&after, &red, &green, &blue);
  EXPECT_NEAR(after, 0.8f, 1e-3f) << "the opacity comes back";
  EXPECT_NE(node->m_pUserData, static_cast<void*>(&inner)) << "the node keeps its wrapper";
  CMainCharacter::sGVarMyCharacterAlpha = savedAlpha;
  CMini3D::setOpacity(alpha);
  list->reset();
}

TEST(Human, TheCharacterHitFlagStartsClearAndResetsClear) {
  SDamageInfo fresh;
  EXPECT_FALSE(fresh.characterHit);
  fresh.characterHit = true;
  fresh.reset();
  EXPECT_FALSE(fresh.characterHit);
}

TEST(MainCharacter, WeighsWhatAnyCharacterWeighs) {
  CMainCharacter main;
  CCharacter plain;
  EXPECT_EQ(main.fGetMass(), plain.fGetMass()) << "the player's layer adds no weight of its own";
}

TEST(Human, AQueryAgainstAHumanCarriesTheFloorGroundTypeOnlyWhileItRuns) {
  CMainCharacter character;
  CCollisionInfo query;
  query.setDefaults();
  for (int purpose : {1, 4}) {
    query.m_nPurpose = purpose;
    query.m_context.m_nSurface = 5;
    character.collideWithMe(query);
    EXPECT_EQ(query.m_context.m_nSurface, 0) << purpose;
  }
}

TEST(Human, ALivingOrSimlessCharacterStartsProcessingWithoutItsSoftBody) {
  CMainCharacter character;
  character.m_nDeadState = 1;
  character.startProcessing();
  EXPECT_FALSE(character.isSoftBodyActive());
}

namespace {

// A controller that answers whether its character may strafe, and counts the questions.
class CStrafeController : public CAiControllerBase {
 public:
  explicit CStrafeController(bool bStrafe) : m_bStrafe(bStrafe) {}
  bool canStrafe() override {
    ++m_nAsked;
    return m_bStrafe;
  }
  bool m_bStrafe;
  int m_nAsked = 0;
};

void faceHeading(CCharacter& character, float heading) {
  CMatrix orientation;
  orientation.genMatrix(CEulerAngles(0.0f, heading, 0.0f));
  character.setPos(nullptr, &orientation);
}

}  // namespace

TEST(Human, TheNavigationAsksTheControllerWhetherToStrafeAndTheQuadrantDecides) {
  // A walk backward: the strafe quadrant turns whichever of forward and back the request
  // gave into the quadrant's own, so only the question shows.
  struct SCase {
    int nQuadrant;
    int nAnimation;
  };
  const SCase cases[] = {{CHuman::eNavBackLeft, 8}, {CHuman::eNavForwardRight, 7}};
  for (const SCase& c : cases) {
    CMainCharacter character;
    character.m_oAnimSet.anAnimation[CHuman::CAnimSet::eMoveForward] = 7;
    character.m_oAnimSet.anAnimation[CHuman::CAnimSet::eMoveForward + 1] = 8;
    character.m_vecMoveWorld = CVector(0.0f, 0.0f, -1.0f);
    character.m_eStrafeNav = c.nQuadrant;
    EXPECT_EQ(character.getNavAnimation(), c.nAnimation) << "no controller";
    for (bool bStrafe : {true, false}) {
      CStrafeController controller(bStrafe);
      character.m_poHumanAiController = &controller;
      EXPECT_EQ(character.getNavAnimation(), c.nAnimation) << bStrafe;
      EXPECT_EQ(controller.m_nAsked, 1);
      character.m_fDeltaHeading = 0.5f;  // a turn on the spot needs no answer
      character.m_vecMoveRequest = CVector(0.0f, 0.0f, 0.0f);
      character.getNavAnimation();
      EXPECT_EQ(controller.m_nAsked, 1);
      character.m_fDeltaHeading = 0.0f;
      character.m_poHumanAiController = nullptr;
    }
  }
}

TEST(MainCharacter, ABigHurtTurnsTowardTheHurtHeadingAtThreePiASecond) {
  const float dt = 1.0f / 30.0f;
  const float step = 3.0f * kTestPi * dt;
  struct SCase {
    float fFacing, fHurtHeading, fRootTurn;
    float fDelta;
  };
  const SCase cases[] = {
      {0.0f, 1.0f, 0.0f, step},              // far off: one frame's worth
      {0.0f, -1.0f, 0.0f, -step},
      {0.0f, 0.1f, 0.0f, 0.1f},              // close: all of it
      {3.0f, -3.0f, 0.0f, 2.0f * kTestPi - 6.0f},  // the short way across the back
      {0.0f, 0.2f, 0.2f, 0.2f},              // the root's own turn counts toward it
      {0.0f, 0.0f, 0.2f, 0.0f},              // and what it overshoots is turned back
      {0.0f, 0.0f, 0.5f, 0.5f - step},
  };
  for (const SCase& c : cases) {
    CMainCharacter character;
    faceHeading(character, c.fFacing);
    character.m_fHurtHeading = c.fHurtHeading;
    character.m_fBigHurtSpeed = 1.1f;
    character.m_modelInstance.m_canceledRotation = CQuat(std::cos(0.5f * c.fRootTurn), 0.0f, std::sin(0.5f * c.fRootTurn), 0.0f);
    character.processBigHurt(dt);
    EXPECT_NEAR(character.m_fDeltaHeading, c.fDelta, 1e-4f) << c.fFacing << " to " << c.fHurtHeading;
    EXPECT_FLOAT_EQ(character.m_fAdvanceSpeedScale, 1.1f);
    EXPECT_FLOAT_EQ(character.m_modelInstance.m_canceledRotation.w, 1.0f) << "the root's turn is taken";
  }
}

TEST(MainCharacter, KnockDownTypesCycleWithTheirNames) {
  struct SCase {
    int nType;
    const char* szText;
    int nNext;
  };
  const SCase cases[] = {{0, "0 - Softbody", 1},
                         {1, "1 - Tween Animation -> Softbody", 2},
                         {2, "2 - Softbody using animation as constraint", 3},
                         {3, "3 - Canned Animation", 0},
                         {7, "7 - Canned Animation", 0}};
  for (const SCase& c : cases) {
    char text[64];
    EXPECT_EQ(CMainCharacter::cycleKnockdownType(c.nType, text, static_cast<int>(sizeof text)), c.nNext) << c.nType;
    EXPECT_STREQ(text, c.szText);
  }
}

TEST(MainCharacter, ThePedometerSpeaksOncePastEachIncrementOfForwardSteps) {
  float distance = 0.0f;
  const float steps[] = {10.0f, 0.00005f, -5.0f, 10.0f, 5.5f, 1.0f};
  const bool spoke[] = {false, false, false, false, true, false};
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    EXPECT_EQ(CMainCharacter::advancePedometer(steps[i], distance, 25.0f), spoke[i]) << i;
  EXPECT_FLOAT_EQ(distance, 1.0f);
}

