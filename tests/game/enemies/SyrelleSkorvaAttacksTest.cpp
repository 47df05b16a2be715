// The disc boss's set pieces in her arena: the teleport and the walk along the teleport
// path's keys, the furthest key, the fan of discs released over the range "discs" with
// their delays and destinations from the disc path's numeric key names, the triple mortar's
// fakes and its leap onto the target, the shield that knocks her down and kills the fakes,
// and the grenade's range.
#include "tests/game/enemies/SyrelleSkorvaFixture.h"

#include "core/math/MathUtil.h"
#include "game/flow/DamageInfo.h"
#include "tests/game/ui/hud/FlashEventRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Drives the disc boss directly through her states and reads her members back, so a set piece can
// be checked without playing the whole fight. SetUp loads the arena before each test body runs,
// which gives path() its named paths and the hero his place. A typical test asks boss() for her in
// a given state, sets the phase with vPhaseSetup, then calls vStateComplete or sends an event to
// move her on. After that stepBoss advances her frame by frame, and the checks read positions,
// timers and handles. Paths, tuning values and the random seed are shared data that tests change
// before the transition that reads them.
class SyrelleSkorvaAttacksTest : public CSyrelleSkorvaFixture {
 protected:
  void SetUp() override {
    CSyrelleSkorvaFixture::SetUp();
    // gRandomNumber is global, so a test that seeds it would change the draws of whatever runs
    // next. It is saved here and put back in TearDown.
    m_nSavedRandom = gRandomNumber;
    loadArena();
  }
  void TearDown() override {
    gRandomNumber = m_nSavedRandom;
    CSyrelleSkorvaFixture::TearDown();
  }
  static void expectNear(const CVector& a, const CVector& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
  }
  uint32_t m_nSavedRandom = 0;
};

// ---- Path keys ---------------------------------------------------------------------------------------

TEST_F(SyrelleSkorvaAttacksTest, AKeyNameAddsItsNumberAndAnythingElseAddsNothing) {
  // The whole name must read as one finite number that fits a float. Spaces round it are accepted
  // and a minus sign is kept, but a trailing letter ("2s"), an infinity, a NaN, an overflow
  // ("1e40"), an empty name or a null pointer each give 0.
  const struct {
    const char* szName;
    float fDelay;
  } cases[] = {
      {"0.5", 0.5f}, {"2", 2.0f}, {" 1.25 ", 1.25f}, {"-1", -1.0f}, {"fast", 0.0f}, {"2s", 0.0f},
      {"", 0.0f},    {"inf", 0.0f}, {"nan", 0.0f},  {"1e40", 0.0f},   {nullptr, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName ? c.szName : "(null)");
    EXPECT_FLOAT_EQ(CSyrelleSkorva::fKeyNameDelay(c.szName), c.fDelay);
  }
}

TEST_F(SyrelleSkorvaAttacksTest, TheFurthestKeyFromTheActorWinsTheFirstOnTies) {
  CSyrelleSkorva* s = boss();
  CVector at;
  CEulerAngles facing;
  // Without a path the answer is false, yet the position is still written: it comes back as her
  // own place, so the caller holds a usable point.
  EXPECT_FALSE(s->bGetFurthestKeyFromActor(at, facing, nullptr, m_poHero));
  expectNear(at, s->getWorldPosition());
  EXPECT_TRUE(s->bGetFurthestKeyFromActor(at, facing, path("ReturnPath"), m_poHero));
  expectNear(at, CVector(0, 0, 40));
  EXPECT_NEAR(facing.heading, 3.14159265f, 1e-4f);
  // Keys a and c of the teleport path stand equally far from the hero placed between them.
  placeHero(CVector(0, 0, 25));
  // From (0, 0, 25) the outer keys are each 10 away and the middle key at (0, 0, 30) only 5. The
  // first of the tied keys must be kept, so a later key replaces it only when strictly further.
  EXPECT_TRUE(s->bGetFurthestKeyFromActor(at, facing, path("TeleportPath"), m_poHero));
  expectNear(at, CVector(-10, 0, 25));
  CLinePath* empty = path("EscapePath");
  empty->setKeyCount(0);
  EXPECT_FALSE(s->bGetFurthestKeyFromActor(at, facing, empty, m_poHero));
}

