// The game camera: its override pages and their blend, the standard camera behind its
// target (heading lag, snap, walls), the cinematic path, fixed and orbit modes, shakes,
// and the script methods with their range checks and calls on no camera.
#include "game/flow/GameView.h"
#include "game/flow/GameViewScript.h"

#include "core/ScratchMemory.h"
#include "framework/GlobalVarTable.h"
#include "io/MemoryStream.h"
#include "framework/cinematics/CinematEvents.h"
#include "core/math/Matrix.h"
#include "actors/Vehicle.h"
#include "game/actors/Character.h"
#include "game/actors/PhysBallActor.h"
#include "game/flow/Game.h"
#include "game/hero/Harvik.h"
#include "game/props/FlyingCameraHero.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"
#include "render/PostProcessFx.h"
#include "tests/actors/PathTestFixture.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const float kViewTestDeg = 3.14159265f / 180.0f;

class GameViewTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    initScratchMemory();
    for (SGameViewOverride& page : CGameView::sGVar_aoGameViewOverride) page.vInitialize();
    // A level run earlier in the process leaves its disc's camera settings behind.
    sGVarStandard_FovAngle = 60.0f;
    sGVarStandard_PivotY = 5.5f;
    m_poView.reset(new CGameView);
    gGameViewList[0] = m_poView.get();
    gGameViewCount = 1;
    CGameView::setMainView(m_poView.get());
  }
  void TearDown() override {
    // The characters followed point back at the view: they go first.
    m_poGame->unloadLevel();
    CGameView::setMainView(nullptr);
    gGameViewList[0] = nullptr;
    gGameViewCount = 0;
    m_poView.reset();
    for (SGameViewOverride& page : CGameView::sGVar_aoGameViewOverride) page.vInitialize();
    sGVarStandard_FovAngle = 60.0f;
    sGVarStandard_PivotY = 5.5f;
    killScratchMemory();
    PathTest::TearDown();
  }
  // A character of the first player facing the heading: the standard camera's kind of
  // target. The camera it follows does not snap to quarter turns unless a test asks.
  CCharacter* makeHero(const CVector& position, float heading = 0.0f) {
    CCharacter* hero = new CCharacter;
    hero->setName("Hero");
    m_poGame->addActorToList(hero);
    hero->warpToEulerAngles(position, CEulerAngles(0.0f, heading, 0.0f));
    hero->setLocalPlayerIndex(0);
    return hero;
  }
  void follow(CActor* target) {
    m_poView->reset(target);
    g_bOrthoSnapCamera = false;
  }
  // 40 units along x at height 10 in 4 seconds.
  CCameraPathActor* makeCameraPath(int loopType) {
    return makePath({CVector(0, 10, 0), CVector(40, 10, 0)}, CSplinePath::eTangentsMode_Line, 4.0f, loopType);
  }
  static uint32_t word(const void* p) { return p ? OstrelVirtualMachine::getScriptAddress(p) : 0u; }

  std::unique_ptr<CGameView> m_poView;
};

// ---- Override pages ----------------------------------------------------------------------

