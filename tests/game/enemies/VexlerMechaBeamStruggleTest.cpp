// The robot's side of the beam struggle: its parameters are brought into their ranges, a
// start turns a harmless laser on the hero's shield with a second beam back to the part and
// hands the hero the struggle, a new start begins over, the running struggle keeps its
// beams and tug effect in place, and the end calls the part's event with the outcome.
#include "tests/game/enemies/VexlerMechaBeamStruggleFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class VexlerMechaBeamStruggleTest : public CVexlerMechaBeamStruggleFixture {
 protected:
  void begin(float fStartSpeed, float fStartPercentA, float fSpeedMinA, float fSpeedMaxA, float fSpeedIncrementA,
             float fAccelerationA, float fStartPercentB, float fSpeedMinB, float fSpeedMaxB, float fSpeedIncrementB,
             float fAccelerationB, float fDurationB, CActor* poWaypoint = nullptr) {
    m_poBoss->vMiniGameBegin(fStartSpeed, fStartPercentA, fSpeedMinA, fSpeedMaxA, fSpeedIncrementA, fAccelerationA,
                             fStartPercentB, fSpeedMinB, fSpeedMaxB, fSpeedIncrementB, fAccelerationB, fDurationB,
                             poWaypoint);
  }
  static void expectSet(const CVexlerMecha::SMiniGameSet& set, const CVexlerMecha::SMiniGameSet& want) {
    EXPECT_FLOAT_EQ(set.fStartPercent, want.fStartPercent);
    EXPECT_FLOAT_EQ(set.fSpeedMin, want.fSpeedMin);
    EXPECT_FLOAT_EQ(set.fSpeedMax, want.fSpeedMax);
    EXPECT_FLOAT_EQ(set.fSpeedIncrement, want.fSpeedIncrement);
    EXPECT_FLOAT_EQ(set.fAcceleration, want.fAcceleration);
    EXPECT_FLOAT_EQ(set.fDuration, want.fDuration);
  }
  // The robot's beams alive in the level.
  int liveBeams() const {
    int n = 0;
    for (CActor* a = m_poGame->m_pFirstActor; a != nullptr; a = a->getNextActor())
      if (CBeamVexlerMecha* beam = dynamic_cast<CBeamVexlerMecha*>(a)) n += beam->bIsDead() ? 0 : 1;
    return n;
  }
  static void expectAt(const CVector& v, const CVector& want) {
    EXPECT_NEAR(v.x, want.x, 1e-4f);
    EXPECT_NEAR(v.y, want.y, 1e-4f);
    EXPECT_NEAR(v.z, want.z, 1e-4f);
  }
};

