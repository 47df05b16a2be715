// The laser boss's set-piece attacks and moves: the beam's charge, firing, aim and end,
// reflected or not; the counter-only attack answered or failed; the evadeable blast; and
// the choice of the node he moves to.
#include "tests/game/enemies/DrevlinFixture.h"

#include "game/flow/DamageInfo.h"
#include "game/hero/Harvik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

// Puts the boss straight into one state, steps his animation and state machine in thirtieths of a
// second, and checks what he leaves behind: beam, effects, areas, health and phase. Tuning values
// are written before the boss is made, because the state's set-up runs as soon as he enters it. An
// attack then goes by its animation numbers: one is run out, the next is expected, and a further
// step lets the machine act on the end. The tuning records are static and shared; the base fixture
// restores them, so a test may overwrite them freely. The hero stands at the origin, ten feet from
// the boss along z.
class DrevlinAttacksTest : public CDrevlinFixture {
 protected:
  void SetUp() override {
    CDrevlinFixture::SetUp();
    placeHero(CVector(0, 0, 0));
  }
  // A boss whose beam has just fired: the start and the charge run out.
  CDrevlin* firingBoss() {
    CDrevlin* d = bossIn(S_AI_BLOCKONLY);
    runAnimation(d, 13);
    EXPECT_EQ(playing(d), 14);
    // Stops in the very frame the beam appears, so callers can count burning time from here. The
    // limit of 90 frames, three seconds, keeps a beam that never comes from hanging the test.
    for (int i = 0; i < 90 && !d->poGetBeam(); ++i) stepBoss(d);
    // EXPECT and not ASSERT, since a gtest ASSERT can't be used in a function that returns a
    // value. After a failure the boss is still returned, without a beam.
    EXPECT_NE(d->poGetBeam(), nullptr);
    return d;
  }
  // His own beam back from the hero's shield: no weapon, no shooter.
  static void reflectedHit(CDrevlin* d) {
    // The strength of 100 is far above the ten points of health such a hit may cost him, so the
    // health checks also prove the cap.
    SDamageInfo back = hit(eDamageBullet, 100.0f);
    d->getHurt(back);
  }
  // Reads the bone in its present pose. Take it again after a step, because the animation may have
  // moved the hand.
  static CVector handOf(CDrevlin* d) {
    CVector hand;
    EXPECT_TRUE(d->bBoneWorldPosition(CDrevlin::kHandBone, hand));
    return hand;
  }
};

// ---- The beam ----------------------------------------------------------------------------------------

