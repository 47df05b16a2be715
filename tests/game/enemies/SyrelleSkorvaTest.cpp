// The disc boss: her class and page, the phase table her control method follows with its
// brains and numbers, her damage rules (deflected bullets, dodges, the mortar's shield hit,
// exhaustion, the counter), the counter's two ends, the hero's death, her script methods
// and the 8-byte record of phase and health that goes ahead of the AI character's data.
#include "tests/game/enemies/SyrelleSkorvaFixture.h"

#include "game/flow/DamageInfo.h"
#include "io/MemoryStream.h"
#include "script/OstrelVirtualMachine.h"
#include "tools/SyrelleSkorvaStateWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The rules are asked directly through adjust, or by getHurt when the whole road of a hit matters:
// health taken, event sent, state changed. Many tests force the phase, state and animation by hand
// instead of playing the fight up to them, so those three must be set to agree with each other.
class SyrelleSkorvaTest : public CSyrelleSkorvaFixture {
 protected:
  // The event and damage her rules give a hit now, without side effects of the hit itself.
  struct SOutcome {
    // Starts as the strength of the hit and ends as what the rules leave of it: 0 when refused, a
    // fixed amount for a deflected bullet.
    float fDamage;
    // The event her machine would get; CAICharacter::kNoEvent means that the hit is ignored.
    EEvent eEvent;
    bool bNotify;
  };
  // Seeds the outcome with a plain hurt at full strength, so any difference in the result comes
  // from vAdjustHurtValues. No health is taken and no event is sent, but the rules' own
  // bookkeeping does run: bullets are counted, exhaustion damage adds up, and a phase can end
  // here. Repeated calls in one test therefore build on each other.
  SOutcome adjust(CSyrelleSkorva* s, const SDamageInfo& damage) {
    SOutcome o = {damage.strength, E_HURT, true};
    EDamageType eType = damage.damageType;
    s->vAdjustHurtValues(o.fDamage, eType, o.eEvent, o.bNotify, damage, false);
    return o;
  }
  // The shield is put in the world's actor list and no test deletes it.
  CShield* shield() {
    CShield* sh = new CShield;
    m_poGame->addActorToList(sh);
    return sh;
  }
};

// ---- The class ---------------------------------------------------------------------------------------

TEST_F(SyrelleSkorvaTest, TheBossIsACreatableClassWithTwelvePropertiesAndOnlyTheFirstObjectThinks) {
  CEntityClassType& type = CSyrelleSkorva::registryEntry();
  EXPECT_STREQ(type.getName(), "CSyrelleSkorva");
  EXPECT_EQ(type.getParent(), &CAICharacter::registryEntry());
  EXPECT_EQ(type.getLatestVersion(), 1);
  // Counted from the parent's number, so properties added to CAICharacter don't disturb the check.
  // The twelve are five actor handles and seven event commands, named in the loop below.
  EXPECT_EQ(type.getNumProperties(), CAICharacter::registryEntry().getNumProperties() + 12);
  for (const char* tag :
       {"m_hActor_DiscAttackTeleportPath", "m_hActor_DiscAttackReturnPath", "m_hActor_EscapePath",
        "m_hActor_MovementCenterNode", "m_hActor_Checkpoint", "m_oEventCommand_CounterStart",
        "m_oEventCommand_DiscAttackStart", "m_oEventCommand_DiscAttackReturn", "m_oEventCommand_DiscAttackEnd",
        "m_oEventCommand_TripleMortarStart", "m_oEventCommand_RunAndGunStart", "m_oEventCommand_CheckpointLoaded"})
    EXPECT_NE(type.findPropertyByTag(tag), nullptr) << tag;

  // These two are never put in the level list, so the test deletes them itself. Both must be gone
  // at the end, because SetUp asserts an instance count of 0 before the next test.
  CSyrelleSkorva* real = static_cast<CSyrelleSkorva*>(CSyrelleSkorva::CreateFunc());
  CSyrelleSkorva* second = static_cast<CSyrelleSkorva*>(CSyrelleSkorva::CreateFunc());
  EXPECT_EQ(CSyrelleSkorva::s_nInstanceCount, 2);
  EXPECT_NE(dynamic_cast<SM_Syrelle*>(real->m_poSM), nullptr);
  EXPECT_STREQ(real->m_modelInstance.getModelName(), "characters\\enemies\\syrelle_skorva\\syrelle_skorva.dfm");
  EXPECT_EQ(real->m_eAwarenessTweakPage, -1);
  EXPECT_EQ(real->m_nBrainSlotAtSetup, 0);
  for (int slot = 0; slot < 6; ++slot) EXPECT_NE(real->poGetBrain(slot), nullptr) << slot;
  // The second object is made while the first lives, so it gets no brain slot and its six slots
  // stay empty.
  EXPECT_EQ(second->m_nBrainSlotAtSetup, -1);
  for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(second->poGetBrain(slot), nullptr) << slot;
  EXPECT_EQ(real->eGetPhase(), CSyrelleSkorva::kPhaseNone);
  ASSERT_EQ(CSyrelleSkorva::kAnimationLookupCount, 33);
  EXPECT_EQ(CSyrelleSkorva::s_nVoiceOverCount, 3);
  delete second;
  delete real;
  EXPECT_EQ(CSyrelleSkorva::s_nInstanceCount, 0);
}