TEST_F(VexlerMechaBeamStruggleTest, TheParametersAreBroughtIntoTheirRanges) {
  expectSet(m_poBoss->oGetMiniGameNormal(), {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  expectSet(m_poBoss->oGetMiniGameSurge(), {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  const struct {
    const char* szCase;
    float afArgs[12];
    float fStartSpeed;
    CVexlerMecha::SMiniGameSet oNormal;
    CVexlerMecha::SMiniGameSet oSurge;
  } cases[] = {
      {"in range",
       {0.1f, 0.4f, -0.2f, 0.3f, 0.05f, 0.1f, 0.8f, -0.5f, 0.2f, 0.02f, 0.3f, 2.0f},
       0.1f,
       {0.4f, -0.2f, 0.3f, 0.05f, 0.1f, 0.0f},
       {0.8f, -0.5f, 0.2f, 0.02f, 0.3f, 2.0f}},
      // A positive lower bound still gives 0, a negative upper bound 0, a negative push 0;
      // the decay and the duration lose their sign; the start speed keeps to the raw bounds.
      {"out of range",
       {5.0f, 1.5f, 0.2f, 0.4f, -0.05f, -0.1f, -0.3f, 0.1f, -0.2f, -1.0f, -0.3f, -2.0f},
       0.4f,
       {1.0f, 0.0f, 0.4f, 0.0f, 0.1f, 0.0f},
       {0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 2.0f}},
      {"start speed below the raw lower bound",
       {-1.0f, 0.5f, 0.2f, 0.4f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
       0.2f,
       {0.5f, 0.0f, 0.4f, 0.0f, 0.0f, 0.0f},
       {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    const float* a = c.afArgs;
    begin(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
    EXPECT_FLOAT_EQ(m_poBoss->fGetMiniGameStartSpeed(), c.fStartSpeed);
    expectSet(m_poBoss->oGetMiniGameNormal(), c.oNormal);
    expectSet(m_poBoss->oGetMiniGameSurge(), c.oSurge);
  }
}

TEST_F(VexlerMechaBeamStruggleTest, TheWaypointIsForgottenOnceItIsGone) {
  CVexlerMecha* waypoint = new CVexlerMecha;
  m_poGame->addActorToList(waypoint);
  begin(0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, waypoint);
  EXPECT_EQ(m_poBoss->poGetKnockbackWaypoint(), waypoint);
  deleteActor(waypoint);
  EXPECT_EQ(m_poBoss->poGetKnockbackWaypoint(), nullptr);
}

TEST_F(VexlerMechaBeamStruggleTest, AStartTurnsAHarmlessLaserOnTheShieldAndHandsTheHeroTheStruggle) {
  m_poBoss->vSetLeftArmVulnerable(true);
  m_poBoss->vSetRightArmVulnerable(true);
  m_poBoss->vSetHeadVulnerable(true);
  begin(0.3f, 0.9f, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0);
  m_poBoss->vMiniGameSetup(CVexlerMecha::c_eMiniGame_RightArm);

  EXPECT_EQ(m_poBoss->eGetMiniGame(), CVexlerMecha::c_eMiniGame_RightArm);
  EXPECT_FALSE(m_poBoss->m_bLeftArmVulnerable || m_poBoss->m_bRightArmVulnerable || m_poBoss->m_bHeadVulnerable)
      << "no part can be hit while it runs";
  EXPECT_FLOAT_EQ(m_poBoss->fGetMiniGameStartSpeed(), 0.0f) << "the earlier parameters were reset";
  EXPECT_EQ(m_poBoss->m_nLaserMode, 1);
  EXPECT_EQ(m_poBoss->m_hLaserChaseTarget.ptr(), m_poShield);
  expectAt(m_poBoss->m_vecLaserAimPoint, m_poShield->getWorldPosition());

  CBeamVexlerMecha* laser = m_poBoss->poGetLaserBeam();
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->m_fDamage, 0.0f) << "the laser hurts nobody";
  EXPECT_EQ(laser->m_nReflectionsLeft, 0);
  EXPECT_EQ(laser->m_vfxStart.getName(), nullptr) << "the struggle effect took the laser's own";
  EXPECT_EQ(laser->m_vfxEnd.getName(), nullptr);
  EXPECT_STREQ(m_poBoss->m_vfxMiniGame.getName(), "Weapon\\Muzzle\\Laser\\VexlerLaserMuzzle.lxa");

  CBeamVexlerMecha* beam = m_poBoss->poGetMiniGameBeam();
  ASSERT_NE(beam, nullptr);
  EXPECT_NE(beam, laser);
  EXPECT_TRUE(beam->m_bMiniGame);
  EXPECT_EQ(beam->m_fDamage, 0.0f);
  EXPECT_EQ(beam->m_nReflectionsLeft, 0);
  EXPECT_TRUE(beam->isEnabled());
  EXPECT_EQ(beam->getActorFlags() & CActorBase::kFlagListedForRendering, 0u);
  expectAt(beam->getStart(), shieldPoint());
  // A model without the tag answers the robot's place.
  expectAt(beam->getEnd(), m_poBoss->getWorldPosition());

  EXPECT_EQ(heroState(), S_VEXLERGAME);
  EXPECT_EQ(m_poHero->poGetMiniGameBoss(), m_poBoss);
}

TEST_F(VexlerMechaBeamStruggleTest, WithoutTheCarriedShieldNothingStarts) {
  m_poShield->m_eShieldState = c_eShieldState_Thrown;
  m_poBoss->vSetHeadVulnerable(true);
  m_poBoss->vMiniGameSetup(CVexlerMecha::c_eMiniGame_Head);
  EXPECT_EQ(m_poBoss->eGetMiniGame(), CVexlerMecha::c_eMiniGame_None);
  EXPECT_TRUE(m_poBoss->m_bHeadVulnerable);
  EXPECT_EQ(m_poBoss->poGetLaserBeam(), nullptr);
  EXPECT_EQ(m_poBoss->poGetMiniGameBeam(), nullptr);
  EXPECT_EQ(heroState(), S_IDLE);
  m_poShield->m_eShieldState = c_eShieldState_Carried;
}

TEST_F(VexlerMechaBeamStruggleTest, ANewStartBeginsOverWithANewBeamAndTheHeroStartsAgain) {
  m_poBoss->vMiniGameSetup(CVexlerMecha::c_eMiniGame_LeftArm);
  ASSERT_NE(m_poBoss->poGetMiniGameBeam(), nullptr);
  EXPECT_EQ(liveBeams(), 2) << "the laser and the struggle beam";
  begin(0.0f, 0.7f, 0, 1, 0.1f, 0, 1, 0, 0, 0, 0, 0);
  m_poHero->m_fMiniGameProgress = 0.2f;
  m_poBoss->vMiniGameSetup(CVexlerMecha::c_eMiniGame_Head);
  EXPECT_EQ(liveBeams(), 2) << "the old struggle beam made way for the new one";
  ASSERT_NE(m_poBoss->poGetMiniGameBeam(), nullptr);
  EXPECT_FALSE(m_poBoss->poGetMiniGameBeam()->bIsDead());
  EXPECT_EQ(m_poBoss->eGetMiniGame(), CVexlerMecha::c_eMiniGame_Head);
  EXPECT_FLOAT_EQ(m_poBoss->oGetMiniGameNormal().fStartPercent, 0.5f) << "the parameters were reset";
  EXPECT_EQ(heroState(), S_VEXLERGAME);
  EXPECT_FLOAT_EQ(m_poHero->fGetMiniGameProgress(), 0.5f) << "the hero's state was set up again";
}

TEST_F(VexlerMechaBeamStruggleTest, TheRunningStruggleKeepsItsBeamsOnTheShieldAndTheTugEffectAtItsStart) {
  m_poBoss->vMiniGameSetup(CVexlerMecha::c_eMiniGame_Head);
  CBeamVexlerMecha* laser = m_poBoss->poGetLaserBeam();
  CBeamVexlerMecha* beam = m_poBoss->poGetMiniGameBeam();
  ASSERT_TRUE(laser && beam);
  laser->m_fLife = 1.0f;
  beam->m_fLife = 1.0f;
  // The hero steps aside and turns: the beam follows his shield.
  const CVector aside(3.0f, 0.0f, 0.0f);
  const CEulerAngles right(0.0f, kPi / 2.0f, 0.0f);
  m_poHero->setPosEulerAngles(&aside, &right);
  m_poShield->setPosEulerAngles(&aside, &right);
  CVexlerMecha::sGVar_fMiniGame_ShieldOffset = 2.0f;
  m_poBoss->vMiniGameProcessBeams();
  expectAt(beam->getStart(), CVector(5.0f, 0.0f, 0.0f));
  expectAt(beam->getEnd(), m_poBoss->getWorldPosition());
  EXPECT_FLOAT_EQ(laser->m_fLife, 9999.0f);
  EXPECT_FLOAT_EQ(beam->m_fLife, 9999.0f);
  EXPECT_NE(m_poBoss->m_vfxMiniGame.getHandle(), 0) << "the tug effect runs";
  // The beam's own frame asks for its points again: without a kind it keeps its end.
  m_poBoss->m_eMiniGame = CVexlerMecha::c_eMiniGame_None;
  beam->SetStartEndPoints(CVector(0, 0, 0), CVector(0, 0, 20.0f));
  m_poBoss->vSetMiniGameBeamStartEndPoints(false);
  expectAt(beam->getStart(), CVector(5.0f, 0.0f, 0.0f));
  expectAt(beam->getEnd(), CVector(0, 0, 20.0f));
}

TEST_F(VexlerMechaBeamStruggleTest, TheEndCallsThePartsEventWithTheOutcomeAndPutsTheLaserBack) {
  const struct {
    CVexlerMecha::EMiniGame eKind;
    bool bSuccess;
    CEventCommand CVexlerMecha::*pEvent;
  } cases[] = {
      {CVexlerMecha::c_eMiniGame_LeftArm, true, &CVexlerMecha::m_oEventCommand_MiniGameEndLeft},
      {CVexlerMecha::c_eMiniGame_RightArm, true, &CVexlerMecha::m_oEventCommand_MiniGameEndRight},
      {CVexlerMecha::c_eMiniGame_RightArm, false, &CVexlerMecha::m_oEventCommand_MiniGameEndRight},
      {CVexlerMecha::c_eMiniGame_Head, false, &CVexlerMecha::m_oEventCommand_MiniGameEndHead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.eKind) + (c.bSuccess ? " won" : " lost"));
    // Only the part's own event is bound: another part's would not be called.
    bindEndEvents();
    for (CEventCommand* event : {&m_poBoss->m_oEventCommand_MiniGameEndLeft,
                                 &m_poBoss->m_oEventCommand_MiniGameEndRight, &m_poBoss->m_oEventCommand_MiniGameEndHead})
      if (event != &(m_poBoss->*c.pEvent)) event->setData("");
    m_poBoss->vMiniGameSetup(c.eKind);
    CBeamVexlerMecha* laser = m_poBoss->poGetLaserBeam();
    CBeamVexlerMecha* beam = m_poBoss->poGetMiniGameBeam();
    ASSERT_TRUE(laser && beam);
    m_poBoss->vSetLeftArmVulnerable(true);
    miniGameEnds().clear();
    m_poBoss->vMiniGameDone(c.bSuccess);
    ASSERT_EQ(miniGameEnds().size(), 1u);
    EXPECT_EQ(miniGameEnds()[0], c.bSuccess);
    EXPECT_EQ(m_poBoss->eGetMiniGame(), CVexlerMecha::c_eMiniGame_None);
    EXPECT_EQ(m_poBoss->m_nLaserMode, 0) << "the laser follows the animation again";
    EXPECT_EQ(m_poBoss->m_hLaserChaseTarget.ptr(), nullptr);
    EXPECT_TRUE(laser->bIsDead() && beam->bIsDead());
    EXPECT_EQ(m_poBoss->poGetLaserBeam(), nullptr);
    EXPECT_EQ(m_poBoss->poGetMiniGameBeam(), nullptr);
    EXPECT_FALSE(m_poBoss->m_vfxMiniGame.bIsActive());
    EXPECT_FALSE(m_poBoss->m_bLeftArmVulnerable);
  }
}

TEST_F(VexlerMechaBeamStruggleTest, AnEndWithoutAKindReportsItAndCallsNothing) {
  bindEndEvents();
  std::string printed = warnings([&] { m_poBoss->vMiniGameDone(true); });
  EXPECT_NE(printed.find("CVexlerMecha::vMiniGameDone: m_eMiniGame invalid"), std::string::npos) << printed;
  EXPECT_TRUE(miniGameEnds().empty());
  m_poBoss->m_eMiniGame = static_cast<CVexlerMecha::EMiniGame>(7);
  printed = warnings([&] { m_poBoss->vMiniGameDone(false); });
  EXPECT_NE(printed.find("m_eMiniGame invalid"), std::string::npos);
  EXPECT_TRUE(miniGameEnds().empty());
  EXPECT_EQ(m_poBoss->eGetMiniGame(), CVexlerMecha::c_eMiniGame_None);
}

}  // namespace