TEST_F(DrevlinAttacksTest, TheBeamChargesThenFiresFromTheHandAtTheHerosChest) {
  CDrevlin::sGVar_oDrevlin.fBlockOnly_ChargeTime = 1.0f;
  // Counted before the boss exists: entering the state already makes the field, so a later count
  // would include it.
  const int nFields = areasOf("CAreaOfEffect_DrevlinWounded");
  CDrevlin* d = bossIn(S_AI_BLOCKONLY);
  EXPECT_EQ(playing(d), 13);
  EXPECT_EQ(areasOf("CAreaOfEffect_DrevlinWounded"), nFields + 1) << "the field guards him while he charges";
  for (int i = 0; i < CDrevlin::kChargeArcCount; ++i)
    EXPECT_NE(d->m_anVFX[CDrevlin::eVFX_ChargeArcFirst + i], 0) << i;
  EXPECT_NE(d->m_anVFX[CDrevlin::eVFX_BodyCharge], 0);
  EXPECT_NE(d->m_anVFX[CDrevlin::eVFX_ShockOrb], 0);
  runAnimation(d, 13);
  EXPECT_EQ(playing(d), 14);
  EXPECT_NE(d->m_anVFX[CDrevlin::eVFX_BeamCharge], 0);
  // The charge: a second of beam loop without a beam.
  for (int i = 0; i < 29; ++i) stepBoss(d);
  // After 29 frames only 29/30 of the one-second charge has gone, so a beam here would be early.
  // The next loop allows three more frames, which leaves room for rounding in the summed frame
  // times.
  EXPECT_EQ(d->poGetBeam(), nullptr);
  for (int i = 0; i < 3 && !d->poGetBeam(); ++i) stepBoss(d);
  CBeamBase* beam = dynamic_cast<CBeamBase*>(d->poGetBeam());
  ASSERT_NE(beam, nullptr);
  EXPECT_STREQ(beam->getClassType()->getName(), "CBeamDrevlin");
  EXPECT_EQ(beam->poGetOwner(), d);
  EXPECT_EQ(beam->poGetWeapon(), d);
  EXPECT_EQ(beam->poGetCreator(), d);
  EXPECT_FLOAT_EQ(beam->m_fDamage, 100.0f);
  EXPECT_EQ(beam->m_nReflectionsLeft, 1);
  EXPECT_FALSE(beam->m_bHitOwner) << "his own beam passes through him";
  EXPECT_EQ(beam->poGetBeamTweaks(), &CDrevlin::sGVar_oLaserBeam);
  const CVector hand = handOf(d);
  EXPECT_NEAR((beam->getStart() - hand).length(), 0.0f, 1e-3f);
  // The aim point is 4.4 above the hero's position. The direction is brought to length one and
  // then stretched to 100, so the beam's end lies 100 from the hand however near the hero is.
  CVector aim = m_poHero->getWorldPosition() + CVector(0, 4.4f, 0) - hand;
  aim = aim * (1.0f / aim.length());
  const CVector end = hand + aim * 100.0f;
  EXPECT_NEAR((beam->getEnd() - end).length(), 0.0f, 1e-2f);
  EXPECT_EQ(d->m_anVFX[CDrevlin::eVFX_BeamCharge], 0) << "the charge let go as it fires";
  EXPECT_EQ(d->m_anVFX[CDrevlin::eVFX_BodyCharge], 0);
  EXPECT_NE(d->m_anVFX[CDrevlin::eVFX_ArmShock], 0);
  EXPECT_NE(d->m_anVFX[CDrevlin::eVFX_HandCoil], 0);
  // It follows the hero while it burns.
  placeHero(CVector(10, 0, 0));
  stepBoss(d);
  // Both the hand and the aim are worked out anew after the step; the values from the firing frame
  // would no longer match the beam.
  CVector moved = m_poHero->getWorldPosition() + CVector(0, 4.4f, 0) - handOf(d);
  moved = moved * (1.0f / moved.length());
  EXPECT_NEAR((beam->getEnd() - (handOf(d) + moved * 100.0f)).length(), 0.0f, 1e-2f);
}

TEST_F(DrevlinAttacksTest, ABeamNeverReflectedBurnsItsLoopTimeThenHeIsBasicAgain) {
  CDrevlin::sGVar_oDrevlin.fBlockOnly_LoopTime = 1.0f;
  CDrevlin* d = firingBoss();
  // Starts at one because the last step inside firingBoss, the one that made the beam, already
  // counts as a burning frame.
  int frames = 1;
  while (frames < 60 && d->poGetBeam()) {
    stepBoss(d);
    ++frames;
  }
  EXPECT_NEAR(frames, 30, 1) << "a second of burning";
  EXPECT_EQ(d->poGetBeam(), nullptr);
  EXPECT_EQ(playing(d), 15);
  EXPECT_EQ(d->m_anVFX[CDrevlin::eVFX_ArmShock], 0);
  EXPECT_EQ(d->m_anVFX[CDrevlin::eVFX_ShockOrb], 0);
  // Still the full 1000 he was set up with: a beam that is not sent back costs him nothing.
  EXPECT_FLOAT_EQ(d->m_fHealth, 1000.0f);
  runAnimation(d, 15);
  stepBoss(d);
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Basic);
  EXPECT_NE(state(d), S_AI_BLOCKONLY);
}