// ---- The teleport and the disc attack ----------------------------------------------------------------

TEST_F(SyrelleSkorvaAttacksTest, TheFirstDiscAttackDrawsItsKeyAndTheNextOnesWalkThePathAndWrap) {
  CSyrelleSkorva* s = boss(S_AI_IDLE);
  s->vPhaseSetup(2);
  // Seeded just before the first attack, so that attack's draw is the one worked out on the next
  // line. The generator multiplies, adds and keeps 31 bits: 12345 gives 1406932606, which leaves 1
  // when divided by 3.
  gRandomNumber = 12345u;
  const uint32_t draw = (12345u * 1103515245u + 12345u) & 0x7FFFFFFFu;
  int expected = static_cast<int>(draw % 3u);
  const CVector keys[3] = {CVector(-10, 0, 25), CVector(0, 0, 30), CVector(10, 0, 25)};
  // Each return to the control method in phase 2 starts the next disc attack.
  for (int attack = 0; attack < 4; ++attack) {
    // Starting from key 1, the four attacks visit keys 1, 2, 0 and 1. Four rounds over three keys
    // are needed to see the wrap and the step after it. Only the first attack draws; a fresh draw
    // in a later one would break the sequence.
    SCOPED_TRACE(attack);
    s->bProcessEvent(E_CONTROLMETHOD, nullptr);
    ASSERT_EQ(state(s), S_AI_DISCATTACKSTART);
    EXPECT_EQ(s->m_nTeleportKey, expected);
    expectNear(s->m_vecTeleportPos, keys[expected]);
    EXPECT_EQ(playing(s), 119);
    expected = (expected + 1) % 3;
  }
}

TEST_F(SyrelleSkorvaAttacksTest, SheVanishesAfterHerTeleportOutStaysAwayItsTimeAndArrivesAtTheKey) {
  CSyrelleSkorva::sGVar_oSyrelle.fDiscAttack_TeleportTime = 0.5f;
  CSyrelleSkorva* s = boss();
  s->vPhaseSetup(2);
  s->bProcessEvent(E_AI_DISCATTACK, nullptr);
  // The destination is already chosen when the event is handled, so it can be read before any
  // frame runs.
  const CVector to = s->m_vecTeleportPos;
  int frames = 0;
  while (s->bPresent() && frames < 60) {
    stepBoss(s);
    ++frames;
  }
  ASSERT_FALSE(s->bPresent());
  EXPECT_GE(frames, 30) << "the teleport-out plays to its end first";
  // She is moved to the key as she vanishes, not when she reappears, and her physics stays locked
  // while she is away.
  expectNear(s->getWorldPosition(), to);
  EXPECT_EQ(s->getPhysicsMode(), CCharacter::ePhysicsLocked);
  int away = 0;
  while (!s->bPresent() && away < 60) {
    stepBoss(s);
    ++away;
  }
  // Half a second comes to 15 frames at the fixture's step; one frame either way is allowed for
  // rounding at the two ends.
  EXPECT_NEAR(away, 15, 1) << "half a second away";
  EXPECT_EQ(playing(s), 118);
  runState(s, S_AI_DISCATTACKSTART);
  EXPECT_EQ(state(s), S_AI_DISCATTACKTHROW);
  EXPECT_TRUE(s->bPresent());
}

