// The allied soldier: its class, page and machine; its table chosen by "Anim Set to use."
// or the generator; arming and the effects an armed soldier needs; the idle's choice on
// the seeded generator; the burst and an order given during it; the run and the slide
// into the named actor's place; the design pose; no damage; the end; its script methods.
#include "game/enemies/AlliedSoldier.h"

#include "core/Address32.h"
#include "core/CString.h"
#include "core/math/Matrix.h"
#include "game/flow/SMTables.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/enemies/AlliedSoldierFixture.h"
#include "tests/world/NavCellMesh.h"
#include "world/NavMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

class AlliedSoldierTest : public CAlliedFixture {
 protected:
  // The next value of the engine's generator after the seed s, and as a fraction.
  static uint32_t next(uint32_t s) { return (s * 1103515245u + 12345u) & 0x7FFFFFFFu; }
  static float unit(uint32_t s) { return static_cast<float>(next(s)) / 2147483648.0f; }
  // Calls the script method of the export key with the argument words.
  static void scriptCall(const char* key, std::vector<uint32_t> words) {
    words.resize(4, 0);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    ASSERT_NE(record, nullptr) << key;
    OstrelVirtualMachine::findNative(record->value, nullptr)(words.data());
  }
  // A soldier whose idle ends on its first frame and whose bursts last the time given.
  CAlliedSoldier* quickSoldier(float fBurst = 0.5f) {
    CAlliedSoldier::sGVar_fIdle_TimeMin = CAlliedSoldier::sGVar_fIdle_TimeVariance = 0.0f;
    CAlliedSoldier::sGVar_fShoot_TimeMin = fBurst;
    CAlliedSoldier::sGVar_fShoot_TimeVariance = 0.0f;
    return soldier();
  }
};