TEST_F(DrevlinAttacksTest, TheSecondReflectedHitDefeatsTheBeamAndAGapStartsTheCountAgain) {
  // At 30 frames a second, hits at frames 0 and 30 are 1.0 s apart, beyond the 0.5 s interval, so
  // the second counts as a first again. Frames 0 and 10 are 0.33 s apart and defeat the beam. In
  // the last case frame 30 restarts the count and frame 36, 0.2 s later, completes it.
  const struct {
    const char* szCase;
    float fInterval;        // "Beam - Damage Time Intervals"
    float fReflectedTime;   // "BlockOnly_ReflectedTime"
    int anHitFrames[3];     // frames after the first at which the beam comes back (-1 none)
    bool bDefeated;
  } cases[] = {
      {"defaults, one hit", 10.0f, 1.0f, {0, -1, -1}, false},
      {"defaults, two hits", 10.0f, 1.0f, {0, 5, -1}, true},
      {"short interval, hits a second apart", 0.5f, 0.5f, {0, 30, -1}, false},
      {"short interval, hits close together", 0.5f, 0.5f, {0, 10, -1}, true},
      {"short interval, a gap then two close", 0.5f, 0.5f, {0, 30, 36}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CDrevlin::sGVar_oLaserBeam.fDamageInterval = c.fInterval;
    CDrevlin::sGVar_oDrevlin.fBlockOnly_ReflectedTime = c.fReflectedTime;
    // Two seconds are 60 frames, more than the 55 the loop below runs, so the beam can't burn out
    // by itself and be mistaken for a result.
    CDrevlin::sGVar_oDrevlin.fBlockOnly_LoopTime = 2.0f;
    CDrevlin* d = firingBoss();
    bool bDefeated = false;
    for (int frame = 0; frame < 55 && d->poGetBeam(); ++frame) {
      // The hit lands before the step, so the same frame's update can answer it. An unused entry
      // of -1 matches no frame, as frames count from 0.
      for (int hitFrame : c.anHitFrames)
        if (hitFrame == frame) reflectedHit(d);
      stepBoss(d);
      // Overwritten each frame, so the last frame decides. That works because the loop ends once
      // the beam is gone, and a defeat starts animation 71 in that same frame.
      bDefeated = playing(d) == 71;
    }
    EXPECT_EQ(bDefeated, c.bDefeated);
    // One hit leaves 990, two leave 980 and three leave 970. The first entry is always a real hit,
    // so only the second and third are tested for -1.
    EXPECT_FLOAT_EQ(d->m_fHealth, 1000.0f - 10.0f * ((c.anHitFrames[1] >= 0 ? 2.0f : 1.0f) +
                                                      (c.anHitFrames[2] >= 0 ? 1.0f : 0.0f)))
        << "each reflected hit costs him at most ten";
    EXPECT_EQ(state(d), S_AI_BLOCKONLY) << "no hit makes him react";
    if (c.bDefeated) {
      EXPECT_EQ(d->poGetBeam(), nullptr) << "the beam ends in the frame it is defeated";
      runAnimation(d, 71);
      stepBoss(d);
      EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Exhausted);
      EXPECT_EQ(state(d), S_EXHAUSTED);
    }
    // The next case makes its own boss at the same place, so this one has to go first.
    deleteActor(d);
  }
}

TEST_F(DrevlinAttacksTest, WithoutATargetTheBeamGoesStraightAheadAndSaysSo) {
  CDrevlin* d = bossIn(S_AI_BLOCKONLY);
  // A quarter turn about y. The hero lies along z from the boss, so a leftover aim at him, or a
  // forward that ignores the turn, would not match.
  const CEulerAngles facing(0.0f, 1.5707963f, 0.0f);
  d->setPosEulerAngles(nullptr, &facing);
  d->m_hTargetActor = CEntityHandle<CActor>();
  std::string printed = warnings([&] {
    const CVector direction = d->vecGetBeamDirection(CVector(0, 1, 10));
    const CVector ahead = d->vecGetForwardXZ();
    EXPECT_NEAR((direction - ahead).length(), 0.0f, 1e-5f);
  });
  EXPECT_NE(printed.find("CDrevlin::vecGetBeamDirection: m_hActor_Target NULL"), std::string::npos) << printed;
  // Aimed at the very point it starts from, the direction is nothing.
  d->m_hTargetActor = CEntityHandle<CActor>(m_poHero);
  // The same point the aim uses, 4.4 above the hero. Start and target coincide, so there is no
  // length to divide by and the result must be zero rather than not a number.
  const CVector at = m_poHero->getWorldPosition() + CVector(0, 4.4f, 0);
  EXPECT_FLOAT_EQ(d->vecGetBeamDirection(at).length(), 0.0f);
}