TEST_F(SyrelleSkorvaAttacksTest, TheDiscsLeaveOverTheRangeDiscsWithTheirKeysDelaysAndAFanAroundHerHeading) {
  CSyrelleSkorva* s = boss(S_AI_DISCATTACKSTART);
  s->vSetDiscAttackVars(path("DiscPath"));
  ASSERT_EQ(s->m_nDiscCount, 4);
  s->vPhaseSetup(2);
  // The state is written straight into the machine, which skips the state's entry code. It makes
  // vStateComplete leave from the attack's start whatever state the phase setup chose.
  s->m_poSM->m_eCurrentState = S_AI_DISCATTACKSTART;
  s->vStateComplete();
  ASSERT_EQ(state(s), S_AI_DISCATTACKTHROW);
  // The fan is measured from the heading stored for the throw, so it is read before any disc
  // leaves.
  const float fHeading = s->m_fThrowHeading;
  // Frames 0-9: none; 10-20: the share of the range played; after it, the rest.
  int thrownAt[21] = {};
  for (int frame = 1; frame <= 21 && s->bInState(S_AI_DISCATTACKTHROW); ++frame) {
    stepBoss(s);
    // The counts are running totals. Steps 20 and 21 share the last slot, so it holds the total
    // once the range is over.
    thrownAt[std::min(frame, 20)] = s->m_nDiscsThrown;
  }
  EXPECT_EQ(thrownAt[9], 0);
  // Frame 13 is three tenths of the way through the range, about 1.2 of four discs. The test asks
  // only that some have left and some have not, so the rounding is left free.
  EXPECT_GT(thrownAt[13], 0);
  EXPECT_LT(thrownAt[13], 4);
  EXPECT_EQ(thrownAt[20], 4);
  EXPECT_GE(s->m_fDiscTimer, 0.0f);
  // The delays add up along the path on a base of 2 seconds: the 0.5 key brings the third disc to
  // 2.5, and the 1 key brings the fourth to 3.5.
  const float fDelays[4] = {2.0f, 2.0f, 2.5f, 3.5f};  // "0", "0.5", "1": "fast" adds nothing
  // Offsets are taken from the path's first key. That key serves as the centre and releases no
  // disc itself, since none of the four offsets is zero.
  const CVector offsets[4] = {CVector(4, 3, 0), CVector(-4, 3, 0), CVector(0, 3, 4), CVector(0, 3, -4)};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    CShotSyrelleDisc* disc = dynamic_cast<CShotSyrelleDisc*>(s->m_ahDisc[i].ptr());
    ASSERT_NE(disc, nullptr);
    EXPECT_FLOAT_EQ(disc->m_fTeleportDelay, fDelays[i]);
    expectNear(disc->m_vecTeleportOffset, offsets[i]);
    // Sixty degrees shared among four discs gives steps of 15: the discs leave at -30, -15, 0 and
    // +15 degrees. The fan is therefore not symmetrical, and the third disc flies straight along
    // her heading.
    const float fExpected = fHeading + static_cast<float>(i - 2) * (60.0f * 3.14159265f / 180.0f) / 4.0f;
    // The remainder folds the difference into half a turn either way, so headings that differ by a
    // full circle still compare equal.
    EXPECT_NEAR(std::remainder(disc->getOrientation().heading - fExpected, 6.2831853f), 0.0f, 1e-3f);
  }
  EXPECT_EQ(s->m_ahDisc[4].ptr(), nullptr);
}

// A disc comes back at the hero's place plus its offset: the offset is its key's place from
// the path's first key, wherever in the level the path lies.
TEST_F(SyrelleSkorvaAttacksTest, EachDiscReappearsRoundTheHeroByItsKeyFromThePathsFirstWhereverThePathLies) {
  CSyrelleSkorva* s = boss(S_AI_DISCATTACKSTART);
  CLinePath* discs = path("DiscPath");
  const CVector far(60.0f, 2.0f, -45.0f);
  const CEulerAngles level(0.0f, 0.0f, 0.0f);
  // The path is moved without being turned, so the expected offsets are the same as with the path
  // in its usual place. Using the keys' world positions as offsets would fail here.
  discs->setPosEulerAngles(&far, &level);
  s->vSetDiscAttackVars(discs);
  s->vPhaseSetup(2);
  s->m_poSM->m_eCurrentState = S_AI_DISCATTACKSTART;
  s->vStateComplete();
  ASSERT_EQ(state(s), S_AI_DISCATTACKTHROW);
  for (int frame = 0; frame < 40 && s->bInState(S_AI_DISCATTACKTHROW); ++frame) stepBoss(s);
  ASSERT_EQ(s->m_nDiscsThrown, 4);
  const CVector offsets[4] = {CVector(4, 3, 0), CVector(-4, 3, 0), CVector(0, 3, 4), CVector(0, 3, -4)};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CShotSyrelleDisc* disc = dynamic_cast<const CShotSyrelleDisc*>(s->m_ahDisc[i].ptr());
    ASSERT_NE(disc, nullptr);
    expectNear(disc->m_vecTeleportOffset, offsets[i]);
  }
}