TEST_F(GameViewTest, WeightsMoveTowardThePageAndNormalise) {
  CGameView& v = *m_poView;
  for (float& w : v.m_afOverrideWeights) w = 0.0f;
  v.vNormalizeWeights();
  EXPECT_FLOAT_EQ(v.m_afOverrideWeights[0], 1.0f) << "all zero: page 0 takes the whole weight";
  v.vUpdateOverrideWeights(eGameViewOverride_Kill, 0.25f);
  EXPECT_FLOAT_EQ(v.m_afOverrideWeights[eGameViewOverride_Kill], 0.25f);
  EXPECT_FLOAT_EQ(v.m_afOverrideWeights[0], 0.75f);
  for (int i = 0; i < 5; ++i) v.vUpdateOverrideWeights(eGameViewOverride_Kill, 0.25f);
  EXPECT_FLOAT_EQ(v.m_afOverrideWeights[eGameViewOverride_Kill], 1.0f);
  EXPECT_EQ(v.m_afOverrideWeights[0], 0.0f) << "a residue below 0.001 falls to exactly 0";
  float sum = 0.0f;
  for (float w : v.m_afOverrideWeights) sum += w;
  EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

TEST_F(GameViewTest, BlendTakesTheDefaultPageForUnsetFields) {
  CGameView& v = *m_poView;
  SGameViewOverride* pages = CGameView::sGVar_aoGameViewOverride;
  v.m_eDefaultOverride = eGameViewOverride_Default;
  pages[eGameViewOverride_Default].m_fDist = 20.0f;
  pages[eGameViewOverride_Default].m_fPitch = 10.0f;
  pages[eGameViewOverride_Combat1].m_fDist = -0.1f;  // unset
  pages[eGameViewOverride_Combat1].m_fPitch = 91.0f;  // unset
  pages[eGameViewOverride_Combat2].m_fDist = 0.0f;   // set: 0 counts
  pages[eGameViewOverride_Combat2].m_fPitch = -90.0f;  // set
  for (float& w : v.m_afOverrideWeights) w = 0.0f;
  v.m_afOverrideWeights[eGameViewOverride_Combat1] = 0.5f;
  v.m_afOverrideWeights[eGameViewOverride_Combat2] = 0.5f;
  v.vCalculateCurrentOverride();
  EXPECT_FLOAT_EQ(v.m_oCurrentOverride.m_fDist, 10.0f);
  EXPECT_FLOAT_EQ(v.m_oCurrentOverride.m_fPitch, -40.0f);
  // Page 14 has no tweaks: whatever its weight, it stands in with the default page.
  for (float& w : v.m_afOverrideWeights) w = 0.0f;
  v.m_afOverrideWeights[eGameViewOverride_Unused14] = 1.0f;
  v.vCalculateCurrentOverride();
  EXPECT_FLOAT_EQ(v.m_oCurrentOverride.m_fDist, 20.0f);
  EXPECT_FALSE(v.m_oCurrentOverride.m_bAutoAutoCenter) << "flags are not blended";
}

// Two pages that leave the pivot unset, the weight passing from one to the other as a level
// picks its own pages: the sum of the markers' shares came out a hair above the marker, read
// as a pivot 99 feet below the hero, and the camera looked up from under the ground.
TEST_F(GameViewTest, ABlendOfPagesThatAllLeaveAFieldUnsetLeavesItUnset) {
  CGameView& v = *m_poView;
  v.m_eDefaultOverride = eGameViewOverride_Exploration2;
  int readAsSet = 0;
  for (int step = 1; step < 100; ++step) {
    for (float& w : v.m_afOverrideWeights) w = 0.0f;
    v.m_afOverrideWeights[eGameViewOverride_Exploration1] = 1.0f - 0.01f * static_cast<float>(step);
    v.m_afOverrideWeights[eGameViewOverride_Exploration2] = 0.01f * static_cast<float>(step);
    v.vNormalizeWeights();
    v.vCalculateCurrentOverride();
    const SGameViewOverride& o = v.m_oCurrentOverride;
    readAsSet += SGameViewOverride::isHeightSet(o.m_fPivotHeight) ? 1 : 0;
    readAsSet += SGameViewOverride::isHeightSet(o.m_fWallPivotHeight) ? 1 : 0;
    readAsSet += SGameViewOverride::isPitchSet(o.m_fPitch) ? 1 : 0;
    readAsSet += SGameViewOverride::isPitchSet(o.m_fPitchFinal) ? 1 : 0;
    readAsSet += SGameViewOverride::isPitchSet(o.m_fWallPitch) ? 1 : 0;
    readAsSet += SGameViewOverride::isPitchSet(o.m_fWallPitchFinal) ? 1 : 0;
  }
  EXPECT_EQ(readAsSet, 0);
  // A page that sets the field still moves the blend by its share.
  CGameView::sGVar_aoGameViewOverride[eGameViewOverride_Exploration2].m_fPivotHeight = 4.0f;
  for (float& w : v.m_afOverrideWeights) w = 0.0f;
  v.m_afOverrideWeights[eGameViewOverride_Exploration1] = 0.5f;
  v.m_afOverrideWeights[eGameViewOverride_Exploration2] = 0.5f;
  v.vCalculateCurrentOverride();
  EXPECT_FLOAT_EQ(v.m_oCurrentOverride.m_fPivotHeight, 4.0f) << "the default page stands in for the unset one";
}

// The sample disc's tweak file, its camera pages' sections alone (so that loading them
// changes no other tweak of the test process), into the registered pages.
void loadDiscCameraPages() {
  std::ifstream file(std::string(GAME_SOURCE_DIR) + "/sample/disc/data/tweak.txt");
  std::string line, camera;
  bool bInCamera = false;
  while (std::getline(file, line)) {
    if (!line.empty() && line[0] == '[') bInCamera = line.rfind("[Camera - ", 0) == 0;
    if (bInCamera) camera += line + "\n";
  }
  CGameView::initDebugInfo();
  CInStreamMemory stream(camera.data(), static_cast<int>(camera.size()));
  gGVars->loadIni(stream);
}

// The default page stands in for every page that sets no pitch, its own taken set or not.
// A page the hero's camera falls back on that sets none puts the unset value (-91) into the
// average whenever another page fades out over it (the page he leaves, or the aimed throw's
// fading in): the camera swings far past both views and ends up looking at the hero from under
// him. Between any two of them, and from the aim to any of them, the pitch stays between theirs.
TEST_F(GameViewTest, EveryFadeToAPageTheHerosCameraFallsBackOnKeepsThePitchBetweenTheTwoViews) {
  CGameView& v = *m_poView;
  SGameViewOverride* pages = CGameView::sGVar_aoGameViewOverride;
  loadDiscCameraPages();
  pages[eGameViewOverride_ShieldFocus].m_fPitch = -0.5f;
  const EGameViewOverride fallbacks[] = {
      eGameViewOverride_Combat1,      eGameViewOverride_Combat2,      eGameViewOverride_Combat3,
      eGameViewOverride_Exploration1, eGameViewOverride_Exploration2, eGameViewOverride_Exploration3,
      eGameViewOverride_Platforming1, eGameViewOverride_Platforming2, eGameViewOverride_Platforming3,
      eGameViewOverride_PoleSwing,    eGameViewOverride_ShieldClimb,  eGameViewOverride_Zipline,
      eGameViewOverride_TightRope,    eGameViewOverride_RailSlide,    eGameViewOverride_Mounted};
  std::ostringstream faults;
  for (EGameViewOverride to : fallbacks) {
    std::vector<EGameViewOverride> froms(std::begin(fallbacks), std::end(fallbacks));
    froms.push_back(eGameViewOverride_ShieldFocus);
    for (EGameViewOverride from : froms) {
      if (from == to) continue;
      v.m_eDefaultOverride = to;
      for (float& w : v.m_afOverrideWeights) w = 0.0f;
      v.m_afOverrideWeights[from] = 0.5f;
      v.m_afOverrideWeights[to] = 0.5f;
      v.vCalculateCurrentOverride();
      // The views the two pages give: a page without a pitch of its own shows the other's.
      float lo = 91.0f, hi = -91.0f;
      for (float own : {pages[from].m_fPitch, pages[to].m_fPitch}) {
        if (!SGameViewOverride::isPitchSet(own)) continue;
        lo = std::fmin(lo, own);
        hi = std::fmax(hi, own);
      }
      const float blended = v.m_oCurrentOverride.m_fPitch;
      // Neither sets one: the camera keeps the standard look down, as long as none is made up.
      const bool bKept = lo > hi ? !SGameViewOverride::isPitchSet(blended) : blended >= lo && blended <= hi;
      if (!bKept)
        faults << CGameView::szOverrideName(from) << " to " << CGameView::szOverrideName(to) << ": " << blended << "\n";
    }
  }
  EXPECT_EQ(faults.str(), "");
}

TEST_F(GameViewTest, HeadingSpeedFallsBackPageByPage) {
  CGameView& v = *m_poView;
  SGameViewOverride* pages = CGameView::sGVar_aoGameViewOverride;
  float speed = 0.0f;
  v.m_eCurrentOverride = eGameViewOverride_Kill;
  v.m_eDefaultOverride = eGameViewOverride_Exploration1;
  EXPECT_FALSE(v.bOverride_GetFocusHeadingSpeed(speed));
  pages[eGameViewOverride_Default].m_fHeadingSpeed = 30.0f;
  ASSERT_TRUE(v.bOverride_GetFocusHeadingSpeed(speed));
  EXPECT_FLOAT_EQ(speed, 30.0f);
  pages[eGameViewOverride_Exploration1].m_fHeadingSpeed = 60.0f;
  ASSERT_TRUE(v.bOverride_GetFocusHeadingSpeed(speed));
  EXPECT_FLOAT_EQ(speed, 60.0f);
  pages[eGameViewOverride_Kill].m_fHeadingSpeed = 90.0f;
  ASSERT_TRUE(v.bOverride_GetFocusHeadingSpeed(speed));
  EXPECT_FLOAT_EQ(speed, 90.0f);
}

// ---- The standard camera -------------------------------------------------------------------

TEST_F(GameViewTest, StandardCameraStandsBehindAndAboveTheTarget) {
  CCharacter* hero = makeHero(CVector(5, 0, 5), 0.0f);
  follow(hero);
  m_poView->process(1.0f / 30.0f);
  expectNear(m_poView->m_vFocusPosition, CVector(5, 5.5f, 5));
  // Without a page pitch the target asks for 20 degrees down; the final pitch lifts the
  // view by 15.
  const float pitch = 20.0f * kViewTestDeg;
  expectNear(m_poView->m_vPosition, CVector(5, 5.5f + 25.0f * std::sin(pitch), 5 - 25.0f * std::cos(pitch)));
  EXPECT_NEAR(m_poView->m_oAngles.pitch, 5.0f * kViewTestDeg, 1e-5f);
  EXPECT_NEAR(m_poView->m_fFocalLength, 18.0f / std::tan(30.0f * kViewTestDeg), 1e-3f);
  EXPECT_EQ(m_poView->m_nResetRequest, 0) << "the snap is used up";
}

// The character asks the camera for a heading (its stick turns the request); the camera
// turns to it speed-limited and lagged.
TEST_F(GameViewTest, AHeadingRequestTurnsTheCameraLaggedUnlessSnappedOrThirty) {
  CCharacter* hero = makeHero(kZeroVector, 0.0f);
  follow(hero);
  m_poView->process(0.1f);
  hero->m_vecAimOffsets.y = 1.0f;
  m_poView->process(0.1f);
  const float lagged = m_poView->m_oReferenceOrientation.heading;
  // The speed limit (180 degrees a second of the visual step) allows pi times that step;
  // the lag (6 a second over 0.1 s) takes 0.6 of it.
  EXPECT_NEAR(lagged, 0.6f * 3.14159265f * gGameBase->m_fVisualDt, 1e-4f);
  // With a heading lag of exactly 30 the lag is instant (the speed limit still applies).
  sGVarStandard_HeadingLag = 30.0f;
  m_poView->process(0.1f);
  EXPECT_NEAR(m_poView->m_oReferenceOrientation.heading, m_poView->m_oSpeedLimitedAngles.heading, 1e-6f);
  sGVarStandard_HeadingLag = 6.0f;
  // A snap request puts the heading on its target at once.
  m_poView->resetCamera();
  m_poView->process(0.1f);
  EXPECT_NEAR(m_poView->m_oReferenceOrientation.heading, 1.0f, 1e-5f);
}

TEST_F(GameViewTest, FovAngleReachesTheLensAtTheLagRate) {
  CCharacter* hero = makeHero(kZeroVector);
  follow(hero);
  m_poView->process(0.1f);
  const float before = m_poView->m_fFocalLength;
  ASSERT_TRUE(CGameView::setFovAngle(90.0f));
  m_poView->process(0.1f);
  const float target = 18.0f / std::tan(45.0f * kViewTestDeg);
  EXPECT_NEAR(m_poView->m_fFocalLength, before + (target - before) * 0.2f, 1e-3f);
  m_poView->resetCamera();
  m_poView->process(0.1f);
  EXPECT_NEAR(m_poView->m_fFocalLength, target, 1e-4f);
}

// Without a page the camera's heading request drifts to the nearest quarter turn (halves
// going up) at 30 degrees a second; a page in force, or the player's view input, stops it.
TEST_F(GameViewTest, OrthoSnapDriftsTheRequestToAQuarterTurn) {
  CCharacter* hero = makeHero(kZeroVector, 1.0f);
  follow(hero);
  g_bOrthoSnapCamera = true;
  m_poView->process(0.1f);
  EXPECT_NEAR(hero->m_vecAimOffsets.y, 1.0f + 3.14159265f / 6.0f * 0.1f, 1e-5f) << "toward pi/2";
  hero->m_vecAimOffsets.y = -0.7f;
  m_poView->process(0.1f);
  EXPECT_NEAR(hero->m_vecAimOffsets.y, -0.7f + 3.14159265f / 6.0f * 0.1f, 1e-5f) << "toward 0";
  m_poView->vOverride_Set(eGameViewOverride_Kill);
  m_poView->process(0.1f);
  EXPECT_NEAR(hero->m_vecAimOffsets.y, -0.7f + 3.14159265f / 6.0f * 0.1f, 1e-5f) << "a page holds it";
}

// The standard camera follows only a character of a local player: a character nobody
// plays leaves it where it is.
TEST_F(GameViewTest, TheStandardCameraFollowsOnlyAPlayersCharacter) {
  CCharacter* hero = makeHero(CVector(5, 0, 5));
  hero->setLocalPlayerIndex(-1);
  follow(hero);
  m_poView->m_vPosition = CVector(1, 2, 3);
  m_poView->process(0.1f);
  expectNear(m_poView->m_vPosition, CVector(1, 2, 3));
  EXPECT_EQ(m_poView->m_eViewMode, eViewMode_Standard);
}

// The kind of actor followed chooses the camera: a rolled ball its own camera, a character
// by its camera type, a vehicle none, the flying-camera hero is ridden; any other actor
// leaves the camera where it is.
TEST_F(GameViewTest, TheFollowedActorsKindChoosesTheMode) {
  struct SCase {
    const char* szKind;
    int nCameraType;
    int eMode;
  };
  const SCase cases[] = {{"ball", 0, eViewMode_Controlled},        {"character", 0, eViewMode_Standard},
                         {"character", 1, eViewMode_FirstPerson},  {"character", 7, eViewMode_FreeFlying},
                         {"vehicle", 0, eViewMode_Vehicle},        {"flying", 0, eViewMode_Tag},
                         {"actor", 0, eViewMode_Standard}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.szKind) + " " + std::to_string(c.nCameraType));
    CActor* target = nullptr;
    const std::string kind = c.szKind;
    if (kind == "ball") target = new CPhysBallActor;
    else if (kind == "vehicle") target = new CVehicle;
    else if (kind == "flying") target = new CFlyingCameraHero;
    else if (kind == "actor") target = new CActor;
    else target = new CCharacter;
    if (CCharacter* character = dynamic_cast<CCharacter*>(target)) character->m_nCameraType = c.nCameraType;
    target->setName(c.szKind);
    m_poGame->addActorToList(target);
    follow(target);
    m_poView->m_vPosition = CVector(1, 2, 3);
    m_poView->process(0.1f);
    EXPECT_EQ(m_poView->m_eViewMode, c.eMode);
    EXPECT_EQ(m_poView->m_bModeLocked, kind == "flying");
    if (kind == "actor") expectNear(m_poView->m_vPosition, CVector(1, 2, 3));
    deleteActor(target);
  }
}