TEST_F(AlliedSoldierTest, TheClassHasTwoPropertiesItsOwnPageAndMachineAndItsDefaultInfo) {
  CEntityClassType& type = CAlliedSoldier::registryEntry();
  EXPECT_STREQ(type.getName(), "CAlliedSoldier");
  EXPECT_EQ(type.getParent(), &CBCCharacter::registryEntry());
  EXPECT_NE(type.getFactory(), nullptr);
  EXPECT_EQ(type.getLatestVersion(), 1);
  EXPECT_EQ(type.getNumProperties(), CBCCharacter::registryEntry().getNumProperties() + 2);
  ASSERT_NE(type.findPropertyByTag("m_bGiveWeapon"), nullptr);
  ASSERT_NE(type.findPropertyByTag("m_nAnumSet"), nullptr);
  EXPECT_EQ(type.findPropertyByTag("m_bGiveWeapon")->m_type, CEntityProperty::kTypeBool);
  EXPECT_EQ(type.findPropertyByTag("m_nAnumSet")->m_type, CEntityProperty::kTypeInt);

  std::unique_ptr<CAlliedSoldier> fresh(static_cast<CAlliedSoldier*>(CAlliedSoldier::CreateFunc()));
  EXPECT_STREQ(fresh->charInfoFilename, "AlliedSoldier.cit");
  EXPECT_NE(dynamic_cast<SM_AlliedSoldier*>(fresh->m_poSM), nullptr);
  EXPECT_EQ(fresh->m_nAnumSet, -1);
  EXPECT_FALSE(fresh->m_bGiveWeapon);
  EXPECT_EQ(fresh->m_hActor_GoTo.ptr(), nullptr);

  // The page, row by row, in order; the turn rate's default stands above its maximum.
  const struct {
    const char* szLabel;
    float fDefault, fMax;
  } rows[] = {{"Awareness_TouchRadius", 5, 10},   {"Collision Radius", 1, 5},
              {"Cylinder Top", 6, 10},           {"Gamepad_SpeedRun", 24, 100},
              {"Gamepad_SpeedWalk", 8, 100},     {"Health", 1000, 10000},
              {"WeightLbs", 200, 5000},          {"AnimWeight_Occasional", 0.33f, 1},
              {"AnimWeight_Shoot", 0.33f, 1},    {"Idle_TimeMin", 2, 10},
              {"Idle_TimeVariance", 2, 10},      {"Run_DistanceNodeSuccess", 2.5f, 100},
              {"Run_SpeedScalar", 1, 5},         {"Run_TurnRateMax", 360, 100},
              {"Shoot_TimeMin", 2, 10},          {"Shoot_TimeVariance", 2, 10},
              {"Shoot_MuzzleVFXTimeMin", 0.2f, 1}, {"Shoot_MuzzleVFXTimeVariance", 0.2f, 1}};
  ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), static_cast<size_t>(CAlliedSoldier::kTweakRowCount));
  for (int i = 0; i < CAlliedSoldier::kTweakRowCount; ++i) {
    SCOPED_TRACE(rows[i].szLabel);
    EXPECT_STREQ(CAlliedSoldier::s_aoTweakRows[i].szLabel, rows[i].szLabel);
    EXPECT_FLOAT_EQ(*CAlliedSoldier::s_aoTweakRows[i].pfValue, rows[i].fDefault);
    EXPECT_FLOAT_EQ(CAlliedSoldier::s_aoTweakRows[i].fMax, rows[i].fMax);
    EXPECT_NE(gGVars->findMember("AlliedSoldier", rows[i].szLabel), nullptr);
  }
  // The combat character's getters answer the page's first seven rows.
  gGVars->set("AlliedSoldier", "Health", 300.0f, false);
  gGVars->set("AlliedSoldier", "Cylinder Top", 7.0f, false);
  EXPECT_FLOAT_EQ(fresh->fGetTweak_HealthMax(), 300.0f);
  EXPECT_FLOAT_EQ(fresh->fGetTweak_CylinderTop(), 7.0f);
  EXPECT_FLOAT_EQ(fresh->fGetTweak_Awareness_TouchRadius(), 5.0f);
  EXPECT_FLOAT_EQ(fresh->fGetTweak_CollisionRadius(), 1.0f);
  EXPECT_FLOAT_EQ(fresh->fGetTweak_Gamepad_SpeedRun(), 24.0f);
  EXPECT_FLOAT_EQ(fresh->fGetTweak_Gamepad_SpeedWalk(), 8.0f);
  EXPECT_FLOAT_EQ(fresh->fGetTweak_Weight(), 200.0f);
  CAlliedSoldier* placed = soldier();
  EXPECT_FLOAT_EQ(placed->m_fHealth, 300.0f);
  EXPECT_EQ(placed->m_nVoiceOverCount, 0) << "it says nothing";
}

TEST_F(AlliedSoldierTest, TheMachineTakesEachEventOnlyWhereItsTableSays) {
  // Every pair of state and event: the state it leads to, "again" (the same state set up
  // once more) or "-" (ignored).
  const EState states[] = {S_START, S_END, S_DESIGN, S_IDLE, S_SHOOT, S_OCCASIONAL, S_RUNSTART, S_RUN, S_RUNEND};
  const EEvent events[] = {E_INIT, E_DONE, E_DESIGNON, E_DESIGNOFF, E_GOTO, E_SHOOT, E_OCCASIONAL, E_DISABLE};
  const char* const expected[9][8] = {
      // E_INIT     E_DONE         E_DESIGNON  E_DESIGNOFF E_GOTO         E_SHOOT    E_OCCASIONAL    E_DISABLE
      {"S_IDLE", "-", "-", "-", "-", "-", "-", "-"},                                     // S_START
      {"-", "-", "-", "-", "-", "-", "-", "-"},                                          // S_END
      {"-", "-", "-", "S_IDLE", "S_RUNSTART", "-", "-", "-"},                            // S_DESIGN
      {"-", "-", "S_DESIGN", "-", "S_RUNSTART", "S_SHOOT", "S_OCCASIONAL", "S_END"},     // S_IDLE
      {"-", "S_IDLE", "S_DESIGN", "-", "S_RUNSTART", "-", "-", "S_END"},                 // S_SHOOT
      {"-", "S_IDLE", "S_DESIGN", "-", "-", "-", "-", "S_END"},                          // S_OCCASIONAL
      {"-", "S_RUN", "S_DESIGN", "-", "-", "-", "-", "S_END"},                           // S_RUNSTART
      {"-", "S_RUNEND", "S_DESIGN", "-", "again", "-", "-", "S_END"},                    // S_RUN
      {"-", "S_IDLE", "S_DESIGN", "-", "-", "-", "-", "S_END"},                          // S_RUNEND
  };
  SM_AlliedSoldier machine;
  DynamicString error;
  CStrList warnings;
  machine.setup(error, warnings);
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j < 8; ++j) {
      SCOPED_TRACE(std::string(g_aszStateNames[states[i]]) + " " + g_aszEEventNames[events[j]]);
      machine.m_eCurrentState = states[i];
      const bool bTaken = machine.bProcessEvent(events[j]);
      const std::string want = expected[i][j];
      EXPECT_EQ(bTaken, want != "-");
      const std::string now = g_aszStateNames[machine.m_eCurrentState];
      EXPECT_EQ(now, want == "-" || want == "again" ? g_aszStateNames[states[i]] : want);
    }
}