TEST_F(SyrelleSkorvaAttacksTest, AFrameThatSkipsTheRangeReleasesEveryDiscAtOnceAndTheWaitEndsWithTheLast) {
  CSyrelleSkorva::sGVar_oSyrelle.fDiscAttack_EndWaitTime = 0.1f;
  CSyrelleSkorva* s = boss(S_AI_DISCATTACKSTART);
  s->vSetDiscAttackVars(path("DiscPath"));
  s->vPhaseSetup(8);
  s->vStateComplete();
  stepBoss(s, 0.2f);
  EXPECT_EQ(s->m_nDiscsThrown, 0);
  // The first step reaches about frame 6, before the range opens at 10; this one reaches about
  // frame 24, past its end at 20. No frame inside the range is ever seen, so the release must
  // depend on the time passed, not on landing within it.
  stepBoss(s, 0.6f);
  EXPECT_EQ(s->m_nDiscsThrown, 4) << "past the range in one frame: all four";
  runState(s, S_AI_DISCATTACKTHROW);
  ASSERT_EQ(state(s), S_AI_DISCATTACKWAIT);
  stepBoss(s);
  EXPECT_FALSE(s->m_bReturnEventSent) << "the discs are still out";
  for (CEntityHandle<CActor>& disc : s->m_ahDisc)
    if (CActor* d = disc.ptr()) m_poGame->enableActor(d, false);
  // Disabling the discs is enough for her to count them as gone; they need not be deleted. The
  // return event goes out on the next step, and the state then ends within the ten frames allowed
  // below.
  stepBoss(s);
  EXPECT_TRUE(s->m_bReturnEventSent);
  runState(s, S_AI_DISCATTACKWAIT, 10);
  EXPECT_EQ(state(s), S_AI_DISCATTACKEND);
  // The return key furthest from the hero.
  expectNear(s->m_vecTeleportPos, CVector(0, 0, 40));
  runState(s, S_AI_DISCATTACKEND);
  EXPECT_EQ(s->eGetPhase(), 9);
}

TEST_F(SyrelleSkorvaAttacksTest, WithoutADiscPathTheThrowIsReportedEveryFrameAndThrowsNothing) {
  CSyrelleSkorva* s = boss(S_AI_DISCATTACKSTART);
  s->vPhaseSetup(2);
  s->vStateComplete();
  std::string printed = warnings([&] {
    stepBoss(s);
    stepBoss(s);
  });
  size_t n = 0;
  for (size_t at = printed.find("didn't specify a CLinePath"); at != std::string::npos;
       at = printed.find("didn't specify a CLinePath", at + 1))
    ++n;
  // One warning for each of the two steps: the message is repeated while the path is absent, not
  // given once.
  EXPECT_EQ(n, 2u) << printed;
  EXPECT_EQ(s->m_nDiscsThrown, 0);
}

// ---- The triple mortar -------------------------------------------------------------------------------