TEST_F(SyrelleSkorvaTest, HerPageHoldsTheStandardSetThenHerOwnVariablesWithTheirDefaults) {
  CSyrelleSkorva::sGVar_oSyrelle = SSyrelleSkorvaTweaks();
  const struct {
    const char* szLabel;
    float fDefault;
  } cases[] = {
      {"Health", 1000.0f},          {"Angry_HitsRequired", 4.0f},      {"BulletReceiveDamage", 10.0f},
      {"DiscAttack_SpawnHeadingSpread", 60.0f}, {"Exhausted_DamageAllowed", 500.0f},
      {"Grenade_DistanceInFrontOfHarvik", 5.0f}, {"Shoot_Interval", 0.15f}, {"TripleMortar_PathDebugFrames", 120.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szLabel);
    // Looked up by page and label, as a tweak file would name them; a renamed label gives null
    // here and stops the test.
    CGlobalVariable* v = gGVars->findMember("Enemy_SyrelleSkorva", c.szLabel);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->getValue(), c.fDefault);
  }
  // Writing through the page must reach the record her code reads. The variable is set as a float,
  // 2.0, and arrives in the integer field as 2.
  gGVars->set("Enemy_SyrelleSkorva", "Angry_HitsRequired", 2.0f, false);
  EXPECT_EQ(CSyrelleSkorva::sGVar_oSyrelle.nAngry_HitsRequired, 2);
}

// ---- Phases ------------------------------------------------------------------------------------------

TEST_F(SyrelleSkorvaTest, EachPhaseSendsItsSetPieceOrHandsHerToTheBrainOfItsSlot) {
  // The last three columns are the numbers her script events carry. The script number steps up at
  // the combat phases 1, 3, 7, 9, 13 and 15 (0 to 5), the disc number at 8 and 14, the mortar
  // number at 10 and 16. Phase 9, for example, is script 3, disc 1, mortar 0.
  const struct {
    int nPhase;
    EState eSetPiece;  // S_AI: the AI character's control method
    int nBrain;        // the slot she thinks with after it; -1 not asked
    int nScript, nDisc, nMortar;
  } cases[] = {
      {0, S_RECOVER, -1, -1, 0, 0},
      {1, S_AI, 0, 0, 0, 0},
      {2, S_AI_DISCATTACKSTART, -1, -1, 0, 0},
      {3, S_AI, 1, 1, 0, 0},
      {4, S_AI_TRIPLEMORTARSTART, -1, -1, 0, 0},
      {5, S_EXHAUSTED, -1, -1, 0, 0},
      {6, S_RECOVER, -1, -1, 0, 0},
      {7, S_AI, 2, 2, 0, 0},
      {8, S_AI_DISCATTACKSTART, -1, -1, 1, 0},
      {9, S_AI, 3, 3, 1, 0},
      {10, S_AI_TRIPLEMORTARSTART, -1, -1, 1, 1},
      {11, S_EXHAUSTED, -1, -1, 1, 1},
      {12, S_RECOVER, -1, -1, 1, 1},
      {13, S_AI, 4, 4, 1, 1},
      {14, S_AI_DISCATTACKSTART, -1, -1, 2, 1},
      {15, S_AI, 5, 5, 2, 1},
      {16, S_AI_TRIPLEMORTARSTART, -1, -1, 2, 2},
      {17, S_EXHAUSTED, -1, -1, 2, 2},
      {18, S_AI, -1, -1, 2, 2},
      {19, S_RECOVER, -1, -1, 2, 2},
      {20, S_AI_IDLE, -1, -1, 2, 2},
  };
  // One boss walks the whole table. She is the first object of her class, so she has the brains
  // that the S_AI rows need.
  CSyrelleSkorva* s = boss(S_AI_IDLE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nPhase);
    EXPECT_EQ(CSyrelleSkorva::nScriptPhase(c.nPhase), c.nScript);
    EXPECT_EQ(CSyrelleSkorva::nDiscAttackNumber(c.nPhase), c.nDisc);
    EXPECT_EQ(CSyrelleSkorva::nMortarAttackNumber(c.nPhase), c.nMortar);
    // Written straight into the field, not through vPhaseSetup, so a row sees only what the
    // control method makes of the phase number and not the resets and events of a phase change.
    s->m_ePhase = c.nPhase;
    // Each row starts from the idle; otherwise the state left by the row before would decide how
    // the event is taken.
    s->m_poSM->m_eCurrentState = S_AI_IDLE;
    warnings([&] { s->bProcessEvent(E_CONTROLMETHOD, nullptr); });
    if (c.eSetPiece == S_AI) {
      // The brain draws an action of her own: a run or a grenade, or the idle.
      const EState e = state(s);
      EXPECT_TRUE(e == S_AI_STALKLEFT || e == S_AI_STALKRIGHT || e == S_AI_GRENADELEFT || e == S_AI_GRENADERIGHT ||
                  e == S_AI_IDLE)
          << e;
      // The slot is read only after the brain has been chosen anew for this phase; phase 18 leaves
      // it unasked with -1.
      s->vDetermineBrain();
      if (c.nBrain >= 0) {
        EXPECT_EQ(s->nGetActiveBrainSlot(), c.nBrain);
      }
    } else {
      EXPECT_EQ(state(s), c.eSetPiece);
    }
  }
}