TEST_F(AlliedSoldierTest, TheTableIsTheSetsOrADrawOfTheGeneratorsLowestBit) {
  const CGameModelInstance::SAnimationLookup* const a = CAlliedSoldier::s_aoAnimationLookup_A;
  const CGameModelInstance::SAnimationLookup* const b = CAlliedSoldier::s_aoAnimationLookup_B;
  // Seed 0 draws 12345 (odd: table B); seed 1 draws 1103527590 (even: table A).
  const struct {
    int nSet;
    uint32_t nSeed;
    const CGameModelInstance::SAnimationLookup* pTable;
  } cases[] = {{0, 0, a}, {1, 0, b}, {2, 1, b}, {-7, 1, b}, {-1, 0, b}, {-1, 1, a}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "set " << c.nSet << ", seed " << c.nSeed);
    CAlliedSoldier* s = static_cast<CAlliedSoldier*>(CAlliedSoldier::CreateFunc());
    s->m_nAnumSet = c.nSet;
    m_poGame->addActorToList(s);
    DynamicString error;
    CStrList warnings;
    gRandomNumber = c.nSeed;
    ASSERT_TRUE(s->setup(error, warnings)) << static_cast<const char*>(error);
    EXPECT_EQ(s->m_paoAnimationLookup, c.pTable);
    EXPECT_EQ(s->m_nAnimationLookupCount, 8);
    EXPECT_EQ(s->m_eInitialAnimation, 0) << "the combat character's set-up plays nothing";
    EXPECT_STREQ(s->m_modelInstance.szAnimation_GetByEnum(CAlliedSoldier::eAnim_ShootEnd), c.pTable[7].szAnimation);
    step(s);
    EXPECT_EQ(state(s), S_IDLE);
    EXPECT_STREQ(playing(s), c.pTable[0].szAnimation) << "the idle behind cover";
  }
  // Both tables share the guard pose.
  EXPECT_STREQ(a[1].szAnimation, "idle_standing_guard");
  EXPECT_STREQ(b[1].szAnimation, "idle_standing_guard");
}