TEST_F(SyrelleSkorvaAttacksTest, InTheLastMortarSheTakesKeyOneAndTwoFakesTakeTheOthersWithTheirTargetsAndTurns) {
  CSyrelleSkorva* s = boss(S_AI_TRIPLEMORTARSTART);
  s->vSetTripleMortarVars(path("IdlePath"), path("TargetPath"), 3.0f, 1.0f);
  s->vPhaseSetup(16);
  warnings([&] { s->vStateComplete(); });
  ASSERT_EQ(state(s), S_AI_TRIPLEMORTARIDLE);
  CLinePath* idle = path("IdlePath");
  CLinePath* target = path("TargetPath");
  expectNear(s->getWorldPosition(), idle->getWKeyPos(1));
  expectNear(s->m_vecMortarTarget, target->getWKeyPos(1));
  EXPECT_EQ(playing(s), 121);
  const std::vector<CSyrelleSkorva*> made = fakes();
  ASSERT_EQ(made.size(), 2u);
  bool abTurn[3] = {};
  // The timer holds the initial delay of 3 seconds plus one second per turn. Taking off 3 and
  // adding a half before truncating recovers the turn: 4.0 becomes 1.5, then 1. Three leapers
  // filling three flags proves that no turn is shared.
  abTurn[static_cast<int>(s->m_fStateTimer - 3.0f + 0.5f)] = true;
  for (CSyrelleSkorva* fake : made) {
    EXPECT_EQ(fake->m_hOwner.ptr(), s);
    EXPECT_EQ(fake->eGetPhase(), 16);
    EXPECT_EQ(fake->poGetBrain(0), nullptr);
    // The fakes may come in either order, so each one's key is found from its x position. Anything
    // not at key 0 is taken for key 2, and the full position check that follows confirms it.
    const int key = std::fabs(fake->getWorldPosition().x - idle->getWKeyPos(0).x) < 0.01f ? 0 : 2;
    expectNear(fake->getWorldPosition(), idle->getWKeyPos(key));
    expectNear(fake->m_vecMortarTarget, target->getWKeyPos(key));
    abTurn[static_cast<int>(fake->m_fStateTimer - 3.0f + 0.5f)] = true;
    EXPECT_FALSE(fake->bPresent()) << "hidden until its idle starts";
    stepBoss(fake);
    stepBoss(fake);
    EXPECT_EQ(state(fake), S_AI_TRIPLEMORTARIDLE);
    EXPECT_TRUE(fake->bPresent());
  }
  EXPECT_TRUE(abTurn[0] && abTurn[1] && abTurn[2]) << "each leaper its own turn, a second apart";
}

TEST_F(SyrelleSkorvaAttacksTest, WithOneKeySheLeapsAloneAndWithoutPathsSheAimsAtTheHeroWhereSheStands) {
  CSyrelleSkorva* s = boss(S_AI_TRIPLEMORTARSTART);
  CLinePath* one = path("ReturnPath");
  one->setKeyCount(1);
  CLinePath* other = path("EscapePath");
  other->setKeyCount(1);
  s->vSetTripleMortarVars(one, other, 2.0f, 1.0f);
  s->vPhaseSetup(10);
  s->vStateComplete();
  EXPECT_TRUE(fakes().empty());
  expectNear(s->getWorldPosition(), one->getWKeyPos(0));
  // With a single key there is one leaper and one turn, so the spacing adds nothing to the 2
  // second delay.
  EXPECT_FLOAT_EQ(s->m_fStateTimer, 2.0f);

  CSyrelleSkorva* t = boss(S_AI_TRIPLEMORTARSTART);
  const CVector at = t->getWorldPosition();
  t->vPhaseSetup(4);
  t->vStateComplete();
  EXPECT_TRUE(fakes().empty());
  expectNear(t->getWorldPosition(), at);
  expectNear(t->m_vecMortarTarget, m_poHero->getWorldPosition());
  EXPECT_FLOAT_EQ(t->m_fStateTimer, 8.0f) << "the initial delay alone";
}