TEST_F(GameViewTest, TheFlyingCameraHeroIsRidden) {
  CFlyingCameraHero* flyer = new CFlyingCameraHero;
  flyer->setName("Eye");
  m_poGame->addActorToList(flyer);
  flyer->warpToEulerAngles(CVector(3, 14, -20), CEulerAngles(0.1f, 1.5f, 0.0f));
  follow(flyer);
  m_poView->process(0.1f);
  EXPECT_STREQ(static_cast<const char*>(m_poView->m_szTagName), "notag");
  expectNear(m_poView->m_vPosition, CVector(3, 14, -20));
  EXPECT_NEAR(m_poView->m_oAngles.heading, 1.5f, 1e-5f);
  EXPECT_NEAR(m_poView->m_oAngles.pitch, 0.1f, 1e-5f);
  // Scripts move it: the camera goes with it.
  flyer->warpToEulerAngles(CVector(-4, 6, 2), CEulerAngles(0.0f, -0.5f, 0.0f));
  m_poView->process(0.1f);
  expectNear(m_poView->m_vPosition, CVector(-4, 6, 2));
  EXPECT_NEAR(m_poView->m_oAngles.heading, -0.5f, 1e-5f);
  // The ride locks the mode until the camera goes back to the standard camera.
  m_poView->setViewMode(eViewMode_Standard);
  EXPECT_EQ(m_poView->m_eViewMode, eViewMode_Tag);
}