TEST_F(AlliedSoldierTest, AnArmedSoldierHoldsATommyGunFromItsFirstFrameAndNeedsItsEffects) {
  const struct {
    const char* szCase;
    const char* szInfo;
    bool bGiveWeapon;
    bool bArmed;
  } cases[] = {
      {"its own info", nullptr, false, true},
      {"its own info in other case", "alliedsoldier.CIT", false, true},
      {"another info", "Medic.cit", false, false},
      {"another info, given a weapon", "Medic.cit", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CAlliedSoldier* s = soldier(0, CVector(0, 0, 0), c.szInfo, c.bGiveWeapon);
    EXPECT_EQ(s->bArmed(), c.bArmed);
    EXPECT_STREQ(weaponClass(s, 0), "") << "set-up gives the weapon back";
    step(s);
    EXPECT_STREQ(weaponClass(s, 0), c.bArmed ? "CThompson" : "");
    if (c.bArmed) {
      EXPECT_STREQ(s->poGetWeapon(0)->szGetTag(), "r_hand");
    }
  }

  // Without the burst's effects only an armed soldier fails its set-up.
  gLumivex.kill();
  m_disc.remove("fx/placeholder.lxb");
  m_disc.write("fx/Characters/Harvik/Splash.lxb", writeEffectFile(SLxbEffect()));
  gLumivex.init();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CAlliedSoldier* s = static_cast<CAlliedSoldier*>(CAlliedSoldier::CreateFunc());
    if (c.szInfo) s->charInfoFilename = c.szInfo;
    s->m_bGiveWeapon = c.bGiveWeapon;
    m_poGame->addActorToList(s);
    DynamicString error;
    CStrList warnings;
    EXPECT_EQ(s->setup(error, warnings), !c.bArmed) << static_cast<const char*>(error);
  }
}

TEST_F(AlliedSoldierTest, TheIdleChoosesByWeightOnTheSeededGeneratorAndNeverShootsWhenShootingIsOff) {
  // Equal weights: the idle's second draw (the first is its time) shoots below one half.
  for (uint32_t seed : {1u, 2u, 3u, 7u, 11u, 12345u, 99999u, 2000000000u}) {
    SCOPED_TRACE(seed);
    CAlliedSoldier* s = quickSoldier();
    s->m_poSM->s(S_DESIGN);
    gRandomNumber = seed;
    s->m_poSM->s(S_IDLE);
    const float x = unit(next(seed)) * 0.66f;
    step(s);
    EXPECT_EQ(state(s), x < 0.33f ? S_SHOOT : S_OCCASIONAL);
  }
  // The idle lasts Idle_TimeMin + r Idle_TimeVariance.
  CAlliedSoldier::sGVar_fIdle_TimeMin = 1.0f;
  CAlliedSoldier::sGVar_fIdle_TimeVariance = 2.0f;
  CAlliedSoldier* s = soldier();
  s->m_poSM->s(S_DESIGN);
  gRandomNumber = 5;
  s->m_poSM->s(S_IDLE);
  EXPECT_FLOAT_EQ(s->m_fStateTimer, 1.0f + 2.0f * unit(5));

  // Shooting off: whatever the weights, the occasional idle.
  CAlliedSoldier::sGVar_fAnimWeight_Shoot = 1.0f;
  CAlliedSoldier::sGVar_fAnimWeight_Occasional = 0.01f;
  s = quickSoldier();
  scriptCall("void CAlliedSoldier::vShootEnable{@CAlliedSoldier}(bool)", {pointerToAddress32(s), 0});
  EXPECT_FALSE(s->m_bShootEnable);
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    gRandomNumber = seed;
    s->m_poSM->s(S_IDLE);
    step(s);
    EXPECT_EQ(state(s), S_OCCASIONAL) << seed;
  }
  // The occasional idle plays once and returns to the idle.
  EXPECT_STREQ(playing(s), "cover_occasional_us_01");
  CAlliedSoldier::sGVar_fIdle_TimeMin = 10.0f;
  step(s, 32);
  EXPECT_EQ(state(s), S_IDLE);
}