TEST_F(SyrelleSkorvaTest, SetUpStartsInPhaseZeroAndAPhaseChangeResetsItsCountsOnlyWhenThePhaseChanges) {
  CSyrelleSkorva* s = boss();
  EXPECT_EQ(s->eGetPhase(), 0);
  // -1 stands for no checkpoint phase waiting to be restored.
  EXPECT_EQ(s->m_ePreviousCheckpointPhase, -1);
  // Starting at hand 1 makes hand 2 fire the first shot, which the pistol test relies on.
  EXPECT_EQ(s->m_nLastHand, 1);
  EXPECT_FLOAT_EQ(s->m_fMortarInitialDelay, 8.0f);
  s->vPhaseSetup(1);
  // A made-up count, different from the reset value, so that a reset by the second call with the
  // same phase would show.
  s->m_nAngryHitCount = 3;
  s->vPhaseSetup(1);
  EXPECT_EQ(s->m_nAngryHitCount, 3) << "the same phase changes nothing";
  s->vPhaseSetup(2);
  EXPECT_EQ(s->m_nAngryHitCount, 0);
}

TEST_F(SyrelleSkorvaTest, WhileSheRunsHerPistolsFireInTurnAndHerRunTurnsWhenItsTimeIsOut) {
  // A tenth of a second is three frames of kDt, short enough for several shots in the ten frames
  // below.
  CSyrelleSkorva::sGVar_oSyrelle.fShoot_Interval = 0.1f;
  CSyrelleSkorva* s = boss(S_AI_STALKLEFT);
  s->vPhaseSetup(1);
  // A variance of 0 pins the run time to exactly half a second, which makes the moment of the turn
  // predictable.
  s->vSetRunAndGunVars(1.0f, 0.5f, 0.0f);
  s->vPhaseSetup(3);  // a fresh run time of half a second
  const bool bLeft = s->m_bRunLeft;
  s->bPlay(106);
  std::vector<int> hands;
  warnings([&] {
    for (int i = 0; i < 10; ++i) {
      // Both calls belong to one frame, the autonomy ahead of process, and the hand is noted after
      // the pair.
      s->processAutonomy(kDt);
      s->process(kDt);
      hands.push_back(s->m_nLastHand);
    }
  });
  // A shot at once, then one each 0.1 s, from the other hand each time.
  EXPECT_EQ(hands.front(), 2);
  // Ten frames cover a third of a second. With the first shot in frame 1, the next fall in frames
  // 4, 7 and 10, which makes three changes of hand. When rounding stretches an interval to four
  // frames they fall in 5 and 9, which makes two. Hence the range.
  int nTurns = 0;
  for (size_t i = 1; i < hands.size(); ++i) nTurns += hands[i] != hands[i - 1] ? 1 : 0;
  EXPECT_GE(nTurns, 2);
  EXPECT_LE(nTurns, 3);
  EXPECT_TRUE(s->m_bFirstShotFired);
  // Out of the run the pistols must stop, but the run's clock goes on: ten frames before and eight
  // here make 18 / 30 = 0.6 s, past the half second.
  s->m_poSM->m_eCurrentState = S_EXHAUSTED;
  s->bLoop(114, true);
  warnings([&] {
    for (int i = 0; i < 8; ++i) {
      s->processAutonomy(kDt);
      s->process(kDt);
    }
  });
  EXPECT_FALSE(s->m_bFirstShotFired) << "no pistols but while running";
  EXPECT_NE(s->m_bRunLeft, bLeft) << "the run turned after its half second";
  // Held in physics mode 1 she has no gravity.
  s->setPhysicsMode(CCharacter::ePhysicsLocked);
  EXPECT_FALSE(s->shouldAddGravity());
}

// ---- Damage ------------------------------------------------------------------------------------------

TEST_F(SyrelleSkorvaTest, FourDeflectedBulletsAcrossHerRunHurtAndDodgeEndTheCombatPhase) {
  // The fixture has put the tweaks back to their defaults, so the limit is four hits and each
  // bullet does 10.
  CSyrelleSkorva* s = boss(S_AI_STALKLEFT);
  s->vPhaseSetup(1);
  const float fHealth = s->m_fHealth;
  // A run, a hurt, a dodge inside "vulnerable": three hits, still phase 1.
  SDamageInfo bullet = deflectedBullet();
  // The bullet arrives with a strength of 25, but the health check further down shows 10 taken for
  // each one.
  s->getHurt(bullet);
  EXPECT_EQ(state(s), S_HURT);
  EXPECT_EQ(s->m_nAngryHitCount, 1);
  bullet = deflectedBullet();
  // She is still in S_HURT from the first bullet, and a hit in that state counts too.
  s->getHurt(bullet);
  EXPECT_EQ(s->m_nAngryHitCount, 2);
  s->m_poSM->m_eCurrentState = S_DODGE;
  s->bPlay(36);
  // The dodge lasts 30 frames and is "vulnerable" from 16 to 30, so 18 frames land inside it. The
  // assertion after this guards the setup: outside the range the bullet would be ignored and the
  // count would be wrong.
  for (int i = 0; i < 18; ++i) s->m_modelInstance.vAnimation_Process(kDt);
  ASSERT_TRUE(s->m_modelInstance.bAnimation_InRange("vulnerable", 0));
  bullet = deflectedBullet();
  s->getHurt(bullet);
  EXPECT_EQ(s->m_nAngryHitCount, 3);
  EXPECT_EQ(s->eGetPhase(), 1);
  // Three bullets at 10 each make 30; the refused remainder of their strength is not taken later.
  EXPECT_FLOAT_EQ(s->m_fHealth, fHealth - 30.0f) << "each bullet does \"BulletReceiveDamage\"";
  // The fourth, in her idle: the disc attack's phase, the count back to 0.
  s->m_poSM->m_eCurrentState = S_AI_IDLE;
  bullet = deflectedBullet();
  s->getHurt(bullet);
  EXPECT_EQ(s->eGetPhase(), 2);
  // The count belongs to one combat phase, so the next one needs four new hits.
  EXPECT_EQ(s->m_nAngryHitCount, 0);
}