// An animation's camera tag on the hero puts the camera where the tag is.
TEST_F(GameViewTest, TheHeroMaySupplyTheCamerasPlacement) {
  CHarvik* hero = new CHarvik;
  hero->setName("Hero");
  m_poGame->addActorToList(hero);
  hero->setLocalPlayerIndex(0);
  CActor* previous = gHeroList[0];
  gHeroList[0] = hero;
  follow(hero);
  hero->m_bAttachedView = true;
  hero->m_vecViewAnchor = CVector(7, 8, 9);
  hero->m_oViewTagOrient = CEulerAngles(0.2f, -1.0f, 0.0f);
  m_poView->process(0.1f);
  expectNear(m_poView->m_vPosition, CVector(7, 8, 9));
  EXPECT_NEAR(m_poView->m_oAngles.heading, -1.0f, 1e-5f);
  EXPECT_NEAR(m_poView->m_oAngles.pitch, 0.2f, 1e-5f);
  gHeroList[0] = previous;
}

// ---- The ball, first-person and free-flight cameras ------------------------------------------

// The ball's camera stick turns the view about it: the heading by 5 radians a second at
// full stick, the pitch by 1, held to 10..35 degrees; the camera stands 25 units back.
TEST_F(GameViewTest, TheBallCameraTurnsWithItsStickAroundTheBall) {
  CPhysBallActor* ball = new CPhysBallActor;
  ball->setName("Ball");
  m_poGame->addActorToList(ball);
  ball->setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 2, 1)));
  ball->warpToEulerAngles(CVector(10, 0, 10), kZeroEulerAngles);
  ball->setLocalPlayerIndex(0);
  follow(ball);
  EXPECT_EQ(ball->m_poView, m_poView.get());
  const CVector centre = ball->getCenterOfBall();
  struct SCase {
    float h, p, curve;
    float heading, pitchDegrees;
  };
  const SCase cases[] = {
      {0.0f, 0.0f, 1.0f, 0.0f, 10.0f},   // pitch 0 is held up to 10 degrees
      {1.0f, 0.0f, 1.0f, 0.5f, 10.0f},   // 5 a second for 0.1 s
      {-0.5f, 0.0f, 0.0f, 0.375f, 10.0f},  // a squared curve: -0.25 of the rate
      {0.0f, -1.0f, 1.0f, 0.375f, 10.0f + 0.1f * 57.29578f},
      {0.0f, -10.0f, 1.0f, 0.375f, 35.0f},  // held below 35 degrees
      {0.0005f, 0.0f, 1.0f, 0.375f, 35.0f},  // within the dead zone
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << " " << c.p);
    ball->m_fCameraH = c.h;
    ball->m_fCameraP = c.p;
    sGVarControlledCamHeadingCurve = c.curve;
    m_poView->process(0.1f);
    EXPECT_NEAR(ball->m_fCameraHeading, c.heading, 1e-4f);
    EXPECT_NEAR(ball->m_fCameraPitch, c.pitchDegrees * kViewTestDeg, 1e-4f);
    const CVector back = orient2Delta(CEulerAngles(ball->m_fCameraPitch, ball->m_fCameraHeading, 0.0f)) * 25.0f;
    expectNear(m_poView->m_vPosition, centre - back, 1e-3f);
    // The camera looks at the ball.
    const CVector toBall = centre - m_poView->m_vPosition;
    expectNear(orient2Delta(m_poView->m_oAngles) * toBall.length(), toBall, 1e-2f);
  }
  sGVarControlledCamHeadingCurve = 1.0f;
  // A ball nobody plays moves nothing.
  ball->setLocalPlayerIndex(-1);
  ball->m_fCameraH = 1.0f;
  m_poView->process(0.1f);
  EXPECT_NEAR(ball->m_fCameraHeading, 0.375f, 1e-4f);
}