TEST_F(AlliedSoldierTest, ABurstStartsLoopsWithItsTracerEndsAndAnOrderGivenDuringItIsObeyedAfterItsEnd) {
  CAlliedSoldier* s = quickSoldier(0.5f);
  step(s);  // armed, in the idle
  s->m_poSM->s(S_SHOOT);
  EXPECT_STREQ(playing(s), "atk_shoot_us_start_01");
  CActor* cover = node(CVector(0, 0, 1));
  s->vGoToActor(cover);
  step(s, 14);
  EXPECT_EQ(state(s), S_SHOOT) << "the start of the burst plays on";
  EXPECT_EQ(s->m_nVFX_Shoot, 0);
  step(s, 2);  // the timer's half second runs out during the start
  EXPECT_STREQ(playing(s), "atk_shoot_us_end_01");
  EXPECT_EQ(s->m_nVFX_Shoot, 0);
  step(s, 29);
  EXPECT_EQ(state(s), S_SHOOT) << "the order waits for the end of the burst";
  step(s, 3);
  EXPECT_NE(state(s), S_SHOOT);
  EXPECT_NE(state(s), S_IDLE) << "the order is taken up without an idle between";
  EXPECT_EQ(s->m_hTargetActor.ptr(), cover);

  // A longer burst: the start completes, the loop plays with the tracer on the muzzle and
  // the flashes come at the muzzle's pace.
  CAlliedSoldier::sGVar_fShoot_TimeMin = 3.0f;
  s = soldier();
  step(s);
  s->m_poSM->s(S_SHOOT);
  step(s, 32);
  EXPECT_STREQ(playing(s), "atk_shoot_us_01");
  ASSERT_NE(s->m_nVFX_Shoot, 0) << "the tracer runs with the loop";
  EXPECT_TRUE(gFx.isEffectActive(s->m_nVFX_Shoot));
  step(s);
  EXPECT_GT(s->m_fMuzzleTimer, 0.0f) << "a flash went off at the muzzle";
  EXPECT_LE(s->m_fMuzzleTimer, CAlliedSoldier::sGVar_fShoot_MuzzleVFXTimeMin + CAlliedSoldier::sGVar_fShoot_MuzzleVFXTimeVariance);
  // Leaving the burst by any road puts its tracer out.
  const int tracer = s->m_nVFX_Shoot;
  s->vDesignModeEnable(true);
  EXPECT_EQ(state(s), S_DESIGN);
  EXPECT_EQ(s->m_nVFX_Shoot, 0);
  EXPECT_FALSE(gFx.isEffectActive(tracer));

  // A burst drawn to last nothing ends on its first frame.
  CAlliedSoldier::sGVar_fShoot_TimeMin = 0.0f;
  CAlliedSoldier::sGVar_fIdle_TimeMin = 10.0f;
  s = soldier();
  step(s);
  s->m_poSM->s(S_SHOOT);
  step(s);
  EXPECT_STREQ(playing(s), "atk_shoot_us_end_01");
  step(s, 32);
  EXPECT_EQ(state(s), S_IDLE);

  // A soldier with no gun (another info, none given) bursts too, with no muzzle to flash.
  CAlliedSoldier::sGVar_fShoot_TimeMin = 3.0f;
  s = soldier(0, CVector(0, 0, 0), "Medic.cit");
  step(s);
  s->m_poSM->s(S_SHOOT);
  step(s, 40);
  EXPECT_STREQ(playing(s), "atk_shoot_us_01");
  EXPECT_STREQ(weaponClass(s, 0), "");
  EXPECT_FLOAT_EQ(s->m_fMuzzleTimer, 0.0f);
}