TEST_F(SyrelleSkorvaTest, InACombatPhaseBlowsMakeHerDodgeAndOutsideItsRangesNothingHappens) {
  CSyrelleSkorva* s = boss(S_AI_STALKRIGHT);
  s->vPhaseSetup(3);
  // In a dodge the frame decides: frame 5 lies in "dodge" (0 to 15), frame 20 in "vulnerable" (16
  // to 30). A blow is answered in the first range only, a bullet only in the second. Just the last
  // row counts as a hit, one of four, so she is still in phase 3 after the table.
  const struct {
    const char* szCase;
    EState eState;
    int nFrame;  // into the dodge, when dodging
    EDamageType eType;
    float fDamage;
    EEvent eEvent;
    bool bNotify;
  } cases[] = {
      {"a blow while she runs", S_AI_STALKRIGHT, 0, eDamageGeneric, 0.0f, E_DODGE, false},
      {"a blow in her grenade run", S_AI_GRENADELEFT, 0, eDamageKnockdown, 0.0f, E_DODGE, false},
      {"a blow inside \"dodge\"", S_DODGE, 5, eDamageGeneric, 0.0f, E_DODGE, true},
      {"a blow after \"dodge\"", S_DODGE, 20, eDamageGeneric, 0.0f, CAICharacter::kNoEvent, false},
      {"a bullet before \"vulnerable\"", S_DODGE, 5, eDamageBullet, 0.0f, CAICharacter::kNoEvent, false},
      {"a bullet during her disc attack", S_AI_DISCATTACKWAIT, 0, eDamageBullet, 0.0f, CAICharacter::kNoEvent, false},
      {"a bullet in her idle", S_AI_IDLE, 0, eDamageBullet, 10.0f, E_HURT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    s->m_poSM->m_eCurrentState = c.eState;
    if (c.eState == S_DODGE) {
      // Played anew for each row, so the frames are counted from the start of the dodge. The other
      // states are judged without looking at an animation range.
      s->bPlay(37);
      for (int i = 0; i < c.nFrame; ++i) s->m_modelInstance.vAnimation_Process(kDt);
    }
    const SOutcome o = adjust(s, hit(c.eType, 50.0f, m_poHero, m_poHero));
    EXPECT_FLOAT_EQ(o.fDamage, c.fDamage);
    EXPECT_EQ(o.eEvent, c.eEvent);
    EXPECT_EQ(o.bNotify, c.bNotify);
  }
  // Through the whole road: a blow leaves her health alone and sends her into the dodge.
  s->m_poSM->m_eCurrentState = S_AI_STALKRIGHT;
  // Taken after the table: adjust removes no health, so this is still her full amount.
  const float fHealth = s->m_fHealth;
  SDamageInfo blow = hit(eDamageGeneric, 100.0f, m_poHero, m_poHero);
  s->getHurt(blow);
  EXPECT_FLOAT_EQ(s->m_fHealth, fHealth);
  EXPECT_EQ(state(s), S_DODGE);
}

TEST_F(SyrelleSkorvaTest, TheMortarTakesOnlyTheShieldInsideVulnerableAndExhaustionCountsRealDamage) {
  CSyrelleSkorva* s = boss(S_AI_TRIPLEMORTARIDLE);
  CShield* sh = shield();
  s->vPhaseSetup(4);
  s->bLoop(121, true);
  // The last argument of hit is the weapon and the one before it who strikes. The looped wall idle
  // is "vulnerable" over its whole length, so the frame doesn't matter here.
  EXPECT_EQ(adjust(s, hit(eDamageGeneric, 50.0f, m_poHero, sh)).eEvent, E_SHIELDHURT);
  // The hit's own strength of 50 is not what she takes: it comes back as 100.
  EXPECT_FLOAT_EQ(adjust(s, hit(eDamageGeneric, 50.0f, m_poHero, sh)).fDamage, 100.0f);
  EXPECT_EQ(adjust(s, hit(eDamageGeneric, 50.0f, m_poHero, m_poHero)).eEvent, CAICharacter::kNoEvent)
      << "not the shield";
  s->bPlay(120);  // no "vulnerable" in the poison throw
  EXPECT_EQ(adjust(s, hit(eDamageGeneric, 50.0f, m_poHero, sh)).eEvent, CAICharacter::kNoEvent);

  s->m_poSM->m_eCurrentState = S_EXHAUSTED;
  s->vPhaseSetup(5);
  // Changed after the phase is set up and still obeyed, so the limit is read when a hit comes in
  // and not stored at the start of the phase.
  CSyrelleSkorva::sGVar_oSyrelle.fExhausted_DamageAllowed = 300.0f;
  // Two blows add up to 240 of 300, so the phase holds; the damage passes unchanged.
  for (int i = 0; i < 2; ++i) {
    const SOutcome o = adjust(s, hit(eDamageGeneric, 120.0f, m_poHero, m_poHero));
    EXPECT_EQ(o.eEvent, E_HURT);
    EXPECT_FLOAT_EQ(o.fDamage, 120.0f);
  }
  EXPECT_EQ(s->eGetPhase(), 5);
  // The sum is kept while the rules run, not when health is taken, so this call without a real hit
  // is enough to end the phase.
  adjust(s, hit(eDamageGeneric, 120.0f, m_poHero, m_poHero));
  EXPECT_EQ(s->eGetPhase(), 6) << "360 of 300 allowed";
}

TEST_F(SyrelleSkorvaTest, InPhase17OnlyTheHerosWeaponThatIsNotTheShieldStartsTheCounter) {
  CSyrelleSkorva* s = boss(S_EXHAUSTED);
  CShield* sh = shield();
  s->vPhaseSetup(17);
  // Three near misses: the hero with the shield, the hero with no weapon named, and the hero as
  // the weapon but someone else striking. None may move her out of phase 17.
  EXPECT_EQ(adjust(s, hit(eDamageGeneric, 50.0f, m_poHero, sh)).eEvent, CAICharacter::kNoEvent);
  EXPECT_EQ(adjust(s, hit(eDamageGeneric, 50.0f, m_poHero, nullptr)).eEvent, CAICharacter::kNoEvent);
  EXPECT_EQ(adjust(s, hit(eDamageGeneric, 50.0f, grunt(), m_poHero)).eEvent, CAICharacter::kNoEvent);
  EXPECT_EQ(s->eGetPhase(), 17);
  // The hero given as striker and as weapon is what counts as his own blow.
  SDamageInfo blow = hit(eDamageGeneric, 50.0f, m_poHero, m_poHero);
  s->getHurt(blow);
  EXPECT_EQ(s->eGetPhase(), 18);
  EXPECT_EQ(state(s), S_AI_COUNTERATTACK);
  EXPECT_EQ(playing(s), 26);
}

TEST_F(SyrelleSkorvaTest, AFailedCounterRestoresAFifthOfHerHealthAndLeadsThroughTheRecoverToPhase15) {
  // Loaded before boss(), which then sets up the arena's boss and not a new one.
  loadArena();
  CSyrelleSkorva* s = boss(S_EXHAUSTED, 1000.0f);
  // Set below the floor of 200 (20 % of 1000), so the restoring can be seen.
  s->m_fHealth = 50.0f;
  s->vPhaseSetup(17);
  SDamageInfo blow = hit(eDamageGeneric, 50.0f, m_poHero, m_poHero);
  s->getHurt(blow);
  ASSERT_EQ(state(s), S_AI_COUNTERATTACK);
  // The hero misses his cue: she plays her failed half instead.
  s->bPlay(23);
  runState(s, S_AI_COUNTERATTACK);
  EXPECT_EQ(s->eGetPhase(), 19);
  EXPECT_FLOAT_EQ(s->m_fHealth, 200.0f) << "up to 20 % of the maximum";
  EXPECT_EQ(state(s), S_RECOVER);
  // Phase 19 is still current while she recovers; leaving S_RECOVER is what moves her on.
  runState(s, S_RECOVER);
  EXPECT_EQ(s->eGetPhase(), 15) << "back to her last combat phase, not 13";
  // Health above the floor is kept.
  s->m_fHealth = 600.0f;
  s->vPhaseSetup(17);
  s->m_poSM->m_eCurrentState = S_EXHAUSTED;
  blow = hit(eDamageGeneric, 50.0f, m_poHero, m_poHero);
  s->getHurt(blow);
  s->bPlay(24);
  runState(s, S_AI_COUNTERATTACK);
  // Neither the floor of 200 nor the blow of 50 that started the counter changes her 600.
  EXPECT_FLOAT_EQ(s->m_fHealth, 600.0f);
}

TEST_F(SyrelleSkorvaTest, ACompletedCounterEndsHerAndTheHerosDeathSendsHerToPhase20) {
  CSyrelleSkorva* s = boss(S_EXHAUSTED);
  s->vPhaseSetup(17);
  SDamageInfo blow = hit(eDamageGeneric, 50.0f, m_poHero, m_poHero);
  s->getHurt(blow);
  // Left alone, the counter's animations run to their end, and that is the path on which she dies.
  // The failed path needs another animation put in by hand, as in the test before.
  runState(s, S_AI_COUNTERATTACK);
  EXPECT_FLOAT_EQ(s->m_fHealth, 0.0f);
  EXPECT_EQ(state(s), S_CINEMA);
  EXPECT_TRUE(s->m_bKilled);

  // A second boss while the first still exists, so she has no brains. That doesn't matter here,
  // since phase 20 leads to the idle.
  CSyrelleSkorva* t = boss(S_AI_IDLE);
  t->vPhaseSetup(9);
  m_poHero->m_fHealth = 0.0f;
  // The hero's death is noticed when she is next asked what to do, not at the moment his health
  // reaches 0.
  t->bProcessEvent(E_CONTROLMETHOD, nullptr);
  EXPECT_EQ(t->eGetPhase(), 20);
  EXPECT_EQ(state(t), S_AI_IDLE);
}

// With her default health (1000) the fight's damage before the counter adds up to more than
// she has (six combat phases of four bullets, three mortar hits, two exhaustions of 500):
// whatever she takes before the counter leaves her standing, and only the counter ends her.
TEST_F(SyrelleSkorvaTest, NoDamageBeforeTheCounterEndsHerEvenBeyondHerHealth) {
  const float fDefaultHealth = SAICharacterTweaks().fHealth;
  ASSERT_FLOAT_EQ(fDefaultHealth, 1000.0f);
  // With the defaults the bullets make 6 * 4 * 10 = 240 and the exhaustions 2 * 500 = 1000, so
  // 1240 is passed before the mortar hits are added.
  const float fBeforeTheCounter = 6 * 4 * CSyrelleSkorva::sGVar_oSyrelle.fBulletReceiveDamage +
                                  3 * CSyrelleSkorva::sGVar_oSyrelle.fTripleMortar_DamageToSyrelle +
                                  2 * CSyrelleSkorva::sGVar_oSyrelle.fExhausted_DamageAllowed;
  EXPECT_GT(fBeforeTheCounter, fDefaultHealth);
  CSyrelleSkorva* s = boss(S_EXHAUSTED, fDefaultHealth);
  // Worn down by the fight so far, in her second exhaustion.
  s->vHealth_Adjust(300.0f - s->m_fHealth);
  s->vPhaseSetup(11);
  // The blow equals the whole allowance of 500 and is more than her 300 health, so it must end the
  // exhaustion and still not kill her.
  SDamageInfo blow = hit(eDamageGeneric, CSyrelleSkorva::sGVar_oSyrelle.fExhausted_DamageAllowed, m_poHero, m_poHero);
  s->getHurt(blow);
  EXPECT_GT(s->m_fHealth, 0.0f);
  EXPECT_EQ(s->eGetPhase(), 12) << "the exhaustion still ends";
  EXPECT_FALSE(s->m_bKilled);
  s->bProcessEvent(E_CONTROLMETHOD, nullptr);
  EXPECT_EQ(state(s), S_RECOVER) << "she recovers instead of falling";
  // A deflected bullet or the mortar's shield hit on her last point leaves it too.
  s->vPhaseSetup(16);
  s->m_poSM->m_eCurrentState = S_AI_TRIPLEMORTARIDLE;
  s->bLoop(121, true);
  // The difference that leaves exactly 1, the hardest case for a hit that must not kill.
  s->vHealth_Adjust(1.0f - s->m_fHealth);
  CShield* sh = shield();
  SDamageInfo strike = hit(eDamageGeneric, 50.0f, m_poHero, sh);
  s->getHurt(strike);
  EXPECT_GT(s->m_fHealth, 0.0f);
}

// ---- Script events ------------------------------------------------------------------------------------

std::vector<std::string>& syrelleEvents() {
  // One list for the whole process, because the native functions have no object to write to. It
  // outlives a test, so the user clears it before each stage and at the end.
  static std::vector<std::string> events;
  return events;
}
// A native function gets only its argument block and not which event called it, so the number is
// built into the function itself. N indexes kNames and must match the row in the test's table of
// natives.
template <int N>
void recordSyrelleEvent(void* block) {
  static const char* const kNames[] = {"runandgun", "checkpoint", "discstart", "discreturn", "discend", "mortar"};
  int32_t nValue = 0;
  // The block begins with the script's integer argument, four bytes; copying them out needs no
  // particular alignment.
  std::memcpy(&nValue, block, 4);
  syrelleEvents().push_back(std::string(kNames[N]) + " " + std::to_string(nValue));
}
// This declaration has no parameters, so the block is left unread.
void recordSyrelleCounter(void*) { syrelleEvents().push_back("counter"); }

TEST_F(SyrelleSkorvaTest, HerScriptEventsGetTheirPhaseNumbers) {
  loadArena();
  const struct {
    const char* szDeclaration;
    OstrelNativeFunction pfn;
  } natives[] = {
      {"void syrelleRunAndGun(int nPhase)", &recordSyrelleEvent<0>},
      {"void syrelleCheckpointLoaded(int nPhase)", &recordSyrelleEvent<1>},
      {"void syrelleDiscStart(int nPhase)", &recordSyrelleEvent<2>},
      {"void syrelleDiscReturn(int nPhase)", &recordSyrelleEvent<3>},
      {"void syrelleDiscEnd(int nPhase)", &recordSyrelleEvent<4>},
      {"void syrelleMortar(int nPhase)", &recordSyrelleEvent<5>},
      {"void syrelleCounter()", &recordSyrelleCounter},
  };
  // Exported under the same names that the event commands are given below.
  for (const auto& n : natives) OstrelVirtualMachine::exportNativeFunction(nullptr, n.szDeclaration, n.pfn);
  syrelleEvents().clear();
  // Taken straight from the fixture, since boss() clears this pointer. The commands go on first;
  // boss() then sets up and returns this same object.
  CSyrelleSkorva* s = m_poArenaBoss;
  s->m_oEventCommand_RunAndGunStart.setData("void syrelleRunAndGun(int)");
  s->m_oEventCommand_CheckpointLoaded.setData("void syrelleCheckpointLoaded(int)");
  s->m_oEventCommand_DiscAttackStart.setData("void syrelleDiscStart(int)");
  s->m_oEventCommand_DiscAttackReturn.setData("void syrelleDiscReturn(int)");
  s->m_oEventCommand_DiscAttackEnd.setData("void syrelleDiscEnd(int)");
  s->m_oEventCommand_TripleMortarStart.setData("void syrelleMortar(int)");
  s->m_oEventCommand_CounterStart.setData("void syrelleCounter()");
  s = boss(S_AI_IDLE);
  // Phase 2 is in the list to show that a set piece sends no run-and-gun event: seven phases, six
  // events.
  for (int phase : {1, 2, 3, 7, 9, 13, 15}) s->vPhaseSetup(phase);
  EXPECT_EQ(syrelleEvents(), (std::vector<std::string>{"runandgun 0", "runandgun 1", "runandgun 2", "runandgun 3",
                                                       "runandgun 4", "runandgun 5"}));
  syrelleEvents().clear();
  // The disc attack of the second third: start, return (no discs out) and end all say 1.
  s->vPhaseSetup(8);
  s->bProcessEvent(E_CONTROLMETHOD, nullptr);
  // One set piece over three states, each run until it is left. The order matters, because
  // runState returns at once if she isn't in the state named.
  runState(s, S_AI_DISCATTACKSTART);
  runState(s, S_AI_DISCATTACKTHROW);
  runState(s, S_AI_DISCATTACKWAIT);
  s->vPhaseSetup(16);
  s->m_poSM->m_eCurrentState = S_AI_IDLE;
  s->bProcessEvent(E_CONTROLMETHOD, nullptr);
  EXPECT_EQ(syrelleEvents(), (std::vector<std::string>{"discstart 1", "discreturn 1", "discend 1", "mortar 2"}));
  syrelleEvents().clear();
  // A checkpoint load of phase 9 calls its event with 3; the counter calls its own.
  s->m_ePreviousCheckpointPhase = 9;
  s->m_bCheckpointLoadPending = true;
  warnings([&] { s->process(kDt); });
  s->vPhaseSetup(17);
  s->m_poSM->m_eCurrentState = S_EXHAUSTED;
  SDamageInfo blow = hit(eDamageGeneric, 50.0f, m_poHero, m_poHero);
  s->getHurt(blow);
  // Restoring the phase goes through the phase change, so its run-and-gun event comes ahead of the
  // checkpoint event. Both carry 3, the script number of phase 9.
  EXPECT_EQ(syrelleEvents(), (std::vector<std::string>{"runandgun 3", "checkpoint 3", "counter"}));
  syrelleEvents().clear();
}

// ---- Script methods ----------------------------------------------------------------------------------

TEST_F(SyrelleSkorvaTest, TheScriptMethodsTakeLinePathsOnlyAndClampTheirCounts) {
  loadArena();
  CSyrelleSkorva* s = boss();
  // The hero is an actor but not a path, so the call must report it and leave the count at 0.
  std::string printed = warnings([&] { s->vSetDiscAttackVars(m_poHero); });
  EXPECT_NE(printed.find("CSyrelleSkorva::vSetDiscAttackVars: must have a CLinePath"), std::string::npos) << printed;
  EXPECT_EQ(s->m_nDiscCount, 0);
  s->vSetDiscAttackVars(path("DiscPath"));
  EXPECT_EQ(s->m_nDiscCount, 4);
  CLinePath* longPath = path("IdlePath");
  // Three keys over the limit of 50, so the count is cut while the path keeps its 53.
  longPath->setKeyCount(53);
  printed = warnings([&] { s->vSetDiscAttackVars(longPath); });
  EXPECT_NE(printed.find("c_nMaxDiscs exceeded"), std::string::npos) << printed;
  EXPECT_EQ(s->m_nDiscCount, 50);
  // Put back because the mortar calls below use this same path and depend on its three keys.
  longPath->setKeyCount(3);

  printed = warnings([&] {
    // A missing path and an actor of another class are reported in the same way, as NULL, and
    // either one leaves the mortar count at 0.
    s->vSetTripleMortarVars(nullptr, path("TargetPath"), 1, 1);
    s->vSetTripleMortarVars(path("IdlePath"), m_poHero, 1, 1);
  });
  EXPECT_NE(printed.find("poIdleLinePath NULL"), std::string::npos) << printed;
  EXPECT_NE(printed.find("poTargetLinePath NULL"), std::string::npos) << printed;
  EXPECT_EQ(s->m_nMortarCount, 0);
  // Three idle keys meet two target keys, so only two mortars have both. The delay of -2 is raised
  // to 0.
  printed = warnings([&] { s->vSetTripleMortarVars(path("IdlePath"), path("ReturnPath"), -2.0f, 0.5f); });
  EXPECT_NE(printed.find("key count mismatch"), std::string::npos) << printed;
  EXPECT_EQ(s->m_nMortarCount, 2) << "the smaller count";
  EXPECT_FLOAT_EQ(s->m_fMortarInitialDelay, 0.0f);
  EXPECT_FLOAT_EQ(s->m_fMortarInterval, 0.5f);
  s->vSetRunAndGunVars(1.5f, 2.0f, 0.25f);
  EXPECT_FLOAT_EQ(s->m_fRunSpeedMultiplier, 1.5f);
  EXPECT_FLOAT_EQ(s->m_fRunTimeMin, 2.0f);
  EXPECT_FLOAT_EQ(s->m_fRunTimeVariance, 0.25f);
}

// ---- The saved record --------------------------------------------------------------------------------

class SyrelleSkorvaSaveTest : public SyrelleSkorvaTest {
 protected:
  std::string saved(CSyrelleSkorva* s) {
    COutStreamMemory out;
    s->saveState(out);
    // The size she announces must match what she writes, or a reader that trusts it would lose its
    // place.
    EXPECT_EQ(out.getLength(), s->getSaveStateSize());
    // Built with the length, because the record is binary and may hold zero bytes.
    return std::string(out.getBuffer(), static_cast<size_t>(out.getLength()));
  }
  // Her record as the writer makes it, cut after the bytes given (-1: whole).
  static std::string record(int32_t nPhase, float fHealth, int nCut = -1) {
    SSyrelleSkorvaStateDesc desc;
    desc.phase = nPhase;
    desc.health = fHealth;
    desc.truncateTo = nCut;
    const Bytes bytes = writeSyrelleSkorvaState(desc);
    return std::string(bytes.begin(), bytes.end());
  }
  bool load(CSyrelleSkorva* s, const std::string& bytes, DynamicString& error) {
    // The stream reads from the string given, which must live until loadState returns.
    CInStreamMemory in(bytes.data(), static_cast<int>(bytes.size()));
    return s->loadState(in, error);
  }
};

TEST_F(SyrelleSkorvaSaveTest, PhaseAndHealthGoAheadOfTheAIDataAndComeBackOnTheNextFrame) {
  CSyrelleSkorva* s = boss(S_AI_IDLE, 1000.0f);
  s->vPhaseSetup(9);
  s->m_fHealth = 750.0f;
  const std::string bytes = saved(s);
  // Four bytes of phase and four of health stand ahead of the AI character's own data, at offsets
  // 0 and 4.
  ASSERT_EQ(static_cast<int>(bytes.size()), s->CAICharacter::getSaveStateSize() + 8);
  int32_t nPhase = 0;
  float fHealth = 0.0f;
  std::memcpy(&nPhase, bytes.data(), 4);
  std::memcpy(&fHealth, bytes.data() + 4, 4);
  EXPECT_EQ(nPhase, 9);
  EXPECT_FLOAT_EQ(fHealth, 750.0f);

  // A fresh fight loads it: the phase waits for the next frame.
  s->vPhaseSetup(1);
  s->m_fHealth = 1000.0f;
  DynamicString error;
  ASSERT_TRUE(load(s, bytes, error)) << static_cast<const char*>(error);
  EXPECT_EQ(s->m_ePreviousCheckpointPhase, 9);
  EXPECT_FLOAT_EQ(s->m_fHealth, 750.0f);
  EXPECT_TRUE(s->m_bCheckpointLoadPending);
  // Loading only notes the phase; health is restored at once, but the change of phase waits for
  // process.
  EXPECT_EQ(s->eGetPhase(), 1);
  warnings([&] { s->process(kDt); });
  EXPECT_FALSE(s->m_bCheckpointLoadPending);
  EXPECT_EQ(s->eGetPhase(), 9);

  // A save from phase 0 restores no phase.
  s->vPhaseSetup(3);
  // The health of 500 is accepted, but phase 0 leaves her in phase 3.
  ASSERT_TRUE(load(s, record(0, 500.0f), error));
  warnings([&] { s->process(kDt); });
  EXPECT_EQ(s->eGetPhase(), 3);
}

TEST_F(SyrelleSkorvaSaveTest, ACorruptPhaseOrHealthOrAShortRecordIsRefusedAndChangesNothing) {
  CSyrelleSkorva* s = boss(S_AI_IDLE, 1000.0f);
  s->vPhaseSetup(7);
  s->m_fHealth = 640.0f;
  EXPECT_EQ(saved(s), record(7, 640.0f)) << "the game writes what the writer writes";
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  // Phases run from -1 to 20, so 21 and -2 lie just outside. The cuts show where each field ends:
  // fewer than 4 bytes lose the phase, 4 to 7 the health, and 8 leave the parent's data missing.
  const struct {
    const char* szCase;
    std::string bytes;
    const char* szError;
  } cases[] = {
      {"phase 21", record(21, 100.0f), "bad m_ePreviousCheckpointPhase 21"},
      {"phase -2", record(-2, 100.0f), "bad m_ePreviousCheckpointPhase -2"},
      {"health not a number", record(7, kNaN), "bad m_fHealth"},
      {"infinite health", record(7, kInf), "bad m_fHealth"},
      {"minus infinite health", record(7, -kInf), "bad m_fHealth"},
      {"no bytes", record(7, 1.0f, 0), "error reading m_ePreviousCheckpointPhase"},
      {"three bytes", record(7, 1.0f, 3), "error reading m_ePreviousCheckpointPhase"},
      {"the phase only", record(7, 1.0f, 4), "error reading m_fHealth"},
      {"seven bytes", record(7, 1.0f, 7), "error reading m_fHealth"},
      {"no AI data", record(7, 1.0f, 8), "CBCCharacter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    DynamicString error;
    EXPECT_FALSE(load(s, c.bytes, error));
    const std::string text = static_cast<const char*>(error);
    // The last case fails in the parent's part, whose wording isn't hers, so there only some error
    // text is asked for.
    if (std::string(c.szError) != "CBCCharacter")
      EXPECT_NE(text.find(std::string("CSyrelleSkorva::loadState: ") + c.szError), std::string::npos) << text;
    else
      EXPECT_FALSE(text.empty());
    // This holds for the record cut at 8 bytes too, where phase and health are both good: she may
    // take them over only after the parent's data has loaded.
    EXPECT_EQ(s->m_ePreviousCheckpointPhase, -1);
    EXPECT_FLOAT_EQ(s->m_fHealth, 640.0f);
    EXPECT_FALSE(s->m_bCheckpointLoadPending);
  }
  // A finite health outside [0, max] is clamped.
  DynamicString error;
  // Phase 20 is the highest allowed, -1 below the lowest. The 5000 comes down to her maximum of
  // 1000, and the -3 goes up to 0.
  ASSERT_TRUE(load(s, record(20, 5000.0f), error)) << static_cast<const char*>(error);
  EXPECT_FLOAT_EQ(s->m_fHealth, 1000.0f);
  ASSERT_TRUE(load(s, record(-1, -3.0f), error)) << static_cast<const char*>(error);
  EXPECT_FLOAT_EQ(s->m_fHealth, 0.0f);
}

}  // namespace