// First person: the camera is the character's eye, turned by its camera requests.
TEST_F(GameViewTest, TheFirstPersonCameraLooksFromTheEye) {
  CCharacter* hero = makeHero(CVector(2, 0, 3), 0.4f);
  hero->m_nCameraType = 1;
  follow(hero);
  hero->m_vecAimOffsets = CVector(0.3f, -0.6f, 0.05f);
  m_poView->process(0.1f);
  EXPECT_EQ(m_poView->m_eViewMode, eViewMode_FirstPerson);
  expectNear(m_poView->m_vPosition, hero->getEyeWPos());
  EXPECT_NEAR(m_poView->m_oAngles.pitch, 0.3f, 1e-6f);
  EXPECT_NEAR(m_poView->m_oAngles.heading, -0.6f, 1e-6f);
  EXPECT_NEAR(m_poView->m_oAngles.bank, 0.05f, 1e-6f);
  // Its lens follows the field of view at the lag rate, as the standard camera's does.
  const float before = m_poView->m_fFocalLength;
  ASSERT_TRUE(CGameView::setFovAngle(90.0f));
  m_poView->process(0.1f);
  const float target = 18.0f / std::tan(45.0f * kViewTestDeg);
  EXPECT_NEAR(m_poView->m_fFocalLength, before + (target - before) * 0.2f, 1e-3f);
}