TEST_F(AlliedSoldierTest, TheRunChasesTheActorOnTheMeshAndTheRunEndSlidesIntoItsPlaceAndHeading) {
  // A corridor of 4-foot cells along x.
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  loadNavCells(*mesh, {"aaaaaaaaaaaaaaa"}, 4.0f);
  CNavMesh* previous = gNavMesh;
  gNavMesh = mesh.get();
  CAlliedSoldier::sGVar_fRun_SpeedScalar = 1.5f;
  CAlliedSoldier::sGVar_fRun_TurnRateMax = 180.0f;
  CAlliedSoldier* s = soldier(1, CVector(2, 0, 2));
  step(s);
  CActor* cover = node(CVector(42, 0, 2), 1.0f);
  scriptCall("void CAlliedSoldier::vGoToActor{@CAlliedSoldier}(@CActor)",
             {pointerToAddress32(s), pointerToAddress32(cover)});
  EXPECT_EQ(s->m_hActor_GoTo.ptr(), cover);
  step(s);
  EXPECT_EQ(state(s), S_RUNSTART);
  step(s);
  EXPECT_EQ(state(s), S_RUN);
  EXPECT_EQ(s->m_hActor_GoTo.ptr(), nullptr) << "the order is taken";
  EXPECT_EQ(s->m_oChaseInfo.hTarget.ptr(), cover);
  EXPECT_FLOAT_EQ(s->m_oChaseInfo.fSpeedScale, 1.5f);
  EXPECT_FLOAT_EQ(s->m_oChaseInfo.fArrivalRadiusSq, 2.5f * 2.5f);
  EXPECT_NEAR(s->m_oChaseInfo.fTurnRate, kPi, 1e-5f);
  EXPECT_STREQ(playing(s), "run_combat_us_02");
  EXPECT_GE(s->m_poPathQuery->m_nPathCount, 1);
  step(s, 5);
  EXPECT_EQ(state(s), S_RUN);

  // Within reach of the actor the run ends; the slide then starts from where it ended.
  const CVector end(40.5f, 0.0f, 2.5f);
  const CEulerAngles level(0, 0, 0);
  s->setPosEulerAngles(&end, &level);
  step(s);
  EXPECT_EQ(state(s), S_RUNEND);
  EXPECT_STREQ(playing(s), "start_cover_us_02");
  step(s, 7);  // about half way to the signal's frame 15
  const float t = s->m_modelInstance.poAnimation_GetBlendChannel(0)->m_frame / 15.0f;
  EXPECT_GT(t, 0.3f);
  EXPECT_LT(t, 0.7f);
  EXPECT_NEAR(s->getWorldPosition().x, 40.5f + 1.5f * t, 1e-3f);
  EXPECT_NEAR(s->getWorldPosition().z, 2.5f - 0.5f * t, 1e-3f);
  EXPECT_NEAR(s->getOrientation().heading, t, 1e-3f);
  step(s, 10);
  EXPECT_NEAR(s->getWorldPosition().x, 42.0f, 1e-3f) << "at the actor's place by the signal";
  EXPECT_NEAR(s->getWorldPosition().z, 2.0f, 1e-3f);
  EXPECT_NEAR(s->getOrientation().heading, 1.0f, 1e-4f);
  step(s, 15);
  EXPECT_EQ(state(s), S_IDLE);
  gNavMesh = previous;
}

TEST_F(AlliedSoldierTest, ASlideSignalOnTheFirstFramePutsTheSoldierInPlaceAtOnce) {
  writeSoldierBody(0);
  CAlliedSoldier* s = soldier();
  step(s);
  CActor* cover = node(CVector(3, 0, 4), -2.0f);
  s->m_hTargetActor = CEntityHandle<CActor>(cover);
  s->m_poSM->s(S_RUNEND);
  step(s);
  EXPECT_FLOAT_EQ(s->getWorldPosition().x, 3.0f);
  EXPECT_FLOAT_EQ(s->getWorldPosition().z, 4.0f);
  EXPECT_NEAR(s->getOrientation().heading, -2.0f, 1e-5f);
  // With the actor gone the soldier stays where it is and the run end plays out.
  m_poGame->removeActorFromList(cover);
  delete cover;
  step(s, 40);
  EXPECT_FLOAT_EQ(s->getWorldPosition().x, 3.0f);
  EXPECT_EQ(state(s), S_IDLE);
}

TEST_F(AlliedSoldierTest, ARunWithNoPathIsReportedAndEndsWithoutMovingTheSoldier) {
  CNavMesh* previous = gNavMesh;
  gNavMesh = nullptr;
  CAlliedSoldier* s = soldier();
  step(s);
  CActor* far = node(CVector(50, 0, 0));
  s->vGoToActor(far);
  step(s);
  std::string out;
  {
    OSHostSetOption("warnings", "1");
    testing::internal::CaptureStderr();
    step(s);
    out = testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
  }
  EXPECT_NE(out.find("CAlliedSoldier::vStateSetup_Run:: Failed to path to start (0.00, 0.00, 0.00) goal (50.00, 0.00, 0.00)"),
            std::string::npos)
      << out;
  step(s, 2);
  EXPECT_EQ(state(s), S_RUNEND);
  gNavMesh = previous;
}

