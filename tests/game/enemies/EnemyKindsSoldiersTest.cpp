// What the strong and advanced grunts, the commander and the scripted character do apart
// from the basic soldier: the strong grunt's own fists and run and his desert uniform
// whatever he holds; the rifleman's rifle, tables and stomp explosion; the commander's
// enrage of comrades in reach and his tables; and the scripted character kept out of
// every fight.
#include "game/ai/AIConditionDef.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/WeaponTweaks.h"
#include "tests/game/enemies/EnemyKindsFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test puts soldiers into the fixture's game, sets what they hold and runs vWeaponSetup, then
// reads back the class name in each weapon slot, the names in the animation table and the state of
// the machine. A weapon preset has to be written before vWeaponSetup, because the slots and the
// table are checked as that call leaves them. Most states are entered or forced directly; the
// stomp test alone steps frames, posing the model before updating the machine. The tuning pages
// are static members, so a value written to one reaches every soldier that reads that page.
const float kSoldiersFrame = 1.0f / 30.0f;

class EnemyKindsSoldiersTest : public CEnemyKindsFixture {
 protected:
  static bool shown(CAICharacter* c, const char* szPart) {
    return c->m_modelInstance.getPartStatus(c->m_modelInstance.findPartByName(szPart, nullptr));
  }
  // Counts by walking the game's own actor list, not by asking the grunt. His handle can point at
  // one area at most, so a second area released by mistake would show up only here.
  int areasOfStomp() const {
    int n = 0;
    for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor())
      n += dynamic_cast<CAreaOfEffect_AdvancedGrunt*>(a) ? 1 : 0;
    return n;
  }
};

// ---- The strong grunt ----------------------------------------------------------------------------

