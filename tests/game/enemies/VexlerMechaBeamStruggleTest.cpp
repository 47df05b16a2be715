// The robot's side of the beam struggle: its parameters are brought into their ranges, a
// start turns a harmless laser on the hero's shield with a second beam back to the part and
// hands the hero the struggle, a new start begins over, the running struggle keeps its
// beams and tug effect in place, and the end calls the part's event with the outcome.
#include "tests/game/enemies/VexlerMechaBeamStruggleFixture.h"
#include "effects/LumivexEffect.h"
#include "tests/script/OstrelTestMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Plays the robot's side of the struggle: vMiniGameBegin stores the parameters, vMiniGameSetup
// starts a struggle for one part and vMiniGameDone ends it. The tests compare the robot's state,
// its two beams and the hero's state after these calls. A start resets the parameters, so values
// meant for a running struggle have to be given after vMiniGameSetup. Outcomes arrive through the
// script function bound by bindEndEvents and collect in the static list miniGameEnds(). The
// helpers pass parameters on, count living beams and call the exported script methods with raw
// argument words.
class VexlerMechaBeamStruggleTest : public CVexlerMechaBeamStruggleFixture {
 protected:
  // The twelve numbers are the start speed, five values for set A, the same five for set B and a
  // duration for B alone. A is read back through oGetMiniGameNormal and B through
  // oGetMiniGameSurge.
  void begin(float fStartSpeed, float fStartPercentA, float fSpeedMinA, float fSpeedMaxA, float fSpeedIncrementA,
             float fAccelerationA, float fStartPercentB, float fSpeedMinB, float fSpeedMaxB, float fSpeedIncrementB,
             float fAccelerationB, float fDurationB, CActor* poWaypoint = nullptr) {
    m_poBoss->vMiniGameBegin(fStartSpeed, fStartPercentA, fSpeedMinA, fSpeedMaxA, fSpeedIncrementA, fAccelerationA,
                             fStartPercentB, fSpeedMinB, fSpeedMaxB, fSpeedIncrementB, fAccelerationB, fDurationB,
                             poWaypoint);
  }
  // The braced sets in the tests end with the duration; it is 0 in every normal set, because begin
  // takes none for A.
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
    // Walks the level's actor list. A beam already marked dead does not count, even while it is
    // still listed.
    int n = 0;
    for (CActor* a = m_poGame->m_pFirstActor; a != nullptr; a = a->getNextActor())
      if (CBeamBase* beam = dynamic_cast<CBeamVexlerMecha*>(a)) n += beam->bIsDead() ? 0 : 1;
    return n;
  }
  // Calls the exported method on the robot (or on none) with the argument words; the
  // script exception's message, empty for none.
  static std::string callMethod(const char* key, CVexlerMecha* mecha, std::vector<uint32_t> words = {}) {
    // The object comes first as a 32-bit address, with 0 standing for a call on null; the script
    // arguments follow it.
    words.insert(words.begin(), mecha ? pointerToAddress32(mecha) : 0u);
    // The longest call, vMiniGameBegin, takes 14 words: the object, twelve floats and the
    // waypoint. Shorter lists are filled up with zeros.
    words.resize(16, 0);
    // Code and message are static and keep the last exception, so without this a clean call could
    // report the failure of the one before.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    callExportedNative(key, words);
    return OstrelVirtualMachine::nativeFunctionExceptionCode != 0
               ? std::string(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage))
               : std::string();
  }
  // Copies the bit pattern, as the script passes floats in words; a cast would convert the value
  // and turn 0.1 into 0.
  static uint32_t floatBits(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  static void expectAt(const CVector& v, const CVector& want) {
    EXPECT_NEAR(v.x, want.x, 1e-4f);
    EXPECT_NEAR(v.y, want.y, 1e-4f);
    EXPECT_NEAR(v.z, want.z, 1e-4f);
  }
};