TEST_F(DrevlinAttacksTest, LeavingTheAttackPutsOutTheBeamAndEveryChargeEffect) {
  CDrevlin* d = firingBoss();
  // Kept from before the event: afterwards the boss no longer gives out his beam, and only this
  // pointer can show that the beam itself died.
  CBeamBase* beam = dynamic_cast<CBeamBase*>(d->poGetBeam());
  ASSERT_NE(beam, nullptr);
  // An event from outside breaks the attack off in mid-burn, so the clean-up has to come from
  // leaving the state and not from the attack's own ending.
  d->bProcessEvent(E_TAUNT, nullptr);
  EXPECT_EQ(state(d), S_TAUNT);
  EXPECT_EQ(d->poGetBeam(), nullptr);
  EXPECT_TRUE(beam->bIsDead());
  for (int effect : {CDrevlin::eVFX_BeamCharge, CDrevlin::eVFX_BodyCharge, CDrevlin::eVFX_ArmShock,
                     CDrevlin::eVFX_HandCoil, CDrevlin::eVFX_ShockOrb})
    EXPECT_EQ(d->m_anVFX[effect], 0) << effect;
  EXPECT_FALSE(d->m_hBossSound.isActive());
}

// Whatever waits in the recycler under the beam's class name without being a beam: the
// beam's creation takes it out, finds it is no projectile and makes nothing.
class CNotABeam : public CActor {
 public:
  static CEntityClassType& registryEntry() {
    // Carries the beam's class name but has CActor's entry as its parent, so it is found by name
    // yet does not descend from a projectile.
    static CEntityClassType type("CBeamDrevlin", nullptr, nullptr, 1, &CActor::registryEntry(), sizeof(CNotABeam),
                                 nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// The attack tests' world with one such impostor waiting in the recycler, so the first beam asked
// for fails.
class DrevlinWithoutBeamTest : public DrevlinAttacksTest {
 protected:
  void SetUp() override {
    DrevlinAttacksTest::SetUp();
    CNotABeam* impostor = new CNotABeam;
    m_poGame->addActorToList(impostor);
    impostor->setActorFlags(impostor->getActorFlags() | CActorBase::kFlagDynamic);
    m_poGame->addActorToTransientRecycler(impostor);
  }
};

TEST_F(DrevlinWithoutBeamTest, ABeamThatCannotBeMadeEndsTheAttackInsteadOfLoopingForEver) {
  // 0.2 s is six frames, so the ten frames below reach the failed firing. An attack that went on
  // waiting for its beam would still be in animation 14 then, and the check for 15 would fail.
  CDrevlin::sGVar_oDrevlin.fBlockOnly_ChargeTime = 0.2f;
  CDrevlin* d = bossIn(S_AI_BLOCKONLY);
  runAnimation(d, 13);
  warnings([&] {
    for (int i = 0; i < 10 && playing(d) == 14; ++i) stepBoss(d);
  });
  EXPECT_EQ(d->poGetBeam(), nullptr);
  EXPECT_EQ(playing(d), 15) << "the attack ends as one never reflected";
  runAnimation(d, 15);
  stepBoss(d);
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Basic);
  EXPECT_NE(state(d), S_AI_BLOCKONLY);
}

// ---- Counter-only and maneuver-only ----------------------------------------------------------------

TEST_F(DrevlinAttacksTest, TheCounterAttackLeavesHimExhaustedWhenCounteredAndBasicWhenItLands) {
  const struct {
    const char* szCase;
    bool bLanded;
    CDrevlin::EPhase eAfter;
  } cases[] = {{"countered", false, CDrevlin::ePhase_Exhausted}, {"the hero was hit", true, CDrevlin::ePhase_Basic}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // Not bossIn, which would enter the state itself: the landed-hit flag has to be set, left over
    // from an earlier blow, before the attack's set-up runs.
    CDrevlin* d = fightingBoss();
    d->m_mBehaviour |= CAICharacter::kBehaviourLandedHit;
    d->vPhaseSetup(CDrevlin::ePhase_Angry);
    d->m_hTargetActor = CEntityHandle<CActor>(m_poHero);
    // The event is sent from S_AI, so the attack is entered by way of the machine's event
    // handling.
    d->m_poSM->m_eCurrentState = S_AI;
    d->bProcessEvent(E_AI_COUNTERONLY, nullptr);
    EXPECT_EQ(state(d), S_AI_COUNTERONLY);
    EXPECT_EQ(d->m_mBehaviour & CAICharacter::kBehaviourLandedHit, 0u) << "cleared as the attack starts";
    EXPECT_EQ(playing(d), 26);
    m_poHero->m_eQueuedEvent = E_MELEE;
    stepBoss(d);
    EXPECT_EQ(m_poHero->m_eQueuedEvent, -1) << "nothing the hero queued follows his answer";
    // Raised only after the set-up has cleared the flag; set any earlier, it would be wiped and
    // the case would end as countered.
    if (c.bLanded) d->m_mBehaviour |= CAICharacter::kBehaviourLandedHit;
    // Queued a second time to show that the clearing goes on while the attack runs and is not done
    // just once at its start.
    m_poHero->m_eQueuedEvent = E_MELEE;
    runAnimation(d, 26);
    stepBoss(d);
    EXPECT_NE(state(d), S_AI_COUNTERONLY);
    EXPECT_EQ(m_poHero->m_eQueuedEvent, -1);
    EXPECT_EQ(d->eGetPhase(), c.eAfter);
    deleteActor(d);
  }
}

TEST_F(DrevlinAttacksTest, TheBlastGoesUpFromHisHandOnTheShoutAndAlwaysExhaustsHim) {
  const int nBlasts = areasOf("CAreaOfEffect_Drevlin");
  CDrevlin* d = bossIn(S_AI_MANEUVERONLY);
  EXPECT_EQ(playing(d), 89);
  stepBoss(d);
  EXPECT_EQ(areasOf("CAreaOfEffect_Drevlin"), nBlasts) << "nothing before the shout";
  // Stands in for the shout that gives the signal. The attack takes the flag down as it uses it,
  // so one shout makes one blast.
  d->m_bShout = true;
  stepBoss(d);
  EXPECT_FALSE(d->m_bShout);
  ASSERT_EQ(areasOf("CAreaOfEffect_Drevlin"), nBlasts + 1);
  CActor* blast = nullptr;
  for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor())
    if (a->isEnabled() && std::string(a->getClassType()->getName()) == "CAreaOfEffect_Drevlin") blast = a;
  ASSERT_NE(blast, nullptr);
  // Compared right after the step that made the blast, while the hand is still in the pose it was
  // placed from.
  EXPECT_NEAR((blast->getWorldPosition() - handOf(d)).length(), 0.0f, 1e-3f);
  EXPECT_NEAR(blast->vecGetForward().y, 1.0f, 1e-4f) << "turned straight up";
  runAnimation(d, 89);
  stepBoss(d);
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Exhausted);
  EXPECT_EQ(state(d), S_EXHAUSTED);
}