TEST_F(SyrelleSkorvaAttacksTest, TheLeapLandsExactlyOnItsPointAndEndsTheMortarPhase) {
  const struct {
    CVector target;
  } cases[] = {{CVector(4, 0, 10)}, {CVector(-3, -2, 12)}, {CVector(0, 1, 20)}};
  for (const auto& c : cases) {
    CSyrelleSkorva* s = boss(S_AI_TRIPLEMORTARIDLE);
    s->setWorldPosition(CVector(-8, 6, 30));
    s->vPhaseSetup(4);
    s->m_vecMortarTarget = c.target;
    s->vStateComplete();
    ASSERT_EQ(state(s), S_AI_TRIPLEMORTARATTACK);
    float fLastHeight = 1e9f;
    // The 25 frames outlast the leap, so the checks after the loop also show that she stays on the
    // point once landed. Their tolerance is tighter than the helper's default because she must end
    // exactly there, not merely close by.
    for (int i = 0; i < 25; ++i) {
      stepBoss(s);
      const CVector p = s->getWorldPosition();
      // Never past the point in the ground plane, never below it.
      EXPECT_GE(p.y, c.target.y - 1e-4f);
      fLastHeight = p.y;
    }
    expectNear(s->getWorldPosition(), c.target, 1e-5f);
    EXPECT_FLOAT_EQ(fLastHeight, c.target.y);
    runState(s, S_AI_TRIPLEMORTARATTACK);
    EXPECT_EQ(s->eGetPhase(), 5);
    // Removed so that the next case starts with a boss of its own and no leftover from this one.
    deleteActor(s);
  }
}

TEST_F(SyrelleSkorvaAttacksTest, TheLeapVelocityReachesTheTargetUnderGravityInTheRangesTime) {
  const CVector from(1, 4, 2), to(7, -2, 10);
  for (float T : {0.25f, 0.5f, 1.0f}) {
    const CVector v = CSyrelleSkorva::vecLeapVelocity(from, to, T);
    EXPECT_NEAR(from.x + v.x * T, to.x, 1e-4f);
    EXPECT_NEAR(from.z + v.z * T, to.z, 1e-4f);
    // The 16 is half of a gravity of 32 units per second squared. For half a second the velocity
    // is (12, -4, 16): the height runs 4 - 2 - 4 = -2, the target's.
    EXPECT_NEAR(from.y + v.y * T - 16.0f * T * T, to.y, 1e-4f);
  }
}

TEST_F(SyrelleSkorvaAttacksTest, AShieldHitInTheWaitKnocksHerDownAndKillsEveryFakeAndAThrowMakesHerLeap) {
  CSyrelleSkorva* s = boss(S_AI_TRIPLEMORTARSTART);
  s->vSetTripleMortarVars(path("IdlePath"), path("TargetPath"), 3.0f, 1.0f);
  s->vPhaseSetup(10);
  warnings([&] { s->vStateComplete(); });
  std::vector<CSyrelleSkorva*> made = fakes();
  ASSERT_EQ(made.size(), 2u);
  for (CSyrelleSkorva* fake : made) stepBoss(fake);
  CShield* sh = new CShield;
  m_poGame->addActorToList(sh);
  SDamageInfo strike = hit(eDamageGeneric, 10.0f, m_poHero, sh);
  const float fHealth = s->m_fHealth;
  s->getHurt(strike);
  EXPECT_EQ(state(s), S_AI_TRIPLEMORTARFALL);
  // The strike carries only 10 damage, but a shield hit during the wait costs her 100.
  EXPECT_FLOAT_EQ(s->m_fHealth, fHealth - 100.0f);
  // No frame is stepped after the strike, so the fakes must die inside the same getHurt call that
  // knocks her down.
  for (CSyrelleSkorva* fake : made) EXPECT_EQ(state(fake), S_DONE) << "dead in its poison bomb";
  runState(s, S_AI_TRIPLEMORTARFALL);
  EXPECT_EQ(s->eGetPhase(), 11);

  // The shield thrown at the waiting boss: she leaps at once.
  CSyrelleSkorva* t = boss(S_AI_TRIPLEMORTARSTART);
  t->vPhaseSetup(4);
  t->vStateComplete();
  // Being marked for an attack is not enough to start the leap; she keeps waiting until the shield
  // is really thrown.
  t->vTargetedForAttack(m_poHero, eAttackNormal);
  EXPECT_EQ(state(t), S_AI_TRIPLEMORTARIDLE);
  // The hero's throw tells every marked disc boss that the shield comes.
  CShield* thrown = new CShield;
  m_poGame->addActorToList(thrown);
  thrown->vSetOwner(m_poHero);
  // One point of focus lets the shield mark one target. The mark must be accepted before the
  // throw, because the throw alerts the bosses it has marked.
  m_poHero->m_nFocusMax = m_poHero->m_nFocusUsable = 1;
  ASSERT_EQ(thrown->nAddTarget(t), 0);
  thrown->vThrow(CVector(0, 0, 1));
  EXPECT_EQ(state(t), S_AI_TRIPLEMORTARATTACK);
}