TEST_F(EnemyKindsSoldiersTest, TheStrongGruntFightsWithHisOwnFistsAndRunAndAlwaysWearsGreen) {
  // Both rows expect the same three extra melee weapons and the same green armband; the preset
  // changes just slot 0 and the idle. The Luger row shows that a gun takes the place of his fists
  // without costing him the rest.
  const struct {
    EWeaponPreset ePreset;
    const char* szSlot0;
    const char* szIdle;
  } cases[] = {
      {eWeaponPreset_None, "CMeleeStrongGrunt", "idle_combat_01"},
      {eWeaponPreset_Luger, "CLuger", "idle_combat_vrh_01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szSlot0);
    CStrongGrunt* g = enemy<CStrongGrunt>("Strong");
    g->m_eWeaponPreset = c.ePreset;
    g->vWeaponSetup();
    EXPECT_STREQ(weaponClass(g, 0), c.szSlot0);
    // One weapon fills slot 0 in either row, so the extras follow in slots 1, 2 and 3.
    const int nFirst = 1;
    EXPECT_STREQ(weaponClass(g, nFirst), "CMeleeThrowBody");
    EXPECT_STREQ(weaponClass(g, nFirst + 1), "CMeleeStrongEnraged");
    EXPECT_STREQ(weaponClass(g, nFirst + 2), "CMeleeEnragedFriendly");
    EXPECT_TRUE(g->poGetWeapon(nFirst + 2)->poGetTweaks()->m_bMelee_FriendlyFireOnly);
    EXPECT_TRUE(shown(g, "part_green"));
    EXPECT_FALSE(shown(g, "part_yellow"));
    EXPECT_STREQ(animationOf(g, 0), c.szIdle);
  }
  // Disarmed after his first frame: his own fists again, and the armband and table set anew.
  CStrongGrunt* g = enemy<CStrongGrunt>("Disarmed");
  g->m_eWeaponPreset = eWeaponPreset_Luger;
  g->vWeaponSetup();
  g->m_bProcessed = true;
  g->poGetWeapon(0)->process(0.1f);
  ASSERT_TRUE(g->bWeaponDrop(0, CVector(0, 0, 0)));
  // Yellow is switched on by hand first. Without this the later check that it is hidden would pass
  // on what the first set-up did, and would prove nothing about the second.
  CGameModelInstance::vPart_Enable(&g->m_modelInstance, "part_yellow", true);
  g->vWeaponSetup();
  EXPECT_STREQ(weaponClass(g, 0), "CMeleeStrongGrunt");
  EXPECT_STREQ(animationOf(g, 0), "idle_combat_01");
  EXPECT_FALSE(shown(g, "part_yellow")) << "every added weapon dresses him again";
  EXPECT_TRUE(shown(g, "part_green"));
  // The first set-up filled slots 0 to 3 and the fists have taken slot 0 again. Three extras given
  // a second time and appended would run on through slot 5, so an empty slot 5 rules that out.
  EXPECT_STREQ(weaponClass(g, 5), "") << "nothing else given twice";
}

// ---- The advanced grunt ----------------------------------------------------------------------------

TEST_F(EnemyKindsSoldiersTest, TheRiflemanHoldsHisRifleAndHisOwnTableAndFistsOnlyOnceItIsGone) {
  CAdvancedGrunt* g = enemy<CAdvancedGrunt>("Rifleman");
  g->vWeaponSetup();
  EXPECT_STREQ(weaponClass(g, 0), "CAdvancedRifle");
  EXPECT_STREQ(weaponClass(g, 1), "CMeleeThrowBody");
  EXPECT_STREQ(weaponClass(g, 2), "CMeleeEnraged");
  const struct {
    int eAnimation;
    const char* szWithRifle;
    const char* szEmptyHanded;
  } rows[] = {
      {0, "idle_combat_2hgun_01", "idle_combat_01"}, {38, "", "idle_enrage_vrh_01"},
      {63, "ground_stomp_start_01", ""},             {64, "ground_stomp_loop_01", "ground_stomp_death_01"},
      {65, "ground_stomp_death_01", ""},              {126, "ak_weaponize_AdvRanged_01", "ak_weaponize_2hgun_01"},
  };
  for (const auto& r : rows) {
    const char* name = nullptr;
    // The search stops at the first entry with the wanted number, so an earlier entry hides a
    // later one with the same number.
    for (int i = 0; i < CAdvancedGrunt::s_nAnimationLookupCount && !name; ++i)
      if (CAdvancedGrunt::s_aoAnimationLookup[i].eAnimation == r.eAnimation)
        name = CAdvancedGrunt::s_aoAnimationLookup[i].szAnimation;
    // A number with no entry leaves name null, which EXPECT_STREQ does not treat as equal to an
    // empty string. Turning it into "" lets the row for 38 state that the rifleman has no such
    // move.
    EXPECT_STREQ(name ? name : "", r.szWithRifle) << r.eAnimation;
  }
  EXPECT_STREQ(animationOf(g, 0), "idle_combat_2hgun_01");
  EXPECT_FALSE(g->bModelHas(38)) << "no enrage shout: his Enrage action stays off";
  // A finisher with the rifle pairs the soldier's two-handed half with the hero's.
  EXPECT_STREQ(g->szGetAnimation_OtherSync("atk_finisher_2hgun_04"), "atk_finisher_grunt_04");

  g->m_bProcessed = true;
  g->poGetWeapon(0)->process(0.1f);
  ASSERT_TRUE(g->bWeaponDrop(0, CVector(0, 0, 0)));
  // Read before vWeaponSetup runs again, so the drop by itself must have switched the table. The
  // fists in slot 0 are checked after the set-up that follows.
  EXPECT_STREQ(animationOf(g, 0), "idle_combat_01") << "the soldier's empty-handed table";
  EXPECT_STREQ(animationOf(g, 64), "ground_stomp_death_01");
  g->vWeaponSetup();
  EXPECT_STREQ(weaponClass(g, 0), "CMeleeDirerEreduze");
  EXPECT_STREQ(animationOf(g, 64), "ground_stomp_death_01");
}

TEST_F(EnemyKindsSoldiersTest, AStompedRiflemanReleasesOneAreaWhileHisLoopPlaysAndLiesForTheExplosionsTimes) {
  SAICharacterTweaks& page = CAdvancedGrunt::sGVar_oTweaks;
  page.fGroundGame_LoopTime = 0.5f;
  // The fade's start and length are given different values, 2.5 and 1.5, so that swapping the two
  // would fail the checks at the end.
  page.fGroundGame_ExplodeFadeStartTime = 2.5f;
  page.fGroundGame_ExplodeFadeTime = 1.5f;
  page.nPickup_Experience_DeathCount = 0;
  page.nPickup_Health_DeathCount = 0;
  CAdvancedGrunt* g = enemy<CAdvancedGrunt>("Rifleman");
  g->vWeaponSetup();
  g->m_poSM->s(S_GROUNDGAME);
  EXPECT_STREQ(g->m_modelInstance.szAnimation_GetAnimationCurrent(0), "ground_stomp_start_01");
  EXPECT_EQ(areasOfStomp(), 0) << "nothing before the loop";
  CActor* area = nullptr;
  // The limit of 120 frames is four seconds, well past the half second set for the loop, so a
  // grunt stuck in the state ends the loop and fails the S_DEAD check instead of hanging the test.
  for (int i = 0; i < 120 && state(g) == S_GROUNDGAME; ++i) {
    g->m_modelInstance.vAnimation_Process(kSoldiersFrame);
    g->m_poSM->vUpdate(kSoldiersFrame);
    if (state(g) != S_GROUNDGAME) break;
    // The handle is empty until the loop starts, and those frames are passed over. The first area
    // seen is remembered, and each later frame must still hold that same actor.
    if (CActor* held = g->m_hActor_GroundStompArea.ptr()) {
      if (!area) area = held;
      EXPECT_EQ(held, area) << "one area a stomp";
    }
  }
  // Needed because the comparison inside the loop would pass unnoticed if no area had ever been
  // held.
  ASSERT_NE(area, nullptr);
  // The area is still in the actor list although the dead grunt's handle is empty: letting go of
  // it does not remove it from the game.
  EXPECT_EQ(areasOfStomp(), 1);
  ASSERT_EQ(state(g), S_DEAD);
  EXPECT_EQ(g->m_hActor_GroundStompArea.ptr(), nullptr) << "let go on leaving the state";
  EXPECT_FLOAT_EQ(g->m_fDeadFadeStart, 2.5f);
  EXPECT_FLOAT_EQ(g->m_fDeadFadeTime, 1.5f);
  // A forced fade still shortens the wait.
  g->vForceDeadFade();
  // The forced time comes from the page of CAICharacter, not from the rifleman's own page, and
  // replaces the 1.5 copied from there.
  EXPECT_FLOAT_EQ(g->m_fDeadFadeTime, CAICharacter::sGVar_oPage.fDeadFade_ForcedFadeTime);
}

// ---- The commander ---------------------------------------------------------------------------------

TEST_F(EnemyKindsSoldiersTest, OnlyTheCommanderEnragesAndOnlyAnUnarmedComradeInReach) {
  CCommander::sGVar_oTweaks.fEnrage_Distance = 20.0f;
  // With a reach of 20, the distance 10 is inside and 25 outside. Each refused row differs from
  // the first in one condition, so a failure points at the rule that broke.
  const struct {
    const char* szCase;
    float fDistance;
    bool bArmed;
    bool bEnrageable;
    bool bEnraged;
  } cases[] = {
      {"near, unarmed", 10.0f, false, true, true},
      {"too far", 25.0f, false, true, false},
      {"armed: no enraged run in his table", 10.0f, true, true, false},
      {"not enrageable", 10.0f, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CCommander* officer = enemy<CCommander>("Commander");
    // Deciding, as when his brain chose the action.
    officer->m_poSM->m_eCurrentState = S_AI;
    CDirerEreduze* soldier = enemy<CDirerEreduze>("Soldier", S_AI_IDLE, CVector(c.fDistance, 0, 0));
    if (c.bArmed) soldier->m_eWeaponPreset = eWeaponPreset_Luger;
    soldier->vWeaponSetup();
    if (c.bEnrageable) soldier->m_mBehaviour |= CAICharacter::kBehaviourEnrageable;
    // The condition is asked first and the order given after it, and both must agree with the row:
    // a comrade the condition refuses must also leave the officer out of S_AI_ENRAGE.
    EXPECT_EQ(CAICharacter::bAIConditionEnrageable(officer, soldier), c.bEnraged);
    const std::string said = warnings([&] { officer->vEnrage(soldier); });
    EXPECT_EQ(state(officer) == S_AI_ENRAGE, c.bEnraged) << said;
    if (c.bEnraged) {
      EXPECT_EQ(officer->m_hTargetActor.ptr(), soldier);
      EXPECT_STREQ(officer->m_modelInstance.szAnimation_GetAnimationCurrent(0), "idle_enrage_vrh_01");
    }
  }
  EXPECT_TRUE(enemy<CCommander>("Another")->bCanPerformEnrage());
  CDirerEreduze* soldier = enemy<CDirerEreduze>("Soldier");
  soldier->m_poSM->m_eCurrentState = S_AI;
  CDirerEreduze* comrade = enemy<CDirerEreduze>("Comrade", S_AI_IDLE, CVector(3, 0, 0));
  // The comrade is marked enrageable and stands at 3, close by, so the refusal has to come from
  // the soldier who tries to give the order. The warning text confirms that reason, and his state
  // stays S_AI.
  comrade->m_mBehaviour |= CAICharacter::kBehaviourEnrageable;
  const std::string said = warnings([&] { soldier->vEnrage(comrade); });
  EXPECT_NE(said.find("CAICharacter::vEnrage: can't perform enrage"), std::string::npos) << said;
  EXPECT_EQ(state(soldier), S_AI);
}

TEST_F(EnemyKindsSoldiersTest, TheCommandersTablesFollowHisWeaponWithHisOwnCountersEmptyHanded) {
  // The last row is the mixed one: empty-handed he idles like an unarmed soldier, yet his front
  // counter is the same as with the Luger.
  const struct {
    EWeaponPreset ePreset;
    const char* szIdle;
    const char* szFrontCounter;
  } cases[] = {
      {eWeaponPreset_MP40, "idle_combat_2hgun_01", "atk_counter_front_2hgun_01"},
      {eWeaponPreset_Luger, "idle_combat_vrh_01", "atk_counter_front_vrh_01"},
      {eWeaponPreset_None, "idle_combat_01", "atk_counter_front_vrh_01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szIdle);
    CCommander* officer = enemy<CCommander>("Commander");
    officer->m_eWeaponPreset = c.ePreset;
    officer->vWeaponSetup();
    EXPECT_STREQ(animationOf(officer, 0), c.szIdle);
    EXPECT_NE(animationOf(officer, 38)[0], '\0') << "every table has his enrage shout";
  }
  // No preset is written here, so he is armed with whatever he was created holding. The asserted
  // drop then shows that slot 0 held something he could lose.
  CCommander* officer = enemy<CCommander>("Disarmed");
  officer->vWeaponSetup();
  officer->m_bProcessed = true;
  officer->poGetWeapon(0)->process(0.1f);
  ASSERT_TRUE(officer->bWeaponDrop(0, CVector(0, 0, 0)));
  EXPECT_STREQ(animationOf(officer, 19), "atk_counter_front_vrh_01");
  EXPECT_STREQ(animationOf(officer, 0), "idle_combat_01");
  EXPECT_EQ(officer->m_nVoiceOverSourceCount, 8);
  // Index 7 is the last of the eight sources counted above.
  EXPECT_EQ(officer->m_paoVoiceOverSource[7].eVoiceOver, eVoiceOver_Enrage);
}

// ---- The scripted character ------------------------------------------------------------------------

TEST_F(EnemyKindsSoldiersTest, TheScriptedCharacterIsOnNoTeamTakesNoHitsAndOnlyIdlesWhenItWouldDecide) {
  // Created by hand so that the test can write the preset before setup runs and see its result.
  CScriptedCharacter* s = static_cast<CScriptedCharacter*>(CScriptedCharacter::CreateFunc());
  s->setName("Extra");
  m_poGame->addActorToList(s);
  EXPECT_STREQ(s->charInfoFilename, "Ardenmoor.cit");
  // A real gun is asked for, so the empty slot 0 further down shows that the preset is ignored,
  // not that none was given.
  s->m_eWeaponPreset = eWeaponPreset_MP40;
  DynamicString error;
  CStrList setupWarnings;
  bool bSetUp = false;
  // The lambda hands the result out through bSetUp, since warnings returns the captured text,
  // which is not needed here.
  warnings([&] { bSetUp = s->setup(error, setupWarnings); });
  ASSERT_TRUE(bSetUp) << static_cast<const char*>(error);
  EXPECT_FALSE(s->bGetGameActorFlag(c_mGameActorFlag_TeamVillain));
  EXPECT_FALSE(s->bGetGameActorFlag(c_mGameActorFlag_EnemyHero));
  EXPECT_FALSE(s->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget));
  EXPECT_EQ(s->m_poAwareness, nullptr);
  EXPECT_EQ(s->nGetActiveBrainSlot(), -1);
  s->vWeaponSetup();
  EXPECT_STREQ(weaponClass(s, 0), "") << "never a weapon, not even its preset";
  EXPECT_FALSE(s->bEnemyQueueable());
  // Health is compared as well as the return value, because getHurt could answer false and still
  // have taken some of the 1000.
  const float fHealth = s->m_fHealth;
  for (EDamageType eType : {eDamageBlunt, eDamageBullet, eDamageExplosion, eDamageKnockdownKill, eDamageFall}) {
    SDamageInfo blow = hit(eType, 1000.0f, m_poHero);
    EXPECT_FALSE(s->getHurt(blow)) << eType;
  }
  EXPECT_FLOAT_EQ(s->m_fHealth, fHealth);
  // Whenever its machine would decide, it idles until the script moves it.
  s->m_poSM->s(S_AI);
  // No update runs in between, so entering S_AI must itself lead on to S_AI_IDLE.
  EXPECT_EQ(state(s), S_AI_IDLE);
  s->vDetermineTargetable();
  EXPECT_FALSE(s->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget)) << "its flags stay as set-up left them";
}

}  // namespace