// Free flight: the player's move stick flies the camera along its view at 20 units a
// second; the view does not turn.
TEST_F(GameViewTest, TheFreeFlightCameraFliesWithTheMoveStick) {
  CCharacter* hero = makeHero(kZeroVector);
  hero->m_nCameraType = 2;
  follow(hero);
  // The first player's move stick: logical controls 12 and 13 on two axes of a controller.
  SControlInstance& controls = gGame.m_aoControlInstance[0];
  const SControlInstance saved = controls;
  SControlMapping mappings[14] = {};
  mappings[12].m_nType = mappings[13].m_nType = kMappingAxis;
  mappings[12].m_nPhysical = 0;
  mappings[13].m_nPhysical = 1;
  mappings[12].m_nInvert = mappings[13].m_nInvert = -1;
  controls.m_nMappings = 14;
  controls.m_poMappings = mappings;
  controls.m_nController = 0;
  const float savedAxes[2] = {gController[0].m_fAxes[0], gController[0].m_fAxes[1]};
  gController[0].m_fAxes[0] = 0.5f;
  gController[0].m_fAxes[1] = -1.0f;  // pushed forward
  m_poView->m_vPosition = CVector(0, 5, 0);
  m_poView->m_oAngles = CEulerAngles(0.0f, 0.5f * 3.14159265f, 0.0f);  // looking along +x
  m_poView->process(0.5f);
  EXPECT_EQ(m_poView->m_eViewMode, eViewMode_FreeFlying);
  expectNear(m_poView->m_vPosition, CVector(10, 5, -5), 1e-3f);
  EXPECT_NEAR(m_poView->m_oAngles.heading, 0.5f * 3.14159265f, 1e-6f);
  gController[0].m_fAxes[0] = savedAxes[0];
  gController[0].m_fAxes[1] = savedAxes[1];
  controls = saved;
}

// ---- Cinematic modes -----------------------------------------------------------------------