TEST_F(DrevlinAttacksTest, WithoutAHandTheBlastIsReportedAndNotMade) {
  const int nBlasts = areasOf("CAreaOfEffect_Drevlin");
  // Done by hand because fightingBoss makes a boss on the usual body. The health must be in the
  // tweaks before setUp, and the phase and state follow as bossIn would set them, but without a
  // target.
  CDrevlin::sGVar_oTweaks.fHealth = 1000.0f;
  CDrevlin* d = figure<CDrevlin>(CVector(0, 0, 10), "handless.bfm");
  setUp(d);
  d->vPhaseSetup(CDrevlin::ePhase_Angry);
  d->m_poSM->m_eCurrentState = S_AI;
  d->bProcessEvent(E_AI_MANEUVERONLY, nullptr);
  d->m_bShout = true;
  std::string printed = warnings([&] { stepBoss(d); });
  EXPECT_NE(printed.find("CDrevlin::vStateProcess_ManeuverOnly: can't find bone d_r_hand"), std::string::npos)
      << printed;
  EXPECT_EQ(areasOf("CAreaOfEffect_Drevlin"), nBlasts);
}

// ---- The move ----------------------------------------------------------------------------------------

TEST_F(DrevlinAttacksTest, HeMovesToANearNodeTheNearestWithoutARadiusAndTheOnlyOne) {
  // The boss stands at (0, 0, 10); the keys are 2, 5, 5, 20 and 40 feet away.
  const std::vector<CVector> keys = {CVector(0, 0, 30), CVector(5, 0, 10), CVector(0, 0, 12), CVector(-5, 0, 10),
                                     CVector(0, 0, 50)};
  // Keys 1 and 3 are both five feet away, and the tie goes to the lower index. With room for two
  // candidates this leaves 2 and 1: key 3 drops out although it is well inside the radius of 100.
  const struct {
    const char* szCase;
    float fRadius;
    int nCapacity;
    std::vector<CVector> vecKeys;
    std::vector<int> vecCandidates;  // nearest first
    std::set<int> setChoices;
  } cases[] = {
      {"radius 0: the nearest", 0.0f, 10, keys, {2, 1, 3, 0, 4}, {2}},
      {"radius 6: the three near ones", 6.0f, 10, keys, {2, 1, 3, 0, 4}, {1, 2, 3}},
      {"radius 100: all", 100.0f, 10, keys, {2, 1, 3, 0, 4}, {0, 1, 2, 3, 4}},
      {"two candidates only", 100.0f, 2, keys, {2, 1}, {1, 2}},
      {"one key", 100.0f, 10, {CVector(0, 0, 90)}, {0}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CDrevlin::sGVar_oDrevlin.fMove_NodeSelectRadius = c.fRadius;
    CDrevlin::sGVar_oDrevlin.nMove_MaxNodeChoices = c.nCapacity;
    CLinePath* p = path(c.vecKeys);
    std::set<int> seen;
    for (int draw = 0; draw < 40; ++draw) {
      // Sets the generator afresh for each draw. The unsigned product wraps at 32 bits and
      // scatters the seeds over the whole range, and the same 40 come up in every run.
      gRandomNumber = static_cast<uint32_t>(draw) * 2654435761u;
      CDrevlin* d = bossIn(S_AI_MOVE, CDrevlin::ePhase_Basic, p);
      // Slots past the last candidate must read -1: with one key and room for ten, slot 0 holds 0
      // and slots 1 to 9 hold -1.
      for (int i = 0; i < c.nCapacity; ++i)
        EXPECT_EQ(d->nGetNodeCandidate(i), i < static_cast<int>(c.vecCandidates.size()) ? c.vecCandidates[i] : -1)
            << i;
      seen.insert(d->nGetMoveNode());
      deleteActor(d);
    }
    // Equality checks both sides: no node outside the set was ever chosen, and each one in it came
    // up at least once in the 40 draws.
    EXPECT_EQ(seen, c.setChoices);
  }
}

TEST_F(DrevlinAttacksTest, AMoveWithoutAPathOrKeysEndsAtOnceAndOneAlreadyThereDoesNotRun) {
  // The cast gives both entries of the list one type, which a bare nullptr would not. The second
  // path exists but has no keys.
  for (CLinePath* p : {static_cast<CLinePath*>(nullptr), path({})}) {
    CDrevlin* d = fightingBoss(S_AI_IDLE);
    d->m_hActor_LinePath = CEntityHandle<CActor>(p);
    // Entered directly, since bossIn expects the boss to be still in the state afterwards, and
    // here he must already have left it.
    d->m_poSM->s(S_AI_MOVE);
    EXPECT_NE(state(d), S_AI_MOVE);
    EXPECT_EQ(d->nGetMoveNode(), -1);
    deleteActor(d);
  }
  // A node within the arrival distance: the chase arrives before it starts.
  CDrevlin* d = bossIn(S_AI_MOVE, CDrevlin::ePhase_Basic, path({CVector(0, 0, 11)}));
  // The node is one foot away. It is still chosen, but the run, animation 96, is not started and
  // the next step ends the move.
  EXPECT_EQ(d->nGetMoveNode(), 0);
  EXPECT_NE(playing(d), 96);
  stepBoss(d);
  EXPECT_NE(state(d), S_AI_MOVE) << "arrived: the move is over";
  // A node he cannot find a way to: reported, and he runs no chase.
  CDrevlin* far = fightingBoss(S_AI);
  far->m_hActor_LinePath = CEntityHandle<CActor>(path({CVector(0, 0, 500)}));
  std::string printed = warnings([&] { far->bProcessEvent(E_AI_MOVE, nullptr); });
  EXPECT_NE(printed.find("CDrevlin::vStateSetup_Move:: Failed to path to start (0.00, 0.00, 10.00) goal (0.00, 0.00, "
                         "500.00)"),
            std::string::npos)
      << printed;
  // The node is chosen before a way to it is looked for, so the choice stands even when the search
  // fails.
  EXPECT_EQ(far->nGetMoveNode(), 0);
}

}  // namespace