TEST_F(AlliedSoldierTest, TheDesignPoseStopsARunAndAnOrderGivenInItWaitsForTheIdle) {
  CAlliedSoldier* s = soldier();
  step(s);
  s->m_poSM->s(S_RUN);
  scriptCall("void CAlliedSoldier::vDesignModeEnable{@CAlliedSoldier}(bool)", {pointerToAddress32(s), 1});
  EXPECT_EQ(state(s), S_DESIGN);
  EXPECT_STREQ(playing(s), "idle_standing_guard");
  s->vGoToActor(node(CVector(0, 0, 1)));
  step(s, 40);
  EXPECT_EQ(state(s), S_DESIGN) << "the pose holds";
  EXPECT_STREQ(playing(s), "idle_standing_guard");
  scriptCall("void CAlliedSoldier::vDesignModeEnable{@CAlliedSoldier}(bool)", {pointerToAddress32(s), 0});
  EXPECT_EQ(state(s), S_IDLE);
  step(s);
  EXPECT_EQ(state(s), S_RUNSTART) << "the idle takes the order up";
}

TEST_F(AlliedSoldierTest, NoHitHurtsIt) {
  CAlliedSoldier* s = soldier();
  step(s);
  for (EDamageType type : {eDamageNone, eDamageHeavy, eDamageBullet, eDamageExplosion, eDamageElectrocute}) {
    SDamageInfo damage;
    damage.reset();
    damage.damageType = type;
    damage.strength = damage.continuousStrength = 5000.0f;
    EXPECT_FALSE(s->getHurt(damage)) << type;
  }
  EXPECT_FLOAT_EQ(s->m_fHealth, 1000.0f);
  EXPECT_EQ(state(s), S_IDLE);
}

TEST_F(AlliedSoldierTest, DisablingEndsItUnarmedAndOutOfTheGameButNotFromTheDesignPose) {
  CAlliedSoldier* s = soldier();
  step(s);
  ASSERT_STREQ(weaponClass(s, 0), "CThompson");
  s->vDesignModeEnable(true);
  s->vDisable();
  EXPECT_EQ(state(s), S_DESIGN) << "the design pose does not end";
  s->vDesignModeEnable(false);
  scriptCall("void CAlliedSoldier::vDisable{@CAlliedSoldier}()", {pointerToAddress32(s)});
  EXPECT_EQ(state(s), S_END);
  EXPECT_STREQ(weaponClass(s, 0), "");
  EXPECT_FALSE(s->isEnabled());
  EXPECT_EQ(s->m_poBody, nullptr) << "no body is left";
}

TEST_F(AlliedSoldierTest, ItsSignalsAreFilteredAndItsScriptMethodsReportANullObject) {
  CAlliedSoldier* s = soldier();
  SAnimationEvent event;
  event.m_kind = 0;
  event.m_index = 700;
  s->processAnimationSignal(nullptr);
  s->processAnimationSignal(&event);
  EXPECT_TRUE(s->m_bSignal700) << "the combat character's signals pass";
  s->m_bSignal700 = false;
  event.m_kind = SAnimationEvent::kKindSound;
  s->processAnimationSignal(&event);
  EXPECT_FALSE(s->m_bSignal700) << "only plain signals";

  const char* const keys[][2] = {
      {"void CAlliedSoldier::vDisable{@CAlliedSoldier}()", "CAlliedSoldier::vDisable - called on NULL object"},
      {"void CAlliedSoldier::vGoToActor{@CAlliedSoldier}(@CActor)",
       "CAlliedSoldier::vGoToActor - called on NULL object"},
      {"void CAlliedSoldier::vShootEnable{@CAlliedSoldier}(bool)",
       "CAlliedSoldier::vShootEnable - called on NULL object"},
      {"void CAlliedSoldier::vDesignModeEnable{@CAlliedSoldier}(bool)",
       "CAlliedSoldier::vDesignModeEnable - called on NULL object"},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k[0]);
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    scriptCall(k[0], {0, 0});
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
    EXPECT_STREQ(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage), k[1]);
  }
}

}  // namespace