TEST_F(VexlerMechaBeamStruggleTest, TheParametersAreBroughtIntoTheirRanges) {
  // Before the first begin both sets start in the middle, at 0.5, with everything else 0.
  expectSet(m_poBoss->oGetMiniGameNormal(), {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  expectSet(m_poBoss->oGetMiniGameSurge(), {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  // The start percents are held between 0 and 1: 1.5 becomes 1 and -0.3 becomes 0. In the last
  // case the start speed -1 rises to 0.2, the minimum as passed in, although the minimum that is
  // stored is 0.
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
  // One robot takes all the cases in turn, so a value that begin failed to overwrite would show up
  // in the next case.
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
  // Another robot serves as the waypoint simply because it is an actor the test can make and
  // delete.
  CVexlerMecha* waypoint = new CVexlerMecha;
  m_poGame->addActorToList(waypoint);
  begin(0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, waypoint);
  EXPECT_EQ(m_poBoss->poGetKnockbackWaypoint(), waypoint);
  deleteActor(waypoint);
  // The null shows that the waypoint is not kept as a bare pointer, which would still give the old
  // address.
  EXPECT_EQ(m_poBoss->poGetKnockbackWaypoint(), nullptr);
}

TEST_F(VexlerMechaBeamStruggleTest, AStartTurnsAHarmlessLaserOnTheShieldAndHandsTheHeroTheStruggle) {
  // All three flags are raised first, so that the start has something to clear.
  m_poBoss->m_bVulnerableLeftArm = true;
  m_poBoss->m_bVulnerableRightArm = true;
  m_poBoss->m_bVulnerableHead = true;
  // These values differ from the defaults on purpose: the start speed 0.3 has to be back at 0
  // after the setup.
  begin(0.3f, 0.9f, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0);
  m_poBoss->vMiniGameSetup(CVexlerMecha::eMiniGame_RightArm);

  EXPECT_EQ(m_poBoss->m_eMiniGame, CVexlerMecha::eMiniGame_RightArm);
  EXPECT_FALSE(m_poBoss->m_bVulnerableLeftArm || m_poBoss->m_bVulnerableRightArm || m_poBoss->m_bVulnerableHead)
      << "no part can be hit while it runs";
  EXPECT_FLOAT_EQ(m_poBoss->fGetMiniGameStartSpeed(), 0.0f) << "the earlier parameters were reset";
  EXPECT_EQ(m_poBoss->m_eLaserMode, CVexlerMecha::eLaser_On);
  EXPECT_EQ(m_poBoss->m_hActor_LaserChase.ptr(), m_poShield);
  expectAt(m_poBoss->m_vecLaserAim, m_poShield->getWorldPosition());

  CBeamBase* laser = m_poBoss->poGetLaserBeam();
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->m_fDamage, 0.0f) << "the laser hurts nobody";
  EXPECT_EQ(laser->m_nReflectionsLeft, 0);
  // The effect names at both ends of the laser are gone, and the muzzle effect is now found in the
  // robot's own m_oVFX_MiniGame.
  EXPECT_EQ(laser->m_vfxStart.getName(), nullptr) << "the struggle effect took the laser's own";
  EXPECT_EQ(laser->m_vfxEnd.getName(), nullptr);
  EXPECT_STREQ(m_poBoss->m_oVFX_MiniGame.getName(), "Weapon\\Muzzle\\Laser\\VexlerLaserMuzzle.lxa");

  CBeamBase* beam = m_poBoss->poGetMiniGameBeam();
  ASSERT_NE(beam, nullptr);
  EXPECT_NE(beam, laser);
  EXPECT_TRUE(beam->m_bMiniGame);
  EXPECT_EQ(beam->m_fDamage, 0.0f);
  EXPECT_EQ(beam->m_nReflectionsLeft, 0);
  EXPECT_TRUE(beam->isEnabled());
  // The struggle beam is enabled but does not carry the flag that lists it for rendering.
  EXPECT_EQ(beam->getActorFlags() & CActorBase::kFlagListedForRendering, 0u);
  // The shield stands at the origin, so the beam starts at (0, 0, 0.5).
  expectAt(beam->getStart(), shieldPoint());
  // A model without the tag answers the robot's place.
  expectAt(beam->getEnd(), m_poBoss->getWorldPosition());

  // The start reaches over to the hero as well: his state machine changes and he knows which robot
  // he is struggling with.
  EXPECT_EQ(heroState(), S_VEXLERGAME);
  EXPECT_EQ(m_poHero->poGetMiniGameBoss(), m_poBoss);
  EXPECT_EQ(m_poBoss->nGetActs(eActAttacked), 1) << "its beam turned on the shield";
}

TEST_F(VexlerMechaBeamStruggleTest, WithoutTheCarriedShieldNothingStarts) {
  // A thrown shield gives the beams nothing to meet. The start must then give up before it changes
  // anything, which is why the head's flag is raised here and expected to stay.
  m_poShield->m_eShieldState = c_eShieldState_Thrown;
  m_poBoss->m_bVulnerableHead = true;
  m_poBoss->vMiniGameSetup(CVexlerMecha::eMiniGame_Head);
  EXPECT_EQ(m_poBoss->m_eMiniGame, CVexlerMecha::eMiniGame_None);
  EXPECT_TRUE(m_poBoss->m_bVulnerableHead);
  EXPECT_EQ(m_poBoss->poGetLaserBeam(), nullptr);
  EXPECT_EQ(m_poBoss->poGetMiniGameBeam(), nullptr);
  EXPECT_EQ(heroState(), S_IDLE);
  EXPECT_FALSE(m_poBoss->bHasActed());
  // The shield goes back to its carried state before the fixture takes the stage down.
  m_poShield->m_eShieldState = c_eShieldState_Carried;
}

TEST_F(VexlerMechaBeamStruggleTest, ANewStartBeginsOverWithANewBeamAndTheHeroStartsAgain) {
  m_poBoss->vMiniGameSetup(CVexlerMecha::eMiniGame_LeftArm);
  ASSERT_NE(m_poBoss->poGetMiniGameBeam(), nullptr);
  EXPECT_EQ(liveBeams(), 2) << "the laser and the struggle beam";
  // Given after the first start, since a start resets the parameters. Both 0.7 here and the
  // progress 0.2 below differ from the default 0.5, so the second start has to replace them.
  begin(0.0f, 0.7f, 0, 1, 0.1f, 0, 1, 0, 0, 0, 0, 0);
  m_poHero->m_fMiniGameProgress = 0.2f;
  m_poBoss->vMiniGameSetup(CVexlerMecha::eMiniGame_Head);
  // Still two: a second start that left the old laser or the old struggle beam alive would give
  // three or more.
  EXPECT_EQ(liveBeams(), 2) << "the old struggle beam made way for the new one";
  ASSERT_NE(m_poBoss->poGetMiniGameBeam(), nullptr);
  EXPECT_FALSE(m_poBoss->poGetMiniGameBeam()->bIsDead());
  EXPECT_EQ(m_poBoss->m_eMiniGame, CVexlerMecha::eMiniGame_Head);
  EXPECT_FLOAT_EQ(m_poBoss->oGetMiniGameNormal().fStartPercent, 0.5f) << "the parameters were reset";
  EXPECT_EQ(heroState(), S_VEXLERGAME);
  // The progress begins at the normal set's start percent, which the reset has just put back to
  // 0.5.
  EXPECT_FLOAT_EQ(m_poHero->fGetMiniGameProgress(), 0.5f) << "the hero's state was set up again";
}

TEST_F(VexlerMechaBeamStruggleTest, TheStruggleBeamRunsFromTheShieldPointToThePart) {
  m_poBoss->vMiniGameSetup(CVexlerMecha::eMiniGame_Head);
  CBeamBase* beam = m_poBoss->poGetMiniGameBeam();
  ASSERT_NE(beam, nullptr);
  // The hero steps aside and turns: the beam's own frame asks for its points again and it
  // follows his shield.
  const CVector aside(3.0f, 0.0f, 0.0f);
  // A quarter turn makes the hero's forward direction +x. With the offset of 2 set below, the beam
  // has to start at x = 3 + 2 = 5.
  const CEulerAngles right(0.0f, kPi / 2.0f, 0.0f);
  m_poHero->setPosEulerAngles(&aside, &right);
  m_poShield->setPosEulerAngles(&aside, &right);
  CVexlerMecha::sGVar_oTweaks.fMiniGame_ShieldOffset = 2.0f;
  // Called directly here; the next test reaches the same update through the beam's own process().
  m_poBoss->vSetMiniGameBeamStartEndPoints(false);
  expectAt(beam->getStart(), CVector(5.0f, 0.0f, 0.0f));
  expectAt(beam->getEnd(), m_poBoss->getWorldPosition());
  // Without the shield it stays where it is.
  m_poHero->m_hShield = CEntityHandle<CShield>();
  // The hero moves back to the origin, so a beam that followed him without his shield would leave
  // x = 5.
  m_poHero->setPosEulerAngles(&kOrigin, &kLevel);
  m_poBoss->vSetMiniGameBeamStartEndPoints(false);
  expectAt(beam->getStart(), CVector(5.0f, 0.0f, 0.0f));
  // The handle is put back so that the teardown finds the hero with his shield again.
  m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield);
}

TEST_F(VexlerMechaBeamStruggleTest, TheStruggleBeamsFrameFollowsTheShieldAndPutsTheTugWhereTheHeroPushed) {
  m_poBoss->vMiniGameSetup(CVexlerMecha::eMiniGame_Head);
  CBeamBase* beam = m_poBoss->poGetMiniGameBeam();
  ASSERT_NE(beam, nullptr);
  const CVector aside(0.0f, 0.0f, 8.0f);
  m_poHero->setPosEulerAngles(&aside, &kLevel);
  m_poShield->setPosEulerAngles(&aside, &kLevel);
  // Written straight into the hero; the beam reads it in its frame to place the tug effect.
  m_poHero->m_fMiniGameProgress = 0.25f;
  // Only the beam is stepped, not the robot, so whatever moves below was moved by the beam's own
  // frame.
  beam->process(kFrame);
  // From half a foot ahead of the shield (8.5) to the robot (40): a quarter of the way.
  expectAt(beam->getStart(), CVector(0.0f, 0.0f, 8.5f));
  ASSERT_TRUE(beam->m_vfxStart.bIsActive());
  EXPECT_STREQ(beam->m_vfxStart.getName(), CBeamVexlerMecha::c_szVexlerMiniGameVFX);
  // The beam holds only a handle; the place where the effect really stands is in the instance
  // behind it.
  const CEffectInstance* tug = gLumivex.getEffectInstanceFromHandle(beam->m_vfxStart.getHandle());
  ASSERT_NE(tug, nullptr);
  // The way is 40 - 8.5 = 31.5 feet long and a quarter of it is 7.875, so the tug stands at z =
  // 16.375.
  expectAt(tug->m_position, CVector(0.0f, 0.0f, 8.5f + 0.25f * 31.5f));
}

TEST_F(VexlerMechaBeamStruggleTest, TheEndCallsThePartsEventWithTheOutcomeAndPutsTheLaserBack) {
  // pEvent is a pointer to member naming the one event that this kind of struggle may call. The
  // right arm appears with both outcomes, so the flag cannot depend on the part alone.
  const struct {
    CVexlerMecha::EMiniGame eKind;
    bool bSuccess;
    CEventCommand CVexlerMecha::*pEvent;
  } cases[] = {
      {CVexlerMecha::eMiniGame_LeftArm, true, &CVexlerMecha::m_oEventCommand_MiniGameEndLeft},
      {CVexlerMecha::eMiniGame_RightArm, true, &CVexlerMecha::m_oEventCommand_MiniGameEndRight},
      {CVexlerMecha::eMiniGame_RightArm, false, &CVexlerMecha::m_oEventCommand_MiniGameEndRight},
      {CVexlerMecha::eMiniGame_Head, false, &CVexlerMecha::m_oEventCommand_MiniGameEndHead},
  };
  // The robot is the same in all turns, so each start also shows that the end before it left
  // nothing in the way. The events are bound anew each time because the loop below changes the two
  // that do not belong to the case.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.eKind) + (c.bSuccess ? " won" : " lost"));
    // Only the part's own event is bound: another part's would not be called.
    bindEndEvents();
    for (CEventCommand* event : {&m_poBoss->m_oEventCommand_MiniGameEndLeft,
                                 &m_poBoss->m_oEventCommand_MiniGameEndRight, &m_poBoss->m_oEventCommand_MiniGameEndHead})
      if (event != &(m_poBoss->*c.pEvent)) event->setData("");
    m_poBoss->vMiniGameSetup(c.eKind);
    // Both beams are fetched now, because the getters answer null once the struggle is over.
    CBeamBase* laser = m_poBoss->poGetLaserBeam();
    CBeamBase* beam = m_poBoss->poGetMiniGameBeam();
    ASSERT_TRUE(laser && beam);
    // Raised after the setup, which clears it, so the false at the end can only come from
    // vMiniGameDone.
    m_poBoss->m_bVulnerableLeftArm = true;
    // The list is static and still holds the outcome of the turn before.
    miniGameEnds().clear();
    m_poBoss->vMiniGameDone(c.bSuccess);
    // Exactly one call: the part's event fires once.
    ASSERT_EQ(miniGameEnds().size(), 1u);
    EXPECT_EQ(miniGameEnds()[0], c.bSuccess);
    EXPECT_EQ(m_poBoss->m_eMiniGame, CVexlerMecha::eMiniGame_None);
    EXPECT_EQ(m_poBoss->m_eLaserMode, CVexlerMecha::eLaser_Animation) << "the laser follows the animation again";
    EXPECT_EQ(m_poBoss->m_hActor_LaserChase.ptr(), nullptr);
    EXPECT_TRUE(laser->bIsDead() && beam->bIsDead());
    EXPECT_EQ(m_poBoss->poGetLaserBeam(), nullptr);
    EXPECT_EQ(m_poBoss->poGetMiniGameBeam(), nullptr);
    EXPECT_FALSE(m_poBoss->m_oVFX_MiniGame.bIsActive());
    EXPECT_FALSE(m_poBoss->m_bVulnerableLeftArm);
  }
}

TEST_F(VexlerMechaBeamStruggleTest, AnEndWithoutAKindReportsItAndCallsNothing) {
  // All three events are bound, so an empty list afterwards shows that none of them was called.
  bindEndEvents();
  const std::string printed = warnings([&] { m_poBoss->vMiniGameDone(true); });
  EXPECT_NE(printed.find("CVexlerMecha::vMiniGameDone: m_eMiniGame invalid"), std::string::npos) << printed;
  EXPECT_TRUE(miniGameEnds().empty());
  EXPECT_EQ(m_poBoss->m_eMiniGame, CVexlerMecha::eMiniGame_None);
}

TEST_F(VexlerMechaBeamStruggleTest, TheScriptMethodsReachTheRobotAndReportANullOne) {
  // The keys have to match the exported signatures to the letter. The row of vMiniGameBegin stays
  // last, because the code after the loop picks it as cases[3].
  const struct {
    const char* szKey;
    const char* szMethod;
    CVexlerMecha::EMiniGame eKind;  // what a call on the robot starts; none for the parameters
  } cases[] = {
      {"void CVexlerMecha::vMiniGameSetupLeftArm{@CVexlerMecha}()", "vMiniGameSetupLeftArm",
       CVexlerMecha::eMiniGame_LeftArm},
      {"void CVexlerMecha::vMiniGameSetupRightArm{@CVexlerMecha}()", "vMiniGameSetupRightArm",
       CVexlerMecha::eMiniGame_RightArm},
      {"void CVexlerMecha::vMiniGameSetupHead{@CVexlerMecha}()", "vMiniGameSetupHead", CVexlerMecha::eMiniGame_Head},
      {"void CVexlerMecha::vMiniGameBegin{@CVexlerMecha}(float,float,float,float,float,float,float,float,float,float,"
       "float,float,@CActor)",
       "vMiniGameBegin", CVexlerMecha::eMiniGame_None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szMethod);
    EXPECT_EQ(callMethod(c.szKey, nullptr), std::string("CVexlerMecha::") + c.szMethod + " - called on NULL object");
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
    // vMiniGameBegin starts no struggle and needs its arguments, so it gets a call of its own
    // after the loop.
    if (c.eKind == CVexlerMecha::eMiniGame_None) continue;
    EXPECT_EQ(callMethod(c.szKey, m_poBoss), "");
    // The robot is still in the struggle of the row before, so each method also has to switch a
    // running one over to its own part.
    EXPECT_EQ(m_poBoss->m_eMiniGame, c.eKind);
  }
  // The parameters in their order, the waypoint last.
  std::vector<uint32_t> words;
  // The same numbers as the "in range" case above: they pass through unchanged, so a value in the
  // wrong place is not hidden by clamping.
  for (float f : {0.1f, 0.4f, -0.2f, 0.3f, 0.05f, 0.1f, 0.8f, -0.5f, 0.2f, 0.02f, 0.3f, 2.0f})
    words.push_back(floatBits(f));
  // The shield is just an actor at hand here; getting it back as the waypoint shows that the last
  // word was read as an address.
  words.push_back(pointerToAddress32(m_poShield));
  EXPECT_EQ(callMethod(cases[3].szKey, m_poBoss, words), "");
  EXPECT_FLOAT_EQ(m_poBoss->fGetMiniGameStartSpeed(), 0.1f);
  expectSet(m_poBoss->oGetMiniGameNormal(), {0.4f, -0.2f, 0.3f, 0.05f, 0.1f, 0.0f});
  expectSet(m_poBoss->oGetMiniGameSurge(), {0.8f, -0.5f, 0.2f, 0.02f, 0.3f, 2.0f});
  EXPECT_EQ(m_poBoss->poGetKnockbackWaypoint(), m_poShield);
}

}  // namespace