TEST_F(GameViewTest, PathModeFliesThePathAndHoldsItsEnd) {
  CCharacter* hero = makeHero(CVector(100, 0, 0));
  CCameraPathActor* path = makeCameraPath(0);
  follow(hero);
  m_poView->setCinematCamPathActor(path, 0.0f, 0.0f, 0.0f, false);
  m_poView->process(1.0f);
  expectNear(m_poView->m_vPosition, CVector(10, 10, 0));
  m_poView->process(10.0f);
  {
    SCOPED_TRACE("a non-looping path holds its end");
    expectNear(m_poView->m_vPosition, CVector(40, 10, 0));
  }
  m_poView->setCinematCamNone(0.0f, 0.0f);
  m_poView->process(0.1f);
  EXPECT_EQ(m_poView->m_nCinematicMode, 0);
  EXPECT_EQ(path->nGetActs(eActMoved), 2) << "the frames it placed the camera, none once let go";
  {
    SCOPED_TRACE("back to following the target");
    expectNear(m_poView->m_vFocusPosition, CVector(100, 5.5f, 0));
  }
  // A looping path starts over.
  CCameraPathActor* loop = makeCameraPath(1);
  m_poView->setCinematCamPathActor(loop, 0.0f, 3.0f, 0.0f, false);
  m_poView->process(2.0f);
  expectNear(m_poView->m_vPosition, CVector(10, 10, 0));
}

TEST_F(GameViewTest, FixedModeLooksAtTheLastTarget) {
  CCharacter* hero = makeHero(CVector(0, 0, 30));
  CCameraPathActor* path = makeCameraPath(0);
  follow(hero);
  // A standard frame makes the hero the last target, which the fixed camera looks at.
  m_poView->process(0.1f);
  m_poView->setCinematCamFixed(path, nullptr, 0.0f);
  m_poView->process(0.0f);
  const CVector toHero = hero->getBoundsCenter() - m_poView->m_vPosition;
  expectNear(orient2Delta(m_poView->m_oAngles) * toHero.length(), toHero, 1e-2f);
  EXPECT_EQ(path->nGetActs(eActMoved), 1) << "a still camera is still placed by its path";
}

TEST_F(GameViewTest, OrbitCirclesAndEndsAfterItsTime) {
  CCharacter* hero = makeHero(CVector(0, 0, 0));
  follow(hero);
  m_poView->setCinematCamOrbit(nullptr, 10.0f, 0.25f, 1.0f, 0.0f, 0.0f, -1.0f);
  EXPECT_EQ(m_poView->m_nCinematicMode, 0) << "no target: nothing but the focus request";
  m_poView->setCinematCamOrbit(hero, 10.0f, 0.25f, 0.0f, 2.0f, 0.0f, 2.0f);
  m_poView->process(1.0f);
  {
    SCOPED_TRACE("a quarter turn in a second");
    expectNear(m_poView->m_vPosition, CVector(10, 2, 0), 1e-2f);
  }
  m_poView->process(1.5f);
  EXPECT_EQ(m_poView->m_nCinematicMode, 0) << "the orbit's time is up";
}

TEST_F(GameViewTest, CinematicEventFliesThePathForItsDuration) {
  CCharacter* hero = makeHero(CVector(100, 0, 0));
  CCameraPathActor* path = makeCameraPath(0);
  follow(hero);
  for (bool keeps : {false, true}) {
    SCOPED_TRACE(keeps);
    CCinematEventCameraPath event;
    event.actor = CEntityHandle<CActor>(path);
    event.duration = 2.0f;
    event.m_localTime = 0.0f;
    event.cinematKeepsCamera = keeps;
    ASSERT_TRUE(event.setup(nullptr, 0));
    EXPECT_EQ(event.m_poPath, path) << "the path is found by its class";
    EXPECT_EQ(event.execute(), CCinematEventBase::eRunning);
    EXPECT_EQ(m_poView->m_nCinematicMode, eCinematicMode_Path);
    EXPECT_EQ(event.process(1.0f), CCinematEventBase::eRunning);
    event.m_localTime = 1.0f;
    EXPECT_EQ(event.process(1.0f), CCinematEventBase::eDone);
    EXPECT_EQ(m_poView->m_nCinematicMode, keeps ? eCinematicMode_Path : eCinematicMode_None);
    // A skip of a started event takes the camera off whatever the event keeps.
    event.onSkip();
    EXPECT_EQ(m_poView->m_nCinematicMode, eCinematicMode_None);
  }
}

// ---- Shakes ----------------------------------------------------------------------------------

// A heavy hit's impact pushes the camera and blurs the picture through the post effects:
// rising over the hit, falling over the recovery, gone after it.
TEST_F(GameViewTest, AnImpactsBlurReachesThePostEffects) {
  CCharacter* hero = makeHero(kZeroVector);
  follow(hero);
  m_poView->process(0.1f);
  m_poView->impactCamera(CVector(0, 0, -1), 0.2f, 0.3f);
  m_poView->process(0.1f);
  EXPECT_NEAR(CPostProcessFx::blurAmount, 0.5f * sGVarImpactBlurAmount, 1e-4f) << "half way through the hit";
  m_poView->process(0.2f);
  EXPECT_NEAR(CPostProcessFx::blurAmount, (1.0f - 0.3f / 0.5f) * sGVarImpactBlurAmount, 1e-4f) << "recovering";
  m_poView->process(0.3f);
  EXPECT_EQ(CPostProcessFx::blurAmount, 0.0f);
}