// The poison's green tint pulses on the HUD while she waits on the wall and leaps; struck by
// the shield in her wait, she falls, her poison ends, and the tint must end with it: else it
// stays over the picture for the rest of the level.
TEST_F(SyrelleSkorvaAttacksTest, AShieldHitInTheWaitEndsThePoisonTintAsHerLeapsEndDoes) {
  CFlashEventRecorder* hud = new CFlashEventRecorder;
  CScopedTestOverlay overlay(hud);
  // The poison tint's last word: +1 pulsing, -1 stopped, 0 nothing said.
  auto tint = [&] {
    // Events are read in the order they were recorded and the last one wins, so a stop followed by
    // a new start counts as still pulsing.
    int last = 0;
    for (const FlashEvent& event : hud->m_vecEvents) {
      if (event.eType == eFlashEvent_PoisonLoopStart) last = 1;
      if (event.eType == eFlashEvent_PoisonLoopStop) last = -1;
    }
    return last;
  };
  CShield* sh = new CShield;
  m_poGame->addActorToList(sh);
  for (bool struck : {true, false}) {
    // Cleared for each round; otherwise the stop recorded in the struck round could answer for the
    // leap round.
    hud->m_vecEvents.clear();
    CSyrelleSkorva* s = boss(S_AI_TRIPLEMORTARSTART);
    s->vPhaseSetup(4);
    s->vStateComplete();
    ASSERT_EQ(state(s), S_AI_TRIPLEMORTARIDLE);
    stepBoss(s);
    EXPECT_EQ(tint(), 1) << "she waits on the wall";
    if (struck) {
      SDamageInfo strike = hit(eDamageGeneric, 10.0f, m_poHero, sh);
      s->getHurt(strike);
      EXPECT_EQ(state(s), S_AI_TRIPLEMORTARFALL);
      runState(s, S_AI_TRIPLEMORTARFALL);
    } else {
      s->vStateComplete();
      ASSERT_EQ(state(s), S_AI_TRIPLEMORTARATTACK);
      runState(s, S_AI_TRIPLEMORTARATTACK);
    }
    EXPECT_EQ(tint(), -1) << (struck ? "struck in her wait" : "after her leap");
    deleteActor(s);
  }
}

// ---- Grenades ----------------------------------------------------------------------------------------

TEST_F(SyrelleSkorvaAttacksTest, AGrenadeLandsShortOfItsTargetAndNeverFliesAwayFromANearOne) {
  CSyrelleSkorva* s = boss();
  s->setWorldPosition(CVector(0, 0, 0));
  const CVector release(0, 4, 0);
  const float v = 10.0f;
  // The time for a grenade released 4 units up at upward speed 10 to reach the ground, the
  // positive root of 4 + 10t - 16t² = 0: about 0.9 seconds.
  const float t = (v + std::sqrt(v * v + 64.0f * 4.0f)) / 32.0f;
  const struct {
    float fDistance;
    // The aim is 5 units short of the target. At 25 units that leaves 20 to cover in the flight
    // time; at 5 or less the distance is held at zero, so the grenade goes straight up instead of
    // backwards.
    float fSpeed;  // along the ground toward the target
  } cases[] = {{25.0f, 20.0f / t}, {5.0f, 0.0f}, {3.0f, 0.0f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fDistance);
    const CVector velocity = s->vecGrenadeVelocity(release, CVector(0, 0, c.fDistance));
    EXPECT_NEAR(velocity.z, c.fSpeed, 1e-4f);
    EXPECT_GE(velocity.z, 0.0f) << "never away from the target";
    EXPECT_FLOAT_EQ(velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(velocity.y, v);
  }
}

}  // namespace