TEST_F(GameViewTest, ShakerRampsAndSlowMotionClearsIt) {
  struct SCase {
    float rampUp, rampDown, at, scale;
  } cases[] = {{0, 0, 0.1f, 1.0f}, {1.0f, 0, 0.5f, 0.5f}, {0, 1.0f, 1.5f, 0.5f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.at);
    CGameView::CShaker shaker;
    shaker.m_fStrength = 2.0f;
    shaker.m_fDuration = shaker.m_fTimeLeft = 2.0f;
    shaker.m_fRampUp = c.rampUp;
    shaker.m_fRampDown = c.rampDown;
    shaker.process(c.at, 1.0f);
    const float left = 2.0f - c.at;
    EXPECT_NEAR(shaker.m_vOffset.x, 2.0f * c.scale * std::sin(2.0f * 3.14159265f * left * 30.0f), 1e-3f);
  }
  CGameView::CShaker slow;
  slow.m_fStrength = 1.0f;
  slow.m_fDuration = slow.m_fTimeLeft = 2.0f;
  slow.process(0.1f, 0.5f);
  EXPECT_EQ(slow.m_fTimeLeft, 0.0f);
  EXPECT_EQ(slow.m_fSpeed, 1.0f);
}

TEST_F(GameViewTest, ScreenAndWorldMeetThroughTheVisibilityCamera) {
  CGameView& v = *m_poView;
  v.m_afWindow[0] = 0.0f;
  v.m_afWindow[1] = 0.0f;
  v.m_afWindow[2] = 640.0f;
  v.m_afWindow[3] = 480.0f;
  v.m_vPosition = CVector(1, 2, 3);
  v.m_oAngles = kZeroEulerAngles;
  v.m_bVisCameraDirty = true;
  const CVector centre = v.vecWorldToScreen(CVector(1, 2, 13));
  EXPECT_NEAR(centre.x, 320.0f, 0.5f);
  EXPECT_NEAR(centre.y, 240.0f, 0.5f);
  EXPECT_FALSE(v.m_bVisCameraDirty);
  const CVector back = v.vecScreenToWorld(320.0f, 240.0f, 10.0f);
  expectNear(back, CVector(1, 2, 13), 1e-2f);
}

// ---- Script methods --------------------------------------------------------------------------

TEST_F(GameViewTest, ScriptSettersKeepTheirRanges) {
  struct SFov {
    float angle;
    bool taken;
  } fovs[] = {{20.0f, true}, {120.0f, true}, {19.99f, false}, {120.01f, false}};
  for (const SFov& f : fovs) {
    SCOPED_TRACE(f.angle);
    sGVarStandard_FovAngle = 60.0f;
    uint32_t block[2] = {word(m_poView.get()), 0};
    std::memcpy(&block[1], &f.angle, 4);
    CGameView_ostrel_setFovAngle_proxy(block);
    EXPECT_EQ(sGVarStandard_FovAngle, f.taken ? f.angle : 60.0f);
  }
  for (int index : {0, 4, 2}) {
    uint32_t block[2] = {word(m_poView.get()), static_cast<uint32_t>(index)};
    CGameView_ostrel_setCombatCameraIndex_proxy(block);
  }
  EXPECT_EQ(m_poView->m_nCombatIndex, 2);
  // Ramps longer than the shake: full strength from the start, speed 1.
  const float shake[5] = {3.0f, 1.0f, 0.75f, 0.5f, 4.0f};
  uint32_t block[6] = {word(m_poView.get())};
  std::memcpy(&block[1], shake, sizeof shake);
  CGameView_ostrel_shakeCamera_proxy(block);
  EXPECT_EQ(m_poView->m_oScriptShaker.m_fRampUp, 0.0f);
  EXPECT_EQ(m_poView->m_oScriptShaker.m_fRampDown, 0.0f);
  EXPECT_EQ(m_poView->m_oScriptShaker.m_fSpeed, 1.0f);
  EXPECT_EQ(m_poView->m_oScriptShaker.m_fTimeLeft, 1.0f);
}

TEST_F(GameViewTest, ScriptCallOnNoCameraFailsTheThread) {
  uint32_t block[2] = {0, 0};
  CGameView_resetCamera_proxy(block);
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
  EXPECT_STREQ(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage),
               "CGameView::resetCamera - called on NULL object");
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  uint32_t transition[2] = {0, word(m_poView.get())};
  CGameView_bIsTransitioning_proxy(transition);
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, 0);
  EXPECT_EQ(transition[0], 0u);
}

}  // namespace
